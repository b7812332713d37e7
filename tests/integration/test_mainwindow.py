"""The main window of the running station on a virtual display, driven by keys."""

import datetime
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from fixtures import recordings
from station import MAIN_WINDOW_SIZE, Station, XServer, pause, patience
from test_maps import Picture, near

TITLE = "Vesk Kavorn v2.08"
RECORDED = (224, 32, 200)  # the colour of the recording's pictures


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
            pause(0.3)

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

    def screenshot(self, origin):
        """The main window whose client area lies at origin, without the mouse pointer."""
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                               "%dx%d" % MAIN_WINDOW_SIZE, "-i", "%s+%d,%d" % ((self.x.display,) + origin), "-frames:v",
                               "1", "-f", "image2pipe", "-vcodec", "ppm", "-"], env=dict(os.environ, DISPLAY=self.x.display),
                              capture_output=True, timeout=patience(30), check=True).stdout
        return Picture(data)

    @staticmethod
    def status_folder_part(shot):
        """The pixels of the status bar's last part ("録画ディレクトリ:" and the folder, from 440
        pixels left of the right edge), and how far its text runs."""
        width, height = MAIN_WINDOW_SIZE
        left, top, right, bottom = width - 440, height - 28, width - 24, height - 2
        pixels = [[shot.pixel(x, y) for x in range(left, right)] for y in range(top, bottom)]
        text_columns = [x for x in range(right - left) if any(max(row[x]) < 110 for row in pixels)]
        return pixels, (text_columns[-1] - text_columns[0] if text_columns else 0)

    def show_playback_page(self, origin):
        """Turns the left bar's page tabs two pages on with the wheel (ネットワーク to 録画再生);
        the tabs end where the bar's dark body begins."""
        shot = self.screenshot(origin)
        body = next((y for y in range(40, 300) if all(max(shot.pixel(5, y + i)) < 40 for i in range(10))), None)
        self.assertIsNotNone(body, "the left bar was not found")
        for _ in range(2):
            self.x.xdotool("mousemove", str(origin[0] + 30), str(origin[1] + body - 10), "click", "5")
            pause(0.3)

    @staticmethod
    def playback_rows(shot):
        """The middle lines of the rows in the playback list, found below its heading's lower
        edge (a dark line between the light heading and the white rows) as bands of text."""
        dark = lambda x, y: max(shot.pixel(x, y)) < 110
        heading = next((y for y in range(100, 500) if all(dark(x, y) for x in range(40, 180, 10))
                        and min(shot.pixel(60, y - 1)) > 200 and min(shot.pixel(60, y + 1)) > 200), None)
        if heading is None:
            return []
        rows, band, blank = [], [], 0
        for y in range(heading + 1, heading + 200):
            if any(dark(x, y) for x in range(40, 180)):
                band.append(y)
                blank = 0
            else:
                if band:
                    rows.append((band[0] + band[-1]) // 2)
                band, blank = [], blank + 1
                if blank > 30:
                    break
        return rows

    @unittest.skipUnless(all(shutil.which(t) for t in ("openbox", "ffmpeg", "xwininfo")),
                         "needs openbox, ffmpeg and xwininfo (scripts/install-deps.sh)")
    def test_the_playback_folder_shown_at_a_fresh_start_is_shown_again_after_a_save_and_a_restart(self):
        self.assertTrue(self.x.start_window_manager())
        s = self.start()
        window = self.main_window(s, 30)
        origin = self.x.position(window)
        # "録画ディレクトリ:" alone is about 110 pixels wide; the program folder follows it. Two
        # like pictures in a row: a window still being laid out on a loaded machine is no reading.
        shown = []
        self.assertTrue(s.wait_for(lambda: shown.append(self.status_folder_part(self.screenshot(origin))) or
                                   (shown[-1][1] > 200 and len(shown) > 1 and shown[-1] == shown[-2]), 15),
                        "the status bar does not show the program folder")
        first = shown[-1][0]
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "BCODE=0\r\n" in self.ini(), 10), "Ctrl+S did not save")
        self.assertIn("NOWDIR=%s\r\n" % self.home, self.ini())
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) >= 2, 10), "no message box")
        self.keys(window, "Return")
        self.assertLess(s.terminate(), 5.0)

        # A recording of one colour in the folder shown.
        picture = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x%02X%02X%02X:s=320x240"
                                  % RECORDED, "-frames:v", "1", "-f", "mjpeg", "-"], capture_output=True, timeout=patience(30),
                                 check=True).stdout
        hour = datetime.datetime.now()
        with open(os.path.join(self.home, recordings.file_name("cam1", hour)), "wb") as f:
            f.write(recordings.recording("cam1", hour, [picture] * 30))

        s = self.start()
        window = self.main_window(s, 30)
        origin = self.x.position(window)
        self.assertTrue(s.wait_for(lambda: shown.append(self.status_folder_part(self.screenshot(origin))) or
                                   shown[-1][0] == first, 15),
                        "the status bar's folder differs after the restart (text %d pixels wide, was %d)"
                        % (shown[-1][1], shown[0][1]))

        # 録画再生 lists it (above the log folder): a double click on its row plays it.
        self.show_playback_page(origin)
        rows = []
        self.assertTrue(s.wait_for(lambda: rows.extend(self.playback_rows(self.screenshot(origin))) or rows, 10),
                        "the playback list (録画再生) shows no rows")

        def played():
            shot = self.screenshot(origin)
            return sum(near(shot.pixel(x, y), RECORDED, 40) for y in range(0, MAIN_WINDOW_SIZE[1], 4)
                       for x in range(0, MAIN_WINDOW_SIZE[0], 4)) > 2000

        self.x.xdotool("mousemove", str(origin[0] + 60), str(origin[1] + rows[0]), "click", "--repeat", "2", "1")
        self.assertTrue(s.wait_for(played, 15), "the first row of the playback list (rows at %s) did not play the "
                        "recording" % rows)
        self.assertLess(s.terminate(), 5.0)

    @unittest.skipUnless(all(shutil.which(t) for t in ("openbox", "ffmpeg", "xwininfo")),
                         "needs openbox, ffmpeg and xwininfo (scripts/install-deps.sh)")
    def test_a_settings_file_without_the_playback_folder_starts_it_in_the_recording_home(self):
        self.assertTrue(self.x.start_window_manager())
        # The settings file of an existing installation: a recording home, no NOWDIR.
        recorded = tempfile.mkdtemp(prefix="kavorn-it-recorded-")
        self.addCleanup(shutil.rmtree, recorded, True)
        picture = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x%02X%02X%02X:s=320x240"
                                  % RECORDED, "-frames:v", "1", "-f", "mjpeg", "-"], capture_output=True, timeout=30,
                                 check=True).stdout
        hour = datetime.datetime.now()
        with open(os.path.join(recorded, recordings.file_name("cam1", hour)), "wb") as f:
            f.write(recordings.recording("cam1", hour, [picture] * 30))
        s = Station(display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nHOMED=" + recorded.encode() + b"\r\n")
        s.start()
        window = self.main_window(s, 30)
        origin = self.x.position(window)
        # "録画ディレクトリ:" alone is about 110 pixels wide; the folder follows it.
        shown = []
        self.assertTrue(s.wait_for(lambda: shown.append(self.status_folder_part(self.screenshot(origin))) or
                                   shown[-1][1] > 200, 15), "the status bar shows no playback folder")

        # 録画再生 lists the home's recording: a double click on its row plays it.
        self.show_playback_page(origin)
        rows = []
        self.assertTrue(s.wait_for(lambda: rows.extend(self.playback_rows(self.screenshot(origin))) or rows, 10),
                        "the playback list (録画再生) shows no rows")

        def played():
            shot = self.screenshot(origin)
            return sum(near(shot.pixel(x, y), RECORDED, 40) for y in range(0, MAIN_WINDOW_SIZE[1], 4)
                       for x in range(0, MAIN_WINDOW_SIZE[0], 4)) > 2000

        self.x.xdotool("mousemove", str(origin[0] + 60), str(origin[1] + rows[0]), "click", "--repeat", "2", "1")
        self.assertTrue(s.wait_for(played, 15), "the first row of the playback list did not play the home's recording")

        # The first save keeps the folder shown.
        self.keys(window, "ctrl+s")
        self.assertTrue(s.wait_for(lambda: "NOWDIR=" in self.ini(), 10), "Ctrl+S did not save the playback folder")
        self.assertIn("NOWDIR=%s\r\n" % recorded, self.ini())
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) >= 2, 10), "no message box")
        self.keys(window, "Return")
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
