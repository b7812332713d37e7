"""The FTP server of the running station: started at start-up by RECFTP, a picture
uploaded by curl recorded in both folders, and every session ended within the five
seconds of either exit path (SIGTERM, and the operator's 終了 on a virtual display)
while clients are connected, an account added in 登録 -> FTPユーザ that logs in
without a restart, and the toolbar's FTP switch."""

import ftplib
import os
import socket
import subprocess
import time
import unittest

from fixtures import datafiles
from station import Station, XServer, pause, patience
from test_maps import Picture

TITLE = "Vesk Kavorn v2.08"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def prepare_station(display=None, ini=b"", recftp=1, more_accounts=()):
    """A station whose FTP server listens on a free loopback port, with the account
    cam1 (password pw1) and the (name, password) pairs of more_accounts recording into
    rec/ and mirror/ of its root: (station, rec, mirror, port)."""
    s = Station(display=display)
    rec = os.path.join(s.root, "rec")
    mirror = os.path.join(s.root, "mirror")
    os.makedirs(rec)
    os.makedirs(mirror)
    records = [{"headerName": b"", "spareText": b"", "name": name.encode(), "password": password.encode(),
                "loginRefused": 0, "homeDir": rec.encode(), "mirrorDir": mirror.encode(), "downloadRight": 1,
                "uploadRight": 1, "thirdRight": 0, "deleteRight": 0, "makeDirRight": 0}
               for name, password in (("cam1", "pw1"),) + tuple(more_accounts)]
    with open(os.path.join(s.home, "users.dat"), "wb") as f:
        f.write(datafiles.encode_file("users", records, "1.00"))
    with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
        f.write(b"[INIT]\r\nRECFTP=%d\r\nCTLVIEW=1\r\n" % recftp + ini)
    port = free_port()
    s.env["KAVORN_FTP_LISTEN"] = "127.0.0.1:%d" % port
    return s, rec, mirror, port


def ftp_listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as c:
            return c.recv(100).startswith(b"220 ")
    except OSError:
        return False


class FtpStationTest(unittest.TestCase):
    def setUp(self):
        self.x = None
        self.station = None

    def tearDown(self):
        if self.station:
            self.station.close()
        if self.x:
            self.x.close()

    def prepare(self, display=None, ini=b"", recftp=1):
        s, self.rec, self.mirror, self.port = prepare_station(display, ini, recftp)
        self.station = s
        return s

    def main_window(self, s):
        window = self.x.wait_main_window(s, 20)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def dialog(self, s, title, but=()):
        found = []

        def shown():
            found[:] = [w for w in self.x.visible_windows(title) if w not in but]
            return bool(found)

        self.assertTrue(s.wait_for(shown, 15), "no window %r" % title)
        self.x.xdotool("windowfocus", "--sync", found[0])
        pause(0.3)
        return found[0]

    def keys(self, *keys):
        for key in keys:
            self.x.xdotool("key", "--clearmodifiers", key)
            pause(0.15)

    def screenshot(self, height=778):
        """The top rows of the display, as wide as the main window."""
        return Picture(subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "1084x%d" % height, "-i",
             self.x.display + "+0,0", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"],
            env=dict(os.environ, DISPLAY=self.x.display), capture_output=True, timeout=patience(30), check=True).stdout)

    def switch_position(self):
        """The middle of the FTP switch's icon, the only green one in the toolbar."""
        shot = self.screenshot(80)
        green = [(x, y) for y in range(20, shot.height) for x in range(shot.width)
                 if shot.pixel(x, y)[1] > 120 and max(shot.pixel(x, y)[0], shot.pixel(x, y)[2]) < 100]
        self.assertTrue(green, "no FTP switch in the toolbar")
        return sum(x for x, _ in green) // len(green), sum(y for _, y in green) // len(green)

    def listening(self):
        return ftp_listening(self.port)

    def wait_listening(self, s):
        self.assertTrue(s.wait_for(self.listening, 20), "the FTP server did not start")

    def clients(self):
        """An idle logged-in client, and one left waiting for its passive data connection."""
        idle = ftplib.FTP()
        idle.connect("127.0.0.1", self.port, timeout=patience(30))
        idle.login("cam1", "pw1")
        waiting = ftplib.FTP()
        waiting.connect("127.0.0.1", self.port, timeout=patience(30))
        waiting.login("cam1", "pw1")
        waiting.sendcmd("PASV")
        self.assertTrue(waiting.sendcmd("STOR later.jpg").startswith("150"))
        return idle, waiting

    def assert_closed(self, client):
        client.sock.settimeout(patience(5))
        self.assertEqual(client.sock.recv(100), b"", "the session was not ended")
        client.close()

    def test_upload_recorded_and_sigterm_ends_every_session(self):
        s = self.prepare()
        s.start()
        self.wait_listening(s)
        picture = os.path.join(s.root, "pic.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1",
                        picture], check=True, timeout=patience(60))
        subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-T", picture, "ftp://127.0.0.1:%d/" % self.port],
                       check=True, timeout=patience(60))
        with open(picture, "rb") as f:
            jpeg = f.read()
        for folder in (self.rec, self.mirror):
            names = [n for n in os.listdir(folder) if n.endswith(".mjp")]
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(folder, names[0]), "rb") as f:
                data = f.read()
            self.assertEqual(data[:15], b" " * 15)
            self.assertEqual(data[69:81], b"--myboundary")
            self.assertEqual(data[81:], jpeg)

        idle, waiting = self.clients()
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assert_closed(idle)
        self.assert_closed(waiting)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_closing_the_window_ends_every_session(self):
        self.x = XServer()
        s = self.prepare(self.x.display)
        s.start()
        self.wait_listening(s)
        idle, waiting = self.clients()
        self.x.xdotool("windowfocus", "--sync", self.main_window(s))
        self.x.xdotool("key", "--clearmodifiers", "alt+f")  # ファイル(&F)
        pause(0.3)
        begin = time.monotonic()
        self.x.xdotool("key", "--clearmodifiers", "x")  # 終了(&X)
        s.process.wait(timeout=patience(10))
        self.assertLess(time.monotonic() - begin, 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assert_closed(idle)
        self.assert_closed(waiting)

    def show_ftp_page(self, main):
        """Turns the left bar's tabs to the FTP page with the wheel (three pages on) and
        checks that it shows: its connection count, a white field over 100 columns wide
        in the page's first rows, which no page before it has."""
        shot = self.screenshot()
        run, page_top = 0, None
        for y in range(30, 400):  # the bar's dark page begins below its tab strip
            run = run + 1 if max(shot.pixel(5, y)) < 40 else 0
            if run == 15:
                page_top = y - 14
                break
        self.assertIsNotNone(page_top, "the left bar was not found")
        for _ in range(3):
            self.x.xdotool("mousemove", "--window", main, "60", str(page_top - 10), "click", "5")
            pause(0.3)

        def count_field_shown():
            shot = self.screenshot()
            return any(all(min(shot.pixel(x, y)) > 230 for x in range(100, 200))
                       for y in range(page_top, page_top + 100))

        self.assertTrue(self.station.wait_for(count_field_shown, 10), "the FTP page did not show")
        return page_top

    def started_on_the_ftp_page(self):
        """The station on a display of its own, listening, its left bar on the FTP page;
        the station, its main window and the page's top row."""
        self.x = XServer()
        s = self.prepare(self.x.display)
        s.start()
        self.wait_listening(s)
        main = self.main_window(s)
        return s, main, self.show_ftp_page(main)

    def send_user(self, connection, name):
        """USER name on a new connection: no login is needed for the line and the 331
        that echoes it to reach the page's status line."""
        reader = connection.makefile("rb")
        self.assertTrue(reader.readline().startswith(b"220 "))
        connection.sendall(b"USER " + name + b"\r\n")
        self.assertEqual(reader.readline(), b"331 Password required for " + name + b"\r\n")
        pause(0.5)  # the page has taken the line

    def menu_windows(self, but):
        """The station's visible windows other than those in but (a menu that opened)."""
        return [w for w in self.x.xdotool("search", "--onlyvisible", "--classname", "Kavorn") if w not in but]

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_a_user_name_of_nested_tables_leaves_the_window_answering(self):
        s, main, _ = self.started_on_the_ftp_page()
        shown = self.x.xdotool("search", "--onlyvisible", "--classname", "Kavorn")

        with socket.create_connection(("127.0.0.1", self.port), timeout=patience(10)) as c:
            self.send_user(c, b"<table><tr><td>" * 40 + b"X")
            self.x.xdotool("windowfocus", "--sync", main)
            begin = time.monotonic()
            self.x.xdotool("key", "--clearmodifiers", "alt+f")  # ファイル(&F)
            self.assertTrue(s.wait_for(lambda: self.menu_windows(shown), 5), "the menu did not open")
            self.assertLess(time.monotonic() - begin, 1.0)
            self.x.xdotool("key", "--clearmodifiers", "Escape")
        self.assertLess(s.terminate(), 5.0)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_a_long_status_line_is_shown_whole_as_plain_text_in_its_tooltip(self):
        s, main, page_top = self.started_on_the_ftp_page()
        with socket.create_connection(("127.0.0.1", self.port), timeout=patience(10)) as c:
            self.send_user(c, b"<font color=red>" + b"R" * 12 + b"</font>" + b"x" * 60)
            self.x.xdotool("windowfocus", "--sync", main)  # tooltips show in the active window
            shown = self.menu_windows([])
            # The status line lies 62 to 80 rows below the page's top.
            self.x.xdotool("mousemove", "--window", main, "80", str(page_top + 71))
            tips = []
            self.assertTrue(s.wait_for(lambda: tips.extend(self.menu_windows(shown)) or tips, 10), "no tooltip")
            pause(0.5)
            self.assertIn("_NET_WM_WINDOW_TYPE_TOOLTIP", self.x.xprop("-id", tips[0], "_NET_WM_WINDOW_TYPE"))
            x, y = self.x.position(tips[0])
            w, h = self.x.geometry(tips[0])
            shot = self.screenshot(y + h)
            inside = [shot.pixel(i, j) for j in range(y + 2, y + h - 2) for i in range(x + 2, min(x + w, 1084) - 2)]
            self.assertTrue(any(sum(p) < 3 * 100 for p in inside), "the tooltip shows no text")
            red = [p for p in inside if p[0] > 150 and p[1] < 90 and p[2] < 90]
            self.assertEqual(red, [], "the tooltip took the client's markup")
            self.assertGreater(w, 244, "the tooltip holds more than the bar shows")
        self.assertLess(s.terminate(), 5.0)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_account_added_in_the_dialog_logs_in_at_once(self):
        self.x = XServer()
        s = self.prepare(self.x.display, b"HOMED=%s\r\nMIRRORD=%s\r\n" % (b"/nowhere", b"/nowhere"))
        s.start()
        self.wait_listening(s)
        self.x.xdotool("windowfocus", "--sync", self.main_window(s))
        self.keys("alt+e", "f")  # 登録(&E) -> FTPユーザ(&F)
        listing = self.dialog(s, "FTP ユーザ一覧")
        # The list, the four fields shown, then 追加.
        self.keys("Tab", "Tab", "Tab", "Tab", "Tab", "space")
        self.dialog(s, "FTP ユーザ", but=[listing])
        self.x.xdotool("type", "--delay", "20", "cam9")
        self.keys("Tab")
        self.x.xdotool("type", "--delay", "20", "pw9")
        # The home and mirror fields start with the settings' folders: replaced.
        self.keys("Tab", "ctrl+a")
        self.x.xdotool("type", "--delay", "20", self.rec)
        self.keys("Tab", "ctrl+a", "BackSpace", "Return")

        path = os.path.join(s.home, "users.dat")

        def saved():
            try:
                with open(path, "rb") as f:
                    return len(datafiles.decode_file("users", f.read())[1]) == 2
            except (OSError, ValueError):
                return False

        self.assertTrue(s.wait_for(saved, 10), "the account was not saved")
        with open(path, "rb") as f:
            added = datafiles.decode_file("users", f.read())[1][1]
        self.assertEqual((added["name"], added["homeDir"], added["mirrorDir"]), (b"cam9", self.rec.encode(), b""))
        self.assertEqual((added["downloadRight"], added["uploadRight"], added["deleteRight"]), (1, 1, 0))
        self.assertTrue(added["password"].startswith(b"{KVP1}"), added["password"])
        self.keys("Escape")  # 終了 of the list

        # The server knows the account without a restart.
        picture = os.path.join(s.root, "pic.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
                        picture], check=True, timeout=patience(60))
        subprocess.run(["curl", "-sS", "--user", "cam9:pw9", "-T", picture, "ftp://127.0.0.1:%d/" % self.port],
                       check=True, timeout=patience(60))
        names = [n for n in os.listdir(self.rec) if n.endswith(".mjp")]
        self.assertEqual(len(names), 1, names)
        self.assertTrue(names[0].startswith("cam9_"), names)
        with open(picture, "rb") as f:
            jpeg = f.read()
        with open(os.path.join(self.rec, names[0]), "rb") as f:
            self.assertEqual(f.read()[81:], jpeg)
        self.assertEqual(os.listdir(self.mirror), [])
        self.assertLess(s.terminate(), 5.0)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_a_passive_upload_killed_midway_leaves_no_frame_and_the_window_answers(self):
        """curl killed in the middle of a passive upload: nothing in either folder, the
        window's menu opens within a second, and the next whole upload is the only frame."""
        self.x = XServer()
        s = self.prepare(self.x.display)
        s.start()
        self.wait_listening(s)
        main = self.main_window(s)
        picture = os.path.join(s.root, "big.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=1600x1200", "-frames:v", "1",
                        "-q:v", "2", picture], check=True, timeout=patience(60))
        with open(picture, "rb") as f:
            jpeg = f.read()
        # Larger than what curl sends at once (64 KB), within the frame limit.
        self.assertTrue(70000 < len(jpeg) < 102000, len(jpeg))
        # 10 KB a second in passive mode after the first 64 KB, killed after 1.5 s.
        curl = subprocess.Popen(["curl", "-sS", "--limit-rate", "10k", "--user", "cam1:pw1", "-T", picture,
                                 "ftp://127.0.0.1:%d/" % self.port], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        self.assertIsNone(curl.poll(), "the upload ended before it was killed")
        curl.kill()
        curl.wait(timeout=patience(10))
        pause(1.0)  # the server sees the data connection's end at once

        # The window answers: its file menu opens within a second.
        windows = set(self.x.xdotool("search", "--onlyvisible", "--pid", str(s.process.pid)))
        self.x.xdotool("windowfocus", "--sync", main)
        begin = time.monotonic()
        self.x.xdotool("key", "--clearmodifiers", "alt+f")
        opened = s.wait_for(
            lambda: bool(set(self.x.xdotool("search", "--onlyvisible", "--pid", str(s.process.pid))) - windows), 1.0)
        took = time.monotonic() - begin
        self.x.xdotool("key", "--clearmodifiers", "Escape")
        self.assertTrue(opened, "no menu within a second")
        self.assertLess(took, 1.0)

        for folder in (self.rec, self.mirror):
            self.assertEqual([n for n in os.listdir(folder) if n.endswith(".mjp")], [], folder)
        # A whole upload afterwards is the only frame, in both folders.
        subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-T", picture, "ftp://127.0.0.1:%d/" % self.port],
                       check=True, timeout=patience(60))
        for folder in (self.rec, self.mirror):
            names = [n for n in os.listdir(folder) if n.endswith(".mjp")]
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(folder, names[0]), "rb") as f:
                self.assertEqual(f.read()[81:], jpeg)
        self.assertLess(s.terminate(), 5.0)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_the_toolbar_switch_starts_and_stops_the_server(self):
        self.x = XServer()
        s = self.prepare(self.x.display, recftp=0)
        s.start()
        main = self.main_window(s)
        pause(1)
        self.assertFalse(self.listening(), "RECFTP=0 started the server")
        x, y = self.switch_position()
        ini_path = os.path.join(s.home, "Kavorn.ini")

        def saved(line):
            with open(ini_path, "rb") as f:
                return line in f.read()

        self.x.click(main, x, y)  # FTP OFF -> FTP ON
        self.wait_listening(s)
        self.assertTrue(s.wait_for(lambda: saved(b"RECFTP=1\r\n"), 10), "the switch was not saved")
        client = ftplib.FTP()
        client.connect("127.0.0.1", self.port, timeout=patience(30))
        client.login("cam1", "pw1")
        self.x.click(main, x, y)  # FTP ON -> FTP OFF: the client goes with the server
        self.assert_closed(client)
        self.assertFalse(self.listening())
        self.assertTrue(s.wait_for(lambda: saved(b"RECFTP=0\r\n"), 10), "the switch was not saved")
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
