#!/usr/bin/env bash
# The README's pictures of the floor's pages: builds the utility, the
# simulated board, the station, the floor's server and floor_fill in
# build/, fills a floor on a fresh SQLite file in a temporary folder with
# the simulator's real runs through the station, as the browser test does
# (floor/pages_browser_test.py: healthy runs, every fault row, a retest,
# Ctrl-C; some 25 s on two cores), the server judging them by
# docs/limits.toml, and writes the four main pages in
# English, 1280 px wide, from headless Chromium into docs/:
# floor-floor.png, floor-board.png (the retested board), floor-run.png (its
# failed run) and floor-measurement.png (fft_cycles, with
# its two limits).  The floor's and the
# run's pages are cut at 1,900 and 1,500 px.  The temporary folder is
# removed at the end; nothing is fetched but from the local server.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/scripts/install-deps.sh"
source "$repo/scripts/compiler-cache.sh"
cmake -S "$repo" -B "$repo/build" --log-level=NOTICE "${compiler_cache[@]}"
cmake --build "$repo/build" -j "$(nproc)" --target ktr620test kxl ktr620station ktr620floor floor_fill

# Debian's python3-selenium belongs to /usr/bin/python3, which another
# python3 first on PATH may not see.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" > /dev/null && "$candidate" -c "import selenium" 2> /dev/null; then
    python=$candidate
    break
  fi
done
if [ -z "$python" ]; then
  echo "floor-screenshots: no python3 with selenium; install python3-selenium (scripts/install-deps.sh)" >&2
  exit 1
fi
exec "$python" "$repo/floor/pages_browser_test.py" --floor "$repo/build/ktr620floor" \
  --fill "$repo/build/floor_fill" --limits "$repo/docs/limits.toml" --screenshots "$repo/docs"
