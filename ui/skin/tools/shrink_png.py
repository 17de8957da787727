#!/usr/bin/env python3
"""Recompresses PNG pictures with zopflipng (Debian's zopfli): the same
pixels, about a fifth fewer bytes than Pillow's own deflate. Used for the
larger drawings (ZIPRES 152); the package's own pictures stay as they are.

    shrink_png.py PICTURES_DIR

rewrites in place every PNG of PICTURES_DIR/150 and PICTURES_DIR/200 that
PICTURES_DIR/scaled.list names (written by make_pictures.py).

zopflipng takes tens of seconds a picture, so each result is kept in a cache
outside the work tree (MARROWTIDE_CACHE, else ~/.cache/marrowtide, folder
png-zopfli/), named by the SHA-256 of the picture's bytes and of the
compressor's version and options: the same picture is never compressed
twice, and the result is the same bytes on every machine with that version.
Every result is decoded and compared with the picture it replaces: a
difference in any pixel stops the build.
"""

import concurrent.futures
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

ZOPFLIPNG = "/usr/bin/zopflipng"
# No --lossy_transparent and no --lossy_8bit: every pixel, its colour under
# full transparency included, stays what it was.
OPTIONS = ["-y"]
SCALES = ("150", "200")


def tool_version():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "zopfli"], capture_output=True, text=True)
    return r.stdout.strip() or "unknown"


def cache_folder():
    root = os.environ.get("MARROWTIDE_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "marrowtide")
    folder = pathlib.Path(root) / "png-zopfli"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def same_pixels(a, b):
    with Image.open(a) as x, Image.open(b) as y:
        return x.size == y.size and x.convert("RGBA").tobytes() == y.convert("RGBA").tobytes()


def shrink(path, cache, salt):
    data = path.read_bytes()
    key = hashlib.sha256(salt + data).hexdigest()
    kept = cache / f"{key}.png"
    if not kept.is_file():
        with tempfile.TemporaryDirectory(dir=cache) as tmp:
            out = pathlib.Path(tmp) / "out.png"
            subprocess.run([ZOPFLIPNG, *OPTIONS, str(path), str(out)], check=True, capture_output=True)
            if not same_pixels(path, out):
                raise ValueError(f"{path}: zopflipng changed pixels")
            if out.stat().st_size >= len(data):
                shutil.copyfile(path, out)  # nothing gained: keep the picture as it is
            os.replace(out, kept)
    elif not same_pixels(path, kept):
        raise ValueError(f"{kept}: the cached picture is not {path}'s")
    before = len(data)
    shutil.copyfile(kept, path)
    return before, path.stat().st_size


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    pictures = pathlib.Path(argv[1])
    names = [n for n in (pictures / "scaled.list").read_text(encoding="utf-8").split("\n") if n.endswith(".png")]
    files = [pictures / scale / name for scale in SCALES for name in names]
    cache = cache_folder()
    salt = ("zopflipng " + tool_version() + " " + " ".join(OPTIONS) + "\n").encode()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        results = list(pool.map(lambda p: shrink(p, cache, salt), files))
    before = sum(b for b, _ in results)
    after = sum(a for _, a in results)
    print(f"shrink_png: {len(files)} pictures, {before} bytes before, {after} after")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
