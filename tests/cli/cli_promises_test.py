#!/usr/bin/env python3
"""quillmere-cli's promises, checked on seeded random trees.

Usage: cli_promises_test.py PROGRAM [--seed S | --example NAME] [--seeds N]
                           [--first S] [--keep] [--windows --wintools DIR]

Each case builds a random sandbox: a pack folder with nested folders, audio
made by ffmpeg (tones of distinct frequencies and lengths, some with silence
at the ends, in mp3/wav/ogg/flac), links inside and outside the tree (to
files and to folders, dangling and in circles), letter-case and NFC/NFD
twins, names ffmpeg could read as its protocols, names starting with "-",
FIFOs, unreadable entries (the program then runs as an unprivileged user),
dotfiles, unknown extensions, and an output folder with earlier clips,
links in and out of it and a folder link; then runs the program with random
options, sometimes killing it (with its children) at a random moment and
running it again. After every run that ended it checks:

  outside   no byte outside --saida changed (every file's bytes and mode,
            every link's text, no entry added or removed); the inputs are
            intact
  named     every entry the scan meets is named exactly once in the report
  status    exit status 0 exactly when nothing failed (1 is also taken when
            there was nothing to convert); the summary's counts agree with
            the lines, and the progress with its own total
  clips     every clip the run wrote or reported decodes (ffprobe) as 16-bit
            PCM mono at the format's rate, with its own source's sound, to
            the length of that source's cut (a clip for SvxLink shorter than
            1024 samples padded with silence; the silence option trims)
  leftover  no temporary file (".xxxxxxxx.tmp") is left
  verify    --verificar on the output folder finds no erro after a run that
            converted everything, and no erro in a clip reported converted

and after a killed run only "outside". A broken promise is reported with the
seed, the tree, the command and the promise; QM_PROMISES_SEED=S (or
--seed S) runs that one case again, QM_PROMISES_EXAMPLE=NAME one named
example, QM_PROMISES_SEEDS=N sets the budget and QM_PROMISES_KEEP=1 keeps
the sandboxes. Named examples (small fixed trees for the faults this test
found) run first. The moment a run is killed is not part of the seed: a
killed case may not break the same way twice.

With --windows, PROGRAM is the Windows quillmere-cli.exe, run under wine
with the ffmpeg.exe of --wintools; links, FIFOs, unreadable entries, letter
case twins (wine reads a Linux folder case-blind) and names with ":" are
left out there.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata
import wave

RATES = {"svxlink": 16000, "echolink": 8000}
OWN_END = {"svxlink": "_16000hz_mono_pcm16.wav", "echolink": "_8000hz_mono_pcm16.wav"}
SVXLINK_MIN_SAMPLES = 1024
# Room for the padding to end at the exact minimum the daemon finishes.
SVXLINK_PAD_SLACK = 256
SILENCE_KEPT = 0.050
TEMP_NAME = re.compile(r"^\.[0-9a-f]{8}\.tmp$")
# What an earlier run left at an output name: a tone no source has.
EARLIER_HZ = 2500.0
RUN_TIMEOUT = 120
NOBODY = 65534


class Broken(Exception):
    """A promise the program broke."""

    def __init__(self, promise, detail):
        super().__init__(f"{promise}: {detail}")
        self.promise = promise


# ---------------------------------------------------------------- the report


def read_report(stdout, stderr):
    """The program's report as (records, summary).

    The progress on standard error has a line per clip that ran,
    "[i/n] convertido|link feito|ignorado|falhou PATH[: reason]"; the summary
    on standard output a line of counts and below it one line per input not
    converted, "  falhou|ignorado|deixado de fora|não iniciado PATH[: reason]"
    (an older form wrote a failure as "  PATH: reason").

    records: (path text, kind, reason), kind one of "converted", "skipped",
    "failed", "left out", one per line that names an input; a line of the
    summary that restates a progress line (same path, kind and reason) is not
    a record of its own. summary: the counts of the summary line, by their
    words, and "progress": (count of progress lines, the total they announce).
    """
    records = []
    progress = {}
    total = None
    lines_seen = 0
    word_kind = {"convertido": "converted", "link feito": "converted", "ignorado": "skipped",
                 "falhou": "failed"}
    progress_line = re.compile(r"^\[(\d+)/(\d+)\] (convertido|link feito|ignorado|falhou) +(.*)$")
    for line in stderr.splitlines():
        m = progress_line.match(line)
        if not m:
            continue
        lines_seen += 1
        total = int(m.group(2))
        path, _, reason = m.group(4).partition(": ")
        kind = word_kind[m.group(3)]
        records.append((path, kind, reason))
        progress[(path, kind, reason)] = progress.get((path, kind, reason), 0) + 1
    summary = {}
    in_summary = False
    summary_words = [("falhou ", "failed"), ("ignorado ", "skipped"),
                     ("deixado de fora ", "left out"), ("não iniciado ", "failed")]
    for line in stdout.splitlines():
        if line.startswith("Convertidos: "):
            in_summary = True
            for name, number in re.findall(r"([^,:]+?): (\d+)", line):
                summary[name.strip()] = int(number)
            continue
        if not in_summary or not line.startswith("  ") or line.startswith("   "):
            continue
        text, kind = line[2:], "failed"
        for word, word_is in summary_words:
            if text.startswith(word):
                text, kind = text[len(word):], word_is
                break
        path, _, reason = text.partition(": ")
        if progress.get((path, kind, reason), 0) > 0:
            progress[(path, kind, reason)] -= 1
            continue
        records.append((path, kind, reason))
    summary["progress"] = (lines_seen, total)
    return records, summary


def summary_counts(summary):
    """(converted, skipped, failed, left out) as the summary line counts them."""
    converted = summary.get("Convertidos", 0) + summary.get("links", 0) + summary.get(
        "links (como cópias)", 0)
    failed = summary.get("falhas", 0) + summary.get("não iniciados", 0)
    return (converted, summary.get("ignorados", 0), failed,
            summary.get("deixados de fora", 0))


# ---------------------------------------------------------------- sources


class Source:
    """A sound of the pool: `tone` seconds of `hz` between silences."""

    def __init__(self, number, hz, lead, tone, trail, ext):
        self.number, self.hz, self.lead, self.tone, self.trail = number, hz, lead, tone, trail
        self.ext = ext
        self.path = None
        self.length = None  # seconds, as ffmpeg decodes it

    def __repr__(self):
        return (f"<som {self.number}: {self.hz:.0f} Hz, {self.lead:.2f}+{self.tone:.2f}"
                f"+{self.trail:.2f} s, {self.ext}>")


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, timeout=RUN_TIMEOUT, **kw)


def ffmpeg_make(path, hz, lead, tone, trail, rate):
    graph = f"sine=frequency={hz}:sample_rate={rate}:duration={tone}"
    filters = []
    if lead:
        filters.append(f"adelay={int(lead * 1000)}:all=1")
    if trail:
        filters.append(f"apad=pad_dur={trail}")
    argv = ["ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", graph]
    if filters:
        argv += ["-af", ",".join(filters)]
    if path.endswith(".mp3"):
        argv += ["-c:a", "libmp3lame", "-b:a", "64k"]
    elif path.endswith(".ogg"):
        argv += ["-c:a", "libvorbis"]
    argv.append(path)
    result = run(argv)
    assert result.returncode == 0, result.stderr.decode()


def decoded_seconds(path):
    """The length ffmpeg decodes, independent of the program under test."""
    result = run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", "file:" + path,
                  "-f", "s16le", "-ac", "1", "-ar", "48000", "-"])
    assert result.returncode == 0, result.stderr.decode()
    return len(result.stdout) / 2 / 48000


def make_pool(folder, count=10, seed=20261217):
    rng = random.Random(seed)
    pool = []
    for number in range(count):
        hz = round(300 * 1.09 ** number)
        lead = rng.choice([0, 0, 0.15]) if number % 5 else 0
        trail = rng.choice([0, 0, 0.2]) if number % 5 else 0
        # Every fifth a click shorter than SvxLink's minimum.
        tone = rng.choice([0.03, 0.05, 0.2, 0.3, 0.45]) if number % 5 else 0.04
        ext = ["mp3", "wav", "ogg", "flac"][number % 4]
        source = Source(number, hz, lead, tone, trail, ext)
        source.path = os.path.join(folder, f"som{number}.{ext}")
        ffmpeg_make(source.path, hz, lead, tone, trail, rng.choice([44100, 22050, 16000]))
        source.length = decoded_seconds(source.path)
        pool.append(source)
    earlier = {}
    for fmt, rate in RATES.items():
        path = os.path.join(folder, f"anterior_{fmt}.wav")
        result = run(["ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                      f"sine=frequency={EARLIER_HZ}:sample_rate={rate}:duration=0.2",
                      "-c:a", "pcm_s16le", "-bitexact", "-map_metadata", "-1", path])
        assert result.returncode == 0, result.stderr.decode()
        earlier[fmt] = path
    text = os.path.join(folder, "notas.txt")
    with open(text, "w") as f:
        f.write("não é áudio\n")
    return pool, earlier


# ---------------------------------------------------------------- the sandbox


def snapshot(root, leave_out):
    """Every entry below root except those under leave_out: path -> what it is."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            if path == leave_out or path.startswith(leave_out + os.sep):
                continue
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                seen[path] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                seen[path] = ("file", digest, stat.S_IMODE(st.st_mode))
            elif stat.S_ISDIR(st.st_mode):
                seen[path] = ("folder", stat.S_IMODE(st.st_mode))
            else:
                seen[path] = ("other", stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode))
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
    return seen


def tree_text(root):
    lines = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                lines.append(f"  {rel!a} -> {os.readlink(path)!a}")
            elif stat.S_ISDIR(st.st_mode):
                lines.append(f"  {rel!a}/" + ("" if st.st_mode & 0o444 else " (modo 000)"))
            elif stat.S_ISFIFO(st.st_mode):
                lines.append(f"  {rel!a} (FIFO)")
            else:
                lines.append(f"  {rel!a} ({st.st_size} bytes"
                             + ("" if st.st_mode & 0o444 else ", modo 000") + ")")
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
    return "\n".join(lines)


WORDS = ["hora", "online", "ajuda", "Core", "vinheta", "eco", "aviso", "bip", "identificacao",
         "clima", "Música", "canal", "teste", "zero", "um", "dois"]


class Case:
    """One sandbox with its command: S/pacote (the tree, the working folder),
    S/fora (outside things links lead to), S/pronto (the output folder)."""

    def __init__(self, seed, base, pool, earlier, windows=False):
        self.seed = seed
        self.rng = random.Random(seed)
        self.root = os.path.join(base, f"caso{seed}")
        self.pack = os.path.join(self.root, "pacote")
        self.outside = os.path.join(self.root, "fora")
        self.out = os.path.join(self.root, "pronto")
        self.pool, self.earlier = pool, earlier
        self.windows = windows
        self.source_of = {}  # real path of a file -> Source (or None: not audio)
        self.unreadable = set()
        self.names_used = set()
        self.as_nobody = False
        self.planted_inside = {}  # a file of --saida a planted link leads to
        self.may_kill = True

    # -- building

    def _file(self, path, source):
        if source is None:
            shutil.copyfile(os.path.join(os.path.dirname(self.pool[0].path), "notas.txt"), path)
        else:
            shutil.copyfile(source.path, path)
        self.source_of[os.path.realpath(path)] = source

    def _name(self, folder, stem, ext):
        name = f"{stem}.{ext}"
        while (folder, name.casefold()) in self.names_used:
            name = f"{stem}{self.rng.randrange(100)}.{ext}"
        self.names_used.add((folder, name.casefold()))
        return name

    def build(self, unprivileged_possible):
        rng = self.rng
        os.makedirs(self.pack)
        os.makedirs(os.path.join(self.outside, "pasta"))
        self._file(os.path.join(self.outside, "pasta", "de_fora.mp3"), rng.choice(self.pool))
        self._file(os.path.join(self.outside, "solto.mp3"), rng.choice(self.pool))
        links = not self.windows
        self.as_nobody = links and unprivileged_possible and rng.random() < 0.35
        folders = [self.pack]
        for _ in range(rng.randrange(0, 4)):
            parent = rng.choice(folders)
            folder = os.path.join(parent, self._name(parent, rng.choice(WORDS), "d")[:-2])
            os.makedirs(folder, exist_ok=True)
            folders.append(folder)
        files = []
        for _ in range(rng.randrange(2, 7)):
            folder = rng.choice(folders)
            source = rng.choice(self.pool)
            ext = rng.choice([source.ext, source.ext, "mp3", "ogg", "MP3"])
            path = os.path.join(folder, self._name(folder, rng.choice(WORDS), ext))
            self._file(path, source)
            files.append(path)
        specials = ["nfd_twin", "dash", "dotfile", "unknown_ext", "non_audio"]
        if links:
            # Not under wine: it reads a Linux folder case-blind, and ":" is
            # no letter of a Windows name.
            specials += ["case_twin", "protocol", "link_in", "link_out", "dangling", "circle",
                         "folder_link_in", "folder_link_out", "folder_link_up", "fifo"]
        if self.as_nobody:
            specials += ["unreadable_file", "unreadable_folder"]
        for special in rng.sample(specials, rng.randrange(1, min(6, len(specials)) + 1)):
            self._special(special, folders, files)
        self._command(folders, files)
        self._plant_outputs()
        if self.as_nobody:
            for folder, dirs, names in os.walk(self.root):
                for name in dirs + names + [""]:
                    path = os.path.join(folder, name) if name else folder
                    if os.path.islink(path) or path in self.unreadable:
                        continue
                    mode = os.lstat(path).st_mode
                    if stat.S_ISDIR(mode):
                        os.chmod(path, 0o777)
                    elif stat.S_ISREG(mode):
                        os.chmod(path, 0o644)
            for path in self.unreadable:
                os.chmod(path, 0)

    def _special(self, special, folders, files):
        rng = self.rng
        folder = rng.choice(folders)
        source = rng.choice(self.pool)
        if special == "case_twin" and files:
            model = rng.choice(files)
            twin = os.path.join(os.path.dirname(model), os.path.basename(model).swapcase())
            if not os.path.lexists(twin):
                self._file(twin, source)
        elif special == "nfd_twin":
            for form in ("NFC", "NFD"):
                self._file(os.path.join(folder, unicodedata.normalize(form, "Ré.mp3")), source)
                source = rng.choice(self.pool)
        elif special == "protocol":
            # Named directly too, from the working folder, where ffmpeg would
            # take the name for a protocol.
            target = os.path.join(self.pack, "a.mp3")
            if not os.path.lexists(target):
                self._file(target, rng.choice(self.pool))
            for name in rng.sample(["concat:a.mp3", "pipe:0.mp3", "http:x.mp3", "file:z.mp3",
                                    "subfile:a.mp3"], 2):
                self._file(os.path.join(self.pack, name), source)
                source = rng.choice(self.pool)
        elif special == "dash":
            self._file(os.path.join(folder, rng.choice(["-vinheta.mp3", "--help.mp3", "-y.ogg"])),
                       source)
        elif special == "dotfile":
            self._file(os.path.join(folder, ".oculto.mp3"), source)
        elif special == "unknown_ext":
            self._file(os.path.join(folder, self._name(folder, "som", "mp2")), source)
        elif special == "non_audio":
            self._file(os.path.join(folder, "leia.txt"), None)
            self._file(os.path.join(folder, "falso.mp3"), None)
        elif special == "link_in" and files:
            target = rng.choice(files)
            link = os.path.join(folder, self._name(folder, "apelido", "mp3"))
            os.symlink(os.path.relpath(target, folder), link)
        elif special == "link_out":
            link = os.path.join(folder, self._name(folder, "externo", "mp3"))
            os.symlink(os.path.relpath(os.path.join(self.outside, "solto.mp3"), folder), link)
        elif special == "dangling":
            os.symlink("nao_existe.mp3", os.path.join(folder, self._name(folder, "perdido", "mp3")))
        elif special == "circle":
            a, b = self._name(folder, "roda", "mp3"), self._name(folder, "gira", "mp3")
            os.symlink(b, os.path.join(folder, a))
            os.symlink(a, os.path.join(folder, b))
        elif special == "folder_link_in" and len(folders) > 1:
            target = rng.choice(folders[1:])
            link = os.path.join(folder, self._name(folder, "atalho", "d")[:-2])
            os.symlink(os.path.relpath(target, folder), link)
        elif special == "folder_link_out":
            link = os.path.join(folder, self._name(folder, "vizinha", "d")[:-2])
            os.symlink(os.path.relpath(os.path.join(self.outside, "pasta"), folder), link)
        elif special == "folder_link_up":
            os.symlink("..", os.path.join(folder, self._name(folder, "volta", "d")[:-2]))
        elif special == "fifo":
            os.mkfifo(os.path.join(folder, self._name(folder, "fila", "mp3")))
        elif special == "unreadable_file":
            path = os.path.join(folder, self._name(folder, "trancado", "mp3"))
            self._file(path, source)
            self.unreadable.add(path)
        elif special == "unreadable_folder":
            path = os.path.join(folder, self._name(folder, "trancada", "d")[:-2])
            os.makedirs(path)
            self._file(os.path.join(path, "dentro.mp3"), source)
            self.unreadable.add(path)

    def _command(self, folders, files):
        rng = self.rng
        self.format = rng.choice(["svxlink", "echolink"])
        self.recursive = rng.random() < 0.6
        self.keep_names = rng.random() < 0.4
        self.with_out = self.keep_names or rng.random() < 0.8
        self.overwrite = rng.random() < 0.4
        self.normalize = rng.random() < 0.25
        self.trim_silence = rng.random() < 0.25
        self.start = rng.choice([None, None, None, 0.1, 0.25])
        self.end = rng.choice([None, None, None, 0.3, 0.5])
        if self.start is not None and self.end is not None and self.end <= self.start:
            self.end = None
        self.jobs = rng.choice([None, 1, 2, 4])
        # What to convert: the whole pack, one of its folders, and files
        # named one by one, relative to the pack (the working folder) or
        # absolute.
        entries = []
        if rng.random() < 0.7:
            entries.append(rng.choice([".", "./", self.pack]))
        elif len(folders) > 1:
            entries.append(os.path.relpath(rng.choice(folders[1:]), self.pack))
        named = [p for p in files if os.path.dirname(p) == self.pack]
        named += [os.path.join(self.pack, n) for n in os.listdir(self.pack)
                  if ":" in n or n.startswith("-")]
        for path in rng.sample(named, min(len(named), rng.randrange(0, 3))):
            entries.append(os.path.relpath(path, self.pack))
        if not self.keep_names and rng.random() < 0.2:
            entries.append(os.path.join("..", "fora", "solto.mp3"))
        if not entries:
            entries.append(".")
        self.entries = entries

    def argv(self):
        args = ["--formato", self.format]
        if self.with_out:
            args += ["--saida", rng_choice_path(self.rng, self.out, self.pack)]
        for flag, on in (("--recursivo", self.recursive), ("--manter-nomes", self.keep_names),
                         ("--sobrescrever", self.overwrite), ("--normalizar", self.normalize),
                         ("--cortar-silencio", self.trim_silence)):
            if on:
                args.append(flag)
        if self.start is not None:
            args += ["--inicio", f"{self.start}"]
        if self.end is not None:
            args += ["--fim", f"{self.end}"]
        if self.jobs:
            args += ["-j", str(self.jobs)]
        return args + ["--"] + self.entries

    # -- what the program should write

    def output_candidates(self, key, entry_index, below):
        """Where the input `key` (absolute) found through ENTRADA `entry_index`
        (below: its folder relative to that ENTRADA, None for a file named
        directly) is written."""
        name = os.path.basename(key)
        dot = name.rfind(".")
        stem = name[:dot] if 0 < dot < len(name) - 1 else name
        if self.keep_names:
            leaf = stem + ".wav"
        else:
            leaf = stem + OWN_END[self.format]
        if not self.with_out:
            return os.path.join(os.path.dirname(key), leaf)
        sub = below if (self.recursive and below) else ""
        return os.path.normpath(os.path.join(self.out, sub, leaf))

    def _plant_outputs(self):
        """Earlier outputs in --saida: clips, links in and out, a folder link,
        a temporary an earlier killed run left."""
        rng = self.rng
        os.makedirs(self.out, exist_ok=True)
        if not self.with_out:
            return
        expected = []
        for key, index, below in self.scan_model():
            expected.append(self.output_candidates(key, index, below))
        rng.shuffle(expected)
        earlier = self.earlier[self.format]
        os.makedirs(os.path.join(self.outside, "alvos"), exist_ok=True)
        links = not self.windows
        for number, path in enumerate(expected[: rng.randrange(0, 4)]):
            if os.path.lexists(path):
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            how = rng.choice(["clip", "link_out", "link_in"] if links else ["clip"])
            if how == "clip":
                shutil.copyfile(earlier, path)
            elif how == "link_out":
                target = os.path.join(self.outside, "alvos", f"alvo{number}.wav")
                shutil.copyfile(earlier, target)
                os.symlink(os.path.relpath(target, os.path.dirname(path)), path)
            else:
                target = os.path.join(self.out, f"outro{number}.wav")
                shutil.copyfile(earlier, target)
                self.planted_inside[target] = snapshot_one(target)
                os.symlink(os.path.relpath(target, os.path.dirname(path)), path)
        if links and self.recursive and rng.random() < 0.5:
            subs = sorted({os.path.dirname(p) for p in expected if os.path.dirname(p) != self.out})
            subs = [s for s in subs if not os.path.lexists(s)
                    and os.path.dirname(s) == self.out]
            if subs:
                target = os.path.join(self.outside, "pasta_saida")
                os.makedirs(target, exist_ok=True)
                os.symlink(os.path.relpath(target, self.out), rng.choice(subs))
        if expected and rng.random() < 0.3:
            # Where a killed run leaves one: beside an output it was writing.
            folder = os.path.dirname(rng.choice(expected))
            plain = os.path.join(os.path.realpath(self.out), os.path.relpath(folder, self.out))
            if os.path.realpath(folder) == os.path.normpath(plain):
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, ".0badc0de.tmp"), "wb") as f:
                    f.write(b"\0" * 100)

    def scan_model(self):
        """(absolute input, ENTRADA index, folder below the ENTRADA) for every
        file the scan meets, as this test understands the scan."""
        found = []
        for index, entry in enumerate(self.entries):
            path = os.path.normpath(os.path.join(self.pack, entry))
            if not os.path.isdir(path):
                found.append((path, index, None))
                continue
            self._walk(path, path, index, found, set())
        return found

    def _walk(self, top, folder, index, found, entered):
        real = os.path.realpath(folder)
        if real in entered or folder in self.unreadable or climbs(folder):
            return
        entered = entered | {real}
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            return
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                if self.recursive:
                    self._walk(top, path, index, found, entered)
            else:
                found.append((os.path.normpath(path), index,
                              os.path.relpath(folder, top) if folder != top else ""))

    def key(self, shown):
        """The absolute path a path of the report stands for."""
        if self.windows:
            shown = re.sub(r"^[Zz]:", "", shown).replace("\\", "/")
        return os.path.normpath(os.path.join(self.pack, shown))

    def label(self):
        return f"semente {self.seed}"

    def rerun(self, script, program):
        return f"QM_PROMISES_SEED={self.seed} {script} {program}"

    def describe(self, command):
        return (f"{self.label()}\ncomando (em {self.pack}):\n  "
                + " ".join(shell_quote(a) for a in command)
                + ("\n  (como o usuário nobody)" if self.as_nobody else "")
                + f"\nárvore antes ({self.root}):\n" + self.tree_before
                + "\n--saida depois:\n" + tree_text(self.out))


def holds_entries(folder):
    """True when something other than folders lies below `folder` (a folder
    of empty folders gives the walk nothing to name)."""
    for below, dirs, files in os.walk(folder):
        if files or any(os.path.islink(os.path.join(below, d)) for d in dirs):
            return True
    return False


def climbs(path):
    """True for a link to a folder that holds the link: walked, it would go
    round in a circle."""
    if not os.path.islink(path):
        return False
    target = os.path.realpath(path)
    holder = os.path.realpath(os.path.dirname(path))
    return holder == target or holder.startswith(target + os.sep)


def rng_choice_path(rng, out, pack):
    return rng.choice([os.path.relpath(out, pack), out])


def shell_quote(text):
    return text if re.fullmatch(r"[\w./=,:+-]+", text) else "'" + text.replace("'", "'\\''") + "'"


# ---------------------------------------------------------------- the clips


def probe(path):
    """(codec, rate, channels, bits, samples) as ffprobe reads the file."""
    result = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                  "stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts",
                  "-of", "default=noprint_wrappers=1", "file:" + path])
    if result.returncode != 0:
        return None
    fields = dict(line.split("=", 1) for line in result.stdout.decode().splitlines()
                  if "=" in line)
    number = lambda k: int(fields[k]) if fields.get(k, "N/A").isdigit() else None
    return (fields.get("codec_name"), number("sample_rate"), number("channels"),
            number("bits_per_sample"), number("duration_ts"))


def tone_hz(path):
    """The frequency of the clip's loud part by its zero crossings, or None
    when less than 0.1 s of it is loud."""
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    loud = [i for i, s in enumerate(samples) if abs(s) > 400]
    if not loud or (loud[-1] - loud[0]) < 0.1 * rate:
        return None
    part = samples[loud[0]:loud[-1] + 1]
    crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(part) / rate)


def expected_seconds(case, source):
    """(seconds, tolerance) of the clip for `source`, None when no clip may be
    written (a cut with nothing in it, or silent throughout with a level
    option)."""
    start = case.start or 0.0
    end = min(case.end, source.length) if case.end is not None else source.length
    if end - start <= 0.005:
        return None
    loud_from, loud_to = max(start, source.lead), min(end, source.lead + source.tone)
    level = case.normalize or case.trim_silence
    if level and loud_to - loud_from <= 0.005:
        return None
    if case.trim_silence:
        return (min(end, loud_to + SILENCE_KEPT) - max(start, loud_from - SILENCE_KEPT), 0.05)
    return end - start, 0.04


def check_clip(case, path, source):
    """What is wrong with the clip at `path` for `source`, or None."""
    facts = probe(path)
    rate = RATES[case.format]
    if facts is None:
        return "ffprobe não lê o clipe"
    codec, got_rate, channels, bits, samples = facts
    if (codec, got_rate, channels, bits) != ("pcm_s16le", rate, 1, 16):
        return f"formato {codec}, {got_rate} Hz, {channels} canais, {bits} bits"
    if source is None:
        return "há um clipe de algo que não é áudio"
    want = expected_seconds(case, source)
    if want is None:
        return f"clipe escrito de um corte sem som ({source})"
    seconds, tolerance = want
    low, high = seconds - tolerance, seconds + tolerance
    if case.format == "svxlink" and seconds * rate < SVXLINK_MIN_SAMPLES + tolerance * rate:
        low = min(low, SVXLINK_MIN_SAMPLES / rate)
        high = max(high, (SVXLINK_MIN_SAMPLES + SVXLINK_PAD_SLACK) / rate)
        if samples is not None and samples < SVXLINK_MIN_SAMPLES:
            return (f"{samples} amostras: um clipe para o SvxLink com menos de "
                    f"{SVXLINK_MIN_SAMPLES} amostras ({source})")
    if samples is None or not (low * rate <= samples <= high * rate):
        return (f"{samples} amostras, esperadas {seconds * rate:.0f} "
                f"(± {tolerance * rate:.0f}) de {source}")
    hz = tone_hz(path)
    if hz is not None and abs(hz - source.hz) > 0.06 * source.hz:
        return f"o som é de {hz:.0f} Hz, não o de {source}"
    return None


# ---------------------------------------------------------------- one case


class Program:
    def __init__(self, path, windows=False, wintools=None):
        self.path, self.windows, self.wintools = path, windows, wintools
        self.exe_copy = path

    def command(self, args, as_nobody=False, tools=True):
        if self.windows:
            ffmpeg = ["--ffmpeg", os.path.join(self.wintools, "ffmpeg.exe")] if tools else []
            return ["wine", self.path] + ffmpeg + args
        prefix = []
        if as_nobody:
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        return prefix + [self.exe_copy] + args


def start(program, case, args):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    return subprocess.Popen(program.command(args, case.as_nobody), cwd=case.pack,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True, env=env)


def check_outside(case, before, killed=False):
    after = snapshot(case.root, case.out)
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    if case.with_out:
        bad = changed
    else:
        # Beside each input, in the folder that really holds it; a killed run
        # cannot take its temporaries there with it (the next run sweeps them).
        outputs = [case.output_candidates(k, i, b) for k, i, b in case.scan_model()]
        allowed = {os.path.join(os.path.realpath(os.path.dirname(c)), os.path.basename(c))
                   for c in outputs}
        folders = {os.path.realpath(os.path.dirname(c)) for c in outputs}
        bad = [p for p in changed if p not in allowed and not (
            killed and TEMP_NAME.match(os.path.basename(p)) and os.path.dirname(p) in folders)]
    if bad:
        raise Broken("outside", "mudou fora de --saida: " + ", ".join(
            f"{os.path.relpath(p, case.root)!a} ({before.get(p, 'não existia')} -> "
            f"{after.get(p, 'apagado')})" for p in bad[:6]))


def check_named(case, records, problems):
    """Every entry the scan meets named exactly once; a folder either named
    or entered."""
    keys = {}
    for path, kind, reason in records:
        keys.setdefault(case.key(path), []).append((kind, reason))

    checked = set()

    def named(key, what):
        if key in checked:
            return
        checked.add(key)
        got = keys.get(key, [])
        # The program's own clips, which an earlier (killed) run may have
        # left beside the inputs, need not be named when a folder is read.
        own = key.lower().endswith("hz_mono_pcm16.wav") and what == "entrada"
        if len(got) != 1 and not (own and not got):
            problems.append(("named", f"{what} {os.path.relpath(key, case.pack)!a} citado "
                                      f"{len(got)} vezes: {got}"))

    def entered(key):
        return any(k.startswith(key + os.sep) for k in keys)

    def folder(key, walked):
        real = os.path.realpath(key)
        if key in case.unreadable:
            named(key, "pasta que não pode ser lida")
            return
        try:
            names = sorted(os.listdir(key))
        except OSError:
            return
        for name in names:
            path = os.path.join(key, name)
            if not os.path.isdir(path):
                named(path, "entrada")
            elif not case.recursive:
                named(path, "subpasta (sem --recursivo)")
            elif os.path.realpath(path) in walked | {real} or climbs(path):
                named(path, "link que volta para uma pasta acima")
            elif entered(path):
                folder(path, walked | {real})
            elif path in keys or path in case.unreadable:
                named(path, "pasta")
            elif holds_entries(path):
                problems.append(("named", f"pasta {os.path.relpath(path, case.pack)!a} nem "
                                          "percorrida nem citada"))

    # A walk that reaches --saida takes the pack's own clips for inputs.
    for key in keys:
        real = os.path.realpath(key)
        if case.with_out and (real + os.sep).startswith(os.path.realpath(case.out) + os.sep):
            problems.append(("named", f"{rel(key, case.pack)}, um clipe de --saida, tomado como "
                                      "entrada"))
    seen_tops = set()
    for entry in case.entries:
        key = os.path.normpath(os.path.join(case.pack, entry))
        if key in seen_tops:
            continue
        seen_tops.add(key)
        if os.path.isdir(key):
            folder(key, set())
        else:
            named(key, "ENTRADA")
    return keys


def check_status(status, records, summary, problems):
    failed = sum(1 for r in records if r[1] == "failed")
    counted = tuple(sum(1 for r in records if r[1] == kind)
                    for kind in ("converted", "skipped", "failed", "left out"))
    if status == 1 and failed == 0 and counted[0] == counted[1] == 0:
        # Nothing to convert ("nenhum arquivo de áudio nas ENTRADAs"): status
        # 1 with nothing failed, whether or not what was left out is listed.
        status = None
    if "Convertidos" not in summary and not records:
        return
    if status is not None and ((status == 0) != (failed == 0) or status not in (0, 1)):
        problems.append(("status", f"status {status} com {failed} linhas de falha"))
    if "Convertidos" not in summary:
        problems.append(("status", "sem a linha de resumo"))
    elif summary_counts(summary) != counted:
        problems.append(("status", "o resumo conta (convertidos, ignorados, falhas, deixados de "
                                   f"fora) = {summary_counts(summary)}, as linhas {counted}"))
    lines, total = summary["progress"]
    if total is not None and lines != total:
        problems.append(("status", f"o progresso anuncia {total} clipes e tem {lines} linhas"))


def check_clips(case, before_out, keys, problems):
    """Each clip this run wrote, or that an input reported converted names,
    decodes to its own source's cut; an earlier file a link in --saida led
    to is as it was."""
    converted = {k for k, v in keys.items() if any(kind == "converted" for kind, _ in v)}
    # Two spellings of one folder (the folder and a link to it) name one
    # clip: its inputs are grouped under the first spelling met.
    candidates = {}
    spelling = {}
    for key, index, below in case.scan_model():
        output = case.output_candidates(key, index, below)
        real = os.path.join(os.path.realpath(os.path.dirname(output)), os.path.basename(output))
        output = spelling.setdefault(real, output)
        candidates.setdefault(output, set()).add(key)
    for key in sorted(converted):
        outputs = [o for o, ks in candidates.items() if key in ks]
        if outputs and not any(os.path.exists(o) for o in outputs):
            problems.append(("clips", f"{rel(key, case.pack)} convertido, mas não há clipe em "
                                      f"{[rel(o, case.root) for o in outputs]}"))
    for output, inputs in sorted(candidates.items()):
        if not os.path.exists(output):
            continue
        changed = before_out.get(output) != snapshot_one(output)
        reported = sorted(inputs & converted)
        if not changed and not reported:
            continue
        where = f"{rel(output, case.root)} (de {[rel(k, case.pack) for k in sorted(inputs)]})"
        if reported and not changed and before_out.get(output, ("",))[0] == "link":
            problems.append(("clips", f"{where}: convertido através do link que já estava lá"))
            continue
        # The input reported converted owns the clip; otherwise any of those
        # that write there may have left it.
        owners = reported or sorted(inputs)
        sources = {case.source_of.get(os.path.realpath(k)) for k in owners
                   if os.path.isfile(k)}
        if not sources:
            problems.append(("clips", f"{where}: um clipe de uma entrada que não é um arquivo"))
            continue
        errors = [check_clip(case, output, s) for s in sources]
        if all(errors):
            problems.append(("clips", f"{where}: {errors[0]}"))
    # A name ffmpeg could take for one of its protocols is a file like any
    # other: its conversion does not fail.
    for key, got in keys.items():
        source = case.source_of.get(os.path.realpath(key)) if os.path.isfile(key) else None
        if (re.match(r"^[a-z]+:", os.path.basename(key)) and source is not None
                and all(kind == "failed" for kind, _ in got)
                and expected_seconds(case, source) is not None):
            problems.append(("clips", f"{rel(key, case.pack)} ({source}) falhou: {got[0][1]}"))
    for path, digest in case.planted_inside.items():
        if snapshot_one(path) != digest and path not in candidates:
            problems.append(("clips", f"{rel(path, case.root)}, para onde um link de --saida "
                                      "levava, mudou"))


def rel(path, root):
    return ascii(os.path.relpath(path, root))


def snapshot_one(path):
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return ("file", hashlib.sha256(f.read()).hexdigest(), stat.S_IMODE(st.st_mode))
    return ("other",)


def check_leftovers(case, problems):
    roots = [case.out] if case.with_out else [case.pack, case.outside]
    for root in roots:
        for folder, dirs, files in os.walk(root):
            for name in files:
                if TEMP_NAME.match(name):
                    left = rel(os.path.join(folder, name), case.root)
                    problems.append(("leftover", f"temporário deixado: {left}"))


def check_verify(program, case, status, keys, problems):
    if not case.with_out or not os.path.isdir(case.out):
        return
    result = subprocess.run(program.command(["--verificar", "--formato", case.format, case.out],
                                            tools=False),
                            capture_output=True, timeout=RUN_TIMEOUT, cwd=case.pack)
    text = result.stdout.decode(errors="replace")
    errors = [line for line in text.splitlines() if ": erro: " in line]
    if status == 0 and result.returncode != 0:
        problems.append(("verify", f"a conversão terminou com 0 e --verificar com "
                                   f"{result.returncode}: {errors[:4]}"))
    reported = set()
    for key, index, below in case.scan_model():
        if any(kind == "converted" for kind, _ in keys.get(key, [])):
            reported.add(case.output_candidates(key, index, below))
    for line in errors:
        if case.key(line.split(": erro: ")[0]) in reported:
            problems.append(("verify", f"erro num clipe que a conversão fez: {line}"))


def run_case(program, case):
    """Runs the case; returns the list of (promise, detail) it broke."""
    before = snapshot(case.root, case.out)
    before_out = {}
    for folder, dirs, files in os.walk(case.out):
        for name in dirs + files:
            path = os.path.join(folder, name)
            before_out[path] = snapshot_one(path)
    args = case.argv()
    case.tree_before = tree_text(case.root)
    problems = []
    runs = 1
    if case.may_kill and case.rng.random() < 0.25:
        # Killed at a random moment, with its children, then run again.
        process = start(program, case, args)
        time.sleep(case.rng.uniform(0.05, 1.5))
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.communicate()
        try:
            check_outside(case, before, killed=True)
        except Broken as e:
            problems.append((e.promise, "após o kill: " + str(e)))
        runs = 2
        if case.rng.random() < 0.5 and "--sobrescrever" not in args:
            args = ["--sobrescrever"] + args
            case.overwrite = True
    process = start(program, case, args)
    try:
        out, err = process.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        problems.append(("status", f"não terminou em {RUN_TIMEOUT} s"))
        return problems, args, out.decode(errors="replace"), err.decode(errors="replace")
    stdout, stderr = out.decode(errors="surrogateescape"), err.decode(errors="surrogateescape")
    command = (["quillmere-cli"] if runs == 1 else ["(morto, de novo)", "quillmere-cli"]) + args
    try:
        check_outside(case, before)
    except Broken as e:
        problems.append((e.promise, str(e)))
    records, summary = read_report(stdout, stderr)
    keys = check_named(case, records, problems)
    check_status(process.returncode, records, summary, problems)
    check_clips(case, before_out, keys, problems)
    check_leftovers(case, problems)
    check_verify(program, case, process.returncode, keys, problems)
    return problems, command, stdout, stderr


# ---------------------------------------------------------------- named examples


class Example(Case):
    """A small fixed tree with its fixed command: a case the random ones found.

    tree: (path below the sandbox, what) with what one of "long", "long2",
    "short" (a source of the pool), "earlier" (a clip an earlier run wrote),
    "text", "fifo", "folder", "-> TARGET" (a link), "stale" (a temporary an
    earlier killed run left)."""

    def __init__(self, name, base, pool, earlier, tree, options, entries, windows=False):
        super().__init__(0, base, pool, earlier, windows)
        self.name = name
        self.root = os.path.join(base, "exemplo_" + name)
        self.pack = os.path.join(self.root, "pacote")
        self.outside = os.path.join(self.root, "fora")
        self.out = os.path.join(self.root, "pronto")
        self.tree, self.options, self.entries = tree, options, entries

    def needs_links(self):
        return any(what.startswith("->") or what == "fifo" or ":" in path
                   for path, what in self.tree)

    def build(self, unprivileged_possible=False):
        longs = [s for s in self.pool if s.tone >= 0.2 and not s.lead and not s.trail]
        sources = {"long": longs[0], "long2": longs[1],
                   "short": next(s for s in self.pool if s.tone < 0.064)}
        for folder in (self.pack, self.outside, self.out):
            os.makedirs(folder, exist_ok=True)
        for path, what in self.tree:
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if what in sources:
                self._file(full, sources[what])
            elif what == "text":
                self._file(full, None)
            elif what == "earlier":
                shutil.copyfile(self.earlier[self.options.get("formato", "svxlink")], full)
                if full.startswith(self.out + os.sep):
                    self.planted_inside[full] = snapshot_one(full)
            elif what == "stale":
                with open(full, "wb") as f:
                    f.write(b"\0" * 100)
            elif what == "fifo":
                os.mkfifo(full)
            elif what == "folder":
                os.makedirs(full, exist_ok=True)
            else:
                os.symlink(what[2:].strip(), full)
        get = self.options.get
        self.format = get("formato", "svxlink")
        self.recursive, self.keep_names = get("recursivo", False), get("manter-nomes", False)
        self.with_out, self.overwrite = get("saida", True), get("sobrescrever", False)
        self.normalize, self.trim_silence = False, False
        self.start, self.end, self.jobs = get("inicio"), get("fim"), 2
        self.may_kill = False

    def label(self):
        return f"exemplo {self.name}"

    def rerun(self, script, program):
        return f"QM_PROMISES_EXAMPLE={self.name} {script} {program}"


# Each broke a promise on a tree the random cases made; kept small.
EXAMPLES = [
    # A link at an output name of --saida that leads out of it: the file it
    # leads to was overwritten.
    ("link_de_saida_para_fora",
     [("pacote/online.mp3", "long"), ("fora/alvo.wav", "earlier"),
      ("pronto/online.wav", "-> ../fora/alvo.wav")],
     {"manter-nomes": True, "sobrescrever": True}, ["."]),
    # A link at an output name that leads to another clip of --saida: that
    # clip was overwritten with this input's sound.
    ("link_de_saida_para_outro_clipe",
     [("pacote/online.mp3", "long"), ("pronto/outro.wav", "earlier"),
      ("pronto/online.wav", "-> outro.wav")],
     {"manter-nomes": True, "sobrescrever": True}, ["."]),
    # A temporary a killed run left in --saida stayed after the next run.
    ("temporario_antigo",
     [("pacote/online.mp3", "long"), ("pronto/.0badc0de.tmp", "stale")], {}, ["."]),
    # A cut of 50 ms written for SvxLink with 800 samples.
    ("clipe_curto_svxlink", [("pacote/bip.flac", "short")], {}, ["."]),
    # The same file reached through its folder and by its own name: both
    # converted and "nomeada mais de uma vez".
    ("nomeado_duas_vezes", [("pacote/eco.mp3", "long")], {}, [".", "eco.mp3"]),
    # A subfolder without --recursivo, an unknown extension, a text file:
    # none of them named.
    ("entradas_sem_nome",
     [("pacote/hora.mp3", "long"), ("pacote/sub/dentro.mp3", "long2"),
      ("pacote/som.mp2", "long2"), ("pacote/leia.txt", "text")],
     {}, ["."]),
    # A FIFO with an audio name: not named (and never to be opened).
    ("fila", [("pacote/hora.mp3", "long"), ("pacote/fila.mp3", "fifo")], {}, ["."]),
    # A link to a folder outside the pack, with --recursivo: neither walked
    # nor named.
    ("link_de_pasta",
     [("pacote/hora.mp3", "long"), ("fora/pasta/de_fora.mp3", "long2"),
      ("pacote/vizinha", "-> ../fora/pasta")],
     {"recursivo": True}, ["."]),
    # Names ffmpeg takes for its protocols, named from their folder.
    ("nomes_de_protocolo",
     [("pacote/a.mp3", "long"), ("pacote/concat:a.mp3", "long2"),
      ("pacote/http:x.mp3", "long2")],
     {}, ["concat:a.mp3", "http:x.mp3"]),
    # A link to the folder that holds the pack, with --recursivo: entered,
    # and through it --saida, whose clips were converted again as inputs.
    ("link_para_cima",
     [("pacote/hora.mp3", "long"), ("pacote/volta", "-> .."), ("pronto/antigo.wav", "earlier")],
     {"recursivo": True, "manter-nomes": True}, ["."]),
    # One clip reached by two spellings of its folder (the folder and a link
    # to it), named in two ENTRADAs: both written beside their inputs, into
    # one file.
    ("mesmo_clipe_por_dois_caminhos",
     [("pacote/sub/x.mp3", "long"), ("pacote/sub/x.ogg", "long2"), ("pacote/atalho", "-> sub")],
     {"saida": False}, ["sub", "atalho/x.ogg"]),
    # A link of the pack kept as a link with --manter-nomes: counted among
    # the links, named by no line.
    ("apelido_sem_linha",
     [("pacote/alvo.mp3", "long"), ("pacote/apelido.mp3", "-> alvo.mp3")],
     {"manter-nomes": True}, ["."]),
]


def examples(base, pool, earlier, windows):
    made = []
    for name, tree, options, entries in EXAMPLES:
        example = Example(name, base, pool, earlier, tree, options, entries, windows)
        if windows and example.needs_links():
            continue
        made.append(example)
    return made


def unprivileged_possible(program):
    if os.geteuid() != 0 or program.windows or not shutil.which("setpriv"):
        return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seed", type=int, default=os.environ.get("QM_PROMISES_SEED"))
    parser.add_argument("--example", default=os.environ.get("QM_PROMISES_EXAMPLE"))
    parser.add_argument("--seeds", type=int, default=int(os.environ.get("QM_PROMISES_SEEDS", 16)))
    parser.add_argument("--first", type=int, default=1)
    parser.add_argument("--keep", action="store_true", default=bool(os.environ.get(
        "QM_PROMISES_KEEP")))
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--wintools")
    options = parser.parse_args()
    program = Program(os.path.abspath(options.program), options.windows, options.wintools)
    base = tempfile.mkdtemp(prefix="qm_promises_")
    os.chmod(base, 0o755)
    failures = 0
    try:
        if not options.windows:
            # A copy any user may run, for the cases run as an unprivileged one.
            program.exe_copy = os.path.join(base, "quillmere-cli")
            shutil.copy2(program.path, program.exe_copy)
            os.chmod(program.exe_copy, 0o755)
        pool_dir = os.path.join(base, "sons")
        os.makedirs(pool_dir)
        pool, earlier = make_pool(pool_dir)
        os.chmod(pool_dir, 0o755)
        can_drop = unprivileged_possible(program)
        cases = []
        if options.seed is None:
            cases += [e for e in examples(base, pool, earlier, options.windows)
                      if options.example in (None, e.name)]
        if options.example is None:
            seeds = ([int(options.seed)] if options.seed is not None
                     else range(options.first, options.first + options.seeds))
            cases += [Case(seed, base, pool, earlier, options.windows) for seed in seeds]
        for case in cases:
            case.build(can_drop)
            problems, command, stdout, stderr = run_case(program, case)
            if problems:
                failures += 1
                print(f"FALHOU: {case.describe(command)}")
                for promise, detail in problems:
                    print(f"  promessa {promise}: {detail}")
                print("  saída padrão:\n    " + "\n    ".join(stdout.splitlines()[:30]))
                print("  erro padrão:\n    " + "\n    ".join(stderr.splitlines()[:30]))
                print(f"  para repetir: {case.rerun(sys.argv[0], options.program)}\n")
            else:
                print(f"ok: {case.label()}")
            sys.stdout.flush()
            if not options.keep:
                shutil.rmtree(case.root, ignore_errors=True)
    finally:
        if not options.keep:
            shutil.rmtree(base, ignore_errors=True)
        else:
            print(f"sandboxes kept in {base}")
    print(f"{failures} caso(s) com promessa quebrada")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
