// Small runs' logs for the floor's tests, made from the utility's own
// message definitions as the utility writes them: each (serial, moment)
// gives other bytes, so a test can make as many distinct runs as it needs.
#ifndef FLOOR_TEST_LOGS_H
#define FLOOR_TEST_LOGS_H

#include <string>

namespace floortest {

struct Logs {
    std::string protocol, screen;
};

// A short run of the board `serial`: every selectable test switched off,
// the internal memory tested (one mismatch when !passed), the verdict.
// Started `moment` seconds after 2026-12-01 00:00:00 (up to 28 days on).
Logs short_run(long serial, long moment, bool passed = true);

}  // namespace floortest

#endif
