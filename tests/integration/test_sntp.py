"""The station's SNTP server and client in the running program, against real peers.

The station listens on a free loopback port (KAVORN_SNTP_LISTEN) and its client asks
a chronyd of the test's own (KAVORN_SNTP_QUERY_PORT). The program runs without the
right to set the clock, so that nothing here can change this machine's time.
"""

import glob
import json
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from station import Station, XServer, pause, patience

TITLE = "Vesk Kavorn v2.08"
TOOLS = os.environ.get("KAVORN_TOOLS_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
PYTHON = os.environ.get("KAVORN_PYTHON", sys.executable)
CHRONYD = "/usr/sbin/chronyd" if os.path.exists("/usr/sbin/chronyd") else "chronyd"
CAP_SYS_TIME = 25
# libfaketime moves the wall clock of the station alone, never the machine's.
FAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))), "")
NTP_1970 = 2208988800  # 1970-01-01 in seconds since 1900
# Two chronyd of parallel tests would share the default command sockets.
NO_COMMAND_SOCKETS = "cmdport 0\nbindcmdaddress /\n"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ntpdig(port):
    """ntpdig's JSON report of one query, or None when it got no answer."""
    wait = str(math.ceil(patience(2)))  # whole seconds
    result = subprocess.run([PYTHON, os.path.join(TOOLS, "ntpdig_on_port.py"), str(port), "-t", wait, "-j", "127.0.0.1"],
                            capture_output=True, text=True, timeout=patience(30))
    for line in result.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    return None


def chrony_user():
    return ["-u", "root"] if os.geteuid() == 0 else []


def chrony_server_command():
    """chronyd serves only as root: another user runs it as the root of a user namespace
    of its own, which has no right over this machine's clock."""
    if os.geteuid() == 0:
        return [CHRONYD, "-u", "root"]
    return ["unshare", "--user", "--map-root-user", CHRONYD, "-u", "root"]


def chronyd_offset(port, folder):
    """The offset chronyd -Q measured against the server (it never sets the clock)."""
    conf = os.path.join(folder, "client.conf")
    with open(conf, "w") as f:
        f.write("server 127.0.0.1 port %d iburst maxsamples 1\n%spidfile %s/client.pid\ndriftfile %s/client.drift\n"
                % (port, NO_COMMAND_SOCKETS, folder, folder))
    result = subprocess.run([CHRONYD, "-Q", "-f", conf, "-t", str(math.ceil(patience(15)))] + chrony_user(),
                            capture_output=True, text=True, timeout=patience(40))
    m = re.search(r"wrong by (-?[0-9.]+) seconds", result.stdout + result.stderr)
    return float(m.group(1)) if m else None


class SntpStation(Station):
    """The station started without CAP_SYS_TIME when the test runs as root."""

    def spawn(self):
        prefix = []
        if os.geteuid() == 0:
            prefix = ["setpriv", "--bounding-set", "-sys_time", "--inh-caps", "-sys_time", "--"]
        return subprocess.Popen(prefix + [self.binary], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def may_set_clock(self):
        # Once setpriv has made way for the program.
        exe = os.path.realpath(self.binary)
        self.wait_for(lambda: os.path.realpath("/proc/%d/exe" % self.process.pid) == exe, 10)
        with open("/proc/%d/status" % self.process.pid) as f:
            caps = dict(line.split(":", 1) for line in f if line.startswith("Cap"))
        return any(int(caps[k], 16) & (1 << CAP_SYS_TIME) for k in ("CapEff", "CapPrm", "CapInh", "CapAmb"))


@unittest.skipUnless(shutil.which("ntpdig") and shutil.which(CHRONYD), "needs ntpdig and chronyd (scripts/install-deps.sh)")
class SntpTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kavorn-sntp-")
        self.closers = []

    def tearDown(self):
        for close in reversed(self.closers):
            close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def station(self, ini, display=None, **env):
        s = SntpStation(display=display)
        s.env.update(env)
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(ini.encode("cp932"))
        self.closers.append(s.close)
        return s

    def chrony_server(self):
        """chronyd -x (never sets the clock) serving local stratum 10 on a loopback port."""
        port = free_udp_port()
        conf = os.path.join(self.folder, "server.conf")
        with open(conf, "w") as f:
            f.write("port %d\nbindaddress 127.0.0.1\nlocal stratum 10\nallow 127.0.0.1\n%s"
                    "pidfile %s/server.pid\ndriftfile %s/server.drift\n" % (port, NO_COMMAND_SOCKETS, self.folder, self.folder))
        process = subprocess.Popen(chrony_server_command() + ["-x", "-d", "-f", conf], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def stop():
            process.terminate()
            process.wait(timeout=patience(10))

        self.closers.append(stop)
        deadline = time.monotonic() + patience(15)
        while time.monotonic() < deadline:
            report = ntpdig(port)
            if report and report.get("stratum") == 10:
                return port
        self.fail("chronyd did not serve")

    def test_server_started_at_start_up_answers_ntpdig_and_chronyd_and_ends_with_the_program(self):
        port = free_udp_port()
        s = self.station("[INIT]\r\nSNTPS=1\r\n", KAVORN_SNTP_LISTEN="127.0.0.1:%d" % port)
        s.start()
        # The network camera bar starts it on its first tick after the start-up picture.
        reports = []
        self.assertTrue(s.wait_for(lambda: reports.append(ntpdig(port)) or reports[-1], 30), "no answer")
        self.assertLess(abs(reports[-1]["offset"]), 0.1, reports[-1])
        self.assertEqual(reports[-1]["stratum"], 10)
        offset = chronyd_offset(port, self.folder)
        self.assertIsNotNone(offset, "chronyd did not accept the station's time")
        self.assertLess(abs(offset), 0.1)
        log = s.log_text()
        self.assertIn("SntpSever: sntp packet recv", log)
        self.assertIn("SntpSever: sntp response send", log)

        # Short datagrams get nothing back, and their lines are folded.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.settimeout(0.5)
            for _ in range(50):
                probe.sendto(b"\x1b", ("127.0.0.1", port))
            with self.assertRaises(socket.timeout):
                probe.recvfrom(1024)
        self.assertIsNotNone(ntpdig(port), "a whole request after them is answered")
        log = s.log_text()
        self.assertEqual(log.count("SntpSever: sntp packet too short"), 1, log)
        self.assertEqual(log.count("SntpSever: sntp packet recv\r\n"), 1, log)

        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assertIsNone(ntpdig(port), "the server ended with the program")

    def keys(self, window, *names):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in names:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.2)

    def boxes(self):
        """The message boxes: windows of the station's caption besides the main window."""
        return [w for w in self.x.visible_windows(TITLE) if w != self.main]

    def dialog_test(self, ini, **env):
        """Starts the station on a display of its own, opens 設定 -> 時刻同期, turns the clock
        setting on, types the server 127.0.0.1 and 5 days and presses テスト. Returns the
        station and the dialog once the reply has reached the clock setter (refused without
        the right) and the test's box is closed."""
        self.x = XServer()
        self.closers.append(self.x.close)
        s = self.station(ini, display=self.x.display, **env)
        s.start()
        if s.may_set_clock():
            self.skipTest("the program could set this machine's clock")
        windows = []
        self.assertTrue(s.wait_for(lambda: windows.extend(
            w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == (1084, 778)) or windows, 15),
            "no main window")
        self.main = windows[0]

        # 設定(&S) -> 時刻同期(&T): the dialog opens with the check box focused.
        self.keys(self.main, "alt+s", "t")
        dialogs = []
        self.assertTrue(s.wait_for(lambda: dialogs.extend(self.x.visible_windows("SNTP Client")) or dialogs, 10),
                        "no dialog")
        self.keys(dialogs[0], "space", "Tab", "ctrl+a")
        self.x.xdotool("type", "--delay", "30", "127.0.0.1")
        self.keys(dialogs[0], "Tab", "ctrl+a", "5", "Tab", "Tab", "Tab", "space")  # past 設定 and キャンセル to テスト

        self.assertTrue(s.wait_for(lambda: "CSntpClient(test): SetLocalTime error" in s.log_text(), 20), s.log_text())
        self.assertIn("CSntpClient: sendto [127.0.0.1]", s.log_text())
        self.assertNotIn("reply dropped", s.log_text())
        found = []
        self.assertTrue(s.wait_for(lambda: found.extend(self.boxes()) or found, 10), "no message box")
        self.keys(found[0], "Return")
        self.assertTrue(s.wait_for(lambda: not self.boxes(), 10))
        return s, dialogs[0]

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_dialog_test_asks_chronyd_and_ok_stores_the_settings_and_starts_the_server(self):
        query_port = self.chrony_server()
        listen_port = free_udp_port()
        s, dialog = self.dialog_test("[INIT]\r\nSNTPC=0\r\nSNTPS=0\r\nSNTPWAIT=1\r\n",
                                     KAVORN_SNTP_LISTEN="127.0.0.1:%d" % listen_port,
                                     KAVORN_SNTP_QUERY_PORT=str(query_port))

        # 設定 stores the fields, writes the file and starts the server, the switch left off.
        self.keys(dialog, "Return")
        ini_path = os.path.join(s.home, "Kavorn.ini")

        def saved():
            with open(ini_path, "rb") as f:
                return "SNTPSERVERADR=127.0.0.1\r\n" in f.read().decode("cp932")

        self.assertTrue(s.wait_for(saved, 10), "the dialog's OK did not save")
        with open(ini_path, "rb") as f:
            ini = f.read().decode("cp932")
        for line in ("SNTPC=1\r\n", "SNTPWAIT=5\r\n", "SNTPS=0\r\n"):
            self.assertIn(line, ini)
        report = ntpdig(listen_port)
        self.assertIsNotNone(report, "the server did not start")
        self.assertLess(abs(report["offset"]), 0.1)
        self.assertLess(s.terminate(), 5.0)

    def fake_sntp_server(self, *args):
        """tools/fake_sntp_server.py and its port; requests() ends it and gives the
        requests it read."""
        fake = subprocess.Popen([PYTHON, os.path.join(TOOLS, "fake_sntp_server.py")] + list(args),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        lines = []

        def requests():
            if not fake.stdin.closed:
                fake.stdin.close()
                fake.wait(timeout=patience(10))
                lines.extend(fake.stdout.read().splitlines())
                fake.stdout.close()
            return [line for line in lines if line.startswith("REQUEST ")]

        self.closers.append(requests)
        return int(fake.stdout.readline().split()[1]), requests

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_dialog_test_then_cancel_keeps_nothing_that_was_typed(self):
        query_port, _ = self.fake_sntp_server("--behaviour", "good")
        s, dialog = self.dialog_test("[INIT]\r\nSNTPC=0\r\nSNTPS=0\r\nSNTPWAIT=1\r\nSNTPSERVERADR=time.example.org\r\n",
                                     KAVORN_SNTP_QUERY_PORT=str(query_port))

        # キャンセル, then 設定保存: the file keeps what it had.
        self.keys(dialog, "Escape")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("SNTP Client"), 10), "the dialog stayed")
        self.keys(self.main, "ctrl+s")
        self.assertTrue(s.wait_for(self.boxes, 10), "no saved-settings box")
        with open(os.path.join(s.home, "Kavorn.ini"), "rb") as f:
            ini = f.read().decode("cp932")
        for line in ("SNTPC=0\r\n", "SNTPWAIT=1\r\n", "SNTPSERVERADR=time.example.org\r\n"):
            self.assertIn(line, ini)
        self.assertLess(s.terminate(), 5.0)

    def test_polling_schedule_asks_chronyd_on_its_first_tick_and_not_again_within_the_day(self):
        query_port = self.chrony_server()
        # 50 ms polling ticks: 200 of them pass below, far short of SNTPWAIT's day.
        s = self.station("[INIT]\r\nSNTPC=1\r\nSNTPS=0\r\nSNTPWAIT=1\r\nSNTPSERVERADR=127.0.0.1\r\n",
                         KAVORN_SNTP_QUERY_PORT=str(query_port), KAVORN_TEST_POLING_TICK_MS="50")
        s.start()
        if s.may_set_clock():
            self.skipTest("the program could set this machine's clock")
        # chronyd's reply reaches the clock setter, which is refused without the right.
        self.assertTrue(s.wait_for(lambda: "CSntpClient: SetLocalTime error" in s.log_text(), 20), s.log_text())
        log = s.log_text()
        self.assertEqual(log.count("CSntpClient: SntpClientThread start"), 1, log)
        self.assertIn("CSntpClient: sendto [127.0.0.1]", log)
        self.assertNotIn("reply dropped", log)
        self.assertNotIn("CSntpClient(test)", log, "a scheduled run, not the dialog's test")
        time.sleep(10)
        self.assertEqual(s.log_text().count("CSntpClient: SntpClientThread start"), 1, "the next run is a day away")
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)

    def test_polling_schedule_refuses_a_time_decades_off_or_far_from_the_clock_and_never_tries_to_set_it(self):
        # Times from the machine's clock, which is the station's: the era nearest it reads
        # the seconds of 60 years back, which are also those of 76 years on, as 60 years back.
        now = int(time.time())
        back = now - 60 * 365 * 86400
        cases = [
            ("60 years back, or 76 on", (back + NTP_1970) % 2**32,
             r"CSntpClient: offered time %s UTC refused \(before the build date \d{4}-\d\d-\d\d\)"
             % time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(back))),
            ("a day on", (now + 86400 + NTP_1970) % 2**32,
             r"CSntpClient: offered time [-0-9: ]+ UTC refused \(86[34]\d\d s from the station's clock, more than 1000 s\)"),
        ]
        for what, seconds, refusal in cases:
            with self.subTest(what):
                query_port, requests = self.fake_sntp_server("--behaviour", "good", "--receive-seconds", str(seconds))
                s = self.station("[INIT]\r\nSNTPC=1\r\nSNTPS=0\r\nSNTPWAIT=1\r\nSNTPSERVERADR=127.0.0.1\r\n",
                                 KAVORN_SNTP_QUERY_PORT=str(query_port), KAVORN_TEST_POLING_TICK_MS="50")
                s.start()
                if s.may_set_clock():
                    self.skipTest("the program could set this machine's clock")
                self.assertTrue(s.wait_for(lambda: re.search(refusal, s.log_text()), 20), s.log_text())
                self.assertLess(s.terminate(), 5.0)
                log = s.log_text()
                self.assertEqual(len(re.findall("CSntpClient: offered time", log)), 1, log)
                self.assertNotIn("SetLocalTime", log, "the clock was not asked")
                self.assertEqual(len(requests()), 1, "the server's answer is not asked again")

    @unittest.skipUnless(FAKETIME, "needs libfaketime (scripts/install-deps.sh)")
    def test_polling_schedule_of_a_clock_back_at_1970_takes_a_time_after_2038(self):
        # The station's clock has fallen back to 1970 and the server offers 2040-01-01,
        # whose stamp seconds near 1970 would read as 1904: read near the build date, the
        # time is taken, and only the missing right stops the clock's setting.
        offered = 2208988800  # 2040-01-01 00:00:00 UTC
        query_port, requests = self.fake_sntp_server("--behaviour", "good",
                                                     "--receive-seconds", str((offered + NTP_1970) % 2**32))
        s = self.station("[INIT]\r\nSNTPC=1\r\nSNTPS=0\r\nSNTPWAIT=1\r\nSNTPSERVERADR=127.0.0.1\r\n",
                         KAVORN_SNTP_QUERY_PORT=str(query_port), KAVORN_TEST_POLING_TICK_MS="50",
                         FAKETIME="@1970-01-02 00:00:00", FAKETIME_DONT_FAKE_MONOTONIC="1")
        s.preload(FAKETIME)
        s.start()
        if s.may_set_clock():
            self.skipTest("the program could set this machine's clock")
        self.assertTrue(s.wait_for(lambda: "CSntpClient: SetLocalTime" in s.log_text(), 20), s.log_text())
        self.assertLess(s.terminate(), 5.0)
        log = s.log_text()
        self.assertIn("1970/1/2 ", log, "the station's clock was not at 1970")
        self.assertIn("CSntpClient: SetLocalTime error", log, "no right to set the clock")
        self.assertNotIn("CSntpClient: offered time", log, "the time was refused")
        self.assertEqual(len(requests()), 1)


if __name__ == "__main__":
    unittest.main()
