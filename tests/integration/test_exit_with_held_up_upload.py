"""The station ends while an FTP upload's disk write is held up past the FTP server's
stop wait: the mirror folder's file of the hour is a FIFO that nobody reads, so the
session waits in its open. The station goes on with its exit after the wait, the test
then lets the write go (it reads the FIFO), and the station still ends cleanly: exit
code 0, no crash, no sanitizer report. Both exit paths: SIGTERM, and 終了 in the main
window."""

import ftplib
import os
import signal
import threading
import time
import unittest

from station import XServer, patience, pause
from test_ftp import prepare_station, ftp_listening
from test_ftp_pictures import ffmpeg_picture

STOP_WAIT_LINE = "CFTPServer: a session did not end within the stop's wait"
STOP_WAIT = 5.0


class HeldUpUploadExitTest(unittest.TestCase):
    def setUp(self):
        self.x = None
        self.station = None
        self.readers = []

    def tearDown(self):
        """Also between the runs of one test."""
        for reader in self.readers:
            reader.join(timeout=patience(10))
        self.readers = []
        station, self.station = self.station, None
        x, self.x = self.x, None
        try:
            if station:
                station.close()
        finally:
            if x:
                x.close()

    def start(self, display=None):
        s, self.rec, self.mirror, self.port = prepare_station(display)
        self.station = s
        # The mirror's file of this hour and of the next (should the hour turn meanwhile):
        # the home file takes the frame, then the open of the mirror's waits for a reader.
        now = time.time()
        self.fifos = [os.path.join(self.mirror, time.strftime("cam1_%Y%m%d_%H.mjp", time.localtime(t)))
                      for t in (now, now + 3600)]
        for path in self.fifos:
            os.mkfifo(path)
        s.start()
        self.assertTrue(s.wait_for(lambda: ftp_listening(self.port), 20), "the FTP server did not start")
        return s

    def hold_up_an_upload(self):
        """A passive upload whose frame is in the home file and whose session now waits
        for the mirror's FIFO; the control connection, which gets no final reply."""
        client = ftplib.FTP()
        client.connect("127.0.0.1", self.port, timeout=patience(30))
        client.login("cam1", "pw1")
        data = client.transfercmd("STOR up.jpg")
        data.sendall(ffmpeg_picture((200, 30, 30)))
        data.close()
        s = self.station

        def home_frame():
            names = [n for n in os.listdir(self.rec) if n.endswith(".mjp")]
            return bool(names) and os.path.getsize(os.path.join(self.rec, names[0])) > 81

        self.assertTrue(s.wait_for(home_frame, 10), "the upload reached no file")
        return client

    def let_go_after_the_wait(self, delay):
        """Once the station has logged that the stop's wait ran out, waits delay seconds
        and reads the FIFOs, which lets the session's open and write go on."""
        s = self.station
        self.assertTrue(s.wait_for(lambda: STOP_WAIT_LINE in s.log_text(), STOP_WAIT + 10),
                        "the station did not give up waiting for the held-up session")
        time.sleep(delay)  # the moment of the release within the exit steps, not a wait

        def read(path):
            # Opening for reading lets a writer's open go on; the reads end when it closes
            # (or at once when there is none: the station has ended).
            fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            os.set_blocking(fd, True)
            try:
                while os.read(fd, 65536):
                    pass
            finally:
                os.close(fd)

        for path in self.fifos:
            reader = threading.Thread(target=read, args=(path,), daemon=True)
            reader.start()
            self.readers.append(reader)

    def assert_ended_cleanly(self):
        s = self.station
        self.assertEqual(s.process.wait(timeout=patience(20)), 0, "the station did not end cleanly:\n%s"
                         % s.process.stdout.read().decode(errors="replace")[-3000:])

    def each_release(self, with_display, end):
        """Runs a station per moment of the release: at once, while the station runs its
        exit steps, and a moment later; end(station, main window) begins its exit."""
        for delay in (0.0, 0.3):
            with self.subTest(delay=delay):
                try:
                    self.x = XServer() if with_display else None
                    s = self.start(self.x.display if self.x else None)
                    window = None
                    if self.x:
                        window = self.x.wait_main_window(s, 20)
                        self.assertIsNotNone(window, "the main window did not appear")
                    client = self.hold_up_an_upload()
                    end(s, window)
                    self.let_go_after_the_wait(delay)
                    self.assert_ended_cleanly()
                    client.close()
                finally:
                    self.tearDown()

    def test_sigterm_with_a_held_up_upload(self):
        self.each_release(False, lambda s, _: s.process.send_signal(signal.SIGTERM))

    @unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
    def test_closing_the_window_with_a_held_up_upload(self):
        def quit_by_menu(s, window):
            self.x.xdotool("windowfocus", "--sync", window)
            self.x.xdotool("key", "--clearmodifiers", "alt+f")  # ファイル(&F)
            pause(0.3)
            self.x.xdotool("key", "--clearmodifiers", "x")  # 終了(&X)

        self.each_release(True, quit_by_menu)


if __name__ == "__main__":
    unittest.main()
