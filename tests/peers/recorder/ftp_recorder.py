#!/usr/bin/env python3
"""A network video recorder that hands its channels' clips to an FTP server
together, as one does after an alarm seen by many cameras: every channel
logs in on a connection of its own (user ACCOUNT-CAMERA) and asks to store
its clip (STOR) before any of them sends a byte; then the clips of the
channels let in go out together, 64 KiB of each in turn, and each channel's
final reply is read. A channel whose data connection the server closes
stops sending and reads its reply at once.

Several recorders at once, each from a loopback address of its own: every
"--from ADDRESS" starts a group of the channels after it, and the groups
run together, each as the recorder above.

Prints one line per channel, in the order given: "CAMERA STAGE CODE", where
STAGE is where its final reply came: "connect" (the server closed before
its banner: CODE "closed" or "reset"), "login", "pasv" or "stor" (refused
there, CODE the reply's), or "end" (the reply to its transfer). With
--waits each line ends in " waited SECONDS": from its last byte sent (or
its refused command) to that reply; with --sent in " sent BYTES": what
went out on its data connection before the server ended it. With --pace
each channel sends at most that many bytes a second, as a camera on a
slower link does, so the uploads stay under way together for as long.

usage: ftp_recorder.py PORT PASSWORD ACCOUNT CLIP [--waits] [--sent] [--pace BYTES_PER_S]
                       [--from ADDRESS] CAMERA [CAMERA ...] [--from ADDRESS CAMERA ...]
"""
import ftplib
import socket
import sys
import threading
import time

PIECE = 64 * 1024
TIMEOUT_S = 120


def code_of(error):
    if isinstance(error, EOFError):
        return "closed"
    if isinstance(error, socket.timeout):
        return "timeout"
    if isinstance(error, ConnectionResetError):
        return "reset"
    if isinstance(error, ftplib.Error):
        return str(error)[:3]
    return "error"


class Channel:
    def __init__(self, index, camera, source):
        self.index = index
        self.camera = camera
        self.source = source
        self.ftp = None
        self.data = None
        self.open = False
        self.sent = 0
        self.result = ("none", "none", 0.0)

    def end(self, stage, code, since):
        self.result = (stage, code, time.monotonic() - since)

    def close(self):
        if self.data is not None:
            self.data.close()
        if self.ftp is not None:
            try:
                self.ftp.quit()
            except ftplib.all_errors:
                self.ftp.close()


def begin(channel, port, password, account):
    """Logs in and asks to store; true when the STOR was answered 1xx."""
    stage, since = "connect", time.monotonic()
    try:
        if channel.source:
            channel.ftp = ftplib.FTP(source_address=(channel.source, 0))
        else:
            channel.ftp = ftplib.FTP()
        channel.ftp.connect("127.0.0.1", port, timeout=TIMEOUT_S)
        stage, since = "login", time.monotonic()
        channel.ftp.login("%s-%s" % (account, channel.camera), password)
        channel.ftp.voidcmd("TYPE I")
        stage, since = "pasv", time.monotonic()
        host, data_port = channel.ftp.makepasv()
        source = (channel.source, 0) if channel.source else None
        channel.data = socket.create_connection((host, data_port), TIMEOUT_S, source_address=source)
        stage, since = "stor", time.monotonic()
        reply = channel.ftp.sendcmd("STOR alarm.mp4")
        if not reply.startswith("1"):
            raise ftplib.error_reply(reply)
    except ftplib.all_errors as error:
        channel.end(stage, code_of(error), since)
        channel.close()
        return False
    channel.open = True
    return True


def final_reply(channel):
    """Ends the channel's transfer and reads the reply to it."""
    channel.data.close()
    channel.data = None
    channel.open = False
    since = time.monotonic()
    try:
        channel.end("end", channel.ftp.voidresp()[:3], since)
    except ftplib.all_errors as error:
        channel.end("end", code_of(error), since)
    channel.close()


def record(channels, data, port, password, account, pace):
    """One recorder: every channel asks, then the clips go out together."""
    sending = [c for c in channels if begin(c, port, password, account)]
    start = time.monotonic()
    for at in range(0, len(data), PIECE):
        if pace > 0:
            time.sleep(max(0.0, start + at / pace - time.monotonic()))
        # A view, not a copy: sixteen channels of a 60 MB clip would copy
        # each piece sixteen times over.
        piece = data[at:at + PIECE]
        for channel in sending:
            if not channel.open:
                continue
            try:
                channel.data.sendall(piece)
                channel.sent += len(piece)
            except OSError:
                # Cut off: the reply was said then.
                final_reply(channel)
    for channel in sending:
        if channel.open:
            final_reply(channel)


def main():
    port, password, account, clip = sys.argv[1:5]
    port = int(port)
    waits = False
    sent = False
    pace = 0
    groups = []
    source = None
    args = sys.argv[5:]
    at = 0
    channels = []
    while at < len(args):
        if args[at] == "--waits":
            waits = True
        elif args[at] == "--sent":
            sent = True
        elif args[at] == "--pace":
            at += 1
            pace = int(args[at])
        elif args[at] == "--from":
            at += 1
            source = args[at]
            groups.append([])
        else:
            if not groups:
                groups.append([])
            channel = Channel(len(channels), args[at], source)
            channels.append(channel)
            groups[-1].append(channel)
        at += 1
    with open(clip, "rb") as f:
        data = memoryview(f.read())
    if len(groups) == 1:
        record(groups[0], data, port, password, account, pace)
    else:
        threads = [threading.Thread(target=record, args=(group, data, port, password, account, pace))
                   for group in groups]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    # By channel: a recorder may upload several channels as one camera.
    for channel in channels:
        stage, code, waited = channel.result
        line = "%s %s %s" % (channel.camera, stage, code)
        if waits:
            line += " waited %.3f" % waited
        if sent:
            line += " sent %d" % channel.sent
        print(line, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
