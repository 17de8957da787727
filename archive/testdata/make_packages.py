#!/usr/bin/env python3
"""Makes the test packages of the archive kit and the install job.

    make_packages.py OUTDIR          the small packages and the hostile ones
    make_packages.py --big OUTDIR    big.zip, about 100 MiB, for the streaming check

Every package is made anew from fixed seeds, so a build is repeatable. The
encrypted package needs the `zip` command (Info-ZIP).
"""

import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

MiB = 1 << 20
EXE = b"MZ\x90\x00 Marrowtide test executable\n"
STORED = zipfile.ZIP_STORED
# many.zip: archive_test.cc knows these too.
MANY_FILES = 96
MANY_SIZES = (1, 300, 4096, 70000, 262145, 1100000)
DEFLATED = zipfile.ZIP_DEFLATED


def entry(name, mode=None, system=None, extra=b"", when=(2020, 5, 17, 10, 20, 30)):
    info = zipfile.ZipInfo(name, date_time=when)
    if mode is not None:
        info.external_attr = mode << 16
    if system is not None:
        info.create_system = system
    info.extra = extra
    return info


def folder(name):
    info = entry(name)
    info.external_attr = (0o40755 << 16) | 0x10
    return info


def write_zip(path, items, compression=DEFLATED, level=None):
    """items: (ZipInfo or name, bytes); a ZipInfo whose name ends with '/' is a folder."""
    with zipfile.ZipFile(path, "w", compression=compression, compresslevel=level) as z:
        for info, data in items:
            if isinstance(info, str):
                info = entry(info)
            info.compress_type = compression
            z.writestr(info, data)


def mixed_bytes(rng, size, random_share):
    """size bytes that deflate to about random_share of their size: in every
    block of 1000, that share is random and the rest zeros."""
    out = bytearray()
    noisy = int(1000 * random_share)
    while len(out) < size:
        out += rng.randbytes(noisy) + bytes(1000 - noisy)
    return bytes(out[:size])


def zip64_size_lie(path, items, lie_name, lie_data, declared):
    """A ZIP of the stored items and one deflated entry lie_name whose local
    and central headers both declare `declared` unpacked bytes (in ZIP64
    fields) while its data unpacks to lie_data: headers that agree with each
    other and lie about the data."""
    import zlib
    dos_time, dos_date = (10 << 11) | (20 << 5) | 15, ((2020 - 1980) << 9) | (5 << 5) | 17
    body = io.BytesIO()
    central = []
    entries = [(n, d, 0, d, len(d)) for n, d in items]
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(lie_data) + packer.flush()
    entries.append((lie_name, packed, 8, lie_data, declared))
    for name, data, method, plain, size in entries:
        offset = body.tell()
        crc = zlib.crc32(plain)
        raw = name.encode()
        zip64 = method == 8
        extra = struct.pack("<HHQQ", 1, 16, size, len(data)) if zip64 else b""
        sizes = (0xFFFFFFFF, 0xFFFFFFFF) if zip64 else (len(data), size)
        body.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, dos_time, dos_date, crc,
                               sizes[0], sizes[1], len(raw), len(extra)) + raw + extra + data)
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, method, dos_time, dos_date,
                                   crc, sizes[0], sizes[1], len(raw), len(extra), 0, 0, 0, 0, offset)
                       + raw + extra)
    start = body.tell()
    directory = b"".join(central)
    body.write(directory)
    body.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central), len(directory), start, 0))
    with open(path, "wb") as f:
        f.write(body.getvalue())


# good.zip: a complete package: the product, its uninstaller, a protected
# file's fresh copy, and a nested library under stored folder entries.
GOOD_FILES = [
    ("Marrowtide.exe", EXE),
    ("unins000.exe", b"MZ uninstaller\n"),
    ("set.ini", b"[package]\nfrom=package\n"),
    (folder("a/"), b""),
    (folder("a/b/"), b""),
    ("a/b/c.dll", b"MZ library\n"),
]


def pack_product(path, command):
    """An archive at path made by a packer of the host (command(target): its
    arguments before the file names) holding the product alone."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "Marrowtide.exe"), "wb") as f:
            f.write(EXE)
        target = os.path.abspath(path)
        if os.path.exists(target):
            os.unlink(target)
        subprocess.run(command(target) + ["Marrowtide.exe"], cwd=tmp, check=True)


def small_packages(out):
    rng = random.Random(20240517)
    package = os.path.join

    # A complete package: the product, its uninstaller, a protected file's
    # fresh copy, and a nested library under stored folder entries.
    write_zip(package(out, "good.zip"), GOOD_FILES)
    # The product only in a subfolder: nothing at the top level.
    write_zip(package(out, "no_exe.zip"), [
        ("bin/Marrowtide.exe", EXE),
        ("readme.txt", b"no product at the top\n"),
    ])
    # Nested files without folder entries: every folder must be made.
    write_zip(package(out, "nested.zip"), [
        ("Marrowtide.exe", EXE),
        ("a/b/c.dll", b"MZ library\n"),
        ("x/y/z/deep.txt", b"deep\n"),
    ])
    # Stored times and the read-only state; a link that stays inside.
    ut = struct.pack("<HHBII", 0x5455, 9, 3, 1000000000, 1100000000)  # mtime, atime
    write_zip(package(out, "attributes.zip"), [
        (entry("readonly.txt", mode=0o100444, system=3, extra=ut), b"read only\n"),
        (entry("plain.txt", mode=0o100644, system=3), b"plain\n"),
        (entry("inside_link", mode=0o120777, system=3), b"a/b"),
    ])
    # Read-only files, one of them with a protected name: a second
    # installation must replace them.
    write_zip(package(out, "readonly.zip"), [
        ("Marrowtide.exe", EXE),
        (entry("set.ini", mode=0o100444, system=3), b"[package]\nread only\n"),
        (folder("data/"), b""),
        (entry("data/readonly.dat", mode=0o100444, system=3), b"read-only data\n"),
    ])
    # Progress: unpacked totals around the 5 MiB threshold (two entries each,
    # so only their sum reaches it), stored above it, and deflated to about 40 %.
    write_zip(package(out, "below_5m.zip"), [
        ("Marrowtide.exe", EXE), ("part1.bin", rng.randbytes(3 * MiB)),
        ("part2.bin", rng.randbytes(2 * MiB - 1 - len(EXE))),
    ], compression=STORED)
    write_zip(package(out, "at_5m.zip"), [
        ("Marrowtide.exe", EXE), ("part1.bin", rng.randbytes(3 * MiB)),
        ("part2.bin", rng.randbytes(2 * MiB - len(EXE))),
    ], compression=STORED)
    write_zip(package(out, "stored_6m.zip"), [
        ("Marrowtide.exe", EXE), ("data.bin", rng.randbytes(6 * MiB)),
    ], compression=STORED)
    write_zip(package(out, "deflated_6m.zip"), [
        ("Marrowtide.exe", EXE), ("data.bin", mixed_bytes(rng, 6 * MiB, 0.4)),
    ], compression=DEFLATED)

    # An entry whose data fails its CRC: one byte of a stored entry flipped.
    damaged = io.BytesIO()
    write_zip(damaged, [("Marrowtide.exe", EXE), ("damaged.txt", b"0123456789" * 10)], compression=STORED)
    data = bytearray(damaged.getvalue())
    at = data.index(b"0123456789")
    data[at] ^= 0xFF
    with open(package(out, "bad_crc.zip"), "wb") as f:
        f.write(data)

    # The files of good.zip written to a stream that cannot seek back: every
    # entry's sizes and CRC follow its data in a data descriptor, stored
    # entries too, which a reader of the local headers cannot follow.
    class Unseekable(io.RawIOBase):
        def __init__(self, target):
            self.target = target
        def writable(self):
            return True
        def write(self, data):
            return self.target.write(data)
    with open(package(out, "descriptors.zip"), "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w", compression=zipfile.ZIP_STORED) as z:
            for info, data in GOOD_FILES:
                name = info if isinstance(info, str) else info.filename
                z.writestr(folder(name) if name.endswith("/") else entry(name), data)

    # A file 200 characters below the install folder: under a base folder of
    # about 60 it stays below MAX_PATH, its staged copy does not.
    write_zip(package(out, "long_path.zip"), [
        ("Marrowtide.exe", EXE), ("d" * 60 + "/" + "e" * 60 + "/" + "f" * 60 + "/long-path-file.txt", b"deep\n"),
    ])

    # Forty sound entries and one late entry whose data fails its CRC, with
    # every header sound: only decoding the data finds the fault.
    late = io.BytesIO()
    write_zip(late, [("Marrowtide.exe", EXE)] + [("files/f%02d.txt" % i, b"file %02d " % i * 40) for i in range(40)],
              compression=STORED)
    data = bytearray(late.getvalue())
    at = data.index(b"file 37 ")
    data[at] ^= 0xFF
    with open(package(out, "late_bad_crc.zip"), "wb") as f:
        f.write(data)

    # An entry that declares 4 GiB + 5 bytes and unpacks to 5: only the lower
    # 32 bits of the two sizes agree.
    zip64_size_lie(package(out, "size_lie.zip"), [("Marrowtide.exe", EXE)], "lie.bin", b"12345",
                   (4 << 30) + 5)

    # Entries that would land outside the output folder. Each has a harmless
    # entry first; every name that escapes starts with "escaped".
    hostile = {
        "dotdot.zip": [(entry("../escaped_dotdot.txt"), b"x")],
        "inner_dotdot.zip": [(entry("a/../../escaped_inner.txt"), b"x")],
        "absolute.zip": [(entry("/escaped_absolute.txt"), b"x")],
        "drive.zip": [(entry("C:/escaped_drive.txt"), b"x")],
        "drive_relative.zip": [(entry("C:escaped_drive_relative.txt"), b"x")],
        # Made on DOS: the reader turns the backslashes into separators.
        "backslash_dos.zip": [(entry("\\..\\escaped_backslash_dos.txt", system=0), b"x")],
        # Made on Unix: the backslashes stay in the name.
        "backslash_unix.zip": [(entry("a\\..\\..\\escaped_backslash_unix.txt", system=3), b"x")],
        "symlink.zip": [(entry("link", mode=0o120777, system=3), b".."),
                        (entry("link/escaped_symlink.txt"), b"x")],
        "symlink_absolute.zip": [(entry("link", mode=0o120777, system=3), b"C:/"),
                                 (entry("link/escaped_symlink_absolute.txt"), b"x")],
    }
    for name, items in hostile.items():
        write_zip(package(out, name), [("ok.txt", b"harmless\n")] + items)
        with zipfile.ZipFile(package(out, name)) as z:  # the names went in unchanged
            assert [i.filename for i in z.infolist()][1:] == [i.filename for i, _ in items], name
    # A hard link to a file beside the output folder, then a file of the same
    # name: writing it would change the outside file.
    with tarfile.open(package(out, "hardlink.tar"), "w", format=tarfile.GNU_FORMAT) as t:
        ok = tarfile.TarInfo("ok.txt")
        ok.size = 9
        t.addfile(ok, io.BytesIO(b"harmless\n"))
        link = tarfile.TarInfo("inside")
        link.type = tarfile.LNKTYPE
        link.linkname = "../outside.txt"
        t.addfile(link)
        over = tarfile.TarInfo("inside")
        over.size = 7
        t.addfile(over, io.BytesIO(b"changed"))

    # The product in archives of other formats, which the kit does not read,
    # and a ZIP whose name says otherwise, which it does: the content decides.
    with tarfile.open(package(out, "product.tar"), "w", format=tarfile.GNU_FORMAT) as t:
        exe = tarfile.TarInfo("Marrowtide.exe")
        exe.size = len(EXE)
        t.addfile(exe, io.BytesIO(EXE))
    pack_product(package(out, "product.7z"), lambda target: ["bsdtar", "--format", "7zip", "-cf", target])
    shutil.copyfile(package(out, "good.zip"), package(out, "zip_named.tar"))

    # An encrypted entry (traditional PKWARE encryption).
    pack_product(package(out, "encrypted.zip"), lambda target: ["zip", "-q", "-X", "-P", "secret", target])

    # Many files of sizes from one byte to more than a megabyte, in eight
    # folders, once deflated and once stored: entries smaller and larger than
    # the blocks the kit hands from its reading thread to its writing one.
    # File k holds the bytes (k + j) % 256; the test computes them again.
    many = []
    for k in range(MANY_FILES):
        size = MANY_SIZES[k % len(MANY_SIZES)] + k
        turn = bytes((k + j) % 256 for j in range(256))
        many.append(("d%d/f%03d.bin" % (k % 8, k), (turn * (size // 256 + 1))[:size]))
    write_zip(package(out, "many.zip"), many)
    write_zip(package(out, "many_stored.zip"), many, compression=STORED)

    # What an error page looks like when it arrives instead of the package.
    with open(package(out, "page.html"), "wb") as f:
        f.write(b"<!doctype html><html><head><title>502 Bad Gateway</title></head>"
                b"<body><h1>502 Bad Gateway</h1><p>The package is not available.</p></body></html>\n")


def big_package(out):
    """About 100 MiB packed, about 150 MiB unpacked, like the real product."""
    rng = random.Random(7)
    path = os.path.join(out, "big.zip")
    parts = [("data/part%02d.bin" % i, mixed_bytes(rng, 5 * MiB, 0.66)) for i in range(30)]
    write_zip(path + ".tmp", [("Marrowtide.exe", EXE)] + parts, compression=DEFLATED, level=1)
    os.replace(path + ".tmp", path)


def main():
    args = sys.argv[1:]
    big = args[:1] == ["--big"]
    out = (args[1:] if big else args)[0]
    os.makedirs(out, exist_ok=True)
    if big:
        big_package(out)
    else:
        for tool in ("zip", "bsdtar"):
            if shutil.which(tool) is None:
                sys.exit("make_packages: the %s command is missing (scripts/setup-host.sh installs it)" % tool)
        small_packages(out)


if __name__ == "__main__":
    main()
