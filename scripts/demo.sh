#!/usr/bin/env bash
# Builds the utility and runs it on the default simulated board, as an
# operator would: in a fresh working directory with dsp_app/ and a selection
# file that switches every test on.  Extra arguments go to the utility
# (for example -B2 or -C); KXLSIM_BOARD may name a board description.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$repo" -B "$repo/build" >/dev/null
cmake --build "$repo/build" -j "$(nproc)" --target ktr620test kxl >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-demo.XXXXXX")
cp -r "$repo/dsp_app" "$work/dsp_app"
cp "$repo/docs/check1.cfg" "$work/check1.cfg"
for board in 2 3 4 5 6 7 8; do cp "$repo/docs/check1.cfg" "$work/check$board.cfg"; done
echo "demo: running in $work (the logs stay there)"
cd "$work"
status=0
"$repo/build/ktr620test" "$@" || status=$?
echo
echo "demo: exit code $status; logs: $(ls "$work"/*.log | tr '\n' ' ')"
exit "$status"
