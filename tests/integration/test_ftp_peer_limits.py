"""What one client address may hold of the running station's FTP server: twenty
connections from 127.0.0.2 that drip bytes and never log in get five places, the
others 421 at once, while a camera from 127.0.0.1 logs in and uploads; the five are
closed at the 30 s login deadline. Four addresses of five silent connections that
reconnect at each close, or twenty addresses of one renewed every 5 s, leave a camera
of another address every upload, and a logged-in session its place; two cameras of one
address that log in at once on a full server are never ended for a newcomer. Three
cameras of 127.0.0.3 that fail their logins have only their own names refused there,
while a fourth camera of that address uploads every picture; neither a device that
makes up a name for each login nor a table of names filled from 64 addresses refuses
a camera. Lines that a client repeats (over-long command lines, resets, refused
downloads) are written once for the address and then counted."""

import ftplib
import os
import re
import select
import socket
import struct
import subprocess
import threading
import time
import unittest

from station import pause, patience, within
from test_ftp import ftp_listening, prepare_station

LOGIN_DEADLINE = 30.0
TAKEOVER = 2.0  # a connection without a login gives its place to a newcomer once it has waited this long
TOO_MANY_USERS = b"421 Too many users are connected, please try again later.\r\n"
TOO_MANY = b"421 Too many connections from your address, please try again later.\r\n"
WELCOME = b"220 Welcome to Sightwarden FTP Server\r\n"


def connect_from(source, port):
    """A control connection from the loopback address source and its first reply line."""
    c = socket.create_connection(("127.0.0.1", port), timeout=patience(10), source_address=(source, 0))
    line = b""
    while not line.endswith(b"\r\n"):
        chunk = c.recv(1)
        if not chunk:
            break
        line += chunk
    return c, line


def closed_by_peer(c, wait):
    """True once the peer has closed c (what it sent before is read and dropped)."""
    readable, _, _ = select.select([c], [], [], wait)
    if not readable:
        return False
    try:
        while True:
            chunk = c.recv(4096)
            if not chunk:
                return True
            readable, _, _ = select.select([c], [], [], 0)
            if not readable:
                return False
    except OSError:
        return True


def closed_within(c, wait):
    """True once the peer has closed c within wait seconds (what it sends is dropped)."""
    end = time.monotonic() + wait
    while time.monotonic() < end:
        if closed_by_peer(c, max(0.0, end - time.monotonic())):
            return True
    return False


class FtpPeerLimitsTest(unittest.TestCase):
    def setUp(self):
        self.station = None
        self.sockets = []

    def tearDown(self):
        for c in self.sockets:
            c.close()
        if self.station:
            self.station.close()

    def start(self, more_accounts=()):
        s, self.rec, self.mirror, self.port = prepare_station(more_accounts=more_accounts)
        self.station = s
        s.start()
        self.assertTrue(s.wait_for(lambda: ftp_listening(self.port), 20), "the FTP server did not start")
        self.picture = os.path.join(s.root, "pic.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
                        self.picture], check=True, timeout=60)
        with open(self.picture, "rb") as f:
            self.jpeg = f.read()
        return s

    def assert_recorded(self, frames, account="cam1"):
        for folder in (self.rec, self.mirror):
            names = [n for n in os.listdir(folder) if n.startswith(account + "_") and n.endswith(".mjp")]
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(folder, names[0]), "rb") as f:
                data = f.read()
            self.assertEqual(data.count(self.jpeg), frames, folder)

    def upload(self, source, user="cam1", password="pw1"):
        """One picture by curl from the loopback address source: curl's exit code."""
        return subprocess.run(["curl", "-sS", "--interface", source, "--user", "%s:%s" % (user, password),
                               "-T", self.picture, "ftp://127.0.0.1:%d/" % self.port],
                              timeout=patience(60)).returncode

    def test_dripping_connections_of_one_address_leave_a_camera_its_login(self):
        s = self.start()
        dripping, opened = [], []
        for i in range(20):
            begun = time.monotonic()  # the station's deadline counts from its accept, after this
            c, greeting = connect_from("127.0.0.2", self.port)
            self.sockets.append(c)
            if i < 5:
                self.assertEqual(greeting, WELCOME, i)
                dripping.append(c)
                opened.append(begun)
            else:  # the sixth and all after it, at once
                self.assertEqual(greeting, TOO_MANY, i)
                self.assertTrue(closed_by_peer(c, 5), i)

        # A camera of another address logs in and uploads while the five hold their places.
        subprocess.run(["curl", "-sS", "--interface", "127.0.0.1", "--user", "cam1:pw1", "-T", self.picture,
                        "ftp://127.0.0.1:%d/" % self.port], check=True, timeout=60)
        self.assert_recorded(1)

        # A byte every 5 s, never a line end: each closed at its login deadline.
        closed = [None] * len(dripping)
        next_drip = time.monotonic()
        end = time.monotonic() + within(LOGIN_DEADLINE, 30)
        while None in closed and time.monotonic() < end:
            if time.monotonic() >= next_drip:
                for i, c in enumerate(dripping):
                    if closed[i] is None:
                        try:
                            c.send(b"N")
                        except OSError:
                            pass
                next_drip += 5
            for i, c in enumerate(dripping):
                if closed[i] is None and closed_by_peer(c, 0.05):
                    closed[i] = time.monotonic() - opened[i]
        self.assertNotIn(None, closed, "dripping connections left open: %s" % closed)
        for i, after in enumerate(closed):
            self.assertGreaterEqual(after, LOGIN_DEADLINE - 0.5, "connection %d closed before its deadline" % i)
        # Their places are free again.
        c, greeting = connect_from("127.0.0.2", self.port)
        self.sockets.append(c)
        self.assertEqual(greeting, WELCOME)

        log = s.log_text()
        self.assertEqual(log.count("CFTPConnectThread: no login within 30 s from 127.0.0.2, disconnected"), 1, log)
        self.assertEqual(log.count(
            "CFTPServer: connection from 127.0.0.2 refused (too many connections without login)"), 1, log)
        self.assertNotIn("127.0.0.1, disconnected", log)
        self.assertLess(s.terminate(), 5.0)

    def test_silent_connections_of_four_addresses_leave_a_camera_every_upload(self):
        s = self.start()
        session = ftplib.FTP()
        session.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.7", 0))
        session.login("cam1", "pw1")
        stop = threading.Event()
        held = {}
        made = [time.monotonic()]  # when a silent connection was last made
        errors = []

        def hold(address):
            """Five connections that never log in; each one closed is made again at once."""
            conns = []
            try:
                while not stop.is_set():
                    for c in list(conns):
                        if closed_by_peer(c, 0):
                            c.close()
                            conns.remove(c)
                    if len(conns) < 5:
                        try:
                            c, greeting = connect_from(address, self.port)
                        except OSError:
                            time.sleep(0.05)
                            continue
                        if greeting == WELCOME:
                            conns.append(c)
                            made[0] = time.monotonic()
                        else:  # the server is full
                            c.close()
                            time.sleep(0.05)
                    else:
                        time.sleep(0.05)
                    held[address] = len(conns)
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))
            finally:
                for c in conns:
                    c.close()

        addresses = ["127.0.0.%d" % n for n in range(2, 6)]
        threads = [threading.Thread(target=hold, args=(a,)) for a in addresses]
        for t in threads:
            t.start()
        try:
            # 19 places beside the session: every one of them is held.
            self.assertTrue(s.wait_for(lambda: sum(held.values()) >= 19, 30), held)
            # Uploads for longer than the login deadline, so that the silent connections
            # are closed and made again meanwhile. A newcomer takes the place of one that
            # has waited the takeover time, so each upload waits until the last silent
            # connection made is that old (after the deadline, when all are new).
            uploads = 0
            end = time.monotonic() + LOGIN_DEADLINE + 10
            while time.monotonic() < end:
                while time.monotonic() - made[0] < TAKEOVER + 0.5:
                    time.sleep(0.1)
                self.assertEqual(self.upload("127.0.0.6"), 0, "upload %d refused" % uploads)
                uploads += 1
                time.sleep(1)
            self.assertEqual(session.voidcmd("NOOP"), "200 OK")
        finally:
            stop.set()
            for t in threads:
                t.join(patience(30))
        self.assertEqual(errors, [])
        self.assert_recorded(uploads)
        session.quit()

        log = s.log_text()
        ended = [log.count("CFTPServer: connection from %s without login ended for a new one" % a) for a in addresses]
        self.assertGreater(sum(ended), 0, log)
        self.assertLessEqual(max(ended), 2, log)  # the first of an address, then a count a minute
        self.assertNotIn("127.0.0.7 without login", log)
        self.assertLess(s.terminate(), 5.0)

    def test_failed_logins_of_three_cameras_refuse_only_their_own_names(self):
        s = self.start(more_accounts=[("cam2", "pw2"), ("cam3", "pw3"), ("cam4", "pw4")])
        errors = []

        def fail(source, names):
            """Logins of the names with a password the station does not have, three a
            connection, until the server closes it."""
            try:
                names = list(names)
                while names:
                    ftp = ftplib.FTP()
                    try:
                        ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=(source, 0))
                    except ftplib.error_temp:
                        time.sleep(0.1)  # its places are taken: once more
                        continue
                    failures = 0
                    while names and failures < 3:
                        try:
                            ftp.login(names.pop(0), "old")
                            errors.append("a wrong password logged in")
                        except ftplib.error_perm as e:
                            if not str(e).startswith("530"):
                                errors.append(str(e))
                        failures += 1
                    if failures == 3:
                        while ftp.sock.recv(4096):  # closed after the third: its place is free
                            pass
                    ftp.close()
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))

        # Three cameras of 127.0.0.3, each twelve times; from 127.0.0.4, more than 64 names made up.
        threads = [threading.Thread(target=fail, args=("127.0.0.3", [name] * 12)) for name in ("cam1", "cam2", "cam3")]
        threads += [threading.Thread(target=fail, args=("127.0.0.4", ["made%d-%d" % (n, k) for k in range(17)]))
                    for n in range(4)]
        for t in threads:
            t.start()
        # The fourth camera of 127.0.0.3 uploads all along.
        uploads = 0
        while any(t.is_alive() for t in threads) or uploads < 3:
            self.assertEqual(self.upload("127.0.0.3", "cam4", "pw4"), 0, "upload %d refused" % uploads)
            uploads += 1
            time.sleep(0.5)
        for t in threads:
            t.join(patience(60))
        self.assertEqual(errors, [])
        self.assert_recorded(uploads, "cam4")

        # The three names are refused from 127.0.0.3 whatever the password; from another
        # address they log in.
        for name, password in (("cam1", "pw1"), ("cam2", "pw2"), ("cam3", "pw3")):
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.3", 0))
            with self.assertRaises(ftplib.error_perm):
                ftp.login(name, password)
            ftp.close()
        self.assertEqual(self.upload("127.0.0.1", "cam1", "pw1"), 0)
        self.assert_recorded(1, "cam1")
        # The address that made up more names than are kept is served as any.
        c, greeting = connect_from("127.0.0.4", self.port)
        self.sockets.append(c)
        self.assertEqual(greeting, WELCOME)

        log = s.log_text()
        self.assertNotIn("CFTPServer: connection from 127.0.0.4 refused", log)
        self.assertEqual(log.count("Not logged in, user or password incorrect! (127.0.0.3)\r\n"), 1, log)
        for name in ("cam1", "cam2", "cam3"):
            self.assertEqual(
                log.count("CFTPControlSocket: login of user %s from 127.0.0.3 refused (too many failed logins)\r\n" % name),
                1, log)
        self.assertNotIn("CFTPServer: connection from 127.0.0.3 refused", log)
        self.assertLess(s.terminate(), 5.0)

    def test_a_device_that_makes_up_a_name_for_each_login_leaves_the_cameras_of_its_address_every_upload(self):
        cameras = [("cam1", "pw1"), ("cam2", "pw2"), ("cam3", "pw3"), ("cam4", "pw4")]
        s = self.start(more_accounts=cameras[1:])
        errors = []
        names = []

        def make_up(thread):
            """Logins with a new name each, three a connection, until 30 names are used."""
            try:
                n = 0
                while n < 30:
                    ftp = ftplib.FTP()
                    try:
                        ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.3", 0))
                    except ftplib.error_temp as e:
                        errors.append("device refused: %s" % e)
                        return
                    for _ in range(3):
                        name = "device%d-%d" % (thread, n)
                        n += 1
                        with self.assertRaises(ftplib.error_perm):
                            ftp.login(name, "x")
                        names.append(name)
                    ftp.close()
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))

        threads = [threading.Thread(target=make_up, args=(t,)) for t in range(3)]
        for t in threads:
            t.start()
        # The four cameras of the address upload in turn all along.
        uploads = {name: 0 for name, _ in cameras}
        while any(t.is_alive() for t in threads):
            for name, password in cameras:
                self.assertEqual(self.upload("127.0.0.3", name, password), 0,
                                 "%s refused after %d names made up" % (name, len(names)))
                uploads[name] += 1
            time.sleep(0.25)
        for t in threads:
            t.join(patience(60))
        self.assertEqual(errors, [])
        self.assertEqual(len(names), 90)  # more than the 64 kept for an address
        for name, _ in cameras:
            self.assert_recorded(uploads[name], name)

        log = s.log_text()
        self.assertNotIn("CFTPServer: connection from 127.0.0.3 refused", log)
        self.assertNotIn("from 127.0.0.3 refused (too many failed logins)", log)
        self.assertEqual(log.count("Not logged in, user or password incorrect! (127.0.0.3)\r\n"), 1, log)
        self.assertLess(s.terminate(), 5.0)

    def test_a_table_full_of_other_addresses_names_refuses_no_camera_of_another_address(self):
        s = self.start()
        names = 64
        sources = ["127.0.1.%d" % n for n in range(1, 65)]
        errors = []

        def fail_once(source, name):
            """One failed login of name from source: the connection ends once PASS is in."""
            while True:
                c, greeting = connect_from(source, self.port)
                if greeting == WELCOME:
                    break
                c.close()  # the earlier ones of the address or of the server still end
                time.sleep(0.05)
            try:
                c.sendall(b"USER %s\r\nPASS x\r\n" % name.encode())
                reply = c.recv(100)
                if not reply.startswith(b"331 "):
                    errors.append("USER %s from %s: %r" % (name, source, reply))
            finally:
                c.close()

        def fill(part):
            try:
                for source in part:
                    for n in range(names):
                        fail_once(source, "made%d" % n)
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))

        began = time.monotonic()
        threads = [threading.Thread(target=fill, args=(sources[k::8],)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(patience(120))
        filled = time.monotonic() - began
        self.assertEqual(errors, [])
        # Every name is kept for a minute after its failure: the table was full.
        self.assertLess(filled, 50, "4096 failed logins took %.0f s" % filled)

        # A camera of another address with a wrong password once, then its ten uploads.
        self.assertNotEqual(self.upload("127.0.2.1", "cam1", "old"), 0)
        for i in range(10):
            self.assertEqual(self.upload("127.0.2.1"), 0, "upload %d refused" % i)
        self.assert_recorded(10)
        # The addresses that filled it are served too.
        c, greeting = connect_from("127.0.1.1", self.port)
        self.sockets.append(c)
        self.assertEqual(greeting, WELCOME)
        log = s.log_text()
        self.assertNotIn("refused (too many failed logins)", log)
        self.assertLess(s.terminate(), 5.0)

    def test_twenty_addresses_renewing_silent_connections_leave_a_camera_of_another_every_upload(self):
        s = self.start()
        stop = threading.Event()
        held = {}
        errors = []
        addresses = ["127.0.3.%d" % n for n in range(1, 21)]

        def renew(index, address):
            """One connection that never logs in, made again every 5 s (and at once when
            the station ends it)."""
            c = None
            made = 0.0
            try:
                time.sleep(0.25 * index)
                while not stop.is_set():
                    if c and (closed_by_peer(c, 0) or time.monotonic() - made >= 5):
                        c.close()
                        c = None
                    if not c:
                        try:
                            c, greeting = connect_from(address, self.port)
                        except OSError:
                            c = None
                        else:
                            made = time.monotonic()
                            if greeting != WELCOME:  # the server is full
                                c.close()
                                c = None
                    held[address] = 1 if c else 0
                    time.sleep(0.1 if c else 0.2)
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))
            finally:
                if c:
                    c.close()

        threads = [threading.Thread(target=renew, args=(i, a)) for i, a in enumerate(addresses)]
        began = time.monotonic()
        for t in threads:
            t.start()
        try:
            self.assertTrue(s.wait_for(lambda: sum(held.values()) == 20, 30), held)
            pause(1)
            for i in range(10):
                self.assertEqual(self.upload("127.0.0.6"), 0, "upload %d refused" % i)
                time.sleep(within(TAKEOVER, 3))
        finally:
            stop.set()
            for t in threads:
                t.join(patience(30))
        self.assertEqual(errors, [])
        self.assert_recorded(10)

        log = s.log_text()
        ended = [log.count("CFTPServer: connection from %s without login ended for a new one\r\n" % a) for a in addresses]
        refused = [log.count("CFTPConnectThread: connection from %s refused (too many users)\r\n" % a) for a in addresses]
        self.assertGreater(sum(ended), 0, log)
        self.assertGreater(sum(refused), 0, log)  # renewed while every other was young
        # The first of an address, then a count a minute; whole again after a minute without one.
        self.assertLessEqual(max(ended + refused), 1 + int((time.monotonic() - began) / 60), log)
        self.assertNotIn("127.0.0.6 without login", log)
        self.assertNotIn("from 127.0.0.6 refused", log)
        self.assertLess(s.terminate(), 5.0)

    def test_two_cameras_of_one_address_logging_in_at_once_on_a_full_server_both_upload(self):
        s = self.start()
        sessions = []
        for i in range(18):
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.7", 0))
            ftp.login("cam1", "pw1")
            sessions.append(ftp)
        for round in range(5):
            cameras = []
            while len(cameras) < 2:
                ftp = ftplib.FTP()
                try:
                    ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.8", 0))
                except ftplib.error_temp as e:  # the sessions of the round before still end
                    self.assertEqual(str(e), TOO_MANY_USERS.decode().strip())
                    time.sleep(0.1)
                    continue
                cameras.append(ftp)
            for ftp in cameras:
                self.assertEqual(ftp.sendcmd("USER cam1"), "331 Password required for cam1")
            # A newcomer of another address between their USER and PASS: the server is full.
            c, greeting = connect_from("127.0.0.9", self.port)
            self.sockets.append(c)
            self.assertEqual(greeting, TOO_MANY_USERS, round)
            self.assertTrue(closed_within(c, patience(5)), round)
            for k, ftp in enumerate(cameras):
                self.assertEqual(ftp.sendcmd("PASS pw1"), "230 User successfully logged in.", (round, k))
                with open(self.picture, "rb") as f:
                    ftp.storbinary("STOR pic.jpg", f)
                ftp.quit()
        for ftp in sessions:
            self.assertEqual(ftp.voidcmd("NOOP"), "200 OK")
            ftp.quit()
        self.assert_recorded(10)

        log = s.log_text()
        self.assertEqual(log.count("CFTPConnectThread: connection from 127.0.0.9 refused (too many users)\r\n"), 1, log)
        self.assertNotIn("127.0.0.8 without login", log)
        self.assertLess(s.terminate(), 5.0)

    def test_lines_a_client_repeats_are_written_once_for_its_address_and_counted(self):
        s = self.start()
        began = time.monotonic()
        n = 300

        def connected():
            """A new control connection from 127.0.0.2 once the address has a place free."""
            while True:
                c, greeting = connect_from("127.0.0.2", self.port)
                if greeting == WELCOME:
                    return c
                self.assertEqual(greeting, TOO_MANY)
                c.close()
                time.sleep(0.02)

        for i in range(n):
            c = connected()
            c.sendall(b"A" * 9000)  # no line end within the 8192 bytes of a line
            self.assertTrue(closed_within(c, patience(10)), i)
            c.close()
        for i in range(n):
            c = connected()
            c.send(b"AB")
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()  # a reset
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.2", 0))
        ftp.login("cam1", "pw1")
        for i in range(n):
            with self.assertRaises(ftplib.error_perm):
                ftp.sendcmd("RETR nosuch.jpg")
        ftp.quit()
        minutes = (time.monotonic() - began) / 60
        self.assertLess(s.terminate(), 5.0)  # the stop writes the counts

        lines = [line.split(" : ", 1)[-1] for line in s.log_text().splitlines()]
        for text in ("CFTPControlSocket: command line longer than 8192 bytes from 127.0.0.2, disconnected",
                     "CFTPControlSocket: OnReceive error = 104 (127.0.0.2)",
                     "File not found. (127.0.0.2)"):
            found = [line for line in lines if line.startswith(text)]
            self.assertEqual(found[0], text)
            counts = [re.fullmatch(re.escape(text) + r" \((\d+) more in the last minute\)", line) for line in found[1:]]
            self.assertTrue(all(counts), "%d lines of %r" % (len(found), text))
            self.assertEqual(1 + sum(int(m.group(1)) for m in counts), n, found)
            self.assertLessEqual(len(found), 2 + int(minutes), found)  # a count a minute


if __name__ == "__main__":
    unittest.main()
