#!/usr/bin/env bash
# Runs a Windows program of the build under wine for CTest. Its output goes
# through a file rather than straight into CTest's pipe: a helper process
# that wine may leave behind (a headless console host of a child) can keep
# inherited output handles open after the program has ended, and CTest
# would wait for it until its time-out.
log="$(mktemp)"
wine "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
rm -f "$log"
exit "$status"
