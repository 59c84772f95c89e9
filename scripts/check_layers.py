#!/usr/bin/env python3
"""Rejects an #include that goes against the direction of the layers.

Bottom to top: the engine stand-in and the platform layer; core's rooms
(base, bus and media, lan and p2p, link, session); the toolkit (ui); the screen rooms
and the device host; the application shell (app); the program's entry point
(proj.linux/main.cpp). A file may include its own
room and any room below it; rooms on one level do not include each other
unless SIDEWAYS allows it.

A room with sub-rooms (SUBROOMS) holds its controller or screen at its top
folder and the rest in sub-folders: the top may include every sub-room, a
sub-room only those SUBROOMS lets it use (directly or through another it
may use), never the top. A circle among the declared uses is itself an
error. Prints file:line for each include against the direction and exits
1; exits 0 when there is none.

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

# Sub-rooms of a room and the sub-rooms each may use, bottom first. Each
# line says why the sub-room is there; the arrows run one way.
SUBROOMS = {
    "ui": {
        # What every widget stands on: the process-wide layout values (screen
        # metrics, font, fixed sizes, theme) and the generic form pieces
        # (self-sizing texts, colour blocks, lines, spacers, stacking).
        "base": [],
        # The words on the screens: the built-in text tables of the three
        # languages, the language choice, and this client's extra texts.
        "texts": ["base"],
        # Small widgets a screen places as they are: the title bar, the
        # bottom action bar, page dots, switches, two-state items, hint texts.
        "widgets": ["base"],
        # What opens over a screen: the message box, confirmation and pick
        # list, the announcement, the text input page, the loading overlay and
        # the reply it waits for, the confirmed road to the system browser.
        "dialogs": ["base", "texts", "widgets"],
        # The frame screens live in: the base screen, the viewer's sliding
        # panels, the page frame, navigation and the screen's shape.
        "frame": ["base", "widgets", "dialogs"],
        # Settings and form rows and the lists they open: pick and
        # several-of-many lists with their model, edit cells, the search list.
        "lists": ["base", "texts", "widgets", "dialogs"],
        # Dates and times: the calendar value, the date and time pickers with
        # their number wheels, the clock text, a schedule's name.
        "dates": ["base", "texts"],
        # The account's events one day at a time: the day list, its pages and
        # rows.
        "events": ["base", "texts", "widgets", "dialogs", "frame", "dates"],
    },
    "devicehost": {
        # The live-stream buffers between the encoders and every output, the
        # encrypted media chain, the segment rules and ADTS framing.
        "stream": [],
        # Finished segments leaving this PC: the upload spool and the S3,
        # B2 and Google Drive clients and uploaders.
        "cloud": [],
        # The camera's sound: microphone to AAC into the buffers, talk-back
        # to the speaker, the loudness the sound alarm reads.
        "audio": ["stream"],
        # The socket plumbing of the servers facing the LAN: the poll loop
        # and the limits on connections that have not yet said what they are.
        "net": [],
        # The FTP server the hub's IP cameras upload to, and each upload
        # turned into a recording for the spool.
        "ftp": ["stream", "cloud", "net"],
        # The pictures: the webcam and its H.264 encoder, motion and face
        # detection, the preview, an IP camera's RTSP source, and the
        # capture controller that runs them with the sound.
        "capture": ["stream", "audio"],
        # Outputs to viewers: the gateway relays, the P2P output, the LAN
        # server and the relays of the hub's IP cameras.
        "serve": ["stream", "capture", "net"],
        # Recorders: the local ".fm" store and the cloud recorders of this
        # PC's camera and of the hub's IP cameras with their segment cache.
        "record": ["stream", "capture", "cloud", "serve"],
    },
    "player": {
        # Media made into frames and decoded: the record cutter, the frame
        # and packet queues, the decoders and the PCM conversion.
        "decode": [],
        # A camera's recordings fetched: the recorded-file engine and its
        # roads (cloud byte ranges, a device through the gateway, this PC's
        # disk).
        "recorded": [],
        # Frames played out: the push players and the pictures and sound
        # they put on the screen and the speaker, or remuxed into a file
        # the user saves.
        "render": ["decode"],
        # The live roads: relay, LAN and the camera's own stream, the
        # route choice, talk-back and the pan-tilt swipe.
        "live": ["decode", "render"],
        # Looking back: the recordings model, the timeline strip, the
        # slider and the history, preview and timelapse playbacks.
        "history": ["decode", "recorded"],
    },
    "zwave": {
        # The account's Z-Wave data and its readers: the store of controllers
        # and devices, the hub's JSON, the configuration XML and product
        # files, value reports, alarm records, categories, the save of a
        # device; with the text ids the Z-Wave screens show.
        "store": [],
        # The control panels of the device screen, one per device kind, on
        # their shared base, and where a sensor takes its state from.
        "models": ["store"],
        # The pages: the controllers and their menu, the hub's inclusion and
        # exclusion modes, adding and removing a device, a device's screen,
        # its settings, configuration and events.
        "screens": ["store", "models"],
        # The home screen's button of a device, one per device kind; a tap
        # opens the device's screen.
        "icons": ["store", "models", "screens"],
    },
}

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
        if parts[1] in SUBROOMS and len(parts) > 3:
            return parts[1] + "/" + parts[2]
        return parts[1]
    return None


def outer(room):
    """The room a sub-room belongs to, or the room itself."""
    head = room.split("/")[0]
    return head if head in SUBROOMS else room


def placed(room):
    if outer(room) != room:
        return outer(room) in LEVELS and room.split("/", 1)[1] in SUBROOMS[outer(room)]
    return room in LEVELS


def reaches(room, src, dst):
    """Whether sub-room src may use dst, straight or through others."""
    seen, todo = set(), [src]
    while todo:
        here = todo.pop()
        for nxt in SUBROOMS[room].get(here, []):
            if nxt == dst:
                return True
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return False


def circles():
    """Problems of SUBROOMS itself: a use of an unknown sub-room, a circle."""
    problems = []
    for room, subs in sorted(SUBROOMS.items()):
        for sub, uses in sorted(subs.items()):
            for u in uses:
                if u not in subs:
                    problems.append(f"sub-room {room}/{sub} uses {room}/{u}, which is not a sub-room")
            if reaches(room, sub, sub):
                problems.append(f"sub-rooms of {room}: {sub} reaches itself in a circle")
    return problems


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
    if outer(src) == outer(dst):
        # Inside one room: the top uses every sub-room; a sub-room the ones
        # it is given, never the top.
        if dst == outer(dst):
            return False
        if src == outer(src):
            return True
        return reaches(outer(src), src.split("/", 1)[1], dst.split("/", 1)[1])
    return LEVELS[outer(dst)] < LEVELS[outer(src)]


def way(src, dst):
    if outer(src) == outer(dst):
        if dst == outer(dst) or (src != outer(src) and reaches(outer(src), dst.split("/", 1)[1],
                                                               src.split("/", 1)[1])):
            return "upward"
        return "sideways"
    return "sideways" if LEVELS[outer(dst)] == LEVELS[outer(src)] else "upward"


def source_files(top):
    for base in ("Classes", "engine", "proj.linux"):
        for d, dirs, files in os.walk(os.path.join(top, base)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(d, f), top)


def check(top):
    problems = circles()
    for rel in source_files(top):
        src = room_of(rel)
        if src is None:
            continue
        if not placed(src):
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
                if dst is None or not placed(dst):
                    continue
                if not allowed(src, dst):
                    problems.append(f'{rel}:{number}: #include "{target}" goes {way(src, dst)} from {src} to {dst}')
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
