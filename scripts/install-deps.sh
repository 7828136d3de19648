#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, if missing:
# a C++20 compiler, CMake, GoogleTest, toml++, numpy (the check of the
# simulated FFT), nlohmann/json, CLI11, pugixml and xmllint (the records
# tool), SQLite, libpqxx, zstd, OpenSSL's libcrypto and PostgreSQL (the floor's
# store and its tests, which start a throwaway server with pg_virtualenv),
# cpp-httplib and pkg-config (the station's uploads and the floor's HTTP
# server), ccache, through which the build scripts compile
# (scripts/compiler-cache.sh), and Chromium, its WebDriver and Python's
# Selenium (the floor's pages tested in a headless browser,
# floor/pages_browser_test.py).  Needs root for apt-get.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libtomlplusplus-dev python3-numpy nlohmann-json3-dev libcli11-dev libxml2-utils libpugixml-dev ccache libsqlite3-dev libpqxx-dev libzstd-dev libssl-dev postgresql libcpp-httplib-dev pkg-config chromium chromium-driver python3-selenium)
exec "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
