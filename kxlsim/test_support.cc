/*
 * Gives each test its own temporary directory and environment, and wraps the usual driver calls on
 * top of them. A description or program is first written as a file in that directory, and its path
 * then reaches the driver through KXLSIM_BOARD or KXL_load. SetUp must therefore have run before
 * the other helpers, and KXLSIM_BOARD must be set before KXL_init.
 */
#include "kxlsim/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "protocol/kxl.h"

namespace kxlsim::test {

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SimTest::SetUp() {
    unsetenv("KXLSIM_BOARD");
    unsetenv("KXLSIM_TRACE");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have '/' in their names, which would make mkdtemp look for a parent
    // directory that does not exist.
    for (char& c : name)
        if (c == '/') c = '_';
    std::string pattern = (std::filesystem::temp_directory_path() / ("kxlsim-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void SimTest::TearDown() {
    KXL_cleanup();
    unsetenv("KXLSIM_BOARD");
    unsetenv("KXLSIM_TRACE");
    std::error_code ec;
    // With the error code a failed removal neither throws nor fails the test.
    std::filesystem::remove_all(dir_, ec);
}

std::int32_t SimTest::init_with(const std::string& toml) {
    const auto path = dir_ / "board.toml";
    // A failed ASSERT in write_file leaves only that function: the test is marked failed, but
    // KXL_init still runs.
    write_file(path, toml);
    setenv("KXLSIM_BOARD", path.c_str(), 1);
    return KXL_init(0, 0);
}

std::int32_t SimTest::open_with(const std::string& toml) {
    EXPECT_EQ(init_with(toml), 0) << toml;
    const std::int32_t handle = KXL_open(0, 0, 0);
    EXPECT_GT(handle, 0);
    return handle;
}

std::string SimTest::csdram_ldr() {
    const auto path = dir_ / "csdram.ldr";
    write_file(path, "kxlsim-program csdram\n# simulated-board program file\n");
    return path.string();
}

std::optional<SimTest::Report> SimTest::run_csdram(std::int32_t handle) {
    // Generous time-outs: they only keep a broken model from hanging the test.
    const std::int32_t timeout_ms = 60000;
    if (KXL_load(handle, 0, csdram_ldr().c_str(), 0, nullptr) != 0 || KXL_start(handle, 0) != 0)
        return std::nullopt;
    std::uint32_t counter = 0;
    // The signal is awaited and acknowledged before the message is fetched; the first nonzero
    // status ends the run.
    if (KXL_signalGrab(handle, 0, 0, &counter, timeout_ms) != 0 || KXL_signalIack(handle, 0, 0) != 0)
        return std::nullopt;
    Report report{};
    std::uint32_t size = sizeof report;
    // A wait that runs out can return 0 with size 0, so the status alone does not prove that a
    // report came.
    if (KXL_getMsg(handle, 0, report.data(), &size, timeout_ms) != 0 || size != sizeof report)
        return std::nullopt;
    return report;
}

}  // namespace kxlsim::test
