/*
 * Forks one child per setup, then serves all of them from a single poll loop, and at the end reaps
 * them in the order of the setups. Each run's state sits in one record that start fills, sendKeys
 * and drain update, and the collecting loop turns into a result. A descriptor of -1 means closed,
 * and every step tests for it. The loop ends once no output or error pipe is open, or when the
 * common time limit passes.
 */
#include "tests/e2e/together.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// Counted once from after the last start, so it bounds the whole group and not each run.
constexpr auto kRunLimit = std::chrono::seconds(120);

// One run among several: its process and its ends of the pipes (-1 once
// closed).
struct Running {
    pid_t pid = -1;
    int input = -1, output = -1, errors = -1;
    std::string keys, keysAfter;
    RunResult result;
};

Running start(const RunSetup& setup, const std::string& root, const std::string& board, int number,
              bool closeConsole) {
    Running run;
    run.result.dir = root + "/work";
    const Launch launch =
        launchUtility(setup, root, board, root + "/sim/trace" + std::to_string(number) + ".log");
    int input[2], output[2], errors[2];
    if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) throw std::runtime_error("pipe");
    // Closed before the fork, so that the child holds no reading end of its own console either.
    // The -1 then keeps the child from closing it again and the parent from polling it.
    if (closeConsole) {
        close(output[0]);
        output[0] = -1;
    }
    run.pid = fork();
    if (run.pid < 0) throw std::runtime_error("fork");
    if (run.pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]})
            if (fd >= 0) close(fd);
        execUtility(launch, run.result.dir);
    }
    // The parent must give up its copies of the writing ends, or drain would never see the end of
    // the output.
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    run.input = input[1];
    run.output = output[0];
    run.errors = errors[0];
    run.keys = setup.keys;
    // Converted to the target's bytes because the loop searches the raw console bytes for it.
    run.keysAfter = targetConsoleBytes(setup.keysAfter);
    return run;
}

void sendKeys(Running& run) {
    if (!run.keys.empty() && write(run.input, run.keys.data(), run.keys.size()) < 0) {}
    close(run.input);
    run.input = -1;
}

// Reads what is there on one pipe; closes it at its end.
void drain(int& fd, std::string& into) {
    pollfd probe{fd, POLLIN, 0};
    // A zero timeout only asks whether data or an end is there, so a silent run cannot block the
    // reading of the others.
    if (poll(&probe, 1, 0) <= 0) return;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, static_cast<size_t>(n));
    } else {
        close(fd);
        fd = -1;
    }
}

}  // namespace

std::vector<RunResult> runTogether(const std::vector<RunSetup>& setups, const std::string& root,
                                   const std::string& board, bool closeConsole) {
    std::vector<Running> runs;
    for (size_t i = 0; i < setups.size(); ++i)
        runs.push_back(start(setups[i], root, board, static_cast<int>(i + 1), closeConsole));

    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        std::vector<pollfd> fds;
        for (Running& run : runs) {
            // Keys wait until the console has shown keysAfter. With the console closed that text
            // can never arrive, so they go out at once.
            if (run.input >= 0 && (closeConsole || run.keysAfter.empty() ||
                                   run.result.consoleBytes.find(run.keysAfter) != std::string::npos))
                sendKeys(run);
            for (int fd : {run.output, run.errors})
                if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        }
        if (fds.empty()) break;
        if (std::chrono::steady_clock::now() - begin > kRunLimit) {
            for (Running& run : runs) {
                kill(run.pid, SIGKILL);
                run.result.timedOut = true;
            }
            break;
        }
        // Wakes at least every 50 ms, so that the time limit is checked even when all runs are
        // silent.
        poll(fds.data(), fds.size(), 50);
        for (Running& run : runs) {
            if (run.output >= 0) drain(run.output, run.result.consoleBytes);
            if (run.errors >= 0) drain(run.errors, run.result.errors);
        }
    }
    std::vector<RunResult> results;
    for (Running& run : runs) {
        for (int fd : {run.input, run.output, run.errors})
            if (fd >= 0) close(fd);
        int status = 0;
        waitpid(run.pid, &status, 0);
        // A run ended by a signal gets 128 plus its number: SIGKILL, which is 9, gives 137.
        run.result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.result.console = consoleTextOf(run.result.consoleBytes);
        results.push_back(std::move(run.result));
    }
    return results;
}
