#!/usr/bin/env bash
# Usage: demo.sh [--release]
# The demo: one update cycle under the stand-in host, with its output and screenshots. It builds
# only what the cycle runs. With --release the cycle runs what users install: the i686 binaries of a
# release package, in a 32-bit Wine session (every process start emulated, so slower).
set -euo pipefail
cd "$(dirname "$0")/.."

build_targets() {
  local preset=$1; shift
  echo "== build: $preset ($*)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" --target "$@" | tail -n 1
}
hosts_and_installer=(stand_in_host_old stand_in_host_new stand_in_installer)

if [[ "${1:-}" == --release ]]; then
  echo "demo: the i686 release package's binaries, in a 32-bit Wine session"
  scripts/setup.sh --i686
  build_targets native kelvane-publish kelvane-update-server
  build_targets win32 "${hosts_and_installer[@]}"
  scripts/wine-session --i686 build/win32 scripts/demo-cycle.sh --release build/win32 build/native
else
  scripts/setup.sh
  build_targets native kelvane-publish kelvane-update-server
  build_targets win64 "${hosts_and_installer[@]}"
  scripts/wine-session build/win64 scripts/demo-cycle.sh build/win64 build/native
fi
