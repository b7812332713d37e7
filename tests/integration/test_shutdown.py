"""Ending the station from its main window while other windows of it are open, and when
its display goes away."""

import os
import time
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer, pause
from test_network_cameras import camera_record

TITLE = "Vesk Kavorn v2.08"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class ShutdownTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.home = None
        self.stations = []
        self.cameras = []

    def tearDown(self):
        for s in self.stations:
            s.close()
        for cam in self.cameras:
            cam.stop()
        self.x.close()

    def start(self):
        s = Station(home=self.home, display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        s.start()
        return s

    def main_window(self, s, timeout=15.0):
        window = self.x.wait_main_window(s, timeout)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.3)

    def quit_by_menu_and_restart(self, s, window):
        """ファイル -> 終了: the process ends within 5 s and the next start shows its window."""
        self.keys(window, "alt+f")
        begin = time.monotonic()
        self.x.xdotool("key", "--clearmodifiers", "x")
        ended = s.wait_for(lambda: s.process.poll() is not None, 5.0)
        took = time.monotonic() - begin
        self.assertTrue(ended, "the station still runs %.1f s after 終了" % took)
        self.assertLess(took, 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assertIn("停止", s.log_text())
        self.main_window(self.start())

    def test_quit_while_the_event_window_is_open(self):
        s = self.start()
        window = self.main_window(s)
        # 表示(&V) -> イベント表示画面, the ninth item (the menu opens on the first).
        self.keys(window, "alt+v", *["Down"] * 8, "Return")
        self.assertTrue(s.wait_for(lambda: self.x.visible_windows("イベントリスト"), 10), "no event window")
        self.quit_by_menu_and_restart(s, window)

    def test_quit_while_a_popup_is_open(self):
        self.cameras = [FakeCamera().start()]
        s = Station(display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        # Recording into a folder below a plain file fails, for root as well: event 4.
        blocked = os.path.join(self.home, "not-a-folder")
        with open(blocked, "wb") as f:
            f.write(b"x")
        record = camera_record(1, "cam", self.cameras[0].port, 1)
        record.update({"recordMode": 1, "homeDir": (blocked + "/rec").encode("cp932")})
        with open(os.path.join(self.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        # The event also starts a program: a blank in its folder's name, an absolute path as parameter.
        tools = os.path.join(self.home, "my tools")
        os.mkdir(tools)
        script = os.path.join(tools, "record-args")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$1.part" && mv "$1.part" "$1"\n')
        os.chmod(script, 0o755)
        args_out = os.path.join(self.home, "args.out")
        events = datafiles.builtin_events()
        events[4].update(popupText="録画できません".encode("cp932"), beep=0,
                         programLine=(script + " " + args_out + " %DSC").encode("cp932"))
        with open(os.path.join(self.home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", events, "1.00"))
        with open(os.path.join(self.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")
        s.start()
        window = self.main_window(s)
        popups = lambda: [w for w in self.x.visible_windows(TITLE) if w != window]
        self.assertTrue(s.wait_for(popups, 20), "no popup")
        self.assertTrue(s.wait_for(lambda: os.path.exists(args_out), 10), "the event's program did not start")
        with open(args_out, "rb") as f:
            self.assertEqual(f.read(), (args_out + "\ncam\n").encode())
        # The box takes the focus once it is mapped; the menu keys go to the main window after that.
        s.wait_for(lambda: self.x.xdotool("getwindowfocus") == popups()[:1], 5)
        self.quit_by_menu_and_restart(s, window)

    def test_the_station_stops_its_workers_and_ends_when_its_display_goes(self):
        """Qt ends the process with exit() when the display connection breaks (the X
        server ends, the operator logs out): the workers stop and the exit is clean."""
        self.cameras = [FakeCamera().start()]
        s = Station(display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        record = camera_record(1, "cam", self.cameras[0].port, 1)
        record.update({"recordMode": 1, "homeDir": os.path.join(s.root, "rec").encode()})
        with open(os.path.join(self.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        with open(os.path.join(self.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nDCPURATE=1\r\n")
        s.start()
        self.main_window(s)
        self.assertTrue(s.wait_for(lambda: self.cameras[0].requests, 20), "the camera was not connected")
        self.x.process.kill()
        self.assertTrue(s.wait_for(lambda: s.process.poll() is not None, 10), "the station still runs")
        self.assertEqual(s.process.returncode, 1, "not the exit code of exit(1)")
        log = s.log_text()
        self.assertIn("CDravelinApp: exit() while running", log)
        self.assertIn("停止", log)


if __name__ == "__main__":
    unittest.main()
