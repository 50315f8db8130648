#!/usr/bin/env bash
# The release zip made as a publisher makes it, with scripts/make-release.sh: refused for a key
# that is no point of P-256 before anything is configured; for two keys made here (one for daily
# use, one kept offline), a zip whose library trusts exactly those two.
# Usage: make_keyed_release.sh SCRATCH_DIR CMAKE OBJDUMP WINDRES VERSION
#   the last four as check_release_package.sh takes them
set -uo pipefail
scratch=$1 cmake=$2 objdump=$3 windres=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
make_release=$here/../../scripts/make-release.sh
# The build tree stays for the next run, which then compiles only what the new keys change.
rm -rf "$scratch/refused"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")

# The setting's form, but X and Y miss the curve.
off_curve=$(printf '1%.0s' {1..128})
if bash "$make_release" --build-dir "$scratch/refused" "$off_curve" 2>"$scratch/refused.err"; then
  echo "FAIL: make-release.sh took a key that is no point of P-256" >&2
  exit 1
fi
grep -qx "kelvane-publish: key 1 is no point of the P-256 curve" "$scratch/refused.err" ||
  { echo "FAIL: the refusal does not say why:" >&2; cat "$scratch/refused.err" >&2; exit 1; }
[[ ! -e $scratch/refused ]] || { echo "FAIL: make-release.sh configured before refusing" >&2; exit 1; }

# The key pairs live only as long as the test.
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
publish_tool=$here/../../build/native/tools/kelvane-publish
daily=$("$publish_tool" keygen --out "$keys/daily.pem") && offline=$("$publish_tool" keygen --out "$keys/offline.pem") || exit 1
package=$(bash "$make_release" --build-dir "$scratch/build" "$daily,$offline" | tail -n 1) || exit 1
[[ $package == "$scratch"/build/*.zip ]] || { echo "FAIL: make-release.sh named '$package' as its zip" >&2; exit 1; }
bash "$here/check_release_package.sh" "$package" "$cmake" "$objdump" "$windres" "$version" "$daily,$offline"
