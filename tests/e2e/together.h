// Several runs of the utility at once, in one working directory: all are
// started (forked) first, then fed their keys and read until all have
// ended.
#ifndef TESTS_E2E_TOGETHER_H
#define TESTS_E2E_TOGETHER_H

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

// Runs every setup at once in `root`/work (which must hold what the runs
// need), each with the board description or rack `board` and the trace
// file `root`/sim/trace<i>.log, i counting from 1.  Of each setup it uses
// args, env, keys and keysAfter; with `closeConsole` nobody reads a run's
// console: its reading end is closed before the run writes anything.
std::vector<RunResult> runTogether(const std::vector<RunSetup>& setups, const std::string& root,
                                   const std::string& board, bool closeConsole = false);

#endif
