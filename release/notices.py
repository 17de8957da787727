#!/usr/bin/env python3
"""Writes the third-party notices and the bill of materials (SPDX 2.3 JSON)
of an executable, from what its link actually took in.

    notices.py --map SETUP.map --deps DEPS_DIR --own DIR [--own DIR ...]
               --notices THIRD-PARTY-NOTICES.txt --sbom SETUP.spdx.json
               --name MarrowtideSetup.exe --version 7.2.190 [--epoch SECONDS]
    notices.py --check --map SETUP.map --deps DEPS_DIR --own DIR ... \
               --notices THIRD-PARTY-NOTICES.txt --sbom SETUP.spdx.json

The linker's map file names every archive member and object file that went
into the executable. Each of them is traced to where it came from: one of
the libraries that scripts/build-deps.sh built (DEPS_DIR/lib, with the
licence files and source record that script kept in
DEPS_DIR/share/third-party/NAME/), a Debian package of the toolchain (asked
of dpkg), or the project's own build (the --own folders). A file that comes
from anywhere else, or from a library or package that COMPONENTS does not
know, stops the generation: nothing is linked in without its notice.

--check reads an existing notices file and bill of materials and fails when
a component the map shows linked has no entry in either.
"""

import argparse
import datetime
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys

# Every third-party component that may be linked in: where its files come
# from, its licence (SPDX expression), and where its licence texts are.
#   built:    the library's folder name under DEPS_DIR/share/third-party and
#             the archives of DEPS_DIR/lib that are made of it
#   packages: the Debian packages whose files are it; the notice is the
#             first package's /usr/share/doc/PACKAGE/copyright
COMPONENTS = [
    {"name": "OpenSSL", "built": "openssl", "archives": ["libssl.a", "libcrypto.a"],
     "licence": "Apache-2.0"},
    {"name": "curl", "built": "curl", "archives": ["libcurl.a"], "licence": "curl"},
    {"name": "libarchive", "built": "libarchive", "archives": ["libarchive.a"],
     "licence": "BSD-2-Clause"},
    {"name": "pugixml", "built": "pugixml", "archives": ["libpugixml.a"], "licence": "MIT"},
    {"name": "zlib", "packages": ["libz-mingw-w64-dev"], "licence": "Zlib"},
    {"name": "mingw-w64 runtime (CRT start-up, mingwex, winpthreads, import libraries)",
     "packages": ["mingw-w64-i686-dev"],
     "licence": "ZPL-2.1 AND MIT AND BSD-3-Clause AND LicenseRef-public-domain"},
    {"name": "GCC runtime (libgcc, libstdc++)",
     "packages": ["gcc-mingw-w64-i686-posix", "g++-mingw-w64-i686-posix", "gcc-mingw-w64-i686-posix-runtime"],
     "licence": "GPL-3.0-or-later WITH GCC-exception-3.1"},
]

# In the map's first part, each archive member the link took in starts a
# line: "ARCHIVE(MEMBER)", the archive's path absolute, or relative to the
# folder the link ran in (the build's own libraries).
ARCHIVE_MEMBER = re.compile(r"^(\S+?\.a)\(")
MEMBERS_START = "Archive member included"
MEMBERS_END = ("Allocating common symbols", "Discarded input sections", "Memory Configuration")
LOADED_OBJECT = re.compile(r"^LOAD (/\S+\.o)$")


class Unknown(Exception):
    pass


def linked_files(map_text, link_dir):
    """The archives whose members the link took in, and the object files it
    loaded directly, as the map names them, as real absolute paths."""
    files = set()
    in_members = False
    for line in map_text.splitlines():
        if line.startswith(MEMBERS_START):
            in_members = True
            continue
        if line.startswith(MEMBERS_END):
            in_members = False
        m = ARCHIVE_MEMBER.match(line) if in_members else None
        if m:
            files.add(os.path.realpath(os.path.join(link_dir, m.group(1))))
        m = LOADED_OBJECT.match(line)
        if m:
            files.add(os.path.realpath(m.group(1)))
    return files


def owning_packages(paths):
    """{path: Debian package} for the paths dpkg knows."""
    if not paths:
        return {}
    r = subprocess.run(["dpkg-query", "-S", *sorted(paths)], capture_output=True, text=True)
    owners = {}
    for line in r.stdout.splitlines():
        package, _, path = line.partition(": ")
        owners[path.strip()] = package.split(":")[0].split(",")[0].strip()
    return owners


def components_linked(map_text, deps, own):
    """{component name: component} of every third-party component the map
    shows linked; raises Unknown naming every file it cannot trace."""
    # The link runs in the build folder, the first of the own folders.
    files = linked_files(map_text, own[0] if own else os.getcwd())
    deps_lib = os.path.realpath(os.path.join(deps, "lib"))
    own = [os.path.realpath(d) for d in own]
    by_archive = {a: c for c in COMPONENTS for a in c.get("archives", [])}
    by_package = {p: c for c in COMPONENTS for p in c.get("packages", [])}
    found, problems, system = {}, [], set()
    for path in sorted(files):
        if any(path.startswith(d + os.sep) for d in own):
            continue
        if os.path.dirname(path) == deps_lib:
            c = by_archive.get(os.path.basename(path))
            if c is None:
                problems.append(f"{path}: a library of the libraries' folder without an entry")
            else:
                found[c["name"]] = c
            continue
        system.add(path)
    owners = owning_packages(system)
    for path in sorted(system):
        package = owners.get(path)
        c = by_package.get(package)
        if c is None:
            problems.append(f"{path}: from {package or 'no Debian package'}, without an entry")
        else:
            found[c["name"]] = c
    if problems:
        raise Unknown("linked in, but without a notice:\n  " + "\n  ".join(problems))
    return found


def package_version(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}\t${source:Package}\t${source:Version}", package],
                       capture_output=True, text=True, check=True)
    version, source, source_version = r.stdout.split("\t")
    return version, source, source_version


def source_archive(source, version):
    """(file name, SHA-256) of the upstream archive of a Debian source
    package's version, from the archive's index (apt's deb-src entry)."""
    r = subprocess.run(["apt-cache", "showsrc", source], capture_output=True, text=True)
    for block in r.stdout.split("\n\n"):
        if f"\nVersion: {version}\n" not in "\n" + block + "\n":
            continue
        sums = block.split("Checksums-Sha256:", 1)[1].split("\n")
        files = []
        for line in sums[1:]:
            if not line.startswith(" "):
                break
            digest, _, name = line.split()
            files.append((name, digest))
        for name, digest in files:
            if re.search(r"\.orig\.tar\.[a-z0-9]+$", name):
                return name, digest
        for name, digest in files:
            if re.search(r"\.tar\.[a-z0-9]+$", name):
                return name, digest
    raise Unknown(f"no source archive of {source} {version} in apt's index (is the deb-src entry there?)")


def describe(component, deps):
    """The component's version, source archive and licence texts."""
    if "built" in component:
        folder = pathlib.Path(deps) / "share" / "third-party" / component["built"]
        record = dict(line.split("=", 1) for line in (folder / "source.txt").read_text().splitlines() if "=" in line)
        texts = [(name, (folder / name).read_text(encoding="utf-8", errors="replace"))
                 for name in record["licence-files"].split()]
        return {"version": record["version"], "source": record["source-package"],
                "archive": record["archive"], "sha256": record["sha256"], "texts": texts}
    package = component["packages"][0]
    version, source, source_version = package_version(package)
    archive, digest = source_archive(source, source_version)
    copyright_file = pathlib.Path("/usr/share/doc") / package / "copyright"
    return {"version": version, "source": source, "archive": archive, "sha256": digest,
            "texts": [(str(copyright_file), copyright_file.read_text(encoding="utf-8", errors="replace"))]}


def write_notices(path, product, found, described):
    rule = "=" * 78
    out = [f"Third-party software in {product}", "",
           f"{product} contains the following software of others, each under",
           "its licence, whose text follows below.", ""]
    for name in sorted(found):
        d = described[name]
        out.append(f"  - {name} {d['version']} ({found[name]['licence']})")
    for name in sorted(found):
        d = described[name]
        out += ["", rule, f"{name} {d['version']}",
                f"Source: Debian source package {d['source']}, {d['archive']}",
                f"Licence: {found[name]['licence']}", rule]
        for title, text in d["texts"]:
            out += ["", f"--- {title}", "", text.rstrip("\n")]
    pathlib.Path(path).write_text("\n".join(out) + "\n", encoding="utf-8", newline="\r\n")


def spdx_id(name):
    return "SPDXRef-Package-" + re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-")


def write_sbom(path, product, exe_version, epoch, found, described):
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    packages = [{
        "SPDXID": "SPDXRef-Package-product", "name": product, "versionInfo": exe_version,
        "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
        "licenseConcluded": "NOASSERTION", "licenseDeclared": "NOASSERTION", "copyrightText": "NOASSERTION",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": "SPDXRef-Package-product"}]
    for name in sorted(found):
        d = described[name]
        packages.append({
            "SPDXID": spdx_id(name), "name": name, "versionInfo": d["version"],
            "supplier": "Organization: Debian", "downloadLocation": "NOASSERTION",
            "packageFileName": d["archive"], "sourceInfo": f"Debian source package {d['source']}",
            "checksums": [{"algorithm": "SHA256", "checksumValue": d["sha256"]}],
            "filesAnalyzed": False, "licenseConcluded": found[name]["licence"],
            "licenseDeclared": found[name]["licence"], "copyrightText": "NOASSERTION",
        })
        relationships.append({"spdxElementId": "SPDXRef-Package-product", "relationshipType": "CONTAINS",
                              "relatedSpdxElement": spdx_id(name)})
    body = {"packages": packages, "relationships": relationships}
    # The namespace is made of the content, so the same build gives the same
    # document (a random one would differ every time).
    digest = hashlib.sha256(json.dumps(body, sort_keys=True).encode()).hexdigest()[:32]
    document = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{product} {exe_version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/{product}-{exe_version}-{digest}",
        "creationInfo": {"created": created, "creators": ["Tool: release/notices.py"]},
        "hasExtractedLicensingInfos": [{
            "licenseId": "LicenseRef-public-domain", "name": "public domain",
            "extractedText": "Parts of the mingw-w64 runtime are placed in the public domain; "
                             "see THIRD-PARTY-NOTICES.txt."}],
        **body,
    }
    pathlib.Path(path).write_text(json.dumps(document, indent=2) + "\n", encoding="utf-8")


def check(args, found):
    """Problems of existing notices and bill of materials against the
    components the map shows linked."""
    problems = []
    notices = pathlib.Path(args.notices).read_text(encoding="utf-8")
    sbom = json.loads(pathlib.Path(args.sbom).read_text(encoding="utf-8"))
    listed = {p["name"]: p for p in sbom.get("packages", [])}
    for name, c in sorted(found.items()):
        p = listed.get(name)
        if p is None:
            problems.append(f"{name}: linked in, but not in the bill of materials")
        else:
            sums = [s.get("checksumValue", "") for s in p.get("checksums", []) if s.get("algorithm") == "SHA256"]
            if not p.get("versionInfo") or not sums or not re.fullmatch(r"[0-9a-f]{64}", sums[0]):
                problems.append(f"{name}: the bill of materials lacks its version or its archive's SHA-256")
            if p.get("licenseDeclared") != c["licence"]:
                problems.append(f"{name}: the bill of materials gives the licence {p.get('licenseDeclared')}")
        heading = re.search(r"^=+\r?\n" + re.escape(name) + r" \S+\r?\nSource: [^\r\n]*\r?\nLicence: [^\r\n]*\r?\n=+\r?\n"
                            r"(.*?)(?=^=+\r?\n|\Z)", notices, re.MULTILINE | re.DOTALL)
        if heading is None:
            problems.append(f"{name}: linked in, but without a section in the notices")
        elif len(heading.group(1).strip()) < 200:
            problems.append(f"{name}: its section in the notices holds no licence text")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--map", required=True)
    parser.add_argument("--deps", required=True)
    parser.add_argument("--own", action="append", default=[])
    parser.add_argument("--notices", required=True)
    parser.add_argument("--sbom", required=True)
    parser.add_argument("--name", default="MarrowtideSetup.exe")
    parser.add_argument("--version", default="")
    parser.add_argument("--epoch", type=int, default=int(os.environ.get("SOURCE_DATE_EPOCH", "0")))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args(argv[1:])
    try:
        found = components_linked(pathlib.Path(args.map).read_text(errors="replace"), args.deps, args.own)
        if args.check:
            problems = check(args, found)
            for p in problems:
                print(p)
            if not problems:
                print(f"notices and bill of materials cover the {len(found)} linked components: "
                      + ", ".join(sorted(found)))
            return 1 if problems else 0
        described = {name: describe(c, args.deps) for name, c in found.items()}
    except Unknown as e:
        print(f"notices.py: {e}", file=sys.stderr)
        return 1
    write_notices(args.notices, args.name, found, described)
    write_sbom(args.sbom, args.name, args.version, args.epoch, found, described)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
