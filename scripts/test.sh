#!/usr/bin/env bash
# Installs what building and testing need if it is missing
# (scripts/install-deps.sh), builds the utility, the simulated board and the
# tests in build/, then runs every test.  On a 2-core machine the first
# build takes 5 to 9 minutes and the tests 2 to 4; with ccache
# (scripts/compiler-cache.sh) a build of sources compiled before takes
# well under a minute.  KTR_BUILD_JOBS and KTR_TEST_JOBS (default: the
# processors) limit the build's and the tests' jobs; KTR_BUILD_NICE runs
# the build with that niceness, and the tests wait for the lock on the file
# KTR_TEST_LOCK, if given (.ci/run's legs side by side: one leg's tests at
# a time, another's build beside them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/compiler-cache.sh
cmake -S . -B build "${compiler_cache[@]}"
nice -n "${KTR_BUILD_NICE:-0}" cmake --build build -j "${KTR_BUILD_JOBS:-$(nproc)}"
${KTR_TEST_LOCK:+flock -o "$KTR_TEST_LOCK"} ctest --test-dir build --output-on-failure -j "${KTR_TEST_JOBS:-$(nproc)}" --timeout 300
