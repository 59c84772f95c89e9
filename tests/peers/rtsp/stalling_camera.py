#!/usr/bin/env python3
"""An IP camera that keeps its RTSP session open and stops sending pictures,
written from RFC 2326 (RTSP), RFC 3550 (RTP, RTCP) and RFC 6184 (H.264 over
RTP) with Python's standard library only.

It answers OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, GET_PARAMETER,
SET_PARAMETER and TEARDOWN for one video stream (H.264, payload type 96) at
any path, without authentication. Each session it plays sends the first
MEDIA access units of CLIP (an H.264 Annex B file starting with a key frame,
e.g. written by ffmpeg) at 25 a second, then falls QUIET while keeping its
session and connection:
  nothing  sends nothing more;
  rtcp     sends only RTCP sender reports, five a second (a camera whose
           encoder hung while its RTP stack goes on).
From the RESUME-th session played on (1 = the first; 0 = never; a
client's fall-back from UDP to TCP plays once more and counts) a session
sends the clip in a loop instead and never falls quiet: a camera that came
back.

RTP goes to the client's UDP ports or, with --tcp (or when the client asks
for it), interleaved in the RTSP connection; with --tcp a client that asks
for UDP is told 461 and asks again for TCP. With --no-parameter-sets the
session description leaves out the stream's SPS and PPS, so a client has to
read packets to learn the picture.

With --log FILE the method of every request it answers is appended to
FILE, a line each, so a test can see that a session was torn down.

Prints "ready <port>" once it listens (port 0: any free port) and nothing
more; runs until it is killed.

usage: stalling_camera.py [--tcp] [--no-parameter-sets] [--log FILE] PORT CLIP MEDIA QUIET [RESUME]
"""
import base64
import random
import socket
import struct
import sys
import threading
import time

FPS = 25
CLOCK = 90000
PAYLOAD_TYPE = 96
MAX_PAYLOAD = 1400
RTCP_EVERY_S = 0.2
# Seconds between January 1900 (NTP's epoch) and January 1970.
NTP_EPOCH_OFFSET = 2208988800


def nal_units(data):
    """The NAL units of an Annex B stream, without their start codes."""
    starts = []
    at = data.find(b"\x00\x00\x01")
    while at >= 0:
        starts.append(at + 3)
        at = data.find(b"\x00\x00\x01", at + 3)
    units = []
    for i, begin in enumerate(starts):
        end = starts[i + 1] - 3 if i + 1 < len(starts) else len(data)
        unit = data[begin:end]
        # The zero byte of a four-byte start code belongs to the next unit.
        while i + 1 < len(starts) and unit.endswith(b"\x00"):
            unit = unit[:-1]
        if unit:
            units.append(unit)
    return units


def access_units(units):
    """NAL units grouped into pictures: a picture ends where a delimiter,
    parameter set or SEI follows a slice, or a slice whose first macroblock
    is 0 does (RFC 6184 sends a picture's units with the marker on the last)."""
    pictures, current, has_slice = [], [], False
    for unit in units:
        kind = unit[0] & 0x1F
        is_slice = 1 <= kind <= 5
        begins = kind in (6, 7, 8, 9) or (is_slice and len(unit) > 1 and unit[1] & 0x80)
        if begins and has_slice:
            pictures.append(current)
            current, has_slice = [], False
        current.append(unit)
        has_slice = has_slice or is_slice
    if current and has_slice:
        pictures.append(current)
    return pictures


def rtp_payloads(unit):
    """One NAL unit as single-unit packets or FU-A fragments (RFC 6184 5.8)."""
    if len(unit) <= MAX_PAYLOAD:
        return [unit]
    indicator = (unit[0] & 0xE0) | 28
    kind = unit[0] & 0x1F
    body = unit[1:]
    pieces = [body[i:i + MAX_PAYLOAD - 2] for i in range(0, len(body), MAX_PAYLOAD - 2)]
    out = []
    for i, piece in enumerate(pieces):
        header = kind | (0x80 if i == 0 else 0) | (0x40 if i == len(pieces) - 1 else 0)
        out.append(bytes([indicator, header]) + piece)
    return out


class Clip:
    def __init__(self, path):
        with open(path, "rb") as f:
            units = nal_units(f.read())
        self.pictures = access_units(units)
        self.sps = next((u for u in units if u[0] & 0x1F == 7), b"")
        self.pps = next((u for u in units if u[0] & 0x1F == 8), b"")


class Session:
    """One played session's sender: the clip's pictures, then quiet."""

    def __init__(self, connection, transport, clip, media, quiet, loop):
        self.connection = connection
        self.transport = transport
        self.clip = clip
        self.media = media
        self.quiet = quiet
        self.loop = loop
        self.ssrc = random.getrandbits(32)
        self.seq = random.getrandbits(16)
        self.base = random.getrandbits(32)
        self.sent_packets = 0
        self.sent_octets = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def start(self):
        self.thread.start()

    def end(self):
        self.stop.set()

    def rtp_time(self, started):
        return (self.base + int((time.monotonic() - started) * CLOCK)) & 0xFFFFFFFF

    def send_picture(self, picture, timestamp):
        payloads = [p for unit in picture for p in rtp_payloads(unit)]
        for i, payload in enumerate(payloads):
            marker = 0x80 if i == len(payloads) - 1 else 0
            header = struct.pack("!BBHII", 0x80, marker | PAYLOAD_TYPE, self.seq, timestamp, self.ssrc)
            self.seq = (self.seq + 1) & 0xFFFF
            self.sent_packets += 1
            self.sent_octets += len(payload)
            self.transport.send_rtp(header + payload)

    def send_report(self, started):
        now = time.time() + NTP_EPOCH_OFFSET
        seconds = int(now)
        fraction = int((now - seconds) * (1 << 32)) & 0xFFFFFFFF
        report = struct.pack("!BBHIIIIII", 0x80, 200, 6, self.ssrc, seconds & 0xFFFFFFFF, fraction,
                             self.rtp_time(started), self.sent_packets & 0xFFFFFFFF, self.sent_octets & 0xFFFFFFFF)
        self.transport.send_rtcp(report)

    def run(self):
        started = time.monotonic()
        n = 0
        try:
            while not self.stop.is_set() and (self.loop or n < self.media):
                picture = self.clip.pictures[n % len(self.clip.pictures)]
                self.send_picture(picture, (self.base + n * CLOCK // FPS) & 0xFFFFFFFF)
                n += 1
                # Paced from the session's start, so a late wake-up does
                # not slow the stream.
                self.stop.wait(max(0.0, started + n / FPS - time.monotonic()))
            while self.quiet == "rtcp" and not self.stop.is_set():
                self.send_report(started)
                self.stop.wait(RTCP_EVERY_S)
        except OSError:
            pass  # the client is gone


class UdpTransport:
    def __init__(self, host, client_ports):
        self.rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtp.bind(("127.0.0.1", 0))
        self.rtcp.bind(("127.0.0.1", 0))
        self.rtp_to = (host, client_ports[0])
        self.rtcp_to = (host, client_ports[1])

    def server_ports(self):
        return self.rtp.getsockname()[1], self.rtcp.getsockname()[1]

    def send_rtp(self, packet):
        self.rtp.sendto(packet, self.rtp_to)

    def send_rtcp(self, packet):
        self.rtcp.sendto(packet, self.rtcp_to)

    def close(self):
        self.rtp.close()
        self.rtcp.close()


class InterleavedTransport:
    def __init__(self, connection, channels):
        self.connection = connection
        self.channels = channels

    def send(self, channel, packet):
        self.connection.write(b"$" + struct.pack("!BH", channel, len(packet)) + packet)

    def send_rtp(self, packet):
        self.send(self.channels[0], packet)

    def send_rtcp(self, packet):
        self.send(self.channels[1], packet)

    def close(self):
        pass


class Connection:
    def __init__(self, camera, sock, peer):
        self.camera = camera
        self.sock = sock
        self.peer = peer
        self.lock = threading.Lock()  # one writer at a time: replies and interleaved RTP
        self.buffer = b""
        self.transport = None
        self.session = None
        self.session_id = "%08X" % random.getrandbits(32)

    def write(self, data):
        with self.lock:
            self.sock.sendall(data)

    def read_more(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buffer += data

    def next_request(self):
        """(method, url, headers) of the next request; interleaved data the
        client sends (its RTCP receiver reports) is skipped."""
        while True:
            while self.buffer[:1] == b"$":
                while len(self.buffer) < 4:
                    self.read_more()
                size = struct.unpack("!H", self.buffer[2:4])[0]
                while len(self.buffer) < 4 + size:
                    self.read_more()
                self.buffer = self.buffer[4 + size:]
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                break
            if len(self.buffer) > 65536:
                raise EOFError
            self.read_more()
        head = self.buffer[:end].decode("latin-1").split("\r\n")
        self.buffer = self.buffer[end + 4:]
        method, url = head[0].split(" ")[:2]
        headers = {}
        for line in head[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        while len(self.buffer) < length:
            self.read_more()
        self.buffer = self.buffer[length:]
        return method, url, headers

    def reply(self, headers, status="200 OK", extra=(), body=b""):
        lines = ["RTSP/1.0 " + status, "CSeq: " + headers.get("cseq", "0")]
        lines += list(extra)
        if body:
            lines.append("Content-Length: %d" % len(body))
        self.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)

    def description(self):
        clip = self.camera.clip
        fmtp = "packetization-mode=1"
        if clip.sps and self.camera.parameter_sets:
            fmtp += ";profile-level-id=%s;sprop-parameter-sets=%s,%s" % (
                clip.sps[1:4].hex(), base64.b64encode(clip.sps).decode(), base64.b64encode(clip.pps).decode())
        return ("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=stalling camera\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
                "a=control:*\r\nm=video 0 RTP/AVP %d\r\na=rtpmap:%d H264/%d\r\na=fmtp:%d %s\r\n"
                "a=control:track0\r\n" % (PAYLOAD_TYPE, PAYLOAD_TYPE, CLOCK, PAYLOAD_TYPE, fmtp)).encode("latin-1")

    def setup(self, headers):
        # A client that falls back from UDP to TCP sets the stream up again.
        self.end_session()
        if self.transport:
            self.transport.close()
            self.transport = None
        asked = headers.get("transport", "")
        fields = dict(f.partition("=")[::2] for f in asked.split(";"))
        session = "Session: %s;timeout=60" % self.session_id
        if "interleaved" in fields or asked.startswith("RTP/AVP/TCP"):
            channels = [int(c) for c in fields.get("interleaved", "0-1").split("-")]
            self.transport = InterleavedTransport(self, channels)
            self.reply(headers, extra=[session, "Transport: RTP/AVP/TCP;unicast;interleaved=%d-%d" % tuple(channels)])
            return
        if self.camera.tcp_only or "client_port" not in fields:
            self.reply(headers, "461 Unsupported Transport")
            return
        ports = [int(p) for p in fields["client_port"].split("-")]
        if len(ports) == 1:
            ports.append(ports[0] + 1)
        udp = UdpTransport(self.peer[0], ports)
        self.transport = udp
        self.reply(headers, extra=[session, "Transport: RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d"
                                   % (ports[0], ports[1], *udp.server_ports())])

    def play(self, headers, url):
        if not self.transport:
            self.reply(headers, "455 Method Not Valid in This State")
            return
        self.end_session()
        self.session = self.camera.new_session(self, self.transport)
        self.reply(headers, extra=["Session: " + self.session_id,
                                   "RTP-Info: url=%s;seq=%d;rtptime=%d" % (url, self.session.seq, self.session.base)])
        self.session.start()

    def end_session(self):
        if self.session:
            self.session.end()
            self.session = None

    def serve(self):
        try:
            while True:
                method, url, headers = self.next_request()
                self.camera.note(method)
                if method == "OPTIONS":
                    self.reply(headers, extra=["Public: OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN, "
                                               "GET_PARAMETER, SET_PARAMETER"])
                elif method == "DESCRIBE":
                    base = url if url.endswith("/") else url + "/"
                    self.reply(headers, extra=["Content-Base: " + base, "Content-Type: application/sdp"],
                               body=self.description())
                elif method == "SETUP":
                    self.setup(headers)
                elif method == "PLAY":
                    self.play(headers, url)
                elif method == "PAUSE":
                    self.end_session()
                    self.reply(headers, extra=["Session: " + self.session_id])
                elif method in ("GET_PARAMETER", "SET_PARAMETER"):
                    self.reply(headers, extra=["Session: " + self.session_id])
                elif method == "TEARDOWN":
                    self.reply(headers, extra=["Session: " + self.session_id])
                    break
                else:
                    self.reply(headers, "501 Not Implemented")
        except (EOFError, OSError, ValueError):
            pass
        self.end_session()
        if self.transport:
            self.transport.close()
        self.sock.close()


class Camera:
    def __init__(self, clip, media, quiet, resume, tcp_only, parameter_sets, log):
        self.clip = clip
        self.media = media
        self.quiet = quiet
        self.resume = resume
        self.tcp_only = tcp_only
        self.parameter_sets = parameter_sets
        self.lock = threading.Lock()
        self.played = 0  # under lock
        self.log = open(log, "a", buffering=1) if log else None  # under lock

    def note(self, method):
        if self.log:
            with self.lock:
                self.log.write(method + "\n")

    def new_session(self, connection, transport):
        with self.lock:
            self.played += 1
            loop = self.resume > 0 and self.played >= self.resume
        return Session(connection, transport, self.clip, self.media, self.quiet, loop)


def main():
    args = sys.argv[1:]
    log = ""
    if "--log" in args:
        at = args.index("--log")
        log = args[at + 1]
        del args[at:at + 2]
    tcp_only = "--tcp" in args
    parameter_sets = "--no-parameter-sets" not in args
    args = [a for a in args if a not in ("--tcp", "--no-parameter-sets")]
    if len(args) not in (4, 5) or args[3] not in ("nothing", "rtcp"):
        print(__doc__.strip().splitlines()[-1], flush=True)
        return 2
    port, clip_path, media, quiet = int(args[0]), args[1], int(args[2]), args[3]
    resume = int(args[4]) if len(args) > 4 else 0
    clip = Clip(clip_path)
    if not clip.pictures:
        print("no pictures in %s" % clip_path, flush=True)
        return 1
    camera = Camera(clip, media, quiet, resume, tcp_only, parameter_sets, log)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(16)
    print("ready %d" % server.getsockname()[1], flush=True)
    while True:
        sock, peer = server.accept()
        connection = Connection(camera, sock, peer)
        threading.Thread(target=connection.serve, daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
