#!/usr/bin/env python3
"""Fails when an executable holds a path of the machine that built it.

  check_build_paths.py EXE FOLDER...

A Windows program that opens a Unix path such as /root/.cache/... finds it on
its current drive (C:\\root\\.cache\\...), where any user can create it: a
folder of the build machine compiled into the installer (a library's
configuration or module folder, a source path) names a place that a standard
user controls. Each FOLDER (the work tree, the build folder, the libraries'
folder, the home folder) and the Unix system folders are searched for in the
executable's bytes, as narrow and as UTF-16 text. Exits 1 and prints each
hit with the text around it.
"""

import re
import sys

# Unix folders a build compiles in when nothing says otherwise.
SYSTEM_FOLDERS = ["/usr/", "/etc/", "/var/", "/opt/", "/tmp/", "/build/", "/home/", "/root/"]


def printable_around(data, at, width=60):
    start = at
    while start > 0 and at - start < width and 32 <= data[start - 1] < 127:
        start -= 1
    end = at
    while end < len(data) and end - at < width and 32 <= data[end] < 127:
        end += 1
    return data[start:end].decode("ascii", "replace")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = sys.argv[1]
    folders = [f.rstrip("/") + "/" for f in sys.argv[2:] if f.strip("/")]
    with open(exe, "rb") as f:
        data = f.read()
    hits = []
    for text in sorted(set(folders + SYSTEM_FOLDERS)):
        for encoded in (text.encode(), text.encode("utf-16-le")):
            for match in re.finditer(re.escape(encoded), data):
                hits.append((text, match.start(), printable_around(data, match.start())))
    for text, at, around in hits:
        print("%s: %r at offset %#x: %r" % (exe, text, at, around))
    if hits:
        print("%d path(s) of the build machine in %s" % (len(hits), exe))
        return 1
    print("no path of the build machine in %s" % exe)
    return 0


if __name__ == "__main__":
    sys.exit(main())
