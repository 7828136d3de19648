// Runs' records as JUnit XML, as Jenkins and GitLab read it: <testsuites>
// with one <testsuite> per run (named by board number and serial number),
// one <testcase> per phase, <failure> with the phase's error lines,
// <skipped/> for a phase switched off.
#ifndef RECORD_JUNIT_H
#define RECORD_JUNIT_H

#include <ostream>
#include <vector>

#include "record/record.h"

namespace record {

void write_junit(const std::vector<run_record>& runs, std::ostream& out);

}  // namespace record

#endif
