"""The moment a window becomes visible on the X display, caught as the X
server's MapNotify event rather than by polling (xdotool's --sync looks only
every half second). Python's ctypes over libX11; nothing to install.

    with MapWatch() as watch:        # listens from here on
        start = time.monotonic()
        ... start the program ...
        mapped_at = watch.wait_for("^Title$", timeout=30)
"""

import ctypes
import ctypes.util
import os
import re
import select
import time

_MAP_NOTIFY = 19
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

_x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

# A window that is gone by the time its name is asked for must not end the
# process (Xlib's default error handler exits).
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _MapEvent), ("pad", ctypes.c_long * 24)]


class MapWatch:
    """Records every top-level window that the X server maps from the moment
    it is made, with the host's time.monotonic() at which the event arrived."""

    def __init__(self, display=None):
        name = (display or os.environ["DISPLAY"]).encode()
        self.display = _x11.XOpenDisplay(name)
        if not self.display:
            raise RuntimeError("cannot open X display %s" % name.decode())
        root = _x11.XDefaultRootWindow(self.display)
        _x11.XSelectInput(self.display, root, _SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XFlush(self.display)
        self.fd = _x11.XConnectionNumber(self.display)
        self.pending = []  # (time, window id) whose name did not match yet

    def close(self):
        if self.display:
            _x11.XCloseDisplay(self.display)
            self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _name(self, window):
        out = ctypes.c_char_p()
        if not _x11.XFetchName(self.display, window, ctypes.byref(out)) or not out.value:
            return None
        name = out.value.decode("utf-8", "replace")
        _x11.XFree(out)
        return name

    def wait_for(self, name_regex, timeout=30):
        """The time at which a window whose name matches was mapped."""
        pattern = re.compile(name_regex)
        deadline = time.monotonic() + timeout
        event = _Event()
        while True:
            # A window may get its name only after it is mapped: look again
            # at those mapped earlier without a matching one.
            for when, window in list(self.pending):
                name = self._name(window)
                if name is not None and pattern.search(name):
                    return when
            while _x11.XPending(self.display):
                _x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type != _MAP_NOTIFY:
                    continue
                when = time.monotonic()
                name = self._name(event.xmap.window)
                if name is not None and pattern.search(name):
                    return when
                self.pending.append((when, event.xmap.window))
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no window named %r was mapped within %ss" % (name_regex, timeout))
            select.select([self.fd], [], [], min(left, 0.05))
