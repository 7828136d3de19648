#include "station/deliver.h"

#include <nlohmann/json.hpp>

#include "record/files.h"
#include "station/archive.h"
#include "station/console_text.h"
#include "station/texts.h"
#include "station/upload_client.h"

namespace fs = std::filesystem;

namespace station {

namespace {

// A marker that cannot be written leaves the run as it was: waiting, it is
// sent again, and the server counts it once.
void mark(const Settings& settings, const fs::path& run, DeliveryState state, int status,
          const std::string& answer) {
    try {
        markRun(settings.archive, run, state, status, answer);
    } catch (const std::exception&) {}
}

// station.json as sent: the archive's file and the runs still waiting
// beside this one.  A file that is no JSON object goes as it is, for the
// server to say why it refuses it.
std::string withWaiting(const std::string& stationJson, size_t waiting) {
    nlohmann::json facts = nlohmann::json::parse(stationJson, nullptr, false);
    if (!facts.is_object()) return stationJson;
    facts["waiting"] = waiting;
    return facts.dump(2) + "\n";
}

}  // namespace

DeliveryReport deliverWaiting(const Settings& settings) {
    DeliveryReport report;
    const std::vector<fs::path> runs = waitingRuns(settings.archive);
    if (runs.empty()) return report;
    std::string token;
    try {
        token = readToken(settings);
    } catch (const SettingsError& e) {
        report.waiting = static_cast<int>(runs.size());
        report.waitReason = e.what();
        return report;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path& run = runs[i];
        // "<serial>/<folder>", with the same separator on every system.
        const std::string name =
            record::utf8_of(run.parent_path().filename()) + "/" + record::utf8_of(run.filename());
        RunLogs logs;
        std::string stationJson;
        try {
            logs = keptLogs(run);
            if (record::read_file(run / delivery::kStationFileName, stationJson, 1 << 20) !=
                record::FileRead::read)
                throw std::runtime_error(record::utf8_of(run / delivery::kStationFileName) +
                                         ": cannot be read");
        } catch (const std::exception& e) {
            // Nothing the server could take: kept as it is, not sent again.
            mark(settings, run, DeliveryState::rejected, 0, e.what());
            report.rejected.emplace_back(name, e.what());
            continue;
        }
        // Every run before this one has left the list (delivered or
        // rejected): those after it are waiting still.
        const ServerAnswer answer =
            postRun(settings.server, token, logs, withWaiting(stationJson, runs.size() - i - 1));
        switch (answer.kind) {
            case ServerAnswer::Kind::delivered:
                mark(settings, run, DeliveryState::delivered, answer.status, answer.reason);
                ++report.delivered;
                break;
            case ServerAnswer::Kind::rejected:
                mark(settings, run, DeliveryState::rejected, answer.status, answer.reason);
                report.rejected.emplace_back(name, answer.reason);
                break;
            case ServerAnswer::Kind::passing:
                mark(settings, run, DeliveryState::waiting, answer.status, answer.reason);
                report.waiting = static_cast<int>(runs.size() - i);
                report.waitReason = cp1251Of(answer.reason);
                return report;
        }
    }
    return report;
}

void sayReport(const Settings& settings, const DeliveryReport& report) {
    const std::string server = cp1251Of(settings.server);
    for (const auto& [run, reason] : report.rejected)
        say(formatText(msg::kRejectedFormat, server.c_str(), cp1251Of(run).c_str(),
                       cp1251Of(reason).c_str()));
    if (report.waiting > 0)
        say(formatText(msg::kWaitingFormat, server.c_str(), report.waitReason.c_str(), report.waiting));
}

}  // namespace station
