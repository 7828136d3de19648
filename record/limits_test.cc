#include "record/limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace record;
namespace fs = std::filesystem;

fs::path write_file(const std::string& name, const std::string& text) {
    const fs::path p = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(p) << text;
    return p;
}

TEST(Limits, ReadsMinAndMaxPerMeasurement) {
    const fs::path p = write_file("limits_ok", "[host_port_write]\nmin = 20.0\n\n[fft_cycles]\nmax = 11000\n");
    const limits l = load_limits(p);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l.at("host_port_write").min, 20.0);
    EXPECT_FALSE(l.at("host_port_write").max);
    EXPECT_EQ(l.at("fft_cycles").max, 11000.0);
    fs::remove(p);
}

// Each mistake is named with the file, the line and what is wrong.
TEST(Limits, MistakesAreNamedWithTheirLine) {
    struct row {
        std::string text, expected;
    };
    const std::vector<row> rows = {
        {"[host_port_wrte]\nmin = 1\n", ":1: unknown measurement 'host_port_wrte'"},
        {"[fft_us]\nmin = \"fast\"\n", ":2: 'fft_us.min' is no number"},
        {"[fft_us]\nmin = 5\nmax = 4\n", "min 5.000000 is above max 4.000000"},
        {"[fft_us]\nlow = 5\n", "unknown key 'fft_us.low'"},
        {"fft_us = 5\n", "'fft_us' is no table"},
        {"[fft_us\n", ":1: "},
    };
    for (const row& r : rows) {
        const fs::path p = write_file("limits_bad", r.text);
        try {
            load_limits(p);
            ADD_FAILURE() << "accepted: " << r.text;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(p.string()), std::string::npos) << what;
            EXPECT_NE(what.find(r.expected), std::string::npos) << what;
        }
        fs::remove(p);
    }
}

run_record passing_run() {
    run_record r;
    r.result = outcome::pass;
    r.error_count = 0;
    for (const std::string& n : phase_names()) r.phases.push_back({n, phase_outcome::pass, {}, {}});
    r.phases[2].measurements.push_back({"host_port_write", 15.0, "MB/s", {}, {}, {}});
    r.phases[2].measurements.push_back({"host_port_read", 25.0, "MB/s", {}, {}, {}});
    return r;
}

TEST(Limits, AMeasurementOutsideFailsItsPhaseAndTheRun) {
    run_record r = passing_run();
    apply_limits({{"host_port_write", {20.0, std::nullopt}}, {"host_port_read", {20.0, 30.0}}}, r);
    EXPECT_EQ(r.result, outcome::fail);
    EXPECT_EQ(r.phases[2].result, phase_outcome::fail);
    EXPECT_EQ(r.phases[2].measurements[0].within_limits, false);
    EXPECT_EQ(r.phases[2].measurements[0].min, 20.0);
    EXPECT_EQ(r.phases[2].measurements[1].within_limits, true);
    EXPECT_EQ(r.phases[0].result, phase_outcome::pass);

    run_record inside = passing_run();
    apply_limits({{"host_port_write", {10.0, 20.0}}}, inside);
    EXPECT_EQ(inside.result, outcome::pass);

    run_record aborted = passing_run();
    aborted.result = outcome::aborted;
    apply_limits({{"host_port_write", {20.0, std::nullopt}}}, aborted);
    EXPECT_EQ(aborted.result, outcome::aborted);  // no verdict stays no verdict

    run_record nan_rate = passing_run();
    nan_rate.phases[2].measurements[0].value = std::numeric_limits<double>::quiet_NaN();
    apply_limits({{"host_port_write", {std::nullopt, 1e9}}}, nan_rate);
    EXPECT_EQ(nan_rate.result, outcome::fail);
}

}  // namespace
