#!/usr/bin/env python3
"""quillmere-cli's manual page against the program itself.

Usage: manual_page_test.py PROGRAM PAGE [--english]

Every option that `PROGRAM --help` lists must be in the OPÇÕES of the
manual page PAGE with the same value (`--saida PASTA`, `-j N`), so that a
change to --help that the page misses fails here. With --english, PAGE is
the English page: its OPTIONS must list the same options, each taking a
value where --help shows one, the same words where the value is a choice
of words (`svxlink|echolink`), a placeholder of its own language where
--help shows one (`--saida FOLDER` for `--saida PASTA`). Every option the page
lists must be one the program takes: named in --help, or at least accepted
when given with the value the page shows. QM_TEST_EMULATOR, when set, runs
the program (a cross-built one) through that emulator.
"""

import os
import re
import subprocess
import sys


def run_program(program, args):
    command = [program, *args]
    emulator = os.environ.get("QM_TEST_EMULATOR")
    if emulator:
        command = [emulator, *command]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def parse_option_form(form):
    """'-h, --help' or '--saida PASTA' -> {'-h': '', '--help': ''} / {'--saida': 'PASTA'}."""
    options = {}
    for alternative in form.split(","):
        words = alternative.split()
        if not words or not words[0].startswith("-"):
            raise ValueError(f"not an option: {form!r}")
        options[words[0]] = " ".join(words[1:])
    return options


def help_options(text):
    """The options column of the 'Opções:' block of --help."""
    lines = text.splitlines()
    try:
        start = lines.index("Opções:") + 1
    except ValueError:
        raise AssertionError("--help has no 'Opções:' block") from None
    options = {}
    for line in lines[start:]:
        if not line.strip():
            break
        # An option's line starts with its name after two spaces; the
        # description runs after a gap of two or more spaces and goes on on
        # lines indented further.
        match = re.match(r"^  (-\S.*?)(?:\s{2,}|$)", line)
        if match:
            options.update(parse_option_form(match.group(1)))
    return options


def plain_roff(text):
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("\\-", "-").replace("\\(dq", '"').replace("\\ ", " ")
    return text.strip()


def page_options(path, section="OPÇÕES"):
    """The tags of the .TP entries of the page's options section."""
    with open(path, encoding="utf-8") as page:
        lines = page.read().splitlines()
    options = {}
    in_options = False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line[3:].strip().strip('"') == section
            continue
        if in_options and line.startswith(".TP"):
            options.update(parse_option_form(plain_roff(lines[i + 1])))
    return options


def example_value(value):
    """A value the program takes for what the page shows ('svxlink|echolink', 'N')."""
    if not value:
        return []
    first = value.split("|")[0]
    return ["1"] if first.isupper() else [first]


def value_shape(value):
    """What must agree between languages: words of a choice, not placeholders."""
    return "|".join("PLACEHOLDER" if word.isupper() else word for word in value.split("|"))


def main():
    program, page = sys.argv[1], sys.argv[2]
    english = "--english" in sys.argv[3:]
    shape = value_shape if english else (lambda value: value)
    shown = run_program(program, ["--help"])
    if shown.returncode != 0:
        print(f"{program} --help ended with status {shown.returncode}: {shown.stderr}")
        return 1
    in_help = help_options(shown.stdout)
    in_page = page_options(page, "OPTIONS" if english else "OPÇÕES")
    if not in_help:
        print("no option found in --help")
        return 1
    if not in_page:
        print(f"no option found in the options of {page}")
        return 1

    faults = []
    for name, value in sorted(in_help.items()):
        if name not in in_page:
            faults.append(f"{name}: in --help, missing from the manual page")
        elif shape(in_page[name]) != shape(value):
            faults.append(f"{name}: --help shows {value!r}, the manual page {in_page[name]!r}")
    for name, value in sorted(in_page.items()):
        # --help ends the run only after every argument has been read, so an
        # option the program does not know is still refused.
        tried = run_program(program, ["--help", name, *example_value(value)])
        if tried.returncode != 0:
            faults.append(f"{name}: in the manual page, refused by the program: "
                          f"{tried.stderr.strip()}")
        elif name not in in_help:
            print(f"note: {name} is in the manual page and taken by the program, "
                  "but --help does not list it")
    for fault in faults:
        print(fault)
    print(f"{len(in_help)} options in --help, {len(in_page)} in the manual page")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
