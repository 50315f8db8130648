#!/usr/bin/env bash
# Usage: scripts/build-publisher.sh [-DKELVANE_SCRAMBLER_KEY=N] [-DKELVANE_PRODUCT=NAME] ...
# Builds the publisher's kelvane-publish: optimised, without the tests' checkers, in build/publisher,
# installing first what it needs on a fresh Debian machine. Settings given as -D options must match
# the release's (the scrambler key and the product are the tool's defaults for --key and
# --product). The tool's path is the last line of standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --publisher
configured=$(cmake --preset publisher "$@")
grep '^-- Kelvane: kelvane-publish' <<<"$configured" || true
cmake --build --preset publisher -j"$(nproc)" | tail -n 1
tool=$PWD/build/publisher/tools/kelvane-publish
[[ -x $tool ]] || { echo "build-publisher.sh: the build made no $tool" >&2; exit 1; }
echo "the publisher's kelvane-publish:"
echo "$tool"
