#!/usr/bin/env python3
"""An IP camera for the hub's relay tests and the live player: GStreamer's
RTSP server serving a moving test pattern (H.264) and a 440 Hz tone at /test,
behind basic authentication unless USER is empty. AUDIO picks the sound:
"aac" (AAC LC, 16 kHz mono; the default), "pcmu" (G.711 mu-law, 8 kHz mono)
or "none". Prints "ready <port>" once it listens (port 0: any free port);
runs until it is terminated.

With CAPTURE_LOG the pictures are the camera's own instead: the frame
number burnt into the top band as 16 black or white cells (most significant
bit left, as this program's synthetic camera draws it) over noise that keeps
the bitrate high, ten a second, each capture's frame number and wall-clock
time in milliseconds written to CAPTURE_LOG as it is handed to the encoder.

With --clip FILE the pictures are the access units of an H.264 file
(Annex B, starting with a key frame, e.g. written by ffmpeg), sent in a
loop at 25 a second without encoding anything: many cameras of a high
resolution cost their host next to nothing.

With --tcp the camera offers RTP only interleaved on its RTSP connection
(a client that asks for UDP is told 461 and asks again for TCP), so
nothing it sends can be lost on the way: a test that counts every picture
holds on a slow machine too.

usage: rtsp_camera.py [--clip FILE] [--tcp] PORT USER PASSWORD [AUDIO [CAPTURE_LOG]]
"""
import os
import time
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
gi.require_version("GstRtsp", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

VIDEO = (
    "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 "
    "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
)
COUNTER_WIDTH, COUNTER_HEIGHT, COUNTER_FPS = 320, 240, 10
COUNTER_VIDEO = (
    "appsrc name=counter is-live=true do-timestamp=true format=time "
    "caps=video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%d bframes=0 bitrate=6000 "
    "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
    % (COUNTER_WIDTH, COUNTER_HEIGHT, COUNTER_FPS, COUNTER_FPS)
)
CLIP_FPS = 25
CLIP_VIDEO = (
    "appsrc name=clip is-live=true do-timestamp=true format=time stream-type=seekable "
    "caps=video/x-h264,stream-format=byte-stream,alignment=au "
    "! h264parse ! rtph264pay name=pay0 pt=96 config-interval=1 "
)
AUDIO = {
    "aac": "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=16000,channels=1 "
    "! avenc_aac ! rtpmp4gpay name=pay1 pt=97 ",
    "pcmu": "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=8000,channels=1 "
    "! mulawenc ! rtppcmupay name=pay1 pt=0 ",
    "none": "",
}


def main():
    args = sys.argv[1:]
    clip = ""
    tcp = False
    while args[:1] in (["--clip"], ["--tcp"]):
        if args[0] == "--clip":
            clip, args = args[1], args[2:]
        else:
            tcp, args = True, args[1:]
    port, user, password = args[0], args[1], args[2]
    audio = args[3] if len(args) > 3 else "aac"
    capture_log = args[4] if len(args) > 4 else ""
    if audio not in AUDIO:
        print("unknown audio %s" % audio, flush=True)
        return 2
    Gst.init(None)
    units = clip_units(clip) if clip else []
    if clip and not units:
        print("no pictures in %s" % clip, flush=True)
        return 1
    server = GstRtspServer.RTSPServer()
    server.set_service(port)
    factory = GstRtspServer.RTSPMediaFactory()
    video = CLIP_VIDEO if clip else COUNTER_VIDEO if capture_log else VIDEO
    factory.set_launch("( " + video + AUDIO[audio] + ")")
    factory.set_shared(True)
    if tcp:
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
    if capture_log:
        factory.connect("media-configure", lambda f, media: count_frames(media, capture_log))
    if clip:
        factory.connect("media-configure", lambda f, media: play_clip(media, units))
    if user:
        protect(server, factory, user, password)
    server.get_mount_points().add_factory("/test", factory)
    if server.attach(None) == 0:
        print("could not listen", flush=True)
        return 1
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("ready %s" % server.get_bound_port(), flush=True)
    loop.run()
    return 0


def counter_picture(n):
    """Frame n in I420: the counter band, noise below it, grey chroma."""
    band = max(8, COUNTER_HEIGHT // 10)
    cell = COUNTER_WIDTH // 16
    row = bytearray()
    for bit in range(16):
        row += bytes([235 if (n >> (15 - bit)) & 1 else 16]) * cell
    row += bytes([16]) * (COUNTER_WIDTH - len(row))
    luma = bytes(row) * band + os.urandom(COUNTER_WIDTH * (COUNTER_HEIGHT - band))
    return luma + bytes([128]) * (COUNTER_WIDTH * COUNTER_HEIGHT // 2)


def count_frames(media, capture_log):
    source = media.get_element().get_by_name("counter")
    log = open(capture_log, "a", buffering=1)
    state = {"n": 0}

    def capture():
        n = state["n"]
        state["n"] = n + 1
        log.write("%d %d\n" % (n, int(time.time() * 1000)))
        return source.emit("push-buffer", Gst.Buffer.new_wrapped(counter_picture(n))) == Gst.FlowReturn.OK

    GLib.timeout_add(1000 // COUNTER_FPS, capture)


def clip_units(path):
    """The file's access units, each as bytes, in order."""
    pipeline = Gst.parse_launch(
        "filesrc name=file ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au "
        "! appsink name=out sync=false")
    pipeline.get_by_name("file").set_property("location", path)
    sink = pipeline.get_by_name("out")
    pipeline.set_state(Gst.State.PLAYING)
    units = []
    while True:
        sample = sink.emit("pull-sample")
        if sample is None:
            break
        buffer = sample.get_buffer()
        units.append(buffer.extract_dup(0, buffer.get_size()))
    pipeline.set_state(Gst.State.NULL)
    return units


def play_clip(media, units):
    source = media.get_element().get_by_name("clip")
    state = {"n": 0, "gone": False}
    media.connect("unprepared", lambda m: state.update(gone=True))
    # The server seeks every stream to the start of a live media as a
    # client plays it (the sound's source takes that); the clip goes on.
    source.connect("seek-data", lambda src, offset: True)

    def push():
        # Refused while the pipeline starts (flushing): pushed on until the
        # media goes.
        if state["gone"]:
            return False
        unit = units[state["n"] % len(units)]
        state["n"] += 1
        flow = source.emit("push-buffer", Gst.Buffer.new_wrapped(unit))
        return flow in (Gst.FlowReturn.OK, Gst.FlowReturn.FLUSHING)

    GLib.timeout_add(1000 // CLIP_FPS, push)


def protect(server, factory, user, password):
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "viewer")
    auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
    server.set_auth(auth)
    permissions = GstRtspServer.RTSPPermissions()
    permissions.add_permission_for_role("viewer", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
    permissions.add_permission_for_role("viewer", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
    factory.set_permissions(permissions)


if __name__ == "__main__":
    sys.exit(main())
