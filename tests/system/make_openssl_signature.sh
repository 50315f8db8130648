#!/usr/bin/env bash
# Usage: make_openssl_signature.sh OUT_DIR
# Signs a manifest text with the OpenSSL command line, as a second implementation beside the
# publishing tool's: a fresh key pair, the text up to its "sha256=" line (signed.txt), the
# signature as OpenSSL writes it (DER, signature.der) and the public key (DER, public.der).
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
(umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$out/key.pem")
printf 'count=0\r\nsite0=http://mirror.example/,http://mirror.example/bk270.exe\r\nreadme=http://readme.example/\r\nmd5=00112233445566778899AABBCCDDEEFF\r\nver=2.70:02700000\r\nb2md5=FFEEDDCCBBAA99887766554433221100\r\nkelvanever=1012\r\nsha256=%s\r\n' \
  "$(printf '%064d' 0 | tr 0 A)" >"$out/signed.txt"
openssl dgst -sha256 -sign "$out/key.pem" -out "$out/signature.der" "$out/signed.txt"
openssl ec -in "$out/key.pem" -pubout -outform DER -out "$out/public.der" 2>/dev/null
rm "$out/key.pem"
