/*
 * Writes patterns into the DSP's memory from the host, reads them back and counts the blocks that
 * differ. The single-pass functions and the section's table all lead to memoryPass, which has a
 * PassKind build one block of pattern and uses that same block across the region. The passes share
 * the session's buffers: txBuf holds the pattern, auxBuf its complement and rxBuf the words read
 * back. Each pass overwrites them, so nothing in them outlives a pass, and txBuf and auxBuf need
 * room for kTestBufferWords words even when the count is smaller.
 */
#include "onboard/memory.h"

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/session.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_memory.h"

namespace {

constexpr int32_t kInternalBlockWords = INTERNAL_BLOCK_WORDS;
constexpr int kEsc = 27;

// The patterns, one small function each: pattern word k for k = 0 to 4095.
void runningZeroPattern(uint32_t* words, uint32_t) {
    // The zero moves up one bit per word and starts again every 32 words: word 0 is 0xFFFFFFFE,
    // word 31 is 0x7FFFFFFF, word 32 is 0xFFFFFFFE again.
    for (uint32_t k = 0; k < kTestBufferWords; ++k) words[k] = ~(1u << k % 32);
}

void runningOnePattern(uint32_t* words, uint32_t) {
    for (uint32_t k = 0; k < kTestBufferWords; ++k) words[k] = 1u << k % 32;
}

void fillPattern(uint32_t* words, uint32_t fill) {
    for (uint32_t k = 0; k < kTestBufferWords; ++k) words[k] = fill;
}

// Two draws of the pseudo-random sequence started at 100 per word.
void randomPattern(uint32_t* words, uint32_t) {
    // The fixed start gives the same words in every run, so a failure can be compared between
    // runs.
    uint32_t state = 100;
    auto draw = [&state] {
        state = state * 214013u + 2531011u;
        // Bits 16 to 30 of the state, a value from 0 to 0x7FFF. The first two draws are 365 and
        // 1216.
        return state >> 16 & 0x7FFFu;
    };
    for (uint32_t k = 0; k < kTestBufferWords; ++k) {
        // Separate statements fix the order of the draws; within one expression it would be
        // unspecified and the words could vary between builds.
        const uint32_t hi = draw();
        const uint32_t lo = draw();
        // The low product is not cut to 16 bits, so its upper bits are ORed into the high half:
        // draws 365 and 1216 give 0x4B7D0000 | 0x010B80C0 = 0x4B7F80C0.
        words[k] = (hi * 0x3851u) << 16 | lo * 0x3851u;
    }
}

struct PassKind {
    // Used as a printf format with the fill value as its argument; a title without a conversion
    // ignores it.
    const char* title;  // the fill pass's title shows the fill value
    void (*pattern)(uint32_t* words, uint32_t fill);
};

const PassKind kRunningZero = {msg::kRunningZeroPassTitle, runningZeroPattern};
const PassKind kRunningOne = {msg::kRunningOnePassTitle, runningOnePattern};
const PassKind kFill = {msg::kFillPassTitleFormat, fillPattern};
const PassKind kRandom = {msg::kRandomPassTitle, randomPattern};

// The section's thirteen passes, in order, each over one internal memory
// block of kInternalBlockWords words.
struct Pass {
    const PassKind* kind;
    // Read by fillPattern and the title alone; 0 for the other kinds.
    uint32_t fill;
    uint32_t start;
};

const Pass kPasses[] = {
    {&kRunningZero, 0, INTERNAL_BLOCK0},   {&kRunningZero, 0, INTERNAL_BLOCK1},
    {&kRunningZero, 0, INTERNAL_BLOCK2},   {&kRunningOne, 0, INTERNAL_BLOCK0},
    {&kRunningOne, 0, INTERNAL_BLOCK1},    {&kRunningOne, 0, INTERNAL_BLOCK2},
    {&kFill, 0x55555555, INTERNAL_BLOCK0}, {&kFill, 0x55555555, INTERNAL_BLOCK1},
    {&kFill, 0x55555555, INTERNAL_BLOCK2}, {&kFill, 0xAAAAAAAA, INTERNAL_BLOCK0},
    {&kFill, 0xAAAAAAAA, INTERNAL_BLOCK1}, {&kFill, 0xAAAAAAAA, INTERNAL_BLOCK2},
    {&kRandom, 0, INTERNAL_BLOCK2},
};

void spinner(int32_t block) {
    static const char* const kMarks[] = {"\r|", "\r/", "\r-", "\r\\"};
    conPrintf("%s", kMarks[block % 4]);
}

// The error line and the block's first differing words.
void reportFailingBlock(const Session& session, uint32_t address, int32_t words) {
    const uint32_t* txBuf = session.txBuf;
    const uint32_t* rxBuf = session.rxBuf;
    reportScreen("%s", msg::kMemoryErrorTitle);
    int lines = 0;
    for (int32_t i = 0; i < words && lines < kMismatchLinesPerBlock; ++i) {
        if (txBuf[i] == rxBuf[i]) continue;
        reportScreen(msg::kMemoryMismatchFormat, address + static_cast<uint32_t>(i), txBuf[i], rxBuf[i]);
        ++lines;
    }
}

bool blockMatches(const Session& session, int32_t words) {
    for (int32_t i = 0; i < words; ++i)
        if (session.txBuf[i] != session.rxBuf[i]) return false;
    return true;
}

// The whole region is written before any of it is read, so a write that disturbs another block can
// show up. All blocks hold the same pattern, so two blocks sharing the same cells would look
// correct; the complement written after each read makes the later one differ.
int32_t memoryPass(int32_t count, const Session& session, uint32_t start, const PassKind& kind,
                   uint32_t fill) {
    const int32_t handle = session.handle;
    uint32_t* const txBuf = session.txBuf;
    uint32_t* const rxBuf = session.rxBuf;
    uint32_t* const auxBuf = session.auxBuf;
    // A count of 100 gives one block of 100 words, 5000 one block of 4096, 12287 two; words after
    // the last whole block are left out.
    const int32_t blockWords = count > kTestBufferWords ? int32_t{kTestBufferWords} : count;
    const int32_t blocks = count > kTestBufferWords ? count / kTestBufferWords : 1;
    kind.pattern(txBuf, fill);
    for (uint32_t k = 0; k < kTestBufferWords; ++k) auxBuf[k] = ~txBuf[k];
    reportScreen(kind.title, fill);
    int32_t failingBlocks = 0;
    for (int32_t j = 0; j < blocks; ++j) {
        spinner(j);
        kxl::writeRAM(handle, 0, start + static_cast<uint32_t>(j * blockWords), txBuf,
                      static_cast<uint32_t>(blockWords), 4);
    }
    for (int32_t j = 0; j < blocks; ++j) {
        const uint32_t address = start + static_cast<uint32_t>(j * blockWords);
        spinner(j);
        kxl::readRAM(handle, 0, address, rxBuf, static_cast<uint32_t>(blockWords), 4);
        // Overwriting before the comparison does no harm, as the words read are already in rxBuf.
        kxl::writeRAM(handle, 0, address, auxBuf, static_cast<uint32_t>(blockWords), 4);
        if (blockMatches(session, blockWords)) continue;
        ++failingBlocks;
        reportFailingBlock(session, address, blockWords);
        conPrintf("%s", msg::kMemoryContinuePrompt);
        // ESC leaves this pass only: the remaining blocks are neither read nor counted and keep
        // the pattern, and internalMemoryTest goes on with its next pass.
        if (readOperatorKey() == kEsc) break;
    }
    return failingBlocks;
}

}  // namespace

int32_t runningZeroTest(int32_t count, const Session& session, uint32_t start) {
    return memoryPass(count, session, start, kRunningZero, 0);
}

int32_t runningOneTest(int32_t count, const Session& session, uint32_t start) {
    return memoryPass(count, session, start, kRunningOne, 0);
}

int32_t fillTest(int32_t count, const Session& session, uint32_t start, uint32_t fill) {
    return memoryPass(count, session, start, kFill, fill);
}

int32_t randomTest(int32_t count, const Session& session, uint32_t start) {
    return memoryPass(count, session, start, kRandom, 0);
}

// The section's title and the thirteen passes; every failing block counts.
TestResult internalMemoryTest(const Session& session) {
    const int32_t handle = session.handle;
    reportAll("%s", msg::kMemoryTestsTitle);
    reportAll("%s", msg::kInternalMemoryTitle);
    // One reset serves all thirteen passes; memoryPass does none itself.
    kxl::reset(handle, 0);
    int32_t failingBlocks = 0;
    for (const Pass& pass : kPasses)
        failingBlocks += memoryPass(kInternalBlockWords, session, pass.start, *pass.kind, pass.fill);
    reportAll("%s", msg::kMemoryTestDone);
    // A sum over passes: a block of memory that fails in several passes is counted once in each.
    return TestResult::counted(failingBlocks);
}
