#!/usr/bin/env python3
"""Packs the demo package: the product and uninstaller programs at the root,
nested folders of data, more than 5 MiB once unpacked, deflate-compressed.

  make_package.py OUTPUT.zip PRODUCT.exe UNINSTALLER.exe

The data is generated from a fixed seed, so every build packs the same bytes.
"""

import os
import random
import sys
import zipfile

MIB = 1 << 20


def data_files():
    rng = random.Random(20191)
    words = ("marrowtide tide current harbour lantern signal channel buoy chart depth reef "
             "keel sail anchor compass beacon").split()
    # Pictures and sounds compress poorly; levels and texts compress well.
    for i in range(8):
        yield "resources/images/backdrop_%02d.bin" % i, rng.randbytes(320 * 1024)
    for i in range(3):
        yield "resources/sounds/ambient_%02d.bin" % i, rng.randbytes(256 * 1024)
    for world in range(1, 4):
        for level in range(1, 5):
            lines = []
            for row in range(1500):
                lines.append(" ".join(rng.choice(words) for _ in range(12)))
            yield ("data/worlds/%02d/level_%02d.txt" % (world, level),
                   ("\r\n".join(lines) + "\r\n").encode())
    yield "data/worlds/index.txt", b"".join(b"world %02d\r\n" % w for w in range(1, 4))
    yield "docs/readme.txt", (b"Marrowtide demo package\r\n\r\nThis package holds a demo build "
                              b"of the product, made by the installer's own build.\r\n")
    yield "config/defaults/set.default.ini", b"[general]\r\nlanguage=fr\r\nstartup=1\r\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    output, product, uninstaller = sys.argv[1:]
    entries = [("Marrowtide.exe", open(product, "rb").read()),
               ("unins000.exe", open(uninstaller, "rb").read())]
    entries += list(data_files())
    total = sum(len(data) for _, data in entries)
    if total <= 5 * MIB:
        sys.exit("make_package: only %d bytes; the unpacking must show progress" % total)
    temp = output + ".tmp"
    with zipfile.ZipFile(temp, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.replace(temp, output)
    print("make_package: %s, %d entries, %.1f MiB unpacked, %.1f MiB packed"
          % (output, len(entries), total / MIB, os.path.getsize(output) / MIB))


if __name__ == "__main__":
    main()
