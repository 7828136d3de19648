// A summary of many runs: summary.csv (one row per run: board, serial, date,
// outcome, each phase's outcome, each measurement) and summary.html (one
// self-contained page, no scripts, no network: the yield, failures by phase,
// and for each rate its spread over the boards with the limits drawn).
//
// Runs are added one at a time and only their summary rows are kept, so the
// memory does not grow with the runs beyond those rows.
#ifndef RECORD_SUMMARY_H
#define RECORD_SUMMARY_H

#include <filesystem>
#include <memory>

#include "record/limits.h"
#include "record/record.h"

namespace record {

class Summary {
public:
    Summary();
    ~Summary();
    Summary(const Summary&) = delete;
    Summary& operator=(const Summary&) = delete;

    void add(const RunRecord& r);
    // Writes summary.csv and summary.html into `outdir` (created if need
    // be); the limits, if any, are drawn on the plots.
    void write(const std::filesystem::path& outdir, const Limits& l) const;

private:
    struct Rows;
    std::unique_ptr<Rows> rows_;
};

}  // namespace record

#endif
