#!/usr/bin/env python3
"""Runs ntpdig (Debian: ntpsec-ntpdate) unchanged against a server on another UDP port
than 123: its lookups of port 123 are answered with the given port.

    ntpdig_on_port.py PORT [ntpdig arguments...]
"""

import runpy
import socket
import sys

NTPDIG = "/usr/bin/ntpdig"


def main():
    port = int(sys.argv[1])
    real_getaddrinfo = socket.getaddrinfo

    def getaddrinfo(host, service, *args, **kwargs):
        return real_getaddrinfo(host, port if service in (123, "123", "ntp") else service, *args, **kwargs)

    socket.getaddrinfo = getaddrinfo
    sys.argv = [NTPDIG] + sys.argv[2:]
    runpy.run_path(NTPDIG, run_name="__main__")


if __name__ == "__main__":
    main()
