"""Motion recording of the running station: a camera whose scene starts moving is
recorded around the motion, while a camera that sends crafted frames and one whose data
file holds an absurd record rate leave the station running."""

import os
import struct
import subprocess
import unittest

import test_network_cameras
from fake_camera import FakeCamera, make_jpeg_frames, _ppm
from fixtures import datafiles
from station import Station

FRAME_HEADER = b"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r"


def camera_record(number, name, port, screen, **fields):
    """A camera recorded on motion at 25 frames a second, 1 s before and after."""
    record = test_network_cameras.camera_record(number, name, port, screen)
    record.update({"displayRate": 25, "recordRate": 25, "recordMode": 2, "preSeconds": 1, "postSeconds": 1,
                   "sensitivity": 5})
    record.update(fields)
    return record


def with_empty_scans(progressive, scans):
    """The progressive picture with copies of its last scan header, without data, before
    its end, up to scans scans (a frame that costs a decoder one pass per scan)."""
    i, have, last = 2, 0, b""
    while i + 1 < len(progressive):
        if progressive[i] != 0xFF:
            i += 1
            continue
        marker = progressive[i + 1]
        if marker == 0xD9:
            break
        if marker in (0x00, 0xFF) or 0xD0 <= marker <= 0xD7 or i + 3 >= len(progressive):
            i += 1
            continue
        length = struct.unpack(">H", progressive[i + 2:i + 4])[0]
        if marker == 0xDA:
            have += 1
            last = progressive[i:i + 2 + length]
        i += 2 + length
    assert have > 1 and last, "not a progressive picture"
    return progressive[:i] + last * (scans - have) + b"\xff\xd9"


def recorded_frames(path):
    """The pictures of a recording file (the first behind the 94-byte file header)."""
    with open(path, "rb") as f:
        data = f.read()
    parts = data[94:].split(FRAME_HEADER)
    return [parts[0]] + [p[114 - len(FRAME_HEADER):] for p in parts[1:]]


class MotionRecordingTest(unittest.TestCase):
    def setUp(self):
        self.cameras = []
        self.station = Station()

    def tearDown(self):
        self.station.close()
        for cam in self.cameras:
            cam.stop()

    def test_motion_is_recorded_around_it_and_hostile_cameras_change_nothing(self):
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        # A: 6 s still (the detector needs 128 comparisons), then a large square jumps
        # about for 1 s in every 4 s. B: every frame a 64 x 48 progressive picture of 6000
        # empty scans. C: an ordinary stream, recorded at a rate no dialog accepts.
        moving = make_jpeg_frames(8, 320, 240, square=80, stride=(75, 55))
        progressive = subprocess.run(["cjpeg", "-progressive"], input=_ppm(64, 48, 0), stdout=subprocess.PIPE,
                                     check=True).stdout
        hostile = with_empty_scans(progressive, 6000)
        self.assertLess(len(hostile), 102400)
        self.cameras = [FakeCamera(behaviour="stream", frames=moving, fps=25, still=150, cycle=(75, 25)).start(),
                        FakeCamera(behaviour="stream", frames=[hostile], fps=25).start(),
                        FakeCamera(behaviour="stream", fps=25).start()]
        records = [camera_record(1, "A", self.cameras[0].port, 1, homeDir=rec.encode()),
                   camera_record(2, "B", self.cameras[1].port, 2, homeDir=rec.encode()),
                   camera_record(3, "C", self.cameras[2].port, 3, homeDir=rec.encode(), recordRate=250000000,
                                 preSeconds=10, postSeconds=10)]
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", records, "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nJPEGQUA=75\r\n")
        s.start()

        def a_files():
            return sorted(os.path.join(rec, n) for n in os.listdir(rec) if n.startswith("A_"))

        def a_frames():
            return [f for path in a_files() for f in recorded_frames(path)]

        # The first motion: the 25 frames before it and the triggering one, then 26 after.
        self.assertTrue(s.wait_for(lambda: len(a_frames()) >= 52, 60), "A recorded %d frames" % len(a_frames()))
        self.assertTrue(self.cameras[2].requests, "C is connected")
        self.assertIsNone(s.process.poll(), "the station still runs")
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)

        for frame in a_frames():
            self.assertTrue(frame.startswith(b"\xff\xd8") and frame.endswith(b"\xff\xd9"))
            sof = frame.index(b"\xff\xc0")
            self.assertEqual(struct.unpack(">HH", frame[sof + 5:sof + 9]), (240, 320))
        self.assertFalse([n for n in os.listdir(rec) if n.startswith("B_")], "B's frames never decode")
        port = self.cameras[1].port
        self.assertEqual(s.log_text().count("CHttp: JPEG frame refused (more than 100 scans) [node=127.0.0.1:%d]" % port),
                         1)


if __name__ == "__main__":
    unittest.main()
