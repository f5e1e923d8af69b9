#!/usr/bin/env python3
"""The Debian packages that scripts/package.sh made, checked from outside.

Usage: check_packages.py [PACKAGES_DIR]   (default: build/packages)

The source package: its .dsc, the upstream tarball against git's files,
lintian on the .dsc and on each .changes (no error). For each of the four
binary packages: its name, version and architecture as dpkg-deb reads them
(the version is the one project() in CMakeLists.txt names), its fields (an
English description, Multi-Arch for the console program), its
dependencies, its exact file list with owners and modes, the programs
(machine, stripped, the libraries they load: no window or sound library
for the console program, whose C++ runtime is linked in and whose C
library may be as old as Debian 11's), the manual pages in English and Portuguese as
man renders them, the gzip members without names or dates, the changelog
and copyright files, lintian (no error), the menu entry and the AppStream
data through their validators and in both languages, the icons' real
sizes. Then each console program, unpacked, converts a clip that ffmpeg
makes, the arm64 and armhf ones under qemu; what it wrote is read by
ffprobe.
"""

import glob
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_ID = "org.example.Quillmere"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

CLI_FILES = [
    "usr/bin/quillmere-cli",
    "usr/share/doc/quillmere-cli/changelog.Debian.gz",
    "usr/share/doc/quillmere-cli/copyright",
    "usr/share/man/man1/quillmere-cli.1.gz",
    "usr/share/man/pt_BR/man1/quillmere-cli.1.gz",
]
GUI_FILES = [
    "usr/bin/quillmere",
    f"usr/share/applications/{APP_ID}.desktop",
    "usr/share/doc/quillmere/changelog.Debian.gz",
    "usr/share/doc/quillmere/copyright",
    *[f"usr/share/icons/hicolor/{n}x{n}/apps/quillmere.png" for n in ICON_SIZES],
    "usr/share/man/man1/quillmere.1.gz",
    "usr/share/man/pt_BR/man1/quillmere.1.gz",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
]

# name, architecture, files, packages it must depend on (and, for the C++
# runtime, only where the program links it), a pattern no dependency may
# match, and the build folder whose record of what it installed the
# package must ship (the folder of the unpacked source, for each build).
GUI_LIBRARIES = r"qt|sdl|libx|gl|gtk|wayland|pulse|asound|curl|ssl"
CLI_DEPENDS = ["libc6", "ffmpeg"]
CLI_FORBIDDEN = GUI_LIBRARIES + r"|libstdc\+\+"
PACKAGES = [
    ("quillmere-cli", "amd64", CLI_FILES, CLI_DEPENDS, CLI_FORBIDDEN, "quillmere-*/obj-x86_64-linux-gnu"),
    ("quillmere-cli", "arm64", CLI_FILES, CLI_DEPENDS, CLI_FORBIDDEN, "cross-arm64/obj-aarch64-linux-gnu"),
    ("quillmere-cli", "armhf", CLI_FILES, CLI_DEPENDS, CLI_FORBIDDEN,
     "cross-armhf/obj-arm-linux-gnueabihf"),
    ("quillmere", "amd64", GUI_FILES,
     ["libc6", "libqt6widgets6", "libqt6gui6", "libsdl2-2.0-0", "ffmpeg"], r"^$",
     "quillmere-*/obj-x86_64-linux-gnu"),
]
MACHINES = {"amd64": "Advanced Micro Devices X86-64", "arm64": "AArch64", "armhf": "ARM"}
# The C++ runtime's library, and the package that has it.
CXX_RUNTIME = ("libstdc++.so.6", "libstdc++6")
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


def man_text(page):
    """The page as man shows it on an 80-column terminal, without bold."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    env.pop("MAN_KEEP_FORMATTING", None)
    shown = run(["man", "-E", "UTF-8", "-l", page], env=env).stdout
    return re.sub(r".\x08", "", shown)


def make_clip(path):
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
         "-ac", "2", "-ar", "44100", path], check=True)


def probe(path, runner=None):
    """What ffprobe reads in a clip: codec, rate, channels and length to a tenth of a
    second, or None. `runner` runs the command where the clip is (a chroot, say)."""
    out = (runner or run)(["ffprobe", "-v", "error", "-show_entries",
                           "stream=codec_name,sample_rate,channels:format=duration",
                           "-of", "json", path])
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
        return []
    print(f"== {label}")

    fields = {}
    for field in ["Package", "Version", "Architecture", "Depends", "Maintainer", "Section",
                  "Priority", "Installed-Size", "Description", "Multi-Arch", "Source"]:
        fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
    check(fields["Package"] == name, f"{label}: Package is {fields['Package']!r}")
    check(fields["Version"] == version, f"{label}: Version is {fields['Version']!r}")
    check(fields["Architecture"] == arch, f"{label}: Architecture is {fields['Architecture']!r}")
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",") if d.strip()]
    for wanted in depends_on:
        check(wanted in depends, f"{label}: does not depend on {wanted} ({fields['Depends']})")
    for d in depends:
        check(not re.search(forbidden, d), f"{label}: depends on {d}")
    # dpkg writes no Source field where the source's name is the package's.
    check(fields["Source"] == ("" if name == "quillmere" else "quillmere"),
          f"{label}: Source is {fields['Source']!r}")
    # The archive keys its translations to an English description.
    summary = fields["Description"].splitlines()[0] if fields["Description"] else ""
    check(summary.isascii() and re.search(r"\b(for|and|audio)\b", summary),
          f"{label}: the description is not in English: {summary!r}")
    # dpkg-deb -f shows a missing Multi-Arch as its default, "no".
    check(fields["Multi-Arch"] == ("foreign" if name == "quillmere-cli" else "no"),
          f"{label}: Multi-Arch is {fields['Multi-Arch']!r}")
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
    own = [p for p in shipped if not p.startswith(f"usr/share/doc/{name}/")]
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
        library, package = CXX_RUNTIME
        if library in needed:
            check(package in depends, f"{label}: loads {library}, does not depend on {package}")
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
        # groff has no Portuguese hyphenation: a Portuguese word broken at a
        # line's end is broken by English rules ("prob-lema").
        text = man_text(path)
        english = "/pt_BR/" not in page
        broken = [l for l in text.splitlines() if l.rstrip().endswith("\u2010")]
        check(english or not broken, f"{label}: {page} breaks words: {broken[:3]}")
        heading = "DESCRIPTION" if english else "DESCRIÇÃO"
        check(re.search(rf"^{heading}$", text, re.M),
              f"{label}: {page} has no {heading} section")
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

    lint(deb)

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
        # English, with Portuguese beside it; the class the window's X11
        # window carries ("Quillmere", from the name its toolkit is given).
        for key in ["Name", "GenericName", "Comment", "Keywords"]:
            check(entry.get(key, "").isascii() and entry.get(f"{key}[pt_BR]"),
                  f"{label}: {key}={entry.get(key)!r}, {key}[pt_BR]={entry.get(key + '[pt_BR]')!r}")
        check(entry.get("StartupWMClass") == "Quillmere",
              f"{label}: StartupWMClass={entry.get('StartupWMClass')}")
        metainfo = os.path.join(unpacked, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        valid = run(["appstreamcli", "validate", "--no-net", "--strict", metainfo])
        check(valid.returncode == 0, f"{label}: appstreamcli validate: {valid.stdout.strip()}")
        with open(metainfo, encoding="utf-8") as f:
            xml = f.read()
        check('<summary xml:lang="pt-BR">' in xml and '<p xml:lang="pt-BR">' in xml,
              f"{label}: the AppStream data has no Portuguese summary and description")
        window = os.path.join(unpacked, "usr/bin/quillmere")
        bare = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        shown = run([window, "--version"], timeout=120, env=bare)
        check(shown.stdout == f"quillmere {version.rsplit('-', 1)[0]}\n" and shown.returncode == 0,
              f"{label}: --version with no display printed {shown.stdout!r} {shown.stderr!r}")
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
    return own


def installed_by(packages_dir, build):
    """What the build in that folder installed, as the packages hold it."""
    found = glob.glob(os.path.join(packages_dir, build, "install_manifest.txt"))
    if not check(len(found) == 1, f"no single install record in {build}: {found}"):
        return None
    with open(found[0], encoding="utf-8") as f:
        return sorted(re.sub(r"(/man/(pt_BR/)?man\d/.*)$", r"\1.gz", line.strip().lstrip("/"))
                      for line in f if line.strip())


def check_build_flags(packages_dir, build):
    """Debian's flags, as each compile command of that build was run."""
    found = glob.glob(os.path.join(packages_dir, build, "compile_commands.json"))
    if not check(len(found) == 1, f"no single compile_commands.json in {build}"):
        return
    with open(found[0], encoding="utf-8") as f:
        commands = [entry["command"] for entry in json.load(f)
                    if "/googletest/" not in entry["file"]]
    for command in commands:
        words = command.split()
        wrong = [w for w in words if re.fullmatch(r"-O[013s]|-Ofast|-Werror", w)]
        if not check("-O2" in words and not wrong,
                     f"{build}: compiled with {wrong or 'no -O2'}: {command[:160]}"):
            return
        if not check("-fstack-protector-strong" in words and "-D_FORTIFY_SOURCE=2" in words,
                     f"{build}: compiled without Debian's hardening: {command[:160]}"):
            return


def lint(path):
    label = os.path.basename(path)
    result = run(["lintian", "--fail-on", "error", "--allow-root", path])
    for tag in [l for l in result.stdout.splitlines() if re.match(r"^[EWX]: ", l)]:
        print(f"  lintian: {tag}")
    check(result.returncode == 0, f"{label}: lintian reports an error")


def check_source(packages_dir, upstream, version):
    """The source package: complete, unpackable, its tarball what git tracks."""
    dsc = os.path.join(packages_dir, f"quillmere_{version}.dsc")
    print(f"== {os.path.basename(dsc)}")
    if not check(os.path.isfile(dsc), f"{dsc}: missing"):
        return
    with open(dsc, encoding="utf-8") as f:
        text = f.read()
    check("\nFormat: 3.0 (quilt)\n" in "\n" + text, f"{dsc}: not 3.0 (quilt)")
    for member in [f"quillmere_{upstream}.orig.tar.xz", f"quillmere_{version}.debian.tar.xz"]:
        check(member in text, f"{dsc}: does not name {member}")
    with tempfile.TemporaryDirectory(prefix="qm-source-") as work:
        unpacked = os.path.join(work, "src")
        done = run(["dpkg-source", "-x", dsc, unpacked])
        check(done.returncode == 0, f"{dsc}: dpkg-source -x: {done.stderr.strip()}")
        # The upstream tarball holds what git tracks, less debian/.
        tracked = run(["git", "ls-files"], cwd=ROOT).stdout.split("\n")
        tracked = sorted(f for f in tracked if f and not f.startswith("debian/")
                         and os.path.lexists(os.path.join(ROOT, f)))
        with tarfile.open(os.path.join(packages_dir, f"quillmere_{upstream}.orig.tar.xz")) as tar:
            held = sorted(m.name.split("/", 1)[1] for m in tar.getmembers()
                          if not m.isdir() and "/" in m.name)
        check(held == tracked, f"orig tarball: {sorted(set(held) ^ set(tracked))[:10]} differ "
              "from git's files")
        for f in ["debian/control", "debian/rules", "debian/copyright", "debian/changelog",
                  "debian/source/format", "LICENSE"]:
            check(os.path.isfile(os.path.join(unpacked, f)), f"{dsc}: unpacks without {f}")
    lint(dsc)
    for changes in sorted(glob.glob(os.path.join(packages_dir, "*.changes"))):
        print(f"== {os.path.basename(changes)}")
        lint(changes)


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
        check_source(packages_dir, upstream, version)
        shipped = {}
        for name, arch, files, depends_on, forbidden, build in PACKAGES:
            try:
                own = check_package(packages_dir, name, arch, files, depends_on, forbidden,
                                    build, version, workdir)
                shipped.setdefault(build, []).extend(own)
            except (OSError, subprocess.SubprocessError, ValueError) as e:
                check(False, f"{name} {arch}: {e}")
        # Everything each build installed is in one of its packages (manual
        # pages gzipped), and the packages hold nothing else but their own
        # documents.
        for build, own in shipped.items():
            check_build_flags(packages_dir, build)
            installed = installed_by(packages_dir, build)
            check(installed is None or sorted(own) == installed,
                  f"{build}: the packages ship {sorted(own)}, the build installed {installed}")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{len(PACKAGES)} packages checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
