#!/usr/bin/env bash
# The fuzzing leg: builds the libFuzzer targets of fuzz/ with Debian's
# clang-16, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/,
# runs each on its seed and regression inputs once, then fuzzes each for
# FUZZ_SECONDS (default 60) and prints its executions and crashes, as many
# targets at once as there are processors (KTR_FUZZ_JOBS).  A failing input
# is left in build-fuzz/artifacts/; the leg then fails.
# Arguments: the targets to run (default all: selection id_records description record).
# KTR_BUILD_JOBS, KTR_BUILD_NICE and KTR_TEST_LOCK (held while fuzzing) as
# in scripts/test.sh; KTR_BUILD_ONLY=1 builds and stops there, and two
# builds of build-fuzz/ take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
seconds=${FUZZ_SECONDS:-60}
cc=${KTR_CLANG:-clang-16}
if ! command -v "$cc" >/dev/null || ! command -v "${cc/clang/clang++}" >/dev/null; then
  echo "fuzz: $cc is not installed; scripts/install-sanitizer-deps.sh installs it" >&2
  exit 1
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(selection id_records description record)

mkdir -p build-fuzz
(
  flock 7  # one build of the folder at a time (.ci/run builds it ahead)
  cmake -S . -B build-fuzz -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="${cc/clang/clang++}" \
    -DKTR_SANITIZE=address,undefined -DKTR_FUZZ=ON -DBUILD_TESTING=OFF "${compiler_cache[@]}"
  nice -n "${KTR_BUILD_NICE:-0}" cmake --build build-fuzz -j "${KTR_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
) 7>build-fuzz/.build-lock
[ "${KTR_BUILD_ONLY:-0}" != 1 ] || exit 0

if [ -n "${KTR_TEST_LOCK:-}" ]; then
  exec 8>>"$KTR_TEST_LOCK"  # held until the script ends; the fuzzers leave nothing running
  flock 8
fi
symbolizer=/usr/lib/llvm-${cc#clang-}/bin/llvm-symbolizer
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:external_symbolizer_path=$symbolizer
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:external_symbolizer_path=$symbolizer
artifacts=build-fuzz/artifacts
mkdir -p "$artifacts"
# fuzz_one NAME: its seeds once, then fuzzing; its line of the summary in
# build-fuzz/NAME.summary; fails on a failing input.
fuzz_one() {
  local name=$1
  local fuzzer=build-fuzz/fuzz_$name seeds=(fuzz/corpus/$name)
  [ -d fuzz/regressions/$name ] && seeds+=(fuzz/regressions/$name)
  local options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-")
  [ -f fuzz/$name.dict ] && options+=(-dict=fuzz/$name.dict)
  local log=build-fuzz/$name.log summary=build-fuzz/$name.summary

  echo "fuzz: $name: the seed and regression inputs once"
  if ! "$fuzzer" -runs=0 "${options[@]}" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $name fails on a seed or regression input (above)" >&2
    echo "$name: fails on a seed or regression input" >"$summary"
    return 1
  fi

  echo "fuzz: $name: fuzzing for $seconds s"
  local work=build-fuzz/corpus/$name  # new inputs go here, not into the repo's seeds
  mkdir -p "$work"
  local before result=0 runs rate crashes
  before=$(ls "$artifacts" | grep -c "^$name-" || true)
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" "$work" "${seeds[@]}" \
    >"$log" 2>&1 || result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  crashes=$(( $(ls "$artifacts" | grep -c "^$name-" || true) - before ))
  echo "$name: ${runs:-?} executions (${rate:-?}/s), $(ls "$work" | wc -l) inputs in its corpus, $crashes crashes" \
    >"$summary"
  if [ "$result" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    grep -E '^(==|SUMMARY|.*runtime error)' "$log" | head -n 20 >&2 || true
    echo "fuzz: $name found a failing input (exit $result); see $log and $artifacts/" >&2
    return 1
  fi
}

rm -f build-fuzz/*.summary
status=0
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "${KTR_FUZZ_JOBS:-$(nproc)}" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
for _ in $(seq "$running"); do
  wait -n || status=1
done
summary=()
for name in "${targets[@]}"; do
  summary+=("$(cat "build-fuzz/$name.summary" 2>/dev/null || echo "$name: no summary")")
done
printf 'fuzz: %s\n' "${summary[@]}"
exit $status
