"""The playback folder of a fresh station survives 設定保存 and a restart: the status bar
shows the same "録画ディレクトリ:" line in both runs (read from screenshots)."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from station import Station, XServer
from test_maps import Picture

TITLE = "Vesk Kavorn v2.08"
WIDTH, HEIGHT = 1084, 778
# The status bar's last part ("録画ディレクトリ:" and the folder) begins 450 pixels left
# of the window's right edge, in the window's bottom rows.
PART = (WIDTH - 440, HEIGHT - 28, WIDTH - 24, HEIGHT - 2)


def tools_available():
    return XServer.available() and shutil.which("ffmpeg")


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool and ffmpeg (scripts/install-deps.sh)")
class PlaybackFolderTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.root = tempfile.mkdtemp(prefix="kavorn-it-playback-")
        self.home = os.path.join(self.root, "program-folder-of-the-station")
        os.makedirs(self.home)
        self.stations = []

    def tearDown(self):
        for s in self.stations:
            s.close()
        self.x.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self):
        s = Station(home=self.home, display=self.x.display)
        self.stations.append(s)
        s.start()
        window = self.x.wait_main_window(s, 20)
        self.assertIsNotNone(window, "the main window did not appear")
        time.sleep(1.0)
        return s, window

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

    def folder_part(self):
        """The pixels of the status bar's folder part, and how far right its text runs."""
        # The main window lies at the screen's top-left corner (no window manager).
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % (WIDTH, HEIGHT),
                               "-i", self.x.display + "+0,0", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"],
                              env=dict(os.environ, DISPLAY=self.x.display), capture_output=True, timeout=30,
                              check=True).stdout
        shot = Picture(data)
        left, top, right, bottom = PART
        pixels = [[shot.pixel(x, y) for x in range(left, right)] for y in range(top, bottom)]
        text_columns = [x for x in range(right - left) if any(max(row[x]) < 110 for row in pixels)]
        return pixels, (text_columns[-1] - text_columns[0] if text_columns else 0)

    def test_the_folder_shown_at_a_fresh_start_is_shown_again_after_a_save_and_a_restart(self):
        s, window = self.start()
        first, extent = self.folder_part()
        # "録画ディレクトリ:" alone is about 110 pixels wide; the folder follows it.
        self.assertGreater(extent, 250, "the status bar does not show the program folder")
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "BCODE=0\r\n" in self.ini(), 10), "Ctrl+S did not save")
        self.assertIn("NOWDIR=%s\r\n" % self.home, self.ini())
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) >= 2, 10), "no message box")
        self.keys(window, "Return")
        self.assertLess(s.terminate(), 5.0)

        s, window = self.start()
        second, extent_after = self.folder_part()
        self.assertTrue(second == first, "the status bar's folder differs after the restart (text %d pixels wide, "
                        "was %d)" % (extent_after, extent))
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
