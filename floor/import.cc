// Import of folders of logs into the store.
#include "floor/import.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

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

// A protocol log found and read into a run (or refused), or a folder or
// path that could not be looked at, on its way from the reader's thread to
// the store.
struct Found {
    fs::path log;                        // empty for a remark of a path alone
    std::optional<NewRun> run;           // none: refused, or a remark alone
    std::string refusal;                 // why it is no run
    std::vector<ImportProblem> remarks;  // in the order they arose
};

Found read_found(const fs::path& log, const ImportOptions& options, std::string& protocol,
                 std::string& screen, std::string& facts_text) {
    Found f;
    f.log = log;
    const std::string name = record::utf8_of(log.filename());
    const int number = log_number(name);
    bool present = false;
    if (std::string why = read_log(log, protocol, present); !why.empty() || !present) {
        f.refusal = why.empty() ? record::utf8_of(log) + ": no such file" : why;
        return f;
    }
    const fs::path screen_file =
        log.parent_path() / (number ? "screen" + std::to_string(number) + ".log" : "screen.log");
    bool screen_present = false;
    std::string screen_why;
    if (number >= 0) screen_why = read_log(screen_file, screen, screen_present);
    if (!screen_present) screen.clear();
    try {
        NewRun run;
        run.record =
            record::read_run_from_bytes(protocol, screen, record::utf8_of(log),
                                        screen_present ? record::utf8_of(screen_file) : std::string());
        if (!screen_why.empty()) run.record.notes.push_back(screen_why);
        record::name_board(run.record, name);
        if (options.limits) record::apply_limits(*options.limits, run.record);
        const fs::path facts_file = log.parent_path() / delivery::kStationFileName;
        bool facts_present = false;
        std::string facts_why = read_log(facts_file, facts_text, facts_present);
        if (facts_present) {
            try {
                run.facts = delivery::station_facts_from_json(nlohmann::json::parse(facts_text));
            } catch (const std::exception& e) {
                facts_why = record::utf8_of(facts_file) + ": " + e.what();
            }
        }
        if (!facts_why.empty())
            f.remarks.push_back(
                {record::utf8_of(log), facts_why + "; the run is imported without the station's facts"});
        run.station = !options.station.empty() ? options.station
                      : run.facts              ? run.facts->station
                                               : std::string();
        run.identity = delivery::run_identity(protocol, screen);
        run.arrived_at = utc_now_iso8601();
        run.protocol_log = std::move(protocol);
        run.screen_log = std::move(screen);
        f.run = std::move(run);
    } catch (const record::ReadError& e) {
        f.refusal = e.what();
    }
    return f;
}

// The reader's thread hands what it found to the store's, at most
// `capacity` ahead.
class Handoff {
public:
    explicit Handoff(size_t capacity) : capacity_(capacity) {}

    // False once the taker has given up (the reader stops then).
    bool put(Found f) {
        std::unique_lock lock(m_);
        taken_.wait(lock, [&] { return items_.size() < capacity_ || cancelled_; });
        if (cancelled_) return false;
        items_.push_back(std::move(f));
        put_.notify_one();
        return true;
    }
    void finish(std::exception_ptr failure) {
        std::lock_guard lock(m_);
        finished_ = true;
        failure_ = failure;
        put_.notify_one();
    }
    void cancel() {
        std::lock_guard lock(m_);
        cancelled_ = true;
        taken_.notify_one();
    }
    enum class Got { item, waited, finished };
    // The next item, or `waited` when none came by `until`, or `finished`.
    Got take(Found& f, std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(m_);
        if (!put_.wait_until(lock, until, [&] { return !items_.empty() || finished_; })) return Got::waited;
        if (items_.empty()) return Got::finished;
        f = std::move(items_.front());
        items_.pop_front();
        taken_.notify_one();
        return Got::item;
    }
    std::exception_ptr failure() {
        std::lock_guard lock(m_);
        return failure_;
    }

private:
    size_t capacity_;
    std::mutex m_;
    std::condition_variable put_, taken_;
    std::deque<Found> items_;
    bool finished_ = false, cancelled_ = false;
    std::exception_ptr failure_;
};

struct Cancelled {};

}  // namespace

ImportReport import_runs(Store& store, const std::vector<fs::path>& dirs, const ImportOptions& options,
                         const ImportProgress& progress) {
    // One thread reads and understands the runs while this one stores the
    // previous ones, a batch a transaction: up to kBatchRuns runs, or what
    // came in kBatchTime (so that a slow disk still shows its progress).
    constexpr size_t kBatchRuns = 256;
    constexpr auto kBatchTime = std::chrono::milliseconds(500);
    Handoff handoff(2 * kBatchRuns);
    std::thread reader([&] {
        std::exception_ptr failure;
        try {
            std::string protocol, screen, facts_text;  // the logs move into their runs; facts_text serves every run
            for (const fs::path& dir : dirs) {
                std::error_code ec;
                if (!fs::exists(dir, ec)) {
                    Found f;
                    f.remarks.push_back(
                        {record::utf8_of(dir), "no such file or folder; nothing imported from it"});
                    if (!handoff.put(std::move(f))) throw Cancelled{};
                    continue;
                }
                record::for_each_run_log(
                    dir,
                    [&](const fs::path& log) {
                        if (!handoff.put(read_found(log, options, protocol, screen, facts_text)))
                            throw Cancelled{};
                    },
                    [&](const fs::path& folder, const std::string& why) {
                        Found f;
                        f.remarks.push_back({record::utf8_of(folder), "cannot be listed: " + why});
                        if (!handoff.put(std::move(f))) throw Cancelled{};
                    });
            }
        } catch (const Cancelled&) {
        } catch (...) {
            failure = std::current_exception();
        }
        handoff.finish(failure);
    });
    struct Join {
        Handoff& h;
        std::thread& t;
        ~Join() {
            h.cancel();
            t.join();
        }
    } join{handoff, reader};

    ImportReport report;
    ImportCounts& n = report.counts;
    std::vector<Found> batch;
    const auto store_batch = [&] {
        std::vector<NewRun> runs;
        for (Found& f : batch)
            if (f.run) runs.push_back(std::move(*f.run));
        const std::vector<BatchAdded> added = store.add_runs(runs);
        size_t next = 0;
        for (Found& f : batch) {
            for (ImportProblem& p : f.remarks) report.remarks.push_back(std::move(p));
            if (f.log.empty()) continue;
            ++n.found;
            if (f.run) {
                const BatchAdded& a = added.at(next++);
                if (a.error) throw *a.error;
                ++(a.added.added ? n.added : n.already);
            } else {
                ++n.refused;
                report.refused.push_back({record::utf8_of(f.log), std::move(f.refusal)});
            }
            if (progress) progress(n, f.log);
        }
        batch.clear();
    };
    auto until = std::chrono::steady_clock::now() + kBatchTime;
    for (;;) {
        Found f;
        const Handoff::Got got = handoff.take(f, until);
        if (got == Handoff::Got::item) {
            if (batch.empty()) until = std::chrono::steady_clock::now() + kBatchTime;
            batch.push_back(std::move(f));
        }
        const bool full = batch.size() >= kBatchRuns || got == Handoff::Got::finished ||
                          std::chrono::steady_clock::now() >= until;
        if (full && !batch.empty()) store_batch();
        if (got == Handoff::Got::finished) break;
        if (batch.empty()) until = std::chrono::steady_clock::now() + kBatchTime;
    }
    if (const std::exception_ptr failure = handoff.failure()) std::rethrow_exception(failure);
    return report;
}

}  // namespace shopfloor
