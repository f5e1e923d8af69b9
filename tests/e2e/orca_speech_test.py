"""A blind operator converts a clip with Orca alone, from the keyboard, on
the Linux program; what Orca says is the judge.

Orca 43 (Debian's) runs for real beside the program on a private display;
xdotool presses the keys. The operator chooses a file through the open
dialog, moves both ends of the cut, changes the format, converts and closes
the box, and must hear each control's name and role, the times as the
labels show them (mm:ss) also at each move, the chosen format also as the
arrow keys change it, the length of the file, that the work began, the
box's text, and where the keyboard stands afterwards. Each message the
program gives on its own (the length of a file just chosen, that the work
began) is heard exactly once, whether it comes before Orca has read the
control the keyboard is on or seconds after: ffprobe stands behind a gate
the test holds shut, and opens once Orca has spoken.

usage: dbus-run-session -- python3 orca_speech_test.py PROGRAM
"""

import os
import re
import shutil
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_support as s  # noqa: E402
import orca_support as o  # noqa: E402

PROGRAM = None
SVXLINK = "SvxLink (WAV PCM 16-bit, mono, 16000 Hz)"
ECHOLINK = "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"
# Orca's Portuguese role names.
BUTTON = "botão de apertar"
SLIDER = "controle deslizante"
COMBO = "caixa de combinação"
CHECK_BOX = "caixa de seleção"


# ffprobe behind a gate: while the gate file is there, it waits.
GATED_FFPROBE = """#!/bin/sh
while [ -e '{gate}' ]; do sleep 0.05; done
exec '{ffprobe}' "$@"
"""


def gated_tools(folder):
    """A folder with ffmpeg and a gated ffprobe beside it, and its gate."""
    os.makedirs(folder)
    gate = os.path.join(folder, "gate")
    script = os.path.join(folder, "ffprobe")
    with open(script, "w") as out:
        out.write(GATED_FFPROBE.format(gate=gate, ffprobe=shutil.which("ffprobe")))
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    os.symlink(shutil.which("ffmpeg"), os.path.join(folder, "ffmpeg"))
    return gate


def alone(text):
    """An utterance of `text` and nothing more (Orca may end it with a
    full stop)."""
    return re.compile(r"^%s\.?$" % re.escape(text))


class KeyboardOnlyWithOrcaTest(unittest.TestCase):
    def setUp(self):
        self.work = s.scratch()
        self.xvfb, self.display = s.start_display()
        self.window_manager = o.start_window_manager(self.display, self.work)
        self.reader = None
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.end()
        if self.reader is not None:
            self.reader.end()
        s.stop(self.window_manager)
        s.stop(self.xvfb)
        if self.failed_text():
            print(self.failed_text(), file=sys.stderr)
        if os.environ.get("QM_KEEP") is None:
            s.remove(self.work)

    def failed_text(self):
        if self.reader is None:
            return ""
        outcome = getattr(self, "_outcome", None)
        errors = getattr(getattr(outcome, "result", None), "failures", []) + getattr(
            getattr(outcome, "result", None), "errors", [])
        if not errors:
            return ""
        return "Orca said, in all:\n  " + "\n  ".join(self.reader.said())

    def keys(self, *names):
        o.keys(self.display, *names)

    def hear(self, *parts):
        return self.reader.wait_said(*parts)

    def times_said(self, text):
        return len([u for u in self.reader.said() if text in u])

    def choose_in_dialog(self, path):
        """Types `path` into the open dialog's name entry and accepts it."""
        dialog = s.wait_for(
            lambda: [d for d in self.program.dialogs() if s.role(d) == "dialog"],
            "the open dialog")[0]
        # The name as a paste puts it, in one piece: typed key by key, the
        # dialog's completer takes over halfway.
        entry = s.wait_for(lambda: s.find(dialog, role="text", state=s.pyatspi.STATE_FOCUSED),
                           "the dialog's name entry")
        entry.queryEditableText().setTextContents(path)
        self.keys("Return")
        s.wait_for(lambda: not [d for d in self.program.dialogs() if s.role(d) == "dialog"],
                   "the open dialog to close")

    def hear_back_from_dialog(self, window, *parts):
        """The control the keyboard was on, heard once the dialog is gone."""
        try:
            self.reader.wait_said(*parts, limit=15)
        except s.Failure:
            # The window manager left the keyboard nowhere: the operator
            # brings the window back to the front, as with Alt+Tab.
            o.focus_window(self.display, window)
            self.hear(*parts)

    def test_a_clip_converted_by_keyboard_is_spoken_step_by_step(self):
        short = os.path.join(self.work, "curto.mp3")
        s.speech_mp3(short, 75)
        clip = os.path.join(self.work, "aviso.mp3")
        # Twenty minutes (20:00): long enough for the conversion to be heard
        # under way.
        s.speech_mp3(clip, 1200)
        tools = os.path.join(self.work, "ferramentas")
        gate = gated_tools(tools)
        self.reader = o.ScreenReader(self.work, self.display)
        self.program = s.Program(PROGRAM, self.work, display=self.display, extra_env={
            "PATH": tools + os.pathsep + os.environ.get("PATH", "")})
        windows = s.wait_for(lambda: s.window_ids(self.display, self.program.process.pid),
                             "the window on the display")
        o.focus_window(self.display, windows[0])
        self.hear("Arquivo MP3", "texto")

        # "Procurar..." pressed with Enter; the path typed into the dialog.
        # The length comes as soon as ffprobe has measured it, maybe before
        # Orca has read the button the keyboard is back on.
        self.keys("Tab")
        self.hear("Procurar...", BUTTON)
        self.keys("Return")
        self.choose_in_dialog(short)
        self.hear_back_from_dialog(windows[0], "Procurar...", BUTTON)
        self.hear("Duração: 01:15")

        # Another file, measured seconds after Orca has read the button.
        open(gate, "w").close()
        self.keys("Return")
        self.choose_in_dialog(clip)
        self.hear_back_from_dialog(windows[0], "Procurar...", BUTTON)
        self.assertEqual(self.times_said("Duração: 20:00"), 0)
        os.remove(gate)
        self.hear(alone("Duração: 20:00"))
        duration = self.program.control("label", "Duração: 20:00")
        self.assertTrue(duration)

        # The start of the cut, heard as the time beside it: when the
        # slider is met, and alone at each move (no bare number of seconds).
        # Back on the button: its own description again, the length not
        # said a second time.
        self.keys("Tab")
        self.hear("Play", BUTTON)
        self.keys("shift+Tab")
        self.hear("Procurar...", BUTTON)

        self.keys("Tab", "Tab")
        self.hear("Início", SLIDER, "00:00")
        # Each length once, the first with the button or after it.
        self.assertEqual(self.times_said("Duração: 01:15"), 1, "the first length")
        self.assertEqual(self.times_said("Duração: 20:00"), 1, "the length measured late")
        moving = self.reader.heard
        for key, time in (("Right", "00:01"), ("Right", "00:02"), ("Right", "00:03"),
                          ("End", "20:00"), ("Home", "00:00"), ("Right", "00:01"),
                          ("Right", "00:02")):
            self.keys(key)
            self.hear(alone(time))

        # The end, from the end of the file back; then the start met again.
        self.keys("Tab")
        self.hear("Fim", SLIDER, "20:00")
        for time in ("19:59", "19:58", "19:57"):
            self.keys("Left")
            self.hear(alone(time))
        self.keys("shift+Tab")
        self.hear("Início", SLIDER, "00:02")
        self.keys("Tab")
        self.hear("Fim", SLIDER, "19:57")

        # The format: on focus, at each change with the arrow keys while the
        # list is closed, and again after a pick in the open list.
        self.keys("Tab")
        self.hear("Formato", COMBO, SVXLINK)
        bare = [u for u in self.reader.said()[moving:self.reader.heard]
                if re.fullmatch(r"\d+\.?", u)]
        self.assertEqual(bare, [], "a move heard as a bare number of seconds")
        self.keys("Down")
        self.hear(alone(ECHOLINK))
        self.keys("Up")
        self.hear(alone(SVXLINK))
        self.keys("alt+Down")
        self.hear("Lista com 2 itens")
        self.keys("Down")
        self.keys("Return")
        # The list met again, the entry picked in it: once, with the list.
        self.hear(re.compile(re.escape("Formato: %s. %s" % (COMBO, ECHOLINK))))
        picked = self.reader.heard
        output = self.program.control("text", "Salvar como")
        s.wait_for(lambda: s.text_of(output).endswith("_8000hz_mono_pcm16.wav"), "the EchoLink name")

        # The volume set for the air with the space bar.
        self.keys("Tab")
        self.hear("Normalizar volume", CHECK_BOX, "não selecionada")
        again = [u for u in self.reader.said()[picked:self.reader.heard] if ECHOLINK in u]
        self.assertEqual(again, [], "the entry picked heard a second time")
        self.keys("space")
        self.hear("selecionada")

        # The ffmpeg chosen again, its ffprobe slow: the length once more,
        # once, after the button is heard back.
        self.keys("Tab", "Tab", "Tab", "Tab")
        self.hear("Selecionar ffmpeg", BUTTON)
        open(gate, "w").close()
        self.keys("Return")
        self.choose_in_dialog(os.path.join(tools, "ffmpeg"))
        self.hear_back_from_dialog(windows[0], "Selecionar ffmpeg", BUTTON)
        self.assertEqual(self.times_said("Duração: 20:00"), 1)
        os.remove(gate)
        self.hear(alone("Duração: 20:00"))

        # On to "Converter": nothing offers a download on Linux.
        self.keys("Tab")
        self.hear("Converter", BUTTON)
        self.assertEqual(self.times_said("Duração: 20:00"), 2, "the length after the ffmpeg")
        wav = s.text_of(output)
        self.keys("Return")
        # The keyboard moves off the disabled button, and the work is said.
        self.hear("Convertendo...")
        self.hear("alerta", "OK")
        self.assertEqual(self.times_said("Convertendo..."), 1)
        # Orca 43 names the box and its button; its text is read here.
        box = s.wait_for(lambda: [d for d in self.program.dialogs() if d.name == "OK"],
                         "the OK box")[0]
        text = " ".join(node.name for node in s.walk(box) if s.role(node) == "label")
        self.assertIn("Convertido com sucesso:\n" + wav, text)
        self.assertIn("Volume ajustado em", text)
        self.hear("OK", BUTTON)
        self.keys("Return")
        # Back where it was pressed once the box has gone.
        self.hear("Converter", BUTTON)
        self.assertFalse([u for u in self.reader.said() if "Baixar ffmpeg" in u])

        written = s.probe(wav)
        self.assertEqual((written["rate"], written["channels"]), (8000, 1))
        self.assertAlmostEqual(written["seconds"], 1195.0, delta=0.1)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
