"""The station's windows under a real window manager (openbox) on a virtual display:
popups and message boxes stay where the operator sees them."""

import os
import shutil
import time
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer

TITLE = "Vesk Kavorn v2.08"
POPUP = "録画できません"
ABOVE = "_NET_WM_STATE_ABOVE"


def tools_available():
    return XServer.available() and all(shutil.which(tool) for tool in ("openbox", "xprop"))


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool, openbox and xprop (scripts/install-deps.sh)")
class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        self.camera = None
        self.station = Station(display=self.x.display)

    def tearDown(self):
        self.station.close()
        if self.camera:
            self.camera.stop()
        self.x.close()

    def main_window(self):
        found = []

        def shown():
            found[:] = [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == (1084, 778)]
            return bool(found)

        self.assertTrue(self.station.wait_for(shown, 15), "the main window did not appear")
        return found[0]

    def other_windows(self, title, but):
        """The visible windows of a title other than the ones given."""
        return [w for w in self.x.visible_windows(title) if w not in but]

    def above(self, upper, lower):
        order = self.x.stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def camera_recording_into(self, home_dir):
        """A camera that connects at start-up and records into home_dir; a recording
        error there raises event 4, whose popup says POPUP."""
        self.camera = FakeCamera().start()
        record = {name: 0 for name, kind, _ in datafiles.LAYOUTS["ncamera"] if kind == "i"}
        record.update({
            "name": b"A", "address": b"127.0.0.1", "number": 1, "port": self.camera.port, "displayRate": 5,
            "status": 0x10, "notify": 1, "user": b"", "password": b"", "homeDir": home_dir.encode(), "mirrorDir": b"",
            "reserved2": 1, "reserved3": 1, "screen": 1, "recordRate": 1, "recordMode": 1, "sensitivity": 30,
            "eventAction": 1, "schedule": {field: [0] * 10 for field in datafiles.SCHEDULE_FIELDS}})
        home = self.station.home
        with open(os.path.join(home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        events = datafiles.builtin_events()
        events[4]["popupText"] = datafiles.cp932(POPUP)
        with open(os.path.join(home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", events, "1.00"))
        with open(os.path.join(home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")

    def test_a_popup_stays_above_the_main_window_after_a_click_on_it(self):
        # A folder below a plain file cannot be made, not even by root.
        blocker = os.path.join(self.station.root, "plain-file")
        open(blocker, "w").close()
        self.camera_recording_into(os.path.join(blocker, "rec"))
        self.station.start()
        main = self.main_window()
        popups = []
        self.assertTrue(self.station.wait_for(lambda: popups.extend(self.other_windows(TITLE, [main])) or popups, 30),
                        "no popup for the recording error")
        popup = popups[0]
        self.assertIn(ABOVE, self.x.net_wm_state(popup))
        self.assertTrue(self.above(popup, main))

        self.x.click(main, 700, 400)  # on the camera grid
        time.sleep(0.5)
        self.assertIn(ABOVE, self.x.net_wm_state(popup), "the popup keeps its place above")
        self.assertTrue(self.above(popup, main), "the popup went behind the main window: %r" % self.x.stacking())
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_message_box_is_not_hidden_behind_a_top_most_event_window(self):
        self.station.start()
        main = self.main_window()
        self.x.xdotool("windowfocus", "--sync", main)
        for key in ["alt+v"] + ["Down"] * 8 + ["Return"]:  # 表示 -> イベント表示画面, the ninth item
            self.x.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.2)
        events = []
        self.assertTrue(self.station.wait_for(lambda: events.extend(self.x.visible_windows("イベントリスト")) or events, 10),
                        "the event window did not open")
        event_window = events[0]
        width, height = self.x.geometry(event_window)
        self.x.click(event_window, 40, height - 17)  # 常に前面表示

        def top_most():
            # Shown again with the new flag, maybe as another X window.
            events[:] = [w for w in self.x.visible_windows("イベントリスト") if ABOVE in self.x.net_wm_state(w)]
            return events
        self.assertTrue(self.station.wait_for(top_most, 5), "the event window did not go to the top")
        event_window = events[0]

        # Ctrl+S in the main window answers with a box of the main window.
        self.x.click(main, 700, 400)
        self.x.xdotool("windowfocus", "--sync", main)
        self.x.xdotool("key", "--clearmodifiers", "ctrl+s")
        boxes = []
        self.assertTrue(self.station.wait_for(lambda: boxes.extend(self.other_windows(TITLE, [main])) or boxes, 10),
                        "no message box")
        time.sleep(0.3)
        self.assertTrue(self.above(boxes[0], event_window),
                        "the box is behind the top-most event window: %r" % self.x.stacking())
        self.assertLess(self.station.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
