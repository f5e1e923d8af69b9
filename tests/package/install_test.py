#!/usr/bin/env python3
"""The Debian packages installed for real with apt, used, and purged.

Usage (as root): install_test.py [PACKAGES_DIR]   (default: build/packages)

Three rounds on this machine: the window and the console program for amd64
together, then the console program for arm64 alone and for armhf alone
(each runs through qemu's binfmt entry, with the machine's own ffmpeg,
which satisfies its dependency as it would on a Pi). Each round: apt must want nothing else (the machine
already has every dependency, from scripts/setup.sh), the installed programs
run and convert a clip, the manual pages are found by man, the menu entry
and AppStream data pass their validators where they are installed; then
`apt-get purge` must leave none of the packages' files behind.

The machine is left as it was: the test refuses to run where either package
is already installed, and purges what it installed whatever happens.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.dirname(__file__))
import check_packages  # noqa: E402
from check_packages import APP_ID, CLI_FILES, GUI_FILES, check, failures  # noqa: E402

APT = ["apt-get", "-o", "DPkg::Lock::Timeout=900", "-y", "-q", "--no-install-recommends"]
ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def run(command, **kwargs):
    """As the package checks run a command, with apt kept from asking."""
    kwargs.setdefault("env", ENV)
    return check_packages.run(command, **kwargs)


def status(package):
    out = run(["dpkg-query", "-W", "-f", "${Status} ${Version}\n", package])
    return out.stdout.strip() if out.returncode == 0 else ""


def installed(package):
    return status(package).startswith("install ok installed")


def use_console_program(label):
    shown = run(["quillmere-cli", "--version"], timeout=120)
    check(re.fullmatch(r"quillmere-cli [0-9.]+\n", shown.stdout),
          f"{label}: quillmere-cli --version printed {shown.stdout!r} {shown.stderr!r}")
    with tempfile.TemporaryDirectory(prefix="qm-install-") as work:
        pack = os.path.join(work, "pacote", "Core")
        os.makedirs(pack)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=660:duration=1", os.path.join(pack, "online.mp3")],
                       check=True)
        result = run(["quillmere-cli", "--recursivo", "--saida", os.path.join(work, "pronto"),
                      os.path.join(work, "pacote")], timeout=300)
        check(result.returncode == 0, f"{label}: conversion: {result.stderr.strip()}")
        out = os.path.join(work, "pronto", "Core", "online_16000hz_mono_pcm16.wav")
        got = check_packages.probe(out)
        check(got and got[:3] == ("pcm_s16le", 16000, 1), f"{label}: converted clip is {got}")


def use_window_program(label):
    # Its version, where there is no display at all.
    bare = {k: v for k, v in ENV.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    shown = run(["quillmere", "--version"], timeout=120, env=bare)
    check(shown.returncode == 0 and re.fullmatch(r"quillmere [0-9.]+\n", shown.stdout),
          f"{label}: quillmere --version printed {shown.stdout!r} {shown.stderr!r}")
    # The installed window starts and stays up with its installed libraries.
    env = dict(ENV, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="qm-window-") as work:
        window = subprocess.Popen(["quillmere"], env=env, cwd=work, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        time.sleep(3)
        running = window.poll() is None
        window.terminate()
        output = window.communicate(timeout=30)[0]
        check(running, f"{label}: quillmere ended at once: {output.strip()}")
    desktop = f"/usr/share/applications/{APP_ID}.desktop"
    valid = run(["desktop-file-validate", desktop])
    check(valid.returncode == 0 and not valid.stdout.strip(),
          f"{label}: desktop-file-validate {desktop}: {valid.stdout.strip()}")
    metainfo = f"/usr/share/metainfo/{APP_ID}.metainfo.xml"
    valid = run(["appstreamcli", "validate", "--no-net", "--strict", metainfo])
    check(valid.returncode == 0, f"{label}: appstreamcli validate: {valid.stdout.strip()}")


def install_round(label, debs, packages):
    """debs: .deb paths; packages: {'name:arch': files}."""
    print(f"== {label}")
    wanted = sorted(p.split(":")[0] for p in packages)
    simulated = run(APT[:-1] + ["-s", "install", "--no-install-recommends", *debs])
    would_install = sorted(name.split(":")[0] for name in
                           re.findall(r"^Inst (\S+)", simulated.stdout, re.M))
    if not check(simulated.returncode == 0 and would_install == wanted,
                 f"{label}: apt would install {would_install} "
                 f"(machine not set up by scripts/setup.sh?) {simulated.stderr.strip()}"):
        return
    try:
        done = run(APT + ["install", *debs])
        if not check(done.returncode == 0, f"{label}: apt-get install: {done.stderr.strip()}"):
            return
        for package, files in packages.items():
            check(installed(package), f"{label}: {package} is {status(package)!r}")
            listed = run(["dpkg", "-L", package]).stdout.split()
            listed_files = sorted(p.lstrip("/") for p in listed if os.path.isfile(p))
            check(listed_files == sorted(files), f"{label}: {package} installed {listed_files}")
            name = package.split(":")[0]
            shown = run(["apt-cache", "show", "--no-all-versions", package]).stdout
            deb = next(d for d in debs if os.path.basename(d).startswith(name + "_"))
            for field in ["Version", "Depends"]:
                in_deb = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
                check(f"\n{field}: {in_deb}\n" in "\n" + shown,
                      f"{label}: apt shows another {field} for {package} than {in_deb!r}")
            for page in [f for f in files if f.startswith("usr/share/man/")]:
                topic = os.path.basename(page).split(".")[0]
                # The English page by default, the Portuguese one in Portuguese.
                locale = "pt_BR" if "/pt_BR/" in page else "C"
                where = run(["man", "-L", locale, "-w", topic]).stdout.strip()
                check(where == "/" + page, f"{label}: man -L {locale} -w {topic} gives {where!r}")
        use_console_program(label)
        if any(p.startswith("quillmere:") for p in packages):
            use_window_program(label)
    finally:
        gone = run(APT + ["purge", *packages])
        check(gone.returncode == 0, f"{label}: apt-get purge: {gone.stderr.strip()}")
        for package, files in packages.items():
            check(status(package) in ("", "unknown ok not-installed"),
                  f"{label}: after purge {package} is {status(package)!r}")
            for f in files:
                check(not os.path.lexists("/" + f), f"{label}: /{f} is still there after purge")
            doc = "/usr/share/doc/" + package.split(":")[0]
            check(not os.path.lexists(doc), f"{label}: {doc} is still there after purge")


def main():
    packages_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                   os.path.join(ROOT, "build", "packages"))
    if os.geteuid() != 0:
        print("install_test: SKIPPED, not root (apt-get install and purge need root)")
        return 0
    for package in ["quillmere", "quillmere-cli", "quillmere-cli:arm64", "quillmere-cli:armhf"]:
        if status(package) not in ("", "unknown ok not-installed"):
            print(f"install_test: {package} is already on this machine ({status(package)}); "
                  "the test would replace it. Purge it first.")
            return 1

    def deb(name, arch):
        found = [f for f in os.listdir(packages_dir) if re.fullmatch(
            rf"{re.escape(name)}_[^_]+_{arch}\.deb", f)]
        if len(found) != 1:
            raise SystemExit(f"install_test: no single {name} for {arch} in {packages_dir}")
        return os.path.join(packages_dir, found[0])

    install_round("amd64: quillmere and quillmere-cli",
                  [deb("quillmere", "amd64"), deb("quillmere-cli", "amd64")],
                  {"quillmere:amd64": GUI_FILES, "quillmere-cli:amd64": CLI_FILES})
    for arch in ["arm64", "armhf"]:
        install_round(f"{arch}: quillmere-cli under qemu", [deb("quillmere-cli", arch)],
                      {f"quillmere-cli:{arch}": CLI_FILES})
    print(f"3 install rounds, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
