#!/usr/bin/env bash
# scripts/install-debian-sources.sh PACKAGE:FILE...
# Unpacks each of Debian's source packages PACKAGE, of the version the
# build machine has, into /usr/local/src/PACKAGE-<version>, unless a folder
# there holds FILE already (scripts/install-windows-deps.sh: pugixml and
# cpp-httplib for the cross-build; scripts/install-sanitizer-deps.sh:
# cpp-httplib for the sanitizer builds).  Needs root for apt-get.
set -euo pipefail

# The sources come from Debian's source packages of the versions the build
# machine has, fetched by apt from the archive this machine installs from
# (apt checks them against the archive's signed index), into
# /usr/local/src/<package>-<version>.  apt takes sources only from source
# entries: for each Debian archive entry of the system's configuration, one
# is derived (deb822, in /etc/apt/sources.list.d/ktr620-debian-src.sources,
# with the same address, suites, components and key) unless the system has
# source entries already.
sources=/usr/local/src
sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

enable_debian_sources() {
  "$(dirname "$0")/apt-install-missing.sh" dpkg-dev
  if apt-get indextargets 'Target-Of: deb-src' 'Origin: Debian' | grep -q .; then
    return
  fi
  derived=/etc/apt/sources.list.d/ktr620-debian-src.sources
  echo "install-debian-sources: enabling Debian's source packages for apt in $derived"
  # The Debian archive's entries, from apt's own view of the configuration
  # (either format): address, suite, component and the key they are signed with.
  apt-get indextargets --format '$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(SOURCESENTRY)' \
    'Target-Of: deb' 'Origin: Debian' | sort -u | python3 -c '
import collections, re, sys
entries = collections.OrderedDict()
for line in sys.stdin:
    uri, suite, component, where = line.rstrip("\n").split("|")
    signed_by = ""
    path, _, number = where.rpartition(":")
    try:
        stanzas = open(path, encoding="utf-8").read().split("\n\n")
        if path.endswith(".sources"):
            found = re.search(r"^Signed-By:[ \t]*(\S+)", stanzas[int(number) - 1], re.M)
            signed_by = found.group(1) if found else ""
    except (OSError, ValueError, IndexError):
        pass
    key = (uri, suite, signed_by)
    entries.setdefault(key, [])
    if component not in entries[key]:
        entries[key].append(component)
for (uri, suite, signed_by), components in entries.items():
    print("Types: deb-src")
    print("URIs: " + uri)
    print("Suites: " + suite)
    print("Components: " + " ".join(components))
    if signed_by:
        print("Signed-By: " + signed_by)
    print()
' | $sudo tee "$derived" >/dev/null
  if [ ! -s "$derived" ]; then
    $sudo rm -f "$derived"
    echo "install-debian-sources: the system's apt configuration has no Debian archive entry to take" \
      "source packages from; add a deb-src entry for it and run this again" >&2
    exit 1
  fi
  $sudo apt-get update
}

# fetch_source PACKAGE FILE: Debian's source package PACKAGE unpacked into
# $sources/PACKAGE-<version>, unless a folder there holds FILE already.
fetch_source() {
  local package=$1 file=$2
  if compgen -G "$sources/$package-*/$file" >/dev/null; then
    return
  fi
  enable_debian_sources
  echo "install-debian-sources: fetching $package's source package with apt"
  if ! (cd "$work" && apt-get source "$package"); then
    echo "install-debian-sources: apt-get source $package failed; with Debian's source packages enabled," \
      "run it in a folder and put its $package-<version> folder into $sources" >&2
    exit 1
  fi
  local unpacked
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$unpacked" ] || [ ! -f "$unpacked/$file" ]; then
    echo "install-debian-sources: apt-get source $package gave no $package-<version>/$file" >&2
    exit 1
  fi
  $sudo mkdir -p "$sources"
  $sudo cp -a "$unpacked" "$sources/"
  echo "install-debian-sources: $package's sources in $sources/$(basename "$unpacked")"
}

for wanted in "$@"; do
  fetch_source "${wanted%%:*}" "${wanted#*:}"
done
