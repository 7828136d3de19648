// Loading and starting the DSP test programs of ./dsp_app.
#ifndef ACCESS_LOADER_H
#define ACCESS_LOADER_H

#include <cstdint>

// Loads the program `fileName` from the DSP program folder onto the board
// `handle` and starts it with `startArgument`.  The folder is the current directory
// only for the moment of the load.  With `reportDirectoryErrors` a failed
// change of directory is shown on the console and waits for a key.
// 0 when the program runs; else the negative status of the load, and
// nothing was started.
int loadDspProgram(int32_t handle, const char* fileName, int32_t startArgument, int reportDirectoryErrors);

#endif
