#!/usr/bin/env python3
"""Makes the benchmark package: 100 MiB unpacked in the mix of a real product
(about 1600 files: many small ones, some medium ones, three large ones; texts that deflate
well, program code that deflates to about half, pictures and sounds that do
not deflate at all), once deflated and once stored, with the product's
executable and uninstaller at the top.

  make_package.py OUT_DIR PRODUCT.exe UNINSTALLER.exe [--size-mib 100] [--seed N]

Writes OUT_DIR/bench-deflate.zip and OUT_DIR/bench-stored.zip (same entries)
and OUT_DIR/bench-package.txt (what they hold). Everything comes from a fixed
seed and every entry carries a fixed time, so the same inputs give the same
bytes on every machine.
"""

import argparse
import hashlib
import os
import random
import sys
import zipfile

KIB = 1 << 10
MIB = 1 << 20
WHEN = (2024, 3, 1, 12, 0, 0)

WORDS = ("install folder package archive progress status window button label text marrowtide "
         "service update report version registry shortcut desktop menu configuration resource "
         "library module plugin driver device network harbour lantern signal channel buoy chart "
         "depth reef keel sail anchor compass beacon tide current level world player score "
         "texture sound music effect shader font colour width height offset index count name "
         "value true false none default enabled disabled").split()


class Pools:
    """Large blocks of each kind of content, generated once; files are cut
    from them at random offsets. Deflate only sees 32 KiB back, so a cut looks
    as fresh to it as newly generated data, and making 100 MiB stays fast."""

    SIZE = 6 * MIB

    def __init__(self, rng):
        self.rng = rng
        self.text = self._text()
        self.code = self._code()
        self.noise = rng.randbytes(self.SIZE)

    def _text(self):
        rng = self.rng
        lines = []
        size = 0
        while size < self.SIZE:
            indent = "  " * rng.randint(0, 3)
            kind = rng.random()
            words = [rng.choice(WORDS) for _ in range(rng.randint(2, 12))]
            if kind < 0.3:  # markup
                line = '%s<%s %s="%s">%s</%s>' % (indent, words[0], words[1], rng.randint(0, 99999),
                                                  " ".join(words[2:]), words[0])
            elif kind < 0.5:  # settings
                line = "%s%s_%s=%d" % (indent, words[0], words[1], rng.randint(0, 1 << 20))
            else:  # prose
                line = indent + " ".join(words).capitalize() + "."
            lines.append(line)
            size += len(line) + 2
        return ("\r\n".join(lines) + "\r\n").encode()

    def _code(self):
        # Machine code and tables: a skewed alphabet, repeated instruction
        # sequences, runs of padding and some incompressible constants.
        rng = self.rng
        alphabet = bytes(rng.choice(range(256)) for _ in range(48))
        snippets = [bytes(rng.choice(alphabet) for _ in range(rng.randint(4, 24))) for _ in range(512)]
        out = bytearray()
        while len(out) < self.SIZE:
            r = rng.random()
            if r < 0.55:
                out += rng.choice(snippets)
            elif r < 0.75:
                out += bytes(rng.choice(alphabet) for _ in range(rng.randint(8, 64)))
            elif r < 0.93:
                out += rng.randbytes(rng.randint(8, 96))
            else:
                out += bytes([rng.choice((0, 0xCC, 0x90))]) * rng.randint(8, 256)
        return bytes(out)

    def cut(self, kind, size):
        pool = {"text": self.text, "code": self.code, "noise": self.noise}[kind]
        out = bytearray()
        while len(out) < size:  # files larger than a pool are several cuts
            take = min(size - len(out), len(pool) // 2)
            start = self.rng.randrange(0, len(pool) - take + 1)
            out += pool[start:start + take]
        return bytes(out)


# Kinds of files: (folder, extensions, content kind, share of the files).
SMALL_KINDS = [
    ("config", ("ini", "cfg", "json"), "text", 0.12),
    ("ui/layout", ("xml",), "text", 0.18),
    ("lang", ("txt", "po"), "text", 0.12),
    ("scripts", ("lua", "js"), "text", 0.10),
    ("ui/icons", ("png",), "noise", 0.20),
    ("sounds/ui", ("ogg", "wav"), "noise", 0.06),
    ("data/tables", ("bin", "dat"), "code", 0.12),
]
MEDIUM_KINDS = [
    ("bin", ("dll",), "code", 0.45),
    ("textures", ("dds", "png"), "noise", 0.20),
    ("data/levels", ("lvl",), "code", 0.15),
    ("docs", ("html", "txt"), "text", 0.20),
]
LARGE = [
    ("data/world.pak", "code", 0.40),
    ("media/intro.webm", "noise", 0.30),
    ("data/strings.db", "text", 0.30),
]


def pick(rng, kinds):
    r = rng.random() * sum(k[-1] for k in kinds)
    for kind in kinds:
        r -= kind[-1]
        if r <= 0:
            return kind
    return kinds[-1]


def log_uniform(rng, low, high):
    return int(low * (high / low) ** rng.random())


def plan(rng, budget):
    """(path, content kind, size) of every data file; the sizes add up to budget:
    about 35 % in three large files, 40 % in medium files of 64 KiB to 3 MiB,
    and the rest in small files of 256 bytes to 96 KiB, half of them below 5 KiB."""
    files = []
    large_total = int(budget * 0.35)
    for path, kind, share in LARGE:
        files.append((path, kind, int(large_total * share)))
    medium_left = int(budget * 0.40)
    n = 0
    while medium_left > 0:
        folder, exts, kind, _ = pick(rng, MEDIUM_KINDS)
        size = min(medium_left, log_uniform(rng, 64 * KIB, 3 * MIB))
        files.append(("%s/%s_%03d.%s" % (folder, rng.choice(WORDS), n, rng.choice(exts)), kind, size))
        medium_left -= size
        n += 1
    small_left = budget - sum(size for _, _, size in files)
    n = 0
    while small_left > 0:
        folder, exts, kind, _ = pick(rng, SMALL_KINDS)
        sub = "%s/%s" % (folder, rng.choice(WORDS[:24]))
        size = min(small_left, log_uniform(rng, 256, 96 * KIB))
        files.append(("%s/%s_%04d.%s" % (sub, rng.choice(WORDS), n, rng.choice(exts)), kind, size))
        small_left -= size
        n += 1
    return files


def info(name, method, mode=0o100644):
    i = zipfile.ZipInfo(name, date_time=WHEN)
    i.compress_type = method
    i.create_system = 0  # written on Windows, as a vendor's packer does
    i.external_attr = (mode << 16) | (0x10 if name.endswith("/") else 0x20)
    return i


def write(path, entries, method):
    with zipfile.ZipFile(path + ".tmp", "w", method, compresslevel=6) as z:
        folders = set()
        for name, data in entries:
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders:  # folder entries, as most packers write them
                    folders.add(folder)
                    z.writestr(info(folder, zipfile.ZIP_STORED, 0o40755), b"")
            z.writestr(info(name, method), data)
    os.replace(path + ".tmp", path)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("out")
    p.add_argument("product")
    p.add_argument("uninstaller")
    p.add_argument("--size-mib", type=int, default=100)
    p.add_argument("--seed", type=int, default=20240301)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)

    rng = random.Random(args.seed)
    pools = Pools(rng)
    entries = [("Marrowtide.exe", open(args.product, "rb").read()),
               ("unins000.exe", open(args.uninstaller, "rb").read())]
    budget = (args.size_mib << 20) - sum(len(d) for _, d in entries)
    if budget <= 0:
        sys.exit("make_package: the programs alone exceed %d MiB" % args.size_mib)
    files = plan(rng, budget)
    rng.shuffle(files)  # a real package is ordered by folder, not by size
    files.sort(key=lambda f: f[0].split("/")[:-1])
    entries += [(path, pools.cut(kind, size)) for path, kind, size in files]

    total = sum(len(d) for _, d in entries)
    sizes = sorted(len(d) for _, d in entries)
    summary = ["files %d, unpacked %d bytes" % (len(entries), total),
               "below 8 KiB: %d files; 8 to 64 KiB: %d; 64 KiB to 3 MiB: %d; larger: %d" % (
                   sum(s < 8 * KIB for s in sizes), sum(8 * KIB <= s < 64 * KIB for s in sizes),
                   sum(64 * KIB <= s <= 3 * MIB for s in sizes), sum(s > 3 * MIB for s in sizes))]
    for suffix, method in (("deflate", zipfile.ZIP_DEFLATED), ("stored", zipfile.ZIP_STORED)):
        path = os.path.join(args.out, "bench-%s.zip" % suffix)
        write(path, entries, method)
        size = os.path.getsize(path)
        digest = hashlib.sha256(open(path, "rb").read()).hexdigest()[:16]
        summary.append("%s: %d bytes (%.1f %% of unpacked), sha256 %s..." % (
            os.path.basename(path), size, 100.0 * size / total, digest))
    with open(os.path.join(args.out, "bench-package.txt"), "w") as f:
        f.write("\n".join(summary) + "\n")
    print("\n".join(summary))


if __name__ == "__main__":
    main()
