/*
 * Runs the built utility once in a child process and collects what it leaves behind: console,
 * errors, exit code, trace and logs. runUtility makes a fresh folder, writes the case's files,
 * forks, and then turns one polling loop that reads the pipes, sends the keys, raises the
 * interrupts and enforces the time limit. The case chooses the triggers for keys and interrupts,
 * and they are sought in the raw console bytes or in the growing trace. Afterwards expectChannels
 * compares the result with the expected texts, with the figures that vary between runs masked on
 * both sides. Folders are registered as they are made and settled by a GoogleTest listener when
 * the test that made them ends.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Checked at each turn of the loop in runUtility; a run that exceeds it is killed and marked
// timedOut.
constexpr auto kRunLimit = std::chrono::seconds(60);
// The console pipe nobody reads: one page.  The utility writes a message of
// at most 255 bytes (twice that as UTF-8) at a time, so once the pipe holds
// more than this the next messages cannot all go in.
constexpr int kUnreadConsolePipe = 4096;
// 4096 - 512 = 3584: with 3585 bytes unread at most 511 are free, about one message of the longest
// kind (2 * 255 = 510).
constexpr int kFullConsole = kUnreadConsolePipe - 512;

// A file that cannot be opened reads as empty, without an error. Where missing and empty must be
// told apart, ask hasFile first, as expectChannels does.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Creates the parent folders too, so a case may name files in subfolders that do not exist yet.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The trace of a Windows run has CR LF line ends; the cases give "\n".
std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Tells whether a text has appeared in a file that grows while the run
// goes on (the trace), carriage returns left out.  Each call reads only
// what was added since the last one: the trace of a run grows to some
// megabytes, and reading it whole at every turn of the loop took more of
// the processors than the run itself.
class GrowingFileWatch {
public:
    GrowingFileWatch(fs::path file, std::string text) : file_(std::move(file)), text_(std::move(text)) {}

    bool seen() {
        // An empty text is never seen, so a run without interruptAfter reads no trace here; this
        // also keeps text_.size() - 1 below from wrapping around.
        if (seen_ || text_.empty()) return seen_;
        std::ifstream in(file_, std::ios::binary);
        // The trace may not exist yet; the next call tries again.
        if (!in) return false;
        in.seekg(static_cast<std::streamoff>(read_));
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Counts the bytes as they are in the file, before carriage returns are dropped, because
        // seekg needs file positions.
        read_ += added.size();
        // What was read before and could begin the text stays in front.
        tail_ += withoutCarriageReturns(std::move(added));
        seen_ = tail_.find(text_) != std::string::npos;
        // Keeps one character less than the text, enough for a match split between two reads. For
        // the text "abcd" and a tail "xxabc", 5 - 3 = 2 characters go and "abc" stays; a "d" read
        // next completes it.
        if (tail_.size() >= text_.size()) tail_.erase(0, tail_.size() - (text_.size() - 1));
        return seen_;
    }

private:
    const fs::path file_;
    const std::string text_;
    std::size_t read_ = 0;
    std::string tail_;
    bool seen_ = false;
};

// The runs' folders made since the last test ended: removed when that
// test passed, kept and named when it failed, so that a failure can be
// looked into.  A program that is no test (floor_fill) removes its own.
class RunFolders : public testing::EmptyTestEventListener {
public:
    static RunFolders& instance() {
        // The listener is registered once, when the first folder is made. GoogleTest deletes it,
        // so nothing here may.
        static RunFolders* folders = [] {
            auto* f = new RunFolders;  // owned by GoogleTest's listeners from here on
            testing::UnitTest::GetInstance()->listeners().Append(f);
            return f;
        }();
        return *folders;
    }
    void add(const fs::path& root) {
        std::lock_guard<std::mutex> lock(mutex_);
        made_.push_back(root);
    }

private:
    // Takes the whole list under the lock and works on it outside, so each folder is settled once,
    // by the first of the three events below that follows its making. A folder that cannot be
    // removed does not raise an error.
    void settle(bool passed, const std::string& what) {
        std::vector<fs::path> made;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            made.swap(made_);
        }
        for (const fs::path& root : made) {
            std::error_code e;
            if (passed)
                fs::remove_all(root, e);
            else
                std::cerr << what << " failed; its run's folder is kept: " << root.string() << "\n";
        }
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        settle(!test.result()->Failed(), std::string(test.test_suite_name()) + "." + test.name());
    }
    // Catches folders made after the suite's last test, in its tear-down; those made in its set-up
    // are settled with its first test.
    void OnTestSuiteEnd(const testing::TestSuite& suite) override {
        settle(!suite.ad_hoc_test_result().Failed(), suite.name());
    }
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        settle(!unit.ad_hoc_test_result().Failed(), "the tests' set-up");
    }

    std::mutex mutex_;
    std::vector<fs::path> made_;
};

fs::path freshDirectory() {
    // The process id keeps apart programs running at once, such as the lanes of floor_fill, and
    // the atomic counter keeps apart the runs of one process. A folder left by an earlier process
    // with the same id is cleared before use.
    static std::atomic<int> serial{0};
    const fs::path root = fs::temp_directory_path() /
                          ("ktr620-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    RunFolders::instance().add(root);
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "sim");
    return root;
}

// True when the terminal is in the mode in which the utility reads a key:
// no line editing, no echo.
bool terminalReadsKeys(int terminal) {
    struct termios mode = {};
    return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
}

}  // namespace

std::string logHeaderPattern() {
    // Built in CP1251 because it is matched against log bytes that are not converted. The hour's
    // first place may be a space, as in " 9:05:07".
    return toCp1251("\n         Дата: ") + "[0-3][0-9]\\.[01][0-9]\\.[0-9]{4}" +
           toCp1251("\nТекущее время: ") + "[ 12][0-9]:[0-5][0-9]:[0-5][0-9]";
}

bool RunResult::hasFile(const std::string& name) const {
    return fs::is_regular_file(fs::path(dir) / name);
}

std::string RunResult::file(const std::string& name) const {
    const std::string bytes = readFile(fs::path(dir) / name);
    return name.ends_with(".log") ? textOf(bytes, name) : bytes;
}

std::string toCp1251(const std::string& utf8) {
    return convertText(utf8, "UTF-8", "CP1251");
}

// Replaces measured figures, so that "12.34 MB/c" becomes "# MB/c", while the text around them
// must still match. Both sides of a comparison have to pass through here. The plain searches spare
// texts without such figures the slower regular expressions.
std::string maskVaryingFigures(const std::string& text) {
    static const std::regex rate("(-?[0-9]+\\.[0-9]+|-?inf|-?nan) MB/c");
    static const std::regex status(
        "\rСостояние: 0x[0-9A-F]+, 0x[0-9A-F]+, 0x[0-9A-F]+ "
        "\\[(0x[0-9A-F]+,0x[0-9A-F]+,0x[0-9A-F]+|блок вне буфера)\\] {15}");
    std::string masked = text;
    if (masked.find(" MB/c") != std::string::npos) masked = std::regex_replace(masked, rate, "# MB/c");
    if (masked.find("\rСостояние: ") != std::string::npos)
        masked = std::regex_replace(masked, status, "\rСостояние: #");
    return masked;
}

namespace {

// The date and time header that begins `log`, or "" when it does not; with
// `targetBytes` the header's line ends are those of the target.
std::string logHeader(const std::string& log, bool targetBytes) {
    std::smatch header;
    const std::regex pattern(targetBytes ? targetLineEnds(logHeaderPattern()) : logHeaderPattern());
    // match_continuous ties the match to the first byte; without it a header further down the log
    // would be accepted, and the body would be cut at the wrong place.
    if (!std::regex_search(log, header, pattern, std::regex_constants::match_continuous)) return "";
    return header.str(0);
}

// Returns "" when the log matches, else a description of the first difference. The expected body
// comes as UTF-8 and is converted to the log's encoding, not the other way round, so the
// comparison is one of bytes.
std::string compareLogAs(const std::string& log, const std::string& bodyUtf8, bool targetBytes) {
    const std::string header = logHeader(log, targetBytes);
    if (header.empty()) return "log does not begin with the date and time header";
    const std::string body = maskVaryingFigures(log.substr(header.size()));
    const std::string expected =
        maskVaryingFigures(targetBytes ? targetLineEnds(toCp1251(bodyUtf8)) : toCp1251(bodyUtf8));
    if (body == expected) return "";
    // Counted in the masked body after the header, so it is no offset in the file. When one side
    // is a prefix of the other, as "abc" of "abcd", it stops at 3 and the shorter side is shown
    // empty.
    size_t at = 0;
    while (at < body.size() && at < expected.size() && body[at] == expected[at]) ++at;
    return "log body differs at byte " + std::to_string(at) + "\n  expected: " + expected.substr(at, 60) +
           "\n  actual:   " + body.substr(at, 60);
}

}  // namespace

std::string compareLog(const std::string& log, const std::string& bodyUtf8) {
    return compareLogAs(log, bodyUtf8, false);
}

// Runs in the forked child and does not return: exit code 126 means the folder could not be
// entered, 127 that the program could not be started.
void execUtility(const Launch& launch, const std::string& dir) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Drops a board inherited from the caller's environment; only the launch's own settings,
    // applied next, may give one.
    unsetenv("KXLSIM_BOARD");
    for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(launch.program.c_str(), argv.data());
    _exit(127);
}

// With workDir given the utility runs there, and that folder is not registered for removal; the
// board, trace and call log still go to a fresh folder.
RunResult runUtility(const RunSetup& setup) {
    const fs::path root = freshDirectory();
    const fs::path work = setup.workDir.empty() ? root / "work" : fs::path(setup.workDir);
    const fs::path sim = root / "sim";
    RunResult result;
    result.dir = work.string();

    if (setup.withDspApp) {
        // A copy, so that a case can remove programs without touching the source tree. The case's
        // own files are written after it and can replace copied ones.
        fs::copy(fs::path(kSourceDir) / "dsp_app", work / "dsp_app", fs::copy_options::recursive);
        for (const std::string& name : setup.removePrograms) fs::remove(work / "dsp_app" / name);
    }
    for (const auto& [name, content] : setup.files) writeFile(work / name, content);
    const fs::path boardFile = sim / "board.toml";
    if (!setup.board.empty()) writeFile(boardFile, setup.board);
    const fs::path traceFile = sim / "trace.log";
    const fs::path callsFile = sim / "calls.log";

    int input[2], output[2], errors[2];
    if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) throw std::runtime_error("pipe");
    // The call returns the size the kernel really set, which may be rounded up; a larger pipe
    // would make kFullConsole wrong.
    if (setup.consoleUnread && fcntl(output[0], F_SETPIPE_SZ, kUnreadConsolePipe) != kUnreadConsolePipe)
        throw std::runtime_error("cannot make the console pipe one page long (F_SETPIPE_SZ)");
    int terminal = -1, terminalSide = -1;
    struct termios terminalBefore = {};
    // The two ends of the terminal take the places of the input pipe's ends, so the code below
    // serves both. The original descriptors stay open in the parent to query the modes and read
    // the echo.
    if (setup.terminalInput) {
        if (openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        tcgetattr(terminalSide, &terminalBefore);
        close(input[0]);
        input[0] = dup(terminalSide);
        close(input[1]);
        input[1] = dup(terminal);
    }

    if (setup.prepare) setup.prepare(work.string());
    const Launch launch = launchUtility(setup, root.string(), setup.board.empty() ? "" : boardFile.string(),
                                        traceFile.string(), setup.callLog ? callsFile.string() : "");
    const std::string keysAfter = targetConsoleBytes(setup.keysAfter);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Done in the child and again in the parent, since either may run first: the group must
        // exist before the parent signals it.
        if (setup.throughStation) setpgid(0, 0);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        // If the child kept input[1], it would hold its own standard input open and never meet the
        // end of input.
        for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) close(fd);
        if (terminal >= 0) close(terminal);
        if (terminalSide >= 0) close(terminalSide);
        for (int fd : setup.closedStreams) close(fd);
        if (setup.fileSizeLimit >= 0) {
            // Past the limit the default action of this signal would end the process; ignored, it
            // lets the write fail with EFBIG, which the utility can report.
            signal(SIGXFSZ, SIG_IGN);  // stays ignored in the program run
            struct rlimit limit = {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(setup.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        execUtility(launch, work.string());
    }
    // The signals go where a terminal sends them: to the station's whole
    // process group, the utility in it; else to the utility.
    if (setup.throughStation) setpgid(pid, pid);
    // A negative number makes kill address the process group.
    const pid_t signalled = setup.throughStation ? -pid : pid;
    close(input[0]);
    // While the parent held a write end of its own, reading these pipes would never reach their
    // end.
    close(output[1]);
    close(errors[1]);

    bool keysSent = false;
    bool atKeys = false;  // the run waits for the keys (interruptAtKeys)
    // With interruptAtKeys no key is written: the moment itself becomes the trigger for the
    // interrupt. Otherwise closing the pipe after the keys gives the utility end of input, unless
    // the case wants it kept open.
    auto sendKeys = [&] {
        if (setup.interruptAtKeys) {
            atKeys = keysSent = true;
            return;
        }
        if (setup.beforeKeys) setup.beforeKeys(work.string());
        if (!setup.keys.empty() && write(input[1], setup.keys.data(), setup.keys.size()) < 0) {}
        keysSent = true;
        if (!setup.keepInputOpen && !setup.terminalInput) close(input[1]);
    };
    if (setup.keysAfter.empty()) sendKeys();

    const auto start = std::chrono::steady_clock::now();
    // With no trigger asked for, the interrupt counts as already sent and the loop skips the whole
    // matter.
    bool interrupted = setup.interruptAfter.empty() && !setup.interruptAtFirstCall &&
                       setup.interruptAfterConsole.empty() && !setup.interruptAtKeys &&
                       !setup.interruptAtFullConsole;
    const std::string interruptAfterConsole = targetConsoleBytes(setup.interruptAfterConsole);
    GrowingFileWatch traceWatch(traceFile, setup.interruptAfter);
    // The zero time point means "not set" for both.
    std::chrono::steady_clock::time_point interruptAt{}, secondInterruptAt{};
    bool outputOpen = true, errorsOpen = true;
    int status = 0;
    bool exited = false;
    while (!exited) {
        // An unread console stays out of the loop so that the pipe fills up; it is read only after
        // the run has ended.
        const bool readOutput = outputOpen && !setup.consoleUnread;
        struct pollfd fds[2] = {{output[0], static_cast<short>(readOutput ? POLLIN : 0), 0},
                                {errors[0], static_cast<short>(errorsOpen ? POLLIN : 0), 0}};
        // The 10 ms limit lets the triggers, the run's end and its time limit be checked even
        // while the utility is silent.
        poll(fds, 2, 10);
        char chunk[4096];
        // After the last data only POLLHUP may be reported; the read then returns 0 and marks the
        // stream closed.
        if (readOutput && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(output[0], chunk, sizeof chunk);
            if (n > 0)
                result.consoleBytes.append(chunk, static_cast<size_t>(n));
            else
                outputOpen = false;
        }
        if (errorsOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(errors[0], chunk, sizeof chunk);
            if (n > 0)
                result.errors.append(chunk, static_cast<size_t>(n));
            else
                errorsOpen = false;
        }
        // On a terminal the keys are typed once the utility reads keys
        // (the terminal in non-canonical mode): a key typed ahead of that
        // is the terminal's to echo.
        if (!keysSent && result.consoleBytes.find(keysAfter) != std::string::npos &&
            (!setup.terminalInput || terminalReadsKeys(terminalSide)))
            sendKeys();
        const auto now = std::chrono::steady_clock::now();
        if (!interrupted) {
            int unread = 0;
            // The first trigger met fixes the time once, and later turns do not move it. With a
            // delay of 0 the signal goes out in this same turn.
            if (interruptAt == std::chrono::steady_clock::time_point{} &&
                ((setup.interruptAtFirstCall && fs::exists(traceFile)) || traceWatch.seen() ||
                 (!interruptAfterConsole.empty() &&
                  result.consoleBytes.find(interruptAfterConsole) != std::string::npos) ||
                 atKeys ||
                 (setup.interruptAtFullConsole && ioctl(output[0], FIONREAD, &unread) == 0 &&
                  unread > kFullConsole)))
                interruptAt = now + std::chrono::milliseconds(setup.interruptDelayMs);
            if (interruptAt != std::chrono::steady_clock::time_point{} && now >= interruptAt) {
                kill(signalled, setup.interruptSignal);
                interrupted = true;
                if (setup.secondInterruptMs >= 0)
                    secondInterruptAt = now + std::chrono::milliseconds(setup.secondInterruptMs);
            }
        } else if (secondInterruptAt != std::chrono::steady_clock::time_point{} && now >= secondInterruptAt) {
            // The second signal is SIGINT whatever the first was, and clearing its time makes it
            // go out once.
            kill(signalled, SIGINT);
            secondInterruptAt = {};
        }
        if (!outputOpen && !errorsOpen) {
            waitpid(pid, &status, 0);
            exited = true;
        } else if (waitpid(pid, &status, WNOHANG) == pid) {
            // The process can end before its streams are seen to close; what is left in the pipes
            // is read after the loop.
            exited = true;
        }
        if (!exited && now - start > kRunLimit) {
            // The exit code is then normally 128 + 9 = 137; timedOut is what tells this from a
            // kill of another origin.
            kill(signalled, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            exited = true;
        }
    }
    // Whatever is still in the pipes once the process has ended.
    for (int fd : {output[0], errors[0]}) {
        // Another process may still hold a write end, and a blocking read would then wait for it;
        // this way the read fails once the pipe is empty.
        fcntl(fd, F_SETFL, O_NONBLOCK);
        char chunk[4096];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0)
            (fd == output[0] ? result.consoleBytes : result.errors).append(chunk, static_cast<size_t>(n));
        close(fd);
    }
    if (setup.terminalInput) {
        struct termios after = {};
        tcgetattr(terminalSide, &after);
        const tcflag_t modes = ECHO | ICANON | ISIG;
        // Only echo, line editing and signal keys are compared; other differences in the
        // terminal's modes go unnoticed.
        result.terminalRestored = (after.c_lflag & modes) == (terminalBefore.c_lflag & modes);
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        char chunk[256];
        ssize_t n;
        // The utility's output goes to pipes, so what arrives here is what the terminal itself
        // echoed of the keys, or anything written straight to it.
        while ((n = read(terminal, chunk, sizeof chunk)) > 0)
            result.terminalEcho.append(chunk, static_cast<size_t>(n));
        close(terminal);
        close(terminalSide);
    }
    // sendKeys has already closed this end when it sent the keys with neither option set; a second
    // close could hit a descriptor that another thread has since been given.
    if (setup.keepInputOpen || setup.terminalInput || !keysSent) close(input[1]);
    // A run ended by a signal gives 128 plus its number, as a shell does: 130 for SIGINT.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.console = consoleTextOf(result.consoleBytes);
    result.trace = textOf(readFile(traceFile), "the trace");
    if (setup.callLog) result.calls = textOf(readFile(callsFile), "the call log");
    return result;
}

// Checks only the logs named in the expectation, so an additional log goes unnoticed. A missing
// one leaves this function at once, with the logs after it unchecked, but does not end the calling
// test.
void expectChannels(const RunResult& run, const Channels& expected) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(maskVaryingFigures(run.console), maskVaryingFigures(expected.console));
    EXPECT_EQ(run.consoleBytes, targetConsoleBytes(run.console))
        << "the console's bytes are not the target's encoding of its text";
    std::string header;
    for (const auto& [name, body] : expected.logs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run.hasFile(name));
        // Read raw and not through RunResult::file, so that the target's own line ends are
        // compared too.
        const std::string log = readFile(fs::path(run.dir) / name);
        EXPECT_EQ(compareLogAs(log, body, true), "");
        const std::string thisHeader = logHeader(log, true);
        // The first log's header is the measure for the others: all logs of a run must carry the
        // same date and time.
        if (header.empty()) header = thisHeader;
        EXPECT_EQ(thisHeader, header) << "the logs' headers differ";
    }
}
