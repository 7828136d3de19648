// What the host interface tests print on the fast test board, channel by
// channel, with the time-dependent figures in their masked form (see
// maskVaryingFigures): rates as "# MB/c", stream status lines as
// "\rСостояние: #".
#ifndef TESTS_E2E_HOST_TEXTS_H
#define TESTS_E2E_HOST_TEXTS_H

#include <initializer_list>
#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/texts.h"

namespace texts {

inline const std::string kRate = "  # MB/c";

// The host data exchange test.
inline const std::string kExchangeTitle = "\n-----     ТЕСТ ОБМЕНА ДАННЫМИ      -----";
inline const std::string kWordsSection = "\n1. ОБМЕН СЛОВАМИ (HOST-port)";
inline const std::string kBlockSection = "\n2. ОБМЕН МАССИВАМИ (HOST-port)";
inline const std::string kDpramSection = "\n3. ОБМЕН ЧЕРЕЗ ДВУХПОРТОВУЮ ПАМЯТЬ.";
inline const std::string kInterfaceError = "\n### ОШИБКА интерфейса:";
inline const std::string kDpramError = "\n### ОШИБКА интерфейса DPRAM:";
inline const std::string kExchangeSections = kExchangeTitle + kWordsSection + kBlockSection + kDpramSection;

// The exchange rate measurements, in their order: heading and marks.
struct Measurement {
    std::string heading;
    int marks;
};
inline const Measurement kMeasurements[] = {
    {"\nHOST --> внутренняя память DSP (HOST-port): ", 16},
    {"\nВнутренняя память DSP --> HOST (HOST-port): ", 16},
    {"\nЗапись HOST в двухпортовую память : ", 16},
    {"\nЧтение HOST из двухпортовой памяти: ", 16},
    {"\nЧтение HOST из FIFO  (интеpфейс шины): ", 16},
    {"\nЗапись HOST в  FIFO (интеpфейс шины): ", 16},
    {"\nЧтение HOST из FIFO (интеpфейс линка): ", 16},
    {"\nЗапись HOST в  FIFO (интеpфейс линка): ", 16},
    {"\nВыполнение функции KXL_putMsg() (DP): ", 8},
    {"\nВыполнение функции KXL_getMsg() (DP): ", 8},
};
inline const std::string kSpeedSection = "\n4. ТЕСТЫ СКОРОСТИ ОБМЕНА.";

// Measurement `index` (0 to 9) complete; the last one's result ends with a
// line feed.
inline ChannelTexts measurement(int index) {
    const Measurement& m = kMeasurements[index];
    const std::string rate = kRate + (index == 9 ? "\n" : "");
    return {m.heading + std::string(m.marks, '-') + rate, m.heading + rate, m.heading + rate};
}
// Measurements [0, count) complete.
inline ChannelTexts measurements(int count) {
    ChannelTexts texts = kSpeedSection;
    for (int i = 0; i < count; ++i) texts = texts + measurement(i);
    return texts;
}
inline ChannelTexts exchangeTest() {
    return ChannelTexts(kExchangeSections) + measurements(10);
}

// The host stream test with `polls` status lines.
inline const std::string kStreamTitle = "\n----- ТЕСТ ПОТОКА ДАННЫХ ОТ DSP К PC С ИСПОЛЬЗОВАНИЕМ DMA -----\n";
inline const std::string kStreamRate = "Скорость обмена - # MB/c";
inline std::string statusLines(int polls) {
    std::string lines;
    for (int i = 0; i < polls; ++i) lines += "\rСостояние: #";
    return lines;
}
inline ChannelTexts streamTest(int polls = 512) {
    return {kStreamTitle + statusLines(polls) + "\n" + kStreamRate, kStreamTitle + kStreamRate,
            kStreamTitle + kStreamRate};
}

// The interrupt tests.
inline const std::string kPcToDspTitle = "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ PC К DSP -----";
inline const std::string kDspToPcTitle = "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ DSP К PC -----";
inline const std::string kPcToDspResult = "Получено из PC в DSP 256 сигналов прерывания от MSG0.";
inline const std::string kDashes79 = "\n" + std::string(79, '-');
// The pass counter from 0 to `last`, in place.
inline std::string passCounter(int last) {
    std::string counter;
    for (int i = 0; i <= last; ++i) counter += "\r" + std::to_string(i);
    return counter;
}
inline ChannelTexts interruptSection(const std::string& title, const std::string& result) {
    return {title + "\n" + passCounter(255) + "\r" + result + kDashes79, title + "\n" + result + kDashes79,
            title + "\n" + result + kDashes79};
}
inline ChannelTexts interruptTests(const std::string& irq = "10") {
    return interruptSection(kPcToDspTitle, kPcToDspResult) +
           interruptSection(kDspToPcTitle, "Получено из DSP в PC 256 сигналов прерывания (IRQ" + irq + ").");
}

// The three host tests in the run's order.
inline ChannelTexts hostTestsOn(const std::string& irq = "10") {
    return exchangeTest() + streamTest() + interruptTests(irq);
}

// A selection file that switches the tests with the given keys on and every
// other test off.
// Every test on but the three host tests.
inline const std::string kHostTestsOff = selectionFile("only some tests on", [](const std::string& key) {
    return key != "HOST" && key != "HSTREAM" && key != "INTERRUPTS";
});
// What a run with only host keys on prints after the interrupt tests.
inline const ChannelText kAfterHostTests = memorySound(kSdramSkipped) + skipNoticesFrom("FFTTIME") + kSuccess;

}  // namespace texts

#endif
