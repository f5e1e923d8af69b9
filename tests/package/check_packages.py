#!/usr/bin/env python3
"""The Debian packages that scripts/package.sh made, checked from outside.

Usage: check_packages.py [PACKAGES_DIR]   (default: build/packages)

For each of the four packages: its name, version and architecture as
dpkg-deb reads them (the version is the one project() in CMakeLists.txt
names), its dependencies, its exact file list with owners and modes, the
programs (machine, stripped, the libraries they load: no window or sound
library for the console program, whose C++ runtime is linked in and whose
C library may be as old as Debian 11's), the manual pages as man renders them,
the gzip members without names or dates, the changelog and copyright
files, lintian (no error), the menu entry and the AppStream data through
their validators, the icons' real sizes. Then each console program,
unpacked, converts a clip that ffmpeg makes, the ARM ones under qemu; what
it wrote is read by ffprobe.
"""

import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_ID = "org.example.Quillmere"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

CLI_FILES = [
    "usr/bin/quillmere-cli",
    "usr/share/doc/quillmere-cli/changelog.Debian.gz",
    "usr/share/doc/quillmere-cli/copyright",
    "usr/share/man/man1/quillmere-cli.1.gz",
]
GUI_FILES = [
    "usr/bin/quillmere",
    f"usr/share/applications/{APP_ID}.desktop",
    "usr/share/doc/quillmere/changelog.Debian.gz",
    "usr/share/doc/quillmere/copyright",
    *[f"usr/share/icons/hicolor/{n}x{n}/apps/quillmere.png" for n in ICON_SIZES],
    "usr/share/man/man1/quillmere.1.gz",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
]

# name, architecture, files, packages it must depend on, a pattern no
# dependency may match, and the record `cmake --install` kept of what it
# installed for the package.
GUI_LIBRARIES = r"qt|sdl|libx|gl|gtk|wayland|pulse|asound|curl|ssl"
CLI_FORBIDDEN = GUI_LIBRARIES + r"|libstdc\+\+"
PACKAGES = [
    ("quillmere-cli", "amd64", CLI_FILES, ["libc6", "ffmpeg"], CLI_FORBIDDEN,
     "build/linux-deb/install_manifest_cli.txt"),
    ("quillmere-cli", "arm64", CLI_FILES, ["libc6", "ffmpeg"], CLI_FORBIDDEN,
     "build/linux-arm64/install_manifest_cli.txt"),
    ("quillmere-cli", "armhf", CLI_FILES, ["libc6", "ffmpeg"], CLI_FORBIDDEN,
     "build/linux-armhf/install_manifest_cli.txt"),
    ("quillmere", "amd64", GUI_FILES,
     ["libc6", "libqt6widgets6", "libqt6gui6", "libsdl2-2.0-0", "ffmpeg"], r"^$",
     "build/linux-deb/install_manifest_gui.txt"),
]
MACHINES = {"amd64": "Advanced Micro Devices X86-64", "arm64": "AArch64", "armhf": "ARM"}
# The C library of Debian 11 (bullseye), the oldest system the console
# package installs on.
OLDEST_GLIBC = "2.31"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Quillmere VERSION ([0-9.]+)", f.read()).group(1)


def needed_libraries(binary):
    out = run(["readelf", "-d", binary]).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def gzip_is_plain(path):
    """No file name and no date in the gzip header (gzip -n)."""
    with open(path, "rb") as f:
        head = f.read(10)
    flags, mtime = head[3], struct.unpack("<I", head[4:8])[0]
    return head[:2] == b"\x1f\x8b" and not flags & 0x08 and mtime == 0


def man_render(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    return run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page], env=env)


def make_clip(path):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
         "-ac", "2", "-ar", "44100", path], check=True)


def probe(path):
    out = run(["ffprobe", "-v", "error", "-show_entries",
               "stream=codec_name,sample_rate,channels:format=duration", "-of", "json", path])
    if out.returncode != 0:
        return None
    data = json.loads(out.stdout)
    stream = data["streams"][0]
    return (stream["codec_name"], int(stream["sample_rate"]), stream["channels"],
            round(float(data["format"]["duration"]), 1))


def check_conversion(label, program, workdir):
    """The unpacked console program converts a clip with the machine's ffmpeg."""
    clip_dir = os.path.join(workdir, "pacote")
    os.makedirs(os.path.join(clip_dir, "Core"))
    make_clip(os.path.join(clip_dir, "Core", "online.mp3"))
    result = run([program, "--formato", "echolink", "--recursivo", "--saida",
                  os.path.join(workdir, "pronto"), clip_dir], timeout=300)
    check(result.returncode == 0,
          f"{label}: conversion ended with {result.returncode}: {result.stderr.strip()}")
    out = os.path.join(workdir, "pronto", "Core", "online_8000hz_mono_pcm16.wav")
    check(probe(out) == ("pcm_s16le", 8000, 1, 1.5),
          f"{label}: converted clip is {probe(out)}, not 16-bit mono 8000 Hz of 1.5 s")


def check_package(packages_dir, name, arch, files, depends_on, forbidden, manifest, version,
                  workdir):
    deb = os.path.join(packages_dir, f"{name}_{version}_{arch}.deb")
    label = os.path.basename(deb)
    if not check(os.path.isfile(deb), f"{label}: missing"):
        return
    print(f"== {label}")

    fields = {}
    for field in ["Package", "Version", "Architecture", "Depends", "Maintainer", "Section",
                  "Priority", "Installed-Size", "Description"]:
        fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
    check(fields["Package"] == name, f"{label}: Package is {fields['Package']!r}")
    check(fields["Version"] == version, f"{label}: Version is {fields['Version']!r}")
    check(fields["Architecture"] == arch, f"{label}: Architecture is {fields['Architecture']!r}")
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",") if d.strip()]
    for wanted in depends_on:
        check(wanted in depends, f"{label}: does not depend on {wanted} ({fields['Depends']})")
    for d in depends:
        check(not re.search(forbidden, d), f"{label}: depends on {d}")
    if name == "quillmere-cli":
        libc = re.search(r"(?:^|, )libc6 \(>= ([^)]+)\)", fields["Depends"])
        check(libc and run(["dpkg", "--compare-versions", libc.group(1), "le",
                            OLDEST_GLIBC]).returncode == 0,
              f"{label}: needs a C library newer than Debian 11's: {fields['Depends']}")

    # The file list, owners and modes, as dpkg-deb reads the data member.
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    entries = {}
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        entries[path.removeprefix("./").rstrip("/")] = (mode, owner)
    shipped = sorted(p for p, (mode, _) in entries.items() if mode.startswith("-"))
    check(shipped == sorted(files), f"{label}: files {shipped}, expected {sorted(files)}")
    # Everything the build installed is shipped (manual pages gzipped), and
    # beside it only the package's own documents.
    with open(os.path.join(ROOT, manifest), encoding="utf-8") as f:
        installed = sorted(re.sub(r"(/man/man\d/.*)$", r"\1.gz", line.strip().lstrip("/"))
                           for line in f if line.strip())
    own = sorted(p for p in shipped if not p.startswith(f"usr/share/doc/{name}/"))
    check(own == installed, f"{label}: ships {own}, the build installed {installed}")
    for path, (mode, owner) in entries.items():
        check(owner == "root/root", f"{label}: {path} owned by {owner}")
        wanted = "drwxr-xr-x" if mode.startswith("d") else (
            "-rwxr-xr-x" if path.startswith("usr/bin/") else "-rw-r--r--")
        check(mode == wanted, f"{label}: {path} has mode {mode}")

    unpacked = os.path.join(workdir, f"{name}_{arch}")
    subprocess.run(["dpkg-deb", "-R", deb, unpacked], check=True)
    md5 = run(["md5sum", "--quiet", "-c", "DEBIAN/md5sums"], cwd=unpacked)
    check(md5.returncode == 0, f"{label}: md5sums: {md5.stdout.strip()}")

    for program in [f for f in files if f.startswith("usr/bin/")]:
        path = os.path.join(unpacked, program)
        header = run(["readelf", "-h", path]).stdout
        check(MACHINES[arch] in header, f"{label}: {program} is not built for {arch}")
        sections = run(["readelf", "-S", "-W", path]).stdout
        check(".symtab" not in sections and ".debug_info" not in sections,
              f"{label}: {program} is not stripped")
        needed = needed_libraries(path)
        check(needed, f"{label}: {program} names no library")
        if name == "quillmere-cli":
            for lib in needed:
                check(not re.search(r"Qt|SDL|X11|xcb|GL|curl|ssl|crypto|stdc\+\+", lib),
                      f"{label}: {program} loads {lib}")
        if arch == "amd64":
            missing = [l for l in run(["ldd", path]).stdout.splitlines() if "not found" in l]
            check(not missing, f"{label}: {program}: {missing}")

    for page in [f for f in files if f.startswith("usr/share/man/")]:
        path = os.path.join(unpacked, page)
        rendered = man_render(path)
        check(rendered.returncode == 0 and not rendered.stderr.strip(),
              f"{label}: {page} renders with: {rendered.stderr.strip()}")
        whatis = run(["lexgrog", path]).stdout
        check(re.search(r'"quillmere(-cli)? - ', whatis), f"{label}: {page} whatis: {whatis}")
    for member in [f for f in files if f.endswith(".gz")]:
        check(gzip_is_plain(os.path.join(unpacked, member)),
              f"{label}: {member} keeps a name or a date")

    doc = os.path.join(unpacked, "usr/share/doc", name)
    with gzip.open(os.path.join(doc, "changelog.Debian.gz"), "rt", encoding="utf-8") as f:
        changelog = f.read()
    head = re.match(r"(\S+) \(([^)]+)\)", changelog)
    check(head and head.group(1) == "quillmere" and head.group(2) == version,
          f"{label}: changelog starts {changelog.splitlines()[0]!r}")
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    check(copyright_text.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
        f"{label}: copyright is not in the machine-readable format")
    stanzas = copyright_text.split("\n\n")
    check(any(s.startswith("Files: *\n") and "\nCopyright: " in s and "\nLicense: " in s
              for s in stanzas), f"{label}: copyright has no 'Files: *' stanza")

    lint = run(["lintian", "--fail-on", "error", "--allow-root", deb])
    tags = [l for l in lint.stdout.splitlines() if re.match(r"^[EWX]: ", l)]
    for tag in tags:
        print(f"  lintian: {tag}")
    check(lint.returncode == 0, f"{label}: lintian reports an error")

    if name == "quillmere":
        desktop = os.path.join(unpacked, f"usr/share/applications/{APP_ID}.desktop")
        valid = run(["desktop-file-validate", desktop])
        check(valid.returncode == 0 and not valid.stdout.strip(),
              f"{label}: desktop-file-validate: {valid.stdout.strip()}")
        with open(desktop, encoding="utf-8") as f:
            entry = dict(l.split("=", 1) for l in f.read().splitlines() if "=" in l)
        check(entry.get("Categories") == "AudioVideo;Audio;HamRadio;",
              f"{label}: Categories={entry.get('Categories')}")
        check(entry.get("Exec", "").split()[0] == "quillmere", f"{label}: Exec={entry.get('Exec')}")
        check(entry.get("Icon") == "quillmere", f"{label}: Icon={entry.get('Icon')}")
        metainfo = os.path.join(unpacked, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        valid = run(["appstreamcli", "validate", "--no-net", "--strict", metainfo])
        check(valid.returncode == 0, f"{label}: appstreamcli validate: {valid.stdout.strip()}")
        for n in ICON_SIZES:
            size = png_size(os.path.join(unpacked, f"usr/share/icons/hicolor/{n}x{n}/apps/"
                                         "quillmere.png"))
            check(size == (n, n), f"{label}: the {n}x{n} icon is {size}")
    else:
        program = os.path.join(unpacked, "usr/bin/quillmere-cli")
        shown = run([program, "--version"], timeout=120)
        check(shown.stdout == f"quillmere-cli {version.rsplit('-', 1)[0]}\n",
              f"{label}: --version printed {shown.stdout!r} {shown.stderr!r}")
        check_conversion(label, program, os.path.join(workdir, f"convert_{arch}"))


def main():
    packages_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                   os.path.join(ROOT, "build", "packages"))
    upstream = project_version()
    debs = [f for f in os.listdir(packages_dir) if f.endswith(".deb")]
    versions = {re.match(r"[^_]+_([^_]+)_", f).group(1) for f in debs}
    if not check(len(versions) == 1, f"packages of several versions: {sorted(debs)}"):
        return 1
    version = versions.pop()
    check(version.startswith(upstream + "-"),
          f"package version {version} is not the project's {upstream} with a revision")
    check(len(debs) == len(PACKAGES), f"packages made: {sorted(debs)}")
    workdir = tempfile.mkdtemp(prefix="qm-packages-")
    try:
        for name, arch, files, depends_on, forbidden, manifest in PACKAGES:
            try:
                check_package(packages_dir, name, arch, files, depends_on, forbidden, manifest,
                              version, workdir)
            except (OSError, subprocess.SubprocessError, ValueError) as e:
                check(False, f"{name} {arch}: {e}")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{len(PACKAGES)} packages checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
