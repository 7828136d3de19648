// A scripted stand-in for the driver library, for unit tests: while a
// FakeDriver lives, every kxl:: call (access/driver.h) comes to it instead
// of to the library.  It records each call and answers it from the test's
// script, in this order:
//   1. the next answer queued for the function (queue);
//   2. else the function's reply, when the test gave one and it answers;
//   3. else its own: readRAM, writeRAM, peek and poke work on `ram`,
//      readDPRAM and writeDPRAM on `dpram`, like memory; getMsg receives
//      nothing (noMessage); any other call succeeds (0) and writes nothing.
// A write to `ram` or `dpram` is stored whenever its answer is not negative.
// The latest FakeDriver made answers, until it ends; on the test's thread.
#ifndef TESTS_UNIT_FAKE_DRIVER_H
#define TESTS_UNIT_FAKE_DRIVER_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/driver.h"
#include "tests/unit/fake_memory.h"

// One call as the fake received it.
struct FakeCall {
    std::string function;       // the library function without its prefix: "readRAM"
    std::vector<int64_t> args;  // its number arguments in order; a size, count or mode pointer as the
                                // value it pointed at; buffers and names left out
    std::string text;           // the whole call: readRAM(1, 0, 0x80000, 4096, 4)
};

// What one call answers.
struct FakeAnswer {
    int32_t result = 0;            // the return value (peek: the word read)
    std::vector<uint8_t> bytes;    // copied into the call's output buffer, at most as many as it holds
    std::optional<uint32_t> size;  // put through the call's size or count pointer; getMsg reports
                                   // bytes.size() when it is not given
};

// A call that returns `value` and writes nothing.
FakeAnswer status(int32_t value);
// One 4-byte message, for getMsg.
FakeAnswer message(uint32_t word);
// A getMsg whose time-out ran out: nothing received, size 0, -1.
FakeAnswer noMessage();

class FakeDriver {
public:
    // Answers a call, or leaves it to the fake's own answer with nullopt.
    // `buffer` is the call's output buffer, mode, counter or control
    // argument as the call passed it: a reply may write through it itself
    // and answer with no bytes.
    using Reply = std::function<std::optional<FakeAnswer>(const FakeCall& call, void* buffer)>;

    FakeDriver();
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // `function` is the library function's name without its prefix; an
    // unknown name throws std::invalid_argument.
    void queue(std::string_view function, std::vector<FakeAnswer> answers);
    void reply(std::string_view function, Reply reply);

    FakeMemory ram;    // the DSP's memory: word address A at byte 4 * A
    FakeMemory dpram;  // the dual-port memory, by byte offset

    const std::vector<FakeCall>& calls() const { return calls_; }
    // The texts of the calls to `function`, in order.
    std::vector<std::string> callsTo(std::string_view function) const;
    // Every call's text, a run of equal consecutive calls as one "text x N".
    std::vector<std::string> runs() const;
    // Answers queued and not yet taken, over all functions.
    std::size_t unusedAnswers() const;

private:
    friend struct FakeLibrary;
    // Records the call and takes its answer from the queue or the reply;
    // nullopt leaves it to the fake's own.
    std::optional<FakeAnswer> scripted(FakeCall call, void* buffer);

    std::map<std::string, std::deque<FakeAnswer>, std::less<>> queues_;
    std::map<std::string, Reply, std::less<>> replies_;
    std::vector<FakeCall> calls_;
    FakeDriver* previous_;         // the one that answered before this one
    kxl::ScopedDriver installed_;  // last: put in once the rest is built, taken out first
};

#endif
