"""A camera whose stored name is longer than a connection slot holds (40 bytes, from an
older acamera.dat) in the running station under a window manager: the analog camera
bar's buttons, clicked where a screenshot shows them, disconnect it, refuse a second
connect and delete it, also after a restart."""

import os
import shutil
import subprocess
import unittest

from fixtures import datafiles
from station import Station, XServer, pause, patience
from test_analog_cameras import analog_record, recorded_frames
from test_maps import Picture

TITLE = "Vesk Kavorn v2.08"
NAME = "倉庫" + "x" * 35 + "9"          # 40 bytes in CP932
SLOT_NAME = "倉庫" + "x" * 32           # the 36 that a slot holds


def tools_available():
    return XServer.available() and all(shutil.which(t) for t in ("openbox", "ffmpeg"))


def light(pixel):
    return min(pixel) > 180


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool, openbox and ffmpeg (scripts/install-deps.sh)")
class LongCameraNameTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        self.stations = []
        self.home = None
        self.folders = None

    def tearDown(self):
        for s in self.stations:
            s.close()
        self.x.close()

    def start(self):
        s = Station(home=self.home, display=self.x.display)
        s.env["KAVORN_TEST_CAPTURE"] = "USB Camera,ball"
        self.stations.append(s)
        if self.home is None:
            self.home = s.home
            self.folders = os.path.join(s.root, "recordings")
            self.cam = os.path.join(self.folders, "cam")
            os.makedirs(self.cam)
            with open(os.path.join(s.home, "acamera.dat"), "wb") as f:
                f.write(datafiles.encode_file("acamera", [analog_record(1, NAME, "USB Camera", self.cam)], "1.01"))
            with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
                f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nHOMED=" + self.folders.encode() + b"\r\n")
        s.start()
        self.main = self.x.wait_main_window(s, 20)
        self.assertIsNotNone(self.main, "the main window did not appear")
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.main], capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=self.x.display)).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        self.origin = int(values["X"]), int(values["Y"])
        return s

    # ---- the display ----------------------------------------------------------------

    def screenshot(self):
        """The main window's region; clicks below take the same coordinates."""
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1084x778", "-i",
                               "%s+%d,%d" % ((self.x.display,) + self.origin), "-frames:v", "1", "-f", "image2pipe",
                               "-vcodec", "ppm", "-"], env=dict(os.environ, DISPLAY=self.x.display),
                              capture_output=True, timeout=patience(30), check=True).stdout
        return Picture(data)

    def pointer(self, x, y, button):
        self.x.xdotool("mousemove", str(self.origin[0] + x), str(self.origin[1] + y), "click", str(button))
        pause(0.5)

    def show_analog_page(self):
        """Turns the left bar's tab strip (the row of the view's tab strip, found above the
        camera grid) one page on with the wheel, and finds the bar's buttons: the lower
        row ends just above the dark bar's bottom, which the status bar follows."""
        shot = self.screenshot()
        run, top = 0, None
        for y in range(0, 778):
            run = run + 1 if max(shot.pixel(700, y)) < 60 else 0
            if run == 15:
                top = y - 14 - 22
                break
        self.assertIsNotNone(top, "the camera grid was not found")
        self.pointer(30, top + 10, 5)
        shot = self.screenshot()
        # Below the bar's two rows of tabs.
        bottom = next(y for y in range(top + 40 + 22, 778) if light(shot.pixel(5, y))) - 1
        edge = next(y for y in range(bottom, top, -1) if light(shot.pixel(60, y)))
        self.lower_row = edge - 10            # 接続 at x 13, 切断 at x 120, 106 wide
        self.upper_row = self.lower_row - 24  # 検出, 編集, 削除 at x 13, 84, 155, 70 wide

    def press(self, button):
        x, y = {"connect": (66, self.lower_row), "disconnect": (173, self.lower_row),
                "delete": (190, self.upper_row)}[button]
        self.pointer(x, y, 1)

    def boxes(self):
        return [w for w in self.x.visible_windows(TITLE) if w != self.main]

    def answer_box(self):
        """Presses Return in the one open box (its default button)."""
        box = self.boxes()
        self.assertEqual(len(box), 1, "one box")
        self.x.xdotool("windowfocus", "--sync", box[0])
        self.x.xdotool("key", "--clearmodifiers", "Return")
        self.assertTrue(self.stations[-1].wait_for(lambda: not self.boxes(), 10), "the box stayed")

    # ---- recordings -----------------------------------------------------------------

    def frames(self):
        return len(recorded_frames(self.cam))

    def recording(self, s):
        before = self.frames()
        return s.wait_for(lambda: self.frames() >= before + 3, 20)

    def stopped(self):
        """No frame is added over 1.5 s once what was queued is written."""
        pause(0.7)
        before = self.frames()
        pause(1.5)
        return self.frames() == before

    def test_a_name_longer_than_a_slot_holds_connects_disconnects_and_is_deleted_also_after_a_restart(self):
        s = self.start()
        self.assertTrue(self.recording(s), "the automatic connection did not record: %s" % s.log_text())
        pause(1.0)  # the wait dialog has gone
        self.show_analog_page()

        self.press("disconnect")
        self.assertEqual(self.boxes(), [], "Disconnect found the camera connected")
        self.assertTrue(self.stopped(), "the camera records on after Disconnect")
        self.press("connect")
        self.assertTrue(self.recording(s), "Connect did not record")
        self.press("connect")  # a second time: refused, nothing opened
        self.assertTrue(s.wait_for(lambda: self.boxes(), 5), "a second Connect was not refused")
        self.answer_box()
        self.assertLess(s.terminate(), 5.0)

        names = sorted(n for n in os.listdir(self.cam) if n.endswith(".mjp"))
        self.assertTrue(names and all(n.startswith(SLOT_NAME + "_") for n in names), names)
        with open(os.path.join(self.cam, names[0]), "rb") as f:
            self.assertEqual(f.read(15), NAME.encode("cp932")[:15])

        # The next run reads the same name from the file and finds it again.
        s = self.start()
        self.assertTrue(self.recording(s), "the automatic connection did not record after the restart")
        pause(1.0)
        self.show_analog_page()
        self.press("disconnect")
        self.assertEqual(self.boxes(), [])
        self.assertTrue(self.stopped(), "the camera records on after Disconnect")
        self.press("connect")
        self.assertTrue(self.recording(s))
        self.press("delete")
        self.assertTrue(s.wait_for(lambda: self.boxes(), 5), "Delete did not ask")
        self.answer_box()
        self.assertTrue(self.stopped(), "the deleted camera records on")
        self.assertEqual(self.boxes(), [])
        self.assertLess(s.terminate(), 5.0)
        with open(os.path.join(self.home, "acamera.dat"), "rb") as f:
            self.assertEqual(datafiles.decode_file("acamera", f.read())[1], [])
        self.assertNotIn("CCaptureVideo:", s.log_text())


if __name__ == "__main__":
    unittest.main()
