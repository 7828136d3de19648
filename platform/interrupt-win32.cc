// Ctrl-C on Windows: a console control handler, which the system runs on a
// thread of its own.  Only CTRL_C_EVENT is handled; Ctrl-Break, closing the
// console window, logoff and shutdown go on to the default action, which
// ends the process at once.
#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

#include "platform/win32.h"

namespace {

std::atomic<void (*)()> interruptHandler{nullptr};

BOOL WINAPI controlRoutine(DWORD event) {
    return consoleControl(event) ? TRUE : FALSE;
}

}  // namespace

int consoleControl(unsigned long event) {
    void (*handler)() = interruptHandler.load();
    if (event != CTRL_C_EVENT || handler == nullptr) return 0;
    handler();
    return 1;
}

void installInterruptHandler(void (*handler)()) {
    interruptHandler = handler;
    SetConsoleCtrlHandler(controlRoutine, TRUE);
}
