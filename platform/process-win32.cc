// _Exit would end the process through ExitProcess, which lets the runtime's
// libraries take their leave: one that flushes standard output then waits
// for good on the lock a blocked console write holds.  TerminateProcess
// lets nothing run.
#include "platform/process.h"

#include <windows.h>

#include <cstdlib>

void endProcessAtOnce(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);  // not reached: the process ends inside TerminateProcess
}
