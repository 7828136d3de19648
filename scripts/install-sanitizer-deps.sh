#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing legs need, if missing: Debian's
# clang-16, its runtime libraries (the sanitizers and libFuzzer) and
# llvm-16 (llvm-symbolizer, which puts source lines into the reports).
set -euo pipefail
exec "$(dirname "$0")/apt-install-missing.sh" clang-16 libclang-rt-16-dev llvm-16
