#!/usr/bin/env bash
# Installs what building and testing need if it is missing
# (scripts/install-deps.sh), builds the utility, the simulated board and the
# tests in build/, then runs every test.  On a 2-core machine the first
# build takes 5 to 9 minutes and the tests 2 to 4.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
