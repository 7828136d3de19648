// The floor's pages, each made from the store's queries for one view
// (floor/view.h), one file each:
//
//   /                     page_floor.cc        runs, units and yield per day, the failure modes
//   /latest               page_latest.cc       the latest runs (shown in the floor's page, refreshing)
//   /units/{serial}       page_unit.cc         a board's runs and its identification across them
//   /runs/{id}            page_run.cc          one run: phases, measurements, error lines, logs
//   /measurements         page_measurements.cc every measurement's name
//   /measurements/{name}  page_measurement.cc  one measurement's histogram, control chart, capability
//   /stations             page_stations.cc     every station's last delivery and today
//
// Each throws PageError 404 for a run, board or measurement the floor
// does not hold.
#ifndef FLOOR_PAGES_H
#define FLOOR_PAGES_H

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "floor/page.h"
#include "floor/store.h"
#include "floor/view.h"

namespace shopfloor {

Page floor_page(Store& store, const View& v);
Page latest_page(Store& store, const View& v);
Page unit_page(Store& store, const View& v, const std::string& serial);
Page run_page(Store& store, const View& v, int64_t id);
Page measurements_page(Store& store, const View& v);
Page measurement_page(Store& store, const View& v, const std::string& name);
Page stations_page(Store& store, const View& v, std::chrono::minutes silent_after);

// The run's JUnit XML (record/junit.h), from its record as the store
// gives it (record::from_json).
std::string junit_of(const nlohmann::json& run);

// How many runs the latest runs show, and the newest values a
// measurement's page draws.
inline constexpr int kLatestRuns = 20;
inline constexpr int kMeasurementPoints = 500;

}  // namespace shopfloor

#endif
