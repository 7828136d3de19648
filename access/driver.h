// The driver library's functions as the utility calls them: each one
// through the output gate (output/gate.h), so that once an abort has begun the
// run's thread begins no call.  A call that ends by itself is made holding
// the gate; one that may wait (for the DSP, for its time-out, for a
// program load, for a stream state) is made with the gate open, so that
// Ctrl-C never waits for it: the abort's close ends it.
//
// The utility calls the library nowhere else.  Arguments and results are
// those of protocol/kxl.h, unchanged.  Each call goes through the library
// table in use (DriverLibrary below): the library's bound at run time by
// the first call (access/driver_binding.h), unless a unit test has put
// another in.  When the library does not fit (missing, of the other
// bitness, lacking a function), no function of it is called: init reports
// why, in all three channels, and fails; every other call fails (-1) and
// close and cleanup do nothing.
#ifndef ACCESS_DRIVER_H
#define ACCESS_DRIVER_H

#include <cstdint>

#include "protocol/kxl.h"

namespace kxl {

// Ending by themselves.
int32_t init(int32_t mode, int32_t reserved);
int32_t displayMode(int32_t mode);
int32_t open(int32_t boardNumber, int32_t flags, int32_t reserved);
int32_t close(int32_t handle);
int32_t cleanup();
int32_t getInfo(int32_t handle, void* info);
int32_t puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size);
uint32_t peek(int32_t handle, int32_t node, uint32_t address);
int32_t poke(int32_t handle, int32_t node, uint32_t address, uint32_t value);
int32_t reset(int32_t handle, int32_t node);
int32_t start(int32_t handle, int32_t startArg);
int32_t readRAM(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count, uint32_t itemSize);
int32_t writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                 uint32_t itemSize);
int32_t readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size);
int32_t writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size);
int32_t signalIack(int32_t handle, int32_t node, int32_t signal);
int32_t signalSend(int32_t handle, int32_t node, int32_t signal);
int32_t serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity, uint32_t* count);
int32_t release(int32_t service, int32_t node);

// Waiting.
int32_t load(int32_t handle, int32_t node, const char* fileName, int32_t argc, char** argv);
int32_t readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size, int32_t timeout);
int32_t writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf, uint32_t size,
                  int32_t timeout);
int32_t putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size, int32_t timeout);
int32_t getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout);
int32_t signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter, int32_t timeout);
int32_t capture(int32_t handle, int32_t node, uint32_t* mode, const char* service, uint32_t timeout);
// Every control, since the stream's state request waits for a block.
int32_t ctrl(int32_t service, int32_t node, uint32_t code, void* arg);

// The library behind the calls above: one function of protocol/kxl.h per
// member, with its signature, called with the utility's own calling
// convention (a __stdcall function of a 32-bit library sits behind an
// adapter).
struct DriverLibrary {
    int32_t (*init)(int32_t mode, int32_t reserved);
    int32_t (*displayMode)(int32_t mode);
    int32_t (*open)(int32_t boardNumber, int32_t flags, int32_t reserved);
    int32_t (*close)(int32_t handle);
    int32_t (*cleanup)();
    int32_t (*getInfo)(int32_t handle, void* info);
    int32_t (*puRead)(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size);
    uint32_t (*peek)(int32_t handle, int32_t node, uint32_t address);
    int32_t (*poke)(int32_t handle, int32_t node, uint32_t address, uint32_t value);
    int32_t (*reset)(int32_t handle, int32_t node);
    int32_t (*load)(int32_t handle, int32_t node, const char* fileName, int32_t argc, char** argv);
    int32_t (*start)(int32_t handle, int32_t startArg);
    int32_t (*readRAM)(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count,
                       uint32_t itemSize);
    int32_t (*writeRAM)(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                        uint32_t itemSize);
    int32_t (*readDPRAM)(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size);
    int32_t (*writeDPRAM)(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size);
    int32_t (*readFIFO)(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size,
                        int32_t timeout);
    int32_t (*writeFIFO)(int32_t handle, int32_t node, int32_t fifo, const void* buf, uint32_t size,
                         int32_t timeout);
    int32_t (*putMsg)(int32_t handle, int32_t node, const void* buf, uint32_t* size, int32_t timeout);
    int32_t (*getMsg)(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout);
    int32_t (*signalGrab)(int32_t handle, int32_t node, int32_t signal, uint32_t* counter, int32_t timeout);
    int32_t (*signalIack)(int32_t handle, int32_t node, int32_t signal);
    int32_t (*signalSend)(int32_t handle, int32_t node, int32_t signal);
    int32_t (*serviceList)(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity,
                           uint32_t* count);
    int32_t (*capture)(int32_t handle, int32_t node, uint32_t* mode, const char* service, uint32_t timeout);
    int32_t (*ctrl)(int32_t service, int32_t node, uint32_t code, void* arg);
    int32_t (*release)(int32_t service, int32_t node);
};

// Puts `replacement` behind the calls for the object's life, then the table
// that was there before.  For unit tests (tests/unit/fake_driver.h): made and
// ended while no call is under way.
class ScopedDriver {
public:
    explicit ScopedDriver(const DriverLibrary& replacement);
    ~ScopedDriver();
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;

private:
    const DriverLibrary* previous_;
};

}  // namespace kxl

#endif
