#!/usr/bin/env bash
# Usage: openssl-signed-page.sh [--key PEM] [--installer FILE] --scrambler-key N TEXT OUT_DIR
#
# Test material for the signature checks, made with the OpenSSL command line alone, so that a
# check written against kelvane-publish's own signatures is held against a second implementation:
# a signed manifest text and the manifest page holding it.
#
# TEXT is a manifest text; it is signed byte for byte as it stands (the plug-in verifies the text
# as its decoding gives it: lines ended by CR LF, ASCII, no NUL). With --installer the line
# "sha256=" with that file's SHA-256 is appended to it first; without, TEXT must already end with
# the "sha256=" line for a well-formed signature (or not, for a malformed one). Without --key a
# new P-256 key is made as OUT_DIR/private.pem. --scrambler-key is the digit the page is
# scrambled with (the build's KELVANE_SCRAMBLER_KEY for a page the plug-in should read).
#
# OUT_DIR (made if missing) then holds:
#   public.hex     the public key: 128 upper-case hexadecimal digits, X then Y, one entry of
#                  KELVANE_TRUSTED_KEYS
#   signed.txt     the bytes signed
#   signature.der  the signature as OpenSSL gives it (DER)
#   manifest.txt   signed.txt followed by the "sig=" line: r then s, 32 bytes each, as 128
#                  upper-case hexadecimal digits, and CR LF
#   kelvane.html   the page: manifest.txt Base64-encoded, scrambled and put between the white
#                  FONT tags
set -euo pipefail

usage() {
  echo "usage: openssl-signed-page.sh [--key PEM] [--installer FILE] --scrambler-key N TEXT OUT_DIR" >&2
  exit 2
}

key= installer= scrambler=
while (($# > 2)); do
  case $1 in
    --key) key=$2 ;;
    --installer) installer=$2 ;;
    --scrambler-key) scrambler=$2 ;;
    *) usage ;;
  esac
  shift 2
done
(($# == 2)) || usage
[[ $scrambler =~ ^[0-9]$ ]] || usage
text=$1 out=$2
mkdir -p "$out"

if [[ -z $key ]]; then
  key=$out/private.pem
  rm -f "$key"
  (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$key")
fi

# The last 64 bytes of the DER public key are X and Y.
openssl pkey -in "$key" -pubout -outform DER | tail -c 64 | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F >"$out/public.hex"
echo >>"$out/public.hex"

cp "$text" "$out/signed.txt"
if [[ -n $installer ]]; then
  sha256=$(openssl dgst -sha256 -r "$installer" | cut -d' ' -f1 | tr a-f A-F)
  printf 'sha256=%s\r\n' "$sha256" >>"$out/signed.txt"
fi

openssl dgst -sha256 -sign "$key" -out "$out/signature.der" "$out/signed.txt"

# r and s as asn1parse prints them (no leading zero bytes), widened to 32 bytes each.
integers=$(openssl asn1parse -inform DER -in "$out/signature.der" | sed -n 's/.*prim: INTEGER *://p')
signature=''
for integer in $integers; do
  while ((${#integer} < 64)); do integer=0$integer; done
  signature+=$integer
done
((${#signature} == 128)) || { echo "openssl-signed-page.sh: unexpected signature: $integers" >&2; exit 1; }
{ cat "$out/signed.txt"; printf 'sig=%s\r\n' "$signature"; } >"$out/manifest.txt"

block=$(base64 -w0 "$out/manifest.txt" | perl -pe "s/./chr(ord(\$&) - $scrambler)/ge")
printf '<HTML>\r\n<BODY BGCOLOR="#FFFFFF">\r\n<FONT COLOR="#FFFFFF">\r\n%s\r\n</FONT>\r\n</BODY>\r\n</HTML>\r\n' "$block" \
  >"$out/kelvane.html"
