#!/usr/bin/env python3
"""quillmere-cli --verificar on a whole sound pack, against reading it with cat.

    python3 bench/verify_bench.py [--rounds 11] [--clips 600]
                                  [--cli build/linux-release/src/quillmere-cli]

Makes a pack of one-second 16 kHz clips (one clean clip from sox, copied
into three sub-folders), then times, in turns with the order swapped every
round, `quillmere-cli --verificar PACK` and `find PACK -type f -exec cat {} +`
to /dev/null (the same files read, and nothing else done with them; the
first round of each warms the page cache and is not counted). Prints
median, min and max of each and the ratio of the medians (goal: at most 3).

Then the program's peak resident memory (the child's own getrusage,
read once when it ends) on 150 and on 600 clips, and on one clip of ten
minutes: the samples are read in blocks, so the figure should not grow with
the number of clips or their length.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_clip(path, seconds):
    subprocess.run(["sox", "-n", "-r", "16000", "-b", "16", "-c", "1", path,
                    "synth", str(seconds), "sine", "440", "vol", "0.5"], check=True)


def make_pack(folder, clips, model):
    for i in range(clips):
        sub = os.path.join(folder, ("Core", "Default", "EchoLink")[i % 3])
        os.makedirs(sub, exist_ok=True)
        shutil.copyfile(model, os.path.join(sub, f"clipe_{i:04d}.wav"))


def timed(argv):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{argv[0]} ended with status {result.returncode}: {result.stderr.decode()}")
    return elapsed


def peak_memory_kib(argv):
    """The child's peak resident set, from its own resource usage at its end."""
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv} ended with status {proc.returncode}")
    return usage.ru_maxrss  # KiB on Linux


def figures(name, values):
    return (f"{name:<24} median {statistics.median(values) * 1000:8.1f} ms   "
            f"min {min(values) * 1000:8.1f} ms   max {max(values) * 1000:8.1f} ms")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--clips", type=int, default=600)
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "linux-release",
                                                      "src", "quillmere-cli"))
    args = parser.parse_args()
    if not os.path.exists(args.cli):
        sys.exit(f"{args.cli} not found: build it with cmake --preset linux-release")

    with tempfile.TemporaryDirectory(prefix="verify bench ") as work:
        model = os.path.join(work, "model.wav")
        make_clip(model, 1)
        pack = os.path.join(work, "pack")
        make_pack(pack, args.clips, model)
        verify = [args.cli, "--verificar", pack]
        cat = ["sh", "-c", 'find "$1" -type f -exec cat {} + > /dev/null', "sh", pack]
        sides = {"quillmere-cli --verificar": verify, "cat": cat}
        times = {name: [] for name in sides}
        for argv in sides.values():  # warm-up, page cache filled
            timed(argv)
        order = list(sides)
        for _ in range(args.rounds):
            for name in order:
                times[name].append(timed(sides[name]))
            order.reverse()
        print(f"{args.clips} clips of 1 s at 16 kHz, {args.rounds} rounds")
        for name in sides:
            print(figures(name, times[name]))
        ratio = statistics.median(times["quillmere-cli --verificar"]) / statistics.median(
            times["cat"])
        print(f"ratio of the medians: {ratio:.2f} (goal: at most 3)")

        small = os.path.join(work, "pack150")
        make_pack(small, 150, model)
        long_clip = os.path.join(work, "long", "dez minutos.wav")
        os.makedirs(os.path.dirname(long_clip))
        make_clip(long_clip, 600)
        print("peak resident memory of --verificar:")
        for label, target in (("150 clips", small), (f"{args.clips} clips", pack),
                              ("one 10-minute clip", long_clip)):
            print(f"  {label:<20} {peak_memory_kib([args.cli, '--verificar', target]):6d} KiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
