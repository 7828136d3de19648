// A lock on a file that a process holds for the rest of its life: the
// operating system ends it when the process ends, however it ends.  It
// stops another process from taking the same lock, and nothing else: the
// file may still be opened, written, truncated, closed and deleted, by
// this process and by others.
#ifndef PLATFORM_FILE_LOCK_H
#define PLATFORM_FILE_LOCK_H

enum class FileLock {
    Taken,          // held by this process from now on
    HeldElsewhere,  // another process holds it
    NotPossible,    // the file cannot be opened (or locked) at all
};

// Locks the file `name`, creating it empty when it does not exist.
FileLock lockForLifetime(const char* name);

#endif
