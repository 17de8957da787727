#!/usr/bin/env python3
"""Packs the skin package: a ZIP archive of the nine forms and the pictures,
every entry at the root and deflated.

    pack_skin.py --forms DIR --pictures DIR --out FILE.zip

The pictures are the ones named in DIR/pictures.list (written by
make_pictures.py). Entries carry a fixed time stamp, so the same inputs give
the same bytes.
"""

import argparse
import os
import pathlib
import sys
import tempfile
import zipfile

FORMS = [
    "install.xml", "configpage.xml", "installingpage.xml", "finishpage.xml",
    "msgBox.xml", "pathmsgbox.xml", "eula.xml", "privacypolicy.xml", "default.xml",
]
PICTURE_LIST = "pictures.list"
STAMP = (1980, 1, 1, 0, 0, 0)


def entries(forms_dir, pictures_dir):
    """(entry name, file) in the order they go into the archive."""
    listed = (pictures_dir / PICTURE_LIST).read_text(encoding="utf-8").split("\n")
    pictures = [name for name in listed if name]
    result = [(name, forms_dir / name) for name in FORMS] + [(name, pictures_dir / name) for name in pictures]
    names = [name for name, _ in result]
    if len(set(names)) != len(names):
        raise ValueError("an entry name occurs twice")
    for name, path in result:
        if "/" in name or "\\" in name:
            raise ValueError(f"'{name}' is not a root entry")
        if not path.is_file():
            raise ValueError(f"{path} is missing")
    return result


def pack(items, out):
    """Writes the archive next to `out` and moves it into place, so that an
    interrupted build never leaves half an archive behind."""
    fd, tmp = tempfile.mkstemp(dir=out.parent, suffix=".tmp")
    os.close(fd)
    try:
        with zipfile.ZipFile(tmp, "w") as z:
            for name, path in items:
                info = zipfile.ZipInfo(name, date_time=STAMP)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 0          # made for Windows: no Unix mode bits
                info.external_attr = 0x20       # FILE_ATTRIBUTE_ARCHIVE
                z.writestr(info, path.read_bytes(), compresslevel=9)
        os.replace(tmp, out)
    except BaseException:
        os.unlink(tmp)
        raise


def main():
    parser = argparse.ArgumentParser(description="packs the skin package")
    parser.add_argument("--forms", type=pathlib.Path, required=True)
    parser.add_argument("--pictures", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    try:
        items = entries(args.forms, args.pictures)
    except (OSError, ValueError) as e:
        print(f"pack_skin: {e}", file=sys.stderr)
        return 1
    pack(items, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
