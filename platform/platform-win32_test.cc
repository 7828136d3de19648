// The Windows platform layer, run under Wine by the Windows leg of the
// tests.  Ctrl-C itself is sent to the utility by the end-to-end suite (Wine
// turns the signal into the console's CTRL_C_EVENT); here the control
// routine is also called with the other console control events, which Wine
// cannot send.  The console keyboard needs a console: Wine gives one to a
// program started on a terminal, so tests/windows runs that case under
// script(1); elsewhere it is skipped.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/win32.h"

namespace {

// "ОШИБКА: Нажмите" in Windows-1251, and the same text in CP866 and UTF-8.
const std::string kText = "\xCE\xD8\xC8\xC1\xCA\xC0: \xCD\xE0\xE6\xEC\xE8\xF2\xE5";
const std::string kOem = "\x8E\x98\x88\x81\x8A\x80: \x8D\xA0\xA6\xAC\xA8\xE2\xA5";
const std::string kUtf8 =
    "\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9A\xD0\x90: "
    "\xD0\x9D\xD0\xB0\xD0\xB6\xD0\xBC\xD0\xB8\xD1\x82\xD0\xB5";

TEST(Win32Console, TextGoesToTheOemCodePageOrTheConsolesOwn) {
    ASSERT_EQ(GetOEMCP(), 866u) << "run with a Russian locale (LANG=ru_RU.UTF-8 under Wine)";
    EXPECT_EQ(consoleText(kText.data(), kText.size(), 866), kOem);
    EXPECT_EQ(consoleText(kText.data(), kText.size(), 1251), kText);
    EXPECT_EQ(consoleText(kText.data(), kText.size(), CP_UTF8), kUtf8);
    const std::string percent = "100% \xB9 5\n";  // "100% № 5\n"
    EXPECT_EQ(consoleText(percent.data(), percent.size(), 866), "100% \xFC 5\n");
    EXPECT_EQ(consoleText("", 0, 866), "");
}

// Counter readings as milliseconds: rounded down, modulo 2^32 as the POSIX
// clock wraps, and without overflow for counters of a few GHz after months.
TEST(Win32Clock, CounterMilliseconds) {
    struct Case {
        uint64_t count, frequency;
        uint32_t milliseconds;
    };
    const uint64_t tenMHz = 10'000'000, acpi = 3'579'545, threeGHz = 3'000'000'000;
    const Case cases[] = {
        {0, tenMHz, 0},
        {9'999, tenMHz, 0},
        {10'000, tenMHz, 1},
        {tenMHz - 1, tenMHz, 999},
        {acpi * 7 + acpi - 1, acpi, 7'999},
        // 2^32 ms: the clock wraps to 0 as the 32-bit POSIX clock does.
        {(uint64_t{1} << 32) * 10'000, tenMHz, 0},
        {(uint64_t{1} << 32) * 10'000 + 10'000, tenMHz, 1},
        // 100 days and 0.5 s of a 3 GHz counter: count * 1000 overflows.
        {8'640'000 * threeGHz + threeGHz / 2, threeGHz, 50'065'908},
        {uint64_t{INT64_MAX}, tenMHz, 1'566'804'069},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.frequency << " Hz");
        EXPECT_EQ(counterMilliseconds(c.count, c.frequency), c.milliseconds);
    }
}

// The speed tests time transfers of a few milliseconds, so the clock moves
// in steps of one millisecond, never back.  Read in a tight loop, consecutive
// distinct readings lie 1 ms apart while the loop holds the processor;
// longer steps are the loop losing it.  Even on a busy machine (six threads
// wanting the two cores) about half of the steps are 1 ms; of the tick
// count's steps (mostly 16 ms, some shorter under Wine) fewer than one in ten
// are.  The tick count also checks the clock's pace, loosely.
TEST(Win32Clock, StepsOfOneMillisecond) {
    std::vector<int32_t> steps;
    const ULONGLONG tickStart = GetTickCount64();
    const uint32_t start = millisecondClock();
    uint32_t last = start;
    while (steps.size() < 500 && GetTickCount64() - tickStart < 3000) {
        const uint32_t now = millisecondClock();
        if (now != last) steps.push_back(static_cast<int32_t>(now - last));
        last = now;
    }
    const ULONGLONG ticks = GetTickCount64() - tickStart;
    ASSERT_GE(steps.size(), 100u) << "the clock moved " << steps.size() << " times in " << ticks
                                  << " ms of the tick count";

    std::map<int32_t, int> seen;  // step -> how often
    for (const int32_t step : steps) ++seen[step];
    testing::Message histogram;
    for (const auto& [step, count] : seen) histogram << " " << step << " ms: " << count << ";";
    SCOPED_TRACE(testing::Message() << "steps:" << histogram);
    EXPECT_GT(seen.begin()->first, 0) << "the clock went back";
    EXPECT_EQ(seen.begin()->first, 1);
    EXPECT_GT(seen[1] * 4, static_cast<int>(steps.size()))
        << "at least a quarter of the steps should be 1 ms";
    const uint32_t elapsed = last - start;
    EXPECT_TRUE(elapsed * 2 >= ticks && elapsed <= ticks * 2)
        << elapsed << " ms of the clock in " << ticks << " ms of the tick count";
}

int handlerRuns = 0;
DWORD handlerThread = 0;

void countingHandler() {
    ++handlerRuns;
    handlerThread = GetCurrentThreadId();
}

TEST(Win32Interrupt, OnlyCtrlCRunsTheHandler) {
    EXPECT_EQ(consoleControl(CTRL_C_EVENT), 0) << "nothing installed yet";
    installInterruptHandler(countingHandler);
    for (const DWORD event : {CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(consoleControl(event), 0);  // the default action ends the process
        EXPECT_EQ(handlerRuns, 0);
    }
    EXPECT_EQ(consoleControl(CTRL_C_EVENT), 1);
    EXPECT_EQ(handlerRuns, 1);
}

// A start directory of a long path (200 characters and more) is remembered
// and made current again after the program folder was entered.
TEST(Win32Directory, LongStartDirectoryIsRestored) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path root = fs::temp_directory_path() / "ktr620-directory-test";
    fs::remove_all(root);
    fs::path start = root;
    while (start.wstring().size() <= 200) start /= std::wstring(40, L'd');
    fs::create_directories(start / "dsp_app");
    fs::current_path(start);

    SavedDirectory* saved = saveCurrentDirectory();
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(changeDirectory(kDspProgramDirectory), 0);
    EXPECT_EQ(fs::current_path(), start / "dsp_app");
    EXPECT_EQ(restoreDirectory(saved), 0);
    EXPECT_EQ(fs::current_path(), start);
    EXPECT_EQ(changeDirectory("no such folder"), -1);
    EXPECT_EQ(fs::current_path(), start);

    fs::current_path(before);
    fs::remove_all(root);
}

// Standard input that is not a console: its bytes are the keys, and at its
// end no key can come.
TEST(Win32Keyboard, KeysFromAPipeUntilItsEnd) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, readEnd));
    EXPECT_FALSE(keyPressed());
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, "a\x1B", 2, &written, nullptr));
    EXPECT_EQ(readKey(), 'a');
    for (int i = 0; i < 500 && !keyPressed(); ++i) Sleep(10);
    EXPECT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 27);
    EXPECT_FALSE(keyPressed());
    CloseHandle(writeEnd);
    EXPECT_EQ(readKey(), -1);
    EXPECT_FALSE(keyPressed());
    keyboardRestore();
}

// A key as the console receives it: pressed and released.
void typeKey(WORD virtualKey, wchar_t character, DWORD controlKeys = 0) {
    INPUT_RECORD events[2] = {};
    for (int i = 0; i < 2; ++i) {
        KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
        events[i].EventType = KEY_EVENT;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = virtualKey;
        key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        key.uChar.UnicodeChar = character;
        key.dwControlKeyState = controlKeys;
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), events, 2, &written));
}

std::atomic<DWORD> interruptThread{0};

void recordInterrupt() {
    interruptThread = GetCurrentThreadId();
}

// On a console keys are read whole and without echo, and Ctrl-C stays the
// console's control event, handled on a thread of its own.
TEST(Win32ConsoleKeyboard, KeysAndCtrlC) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        GTEST_SKIP() << "standard input is no console (tests/windows runs this case on a terminal)";
    installInterruptHandler(recordInterrupt);
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    EXPECT_FALSE(keyPressed());
    typeKey('X', L'x');
    EXPECT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 'x');
    // An arrow key is one key (Wine's _kbhit sees it only with a key after it).
    typeKey(VK_UP, 0, ENHANCED_KEY);
    typeKey(VK_ESCAPE, 27);
    EXPECT_EQ(readKey(), 0x100 | 72);
    EXPECT_EQ(readKey(), 27);
    typeKey('C', 3, LEFT_CTRL_PRESSED);
    typeKey('Y', L'y');
    EXPECT_EQ(readKey(), 'y');
    for (int i = 0; i < 500 && interruptThread == 0; ++i) Sleep(10);
    EXPECT_NE(interruptThread.load(), 0u) << "Ctrl-C did not reach the handler";
    EXPECT_NE(interruptThread.load(), GetCurrentThreadId());
    keyboardRestore();
}

}  // namespace
