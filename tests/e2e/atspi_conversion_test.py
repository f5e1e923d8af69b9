"""The Linux program with the accessibility bus on behaves as with it off:
a conversion driven through the reader shows its "OK" box, the window then
stands idle, and the program ends on closing and on SIGTERM, also during a
conversion and after a preview.

usage: dbus-run-session -- python3 atspi_conversion_test.py PROGRAM
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_support as s  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = None
# The process's own CPU time over a quiet spell, as a share of it: an idle
# window uses next to none; a stuck loop or an animation left running shows.
IDLE_SPELL = 3.0
IDLE_SHARE = 0.02


class ConversionWithReaderTest(unittest.TestCase):
    def setUp(self):
        self.work = s.scratch()
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.end()
        s.remove(self.work)

    def start_with(self, clip):
        if self.program is not None:
            self.program.end()
        self.program = s.Program(PROGRAM, self.work)
        self.program.choose_input(clip)
        convert = self.program.control("push button", "Converter")
        s.wait_for(lambda: s.has_state(convert, pyatspi.STATE_SENSITIVE), "Converter enabled")
        return convert

    def ok_box(self):
        return [d for d in self.program.dialogs() if d.name == "OK"]

    def assert_ends(self, how):
        try:
            status = self.program.process.wait(s.STEP_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end %s\n%s" % (how, self.program.output()))
        return status

    def test_options_toggled_by_the_reader_are_the_options_the_conversion_uses(self):
        clip = os.path.join(self.work, "fala.mp3")
        s.speech_mp3(clip, 10)
        convert = self.start_with(clip)
        box = self.program.control("check box", "Normalizar volume (pico em -6 dBFS)")
        # The reader's own toggle, not a press: the state changes without a
        # click.
        action = box.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        self.assertIn("toggle", names)
        action.doAction(names.index("toggle"))
        s.wait_for(lambda: s.has_state(box, pyatspi.STATE_CHECKED), "the box ticked")
        s.press(convert)
        ok = s.wait_for(self.ok_box, "the OK box", 120)[0]
        said = " ".join(node.name for node in s.walk(ok) if s.role(node) == "label")
        self.assertIn("Volume ajustado em", said)

    def test_a_conversion_shows_its_box_and_the_window_then_stands_idle(self):
        clip = os.path.join(self.work, "fala.mp3")
        s.speech_mp3(clip, 30)
        convert = self.start_with(clip)
        # Where the window proposes to write, as the reader reads it there.
        wav = s.text_of(self.program.control("text", "Salvar como"))
        self.assertEqual(os.path.dirname(wav), self.work)
        s.press(convert)
        box = s.wait_for(self.ok_box, "the OK box", 120)[0]
        said = [node.name for node in s.walk(box) if s.role(node) == "label"]
        self.assertIn("Convertido com sucesso:\n" + wav, said)
        written = s.probe(wav)
        self.assertEqual((written["rate"], written["channels"], written["format"]),
                         (16000, 1, "s16"))
        self.assertAlmostEqual(written["seconds"], 30.0, delta=0.1)

        s.press(s.wait_for(lambda: s.find(box, role="push button"), "the box's button"))
        s.wait_for(lambda: not self.ok_box(), "the box to close")
        s.wait_for(lambda: s.has_state(convert, pyatspi.STATE_SENSITIVE),
                   "the window restored")
        # Settled: whatever the job left behind has had its time.
        time.sleep(1.0)
        pid = self.program.process.pid
        before = s.cpu_seconds(pid)
        time.sleep(IDLE_SPELL)
        used = s.cpu_seconds(pid) - before
        self.assertLess(used, IDLE_SPELL * IDLE_SHARE, "CPU while idle: %.2f s" % used)

        self.program.close()
        self.assertEqual(self.assert_ends("on closing its window"), 0, self.program.output())

    def test_the_program_ends_on_sigterm_and_on_closing_during_a_conversion(self):
        # Long enough that the conversion is still running when the signal
        # or the close comes.
        clip = os.path.join(self.work, "longo.mp3")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=22050:duration=1800", "-ac", "1",
                        "-c:a", "libmp3lame", "-b:a", "32k", clip], check=True)
        for how in ("on SIGTERM", "on closing its window"):
            with self.subTest(how=how):
                convert = self.start_with(clip)
                s.press(convert)
                s.wait_for(lambda: not s.has_state(convert, pyatspi.STATE_SENSITIVE),
                           "the conversion to start")
                tools = s.children_of(self.program.process.pid)
                if how == "on SIGTERM":
                    self.program.process.send_signal(signal.SIGTERM)
                    self.assertEqual(self.assert_ends(how), -signal.SIGTERM)
                else:
                    self.program.close()
                    self.assert_ends(how)
                # An ffmpeg the program left running is no concern here.
                s.end_processes(tools)
                self.program.end()
                self.program = None

    def test_the_program_ends_on_sigterm_after_a_preview(self):
        clip = os.path.join(self.work, "fala.mp3")
        s.speech_mp3(clip, 5)
        self.start_with(clip)
        play = self.program.control("push button", "Play")
        stop = self.program.control("push button", "Parar")
        s.press(play)
        # Rendered and playing: "Play" is back and "Parar" still on.
        s.wait_for(lambda: s.has_state(play, pyatspi.STATE_SENSITIVE)
                   and s.has_state(stop, pyatspi.STATE_SENSITIVE), "the preview to play")
        self.assertNotIn("Erro", [d.name for d in self.program.dialogs()])
        self.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.assert_ends("on SIGTERM"), -signal.SIGTERM)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
