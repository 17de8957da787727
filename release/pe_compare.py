#!/usr/bin/env python3
"""Compares two Windows executables byte for byte and, where they differ,
says in which part of the file: a named field of the headers (the time
stamp, the checksum, ...), the rest of the headers, a section (.text,
.rdata, .rsrc, ...) or what follows the last section (an Authenticode
signature lives there).

    pe_compare.py A.exe B.exe
    pe_compare.py --signed UNSIGNED.exe SIGNED.exe

Exit status 0 when the files are the same bytes, 1 when they differ (one
line per part that differs, with its first differing offset and how many
bytes differ), 2 when a file is no PE executable.

With --signed: exit status 0 when SIGNED is UNSIGNED with an Authenticode
signature added and nothing else changed. Signing pads the file with up to
seven zero bytes (the signature starts on a multiple of eight), appends the
signature, points the header's security directory at it and sets the
header's checksum; everything else must be the same bytes.
"""

import struct
import sys


class NotPe(ValueError):
    pass


# Fields of the headers worth naming: (name, offset from the "PE\0\0"
# signature, size). The optional header starts 24 bytes after it; the
# security directory (entry 4) is at 128 (PE32) of the optional header.
HEADER_FIELDS = [
    ("TimeDateStamp", 8, 4),
    ("CheckSum", 24 + 64, 4),
    ("SizeOfImage", 24 + 56, 4),
    ("security directory (signature)", 24 + 128, 8),
]


def layout(data):
    """[(part name, start, end)] of the file: headers, each section's raw
    bytes in file order, and what follows the last section."""
    if len(data) < 64 or data[:2] != b"MZ":
        raise NotPe("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotPe("no PE signature")
    sections, optional_size = struct.unpack_from("<HH", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    header_size = struct.unpack_from("<I", data, pe + 24 + 60)[0]
    parts = [("headers", 0, header_size)]
    table = pe + 24 + optional_size
    for i in range(sections):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        raw_size, raw_pointer = struct.unpack_from("<II", data, entry + 16)
        if raw_size:
            parts.append((name, raw_pointer, raw_pointer + raw_size))
    end = max(e for _, _, e in parts)
    parts.append(("after the last section", end, max(end, len(data))))
    return pe, sorted(parts, key=lambda p: p[1])


def differing(a, b, start, end):
    """(first differing offset, count of differing bytes) in [start, end);
    bytes past the end of the shorter file count as differing."""
    first, count = None, 0
    for i in range(start, end):
        x = a[i] if i < len(a) else None
        y = b[i] if i < len(b) else None
        if x != y:
            count += 1
            if first is None:
                first = i
    return first, count


def compare(a, b):
    """Lines naming every part of the file where a and b differ; empty when
    they are the same bytes."""
    if a == b:
        return []
    pe, parts_a = layout(a)
    _, parts_b = layout(b)
    lines = []
    if [(n, s, e) for n, s, e in parts_a[:-1]] != [(n, s, e) for n, s, e in parts_b[:-1]]:
        lines.append("section table: the sections differ in name, place or size")
    if len(a) != len(b):
        lines.append(f"size: {len(a)} bytes against {len(b)}")
    seen = set()
    for name, start, end in parts_a:
        if name == "after the last section":
            end = max(len(a), len(b))
        first, count = differing(a, b, start, end)
        if first is None:
            continue
        if name == "headers":
            for field, offset, size in HEADER_FIELDS:
                at = pe + offset
                if a[at:at + size] != b[at:at + size]:
                    lines.append(f"headers: {field} differs (offset {at:#x})")
                    seen.update(range(at, at + size))
            rest = [i for i in range(start, end) if i not in seen and (a[i:i + 1] != b[i:i + 1])]
            if rest:
                lines.append(f"headers: {len(rest)} other bytes differ, the first at offset {rest[0]:#x}")
            continue
        lines.append(f"{name}: {count} bytes differ, the first at offset {first:#x}")
    return lines


def signed_differences(unsigned, signed):
    """Lines naming what differs between unsigned and signed beyond what
    adding a signature changes; empty when nothing does."""
    pe, _ = layout(signed)
    directory = pe + 24 + 128
    start, size = struct.unpack_from("<II", signed, directory)
    if start == 0 or size == 0:
        return ["the signed file has no signature (empty security directory)"]
    if start + size != len(signed):
        return [f"the signature ({start:#x}, {size} bytes) does not end the file ({len(signed)} bytes)"]
    padding = start - len(unsigned)
    if not 0 <= padding <= 7 or signed[len(unsigned):start] != b"\0" * padding:
        return [f"the signature starts at {start:#x}, not after the {len(unsigned)} bytes of the build"]
    body = bytearray(signed[:len(unsigned)])
    checksum = pe + 24 + 64
    body[checksum:checksum + 4] = unsigned[checksum:checksum + 4]
    body[directory:directory + 8] = unsigned[directory:directory + 8]
    return compare(unsigned, bytes(body))


def report(compare_them, first, second, same):
    """Runs compare_them on the bytes of the two files, prints what differs
    (or same, filled with the first's length); the exit code."""
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    try:
        lines = compare_them(a, b)
    except NotPe as e:
        print(f"not a PE executable: {e}", file=sys.stderr)
        return 2
    for line in lines:
        print(line)
    if not lines:
        print(same.format(len(a)))
    return 1 if lines else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--signed":
        return report(signed_differences, argv[2], argv[3], "the {} bytes of the build, and its signature")
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    return report(compare, argv[1], argv[2], "the same {} bytes")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
