#!/usr/bin/env bash
# The whole test run: installs what is missing, builds every configuration and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."
trap 'status=$?; mkdir -p build; echo "$SECONDS s, $(date +%F), exit status $status" >build/test-wall-time.txt' EXIT
scripts/setup.sh --i686 || exit 1
scripts/build.sh || exit 1

failed=()
run() {
  local name=$1; shift
  echo "== test: $name"
  "$@" || failed+=("$name")
}
run native ctest --preset native -j"$(nproc)"
run fuzz tests/fuzz/run.sh build/fuzz 25
run win32 ctest --preset win32
# One Wine suite at a time: they time windows, transfers and waits, and two of them on this
# machine's two cores gain less than a minute for the odd missed wait.
run win64 scripts/wine-session build/win64 ctest --preset win64 -LE i686
# The release binaries in a 32-bit process: a session of their own, the only one with the 32-bit
# runner on.
run i686 scripts/wine-session --i686 build/win64 ctest --preset win64 -L i686

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test runs passed; the test build's zip, without keys: $(ls build/win32/Kelvane-*-win32-unsigned.zip) (a release for users: scripts/make-release.sh)"
