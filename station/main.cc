// ktr620station [--config FILE] [--operator NAME] [--deliver] [utility options]
//
// Runs the utility beside it (ktr620test) in this console and folder, as
// the operator would run it: keys, the console's bytes, Ctrl-C and the exit
// code pass through, and the station says nothing when all goes well.
// Once the utility has ended, however it ended, the station keeps the run
// (its two logs, its record and station.json) in its archive and delivers
// it, and any run still waiting, to the floor's server if one is set.
// With --deliver it only delivers the waiting runs: exit code 0 when none
// is left waiting or was rejected now, 1 otherwise, 2 without settings or
// server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "delivery/sha256.h"
#include "delivery/upload.h"
#include "messages/log_names.h"
#include "platform/clock.h"
#include "platform/standard_streams.h"
#include "platform/utf8_console.h"
#include "record/files.h"
#include "station/archive.h"
#include "station/child_process.h"
#include "station/console_text.h"
#include "station/deliver.h"
#include "station/options.h"
#include "station/settings.h"
#include "station/system.h"
#include "station/texts.h"

namespace fs = std::filesystem;
using namespace station;

namespace {

constexpr int kUsageError = 2;

std::string isoOf(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The protocol log as it stood before the run: a log this run did not
// touch is another run's.
struct LogState {
    bool exists = false;
    fs::file_time_type modified{};
    std::uintmax_t size = 0;
};

LogState stateOf(const fs::path& log) {
    LogState state;
    std::error_code error;
    state.modified = fs::last_write_time(log, error);
    if (error) return state;
    state.exists = true;
    state.size = fs::file_size(log, error);
    return state;
}

std::string utilityDigest(const fs::path& utility) {
    std::string bytes;
    try {
        if (record::read_file(utility, bytes, 256u << 20) == record::FileRead::read)
            return delivery::sha256_hex(bytes);
    } catch (const std::exception&) {}
    return "";
}

int deliverOnly(const std::optional<Settings>& settings, const std::string& settingsError) {
    if (!settings) {
        say(formatText(msg::kDeliverWithoutSettingsFormat, settingsError.c_str()));
        return kUsageError;
    }
    if (settings->server.empty()) {
        say(formatText(msg::kDeliverWithoutServerFormat, cp1251Of(record::utf8_of(settings->file)).c_str()));
        return kUsageError;
    }
    const DeliveryReport report = deliverWaiting(*settings);
    sayReport(*settings, report);
    return report.waiting > 0 || !report.rejected.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: no file of the station's may take the
    // place of a missing standard stream, which the utility inherits.
    openStandardStreams();
    std::vector<std::string> words = utf8Arguments(argc, argv);
    const Options options =
        parseOptions(std::vector<std::string>(words.begin() + (words.empty() ? 0 : 1), words.end()));
    if (!options.missingValue.empty()) {
        say(formatText(msg::kOptionValueMissingFormat, options.missingValue.c_str(),
                       options.missingValue.c_str()));
        return kUsageError;
    }

    const fs::path program = programPath();
    const fs::path settingsFile =
        options.config ? record::path_of_utf8(*options.config) : program.parent_path() / kSettingsFileName;
    std::optional<Settings> settings;
    std::string settingsError;
    try {
        settings = loadSettings(settingsFile, computerName());
    } catch (const SettingsError& e) {
        settingsError = e.what();
    }
    if (options.deliverOnly) return deliverOnly(settings, settingsError);

    // The utility's logs, by the rule it names them by.
    std::vector<const char*> utilityArgv{"ktr620test"};
    for (const std::string& arg : options.utilityArgs) utilityArgv.push_back(arg.c_str());
    const int32_t board = boardNumberOf(static_cast<int>(utilityArgv.size()), utilityArgv.data());
    const LogNames names = logNamesOf(board);
    const LogState before = stateOf(names.protocol);

    const fs::path utility = program.parent_path() / kUtilityFileName;
    const LocalTime startTime = localTimeNow();
    const auto start = std::chrono::steady_clock::now();
    const ChildEnd end = runChild(utility, options.utilityArgs);
    const auto stop = std::chrono::steady_clock::now();
    const LocalTime endTime = localTimeNow();
    if (!end.started) {
        say(formatText(msg::kUtilityNotStartedFormat, cp1251Of(record::utf8_of(utility)).c_str(),
                       cp1251Of(reasonOf(end.startError)).c_str()));
        return 255;
    }

    // Only logs this run wrote are its own: a run that ended before it
    // wrote them (its logs held by another run) leaves the other's alone.
    const LogState after = stateOf(names.protocol);
    RunLogs logs{names.protocol, names.screen, "", ""};
    bool ours =
        after.exists && (!before.exists || after.modified != before.modified || after.size != before.size);
    std::string notKept;
    if (ours) {
        try {
            if (record::read_file(names.protocol, logs.protocol) != record::FileRead::read) ours = false;
            if (ours && record::read_file(names.screen, logs.screen) != record::FileRead::read)
                logs.screen.clear();
        } catch (const std::exception& e) {
            notKept = formatText(msg::kLogReadFormat, names.protocol, cp1251Of(e.what()).c_str());
        }
    }
    RunSummary summary;
    if (ours && notKept.empty()) {
        summary = summaryOf(logs);
        // A header older than the run is another run's.
        if (!summary.startTime.empty() && summary.startTime < isoOf(startTime)) ours = false;
    }
    if (!ours) endAsChild(end);

    if (!settings) notKept = settingsError;
    if (notKept.empty()) {
        delivery::StationFacts facts;
        facts.station = settings->station;
        facts.operator_name = options.operatorName;
        facts.process_start = isoOf(startTime);
        facts.process_end = isoOf(endTime);
        facts.duration_s = std::chrono::duration<double>(stop - start).count();
        facts.utility_sha256 = utilityDigest(utility);
        facts.exit_code = end.exitCode;
        try {
            keepRun(settings->archive, logs, summary, facts, board, !settings->server.empty());
        } catch (const KeepError& e) {
            notKept = e.what();
        }
    }
    if (!notKept.empty()) say(formatText(msg::kNotKeptFormat, notKept.c_str(), names.protocol, names.screen));

    // The run is kept: a Ctrl-C from here on cuts a delivery short, and
    // the run waits for the next.
    takeInterruptsAgain();
    if (settings && !settings->server.empty()) sayReport(*settings, deliverWaiting(*settings));
    endAsChild(end);
}
