#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing legs need, if missing: Debian's
# clang-16 and its runtime libraries (the sanitizers and libFuzzer).
set -euo pipefail
exec "$(dirname "$0")/apt-install-missing.sh" clang-16 libclang-rt-16-dev
