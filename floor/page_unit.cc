// A board's history: every run with its attempt, station, date, duration,
// outcome, failing phase and first error, each linking to the run; the
// board's identification fields across its runs (each run's record), a
// field whose value changed between runs marked.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "floor/pages.h"

namespace shopfloor {

namespace {

// The runs whose identification is shown: the newest this many.
constexpr size_t kIdentifiedRuns = 50;

}  // namespace

Page unit_page(Store& store, const View& v, const std::string& serial) {
    const std::vector<RunRow> rows = store.unit(serial);
    if (rows.empty()) throw PageError(404, std::string(v.t(Text::no_board)) + " " + serial);
    Page p;
    p.title = std::string(v.t(Text::board)) + " " + serial;
    p.body += "<section class=\"figures\">\n";
    p.body += figure("unit-serial", v.t(Text::serial), text_cell(serial, "serial"));
    p.body += figure("unit-runs", v.t(Text::runs), count_cell(v, static_cast<int64_t>(rows.size())));
    p.body += figure("unit-first-outcome", v.t(Text::first_run), outcome_cell(v, rows.front().outcome));
    p.body += figure("unit-last-outcome", v.t(Text::last_run), outcome_cell(v, rows.back().outcome));
    p.body += "</section>\n";

    p.body += "<h2 id=\"runs-title\">" + html::escape(v.t(Text::board_runs)) + "</h2>\n";
    p.add(v, runs_table(v, "runs", rows,
                        {RunColumn::attempt, RunColumn::id, RunColumn::station, RunColumn::start,
                         RunColumn::duration, RunColumn::outcome, RunColumn::failing_phase,
                         RunColumn::first_error}));

    // The identification: a row per field, a column per run (the newest
    // runs, read in one query).
    std::map<int64_t, int> attempt_of;
    for (const RunRow& r : rows) attempt_of[r.id] = r.attempt;
    std::vector<RunIdentification> shown;
    for (RunIdentification& r : store.identification(serial, static_cast<int>(kIdentifiedRuns)))
        if (attempt_of.count(r.id)) shown.push_back(std::move(r));  // not a run added since
    std::vector<std::string> names;  // in order: the board's, then the configuration's
    std::set<std::string> seen;
    for (const RunIdentification& r : shown)
        for (const auto& [name, value] : r.fields)
            if (seen.insert(name).second) names.push_back(name);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return (a.rfind("board.", 0) == 0) > (b.rfind("board.", 0) == 0);
    });
    Table t;
    t.id = "identification";
    t.cls = "list identification";
    t.columns.push_back({v.t(Text::field)});
    t.columns.push_back({v.t(Text::changed)});
    for (const RunIdentification& r : shown)
        t.columns.push_back({std::string(v.t(Text::attempt)) + " " + std::to_string(attempt_of[r.id]) + " (" +
                             v.t(Text::run) + " " + std::to_string(r.id) + ")"});
    for (const std::string& name : names) {
        Row r;
        r.id = "field-" + name;
        bool changed = false;
        std::vector<Cell> cells;
        std::optional<std::string> previous;
        for (const RunIdentification& f : shown) {
            const auto it = f.fields.find(name);
            const std::string value = it == f.fields.end() ? "" : it->second;
            Cell c = text_cell(value);
            if (previous && *previous != value) {
                changed = true;
                c.cls = "changed";
            }
            previous = value;
            cells.push_back(std::move(c));
        }
        r.cls = changed ? "changed" : "";
        r.cells.push_back(text_cell(name, "field"));
        Cell mark{changed ? v.t(Text::changed) : "", changed ? "1" : "0"};
        mark.cls = changed ? "changed" : "";
        r.cells.push_back(mark);
        r.cells.insert(r.cells.end(), cells.begin(), cells.end());
        t.rows.push_back(std::move(r));
    }
    p.body += "<h2 id=\"identification-title\">" + html::escape(v.t(Text::identification)) +
              "</h2>\n<p class=\"note\">" + html::escape(v.t(Text::identification_note)) + "</p>\n";
    p.add(v, std::move(t));
    return p;
}

}  // namespace shopfloor
