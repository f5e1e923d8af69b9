#!/usr/bin/env python3
"""Sizes of the Debian packages, and the start-up of the arm64 console program.

Usage: python3 bench/package_bench.py [--runs N] [PACKAGES_DIR]

Run scripts/package.sh first. Prints, for each package in PACKAGES_DIR
(build/packages by default), the size of the .deb and what it takes once
installed; then the time from start to exit of `quillmere-cli --version`
unpacked from each console package: the arm64 one under qemu's user-mode
emulation (through the kernel's binfmt entry, as scripts/setup.sh makes
it), the amd64 one natively beside it. Median, min and max of N runs. For
the record only: no goal, and qemu's figure says little about a real Pi.
"""

import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def start_up(program, runs):
    times = []
    for _ in range(runs):
        begin = time.perf_counter()
        subprocess.run([program, "--version"], stdout=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - begin) * 1000)
    return statistics.median(times), min(times), max(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("packages", nargs="?", default=os.path.join(ROOT, "build", "packages"))
    args = parser.parse_args()

    debs = sorted(os.path.join(args.packages, f) for f in os.listdir(args.packages)
                  if f.endswith(".deb"))
    if not debs:
        raise SystemExit(f"no .deb in {args.packages}: run scripts/package.sh first")
    print(f"{'package':40} {'.deb':>10} {'installed':>12}")
    for deb in debs:
        size = os.path.getsize(deb)
        installed = int(field(deb, "Installed-Size"))
        print(f"{os.path.basename(deb):40} {size / 1024:7.1f} KiB {installed:8d} KiB")

    print(f"\nquillmere-cli --version, start to exit, {args.runs} runs (ms)")
    print(f"{'':30} {'median':>8} {'min':>8} {'max':>8}")
    with tempfile.TemporaryDirectory(prefix="qm-bench-") as work:
        for arch, how in [("arm64", "arm64 under qemu-user"), ("amd64", "amd64 natively")]:
            found = [d for d in debs if re.search(rf"/quillmere-cli_[^_]+_{arch}\.deb$", d)]
            if not found:
                continue
            root = os.path.join(work, arch)
            subprocess.run(["dpkg-deb", "-x", found[0], root], check=True)
            program = os.path.join(root, "usr", "bin", "quillmere-cli")
            start_up(program, 2)  # first runs fill the page cache
            median, low, high = start_up(program, args.runs)
            print(f"{how:30} {median:8.1f} {low:8.1f} {high:8.1f}")


if __name__ == "__main__":
    main()
