// What the utility prints, as the operator reads it (UTF-8), built up from
// the pieces of a run.  Each function gives the text of one channel.
#ifndef TESTS_E2E_TEXTS_H
#define TESTS_E2E_TEXTS_H

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "messages/board_tests.h"
#include "tests/e2e/harness.h"

namespace texts {

inline const std::string kOpening = "\n Производится открытие платы . . .";
inline const std::string kDashes60 = "\n------------------------------------------------------------";
inline const std::string kDashes48 = "\n------------------------------------------------";
inline const std::string kPrompt = "\nНажмите любую клавишу";
inline const std::string kPromptBlanked = kPrompt + "\r" + std::string(47, ' ');
inline const std::string kInitFailed = "\n### ОШИБКА: Не могу инициализировать плату.";
inline const std::string kSuccess = "\n+++++ ТЕСТИРОВАНИЕ ЗАВЕРШЕНО УСПЕШНО +++++";
inline std::string failedVerdict(int errors) {
    return "\n----- ТЕСТИРОВАНИЕ ЗАВЕРШЕНО С ОШИБКАМИ - " + std::to_string(errors) + " ";
}

// The board of most tests, key by key ("table.key" -> TOML value).
using BoardKeys = std::map<std::string, std::string>;
inline const BoardKeys kTestBoardKeys = {
    {"info.type", "0x50650010"},
    {"info.serial", "42"},
    {"info.pci_bus", "3"},
    {"info.pci_device", "14"},
    {"info.controller_memory", "0xFEBFF000"},
    {"info.controller_io", "0xE801"},
    {"info.device_io", "0xD401"},
    {"info.device_memory", "0xFE800000"},
    {"info.irq", "10"},
    {"pld.version", "0x01020304"},
    {"identification.clock_mhz", "300"},
    {"sdram.words", "0x400000"},
    {"sdram.sdrcon", "0x7A93"},
    {"sdram.rate_mbps", "2400"},
    // A fast board: every transfer takes next to no time.
    {"rates.host_port_write", "1000000"},
    {"rates.host_port_read", "1000000"},
    {"rates.dpram_write", "1000000"},
    {"rates.dpram_read", "1000000"},
    {"rates.fifo_bus_read", "1000000"},
    {"rates.fifo_bus_write", "1000000"},
    {"rates.fifo_link_read", "1000000"},
    {"rates.fifo_link_write", "1000000"},
    {"rates.message_put", "1000000"},
    {"rates.message_get", "1000000"},
    {"rates.stream", "1000000"},
};

// The description of the test board with `changes` made: a key given an
// empty value is left out.
inline std::string testBoard(const BoardKeys& changes = {}) {
    BoardKeys keys = kTestBoardKeys;
    for (const auto& [key, value] : changes) keys[key] = value;
    std::string toml, table;
    for (const auto& [key, value] : keys) {
        if (value.empty()) continue;
        const std::string keyTable = key.substr(0, key.find('.'));
        if (keyTable != table) toml += "\n[" + (table = keyTable) + "]\n";
        toml += key.substr(key.find('.') + 1) + " = " + value + "\n";
    }
    return toml;
}
inline const std::string kTestBoard = testBoard();

struct Identity {
    std::string name = "KTR620PBX v.1.0";
    std::string serial = "00042";
    std::string pld = "1.2.3";
    std::string busDevice = "\nШина = 3, Устройство = 14";
    std::string controller = "\nАдреса контpоллеpа PCI: память = 0xFEBFF000, в/в = 0x0000E800";
    std::string device = "\nАдреса устpойства     : память = 0xFE800000, в/в = 0x0000D400";
    std::string irq = "10";
    int clock = 300;
};

// The identification block for the protocol log (first four lines and the
// closing dashes) and for the console and screen log (all ten lines).
inline std::string identityHead(const Identity& id) {
    return kDashes60 + "\n       Т Е С Т  модуля  " + id.name + "  " + "\n             Серийный номер - " +
           id.serial + "      " + "\n             Версия ПЛИС HOST - " + id.pld + "      ";
}
inline std::string identityConsole(const Identity& id) {
    return identityHead(id) + kDashes60 + id.busDevice + id.controller + id.device +
           "\nНомер прерывания = " + id.irq + kDashes60 +
           "\n  Частота процессора = " + std::to_string(id.clock) + " MHz";
}
inline std::string identityScreen(const Identity& id) {
    return identityHead(id) + kDashes60 + id.busDevice + id.controller + id.device +
           "\nНомер прерывания = " + id.irq + kDashes60 +
           "\n    Частота процессора = " + std::to_string(id.clock) + " MHz";
}
inline std::string identityProtocol(const Identity& id) {
    return identityHead(id) + kDashes60 + "\n    Частота процессора = " + std::to_string(id.clock) + " MHz";
}

inline const std::string kConfigTitle = "\n----- ПРОВЕРКА КОНФИГУРАЦИИ ПЛАТЫ -----";
inline const std::string kDpramLines =
    "\nОбнаружена двухпортовая память:"
    "\n DSP адрес = 0x40000600, PC=BASE+0x200, размер  640 слов (  2560 байт)";
inline const std::string kNoSdram = "\nДинамическая память не обнаpужена";
inline const std::string kConfigFailed = "\n###ОШИБКА: Не могу проверить конфигурацию.";
inline const std::string kCsdramLoadFailed = "\n###ОШИБКА: Не могу загpузить пpогpамму 'сsdram'.";

struct Sdram {
    std::string sizes = "\n 4096/2048 Kслов (16384 Kбайт) | (32/64-бита)";
    std::string sdrcon = "\n SDRCON = 0x7A93";
    std::string speed = "\n Быстродействие = 2402.402402 Mбайт/сек";
};
inline std::string sdramScreen(const Sdram& s) {
    return "\nОбнаружена динамическая память :" + s.sizes + s.sdrcon + s.speed;
}
inline std::string sdramProtocol(const Sdram& s) {
    return "\nОбнаружена динамическая память :" + s.sizes;
}

// The skip notices, in the order of the run.
inline const std::string kSkipHost = "\n!ТЕСТ HOST-ИНТЕРФЕЙСА ПРОПУЩЕН";
inline const std::string kSkipHstream = "\n!ТЕСТ HOST-STREAM ПРОПУЩЕН";
inline const std::string kSkipInterrupts = "\n!ТЕСТ ПРЕРЫВАНИЙ ПРОПУЩЕН";
inline const std::string kSkipFft = "\n!ФУНКЦИОНАЛЬНЫЙ ТЕСТ БПФ 1К ПРОПУЩЕН";
inline const std::string kSkipExtlinks = "\n!ТЕСТ ВНЕШНИХ ЛИНКОВ ПРОПУЩЕН";
inline const std::string kSkipPld = "\n!ТЕСТ ИНТЕРФЕЙСА ПЛИС ПРОПУЩЕН";
// The rows of kBoardTests from the one with the selection key `key` to the
// last (a test added at the end lengthens them), and those after it.
inline std::span<const BoardTest> rowsFrom(std::string_view key) {
    size_t row = 0;
    while (row < kBoardTestCount && (kBoardTests[row].key == nullptr || key != kBoardTests[row].key)) ++row;
    return std::span(kBoardTests).subspan(row);
}
inline std::span<const BoardTest> rowsAfter(std::string_view key) {
    const std::span<const BoardTest> rows = rowsFrom(key);
    return rows.empty() ? rows : rows.subspan(1);
}
// The skip notices of `rows`, as a run whose selection file switches them
// all off prints them, each after `warning` (the selection file's, when
// the run cannot read it).
inline std::string skipNotices(std::span<const BoardTest> rows, const std::string& warning = "") {
    std::string notices;
    for (const BoardTest& test : rows)
        if (test.skipNotice != nullptr) notices += warning + convertText(test.skipNotice, "CP1251", "UTF-8");
    return notices;
}
inline std::string skipNoticesFrom(std::string_view key) {
    return skipNotices(rowsFrom(key));
}
inline std::string skipNoticesAfter(std::string_view key) {
    return skipNotices(rowsAfter(key));
}
// How many of `rows` a selection file can switch off: each is an error of
// a run that cannot read its selection file.
inline int selectable(std::span<const BoardTest> rows) {
    int count = 0;
    for (const BoardTest& test : rows) count += test.key != nullptr;
    return count;
}
inline std::string selectionWarning(const std::string& file) {
    return "\n### ПРЕДУПРЕЖДЕНИЕ: Не могу открыть файл '" + file + "'";
}

// The console's warning when the log `log` misses its first message
// `missed`, for the reason `why` that the system gives: the message is
// quoted by its first line, without blanks around it, cut to 60 characters.
inline std::string logMissed(const std::string& log, const std::string& why, const std::string& missed) {
    const std::string bytes = toCp1251(missed);
    const size_t start = bytes.find_first_not_of("\r\n\t ");
    std::string line;
    if (start != std::string::npos) {
        line = bytes.substr(start, bytes.find_first_of("\r\n", start) - start);
        line.erase(line.find_last_not_of(" \t") + 1);
        if (line.size() > 60) line = line.substr(0, 57) + "...";
    }
    return "\n### ПРЕДУПРЕЖДЕНИЕ: Не могу записать в файл '" + log + "': " + why +
           ". Начиная с сообщения \"" + convertText(line, "CP1251", "UTF-8") + "\" файл неполон";
}

// A selection file headed by the comment `comment`, with a section for
// each test of the board, in the run's order, switched on where `isOn`
// says so.
template <typename IsOn>
std::string selectionFile(const std::string& comment, IsOn isOn) {
    std::string file = "; " + comment + "\n";
    for (const BoardTest& test : kBoardTests) {
        if (test.key == nullptr) continue;
        const std::string key = test.key;
        file += "[" + key + " START]\nCHECK=" + (isOn(key) ? "1" : "0") + "\n[" + key + " END]\n";
    }
    return file;
}

// A selection file that switches on the tests whose keys `on` names and
// every other test off.
inline std::string selectionWith(std::initializer_list<std::string> on) {
    return selectionFile("only some tests on", [&](const std::string& key) {
        for (const std::string& k : on)
            if (k == key) return true;
        return false;
    });
}
// The skip notices of the three host tests.
inline const std::string kHostSkipNotices = kSkipHost + kSkipHstream + kSkipInterrupts;

// A selection file that switches every test on.
inline const std::string kAllOn = selectionFile("every test on", [](const std::string&) { return true; });

// The three channels of a run of the test board up to the end of the
// configuration check.
inline std::string healthyConsole(const Identity& id = {}, const Sdram& s = {}) {
    return kOpening + identityConsole(id) + kConfigTitle + kDpramLines + sdramScreen(s) + kDashes48;
}
inline std::string healthyScreen(const Identity& id = {}, const Sdram& s = {}) {
    return identityScreen(id) + kConfigTitle + kDpramLines + sdramScreen(s);
}
inline std::string healthyProtocol(const Identity& id = {}, const Sdram& s = {}) {
    return identityProtocol(id) + kConfigTitle + kDpramLines + sdramProtocol(s);
}

// A stretch of a run as each channel gets it: the console, the screen log,
// the protocol log.  A plain string stands for the same text in all three.
struct ChannelText {
    std::string console, screen, protocol;
    ChannelText() = default;
    ChannelText(std::string c, std::string s, std::string p)
        : console(std::move(c)), screen(std::move(s)), protocol(std::move(p)) {}
    ChannelText(const std::string& all) : console(all), screen(all), protocol(all) {}
    ChannelText(const char* all) : ChannelText(std::string(all)) {}
};
inline ChannelText operator+(ChannelText a, const ChannelText& b) {
    a.console += b.console;
    a.screen += b.screen;
    a.protocol += b.protocol;
    return a;
}

// The three channels of a run of the test board whose configuration check
// is followed by `after`.
struct LogNames {
    std::string screen = "screen1.log";
    std::string protocol = "protoc1.log";
};
inline Channels healthyRun(const ChannelText& after, const Identity& id = {}, const Sdram& s = {},
                           const LogNames& logs = {}) {
    return {healthyConsole(id, s) + after.console,
            {{logs.screen, healthyScreen(id, s) + after.screen},
             {logs.protocol, healthyProtocol(id, s) + after.protocol}}};
}

// The host interface tests' name for a stretch of the run.
using ChannelTexts = ChannelText;

}  // namespace texts

#endif
