// A run's upload to the floor's server (delivery/upload.h): one POST of
// the two logs and station.json, with the station's token.
#ifndef STATION_UPLOAD_CLIENT_H
#define STATION_UPLOAD_CLIENT_H

#include <string>

#include "station/archive.h"

namespace station {

struct ServerAnswer {
    enum class Kind {
        delivered,  // 201 a new run, 200 one the server holds already
        passing,    // no connection, a time-out, 5xx, 408, 429, a token refused (401, 403), an
                    // answer of no known kind: try again later
        rejected,   // any other 4xx: the run is refused for good
    } kind = Kind::passing;
    int status = 0;      // the HTTP status, 0 without an answer
    std::string reason;  // UTF-8: the server's "error", its answer, or why there was none
};

// `server`: "http://host:port".  Never throws.
ServerAnswer postRun(const std::string& server, const std::string& token, const RunLogs& logs,
                     const std::string& stationJson);

}  // namespace station

#endif
