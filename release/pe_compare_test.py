#!/usr/bin/env python3
"""Cases of pe_compare.py on copies of a real executable, each changed in
one known place: the comparison must name that place, and only that one.

    pe_compare_test.py SOME.exe
"""

import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import pe_compare  # noqa: E402


def section_offset(data, wanted):
    _, parts = pe_compare.layout(data)
    for name, start, end in parts:
        if name == wanted:
            return start + (end - start) // 2
    raise AssertionError(f"the executable has no section {wanted}")


def flip(data, offset):
    changed = bytearray(data)
    changed[offset] ^= 0x01
    return bytes(changed)


def main(argv):
    original = pathlib.Path(argv[1]).read_bytes()
    pe = struct.unpack_from("<I", original, 0x3C)[0]
    cases = [
        # (what, changed copy, the text a line must hold, how many lines)
        ("the same bytes", original, None, 0),
        ("a time stamp in the header", flip(original, pe + 8), "headers: TimeDateStamp", 1),
        ("the checksum", flip(original, pe + 24 + 64), "headers: CheckSum", 1),
        ("a byte of code", flip(original, section_offset(original, ".text")), ".text: 1 bytes differ", 1),
        ("a byte of the resources", flip(original, section_offset(original, ".rsrc")), ".rsrc: 1 bytes differ", 1),
        ("a signature appended", original + b"\0" * 8, "after the last section", 2),
    ]
    failures = 0
    for what, changed, expected, count in cases:
        lines = pe_compare.compare(original, changed)
        ok = len(lines) == count and (expected is None or any(expected in line for line in lines))
        if not ok:
            failures += 1
            print(f"FAIL {what}: {lines}")
        else:
            print(f"ok   {what}: {lines or 'no difference'}")
    # Signing as osslsigncode does it: padding to a multiple of eight, the
    # signature appended, the security directory and the checksum set.
    def signed_copy(data, tamper=None):
        signed = bytearray(data) + b"\0" * (-len(data) % 8)
        start = len(signed)
        signed += b"\x30\x82" + b"\x11" * 62
        struct.pack_into("<II", signed, pe + 24 + 128, start, len(signed) - start)
        struct.pack_into("<I", signed, pe + 24 + 64, 0x1234567)
        if tamper is not None:
            signed[tamper] ^= 0x01
        return bytes(signed)

    for what, unsigned, signed, ok in [
        ("a signature added", original, signed_copy(original), True),
        ("a signature added to a file whose length needs padding", original + b"\x07",
         signed_copy(original + b"\x07"), True),
        ("a signature added and a byte of code changed", original,
         signed_copy(original, section_offset(original, ".text")), False),
        ("no signature at all", original, original, False),
    ]:
        lines = pe_compare.signed_differences(unsigned, signed)
        if (not lines) != ok:
            failures += 1
            print(f"FAIL {what}: {lines}")
        else:
            print(f"ok   {what}: {lines or 'only the signature added'}")

    try:
        pe_compare.compare(original, b"not an executable at all" * 4)
        failures += 1
        print("FAIL a file that is no executable was compared")
    except pe_compare.NotPe:
        print("ok   a file that is no executable is refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
