"""Orca 43, Debian's screen reader, started for real beside the program and
heard through its own log: each utterance it sends to speech is a line
"SPEECH OUTPUT: '...'" there. Speech goes to a private speech-dispatcher
whose only output module is the dummy one, so no sound card is needed.

The caller runs under its own session bus (dbus-run-session) and gives the
display; Orca speaks Portuguese, as the program's user would hear it.
"""

import os
import re
import subprocess
import sys
import time

import atspi_support as s

WRAPPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_line_buffered.py")
# One line each: the text, then (for most) the voice Orca used.
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{.*\})?$", re.MULTILINE)
# Long on purpose: Orca and an ASan build share two busy cores.
SPEECH_LIMIT = 60
PIECES = 3

SPEECHD_CONF = """AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
LogLevel 3
LogDir "{logs}"
"""


class ScreenReader:
    def __init__(self, workdir, display):
        self.workdir = workdir
        config = os.path.join(workdir, "config")
        os.makedirs(os.path.join(config, "speech-dispatcher"), exist_ok=True)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write(SPEECHD_CONF.format(logs=workdir))
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": display,
            "HOME": workdir,
            "XDG_CONFIG_HOME": config,
            "XDG_RUNTIME_DIR": os.path.join(workdir, "run"),
            # Orca's messages and role names in Portuguese (Python's gettext
            # reads LANGUAGE; no locale needs to be generated).
            "LANGUAGE": "pt_BR",
            "LANG": "C.UTF-8",
        })
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.log_name = os.path.join(workdir, "orca-debug.log")
        self.output = open(os.path.join(workdir, "orca-output.log"), "wb")
        self.process = subprocess.Popen(
            [sys.executable, WRAPPER, "--replace", "-u", os.path.join(workdir, "orca-prefs"),
             "--debug-file", self.log_name],
            env=self.env, stdout=self.output, stderr=subprocess.STDOUT)
        self.heard = 0  # utterances already matched
        try:
            self.wait_said("Leitor de tela ativado", limit=120)
        except BaseException:
            self.end()
            raise

    def said(self):
        """Everything Orca has spoken so far, in order."""
        try:
            with open(self.log_name, encoding="utf-8", errors="replace") as log:
                text = log.read()
        except FileNotFoundError:
            return []
        return [m.group(1).strip() for m in UTTERANCE.finditer(text)]

    def wait_said(self, *parts, limit=SPEECH_LIMIT):
        """The first utterance (or few in a row) after the last one waited
        for that holds every part (a text, or a compiled pattern); it and
        those before it count as heard. Fails after `limit` seconds with what was said meanwhile."""
        end = time.monotonic() + limit
        while True:
            if self.process.poll() is not None:
                raise s.Failure("Orca ended with status %s" % self.process.returncode)
            said = self.said()
            # Orca may speak one object in a few pieces (the value, then
            # the description): a few utterances in a row count as one.
            for index in range(self.heard, len(said)):
                for count in range(1, PIECES + 1):
                    if index + count > len(said):
                        break
                    heard = " ".join(said[index:index + count])
                    if all(_holds(heard, part) for part in parts):
                        self.heard = index + count
                        return heard
            if time.monotonic() > end:
                raise s.Failure("Orca did not say %r; it said:\n  %s" % (
                    parts, "\n  ".join(said[self.heard:]) or "(nothing)"))
            time.sleep(0.1)

    def said_since(self, mark):
        return self.said()[mark:]

    def end(self):
        s.stop(self.process)
        self.output.close()


def start_window_manager(display, workdir):
    """Openbox on the display: as on any desktop, a dialog that opens takes
    the keyboard and, once it closes, the window below gets it back, which
    is what makes Orca follow the focus from window to window."""
    env = dict(os.environ, DISPLAY=display, HOME=workdir,
               XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    return subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def _holds(utterance, part):
    if isinstance(part, str):
        return part in utterance
    return part.search(utterance) is not None


def keys(display, *names, delay_ms=150):
    """Key presses as the keyboard makes them, to the focused window."""
    subprocess.run(["xdotool", "key", "--delay", str(delay_ms)] + list(names),
                   env=dict(os.environ, DISPLAY=display), check=True)


def type_text(display, text):
    subprocess.run(["xdotool", "type", "--delay", "20", text],
                   env=dict(os.environ, DISPLAY=display), check=True)


def focus_window(display, window):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)],
                   env=dict(os.environ, DISPLAY=display), check=True)
