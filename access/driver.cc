/*
 * Forwards each call to the driver library table in use, passing arguments and results through as
 * they are. A function first makes its gate object, then call() gets the table from library() and
 * calls one member of it. The first call that finds no table binds the library; the outcome is
 * kept, so a failed binding is not tried again and later calls return -1. ScopedDriver swaps the
 * same table pointer that library() reads.
 */
#include "access/driver.h"

#include <atomic>

#include "access/driver_binding.h"
#include "output/gate.h"
#include "output/report.h"

namespace kxl {

namespace {

// What a call returns when the library could not be bound: a failure.
constexpr int32_t kNoLibrary = -1;

// The table in use: the bound library's, or a unit test's (ScopedDriver);
// null until the first call binds the library, and after a binding that
// failed.  Read by the run's thread and the Ctrl-C thread alike.
constinit std::atomic<const DriverLibrary*> inUse{nullptr};

// The library bound once, at the first call, by whichever thread makes it.
const DriverBinding& binding() {
    // A second thread that arrives during the binding waits here until it is done, then gets the
    // same result. A failure is kept as well, with its word for init to report.
    static const DriverBinding bound = [] {
        DriverBinding made = bindDriverLibrary();
        if (made.library != nullptr) {
            const DriverLibrary* none = nullptr;
            // Only a slot that is still null is filled, so a table put in meanwhile by
            // ScopedDriver stays. The release half lets a thread that loads the pointer with
            // acquire see the table's members filled.
            inUse.compare_exchange_strong(none, made.library, std::memory_order_acq_rel);
        }
        return made;
    }();
    return bound;
}

// Reads the slot again after the binding instead of taking the binding's own table, since the slot
// may hold another by then. After a failed binding it is still null, and each later call comes
// this way without a new attempt.
const DriverLibrary* library() {
    if (const DriverLibrary* table = inUse.load(std::memory_order_acquire)) return table;
    binding();
    return inUse.load(std::memory_order_acquire);
}

// A call of the table's function, or kNoLibrary without a library.
template <typename Result, typename... Parameters, typename... Arguments>
Result call(Result (*DriverLibrary::*function)(Parameters...), Arguments... arguments) {
    // Loaded once, so that the test for null and the call use the same table.
    const DriverLibrary* table = library();
    // For peek, whose result is unsigned, this gives 0xFFFFFFFF.
    if (table == nullptr) return static_cast<Result>(kNoLibrary);
    return (table->*function)(arguments...);
}

}  // namespace

// Keeps only the address, so `replacement` must outlive this object. Nested objects must end in
// reverse order, since each puts back the table it found.
ScopedDriver::ScopedDriver(const DriverLibrary& replacement)
    : previous_(inUse.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedDriver::~ScopedDriver() {
    inUse.store(previous_, std::memory_order_release);
}

int32_t init(int32_t mode, int32_t reserved) {
    // The gate object is destroyed only after the return expression has been evaluated, so it
    // spans the whole library call; the functions below rely on this too.
    const GatedCall gate;
    // The first call the run relies on: a library that does not fit says
    // so here, and the run's start-up fails as for a failed KXL_init.
    if (library() == nullptr) {
        // library() has run the binding by now, so this only fetches the stored word. It goes in
        // as an argument, so a percent sign in it is not taken for a format.
        reportAll("%s", binding().word.c_str());
        return kNoLibrary;
    }
    return call(&DriverLibrary::init, mode, reserved);
}

int32_t displayMode(int32_t mode) {
    const GatedCall gate;
    return call(&DriverLibrary::displayMode, mode);
}

int32_t open(int32_t boardNumber, int32_t flags, int32_t reserved) {
    const GatedCall gate;
    return call(&DriverLibrary::open, boardNumber, flags, reserved);
}

int32_t close(int32_t handle) {
    const GatedCall gate;
    return call(&DriverLibrary::close, handle);
}

int32_t cleanup() {
    const GatedCall gate;
    return call(&DriverLibrary::cleanup);
}

int32_t getInfo(int32_t handle, void* info) {
    const GatedCall gate;
    return call(&DriverLibrary::getInfo, handle, info);
}

int32_t puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return call(&DriverLibrary::puRead, handle, unit, offset, buf, size);
}

uint32_t peek(int32_t handle, int32_t node, uint32_t address) {
    const GatedCall gate;
    return call(&DriverLibrary::peek, handle, node, address);
}

int32_t poke(int32_t handle, int32_t node, uint32_t address, uint32_t value) {
    const GatedCall gate;
    return call(&DriverLibrary::poke, handle, node, address, value);
}

int32_t reset(int32_t handle, int32_t node) {
    const GatedCall gate;
    return call(&DriverLibrary::reset, handle, node);
}

int32_t start(int32_t handle, int32_t startArg) {
    const GatedCall gate;
    return call(&DriverLibrary::start, handle, startArg);
}

int32_t readRAM(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count,
                uint32_t itemSize) {
    const GatedCall gate;
    return call(&DriverLibrary::readRAM, handle, node, address, buf, count, itemSize);
}

int32_t writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                 uint32_t itemSize) {
    const GatedCall gate;
    return call(&DriverLibrary::writeRAM, handle, node, address, buf, count, itemSize);
}

// `size` counts bytes: boardConfigCheck passes 4 for one uint32_t.
int32_t readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return call(&DriverLibrary::readDPRAM, handle, node, offset, buf, size);
}

int32_t writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size) {
    const GatedCall gate;
    return call(&DriverLibrary::writeDPRAM, handle, node, offset, buf, size);
}

int32_t signalIack(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return call(&DriverLibrary::signalIack, handle, node, signal);
}

int32_t signalSend(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return call(&DriverLibrary::signalSend, handle, node, signal);
}

int32_t serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity, uint32_t* count) {
    const GatedCall gate;
    return call(&DriverLibrary::serviceList, handle, node, list, capacity, count);
}

// `service` stands where the calls above take the board's handle, as it does in ctrl.
int32_t release(int32_t service, int32_t node) {
    const GatedCall gate;
    return call(&DriverLibrary::release, service, node);
}

// From here on the gate object is a GateOpenWait: with a GatedCall, Ctrl-C would have to wait
// until the load ends.
int32_t load(int32_t handle, int32_t node, const char* fileName, int32_t argc, char** argv) {
    const GateOpenWait gate;
    return call(&DriverLibrary::load, handle, node, fileName, argc, argv);
}

int32_t readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size, int32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::readFIFO, handle, node, fifo, buf, size, timeout);
}

int32_t writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf, uint32_t size,
                  int32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::writeFIFO, handle, node, fifo, buf, size, timeout);
}

int32_t putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::putMsg, handle, node, buf, size, timeout);
}

// `size` goes by pointer, and boardConfigCheck sets it to the buffer's size in bytes before the
// call.
int32_t getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::getMsg, handle, node, buf, size, timeout);
}

// `counter` is passed on untested; boardConfigCheck gives a null pointer for it.
int32_t signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter, int32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::signalGrab, handle, node, signal, counter, timeout);
}

// The time-out is unsigned here, unlike signalGrab's: a -1 from a caller arrives as 0xFFFFFFFF.
int32_t capture(int32_t handle, int32_t node, uint32_t* mode, const char* service, uint32_t timeout) {
    const GateOpenWait gate;
    return call(&DriverLibrary::capture, handle, node, mode, service, timeout);
}

int32_t ctrl(int32_t service, int32_t node, uint32_t code, void* arg) {
    const GateOpenWait gate;
    return call(&DriverLibrary::ctrl, service, node, code, arg);
}

}  // namespace kxl
