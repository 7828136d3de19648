#!/usr/bin/env bash
# The benchmarks of the floor's store.  Reports figures only: the machine
# is shared and noisy, nothing here passes or fails on time.
#
#     scripts/floor-benchmark.sh [--sqlite-only] import [RUNS]    # RUNS: 100000 unless given
#     scripts/floor-benchmark.sh [--sqlite-only] queries [RUNS]   # RUNS: 1000000 unless given
#
# --sqlite-only: SQLite's half alone (no pg_virtualenv: on a machine whose
#   throwaway cluster CI uses, or without PostgreSQL).
#
# import: the archive of scripts/record-benchmark.sh (RUNS runs of the
#   simulator's logs; made by that script, which also times the records
#   tool's summary of it), imported by `ktr620floor import` into a fresh
#   SQLite file and into PostgreSQL (a throwaway cluster that pg_virtualenv
#   makes and removes), each against the time of only reading it: the
#   records tool reading every run of the same archive on the same core.
#   Goal: at most twice the reading alone.
# queries: floor_store_bench fills a fresh SQLite file and a PostgreSQL
#   database with RUNS made-up runs (a few thousand boards at four stations
#   over months, one in five retested, twenty measurements a run) and times
#   the floor's queries: the yield for a month (all stations, one station),
#   a board's runs, a page of runs (goal: p99 under 50 ms); and the pages'
#   queries: runs and units by outcome, failure modes, a measurement's
#   figures and newest points, the stations (goal: every page under 200 ms,
#   p99).
#
# Both build what they need in build/ if it is missing, and work in
# build/floor-benchmark/ (the databases are removed at the end).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
sqlite_only=0
if [ "${1:-}" = --sqlite-only ]; then
  sqlite_only=1
  shift
fi
what=${1:-}
case $what in
  import) runs=${2:-100000} ;;
  queries) runs=${2:-1000000} ;;
  *)
    echo "floor-benchmark: say what to measure: import [RUNS] or queries [RUNS]" >&2
    exit 1
    ;;
esac
case $runs in
  '' | *[!0-9]* | 0) echo "floor-benchmark: RUNS must be a number of runs above 0; got '$runs'" >&2; exit 1 ;;
esac
if [ "$sqlite_only" = 0 ] && ! command -v pg_virtualenv > /dev/null; then
  echo "floor-benchmark: PostgreSQL's half needs pg_virtualenv; install postgresql (scripts/install-deps.sh)" >&2
  exit 1
fi
work=$build/floor-benchmark
mkdir -p "$work"
source "$repo/scripts/compiler-cache.sh"
cmake -S "$repo" -B "$build" --log-level=NOTICE "${compiler_cache[@]}" > /dev/null
cmake --build "$build" -j "$(nproc)" --target ktr620test kxl ktr620record ktr620floor floor_store_bench > /dev/null

one_core=()
command -v taskset > /dev/null && one_core=(taskset -c 0)
# seconds COMMAND...: runs COMMAND and prints its wall time in seconds.
seconds() {
  local start status=0
  start=$(date +%s.%N)
  "$@" > "$work/last.out" 2>&1 || status=$?
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
  return $status
}

if [ "$what" = import ]; then
  echo "floor-benchmark: the archive of $runs runs (scripts/record-benchmark.sh makes it and times its summary)"
  "$repo/scripts/record-benchmark.sh" "$runs" | sed 's/^/  /'
  archive=$build/record-benchmark/archive-$runs
  # Reading alone: every run read by the same reader (the records tool's
  # summary of the archive, without limits).
  rm -rf "$work/summary"
  reading=$(seconds "${one_core[@]}" "$build/ktr620record" --summary "$work/summary" "$archive") || [ $? -le 2 ]
  rm -f "$work/floor.db"*
  sqlite=$(seconds "${one_core[@]}" "$build/ktr620floor" import --db "$work/floor.db" "$archive") || [ $? -le 1 ]
  tail -n 3 "$work/last.out" | sed 's/^/  sqlite: /'
  size=$(du -sh "$work/floor.db" | cut -f1)
  rm -f "$work/floor.db"*
  if [ "$sqlite_only" = 0 ]; then
    postgres=$(seconds pg_virtualenv "${one_core[@]}" "$build/ktr620floor" import --db postgresql:// "$archive") ||
      [ $? -le 1 ]
    tail -n 3 "$work/last.out" | sed 's/^/  postgres: /'
  fi
  echo
  echo "runs:                 $runs"
  echo "reading alone:        $reading s (ktr620record --summary of the archive, one core)"
  awk -v s="$sqlite" -v r="$reading" -v z="$size" \
    'BEGIN { printf "import into SQLite:   %s s, %.2f x the reading (goal: at most 2); database %s\n", s, s / r, z }'
  [ "$sqlite_only" = 1 ] && exit 0
  awk -v s="$postgres" -v r="$reading" \
    'BEGIN { printf "import into Postgres: %s s, %.2f x the reading (goal: at most 2; pg_virtualenv makes and removes the cluster)\n", s, s / r }'
  exit 0
fi

# Each made-up run holds some 20 KB of logs: the database of 1,000,000 runs
# takes some 25 GB.  A disk that cannot hold it is said before it fills.
need_kb=$((runs * 25))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "floor-benchmark: $runs runs need some $((need_kb / 1024 / 1024 + 1)) GB in $work and its file" \
    "system has $((free_kb / 1024 / 1024)) GB free; free some space or give fewer RUNS" >&2
  exit 1
fi
echo "floor-benchmark: $runs made-up runs into SQLite ($work/floor.db)"
rm -f "$work/floor.db"*
"$build/floor_store_bench" "$work/floor.db" "$runs" 2 | sed 's/^/  /'
rm -f "$work/floor.db"*
[ "$sqlite_only" = 1 ] && exit 0
echo "floor-benchmark: $runs made-up runs into PostgreSQL (pg_virtualenv)"
pg_virtualenv "$build/floor_store_bench" postgresql:// "$runs" 4 | sed 's/^/  /'
