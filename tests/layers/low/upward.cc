// A lower layer's file that includes a header of the layer above it.
#include "high/top.h"
#include "low/base.h"
