"""Start-up, single instance and termination of the whole program."""

import os
import time
import unittest

from station import Station, pause, patience


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.station = Station()

    def tearDown(self):
        self.station.close()

    def test_start_second_instance_and_sigterm(self):
        s = self.station
        s.start()
        self.assertTrue(s.wait_for(lambda: "起動" in s.log_text()), "no start mark in the log")
        self.assertTrue(s.wait_for(lambda: os.path.exists(s.activation_socket())), "no activation socket")

        # A second start ends at once, silently, and leaves the first running.
        begin = time.monotonic()
        second = s.spawn()
        out, _ = second.communicate(timeout=patience(10))
        self.assertEqual(second.returncode, 0)
        self.assertLess(time.monotonic() - begin, patience(5.0))
        self.assertIsNone(s.process.poll())
        self.assertEqual(s.log_text().count("起動"), 1)

        # Let the start-up picture pass, then end it as the watchdog does.
        pause(3.5)
        self.assertIsNone(s.process.poll())
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)
        text = s.log_text()
        self.assertIn("停止", text)
        self.assertLess(text.index("起動"), text.index("停止"))
        self.assertTrue(text.endswith("\r\n"))
        # Nothing saved the settings, so there is no settings file.
        self.assertFalse(os.path.exists(os.path.join(s.home, "Kavorn.ini")))

    def test_sigterm_during_startup_picture(self):
        s = self.station
        s.start()
        self.assertTrue(s.wait_for(lambda: "起動" in s.log_text()))
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assertIn("停止", s.log_text())


if __name__ == "__main__":
    unittest.main()
