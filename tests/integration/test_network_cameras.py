"""Network cameras of the running station: the automatic connection at start-up, mended
names, and cameras whose first replies cannot be read."""

import os
import time
import unittest

from fake_camera import FakeCamera
from fixtures import datafiles
from station import Station, pause


def camera_record(number, name, port, screen):
    schedule = {field: [0] * 10 for field in datafiles.SCHEDULE_FIELDS}
    record = {name_: 0 for name_, kind, _ in datafiles.LAYOUTS["ncamera"] if kind == "i"}
    record.update({
        "name": name.encode("cp932"), "address": b"127.0.0.1", "number": number, "port": port, "displayRate": 5,
        "status": 0x10, "notify": 1, "user": b"", "password": b"", "homeDir": b"", "mirrorDir": b"",
        "reserved2": 1, "reserved3": 1, "model": 0, "screen": screen, "recordRate": 1, "sensitivity": 30,
        "schedule": schedule})
    return record


class NetworkCameraTest(unittest.TestCase):
    def setUp(self):
        self.cameras = []
        self.station = Station()

    def tearDown(self):
        self.station.close()
        for cam in self.cameras:
            cam.stop()

    def test_auto_connect_connects_every_camera_one_second_apart_after_the_start_up_picture(self):
        s = self.station
        self.cameras = [FakeCamera().start() for _ in range(3)]
        # A takes any screen, B has screen 1, C takes any screen: B goes first.
        records = [camera_record(1, "A", self.cameras[0].port, 0), camera_record(2, "B", self.cameras[1].port, 1),
                   camera_record(3, "C", self.cameras[2].port, 0)]
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", records, "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")

        begin = time.monotonic()
        s.start()
        first = {}

        def all_asked():
            for i, cam in enumerate(self.cameras):
                if i not in first and cam.requests:
                    first[i] = time.monotonic() - begin
            return len(first) == 3

        self.assertTrue(s.wait_for(all_asked, 30), "not every camera was connected: %r" % first)
        self.assertGreater(min(first.values()), 2.5, "the cameras are connected after the start-up picture")
        self.assertLess(first[1], first[0])
        self.assertLess(first[0], first[2])
        self.assertGreater(first[0] - first[1], 0.7, "one second between cameras")
        self.assertGreater(first[2] - first[0], 0.7, "one second between cameras")
        for cam in self.cameras:
            self.assertTrue(cam.requests[0].startswith(b"GET /nphMotionJpeg?Resolution=320x240&amp;Quality=Motion "))

        # Ending the station ends the connected cameras' threads in time.
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)
        self.assertNotIn("CHttp: Connect Error", s.log_text())

    def test_a_stored_name_that_is_no_text_is_mended_and_recorded_under_the_mended_name(self):
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        os.makedirs(os.path.join(s.home, "log"))  # a station that has run before: the load's line is kept
        self.cameras = [FakeCamera().start()]
        record = camera_record(1, "x", self.cameras[0].port, 0)
        # A lead byte before "/": the name once gave the recording a sub-folder.
        record.update(name=b"Gate\x83/2", homeDir=rec.encode(), recordMode=1, recordRate=5)
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")
        s.start()
        recorded = lambda: [n for n in os.listdir(rec) if n.startswith("Gate__2_") and n.endswith(".mjp")]
        self.assertTrue(s.wait_for(recorded, 30), os.listdir(rec))
        self.assertEqual(os.listdir(rec), recorded(), "nothing else, no sub-folder")
        self.assertIn("CNetworkCamera: camera name [47 61 74 65 83 2F 32] is no CP932 text", s.log_text())
        self.assertLess(s.terminate(), 5.0)

    def recorded_after_unreadable_replies(self, poling):
        """A camera that first answers with replies the station cannot read (endless header
        lines, parts without a length, a proxy's page, a burst of garbage), then streams:
        it is asked again after each and recorded once its stream comes, whether the
        status poll runs or not."""
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        bad = ["header-flood", "no-length", "proxy-page", "burst"] * 2
        self.cameras = [FakeCamera(script=bad).start()]
        record = camera_record(1, "Gate", self.cameras[0].port, 0)
        record.update(homeDir=rec.encode(), recordMode=1, recordRate=5)
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", [record], "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nPOLING=%d\r\nPOLINGTIME=20\r\n" % poling)
        s.env["KAVORN_TEST_POLING_TICK_MS"] = "50"  # with the poll on, a pass every second
        s.start()
        recorded = lambda: [n for n in os.listdir(rec) if n.startswith("Gate_") and
                            os.path.getsize(os.path.join(rec, n)) > 0]
        self.assertTrue(s.wait_for(recorded, 60), s.log_text())
        self.assertGreater(self.cameras[0].connections, len(bad))
        line = "CHttp: Header size error HTTP Headerサイズが不正です。 [node=127.0.0.1:%d]" % self.cameras[0].port
        log = s.log_text()
        self.assertEqual(log.count(line) - log.count(line + " ("), 1, "the line is folded and names the camera")
        self.assertLess(s.terminate(), 5.0)
        self.assertEqual(s.process.returncode, 0)

    def test_a_camera_whose_replies_cannot_be_read_is_recorded_once_it_streams_with_the_poll_off(self):
        self.recorded_after_unreadable_replies(0)

    def test_a_camera_whose_replies_cannot_be_read_is_recorded_once_it_streams_with_the_poll_on(self):
        self.recorded_after_unreadable_replies(1)

    def failing_home_is_told_once_per_camera(self, folder, error, reason, prepare=lambda home, names: None):
        """Two cameras whose home fails while their mirror records: the error is logged once
        per camera, naming it, the folder and why."""
        s = self.station
        home, mirror = os.path.join(s.home, folder), os.path.join(s.home, "mirror")
        os.makedirs(mirror)
        names = ["Gate", "Door"]
        prepare(home, names)
        self.recording_station(names, home, mirror)
        self.assertTrue(s.wait_for(lambda: all(self.recorded_frames(mirror, name) >= 10 for name in names), 60),
                        "the mirror records: %r" % [self.recorded_frames(mirror, name) for name in names])
        self.assertEqual(sorted(self.log_lines(error)),
                         sorted("CDiv: jpeg save file %s (home) [%s / %s] %s" % (error, name, home, reason)
                                for name in names))
        self.assertLess(s.terminate(), 5.0)

    def test_a_full_home_is_logged_once_per_camera_naming_it_while_the_mirror_records(self):
        def full(home, names):
            # This hour's and the next hour's files are links to /dev/full: every write fails
            # with ENOSPC, as on a full disk.
            os.makedirs(home)
            for name in names:
                for hour in (time.time(), time.time() + 3600):
                    link = os.path.join(home, time.strftime(name + "_%Y%m%d_%H.mjp", time.localtime(hour)))
                    os.symlink("/dev/full", link)
        self.failing_home_is_told_once_per_camera("full", "write error", "No space left on device", full)

    def test_a_missing_home_is_logged_once_per_camera_naming_it_the_folder_and_why(self):
        self.failing_home_is_told_once_per_camera("gone", "open error", "No such file or directory")

    def recording_station(self, names, home, mirror, behaviour="stream", rate=5):
        """The station with a camera of the behaviour for each name, recording continuously
        into home and mirror, connected at start-up."""
        s = self.station
        self.cameras = [FakeCamera(behaviour=behaviour, fps=rate).start() for _ in names]
        records = []
        for number, (name, cam) in enumerate(zip(names, self.cameras), 1):
            record = camera_record(number, name, cam.port, number - 1)
            record.update(homeDir=home.encode(), mirrorDir=mirror.encode(), recordMode=1, recordRate=rate,
                          displayRate=rate)
            records.append(record)
        with open(os.path.join(s.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", records, "1.02"))
        with open(os.path.join(s.home, "Kavorn.ini"), "wb") as f:
            f.write(b"[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\n")
        s.start()

    @staticmethod
    def recorded_frames(folder, name):
        total = 0
        for n in os.listdir(folder):
            if n.startswith(name + "_"):
                with open(os.path.join(folder, n), "rb") as f:
                    total += f.read().count(b"--myboundary") // 2
        return total

    def log_lines(self, text):
        return [line.split(" : ", 1)[1] for line in self.station.log_text().split("\r\n") if text in line]

    def test_a_camera_whose_pictures_do_not_decode_logs_two_decoder_lines_at_most_naming_it(self):
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        self.recording_station(["Gate"], rec, "", behaviour="undecodable", rate=25)
        # Every received frame is recorded as it came and shown (decoded) at the same rate.
        self.assertTrue(s.wait_for(lambda: self.recorded_frames(rec, "Gate") >= 300, 60),
                        "recorded: %d" % self.recorded_frames(rec, "Gate"))
        lines = self.log_lines("JpegLib")
        self.assertGreaterEqual(len(lines), 1, "the pictures were decoded")
        self.assertLessEqual(len(lines), 2, lines[:5])
        node = "[node=127.0.0.1:%d]" % self.cameras[0].port
        for line in lines:
            self.assertIn(node, line)
        self.assertLess(s.terminate(), 5.0)

    def test_a_camera_whose_content_length_is_short_of_its_pictures_is_told_once_naming_it(self):
        s = self.station
        rec = os.path.join(s.home, "rec")
        os.makedirs(rec)
        names = ["Gate", "Door"]
        self.recording_station(names, rec, "", behaviour="short-length", rate=25)
        lines = ["CHttp: MotionJpeg part dropped, no whole JPEG picture (FF D8 ... FF D9) in its Content-Length "
                 "[%s] [node=127.0.0.1:%d]" % (name, cam.port) for name, cam in zip(names, self.cameras)]
        self.assertTrue(s.wait_for(lambda: all(line in s.log_text() for line in lines), 30), s.log_text())
        pause(1)  # more parts, and still one line each
        log = s.log_text()
        for line in lines:
            self.assertEqual(log.count(line) - log.count(line + " ("), 1, line)
        self.assertEqual(os.listdir(rec), [], "no part is a picture")
        self.assertLess(s.terminate(), 5.0)


if __name__ == "__main__":
    unittest.main()
