// The floor's HTTP server on cpp-httplib: its thread pool serves the
// connections; the logs are read there, and the store called (one call at
// a time unless it takes many).
#include "floor/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "delivery/sha256.h"
#include "delivery/upload.h"
#include "floor/days.h"
#include "floor/group_commit.h"
#include "floor/pages.h"
#include "floor/static_files.h"
#include "record/files.h"
#include "record/reader.h"

namespace shopfloor {

namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr const char* kJson = "application/json";
// The logs go out as the bytes the store holds; one_log() converts nothing, so this charset is
// what lets a browser read them. Change it only together with what is stored.
constexpr const char* kLogType = "text/plain; charset=windows-1251";
// Written out by hand for the 404 answers under /api/: a route added or renamed in the Server
// constructor has to be put here as well.
constexpr const char* kPaths =
    "the paths are POST /api/runs, GET /api/runs, /api/runs/{id}, /api/runs/{id}/protocol, "
    "/api/runs/{id}/screen, /api/units/{serial}, /api/yield, /api/health";
// Ends several of upload()'s refusals. The field names stand here as plain text, while upload()
// takes them from the delivery constants, so a renamed field has to be changed in both.
constexpr const char* kForm =
    "send multipart/form-data with the fields protocol (the protocol log), screen (the screen log, "
    "empty when there is none) and station (station.json), as ktr620station does";

// Text that may hold bytes that are no UTF-8 (a field's name, a serial
// asked for) is answered with those replaced, never refused.
std::string text_of(const json& j) {
    // The -1 keeps the JSON on one line and false leaves letters beyond ASCII as UTF-8. With the
    // library's strict default, dump() would throw on a bad byte, and that could happen while an
    // error is being answered.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void answer(Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(text_of(body) + "\n", kJson);
}

// A request refused: the status and what is wrong, what to do.
struct Refusal {
    int status;
    std::string what;
};

// Ends the handler by throwing, so it belongs under guarded(), which turns the Refusal into a JSON
// answer. Refusal does not derive from std::exception, so a catch of that type on the way up does
// not swallow it.
[[noreturn]] void refuse(int status, std::string what) {
    throw Refusal{status, std::move(what)};
}

// Quotes a value from the request for use inside an error sentence. Quotes and control characters
// come out escaped, so a value with a line break in it still gives one line in the message and in
// the server's log.
std::string json_text(const std::string& s) {
    return text_of(json(s));
}

// gmtime_r fills a tm of this call's own; gmtime would share one buffer among the pool's threads.
// The text, such as 2026-12-17T08:05:00Z, takes 20 characters and its end mark, well within the
// 32.
std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &t);
    return buf;
}

std::string run_url(int64_t id) {
    return "/api/runs/" + std::to_string(id);
}

// A missing value becomes null instead of dropping the key, so a row has the same keys whatever is
// known of the run. Presence is tested, not the value: a board number of 0 stays 0.
json optional_json(const auto& v) {
    return v ? json(*v) : json(nullptr);
}

json row_json(const RunRow& r) {
    return {{"id", r.id},
            {"url", run_url(r.id)},
            {"serial", r.serial},
            {"start_time", r.start_time},
            {"station", r.station},
            {"outcome", r.outcome},
            {"failing_phase", r.failing_phase},
            {"first_failure", r.first_failure},
            {"arrived_at", r.arrived_at},
            {"board_number", optional_json(r.board_number)},
            {"duration_s", optional_json(r.duration_s)},
            {"attempt", r.attempt}};
}

// Starts from an array, because a default json is null: with no rows the answer then holds [] and
// a client can loop over it unchecked.
json rows_json(const std::vector<RunRow>& rows) {
    json out = json::array();
    for (const RunRow& r : rows) out.push_back(row_json(r));
    return out;
}

// The token of "Authorization: Bearer <token>", "" when there is none.
std::string bearer_token(const Request& req) {
    const std::string h = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "bearer ";
    // "bearer " has 7 characters, so a header of 7 or fewer has no room for a token. The check
    // also keeps h[i] within the text in the loop below.
    if (h.size() <= kBearer.size()) return {};
    for (size_t i = 0; i < kBearer.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(h[i])) != kBearer[i]) return {};
    // Spaces on both sides are cut. For "Bearer  abc " b moves from 7 to 8 and e from 12 to 11,
    // which leaves "abc". When nothing but spaces follows the scheme, b reaches the end and the
    // result is "", which upload() treats as no token.
    size_t b = kBearer.size();
    while (b < h.size() && h[b] == ' ') ++b;
    size_t e = h.size();
    while (e > b && h[e - 1] == ' ') --e;
    return h.substr(b, e - b);
}

// A part's file name without any folder: the reader takes the board's
// number from it (protoc1.log: boards 0 and 1).
std::string base_name(const std::string& filename) {
    // Both separators count, since a sender on Windows may give a whole path: C:\logs\protoc1.log
    // becomes protoc1.log. A name that ends in a separator becomes "", and upload() then puts its
    // own default in place.
    const size_t slash = filename.find_last_of("/\\");
    std::string name = slash == std::string::npos ? filename : filename.substr(slash + 1);
    // One control character drops the whole name. The loop reads unsigned chars so that bytes from
    // 0x80 up, letters of a name beyond ASCII, are not taken as negative numbers below 0x20.
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return {};
    return name;
}

// The query's parameters: only those named, each at most once.
class Query {
public:
    // The check is done on construction, so a handler that takes no parameters still makes a Query
    // with an empty list: `Query q(req, {})` refuses whatever is given. A misspelt filter is thus
    // a 400 with the known names, not an unfiltered answer.
    Query(const Request& req, std::initializer_list<const char*> known) : req_(req) {
        std::string names;
        for (const char* k : known) names += (names.empty() ? "" : ", ") + std::string(k);
        for (const auto& [key, value] : req.params) {
            bool ok = false;
            for (const char* k : known) ok = ok || key == k;
            if (!ok) refuse(400, "unknown parameter " + json_text(key) + "; " + req.path + " takes " + names);
            // params is a multimap, so a repeated key is kept with each of its values, and reading
            // it would quietly pick one of them.
            if (req.get_param_value_count(key) > 1)
                refuse(400, "the parameter " + json_text(key) + " is given more than once; give it once");
        }
    }
    // Gives "" both for a parameter that is missing and for one given empty, so ?station= reads
    // the same as no station. number() does tell the two apart.
    std::string text(const char* name) const { return req_.get_param_value(name); }

    // A start date, "YYYY-MM-DD", "" when not given.
    std::string date(const char* name) const {
        const std::string v = text(name);
        if (v.empty()) return v;
        if (!is_day(v))
            refuse(400, "the parameter " + std::string(name) + "=" + json_text(v) +
                            " is no date; give a day as YYYY-MM-DD (2026-12-17)");
        return v;
    }

    int number(const char* name, int fallback, int min, int max) const {
        const std::string v = text(name);
        // The fallback is for a missing parameter only and is not checked against the range. An
        // empty one, ?limit=, goes on to from_chars, which finds no digits, and is refused.
        if (!req_.has_param(name)) return fallback;
        int n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole text has to be the number: 10x stops at the x, +5 fails because from_chars
        // takes no plus sign, and 99999999999 does not fit an int. With a range of 1 to 1000, 0
        // and 1001 are refused too.
        if (ec != std::errc() || end != v.data() + v.size() || n < min || n > max)
            refuse(400, "the parameter " + std::string(name) + "=" + json_text(v) +
                            " is no whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                            "; give one in that range");
        return n;
    }

private:
    // A reference, not a copy: a Query lives within the handler that got the request.
    const Request& req_;
};

// Reads the route's first group, so it is for routes that have one. Text that is no number, zero,
// a negative and a number past 64 bits are answered 404 like an id that is not stored, since none
// of them can name a run. 007 is read as 7.
int64_t run_id(const Request& req) {
    const std::string& s = req.matches[1].str();
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    if (ec != std::errc() || end != s.data() + s.size() || id <= 0)
        refuse(404, "no run " + s + " is stored; the ids are those GET /api/runs lists");
    return id;
}

// Used in two places that find the same thing: the pre-routing handler, from the Content-Length,
// and upload(), from the bytes it counted.
std::string past_the_limit(size_t limit) {
    return "the upload holds more than " + std::to_string(limit) +
           " bytes, this server's limit (--max-upload-bytes); a run's two logs are far smaller: check what is sent";
}

// The library's server, with the queue of connections not yet taken made
// longer: the library listens with a queue of 5, so that of fifty stations
// connecting at once most would have their connection dropped and tried
// again by their system a second later.  (Listening again on a socket that
// listens sets its queue anew.)
class HttpServer : public httplib::Server {
public:
    // The socket is a protected member of the library's server, hence the derived class. It exists
    // only after a successful bind, so bind() calls this last. The system may cap the number by a
    // limit of its own.
    void lengthen_queue(int connections) { ::listen(svr_sock_, connections); }
};

// The store for the pages, which call it several times for one page: each
// call one at a time, as the server's own, unless the store takes many.
class PageStore : public Store {
public:
    // Takes Impl's own store and mutex by reference, so a page's calls and the API's exclude one
    // another; with a mutex of its own a page could reach the store in the middle of an API call.
    PageStore(Store& s, std::mutex& m, bool one_at_a_time) : s_(s), m_(m), one_(one_at_a_time) {}

private:
    template <typename F>
    auto call(F&& f) {
        // The lock is made open and closed only if needed, then freed when f's result has been
        // formed. It covers one call, not a page: a run may be stored between two calls of the
        // same page, so its figures need not be of one moment. f must not come back through this
        // class, as the mutex is not recursive.
        std::unique_lock<std::mutex> lock(m_, std::defer_lock);
        if (one_) lock.lock();
        return f();
    }

public:
    // Uploads go through Impl::commits. A page that tried to store a run would end in page()'s
    // catch as a 500.
    Added add_run(const NewRun&) override { throw std::logic_error("the pages only read"); }
    std::vector<RunRow> runs(const RunFilter& f) override {
        return call([&] { return s_.runs(f); });
    }
    std::optional<nlohmann::json> run(int64_t id) override {
        return call([&] { return s_.run(id); });
    }
    std::optional<std::string> log(int64_t id, Log which) override {
        return call([&] { return s_.log(id, which); });
    }
    std::vector<RunRow> unit(const std::string& serial) override {
        return call([&] { return s_.unit(serial); });
    }
    std::vector<RunIdentification> identification(const std::string& serial, int max_runs) override {
        return call([&] { return s_.identification(serial, max_runs); });
    }
    std::vector<YieldDay> yield(const std::string& from, const std::string& to,
                                const std::string& station) override {
        return call([&] { return s_.yield(from, to, station); });
    }
    std::vector<OutcomeDay> outcomes(const std::string& from, const std::string& to,
                                     const std::string& station) override {
        return call([&] { return s_.outcomes(from, to, station); });
    }
    std::vector<FailureCount> failures(const std::string& from, const std::string& to,
                                       bool per_station) override {
        return call([&] { return s_.failures(from, to, per_station); });
    }
    std::vector<std::string> measurement_names() override {
        return call([&] { return s_.measurement_names(); });
    }
    MeasurementSeries measurement(const std::string& name, const std::string& from, const std::string& to,
                                  const std::string& station, int max_points) override {
        return call([&] { return s_.measurement(name, from, to, station, max_points); });
    }
    std::vector<StationRow> stations(const std::string& today) override {
        return call([&] { return s_.stations(today); });
    }
    void ping() override {
        call([&] {
            s_.ping();
            return 0;
        });
    }

private:
    Store& s_;
    std::mutex& m_;
    bool one_;
};

// Neither scripts nor styles are allowed inline, so a page has to take them from this server, as
// from /static/; a style attribute or script written into the HTML would be ignored by the
// browser. Images may also be data: addresses.
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'self'";
constexpr const char* kApiPolicy = "default-src 'none'; frame-ancestors 'none'";

// Decides both the framing headers and whether an error is JSON or a page. The closing slash
// counts: /api by itself is treated as a page's path.
bool is_api(const std::string& path) {
    return path.rfind("/api/", 0) == 0;
}

// The language of a page that could not be made: ?lang= when it names one,
// else the browser's.
Lang language_of_request(const Request& req) {
    // Works from the request, not from a View, because the error answers are made in the catch
    // clauses, where the View is gone or could not be made at all.
    if (const auto l = language_named(req.get_param_value("lang"))) return *l;
    return language_of(req.get_header_value("Accept-Language"));
}

// The time an answer took to make since `began` (Server-Timing), for a
// browser's tools and the pages' benchmark (scripts/floor-benchmark.sh).
void set_server_timing(Response& res, std::chrono::steady_clock::time_point began) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    char timing[48];
    std::snprintf(timing, sizeof timing, "app;dur=%.1f", took.count());
    res.set_header("Server-Timing", timing);
}

// The file name goes between the quotes as it stands, so a caller gives one that needs no
// escaping, as junit() does with run-7.xml.
void send(Response& res, const Answer& a) {
    res.status = a.status;
    if (!a.filename.empty())
        res.set_header("Content-Disposition", "attachment; filename=\"" + a.filename + "\"");
    res.set_content(a.body, a.content_type.c_str());
}

// One part of the upload's form.
struct Part {
    // Tells a field that was sent empty from one that was not sent. The screen log may be empty,
    // but its field must be there.
    bool present = false;
    std::string filename, content;
};

}  // namespace

// What the handlers share. The order of the members matters: page_store and commits are built from
// the store, the mutex and the settings above them, and http, declared after these, is destroyed
// before them, so the server goes while what its handlers use is still there.
struct Server::Impl {
    Impl(Store& s, Tokens t, ServerSettings st) : store(s), tokens(std::move(t)), settings(std::move(st)) {}

    Store& store;
    // Shared by locked(), page_store and the writer of commits, and taken only when the settings
    // ask for one store call at a time.
    std::mutex store_mutex;
    Tokens tokens;
    ServerSettings settings;
    PageStore page_store{store, store_mutex, settings.one_store_call_at_a_time};
    // The uploads' runs, stored by one writer in batches (floor/group_commit.h).
    GroupCommit commits{[this](const std::vector<NewRun>& runs) -> std::vector<BatchAdded> {
                            // Held for the whole batch: with one call at a time, a read waits
                            // until the batch's runs have been stored together.
                            std::unique_lock<std::mutex> lock(store_mutex, std::defer_lock);
                            if (settings.one_store_call_at_a_time) lock.lock();
                            return store.add_runs(runs);
                        },
                        settings.max_batch_runs};
    HttpServer http;
    // The two flags by which run() and stop() find each other. stop_requested is not set back, so
    // a server once stopped does not listen again.
    std::atomic<bool> run_entered{false}, stop_requested{false};

    // Runs `handler`, answering a refusal or a failure as JSON.
    template <typename F>
    void guarded(const Request& req, Response& res, F&& handler) {
        try {
            // The time is set only after the handler has come through, so an error's answer
            // carries no Server-Timing.
            const auto began = std::chrono::steady_clock::now();
            handler();
            set_server_timing(res, began);
        } catch (const Refusal& r) {
            // A station refused for good is told why; so is the floor's log.
            if (req.method == "POST")
                std::cerr << "ktr620floor: " << req.method << " " << req.path << " from " << req.remote_addr
                          << ": " << r.status << " " << r.what << "\n";
            answer(res, r.status, {{"error", r.what}});
        } catch (const StoreError& e) {
            std::cerr << "ktr620floor: " << req.method << " " << req.path << ": " << e.what() << "\n";
            // passing decides what the client may do: 503 with Retry-After (30 seconds) asks it to
            // send again, 500 says that repeating the request is not expected to help.
            if (e.passing) {
                res.set_header("Retry-After", "30");
                answer(res, 503,
                       {{"error", std::string(e.what()) +
                                      "; the database cannot take it now: try again later (a station keeps "
                                      "the run and delivers it again)"}});
            } else {
                answer(res, 500,
                       {{"error",
                         std::string(e.what()) + "; the floor's database refused: see the server's log"}});
            }
        } catch (const std::exception& e) {
            std::cerr << "ktr620floor: " << req.method << " " << req.path << ": " << e.what() << "\n";
            answer(res, 500, {{"error", std::string(e.what()) + "; see the server's log"}});
        }
    }

    // A call of the store's, one at a time unless the store takes many.
    template <typename F>
    auto locked(F&& f) {
        // f gets the store and runs under the lock; its result is returned with the lock freed, so
        // the JSON is built without holding up other calls. f must not call locked() again: the
        // mutex is not recursive and the thread would wait for itself.
        std::unique_lock<std::mutex> lock(store_mutex, std::defer_lock);
        if (settings.one_store_call_at_a_time) lock.lock();
        return f(store);
    }

    void upload(const Request& req, Response& res, const httplib::ContentReader& reader);
    void list_runs(const Request& req, Response& res);
    void one_run(const Request& req, Response& res);
    void one_log(const Request& req, Response& res, Log which);
    void unit(const Request& req, Response& res);
    void yield(const Request& req, Response& res);
    void health(Response& res);

    // Answers a page: `make` given the request's view (`path`: the page's
    // own path, percent-encoded) gives the answer; a page that cannot be
    // made is answered as an HTML page in the request's language.
    template <typename F>
    void page(const Request& req, Response& res, const std::string& path, F&& make) {
        try {
            const auto began = std::chrono::steady_clock::now();
            // The View is made inside the try, so a failure in making it is answered as a page
            // too. settings.now, when set, takes the clock's place, which lets a caller fix the
            // time a page is made for.
            const View v(path, req.params, req.get_header_value("Accept-Language"),
                         settings.now ? settings.now() : std::chrono::system_clock::now());
            send(res, make(v));
            set_server_timing(res, began);
        } catch (const PageError& e) {
            send(res, error_answer(language_of_request(req), e.status, e.what()));
        } catch (const StoreError& e) {
            std::cerr << "ktr620floor: " << req.method << " " << req.path << ": " << e.what() << "\n";
            if (e.passing) res.set_header("Retry-After", "30");
            send(res, error_answer(language_of_request(req), e.passing ? 503 : 500,
                                   std::string(e.what()) +
                                       (e.passing ? "; the database cannot answer now: try again later"
                                                  : "; the floor's database refused: see the server's log")));
        } catch (const std::exception& e) {
            std::cerr << "ktr620floor: " << req.method << " " << req.path << ": " << e.what() << "\n";
            send(res, error_answer(language_of_request(req), 500,
                                   std::string(e.what()) + "; see the server's log"));
        }
    }
    void junit(const Request& req, Response& res);
};

// A run's number from the path; 0 when it is none.
int64_t page_run_id(const std::string& s) {
    // Returns 0 where run_id() refuses, since a Refusal is answered as JSON and page() does not
    // catch it; the page routes throw a PageError instead. 0 can stand for "none" because ids
    // below 1 are not accepted.
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    return ec != std::errc() || end != s.data() + s.size() || id <= 0 ? 0 : id;
}

void Server::Impl::junit(const Request& req, Response& res) {
    const std::string id_text = req.matches[1].str();
    page(req, res, "/runs/" + html::url_component(id_text) + "/junit.xml", [&](const View& v) {
        const int64_t id = page_run_id(id_text);
        // An id that is no number does not reach the store: both cases leave run empty and end in
        // the same 404.
        const auto run = id ? page_store.run(id) : std::nullopt;
        if (!run) throw PageError(404, std::string(v.t(Text::no_run)) + " " + id_text);
        Answer a;
        a.body = junit_of(*run);
        a.content_type = "application/xml; charset=utf-8";
        // Built from the number, not from the text of the path: /runs/007/junit.xml is saved as
        // run-7.xml.
        a.filename = "run-" + std::to_string(id) + ".xml";
        return a;
    });
}

// Stores one run from a station, checking in a fixed order: the body is read first, then size and
// completeness, the token, the fields, station.json and its station, and last the logs. A check
// that fails throws, and the store is reached only after the last of them, so a refused upload
// leaves nothing behind.
void Server::Impl::upload(const Request& req, Response& res, const httplib::ContentReader& reader) {
    const std::string token = bearer_token(req);
    // Empty both for no token and for one that is not known; the two get different 401 messages
    // further down, by token.empty().
    const std::optional<std::string> station = token.empty() ? std::nullopt : tokens.station_of(token);

    // The body is read whole (up to the limit) whatever it will be
    // answered, so that the connection stays in step; without a known
    // token nothing of it is kept.
    std::map<std::string, Part> form{
        {delivery::kProtocolField, {}}, {delivery::kScreenField, {}}, {delivery::kStationField, {}}};
    // The part that take() adds bytes to; null means count them and drop them. It points into the
    // map, whose entries stay where they are, and the callback only looks fields up, so no entry
    // is added while the body is read.
    Part* current = nullptr;
    // Only noted while reading, and the first one is kept: a refusal thrown from the callback
    // would leave the rest of the body unread on the connection.
    std::string form_error;
    size_t total = 0;
    bool too_large = false;
    const auto take = [&](const char* data, size_t n) {
        // Counts dropped bytes too, so the limit holds for a body without a Content-Length, which
        // the pre-routing handler lets through. With a limit of 1000, byte 1000 is still taken and
        // byte 1001 stops the reader.
        total += n;
        if (total > settings.max_upload_bytes) {
            too_large = true;
            return false;
        }
        if (current) current->content.append(data, n);
        return true;
    };
    bool whole;
    if (req.is_multipart_form_data()) {
        whole = reader(
            [&](const httplib::MultipartFormData& header) {
                // Cleared at the start of each part: otherwise the content of an unknown or
                // repeated field would be added to the field before it.
                current = nullptr;
                if (!station) return true;  // read, not kept: it is refused
                const auto it = form.find(header.name);
                if (it == form.end()) {
                    if (form_error.empty())
                        form_error = "the upload has a field " + json_text(header.name) +
                                     " that it does not take; " + kForm;
                } else if (it->second.present) {
                    if (form_error.empty())
                        form_error = "the field " + header.name + " is given twice; give each field once";
                } else {
                    it->second.present = true;
                    it->second.filename = header.filename;
                    current = &it->second;
                }
                return true;
            },
            take);
    } else {
        // current is still null here, so the body is read and counted but not kept; the reason is
        // given once the size and the token have been checked.
        whole = reader(take);
        form_error = "the upload is no multipart/form-data (Content-Type " +
                     json_text(req.get_header_value("Content-Type")) + "); " + kForm;
    }
    // Looked at before `whole`, because a read stopped at the limit is not whole either and would
    // be answered as a broken form. The library may find the limit itself and set 413. Unread
    // bytes can be left on the connection, hence the close; the header stays, as answer() sets
    // only the status and the body.
    if (too_large || res.status == 413) {
        res.set_header("Connection", "close");
        refuse(413, past_the_limit(settings.max_upload_bytes));
    }
    if (!whole) {
        res.set_header("Connection", "close");
        refuse(400,
               "the upload's body is no whole multipart/form-data (cut short, or without its boundary); " +
                   std::string(kForm));
    }
    if (token.empty())
        refuse(
            401,
            "no token: send the station's token as 'Authorization: Bearer <token>' (the line of the station's "
            "token_file)");
    if (!station)
        refuse(401,
               "the token is not one of this floor's: check the station's token_file against the floor's "
               "tokens file");
    // Comes before the search for missing fields, so that a field sent as "protocl" is named as
    // the unknown one and not just reported as a missing protocol.
    if (!form_error.empty()) refuse(400, form_error);
    for (const auto& [name, part] : form)
        if (!part.present) refuse(400, "the upload has no field " + name + "; " + kForm);

    delivery::StationFacts facts;
    try {
        // The json exceptions are caught first because they derive from std::exception: text that
        // does not parse and facts that do not fit then get messages of their own.
        facts = delivery::station_facts_from_json(json::parse(form[delivery::kStationField].content));
    } catch (const json::exception& e) {
        refuse(400, "the field station is no JSON (" + std::string(e.what()) + "); it holds station.json");
    } catch (const std::exception& e) {
        refuse(400, "the field station: " + std::string(e.what()) + "; it holds station.json");
    }
    // From here on the token's station and the one in station.json are the same, so run.station
    // and run.facts cannot disagree.
    if (facts.station != *station)
        refuse(403, "the token is the station " + json_text(*station) + "'s, but the run names the station " +
                        json_text(facts.station) + "; a station delivers with its own token only");

    Part& protocol = form[delivery::kProtocolField];
    Part& screen = form[delivery::kScreenField];
    // A limit for each log, apart from the one for the whole upload, and checked before the reader
    // gets the bytes. The shift by 20 turns bytes into MiB for the message: 8388608 would read 8.
    for (const Part* p : {&protocol, &screen})
        if (p->content.size() > record::kMaxLogBytes)
            refuse(413, std::string(p == &protocol ? "the protocol" : "the screen") +
                            " log holds more than " + std::to_string(record::kMaxLogBytes >> 20) +
                            " MiB, far more than a run writes; it is no run's log");
    if (protocol.content.empty())
        refuse(400,
               "the protocol log is empty: the run ended before it wrote anything, there is no run to keep");
    std::string protocol_name = base_name(protocol.filename);
    if (protocol_name.empty()) protocol_name = "protocol.log";
    // Stays empty when there is no screen log, so the reader is not given a name for a log that
    // was not sent.
    std::string screen_name = base_name(screen.filename);
    if (screen_name.empty() && !screen.content.empty()) screen_name = "screen.log";

    NewRun run;
    try {
        run.record =
            record::read_run_from_bytes(protocol.content, screen.content, protocol_name, screen_name);
    } catch (const record::ReadError& e) {
        refuse(400, std::string(e.what()) + " (the upload holds no run; it is not stored)");
    }
    record::name_board(run.record, protocol_name);
    record::apply_limits(settings.limits, run.record);
    // Made from the bytes of both logs, so it has to come before the two moves below, after which
    // the parts' contents can no longer be relied on. The same logs sent again give the same
    // identity.
    run.identity = delivery::run_identity(protocol.content, screen.content);
    run.protocol_log = std::move(protocol.content);
    run.screen_log = std::move(screen.content);
    run.station = *station;
    run.facts = std::move(facts);
    run.arrived_at = utc_now();
    // The answer needs the run's id, so this thread waits here until the writer has dealt with the
    // batch that holds the run.
    const Added added = commits.add(std::move(run));
    // 201 for a run newly added, 200 for one that was not; both name the run, so a station that
    // delivers again after a lost answer still learns its id.
    answer(res, added.added ? 201 : 200,
           {{"id", added.id}, {"outcome", added.outcome}, {"url", run_url(added.id)}});
}

void Server::Impl::list_runs(const Request& req, Response& res) {
    const Query q(req, {"serial", "station", "outcome", "from", "to", "limit", "offset"});
    RunFilter f;
    f.serial = q.text("serial");
    f.station = q.text("station");
    f.outcome = q.text("outcome");
    // Compared letter for letter: "pass" is refused, since as a filter it could look like a day
    // without runs.
    if (!f.outcome.empty() && f.outcome != "PASS" && f.outcome != "FAIL" && f.outcome != "ABORTED")
        refuse(400,
               "the parameter outcome=" + json_text(f.outcome) + " is none of PASS, FAIL, ABORTED; give one");
    f.from = q.date("from");
    f.to = q.date("to");
    f.limit = q.number("limit", 100, 1, 1000);
    f.offset = q.number("offset", 0, 0, std::numeric_limits<int>::max());
    const auto rows = locked([&](Store& s) { return s.runs(f); });
    // The limit and offset used are given back, defaults included, so a client can go on with
    // offset + limit. No matching run is still a 200 with an empty list, unlike unit(), which
    // answers 404.
    answer(res, 200, {{"runs", rows_json(rows)}, {"limit", f.limit}, {"offset", f.offset}});
}

void Server::Impl::one_run(const Request& req, Response& res) {
    // Made only for its check: a parameter given here is refused, and before the id is looked at.
    const Query q(req, {});
    const int64_t id = run_id(req);
    const auto run = locked([&](Store& s) { return s.run(id); });
    if (!run)
        refuse(404, "no run " + std::to_string(id) + " is stored; the ids are those GET /api/runs lists");
    answer(res, 200, *run);
}

void Server::Impl::one_log(const Request& req, Response& res, Log which) {
    const Query q(req, {});
    const int64_t id = run_id(req);
    const auto log = locked([&](Store& s) { return s.log(id, which); });
    // Empty means that there is no such run. A log that is there but holds nothing is answered 200
    // with an empty body.
    if (!log)
        refuse(404, "no run " + std::to_string(id) + " is stored; the ids are those GET /api/runs lists");
    res.status = 200;
    res.set_content(*log, kLogType);
}

void Server::Impl::unit(const Request& req, Response& res) {
    const Query q(req, {});
    const std::string serial = req.matches[1].str();
    const auto rows = locked([&](Store& s) { return s.unit(serial); });
    if (rows.empty())
        refuse(404, "no run of the board " + json_text(serial) +
                        " is stored; give its serial number as the logs print it (00042)");
    answer(res, 200, {{"serial", serial}, {"runs", rows_json(rows)}});
}

void Server::Impl::yield(const Request& req, Response& res) {
    const Query q(req, {"from", "to", "station"});
    const std::string from = q.date("from"), to = q.date("to"), station = q.text("station");
    const auto days = locked([&](Store& s) { return s.yield(from, to, station); });
    json out = json::array();
    for (const YieldDay& d : days) {
        const auto ratio = [&](int64_t n) {
            // A day without units gives null, since 0/0 is no number that JSON can hold. The casts
            // keep the fraction: 47 of 50 is 0.94, where whole numbers would give 0.
            return d.units > 0 ? json(static_cast<double>(n) / static_cast<double>(d.units)) : json(nullptr);
        };
        out.push_back({{"day", d.day},
                       {"runs", d.runs},
                       {"units", d.units},
                       {"first_pass", d.first_pass},
                       {"final_pass", d.final_pass},
                       {"retests", d.retests},
                       {"first_pass_yield", ratio(d.first_pass)},
                       {"final_yield", ratio(d.final_pass)}});
    }
    answer(res, 200, {{"days", out}});
}

void Server::Impl::health(Response& res) {
    // Catches the store's error itself because guarded() would answer 500 for one that is not
    // passing; whoever watches this path gets 503 in both cases. The ping waits its turn like
    // other store calls, so a store that is held up delays this answer too.
    try {
        locked([](Store& s) {
            s.ping();
            return 0;
        });
    } catch (const StoreError& e) {
        // Whatever the failure, the database does not answer: not ready.
        refuse(503, std::string(e.what()) + "; the database does not answer: see the server's log");
    }
    answer(res, 200, {{"status", "ok"}});
}

// Sets up the routes and hooks; no socket is opened before bind(). The handlers keep a reference
// to the Impl, which lives on the heap and so stays at its address for as long as the Server owns
// it.
Server::Server(Store& store, Tokens tokens, ServerSettings settings)
    : impl_(std::make_unique<Impl>(store, std::move(tokens), std::move(settings))) {
    Impl& s = *impl_;
    httplib::Server& h = s.http;
    const int threads = std::max(1, s.settings.threads);
    // Called when listening begins, long after this constructor has returned, so the number is
    // captured by value. The library owns the pool it is given. At least one thread is asked for
    // above, as a pool without any would serve nobody.
    h.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    h.set_payload_max_length(s.settings.max_upload_bytes);
    // The library's own choice shares the port (SO_REUSEPORT): a second
    // server started on it would silently take half the uploads into its
    // own database.  Reusing the address only (a restart at once) is safe.
    h.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An answer is written as its head and then its body: without this the
    // body waited for the client's acknowledgement of the head, which a
    // client delays (40 ms on Linux, up to 200 ms on Windows), so that
    // every small answer took that long.  (The connections inherit it.)
    h.set_tcp_nodelay(true);
    // A body said to be past the limit is refused from its headers, before
    // a byte of it is read; the connection is closed after the answer.
    h.set_pre_routing_handler([&s](const Request& req, Response& res) {
        // A body sent in chunks has no Content-Length and goes on to upload(), which counts it as
        // it comes.
        if (req.method != "POST" || !req.has_header("Content-Length"))
            return httplib::Server::HandlerResponse::Unhandled;
        uint64_t length = 0;
        const std::string v = req.get_header_value("Content-Length");
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
        // A length too big for 64 bits makes from_chars fail and so ends in the 413 as well. A
        // length equal to the limit is let through, as in upload().
        if (ec == std::errc() && end == v.data() + v.size() && length <= s.settings.max_upload_bytes)
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Connection", "close");
        answer(res, 413, {{"error", past_the_limit(s.settings.max_upload_bytes)}});
        return httplib::Server::HandlerResponse::Handled;
    });
    // nosniff makes a browser keep to the type given, so a log that happens to look like HTML is
    // still shown as text. The static files below replace the no-store.
    h.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});
    // Every answer, the library's own too: a page may be framed by this
    // server only (the floor's page shows the latest runs in a frame), the
    // API's answers by none.
    h.set_post_routing_handler([](const Request& req, Response& res) {
        // The headers are added only where a handler has not set its own. Older browsers know
        // X-Frame-Options and not frame-ancestors, so the two have to say the same.
        const bool api = is_api(req.path);
        if (!res.has_header("X-Frame-Options"))
            res.set_header("X-Frame-Options", api ? "DENY" : "SAMEORIGIN");
        if (!res.has_header("Content-Security-Policy"))
            res.set_header("Content-Security-Policy", api ? kApiPolicy : kPagePolicy);
    });
    // A handler that takes a ContentReader gets the body unread; that lets upload() count the
    // bytes as they arrive instead of finding them already in memory.
    h.Post(delivery::kRunsPath,
           [&s](const Request& req, Response& res, const httplib::ContentReader& reader) {
               s.guarded(req, res, [&] { s.upload(req, res, reader); });
           });
    h.Get(delivery::kRunsPath,
          [&s](const Request& req, Response& res) { s.guarded(req, res, [&] { s.list_runs(req, res); }); });
    // The pattern has to match the whole path and [^/]+ takes no slash, so /api/runs/7/protocol
    // does not end up here.
    h.Get(R"(/api/runs/([^/]+))",
          [&s](const Request& req, Response& res) { s.guarded(req, res, [&] { s.one_run(req, res); }); });
    h.Get(R"(/api/runs/([^/]+)/protocol)", [&s](const Request& req, Response& res) {
        s.guarded(req, res, [&] { s.one_log(req, res, Log::protocol); });
    });
    h.Get(R"(/api/runs/([^/]+)/screen)", [&s](const Request& req, Response& res) {
        s.guarded(req, res, [&] { s.one_log(req, res, Log::screen); });
    });
    h.Get(R"(/api/units/([^/]+))",
          [&s](const Request& req, Response& res) { s.guarded(req, res, [&] { s.unit(req, res); }); });
    h.Get("/api/yield",
          [&s](const Request& req, Response& res) { s.guarded(req, res, [&] { s.yield(req, res); }); });
    h.Get("/api/health",
          [&s](const Request& req, Response& res) { s.guarded(req, res, [&] { s.health(res); }); });
    // The pages.
    const auto page_route = [&s, &h](const std::string& pattern, auto make) {
        // make is copied into the route, as the local one is gone when a request comes. It is
        // handed the Impl as an argument, so the page lambdas below need no captures.
        h.Get(pattern, [&s, make](const Request& req, Response& res) { make(s, req, res); });
    };
    page_route("/", [](Impl& s, const Request& req, Response& res) {
        s.page(req, res, "/", [&](const View& v) { return answer_of(v, floor_page(s.page_store, v)); });
    });
    page_route("/latest", [](Impl& s, const Request& req, Response& res) {
        s.page(req, res, "/latest",
               [&](const View& v) { return answer_of(v, latest_page(s.page_store, v)); });
    });
    page_route("/units", [](Impl& s, const Request& req, Response& res) {
        s.page(req, res, "/units", [&](const View& v) {
            Answer a;
            // Needed besides set_redirect(): page() passes this Answer to send() afterwards, which
            // sets the status again from it. The Location header is left as set_redirect() made
            // it.
            a.status = 302;
            res.set_redirect(
                v.serial.empty() ? v.link("/") : v.link("/units/" + html::url_component(v.serial)), 302);
            a.content_type = "text/plain; charset=utf-8";
            return a;
        });
    });
    // (.+) takes slashes too, so a serial that holds one still has its page. The match is the
    // decoded text, so it is encoded again for the View.
    page_route(R"(/units/(.+))", [](Impl& s, const Request& req, Response& res) {
        const std::string serial = req.matches[1].str();
        s.page(req, res, "/units/" + html::url_component(serial),
               [&](const View& v) { return answer_of(v, unit_page(s.page_store, v, serial)); });
    });
    page_route(R"(/runs/([^/]+))", [](Impl& s, const Request& req, Response& res) {
        const std::string id_text = req.matches[1].str();
        s.page(req, res, "/runs/" + html::url_component(id_text), [&](const View& v) {
            const int64_t id = page_run_id(id_text);
            if (!id) throw PageError(404, std::string(v.t(Text::no_run)) + " " + id_text);
            return answer_of(v, run_page(s.page_store, v, id));
        });
    });
    page_route(R"(/runs/([^/]+)/junit\.xml)",
               [](Impl& s, const Request& req, Response& res) { s.junit(req, res); });
    page_route("/measurements", [](Impl& s, const Request& req, Response& res) {
        s.page(req, res, "/measurements",
               [&](const View& v) { return answer_of(v, measurements_page(s.page_store, v)); });
    });
    page_route(R"(/measurements/(.+))", [](Impl& s, const Request& req, Response& res) {
        const std::string name = req.matches[1].str();
        s.page(req, res, "/measurements/" + html::url_component(name),
               [&](const View& v) { return answer_of(v, measurement_page(s.page_store, v, name)); });
    });
    page_route("/stations", [](Impl& s, const Request& req, Response& res) {
        s.page(req, res, "/stations", [&](const View& v) {
            return answer_of(v, stations_page(s.page_store, v, s.settings.silent_after));
        });
    });
    h.Get(R"(/static/([^/]+))", [](const Request& req, Response& res) {
        const auto f = static_file(req.matches[1].str());
        if (!f) {
            // The body is left empty on purpose: the error handler then fills in the HTML page for
            // a 404.
            res.status = 404;
            return;
        }
        // set_header() adds and does not replace, so without the erase both values would be sent.
        // A browser may go on using its copy of a changed file for an hour.
        res.headers.erase("Cache-Control");  // the default's no-store
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(std::string(f->content), std::string(f->type).c_str());
    });

    // What the library answers by itself (no such path, a body past the
    // limit, a form it cannot parse) gets a JSON error too; a page's path
    // an HTML page.
    h.set_error_handler([](const Request& req, Response& res) {
        // A body means that a handler has already answered, with a refusal or an error page;
        // without this line its message would be overwritten by the general one.
        if (!res.body.empty()) return;
        // Only a GET is answered with a page: a POST to a page's path gets JSON, as it hardly
        // comes from someone following a link.
        if (!is_api(req.path) && req.method == "GET") {
            send(res, error_answer(language_of_request(req), res.status,
                                   res.status == 404
                                       ? "no such page: " + req.path +
                                             "; the pages are /, /units/{serial}, /runs/{id}, "
                                             "/measurements/{name}, /stations"
                                       : "the request failed (HTTP " + std::to_string(res.status) + ")"));
            return;
        }
        std::string what;
        switch (res.status) {
            case 404:
                what = "no such resource: " + req.method + " " + req.path + "; " + kPaths;
                break;
            case 413:
                what = "the request is larger than this server's limit (--max-upload-bytes)";
                break;
            case 400:
                what = "a request the server cannot read (its line, headers or body are malformed)";
                break;
            default:
                what = "the request failed (HTTP " + std::to_string(res.status) + ")";
        }
        answer(res, res.status, {{"error", what}});
    });
    // The last net, for what guarded() and page() let through and for the static route, which uses
    // neither. Rethrowing is the way to look into an exception_ptr; what does not derive from
    // std::exception stays "unknown failure".
    h.set_exception_handler([](const Request& req, Response& res, std::exception_ptr ep) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        std::cerr << "ktr620floor: " << req.method << " " << req.path << ": " << what << "\n";
        answer(res, 500, {{"error", what + "; see the server's log"}});
    });
}

Server::~Server() {
    stop();
}

// Has to come before run(). Port 0 lets the system choose a free port, and the return value is
// then the only way to learn which; for another port it is the one asked for.
int Server::bind(const std::string& host, int port) {
    if (port == 0) {
        port = impl_->http.bind_to_any_port(host);
        if (port < 0)
            throw std::runtime_error("cannot listen on " + host +
                                     ": no such local address; give an address of this computer (127.0.0.1)");
    } else if (!impl_->http.bind_to_port(host, port)) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 ": the port is taken (another server?) or the address is not this "
                                 "computer's; give another --listen");
    }
    // Possible only now that the socket is bound and listening.
    impl_->http.lengthen_queue(1024);
    return port;
}

void Server::run() {
    // Set before stop_requested is read, while stop() sets its flag before it reads this one. So
    // at least one of the two sees the other: either run() does not start listening, or stop()
    // waits for it. Swapping the two lines could lose a stop.
    impl_->run_entered = true;
    if (!impl_->stop_requested) impl_->http.listen_after_bind();
    // Also ends the wait in stop() when listening ended by itself or was not begun.
    impl_->run_entered = false;
}

// May be called from another thread, before, during or after run(), and more than once: with
// nobody in run() it returns at once. It returns when the loop has been told to end, which can be
// before run() has returned, so a thread in run() is to be joined before the Server is destroyed.
void Server::stop() {
    impl_->stop_requested = true;
    // run() may be on its way into the library's loop: wait for it to be
    // there, so that the stop is not lost.
    while (impl_->run_entered) {
        // The library's stop() does nothing until its loop is running, hence the check and the
        // short sleep between tries.
        if (impl_->http.is_running()) {
            impl_->http.stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace shopfloor
