#!/usr/bin/env python3
"""Writes the two viewer forms, "eula.xml" and "privacypolicy.xml", from the
plain-text legal documents in ui/skin/legal/.

    make_legal_forms.py          rewrite the two forms in ui/skin/
    make_legal_forms.py --check  exit 1 when the forms differ from what the
                                 texts give (run by ctest)

A document's source is UTF-8 text:

    line 1       the document's heading
    line 2       empty
    then         one entry per line:
      (empty)      an empty printed line
      == Title     a section heading; "==" alone is an empty heading line
      - Item       a list item, printed behind a dash
      anything     one paragraph
    Paragraphs and list items are wrapped at WRAP_WIDTH characters; a
    French space before : ; ? ! » and after « never becomes a line break.

Each printed line is one Label of the form. The viewers show a fixed number
of lines of each kind, so the generator refuses a text whose line counts
differ from the expected ones and says which count is off.
"""

import argparse
import pathlib
import sys
import textwrap
import xml.dom.minidom
from xml.sax.saxutils import escape

SKIN = pathlib.Path(__file__).resolve().parent.parent
WRAP_WIDTH = 110
MAX_LINE = 122           # no printed line may be longer
NBSP = "\u00a0"
FORBIDDEN = "<>{}"       # the Labels show their text with markup turned on

# Line kinds: (font, height).
HEADING = ("6", "30")
GAP = ("6", "20")
SECTION = ("5", "18")
TEXT = ("0", "16")

DOCUMENTS = {
    "eula.xml": {
        "source": "legal/licence.txt",
        "size": "770,555",
        "title": "License Agreement",
        # kind -> (lines, of which empty)
        "counts": {SECTION: (0, 0), TEXT: (402, 35)},
        "total": 404,
    },
    "privacypolicy.xml": {
        "source": "legal/privacy.txt",
        "size": "750,555",
        "title": "Privacy Policy",
        "counts": {SECTION: (28, 3), TEXT: (215, 27)},
        "total": 245,
    },
}


class SourceError(Exception):
    pass


def keep_together(text):
    """French spacing: the space before : ; ? ! » and after « is no place
    for a line break."""
    for mark in (":", ";", "?", "!", "»"):
        text = text.replace(" " + mark, NBSP + mark)
    return text.replace("« ", "«" + NBSP)


def wrap(text, first_prefix="", next_prefix=""):
    return textwrap.wrap(keep_together(text), width=WRAP_WIDTH, initial_indent=first_prefix,
                         subsequent_indent=next_prefix, break_long_words=False, break_on_hyphens=False)


def printed_lines(path):
    """The document as a list of (kind, text) printed lines."""
    raw = path.read_text(encoding="utf-8").split("\n")
    if raw and raw[-1] == "":
        raw.pop()
    if len(raw) < 2 or not raw[0].strip() or raw[1] != "":
        raise SourceError(f"{path}: line 1 must be the heading and line 2 empty")
    lines = [(HEADING, raw[0].strip()), (GAP, "")]
    for number, entry in enumerate(raw[2:], start=3):
        if entry != entry.rstrip():
            raise SourceError(f"{path}:{number}: trailing space")
        bad = [c for c in entry if c in FORBIDDEN]
        if bad:
            raise SourceError(f"{path}:{number}: '{bad[0]}' would be read as markup")
        if entry == "":
            lines.append((TEXT, ""))
        elif entry == "==":
            lines.append((SECTION, ""))
        elif entry.startswith("== "):
            lines += [(SECTION, line) for line in wrap(entry[3:])]
        elif entry.startswith("- "):
            lines += [(TEXT, line) for line in wrap(entry[2:], "– ", "  ")]
        else:
            lines += [(TEXT, line) for line in wrap(entry)]
    for text in (t for _, t in lines):
        if len(text) > MAX_LINE:
            raise SourceError(f"{path}: a printed line is {len(text)} characters long: {text!r}")
    return lines


def check_counts(name, doc, lines):
    problems = []
    if len(lines) != doc["total"]:
        problems.append(f"{len(lines)} lines instead of {doc['total']}")
    for kind, (want, want_empty) in doc["counts"].items():
        got = sum(1 for k, _ in lines if k == kind)
        got_empty = sum(1 for k, t in lines if k == kind and not t)
        label = "section headings" if kind == SECTION else "text lines"
        if (got, got_empty) != (want, want_empty):
            problems.append(f"{got} {label} ({got_empty} empty) instead of {want} ({want_empty} empty)")
    if problems:
        raise SourceError(f"{name}: " + "; ".join(problems))


def scrollbar_default():
    """The viewers' scrollbar Default, taken from default.xml so that the
    three forms cannot drift apart."""
    dom = xml.dom.minidom.parse(str(SKIN / "default.xml"))
    (default,) = dom.getElementsByTagName("Default")
    return default.getAttribute("name"), default.getAttribute("value"), default.getAttribute("shared")


def attr(value):
    return '"' + escape(value, {'"': "&quot;"}) + '"'


def form_text(doc, lines):
    name, value, shared = scrollbar_default()
    out = [
        '<?xml version="1.0" encoding="utf-8"?>',
        f'<Window size={attr(doc["size"])} sizebox="0,0,0,0" caption="0,0,0,0">',
        f'  <Default shared={attr(shared)} name={attr(name)} value={attr(value)} />',
        '  <VerticalLayout bkcolor="#FFFFFFFF" inset="1,1,1,1" bordersize="1" bordercolor="0xFFCACACA">',
        '    <HorizontalLayout height="32" bkimage="head.png">',
        f'      <Label name="lblTitle" textpadding="320,0,0,0" textcolor="0xFF000000" text={attr(doc["title"])} />',
        '      <HorizontalLayout width="67">',
        '        <Container />',
        '        <Button name="btn_close" width="14" height="14" padding="8,8,8,0" normalimage="close2.png" '
        'hotimage="close2.png" pushedimage="close2.png" disabledimage="close2.png" />',
        '      </HorizontalLayout>',
        '    </HorizontalLayout>',
        '    <VerticalLayout padding="10,10,10,10" vscrollbar="true" sepheight="4">',
    ]
    for (font, height), text in lines:
        out.append(f'      <Label text={attr(text)} font="{font}" height="{height}" textcolor="#000000" '
                   'showhtml="true" />')
    out += [
        '    </VerticalLayout>',
        '  </VerticalLayout>',
        '</Window>',
    ]
    return ("\r\n".join(out) + "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser(description="writes eula.xml and privacypolicy.xml from ui/skin/legal/")
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = []
    try:
        for name, doc in DOCUMENTS.items():
            lines = printed_lines(SKIN / doc["source"])
            check_counts(name, doc, lines)
            data = form_text(doc, lines)
            target = SKIN / name
            if args.check:
                if not target.exists() or target.read_bytes() != data:
                    stale.append(name)
            else:
                target.write_bytes(data)
    except SourceError as e:
        print(f"make_legal_forms: {e}", file=sys.stderr)
        return 1
    if stale:
        print("make_legal_forms: " + ", ".join(stale) + " differ from ui/skin/legal/: "
              "run ui/skin/tools/make_legal_forms.py and commit the result", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
