// A measurement's capability against its limits, and how an individuals
// control chart marks a value.
//
//   Cp  = (upper - lower) / 6σ                    both limits only
//   Cpk = min(upper - mean, mean - lower) / 3σ    with one limit: from that side
// Neither for fewer than two values or σ = 0.
#ifndef FLOOR_CAPABILITY_H
#define FLOOR_CAPABILITY_H

#include <cstdint>
#include <optional>

namespace shopfloor {

struct Capability {
    std::optional<double> cp, cpk;
};

Capability capability_of(int64_t n, double mean, double sigma, std::optional<double> lower,
                         std::optional<double> upper);

// A value on the chart: within, outside mean ± 3σ (the process moved),
// outside its limits (the board failed; this first).
enum class Mark { within, outside_band, outside_limits };
Mark mark_of(double value, double mean, double sigma, std::optional<double> lower,
             std::optional<double> upper);

}  // namespace shopfloor

#endif
