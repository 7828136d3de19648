/*
 * These tests drive the limits from both ends: TOML text goes through a temporary file into
 * load_limits, and records built in memory go through apply_limits. The record tests start from
 * passing_run and change only what each case needs. They reach phases by index, so they depend on
 * the order phase_names() gives: 1 is configuration, 2 host_exchange, 3 host_stream. A change to
 * that order breaks them even when the judging is right.
 */
#include "record/limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace record;
namespace fs = std::filesystem;

// The process id in the name keeps test processes running side by side off each other's files. The
// stream is a temporary, closed at the end of its statement, so the text is on disk before the
// caller reads it. The caller removes the file.
fs::path write_file(const std::string& name, const std::string& text) {
    const fs::path p = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(p) << text;
    return p;
}

TEST(Limits, ReadsMinAndMaxPerMeasurement) {
    const fs::path p =
        write_file("limits_ok", "[host_port_write]\nmin = 20.0\n\n[fft_cycles]\nmax = 11000\n");
    const Limits l = load_limits(p);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l.at("host_port_write").min, 20.0);
    // A bound left out of the table stays empty; it does not become 0.
    EXPECT_FALSE(l.at("host_port_write").max);
    EXPECT_EQ(l.at("fft_cycles").max, 11000.0);
    fs::remove(p);
}

// Each mistake is named with the file, the line and what is wrong.
TEST(Limits, MistakesAreNamedWithTheirLine) {
    struct Row {
        std::string text, expected;
    };
    // The first two rows pin the line number together with the message, the next three only the
    // message. The last, a table header left open, pins only the line.
    const std::vector<Row> rows = {
        {"[host_port_wrte]\nmin = 1\n", ":1: unknown measurement 'host_port_wrte'"},
        {"[fft_us]\nmin = \"fast\"\n", ":2: 'fft_us.min' is no number"},
        {"[fft_us]\nmin = 5\nmax = 4\n", "min 5.000000 is above max 4.000000"},
        {"[fft_us]\nlow = 5\n", "unknown key 'fft_us.low'"},
        {"fft_us = 5\n", "'fft_us' is no table"},
        {"[fft_us\n", ":1: "},
    };
    for (const Row& r : rows) {
        const fs::path p = write_file("limits_bad", r.text);
        try {
            load_limits(p);
            // ADD_FAILURE notes the failure and carries on, so the file is still removed and the
            // remaining rows still run.
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(p.string()), std::string::npos) << what;
            EXPECT_NE(what.find(r.expected), std::string::npos) << what;
        }
        fs::remove(p);
    }
}

// Every phase passes, and phase 2 holds two rates, 15 and 25 MB/s. The tests choose their bounds
// around these two numbers.
RunRecord passing_run() {
    RunRecord r;
    r.result = Outcome::pass;
    r.verdict = VerdictKind::success;
    r.end = EndKind::verdict;
    r.error_count = 0;
    for (const std::string& n : phase_names()) r.phases.push_back({n, PhaseOutcome::pass, {}, {}, {}});
    r.phases[2].measurements.push_back({"host_port_write", 15.0, "MB/s", {}, {}, {}, {}});
    r.phases[2].measurements.push_back({"host_port_read", 25.0, "MB/s", {}, {}, {}, {}});
    return r;
}

TEST(Limits, AMeasurementOutsideFailsItsPhaseAndTheRun) {
    RunRecord r = passing_run();
    // 15 is below 20 and fails; 25 lies within 20 to 30 and passes. One measurement outside is
    // enough to fail the phase, while phase 0, without limits, keeps its pass.
    apply_limits({{"host_port_write", {20.0, std::nullopt}}, {"host_port_read", {20.0, 30.0}}}, r);
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(r.phases[2].result, PhaseOutcome::fail);
    EXPECT_EQ(r.phases[2].measurements[0].within_limits, false);
    EXPECT_EQ(r.phases[2].measurements[0].min, 20.0);
    EXPECT_EQ(r.phases[2].measurements[1].within_limits, true);
    EXPECT_EQ(r.phases[0].result, PhaseOutcome::pass);

    RunRecord inside = passing_run();
    apply_limits({{"host_port_write", {10.0, 20.0}}}, inside);
    EXPECT_EQ(inside.result, Outcome::pass);

    // A run interrupted later: a measurement within its limits leaves it
    // ABORTED; one outside shows the board failed (FAIL, as an error line).
    RunRecord aborted = passing_run();
    // The result is still pass from passing_run, so the ABORTED expected below has to be worked
    // out by apply_limits from the other fields.
    aborted.verdict = VerdictKind::none;
    aborted.end = EndKind::interrupted;
    aborted.error_count.reset();
    for (size_t k = 3; k < aborted.phases.size(); ++k) aborted.phases[k].result = PhaseOutcome::not_reached;
    apply_limits({{"host_port_write", {10.0, std::nullopt}}, {"fft_cycles", {std::nullopt, 12000.0}}},
                 aborted);
    EXPECT_EQ(aborted.result, Outcome::aborted);  // fft never reached: not judged
    // The same record is judged a second time: the new min of 20 takes the place of 10, and 15 now
    // falls below it. The failure outranks the interruption.
    apply_limits({{"host_port_write", {20.0, std::nullopt}}}, aborted);
    EXPECT_EQ(aborted.result, Outcome::fail);
    EXPECT_EQ(aborted.failing_phase, "host_exchange");
    EXPECT_EQ(aborted.first_failure, "host_port_write = 15 MB/s, below its min 20");

    RunRecord nan_rate = passing_run();
    // Every ordered comparison with NaN is false, so a bare "value > max" test would let this one
    // through. It must count as outside even under a max as wide as 1e9.
    nan_rate.phases[2].measurements[0].value = std::numeric_limits<double>::quiet_NaN();
    apply_limits({{"host_port_write", {std::nullopt, 1e9}}}, nan_rate);
    EXPECT_EQ(nan_rate.result, Outcome::fail);
}

// A limit on a measurement the run lacks fails its phase and the run,
// saying why, unless it is optional.
TEST(Limits, AMeasurementTheRunLacksIsNotMeasured) {
    RunRecord r = passing_run();
    // The reason given for the missing sdram_size depends on this entry.
    r.configuration["sdram_size"] = "none";
    r.phases[3].result = PhaseOutcome::fail;  // the stream test failed
    r.phases[3].errors.push_back({"### ERROR:  KXL_capture error code FFFFFFFA", {"protocol", 30}});
    r.phases[7].result = PhaseOutcome::skip;  // the FFT switched off
    r.phases[7].reason = "switched off by the selection file (the logs hold its notice)";
    // Three required measurements are missing, each for another reason: no SDRAM, a phase that
    // failed early, a phase that was skipped. The fourth limit is optional, by the third member of
    // its bounds.
    apply_limits({{"sdram_size", {4194304.0, std::nullopt}},
                  {"stream_rate", {100.0, std::nullopt}},
                  {"fft_cycles", {std::nullopt, 12000.0}},
                  {"get_msg", {1.0, std::nullopt, true}}},
                 r);
    EXPECT_EQ(r.result, Outcome::fail);
    // Phase 1 had no measurements, so the added one is the first. at() throws if nothing was
    // added, where [] would read past the end.
    const Measurement& size = r.phases[1].measurements.at(0);
    EXPECT_EQ(size.name, "sdram_size");
    EXPECT_EQ(size.within_limits, false);
    EXPECT_EQ(size.not_measured, "no SDRAM found by the configuration check");
    EXPECT_EQ(r.phases[1].result, PhaseOutcome::fail);
    // Phases 1, 3 and 7 all end as failed; the record names the earliest, although phase 3 already
    // had an error line of its own.
    EXPECT_EQ(r.failing_phase, "configuration");
    EXPECT_EQ(r.first_failure, "sdram_size not measured: no SDRAM found by the configuration check");
    EXPECT_EQ(r.phases[3].measurements.at(0).not_measured,
              "its phase host_stream failed before it was measured");
    // A required measurement turns even a skipped phase into a failed one.
    EXPECT_EQ(r.phases[7].result, PhaseOutcome::fail);
    EXPECT_NE(r.phases[7].measurements.at(0).not_measured.find("did not run (switched off"),
              std::string::npos);
    // get_msg is optional: nothing added for it.
    EXPECT_EQ(r.phases[2].measurements.size(), 2u);

    RunRecord optional = passing_run();
    optional.configuration["sdram_size"] = "none";
    // The same missing SDRAM as above, but with the limit optional the run keeps its pass.
    apply_limits({{"sdram_size", {4194304.0, std::nullopt, true}}}, optional);
    EXPECT_EQ(optional.result, Outcome::pass);
}

TEST(Limits, NanAndOptionalAreRead) {
    const fs::path p = write_file("limits_optional", "[sdram_size]\nmin = 4194304\noptional = true\n");
    const Limits l = load_limits(p);
    EXPECT_TRUE(l.at("sdram_size").optional);
    fs::remove(p);
    // TOML has nan as a valid float, with or without a sign, so the text parses and load_limits
    // has to turn the value down itself.
    for (const char* text : {"[fft_cycles]\nmax = nan\n", "[fft_cycles]\nmin = -nan\n"}) {
        const fs::path bad = write_file("limits_nan", text);
        try {
            load_limits(bad);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("is nan"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(":2: "), std::string::npos) << e.what();
        }
        fs::remove(bad);
    }
    // The integer 1 does not stand for true: only a TOML boolean is accepted.
    const fs::path flag = write_file("limits_flag", "[fft_cycles]\nmax = 12000\noptional = 1\n");
    EXPECT_THROW(load_limits(flag), std::runtime_error);
    fs::remove(flag);
}

}  // namespace
