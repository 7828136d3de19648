#!/usr/bin/env bash
# The TSan leg: every test on a build with ThreadSanitizer, in build-tsan/;
# any report fails it.  Arguments go to ctest (e.g. -R Run).
set -euo pipefail
exec "$(dirname "$0")/sanitizer-leg.sh" build-tsan thread "$@"
