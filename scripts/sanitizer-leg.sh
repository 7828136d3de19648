#!/usr/bin/env bash
# One sanitizer leg: builds everything (the utility, libkxl.so, the tests)
# with Debian's clang-16 and -fsanitize=$2 in the build dir $1, then runs
# every test there.  The end-to-end tests compare the utility's console
# byte for byte, so the sanitizers write their reports into files under
# $1/sanitizer-reports/ and end the process with exit code 66; the leg
# fails when any test fails or any report was written.
#   scripts/sanitizer-leg.sh build-asan address,undefined
# KTR_BUILD_JOBS, KTR_TEST_JOBS, KTR_BUILD_NICE and KTR_TEST_LOCK as in
# scripts/test.sh.  KTR_ONLY_ROWS, if given, holds the rows of tables of
# cases that alone run of their table, one table a word:
# "Suite.Test=row|row ..." (the table's other rows are left out, by name,
# once the build has listed them).  KTR_LEAVE_OUT, if given, names whole
# tests left out (one a word).  KTR_BUILD_ONLY=1 builds and stops there;
# two builds of one folder take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
dir=$1 sanitize=$2
cc=${KTR_CLANG:-clang-16}
if ! command -v "$cc" >/dev/null || ! command -v "${cc/clang/clang++}" >/dev/null; then
  echo "sanitizer-leg: $cc is not installed; scripts/install-sanitizer-deps.sh installs it" >&2
  exit 1
fi
mkdir -p "$dir"
(
  flock 7  # one build of the folder at a time (.ci/run builds it ahead)
  cmake -S . -B "$dir" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="${cc/clang/clang++}" \
    -DKTR_SANITIZE="$sanitize" "${compiler_cache[@]}"
  nice -n "${KTR_BUILD_NICE:-0}" cmake --build "$dir" -j "${KTR_BUILD_JOBS:-$(nproc)}"
) 7>"$dir/.build-lock"
[ "${KTR_BUILD_ONLY:-0}" != 1 ] || exit 0

reports=$PWD/$dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
common="log_path=$reports/report:exitcode=66:print_stacktrace=1"
symbolizer=/usr/lib/llvm-${cc#clang-}/bin/llvm-symbolizer
[ -x "$symbolizer" ] && common+=":external_symbolizer_path=$symbolizer"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="$common:halt_on_error=1"
export LSAN_OPTIONS="$common"
export TSAN_OPTIONS="$common:halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

# The table's rows not named, as one -E pattern with what the caller gave.
only_rows=()
for table in ${KTR_ONLY_ROWS:-}; do
  name=${table%%=*} keep="|${table#*=}|" found="|"
  while read -r test; do
    row=${test##*/}
    found+="$row|"
    [[ $keep == *"|$row|"* ]] || only_rows+=("$test")
  done < <(ctest --test-dir "$dir" -N | sed -n "s|^ *Test *#[0-9]*: \([^ ]*/${name//./\\.}/[^ ]*\).*|\1|p")
  for row in ${keep//|/ }; do
    if [[ $found != *"|$row|"* ]]; then
      echo "sanitizer-leg: $name has no row $row (KTR_ONLY_ROWS): name one of its rows" >&2
      exit 1
    fi
  done
done
# The list is read whole first: grep -q stops reading at its match, and
# ctest, cut off mid-list, would fail the pipe (pipefail).
listed=$(ctest --test-dir "$dir" -N)
for test in ${KTR_LEAVE_OUT:-}; do
  if grep -q "^ *Test *#[0-9]*: $test\$" <<<"$listed"; then
    only_rows+=("$test")
  else
    echo "sanitizer-leg: this build has no test $test (KTR_LEAVE_OUT; the build's warnings say why)"
  fi
done
ctest_args=("${@:3}")
if [ ${#only_rows[@]} -gt 0 ]; then
  pattern=$(IFS='|'; echo "${only_rows[*]}")
  pattern=${pattern//./\.}
  echo "sanitizer-leg: ${#only_rows[@]} rows left out here (they run in the other legs): ${only_rows[*]}"
  ctest_args=(-E "^(${pattern})( |\$)" "${@:3}")  # a name may go on with " # GetParam() = ..."
fi

status=0
${KTR_TEST_LOCK:+flock -o "$KTR_TEST_LOCK"} ctest --test-dir "$dir" --output-on-failure -j "${KTR_TEST_JOBS:-$(nproc)}" --timeout 900 "${ctest_args[@]}" || status=1
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitizer-leg: the sanitizers reported in $dir/sanitizer-reports/:" >&2
  for report in "$reports"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit $status
