#!/usr/bin/env python3
"""The benchmark's driver (scripts/bench.sh builds what it needs and runs it
inside the build folder's test environment): measures the installer's six
figures against references measured in the same run on the same machine and
prints one table.

  run_bench.py --build BUILD_DIR --control-port N [--runs 5] [--only 1,2,...] [--keep]

Every timed figure is measured --runs times, each time together with its
reference, and reported as the median of the per-run ratios with their min and
max: the machine is shared, and a ratio taken within one run cancels most of
what the neighbours do to both sides.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import xmap  # noqa: E402

MIB = 1 << 20
DOWNLOAD_PATH = "/products/marrowtide.zip"
# The waits that the installer's design prescribes, subtracted from the
# install time: the pause that ends every DownloadToFile call, the pause after
# every refused update lookup, and the settling pause of the registry step.
DOWNLOAD_CALL_WAIT_S = 1.0
LOOKUP_RETRY_WAIT_S = 1.0
REGISTRY_SETTLE_S = 0.5
# The install records of the registry step (32-bit view).
RECORD_KEYS = (r"HKLM\Software\Marrowtide",
               r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Marrowtide")


class BenchError(Exception):
    pass


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- environment

class Env:
    """Paths of one benchmark build and the helpers to run things in it."""

    def __init__(self, build, control_port):
        self.build = os.path.abspath(build)
        self.prefix = os.environ["WINEPREFIX"]
        self.control_port = control_port
        self.setup = os.path.join(self.build, "ui", "MarrowtideSetup.exe")
        self.tools = os.path.join(self.build, "bench")
        self.packages = os.path.join(self.build, "bench", "package")
        self.certs = os.path.join(self.build, "testca")
        self.work = os.path.join(self.prefix, "drive_c", "marrowtide-bench")
        self.download_url = None

    def tool(self, name):
        return os.path.join(self.tools, name)

    def package(self, kind):
        return os.path.join(self.packages, "bench-%s.zip" % kind)

    def windows_path(self, host_path):
        """C:\\... for a path inside the prefix's drive_c, Z:\\... otherwise."""
        drive_c = os.path.realpath(os.path.join(self.prefix, "drive_c"))
        real = os.path.realpath(host_path)
        if real == drive_c or real.startswith(drive_c + os.sep):
            return "C:" + real[len(drive_c):].replace("/", "\\")
        return "Z:" + real.replace("/", "\\")

    def scratch(self, name):
        """An empty folder for one measurement (host path), inside the prefix
        so that Windows and host programs write to the same file system."""
        path = os.path.join(self.work, name)
        remove(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def control(self, method, path):
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.control_port, path),
                                     data=b"" if method == "POST" else None, method=method)
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.read()


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def wine(args, timeout=300, env=None):
    r = subprocess.run(["wine"] + args, capture_output=True, timeout=timeout, env=env)
    if r.returncode != 0:
        raise BenchError("wine %s failed (%d): %s" % (" ".join(args), r.returncode,
                                                     r.stderr.decode(errors="replace")[-800:]))
    return r.stdout.decode(errors="replace")


def fields(text):
    """name=value pairs of a bench program's report line."""
    return {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", text)}


def timed(args, **kwargs):
    """Wall-clock seconds of a host command, which must succeed."""
    start = time.perf_counter()
    r = subprocess.run(args, capture_output=True, **kwargs)
    seconds = time.perf_counter() - start
    if r.returncode != 0:
        raise BenchError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")))
    return seconds


def tree_bytes(path):
    total = 0
    count = 0
    for dirpath, _, files in os.walk(path):
        for name in files:
            total += os.path.getsize(os.path.join(dirpath, name))
            count += 1
    return total, count


# ---------------------------------------------------------------- figures

class Figure:
    """One row of the table. ours/reference hold one value per run; ratio is
    computed per run (ours over reference, or reference over ours for
    throughputs) so that both sides of a ratio share the same moment."""

    def __init__(self, number, title, unit, goal_text, goal_ok, show):
        self.number, self.title, self.unit = number, title, unit
        self.goal_text, self.goal_ok, self.show = goal_text, goal_ok, show
        self.ours, self.reference, self.ratios = [], [], []
        self.notes = []
        self.error = None

    def add(self, ours, reference, ratio):
        self.ours.append(ours)
        self.reference.append(reference)
        self.ratios.append(ratio)

    @staticmethod
    def spread(values, show):
        if not values:
            return "-"
        text = show(statistics.median(values))
        if len(values) > 1 and min(values) != max(values):
            text += " [%s..%s]" % (show(min(values)), show(max(values)))
        return text

    def row(self):
        if self.error and not self.ratios:
            return [str(self.number), self.title, "not measured: " + self.error, "", "", self.goal_text, "-"]
        ratio = statistics.median(self.ratios)
        return [str(self.number), self.title, self.spread(self.ours, self.show),
                self.spread(self.reference, self.show),
                self.spread(self.ratios, lambda r: "%.2fx" % r), self.goal_text,
                "yes" if self.goal_ok(ratio) else "NO"]


def seconds(v):
    return "%.2f s" % v


def mb_per_s(v):
    return "%.0f MB/s" % v


def mib(v):
    return "%.2f MiB" % (v / MIB)


def unpack_once(env, kind):
    """Our extraction under Wine and bsdtar on the host, of the same ZIP into
    an empty folder of the same file system. Returns (ours s, bsdtar s, bytes)."""
    package = env.package(kind)
    ours_dir = env.scratch("unpack-ours")
    out = wine([env.tool("unpack_bench.exe"), env.windows_path(package), env.windows_path(ours_dir)])
    ours = fields(out)["seconds"]
    ours_bytes, ours_files = tree_bytes(ours_dir)
    remove(ours_dir)
    native_dir = env.scratch("unpack-native")
    os.makedirs(native_dir)
    native = timed(["bsdtar", "-x", "-f", package, "-C", native_dir])
    native_bytes, native_files = tree_bytes(native_dir)
    remove(native_dir)
    if (ours_bytes, ours_files) != (native_bytes, native_files):
        raise BenchError("the two extractions differ: %d files, %d bytes against %d files, %d bytes"
                         % (ours_files, ours_bytes, native_files, native_bytes))
    return ours, native, ours_bytes


def download_once(env):
    """DownloadToFile under Wine and curl on the host, of the same package
    from the same loopback stand-in. Returns (ours s, curl s, bytes)."""
    target = env.scratch("download") + ".zip"
    out = wine([env.tool("download_bench.exe"), env.download_url, env.windows_path(target)])
    report = fields(out)
    size = os.path.getsize(target)
    remove(target)
    # time_total: from the start of the transfer (name lookup, connection,
    # handshake) to its last byte, as the Windows side measures it.
    r = subprocess.run(["curl", "-sS", "--fail", "--cacert", os.path.join(env.certs, "ca.pem"), "-o", target,
                        "-w", "%{time_total}", env.download_url], capture_output=True, timeout=300)
    if r.returncode != 0:
        raise BenchError("curl failed: %s" % r.stderr.decode(errors="replace"))
    native = float(r.stdout)
    native_size = os.path.getsize(target)
    remove(target)
    if size != native_size:
        raise BenchError("DownloadToFile wrote %d bytes, curl %d" % (size, native_size))
    return report["seconds"], native, size


def first_window_once(exe, title, env):
    """Seconds from the start of `wine exe` to its window named title being
    mapped on the display; the program is then ended (it was started here)."""
    with xmap.MapWatch() as watch:
        start = time.monotonic()
        process = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            mapped = watch.wait_for("^%s$" % re.escape(title), timeout=60)
        finally:
            process.kill()
            process.wait(timeout=30)
    return mapped - start


class Keeper:
    """A window of our own that stays open while first windows are timed:
    Wine starts its desktop process (explorer.exe) for the first window of a
    session and ends it after the last one closes, which would put the
    desktop's start, which Windows never pays, into whichever program runs
    first."""

    TITLE = "MarrowtideBenchKeeper"

    def __init__(self, env):
        with xmap.MapWatch() as watch:
            self.process = subprocess.Popen(["wine", env.tool("bare_window.exe"), "keeper"],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, start_new_session=True)
            watch.wait_for("^%s$" % self.TITLE, timeout=60)

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=30)
        wait_gone(self.TITLE)


def wait_gone(title, timeout=10):
    """Waits until no window of that name is left (the killed program's
    windows go with its process)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)], capture_output=True)
        if not r.stdout.strip():
            return
        time.sleep(0.05)


def exe_size(env):
    stripped = os.path.join(env.work, "MarrowtideSetup.stripped.exe")
    os.makedirs(env.work, exist_ok=True)
    subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, env.setup], check=True)
    size = os.path.getsize(stripped)
    remove(stripped)
    return size


# ---------------------------------------------------------------- install runs

def load_harness():
    """The end-to-end tests' harness (tests/e2e/harness.py): its UI trace
    reader, its display helpers and the wizard's click positions."""
    path = os.path.join(SOURCE, "tests", "e2e")
    if not os.path.isfile(os.path.join(path, "harness.py")):
        raise BenchError("tests/e2e/harness.py is missing: the installer cannot be driven")
    sys.path.insert(0, path)
    import harness
    return harness


def proc_peak(name):
    """VmHWM (bytes) of this prefix's host process running the named Windows
    program, as Linux counts it: the check that Wine's figure is a real one."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            # Wine gives the process the Windows command line: the program
            # first (the launcher names it too, but later).
            program = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")[0]
            if not program.lower().endswith(name.lower().encode()):
                continue
            environ = open("/proc/%s/environ" % pid, "rb").read().split(b"\0")
            if ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode() not in environ:
                continue
            for line in open("/proc/%s/status" % pid):
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        except OSError:
            continue
    return None


class InstallRun:
    """One installation by the real MarrowtideSetup.exe under Wine, started
    through the working-set launcher and driven as a user drives it."""

    def __init__(self, env, harness):
        self.env, self.h = env, harness

    def run(self):
        env, h = self.env, self.h
        log_dir = env.scratch("install-run")
        os.makedirs(log_dir)
        report = os.path.join(log_dir, "peak.txt")
        stderr_path = os.path.join(log_dir, "installer.stderr.txt")
        env.control("POST", "/reset")
        # The install records are looked for afterwards: only a run that wrote
        # them went through the registry step and its settling pause.
        prefix = h.Prefix()
        for key in RECORD_KEYS:
            prefix.reg_delete(key)
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen(
                ["wine", env.tool("peak_working_set.exe"), env.windows_path(report), env.windows_path(env.setup)],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                env=dict(os.environ, WINEDEBUG=h.WINE_TRACE), start_new_session=True)
            try:
                return self._drive(process, stderr_path, report)
            finally:
                if process.poll() is None:
                    open(report + ".stop", "w").close()
                    try:
                        process.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait(timeout=30)

    def _drive(self, process, stderr_path, report):
        env, h = self.env, self.h
        trace = h.Trace(stderr_path)
        shown = trace.wait("window", "MarrowtideSetup", "shown", timeout=60, process=process)
        wid = h.X.wait_window("^MarrowtideSetup$")
        proposed = [e.value for e in trace.find("text", "edit_dir") if e.seq < shown.seq]
        if not proposed:
            raise BenchError("the wizard proposed no install folder")
        folder = proposed[-1] + "\\Marrowtide"
        host_folder = h.Prefix().host_path(folder)
        remove(host_folder)  # a first installation, into nothing, like the reference
        mark = trace.last_seq()
        start = time.monotonic()
        h.X.click(wid, *h.WIZARD["btn_install"])
        finished = None
        while finished is None:
            found = trace.find("select", "wizard_setup_tab", "2", after=mark)
            if found:
                finished = time.monotonic()
                break
            if process.poll() is not None or time.monotonic() - start > 600:
                raise BenchError("the installer did not reach its finish page; last events: %s"
                                 % trace.events[-12:])
            time.sleep(0.005)
        elapsed = finished - start
        statuses = [e.value for e in trace.find("status", "MarrowtideSetup", after=mark)]
        if "10" not in statuses:
            raise BenchError("the installation did not succeed: statuses %s" % statuses)
        host_peak = proc_peak("MarrowtideSetup.exe")
        downloads = int(env.control("GET", "/requests/count?service=download&path=" + DOWNLOAD_PATH))
        lookups = int(env.control("GET", "/requests/count?service=update&path=/getversion"))
        waits = downloads * DOWNLOAD_CALL_WAIT_S + max(0, lookups - 1) * LOOKUP_RETRY_WAIT_S
        registered = h.Prefix().reg_key_exists(RECORD_KEYS[0])
        if registered:
            waits += REGISTRY_SETTLE_S
        installed_bytes, installed_files = tree_bytes(host_folder)
        open(report + ".stop", "w").close()
        process.wait(timeout=60)
        peak = fields(open(report).read())
        remove(host_folder)
        return {"elapsed": elapsed, "waits": waits, "downloads": downloads, "lookups": lookups,
                "registered": registered,
                "peak": peak.get("peak_working_set", 0), "samples": peak.get("samples", 0),
                "host_peak": host_peak, "bytes": installed_bytes, "files": installed_files}


def bare_peak(env):
    """The peak working set of the bare window program, shown for a moment:
    what any window of Wine's costs before a program does anything."""
    report = os.path.join(env.scratch("bare-peak"), "peak.txt")
    os.makedirs(os.path.dirname(report))
    with xmap.MapWatch() as watch:
        process = subprocess.Popen(["wine", env.tool("peak_working_set.exe"), env.windows_path(report),
                                    env.windows_path(env.tool("bare_window.exe"))],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        watch.wait_for("^MarrowtideBenchBareWindow$", timeout=60)
    time.sleep(1)
    open(report + ".stop", "w").close()
    process.wait(timeout=60)
    return fields(open(report).read())["peak_working_set"]


def install_reference_once(env):
    """The physical limit of an installation on this machine: curl -o of the
    package from the same stand-in, then bsdtar -x of it into an empty folder."""
    target = env.scratch("reference") + ".zip"
    folder = env.scratch("reference")
    os.makedirs(folder)
    download = timed(["curl", "-sS", "--fail", "--cacert", os.path.join(env.certs, "ca.pem"), "-o", target,
                      env.download_url])
    unpack = timed(["bsdtar", "-x", "-f", target, "-C", folder])
    remove(target)
    remove(folder)
    return download + unpack


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--download-port", type=int, required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="1,2,3,4,5,6", help="figures to measure, e.g. 2,3")
    parser.add_argument("--no-awake", action="store_true",
                        help="let idle processors sleep (see Awake); the figures then depend on the machine's load")
    args = parser.parse_args()
    awake = None if args.no_awake else Awake()
    try:
        measure(args)
    finally:
        if awake:
            awake.stop()


def measure(args):
    only = {int(x) for x in args.only.split(",")}
    env = Env(args.build, args.control_port)
    env.download_url = "https://127.0.0.1:%d%s" % (args.download_port, DOWNLOAD_PATH)
    os.makedirs(env.work, exist_ok=True)

    figures = {
        1: Figure(1, "install time, click to finish page", "s", "<= 1.30x", lambda r: r <= 1.3, seconds),
        21: Figure(2, "unpack throughput, deflate", "MB/s", ">= 0.80x", lambda r: r >= 0.8, mb_per_s),
        22: Figure(2, "unpack throughput, stored", "MB/s", ">= 0.80x", lambda r: r >= 0.8, mb_per_s),
        3: Figure(3, "download throughput", "MB/s", ">= 0.80x", lambda r: r >= 0.8, mb_per_s),
        4: Figure(4, "time to first window", "s", "<= 1.50x", lambda r: r <= 1.5, seconds),
        5: Figure(5, "MarrowtideSetup.exe stripped", "MiB", "<= 1.00x", lambda r: r <= 1.0, mib),
        6: Figure(6, "peak working set, installing", "MiB", "<= 1.00x", lambda r: r <= 1.0, mib),
    }
    extra = []
    harness = None
    if only & {1, 6}:
        try:
            harness = load_harness()
        except BenchError as e:
            for n in (1, 6):
                figures[n].error = str(e)

    if 5 in only:
        size = exe_size(env)
        figures[5].add(size, 3 * MIB, size / (3 * MIB))
    log("package: " + open(os.path.join(env.packages, "bench-package.txt")).read().strip().replace("\n", "; "))

    for run in range(1, args.runs + 1):
        log("run %d of %d" % (run, args.runs))
        if 2 in only:
            for kind, n in (("deflate", 21), ("stored", 22)):
                ours, native, size = unpack_once(env, kind)
                figures[n].add(size / ours / 1e6, size / native / 1e6, native / ours)
        if 3 in only:
            ours, native, size = download_once(env)
            figures[3].add(size / ours / 1e6, size / native / 1e6, native / ours)
        if 4 in only:
            programs = {"ours": (env.setup, "MarrowtideSetup"),
                        "bare": (env.tool("bare_window.exe"), "MarrowtideBenchBareWindow")}
            seen = {}
            keeper = Keeper(env)
            try:
                # Alternate which goes first, so that neither always follows the other.
                for which in (("ours", "bare") if run % 2 else ("bare", "ours")):
                    exe, title = programs[which]
                    seen[which] = first_window_once(exe, title, env)
                    wait_gone(title)
            finally:
                keeper.stop()
            figures[4].add(seen["ours"], seen["bare"], seen["ours"] / seen["bare"])
        if harness and only & {1, 6}:
            reference = install_reference_once(env)
            result = InstallRun(env, harness).run()
            net = result["elapsed"] - result["waits"]
            figures[1].add(net, reference, net / reference)
            figures[6].add(result["peak"], 40 * MIB, result["peak"] / (40 * MIB))
            extra.append("run %d: install %.2f s on screen, %.1f s of prescribed waits subtracted (%d download "
                         "call(s), %d lookup(s), registry step %s); %d files, %d bytes installed; peak working set %s from %d "
                         "samples, Linux VmHWM of the same process %s"
                         % (run, result["elapsed"], result["waits"], result["downloads"], result["lookups"],
                            "ran" if result["registered"] else "not run",
                            result["files"], result["bytes"], mib(result["peak"]), result["samples"],
                            mib(result["host_peak"]) if result["host_peak"] else "not found"))

    if 6 in only and harness:
        extra.append("for comparison, the peak working set of the bare window program under Wine: %s"
                     % mib(bare_peak(env)))

    rows = [["#", "figure", "ours (median [min..max])", "reference", "ratio", "goal", "met"]]
    for key in (1, 21, 22, 3, 4, 5, 6):
        if key in figures and (key in only or key // 10 in only):
            rows.append(figures[key].row())
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    print()
    print("Marrowtide benchmark: %d run(s), load average before: %s, idle processors %s"
          % (args.runs, " ".join(LOAD_BEFORE), "allowed to sleep" if args.no_awake else "kept awake"))
    for i, row in enumerate(rows):
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print("references: 1 curl -o + bsdtar -x of the same package; 2 bsdtar -x of the same ZIP; 3 curl from the "
          "same stand-in; 4 a bare Win32 window program started the same way; 5 and 6 the goal itself")
    for line in extra:
        print(line)
    print("load average after (the busy loops count in it): %s" % " ".join(load()))


class Awake:
    """One busy loop per processor at the idle scheduling class (SCHED_IDLE):
    it runs only when nothing else wants the processor, and keeps it from
    sleeping. Every Wine call that goes through the wineserver wakes another
    process; on this virtual machine, waking a sleeping processor costs tens
    of microseconds, which made the same Windows program up to four times
    slower on a quiet machine than on a busy one, while the native references,
    which rarely wait on another process, hardly changed. With the processors
    kept awake both sides are measured as on a busy machine, and two runs
    agree whatever the neighbours do."""

    def __init__(self):
        self.processes = []
        for cpu in range(os.cpu_count() or 1):
            self.processes.append(subprocess.Popen(
                ["chrt", "--idle", "0", "taskset", "-c", str(cpu), "sh", "-c", "while :; do :; done"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self):
        for process in self.processes:  # only the loops started here, by their ids
            process.kill()
            process.wait(timeout=30)


def load():
    return open("/proc/loadavg").read().split()[0:3]


LOAD_BEFORE = load()

if __name__ == "__main__":
    try:
        main()
    except BenchError as e:
        print("bench: FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
