"""The station's FTP server against FTP clients that no one here wrote: curl in
passive and active mode, lftp, and Python's ftplib in PASV and PORT mode. The server
runs in ftp_probe on a loopback port of its own, in a program folder of the test's
own with users.dat written by the fixture script; uploaded pictures are made by
ffmpeg and read back from the recordings by the reader below."""

import ftplib
import io
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import datafiles

PROBE = os.environ.get("FTP_PROBE", "")

FRAME_HEADER = re.compile(rb"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r(.{8})--myboundary\r"
                          rb"Content-type: image/jpeg\r\r", re.S)


def read_recording(data):
    """(header name, start stamp, end stamp, [(time word, picture)]) of a recording
    written by FTP uploads: an 81-byte file header, then a 101-byte header per frame."""
    if len(data) < 81 or data[15:19] != b"\x00\x00\x01\x01" or data[47:61] != b"--mytimestamp\r" \
            or data[69:81] != b"--myboundary":
        raise ValueError("no file header")
    frames = []
    at, word = 81, int.from_bytes(data[61:65], "big")
    for match in FRAME_HEADER.finditer(data, 81):
        frames.append((word, data[at:match.start()]))
        at, word = match.end(), int.from_bytes(match.group(1)[:4], "big")
    frames.append((word, data[at:]))
    return data[:15], data[19:33], data[33:47], frames


def recordings(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".mjp"))


def user_record(name, password, home, mirror="", delete=0, mkdir=0):
    return {"headerName": b"", "spareText": b"", "name": name.encode(), "password": password.encode(),
            "loginRefused": 0, "homeDir": home.encode(), "mirrorDir": mirror.encode(), "downloadRight": 1,
            "uploadRight": 1, "thirdRight": 0, "deleteRight": delete, "makeDirRight": mkdir}


def make_jpegs(folder, count):
    """count distinct 640 x 480 pictures made by ffmpeg."""
    pattern = os.path.join(folder, "pic%03d.jpg")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=10",
                    "-frames:v", str(count), "-q:v", "5", pattern], check=True, timeout=120)
    return [os.path.join(folder, "pic%03d.jpg" % (i + 1)) for i in range(count)]


@unittest.skipUnless(PROBE, "FTP_PROBE names the probe program")
class FtpPeers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pictures_dir = tempfile.mkdtemp(prefix="kavorn-ftp-pics-")
        cls.pictures = make_jpegs(cls.pictures_dir, 100)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pictures_dir)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kavorn-ftp-")
        self.home = os.path.join(self.root, "home")
        self.rec = os.path.join(self.root, "rec")
        self.mirror = os.path.join(self.root, "mirror")
        self.files = os.path.join(self.root, "files")
        for d in (self.home, self.rec, self.mirror, os.path.join(self.files, "Sub")):
            os.makedirs(d)
        with open(os.path.join(self.files, "Sub", "notes.txt"), "wb") as f:
            f.write(b"station notes\n" * 100)
        records = [user_record("cam1", "pw1", self.rec, self.mirror),
                   user_record("lister", "pw2", self.files, delete=1, mkdir=1)]
        with open(os.path.join(self.home, "users.dat"), "wb") as f:
            f.write(datafiles.encode_file("users", records, "1.00"))
        env = dict(os.environ, KAVORN_HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.probe = subprocess.Popen([PROBE], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.probe.stdout.readline().decode().split()
        self.assertEqual(line[0], "port", line)
        self.port = int(line[1])

    def tearDown(self):
        self.probe.stdin.close()
        self.assertEqual(self.probe.stdout.readline().strip(), b"stopped")
        self.probe.wait(timeout=10)
        self.probe.stdout.close()
        shutil.rmtree(self.root)

    def url(self, path=""):
        return "ftp://127.0.0.1:%d/%s" % (self.port, path)

    def frames(self, folder):
        names = recordings(folder)
        self.assertEqual(len(names), 1, names)
        self.assertTrue(re.fullmatch(r"cam1_\d{8}_\d{2}\.mjp", names[0]), names)
        with open(os.path.join(folder, names[0]), "rb") as f:
            return read_recording(f.read())[3]

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_curl_uploads_passive_and_active_into_both_folders(self):
        first, second = self.pictures[0], self.pictures[1]
        subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-T", first, self.url()], check=True, timeout=60)
        # A folder that does not exist: refused, and nothing is recorded.
        refused = subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-P", "-", "-T", second,
                                  self.url("sub/named.jpg")], capture_output=True, timeout=60)
        self.assertNotEqual(refused.returncode, 0)
        done = subprocess.run(["curl", "-sS", "--user", "cam1:pw1", "-P", "-", "-T", second, self.url()],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        for folder in (self.rec, self.mirror):
            frames = self.frames(folder)
            self.assertEqual([p for _, p in frames], [self.read(first), self.read(second)])
        self.assertEqual(os.listdir(self.rec), recordings(self.rec))  # no file under the client's name

    def test_curl_wrong_password_is_refused(self):
        done = subprocess.run(["curl", "-sS", "--user", "cam1:nope", "-T", self.pictures[0], self.url()],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 67, done.stderr)  # login denied
        self.assertEqual(recordings(self.rec), [])

    def test_lftp_lists_changes_directory_makes_and_removes_downloads_and_deletes(self):
        out = os.path.join(self.root, "got.txt")
        script = ("set ftp:passive-mode on; set net:max-retries 1; set cmd:fail-exit yes; "
                  "cls -l; cd sub; pwd; mkdir Made; cls -l; rmdir Made; get notes.txt -o %s; rm notes.txt; bye" % out)
        done = subprocess.run(["lftp", "-u", "lister,pw2", "-p", str(self.port), "-e", script, "127.0.0.1"],
                              capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode()
        self.assertRegex(text, r"drwx------ +1 user +group +\d+ \w{3} \d\d \d\d:\d\d Sub/?")
        self.assertIn("/sub", text)
        self.assertIn("Made", text)
        self.assertEqual(self.read(out), b"station notes\n" * 100)
        self.assertEqual(os.listdir(os.path.join(self.files, "Sub")), [])

    def test_ftplib_in_pasv_and_port_mode(self):
        picture = self.read(self.pictures[2])
        for passive in (True, False):
            with self.subTest(passive=passive):
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.port, timeout=30)
                self.assertEqual(ftp.getwelcome(), "220 Welcome to Sightwarden FTP Server")
                ftp.login("lister", "pw2")
                ftp.set_pasv(passive)
                ftp.cwd("SUB")
                self.assertEqual(ftp.pwd(), "/sub")
                lines = []
                ftp.retrlines("LIST", lines.append)
                self.assertEqual(len(lines), 1)
                self.assertTrue(lines[0].startswith("-rwx------ 1 user group           1400 "), lines)
                self.assertTrue(lines[0].endswith(" notes.txt"), lines)
                got = io.BytesIO()
                ftp.retrbinary("RETR notes.txt", got.write)
                self.assertEqual(got.getvalue(), b"station notes\n" * 100)
                self.assertEqual(ftp.size("notes.txt"), 1400)
                with self.assertRaises(ftplib.error_perm):
                    ftp.cwd("..")
                    ftp.cwd("..")
                ftp.quit()
                up = ftplib.FTP()
                up.connect("127.0.0.1", self.port, timeout=30)
                up.login("cam1", "pw1")
                up.set_pasv(passive)
                self.assertTrue(up.storbinary("STOR anything.jpg", io.BytesIO(picture)).startswith("226"))
                up.quit()
        frames = self.frames(self.rec)
        self.assertEqual([p for _, p in frames], [picture, picture])

    def test_two_clients_uploading_at_once_give_whole_frames(self):
        errors = []

        def upload(pictures, passive):
            try:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.port, timeout=60)
                ftp.login("cam1", "pw1")
                ftp.set_pasv(passive)
                for path in pictures:
                    with open(path, "rb") as f:
                        ftp.storbinary("STOR up.jpg", f)
                ftp.quit()
            except Exception as e:  # reported by the test thread
                errors.append(e)

        threads = [threading.Thread(target=upload, args=(self.pictures[:50], True)),
                   threading.Thread(target=upload, args=(self.pictures[50:], False))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=300)
        self.assertEqual(errors, [])
        expected = sorted(self.read(p) for p in self.pictures)
        for folder in (self.rec, self.mirror):
            frames = [p for _, p in self.frames(folder)]
            self.assertEqual(len(frames), 100)
            for p in frames:
                self.assertEqual(p[:2], b"\xff\xd8")
                self.assertEqual(p[-2:], b"\xff\xd9")
            self.assertEqual(sorted(frames), expected)


if __name__ == "__main__":
    unittest.main()
