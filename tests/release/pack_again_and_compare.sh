#!/usr/bin/env bash
# Packs the release again from the same files, elsewhere and later, and expects the same bytes.
# Usage: pack_again_and_compare.sh PACKAGE SCRIPT CMAKE [-DNAME=VALUE...]
#   SCRIPT and CMAKE -DNAME=VALUE... are the packaging command; this adds where to pack.
set -uo pipefail
package=$1 script=$2; shift 2
elsewhere=$(mktemp -d)
trap 'rm -rf "$elsewhere"' EXIT
"$@" -DPACKAGE="$elsewhere/again.zip" -DSTAGING="$elsewhere/staging" -P "$script" || exit 1
cmp "$package" "$elsewhere/again.zip" || { echo "FAIL: packing again gives other bytes" >&2; exit 1; }
echo "$(basename "$package"): packing again gives the same bytes"
