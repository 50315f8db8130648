#!/usr/bin/env bash
# Usage (inside scripts/wine-session): demo-cycle.sh [--release] [--profile NAME] WIN_BUILD_DIR NATIVE_BUILD_DIR [OUT_DIR]
# A whole update cycle as a user meets it. A publisher's key pair is made; the library is built
# trusting its public key, and installed with the older stand-in host, Kelvane.dll in the host's
# plug-ins folder and Kelvanew.exe beside it; the publisher's page for the newer host is made and
# signed with kelvane-publish and served, with the stand-in installer, by the local update server.
# The host is started, "最新Verをチェックする..." chosen from its menu and the prompts answered; the
# plug-in downloads, verifies and hands over to Kelvanew, which closes the host, installs and starts
# the newer host, whose own check then finds it up to date.
# Without --release, WIN_BUILD_DIR is the win64 build, whose library has the server's address built
# in. With --release it is the i686 build (inside wine-session --i686): the binaries are those of a
# release package made for the key (scripts/make-release.sh), and since a release asks its real
# address, the user has set the update server as the proxy, which answers for every address.
# With --profile the user's roaming application data, where the plug-in keeps its settings and
# the installers, lies in a profile folder of that name (as C:\users\NAME\AppData\Roaming).
set -euo pipefail
release=false
profile=
while [[ "${1:-}" == --* ]]; do
  case $1 in
    --release) release=true; shift ;;
    --profile) profile=$2; shift 2 ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
wine=${KELVANE_WINE_LOADER:?run under scripts/wine-session}
: "${WINEPREFIX:?run under scripts/wine-session}"
out=${3:-$build/demo}

# The plug-in version the build counts itself as (cmake/version.cmake), which the page names as
# the newest: the installed plug-in is up to date, and the check goes on to the host.
plugin_version=$(sed -n 's/^KELVANE_VERSION_NUMBER:INTERNAL=//p' "$build/CMakeCache.txt")
[[ $plugin_version =~ ^[0-9]+$ ]] || { echo "demo: $build/CMakeCache.txt names no plug-in version" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/served/ver" "$out/screenshots"

# The address the win64 library has built in (CMakePresets.json), and the proxy of the release's.
port=18471
host_folder='C:\Program Files (x86)\RimArts\B2'
host_folder_unix="$WINEPREFIX/drive_c/Program Files (x86)/RimArts/B2"
profile=${profile:-${USER:-$(id -un)}}
roaming='C:\users\'"$profile"'\AppData\Roaming'
app_folder_unix="$WINEPREFIX/drive_c/users/$profile/AppData/Roaming/Kelvane"
# Every process start of the 32-bit Wine is emulated: seconds instead of a fraction of one.
patience=1
$release && patience=4

say() { printf '\n== %s\n' "$*"; }
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# The "FileVersion" text of a version resource (UTF-16 inside the file).
file_version() {
  perl -0777 -ne 'if (/F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0(?:\0\0)?((?:[ -~]\0)+)/) { ($v = $1) =~ s/\0//g; print "$v\n" }' "$1"
}

# waits for a line of a report; $1 report, $2 pattern, $3 seconds
await_report() {
  for _ in $(seq $(($3 * 10))); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: gave up waiting for '$2' in $(basename "$1")" >&2
  return 1
}

# The report's lines worth showing, tabs as " | ".
show_report() {
  grep -E "^(do|dialog|screenshot|call	BKC_OnExit|unload|control	101(5|7)	)" "$1" | sed 's/\t/ | /g'
}

server_pid=
# The publisher's private key lives only as long as the demo, outside the project.
key_folder=$(mktemp -d)
cleanup() {
  rm -rf "$key_folder"
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  "$wine" reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\B2' /f /reg:32 >/dev/null 2>&1 || true
}
trap cleanup EXIT

say "Making the publisher's key pair: kelvane-publish keygen"
public_key=$("$native/tools/kelvane-publish" keygen --out "$key_folder/publisher.pem")
echo "public key: $public_key"

if $release; then
  say "Making the release package that trusts it: scripts/make-release.sh <that key>"
  package=$("$source_dir/scripts/make-release.sh" --build-dir "$out/release-build" "$public_key" | tail -n 1)
  echo "package: $package"
  mkdir -p "$out/package"
  (cd "$out/package" && unzip -q "$package")
  library="$out/package/PlugIns/Kelvane.dll"
  updater="$out/package/PlugIns/Kelvane/Kelvanew.exe"
else
  say "Building Kelvane.dll and Kelvanew.exe to trust it: KELVANE_TRUSTED_KEYS=<that key>"
  # In a tree of its own, so that the tests' binaries keep the build's keys.
  library_build=$(dirname "$build")/demo-library
  (cd "$source_dir" && cmake --preset win64 -B "$library_build" -DKELVANE_TRUSTED_KEYS="$public_key" >/dev/null &&
    cmake --build "$library_build" --target Kelvane Kelvanew -j"$(nproc)" | tail -n 1)
  library="$library_build/plugin/entry/Kelvane.dll"
  updater="$library_build/updater/Kelvanew.exe"
fi

say "Installing the older stand-in host, Kelvane.dll and Kelvanew.exe into $host_folder"
rm -rf "$host_folder_unix" "$app_folder_unix"
mkdir -p "$host_folder_unix/PlugIns/Kelvane"
cp "$build/host/old/B2.exe" "$host_folder_unix/B2.exe"
cp "$library" "$host_folder_unix/PlugIns/Kelvane.dll"
cp "$updater" "$host_folder_unix/PlugIns/Kelvane/Kelvanew.exe"
if $release; then
  mkdir -p "$app_folder_unix"
  printf '[Set]\r\nProxy=127.0.0.1\r\nPort=%s\r\n' "$port" >"$app_folder_unix/Kelvane.ini"
  echo "the user's proxy (Kelvane.ini): 127.0.0.1:$port"
fi
mkdir -p "$(dirname "$app_folder_unix")"
for shell_folders in 'User Shell Folders' 'Shell Folders'; do
  "$wine" reg add "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\$shell_folders" /v AppData /d "$roaming" /f >/dev/null 2>&1
done
echo "the user's application data: $roaming"
"$wine" reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\B2' /v UninstallString \
  /d "$host_folder\\Uninst.exe /U" /f /reg:32 >/dev/null 2>&1
"$wine" reg delete 'HKCU\Software\B2\Kelvane' /f >/dev/null 2>&1 || true
before=$(file_version "$host_folder_unix/B2.exe")
echo "installed B2.exe: FileVersion $before"
(cd "$host_folder_unix" && find . -type f | sort | sed 's/^\./  /')

say "Publishing the newer host: kelvane-publish make --sign"
# The stand-in installer, made large enough that the digest can be watched; its mirror pauses
# half-way (the server's "stall"), so that the download can be watched too.
cp "$build/host/installer/bk270.exe" "$out/served/bk270.exe"
head -c $((24 * 1024 * 1024)) /dev/zero >>"$out/served/bk270.exe"
printf '<html><body>Becky! 2.70 release notes (stand-in)</body></html>\n' >"$out/served/readme.html"
publish_args=(make --out "$out/served/ver/kelvane.html" --installer "$out/served/bk270.exe"
  --mirror "http://127.0.0.1:$port/,http://127.0.0.1:$port/stall/1500/bk270.exe"
  --ver-display 2.70 --ver-number 02700000 --readme "http://127.0.0.1:$port/readme.html"
  --host-exe "$build/host/new/B2.exe" --kelvane-ver "$plugin_version" --sign "$key_folder/publisher.pem"
  --expires-days 180)
echo "kelvane-publish ${publish_args[*]}"
"$native/tools/kelvane-publish" "${publish_args[@]}"
echo "-- what the plug-in will read (kelvane-publish inspect):"
"$native/tools/kelvane-publish" inspect "$out/served/ver/kelvane.html" --public-key "$public_key" | sed 's/^/  /'

say "Serving it on http://127.0.0.1:$port/"
"$native/tools/kelvane-update-server" --root "$out/served" --port "$port" --log >"$out/server.out" 2>"$out/server.log" &
server_pid=$!
await_report "$out/server.out" '^port ' 10

say "Starting the host and choosing 最新Verをチェックする... from its menu"
shot() { windows_path "$out/screenshots/$1.png"; }
cat >"$out/first-host.txt" <<SCRIPT
menu	最新Verをチェックする...
awaitdialog	インストールの確認１
screenshot	Kelvane	$(shot 1-checking)
screenshot	インストールの確認１	$(shot 2-release-notes-prompt)
dialog	インストールの確認１	いいえ(&N)
awaitdialog	確認
screenshot	確認	$(shot 3-install-prompt)
dialog	確認	はい(&Y)
awaittext	1017	をダウンロード中です。
wait	800
screenshot	Kelvane	$(shot 4-download)
awaittext	1017	MD5チェック中です。
wait	200
screenshot	Kelvane	$(shot 5-digest)
awaittext	1017	インストール中です。
screenshot	Kelvane	$(shot 6-installing)
dump
SCRIPT
# The host that Kelvanew starts again finds its script through the environment it inherits.
cat >"$out/second-host.txt" <<SCRIPT
wait	1000
screenshot	Becky! Internet Mail (stand-in)	$(shot 8-restarted-host)
menu	最新Verをチェックする...
settle
wait	300
screenshot	Kelvane	$(shot 9-up-to-date)
dump
close
SCRIPT
export KELVANE_STANDIN_SCRIPT KELVANE_STANDIN_REPORT
KELVANE_STANDIN_SCRIPT=$(windows_path "$out/second-host.txt")
KELVANE_STANDIN_REPORT=$(windows_path "$out/second-host-report.txt")
"$wine" "$host_folder\\B2.exe" --script "$(windows_path "$out/first-host.txt")" \
  --report "$(windows_path "$out/first-host-report.txt")" >/dev/null 2>&1 &
await_report "$out/first-host-report.txt" '^ended' $((120 * patience))
# Kelvanew's console, while it waits before installing.
sleep "$patience"
import -window root "$out/screenshots/7-updater.png"
echo "-- the first host, as its report tells it:"
show_report "$out/first-host-report.txt"

say "Kelvanew closed the host, installed and started it again"
await_report "$out/second-host-report.txt" '^ended' $((120 * patience))
after=$(file_version "$host_folder_unix/B2.exe")
echo "installed B2.exe: FileVersion $after"
echo "-- the restarted host's own check:"
show_report "$out/second-host-report.txt"
echo "-- the requests the update server answered:"
sed 's/^/  /' "$out/server.log"
echo "-- screenshots:"
ls "$out/screenshots" | sed "s|^|  $out/screenshots/|"

echo "-- the plug-in's data folder, $roaming\\Kelvane:"
ls "$app_folder_unix" | sed 's/^/  /'

up_to_date=$(grep -P '^control\t1017\t' "$out/second-host-report.txt" | tail -1 | cut -f7)
if [[ "$before" == "2, 65, 3, 0" && "$after" == "2, 70, 0, 0" && "$up_to_date" == "最新VerのBecky!(2.70)であろうと思われます。"* &&
      -f "$app_folder_unix/Kelvane.ini" && -f "$app_folder_unix/bk270.exe" ]]; then
  say "The host was updated from $before to $after, and its check finds it up to date"
else
  say "The update cycle did not complete (FileVersion $before -> $after; status: $up_to_date)" >&2
  exit 1
fi
