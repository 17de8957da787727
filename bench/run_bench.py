#!/usr/bin/env python3
"""The benchmark's driver (scripts/bench.sh builds what it needs and runs it
inside the build folder's test environment): measures the installer's six
figures against references measured in the same run on the same machine and
prints one table.

  run_bench.py --build BUILD_DIR --control-port N --download-port N --peers PEERS_DIR --shipped EXE
               [--runs 5] [--only 1,2,...] [--no-awake]

Every timed figure is measured --runs times, each time together with its
references, and reported as the median of the per-run ratios with their min and
max: the machine is shared, and a ratio taken within one run cancels most of
what the neighbours do to both sides.

Figures 1 to 3 have two references each: the Windows peer (curl.exe and
bsdtar.exe of PEERS_DIR, scripts/build-peers.sh) under the same Wine, in the
same prefix, against the same stand-in and package, which is what a Windows
user would run instead; and the native Linux tool, the physical limit of the
machine. Every output of every side is checked against the package before its
time counts, so a side that fails or writes less cannot make a ratio look good.
"""

import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import zipfile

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

    def __init__(self, build, control_port, peers):
        self.build = os.path.abspath(build)
        self.peers = os.path.abspath(peers)
        self.prefix = os.environ["WINEPREFIX"]
        self.control_port = control_port
        self.setup = os.path.join(self.build, "ui", "MarrowtideSetup.exe")
        self.shipped = None  # the release configuration's build, weighed by figure 5
        self.tools = os.path.join(self.build, "bench")
        self.packages = os.path.join(self.build, "bench", "package")
        self.certs = os.path.join(self.build, "testca")
        self.work = os.path.join(self.prefix, "drive_c", "marrowtide-bench")
        self.download_port = None
        self.download_url = None

    def tool(self, name):
        return os.path.join(self.tools, name)

    def peer(self, name):
        """One of the Windows peers: curl-openssl.exe, curl-schannel.exe, bsdtar.exe."""
        return os.path.join(self.peers, name)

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


def fields(text):
    """name=value pairs of a bench program's report line."""
    return {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", text)}


def timed(args, timeout=300):
    """Runs one whole process, which must succeed, and returns (wall-clock
    seconds from its start to its end, its standard output). Every side of
    figures 1 to 3 is timed by this, Windows programs as `wine PROGRAM ...`,
    so that all of them pay their process's start and end alike (a Windows
    program's start-up is shown in the table: see noop.cc).

    Its output goes to files, not pipes: Wine starts background services of
    the session (rpcss.exe and the like) from whichever program needs them
    first, and they inherit that program's standard handles and keep them
    for the session's life; reading a pipe to its end would then wait for
    them, not for the program."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        r = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
        seconds = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        if r.returncode != 0:
            raise BenchError("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                     err.read().decode(errors="replace")[-800:]))
        return seconds, out.read().decode(errors="replace")


def tree_listing(path):
    """{path relative to the folder, with /: size} of every file below it."""
    listing = {}
    for dirpath, _, files in os.walk(path):
        for name in files:
            full = os.path.join(dirpath, name)
            listing[os.path.relpath(full, path).replace(os.sep, "/")] = os.path.getsize(full)
    return listing


def tree_bytes(path):
    listing = tree_listing(path)
    return sum(listing.values()), len(listing)


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Package:
    """What the benchmark package holds, read from the ZIP itself: every
    side's output is compared with this, not with another side's."""

    def __init__(self, env):
        self.path = env.package("deflate")
        self.size = os.path.getsize(self.path)
        self.sha256 = file_sha256(self.path)
        self.listings = {}
        for kind in ("deflate", "stored"):
            with zipfile.ZipFile(env.package(kind)) as z:
                self.listings[kind] = {i.filename: i.file_size for i in z.infolist() if not i.is_dir()}
        if self.listings["deflate"] != self.listings["stored"]:
            raise BenchError("bench-deflate.zip and bench-stored.zip hold different files")
        # The generator's own count (bench-package.txt) must agree too.
        with open(os.path.join(env.packages, "bench-package.txt")) as f:
            made = f.read()
        m = re.search(r"files (\d+), unpacked (\d+) bytes", made)
        listing = self.listings["deflate"]
        if not m or (int(m.group(1)), int(m.group(2))) != (len(listing), sum(listing.values())):
            raise BenchError("the package holds %d files, %d bytes, which bench-package.txt does not say"
                             % (len(listing), sum(listing.values())))
        self.files, self.bytes = len(listing), sum(listing.values())

    def check_tree(self, kind, folder, who):
        """Fails unless folder holds exactly the package's files, each of its size."""
        got = tree_listing(folder)
        want = self.listings[kind]
        if got != want:
            missing = sorted(set(want) - set(got))
            extra = sorted(set(got) - set(want))
            resized = sorted(k for k in set(want) & set(got) if want[k] != got[k])
            raise BenchError("%s wrote %d files, %d bytes where the package holds %d files, %d bytes "
                             "(missing %s, not in the package %s, of another size %s)"
                             % (who, len(got), sum(got.values()), len(want), sum(want.values()),
                                missing[:3], extra[:3], resized[:3]))

    def check_download(self, target, who):
        """Fails unless target is the package, byte for byte."""
        size = os.path.getsize(target) if os.path.exists(target) else -1
        if size != self.size or file_sha256(target) != self.sha256:
            raise BenchError("%s downloaded %d bytes that are not the package's %d" % (who, size, self.size))


# ---------------------------------------------------------------- figures

class Figure:
    """One row of the table: ours against one reference. ours/reference hold
    one value per run; ratio is computed per run (ours over reference, or
    reference over ours for throughputs) so that both sides of a ratio share
    the same moment. A row without a goal (goal_ok None) shows a distance,
    to the native tools' limit."""

    def __init__(self, number, title, against, goal_text, goal_ok, show):
        self.number, self.title, self.against = number, title, against
        self.goal_text, self.goal_ok, self.show = goal_text, goal_ok, show
        self.ours, self.reference, self.ratios = [], [], []
        self.error = None

    def add(self, ours, reference=None, ratio=None):
        self.ours.append(ours)
        if reference is not None:
            self.reference.append(reference)
        if ratio is not None:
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
        if self.error and not self.ours:
            return [str(self.number), self.title, self.against, "not measured: " + self.error, "", "",
                    self.goal_text, "-"]
        if not self.ratios:
            met = "-"
        elif self.goal_ok is None:
            met = "(limit)"
        else:
            met = "yes" if self.goal_ok(statistics.median(self.ratios)) else "NO"
        return [str(self.number), self.title, self.against, self.spread(self.ours, self.show),
                self.spread(self.reference, self.show), self.spread(self.ratios, lambda r: "%.2fx" % r),
                self.goal_text, met]


def seconds(v):
    return "%.2f s" % v


def mb_per_s(v):
    return "%.0f MB/s" % v


def mib(v):
    return "%.2f MiB" % (v / MIB)


def rotated(sides, run):
    """The sides of one run, each run starting with the next one, so that no
    side always follows another (whose written files may still be on their
    way to the disk)."""
    k = run % len(sides)
    return sides[k:] + sides[:k]


def unpack_side(env, side, package, folder):
    """One extraction of package into the empty folder; returns (whole
    process s, s timed inside ours or None)."""
    if side == "ours":  # the installer's extraction; it makes the folder itself
        seconds, out = timed(["wine", env.tool("unpack_bench.exe"), env.windows_path(package),
                              env.windows_path(folder)])
        return seconds, fields(out)["seconds"]
    os.makedirs(folder)
    if side == "peer":  # Windows' tar.exe is bsdtar
        return timed(["wine", env.peer("bsdtar.exe"), "-x", "-f", env.windows_path(package),
                      "-C", env.windows_path(folder)])[0], None
    return timed(["bsdtar", "-x", "-f", package, "-C", folder])[0], None


UNPACK_SIDES = ("ours", "peer", "native")
UNPACK_NAMES = {"ours": "unpack_bench.exe", "peer": "bsdtar.exe under Wine", "native": "bsdtar"}


def unpack_once(env, package, kind, run):
    """Our extraction and bsdtar.exe under Wine and bsdtar on the host, of the
    same ZIP into an empty folder of the same file system, each checked
    against the package. Returns {side: whole process s}, ours inside s."""
    seconds, inside = {}, None
    for side in rotated(UNPACK_SIDES, run):
        folder = env.scratch("unpack-" + side)
        seconds[side], measured_inside = unpack_side(env, side, env.package(kind), folder)
        inside = measured_inside if measured_inside is not None else inside
        package.check_tree(kind, folder, "%s (%s)" % (UNPACK_NAMES[side], kind))
        remove(folder)
    return seconds, inside


DOWNLOAD_SIDES = ("ours", "schannel", "openssl", "native")
DOWNLOAD_NAMES = {"ours": "download_bench.exe", "schannel": "curl.exe over Schannel",
                  "openssl": "curl.exe over OpenSSL", "native": "curl"}


def curl_args(env, side, target):
    """The command line of one curl download of the package into target.
    Every curl verifies the stand-in's certificate against the test CA, as
    the installer does. curl over Schannel must be given it with --cacert:
    Wine's Schannel, left to validate by itself, accepts any certificate (a
    self-signed one too), and with a CA file curl 7.88 validates the chain
    itself through crypt32, but matches the host only against the
    certificate's DNS names (CertGetNameString), never an IP address; so it
    asks for "localhost", which --resolve pins to the stand-in's 127.0.0.1
    without a name lookup."""
    ca = os.path.join(env.certs, "ca.pem")
    if side == "native":
        return ["curl", "-sS", "--fail", "--cacert", ca, "-o", target, env.download_url]
    if side == "openssl":
        return ["wine", env.peer("curl-openssl.exe"), "-sS", "--fail", "--cacert", env.windows_path(ca),
                "-o", env.windows_path(target), env.download_url]
    return ["wine", env.peer("curl-schannel.exe"), "-sS", "--fail", "--cacert", env.windows_path(ca),
            "--resolve", "localhost:%d:127.0.0.1" % env.download_port, "-o", env.windows_path(target),
            "https://localhost:%d%s" % (env.download_port, DOWNLOAD_PATH)]


def download_once(env, package, run):
    """DownloadToFile under Wine, curl.exe over Schannel and over OpenSSL
    under Wine and curl on the host, of the same package from the same
    loopback stand-in, each checked against the package. Returns
    {side: whole process s}, ours inside s."""
    seconds, inside = {}, None
    for side in rotated(DOWNLOAD_SIDES, run):
        target = env.scratch("download-" + side) + ".zip"
        remove(target)
        if side == "ours":
            seconds[side], out = timed(["wine", env.tool("download_bench.exe"), env.download_url,
                                        env.windows_path(target)])
            inside = fields(out)["seconds"]
        else:
            seconds[side] = timed(curl_args(env, side, target))[0]
        package.check_download(target, DOWNLOAD_NAMES[side])
        remove(target)
    return seconds, inside


def alone_once(env, package):
    """Our download alone and our unpacking alone of the package the install
    takes, each into an empty place and checked against the package, each
    timed inside its process (as the install time counts no process start).
    Returns (download s, unpack s)."""
    target = env.scratch("alone-download") + ".zip"
    remove(target)
    _, out = timed(["wine", env.tool("download_bench.exe"), env.download_url, env.windows_path(target)])
    package.check_download(target, DOWNLOAD_NAMES["ours"])
    remove(target)
    folder = env.scratch("alone-unpack")
    remove(folder)
    _, unpack_s = unpack_side(env, "ours", package.path, folder)
    package.check_tree("deflate", folder, UNPACK_NAMES["ours"] + " (deflate)")
    remove(folder)
    return fields(out)["seconds"], unpack_s


def start_up_once(env):
    """Whole-process seconds of `wine noop.exe`: what every Windows process
    timed in figures 1 to 3 pays before and after its work."""
    return timed(["wine", env.tool("noop.exe")])[0]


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
    subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, env.shipped], check=True)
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


def install_reference_once(env, package, side):
    """An installation by hand, timed as two whole processes: the package
    downloaded from the same stand-in, then unpacked into an empty folder,
    both checked. side "peer": curl.exe (Schannel) -o then tar.exe
    (bsdtar.exe) -xf under the same Wine, what a Windows user has; side
    "native": curl -o then bsdtar -x on the host, the physical limit."""
    target = env.scratch("install-" + side) + ".zip"
    folder = env.scratch("install-" + side)
    remove(target)
    download = timed(curl_args(env, "schannel" if side == "peer" else "native", target))[0]
    package.check_download(target, "the %s installation's curl" % side)
    unpack = unpack_side(env, side, target, folder)[0]
    package.check_tree("deflate", folder, "the %s installation's bsdtar" % side)
    remove(target)
    remove(folder)
    return download + unpack


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--download-port", type=int, required=True)
    parser.add_argument("--peers", required=True, help="the folder scripts/build-peers.sh printed")
    parser.add_argument("--shipped", required=True,
                        help="MarrowtideSetup.exe as the release configuration builds it (figure 5)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="1,2,3,4,5,6,7", help="figures to measure, e.g. 2,3")
    parser.add_argument("--no-awake", action="store_true",
                        help="let idle processors sleep (see Awake); the figures then depend on the machine's load")
    args = parser.parse_args()
    awake = None if args.no_awake else Awake()
    try:
        measure(args)
    finally:
        if awake:
            awake.stop()


# The goals against the Windows peers. Against the native tools no goal is
# set: those rows show how far Wine and our code stay from the machine's limit.
PEER_THROUGHPUT_GOAL = 1.3
PEER_INSTALL_GOAL = 0.6
# The install against the larger of its two halves done alone: the unpacking
# overlaps the download, so the install takes little more than the longer.
OVERLAP_GOAL = 1.15
OVERLAP_ALLOWANCE_S = 0.1
LIMIT = "none: limit"


def make_figures(alone_longer=None):
    """The table's rows, in their order, keyed by (figure, reference).
    alone_longer: the list that collects, per run, the larger of the download
    alone and the unpacking alone (figure 7's allowance is relative to it)."""
    alone_longer = alone_longer if alone_longer is not None else []

    def overlap_met(ratio):
        allowance = OVERLAP_ALLOWANCE_S / statistics.median(alone_longer) if alone_longer else 0.0
        return ratio <= OVERLAP_GOAL + allowance

    at_least = ">= %.2fx" % PEER_THROUGHPUT_GOAL
    faster = lambda r: r >= PEER_THROUGHPUT_GOAL  # noqa: E731
    rows = [
        ((1, "peer"), Figure(1, "install time, click to finish page", "curl.exe -o, tar.exe -xf (Wine)",
                             "<= %.2fx" % PEER_INSTALL_GOAL, lambda r: r <= PEER_INSTALL_GOAL, seconds)),
        ((1, "native"), Figure(1, "install time, click to finish page", "curl -o, bsdtar -x (native)",
                               LIMIT, None, seconds)),
        ((2, "start-up"), Figure(2, "start-up of a no-op Windows program", "-", "-", None, seconds)),
        ((2, "deflate-peer"), Figure(2, "unpack throughput, deflate", "bsdtar.exe -x (Wine)", at_least, faster,
                                     mb_per_s)),
        ((2, "deflate-native"), Figure(2, "unpack throughput, deflate", "bsdtar -x (native)", LIMIT, None,
                                       mb_per_s)),
        ((2, "stored-peer"), Figure(2, "unpack throughput, stored", "bsdtar.exe -x (Wine)", at_least, faster,
                                    mb_per_s)),
        ((2, "stored-native"), Figure(2, "unpack throughput, stored", "bsdtar -x (native)", LIMIT, None,
                                      mb_per_s)),
        ((3, "schannel"), Figure(3, "download throughput", "curl.exe, Schannel (Wine)", at_least, faster,
                                 mb_per_s)),
        ((3, "openssl"), Figure(3, "download throughput", "curl.exe, OpenSSL (Wine)", at_least, faster,
                                mb_per_s)),
        ((3, "native"), Figure(3, "download throughput", "curl (native)", LIMIT, None, mb_per_s)),
        ((4, "bare"), Figure(4, "time to first window", "bare Win32 window", "<= 1.50x", lambda r: r <= 1.5,
                             seconds)),
        ((5, "goal"), Figure(5, "MarrowtideSetup.exe, release build", "the goal", "<= 1.00x", lambda r: r <= 1.0, mib)),
        ((6, "goal"), Figure(6, "peak working set, installing", "the goal", "<= 1.00x", lambda r: r <= 1.0, mib)),
        ((7, "alone"), Figure(7, "install against max(download, unpack)",
                              "the longer of ours alone (same package, same run)",
                              "<= %.2fx + %.1f s" % (OVERLAP_GOAL, OVERLAP_ALLOWANCE_S), overlap_met, seconds)),
    ]
    return dict(rows), [key for key, _ in rows]


def measure(args):
    only = {int(x) for x in args.only.split(",")}
    env = Env(args.build, args.control_port, args.peers)
    env.download_port = args.download_port
    env.shipped = os.path.abspath(args.shipped)
    env.download_url = "https://127.0.0.1:%d%s" % (args.download_port, DOWNLOAD_PATH)
    os.makedirs(env.work, exist_ok=True)
    alone_longer = []
    figures, order = make_figures(alone_longer)
    extra = []
    inside = {"deflate": [], "stored": [], "download": []}
    harness = None
    if only & {1, 6, 7}:
        try:
            harness = load_harness()
        except BenchError as e:
            for key in ((1, "peer"), (1, "native"), (6, "goal"), (7, "alone")):
                figures[key].error = str(e)

    if 5 in only:
        size = exe_size(env)
        figures[5, "goal"].add(size, 3 * MIB, size / (3 * MIB))
    log("package: " + open(os.path.join(env.packages, "bench-package.txt")).read().strip().replace("\n", "; "))
    package = Package(env)
    # Wine's session (its wineserver and background services) is started
    # before anything is timed, so that no side pays for it.
    subprocess.run(["wine", env.tool("noop.exe")], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)
    log("peers: " + open(os.path.join(env.peers, "versions.txt")).read().strip().replace("\n", "; "))

    for run in range(1, args.runs + 1):
        log("run %d of %d" % (run, args.runs))
        if only & {1, 2, 3}:
            for _ in range(3):
                figures[2, "start-up"].add(start_up_once(env))
        if 2 in only:
            for kind in ("deflate", "stored"):
                t, inside_s = unpack_once(env, package, kind, run)
                mb = package.bytes / 1e6
                figures[2, kind + "-peer"].add(mb / t["ours"], mb / t["peer"], t["peer"] / t["ours"])
                figures[2, kind + "-native"].add(mb / t["ours"], mb / t["native"], t["native"] / t["ours"])
                inside[kind].append(mb / inside_s)
        if 3 in only:
            t, inside_s = download_once(env, package, run)
            mb = package.size / 1e6
            for side in ("schannel", "openssl", "native"):
                figures[3, side].add(mb / t["ours"], mb / t[side], t[side] / t["ours"])
            inside["download"].append(mb / inside_s)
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
            figures[4, "bare"].add(seen["ours"], seen["bare"], seen["ours"] / seen["bare"])
        if harness and only & {1, 6, 7}:
            references = {side: install_reference_once(env, package, side)
                          for side in rotated(("peer", "native"), run)}
            result = InstallRun(env, harness).run()
            net = result["elapsed"] - result["waits"]
            for side in ("peer", "native"):
                figures[1, side].add(net, references[side], net / references[side])
            download_s, unpack_s = alone_once(env, package)
            longer = max(download_s, unpack_s)
            alone_longer.append(longer)
            figures[7, "alone"].add(net, longer, net / longer)
            extra.append("run %d: alone, our download %.2f s and our unpacking %.2f s of the installed package "
                         "(each timed inside its process)" % (run, download_s, unpack_s))
            figures[6, "goal"].add(result["peak"], 40 * MIB, result["peak"] / (40 * MIB))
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
    if any(inside.values()):
        extra.append("ours timed inside the process, without its start and end: "
                     + ", ".join("%s %s" % (what, Figure.spread(values, mb_per_s))
                                 for what, values in (("unpack deflate", inside["deflate"]),
                                                      ("unpack stored", inside["stored"]),
                                                      ("download", inside["download"])) if values))

    rows = [["#", "figure", "against", "ours (median [min..max])", "reference", "ratio", "goal", "met"]]
    for key in order:
        if key[0] in only or (key == (2, "start-up") and only & {1, 2, 3}):
            rows.append(figures[key].row())
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    print()
    print("Marrowtide benchmark: %d run(s), load average before: %s, idle processors %s"
          % (args.runs, " ".join(LOAD_BEFORE), "allowed to sleep" if args.no_awake else "kept awake"))
    for i, row in enumerate(rows):
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print("ratios: ours over the reference for times, the reference's time over ours for throughputs (above 1x "
          "ours is faster). 1 to 3 time whole processes on every side, the Windows ones under the same Wine in "
          "the same prefix, against the same stand-in and package, and check every output against the package; "
          "(Wine): curl.exe and bsdtar.exe built from the same Debian sources (scripts/build-peers.sh); "
          "(native): the host's tools, the machine's limit, no goal. The start-up row is `wine noop.exe`, timed "
          "the same way: each Windows process of 2 and 3 pays it once, 1's peer pair twice, 1's install time "
          "(from the click) not at all. 1's install time has the prescribed waits subtracted. 4: a bare Win32 "
          "window program started the same way; 5 and 6: the goal itself; 7: 1's install time over the longer of "
          "our download alone and our unpacking alone of the same package in the same run, each timed inside its "
          "process, with %.1f s allowed beside the ratio" % OVERLAP_ALLOWANCE_S)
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
