// The run's own state: its options and the errors it counts for the verdict.
#ifndef RUN_GLOBALS_H
#define RUN_GLOBALS_H

#include <cstdint>

extern int32_t boardNumber;  // -B<n>; 1 by default
extern int continuousMode;   // -C
extern int32_t errorCount;   // errors found, for the verdict

#endif
