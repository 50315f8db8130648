#!/usr/bin/env bash
# Fails, naming them, when clang-format (the repository's .clang-format) would change any of the
# project's C++ files; `clang-format -i FILE...` makes them so.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
report=$(clang-format --dry-run "${files[@]}" 2>&1) || { echo "$report" >&2; exit 1; }
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if ((${#unformatted[@]})); then
  echo "check-format: clang-format would change ${unformatted[*]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format writes them"
