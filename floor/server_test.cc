// The server's answers over HTTP on the loopback interface, on a store kept
// in memory: uploads good and bad (a table of cases), the limits on size,
// the tokens, the store's failures, the queries and their parameters.
#include "floor/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "delivery/sha256.h"
#include "delivery/upload.h"
#include "floor/fake_store.h"
#include "floor/test_logs.h"
#include "record/json_record.h"
#include "record/reader.h"

namespace {

using namespace shopfloor;
using nlohmann::json;

using floortest::FakeStore;

// Two stations with different tokens, so that a case can send a token the server knows but that
// belongs to another station than the one the form names (403), apart from a token it does not
// know at all (401).
constexpr const char* kTokens = "[stations]\npc07 = \"token-of-pc07\"\npc08 = \"token-of-pc08\"\n";
// 256 * 1024 is 262144 bytes. The case over_the_limit looks for that number in the error's text,
// so the two change together. The ordinary forms made from short_run have to stay below it, or the
// tests of good uploads would get 413.
constexpr size_t kLimit = 256 * 1024;

// The times and the duration agree: 08:00:00 to 08:01:30 is 90 s, and the tests look for that 90
// again in the stored facts and in the list of runs.
std::string facts_of(const std::string& station, const std::string& operator_name = "") {
    delivery::StationFacts f;
    f.station = station;
    f.operator_name = operator_name;
    f.process_start = "2026-12-01T08:00:00";
    f.process_end = "2026-12-01T08:01:30";
    f.duration_s = 90;
    f.utility_sha256 = std::string(64, 'a');
    f.exit_code = 0;
    return delivery::to_json(f).dump();
}

// One part of a form as it goes on the wire.
struct Field {
    std::string name, content, filename;
};

// The order of the parts is relied on: with_logs overwrites parts 0 and 1, and with_station and
// the test of the operator's name overwrite part 2, all by index.
std::vector<Field> good_form(const floortest::Logs& logs, const std::string& station = "pc07") {
    return {{"protocol", logs.protocol, "protoc1.log"},
            {"screen", logs.screen, "screen1.log"},
            {"station", facts_of(station), "station.json"}};
}

// The body and the Content-Type header must name the same boundary, and it must not occur inside a
// part's content, or the form would be split there. On the wire each delimiter has two more dashes
// in front.
constexpr const char* kBoundary = "----floor-test-boundary-7MA4YWxkTrZu0gW";

// Names and file names go in raw, without escaping, so a quote or a line break in one would end
// the header early. The content is copied by length, so NUL bytes in a log survive.
std::string multipart(const std::vector<Field>& fields) {
    std::string body;
    for (const Field& f : fields) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"";
        // An empty file name leaves the parameter out, so the part is a plain form field instead
        // of a file.
        if (!f.filename.empty()) body += "; filename=\"" + f.filename + "\"";
        body += "\r\nContent-Type: application/octet-stream\r\n\r\n" + f.content + "\r\n";
    }
    // The closing delimiter is the last place the boundary stands in the body; the case
    // no_closing_boundary finds it by searching from the end and cuts there.
    return body + "--" + kBoundary + "--\r\n";
}

// Each test gets a real Server on a thread of its own, on a free port, over a store in memory that
// the test can look into and make fail. Requests go through post, upload and get, each over a new
// connection. The store is declared before the server and so outlives it. A test that needs other
// limits calls stop() and then start() again; the store keeps what it holds across that.
class ServerTest : public testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override { stop(); }

    // Needs stop() first when a server is already running: assigning to a std::thread that is
    // still joinable ends the whole process.
    void start(record::Limits limits) {
        ServerSettings settings;
        settings.max_upload_bytes = kLimit;
        settings.limits = std::move(limits);
        settings.threads = 8;
        server = std::make_unique<Server>(store, Tokens::parse(kTokens, "tokens.toml"), settings);
        // Port 0 lets the system choose a free one. The binding is done here and not on the new
        // thread, so that port is known before a test makes its first client.
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->run(); });
    }
    // The order matters: stop() makes run() return, join() waits until it has, and only then is
    // the Server destroyed. Joining first would wait forever, and destroying first would take the
    // object from under its thread.
    void stop() {
        server->stop();
        thread.join();
        server.reset();
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        // A server that never answers fails the test after 20 s instead of hanging it.
        c.set_read_timeout(20, 0);
        return c;
    }

    // An empty token sends no Authorization header at all, which is what the case no_token needs.
    // The content type can be given apart from the body, so that the two can disagree.
    httplib::Result post(const std::string& body, const std::string& token = "token-of-pc07",
                         const std::string& content_type = std::string("multipart/form-data; boundary=") +
                                                           kBoundary) {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return client().Post(delivery::kRunsPath, h, body, content_type);
    }
    httplib::Result upload(const std::vector<Field>& fields, const std::string& token = "token-of-pc07") {
        return post(multipart(fields), token);
    }
    httplib::Result get(const std::string& path) { return client().Get(path); }

    FakeStore store;
    std::unique_ptr<Server> server;
    int port = 0;
    std::thread thread;
};

// The caller has to check first that there was an answer: a failed request has no response to
// dereference. A body that is no JSON throws, which fails the test.
json body_of(const httplib::Result& r) {
    return json::parse(r->body);
}

std::string error_of(const httplib::Result& r) {
    return body_of(r).at("error").get<std::string>();
}

// Every byte but letters and digits as %XX.
std::string percent_encoded(const std::string& s) {
    std::string out;
    // The unsigned type is needed: a byte above 0x7F in a signed char would be negative, which
    // std::isalnum must not be given and which %02X would print with more than two digits.
    for (const unsigned char c : s) {
        char buf[4];
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            // Three characters and the ending NUL fill the buffer exactly: '<' is 0x3C and becomes
            // %3C.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The reader's own reason for logs that are no run.
std::string reason_for(const std::string& protocol, const std::string& screen) {
    // The expected text comes from the same reader instead of being copied into the table, so a
    // reworded reason needs no change here. The file names are those good_form gives its parts, so
    // a reason that names a file can match too.
    try {
        record::read_run_from_bytes(protocol, screen, "protoc1.log", "screen1.log");
    } catch (const record::ReadError& e) {
        return e.what();
    }
    // Reached when the logs can be read after all; the case then looks for this text in the answer
    // in place of a reason.
    return "(read)";
}

TEST_F(ServerTest, AGoodRunIs201ThenTheSameRunIs200AndStoredOnce) {
    const floortest::Logs logs = floortest::short_run(42, 100);
    auto first = upload(good_form(logs));
    ASSERT_TRUE(first) << httplib::to_string(first.error());
    EXPECT_EQ(first->status, 201) << first->body;
    EXPECT_EQ(first->get_header_value("Content-Type"), "application/json");
    const json a = body_of(first);
    // The store is new for each test, so the first run gets the id 1.
    EXPECT_EQ(a, (json{{"id", 1}, {"outcome", "PASS"}, {"url", "/api/runs/1"}}));

    auto again = upload(good_form(logs));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    // The second delivery is answered with the same id, outcome and url as the first; only the
    // status tells the two apart.
    EXPECT_EQ(body_of(again), a);

    ASSERT_EQ(store.stored.size(), 1u);
    const NewRun& r = store.stored[0];
    EXPECT_EQ(r.protocol_log, logs.protocol);
    EXPECT_EQ(r.screen_log, logs.screen);
    // The identity is computed from the bytes of the two logs alone, so the station's facts play
    // no part in whether a run counts as the same one.
    EXPECT_EQ(r.identity, delivery::run_identity(logs.protocol, logs.screen));
    EXPECT_EQ(r.station, "pc07");
    ASSERT_TRUE(r.facts);
    EXPECT_EQ(r.facts->duration_s, 90);
    EXPECT_FALSE(r.facts->waiting);  // a station's file without "waiting", as older stations send it
    // The serial 42 given to short_run is written with five digits, and the zeros in front are
    // kept because it is text.
    EXPECT_EQ(r.record.dut_id, "00042");
    EXPECT_EQ(r.record.board_number, 1);  // from the part's file name, protoc1.log
    // The second argument of short_run sets the start: 100 s after midnight is 00:01:40.
    EXPECT_EQ(r.record.start_time, "2026-12-01T00:01:40");
    // Twenty characters ending in Z is the length of a UTC time to the second: 10 for the date,
    // the T, 8 for the time and the Z.
    EXPECT_EQ(r.arrived_at.size(), 20u);
    EXPECT_EQ(r.arrived_at.back(), 'Z');
}

TEST_F(ServerTest, TheServerReadsTheLogsItselfAndJudgesThemByItsLimits) {
    // SetUp has already started a server without limits; it is replaced by one that has a bound on
    // dsp_clock_mhz.
    stop();
    start({{"dsp_clock_mhz", record::Bounds{std::nullopt, 250.0, false}}});
    auto failed = upload(good_form(floortest::short_run(42, 100, true)));
    ASSERT_TRUE(failed);
    // A run that fails is still a run: it is stored and answered 201, and only its outcome says
    // FAIL.
    EXPECT_EQ(failed->status, 201) << failed->body;
    EXPECT_EQ(body_of(failed)["outcome"], "FAIL");
    EXPECT_EQ(store.stored.at(0).record.failing_phase, "identification");
}

// An upload refused, and the store left as it was.
struct Refused {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // A function, so that a body is built when its case runs and not for the whole table at once.
    std::function<std::string()> body;  // the request's body
    int status;
    // Looked for as a part of the error, so a case can give just the piece that matters; an empty
    // text here would match any error.
    std::string says;  // the error holds this
    std::string token = "token-of-pc07";
    std::string content_type = std::string("multipart/form-data; boundary=") + kBoundary;
};

std::string without(const std::string& field) {
    std::vector<Field> fields;
    for (const Field& f : good_form(floortest::short_run(7, 7)))
        if (f.name != field) fields.push_back(f);
    return multipart(fields);
}

// The extra part goes after the three good ones, so in the case field_twice the second protocol
// arrives when the first is already there.
std::string with_extra(const Field& extra) {
    std::vector<Field> fields = good_form(floortest::short_run(7, 7));
    fields.push_back(extra);
    return multipart(fields);
}

std::string with_station(const std::string& station_json) {
    std::vector<Field> fields = good_form(floortest::short_run(7, 7));
    fields[2].content = station_json;
    return multipart(fields);
}

std::string with_logs(const std::string& protocol, const std::string& screen) {
    std::vector<Field> fields = good_form(floortest::short_run(7, 7));
    fields[0].content = protocol;
    fields[1].content = screen;
    return multipart(fields);
}

// The two runs differ in serial and in start time, so the protocol of one with the screen log of
// the other cannot pass for a single run.
const floortest::Logs kRunA = floortest::short_run(7, 7), kRunB = floortest::short_run(8, 9);
// The length is given because the bytes hold NULs, at which a plain C string would end: 17 bytes
// are written out and the 18th is the literal's own ending NUL. The literal is split after \x7f
// because the E that follows is a hex digit and would be taken into the escape.
const std::string kGarbage = std::string(
                                 "\x7f"
                                 "ELF\x02\x01\x01\0\0\0garbage",
                                 18) +
                             std::string(3000, '\xA5');

// Built once, at the first call, which is also when the reader runs for the cases that expect its
// own reason.
const std::vector<Refused>& refused_uploads() {
    static const std::vector<Refused> table = {
        {"no_token", [] { return multipart(good_form(kRunA)); }, 401, "no token: send the station's token",
         ""},
        {"unknown_token", [] { return multipart(good_form(kRunA)); }, 401,
         "the token is not one of this floor's", "token-of-pc99"},
        {"token_of_another_station", [] { return multipart(good_form(kRunA)); }, 403,
         "the token is the station \"pc08\"'s, but the run names the station \"pc07\"", "token-of-pc08"},
        {"garbage_protocol", [] { return with_logs(kGarbage, kRunA.screen); }, 400,
         reason_for(kGarbage, kRunA.screen)},
        {"garbage_screen", [] { return with_logs(kRunA.protocol, kGarbage); }, 400,
         reason_for(kRunA.protocol, kGarbage)},
        {"logs_of_two_runs", [] { return with_logs(kRunA.protocol, kRunB.screen); }, 400,
         reason_for(kRunA.protocol, kRunB.screen)},
        {"logs_joined", [] { return with_logs(kRunA.protocol + kRunB.protocol, kRunA.screen); }, 400,
         reason_for(kRunA.protocol + kRunB.protocol, kRunA.screen)},
        {"only_nul_bytes", [] { return with_logs(std::string(4096, '\0'), ""); }, 400, "NUL bytes"},
        {"empty_protocol", [] { return with_logs("", ""); }, 400, "the protocol log is empty"},
        {"no_protocol", [] { return without("protocol"); }, 400, "the upload has no field protocol"},
        {"no_screen", [] { return without("screen"); }, 400, "the upload has no field screen"},
        {"no_station", [] { return without("station"); }, 400, "the upload has no field station"},
        {"field_twice",
         [] {
             return with_extra({"protocol", kRunB.protocol, "protoc2.log"});
         },
         400, "the field protocol is given twice"},
        {"unknown_field",
         [] {
             return with_extra({"comment", "hello", ""});
         },
         400, "the upload has a field \"comment\" that it does not take"},
        {"field_name_a_path",
         [] {
             return with_extra({"../../etc/passwd", "x", "passwd"});
         },
         400, "a field \"../../etc/passwd\""},
        {"field_name_with_markup",
         [] {
             return with_extra({"<script>alert(1)</script>", "x", ""});
         },
         400, "a field \"<script>alert(1)</script>\""},
        {"field_name_no_utf8",
         [] {
             // The byte E9 alone is not valid UTF-8, so it cannot stand as it is in a JSON answer.
             // The case expects only the letters before it, and the test still requires that the
             // answer parses as JSON.
             return with_extra({"caf\xE9", "x", ""});
         },
         400, "a field \"caf"},
        {"station_not_json", [] { return with_station("station=pc07"); }, 400,
         "the field station is no JSON"},
        {"station_lacks_a_key", [] { return with_station("{\"station\": \"pc07\"}"); }, 400,
         "station facts: no \"operator\""},
        {"station_of_wrong_type", [] { return with_station("[1, 2]"); }, 400, "not a JSON object"},
        {"station_waiting_no_count",
         [] {
             json facts = json::parse(facts_of("pc07"));
             facts["waiting"] = -1;
             // The rest of the facts stays valid, so the refusal can only come from the count of
             // -1.
             return with_station(facts.dump());
         },
         400, "station facts: \"waiting\" is no count of runs"},
        {"over_the_limit", [] { return with_logs(kRunA.protocol + std::string(kLimit, ' '), kRunA.screen); },
         413, "the upload holds more than 262144 bytes"},
        {"cut_short",
         [] {
             const std::string whole = multipart(good_form(kRunA));
             // The client gives the length of the shortened body, so the HTTP request itself is
             // complete and only the form inside it is broken.
             return whole.substr(0, whole.size() / 2);
         },
         400, "no whole multipart/form-data"},
        {"no_closing_boundary",
         [] {
             const std::string whole = multipart(good_form(kRunA));
             // The cut falls just before the closing delimiter: all three parts are there in full,
             // but nothing says that the form has ended.
             return whole.substr(0, whole.rfind("--" + std::string(kBoundary)));
         },
         400, "no whole multipart/form-data"},
        {"other_boundary", [] { return multipart(good_form(kRunA)); }, 400, "no whole multipart/form-data",
         "token-of-pc07", "multipart/form-data; boundary=another"},
        {"no_boundary", [] { return multipart(good_form(kRunA)); }, 400, "no whole multipart/form-data",
         "token-of-pc07", "multipart/form-data"},
        {"json_body", [] { return std::string("{\"protocol\": \"...\"}"); }, 400,
         "the upload is no multipart/form-data (Content-Type \"application/json\")", "token-of-pc07",
         "application/json"},
        {"empty_body", [] { return std::string(); }, 400, "no whole multipart/form-data"},
    };
    return table;
}

class RefusedUpload : public ServerTest, public testing::WithParamInterface<Refused> {};

// Every case runs against a server and a store of its own, so one refusal cannot influence the
// next.
TEST_P(RefusedUpload, IsAnsweredWithItsStatusAndReasonAndChangesNothing) {
    const Refused& c = GetParam();
    auto res = post(c.body(), c.token, c.content_type);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << res->body;
    const json j = body_of(res);
    ASSERT_TRUE(j.contains("error")) << res->body;
    EXPECT_NE(j["error"].get<std::string>().find(c.says), std::string::npos) << j["error"];
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(store.stored.empty());
    // The server goes on answering.
    auto good = upload(good_form(kRunA));
    ASSERT_TRUE(good);
    // Many of the refused bodies carry the logs of this same run, so 201 here, and not 200, shows
    // again that nothing of them was kept.
    EXPECT_EQ(good->status, 201) << good->body;
}

INSTANTIATE_TEST_SUITE_P(Uploads, RefusedUpload, testing::ValuesIn(refused_uploads()),
                         [](const testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

TEST_F(ServerTest, AStreamedBodyPastTheLimitIsRefusedWithoutBeingKept) {
    // Chunked, no length given: the server counts what arrives.
    size_t sent = 0;
    const std::string head =
        std::string("--") + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"protocol\"; filename=\"protoc1.log\"\r\n\r\n";
    // Four chunks of 64 KiB are exactly the limit of 262144 bytes, so with the part's header in
    // front the body is already past it at the fourth.
    const std::string chunk(64 * 1024, 'x');
    auto res = client().Post(
        delivery::kRunsPath, httplib::Headers{{"Authorization", "Bearer token-of-pc07"}},
        [&](size_t, httplib::DataSink& sink) {
            // Nothing has been counted yet at the first call, so the part's header goes out once,
            // ahead of the first chunk; its own bytes are not counted in sent.
            if (sent == 0) sink.write(head.data(), head.size());
            // The body ends at 64 MiB, 1024 chunks, so the test also comes to an end against a
            // server that reads everything.
            if (sent >= (64u << 20)) {
                sink.done();
                return true;
            }
            sent += chunk.size();
            // Once the connection is cut the write fails, and returning false makes the client
            // give up sending.
            return sink.write(chunk.data(), chunk.size());
        },
        std::string("multipart/form-data; boundary=") + kBoundary);
    // Either the answer 413 or, when the client was still sending as the
    // server closed, the connection cut: never the body read to its end.
    if (res) {
        EXPECT_EQ(res->status, 413) << res->body;
    }
    // The client can hand over more than the server reads, because the sockets buffer some of it.
    // The bound is therefore 16 MiB, 64 times the limit, yet far below the 64 MiB on offer.
    EXPECT_LT(sent, size_t{16u << 20}) << "the server read on past its limit";
    EXPECT_TRUE(store.stored.empty());
    auto good = upload(good_form(kRunA));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 201);
}

// A body said to be 1 GB: answered 413 from its headers, long before it
// could have been sent.
TEST_F(ServerTest, ABodyDeclaredPastTheLimitIsRefusedFromItsHeaders) {
    // A plain socket, so that the headers can announce a body that is never sent: 1073741824 bytes
    // are declared and only the first delimiter follows.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // With this, recv gives up with -1 after 10 s of silence, so neither of the loops below can
    // hang.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = std::string("POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                "Authorization: Bearer token-of-pc07\r\n"
                                "Content-Type: multipart/form-data; boundary=" +
                                kBoundary + "\r\nContent-Length: 1073741824\r\n\r\n--" + kBoundary + "\r\n";
    // MSG_NOSIGNAL turns a connection already closed by the server into an error here; without it
    // SIGPIPE would end the test program.
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto began = std::chrono::steady_clock::now();
    std::string answer;
    char buf[4096];
    ssize_t n;
    // The connection may stay open for a while after the answer, so the loop stops at the end of
    // the JSON body, a brace and a line break, and does not wait for the close.
    while (answer.find("}\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    // Well under the 10 s of the receive timeout, so an answer that came only after a long wait
    // for the body fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    // rfind with position 0 can only match at the start, so this checks that the answer begins
    // with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
    // Then the connection is closed (once the library's wait for a next
    // request is over): the body is never read.
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    // recv returns 0 only when the other side has closed in good order; a timeout or a reset gives
    // -1.
    EXPECT_EQ(n, 0) << "the connection was not closed: " << answer;
    close(fd);
    EXPECT_TRUE(store.stored.empty());
}

TEST_F(ServerTest, APassingStoreFailureIs503AndAnyOtherIs500) {
    // The second argument marks the failure as passing: with true the upload is answered 503 and
    // told to try again later, with false it is answered 500. The failure stays set until it is
    // reset, so the health check that follows meets it too.
    store.failure = StoreError("floor.db: database is locked", true);
    auto busy = upload(good_form(kRunA));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503) << busy->body;
    EXPECT_NE(
        error_of(busy).find("floor.db: database is locked; the database cannot take it now: try again later"),
        std::string::npos);
    auto health = get("/api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);

    store.failure = StoreError("floor.db: no such table: runs", false);
    auto broken = upload(good_form(kRunA));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500) << broken->body;
    EXPECT_NE(error_of(broken).find("no such table"), std::string::npos);
    EXPECT_EQ(get("/api/health")->status, 503);  // not ready, whatever the failure

    store.failure.reset();
    auto ok = upload(good_form(kRunA));
    ASSERT_TRUE(ok);
    // The same run as in the two failed uploads is new to the store, so neither of them left it
    // behind.
    EXPECT_EQ(ok->status, 201);
    health = get("/api/health");
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(body_of(health), (json{{"status", "ok"}}));
}

// 16 clients with 6 runs each, every run sent twice, make 192 uploads, of which 96 must be
// answered 201. The clients outnumber the 8 threads the fixture gives the server.
TEST_F(ServerTest, ManyUploadsAtOnceReachTheStoreOneAtATimeEachOnce) {
    constexpr int kClients = 16, kRuns = 6;
    std::atomic<int> created{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < kRuns; ++i) {
                // Every run twice: the second an upload of one already there.
                for (int twice = 0; twice < 2; ++twice) {
                    // The serial depends on the client, so no two clients send the same run, and a
                    // client sends the second copy only after the first was answered. A run's
                    // first upload is therefore the one that creates it.
                    auto r = upload(good_form(floortest::short_run(1000 + c, i)));
                    if (!r || (r->status != 201 && r->status != 200))
                        ++failed;
                    else if (r->status == 201)
                        ++created;
                }
            }
        });
    // The store is looked at only after all clients have ended, when no upload can still be
    // changing it.
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(created, kClients * kRuns);
    EXPECT_EQ(store.stored.size(), static_cast<size_t>(kClients * kRuns));
    EXPECT_FALSE(store.overlapped);
}

TEST_F(ServerTest, TheQueriesAnswerWhatTheStoreHolds) {
    const floortest::Logs a = floortest::short_run(42, 100), b = floortest::short_run(42, 200, false);
    ASSERT_EQ(upload(good_form(a))->status, 201);
    ASSERT_EQ(upload(good_form(b))->status, 201);

    // What is checked here is that each parameter reaches the store, through last_filter. The
    // store in memory does not apply the filter: it is asked for failed runs from offset 1 on and
    // still gives both runs, one of them a PASS.
    auto list = get(
        "/api/runs?serial=00042&station=pc07&outcome=FAIL&from=2026-12-01&to=2026-12-31&limit=2&offset=1");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200) << list->body;
    const json l = body_of(list);
    EXPECT_EQ(l["limit"], 2);
    EXPECT_EQ(l["offset"], 1);
    ASSERT_EQ(l["runs"].size(), 2u);
    // The list gives the later run first; the unit's runs, further down, come in the order of
    // their attempts.
    EXPECT_EQ(l["runs"][0]["id"], 2);
    EXPECT_EQ(l["runs"][0]["url"], "/api/runs/2");
    EXPECT_EQ(l["runs"][0]["board_number"], 1);
    EXPECT_EQ(l["runs"][0]["duration_s"], 90.0);  // the station's facts
    EXPECT_EQ(store.last_filter.serial, "00042");
    EXPECT_EQ(store.last_filter.station, "pc07");
    EXPECT_EQ(store.last_filter.outcome, "FAIL");
    EXPECT_EQ(store.last_filter.from, "2026-12-01");
    EXPECT_EQ(store.last_filter.to, "2026-12-31");
    EXPECT_EQ(store.last_filter.limit, 2);
    EXPECT_EQ(store.last_filter.offset, 1);
    ASSERT_EQ(get("/api/runs")->status, 200);
    // Without parameters the server fills in its own defaults: 100 runs from offset 0.
    EXPECT_EQ(store.last_filter.limit, 100);
    EXPECT_EQ(store.last_filter.offset, 0);

    auto one = get("/api/runs/2");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 200);
    EXPECT_EQ(body_of(one)["dut_id"], "00042");
    EXPECT_EQ(body_of(one)["outcome"], "FAIL");

    for (const auto& [path, bytes] :
         {std::pair{"/api/runs/2/protocol", b.protocol}, {"/api/runs/2/screen", b.screen}}) {
        auto log = get(path);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->status, 200);
        EXPECT_EQ(log->body, bytes) << path;  // byte for byte
        // The logs go out as the bytes that came in, not converted to UTF-8, so the header has to
        // name their charset.
        EXPECT_EQ(log->get_header_value("Content-Type"), "text/plain; charset=windows-1251");
        EXPECT_EQ(log->get_header_value("X-Content-Type-Options"), "nosniff");
    }

    auto unit = get("/api/units/00042");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->status, 200);
    const json u = body_of(unit);
    EXPECT_EQ(u["serial"], "00042");
    ASSERT_EQ(u["runs"].size(), 2u);
    EXPECT_EQ(u["runs"][1]["attempt"], 2);

    auto yield = get("/api/yield?from=2026-12-01&to=2026-12-02&station=pc07");
    ASSERT_TRUE(yield);
    EXPECT_EQ(yield->status, 200) << yield->body;
    EXPECT_EQ(store.last_yield, (std::vector<std::string>{"2026-12-01", "2026-12-02", "pc07"}));
    const json y = body_of(yield);
    // The figures are fixed ones of the store in memory, not counted from the two uploads above.
    // The server derives the yields from them: 1 of 2 units at the first pass is 0.5, 2 of 2 in
    // the end is 1.0.
    EXPECT_EQ(y["days"][0], (json{{"day", "2026-12-01"},
                                  {"runs", 3},
                                  {"units", 2},
                                  {"first_pass", 1},
                                  {"final_pass", 2},
                                  {"retests", 1},
                                  {"first_pass_yield", 0.5},
                                  {"final_yield", 1.0}}));
    // A yield that cannot be given is null, not 0. The key itself must be there, since reading a
    // missing key of a const json is undefined.
    EXPECT_EQ(y["days"][1]["first_pass_yield"], nullptr);
}

struct BadQuery {
    const char* path;
    int status;
    const char* says;
};

// Nothing is uploaded before the query, so even a well-formed id such as 1 finds no run.
class BadQueries : public ServerTest, public testing::WithParamInterface<BadQuery> {};

TEST_P(BadQueries, AreRefusedSayingWhatIsWrong) {
    auto r = get(GetParam().path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, GetParam().status) << r->body;
    const json j = body_of(r);
    EXPECT_NE(j.at("error").get<std::string>().find(GetParam().says), std::string::npos) << j;
    // Answers that refuse a request carry the protective headers too.
    EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "default-src 'none'; frame-ancestors 'none'");
}

// A parameter that is wrong is 400, a path that leads to nothing is 404, and that includes ids
// that are no number or too large for one. A misspelt parameter is refused, because ignoring it
// would return an unfiltered list. Dates are checked against the calendar and not just for their
// shape: 2026-02-30 is refused. The cases are named by their position, so one added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Parameters, BadQueries,
    testing::Values(BadQuery{"/api/runs?limit=0", 400, "limit=\"0\" is no whole number from 1 to 1000"},
                    BadQuery{"/api/runs?limit=1001", 400, "from 1 to 1000"},
                    BadQuery{"/api/runs?limit=ten", 400, "limit=\"ten\""},
                    BadQuery{"/api/runs?limit=", 400, "limit=\"\""},
                    BadQuery{"/api/runs?offset=-1", 400, "offset=\"-1\""},
                    BadQuery{"/api/runs?offset=99999999999", 400, "offset="},
                    BadQuery{"/api/runs?from=2026-13-01", 400, "from=\"2026-13-01\" is no date"},
                    BadQuery{"/api/runs?to=2026-02-30", 400, "to=\"2026-02-30\" is no date"},
                    BadQuery{"/api/runs?from=17.12.2026", 400, "give a day as YYYY-MM-DD"},
                    BadQuery{"/api/runs?outcome=pass", 400,
                             "outcome=\"pass\" is none of PASS, FAIL, ABORTED"},
                    BadQuery{"/api/runs?serail=00042", 400, "unknown parameter \"serail\""},
                    BadQuery{"/api/runs?serial=1&serial=2", 400, "\"serial\" is given more than once"},
                    BadQuery{"/api/yield?from=yesterday", 400, "from=\"yesterday\" is no date"},
                    BadQuery{"/api/yield?day=2026-12-01", 400, "unknown parameter \"day\""},
                    BadQuery{"/api/runs/1", 404, "no run 1 is stored"},
                    BadQuery{"/api/runs/abc", 404, "no run abc is stored"},
                    BadQuery{"/api/runs/99999999999999999999999", 404, "is stored"},
                    BadQuery{"/api/runs/0/protocol", 404, "no run 0 is stored"},
                    BadQuery{"/api/runs/7/screen", 404, "no run 7 is stored"},
                    BadQuery{"/api/units/00042", 404, "no run of the board \"00042\" is stored"},
                    BadQuery{"/api/nothing", 404, "no such resource: GET /api/nothing"},
                    BadQuery{"/api/", 404, "the paths are POST /api/runs"}));

// A serial asked for that holds markup and quotes: bound as text, answered
// as JSON text (never as markup).
TEST_F(ServerTest, MarkupAndQuotesComeBackAsText) {
    const std::string serial = "<script>alert('x')</script>\"; DROP TABLE runs; --";
    auto r = get("/api/units/" + percent_encoded(serial));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    // The text searched for ends in a bare quote. In JSON a quote inside a string is written with
    // a backslash before it, so this sequence can occur only if the serial was put in unescaped.
    EXPECT_EQ(r->body.find("<script>alert('x')</script>\""), std::string::npos) << "unescaped: " << r->body;
    // Parsed as JSON, the error gives back the serial complete, so escaping it lost nothing.
    EXPECT_NE(error_of(r).find(serial), std::string::npos);

    auto list = get("/api/runs?serial=" + percent_encoded(serial));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    // The store receives the decoded serial, with no trace of the percent signs it travelled with.
    EXPECT_EQ(store.last_filter.serial, serial);

    // The operator's name, from the station's file, kept as it came.
    const std::string name = "<b onclick=\"x\">O'Brien & Sons</b>";
    std::vector<Field> form = good_form(kRunA);
    form[2].content = facts_of("pc07", name);
    ASSERT_EQ(upload(form)->status, 201);
    auto run = get("/api/runs/1");
    ASSERT_TRUE(run);
    EXPECT_EQ(body_of(run)["station_facts"]["operator"], name);
}

// The order of the cases counts, as all of them send the same run to one store: the first creates
// it (201) and the second finds it there (200). That second one shows that the scheme's case and
// extra spaces around the token do not matter.
TEST_F(ServerTest, TheTokenIsTakenFromTheBearerSchemeOnly) {
    for (const auto& [header, status] : std::vector<std::pair<std::string, int>>{
             {"Bearer token-of-pc07", 201},
             {"bearer   token-of-pc07  ", 200},
             {"Basic token-of-pc07", 401},
             {"token-of-pc07", 401},
             {"Bearer", 401},
             {"Bearer token-of-pc07x", 401},
         }) {
        auto r = client().Post(delivery::kRunsPath, httplib::Headers{{"Authorization", header}},
                               multipart(good_form(kRunA)),
                               std::string("multipart/form-data; boundary=") + kBoundary);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status) << header << ": " << r->body;
    }
    // One run although two uploads were accepted; the four refused ones added nothing.
    EXPECT_EQ(store.stored.size(), 1u);
}

TEST(ServerBind, APortTakenIsSaidWithWhatToDo) {
    FakeStore store;
    Server first(store, Tokens::parse(kTokens, "t"));
    // The first server holds the port from here on without ever running, for as long as it is in
    // scope.
    const int port = first.bind("127.0.0.1", 0);
    Server second(store, Tokens::parse(kTokens, "t"));
    try {
        second.bind("127.0.0.1", port);
        // Reached only if the second bind went through, since the expected error leaves the block
        // before this.
        FAIL() << "bound twice";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the port is taken"), std::string::npos) << e.what();
    }
}

TEST(ServerStop, AStopBeforeTheServerRunsIsNotLost) {
    FakeStore store;
    Server s(store, Tokens::parse(kTokens, "t"));
    s.bind("127.0.0.1", 0);
    // Comes before run() on purpose: a stop that took effect only on a running server would be
    // forgotten by the time the thread starts.
    s.stop();
    std::thread t([&] { s.run(); });
    // If the stop were lost, this would wait forever, so the failure would show as a test that
    // hangs and not as a failed check.
    t.join();  // returns: the stop was kept
}

}  // namespace
