#!/usr/bin/env python3
"""Checks a built skin package against the rules the installer's windows
rely on, and the archive of its pictures' larger drawings. Standard library only.

    check_package.py SKIN.zip
    check_package.py SKIN.zip --scaled SCALED.zip

Prints every problem found and exits 1 when there is any.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

# Which pictures carry only their 200 % drawing is the packer's choice, one
# list for both.
from pack_skin import MADE_FROM_200

BOM = b"\xef\xbb\xbf"
WIZARD_FORMS = ["install.xml", "configpage.xml", "installingpage.xml", "finishpage.xml"]
OTHER_FORMS = ["msgBox.xml", "pathmsgbox.xml", "eula.xml", "privacypolicy.xml", "default.xml"]
FORMS = WIZARD_FORMS + OTHER_FORMS

# Every picture of the package and its size in pixels.
PICTURES = {
    "install_bk.png": (655, 269), "finish_bk.png": (655, 339),
    "logo_84_84.png": (84, 84), "logo_zi.png": (143, 21),
    "b_260_42.png": (260, 42), "b_260_42_h.png": (260, 42),
    "bb_260_40.png": (260, 42), "bb_260_40_h.png": (260, 42),
    "b_216_64_disable.png": (216, 64),
    "min.png": (25, 25), "min_h.png": (25, 25), "min_p.png": (25, 25),
    "close_n.png": (25, 25), "close_h.png": (25, 25), "close_p.png": (25, 25),
    "arrow_down.png": (7, 5), "arrow_down_hover.png": (7, 5), "arrow_down_pressed.png": (7, 5),
    "arrow_up.png": (7, 5), "arrow_up_hover.png": (7, 5), "arrow_up_pressed.png": (7, 5),
    "pathline.png": (495, 35),
    "modify.png": (104, 36), "modify_pressed.png": (104, 36),
    "bg0.jpg": (656, 325), "bg1.jpg": (656, 325), "bg2.jpg": (656, 325),
    "process_top.png": (490, 4),
    "hide.png": (104, 36), "hide_pressed.png": (104, 36), "hide_disable.png": (104, 36),
    "msgWarning.png": (51, 51), "warning.png": (49, 48), "close_l.png": (9, 7),
    "ok.png": (67, 27), "ok_ho.png": (67, 27), "sho.png": (67, 27),
    "head.png": (600, 32), "close2.png": (14, 14), "scroll.png": (8, 50),
    "arrow_down_disable.png": (8, 7), "arrow_up_disable.png": (8, 7),
    "b_216_64.png": (216, 64), "b_216_64_hover.png": (216, 64), "b_216_64_press.png": (216, 64),
    "edit.png": (224, 30), "error.png": (67, 27), "error_ho.png": (67, 27),
    "line.png": (656, 2), "logo_line.png": (136, 29), "min2.png": (14, 14),
    "process_bottom.png": (420, 3), "uninst_process_bottom.png": (420, 3), "uninst_process_top.png": (420, 3),
    "hide - 副本.png": (104, 35),
}

# The scrollbar track of the viewers (and of default.xml) names a picture the
# package does not hold: the track is drawn without one.
MISSING_TRACK = "scroll1.png"
TRACK_ATTRIBUTES = {"bknormalimage", "bkhotimage", "bkpushedimage"}

# Control names the program looks up, per window.
NAMES = {
    "install.xml": ["wizard_setup_tab", "btn_close", "btn_min", "btn_install", "btn_EULA", "btn_show_more",
                    "btn_hide_more", "more_config_info", "edit_dir", "btn_select_dir", "progress_png",
                    "slr_progress", "progress_tip", "btn_hide", "btn_exec"],
    "msgBox.xml": ["btn_close", "btn_ok", "btn_cancel"],
    "pathmsgbox.xml": ["btn_close", "btn_ok"],
    "eula.xml": ["btn_close"],
    "privacypolicy.xml": ["btn_close"],
}

# Line kinds of the legal viewers: (font, height) -> (lines, of which empty).
HEADING, GAP, SECTION, TEXT = ("6", "30"), ("6", "20"), ("5", "18"), ("0", "16")
LEGAL = {
    "eula.xml": (404, {HEADING: (1, 0), GAP: (1, 1), TEXT: (402, 35)}),
    "privacypolicy.xml": (245, {HEADING: (1, 0), GAP: (1, 1), SECTION: (28, 3), TEXT: (215, 27)}),
}
MAX_TEXT = 122

# The larger drawings: the pictures the forms name and the slideshow's other
# two, at each scale (percent), in folders of that name.
SCALES = (150, 200)
SLIDESHOW = ("bg0.jpg", "bg1.jpg", "bg2.jpg")


def picture_size(data):
    """("PNG" or "JPEG", width, height) of picture bytes, or None when they
    are neither."""
    if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        return ("PNG",) + struct.unpack(">II", data[16:24])
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 < len(data):
            if data[i] != 0xFF:
                return None
            marker = data[i + 1]
            length = struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
                height, width = struct.unpack(">HH", data[i + 5:i + 9])
                return "JPEG", width, height
            i += 2 + length
    return None


def image_names(value):
    """The picture file an image attribute names: a plain name, or the file
    of a description such as "file='a.png' dest='0,0,7,5'"."""
    if not value:
        return []
    described = re.findall(r"file='([^']*)'", value)
    return described if described else [value]


def attribute_list(text):
    """The name="value" pairs of a Default's value."""
    return re.findall(r'(\w+)="([^"]*)"', text)


def check_entries(z):
    problems = []
    infos = z.infolist()
    names = [i.filename for i in infos]
    expected = set(FORMS) | set(PICTURES)
    if len(infos) != 64:
        problems.append(f"{len(infos)} entries instead of 64")
    for name in sorted(set(names) - expected):
        problems.append(f"unexpected entry '{name}'")
    for name in sorted(expected - set(names)):
        problems.append(f"missing entry '{name}'")
    if len(set(names)) != len(names):
        problems.append("an entry name occurs twice")
    for i in infos:
        if "/" in i.filename or "\\" in i.filename or i.is_dir():
            problems.append(f"'{i.filename}' is not at the root")
        if i.compress_type != zipfile.ZIP_DEFLATED:
            problems.append(f"'{i.filename}' is not deflated")
    return problems


def check_form_bytes(name, data):
    problems = []
    if name in WIZARD_FORMS and not data.startswith(BOM):
        problems.append(f"{name}: no byte-order mark")
    if name not in WIZARD_FORMS and data.startswith(BOM):
        problems.append(f"{name}: a byte-order mark it must not have")
    if re.search(rb"(?<!\r)\n", data) or re.search(rb"\r(?!\n)", data):
        problems.append(f"{name}: a line that does not end with CR LF")
    if not data.endswith(b"\r\n"):
        problems.append(f"{name}: the last line does not end with CR LF")
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        problems.append(f"{name}: not UTF-8")
    return problems


def check_pictures(z, present):
    problems = []
    for name, size in PICTURES.items():
        if name not in present:
            continue
        got = picture_size(z.read(name))
        want_kind = "JPEG" if name.endswith(".jpg") else "PNG"
        if got is None or got[0] != want_kind:
            problems.append(f"{name}: not a {want_kind} picture")
        elif got[1:] != size:
            problems.append(f"{name}: {got[1]} x {got[2]} pixels instead of {size[0]} x {size[1]}")
    return problems


def check_references(name, root, present):
    problems = []
    for el in root.iter():
        for attr, value in el.attrib.items():
            if attr.endswith("image"):
                for pic in image_names(value):
                    if pic not in present:
                        problems.append(f"{name}: <{el.tag} {attr}> names '{pic}', which the package lacks")
            if el.tag == "Include" and attr == "source" and value not in present:
                problems.append(f"{name}: includes '{value}', which the package lacks")
        if el.tag == "Default":
            for attr, value in attribute_list(el.get("value", "")):
                if not attr.endswith("image"):
                    continue
                for pic in image_names(value):
                    if pic in present or (pic == MISSING_TRACK and attr in TRACK_ATTRIBUTES):
                        continue
                    problems.append(f"{name}: Default '{el.get('name')}' {attr} names '{pic}', "
                                    "which the package lacks")
    return problems


def check_texts(name, root):
    return [f"{name}: a text of {len(el.get('text'))} characters: {el.get('text')[:40]!r}..."
            for el in root.iter() if len(el.get("text", "")) > MAX_TEXT]


def check_legal(name, root):
    total, kinds = LEGAL[name]
    body = [el for el in root.iter("VerticalLayout") if el.get("vscrollbar") == "true"]
    if len(body) != 1:
        return [f"{name}: {len(body)} scrolling text layouts instead of 1"]
    lines = list(body[0])
    problems = []
    if len(lines) != total:
        problems.append(f"{name}: {len(lines)} lines instead of {total}")
    counts = {}
    for i, el in enumerate(lines):
        kind = (el.get("font"), el.get("height"))
        if el.tag != "Label" or kind not in kinds:
            problems.append(f"{name}: line {i + 1} is <{el.tag} font={kind[0]} height={kind[1]}>")
            continue
        if el.get("name") is not None:
            problems.append(f"{name}: line {i + 1} has a name")
        if el.get("textcolor") != "#000000" or el.get("showhtml") != "true":
            problems.append(f"{name}: line {i + 1} is not black text with showhtml")
        lines_of_kind, empty = counts.get(kind, (0, 0))
        counts[kind] = (lines_of_kind + 1, empty + (0 if el.get("text") else 1))
    if lines[:2] and ((lines[0].get("font"), lines[0].get("height")) != HEADING or
                      (lines[1].get("font"), lines[1].get("height")) != GAP):
        problems.append(f"{name}: does not begin with the heading and one empty line")
    for kind, want in kinds.items():
        got = counts.get(kind, (0, 0))
        if got != want:
            problems.append(f"{name}: {got[0]} lines of font {kind[0]}, {kind[1]} high ({got[1]} empty) "
                            f"instead of {want[0]} ({want[1]} empty)")
    return problems


def check_names(name, root, forms):
    found = {el.get("name") for el in root.iter() if el.get("name")}
    for el in root.iter("Include"):
        included = forms.get(el.get("source"))
        if included is not None:
            found |= {e.get("name") for e in included.iter() if e.get("name")}
    return [f"{name}: no control named '{n}'" for n in NAMES.get(name, []) if n not in found]


def check_package(path):
    """Every problem of the package at `path`, as texts."""
    with zipfile.ZipFile(path) as z:
        present = set(z.namelist())
        problems = check_entries(z) + check_pictures(z, present)
        forms = {}
        for name in FORMS:
            if name not in present:
                continue
            data = z.read(name)
            problems += check_form_bytes(name, data)
            try:
                forms[name] = ET.fromstring(data)
            except ET.ParseError as e:
                problems.append(f"{name}: not well-formed XML ({e})")
        for name, root in forms.items():
            problems += check_references(name, root, present)
            problems += check_texts(name, root)
            problems += check_names(name, root, forms)
            if name in LEGAL:
                problems += check_legal(name, root)
        tab = [el for el in forms["install.xml"].iter("TabLayout")] if "install.xml" in forms else []
        if len(tab) != 1 or [el.get("source") for el in tab[0]] != WIZARD_FORMS[1:]:
            problems.append("install.xml: the tab layout does not include the three pages in order")
    return problems


def shown_pictures(z):
    """The pictures of the package that the forms name or the wizard shows."""
    shown = set(SLIDESHOW)
    for name in FORMS:
        root = ET.fromstring(z.read(name))
        for el in root.iter():
            for attr, value in el.attrib.items():
                if attr.endswith("image"):
                    shown.update(image_names(value))
            if el.tag == "Default":
                for attr, value in attribute_list(el.get("value", "")):
                    if attr.endswith("image"):
                        shown.update(image_names(value))
    return shown & set(PICTURES)


def scaled_size(size, scale):
    """A picture's size at scale percent: each side times the scale, halves up."""
    return tuple((v * scale + 50) // 100 for v in size)


def check_scaled(package_path, scaled_path):
    """Every problem of the larger drawings at `scaled_path`, as texts: each
    picture shown is there at each scale, in its picture's format, its size
    times the scale; nothing else is."""
    problems = []
    with zipfile.ZipFile(package_path) as package, zipfile.ZipFile(scaled_path) as z:
        shown = shown_pictures(package)
        expected = {f"{scale}/{name}" for scale in SCALES for name in shown
                    if not (scale == 150 and name in MADE_FROM_200)}
        names = set(z.namelist())
        for name in sorted(names - expected):
            problems.append(f"unexpected larger drawing '{name}'")
        for name in sorted(expected - names):
            problems.append(f"no larger drawing '{name}'")
        for entry in sorted(names & expected):
            scale, picture = entry.split("/", 1)
            got = picture_size(z.read(entry))
            want_kind = picture_size(package.read(picture))[0]
            want = scaled_size(PICTURES[picture], int(scale))
            if got is None or got[0] != want_kind:
                problems.append(f"{entry}: not a {want_kind} picture")
            elif got[1:] != want:
                problems.append(f"{entry}: {got[1]} x {got[2]} pixels instead of {want[0]} x {want[1]}")
    return problems


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--scaled"):
        print(__doc__, file=sys.stderr)
        return 2
    if len(argv) == 4:
        problems = check_scaled(argv[1], argv[3])
        done = f"{argv[3]}: every picture shown, at {' and '.join(f'{s} %' for s in SCALES)}"
    else:
        problems = check_package(argv[1])
        done = f"{argv[1]}: 64 entries, forms and pictures as expected"
    for p in problems:
        print(p)
    if not problems:
        print(done)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
