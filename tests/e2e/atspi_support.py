"""The Linux program as a screen reader meets it: started on a private
virtual display with the accessibility bus on, and read from outside
through AT-SPI (pyatspi), the way Orca reads it.

The caller runs under its own session bus (dbus-run-session), on which
at-spi2-core's bus launcher starts the accessibility bus when the program
or this reader first asks for it. Every wait is for a condition, with a
generous limit: the tests share two cores with other builds.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# Long on purpose: an ASan build on a busy machine.
START_LIMIT = 120
STEP_LIMIT = 60


class Failure(AssertionError):
    pass


def pump(seconds=0.0):
    """Lets libatspi handle what the bus sent (events) for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, what, limit=STEP_LIMIT):
    """Returns the first true value of `condition()`; fails after `limit`
    seconds. A condition that raises (an object gone from the bus midway)
    counts as not yet."""
    end = time.monotonic() + limit
    while True:
        try:
            value = condition()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %d s waiting for %s" % (limit, what))
        pump(0.1)


def start_display():
    """A private Xvfb; the server picks a free display number itself."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
         "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
    return xvfb, ":" + number.decode().strip()


def stop(process, limit=30):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(limit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def children_of(pid):
    """The process's children now (its tools), by pid."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as children:
                found += [int(child) for child in children.read().split()]
        except OSError:
            continue
    return found


def end_processes(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class X11:
    """Just enough of libX11 to close a window as a window manager does
    when the user clicks its close button: a WM_DELETE_WINDOW message."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)

    def close_window(self, window):
        protocols = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        delete = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event = self.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = protocols
        event.format = 32
        event.data[0] = delete
        event.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.dpy)

    def __del__(self):
        if getattr(self, "dpy", None):
            self.x.XCloseDisplay(self.dpy)


def window_ids(display, pid):
    """The program's mapped top-level windows, as xdotool finds them."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return [int(line) for line in found.stdout.split()]


# --- The accessibility tree ---

def walk(node, depth=0):
    """The node and everything below it, depth first, as the bus gives it."""
    yield node
    if depth > 40:
        return
    try:
        count = node.childCount
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except GLib.Error:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def role(node):
    return node.getRoleName()


def has_state(node, state):
    return node.getState().contains(state)


def labels_of(node):
    """The names of the labels a control says it is labelled by."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def find(root, **wanted):
    """The first node below `root` with the given role, name or state."""
    for node in walk(root):
        try:
            if all(_matches(node, key, value) for key, value in wanted.items()):
                return node
        except GLib.Error:
            continue
    return None


def _matches(node, key, value):
    if key == "role":
        return role(node) == value
    if key == "name":
        return node.name == value
    if key == "state":
        return has_state(node, value)
    raise ValueError(key)


def press(node):
    """The control's press (or toggle), as a screen reader's "activate"."""
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("press", "toggle"):
        if wanted in names:
            return action.doAction(names.index(wanted))
    return action.doAction(0)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return node.name
    return text.getText(0, -1)


class Program:
    """The program started with accessibility on, found on the bus."""

    def __init__(self, executable, workdir, extra_env=None, display=None):
        # On a display of the caller's (shared with a screen reader), or on
        # one of its own.
        if display is None:
            self.xvfb, self.display = start_display()
        else:
            self.xvfb, self.display = None, display
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            # A desktop's theme would pick a native file dialog; Qt's own is
            # the one this reads.
            "QT_QPA_PLATFORMTHEME": "",
            "HOME": workdir,
            "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="xdg-", dir=workdir),
        })
        # A sound device that needs no hardware, unless the caller names one.
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env.update(extra_env or {})
        self.log = open(os.path.join(workdir, "program.log"), "wb")
        # A copy in the test's own folder: a development run keeps its
        # previews and logs beside the executable, and a program ended by a
        # signal leaves them there. They go with the test's folder, never
        # into the build.
        own = os.path.join(workdir, "programa")
        os.makedirs(own, exist_ok=True)
        executable = shutil.copy2(executable, own)
        self.process = subprocess.Popen([executable], cwd=workdir, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        try:
            self.app = wait_for(self._find_app, "the program on the accessibility bus",
                                START_LIMIT)
            # Every read goes to the program: a cached name or state would
            # hide a change.
            self.app.set_cache_mask(Atspi.Cache.NONE)
            self.window = wait_for(self._find_window, "the main window in the tree",
                                   START_LIMIT)
        except BaseException:
            self.end()
            raise

    def _find_app(self):
        if self.process.poll() is not None:
            raise Failure("the program ended with status %s" % self.process.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except GLib.Error:
                continue
        return None

    def _find_window(self):
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is not None and child.name == "Quillmere":
                return child
        return None

    def control(self, role_name, name):
        return wait_for(lambda: find(self.window, role=role_name, name=name),
                        "%s %r" % (role_name, name))

    def dialogs(self):
        """The program's windows other than the main one that are showing."""
        shown = []
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is None or child.name == "Quillmere":
                continue
            try:
                if has_state(child, pyatspi.STATE_SHOWING):
                    shown.append(child)
            except GLib.Error:
                continue
        return shown

    def choose_input(self, path):
        """"Procurar...", then the path typed into the open dialog's name
        entry and the dialog's default button, all through the reader."""
        press(self.control("push button", "Procurar..."))
        dialog = wait_for(lambda: [d for d in self.dialogs() if role(d) == "dialog"],
                          "the open dialog")[0]
        entry = wait_for(lambda: find(dialog, role="text", state=pyatspi.STATE_FOCUSED),
                         "the dialog's name entry")
        entry.queryEditableText().setTextContents(path)

        # The dialog may rebuild its buttons while it takes the name in: a
        # button gone from the bus is looked up again.
        def accept():
            button = find(dialog, role="push button", state=pyatspi.STATE_IS_DEFAULT)
            return button is not None and press(button)

        wait_for(accept, "the dialog's default button pressed")
        wait_for(lambda: not [d for d in self.dialogs() if role(d) == "dialog"],
                 "the open dialog to close")

    def close(self):
        x = X11(self.display)
        for window in window_ids(self.display, self.process.pid):
            x.close_window(window)

    def end(self):
        """Ends the program (if still running) and its display."""
        stop(self.process)
        if self.xvfb is not None:
            stop(self.xvfb)
        self.log.close()

    def output(self):
        with open(self.log.name, "rb") as log:
            return log.read().decode(errors="replace")


def speech_mp3(path, seconds=30):
    """About `seconds` of spoken Portuguese as an MP3, from espeak-ng."""
    words = ("Esta é a repetidora do clube, operando em caráter experimental. "
             "Os comunicados da semana seguem após o sinal. ")
    wav = path + ".wav"
    subprocess.run(["espeak-ng", "-v", "pt-br", "-s", "150", "-w", wav, words * 6], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-af",
                    "apad=whole_dur=%d" % seconds, "-t", str(seconds), "-ac", "2", "-ar", "44100",
                    "-c:a", "libmp3lame", "-b:a", "64k", path], check=True)
    os.remove(wav)


def probe(path):
    """What ffprobe says of an audio file: rate, channels, format, length."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries",
         "stream=sample_rate,channels,sample_fmt:format=duration", "-of",
         "default=noprint_wrappers=1", path], check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return {"rate": int(values["sample_rate"]), "channels": int(values["channels"]),
            "format": values["sample_fmt"], "seconds": float(values["duration"])}


def scratch():
    return tempfile.mkdtemp(prefix="quillmere-atspi-")


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
