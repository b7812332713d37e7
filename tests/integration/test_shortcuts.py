"""The keyboard shortcuts of the running station on a virtual display under a window
manager: the camera controls of Shift with the arrows and Space, which go to the
selected camera only and leave the camera list's row, and F11 into full screen and out
again."""

import os
import shutil
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer, pause

TITLE = "Vesk Kavorn v2.08"
SCREEN = (1920, 1080)


def tools_available():
    return XServer.available() and all(shutil.which(tool) for tool in ("openbox", "xprop"))


def camera_record(number, name, port, screen):
    """An AXIS 212 on a fixed screen."""
    record = {field: 0 for field, kind, _ in datafiles.LAYOUTS["ncamera"] if kind == "i"}
    record.update({
        "name": name.encode("cp932"), "address": b"127.0.0.1", "number": number, "port": port, "displayRate": 5,
        "status": 0x10, "notify": 1, "user": b"", "password": b"", "homeDir": b"", "mirrorDir": b"",
        "reserved2": 1, "reserved3": 1, "model": 2, "screen": screen, "recordRate": 1, "sensitivity": 30,
        "schedule": {field: [0] * 10 for field in datafiles.SCHEDULE_FIELDS}})
    return record


def commands_of(camera):
    """The paths of the requests other than the stream's, in order."""
    paths = [r.split(b" ")[1].decode() for r in list(camera.requests)]
    return [p for p in paths if "mjpg" not in p]


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool, openbox and xprop (scripts/install-deps.sh)")
class ShortcutTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer(*SCREEN)
        self.assertTrue(self.x.start_window_manager())
        self.camera = FakeCamera().start()
        self.others = []
        self.station = Station(display=self.x.display)

    def tearDown(self):
        self.station.close()
        for camera in [self.camera] + self.others:
            camera.stop()
        self.x.close()

    def windows_of_size(self, size):
        return [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == size]

    def wait_window(self, size, timeout=15):
        found = []

        def shown():
            found[:] = self.windows_of_size(size)
            return bool(found)

        self.assertTrue(self.station.wait_for(shown, timeout), "no %dx%d window: %r" % (
            size[0], size[1], [(w, self.x.geometry(w)) for w in self.x.visible_windows(TITLE)]))
        return found[0]

    def key(self, window, key):
        self.x.xdotool("windowfocus", "--sync", window)
        self.x.xdotool("key", "--clearmodifiers", key)

    def frame(self, window):
        """The window manager's frame around a window: left, right, top, bottom."""
        line = self.x.xprop("-id", window, "_NET_FRAME_EXTENTS").partition("=")[2]
        return [int(v) for v in line.split(",") if v.strip()]

    def commands(self):
        return commands_of(self.camera)

    def test_shift_arrows_and_space_move_the_camera_and_f11_enters_and_leaves_full_screen(self):
        s = self.station
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [camera_record(1, "Gate", self.camera.port, 1)], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")
        s.start()
        main = self.wait_window((1084, 778))
        self.assertTrue(s.wait_for(lambda: self.camera.requests, 30), "the camera was not connected")
        # The automatic connection's wait dialog has gone once the window takes input.
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) == 1, 10))
        pause(1.0)

        # Gate is an AXIS 212, the selected row of the camera bar.
        expected = []
        for key, path in [("shift+Up", "/axis-cgi/com/ptz.cgi?move=up"),
                          ("shift+Left", "/axis-cgi/com/ptz.cgi?move=left"),
                          ("shift+Right", "/axis-cgi/com/ptz.cgi?move=right"),
                          ("shift+Down", "/axis-cgi/com/ptz.cgi?move=down"),
                          ("shift+space", "/axis-cgi/com/ptz.cgi?gotoserverpresetname=home&camera=1"),
                          ("ctrl+Up", "/axis-cgi/com/ptz.cgi?rzoom=+1000")]:
            self.key(main, key)
            expected.append(path)
            self.assertTrue(s.wait_for(lambda: self.commands() == expected, 10),
                            "%s: %r" % (key, self.commands()))
        self.assertEqual(len(self.x.visible_windows(TITLE)), 1, "no message box")

        # F11: the whole screen without caption, menu or toolbars; F11 again: back.
        self.key(main, "F11")
        full = self.wait_window(SCREEN, 10)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.x.net_wm_state(full))
        self.assertTrue(s.wait_for(lambda: self.frame(full) == [0, 0, 0, 0], 5), "a caption: %r" % self.frame(full))
        pause(0.5)
        self.key(full, "F11")
        normal = self.wait_window((1084, 778), 10)
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", self.x.net_wm_state(normal))
        self.assertTrue(s.wait_for(lambda: self.frame(normal)[2] > 0, 5), "no caption: %r" % self.frame(normal))
        pause(1.0)  # and it stays so
        self.assertEqual(self.x.geometry(normal), (1084, 778))

        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)

    def test_camera_keys_go_to_the_camera_of_the_pressed_screen_and_leave_the_list_where_it_is(self):
        # The list: 駐車場, 倉庫, 裏口 (screens 1, 3, 2), one camera each.
        s = self.station
        parking, store, back = self.camera, FakeCamera().start(), FakeCamera().start()
        self.others = [store, back]
        cameras = [(parking, "駐車場", 1), (store, "倉庫", 3), (back, "裏口", 2)]
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [camera_record(i + 1, name, camera.port, screen)
                                                      for i, (camera, name, screen) in enumerate(cameras)], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")
        s.start()
        main = self.wait_window((1084, 778))
        self.assertTrue(s.wait_for(lambda: all(c.requests for c, _, _ in cameras), 30), "not all connected")
        self.assertTrue(s.wait_for(lambda: len(self.x.visible_windows(TITLE)) == 1, 10))
        pause(1.0)

        # Shift+F3 presses screen 3, which selects 倉庫's row and gives the list the keys.
        self.key(main, "shift+F3")
        pause(0.5)
        expected = []
        for key, path in [("ctrl+Up", "/axis-cgi/com/ptz.cgi?rzoom=+1000"),
                          ("ctrl+Down", "/axis-cgi/com/ptz.cgi?rzoom=-1000"),
                          ("shift+Down", "/axis-cgi/com/ptz.cgi?move=down"),
                          ("shift+Down", "/axis-cgi/com/ptz.cgi?move=down"),
                          ("shift+Up", "/axis-cgi/com/ptz.cgi?move=up")]:
            self.key(main, key)
            expected.append(path)
            self.assertTrue(s.wait_for(lambda: commands_of(store) == expected, 10),
                            "%s: %r" % (key, commands_of(store)))
        pause(0.5)
        self.assertEqual(commands_of(parking), [], "the row above was moved to")
        self.assertEqual(commands_of(back), [], "the row below was moved to")
        self.assertEqual(len(self.x.visible_windows(TITLE)), 1, "no message box")
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
