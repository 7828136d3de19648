// One run: its phases with their outcome, its measurements with their
// limits and verdict, its error lines with their log and line, the two
// logs as text (Windows-1251 read into UTF-8) with the error lines marked
// and linked from the list, and the downloads: the raw logs, the JSON
// record, JUnit XML.
#include <map>
#include <sstream>

#include "floor/days.h"
#include "floor/pages.h"
#include "record/json_record.h"
#include "record/junit.h"
#include "record/log_file.h"
#include "record/number_text.h"

namespace shopfloor {

namespace {

using nlohmann::json;

// A missing key, a null or a value of another type gives an empty string. The contains test must
// come first, because operator[] on a const json has undefined behaviour for a key that isn't
// there.
std::string text_of(const json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// Takes integers and floating-point numbers alike; a number stored as a string gives nullopt, as
// does a missing key.
std::optional<double> number_of(const json& j, const char* key) {
    return j.contains(key) && j[key].is_number() ? std::optional<double>(j[key].get<double>()) : std::nullopt;
}

// Every name other than "screen" gets the protocol log's title.
const char* log_title(const View& v, const std::string& log) {
    return log == "screen" ? v.t(Text::screen_log) : v.t(Text::protocol_log);
}

// The log's lines, each with its number as its anchor (protocol-L12), the
// error lines marked and linked back to their row in the list.
std::string log_html(const View& v, const std::string& log, const std::optional<std::string>& bytes,
                     const std::map<int, std::string>& errors) {
    // A log that isn't there and one of zero bytes get the same message, and no list is written.
    if (!bytes || bytes->empty()) return "<p>" + html::escape(v.t(Text::no_log)) + "</p>\n";
    std::string s = "<ol class=\"log\" id=\"" + log + "-log\">\n";
    record::LineReader lines(*bytes);
    std::string_view line;
    int n = 0;
    // Lines are counted from 1, and the keys of errors must be counted the same way or the marks
    // land on the wrong lines. With log "protocol" and an error under key 12, the twelfth line
    // gets the id protocol-L12, the error class and a link back to the row.
    while (lines.next(line)) {
        ++n;
        const auto e = errors.find(n);
        s += "<li id=\"" + log + "-L" + std::to_string(n) + "\"";
        if (e != errors.end()) s += " class=\"error\"";
        s += ">";
        if (e != errors.end()) s += "<a href=\"#" + e->second + "\" class=\"back\">▲</a> ";
        // Each line is converted to UTF-8 first and escaped after that, so escaping works on the
        // text that is sent.
        s += html::escape(record::to_utf8(line)) + "</li>\n";
    }
    return s + "</ol>\n";
}

}  // namespace

// Turns the stored JSON back into a record and writes that as a report with a single run. The
// writer is finished before the stream is read, so the string holds the complete document.
std::string junit_of(const json& run) {
    std::ostringstream out;
    record::JunitWriter w(out);
    w.add(record::from_json(run));
    w.finish();
    return out.str();
}

Page run_page(Store& store, const View& v, int64_t id) {
    const std::optional<json> found = store.run(id);
    if (!found) throw PageError(404, std::string(v.t(Text::no_run)) + " " + std::to_string(id));
    // A reference into found, which therefore has to live to the end of the function.
    const json& run = *found;
    const std::string ids = std::to_string(id);
    Page p;
    p.title = std::string(v.t(Text::run)) + " " + ids;

    const std::string serial = text_of(run, "dut_id");
    p.body += "<section class=\"figures\">\n";
    Cell serial_cell = text_cell(serial, "serial");
    // Written out here so that the serial can be a link inside the value. Without a serial the
    // text is a dash with no link, and data-value is empty.
    p.body += "<div class=\"figure\"><span class=\"label\">" + html::escape(v.t(Text::serial)) +
              "</span> <b id=\"run-serial\" data-value=\"" + html::escape(serial) + "\">" +
              (serial.empty() ? std::string("–")
                              : html::link(v.link("/units/" + html::url_component(serial)), serial)) +
              "</b></div>\n";
    p.body += figure("run-outcome", v.t(Text::outcome), outcome_cell(v, text_of(run, "outcome")));
    p.body += figure("run-start", v.t(Text::start), moment_cell(v, text_of(run, "start_time")));
    p.body += figure("run-station", v.t(Text::station), text_cell(text_of(run, "station")));
    // Attempt, duration and board number appear only when the record has them in a usable type;
    // the other figures are always written, even when their text is empty.
    if (run.contains("attempt") && run["attempt"].is_number_integer())
        p.body += figure("run-attempt", v.t(Text::attempt), count_cell(v, run["attempt"].get<int64_t>()));
    if (const auto d = number_of(run, "duration_s"))
        p.body += figure("run-duration", v.t(Text::duration),
                         Cell{duration_text(v.lang, *d), record::number_text(*d)});
    Cell arrived = moment_cell(v, local_time_of(text_of(run, "arrived_at")));  // shown in the server's time
    // The text was made from the local time, so the value is set back to the time as the record
    // holds it.
    arrived.value = text_of(run, "arrived_at");
    p.body += figure("run-arrived", v.t(Text::arrived), arrived);
    // number_of returns a double, and the cast back drops any fraction: both 17 and 17.0 are shown
    // as 17.
    if (const auto b = number_of(run, "board_number"))
        p.body +=
            figure("run-board-number", v.t(Text::board_number), count_cell(v, static_cast<int64_t>(*b)));
    p.body += figure("run-failing-phase", v.t(Text::failing_phase), text_cell(text_of(run, "failing_phase")));
    p.body +=
        figure("run-first-failure", v.t(Text::first_error), text_cell(text_of(run, "first_failure"), "text"));
    p.body += "</section>\n";

    // The downloads.
    std::string protocol_name, screen_name;
    // A source that lacks one of the logs yields an empty object and so an empty path, which
    // base() below replaces with a default name. The source itself must be an object, since
    // json::value throws on other types.
    if (run.contains("source")) {
        protocol_name = text_of(run["source"].value("protocol", json::object()), "path");
        screen_name = text_of(run["source"].value("screen", json::object()), "path");
    }
    // Keeps what follows the last slash or backslash, so paths of either style work: "logs/a.log"
    // gives "a.log". An empty path, or one that ends in a separator, gives the fallback name.
    const auto base = [](std::string path, const char* otherwise) {
        const size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos) path.erase(0, slash + 1);
        return path.empty() ? std::string(otherwise) : path;
    };
    // The href, name and label are escaped here; the id is inserted as it is, so callers must pass
    // one that is fit for an attribute, as the literals below are.
    const auto download = [](const std::string& href, const std::string& name, const std::string& label,
                             const std::string& id) {
        return "<li><a href=\"" + html::escape(href) + "\" download=\"" + html::escape(name) + "\" id=\"" +
               id + "\">" + html::escape(label) + "</a> <span class=\"file\">" + html::escape(name) +
               "</span></li>\n";
    };
    p.body +=
        "<h2 id=\"downloads\">" + html::escape(v.t(Text::downloads)) + "</h2>\n<ul class=\"downloads\">\n";
    p.body += download("/api/runs/" + ids + "/protocol", base(protocol_name, "protocol.log"),
                       v.t(Text::protocol_log), "download-protocol");
    p.body += download("/api/runs/" + ids + "/screen", base(screen_name, "screen.log"), v.t(Text::screen_log),
                       "download-screen");
    p.body += download("/api/runs/" + ids, "run-" + ids + ".json", v.t(Text::json_record), "download-json");
    p.body += download("/runs/" + ids + "/junit.xml", "run-" + ids + ".xml", v.t(Text::junit_xml),
                       "download-junit");
    p.body += "</ul>\n";

    // The phases, their measurements and error lines.
    Table phases, measurements, errors;
    phases.id = "phases";
    phases.cls = "list";
    phases.columns = {
        {v.t(Text::phase)}, {v.t(Text::outcome)}, {v.t(Text::errors), true}, {v.t(Text::reason)}};
    measurements.id = "measurements";
    measurements.cls = "list";
    measurements.columns = {
        {v.t(Text::phase)},    {v.t(Text::measurement)},       {v.t(Text::value), true},
        {v.t(Text::units_of)}, {v.t(Text::lower_limit), true}, {v.t(Text::upper_limit), true},
        {v.t(Text::verdict)}};
    errors.id = "errors";
    errors.cls = "list";
    errors.columns = {{v.t(Text::phase)}, {v.t(Text::log)}, {v.t(Text::line), true}, {v.t(Text::text)}};
    // Filled while the error rows are built and read when the logs are written, so the phases have
    // to be handled before the logs.
    std::map<std::string, std::map<int, std::string>> marked;  // log -> line -> the error row's id
    // A run without phases gives an empty array, and the three tables are then added without rows.
    const json phase_list = run.value("phases", json::array());
    for (const json& ph : phase_list) {
        const std::string name = text_of(ph, "name"), outcome = text_of(ph, "outcome");
        const json errs = ph.value("errors", json::array());
        Row r;
        r.id = "phase-" + name;
        Cell o = outcome_cell(v, outcome);
        // The run's wording from outcome_cell is replaced with the wording for phases. The class
        // is filled in only where outcome_cell left it empty: "MISSING" counts as a failure,
        // anything else as skipped.
        o.text = phase_outcome_text(v.lang, outcome);
        if (o.cls.empty()) o.cls = outcome == "MISSING" ? "fail" : "skip";
        r.cells = {text_cell(name), o, count_cell(v, static_cast<int64_t>(errs.size())),
                   text_cell(text_of(ph, "reason"))};
        phases.rows.push_back(std::move(r));
        // A named copy, because items() only refers to the object and a temporary would be gone
        // while the loop runs. The default json type sorts its keys, so measurements appear by
        // name and not in the order they were taken.
        const json measured = ph.value("measurements", json::object());
        for (const auto& [mname, m] : measured.items()) {
            Row mr;
            mr.id = "measurement-" + mname;
            // A number wins, then the reason why nothing was measured, then the plain text. A
            // measurement with no value and a not_measured of "timeout" shows that reason after
            // the translated words and has an empty value.
            Cell value =
                m.contains("value") && m["value"].is_number() ? value_cell(v, m["value"].get<double>())
                : !text_of(m, "not_measured").empty()
                    ? Cell{std::string(v.t(Text::not_measured)) + ": " + text_of(m, "not_measured"), ""}
                    : Cell{text_of(m, "text"), text_of(m, "text")};
            Cell name_cell = text_cell(mname);
            name_cell.href = v.with_filters("/measurements/" + html::url_component(mname));
            const std::string verdict = text_of(m, "outcome");
            // A FAIL that carries a not_measured reason reads as not measured instead of outside
            // the limits, but its value stays FAIL and both the cell and the row keep the fail
            // class.
            Cell judged{verdict == "PASS"   ? v.t(Text::within)
                        : verdict == "FAIL" ? (text_of(m, "not_measured").empty() ? v.t(Text::outside)
                                                                                  : v.t(Text::not_measured))
                                            : v.t(Text::not_judged),
                        verdict};
            judged.cls = verdict == "PASS" ? "pass" : verdict == "FAIL" ? "fail" : "";
            mr.cls = verdict == "FAIL" ? "fail" : "";
            mr.cells = {text_cell(name),
                        name_cell,
                        value,
                        text_cell(text_of(m, "units")),
                        optional_value_cell(v, number_of(m, "min")),
                        optional_value_cell(v, number_of(m, "max")),
                        judged};
            measurements.rows.push_back(std::move(mr));
        }
        for (const json& e : errs) {
            const std::string log = text_of(e, "log");
            // A line that is missing or not an integer becomes 0. log_html counts from 1, so 0
            // never marks a line.
            const int line = e.contains("line") && e["line"].is_number_integer() ? e["line"].get<int>() : 0;
            Row er;
            // Taken before the row is pushed, so the first one is error-1. The count runs on
            // across the phases, which keeps the ids unique on the page.
            er.id = "error-" + std::to_string(errors.rows.size() + 1);
            er.cls = "fail";
            Cell where = count_cell(v, line);
            // Only these two logs are written out below, so only they get anchors and marks.
            if (log == "protocol" || log == "screen") {
                where.href = "#" + log + "-L" + std::to_string(line);
                marked[log].emplace(line, er.id);
            }
            er.cells = {text_cell(name), text_cell(log), where, text_cell(text_of(e, "text"), "text")};
            errors.rows.push_back(std::move(er));
        }
    }
    p.body += "<h2 id=\"phases-title\">" + html::escape(v.t(Text::phases)) + "</h2>\n";
    // The three tables were filled in one pass over the phases and are added only now, each under
    // its own heading.
    p.add(v, std::move(phases));
    p.body += "<h2 id=\"measurements-title\">" + html::escape(v.t(Text::measurements)) + "</h2>\n";
    p.add(v, std::move(measurements));
    p.body += "<h2 id=\"errors-title\">" + html::escape(v.t(Text::error_lines)) + "</h2>\n";
    p.add(v, std::move(errors));

    // The logs.
    p.body += "<h2 id=\"logs\">" + html::escape(v.t(Text::logs)) + "</h2>\n<div class=\"logs\">\n";
    // The explicit std::tuple in the first entry fixes the type of the list, which the second
    // entry's braces are converted to. The strings are used in the ids, so they must match the log
    // names tested above.
    for (const auto& [log, which, name] : {std::tuple{std::string("protocol"), Log::protocol, protocol_name},
                                           {std::string("screen"), Log::screen, screen_name}}) {
        p.body += "<section class=\"log\"><h3>" + html::escape(log_title(v, log)) + " <span class=\"file\">" +
                  html::escape(name) + "</span></h3>\n";
        // marked[log] creates an empty map for a log without errors, so log_html needs no special
        // case.
        p.body += log_html(v, log, store.log(id, which), marked[log]);
        p.body += "</section>\n";
    }
    p.body += "</div>\n";
    return p;
}

}  // namespace shopfloor
