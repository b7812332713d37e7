"""Data files of the running station that cannot be read."""

import os
import unittest

from station import Station, XServer

TITLE = "Vesk Kavorn v2.08"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class UnreadableDataFileTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.station = Station(display=self.x.display)

    def tearDown(self):
        self.station.close()
        self.x.close()

    def test_an_unreadable_camera_list_is_told_and_left_as_it_is(self):
        s = self.station
        path = os.path.join(s.home, "ncamera.dat")
        os.mkdir(path)  # there, and no file that can be read
        os.mkdir(os.path.join(s.home, "log"))  # a station that has run before
        s.start()
        self.assertTrue(s.wait_for(lambda: "CNetworkCamera: ncamera.dat cannot be read" in s.log_text()))
        # Once the start-up picture has given way to the main window, the message box is beside it.
        main = lambda: [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == (1084, 778)]
        self.assertTrue(s.wait_for(main, 15), "the main window did not appear")
        self.assertTrue([w for w in self.x.visible_windows(TITLE) if w not in main()], "no message box")
        self.assertLess(s.terminate(), 5.0)
        self.assertTrue(os.path.isdir(path))
        self.assertEqual([n for n in os.listdir(s.home) if n.startswith("ncamera")], ["ncamera.dat"])


if __name__ == "__main__":
    unittest.main()
