// The utility run on POSIX: posix_spawn in the station's process group,
// with the station's standard streams; waitpid.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "station/child_process.h"

extern char** environ;

namespace station {

namespace {

// The signals the terminal sends to the whole foreground process group
// (Ctrl-C, Ctrl-\, hang-up): the utility's to act on.
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT, SIGHUP};
struct sigaction before[std::size(kTerminalSignals)] = {};
bool ignoring = false;

}  // namespace

ChildEnd runChild(const std::filesystem::path& program, const std::vector<std::string>& args) {
    ChildEnd end;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t toDefault;
    sigemptyset(&toDefault);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i) {
        sigaction(kTerminalSignals[i], &ignore, &before[i]);
        // Ignored when the station was started is ignored in the utility
        // too, as it would be in a direct run.
        if (before[i].sa_handler != SIG_IGN) sigaddset(&toDefault, kTerminalSignals[i]);
    }
    ignoring = true;
    posix_spawnattr_setsigdefault(&attributes, &toDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        end.startError = std::error_code(error, std::generic_category());
    } else {
        end.started = true;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status))
            end.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            end.signal = WTERMSIG(status);
    }
    return end;
}

void takeInterruptsAgain() {
    if (!ignoring) return;
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i)
        sigaction(kTerminalSignals[i], &before[i], nullptr);
    ignoring = false;
}

void endAsChild(const ChildEnd& end) {
    std::fflush(stdout);
    if (end.signal != 0) {
        struct rlimit noCore = {};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(end.signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, end.signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(end.signal);
        std::_Exit(128 + end.signal);
    }
    std::exit(end.exitCode.value_or(255));
}

}  // namespace station
