// The driver library's C interface (protocol/kxl.h) on top of the simulated
// board: handles, the board description, the call trace.
//
// A call takes a shared_ptr to its Board from the handle table and keeps it
// while inside, so KXL_close or KXL_cleanup from another thread can close
// the board under a blocked call: the wait ends, the call returns negative,
// and the Board goes away with the last reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kxlsim/board.h"
#include "kxlsim/description/description.h"
#include "kxlsim/description/rack.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/trace.h"
#include "protocol/kxl.h"
#include "protocol/stream_modes.h"

using namespace kxlsim;

namespace {

// Handle numbers only count up within a session: the first KXL_open returns 257, the next 258,
// even when 257 has been closed in between. A stale handle therefore finds no board instead of
// somebody else's.
constexpr std::int32_t kFirstHandle = 257;
constexpr std::int32_t kFirstService = 1;

// The mutex guards every field below. Calls copy a shared_ptr out under the lock and use the Board
// after letting go of it, so a call that blocks on one board does not hold up calls on others. A
// Board may be referenced from both maps: KXL_close drops the entry in boards, while an entry in
// services stays until KXL_release or KXL_cleanup.
struct Library {
    std::mutex mutex;
    bool initialized = false;
    Rack rack;  // the boards KXL_open may open
    std::map<std::int32_t, std::shared_ptr<Board>> boards;
    // Gains and loses its entries together with boards, under the same lock, so hold() can find a
    // board's delays without touching the Board.
    std::map<std::int32_t, Description> described;  // each open board's description
    std::int32_t next_handle = kFirstHandle;
    std::map<std::int32_t, std::shared_ptr<Board>> services;  // captured stream services
    std::int32_t next_service = kFirstService;
};

// Never destroyed: boards still open at exit are left to the process's end
// rather than torn down under calls that may still be running.
Library& library() {
    // A function-local static is set up exactly once, even when several threads make the first
    // call together.
    static Library* lib = new Library;
    return *lib;
}

// Returns a new reference, so the Board outlives its removal from the table for as long as the
// caller keeps it. Null stands for an unknown handle and for a library that is not initialized. It
// locks the mutex, which is not recursive, so the caller must not hold it.
std::shared_ptr<Board> find_board(std::int32_t handle) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (!lib.initialized) return nullptr;
    auto it = lib.boards.find(handle);
    return it == lib.boards.end() ? nullptr : it->second;
}

// Runs a call on the board behind `handle`; fails for an unknown handle or
// a node other than 0 (the board has one DSP).  No exception leaves the library.
template <class Call>
std::int32_t on_board(std::int32_t handle, std::int32_t node, Call call) {
    try {
        if (node != 0) return kFailed;
        // The lock was held only inside find_board. This local reference is what keeps the Board
        // alive while the call runs, perhaps blocked until its timeout.
        std::shared_ptr<Board> board = find_board(handle);
        return board ? call(*board) : kFailed;
    } catch (...) {
        return kFailed;
    }
}

// Runs a call on the board behind a captured service's handle.
template <class Call>
std::int32_t on_service(std::int32_t service, std::int32_t unit, Call call) {
    try {
        // Services exist only on the stream unit, so another unit fails before the table is
        // searched.
        if (unit != STREAM_UNIT) return kFailed;
        std::shared_ptr<Board> board;
        {
            // The inner scope ends the lock before the board is called. Holding it through the
            // call would stop KXL_close and KXL_cleanup from reaching a board whose service call
            // is waiting.
            Library& lib = library();
            std::lock_guard lock(lib.mutex);
            auto it = lib.services.find(service);
            if (!lib.initialized || it == lib.services.end()) return kFailed;
            board = it->second;
        }
        return call(*board);
    } catch (...) {
        return kFailed;
    }
}

// A call that the board's description says takes a while: `ms` of the
// description of the board open as `handle` (0 for no such board).
void hold(std::int32_t handle, std::uint32_t Description::*ms) {
    std::uint32_t wait = 0;
    {
        Library& lib = library();
        std::lock_guard lock(lib.mutex);
        if (auto it = lib.described.find(handle); it != lib.described.end()) wait = it->second.*ms;
    }
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

// For calls that have no board to look up yet, KXL_init and KXL_open: an exception, such as a
// failed allocation, becomes kFailed instead of crossing the C interface.
template <class Call>
std::int32_t guarded(Call call) {
    try {
        return call();
    } catch (...) {
        return kFailed;
    }
}

}  // namespace

extern "C" {

// Reads and checks the rack before it takes the lock and changes the library only at the end, so a
// failed call leaves the previous state as it was. A repeated successful call replaces the rack
// but keeps the open boards and the handle counters. Both arguments are only traced.
KXL_API int32_t KXL_CALL KXL_init(int32_t mode, int32_t reserved) {
    TraceCall trace("KXL_init");
    trace.dec(mode).dec(reserved);
    return trace.result(guarded([&]() -> std::int32_t {
        Rack rack = default_rack();
        const char* path = std::getenv("KXLSIM_BOARD");
        // A variable that is unset or set to nothing selects the default rack.
        if (path && *path) {
            std::string error;
            std::optional<Rack> read = read_rack(path, error);
            if (!read) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return kFailed;
            }
            rack = std::move(*read);
        }
        // A negative status from the rack is returned unchanged, so a description can make
        // initialization itself fail; the library is then not marked initialized by this call.
        if (rack.init_status() < 0) return rack.init_status();
        Library& lib = library();
        std::lock_guard lock(lib.mutex);
        lib.rack = std::move(rack);
        lib.initialized = true;
        return kOk;
    }));
}

KXL_API int32_t KXL_CALL KXL_displayMode(int32_t mode) {
    TraceCall trace("KXL_displayMode");
    trace.dec(mode);
    // Called before KXL_init: the description is read here for its own
    // key; a description that cannot be read is KXL_init's to report.
    const char* path = std::getenv("KXLSIM_BOARD");
    if (path && *path) {
        std::string error;
        // An unreadable description and a delay of 0 both skip the sleep, and the error text is
        // dropped. The call returns kOk in either case.
        if (std::optional<Description> read = read_description(path, error);
            read && read->driver_display_mode_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(read->driver_display_mode_ms));
    }
    return trace.result(kOk);
}

KXL_API int32_t KXL_CALL KXL_open(int32_t boardNumber, int32_t flags, int32_t reserved) {
    TraceCall trace("KXL_open");
    trace.dec(boardNumber).dec(flags).dec(reserved);
    return trace.result(guarded([&]() -> std::int32_t {
        Library& lib = library();
        // Held to the end of the call: the description pointer leads into lib.rack, which a
        // KXL_init on another thread would replace, and both maps must gain the new handle in one
        // step.
        std::lock_guard lock(lib.mutex);
        if (!lib.initialized) return kFailed;
        const Description* description = lib.rack.board(boardNumber);
        if (!description) return kFailed;  // no board of that number in the PC
        // The description can fix the outcome of opening this board. That status is returned as it
        // is, with no Board made and no handle number used up.
        if (description->open_status) return *description->open_status;
        const std::int32_t handle = lib.next_handle++;
        // The right side is evaluated first, so a Board that fails to construct leaves no empty
        // entry in the table; only its number is skipped.
        lib.boards[handle] = std::make_shared<Board>(*description);
        lib.described[handle] = *description;
        return handle;
    }));
}

KXL_API int32_t KXL_CALL KXL_close(int32_t handle) {
    TraceCall trace("KXL_close");
    trace.dec(handle);
    // The delay comes before the board leaves the table, so other threads can still use the handle
    // while this call waits.
    hold(handle, &Description::driver_close_ms);
    try {
        std::shared_ptr<Board> board;
        {
            Library& lib = library();
            std::lock_guard lock(lib.mutex);
            auto it = lib.boards.find(handle);
            if (!lib.initialized || it == lib.boards.end()) return trace.result(kFailed);
            // Lookup and removal happen under one lock, so when two threads close the same handle,
            // one gets the board and the other finds no entry and fails.
            board = std::move(it->second);
            lib.boards.erase(it);
            lib.described.erase(handle);
        }
        // The outcome is settled: trace it before the board wakes the calls
        // blocked on it, so that their lines follow this one.
        trace.result(kOk);
        board->close();
        return kOk;
    } catch (...) {
        // The outcome may already have been traced when the exception came, so it is not traced
        // here.
        return kFailed;
    }
}

KXL_API int32_t KXL_CALL KXL_cleanup(void) {
    TraceCall trace("KXL_cleanup");
    try {
        std::map<std::int32_t, std::shared_ptr<Board>> boards;
        bool was_initialized;
        {
            Library& lib = library();
            std::lock_guard lock(lib.mutex);
            was_initialized = lib.initialized;
            // Empties the table under the lock but leaves the closing for later, without the lock:
            // calls woken by close() can then finish even if they need the mutex.
            boards.swap(lib.boards);
            lib.described.clear();
            // Services hold references too; left in place, they would keep their Boards alive
            // beyond the session.
            lib.services.clear();
            lib.next_service = kFirstService;
            lib.initialized = false;
            lib.next_handle = kFirstHandle;  // each session numbers its boards from 257
        }
        // Traced before the boards close, as in KXL_close.
        const std::int32_t status = trace.result(was_initialized ? kOk : kFailed);
        for (auto& [handle, board] : boards) board->close();
        trace_close();
        return status;
    } catch (...) {
        trace_close();
        return kFailed;
    }
}

KXL_API int32_t KXL_CALL KXL_getInfo(int32_t handle, void* info) {
    TraceCall trace("KXL_getInfo");
    trace.dec(handle).ptr(info);
    // The call has no node argument, so it passes 0, the one node on_board accepts. KXL_puRead and
    // KXL_start do the same.
    return trace.result(on_board(handle, 0, [&](Board& b) { return b.get_info(info); }));
}

KXL_API int32_t KXL_CALL KXL_puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size) {
    TraceCall trace("KXL_puRead");
    trace.dec(handle).dec(unit).hex(offset).ptr(buf).dec(size);
    // The unit goes to the board and is not checked as a node: unit 1, for example, is the
    // identification EEPROM.
    return trace.result(on_board(handle, 0, [&](Board& b) { return b.pu_read(unit, offset, buf, size); }));
}

KXL_API uint32_t KXL_CALL KXL_peek(int32_t handle, int32_t node, uint32_t address) {
    TraceCall trace("KXL_peek");
    trace.dec(handle).dec(node).hex(address);
    // The function returns a word and has no room for a status, so a failed call shows as the open
    // bus value. on_board's result is dropped below, and the value changes only if the board was
    // reached.
    std::uint32_t value = dsp_map::kOpenBus;
    on_board(handle, node, [&](Board& b) {
        value = b.peek(address);
        return kOk;
    });
    return trace.result_hex(value);
}

KXL_API int32_t KXL_CALL KXL_poke(int32_t handle, int32_t node, uint32_t address, uint32_t value) {
    TraceCall trace("KXL_poke");
    trace.dec(handle).dec(node).hex(address).hex(value);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.poke(address, value); }));
}

KXL_API int32_t KXL_CALL KXL_reset(int32_t handle, int32_t node) {
    TraceCall trace("KXL_reset");
    trace.dec(handle).dec(node);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.reset(); }));
}

KXL_API int32_t KXL_CALL KXL_load(int32_t handle, int32_t node, const char* fileName, int32_t argc,
                                  char** argv) {
    TraceCall trace("KXL_load");
    trace.dec(handle).dec(node).str(fileName).dec(argc).ptr(argv);
    // Waits before the node is checked: with an open handle and node 1, the call takes the full
    // load time and then fails. For an unknown handle there is no delay.
    hold(handle, &Description::dsp_load_ms);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.load(fileName); }));
}

KXL_API int32_t KXL_CALL KXL_start(int32_t handle, int32_t startArg) {
    TraceCall trace("KXL_start");
    trace.dec(handle).dec(startArg);
    return trace.result(on_board(handle, 0, [&](Board& b) { return b.start(startArg); }));
}

KXL_API int32_t KXL_CALL KXL_readRAM(int32_t handle, int32_t node, uint32_t address, void* buf,
                                     uint32_t count, uint32_t itemSize) {
    // The RAM, DPRAM and FIFO calls are traced as transfers; the message, signal and service calls
    // keep the default kind.
    TraceCall trace("KXL_readRAM", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).hex(address).ptr(buf).dec(count).dec(itemSize);
    return trace.result(
        on_board(handle, node, [&](Board& b) { return b.read_ram(address, buf, count, itemSize); }));
}

KXL_API int32_t KXL_CALL KXL_writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf,
                                      uint32_t count, uint32_t itemSize) {
    TraceCall trace("KXL_writeRAM", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).hex(address).ptr(buf).dec(count).dec(itemSize);
    return trace.result(
        on_board(handle, node, [&](Board& b) { return b.write_ram(address, buf, count, itemSize); }));
}

KXL_API int32_t KXL_CALL KXL_readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf,
                                       uint32_t size) {
    TraceCall trace("KXL_readDPRAM", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).hex(offset).ptr(buf).dec(size);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.read_dpram(offset, buf, size); }));
}

KXL_API int32_t KXL_CALL KXL_writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf,
                                        uint32_t size) {
    TraceCall trace("KXL_writeDPRAM", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).hex(offset).ptr(buf).dec(size);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.write_dpram(offset, buf, size); }));
}

KXL_API int32_t KXL_CALL KXL_readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size,
                                      int32_t timeout) {
    TraceCall trace("KXL_readFIFO", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).dec(fifo).ptr(buf).dec(size).dec(timeout);
    // May block for up to the timeout with no library lock held, which lets another thread close
    // the board and end the wait.
    return trace.result(
        on_board(handle, node, [&](Board& b) { return b.read_fifo(fifo, buf, size, timeout); }));
}

KXL_API int32_t KXL_CALL KXL_writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf,
                                       uint32_t size, int32_t timeout) {
    TraceCall trace("KXL_writeFIFO", TraceCall::Kind::kTransfer);
    trace.dec(handle).dec(node).dec(fifo).ptr(buf).dec(size).dec(timeout);
    return trace.result(
        on_board(handle, node, [&](Board& b) { return b.write_fifo(fifo, buf, size, timeout); }));
}

KXL_API int32_t KXL_CALL KXL_putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size,
                                    int32_t timeout) {
    TraceCall trace("KXL_putMsg");
    trace.dec(handle).dec(node).ptr(buf).size_in(size).dec(timeout);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.put_message(buf, size, timeout); }));
}

KXL_API int32_t KXL_CALL KXL_getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size,
                                    int32_t timeout) {
    TraceCall trace("KXL_getMsg");
    // The size is traced before the call, while it still holds the caller's buffer size.
    // Afterwards it gives the message's length, which cfft1k_dump compares with the length it
    // expects.
    trace.dec(handle).dec(node).ptr(buf).size_in(size).dec(timeout);
    return trace.result(on_board(handle, node, [&](Board& b) { return b.get_message(buf, size, timeout); }));
}

// Signal 0 is the host signal line (DSP -> host) and MSG0 (host -> DSP);
// other signals are not modelled yet.
KXL_API int32_t KXL_CALL KXL_signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter,
                                        int32_t timeout) {
    TraceCall trace("KXL_signalGrab");
    trace.dec(handle).dec(node).dec(signal).ptr(counter).dec(timeout);
    // A signal other than 0 fails without reaching the board's signal code, but only after the
    // handle and node have been checked.
    return trace.result(on_board(
        handle, node, [&](Board& b) { return signal == 0 ? b.grab_signal(counter, timeout) : kFailed; }));
}

KXL_API int32_t KXL_CALL KXL_signalIack(int32_t handle, int32_t node, int32_t signal) {
    TraceCall trace("KXL_signalIack");
    trace.dec(handle).dec(node).dec(signal);
    return trace.result(
        on_board(handle, node, [&](Board& b) { return signal == 0 ? b.acknowledge_signal() : kFailed; }));
}

KXL_API int32_t KXL_CALL KXL_signalSend(int32_t handle, int32_t node, int32_t signal) {
    TraceCall trace("KXL_signalSend");
    trace.dec(handle).dec(node).dec(signal);
    // The opposite direction to the two calls above: it raises MSG0 towards the DSP.
    return trace.result(
        on_board(handle, node, [&](Board& b) { return signal == 0 ? b.send_msg0() : kFailed; }));
}

// The stream service: unit 1 of the board.  KXL_capture hands out a
// service handle (counting up from 1 in each session) that KXL_ctrl and
// KXL_release take instead of the board's handle.
KXL_API int32_t KXL_CALL KXL_serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list,
                                         uint32_t capacity, uint32_t* count) {
    TraceCall trace("KXL_serviceList");
    trace.dec(handle).dec(node).ptr(list).dec(capacity).ptr(count);
    // on_board accepts only node 0, so the stream unit is translated for it: node 1 becomes 0 and
    // passes, while any other node, 0 included, becomes -1 and fails.
    return trace.result(on_board(handle, node == STREAM_UNIT ? 0 : -1,
                                 [&](Board& b) { return b.list_services(list, capacity, count); }));
}

// Works in two steps: the board grants the capture with the mutex free, then the service is
// entered in the table under the lock. The order matters because find_board, called inside the
// first step, takes the same mutex. The timeout is only traced.
KXL_API int32_t KXL_CALL KXL_capture(int32_t handle, int32_t node, uint32_t* mode, const char* service,
                                     uint32_t timeout) {
    TraceCall trace("KXL_capture");
    trace.dec(handle).dec(node).size_in(mode).str(service).dec(timeout);
    std::shared_ptr<Board> captured;
    const std::int32_t status = on_board(handle, node == STREAM_UNIT ? 0 : -1, [&](Board& b) {
        const std::int32_t result = b.capture_stream(mode, service);
        // The lambda has just a Board reference, while the table needs a shared owner, so the
        // handle is looked up again. The result is null if another thread has closed the handle in
        // the meantime.
        if (result >= 0) captured = find_board(handle);
        return result;
    });
    // The board's own negative status is passed on; a capture whose handle has vanished gives
    // kFailed. No service number is used in either case.
    if (status < 0 || !captured) return trace.result(status < 0 ? status : kFailed);
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Counted apart from board handles: the first capture of a session returns 1 while its board
    // is, say, 257. The two kinds of handle are looked up in different maps and cannot stand in
    // for each other.
    const std::int32_t svc = lib.next_service++;
    lib.services[svc] = std::move(captured);
    return trace.result(svc);
}

KXL_API int32_t KXL_CALL KXL_ctrl(int32_t service, int32_t node, uint32_t code, void* arg) {
    TraceCall trace("KXL_ctrl");
    trace.dec(service).dec(node).hex(code).ptr(arg);
    return trace.result(on_service(service, node, [&](Board& b) { return b.control_stream(code, arg); }));
}

KXL_API int32_t KXL_CALL KXL_release(int32_t service, int32_t node) {
    TraceCall trace("KXL_release");
    trace.dec(service).dec(node);
    const std::int32_t status = on_service(service, node, [&](Board& b) { return b.release_stream(); });
    // The entry goes only after the board has accepted the release. If the board refuses, the
    // service handle stays valid and the caller can try again.
    if (status >= 0) {
        Library& lib = library();
        std::lock_guard lock(lib.mutex);
        lib.services.erase(service);
    }
    return trace.result(status);
}

}  // extern "C"
