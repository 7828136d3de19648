// Ctrl-C.
#ifndef PLATFORM_INTERRUPT_H
#define PLATFORM_INTERRUPT_H

// From now on Ctrl-C runs `handler` on a thread of its own, as a console's
// control events are handled, never inside a signal handler; the thread
// that pressed nothing goes on until the handler ends the process.  Every
// thread started after this call leaves Ctrl-C to that thread.
void installInterruptHandler(void (*handler)());

#endif
