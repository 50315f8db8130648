#!/usr/bin/env bash
# Checks the release package as users get it: its name says "-unsigned" exactly when its library
# has no keys; unpacked, it holds exactly the library in the plug-ins folder, the updater in the
# "Kelvane" folder beside it and the two read-mes; each binary passes the release checks (the
# library's for the project's VERSION, four parts); the library trusts exactly the publishers'
# keys it was built with (KEYS, as the build setting spells them, empty for none); both binaries
# carry an Authenticode signature that osslsigncode verifies against the certificate CODE_SIGNING_CA
# when one is given, and none otherwise; the read-mes are UTF-8 with a byte-order mark and CR LF
# line ends, as Notepad needs them, and hold the lines of their source for a library with keys, or
# those for one without (marked "[keys]" and "[no keys]" there), and likewise for code-signed
# binaries ("[code-signed]", naming the certificate's common name, and "[not code-signed]").
# Usage: check_release_package.sh PACKAGE CMAKE OBJDUMP WINDRES VERSION KEYS [CODE_SIGNING_CA]
export LC_ALL=C  # tool output is parsed; keep it untranslated
set -uo pipefail
package=$(realpath "$1") cmake=$2 objdump=$3 windres=$4 version=$5 keys=$6 signing_ca=${7-}
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && "$cmake" -E tar xf "$package") || { echo "cannot unpack $package" >&2; exit 1; }

# ---- The name: a package whose library checks no signature says so
name=$(basename "$package")
if [[ -n $keys ]]; then
  [[ $name == Kelvane-*-win32.zip ]] || fail "a package with keys is named $name"
else
  [[ $name == Kelvane-*-win32-unsigned.zip ]] || fail "a package without keys is named $name"
fi

# ---- Layout: these files and nothing else
expected_entries="PlugIns/Kelvane.dll
PlugIns/Kelvane/Kelvanew.exe
Readme-en.txt
Readme-ja.txt"
entries=$("$cmake" -E tar tf "$package" | sort)
[[ "$entries" == "$expected_entries" ]] || fail "the package holds:
$entries"

# ---- The binaries' release checks
library=$unpacked/PlugIns/Kelvane.dll
bash "$here/../plugin/check_kelvane_dll.sh" "$library" "$objdump" "$windres" "$version" || fail "the library's checks found faults"
OBJDUMP=$objdump "$here/../../scripts/check-pe.sh" "$unpacked/PlugIns/Kelvane/Kelvanew.exe" \
  --machine i386 --subsystem console --imports-exactly advapi32,kernel32,msvcrt,shell32,user32 ||
  fail "the updater's checks found faults"

# ---- Authenticode
publisher=
if [[ -n $signing_ca ]]; then
  publisher=$(openssl x509 -in "$signing_ca" -noout -subject -nameopt multiline,utf8,-esc_msb |
    sed -n 's/^ *commonName *= //p')
fi
for binary in "$library" "$unpacked/PlugIns/Kelvane/Kelvanew.exe"; do
  if [[ -n $signing_ca ]]; then
    osslsigncode verify -CAfile "$signing_ca" -in "$binary" >"$unpacked/verify.out" 2>&1 ||
      { cat "$unpacked/verify.out" >&2; fail "$(basename "$binary")'s signature does not verify"; }
  elif osslsigncode extract-signature -in "$binary" -out "$unpacked/signature" >/dev/null 2>&1; then
    fail "$(basename "$binary") is signed, but no signing was asked for"
  fi
done

# ---- Trusted keys: the setting is compiled in as one UTF-16 text; any text of that form in the
# library must be exactly the setting.
trusted=$(strings -el -n 128 "$library" | grep -xE '[0-9A-F]{128}(,[0-9A-F]{128})*')
[[ "$trusted" == "$keys" ]] || fail "the library trusts '${trusted:-no key}', not '${keys:-no key}'"

# ---- Read-mes
for readme in "$unpacked"/Readme-*.txt; do
  name=$(basename "$readme")
  [[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" == efbbbf ]] || fail "$name does not begin with the UTF-8 byte-order mark"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "$name is not UTF-8"
  grep -q $'[^\r]$\|^$' "$readme" && fail "$name has lines not ended by CR LF"
done

# ---- What the read-mes say of signatures: the lines for this package's kinds, not the others
kept=('[keys]' '[not code-signed]') dropped=('[no keys]' '[code-signed]')
[[ -z $keys ]] && kept[0]='[no keys]' dropped[0]='[keys]'
[[ -n $signing_ca ]] && kept[1]='[code-signed]' dropped[1]='[not code-signed]'
for source in "$here"/../../release/Readme-*.txt; do
  name=$(basename "$source")
  packed=$(tr -d '\r' <"$unpacked/$name")
  while IFS= read -r line; do
    line=${line//@PUBLISHER@/$publisher}
    for mark in "${kept[@]}"; do
      [[ $line == "$mark"* ]] && ! grep -qxF -- "${line#"$mark"}" <<<"$packed" && fail "$name lacks: ${line#"$mark"}"
    done
    for mark in "${dropped[@]}"; do
      [[ $line == "$mark"* ]] && grep -qxF -- "${line#"$mark"}" <<<"$packed" && fail "$name holds: ${line#"$mark"}"
    done
  done <"$source"
  grep -qE '^\[(no keys|keys|code-signed|not code-signed)\]|@PUBLISHER@' <<<"$packed" && fail "$name holds a line's mark"
done

if ((failures)); then
  exit 1
fi
echo "$(basename "$package"): layout, binaries, trusted keys and read-mes as expected"
