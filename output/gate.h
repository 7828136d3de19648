// The output gate: what keeps the run's thread and the abort apart.
//
// One recursive mutex guards every message (one message or block of lines
// at a time) and every driver library call that ends by itself.  A library
// call that may wait (for the DSP, for a time-out, for a program load) is
// made with the gate open, so that Ctrl-C never waits for it; the run's
// thread passes the gate before and after it.
//
// Once an abort has begun, the run's thread starts nothing more: when it
// comes to the gate (not holding it already) it parks there for good,
// holding nothing, and the abort ends the process.  The abort takes the
// gate, so a message or call in progress completes first.  Two waits it
// does not sit out: a console write that does not complete (standard
// output a pipe that nobody reads) and, after a long bound, a call or
// message that never ends; then it goes on without the gate, and the run's
// thread parks as soon as that write or call returns.  Once the run has
// begun to end by itself (its verdict, or a fatal failure's exit), an
// abort changes nothing.
#ifndef OUTPUT_GATE_H
#define OUTPUT_GATE_H

#include <mutex>

// The gate itself.  Never destroyed: the abort may hold it while the
// process ends.
std::recursive_mutex& outputGate();

// Takes and gives back the gate around a message or a block of them.  The
// run's thread parks in enterGate once an abort has begun, unless it holds
// the gate already (inside a block).  On the abort's own thread both do
// nothing.
void enterGate();
void leaveGate();

class GateHold {
public:
    GateHold() { enterGate(); }
    ~GateHold() { leaveGate(); }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;
};

// Around a library call that ends by itself: holds the gate, and parks
// the run's thread once an abort has begun, also inside a block (never
// while the run ends by itself).
class GatedCall {
public:
    GatedCall();
    ~GatedCall() { leaveGate(); }
    GatedCall(const GatedCall&) = delete;
    GatedCall& operator=(const GatedCall&) = delete;
};

// Around a library call that may wait: the gate open during the call,
// passed before and after it.  Such a call must not be made while the
// thread holds the gate (inside a message block): the process stops on
// that mistake.
class GateOpenWait {
public:
    GateOpenWait();
    ~GateOpenWait();
    GateOpenWait(const GateOpenWait&) = delete;
    GateOpenWait& operator=(const GateOpenWait&) = delete;
};

// Around the console write of a message, the gate held: lets the abort go
// on without the gate when the write does not complete; the run's thread
// then parks in consoleWriteEnds instead of going on to the logs.
void consoleWriteBegins();
void consoleWriteEnds();

// The run's thread, holding the gate, begins to end the process by itself
// (the verdict and the board's close, or a fatal failure's exit): an abort
// from now on changes nothing.  The gate stays held until the process ends.
void runEndsByItself();

// The abort's side.  beginAbort is true on the first call only, on the
// thread that runs the abort; a later abort parks instead.
bool beginAbort();
// Takes the gate for good; true when taken, false when the abort goes on
// without it (a console write that does not complete, or the long bound);
// never returns when the run ends by itself.  After it, no call of the
// run's thread begins.
bool closeGateForAbort();

// Never returns; holds nothing the abort or the process's end needs.
[[noreturn]] void parkForever();

#endif
