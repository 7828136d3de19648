// The standard handles on Windows.  A process may be started without them
// (GetStdHandle gives NULL), with INVALID_HANDLE_VALUE, or with the value
// of a handle its parent has since closed, which the next file the run
// opens, a log or its lock, can be given: the keyboard, which reads
// standard input's handle when it is no console, would then read that
// file, and the console would write into it.  Each such handle is
// replaced by the null device, as are the runtime's descriptors 0 to 2
// standing on it.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// A handle that stands for an open object (a console, a pipe, a file, a
// device): GetFileType fails on a closed or invalid one.
bool isValid(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

struct Standard {
    DWORD handle;
    int fd;
    DWORD access;
    int flags;
};

}  // namespace

bool openStandardStreams() {
    bool outputWasOpen = true;
    const Standard standards[] = {
        {STD_INPUT_HANDLE, 0, GENERIC_READ, _O_RDONLY | _O_BINARY},
        {STD_OUTPUT_HANDLE, 1, GENERIC_WRITE, _O_WRONLY | _O_TEXT},
        {STD_ERROR_HANDLE, 2, GENERIC_WRITE, _O_WRONLY | _O_TEXT},
    };
    for (const Standard& standard : standards) {
        if (isValid(GetStdHandle(standard.handle))) continue;
        if (standard.handle == STD_OUTPUT_HANDLE) outputWasOpen = false;
        const HANDLE null = CreateFileA("NUL", standard.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (null == INVALID_HANDLE_VALUE) continue;
        SetStdHandle(standard.handle, null);
        // The runtime's descriptor on a handle of its own, so that closing
        // one leaves the other; _dup2 points the descriptor there (and,
        // in a console program, sets the standard handle to its copy).
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), null, GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), standard.flags);
        if (fd < 0) {
            CloseHandle(copy);
            continue;
        }
        if (fd != standard.fd) {
            _dup2(fd, standard.fd);
            _close(fd);
        }
    }
    return outputWasOpen;
}
