#include "kxlsim/trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace kxlsim {

namespace {

// The waiting lines are written once they hold this much.
constexpr std::size_t kWaitingBytes = 1 << 16;

struct TraceFile {
    std::mutex mutex;
    // Unbuffered: the lines that wait are in `waiting`, never in the
    // stream's own buffer, which the C library writes out at exit without
    // taking the stream's lock; beside a write of the flusher's, that put
    // the same lines into the file twice.
    std::FILE* file = nullptr;
    std::string waiting;
    bool opened = false;  // KXLSIM_TRACE and KXLSIM_CALLS were looked at
    // The call log stays open when the trace closes, so that calls made
    // after KXL_cleanup appear in it; it changes only with KXLSIM_CALLS.
    std::FILE* calls = nullptr;
    std::string calls_path;
    // Transfers' lines wait in `waiting` at most this long: the
    // flusher writes them out when no other call has done so meanwhile
    // (the run may wait for a key after a transfer).
    static constexpr auto kTransferLineWait = std::chrono::milliseconds(2);
    bool transfer_lines_waiting = false;
    std::condition_variable transfer_line_written;
    bool flusher_started = false;
    // Set once the process exits (or the library is unloaded): every line
    // is written as its call returns.
    bool exiting = false;
};

// Never destroyed: a call may still return during process exit.
TraceFile& trace_file() {
    static TraceFile* file = new TraceFile;
    return *file;
}

// trace_file().mutex held: the lines waiting, into the file.
void write_waiting(TraceFile& t) {
    if (t.file && !t.waiting.empty()) std::fwrite(t.waiting.data(), 1, t.waiting.size(), t.file);
    t.waiting.clear();
    t.transfer_lines_waiting = false;
}

// Lives as long as the process, waiting while no transfer's line waits.
void flusher(TraceFile& t) {
    std::unique_lock lock(t.mutex);
    for (;;) {
        t.transfer_line_written.wait(lock, [&] { return t.transfer_lines_waiting; });
        t.transfer_line_written.wait_for(lock, TraceFile::kTransferLineWait);
        write_waiting(t);
    }
}

// At exit (the static objects' end, before the C library's own end of its
// streams), the lines waiting are written and the later ones at once.  A
// thread that exit has already stopped (Windows ends the other threads
// first) may hold the lock: then, after a moment, its lines are left.
struct WrittenAtExit {
    ~WrittenAtExit() {
        TraceFile& t = trace_file();
        std::unique_lock lock(t.mutex, std::defer_lock);
        for (int waited_ms = 0; !lock.try_lock(); ++waited_ms) {
            if (waited_ms == 100) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        write_waiting(t);
        t.exiting = true;
    }
} written_at_exit;

// trace_file().mutex held.
void open_call_log(TraceFile& t) {
    const char* given = std::getenv("KXLSIM_CALLS");
    const std::string path = given ? given : "";
    // The path is remembered even if opening it fails, so an unchanged bad path is not tried or
    // reported again.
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
            if (t.file) std::setvbuf(t.file, nullptr, _IONBF, 0);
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
    // Threads are numbered from 1 in the order of their first call log line, since log_call asks
    // for the number only when that log is open.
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
    // Flushed per line, so a call that hangs or crashes still leaves its '>' mark in the file.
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
    if (active_ && kind_ == Kind::kControl) write_waiting(t);  // the transfers' lines before it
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
    // Only null or not null is recorded, so the text does not vary with addresses from run to run.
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
        // As a signed char, a byte from 0x80 up would be negative and pass the test for control
        // characters; unsigned, it is copied as it stands. A newline becomes \x0a, which keeps the
        // call on one line.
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
    // Reads the size at this moment, so it must be called before the driver stores a new one
    // there. A size of 12 is shown as &12.
    if (active_) arg(size ? "&" + std::to_string(*size) : "0");
    return *this;
}

void TraceCall::finish(const std::string& result) {
    TraceFile& t = trace_file();
    std::lock_guard lock(t.mutex);
    if (!active_ || !open_if_needed(t))  // reopened if KXL_cleanup closed it meanwhile
        return;
    t.waiting += line_;
    t.waiting += ") = ";
    t.waiting += result;
    t.waiting += '\n';
    if (kind_ == Kind::kControl || t.exiting || t.waiting.size() >= kWaitingBytes) {
        write_waiting(t);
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
    write_waiting(t);
    if (t.file) std::fclose(t.file);
    t.file = nullptr;
    t.opened = false;
}

}  // namespace kxlsim
