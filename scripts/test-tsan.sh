#!/usr/bin/env bash
# The TSan leg: the tests on a build with ThreadSanitizer, in build-tsan/;
# any report fails it.  Arguments go to ctest (e.g. -R Run) and choose the
# tests; without them every test runs but the rows left out below.
#
# A whole run of the utility takes many times its native time under
# ThreadSanitizer.  Of the tables of whole runs that compare what a run
# found of a fault in data (a word, a cell, a result bit: the fault changes
# the words compared, not which threads run or how they meet), a
# representative row of each test runs here; the rows left out run in the
# Linux, Windows and ASan+UBSan legs.  Everything with threads runs whole
# here: the abort, the Ctrl-C matrix, stress and edges, the simulator's
# waits (interrupts, the stream, the link ports, a program that never
# answers), the fatal ends, the parallel boards and every other test.
# KTR_TSAN_WHOLE=1 runs the left-out rows too.
set -euo pipefail
# The fault matrix (tests/e2e/fault_matrix_test.cc): of the rows that end
# with the verdict of errors, internal_stuck_cells, sdram_stuck_cells,
# fft_stuck_low_result_bits and pld_stuck_low_data_bits run (and the link
# ports' and the stream's rows, all of them).
fault_matrix_left_out=(sdram_stuck_low_address_bits fft_butterfly_cycles fft_stuck_high_result_bits
  dsp_stuck_low_counter_bits pld_stuck_high_data_bits)
# The records tool on the logs of a faulty run (record/record_e2e_test.cc):
# the tool itself has no threads; internal_stuck_cells (a verdict of
# errors) and dpram_dead_words (a test's fatal end) run.
record_of_faults_left_out=(sdram_stuck_cells fft_stuck_low_result_bits links_missing_cables
  pld_stuck_low_data_bits)

leg=$(dirname "$0")/sanitizer-leg.sh
if [ $# -gt 0 ] || [ "${KTR_TSAN_WHOLE:-0}" = 1 ]; then
  exec "$leg" build-tsan thread "$@"
fi
join() { local IFS='|'; echo "$*"; }
left_out="^(Faults/FaultMatrix\.BrokenBoardDoesNotPass/($(join "${fault_matrix_left_out[@]}"))"
left_out+="|Faults/RecordOfFaults\.FailingPhaseIsNamedWithItsErrorLines/($(join "${record_of_faults_left_out[@]}")))$"
echo "test-tsan: left out here (they run in the other legs): the fault matrix's rows" \
  "${fault_matrix_left_out[*]}; the records' rows ${record_of_faults_left_out[*]}"
exec "$leg" build-tsan thread -E "$left_out"
