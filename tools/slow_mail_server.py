#!/usr/bin/env python3
"""A slow mail server on loopback, for the mail client's time-outs.

It greets and answers like an SMTP or POP3 server, but slowly on purpose (see
BEHAVIOURS). Every byte it drips goes out in a send of its own.

As a module:    with SlowMailServer("greeting", interval=0.2) as server: ... server.port
As a program:   slow_mail_server.py --behaviour greeting [--interval S] [--delay S]
    prints "PORT <n>" once listening; ends when its standard input closes.
"""

import argparse
import socket
import socketserver
import struct
import sys
import threading

# What a connection gets:
#   greeting      an SMTP greeting ("220 ...") one byte each interval, that never ends its line
#   pop-greeting  the same for POP3 ("+OK ...")
#   after-data    a quick SMTP dialogue, but the answer to the end of the data dripped as
#                 the greeting is
#   slow          an SMTP server that answers every command whole, each after the delay
#   late-dot      a quick SMTP dialogue, but the answer to the end of the data ("250")
#                 whole after the delay, as from a server that checks the mail first
#   reset-after-data  a quick SMTP dialogue that answers the end of the data with "250"
#                 and then resets the connection
BEHAVIOURS = ("greeting", "pop-greeting", "after-data", "slow", "late-dot", "reset-after-data")


class SlowMailServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, behaviour, interval=1.0, delay=0.5):
        if behaviour not in BEHAVIOURS:
            raise ValueError("unknown behaviour " + behaviour)
        super().__init__(("127.0.0.1", 0), _Session)
        self.behaviour = behaviour
        self.interval = interval
        self.delay = delay
        self.port = self.server_address[1]
        self.connections = 0
        self.lines = []      # every line read, without its CR LF
        self.messages = 0    # ends of the data read
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self._thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.shutdown()
        self.server_close()


class _Session(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        with server.lock:
            server.connections += 1
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            if server.behaviour == "greeting":
                self.drip(b"220 slow.test ESMTP ")
            elif server.behaviour == "pop-greeting":
                self.drip(b"+OK slow.test POP3 ")
            else:
                self.dialogue()
        except OSError:
            pass

    def drip(self, text):
        """text one byte each interval, then "x" for ever: a line that never ends."""
        at = 0
        while not self.server.stopping.wait(self.server.interval if at else 0):
            self.request.sendall(text[at:at + 1] or b"x")
            at += 1

    def reply(self, text):
        if self.server.behaviour == "slow" and self.server.stopping.wait(self.server.delay):
            raise OSError("stopping")
        self.request.sendall(text + b"\r\n")

    def dialogue(self):
        self.reply(b"220 slow.test ESMTP")
        buffer, in_data = b"", False
        while True:
            data = self.request.recv(4096)
            if not data:
                return
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                with self.server.lock:
                    self.server.lines.append(line)
                if in_data:
                    if line == b".":
                        in_data = False
                        with self.server.lock:
                            self.server.messages += 1
                        if self.server.behaviour == "after-data":
                            return self.drip(b"250 queued at last ")
                        if self.server.behaviour == "late-dot" and self.server.stopping.wait(self.server.delay):
                            return
                        self.reply(b"250 queued")
                        if self.server.behaviour == "reset-after-data":
                            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                            return self.request.close()
                    continue
                verb = line[:4].upper()
                if verb == b"QUIT":
                    return self.reply(b"221 bye")
                in_data = verb == b"DATA"
                self.reply(b"354 go ahead" if in_data else b"250 ok")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--behaviour", choices=BEHAVIOURS, default="greeting")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between dripped bytes")
    parser.add_argument("--delay", type=float, default=0.5,
                        help="seconds before each reply of 'slow', and before the answer to the data of 'late-dot'")
    args = parser.parse_args()
    with SlowMailServer(args.behaviour, args.interval, args.delay) as server:
        print("PORT %d" % server.port, flush=True)
        sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
