#!/usr/bin/env bash
# The benchmark of ktr620floor's uploads: simulated stations delivering at
# once on the loopback interface, against the goal of 500 runs/s with the
# 99th percentile of the answer times under 100 ms.  Reports figures only:
# the machine is shared and noisy, nothing here passes or fails on time.
#
#     scripts/floor-upload-benchmark.sh [STATIONS [RUNS]]   # 50 stations x 20 runs each
#     scripts/floor-upload-benchmark.sh --postgres [STATIONS [RUNS]]
#
# 1. Builds ktr620floor and floor_upload_benchmark in build/ if missing.
# 2. Starts `ktr620floor serve` on a fresh SQLite file in
#    build/floor-upload-benchmark/ (with --postgres: on a throwaway
#    PostgreSQL cluster that pg_virtualenv makes and removes), on a free
#    port of 127.0.0.1.
# 3. STATIONS threads each deliver RUNS distinct runs (a connection per run,
#    as a station does) all at once, and the figures are printed: runs/s,
#    answer times (median, p99, longest), and the ratios to the goals.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
postgres=0
if [ "${1:-}" = --postgres ]; then
  postgres=1
  shift
fi
stations=${1:-50}
runs=${2:-20}
for n in "$stations" "$runs"; do
  case $n in
    '' | *[!0-9]* | 0) echo "floor-upload-benchmark: STATIONS and RUNS are whole numbers above 0; got '$n'" >&2; exit 1 ;;
  esac
done

if [ ! -x "$build/ktr620floor" ] || [ ! -x "$build/floor_upload_benchmark" ]; then
  echo "floor-upload-benchmark: building ktr620floor and floor_upload_benchmark in $build"
  source "$repo/scripts/compiler-cache.sh"
  cmake -S "$repo" -B "$build" --log-level=NOTICE "${compiler_cache[@]}"
  nice -n 10 cmake --build "$build" -j 2 --target ktr620floor floor_upload_benchmark
fi

# Under pg_virtualenv: this script again, inside the throwaway cluster.
if [ "$postgres" = 1 ] && [ -z "${KTR_FLOOR_BENCH_INSIDE:-}" ]; then
  if ! command -v pg_virtualenv > /dev/null; then
    echo "floor-upload-benchmark: --postgres needs pg_virtualenv; install postgresql (scripts/install-deps.sh)" >&2
    exit 1
  fi
  KTR_FLOOR_BENCH_INSIDE=1 exec pg_virtualenv -t "$0" --postgres "$stations" "$runs"
fi

work=$build/floor-upload-benchmark
rm -rf "$work"
mkdir -p "$work"
printf '[stations]\nbench = "floor-upload-benchmark-token"\n' > "$work/tokens.toml"
if [ "$postgres" = 1 ]; then
  createdb floor_upload_benchmark
  db=postgresql:///floor_upload_benchmark
  what="PostgreSQL (pg_virtualenv)"
else
  db=$work/floor.db
  what="SQLite ($db)"
fi

"$build/ktr620floor" serve --db "$db" --listen 127.0.0.1:0 --tokens "$work/tokens.toml" \
  > "$work/serve.out" 2> "$work/serve.err" &
server=$!
trap 'kill $server 2> /dev/null || true; wait $server 2> /dev/null || true' EXIT
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
  [ -n "$port" ] && break
  if ! kill -0 $server 2> /dev/null; then
    echo "floor-upload-benchmark: ktr620floor did not start:" >&2
    cat "$work/serve.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "floor-upload-benchmark: ktr620floor said nowhere that it listens; see $work/serve.err" >&2
  exit 1
fi

echo "floor-upload-benchmark: $stations stations x $runs runs onto $what, $(nproc) cores"
result=$("$build/floor_upload_benchmark" --port "$port" --token floor-upload-benchmark-token --station bench \
  --stations "$stations" --runs "$runs")
echo "$result"
rate=$(sed -n 's|.*: \([0-9]*\) runs/s.*|\1|p' <<< "$result")
p99=$(sed -n 's|.*p99 \([0-9.]*\) ms.*|\1|p' <<< "$result")
awk -v rate="$rate" -v p99="$p99" 'BEGIN {
  printf "goals: %s runs/s is %.2f x the 500 runs/s goal; p99 %s ms is %.2f x the 100 ms goal (below 1 meets it)\n",
         rate, rate / 500, p99, p99 / 100 }'
