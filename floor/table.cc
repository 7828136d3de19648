/*
 * Renders one table description either as an HTML fragment or as CSV text. html_of and csv_of each
 * walk the columns and rows on their own and share no state. Cells match columns by position, and
 * a column's number flag decides how its cells are classed and exported. Strings from the table
 * pass through html::escape on the HTML side and csv_field on the CSV side.
 */
#include "floor/table.h"

#include "floor/html.h"

namespace shopfloor {

std::string html_of(const Table& t, const std::string& csv_href, const std::string& csv_text) {
    std::string s;
    if (!csv_href.empty())
        s += "<p class=\"download\"><a href=\"" + html::escape(csv_href) + "\" download=\"\" id=\"csv-" +
             html::escape(t.id) + "\">" + html::escape(csv_text) + "</a></p>\n";
    s += "<div class=\"scroll\"><table id=\"" + html::escape(t.id) + "\"";
    if (!t.cls.empty()) s += " class=\"" + html::escape(t.cls) + "\"";
    s += ">\n<thead><tr>";
    for (const Column& c : t.columns)
        s += std::string(c.number ? "<th class=\"n\" scope=\"col\">" : "<th scope=\"col\">") +
             html::escape(c.header) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    for (const Row& r : t.rows) {
        s += "<tr";
        if (!r.id.empty()) s += " id=\"" + html::escape(r.id) + "\"";
        if (!r.cls.empty()) s += " class=\"" + html::escape(r.cls) + "\"";
        s += ">";
        for (size_t i = 0; i < r.cells.size(); ++i) {
            const Cell& c = r.cells[i];
            std::string cls = c.cls;
            // A cell past the last column counts as text. In a number column the class "late"
            // becomes "n late".
            if (i < t.columns.size() && t.columns[i].number) cls = cls.empty() ? "n" : "n " + cls;
            s += "<td";
            if (!c.id.empty()) s += " id=\"" + html::escape(c.id) + "\"";
            if (!cls.empty()) s += " class=\"" + html::escape(cls) + "\"";
            // A number cell carries data-value even when it is empty; a text cell without the
            // attribute has its shown text as its value.
            if (!c.value.empty() || (i < t.columns.size() && t.columns[i].number))
                s += " data-value=\"" + html::escape(c.value) + "\"";
            if (!c.title.empty()) s += " title=\"" + html::escape(c.title) + "\"";
            s += ">";
            if (c.href.empty())
                s += html::escape(c.text);
            else
                s += "<a href=\"" + html::escape(c.href) + "\"" +
                     (t.link_target.empty() ? "" : " target=\"" + html::escape(t.link_target) + "\"") + ">" +
                     html::escape(c.text) + "</a>";
            s += "</td>";
        }
        s += "</tr>\n";
    }
    return s + "</tbody>\n</table></div>\n";
}

std::string csv_field(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        // An inner quote is doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_of(const Table& t) {
    std::string s;
    for (size_t i = 0; i < t.columns.size(); ++i) s += (i ? "," : "") + csv_field(t.columns[i].header);
    s += "\r\n";
    for (const Row& r : t.rows) {
        for (size_t i = 0; i < r.cells.size(); ++i) {
            const Cell& c = r.cells[i];
            const bool number = i < t.columns.size() && t.columns[i].number;
            // A number cell with no value gives an empty field, so a placeholder shown on the page
            // stays out of the CSV.
            std::string v = number || !c.value.empty() ? c.value : c.text;
            // The apostrophe goes in before csv_field runs so that it lands inside the quotes:
            // =A1,B1 becomes "'=A1,B1".
            if (!number && !v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@'))
                v = "'" + v;
            s += (i ? "," : "") + csv_field(v);
        }
        s += "\r\n";
    }
    return s;
}

}  // namespace shopfloor
