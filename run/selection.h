// The test selection file: which selectable tests a board's run skips.
#ifndef RUN_SELECTION_H
#define RUN_SELECTION_H

#include <cstdint>
#include <cstdio>

// The selection file of a board number: "check2.cfg" to "check8.cfg", else
// "check1.cfg".  `name` holds at least 16 bytes.
void selectionFileName(int32_t board, char* name);

// Asks the board's selection file about the test with the upper-case key
// `key` of `keyLength` characters: 0 when the test is to run, -1 when it is
// to be skipped.  A file that cannot be opened or read through (a directory
// in its place) is warned about on all three channels, counted as an error
// and answers -1.
int isTestSkipped(const char* key, int keyLength);

// The lookup itself, on an open file: 0 run, -1 skip.  A read error ends
// it as the end of the file would; ferror(file) tells.
int lookUpTestSetting(FILE* file, const char* key, int keyLength);

#endif
