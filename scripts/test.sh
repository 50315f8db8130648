#!/usr/bin/env bash
# The whole test run: installs what is missing, checks the format, builds every configuration and
# runs every test, then prints how long each phase took.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=build/test-logs
mkdir -p "$logs" && rm -f "$logs"/*
phases=$logs/phases.tsv  # one "SECONDS<TAB>NAME<TAB>EXIT STATUS" line per phase, as each ends

report() {
  local status=$?
  echo "== the slowest tests"
  cat "$logs"/*.log 2>/dev/null | sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' |
    sort -rn | head -12 | awk '{ printf "%6d s  %s\n", $1, $2 }'
  echo "== phase times (the Wine suites' two sessions run beside the win32 build and the tests after it)"
  awk -F'\t' '{ printf "%6d s  %-14s%s\n", $1, $2, ($3 == 0 ? "" : "  FAILED") }' "$phases"
  printf '%6d s  in all\n' "$SECONDS"
  echo "$SECONDS s, $(date +%F), exit status $status" >build/test-wall-time.txt
}
trap report EXIT

# phase NAME COMMAND...: runs COMMAND, noting its time and exit status; its output is also kept
# in the phase's log.
phase() {
  local name=$1 start=$SECONDS status
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$logs/${name//[^a-z0-9]/-}.log"
  status=${PIPESTATUS[0]}
  printf '%s\t%s\t%s\n' $((SECONDS - start)) "$name" "$status" >>"$phases"
  return "$status"
}

phase setup scripts/setup.sh --i686 || exit 1
phase format scripts/check-format.sh
phase "build native" scripts/build.sh native || exit 1
phase "build win64" scripts/build.sh win64 || exit 1

# The Windows suites spend most of their time waiting on windows, transfers and time-outs, so
# they run in two Wine sessions side by side, each with its own prefix, display and server; the
# slowest suites are shared out so that both end at about the same time. Each session's output is
# shown once it ends.
second_session='update_cycle|check_endings|page_server|signed_pages|http_wine|plugin_host_load|periodic|bench|common_wine|check_run|window_wine'
phase "win64 (1)" scripts/wine-session build/win64 ctest --preset win64 -LE i686 -E "$second_session" >/dev/null &
phase "win64 (2)" scripts/wine-session --prefix wineprefix-2 build/win64 ctest --preset win64 -LE i686 -R "$second_session" \
  >/dev/null &

# Meanwhile what keeps the processors busy, at the lowest priority, so that the Wine suites'
# timed waits are served first.
(
  renice -n 19 -p "$BASHPID" >/dev/null
  phase "build win32" scripts/build.sh win32 || exit 1
  phase native ctest --preset native -j"$(nproc)"
  phase fuzz tests/fuzz/run.sh build/fuzz 25
  phase win32 ctest --preset win32
)
wait
cat "$logs"/win64--1-.log "$logs"/win64--2-.log

# The release binaries in a 32-bit process: a session of its own, the only one with the 32-bit
# runner on, and so after every other session has ended.
if grep -qP '\tbuild win32\t0$' "$phases"; then
  phase i686 scripts/wine-session --i686 build/win64 ctest --preset win64 -L i686
fi

failed=$(awk -F'\t' '$3 != 0 { printf "%s%s", sep, $2; sep = ", " }' "$phases")
if [[ -n $failed ]]; then
  echo "FAILED: $failed"
  exit 1
fi
echo "all test runs passed; the test build's zip, without keys: $(ls build/win32/Kelvane-*-win32-unsigned.zip) (a release for users: scripts/make-release.sh)"
