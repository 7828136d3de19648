// The fault matrix: for every fault the simulated board can be described
// with, a whole run (every test selected) on a board with that fault does
// not end with the successful verdict.  It ends with the verdict of errors,
// with the fatal exit its test prescribes, or it waits without limit and a
// Ctrl-C ends it cleanly; where a test deliberately counts nothing, the
// line that reports the finding is there.  One row per fault key of the
// simulator's own key table, so that a new fault without a row fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kxlsim/description/description.h"
#include "tests/e2e/fault_rows.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace faults;
using namespace texts;

namespace {

class FaultMatrix : public testing::TestWithParam<FaultRow> {};

// The channel's text and `line` as that channel holds it (the logs hold
// Windows-1251 bytes).
std::pair<std::string, std::string> inChannel(const RunResult& run, Channel where, const std::string& line) {
    switch (where) {
        case Channel::Console:
            return {run.console, line};
        case Channel::Screen:
            return {run.file("screen1.log"), toCp1251(line)};
        case Channel::Protocol:
            break;
    }
    return {run.file("protoc1.log"), toCp1251(line)};
}

TEST_P(FaultMatrix, BrokenBoardDoesNotPass) {
    const FaultRow& row = GetParam();
    const RunResult run = runUtility(faultRun(row));
    EXPECT_FALSE(run.timedOut);

    const std::string protocol = run.file("protoc1.log");
    const size_t closed = run.trace.find("KXL_close(");
    switch (row.ending) {
        case Ending::Errors:
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_TRUE(protocol.ends_with(toCp1251(failedVerdict(row.errors))))
                << protocol.substr(protocol.size() - 300);
            break;
        case Ending::Fatal:
            EXPECT_EQ(run.exitCode, 255) << run.errors;
            EXPECT_EQ(closed, std::string::npos) << "a test's fatal end leaves the board open";
            break;
        case Ending::Aborted:
        case Ending::CtrlC:
            EXPECT_EQ(run.exitCode, 255) << run.errors;
            ASSERT_NE(closed, std::string::npos) << run.trace.substr(run.trace.size() - 300);
            EXPECT_NE(run.trace.find("KXL_cleanup()", closed), std::string::npos);
            if (row.ending == Ending::CtrlC) {
                EXPECT_NE(run.trace.find(row.waitsAfter), std::string::npos);
                EXPECT_LT(run.trace.find(row.waitsAfter), closed);
            }
            break;
        case Ending::Reported:
        case Ending::Undetected:
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_TRUE(protocol.ends_with(toCp1251(kSuccess))) << protocol.substr(protocol.size() - 300);
            break;
    }
    if (row.ending != Ending::Errors && row.ending != Ending::Reported && row.ending != Ending::Undetected) {
        EXPECT_EQ(run.console.find("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО"), std::string::npos);
        EXPECT_EQ(protocol.find(toCp1251("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО")), std::string::npos);
    }
    const auto [text, line] = inChannel(run, row.where, row.finding);
    EXPECT_TRUE(text.find(line) != std::string::npos ||
                maskVaryingFigures(text).find(maskVaryingFigures(line)) != std::string::npos)
        << "missing: " << row.finding << "\n"
        << run.console.substr(run.console.size() > 3000 ? run.console.size() - 3000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(faultRows()),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                             return std::string(info.param.name);
                         });

// Every fault key of the simulator's table stands in exactly one row, and
// every key a row names is a key of the table.
TEST(FaultMatrixKeys, EveryFaultKeyHasItsRow) {
    std::set<std::string> faultKeys;
    for (const kxlsim::DescriptionKey& key : kxlsim::description_keys())
        if (key.fault) faultKeys.insert(std::string(key.path));
    std::multiset<std::string> covered;
    for (const FaultRow& row : faultRows())
        for (const auto& [key, value] : row.board) {
            const kxlsim::DescriptionKey* described = kxlsim::find_description_key(key);
            ASSERT_NE(described, nullptr) << row.name << " names the unknown key " << key;
            if (described->fault) covered.insert(key);
        }
    for (const std::string& key : faultKeys) EXPECT_EQ(covered.count(key), 1u) << key << ": rows naming it";
    EXPECT_EQ(std::set<std::string>(covered.begin(), covered.end()), faultKeys);
}

}  // namespace
