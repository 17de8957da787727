#!/usr/bin/env python3
"""Cases of notices.py: the built notices and bill of materials pass its
check, and each fault below is caught.

    notices_test.py (the same arguments as notices.py --check)
"""

import argparse
import json
import os
import pathlib
import re
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import notices  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("--map", "--deps", "--notices", "--sbom"):
        parser.add_argument(name, required=True)
    parser.add_argument("--own", action="append", default=[])
    args = parser.parse_args(argv[1:])
    link_map = pathlib.Path(args.map).read_text(errors="replace")
    text = pathlib.Path(args.notices).read_text(encoding="utf-8")
    sbom = json.loads(pathlib.Path(args.sbom).read_text(encoding="utf-8"))
    failures = 0

    def report(ok, what, detail=""):
        nonlocal failures
        failures += 0 if ok else 1
        print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail else ""))

    # Libraries the link could take in without an entry: each must stop it.
    member_header = "Archive member included to satisfy reference by file (symbol)\n\n"
    report(member_header in link_map, "the map lists archive members")
    strangers = [
        ("a library of the libraries' folder that has no entry",
         os.path.join(args.deps, "lib", "libmystery.a")),
        ("an archive that no Debian package holds", "/opt/vendor/lib/libsecret.a"),
    ]
    for what, path in strangers:
        changed = link_map.replace(member_header, member_header + f"{path}(member.o)\n"
                                   "                              some/object.obj (symbol)\n", 1)
        try:
            notices.components_linked(changed, args.deps, args.own)
            report(False, what, "accepted")
        except notices.Unknown as e:
            report(path in str(e), what, "refused")

    # A Debian package's library the table has no entry for: zlib's, with
    # its entry taken out.
    kept = notices.COMPONENTS
    notices.COMPONENTS = [c for c in kept if c["name"] != "zlib"]
    try:
        notices.components_linked(link_map, args.deps, args.own)
        report(False, "a library of a Debian package that has no entry", "accepted")
    except notices.Unknown as e:
        report("libz.a" in str(e) and "libz-mingw-w64-dev" in str(e),
               "a library of a Debian package that has no entry", "refused")
    finally:
        notices.COMPONENTS = kept

    found = notices.components_linked(link_map, args.deps, args.own)
    report({"OpenSSL", "curl", "libarchive", "pugixml", "zlib"} <= set(found),
           "the map shows the five libraries linked", ", ".join(sorted(found)))

    with tempfile.TemporaryDirectory() as tmp:
        def check_with(notices_text, sbom_doc):
            n = pathlib.Path(tmp, "notices.txt")
            s = pathlib.Path(tmp, "sbom.json")
            n.write_text(notices_text, encoding="utf-8")
            s.write_text(json.dumps(sbom_doc), encoding="utf-8")
            return notices.check(argparse.Namespace(notices=str(n), sbom=str(s)), found)

        problems = check_with(text, sbom)
        report(not problems, "the built notices and bill of materials pass", "; ".join(problems))

        without = dict(sbom, packages=[p for p in sbom["packages"] if p["name"] != "curl"])
        problems = check_with(text, without)
        report(bool(problems) and all(p.startswith("curl:") for p in problems), "a component missing from the bill of materials",
               "; ".join(problems))

        no_sum = json.loads(json.dumps(sbom))
        for p in no_sum["packages"]:
            if p["name"] == "zlib":
                p["checksums"] = []
        problems = check_with(text, no_sum)
        report(bool(problems) and all(p.startswith("zlib:") for p in problems), "a component without its archive's SHA-256",
               "; ".join(problems))

        # The OpenSSL section cut down to its heading.
        cut = re.sub(r"(?ms)(^=+\r?\nOpenSSL .*?^=+\r?\n).*?(?=^=+\r?\n)", r"\1\n", text, count=1)
        problems = check_with(cut, sbom)
        report(cut != text and bool(problems) and all(p.startswith("OpenSSL:") for p in problems),
               "a component whose notice has no licence text", "; ".join(problems))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
