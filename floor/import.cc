// Import of folders of logs into the store.
#include "floor/import.h"

#include <chrono>
#include <ctime>
#include <exception>

#include "delivery/sha256.h"
#include "delivery/upload.h"
#include "record/files.h"
#include "record/reader.h"

namespace shopfloor {

namespace fs = std::filesystem;

std::string utc_now_iso8601() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {

// The number in a protocol log's name (protocN.log), 0 for protocol.log,
// -1 for a file named otherwise (given by itself: no screen log is looked
// for beside it).
int log_number(const std::string& name) {
    if (name == "protocol.log") return 0;
    if (name.size() == 11 && name.rfind("protoc", 0) == 0 && name.substr(7) == ".log" && name[6] >= '1' &&
        name[6] <= '8')
        return name[6] - '0';
    return -1;
}

// Reads a log; a reason to refuse it (too large, no regular file, cannot
// be read), or "" when read; `present` false when there is no such file.
std::string read_log(const fs::path& file, std::string& bytes, bool& present) {
    present = false;
    record::FileRead got;
    try {
        got = record::read_file(file, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    switch (got) {
        case record::FileRead::read:
            present = true;
            return "";
        case record::FileRead::missing:
            return "";
        case record::FileRead::directory:
            return record::utf8_of(file) + ": is a directory, not a log";
        case record::FileRead::not_regular:
            return record::utf8_of(file) +
                   ": is no regular file (a FIFO, a device or a socket), so it is not read";
        case record::FileRead::too_large:
            return record::utf8_of(file) + ": holds more than " + std::to_string(record::kMaxLogBytes >> 20) +
                   " MiB, far more than any log of a run; it is not read";
    }
    return "";
}

}  // namespace

ImportReport import_runs(Store& store, const std::vector<fs::path>& dirs, const ImportOptions& options,
                         const ImportProgress& progress) {
    ImportReport report;
    ImportCounts& n = report.counts;
    std::string protocol, screen, facts_text;
    auto refuse = [&](const fs::path& log, std::string reason) {
        ++n.refused;
        report.refused.push_back({record::utf8_of(log), std::move(reason)});
    };
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        if (!fs::exists(dir, ec)) {
            report.remarks.push_back(
                {record::utf8_of(dir), "no such file or folder; nothing imported from it"});
            continue;
        }
        record::for_each_run_log(
            dir,
            [&](const fs::path& log) {
                ++n.found;
                const std::string name = record::utf8_of(log.filename());
                const int number = log_number(name);
                bool present = false;
                if (std::string why = read_log(log, protocol, present); !why.empty() || !present) {
                    refuse(log, why.empty() ? record::utf8_of(log) + ": no such file" : why);
                } else {
                    const fs::path screen_file =
                        log.parent_path() /
                        (number ? "screen" + std::to_string(number) + ".log" : "screen.log");
                    bool screen_present = false;
                    std::string screen_why;
                    if (number >= 0) screen_why = read_log(screen_file, screen, screen_present);
                    if (!screen_present) screen.clear();
                    try {
                        NewRun run;
                        run.record = record::read_run_from_bytes(
                            protocol, screen, record::utf8_of(log),
                            screen_present ? record::utf8_of(screen_file) : std::string());
                        if (!screen_why.empty()) run.record.notes.push_back(screen_why);
                        record::name_board(run.record, record::utf8_of(log.filename()));
                        if (options.limits) record::apply_limits(*options.limits, run.record);
                        const fs::path facts_file = log.parent_path() / delivery::kStationFileName;
                        bool facts_present = false;
                        std::string facts_why = read_log(facts_file, facts_text, facts_present);
                        if (facts_present) {
                            try {
                                run.facts =
                                    delivery::station_facts_from_json(nlohmann::json::parse(facts_text));
                            } catch (const std::exception& e) {
                                facts_why = record::utf8_of(facts_file) + ": " + e.what();
                            }
                        }
                        if (!facts_why.empty())
                            report.remarks.push_back(
                                {record::utf8_of(log),
                                 facts_why + "; the run is imported without the station's facts"});
                        run.station = !options.station.empty() ? options.station
                                      : run.facts              ? run.facts->station
                                                               : std::string();
                        run.identity = delivery::run_identity(protocol, screen);
                        run.arrived_at = utc_now_iso8601();
                        run.protocol_log = std::move(protocol);
                        run.screen_log = std::move(screen);
                        const Added added = store.add_run(run);
                        ++(added.added ? n.added : n.already);
                        protocol = std::move(run.protocol_log);  // the buffers serve the next run
                        screen = std::move(run.screen_log);
                    } catch (const record::ReadError& e) {
                        refuse(log, e.what());
                    }
                }
                if (progress) progress(n, log);
            },
            [&](const fs::path& folder, const std::string& why) {
                report.remarks.push_back({record::utf8_of(folder), "cannot be listed: " + why});
            });
    }
    return report;
}

}  // namespace shopfloor
