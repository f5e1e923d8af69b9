#!/usr/bin/env python3
"""The options for the air on a whole sound pack: 200 generated short clips
converted by quillmere-cli with --normalizar --cortar-silencio -j 2, against
the same run without the options.

    python3 bench/air_pack_bench.py [--rounds 5] [--clips 200]
                                    [--cli build/linux-release/src/quillmere-cli]
    python3 bench/air_pack_bench.py --cli build/windows/src/quillmere-cli.exe
                                    [--ffmpeg ~/.cache/quillmere/wintools/ffmpeg.exe]

A .exe runs under wine (with WINEDEBUG=-all) and is given the Windows ffmpeg.
The two sides are taken in turns, the order swapped every round, each into
an output folder made empty (untimed) before it. The pack is written with
--manter-nomes when `quillmere-cli --help` mentions it, else with --saida
alone. Prints median, min and max of each side, the ratio of the medians
and the range of the rounds' ratios (goal: at most 1.25).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_pack(folder, clips):
    """Clips of two to three seconds, as a pack holds: a word between
    stretches of silence, as MP3."""
    os.makedirs(folder)
    for variant in range(4):
        lead = 0.3 + 0.2 * variant
        words = 1.0 + 0.3 * variant
        total = lead + words + 0.6
        source = os.path.join(folder, f"clipe {variant:04d}.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"aevalsrc=if(between(t\\,{lead}\\,{lead + words})\\,"
                        f"0.2*sin(2*PI*700*t)*sin(2*PI*3*t)\\,0):s=44100:d={total}",
                        "-b:a", "64k", source], check=True)
    for i in range(4, clips):
        shutil.copyfile(os.path.join(folder, f"clipe {i % 4:04d}.mp3"),
                        os.path.join(folder, f"clipe {i:04d}.mp3"))


class Cli:
    def __init__(self, path, ffmpeg):
        self.wine = path.lower().endswith(".exe")
        self.path = path
        self.ffmpeg = ffmpeg

    def native(self, path):
        if not self.wine:
            return path
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def command(self, args):
        prefix = ["wine", self.path] if self.wine else [self.path]
        return prefix + ["--ffmpeg", self.native(self.ffmpeg)] + args

    def env(self):
        env = dict(os.environ)
        if self.wine:
            env["WINEDEBUG"] = "-all"
        return env

    def mentions(self, word):
        done = subprocess.run(self.command(["--help"]), capture_output=True, text=True,
                              env=self.env())
        return word in done.stdout


def run_side(cli, pack, out, level, keep_names):
    shutil.rmtree(out, ignore_errors=True)
    os.sync()
    args = ["-j", "2", "--saida", cli.native(out)]
    if keep_names:
        args.append("--manter-nomes")
    if level:
        args += ["--normalizar", "--cortar-silencio"]
    args.append(cli.native(pack))
    start = time.perf_counter()
    done = subprocess.run(cli.command(args), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=cli.env())
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"air_pack_bench: quillmere-cli failed:\n{done.stderr[-2000:]}")
    return seconds


def figures(times):
    return statistics.median(times), min(times), max(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--clips", type=int, default=200)
    parser.add_argument("--cli", default="build/linux-release/src/quillmere-cli")
    parser.add_argument("--ffmpeg", default=None)
    args = parser.parse_args()
    ffmpeg = args.ffmpeg
    if ffmpeg is None:
        if args.cli.lower().endswith(".exe"):
            ffmpeg = os.path.expanduser("~/.cache/quillmere/wintools/ffmpeg.exe")
        else:
            ffmpeg = shutil.which("ffmpeg")
    if not shutil.which("ffmpeg") or not ffmpeg or not os.path.exists(ffmpeg) \
            or not os.path.exists(args.cli):
        sys.exit("air_pack_bench: needs ffmpeg on PATH, the ffmpeg to give the program "
                 "and the built quillmere-cli")
    cli = Cli(args.cli, ffmpeg)
    keep_names = cli.mentions("--manter-nomes")
    work = tempfile.mkdtemp(prefix="quillmere-air-pack-bench-")
    try:
        pack = os.path.join(work, "pacote")
        out = os.path.join(work, "pronto")
        make_pack(pack, args.clips)
        sides = {
            "both options": lambda: run_side(cli, pack, out, True, keep_names),
            "no option": lambda: run_side(cli, pack, out, False, keep_names),
        }
        names = list(sides)
        times = {name: [] for name in names}
        for r in range(args.rounds):
            order = names if r % 2 == 0 else names[::-1]
            for name in order:
                times[name].append(sides[name]())
        how = "--manter-nomes" if keep_names else "--saida alone"
        print(f"{args.clips} short MP3s to 16 kHz WAV with -j 2 ({how}), "
              f"{os.path.basename(args.cli)}, {args.rounds} rounds in turns")
        for name in names:
            median, low, high = figures(times[name])
            print(f"  {name:13} median {median:7.3f} s  min {low:7.3f}  max {high:7.3f}")
        ratios = [a / b for a, b in zip(times[names[0]], times[names[1]])]
        ratio = statistics.median(times[names[0]]) / statistics.median(times[names[1]])
        print(f"  ratio of medians: {ratio:.3f} (goal <= 1.25); "
              f"rounds' ratios {min(ratios):.3f} to {max(ratios):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
