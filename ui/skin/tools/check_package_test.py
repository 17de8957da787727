#!/usr/bin/env python3
"""Shows that check_package.py finds each kind of fault: every case copies the
built package with one fault put in and expects the check to name it.

    check_package_test.py SKIN.zip
"""

import pathlib
import re
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_package  # noqa: E402

PACKAGE = None


def copy_with(tmp, replace=None, stored=(), rename=None):
    """The package copied to tmp/skin.zip: entries in `replace` get new
    bytes (None drops them), entries in `stored` are not compressed, and
    `rename` maps old entry names to new ones."""
    replace = replace or {}
    rename = rename or {}
    out = pathlib.Path(tmp) / "skin.zip"
    with zipfile.ZipFile(PACKAGE) as src, zipfile.ZipFile(out, "w") as dst:
        for info in src.infolist():
            name = info.filename
            data = src.read(name)
            if name in replace:
                data = replace[name]
                if data is None:
                    continue
            method = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            dst.writestr(zipfile.ZipInfo(rename.get(name, name), date_time=info.date_time), data,
                         compress_type=method)
    return out


def entry(name):
    with zipfile.ZipFile(PACKAGE) as z:
        return z.read(name)


def drop_nth_label(data, n):
    """The form without its n-th line Label of the scrolling text."""
    lines = data.split(b"\r\n")
    label_rows = [i for i, line in enumerate(lines) if b"<Label text=" in line]
    del lines[label_rows[n]]
    return b"\r\n".join(lines)


class CheckPackageTest(unittest.TestCase):
    def problems(self, **fault):
        with tempfile.TemporaryDirectory() as tmp:
            return check_package.check_package(copy_with(tmp, **fault))

    def assertFinds(self, pattern, problems):
        self.assertTrue(any(re.search(pattern, p) for p in problems),
                        f"no problem matches {pattern!r}; found: {problems}")

    def test_the_built_package_passes(self):
        self.assertEqual(check_package.check_package(PACKAGE), [])

    def test_finds_each_fault(self):
        wizard = entry("install.xml")
        msgbox = entry("msgBox.xml")
        config = entry("configpage.xml")
        eula = entry("eula.xml")
        privacy = entry("privacypolicy.xml")
        cases = [
            ("stored entry", dict(stored={"ok.png"}), r"'ok.png' is not deflated"),
            ("entry in a folder", dict(rename={"ok.png": "skin/ok.png"}), r"'skin/ok.png' is not at the root"),
            ("missing picture", dict(replace={"ok_ho.png": None}), r"msgBox.xml: .*names 'ok_ho.png'"),
            ("65th entry", dict(replace={}, rename={"line.png": "line2.png"}), r"unexpected entry 'line2.png'"),
            ("wrong size", dict(replace={"close2.png": entry("ok.png")}), r"close2.png: 67 x 27 pixels"),
            ("PNG as JPEG", dict(replace={"bg1.jpg": entry("ok.png")}), r"bg1.jpg: not a JPEG"),
            ("no BOM", dict(replace={"install.xml": wizard[3:]}), r"install.xml: no byte-order mark"),
            ("extra BOM", dict(replace={"msgBox.xml": b"\xef\xbb\xbf" + msgbox}), r"msgBox.xml: a byte-order"),
            ("LF lines", dict(replace={"msgBox.xml": msgbox.replace(b"\r\n", b"\n")}), r"msgBox.xml: a line"),
            ("not XML", dict(replace={"msgBox.xml": msgbox.replace(b"</Window>", b"")}), r"not well-formed"),
            ("licence line missing", dict(replace={"eula.xml": drop_nth_label(eula, 40)}),
             r"eula.xml: 403 lines instead of 404"),
            ("section heading as text", dict(replace={"privacypolicy.xml": privacy.replace(
                b'font="5" height="18"', b'font="0" height="16"', 1)}),
             r"privacypolicy.xml: 27 lines of font 5"),
            ("long text", dict(replace={"msgBox.xml": msgbox.replace(b'text="Oui"', b'text="' + b"x" * 123 + b'"')}),
             r"a text of 123 characters"),
            ("track picture elsewhere", dict(replace={"configpage.xml": config.replace(
                b'bkimage="install_bk.png"', b'bkimage="scroll1.png"')}), r"configpage.xml: .*'scroll1.png'"),
            ("renamed control", dict(replace={"msgBox.xml": msgbox.replace(b'"btn_cancel"', b'"btn_no"')}),
             r"msgBox.xml: no control named 'btn_cancel'"),
            ("page missing", dict(replace={"install.xml": wizard.replace(
                b'<Include source="finishpage.xml" />', b"")}), r"tab layout does not include"),
        ]
        for label, fault, pattern in cases:
            with self.subTest(label):
                self.assertFinds(pattern, self.problems(**fault))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PACKAGE = sys.argv.pop(1)
    unittest.main()
