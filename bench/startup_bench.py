#!/usr/bin/env python3
"""Start-up time: from process start until the window is mapped and its
first paint has reached the screen, for Quillmere and for two yardsticks of
the same toolkit: an empty window, and a window written directly against the
toolkit with the same controls. Also the resident memory of each, idle, two
seconds after start. Runs on a private virtual display.

    python3 bench/startup_bench.py [--rounds 15] [--memory-rounds 5]
                                   [--display 112]
                                   [--linux build/linux-release]
                                   [--windows build/windows]
                                   [--only linux|windows]

How the window is seen, without a helper process per look: this script is
an X client itself (libX11 and libXdamage through ctypes). It watches the
root window for new and mapped top-level windows, selects exposure on each
new one and tracks its drawing with a Damage object. A start counts as done
when the window whose name is the expected title is mapped, has had its
first Expose, and drawing after that Expose has covered every pixel of it
(the first full paint flushed to the X server). The time to the map alone is
printed too. The script sleeps in select() on the X connection between
events, so it takes no CPU from what it measures.

The sides run in turns, the order swapped every round; each side's median,
min and max, and the median of the per-round ratios, are printed. The
Windows build runs under wine in a prefix of its own whose set-up and first
starts are left out.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# X protocol constants (X.h)
SubstructureNotifyMask = 1 << 19
StructureNotifyMask = 1 << 17
ExposureMask = 1 << 15
Expose = 12
CreateNotify = 16
DestroyNotify = 17
MapNotify = 19
ConfigureNotify = 22
XDamageReportRawRectangles = 0
XDamageNotify = 0


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def _field(event, offset, ctype):
    return ctype.from_buffer(event, offset).value


class X:
    """The few Xlib calls the watch needs. Offsets are those of Xlib's event
    structures on LP64 (x86_64)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        x, xd = self.x11, self.xd
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetGeometry.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
        xd.XDamageCreate.restype = ctypes.c_ulong
        xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]

        # A window that is gone before it is looked at answers BadWindow;
        # Xlib's default handler would end this script.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler_type(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self._ignore_errors)

        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not xd.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_notify = base.value + XDamageNotify
        self.fd = x.XConnectionNumber(self.dpy)
        self.net_wm_name = x.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        self.utf8 = x.XInternAtom(self.dpy, b"UTF8_STRING", 0)
        x.XSelectInput(self.dpy, self.root, SubstructureNotifyMask)
        x.XSync(self.dpy, 0)

    def name(self, window):
        x = self.x11
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(self.dpy, window, self.net_wm_name, 0, 1024, 0, self.utf8,
                                ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                ctypes.byref(after), ctypes.byref(data)) == 0 and data.value:
            text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
            x.XFree(data)
            if text:
                return text
        raw = ctypes.c_char_p()
        if x.XFetchName(self.dpy, window, ctypes.byref(raw)) and raw.value is not None:
            text = raw.value.decode("latin-1")
            x.XFree(raw)
            return text
        return None

    def size(self, window):
        root = ctypes.c_ulong()
        px, py = ctypes.c_int(), ctypes.c_int()
        w, h, b, d = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x11.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(px),
                                     ctypes.byref(py), ctypes.byref(w), ctypes.byref(h),
                                     ctypes.byref(b), ctypes.byref(d)):
            return None
        return w.value, h.value

    def watch(self, window):
        self.x11.XSelectInput(self.dpy, window, StructureNotifyMask | ExposureMask)
        self.xd.XDamageCreate(self.dpy, window, XDamageReportRawRectangles)
        self.x11.XFlush(self.dpy)

    def events(self, timeout):
        """Yields the pending events, waiting up to `timeout` s for the first."""
        x = self.x11
        if not x.XPending(self.dpy):
            ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
            if not ready:
                return
        while x.XPending(self.dpy):
            event = XEvent()
            x.XNextEvent(self.dpy, ctypes.byref(event))
            yield event

    def drain(self, seconds):
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            for _ in self.events(end - time.perf_counter()):
                pass


class Coverage:
    """Which pixels of a window drawing has reached."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [bytearray(width) for _ in range(height)]
        self.left = width * height

    def add(self, x, y, w, h):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.width), min(y + h, self.height)
        if x1 <= x0:
            return
        for row in self.rows[y0:y1]:
            self.left -= (x1 - x0) - row[x0:x1].count(1)
            row[x0:x1] = b"\x01" * (x1 - x0)

    def full(self):
        return self.left <= 0


def start_and_watch(xw, command, title, env, settle=0.0, timeout=120.0):
    """Starts `command` and returns (seconds to map, seconds to painted,
    process). The process is left running `settle` s after the paint."""
    xw.drain(0.05)
    candidates = set()
    target = None
    exposed = False
    coverage = None
    mapped_at = painted_at = None
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        while painted_at is None:
            left = timeout - (time.perf_counter() - start)
            if left <= 0:
                raise RuntimeError(f"no painted window {title!r}")
            for event in xw.events(left):
                now = time.perf_counter()
                kind = event.type
                if kind == CreateNotify and _field(event, 32, ctypes.c_ulong) == xw.root:
                    window = _field(event, 40, ctypes.c_ulong)
                    candidates.add(window)
                    xw.watch(window)
                elif kind == MapNotify and target is None:
                    window = _field(event, 40, ctypes.c_ulong)
                    if window in candidates and xw.name(window) == title:
                        target, mapped_at = window, now
                        size = xw.size(window)
                        coverage = Coverage(*size) if size else None
                elif kind == Expose and target is not None:
                    if _field(event, 32, ctypes.c_ulong) == target:
                        exposed = True
                elif kind == xw.damage_notify and exposed:
                    if _field(event, 32, ctypes.c_ulong) == target and coverage is not None:
                        # XDamageNotifyEvent.area: x, y (short), width, height (unsigned short)
                        ax = _field(event, 64, ctypes.c_short)
                        ay = _field(event, 66, ctypes.c_short)
                        aw = _field(event, 68, ctypes.c_ushort)
                        ah = _field(event, 70, ctypes.c_ushort)
                        coverage.add(ax, ay, aw, ah)
                        if coverage.full():
                            painted_at = now
                            break
                elif kind == ConfigureNotify and target is not None and not exposed:
                    if _field(event, 40, ctypes.c_ulong) == target:
                        coverage = Coverage(_field(event, 56, ctypes.c_int),
                                            _field(event, 60, ctypes.c_int))
        if settle:
            time.sleep(settle)
        return mapped_at - start, painted_at - start, proc
    except BaseException:
        proc.kill()
        proc.wait()
        raise


def stop(xw, proc):
    proc.kill()
    proc.wait()
    xw.drain(0.3)  # its windows go, and the server is quiet again


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def figures(values):
    return statistics.median(values), min(values), max(values)


def print_side(name, values, unit, scale):
    med, lo, hi = figures(values)
    print(f"    {name:<26} median {med * scale:7.1f} {unit}  min {lo * scale:7.1f}  "
          f"max {hi * scale:7.1f}")


def compare(xw, label, program, yardsticks, rounds, env, prefix=()):
    """Times `program` and each yardstick in turns; prints both map and
    paint figures with per-round ratios against each yardstick."""
    sides = [program, *yardsticks]
    for name, path, title, _ in sides:  # untimed: file cache, wine's first start
        stop(xw, start_and_watch(xw, [*prefix, path], title, env)[2])
    mapped = {s[0]: [] for s in sides}
    painted = {s[0]: [] for s in sides}
    for r in range(rounds):
        order = sides if r % 2 == 0 else list(reversed(sides))
        for name, path, title, _ in order:
            m, p, proc = start_and_watch(xw, [*prefix, path], title, env)
            stop(xw, proc)
            mapped[name].append(m)
            painted[name].append(p)
    print(f"{label}: process start until the window is mapped and painted, "
          f"{rounds} rounds in turns, order alternated")
    for what, data in (("painted", painted), ("mapped", mapped)):
        print(f"  until {what}:")
        for name, *_ in sides:
            print_side(name, data[name], "ms", 1000)
        for name, _, _, goal in yardsticks:
            ratios = [a / b for a, b in zip(data[program[0]], data[name])]
            med, lo, hi = figures(ratios)
            verdict = ""
            if what == "painted":
                verdict = f"  goal at most {goal}: {'met' if med <= goal else 'MISSED'}"
            print(f"    ratio to {name:<17} median {med:.2f} (min {lo:.2f}, max {hi:.2f}){verdict}")


def compare_memory(xw, label, program, yardsticks, rounds, env, prefix=()):
    """Resident memory 2 s after start, in turns; the goal is against the
    first yardstick (the empty window), the others are shown for where the
    difference lies."""
    sides = [program, *yardsticks]
    rss = {s[0]: [] for s in sides}
    for r in range(rounds):
        order = sides if r % 2 == 0 else list(reversed(sides))
        for name, path, title, _ in order:
            _, _, proc = start_and_watch(xw, [*prefix, path], title, env, settle=2.0)
            rss[name].append(resident_mib(proc.pid))
            stop(xw, proc)
    print(f"{label}: resident memory 2 s after start, {rounds} rounds in turns")
    for name, *_ in sides:
        print_side(name, rss[name], "MiB", 1)
    for i, (name, *_) in enumerate(yardsticks):
        ratios = [a / b for a, b in zip(rss[program[0]], rss[name])]
        med, lo, hi = figures(ratios)
        verdict = f"  goal at most 1.2: {'met' if med <= 1.2 else 'MISSED'}" if i == 0 else ""
        print(f"    ratio to {name:<17} median {med:.2f} (min {lo:.2f}, max {hi:.2f}){verdict}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--memory-rounds", type=int, default=5)
    parser.add_argument("--display", type=int, default=112)
    parser.add_argument("--linux", default="build/linux-release")
    parser.add_argument("--windows", default="build/windows")
    parser.add_argument("--only", choices=("linux", "windows"))
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        sys.exit("startup_bench: Xvfb is needed")

    display = f":{args.display}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{args.display}"):
                break
            time.sleep(0.05)
        time.sleep(0.2)
        xw = X(display)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", WINEDEBUG="-all")
        if args.only in (None, "linux"):
            run_linux(xw, args, env)
        if args.only in (None, "windows"):
            run_windows(xw, args, env)
    finally:
        xvfb.terminate()  # lets it remove its lock and socket
        xvfb.wait()


def run_linux(xw, args, env):
    app = os.path.join(args.linux, "src", "quillmere")
    empty = os.path.join(args.linux, "bench", "minimal_qt_window")
    same = os.path.join(args.linux, "bench", "reference_qt_window")
    if not all(os.path.exists(p) for p in (app, empty, same)):
        print(f"Linux: build {args.linux} first (cmake --preset linux-release)")
        return
    program = ("Quillmere", app, "Quillmere", None)
    empty_side = ("empty Qt window", empty, "Minimal", 1.3)
    same_side = ("same-controls Qt window", same, "Reference", 1.1)
    compare(xw, "Linux (Qt, release build)", program, [empty_side, same_side], args.rounds, env)
    compare_memory(xw, "Linux (Qt, release build)", program, [empty_side, same_side],
                   args.memory_rounds, env)


def run_windows(xw, args, env):
    app = os.path.join(args.windows, "dist", "Quillmere", "Quillmere.exe")
    empty = os.path.join(args.windows, "bench", "minimal_win32_window.exe")
    same = os.path.join(args.windows, "bench", "reference_win32_window.exe")
    if not (all(os.path.exists(p) for p in (app, empty, same)) and shutil.which("wine")):
        print(f"Windows: build {args.windows} first (cmake --preset windows), and install wine")
        return
    with tempfile.TemporaryDirectory(prefix="qm-bench-wine-") as prefix_dir:
        wine_env = dict(env, WINEPREFIX=prefix_dir)
        subprocess.run(["wineboot", "-u"], env=wine_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        try:
            program = ("Quillmere", app, "Quillmere", None)
            empty_side = ("empty Win32 window", empty, "Minimal", 1.3)
            same_side = ("same-controls Win32 window", same, "Reference", 1.1)
            compare(xw, "Windows build under wine", program, [empty_side, same_side],
                    args.rounds, wine_env, prefix=("wine",))
            compare_memory(xw, "Windows build under wine", program, [empty_side, same_side],
                           args.memory_rounds, wine_env, prefix=("wine",))
        finally:
            subprocess.run(["wineserver", "-k"], env=wine_env)


if __name__ == "__main__":
    main()
