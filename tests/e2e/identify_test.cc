// The identification block and the DSP clock, as the board reports them.
#include <gtest/gtest.h>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// Identification data: 0x0610 record of `size` bytes, then the clock record
// (0x5065, 4 data bytes, clock in data bytes 1 and 2) with 250 MHz.
std::string dataAfterExtendedRecord(int size) {
    // Types and sizes are stored low byte first: 0x10, 0x06 is record 0x0610, and the closing
    // 0x65, 0x50 is 0x5065 with size 4, whose clock bytes 0xFA, 0x00 give 0x00FA = 250.
    std::string bytes = "[0x10, 0x06, " + std::to_string(size) + ", 0x00";
    // Size 3 is followed by 4 filler bytes, size 18 by exactly 18. A walk that skipped only 3
    // would land on the last filler byte, read type 0x6565 and miss the clock record.
    const int filler = size + (size == 18 ? 0 : 1);
    for (int i = 0; i < filler; ++i) bytes += ", 0x65";  // would match if walked wrongly
    return bytes + ", 0x65, 0x50, 0x04, 0x00, 0x01, 0xFA, 0x00, 0x00]";
}

TEST(Identification, ReportsTheBoardAsItsRecordsGiveIt) {
    struct Case {
        const char* name;
        BoardKeys board;
        Identity id;
    };
    // The low 16 bits of the type give the version in hex, the last digit after the point: 0x0123
    // is 12.3. The PLD version is the top three bytes in decimal, so 0xAA is not shown. I/O
    // addresses also lose the bits above 16: 0x0001FFFF becomes 0xFFFE. In the last case the clock
    // is 0x2C, 0x01 = 0x012C = 300.
    const Case cases[] = {
        {"type 0x50650123", {{"info.type", "0x50650123"}}, {.name = "KTR620PBX v.12.3"}},
        {"type 0x5065FFF0", {{"info.type", "0x5065FFF0"}}, {.name = "KTR620PBX v.FFF.0"}},
        {"wide serial", {{"info.serial", "1234567"}}, {.serial = "1234567"}},
        {"PLD version bytes", {{"pld.version", "0xFFFE01AA"}}, {.pld = "255.254.1"}},
        {"I/O addresses lose bit 0",
         {{"info.controller_io", "0x0001FFFF"}, {"info.device_io", "0xE801"}},
         {.controller = "\nАдреса контpоллеpа PCI: память = 0xFEBFF000, в/в = 0x0000FFFE",
          .device = "\nАдреса устpойства     : память = 0xFE800000, в/в = 0x0000E800"}},
        {"0x0610 record of size 3 takes a byte more",
         {{"identification.clock_mhz", ""},
          {"identification.data", dataAfterExtendedRecord(3)},
          {"sdram.rate_mbps", "2000"}},
         {.clock = 250}},
        {"0x0610 record of size 18 takes no more",
         {{"identification.clock_mhz", ""},
          {"identification.data", dataAfterExtendedRecord(18)},
          {"sdram.rate_mbps", "2000"}},
         {.clock = 250}},
        {"clock record after other records",
         {{"identification.clock_mhz", ""},
          {"identification.data",
           "[0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB, 0x65, 0x50, 0x03, 0x00, 0x07, 0x2C, 0x01]"}},
         {.clock = 300}},
    };
    // The 250 MHz boards are set to a rate of 2000, 8 bytes per clock, and need this speed line;
    // the 300 MHz case keeps the default one.
    const Sdram at250{.speed = "\n Быстродействие = 2000.000000 Mбайт/сек"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = kAllOn;
        setup.keys = kCableKeys;
        // The full run goes through the host tests first, so the cable keys are tied to the first
        // cable prompt.
        setup.keysAfter = kFirstCablePrompt;
        const RunResult run = runUtility(setup);
        const Sdram& sdram = c.id.clock == 250 ? at250 : Sdram{};
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(hostTestsOn() + boardTestsSound(c.id.clock) + kSuccess, c.id, sdram));
    }
}

// Without a clock record the clock is taken as 300 MHz; a clock other than
// 250 or 300 is shown as the board gives it and read as 300 MHz once SDRAM
// is found.
TEST(Identification, ClockOutsideTheRecordsOrOfAnotherValue) {
    struct Case {
        const char* name;
        BoardKeys board;
        int shownClock;
    };
    // The first board's data holds one record, type 0x0001 with two bytes, so no 0x5065 is met.
    // The second board's rate is 200 * 8 = 1600, again 8 bytes per clock.
    const Case cases[] = {
        {"no clock record",
         {{"identification.clock_mhz", ""},
          {"identification.data", "[0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB]"},
          {"dsp.clock_mhz", "300"}},
         300},
        {"200 MHz", {{"identification.clock_mhz", "200"}, {"sdram.rate_mbps", "1600"}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = kAllOn;
        setup.keys = kCableKeys;
        setup.keysAfter = kFirstCablePrompt;
        const RunResult run = runUtility(setup);
        Identity id;
        id.clock = c.shownClock;
        // Only the identification block gets shownClock. The SDRAM lines and the later tests keep
        // their default texts, so from there on the 200 MHz board must print what a 300 MHz one
        // does.
        expectChannels(run, healthyRun(hostTestsOn() + boardTestsSound() + kSuccess, id));
    }
}

}  // namespace
