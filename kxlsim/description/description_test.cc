// The board description: the key table against the docs, good files, and a
// message with file and line for each kind of mistake.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "kxlsim/description/description.h"
#include "kxlsim/description/description_file.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/test_support.h"
#include "protocol/board_memory.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

// Returns the little-endian 32-bit field at byte `offset` of the block that KXL_getInfo fills.
// Four bytes are read, so `offset` may be at most 276. A failed call is recorded as a test failure
// but does not stop the caller, which then gets whatever the buffer holds.
std::uint32_t info_word(std::int32_t handle, std::size_t offset) {
    std::uint8_t info[280] = {};
    // The block starts with its own length, low byte first: 280 is 0x0118, so the bytes are 0x18
    // and 0x01.
    info[0] = 280 & 0xFF;
    info[1] = 280 >> 8;
    EXPECT_EQ(KXL_getInfo(handle, info), 0);
    // The bytes promote to int. Only the top one can reach the sign bit when shifted by 24, so it
    // is widened to unsigned first.
    return info[offset] | info[offset + 1] << 8 | info[offset + 2] << 16 |
           static_cast<std::uint32_t>(info[offset + 3]) << 24;
}

// Every key is documented, and its example value is accepted.
TEST(DescriptionKeys, AreDocumentedAndTheirExamplesParse) {
    // The page is read from the source tree when the test runs, so editing the docs can fail this
    // test without a rebuild.
    const std::string docs = read_file(std::string(KXLSIM_SOURCE_ROOT) + "/docs/simulator.md");
    for (const DescriptionKey& key : description_keys()) {
        // The backquotes are part of the search text, so a mention in plain prose, or inside a
        // longer key name, does not count as documentation.
        EXPECT_NE(docs.find("`" + std::string(key.path) + "`"), std::string::npos)
            << key.path << " is missing from docs/simulator.md";
        // The path is split at its first dot to build a two-line file: `sdram.words` becomes the
        // table line `[sdram]` followed by `words = ` and the example.
        const std::size_t dot = key.path.find('.');
        const std::string text = "[" + std::string(key.path.substr(0, dot)) + "]\n" +
                                 std::string(key.path.substr(dot + 1)) + " = " + std::string(key.example) +
                                 "\n";
        std::string error;
        EXPECT_TRUE(parse_description(text, "example.toml", error)) << text << error;
    }
}

// Cuts the text of each toml fence out of the page and parses it alone, so every example in the
// docs has to be a complete description and not a fragment.
TEST(DescriptionKeys, EveryExampleInTheDocsIsAValidDescription) {
    const std::string docs = read_file(std::string(KXLSIM_SOURCE_ROOT) + "/docs/simulator.md");
    const std::string open = "```toml\n", close = "```";
    int examples = 0;
    for (std::size_t at = docs.find(open); at != std::string::npos; at = docs.find(open, at)) {
        // Stepping over the opening fence gives the start of the example, and also makes the next
        // search find a later fence instead of this one again.
        at += open.size();
        const std::size_t end = docs.find(close, at);
        // An unclosed fence must end the test here, because `end - at` would otherwise take in the
        // rest of the page as one example.
        ASSERT_NE(end, std::string::npos);
        const std::string text = docs.substr(at, end - at);
        std::string error;
        EXPECT_TRUE(parse_description(text, "docs/simulator.md", error)) << text << error;
        ++examples;
    }
    // Guards against a loop that checks nothing: if the fences were spelled differently, no
    // example would be found and every check above would be skipped.
    EXPECT_GE(examples, 15);
}

class DescriptionTest : public SimTest {};

// A description that must be accepted, with one value to read back from the opened board. Reading
// through the library calls checks the whole way from the file to the simulated board, not just
// the parser.
struct GoodCase {
    const char* name;
    const char* toml;
    std::uint32_t (*observe)(std::int32_t handle);
    std::uint32_t expected;
};

std::uint32_t board_type(std::int32_t h) {
    return info_word(h, 8);
}
std::uint32_t irq(std::int32_t h) {
    return info_word(h, 264);
}
// Read from the board's address space with KXL_peek instead of from the info block, so the case
// also covers the register that the description sets.
std::uint32_t pld_version(std::int32_t h) {
    return KXL_peek(h, 0, PLD_VERSION_ADDRESS);
}
std::uint32_t sdrcon(std::int32_t h) {
    return KXL_peek(h, 0, dsp_map::kRegSdrcon);
}

// The case with every table observes only the board type, so it shows that the keys are accepted
// together but not that each value takes effect. To check a value, add a case with an observer for
// it.
const GoodCase kGood[] = {
    {"empty file: the healthy default board", "", board_type, 0x50650010},
    {"other board type, in hex, with comments",
     "# a board of the neighbouring type\n[info]\ntype = 0x50650011 # not ours\n", board_type, 0x50650011},
    {"dotted keys at the top level", "info.irq = 5\n", irq, 5},
    {"pld version", "[pld]\nversion = 0x01010000\n", pld_version, 0x01010000},
    {"sdrcon", "[sdram]\nsdrcon = 0x0800\n", sdrcon, 0x0800},
    {"every table at once",
     "[driver]\ninit_status = 0\n[info]\nserial = 4711\n[identification]\nclock_mhz = 250\n"
     "[pld]\nversion = 1\n[dpram]\npresent = true\nstuck_low_address_bits = 0\n"
     "[sdram]\nwords = 0x123457\nsdrcon = 0x7A93\nrate_mbps = 120.5\n"
     "[dsp]\nclock_mhz = 200\nhung_programs = [\"other.ldr\"]\n",
     board_type, 0x50650010},
    {"comments in Russian, UTF-8 and Windows-1251; a # in a string opens none",
     "# плата с другим прерыванием\n[dsp]\nhung_programs = [\"a#b.ldr\"] # зависает\n"
     "[info]\nirq = 5 # \xcf\xeb\xe0\xf2\xe0\n",
     irq, 5},
};

// Opens a board from each file in turn and compares the single observed value.
TEST_F(DescriptionTest, GoodFilesDescribeTheBoard) {
    for (const GoodCase& c : kGood) {
        SCOPED_TRACE(c.name);
        const std::int32_t handle = open_with(c.toml);
        EXPECT_EQ(c.observe(handle), c.expected);
        // The library is shut down after each case so that the next one starts from its own
        // description. The check above does not return on failure, so this line is still reached.
        KXL_cleanup();
    }
}

// A description that must be refused, with the place and the wording of the complaint.
struct BadCase {
    const char* name;
    const char* toml;
    int line;
    // Matched as a part of the message, so a case may give only the fragment that matters, such as
    // "give a multiple of 4".
    const char* problem;  // the message after "kxlsim: FILE:LINE: "
};

const BadCase kBad[] = {
    {"TOML syntax", "[sdram\nwords = 1\n", 1, "not valid TOML"},
    {"unknown table", "# healthy\n\n[sdrm]\nwords = 1\n", 3, "unknown table 'sdrm'; see docs/simulator.md"},
    {"unknown key", "[info]\nserial = 1\n\n# SDRAM\n[sdram]\nwords = 0x400000\nwrods = 1\n", 7,
     "unknown key 'sdram.wrods'; see docs/simulator.md for the keys"},
    {"unknown top-level key", "\nclock = 3\n", 2, "unknown key 'clock'"},
    {"table given a value", "sdram = 5\n", 1, "'sdram' must be a table"},
    {"integer as string", "[sdram]\nwords = \"big\"\n", 2,
     "'sdram.words' must be an integer, not a string; write it like words = 0x123457"},
    {"key given a table", "[sdram.words]\n", 1, "'sdram.words' must be an integer, not a table"},
    {"boolean as integer", "[dpram]\npresent = 1\n", 2, "'dpram.present' must be a boolean"},
    {"SDRAM beyond the window", "[sdram]\nwords = 0x4000001\n", 2,
     "'sdram.words' = 0x4000001 is out of range; give 0 to 0x4000000"},
    {"negative 32-bit value", "[info]\nserial = -1\n", 2, "'info.serial' = -1 is out of range"},
    {"33-bit value", "[pld]\nversion = 0x100000000\n", 2, "'pld.version' = 0x100000000 is out of range"},
    {"positive open status", "[driver]\nopen_status = 5\n", 2, "'driver.open_status' = 5 is out of range"},
    {"stuck byte-lane bit", "[dpram]\nstuck_low_address_bits = 0x2\n", 2, "give a multiple of 4"},
    {"zero SDRAM rate", "[sdram]\nrate_mbps = 0.0\n", 2, "'sdram.rate_mbps' = 0 is out of range"},
    {"byte beyond 255", "[identification]\ndata = [1, 2,\n  300]\n", 3,
     "'identification.data'[2] = 300 is out of range; give 0 to 255"},
    {"identification data too long",
     "[identification]\ndata = ["
     "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
     "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
     "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
     "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]\n",
     2, "'identification.data' has 129 elements; give at most 128"},
    {"clock and data together", "[identification]\nclock_mhz = 250\ndata = [0]\n", 3,
     "'identification.data' and 'identification.clock_mhz' exclude each other"},
    {"hung program not a string", "[dsp]\nhung_programs = [\"a.ldr\", 1]\n", 2,
     "'dsp.hung_programs'[1] must be a file name string"},
    {"first problem in the file wins", "[sdram]\nwords = -1\n[info]\nirq = \"x\"\n", 2,
     "'sdram.words' = -1 is out of range"},
    {"stuck cell between the internal blocks",
     "[internal]\nstuck_cells = [{ address = 0x20000, stuck_at = 0 }]\n", 2,
     "'internal.stuck_cells' address 0x20000 is in no internal memory block"},
    {"bad cell between the internal blocks", "[internal_memory]\nbad_cells = [0x80011, 0x20000]\n", 2,
     "'internal_memory.bad_cells' address 0x20000 is in no internal memory block"},
    {"stuck cell without stuck_at", "[sdram]\nstuck_cells = [\n  { address = 0x04000000 },\n]\n", 3,
     "'sdram.stuck_cells'[0] needs stuck_at (0 or 1)"},
    {"stuck at 2", "[internal]\nstuck_cells = [{ address = 0, stuck_at = 2 }]\n", 2,
     "'internal.stuck_cells'[0].stuck_at = 2 is out of range; give 0 to 1"},
    {"unknown cell field", "[internal]\nstuck_cells = [{ address = 0, stuck_at = 0, value = 1 }]\n", 2,
     "unknown field 'value' in 'internal.stuck_cells'[0]"},
    {"SDRAM cell outside the window", "[sdram]\nstuck_cells = [{ address = 0x100, stuck_at = 1 }]\n", 2,
     "'sdram.stuck_cells'[0].address = 256 is out of range; give 0x4000000 to 0x7FFFFFF"},
    {"no link pair", "[links]\nnoisy_cables = [\"1-4\"]\n", 2,
     "'1-4' is no link pair; give a link pair: \"1-2\", \"1-3\" or \"2-3\""},
    {"link pair not a string", "[links]\nmissing_cables = [12]\n", 2,
     "'links.missing_cables'[0] must be a link pair"},
    {"letter among the values", "[identification]\ndata = [0x10, 0x06,\n  ч42]\n", 3,
     "byte 0xD1 is not ASCII; a board description is ASCII text apart from its # comments: "
     "write the value in ASCII or move the text into a comment"},
    {"letters in a string", "[dsp]\nhung_programs = [\"программа.ldr\"]\n", 2, "byte 0xD0 is not ASCII"},
    {"a # in a string opens no comment", "[dsp]\nhung_programs = [\"a#ч\"]\n", 2, "byte 0xD1 is not ASCII"},
    {"TOML error quoting a line break", "[dpram]\npresent = f\n", 2, "expected 'false', saw 'f\\n'"},
    {"line break in a string", "[links]\nnoisy_cables = [\"1-\\n2\"]\n", 2, "'1-\\n2' is no link pair"},
    {"letter after a line-ending backslash", "[dsp]\nhung_programs = [\"\"\"\\\n\xc2\xa7\"\"\"]\n", 3,
     "byte 0xC2 is not ASCII"},
};

// Starts the library on each bad file and checks three things: the start fails, stderr gets
// exactly one line with the right place and problem, and no board can be opened afterwards.
TEST_F(DescriptionTest, MistakesNameFileLineAndProblem) {
    // The messages carry the full path, so the expected prefix is built from the same directory
    // the fixture uses.
    const std::string path = (dir_ / "board.toml").string();
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(init_with(c.toml), -1);
        const std::string message = ::testing::internal::GetCapturedStderr();
        const std::string prefix = "kxlsim: " + path + ":" + std::to_string(c.line) + ": ";
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // that the message starts with the prefix.
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        // The first line break must also be the last character. For an empty message both sides
        // would be npos and agree, so this relies on the prefix check above.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
        EXPECT_LT(KXL_open(0, 0, 0), 0) << "the library must stay uninitialised";
    }
}

// Every rate has a floor: a board whose transfers would take longer than
// the clock can count (1e-300 MB/s overflowed it) is refused with its one
// line; the slowest allowed is taken.
TEST_F(DescriptionTest, EveryRateHasAFloor) {
    const std::string path = (dir_ / "board.toml").string();
    int rates = 0;
    for (const DescriptionKey& key : description_keys()) {
        const std::string name(key.path);
        // Rates are picked by name, so a new key under `rates.` is covered without a change to
        // this line, while a rate in another table has to be added here.
        if (!name.starts_with("rates.") && name != "sdram.rate_mbps") continue;
        ++rates;
        const std::string table =
            "[" + name.substr(0, name.find('.')) + "]\n" + name.substr(name.find('.') + 1) + " = ";
        // 0.0009 lies just under the floor, 1e-300 far below it, and 1e-310 is too small for a
        // normal double. Negative zero compares equal to zero, so it must fall under the floor as
        // well.
        for (const char* value : {"1e-300", "0.0009", "1e-310", "-0.0"}) {
            SCOPED_TRACE(name + " = " + value);
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(init_with(table + value + "\n"), -1);
            const std::string message = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(message.rfind("kxlsim: " + path + ":2: '" + name + "' = ", 0), 0u) << message;
            EXPECT_NE(message.find(" is out of range; give 0.001 to 1000000\n"), std::string::npos)
                << message;
            EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
        }
        SCOPED_TRACE(name + " = 0.001");
        // The floor itself is allowed. This start succeeds, unlike those above, so it needs the
        // cleanup that follows before the next key is tried.
        EXPECT_EQ(init_with(table + "0.001\n"), 0);
        KXL_cleanup();
    }
    // Twelve matches the ten host paths, the stream rate and the SDRAM rate. The count fails if a
    // rate key is added or renamed, so that its bounds get looked at.
    EXPECT_EQ(rates, 12);
}

// A file that cannot be read has no line to blame, so the message names the path alone and
// mentions the variable that led to it.
TEST_F(DescriptionTest, UnreadableFileIsNamed) {
    for (const std::string& path : {(dir_ / "missing.toml").string()}) {
        SCOPED_TRACE(path);
        // The variable is set directly because the file it names must not exist.
        setenv("KXLSIM_BOARD", path.c_str(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(KXL_init(0, 0), -1);
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(message.rfind("kxlsim: " + path + ": cannot read the board description", 0), 0u) << message;
        EXPECT_NE(message.find("KXLSIM_BOARD"), std::string::npos) << message;
    }
}

// The two keys of internal memory faults fill one list of stuck cells: a
// cell that holds nothing is a cell whose every bit is stuck at 1.
TEST(InternalCells, BothKeysDescribeStuckCellsOfOneList) {
    // Parsing alone needs no running library, so this test uses no fixture.
    std::string error;
    const std::optional<Description> d = parse_description(
        "[internal]\nstuck_cells = [{ address = 0x100123, bits = 0x100, stuck_at = 0 }]\n"
        "[internal_memory]\nbad_cells = [0x80011, 0x10]\n",
        "cells.toml", error);
    ASSERT_TRUE(d) << error;
    // The order matters in this comparison. The entries of stuck_cells come first, then those of
    // bad_cells as written: 0x80011 stays before 0x10, so the list is not sorted by address. A bad
    // cell becomes a mask of all 32 bits stuck at 1.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> expected = {
        {0x100123, 0x100, false}, {0x80011, 0xFFFFFFFFu, true}, {0x10, 0xFFFFFFFFu, true}};
    // The cells are copied into tuples, which compare member by member, so the two lists can be
    // checked with one comparison.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> cells;
    for (const StuckCell& cell : d->internal_stuck_cells)
        cells.emplace_back(cell.address, cell.bits, cell.stuck_at_one);
    EXPECT_EQ(cells, expected);
}

#ifndef _WIN32
// A description is read only from a regular file of at most
// kMaxDescriptionBytes, opened without waiting: a FIFO (even one that a
// writer feeds a valid description), a device that never ends and a file
// too large are refused with the one line, and KXL_init returns at once.
TEST_F(DescriptionTest, OnlyARegularFileOfBoundedSizeIsRead) {
    // The serial is chosen to differ from a default board's, so that the last check can tell that
    // this text was really read.
    const std::string valid = "[info]\nserial = 77\n";
    // A valid description padded with a comment to `size` bytes.
    auto padded = [&](std::size_t size) {
        // The # and the final line break account for the 2. The text is 19 bytes long, so for
        // 1048576 bytes the filling is 1048555. A `size` below 21 would make the unsigned
        // subtraction wrap.
        return valid + "#" + std::string(size - valid.size() - 2, 'x') + "\n";
    };
    const std::string fifo = (dir_ / "fifo.toml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (dir_ / "large.toml").string();
    // One byte over the limit; the end of the test reads a file of exactly the limit.
    write_file(large, padded(kMaxDescriptionBytes + 1));
    const std::string rack = (dir_ / "rack").string();
    std::filesystem::create_directory(rack);
    write_file(std::filesystem::path(rack) / "board1.toml", valid);
    // The rack holds one good description and one link to a device. The link is followed, so its
    // target decides, and one bad file must refuse the whole rack.
    std::filesystem::create_symlink("/dev/zero", std::filesystem::path(rack) / "board2.toml");

    // `board` is what KXLSIM_BOARD is set to and `named` is the file the message must blame. They
    // differ only for the rack, where the message names the file inside it and not the directory.
    struct Case {
        std::string board, named, reason;
    };
    const std::string notRegular = "it is not a regular file (a FIFO, a device or a socket)";
    const Case cases[] = {
        {fifo, fifo, notRegular},
        {"/dev/zero", "/dev/zero", notRegular},
        {large, large, "it is larger than 1048576 bytes, far more than a board description holds"},
        {rack, rack + "/board2.toml", notRegular},
    };
    // The reader may close the FIFO between the writer's open and its
    // write: the write then fails with EPIPE instead of ending the test.
    const auto previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    // The writer thread runs in every case, though only the first one opens the FIFO; in the
    // others it just retries until told to stop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        // Whoever opens the FIFO finds a writer there with a description.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // The number of tries is bounded, so the thread ends by itself even if `done` were
            // never set. With a pause of 1 ms for each failed try, that is about two seconds.
            for (int i = 0; i < 2000 && !done; ++i) {
                // Without O_NONBLOCK, opening a FIFO for writing waits until a reader appears, and
                // the thread could hang in join. With it, open fails at once while there is no
                // reader and the loop can look at `done` again.
                const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                // A failed write is expected here and needs no handling; the empty test only uses
                // the result.
                if (write(fd, valid.data(), valid.size()) < 0) {}
                close(fd);
            }
        });
        setenv("KXLSIM_BOARD", c.board.c_str(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(KXL_init(0, 0), -1);
        const std::string message = ::testing::internal::GetCapturedStderr();
        // Must come before the join, which would otherwise wait for the writer to use up its
        // remaining tries.
        done = true;
        writer.join();
        // The whole output is compared, including the final line break, so any extra line on
        // stderr fails the case.
        EXPECT_EQ(message, "kxlsim: " + c.named + ": cannot read the board description: " + c.reason +
                               "; set KXLSIM_BOARD to a readable board description or unset it for the "
                               "default board\n");
        KXL_cleanup();
    }
    // The old action is restored only now, after the last writer has been joined, since any of
    // them could still have raised the signal.
    std::signal(SIGPIPE, previousPipeAction);

    // A description of the largest size allowed is read.
    write_file(large, padded(kMaxDescriptionBytes));
    // Replaces the path left by the last refused case.
    setenv("KXLSIM_BOARD", large.c_str(), 1);
    ASSERT_EQ(KXL_init(0, 0), 0);
    const std::int32_t handle = KXL_open(0, 0, 0);
    ASSERT_GT(handle, 0);
    // 77 comes from the file's first lines, which shows that the description was parsed and not
    // replaced by the default board.
    EXPECT_EQ(info_word(handle, INFO_SERIAL), 77u);
}
#endif

}  // namespace
}  // namespace kxlsim::test
