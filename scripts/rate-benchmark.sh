#!/usr/bin/env bash
# Rate benchmark: runs the exchange rate measurements and the host stream
# test of the built utility on simulated boards whose every path is
# described at 10, 20, 50, 100, 200 and 500 MB/s, and prints for each of the
# eleven figures the rate the utility reports over the described rate.
# With -r N each board is run N times and the median ratio is shown; with -w
# the Windows build (build-win/ktr620test.exe and kxl.dll) runs under Wine
# instead of the Linux build.  Not a pass/fail test: the ratios should lie
# within 0.97 to 1.03; the utility's millisecond clock limits the shortest
# measurements (1 MB at 500 MB/s takes 2 ms).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=1
windows=0
rates=(${RATES:-10 20 50 100 200 500})
while getopts "r:w" option; do
  case $option in
    r) runs=$OPTARG ;;
    w) windows=1 ;;
    *) echo "usage: $0 [-r runs] [-w]" >&2; exit 2 ;;
  esac
done
if ((windows)); then
  cmake -S "$repo" -B "$repo/build-win" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$repo/build-win" -j 2 --target ktr620test kxl >/dev/null
else
  cmake -S "$repo" -B "$repo/build" >/dev/null
  cmake --build "$repo/build" -j 2 --target ktr620test kxl >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ktr620-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ((windows)); then
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
  if [[ ! -x $wine || ! -x $wineserver ]]; then
    echo "rate-benchmark: no Wine found (wine64 or wine on PATH, or /usr/lib/wine/wine64);" \
      "scripts/install-windows-deps.sh installs it" >&2
    exit 1
  fi
  # A Wine prefix of its own, in the work folder, with its server kept up
  # between the runs and ended at the exit.  The utility runs with a Russian
  # locale, as on the test PC; this script's own tools keep theirs.
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir "$WINEPREFIX"
  trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
  "$wineserver" -p
  if ! LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 timeout 300 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 </dev/null; then
    cat "$work/wineboot.log" >&2
    echo "rate-benchmark: wineboot failed to prepare the Wine prefix $WINEPREFIX (its output above)" >&2
    exit 1
  fi
fi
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
    if ((windows)); then
      # Wine's drive Z: is the root of this machine.
      (cd "$work" && KXLSIM_BOARD="Z:${work//\//\\}\\board.toml" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
        "$wine" "$repo/build-win/ktr620test.exe" </dev/null >/dev/null 2>&1)
    else
      (cd "$work" && KXLSIM_BOARD="$work/board.toml" "$repo/build/ktr620test" </dev/null >/dev/null)
    fi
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
