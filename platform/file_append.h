// Appending text to a file whole or not at all, so that a file that cannot
// take a text (a full disk, a file size limit, a write error) never keeps
// a part of it.  Texts have "\n" line ends; on Windows each goes into the
// file as CR LF, as a text-mode stream would write it, and no other byte
// changes.
#ifndef PLATFORM_FILE_APPEND_H
#define PLATFORM_FILE_APPEND_H

#include <cstddef>
#include <string>

struct AppendFile;

// Opens `name` for appending (and reading), creating it when it does not
// exist; null when it cannot be opened, with the system's reason in `why`.
AppendFile* openForAppend(const char* name, std::string& why);

// Appends the `length` bytes of `text` at the end of the file: all of them,
// or none, the file cut back to its size before the append.  false when
// they could not all be written, with the system's reason in `why`.
bool appendWhole(AppendFile* file, const char* text, std::size_t length, std::string& why);

void closeAppendFile(AppendFile* file);

#endif
