#!/usr/bin/env python3
"""Checks which DLLs a 32-bit Windows executable loads before its own code runs.

  check_imports.py EXE

The loader resolves the static imports before the program can restrict the
DLL search, so each of them must be a DLL that Windows always takes from its
own folder (a KnownDLL on every supported version). Delay-loaded DLLs are
resolved on first use, after the restriction, and are only listed. Exits 1
and names the offenders when a static import is not allowed.
"""

import struct
import sys

# KnownDLLs of Windows 7 and of Windows 10/11 alike.
ALLOWED_STATIC = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "shlwapi.dll", "ws2_32.dll", "comdlg32.dll", "msvcrt.dll", "imm32.dll",
    "psapi.dll", "rpcrt4.dll", "setupapi.dll", "sechost.dll", "nsi.dll", "normaliz.dll",
    "wldap32.dll", "imagehlp.dll", "msctf.dll", "clbcatq.dll", "difxapi.dll",
}


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        if machine != 0x14C:
            raise ValueError("not an i386 image (machine 0x%x)" % machine)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 optional header")
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        directory_count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(directory_count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr, rawsize))

    def offset(self, rva):
        for vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rawsize:
                    raise ValueError("RVA 0x%x lies in uninitialised data" % rva)
                return rawptr + rva - vaddr
        raise ValueError("RVA 0x%x lies in no section" % rva)

    def string(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def static_imports(self):
        rva, size = self.directory(1)
        names = []
        if not rva:
            return names
        at = self.offset(rva)
        while True:
            lookup, _, _, name, thunk = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or thunk):
                return names
            names.append(self.string(name))
            at += 20

    def delay_imports(self):
        rva, size = self.directory(13)
        if rva:
            return self.delay_descriptors_at(self.offset(rva))
        # GNU ld leaves the delay-import directory empty: mingw's delay thunks
        # hand their descriptor to the helper themselves. The descriptors are
        # then found by their shape: RVA-based (attributes 1), a DLL name, and
        # module handle, address table and name table inside the image.
        names = []
        for vaddr, size, rawptr, rawsize in self.sections:
            for at in range(rawptr, rawptr + rawsize - 32, 4):
                name = self.descriptor_name(at)
                if name and name not in names:
                    names.append(name)
        return names

    def delay_descriptors_at(self, at):
        names = []
        while True:
            attributes, name = struct.unpack_from("<II", self.data, at)
            if not name:
                return names
            # Bit 0 clear: the old form, whose fields are addresses, not RVAs.
            names.append(self.string(name if attributes & 1 else name - self.image_base))
            at += 32

    def descriptor_name(self, at):
        attributes, name, handle, iat, int_, bound, unload, stamp = struct.unpack_from("<8I", self.data, at)
        if attributes != 1 or stamp != 0 or not (name and handle and iat and int_):
            return None
        try:
            for rva in (handle, iat, int_):
                self.section_of(rva)  # the module handle may lie in uninitialised data
            text = self.string(name)
        except (ValueError, UnicodeDecodeError):
            return None
        if not text.lower().endswith(".dll") or not all(c.isalnum() or c in "._-" for c in text):
            return None
        return text

    def section_of(self, rva):
        for vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size:
                return vaddr
        raise ValueError("RVA 0x%x lies in no section" % rva)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        image = PeImage(f.read())
    static = image.static_imports()
    delayed = image.delay_imports()
    print("static imports:", ", ".join(static) or "none")
    print("delay-loaded:  ", ", ".join(delayed) or "none")
    if not static:
        print("FAIL: no static import was found; the reader or the image is wrong")
        return 1
    offenders = [n for n in static if n.lower() not in ALLOWED_STATIC]
    if offenders:
        print("FAIL: statically imported DLLs outside the KnownDLLs:", ", ".join(offenders))
        return 1
    print("ok: every static import is a KnownDLL")
    return 0


if __name__ == "__main__":
    sys.exit(main())
