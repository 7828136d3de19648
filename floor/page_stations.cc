// Every station: its last delivery, its runs and yield today, the runs
// waiting in its archive as it last said, and whether it has been silent
// for longer than the server's setting.
#include "floor/days.h"
#include "floor/pages.h"
#include "record/svg_plot.h"

namespace shopfloor {

// One pass over the stations builds both the table rows and the bars, so the chart has the same
// stations in the same order as the table.
Page stations_page(Store& store, const View& v, std::chrono::minutes silent_after) {
    Page p;
    p.title = v.t(Text::stations);
    const std::vector<StationRow> rows = store.stations(v.today);
    Table t;
    t.id = "stations";
    t.cls = "list";
    t.columns = {{v.t(Text::station)},
                 {v.t(Text::state)},
                 {v.t(Text::last_delivery)},
                 {v.t(Text::last_run_start)},
                 {v.t(Text::runs_today), true},
                 {v.t(Text::passed_today), true},
                 {v.t(Text::yield_today), true},
                 {v.t(Text::units_today), true},
                 {v.t(Text::first_pass_today), true},
                 {v.t(Text::first_pass_yield), true},
                 {v.t(Text::waiting), true}};
    std::vector<record::svg::Bar> bars;
    for (const StationRow& s : rows) {
        const auto last = utc_moment(s.last_arrival);
        // A station with no readable last arrival counts as silent. The comparison is strict: with
        // a setting of 30 minutes, an arrival exactly 30 minutes ago still counts as reporting,
        // and anything older is silent.
        const bool silent = !last || v.now - *last > silent_after;
        Row r;
        r.id = "station-" + s.station;
        r.cls = silent ? "silent" : "";
        Cell name = text_cell(s.station);
        name.href = v.link("/", {{"station", s.station}});
        // The text is translated, while the value is a fixed word that stays the same in every
        // language.
        Cell state{silent ? v.t(Text::silent) : v.t(Text::reporting), silent ? "silent" : "reporting"};
        state.cls = silent ? "fail" : "pass";
        // The cells follow the order of t.columns. A dash for waiting means that no number is
        // known, which differs from a known 0.
        r.cells = {name,
                   state,
                   moment_cell(v, local_time_of(s.last_arrival)),
                   moment_cell(v, s.last_start),
                   count_cell(v, s.runs_today),
                   count_cell(v, s.pass_runs_today),
                   share_cell(v, s.pass_runs_today, s.runs_today),
                   count_cell(v, s.units_today),
                   count_cell(v, s.first_pass_today),
                   share_cell(v, s.first_pass_today, s.units_today),
                   s.waiting ? count_cell(v, *s.waiting) : Cell{"–", ""}};
        // Index 2 is the last delivery, so it has to change if a column is put before it. This
        // must also happen before the row is moved into the table.
        r.cells[2].value = s.last_arrival;  // the plain value: UTC, as the store keeps it
        t.rows.push_back(std::move(r));
        // The second part is every run today that didn't pass, aborted ones included, as the
        // legend says: 12 runs with 9 passed give 9 and 3.
        bars.push_back({s.station,
                        {{double(s.pass_runs_today), charts::kPass},
                         {double(s.runs_today - s.pass_runs_today), charts::kFail}}});
    }
    // The setting is in minutes, both in data-value and in the text.
    p.body += "<p class=\"note\" id=\"silent-after\" data-value=\"" + std::to_string(silent_after.count()) +
              "\">" + html::escape(v.t(Text::silent_note)) + " " +
              html::escape(count_text(v.lang, silent_after.count())) + "</p>\n";
    if (rows.empty()) p.body += "<p>" + html::escape(v.t(Text::no_stations)) + "</p>\n";
    p.add(v, std::move(t));
    if (!rows.empty()) {
        // Copied so that the lambda can capture the language by value. The bars hold doubles,
        // which it casts back to whole counts for the labels.
        const Lang l = v.lang;
        p.body += "<figure id=\"plot-today\"><figcaption>" + html::escape(v.t(Text::today_per_station)) +
                  " <span class=\"key\"><span class=\"swatch pass\"></span>" +
                  html::escape(v.t(Text::outcome_pass)) + " <span class=\"swatch fail\"></span>" +
                  html::escape(v.t(Text::outcome_fail)) + " / " + html::escape(v.t(Text::outcome_aborted)) +
                  "</span></figcaption>\n" +
                  record::svg::bar_chart(bars, 640,
                                         [l](double n) { return count_text(l, static_cast<int64_t>(n)); }) +
                  "</figure>\n";
    }
    return p;
}

}  // namespace shopfloor
