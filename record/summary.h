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

class summary {
public:
    summary();
    ~summary();
    summary(const summary&) = delete;
    summary& operator=(const summary&) = delete;

    void add(const run_record& r);
    // Writes summary.csv and summary.html into `outdir` (created if need
    // be); the limits, if any, are drawn on the plots.
    void write(const std::filesystem::path& outdir, const limits& l) const;

private:
    struct rows;
    std::unique_ptr<rows> rows_;
};

}  // namespace record

#endif
