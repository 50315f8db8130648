#!/usr/bin/env bash
# Makes the release zip for a publisher's keys: the i686 library in it takes only pages that one
# of KEY... signed.
# Usage: scripts/make-release.sh [--build-dir DIR] KEY[,KEY...]
#   KEY      a public key as `kelvane-publish keygen` prints it; several comma-separated
#   DIR      the win32 build tree to configure and build (default build/release)
# A key that is no point of P-256 is refused before anything is configured: no private key
# matches it, so every installed copy would refuse every page. Build output goes to standard
# error; the zip's path is the last line of standard output.
set -euo pipefail

usage() {
  echo "usage: scripts/make-release.sh [--build-dir DIR] KEY[,KEY...]" >&2
  exit 2
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$source_dir/build/release
if [[ ${1-} == --build-dir ]]; then
  (($# >= 2)) || usage
  build_dir=$(realpath -m "$2")
  shift 2
fi
(($# == 1)) && [[ $1 != -* ]] || usage
keys=$1

publish_tool=$source_dir/build/native/tools/kelvane-publish
if [[ ! -x $publish_tool ]]; then
  (cd "$source_dir" && cmake --preset native && cmake --build --preset native --target kelvane-publish) >&2
fi
"$publish_tool" check-key "$keys" || exit 1

(cd "$source_dir" &&
  cmake --preset win32 -B "$build_dir" -DKELVANE_TRUSTED_KEYS="$keys" -DKELVANE_PUBLISH_TOOL="$publish_tool" &&
  cmake --build "$build_dir" --target release_package) >&2
package=$(sed -n 's/^KELVANE_RELEASE_PACKAGE:INTERNAL=//p' "$build_dir/CMakeCache.txt")
[[ -f $package ]] || { echo "make-release.sh: the build made no package in $build_dir" >&2; exit 1; }
echo "$package"
