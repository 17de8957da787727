#!/usr/bin/env python3
"""Shows that check_package.py finds each kind of fault: every case copies the
built package (or the archive of its larger drawings) with one fault put in
and expects the check to name it.

    check_package_test.py SKIN.zip SCALED.zip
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
SCALED = None


def copy_with(tmp, replace=None, stored=(), rename=None, source=None):
    """The package (or the archive `source`) copied into tmp: entries in
    `replace` get new bytes (None drops them), entries in `stored` are not
    compressed, and `rename` maps old entry names to new ones."""
    replace = replace or {}
    rename = rename or {}
    source = source or PACKAGE
    out = pathlib.Path(tmp) / pathlib.Path(source).name
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, "w") as dst:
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


def entry(name, source=None):
    with zipfile.ZipFile(source or PACKAGE) as z:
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

    def test_the_built_larger_drawings_pass(self):
        self.assertEqual(check_package.check_scaled(PACKAGE, SCALED), [])

    def test_finds_each_fault_of_the_larger_drawings(self):
        cases = [
            ("missing drawing", dict(replace={"200/ok_ho.png": None}), r"no larger drawing '200/ok_ho.png'"),
            ("missing drawing at 150 %", dict(replace={"150/close_n.png": None}),
             r"no larger drawing '150/close_n.png'"),
            ("150 % drawing of a picture made from its 200 %", dict(rename={"150/close_n.png": "150/ok.png"}),
             r"unexpected larger drawing '150/ok.png'"),
            ("drawing of a picture kept for older skins", dict(rename={"150/close_n.png": "150/edit.png"}),
             r"unexpected larger drawing '150/edit.png'"),
            ("drawing at the root", dict(rename={"150/close_n.png": "close_n.png"}),
             r"unexpected larger drawing 'close_n.png'"),
            ("drawing of the wrong size", dict(replace={"150/close2.png": entry("200/close2.png", SCALED)}),
             r"150/close2.png: 28 x 28 pixels instead of 21 x 21"),
            ("the picture of 100 %", dict(replace={"200/warning.png": entry("warning.png")}),
             r"200/warning.png: 49 x 48 pixels instead of 98 x 96"),
            ("PNG as JPEG", dict(replace={"200/bg1.jpg": entry("200/ok.png", SCALED)}), r"200/bg1.jpg: not a JPEG"),
        ]
        for label, fault, pattern in cases:
            with self.subTest(label):
                with tempfile.TemporaryDirectory() as tmp:
                    problems = check_package.check_scaled(PACKAGE, copy_with(tmp, source=SCALED, **fault))
                self.assertFinds(pattern, problems)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PACKAGE = sys.argv.pop(1)
    SCALED = sys.argv.pop(1)
    unittest.main()
