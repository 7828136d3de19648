/*
 * Builds one record by hand, writes it with to_json and checks the keys one by one, then does the
 * same with a copy that has been given a verdict and passed through settle(). The first JSON shows
 * what stands there while the run's end is unknown, the second what is filled in once it is known.
 * Both are then read back with from_json and written again, which must give the same JSON.
 */
#include "record/json_record.h"

#include <gtest/gtest.h>

namespace {

using namespace record;

TEST(JsonRecord, ShapeOfARecord) {
    RunRecord r;
    r.dut_id = "00042";
    r.start_time = "2026-12-17T08:05:09";
    r.result = Outcome::fail;
    r.error_count = 3;
    // The board number is a field of its own, apart from the text pairs of r.board.
    r.board_number = 1;
    r.board["name"] = "KTR620PBX";
    r.configuration["dpram"] = "640 words";
    for (const std::string& n : phase_names()) r.phases.push_back({n, PhaseOutcome::pass, {}, {}, {}});
    // Index 7 is the phase "fft", as the check of its name below confirms; a change in the order
    // of phase_names() breaks the indices used here.
    r.phases[7].result = PhaseOutcome::fail;
    r.phases[7].errors.push_back({"### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.", {"protocol", 40}});
    Measurement m{"fft_cycles", 11504, "cycles", {}, {}, {}, {}};
    m.max = 11000;
    // Set by hand to agree with 11504 > 11000, since nothing in this test works the limits out.
    m.within_limits = false;
    r.phases[7].measurements.push_back(m);
    r.phases[2].measurements.push_back(
        {"host_port_write", std::numeric_limits<double>::infinity(), "MB/s", {}, {}, {}, {}});
    // Only the protocol log is filled in; the screen log keeps its defaults and must come out with
    // present false.
    r.protocol = {"run/protoc1.log", true, "CRLF"};
    r.unrecognised.push_back({"odd", {"screen", 7}});

    const nlohmann::json j = to_json(r);
    EXPECT_EQ(j["dut_id"], "00042");
    EXPECT_EQ(j["outcome"], "FAIL");
    EXPECT_EQ(j["error_count"], 3);
    ASSERT_EQ(j["phases"].size(), phase_names().size());
    EXPECT_EQ(j["phases"][7]["name"], "fft");
    EXPECT_EQ(j["phases"][7]["outcome"], "FAIL");
    EXPECT_EQ(j["phases"][7]["errors"][0]["text"], "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.");
    EXPECT_EQ(j["phases"][7]["errors"][0]["line"], 40);
    EXPECT_EQ(j["phases"][7]["measurements"]["fft_cycles"]["outcome"], "FAIL");
    EXPECT_EQ(j["phases"][7]["measurements"]["fft_cycles"]["max"], 11000.0);
    EXPECT_EQ(j["source"]["protocol"]["line_ends"], "CRLF");
    EXPECT_EQ(j["source"]["screen"]["present"], false);
    EXPECT_EQ(j["unrecognised"][0]["log"], "screen");
    // A rate printf wrote as "inf" has no JSON number: null, and its text.
    EXPECT_TRUE(j["phases"][2]["measurements"]["host_port_write"]["value"].is_null());
    EXPECT_EQ(j["phases"][2]["measurements"]["host_port_write"]["text"], "inf");
    // What the utility said and how the run ended, beside the outcome.
    EXPECT_EQ(j["verdict"], "none");
    // failing_phase is null although phase 7 has failed: r never passes through settle(), and only
    // the settled copy below names "fft".
    EXPECT_TRUE(j["end"].is_null());
    EXPECT_TRUE(j["failing_phase"].is_null());
    EXPECT_TRUE(j["board_numbers"].empty());
    // A copy, so that j and r stay as they were for the comparisons at the end.
    RunRecord settled = r;
    settled.verdict = VerdictKind::errors;
    settled.end = EndKind::verdict;
    settled.board_numbers = {0, 1};
    settled.phases[6].result = PhaseOutcome::skip;
    settled.phases[6].reason = "no SDRAM fitted (the configuration check found none)";
    // Never measured, so NaN. Like the infinite rate it becomes null in JSON, but its reason goes
    // out under not_measured, which tells the two nulls apart.
    Measurement missing{"stream_rate",
                        std::numeric_limits<double>::quiet_NaN(),
                        "MB/s",
                        100.0,
                        {},
                        false,
                        "its phase host_stream failed before it was measured"};
    settled.phases[3].measurements.push_back(missing);
    settle(settled);
    const nlohmann::json s = to_json(settled);
    EXPECT_EQ(s["verdict"], "errors");
    EXPECT_EQ(s["end"], "verdict");
    EXPECT_EQ(s["failing_phase"], "fft");
    EXPECT_EQ(s["first_failure"], "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.");
    EXPECT_EQ(s["board_numbers"], nlohmann::json::array({0, 1}));
    EXPECT_EQ(s["phases"][6]["reason"], "no SDRAM fitted (the configuration check found none)");
    // The key is left out where a phase has no reason, not written as an empty string.
    EXPECT_FALSE(s["phases"][7].contains("reason"));
    EXPECT_TRUE(s["phases"][3]["measurements"]["stream_rate"]["value"].is_null());
    EXPECT_EQ(s["phases"][3]["measurements"]["stream_rate"]["not_measured"],
              "its phase host_stream failed before it was measured");
    EXPECT_EQ(s["phases"][3]["measurements"]["stream_rate"]["outcome"], "FAIL");
    // Valid UTF-8 JSON that reads back the same.
    EXPECT_EQ(nlohmann::json::parse(j.dump()), j);

    // And back into a record that writes the same JSON (the floor makes
    // a stored run's JUnit from it), keys added beside it passed over.
    for (const nlohmann::json& written : {j, s}) {
        // The added keys go into a copy, and the result is compared with `written`, so a key that
        // from_json carried along would show.
        nlohmann::json stored = written;
        stored["id"] = 7;
        stored["station_facts"] = nullptr;
        EXPECT_EQ(to_json(from_json(stored)), written);
    }
    // An object with dut_id alone lacks the other keys of a record.
    EXPECT_THROW(from_json(nlohmann::json{{"dut_id", "1"}}), nlohmann::json::exception);
}

}  // namespace
