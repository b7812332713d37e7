"""Data files of the running station that cannot be read, are damaged or hold other bytes."""

import os
import unittest

from fixtures import datafiles
from station import Station, XServer

TITLE = "Vesk Kavorn v2.08"


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class DataFileTroubleTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.station = Station(display=self.x.display)

    def tearDown(self):
        self.station.close()
        self.x.close()

    def start_and_see_the_box(self, log_line):
        s = self.station
        os.makedirs(os.path.join(s.home, "log"), exist_ok=True)  # a station that has run before
        s.start()
        self.assertTrue(s.wait_for(lambda: log_line in s.log_text()), log_line)
        # Once the start-up picture has given way to the main window, the message box is beside it.
        main = lambda: [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == (1084, 778)]
        self.assertTrue(s.wait_for(main, 15), "the main window did not appear")
        self.assertTrue(s.wait_for(lambda: [w for w in self.x.visible_windows(TITLE) if w not in main()], 5),
                        "no message box")
        self.assertLess(s.terminate(), 5.0)

    def test_an_unreadable_camera_list_is_told_and_left_as_it_is(self):
        s = self.station
        path = os.path.join(s.home, "ncamera.dat")
        os.mkdir(path)  # there, and no file that can be read
        self.start_and_see_the_box("CNetworkCamera: ncamera.dat cannot be read")
        self.assertTrue(os.path.isdir(path))
        self.assertEqual([n for n in os.listdir(s.home) if n.startswith("ncamera")], ["ncamera.dat"])

    def test_a_camera_list_of_other_bytes_is_told_and_kept_as_a_backup(self):
        s = self.station
        garbage = bytes((i * 97 + 13) & 0xFF for i in range(300))
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(garbage)
        self.start_and_see_the_box("CNetworkCamera: ncamera.dat is not understood")
        [backup] = [n for n in os.listdir(s.home) if n.startswith("ncamera_") and n.endswith(".bak")]
        with open(os.path.join(s.home, backup), "rb") as f:
            self.assertEqual(f.read(), garbage)

    def test_a_cut_account_list_is_told_and_never_saved_over(self):
        s = self.station
        records = datafiles.sample_records("users", "1.00") * 2
        data = datafiles.encode_file("users", records, "1.00")
        data = data[:len(data) - 40]  # inside the last of the four accounts
        path = os.path.join(s.home, "users.dat")
        with open(path, "wb") as f:
            f.write(data)
        self.start_and_see_the_box("CFTPUserManager: users.dat is damaged at byte")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual([n for n in os.listdir(s.home) if n.endswith(".bak")], [])


if __name__ == "__main__":
    unittest.main()
