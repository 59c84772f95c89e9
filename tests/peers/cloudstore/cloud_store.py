#!/usr/bin/env python3
"""Cloud-store stand-in over HTTPS: an S3-compatible endpoint that checks
every PUT's AWS Signature Version 4 with botocore's own signer (the key is
re-encoded from its decoded form, as S3 does, so a wrongly encoded path is
refused), and a B2-style upload endpoint that checks the upload token and
the body's SHA-1. Stored objects land under <root>/s3/<bucket>/<key> and
<root>/b2/<file name>; <root>/stored.jsonl lists them in order.

Usage: cloud_store.py <root> <config.json>
The config names the test authority's folder ("certs"; made with openssl
when missing), the S3 endpoint host ("s3Endpoint": buckets are
"<bucket>.<endpoint>"), the S3 keys {"id": secret}, buckets and region, and
the B2 upload path and token, and the Drive Bearer token ("drive"). The
Drive endpoints: folder creation (v3), multipart upload (v2), children
listing and quota (v2), deletion (v3), kept in memory; uploaded files land
under <root>/drive/<title>. Prints "ready <port>" and serves until killed.

Faults: <root>/fault holds "<mode> <count>" (count -1: every request):
  refuse   503 without storing
  reject<code>  that status ({"status": code} on B2) without storing
  stall    the body is read, then no answer ever comes
  hold     the body is read and <root>/held made; once <root>/release
           is made, both go and the request is answered as usual
  drop     half the body is read, then the connection is reset
  etag-lower / no-etag   S3 success answered with "etag" / without it
"""
import datetime
import hashlib
import hmac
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
import urllib.parse

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

LOCK = threading.Lock()
ROOT = ""
CONFIG = {}
DRIVE = {"next": 0, "folders": {}, "files": [], "total": 16 << 30, "used": 0}
AUTH_RE = re.compile(r"^AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/s3/aws4_request, "
                     r"SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$")


def make_certs(folder, endpoint):
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    if os.path.exists(cert) and os.path.exists(ca):
        return cert, key
    os.makedirs(folder, exist_ok=True)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=Orvendale test cloud authority", "-keyout", ca_key, "-out", ca], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                    "-keyout", key, "-out", csr], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:%s,DNS:*.%s\n" % (endpoint, endpoint))
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "30", "-extfile", ext, "-out", cert], **quiet)
    return cert, key


def take_fault():
    path = os.path.join(ROOT, "fault")
    with LOCK:
        try:
            with open(path) as f:
                mode, count = f.read().split()
                count = int(count)
        except (OSError, ValueError):
            return "none"
        if count == 0:
            return "none"
        if count > 0:
            with open(path, "w") as f:
                f.write("%s %d" % (mode, count - 1))
        return mode


def drive_control():
    """<root>/drive_quota: "<total> <used>" bytes; <root>/drive_forget:
    the folders are gone (the next upload into one gets 404)."""
    with LOCK:
        try:
            with open(os.path.join(ROOT, "drive_quota")) as f:
                total, used = f.read().split()
                DRIVE["total"], DRIVE["used"] = int(total), int(used)
        except (OSError, ValueError):
            pass
        forget = os.path.join(ROOT, "drive_forget")
        if os.path.exists(forget):
            os.remove(forget)
            DRIVE["folders"].clear()


def record(entry):
    with LOCK:
        with open(os.path.join(ROOT, "stored.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


def safe_join(*parts):
    path = os.path.normpath(os.path.join(*parts))
    if not path.startswith(os.path.normpath(ROOT) + os.sep):
        raise ValueError("path escapes the store")
    return path


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("cloud store: %s %s\n" % (self.command, self.path.split("?")[0]))

    def answer(self, status, body, content_type="application/json", extra=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def read_body(self, fault):
        length = int(self.headers.get("Content-Length", "0"))
        if fault == "drop":
            self.rfile.read(length // 2)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return None
        body = self.rfile.read(length)
        if fault == "stall":
            time.sleep(3600)
        if fault == "hold":
            held, release = os.path.join(ROOT, "held"), os.path.join(ROOT, "release")
            open(held, "w").close()
            while not os.path.exists(release):
                time.sleep(0.02)
            os.remove(release)
            os.remove(held)
        return body

    # --- S3 -------------------------------------------------------------
    def do_PUT(self):
        fault = take_fault()
        body = self.read_body(fault)
        if body is None:
            return
        if fault == "refuse":
            return self.answer(503, "<Error><Code>SlowDown</Code></Error>", "application/xml")
        if fault.startswith("reject"):
            return self.s3_error(int(fault[6:]), "Rejected")
        host = self.headers.get("Host", "")
        endpoint = CONFIG["s3Endpoint"]
        if not host.endswith("." + endpoint):
            return self.s3_error(400, "InvalidRequest")
        bucket = host[: -len(endpoint) - 1]
        if bucket not in CONFIG["s3Buckets"]:
            return self.s3_error(404, "NoSuchBucket")
        problem = self.check_signature(body)
        if problem:
            return self.s3_error(403, problem)
        key = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)[1:]
        target = safe_join(ROOT, "s3", bucket, key)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(body)
        record({"store": "s3", "bucket": bucket, "key": key, "size": len(body),
                "storageClass": self.headers.get("x-amz-storage-class"),
                "acl": self.headers.get("x-amz-acl")})
        etag = '"%s"' % hashlib.md5(body).hexdigest()
        extra = [] if fault == "no-etag" else [("etag" if fault == "etag-lower" else "ETag", etag)]
        self.answer(200, "", "text/plain", extra)

    def s3_error(self, status, code):
        self.answer(status, "<Error><Code>%s</Code></Error>" % code, "application/xml")

    def check_signature(self, body):
        m = AUTH_RE.match(self.headers.get("Authorization", ""))
        if not m:
            return "AuthorizationHeaderMalformed"
        key_id, date, region, signed, signature = m.groups()
        secret = CONFIG["s3Keys"].get(key_id)
        if secret is None:
            return "InvalidAccessKeyId"
        if region != CONFIG["s3Region"]:
            return "AuthorizationHeaderMalformed"
        amz_date = self.headers.get("X-Amz-Date", "")
        try:
            when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
        except ValueError:
            return "AccessDenied"
        if amz_date[:8] != date or abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) > 900:
            return "RequestTimeTooSkewed"
        if self.headers.get("x-amz-content-sha256") != hashlib.sha256(body).hexdigest():
            return "XAmzContentSHA256Mismatch"
        names = signed.split(";")
        if "host" not in names or "x-amz-date" not in names:
            return "AccessDenied"
        headers = {}
        for name in names:
            value = self.headers.get(name)
            if value is None:
                return "SignatureDoesNotMatch"
            headers[name] = value
        # S3 signs the key it decoded, encoded again its own way.
        raw = urllib.parse.urlsplit(self.path).path
        path = urllib.parse.quote(urllib.parse.unquote(raw), safe="/~")
        request = AWSRequest(method="PUT", url="https://%s%s" % (headers["host"], path), headers=headers, data=body)
        request.context["timestamp"] = amz_date
        auth = S3SigV4Auth(Credentials(key_id, secret), "s3", region)
        canonical = auth.canonical_request(request)
        expected = auth.signature(auth.string_to_sign(request, canonical), request)
        if not hmac.compare_digest(expected, signature):
            sys.stderr.write("cloud store: signature mismatch; expected canonical request:\n%s\n" % canonical)
            return "SignatureDoesNotMatch"
        return None

    # --- Drive ----------------------------------------------------------
    def drive_error(self, code):
        self.answer(code, json.dumps({"error": {"code": code, "message": "stand-in refusal"}}))

    def drive_authorised(self):
        drive_control()
        if self.headers.get("Authorization") != "Bearer " + CONFIG["drive"]["token"]:
            self.drive_error(401)
            return False
        return True

    def drive_post(self, body):
        path = urllib.parse.urlsplit(self.path).path
        if not self.drive_authorised():
            return
        if path == "/drive/v3/files":
            meta = json.loads(body or b"{}")
            if meta.get("mimeType") != "application/vnd.google-apps.folder" or not meta.get("name"):
                return self.drive_error(400)
            with LOCK:
                DRIVE["next"] += 1
                folder = "folder-%d" % DRIVE["next"]
                DRIVE["folders"][folder] = meta["name"]
            return self.answer(200, json.dumps({"id": folder, "name": meta["name"]}))
        if path != "/upload/drive/v2/files":
            return self.drive_error(404)
        boundary = re.search(r"boundary=([^;]+)", self.headers.get("Content-Type", ""))
        if not boundary:
            return self.drive_error(400)
        dash = b"--" + boundary.group(1).encode()
        parts = body.split(dash)
        # ["", metadata part, media part, "--"]
        if len(parts) != 4 or parts[3] != b"--":
            return self.drive_error(400)
        meta_part, media_part = parts[1], parts[2]
        meta = json.loads(meta_part.split(b"\r\n\r\n", 1)[1].strip())
        media = media_part.split(b"\r\n\r\n", 1)[1]
        if not media.endswith(b"\r\n"):
            return self.drive_error(400)
        media = media[:-2]
        parent = meta["parents"][0]["id"]
        with LOCK:
            known = parent in DRIVE["folders"]
            if known:
                DRIVE["next"] += 1
                file_id = "file-%d" % DRIVE["next"]
                DRIVE["files"].append({"id": file_id, "title": meta["title"], "parent": parent, "size": len(media)})
        if not known:
            return self.drive_error(404)
        target = safe_join(ROOT, "drive", meta["title"])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(media)
        record({"store": "drive", "key": meta["title"], "fileId": file_id, "parent": parent, "size": len(media)})
        self.answer(200, json.dumps({"id": file_id, "title": meta["title"]}))

    def do_GET(self):
        if not self.drive_authorised():
            return
        path = urllib.parse.urlsplit(self.path).path
        if path == "/drive/v2/about":
            with LOCK:
                used = DRIVE["used"] + sum(f["size"] for f in DRIVE["files"])
                total = DRIVE["total"]
            return self.answer(200, json.dumps({"quotaBytesTotal": str(total), "quotaBytesUsed": str(used)}))
        m = re.match(r"^/drive/v2/files/([^/]+)/children$", path)
        if not m:
            return self.drive_error(404)
        with LOCK:
            known = m.group(1) in DRIVE["folders"]
            items = [{"id": f["id"]} for f in DRIVE["files"] if f["parent"] == m.group(1)][:20]
        if not known:
            return self.drive_error(404)
        self.answer(200, json.dumps({"items": items}))

    def do_DELETE(self):
        if not self.drive_authorised():
            return
        m = re.match(r"^/drive/v3/files/([^/]+)$", urllib.parse.urlsplit(self.path).path)
        with LOCK:
            found = [f for f in DRIVE["files"] if m and f["id"] == m.group(1)]
            for f in found:
                DRIVE["files"].remove(f)
        for f in found:
            record({"store": "drive-deleted", "fileId": f["id"]})
        if not found:
            return self.drive_error(404)
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    # --- B2 -------------------------------------------------------------
    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path.startswith(("/drive/", "/upload/drive/")):
            length = int(self.headers.get("Content-Length", "0"))
            return self.drive_post(self.rfile.read(length))
        fault = take_fault()
        body = self.read_body(fault)
        if body is None:
            return
        if fault == "refuse":
            return self.answer(503, json.dumps({"status": 503, "code": "service_unavailable"}))
        if fault.startswith("reject"):
            code = int(fault[6:])
            return self.answer(code, json.dumps({"status": code, "code": "bad_request"}))
        b2 = CONFIG["b2"]
        if urllib.parse.urlsplit(self.path).path != b2["uploadPath"]:
            return self.answer(404, json.dumps({"status": 404, "code": "not_found"}))
        if self.headers.get("Authorization") != b2["token"]:
            return self.answer(401, json.dumps({"status": 401, "code": "bad_auth_token"}))
        name = urllib.parse.unquote(self.headers.get("X-Bz-File-Name", ""))
        if not name:
            return self.answer(400, json.dumps({"status": 400, "code": "bad_request"}))
        if self.headers.get("X-Bz-Content-Sha1") != hashlib.sha1(body).hexdigest():
            return self.answer(400, json.dumps({"status": 400, "code": "bad_request",
                                                "message": "checksum did not match data received"}))
        target = safe_join(ROOT, "b2", name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(body)
        file_id = "4_z" + hashlib.sha1(name.encode() + body).hexdigest()
        record({"store": "b2", "key": name, "fileId": file_id, "size": len(body)})
        self.answer(200, json.dumps({"fileId": file_id, "fileName": name, "contentLength": len(body),
                                     "contentSha1": hashlib.sha1(body).hexdigest()}))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    global ROOT, CONFIG
    ROOT = os.path.abspath(sys.argv[1])
    with open(sys.argv[2]) as f:
        CONFIG = json.load(f)
    os.makedirs(ROOT, exist_ok=True)
    cert, key = make_certs(CONFIG["certs"], CONFIG["s3Endpoint"])
    server = Server(("127.0.0.1", int(CONFIG.get("port", 0))), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
