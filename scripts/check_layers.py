#!/usr/bin/env python3
"""Rejects an #include that goes against the direction of the layers.

Bottom to top: the engine stand-in and the platform layer; core's rooms
(base, bus and media, lan and p2p, link, session); the toolkit (ui); the screen rooms
and the device host; the application shell (app); the program's entry point
(proj.linux/main.cpp). A file may include its own
room and any room below it; rooms on one level do not include each other
unless SIDEWAYS allows it. Prints file:line for each include against the
direction and exits 1; exits 0 when there is none.

Usage: check_layers.py [source-tree]   (default: the tree this script is in)
"""
import os
import re
import sys

LEVELS = {
    "engine": 0,
    "platform": 1,
    "core/base": 2,
    "core/bus": 3,
    "core/media": 3,
    "core/lan": 4,
    "core/p2p": 4,
    "core/link": 5,
    "core/session": 6,
    "ui": 7,
    "account": 8,
    "home": 8,
    "player": 8,
    "devicehost": 8,
    "zwave": 8,
    "security": 8,
    "app": 9,
    "entry": 10,
}
# (from, to) pairs of one level that may include each other's headers.
SIDEWAYS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"|__has_include\("([^"]+)"\)')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c")


def room_of(rel):
    """The room of a path relative to the tree's top, or None."""
    parts = rel.split("/")
    if parts[0] == "engine":
        return "engine"
    if rel == "proj.linux/main.cpp":
        return "entry"  # the program's entry point stands on top of all
    if parts[0] == "proj.linux":
        return "platform"
    if parts[0] == "Classes" and len(parts) > 2:
        if parts[1] == "core" and len(parts) > 3:
            return "core/" + parts[2]
        return parts[1]
    return None


def resolve(top, including, target):
    """The path (relative to top) an include names, as the build finds it."""
    candidates = [
        os.path.join(os.path.dirname(including), target),
        os.path.join("Classes", target),
        os.path.join("engine", target),
        os.path.join("proj.linux", target),
    ]
    for c in candidates:
        c = os.path.normpath(c)
        if os.path.isfile(os.path.join(top, c)):
            return c
    return None


def allowed(src, dst):
    if src == dst:
        return True
    if (src, dst) in SIDEWAYS:
        return True
    return LEVELS[dst] < LEVELS[src]


def source_files(top):
    for base in ("Classes", "engine", "proj.linux"):
        for d, dirs, files in os.walk(os.path.join(top, base)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(d, f), top)


def check(top):
    problems = []
    for rel in source_files(top):
        src = room_of(rel)
        if src is None:
            continue
        if src not in LEVELS:
            problems.append(f"{rel}: room '{src}' has no place in the layers")
            continue
        with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.search(line)
                if not m:
                    continue
                target = m.group(1) or m.group(2)
                found = resolve(top, rel, target)
                dst = room_of(found) if found else None
                if dst is None or dst not in LEVELS:
                    continue
                if not allowed(src, dst):
                    way = "sideways" if LEVELS[dst] == LEVELS[src] else "upward"
                    problems.append(f'{rel}:{number}: #include "{target}" goes {way} from {src} to {dst}')
    return problems


def main(argv):
    top = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(top)
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} include(s) against the direction of the layers")
        return 1
    print("layer check: every include goes downward")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
