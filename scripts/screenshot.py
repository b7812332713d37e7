#!/usr/bin/env python3
"""Makes the README's picture of the main window: the built station under openbox on a
virtual display of its own, four fake cameras of tools/ connected at start-up on the
four-screen layout, and a screenshot of the window with its frame.

    scripts/screenshot.py [--build build-test] [--out docs/main-window.png]

Run it after scripts/test.sh (which installs the packages and builds build-test). It
writes only the picture and its own temporary folders.
"""

import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests", "integration"), os.path.join(ROOT, "tools")]

CAMERAS = (  # name, picture size, square, stride
    ("正面玄関", (640, 480), 90, (13, 7)),
    ("駐車場", (640, 480), 60, (29, 11)),
    ("ロビー", (640, 480), 120, (7, 17)),
    ("倉庫", (640, 480), 70, (19, 23)),
)


def frame_extents(x, window):
    """left, right, top, bottom of the window manager's frame around the window."""
    line = x.xprop("-id", window, "_NET_FRAME_EXTENTS")
    values = [int(v) for v in line.partition("=")[2].split(",") if v.strip()]
    return values if len(values) == 4 else [0, 0, 0, 0]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-test"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "main-window.png"))
    parser.add_argument("--seconds", type=float, default=6.0, help="how long the cameras play before the picture")
    args = parser.parse_args()

    binary = os.path.join(os.path.abspath(args.build), "bin", "Kavorn")
    if not os.access(binary, os.X_OK):
        sys.exit("no built station at %s: run scripts/test.sh first" % binary)
    os.environ["KAVORN_BIN"] = binary

    from fake_camera import FakeCamera, make_jpeg_frames
    from fixtures import datafiles
    from station import Station, XServer
    import test_network_cameras

    x = XServer(1280, 900)
    if not x.start_window_manager():
        sys.exit("openbox is not installed (scripts/install-deps.sh installs it)")
    station = Station(display=x.display)
    cameras = []
    try:
        records = []
        for number, (name, (width, height), square, stride) in enumerate(CAMERAS, start=1):
            frames = make_jpeg_frames(24, width, height, 80, square, stride)
            camera = FakeCamera(frames=frames, fps=10).start()
            cameras.append(camera)
            record = test_network_cameras.camera_record(number, name, camera.port, number)
            record.update(displayRate=10)
            records.append(record)
        with open(os.path.join(station.home, "ncamera.dat"), "wb") as f:
            f.write(datafiles.encode_file("ncamera", records, "1.02"))
        with open(os.path.join(station.home, "Kavorn.ini"), "wb") as f:
            f.write("[INIT]\r\nVIEW=4\r\nCTLVIEW=1\r\nAUTOCONNECT=1\r\nBNAME=本社ビル\r\n".encode("cp932"))

        station.start()
        window = x.wait_main_window(station, 30)
        if not window:
            sys.exit("the main window did not appear:\n" + station.log_text())
        if not station.wait_for(lambda: all(c.requests for c in cameras), 30):
            sys.exit("not every camera was connected:\n" + station.log_text())
        time.sleep(args.seconds)

        left, right, top, bottom = frame_extents(x, window)
        cx, cy = x.position(window)
        width, height = x.geometry(window)
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
             "-video_size", "%dx%d" % (width + left + right, height + top + bottom),
             "-i", "%s+%d,%d" % (x.display, cx - left, cy - top), "-frames:v", "1", args.out],
            check=True, timeout=60)
        print("wrote", args.out)
    finally:
        station.close()
        for camera in cameras:
            camera.stop()
        x.close()


if __name__ == "__main__":
    main()
