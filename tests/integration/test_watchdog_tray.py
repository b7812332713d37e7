"""The watchdog's tray icon in a real notification area on a virtual display: the
right button opens its one-item menu, whose item ends the station and the watchdog."""

import os
import subprocess
import time
import unittest

from station import XServer, patience
from watchdog import Watchdog, process_alive

STARTED = "Kavorn.exeを起動しました"


def tray_host_available():
    try:
        import Xlib  # noqa: F401
    except ImportError:
        return False
    return XServer.available()


@unittest.skipUnless(tray_host_available(), "needs Xvfb, xdotool and python3-xlib (scripts/install-deps.sh)")
class WatchdogTrayTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        tools = os.path.dirname(os.path.abspath(__import__("fake_camera").__file__))
        self.tray = subprocess.Popen(["/usr/bin/python3", os.path.join(tools, "tray_host.py")],
                                     env=dict(os.environ, DISPLAY=self.x.display), stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.tray.stdout.readline().strip(), "READY")
        self.dog = Watchdog(display=self.x.display)

    def tearDown(self):
        self.dog.close()
        self.tray.kill()
        self.tray.wait()
        self.tray.stdout.close()
        self.x.close()

    def popups(self):
        """The watchdog's visible windows other than its icon."""
        return [w for w in self.x.xdotool("search", "--onlyvisible", "--class", "KavornMaster") if w != self.icon]

    def test_menu_item_ends_the_station_and_the_watchdog(self):
        dog = self.dog
        dog.start()
        line = self.tray.stdout.readline().split()
        self.assertEqual(line[0], "DOCK", "the icon did not dock")
        self.icon = line[1]
        self.assertTrue(dog.wait_for(lambda: STARTED in dog.log_lines()), dog.log_text())
        station = dog.station_pid()

        # The left button does nothing.
        self.x.xdotool("mousemove", "--window", self.icon, "10", "10", "click", "1")
        time.sleep(1)
        self.assertEqual(self.popups(), [])

        self.x.xdotool("mousemove", "--window", self.icon, "10", "10", "click", "3")
        self.assertTrue(dog.wait_for(lambda: len(self.popups()) == 1, 10), "no menu")
        menu = self.popups()[0]
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", menu], env=dict(os.environ, DISPLAY=self.x.display),
                             capture_output=True, text=True).stdout
        g = dict(v.split("=", 1) for v in out.split() if "=" in v)
        self.x.xdotool("mousemove", str(int(g["X"]) + int(g["WIDTH"]) // 2), str(int(g["Y"]) + int(g["HEIGHT"]) // 2))
        begin = time.monotonic()
        self.x.xdotool("click", "1")
        # The station ends within the 5 s before the watchdog would kill it, then the watchdog.
        self.assertTrue(dog.wait_for(lambda: not process_alive(station), 5.0))
        self.assertLess(time.monotonic() - begin, 5.0)
        dog.process.wait(timeout=patience(10))
        self.assertEqual(dog.process.returncode, 0)
        self.assertEqual(dog.log_lines(), ["起動", STARTED, "Kavorn終了メッセージ送信"])


if __name__ == "__main__":
    unittest.main()
