// A table of a page, written two ways from one description so that both
// show the same numbers: as HTML (header cells, each cell's plain value
// in data-value for a browser's test to read) and as CSV (RFC 4180,
// UTF-8, CRLF; each cell's plain value: ISO dates, numbers with a dot).
#ifndef FLOOR_TABLE_H
#define FLOOR_TABLE_H

#include <string>
#include <utility>
#include <vector>

namespace shopfloor {

struct Cell {
    Cell() = default;
    Cell(std::string text, std::string value = {}) : text(std::move(text)), value(std::move(value)) {}
    std::string text;   // as shown, plain text (escaped when written)
    std::string value;  // the plain value (data-value, CSV); "" when it is the text (a number: none)
    std::string href;   // a link, "" for none
    std::string cls;    // classes of the cell
    std::string id;     // an id of the cell, "" for none
    std::string title;  // a tooltip, "" for none
};

struct Column {
    std::string header;
    bool number = false;  // right-aligned; its CSV value taken as it is
};

struct Row {
    std::vector<Cell> cells;
    std::string id, cls;
};

struct Table {
    std::string id;  // the table's id in the page and its name in ?csv=
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::string cls;
    std::string link_target;  // the links' target ("_top" in a frame), "" for none
};

// The table with a link to its CSV (`csv_href`, "" for none) above it.
std::string html_of(const Table& t, const std::string& csv_href, const std::string& csv_text);

// The table as CSV: the headers, then a line per row.  A text value that
// a spreadsheet would take for a formula (= + - @ first) is written with
// a ' before it; numbers are not.
std::string csv_of(const Table& t);

// One CSV field: quoted when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& value);

}  // namespace shopfloor

#endif
