#!/usr/bin/env bash
# Usage: scripts/bench.sh [--quick]
# The benchmarks. Builds what they need (win64: the benchmark programs with the stand-in host and
# the plug-in; win32: the release binaries), then prints every figure against a reference measured
# in the same run: the median over pairs of runs taken one right after the other, and the spread
# (the lowest and the highest pair); then the release binaries' sizes and the test command's last
# wall time. A figure that misses its target says so; only a benchmark that cannot run fails this.
# Measure on a quiet machine: the load is printed before and after.
#
# Everything runs on one core: the Wine session (its wineserver included) and the loopback
# server. On this kind of virtual machine a wake-up across cores costs so much that whether two
# processes share a core or not changes a download's time fivefold and a host start's twofold;
# on one core both sides of every figure meet the same conditions, run after run.
#
# --quick: small files and two pairs each, to see that every benchmark runs; its figures mean little.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."

windows_path() { echo "Z:$1"; }

# Inside the Wine session; the rest of this script hands over through the environment.
run_windows_benchmarks() {
  local programs=build/win64/tests/bench
  scripts/wine-exec "$programs/download_bench.exe" "$BENCH_URL/installer.bin" \
    "$(windows_path "$BENCH_DATA/download.bin")" "$BENCH_PAIRS" "$BENCH_MEMORY_PAIRS"
  echo
  scripts/wine-exec "$programs/digest_bench.exe" "$(windows_path "$BENCH_DATA/digest.bin")" "$BENCH_DIGEST_PAIRS" \
    "$(windows_path "$BENCH_DATA/pumped.bin")" "$BENCH_PUMPED_PAIRS"
  echo
  KELVANE_TEST_MANIFEST_URL="$BENCH_URL/page.html" scripts/wine-exec "$programs/check_bench.exe" \
    "$(windows_path "$BENCH_DATA/served/page.html")" "$BENCH_PAIRS"
  echo
  scripts/wine-exec "$programs/host_start_bench.exe" "$(windows_path "$PWD/build/win64/host/old/B2.exe")" \
    "$(windows_path "$BENCH_DATA/plugins")" "$(windows_path "$BENCH_DATA/no-plugins")" "$BENCH_PAIRS"
}

build() {
  echo "== build: win64 (benchmark programs, stand-in host, plug-in)"
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j"$(nproc)" --target host_start_bench download_bench digest_bench check_bench
  echo "== build: win32 (release binaries)"
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j"$(nproc)" --target Kelvane Kelvanew
}

# data_file PATH MIB: random bytes, made anew only when the file has not that size.
data_file() {
  [[ -f $1 && $(stat -c %s "$1") -eq $(($2 << 20)) ]] || head -c "$(($2 << 20))" /dev/urandom >"$1"
}

make_data() {
  mkdir -p "$BENCH_DATA/served" "$BENCH_DATA/plugins" "$BENCH_DATA/no-plugins"
  data_file "$BENCH_DATA/served/installer.bin" "$1"
  data_file "$BENCH_DATA/digest.bin" "$2"
  data_file "$BENCH_DATA/pumped.bin" "$3"
  # Without symbols, as the release ships: the loader reads every section of the file.
  x86_64-w64-mingw32-strip -o "$BENCH_DATA/plugins/Kelvane.dll" build/win64/plugin/entry/Kelvane.dll
}

# The loopback server of the download and the check; sets BENCH_URL.
server_pid=
start_server() {
  local said=$BENCH_DATA/server.out
  rm -f "$said"
  taskset -c "$BENCH_CPU" python3 -u -m http.server --bind 127.0.0.1 --directory "$BENCH_DATA/served" 0 \
    >"$said" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do grep -q 'port [0-9]' "$said" 2>/dev/null && break; sleep 0.05; done
  local port
  port=$(grep -o 'port [0-9]*' "$said" | cut -d' ' -f2) || { echo "bench: the server did not start" >&2; exit 1; }
  export BENCH_URL=http://127.0.0.1:$port
}
stop_server() {
  [[ -n $server_pid ]] || return 0
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}

load() { LC_ALL=C uptime | sed 's/.*load average: //'; }

print_machine() {
  echo "== $(date '+%Y-%m-%d %H:%M'): $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')," \
    "$(source scripts/wine-env.sh && "$WINE64" --version)"
  echo "load average before: $(load)"
  echo "the Wine session and the server pinned to core $BENCH_CPU"
  echo
}

# The largest sections of a Windows binary: "NAME N KiB, ..."
largest_sections() {
  i686-w64-mingw32-objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }' |
    while read -r name size; do echo "$((16#$size)) $name"; done |
    sort -rn | head -3 | while read -r bytes name; do echo "$name $((bytes >> 10)) KiB"; done | paste -sd, - |
    sed 's/,/, /g'
}

print_sizes() {
  echo "== the release binaries (build/win32)"
  local binary bytes
  for binary in build/win32/plugin/entry/Kelvane.dll build/win32/updater/Kelvanew.exe; do
    bytes=$(stat -c %s "$binary")
    echo "$(basename "$binary"): $bytes bytes ($((bytes >> 10)) KiB); largest sections: $(largest_sections "$binary")"
  done
}

print_test_wall_time() {
  echo "== the test command's wall time (the last run of scripts/test.sh)"
  if [[ -f build/test-wall-time.txt ]]; then cat build/test-wall-time.txt; else echo "not recorded yet"; fi
}

if [[ ${1:-} == --in-wine-session ]]; then
  run_windows_benchmarks
  exit
fi

scripts/setup.sh
build
export BENCH_DATA=$PWD/build/win64/bench BENCH_CPU=$(($(nproc) - 1))
if [[ ${1:-} == --quick ]]; then
  make_data 4 4 1
  export BENCH_PAIRS=2 BENCH_MEMORY_PAIRS=1 BENCH_DIGEST_PAIRS=1 BENCH_PUMPED_PAIRS=2
else
  make_data 64 256 64
  export BENCH_PAIRS=20 BENCH_MEMORY_PAIRS=3 BENCH_DIGEST_PAIRS=5 BENCH_PUMPED_PAIRS=10
fi
trap stop_server EXIT
start_server

echo
print_machine
taskset -c "$BENCH_CPU" scripts/wine-session build/win64 bash "$self" --in-wine-session
echo "load average after: $(load)"
echo
print_sizes
echo
print_test_wall_time
