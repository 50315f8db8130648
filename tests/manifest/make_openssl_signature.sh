#!/usr/bin/env bash
# Usage: make_openssl_signature.sh OUT_DIR
# A manifest text signed with the OpenSSL command line (tests/publish/openssl-signed-page.sh), for
# the plug-in's own signature check to read: OUT_DIR/manifest.txt and OUT_DIR/public.hex.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
printf 'count=0\r\nsite0=http://mirror.example/,http://mirror.example/bk270.exe\r\nreadme=http://readme.example/\r\nmd5=00112233445566778899AABBCCDDEEFF\r\nver=2.70:02700000\r\nb2md5=FFEEDDCCBBAA99887766554433221100\r\nkelvanever=1012\r\nsha256=%s\r\n' \
  "$(printf '%064d' 0 | tr 0 A)" >"$out/text.txt"
bash "$(dirname "$0")/../publish/openssl-signed-page.sh" --scrambler-key 0 "$out/text.txt" "$out"
rm "$out/private.pem"
