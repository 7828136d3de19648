#!/usr/bin/env bash
# Cross-builds both Windows targets, 64-bit in build-win/ and 32-bit in
# build-win32/, and packs the bundle an engineer copies to the test PC:
# build-win/ktr620test-win.zip, one folder ktr620test-win/ holding x64/ and
# x86/, each with ktr620test.exe, kxl.dll (the simulated driver library of
# that bitness; the board maker's KXL.DLL takes its place), ktr620record.exe,
# ktr620station.exe with a sample ktr620station.toml, dsp_app/ and a sample
# check1.cfg; x86/ also ktr620test.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
repo=$(pwd)
for build in "build-win x86_64" "build-win32 i686"; do
  set -- $build
  cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-$2.cmake" >/dev/null
  cmake --build "$1" -j "$(nproc)" --target ktr620test ktr620record ktr620station kxl
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for build in build-win build-win32; do
  cmake --install "$build" --prefix "$stage/ktr620test-win" --strip >/dev/null
done
rm -f build-win/ktr620test-win.zip
(cd "$stage" && cmake -E tar cf "$repo/build-win/ktr620test-win.zip" --format=zip ktr620test-win)
echo "bundle-windows: $repo/build-win/ktr620test-win.zip (x64/ and x86/)"
