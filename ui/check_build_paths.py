#!/usr/bin/env python3
"""Fails when an executable holds a path of the machine that built it.

  check_build_paths.py EXE FOLDER...

A Windows program that opens a Unix path such as /root/.cache/... finds it on
its current drive (C:\\root\\.cache\\...), where any user can create it: a
folder of the build machine compiled into the installer (a library's
configuration or module folder, a source path) names a place that a standard
user controls. Each FOLDER (the work tree, the build folder, the libraries'
folder, the home folder) and the Unix system folders are searched for in the
executable's sections, as narrow and as UTF-16 text. Debugging sections
(.debug_*), which the loader never maps and only name source files for a
debugger, are left out: stripping removes them. Exits 1 and prints each hit
with the text around it.
"""

import re
import struct
import sys


def mapped_sections(data):
    """(name, bytes) of each section of a PE image except the debugging ones."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    strings = struct.unpack_from("<I", data, pe + 12)[0] + 18 * struct.unpack_from("<I", data, pe + 16)[0]
    sections = []
    for i in range(count):
        entry = table + 40 * i
        raw_name = data[entry:entry + 8].rstrip(b"\0")
        if raw_name.startswith(b"/"):  # a long name, in the string table
            start = strings + int(raw_name[1:])
            raw_name = data[start:data.index(b"\0", start)]
        size, offset = struct.unpack_from("<II", data, entry + 16)
        name = raw_name.decode("ascii", "replace")
        if not name.startswith(".debug"):
            sections.append((name, data[offset:offset + size]))
    return sections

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
    for section, content in mapped_sections(data):
        for text in sorted(set(folders + SYSTEM_FOLDERS)):
            for encoded in (text.encode(), text.encode("utf-16-le")):
                for match in re.finditer(re.escape(encoded), content):
                    hits.append((section, text, match.start(), printable_around(content, match.start())))
    for section, text, at, around in hits:
        print("%s: %r in %s at %#x: %r" % (exe, text, section, at, around))
    if hits:
        print("%d path(s) of the build machine in %s" % (len(hits), exe))
        return 1
    print("no path of the build machine in %s" % exe)
    return 0


if __name__ == "__main__":
    sys.exit(main())
