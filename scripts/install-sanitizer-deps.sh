#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing legs need, if missing: Debian's
# clang-16, its runtime libraries (the sanitizers and libFuzzer) and
# llvm-16 (llvm-symbolizer, which puts source lines into the reports); and
# cpp-httplib's header-only httplib.h from Debian's source package, which
# the sanitizer builds compile with their instrumentation (Debian's
# libcpp-httplib.so has none: ThreadSanitizer would see its thread pool's
# hand-overs as races).
set -euo pipefail
cd "$(dirname "$0")"
./apt-install-missing.sh clang-16 libclang-rt-16-dev llvm-16
./install-debian-sources.sh cpp-httplib:httplib.h
