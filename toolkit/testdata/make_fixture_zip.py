#!/usr/bin/env python3
"""Packs the toolkit tests' fixture skin: the forms of this folder and small
pictures of plain colours (so that a test can tell by a pixel which picture a
control shows) into a deflate ZIP archive.

    make_fixture_zip.py OUT.zip
"""
import io
import os
import sys
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (width, height, RGBA colour)
PICTURES = {
    "red.png": (60, 30, (255, 0, 0, 255)),
    "green.png": (60, 30, (0, 255, 0, 255)),
    "blue.png": (60, 30, (0, 0, 255, 255)),
    "gray.png": (60, 30, (128, 128, 128, 255)),
    "half.png": (20, 20, (0, 0, 255, 128)),    # half-transparent blue
    "fill.png": (100, 10, (0, 200, 0, 255)),
    "field.png": (200, 30, (240, 240, 200, 255)),
    "photo.jpg": (40, 40, (255, 255, 0, 255)),
}


def picture(name, width, height, rgba):
    image = Image.new("RGBA", (width, height), rgba)
    out = io.BytesIO()
    if name.endswith(".jpg"):
        image.convert("RGB").save(out, "JPEG", quality=95)
    else:
        image.save(out, "PNG")
    return out.getvalue()


def scroll_picture():
    # 8 x 50: up arrow (rows 0-7, red), thumb (rows 8-24, green with a
    # 5-pixel blue rim: the corners that must not stretch), down arrow
    # (rows 42-49, yellow).
    image = Image.new("RGBA", (8, 50), (0, 0, 0, 0))
    for y in range(50):
        for x in range(8):
            if y < 8:
                c = (255, 0, 0, 255)
            elif y < 25:
                rim = y < 13 or y >= 20
                c = (0, 0, 255, 255) if rim else (0, 255, 0, 255)
            elif y >= 42:
                c = (255, 255, 0, 255)
            else:
                continue
            image.putpixel((x, y), c)
    out = io.BytesIO()
    image.save(out, "PNG")
    return out.getvalue()


def main():
    out_path = sys.argv[1]
    with zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(HERE)):
            if name.endswith(".xml"):
                with open(os.path.join(HERE, name), "rb") as f:
                    z.writestr(name, f.read())
        for name, (w, h, rgba) in PICTURES.items():
            z.writestr(name, picture(name, w, h, rgba))
        z.writestr("scroll.png", scroll_picture())


if __name__ == "__main__":
    main()
