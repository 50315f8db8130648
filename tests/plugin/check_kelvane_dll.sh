#!/usr/bin/env bash
# Static checks of the i686 plug-in library, which cannot run here: the six undecorated exports
# with their ordinals and nothing else, stdcall returns, imports from system DLLs only (WinHTTP
# and CNG among them), the version resource for the project's VERSION (its four parts) and the
# isolation manifest.
# Usage: check_kelvane_dll.sh KELVANE_DLL OBJDUMP WINDRES VERSION
export LC_ALL=C  # objdump's output is parsed; keep it untranslated
set -uo pipefail
dll=$1 objdump=$2 windres=$3 version=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- The format, system imports only, each export at its ordinal
OBJDUMP=$objdump "$(dirname "$0")/../../scripts/check-pe.sh" "$dll" --machine i386 --system-imports-only \
  --export BKC_OnStart@1 --export BKC_OnExit@2 --export BKC_OnMenuInit@3 --export BKC_OnEveryMinute@4 \
  --export BKC_OnPlugInSetup@5 --export BKC_OnPlugInInfo@6 || fail "check-pe found faults"

headers=$("$objdump" -p "$dll") || { echo "cannot read $dll" >&2; exit 1; }

# ---- The library checks and verifies: it fetches with WinHTTP and digests with CNG
for needed in WINHTTP.dll bcrypt.dll; do
  grep -qiE "DLL Name: $needed\$" <<<"$headers" || fail "does not import $needed"
done

# ---- Exports: these six and nothing else, no decorated aliases
grep -q 'Ordinal Base 1$' <<<"$headers" || fail "ordinal base is not 1"
actual_exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
                      inside && NF == 0 {inside = 0}
                      inside {gsub(/[][]/, " "); print $1 + 1, $2}' <<<"$headers" | sort -n)
expected_exports="1 BKC_OnStart
2 BKC_OnExit
3 BKC_OnMenuInit
4 BKC_OnEveryMinute
5 BKC_OnPlugInSetup
6 BKC_OnPlugInInfo"
[[ "$actual_exports" == "$expected_exports" ]] || fail "exports differ:
$actual_exports"

# ---- stdcall: an export with arguments removes them itself (ret \$N)
image_base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
export_rva() {  # ordinal -> RVA in hex
  awk -v ordinal="$1" '/Export RVA/ {gsub(/[][+]/, " "); if ($3 == ordinal) print $4}' <<<"$headers"
}
for pair in "3 0xc" "5 0x4" "6 0x4"; do
  read -r ordinal argument_bytes <<<"$pair"
  start=$(printf '0x%x' $((0x$image_base + 0x$(export_rva "$ordinal"))))
  first_return=$("$objdump" -d --start-address="$start" --stop-address=$((start + 0x400)) "$dll" |
                 grep -m1 -E '\sret\s*' || true)
  [[ "$first_return" == *"ret"*"\$$argument_bytes"* ]] ||
    fail "export $ordinal does not return as stdcall with $argument_bytes bytes: $first_return"
done

# ---- Version resource and isolation manifest
resources=$("$windres" -i "$dll" -O rc) || fail "cannot read the resources"
file_version=${version//./, }  # as windres writes it: 1, 2, 3, 4
major=${version%%.*}
description='L"Becky!2\x306b\x81ea\x52d5\x30a2\x30c3\x30d7\x30c7\x30fc\x30c8\x6a5f\x80fd\x3092\x4ed8\x52a0\x3057\x307e\x3059\x3002"'
for expected in "FILEVERSION $file_version" "VALUE \"FileVersion\", \"$version\"" \
                "PRODUCTVERSION $major, 0, 0, 0" "VALUE \"ProductVersion\", \"$major.0.0.0\"" \
                'VALUE "OriginalFilename", "Kelvane.dll"' \
                "VALUE \"FileDescription\", $description" '2 24 /* RT_MANIFEST */' \
                'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""' 'level=""asInvoker""'; do
  grep -qF -- "$expected" <<<"$resources" || fail "resource lacks: $expected"
done

if ((failures)); then
  exit 1
fi
echo "Kelvane.dll: exports, calling convention, imports and resources as expected"
