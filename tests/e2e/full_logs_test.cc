// Logs on a disk that fills up during the run, a file size limit standing in
// for the full disk: every message goes into a log whole or not at all (a
// shorter one that still fits goes in after one that did not), the console
// names the first message each log misses and why, and the run ends as it
// would have, its verdict and exit code unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// One report of a run: what the console shows, and the message that each
// log receives from it in one append (none where it does not go there).
struct Report {
    std::string console;
    std::optional<std::string> screen, protocol;
};

Report toAll(const std::string& text) {
    return {text, text, text};
}
Report toScreen(const std::string& text) {
    return {text, text, std::nullopt};
}
Report toConsole(const std::string& text) {
    return {text, std::nullopt, std::nullopt};
}

// The date and time header with its figures masked (as maskedTime leaves
// them); its length is that of every header.
const std::string kHeader = "\n         Дата: 01.01.2000\nТекущее время: 12:00:00";

std::string maskedTime(const std::string& text) {
    static const std::regex date("Дата: [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}");
    static const std::regex time("Текущее время: [ 0-9][0-9]:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(std::regex_replace(text, date, "Дата: 01.01.2000"), time,
                              "Текущее время: 12:00:00");
}

// The reports of a run of the test board with every test skipped, in the
// order of the run, each as one append: the headers, the identification
// report line by line (its interleaved form), the configuration check's
// blocks, the skip notices, the memory test's lines, the verdict.
std::vector<Report> allSkippedRun() {
    const Identity id;
    std::vector<Report> run = {{"", std::nullopt, kHeader}, {"", kHeader, std::nullopt}, toConsole(kOpening)};
    const std::string head = identityHead(id);
    for (size_t at = 0; at < head.size();) {  // the four lines of the head
        const size_t next = std::min(head.find('\n', at + 1), head.size());
        run.push_back(toAll(head.substr(at, next - at)));
        at = next;
    }
    for (const std::string& line :
         {kDashes60, id.busDevice, id.controller, id.device, "\nНомер прерывания = " + id.irq})
        run.push_back(toScreen(line));
    run.push_back(toAll(kDashes60));
    run.push_back({"\n  Частота процессора = 300 MHz", "\n    Частота процессора = 300 MHz",
                   "\n    Частота процессора = 300 MHz"});
    const Sdram sdram;
    for (const Report& report : {toAll(kConfigTitle), toAll(kDpramLines),
                                 Report{sdramScreen(sdram), sdramScreen(sdram), sdramProtocol(sdram)},
                                 toConsole(kDashes48), toAll(kSkipHost), toAll(kSkipHstream),
                                 toAll(kSkipInterrupts), toAll(kMemoryTitle), toAll(kInternalTitle)})
        run.push_back(report);
    for (int pass = 0; pass < 13; ++pass) {
        run.push_back(toScreen(passTitle(pass)));
        run.push_back(toConsole(spinners() + spinners()));
    }
    run.push_back(toAll(kMemoryDone));
    run.push_back(toAll(kSdramSkipped));
    for (const BoardTest& test : rowsFrom("FFTTIME")) run.push_back(toAll(skipNotices({&test, 1})));
    run.push_back(toAll(kSuccess));
    return run;
}

// The bytes that `text` takes in a log of the target.
long long logBytes(const std::string& text) {
    return static_cast<long long>(targetLineEnds(toCp1251(text)).size());
}

// What the run writes when no file may grow beyond `limit` bytes, for the
// reason `why`: each log takes each of its messages that still fits whole,
// and the console warns at the first one a log misses.
Channels written(const std::vector<Report>& run, long long limit, const std::string& why) {
    struct Log {
        const char* name;
        long long size = 0;
        bool warned = false;
    };
    Log screen{"screen1.log"}, protocol{"protoc1.log"};
    Channels out;
    out.logs = {{screen.name, ""}, {protocol.name, ""}};
    auto append = [&](Log& log, const std::optional<std::string>& message) {
        if (!message) return;
        if (log.size + logBytes(*message) <= limit) {
            log.size += logBytes(*message);
            out.logs[log.name] += *message;
        } else if (!log.warned) {
            log.warned = true;
            out.console += logMissed(log.name, why, *message);
        }
    };
    for (const Report& report : run) {
        out.console += report.console;
        append(screen, report.screen);
        append(protocol, report.protocol);
    }
    return out;
}

// The size of the protocol log before the report that sends it `text`.
long long protocolBefore(const std::vector<Report>& run, const std::string& text) {
    long long size = 0;
    for (const Report& report : run) {
        if (report.protocol == text) return size;
        if (report.protocol) size += logBytes(*report.protocol);
    }
    ADD_FAILURE() << "no report sends the protocol log " << text;
    return 0;
}

// What the system says of a write beyond the limit: strerror's text for
// EFBIG, or under Wine the text of the general failure, which Wine makes of
// EFBIG (a full disk on Windows gives "Недостаточно места на диске").
std::string fileTooLarge() {
    return windowsTarget() ? "Общая ошибка" : "File too large";
}

TEST(BadInput, LogsOnADiskThatFillsUp) {
    const std::vector<Report> run = allSkippedRun();
    // The reports are those of the run that has all the room it needs.
    const Channels whole = written(run, 1LL << 40, "");
    const ChannelText allSkipped =
        kHostSkipNotices + memorySound(kSdramSkipped) + skipNoticesFrom("FFTTIME") + kSuccess;
    const Channels healthy = healthyRun(allSkipped);
    ASSERT_EQ(whole.console, healthy.console);
    for (const auto& [log, body] : healthy.logs) ASSERT_EQ(whole.logs.at(log), kHeader + body) << log;

    const Identity id;
    const struct {
        const char* name;
        long long limit;
        std::string protocolEnd;  // how the protocol log ends
    } cases[] = {
        {"no room for the headers", 20, ""},
        {"room up to the middle of the identification",
         protocolBefore(run, "\n             Версия ПЛИС HOST - " + id.pld + "      ") + 20,
         "\n             Серийный номер - " + id.serial + "      "},
        {"a long message missed, shorter ones after it taken", protocolBefore(run, kMemoryTitle) + 40,
         kSkipInterrupts + kSdramSkipped},
        {"the protocol log filled to its last byte", logBytes(whole.logs.at("protoc1.log")),
         skipNoticesFrom("PLD") + kSuccess},
        {"room for everything, to the last byte", logBytes(whole.logs.at("screen1.log")),
         skipNoticesFrom("PLD") + kSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", files up to " + std::to_string(c.limit) + " bytes");
        RunSetup setup;
        setup.board = kTestBoard;
        setup.files["check1.cfg"] = "";
        setup.fileSizeLimit = c.limit;
        const RunResult result = runUtility(setup);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        const Channels expected = written(run, c.limit, fileTooLarge());
        ASSERT_TRUE(expected.logs.at("protoc1.log").ends_with(c.protocolEnd))
            << "the case shows something else";
        EXPECT_EQ(maskedTime(result.console), expected.console);
        for (const auto& [log, content] : expected.logs) {
            SCOPED_TRACE(log);
            EXPECT_EQ(maskedTime(convertText(result.file(log), "CP1251", "UTF-8")), content);
        }
    }
}

}  // namespace
