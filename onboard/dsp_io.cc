/*
 * Hands getMsg a one-word buffer and returns what it then holds.
 */
#include "onboard/dsp_io.h"

#include "access/driver.h"

uint32_t receiveWord(int32_t handle) {
    uint32_t word = 0;
    uint32_t size = sizeof word;
    kxl::getMsg(handle, 0, &word, &size, -1);
    return word;
}
