#!/usr/bin/env bash
# Installs what the Windows leg needs on a Debian machine, if missing: the
# MinGW-w64 cross compilers for 64-bit and 32-bit Windows (their
# POSIX-threads variants, for std::thread),
# Wine (64-bit) to run the .exe, GoogleTest's sources for the Windows tests,
# and the Russian locale Wine takes its code pages from (ANSI 1251, OEM
# 866).  Needs root for apt-get and locale-gen.
set -euo pipefail
cd "$(dirname "$0")"

./apt-install-missing.sh g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev g++-mingw-w64-i686-posix \
  mingw-w64-i686-dev wine64 libgtest-dev locales

if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "install-windows-deps: generating the ru_RU.UTF-8 locale"
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi

# pugixml and cpp-httplib have no MinGW package: the cross-build compiles
# pugixml's one source file and takes cpp-httplib's header-only httplib.h
# (Debian's libcpp-httplib-dev splits it into a header and a library built
# for Linux) from Debian's source packages.
./install-debian-sources.sh pugixml:src/pugixml.cpp cpp-httplib:httplib.h
