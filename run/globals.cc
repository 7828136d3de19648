/*
 * Defines the run's shared state with its starting values.
 */
#include "run/globals.h"

#include "messages/log_names.h"

int32_t boardNumber = kDefaultBoardNumber;
int continuousMode = 0;
int32_t errorCount = 0;
