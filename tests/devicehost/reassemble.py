#!/usr/bin/env python3
"""Independent reader of the media formats: decrypts with the openssl command
line (AES-128-CBC from a zero IV, no padding) and writes the elementary
streams (H.264 Annex B, AAC in ADTS) found in the records.

usage: reassemble.py relay|fm <header key hex> <media key hex> <input> <out prefix>
  relay: a file of [u32 length][frame-84 body] items
  fm:    a ".fm" recording
"""
import struct
import subprocess
import sys

ZERO_IV = "0" * 32


def decrypt(key_hex, data):
    if not data:
        return b""
    return subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K", key_hex, "-iv", ZERO_IV],
        input=data, capture_output=True, check=True).stdout


def records(plain):
    out, i = [], 0
    while i + 9 <= len(plain):
        kind = plain[i]
        if kind == 0:  # zero filler after the last record of a segment
            break
        time, size = struct.unpack(">II", plain[i + 1:i + 9])
        if i + 9 + size > len(plain):
            break
        out.append((kind, time, plain[i + 9:i + 9 + size]))
        i += 9 + size
    return out


def relay_segments(data):
    segments, i = [], 0
    while i + 4 <= len(data):
        (n,) = struct.unpack(">I", data[i:i + 4])
        body = data[i + 4:i + 4 + n]
        i += 4 + n
        if body[0] == 2:
            segments.append([body[9:], b""])
        elif body[0] == 3 and segments:
            segments[-1][1] += body[5:]
    return segments


def fm_segments(data, header_key):
    assert data[0] == 0xF2, "not a recording"
    plain = data[:4] + decrypt(header_key, data[4:708])
    (count,) = struct.unpack(">H", plain[27:29])
    offsets = struct.unpack(">70I", plain[29:309])
    sizes = struct.unpack(">70I", plain[309:589])
    entries = [(offsets[i], sizes[i]) for i in range(count + 1) if sizes[i]]
    body = data[708:]
    segments = []
    for k, (offset, size) in enumerate(entries):
        end = entries[k + 1][0] if k + 1 < len(entries) else len(body)
        segments.append([body[offset:offset + size], body[offset + size:end]])
    return segments


def adts(frame):
    # AAC LC, 8000 Hz (index 11), one channel, no CRC.
    n = len(frame) + 7
    return bytes([0xFF, 0xF1, 0x6C, 0x40 | (n >> 11), (n >> 3) & 0xFF,
                  ((n & 7) << 5) | 0x1F, 0xFC]) + frame


def main():
    mode, header_key, media_key, path, prefix = sys.argv[1:6]
    data = open(path, "rb").read()
    segments = relay_segments(data) if mode == "relay" else fm_segments(data, header_key)
    recs = []
    for key_unit, chain in segments:
        recs += records(decrypt(media_key, key_unit))[:1]
        recs += records(decrypt(media_key, chain))
    video = b"".join(p for k, _, p in recs if k in (0x80, 0x82))
    audio = b"".join(adts(p) for k, _, p in recs if k == 0x81)
    open(prefix + ".h264", "wb").write(video)
    open(prefix + ".aac", "wb").write(audio)
    print(len(segments), len(recs))


if __name__ == "__main__":
    main()
