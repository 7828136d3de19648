// The floor's HTTP server: the stations' uploads in, the queries out, every
// answer JSON (the logs themselves apart).
//
//   POST /api/runs                  a run from a station (delivery/upload.h)
//   GET  /api/runs                  newest first; ?serial= &station= &outcome=PASS|FAIL|ABORTED
//                                   &from=YYYY-MM-DD &to=YYYY-MM-DD (start dates, inclusive)
//                                   &limit=1..1000 (100) &offset=0..
//                                   -> {"runs": [run line...], "limit", "offset"}
//   GET  /api/runs/{id}             the record as ktr620record --json gives it, with id, station,
//                                   duration_s, arrived_at, attempt, station_facts
//   GET  /api/runs/{id}/protocol    the protocol log, byte for byte as delivered
//   GET  /api/runs/{id}/screen      the screen log, the same
//   GET  /api/units/{serial}        {"serial", "runs": [run line...]}: the board's runs in time order
//   GET  /api/yield                 ?from= &to= &station= -> {"days": [{day, runs, units,
//                                   first_pass, final_pass, retests, first_pass_yield, final_yield}]}
//   GET  /api/health                200 {"status": "ok"} once the database answers, else 503
//
// The pages (HTML, floor/pages.h; every one GET only, filters as
// parameters, ?csv=TABLE for a table as CSV): /, /latest, /units/{serial}
// (and /units?serial=, which leads there), /runs/{id}, /runs/{id}/junit.xml,
// /measurements, /measurements/{name}, /stations; their style sheet and
// icon under /static/.  Every page is sent with a Content-Security-Policy
// that lets it load nothing but from this server and be framed only by
// it; the API's answers may not be framed at all.
//
// A run line: {id, url, serial, start_time, station, outcome, failing_phase,
// first_failure, arrived_at, board_number, duration_s, attempt}.  Every
// error is {"error": "what is wrong; what to do"}: 400 a bad form or
// parameter, 401 no or an unknown token, 403 a station named other than
// the token's, 404 nothing there, 413 past a size limit, 503 the database
// cannot take it now (try again later), 500 anything else.
#ifndef FLOOR_SERVER_H
#define FLOOR_SERVER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "floor/store.h"
#include "floor/tokens.h"
#include "record/limits.h"

namespace shopfloor {

struct ServerSettings {
    record::Limits limits;                // judged on every upload (--limits)
    size_t max_upload_bytes = 64u << 20;  // an upload's body past this: 413
    int threads = 64;                     // connections served at once (more wait)
    // The uploads' runs are stored by one writer, those that wait while it
    // commits together in its next transaction, at most this many.
    size_t max_batch_runs = 256;
    // The store is called one call at a time; false for a store that takes
    // calls from many threads at once (open_store's: a pool of sessions).
    bool one_store_call_at_a_time = true;
    // The stations page shows a station silent when its last delivery is
    // older than this (--silent-after).
    std::chrono::minutes silent_after{60};
    // The moment the pages take as now (their today is its local date);
    // empty: the system's clock.
    std::function<std::chrono::system_clock::time_point()> now;
};

class Server {
public:
    Server(Store& store, Tokens tokens, ServerSettings settings = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds `host` (an IPv4 or IPv6 address or a name) and `port` (0: any
    // free port); returns the port bound.  Throws std::runtime_error
    // saying what failed and what to do.
    int bind(const std::string& host, int port);
    // Answers until stop(); the requests under way are answered first.
    void run();
    // From any thread; run() returns soon after.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace shopfloor

#endif
