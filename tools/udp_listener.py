#!/usr/bin/python3
"""A UDP listener on loopback for the alive-datagram tests.

As a program:   udp_listener.py [--port N] [--count K] [--timeout S]
    binds 127.0.0.1 (port 0: a free one), prints "PORT <n>", then one line
    "DATAGRAM <monotonic seconds> <sender address> <sender port> <payload hex>" per
    datagram, and ends after K datagrams or after S seconds without one.
As a module:    with UdpListener() as udp: ... udp.port, udp.datagrams (list of
    (monotonic time, (address, port), payload)), udp.wait(count, timeout)
"""

import argparse
import select
import socket
import sys
import threading
import time


class UdpListener:
    def __init__(self, port=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        self.datagrams = []
        self._lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop = True
        self._thread.join()
        self.sock.close()

    def _run(self):
        while not self._stop:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                payload, sender = self.sock.recvfrom(65536)
                with self._lock:
                    self.datagrams.append((time.monotonic(), sender, payload))

    def count(self):
        with self._lock:
            return len(self.datagrams)

    def wait(self, count, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.count() >= count:
                return True
            time.sleep(0.02)
        return self.count() >= count


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--count", type=int, default=0)
    p.add_argument("--timeout", type=float, default=10.0)
    args = p.parse_args(argv)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", args.port))
    print("PORT %d" % sock.getsockname()[1], flush=True)
    seen = 0
    while args.count == 0 or seen < args.count:
        ready, _, _ = select.select([sock], [], [], args.timeout)
        if not ready:
            break
        payload, sender = sock.recvfrom(65536)
        print("DATAGRAM %.6f %s %d %s" % (time.monotonic(), sender[0], sender[1], payload.hex()), flush=True)
        seen += 1
    sock.close()


if __name__ == "__main__":
    main(sys.argv[1:])
