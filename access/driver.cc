#include "access/driver.h"

#include <atomic>

#include "output/gate.h"

namespace kxl {

namespace {

// The linked library's functions.  Constant-initialised: in place before
// any thread runs, never written.
constinit const DriverLibrary kLinkedLibrary = {
    .init = KXL_init,
    .displayMode = KXL_displayMode,
    .open = KXL_open,
    .close = KXL_close,
    .cleanup = KXL_cleanup,
    .getInfo = KXL_getInfo,
    .puRead = KXL_puRead,
    .peek = KXL_peek,
    .poke = KXL_poke,
    .reset = KXL_reset,
    .load = KXL_load,
    .start = KXL_start,
    .readRAM = KXL_readRAM,
    .writeRAM = KXL_writeRAM,
    .readDPRAM = KXL_readDPRAM,
    .writeDPRAM = KXL_writeDPRAM,
    .readFIFO = KXL_readFIFO,
    .writeFIFO = KXL_writeFIFO,
    .putMsg = KXL_putMsg,
    .getMsg = KXL_getMsg,
    .signalGrab = KXL_signalGrab,
    .signalIack = KXL_signalIack,
    .signalSend = KXL_signalSend,
    .serviceList = KXL_serviceList,
    .capture = KXL_capture,
    .ctrl = KXL_ctrl,
    .release = KXL_release,
};

// The table in use.  Read by the run's thread and the Ctrl-C thread alike;
// only a unit test's ScopedDriver changes it.
constinit std::atomic<const DriverLibrary*> inUse{&kLinkedLibrary};

const DriverLibrary& library() {
    return *inUse.load(std::memory_order_acquire);
}

}  // namespace

ScopedDriver::ScopedDriver(const DriverLibrary& replacement)
    : previous_(inUse.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedDriver::~ScopedDriver() {
    inUse.store(previous_, std::memory_order_release);
}

int32_t init(int32_t mode, int32_t reserved) {
    const GatedCall gate;
    return library().init(mode, reserved);
}

int32_t displayMode(int32_t mode) {
    const GatedCall gate;
    return library().displayMode(mode);
}

int32_t open(int32_t boardNumber, int32_t flags, int32_t reserved) {
    const GatedCall gate;
    return library().open(boardNumber, flags, reserved);
}

int32_t close(int32_t handle) {
    const GatedCall gate;
    return library().close(handle);
}

int32_t cleanup() {
    const GatedCall gate;
    return library().cleanup();
}

int32_t getInfo(int32_t handle, void* info) {
    const GatedCall gate;
    return library().getInfo(handle, info);
}

int32_t puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return library().puRead(handle, unit, offset, buf, size);
}

uint32_t peek(int32_t handle, int32_t node, uint32_t address) {
    const GatedCall gate;
    return library().peek(handle, node, address);
}

int32_t poke(int32_t handle, int32_t node, uint32_t address, uint32_t value) {
    const GatedCall gate;
    return library().poke(handle, node, address, value);
}

int32_t reset(int32_t handle, int32_t node) {
    const GatedCall gate;
    return library().reset(handle, node);
}

int32_t start(int32_t handle, int32_t startArg) {
    const GatedCall gate;
    return library().start(handle, startArg);
}

int32_t readRAM(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count,
                uint32_t itemSize) {
    const GatedCall gate;
    return library().readRAM(handle, node, address, buf, count, itemSize);
}

int32_t writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                 uint32_t itemSize) {
    const GatedCall gate;
    return library().writeRAM(handle, node, address, buf, count, itemSize);
}

int32_t readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return library().readDPRAM(handle, node, offset, buf, size);
}

int32_t writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size) {
    const GatedCall gate;
    return library().writeDPRAM(handle, node, offset, buf, size);
}

int32_t signalIack(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return library().signalIack(handle, node, signal);
}

int32_t signalSend(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return library().signalSend(handle, node, signal);
}

int32_t serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity, uint32_t* count) {
    const GatedCall gate;
    return library().serviceList(handle, node, list, capacity, count);
}

int32_t release(int32_t service, int32_t node) {
    const GatedCall gate;
    return library().release(service, node);
}

int32_t load(int32_t handle, int32_t node, const char* fileName, int32_t argc, char** argv) {
    const GateOpenWait gate;
    return library().load(handle, node, fileName, argc, argv);
}

int32_t readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size, int32_t timeout) {
    const GateOpenWait gate;
    return library().readFIFO(handle, node, fifo, buf, size, timeout);
}

int32_t writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf, uint32_t size,
                  int32_t timeout) {
    const GateOpenWait gate;
    return library().writeFIFO(handle, node, fifo, buf, size, timeout);
}

int32_t putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return library().putMsg(handle, node, buf, size, timeout);
}

int32_t getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return library().getMsg(handle, node, buf, size, timeout);
}

int32_t signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter, int32_t timeout) {
    const GateOpenWait gate;
    return library().signalGrab(handle, node, signal, counter, timeout);
}

int32_t capture(int32_t handle, int32_t node, uint32_t* mode, const char* service, uint32_t timeout) {
    const GateOpenWait gate;
    return library().capture(handle, node, mode, service, timeout);
}

int32_t ctrl(int32_t service, int32_t node, uint32_t code, void* arg) {
    const GateOpenWait gate;
    return library().ctrl(service, node, code, arg);
}

}  // namespace kxl
