// The test selection file: which selectable tests a board's run skips.
#ifndef RUN_SELECTION_H
#define RUN_SELECTION_H

#include <cstdint>
#include <cstdio>

// The selection file of a board number: "check2.cfg" to "check8.cfg", else
// "check1.cfg".  `name` holds at least 16 bytes.
void selectionFileName(int32_t board, char* name);

// What the selection file says of a test, and the errors the run counts
// for asking it.
struct TestSelection {
    bool skipped;
    int32_t errors;
};

// Asks the board's selection file about the test with the upper-case key
// `key` of `keyLength` characters.  A file that cannot be opened or read
// through (a directory in its place) is warned about on all three
// channels, skips the test and gives one error.
TestSelection selectTest(const char* key, int keyLength);

// The lookup itself, on an open file: 0 run, -1 skip.  A read error ends
// it as the end of the file would; ferror(file) tells.
int lookUpTestSetting(FILE* file, const char* key, int keyLength);

#endif
