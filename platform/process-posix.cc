/*
 * Ends the process through the C library's immediate exit.
 */
#include "platform/process.h"

#include <cstdlib>

void endProcessAtOnce(int code) {
    // wait() gives the parent only the low 8 bits: 256 reads as 0.
    std::_Exit(code);
}
