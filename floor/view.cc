/*
 * Turns a page's query into checked filters and builds from them what the pages share: links, the
 * frame, the filter form and the charts' number and day formats. The constructor does all the
 * checking and throws a PageError with status 400, so the other methods work on valid values. It
 * keeps the filters the request named apart from the defaults it fills in, and links carry the
 * former: a page opened without dates goes on meaning the latest days.
 */
#include "floor/view.h"

#include <cmath>

#include "floor/days.h"
#include "record/svg_plot.h"

namespace shopfloor {

View::View(std::string path, const std::multimap<std::string, std::string>& params,
           const std::string& accept_language, std::chrono::system_clock::time_point at)
    : now(at), path_(std::move(path)) {
    // The message below spells out the same names; a new parameter belongs in both.
    static const char* const known[] = {"from", "to", "station", "serial", "lang", "csv"};
    for (const auto& [key, value] : params) {
        bool ok = false;
        for (const char* k : known) ok = ok || key == k;
        if (!ok)
            throw PageError(400, "unknown parameter \"" + key +
                                     "\"; the pages take from, to, station, serial, lang and csv");
        if (params.count(key) > 1)
            throw PageError(400, "the parameter \"" + key + "\" is given more than once; give it once");
    }
    // Absent and empty come out alike, so the blank fields a submitted form sends mean no filter.
    // Repeated keys were refused above, so the value found is the sole one.
    const auto get = [&](const char* k) {
        const auto it = params.find(k);
        return it == params.end() ? std::string() : it->second;
    };
    // The browser's preference first, then lang= over it. lang_given_ is set for the parameter
    // alone, so links repeat a language that was asked for, not one that was inferred.
    lang = language_of(accept_language);
    if (const std::string l = get("lang"); !l.empty()) {
        const auto named = language_named(l);
        if (!named) throw PageError(400, "lang=\"" + l + "\" is neither ru nor en; give one of them");
        lang = *named;
        lang_given_ = true;
    }
    today = local_day(now);
    from = get("from");
    to = get("to");
    for (const std::string* d : {&from, &to})
        if (!d->empty() && !is_day(*d))
            throw PageError(400, "\"" + *d + "\" is no day; give a day as YYYY-MM-DD (2026-12-17)");
    // Has to come before the defaults are filled in, or every link would pin today's dates. lang
    // and csv stay out because the link methods add them where wanted.
    for (const char* k : {"from", "to", "station", "serial"})
        if (!get(k).empty()) given_.emplace_back(k, get(k));
    if (to.empty()) to = today;
    // Thirty days with both ends counted: to 2026-12-30 gives from 2026-12-01. Days as YYYY-MM-DD
    // sort as text in date order, which the comparison below uses; a lone from after today is
    // refused there.
    if (from.empty()) from = add_days(to, -29);
    if (from > to) throw PageError(400, "from " + from + " is after to " + to + "; give from before to");
    station = get("station");
    serial = get("serial");
    csv = get("csv");
}

std::string View::link(const std::string& path, html::Params params) const {
    if (lang_given_) params.emplace_back("lang", code_of(lang));
    return html::url(path, params);
}

std::string View::with_filters(const std::string& path) const {
    return link(path, given_);
}

std::string View::csv_link(const std::string& table) const {
    html::Params p = given_;
    p.emplace_back("csv", table);
    return link(path_, p);
}

// Goes past link(), which could add a second lang, and the constructor refuses a repeated
// parameter.
std::string View::in_language(Lang l) const {
    html::Params p = given_;
    p.emplace_back("lang", code_of(l));
    return html::url(path_, p);
}

charts::Words View::words() const {
    charts::Words w;
    const Lang l = lang;
    // Whole numbers below 1e15 are shown as counts, a bound well inside int64_t. Others pass
    // through the tick label's text and back, so they carry the digits a tick would show. The
    // lambdas copy the language, so the Words may outlive this View.
    w.number = [l](double v) {
        return v == std::round(v) && std::abs(v) < 1e15
                   ? count_text(l, static_cast<int64_t>(v))
                   : value_text(l, std::stod(record::svg::tick_label(v)));
    };
    w.percent = [l](double v) { return percent_text(l, v); };
    w.day = [l](const std::string& d) { return short_day_text(l, d); };
    w.nothing = t(Text::no_data);  // the lines' names stay min, max (as in a limits file) and x̄
    return w;
}

html::Frame View::frame(const std::string& title) const {
    html::Frame f;
    f.lang = lang;
    f.title = title;
    f.other_language_url = in_language(lang == Lang::ru ? Lang::en : Lang::ru);
    f.floor_url = with_filters("/");
    // Leaves the filters out, unlike the links beside it.
    f.stations_url = link("/stations");
    f.measurements_url = with_filters("/measurements");
    return f;
}

std::string View::filter_form(const std::vector<std::string>& stations, bool with_serial) const {
    std::string s = "<form method=\"get\" action=\"" + html::escape(path_) + "\" class=\"filters\">\n";
    s += "<label>" + html::escape(t(Text::from)) + " <input type=\"date\" name=\"from\" value=\"" +
         html::escape(from) + "\"/></label>\n";
    s += "<label>" + html::escape(t(Text::to)) + " <input type=\"date\" name=\"to\" value=\"" +
         html::escape(to) + "\"/></label>\n";
    s += "<label>" + html::escape(t(Text::station)) + " <select name=\"station\">\n<option value=\"\">" +
         html::escape(t(Text::all_stations)) + "</option>\n";
    bool listed = station.empty();
    for (const std::string& name : stations) {
        s += "<option value=\"" + html::escape(name) + "\"" +
             (name == station ? " selected=\"selected\"" : "") + ">" + html::escape(name) + "</option>\n";
        listed = listed || name == station;
    }
    // A station missing from the list is still offered and selected; otherwise the browser would
    // fall back to the first option, every station, and the next submit would drop the filter.
    if (!listed)
        s += "<option value=\"" + html::escape(station) + "\" selected=\"selected\">" +
             html::escape(station) + "</option>\n";
    s += "</select></label>\n";
    if (with_serial)
        s += "<label>" + html::escape(t(Text::serial)) +
             " <input type=\"text\" name=\"serial\" size=\"10\" value=\"" + html::escape(serial) +
             "\"/></label>\n";
    // A GET form replaces the whole query with its own fields, so a chosen language has to travel
    // as one of them.
    if (lang_given_)
        s += "<input type=\"hidden\" name=\"lang\" value=\"" + std::string(code_of(lang)) + "\"/>\n";
    return s + "<button type=\"submit\">" + html::escape(t(Text::show)) + "</button>\n</form>\n";
}

}  // namespace shopfloor
