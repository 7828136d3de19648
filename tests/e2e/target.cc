/*
 * Decides once per process whether the cases run the native or the Windows build, and hides the
 * difference from them. launchUtility does not start the utility: it prepares the files a run
 * needs and returns the program, arguments and environment for it. Under Wine it first calls
 * preparedPrefix, which sets up a prefix that all later runs share and that a global test
 * environment removes at the end. The text functions work in pairs, one turning expected text into
 * the target's bytes, the other turning written bytes back into UTF-8 with "\n"; on the native
 * build they return their input unchanged.
 */
#include "tests/e2e/target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/e2e/harness.h"

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give "", so callers test only for empty. The null check
// is needed because a std::string must not be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The static is set on the first call, so a later change of the variable has no effect. An unknown
// value throws instead of quietly running the native build.
bool onWine() {
    static const bool wine = [] {
        const std::string target = environment("KTR_E2E_TARGET");
        if (target.empty() || target == "native") return false;
        if (target == "wine") return true;
        throw std::runtime_error("KTR_E2E_TARGET=" + target +
                                 " is no target: set it to wine, or leave it unset for the native build");
    }();
    return wine;
}

// Checked and made absolute once, so that a relative folder is resolved against the working
// directory of the first call and a missing build is reported with its remedy.
fs::path windowsBuild() {
    static const fs::path build = [] {
        const std::string given = environment("KTR_E2E_WINDOWS_BUILD");
        const fs::path dir = given.empty() ? fs::path(kSourceDir) / "build-win" : fs::path(given);
        if (!fs::is_regular_file(dir / "ktr620test.exe"))
            throw std::runtime_error("no ktr620test.exe in " + dir.string() +
                                     "; build the Windows target there (scripts/test-windows.sh) or set "
                                     "KTR_E2E_WINDOWS_BUILD to its folder");
        return fs::absolute(dir);
    }();
    return build;
}

// The folder order counts before the name order: a "wine" in the first folder is taken before a
// "wine64" in the second. Returns "" if no folder has an executable of these names.
std::string findProgram(const std::vector<std::string>& names, const std::vector<fs::path>& dirs) {
    for (const fs::path& dir : dirs)
        for (const std::string& name : names)
            if (access((dir / name).c_str(), X_OK) == 0) return (dir / name).string();
    return "";
}

std::vector<fs::path> searchPath() {
    std::vector<fs::path> dirs;
    const std::string path = environment("PATH");
    // For "/a::/b" the starts are 0, 3 and 4: the first and last give "/a" and "/b", the empty
    // entry between them is left out, and the next start, 7, is past the size 6 and ends the loop.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(':', start), path.size());
        if (end > start) dirs.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

// KTR_WINE is taken as it stands. runToEnd starts it with execv, which does not search PATH, so it
// has to be a path and not a bare name.
std::string wineProgram() {
    static const std::string wine = [] {
        std::string program = environment("KTR_WINE");
        if (program.empty()) program = findProgram({"wine64", "wine"}, searchPath());
        if (program.empty()) program = findProgram({"wine64"}, {"/usr/lib/wine"});
        if (program.empty())
            throw std::runtime_error(
                "no Wine found (wine64 or wine on PATH, /usr/lib/wine/wine64, or "
                "KTR_WINE); scripts/install-windows-deps.sh installs it");
        return program;
    }();
    return wine;
}

// "Z:\..." for a path of this machine: Wine's drive Z: is its root.
std::string windowsPath(const std::string& path) {
    // The path must be absolute before the drive is put in front: "/tmp/run/trace" becomes
    // "Z:\tmp\run\trace".
    std::string windows = "Z:" + fs::absolute(path).string();
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs a program to its end, at most `limit` long; its exit status.
int runToEnd(const std::vector<std::string>& argv, const Environment& env, std::chrono::seconds limit) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Wine's services outlive the program with its output: they must
        // not hold the test program's output open.
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
        // Set in the child only, so the test program's own environment stays as it was; the 1
        // overwrites inherited values.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit skips the exit handlers and the buffered output that
        // the child has copied from the test program.
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the program still runs, so the loop polls every 20 ms
    // and can notice the limit.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // The killed child is waited for as well, or it would remain as a zombie.
            waitpid(pid, &status, 0);
            throw std::runtime_error(argv[0] + " " + argv.back() + " did not end within " +
                                     std::to_string(limit.count()) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The prefix every run shares: WINEPREFIX as given, or one of this test
// program's own, created on first use and removed at its end.
struct WinePrefix {
    std::string path;
    bool own = false;
};

// The single prefix of the process, shared by preparedPrefix, which fills it, and
// WinePrefixCleanup, which empties it.
WinePrefix& winePrefix() {
    static WinePrefix prefix;
    return prefix;
}

Environment wineEnvironment(const std::string& prefix) {
    return {{"WINEPREFIX", prefix},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},  // no Mono or Gecko install dialogs
            {"LANG", "ru_RU.UTF-8"},                  // ANSI code page 1251, OEM code page 866
            {"LC_ALL", "ru_RU.UTF-8"}};
}

// A prefix given by WINEPREFIX is used as it is, neither initialized here nor removed later. Only
// the first call does any work; the others return the stored path.
std::string preparedPrefix() {
    WinePrefix& prefix = winePrefix();
    if (prefix.path.empty()) {
        const std::string given = environment("WINEPREFIX");
        if (!given.empty()) {
            prefix.path = given;
        } else {
            // The process id keeps test programs that run at the same time apart. Ids are reused,
            // so a folder left by an earlier process is removed first.
            const fs::path dir = fs::temp_directory_path() / ("ktr620-wine-" + std::to_string(getpid()));
            fs::remove_all(dir);
            fs::create_directories(dir);
            // Recorded before wineboot runs, so that the cleanup also removes the folder when
            // wineboot fails or takes too long.
            prefix = {dir.string(), true};
            const int status = runToEnd({wineProgram(), "wineboot", "--init"}, wineEnvironment(prefix.path),
                                        std::chrono::seconds(180));
            if (status != 0)
                throw std::runtime_error("wineboot --init failed with status " + std::to_string(status));
        }
    }
    return prefix.path;
}

class WinePrefixCleanup : public testing::Environment {
public:
    void TearDown() override {
        WinePrefix& prefix = winePrefix();
        // A prefix that the user named, or none at all, is left alone.
        if (!prefix.own) return;
        const fs::path dir = fs::path(wineProgram()).parent_path();
        const std::string server = findProgram({"wineserver64", "wineserver"}, {dir, "/usr/lib/wine"});
        if (!server.empty()) {
            // The prefix's server is stopped before its folder is deleted, since it may still use
            // files there. A failure here must not spoil the results of the tests, so it is
            // ignored.
            try {
                runToEnd({server, "-k"}, wineEnvironment(prefix.path), std::chrono::seconds(30));
            } catch (const std::exception&) {}
        }
        std::error_code ignored;
        fs::remove_all(prefix.path, ignored);
        // With the path empty, a later preparedPrefix call creates a new prefix instead of
        // returning the removed one.
        prefix = {};
    }
};

// Registered while the program's statics are set up, before the tests run. GoogleTest owns the
// object and deletes it.
testing::Environment* const wineCleanup = testing::AddGlobalTestEnvironment(new WinePrefixCleanup);

// The Windows build's counterpart of a library folder: the folder of the
// same name in the Windows build when it lies in the native one.
fs::path windowsLibraryFolder(const std::string& nativeFolder) {
    const std::string native = kBuildDir;
    // The added "/" keeps a sibling such as "build2" from passing as a folder inside "build". A
    // folder outside the native build is returned unchanged.
    if (nativeFolder.starts_with(native + "/"))
        return windowsBuild() / nativeFolder.substr(native.size() + 1);
    return nativeFolder;
}

// In one pass: the trace of a whole run holds some 130 000 lines, and
// replacing its line ends in place, each one moving the rest of the text,
// took from seconds to a minute per run.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    // One eighth more is enough for "\r\n" line ends if the lines average at least eight bytes.
    out.reserve(text.size() + text.size() / 8);
    size_t done = 0;
    // The search goes on behind the match in the source text, so a replacement that contains
    // `from`, as "\r\n" contains "\n", is not replaced again. `from` must not be empty, or the
    // loop would never advance.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    return out.append(text, done);
}

}  // namespace

bool windowsTarget() {
    return onWine();
}

// Creates the run's bin folder in `root` where a copy of the program is needed. fs::copy_file
// refuses to overwrite, so `root` has to be new for each run. The first call under Wine may also
// have to wait for the prefix.
Launch launchUtility(const RunSetup& setup, const std::string& root, const std::string& boardFile,
                     const std::string& traceFile, const std::string& callsFile) {
    Launch launch;
    if (setup.throughStation) {
        // The station runs the utility beside it; nothing else of the
        // setup's program folder applies.
        const std::string station = onWine() ? (windowsBuild() / "ktr620station.exe").string()
                                             : std::string(kBuildDir) + "/ktr620station";
        launch.program = onWine() ? wineProgram() : station;
        launch.argv =
            onWine() ? std::vector<std::string>{launch.program, station} : std::vector<std::string>{station};
        launch.argv.insert(launch.argv.end(), setup.stationArgs.begin(), setup.stationArgs.end());
        if (onWine()) {
            launch.env = wineEnvironment(preparedPrefix());
            if (!boardFile.empty()) launch.env.emplace_back("KXLSIM_BOARD", windowsPath(boardFile));
            launch.env.emplace_back("KXLSIM_TRACE", windowsPath(traceFile));
            if (!callsFile.empty()) launch.env.emplace_back("KXLSIM_CALLS", windowsPath(callsFile));
        } else {
            if (!boardFile.empty()) launch.env.emplace_back("KXLSIM_BOARD", boardFile);
            launch.env.emplace_back("KXLSIM_TRACE", traceFile);
            if (!callsFile.empty()) launch.env.emplace_back("KXLSIM_CALLS", callsFile);
        }
    } else if (!onWine()) {
        launch.program = std::string(kBuildDir) + "/ktr620test";
        // The program gets a folder of its own, with the library of libraryBeside next to it if
        // one is given.
        if (setup.ownProgramFolder) {
            const fs::path bin = fs::path(root) / "bin";
            fs::create_directories(bin);
            fs::copy_file(launch.program, bin / "ktr620test");
            if (!setup.libraryBeside.empty())
                fs::copy_file(fs::path(setup.libraryBeside) / "libkxl.so", bin / "libkxl.so");
            launch.program = (bin / "ktr620test").string();
        }
        launch.argv = {launch.program};
        if (!boardFile.empty()) launch.env.emplace_back("KXLSIM_BOARD", boardFile);
        launch.env.emplace_back("KXLSIM_TRACE", traceFile);
        if (!callsFile.empty()) launch.env.emplace_back("KXLSIM_CALLS", callsFile);
        if (!setup.libraryPath.empty()) launch.env.emplace_back("LD_LIBRARY_PATH", setup.libraryPath);
    } else {
        fs::path exe = windowsBuild() / "ktr620test.exe";
        if (setup.ownProgramFolder) {
            const fs::path bin = fs::path(root) / "bin";
            fs::create_directories(bin);
            fs::copy_file(exe, bin / exe.filename());
            if (!setup.libraryBeside.empty())
                fs::copy_file(windowsLibraryFolder(setup.libraryBeside) / "kxl.dll", bin / "kxl.dll");
            exe = bin / exe.filename();
        } else if (!setup.libraryPath.empty()) {
            // Windows looks for a DLL beside the executable first: the
            // other library is put in place of the simulated one there.
            const fs::path bin = fs::path(root) / "bin";
            // Only the executable is copied, not the simulated library beside it, so the DLLs
            // copied next are the ones found first. The build folder itself stays untouched.
            fs::create_directories(bin);
            fs::copy_file(exe, bin / exe.filename());
            for (const auto& entry : fs::directory_iterator(windowsLibraryFolder(setup.libraryPath)))
                if (entry.path().extension() == ".dll")
                    fs::copy_file(entry.path(), bin / entry.path().filename());
            exe = bin / exe.filename();
        }
        launch.program = wineProgram();
        launch.argv = {launch.program, exe.string()};
        launch.env = wineEnvironment(preparedPrefix());
        // The simulated library is a Windows DLL here and opens these files itself, so it is given
        // their drive Z: names.
        if (!boardFile.empty()) launch.env.emplace_back("KXLSIM_BOARD", windowsPath(boardFile));
        launch.env.emplace_back("KXLSIM_TRACE", windowsPath(traceFile));
        if (!callsFile.empty()) launch.env.emplace_back("KXLSIM_CALLS", windowsPath(callsFile));
    }
    // Common to all the branches: under Wine the list is then Wine, the executable and the
    // arguments. Values from setup.env are passed as given, without turning paths into drive Z:
    // form.
    launch.argv.insert(launch.argv.end(), setup.args.begin(), setup.args.end());
    for (const auto& [name, value] : setup.env) launch.env.emplace_back(name, value);
    return launch;
}

std::string convertText(const std::string& text, const char* from, const char* to) {
    // iconv_open takes the target character set first, the reverse of this function's parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv: no conversion from ") + from + " to " + to);
    // Four bytes for each input byte cover the longest UTF-8 character, and the extra one keeps
    // the buffer from being empty for empty text.
    std::string out(text.size() * 4 + 1, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // Closed before the result is checked, so that the exception does not leak the descriptor.
    iconv_close(cd);
    if (done == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("iconv: cannot convert to ") + to + ": " + text);
    // Cuts off the unused rest: "Ш" is 2 bytes in UTF-8, the buffer has 9, CP866 needs 1, and 9 -
    // 8 leaves that one.
    out.resize(out.size() - outLeft);
    return out;
}

// Expects plain "\n" line ends: an existing "\r\n" would become "\r\r\n".
std::string targetLineEnds(const std::string& text) {
    return onWine() ? replaceAll(text, "\n", "\r\n") : text;
}

std::string textOf(const std::string& bytes, const std::string& what) {
    if (!onWine()) return bytes;
    // Reports the first wrong line end as a test failure but does not stop, so the text is still
    // converted and compared. A carriage return without a line feed, as in the blanked key prompt,
    // is allowed and kept.
    for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        if (at == 0 || bytes[at - 1] != '\r') {
            ADD_FAILURE() << what << ": a line ends in LF without CR at byte " << at;
            break;
        }
    return replaceAll(bytes, "\r\n", "\n");
}

// The inverse of consoleTextOf. A character that CP866 does not have makes convertText throw.
std::string targetConsoleBytes(const std::string& utf8) {
    return onWine() ? convertText(targetLineEnds(utf8), "UTF-8", "CP866") : utf8;
}

std::string consoleTextOf(const std::string& bytes) {
    return onWine() ? textOf(convertText(bytes, "CP866", "UTF-8"), "the console") : bytes;
}
