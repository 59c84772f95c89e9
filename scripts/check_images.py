#!/usr/bin/env python3
"""Every image the screens name by a literal ("pub_back.png",
"ListView/TopBar_BG.png") is among the program's resources, so none shows as
the engine's placeholder. Names put together at run time (snapshots of an
account's cameras, a temporary ".part.png") are the program's own files, not
resources, and are left out: a literal that is not a whole plain path.

Usage: check_images.py [SOURCE_ROOT]   (default: the tree this script is in)
Exit status 1 with one line per missing image, its file and line.
"""
import os
import re
import sys

IMAGE = re.compile(r'"([^"\\\n]*\.(?:png|jpe?g))"', re.IGNORECASE)
PLAIN = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_./-]*$")


def strip_line_comment(line):
    """The line without a // comment (one outside a string literal)."""
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == "\\" and quoted:
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        elif not quoted and line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def named_images(classes):
    """(name, file, line) for each image literal in the sources."""
    for folder, _, files in sorted(os.walk(classes)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for image in IMAGE.findall(strip_line_comment(line)):
                        if PLAIN.match(image) and ".." not in image:
                            yield image, path, number


def main(argv):
    top = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    resources = os.path.join(top, "resources")
    missing = []
    count = 0
    for image, path, number in named_images(os.path.join(top, "Classes")):
        count += 1
        if not os.path.isfile(os.path.join(resources, image)):
            missing.append("%s:%d: %s is not in resources/" % (os.path.relpath(path, top), number, image))
    for line in missing:
        print(line)
    if count == 0:
        print("no image names found under %s/Classes" % top)
        return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
