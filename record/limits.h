// Limits for the measurements: a TOML file of min/max per measurement name,
//
//     [host_port_write]
//     min = 20.0
//
//     [fft_cycles]
//     max = 12000
//
//     [sdram_size]
//     min = 4194304
//     optional = true     # boards without SDRAM pass without it
//
// The utility never judges a rate; the test floor does, with these.  A
// measurement a limit names must be in the run's record unless the limit
// is optional: a run without it fails, saying why it is missing.
#ifndef RECORD_LIMITS_H
#define RECORD_LIMITS_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "record/record.h"

namespace record {

struct Bounds {
    std::optional<double> min, max;
    bool optional = false;  // a run without the measurement is not failed for it
};

// Measurement name -> its bounds.
using Limits = std::map<std::string, Bounds>;

// Reads a limits file; throws std::runtime_error naming the file, the line
// and what is wrong (an unknown measurement name, a bound that is no number
// or nan, min above max, optional not true or false).
Limits load_limits(const std::filesystem::path& file);

// Applies the limits to a record: each measurement with bounds gets them and
// its verdict; one outside fails its phase and the record.  A limit whose
// measurement the run lacks adds it, not measured (value NaN, with why),
// and fails its phase and the record too, unless the limit is optional or
// the run never reached the phase (an interrupted run stays ABORTED).
void apply_limits(const Limits& l, RunRecord& r);

}  // namespace record

#endif
