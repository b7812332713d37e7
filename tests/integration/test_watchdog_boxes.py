"""The watchdog program without the station beside it, on a virtual display: the start
failure is logged at the start and at every check, and the unattended screen shows one
box, not one a check."""

import os
import shutil
import time
import unittest

from station import XServer
from watchdog import WatchdogTestCase

FAILED = "Kavorn.exe の起動に失敗しました。"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class WatchdogBoxTest(WatchdogTestCase):
    def setUp(self):
        super().setUp()
        self.x = XServer()
        self.addCleanup(self.x.close)

    def boxes(self):
        return self.x.xdotool("search", "--onlyvisible", "--class", "KavornMaster")

    def test_missing_station_is_told_at_every_check_in_one_box(self):
        dog = self.watchdog(display=self.x.display, tick_ms=50)  # a check every 3 s
        # The watchdog alone in a folder of its own: no Kavorn beside it.
        folder = os.path.join(dog.station.root, "bin")
        os.makedirs(folder)
        dog.binary = shutil.copy(dog.binary, folder)
        dog.start()
        self.assertTrue(dog.wait_for(lambda: dog.log_lines().count(FAILED) >= 3, 30), dog.log_text())
        self.assertEqual(dog.log_lines()[0], "起動")
        self.assertEqual(set(dog.log_lines()[1:]), {FAILED})
        self.assertEqual(len(self.boxes()), 1, "one box however many checks failed")
        self.assertIsNone(dog.process.poll())

        # Closed by the operator, the next failure opens it again.
        self.x.xdotool("windowfocus", "--sync", self.boxes()[0])
        self.x.xdotool("key", "--clearmodifiers", "Return")
        self.assertTrue(dog.wait_for(lambda: not self.boxes(), 5))
        self.assertTrue(dog.wait_for(lambda: len(self.boxes()) == 1, 10), "no box at the next failure")
        time.sleep(1)
        self.assertEqual(len(self.boxes()), 1)
        self.assertLess(dog.terminate(), 5.0)
        self.assertEqual(dog.process.returncode, 0)


if __name__ == "__main__":
    unittest.main()
