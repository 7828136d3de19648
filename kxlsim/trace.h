// The call trace: with KXLSIM_TRACE naming a file, every driver call appends
// one line as it returns, e.g.
//     KXL_open(1, 0, 0) = 257
//     KXL_peek(257, 0, 0x80000010) = 0x1020300
//     KXL_getMsg(257, 0, buf, &16, -1) = 0
// Integers are decimal; addresses, offsets, peek/poke values and control
// codes are hex with 0x; strings are quoted; pointers read `buf` (or 0 when
// null); a size (or capture mode) passed by pointer reads &N with the value
// passed in.
//
// With KXLSIM_CALLS naming a file, every call also appends a line to that
// call log as it begins and another as it returns, each with the number of
// the thread that made it (1 for the first thread that called the library,
// 2 for the next one, ...):
//     1 > KXL_readFIFO
//     2 > KXL_close
//     2 < KXL_close
//     1 < KXL_readFIFO
// so that a test can see which calls began after another one began.
//
// A line is in the trace file once its call has returned, with one
// exception: the line of a data transfer (the calls that move the test
// data, tens of thousands in a run) may wait, up to 2 ms, until the next
// call of another kind begins, 64 KB of lines wait, the trace closes or
// the process exits.  A call that may wait long (for a message, a signal)
// thus finds every line before it in the file, and a run writes the trace
// in large pieces, not a system call a line, each holding whole lines (the
// runs of several boards may append to one trace).  A process killed at
// once (SIGKILL) may lose the transfers' lines of its last 2 ms.
#ifndef KXLSIM_TRACE_H
#define KXLSIM_TRACE_H

#include <cstdint>
#include <string>

namespace kxlsim {

class TraceCall {
public:
    // Opens the trace file on the first call (or the first after
    // KXL_cleanup closed it).
    enum class Kind { kControl, kTransfer };
    explicit TraceCall(const char* function, Kind kind = Kind::kControl);
    // The call's return in the call log.
    ~TraceCall();
    TraceCall(const TraceCall&) = delete;
    TraceCall& operator=(const TraceCall&) = delete;

    TraceCall& dec(std::int64_t value);
    TraceCall& hex(std::uint32_t value);
    TraceCall& ptr(const void* pointer);
    TraceCall& str(const char* text);
    TraceCall& size_in(const std::uint32_t* size);

    // Writes the line with its result and hands the result back.
    std::int32_t result(std::int32_t value);
    std::uint32_t result_hex(std::uint32_t value);

private:
    void arg(const std::string& text);
    void finish(const std::string& result);

    const char* function_;
    const Kind kind_;
    bool active_;
    bool first_ = true;
    std::string line_;
};

// Closes the trace file (after KXL_cleanup's line); the next call reopens it.
void trace_close();

}  // namespace kxlsim

#endif  // KXLSIM_TRACE_H
