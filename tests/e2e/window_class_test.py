#!/usr/bin/env python3
"""The window's X11 class against its desktop entry's StartupWMClass.

Usage: window_class_test.py PROGRAM DESKTOP_ENTRY

A dock on X11 ties a window to its menu entry, and so to its icon, by the
class in the window's WM_CLASS property. The program is started on a
private virtual display (Xvfb); xprop reads the class of its top-level
window, which must be the entry's StartupWMClass.
"""

import os
import re
import subprocess
import sys
import time


def entry_value(path, key):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    return server, f":{number}"


def window_classes(display):
    env = dict(os.environ, DISPLAY=display)
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True,
                          text=True).stdout
    classes = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
        out = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=env,
                             capture_output=True, text=True).stdout
        match = re.match(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', out)
        if match:
            classes.append(match.group(2))
    return classes


def main():
    program, desktop = sys.argv[1], sys.argv[2]
    wanted = entry_value(desktop, "StartupWMClass")
    if not wanted:
        print(f"{desktop} has no StartupWMClass")
        return 1
    server, display = start_display()
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM",
                                                             "WAYLAND_DISPLAY")}
    env["DISPLAY"] = display
    window = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        classes = []
        # Until the window is mapped, or two minutes under a slow build.
        for _ in range(240):
            classes = window_classes(display)
            if classes or window.poll() is not None:
                break
            time.sleep(0.5)
        print(f"window classes: {classes}, StartupWMClass={wanted}")
        return 0 if classes and all(c == wanted for c in classes) else 1
    finally:
        window.terminate()
        window.wait(timeout=60)
        server.terminate()
        server.wait(timeout=60)


if __name__ == "__main__":
    sys.exit(main())
