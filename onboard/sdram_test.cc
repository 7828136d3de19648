// The SDRAM test's following of sdramtst.ldr, on the fake driver: the
// program's words are scripted messages.  Each phase's errors are counted
// on their own: the kSdramPhaseErrorLimit-th error of one phase stops the
// program.
#include "onboard/sdram.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/board_test_words.h"
#include "tests/unit/fake_driver.h"
#include "tests/unit/run_fixture.h"

namespace {

constexpr uint32_t kSteps = 20;
// Makes sdramTest compute exactly kSteps steps per phase, matching the number of steps that
// phase() scripts.
constexpr uint32_t kSize = kSteps * SDRAMTST_STEP_WORDS;

// The messages of one phase of kSteps steps: `errors` error records first,
// then progress words, then the phase's closing word.
std::vector<FakeAnswer> phase(uint32_t errors) {
    std::vector<FakeAnswer> words;
    for (uint32_t step = 0; step < kSteps; ++step) {
        if (step < errors) {
            // One record as sdramTest reads it: marker, address, written word, read word. The last
            // two are the same in every record, so the test can count error lines by their text.
            for (const uint32_t word :
                 {DSP_ERROR_WORD, 0x04000000 + step * SDRAMTST_STEP_WORDS, 0x55555555u, 0u})
                words.push_back(message(word));
        } else {
            words.push_back(message(SDRAMTST_PROGRESS_WORD));
        }
    }
    words.push_back(message(SDRAMTST_PHASE_END_WORD));
    return words;
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SdramTest : public RunFixture {};

// Each case scripts the load status, the size word and the phases, then checks the verdict, the
// error count, the lines in the screen log and the exact sequence of driver calls.
TEST_F(SdramTest, ErrorsAreCountedAndLimitedPerPhase) {
    const std::string load = "load(1, 0, \"sdramtst.ldr\", 0)";
    const std::string start = "start(1, -1)";
    const std::string reset = "reset(1, 0)";
    const std::string word = "getMsg(1, 0, 4, -1)";
    // Equal calls in a row are expected as one entry with a count; a single call stands without
    // one, as in the case of another size.
    const auto words = [&word](int count) { return word + " x " + std::to_string(count); };
    const struct {
        const char* what;
        int32_t loadStatus;
        uint32_t size;                 // what the program finds
        // Empty where the program is never followed into a phase.
        std::vector<uint32_t> errors;  // per phase
        Outcome outcome;
        int32_t counted;  // also the error lines
        // The message counts prove how far the stream was read. A phase takes 20 steps and a
        // closing word, 21 in all, and each error adds 3. With 15 and then 16 errors that is 1 +
        // 66 + 64 = 131: the stopped phase ends at its 16th record, without a closing word.
        std::vector<std::string> calls;
    } cases[] = {
        {"sound SDRAM", 0, kSize, {0, 0, 0}, Outcome::Passed, 0, {load, start, words(1 + 3 * 21), reset}},
        {"15 errors in each phase: none reaches the limit",
         0,
         kSize,
         {15, 15, 15},
         Outcome::Failed,
         45,
         {load, start, words(1 + 3 * (21 + 15 * 3)), reset}},
        {"the 16th error of a phase stops the program at once",
         0,
         kSize,
         {15, 16, 0},
         Outcome::Failed,
         31,
         {load, start, words(1 + (21 + 15 * 3) + 16 * 4), reset}},
        {"16 errors in the first phase",
         0,
         kSize,
         {16, 0, 0},
         Outcome::Failed,
         16,
         {load, start, words(1 + 16 * 4), reset}},
        {"another size: the program is left running",
         0,
         kSize / 2,
         {},
         Outcome::Failed,
         1,
         {load, start, word}},
        {"the program does not load", -1, kSize, {}, Outcome::Failed, 0, {load}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Error lines left by the previous case would otherwise be counted in this one.
        removeLogs();
        FakeDriver fake;
        fake.queue("load", {status(c.loadStatus)});
        // Queued ahead of the phases because sdramTest reads the size first.
        fake.queue("getMsg", {message(c.size)});
        for (const uint32_t errors : c.errors) fake.queue("getMsg", phase(errors));

        session.sdramSize = kSize;
        const TestResult result = sdramTest(session, "sdramtst.ldr");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.errors, c.counted);
        // A wrong size counts as one error but prints no mismatch line, so 0 lines are expected
        // there.
        EXPECT_EQ(countOf(screenLog(), ": 0x55555555 != 0x00000000"), c.size == kSize ? c.counted : 0);
        EXPECT_EQ(fake.runs(), c.calls);
    }
}

}  // namespace
