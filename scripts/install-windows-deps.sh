#!/usr/bin/env bash
# Installs what the Windows leg needs on a Debian machine, if missing: the
# MinGW-w64 cross compiler (its POSIX-threads variant, for std::thread),
# Wine (64-bit) to run the .exe, GoogleTest's sources for the Windows tests,
# and the Russian locale Wine takes its code pages from (ANSI 1251, OEM
# 866).  Needs root for apt-get and locale-gen.
set -euo pipefail
cd "$(dirname "$0")"

./apt-install-missing.sh g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 libgtest-dev locales

if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "install-windows-deps: generating the ru_RU.UTF-8 locale"
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi

# pugixml has no MinGW package: the cross-build compiles its one source file
# from Debian's source package of the version the build machine has, checked
# against the digest Debian's signed source description gives.
pugixml_dir=/usr/local/src/pugixml-1.13
if [ ! -f "$pugixml_dir/src/pugixml.cpp" ]; then
  archive=pugixml_1.13.orig.tar.gz
  digest=5c5ad5d7caeb791420408042a7d88c2c6180781bf218feca259fd9d840a888e1
  url=http://deb.debian.org/debian/pool/main/p/pugixml/$archive
  ./apt-install-missing.sh curl ca-certificates
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  echo "install-windows-deps: fetching pugixml's sources for the cross-build: $url"
  if ! curl -fsSL --retry 3 -o "$download/$archive" "$url"; then
    echo "install-windows-deps: could not fetch $url; fetch it by hand and unpack it so that" \
      "$pugixml_dir/src/pugixml.cpp exists" >&2
    exit 1
  fi
  if ! echo "$digest  $download/$archive" | sha256sum -c --quiet -; then
    echo "install-windows-deps: $url does not have the SHA-256 digest $digest; not using it" >&2
    exit 1
  fi
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo mkdir -p "$pugixml_dir"
  $sudo tar -xzf "$download/$archive" -C "$pugixml_dir" --strip-components=1
fi
