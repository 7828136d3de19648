// Ctrl-C.
#ifndef PLATFORM_INTERRUPT_H
#define PLATFORM_INTERRUPT_H

// From now on Ctrl-C runs `handler` on a thread of its own, as a console's
// control events are handled, never inside a signal handler, whichever
// thread of the process the signal reaches; the calling thread goes on
// until the handler ends the process.  Neither it nor any thread started
// from it after this call is interrupted by Ctrl-C.
void installInterruptHandler(void (*handler)());

#endif
