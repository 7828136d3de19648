// The folders the tests find the built programs and the sources in.  Only
// source_paths.cc is compiled with them, so that every other test file
// compiles alike in any clone and comes from the compiler cache there.
#ifndef TESTS_E2E_SOURCE_PATHS_H
#define TESTS_E2E_SOURCE_PATHS_H

extern const char* const kBuildDir;   // the build's folder (ktr620test, the other programs)
extern const char* const kSourceDir;  // the clone's root (dsp_app/, docs/, build-win/)

#endif  // TESTS_E2E_SOURCE_PATHS_H
