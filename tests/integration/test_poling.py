"""The running station's polling service, its tick shortened for the tests: the status
poll of a camera that stops and starts answering, the mail pass (every 61 ticks), which
sends a mail that a motion event queued to a real SMTP server, keeps a mail whose
server answers too slowly for the next pass, sends a mail once that the server takes
late or before it resets the connection, leaves out a recipient and drops a mail that
the server refuses for good and a mail queued more than 5 days ago, and the reset of the
event-mail count after 24 hour changes."""

import datetime
import email
import email.header
import glob
import os
import time
import unittest

from fake_camera import FakeCamera, make_jpeg_frames
from fixtures import datafiles
from mail_peers import SmtpServer
from slow_mail_server import SlowMailServer
from station import Station, XServer, pause, patience, within
from test_network_cameras import camera_record

TICK_MS = 50
# libfaketime moves the wall clock of the station alone, never the machine's.
FAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))), "")


class PolingTest(unittest.TestCase):
    def setUp(self):
        self.station = Station()
        self.camera = None

    def tearDown(self):
        self.station.close()
        if self.camera:
            self.camera.stop()

    def stored_status(self):
        with open(os.path.join(self.station.home, "ncamera.dat"), "rb") as f:
            return datafiles.decode_file("ncamera", f.read())[1][0]["status"]

    def event_log(self):
        path = self.station.log_path(ext=".evlog")
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    def test_camera_that_stops_and_starts_answering(self):
        s = self.station
        self.camera = FakeCamera(behaviour="refuse").start()  # the port is held, nothing answers
        port = self.camera.port
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [camera_record(1, "Gate", port, 0)], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nPOLING=1\r\nPOLINGTIME=20\r\nRETRY=0\r\n")
        s.env["KAVORN_TEST_POLING_TICK_MS"] = str(TICK_MS)  # a pass every second
        s.start()

        down = "NodePoling: Servicedown [127.0.0.1] [camera=Gate]"
        self.assertTrue(s.wait_for(lambda: down in s.log_text(), 20), s.log_text())
        self.assertTrue(s.wait_for(lambda: self.stored_status() == 0x12, 5), "the mark is saved")
        self.assertTrue(s.wait_for(lambda: "カメラ(Gate)で接続エラーが発生しました。" in self.event_log(), 5))

        self.camera.stop()
        self.camera = FakeCamera().start(port)
        up = "NodePoling: Serviceup [127.0.0.1] [camera=Gate]"
        self.assertTrue(s.wait_for(lambda: up in s.log_text(), 20), s.log_text())
        self.assertTrue(s.wait_for(lambda: self.stored_status() == 0x10, 5))
        self.assertTrue(s.wait_for(lambda: "カメラ(Gate)の接続が復帰しました。" in self.event_log(), 5))
        time.sleep(3)  # passes that find it answering add nothing
        self.assertEqual(s.log_text().count(down), 1)
        self.assertEqual(s.log_text().count(up), 1)
        self.assertLess(s.terminate(), 5.0)

    def motion_mail_station(self, mail_ini="", frames=None):
        """A camera whose scene moves after 170 still pictures, the motion event queueing a
        mail to guard@peer.test."""
        s = self.station
        self.camera = FakeCamera(fps=50, still=170, frames=frames).start()
        record = camera_record(1, "Gate", self.camera.port, 1)
        record.update({"recordMode": 2, "recordRate": 5, "sensitivity": 1, "preSeconds": 1, "postSeconds": 1,
                       "homeDir": s.home.encode()})
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        events = datafiles.builtin_events()
        # No beep: no sound device is needed.
        events[2].update(enabled=1, beep=0, mailText=datafiles.cp932("%DSC で動体を検知しました。"))
        with open(os.path.join(s.home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", events, "1.00"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(("[INIT]\r\nVIEW=4\r\nAUTOCONNECT=1\r\nPOLINGTIME=300\r\n"
                     "[MAIL]\r\nSMTPSVR=127.0.0.1\r\nMAILFROM=station@peer.test\r\nMAILTO1=guard@peer.test\r\n"
                     "SUBJECT=Kavorn\r\nLIMTIMENA=0\r\n" + mail_ini).encode("cp932"))
        return s

    def test_mail_queued_by_motion_reaches_the_server_within_the_mail_pass(self):
        s = self.motion_mail_station("LIMCNTENA=0\r\n")

        with SmtpServer() as smtp:
            s.env.update({"KAVORN_TEST_SMTP_PORT": str(smtp.port), "KAVORN_TEST_POLING_TICK_MS": str(TICK_MS)})
            s.start()
            queue = os.path.join(s.home, "maildata.dat")

            def queued():
                if not os.path.exists(queue):
                    return False
                with open(queue, "rb") as f:
                    return len(datafiles.decode_file("maildata", f.read())[1]) > 0

            self.assertTrue(s.wait_for(queued, 60), "no mail was queued: " + s.log_text())
            seen = time.monotonic()
            messages = smtp.wait_messages(1, timeout=patience(30))
            self.assertEqual(len(messages), 1, "the queued mail did not leave")
            # Within one mail pass: 61 ticks, plus the time the pass takes.
            self.assertLess(time.monotonic() - seen, within(61 * TICK_MS / 1000, 5))
            self.assertEqual(messages[0].rcpt_tos, ["guard@peer.test"])
            body = email.message_from_bytes(messages[0].content)
            text = body.get_payload(decode=True) if not body.is_multipart() else body.get_payload(0).get_payload(decode=True)
            self.assertIn("Gate で動体を検知しました。", text.decode("iso-2022-jp"))
            self.assertTrue(s.wait_for(lambda: not queued(), 10), "the sent mail stays queued")
            self.assertLess(s.terminate(), 5.0)
            self.assertEqual(s.process.returncode, 0)

    def test_a_server_that_greets_one_byte_a_second_fails_the_pass_and_the_next_pass_tries_again(self):
        s = self.station
        queue = os.path.join(s.home, "maildata.dat")
        mail = {"body": b"queued before", "picturePath": b"", "pictureName": b"", "cameraType": 0, "cameraName": b"Gate"}
        with open(queue, "wb") as f:
            f.write(datafiles.encode_file("maildata", [mail], "1.00"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\n[MAIL]\r\nSMTPSVR=127.0.0.1\r\nMAILFROM=station@peer.test\r\n"
                    b"MAILTO1=guard@peer.test\r\nSUBJECT=Kavorn\r\n")
        with SlowMailServer("greeting", interval=1.0) as slow:
            s.env.update({"KAVORN_TEST_SMTP_PORT": str(slow.port), "KAVORN_TEST_POLING_TICK_MS": str(TICK_MS)})
            s.start()
            failed = "EventActionMailSend: Mail Send Err [1]"
            # The greeting is due 10 s after the connect, however its bytes come.
            self.assertTrue(s.wait_for(lambda: failed in self.event_log(), 60), self.event_log())
            self.assertTrue(s.wait_for(lambda: slow.connections >= 2, 30), "no later pass")
            with open(queue, "rb") as f:
                self.assertEqual(datafiles.decode_file("maildata", f.read())[1], [mail], "the mail stays queued")
            self.assertLess(s.terminate(), 5.0)  # a pass waiting on the server is woken
            self.assertEqual(s.process.returncode, 0)

    def queued_mail_station(self, bodies, server_port):
        """A station whose maildata.dat holds a mail for each body, its pass every 61 short
        ticks to the server on server_port."""
        s = self.station
        mails = [{"body": body, "picturePath": b"", "pictureName": b"", "cameraType": 0, "cameraName": b"Gate"}
                 for body in bodies]
        with open(os.path.join(s.home, "maildata.dat"), "wb") as f:
            f.write(datafiles.encode_file("maildata", mails, "1.00"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\n[MAIL]\r\nSMTPSVR=127.0.0.1\r\nMAILFROM=station@peer.test\r\n"
                    b"MAILTO1=guard@peer.test\r\nSUBJECT=Kavorn\r\n")
        s.env.update({"KAVORN_TEST_SMTP_PORT": str(server_port), "KAVORN_TEST_POLING_TICK_MS": str(TICK_MS)})
        return s

    def queued_bodies(self):
        with open(os.path.join(self.station.home, "maildata.dat"), "rb") as f:
            return [m["body"] for m in datafiles.decode_file("maildata", f.read())[1]]

    def test_a_mail_the_server_takes_late_or_before_a_reset_goes_once_and_the_mail_behind_it_too(self):
        # The answer to the end of the data 12 s after it (later than the 10 s of the other
        # replies), or a 250 followed by a reset of the connection.
        for behaviour in ("late-dot", "reset-after-data"):
            with self.subTest(behaviour=behaviour):
                if behaviour != "late-dot":
                    self.station.close()
                    self.station = Station()
                with SlowMailServer(behaviour, delay=12) as server:
                    s = self.queued_mail_station([b"queued first", b"queued second"], server.port)
                    s.start()
                    self.assertTrue(s.wait_for(lambda: self.queued_bodies() == [], 60),
                                    "still queued: %r, %d copies received" % (self.queued_bodies(), server.messages))
                    pause(3 * 61 * TICK_MS / 1000)  # three more passes would send a copy
                    self.assertEqual(server.messages, 2)
                    self.assertEqual([server.lines.count(b) for b in (b"queued first", b"queued second")], [1, 1])
                    self.assertNotIn("Mail Send Err", self.event_log())
                    self.assertLess(s.terminate(), 5.0)

    def test_refusals_for_good_leave_out_a_recipient_and_drop_a_mail_and_the_mails_behind_them_go(self):
        # MAILTO2 is a mailbox the server has not got (550 to it), it refuses the first of
        # two queued mails after its data (554), and before both waits a mail with a
        # picture queued 6 days ago.
        tick_ms = 100  # a pass every 6.1 s
        s = self.station
        stamp = (datetime.datetime.now() - datetime.timedelta(days=6)).strftime("%Y%m%d%H%M%S")
        name = "N_Gate_%s.jpg" % stamp
        picture = os.path.join(s.home, "temp", name)
        os.makedirs(os.path.dirname(picture))
        with open(picture, "wb") as f:
            f.write(make_jpeg_frames(count=1, width=32, height=24)[0])
        stale = {"body": b"queued 6 days ago", "picturePath": picture.encode(), "pictureName": name.encode(),
                 "cameraType": 0, "cameraName": b"Stale"}
        mails = [stale] + [{"body": body, "picturePath": b"", "pictureName": b"", "cameraType": 0, "cameraName": b"Gate"}
                           for body in (b"refuse me first", b"queued second")]
        with open(os.path.join(s.home, "maildata.dat"), "wb") as f:
            f.write(datafiles.encode_file("maildata", mails, "1.00"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\n[MAIL]\r\nSMTPSVR=127.0.0.1\r\nMAILFROM=station@peer.test\r\n"
                    b"MAILTO1=guard@peer.test\r\nMAILTO2=gone@peer.test\r\nSUBJECT=Kavorn\r\n")
        lines = ("EventActionMailSend: mail not sent in 5 days. mailsend data delete. [Stale]",
                 "EventActionMailSend: mail refused. mailsend data delete. "
                 "[gone@peer.test: 550 5.1.1 no such mailbox] [554 5.7.1 message refused]",
                 "EventActionMailSend: recipient refused. [gone@peer.test: 550 5.1.1 no such mailbox]")
        with SmtpServer(refused_recipients={"gone@peer.test"}, refused_marker=b"refuse me") as smtp:
            s.env.update({"KAVORN_TEST_SMTP_PORT": str(smtp.port), "KAVORN_TEST_POLING_TICK_MS": str(tick_ms)})
            s.start()
            self.assertTrue(s.wait_for(lambda: self.queued_bodies() == [], 60),
                            "still queued: %r; %s" % (self.queued_bodies(), self.event_log()))
            pause(2 * 61 * tick_ms / 1000)  # two more passes would send a mail again
            with smtp.lock:
                taken, refused, asked = list(smtp.messages), list(smtp.rejected), list(smtp.asked)
            self.assertEqual([(m.content.split(b"\r\n\r\n", 1)[1], m.rcpt_tos) for m in refused + taken],
                             [(b"refuse me first\r\n", ["guard@peer.test"]), (b"queued second\r\n", ["guard@peer.test"])])
            self.assertEqual(asked, ["guard@peer.test", "gone@peer.test"] * 2)
            # In the pass that dropped the one before it, not a pass later.
            self.assertLess(taken[0].time - refused[0].time, 61 * tick_ms / 1000 / 2)
            self.assertFalse(os.path.exists(picture), "the dropped mail's picture stays")
            log = self.event_log()
            self.assertEqual([log.count(line) for line in lines], [1, 1, 1], log)
            self.assertNotIn("Mail Send Err", log)
            self.assertLess(s.terminate(), 5.0)

    def test_a_stop_ends_the_wait_for_the_answer_to_the_data_at_once(self):
        with SlowMailServer("late-dot", delay=600) as server:
            s = self.queued_mail_station([b"waits"], server.port)
            s.start()
            self.assertTrue(s.wait_for(lambda: server.messages == 1, 30), "the data did not go out")
            pause(1)
            self.assertLess(s.terminate(), 5.0)
            self.assertEqual(s.process.returncode, 0)
        self.assertEqual(self.queued_bodies(), [b"waits"], "a mail the server did not answer stays queued")

    @unittest.skipUnless(FAKETIME, "needs libfaketime (scripts/install-deps.sh)")
    def test_mail_count_limit_lifts_after_24_hour_changes(self):
        # One mail a day at most, and a scene that moves for 0.3 s after every 2 s of
        # stillness (a motion event every 2.3 s). The station's own wall clock is stepped
        # an hour at a time.
        still, *moving = make_jpeg_frames()
        s = self.motion_mail_station("LIMCNTENA=1\r\nLIMCNT=1\r\n", frames=[still] * 100 + moving * 5)
        start = datetime.datetime(2026, 5, 10, 8, 30, 0)
        clock = os.path.join(s.root, "faketime")

        def set_clock(hours):
            with open(clock + ".new", "w") as f:
                f.write((start + datetime.timedelta(hours=hours)).strftime("@%Y-%m-%d %H:%M:%S\n"))
            os.replace(clock + ".new", clock)

        set_clock(0)
        refused = "EventAction: event mail limit count over [1,1]"
        with SmtpServer() as smtp:
            s.env.update({"KAVORN_TEST_SMTP_PORT": str(smtp.port), "KAVORN_TEST_POLING_TICK_MS": str(TICK_MS),
                          "FAKETIME_TIMESTAMP_FILE": clock, "FAKETIME_NO_CACHE": "1",
                          "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
            s.preload(FAKETIME)
            s.start()
            self.assertEqual(len(smtp.wait_messages(1, timeout=patience(60))), 1, "no first mail: " + s.log_text())
            self.assertTrue(s.wait_for(lambda: refused in self.event_log(), 30), self.event_log())

            # 23 hour changes: later motion events are still refused and nothing more leaves.
            for hours in range(1, 24):
                set_clock(hours)
                pause(4 * TICK_MS / 1000)
            before = len(self.event_log().splitlines())

            def after_first_motion():
                """The line that follows the first motion event after the steps."""
                lines = self.event_log().splitlines()[before:]
                motions = [i for i, line in enumerate(lines) if "カメラ(Gate)で動体検知しました。" in line]
                return lines[motions[0] + 1] if motions and motions[0] + 1 < len(lines) else None

            self.assertTrue(s.wait_for(lambda: after_first_motion() is not None, 30), "no later motion event")
            self.assertIn(refused, after_first_motion(), "the first later motion event queued a mail")
            self.assertEqual(len(smtp.messages), 1)

            # The 24th: the count starts afresh and the next motion event's mail leaves.
            set_clock(24)
            self.assertEqual(len(smtp.wait_messages(2, timeout=patience(60))), 2, self.event_log())
            self.assertLess(s.terminate(), 5.0)


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class PolingDlgTest(unittest.TestCase):
    """The polling dialog opened from the running station's menu on a virtual display."""

    def setUp(self):
        self.x = XServer()
        self.station = Station(display=self.x.display)
        self.camera = FakeCamera(behaviour="refuse").start()

    def tearDown(self):
        self.station.close()
        self.camera.stop()
        self.x.close()

    def keys(self, window, *names):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in names:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.2)

    def type_text(self, text):
        self.x.xdotool("type", "--delay", "30", text)

    def boxes(self, main):
        return [w for w in self.x.visible_windows("Vesk Kavorn") if w != main]

    def close_box(self, main, text):
        boxes = []
        self.assertTrue(self.station.wait_for(lambda: boxes.extend(self.boxes(main)) or boxes, 10), "no box: " + text)
        self.keys(boxes[0], "Return")
        self.assertTrue(self.station.wait_for(lambda: not self.boxes(main), 10))

    def test_refusals_keep_the_dialog_open_and_the_new_interval_restarts_the_countdown(self):
        s = self.station
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [camera_record(1, "Gate", self.camera.port, 0)], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nPOLING=1\r\nPOLINGTIME=3000\r\nRETRY=2\r\nTIMEOUT=200\r\n")
        s.start()
        mains = []
        self.assertTrue(s.wait_for(lambda: mains.extend(
            w for w in self.x.visible_windows("Vesk Kavorn") if self.x.geometry(w) == (1084, 778)) or mains, 15))
        main = mains[0]

        # 設定(&S) -> ポーリング設定(&P): the check box has the focus, the interval follows.
        self.keys(main, "alt+s", "p")
        dialogs = []
        self.assertTrue(s.wait_for(lambda: dialogs.extend(self.x.visible_windows("Poling")) or dialogs, 10), "no dialog")
        dialog = dialogs[0]
        self.keys(dialog, "Tab", "ctrl+a")
        self.type_text("0")
        self.keys(dialog, "Return")
        self.close_box(main, "interval 0")
        self.assertTrue(self.x.visible_windows("Poling"), "the dialog stays open")

        # A valid interval with a retry count of 61: the retry box.
        self.keys(dialog, "ctrl+a")
        self.type_text("5")
        self.keys(dialog, "Tab", "ctrl+a")
        self.type_text("61")
        self.keys(dialog, "Return")
        self.close_box(main, "retry 61")
        self.assertTrue(self.x.visible_windows("Poling"), "the dialog stays open")
        self.assertNotIn("Servicedown", s.log_text())

        self.keys(dialog, "ctrl+a")
        self.type_text("3")
        self.keys(dialog, "Return")
        ini_path = os.path.join(s.home, "Kavorn.ini")

        def saved():
            with open(ini_path, "rb") as f:
                return "POLINGTIME=5\r\n" in f.read().decode("cp932")

        self.assertTrue(s.wait_for(saved, 10), "OK did not save")
        with open(ini_path, "rb") as f:
            ini = f.read().decode("cp932")
        for line in ("POLING=1\r\n", "RETRY=3\r\n", "TIMEOUT=200\r\n"):
            self.assertIn(line, ini)
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("Poling"), 10), "the dialog stays open")
        # The countdown started afresh at 5 s (it was at 3000 s): the camera is asked now.
        self.assertTrue(s.wait_for(lambda: "NodePoling: Servicedown [127.0.0.1]" in s.log_text(), 20), s.log_text())
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
