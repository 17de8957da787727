"""Drives the real MarrowtideSetup.exe under Wine the way a user does, and
reads what a user and the vendor would see.

Runs on the host, inside the build folder's test environment (test-env: its
Wine prefix, its Xvfb display). Python 3 standard library only; the outside
tools are wine, xdotool, xprop and ImageMagick's import.

What the wizard shows is followed through its UI trace (toolkit/ui_trace.h):
each event is a line "mtui|SEQ|EVENT|NAME|VALUE" that the test build writes
with OutputDebugStringW and Wine prints on standard error.
"""

import base64
import json
import os
import re
import struct
import subprocess
import time
import urllib.parse
import urllib.request

WINE_TRACE = "-all,warn+seh,+debugstr"

# Client coordinates of the centres of the controls, from the skin's forms
# (656-pixel wide window; the configuration page's panel below y 415).
WIZARD = {
    "btn_min": (592, 24),
    "btn_close": (627, 24),
    "btn_install": (328, 329),
    "btn_EULA": (295, 395),
    "btn_show_more": (550, 395),
    "btn_hide_more": (550, 395),
    "edit_dir": (336, 450),
    "btn_select_dir": (572, 452),
    "btn_hide": (583, 374),
    "btn_exec": (328, 267),
}
# The quit confirmation (330 x 180) and the folder warning share their layout.
MESSAGE_BOX = {
    "btn_close": (314, 14),
    "btn_ok": (193, 154),
    "btn_cancel": (275, 154),
}
PATH_MESSAGE_BOX = {
    "btn_close": (314, 14),
    "btn_ok": (275, 154),
}
VIEWER = {  # eula.xml is 770 wide, privacypolicy.xml 750: the close button sits at the right edge
    "eulaTxt": {"btn_close": (754, 16)},
    "privacypolicyTxt": {"btn_close": (734, 16)},
}

_TRACE_LINE = re.compile(r'(?:OutputDebugString[AW]|dispatch_exception) "(mtui\|.*?)"(?:\.\.\.)?\s*$')
_WINE_ESCAPE = re.compile(r"\\(x[0-9a-fA-F]{2}|.)")
_TRACE_ESCAPE = re.compile(r"\\(\\|u[0-9a-fA-F]{4})")


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def _wine_unescape(text):
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}

    def one(m):
        code = m.group(1)
        if code[0] == "x" and len(code) == 3:
            return chr(int(code[1:], 16))
        return simple.get(code, code)
    return _WINE_ESCAPE.sub(one, text)


def _trace_unescape(text):
    units = []
    for piece in re.split(r"(\\\\|\\u[0-9a-fA-F]{4})", text):
        if piece == "\\\\":
            units.append("\\")
        elif piece.startswith("\\u") and len(piece) == 6:
            units.append(chr(int(piece[2:], 16)))
        else:
            units.append(piece)
    # \u escapes are UTF-16 units: pairs of surrogates make one character.
    return "".join(units).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


class Event:
    def __init__(self, seq, when, kind, name, value):
        self.seq, self.when, self.kind, self.name, self.value = seq, when, kind, name, value

    def __repr__(self):
        return "#%d %s %s=%r" % (self.seq, self.kind, self.name, self.value)


class Trace:
    """The UI trace of one process, read from Wine's standard error."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.events = []
        self.seen = set()

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        now = time.monotonic()
        for raw in lines:
            m = _TRACE_LINE.search(raw.decode("latin-1"))
            if not m:
                continue
            parts = _wine_unescape(m.group(1)).split("|", 4)
            if len(parts) != 5 or not parts[1].isdigit():
                continue
            seq = int(parts[1])
            if seq in self.seen:  # Wine prints some events twice
                continue
            self.seen.add(seq)
            self.events.append(Event(seq, now, _trace_unescape(parts[2]), _trace_unescape(parts[3]),
                                     _trace_unescape(parts[4])))
        self.events.sort(key=lambda e: e.seq)

    def find(self, kind=None, name=None, value=None, after=0):
        """Events after sequence number `after` that match; value may be a callable."""
        self.poll()
        out = []
        for e in self.events:
            if e.seq <= after or (kind and e.kind != kind) or (name and e.name != name):
                continue
            if value is not None and not (value(e.value) if callable(value) else e.value == value):
                continue
            out.append(e)
        return out

    def last_seq(self):
        self.poll()
        return self.events[-1].seq if self.events else 0

    def wait(self, kind=None, name=None, value=None, after=0, timeout=30, process=None):
        """The first matching event after `after`; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.find(kind, name, value, after)
            if found:
                return found[0]
            if process is not None and process.poll() is not None:
                raise Failure("the installer ended (code %s) while waiting for %s %s=%r; last events: %s"
                              % (process.returncode, kind, name, value, self.events[-12:]))
            if time.monotonic() > deadline:
                raise Failure("no trace event %s %s=%r within %ss; last events: %s"
                              % (kind, name, value, timeout, self.events[-12:]))
            time.sleep(0.05)

    def texts(self, name, after=0):
        return [e.value for e in self.find("text", name, after=after)]


class Standins:
    """Client of the stand-ins' control port."""

    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port

    def _call(self, method, path, body=b""):
        req = urllib.request.Request(self.base + path, data=body if method == "POST" else None, method=method)
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.read()

    def reset(self):
        self._call("POST", "/reset")

    def route(self, service, path, body=b"", **params):
        q = urllib.parse.urlencode(dict(service=service, path=path, **{k: str(v) for k, v in params.items()}))
        self._call("POST", "/route?" + q, body)

    def down(self, service):
        self._call("POST", "/down?service=" + service)

    def requests(self, service=None, path=None):
        out = []
        for r in json.loads(self._call("GET", "/requests")):
            if (service and r["service"] != service) or (path and r["path"] != path):
                continue
            r["body"] = base64.b64decode(r["body"])
            out.append(r)
        return out


class Prefix:
    """The Wine prefix of the test run: its files and registry."""

    def __init__(self):
        self.root = os.environ["WINEPREFIX"]

    def host_path(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/").lstrip("/")
        base = os.path.join(self.root, "dosdevices", drive + ":")
        return os.path.join(os.path.realpath(base), rest)

    @staticmethod
    def wine(*args, check_rc=True):
        r = subprocess.run(["wine"] + list(args), capture_output=True, timeout=60)
        if check_rc and r.returncode != 0:
            raise Failure("wine %s failed (%d): %s" % (" ".join(args), r.returncode,
                                                        r.stderr.decode(errors="replace")[-500:]))
        return r

    def reg_query(self, key, value, view=32):
        r = self.wine("reg", "query", key, "/v", value, "/reg:%d" % view, check_rc=False)
        if r.returncode != 0:
            return None
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == value and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def reg_key_exists(self, key, view=32):
        return self.wine("reg", "query", key, "/reg:%d" % view, check_rc=False).returncode == 0

    def reg_add(self, key, value, data, view=32, kind="REG_SZ"):
        """kind REG_DWORD takes a number as text ("1", "0x1"), REG_BINARY hex digits."""
        args = ["reg", "add", key] + (["/ve"] if value is None else ["/v", value])
        self.wine(*(args + ["/t", kind, "/d", data, "/f", "/reg:%d" % view]))

    def reg_delete(self, key, value=None, view=32):
        args = ["reg", "delete", key] + ([] if value is None else ["/v", value]) + ["/f", "/reg:%d" % view]
        self.wine(*args, check_rc=False)

    def register_browser(self, recorder_exe, log_windows_path):
        """Makes the URL recorder the default browser: the http user choice names
        a class whose open command starts it with the log file and the URL."""
        self.reg_add(r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\http\UserChoice",
                     "Progid", "MarrowtideRecorder", view=64)
        command = '"%s" "%s" "%%1"' % (windows_of_host(recorder_exe), log_windows_path)
        for view in (32, 64):
            self.reg_add(r"HKCR\MarrowtideRecorder\shell\open\command", None, command, view=view)

    def kill(self, image):
        self.wine("taskkill", "/f", "/im", image, check_rc=False)


INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


class ProxySettings:
    """The user's proxy settings in the prefix's registry for the length of a
    with block, in both forms Windows keeps them: the values ProxyEnable,
    ProxyServer, ProxyOverride, AutoConfigURL, and the binary
    Connections\\DefaultConnectionSettings that WinHTTP reads (version 0x46, a
    change counter, flags 1 direct / 2 proxy / 4 script URL / 8 detection, then
    the proxy, the bypass list and the script URL, each a 32-bit length and its
    bytes). What was there before comes back afterwards."""

    VALUES = (
        (INTERNET_SETTINGS, "ProxyEnable", "REG_DWORD"),
        (INTERNET_SETTINGS, "ProxyServer", "REG_SZ"),
        (INTERNET_SETTINGS, "ProxyOverride", "REG_SZ"),
        (INTERNET_SETTINGS, "AutoConfigURL", "REG_SZ"),
        (INTERNET_SETTINGS + r"\Connections", "DefaultConnectionSettings", "REG_BINARY"),
    )

    def __init__(self, prefix, proxy="", bypass="", script_url="", detect=False):
        self.prefix = prefix
        flags = 1 | (2 if proxy else 0) | (4 if script_url else 0) | (8 if detect else 0)
        blob = struct.pack("<III", 0x46, 1, flags)
        for text in (proxy, bypass, script_url):
            data = text.encode("ascii")
            blob += struct.pack("<I", len(data)) + data
        blob += bytes(32)
        self.new = {"ProxyEnable": "1" if proxy else "0", "ProxyServer": proxy, "ProxyOverride": bypass,
                    "AutoConfigURL": script_url or None, "DefaultConnectionSettings": blob.hex()}
        self.saved = {}

    def __enter__(self):
        for key, name, kind in self.VALUES:
            self.saved[name] = self.prefix.reg_query(key, name, view=64)
        self._write(self.new)
        return self

    def __exit__(self, *exc):
        self._write(self.saved)
        return False

    def _write(self, values):
        for key, name, kind in self.VALUES:
            if values[name] is None:
                self.prefix.reg_delete(key, name, view=64)
            else:
                self.prefix.reg_add(key, name, values[name], view=64, kind=kind)


def windows_of_host(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class X:
    """The virtual display, through xdotool, xprop and import."""

    @staticmethod
    def run(*args, timeout=30):
        r = subprocess.run(list(args), capture_output=True, timeout=timeout)
        if r.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")))
        return r.stdout.decode(errors="replace")

    @classmethod
    def find_windows(cls, name_regex, visible=False):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name_regex]
        r = subprocess.run(args, capture_output=True, timeout=30)
        return [int(w) for w in r.stdout.split()]

    @classmethod
    def wait_window(cls, name_regex, timeout=30, visible=True):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = cls.find_windows(name_regex, visible)
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise Failure("no window named %r appeared within %ss" % (name_regex, timeout))

    @classmethod
    def click(cls, wid, x, y):
        cls.run("xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1")

    @classmethod
    def key(cls, wid, *keys):
        cls.run("xdotool", "windowfocus", str(wid))
        cls.run("xdotool", "key", "--clearmodifiers", *keys)

    @classmethod
    def type_text(cls, wid, text):
        cls.run("xdotool", "windowfocus", str(wid))
        cls.run("xdotool", "type", "--clearmodifiers", "--delay", "15", text)

    @classmethod
    def geometry(cls, wid):
        out = cls.run("xdotool", "getwindowgeometry", str(wid))
        pos = re.search(r"Position: (-?\d+),(-?\d+)", out)
        size = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(pos.group(1)), int(pos.group(2)), int(size.group(1)), int(size.group(2)))

    @classmethod
    def name(cls, wid):
        return cls.run("xdotool", "getwindowname", str(wid)).rstrip("\n")

    @classmethod
    def iconic(cls, wid):
        """True when Wine marked the window minimised (without a window
        manager the X window stays mapped; its WM_HINTS state tells)."""
        out = cls.run("xprop", "-id", str(wid), "WM_HINTS")
        return "Iconic State" in out

    @classmethod
    def screenshot(cls, path, wid=None):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        cls.run("import", "-window", str(wid) if wid else "root", path)
        return path


class Installer:
    """One run of MarrowtideSetup.exe under Wine; cwd: the host folder it starts
    in (Wine gives it as the program's current folder), else the caller's.
    wait_shown=False returns at once, for a start that may never show a window."""

    def __init__(self, exe, work, label, env=None, cwd=None, wait_shown=True):
        """env: variables added to the program's environment."""
        os.makedirs(work, exist_ok=True)
        self.stderr_path = os.path.join(work, label + ".stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        env = dict(os.environ, WINEDEBUG=WINE_TRACE, **(env or {}))
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, env=env, start_new_session=True, cwd=cwd)
        self.trace = Trace(self.stderr_path)
        self.shown = self.wid = None
        if wait_shown:
            self.shown = self.trace.wait("window", "MarrowtideSetup", "shown", timeout=60, process=self.process)
            self.wid = X.wait_window("^MarrowtideSetup$")

    def wait(self, *args, **kwargs):
        kwargs.setdefault("process", self.process)
        return self.trace.wait(*args, **kwargs)

    def click(self, control):
        X.click(self.wid, *WIZARD[control])

    def set_folder(self, text):
        """Replaces the text of the folder field as a user does: click into
        it, select from the end to the start (single-line edit fields know no
        Ctrl+A everywhere), delete, type."""
        self.click("edit_dir")
        X.key(self.wid, "End", "shift+Home", "BackSpace")
        if text:
            X.type_text(self.wid, text)

    def geometry(self):
        return X.geometry(self.wid)

    def exit_code(self, timeout=60):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the installer did not end within %ss" % timeout)

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)
        self.stderr.close()


class Dialog:
    """One of the wizard's small windows, found by its window text."""

    def __init__(self, title, controls, timeout=15):
        self.title = title
        self.controls = controls
        self.wid = X.wait_window("^%s$" % title, timeout=timeout)

    def click(self, control):
        X.click(self.wid, *self.controls[control])

    def visible(self):
        return self.wid in X.find_windows("^%s$" % self.title, visible=True)



# --- Accessibility (a11y_client.exe: Microsoft Active Accessibility from outside) ---------

ROLE_ALERT, ROLE_CLIENT, ROLE_DIALOG, ROLE_LINK = 8, 10, 18, 30
ROLE_STATICTEXT, ROLE_TEXT, ROLE_PUSHBUTTON, ROLE_PROGRESSBAR = 41, 42, 43, 48
STATE_UNAVAILABLE, STATE_FOCUSED, STATE_READONLY = 0x1, 0x4, 0x40
STATE_INVISIBLE, STATE_OFFSCREEN, STATE_FOCUSABLE, STATE_LINKED = 0x8000, 0x10000, 0x100000, 0x400000
EVENT_SYSTEM_ALERT, EVENT_SYSTEM_DIALOGSTART = 0x0002, 0x0010
EVENT_OBJECT_SHOW, EVENT_OBJECT_HIDE, EVENT_OBJECT_REORDER, EVENT_OBJECT_FOCUS = 0x8002, 0x8003, 0x8004, 0x8005
EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE = 0x800A, 0x800C, 0x800E


class A11y:
    """The accessibility client, run under Wine: each call is one run of it."""

    def __init__(self, exe):
        self.exe = exe

    def _run(self, *args, check_rc=True):
        r = subprocess.run(["wine", self.exe] + list(args), capture_output=True, timeout=60)
        if check_rc and r.returncode != 0:
            raise Failure("a11y_client %s failed (%d): %s" % (" ".join(args), r.returncode,
                                                              r.stderr.decode(errors="replace")[-400:]))
        return [json.loads(line) for line in r.stdout.decode("utf-8").splitlines() if line.startswith("{")]

    def list(self, title):
        """The client area ("id" 0) and its children, as dictionaries."""
        return self._run("list", title)

    def do(self, title, name, role):
        """Presses the shown child of that name and role (its default action)."""
        return self._run("do", title, name, str(role))[0]

    def set(self, title, name, role, text):
        return self._run("set", title, name, str(role), text)[0]

    def value(self, title, name, role, check_rc=True):
        answer = self._run("value", title, name, str(role), check_rc=check_rc)
        return answer[0]["value"] if answer else None

    def watch(self, title, seconds, path):
        """Starts recording the WinEvents of TITLE's process into path (JSON lines); returns the process."""
        out = open(path, "wb")
        process = subprocess.Popen(["wine", self.exe, "watch", title, str(seconds)], stdout=out,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        out.close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(path, "rb") as f:
                if b"watching" in f.read():
                    return process
            if process.poll() is not None:
                raise Failure("the event watcher ended at once (%s)" % process.returncode)
            time.sleep(0.05)
        raise Failure("the event watcher did not start")

    @staticmethod
    def events(path):
        with open(path, "rb") as f:
            return [json.loads(line) for line in f.read().decode("utf-8").splitlines()
                    if line.startswith("{\"event\"")]
