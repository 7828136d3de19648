/*
 * Sends one run to the server as a single multipart POST and sorts the outcome into delivered,
 * rejected or passing. postRun sets up a new client for each call, so no state is kept between
 * uploads. The helpers turn a transport error or an HTTP response into the reason text, and the
 * status code alone decides whether a response is final. Exceptions thrown during the exchange are
 * caught and become a passing answer too.
 */
#include "station/upload_client.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "delivery/upload.h"

namespace station {

namespace {

// Bounds on one upload: a server that does not answer makes the run wait,
// it does not hold the operator's console for long.
constexpr time_t kConnectSeconds = 5;
// Bounds both reading and writing; the messages below quote it, so they follow a change of the
// value.
constexpr time_t kAnswerSeconds = 30;

// Why there was no answer, in words an operator can act on.
std::string reasonOfNoAnswer(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "no connection (the server is down or cannot be reached)";
        case httplib::Error::ConnectionTimeout:
            return "no connection within " + std::to_string(kConnectSeconds) + " s";
        case httplib::Error::Read:
            return "no whole answer within " + std::to_string(kAnswerSeconds) + " s";
        case httplib::Error::Write:
            return "the run could not be sent whole within " + std::to_string(kAnswerSeconds) + " s";
        default:
            return "HTTP error " + httplib::to_string(error);
    }
}

std::string reasonOfAnswer(const httplib::Response& response) {
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object,
    // and so falls through to the plain text below.
    const auto json = nlohmann::json::parse(response.body, nullptr, false);
    // The key must be known to exist before it is read: operator[] on a const object has no
    // defined result for a missing key.
    if (json.is_object() && json.contains("error") && json["error"].is_string())
        return json["error"].get<std::string>();
    // At most 200 bytes of the body are kept. With status 502, an empty body or one of line ends
    // alone gives "HTTP 502".
    std::string text = response.body.substr(0, 200);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.empty() ? "HTTP " + std::to_string(response.status) : text;
}

// 401 and 403 refuse the station's token, 408 and 429 say "not now": the
// run itself is not refused, and once the token is mended (or the server
// has time) it is delivered.
bool refusesTheStationNotTheRun(int status) {
    return status == 401 || status == 403 || status == 408 || status == 429;
}

}  // namespace

ServerAnswer postRun(const std::string& server, const std::string& token, const RunLogs& logs,
                     const std::string& stationJson) {
    // Starts as passing with status 0, so the early returns below only need to fill in the reason.
    ServerAnswer answer;
    try {
        httplib::Client client(server);
        if (!client.is_valid()) {
            answer.reason = "the server's address '" + server + "' cannot be used (http://host:port)";
            return answer;
        }
        client.set_connection_timeout(kConnectSeconds, 0);
        client.set_read_timeout(kAnswerSeconds, 0);
        client.set_write_timeout(kAnswerSeconds, 0);
        client.set_bearer_token_auth(token);
        const httplib::MultipartFormDataItems items = {
            {delivery::kProtocolField, logs.protocol, logs.protocolName, "application/octet-stream"},
            {delivery::kScreenField, logs.screen, logs.screenName, "application/octet-stream"},
            {delivery::kStationField, stationJson, delivery::kStationFileName, "application/json"},
        };
        const httplib::Result result = client.Post(delivery::kRunsPath, items);
        // Without a response there is nothing to dereference, so this check must come before
        // result-> is used.
        if (!result) {
            answer.reason = reasonOfNoAnswer(result.error());
            return answer;
        }
        answer.status = result->status;
        if (answer.status == 200 || answer.status == 201) {
            answer.kind = ServerAnswer::Kind::delivered;
            answer.reason = result->body;
        } else if (answer.status >= 400 && answer.status < 500 &&
                   !refusesTheStationNotTheRun(answer.status)) {
            // Final: 400 or 404 ends here, while 401, 302 and 503 go to the branch below and stay
            // passing.
            answer.kind = ServerAnswer::Kind::rejected;
            answer.reason = reasonOfAnswer(*result);
        } else {
            const std::string said = reasonOfAnswer(*result);
            // Puts the status in front unless the text already starts with it: 503 with the body
            // "busy" gives "HTTP 503: busy", with no body just "HTTP 503".
            answer.reason =
                said.starts_with("HTTP ") ? said : "HTTP " + std::to_string(answer.status) + ": " + said;
        }
    } catch (const std::exception& e) {
        // The kind is set before its reason is built, so an exception in between could leave
        // delivered or rejected standing; this sets it back.
        answer.kind = ServerAnswer::Kind::passing;
        answer.reason = std::string("the server's address '") + server + "' cannot be used: " + e.what();
    }
    return answer;
}

}  // namespace station
