// The keyboard on Windows.  On a console, _kbhit and _getch: a key is read
// without echo, an extended key (arrows, function keys) is read whole and
// given as 0x100 plus its second code, and a wait polls _kbhit, so that
// Ctrl-C stays the console's control event while the run waits for a key.
//
// When standard input is not a console (a pipe or a file), its bytes are
// the keys: a thread of this layer reads them as they come, since a pipe
// cannot always be asked whether a byte is waiting, and the end of the
// input means that no key can ever come.
#include "platform/keyboard.h"

#include <conio.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

bool onConsole() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

// ---- a console ------------------------------------------------------------

constexpr int kCtrlC = 3;

int consoleKey() {
    for (;;) {
        while (!_kbhit()) Sleep(10);
        const int key = _getch();
        if (key == 0 || key == 0xE0) return 0x100 | _getch();
        // _getch reads Ctrl-C as a character; give it back to the console
        // as the control event it is.
        if (key == kCtrlC) {
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            continue;
        }
        return key;
    }
}

// ---- standard input that is not a console ---------------------------------

struct InputBytes {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<unsigned char> bytes;
    bool ended = false;
    bool firstReadDone = false;  // the reader has read once (or seen the end)
    // Until then a poll waits for the reader's first read, so that keys
    // already waiting in the pipe are seen by the first poll.  Once it has
    // passed no poll waits: an input that stays open and empty has no
    // first read, and a poll that waited each time would slow every
    // polling loop down (the stream test polls 512 times).
    std::chrono::steady_clock::time_point firstReadDeadline;
};

constexpr auto kFirstReadWait = std::chrono::milliseconds(200);

// Started on first use; never destroyed, as its reader may still be
// blocked in a read when the process ends.
InputBytes& inputBytes() {
    static InputBytes* input = [] {
        auto* state = new InputBytes;
        state->firstReadDeadline = std::chrono::steady_clock::now() + kFirstReadWait;
        std::thread([state] {
            // Without a standard input (openStandardStreams has put the
            // null device there, unless that failed) nothing is read: the
            // input is at its end.
            const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            const bool present = in != nullptr && in != INVALID_HANDLE_VALUE;
            for (;;) {
                unsigned char byte;
                DWORD count = 0;
                const bool read = present && ReadFile(in, &byte, 1, &count, nullptr) && count == 1;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (read) {
                        state->bytes.push_back(byte);
                    } else {
                        state->ended = true;
                    }
                    state->firstReadDone = true;
                }
                state->arrived.notify_all();
                // At the end of the input the reader stays, idle, until the
                // process ends: a thread ending while the process ends can
                // make Wine kill the process instead of letting it exit
                // with its exit code.
                if (!read) Sleep(INFINITE);
            }
        }).detach();
        return state;
    }();
    return *input;
}

}  // namespace

bool keyPressed() {
    if (onConsole()) return _kbhit() != 0;
    InputBytes& input = inputBytes();
    std::unique_lock<std::mutex> lock(input.mutex);
    input.arrived.wait_until(lock, input.firstReadDeadline, [&] { return input.firstReadDone; });
    return !input.bytes.empty();
}

int readKey() {
    if (onConsole()) return consoleKey();
    InputBytes& input = inputBytes();
    std::unique_lock<std::mutex> lock(input.mutex);
    input.arrived.wait(lock, [&] { return !input.bytes.empty() || input.ended; });
    if (input.bytes.empty()) return -1;
    const int key = input.bytes.front();
    input.bytes.pop_front();
    return key;
}

void keyboardRestore() {
    // _getch leaves the console's input mode as it found it.
}
