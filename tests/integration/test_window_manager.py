"""The station's windows under a real window manager (openbox) on a virtual display:
popups, message boxes and dialogs stay where the operator sees them and can use them."""

import os
import shutil
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer, pause
from test_network_cameras import camera_record

TITLE = "Vesk Kavorn v2.08"
POPUP = "録画できません"
ABOVE = "_NET_WM_STATE_ABOVE"
EVENT_WINDOW = "イベントリスト"  # also the caption of the event settings list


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
        window = self.x.wait_main_window(self.station, 15)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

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

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.x.xdotool("key", "--clearmodifiers", key)
            pause(0.2)

    def camera_polled_down_later(self):
        """A camera that answers the status poll until camera_goes_down(); the poll that
        then finds it down raises event 1, whose popup says POPUP."""
        self.camera = FakeCamera().start()
        home = self.station.home
        with open(os.path.join(home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [camera_record(1, "Gate", self.camera.port, 0)], "1.02"))
        events = datafiles.builtin_events()
        events[1]["popupText"] = datafiles.cp932(POPUP)
        with open(os.path.join(home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", events, "1.00"))
        with open(os.path.join(home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nPOLING=1\r\nPOLINGTIME=20\r\nRETRY=0\r\n")
        self.station.env["KAVORN_TEST_POLING_TICK_MS"] = "50"  # a pass every second

    def camera_goes_down(self):
        port = self.camera.port
        self.camera.stop()
        self.camera = FakeCamera(behaviour="refuse").start(port)  # the port is held, nothing answers

    def wait_popup(self, but):
        popups = []
        self.assertTrue(self.station.wait_for(lambda: popups.extend(self.other_windows(TITLE, but)) or popups, 20),
                        "no popup")
        pause(0.3)
        return popups[0]

    def open_event_settings(self, main):
        """設定(&S) -> イベント設定(&E); the modal event settings list."""
        self.keys(main, "alt+s", "e")
        dialogs = []
        self.assertTrue(self.station.wait_for(
            lambda: dialogs.extend(w for w in self.x.visible_windows(EVENT_WINDOW)
                                   if "_NET_WM_STATE_MODAL" in self.x.net_wm_state(w)) or dialogs, 10),
            "the event settings did not open")
        return dialogs[0]

    def top_most_event_window(self, main):
        """The event window, opened from its menu item and set to 常に前面表示."""
        self.keys(main, "alt+v", *["Down"] * 8, "Return")  # 表示 -> イベント表示画面, the ninth item
        events = []
        self.assertTrue(self.station.wait_for(lambda: events.extend(self.x.visible_windows(EVENT_WINDOW)) or events, 10),
                        "the event window did not open")
        width, height = self.x.geometry(events[0])
        self.x.click(events[0], 40, height - 17)  # 常に前面表示

        def top_most():
            # Shown again with the new flag, maybe as another X window.
            events[:] = [w for w in self.x.visible_windows(EVENT_WINDOW) if ABOVE in self.x.net_wm_state(w)]
            return events
        self.assertTrue(self.station.wait_for(top_most, 5), "the event window did not go to the top")
        return events[0]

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
        pause(0.5)
        self.assertIn(ABOVE, self.x.net_wm_state(popup), "the popup keeps its place above")
        self.assertTrue(self.above(popup, main), "the popup went behind the main window: %r" % self.x.stacking())
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_message_box_is_not_hidden_behind_a_top_most_event_window(self):
        self.station.start()
        main = self.main_window()
        event_window = self.top_most_event_window(main)

        # Ctrl+S in the main window answers with a box of the main window.
        self.x.click(main, 700, 400)
        self.x.xdotool("windowfocus", "--sync", main)
        self.x.xdotool("key", "--clearmodifiers", "ctrl+s")
        boxes = []
        self.assertTrue(self.station.wait_for(lambda: boxes.extend(self.other_windows(TITLE, [main])) or boxes, 10),
                        "no message box")
        pause(0.3)
        self.assertTrue(self.above(boxes[0], event_window),
                        "the box is behind the top-most event window: %r" % self.x.stacking())
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_popup_closes_while_a_dialog_is_open(self):
        self.camera_polled_down_later()
        self.station.start()
        main = self.main_window()
        dialog = self.open_event_settings(main)
        self.camera_goes_down()
        popup = self.wait_popup([main, dialog])
        self.keys(popup, "Return")  # its OK
        self.assertTrue(self.station.wait_for(lambda: popup not in self.x.visible_windows(TITLE), 5),
                        "the popup does not take its OK while the dialog is open")
        self.assertIn(dialog, self.x.visible_windows(EVENT_WINDOW), "the dialog stays open")
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_dialog_and_a_popup_opened_while_the_event_window_is_on_top_come_above_it(self):
        self.camera_polled_down_later()
        self.station.start()
        main = self.main_window()
        event_window = self.top_most_event_window(main)
        self.keys(main, "alt+s", "o")  # 設定 -> オプション設定
        dialogs = []
        self.assertTrue(self.station.wait_for(lambda: dialogs.extend(self.x.visible_windows("Option")) or dialogs, 10),
                        "the option dialog did not open")
        pause(0.3)
        self.assertTrue(self.above(dialogs[0], event_window),
                        "the dialog is behind the top-most event window: %r" % self.x.stacking())

        self.camera_goes_down()
        popup = self.wait_popup([main, event_window, dialogs[0]])
        self.assertTrue(self.above(popup, event_window),
                        "the popup is behind the top-most event window: %r" % self.x.stacking())
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_dialog_minimised_by_the_window_manager_comes_back_with_the_main_window(self):
        self.station.start()
        main = self.main_window()
        dialog = self.open_event_settings(main)
        # A dialog keeps its size, so maximise is none of its allowed actions (openbox draws
        # the button on every window all the same).
        actions = self.x.xprop("-id", dialog, "_NET_WM_ALLOWED_ACTIONS")
        self.assertNotIn("_NET_WM_ACTION_MAXIMIZE_HORZ", actions)
        self.assertNotIn("_NET_WM_ACTION_RESIZE", actions)
        # openbox offers minimise on every window, and minimises the main window with it.
        self.x.xdotool("windowminimize", dialog)
        pause(0.5)

        def both_shown():
            shown = self.x.visible_windows(TITLE) + self.x.visible_windows(EVENT_WINDOW)
            return all(w in shown and "_NET_WM_STATE_HIDDEN" not in self.x.net_wm_state(w) for w in (main, dialog))
        self.assertTrue(self.station.wait_for(both_shown, 5), "the station stays minimised")
        self.keys(dialog, "Return")  # 閉じる
        self.assertTrue(self.station.wait_for(lambda: dialog not in self.x.visible_windows(EVENT_WINDOW), 5))
        self.assertLess(self.station.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
