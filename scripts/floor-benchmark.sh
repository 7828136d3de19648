#!/usr/bin/env bash
# The benchmarks of the floor's store.  Reports figures only: the machine
# is shared and noisy, nothing here passes or fails on time.
#
#     scripts/floor-benchmark.sh import [RUNS]    # RUNS: 100000 unless given
#     scripts/floor-benchmark.sh queries [RUNS]   # RUNS: 1000000 unless given
#     scripts/floor-benchmark.sh pages [RUNS]     # RUNS: 1000000 unless given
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
#   over a year, one in five retested, every 200th run one of the boards of
#   a hundred runs, twenty measurements and some 15 KB of logs a run; the
#   SQLite file 500 runs a transaction) and times the floor's queries: the
#   yield for a month (all stations, one station), a board's runs, a page
#   of runs (goal: p99 under 50 ms); and the pages' queries: runs and units
#   by outcome, failure modes, a measurement's figures and newest points,
#   the stations, a board's identification, a run's record and logs (goal:
#   every page under 200 ms, p99).
# pages: the same SQLite file served by the real `ktr620floor serve` on
#   loopback, and floor_pages_bench asks it for every kind of page and CSV
#   download (and GET /api/yield, /api/units/{serial}) TIMES times each
#   (200 unless FLOOR_BENCH_TIMES says): per kind the server's time
#   (its Server-Timing header) and the client's, p50 and p99.
#
# FLOOR_BENCH_POSTGRES=0: import and queries without PostgreSQL's half.
# FLOOR_BENCH_PROGRAMS=DIR: the floor's programs measured (ktr620floor,
#   floor_store_bench, floor_pages_bench) are DIR's, e.g. a copy of an
#   older build's, to measure it in turns with the new one; the archive and
#   the reading are build/'s as always.
# FLOOR_BENCH_KEEP=1: the SQLite file of RUNS runs is kept
#   (build/floor-benchmark/floor-RUNS.db) and used again by the next
#   queries or pages of as many runs instead of a new fill; remove it by
#   hand when done (1,000,000 runs take some 25 GB).
#
# They build what they need in build/ if it is missing, and work in
# build/floor-benchmark/ (the databases are removed at the end unless kept).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
what=${1:-}
case $what in
  import) runs=${2:-100000} ;;
  queries | pages) runs=${2:-1000000} ;;
  *)
    echo "floor-benchmark: say what to measure: import [RUNS], queries [RUNS] or pages [RUNS]" >&2
    exit 1
    ;;
esac
case $runs in
  '' | *[!0-9]* | 0) echo "floor-benchmark: RUNS must be a number of runs above 0; got '$runs'" >&2; exit 1 ;;
esac
postgres=${FLOOR_BENCH_POSTGRES:-1}
programs=${FLOOR_BENCH_PROGRAMS:-$build}
if [ ! -x "$programs/ktr620floor" ]; then
  echo "floor-benchmark: FLOOR_BENCH_PROGRAMS=$programs holds no ktr620floor; name a folder with the floor's programs" >&2
  exit 1
fi
[ "$what" = pages ] && postgres=0
keep=${FLOOR_BENCH_KEEP:-0}
times=${FLOOR_BENCH_TIMES:-200}
if [ "$postgres" != 0 ] && ! command -v pg_virtualenv > /dev/null; then
  echo "floor-benchmark: PostgreSQL's half needs pg_virtualenv; install postgresql (scripts/install-deps.sh)" >&2
  exit 1
fi
work=$build/floor-benchmark
mkdir -p "$work"
source "$repo/scripts/compiler-cache.sh"
cmake -S "$repo" -B "$build" --log-level=NOTICE "${compiler_cache[@]}" > /dev/null
cmake --build "$build" -j "${KTR_BUILD_JOBS:-$(nproc)}" --target ktr620test kxl ktr620record ktr620floor floor_store_bench \
  floor_pages_bench > /dev/null

# One core: the first of those this script may run on (taskset -c 2-14
# before it keeps the benchmark off processors 0 and 1).
one_core=()
command -v taskset > /dev/null && one_core=(taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')")
# seconds COMMAND...: runs COMMAND and prints its wall time in seconds.
seconds() {
  local start status=0
  start=$(date +%s.%N)
  "$@" > "$work/last.out" 2>&1 || status=$?
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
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
  sqlite=$(seconds "${one_core[@]}" "$programs/ktr620floor" import --db "$work/floor.db" "$archive") || [ $? -le 1 ]
  tail -n 3 "$work/last.out" | sed 's/^/  sqlite: /'
  size=$(du -sh "$work/floor.db" | cut -f1)
  rm -f "$work/floor.db"*
  with_postgres=$postgres
  if [ "$with_postgres" != 0 ]; then
    # The import's own time, inside the throwaway cluster (its making and
    # removing take a few seconds more: the second figure).
    whole=$(seconds pg_virtualenv -t bash -c 'start=$(date +%s.%N); status=0; "$@" > "$0" 2>&1 || status=$?
      awk -v a="$start" -v b="$(date +%s.%N)" "BEGIN { printf \"%.2f\", b - a }" > "$0.seconds"; exit $status' \
      "$work/postgres.out" "${one_core[@]}" "$programs/ktr620floor" import --db postgresql:// "$archive") ||
      [ $? -le 1 ] || {
      tail -n 5 "$work/last.out" "$work/postgres.out" >&2 2>/dev/null || true
      echo "floor-benchmark: PostgreSQL's import failed (above: the end of pg_virtualenv's output and" \
        "of the import's); FLOOR_BENCH_POSTGRES=0 measures SQLite's half alone" >&2
      exit 1
    }
    postgres=$(cat "$work/postgres.out.seconds")
    tail -n 3 "$work/postgres.out" | sed 's/^/  postgres: /'
  fi
  echo
  echo "runs:                 $runs"
  echo "reading alone:        $reading s (ktr620record --summary of the archive, one core)"
  awk -v s="$sqlite" -v r="$reading" -v z="$size" \
    'BEGIN { printf "import into SQLite:   %s s, %.2f x the reading (goal: at most 2); database %s\n", s, s / r, z }'
  [ "$with_postgres" != 0 ] || exit 0
  awk -v s="$postgres" -v r="$reading" -v w="$whole" \
    'BEGIN { printf "import into Postgres: %s s, %.2f x the reading (goal: at most 2); %s s with the cluster made and removed\n", s, s / r, w }'
  exit 0
fi

# Each made-up run holds some 15 KB of logs: the database of 1,000,000 runs
# takes some 25 GB.  A disk that cannot hold it is said before it fills.
db=$work/floor-$runs.db
if [ "$keep" = 1 ] && [ -s "$db" ]; then
  echo "floor-benchmark: the kept $db ($(du -sh "$db" | cut -f1))"
else
  rm -f "$work"/floor-*.db*  # one big database at a time
  need_kb=$((runs * 25))
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "floor-benchmark: $runs runs need some $((need_kb / 1024 / 1024 + 1)) GB in $work and its file" \
      "system has $((free_kb / 1024 / 1024)) GB free; free some space or give fewer RUNS" >&2
    exit 1
  fi
  echo "floor-benchmark: $runs made-up runs into SQLite ($db)"
  "$programs/floor_store_bench" --fill "$db" "$runs" 2 | sed 's/^/  /'
  echo "  database: $(du -sh "$db" | cut -f1); load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
remove_db() {
  [ "$keep" = 1 ] || rm -f "$db"*
}

if [ "$what" = pages ]; then
  token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  printf '[stations]\nbench = "%s"\n' "$token" > "$work/tokens.toml"
  "$programs/ktr620floor" serve --db "$db" --listen 127.0.0.1:0 --tokens "$work/tokens.toml" \
    > "$work/serve.out" 2> "$work/serve.err" &
  server=$!
  trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
  address=
  for _ in $(seq 100); do
    address=$(sed -n 's|.*listening on http://\([^/]*\)/.*|\1|p' "$work/serve.out")
    [ -n "$address" ] && break
    kill -0 "$server" 2> /dev/null || { cat "$work/serve.err" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$address" ] || { echo "floor-benchmark: the server did not say where it listens" >&2; exit 1; }
  echo "floor-benchmark: $runs runs served by ktr620floor on $address; every kind of page $times times" \
    "(load: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$programs/floor_pages_bench" "$address" "$runs" "$times" | sed 's/^/  /'
  echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  kill "$server"
  wait "$server" 2> /dev/null || true
  trap - EXIT
  remove_db
  exit 0
fi

echo "floor-benchmark: the queries over $runs made-up runs in SQLite (load: $(cut -d' ' -f1-3 /proc/loadavg))"
"$programs/floor_store_bench" --queries "$db" "$runs" | sed 's/^/  /'
remove_db
[ "$postgres" != 0 ] || exit 0
echo "floor-benchmark: $runs made-up runs into PostgreSQL (pg_virtualenv)"
pg_virtualenv -t "$programs/floor_store_bench" postgresql:// "$runs" 4 | sed 's/^/  /'
