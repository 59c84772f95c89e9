#!/usr/bin/env python3
"""Stand-in for hosts on the LAN that connect to a server and say nothing:
--count connections spread over the --sources addresses, each opened again
as soon as the server closes it (at most --renew reopenings a second in all),
until --seconds have passed or the process is killed. Prints "ready <port>"
once every connection has been tried a first time."""
import argparse
import errno
import resource
import selectors
import socket
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--count", type=int, default=400)
    ap.add_argument("--sources", default="127.0.0.1", help="comma-separated loopback addresses")
    ap.add_argument("--renew", type=float, default=100.0)
    ap.add_argument("--seconds", type=float, default=120.0)
    a = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = a.count + 64
    if soft < want and (hard == resource.RLIM_INFINITY or hard >= want):
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    sources = a.sources.split(",")
    sel = selectors.DefaultSelector()
    pending = []  # source addresses whose connection is to be opened

    def open_one(source):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.bind((source, 0))
            err = s.connect_ex(("127.0.0.1", a.port))
        except OSError:
            s.close()
            pending.append(source)
            return
        if err not in (0, errno.EINPROGRESS):
            s.close()
            pending.append(source)
            return
        sel.register(s, selectors.EVENT_READ, source)

    for i in range(a.count):
        open_one(sources[i % len(sources)])
    print("ready", a.port, flush=True)

    end = time.monotonic() + a.seconds
    allowance = 0.0
    last = time.monotonic()
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=0.05):
            s = key.fileobj
            try:
                gone = s.recv(4096) == b""
            except BlockingIOError:
                gone = False
            except OSError:
                gone = True
            if gone:
                sel.unregister(s)
                s.close()
                pending.append(key.data)
        now = time.monotonic()
        allowance = min(allowance + (now - last) * a.renew, a.renew)
        last = now
        while pending and allowance >= 1.0:
            allowance -= 1.0
            open_one(pending.pop(0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
