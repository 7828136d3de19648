// The board's configuration: dual-port memory and SDRAM.
#ifndef ACCESS_CONFIG_CHECK_H
#define ACCESS_CONFIG_CHECK_H

#include "access/session.h"

// Probes the dual-port memory, runs csdram.ldr to find the SDRAM, reports
// both and sets the session's SDRAM size (and, with SDRAM, its clock to 250
// or 300 MHz: another clock is taken for 300).  0 after the check; -1 when
// csdram.ldr cannot be loaded.
int boardConfigCheck(Session& session);

#endif
