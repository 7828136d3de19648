// The operator's keyboard: single keys, read without echo.
#ifndef PLATFORM_KEYBOARD_H
#define PLATFORM_KEYBOARD_H

// True when a key is waiting to be read; never waits.  At the end of the
// input there is never a key.
bool keyPressed();

// Waits for one key and returns its code (ESC is 27), without echo; returns
// -1 when no key can ever come (the input has ended).
int readKey();

// Puts the terminal back as it was before the utility touched it, for good:
// key operations after it (on any thread) leave the terminal as it is.  For
// the process's end; safe to call from any thread, in a signal handler, and
// more than once.
void keyboardRestore();

#endif
