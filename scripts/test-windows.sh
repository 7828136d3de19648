#!/usr/bin/env bash
# The Windows leg: cross-builds the utility, kxl.dll and the Windows tests
# with MinGW-w64 into build-win/, runs those tests under Wine, then runs the
# end-to-end suites (built natively in build/: the utility's, the records
# tool's and the station's) against build-win/ under Wine
# with a Russian locale: the same cases as on Linux, the console compared as
# its CP866 bytes and the logs as Windows-1251 with CR LF.  One Wine prefix,
# in a temporary folder, serves the whole leg.  KTR_BUILD_JOBS,
# KTR_TEST_JOBS, KTR_BUILD_NICE and KTR_TEST_LOCK as in scripts/test.sh:
# the builds come first, and the lock is held from the first test to the end.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=${KTR_TEST_JOBS:-$(nproc)}
build_jobs=${KTR_BUILD_JOBS:-$(nproc)}
build() { nice -n "${KTR_BUILD_NICE:-0}" cmake --build "$@" -j "$build_jobs"; }
source scripts/compiler-cache.sh  # every cmake -S below configures with ccache

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake"
build build-win
# The 32-bit build, which cannot run here: its files are read (machine,
# imports), and the lookup of the driver functions is checked over the
# export tables of its three forms of kxl.dll and of the 64-bit one.
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-i686.cmake"
build build-win32
cmake -S . -B build
build build --target ktr620_e2e_tests ktr620record ktr620_unit_tests station_e2e_tests
scripts/bundle-windows.sh

if [ -n "${KTR_TEST_LOCK:-}" ]; then
  exec 8>>"$KTR_TEST_LOCK"  # held until the script ends
  flock 8
fi
ctest --test-dir build-win32 --output-on-failure
lookup=$(KTR_WINDOWS_BUILD="$repo/build-win" KTR_WINDOWS32_BUILD="$repo/build-win32" \
  build/ktr620_unit_tests --gtest_filter='DriverLookupExports.*')
echo "$lookup"
if ! grep -q '^\[  PASSED  \] 1 test' <<<"$lookup" || grep -q SKIPPED <<<"$lookup"; then
  echo "test-windows: the lookup over the Windows builds' kxl.dll export tables did not pass" >&2
  exit 1
fi

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
echo "test-windows: preparing the Wine prefix $WINEPREFIX"
"$wineserver" -p  # stays up between the runs, ended by the cleanup
# The services wineboot starts live on with its output: it goes to a file,
# not to this script's output, which would otherwise stay open.
if ! timeout 300 "$wine" wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null; then
  cat "$WINEPREFIX/wineboot.log" >&2
  echo "test-windows: wineboot failed" >&2
  exit 1
fi

ctest --test-dir build-win --output-on-failure -j "$jobs" --timeout 300
echo "test-windows: the end-to-end cases on build-win under Wine (LANG=$LANG): the console compared as" \
  "its CP866 bytes, both logs as their Windows-1251 bytes with CR LF line ends"
# The floor's pages in a browser (FloorPagesBrowser) are the Linux
# server's, the same whichever build made the runs they show; what the
# Windows build brings to the floor runs here: its runs' logs (CP1251,
# CR LF) uploaded to the real server and answered byte for byte (FloorE2E),
# and its station's uploads (StationTest).
KTR_E2E_TARGET=wine KTR_E2E_WINDOWS_BUILD="$repo/build-win" KTR_WINE="$wine" \
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -L e2e -E '^FloorPagesBrowser$'

# The bundle, unpacked into a fresh folder as on the test PC: its 64-bit
# folder runs there (the 32-bit one cannot run here), and the rest of the
# leg uses it; both folders hold what they must.
bundle=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-bundle.XXXXXX")
trap 'cleanup; rm -rf "$bundle"' EXIT
(cd "$bundle" && cmake -E tar xf "$repo/build-win/ktr620test-win.zip")
for file in x64/ktr620test.exe x64/kxl.dll x64/ktr620record.exe x64/check1.cfg x64/dsp_app/cfft1k.ldr \
  x64/ktr620station.exe x64/ktr620station.toml \
  x86/ktr620test.exe x86/kxl.dll x86/ktr620record.exe x86/check1.cfg x86/dsp_app/cfft1k.ldr x86/ktr620test.ini \
  x86/ktr620station.exe x86/ktr620station.toml; do
  if [ ! -f "$bundle/ktr620test-win/$file" ]; then
    echo "test-windows: the bundle lacks $file" >&2
    exit 1
  fi
done
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DMACHINE=i386 -DNO_IMPORT=kxl.dll \
  "-DFILES=$bundle/ktr620test-win/x86/ktr620test.exe,$bundle/ktr620test-win/x86/kxl.dll,$bundle/ktr620test-win/x86/ktr620station.exe" \
  -P cmake/check-imports.cmake
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DMACHINE=i386:x86-64 -DNO_IMPORT=kxl.dll \
  "-DFILES=$bundle/ktr620test-win/x64/ktr620test.exe,$bundle/ktr620test-win/x64/kxl.dll,$bundle/ktr620test-win/x64/ktr620station.exe" \
  -P cmake/check-imports.cmake
# The rest of the leg runs the 64-bit folder, as a folder of its own.
mv "$bundle/ktr620test-win/x64" "$bundle/ktr620test-win64"
status=0
(cd "$bundle/ktr620test-win64" && timeout 120 "$wine" ktr620test.exe </dev/null >console.txt 2>&1) || status=$?
if ! grep -q 'KTR620PBX' "$bundle/ktr620test-win64/protoc1.log" 2>/dev/null; then
  echo "test-windows: the unpacked bundle did not run (exit code $status); its console:" >&2
  cat "$bundle/ktr620test-win64/console.txt" >&2
  exit 1
fi
echo "test-windows: the unpacked bundle ran (exit code $status) and wrote its logs; the first bytes of"
echo "its console (CP866, CR LF) and of protoc1.log (Windows-1251, CR LF):"
head -c 64 "$bundle/ktr620test-win64/console.txt" | od -An -c | head -4
head -c 48 "$bundle/ktr620test-win64/protoc1.log" | od -An -c | head -3

# ktr620record.exe from the bundle reads that run's logs (Windows-1251,
# CR LF, written by the Windows build) and gives the record the Linux build
# of the tool gives for them, apart from `source` (the paths as each system
# writes them).
record_status=0
(cd "$bundle/ktr620test-win64" && timeout 120 "$wine" ktr620record.exe --json record.json . </dev/null \
  >record-console.txt 2>&1) || record_status=$?
linux_status=0
build/ktr620record --json "$bundle/linux-record.json" "$bundle/ktr620test-win64" || linux_status=$?
if ! python3 - "$bundle/ktr620test-win64/record.json" "$bundle/linux-record.json" <<'PY'
import json, sys
windows, linux = (json.load(open(f, encoding="utf-8")) for f in sys.argv[1:3])
assert windows["source"]["protocol"]["line_ends"] == "CRLF", windows["source"]
for r in (windows, linux):
    r.pop("source")
assert windows == linux, "the records differ"
PY
then
  echo "test-windows: ktr620record.exe (exit code $record_status) did not give the Linux build's record" \
    "(exit code $linux_status) of the bundle's logs; its console:" >&2
  cat "$bundle/ktr620test-win64/record-console.txt" >&2
  exit 1
fi
if [ "$record_status" != "$linux_status" ]; then
  echo "test-windows: ktr620record.exe exited with $record_status, the Linux build with $linux_status" >&2
  exit 1
fi
echo "test-windows: ktr620record.exe from the bundle read its logs (CR LF) into the Linux build's record" \
  "(exit code $record_status)"

# Its JUnit XML (pugixml compiled for Windows): valid against the schema,
# and the Linux build's but for the logs' paths and line ends.
(cd "$bundle/ktr620test-win64" && timeout 120 "$wine" ktr620record.exe --junit junit.xml . </dev/null \
  >junit-console.txt 2>&1) || true
build/ktr620record --junit "$bundle/linux-junit.xml" "$bundle/ktr620test-win64" || true
if ! xmllint --noout --schema tests/junit/junit.xsd "$bundle/ktr620test-win64/junit.xml"; then
  echo "test-windows: the JUnit XML of ktr620record.exe is not valid; its console:" >&2
  cat "$bundle/ktr620test-win64/junit-console.txt" >&2
  exit 1
fi
if ! diff <(grep -v 'name="source\.' "$bundle/ktr620test-win64/junit.xml") \
  <(grep -v 'name="source\.' "$bundle/linux-junit.xml"); then
  echo "test-windows: the JUnit XML of ktr620record.exe differs from the Linux build's (above)" >&2
  exit 1
fi
echo "test-windows: ktr620record.exe wrote valid JUnit XML, the Linux build's but for the logs' paths"

# Its summary of a folder searched for runs (the bundle's folder and a copy
# of its logs in a folder below): the Linux build's, byte for byte but for
# the paths' separators.
mkdir -p "$bundle/ktr620test-win64/copy/board"
cp "$bundle/ktr620test-win64/protoc1.log" "$bundle/ktr620test-win64/screen1.log" \
  "$bundle/ktr620test-win64/copy/board/"
(cd "$bundle/ktr620test-win64" && timeout 120 "$wine" ktr620record.exe --summary summary . </dev/null \
  >summary-console.txt 2>&1) || true
(cd "$bundle/ktr620test-win64" && "$repo/build/ktr620record" --summary "$bundle/linux-summary" .) || true
# The runs' paths are the system's own (.\copy\board\protoc1.log on
# Windows): read with '/' for '\', the two are the same.
for file in summary.csv summary.html; do
  if ! tr '\\' / <"$bundle/ktr620test-win64/summary/$file" | cmp - "$bundle/linux-summary/$file"; then
    echo "test-windows: the $file of ktr620record.exe differs from the Linux build's; its console:" >&2
    cat "$bundle/ktr620test-win64/summary-console.txt" >&2
    exit 1
  fi
done
echo "test-windows: ktr620record.exe summarised the runs it found as the Linux build does"
