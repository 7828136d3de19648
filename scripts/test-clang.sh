#!/usr/bin/env bash
# The Clang leg: builds the utility, the simulated board and the tests with
# Debian's Clang in build-clang/, then runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."
cc=${KTR_CLANG:-clang-16}
if ! command -v "$cc" >/dev/null || ! command -v "${cc/clang/clang++}" >/dev/null; then
  echo "test-clang: $cc is not installed; scripts/install-clang-deps.sh installs it" >&2
  exit 1
fi
cmake -S . -B build-clang -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="${cc/clang/clang++}"
cmake --build build-clang -j "$(nproc)"
ctest --test-dir build-clang --output-on-failure -j "$(nproc)" --timeout 300
