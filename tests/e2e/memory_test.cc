// The memory section on a board with faults: failing internal memory
// blocks, their prompts and the operator's keys; the SDRAM test's size check,
// error records and its stop at 16 errors in a phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// The memory section's two tests passing, for the whole run's texts.
const PassingTexts kInternalMemoryPassing{"internal_memory", [](int) { return internalMemorySound(); }};
const PassingTexts kSdramPassing{"sdram", [](int) { return sdramSound(); }};

const std::string kEsc = "\x1b";

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct FailingBlock {
    int block;                       // 0 to 15 within the pass
    std::vector<std::string> lines;  // its mismatch lines
};

// Pass 0 to 12 of the section with the blocks that fail in it, in order;
// with `escape` the operator leaves the pass with ESC at the last prompt.
ChannelText failingPass(int pass, const std::vector<FailingBlock>& failing, bool escape = false) {
    std::string console = passTitle(pass) + spinners();
    std::string screen = passTitle(pass);
    int next = 0;
    for (const FailingBlock& f : failing) {
        std::string listed = kBlockError;
        for (const std::string& line : f.lines) listed += line;
        console += spinners(next, f.block + 1) + listed + kBlockPrompt;
        screen += listed;
        next = f.block + 1;
    }
    if (!escape) console += spinners(next, 16);
    return {console, screen, ""};
}

// The internal memory test with the passes `passes` gives (the others sound).
ChannelText internalMemory(const std::vector<std::pair<int, ChannelText>>& passes) {
    ChannelText text = kMemoryTitle + kInternalTitle;
    for (int pass = 0; pass < 13; ++pass) {
        auto given =
            std::find_if(passes.begin(), passes.end(), [&](const auto& p) { return p.first == pass; });
        text = text + (given == passes.end() ? soundPass(pass) : given->second);
    }
    return text + kMemoryDone;
}

// The run of the test board with only the memory section (SDRAM off) and
// `keys` for its prompts.
RunResult runMemoryOnly(const BoardKeys& board, const std::string& keys) {
    RunSetup setup;
    setup.board = testBoard(board);
    setup.files["check1.cfg"] = selectionWith({});
    setup.keys = keys;
    return runUtility(setup);
}

ChannelText memoryOnlyRun(const ChannelText& internal, int errors) {
    return kHostSkipNotices + internal + kSdramSkipped + skipNoticesFrom("FFTTIME") +
           (errors == 0 ? kSuccess : failedVerdict(errors));
}

// A word stuck at 0 in the first and in the fourth block of internal memory
// block 0: each pass over block 0 stops twice; a key goes on, ESC ends the
// pass (the fourth block is then not read).  Every failing block is an
// error.
TEST(InternalMemory, FailingBlockPromptsAndTheOperatorGoesOnOrLeavesThePass) {
    const RunResult run =
        runMemoryOnly({{"internal.stuck_cells",
                        "[{ address = 0x000005, stuck_at = 0 }, { address = 0x003000, stuck_at = 0 }]"}},
                      "k"
                      "k" +
                          kEsc + "kkkk");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    auto blocks = [](uint32_t first, uint32_t fourth) {
        return std::vector<FailingBlock>{{0, {mismatchLine(0x000005, first, 0)}},
                                         {3, {mismatchLine(0x003000, fourth, 0)}}};
    };
    const ChannelText internal = internalMemory({
        {0, failingPass(0, blocks(0xFFFFFFDF, 0xFFFFFFFE))},
        {3, failingPass(3, {{0, {mismatchLine(0x000005, 0x00000020, 0)}}}, true)},
        {6, failingPass(6, blocks(0x55555555, 0x55555555))},
        {9, failingPass(9, blocks(0xAAAAAAAA, 0xAAAAAAAA))},
    });
    expectChannels(run, healthyRun(memoryOnlyRun(internal, 7)));
    // ESC left the rest of its pass unread: the block at 0x3000 is read in
    // three of the four passes over block 0.
    EXPECT_EQ(occurrences(run.trace, "KXL_readRAM(257, 0, 0x3000, buf, 4096, 4)"), 3u);
}

// Twenty words stuck at 0 in one block list only the first 16; the random
// pattern begins 0x4B7F80C0, 0x3F5FA540, 0x89BBB8D6, 0x37FE6A86, and every
// block of a pass holds the same words.
TEST(InternalMemory, MismatchLinesAreBoundedAndShowThePatternWritten) {
    std::string cells = "[";
    for (int k = 0; k < 20; ++k) cells += "{ address = " + std::to_string(0x80000 + k) + ", stuck_at = 0 }, ";
    for (int address : {0x100000, 0x100001, 0x100002, 0x100003, 0x101002})
        cells += "{ address = " + std::to_string(address) + ", stuck_at = 0 }, ";
    cells += "]";
    const RunResult run = runMemoryOnly({{"internal.stuck_cells", cells}}, std::string(14, 'k'));
    EXPECT_EQ(run.exitCode, 0) << run.errors;

    // Block 1: the first 16 of its 20 failing words, with pattern word k.
    auto first16 = [](uint32_t (*pattern)(int)) {
        std::vector<std::string> lines;
        for (int k = 0; k < 16; ++k) lines.push_back(mismatchLine(0x80000 + k, pattern(k), 0));
        return std::vector<FailingBlock>{{0, lines}};
    };
    // Block 2: words 0 to 3 of its first 4096-word block and word 2 of the second.
    auto block2 = [](const uint32_t(&pattern)[4]) {
        std::vector<std::string> lines;
        for (int k = 0; k < 4; ++k) lines.push_back(mismatchLine(0x100000 + k, pattern[k], 0));
        return std::vector<FailingBlock>{{0, lines}, {1, {mismatchLine(0x101002, pattern[2], 0)}}};
    };
    const ChannelText internal = internalMemory({
        {1, failingPass(1, first16([](int k) { return ~(1u << k); }))},
        {2, failingPass(2, block2({0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFB, 0xFFFFFFF7}))},
        {4, failingPass(4, first16([](int k) { return 1u << k; }))},
        {5, failingPass(5, block2({0x1, 0x2, 0x4, 0x8}))},
        {7, failingPass(7, first16([](int) { return 0x55555555u; }))},
        {8, failingPass(8, block2({0x55555555, 0x55555555, 0x55555555, 0x55555555}))},
        {10, failingPass(10, first16([](int) { return 0xAAAAAAAAu; }))},
        {11, failingPass(11, block2({0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}))},
        {12, failingPass(12, block2({0x4B7F80C0, 0x3F5FA540, 0x89BBB8D6, 0x37FE6A86}))},
    });
    expectChannels(run, healthyRun(memoryOnlyRun(internal, 14)));
}

// --- SDRAM ---------------------------------------------------------------------

const Sdram kSmallest{.sizes = "\n   64/  32 Kслов ( 256 Kбайт) | (32/64-бита)"};

struct SdramCase {
    const char* name;
    BoardKeys board;
    const Sdram* sizes;  // the configuration check's lines
    ChannelText sdram;   // after "2. Тест динамической памяти"
    int errors;
    int resets;  // KXL_reset calls: the memory section's and the test's
};

std::string sdramError(uint32_t address, uint32_t written, uint32_t read) {
    return "\n### ОШИБКА: адрес 0x" + hex8(address) + ": 0x" + hex8(written) + " != 0x" + hex8(read);
}

// One phase of 32 steps with error lines at the steps `errors` gives.
ChannelText phaseWithErrors(int phase, const std::vector<std::pair<uint32_t, std::string>>& errors) {
    std::string console = kSdramPhaseConsole[phase], screen = kSdramPhaseLog[phase];
    uint32_t next = 0;
    for (const auto& [step, line] : errors) {
        console += sdramSteps(next, step) + line;
        screen += line;
        next = step + 1;
    }
    return {console + sdramSteps(next, 32) + kSdramPhaseEnd, screen, ""};
}

TEST(Sdram, SizeMismatchErrorRecordsAndTheStopAt16) {
    // A cell stuck at 0 at 0x04000800, the first word of step 1: one record
    // per phase, with the word each phase wrote there.
    const ChannelText recordPerPhase =
        ChannelText{"\n", "", ""} + phaseWithErrors(0, {{1, sdramError(0x04000800, 0xFFFFFFFE, 0)}}) +
        phaseWithErrors(1, {{1, sdramError(0x04000800, 0x00000001, 0)}}) +
        phaseWithErrors(2, {{1, sdramError(0x04000800, 0x36B4AD05, 0)}});  // sdramtst's random word there

    std::string sixteenCells = "[";
    std::string sixteenLines;
    for (uint32_t step = 0; step < 16; ++step) {
        sixteenCells += "{ address = " + std::to_string(0x04000000 + step * 0x800) + ", stuck_at = 0 }, ";
        sixteenLines += sdramError(0x04000000 + step * 0x800, 0xFFFFFFFE, 0);
    }
    sixteenCells += "]";

    const SdramCase cases[] = {
        // csdram.ldr finds 0x400000 words; sdramtst.ldr sees word 0x200000 repeat word 0.
        {"size mismatch",
         {{"sdram.stuck_low_address_bits", "0x200000"}},
         nullptr,
         "\n### ОШИБКА: Неверный размер памяти 0x00400000 != 0x00200000",
         1,
         1},
        {"an error record per phase",
         {{"sdram.words", "0x10000"}, {"sdram.stuck_cells", "[{ address = 0x04000800, stuck_at = 0 }]"}},
         &kSmallest,
         recordPerPhase,
         3,
         2},
        {"the 16th error record of a phase stops the test",
         {{"sdram.words", "0x10000"}, {"sdram.stuck_cells", sixteenCells}},
         &kSmallest,
         ChannelText{"\n" + kSdramPhaseConsole[0] + sixteenLines, kSdramPhaseLog[0] + sixteenLines, ""},
         16,
         2},
    };
    for (const SdramCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = selectionWith({"SDRAM"});
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const ChannelText after = kHostSkipNotices + internalMemorySound() + kSdramTitle + c.sdram +
                                  skipNoticesFrom("FFTTIME") + failedVerdict(c.errors);
        expectChannels(run, healthyRun(after, {}, c.sizes ? *c.sizes : Sdram{}));
        EXPECT_EQ(occurrences(run.trace, "KXL_reset("), static_cast<size_t>(c.resets));
    }
}

TEST(Sdram, MissingProgramIsReportedButNotCounted) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = selectionWith({"SDRAM"});
    setup.removePrograms = {"sdramtst.ldr"};
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectChannels(run, healthyRun(kHostSkipNotices + internalMemorySound() + kSdramTitle +
                                   "\n### ОШИБКА:  Не могу загрузить программу теста." +
                                   skipNoticesFrom("FFTTIME") + kSuccess));
}

}  // namespace
