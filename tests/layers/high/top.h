// A higher layer's header, which may include the lower one.
#include "low/base.h"
