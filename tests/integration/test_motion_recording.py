"""Motion recording of the running station: a camera whose scene starts moving is
recorded around the motion, frame for frame (the frames before it, the moving ones and
those after), at several picture sizes and rates, while a camera that sends crafted
frames and one whose data file holds an absurd record rate leave the station running."""

import os
import struct
import subprocess
import time
import unittest

import test_network_cameras
from fake_camera import FakeCamera, make_jpeg_frames, _ppm
from fixtures import datafiles
from station import Station

FRAME_HEADER = b"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r"
COMPARISONS = 128  # what the detector needs before it can see motion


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


def camera_frames(folder, name):
    """The pictures a camera recorded into folder, in order."""
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.startswith(name + "_"))
    return [f for path in paths for f in recorded_frames(path)]


def djpeg(jpeg):
    return subprocess.run(["djpeg", "-pnm"], input=jpeg, stdout=subprocess.PIPE, check=True).stdout


def pictures_shown(frames, pictures):
    """For each recorded frame, which of the camera's pictures it shows: the nearest one,
    both decoded by djpeg (the station records its decodes encoded again)."""
    decoded = [djpeg(p) for p in pictures]
    shown = []
    for frame in frames:
        pixels = djpeg(frame)
        distance = [sum(abs(a - b) for a, b in zip(pixels[::211], d[::211])) if len(d) == len(pixels) else 1 << 62
                    for d in decoded]
        shown.append(distance.index(min(distance)))
    return shown


class StillThenMoving:
    """A camera that shows its first picture until the detector is ready and its ring is
    full, then moves once (a third of the picture high square jumping about, the
    camera's other pictures in turn, each far from the one before) and is still again
    for good. It sends fps frames a second; the station must compare every one of them
    (fps at most the record rate), so that what it records follows from the frames
    alone: the rate x pre frames before the first moving one, every moving one (each
    differs from the one before and starts the post-event count again, as the first
    still one after them does), then (rate + 1) x post still frames."""

    PICTURES = 8
    MOVING = 6

    def __init__(self, width, height, rate, pre, post, fps):
        self.rate, self.pre, self.post = rate, pre, post
        self.pictures = make_jpeg_frames(self.PICTURES, width, height, square=height // 3,
                                         stride=(width // 3, height // 3 - 7))
        self.still = COMPARISONS + 1 + rate * pre + 10
        self.camera = FakeCamera(behaviour="stream", frames=self.pictures, fps=fps, still=self.still,
                                 cycle=(0, self.MOVING), once=True)
        self.seconds = (self.still + self.MOVING + (rate + 1) * post) / fps

    def expected(self):
        moving = [1 + m % (self.PICTURES - 1) for m in range(self.MOVING)]
        return [0] * (self.rate * self.pre) + moving + [0] * ((self.rate + 1) * self.post)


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
        # about for 1 s, then still again; it sends just under its record rate, so every
        # frame is compared. B: every frame a 64 x 48 progressive picture of 6000 empty
        # scans. C: an ordinary stream, recorded at a rate no dialog accepts.
        moving = make_jpeg_frames(8, 320, 240, square=80, stride=(75, 55))
        motion = 25
        progressive = subprocess.run(["cjpeg", "-progressive"], input=_ppm(64, 48, 0), stdout=subprocess.PIPE,
                                     check=True).stdout
        hostile = with_empty_scans(progressive, 6000)
        self.assertLess(len(hostile), 102400)
        self.cameras = [FakeCamera(behaviour="stream", frames=moving, fps=24, still=150, cycle=(0, motion),
                                   once=True).start(),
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

        # The motion: the 25 frames before it, the 25 moving ones, then 26 after.
        expected = [0] * 25 + [1 + m % 7 for m in range(motion)] + [0] * 26
        self.assertTrue(s.wait_for(lambda: len(camera_frames(rec, "A")) >= len(expected), 60),
                        "A recorded %d frames" % len(camera_frames(rec, "A")))
        time.sleep(2)  # and no more
        self.assertEqual(pictures_shown(camera_frames(rec, "A"), moving), expected)
        self.assertTrue(self.cameras[2].requests, "C is connected")
        self.assertIsNone(s.process.poll(), "the station still runs")
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)

        for frame in camera_frames(rec, "A"):
            self.assertTrue(frame.startswith(b"\xff\xd8") and frame.endswith(b"\xff\xd9"))
            sof = frame.index(b"\xff\xc0")
            self.assertEqual(struct.unpack(">HH", frame[sof + 5:sof + 9]), (240, 320))
        self.assertFalse([n for n in os.listdir(rec) if n.startswith("B_")], "B's frames never decode")
        port = self.cameras[1].port
        self.assertEqual(s.log_text().count("CHttp: JPEG frame refused (more than 100 scans) [node=127.0.0.1:%d]" % port),
                         1)

    def test_a_motion_recording_holds_the_frames_before_the_moving_ones_and_after_exactly(self):
        # (width, height, record rate, pre, post seconds, frames a second): cameras that send
        # just under their record rate, and one that sends half of it.
        cases = [(640, 480, 10, 3, 1, 9.7), (320, 240, 25, 1, 1, 24.25), (1280, 720, 5, 2, 2, 4.85),
                 (320, 240, 10, 2, 1, 5)]
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        scenes = [StillThenMoving(*case) for case in cases]
        self.cameras = [scene.camera.start() for scene in scenes]
        records = [camera_record(i + 1, "M%d" % i, scene.camera.port, i + 1, homeDir=rec.encode(), recordRate=scene.rate,
                                 preSeconds=scene.pre, postSeconds=scene.post)
                   for i, scene in enumerate(scenes)]
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", records, "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nJPEGQUA=75\r\n")
        s.start()
        counts = lambda: [len(camera_frames(rec, "M%d" % i)) for i in range(len(scenes))]
        done = lambda: all(c >= len(scene.expected()) for c, scene in zip(counts(), scenes))
        self.assertTrue(s.wait_for(done, max(scene.seconds for scene in scenes) + 30), "recorded %r" % counts())
        time.sleep(2)  # and no more
        self.assertLess(s.terminate(), 5.0)
        for i, (case, scene) in enumerate(zip(cases, scenes)):
            with self.subTest(case=case):
                self.assertEqual(pictures_shown(camera_frames(rec, "M%d" % i), scene.pictures), scene.expected())


if __name__ == "__main__":
    unittest.main()
