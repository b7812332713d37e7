"""The watchdog program with the real station while another program holds its datagram
port: the station keeps running, and its datagrams are exactly the 15 bytes once a
second."""

import socket
import time
import unittest

from station import patience
from watchdog import WatchdogTestCase, process_alive

STARTED = "Kavorn.exeを起動しました"


class WatchdogPortTest(WatchdogTestCase):
    def test_taken_datagram_port_never_kills_the_station(self):
        # Another program holds the port; it gets the station's datagrams instead.
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.bind(("127.0.0.1", 0))
        other.settimeout(patience(5))
        self.addCleanup(other.close)
        dog = self.watchdog(port=other.getsockname()[1], tick_ms=50)
        dog.start()
        self.assertTrue(dog.wait_for(lambda: STARTED in dog.log_lines()), dog.log_text())
        pid = dog.station_pid()

        arrivals = []
        while len(arrivals) < 4:
            payload, sender = other.recvfrom(512)
            arrivals.append(time.monotonic())
            self.assertEqual(payload, b"Notify - Kavorn")
            self.assertEqual(sender[0], "127.0.0.1")
        gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
        self.assertTrue(all(0.8 < g < 1.5 for g in gaps), gaps)

        # Three checks (3 s windows, a 5 s pause each to try the port again).
        time.sleep(24)
        self.assertEqual(dog.station_pid(), pid)
        lines = dog.log_lines()
        bind = "Bind Error。 UDP 待ち受けポート番号(%d)がすでに使用されています。" % dog.port
        self.assertEqual(lines, ["起動", STARTED, bind], "told once, nothing stopped")
        self.assertIsNone(dog.process.poll())
        self.assertLess(dog.terminate(), 5.0)
        self.assertFalse(process_alive(pid))



if __name__ == "__main__":
    unittest.main()
