// A lower layer's file that includes a header of the layer above it.
#include "low/base.h"
#include "high/top.h"
