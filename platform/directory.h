// The current directory, which the DSP program loader changes for the
// moment of a load.
#ifndef PLATFORM_DIRECTORY_H
#define PLATFORM_DIRECTORY_H

// The folder of the DSP programs, relative to the start directory.
extern const char kDspProgramDirectory[];

struct SavedDirectory;

// Remembers the current directory, whatever the length of its path; null
// when it cannot be remembered.
SavedDirectory* saveCurrentDirectory();

// Makes `path` the current directory: 0, or -1 when that fails.
int changeDirectory(const char* path);

// Makes the remembered directory current again and forgets it: 0, or -1
// when that fails (or nothing was remembered).
int restoreDirectory(SavedDirectory* saved);

#endif
