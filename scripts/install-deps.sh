#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, if missing:
# a C++20 compiler, CMake, GoogleTest, toml++ and numpy (the check of the
# simulated FFT).  Needs root for apt-get.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libtomlplusplus-dev python3-numpy)
exec "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
