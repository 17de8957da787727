#!/usr/bin/env python3
"""Packs the skin package: a ZIP archive of the nine forms and the pictures,
every entry at the root and deflated; or the archive of the pictures' larger
drawings, one folder per scale.

    pack_skin.py --forms DIR --pictures DIR --out FILE.zip
    pack_skin.py --scaled --pictures DIR --out FILE.zip

The pictures are the ones named in DIR/pictures.list; the larger drawings
are DIR/200/NAME for every NAME of DIR/scaled.list and DIR/150/NAME for those
not in MADE_FROM_200, packed as entries "200/NAME" and "150/NAME" (both lists
written by make_pictures.py).
Entries carry a fixed time stamp, so the same inputs give the same bytes.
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
SCALED_LIST = "scaled.list"
SCALES = ("150", "200")
# The pictures whose 150 % drawing the toolkit makes from the 200 % one
# (toolkit/resample.h) instead of carrying it: those it makes within a mean
# difference of 1 in 255 of the drawn one, and with fewer than one channel
# value in a thousand more than 32 apart (toolkit_skin_test measures it). The
# others, small pictures whose shapes snap to the pixel grid of each scale
# (the word mark, the window buttons, the arrows), keep both drawings.
MADE_FROM_200 = frozenset({
    "install_bk.png", "finish_bk.png", "bg0.jpg", "bg1.jpg", "bg2.jpg", "logo_84_84.png",
    "b_260_42.png", "b_260_42_h.png", "bb_260_40.png", "bb_260_40_h.png", "b_216_64_disable.png",
    "pathline.png", "modify.png", "modify_pressed.png", "hide.png", "hide_pressed.png", "hide_disable.png",
    "process_top.png", "msgWarning.png", "warning.png", "ok.png", "ok_ho.png", "sho.png", "head.png",
})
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


def scaled_entries(pictures_dir):
    """(entry name, file) of the larger drawings, scale by scale."""
    listed = (pictures_dir / SCALED_LIST).read_text(encoding="utf-8").split("\n")
    names = [name for name in listed if name]
    if len(set(names)) != len(names):
        raise ValueError("a picture is listed twice")
    result = []
    for scale in SCALES:
        for name in names:
            if scale == "150" and name in MADE_FROM_200:
                continue
            path = pictures_dir / scale / name
            if "/" in name or "\\" in name:
                raise ValueError(f"'{name}' is not a picture's name")
            if not path.is_file():
                raise ValueError(f"{path} is missing")
            result.append((f"{scale}/{name}", path))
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
    parser = argparse.ArgumentParser(description="packs the skin package or its larger pictures")
    parser.add_argument("--forms", type=pathlib.Path)
    parser.add_argument("--scaled", action="store_true", help="pack the larger drawings instead")
    parser.add_argument("--pictures", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    if not args.scaled and args.forms is None:
        parser.error("--forms is needed for the skin package")
    try:
        items = scaled_entries(args.pictures) if args.scaled else entries(args.forms, args.pictures)
    except (OSError, ValueError) as e:
        print(f"pack_skin: {e}", file=sys.stderr)
        return 1
    pack(items, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
