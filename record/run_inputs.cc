/*
 * Finds the inputs whose runs another input already brings, by resolving every path first and then
 * comparing each with all the others.
 */
#include "record/run_inputs.h"

#include <algorithm>

#include "record/files.h"

namespace record {

namespace fs = std::filesystem;

// weakly_canonical accepts a path whose tail does not exist.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p : r;
}

namespace {

// Whether `inner` lies below the folder `outer`.
bool inside(const fs::path& inner, const fs::path& outer) {
    // Compared by whole components, so /data/run10 is not inside /data/run1; a path is not inside
    // itself.
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

}  // namespace

DistinctInputs distinct(const std::vector<fs::path>& inputs, bool searched) {
    DistinctInputs out;
    std::vector<fs::path> real;
    real.reserve(inputs.size());
    for (const fs::path& p : inputs) real.push_back(resolved(p));
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string why;
        for (size_t j = 0; j < inputs.size() && why.empty(); ++j) {
            if (j == i) continue;
            // Only the later of two equal names gets a reason, so the first still counts.
            if (real[j] == real[i]) {
                if (j < i) why = "the same as " + utf8_of(inputs[j]) + ", given before it";
            } else if (searched && inside(real[i], real[j])) {
                // A file given as input has nothing below it.
                std::error_code ec;
                if (fs::is_directory(real[j], ec))
                    why = "inside " + utf8_of(inputs[j]) + ", which is searched";
            }
        }
        out.counted_elsewhere.push_back(why.empty() ? why : why + "; its runs are counted once");
    }
    return out;
}

}  // namespace record
