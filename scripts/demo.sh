#!/usr/bin/env bash
# The demo: one update cycle under the stand-in host, with its output and a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/wine-session build/win64 scripts/demo-cycle.sh build/win64 build/native
