/* The board driver library's C interface.
 *
 * The utility calls the board maker's driver library through exactly these
 * functions and records; it binds the library at run time by the functions'
 * names (access/driver.h: libkxl.so, KXL.DLL beside the program), so any
 * library with these functions can be dropped in.  The simulated board
 * implements it in kxlsim/kxl_api.cc; the utility calls it from
 * access/driver.cc alone.
 *
 * KXL_CALL is the functions' calling convention, empty (the compiler's
 * default, __cdecl on 32-bit x86) unless a build sets it: the simulated
 * library is also built as __stdcall for 32-bit Windows, as a board maker's
 * library may be.  A build exporting through a module definition (.def)
 * sets KXL_API empty.
 *
 * Results are signed 32-bit; a negative value means failure.  In
 * KXL_readRAM/KXL_writeRAM the address is a DSP word address and the count
 * is in items of itemSize bytes (1 or 4).  A time-out is in milliseconds;
 * -1 waits without limit. */
#ifndef KXL_H
#define KXL_H

#include <stdint.h>

#if defined(KXL_API)
/* set by the build */
#elif defined(_WIN32)
#if defined(KXL_BUILDING_LIBRARY)
#define KXL_API __declspec(dllexport)
#else
#define KXL_API __declspec(dllimport)
#endif
#else
#define KXL_API __attribute__((visibility("default")))
#endif

#if !defined(KXL_CALL)
#define KXL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char name[16];
    uint32_t attributes;
} KXL_ServiceItem; /* 20 bytes */

typedef struct {
    uint32_t cyclic, direction, blockCount, blockSize;
    void** blockTable;
    uint32_t reserved;
} KXL_StreamSetup;

typedef struct {
    uint32_t lastBlock, filledBlocks, offset, state, timeout;
} KXL_StreamState;

enum {
    KXLctrl_STREAM_CBUF_ALLOC = 0xE00,
    KXLctrl_STREAM_CBUF_FREE = 0xE02,
    KXLctrl_STREAM_CBUF_START = 0xE03,
    KXLctrl_STREAM_CBUF_STOP = 0xE04,
    KXLctrl_STREAM_CBUF_STATE = 0xE05
};

KXL_API int32_t KXL_CALL KXL_init(int32_t mode, int32_t reserved);
KXL_API int32_t KXL_CALL KXL_displayMode(int32_t mode);
KXL_API int32_t KXL_CALL KXL_open(int32_t boardNumber, int32_t flags, int32_t reserved);
KXL_API int32_t KXL_CALL KXL_close(int32_t handle);
KXL_API int32_t KXL_CALL KXL_cleanup(void);
KXL_API int32_t KXL_CALL KXL_getInfo(int32_t handle, void* info); /* the 280-byte information record */
KXL_API int32_t KXL_CALL KXL_puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size);
KXL_API uint32_t KXL_CALL KXL_peek(int32_t handle, int32_t node, uint32_t address);
KXL_API int32_t KXL_CALL KXL_poke(int32_t handle, int32_t node, uint32_t address, uint32_t value);
KXL_API int32_t KXL_CALL KXL_reset(int32_t handle, int32_t node);
KXL_API int32_t KXL_CALL KXL_load(int32_t handle, int32_t node, const char* fileName, int32_t argc,
                                  char** argv);
KXL_API int32_t KXL_CALL KXL_start(int32_t handle, int32_t startArg);
KXL_API int32_t KXL_CALL KXL_readRAM(int32_t handle, int32_t node, uint32_t address, void* buf,
                                     uint32_t count, uint32_t itemSize);
KXL_API int32_t KXL_CALL KXL_writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf,
                                      uint32_t count, uint32_t itemSize);
KXL_API int32_t KXL_CALL KXL_readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf,
                                       uint32_t size);
KXL_API int32_t KXL_CALL KXL_writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf,
                                        uint32_t size);
KXL_API int32_t KXL_CALL KXL_readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size,
                                      int32_t timeout);
KXL_API int32_t KXL_CALL KXL_writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void* buf,
                                       uint32_t size, int32_t timeout);
KXL_API int32_t KXL_CALL KXL_putMsg(int32_t handle, int32_t node, const void* buf, uint32_t* size,
                                    int32_t timeout);
KXL_API int32_t KXL_CALL KXL_getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout);
KXL_API int32_t KXL_CALL KXL_signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter,
                                        int32_t timeout);
KXL_API int32_t KXL_CALL KXL_signalIack(int32_t handle, int32_t node, int32_t signal);
KXL_API int32_t KXL_CALL KXL_signalSend(int32_t handle, int32_t node, int32_t signal);
KXL_API int32_t KXL_CALL KXL_serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list,
                                         uint32_t capacity, uint32_t* count);
KXL_API int32_t KXL_CALL KXL_capture(int32_t handle, int32_t node, uint32_t* mode, const char* service,
                                     uint32_t timeout);
KXL_API int32_t KXL_CALL KXL_ctrl(int32_t service, int32_t node, uint32_t code, void* arg);
KXL_API int32_t KXL_CALL KXL_release(int32_t service, int32_t node);

#ifdef __cplusplus
}
#endif

#endif /* KXL_H */
