"""The watchdog program with the real station: start, restart of a hung station and of
one that crashed, a station started before it, a second copy and the end of both."""

import os
import signal
import time
import unittest

from station import patience
from watchdog import WatchdogTestCase, process_alive

STARTED = "Kavorn.exeを起動しました"
QUIT = "Kavorn終了メッセージ送信"
FORCED = "Kavornが終了メッセージで終了しないため強制終了"
RESTART = "Kavornからの通知停止により、再起動を実施"
ENDED = "Kavornが終了していたため、再起動を実施"


class WatchdogTest(WatchdogTestCase):
    def setUp(self):
        super().setUp()
        self.stopped = []

    def tearDown(self):
        for pid in self.stopped:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        super().tearDown()

    def stop_process(self, pid):
        os.kill(pid, signal.SIGSTOP)
        self.stopped.append(pid)

    def test_starts_the_station_restarts_a_hung_one_and_ends_both(self):
        dog = self.watchdog()
        dog.start()
        self.assertTrue(dog.wait_for(lambda: STARTED in dog.log_lines()), dog.log_text())
        first = dog.station_pid()
        self.assertTrue(first)
        self.assertEqual(dog.log_lines(), ["起動", STARTED])

        # A second copy ends at once and starts nothing.
        begin = time.monotonic()
        second = dog.spawn()
        self.assertEqual(second.wait(timeout=patience(10)), 0)
        self.assertLess(time.monotonic() - begin, patience(5.0))
        self.assertIsNone(dog.process.poll())

        # One whole window (6 s at the short tick) with datagrams: nothing happens.
        time.sleep(8)
        self.assertEqual(dog.station_pid(), first)
        self.assertEqual(dog.log_lines(), ["起動", STARTED])

        # The station hangs: SIGTERM, SIGKILL after 5 s, 3 s pause, a new station.
        self.stop_process(first)
        self.assertTrue(dog.wait_for(lambda: dog.station_pid() not in (0, first), 45), dog.log_text())
        self.assertFalse(process_alive(first))
        self.assertTrue(dog.wait_for(lambda: dog.log_lines().count(STARTED) == 2, 15), dog.log_text())
        self.assertEqual(dog.log_lines(), ["起動", STARTED, QUIT, FORCED, RESTART, STARTED])

        # SIGTERM of the watchdog ends the station and itself within 5 s.
        new = dog.station_pid()
        self.assertLess(dog.terminate(), 5.0)
        self.assertEqual(dog.process.returncode, 0)
        self.assertFalse(process_alive(new))
        self.assertEqual(dog.log_lines()[-1], QUIT)
        self.assertIn("停止", dog.station.log_text(), "the station ran its exit steps")

    def test_a_station_that_crashed_is_logged_as_ended_and_started_again(self):
        dog = self.watchdog()
        dog.start()
        self.assertTrue(dog.wait_for(lambda: STARTED in dog.log_lines()), dog.log_text())
        first = dog.station_pid()
        os.kill(first, signal.SIGKILL)
        self.assertTrue(dog.wait_for(lambda: dog.station_pid() not in (0, first), 30), dog.log_text())
        self.assertTrue(dog.wait_for(lambda: dog.log_lines().count(STARTED) == 2, 15), dog.log_text())
        self.assertEqual(dog.log_lines(), ["起動", STARTED, ENDED, STARTED])
        self.assertLess(dog.terminate(), 5.0)

    def test_station_started_before_the_watchdog_is_watched_too(self):
        dog = self.watchdog()
        station = dog.station
        station.env["KAVORN_TEST_ALIVE_PORT"] = str(dog.port)  # it speaks to this watchdog
        station.start()
        self.assertTrue(dog.wait_for(lambda: dog.station_pid() == station.process.pid, 20))
        dog.start()
        # The watchdog's own copy ends on the station's lock; the running one is kept.
        time.sleep(10)
        self.assertEqual(dog.station_pid(), station.process.pid)
        self.assertEqual(dog.log_lines(), ["起動"])

        self.stop_process(station.process.pid)
        self.assertEqual(station.process.wait(timeout=patience(45)), -signal.SIGKILL)
        self.assertTrue(dog.wait_for(lambda: dog.station_pid() not in (0, station.process.pid), 15), dog.log_text())
        self.assertTrue(dog.wait_for(lambda: STARTED in dog.log_lines(), 15), dog.log_text())
        self.assertEqual(dog.log_lines(), ["起動", QUIT, FORCED, RESTART, STARTED])


if __name__ == "__main__":
    unittest.main()
