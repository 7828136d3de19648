// What a run that did not pass failed with, as the outputs name it: the
// phase, the first failure's text and its kind (the failure mode that the
// summary counts).  Read from the phases' outcomes, error lines and
// measurements judged by limits.
#ifndef RECORD_RUN_FAILURE_H
#define RECORD_RUN_FAILURE_H

#include <string>

#include "record/record.h"

namespace record {

struct RunFailure {
    // The first phase in run order that failed, else the one the run ended
    // in without a verdict; empty when no phase tells.
    std::string phase;
    // Its first error line (a heading with its detail, see first_problem),
    // else its first measurement outside its limits, else why the run did
    // not pass.  Empty for a run that passed.
    std::string text;
    // The failure mode: the phase and the first error line with every
    // number in it as '#' ("sdram: ### ОШИБКА: адрес #: # != #"), or the
    // measurement outside its limits ("host_exchange: host_port_write below
    // its min").
    std::string kind;
};

RunFailure failure_of(const RunRecord& r);

// A phase's first problem: its first error line, with the next error line
// when that one is its detail (a heading ending in ':' followed at once, in
// the same log, by the line it announces: "### ОШИБКА: слишком большое время
// выполнения: ### 11504 тактов > 11737 тактов пpоцессоpа."); else its first
// measurement outside its limits; else "the phase failed".
std::string first_problem(const Phase& p);

// "host_port_write = 12.5 MB/s (limits min 20 max 100, OUTSIDE)".
std::string measurement_text(const Measurement& m);

// Whether the measurement was judged outside its limits.
inline bool outside_limits(const Measurement& m) {
    return m.within_limits && !*m.within_limits;
}

}  // namespace record

#endif
