// What one request for a page asks: its language, the range of days, the
// station and the serial (GET parameters, so that every view is a URL),
// the server's today, and the links that keep them.
//
//   ?from=YYYY-MM-DD &to=YYYY-MM-DD   start days, inclusive; by default the
//                                     last 30 days up to the server's today
//   &station=   &serial=              "" for any
//   &lang=ru|en                       else from Accept-Language
//   &csv=TABLE                        the page's table TABLE as CSV
#ifndef FLOOR_VIEW_H
#define FLOOR_VIEW_H

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>

#include "floor/charts.h"
#include "floor/html.h"
#include "floor/language.h"

namespace shopfloor {

// A page that cannot be answered: its status and what is wrong, what to do.
struct PageError : std::runtime_error {
    PageError(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

class View {
public:
    // From the request's path (as sent: percent-encoded), its parameters
    // (decoded) and its Accept-Language; throws PageError 400 for an
    // unknown or repeated parameter, a day that is none, from after to.
    View(std::string path, const std::multimap<std::string, std::string>& params,
         const std::string& accept_language, std::chrono::system_clock::time_point now);

    Lang lang = Lang::ru;
    std::string today;  // the server's local date
    std::chrono::system_clock::time_point now;
    std::string from, to, station, serial;  // from and to always set
    std::string csv;                        // the table asked for as CSV, "" for the page

    const char* t(Text key) const { return text(lang, key); }
    // `path` (encoded) with `params` and the language when it was chosen
    // by ?lang=.
    std::string link(const std::string& path, html::Params params = {}) const;
    // `path` with this view's range, station and serial as given.
    std::string with_filters(const std::string& path) const;
    std::string csv_link(const std::string& table) const;  // this page's table as CSV
    std::string in_language(Lang l) const;                 // this page in `l`
    std::string path() const { return path_; }
    charts::Words words() const;
    html::Frame frame(const std::string& title) const;
    // The form of the range, station and serial (its action this page).
    std::string filter_form(const std::vector<std::string>& stations, bool with_serial) const;

private:
    std::string path_;
    bool lang_given_ = false;
    html::Params given_;  // the filters as the request gave them
};

}  // namespace shopfloor

#endif
