#!/usr/bin/env python3
"""A network video recorder that hands its channels' clips to an FTP server
together, as one does after an alarm seen by many cameras: every channel
logs in on a connection of its own (user ACCOUNT-CAMERA) and asks to store
its clip (STOR) before any of them sends a byte; then the clips of the
channels let in go out together, 64 KiB of each in turn, and each channel's
final reply is read. A channel whose connection the server closes stops
sending and reads its reply all the same.

Prints one line per channel, in the order given: "CAMERA stor CODE" when
its STOR was refused, "CAMERA end CODE" with the reply to its transfer
otherwise.

usage: ftp_recorder.py PORT PASSWORD ACCOUNT CLIP CAMERA [CAMERA ...]
"""
import ftplib
import sys

PIECE = 64 * 1024
TIMEOUT_S = 120


def code_of(error):
    return str(error)[:3]


def main():
    port, password, account, clip = sys.argv[1:5]
    cameras = sys.argv[5:]
    with open(clip, "rb") as f:
        data = f.read()
    channels = []
    # By channel: a recorder may upload several channels as one camera.
    results = ["none"] * len(cameras)
    for index, camera in enumerate(cameras):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", int(port), timeout=TIMEOUT_S)
        ftp.login("%s-%s" % (account, camera), password)
        ftp.voidcmd("TYPE I")
        try:
            connection = ftp.transfercmd("STOR alarm.mp4")
        except ftplib.all_errors as error:
            results[index] = "stor " + code_of(error)
            ftp.close()
            continue
        channels.append({"index": index, "ftp": ftp, "data": connection, "open": True})
    for at in range(0, len(data), PIECE):
        for channel in channels:
            if not channel["open"]:
                continue
            try:
                channel["data"].sendall(data[at:at + PIECE])
            except OSError:
                channel["open"] = False
    for channel in channels:
        channel["data"].close()
        try:
            reply = channel["ftp"].voidresp()
            results[channel["index"]] = "end " + reply[:3]
        except ftplib.all_errors as error:
            results[channel["index"]] = "end " + code_of(error)
        try:
            channel["ftp"].quit()
        except ftplib.all_errors:
            channel["ftp"].close()
    for camera, result in zip(cameras, results):
        print("%s %s" % (camera, result), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
