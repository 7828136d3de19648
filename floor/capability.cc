/*
 * Rates a measurement against its limits and classifies single values; both functions depend on
 * their arguments alone.
 */
#include "floor/capability.h"

#include <algorithm>
#include <cmath>

namespace shopfloor {

Capability capability_of(int64_t n, double mean, double sigma, std::optional<double> lower,
                         std::optional<double> upper) {
    Capability c;
    // Written as !(sigma > 0) so that NaN is refused too.
    if (n < 2 || !(sigma > 0) || !std::isfinite(mean) || !std::isfinite(sigma)) return c;
    if (lower && upper) {
        c.cp = (*upper - *lower) / (6 * sigma);
        // Limits 4 and 10, mean 6, sigma 0.5: cp is 6 / 3 = 2, cpk is 2 / 1.5 = 1.33.
        c.cpk = std::min(*upper - mean, mean - *lower) / (3 * sigma);
    } else if (upper) {
        c.cpk = (*upper - mean) / (3 * sigma);
    } else if (lower) {
        c.cpk = (mean - *lower) / (3 * sigma);
    }
    return c;
}

Mark mark_of(double value, double mean, double sigma, std::optional<double> lower,
             std::optional<double> upper) {
    if ((lower && value < *lower) || (upper && value > *upper)) return Mark::outside_limits;
    // Exactly 3 sigma away is still within.
    if (sigma > 0 && std::abs(value - mean) > 3 * sigma) return Mark::outside_band;
    return Mark::within;
}

}  // namespace shopfloor
