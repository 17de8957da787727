#!/usr/bin/env python3
"""Makes a delay-import library that stands in for a mingw import library:

  make_delaylib.py NM DLLTOOL IMPORT_LIB DLL_NAME OUTPUT

The exported names are read from the import library's __imp_ symbols; a def
file is written beside OUTPUT and dlltool turns it into a library whose thunks
load DLL_NAME on the first call instead of at process start. Named OUTPUT
libNAME.a in a folder searched first, it takes the place of the import library
for every -lNAME of the link.
"""

import os
import subprocess
import sys


def exports(nm, import_lib):
    listing = subprocess.run([nm, "-g", import_lib], check=True, capture_output=True, text=True).stdout
    thunks, imports = set(), set()
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        kind, symbol = parts[1], parts[2]
        if kind == "I" and symbol.startswith("__imp__"):
            imports.add(symbol[len("__imp__"):])
        elif kind == "T" and symbol.startswith("_"):
            thunks.add(symbol[1:])
    # An __imp_ symbol without a code thunk is a data export: it cannot be
    # reached through a delay-load thunk and is marked so.
    return sorted((name, name not in thunks) for name in imports)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    nm, dlltool, import_lib, dll_name, output = sys.argv[1:]
    entries = exports(nm, import_lib)
    if not entries:
        sys.exit("make_delaylib: %s exports nothing" % import_lib)
    def_path = os.path.splitext(output)[0] + ".def"
    with open(def_path, "w") as f:
        f.write("LIBRARY %s\nEXPORTS\n" % dll_name)
        for name, data in entries:
            f.write("%s%s\n" % (name, " DATA" if data else ""))
    # --kill-at: the DLL exports the stdcall names without their @N suffix.
    # dlltool names the library's members and their symbols after the output
    # path as given, and the linker orders the import tables by those names:
    # run in the output's folder with bare names, so that where the build
    # lies cannot change the executable's bytes.
    subprocess.run([dlltool, "--kill-at", "--input-def", os.path.basename(def_path), "--dllname", dll_name,
                    "--output-delaylib", os.path.basename(output)], check=True,
                   cwd=os.path.dirname(os.path.abspath(output)))


if __name__ == "__main__":
    main()
