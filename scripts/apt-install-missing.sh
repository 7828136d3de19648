#!/usr/bin/env bash
# Installs, with apt-get, those of the Debian packages named as arguments
# that are not installed yet.  Needs root (or sudo) when one is missing.
set -euo pipefail

missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "apt-install-missing: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=sudo
  else
    echo "apt-install-missing: need root to install ${missing[*]}; run this script as root" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
${sudo:-} apt-get update -qq || echo "apt-install-missing: apt-get update failed; trying the install anyway" >&2
${sudo:-} apt-get install -y -qq --no-install-recommends "${missing[@]}"
