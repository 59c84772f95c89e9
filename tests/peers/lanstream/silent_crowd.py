#!/usr/bin/env python3
"""Stand-in for hosts on the LAN that connect to a server and say nothing:
--count connections spread over the --sources addresses, each opened again
as soon as the server closes it (at most --renew reopenings a second in all),
until --seconds have passed or the process is killed. At most --in-flight
handshakes are under way at once, so the crowd fills the server rather than
the kernel's backlog. Prints "ready <port>" once --ready-after connections
have been made (or refused) a first time; the rest follow as fast as the
server takes them."""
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
    ap.add_argument("--in-flight", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=120.0)
    ap.add_argument("--ready-after", type=int, default=100)
    a = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = a.count + 64
    if soft < want and (hard == resource.RLIM_INFINITY or hard >= want):
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    sources = a.sources.split(",")
    sel = selectors.DefaultSelector()
    fresh = [sources[i % len(sources)] for i in range(a.count)]  # never opened yet
    again = []  # closed by the server, to be opened again
    state = {"connecting": 0, "tried": 0}

    def open_one(source):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.bind((source, 0))
            err = s.connect_ex(("127.0.0.1", a.port))
        except OSError:
            err = -1
        if err not in (0, errno.EINPROGRESS):
            s.close()
            state["tried"] += 1
            again.append(source)
            return
        sel.register(s, selectors.EVENT_WRITE, source)
        state["connecting"] += 1

    def closed(s, source):
        sel.unregister(s)
        s.close()
        again.append(source)

    end = time.monotonic() + a.seconds
    allowance = 0.0
    last = time.monotonic()
    announced = False
    while time.monotonic() < end:
        while fresh and state["connecting"] < a.in_flight:
            open_one(fresh.pop())
        for key, events in sel.select(timeout=0.05):
            s = key.fileobj
            if key.events == selectors.EVENT_WRITE:
                state["connecting"] -= 1
                state["tried"] += 1
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    closed(s, key.data)
                else:
                    sel.modify(s, selectors.EVENT_READ, key.data)
                continue
            try:
                gone = s.recv(4096) == b""
            except BlockingIOError:
                gone = False
            except OSError:
                gone = True
            if gone:
                closed(s, key.data)
        if not announced and state["tried"] >= min(a.count, a.ready_after):
            print("ready", a.port, flush=True)
            announced = True
        now = time.monotonic()
        allowance = min(allowance + (now - last) * a.renew, a.renew)
        last = now
        while again and allowance >= 1.0 and state["connecting"] < a.in_flight:
            allowance -= 1.0
            open_one(again.pop(0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
