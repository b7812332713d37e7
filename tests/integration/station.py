"""Starting the built station in a temporary program folder for whole-program tests."""

import os
import shutil
import signal
import subprocess
import tempfile
import time


class Station:
    """One run of the Kavorn program with its own program, config and runtime folders."""

    def __init__(self, home=None):
        self.root = tempfile.mkdtemp(prefix="kavorn-it-")
        self.home = home or os.path.join(self.root, "home")
        os.makedirs(self.home, exist_ok=True)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "KAVORN_HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": os.environ.get("QT_QPA_PLATFORM", "offscreen"),
        })
        self.binary = os.environ["KAVORN_BIN"]
        self.process = None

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
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return True
            if self.process and self.process.poll() is not None:
                return predicate()
            time.sleep(0.05)
        return False

    def activation_socket(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], "Vesk Kavorn v2.08.sock")

    def terminate(self, timeout=5.0):
        """Sends SIGTERM; returns the seconds until the process ended."""
        begin = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=timeout)
        return time.monotonic() - begin

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and self.process.stdout:
            self.process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)
