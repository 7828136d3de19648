// Delivering the runs that wait in the archive, oldest first: each is
// marked delivered (201 or 200), rejected for good (4xx, with the reason)
// or left waiting; the first passing failure (no server, a time-out, 5xx)
// leaves it and every later one waiting for the next time.
#ifndef STATION_DELIVER_H
#define STATION_DELIVER_H

#include <string>
#include <utility>
#include <vector>

#include "station/settings.h"

namespace station {

struct DeliveryReport {
    int delivered = 0;
    int waiting = 0;         // still waiting
    std::string waitReason;  // why, Windows-1251 text for the console
    // Rejected now: the run's folder in the archive and the reason (UTF-8).
    std::vector<std::pair<std::string, std::string>> rejected;
};

DeliveryReport deliverWaiting(const Settings& settings);

// The report's warnings on the console: a line for the runs left waiting,
// one for each run rejected; nothing when all were delivered.
void sayReport(const Settings& settings, const DeliveryReport& report);

}  // namespace station

#endif
