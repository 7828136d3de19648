// The floor: runs and units per day by outcome, first-pass and final yield
// per day, the failure modes of the range (Pareto) and per station, the
// latest runs (a page of their own in a frame, refreshing by itself).
#include <map>

#include "floor/days.h"
#include "floor/pages.h"
#include "record/number_text.h"

namespace shopfloor {

namespace {

constexpr size_t kParetoBars = 10;  // the modes a plot shows; the rest as one bar

// The names for the filter form. The store is asked with today's day and not with the view's range
// or station, so choosing a filter doesn't shorten the list of stations to choose from.
std::vector<std::string> station_names(Store& store, const View& v) {
    std::vector<std::string> names;
    for (const StationRow& s : store.stations(v.today)) names.push_back(s.station);
    return names;
}

// The modes as bars, the first kParetoBars and the others together.
std::string pareto_of(const View& v, const std::vector<FailureCount>& modes) {
    // The modes are taken in the order given, without sorting: the caller's list must have the
    // largest first for the bars to be the largest modes. The total includes the modes folded into
    // the last bar, so it stands for the whole list.
    std::vector<charts::ParetoBar> bars;
    double total = 0, others = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        total += static_cast<double>(modes[i].runs);
        if (i < kParetoBars)
            bars.push_back({modes[i].kind, static_cast<double>(modes[i].runs)});
        else
            others += static_cast<double>(modes[i].runs);
    }
    // others is above zero only if the list is longer than kParetoBars, so the unsigned
    // subtraction below can't wrap. The number in brackets counts modes, not runs: 12 modes whose
    // last two have 4 and 1 runs give a bar of 5 labelled with (2).
    if (others > 0)
        bars.push_back({std::string(v.t(Text::others)) + " (" +
                            count_text(v.lang, int64_t(modes.size() - kParetoBars)) + ")",
                        others});
    return charts::pareto(bars, total, v.words());
}

// Serves both the list for one scope, where the station column is left out, and the list of all
// stations. Shares and cumulative shares are always taken within the row's own station, never
// across the floor.
Table modes_table(const View& v, const std::string& id, const std::vector<FailureCount>& modes,
                  bool station) {
    Table t;
    t.id = id;
    t.cls = "list";
    if (station) t.columns.push_back({v.t(Text::station)});
    t.columns.insert(t.columns.end(), {{v.t(Text::phase)},
                                       {v.t(Text::mode)},
                                       {v.t(Text::runs), true},
                                       {v.t(Text::share), true},
                                       {v.t(Text::cumulative), true}});
    // The totals need a pass of their own, since the first row's share already depends on the last
    // row's runs. Rows with an empty station share one total under the empty key.
    std::map<std::string, int64_t> totals;
    for (const FailureCount& f : modes) totals[f.station] += f.runs;
    int64_t cumulative = 0;
    std::string current;
    for (const FailureCount& f : modes) {
        // The running sum starts again when the station changes, so a station's rows must stand
        // together; split up, its cumulative share would restart halfway. Runs of 6, 3 and 1 give
        // shares 0.6, 0.3, 0.1 and cumulative 0.6, 0.9, 1. A list with empty stations never
        // resets, as current starts out empty.
        if (f.station != current) cumulative = 0, current = f.station;
        cumulative += f.runs;
        Row r;
        if (station) r.cells.push_back(text_cell(f.station));
        r.cells.push_back(text_cell(f.phase));
        r.cells.push_back(text_cell(f.kind, "text"));
        r.cells.push_back(count_cell(v, f.runs));
        r.cells.push_back(share_cell(v, f.runs, totals[f.station]));
        r.cells.push_back(share_cell(v, cumulative, totals[f.station]));
        t.rows.push_back(std::move(r));
    }
    return t;
}

}  // namespace

// Builds the body strictly from top to bottom: each piece is appended where it is to appear, and
// p.add puts a table's HTML at the current end. Moving a block therefore moves it on the page. The
// outcomes and yields are read once and feed the totals, the plots and the table of days.
Page floor_page(Store& store, const View& v) {
    Page p;
    p.title = v.t(Text::floor);
    const std::vector<std::string> names = station_names(store, v);
    p.body += v.filter_form(names, true);

    const std::vector<OutcomeDay> outcomes = store.outcomes(v.from, v.to, v.station);
    const std::vector<YieldDay> yields = store.yield(v.from, v.to, v.station);
    const std::vector<std::string> days = days_from_to(v.from, v.to);
    // Both maps point into the vectors above, which must stay alive and unchanged while the maps
    // are used. They let a calendar day be looked up whether or not the store returned a row for
    // it.
    std::map<std::string, const OutcomeDay*> outcome_of;
    std::map<std::string, const YieldDay*> yield_of;
    for (const OutcomeDay& d : outcomes) outcome_of[d.day] = &d;
    for (const YieldDay& d : yields) yield_of[d.day] = &d;

    // The range's totals.
    int64_t runs = 0, passed = 0, units = 0, first = 0, final = 0, retests = 0;
    for (const OutcomeDay& d : outcomes)
        runs += d.pass_runs + d.fail_runs + d.aborted_runs, passed += d.pass_runs;
    // Yields for the range are worked out from summed counts, not averaged over days, so busy days
    // weigh more: 1 of 2 units and 9 of 10 give 10 of 12, about 83 %, where the mean of the two
    // daily yields would be 70 %.
    for (const YieldDay& d : yields)
        units += d.units, first += d.first_pass, final += d.final_pass, retests += d.retests;
    p.body += "<section class=\"figures\">\n";
    p.body += figure("total-runs", v.t(Text::runs), count_cell(v, runs));
    p.body += figure("total-passed", v.t(Text::passed_runs), count_cell(v, passed));
    p.body += figure("total-units", v.t(Text::units), count_cell(v, units));
    p.body += figure("total-first-pass-yield", v.t(Text::first_pass_yield), share_cell(v, first, units));
    p.body += figure("total-final-yield", v.t(Text::final_yield), share_cell(v, final, units));
    p.body += figure("total-retests", v.t(Text::retests), count_cell(v, retests));
    p.body += "</section>\n";

    // The plots per day.
    charts::Series pass{v.t(Text::outcome_pass), charts::kPass, {}},
        fail{v.t(Text::outcome_fail), charts::kFail, {}},
        aborted{v.t(Text::outcome_aborted), charts::kAborted, {}};
    charts::Series upass{v.t(Text::unit_pass), charts::kPass, {}},
        ufail{v.t(Text::unit_fail), charts::kFail, {}},
        uaborted{v.t(Text::unit_aborted), charts::kAborted, {}};
    charts::Series fpy{v.t(Text::first_pass_yield), charts::kBlue, {}},
        fy{v.t(Text::final_yield), charts::kPass, {}};
    // Every series gets exactly one value for each day of the range, so that the value at an index
    // belongs to the day at that index. Skipping a day here would shift all later ones. A day
    // without an outcome row counts as zeros.
    for (const std::string& day : days) {
        const auto o = outcome_of.find(day);
        const OutcomeDay d = o == outcome_of.end() ? OutcomeDay{} : *o->second;
        pass.values.push_back(double(d.pass_runs));
        fail.values.push_back(double(d.fail_runs));
        aborted.values.push_back(double(d.aborted_runs));
        upass.values.push_back(double(d.final_pass));
        ufail.values.push_back(double(d.final_fail));
        uaborted.values.push_back(double(d.final_aborted));
        const auto y = yield_of.find(day);
        // A day without units has no yield. NAN says so, while a zero would read as a day on which
        // nothing passed; the test also keeps the division from zero.
        const bool any = y != yield_of.end() && y->second->units > 0;
        fpy.values.push_back(any ? double(y->second->first_pass) / double(y->second->units) : NAN);
        fy.values.push_back(any ? double(y->second->final_pass) / double(y->second->units) : NAN);
    }
    const charts::Words w = v.words();
    p.body += "<div class=\"plots\">\n<figure id=\"plot-runs\"><figcaption>" +
              html::escape(v.t(Text::runs_per_day)) + "</figcaption>\n" +
              charts::stacked_days(days, {pass, fail, aborted}, w) + "</figure>\n";
    p.body += "<figure id=\"plot-units\"><figcaption>" + html::escape(v.t(Text::units_per_day)) +
              "</figcaption>\n" + charts::stacked_days(days, {upass, ufail, uaborted}, w) + "</figure>\n";
    p.body += "<figure id=\"plot-yield\"><figcaption>" + html::escape(v.t(Text::yield_per_day)) +
              "</figcaption>\n" + charts::day_lines(days, {fpy, fy}, w) + "</figure>\n</div>\n";

    // The days as a table: those with runs.
    Table t;
    t.id = "days";
    t.cls = "list";
    t.columns = {{v.t(Text::day)},
                 {v.t(Text::runs), true},
                 {v.t(Text::outcome_pass), true},
                 {v.t(Text::outcome_fail), true},
                 {v.t(Text::outcome_aborted), true},
                 {v.t(Text::units), true},
                 {v.t(Text::first_pass), true},
                 {v.t(Text::final_pass), true},
                 {v.t(Text::retests), true},
                 {v.t(Text::first_pass_yield), true},
                 {v.t(Text::final_yield), true}};
    for (const std::string& day : days) {
        const auto o = outcome_of.find(day);
        const auto y = yield_of.find(day);
        // Unlike the plots, the table leaves out days found in neither result. A day found in only
        // one of them stays, with zeros for the other's counts, and share_cell turns zero units
        // into a dash.
        if (o == outcome_of.end() && y == yield_of.end()) continue;
        const OutcomeDay d = o == outcome_of.end() ? OutcomeDay{} : *o->second;
        const YieldDay yd = y == yield_of.end() ? YieldDay{} : *y->second;
        Row r;
        r.id = "day-" + day;
        // The cells must keep the order of t.columns above, as nothing but position ties them
        // together.
        r.cells = {day_cell(v, day),
                   count_cell(v, d.pass_runs + d.fail_runs + d.aborted_runs),
                   count_cell(v, d.pass_runs),
                   count_cell(v, d.fail_runs),
                   count_cell(v, d.aborted_runs),
                   count_cell(v, yd.units),
                   count_cell(v, yd.first_pass),
                   count_cell(v, yd.final_pass),
                   count_cell(v, yd.retests),
                   share_cell(v, yd.first_pass, yd.units),
                   share_cell(v, yd.final_pass, yd.units)};
        t.rows.push_back(std::move(r));
    }
    p.body += "<h2 id=\"per-day\">" + html::escape(v.t(Text::per_day)) + "</h2>\n";
    p.add(v, std::move(t));

    // The failure modes (the station's when one is asked for), then per
    // station: the store gives the floor's list, then each station's.
    std::vector<FailureCount> floor_modes, by_station;
    // The failures are read for all stations even when the view names one, because the section per
    // station below needs them all. An empty station marks a row of the floor's list; the split
    // keeps the store's order in both lists.
    for (const FailureCount& f : store.failures(v.from, v.to, true))
        (f.station.empty() ? floor_modes : by_station).push_back(f);
    std::vector<FailureCount> modes = floor_modes;
    // With a station chosen, its rows replace the floor's in the first plot and table. They are
    // copied with an empty station to have the same shape as the floor's rows. A station without
    // failures leaves the list empty, giving a table without rows.
    if (!v.station.empty()) {
        modes.clear();
        for (const FailureCount& f : by_station)
            if (f.station == v.station) modes.push_back({"", f.phase, f.kind, f.runs});
    }
    p.body += "<h2 id=\"failure-modes\">" + html::escape(v.t(Text::failure_modes)) +
              "</h2>\n<p class=\"note\">" + html::escape(v.t(Text::failure_modes_note)) + "</p>\n";
    p.body += "<figure id=\"plot-pareto\">" + pareto_of(v, modes) + "</figure>\n";
    p.add(v, modes_table(v, "failures", modes, false));

    p.body += "<h2 id=\"failure-modes-per-station\">" + html::escape(v.t(Text::failure_modes_per_station)) +
              "</h2>\n";
    // Grouping gives each station a list of its own for its plot and sorts the stations by name.
    // Within a station the store's order is kept, which pareto_of relies on. The table further
    // down uses by_station itself, so its stations come in the store's order.
    std::map<std::string, std::vector<FailureCount>> grouped;
    for (const FailureCount& f : by_station) grouped[f.station].push_back(f);
    p.body += "<div class=\"plots\">\n";
    // The ids are numbers in name order, not station names: a station's number can change when
    // another one gains or loses failures in the range.
    int k = 0;
    // One plot for each station with failures, also when the view is limited to one station. The
    // caption links back to this page with the same range and that station chosen.
    for (const auto& [station, list] : grouped) {
        p.body += "<figure class=\"station-pareto\" id=\"plot-pareto-" + std::to_string(++k) +
                  "\"><figcaption>" +
                  html::link(v.link("/", {{"from", v.from}, {"to", v.to}, {"station", station}}), station) +
                  "</figcaption>\n" + pareto_of(v, list) + "</figure>\n";
    }
    if (grouped.empty()) p.body += "<p>" + html::escape(v.t(Text::no_data)) + "</p>\n";
    p.body += "</div>\n";
    p.add(v, modes_table(v, "failures-per-station", by_station, true));

    // The latest runs, refreshing by themselves.
    const std::string latest =
        v.link("/latest", {{"from", v.from}, {"to", v.to}, {"station", v.station}, {"serial", v.serial}});
    // The serial is passed on to the latest runs only; the outcomes, yields and failures above are
    // asked for without it, so a serial in the view doesn't change those figures.
    p.body += "<h2 id=\"latest\">" + html::escape(v.t(Text::latest_runs)) + "</h2>\n<p class=\"note\">" +
              html::escape(v.t(Text::refreshes)) + " " + html::link(latest, "↗") + "</p>\n";
    // The address joins its parameters with "&", so it has to be escaped to stand in an attribute.
    p.body += "<iframe src=\"" + html::escape(latest) + "\" title=\"" + html::escape(v.t(Text::latest_runs)) +
              "\" class=\"latest\" id=\"latest-frame\"></iframe>\n";
    return p;
}

// The page that floor_page shows in its frame, and that its arrow link opens by itself. It has no
// navigation, which would otherwise appear a second time inside the floor page.
Page latest_page(Store& store, const View& v) {
    Page p;
    p.title = v.t(Text::latest_runs);
    // In seconds, kept as text because answer_of hands it to the frame as it is. Only this small
    // page reloads, so the floor page's plots and tables are not computed again each time.
    p.refresh_seconds = "10";
    p.navigation = false;
    // The same four filters that floor_page writes into the address, so that the frame follows the
    // floor's form. The limit bounds the list however wide the range is.
    RunFilter f;
    f.from = v.from;
    f.to = v.to;
    f.station = v.station;
    f.serial = v.serial;
    f.limit = kLatestRuns;
    Table t = runs_table(
        v, "latest", store.runs(f),
        {RunColumn::id, RunColumn::serial, RunColumn::attempt, RunColumn::station, RunColumn::start,
         RunColumn::duration, RunColumn::outcome, RunColumn::failing_phase, RunColumn::first_error});
    // Links in the table open in the whole window; without this a run's page would load inside the
    // small frame. It must be set before p.add, which renders the table at once.
    t.link_target = "_top";
    p.add(v, std::move(t));
    return p;
}

}  // namespace shopfloor
