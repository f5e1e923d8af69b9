"""The Linux program's window as a screen reader reads it: started with the
accessibility bus on and read from outside through AT-SPI. Every control is
named by the words beside it and linked to its caption, the sliders are read
in seconds and follow the times their labels show, and the waveform strip
describes the cut in words.

usage: dbus-run-session -- python3 atspi_window_test.py PROGRAM
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_support as s  # noqa: E402
import pyatspi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

PROGRAM = None


def mmss(seconds):
    """A time as the window writes it, whole seconds down."""
    minutes = int(seconds // 60)
    return "%02d:%02d" % (minutes, min(59, int(seconds - minutes * 60)))


class WindowAsReadTest(unittest.TestCase):
    def setUp(self):
        self.work = s.scratch()
        self.program = s.Program(PROGRAM, self.work)

    def tearDown(self):
        self.program.end()
        s.remove(self.work)

    def test_every_control_is_named_and_linked_to_its_caption(self):
        window = self.program.window
        self.assertEqual(s.role(window), "frame")
        # (role, name, caption) of the controls that show no text of their
        # own; buttons and check boxes are named by their texts.
        expected = [
            ("text", "Arquivo MP3", ["Arquivo MP3:"]),
            ("slider", "Início", ["Início:"]),
            ("slider", "Fim", ["Fim:"]),
            ("image", "Forma de onda", []),
            ("combo box", "Formato", ["Formato:"]),
            ("text", "Salvar como", ["Salvar como:"]),
            ("progress bar", "Progresso", []),
            ("push button", "Procurar...", []),
            ("push button", "Play", []),
            ("push button", "Parar", []),
            ("check box", "Normalizar volume (pico em -6 dBFS)", []),
            ("check box", "Cortar silêncio do início e do fim", []),
            ("push button", "Escolher...", []),
            ("push button", "Selecionar ffmpeg", []),
            ("push button", "Baixar ffmpeg", []),
            ("push button", "Converter", []),
        ]
        for role_name, name, captions in expected:
            with self.subTest(control=name):
                control = self.program.control(role_name, name)
                self.assertEqual(s.labels_of(control), captions)
        # No control a reader can reach is left without a name.
        controls = {"text", "slider", "image", "combo box", "progress bar", "push button",
                    "check box"}
        unnamed = [s.role(node) for node in s.walk(window)
                   if s.role(node) in controls and not node.name]
        self.assertEqual(unnamed, [])
        # The strip is read, never reached with Tab: the sliders move the cut.
        strip = self.program.control("image", "Forma de onda")
        self.assertFalse(s.has_state(strip, pyatspi.STATE_FOCUSABLE))
        self.assertEqual(strip.description, "")
        # The format list still offers its entries under it.
        formats = self.program.control("combo box", "Formato")
        entries = [node.name for node in s.walk(formats) if s.role(node) == "list item"]
        self.assertEqual(entries, ["SvxLink (WAV PCM 16-bit, mono, 16000 Hz)",
                                   "EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"])

        # On Linux no download of Windows programs is offered: the button
        # is there for nobody to see or reach.
        download = self.program.control("push button", "Baixar ffmpeg")
        self.assertFalse(s.has_state(download, pyatspi.STATE_SHOWING))

    def test_sliders_read_in_seconds_and_the_strip_says_the_cut(self):
        clip = os.path.join(self.work, "fala.mp3")
        s.speech_mp3(clip, 30)
        seconds = s.probe(clip)["seconds"]
        self.program.choose_input(clip)
        start = self.program.control("slider", "Início")
        end = self.program.control("slider", "Fim")
        s.wait_for(lambda: s.has_state(start, pyatspi.STATE_SENSITIVE)
                   and abs(end.queryValue().maximumValue - seconds) < 0.05,
                   "the sliders to span the clip")
        self.assertEqual(start.queryValue().minimumValue, 0.0)
        self.assertAlmostEqual(end.queryValue().currentValue, seconds, delta=0.05)
        strip = self.program.control("image", "Forma de onda")
        whole = "corte de 00:00 a %s de %s" % (mmss(seconds), mmss(seconds))
        s.wait_for(lambda: strip.description == whole, "the strip to say %r" % whole)

        # A reader moves the start as a user would; the change is announced
        # with the value already in seconds, the label beside it shows the
        # time and the strip says the new cut.
        changes = []

        def on_change(event):
            if event.source == start:
                changes.append(start.queryValue().currentValue)

        listener = Atspi.EventListener.new(on_change)
        listener.register("object:property-change:accessible-value")
        start.queryValue().currentValue = 11.0
        s.wait_for(lambda: 11.0 in changes, "the start's change of value announced")
        listener.deregister("object:property-change:accessible-value")
        s.wait_for(lambda: s.find(self.program.window, role="label", name="00:11"),
                   "the start's label to show 00:11")
        cut = "corte de 00:11 a %s de %s" % (mmss(seconds), mmss(seconds))
        s.wait_for(lambda: strip.description == cut, "the strip to say %r" % cut)
        self.assertNotIn(10000.0, [start.queryValue().maximumValue, end.queryValue().maximumValue])
        # A bridge that carries a value's text carries the time.
        try:
            text = Atspi.Value.get_text(start)
        except GLib.Error:
            text = None
        if text:
            self.assertEqual(text, "00:11")
        # The slider's description carries the time too (Orca reads it).
        self.assertEqual(start.description, "00:11")

        # A longer file chosen next: the strip speaks of it, not of the last.
        longer = os.path.join(self.work, "longa.mp3")
        s.speech_mp3(longer, 200)
        self.program.choose_input(longer)
        whole = "corte de 00:00 a 03:20 de 03:20"
        s.wait_for(lambda: strip.description == whole, "the strip to say %r" % whole)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
