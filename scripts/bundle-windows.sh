#!/usr/bin/env bash
# Cross-builds the Windows target in build-win/ and packs the bundle an
# engineer copies to the test PC: build-win/ktr620test-win64.zip, one folder
# holding ktr620test.exe, kxl.dll (the simulated driver library; the board
# maker's KXL.DLL takes its place), dsp_app/ and a sample check1.cfg.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-win -j "$(nproc)" --target ktr620test kxl
(cd build-win && cpack -G ZIP >/dev/null)
echo "bundle-windows: $(pwd)/build-win/ktr620test-win64.zip"
