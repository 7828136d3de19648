#include "run/globals.h"

int32_t boardNumber = 1;
int continuousMode = 0;
int32_t errorCount = 0;
