#!/usr/bin/env bash
# Builds the utility, the simulated board and the tests in build/, then runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
