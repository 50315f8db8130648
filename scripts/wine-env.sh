# Sourced by the Wine scripts: where the 64-bit loader lives and how every Wine process runs.
WINE64=${WINE64:-$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)}
[[ -x "$WINE64" ]] || WINE64=/usr/lib/wine/wine64
WINESERVER=${WINESERVER:-$(dirname "$WINE64")/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts, no desktop menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
