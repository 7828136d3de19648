/*
 * Turns values and table rows into cells, and a finished page into what the server sends. A cell
 * pairs the text shown in the view's language with a plain value that doesn't depend on the
 * language. Tables go into a page through Page::add, which renders them at once and also keeps
 * them, so that answer_of can later pick one by its id. A request for CSV therefore takes the same
 * path as one for HTML: the whole page is built first, and only then is the form of the answer
 * chosen.
 */
#include "floor/page.h"

#include "record/number_text.h"

namespace shopfloor {

Cell count_cell(const View& v, int64_t n) {
    return {count_text(v.lang, n), std::to_string(n)};
}

Cell share_cell(const View& v, int64_t part, int64_t whole) {
    // A whole of zero or less has no share: the dash is shown and the plain value stays empty,
    // which also keeps the division from zero. Otherwise the plain value is the ratio, not the
    // percentage: 3 of 4 gives 0.75.
    if (whole <= 0) return {"–", ""};
    const double r = static_cast<double>(part) / static_cast<double>(whole);
    return {percent_text(v.lang, r), record::number_text(r)};
}

Cell value_cell(const View& v, double value) {
    return {value_text(v.lang, value), record::number_text(value)};
}

Cell optional_value_cell(const View& v, const std::optional<double>& value) {
    return value ? value_cell(v, *value) : Cell{"–", ""};
}

Cell moment_cell(const View& v, const std::string& iso) {
    Cell c{moment_text(v.lang, iso), iso};
    c.cls = "date";
    return c;
}

Cell day_cell(const View& v, const std::string& day) {
    Cell c{day_text(v.lang, day), day};
    c.cls = "date";
    return c;
}

Cell outcome_cell(const View& v, const std::string& outcome) {
    Cell c{outcome_text(v.lang, outcome), outcome};
    // The class is chosen from the stored outcome, not from its translated text, so it is the same
    // in both languages. An outcome other than these three gets no class.
    c.cls = outcome == "PASS" ? "pass" : outcome == "FAIL" ? "fail" : outcome == "ABORTED" ? "aborted" : "";
    return c;
}

Cell text_cell(const std::string& text, const std::string& cls) {
    // The plain value is left empty because the text is its own value; figure() falls back to the
    // text in that case.
    Cell c{text, ""};
    c.cls = cls;
    return c;
}

// Goes through the columns twice, once for the headings and once for each run's cells. Cells are
// matched to headings only by position, so a new RunColumn needs a case in both switches: with one
// in the first alone, the cells after it would move one column to the left.
Table runs_table(const View& v, const std::string& id, const std::vector<RunRow>& rows,
                 const std::vector<RunColumn>& columns) {
    Table t;
    t.id = id;
    t.cls = "list";
    for (RunColumn c : columns) {
        switch (c) {
            case RunColumn::id:
                t.columns.push_back({v.t(Text::run), true});
                break;
            case RunColumn::attempt:
                t.columns.push_back({v.t(Text::attempt), true});
                break;
            case RunColumn::serial:
                t.columns.push_back({v.t(Text::serial)});
                break;
            case RunColumn::station:
                t.columns.push_back({v.t(Text::station)});
                break;
            case RunColumn::start:
                t.columns.push_back({v.t(Text::start)});
                break;
            case RunColumn::duration:
                t.columns.push_back({v.t(Text::duration), true});
                break;
            case RunColumn::outcome:
                t.columns.push_back({v.t(Text::outcome)});
                break;
            case RunColumn::failing_phase:
                t.columns.push_back({v.t(Text::failing_phase)});
                break;
            case RunColumn::first_error:
                t.columns.push_back({v.t(Text::first_error)});
                break;
        }
    }
    for (const RunRow& r : rows) {
        Row row;
        row.id = "run-" + std::to_string(r.id);
        for (RunColumn c : columns) {
            switch (c) {
                case RunColumn::id: {
                    Cell cell{std::to_string(r.id), std::to_string(r.id)};
                    cell.href = v.link("/runs/" + std::to_string(r.id));
                    row.cells.push_back(cell);
                    break;
                }
                case RunColumn::attempt:
                    row.cells.push_back(count_cell(v, r.attempt));
                    break;
                case RunColumn::serial: {
                    Cell cell = text_cell(r.serial, "serial");
                    // A run without a serial gets no link, since the address would end at
                    // "/units/" and name no board. The serial is encoded because it becomes part
                    // of a path.
                    if (!r.serial.empty()) cell.href = v.link("/units/" + html::url_component(r.serial));
                    row.cells.push_back(cell);
                    break;
                }
                case RunColumn::station:
                    row.cells.push_back(text_cell(r.station));
                    break;
                case RunColumn::start:
                    row.cells.push_back(moment_cell(v, r.start_time));
                    break;
                case RunColumn::duration:
                    // The duration is optional: a run without one shows the dash and has an empty
                    // plain value, so it can't be taken for a run of zero seconds.
                    row.cells.push_back(r.duration_s ? Cell{duration_text(v.lang, *r.duration_s),
                                                            record::number_text(*r.duration_s)}
                                                     : Cell{"–", ""});
                    break;
                case RunColumn::outcome:
                    row.cells.push_back(outcome_cell(v, r.outcome));
                    break;
                case RunColumn::failing_phase:
                    row.cells.push_back(text_cell(r.failing_phase));
                    break;
                case RunColumn::first_error:
                    row.cells.push_back(text_cell(r.first_failure, "text"));
                    break;
            }
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// data-value is the plain value when there is one. When that is empty the text stands in, except
// for the dash: {"AB", ""} gives "AB", but {"–", ""} gives an empty data-value, so a reader of the
// attribute sees "no value" and not a dash.
std::string figure(const std::string& id, const std::string& label, const Cell& value) {
    return "<div class=\"figure\"><span class=\"label\">" + html::escape(label) + "</span> <b id=\"" +
           html::escape(id) + "\" data-value=\"" +
           html::escape(!value.value.empty() || value.text == "–" ? value.value : value.text) + "\"" +
           (value.cls.empty() ? "" : " class=\"" + html::escape(value.cls) + "\"") + ">" +
           html::escape(value.text) + "</b></div>\n";
}

void Page::add(const View& v, Table t) {
    // The table must be rendered before it is moved into the list, as the move may leave t empty.
    // Its id goes into the CSV link and is what answer_of compares with v.csv, so ids have to
    // differ within a page: the first match wins.
    body += html_of(t, v.csv_link(t.id), v.t(Text::csv));
    tables.push_back(std::move(t));
}

Answer answer_of(const View& v, const Page& p) {
    Answer a;
    if (!v.csv.empty()) {
        for (const Table& t : p.tables)
            if (t.id == v.csv) {
                a.body = csv_of(t);
                a.content_type = "text/csv; charset=utf-8; header=present";
                // The file name comes from the path without its first character, so the path must
                // not be empty: substr(1) would throw. "/units/A.7" with table "runs" gives
                // "units-A-7-runs.csv"; "/" leaves nothing, and "floor" takes its place.
                std::string name = v.path().substr(1);
                // The cast is needed because isalnum is undefined for negative values, which a
                // plain char can hold for bytes beyond ASCII.
                for (char& c : name)
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '-';
                a.filename = (name.empty() ? "floor" : name) + "-" + t.id + ".csv";
                return a;
            }
        // The ids the page does have are listed in the error, joined by commas, so that a mistyped
        // name can be put right.
        std::string names;
        for (const Table& t : p.tables) names += (names.empty() ? "" : ", ") + t.id;
        return error_answer(v.lang, 404, "this page has no table \"" + v.csv + "\"; its tables are " + names);
    }
    html::Frame f = v.frame(p.title);
    f.refresh_seconds = p.refresh_seconds;
    f.navigation = p.navigation;
    a.body = html::page(f, p.body);
    a.content_type = "text/html; charset=utf-8";
    return a;
}

// Works from a language alone, as there may be no view to build a frame from. A status other than
// 404 gets the "bad request" title, whatever its number.
Answer error_answer(Lang l, int status, const std::string& what) {
    html::Frame f;
    f.lang = l;
    f.title = status == 404 ? text(l, Text::not_found) : text(l, Text::bad_request);
    // With no view at hand the link to the other language can't repeat the request, so it leads to
    // the floor page.
    f.other_language_url = html::url("/", {{"lang", code_of(l == Lang::ru ? Lang::en : Lang::ru)}});
    f.floor_url = "/";
    f.stations_url = "/stations";
    f.measurements_url = "/measurements";
    Answer a;
    a.status = status;
    // The text can repeat parts of the request, such as the CSV name from answer_of, so it is
    // escaped before it goes into the HTML.
    a.body = html::page(f, "<p class=\"error\" id=\"error\">" + html::escape(what) + "</p>\n");
    a.content_type = "text/html; charset=utf-8";
    return a;
}

}  // namespace shopfloor
