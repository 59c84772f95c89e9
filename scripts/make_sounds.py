#!/usr/bin/env python3
"""Makes the program's own sounds into resources/: "warning.pcm", the siren
the alarm overlay loops (raw 16-bit little-endian mono PCM at 8000 Hz), a
tone sweeping between 600 and 1200 Hz twice a second. Standard library only.

Run from anywhere: python3 scripts/make_sounds.py
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
RATE = 8000
SECONDS = 2.0
AMPLITUDE = 12000  # of 32767: loud, with room before clipping


def siren():
    samples = []
    phase = 0.0
    for n in range(int(RATE * SECONDS)):
        t = n / RATE
        # A triangle sweep: up for a quarter second, down for the next.
        sweep = abs(((t * 2.0) % 1.0) * 2.0 - 1.0)
        frequency = 600.0 + 600.0 * sweep
        phase += 2.0 * math.pi * frequency / RATE
        samples.append(int(AMPLITUDE * math.sin(phase)))
    return struct.pack("<%dh" % len(samples), *samples)


def main():
    os.makedirs(ROOT, exist_ok=True)
    with open(os.path.join(ROOT, "warning.pcm"), "wb") as f:
        f.write(siren())


if __name__ == "__main__":
    main()
