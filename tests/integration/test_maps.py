"""Floor-plan maps in the running station on a virtual display: a plan made by ffmpeg
gets a map through the map bar and two icons through the map-icon toolbar; a
screenshot shows the plan and both icons where they were put, also after a restart.
Under openbox, a label typed on an icon is still there after the station ends and
starts again."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from fixtures import datafiles
from station import Station, XServer, pause, patience

TITLE = "Vesk Kavorn v2.08"
PLAN_SIZE = (720, 605)
MARKER = (0, 0, 255)        # the plan's top-left 12 x 12 pixels
PLAN = (180, 210, 240)      # the rest of the plan
BOX = (64, 64, 64)          # a box at (400, 300) - (500, 360)
ICONS = [(100, 120), (300, 250)]


def tools_available():
    return XServer.available() and all(shutil.which(t) for t in ("ffmpeg", "djpeg"))


class Picture:
    """A binary PPM: pixel(x, y) gives an (r, g, b) tuple."""

    def __init__(self, data):
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])


def near(a, b, tolerance=16):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


@unittest.skipUnless(tools_available(), "needs Xvfb, xdotool, ffmpeg and djpeg (scripts/install-deps.sh)")
class MapsTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.root = tempfile.mkdtemp(prefix="kavorn-it-maps-")
        self.home = None
        self.stations = []
        self.origin = (0, 0)  # the main window's client area on the screen

    def tearDown(self):
        for s in self.stations:
            s.close()
        self.x.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # ---- the display ----------------------------------------------------------------

    def run_x(self, *args):
        return subprocess.run(list(args), env=dict(os.environ, DISPLAY=self.x.display), capture_output=True,
                              timeout=patience(30), check=True).stdout

    def screenshot(self):
        """The main window's client area; positions in it are the window's own."""
        data = self.run_x("ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1084x778", "-i",
                          "%s+%d,%d" % ((self.x.display,) + self.origin), "-frames:v", "1", "-f", "image2pipe",
                          "-vcodec", "ppm", "-")
        return Picture(data)

    def window_origin(self, window):
        out = self.run_x("xdotool", "getwindowgeometry", "--shell", window).decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def window(self, title, but=(), timeout=15.0):
        """A visible window whose title holds title, other than the ones given."""
        deadline = time.monotonic() + patience(timeout)
        while time.monotonic() < deadline:
            found = [w for w in self.x.visible_windows(title) if w not in but]
            if found:
                return found[0]
            time.sleep(0.05)
        self.fail("no window %r" % title)

    def visible_titles(self):
        return [self.run_x("xdotool", "getwindowname", w).decode(errors="replace").strip()
                for w in self.x.xdotool("search", "--onlyvisible", "--name", ".")]

    def focus(self, window):
        self.x.xdotool("windowactivate", "--sync", window)
        self.x.xdotool("windowfocus", "--sync", window)
        pause(0.2)

    def keys(self, *keys):
        for k in keys:
            self.x.xdotool("key", "--clearmodifiers", k)
            pause(0.15)

    def type(self, text):
        self.x.xdotool("type", "--delay", "20", text)
        pause(0.15)

    def click(self, x, y):
        """A click at a point of the main window."""
        self.x.xdotool("mousemove", str(self.origin[0] + x), str(self.origin[1] + y), "click", "1")
        pause(0.3)

    # ---- the station ----------------------------------------------------------------

    def start(self):
        s = Station(home=self.home, display=self.x.display)
        self.home = s.home
        self.stations.append(s)
        s.start()
        found = []

        def shown():
            found[:] = [w for w in self.x.visible_windows(TITLE) if self.x.geometry(w) == (1084, 778)]
            return bool(found)

        self.assertTrue(s.wait_for(shown, 20), "the main window did not appear")
        self.main = found[0]
        pause(0.5)
        self.origin = self.window_origin(self.main)
        return s

    def view_top(self, shot):
        """The screen row where the main view (its 20-row tab strip) begins: just above
        the camera grid, whose first dark rows are the first run of 15 in a column right
        of the left bar."""
        column = 700
        run = 0
        for y in range(0, 778):
            run = run + 1 if max(shot.pixel(column, y)) < 60 else 0
            if run == 15:
                return y - 14 - 22
        self.fail("the camera grid was not found")

    def show_map_view(self):
        """Clicks along the view's tab strip until the map view shows: white, or its plan,
        where the camera and playback views are dark."""
        shot = self.screenshot()
        top = self.view_top(shot)
        # Where the tab was found before, then every 30 columns (a tab is wider).
        for x in [getattr(self, "map_tab", 260)] + list(range(260, 1000, 30)):
            self.click(x, top + 10)
            if min(self.screenshot().pixel(700, top + 300)) > 150:
                self.map_tab = x
                return top
        self.fail("the map view did not show")

    def find_plan(self, shot):
        """The window position of the plan's top-left pixel (its blue marker)."""
        for y in range(0, 778):
            for x in range(246, 1084):
                if near(shot.pixel(x, y), MARKER, 40) and near(shot.pixel(x + 8, y + 8), MARKER, 40):
                    return x, y
        self.fail("the plan is not shown")

    def open_icon_dialog(self, x, ys):
        """Clicks the map-icon toolbar at column x, rows ys in turn, until the icon
        dialog opens; the row that opened it."""
        for y in ys:
            self.click(x, y)
            if self.x.visible_windows("カメラ登録"):
                return y
        self.fail("no map-icon button opened the icon dialog")

    def place_icon(self, at):
        dialog = self.window("カメラ登録")
        self.focus(dialog)
        self.keys("ctrl+a")
        self.type(str(at[0]))
        self.keys("Tab", "ctrl+a")
        self.type(str(at[1]))
        self.keys("Return")
        self.assertTrue(self.stations[-1].wait_for(lambda: not self.x.visible_windows("カメラ登録"), 10))

    def icon_pixels(self, name):
        picture = os.path.join(os.path.dirname(os.path.realpath(os.environ["KAVORN_BIN"])), "img", name)
        decoded = Picture(subprocess.run(["djpeg", "-pnm", picture], capture_output=True, check=True).stdout)
        self.assertEqual((decoded.width, decoded.height), (32, 32))
        return decoded

    def check_screen(self, kinds):
        shot = self.screenshot()
        ox, oy = self.find_plan(shot)
        self.assertTrue(near(shot.pixel(ox + 600, oy + 200), PLAN), shot.pixel(ox + 600, oy + 200))
        self.assertTrue(near(shot.pixel(ox + 450, oy + 330), BOX), "the plan is drawn at its natural size")
        for (x, y), kind in zip(ICONS, kinds):
            picture = self.icon_pixels(kind)
            # Inside the dotted frame the screen holds the icon's picture.
            differences = [max(abs(a - b) for a, b in zip(shot.pixel(ox + x + i, oy + y + j), picture.pixel(i, j)))
                           for j in range(4, 28) for i in range(4, 28)]
            self.assertLess(sum(differences) / len(differences), 12, "icon %s at %s" % (kind, (x, y)))
            self.assertFalse(near(shot.pixel(ox + x + 16, oy + y + 16), PLAN, 30), "icon %s is drawn" % kind)
            # Its label box lies below it.
            self.assertTrue(near(shot.pixel(ox + x + 46, oy + y + 34 + 9), (255, 255, 255), 20), "label of %s" % kind)

    def make_plan(self, path):
        self.run_x("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x%02X%02X%02X:s=%dx%d" % (PLAN + PLAN_SIZE),
                   "-vf", "drawbox=x=0:y=0:w=12:h=12:color=0x0000FF:t=fill,"
                          "drawbox=x=400:y=300:w=100:h=60:color=0x404040:t=fill",
                   "-frames:v", "1", "-q:v", "1", path)

    def label_ink(self, shot, origin, icon):
        """The dark pixels inside the label box below an icon (its frame left out)."""
        x0, y0 = origin[0] + icon[0], origin[1] + icon[1] + 34
        return {(x, y) for y in range(y0 + 3, y0 + 16) for x in range(x0 + 3, x0 + 47)
                if sum(shot.pixel(x, y)) < 3 * 110}

    @staticmethod
    def same_text(a, b):
        """Whether two label pictures differ at most in the text cursor: one column
        that may touch the last character."""
        columns = {x for x, _ in a ^ b}
        return max(columns, default=0) - min(columns, default=0) <= 3

    def settled_label_ink(self, origin, icon, timeout=10.0):
        """The label's picture once two screenshots in a row show the same text."""
        last = self.label_ink(self.screenshot(), origin, icon)
        deadline = time.monotonic() + patience(timeout)
        while time.monotonic() < deadline:
            time.sleep(0.3)
            ink = self.label_ink(self.screenshot(), origin, icon)
            if ink and self.same_text(ink, last):
                return ink
            last = ink
        self.fail("the label did not settle")

    def test_a_plan_with_two_icons_shows_them_where_they_were_put_also_after_a_restart(self):
        s = self.start()
        plan = os.path.join(self.home, "plan.jpg")
        self.make_plan(plan)

        top = self.show_map_view()
        # The map page's first button, "新規マップファイル（図面）を開く", below the bar's two
        # rows of tabs.
        self.click(121, top + 106 + 22)
        dialog = self.window("新規マップ登録")
        self.focus(dialog)
        self.keys("Tab", "space")  # "▼" after the file field
        files = self.window(TITLE, but=[self.main])
        # On a loaded machine the keys can come before the dialog takes them: the name is
        # typed again while the dialog stays.
        for _ in range(3):
            self.focus(files)
            self.keys("ctrl+a")
            self.type(plan)
            pause(0.5)  # the file name completer settles
            self.keys("Return")
            if s.wait_for(lambda: self.x.visible_windows(TITLE) == [self.main], 10):
                break
        else:
            self.fail("the file dialog stayed: %s" % self.visible_titles())
        pause(0.5)  # the focus goes back to "▼"
        self.focus(dialog)
        self.keys("Tab", "ctrl+a")
        self.type("1F")
        self.keys("Return")
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("新規マップ登録"), 10),
                        "the map dialog stayed: %s" % self.visible_titles())

        # The map-icon toolbar on the right: its first button, found from above (so at
        # most 6 rows into it), then the one below it, about 32 rows further.
        first = self.open_icon_dialog(1062, range(top + 8, top + 120, 6))
        self.place_icon(ICONS[0])
        self.open_icon_dialog(1062, range(first + 34, first + 70, 4))
        self.place_icon(ICONS[1])
        kinds = ["img_netcam1.jpg", "img_netcam2.jpg"]
        pause(0.5)
        self.check_screen(kinds)

        with open(os.path.join(self.home, "mapdata.dat"), "rb") as f:
            head, records = datafiles.decode_file("mapdata", f.read())
        self.assertEqual(head, datafiles.header("mapdata", "1.00"))
        self.assertEqual([(r["mapName"], r["x"], r["y"], r["label"]) for r in records],
                         [(b"1F", 100, 120, b"cam1"), (b"1F", 300, 250, b"cam2")])
        self.assertEqual(records[0]["mapPicture"], plan.encode())
        self.assertLess(s.terminate(), 5.0)

        s = self.start()
        self.show_map_view()
        pause(0.5)
        self.check_screen(kinds)
        self.assertLess(s.terminate(), 5.0)

    def test_a_label_typed_on_an_icon_is_there_after_the_station_ends_and_starts_again(self):
        self.assertTrue(self.x.start_window_manager())
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        plan = os.path.join(self.home, "plan.jpg")
        self.make_plan(plan)
        icon = ICONS[0]
        with open(os.path.join(self.home, "mapdata.dat"), "wb") as f:
            f.write(datafiles.encode_file("mapdata", [datafiles.map_record(
                b"1F", plan.encode(), icon[0], icon[1], b"cam1", icon=b"/elsewhere/img/img_netcam1.jpg")], "1.00"))

        s = self.start()
        self.show_map_view()
        pause(0.5)
        shot = self.screenshot()
        origin = self.find_plan(shot)
        before = self.settled_label_ink(origin, icon)
        # Into the label, over its text, and the station ends while the label is edited.
        self.click(origin[0] + icon[0] + 20, origin[1] + icon[1] + 34 + 9)
        self.keys("ctrl+a")
        self.type("gate-7")
        typed = self.settled_label_ink(origin, icon)
        self.assertFalse(self.same_text(typed, before), "the label did not take the keys")
        self.assertLess(s.terminate(), 5.0)

        with open(os.path.join(self.home, "mapdata.dat"), "rb") as f:
            records = datafiles.decode_file("mapdata", f.read())[1]
        self.assertEqual([(r["mapName"], r["label"]) for r in records], [(b"1F", b"gate-7")])

        s = self.start()
        self.show_map_view()
        pause(0.5)
        after = self.settled_label_ink(self.find_plan(self.screenshot()), icon)
        self.assertTrue(self.same_text(typed, after), "the label shows another text")
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
