#!/usr/bin/env bash
# Usage: smoke.sh PROGRAMS_DIR HOST_EXE PLUGIN_DLL DATA_DIR
# Runs every benchmark once, with small files, against the test servers' http server (under
# tools/with-test-servers.sh, whose root is DATA_DIR/served) in the current Wine session: it
# checks that the benchmarks run, never what they measure.
set -euo pipefail
programs=$1 host=$2 plugin=$3 data=$4
here=$(cd "$(dirname "$0")" && pwd)
wine_exec=$here/../../scripts/wine-exec
url=http://127.0.0.1:$KELVANE_TEST_SERVER_PORT

mkdir -p "$data/served" "$data/plugins" "$data/no-plugins"
head -c $((1 << 20)) /dev/urandom >"$data/served/installer.bin"
head -c $((1 << 20)) /dev/urandom >"$data/digest.bin"
cp "$plugin" "$data/plugins/"

"$wine_exec" "$programs/download_bench.exe" "$url/installer.bin" "Z:$data/download.bin" 1 1
"$wine_exec" "$programs/digest_bench.exe" "Z:$data/digest.bin" 1 "Z:$data/digest.bin" 1
KELVANE_TEST_MANIFEST_URL=$url/page.html "$wine_exec" "$programs/check_bench.exe" "Z:$data/served/page.html" 1
"$wine_exec" "$programs/host_start_bench.exe" "Z:$host" "Z:$data/plugins" "Z:$data/no-plugins" 1
