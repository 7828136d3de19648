#!/usr/bin/env bash
# The ASan+UBSan leg: every test on a build with AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, in build-asan/; any report
# fails it.  Arguments go to ctest (e.g. -R Run).
set -euo pipefail
exec "$(dirname "$0")/sanitizer-leg.sh" build-asan address,undefined "$@"
