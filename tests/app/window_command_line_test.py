#!/usr/bin/env python3
"""The window program's --help and --version where there is no display.

Usage: window_command_line_test.py PROGRAM VERSION

Each answer must reach standard output and end the program with status 0,
with nothing on standard error and no crash log, on a system with no X11
or Wayland display (a server reached over SSH, a package build); an answer
that cannot be written (standard output on a full disk) ends with status 1.
"""

import os
import subprocess
import sys
import tempfile

faults = []


def check(condition, what):
    if not condition:
        faults.append(what)
        print(f"FAIL: {what}")


def main():
    program, version = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="qm-window-args-") as state:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_STATE_HOME=state, HOME=state, LC_ALL="C.UTF-8")

        def run(*args, stdout=subprocess.PIPE):
            return subprocess.run([program, *args], env=env, stdout=stdout,
                                  stderr=subprocess.PIPE, timeout=60)

        for args in (["--version"], ["--version", "qualquer"], ["-v", "--version"]):
            shown = run(*args)
            check((shown.returncode, shown.stdout, shown.stderr) ==
                  (0, f"quillmere {version}\n".encode(), b""),
                  f"{args}: {shown.returncode} {shown.stdout!r} {shown.stderr!r}")
        for args in (["--help"], ["-h"], ["--version", "--help"]):
            shown = run(*args)
            text = shown.stdout.decode("utf-8", "replace")
            lines = text.splitlines()
            check(shown.returncode == 0 and not shown.stderr,
                  f"{args}: status {shown.returncode}, {shown.stderr!r}")
            check(lines[:1] == ["Uso: quillmere [opções]"], f"{args}: starts {lines[:1]}")
            check(any(line.startswith("  -h, --help ") for line in lines) and
                  any(line.startswith("  --version ") for line in lines),
                  f"{args}: the options are not listed: {text!r}")
            check("quillmere-cli" in text, f"{args}: does not name the console program")
        with open("/dev/full", "wb") as full:
            lost = run("--version", stdout=full)
        check(lost.returncode == 1, f"--version into a full disk ended with {lost.returncode}")
        left = [os.path.join(d, f) for d, _, files in os.walk(state) for f in files]
        check(not left, f"files left behind: {left}")
    print(f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
