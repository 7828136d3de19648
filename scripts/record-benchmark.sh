#!/usr/bin/env bash
# The benchmark of ktr620record's summary: how long summarising an archive
# of many runs takes on one core, and its peak memory, against the goal of
# 100,000 runs in under 10 s with memory that does not grow with the runs
# beyond the summary's rows.
#
#     scripts/record-benchmark.sh [RUNS]        # RUNS: 100000 unless given
#
# 1. Builds ktr620test, the simulated board and ktr620record in build/ if
#    they are missing.
# 2. Runs ktr620test on the simulated board (as scripts/demo.sh does, every
#    key answered) once healthy and once with each of a few faults, and keeps
#    each run's pair of logs (build/record-benchmark/templates/, kept for the
#    next time; delete it to make them afresh).
# 3. Writes an archive of RUNS run directories (build/record-benchmark/
#    archive-RUNS/, kept too) from those logs: mostly healthy runs, some of
#    each fault and some logs cut short; each run gets its own serial number
#    (the line "Серийный номер - %05ld", Windows-1251, in both logs) and
#    slot (protoc1.log ... protoc8.log), and its exchange and stream rates
#    are scaled by a random factor (about 3 %) so that the plots show a
#    spread.  Every other byte is the simulator's.
# 4. Times `ktr620record --limits LIMITS --summary OUT ARCHIVE` on one core
#    (taskset -c with the first processor it may use) three times and prints the times, the peak memory and
#    the ratio of the best time to the 10 s goal, and beside them the time
#    of only reading the same files (tar into a pipe), the floor the
#    machine's file system sets.  The archive was just written or read, so
#    it is in the page cache: the figure is the tool's own time, not the
#    disk's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100000}
case $runs in
  '' | *[!0-9]*) echo "record-benchmark: RUNS must be a number of runs, e.g. 100000; got '$runs'" >&2; exit 1 ;;
esac
if [ "$runs" -gt 100000 ]; then
  echo "record-benchmark: at most 100000 runs (the serial numbers have five digits); got $runs" >&2
  exit 1
fi
build=$repo/build
work=$build/record-benchmark
goal_seconds=10

if [ ! -x "$build/ktr620test" ] || [ ! -x "$build/ktr620record" ] || ! ls "$build"/libkxl.so* > /dev/null 2>&1; then
  echo "record-benchmark: building ktr620test, the simulated board and ktr620record in $build"
  cmake -S "$repo" -B "$build" --log-level=NOTICE
  cmake --build "$build" -j "${KTR_BUILD_JOBS:-$(nproc)}" --target ktr620test kxl ktr620record
fi

# --- 2. real logs of the simulator ------------------------------------------
templates=$work/templates
declare -A boards=(
  [healthy]=''
  [pld_stuck_bit]=$'[pld]\nstuck_low_data_bits = 0x10'
  [sdram_address_bit]=$'[sdram]\nstuck_low_address_bits = 0x100'
  [missing_link_cable]=$'[links]\nmissing_cables = ["1-2"]'
  [slow_fft]=$'[fft]\nbutterfly_cycles = 3'
)
for name in "${!boards[@]}"; do
  [ -s "$templates/$name/protoc1.log" ] && continue
  echo "record-benchmark: running ktr620test on the simulated board ($name) for its logs"
  dir=$work/make-$name
  rm -rf "$dir"
  mkdir -p "$dir" "$templates/$name"
  cp -r "$repo/dsp_app" "$dir/dsp_app"
  cp "$repo/docs/check1.cfg" "$dir/check1.cfg"
  if [ -n "${boards[$name]}" ]; then
    printf '%s\n' "${boards[$name]}" > "$dir/board.toml"
    export KXLSIM_BOARD=$dir/board.toml
  else
    unset KXLSIM_BOARD
  fi
  (cd "$dir" && timeout 600 "$build/ktr620test" < <(yes) > console.txt 2>&1) || true
  unset KXLSIM_BOARD
  if [ ! -s "$dir/protoc1.log" ] || [ ! -s "$dir/screen1.log" ]; then
    echo "record-benchmark: the run on the board '$name' left no logs in $dir; see $dir/console.txt" >&2
    exit 1
  fi
  cp "$dir/protoc1.log" "$dir/screen1.log" "$templates/$name/"
  rm -rf "$dir"
done

# --- 3. the archive -----------------------------------------------------------
archive=$work/archive-$runs
if [ ! -e "$archive/.complete" ]; then
  echo "record-benchmark: writing $runs runs into $archive"
  rm -rf "$archive"
  python3 - "$templates" "$archive" "$runs" <<'EOF'
import os, random, re, sys

templates, archive, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
serial_line = re.compile("Серийный номер - [0-9]{5}".encode("cp1251"))
serial_text = "Серийный номер - %05d".encode("cp1251")
rate = re.compile(rb"([0-9]+\.[0-9]{6})( MB/.)")

def load(name):
    with open(os.path.join(templates, name, "protoc1.log"), "rb") as f:
        protocol = f.read()
    with open(os.path.join(templates, name, "screen1.log"), "rb") as f:
        screen = f.read()
    return protocol, screen

# Mostly healthy runs; of every 100, two of each fault and two cut short.
kinds = ["healthy"] * 90 + ["pld_stuck_bit", "sdram_address_bit", "missing_link_cable", "slow_fft"] * 2 + ["cut"] * 2
logs = {k: load(k) for k in set(kinds) if k != "cut"}
random.seed(620)

def varied(data, serial, factors):
    data = serial_line.sub(serial_text % serial, data)
    i = iter(factors)
    return rate.sub(lambda m: b"%.6f%s" % (float(m.group(1)) * next(i, 1.0), m.group(2)), data)

for n in range(runs):
    kind = kinds[n % len(kinds)]
    protocol, screen = logs["healthy" if kind == "cut" else kind]
    factors = [random.gauss(1.0, 0.03) for _ in range(16)]
    protocol, screen = varied(protocol, n, factors), varied(screen, n, factors)
    if kind == "cut":  # a log cut short: the run has no verdict
        at = random.randrange(len(protocol) // 3, len(protocol) - 60)
        protocol, screen = protocol[:at], screen[: at * len(screen) // len(protocol)]
    board = n % 8 + 1
    d = os.path.join(archive, "%03d" % (n // 1000), "run%05d" % n)
    os.makedirs(d)
    with open(os.path.join(d, "protoc%d.log" % board), "wb") as f:
        f.write(protocol)
    with open(os.path.join(d, "screen%d.log" % board), "wb") as f:
        f.write(screen)
open(os.path.join(archive, ".complete"), "w").close()
EOF
fi

# --- 4. the summary, timed ----------------------------------------------------
limits=$work/limits.toml
cat > "$limits" << 'EOF'
# Limits the benchmark's summary draws (an example of a test floor's).
[host_port_write]
min = 32.5
[host_port_read]
min = 20.0
[dpram_write]
min = 38.0
[dpram_read]
min = 27.0
[fifo_bus_read]
min = 86.0
[fifo_bus_write]
min = 85.0
[fifo_link_read]
min = 52.5
[fifo_link_write]
min = 56.0
[put_msg]
min = 16.0
[get_msg]
min = 13.0
[stream_rate]
min = 100.0
[fft_cycles]
max = 12000
EOF
out=$work/summary
# One core: the first of those this script may run on.
one_core=()
command -v taskset > /dev/null && one_core=(taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')")
echo "record-benchmark: ${one_core[*]:+${one_core[*]} }ktr620record --limits $limits --summary $out $archive (three times)"
# timed FILE COMMAND...: runs COMMAND and writes "seconds cpu-seconds
# peak-KiB" into FILE (cpu and peak "-" without GNU time).
timed() {
  local file=$1 rc=0
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %U %S %M" -o "$file.raw" "$@" || rc=$?
    # (its first line says so when the command exits with a code)
    awk 'END { printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$file.raw" > "$file"
  else
    local start
    start=$(date +%s.%N)
    "$@" || rc=$?
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f - -\n", b - a }' > "$file"
  fi
  return $rc
}
# Three runs: the machine's other work shows as spread; the best is the
# tool's own time.
times=() cpus=() peak_kb=0
for round in 1 2 3; do
  rm -rf "$out"
  status=0
  timed "$work/time.txt" "${one_core[@]}" "$build/ktr620record" --limits "$limits" --summary "$out" "$archive" ||
    status=$?
  # 1: a run failed, 2: a run has no verdict: both expected in this archive.
  if [ "$status" -gt 2 ]; then
    echo "record-benchmark: ktr620record failed (exit code $status)" >&2
    exit 1
  fi
  read -r seconds cpu kb < "$work/time.txt"
  times+=("$seconds")
  cpus+=("$cpu")
  [ "$kb" != - ] && [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done
best=$(printf '%s\n' "${times[@]}" | sort -g | head -1)
# What the machine's file system costs for the same files: reading each of
# them once into a pipe (tar), on the same core, with nothing made of them.
start=$(date +%s.%N)
"${one_core[@]}" sh -c 'tar -cf - -C "$1" . | cat > /dev/null' sh "$archive"
read_only=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
rows=$(($(wc -l < "$out/summary.csv") - 1))
echo
echo "runs summarised:  $rows (summary.csv rows)"
echo "time:             ${times[*]} s on one core (of it on the processor, user and system: ${cpus[*]} s)"
echo "reading alone:    $read_only s (tar of the same files into a pipe, the same core: what the file system costs here)"
[ "$peak_kb" -gt 0 ] && echo "peak memory:      $((peak_kb / 1024)) MiB"
awk -v s="$best" -v g="$goal_seconds" 'BEGIN { printf "ratio to goal:    %.2f (best time / %d s; below 1 meets it)\n", s / g, g }'
echo "summary:          $out/summary.html, $out/summary.csv"
