#include "output/log_append.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/text.h"

namespace fs = std::filesystem;

namespace {

// Files may grow to this size; the logs of a case start close below it.  The
// console, captured into a file of its own, stays far below it.
constexpr rlim_t kSizeLimit = 4096;

// The console warning for a log that misses `quoted` (as UTF-8, as the
// console on POSIX shows it) because of `why`.
std::string warning(const std::string& log, const std::string& why, const std::string& quoted) {
    return "\n### ПРЕДУПРЕЖДЕНИЕ: Не могу записать в файл '" + log + "': " + why +
           ". Начиная с сообщения \"" + quoted + "\" файл неполон";
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder for the logs of one test, a file size limit in force and
// SIGXFSZ ignored, as for a disk that fills up: a write beyond the limit
// fails with EFBIG instead of ending the process.
class LogAppend : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ktr620-log-append-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
        fs::remove_all(dir_);
    }

    // A log named after `what` holding `room` bytes less than the limit.
    std::string logWithRoom(const std::string& what, std::size_t room) {
        const std::string name = (dir_ / (what + ".log")).string();
        std::ofstream(name, std::ios::binary) << std::string(kSizeLimit - room, '.');
        return name;
    }
    void limitFileSizes() {
        struct rlimit limit = before_;
        limit.rlim_cur = kSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    fs::path dir_;

private:
    struct rlimit before_ = {};
    void (*previous_)(int) = SIG_DFL;
};

// Messages appended one after another to a log with little room left: each
// goes in whole or not at all, shorter ones that still fit go in after one
// that did not, and the console names the first one missed, once.
TEST_F(LogAppend, AMessageGoesInWholeOrNotAtAll) {
    const struct {
        const char* name;
        std::size_t room;
        std::vector<std::string> messages;
        std::string appended;  // what the log holds after its first bytes
        const char* missed;    // the first message missed as the warning quotes it, or null
    } cases[] = {
        {"fits exactly", 10, {"\n12345678", "9"}, "\n123456789", nullptr},
        {"one byte too many", 10, {"\n1234567890"}, "", "1234567890"},
        {"shorter ones fit later",
         12,
         {"\n\tthe first line of a long one  \nand its second line", "\nshort", "\na longer one", "\nsixth"},
         "\nshort\nsixth",
         "the first line of a long one"},
        {"a long first line quoted in part",
         5,
         {"\r" + std::string(100, 'x') + "\n"},
         "",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {"a message of blanks", 2, {" \n\t\r\n "}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = logWithRoom(c.name, c.room);
        limitFileSizes();
        testing::internal::CaptureStdout();
        for (const std::string& message : c.messages) appendToLog(log.c_str(), message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.missed != nullptr ? warning(log, "File too large", c.missed) : "");
        EXPECT_EQ(readBytes(log), std::string(kSizeLimit - c.room, '.') + c.appended);
    }
}

// The interleaved form: a log held open for several lines, each of them
// going in whole or not at all.
TEST_F(LogAppend, InterleavedLinesEachWholeOrNotAtAll) {
    const std::string log = logWithRoom("interleaved", 20);
    limitFileSizes();
    testing::internal::CaptureStdout();
    OpenLog* open = openLog(log.c_str());
    for (const char* line : {"\nfirst line", "\nsecond, too long a line", "\nthird", "\nfourth line"})
        appendToOpenLog(open, line);
    closeLog(open);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              warning(log, "File too large", "second, too long a line"));
    EXPECT_EQ(readBytes(log), std::string(kSizeLimit - 20, '.') + "\nfirst line\nthird");
}

// A log that cannot be opened misses every message; the console says so
// once, with the reason, in the plain and in the interleaved form alike.
TEST_F(LogAppend, ALogThatCannotBeOpenedIsReportedOnce) {
    const std::string log = (dir_ / "screen1.log").string();
    fs::create_directory(log);
    testing::internal::CaptureStdout();
    appendToLog(log.c_str(), "\n!ТЕСТ ПРЕРЫВАНИЙ ПРОПУЩЕН"_w);
    appendToLog(log.c_str(), "\nthe next message");
    OpenLog* open = openLog(log.c_str());
    appendToOpenLog(open, "\na line of a block");
    closeLog(open);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              warning(log, "Is a directory", "!ТЕСТ ПРЕРЫВАНИЙ ПРОПУЩЕН"));
}

}  // namespace
