"""Starts Orca with its debug log written line by line.

Orca 43 opens the file named by --debug-file with Python's default
buffering and never flushes it, so a reader of the log sees what Orca said
only when the buffer fills or Orca ends. Opening that one file line
buffered lets a test wait for each utterance as it is spoken.

usage: python3 orca_line_buffered.py [orca's options] --debug-file FILE
"""

import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"

log_name = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open


def open_log_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == log_name and "w" in mode and "b" not in mode:
        buffering = 1
    return plain_open(file, mode, buffering, *args, **kwargs)


builtins.open = open_log_line_buffered
sys.argv[0] = ORCA
runpy.run_path(ORCA, run_name="__main__")
