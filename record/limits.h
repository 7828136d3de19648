// Limits for the measurements: a TOML file of min/max per measurement name,
//
//     [host_port_write]
//     min = 20.0
//
//     [fft_cycles]
//     max = 11000
//
// The utility never judges a rate; the test floor does, with these.
#ifndef RECORD_LIMITS_H
#define RECORD_LIMITS_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "record/record.h"

namespace record {

struct bounds {
    std::optional<double> min, max;
};

// Measurement name -> its bounds.
using limits = std::map<std::string, bounds>;

// Reads a limits file; throws std::runtime_error naming the file, the line
// and what is wrong (an unknown measurement name, a bound that is no number,
// min above max).
limits load_limits(const std::filesystem::path& file);

// Applies the limits to a record: each measurement with bounds gets them and
// its verdict; one outside fails its phase and (a run that would pass) the
// record.
void apply_limits(const limits& l, run_record& r);

}  // namespace record

#endif
