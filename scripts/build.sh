#!/usr/bin/env bash
# Configures and builds the three configurations: native (tests under ASan/UBSan), win32 (the
# i686 release and the zip users install it from) and win64 (the same sources, run by the tests
# under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in native win32 win64; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
done
