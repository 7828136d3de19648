// The catalogue against the message definitions: every text the utility
// can print is known to it, so that no line of a log goes unread because
// a message was added without its meaning.
#include "record/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages/board_tests.h"
#include "messages/messages.h"
#include "record/record.h"

namespace {

using namespace record;

struct DefinedMessage {
    const char* name;
    const char* text;
};

// Every constant messages.h defines, listed from the header by the build.
const DefinedMessage kDefined[] = {
#include "all_messages.inc"
};

// Parts of another message's argument, never a text of their own.
bool is_argument_part(const std::string& name) {
    return name == "kBoardName" || name == "kBoardVersionFormat";
}

const Message* find(const char* text) {
    for (const Message& m : messages())
        if (std::strcmp(m.format, text) == 0) return &m;
    return nullptr;
}

TEST(Catalogue, KnowsEveryMessageTheUtilityDefines) {
    ASSERT_GT(std::size(kDefined), 100u) << "the list of messages.h's constants was not made";
    for (const DefinedMessage& d : kDefined) {
        if (is_argument_part(d.name)) continue;
        EXPECT_NE(find(d.text), nullptr)
            << "msg::" << d.name << " is not in record/catalogue.cc: a log line of it would go unread";
    }
}

TEST(Catalogue, OpensEachBoardTestsPhaseWithItsTitleAndSkipNotice) {
    for (size_t row = 0; row < kBoardTestCount; ++row) {
        const auto ph = static_cast<PhaseId>(kFirstTestPhase + static_cast<int>(row));
        const Message* title = find(kBoardTests[row].title);
        ASSERT_NE(title, nullptr) << kBoardTests[row].phase;
        EXPECT_EQ(title->what, Meaning::phase_start);
        EXPECT_EQ(title->phase, ph);
        if (kBoardTests[row].skipNotice == nullptr) continue;
        const Message* skip = find(kBoardTests[row].skipNotice);
        ASSERT_NE(skip, nullptr) << kBoardTests[row].phase;
        EXPECT_EQ(skip->what, Meaning::skip);
        EXPECT_EQ(skip->phase, ph);
    }
}

// A line that carries a measurement names one of the table's (a test's row
// of kBoardTests gives it its units), in the phase that row is.
TEST(Catalogue, NamesOnlyMeasurementsOfTheTable) {
    for (const Message& m : messages()) {
        if (m.measure == nullptr) continue;
        const MeasurementKind* kind = nullptr;
        for (const MeasurementKind& k : measurement_names())
            if (k.name == m.measure) kind = &k;
        ASSERT_NE(kind, nullptr) << m.measure << " is in no row of kBoardTests (messages/board_tests.h)";
        if (m.phase != ph_none) {
            EXPECT_EQ(kind->phase, phase_name(m.phase)) << m.measure;
        }
    }
}

}  // namespace
