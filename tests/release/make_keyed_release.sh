#!/usr/bin/env bash
# The release zip made as a publisher makes it, with scripts/make-release.sh: refused without keys,
# for a key that is no point of P-256, for code-signing files that are not there and for a key that
# is not the certificate's, before anything is configured; for two keys made here (one for daily
# use, one kept offline, given with a blank after the comma), a zip whose library trusts exactly
# those two; with a code-signing certificate made here too, the same zip with both binaries signed,
# which packing again from the same inputs gives byte for byte, as does signing with that key in a
# token; and a signing that fails leaves no zip of an earlier run under the release's name.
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

# refused WHY ARGUMENT...: make-release.sh must refuse the arguments, saying WHY, before it
# configures anything.
refused() {
  local why=$1
  shift
  if bash "$make_release" --build-dir "$scratch/refused" "$@" 2>"$scratch/refused.err"; then
    echo "FAIL: make-release.sh made a release for '$*'" >&2
    exit 1
  fi
  grep -qx "$why" "$scratch/refused.err" ||
    { echo "FAIL: the refusal does not say why:" >&2; cat "$scratch/refused.err" >&2; exit 1; }
  [[ ! -e $scratch/refused ]] || { echo "FAIL: make-release.sh configured before refusing" >&2; exit 1; }
}
refused "make-release.sh: a release is made only with the publishers' keys: give KEY\[,KEY...\]" ""
# The setting's form, but X and Y miss the curve.
refused "kelvane-publish: key 1 is no point of the P-256 curve" "$(printf '1%.0s' {1..128})"

# The key pairs live only as long as the test.
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
publish_tool=$here/../../build/native/tools/kelvane-publish
daily=$("$publish_tool" keygen --out "$keys/daily.pem") && offline=$("$publish_tool" keygen --out "$keys/offline.pem") || exit 1
package=$(bash "$make_release" --build-dir "$scratch/build" "$daily, $offline" | tail -n 1) || exit 1
[[ $package == "$scratch"/build/*.zip ]] || { echo "FAIL: make-release.sh named '$package' as its zip" >&2; exit 1; }
bash "$here/check_release_package.sh" "$package" "$cmake" "$objdump" "$windres" "$version" "$daily,$offline" || exit 1

# A publisher's code-signing certificate, self-signed here: the test's own CA.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/code-signing.key" -out "$keys/code-signing.pem" -days 30 \
  -subj "/O=Example Publisher/CN=Example Publisher KK" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null || exit 1
# Code-signing files that are not there, or that do not belong together.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/other.key" -out "$keys/other.pem" -days 30 \
  -subj "/CN=Someone Else" 2>/dev/null || exit 1
refused "make-release.sh: --code-signing-cert $keys/missing.pem: no such file" \
  --code-signing-cert "$keys/missing.pem" --code-signing-key "$keys/code-signing.key" "$daily"
refused "make-release.sh: --code-signing-key $keys/missing.key: no such file" \
  --code-signing-cert "$keys/code-signing.pem" --code-signing-key "$keys/missing.key" "$daily"
refused "make-release.sh: --code-signing-key $keys/other.key is not the private key of --code-signing-cert $keys/code-signing.pem: .*" \
  --code-signing-cert "$keys/code-signing.pem" --code-signing-key "$keys/other.key" "$daily"

signed_release=(bash "$make_release" --build-dir "$scratch/build" --code-signing-cert "$keys/code-signing.pem"
  --code-signing-key "$keys/code-signing.key" "$daily,$offline")
package=$("${signed_release[@]}" | tail -n 1) || exit 1
bash "$here/check_release_package.sh" "$package" "$cmake" "$objdump" "$windres" "$version" "$daily,$offline" \
  "$keys/code-signing.pem" || exit 1
mv "$package" "$keys/first.zip"
sleep 1  # a signing time taken from the clock would now differ
package=$("${signed_release[@]}" | tail -n 1) || exit 1
cmp "$keys/first.zip" "$package" || { echo "FAIL: signing and packing again gives other bytes" >&2; exit 1; }
echo "$(basename "$package"), code-signed: packing again gives the same bytes"

# The same key in a token, as certificate authorities issue it (SoftHSM standing in): the same zip.
export SOFTHSM2_CONF=$keys/softhsm2.conf
mkdir "$keys/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$keys/tokens" >"$SOFTHSM2_CONF"
softhsm2-util --init-token --free --label publisher --pin 1234 --so-pin 5678 >/dev/null &&
  softhsm2-util --import "$keys/code-signing.key" --token publisher --label code-signing --id 01 --pin 1234 >/dev/null ||
  exit 1
rm "$package"
package=$(bash "$make_release" --build-dir "$scratch/build" --code-signing-cert "$keys/code-signing.pem" \
  --code-signing-key "pkcs11:token=publisher;object=code-signing;pin-value=1234" \
  --pkcs11-module /usr/lib/softhsm/libsofthsm2.so "$daily,$offline" | tail -n 1) || exit 1
cmp "$keys/first.zip" "$package" || { echo "FAIL: the key in a token signs to other bytes" >&2; exit 1; }
echo "$(basename "$package"): signed with the key in a token, the same bytes"

# A PIN mistyped: the signing fails, and the zip of the run before is gone rather than passed off as this one.
if bash "$make_release" --build-dir "$scratch/build" --code-signing-cert "$keys/code-signing.pem" \
  --code-signing-key "pkcs11:token=publisher;object=code-signing;pin-value=9999" \
  --pkcs11-module /usr/lib/softhsm/libsofthsm2.so "$daily,$offline" >/dev/null 2>"$scratch/failed-signing.err"; then
  echo "FAIL: make-release.sh made a release with a wrong PIN" >&2
  exit 1
fi
[[ ! -e $package ]] || { echo "FAIL: a failed signing left the earlier zip $(basename "$package")" >&2; exit 1; }
echo "a failed signing leaves no zip"
