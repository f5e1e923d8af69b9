#!/usr/bin/env python3
"""Start-up time: from process start until the window is on screen, for
Quillmere and for a minimal window of the same toolkit, median of several
runs on a private virtual display. Prints the figures and their ratio.

    python3 bench/startup_bench.py [--runs 7] [--linux build/linux-release]
                                   [--windows build/windows]

The Windows build runs under wine in a prefix of its own; its first start
(prefix set-up) is left out of the figures.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def free_display():
    n = 120
    while os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    return n


def time_to_window(command, title, env):
    # Polled by hand: xdotool's own --sync waits half a second between looks,
    # which would round every start to the same figure.
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if found.returncode == 0:
                return time.perf_counter() - start
            if time.perf_counter() - start > 120:
                raise RuntimeError(f"no window {title!r}")
            time.sleep(0.005)
    finally:
        proc.kill()
        proc.wait()


def measure(label, program, yardstick, runs, env, prefix=()):
    # One untimed start of each warms the file cache (and wine's prefix).
    time_to_window([*prefix, program[0]], program[1], env)
    time_to_window([*prefix, yardstick[0]], yardstick[1], env)
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(time_to_window([*prefix, program[0]], program[1], env))
        theirs.append(time_to_window([*prefix, yardstick[0]], yardstick[1], env))
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"{label}: Quillmere {a * 1000:.0f} ms, minimal window {b * 1000:.0f} ms, "
          f"ratio {a / b:.2f} (goal at most 1.3; median of {runs})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--linux", default="build/linux-release")
    parser.add_argument("--windows", default="build/windows")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"startup_bench: {tool} is needed")

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb", WINEDEBUG="-all")
    try:
        linux_app = os.path.join(args.linux, "src", "quillmere")
        linux_min = os.path.join(args.linux, "bench", "minimal_qt_window")
        if os.path.exists(linux_app) and os.path.exists(linux_min):
            measure("Linux (Qt)", (linux_app, "Quillmere"), (linux_min, "Minimal"), args.runs, env)
        else:
            print(f"Linux: build {args.linux} first (cmake --preset linux-release)")

        win_app = os.path.join(args.windows, "dist", "Quillmere", "Quillmere.exe")
        win_min = os.path.join(args.windows, "bench", "minimal_win32_window.exe")
        if os.path.exists(win_app) and os.path.exists(win_min) and shutil.which("wine"):
            with tempfile.TemporaryDirectory(prefix="qm-bench-wine-") as prefix_dir:
                wine_env = dict(env, WINEPREFIX=prefix_dir)
                subprocess.run(["wineboot", "-u"], env=wine_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                measure("Windows under wine", (win_app, "Quillmere"), (win_min, "Minimal"),
                        args.runs, wine_env, prefix=("wine",))
                subprocess.run(["wineserver", "-k"], env=wine_env)
        else:
            print(f"Windows: build {args.windows} first (cmake --preset windows)")
    finally:
        xvfb.kill()


if __name__ == "__main__":
    main()
