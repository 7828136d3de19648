// A page as the pages make it: its title, its body, the tables it shows
// (each also to be had as CSV), and how the server answers it.
#ifndef FLOOR_PAGE_H
#define FLOOR_PAGE_H

#include <optional>
#include <string>
#include <vector>

#include "floor/store.h"
#include "floor/table.h"
#include "floor/view.h"

namespace shopfloor {

struct Page {
    std::string title;  // plain text
    std::string body;   // HTML
    std::vector<Table> tables;
    std::string refresh_seconds;  // "": never
    bool navigation = true;

    // Appends the table's HTML, with its CSV link, to the body.
    void add(const View& v, Table t);
};

// Cells as the pages write them: the shown text in the view's language,
// the plain value beside it.
Cell count_cell(const View& v, int64_t n);
Cell share_cell(const View& v, int64_t part, int64_t whole);  // "–" for no whole
Cell value_cell(const View& v, double value);                 // a measured value
Cell optional_value_cell(const View& v, const std::optional<double>& value);
Cell moment_cell(const View& v, const std::string& iso);  // a start time
Cell day_cell(const View& v, const std::string& day);
Cell outcome_cell(const View& v, const std::string& outcome);  // PASS, FAIL, ABORTED, coloured
Cell text_cell(const std::string& text, const std::string& cls = {});

// A list of runs (RunRow) with the columns named; a run's number links to
// its page, a serial to its board's.
enum class RunColumn { id, attempt, serial, station, start, duration, outcome, failing_phase, first_error };
Table runs_table(const View& v, const std::string& id, const std::vector<RunRow>& rows,
                 const std::vector<RunColumn>& columns);

// A number shown with its plain value in data-value: <b id=...>.
std::string figure(const std::string& id, const std::string& label, const Cell& value);

// What the server sends: a page's HTML, or the table the view asks for
// as CSV (404 when it has none of that name).
struct Answer {
    int status = 200;
    std::string body, content_type, filename;  // filename: sent as an attachment
};
Answer answer_of(const View& v, const Page& p);

// A page that could not be made (PageError's status and text), in the
// view's language.
Answer error_answer(Lang l, int status, const std::string& what);

}  // namespace shopfloor

#endif
