/*
 * Keeps each run's logs, record and station facts in the archive and tracks which runs still wait
 * for the server. keepRun fills a hidden folder, renames it into place and, for a waiting run,
 * adds a queue entry holding the folder's path relative to the archive. waitingRuns turns those
 * entries back into folders, keptLogs reads a folder's logs again, and markRun records the outcome
 * and drops the entry once the state is final. keepRun and markRun build the entry's name
 * separately, so the two must change together.
 */
#include "station/archive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <tuple>

#include <nlohmann/json.hpp>

#include "record/files.h"
#include "record/json_record.h"
#include "record/output_file.h"
#include "record/reader.h"
#include "station/console_text.h"
#include "station/system.h"
#include "station/texts.h"

#if defined(_WIN32)
#include <process.h>
// The process id goes into the temporary folder's name in keepRun, so that two processes keeping
// runs at once do not share a folder.
#define KTR_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define KTR_PROCESS_ID ::getpid()
#endif

namespace fs = std::filesystem;

namespace station {

namespace {

// Both texts go through cp1251Of because KeepError carries Windows-1251 text. The strings behind
// the c_str() pointers live until the whole expression ends, long enough for formatText.
[[noreturn]] void cannotWrite(const fs::path& folder, const std::error_code& error) {
    throw KeepError(formatText(msg::kArchiveWriteFormat, cp1251Of(record::utf8_of(folder)).c_str(),
                               cp1251Of(reasonOf(error)).c_str()));
}

// Writes a file anew; the system's reason when it fails.
std::error_code writeFile(const fs::path& file, const std::string& bytes) {
    // The stream tells only that it failed, so the reason is taken from errno; a value left by an
    // earlier call would name the wrong one.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed here and not by the destructor, because buffered bytes may fail to reach the disk
    // only now and the destructor would not report it.
    if (out) out.close();
    if (out) return {};
    // EIO stands in when errno was not set: a code of 0 would read as success to the caller.
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// A file put in place whole, over one of the same name.
void replaceFile(const fs::path& file, const std::string& bytes) {
    record::OutputFile out(file);
    out.stream() << bytes;
    out.put_in_place();
}

// Gives the characters as they stand, without checking that they are digits, or an empty string
// when the text is too short to hold them.
std::string digitsOnly(const std::string& text, size_t from, size_t count) {
    return text.size() >= from + count ? text.substr(from, count) : std::string();
}

}  // namespace

std::string runFolderName(const std::string& startTime, const std::string& fallbackStart, int32_t board) {
    // "2026-12-17T14:42:05" -> "2026-12-17_14-42-05"
    std::string time = startTime.size() >= 19 ? startTime : fallbackStart;
    // Takes the date from positions 0 to 9 and the time from 11 to 18, leaving out the T between
    // them. If both times are too short, only "_" remains and the folder becomes "__B1" for board
    // 1.
    std::string name = digitsOnly(time, 0, 10) + "_" + digitsOnly(time, 11, 8);
    // The time starts at 11, after ten date characters and "_"; min keeps the start inside a
    // shorter name. Windows allows no colon in a file name.
    std::replace(name.begin() + std::min<size_t>(name.size(), 11), name.end(), ':', '-');
    return name + "_B" + std::to_string(board);
}

std::string serialFolderName(const std::string& serial) {
    if (serial.empty()) return "unknown";
    std::string name = serial;
    // Works byte by byte: "A/12 7" becomes "A_12_7", and a character of several bytes gives
    // several underscores.
    for (char& c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
              c == '_' || c == '.'))
            c = '_';
    // Both consist of permitted characters but would name the archive folder itself or its parent.
    if (name == "." || name == "..") name = "_";
    return name;
}

RunSummary summaryOf(const RunLogs& logs) {
    RunSummary summary;
    // If reading fails, all three strings stay empty, and keepRun then files the run under
    // "unknown" with the station's process_start as its time. If only the JSON step fails, serial
    // and start time are already set and still place the run.
    try {
        // As ktr620record --json gives it for the logs in their folder.
        record::RunRecord r = record::read_run_from_bytes(logs.protocol, logs.screen, logs.protocolName,
                                                          logs.screen.empty() ? "" : logs.screenName);
        record::name_board(r, logs.protocolName);
        summary.serial = r.dut_id;
        summary.startTime = r.start_time;
        summary.recordJson =
            record::to_json(r).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::exception&) {
        // Kept all the same, without a record: ktr620record says why.
    }
    return summary;
}

fs::path keepRun(const fs::path& archive, const RunLogs& logs, const RunSummary& run,
                 const delivery::StationFacts& facts, int32_t board, bool waiting) {
    std::error_code error;
    // The archive folder itself is never created here: a missing one is an error, and only the
    // folders below it are made.
    if (!fs::is_directory(archive, error))
        throw KeepError(formatText(msg::kArchiveMissingFormat, cp1251Of(record::utf8_of(archive)).c_str()));
    const fs::path serialFolder = archive / record::path_of_utf8(serialFolderName(run.serial));
    fs::create_directory(serialFolder, error);
    if (error) cannotWrite(serialFolder, error);

    // Everything is written into a folder of this process's own first.
    const std::string name = runFolderName(run.startTime, facts.process_start, board);
    // Lies beside its final place, so the rename stays within one folder.
    const fs::path temporary = serialFolder / ("." + name + ".part-" + std::to_string(KTR_PROCESS_ID));
    // create_directory accepts a folder that already exists, so leftovers under the same name
    // would otherwise end up in this run.
    fs::remove_all(temporary, error);
    fs::create_directory(temporary, error);
    if (error) cannotWrite(serialFolder, error);
    // Removes the unfinished folder whichever way the function is left before the rename succeeds.
    // It uses the error_code form because a destructor must not throw while another exception is
    // under way.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
    } cleanup{temporary};

    const std::string stationJson = delivery::to_json(facts).dump(2) + "\n";
    // The table points to the contents instead of copying the logs, so stationJson has to be a
    // named variable that outlives it.
    const std::pair<std::string, const std::string*> files[] = {
        {logs.protocolName, &logs.protocol},
        {logs.screenName, &logs.screen},
        {kRecordFileName, &run.recordJson},
        {delivery::kStationFileName, &stationJson},
    };
    // Empty contents give no file, except for the protocol log: keptLogs finds a run by it and
    // throws without it.
    for (const auto& [file, bytes] : files)
        if ((file == logs.protocolName || !bytes->empty()) && (error = writeFile(temporary / file, *bytes)))
            cannotWrite(serialFolder, error);
    // Written before the rename, so a waiting run's folder never appears without its state.
    if (waiting) {
        const std::string marker = nlohmann::json{{"state", "waiting"}}.dump(2) + "\n";
        if ((error = writeFile(temporary / kDeliveryFileName, marker))) cannotWrite(serialFolder, error);
    }

    // Into place under the first name not taken.
    fs::path folder;
    // Tries name, name-2, name-3 and so on.
    for (int n = 1;; ++n) {
        folder = serialFolder / (n == 1 ? name : name + "-" + std::to_string(n));
        if (fs::exists(folder, error)) continue;
        fs::rename(temporary, folder, error);
        if (!error) break;
        // The rename can fail because another process took the name after the check above; the
        // folder then exists and the next number is tried. If it does not exist, the failure is a
        // real one and ends the run's keeping.
        if (!fs::exists(folder) || n > 1000) cannotWrite(serialFolder, error);
    }
    // The temporary folder has become the run's folder, so the removal is turned off.
    cleanup.folder.clear();

    if (waiting) {
        const fs::path queue = archive / kWaitingFolderName;
        fs::create_directory(queue, error);
        // For example "2026-12-17_14-42-05_B1_A12": the time comes first, and the serial keeps
        // apart runs of two serials that share a second and a slot.
        const std::string entry = folder.filename().string() + "_" + serialFolder.filename().string();
        try {
            // Sends a failed create_directory to the same handler as a failed write; error is then
            // already set and keeps its reason.
            if (error) throw std::runtime_error(error.message());
            replaceFile(queue / entry, record::utf8_of(serialFolder.filename() / folder.filename()) + "\n");
        } catch (const std::exception&) {
            // The run is kept, but it waits unseen: it is marked so, and
            // delivered by no later run.  Said as a failure to keep it
            // waiting.
            if (!error) error = std::error_code(EIO, std::generic_category());
            cannotWrite(queue, error);
        }
    }
    return folder;
}

namespace {

// A waiting run's place in the queue: its folder's name without the number
// a second run of the same second and slot gets ("..._B1-2"), then that
// number (1 for none), then the queue's entry: runs in the order they were
// kept, a run of the same second and slot after the one named first.
struct QueuePlace {
    std::string name;
    long number = 1;
    std::string entry;
    bool operator<(const QueuePlace& o) const {
        // The number is compared as a number: as text, "-10" would come before "-2".
        return std::tie(name, number, entry) < std::tie(o.name, o.number, o.entry);
    }
};

QueuePlace queuePlace(const std::string& entry, const std::string& folderName) {
    QueuePlace place{folderName, 1, entry};
    const size_t slot = folderName.rfind("_B");
    // The search starts at the last "_B", past the dashes of the date and time. Without "_B" it
    // starts at the end of the name and finds nothing.
    const size_t dash = folderName.find('-', slot == std::string::npos ? folderName.size() : slot);
    // The tail must be one to eight digits, which also keeps stol within a 32-bit long.
    // "2026-12-17_14-42-05_B1-2" gives the name up to "_B1" and the number 2; a name that does not
    // fit stays whole with number 1.
    if (dash != std::string::npos && dash + 1 < folderName.size() &&
        folderName.find_first_not_of("0123456789", dash + 1) == std::string::npos && folderName.size() - dash < 10) {
        place.name = folderName.substr(0, dash);
        place.number = std::stol(folderName.substr(dash + 1));
    }
    return place;
}

}  // namespace

std::vector<fs::path> waitingRuns(const fs::path& archive) {
    std::vector<std::pair<QueuePlace, fs::path>> runs;
    std::error_code error;
    // A missing queue folder sets error at once, so the list comes back empty without an
    // exception.
    for (fs::directory_iterator it(archive / kWaitingFolderName, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry[0] == '.') continue;  // a marker being written
        std::string relative;
        try {
            // An entry that cannot be read is passed over but left in the queue, so it does not
            // hold up the other runs.
            if (record::read_file(it->path(), relative, 4096) != record::FileRead::read) continue;
        } catch (const std::exception&) {
            continue;
        }
        while (!relative.empty() && (relative.back() == '\n' || relative.back() == '\r')) relative.pop_back();
        fs::path folder = archive / record::path_of_utf8(relative);
        // std::move is only a cast here: the path is moved inside emplace_back, after queuePlace
        // has used its file name.
        runs.emplace_back(queuePlace(entry, record::utf8_of(folder.filename())), std::move(folder));
    }
    // The folder names begin with date and time, so sorting them as text gives the order in time
    // across serials.
    std::sort(runs.begin(), runs.end());
    std::vector<fs::path> folders;
    for (auto& [entry, folder] : runs) folders.push_back(std::move(folder));
    return folders;
}

void markRun(const fs::path& archive, const fs::path& run, DeliveryState state, int status,
             const std::string& answer) {
    nlohmann::json marker = {{"state", state == DeliveryState::waiting     ? "waiting"
                                       : state == DeliveryState::delivered ? "delivered"
                                                                           : "rejected"}};
    // A status of 0 means there is none to record, and the field is left out.
    if (status != 0) marker["status"] = status;
    if (!answer.empty()) marker[state == DeliveryState::waiting ? "reason" : "answer"] = answer;
    const auto now = std::chrono::system_clock::now();
    marker["time"] = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The marker is replaced before the queue entry goes: if this throws, the run is still in the
    // queue.
    replaceFile(run / kDeliveryFileName,
                marker.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    // waitingRuns goes by the queue entry and does not read delivery.json, so this removal is what
    // takes a run off the list.
    if (state != DeliveryState::waiting) {
        std::error_code ignored;
        fs::remove(archive / kWaitingFolderName /
                       (run.filename().string() + "_" + run.parent_path().filename().string()),
                   ignored);
    }
}

RunLogs keptLogs(const fs::path& run) {
    RunLogs logs;
    std::error_code error;
    for (fs::directory_iterator it(run, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("protoc") && name.ends_with(".log")) {
            logs.protocolName = name;
            // "protoc" has six letters, so "protoc2.log" gives "2.log" and thus "screen2.log".
            // "protocol.log" needs its own case, as the same cut would give "screenol.log".
            logs.screenName = name == "protocol.log" ? "screen.log" : "screen" + name.substr(6);
        }
    }
    // Also reached when the run's folder cannot be opened, since the loop then finds no name.
    if (logs.protocolName.empty())
        throw std::runtime_error(record::utf8_of(run) + ": no protocol log in the run's folder");
    if (record::read_file(run / logs.protocolName, logs.protocol) != record::FileRead::read)
        throw std::runtime_error(record::utf8_of(run / logs.protocolName) + ": cannot be read");
    // A missing screen log is normal, as keepRun writes none when it is empty; clearing also drops
    // whatever a failed read may have left.
    if (record::read_file(run / logs.screenName, logs.screen) != record::FileRead::read) logs.screen.clear();
    return logs;
}

}  // namespace station
