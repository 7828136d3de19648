#include "kxlsim/trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace kxlsim {

namespace {

struct TraceFile {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool opened = false;  // KXLSIM_TRACE and KXLSIM_CALLS were looked at
    // The call log stays open when the trace closes, so that calls made
    // after KXL_cleanup appear in it; it changes only with KXLSIM_CALLS.
    std::FILE* calls = nullptr;
    std::string calls_path;
    // Transfers' lines wait in the file's buffer at most this long: the
    // flusher writes them out when no other call has done so meanwhile
    // (the run may wait for a key after a transfer).
    static constexpr auto kTransferLineWait = std::chrono::milliseconds(2);
    // The file's buffer (the library's own: given none, the C library
    // takes a buffer of its own size), and the bytes in it: a line that
    // would not fit is written after the lines before it are, so that each
    // write holds whole lines (several runs may append to one trace, a
    // rack's boards tested at once).
    static constexpr std::size_t kBufferBytes = 1 << 16;
    char buffer[kBufferBytes];
    std::size_t buffered = 0;
    bool transfer_lines_waiting = false;
    std::condition_variable transfer_line_written;
    bool flusher_started = false;
};

// Never destroyed: a call may still return during process exit.
TraceFile& trace_file() {
    static TraceFile* file = new TraceFile;
    return *file;
}

// trace_file().mutex held.  The lines in the buffer into the file.
void flush(TraceFile& t) {
    if (t.file) std::fflush(t.file);
    t.buffered = 0;
    t.transfer_lines_waiting = false;
}

// Lives as long as the process, waiting while no transfer's line waits.
void flusher(TraceFile& t) {
    std::unique_lock lock(t.mutex);
    for (;;) {
        t.transfer_line_written.wait(lock, [&] { return t.transfer_lines_waiting; });
        t.transfer_line_written.wait_for(lock, TraceFile::kTransferLineWait);
        flush(t);
    }
}

// trace_file().mutex held.
void open_call_log(TraceFile& t) {
    const char* given = std::getenv("KXLSIM_CALLS");
    const std::string path = given ? given : "";
    if (path == t.calls_path) return;
    if (t.calls) std::fclose(t.calls);
    t.calls = nullptr;
    t.calls_path = path;
    if (path.empty()) return;
    t.calls = std::fopen(path.c_str(), "a");
    if (!t.calls)
        std::fprintf(stderr,
                     "kxlsim: cannot open the call log '%s': %s; calls are not logged "
                     "(set KXLSIM_CALLS to a writable file)\n",
                     path.c_str(), std::strerror(errno));
}

// trace_file().mutex held.
bool open_if_needed(TraceFile& t) {
    if (!t.opened) {
        t.opened = true;
        open_call_log(t);
        const char* path = std::getenv("KXLSIM_TRACE");
        if (path && *path) {
            t.file = std::fopen(path, "a");
            if (t.file) std::setvbuf(t.file, t.buffer, _IOFBF, TraceFile::kBufferBytes);
            if (t.file && !t.flusher_started) {
                t.flusher_started = true;
                std::thread(flusher, std::ref(t)).detach();
            }
            if (!t.file)
                std::fprintf(stderr,
                             "kxlsim: cannot open the trace file '%s': %s; calls are not traced "
                             "(set KXLSIM_TRACE to a writable file)\n",
                             path, std::strerror(errno));
        }
    }
    return t.file != nullptr;
}

int thread_number() {
    static std::atomic<int> next{1};
    // initial-exec: see set_timer_slack()
    [[gnu::tls_model("initial-exec")]] thread_local const int number = next++;
    return number;
}

// trace_file().mutex held.  One line of the call log: `mark` is '>' as the
// call begins, '<' as it returns.
void log_call(TraceFile& t, char mark, const char* function) {
    if (!t.calls) return;
    std::fprintf(t.calls, "%d %c %s\n", thread_number(), mark, function);
    std::fflush(t.calls);
}

std::string hex_text(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

TraceCall::TraceCall(const char* function, Kind kind) : function_(function), kind_(kind), line_(function) {
    TraceFile& t = trace_file();
    std::lock_guard lock(t.mutex);
    active_ = open_if_needed(t);
    if (active_ && kind_ == Kind::kControl) flush(t);  // the transfers' lines before it
    log_call(t, '>', function_);
    line_ += '(';
}

TraceCall::~TraceCall() {
    TraceFile& t = trace_file();
    std::lock_guard lock(t.mutex);
    log_call(t, '<', function_);
}

void TraceCall::arg(const std::string& text) {
    if (!active_) return;
    if (!first_) line_ += ", ";
    first_ = false;
    line_ += text;
}

TraceCall& TraceCall::dec(std::int64_t value) {
    if (active_) arg(std::to_string(value));
    return *this;
}

TraceCall& TraceCall::hex(std::uint32_t value) {
    if (active_) arg(hex_text(value));
    return *this;
}

TraceCall& TraceCall::ptr(const void* pointer) {
    arg(pointer ? "buf" : "0");
    return *this;
}

TraceCall& TraceCall::str(const char* text) {
    if (!active_) return *this;
    if (!text) {
        arg("0");
        return *this;
    }
    std::string quoted = "\"";
    for (const char* c = text; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\') {
            quoted += '\\';
            quoted += *c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            quoted += escaped;
        } else {
            quoted += *c;
        }
    }
    arg(quoted + "\"");
    return *this;
}

TraceCall& TraceCall::size_in(const std::uint32_t* size) {
    if (active_) arg(size ? "&" + std::to_string(*size) : "0");
    return *this;
}

void TraceCall::finish(const std::string& result) {
    TraceFile& t = trace_file();
    std::lock_guard lock(t.mutex);
    if (!active_ || !open_if_needed(t))  // reopened if KXL_cleanup closed it meanwhile
        return;
    const std::string line = line_ + ") = " + result + "\n";
    if (t.buffered + line.size() > TraceFile::kBufferBytes) flush(t);
    std::fwrite(line.data(), 1, line.size(), t.file);
    t.buffered += line.size();
    if (kind_ == Kind::kControl) {
        flush(t);
    } else if (!t.transfer_lines_waiting) {
        t.transfer_lines_waiting = true;
        t.transfer_line_written.notify_one();
    }
}

std::int32_t TraceCall::result(std::int32_t value) {
    finish(std::to_string(value));
    return value;
}

std::uint32_t TraceCall::result_hex(std::uint32_t value) {
    finish(hex_text(value));
    return value;
}

void trace_close() {
    TraceFile& t = trace_file();
    std::lock_guard lock(t.mutex);
    flush(t);
    if (t.file) std::fclose(t.file);
    t.file = nullptr;
    t.opened = false;
}

}  // namespace kxlsim
