// Standard input, output and error kept in their places: a file the run
// opens must never become one of them.
#ifndef PLATFORM_STANDARD_STREAMS_H
#define PLATFORM_STANDARD_STREAMS_H

// Opens the null device in place of each of standard input, output and
// error that the process was started without (a closed descriptor on
// POSIX, a missing or invalid standard handle on Windows): for reading in
// place of standard input, which then reads as at its end, for writing in
// place of the other two, which then take and drop what is written.  So no
// file opened afterwards takes their place, and the keyboard never reads
// a log.  For the very start of the process, before anything else is
// opened.  Says whether standard output was there (a program whose output
// is its answer treats writing to the null device in its place as an
// error).
bool openStandardStreams();

#endif
