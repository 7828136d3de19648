#include "station/options.h"

#include <gtest/gtest.h>

#include "messages/log_names.h"

namespace station {
namespace {

TEST(StationOptions, TakesItsOwnAndPassesTheRestInOrder) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> config;
        std::string operatorName;
        bool deliverOnly;
        std::vector<std::string> utility;
        std::string missing;
    } cases[] = {
        {{}, std::nullopt, "", false, {}, ""},
        {{"-B2", "-C"}, std::nullopt, "", false, {"-B2", "-C"}, ""},
        {{"--config", "a.toml", "-B3"}, "a.toml", "", false, {"-B3"}, ""},
        {{"-B3", "--config=b.toml", "x"}, "b.toml", "", false, {"-B3", "x"}, ""},
        {{"--operator", "Иванов", "-v", "--deliver"}, std::nullopt, "Иванов", true, {"-v"}, ""},
        {{"--operator="}, std::nullopt, "", false, {}, ""},
        // What is no station option goes on as it is, the utility's options too.
        {{"--configure", "--deliver=1", "-", "--"},
         std::nullopt,
         "",
         false,
         {"--configure", "--deliver=1", "-", "--"},
         ""},
        // The value is the next argument, whatever it looks like.
        {{"--config", "--deliver"}, "--deliver", "", false, {}, ""},
        {{"-B2", "--config"}, std::nullopt, "", false, {"-B2"}, "--config"},
        {{"--operator"}, std::nullopt, "", false, {}, "--operator"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("arguments:" + line);
        const Options o = parseOptions(c.args);
        EXPECT_EQ(o.config, c.config);
        EXPECT_EQ(o.operatorName, c.operatorName);
        EXPECT_EQ(o.deliverOnly, c.deliverOnly);
        EXPECT_EQ(o.utilityArgs, c.utility);
        EXPECT_EQ(o.missingValue, c.missing);
    }
}

// The station finds the logs by the utility's own rule: the options among
// the first three arguments of what the utility is given.
TEST(StationOptions, TheUtilitysArgumentsNameItsLogs) {
    const struct {
        std::vector<std::string> args;
        const char* protocol;
    } cases[] = {
        {{"--config", "s.toml", "-B2"}, "protoc2.log"},
        {{"--operator", "x", "a", "b", "-B2"}, "protoc2.log"},
        {{"a", "b", "c", "-B2"}, "protoc1.log"},  // the fourth argument is no option
        {{"-b9"}, "protocol.log"},
        {{"-B0"}, "protoc1.log"},
    };
    for (const auto& c : cases) {
        const Options o = parseOptions(c.args);
        std::vector<const char*> argv{"ktr620test"};
        for (const std::string& a : o.utilityArgs) argv.push_back(a.c_str());
        EXPECT_STREQ(logNamesOf(boardNumberOf(static_cast<int>(argv.size()), argv.data())).protocol,
                     c.protocol);
    }
}

}  // namespace
}  // namespace station
