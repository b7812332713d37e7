"""The system monitor of the running station: old recordings and logs go at the retention
interval (shortened for the test), today's stay; the title carries the figures; the
recorded data list opens from its menu."""

import datetime
import os
import re
import subprocess
import unittest

from station import Station, XServer, pause

TITLE = "Vesk Kavorn v2.08"


def recording(camera, when):
    return "%s_%s.mjp" % (camera, when.strftime("%Y%m%d_%H"))


def df_percent(folder):
    out = subprocess.run(["df", "--output=pcent", folder], capture_output=True, text=True).stdout
    return int(out.split()[-1].rstrip("%"))


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class RetentionTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.station = Station(display=self.x.display)
        self.station.env["KAVORN_TEST_RETENTION_SECONDS"] = "2"

    def tearDown(self):
        self.station.close()
        self.x.close()

    def main_window(self, timeout=15.0):
        window = self.x.wait_main_window(self.station, timeout)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def test_old_recordings_and_logs_go_todays_stay_and_the_list_opens(self):
        s = self.station
        home = os.path.join(s.root, "rec")
        mirror = os.path.join(s.root, "mirror")
        now = datetime.datetime.now()
        old = [recording("cam1", now - datetime.timedelta(days=40)), recording("cam2", datetime.datetime(2020, 1, 1))]
        kept = [recording("cam1", now), recording("cam1", now - datetime.timedelta(hours=3)), "export.mjp",
                "cam_20261399_25.mjp"]
        for root in (home, mirror):
            os.makedirs(os.path.join(root, "cam1"))
            for name in old + kept:
                open(os.path.join(root, "cam1", name), "wb").close()
        os.makedirs(os.path.join(s.home, "log"))
        for name in ("dvlog200001.log", "dvlog200001.evlog", "maslog200001.log", "dvlogXXXXXX.log"):
            open(os.path.join(s.home, "log", name), "wb").close()
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(("[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nHOMED=%s\r\nMIRRORD=%s\r\nLIMITD=30\r\nLIMITS=90\r\n"
                     "LSMONTH=3\r\nDCPURATE=1\r\nDHDDRATE=1\r\n" % (home, mirror)).encode("cp932"))

        s.start()
        window = self.main_window()

        def listing(root):
            return sorted(os.listdir(os.path.join(root, "cam1")))

        self.assertTrue(s.wait_for(lambda: not any(n in listing(r) for r in (home, mirror) for n in old), 20),
                        "the old recordings are still there: %r" % listing(home))
        for root in (home, mirror):
            self.assertEqual(listing(root), sorted(kept))
        logs = os.listdir(os.path.join(s.home, "log"))
        for name in ("dvlog200001.log", "dvlog200001.evlog", "maslog200001.log"):
            self.assertNotIn(name, logs)
        self.assertIn("dvlogXXXXXX.log", logs)

        # The title carries the load and the disk use of the home folder, as df shows it.
        title = []

        def figures():
            names = self.x.xdotool("getwindowname", window)
            title[:] = [" ".join(names)]
            return re.fullmatch(r"Vesk Kavorn v2\.08 / CPU: (\d+|不明)% / HDD: (\d+)%", title[0]) is not None

        self.assertTrue(s.wait_for(figures, 10), "title: %r" % title)
        hdd = int(re.search(r"HDD: (\d+)%", title[0]).group(1))
        self.assertLessEqual(abs(hdd - df_percent(home)), 1)

        # 情報(&I) -> 録画データ一覧（&R）: the modal list opens, and Esc closes it.
        self.x.xdotool("windowfocus", "--sync", window)
        self.x.xdotool("key", "--clearmodifiers", "alt+i")
        pause(0.3)
        self.x.xdotool("key", "--clearmodifiers", "r")
        self.assertTrue(s.wait_for(lambda: bool(self.x.visible_windows("録画ファイル一覧")), 10), "no recorded data list")
        dialog = self.x.visible_windows("録画ファイル一覧")[0]
        self.x.xdotool("windowfocus", "--sync", dialog)
        self.x.xdotool("key", "--clearmodifiers", "Escape")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("録画ファイル一覧"), 10), "the list stayed open")

        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)


if __name__ == "__main__":
    unittest.main()
