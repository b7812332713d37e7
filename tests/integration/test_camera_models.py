"""The camera-model dialogs and the camera settings list of the running station, opened
from the menus and driven by keys on a virtual display under a window manager."""

import os
import shutil
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer, pause

TITLE = "Vesk Kavorn v2.08"
STREAM = "kavorn/new.mjpg"


def tools_available():
    return XServer.available() and shutil.which("openbox")


def camera_record(port, model, name=b"Gate", number=1, screen=1):
    record = {field: 0 for field, kind, _ in datafiles.LAYOUTS["ncamera"] if kind == "i"}
    record.update({
        "name": name, "address": b"127.0.0.1", "number": number, "port": port, "displayRate": 5,
        "status": 0x10, "notify": 1, "user": b"", "password": b"secret", "homeDir": b"", "mirrorDir": b"",
        "reserved2": 1, "reserved3": 1, "model": model, "screen": screen, "recordRate": 1, "sensitivity": 30,
        "schedule": {field: [0] * 10 for field in datafiles.SCHEDULE_FIELDS}})
    return record


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool and openbox (scripts/install-deps.sh)")
class CameraModelsTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        self.camera = FakeCamera().start()
        self.other = FakeCamera().start()
        self.stations = []
        self.home = None

    def tearDown(self):
        for s in self.stations:
            s.close()
        for camera in (self.camera, self.other):
            camera.stop()
        self.x.close()

    def start(self, ini, cameras=None):
        s = Station(home=self.home, display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        if cameras is not None:
            with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
                f.write(datafiles.encode_file("ncamera", cameras, "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\n" + ini)
        s.start()
        return s

    def wait_window(self, s, name, timeout=15):
        """The one visible window named exactly name."""
        found = []

        def shown():
            found[:] = self.x.visible_windows("^%s$" % name)
            return len(found) == 1

        self.assertTrue(s.wait_for(shown, timeout), "no window %r" % name)
        return found[0]

    def main_window(self, s):
        """The visible 1084 x 778 window, once the start-up picture has given way to it."""
        window = self.x.wait_main_window(s, 15)
        self.assertIsNotNone(window, "the main window did not appear")
        pause(0.5)
        return window

    def wait_gone(self, s, name):
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("^%s$" % name), 10), "%r still shown" % name)

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.2)

    def type(self, window, text):
        self.x.xdotool("windowfocus", "--sync", window)
        self.x.xdotool("type", "--delay", "20", text)

    def stored_models(self):
        with open(os.path.join(self.home, "cgi.dat"), "rb") as f:
            return datafiles.decode_file("cgi", f.read())[1]

    def stored_cameras(self):
        with open(os.path.join(self.home, "ncamera.dat"), "rb") as f:
            return datafiles.decode_file("ncamera", f.read())[1]

    def boxes(self, main):
        return [w for w in self.x.visible_windows("^%s$" % TITLE) if w != main]

    def test_a_model_added_in_the_dialog_is_saved_and_a_camera_that_names_it_connects_with_its_path(self):
        # Gate names model 25, which the 25 built-in models lack until one is added.
        s = self.start(b"", [camera_record(self.camera.port, 25)])
        main = self.main_window(s)

        # 登録(&E) -> カメラ登録(&C); 追加 is the fourth button back from the model list.
        self.keys(main, "alt+e", "c")
        models = self.wait_window(s, "Camera CGI List")
        self.keys(models, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")
        model = self.wait_window(s, "CGI")
        self.type(model, "Kavorn test")
        self.keys(model, "Tab")
        self.type(model, STREAM)
        self.keys(model, "Return")  # 保存
        self.wait_gone(s, "CGI")
        self.assertTrue(s.wait_for(lambda: os.path.exists(os.path.join(self.home, "cgi.dat")), 10), "not saved")
        stored = self.stored_models()
        self.assertEqual(len(stored), 26)
        self.assertEqual(stored[25]["name"], b"Kavorn test")
        self.assertEqual(stored[25]["streamPath"], STREAM.encode())
        self.assertEqual({v for k, v in stored[25].items() if k not in ("name", "streamPath")}, {b""})
        self.assertEqual(stored[0]["name"], b"Panasonic BB-HCM 381 [320*240]")

        self.keys(models, "Escape")  # 終了
        self.wait_gone(s, "Camera CGI List")

        # 情報(&I) -> カメラ設定一覧(&S) opens above the main window and closes with OK.
        self.keys(main, "alt+i", "s")
        overview = self.wait_window(s, "カメラ設定一覧")
        self.assertIn("_NET_WM_STATE_ABOVE", self.x.net_wm_state(overview))
        self.keys(overview, "Return")
        self.wait_gone(s, "カメラ設定一覧")
        self.assertEqual(self.x.visible_windows(TITLE), [main], "no message box")
        self.assertEqual(self.camera.requests, [], "no connection was asked for")
        self.assertLess(s.terminate(), 5.0)

        # The next run reads the saved models, and its automatic connection asks Gate for
        # the added model's stream.
        s = self.start(b"AUTOCONNECT=1\r\n")
        self.assertTrue(s.wait_for(lambda: self.camera.requests, 30), "Gate was not connected")
        first = bytes(self.camera.requests[0])
        self.assertTrue(first.startswith(b"GET /" + STREAM.encode() + b" HTTP/1.0\r\n"), first)
        self.assertLess(s.terminate(), 5.0)

    def test_deleting_a_model_asks_and_the_cameras_keep_their_own_models(self):
        # Gate is a Panasonic BB-HCM 381 [640*480] (model 1), Back the [320*240] (model 0).
        s = self.start(b"", [camera_record(self.camera.port, 1),
                             camera_record(self.other.port, 0, name=b"Back", number=2, screen=2)])
        main = self.main_window(s)
        self.keys(main, "alt+e", "c")
        models = self.wait_window(s, "Camera CGI List")
        # The list has the focus: Down and Up select the first model; 削除 is two Shift+Tab back.
        self.keys(models, "Down", "Up", "shift+Tab", "shift+Tab", "space")
        self.assertTrue(s.wait_for(lambda: self.boxes(main), 5), "no question before the delete")
        self.assertFalse(os.path.exists(os.path.join(self.home, "cgi.dat")), "deleted before the answer")
        box = self.boxes(main)
        self.assertEqual(len(box), 1, "one question")
        self.keys(box[0], "Return")  # OK
        self.assertTrue(s.wait_for(lambda: os.path.exists(os.path.join(self.home, "cgi.dat")), 10), "not saved")
        stored = self.stored_models()
        self.assertEqual(len(stored), 24)
        self.assertEqual(stored[0]["name"], b"Panasonic BB-HCM 381 [640*480]")
        self.assertEqual([(c["name"], c["model"]) for c in self.stored_cameras()], [(b"Gate", 0), (b"Back", -1)])
        self.keys(models, "Escape")
        self.wait_gone(s, "Camera CGI List")
        self.assertLess(s.terminate(), 5.0)

        # The automatic connection of the next run: Gate asks for its own model's stream;
        # Back names no model, which its connect says, and nothing reaches its camera.
        s = self.start(b"AUTOCONNECT=1\r\n")
        main = self.main_window(s)
        self.assertTrue(s.wait_for(lambda: self.camera.requests, 30), "Gate was not connected")
        first = bytes(self.camera.requests[0])
        self.assertTrue(first.startswith(b"GET /nphMotionJpeg?Resolution=640x480&amp;Quality=Motion HTTP/1.0\r\n"), first)
        self.assertTrue(s.wait_for(lambda: self.boxes(main), 20), "Back's connect said nothing")
        self.assertEqual(self.other.requests, [])
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
