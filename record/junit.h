// Runs' records as JUnit XML, as Jenkins and GitLab read it: <testsuites>
// with one <testsuite> per run (named by board number, serial number and
// start, so that every run's name is its own), one <testcase> per phase,
// <failure> with the phase's error lines, <skipped/> for a phase switched
// off.
//
// Written run by run: each run's suite goes out as the run is read, so
// that the memory does not grow with the runs.
#ifndef RECORD_JUNIT_H
#define RECORD_JUNIT_H

#include <cstddef>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "record/record.h"

namespace record {

class JunitWriter {
public:
    // `go_back`: whether `out` may be sought back into to write the totals
    // into the document's head (a file of its own; not standard output,
    // which may be a pipe or a file opened to append to).
    explicit JunitWriter(std::ostream& out, bool go_back = true) : out_(out), go_back_(go_back) {}
    // Writes the run's <testsuite> (the document's head before the first).
    void add(const RunRecord& r);
    // Ends the document.  The totals of <testsuites> are written into its
    // head when the output may go back to it; otherwise they stand in each
    // <testsuite> only, which is what Jenkins and GitLab add up.
    void finish();
    std::size_t runs() const { return runs_; }

private:
    void head();
    std::ostream& out_;
    bool go_back_;
    std::streampos totals_at_ = -1;  // where the head's room for the totals begins
    bool head_written_ = false;
    std::size_t runs_ = 0, tests_ = 0, failures_ = 0, errors_ = 0;
    std::unordered_map<std::string, std::size_t> names_;  // each suite name given, and how often
};

// The whole document of `runs` at once.
void write_junit(const std::vector<RunRecord>& runs, std::ostream& out);

}  // namespace record

#endif
