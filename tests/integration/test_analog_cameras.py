"""Analog and USB cameras of the running station, with GStreamer test patterns in place of
capture devices (KAVORN_TEST_CAPTURE): the automatic connection at start-up, continuous
recording that djpeg decodes with the date and time strip, motion recording frame for
frame, the recording error events, the end of the program with cameras connected, and a
device that is slow to open while the window goes on."""

import os
import subprocess
import tempfile
import time
import unittest

from fixtures import datafiles
from station import Station, XServer, pause, patience

FILE_HEADER = 94
FRAME_HEADER = 114
FRAME_START = b"\n--myboundary\nContent-type: image/jpeg\n\n--mytimestamp\r"


def analog_record(number, name, device, home, record_mode=1, record_rate=5):
    schedule = {field: [0] * 10 for field in datafiles.SCHEDULE_FIELDS}
    record = {name_: 0 for name_, kind, _ in datafiles.LAYOUTS["acamera"] if kind == "i"}
    record.update({
        "name": name.encode("cp932"), "device": device.encode("cp932"), "number": number, "input": 1,
        "recordMode": record_mode, "displayRate": 10, "recordRate": record_rate, "sensitivity": 15,
        "reserved1": 1, "reserved2": 0x10, "homeDir": home.encode(), "mirrorDir": b"", "schedule": schedule})
    return record


def frame_seconds(data):
    """The time word (seconds within the hour) of every frame of a recording file."""
    words = []
    at = data.find(b"--mytimestamp\r")
    while at >= 0:
        words.append(int.from_bytes(data[at + 14:at + 18], "big"))
        at = data.find(b"--mytimestamp\r", at + 1)
    return words


def recorded_seconds(folder):
    """The time words of the frames of a folder's recordings, in order, counted on across
    the hours."""
    seconds = []
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".mjp")):
        with open(os.path.join(folder, name), "rb") as f:
            for word in frame_seconds(f.read()):
                while seconds and word < seconds[-1] - 1800:
                    word += 3600
                seconds.append(word)
    return seconds


def recorded_frames(folder):
    """The JPEG pictures of every recording file of a folder, in order."""
    frames = []
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".mjp")):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        at = FILE_HEADER
        while at < len(data):
            end = data.find(FRAME_START, at)
            frames.append(data[at:len(data) if end < 0 else end])
            if end < 0:
                break
            at = end + FRAME_HEADER
    return frames


def djpeg(jpeg):
    """width, height and the RGB rows of a picture, decoded by libjpeg-turbo's djpeg."""
    out = subprocess.run(["djpeg", "-pnm"], input=jpeg, capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while out[at:at + 1].isspace():
            at += 1
        start = at
        while not out[at:at + 1].isspace():
            at += 1
        fields.append(out[start:at])
    assert fields[0] == b"P6", fields
    width, height = int(fields[1]), int(fields[2])
    return width, height, out[at + 1:]


class AnalogCameraTest(unittest.TestCase):
    def setUp(self):
        self.station = Station()
        self.station.env["KAVORN_TEST_CAPTURE"] = "USB Camera,ball"
        self.folders = tempfile.mkdtemp(prefix="kavorn-analog-")

    def tearDown(self):
        self.station.close()

    def start(self, records, extra=b""):
        s = self.station
        with open(os.path.join(s.home, "acamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("acamera", records, "1.01"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nINTIME=1\r\nJPEGQUA=85\r\nHOMED="
                    + self.folders.encode() + b"\r\n" + extra)
        s.start()

    def event_log(self):
        path = self.station.log_path("dvlog", ".evlog")
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp932")

    def test_auto_connect_records_frames_with_the_strip_and_the_program_ends_in_time(self):
        home = os.path.join(self.folders, "cam")
        os.makedirs(home)
        self.start([analog_record(1, "Cam", "USB Camera", home)])
        s = self.station
        self.assertTrue(s.wait_for(lambda: len(recorded_frames(home)) >= 6, 30),
                        "no recording: %s" % s.log_text())
        elapsed = s.terminate()
        self.assertLess(elapsed, 5.0)
        self.assertEqual(s.process.returncode, 0)

        names = [n for n in os.listdir(home) if n.endswith(".mjp")]
        self.assertTrue(names[0].startswith("Cam_"), names)
        with open(os.path.join(home, names[0]), "rb") as f:
            self.assertEqual(f.read(15), b"Cam".ljust(15))
        frames = recorded_frames(home)
        # Every frame decodes whole, the last one written before the end too.
        for jpeg in frames:
            self.assertEqual(jpeg[:2], b"\xff\xd8")
            self.assertEqual(jpeg[-2:], b"\xff\xd9")
        width, height, rgb = djpeg(frames[-1])
        self.assertEqual((width, height), (640, 480))
        # The ten bottom rows are the white strip with the time in black at its left.
        white = dark = 0
        for y in range(height - 10, height):
            for x in range(0, 200):
                r, g, b = rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
                if min(r, g, b) > 200:
                    white += 1
                else:
                    dark += 1
        self.assertGreater(white, 1200)
        self.assertGreater(dark, 100)
        # The moving ball: the pictures differ.
        self.assertNotEqual(djpeg(frames[0])[2], rgb)
        self.assertNotIn("CCaptureVideo:", s.log_text())

    def test_a_motion_recording_holds_the_frames_before_the_triggering_one_and_those_after_exactly(self):
        # White until the detector has its 128 comparisons (one a tick) and the ring is
        # full, then the moving ball for good, which never moves enough for another motion.
        rate, pre, post = 10, 2, 1
        still = patience((129 + rate * pre) / rate + 10)
        self.station.env["KAVORN_TEST_CAPTURE"] = "USB Camera,white>ball@%d" % (still * 1000)
        home = os.path.join(self.folders, "cam")
        os.makedirs(home)
        record = analog_record(1, "Cam", "USB Camera", home, record_mode=2, record_rate=rate)
        record.update(preSeconds=pre, postSeconds=post)
        self.start([record])
        s = self.station
        # The 20 frames before the motion, the triggering one and the 10 of the second after.
        expected = [True] * (rate * pre) + [False] * (1 + rate * post)
        self.assertTrue(s.wait_for(lambda: len(recorded_frames(home)) >= len(expected), still + 30),
                        "recorded %d frames: %s" % (len(recorded_frames(home)), s.log_text()))
        time.sleep(2)  # and no more
        self.assertLess(s.terminate(), 5.0)
        white = []
        for jpeg in recorded_frames(home):
            rgb = djpeg(jpeg)[2]
            white.append(sum(rgb[::97]) / len(rgb[::97]) > 200)
        self.assertEqual(white, expected)

    def test_a_home_folder_that_cannot_be_written_raises_four_then_three_and_is_told_naming_it(self):
        blocked = os.path.join(self.folders, "cam")
        with open(blocked, "w") as f:
            f.write("a file where the folder should be")
        self.start([analog_record(1, "Cam", "USB Camera", blocked, record_rate=10)])
        s = self.station
        line = "CCaptureVideo: motion detect save file open error (home) [Cam / %s] Not a directory" % blocked
        self.assertTrue(s.wait_for(lambda: "録画異常が発生しました。" in self.event_log(), 30), s.log_text())
        pause(0.5)
        self.assertEqual(s.log_text().count(line), 1)
        self.assertEqual(self.event_log().count("録画異常が発生しました。"), 1)

        os.remove(blocked)
        os.makedirs(blocked)
        self.assertTrue(s.wait_for(lambda: "録画異常から復帰しました。" in self.event_log(), 30), self.event_log())
        self.assertEqual(s.log_text().count(line), 1)
        self.assertLess(s.terminate(), 5.0)
        self.assertTrue(recorded_frames(blocked))


    def test_the_end_while_a_device_opens_is_clean_and_in_time(self):
        self.station.env["KAVORN_TEST_CAPTURE"] = "USB Camera,ball;Slow Camera,ball,0,3000"
        fast, slow = os.path.join(self.folders, "fast"), os.path.join(self.folders, "slow")
        os.makedirs(fast)
        os.makedirs(slow)
        self.start([analog_record(1, "Cam", "USB Camera", fast), analog_record(2, "Slow", "Slow Camera", slow)])
        s = self.station
        self.assertTrue(s.wait_for(lambda: recorded_frames(fast), 30), "no recording: %s" % s.log_text())
        time.sleep(1.5)  # the slow camera is connected a second after the first: its device opens
        self.assertLess(s.terminate(), 5.0)
        self.assertNotIn("CCaptureVideo:", s.log_text())


@unittest.skipUnless(XServer.available(), "needs Xvfb and xdotool (scripts/install-deps.sh)")
class SlowDeviceTest(unittest.TestCase):
    """Two cameras connected at start-up, the second one's device taking 10 s to open."""

    OPEN_SECONDS = 10

    def setUp(self):
        self.x = XServer()
        self.station = Station(display=self.x.display)
        self.station.env["KAVORN_TEST_CAPTURE"] = "USB Camera,ball;Slow Camera,ball,0,%d" % (self.OPEN_SECONDS * 1000)
        self.folders = tempfile.mkdtemp(prefix="kavorn-analog-")

    def tearDown(self):
        self.station.close()
        self.x.close()

    def visible(self):
        return set(self.x.xdotool("search", "--onlyvisible", "--name", ".*"))

    def test_the_window_answers_and_the_first_camera_records_on_while_the_second_device_opens(self):
        s = self.station
        fast, slow = os.path.join(self.folders, "fast"), os.path.join(self.folders, "slow")
        os.makedirs(fast)
        os.makedirs(slow)
        with open(os.path.join(s.home, "acamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("acamera", [analog_record(1, "Cam", "USB Camera", fast),
                                                      analog_record(2, "Slow", "Slow Camera", slow)], "1.01"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nHOMED=" + self.folders.encode() + b"\r\n")
        s.start()
        main = self.x.wait_main_window(s, 30)
        self.assertIsNotNone(main, "the main window did not appear")
        self.assertTrue(s.wait_for(lambda: recorded_frames(fast), 30), "the first camera records nothing")
        # The automatic connection's wait dialog goes once the second camera's connect
        # has been made; the device goes on opening.
        self.assertTrue(s.wait_for(lambda: not self.x.visible_windows("^Message$"), 30), "the wait dialog stayed")

        # 表示(&V): its menu opens at once, while the slow camera records nothing yet.
        before = self.visible()
        self.x.xdotool("windowfocus", "--sync", main)
        self.x.xdotool("key", "--clearmodifiers", "alt+v")
        opened = s.wait_for(lambda: self.visible() - before, 5)
        slow_frames = len(recorded_frames(slow))
        self.x.xdotool("key", "Escape")
        self.assertTrue(opened, "the menu did not open")
        self.assertEqual(slow_frames, 0, "the menu opened only after the slow device had opened")

        self.assertTrue(s.wait_for(lambda: recorded_frames(slow), 30), "the slow camera records nothing")
        self.assertLess(s.terminate(), 5.0)
        # The first camera's recording went on while the device opened (its frames are
        # taken on the window's thread, five a second).
        seconds = recorded_seconds(fast)
        gaps = [b - a for a, b in zip(seconds, seconds[1:])]
        self.assertLess(max(gaps), 4, "the first camera stood still while the second device opened: %s" % seconds)
        self.assertGreater(len(seconds), 5 * self.OPEN_SECONDS // 2)
        self.assertNotIn("CCaptureVideo:", s.log_text())


if __name__ == "__main__":
    unittest.main()
