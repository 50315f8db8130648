#!/usr/bin/env bash
# Usage: build.sh [PRESET...]
# Configures and builds the given configurations, by default all three: native (tests under
# ASan/UBSan), win32 (the i686 release and the zip users install it from) and win64 (the same
# sources, run by the tests under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
(($#)) || set -- native win32 win64
for preset in "$@"; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
done
