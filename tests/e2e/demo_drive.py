#!/usr/bin/env python3
"""The demo's second half (scripts/demo.sh starts it in the demo's Wine prefix
with the stand-ins running):

  demo_drive.py --exe EXE --package ZIP --control-port N --out DIR [--interactive]

Without --interactive it clicks through a whole installation into the
default folder, saving a screenshot of each page under DIR; with it, it waits
for the user to finish. Either way it then prints what happened: the files
installed, the registry values of both keys, the shortcuts, the two reports
the stand-ins received, the browser's record and the product started.
"""

import argparse
import os
import subprocess
import sys
import time
import urllib.parse
import zipfile

import harness
from harness import Failure, Installer, Prefix, Standins, X

INSTALL_KEY = r"HKLM\Software\Marrowtide"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Marrowtide"
LINKS = (r"C:\users\Public\Desktop\Marrowtide.lnk", r"C:\ProgramData\Microsoft\Windows\Start Menu\Marrowtide.lnk")


def click_through(args, screenshots):
    installer = Installer(args.exe, args.out, "installer")
    try:
        folder = [e.value for e in installer.trace.find("text", "edit_dir") if e.seq < installer.shown.seq][-1]
        print("demo: the wizard proposes %s" % folder)
        time.sleep(0.5)
        screenshots.append(X.screenshot(os.path.join(args.out, "page0-configuration.png")))
        mark = installer.trace.last_seq()
        installer.click("btn_install")
        installer.wait("select", "wizard_setup_tab", "1", after=mark)
        installer.wait("text", "progress_tip", lambda v: v.endswith("%") and int(v[:-1]) >= 40, after=mark,
                       timeout=120)
        screenshots.append(X.screenshot(os.path.join(args.out, "page1-installing.png")))
        installer.wait("select", "wizard_setup_tab", "2", after=mark, timeout=300)
        time.sleep(0.5)
        screenshots.append(X.screenshot(os.path.join(args.out, "page2-finish.png")))
        texts = installer.trace.texts("progress_tip", after=mark)
        shown = [t for i, t in enumerate(texts) if i == 0 or t != texts[i - 1]]
        print("demo: progress shown: %s" % ", ".join(shown))
        installer.click("btn_exec")
        code = installer.exit_code()
        print("demo: the installer ended with exit code %d" % code)
        product = X.wait_window(r"^Marrowtide [0-9]", timeout=30)
        time.sleep(1)
        screenshots.append(X.screenshot(os.path.join(args.out, "product.png")))
        print("demo: the product's window: %s" % X.name(product))
        return folder + "\\Marrowtide"
    finally:
        installer.stop()


def wait_for_user(args):
    print("demo: the installer is open on your display; click through it (it ends when its window closes)")
    env = dict(os.environ, WINEDEBUG=harness.WINE_TRACE)
    with open(os.path.join(args.out, "installer.stderr.txt"), "wb") as err:
        code = subprocess.run(["wine", args.exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=err, env=env).returncode
    print("demo: the installer ended with exit code %d" % code)
    windows = X.find_windows(r"^Marrowtide [0-9]")
    if windows:
        print("demo: the product's window: %s" % X.name(windows[0]))
    return None


def summary(args, install_folder):
    prefix = Prefix()
    standins = Standins(args.control_port)
    if install_folder is None:
        install_folder = (prefix.reg_query(UNINSTALL_KEY, "InstallLocation") or
                          r"C:\Program Files (x86)\Marrowtide")
    print()
    print("== files in %s" % install_folder)
    root = prefix.host_path(install_folder)
    total = 0
    count = 0
    for dirpath, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            size = os.path.getsize(path)
            total += size
            count += 1
            print("   %10d  %s" % (size, os.path.relpath(path, root).replace("/", "\\")))
    print("   %d files, %.1f MiB" % (count, total / (1 << 20)))
    with zipfile.ZipFile(args.package) as z:
        missing = [i.filename for i in z.infolist() if not os.path.isfile(os.path.join(root, i.filename))]
    print("   every file of the package is there" if not missing else "   MISSING: %s" % ", ".join(missing))
    for key, names in ((INSTALL_KEY, ("InstallDir", "Version", "AllUser")),
                       (UNINSTALL_KEY, ("DisplayName", "UninstallString", "DisplayIcon", "Publisher", "HelpLink",
                                        "DisplayVersion", "InstallLocation"))):
        print("== registry %s (32-bit view)" % key)
        for name in names:
            print("   %-16s %s" % (name, prefix.reg_query(key, name)))
    print("== shortcuts")
    for link in LINKS:
        path = prefix.host_path(link)
        print("   %s: %s" % (link, "%d bytes" % os.path.getsize(path) if os.path.exists(path) else "missing"))
    print("== reports received by the stand-ins")
    for path in ("/install_start", "/install_end"):
        for r in standins.requests("report", path):
            body = r["body"].decode("latin-1")
            print("   %s: %s" % (path, body))
            print("   %s  (decoded: %s)" % (" " * len(path), urllib.parse.parse_qs(body, encoding="latin-1")))
    log = os.path.join(args.out, "browser.log")
    if os.path.exists(log):
        print("== pages the browser was asked to open")
        print(open(log, encoding="utf-8").read().rstrip())
    return not missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--interactive", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    screenshots = []
    try:
        folder = wait_for_user(args) if args.interactive else click_through(args, screenshots)
    except Failure as e:
        print("demo: FAILED: %s" % e)
        return 1
    finally:
        Prefix().kill("Marrowtide.exe")
    ok = summary(args, folder)
    if screenshots:
        print("== screenshots")
        for path in screenshots:
            print("   %s" % path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
