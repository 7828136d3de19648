#!/usr/bin/env bash
# The quick start's demonstration.  Installs what the build needs if it is
# missing (scripts/install-deps.sh), builds the utility and the simulated
# board in build/ with the build's own progress on the screen, then runs
# the utility as an operator would, in build/demo/ (made afresh each time)
# with dsp_app/ and selection files that switch every test on.
# Extra arguments go to the utility (for example -B2 or -C).  KXLSIM_BOARD
# may name a board description; a relative path is taken from the directory
# the demo was started in.  When standard input is not a terminal, every
# key the run asks for is answered (with yes), so the run reaches its verdict.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${KXLSIM_BOARD:-}" ]; then
  case $KXLSIM_BOARD in
    /*) ;;
    *) KXLSIM_BOARD=$PWD/$KXLSIM_BOARD ;;
  esac
  if [ ! -e "$KXLSIM_BOARD" ]; then
    echo "demo: KXLSIM_BOARD names $KXLSIM_BOARD, which does not exist; name a board description" \
      "(see docs/simulator.md) or unset KXLSIM_BOARD for the default board" >&2
    exit 1
  fi
  export KXLSIM_BOARD
fi

"$repo/scripts/install-deps.sh"

echo "demo: building the utility and the simulated board in $repo/build" \
  "(the first time 2 to 5 minutes on 2 cores)"
source "$repo/scripts/compiler-cache.sh"
cmake -S "$repo" -B "$repo/build" --log-level=NOTICE "${compiler_cache[@]}"
cmake --build "$repo/build" -j "$(nproc)" --target ktr620test kxl

# One fixed place, under build/ and so out of git's sight: each demo clears
# the last one's directory instead of leaving a new one behind.
work=$repo/build/demo
rm -rf "$work"
mkdir -p "$work"
cp -r "$repo/dsp_app" "$work/dsp_app"
for board in 1 2 3 4 5 6 7 8; do cp "$repo/docs/check1.cfg" "$work/check$board.cfg"; done
cd "$work"
echo
echo "demo: running build/ktr620test${*:+ $*} in $work${KXLSIM_BOARD:+ on the board $KXLSIM_BOARD}"
status=0
if [ -t 0 ]; then
  echo "demo: the link ports test asks three times for a cable between two link ports: press any key"
  "$repo/build/ktr620test" "$@" || status=$?
else
  echo "demo: standard input is not a terminal: every key the run asks for is answered"
  "$repo/build/ktr620test" "$@" < <(yes) || status=$?
fi
echo
shopt -s nullglob
logs=("$work"/*.log)
protocol=("$work"/protoc*.log)
echo "demo: exit code $status; logs: ${logs[*]:-none}"
[ ${#protocol[@]} -eq 0 ] || echo "demo: the logs are Windows-1251 text; to read one: iconv -f cp1251 ${protocol[0]}"
exit "$status"
