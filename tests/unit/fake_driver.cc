/*
 * Plays the driver library in unit tests: the functions of a static table record each call as text
 * and numbers, then answer from a script. Plain functions cannot carry an object, so they reach
 * the active FakeDriver through the file-wide pointer that its constructor sets and its destructor
 * puts back. Every call passes through scripted, which stores it and looks first for a queued
 * answer, then for a reply function. If there is neither, the table function falls back on its own
 * default, which for the RAM and DPRAM functions works on simulated memory. Tests read the record
 * afterwards with callsTo and runs.
 */
#include "tests/unit/fake_driver.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace {

// The FakeDriver that answers the calls.
FakeDriver* current = nullptr;

// The names that queue and reply accept. Each must be spelled as in the makeCall of its table
// function, because scripted looks answers up by that text.
const char* const kFunctions[] = {
    "init",       "displayMode", "open",        "close",     "cleanup", "getInfo", "puRead",
    "peek",       "poke",        "reset",       "load",      "start",   "readRAM", "writeRAM",
    "readDPRAM",  "writeDPRAM",  "readFIFO",    "writeFIFO", "putMsg",  "getMsg",  "signalGrab",
    "signalIack", "signalSend",  "serviceList", "capture",   "ctrl",    "release",
};

// Throws on an unknown name, since an answer filed under a misspelt one would never be found by a
// call.
void checkName(std::string_view function) {
    for (const char* name : kFunctions)
        if (function == name) return;
    throw std::invalid_argument("FakeDriver: no library function '" + std::string(function) +
                                "'; use a name of protocol/kxl.h without its KXL_ prefix");
}

enum { kInfoBytes = 280 };  // the information record of getInfo

// One argument of a call's record.
struct Arg {
    // Decimal and Hex use value, Name uses the text pointer.
    enum Kind { Decimal, Hex, Name } kind;
    int64_t value;
    const char* name;
};

Arg dec(int64_t value) {
    return {Arg::Decimal, value, nullptr};
}
// Taking the value unsigned keeps addresses from 0x80000000 up positive when they are widened to
// 64 bits.
Arg hex(uint32_t value) {
    return {Arg::Hex, value, nullptr};
}
Arg name(const char* text) {
    return {Arg::Name, 0, text};
}
// The value a size, count or mode pointer points at.
Arg pointee(const uint32_t* p) {
    // A null pointer is recorded as -1, which no 32-bit unsigned value can equal after widening.
    return dec(p != nullptr ? *p : -1);
}

// Builds the text and the list of numbers side by side. Names go into the text only, so positions
// in args shift after one: load with handle 1, node 0, file "a.out" and argc 2 reads load(1, 0,
// "a.out", 2) but has the args 1, 0, 2.
FakeCall makeCall(const char* function, std::initializer_list<Arg> args) {
    FakeCall call{function, {}, std::string(function) + "("};
    bool first = true;
    for (const Arg& arg : args) {
        if (!first) call.text += ", ";
        first = false;
        // Room for the longest number: a 64-bit decimal takes up to 20 characters with its sign,
        // and one more for the terminator.
        char number[24];
        switch (arg.kind) {
            case Arg::Decimal:
                std::snprintf(number, sizeof number, "%" PRId64, arg.value);
                call.text += number;
                call.args.push_back(arg.value);
                break;
            case Arg::Hex:
                std::snprintf(number, sizeof number, "0x%" PRIX64, static_cast<uint64_t>(arg.value));
                call.text += number;
                call.args.push_back(arg.value);
                break;
            case Arg::Name:
                call.text += arg.name != nullptr ? "\"" + std::string(arg.name) + "\"" : "null";
                break;
        }
    }
    call.text += ")";
    return call;
}

// Copies the shorter of answer and buffer. Bytes of the buffer beyond a short answer keep what the
// caller had there.
void copyOut(const FakeAnswer& answer, void* buffer, std::size_t capacity) {
    const std::size_t bytes = std::min(answer.bytes.size(), capacity);
    if (buffer != nullptr && bytes > 0) std::memcpy(buffer, answer.bytes.data(), bytes);
}

// Without a size in the answer the caller's variable stays as it was.
void reportSize(const FakeAnswer& answer, uint32_t* size) {
    if (answer.size && size != nullptr) *size = *answer.size;
}

FakeAnswer fromMemory(const FakeMemory& memory, uint64_t at, std::size_t bytes) {
    FakeAnswer answer;
    answer.bytes.resize(bytes);
    memory.read(at, answer.bytes.data(), bytes);
    return answer;
}

}  // namespace

FakeAnswer status(int32_t value) {
    return {value, {}, std::nullopt};
}

// The four bytes are in the host's order and no size is set, so getMsg works the size out from the
// bytes.
FakeAnswer message(uint32_t word) {
    FakeAnswer answer;
    answer.bytes.resize(sizeof word);
    std::memcpy(answer.bytes.data(), &word, sizeof word);
    return answer;
}

// Here the size is an explicit 0, so getMsg reports 0 bytes along with the result -1.
FakeAnswer noMessage() {
    return {-1, {}, 0};
}

// The library table of the fake: each function records its call and
// answers as the header describes.
struct FakeLibrary {
    // A call that only returns its answer and writes nothing.
    static int32_t plain(FakeCall call) {
        // The null buffer tells a reply function that this call has nothing to fill in.
        return current->scripted(std::move(call), nullptr).value_or(FakeAnswer{}).result;
    }

    // A call that may write `capacity` bytes at `buffer`.
    static FakeAnswer filling(FakeCall call, void* buffer, std::size_t capacity) {
        // A reply function gets the caller's buffer and may write to it directly. Bytes in the
        // answer it returns are copied afterwards and so win over what it wrote.
        FakeAnswer answer = current->scripted(std::move(call), buffer).value_or(FakeAnswer{});
        copyOut(answer, buffer, capacity);
        return answer;
    }

    static int32_t init(int32_t mode, int32_t reserved) {
        return plain(makeCall("init", {dec(mode), dec(reserved)}));
    }
    static int32_t displayMode(int32_t mode) { return plain(makeCall("displayMode", {dec(mode)})); }
    static int32_t open(int32_t boardNumber, int32_t flags, int32_t reserved) {
        return plain(makeCall("open", {dec(boardNumber), dec(flags), dec(reserved)}));
    }
    static int32_t close(int32_t handle) { return plain(makeCall("close", {dec(handle)})); }
    static int32_t cleanup() { return plain(makeCall("cleanup", {})); }
    static int32_t getInfo(int32_t handle, void* info) {
        return filling(makeCall("getInfo", {dec(handle)}), info, kInfoBytes).result;
    }
    static int32_t puRead(int32_t handle, int32_t unit, uint32_t offset, void* buf, uint32_t size) {
        return filling(makeCall("puRead", {dec(handle), dec(unit), hex(offset), dec(size)}), buf, size)
            .result;
    }

    static uint32_t peek(int32_t handle, int32_t node, uint32_t address) {
        const auto answer =
            current->scripted(makeCall("peek", {dec(handle), dec(node), hex(address)}), nullptr);
        // A scripted answer replaces the memory word, and its result is the word itself:
        // status(-1) reads as 0xFFFFFFFF.
        if (answer) return static_cast<uint32_t>(answer->result);
        uint32_t word = 0;
        // Addresses count 32-bit words while the memory counts bytes, so word 0x10 is byte 64. The
        // 64-bit factor matters: 0x40000600 times 4 is 0x100001800, which does not fit in 32 bits.
        current->ram.read(4ull * address, &word, sizeof word);
        return word;
    }
    static int32_t poke(int32_t handle, int32_t node, uint32_t address, uint32_t value) {
        const int32_t result = plain(makeCall("poke", {dec(handle), dec(node), hex(address), hex(value)}));
        // A scripted failure leaves the memory unchanged, so a later peek still sees the old word.
        if (result >= 0) current->ram.write(4ull * address, &value, sizeof value);
        return result;
    }

    static int32_t reset(int32_t handle, int32_t node) {
        return plain(makeCall("reset", {dec(handle), dec(node)}));
    }
    // Only the count of the program's arguments is recorded, not their text.
    static int32_t load(int32_t handle, int32_t node, const char* fileName, int32_t argc, char**) {
        return plain(makeCall("load", {dec(handle), dec(node), name(fileName), dec(argc)}));
    }
    static int32_t start(int32_t handle, int32_t startArg) {
        return plain(makeCall("start", {dec(handle), dec(startArg)}));
    }

    // A scripted answer takes the place of the stored contents altogether: if it is shorter than
    // the request, the rest of the buffer is not topped up from memory.
    static int32_t readMemory(FakeMemory& memory, FakeCall call, uint64_t at, void* buf, std::size_t bytes) {
        auto answer = current->scripted(std::move(call), buf).value_or(fromMemory(memory, at, bytes));
        copyOut(answer, buf, bytes);
        return answer.result;
    }
    static int32_t writeMemory(FakeMemory& memory, FakeCall call, uint64_t at, const void* buf,
                               std::size_t bytes) {
        // The call is recorded and answered first, because a negative result must keep the data
        // out of the memory.
        const int32_t result = plain(std::move(call));
        if (result >= 0) memory.write(at, buf, bytes);
        return result;
    }
    static int32_t readRAM(int32_t handle, int32_t node, uint32_t address, void* buf, uint32_t count,
                           uint32_t itemSize) {
        // The address is in 32-bit words whatever the item size, while the length is count times
        // itemSize: 3 items of 2 bytes at word 0x10 are the 6 bytes from byte 64. Widening count
        // first does the product in size_t.
        return readMemory(
            current->ram,
            makeCall("readRAM", {dec(handle), dec(node), hex(address), dec(count), dec(itemSize)}),
            4ull * address, buf, std::size_t{count} * itemSize);
    }
    static int32_t writeRAM(int32_t handle, int32_t node, uint32_t address, const void* buf, uint32_t count,
                            uint32_t itemSize) {
        return writeMemory(
            current->ram,
            makeCall("writeRAM", {dec(handle), dec(node), hex(address), dec(count), dec(itemSize)}),
            4ull * address, buf, std::size_t{count} * itemSize);
    }
    static int32_t readDPRAM(int32_t handle, int32_t node, uint32_t offset, void* buf, uint32_t size) {
        // Unlike the RAM functions, the offset is already in bytes and is passed on without a
        // factor.
        return readMemory(current->dpram,
                          makeCall("readDPRAM", {dec(handle), dec(node), hex(offset), dec(size)}), offset,
                          buf, size);
    }
    static int32_t writeDPRAM(int32_t handle, int32_t node, uint32_t offset, const void* buf, uint32_t size) {
        return writeMemory(current->dpram,
                           makeCall("writeDPRAM", {dec(handle), dec(node), hex(offset), dec(size)}), offset,
                           buf, size);
    }

    static int32_t readFIFO(int32_t handle, int32_t node, int32_t fifo, void* buf, uint32_t size,
                            int32_t timeout) {
        const FakeCall call =
            makeCall("readFIFO", {dec(handle), dec(node), dec(fifo), dec(size), dec(timeout)});
        // No simulated contents stand behind a FIFO, so data comes only from a queued answer or a
        // reply function.
        return filling(call, buf, size).result;
    }
    // The data written is neither kept nor recorded; a test sees the size alone.
    static int32_t writeFIFO(int32_t handle, int32_t node, int32_t fifo, const void*, uint32_t size,
                             int32_t timeout) {
        return plain(makeCall("writeFIFO", {dec(handle), dec(node), dec(fifo), dec(size), dec(timeout)}));
    }
    static int32_t putMsg(int32_t handle, int32_t node, const void*, uint32_t* size, int32_t timeout) {
        FakeAnswer answer =
            current
                ->scripted(makeCall("putMsg", {dec(handle), dec(node), pointee(size), dec(timeout)}), nullptr)
                .value_or(FakeAnswer{});
        reportSize(answer, size);
        return answer.result;
    }
    static int32_t getMsg(int32_t handle, int32_t node, void* buf, uint32_t* size, int32_t timeout) {
        // The size pointer holds the room in the buffer on entry and the message's size on return,
        // so the room is saved before it is overwritten. A null pointer counts as no room, and
        // nothing is copied.
        const uint32_t capacity = size != nullptr ? *size : 0;
        FakeAnswer answer =
            current->scripted(makeCall("getMsg", {dec(handle), dec(node), pointee(size), dec(timeout)}), buf)
                .value_or(noMessage());
        copyOut(answer, buf, capacity);
        // Derived only if the answer names no size: a 4-byte message reports 4 into a 16-byte
        // buffer, but 2 into a 2-byte one, matching what was copied.
        if (!answer.size) answer.size = std::min(static_cast<uint32_t>(answer.bytes.size()), capacity);
        reportSize(answer, size);
        return answer.result;
    }

    static int32_t signalGrab(int32_t handle, int32_t node, int32_t signal, uint32_t* counter,
                              int32_t timeout) {
        // The counter is treated as a 4-byte buffer, so an answer made by message() sets it.
        return filling(makeCall("signalGrab", {dec(handle), dec(node), dec(signal), dec(timeout)}), counter,
                       sizeof *counter)
            .result;
    }
    static int32_t signalIack(int32_t handle, int32_t node, int32_t signal) {
        return plain(makeCall("signalIack", {dec(handle), dec(node), dec(signal)}));
    }
    static int32_t signalSend(int32_t handle, int32_t node, int32_t signal) {
        return plain(makeCall("signalSend", {dec(handle), dec(node), dec(signal)}));
    }
    static int32_t serviceList(int32_t handle, int32_t node, KXL_ServiceItem* list, uint32_t capacity,
                               uint32_t* count) {
        // The capacity counts items, hence the factor for the copy. The count is not derived from
        // the bytes: an answer has to carry a size for it to be set.
        const FakeAnswer answer = filling(makeCall("serviceList", {dec(handle), dec(node), dec(capacity)}),
                                          list, std::size_t{capacity} * sizeof(KXL_ServiceItem));
        reportSize(answer, count);
        return answer.result;
    }
    static int32_t capture(int32_t handle, int32_t node, uint32_t* mode, const char* service,
                           uint32_t timeout) {
        // The mode goes both ways: its value on entry is recorded before the answer's bytes can
        // replace it.
        return filling(
                   makeCall("capture", {dec(handle), dec(node), pointee(mode), name(service), dec(timeout)}),
                   mode, sizeof *mode)
            .result;
    }
    // The control argument's size depends on the code: an answer's bytes
    // are copied whole.
    static int32_t ctrl(int32_t service, int32_t node, uint32_t code, void* arg) {
        FakeAnswer answer = current->scripted(makeCall("ctrl", {dec(service), dec(node), hex(code)}), arg)
                                .value_or(FakeAnswer{});
        copyOut(answer, arg, answer.bytes.size());
        return answer.result;
    }
    static int32_t release(int32_t service, int32_t node) {
        return plain(makeCall("release", {dec(service), dec(node)}));
    }

    static constexpr kxl::DriverLibrary kTable = {
        .init = init,
        .displayMode = displayMode,
        .open = open,
        .close = close,
        .cleanup = cleanup,
        .getInfo = getInfo,
        .puRead = puRead,
        .peek = peek,
        .poke = poke,
        .reset = reset,
        .load = load,
        .start = start,
        .readRAM = readRAM,
        .writeRAM = writeRAM,
        .readDPRAM = readDPRAM,
        .writeDPRAM = writeDPRAM,
        .readFIFO = readFIFO,
        .writeFIFO = writeFIFO,
        .putMsg = putMsg,
        .getMsg = getMsg,
        .signalGrab = signalGrab,
        .signalIack = signalIack,
        .signalSend = signalSend,
        .serviceList = serviceList,
        .capture = capture,
        .ctrl = ctrl,
        .release = release,
    };
};

// Remembers the fake that was active, so that fakes may be nested: the newest one answers.
FakeDriver::FakeDriver() : previous_(current), installed_(FakeLibrary::kTable) {
    current = this;
}

FakeDriver::~FakeDriver() {
    // Correct only if fakes end in the reverse order of their creation, as local variables do;
    // otherwise the pointer could name one already destroyed.
    current = previous_;
}

// Adds behind the answers still waiting, so repeated calls build up one sequence, used first in,
// first out.
void FakeDriver::queue(std::string_view function, std::vector<FakeAnswer> answers) {
    checkName(function);
    auto& pending = queues_[std::string(function)];
    pending.insert(pending.end(), answers.begin(), answers.end());
}

// A later reply for the same function replaces the earlier one. It is not used up, and serves each
// call that finds the queue empty.
void FakeDriver::reply(std::string_view function, Reply reply) {
    checkName(function);
    replies_[std::string(function)] = std::move(reply);
}

// The name is not checked here, so a misspelt one gives an empty list just like a function that
// was never called.
std::vector<std::string> FakeDriver::callsTo(std::string_view function) const {
    std::vector<std::string> texts;
    for (const FakeCall& call : calls_)
        if (call.function == function) texts.push_back(call.text);
    return texts;
}

// Joins only neighbouring calls with equal text: the calls A, A, B, A give "A x 2", "B", "A", so
// the order of events survives.
std::vector<std::string> FakeDriver::runs() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < calls_.size();) {
        std::size_t end = i + 1;
        while (end < calls_.size() && calls_[end].text == calls_[i].text) ++end;
        texts.push_back(end - i == 1 ? calls_[i].text : calls_[i].text + " x " + std::to_string(end - i));
        i = end;
    }
    return texts;
}

// Above zero when the code under test made fewer calls than the test queued answers for. Reply
// functions do not count.
std::size_t FakeDriver::unusedAnswers() const {
    std::size_t count = 0;
    for (const auto& [function, pending] : queues_) count += pending.size();
    return count;
}

std::optional<FakeAnswer> FakeDriver::scripted(FakeCall call, void* buffer) {
    // Recorded before any answer is looked up, so unscripted calls show in the record too. The
    // argument is moved from here, so the rest reads the stored call.
    calls_.push_back(std::move(call));
    const FakeCall& recorded = calls_.back();
    const auto pending = queues_.find(recorded.function);
    if (pending != queues_.end() && !pending->second.empty()) {
        FakeAnswer answer = std::move(pending->second.front());
        pending->second.pop_front();
        return answer;
    }
    const auto reply = replies_.find(recorded.function);
    // Reached only with no queued answer left, so a queue can script the first calls and a reply
    // function the rest.
    if (reply != replies_.end()) return reply->second(recorded, buffer);
    // An empty result lets the table function choose its own default.
    return std::nullopt;
}
