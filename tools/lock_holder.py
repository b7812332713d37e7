#!/usr/bin/python3
"""A stand-in for the main program in the watchdog's process tests: takes the station's
single-instance lock the way the station does (an open-file-description write lock on
$XDG_RUNTIME_DIR/<name>.lock, the holder's process id in the file) and waits.

The environment says how it behaves:
    LOCK_HOLDER_NAME   lock name (default "Vesk Kavorn v2.08")
    LOCK_HOLDER_MODE   hold      take the lock and end on SIGTERM (the default); end at
                                 once when another holds it
                       stubborn  as hold, but ignore SIGTERM
                       exit      end at once without taking the lock
                       slow      wait 0.5 s, then as hold
"""

import fcntl
import os
import signal
import struct
import sys
import time


def take_lock(path):
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
    lock = struct.pack("hhxxxxqqixxxx", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
    try:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
    except OSError:
        os.close(fd)
        return None
    os.ftruncate(fd, 0)
    os.pwrite(fd, b"%d\n" % os.getpid(), 0)
    return fd


def main():
    name = os.environ.get("LOCK_HOLDER_NAME", "Vesk Kavorn v2.08")
    mode = os.environ.get("LOCK_HOLDER_MODE", "hold")
    if mode == "exit":
        return 0
    if mode == "slow":
        time.sleep(0.5)
    if mode == "stubborn":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    fd = take_lock(os.path.join(os.environ["XDG_RUNTIME_DIR"], name + ".lock"))
    if fd is None:
        return 0
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main())
