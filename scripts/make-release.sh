#!/usr/bin/env bash
# Makes the release zip for a publisher's keys: the i686 library in it takes only pages that one
# of KEY... signed. A release without keys is never made here.
# Usage: scripts/make-release.sh [--build-dir DIR] [--code-signing-cert CERT --code-signing-key SIGNING_KEY
#                                [--pkcs11-module MODULE] [--timestamp-url URL]] KEY[,KEY...]
#   KEY      a public key as `kelvane-publish keygen` prints it; several comma-separated, blanks
#            around the commas allowed
#   DIR      the win32 build tree to configure and build (default build/release)
#   CERT     a code-signing certificate (PEM, its chain after it): Kelvane.dll and Kelvanew.exe
#            in the zip are signed with Authenticode, so that the elevation prompt names the
#            publisher
#   SIGNING_KEY  its private key: a key file, or with --pkcs11-module the PKCS#11 URI of the key
#            in a token; a pass phrase or PIN is asked on the terminal
#   MODULE   the token's PKCS#11 module
#   URL      an RFC 3161 time-stamp server: the signatures then stay valid after the certificate
#            expires. Without it they carry the release's time, and the same inputs give the same zip.
# A key that is no point of P-256 is refused before anything is configured: no private key
# matches it, so every installed copy would refuse every page; so are code-signing files that are
# not there, and a key file that is not the certificate's. The zip of an earlier run is removed
# first, so that a run that fails leaves none that looks like its release; the signatures are
# verified once made. Keys are checked with the publisher's kelvane-publish (build/publisher,
# built by scripts/build-publisher.sh when missing). Build output goes to standard error; the
# zip's path is the last line of standard output.
set -euo pipefail

usage() {
  sed -n '4,5p' "$0" | sed 's/^# //' >&2
  exit 2
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$source_dir/build/release
cert= key= module= timestamp_url=
while [[ ${1-} == --* ]]; do
  (($# >= 2)) || usage
  case $1 in
    --build-dir) build_dir=$(realpath -m "$2") ;;
    --code-signing-cert) cert=$(realpath -m "$2") ;;
    --code-signing-key) key=$2 ;;
    --pkcs11-module) module=$(realpath -m "$2") ;;
    --timestamp-url) timestamp_url=$2 ;;
    *) usage ;;
  esac
  shift 2
done
if (($# == 0)) || [[ -z $1 ]]; then
  echo "make-release.sh: a release is made only with the publishers' keys: give KEY[,KEY...]" >&2
  usage
fi
(($# == 1)) && [[ $1 != -* ]] || usage
# As the tool's --public-key takes them: blanks around the commas.
keys=${1//[[:blank:]]/}
if [[ -n $cert$key$module$timestamp_url && ( -z $cert || -z $key ) ]]; then
  echo "make-release.sh: code signing needs both --code-signing-cert and --code-signing-key" >&2
  exit 2
fi

# The package an earlier run left, named in its cache.
remove_earlier_package() {
  local cache=$build_dir/CMakeCache.txt earlier
  [[ -f $cache ]] || return 0
  earlier=$(sed -n 's/^KELVANE_RELEASE_PACKAGE:INTERNAL=//p' "$cache")
  [[ -z $earlier ]] || rm -f "$earlier"
}
remove_earlier_package

refuse() {
  echo "make-release.sh: $1" >&2
  exit 2
}
if [[ -n $cert ]]; then
  [[ -f $cert ]] || refuse "--code-signing-cert $cert: no such file"
  # A key file by its full path, since the build runs elsewhere; a token's key is a URI.
  if [[ -z $module ]]; then
    [[ -f $key ]] || refuse "--code-signing-key $key: no such file"
    key=$(realpath "$key")
    # An encrypted key would ask its pass phrase twice: osslsigncode says then if it is not the certificate's.
    if ! grep -q ENCRYPTED "$key" &&
      [[ $(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) != "$(openssl pkey -in "$key" -pubout 2>/dev/null)" ]]; then
      refuse "--code-signing-key $key is not the private key of --code-signing-cert $cert: give the key the certificate was issued for"
    fi
  else
    [[ -f $module ]] || refuse "--pkcs11-module $module: no such file"
  fi
fi

publish_tool=$source_dir/build/publisher/tools/kelvane-publish
[[ -x $publish_tool ]] || bash "$source_dir/scripts/build-publisher.sh" >&2
"$publish_tool" check-key "$keys" || exit 1

# Every signing setting is given, empty when not asked for: none is left from an earlier run.
(cd "$source_dir" &&
  cmake --preset win32 -B "$build_dir" -DKELVANE_TRUSTED_KEYS="$keys" -DKELVANE_PUBLISH_TOOL="$publish_tool" \
    -DKELVANE_ALLOW_UNSIGNED_PAGES=OFF -DKELVANE_CODE_SIGNING_CERT="$cert" -DKELVANE_CODE_SIGNING_KEY="$key" \
    -DKELVANE_CODE_SIGNING_MODULE="$module" -DKELVANE_CODE_SIGNING_TIMESTAMP_URL="$timestamp_url") >&2
remove_earlier_package
cmake --build "$build_dir" --target release_package >&2
package=$(sed -n 's/^KELVANE_RELEASE_PACKAGE:INTERNAL=//p' "$build_dir/CMakeCache.txt")
[[ -f $package ]] || { echo "make-release.sh: the build made no package in $build_dir" >&2; exit 1; }
echo "$package"
