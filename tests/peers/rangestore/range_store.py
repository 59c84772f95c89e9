#!/usr/bin/env python3
"""Cloud-store stand-in: serves the files of one folder by byte ranges
(206 + Content-Range) over HTTP/1.1 keep-alive, plain or TLS, with fault
switches a test can flip while it runs.

Usage: range_store.py <folder> [--tls <cert folder>] [--port N]
With --tls the cert folder gets a test authority (ca.pem) and a server
certificate for 127.0.0.1/localhost signed by it, made once with openssl.
Prints the bound port on stdout, then serves until killed.

Control (plain GET on the same port):
  /__control/fault/<mode>[/<count>]  the next <count> (default: every) range
      replies misbehave: short (body cut, connection closed), reset (TCP
      reset mid-body), stall (half the body, then silence), whole (200 with
      the whole file), shifted (206 for the range one byte later), folded
      (a correct 206 whose first header line is a folded continuation), none
  /__control/stats  JSON: connections accepted, range requests and the
      Range headers seen
"""
import http.server
import json
import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time

LOCK = threading.Lock()
STATE = {"mode": "none", "left": -1, "connections": 0, "requests": 0, "ranges": []}


def make_certs(folder):
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    if os.path.exists(cert) and os.path.exists(ca):
        return cert, key
    os.makedirs(folder, exist_ok=True)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=Orvendale test store authority", "-keyout", ca_key,
                    "-out", ca], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                    "-keyout", key, "-out", csr], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "30", "-extfile", ext, "-out", cert], **quiet)
    return cert, key


def take_fault():
    with LOCK:
        mode = STATE["mode"]
        if mode == "none":
            return mode
        if STATE["left"] > 0:
            STATE["left"] -= 1
            if STATE["left"] == 0:
                STATE["mode"] = "none"
        return mode


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def control(self):
        parts = self.path.split("/")[2:]
        if parts[:1] == ["fault"] and len(parts) >= 2:
            with LOCK:
                STATE["mode"] = parts[1]
                STATE["left"] = int(parts[2]) if len(parts) > 2 else -1
            body = b"ok"
        elif parts[:1] == ["stats"]:
            with LOCK:
                body = json.dumps({k: STATE[k] for k in ("connections", "requests", "ranges")}).encode()
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/__control/"):
            return self.control()
        name = self.path.split("?")[0].lstrip("/")
        path = os.path.join(self.server.folder, name)
        if "/" in name or name in ("", ".", "..") or not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        rng = self.headers.get("Range", "")
        with LOCK:
            STATE["requests"] += 1
            STATE["ranges"].append(rng)
            del STATE["ranges"][:-200]
        m = re.fullmatch(r"\s*bytes=(\d+)-(\d*)\s*", rng)
        if not m or int(m.group(1)) >= size:
            self.send_error(416)
            return
        start = int(m.group(1))
        end = min(int(m.group(2)) if m.group(2) else size - 1, size - 1)
        with open(path, "rb") as f:
            data = f.read()
        self.reply(take_fault(), data, start, end, size)

    def reply(self, mode, data, start, end, size):
        body = data[start:end + 1]
        if mode == "whole":
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.send_header("Connection", "keep-alive")
            self.end_headers()
            self.wfile.write(data)
            return
        if mode == "folded":
            # A continuation line with no header before it to continue.
            head = ("HTTP/1.1 206 Partial Content\r\n X-Note: folded\r\n"
                    "Content-Range: bytes %d-%d/%d\r\nContent-Length: %d\r\n"
                    "Connection: keep-alive\r\n\r\n" % (start, end, size, len(body)))
            self.wfile.write(head.encode() + body)
            return
        shift = 1 if mode == "shifted" and end + 1 < size else 0
        if shift:
            body = data[start + 1:end + 2]
        self.send_response(206)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Range", "bytes %d-%d/%d" % (start + shift, end + shift, size))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "keep-alive")
        self.end_headers()
        if mode == "short":
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif mode == "reset":
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            raw = self.connection
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
        elif mode == "stall":
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
        else:
            self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, addr = super().get_request()
        with LOCK:
            STATE["connections"] += 1
        if self.tls:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass


def main():
    args = sys.argv[1:]
    folder = args[0]
    tls_dir = args[args.index("--tls") + 1] if "--tls" in args else None
    port = int(args[args.index("--port") + 1]) if "--port" in args else 0
    server = Server(("127.0.0.1", port), Handler)
    server.folder = folder
    server.tls = None
    if tls_dir:
        cert, key = make_certs(tls_dir)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.tls = ctx
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
