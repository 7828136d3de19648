#!/usr/bin/env bash
# Rate benchmark: runs the exchange rate measurements and the host stream
# test of the built utility on simulated boards whose every path is
# described at 10, 20, 50, 100, 200 and 500 MB/s, and prints for each of the
# eleven figures the rate the utility reports over the described rate.
# With -r N each board is run N times and the median ratio is shown.  Not a
# pass/fail test: the ratios should lie within 0.97 to 1.03; the utility's
# millisecond clock limits the shortest measurements (1 MB at 500 MB/s
# takes 2 ms).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=1
rates=(${RATES:-10 20 50 100 200 500})
while getopts "r:" option; do
  case $option in
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-r runs]" >&2; exit 2 ;;
  esac
done
cmake -S "$repo" -B "$repo/build" >/dev/null
cmake --build "$repo/build" -j 2 --target ktr620test kxl >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$repo/dsp_app" "$work/dsp_app"
for key in HOST HSTREAM INTERRUPTS SDRAM FFTTIME EXTLINKS PLD; do
  on=0; case $key in HOST|HSTREAM) on=1 ;; esac
  printf '[%s START]\nCHECK=%s\n[%s END]\n' "$key" "$on" "$key"
done > "$work/check1.cfg"

# The eleven figures of one run, in the order of the protocol log.
figures() {
  iconv -f CP1251 -t UTF-8 "$work/protoc1.log" | grep -o '[-0-9.infa]* MB/c' | cut -d' ' -f1
}

printf '%-8s' "MB/s"
for name in hp-wr hp-rd dp-wr dp-rd fifo-rd fifo-wr link-rd link-wr putMsg getMsg stream; do
  printf '%8s' "$name"
done
echo
for rate in "${rates[@]}"; do
  {
    echo "[rates]"
    for path in host_port_write host_port_read dpram_write dpram_read fifo_bus_read \
                fifo_bus_write fifo_link_read fifo_link_write message_put message_get stream; do
      echo "$path = $rate"
    done
  } > "$work/board.toml"
  : > "$work/ratios"
  for ((run = 0; run < runs; ++run)); do
    (cd "$work" && KXLSIM_BOARD="$work/board.toml" "$repo/build/ktr620test" </dev/null >/dev/null)
    figures | awk -v rate="$rate" '{ printf "%s%.3f", (NR > 1 ? " " : ""), $1 / rate } END { print "" }' \
      >> "$work/ratios"
  done
  # The median of each column over the runs.
  awk -v rate="$rate" '
    { for (i = 1; i <= NF; ++i) value[i, NR] = $i; columns = NF; rows = NR }
    END {
      printf "%-8s", rate
      for (i = 1; i <= columns; ++i) {
        n = 0
        for (r = 1; r <= rows; ++r) sorted[++n] = value[i, r]
        for (a = 1; a <= n; ++a) for (b = a + 1; b <= n; ++b)
          if (sorted[b] + 0 < sorted[a] + 0) { t = sorted[a]; sorted[a] = sorted[b]; sorted[b] = t }
        printf "%8s", sorted[int((n + 1) / 2)]
      }
      print ""
    }' "$work/ratios"
done
