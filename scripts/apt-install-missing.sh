#!/usr/bin/env bash
# Installs, with apt-get, those of the Debian packages named as arguments
# that are not installed yet: as root, or through sudo.  When neither can
# install them it fails with one line naming the command to run as root.
# On a machine without dpkg-query and apt-get it checks nothing and says so.
# Tested by apt-install-missing_test.sh.
set -euo pipefail

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "apt-install-missing: no dpkg-query and apt-get here, so not checking for $*;" \
    "install their equivalents if the build finds something missing" >&2
  exit 0
fi

missing=()
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

command="apt-get install ${missing[*]}"
sudo=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "apt-install-missing: ${missing[*]} not installed; installing needs root and there is no sudo here;" \
      "as root run: $command" >&2
    exit 1
  fi
  sudo=sudo
fi

echo "apt-install-missing: installing ${missing[*]}${sudo:+ through sudo}"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get)  # sudo would drop it from the environment
"${apt[@]}" update -qq || echo "apt-install-missing: apt-get update failed; trying the install anyway" >&2
if ! "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; then
  echo "apt-install-missing: could not install ${missing[*]} (see above); as root run: $command" >&2
  exit 1
fi
