"""Starting the built watchdog program beside the station for whole-program tests."""

import os
import signal
import socket
import subprocess
import time
import unittest

from station import Program, Station, patience

STATION_LOCK = "Vesk Kavorn v2.08.lock"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def process_alive(pid):
    """True while pid is a process that has not ended (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class Watchdog(Program):
    """KavornMaster with the program folders of a Station (which it passes on to the
    station it starts), a datagram port of its own and a short check tick."""

    def __init__(self, station=None, tick_ms=100, port=None, display=None):
        self.station = station or Station(display=display)
        self.port = port or free_udp_port()
        self.env = dict(self.station.env)
        self.env.update({"KAVORN_TEST_ALIVE_PORT": str(self.port), "KAVORN_TEST_WATCHDOG_TICK_MS": str(tick_ms)})
        self.binary = os.path.join(os.path.dirname(self.station.binary), "KavornMaster")

    def start(self):
        self.process = self.spawn()
        return self.process

    def spawn(self):
        return subprocess.Popen([self.binary], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_text(self):
        path = self.station.log_path("maslog")
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    def log_lines(self):
        """The texts of the log lines, without their time prefix."""
        return [line.split(" : ", 1)[1] for line in self.log_text().split("\r\n") if " : " in line]

    def station_pid(self):
        """The pid of the running station that holds the lock, or 0."""
        path = os.path.join(self.station.env["XDG_RUNTIME_DIR"], STATION_LOCK)
        try:
            with open(path) as f:
                pid = int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0
        if not pid or not process_alive(pid):
            return 0
        try:
            if os.path.basename(os.readlink("/proc/%d/exe" % pid)) != "Kavorn":
                return 0
        except OSError:
            return 0
        return pid

    def wait_for(self, predicate, timeout=30.0):
        """Polls predicate until it holds, for up to timeout seconds scaled by the time
        factor; the last look decides."""
        deadline = time.monotonic() + patience(timeout)
        while time.monotonic() < deadline:
            if predicate():
                return True
            time.sleep(0.05)
        return predicate()

    def close(self):
        self.end()
        # A station it left behind.
        pid = self.station_pid()
        if pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.station.close()


class WatchdogTestCase(unittest.TestCase):
    """Tests with watchdogs that are all ended, with what they started, at the end."""

    def setUp(self):
        self.dogs = []

    def tearDown(self):
        for dog in self.dogs:
            dog.close()

    def watchdog(self, **kwargs):
        dog = Watchdog(**kwargs)
        self.dogs.append(dog)
        return dog
