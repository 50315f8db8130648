#!/usr/bin/env bash
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]
# Builds the manifest codec's libFuzzer target with clang (AddressSanitizer and UBSan) and runs
# it for a bounded time from the seed pages. Fails on any crash or sanitizer report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$1 seconds=${2:-25}
mkdir -p "$build_dir/corpus"
build_dir=$(cd "$build_dir" && pwd)

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$source_dir" -o "$build_dir/manifest_fuzzer" \
  "$here/manifest_fuzzer.cpp" \
  "$source_dir/common/update_manifest.cpp" "$source_dir/common/manifest_rules.cpp" \
  "$source_dir/common/installer_file_name.cpp" "$source_dir/common/digest_text.cpp" \
  "$source_dir/common/base64.cpp" "$source_dir/common/errors.cpp" "$source_dir/common/integer_text.cpp"

# Each input is both a page and a manifest text; big inputs test the cost on large pages. A
# linear pass over the largest input takes milliseconds; one that costs the square of its length
# takes seconds and gigabytes (a seed holds thousands of mirror keys on one line), which the
# time and memory limits turn into findings.
# A fixed seed keeps the run repeatable: a finding shows up again in the next run.
"$build_dir/manifest_fuzzer" -seed=1 -max_total_time="$seconds" -max_len=65536 -timeout=1 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$build_dir/" "$build_dir/corpus" "$here/seeds" 2>"$build_dir/fuzz.log" || {
  tail -n 60 "$build_dir/fuzz.log" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$build_dir/fuzz.log" || true
