"""A blind operator converts a clip with Orca alone, from the keyboard, on
the Linux program; what Orca says is the judge.

Orca 43 (Debian's) runs for real beside the program on a private display;
xdotool presses the keys. The operator chooses a file through the open
dialog, moves both ends of the cut, changes the format, converts and closes
the box, and must hear each control's name and role, the times as the
labels show them (mm:ss) also at each move, the chosen format also as the
arrow keys change it, the length of the file, that the work began, the
box's text, and where the keyboard stands afterwards.

usage: dbus-run-session -- python3 orca_speech_test.py PROGRAM
"""

import os
import re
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

    def test_a_clip_converted_by_keyboard_is_spoken_step_by_step(self):
        clip = os.path.join(self.work, "aviso.mp3")
        # Twenty minutes (20:00): long enough for the conversion to be heard
        # under way.
        s.speech_mp3(clip, 1200)
        self.reader = o.ScreenReader(self.work, self.display)
        self.program = s.Program(PROGRAM, self.work, display=self.display)
        windows = s.wait_for(lambda: s.window_ids(self.display, self.program.process.pid),
                             "the window on the display")
        o.focus_window(self.display, windows[0])
        self.hear("Arquivo MP3", "texto")

        # "Procurar..." pressed with Enter; the path typed into the dialog.
        self.keys("Tab")
        self.hear("Procurar...", BUTTON)
        self.keys("Return")
        dialog = s.wait_for(
            lambda: [d for d in self.program.dialogs() if s.role(d) == "dialog"],
            "the open dialog")[0]
        # The name as a paste puts it, in one piece: typed key by key, the
        # dialog's completer takes over halfway.
        entry = s.wait_for(lambda: s.find(dialog, role="text", state=s.pyatspi.STATE_FOCUSED),
                           "the dialog's name entry")
        entry.queryEditableText().setTextContents(clip)
        self.keys("Return")
        s.wait_for(lambda: not [d for d in self.program.dialogs() if s.role(d) == "dialog"],
                   "the open dialog to close")
        try:
            self.reader.wait_said("Procurar...", BUTTON, limit=15)
        except s.Failure:
            # The window manager left the keyboard nowhere: the operator
            # brings the window back to the front, as with Alt+Tab.
            o.focus_window(self.display, windows[0])
            self.hear("Procurar...", BUTTON)
        duration = self.program.control("label", "Duração: 20:00")
        self.assertTrue(duration)

        # The start of the cut, heard as the time beside it: when the
        # slider is met, and alone at each move (no bare number of seconds).
        self.keys("Tab", "Tab")
        self.hear("Início", SLIDER, "00:00")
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

        # On to "Converter": nothing offers a download on Linux.
        self.keys("Tab", "Tab", "Tab", "Tab", "Tab")
        self.hear("Converter", BUTTON)
        wav = s.text_of(output)
        self.keys("Return")
        # The keyboard moves off the disabled button, and the work is said.
        self.hear("Convertendo...")
        self.hear("alerta", "OK")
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
