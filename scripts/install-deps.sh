#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, if missing:
# a C++20 compiler, CMake, GoogleTest, toml++ and numpy (the check of the
# simulated FFT).  Needs root for apt-get.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libtomlplusplus-dev python3-numpy)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=sudo
  else
    echo "install-deps: need root to install ${missing[*]}; run this script as root" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
${sudo:-} apt-get update -qq || echo "install-deps: apt-get update failed; trying the install anyway" >&2
${sudo:-} apt-get install -y -qq "${missing[@]}"
