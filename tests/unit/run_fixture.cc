/*
 * Gives a test its own directory, session and standard input, and undoes them afterwards. SetUp
 * makes the directory current, so the relative log names and console's capture file land in it
 * until TearDown deletes it. Input and output are swapped at descriptor level, with a duplicate of
 * the original kept to put back.
 */
#include "tests/unit/run_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/directory.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void RunFixture::SetUp() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("ktr620-" + std::string(test->test_suite_name()) + "-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    fs::create_directory(kDspProgramDirectory);  // the programs are the fake's: the folder stays empty
    std::snprintf(screenLogName, sizeof screenLogName, "screen.log");
    std::snprintf(protocolLogName, sizeof protocolLogName, "protocol.log");
    session.txBuf = tx_;
    session.rxBuf = rx_;
    session.auxBuf = aux_;
    session.handle = kHandle;
    session.dspClockMhz = 0;
    session.sdramSize = 0;
    // Saved before giveKeys first replaces descriptor 0, so TearDown can restore it however often
    // a test gives keys.
    stdin_ = dup(STDIN_FILENO);
    giveKeys("");
}

void RunFixture::TearDown() {
    dup2(stdin_, STDIN_FILENO);
    close(stdin_);
    session.txBuf = session.rxBuf = session.auxBuf = nullptr;
    session.handle = 0;
    fs::current_path(previous_);
    fs::remove_all(dir_);
}

void RunFixture::giveKeys(const std::string& keys) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The keys are written before anything reads them, so they must fit the pipe's buffer or this
    // call blocks.
    ASSERT_EQ(write(pipeEnds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(pipeEnds[1]);
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);
}

std::string RunFixture::screenLog() {
    return readFile(screenLogName);
}

std::string RunFixture::protocolLog() {
    return readFile(protocolLogName);
}

void RunFixture::removeLogs() {
    fs::remove(screenLogName);
    fs::remove(protocolLogName);
}

std::string RunFixture::console(const std::function<void()>& step) {
    const char kConsoleFile[] = "console.txt";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(kConsoleFile, "wb");
    dup2(fileno(file), STDOUT_FILENO);
    std::fclose(file);
    step();
    // Empties stdio's buffer while descriptor 1 is still the file; after the switch back, the rest
    // of step's output would miss the returned text.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readFile(kConsoleFile);
}
