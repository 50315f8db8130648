#!/usr/bin/env bash
# Static checks of a Windows binary with objdump, for the release tests.
#
# Usage: check-pe.sh FILE [--machine i386|x86-64] [--subsystem console|windows]
#                         [--system-imports-only] [--allow-import NAME.dll]...
#                         [--imports-exactly NAME[,NAME...]] [--export NAME[@ORDINAL]]...
#   --machine              the PE file format (pei-i386 or pei-x86-64)
#   --subsystem            console (3, Windows CUI) or windows (2, Windows GUI)
#   --system-imports-only  every imported DLL is a Windows system DLL (no MinGW runtime DLLs)
#   --allow-import         one more DLL that counts as a system DLL
#   --imports-exactly      the strict mode (the updater): the import table names these DLLs
#                          (without ".dll", any letter case) and no other
#   --export               an export of that name, and with that ordinal when given
# OBJDUMP names the objdump to use (default: i686-w64-mingw32-objdump).
export LC_ALL=C  # objdump's output is parsed; keep it untranslated
set -euo pipefail

usage() { sed -n '4,15p' "$0" >&2; exit 2; }
[[ $# -ge 1 ]] || usage
file=$1; shift
[[ -f "$file" ]] || { echo "check-pe: no such file: $file" >&2; exit 2; }

machine= subsystem= system_only=0 exact_imports=
allowed=(advapi32 bcrypt comctl32 comdlg32 crypt32 gdi32 gdiplus imm32 kernel32 msimg32 msvcrt ntdll
         ole32 oleaut32 rpcrt4 shell32 shlwapi user32 userenv uxtheme version winhttp wininet winmm ws2_32)
exports=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --machine) machine=${2:?}; shift 2 ;;
    --subsystem) subsystem=${2:?}; shift 2 ;;
    --system-imports-only) system_only=1; shift ;;
    --allow-import) allowed+=("$(tr '[:upper:]' '[:lower:]' <<<"${2%.[dD][lL][lL]}")"); shift 2 ;;
    --imports-exactly) exact_imports=${2:?}; shift 2 ;;
    --export) exports+=("${2:?}"); shift 2 ;;
    *) usage ;;
  esac
done

dump=$("${OBJDUMP:-i686-w64-mingw32-objdump}" -p "$file")
failures=0
fail() { echo "check-pe: $file: $*" >&2; failures=$((failures + 1)); }

if [[ -n "$machine" ]]; then
  format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$dump" | head -1)
  [[ "$format" == "pei-$machine" ]] || fail "machine: file format is '$format', expected 'pei-$machine'"
fi

if [[ -n "$subsystem" ]]; then
  case $subsystem in
    console) want=3 ;;
    windows) want=2 ;;
    *) usage ;;
  esac
  have=$(awk '$1 == "Subsystem" { print $2 + 0; exit }' <<<"$dump")
  [[ "$have" == "$want" ]] || fail "subsystem is '$have', expected $want ($subsystem)"
fi

if ((system_only)); then
  while read -r dll; do
    base=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
    [[ "$base" == api-ms-win-* ]] && continue
    printf '%s\n' "${allowed[@]}" | grep -qxF "$base" || fail "imports a DLL that is no system DLL: $dll"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
fi

if [[ -n "$exact_imports" ]]; then
  want=$(tr ',' '\n' <<<"$exact_imports" | tr '[:upper:]' '[:lower:]' | sort)
  have=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sed 's/\.[dD][lL][lL]$//' | tr '[:upper:]' '[:lower:]' | sort)
  [[ "$have" == "$want" ]] || fail "imports $(tr '\n' ' ' <<<"$have")instead of exactly $(tr '\n' ' ' <<<"$want")"
fi

if ((${#exports[@]})); then
  # "[   2] Name" in the name table is the export's index; its ordinal adds the ordinal base.
  table=$(awk '
    $1 == "Ordinal" && $2 == "Base" { base = $3 }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[[:space:]]*\[/ { gsub(/[][]/, " "); print $NF, $1 + base; next }
    names && NF == 0 { names = 0 }
  ' <<<"$dump")
  for wanted in "${exports[@]}"; do
    name=${wanted%@*}
    line=$(awk -v n="$name" '$1 == n' <<<"$table")
    if [[ -z "$line" ]]; then
      fail "no export named $name"
    elif [[ "$wanted" == *@* && "${line#* }" != "${wanted##*@}" ]]; then
      fail "export $name has ordinal ${line#* }, expected ${wanted##*@}"
    fi
  done
fi

((failures == 0)) || exit 1
echo "check-pe: $file: ok"
