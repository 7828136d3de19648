// A store in memory for the server's and the pages' tests: it keeps the
// runs added, answers the lists from them, answers the floor's figures
// (yield, outcomes, failures, measurements, stations) with what a test
// sets, remembers what each query was asked, checks it is called one call
// at a time, and can be made to fail.
#ifndef FLOOR_FAKE_STORE_H
#define FLOOR_FAKE_STORE_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "floor/store.h"
#include "record/json_record.h"

namespace floortest {

// A run's id is its place in `stored` plus one, so a test may append runs there itself but must
// not remove or reorder them once ids are in use. Each query opens with a Call, which notes an
// overlap but does not prevent it: there is no lock around the data.
class FakeStore : public shopfloor::Store {
public:
    using json = nlohmann::json;

    shopfloor::Added add_run(const shopfloor::NewRun& run) override {
        const Call c(*this);
        if (failure) throw *failure;
        // A run whose identity is already kept is not stored again: the answer has the first one's
        // id, false for "added", and the outcome of the stored run, not of the one handed in.
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i].identity == run.identity)
                return {static_cast<int64_t>(i + 1), false, record::name_of(stored[i].record.result)};
        stored.push_back(run);
        // After the push the size is the new run's id: the first run gets 1.
        return {static_cast<int64_t>(stored.size()), true, record::name_of(run.record.result)};
    }
    std::vector<shopfloor::RunRow> runs(const shopfloor::RunFilter& filter) override {
        const Call c(*this);
        last_filter = filter;
        std::vector<shopfloor::RunRow> out;
        // Newest first. The test compares before it decrements, so the unsigned index ends at 0
        // without wrapping. Of the filter only the serial is applied here; a test checks the rest
        // through last_filter.
        for (size_t i = stored.size(); i-- > 0;)
            if (filter.serial.empty() || stored[i].record.dut_id == filter.serial) out.push_back(row(i));
        return out;
    }
    std::optional<json> run(int64_t id) override {
        const Call c(*this);
        // Ids start at 1, so 0 and negative ids are unknown, as is anything beyond the last run.
        if (id < 1 || id > static_cast<int64_t>(stored.size())) return std::nullopt;
        const shopfloor::NewRun& r = stored[id - 1];
        // The record's own JSON is the base and the store's fields are laid over it. A run without
        // station facts still has the keys duration_s and station_facts, as null.
        json j = record::to_json(r.record);
        j["id"] = id;
        j["station"] = r.station;
        j["arrived_at"] = r.arrived_at;
        j["attempt"] = attempt_of(static_cast<size_t>(id - 1));
        j["duration_s"] = r.facts ? json(r.facts->duration_s) : json(nullptr);
        j["station_facts"] = r.facts ? delivery::to_json(*r.facts) : json(nullptr);
        return j;
    }
    std::optional<std::string> log(int64_t id, shopfloor::Log which) override {
        const Call c(*this);
        if (id < 1 || id > static_cast<int64_t>(stored.size())) return std::nullopt;
        // Whatever is not the protocol log is answered with the screen log.
        return which == shopfloor::Log::protocol ? stored[id - 1].protocol_log : stored[id - 1].screen_log;
    }
    std::vector<shopfloor::RunRow> unit(const std::string& serial) override {
        const Call c(*this);
        std::vector<shopfloor::RunRow> out;
        // Oldest first, the reverse of runs(), so the attempt numbers rise along the list.
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i].record.dut_id == serial) out.push_back(row(i));
        return out;
    }
    std::vector<shopfloor::RunIdentification> identification(const std::string& serial, int max_runs) override {
        const Call c(*this);
        std::vector<shopfloor::RunIdentification> out;
        for (size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].record.dut_id != serial) continue;
            shopfloor::RunIdentification r;
            r.id = static_cast<int64_t>(i + 1);
            const json j = record::to_json(stored[i].record);
            // The two groups are flattened to dotted names: a field "x" of "board" becomes
            // "board.x". A string is taken without its JSON quotes, any other value as its JSON
            // text, so the number 7 becomes "7". A group that is absent or no object adds nothing,
            // and the run is still listed.
            for (const char* group : {"board", "configuration"})
                if (j.contains(group) && j[group].is_object())
                    for (const auto& [name, value] : j[group].items())
                        r.fields[std::string(group) + "." + name] =
                            value.is_string() ? value.get<std::string>() : value.dump();
            out.push_back(std::move(r));
        }
        // Keeps the latest runs: of 5 with max_runs 2, the first 3 are erased. A max_runs of zero
        // or less counts as 0 and empties the list; without the clamp a negative one would turn
        // into a huge size_t and keep everything.
        if (out.size() > static_cast<size_t>(std::max(max_runs, 0)))
            out.erase(out.begin(), out.end() - std::max(max_runs, 0));
        return out;
    }
    std::vector<shopfloor::YieldDay> yield(const std::string& from, const std::string& to,
                                           const std::string& station) override {
        const Call c(*this);
        // The arguments are only remembered; the days returned are the same whatever range or
        // station is asked for.
        last_yield = {from, to, station};
        return yield_days;
    }
    std::vector<shopfloor::OutcomeDay> outcomes(const std::string& from, const std::string& to,
                                                const std::string& station) override {
        const Call c(*this);
        last_outcomes = {from, to, station};
        return outcome_days;
    }
    std::vector<shopfloor::FailureCount> failures(const std::string& from, const std::string& to,
                                                  bool per_station) override {
        const Call c(*this);
        // The flag is kept as a word so that all three arguments fit one vector of strings.
        last_failures = {from, to, per_station ? "per station" : "all"};
        return per_station ? station_failures : floor_failures;
    }
    std::vector<std::string> measurement_names() override {
        const Call c(*this);
        std::vector<std::string> names;
        for (const auto& [name, s] : series) names.push_back(name);
        return names;
    }
    shopfloor::MeasurementSeries measurement(const std::string& name, const std::string& from,
                                             const std::string& to, const std::string& station,
                                             int max_points) override {
        const Call c(*this);
        last_measurement = {name, from, to, station, std::to_string(max_points)};
        const auto it = series.find(name);
        // An unknown name is no error: the answer carries the name and is otherwise empty.
        if (it == series.end()) return {name, "", {}, 0, {}, {}, {}};
        return it->second;
    }
    std::vector<shopfloor::StationRow> stations(const std::string& today) override {
        const Call c(*this);
        last_today = today;
        return station_rows;
    }
    void ping() override {
        const Call c(*this);
        if (failure) throw *failure;
    }

    std::vector<shopfloor::NewRun> stored;
    // While set, add_run and ping throw it; the other queries answer as usual.
    std::optional<shopfloor::StoreError> failure;
    // What yield() answers until a test sets something else: one day with figures and one of
    // zeros.
    std::vector<shopfloor::YieldDay> yield_days = {{"2026-12-01", 3, 2, 1, 2, 1},
                                                   {"2026-12-02", 0, 0, 0, 0, 0}};
    std::vector<shopfloor::OutcomeDay> outcome_days;
    std::vector<shopfloor::FailureCount> floor_failures, station_failures;
    std::map<std::string, shopfloor::MeasurementSeries> series;
    std::vector<shopfloor::StationRow> station_rows;

    shopfloor::RunFilter last_filter;
    std::vector<std::string> last_yield, last_outcomes, last_failures, last_measurement;
    std::string last_today;
    // Once set it stays set, so a test can look at it after all calls are over. Atomic because the
    // calls may come from several threads.
    std::atomic<bool> overlapped{false};

private:
    // Two calls at once would be a fault of the server's.
    struct Call {
        explicit Call(FakeStore& s) : s(s) {
            // exchange returns the old value: true means another call is still inside. The short
            // sleep that follows keeps each call open long enough for a second one to run into it.
            if (s.busy.exchange(true)) s.overlapped = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ~Call() { s.busy = false; }
        FakeStore& s;
    };
    // Counts the runs with this serial up to and including `i`: for serials A, B, A the third is
    // attempt 2. A run without a serial gets 0, as such runs cannot be told to be of one unit.
    int attempt_of(size_t i) const {
        if (stored[i].record.dut_id.empty()) return 0;
        int n = 0;
        for (size_t k = 0; k <= i; ++k) n += stored[k].record.dut_id == stored[i].record.dut_id;
        return n;
    }
    shopfloor::RunRow row(size_t i) const {
        const shopfloor::NewRun& s = stored[i];
        shopfloor::RunRow r;
        r.id = static_cast<int64_t>(i + 1);
        r.serial = s.record.dut_id;
        r.start_time = s.record.start_time;
        r.station = s.station;
        r.outcome = record::name_of(s.record.result);
        r.failing_phase = s.record.failing_phase;
        r.first_failure = s.record.first_failure;
        r.arrived_at = s.arrived_at;
        r.board_number = s.record.board_number;
        // Without facts the row keeps its default duration.
        if (s.facts) r.duration_s = s.facts->duration_s;
        r.attempt = attempt_of(i);
        return r;
    }
    std::atomic<bool> busy{false};
};

}  // namespace floortest

#endif
