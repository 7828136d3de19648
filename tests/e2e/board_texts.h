// What the on-board resource tests print (UTF-8), piece by piece and channel
// by channel: the memory section (internal memory, SDRAM), the FFT test, the
// link ports test and the PLD test.
#ifndef TESTS_E2E_BOARD_TEXTS_H
#define TESTS_E2E_BOARD_TEXTS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/e2e/texts.h"

namespace texts {

// --- Internal memory ---------------------------------------------------------

inline const std::string kMemoryTitle =
    "\n-----   TЕСТЫ 32-БИТНОЙ ПАМЯТИ ----- (CTRL-BRK - прерывание теста)";
inline const std::string kInternalTitle = "\n1. Тест внутренней памяти               \n";
inline const std::string kMemoryDone = "\r  Тест выполнен.                           ";
inline const std::string kBlockError = "\n### ОШИБКА:";
inline const std::string kBlockPrompt =
    "\n\tНажмите на клавишу для продолжения данного теста ... ( <ESC> - пропуск теста)";

inline std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The title of pass 0 to 12 of the section.
inline std::string passTitle(int pass) {
    if (pass < 3) return "\t   Тест бегущего 0 . . .                                ";
    if (pass < 6) return "\t    Тест бегущей 1 . . .                              ";
    if (pass < 12)
        return "\t   Тест заполнением 0x" + std::string(pass < 9 ? "55555555" : "AAAAAAAA") +
               " . . .                        ";
    return "\t   Тест случайных чисел . . .                            ";
}

// The spinner before blocks `from` to `to` - 1 of one phase.
inline std::string spinners(int from = 0, int to = 16) {
    static const char* const kMarks[] = {"\r|", "\r/", "\r-", "\r\\"};
    std::string text;
    for (int j = from; j < to; ++j) text += kMarks[j % 4];
    return text;
}

// A pass whose blocks all compare equal.
inline ChannelText soundPass(int pass) {
    return {passTitle(pass) + spinners() + spinners(), passTitle(pass), ""};
}

inline std::string mismatchLine(uint32_t address, uint32_t written, uint32_t read) {
    return "\n" + hex8(address) + ": Записано " + hex8(written) + " != прочитано " + hex8(read);
}

// --- SDRAM -------------------------------------------------------------------

inline const std::string kSdramTitle = "\n2. Тест динамической памяти";
inline const std::string kSdramSkipped = "\n2. Тест динамической памяти пропущен";
inline const std::string kSdramPhaseConsole[] = {"\r      Тест бегущего 0 . . .                 ",
                                                 "\r      Тест бегущей 1 . . .         ",
                                                 "\r      Тест случайных чисел . . .          "};
inline const std::string kSdramPhaseLog[] = {"\n      Тест бегущего 0 . . .                 ",
                                             "\n      Тест бегущей 1 . . .         ",
                                             "\n      Тест случайных чисел . . .          "};
inline const std::string kSdramPhaseEnd = "\r      ";

// The console's progress: the step numbers `from` to `to` - 1 in place.
inline std::string sdramSteps(uint32_t from, uint32_t to) {
    std::string text;
    for (uint32_t i = from; i < to; ++i) text += "\r" + std::to_string(i);
    return text;
}

// The SDRAM test on a sound SDRAM of `words` words.
inline ChannelText sdramSound(uint32_t words = 0x400000) {
    ChannelText text{kSdramTitle + "\n", kSdramTitle, kSdramTitle};
    for (int phase = 0; phase < 3; ++phase)
        text = text + ChannelText{kSdramPhaseConsole[phase] + sdramSteps(0, words / 2048) + kSdramPhaseEnd,
                                  kSdramPhaseLog[phase], ""};
    return text + ChannelText{"\r  Тест выполнен.                           ",
                              "\n  Тест выполнен.                           ",
                              "\n  Тест выполнен.                           "};
}

// The internal memory test of a sound board.
inline ChannelText internalMemorySound() {
    ChannelText text = kMemoryTitle + kInternalTitle;
    for (int pass = 0; pass < 13; ++pass) text = text + soundPass(pass);
    return text + kMemoryDone;
}

// The memory section of a sound board: `sdram` is what follows the internal
// memory test (sdramSound(), kSdramSkipped, or nothing without SDRAM).
inline ChannelText memorySound(const ChannelText& sdram = sdramSound()) {
    return internalMemorySound() + sdram;
}

// --- FFT -----------------------------------------------------------------------

inline const std::string kFftTitle = "\n----- ФУНКЦИОНАЛЬНЫЙ ТЕСТ (КОМПЛЕКСНОЕ БПФ 1K) -----";
inline const std::string kFftLoadFailed = "\n### ОШИБКА:  Не могу загрузить программу теста.";
inline const std::string kFftWrong = "\n### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.";
// The cycles of a sound board's transform.
inline constexpr int kFftCycles = 11504;

inline std::string fftPassed(int cycles, int clock, const std::string& microseconds) {
    return "\nТест выполнен (" + std::to_string(cycles) + " тактов пpоцессоpа - " + microseconds +
           " мкс для " + std::to_string(clock) + " МГц).";
}
inline std::string fftTooSlow(int shownCycles) {
    return "\n### ОШИБКА: слишком большое время выполнения:\n### " + std::to_string(shownCycles) +
           " тактов > 11737 тактов пpоцессоpа.";
}
inline std::string fftSound(int clock = 300) {
    return kFftTitle + fftPassed(kFftCycles, clock, clock == 250 ? "46.016000" : "38.308320");
}

// --- Link ports ---------------------------------------------------------------

inline const std::string kLinksTitle = "\n -----   TЕСТ ВНЕШНИХ ЛИНКОВ ----- ";
inline const std::string kLinksPassed = "\n TЕСТ ВНЕШНИХ ЛИНКОВ ЗАВЕРШЕН УСПЕШНО ";
inline const std::string kNoLinkErrors = " Ошибок нет.";
inline const std::string kNoAnswer = "\n### ОШИБКА: Нет ответа от программы";
inline const std::string kLinkLoadFailed = "\n### ОШИБКА: Не могу загрузить тестовую программу";
inline std::string linksFailed(int errors) {
    return "\n TЕСТ ВНЕШНИХ ЛИНКОВ ЗАВЕРШЕН. ОШИБОК - " + std::to_string(errors) + " ";
}
inline std::string linkError(uint32_t sent, uint32_t received) {
    return "\n### ОШИБКА: " + hex8(sent) + " != " + hex8(received);
}
// The keys for the three cable prompts.
inline const std::string kCableKeys = "123";
// The first cable prompt: the cable keys are typed from there on, so that no
// earlier key poll (the stream test's ESC) takes them.
inline const std::string kFirstCablePrompt = "\nСоедините кабелем линк 1 и линк 2";

// Pair 0 (links 1 and 2), 1 (1 and 3) or 2 (2 and 3), with `result` what
// follows its pair line on the console and in the screen log (kNoLinkErrors
// when it passed).
inline ChannelText linkPair(int pair, const ChannelText& result = kNoLinkErrors) {
    static const char* const kLinks[][2] = {{"1", "2"}, {"1", "3"}, {"2", "3"}};
    const std::string line =
        std::string("\nлинк ") + kLinks[pair][0] + " <---> линк " + kLinks[pair][1] + ": ";
    const std::string prompt = std::string("\nСоедините кабелем линк ") + kLinks[pair][0] + " и линк " +
                               kLinks[pair][1] + "\nи нажмите любую клавишу . . .";
    return {prompt + line + result.console, line + result.screen, ""};  // the protocol log gets none of it
}
inline ChannelText linksSound() {
    return kLinksTitle + linkPair(0) + linkPair(1) + linkPair(2) + kLinksPassed;
}

// --- PLD -----------------------------------------------------------------------

inline const std::string kPldTitle = "\n----- ТЕСТ ИНТЕРФЕЙСА ПЛИС -----";
inline const std::string kPldPassed = "\n TЕСТ ИНТЕРФЕЙСА ПЛИС ЗАВЕРШЕН УСПЕШНО ";
inline std::string pldFailed(int errors) {
    return "\n TЕСТ ИНТЕРФЕЙСА ПЛИС ЗАВЕРШЕН C " + std::to_string(errors) + " ОШИБОК ";
}
inline std::string pldLine(uint32_t received, uint32_t expected) {
    return "\n### ОШИБКА: неверные данные из ПЛИС: 0x" + hex8(received) + " != 0x" + hex8(expected);
}
inline std::string pldSound() {
    return kPldTitle + kPldPassed;
}

// --- The whole on-board part of a run --------------------------------------------

// What an on-board test prints on the test board when it passes, the DSP
// at `clock` MHz: registered for its row's phase by the test's own
// end-to-end file, at namespace scope,
//     const PassingTexts kPassing{"pld", [](int) { return ChannelText(pldSound()); }};
// so that the whole run's texts are made row by row of kBoardTests.
using PassingTextsOf = ChannelText (*)(int clock);
inline std::map<std::string, PassingTextsOf, std::less<>>& passingTexts() {
    static std::map<std::string, PassingTextsOf, std::less<>> texts;
    return texts;
}
struct PassingTexts {
    PassingTexts(const char* phase, PassingTextsOf texts) { passingTexts()[phase] = texts; }
};

// The on-board tests from the one of the phase `phase` to the last, each
// selected and passing on the test board (300 MHz unless `clock` says 250).
inline ChannelText passingFrom(std::string_view phase, int clock = 300) {
    ChannelText texts;
    for (size_t row = boardTestRow(phase); row < kBoardTestCount; ++row) {
        const auto found = passingTexts().find(kBoardTests[row].phase);
        if (found != passingTexts().end())
            texts = texts + found->second(clock);
        else
            ADD_FAILURE() << "no texts of the passing " << kBoardTests[row].phase
                          << " test: register them (PassingTexts) in its end-to-end test's file";
    }
    return texts;
}
// Every on-board test passing: memory, SDRAM, FFT, links, PLD, and any after them.
inline ChannelText boardTestsSound(int clock = 300) {
    return passingFrom("internal_memory", clock);
}

}  // namespace texts

#endif
