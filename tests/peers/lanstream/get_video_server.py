#!/usr/bin/env python3
"""Stand-in for a PC camera's local stream server (TCP 18080): waits for the
raw request "GET_VIDEO", then answers with the bytes of a file (a 16-bit
little-endian header length, the stream header, then media records), in
pieces of --chunk bytes with --gap seconds between them, and keeps the
connection open for --hold seconds. Serves one connection, prints "ready"
once listening."""
import argparse
import socket
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bind", default="0.0.0.0")
    ap.add_argument("--port", type=int, default=18080)
    ap.add_argument("--answer", required=True, help="file with the bytes to send")
    ap.add_argument("--chunk", type=int, default=65536)
    ap.add_argument("--gap", type=float, default=0.0)
    ap.add_argument("--hold", type=float, default=2.0)
    a = ap.parse_args()
    answer = open(a.answer, "rb").read()
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((a.bind, a.port))
    srv.listen(1)
    srv.settimeout(20)
    print("ready", srv.getsockname()[1], flush=True)
    conn, _ = srv.accept()
    conn.settimeout(10)
    request = b""
    while len(request) < 9:
        part = conn.recv(9 - len(request))
        if not part:
            return 1
        request += part
    if request != b"GET_VIDEO":
        conn.close()
        return 1
    for i in range(0, len(answer), a.chunk):
        conn.sendall(answer[i:i + a.chunk])
        if a.gap:
            time.sleep(a.gap)
    time.sleep(a.hold)
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
