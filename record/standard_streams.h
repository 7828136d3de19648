// The standard streams as the tool finds them.  A descriptor 0, 1 or 2
// that is closed would be taken by the first file opened (a log, an
// output), and what is meant for the console would go into that file; so
// they are made open first, and a standard output that was closed is
// known, so that writing to it is an error rather than silence.
#ifndef RECORD_STANDARD_STREAMS_H
#define RECORD_STANDARD_STREAMS_H

namespace record {

// Call before any file is opened.  Makes standard input, output and error
// open (a closed one on the null device) and says whether standard
// output was open.
bool standard_output_was_open();

}  // namespace record

#endif
