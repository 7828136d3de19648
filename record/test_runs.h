// Hand-made records for the tests of the outputs (JUnit XML, summary): a
// healthy run and the ways a run goes wrong, built without any log.
#ifndef RECORD_TEST_RUNS_H
#define RECORD_TEST_RUNS_H

#include <string>

#include "record/record.h"

namespace record::test_runs {

// Every phase passed, with a value for every measurement; `serial` such as
// "00042", `board` the slot (none for protocol.log).
RunRecord healthy(const std::string& serial = "00042", std::optional<int> board = 1,
                  const std::string& start = "2026-12-17T08:05:09");

// The phase `name` of `r`.
Phase& phase_of(RunRecord& r, const std::string& name);

// `r` ended with its error verdict: the phase `name` failed with `lines`
// (placed in the screen log).
void fail(RunRecord& r, const std::string& name, const std::vector<std::string>& lines);

// `r` ended without a verdict while the phase `name` was under way (or,
// with under_way false, just before it): the phases after it not reached.
void abort_at(RunRecord& r, const std::string& name, bool under_way = true);

}  // namespace record::test_runs

#endif
