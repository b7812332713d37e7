"""Pictures uploaded to the running station's FTP server by real clients: an upload cut
right behind the thumbnail in its Exif data (whose last bytes are the thumbnail's
FF D9) gets the failure reply on both kinds of data connection and leaves nothing in
home or mirror; whole pictures, whose comment holds the recording's own boundary text,
are recorded as they came, read back frame by frame (djpeg decodes each), and the
station's player shows them from the 録画再生 page."""

import ftplib
import io
import os
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

import test_mainwindow
from fixtures import datafiles, pictures
from station import Station, XServer
from test_ftp import free_port
from test_maps import near

SHOWN = (32, 200, 224)  # the colour of the uploaded pictures
FRAME_HEADER = re.compile(rb"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r(.{8})--myboundary\r"
                          rb"Content-type: image/jpeg\r\r", re.S)


def ffmpeg_picture(colour, size="320x240"):
    return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x%02X%02X%02X:s=%s" % (colour + (size,)),
                           "-frames:v", "1", "-f", "mjpeg", "-"], capture_output=True, timeout=60, check=True).stdout


def decodes(jpeg):
    """Whether djpeg decodes the picture without an error."""
    return subprocess.run(["djpeg", "-pnm"], input=jpeg, capture_output=True, timeout=60).returncode == 0


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as c:
            return c.recv(100).startswith(b"220 ")
    except OSError:
        return False


def upload(port, data, passive=True):
    """One STOR by ftplib; its final reply (an error reply as its text)."""
    with ftplib.FTP() as client:
        client.connect("127.0.0.1", port, timeout=30)
        client.login("cam1", "pw1")
        client.set_pasv(passive)
        try:
            return client.storbinary("STOR pic.jpg", io.BytesIO(data))
        except ftplib.error_perm as e:
            return str(e)


def frames_of_upload_file(data, sizes):
    """The pictures of a recording of uploads whose sizes are known, checked against the
    format: the 81-byte file header, then a 101-byte frame header before each further
    picture."""
    assert data[15:19] == b"\x00\x00\x01\x01" and data[47:61] == b"--mytimestamp\r" and data[69:81] == b"--myboundary"
    out, at = [], 81
    for i, size in enumerate(sizes):
        if i:
            header = FRAME_HEADER.match(data, at)
            assert header, "no frame header at %d" % at
            at = header.end()
        out.append(data[at:at + size])
        at += size
    assert at == len(data), "%d bytes behind the last picture" % (len(data) - at)
    return out


@unittest.skipUnless(XServer.available() and all(shutil.which(t) for t in ("openbox", "ffmpeg", "xwininfo", "cjpeg",
                                                                           "djpeg", "curl")),
                     "needs Xvfb, xdotool, openbox, ffmpeg, xwininfo, cjpeg, djpeg and curl (scripts/install-deps.sh)")
class FtpPicturesTest(unittest.TestCase):
    screenshot = test_mainwindow.MainWindowTest.screenshot
    show_playback_page = test_mainwindow.MainWindowTest.show_playback_page
    playback_rows = staticmethod(test_mainwindow.MainWindowTest.playback_rows)

    def setUp(self):
        self.x = None
        self.stations = []
        self.work = tempfile.mkdtemp(prefix="kavorn-it-pictures-")

    def tearDown(self):
        for s in reversed(self.stations):
            s.close()
        if self.x:
            self.x.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def recordings(self, folder):
        return sorted(n for n in os.listdir(folder) if n.endswith(".mjp"))

    def test_a_cut_upload_is_refused_and_whole_pictures_are_recorded_and_play_back_whole(self):
        s = Station()
        self.stations.append(s)
        mirror = os.path.join(s.root, "mirror")
        os.makedirs(mirror)
        record = {"headerName": b"", "spareText": b"", "name": b"cam1", "password": b"pw1", "loginRefused": 0,
                  "homeDir": s.home.encode(), "mirrorDir": mirror.encode(), "downloadRight": 1, "uploadRight": 1,
                  "thirdRight": 0, "deleteRight": 0, "makeDirRight": 0}
        with open(os.path.join(s.home, "users.dat"), "wb") as f:
            f.write(datafiles.encode_file("users", [record], "1.00"))
        ini = os.path.join(s.home, "Kavorn.ini")
        with open(ini, "wb") as f:
            f.write(b"[INIT]\r\nRECFTP=1\r\nCTLVIEW=1\r\nVIEW=4\r\nNOWDIR=%s\r\n" % s.home.encode())
        port = free_port()
        s.env["KAVORN_FTP_LISTEN"] = "127.0.0.1:%d" % port
        s.start()

        # Pictures of the shown colour with a thumbnail of another one, and the boundary
        # text in their comment.
        thumbnail = pictures.cjpeg(160, 120, (250, 20, 20))
        comment = b"camera 1" + pictures.BOUNDARY + b"lens 2"
        whole = pictures.with_comment(pictures.with_thumbnail(ffmpeg_picture(SHOWN), thumbnail), comment)
        second = pictures.with_comment(pictures.with_thumbnail(ffmpeg_picture(SHOWN, "160x120"), thumbnail,
                                                               b"--myboundary"), pictures.BOUNDARY)
        cut = whole[:4 + len(comment) + pictures.thumbnail_end(thumbnail)]
        self.assertEqual(cut[-2:], b"\xff\xd9", "the cut ends with the thumbnail's end")
        self.assertTrue(decodes(whole) and decodes(second))
        self.assertTrue(s.wait_for(lambda: listening(port), 30), "the FTP server did not start")

        # Cut: refused on both kinds of data connection, nothing written.
        for passive in (True, False):
            self.assertEqual(upload(port, cut, passive), "550 Not a JPEG picture, nothing recorded.")
        self.assertEqual(self.recordings(s.home), [])
        self.assertEqual(self.recordings(mirror), [])

        # Whole: by ftplib in active and passive mode, and by curl.
        path = os.path.join(self.work, "second.jpg")
        with open(path, "wb") as f:
            f.write(second)
        for passive in (False, True, False):
            self.assertEqual(upload(port, whole, passive), "226 Transfer complete")
            subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-T", path, "ftp://127.0.0.1:%d/" % port], check=True,
                           timeout=60)
        names = self.recordings(s.home)
        self.assertEqual(len(names), 1, names)
        self.assertEqual(self.recordings(mirror), names)
        for folder in (s.home, mirror):
            with open(os.path.join(folder, names[0]), "rb") as f:
                frames = frames_of_upload_file(f.read(), [len(whole), len(second)] * 3)
            self.assertEqual(frames, [whole, second] * 3)
            self.assertTrue(all(decodes(p) for p in frames))
        self.assertLess(s.terminate(), 5.0)

        # Played by the station from its 録画再生 page: the pictures are shown.
        self.x = XServer()
        self.assertTrue(self.x.start_window_manager())
        shown = Station(home=s.home, display=self.x.display)
        self.stations.append(shown)
        shown.start()
        window = self.x.wait_main_window(shown, 30)
        self.assertIsNotNone(window, "the main window did not appear")
        origin = self.x.position(window)
        self.show_playback_page(origin)
        rows = []
        self.assertTrue(shown.wait_for(lambda: rows.extend(self.playback_rows(self.screenshot(origin))) or rows, 10),
                        "the playback list (録画再生) shows no rows")

        def played():
            shot = self.screenshot(origin)
            width, height = test_mainwindow.MAIN_WINDOW_SIZE
            return sum(near(shot.pixel(x, y), SHOWN, 40) for y in range(0, height, 4) for x in range(0, width, 4)) > 2000

        self.x.xdotool("mousemove", str(origin[0] + 60), str(origin[1] + rows[0]), "click", "--repeat", "2", "1")
        self.assertTrue(shown.wait_for(played, 15), "the recording (rows at %s) was not shown" % rows)
        self.assertLess(shown.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
