#!/usr/bin/env bash
# Usage: setup.sh [--i686 | --publisher]
# Installs what the build, the tests and the demo need on a fresh Debian machine; with --i686 also
# what runs the 32-bit release binaries (see scripts/wine-session --i686); with --publisher only what
# builds the publishing tool (scripts/build-publisher.sh). Quick and silent when everything is
# already there.
set -euo pipefail

with_i686=false publisher=false
[[ "${1:-}" == --i686 ]] && with_i686=true
[[ "${1:-}" == --publisher ]] && publisher=true
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  clang-format  # the test command's format check
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb xauth imagemagick
  locales fonts-ipafont-gothic
  googletest libcpp-httplib-dev libssl-dev tinyproxy
  zip      # the release package
  osslsigncode openssl libengine-pkcs11-openssl  # its Authenticode signatures, with a key file or in a token
  softhsm2  # the tests' token
  python3  # the benchmarks' loopback server
)

$publisher && packages=(cmake ninja-build g++ libssl-dev)

# The kernel here runs no 32-bit code: qemu-user emulates it, and Wine's own 32-bit half runs there.
if $with_i686; then
  packages+=(qemu-user wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine maps ja_JP.UTF-8 to code page 932, the users' system code page.
if ! $publisher && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# The kernel hands 32-bit ELF programs to qemu-i386 through binfmt_misc. The entry is registered
# off: while it is on, every new Wine prefix also builds its 32-bit half under emulation, so only a
# 32-bit Wine session turns it on, and off again when it ends. Registrations do not survive a reboot.
if $with_i686; then
  binfmt=/proc/sys/fs/binfmt_misc
  [[ -e $binfmt/register ]] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
  if [[ ! -e $binfmt/kelvane-i386 ]]; then
    echo "setup: registering qemu-i386 for 32-bit programs (kept off until a 32-bit session)"
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":kelvane-i386:M::$magic:$mask:/usr/bin/qemu-i386:OCF" | "${sudo_cmd[@]}" tee $binfmt/register >/dev/null
    echo 0 | "${sudo_cmd[@]}" tee $binfmt/kelvane-i386 >/dev/null
  fi
fi
