#!/bin/sh
# Small file systems for the tests of a full disk and of a read-only one:
# "mount DIR" mounts a 128 KiB tmpfs at DIR, another one of 64 KiB at
# DIR/cheio (so that the tests that fill a disk each fill their own) and a
# read-only one at DIR/somente_leitura, marking each with ".mounted";
# "unmount DIR" takes them away. Where mounting is not allowed nothing is
# marked, and the tests skip themselves.
set -u
action="$1"
dir="$2"
nested="$dir/cheio $dir/somente_leitura"
unmount_all() {
  for inner in $nested; do
    if mountpoint -q "$inner" 2>/dev/null; then umount "$inner"; fi
  done
  if mountpoint -q "$dir"; then umount "$dir"; fi
}
case "$action" in
  mount)
    mkdir -p "$dir"
    unmount_all 2>/dev/null
    if mount -t tmpfs -o size=128k,mode=0777 quillmere-small-disk "$dir" 2>/dev/null; then
      touch "$dir/.mounted"
      mkdir -p "$dir/cheio" "$dir/somente_leitura"
      if mount -t tmpfs -o size=64k,mode=0777 quillmere-full-disk "$dir/cheio"; then
        touch "$dir/cheio/.mounted"
      fi
      if mount -t tmpfs -o size=16k,mode=0777 quillmere-read-only "$dir/somente_leitura"; then
        touch "$dir/somente_leitura/.mounted"
        mount -o remount,ro "$dir/somente_leitura" || umount "$dir/somente_leitura"
      fi
    else
      echo "small_disk: cannot mount a tmpfs at $dir; the full-disk tests will skip"
    fi
    ;;
  unmount)
    unmount_all
    ;;
esac
exit 0
