#include "access/driver.h"

#include "output/gate.h"

namespace kxl {

int32_t init(int32_t mode, int32_t reserved) {
    const GatedCall gate;
    return KXL_init(mode, reserved);
}

int32_t displayMode(int32_t mode) {
    const GatedCall gate;
    return KXL_displayMode(mode);
}

int32_t open(int32_t boardNumber, int32_t flags, int32_t reserved) {
    const GatedCall gate;
    return KXL_open(boardNumber, flags, reserved);
}

int32_t close(int32_t handle) {
    const GatedCall gate;
    return KXL_close(handle);
}

int32_t cleanup() {
    const GatedCall gate;
    return KXL_cleanup();
}

int32_t getInfo(int32_t handle, void* info) {
    const GatedCall gate;
    return KXL_getInfo(handle, info);
}

int32_t puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return KXL_puRead(handle, unit, offset, buf, size);
}

uint32_t peek(int32_t handle, int32_t node, uint32_t address) {
    const GatedCall gate;
    return KXL_peek(handle, node, address);
}

int32_t poke(int32_t handle, int32_t node, uint32_t address, uint32_t value) {
    const GatedCall gate;
    return KXL_poke(handle, node, address, value);
}

int32_t reset(int32_t handle, int32_t node) {
    const GatedCall gate;
    return KXL_reset(handle, node);
}

int32_t start(int32_t handle, int32_t startArg) {
    const GatedCall gate;
    return KXL_start(handle, startArg);
}

int32_t readRAM(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count, uint32_t itemSize) {
    const GatedCall gate;
    return KXL_readRAM(handle, node, address, buf, count, itemSize);
}

int32_t writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                 uint32_t itemSize) {
    const GatedCall gate;
    return KXL_writeRAM(handle, node, address, buf, count, itemSize);
}

int32_t readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size) {
    const GatedCall gate;
    return KXL_readDPRAM(handle, node, offset, buf, size);
}

int32_t writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size) {
    const GatedCall gate;
    return KXL_writeDPRAM(handle, node, offset, buf, size);
}

int32_t signalIack(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return KXL_signalIack(handle, node, signal);
}

int32_t signalSend(int32_t handle, int32_t node, int32_t signal) {
    const GatedCall gate;
    return KXL_signalSend(handle, node, signal);
}

int32_t serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity, uint32_t* count) {
    const GatedCall gate;
    return KXL_serviceList(handle, node, list, capacity, count);
}

int32_t release(int32_t service, int32_t node) {
    const GatedCall gate;
    return KXL_release(service, node);
}

int32_t load(int32_t handle, int32_t node, const char* fileName, int32_t argc, char** argv) {
    const GateOpenWait gate;
    return KXL_load(handle, node, fileName, argc, argv);
}

int32_t readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size, int32_t timeout) {
    const GateOpenWait gate;
    return KXL_readFIFO(handle, node, fifo, buf, size, timeout);
}

int32_t writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf, uint32_t size, int32_t timeout) {
    const GateOpenWait gate;
    return KXL_writeFIFO(handle, node, fifo, buf, size, timeout);
}

int32_t putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return KXL_putMsg(handle, node, buf, size, timeout);
}

int32_t getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout) {
    const GateOpenWait gate;
    return KXL_getMsg(handle, node, buf, size, timeout);
}

int32_t signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter, int32_t timeout) {
    const GateOpenWait gate;
    return KXL_signalGrab(handle, node, signal, counter, timeout);
}

int32_t capture(int32_t handle, int32_t node, uint32_t* mode, const char* service, uint32_t timeout) {
    const GateOpenWait gate;
    return KXL_capture(handle, node, mode, service, timeout);
}

int32_t ctrl(int32_t service, int32_t node, uint32_t code, void* arg) {
    const GateOpenWait gate;
    return KXL_ctrl(service, node, code, arg);
}

}  // namespace kxl
