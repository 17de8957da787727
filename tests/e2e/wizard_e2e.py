#!/usr/bin/env python3
"""End-to-end scenarios of the real MarrowtideSetup.exe under Wine in Xvfb,
driven with real mouse clicks and key presses:

  wizard_e2e.py SCENARIO --exe EXE --recorder EXE --foreground EXE --package ZIP --control-port N --work DIR

Each scenario starts from a clean state of the prefix (no install records, no
shortcuts, no install folders of its own, the URL recorder as the browser) and
from the stand-ins' default routes with the demo package as the download.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import traceback
import zipfile

import harness
from harness import Dialog, Failure, Installer, Prefix, Standins, X, check

INSTALL_KEY = r"HKLM\Software\Marrowtide"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Marrowtide"
DEFAULT_FOLDER = r"C:\Program Files (x86)"
DESKTOP_LINK = r"C:\users\Public\Desktop\Marrowtide.lnk"
START_MENU_LINK = r"C:\ProgramData\Microsoft\Windows\Start Menu\Marrowtide.lnk"
SCRATCH = r"C:\marrowtide-e2e"
STARTING = "D\u00e9marrage du t\u00e9l\u00e9chargement initial..."
# The package trickles at this rate, so that an installation lasts long
# enough (a few seconds) to be watched and clicked during the download.
SLOW_RATE = 900 * 1024
WIZARD_CLASS = "MarrowtideInstallGui"
OTHER_CLASS = "MarrowtideDemoProduct"  # the window class of the product's stand-in


class Context:
    def __init__(self, args):
        self.args = args
        self.prefix = Prefix()
        self.standins = Standins(args.control_port)
        self.work = args.work
        self.browser_log = os.path.join(self.work, "browser.log")
        self.installers = []
        self.others = []  # other programs a scenario started
        self.web_host = None

    # --- set-up ---------------------------------------------------------------
    def clean(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.standins.reset()
        self.serve_package()
        for key in (INSTALL_KEY, UNINSTALL_KEY):
            for view in (32, 64):
                self.prefix.reg_delete(key, view=view)
        for link in (DESKTOP_LINK, START_MENU_LINK):
            path = self.prefix.host_path(link)
            if os.path.exists(path):
                os.unlink(path)
        shutil.rmtree(self.prefix.host_path(SCRATCH), ignore_errors=True)
        os.makedirs(self.prefix.host_path(SCRATCH))
        self.prefix.register_browser(self.args.recorder, harness.windows_of_host(self.browser_log))
        self.prefix.kill("Marrowtide.exe")

    def serve_package(self, **params):
        self.standins.route("download", "/products/marrowtide.zip", file=os.path.abspath(self.args.package),
                            content_type="application/zip", **params)

    def folder(self, name):
        """A fresh base folder C:\\marrowtide-e2e\\NAME in the prefix."""
        path = SCRATCH + "\\" + name
        os.makedirs(self.prefix.host_path(path), exist_ok=True)
        return path

    # --- the installer ----------------------------------------------------------
    def start(self, label, **kwargs):
        installer = Installer(self.args.exe, self.work, label, **kwargs)
        self.installers.append(installer)
        return installer

    def screenshot(self, name, wid=None):
        return X.screenshot(os.path.join(self.work, name + ".png"), wid)

    def browser_opened(self):
        try:
            with open(self.browser_log, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def in_front(self):
        """The window class of the foreground window ("" for none)."""
        r = subprocess.run(["wine", self.args.foreground], capture_output=True, timeout=60)
        return r.stdout.decode("latin-1").strip()

    def browser_parents(self):
        """The program that started the browser, once per start."""
        try:
            with open(self.browser_log + ".parents", encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def finish(self):
        for installer in self.installers:
            installer.stop()
        for process in self.others:
            process.kill()
            process.wait(timeout=30)
        self.prefix.kill("Marrowtide.exe")


# --- checks shared by the scenarios ----------------------------------------------

def check_window(installer, height, timeout=5):
    """The X window reaches 656 x height (Wine passes a size change on to X
    shortly after the Windows side made it)."""
    deadline = time.monotonic() + timeout
    while True:
        x, y, w, h = installer.geometry()
        if (w, h) == (656, height):
            return x, y
        if time.monotonic() > deadline:
            raise Failure("window is %dx%d, expected 656x%d" % (w, h, height))
        time.sleep(0.1)


def check_edit_dir(installer, expected):
    """The folder the wizard proposed: the last text given to edit_dir before
    the window was shown (the form's own empty text comes first)."""
    texts = [e.value for e in installer.trace.find("text", "edit_dir") if e.seq < installer.shown.seq]
    check(texts and texts[-1] == expected, "edit_dir shows %r, expected %r" % (texts[-1:], expected))


def wait_page(installer, index, after=0, timeout=60):
    return installer.wait("select", "wizard_setup_tab", str(index), after=after, timeout=timeout)


def check_folder_warning(ctx, installer, label, shown_before):
    """Clicks btn_install and expects exactly one more showing of the folder
    warning, page 0 kept; returns the warning."""
    mark = installer.trace.last_seq()
    installer.click("btn_install")
    installer.wait("dialog", "PathMessageBox", "shown", after=mark, timeout=20)
    warning = Dialog("PathMessageBox", harness.PATH_MESSAGE_BOX)
    ctx.screenshot("warning-" + label)
    time.sleep(0.3)  # lets a second, wrong showing reach the trace before counting
    shown = installer.trace.find("dialog", "PathMessageBox", "shown")
    check(len(shown) == shown_before + 1, "%s: the warning was shown %d times in all, expected %d"
          % (label, len(shown), shown_before + 1))
    check(not installer.trace.find("select", "wizard_setup_tab", after=mark),
          "%s: the wizard left page 0" % label)
    mark = installer.trace.last_seq()
    warning.click("btn_ok")
    installer.wait("dialog", "PathMessageBox", "hidden", after=mark)
    return warning


def quit_with_confirmation(installer):
    mark = installer.trace.last_seq()
    installer.click("btn_close")
    installer.wait("dialog", "SmartMessageBox", "shown", after=mark)
    confirm = Dialog("SmartMessageBox", harness.MESSAGE_BOX)
    confirm.click("btn_ok")
    code = installer.exit_code()
    check(code == 0, "the installer ended with code %d after 'Oui', expected 0" % code)


def check_installed(ctx, base):
    folder = base + "\\Marrowtide"
    with zipfile.ZipFile(ctx.args.package) as z:
        for info in z.infolist():
            path = ctx.prefix.host_path(folder + "\\" + info.filename.replace("/", "\\"))
            check(os.path.isfile(path), "%s was not installed" % info.filename)
            check(os.path.getsize(path) == info.file_size, "%s has the wrong size" % info.filename)
    install = {v: ctx.prefix.reg_query(INSTALL_KEY, v) for v in ("InstallDir", "Version", "AllUser")}
    check(install == {"InstallDir": base, "Version": "7.3.0", "AllUser": "1"}, "install key: %r" % install)
    names = ("DisplayName", "UninstallString", "DisplayIcon", "Publisher", "HelpLink", "DisplayVersion",
             "InstallLocation")
    uninstall = {v: ctx.prefix.reg_query(UNINSTALL_KEY, v) for v in names}
    expected = {
        "DisplayName": "Marrowtide",
        "UninstallString": '"%s\\unins000.exe"' % folder,
        "DisplayIcon": folder + "\\Marrowtide.exe",
        "Publisher": "Marrowtide Technology Co., Ltd",
        "HelpLink": "https://" + web_host(ctx),
        "DisplayVersion": "7.3.0",
        "InstallLocation": folder,
    }
    check(uninstall == expected, "uninstall key: %r, expected %r" % (uninstall, expected))
    check(not ctx.prefix.reg_key_exists(INSTALL_KEY, view=64), "the install key is in the 64-bit view")
    for link in (DESKTOP_LINK, START_MENU_LINK):
        path = ctx.prefix.host_path(link)
        check(os.path.isfile(path), "no shortcut %s" % link)
        with open(path, "rb") as f:
            data = f.read()
        check(data[:4] == b"L\0\0\0" and (folder + "\\Marrowtide.exe").encode("cp1252") in data,
              "%s does not point at the product" % link)


def web_host(ctx):
    return ctx.args.web_host


def check_reports(ctx, success):
    starts = ctx.standins.requests("report", "/install_start")
    ends = ctx.standins.requests("report", "/install_end")
    check(len(starts) == 1 and starts[0]["body"] == b"soft=marrowtide&system=win&lang=en",
          "start reports: %r" % [r["body"] for r in starts])
    check(len(ends) == 1, "%d end reports" % len(ends))
    body = ends[0]["body"].decode("latin-1")
    fields = dict(part.split("=", 1) for part in body.split("&"))
    check(fields.get("soft") == "marrowtide" and fields.get("system") == "win" and fields.get("lang") == "en",
          "end report: %r" % body)
    if success:
        check(fields.get("status") == "0" and fields.get("error") == "success", "end report: %r" % body)
    else:
        check(fields.get("status") == "1" and fields.get("error") != "success", "end report: %r" % body)
    return fields


def check_progress_texts(texts):
    """The texts of progress_tip of a successful run, in order."""
    check(texts and texts[0] == STARTING, "first progress text %r" % (texts[:1],))
    percents = []
    for t in texts[1:]:
        m = re.fullmatch(r"(\d+)%", t)
        check(m is not None, "unexpected progress text %r" % t)
        percents.append(int(m.group(1)))
    for landmark in (2, 5, 85, 95, 98):
        check(landmark in percents, "%d%% never shown: %r" % (landmark, percents))
    i2, i5, i85, i95, i98 = (percents.index(p) for p in (2, 5, 85, 95, 98))
    check(i2 < i5 < i85 < i95 < i98, "landmarks out of order: %r" % percents)
    download = percents[i5 + 1:i85]
    check(any(5 < p < 85 for p in download), "no download percentage between 5%% and 85%%: %r" % percents)
    check(download == sorted(download), "download percentages go backwards: %r" % download)
    unpack = [p for p in percents[i85 + 1:i95] if p != 85]
    check(any(85 < p <= 100 for p in unpack), "no unpacking percentage above 85%%: %r" % percents)


# --- scenarios -------------------------------------------------------------------

def scenario_install_success(ctx):
    """First start proposes the default folder; unfold the panel, choose
    another folder, install (minimised with btn_hide during the download);
    the finish page comes back by itself at 339 pixels with its buttons; the
    files, records, shortcuts and reports are there; btn_exec starts the
    product in the install folder and the installer ends with 0. A second
    start proposes that folder; without the Version value, the default."""
    base = ctx.folder("Apps")
    ctx.serve_package(rate=SLOW_RATE)
    inst = ctx.start("install")
    check_edit_dir(inst, DEFAULT_FOLDER)
    check(X.name(inst.wid) == "MarrowtideSetup", "window title %r" % X.name(inst.wid))
    left, top = check_window(inst, 415)
    ctx.screenshot("page0")

    inst.click("btn_show_more")
    inst.wait("visible", "btn_hide_more", "1")
    check_window(inst, 475)
    ctx.screenshot("page0-unfolded")
    inst.set_folder(base)

    mark = inst.trace.last_seq()
    inst.click("btn_install")
    wait_page(inst, 1, after=mark)
    check_window(inst, 415)
    check(inst.geometry()[:2] == (left, top), "the window moved")
    check(inst.trace.find("visible", "btn_close", "0", after=mark), "btn_close was not hidden")
    check(inst.trace.find("visible", "btn_min", "0", after=mark), "btn_min was not hidden")
    slide = inst.wait("bkimage", "progress_png", "file='bg1.jpg'", after=mark, timeout=10)
    click_time = inst.trace.find("select", "wizard_setup_tab", "1", after=mark)[0].when
    check(slide.when - click_time > 1.5, "bg1.jpg came %.1fs after the click" % (slide.when - click_time))

    # Minimise during the download; the finish restores the window.
    inst.wait("status", "MarrowtideSetup", "2", after=mark)
    inst.wait("text", "progress_tip", lambda v: v.endswith("%") and 10 <= int(v[:-1]) < 80, after=mark)
    ctx.screenshot("page1")
    inst.click("btn_hide")
    inst.wait("window", "MarrowtideSetup", "minimized", after=mark)
    check(X.iconic(inst.wid), "the window is not minimised after btn_hide")

    wait_page(inst, 2, after=mark, timeout=120)
    inst.wait("visible", "btn_min", "1", after=mark)
    inst.wait("window", "MarrowtideSetup", lambda v: v.startswith("size "), after=mark)
    time.sleep(0.3)
    check(not X.iconic(inst.wid), "the window was not restored at the finish")
    check_window(inst, 339)
    check(inst.trace.find("visible", "btn_close", "1", after=mark), "btn_close did not come back")
    statuses = [e.value for e in inst.trace.find("status", after=mark)]
    check(statuses == ["1", "2", "3", "4", "5", "10"], "statuses %r" % statuses)
    check_progress_texts(inst.trace.texts("progress_tip", after=mark))
    check(not inst.trace.find("text", "progress_pos"), "progress_pos was written")
    ctx.screenshot("page2")
    check_installed(ctx, base)
    deadline = time.monotonic() + 30
    while len(ctx.standins.requests("report", "/install_end")) < 1 and time.monotonic() < deadline:
        time.sleep(0.1)
    check_reports(ctx, success=True)
    check(not ctx.browser_opened(), "the browser was opened after a success")

    inst.click("btn_exec")
    code = inst.exit_code()
    check(code == 0, "exit code %d after btn_exec" % code)
    product = X.wait_window(r"^Marrowtide 7\.3\.0 - ", timeout=30)
    title = X.name(product)
    check(title == "Marrowtide 7.3.0 - %s\\Marrowtide" % base, "product window %r" % title)
    ctx.screenshot("product")
    ctx.prefix.kill("Marrowtide.exe")

    again = ctx.start("second-start")
    check_edit_dir(again, base)
    quit_with_confirmation(again)

    ctx.prefix.reg_delete(INSTALL_KEY, "Version")
    third = ctx.start("without-version")
    check_edit_dir(third, DEFAULT_FOLDER)
    quit_with_confirmation(third)


def install_into(inst, base):
    """Unfolds the panel, types the base folder and presses "btn_install";
    returns the trace position from which the installation's events count."""
    inst.click("btn_show_more")
    inst.wait("visible", "btn_hide_more", "1")
    inst.set_folder(base)
    mark = inst.trace.last_seq()
    inst.click("btn_install")
    return mark


def scenario_download_failure(ctx):
    """No package can be downloaded: "download error", the download guide
    opened once through the registered browser, the slideshow goes on, the
    close button comes back; a close by the system during the job was
    refused; closing with the button ends with 0."""
    base = ctx.folder("NoDownload")
    # The update service answers slowly so that the job is still running when
    # the system asks the window to close.
    ctx.standins.route("update", "/getversion", delay=3, content_type="application/json",
                       body=b'{"code":0,"msg":"ok","durl":"https://%s/products/marrowtide.zip","newver":"7.3.0"}'
                       % ctx.args.download_host.encode())
    ctx.standins.down("download")
    inst = ctx.start("download-failure")
    mark = install_into(inst, base)
    inst.wait("status", "MarrowtideSetup", "1", after=mark)
    X.key(inst.wid, "alt+F4")
    time.sleep(0.5)
    check(inst.running(), "Alt+F4 during the installation closed the wizard")
    failed = inst.wait("status", "MarrowtideSetup", "-2", after=mark, timeout=90)
    inst.wait("text", "progress_tip", "download error", after=mark)
    statuses = [e.value for e in inst.trace.find("status", after=mark)]
    check(statuses == ["1", "2", "-2"], "statuses %r" % statuses)
    inst.wait("visible", "btn_close", "1", after=failed.seq)
    inst.wait("visible", "btn_min", "1", after=failed.seq)
    # Two more pictures after the failure: the slideshow goes on.
    first = inst.wait("bkimage", "progress_png", after=failed.seq, timeout=10)
    inst.wait("bkimage", "progress_png", after=first.seq, timeout=10)
    ctx.screenshot("download-failure")
    check(not inst.trace.find("select", "wizard_setup_tab", "2"), "the finish page was shown")
    check_reports(ctx, success=False)
    opened = ctx.browser_opened()
    check(opened == ["https://%s/download-guide.html" % web_host(ctx)], "browser opened %r" % opened)
    # With the user's rights: the desktop shell started it, not the installer.
    check(ctx.browser_parents() == ["explorer.exe"], "browser started by %r" % ctx.browser_parents())
    quit_with_confirmation(inst)
    check(ctx.browser_opened() == opened, "the browser was opened again")


def scenario_unpack_failure(ctx):
    """The package is no archive: "Erreur de décompression", the download
    guide opened once, the close button back; Alt+F4 then ends with 0."""
    base = ctx.folder("BadPackage")
    ctx.standins.route("download", "/products/marrowtide.zip", content_type="text/html",
                       body=b"<html><body>maintenance</body></html>" * 50)
    inst = ctx.start("unpack-failure")
    mark = install_into(inst, base)
    failed = inst.wait("status", "MarrowtideSetup", "-3", after=mark, timeout=90)
    inst.wait("text", "progress_tip", "Erreur de d\u00e9compression", after=mark)
    statuses = [e.value for e in inst.trace.find("status", after=mark)]
    check(statuses == ["1", "2", "3", "-3"], "statuses %r" % statuses)
    inst.wait("visible", "btn_close", "1", after=failed.seq)
    first = inst.wait("bkimage", "progress_png", after=failed.seq, timeout=10)
    inst.wait("bkimage", "progress_png", after=first.seq, timeout=10)
    ctx.screenshot("unpack-failure")
    deadline = time.monotonic() + 30
    while not ctx.standins.requests("report", "/install_end") and time.monotonic() < deadline:
        time.sleep(0.1)
    check_reports(ctx, success=False)
    opened = ctx.browser_opened()
    check(opened == ["https://%s/download-guide.html" % web_host(ctx)], "browser opened %r" % opened)
    check(ctx.browser_parents() == ["explorer.exe"], "browser started by %r" % ctx.browser_parents())
    X.key(inst.wid, "alt+F4")
    code = inst.exit_code()
    check(code == 0, "exit code %d after Alt+F4" % code)


def scenario_page0_dialogs(ctx):
    """On page 0: the folder check (empty field, missing folder, a file in
    place of a folder) shows the one folder warning each time and keeps page
    0; the licence viewer disables
    btn_EULA while open and comes back as the same window; the folder browser
    opens and cancels; the quit confirmation's "Annuler" and close button keep
    the wizard; Escape and Return change nothing."""
    inst = ctx.start("page0")
    check_edit_dir(inst, DEFAULT_FOLDER)
    inst.click("btn_show_more")
    inst.wait("visible", "btn_hide_more", "1")

    blocker = ctx.folder("Blocked") + "\\not-a-folder"
    with open(ctx.prefix.host_path(blocker), "w") as f:
        f.write("a file where the folder should be")
    cases = [("empty", ""), ("missing", SCRATCH + "\\does\\not\\exist"), ("file", blocker)]
    warning_ids = set()
    for i, (label, text) in enumerate(cases):
        inst.set_folder(text)
        warning = check_folder_warning(ctx, inst, label, shown_before=i)
        warning_ids.add(warning.wid)
    check(len(warning_ids) == 1, "the folder warning came in %d windows" % len(warning_ids))
    created = inst.trace.find("dialog", "PathMessageBox", "created")
    check(len(created) == 1, "the folder warning was created %d times" % len(created))

    # Fold the panel back: 415 again.
    inst.click("btn_hide_more")
    inst.wait("visible", "btn_show_more", "1")
    check_window(inst, 415)

    # Escape and Return do nothing.
    mark = inst.trace.last_seq()
    X.key(inst.wid, "Escape")
    X.key(inst.wid, "Return")
    time.sleep(0.5)
    check(inst.running() and not inst.trace.find(after=mark), "Escape/Return changed the wizard: %r"
          % inst.trace.find(after=mark))

    # The licence viewer.
    mark = inst.trace.last_seq()
    inst.click("btn_EULA")
    inst.wait("enabled", "btn_EULA", "0", after=mark)
    viewer = Dialog("eulaTxt", harness.VIEWER["eulaTxt"])
    ctx.screenshot("eula")
    viewer.click("btn_close")
    inst.wait("enabled", "btn_EULA", "1", after=mark)
    inst.wait("dialog", "eulaTxt", "hidden", after=mark)
    mark = inst.trace.last_seq()
    inst.click("btn_EULA")
    inst.wait("dialog", "eulaTxt", "shown", after=mark)
    check(Dialog("eulaTxt", harness.VIEWER["eulaTxt"]).wid == viewer.wid, "the viewer came back as a new window")
    check(len(inst.trace.find("dialog", "eulaTxt", "created")) == 1, "the viewer was created twice")
    viewer.click("btn_close")
    inst.wait("enabled", "btn_EULA", "1", after=mark)

    # The shell's folder browser opens (after the DLL search was narrowed);
    # cancelling it changes nothing.
    inst.click("btn_show_more")
    inst.wait("visible", "btn_hide_more", "1")
    mark = inst.trace.last_seq()
    inst.click("btn_select_dir")
    browser = X.wait_window("^Browse for Folder$", timeout=20)
    ctx.screenshot("folder-browser")
    X.run("xdotool", "key", "--window", str(browser), "Escape")
    deadline = time.monotonic() + 10
    while X.find_windows("^Browse for Folder$", visible=True) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not X.find_windows("^Browse for Folder$", visible=True), "the folder browser did not close")
    check(not inst.trace.find("text", "edit_dir", after=mark), "cancelling the folder browser changed edit_dir")

    # The quit confirmation: Annuler, then its close button, keep the wizard.
    for button in ("btn_cancel", "btn_close"):
        mark = inst.trace.last_seq()
        inst.click("btn_close")
        inst.wait("enabled", "btn_close", "0", after=mark)
        inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
        confirm = Dialog("SmartMessageBox", harness.MESSAGE_BOX)
        if button == "btn_cancel":
            ctx.screenshot("quit-confirmation")
        confirm.click(button)
        inst.wait("enabled", "btn_close", "1", after=mark)
        inst.wait("dialog", "SmartMessageBox", "hidden", after=mark)
        check(inst.running(), "the wizard ended after %s" % button)
    quit_with_confirmation(inst)


def scenario_install_through_proxy(ctx):
    """With the user's proxy settings naming the test proxy (a real
    tinyproxy), the whole installation goes through it: the update lookup,
    both reports and the package each by a CONNECT tunnel that the proxy
    logged, with the certificates verified end to end (the installer trusts
    only the test CA), and the installation succeeds. An environment proxy
    variable that points at nothing steers none of it."""
    check(ctx.args.proxy and ctx.args.proxy_log, "this scenario needs --proxy and --proxy-log")
    base = ctx.folder("ThroughProxy")
    try:
        log_start = os.path.getsize(ctx.args.proxy_log)
    except FileNotFoundError:
        log_start = 0
    with harness.ProxySettings(ctx.prefix, proxy=ctx.args.proxy):
        inst = ctx.start("install", env={"HTTPS_PROXY": "http://127.0.0.1:9", "ALL_PROXY": "http://127.0.0.1:9"})
        inst.click("btn_show_more")
        inst.wait("visible", "btn_hide_more", "1")
        inst.set_folder(base)
        mark = inst.trace.last_seq()
        inst.click("btn_install")
        wait_page(inst, 2, after=mark, timeout=120)
        ctx.screenshot("page2")
        deadline = time.monotonic() + 30
        while len(ctx.standins.requests("report", "/install_end")) < 1 and time.monotonic() < deadline:
            time.sleep(0.1)
    check_installed(ctx, base)
    check_reports(ctx, success=True)
    with open(ctx.args.proxy_log, encoding="utf-8", errors="replace") as f:
        f.seek(log_start)
        tunnels = re.findall(r"\): CONNECT (\S+) ", f.read())
    update, report = ctx.args.update_host, ctx.args.report_host
    expected = [report, update, ctx.args.download_host, report]  # the job's order
    check(tunnels == expected, "tunnels through the proxy: %r, expected %r" % (tunnels, expected))


def scenario_folder_checks(ctx):
    """Only a folder that is what it seems passes the check: an install folder
    that is a link to another folder, and base folders that are relative to
    the current folder or drive (each names an existing folder here), get the
    folder warning; no probe file is written through the link and no install
    folder is made anywhere."""
    # Should a check let one through, the job fails for want of a package
    # before it touches any folder.
    ctx.standins.down("download")
    victim = ctx.folder("Victim")
    with open(ctx.prefix.host_path(victim + "\\keep.txt"), "w") as f:
        f.write("another user's file")
    link_base = ctx.folder("LinkBase")
    # A host symbolic link shows in Wine as a reparse point, like a junction.
    os.symlink(ctx.prefix.host_path(victim), ctx.prefix.host_path(link_base + "\\Marrowtide"))
    cwd = ctx.folder("cwd")
    ctx.folder("cwd\\apps")
    rooted = ctx.folder("rooted")
    cases = [
        ("link", link_base),
        ("dot", "."),
        ("relative", "apps"),
        ("drive-relative", "C:apps"),
        ("rooted", rooted[2:]),  # "\\marrowtide-e2e\\rooted": the root of the current drive
    ]
    inst = ctx.start("folder-checks", cwd=ctx.prefix.host_path(cwd))
    inst.click("btn_show_more")
    inst.wait("visible", "btn_hide_more", "1")
    for i, (label, text) in enumerate(cases):
        inst.set_folder(text)
        check_folder_warning(ctx, inst, label, shown_before=i)
    for folder in (victim, cwd, cwd + "\\apps", rooted):
        entries = sorted(os.listdir(ctx.prefix.host_path(folder)))
        expected = {victim: ["keep.txt"], cwd: ["apps"]}.get(folder, [])
        check(entries == expected, "%s holds %r, expected %r" % (folder, entries, expected))
    with open(ctx.prefix.host_path(victim + "\\keep.txt")) as f:
        check(f.read() == "another user's file", "the file behind the link changed")
    check(not ctx.standins.requests("report", "/install_start"), "an installation started")
    quit_with_confirmation(inst)


def installation_that_ends_slowly(ctx, label, succeed, report_delay):
    """An installer whose download failed (or whose installation succeeded)
    and whose end report the stand-ins hold back report_delay seconds:
    returns it once the outcome shows, with the job still finishing."""
    ctx.standins.reset()
    if succeed:
        ctx.serve_package()
    else:
        ctx.standins.down("download")
    ctx.standins.route("report", "/install_end", delay=report_delay, body=b"ok")
    inst = ctx.start(label)
    base = ctx.folder(label)
    mark = install_into(inst, base)
    if succeed:
        wait_page(inst, 2, after=mark, timeout=120)
    else:
        failed = inst.wait("status", "MarrowtideSetup", "-2", after=mark, timeout=90)
        inst.wait("visible", "btn_close", "1", after=failed.seq)
    return inst, base


def scenario_quit_after_outcome(ctx):
    """Once the outcome shows the job still finishes (after a failure the
    download guide and the end report, after a success the end report), here
    slowly (the stand-ins hold the end report back): quitting with the close
    button's "Oui" or Alt+F4 after a failure, or with btn_exec after a
    success, hides the wizard at once, the process still running, and the
    process ends with 0 only once the job has ended."""
    delay = 8  # below the end report's 10 s time limit
    for way, succeed in (("button", False), ("alt+F4", False), ("btn_exec", True)):
        inst, base = installation_that_ends_slowly(ctx, "quit-" + way.replace("+", ""), succeed, delay)
        mark = inst.trace.last_seq()
        if way == "button":
            inst.click("btn_close")
            inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
            Dialog("SmartMessageBox", harness.MESSAGE_BOX).click("btn_ok")
        elif way == "alt+F4":
            X.key(inst.wid, "alt+F4")
        else:
            inst.click("btn_exec")
        hidden = inst.wait("window", "MarrowtideSetup", "hidden", after=mark, timeout=5)
        check(inst.running(), "%s: the process ended with the window, before its job" % way)
        deadline = time.monotonic() + 6
        while X.find_windows("^(MarrowtideSetup|SmartMessageBox)$", visible=True) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(not X.find_windows("^(MarrowtideSetup|SmartMessageBox)$", visible=True),
              "%s: a window of the installer is still shown" % way)
        code = inst.exit_code(timeout=60)
        ended = time.time()
        check(code == 0, "%s: exit code %d" % (way, code))
        ends = ctx.standins.requests("report", "/install_end")
        check(len(ends) == 1, "%s: %d end reports" % (way, len(ends)))
        # The job's last step is the end report: the process outlived the
        # stand-ins' pause before the answer (a second of slack for clocks).
        check(ended >= ends[0]["time"] + delay - 1,
              "%s: the process ended %.1fs after the end report was sent, before its answer"
              % (way, ended - ends[0]["time"]))
        check(not inst.trace.find("window", "MarrowtideSetup", "shown", after=hidden.seq),
              "%s: the wizard came back" % way)
        if succeed:
            product = X.wait_window(r"^Marrowtide 7\.3\.0 - ", timeout=30)
            check(X.name(product) == "Marrowtide 7.3.0 - %s\\Marrowtide" % base, "product window %r" % X.name(product))
            ctx.prefix.kill("Marrowtide.exe")


def start_other_program(ctx):
    """Starts the product's stand-in from the package, renamed so that an
    installation does not stop it: another program the user works in.
    Returns its X window once it is in front."""
    other = os.path.join(ctx.work, "other")
    os.makedirs(other)
    with zipfile.ZipFile(ctx.args.package) as z, open(os.path.join(other, "Other.exe"), "wb") as f:
        f.write(z.read("Marrowtide.exe"))
    ctx.others.append(subprocess.Popen(["wine", os.path.join(other, "Other.exe")], cwd=other,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True))
    wid = X.wait_window(r"^Marrowtide 7\.3\.0 - ", timeout=30)
    wait_in_front(ctx, OTHER_CLASS)
    return wid


def wait_in_front(ctx, window_class, timeout=10):
    deadline = time.monotonic() + timeout
    while ctx.in_front() != window_class and time.monotonic() < deadline:
        time.sleep(0.1)
    check(ctx.in_front() == window_class, "%r is in front, not %s" % (ctx.in_front(), window_class))


def scenario_squatted_name(ctx):
    """Another program that took the installer's one-at-a-time name first,
    with the default access list or with an empty one that lets nobody in,
    never keeps the installer out: the wizard shows each time."""
    for mode in ("default", "empty"):
        squatter = subprocess.Popen(["wine", ctx.args.name_squatter, mode], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        ctx.others.append(squatter)
        line = squatter.stdout.readline().decode(errors="replace").strip()
        check(line == "ready", "%s: the squatter did not take the name (%r, exit %r)"
              % (mode, line, squatter.poll()))
        inst = ctx.start("squatted-" + mode)  # fails unless the wizard shows
        check(inst.running(), "%s: the installer ended" % mode)
        check(X.find_windows("^MarrowtideSetup$") == [inst.wid], "%s: wizard windows %r"
              % (mode, X.find_windows("^MarrowtideSetup$")))
        quit_with_confirmation(inst)
        squatter.kill()
        squatter.wait(timeout=30)


def scenario_second_start(ctx):
    """While an installer runs, a second start ends at once with 0 and shows
    no window; the first wizard comes to the front, from behind another
    program and from its minimised state (restored), stays the only one and
    finishes its installation."""
    base = ctx.folder("Single")
    # Slower still: the download outlasts the second starts by far, so only
    # they can have brought the wizard back.
    ctx.serve_package(rate=150 * 1024)
    first = ctx.start("first")
    mark = install_into(first, base)
    first.wait("status", "MarrowtideSetup", "2", after=mark)
    other = None
    for state in ("minimised", "behind another program"):
        if state == "minimised":
            first.click("btn_hide")
            before = first.wait("window", "MarrowtideSetup", "minimized", after=mark)
            check(X.iconic(first.wid), "the first wizard is not minimised")
            other = start_other_program(ctx)
        else:
            X.click(other, 60, 60)
            wait_in_front(ctx, OTHER_CLASS)
        second = ctx.start("second-" + state.split()[0], wait_shown=False)
        code = second.exit_code(timeout=30)
        check(code == 0, "%s: the second start ended with %d" % (state, code))
        check(not second.trace.find("window"), "%s: the second start showed a window: %r"
              % (state, second.trace.find("window")))
        if state == "minimised":
            first.wait("window", "MarrowtideSetup", lambda v: v.startswith("size "), after=before.seq, timeout=10)
            time.sleep(0.3)
            check(not X.iconic(first.wid), "the first wizard was not restored")
        wait_in_front(ctx, WIZARD_CLASS)
        check(X.find_windows("^MarrowtideSetup$") == [first.wid],
              "%s: wizard windows %r" % (state, X.find_windows("^MarrowtideSetup$")))
        check(first.running(), "%s: the first installer ended" % state)
    check(not first.trace.find("select", "wizard_setup_tab", "2"), "the finish came before the second starts")
    wait_page(first, 2, after=mark, timeout=180)
    check_installed(ctx, base)
    check(len(ctx.standins.requests("report", "/install_start")) == 1, "more than one installation started")
    quit_with_confirmation(first)


def tab_to(installer, wid, window, name, limit=12):
    """Presses Tab in the X window wid (the toolkit window whose text is
    `window`) until the keyboard focus reaches the control `name`."""
    seen = []
    for _ in range(limit):
        mark = installer.trace.last_seq()
        X.key(wid, "Tab")
        event = installer.wait("focus", value=window, after=mark, timeout=10)
        seen.append(event.name)
        if event.name == name:
            return event
    raise Failure("Tab never reached %s in %s: %r" % (name, window, seen))


def scenario_keyboard_install(ctx):
    """The keyboard only: Tab to "btn_EULA" and Space open the licence, which
    Escape closes; Tab to "btn_show_more" and Space unfold the panel (the
    focus stays on the toggle's twin); Tab into the folder field and empty
    it, Tab to "btn_install" and Space: the folder warning, which Escape
    closes; Tab back into the field, type a folder, Tab to "btn_install" and
    Space: the installation finishes. On the finish page Tab to "btn_close"
    and Space open the quit confirmation, which Escape closes (the wizard
    stays); Space again, Tab to "Oui" and Space end the installer with 0."""
    base = ctx.folder("Keys")
    inst = ctx.start("keyboard")
    check_edit_dir(inst, DEFAULT_FOLDER)
    check_window(inst, 415)
    tab_to(inst, inst.wid, "MarrowtideSetup", "btn_EULA")
    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    inst.wait("dialog", "eulaTxt", "shown", after=mark)
    viewer = Dialog("eulaTxt", harness.VIEWER["eulaTxt"])
    mark = inst.trace.last_seq()
    X.key(viewer.wid, "Escape")
    inst.wait("dialog", "eulaTxt", "hidden", after=mark)
    inst.wait("enabled", "btn_EULA", "1", after=mark)

    tab_to(inst, inst.wid, "MarrowtideSetup", "btn_show_more")
    ctx.screenshot("keyboard-focus-mark")
    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    inst.wait("visible", "btn_hide_more", "1", after=mark)
    inst.wait("focus", "btn_hide_more", "MarrowtideSetup", after=mark)
    check_window(inst, 475)

    tab_to(inst, inst.wid, "MarrowtideSetup", "edit_dir")
    X.key(inst.wid, "End", "shift+Home", "BackSpace")
    tab_to(inst, inst.wid, "MarrowtideSetup", "btn_install")
    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    inst.wait("dialog", "PathMessageBox", "shown", after=mark)
    warning = Dialog("PathMessageBox", harness.PATH_MESSAGE_BOX)
    mark = inst.trace.last_seq()
    X.key(warning.wid, "Escape")
    inst.wait("dialog", "PathMessageBox", "hidden", after=mark)
    check(not inst.trace.find("select", "wizard_setup_tab", after=mark), "the wizard left page 0")

    tab_to(inst, inst.wid, "MarrowtideSetup", "edit_dir")
    X.type_text(inst.wid, base)
    tab_to(inst, inst.wid, "MarrowtideSetup", "btn_install")
    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    wait_page(inst, 1, after=mark)
    wait_page(inst, 2, after=mark, timeout=120)
    statuses = [e.value for e in inst.trace.find("status", after=mark)]
    check(statuses == ["1", "2", "3", "4", "5", "10"], "statuses %r" % statuses)
    check_window(inst, 339)
    check_installed(ctx, base)

    tab_to(inst, inst.wid, "MarrowtideSetup", "btn_close")
    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
    confirm = Dialog("SmartMessageBox", harness.MESSAGE_BOX)
    ctx.screenshot("keyboard-quit-confirmation")
    mark = inst.trace.last_seq()
    X.key(confirm.wid, "Escape")
    inst.wait("dialog", "SmartMessageBox", "hidden", after=mark)
    inst.wait("enabled", "btn_close", "1", after=mark)
    time.sleep(0.3)
    check(inst.running(), "Escape in the quit confirmation ended the wizard")

    mark = inst.trace.last_seq()
    X.key(inst.wid, "space")
    inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
    confirm = Dialog("SmartMessageBox", harness.MESSAGE_BOX)
    tab_to(inst, confirm.wid, "SmartMessageBox", "btn_ok")
    X.key(confirm.wid, "space")
    code = inst.exit_code()
    check(code == 0, "the installer ended with code %d after 'Oui'" % code)


def shown_children(items):
    """The children a screen reader reads (not invisible), by (name, role)."""
    return {(i["name"], i["role"]): i for i in items[1:] if not i["state"] & harness.STATE_INVISIBLE}


def scenario_accessibility(ctx):
    """From another process, as a screen reader: the wizard's controls with
    their names, roles, states and places; the folder set through the field's
    value and "INSTALLIEREN" pressed through its default action; the progress
    bar's value read while the package downloads, and its changes heard as
    events; the quit confirmation announced as an alert with its message, and
    its "Oui" pressed."""
    a11y = harness.A11y(ctx.args.a11y_client)
    base = ctx.folder("Heard")
    ctx.serve_package(rate=SLOW_RATE)
    inst = ctx.start("accessibility")
    check_window(inst, 415)
    left, top = inst.geometry()[:2]
    items = a11y.list("MarrowtideSetup")
    check(items[0]["role"] == harness.ROLE_CLIENT and items[0]["name"] == "MarrowtideSetup",
          "the client area: %r" % items[0])
    shown = shown_children(items)
    P, F, L = harness.ROLE_PUSHBUTTON, harness.STATE_FOCUSABLE, harness.STATE_LINKED
    expected = [
        # name, role, state bits it has, state bits it has not, value
        ("R\u00e9duire", P, F, harness.STATE_OFFSCREEN, ""),
        ("Fermer", P, F, harness.STATE_OFFSCREEN, ""),
        ("INSTALLIEREN", P, F, harness.STATE_OFFSCREEN | harness.STATE_UNAVAILABLE, ""),
        ("contrat de licence", harness.ROLE_LINK, F | L, harness.STATE_OFFSCREEN, ""),
        ("En cliquant sur 'Installer', vous acceptez le ", harness.ROLE_STATICTEXT, 0, F, ""),
        ("Personnaliser l'Installation", P, F, 0, ""),
        # the folded panel lies below the window
        ("Chemin d'Installation", harness.ROLE_TEXT, harness.STATE_OFFSCREEN, F, DEFAULT_FOLDER),
        ("Parcourir\u2026", P, harness.STATE_OFFSCREEN, F, ""),
    ]
    for name, role, has, has_not, value in expected:
        item = shown.get((name, role))
        check(item is not None, "no %r of role %d among %r" % (name, role, sorted(shown)))
        check(item["state"] & has == has and not item["state"] & has_not, "%r: state %#x" % (name, item["state"]))
        check(item["value"] == value, "%r: value %r" % (name, item["value"]))
    check(shown[("INSTALLIEREN", P)]["action"] == "Appuyer", "the install button's action")
    check(shown[("INSTALLIEREN", P)]["location"] == [left + 198, top + 308, 260, 42],
          "INSTALLIEREN at %r, the window at %d,%d" % (shown[("INSTALLIEREN", P)]["location"], left, top))
    hidden = {(i["name"], i["role"]) for i in items[1:] if i["state"] & harness.STATE_INVISIBLE}
    for other_page in (("", harness.ROLE_PROGRESSBAR), ("MASQUER", P), ("Commencer Maintenant", P)):
        check(other_page in hidden, "%r is not invisible on page 0" % (other_page,))

    answer = a11y.set("MarrowtideSetup", "Chemin d'Installation", harness.ROLE_TEXT, base)
    check(answer["hr"] == 0, "setting the folder: %r" % answer)
    events_path = os.path.join(ctx.work, "events.jsonl")
    watcher = a11y.watch("MarrowtideSetup", 150, events_path)
    try:
        mark = inst.trace.last_seq()
        answer = a11y.do("MarrowtideSetup", "INSTALLIEREN", P)
        check(answer["hr"] == 0, "the default action: %r" % answer)
        wait_page(inst, 1, after=mark)
        values = []
        deadline = time.monotonic() + 120
        while not inst.trace.find("select", "wizard_setup_tab", "2", after=mark):
            check(time.monotonic() < deadline, "the installation did not finish; values read %r" % values)
            value = a11y.value("MarrowtideSetup", "", harness.ROLE_PROGRESSBAR, check_rc=False)
            if value is not None:
                values.append(value)
            time.sleep(0.1)
        check(all(re.fullmatch(r"\d+%", v) for v in values), "progress values %r" % values)
        read = [int(v[:-1]) for v in values]
        check(any(5 < p < 85 for p in read), "no value read during the download: %r" % read)
        check(read == sorted(read), "the values read go backwards: %r" % read)
        check_installed(ctx, base)

        mark = inst.trace.last_seq()
        a11y.do("MarrowtideSetup", "Fermer", P)
        inst.wait("dialog", "SmartMessageBox", "shown", after=mark)
        dialog = a11y.list("SmartMessageBox")
        message = "Voulez-vous quitter le programme d'installation maintenant ?"
        check(dialog[0]["role"] == harness.ROLE_ALERT and dialog[0]["name"] == message,
              "the quit confirmation: %r" % dialog[0])
        buttons = {name for (name, role) in shown_children(dialog) if role == P}
        check(buttons == {"Fermer", "Oui", "Annuler"}, "its buttons: %r" % buttons)
        deadline = time.monotonic() + 10
        while not any(e["event"] == harness.EVENT_SYSTEM_ALERT and e["window"] == "SmartMessageBox"
                      for e in a11y.events(events_path)):
            check(time.monotonic() < deadline, "no alert was raised for the quit confirmation")
            time.sleep(0.1)
    finally:
        watcher.kill()
        watcher.wait(timeout=30)

    events = a11y.events(events_path)
    progress = [e["value"] for e in events if e["event"] == harness.EVENT_OBJECT_VALUECHANGE
                and e["role"] == harness.ROLE_PROGRESSBAR]
    # Each event is read when it arrives, so a value may already be a later one;
    # the last is the bar's last value.
    last = inst.trace.find("value", "slr_progress")[-1].value + "%"
    check(len(progress) >= 5 and progress[-1] == last, "progress value events %r, the bar's last value %s"
          % (progress, last))
    check(any(5 < int(v[:-1]) < 85 for v in progress), "no value event during the download: %r" % progress)
    check(any(e["event"] == harness.EVENT_OBJECT_REORDER and e["window"] == "MarrowtideSetup" and e["child"] == 0
              for e in events), "no page change was announced")
    check(any(e["event"] == harness.EVENT_OBJECT_NAMECHANGE and e["role"] == harness.ROLE_STATICTEXT
              and e["name"].endswith("%") for e in events), "the progress text's changes were not announced")
    a11y.do("SmartMessageBox", "Oui", P)
    code = inst.exit_code()
    check(code == 0, "the installer ended with code %d after 'Oui'" % code)


SCENARIOS = {
    "install_success": scenario_install_success,
    "install_through_proxy": scenario_install_through_proxy,
    "download_failure": scenario_download_failure,
    "unpack_failure": scenario_unpack_failure,
    "page0_dialogs": scenario_page0_dialogs,
    "folder_checks": scenario_folder_checks,
    "quit_after_outcome": scenario_quit_after_outcome,
    "second_start": scenario_second_start,
    "squatted_name": scenario_squatted_name,
    "keyboard_install": scenario_keyboard_install,
    "accessibility": scenario_accessibility,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--foreground", required=True, help="foreground_window.exe")
    parser.add_argument("--a11y-client", help="a11y_client.exe, for the accessibility scenario")
    parser.add_argument("--name-squatter", help="name_squatter.exe, for the squatted_name scenario")
    parser.add_argument("--package", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--web-host", required=True, help="host:port the installer was built with")
    parser.add_argument("--download-host", required=True, help="host:port the installer was built with")
    parser.add_argument("--update-host", help="host:port the installer was built with")
    parser.add_argument("--report-host", help="host:port the installer was built with")
    parser.add_argument("--proxy", help="host:port of the test proxy (install_through_proxy)")
    parser.add_argument("--proxy-log", help="host path of that proxy's log")
    args = parser.parse_args()
    ctx = Context(args)
    try:
        ctx.clean()
        SCENARIOS[args.scenario](ctx)
    except Failure as e:
        print("FAIL: %s" % e)
        traceback.print_exc()
        try:
            ctx.screenshot("failure")
        except Failure:
            pass
        print("trace and screenshots: %s" % ctx.work)
        return 1
    finally:
        ctx.finish()
    print("ok: %s" % args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
