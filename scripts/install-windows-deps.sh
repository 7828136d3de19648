#!/usr/bin/env bash
# Installs what the Windows leg needs on a Debian machine, if missing: the
# MinGW-w64 cross compiler (its POSIX-threads variant, for std::thread),
# Wine (64-bit) to run the .exe, and the Russian locale Wine takes its code
# pages from (ANSI 1251, OEM 866).  Needs root for apt-get and locale-gen.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 locales zip)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
locale_missing=false
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || locale_missing=true
[ ${#missing[@]} -eq 0 ] && [ "$locale_missing" = false ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=sudo
  else
    echo "install-windows-deps: need root to install ${missing[*]:-} and the ru_RU.UTF-8 locale; run this script as root" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-windows-deps: installing ${missing[*]}"
  ${sudo:-} apt-get update -qq || echo "install-windows-deps: apt-get update failed; trying the install anyway" >&2
  ${sudo:-} apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "install-windows-deps: generating the ru_RU.UTF-8 locale"
  ${sudo:-} sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | ${sudo:-} tee -a /etc/locale.gen >/dev/null
  ${sudo:-} locale-gen
fi
