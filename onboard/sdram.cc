#include "onboard/sdram.h"

#include <iterator>

#include "protocol/board_test_words.h"
#include "access/driver.h"
#include "access/loader.h"
#include "onboard/dsp_io.h"
#include "output/report.h"
#include "output/text.h"

namespace {

// Each phase's title: the console shows it over the progress line, the
// screen log gets it as a line of its own.
struct PhaseTitle {
    const char* console;
    const char* log;
};

const PhaseTitle kPhaseTitles[] = {
    {"\r      Тест бегущего 0 . . .                 "_w, "\n      Тест бегущего 0 . . .                 "_w},
    {"\r      Тест бегущей 1 . . .         "_w, "\n      Тест бегущей 1 . . .         "_w},
    {"\r      Тест случайных чисел . . .          "_w, "\n      Тест случайных чисел . . .          "_w},
};

void showPhaseTitle(const PhaseTitle& title) {
    reportBlock({{title.console, title.log, Logs::Screen}});
}

}  // namespace

TestResult sdramTest(int32_t handle, const char* fileName, uint32_t expectedSize) {
    if (loadDspProgram(fileName, -1, 0) < 0) {
        reportAll("%s", "\n### ОШИБКА:  Не могу загрузить программу теста."_w);
        return TestResult::failed(0);
    }
    const uint32_t size = receiveWord(handle);
    if (size != expectedSize) {
        reportAll("\n### ОШИБКА: Неверный размер памяти 0x%08lX != 0x%08lX"_w, expectedSize, size);
        return TestResult::failed(1);  // the program is left running
    }

    const uint32_t steps = expectedSize / SDRAMTST_STEP_WORDS;
    int32_t errors = 0;
    conPrintf("%s", "\n");
    showPhaseTitle(kPhaseTitles[0]);
    for (std::size_t phase = 0; phase < std::size(kPhaseTitles); ++phase) {
        int phaseErrors = 0;
        for (uint32_t step = 0; step < steps; ++step) {
            const uint32_t word = receiveWord(handle);
            if (word == SDRAMTST_PROGRESS_WORD) {
                conPrintf("\r%ld"_w, static_cast<int32_t>(step));
            } else if (word == DSP_ERROR_WORD) {
                const uint32_t address = receiveWord(handle);
                const uint32_t written = receiveWord(handle);
                const uint32_t read = receiveWord(handle);
                reportScreen("\n### ОШИБКА: адрес 0x%08lX: 0x%08lX != 0x%08lX"_w, address, written, read);
                ++errors;
                if (++phaseErrors == kSdramPhaseErrorLimit) {
                    kxl::reset(handle, 0);
                    return TestResult::failed(errors);
                }
            }
        }
        receiveWord(handle);  // the phase's closing word
        conPrintf("%s", "\r      ");
        if (phase + 1 < std::size(kPhaseTitles)) showPhaseTitle(kPhaseTitles[phase + 1]);
    }

    if (errors == 0) {
        reportBlock({{"\r  Тест выполнен.                           "_w,
                      "\n  Тест выполнен.                           "_w, Logs::Both}});
    }
    kxl::reset(handle, 0);
    return TestResult::counted(errors);
}
