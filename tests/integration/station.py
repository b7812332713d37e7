"""Starting the built station in a temporary program folder for whole-program tests."""

import atexit
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

MAIN_WINDOW_TITLE = "Vesk Kavorn v2.08"
MAIN_WINDOW_SIZE = (1084, 778)


def _time_factor():
    text = os.environ.get("KAVORN_TEST_TIME_FACTOR", "").strip()
    try:
        value = float(text) if text else 1.0
    except ValueError:
        value = 0.0
    if not 1.0 <= value <= 100.0:
        raise ValueError("KAVORN_TEST_TIME_FACTOR is a number from 1 to 100, not %r" % text)
    return value


# How many times longer than a plain build on an idle machine the programs may take to
# start, answer and end: KAVORN_TEST_TIME_FACTOR, which scripts/test.sh sets for the
# sanitizer build and a slow machine raises. It scales how long a test waits for
# something to happen, never what it asserts: a test fails all the same when the thing
# never happens, and a check that something does not happen within a time, or happens
# within the station's own deadline, keeps that time (and scales only its margin).
TIME_FACTOR = _time_factor()


def patience(seconds):
    """The longest wait for something that takes up to seconds on an idle machine."""
    return seconds * TIME_FACTOR


def within(deadline, margin):
    """A station's own deadline with a margin for the test's side of it: only the margin
    scales."""
    return deadline + patience(margin)


def pause(seconds):
    """Gives the programs time to take in what the test cannot watch for (keys, a window
    manager's restacking) before the test goes on."""
    time.sleep(patience(seconds))


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


class Program:
    """A started program: ended by SIGTERM as the watchdog ends it, or killed at the end."""

    process = None

    def terminate(self, timeout=5.0):
        """Sends SIGTERM; returns the seconds until the process ended, which tests compare
        with the watchdog's 5 s as they stand. Fails unless it ended within the (scaled)
        timeout with exit code 0, the code of its exit steps (a crash on the way out ends
        it by a signal, which Popen gives as a negative code)."""
        begin = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=patience(timeout))
        elapsed = time.monotonic() - begin
        if code != 0:
            how = "killed by %s" % signal_name(-code) if code < 0 else "exit code %d" % code
            raise AssertionError("%s did not end cleanly after SIGTERM: %s (return code %d)"
                                 % (os.path.basename(self.binary), how, code))
        return elapsed

    def end(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and self.process.stdout:
            self.process.stdout.close()


class Station(Program):
    """One run of the Kavorn program with its own program, config and runtime folders."""

    def __init__(self, home=None, display=None, make_home=True):
        """make_home=False leaves the program folder to the station (or to its failure)."""
        self.root = tempfile.mkdtemp(prefix="kavorn-it-")
        self.home = home or os.path.join(self.root, "home")
        if make_home:
            os.makedirs(self.home, exist_ok=True)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "KAVORN_HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": self.offscreen_platform(),
        })
        if display:
            self.env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb"})
        # A sanitizer build of the program (and of the watchdog, which passes this
        # environment on) writes what it finds here; close() fails the test with it.
        self.reports = os.path.join(self.root, "sanitizer")
        os.makedirs(self.reports)
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            # The sanitizers take blanks and colons between their options.
            options = [o for o in re.split(r"[\s:]+", self.env.get(name, "")) if o and not o.startswith("log_path=")]
            self.env[name] = ":".join(options + ["log_path=" + os.path.join(self.reports, "report")])
        self.binary = os.environ["KAVORN_BIN"]
        self.process = None

    def preload(self, library):
        """Runs the program with library preloaded, behind the runtime of a sanitizer
        build: the sanitizer's wrappers of the C library must come first (AddressSanitizer
        refuses to run otherwise, and ThreadSanitizer misses the locks that a preloaded
        library's own wrappers of the waits take and release, and reports them)."""
        linked = subprocess.run(["ldd", self.binary], capture_output=True, text=True, timeout=patience(30)).stdout
        runtimes = re.findall(r"=> (\S*/lib[at]san\.so[.\d]*) ", linked)
        self.env["LD_PRELOAD"] = " ".join(runtimes + [library])

    def offscreen_platform(self, width=1920, height=1080):
        """The offscreen platform with one desktop-sized screen (its default is 800 x 600,
        smaller than the main window, which would count as a maximised window)."""
        path = os.path.join(self.root, "screens.json")
        with open(path, "w") as f:
            json.dump({"screens": [{"name": "screen-1", "x": 0, "y": 0, "width": width, "height": height,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}, f)
        return "offscreen:configfile=" + path

    def start(self):
        self.process = self.spawn()
        return self.process

    def spawn(self):
        return subprocess.Popen([self.binary], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def log_path(self, name_prefix="dvlog", ext=".log"):
        folder = os.path.join(self.home, "log")
        if not os.path.isdir(folder):
            return None
        names = sorted(n for n in os.listdir(folder) if n.startswith(name_prefix) and n.endswith(ext))
        return os.path.join(folder, names[-1]) if names else None

    def log_text(self):
        path = self.log_path()
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    def wait_for(self, predicate, timeout=15.0):
        """Polls predicate until it holds (True), for up to timeout seconds scaled by the
        time factor; False when it did not, or when the program ended without it."""
        deadline = time.monotonic() + patience(timeout)
        while time.monotonic() < deadline:
            if predicate():
                return True
            if self.process and self.process.poll() is not None:
                return predicate()
            time.sleep(0.05)
        return False

    def activation_socket(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], "Vesk Kavorn v2.08.sock")

    def sanitizer_reports(self):
        """What a sanitizer build of the programs reported in this run."""
        texts = []
        for path in sorted(glob.glob(os.path.join(self.reports, "report*"))):
            with open(path, errors="replace") as f:
                texts.append(f.read())
        # Not the list of suppressed leaks that comes after a clean run.
        return [t for t in texts if "ERROR: " in t or "runtime error:" in t or "WARNING: ThreadSanitizer:" in t]

    def close(self):
        self.end()
        reports = self.sanitizer_reports()
        shutil.rmtree(self.root, ignore_errors=True)
        if reports:
            raise AssertionError("sanitizer report of the station:\n" + "\n".join(reports))


class XServer:
    """A virtual X display of its own (Xvfb) for tests that drive the windows with xdotool."""

    def __init__(self, width=1920, height=1080):
        read_fd, write_fd = os.pipe()
        # -noreset: the server would otherwise reset when its last client goes (a station
        # that ends), and a station started again meanwhile could not connect.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        atexit.register(self.close)  # also when a test's clean-up stops early

    @staticmethod
    def available():
        return all(shutil.which(tool) for tool in ("Xvfb", "xdotool"))

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True, timeout=patience(20))
        return result.stdout.split() if result.returncode == 0 else []

    def visible_windows(self, name):
        """Ids of the mapped windows whose title contains name."""
        return self.xdotool("search", "--onlyvisible", "--name", name)

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, text=True, timeout=patience(20)).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def position(self, window):
        """Where the window's client area lies on the screen (xdotool counts a window
        manager's frame twice)."""
        out = subprocess.run(["xwininfo", "-id", window], env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, text=True, timeout=patience(20)).stdout
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if "Absolute upper-left" in line)
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def wait_main_window(self, station, timeout=15.0):
        """The station's visible 1084 x 778 main window once the start-up picture has given
        way to it, or None when it did not appear within the time."""
        found = []

        def shown():
            found[:] = [w for w in self.visible_windows(MAIN_WINDOW_TITLE) if self.geometry(w) == MAIN_WINDOW_SIZE]
            return bool(found)

        return found[0] if station.wait_for(shown, timeout) else None

    def start_window_manager(self):
        """Runs openbox on this display until close(); False when it is not installed."""
        if not shutil.which("openbox"):
            return False
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.display),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + patience(10)
        while time.monotonic() < deadline and "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in self.xprop("-root"):
            time.sleep(0.05)
        return True

    def xprop(self, *args):
        return subprocess.run(["xprop", *args], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=patience(20)).stdout

    def net_wm_state(self, window):
        """The window manager's state atoms of a window (_NET_WM_STATE_ABOVE, ...)."""
        line = self.xprop("-id", window, "_NET_WM_STATE")
        return [atom.strip() for atom in line.partition("=")[2].split(",") if atom.strip()]

    def stacking(self):
        """The managed windows from bottom to top, as decimal ids like xdotool's."""
        line = self.xprop("-root", "_NET_CLIENT_LIST_STACKING")
        return [str(int(word.strip(","), 16)) for word in line.split() if word.startswith("0x")]

    def active_window(self):
        """The window that the window manager gave the keyboard (_NET_ACTIVE_WINDOW), as a
        decimal id like xdotool's, or None."""
        words = self.xprop("-root", "_NET_ACTIVE_WINDOW").partition("#")[2].replace(",", " ").split()
        try:
            number = int(words[0], 16) if words else 0
        except ValueError:
            number = 0
        return str(number) if number else None

    def press(self, *keys):
        """Keys as the operator types them: to whichever window has the keyboard."""
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            pause(0.2)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def click_on_screen(self, x, y):
        """A click at a point of the screen, such as a window manager's title bar."""
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def close(self):
        manager = getattr(self, "window_manager", None)
        for process in ([manager] if manager else []) + [self.process]:
            if process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(timeout=patience(5))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
