#!/usr/bin/env python3
"""The Debian packages installed in fresh Debian systems, used, and purged.

Usage (as root): fresh_system_test.py [PACKAGES_DIR]   (default: build/packages)

Each round is a minimal system that debootstrap makes from Debian's archive
(--variant=minbase: no ffmpeg, no libraries beyond the C ones), entered with
chroot; the ARM ones run through qemu's binfmt entries (scripts/setup.sh).
apt installs the round's packages with every dependency from the archive,
so a dependency the packages forget to name shows here. Then the system's
own ffmpeg and the installed console program convert a small pack with the
original names kept and the level normalised, `--verificar` passes the
pack, the system's ffprobe reads 16000 Hz mono 16-bit clips, the window
(where installed) starts on a virtual display, and `apt-get purge` leaves
none of the files `dpkg -L` listed.

The rounds run side by side. A system is bootstrapped once a day per suite
and architecture and kept as a tarball under ~/.cache/quillmere/systems
(QUILLMERE_CACHE moves it), each round unpacking a fresh copy; set
QUILLMERE_FRESH_SYSTEMS=1 to bootstrap anew. QUILLMERE_ROUNDS=bullseye-armhf,...
runs only the rounds named.
"""

import concurrent.futures
import datetime
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import check_packages  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MIRROR = "http://deb.debian.org/debian"
CACHE = os.path.join(os.environ.get("QUILLMERE_CACHE",
                                    os.path.expanduser("~/.cache/quillmere")), "systems")
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

# suite, architecture, packages, whether the window is started.
ROUNDS = [
    ("bookworm", "amd64", ["quillmere", "quillmere-cli"], True),
    ("bullseye", "armhf", ["quillmere-cli"], False),
    ("bookworm", "arm64", ["quillmere-cli"], False),
    ("trixie", "amd64", ["quillmere-cli"], False),
]

APT_ENV = {"DEBIAN_FRONTEND": "noninteractive", "LC_ALL": "C.UTF-8",
           "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}
APT = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "Acquire::Retries=3"]

print_lock = threading.Lock()
mounted = []  # every mount point made, unmounted on any exit
mounted_lock = threading.Lock()


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class Round:
    def __init__(self, suite, arch, packages, window):
        self.suite, self.arch, self.packages, self.window = suite, arch, packages, window
        self.label = f"{suite} {arch}: {' '.join(packages)}"
        self.failures = []
        self.log = []
        self.root = None

    def say(self, text):
        self.log.append(text)

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
            self.log.append(f"FAIL: {what}")
        return condition

    def chroot(self, command, env=None, **kwargs):
        full = dict(APT_ENV, **(env or {}))
        return run(["chroot", self.root, "env", "-i", *[f"{k}={v}" for k, v in full.items()],
                    *command], **kwargs)


def bootstrapped(suite, arch):
    """A tarball of a fresh minbase system of today, made when missing."""
    os.makedirs(CACHE, exist_ok=True)
    day = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    tarball = os.path.join(CACHE, f"{suite}-{arch}-{day}.tar")
    if os.path.isfile(tarball) and os.environ.get("QUILLMERE_FRESH_SYSTEMS") != "1":
        return tarball, "cached"
    for old in glob.glob(os.path.join(CACHE, f"{suite}-{arch}-*.tar*")):
        os.remove(old)
    work = tempfile.mkdtemp(prefix=f"qm-bootstrap-{suite}-{arch}-")
    try:
        target = os.path.join(work, "root")
        made = run(["debootstrap", "--variant=minbase", f"--arch={arch}", f"--keyring={KEYRING}",
                    suite, target, MIRROR])
        if made.returncode != 0:
            tail = "\n".join((made.stdout + made.stderr).splitlines()[-15:])
            raise RuntimeError(f"debootstrap {suite} {arch} failed:\n{tail}")
        # The downloaded packages are not part of the system.
        for deb in glob.glob(os.path.join(target, "var/cache/apt/archives/*.deb")):
            os.remove(deb)
        part = tarball + ".part"
        packed = run(["tar", "-C", target, "--numeric-owner", "-cf", part, "."])
        if packed.returncode != 0:
            raise RuntimeError(f"tar of {suite} {arch}: {packed.stderr.strip()}")
        os.replace(part, tarball)
        return tarball, "bootstrapped"
    finally:
        shutil.rmtree(work, ignore_errors=True)


def mount(*args):
    target = args[-1]
    subprocess.run(["mount", *args], check=True)
    with mounted_lock:
        mounted.append(target)


def unmount_all():
    with mounted_lock:
        while mounted:
            target = mounted.pop()
            if run(["umount", target]).returncode != 0:
                run(["umount", "-l", target])


def enter(r, tarball, work, x11_dir):
    r.root = os.path.join(work, "root")
    os.makedirs(r.root)
    subprocess.run(["tar", "-C", r.root, "--numeric-owner", "-xf", tarball], check=True)
    shutil.copyfile("/etc/resolv.conf", os.path.join(r.root, "etc/resolv.conf"))
    mount("-t", "proc", "proc", os.path.join(r.root, "proc"))
    mount("--bind", "/dev", os.path.join(r.root, "dev"))
    if x11_dir:
        inside = os.path.join(r.root, "tmp/.X11-unix")
        os.makedirs(inside, exist_ok=True)
        mount("--bind", x11_dir, inside)


def dpkg_files(r, package):
    listed = r.chroot(["dpkg", "-L", package]).stdout.split()
    return [p for p in listed if os.path.isfile(os.path.join(r.root, p.lstrip("/")))
            or os.path.islink(os.path.join(r.root, p.lstrip("/")))]


def convert_pack(r):
    """The system's ffmpeg makes a pack; the installed program converts and checks it."""
    made = r.chroot(["sh", "-ec", """
        mkdir -p /root/pacote/Core /root/pacote/Ação
        ffmpeg -v error -f lavfi -i sine=frequency=660:duration=1 -ac 2 -ar 44100 \
            /root/pacote/Core/online.mp3
        ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=0.8,volume=0.05' \
            -ar 22050 /root/pacote/Ação/número_1.wav
        """])
    if not r.check(made.returncode == 0, f"{r.label}: ffmpeg made no pack: {made.stderr.strip()}"):
        return
    shown = r.chroot(["quillmere-cli", "--version"])
    r.check(re.fullmatch(r"quillmere-cli [0-9.]+\n", shown.stdout),
            f"{r.label}: --version printed {shown.stdout!r} {shown.stderr!r}")
    done = r.chroot(["quillmere-cli", "--recursivo", "--manter-nomes", "--normalizar",
                     "--saida", "/root/pronto", "/root/pacote"], timeout=900)
    r.check(done.returncode == 0,
            f"{r.label}: conversion ended with {done.returncode}: {done.stdout.strip()} "
            f"{done.stderr.strip()}")
    for clip in ["/root/pronto/Core/online.wav", "/root/pronto/Ação/número_1.wav"]:
        got = check_packages.probe(clip, runner=r.chroot)
        r.check(got and got[:3] == ("pcm_s16le", 16000, 1), f"{r.label}: {clip} reads as {got}")
    level = r.chroot(["ffmpeg", "-v", "info", "-nostats", "-i", "/root/pronto/Core/online.wav",
                      "-af", "volumedetect", "-f", "null", "-"])
    peak = re.search(r"max_volume: (-?[0-9.]+) dB", level.stderr)
    r.check(peak and abs(float(peak.group(1)) + 6.0) <= 1.0,
            f"{r.label}: normalised peak is {peak.group(1) if peak else None} dB, not -6")
    checked = r.chroot(["quillmere-cli", "--verificar", "/root/pronto"], timeout=900)
    r.check(checked.returncode == 0 and " erro:" not in checked.stdout,
            f"{r.label}: --verificar ended with {checked.returncode}: {checked.stdout.strip()}")


def start_window(r, display):
    window = subprocess.Popen(
        ["chroot", r.root, "env", "-i", *[f"{k}={v}" for k, v in APT_ENV.items()],
         f"DISPLAY={display}", "HOME=/root", "XDG_RUNTIME_DIR=/tmp", "quillmere"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        # The window is up once the display shows it; it must still run then.
        found = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Quillmere"],
                    env=dict(os.environ, DISPLAY=display), timeout=120)
        r.check(found.returncode == 0 and found.stdout.strip(),
                f"{r.label}: no Quillmere window appeared")
        r.check(window.poll() is None, f"{r.label}: quillmere ended")
    except subprocess.TimeoutExpired:
        r.check(False, f"{r.label}: no Quillmere window appeared in two minutes")
    finally:
        window.terminate()
        try:
            output = window.communicate(timeout=30)[0]
        except subprocess.TimeoutExpired:
            window.kill()
            output = window.communicate()[0]
        if r.failures:
            r.say(f"  window output: {output.strip()}")


def one_round(r, debs, display, x11_dir):
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix=f"qm-fresh-{r.suite}-{r.arch}-")
    try:
        tarball, how = bootstrapped(r.suite, r.arch)
        r.say(f"system: {how} ({time.monotonic() - started:.0f} s)")
        enter(r, tarball, work, x11_dir if r.window else None)
        inside = os.path.join(r.root, "tmp/debs")
        os.makedirs(inside)
        for deb in debs:
            shutil.copy(deb, inside)
        before = set(r.chroot(["dpkg-query", "-W", "-f", "${Package}\n"]).stdout.split())
        r.check("ffmpeg" not in before, f"{r.label}: the fresh system already has ffmpeg")
        updated = r.chroot(APT[:1] + ["-q", "update"])
        if not r.check(updated.returncode == 0, f"{r.label}: apt-get update: {updated.stderr}"):
            return
        installed = r.chroot(APT + ["install", *[f"/tmp/debs/{os.path.basename(d)}"
                                                 for d in debs]], timeout=3600)
        if not r.check(installed.returncode == 0,
                       f"{r.label}: apt-get install: {installed.stderr.strip()[-2000:]}"):
            return
        r.say(f"installed with {len(re.findall(r'^Setting up ', installed.stdout, re.M))} "
              f"packages ({time.monotonic() - started:.0f} s)")
        files = {}
        for package in r.packages:
            state = r.chroot(["dpkg-query", "-W", "-f", "${Status}", package]).stdout
            r.check(state == "install ok installed", f"{r.label}: {package} is {state!r}")
            files[package] = dpkg_files(r, package)
            r.check(any(f.startswith("/usr/bin/") for f in files[package]),
                    f"{r.label}: {package} installed no program: {files[package]}")
        r.check(r.chroot(["sh", "-c", "command -v ffmpeg"]).returncode == 0,
                f"{r.label}: apt did not bring ffmpeg")
        convert_pack(r)
        if r.window:
            start_window(r, display)
        gone = r.chroot(APT + ["purge", *r.packages])
        r.check(gone.returncode == 0, f"{r.label}: apt-get purge: {gone.stderr.strip()}")
        for package, listed in files.items():
            state = r.chroot(["dpkg-query", "-W", "-f", "${Status}", package]).stdout
            r.check(state in ("", "unknown ok not-installed"),
                    f"{r.label}: after purge {package} is {state!r}")
            left = [f for f in listed if os.path.lexists(os.path.join(r.root, f.lstrip("/")))]
            r.check(not left, f"{r.label}: purge left {left}")
            doc = os.path.join(r.root, "usr/share/doc", package)
            r.check(not os.path.lexists(doc), f"{r.label}: purge left /usr/share/doc/{package}")
    except (OSError, subprocess.SubprocessError, RuntimeError, ValueError) as e:
        r.check(False, f"{r.label}: {e}")
    finally:
        with mounted_lock:
            mine = [m for m in mounted if r.root and m.startswith(r.root + "/")]
            for m in mine:
                mounted.remove(m)
        for m in reversed(mine):
            if run(["umount", m]).returncode != 0:
                run(["umount", "-l", m])
        if not any(os.path.ismount(m) for m in mine):
            shutil.rmtree(work, ignore_errors=True)
        r.elapsed = time.monotonic() - started


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    return xvfb, f":{number}"


def main():
    packages_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                   os.path.join(ROOT, "build", "packages"))
    if os.geteuid() != 0:
        print("fresh_system_test: SKIPPED, not root (debootstrap and chroot need root)")
        return 0
    for tool in ["debootstrap", "chroot", "xdotool", "Xvfb"]:
        if not shutil.which(tool):
            print(f"fresh_system_test: {tool} is missing (scripts/setup.sh installs it)")
            return 1

    def deb(name, arch):
        found = [f for f in os.listdir(packages_dir)
                 if re.fullmatch(rf"{re.escape(name)}_[^_]+_{arch}\.deb", f)]
        if len(found) != 1:
            raise SystemExit(f"fresh_system_test: no single {name} for {arch} in {packages_dir}")
        return os.path.join(packages_dir, found[0])

    def leave(signum, _frame):
        unmount_all()
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, leave)
    signal.signal(signal.SIGINT, leave)
    xvfb, display = start_xvfb()
    rounds = [Round(*fields) for fields in ROUNDS]
    chosen = os.environ.get("QUILLMERE_ROUNDS")
    if chosen:
        rounds = [r for r in rounds if f"{r.suite}-{r.arch}" in chosen.split(",")]
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(rounds)) as pool:
            futures = [pool.submit(one_round, r, [deb(p, r.arch) for p in r.packages], display,
                                   "/tmp/.X11-unix") for r in rounds]
            for future in futures:
                future.result()
    finally:
        unmount_all()
        xvfb.terminate()
        xvfb.wait()
    failures = 0
    for r in rounds:
        print(f"== {r.label} ({r.elapsed:.0f} s)")
        for line in r.log:
            print(f"  {line}")
        failures += len(r.failures)
    print(f"{len(rounds)} fresh-system rounds, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
