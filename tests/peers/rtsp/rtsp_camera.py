#!/usr/bin/env python3
"""An IP camera for the hub's relay tests and the live player: GStreamer's
RTSP server serving a moving test pattern (H.264) and a 440 Hz tone at /test,
behind basic authentication unless USER is empty. AUDIO picks the sound:
"aac" (AAC LC, 16 kHz mono; the default), "pcmu" (G.711 mu-law, 8 kHz mono)
or "none". Prints "ready <port>" once it listens (port 0: any free port);
runs until it is terminated.

usage: rtsp_camera.py PORT USER PASSWORD [AUDIO]
"""
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

VIDEO = (
    "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 "
    "! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
)
AUDIO = {
    "aac": "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=16000,channels=1 "
    "! avenc_aac ! rtpmp4gpay name=pay1 pt=97 ",
    "pcmu": "audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=8000,channels=1 "
    "! mulawenc ! rtppcmupay name=pay1 pt=0 ",
    "none": "",
}


def main():
    port, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    audio = sys.argv[4] if len(sys.argv) > 4 else "aac"
    if audio not in AUDIO:
        print("unknown audio %s" % audio, flush=True)
        return 2
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_service(port)
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( " + VIDEO + AUDIO[audio] + ")")
    factory.set_shared(True)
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
