#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, if missing:
# a C++20 compiler, CMake, GoogleTest and toml++.  Needs root for apt-get.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libtomlplusplus-dev)
exec "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
