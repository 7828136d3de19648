/*
 * Turns the two path macros of the build into constants that other files link against.
 */
#include "tests/e2e/source_paths.h"

const char* const kBuildDir = KTR_BUILD_DIR;
const char* const kSourceDir = KTR_SOURCE_DIR;
