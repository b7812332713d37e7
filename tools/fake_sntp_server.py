#!/usr/bin/env python3
"""A fake SNTP server on loopback, for the client's tests.

It answers each request by its behaviour (see BEHAVIOURS), most of them wrong on
purpose, and reports every request it reads.

As a program:   fake_sntp_server.py --behaviour good [--receive-seconds N] [--copies N]
    prints "PORT <n>" once listening, then "REQUEST <hex>" for each datagram read;
    ends when its standard input closes or on SIGTERM.
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time

NTP_1970 = 2208988800

# What a request gets:
#   good             a valid reply (stratum 2, mode 4, the request's stamp echoed)
#   silent           nothing
#   short            the first 40 bytes of a valid reply
#   mode3            a valid reply marked as a client request
#   wrong-originate  a valid reply echoing another stamp
#   stratum0         a kiss-of-death ("RATE")
#   stratum16        stratum 16 (unsynchronised)
#   leap3            leap indicator 3 (clock not synchronised)
#   zero-transmit    no transmit stamp
#   zero-receive     no receive stamp
#   other-port       a valid reply, sent from another port
#   receive-one-bit  a receive stamp of seconds 0 and fraction 1 (00000000 00000001)
#   version0         a valid reply of version 0
#   receive-after-transmit  a receive stamp a second after the transmit stamp
#   flood            FLOOD_COUNT datagrams from another port, then, a moment later, a valid reply
BEHAVIOURS = ("good", "silent", "short", "mode3", "wrong-originate", "stratum0", "stratum16", "leap3",
              "zero-transmit", "zero-receive", "other-port", "receive-one-bit", "version0", "receive-after-transmit",
              "flood")
FLOOD_COUNT = 5000


def stamp(t):
    seconds = int(t)
    return struct.pack("!II", (seconds + NTP_1970) & 0xFFFFFFFF, int((t - seconds) * 2**32) & 0xFFFFFFFF)


def reply_for(request, behaviour, receive_seconds):
    now = time.time()
    receive = stamp(now) if receive_seconds is None else struct.pack("!II", receive_seconds, 0)
    li_vn_mode = 0x24
    stratum = 2
    reference_id = b"\x7f\x00\x00\x01"
    originate = request[40:48]
    transmit = stamp(now) if receive_seconds is None else receive  # a server whose clock is at that time
    if behaviour == "mode3":
        li_vn_mode = 0x23
    elif behaviour == "wrong-originate":
        originate = bytes(b ^ 0xFF for b in originate)
    elif behaviour == "stratum0":
        stratum, reference_id = 0, b"RATE"
    elif behaviour == "stratum16":
        stratum = 16
    elif behaviour == "leap3":
        li_vn_mode = 0xE4
    elif behaviour == "zero-transmit":
        transmit = b"\0" * 8
    elif behaviour == "zero-receive":
        receive = b"\0" * 8
    elif behaviour == "receive-one-bit":
        receive = struct.pack("!II", 0, 1)
    elif behaviour == "version0":
        li_vn_mode = 0x04
    elif behaviour == "receive-after-transmit":
        receive = stamp(now + 1)
    packet = struct.pack("!BBbb", li_vn_mode, stratum, 6, -20) + b"\0" * 8 + reference_id
    packet += stamp(now - 10) + originate + receive + transmit
    return packet[:40] if behaviour == "short" else packet


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--behaviour", choices=BEHAVIOURS, default="good")
    parser.add_argument("--receive-seconds", type=int, default=None,
                        help="receive and transmit stamp seconds of the replies")
    parser.add_argument("--copies", type=int, default=1, help="how many times each reply is sent")
    args = parser.parse_args()

    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    print("PORT %d" % server.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while True:
        request, peer = server.recvfrom(1024)
        print("REQUEST %s" % request.hex(), flush=True)
        if args.behaviour == "silent":
            continue
        if args.behaviour == "flood":
            stray = reply_for(request, "good", args.receive_seconds)
            for _ in range(FLOOD_COUNT):
                try:
                    other.sendto(stray, peer)
                except OSError:  # the client's socket may be gone, or its buffer full
                    pass
            time.sleep(0.3)
        sender = other if args.behaviour == "other-port" else server
        reply = reply_for(request, args.behaviour, args.receive_seconds)
        for i in range(args.copies):
            try:
                sender.sendto(reply, peer)
            except OSError:  # the client's socket may be gone, or its buffer full
                pass
            if i % 50 == 49:
                time.sleep(0.002)  # so that the client's socket keeps most of them


if __name__ == "__main__":
    main()
