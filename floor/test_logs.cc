/*
 * Builds both logs of one run as strings, with no board, clock or file involved. short_run formats
 * the parts the two logs share once, then joins them in order, adding bus details and any memory
 * mismatch to the screen log alone. Nothing is kept between calls, so equal arguments give equal
 * bytes.
 */
#include "floor/test_logs.h"

#include <cstdarg>
#include <cstdio>

#include "messages/board_tests.h"
#include "messages/messages.h"

namespace floortest {

namespace {

// The compiler may not check arguments against `format` here, so their types must match it
// exactly, hence suffixes such as 1L and 8UL at the calls. Text past 1023 characters is cut off.
std::string f(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The skip notices of the board's tests after the SDRAM test, in the
// order of their rows.
std::string skip_notices_after_sdram() {
    std::string notices;
    // A row without a notice holds null, which must not be appended to a std::string.
    for (size_t row = boardTestRow("sdram") + 1; row < kBoardTestCount; ++row)
        if (kBoardTests[row].skipNotice != nullptr) notices += kBoardTests[row].skipNotice;
    return notices;
}

}  // namespace

Logs short_run(long serial, long moment, bool passed) {
    // Days wrap after 28: moment 90061 gives day 2, 01:01:01, while 2419200 gives day 1 again.
    // `moment` must not be negative.
    const int day = 1 + static_cast<int>(moment / 86400 % 28);
    const int hour = static_cast<int>(moment / 3600 % 24), minute = static_cast<int>(moment / 60 % 60),
              second = static_cast<int>(moment % 60);
    const std::string header =
        f(msg::kLogDateFormat, day, 12, 2026) + f(msg::kLogTimeFormat, hour, minute, second);
    const std::string identification =
        std::string(msg::kIdentityDashes) + f(msg::kBoardTitleFormat, "KTR620PBX v.1.0") +
        f(msg::kSerialNumberFormat, serial) + f(msg::kHostPldVersionFormat, 1L, 2L, 3L) +
        msg::kIdentityDashes + f(msg::kDspClockLogFormat, 300L);
    const std::string skips =
        std::string(msg::kSkippedHost) + msg::kSkippedHostStream + msg::kSkippedInterrupts;
    const std::string config = std::string(msg::kConfigCheckTitle) + msg::kDpramFound +
                               f(msg::kDpramLayoutFormat, 0x200L, 640L, 2560L) + msg::kSdramNotFound +
                               msg::kConfigCheckDashes;
    Logs r;
    r.protocol = header + identification + config + skips + msg::kMemoryTestsTitle +
                 msg::kInternalMemoryTitle + msg::kMemoryTestDone + msg::kSdramTestSkipped +
                 skip_notices_after_sdram();
    r.screen = header + identification + f(msg::kBusDeviceFormat, 3L, 14L) +
               f(msg::kControllerAddressesFormat, 0xFEBFF000UL, 0xE800UL) +
               f(msg::kDeviceAddressesFormat, 0xFE800000UL, 0xD400UL) + f(msg::kIrqFormat, 10) + config +
               skips + msg::kMemoryTestsTitle + msg::kInternalMemoryTitle + msg::kRunningZeroPassTitle;
    // Added before the closing lines so that the mismatch falls inside the memory test. The
    // protocol of a failed run differs from a passed one only in its verdict.
    if (!passed)
        r.screen +=
            std::string(msg::kMemoryErrorTitle) + f(msg::kMemoryMismatchFormat, 0x100123UL, 8UL, 0x108UL);
    r.screen += std::string(msg::kMemoryTestDone) + msg::kSdramTestSkipped + skip_notices_after_sdram();
    const std::string verdict = passed ? std::string(msg::kVerdictPassed) : f(msg::kVerdictFailedFormat, 1L);
    r.protocol += verdict;
    r.screen += verdict;
    return r;
}

}  // namespace floortest
