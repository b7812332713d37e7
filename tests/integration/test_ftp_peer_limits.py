"""What one client address may hold of the running station's FTP server: twenty
connections from 127.0.0.2 that drip bytes and never log in get five places, the
others 421 at once, while a camera from 127.0.0.1 logs in and uploads; the five are
closed at the 30 s login deadline. Ten failed logins from 127.0.0.3 within a minute
refuse its new connections, and a camera of another address is served meanwhile."""

import ftplib
import os
import select
import socket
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


class FtpPeerLimitsTest(unittest.TestCase):
    def setUp(self):
        self.station = None
        self.sockets = []

    def tearDown(self):
        for c in self.sockets:
            c.close()
        if self.station:
            self.station.close()

    def start(self):
        s, self.rec, self.mirror, self.port = prepare_station()
        self.station = s
        s.start()
        self.assertTrue(s.wait_for(lambda: ftp_listening(self.port), 20), "the FTP server did not start")
        self.picture = os.path.join(s.root, "pic.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
                        self.picture], check=True, timeout=60)
        with open(self.picture, "rb") as f:
            self.jpeg = f.read()
        return s

    def assert_recorded(self, frames):
        for folder in (self.rec, self.mirror):
            names = [n for n in os.listdir(folder) if n.endswith(".mjp")]
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(folder, names[0]), "rb") as f:
                data = f.read()
            self.assertEqual(data.count(self.jpeg), frames, folder)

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

    def test_password_guessing_of_one_address_refuses_only_its_new_connections(self):
        s = self.start()
        errors = []

        def guess(n):
            try:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.3", 0))
                for k in range(2):
                    try:
                        ftp.login("cam1", "wrong%d%d" % (n, k))
                        errors.append("a wrong password logged in")
                    except ftplib.error_perm as e:
                        if not str(e).startswith("530"):
                            errors.append(str(e))
                ftp.close()
            except Exception as e:  # reported by the test's thread
                errors.append(repr(e))

        # Ten failures on five connections at once (each answered a second late).
        threads = [threading.Thread(target=guess, args=(n,)) for n in range(5)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(errors, [])

        c, greeting = connect_from("127.0.0.3", self.port)
        self.sockets.append(c)
        self.assertEqual(greeting, TOO_MANY_FAILURES)
        self.assertTrue(closed_by_peer(c, 5))
        with self.assertRaises(ftplib.error_temp):
            ftplib.FTP().connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.3", 0))

        # A camera of another address is served.
        camera = ftplib.FTP()
        camera.connect("127.0.0.1", self.port, timeout=patience(30), source_address=("127.0.0.1", 0))
        camera.login("cam1", "pw1")
        with open(self.picture, "rb") as f:
            self.assertTrue(camera.storbinary("STOR pic.jpg", f).startswith("226"))
        camera.quit()
        self.assert_recorded(1)

        log = s.log_text()
        self.assertEqual(log.count("Not logged in, user or password incorrect! (127.0.0.3)"), 1, log)
        self.assertEqual(log.count("CFTPServer: connection from 127.0.0.3 refused (too many failed logins)"), 1, log)
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
