// The fault matrix's rows: for every fault key of the simulated board, a
// board with that fault, the operator's keys and how a whole run on it
// (every test selected) ends.  One list, used by the fault matrix
// (fault_matrix_test.cc), which checks each run's ending and finding, and
// by the floor's filler (floor_fill.cc), which runs the same runs through
// the station into a floor.
#ifndef TESTS_E2E_FAULT_ROWS_H
#define TESTS_E2E_FAULT_ROWS_H

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

namespace faults {

enum class Ending {
    Errors,      // the verdict of errors with this many errors
    Fatal,       // exit code 255 with the board left open (a test's own fatal end)
    Aborted,     // exit code 255 through the abort path (start-up failure: key prompt, close, cleanup)
    CtrlC,       // waits without limit; a Ctrl-C once the trace holds `waitsAfter` ends it cleanly
    Reported,    // the test counts nothing by design: successful verdict, the finding line is there
    Undetected,  // no test of the run can see it: the run passes (a false pass, kept in view here)
};

enum class Channel { Console, Screen, Protocol };

struct FaultRow {
    const char* name = "";
    texts::BoardKeys board = {};  // the fault key, the keys that refine it, and any other the row needs
    Ending ending = Ending::Errors;
    int errors = 0;  // Ending::Errors
    Channel where = Channel::Protocol;
    std::string finding = "";                          // the line that shows the test that should find it did
    std::string keys = texts::kCableKeys;              // operator keys ...
    std::string keysAfter = texts::kFirstCablePrompt;  // ... typed once the console shows this
    std::string waitsAfter = "";  // Ending::CtrlC: the trace text after which the run waits
};

// Every row, one per fault key of the simulator's key table.
const std::vector<FaultRow>& faultRows();

// The run of a row: the test board with the row's fault, every test
// selected, the row's keys once the console shows its prompt; a run that
// waits without limit gets Ctrl-C once the trace holds `waitsAfter`.
RunSetup faultRun(const FaultRow& row);

void PrintTo(const FaultRow& row, std::ostream* out);

}  // namespace faults

#endif
