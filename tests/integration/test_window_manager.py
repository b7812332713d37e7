"""The station's windows under a real window manager (openbox) on a virtual display:
popups, message boxes and dialogs stay where the operator sees them and can use them;
popups open stepped, beside an open dialog, with their whole caption."""

import os
import shutil
import subprocess
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, XServer, pause, patience
from test_maps import Picture
from test_network_cameras import camera_record

TITLE = "Vesk Kavorn v2.08"
POPUP = "録画できません"
ABOVE = "_NET_WM_STATE_ABOVE"
EVENT_WINDOW = "イベントリスト"  # also the caption of the event settings list


STEP = 30  # between popups opened one after the other


def tools_available():
    return XServer.available() and all(shutil.which(tool) for tool in ("openbox", "xprop", "ffmpeg"))


def differing_share(a, b, rect, tolerance=40):
    """The share of pixels inside rect (x, y, width, height) that two screenshots show
    differently."""
    x0, y0, w, h = rect
    differ = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                 if max(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) > tolerance)
    return differ / float(w * h)


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def caption_width(shot, frame, top):
    """The width of the caption drawn in a window's title bar: the widest run of columns
    with ink (pixels far from their row's background), runs closer than 8 columns joined;
    the icon and the buttons at the ends are runs of their own."""
    x0, y0, w, _ = frame
    rows = range(y0 + 2, y0 + top - 2)
    inked = []
    for x in range(x0 + 2, x0 + w - 2):
        inked.append(any(abs(sum(shot.pixel(x, y)) - background) > 3 * 60
                         for y, background in ((y, sorted(sum(shot.pixel(i, y)) for i in range(x0, x0 + w))[w // 2])
                                               for y in rows)))
    runs, start, gap = [], None, 0
    for i, ink in enumerate(inked + [False] * 8):
        if ink:
            if start is None:
                start = i
            end, gap = i, 0
        elif start is not None:
            gap += 1
            if gap >= 8:
                runs.append(end - start + 1)
                start = None
    return max(runs, default=0)


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool, openbox, xprop and ffmpeg (scripts/install-deps.sh)")
class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        self.camera = None
        self.cameras = []
        self.station = Station(display=self.x.display)

    def tearDown(self):
        self.station.close()
        for camera in self.cameras or ([self.camera] if self.camera else []):  # self.camera is one of cameras
            camera.stop()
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

    def camera_polled_down_later(self, count=1, ini=b""):
        """Cameras that answer the status poll until camera_goes_down(); the poll that
        then finds one down raises event 1, whose popup says POPUP."""
        self.cameras = [FakeCamera().start() for _ in range(count)]
        self.camera = self.cameras[0]
        home = self.station.home
        with open(os.path.join(home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file(
                "ncamera", [camera_record(i + 1, "Gate%d" % i, c.port, 0) for i, c in enumerate(self.cameras)], "1.02"))
        events = datafiles.builtin_events()
        events[1]["popupText"] = datafiles.cp932(POPUP)
        with open(os.path.join(home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", events, "1.00"))
        with open(os.path.join(home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nPOLING=1\r\nPOLINGTIME=20\r\nRETRY=0\r\n" + ini)
        self.station.env["KAVORN_TEST_POLING_TICK_MS"] = "50"  # a pass every second

    def cameras_on_their_ports(self, **behaviour):
        """The cameras of camera_polled_down_later() replaced by fake cameras of the
        behaviour given, on the same ports."""
        for i, camera in enumerate(self.cameras):
            port = camera.port
            camera.stop()
            self.cameras[i] = FakeCamera(**behaviour).start(port)
        self.camera = self.cameras[0]

    def camera_goes_down(self):
        """Every camera of camera_polled_down_later() goes down."""
        self.cameras_on_their_ports(behaviour="refuse")  # the port is held, nothing answers

    def camera_comes_back(self):
        """Every camera of camera_polled_down_later() answers again, and the poll has seen it."""
        self.cameras_on_their_ports()

        def marked_up():
            with open(os.path.join(self.station.home, "ncamera.dat"), "rb") as f:
                return all(not c["status"] & 2 for c in datafiles.decode_file("ncamera", f.read())[1])
        self.assertTrue(self.station.wait_for(marked_up, 20), "the poll did not find the cameras back")

    def screenshot(self):
        """The whole display."""
        return Picture(subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1920x1080",
             "-i", self.x.display + "+0,0", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"],
            env=dict(os.environ, DISPLAY=self.x.display), capture_output=True, timeout=patience(30), check=True).stdout)

    def client_rect(self, window):
        return self.x.position(window) + self.x.geometry(window)

    def frame_rect(self, window):
        """The window with the window manager's frame, and the frame's height above it."""
        values = self.x.xprop("-id", window, "_NET_FRAME_EXTENTS").partition("=")[2].split(",")
        left, right, top, bottom = (int(v) for v in values) if len(values) == 4 else (0, 0, 0, 0)
        x, y, w, h = self.client_rect(window)
        return (x - left, y - top, w + left + right, h + top + bottom), top

    def wait_popups(self, count, but):
        """Once count popups are shown (windows of the station's title but those given):
        them, in the order they were made."""
        popups = []

        def all_shown():
            popups[:] = self.other_windows(TITLE, but)
            return len(popups) >= count
        self.assertTrue(self.station.wait_for(all_shown, 30), "%d popups of %d" % (len(popups), count))
        pause(0.5)
        return sorted(popups, key=int)  # window ids in the order they were made

    def open_event_settings(self, main):
        """設定(&S) -> イベント設定(&E); the modal event settings list."""
        self.keys(main, "alt+s", "e")
        dialogs = []
        self.assertTrue(self.station.wait_for(
            lambda: dialogs.extend(w for w in self.x.visible_windows(EVENT_WINDOW)
                                   if "_NET_WM_STATE_MODAL" in self.x.net_wm_state(w)) or dialogs, 10),
            "the event settings did not open")
        return dialogs[0]

    def open_option_dialog(self, main):
        """設定(&S) -> オプション設定(&O). On a loaded machine the item's key can reach the
        window before its menu is up; the menu is then closed and asked again."""
        dialogs = []

        def shown():
            dialogs[:] = self.x.visible_windows("Option")
            return bool(dialogs)
        for _ in range(3):
            self.keys(main, "alt+s", "o")
            if self.station.wait_for(shown, 10):
                return dialogs[0]
            self.keys(main, "Escape")
        self.fail("the option dialog did not open")

    def top_most_event_window(self, main):
        """The event window, opened from its menu item and set to 常に前面表示."""
        self.keys(main, "alt+v", *["Down"] * 8, "Return")  # 表示 -> イベント表示画面, the ninth item
        events = []
        self.assertTrue(self.station.wait_for(lambda: events.extend(self.x.visible_windows(EVENT_WINDOW)) or events, 10),
                        "the event window did not open")
        return self.switch_top_most(events[0], True)

    def switch_top_most(self, event_window, on):
        """Clicks the event window's 常に前面表示; the window as it is shown again with the
        new flag, maybe as another X window."""
        _, height = self.x.geometry(event_window)
        self.x.click(event_window, 40, height - 17)
        found = []

        def switched():
            found[:] = [w for w in self.x.visible_windows(EVENT_WINDOW) if (ABOVE in self.x.net_wm_state(w)) == on]
            return found
        self.assertTrue(self.station.wait_for(switched, 5), "the event window did not switch its top-most flag")
        return found[0]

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

    def save_settings_box(self, main, but=()):
        """Ctrl+S in the main window; its box "設定を保存しました。" (a window of the
        station's title but the main window and those given)."""
        self.x.click(main, 700, 400)
        self.x.xdotool("windowfocus", "--sync", main)
        self.x.xdotool("key", "--clearmodifiers", "ctrl+s")
        boxes = []
        self.assertTrue(self.station.wait_for(lambda: boxes.extend(self.other_windows(TITLE, [main, *but])) or boxes,
                                              10), "no message box")
        pause(0.5)
        return boxes[0]

    def test_a_message_box_stays_above_a_top_most_event_window_and_takes_its_keys(self):
        self.station.start()
        main = self.main_window()
        event_window = self.top_most_event_window(main)
        box = self.save_settings_box(main)
        self.assertTrue(self.above(box, event_window),
                        "the box is behind the top-most event window: %r" % self.x.stacking())
        x, y, w, h = self.client_rect(box)
        face = (x, y, w, h * 3 // 5)  # its icon and text, above its button
        seen = self.screenshot()

        # The event window moved over the box's place and clicked into, and its
        # 常に前面表示 switched off and on, which shows it anew.
        self.x.xdotool("windowmove", event_window, str(max(x - 300, 0)), str(max(y - 40, 0)))
        pause(0.5)
        self.x.click(event_window, 100, 120)  # its list, beside the box
        pause(0.8)
        self.assertTrue(self.above(box, event_window),
                        "the box went behind the clicked event window: %r" % self.x.stacking())
        self.assertLess(differing_share(seen, self.screenshot(), face), 0.02, "the box is hidden")
        event_window = self.switch_top_most(self.switch_top_most(event_window, False), True)
        pause(0.8)
        self.assertTrue(self.above(box, event_window),
                        "the box went behind the event window shown anew: %r" % self.x.stacking())
        self.assertLess(differing_share(seen, self.screenshot(), face), 0.02, "the box is hidden")

        # Its OK by key, once the operator is back in it; the next box has the keys at once.
        self.x.click(box, w // 2, h // 4)
        self.x.xdotool("key", "--clearmodifiers", "Return")
        self.assertTrue(self.station.wait_for(lambda: box not in self.x.visible_windows(TITLE), 5),
                        "the box does not take its Return")
        second = self.save_settings_box(main)
        self.x.xdotool("key", "--clearmodifiers", "Return")
        self.assertTrue(self.station.wait_for(lambda: second not in self.x.visible_windows(TITLE), 5),
                        "the next box does not take its Return")
        self.assertLess(self.station.terminate(), 5.0)

    def test_popups_open_a_step_apart_and_beside_an_open_dialog(self):
        self.camera_polled_down_later(count=4)
        self.station.start()
        main = self.main_window()
        dialog = self.open_event_settings(main)
        # Over the middle of the screen, where a popup would open.
        _, _, dw, dh = self.client_rect(dialog)
        self.x.xdotool("windowmove", dialog, str(960 - dw // 2), str(540 - dh // 2))
        pause(0.8)
        dialog_frame, _ = self.frame_rect(dialog)
        dx, dy, dw, dh = self.client_rect(dialog)
        buttons = (dx, dy + dh - 45, dw, 45)  # its button row along the bottom
        seen = self.screenshot()

        self.camera_goes_down()
        popups = self.wait_popups(4, [main, dialog])
        places = [self.x.position(p) for p in popups]
        for before, after in zip(places, places[1:]):
            self.assertEqual((after[0] - before[0], after[1] - before[1]), (STEP, STEP),
                             "popups at %r" % places)
        for popup in popups:
            frame, _ = self.frame_rect(popup)
            self.assertFalse(intersects(frame, dialog_frame), "a popup %r over the dialog %r" % (frame, dialog_frame))
        self.assertLess(differing_share(seen, self.screenshot(), buttons), 0.05, "the dialog's buttons are covered")
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_popup_is_as_wide_as_its_whole_caption(self):
        # The main window's caption without the CPU and disk figures is the popups' own.
        self.camera_polled_down_later(ini=b"DCPURATE=0\r\nDHDDRATE=0\r\n")
        self.station.start()
        main = self.main_window()
        self.camera_goes_down()
        popup = self.wait_popups(1, [main])[0]
        shot = self.screenshot()
        main_frame, main_top = self.frame_rect(main)
        popup_frame, popup_top = self.frame_rect(popup)
        whole = caption_width(shot, main_frame, main_top)
        self.assertGreater(whole, 60, "no caption found on the main window")
        self.assertGreaterEqual(caption_width(shot, popup_frame, popup_top), whole - 2,
                                "the popup's caption is cut")
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_popup_closes_while_a_dialog_is_open(self):
        self.camera_polled_down_later()
        self.station.start()
        main = self.main_window()
        dialog = self.open_event_settings(main)
        self.camera_goes_down()
        popup = self.wait_popups(1, [main, dialog])[0]
        self.keys(popup, "Return")  # its OK
        self.assertTrue(self.station.wait_for(lambda: popup not in self.x.visible_windows(TITLE), 5),
                        "the popup does not take its OK while the dialog is open")
        self.assertIn(dialog, self.x.visible_windows(EVENT_WINDOW), "the dialog stays open")
        self.assertLess(self.station.terminate(), 5.0)

    def wait_active(self, window, what):
        self.assertTrue(self.station.wait_for(lambda: self.x.active_window() == window, 10),
                        "%s does not have the keys: %r has them" % (what, self.x.active_window()))

    def test_a_popup_leaves_the_keys_with_the_dialog_in_use_and_takes_them_when_clicked(self):
        # What the option dialog's pages need to pass its 設定.
        home = os.path.join(self.station.root, "recordings")
        self.camera_polled_down_later(ini=b"FRAMERATE=10\r\nAFRAMERATE=10\r\nMFS=3\r\nLIMITS=90\r\nLIMITD=30\r\n"
                                          b"HOMED=" + home.encode() + b"\r\n")
        self.station.start()
        main = self.main_window()
        dialog = self.open_option_dialog(main)  # 拠点名称 has the focus
        self.wait_active(dialog, "the option dialog")
        self.x.press("ctrl+a", "A")

        self.camera_goes_down()
        popup = self.wait_popups(1, [main, dialog])[0]
        self.x.press("B")
        self.assertEqual(self.x.active_window(), dialog, "the popup took the keys")
        self.assertTrue(self.above(popup, dialog) and self.above(dialog, main),
                        "the popup is not on top: %r" % self.x.stacking())
        self.assertIn(popup, self.x.visible_windows(TITLE), "a key closed the popup")

        # Clicked into, the popup has the keys: Return is its OK. The dialog stays.
        _, _, w, h = self.client_rect(popup)
        self.x.click(popup, w // 2, h // 4)
        self.wait_active(popup, "the clicked popup")
        self.x.press("Return")
        self.assertTrue(self.station.wait_for(lambda: popup not in self.x.visible_windows(TITLE), 5),
                        "the popup does not take its Return")
        self.assertIn(dialog, self.x.visible_windows("Option"))

        self.keys(dialog, "Return")  # 設定
        self.assertTrue(self.station.wait_for(lambda: not self.x.visible_windows("Option"), 10), "the dialog stayed open")
        with open(os.path.join(self.station.home, "Kavorn.ini"), "rb") as f:
            self.assertIn(b"BNAME=AB\r\n", f.read(), "the site name lost a key")
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_message_box_keeps_its_keys_while_a_popup_opens(self):
        self.camera_polled_down_later()
        self.station.start()
        main = self.main_window()
        box = self.save_settings_box(main)
        self.wait_active(box, "the box")
        self.camera_goes_down()
        popup = self.wait_popups(1, [main, box])[0]
        self.assertEqual(self.x.active_window(), box, "the popup took the keys")
        self.assertTrue(self.above(popup, box) and self.above(box, main),
                        "the popup is not on top: %r" % self.x.stacking())
        self.x.press("Return")
        self.assertTrue(self.station.wait_for(lambda: box not in self.x.visible_windows(TITLE), 5),
                        "the box does not take its Return")
        self.assertIn(popup, self.x.visible_windows(TITLE), "the Return closed the popup")
        self.assertLess(self.station.terminate(), 5.0)

    def help_opener(self):
        """A stand-in for the desktop's opener on the station's PATH, which the help menu
        item starts for the help file; the file it writes a line to at each call."""
        tools = os.path.join(self.station.root, "bin")
        os.makedirs(tools)
        opened = os.path.join(self.station.root, "opened")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        self.station.env["PATH"] = tools + os.pathsep + self.station.env.get("PATH", "")

        def calls():
            if not os.path.exists(opened):
                return 0
            with open(opened) as f:
                return len(f.read().split())
        return calls

    def test_keys_go_back_to_the_main_window_when_a_dialog_or_box_closes_while_a_popup_is_open(self):
        # openbox gives the keys of a window that closes to the one focused before it, which
        # is a popup that opened while the dialog or box had them.
        self.camera_polled_down_later()
        help_calls = self.help_opener()
        self.station.start()
        main = self.main_window()
        popups = []

        def popup_opens(but):
            self.camera_goes_down()
            popups.extend(self.wait_popups(1, [main, but, *popups]))

        def event_settings(popup_meanwhile):
            dialog = self.open_event_settings(main)
            self.wait_active(dialog, "the event settings")
            if popup_meanwhile:
                popup_opens(dialog)
            self.x.press("Escape")  # 閉じる
            return dialog, EVENT_WINDOW

        def settings_saved_box(popup_meanwhile):
            self.camera_comes_back()
            box = self.save_settings_box(main, popups)
            self.wait_active(box, "the box")
            if popup_meanwhile:
                popup_opens(box)
            self.x.press("Return")  # its OK
            return box, TITLE

        cases = (("a dialog, a popup opening while it is open", event_settings, True),
                 ("a box, a popup opening while it is open", settings_saved_box, True),
                 ("a dialog opened while a popup is open", event_settings, False))
        for what, open_and_close, popup_meanwhile in cases:
            with self.subTest(what):
                window, title = open_and_close(popup_meanwhile)
                self.assertTrue(self.station.wait_for(lambda: window not in self.x.visible_windows(title), 5),
                                "it did not close")
                self.station.wait_for(lambda: self.x.active_window() == main, 2)  # the keys' way back
                self.x.press("Return")
                pause(0.5)
                shown = self.x.visible_windows(TITLE)
                closed = [p for p in popups if p not in shown]
                popups[:] = [p for p in popups if p in shown]
                self.assertEqual(closed, [], "the Return closed a popup")
                calls = help_calls()
                self.x.press("alt+h", "h")  # ヘルプ(&H) -> ヘルプ(&H)
                self.assertTrue(self.station.wait_for(lambda: help_calls() == calls + 1, 10),
                                "the help file was not opened: %r has the keys" % self.x.active_window())
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_box_keeps_its_keys_and_its_place_whatever_part_of_a_top_most_event_window_is_clicked(self):
        self.station.start()
        main = self.main_window()
        event_window = self.top_most_event_window(main)
        box = self.save_settings_box(main)
        self.wait_active(box, "the box")
        # The event window over the box's left part, its title bar above and left of it.
        x, y, _, _ = self.client_rect(box)
        self.x.xdotool("windowmove", event_window, str(max(x - 300, 0)), str(max(y - 40, 0)))
        pause(0.8)
        frame, top = self.frame_rect(event_window)
        box_frame, _ = self.frame_rect(box)
        title_bar = (frame[0] + 60, frame[1] + top // 2)
        ex, ey, _, _ = self.client_rect(event_window)
        list_row = (ex + 100, ey + 120)
        for where, (px, py) in (("title bar", title_bar), ("list", list_row)):
            self.assertFalse(intersects((px, py, 1, 1), box_frame), "the %s lies under the box" % where)
            self.x.click_on_screen(px, py)
            pause(0.8)
            self.assertTrue(self.station.wait_for(lambda: self.x.active_window() == box, 5),
                            "a click on the event window's %s gave it the keys" % where)
            self.assertTrue(self.above(box, event_window),
                            "the event window clicked on its %s rose over the box: %r" % (where, self.x.stacking()))

        self.x.press("Return")
        self.assertTrue(self.station.wait_for(lambda: box not in self.x.visible_windows(TITLE), 5),
                        "the box does not take its Return")
        self.assertIn(event_window, self.x.visible_windows(EVENT_WINDOW), "the Return closed the event window")
        self.assertLess(self.station.terminate(), 5.0)

    def test_a_dialog_and_a_popup_opened_while_the_event_window_is_on_top_come_above_it(self):
        self.camera_polled_down_later()
        self.station.start()
        main = self.main_window()
        event_window = self.top_most_event_window(main)
        dialog = self.open_option_dialog(main)
        pause(0.3)
        self.assertTrue(self.above(dialog, event_window),
                        "the dialog is behind the top-most event window: %r" % self.x.stacking())

        self.camera_goes_down()
        popup = self.wait_popups(1, [main, event_window, dialog])[0]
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
