#!/usr/bin/env bash
# Usage: unmount-after.sh COMMAND [ARGS...]
# Runs COMMAND under scripts/wine-session, then unmounts whatever is still mounted inside the
# session's Wine prefix. A test that mounts on its data folder unmounts it itself; this is for a
# test that crashed or was stopped on the way.
set -uo pipefail
prefix=$(realpath "${WINEPREFIX:?run under scripts/wine-session}")
unmount_leftovers() {
  local mount_point
  # The deepest first: a file mounted in a mounted folder goes before the folder.
  awk '{print $5}' /proc/self/mountinfo | grep "^$prefix/" | sort -r | while read -r mount_point; do
    echo "unmount-after: $mount_point was still mounted" >&2
    umount -l "$mount_point" || true
  done
}
trap unmount_leftovers EXIT
trap 'exit 130' INT TERM
"$@"
