// The external link ports test, on the fake driver: each pair's program
// answers its 100 steps with scripted messages, within the pair's time-out.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "access/board_test_functions.h"
#include "protocol/board_test_words.h"
#include "tests/unit/fake_driver.h"
#include "tests/unit/run_fixture.h"

namespace {

// The pairs' step count once more: extLinksTest keeps its own in an unnamed namespace, so the two
// must be changed together or the scripts no longer match the messages it asks for.
constexpr int kSteps = 100;

// What a pair's program does, step by step.
struct PairScript {
    int32_t loadStatus = 0;
    // Numbered from 0 to 99, in any order; a step at or after silentFrom has no effect.
    std::vector<int> errorSteps;  // steps answered with an error record
    // The default, kSteps, means the program never falls silent; 0 means it never answers.
    int silentFrom = kSteps;      // from this step on nothing comes
};

PairScript sound() {
    return {};
}

PairScript errorRecordsAt(std::vector<int> steps) {
    PairScript pair;
    pair.errorSteps = std::move(steps);
    return pair;
}

PairScript silentFrom(int step) {
    PairScript pair;
    pair.silentFrom = step;
    return pair;
}

PairScript notLoading() {
    PairScript pair;
    pair.loadStatus = -1;
    return pair;
}

// Builds the getMsg answers that one pair should use up, no more and no fewer, as the test also
// checks for leftovers. A program that fails to load gets none, because extLinksTest then asks for
// no message.
std::vector<FakeAnswer> messagesOf(const PairScript& pair) {
    std::vector<FakeAnswer> messages;
    if (pair.loadStatus < 0) return messages;
    for (int step = 0; step < pair.silentFrom && step < kSteps; ++step) {
        bool error = false;
        for (const int e : pair.errorSteps) error = error || e == step;
        if (!error) {
            // Any word but DSP_ERROR_WORD lets a step pass, so the step's own number will do.
            messages.push_back(message(static_cast<uint32_t>(step)));
            continue;
        }
        // An error record takes three messages: the marker, received as the step's answer, then
        // the sent and the received word, which here differ in the lowest bit alone.
        for (const uint32_t word : {DSP_ERROR_WORD, 0xA5A5A5A5u, 0xA5A5A5A4u})
            messages.push_back(message(word));
    }
    // One empty answer is enough, since the pair ends at the first silence. With silentFrom(50),
    // steps 0 to 49 answer and the 51st call gets nothing, hence steps(100, 51) below.
    if (pair.silentFrom < kSteps) messages.push_back(noMessage());
    return messages;
}

// The error count that the closing line shows, "" when it shows none.
std::string closingCount(const std::string& log) {
    // The text after the last " - " is taken up to the end of the log, so the count must be the
    // last thing logged, and a passing run must log no " - " at all.
    const std::size_t at = log.rfind(" - ");
    return at == std::string::npos ? "" : log.substr(at + 3);
}

class ExtLinksTest : public RunFixture {};

TEST_F(ExtLinksTest, HundredStepsPerPairWithinItsTimeOut) {
    const auto load = [](const char* program) { return "load(1, 0, \"" + std::string(program) + "\", 0)"; };
    const std::string start = "start(1, -1)";
    // Expected calls in the fake's notation: equal calls in a row are one entry with " x count", a
    // single call has no suffix.
    const auto steps = [](int timeout, int count) {
        const std::string call = "getMsg(1, 0, 4, " + std::to_string(timeout) + ")";
        return count == 1 ? call : call + " x " + std::to_string(count);
    };
    // The -1 is receiveWord's wait without limit; the step time-out applies to the marker only.
    const std::string errorWords = "getMsg(1, 0, 4, -1) x 2";
    const struct {
        const char* what;
        int32_t clockMhz;
        PairScript pairs[3];
        int32_t errors;
        // The driver calls in exact order. Error records at steps 0, 1 and 50 split the hundred
        // step calls into 1, 1, 49 (steps 2 to 50) and 49 (steps 51 to 99), with errorWords after
        // each of the first three groups.
        std::vector<std::string> calls;
    } cases[] = {
        {"sound links",
         300,
         {sound(), sound(), sound()},
         0,
         {load("l1l2_300.ldr"), start, steps(1000, 100), load("l1l3_300.ldr"), start, steps(100, 100),
          load("l2l3_300.ldr"), start, steps(100, 100)}},
        {"a 250 MHz DSP runs the programs for 250 MHz",
         250,
         {sound(), sound(), sound()},
         0,
         {load("l1l2_250.ldr"), start, steps(1000, 100), load("l1l3_250.ldr"), start, steps(100, 100),
          load("l2l3_250.ldr"), start, steps(100, 100)}},
        {"an error record at the last step: its two words come without time-out",
         300,
         {errorRecordsAt({99}), sound(), sound()},
         1,
         {load("l1l2_300.ldr"), start, steps(1000, 100), errorWords, load("l1l3_300.ldr"), start,
          steps(100, 100), load("l2l3_300.ldr"), start, steps(100, 100)}},
        {"error records do not end the pair",
         300,
         {sound(), errorRecordsAt({0, 1, 50}), sound()},
         3,
         {load("l1l2_300.ldr"), start, steps(1000, 100), load("l1l3_300.ldr"), start, steps(100, 1),
          errorWords, steps(100, 1), errorWords, steps(100, 49), errorWords, steps(100, 49),
          load("l2l3_300.ldr"), start, steps(100, 100)}},
        {"no answer ends the pair with one error; the next pair goes on",
         300,
         {sound(), silentFrom(50), sound()},
         1,
         {load("l1l2_300.ldr"), start, steps(1000, 100), load("l1l3_300.ldr"), start, steps(100, 51),
          load("l2l3_300.ldr"), start, steps(100, 100)}},
        {"no answer at the first step",
         300,
         {silentFrom(0), silentFrom(0), silentFrom(0)},
         3,
         {load("l1l2_300.ldr"), start, steps(1000, 1), load("l1l3_300.ldr"), start, steps(100, 1),
          load("l2l3_300.ldr"), start, steps(100, 1)}},
        {"a program that does not load is one error",
         300,
         {sound(), sound(), notLoading()},
         1,
         {load("l1l2_300.ldr"), start, steps(1000, 100), load("l1l3_300.ldr"), start, steps(100, 100),
          load("l2l3_300.ldr")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // closingCount searches the whole log, so a count left by an earlier case could be taken
        // for this one's.
        removeLogs();
        session.dspClockMhz = c.clockMhz;
        // The key is read before the program is loaded, so a pair whose load fails uses one up
        // too.
        giveKeys("kkk");  // a cable fitted for each pair
        FakeDriver fake;
        // Answers are queued by call name in the order of the pairs, which is the order in which
        // extLinksTest takes them.
        for (const PairScript& pair : c.pairs) {
            fake.queue("load", {status(pair.loadStatus)});
            fake.queue("getMsg", messagesOf(pair));
        }

        const TestResult result = extLinksTest(session);
        EXPECT_EQ(result.outcome, c.errors == 0 ? Outcome::Passed : Outcome::Failed);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(closingCount(protocolLog()), c.errors == 0 ? "" : std::to_string(c.errors) + " ");
        EXPECT_EQ(fake.runs(), c.calls);
        // A leftover answer would mean that a pair stopped early or that the words of an error
        // record were not fetched.
        EXPECT_EQ(fake.unusedAnswers(), 0u);
    }
}

}  // namespace
