// A measurement's values summed up so that sums can be merged: how many,
// their mean, the sum of squared differences from the mean (M2), their
// extremes.  A value is added by Welford's update, two sums are merged by
// Chan's formula: both numerically stable, where sum(x^2) - n*mean^2 is not
// (values far from zero with a small spread).
#ifndef FLOOR_MOMENTS_H
#define FLOOR_MOMENTS_H

#include <cstdint>

namespace shopfloor {

struct Moments {
    int64_t n = 0;
    double mean = 0, m2 = 0, min = 0, max = 0;

    void add(double x);
    void merge(const Moments& o);
    // The sample standard deviation, 0 for fewer than two values.
    double sigma() const;
};

}  // namespace shopfloor

#endif
