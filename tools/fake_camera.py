#!/usr/bin/env python3
"""A fake network camera on loopback, for tests.

It answers like the web server of a network camera: a Motion-JPEG stream of
"--myboundary" parts, single JPEG pictures and command paths, with optional Basic
authorization. Its frames are real JPEG pictures made by libjpeg-turbo's cjpeg.
It records the exact bytes of every request, and it can misbehave on purpose
(see BEHAVIOURS). An administrator login (--admin) may be the only one that paths
beginning with an --admin-path are accepted with; the camera's own login then gets
"401 Unauthorized" there.

As a module:    cam = FakeCamera(behaviour="stream"); cam.start(); ... cam.stop()
As a program:   fake_camera.py --behaviour stream --port 0
    prints "PORT <n>" once listening, then "CONNECT <k>" for each accepted
    connection and "REQUEST <hex>" for each request read; ends when its standard
    input closes or on SIGTERM.
"""

import argparse
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

BOUNDARY = b"--myboundary"
SHORT_BY = 100  # bytes a short-length camera's Content-Length leaves out
SNAPSHOT_PATH = "/SnapshotJPEG"

# What one connection gets:
#   auto          by path: the snapshot path gets one picture, a stream path the
#                 stream, any other path the command reply
#   stream        the multipart stream
#   snapshot      one picture
#   command       a short text reply
#   silent        reads the request and sends nothing, the connection held open
#   close         accepts and closes at once, without reading
#   hang-up       reads the request and closes without a reply
#   refuse        nothing listens: connections are refused
#   error         the status line (--status) and an empty line, then closes
#   oversize      the stream with a part of --part-size bytes (default 102401)
#   header-flood  a 200 status line, then 1024 header bytes without a boundary
#   proxy-page    the status line (--status) and a 2 KB HTML page without Content-Length,
#                 as a proxy or a login page answers, then closes
#   no-length     the stream with parts that have no Content-Length line
#   burst         4 KB of random bytes, no status line, then the connection held open
#   flap          the stream's header, one whole part and half of the next, then closes
#   huge-length   one part announced with a 20-digit Content-Length
#   short-length  the stream with every part's Content-Length SHORT_BY bytes short of its
#                 picture, as a camera that counts its pictures wrong: no part is a whole
#                 picture
#   garbage       the stream with broken parts between the pictures: random bytes inside
#                 FF D8 ... FF D9, cut pictures, parts that are no picture at all
#   undecodable   the stream with every part a broken picture that libjpeg cannot decode:
#                 random bytes between FF D8 and FF D9, or a picture cut in its header
#   long-reply    a text reply of --part-size bytes in one send; then, once the client
#                 has closed, "END read-all" when it had read all of it, "END unread"
#                 when it closed with bytes of it unread (its side resets the connection)
BEHAVIOURS = ("auto", "stream", "snapshot", "command", "silent", "close", "hang-up", "refuse", "error",
              "oversize", "header-flood", "proxy-page", "no-length", "burst", "flap", "huge-length", "garbage",
              "undecodable", "long-reply", "short-length")

DEFAULT_STREAM_PATHS = ("/nphMotionJpeg", "/axis-cgi/mjpg/video.cgi", "/mjpg/video.mjpg", "/video.cgi", "/stream")


def _ppm(width, height, step, square=0, stride=(13, 7)):
    """A gradient with a bright square (square pixels a side; 0 = a sixth of the
    picture) that moves by stride pixels with each step."""
    sq = square or max(8, min(width, height) // 6)
    sx = (step * stride[0]) % max(1, width - sq)
    sy = (step * stride[1]) % max(1, height - sq)
    red = bytes((x * 255) // width for x in range(width))
    rows = []
    for y in range(height):
        row = bytearray(width * 3)
        row[0::3] = red
        row[1::3] = bytes(((y * 255) // height,)) * width
        row[2::3] = b"\x80" * width
        if sy <= y < sy + sq:
            row[sx * 3:(sx + sq) * 3] = b"\xfa\xf0\x28" * sq
        rows.append(bytes(row))
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


def make_jpeg_frames(count=4, width=320, height=240, quality=75, square=0, stride=(13, 7)):
    """count JPEG pictures encoded by cjpeg (package libjpeg-turbo-progs)."""
    frames = []
    for i in range(count):
        out = subprocess.run(["cjpeg", "-quality", str(quality)], input=_ppm(width, height, i, square, stride),
                             stdout=subprocess.PIPE, check=True).stdout
        if out[:2] != b"\xff\xd8" or out[-2:] != b"\xff\xd9":
            raise RuntimeError("cjpeg gave no JPEG picture")
        frames.append(out)
    return frames


def pad_jpeg(jpeg, size):
    """The picture grown to exactly size bytes with comment segments after SOI."""
    need = size - len(jpeg)
    if need < 0:
        raise ValueError("picture larger than the size asked for")
    segments = []
    while need > 0:
        if need < 4:
            raise ValueError("cannot pad by fewer than 4 bytes")
        body = min(need - 4, 65533)
        if 0 < need - (body + 4) < 4:
            body -= 4
        segments.append(b"\xff\xfe" + struct.pack(">H", body + 2) + b"P" * body)
        need -= body + 4
    return jpeg[:2] + b"".join(segments) + jpeg[2:]


def cut_in_header(jpeg):
    """The picture cut inside its header, ended by FF D9: it holds no image."""
    return jpeg[:100] + b"\xff\xd9"


def stream_part(frame, length_line=None):
    length_line = length_line or b"Content-Length: %d" % len(frame)
    return BOUNDARY + b"\r\nContent-Type: image/jpeg\r\n" + length_line + b"\r\n\r\n" + frame + b"\r\n"


class FakeCamera:
    def __init__(self, behaviour="auto", user=None, password=None, frames=None, fps=25.0, chunk=0,
                 status="HTTP/1.0 200 OK", script=(), stream_paths=DEFAULT_STREAM_PATHS, max_frames=0,
                 part_size=102401, on_event=None, still=0, cycle=(0, 0), once=False, admin=None, admin_paths=(),
                 snapshot_form="bare"):
        if behaviour not in BEHAVIOURS:
            raise ValueError("unknown behaviour " + behaviour)
        self.behaviour = behaviour
        self.script = list(script)         # behaviours of the first connections, in order
        self.user = user
        self.password = password
        self.frames = frames if frames is not None else make_jpeg_frames()
        self.fps = fps
        self.chunk = chunk                 # bytes per send; 0 = whole pieces
        self.status = status.encode("latin-1")
        self.stream_paths = tuple(stream_paths)
        self.max_frames = max_frames       # 0 = stream until the client goes
        self.part_size = part_size
        self.still = still                 # pictures of the first picture before the others follow
        self.cycle = cycle                 # after that, (still, moving) pictures in turn; (0, 0) = all moving
        self.once = once                   # the cycle once, then the first picture for good
        self.on_event = on_event
        self.admin = admin                 # (user, password) accepted everywhere
        self.admin_paths = tuple(admin_paths)
        if snapshot_form not in ("bare", "multipart", "broken"):
            raise ValueError("unknown snapshot form " + snapshot_form)
        # One picture as a bare body or as one multipart part; broken: a bare body holding
        # the picture cut in its header, which does not decode.
        self.snapshot_form = snapshot_form
        self.requests = []
        self.connections = 0
        self._lock = threading.Lock()
        self._listener = None
        self._clients = set()
        self._threads = []
        self._stopping = threading.Event()
        self.port = 0

    # -- life --
    def start(self, port=0):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        self.port = s.getsockname()[1]
        self._listener = s
        if self.behaviour != "refuse":
            s.listen(64)
            t = threading.Thread(target=self._accept_loop, daemon=True)
            t.start()
            self._threads.append(t)
        return self

    def stop(self):
        self._stopping.set()
        if self._listener:
            try:
                self._listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._listener.close()
        with self._lock:
            clients = list(self._clients)
        for c in clients:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for t in self._threads:
            t.join(timeout=5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def wait_requests(self, count, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                if len(self.requests) >= count:
                    return True
            time.sleep(0.005)
        return False

    # -- serving --
    def _event(self, text):
        if self.on_event:
            self.on_event(text)

    def _accept_loop(self):
        while not self._stopping.is_set():
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self.connections += 1
                number = self.connections
                behaviour = self.script.pop(0) if self.script else self.behaviour
                self._clients.add(conn)
            self._event("CONNECT %d" % number)
            t = threading.Thread(target=self._serve, args=(conn, behaviour), daemon=True)
            t.start()
            with self._lock:
                self._threads = [x for x in self._threads if x.is_alive()] + [t]

    def _serve(self, conn, behaviour):
        try:
            if behaviour == "close":
                return
            request = self._read_request(conn)
            if request is None:
                return
            with self._lock:
                self.requests.append(request)
            self._event("REQUEST " + request.hex())
            if behaviour == "hang-up":
                return
            if behaviour == "silent":
                self._hold(conn)
                return
            if not self._authorised(request, self._path(request)):
                self._send(conn, b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n\r\n")
                return
            path = self._path(request)
            if behaviour == "auto":
                if path.startswith(SNAPSHOT_PATH):
                    behaviour = "snapshot"
                elif path.startswith(self.stream_paths):
                    behaviour = "stream"
                else:
                    behaviour = "command"
            getattr(self, "_reply_" + behaviour.replace("-", "_"))(conn)
        except OSError:
            pass
        finally:
            with self._lock:
                self._clients.discard(conn)
            try:
                conn.close()
            except OSError:
                pass

    def _read_request(self, conn):
        data = b""
        conn.settimeout(10)
        while b"\r\n\r\n" not in data and len(data) < 8192:
            try:
                got = conn.recv(4096)
            except OSError:
                return data or None
            if not got:
                return data or None
            data += got
        return data

    @staticmethod
    def _path(request):
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        return parts[1] if len(parts) >= 2 else ""

    @staticmethod
    def _basic(user, password):
        import base64
        return base64.b64encode((user or "").encode("cp932") + b":" + (password or "").encode("cp932"))

    def _authorised(self, request, path):
        admin_only = self.admin is not None and bool(self.admin_paths) and path.startswith(self.admin_paths)
        accepted = []
        if self.admin is not None:
            accepted.append(self._basic(*self.admin))
        if not admin_only:
            if self.user is None and self.password is None:
                return True
            accepted.append(self._basic(self.user, self.password))
        for line in request.split(b"\r\n"):
            if line.lower().startswith(b"authorization: basic "):
                return line[len(b"authorization: basic "):].strip() in accepted
        return False

    def _hold(self, conn):
        while not self._stopping.is_set():
            r, _, _ = select.select([conn], [], [], 0.05)
            if r:
                try:
                    if not conn.recv(4096):
                        return
                except OSError:
                    return

    def _send(self, conn, data):
        if self.chunk <= 0:
            conn.sendall(data)
            return
        for i in range(0, len(data), self.chunk):
            if self._stopping.is_set():
                raise OSError("stopping")
            conn.sendall(data[i:i + self.chunk])

    def _stream_header(self):
        return self.status + b"\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n"

    def _stream_frames(self, conn, first_part=None, short_by=0):
        if first_part is not None:
            self._send(conn, first_part)
        sent = 0
        while not self._stopping.is_set():
            frame = self._frame_at(sent)
            self._send(conn, stream_part(frame, b"Content-Length: %d" % (len(frame) - short_by) if short_by else None))
            sent += 1
            if self.max_frames and sent >= self.max_frames:
                self._hold(conn)
                return
            if self.fps > 0:
                time.sleep(1.0 / self.fps)

    def _frame_at(self, sent):
        """The picture sent as the sent-th of a connection: the first picture during the
        still start and the still parts of the cycle (and after its first turn when the
        cycle runs once), the others in turn while moving."""
        moving = sent - self.still
        if moving < 0:
            return self.frames[0]
        still, moves = self.cycle
        if moves <= 0:
            return self.frames[moving % len(self.frames)]
        turn, at = divmod(moving, still + moves)
        if at < still or len(self.frames) < 2 or (self.once and turn > 0):
            return self.frames[0]
        return self.frames[1 + (turn * moves + at - still) % (len(self.frames) - 1)]

    def _reply_stream(self, conn):
        self._send(conn, self._stream_header())
        self._stream_frames(conn)

    def _reply_snapshot(self, conn):
        frame = self.frames[0]
        if self.snapshot_form == "broken":
            frame = cut_in_header(frame)
        if self.snapshot_form == "multipart":
            self._send(conn, self._stream_header() + stream_part(frame))
            return
        self._send(conn, self.status + b"\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n" % len(frame) + frame)

    def _reply_command(self, conn):
        self._send(conn, self.status + b"\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nOK\r\n")

    def _reply_error(self, conn):
        self._send(conn, self.status + b"\r\n\r\n")

    def _reply_oversize(self, conn):
        self._send(conn, self._stream_header())
        self._stream_frames(conn, stream_part(pad_jpeg(self.frames[0], self.part_size)))

    def _reply_header_flood(self, conn):
        line = b"X-Filler: " + b"a" * 52 + b"\r\n"   # 64 bytes, 63 of them counted
        self._send(conn, b"HTTP/1.0 200 OK\r\n" + line * 17)
        self._hold(conn)

    def _reply_proxy_page(self, conn):
        page = b"<html><head><title>502 Bad Gateway</title></head><body>\r\n"
        page += b"<p>The camera could not be reached.</p>\r\n" * 48 + b"</body></html>\r\n"
        self._send(conn, self.status + b"\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + page)

    def _reply_no_length(self, conn):
        self._send(conn, self._stream_header())
        sent = 0
        while not self._stopping.is_set():
            frame = self.frames[sent % len(self.frames)]
            self._send(conn, BOUNDARY + b"\r\nContent-Type: image/jpeg\r\n\r\n" + frame + b"\r\n")
            sent += 1
            if self.fps > 0:
                time.sleep(1.0 / self.fps)

    def _reply_burst(self, conn):
        import random
        rng = random.Random(11)
        self._send(conn, bytes(rng.getrandbits(8) for _ in range(4096)))
        self._hold(conn)

    def _reply_flap(self, conn):
        frame = self.frames[0]
        self._send(conn, self._stream_header() + stream_part(frame) + stream_part(frame)[:len(frame) // 2])

    def _reply_garbage(self, conn):
        import random
        rng = random.Random(7)
        self._send(conn, self._stream_header())
        sent = 0
        while not self._stopping.is_set():
            frame = self.frames[sent % len(self.frames)]
            noise = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 3000)))
            broken = (b"\xff\xd8" + noise + b"\xff\xd9",                 # no picture inside
                      frame[:len(frame) // 2] + b"\xff\xd9",            # a cut picture
                      frame[:600] + noise + frame[-2:],                  # scrambled scans
                      noise + b"not a picture")                           # dropped by the parser
            for part in (frame,) + broken:
                self._send(conn, stream_part(part))
            sent += 1
            if self.fps > 0:
                time.sleep(1.0 / self.fps)

    def _reply_undecodable(self, conn):
        import random
        rng = random.Random(5)
        self._send(conn, self._stream_header())
        sent = 0
        while not self._stopping.is_set():
            if sent % 2:
                part = cut_in_header(self.frames[sent % len(self.frames)])
            else:
                part = b"\xff\xd8" + bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 2000))) + b"\xff\xd9"
            self._send(conn, stream_part(part))
            sent += 1
            if self.fps > 0:
                time.sleep(1.0 / self.fps)

    def _reply_long_reply(self, conn):
        body = (b"0123456789abcdef" * (self.part_size // 16 + 1))[:self.part_size]
        self._send(conn, self.status + b"\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        conn.settimeout(10)
        try:
            ended = "read-all" if not conn.recv(1) else "more"
        except ConnectionResetError:
            ended = "unread"
        self._event("END " + ended)

    def _reply_short_length(self, conn):
        self._send(conn, self._stream_header())
        self._stream_frames(conn, short_by=SHORT_BY)

    def _reply_huge_length(self, conn):
        self._send(conn, self._stream_header())
        self._send(conn, stream_part(self.frames[0], b"Content-Length: 99999999999999999999"))
        self._hold(conn)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--behaviour", default="auto", choices=BEHAVIOURS)
    p.add_argument("--script", default="", help="comma-separated behaviours of the first connections")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--fps", type=float, default=25.0)
    p.add_argument("--chunk", type=int, default=0, help="bytes per send (1 = one byte per send)")
    p.add_argument("--status", default="HTTP/1.0 200 OK")
    p.add_argument("--frames", type=int, default=4, help="distinct pictures")
    p.add_argument("--width", type=int, default=320)
    p.add_argument("--height", type=int, default=240)
    p.add_argument("--quality", type=int, default=75, help="JPEG quality of the pictures")
    p.add_argument("--max-frames", type=int, default=0)
    p.add_argument("--part-size", type=int, default=102401)
    p.add_argument("--still", type=int, default=0, help="pictures of the first picture before the others")
    p.add_argument("--cycle", default="0,0",
                   help="STILL,MOVING: after the still start, STILL pictures of the first picture and MOVING of the "
                        "others in turn, over and over")
    p.add_argument("--once", action="store_true", help="the cycle once, then the first picture for good")
    p.add_argument("--square", type=int, default=0, help="side of the moving square in pixels (0 = a sixth)")
    p.add_argument("--stride", default="13,7", help="DX,DY: how far the square moves from picture to picture")
    p.add_argument("--admin", help="USER:PASSWORD of an administrator login, accepted on every path")
    p.add_argument("--admin-path", action="append", default=[],
                   help="paths beginning with this take only the administrator login (repeatable)")
    p.add_argument("--snapshot-form", default="bare", choices=("bare", "multipart", "broken"),
                   help="a single picture as a bare body or as one multipart part, or a broken one that does not "
                        "decode")
    args = p.parse_args(argv)
    cycle = tuple(int(v) for v in args.cycle.split(","))
    stride = tuple(int(v) for v in args.stride.split(","))
    admin = tuple(args.admin.split(":", 1)) if args.admin else None
    if admin is not None and len(admin) != 2:
        p.error("--admin takes USER:PASSWORD")

    out_lock = threading.Lock()

    def emit(text):
        with out_lock:
            sys.stdout.write(text + "\n")
            sys.stdout.flush()

    cam = FakeCamera(behaviour=args.behaviour, user=args.user, password=args.password,
                     frames=make_jpeg_frames(args.frames, args.width, args.height, args.quality, args.square, stride),
                     fps=args.fps,
                     chunk=args.chunk, status=args.status,
                     script=[s for s in args.script.split(",") if s], max_frames=args.max_frames,
                     part_size=args.part_size, on_event=emit, still=args.still, cycle=cycle, once=args.once,
                     admin=admin,
                     admin_paths=args.admin_path, snapshot_form=args.snapshot_form)
    done = threading.Event()
    # A handler takes no lock: Event.set() in it can deadlock the main thread that the
    # signal interrupts inside the event's own wait.
    terminated = []
    signal.signal(signal.SIGTERM, lambda *_: terminated.append(True))
    cam.start(args.port)
    emit("PORT %d" % cam.port)

    def watch_stdin():
        try:
            while os.read(0, 4096):
                pass
        except OSError:
            pass
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    while not terminated and not done.wait(0.2):
        pass
    cam.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
