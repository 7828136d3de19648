// The lifetime lock on Windows: LockFileEx on a handle that stays open
// until the process ends.  Windows locks are mandatory for the range they
// cover, so the lock covers one byte far beyond the end any file can have:
// every read and write of the file, this process's appends included, stays
// outside it.  The handle shares reading, writing and deleting, so it
// hinders no other open of the file.
#include "platform/file_lock.h"

#include <windows.h>

namespace {

// The locked byte: offset 2^63 - 2.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

FileLock lockForLifetime(const char* name) {
    const HANDLE handle =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileLock::NotPossible;
    OVERLAPPED at = {};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return FileLock::Taken;  // the handle stays open: it holds the lock
    const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(handle);
    return held ? FileLock::HeldElsewhere : FileLock::NotPossible;
}
