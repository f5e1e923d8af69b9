#!/bin/sh
# A small file system for the tests of a full disk: "mount DIR" mounts a
# 128 KiB tmpfs there and marks it, "unmount DIR" takes it away. Where
# mounting is not allowed nothing is marked, and the test skips itself.
set -u
action="$1"
dir="$2"
case "$action" in
  mount)
    mkdir -p "$dir"
    if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null; fi
    if mount -t tmpfs -o size=128k,mode=0777 quillmere-small-disk "$dir" 2>/dev/null; then
      touch "$dir/.mounted"
    else
      echo "small_disk: cannot mount a tmpfs at $dir; the full-disk test will skip"
    fi
    ;;
  unmount)
    if mountpoint -q "$dir"; then umount "$dir"; fi
    ;;
esac
exit 0
