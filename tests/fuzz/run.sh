#!/usr/bin/env bash
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]
# Builds the manifest library's libFuzzer target with the fuzz preset (clang, AddressSanitizer and
# UBSan) in BUILD_DIR and runs it for a bounded time from the seed pages, the large pages made
# below and the dictionary of the page's keys. Fails on any crash, sanitizer report or finding of
# the target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$1 seconds=${2:-25}
mkdir -p "$build_dir/corpus"
build_dir=$(cd "$build_dir" && pwd)

(cd "$source_dir" && cmake --preset fuzz -B "$build_dir" >/dev/null)
cmake --build "$build_dir" --target manifest_fuzzer -j"$(nproc)"
fuzzer=$build_dir/tests/fuzz/manifest_fuzzer

# Pages as large as the plug-in takes (1 MiB) in the shapes that would cost more than linear
# time if anything looked back or ahead once per key: thousands of keys on one line, a value of
# blanks the whole page long, a line per mirror, a version without its colon, the start tag
# nearly matched over and over.
large=$build_dir/large-seeds
rm -rf "$large" && mkdir -p "$large"
mib=1048576
{ printf 'count=2147483647\r\n'; printf 'site%d=' $(seq 0 95000); } >"$large/keys-on-one-line"
{ printf 'count=1\r\nsite0='; head -c $((mib - 64)) /dev/zero | tr '\0' ' '; printf ',http://m/bk270.exe\r\n'; } >"$large/blank-value"
printf 'site1=http://r/,http://m.example/bk270.exe\n%.0s' $(seq 23000) >"$large/a-line-per-mirror"
{ printf 'ver='; head -c $((mib - 8)) /dev/zero | tr '\0' 'x'; } >"$large/version-without-colon"
printf '<FONT COLOR="#FFFFF\n%.0s' $(seq 50000) >"$large/start-tag-nearly"

fail() {
  tail -n 60 "$1" >&2
  exit 1
}

# The target holds each input to a processor-time budget linear in its size; -timeout is only the
# backstop for an input that never ends. The large pages run once each: mutated, they would take
# the fuzzing's time. A fixed seed keeps the run repeatable: a finding shows up again in the next run.
"$fuzzer" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build_dir/" "$large"/* \
  2>"$build_dir/large-pages.log" || fail "$build_dir/large-pages.log"
"$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/manifest.dict" -print_final_stats=1 -artifact_prefix="$build_dir/" \
  "$build_dir/corpus" "$here/seeds" 2>"$build_dir/fuzz.log" || fail "$build_dir/fuzz.log"
grep -E '^stat::number_of_executed_units|^Done' "$build_dir/fuzz.log" || true
