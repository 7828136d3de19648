/*
 * Treats a single value as a sum of one and merges it, so the same arithmetic serves single values
 * and whole sums.
 */
#include "floor/moments.h"

#include <algorithm>
#include <cmath>

namespace shopfloor {

void Moments::add(double x) {
    Moments one;
    one.n = 1;
    one.mean = one.min = one.max = x;
    merge(one);
}

void Moments::merge(const Moments& o) {
    if (o.n == 0) return;
    if (n == 0) {
        *this = o;
        return;
    }
    // Mean and m2 need the old counts, so n changes last. Values 2, 2 merged with 5: delta 3, mean
    // 2 + 3 * 1 / 3 = 3, m2 grows by 9 * 2 * 1 / 3 = 6.
    const double total = static_cast<double>(n + o.n);
    const double delta = o.mean - mean;
    mean += delta * static_cast<double>(o.n) / total;
    m2 += o.m2 + delta * delta * static_cast<double>(n) * static_cast<double>(o.n) / total;
    min = std::min(min, o.min);
    max = std::max(max, o.max);
    n += o.n;
}

double Moments::sigma() const {
    return n < 2 ? 0 : std::sqrt(std::max(m2, 0.0) / static_cast<double>(n - 1));
}

}  // namespace shopfloor
