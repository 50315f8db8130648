#!/usr/bin/env bash
# A build without trusted keys makes no release package unless KELVANE_ALLOW_UNSIGNED_PAGES is on:
# configured so in a tree of its own, it says why and has no target that packs.
# Usage: no_package_without_keys.sh SCRATCH_DIR
set -uo pipefail
scratch=$(realpath -m "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The tree stays for the next run, which then only configures again.
configured=$(cd "$source_dir" &&
  cmake --preset win32 -B "$scratch" -DKELVANE_TRUSTED_KEYS= -DKELVANE_ALLOW_UNSIGNED_PAGES=OFF 2>&1) ||
  { echo "$configured" >&2; echo "FAIL: the build without keys did not configure" >&2; exit 1; }
grep -qF "Kelvane: no release package: a build without trusted keys makes one only with KELVANE_ALLOW_UNSIGNED_PAGES=ON" <<<"$configured" ||
  { echo "FAIL: configure does not say why there is no package" >&2; exit 1; }
if cmake --build "$scratch" --target release_package >/dev/null 2>&1; then
  echo "FAIL: a build without keys packed a release" >&2
  exit 1
fi
ls "$scratch"/Kelvane-*.zip >/dev/null 2>&1 && { echo "FAIL: a package lies in the tree" >&2; exit 1; }
echo "a build without keys makes no release package"
