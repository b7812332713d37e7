"""The program folder and the saves of the running station on a virtual display: a folder
that is not there yet is made with its log folder, one that cannot be made is told in one
box while the station runs on, and a data file that cannot be saved is told once, in a box
and a log line naming it and why, until a save of it goes again.

The tests run as root, who writes into read-only folders; what root cannot write through
stands in for another user's folder: a program folder below a regular file, and a data
file that is a folder."""

import os
import shutil
import time
import unittest

from fixtures import datafiles
from station import Station, XServer, pause

TITLE = "Vesk Kavorn v2.08"
MAIN_SIZE = (1084, 778)


def month_logs(home):
    folder = os.path.join(home, "log")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class ProgramFolderTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.stations = []

    def tearDown(self):
        for s in self.stations:
            s.close()
        self.x.close()

    def station(self, home_below=None):
        s = Station(display=self.x.display, make_home=False)
        self.stations.append(s)
        if home_below:
            s.home = os.path.join(s.root, *home_below)
            s.env["KAVORN_HOME"] = s.home
        return s

    def main_windows(self):
        """The main window (its title may carry the CPU and disk figures behind the name)."""
        return [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == MAIN_SIZE]

    def boxes(self):
        """Windows of the title other than the main window: message boxes."""
        main = self.main_windows()
        return [w for w in self.x.visible_windows("^%s$" % TITLE) if w not in main]

    def test_a_program_folder_not_there_yet_is_made_with_its_log_folder_and_both_logs_are_written(self):
        s = self.station(home_below=("not", "yet", "home"))
        self.assertFalse(os.path.exists(os.path.dirname(os.path.dirname(s.home))))
        s.start()
        self.assertTrue(s.wait_for(lambda: self.main_windows(), 20), "the main window did not appear")
        self.assertTrue(s.wait_for(lambda: "dvlog" in "".join(month_logs(s.home)), 5), month_logs(s.home))
        pause(1)
        self.assertEqual(self.boxes(), [], "a box at a start that went well")
        names = month_logs(s.home)
        self.assertEqual(len([n for n in names if n.startswith("dvlog") and n.endswith(".log")]), 1, names)
        self.assertEqual(len([n for n in names if n.startswith("dvlog") and n.endswith(".evlog")]), 1, names)
        self.assertEqual(s.log_text().splitlines()[0], "起動")
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.log_text().splitlines()[-1], "停止")

    def test_a_program_folder_that_cannot_be_made_is_told_in_one_box_and_the_station_runs_on(self):
        s = self.station()
        # A regular file where a folder of the path should be: not even root makes the folder.
        blocker = os.path.join(s.root, "blocker")
        with open(blocker, "w") as f:
            f.write("a file, no folder")
        s.home = os.path.join(blocker, "home")
        s.env["KAVORN_HOME"] = s.home
        s.start()
        self.assertTrue(s.wait_for(lambda: self.boxes(), 20), "no box")
        pause(1)
        self.assertEqual(len(self.boxes()), 1, "one box")
        self.assertIsNone(s.process.poll())

        box = self.boxes()[0]
        self.x.xdotool("windowfocus", "--sync", box)
        self.x.xdotool("key", "--clearmodifiers", "Return")
        self.assertTrue(s.wait_for(lambda: self.main_windows(), 20), "the station did not go on to its window")
        pause(1)
        self.assertEqual(self.boxes(), [], "more than one box")
        self.assertLess(s.terminate(), 5.0)
        with open(blocker) as f:
            self.assertEqual(f.read(), "a file, no folder")


def tools_available():
    return XServer.available() and shutil.which("openbox")


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool and openbox (scripts/install-deps.sh)")
class FailedSaveTest(unittest.TestCase):
    """A model added in the camera-model dialog while cgi.dat cannot be written."""

    def setUp(self):
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        self.s = Station(display=self.x.display)
        with open(os.path.join(self.s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\n")

    def tearDown(self):
        self.s.close()
        self.x.close()

    def window(self, name, timeout=15):
        found = []

        def shown():
            found[:] = self.x.visible_windows("^%s$" % name)
            return len(found) == 1

        self.assertTrue(self.s.wait_for(shown, timeout), "no window %r" % name)
        return found[0]

    def keys(self, window, *keys):
        self.x.xdotool("windowfocus", "--sync", window)
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.2)

    def boxes(self, main):
        return [w for w in self.x.visible_windows("^%s$" % TITLE) if w != main]

    def add_model(self, main, name):
        """登録(&E) -> カメラ登録(&C), 追加 (four Shift+Tab back from the model list, which
        has the focus), the model's name and stream, 保存; the list stays open."""
        self.keys(main, "alt+e", "c")
        models = self.window("Camera CGI List")
        self.keys(models, "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")
        model = self.window("CGI")
        self.x.xdotool("windowfocus", "--sync", model)
        self.x.xdotool("type", "--delay", "20", name)
        self.keys(model, "Tab")
        self.x.xdotool("type", "--delay", "20", "kavorn/%s.mjpg" % name.lower())
        self.keys(model, "Return")  # 保存
        self.assertTrue(self.s.wait_for(lambda: not self.x.visible_windows("^CGI$"), 10), "the model dialog stayed")
        return models

    def close_models(self, models):
        self.keys(models, "Escape")  # 終了
        self.assertTrue(self.s.wait_for(lambda: not self.x.visible_windows("^Camera CGI List$"), 10))

    def lines(self, text):
        return [line for line in self.s.log_text().splitlines() if text in line]

    def test_a_data_file_that_cannot_be_saved_is_told_once_and_saved_by_the_next_change_after_the_fault(self):
        s = self.s
        s.start()
        main = self.x.wait_main_window(s, 15)
        self.assertIsNotNone(main, "the main window did not appear")
        pause(0.5)
        path = os.path.join(s.home, "cgi.dat")
        os.mkdir(path)  # cgi.dat a folder: the save's rename cannot replace it
        line = "CCgiList: cgi.dat cannot be written [%s] Is a directory" % path

        models = self.add_model(main, "First")
        self.assertTrue(s.wait_for(lambda: self.boxes(main), 10), "the failed save was not told")
        pause(0.5)
        self.assertEqual(len(self.boxes(main)), 1)
        self.assertEqual(len(self.lines(line)), 1, s.log_text())
        self.keys(self.boxes(main)[0], "Return")
        self.assertTrue(s.wait_for(lambda: not self.boxes(main), 10), "the box stayed")
        self.close_models(models)

        # The same fault again: the change is tried, and nothing more is told.
        models = self.add_model(main, "Second")
        time.sleep(1)  # what must not come
        self.assertEqual(self.boxes(main), [], "told twice")
        self.assertEqual(len(self.lines("cgi.dat cannot be written")), 1, s.log_text())
        self.assertTrue(os.path.isdir(path))
        self.close_models(models)

        # The fault gone, the next change saves every model, the two before it too.
        os.rmdir(path)
        models = self.add_model(main, "Third")
        self.assertTrue(s.wait_for(lambda: os.path.isfile(path), 10), "not saved after the fault")
        with open(path, "rb") as f:
            stored = datafiles.decode_file("cgi", f.read())[1]
        self.assertEqual([m["name"] for m in stored[25:]], [b"First", b"Second", b"Third"])
        self.assertEqual(len(stored), 28)
        self.close_models(models)
        self.assertEqual(self.boxes(main), [])
        self.assertEqual(len(self.lines("cgi.dat cannot be written")), 1)
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
