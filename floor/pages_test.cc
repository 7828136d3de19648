// The pages through the real server on a store kept in memory: each page
// answers with the store's numbers, well-formed (every page is XML as
// well as HTML, its SVG included), in the language asked for; the filters
// reach the store; a run, board or measurement the floor does not hold is
// 404; markup and quotes from the logs show as text; the headers that keep
// a page from being framed elsewhere or sniffed; CSV and JUnit downloads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>
#include <thread>

#include "floor/days.h"
#include "floor/fake_store.h"
#include "floor/html.h"
#include "floor/server.h"
#include "floor/test_logs.h"
#include "record/reader.h"

namespace {

using namespace shopfloor;
using floortest::FakeStore;

// 2026-12-17 12:00:00 UTC, the server's now (its time zone UTC).
std::chrono::system_clock::time_point test_now() {
    // The default range, today's figures and the silence of a station are all reckoned from this
    // moment, so the expected dates below hold on whatever day the tests run.
    return std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{12};
}

// Between them these two hold <, >, &, and both kinds of quotes, so a place that misses any one of
// the escapes shows up. The serial also has a slash, which matters where it becomes part of an
// address.
const std::string kHostileSerial = "<script>alert(\"s\")</script>'&";
const std::string kHostileError = "### <script>alert('e')</script> \"quoted\" & <b>bold</b>";

// Builds a stored run from the logs with the real reader, so the record and the log text agree.
// The duration comes from the station's facts, which is where the 95.5 of run 2 originates, and
// the identity is derived from both logs, so different logs give different runs.
NewRun run_of(const floortest::Logs& logs, const std::string& station, double duration) {
    NewRun r;
    r.protocol_log = logs.protocol;
    r.screen_log = logs.screen;
    r.identity = std::to_string(std::hash<std::string>{}(logs.protocol + logs.screen));
    r.record = record::read_run_from_bytes(logs.protocol, logs.screen, "protoc1.log", "screen1.log");
    record::name_board(r.record, "protoc1.log");
    r.station = station;
    delivery::StationFacts f;
    f.station = station;
    f.duration_s = duration;
    r.facts = f;
    r.arrived_at = "2026-12-17T11:50:00Z";
    return r;
}

// A run whose serial, error line, log, board field and station hold markup.
NewRun hostile_run() {
    // The markup is put into the record after the logs were parsed. The error keeps the line
    // number found in parsing, so its link into the screen log still leads to a real line although
    // its text has been replaced.
    NewRun r = run_of(floortest::short_run(7, 300, false), "pc\"07<i>", 12);
    r.record.dut_id = kHostileSerial;
    r.record.board["name"] = "<img src=x onerror=alert(1)>";
    for (record::Phase& p : r.record.phases)
        if (!p.errors.empty()) p.errors[0].text = kHostileError;
    r.record.first_failure = kHostileError;
    r.protocol_log += "<script>alert('log')</script>\r\n";
    return r;
}

// Each test gets its own store and its own server running on a second thread, and talks to it over
// HTTP on loopback. The tests also reach into the store directly, to read the arguments of its
// last queries or to change its data between two requests.
class FloorPages : public testing::Test {
protected:
    void SetUp() override {
        // The zone is set before the server's thread starts, because changing the environment
        // while another thread reads it is not safe. It makes the server's days and times equal to
        // the UTC ones the tests expect.
        setenv("TZ", "UTC", 1);
        tzset();
        // Runs are numbered in the order they are stored: run 1 is board 42 passing, run 2 its
        // failing retest and run 3 the hostile one. The tests address them by these numbers, so a
        // run added in between would shift them.
        store.stored.push_back(run_of(floortest::short_run(42, 100), "pc07", 90));
        store.stored.push_back(run_of(floortest::short_run(42, 200, false), "pc08", 95.5));
        store.stored.back().record.board["pld_version"] = "1.2.4";  // changed on the retest
        store.stored.push_back(hostile_run());
        // The outcomes add up to the day's runs in the next line: 1234 + 2 + 1 = 1237.
        store.outcome_days = {{"2026-12-16", 1234, 2, 1, 4, 2, 1}};
        // Of 8 units 4 passed first time and 6 in the end, which gives the yields 0.5 and 0.75;
        // 1237 runs less 8 units leaves 1229 retests.
        store.yield_days = {{"2026-12-16", 1237, 8, 4, 6, 1229}};
        store.floor_failures = {{"", "internal_memory", "internal_memory: ### ОШИБКА #", 2},
                                {"", "fft", "fft: fft_cycles above its max", 1}};
        // As the store gives them: the floor's list, then each station's.
        store.station_failures = {{"", "internal_memory", "internal_memory: ### ОШИБКА #", 2},
                                  {"", "fft", "fft: fft_cycles above its max", 1},
                                  {"pc07", "internal_memory", "internal_memory: ### ОШИБКА #", 2},
                                  {"pc08", "fft", "fft: fft_cycles above its max", 1}};
        MeasurementSeries m;
        m.name = "fft_cycles";
        m.units = "cycles";
        // The second value is above the maximum of 11000, the other two are below it. All lie on
        // one day between 08:00 and 10:00, which the test of the chart's axis starts from.
        m.points = {{1, "2026-12-16T08:00:00", "pc07", "00042", 10500, std::nullopt, 11000.0, true},
                    {2, "2026-12-16T09:00:00", "pc08", "00042", 11500, std::nullopt, 11000.0, false},
                    {3, "2026-12-16T10:00:00", "pc07", "00043", 10400.5, std::nullopt, 11000.0, true}};
        m.total = 5;
        m.max = 11000;
        // These figures are not those of the three points above, whose mean would be about 10800.
        // A page that shows 10600 therefore took the store's statistics and did not work them out
        // from the points it draws.
        m.stats = {{"", 5, 10600, 100, 10400.5, 11500},
                   {"pc07", 3, 10450, 50, 10400.5, 10500},
                   {"pc08", 2, 10900, 0, 10300, 11500}};
        store.series["fft_cycles"] = m;
        // Against the fixed noon, pc07 delivered 10 minutes ago and pc08 four hours ago, on either
        // side of the 60 minutes after which a station counts as silent.
        store.station_rows = {
            {"pc07", "2026-12-17T11:50:00Z", "2026-12-17T11:40:00", 6, 5, 4, 3, 2},
            {"pc08", "2026-12-17T08:00:00Z", "2026-12-17T07:55:00", 1, 0, 1, 0, std::nullopt}};
        ServerSettings settings;
        settings.threads = 4;
        settings.now = test_now;
        server = std::make_unique<Server>(
            store, Tokens::parse("[stations]\npc07 = \"token-of-pc07\"\n", "tokens.toml"), settings);
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // The port is stored before the thread starts, and get() depends on it.
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->run(); });
    }
    void TearDown() override {
        // stop() has to come first, as it is what ends run(); joining before it would wait for
        // ever. Without the join, destroying a thread that is still joinable would end the whole
        // program.
        server->stop();
        thread.join();
    }

    // Sends one GET on a connection of its own, as a Russian browser unless told otherwise. The
    // result is empty when no answer came, which is why several tests check it before they read
    // the status. Redirects are not followed.
    httplib::Result get(const std::string& path, const std::string& accept_language = "ru-RU,ru;q=0.9") {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(20, 0);
        return c.Get(path, {{"Accept-Language", accept_language}});
    }

    // Members are destroyed in reverse order, so the store, declared first, outlives the server
    // that uses it.
    FakeStore store;
    std::unique_ptr<Server> server;
    int port = 0;
    std::thread thread;
};

// The page as XML; fails the test when it is not well-formed.
struct Parsed {
    pugi::xml_document doc;
    // Looks up the plain value behind a formatted number, so the tests need not know the
    // language's format. A missing id yields an empty string, not a crash, and then fails the
    // comparison with the expected value.
    std::string value(const std::string& id) const {
        return doc.select_node(("//*[@id='" + id + "']").c_str()).node().attribute("data-value").value();
    }
    std::string text(const std::string& id) const {
        // Gives the text directly inside the element and not that of its children, so a cell whose
        // content is a link must be asked for through the link.
        return doc.select_node(("//*[@id='" + id + "']").c_str()).node().text().get();
    }
    size_t count(const std::string& xpath) const { return doc.select_nodes(xpath.c_str()).size(); }
};

// The result goes through a parameter because ASSERT works in functions that return nothing. It
// leaves this helper alone: after a failure the test goes on with whatever was parsed. Loading
// replaces the earlier content, so one Parsed can take several pages in turn.
void parse(const std::string& body, Parsed& p) {
    const pugi::xml_parse_result r =
        p.doc.load_string(body.c_str(), pugi::parse_default | pugi::parse_doctype);
    // On a failure the message shows up to 160 bytes of the page, starting 80 before the error, or
    // at the beginning when the error comes sooner than that.
    ASSERT_TRUE(r) << r.description() << " at " << r.offset << ": "
                   << body.substr(r.offset > 80 ? r.offset - 80 : 0, 160);
}

struct PageCase {
    const char* path;
    std::vector<std::pair<std::string, std::string>> values;  // id -> data-value
    const char* shows;                                        // text the page holds
};

TEST_F(FloorPages, EveryPageAnswersTheStoresNumbersWellFormedWithItsHeaders) {
    // The values are those of the fixture. The Cpk has just an upper limit to go by: (11000 -
    // 10600) / (3 * 100) = 1.3333333333333333.
    const std::vector<PageCase> cases = {
        {"/",
         {{"total-runs", "1237"},
          {"total-units", "8"},
          {"total-first-pass-yield", "0.5"},
          {"total-final-yield", "0.75"},
          {"total-retests", "1229"}},
         "1\u00A0237"},
        {"/latest", {}, "00042"},
        {"/units/00042", {{"unit-runs", "2"}}, "1.2.4"},
        {"/runs/2", {{"run-outcome", "FAIL"}, {"run-attempt", "2"}, {"run-duration", "95.5"}}, "protoc1.log"},
        {"/measurements", {}, "fft_cycles"},
        {"/measurements/fft_cycles",
         {{"measurement-n", "5"},
          {"measurement-mean", "10600"},
          {"measurement-sigma", "100"},
          {"measurement-upper", "11000"},
          {"measurement-cpk", "1.3333333333333333"}},
         "11\u00A0000"},
        {"/stations", {{"silent-after", "60"}}, "pc08"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = get(c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "SAMEORIGIN");
        // Searching backwards from position 0 can match nowhere but at the start, so this checks
        // the prefix and leaves the time itself open.
        EXPECT_EQ(r->get_header_value("Server-Timing").rfind("app;dur=", 0), 0u);  // the time it took
        const std::string csp = r->get_header_value("Content-Security-Policy");
        EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << csp;
        EXPECT_NE(csp.find("frame-ancestors 'self'"), std::string::npos) << csp;
        Parsed p;
        parse(r->body, p);
        EXPECT_EQ(p.doc.child("html").attribute("lang").value(), std::string("ru"));
        for (const auto& [id, value] : c.values) EXPECT_EQ(p.value(id), value) << id;
        EXPECT_NE(r->body.find(c.shows), std::string::npos) << c.shows;
        // Every id once; every table has header cells; every picture is one svg element.
        std::set<std::string> ids;
        // insert() reports false for an id it already holds. Repeated ids would break the links
        // within a page and the lookups of these tests, which take the first match.
        for (const pugi::xpath_node& a : p.doc.select_nodes("//@id"))
            EXPECT_TRUE(ids.insert(a.attribute().value()).second) << "twice: " << a.attribute().value();
        for (const pugi::xpath_node& t : p.doc.select_nodes("//table"))
            EXPECT_TRUE(t.node().select_node(".//th")) << t.node().attribute("id").value();
        // The parser treats xmlns as a plain attribute, so it can be compared like any other.
        for (const pugi::xpath_node& s : p.doc.select_nodes("//svg"))
            EXPECT_EQ(s.node().attribute("xmlns").value(), std::string("http://www.w3.org/2000/svg"));
        EXPECT_FALSE(store.overlapped);
    }
}

TEST_F(FloorPages, TheFloorShowsItsPlotsTablesAndTheLatestRunsInAFrameThatRefreshes) {
    auto r = get("/");
    Parsed p;
    parse(r->body, p);
    // The runs per day stacked by outcome, the units, the yields.
    EXPECT_EQ(p.count("//*[@id='plot-runs']//rect[@data-day='2026-12-16']"), 3u);
    EXPECT_EQ(p.doc.select_node("//*[@id='plot-yield']//circle[@data-day='2026-12-16']")
                  .node()
                  .attribute("data-value")
                  .value(),
              std::string("0.5"));
    EXPECT_EQ(p.count("//table[@id='days']/tbody/tr"), 1u);
    EXPECT_EQ(p.count("//table[@id='failures']/tbody/tr"), 2u);
    // The Pareto's cumulative share ends at the whole.
    const auto cumulative = p.doc.select_nodes("//*[@id='plot-pareto']//circle[@class='cumulative']");
    // The two failure modes have 2 and 1 runs, so the line goes through 2/3 and ends at 3/3.
    ASSERT_EQ(cumulative.size(), 2u);
    EXPECT_STREQ(cumulative[1].node().attribute("data-value").value(), "1");
    // Its bars are drawn on the line's scale, the share of the runs that
    // did not pass: the first bar ends where the line begins, and the
    // scale's end says the runs that make the whole.
    const auto bars = p.doc.select_nodes("//*[@id='plot-pareto']//rect[@class='bar']");
    ASSERT_EQ(bars.size(), 2u);
    const pugi::xml_node first = bars[0].node();
    EXPECT_NEAR(first.attribute("x").as_double() + first.attribute("width").as_double(),
                cumulative[0].node().attribute("cx").as_double(), 0.01);
    const auto counts = p.doc.select_nodes("//*[@id='plot-pareto']//*[@class='axis count']");
    // The scale counts the 3 failed runs, with marks at 0, 1, 2 and 3. The mark for 3 must stand
    // where the cumulative line reaches the whole, which the last check compares.
    ASSERT_EQ(counts.size(), 4u);
    for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i].node().text().get(), std::to_string(i));
    EXPECT_NEAR(counts[3].node().attribute("x").as_double(), cumulative[1].node().attribute("cx").as_double(),
                0.01);
    // Per station: each station's own, not the floor's list again.
    EXPECT_EQ(p.count("//figure[@class='station-pareto']"), 2u);
    // The store holds four rows, two of them the floor's with an empty station. These must be left
    // out here, so two rows remain and none has an empty first cell.
    EXPECT_EQ(p.count("//table[@id='failures-per-station']/tbody/tr"), 2u);
    EXPECT_EQ(p.count("//table[@id='failures-per-station']/tbody/tr/td[1][.='']"), 0u);
    // A station asked for: its own failure modes.
    Parsed one;
    // With a station given, the table takes that station's rows: pc08 has the fft mode alone,
    // although the floor's list still has two.
    parse(get("/?station=pc08")->body, one);
    EXPECT_EQ(one.count("//table[@id='failures']/tbody/tr"), 1u);
    EXPECT_EQ(one.count("//table[@id='failures']/tbody/tr/td[.='fft: fft_cycles above its max']"), 1u);
    const std::string frame =
        p.doc.select_node("//iframe[@id='latest-frame']").node().attribute("src").value();
    // Without a range in the address the frame gets the default one, the 30 days that end today.
    // Parsing has already turned &amp; back into &, so the value can be requested as it is.
    EXPECT_EQ(frame, "/latest?from=2026-11-18&to=2026-12-17");

    // The frame's own address is requested rather than one written here, so a link that the server
    // would refuse fails the test.
    auto latest = get(frame);
    Parsed l;
    parse(latest->body, l);
    EXPECT_STREQ(l.doc.select_node("//meta[@http-equiv='refresh']").node().attribute("content").value(),
                 "10");
    EXPECT_EQ(l.count("//table[@id='latest']/tbody/tr"), 3u);
    // Without this target a click on a run would open its page inside the small frame instead of
    // the whole window.
    EXPECT_STREQ(l.doc.select_node("//table[@id='latest']//a").node().attribute("target").value(), "_top");
    // The limit is kLatestRuns. The store remembers its last query, so this has to be read before
    // another page asks for runs.
    EXPECT_EQ(store.last_filter.limit, 20);
}

TEST_F(FloorPages, TheFiltersReachTheStoreAndTheRangeIsTheLast30DaysByDefault) {
    get("/");
    // The fake keeps the arguments of the latest call of each query: first day, last day and
    // station, where an empty station means the whole floor.
    EXPECT_EQ(store.last_outcomes, (std::vector<std::string>{"2026-11-18", "2026-12-17", ""}));
    EXPECT_EQ(store.last_yield, (std::vector<std::string>{"2026-11-18", "2026-12-17", ""}));
    EXPECT_EQ(store.last_today, "2026-12-17");

    ASSERT_EQ(get("/?from=2026-11-01&to=2026-11-30&station=pc07&serial=00042")->status, 200);
    EXPECT_EQ(store.last_outcomes, (std::vector<std::string>{"2026-11-01", "2026-11-30", "pc07"}));
    EXPECT_EQ(store.last_yield, (std::vector<std::string>{"2026-11-01", "2026-11-30", "pc07"}));
    // The failure modes are asked for per station even when the filter names one; the page then
    // picks that station's rows itself.
    EXPECT_EQ(store.last_failures, (std::vector<std::string>{"2026-11-01", "2026-11-30", "per station"}));

    ASSERT_EQ(get("/latest?from=2026-11-01&to=2026-11-30&station=pc07&serial=00042")->status, 200);
    EXPECT_EQ(store.last_filter.from, "2026-11-01");
    EXPECT_EQ(store.last_filter.to, "2026-11-30");
    EXPECT_EQ(store.last_filter.station, "pc07");
    EXPECT_EQ(store.last_filter.serial, "00042");

    ASSERT_EQ(get("/measurements/fft_cycles?from=2026-12-01&station=pc08")->status, 200);
    // Just the first day was given, so the last one is filled in with today. The 500 is
    // kMeasurementPoints, the most values the page asks for.
    EXPECT_EQ(store.last_measurement,
              (std::vector<std::string>{"fft_cycles", "2026-12-01", "2026-12-17", "pc08", "500"}));

    // A day that is none, a range upside down, a parameter not taken: 400.
    for (const char* bad : {"/?from=2026-13-01", "/?from=2026-12-10&to=2026-12-01", "/?day=1", "/?lang=de"}) {
        auto r = get(bad);
        // A wrong parameter is refused and not ignored, so a mistyped filter cannot pass for a
        // page of unfiltered figures. The refusal is an HTML page as well.
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
}

TEST_F(FloorPages, WhatTheFloorDoesNotHoldIs404AsAPage) {
    // The paths cover an id with no run, one that is no number, one that is zero, an unknown board
    // and measurement, an unknown page, an unknown table as CSV and an unknown static file.
    for (const char* path : {"/runs/99", "/runs/abc", "/runs/0/junit.xml", "/units/99999",
                             "/measurements/nothing", "/no-such-page", "/?csv=nothing", "/static/none.js"}) {
        auto r = get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << path;
        // The 404 of a static file is not held to being a page, so its body is not parsed; the
        // framing header below is still required of it.
        if (std::string(path) != "/static/none.js") {
            Parsed p;
            parse(r->body, p);
            EXPECT_FALSE(p.text("error").empty()) << path;
        }
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "SAMEORIGIN") << path;
    }
    // The pages only read.
    httplib::Client c("127.0.0.1", port);
    for (const char* path : {"/", "/runs/1", "/stations"}) {
        auto r = c.Post(path, "x", "text/plain");
        ASSERT_TRUE(r);
        // The test accepts any error status, as it matters just that writing to these addresses
        // does not succeed.
        EXPECT_GE(r->status, 400) << path;
    }
}

TEST_F(FloorPages, MarkupAndQuotesFromTheLogsShowAsText) {
    // The serial contains a slash and angle brackets; unencoded, the slash would split it into two
    // segments and the request would miss the board's route.
    const std::string serial_path = "/units/" + html::url_component(kHostileSerial);
    for (const std::string& path :
         {std::string("/runs/3"), serial_path, std::string("/latest"), std::string("/")}) {
        SCOPED_TRACE(path);
        auto r = get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        // These searches look at the raw body, before any parsing. They hold because the pages use
        // none of these elements themselves: adding a script, an image or an <i> to a page's own
        // markup would fail here too.
        EXPECT_EQ(r->body.find("<script"), std::string::npos);
        EXPECT_EQ(r->body.find("<img"), std::string::npos);
        EXPECT_EQ(r->body.find("<b>"), std::string::npos);
        EXPECT_EQ(r->body.find("<i>"), std::string::npos);
        Parsed p;
        parse(r->body, p);
    }
    Parsed run;
    parse(get("/runs/3")->body, run);
    // The parser decodes the entities, so getting the serial back exactly shows that it was
    // escaped once: escaped twice, it would come back with entities in it.
    EXPECT_EQ(run.value("run-serial"), kHostileSerial);
    EXPECT_EQ(std::string(run.doc.select_node("//*[@id='run-serial']/a").node().text().get()),
              kHostileSerial);
    EXPECT_EQ(
        std::string(run.doc.select_node("//table[@id='errors']//td[@class='text']").node().text().get()),
        kHostileError);
    // The error line marked in its log, and linked from the list.
    const std::string to_line = run.doc.select_node("//table[@id='errors']//td[contains(@class,'n')]/a")
                                    .node()
                                    .attribute("href")
                                    .value();
    // The errors table links to a line of the screen log. Without its leading #, the target is
    // that line's id, and the line must link back to the first error.
    ASSERT_EQ(to_line.rfind("#screen-L", 0), 0u) << to_line;
    const pugi::xml_node line = run.doc.select_node(("//li[@id='" + to_line.substr(1) + "']").c_str()).node();
    EXPECT_STREQ(line.attribute("class").value(), "error");
    EXPECT_STREQ(line.child("a").attribute("href").value(), "#error-1");
    // The log's own markup, as text.
    bool seen = false;
    // The marked text was appended to the protocol log when the run was made, so it has to turn up
    // as the text of some line of the list.
    for (const pugi::xpath_node& li : run.doc.select_nodes("//ol[@id='protocol-log']/li"))
        seen = seen ||
               std::string(li.node().text().get()).find("<script>alert('log')</script>") != std::string::npos;
    EXPECT_TRUE(seen) << run.doc.select_node("//ol[@id='protocol-log']").node().last_child().text().get();

    Parsed unit;
    parse(get(serial_path)->body, unit);
    EXPECT_EQ(unit.value("unit-serial"), kHostileSerial);
    // The first two cells of a row are the field's name and the mark for a change, so the third is
    // the value from the first run shown.
    EXPECT_EQ(std::string(unit.doc.select_node("//tr[@id='field-board.name']/td[3]").node().text().get()),
              "<img src=x onerror=alert(1)>");
}

TEST_F(FloorPages, TheLanguageComesFromTheBrowserOrTheLinkAndStaysInEveryLink) {
    struct Case {
        const char* path;
        const char* accept;
        const char* lang;
        const char* runs;  // total-runs as shown
    };
    // The cases set the link against the browser: lang= in the address wins over the header in
    // both directions, and without it the header decides, with Russian for an empty or foreign
    // one.
    for (const Case& c :
         {Case{"/", "en-US,en;q=0.9", "en", "1,237"}, Case{"/", "en,ru;q=0.5", "ru", "1\u00A0237"},
          Case{"/", "", "ru", "1\u00A0237"}, Case{"/", "de", "ru", "1\u00A0237"},
          Case{"/?lang=en", "ru", "en", "1,237"}, Case{"/?lang=ru", "en", "ru", "1\u00A0237"}}) {
        SCOPED_TRACE(std::string(c.path) + " " + c.accept);
        Parsed p;
        parse(get(c.path, c.accept)->body, p);
        EXPECT_STREQ(p.doc.child("html").attribute("lang").value(), c.lang);
        EXPECT_EQ(p.text("total-runs"), c.runs);
    }
    Parsed en;
    // The browser asks for Russian and the address for English, so a link that dropped lang= would
    // fall back to Russian at the next click.
    parse(get("/?lang=en&station=pc07", "ru")->body, en);
    for (const pugi::xpath_node& a : en.doc.select_nodes("//a[starts-with(@href,'/')]")) {
        const std::string href = a.node().attribute("href").value();
        // The API and the static files are exempt, as their links carry no language.
        if (href.rfind("/api/", 0) == 0 || href.rfind("/static/", 0) == 0) continue;
        EXPECT_NE(href.find("lang="), std::string::npos) << href;
    }
    // The switch offers the other language and keeps the station, so changing the language does
    // not lose the filter.
    EXPECT_STREQ(en.doc.select_node("//a[@id='language']").node().attribute("href").value(),
                 "/?station=pc07&lang=ru");
    Parsed run;
    parse(get("/runs/1", "en")->body, run);
    // The first run was made to start 100 seconds into 1 December, which is 00:01 once the seconds
    // are dropped.
    EXPECT_EQ(run.text("run-start"), "2026-12-01 00:01");
    parse(get("/runs/1", "ru")->body, run);
    EXPECT_EQ(run.text("run-start"), "01.12.2026 00:01");
}

TEST_F(FloorPages, TheControlChartsAxisSaysTimesWithinTwoDaysSecondsWithinAnHourAndDaysBeyond) {
    // The fixture's points: one day, 08:00 to 10:00.
    const auto labels = [&](const std::string& path) {
        // Reads the labels afresh from the server each time, so a change to the store shows in the
        // next call. Axis labels are recognised by being centred on their marks; centring another
        // text in this plot would add it to the list.
        Parsed p;
        parse(get(path)->body, p);
        std::vector<std::string> shown;
        for (const pugi::xpath_node& t : p.doc.select_nodes(
                 "//*[@id='plot-control']//*[local-name()='text'][@text-anchor='middle']"))
            shown.push_back(t.node().text().get());
        return shown;
    };
    EXPECT_EQ(labels("/measurements/fft_cycles"), (std::vector<std::string>{"08:00", "09:00", "10:00"}));
    // Within an hour: to the second.
    store.series["fft_cycles"].points[1].start_time = "2026-12-16T08:00:30";
    // The points now span 65 seconds. The store can be changed here because the server reads it
    // during a request, and none is under way.
    store.series["fft_cycles"].points[2].start_time = "2026-12-16T08:01:05";
    EXPECT_EQ(labels("/measurements/fft_cycles"), (std::vector<std::string>{"08:00:00", "08:00:30", "08:01:05"}));
    // Across midnight, less than two days: the minutes.
    store.series["fft_cycles"].points[2].start_time = "2026-12-17T07:00:00";
    // The first two points are 30 seconds apart and so share a label: the span of 23 hours, not
    // the distance between neighbours, picks the format.
    EXPECT_EQ(labels("/measurements/fft_cycles"), (std::vector<std::string>{"08:00", "08:00", "07:00"}));
    // Over three days: the days, as each language writes them.
    store.series["fft_cycles"].points[2].start_time = "2026-12-19T07:00:00";
    // From 08:00 on the 16th to 07:00 on the 19th is 71 hours, more than two days, so the times
    // give way to dates.
    EXPECT_EQ(labels("/measurements/fft_cycles"), (std::vector<std::string>{"16.12", "16.12", "19.12"}));
    EXPECT_EQ(labels("/measurements/fft_cycles?lang=en"),
              (std::vector<std::string>{"12-16", "12-16", "12-19"}));
}

TEST_F(FloorPages, EveryTableIsACsvOfTheSameValues) {
    for (const auto& [page, table] :
         std::vector<std::pair<std::string, std::string>>{{"/", "days"},
                                                          {"/", "failures"},
                                                          {"/runs/2", "measurements"},
                                                          {"/runs/2", "errors"},
                                                          {"/units/00042", "identification"},
                                                          {"/measurements/fft_cycles", "capability"},
                                                          {"/stations", "stations"}}) {
        SCOPED_TRACE(page + " " + table);
        Parsed p;
        parse(get(page)->body, p);
        // The download address comes from the link beside the table, so the test covers the link
        // and the CSV together.
        const std::string link =
            p.doc.select_node(("//a[@id='csv-" + table + "']").c_str()).node().attribute("href").value();
        ASSERT_FALSE(link.empty());
        auto csv = get(link);
        ASSERT_TRUE(csv);
        EXPECT_EQ(csv->status, 200);
        EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8; header=present");
        EXPECT_NE(csv->get_header_value("Content-Disposition").find(".csv\""), std::string::npos);
        // One line per row after the header; each number as its data-value.
        std::vector<std::string> lines;
        std::istringstream in(csv->body);
        // Lines end in CR LF and getline takes off just the LF, so the CR must still be there.
        // Splitting this way relies on no cell of these tables holding a line break, which the CSV
        // would keep inside quotes.
        for (std::string l; std::getline(in, l);) {
            ASSERT_FALSE(l.empty());
            EXPECT_EQ(l.back(), '\r');
            lines.push_back(l.substr(0, l.size() - 1));
        }
        const auto rows = p.doc.select_nodes(("//table[@id='" + table + "']/tbody/tr").c_str());
        ASSERT_EQ(lines.size(), rows.size() + 1);
        // Row i of the table is line i + 1 of the CSV, after the header. A cell without a
        // data-value gives an empty string, which is found in any line, so just the cells that
        // have one are really compared.
        for (size_t i = 0; i < rows.size(); ++i)
            for (const pugi::xpath_node& td : rows[i].node().select_nodes("td[contains(@class,'n')]"))
                EXPECT_NE(lines[i + 1].find(td.node().attribute("data-value").value()), std::string::npos)
                    << lines[i + 1];
    }
}

TEST_F(FloorPages, ARunsJunitAndDownloadsAreLinkedFromItsPage) {
    Parsed p;
    parse(get("/runs/2")->body, p);
    EXPECT_STREQ(p.doc.select_node("//a[@id='download-protocol']").node().attribute("href").value(),
                 "/api/runs/2/protocol");
    EXPECT_STREQ(p.doc.select_node("//a[@id='download-json']").node().attribute("href").value(),
                 "/api/runs/2");
    // Follows the link from the page instead of building the address, then reads the answer as
    // XML. Run 2 failed in internal_memory, so the suite counts one failure and that phase's test
    // case holds it.
    auto junit = get(p.doc.select_node("//a[@id='download-junit']").node().attribute("href").value());
    ASSERT_TRUE(junit);
    EXPECT_EQ(junit->status, 200);
    EXPECT_EQ(junit->get_header_value("Content-Type"), "application/xml; charset=utf-8");
    pugi::xml_document x;
    ASSERT_TRUE(x.load_string(junit->body.c_str()));
    const pugi::xml_node suite = x.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("failures").value(), "1");
    EXPECT_TRUE(suite.find_child_by_attribute("testcase", "name", "internal_memory").child("failure"));
}

TEST_F(FloorPages, AStationSilentLongerThanTheSettingIsShownSo) {
    Parsed p;
    parse(get("/stations", "en")->body, p);
    // The state is read from data-value, a fixed word, and not from the shown text, which depends
    // on the language.
    EXPECT_EQ(p.doc.select_node("//tr[@id='station-pc07']/td[2]").node().attribute("data-value").as_string(),
              std::string("reporting"));
    EXPECT_EQ(p.doc.select_node("//tr[@id='station-pc08']/td[2]").node().attribute("data-value").as_string(),
              std::string("silent"));
    // pc07 has 6 and 5 as its first two counts of the day, and 5 / 6 is 0.8333333333333334 when
    // written in full.
    EXPECT_STREQ(p.doc.select_node("//tr[@id='station-pc07']/td[7]").node().attribute("data-value").value(),
                 "0.8333333333333334");
}

TEST_F(FloorPages, TheBoardSearchLeadsToTheBoardsPage) {
    auto r = get("/units?serial=00042&lang=en");
    ASSERT_TRUE(r);
    // The client does not follow redirects by itself, so the 302 and its address can be checked.
    // The language has to survive the redirect.
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->get_header_value("Location"), "/units/00042?lang=en");
    Parsed p;
    parse(get("/units/00042")->body, p);
    // The field that changed between the two runs is marked; one that did not is not.
    EXPECT_STREQ(p.doc.select_node("//tr[@id='field-board.pld_version']").node().attribute("class").value(),
                 "changed");
    // An unchanged row still has the class attribute, but empty. The serial is the same in both
    // runs of board 42, while pld_version was altered in the fixture for the second.
    EXPECT_STREQ(p.doc.select_node("//tr[@id='field-board.serial']").node().attribute("class").value(), "");
}

TEST_F(FloorPages, TheStyleSheetAndIconAreServedByTheServer) {
    // The type matters as much as the content: with nosniff set, browsers refuse a style sheet
    // that is not sent as text/css.
    for (const auto& [path, type] : {std::pair{"/static/floor.css", "text/css; charset=utf-8"},
                                     std::pair{"/static/favicon.svg", "image/svg+xml"}}) {
        auto r = get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), type);
        EXPECT_FALSE(r->body.empty());
    }
}

}  // namespace
