"""The main window of the running station on a virtual display, driven by keys."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from station import MAIN_WINDOW_SIZE, Station, XServer
from test_maps import Picture

TITLE = "Vesk Kavorn v2.08"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.home = None
        self.stations = []

    def tearDown(self):
        for s in self.stations:
            s.close()
        self.x.close()

    def start(self):
        s = Station(home=self.home, display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        s.start()
        return s

    def main_window(self, s, timeout=15.0):
        """The visible 1084 x 778 window, once the start-up picture has given way to it."""
        window = self.x.wait_main_window(s, timeout)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.3)

    def ini(self):
        path = os.path.join(self.home, "Kavorn.ini")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    def test_main_window_layout_saved_with_ctrl_s_survives_a_restart(self):
        s = self.start()
        begin = time.monotonic()
        window = self.main_window(s)
        self.assertGreater(time.monotonic() - begin, 2.0, "the start-up picture shows for three ticks first")
        self.assertIn("起動", s.log_text())
        self.assertEqual(self.ini(), "", "nothing is saved before Ctrl+S")

        # 表示(&V) -> 画面表示　1/9 (the fourth item), then Ctrl+S.
        self.keys(window, "alt+v", "Down", "Down", "Down", "Return")
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "VIEW=9\r\n" in self.ini(), 10), "Ctrl+S did not write VIEW=9")
        self.assertIn("CTLVIEW=1\r\n", self.ini())
        # The saved-settings message is a second window of the same caption.
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) >= 2, 10), "no message box")
        self.keys(window, "Return")
        self.assertLess(s.terminate(), 5.0)

        # The next run loads the layout, and its save writes it back. A line taken out of
        # the file shows that the second save happened.
        text = self.ini().replace("BCODE=0\r\n", "")
        with open(os.path.join(self.home, "Kavorn.ini"), "wb") as f:
            f.write(text.encode("cp932"))
        s = self.start()
        window = self.main_window(s)
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "BCODE=0\r\n" in self.ini(), 10), "the second Ctrl+S did not save")
        self.assertIn("VIEW=9\r\n", self.ini())
        self.assertNotIn("VIEW=4\r\n", self.ini())
        self.assertLess(s.terminate(), 5.0)

    def status_folder_part(self):
        """The pixels of the status bar's last part ("録画ディレクトリ:" and the folder, from 450
        pixels left of the right edge), and how far its text runs."""
        width, height = MAIN_WINDOW_SIZE
        # The main window lies at the screen's top-left corner (no window manager).
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (width, height),
                               "-i", self.x.display + "+0,0", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"],
                              env=dict(os.environ, DISPLAY=self.x.display), capture_output=True, timeout=30,
                              check=True).stdout
        shot = Picture(data)
        left, top, right, bottom = width - 440, height - 28, width - 24, height - 2
        pixels = [[shot.pixel(x, y) for x in range(left, right)] for y in range(top, bottom)]
        text_columns = [x for x in range(right - left) if any(max(row[x]) < 110 for row in pixels)]
        return pixels, (text_columns[-1] - text_columns[0] if text_columns else 0)

    @unittest.skipUnless(shutil.which("ffmpeg"), "needs ffmpeg (scripts/install-deps.sh)")
    def test_the_playback_folder_shown_at_a_fresh_start_is_shown_again_after_a_save_and_a_restart(self):
        s = self.start()
        window = self.main_window(s)
        time.sleep(1.0)
        first, extent = self.status_folder_part()
        # "録画ディレクトリ:" alone is about 110 pixels wide; the program folder follows it.
        self.assertGreater(extent, 200, "the status bar does not show the program folder")
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "BCODE=0\r\n" in self.ini(), 10), "Ctrl+S did not save")
        self.assertIn("NOWDIR=%s\r\n" % self.home, self.ini())
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) >= 2, 10), "no message box")
        self.keys(window, "Return")
        self.assertLess(s.terminate(), 5.0)

        s = self.start()
        self.main_window(s)
        time.sleep(1.0)
        second, extent_after = self.status_folder_part()
        self.assertTrue(second == first, "the status bar's folder differs after the restart (text %d pixels wide, "
                        "was %d)" % (extent_after, extent))
        self.assertLess(s.terminate(), 5.0)

    def test_help_opens_the_help_file_beside_the_program_when_the_program_folder_lacks_it(self):
        # A stand-in for the desktop's opener, which Qt starts for a local file.
        root = tempfile.mkdtemp(prefix="kavorn-it-tools-")
        self.addCleanup(shutil.rmtree, root, True)
        tools = os.path.join(root, "bin")
        os.makedirs(tools)
        opened = os.path.join(root, "opened")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        s = Station(display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        s.env["PATH"] = tools + os.pathsep + s.env.get("PATH", "")
        s.start()
        window = self.main_window(s)
        self.assertFalse(os.path.exists(os.path.join(s.home, "Kavorn.html")))

        self.keys(window, "alt+h", "Return")  # ヘルプ(&H) -> ヘルプ(&H)
        self.assertTrue(s.wait_for(lambda: os.path.exists(opened), 10), "the help file was not opened")
        beside = os.path.join(os.path.dirname(os.path.realpath(s.binary)), "Kavorn.html")
        with open(opened) as f:
            self.assertEqual(f.read().split(), ["file://" + beside])
        self.assertEqual(len(self.x.visible_windows(TITLE)), 1, "no message box")
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
