"""Event mails against real mail servers on loopback: aiosmtpd for SMTP and dovecot
for POP before SMTP. The station's side runs in mail_probe, one step per process, in
a program folder of the test's own; the mails received are read with Python's email
module."""

import email
import email.policy
import email.utils
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import datafiles
import fake_camera
from mail_peers import Dovecot, SmtpServer, free_port
from slow_mail_server import SlowMailServer

PROBE = os.environ.get("MAIL_PROBE", "")

SENDER = "station@example.test"
SUBJECT = "動体検知のお知らせ"
CAMERA = "門カメラ"
MOTION_TEXT = "カメラ(%DSC)で動体検知しました。\r\n.\r\n..two dots\r\n.end\r\n%IP / %CAM"


def cp932_hex(text):
    return text.encode("cp932").hex()


def jpeg_size(data):
    """(width, height) from the first start-of-frame marker."""
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise ValueError("no frame header")


@unittest.skipUnless(PROBE, "MAIL_PROBE names the probe program")
class MailTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kavorn-mail-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(os.path.join(self.home, "temp"))
        self.env = dict(os.environ, KAVORN_HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"), TZ="JST-9")
        self.settings = {"SMTPSVR": "127.0.0.1", "MAILFROM": SENDER, "MAILTO1": "", "MAILTO2": "ops@example.test",
                         "MAILTO3": "guard@example.test", "SUBJECT": SUBJECT, "LIMTIMENA": "0", "LIMCNTENA": "0"}

    def tearDown(self):
        shutil.rmtree(self.root)

    # The station's files.

    def write_settings(self, **changes):
        self.settings.update(changes)
        lines = ["[MAIL]"] + ["%s=%s" % item for item in self.settings.items()]
        with open(os.path.join(self.home, "Kavorn.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))

    def write_motion_event(self, text=MOTION_TEXT, attach=1, kind=2):
        record = datafiles.event_record(kind=kind, enabled=1, showOnScreen=1, writeLog=1,
                                        message=datafiles.cp932("motion %DSC"), mailText=datafiles.cp932(text),
                                        attachPicture=attach)
        with open(os.path.join(self.home, "evdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("evdata", [record], "1.00"))

    def event_log(self):
        folder = os.path.join(self.home, "log")
        text = ""
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".evlog"):
                with open(os.path.join(folder, name), "rb") as f:
                    text += f.read().decode("cp932")
        return text

    def probe(self, *args, port=None, pop_port=None, timeout_ms=None, limit_ms=None, data_reply_ms=None, env=None):
        options = []
        if port is not None:
            options += ["--smtp-port", str(port)]
        if pop_port is not None:
            options += ["--pop-port", str(pop_port)]
        if timeout_ms is not None:
            options += ["--timeout-ms", str(timeout_ms)]
        if limit_ms is not None:
            options += ["--limit-ms", str(limit_ms)]
        if data_reply_ms is not None:
            options += ["--data-reply-ms", str(data_reply_ms)]
        done = subprocess.run([PROBE] + options + list(args), env=env or self.env, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        result = json.loads(done.stdout)
        result["messages"] = [bytes.fromhex(m).decode("cp932") for m in result["messages"]]
        for row in result["rows"]:
            row["text"] = bytes.fromhex(row["text"]).decode("cp932")
        for mail in result.get("queue", []):
            for key in ("body", "picturePath", "pictureName", "cameraName"):
                mail[key] = bytes.fromhex(mail[key]).decode("cp932")
        return result

    def motion(self, picture=None, name=CAMERA):
        args = ["event", "2", "--name", cp932_hex(name), "--ip", "192.0.2.7", "--camera", cp932_hex("型式A")]
        if picture is not None:
            path = os.path.join(self.root, "frame.jpg")
            with open(path, "wb") as f:
                f.write(picture)
            args += ["--picture", path]
        return self.probe(*args)

    @staticmethod
    def parse(message):
        return email.message_from_bytes(message.content.replace(b"\r\n", b"\n"), policy=email.policy.default)


class SmtpMail(MailTest):
    def test_motion_mail_arrives_with_its_picture(self):
        self.write_settings()
        self.write_motion_event()
        frame = fake_camera.make_jpeg_frames(count=1, width=64, height=48)[0]
        queued = self.motion(frame)
        self.assertEqual(queued["rc"], 0)
        self.assertEqual(len(queued["queue"]), 1)
        picture = queued["queue"][0]["picturePath"]
        name = queued["queue"][0]["pictureName"]
        self.assertRegex(name, r"^N_門カメラ_\d{14}\.jpg$")
        self.assertEqual(picture, os.path.join(self.home, "temp", name))
        with open(picture, "rb") as f:
            self.assertEqual(f.read(), frame)

        # A Date header in the machine's own zone, here three and a half hours west.
        env = dict(self.env, TZ="<-0330>3:30")
        with SmtpServer() as smtp:
            sent = self.probe("pass", port=smtp.port, env=env)
            self.assertEqual(sent["rc"], 0)
            self.assertEqual(sent["queue"], [])
            [message] = smtp.wait_messages(1)
        self.assertFalse(os.path.exists(picture))
        self.assertIn("メール送信: メールを送信しました", [r["text"] for r in sent["rows"]])

        self.assertEqual(message.mail_from, SENDER)
        self.assertEqual(message.rcpt_tos, ["ops@example.test", "guard@example.test"])
        lines = message.content.split(b"\r\n")
        self.assertTrue(all(len(line) <= 78 for line in lines), [line for line in lines if len(line) > 78])
        self.assertIn(b"To: ops@example.test,\r\n guard@example.test\r\n", message.content)
        mail = self.parse(message)
        self.assertEqual(mail["Subject"], SUBJECT)
        self.assertEqual(mail["From"], SENDER)
        self.assertEqual(mail["X-Mailer"], "Kavorn")
        self.assertEqual(email.utils.parsedate_to_datetime(mail["Date"]).utcoffset().total_seconds(), -3.5 * 3600)
        self.assertEqual(mail.get_content_type(), "multipart/mixed")
        text, attachment = list(mail.iter_parts())
        self.assertEqual(text.get_content_charset(), "iso-2022-jp")
        self.assertEqual(text.get_content(),
                         "カメラ(門カメラ)で動体検知しました。\n.\n..two dots\n.end\n192.0.2.7 / 型式A")
        self.assertEqual(attachment.get_content_type(), "image/jpeg")
        self.assertEqual(attachment.get_filename(), name)
        self.assertEqual(attachment.get_content(), frame)

    def test_plain_mail_with_an_ascii_subject(self):
        self.write_settings(SUBJECT="Camera event", MAILTO1="first@example.test", MAILTO3="")
        with SmtpServer() as smtp:
            body = "一行目\n.\nﾊﾝｶｸ ｶﾞｷﾞ"
            result = self.probe("send", "--body", cp932_hex(body), port=smtp.port)
            self.assertEqual(result["rc"], 0)
            [message] = smtp.wait_messages(1)
        self.assertIn(b"\r\nSubject: Camera event\r\n", message.content)
        self.assertEqual(message.rcpt_tos, ["first@example.test", "ops@example.test"])
        mail = self.parse(message)
        self.assertEqual(mail.get_content_type(), "text/plain")
        # Half-width katakana go out as their full-width forms.
        self.assertEqual(mail.get_content(), "一行目\n.\nハンカク ガギ\n")

    def test_a_three_line_reply_is_read_whole(self):
        self.write_settings()
        with SmtpServer("multiline") as smtp:
            self.assertEqual(self.probe("send", "--body", cp932_hex("x"), port=smtp.port, timeout_ms=3000)["rc"], 0)
            self.assertEqual(len(smtp.wait_messages(1)), 1)

    def test_a_mail_refused_after_its_data_is_dropped_for_good_or_kept_for_later(self):
        # A 550 after the data refuses the mail for good: it goes with its picture. A 451
        # puts it off: it stays queued, and a later pass sends it.
        frame = fake_camera.make_jpeg_frames(count=1, width=32, height=24)[0]
        cases = (("reject-data", False, "EventActionMailSend: mail refused. mailsend data delete. "
                                        "[550 5.7.1 message refused]"),
                 ("defer-data", True, "EventActionMailSend: Mail Send Err [1]"))
        for behaviour, kept, line in cases:
            with self.subTest(behaviour=behaviour):
                if os.path.exists(os.path.join(self.home, "maildata.dat")):
                    os.remove(os.path.join(self.home, "maildata.dat"))
                self.write_settings()
                self.write_motion_event()
                picture = self.motion(frame)["queue"][0]["picturePath"]
                logged = self.event_log().count(line)
                with SmtpServer(behaviour) as smtp:
                    result = self.probe("pass", port=smtp.port)
                    self.assertEqual(len(smtp.rejected), 1)
                self.assertEqual(result["rc"], 0)
                self.assertEqual(len(result["queue"]), 1 if kept else 0)
                self.assertEqual(os.path.exists(picture), kept)
                self.assertEqual(self.event_log().count(line), logged + 1)
                self.assertEqual([r["text"] for r in result["rows"] if r["kind"] == -1], ["メール送信: メールに失敗しました"])
                if kept:
                    with SmtpServer() as smtp:
                        self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
                        self.assertEqual(len(smtp.wait_messages(1)), 1)

    def test_queued_mails_wait_for_the_server_and_go_in_order(self):
        self.write_settings()
        self.write_motion_event(text="mail %CAM", attach=0)
        for n in range(3):
            self.probe("event", "2", "--name", cp932_hex("cam"), "--camera", cp932_hex("no%d" % n))
        closed = free_port()
        result = self.probe("pass", port=closed, timeout_ms=2000)
        self.assertEqual([m["body"] for m in result["queue"]], ["mail no0", "mail no1", "mail no2"])
        self.assertEqual(self.event_log().count("Mail Send Err"), 1)  # the others were not tried

        with SmtpServer() as smtp:
            self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
            bodies = [self.parse(m).get_content() for m in smtp.wait_messages(3)]
        self.assertEqual(bodies, ["mail no0\n", "mail no1\n", "mail no2\n"])

    def test_a_mail_whose_picture_is_gone_is_dropped(self):
        self.write_settings()
        self.write_motion_event()
        frame = fake_camera.make_jpeg_frames(count=1, width=32, height=24)[0]
        picture = self.motion(frame)["queue"][0]["picturePath"]
        self.write_motion_event(text="second", attach=0)
        self.motion()
        os.remove(picture)
        with SmtpServer() as smtp:
            result = self.probe("pass", port=smtp.port)
            [message] = smtp.wait_messages(1)
        self.assertEqual(result["queue"], [])
        self.assertEqual(self.parse(message).get_content(), "second\n")
        self.assertIn("EventActionMailSend: mail temp picture not found. mailsend data delete. [%s]" % picture,
                      self.event_log())

    def test_a_picture_two_mails_share_goes_with_both(self):
        self.write_settings()
        self.write_motion_event()
        frames = fake_camera.make_jpeg_frames(count=2, width=32, height=24)
        # Both within one second: one file name, the later picture in it.
        first = self.motion(frames[0])["queue"][0]
        second = self.motion(frames[1])["queue"][1]
        if first["picturePath"] != second["picturePath"]:
            self.skipTest("the two events fell into two seconds")
        with SmtpServer() as smtp:
            self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
            messages = smtp.wait_messages(2)
        attachments = [list(self.parse(m).iter_parts())[1].get_content() for m in messages]
        self.assertEqual(attachments, [frames[1], frames[1]])
        self.assertFalse(os.path.exists(first["picturePath"]))

    def test_pictures_are_scaled_before_sending(self):
        self.write_settings(PICRESIZE="1", PICPER="50")
        self.write_motion_event()
        for width, height in ((640, 480), (641, 481)):
            with self.subTest(size=(width, height)):
                self.motion(fake_camera.make_jpeg_frames(count=1, width=width, height=height)[0])
                with SmtpServer() as smtp:
                    self.probe("pass", port=smtp.port)
                    [message] = smtp.wait_messages(1)
                picture = list(self.parse(message).iter_parts())[1].get_content()
                self.assertEqual(jpeg_size(picture), (320, 240))

    def test_every_try_of_a_mail_sends_the_same_scaled_picture(self):
        # Three tries put off after the data, the fourth taken: the same bytes each time.
        for percent, size, sent in (("50", (640, 480), (320, 240)), ("25", (641, 481), (160, 120))):
            with self.subTest(percent=percent):
                self.write_settings(PICRESIZE="1", PICPER=percent)
                self.write_motion_event()
                self.motion(fake_camera.make_jpeg_frames(count=1, width=size[0], height=size[1])[0])
                with SmtpServer("defer-data") as smtp:
                    for _ in range(3):
                        self.assertEqual(len(self.probe("pass", port=smtp.port)["queue"]), 1)
                    tries = list(smtp.rejected)
                with SmtpServer() as smtp:
                    self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
                    tries += smtp.wait_messages(1)
                pictures = [list(self.parse(m).iter_parts())[1].get_content() for m in tries]
                self.assertEqual(len(pictures), 4)
                self.assertEqual([jpeg_size(p) for p in pictures], [sent] * 4)
                self.assertEqual(pictures, [pictures[0]] * 4)

    def test_a_picture_size_outside_the_dialogs_range_is_taken_at_its_nearest_end(self):
        for percent, size in (("5", (64, 48)), ("2147483647", (640, 480))):
            with self.subTest(percent=percent):
                self.write_settings(PICRESIZE="1", PICPER=percent)
                self.write_motion_event()
                self.motion(fake_camera.make_jpeg_frames(count=1, width=640, height=480)[0])
                with SmtpServer() as smtp:
                    self.probe("pass", port=smtp.port)
                    [message] = smtp.wait_messages(1)
                picture = list(self.parse(message).iter_parts())[1].get_content()
                self.assertEqual(jpeg_size(picture), size)

    def test_refused_recipient_shows_the_server_reply(self):
        self.write_settings()
        with SmtpServer("reject-rcpt") as smtp:
            result = self.probe("send", "--test", port=smtp.port)
        self.assertEqual(result["rc"], 1)
        self.assertEqual(len(result["messages"]), 1)
        self.assertTrue(result["messages"][0].startswith("エラーコード：550 5.1.1 no such mailbox\n"
                                                         "メールボックスが利用不可のため要求受付できません。"))
        self.assertIn("エラーコード：550 5.1.1 no such mailbox", self.event_log())

    def test_a_silent_server_ends_the_session(self):
        self.write_settings()
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            accepted = []
            threading.Thread(target=lambda: accepted.append(listener.accept()), daemon=True).start()
            result = self.probe("send", "--test", port=listener.getsockname()[1], timeout_ms=300)
            for connection, _ in accepted:
                connection.close()
        self.assertEqual(result["rc"], 1)
        self.assertEqual(result["messages"], ["SMTPサーバー通信中に受信エラーが発生しました。"])


class SlowServers(MailTest):
    """Servers that answer too slowly: each reply is due within the client's time-out from
    the command it answers, however its bytes come, and the whole send has its limit."""

    SMTP_RECEIVE = "SMTPサーバー通信中に受信エラーが発生しました。"
    POP_RECEIVE = "POPサーバー通信中に受信エラーが発生しました。"

    def test_the_test_mail_fails_with_its_message_when_a_reply_is_late(self):
        cases = [
            # behaviour, settings, the box, per-reply time-out, the whole send's limit
            ("greeting", {}, self.SMTP_RECEIVE, 1000, None),
            ("pop-greeting", {"POPEBL": "1", "POPSVR": "127.0.0.1", "USERID": "u", "PSW": "p"}, self.POP_RECEIVE,
             1000, None),
            # The answer to the end of the data has its own deadline, here as short as the others'.
            ("after-data", {}, self.SMTP_RECEIVE, 1000, None),
            # Every reply within its 2 s, but after 0.3 s each: the 1 s of the whole send run out.
            ("slow", {}, self.SMTP_RECEIVE, 2000, 1000),
        ]
        base = dict(self.settings)
        for behaviour, settings, box, timeout_ms, limit_ms in cases:
            with self.subTest(behaviour=behaviour):
                self.settings = dict(base)
                self.write_settings(**settings)
                logged = self.event_log().count("MailSendMain: " + box)
                with SlowMailServer(behaviour, interval=0.2, delay=0.3) as server:
                    port = {"port": server.port} if behaviour != "pop-greeting" else {"pop_port": server.port}
                    begin = time.monotonic()
                    result = self.probe("send", "--test", timeout_ms=timeout_ms, limit_ms=limit_ms,
                                        data_reply_ms=timeout_ms, **port)
                    took = time.monotonic() - begin
                    lines = list(server.lines)
                self.assertEqual(result["rc"], 1)
                self.assertEqual(result["messages"], [box])
                self.assertEqual(self.event_log().count("MailSendMain: " + box), logged + 1)
                self.assertLess(took, 60, "the reply's deadline did not end it")
                if behaviour == "after-data":
                    self.assertIn(b".", lines, "the data went out before the late reply")
                if behaviour == "slow":
                    self.assertNotIn(b"QUIT", lines)

    def test_the_pass_keeps_the_mail_for_the_next_one_and_a_good_server_gets_it(self):
        self.write_settings()
        self.write_motion_event(text="late %CAM", attach=0)
        self.motion()
        with SlowMailServer("greeting", interval=0.2) as server:
            result = self.probe("pass", port=server.port, timeout_ms=1000)
            self.assertEqual(server.connections, 1)
        self.assertEqual(result["rc"], 0)
        self.assertEqual([m["body"] for m in result["queue"]], ["late 型式A"])
        self.assertIn("EventActionMailSend: Mail Send Err [1]", self.event_log())
        self.assertIn("メール送信: メールに失敗しました", [r["text"] for r in result["rows"]])

        with SmtpServer() as smtp:
            self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
            [message] = smtp.wait_messages(1)
        self.assertEqual(self.parse(message).get_content(), "late 型式A\n")

    def test_a_mail_the_server_takes_late_or_before_a_reset_is_sent_once(self):
        # The answer to the end of the data after 1.5 s, later than the other replies' 1 s
        # and the whole send's limit of 1 s; or a 250 and then a reset of the connection.
        for behaviour in ("late-dot", "reset-after-data"):
            with self.subTest(behaviour=behaviour):
                if os.path.exists(os.path.join(self.home, "maildata.dat")):
                    os.remove(os.path.join(self.home, "maildata.dat"))
                self.write_settings()
                self.write_motion_event(text="first", attach=0)
                self.motion()
                self.write_motion_event(text="second", attach=0)
                self.motion()
                with SlowMailServer(behaviour, delay=1.5) as server:
                    result = self.probe("pass", port=server.port, timeout_ms=1000, limit_ms=1000)
                    self.assertEqual(server.messages, 2)
                self.assertEqual(result["queue"], [])
                self.assertEqual([r["text"] for r in result["rows"] if r["kind"] == -1],
                                 ["メール送信: メールを送信しました"] * 2)

    def test_the_wait_for_the_answer_to_the_data_has_its_own_deadline(self):
        self.write_settings()
        self.write_motion_event(text="waits", attach=0)
        self.motion()
        with SlowMailServer("late-dot", delay=30) as server:
            begin = time.monotonic()
            result = self.probe("pass", port=server.port, timeout_ms=1000, data_reply_ms=1500)
            took = time.monotonic() - begin
            self.assertEqual(server.messages, 1)
        self.assertLess(took, 20)
        self.assertEqual([m["body"] for m in result["queue"]], ["waits"])
        self.assertIn("EventActionMailSend: Mail Send Err [1]", self.event_log())


def cp932_pairs():
    """Every double-byte character of CP932, as its two bytes."""
    pairs = []
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            pair = bytes([lead, trail])
            try:
                pair.decode("cp932")
            except UnicodeDecodeError:
                continue
            pairs.append(pair)
    return pairs


# CP932's own forms of six JIS X 0208 characters.
CP932_FORMS = {"～": "〜", "∥": "‖", "－": "−", "￠": "¢", "￡": "£", "￢": "¬"}


def iso2022_jp(pair):
    """What a CP932 character must become in an ISO-2022-JP body: its JIS X 0208
    character, the same character where a CP932 extension repeats one, else the geta mark."""
    try:
        return pair.decode("shift_jis").encode("iso2022_jp")
    except UnicodeError:
        pass
    text = pair.decode("cp932")
    try:
        return CP932_FORMS.get(text, text).encode("iso2022_jp")
    except UnicodeError:
        return "〓".encode("iso2022_jp")


class MailCharset(MailTest):
    """Mail bodies against Python's own ISO-2022-JP codec."""

    def body_lines(self, message):
        return self.parse(message).get_payload(decode=True).split(b"\n")

    def test_every_cp932_character_becomes_its_jis_x0208_code_or_the_geta_mark(self):
        pairs = cp932_pairs()
        self.assertEqual(len(pairs), 9604)
        self.write_settings()
        chunks = [pairs[at:at + 2000] for at in range(0, len(pairs), 2000)]
        with SmtpServer() as smtp:
            for chunk in chunks:
                body = b"".join(p.hex().encode() + b":" + p + b"\r\n" for p in chunk)
                self.assertEqual(self.probe("send", "--body", body.hex(), port=smtp.port)["rc"], 0)
            messages = smtp.wait_messages(len(chunks))
        wrong = []
        for chunk, message in zip(chunks, messages):
            lines = self.body_lines(message)
            for pair, line in zip(chunk, lines):
                expected = pair.hex().encode() + b":" + iso2022_jp(pair)
                if line != expected:
                    wrong.append((pair.hex(), line[5:], expected[5:]))
        self.assertEqual(wrong[:20], [], "%d of %d characters differ" % (len(wrong), len(pairs)))

    def test_control_bytes_in_camera_names_and_mail_texts_become_question_marks(self):
        self.write_settings()
        self.write_motion_event(text="a\x1b$Bb\x0e\x0f\x07\x7f\tc\r\n%DSC", attach=0)
        self.probe("event", "2", "--name", ("門\x1b(Jカメラ").encode("cp932").hex())
        with SmtpServer() as smtp:
            self.assertEqual(self.probe("pass", port=smtp.port)["queue"], [])
            [message] = smtp.wait_messages(1)
        raw = self.parse(message).get_payload(decode=True)
        self.assertEqual(raw.count(b"\x1b"), 4, raw)  # only the station's own switches
        self.assertEqual(self.parse(message).get_content(), "a?$Bb????\tc\n門?(Jカメラ\n")


class PopBeforeSmtp(MailTest):
    USER, PASSWORD = "kavorn", "Pa55;word"

    def test_login_then_mail(self):
        with Dovecot(self.USER, self.PASSWORD) as pop, SmtpServer() as smtp:
            self.write_settings(POPEBL="1", POPSVR="127.0.0.1", USERID=self.USER, PSW=self.PASSWORD)
            result = self.probe("send", "--test", port=smtp.port, pop_port=pop.port)
            self.assertEqual(result["rc"], 0, result)
            self.assertEqual(len(smtp.wait_messages(1)), 1)
            self.assertIn("Login: user=<%s>" % self.USER, pop.log())
        self.assertNotIn(self.PASSWORD, self.event_log())

    def test_wrong_password_stops_before_smtp(self):
        with Dovecot(self.USER, self.PASSWORD) as pop, SmtpServer() as smtp:
            self.write_settings(POPEBL="1", POPSVR="127.0.0.1", USERID=self.USER, PSW="not-" + self.PASSWORD)
            result = self.probe("send", "--test", port=smtp.port, pop_port=pop.port)
            self.assertEqual(result["rc"], 1)
            self.assertEqual(result["messages"], ["パスワードの認証に失敗しました。"])
            self.assertEqual(smtp.connections, 0)
        log = self.event_log()
        self.assertIn("cmp_popdata: パスワードの認証に失敗しました。", log)
        self.assertNotIn(self.PASSWORD, log)

    def test_unreachable_pop_server_stops_before_smtp(self):
        with SmtpServer() as smtp:
            self.write_settings(POPEBL="1", POPSVR="127.0.0.1", USERID=self.USER, PSW=self.PASSWORD)
            result = self.probe("send", "--test", port=smtp.port, pop_port=free_port())
            self.assertEqual(result["rc"], 1)
            self.assertEqual(result["messages"], ["POPサーバーに接続できませんでした。\n"
                                                  "POPサーバーアドレス、または、DNSサーバーの設定を確認してください"])
            self.assertEqual(smtp.connections, 0)
        self.assertIn("ConnectClient: POPサーバーに接続できませんでした。", self.event_log())


if __name__ == "__main__":
    unittest.main()
