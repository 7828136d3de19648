#!/usr/bin/env bash
# The TSan leg: the tests on a build with ThreadSanitizer, in build-tsan/;
# any report fails it.  Arguments go to ctest (e.g. -R Run) and choose the
# tests; without them every test runs but the rows left out below.
#
# A whole run of the utility takes many times its native time under
# ThreadSanitizer.  Of the tables of whole runs that compare what a run
# found of a fault in data (a word, a cell, a result bit: the fault changes
# the words compared, not which threads run or how they meet), and of the
# records tool's tables over whole runs (the tool has no threads: the run
# is only its input), the representative rows named below run here; the
# rows left out run in the Linux, Windows and ASan+UBSan legs.  Everything with threads runs whole
# here: the abort, the Ctrl-C matrix, stress and edges, the simulator's
# waits (interrupts, the stream, the link ports, a program that never
# answers), the fatal ends, the parallel boards and every other test.
# KTR_TSAN_WHOLE=1 runs the left-out rows too.
set -euo pipefail
# The fault matrix (tests/e2e/fault_rows.cc): every row but five of
# those that end with the verdict of errors (sdram_stuck_low_address_bits,
# fft_butterfly_cycles, fft_stuck_high_result_bits,
# dsp_stuck_low_counter_bits, pld_stuck_high_data_bits); the link ports'
# and the stream's rows all run.
fault_matrix=(driver_init_status driver_open_status identification_data dpram_present
  dpram_stuck_low_address_bits dsp_hung_programs host_port_stuck_low_address_bits
  internal_memory_bad_cells dpram_dead_words dpram_flaky_word host_signal_lose_every
  stream_capture_status stream_alloc_status stream_start_status stream_state_status
  stream_block_numbers_wrap internal_stuck_cells sdram_stuck_cells fft_stuck_low_result_bits
  links_missing_cables links_noisy_cables links_crossed_cables pld_stuck_low_data_bits)
# The records tool on the logs of a faulty run (record/record_e2e_test.cc):
# a verdict of errors and a test's fatal end.
record_of_faults=(internal_stuck_cells dpram_dead_words)
# The record of each kind of run (record/outcome_e2e_test.cc): a healthy
# run, a verdict of errors, a failed limit, a missing program, Ctrl-C,
# Ctrl-C after a failure, a killed run and a cut log.
record_outcome=(healthy internal_stuck_cells a_limit_failed missing_cfft1k ctrl_c
  ctrl_c_after_a_failure killed cut_log)

# The floor's pages in a browser (FloorPagesBrowser) do not run here: the
# 34 whole runs that fill its floor would each take many times their
# native time, and what it tests is the pages as a browser shows them,
# HTML made by one request's thread; the server's threads run under
# ThreadSanitizer in the floor's own end-to-end tests (FloorServerE2E).
# It runs in the Linux and ASan+UBSan legs.
export KTR_LEAVE_OUT=FloorPagesBrowser

leg=$(dirname "$0")/sanitizer-leg.sh
if [ $# -gt 0 ] || [ "${KTR_TSAN_WHOLE:-0}" = 1 ]; then
  exec "$leg" build-tsan thread "$@"
fi
join() { local IFS='|'; echo "$*"; }
export KTR_ONLY_ROWS="FaultMatrix.BrokenBoardDoesNotPass=$(join "${fault_matrix[@]}")
RecordOfFaults.FailingPhaseIsNamedWithItsErrorLines=$(join "${record_of_faults[@]}")
RecordOutcome.RecordSaysWhatTheRunWas=$(join "${record_outcome[@]}")"
exec "$leg" build-tsan thread
