#!/usr/bin/env bash
# Usage (inside scripts/wine-session): demo-cycle.sh BUILD_DIR
# One update of the stand-in host by Kelvanew: the older host is installed and running, the
# updater closes it, runs the stand-in installer, verifies the newer host and starts it.
set -euo pipefail
build=$(cd "$1" && pwd)
wine=${KELVANE_WINE_LOADER:?run under scripts/wine-session}
: "${WINEPREFIX:?run under scripts/wine-session}"
out=$build/demo
mkdir -p "$out"

host_folder='C:\Program Files (x86)\RimArts\B2'
host_folder_unix="$WINEPREFIX/drive_c/Program Files (x86)/RimArts/B2"
app_folder_unix="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Kelvane"
app_folder="C:\\users\\${USER:-$(id -un)}\\AppData\\Roaming\\Kelvane"

say() { printf '\n== %s\n' "$*"; }

# The "FileVersion" text of a version resource (UTF-16 inside the file).
file_version() {
  perl -0777 -ne 'if (/F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0(?:\0\0)?((?:[ -~]\0)+)/) { ($v = $1) =~ s/\0//g; print "$v\n" }' "$1"
}

host_window_open() { "$wine" winedbg --command "info wnd" 2>/dev/null | grep -q Becky2MainFrame; }

wait_for_host_window() {  # $1: open or closed
  for _ in $(seq 60); do
    if host_window_open; then [[ $1 == open ]] && return 0; else [[ $1 == closed ]] && return 0; fi
    sleep 0.5
  done
  echo "demo: the host window did not become $1" >&2
  return 1
}

say "Installing the older stand-in host into $host_folder"
mkdir -p "$host_folder_unix"
cp "$build/host/old/B2.exe" "$host_folder_unix/B2.exe"
"$wine" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\B2' /v UninstallString \
  /d "$host_folder\\Uninst.exe /U" /f /reg:32 >/dev/null 2>&1
echo "uninstall entry (32-bit view): UninstallString = $host_folder\\Uninst.exe /U"
before=$(file_version "$host_folder_unix/B2.exe")
echo "installed B2.exe: FileVersion $before"

say "Starting the host"
"$wine" "$host_folder\\B2.exe" >/dev/null 2>&1 &
wait_for_host_window open
echo "the host's main window (Becky2MainFrame) is open"

say "Handing over to Kelvanew as the plug-in does"
mkdir -p "$app_folder_unix"
cp "$build/host/installer/bk270.exe" "$app_folder_unix/bk270.exe"
digest=$(md5sum <"$build/host/new/B2.exe" | cut -c1-32 | tr a-f A-F)
echo "Kelvanew.exe \"$app_folder\\bk270.exe\" \"$digest\" install S"
# No input: a pause after a failure ends at once instead of waiting for Enter.
"$wine" "$build/updater/Kelvanew.exe" "$app_folder\\bk270.exe" "$digest" install S </dev/null >"$out/kelvanew-output.txt" 2>/dev/null
echo "-- Kelvanew's console (code page 932, shown as UTF-8):"
iconv -f CP932 -t UTF-8 "$out/kelvanew-output.txt" | tr -d '\r'

say "After the update"
after=$(file_version "$host_folder_unix/B2.exe")
echo "installed B2.exe: FileVersion $after"
wait_for_host_window open
echo "the restarted host's main window is open"
sleep 1
import -window root "$out/demo.png"
echo "screenshot: $out/demo.png"

say "Closing the restarted host"
"$wine" taskkill /im B2.exe >/dev/null 2>&1 || true
wait_for_host_window closed
echo "the host has ended"
"$wine" reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\B2' /f /reg:32 >/dev/null 2>&1 || true

if [[ "$after" != "$before" ]] && grep -qF "$(printf 'Becky!を起動中です...' | iconv -f UTF-8 -t CP932)" "$out/kelvanew-output.txt"; then
  say "The host was updated from $before to $after and started again"
else
  say "The update did not complete" >&2
  exit 1
fi
