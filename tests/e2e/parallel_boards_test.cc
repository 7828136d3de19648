// Eight boards tested at once: eight runs of the utility, for the board
// numbers 1 to 8, started together in one working directory on a PC whose
// rack holds eight simulated boards, some sound and some faulty.  Each run
// writes its own pair of logs, complete and with its own board's verdict.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"
#include "tests/e2e/together.h"

using namespace texts;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

struct BoardCase {
    BoardKeys faults;
    Identity id;
    ChannelText afterCheck;
    int exitCode = 0;
};

TEST(ParallelBoards, EightBoardsAtOnceEachWithItsOwnLogsAndVerdict) {
    const fs::path root = fs::temp_directory_path() / ("ktr620-parallel-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path work = root / "work", rack = root / "rack";
    fs::create_directories(root / "sim");
    fs::create_directories(work);
    fs::copy(fs::path(kSourceDir) / "dsp_app", work / "dsp_app", fs::copy_options::recursive);

    // The link ports test is left out: its steps have time limits of their
    // own, which eight runs sharing the processors may not meet.
    const std::string selection = selectionWith({"HOST", "HSTREAM", "INTERRUPTS", "SDRAM", "FFTTIME", "PLD"});
    const ChannelText tail = kSkipExtlinks + pldSound() + skipNoticesAfter("PLD");
    const ChannelText sound = hostTestsOn() + memorySound() + fftSound() + tail + kSuccess;
    const std::string wrongBoard = "\n### ОШИБКА: Это не плата KTR620PBX.";
    std::vector<BoardCase> boards(8);
    boards[2].faults = {{"fft.butterfly_cycles", "2.0462890625"}};  // one cycle too slow
    boards[2].afterCheck =
        hostTestsOn() + memorySound() + kFftTitle + fftTooSlow(11741) + tail + failedVerdict(1);
    boards[4].faults = {{"fft.stuck_high_result_bits", "0x1"}};
    boards[4].afterCheck = hostTestsOn() + memorySound() + kFftTitle + kFftWrong + tail + failedVerdict(1);
    boards[5].faults = {{"info.type", "0x50640010"}};  // another board in slot 6
    boards[5].exitCode = 255;
    for (int n = 1; n <= 8; ++n) {
        BoardCase& board = boards[n - 1];
        if (board.afterCheck.console.empty() && board.exitCode == 0) board.afterCheck = sound;
        board.faults["info.serial"] = std::to_string(100 + n);  // tells the boards apart
        board.id.serial = "00" + std::to_string(100 + n);
        writeFile(rack / ("board" + std::to_string(n) + ".toml"), testBoard(board.faults));
        writeFile(work / ("check" + std::to_string(n) + ".cfg"), selection);
    }

    std::vector<RunSetup> setups(8);
    for (int n = 1; n <= 8; ++n) {
        setups[n - 1].args = {"-B" + std::to_string(n)};
        if (boards[n - 1].exitCode != 0) {
            setups[n - 1].keys = "x";
            setups[n - 1].keysAfter = kPrompt;
        }
    }
    const std::vector<RunResult> runs = runTogether(setups, root.string(), rack.string());

    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("board " + std::to_string(n));
        const BoardCase& board = boards[n - 1];
        const RunResult& run = runs[n - 1];
        EXPECT_EQ(run.exitCode, board.exitCode) << run.errors;
        const LogNames logs{"screen" + std::to_string(n) + ".log", "protoc" + std::to_string(n) + ".log"};
        if (board.exitCode == 0) {
            expectChannels(run, healthyRun(board.afterCheck, board.id, {}, logs));
        } else {
            expectChannels(run, {kOpening + wrongBoard + kPromptBlanked,
                                 {{logs.screen, wrongBoard}, {logs.protocol, wrongBoard}}});
        }
    }
    // Nothing but the eight pairs of logs was written.
    size_t logCount = 0;
    for (const auto& entry : fs::directory_iterator(work)) logCount += entry.path().extension() == ".log";
    EXPECT_EQ(logCount, 16u);
    fs::remove_all(root);
}

// Whether `line` is one whole line of the trace, "KXL_name(arguments) = result":
// one call's name, at its start, and its result at its end.
bool wholeTraceLine(const std::string& line) {
    const size_t result = line.rfind(") = ");
    if (line.rfind("KXL_", 0) != 0 || line.find("KXL_", 1) != std::string::npos ||
        result == std::string::npos)
        return false;
    const std::string value = line.substr(result + 4);
    return !value.empty() && value.find_first_not_of("-0123456789abcdefx") == std::string::npos;
}

// The boards of a rack tested at once with one trace file, as a user who
// names KXLSIM_TRACE once for all the runs has it: the runs' lines are
// mixed in it, each line whole.
TEST(ParallelBoards, BoardsTracedIntoOneFileEachWriteWholeLines) {
    if (windowsTarget())
        GTEST_SKIP() << "Windows' appends to one file from several processes are not whole writes (each "
                        "seeks to the end, then writes in pieces)";
    const fs::path root = fs::temp_directory_path() / ("ktr620-one-trace-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path work = root / "work", rack = root / "rack", trace = root / "sim" / "trace.log";
    fs::create_directories(root / "sim");
    fs::create_directories(work);
    fs::copy(fs::path(kSourceDir) / "dsp_app", work / "dsp_app", fs::copy_options::recursive);
    constexpr int kBoards = 2;
    std::vector<RunSetup> setups(kBoards);
    for (int n = 1; n <= kBoards; ++n) {
        writeFile(rack / ("board" + std::to_string(n) + ".toml"),
                  testBoard({{"info.serial", std::to_string(100 + n)}}));
        writeFile(work / ("check" + std::to_string(n) + ".cfg"),
                  selectionWith({"HOST", "HSTREAM", "INTERRUPTS", "SDRAM", "FFTTIME", "PLD"}));
        setups[n - 1].args = {"-B" + std::to_string(n)};
        setups[n - 1].env["KXLSIM_TRACE"] = trace.string();
    }
    for (const RunResult& run : runTogether(setups, root.string(), rack.string()))
        EXPECT_EQ(run.exitCode, 0) << run.errors;

    std::ifstream lines(trace, std::ios::binary);
    size_t count = 0, torn = 0;
    std::string first;
    std::set<std::string> opened;
    for (std::string line; std::getline(lines, line); ++count) {
        if (line.rfind("KXL_open(", 0) == 0) opened.insert(line);
        if (wholeTraceLine(line)) continue;
        if (torn++ == 0) first = line;
    }
    EXPECT_EQ(torn, 0u) << "of " << count << " lines, the first: " << first;
    EXPECT_EQ(opened, (std::set<std::string>{"KXL_open(1, 0, 0) = 257", "KXL_open(2, 0, 0) = 257"}));
    fs::remove_all(root);
}

}  // namespace
