#!/usr/bin/env python3
"""The installer's windows at the display scales of 100, 125, 150 and 200 %
(96, 120, 144 and 192 DPI) under Wine:

  display_scale.py --exe SETUP.exe --scale-test TEST.exe --work DIR

Everything happens in a Wine prefix and on a virtual display of its own (the
display large enough for the 200 % windows), so that the other tests' prefix
never sees another scale. For each scale the prefix's LogPixels is set and
its wineserver restarted (Wine reads it when the prefix's session starts),
then:

- the toolkit's display-scale test program (toolkit/display_scale_test.cc)
  draws every page and dialog, checks that they take the scale, measures
  control rectangles against the forms' geometry times the scale, and saves
  its screenshots under <build>/screenshots/scale-DPI/;
- the real installer starts: its window is the form's size times the scale;
  at 96 DPI its first page is, pixel for pixel, the capture taken before the
  toolkit scaled; clicks at the scaled places unfold the panel and open the
  quit confirmation (also the form's size times the scale), whose "Annuler"
  closes it.

Standard library only; the outside tools are wine, wineserver, xdotool,
ImageMagick's import and compare, and the project's scripts.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import traceback

import harness
from harness import Dialog, Failure, Installer, X, check

DPIS = (96, 120, 144, 192)
SCREEN = "2800x1800x24"


def scaled(value, dpi):
    """A form length at dpi, as the toolkit rounds it (halves away from zero)."""
    return (value * dpi + 48) // 96


def run(*args, env=None, timeout=300):
    r = subprocess.run(list(args), capture_output=True, timeout=timeout, env=env)
    if r.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout.decode(errors="replace")[-3000:],
                                                 r.stderr.decode(errors="replace")[-2000:]))
    return r


def set_scale(dpi):
    """Writes the prefix's LogPixels and restarts its wineserver, so that the
    next program starts in a session at that scale."""
    run("wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    subprocess.run(["wineserver", "-k"], capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], capture_output=True, timeout=60)


def check_window_size(wid, width, height, timeout=5):
    deadline = time.monotonic() + timeout
    while True:
        w, h = X.geometry(wid)[2:]
        if (w, h) == (width, height):
            return
        if time.monotonic() > deadline:
            raise Failure("the window is %dx%d, expected %dx%d" % (w, h, width, height))
        time.sleep(0.1)


def same_pixels(a, b):
    """The number of pixels in which two pictures differ (ImageMagick's compare)."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, timeout=60)
    text = r.stderr.decode(errors="replace").strip()
    if r.returncode not in (0, 1):
        raise Failure("compare %s %s failed: %s" % (a, b, text))
    return int(float(text.split()[0]))


def pixel(path, x, y):
    """The colour of a pixel of a picture, as RRGGBB (ImageMagick's convert)."""
    r = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"], capture_output=True,
                       timeout=60)
    text = r.stdout.decode(errors="replace")
    start = text.find("#", text.find("\n"))
    return text[start + 1:start + 7].upper() if start >= 0 else ""


def installer_at(args, dpi, work):
    k = lambda v: scaled(v, dpi)
    X.run("xdotool", "mousemove", "0", "0")
    inst = Installer(args.exe, work, "setup-%d" % dpi)
    try:
        check_window_size(inst.wid, k(656), k(415))
        time.sleep(0.3)
        shot = X.screenshot(os.path.join(work, "setup-%d-page0.png" % dpi), inst.wid)
        if dpi == 96:
            reference = os.path.join(args.source, "toolkit", "testing", "reference-96dpi", "wizard-page0.png")
            differing = same_pixels(shot, reference)
            check(differing == 0, "at 96 DPI the installer's first page differs from the capture taken before "
                                  "the toolkit scaled in %d pixels (%s)" % (differing, shot))
        # The panel's toggle and the close button, where the scale puts them.
        mark = inst.trace.last_seq()
        X.click(inst.wid, k(550), k(395))
        inst.wait("visible", "btn_hide_more", "1", after=mark)
        check_window_size(inst.wid, k(656), k(475))
        # The panel's pale grey shows in the new part of the window (left of the field).
        shot = os.path.join(work, "setup-%d-page0-unfolded.png" % dpi)
        deadline = time.monotonic() + 5
        while True:
            X.screenshot(shot, inst.wid)
            if pixel(shot, k(5), k(450)) == "F7F9FC":
                break
            check(time.monotonic() < deadline, "the unfolded panel is not drawn at %d,%d (%s)" % (k(5), k(450), shot))
            time.sleep(0.2)
        mark = inst.trace.last_seq()
        X.click(inst.wid, k(627), k(24))
        inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
        confirm = Dialog("SmartMessageBox", {"btn_cancel": (k(275), k(154))})
        check_window_size(confirm.wid, k(330), k(180))
        X.screenshot(os.path.join(work, "setup-%d-quit-confirmation.png" % dpi), confirm.wid)
        mark = inst.trace.last_seq()
        confirm.click("btn_cancel")
        inst.wait("dialog", "SmartMessageBox", "hidden", after=mark)
        inst.wait("enabled", "btn_close", "1", after=mark)
        check(inst.running(), "the installer ended")
    finally:
        inst.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--scale-test", required=True)
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    prefix = os.path.join(args.work, "prefix")
    xvfb = os.path.join(args.work, "xvfb")
    scripts = os.path.join(args.source, "scripts")
    outer = dict(os.environ)
    try:
        run(os.path.join(scripts, "make-wineprefix.sh"), prefix)
        run(os.path.join(scripts, "xvfb.sh"), "start", xvfb, SCREEN)
        with open(os.path.join(xvfb, "display")) as f:
            os.environ["DISPLAY"] = ":" + f.read().strip()
        os.environ["WINEPREFIX"] = prefix
        for dpi in DPIS:
            print("display_scale: %d DPI" % dpi, flush=True)
            set_scale(dpi)
            env = dict(os.environ, MARROWTIDE_EXPECTED_DPI=str(dpi))
            result = run("wine", args.scale_test, env=env)
            print(result.stdout.decode(errors="replace").strip().splitlines()[-1], flush=True)
            installer_at(args, dpi, args.work)
    except Failure as e:
        print("FAIL: %s" % e)
        traceback.print_exc()
        print("screenshots: %s" % args.work)
        return 1
    finally:
        if os.environ.get("WINEPREFIX") == prefix:  # never the other tests' wineserver
            subprocess.run(["wineserver", "-k"], capture_output=True, timeout=60)
        subprocess.run([os.path.join(scripts, "xvfb.sh"), "stop", xvfb], capture_output=True, timeout=60)
        os.environ.clear()
        os.environ.update(outer)
    print("ok: the windows at %s DPI" % ", ".join(str(d) for d in DPIS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
