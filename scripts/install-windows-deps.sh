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

# pugixml has no MinGW package: the cross-build compiles its one source file
# from Debian's source package of the version the build machine has,
# fetched by apt from the archive this machine installs from (apt checks it
# against the archive's signed index).  apt takes sources only from source
# entries: for each Debian archive entry of the system's configuration, one
# is derived (deb822, in /etc/apt/sources.list.d/ktr620-debian-src.sources,
# with the same address, suites, components and key) unless the system has
# source entries already.
pugixml_src=/usr/local/src
if ! compgen -G "$pugixml_src/pugixml-*/src/pugixml.cpp" >/dev/null; then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  ./apt-install-missing.sh dpkg-dev
  if ! apt-get indextargets 'Target-Of: deb-src' 'Origin: Debian' | grep -q .; then
    derived=/etc/apt/sources.list.d/ktr620-debian-src.sources
    echo "install-windows-deps: enabling Debian's source packages for apt in $derived"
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
      echo "install-windows-deps: the system's apt configuration has no Debian archive entry to take" \
        "source packages from; add a deb-src entry for it and run this again" >&2
      exit 1
    fi
    $sudo apt-get update
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "install-windows-deps: fetching pugixml's source package with apt for the cross-build"
  if ! (cd "$work" && apt-get source pugixml); then
    echo "install-windows-deps: apt-get source pugixml failed; with Debian's source packages enabled," \
      "run it in a folder and put its pugixml-<version> folder into $pugixml_src" >&2
    exit 1
  fi
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'pugixml-*' | head -n 1)
  if [ -z "$unpacked" ] || [ ! -f "$unpacked/src/pugixml.cpp" ]; then
    echo "install-windows-deps: apt-get source pugixml gave no pugixml-<version>/src/pugixml.cpp" >&2
    exit 1
  fi
  $sudo mkdir -p "$pugixml_src"
  $sudo cp -a "$unpacked" "$pugixml_src/"
  echo "install-windows-deps: pugixml's sources in $pugixml_src/$(basename "$unpacked")"
fi
