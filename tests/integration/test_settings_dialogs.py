"""The settings dialogs of the running station on a virtual display, driven by keys as an
operator would: the option dialog, the event list with the event action dialog (and a
motion event of a fake camera that runs what was set), and the mail settings dialog
with its test mail against real mail servers."""

import os
import shutil
import tempfile
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from mail_peers import Dovecot, SmtpServer
from station import Station, XServer, pause, patience
from test_network_cameras import camera_record

TITLE = "Vesk Kavorn v2.08"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class SettingsDialogsTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.root = tempfile.mkdtemp(prefix="kavorn-dialogs-")
        self.home = os.path.join(self.root, "home")  # outlives each run of the station
        os.makedirs(self.home)
        self.stations = []
        self.cameras = []

    def tearDown(self):
        for s in self.stations:
            s.close()
        for cam in self.cameras:
            cam.stop()
        self.x.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # The station and its files.

    def start(self, env=None):
        s = Station(home=self.home, display=self.x.display)
        s.env.update(env or {})
        self.stations.append(s)
        s.start()
        return s

    def path(self, name):
        return os.path.join(self.home, name)

    def write_ini(self, text):
        with open(self.path("Kavorn.ini"), "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("cp932"))

    def ini_bytes(self):
        with open(self.path("Kavorn.ini"), "rb") as f:
            return f.read()

    def ini(self):
        return self.ini_bytes().decode("cp932")

    def event_log(self, s):
        path = s.log_path(ext=".evlog")
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    # The windows.

    def main_window(self, s):
        window = self.x.wait_main_window(s, 15)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def window(self, s, name, timeout=10):
        found = []

        def shown():
            found[:] = self.x.visible_windows(name)
            return bool(found)

        self.assertTrue(s.wait_for(shown, timeout), "no window %r" % name)
        return found[0]

    def boxes(self, main):
        """Message boxes and popups: the windows of the title other than the main one."""
        return [w for w in self.x.visible_windows(TITLE) if w != main]

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.25)

    def type(self, window, text):
        self.x.xdotool("windowfocus", "--sync", window)
        self.x.xdotool("type", "--delay", "20", text)
        pause(0.25)

    def answer_box(self, s, main):
        """Waits for one message box, closes it with Return."""
        self.assertTrue(s.wait_for(lambda: bool(self.boxes(main)), 10), "no message box")
        box = self.boxes(main)[0]
        self.keys(box, "Return")
        self.assertTrue(s.wait_for(lambda: box not in self.boxes(main), 10), "the box stayed open")

    def open_dialog(self, s, main, menu_key, item_key, name):
        """The dialog that a menu item opens. On a loaded machine the item's key can reach
        the window before its menu is up; the menu is then closed and asked again."""
        found = []

        def shown():
            found[:] = self.x.visible_windows(name)
            return bool(found)

        for _ in range(3):
            self.keys(main, menu_key)
            self.keys(main, item_key)
            if s.wait_for(shown, 10):
                return found[0]
            self.keys(main, "Escape")
        self.fail("no window %r" % name)

    def edit_event(self, s, main, events, row):
        """編集 on a row of the event list. On a loaded machine the keys can reach the
        list before it has the focus, and 編集 then asks for a row: that box is closed and
        the row chosen again from the top."""
        found = []

        def shown():
            found[:] = self.x.visible_windows("イベントアクション設定")
            return bool(found)

        for _ in range(3):
            self.keys(events, "ctrl+Home", *(["Down"] * row), "Tab", "space")
            if s.wait_for(shown, 10):
                return found[0]
            for box in self.boxes(main):
                self.keys(box, "Return")
        self.fail("no window 'イベントアクション設定'")

    # The tests.

    def test_option_dialog_writes_its_pages_to_the_settings_file_and_they_survive_a_restart(self):
        recordings = os.path.join(self.root, "recordings", "home1")
        site = "S" * 126 + "局"  # 128 bytes, a double-byte character last
        # Keys a file lacks read as 0, which some pages refuse: the file gives them.
        self.write_ini("[INIT]\nBCODE=12\nBNAME=%s\nVIEW=4\nCTLVIEW=1\nFRAMERATE=0\nHOMED=\nDCPURATE=0\n"
                       "AFRAMERATE=10\nMFS=3\nLIMITS=90\nLIMITD=30\nRECLOG=1\nOWNKEY=kept\n"
                       "[MAIL]\nSMTPSVR=mail.example.test\n" % site)
        s = self.start()
        main = self.main_window(s)

        # 設定(&S) -> オプション設定(&O); Enter is 設定.
        dialog = self.open_dialog(s, main, "alt+s", "o", "Option")
        self.keys(dialog, "Escape")
        self.assertIn(dialog, self.x.visible_windows("Option"), "Esc closed the option dialog")
        self.keys(dialog, "Return")
        # The frame rate 0 of the file is refused; its field has the focus, its text selected.
        self.answer_box(s, main)
        self.type(dialog, "12")
        self.keys(dialog, "Return")
        # The empty home folder is refused next, on its own page.
        self.answer_box(s, main)
        self.type(dialog, recordings + "/")
        self.assertNotIn(b"FRAMERATE=12", self.ini_bytes(), "written before every page passed")
        self.keys(dialog, "Return")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("Option"), 10), "the dialog stayed open")

        text = self.ini()
        for line in ("FRAMERATE=12", "HOMED=" + recordings, "BCODE=12", "RECLOG=1", "OWNKEY=kept",
                     "SMTPSVR=mail.example.test"):
            self.assertIn(line + "\r\n", text)
        self.assertTrue(os.path.isdir(recordings), "the new home folder was made")
        self.assertIn(("BNAME=" + site + "\r\n").encode("cp932"), self.ini_bytes())
        self.assertLess(s.terminate(), 5.0)

        # The next run reads them back: its dialog saves them unchanged. A line taken out
        # of the file shows that the second save happened.
        text = self.ini_bytes().replace(b"BCODE=12\r\n", b"")
        with open(self.path("Kavorn.ini"), "wb") as f:
            f.write(text)
        s = self.start()
        main = self.main_window(s)
        dialog = self.open_dialog(s, main, "alt+s", "o", "Option")
        self.keys(dialog, "Return")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("Option"), 10), "the dialog stayed open")
        self.assertTrue(s.wait_for(lambda: b"BCODE=0\r\n" in self.ini_bytes(), 10), "the second save did not happen")
        again = self.ini_bytes()
        self.assertIn(b"FRAMERATE=12\r\n", again)
        self.assertIn(("HOMED=" + recordings + "\r\n").encode("cp932"), again)
        self.assertIn(("BNAME=" + site + "\r\n").encode("cp932"), again)
        self.assertIn(b"OWNKEY=kept\r\n", again)
        self.assertLess(s.terminate(), 5.0)

    def test_motion_enabled_with_a_popup_and_a_program_runs_both_on_the_next_motion(self):
        marks = self.path("ran.txt")
        script = self.path("mark.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % marks)
        os.chmod(script, 0o755)
        cam = FakeCamera(fps=25).start()
        self.cameras.append(cam)
        record = camera_record(1, "Gate", cam.port, 0)
        record.update({"recordMode": 2, "recordRate": 5, "sensitivity": 1, "preSeconds": 0, "postSeconds": 0,
                       "homeDir": self.home.encode("cp932")})
        with open(self.path("ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        self.write_ini("[INIT]\nVIEW=4\nCTLVIEW=1\nAUTOCONNECT=1\nDCPURATE=0\nHOMED=%s\n" % self.home)
        s = self.start()
        main = self.main_window(s)
        # Start-up, with the automatic connection, is over before the keys.
        self.assertTrue(s.wait_for(lambda: bool(cam.requests), 15), "the camera was not connected")
        pause(1)

        # 設定(&S) -> イベント設定(&E): the motion row (the third), 編集.
        events = self.open_dialog(s, main, "alt+s", "e", "イベントリスト")
        action = self.edit_event(s, main, events, 2)
        # The on/off list has the focus: 有効; five stops on is the popup, then the program.
        self.keys(action, "Down")
        for _ in range(5):
            self.keys(action, "Tab")
        self.type(action, "motion at %DSC")
        self.keys(action, "Tab")
        self.type(action, script + " motion %DSC")
        self.keys(action, "Return")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("イベントアクション設定"), 10))
        self.assertTrue(os.path.exists(self.path("evdata.dat")), "the event settings were not stored")
        with open(self.path("evdata.dat"), "rb") as f:
            _, records = datafiles.decode_file("evdata", f.read())
        self.assertEqual([r["kind"] for r in records], [0, 1, 2, 3, 4])
        self.assertEqual(records[2]["enabled"], 1)
        self.assertEqual(records[2]["popupText"], b"motion at %DSC")
        self.assertEqual(records[2]["programLine"], (script + " motion %DSC").encode("cp932"))
        self.keys(events, "Escape")

        # The camera's motion now runs the program with the camera's name, and the popup.
        def ran():
            if not os.path.exists(marks):
                return False
            with open(marks) as f:
                return "motion Gate" in f.read()

        self.assertTrue(s.wait_for(ran, 40), "the program did not run: %s" % self.event_log(s))
        self.assertTrue(s.wait_for(lambda: bool(self.boxes(main)), 10), "no popup")
        self.assertIn("カメラ(Gate)で動体検知しました。", self.event_log(s))
        self.assertLess(s.terminate(), 5.0)

    def test_the_test_mail_refuses_a_line_break_shows_the_pop_refusal_and_arrives_once_pop_is_off(self):
        with SmtpServer() as smtp, Dovecot("station", "right-password") as pop:
            # A hand-edited subject with a carriage return in it, which would end the header.
            self.write_ini("[INIT]\nVIEW=4\nCTLVIEW=1\nDCPURATE=0\n[MAIL]\nSMTPSVR=127.0.0.1\nPOPEBL=1\n"
                           "POPSVR=127.0.0.1\nUSERID=station\nPSW=wrong-password\nMAILFROM=station@example.test\n"
                           "MAILTO1=ops@example.test\nSUBJECT=テストメール件名\rX\n")
            s = self.start({"KAVORN_TEST_SMTP_PORT": str(smtp.port), "KAVORN_TEST_POP_PORT": str(pop.port)})
            main = self.main_window(s)

            # 設定(&S) -> イベント設定(&E) -> メール設定.
            events = self.open_dialog(s, main, "alt+s", "e", "イベントリスト")
            self.keys(events, "Tab", "Tab", "space")
            mail = self.window(s, "メール設定")
            # The test button is the last stop of the tab chain. The line break is refused
            # before anything is stored or sent.
            before = self.ini_bytes()
            self.keys(mail, "shift+Tab", "space")
            self.answer_box(s, main)
            self.assertEqual(smtp.connections, 0, "SMTP was reached with a line break in the subject")
            self.assertNotIn("cmp_popdata", self.event_log(s), "POP was reached with a line break in the subject")
            self.assertEqual(self.ini_bytes(), before, "settings were stored despite the refusal")
            # The subject has the focus: the stray end goes, and 設定 (Enter) stores it.
            self.keys(mail, "End", "BackSpace", "BackSpace", "Return")
            self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("メール設定"), 10), "the dialog stayed open")
            self.assertIn(("SUBJECT=テストメール件名\r\n").encode("cp932"), self.ini_bytes())

            # Opened again from the event list (its mail button has the focus), then the test button.
            self.keys(events, "space")
            mail = self.window(s, "メール設定")
            self.keys(mail, "shift+Tab", "space")
            self.assertTrue(s.wait_for(lambda: "パスワードの認証に失敗しました。" in self.event_log(s), 20),
                            "no POP refusal: %s" % self.event_log(s))
            self.answer_box(s, main)
            self.assertEqual(smtp.connections, 0, "SMTP was reached after the POP refusal")
            self.assertNotIn("wrong-password", self.event_log(s) + s.log_text())
            self.assertIn("PSW={KVP1}", self.ini(), "the password is stored protected")
            self.assertNotIn("wrong-password", self.ini())

            # POP off (the second stop), then the test button again.
            self.keys(mail, "Tab", "Tab", "space", "shift+Tab", "shift+Tab", "space")
            messages = smtp.wait_messages(1, patience(20))
            self.assertEqual(len(messages), 1, "the test mail did not arrive: %s" % self.event_log(s))
            self.assertEqual(messages[0].rcpt_tos, ["ops@example.test"])
            self.assertIn(b"Subject: =?ISO-2022-JP?B?", messages[0].content)
            self.answer_box(s, main)  # テストメールを送信しました。
            self.assertIn("POPEBL=0\r\n", self.ini())
            # The dialog is still there and closes with 終了 (Esc).
            self.assertTrue(self.x.visible_windows("メール設定"))
            self.keys(mail, "Escape")
            self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("メール設定"), 10))
            self.keys(events, "Escape")
            self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
