// The current directory on Windows, remembered in its wide form: _wgetcwd
// allocates a buffer of the path's own length, so no path length can
// overflow anything, and no character is lost to the ANSI code page.
#include "platform/directory.h"

#include <direct.h>
#include <stdlib.h>

const char kDspProgramDirectory[] = ".\\dsp_app";

struct SavedDirectory {
    wchar_t* path;
};

SavedDirectory* saveCurrentDirectory() {
    wchar_t* path = _wgetcwd(nullptr, 0);
    if (path == nullptr) return nullptr;
    return new SavedDirectory{path};
}

int changeDirectory(const char* path) {
    return _chdir(path) == 0 ? 0 : -1;
}

int restoreDirectory(SavedDirectory* saved) {
    if (saved == nullptr) return -1;
    const int result = _wchdir(saved->path) == 0 ? 0 : -1;
    free(saved->path);
    delete saved;
    return result;
}
