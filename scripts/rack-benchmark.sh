#!/usr/bin/env bash
# Rack benchmark: N = 1, 2, 4 and 8 boards tested at once, as on a test PC
# that holds eight boards.  Every run is a whole run of the built utility
# (every test on, the cable prompts answered), one per board number (-B1 to
# -BN), all from one working directory on one rack of simulated boards that
# have the default rates.  For each N it prints
#   - per figure (the ten exchange rates and the stream), the median and the
#     minimum over the runs of the reported rate over the described rate;
#   - the slowest run's wall time over one board's (the N = 1 run of the
#     same round);
#   - the CPU seconds a run spends (user + system, median) and that as a
#     share of its wall time.
# Then a whole run on a board whose every rate is 100 times the default:
# its wall time.  With -r R every N is run R times (rounds) and the medians
# over the rounds are shown.  Not a pass/fail test: the machine's other load
# shows in every figure, so the load average is printed before and after.
#
# usage: scripts/rack-benchmark.sh [-r rounds] [-n "1 2 4 8"] [-k]
#   -k keeps the working directory (its path is printed) for a look at the logs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=1
counts="1 2 4 8"
keep=0
while getopts "r:n:k" option; do
  case $option in
    r) rounds=$OPTARG ;;
    n) counts=$OPTARG ;;
    k) keep=1 ;;
    *) echo "usage: $0 [-r rounds] [-n \"1 2 4 8\"] [-k]" >&2; exit 2 ;;
  esac
done
for n in $counts; do
  case $n in
    [1-8]) ;;
    *) echo "rack-benchmark: -n \"$counts\": each count must be 1 to 8 (a PC holds eight boards)" >&2; exit 2 ;;
  esac
done
cmake -S "$repo" -B "$repo/build" >/dev/null
cmake --build "$repo/build" -j 2 --target ktr620test kxl >/dev/null
bin="$repo/build/ktr620test"

work=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-rack.XXXXXX")
if ((keep)); then echo "rack-benchmark: working directory $work"; else trap 'rm -rf "$work"' EXIT; fi

# The described rates, in the order the protocol log reports them (the
# defaults of docs/simulator.md): host port write and read, DPRAM write and
# read, FIFO read and write over the bus and over the link interface,
# KXL_putMsg, KXL_getMsg, the stream.
names=(hp-wr hp-rd dp-wr dp-rd fifo-rd fifo-wr link-rd link-wr putMsg getMsg stream)
keys=(host_port_write host_port_read dpram_write dpram_read fifo_bus_read fifo_bus_write
      fifo_link_read fifo_link_write message_put message_get stream)
described=(36 22 42 30 96 104 58 62 18 15 112)

mkdir -p "$work/rack" "$work/fast"
for n in 1 2 3 4 5 6 7 8; do
  printf '[info]\nserial = %d\n' $((100 + n)) > "$work/rack/board$n.toml"
done
{
  echo "[sdram]"
  echo "rate_mbps = 40000"
  echo "[rates]"
  for i in "${!keys[@]}"; do echo "${keys[$i]} = $((100 * ${described[$i]}))"; done
} > "$work/fast/board1.toml"

# One round's working directory: the programs and every test switched on.
fresh_directory() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -r "$repo/dsp_app" "$work/run/dsp_app"
  for n in 1 2 3 4 5 6 7 8; do cp "$repo/docs/check1.cfg" "$work/run/check$n.cfg"; done
}

# One whole run of board $1 on the rack $2, its results under $3: the
# console (console), the wall and CPU seconds (time: real user system).
# The operator's three cable keys are typed once the console shows the
# first cable prompt (typed earlier, the stream test would take them).
cable_prompt="Соедините кабелем линк 1 и линк 2"
run_board() {
  local n=$1 rack=$2 out=$3
  mkfifo "$out.keys"
  {
    {
      TIMEFORMAT='%R %U %S'
      time (cd "$work/run" && KXLSIM_BOARD="$rack" "$bin" "-B$n" <"$out.keys" 2>"$out.stderr")
    } 2>"$out.time"
  } | tee "$out.console" | {
    exec 3>"$out.keys"
    grep -q -m1 -F "$cable_prompt" || true
    printf 123 >&3 2>/dev/null || true
    exec 3>&-
    cat >/dev/null
  }
  rm -f "$out.keys"
}

# The eleven figures of run $1 (its protocol log), as ratios to the described rates.
ratios() {
  iconv -f CP1251 -t UTF-8 "$work/run/protoc$1.log" | grep -o '[-0-9.infa]* MB/c' | cut -d' ' -f1 |
    awk -v described="${described[*]}" '
      BEGIN { split(described, d, " ") }
      { printf "%s%.3f", (NR > 1 ? " " : ""), $1 / d[NR] } END { print "" }'
}

median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (!NR) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
minimum() { sort -g | head -n1; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
results="$work/results"
mkdir -p "$results"
for ((round = 1; round <= rounds; ++round)); do
  for count in $counts; do
    fresh_directory
    dir="$results/r$round-n$count"
    mkdir -p "$dir"
    for ((n = 1; n <= count; ++n)); do run_board "$n" "$work/rack" "$dir/$n" & done
    wait
    for ((n = 1; n <= count; ++n)); do
      if ! grep -q . "$work/run/protoc$n.log" 2>/dev/null || [ "$(ratios "$n" | wc -w)" -ne 11 ]; then
        echo "rack-benchmark: board $n of $count (round $round) did not report eleven rates;" \
             "its console is in $dir/$n.console (rerun with -k to keep it)" >&2
        cat "$dir/$n.stderr" >&2
        exit 1
      fi
      ratios "$n" > "$dir/$n.ratios"
    done
  done
  fresh_directory
  run_board 1 "$work/fast" "$results/r$round-fast"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# One board's wall time in a round: its N = 1 run, else the fastest run of its smallest N.
one_board_wall() {
  local round=$1 first
  first=$(echo $counts | tr ' ' '\n' | sort -n | head -n1)
  cut -d' ' -f1 "$results/r$round-n$first"/*.time | sort -g | head -n1
}

echo
printf '%-22s' "boards at once"
for count in $counts; do printf '%14s' "$count"; done
echo
printf '%-22s' "reported / described"
for count in $counts; do printf '%14s' "median   min"; done
echo
for i in "${!names[@]}"; do
  printf '%-22s' "${names[$i]} (${described[$i]} MB/s)"
  for count in $counts; do
    column=$(cat "$results"/r*-n"$count"/*.ratios | awk -v i=$((i + 1)) '{ print $i }')
    printf '%8s %5s' "$(median <<<"$column")" "$(minimum <<<"$column")"
  done
  echo
done
printf '%-22s' "slowest / one board"
for count in $counts; do
  for ((round = 1; round <= rounds; ++round)); do
    slowest=$(cut -d' ' -f1 "$results/r$round-n$count"/*.time | sort -g | tail -n1)
    awk -v a="$slowest" -v b="$(one_board_wall "$round")" 'BEGIN { printf "%.2f\n", a / b }'
  done | median | xargs printf '%14s'
done
echo
printf '%-22s' "wall s per run"
for count in $counts; do
  cut -d' ' -f1 "$results"/r*-n"$count"/*.time | median | xargs printf '%14s'
done
echo
printf '%-22s' "CPU s per run"
for count in $counts; do
  awk '{ printf "%.2f\n", $2 + $3 }' "$results"/r*-n"$count"/*.time | median | xargs printf '%14s'
done
echo
printf '%-22s' "CPU / wall"
for count in $counts; do
  awk '{ printf "%.3f\n", ($2 + $3) / $1 }' "$results"/r*-n"$count"/*.time | median | xargs printf '%14s'
done
echo
echo
echo "board with every rate 100 times the default, one whole run (median of $rounds):"
echo "  wall $(cut -d' ' -f1 "$results"/r*-fast.time | median) s," \
     "CPU $(awk '{ printf "%.2f\n", $2 + $3 }' "$results"/r*-fast.time | median) s"
