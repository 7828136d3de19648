// ktr620record [options] RUN...
//
// Reads each run's two logs and writes its record: one line per run on the
// console, or JSON (--json), JUnit XML (--junit), a summary of many runs
// (--summary); --limits judges the measurements.  Exit code: 0 every run
// passed, 1 a run failed (its error verdict, or a measurement outside its
// limits), 2 a run has no verdict, 3 an input that cannot be read or is no
// run's logs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "record/console.h"
#include "record/files.h"
#include "record/json_record.h"
#include "record/junit.h"
#include "record/limits.h"
#include "record/reader.h"
#include "record/summary.h"

namespace {

constexpr int kPassed = 0, kFailed = 1, kNoVerdict = 2, kBadInput = 3;

int exit_code_of(const record::run_record& r) {
    switch (r.result) {
        case record::outcome::pass:
            return kPassed;
        case record::outcome::fail:
            return kFailed;
        case record::outcome::aborted:
            break;
    }
    return kNoVerdict;
}

std::string one_line(const record::run_record& r, const std::string& run) {
    std::string date = r.start_time;
    if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
    if (date.empty()) date = "(no date)";
    const std::string errors = r.error_count ? std::to_string(*r.error_count) + " errors" : "no verdict";
    return (r.dut_id.empty() ? std::string("(no serial)") : r.dut_id) + "  " + date + "  " +
           record::name_of(r.result) + "  " + errors + "  " + run;
}

}  // namespace

int main(int argc, char** argv) {
    record::utf8_console();
    // Every text here is UTF-8, the paths too (record::path_of_utf8).
    std::vector<std::string> arguments = record::utf8_arguments(argc, argv);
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
        "Exit code: 0 every run passed; 1 a run ended with its error verdict or a measurement is outside its "
        "limits; 2 a run has no verdict (Ctrl-C, a fatal failure, a log cut short); 3 an input cannot be read "
        "or is not such a log.");
    try {
        app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kBadInput;
    }

    record::limits limits;
    if (!limits_path.empty()) {
        try {
            limits = record::load_limits(record::path_of_utf8(limits_path));
        } catch (const std::exception& e) {
            std::cerr << "ktr620record: " << e.what() << "\n";
            return kBadInput;
        }
    }

    // The outputs: a file, or standard output for "-".
    std::ofstream json_file, junit_file;
    std::ostream* json_out = nullptr;
    std::ostream* junit_out = nullptr;
    auto open = [](const std::string& path, std::ofstream& file, const char* what) -> std::ostream* {
        if (path == "-") return &std::cout;
        file.open(record::path_of_utf8(path), std::ios::binary);
        if (!file) {
            std::cerr << "ktr620record: cannot write the " << what << " to " << path
                      << "; check that its directory exists and is writable\n";
            return nullptr;
        }
        return &file;
    };
    if (!json_path.empty() && !(json_out = open(json_path, json_file, "JSON records"))) return kBadInput;
    if (!junit_path.empty() && !(junit_out = open(junit_path, junit_file, "JUnit XML"))) return kBadInput;
    const bool lines = !json_out && !junit_out && summary_dir.empty();

    int worst = kPassed;
    // The runs' paths as native strings: a list of many runs stays small.
    std::vector<std::filesystem::path::string_type> inputs;
    if (summary_dir.empty()) {
        for (const std::string& run : runs) inputs.push_back(record::path_of_utf8(run).native());
    } else {
        for (const std::string& root : runs) {
            std::vector<std::filesystem::path::string_type> found =
                record::find_run_logs(record::path_of_utf8(root));
            if (found.empty()) {
                std::error_code ec;
                std::cerr
                    << "ktr620record: " << root
                    << (std::filesystem::exists(record::path_of_utf8(root), ec)
                            ? ": holds no protocol log (protoc1.log ... protoc8.log, protocol.log) in it or "
                              "below it"
                            : ": no such file or directory")
                    << "; give the directories the runs' logs were collected in\n";
                worst = kBadInput;
            }
            for (auto& f : found) inputs.push_back(std::move(f));
        }
    }

    std::unique_ptr<record::summary> summary;
    if (!summary_dir.empty()) summary = std::make_unique<record::summary>();
    std::vector<record::run_record> for_junit;
    size_t json_written = 0;
    const bool json_array = inputs.size() != 1;
    if (json_out && json_array) *json_out << "[";
    for (const std::filesystem::path::string_type& native : inputs) {
        const std::filesystem::path run(native);
        record::run_record r;
        try {
            r = record::read_run(run);
        } catch (const std::exception& e) {
            std::cerr << "ktr620record: " << e.what() << "\n";
            worst = kBadInput;
            continue;
        }
        record::apply_limits(limits, r);
        worst = std::max(worst, exit_code_of(r));
        if (lines) std::cout << one_line(r, record::utf8_of(run)) << "\n";
        if (json_out) {
            if (json_array) *json_out << (json_written ? ",\n" : "\n");
            *json_out << record::to_json(r).dump(2);
            ++json_written;
        }
        if (summary) summary->add(r);
        if (junit_out) for_junit.push_back(std::move(r));
    }
    if (json_out) {
        *json_out << (json_array ? (json_written ? "\n]\n" : "]\n") : "\n");
        json_out->flush();
        if (!*json_out) {
            std::cerr << "ktr620record: writing the JSON records to " << json_path
                      << " failed; check the disk\n";
            return kBadInput;
        }
    }
    if (junit_out) {
        record::write_junit(for_junit, *junit_out);
        junit_out->flush();
        if (!*junit_out) {
            std::cerr << "ktr620record: writing the JUnit XML to " << junit_path
                      << " failed; check the disk\n";
            return kBadInput;
        }
    }
    if (summary) {
        try {
            summary->write(record::path_of_utf8(summary_dir), limits);
        } catch (const std::exception& e) {
            std::cerr << "ktr620record: cannot write the summary into " << summary_dir << ": " << e.what()
                      << "; check that it can be created and written\n";
            return kBadInput;
        }
    }
    return worst;
}
