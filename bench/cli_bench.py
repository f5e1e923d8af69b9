#!/usr/bin/env python3
"""quillmere-cli on a whole sound pack: 200 generated 10-second MP3s.

    python3 bench/cli_bench.py [--rounds 3] [--cli build/linux-release/src/quillmere-cli]
                               [--clips 200] [--memory-inputs 2000]

Three sides, taken in turns with the order rotated every round: the program
with -j 2, with -j 1, and a shell loop of the bare ffmpeg commands (the same
argument list, written straight to the output). Prints median, min and max of
each and the ratios of the medians (goals: -j 2 / -j 1 at most 0.6 on two
cores, -j 1 / loop at most 1.05). Then the program's peak resident memory
with -j 8 on 2,000 inputs, read from /proc (goal: at most 16 MB); the bench
reads the file, it starts nothing per look.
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
    os.makedirs(folder)
    first = os.path.join(folder, "clipe 0000.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2",
                    "-b:a", "128k", first], check=True)
    for i in range(1, clips):
        shutil.copyfile(first, os.path.join(folder, f"clipe {i:04d}.mp3"))


def clean_outputs(folder):
    for name in os.listdir(folder):
        if name.endswith(".wav"):
            os.remove(os.path.join(folder, name))


def run_cli(cli, ffmpeg, folder, jobs):
    clean_outputs(folder)
    start = time.perf_counter()
    subprocess.run([cli, "--ffmpeg", ffmpeg, "-j", str(jobs), folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


LOOP = r'''
for f in "$1"/*.mp3; do
  "$2" -y -hide_banner -loglevel error -i "$f" -vn -ac 1 -ar 16000 -c:a pcm_s16le \
    -map_metadata -1 -fflags +bitexact -f wav "${f%.mp3}_16000hz_mono_pcm16.wav" || exit 1
done
'''


def run_loop(ffmpeg, folder):
    clean_outputs(folder)
    start = time.perf_counter()
    subprocess.run(["bash", "-c", LOOP, "loop", folder, ffmpeg], check=True)
    return time.perf_counter() - start


def peak_memory_kib(cli, ffmpeg, folder):
    clean_outputs(folder)
    proc = subprocess.Popen([cli, "--ffmpeg", ffmpeg, "-j", "8", folder],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    status = f"/proc/{proc.pid}/status"
    while proc.poll() is None:
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.05)
    return peak


def figures(times):
    return statistics.median(times), min(times), max(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clips", type=int, default=200)
    parser.add_argument("--memory-inputs", type=int, default=2000)
    parser.add_argument("--cli", default="build/linux-release/src/quillmere-cli")
    args = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg or not os.path.exists(args.cli):
        sys.exit("cli_bench: needs ffmpeg on PATH and the built quillmere-cli")
    work = tempfile.mkdtemp(prefix="quillmere-cli-bench-")
    try:
        pack = os.path.join(work, "pacote")
        make_pack(pack, args.clips)
        sides = {
            "-j 2": lambda: run_cli(args.cli, ffmpeg, pack, 2),
            "-j 1": lambda: run_cli(args.cli, ffmpeg, pack, 1),
            "loop": lambda: run_loop(ffmpeg, pack),
        }
        names = list(sides)
        times = {name: [] for name in names}
        for r in range(args.rounds):
            order = names[r % 3:] + names[:r % 3]
            for name in order:
                times[name].append(sides[name]())
        print(f"{args.clips} ten-second MP3s to 16 kHz WAV, {args.rounds} rounds in turns")
        for name in names:
            median, low, high = figures(times[name])
            print(f"  {name:5} median {median:7.3f} s  min {low:7.3f}  max {high:7.3f}")
        j2, j1, loop = (statistics.median(times[n]) for n in names)
        print(f"  -j 2 / -j 1: {j2 / j1:.3f} (goal <= 0.6)")
        print(f"  -j 1 / loop: {j1 / loop:.3f} (goal <= 1.05)")

        # Many short inputs: the memory of the list and of the runs, not of
        # the audio, which ffmpeg holds.
        many = os.path.join(work, "muitos")
        os.makedirs(many)
        short = os.path.join(work, "curto.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=0.5", short], check=True)
        for i in range(args.memory_inputs):
            os.link(short, os.path.join(many, f"c{i:05d}.mp3"))
        peak = peak_memory_kib(args.cli, ffmpeg, many)
        print(f"peak resident memory with -j 8 on {args.memory_inputs} inputs: "
              f"{peak / 1024:.1f} MiB (goal <= 16 MB)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
