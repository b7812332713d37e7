"""What one client address may hold of the running station's FTP server: twenty
connections from 127.0.0.2 that drip bytes and never log in get five places, the
others 421 at once, while a camera from 127.0.0.1 logs in and uploads; the five are
closed at the 30 s login deadline. Four addresses of five silent connections that
reconnect at each close leave a camera of a fifth address every upload, and a
logged-in session its place. Three cameras of 127.0.0.3 that fail their logins have
only their own names refused there, while a fourth camera of that address uploads
every picture; an address that fails with more names than are kept is refused. Lines
that a client repeats (over-long command lines, resets, refused downloads) are
written once for the address and then counted."""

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

from station import patience, within
from test_ftp import ftp_listening, prepare_station

LOGIN_DEADLINE = 30.0
TOO_MANY = b"421 Too many connections from your address, please try again later.\r\n"
TOO_MANY_FAILURES = b"421 Too many failed logins from your address, please try again later.\r\n"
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
            # are closed and made again meanwhile.
            uploads = 0
            end = time.monotonic() + LOGIN_DEADLINE + 10
            while time.monotonic() < end:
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
                    except ftplib.error_temp as e:
                        if "failed logins" in str(e):
                            return  # the address is refused as a whole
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
        # The address that made up names is refused as a whole.
        c, greeting = connect_from("127.0.0.4", self.port)
        self.sockets.append(c)
        self.assertEqual(greeting, TOO_MANY_FAILURES)
        self.assertTrue(closed_within(c, patience(5)))

        # Written once the refusal is out.
        refused = "CFTPServer: connection from 127.0.0.4 refused (too many failed logins)\r\n"
        self.assertTrue(s.wait_for(lambda: refused in s.log_text(), 10))
        log = s.log_text()
        self.assertEqual(log.count(refused), 1, log)
        self.assertEqual(log.count("Not logged in, user or password incorrect! (127.0.0.3)\r\n"), 1, log)
        for name in ("cam1", "cam2", "cam3"):
            self.assertEqual(
                log.count("CFTPControlSocket: login of user %s from 127.0.0.3 refused (too many failed logins)\r\n" % name),
                1, log)
        self.assertNotIn("CFTPServer: connection from 127.0.0.3 refused", log)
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
