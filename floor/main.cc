// ktr620floor serve --db DB [--listen ADDRESS:PORT] --tokens FILE [--limits FILE] [--max-upload-bytes N]
//                   [--silent-after MINUTES]
// ktr620floor import --db DB [--station NAME] [--limits FILE] DIR...
//
// The floor's server: every run of every station in one database (a file
// path: SQLite; a postgresql:// URL: PostgreSQL).  `serve` takes the
// stations' uploads and answers the queries (floor/server.h) until SIGTERM
// or Ctrl-C; `import` brings in archives and folders of logs.
//
// Exit code: 0 done (serve: stopped by SIGTERM or SIGINT); 1 import: some
// files were no run (each named with its reason, the rest imported); 2 bad
// arguments or files given (tokens, limits); 3 the database cannot be
// opened or failed.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "floor/import.h"
#include "floor/server.h"
#include "floor/store.h"
#include "floor/tokens.h"
#include "record/files.h"
#include "record/limits.h"

namespace {

// The process's exit codes. kRefusedFiles comes from import alone; kBadArguments also covers an
// address that serve cannot bind.
constexpr int kDone = 0, kRefusedFiles = 1, kBadArguments = 2, kDatabase = 3;

// Where to listen. The host is kept without the brackets of an IPv6 address; port 0 asks for any
// free port.
struct Address {
    std::string host;
    int port = 0;
};

// "127.0.0.1:8620", "[::1]:8620", "0.0.0.0:8620"; throws CLI::ValidationError.
Address parse_address(const std::string& text) {
    // The last colon splits host from port, since an IPv6 host has colons of its own: "[::1]:8620"
    // gives "[::1]" and "8620".
    const size_t colon = text.rfind(':');
    const auto bad = [&] {
        return CLI::ValidationError("--listen", "'" + text +
                                                    "' is no ADDRESS:PORT; give e.g. 127.0.0.1:8620, "
                                                    "0.0.0.0:8620 (every interface) or [::1]:8620");
    };
    if (colon == std::string::npos || colon == 0) throw bad();
    Address a;
    a.host = text.substr(0, colon);
    // "[]" becomes an empty host here and is refused by the check after the port.
    if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']')
        a.host = a.host.substr(1, a.host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // At most five digits and nothing else get past this, so std::stoi below can neither throw nor
    // overflow. A value such as 99999 is left to the range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        throw bad();
    a.port = std::stoi(port);
    if (a.port > 65535 || a.host.empty()) throw bad();
    return a;
}

// An empty path means the option was not given, so no limits apply. A file that fails to load
// throws, and both callers turn that into kBadArguments.
std::optional<record::Limits> load_limits(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return record::load_limits(record::path_of_utf8(path));
}

// Returns null on failure, with the reason already printed, so callers only have to return
// kDatabase.
std::unique_ptr<shopfloor::Store> open_database(const std::string& db) {
    try {
        return shopfloor::open_store(db);
    } catch (const std::exception& e) {
        std::cerr << "ktr620floor: " << e.what() << "\n";
        return nullptr;
    }
}

int serve(const std::string& db, const std::string& listen, const std::string& tokens_path,
          const std::string& limits_path, size_t max_upload_bytes, int silent_after_minutes) {
    Address address;
    shopfloor::ServerSettings settings;
    std::optional<shopfloor::Tokens> tokens;
    // The address, tokens and limits are checked before the database is opened, so a mistake in
    // them does not leave a newly created SQLite file behind.
    try {
        address = parse_address(listen);
        tokens = shopfloor::Tokens::load(record::path_of_utf8(tokens_path));
        if (auto limits = load_limits(limits_path)) settings.limits = std::move(*limits);
    } catch (const std::exception& e) {
        std::cerr << "ktr620floor: " << e.what() << "\n";
        return kBadArguments;
    }
    settings.max_upload_bytes = max_upload_bytes;
    settings.silent_after = std::chrono::minutes(silent_after_minutes);
    // open_store's stores take calls from many threads (a pool of
    // sessions; SQLite's writes one at a time underneath).
    settings.one_store_call_at_a_time = false;

    // SIGTERM and SIGINT are taken by one thread (sigwait), every other
    // thread made from here on has them blocked; a closed connection's
    // write is an error, not a signal.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // This must come before open_database and the Server, because a thread inherits the mask of
    // the one that creates it. A thread with these signals unblocked could receive SIGTERM and end
    // the process at once. A signal that arrives before the stopper thread waits stays pending
    // until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Declared before the server, which works on *store, so that it is destroyed after it.
    const std::unique_ptr<shopfloor::Store> store = open_database(db);
    if (!store) return kDatabase;
    // Read now because the tokens are moved into the server on the next line.
    const size_t stations = tokens->size();
    shopfloor::Server server(*store, std::move(*tokens), std::move(settings));
    int port = 0;
    try {
        // The returned port is the one printed, so with port 0 the user sees which port was
        // chosen.
        port = server.bind(address.host, address.port);
    } catch (const std::exception& e) {
        std::cerr << "ktr620floor: " << e.what() << "\n";
        return kBadArguments;
    }
    // Puts the brackets back that parse_address removed, as a URL needs them around an IPv6 host.
    const std::string shown_host =
        address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    std::cout << "ktr620floor: listening on http://" << shown_host << ":" << port << "/ (database " << db
              << ", " << stations << (stations == 1 ? " station" : " stations")
              << "; SIGTERM or Ctrl-C stops it)" << std::endl;

    // No signal has the number 0, so 0 means that none has been taken yet.
    std::atomic<int> stopped_by{0};
    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        // Stored before stop(), so that when run() returns because of it, the check below already
        // sees the signal's number.
        stopped_by = signal_number;
        // This runs on an ordinary thread and not in a signal handler, so stop() is not limited to
        // async-signal-safe calls.
        server.stop();
    });
    server.run();
    // If run() returned without a signal, the stopper is still in sigwait and join() would wait
    // forever. The signal sent to it is blocked there, so it wakes sigwait instead of ending the
    // process.
    if (stopped_by == 0) pthread_kill(stopper.native_handle(), SIGTERM);  // ended otherwise
    // The thread uses this function's locals by reference and must end before they go; destroying
    // a std::thread that was not joined would also terminate the program.
    stopper.join();
    std::cout << "ktr620floor: stopped; every answered upload is in the database" << std::endl;
    return kDone;
}

int import(const std::string& db, const std::string& station, const std::string& limits_path,
           const std::vector<std::string>& dirs) {
    shopfloor::ImportOptions options;
    options.station = station;
    try {
        options.limits = load_limits(limits_path);
    } catch (const std::exception& e) {
        std::cerr << "ktr620floor: " << e.what() << "\n";
        return kBadArguments;
    }
    std::vector<std::filesystem::path> paths;
    for (const std::string& d : dirs) paths.push_back(record::path_of_utf8(d));
    const std::unique_ptr<shopfloor::Store> store = open_database(db);
    if (!store) return kDatabase;

    // A progress line on a terminal, a few times a second.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // Starting from now means that an import done within the first 250 ms shows no progress line.
    auto last = std::chrono::steady_clock::now();
    bool shown = false;
    const auto line = [](const shopfloor::ImportCounts& c) {
        return std::to_string(c.found) + " runs found: " + std::to_string(c.added) + " added, " +
               std::to_string(c.already) + " already there, " + std::to_string(c.refused) + " no run";
    };
    // Stays null when stderr is not a terminal, so a redirected log gets no carriage returns.
    // import_runs calls it on this thread, so last and shown need no lock.
    shopfloor::ImportProgress progress = nullptr;
    if (terminal)
        progress = [&](const shopfloor::ImportCounts& c, const std::filesystem::path&) {
            const auto now = std::chrono::steady_clock::now();
            // Calls that come too soon are dropped, not saved up. The final line is made from the
            // report's counts, so nothing is lost.
            if (now - last < std::chrono::milliseconds(250)) return;
            last = now;
            std::cerr << "\r" << line(c) << std::flush;
            shown = true;
        };
    shopfloor::ImportReport report;
    try {
        // Files that are no run come back in the report; an exception means that the import itself
        // stopped, and gives kDatabase.
        report = shopfloor::import_runs(*store, paths, options, progress);
    } catch (const std::exception& e) {
        // Ends the progress line, so that the message starts on a line of its own.
        if (shown) std::cerr << "\n";
        std::cerr << "ktr620floor: " << e.what()
                  << "; the runs imported before are kept: run the import again to add the rest\n";
        return kDatabase;
    }
    // Returns to the start of the progress line and erases it, so that its remains do not mix with
    // the messages below.
    if (shown) std::cerr << "\r\033[K";
    for (const shopfloor::ImportProblem& p : report.refused)
        std::cerr << "ktr620floor: " << p.path << ": " << p.reason << "\n";
    for (const shopfloor::ImportProblem& p : report.remarks)
        std::cerr << "ktr620floor: " << p.path << ": " << p.reason << "\n";
    std::cout << "ktr620floor: " << line(report.counts) << "\n";
    // Remarks do not change the exit code, as their runs were imported; one refused file is enough
    // for kRefusedFiles.
    return report.counts.refused > 0 ? kRefusedFiles : kDone;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ktr620floor: the test floor's server, every run of every station in one database"};
    // Exactly one subcommand is accepted, which is why serve and import can share the variables
    // for --db and --limits.
    app.require_subcommand(1);
    std::string db, listen = "127.0.0.1:8620", tokens, limits, station;
    // The defaults are taken from ServerSettings itself, so the command line and the server cannot
    // disagree on them.
    size_t max_upload_bytes = shopfloor::ServerSettings{}.max_upload_bytes;
    int silent_after = static_cast<int>(shopfloor::ServerSettings{}.silent_after.count());
    std::vector<std::string> dirs;
    const char* kDbHelp = "the database: a file path (SQLite, created when missing) or a postgresql:// URL";
    const char* kLimitsHelp = "judge the measurements by the min/max of this TOML file (as ktr620record)";

    CLI::App* serve_cmd = app.add_subcommand("serve", "take the stations' uploads and answer the queries");
    serve_cmd->add_option("--db", db, kDbHelp)->required();
    serve_cmd->add_option("--listen", listen,
                          "ADDRESS:PORT to listen on (127.0.0.1:8620; 0.0.0.0:PORT for every "
                          "interface; port 0 for any free one)");
    serve_cmd->add_option("--tokens", tokens, "the stations' tokens: TOML, [stations] with pc07 = \"token\"")
        ->required();
    serve_cmd->add_option("--limits", limits, kLimitsHelp);
    // Accepts from 1024 bytes up to 2^34, which is 16 GiB.
    serve_cmd
        ->add_option("--max-upload-bytes", max_upload_bytes, "an upload larger than this is refused (413)")
        ->check(CLI::Range(size_t{1024}, size_t{1} << 34));
    // The upper bound is a year in minutes: 60 * 24 * 365 = 525600.
    serve_cmd
        ->add_option(
            "--silent-after", silent_after,
            "the stations page shows a station silent after this many minutes without a delivery (60)")
        ->check(CLI::Range(1, 60 * 24 * 365));

    CLI::App* import_cmd = app.add_subcommand("import", "bring in station archives and folders of logs");
    import_cmd->add_option("--db", db, kDbHelp)->required();
    import_cmd->add_option("--station", station,
                           "name every run's station (default: each run's station.json, else none)");
    import_cmd->add_option("--limits", limits, kLimitsHelp);
    import_cmd
        ->add_option("DIR", dirs,
                     "a station's archive, a folder of logs (searched recursively) or a "
                     "protocol log")
        ->required();
    app.footer(
        "Exit code: 0 done; 1 import: files that are no run (each named, the rest imported); 2 bad arguments "
        "or files given; 3 the database cannot be opened or failed.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help as a ParseError, with code 0. exit() prints the help or the
        // error; its other codes are folded into kBadArguments to keep to the documented ones.
        const int code = app.exit(e);
        return code == 0 ? 0 : kBadArguments;
    }
    // A subcommand converts to true when it was given on the command line; as one is required,
    // anything else is import.
    if (*serve_cmd) return serve(db, listen, tokens, limits, max_upload_bytes, silent_after);
    return import(db, station, limits, dirs);
}
