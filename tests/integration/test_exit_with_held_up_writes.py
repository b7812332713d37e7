"""The station's stop while disk writes do not return. A FIFO that nobody reads stands for
the file of the hour on a dead network or USB disk: a writer's open of it waits until a
reader comes. Every thread that writes gets until one deadline, 4 s after SIGTERM or
終了; whatever is still held up then is left alone and the process ends within the
watchdog's 5 s grace, with exit code 0, its log's stop line written and the recordings
written before whole. A network camera whose mirror file is a FIFO, and two FTP uploads
held up the same way, on both exit paths; the held-up writes are also let go at the
moment the station gives up on them, so that they run on while it ends."""

import ftplib
import os
import re
import signal
import subprocess
import threading
import time
import unittest

import test_network_cameras
from station import Station, XServer, patience, pause
from test_ftp import prepare_station, ftp_listening
from test_ftp_pictures import ffmpeg_picture

# The watchdog's grace between SIGTERM and SIGKILL: what the test measures, never scaled.
GRACE = 5.0
FTP_LEFT_LINE = "CFTPServer: a session did not end within the stop's wait"
CAMERA_LEFT_LINE = "CCamSlotTable: the receive thread of cam1 did not end within the stop's wait"

FILE_HEADER = re.compile(rb".{15}\x00\x00\x01\x01\d{28}--mytimestamp\r.{8}(?:--option\r.{4})?--myboundary", re.S)
FRAME_START = b"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r"
FRAME_HEADER = re.compile(re.escape(FRAME_START) + rb".{8}(?:--option\r.{4})?--myboundary\rContent-type: image/jpeg\r\r",
                          re.S)


def recorded_pictures(path):
    """The pictures of a recording file, read by its format: the file header, the first
    picture, then a frame header before each further one. Fails on a file that is not
    whole: a header out of place, or a picture that does not run from FF D8 to FF D9."""
    with open(path, "rb") as f:
        data = f.read()
    head = FILE_HEADER.match(data)
    assert head, "%s: no file header" % path
    pictures, at = [], head.end()
    while True:
        end = data.find(FRAME_START, at)
        picture = data[at:len(data) if end < 0 else end]
        assert picture.startswith(b"\xff\xd8") and picture.endswith(b"\xff\xd9"), \
            "%s: picture %d at %d is cut" % (path, len(pictures), at)
        pictures.append(picture)
        if end < 0:
            return pictures
        header = FRAME_HEADER.match(data, end)
        assert header, "%s: frame header %d at %d is cut" % (path, len(pictures), end)
        at = header.end()


def hour_fifos(folder, name):
    """FIFOs in place of the recording files of name for this hour and the next (should the
    hour turn meanwhile)."""
    now = time.time()
    paths = [os.path.join(folder, time.strftime(name + "_%Y%m%d_%H.mjp", time.localtime(t))) for t in (now, now + 3600)]
    for path in paths:
        os.mkfifo(path)
    return paths


def read_fifo(path):
    # Opening for reading lets a writer's open go on; the reads end when it closes (or at
    # once when there is none: the station has ended).
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    os.set_blocking(fd, True)
    try:
        while os.read(fd, 65536):
            pass
    finally:
        os.close(fd)


class HeldUpWritesExit(unittest.TestCase):
    """What both tests share: the runs, the exit paths and the checks of the end."""

    def setUp(self):
        self.x = None
        self.station = None
        self.readers = []
        self.cameras = []
        self.fifos = []

    def tearDown(self):
        """Also between the runs of one test."""
        for reader in self.readers:
            reader.join(timeout=patience(10))
        self.readers = []
        station, self.station = self.station, None
        x, self.x = self.x, None
        cameras, self.cameras = self.cameras, []
        try:
            if station:
                station.close()
        finally:
            for cam in cameras:
                cam.stop()
            if x:
                x.close()

    def each_release(self, run, with_display):
        """run(with_display, let_go) once with the held-up writes left held up, and once
        with them let go as the station leaves them, each with a station of its own."""
        for let_go in (False, True):
            with self.subTest(let_go=let_go):
                try:
                    run(with_display, let_go)
                finally:
                    self.tearDown()

    def display(self, with_display):
        self.x = XServer() if with_display else None
        return self.x.display if self.x else None

    def main_window(self, s):
        if not self.x:
            return None
        window = self.x.wait_main_window(s, 20)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def end(self, s, window):
        """SIGTERM as the watchdog sends it, or 終了 in the main window's menu when there is
        one; the moment it was given."""
        if window is None:
            begin = time.monotonic()
            s.process.send_signal(signal.SIGTERM)
            return begin
        shown = lambda: self.x.xdotool("search", "--onlyvisible", "--pid", str(s.process.pid))
        # The cameras' automatic connection disables the main window while it runs (the
        # analog cameras' pass too, which comes a tick after the network pass and closes a
        # menu that is open), and a loaded machine now and then loses a key: the menu is
        # opened again until it shows, and 終了 chosen again until the window goes.
        for _ in range(3):
            self.assertTrue(s.wait_for(lambda: shown() == [window], 20), "the automatic connection's wait did not end")
            for _ in range(3):
                self.x.xdotool("windowfocus", "--sync", window)
                self.x.xdotool("key", "--clearmodifiers", "alt+f")  # ファイル(&F)
                if s.wait_for(lambda: len(shown()) > 1, 3):  # the menu is a window of its own
                    break
            pause(0.3)
            self.x.xdotool("key", "--clearmodifiers", "x")  # 終了(&X), as xdotool ends
            begin = time.monotonic()
            if s.wait_for(lambda: window not in shown(), 3):
                return begin
        self.fail("終了 did not close the main window")

    def let_go_when_left(self, line):
        """Once the station's log says it has left a held-up write running, reads the FIFOs,
        which lets that write go on while the station ends."""
        s = self.station
        self.assertTrue(s.wait_for(lambda: line in s.log_text(), GRACE + 10),
                        "the station did not leave the held-up write; its log ends:\n%s" % s.log_text()[-600:])
        for path in self.fifos:
            reader = threading.Thread(target=read_fifo, args=(path,), daemon=True)
            reader.start()
            self.readers.append(reader)

    def assert_ended_in_time(self, begin):
        s = self.station
        try:
            code = s.process.wait(timeout=patience(GRACE + 15))
        except subprocess.TimeoutExpired:
            shown = self.x.xdotool("search", "--onlyvisible", "--pid", str(s.process.pid)) if self.x else []
            self.fail("the station still runs %.1f s after it was ended, with %d windows shown; its log ends:\n%s"
                      % (time.monotonic() - begin, len(shown), s.log_text()[-600:]))
        took = time.monotonic() - begin
        self.assertEqual(code, 0, "the station did not end cleanly:\n%s"
                         % s.process.stdout.read().decode(errors="replace")[-3000:])
        self.assertLess(took, GRACE, "the station ended %.2f s after it was ended, beyond the watchdog's grace" % took)
        log = s.log_text()
        self.assertIn("停止", log[log.rindex("起動"):], "no stop line in the log")

    def assert_whole(self, folder, expected):
        """Every recording file of the folder is whole; expected: at least how many
        pictures each named file had before the end, and which pictures it may hold."""
        for name, (count, pictures) in expected.items():
            got = recorded_pictures(os.path.join(folder, name))
            self.assertGreaterEqual(len(got), count, name)
            self.assertTrue(all(p in pictures for p in got), "%s holds a picture that was never sent" % name)

    @staticmethod
    def recordings(folder):
        return {n: os.path.join(folder, n) for n in os.listdir(folder)
                if n.endswith(".mjp") and os.path.isfile(os.path.join(folder, n))}


class HeldUpRecordingExitTest(HeldUpWritesExit):
    """Two network cameras record into rec/ and mirror/; cam1's mirror file of the hour is a
    FIFO, so its receive thread waits in that file's open once its first frame is in rec/."""

    recording_station = test_network_cameras.NetworkCameraTest.recording_station

    def start(self, display):
        s = self.station = Station(display=display)
        self.rec, self.mirror = os.path.join(s.root, "rec"), os.path.join(s.root, "mirror")
        os.makedirs(self.rec)
        os.makedirs(self.mirror)
        self.fifos = hour_fifos(self.mirror, "cam1")
        self.recording_station(["cam1", "cam2"], self.rec, self.mirror)

    def recorded(self):
        """Pictures so far of each recording file, by folder and name."""
        counts = {}
        for folder in (self.rec, self.mirror):
            for name, path in self.recordings(folder).items():
                with open(path, "rb") as f:
                    # One boundary in the file header, two in each frame header.
                    counts[(folder, name)] = (f.read().count(b"--myboundary") + 1) // 2
        return counts

    def run_with_held_up_camera(self, with_display, let_go):
        self.start(self.display(with_display))
        s = self.station
        window = self.main_window(s)
        held_up = lambda: any(c and n.startswith("cam1_") for (folder, n), c in self.recorded().items() if folder == self.rec)
        others = lambda: sum(c for (folder, n), c in self.recorded().items() if n.startswith("cam2_")) >= 6
        self.assertTrue(s.wait_for(lambda: held_up() and others(), 40), "the cameras did not record: %r" % self.recorded())
        before = self.recorded()
        begin = self.end(s, window)
        if let_go:
            self.let_go_when_left(CAMERA_LEFT_LINE)
        self.assert_ended_in_time(begin)
        for folder in (self.rec, self.mirror):
            self.assert_whole(folder, {name: (count, self.cameras[int(name[3]) - 1].frames)
                                       for (f, name), count in before.items() if f == folder})
        self.assertIn(CAMERA_LEFT_LINE, s.log_text())

    def test_sigterm_with_a_camera_held_up_in_its_hour_file(self):
        self.each_release(self.run_with_held_up_camera, False)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_quitting_with_a_camera_held_up_in_its_hour_file(self):
        self.each_release(self.run_with_held_up_camera, True)


class HeldUpUploadsExitTest(HeldUpWritesExit):
    """Two FTP accounts upload into rec/ and mirror/; their mirror files of the hour are
    FIFOs, so each session waits in that file's open once its picture is in rec/."""

    ACCOUNTS = (("cam1", "pw1"), ("cam2", "pw2"))

    def start(self, display):
        s, self.rec, self.mirror, self.port = prepare_station(display, more_accounts=self.ACCOUNTS[1:])
        self.station = s
        self.fifos = [path for name, _ in self.ACCOUNTS for path in hour_fifos(self.mirror, name)]
        s.start()
        self.assertTrue(s.wait_for(lambda: ftp_listening(self.port), 20), "the FTP server did not start")

    def hold_up_uploads(self):
        """A passive upload of each account whose picture is in rec/ and whose session now
        waits for the mirror's FIFO; the control connections, which get no final reply."""
        clients = []
        self.pictures = {}
        for number, (name, password) in enumerate(self.ACCOUNTS):
            picture = ffmpeg_picture((200, 30 + 60 * number, 30))
            client = ftplib.FTP()
            client.connect("127.0.0.1", self.port, timeout=patience(30))
            client.login(name, password)
            data = client.transfercmd("STOR up.jpg")
            data.sendall(picture)
            data.close()
            clients.append(client)
            self.pictures[name] = picture

        def in_rec():
            names = self.recordings(self.rec)
            return len(names) == 2 and all(os.path.getsize(p) > 81 for p in names.values())

        self.assertTrue(self.station.wait_for(in_rec, 10), "the uploads reached no file")
        return clients

    def run_with_held_up_uploads(self, with_display, let_go):
        self.start(self.display(with_display))
        s = self.station
        window = self.main_window(s)
        clients = self.hold_up_uploads()
        begin = self.end(s, window)
        if let_go:
            self.let_go_when_left(FTP_LEFT_LINE)
        self.assert_ended_in_time(begin)
        self.assertEqual(s.log_text().count(FTP_LEFT_LINE), 2)
        for name, path in self.recordings(self.rec).items():
            self.assertEqual(recorded_pictures(path), [self.pictures[name.split("_")[0]]], name)
        for client in clients:
            client.close()

    def test_sigterm_with_two_uploads_held_up(self):
        self.each_release(self.run_with_held_up_uploads, False)

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_quitting_with_two_uploads_held_up(self):
        self.each_release(self.run_with_held_up_uploads, True)

if __name__ == "__main__":
    unittest.main()
