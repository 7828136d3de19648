// ktr620record [options] RUN...
//
// Reads each run's two logs and writes its record: one line per run on the
// console, or JSON (--json), JUnit XML (--junit), a summary of many runs
// (--summary); --limits judges the measurements.  Exit code: 0 every run
// passed, 1 a run failed (an error line in any phase, its error verdict,
// a fatal end, a measurement outside its limits or not measured, a phase
// missing), 2 a run was interrupted or its log cut short (and did not
// fail), 3 an input that cannot be read or is no run's logs (two runs'
// logs mixed, a log too large or no file).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/standard_streams.h"
#include "platform/utf8_console.h"
#include "record/files.h"
#include "record/json_record.h"
#include "record/junit.h"
#include "record/limits.h"
#include "record/output_file.h"
#include "record/reader.h"
#include "record/run_inputs.h"
#include "record/summary.h"

namespace {

constexpr int kPassed = 0, kFailed = 1, kNoVerdict = 2, kBadInput = 3;

int exit_code_of(const record::RunRecord& r) {
    switch (r.result) {
        case record::Outcome::pass:
            return kPassed;
        case record::Outcome::fail:
            return kFailed;
        case record::Outcome::aborted:
            break;
    }
    return kNoVerdict;
}

std::string one_line(const record::RunRecord& r, const std::string& run) {
    std::string date = r.start_time;
    if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
    if (date.empty()) date = "(no date)";
    const std::string errors = r.error_count ? std::to_string(*r.error_count) + " errors" : "no verdict";
    std::string line = (r.dut_id.empty() ? std::string("(no serial)") : r.dut_id) + "  " + date + "  " +
                       record::name_of(r.result) + "  " + errors + "  " + run;
    // What it failed on: a measurement and its limit, the first error line.
    if (!r.first_failure.empty())
        line += "  " + (r.failing_phase.empty() ? std::string() : r.failing_phase + ": ") + r.first_failure;
    return line;
}

// The JSON records: a record by itself for one input, an array of them
// for any other number.  The first record waits until a second input (or
// the end) tells which; the array's "[" waits for its first record.
class JsonRecords {
public:
    explicit JsonRecords(std::ostream& out) : out_(out) {}

    void next_input() {
        if (++inputs_ != 2 || !written_) return;
        out_ << "[\n" << held_;
        held_ = std::string();
    }
    void add(std::string text) {
        if (inputs_ == 1)
            held_ = std::move(text);
        else
            out_ << (written_ ? ",\n" : "[\n") << text;
        ++written_;
    }
    // Only when a record was added: no run read, no JSON.
    void finish() {
        if (inputs_ == 1) {
            out_ << held_ << "\n";
            return;
        }
        out_ << "\n]\n";
    }

private:
    std::ostream& out_;
    size_t inputs_ = 0, written_ = 0;
    std::string held_;
};

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A record is made and freed run after run: the memory freed is kept for
    // the next run, not handed back to the system to be faulted in again
    // (a third of the time of a large summary went to that).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    const bool stdout_open = openStandardStreams();
    useUtf8Console();
    // Every text here is UTF-8, the paths too (record::path_of_utf8).
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& a : arguments) utf8_argv.push_back(a.data());
    CLI::App app{"ktr620record: the records of ktr620test's runs, read from their logs"};
    std::vector<std::string> runs;
    std::string json_path, junit_path, limits_path, summary_dir;
    app.add_option("RUN", runs,
                   "a run's directory (one board's protocol and screen logs) or its protocol log "
                   "(protoc1.log ... protoc8.log, protocol.log); with --summary, directories are searched "
                   "recursively")
        ->required();
    app.add_option("--json", json_path, "write the records as JSON to PATH ('-' for standard output)");
    app.add_option("--junit", junit_path, "write the records as JUnit XML to PATH ('-' for standard output)");
    app.add_option("--limits", limits_path, "judge the measurements by the min/max of this TOML file");
    app.add_option("--summary", summary_dir, "write summary.csv and summary.html of all runs into OUTDIR");
    app.footer(
        "Exit code: 0 every run passed; 1 a run failed (an error line in any phase, the error verdict, a test's "
        "fatal end, a measurement outside its limits or not measured); 2 a run was interrupted or its log cut "
        "short; 3 an input cannot be read or is not one run's logs.");
    try {
        app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kBadInput;
    }

    record::Limits limits;
    if (!limits_path.empty()) {
        try {
            limits = record::load_limits(record::path_of_utf8(limits_path));
        } catch (const std::exception& e) {
            std::cerr << "ktr620record: " << e.what() << "\n";
            return kBadInput;
        }
    }

    // The outputs: a file put in place when whole, or standard output for
    // "-".  An output that is one of the logs read is refused before
    // anything is put in place.
    struct NamedOutput {
        std::string what;  // "--json", "--summary"
        std::filesystem::path path;
    };
    std::vector<NamedOutput> outputs, existing;  // every output file; those a log could be
    if (!json_path.empty() && json_path != "-")
        outputs.push_back({"--json", record::path_of_utf8(json_path)});
    if (!junit_path.empty() && junit_path != "-")
        outputs.push_back({"--junit", record::path_of_utf8(junit_path)});
    if (!summary_dir.empty())
        for (const char* name : {"summary.csv", "summary.html"})
            outputs.push_back({"--summary", record::path_of_utf8(summary_dir) / name});
    for (size_t i = 0; i < outputs.size(); ++i) {
        std::error_code ec;
        if (std::filesystem::exists(outputs[i].path, ec)) existing.push_back(outputs[i]);
        for (size_t k = 0; k < i; ++k) {
            std::error_code a, b;
            if (std::filesystem::weakly_canonical(outputs[i].path, a) ==
                    std::filesystem::weakly_canonical(outputs[k].path, b) ||
                record::same_file(outputs[i].path, outputs[k].path)) {
                std::cerr << "ktr620record: " << outputs[k].what << " and " << outputs[i].what
                          << " name the same file " << record::utf8_of(outputs[i].path)
                          << "; give each output its own path\n";
                return kBadInput;
            }
        }
    }
    if (json_path == "-" && junit_path == "-") {
        std::cerr << "ktr620record: --json and --junit both name standard output ('-'); give one of them a "
                     "file\n";
        return kBadInput;
    }
    const bool lines = json_path.empty() && junit_path.empty() && summary_dir.empty();
    if ((lines || json_path == "-" || junit_path == "-") && !stdout_open) {
        std::cerr << "ktr620record: standard output is closed, so the records cannot be written to it; run "
                     "it with its output open, or give --json or --junit a file\n";
        return kBadInput;
    }
    std::unique_ptr<record::OutputFile> json_file, junit_file;
    std::ostream* json_out = nullptr;
    std::ostream* junit_out = nullptr;
    try {
        if (json_path == "-")
            json_out = &std::cout;
        else if (!json_path.empty()) {
            json_file = std::make_unique<record::OutputFile>(record::path_of_utf8(json_path));
            json_out = &json_file->stream();
        }
        if (junit_path == "-")
            junit_out = &std::cout;
        else if (!junit_path.empty()) {
            junit_file = std::make_unique<record::OutputFile>(record::path_of_utf8(junit_path));
            junit_out = &junit_file->stream();
        }
    } catch (const std::exception& e) {
        std::cerr << "ktr620record: " << e.what() << "\n";
        return kBadInput;
    }
    // A write that failed, said at once: the output's name, the reason,
    // what was kept.
    auto output_failed = [&]() -> std::optional<std::string> {
        if (json_file && !json_file->good()) return json_file->failure();
        if (junit_file && !junit_file->good()) return junit_file->failure();
        if ((lines || json_path == "-" || junit_path == "-") && !std::cout) {
            const int error = errno;
            return std::string("writing to standard output failed (") +
                   (error ? std::strerror(error) : "the system gave no reason") +
                   "); the records are not all written: check where the output goes (a full disk, a "
                   "closed pipe)";
        }
        return std::nullopt;
    };

    int worst = kPassed;
    size_t read_runs = 0;
    std::unique_ptr<record::Summary> summary;
    if (!summary_dir.empty()) summary = std::make_unique<record::Summary>();
    std::optional<JsonRecords> json;
    if (json_out) json.emplace(*json_out);
    std::optional<record::JunitWriter> junit;
    if (junit_out) junit.emplace(*junit_out, junit_out != &std::cout);
    std::optional<std::string> stop;  // why the outputs cannot be finished
    // Each input once (the same folder twice, a folder inside another).
    std::vector<std::filesystem::path> inputs;
    for (const std::string& run : runs) inputs.push_back(record::path_of_utf8(run));
    const record::DistinctInputs once = record::distinct(inputs, !summary_dir.empty());
    std::set<std::filesystem::path> named_logs;  // the protocol logs of the runs named one by one
    // Each run as it is named or found: the list of runs is never kept.
    auto take = [&](const std::filesystem::path& run) {
        if (stop) return;
        record::RunRecord r;
        try {
            r = record::read_run(run);
        } catch (const std::exception& e) {
            if (json) json->next_input();
            std::cerr << "ktr620record: " << e.what() << "\n";
            worst = kBadInput;
            return;
        }
        for (const NamedOutput& o : existing)
            for (const record::SourceFile* log : {&r.protocol, &r.screen})
                if (log->present && record::same_file(record::path_of_utf8(log->path), o.path)) {
                    stop = log->path + " is a log to read and also the output of " + o.what + " (" +
                           record::utf8_of(o.path) +
                           "): writing it would destroy the log; nothing is written: give the output "
                           "another path";
                    return;
                }
        if (summary_dir.empty() &&
            !named_logs.insert(record::resolved(record::path_of_utf8(r.protocol.path))).second) {
            std::cerr << "ktr620record: " << record::utf8_of(run) << ": the run of " << r.protocol.path
                      << ", named before; it is counted once\n";
            return;
        }
        ++read_runs;
        if (json) json->next_input();
        record::apply_limits(limits, r);
        worst = std::max(worst, exit_code_of(r));
        if (lines) std::cout << one_line(r, record::utf8_of(run)) << "\n";
        if (json) json->add(record::to_json(r).dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
        if (summary) summary->add(r);
        if (junit) junit->add(r);
        stop = output_failed();
    };
    if (summary_dir.empty()) {
        for (const std::filesystem::path& run : inputs) take(run);
    } else {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::filesystem::path& root_path = inputs[i];
            const std::string root = record::utf8_of(root_path);
            const std::string& elsewhere = once.counted_elsewhere[i];
            if (!elsewhere.empty()) std::cerr << "ktr620record: " << root << ": " << elsewhere << "\n";
            bool found = false;
            record::for_each_run_log(
                root_path,
                [&](const std::filesystem::path& run) {
                    found = true;
                    if (elsewhere.empty()) take(run);
                },
                [&](const std::filesystem::path& dir, const std::string& reason) {
                    std::cerr << "ktr620record: " << record::utf8_of(dir)
                              << ": cannot list the directory: " << reason
                              << "; the runs in it are left out: check its permissions\n";
                    worst = kBadInput;
                });
            if (!found) {
                std::error_code ec;
                std::cerr
                    << "ktr620record: " << root
                    << (std::filesystem::exists(root_path, ec)
                            ? ": holds no protocol log (protoc1.log ... protoc8.log, protocol.log) in it "
                              "or below it"
                            : ": no such file or directory")
                    << "; give the directories the runs' logs were collected in\n";
                worst = kBadInput;
            }
        }
    }
    if (stop) {
        std::cerr << "ktr620record: " << *stop << "\n";
        return kBadInput;
    }
    if (read_runs == 0) {
        // Nothing that a CI could take for a pass: no empty array, no
        // document of no tests.
        if (!lines)
            std::cerr << "ktr620record: no run could be read, so no record is written (no JSON, JUnit XML "
                         "or summary; a file there before is left as it was)\n";
        return kBadInput;
    }
    if (json) json->finish();
    if (junit) junit->finish();
    if (lines || json_out == &std::cout || junit_out == &std::cout) std::cout.flush();
    if (const std::optional<std::string> failed = output_failed()) {
        std::cerr << "ktr620record: " << *failed << "\n";
        return kBadInput;
    }
    try {
        if (json_file) json_file->put_in_place();
        if (junit_file) junit_file->put_in_place();
    } catch (const std::exception& e) {
        std::cerr << "ktr620record: " << e.what() << "\n";
        return kBadInput;
    }
    if (summary) {
        try {
            summary->write(record::path_of_utf8(summary_dir), limits);
        } catch (const std::exception& e) {
            std::cerr << "ktr620record: cannot write the summary into " << summary_dir << ": " << e.what()
                      << "\n";
            return kBadInput;
        }
    }
    return worst;
}
