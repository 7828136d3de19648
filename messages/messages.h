// The texts the utility prints, on the console and in its logs, each
// defined once: the utility's code and a reader of its logs include this
// header alike.  The constants stand in the order a run prints them, by
// section; a text a run may print at any point comes first.
//
// The suffix _w (messages/text.h) gives a text's Windows-1251 bytes,
// converted while compiling, and narrows "%ld" to "%d" and so on; a few
// ASCII texts without such conversions are plain literals.  A format's
// integer arguments are int32_t or uint32_t.  What only arranges the
// output ("%s", a lone "\n", the counters and progress marks, blanking)
// stays where it is written.
#ifndef MESSAGES_MESSAGES_H
#define MESSAGES_MESSAGES_H

#include "messages/text.h"

namespace msg {

// Anywhere in the run: the key prompt after a start-up error, a log's missed-message warning.
inline constexpr const char* kPressAnyKey = "\nНажмите любую клавишу"_w;
inline constexpr const char* kLogIncompleteWarningFormat =
    "\n### ПРЕДУПРЕЖДЕНИЕ: Не могу записать в файл '%s': %s. Начиная с сообщения \"%s\" файл неполон"_w;

// Start-up: the logs held and created, the driver library and the board opened.
inline constexpr const char* kLogsBusyErrorFormat =
    "\n### ОШИБКА: Файлы '%s' и '%s' заняты другим запуском теста этой платы."_w;
inline constexpr const char* kLogDateFormat = "\n         Дата: %02d.%02d.%04d"_w;
inline constexpr const char* kLogTimeFormat = "\nТекущее время: %2d:%02d:%02d"_w;
inline constexpr const char* kProtocolLogCreateError =
    "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ ПРОТОКОЛА ИСПЫТАНИЙ."_w;
inline constexpr const char* kScreenLogCreateError =
    "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ МОНИТОРИНГА ИСПЫТАНИЙ."_w;
// The driver library, bound before its first call (access/driver_binding.h):
// missing, of the other bitness, not loadable, lacking a function, or its
// calling convention not known.
inline constexpr const char* kDriverLibraryMissingFormat =
    "\n### ОШИБКА: Нет библиотеки драйвера платы '%s' в папке программы."_w;
inline constexpr const char* kDriverLibraryBitsWindowsFormat =
    "\n### ОШИБКА: Библиотека драйвера платы '%s' %ld-разрядная, а программа %ld-разрядная. "
    "Запустите ktr620test.exe из папки %s."_w;
inline constexpr const char* kDriverLibraryBitsFormat =
    "\n### ОШИБКА: Библиотека драйвера платы '%s' %ld-разрядная, а программа %ld-разрядная. "
    "Нужна %ld-разрядная сборка программы."_w;
inline constexpr const char* kDriverLibraryLoadErrorFormat =
    "\n### ОШИБКА: Не могу загрузить библиотеку драйвера платы '%s': %s"_w;
inline constexpr const char* kDriverFunctionMissingFormat =
    "\n### ОШИБКА: В библиотеке драйвера платы '%s' нет функции %s."_w;
inline constexpr const char* kDriverConventionUnsetFormat =
    "\n### ОШИБКА: Функции библиотеки драйвера платы '%s' названы без соглашения о вызове: "
    "запишите в файл '%s' рядом с программой calling_convention=cdecl или calling_convention=stdcall."_w;
inline constexpr const char* kDriverSettingsErrorFormat =
    "\n### ОШИБКА: Файл '%s', строка %ld: ожидается calling_convention=cdecl или calling_convention=stdcall."_w;
inline constexpr const char* kLibraryInitError = "\n### ОШИБКА: Не могу инициализировать плату."_w;
inline constexpr const char* kOpeningBoard = "\n Производится открытие платы . . ."_w;
inline constexpr const char* kBoardOpenError = "\n### ОШИБКА: Не могу открыть плату."_w;
inline constexpr const char* kWrongBoardError = "\n### ОШИБКА: Это не плата KTR620PBX."_w;

// Identification: the board's header, its bus data, the DSP clock.
inline constexpr const char* kIdentityDashes =
    "\n------------------------------------------------------------";
inline constexpr const char* kBoardName = "KTR620PBX ";
inline constexpr const char* kBoardVersionFormat = "v.%1X.%1X";
inline constexpr const char* kBoardTitleFormat = "\n       Т Е С Т  модуля  %s  "_w;
inline constexpr const char* kSerialNumberFormat = "\n             Серийный номер - %05ld      "_w;
inline constexpr const char* kHostPldVersionFormat = "\n             Версия ПЛИС HOST - %ld.%ld.%ld      "_w;
inline constexpr const char* kBusDeviceFormat = "\nШина = %ld, Устройство = %ld"_w;
inline constexpr const char* kControllerAddressesFormat =
    "\nАдреса контpоллеpа PCI: память = 0x%08lX, в/в = 0x%08lX"_w;
inline constexpr const char* kDeviceAddressesFormat =
    "\nАдреса устpойства     : память = 0x%08lX, в/в = 0x%08lX"_w;
inline constexpr const char* kIrqFormat = "\nНомер прерывания = %d"_w;
inline constexpr const char* kDspClockConsoleFormat = "\n  Частота процессора = %ld MHz"_w;
inline constexpr const char* kDspClockLogFormat = "\n    Частота процессора = %ld MHz"_w;

// The test buffers, then the configuration check: the dual-port memory, the SDRAM csdram finds.
inline constexpr const char* kTestBuffersError =
    "\n### ОШИБКА: Не могу выделить память для тестовых массивов"_w;
inline constexpr const char* kConfigCheckTitle = "\n----- ПРОВЕРКА КОНФИГУРАЦИИ ПЛАТЫ -----"_w;
inline constexpr const char* kDpramFound = "\nОбнаружена двухпортовая память:"_w;
inline constexpr const char* kDpramLayoutFormat =
    "\n DSP адрес = 0x40000600, PC=BASE+0x%lX, размер %4ld слов (%6ld байт)"_w;
inline constexpr const char* kCsdramLoadError = "\n###ОШИБКА: Не могу загpузить пpогpамму 'сsdram'."_w;
inline constexpr const char* kSdramNotFound = "\nДинамическая память не обнаpужена"_w;
inline constexpr const char* kSdramFound = "\nОбнаружена динамическая память :"_w;
inline constexpr const char* kSdramSizeFormat = "\n %4ld/%4ld Kслов (%4ld Kбайт) | (32/64-бита)"_w;
inline constexpr const char* kSdramControlFormat = "\n SDRCON = 0x%4lX"_w;
inline constexpr const char* kSdramSpeedFormat = "\n Быстродействие = %4f Mбайт/сек"_w;
inline constexpr const char* kConfigCheckDashes = "\n------------------------------------------------";
inline constexpr const char* kConfigCheckError = "\n###ОШИБКА: Не могу проверить конфигурацию."_w;

// Test selection: the unreadable selection file, the notices of tests switched off.
inline constexpr const char* kSelectionFileWarningFormat =
    "\n### ПРЕДУПРЕЖДЕНИЕ: Не могу открыть файл '%s'"_w;
inline constexpr const char* kSkippedHost = "\n!ТЕСТ HOST-ИНТЕРФЕЙСА ПРОПУЩЕН"_w;
inline constexpr const char* kSkippedHostStream = "\n!ТЕСТ HOST-STREAM ПРОПУЩЕН"_w;
inline constexpr const char* kSkippedInterrupts = "\n!ТЕСТ ПРЕРЫВАНИЙ ПРОПУЩЕН"_w;
inline constexpr const char* kSkippedFft = "\n!ФУНКЦИОНАЛЬНЫЙ ТЕСТ БПФ 1К ПРОПУЩЕН"_w;
inline constexpr const char* kSkippedExtLinks = "\n!ТЕСТ ВНЕШНИХ ЛИНКОВ ПРОПУЩЕН"_w;
inline constexpr const char* kSkippedPld = "\n!ТЕСТ ИНТЕРФЕЙСА ПЛИС ПРОПУЩЕН"_w;

// Host data exchange: words and a block through the host port, the dual-port memory.
inline constexpr const char* kHostExchangeTitle = "\n-----     ТЕСТ ОБМЕНА ДАННЫМИ      -----"_w;
inline constexpr const char* kHostWordsTitle = "\n1. ОБМЕН СЛОВАМИ (HOST-port)"_w;
inline constexpr const char* kHostPortErrorTitle = "\n### ОШИБКА интерфейса:"_w;
inline constexpr const char* kHostWordMismatchFormat = "\n### записано 0x12345678 != прочитано %08lX"_w;
inline constexpr const char* kHostBlockTitle = "\n2. ОБМЕН МАССИВАМИ (HOST-port)"_w;
inline constexpr const char* kHostBlockMismatchFormat = "\n%ld. # ОШИБКА:  %08lX != %08lX"_w;
inline constexpr const char* kDpramExchangeTitle = "\n3. ОБМЕН ЧЕРЕЗ ДВУХПОРТОВУЮ ПАМЯТЬ."_w;
inline constexpr const char* kDpramErrorTitle = "\n### ОШИБКА интерфейса DPRAM:"_w;
inline constexpr const char* kDpramMismatchFormat = "\n%ld. #ОШИБКА:  %08lX - %08lX"_w;

// Exchange rates: each heading, then progress marks and the rate line.
inline constexpr const char* kSpeedTestsTitle = "\n4. ТЕСТЫ СКОРОСТИ ОБМЕНА."_w;
inline constexpr const char* kHostPortWriteHeading = "\nHOST --> внутренняя память DSP (HOST-port): "_w;
inline constexpr const char* kRateFormat = "  %f MB/c";
inline constexpr const char* kHostPortReadHeading = "\nВнутренняя память DSP --> HOST (HOST-port): "_w;
inline constexpr const char* kDpramWriteHeading = "\nЗапись HOST в двухпортовую память : "_w;
inline constexpr const char* kDpramReadHeading = "\nЧтение HOST из двухпортовой памяти: "_w;
inline constexpr const char* kBusFifoReadHeading = "\nЧтение HOST из FIFO  (интеpфейс шины): "_w;
inline constexpr const char* kRfifoLoadError = "\n###ОШИБКА: Не могу загpузить пpогpамму 'rfifo'."_w;
inline constexpr const char* kBusFifoWriteHeading = "\nЗапись HOST в  FIFO (интеpфейс шины): "_w;
inline constexpr const char* kWfifoLoadError = "\n###ОШИБКА: Не могу загpузить пpогpамму 'wfifo'."_w;
inline constexpr const char* kLinkFifoReadHeading = "\nЧтение HOST из FIFO (интеpфейс линка): "_w;
inline constexpr const char* kRfifolLoadError = "\n###ОШИБКА: Не могу загpузить пpогpамму 'rfifol'."_w;
inline constexpr const char* kLinkFifoWriteHeading = "\nЗапись HOST в  FIFO (интеpфейс линка): "_w;
inline constexpr const char* kWfifolLoadError = "\n###ОШИБКА: Не могу загpузить пpогpамму 'wfifol'."_w;
inline constexpr const char* kDrvreadLoadError = "\n### ОШИБКА: Не могу загрузить файл drvread.ldr"_w;
inline constexpr const char* kPutMsgHeading = "\nВыполнение функции KXL_putMsg() (DP): "_w;
inline constexpr const char* kDrvwriteLoadError = "\n### ОШИБКА: Не могу загрузить файл drvwrite.ldr"_w;
inline constexpr const char* kGetMsgHeading = "\nВыполнение функции KXL_getMsg() (DP): "_w;
inline constexpr const char* kLastRateFormat = "  %f MB/c\n";

// Host stream: the set-up's failures, the state of each poll, the rate.
inline constexpr const char* kStreamTitle =
    "\n----- ТЕСТ ПОТОКА ДАННЫХ ОТ DSP К PC С ИСПОЛЬЗОВАНИЕМ DMA -----\n"_w;
inline constexpr const char* kStreamCaptureErrorFormat = "\n### ERROR:  KXL_capture error code %lX"_w;
inline constexpr const char* kStreamAllocErrorFormat =
    "\n### ERROR:  KXLctrl_STREAM_CBUF_ALLOC error code %lX"_w;
inline constexpr const char* kStreamProgramLoadError =
    "\n### ОШИБКА: не могу загрузить файл 'tst_strm.ldr'"_w;
inline constexpr const char* kStreamStartErrorFormat =
    "\n### ERROR:  KXLctrl_STREAM_CBUF_START error code %lX"_w;
inline constexpr const char* kStreamStateErrorFormat =
    "\n### ERROR:  KXLctrl_STREAM_CBUF_STATE error code %lX"_w;
inline constexpr const char* kStreamStateOutsideBufferFormat =
    "\rСостояние: 0x%X, 0x%X, 0x%X [блок вне буфера]               "_w;
inline constexpr const char* kStreamStateFormat =
    "\rСостояние: 0x%X, 0x%X, 0x%X [0x%X,0x%X,0x%X]               "_w;
inline constexpr const char* kStreamRateFormat = "Скорость обмена - %f MB/c"_w;

// Interrupts: PC to DSP, then DSP to PC, each closed by a dashes line.
inline constexpr const char* kPcToDspInterruptsTitle = "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ PC К DSP -----"_w;
inline constexpr const char* kPcdspintLoadError =
    "### ОШИБКА: Не могу загрузить 'pcdspint.ldr' на плату.\n"_w;
inline constexpr const char* kPcToDspInterruptsResult =
    "Получено из PC в DSP 256 сигналов прерывания от MSG0."_w;
inline constexpr const char* kInterruptsDashes =
    "\n-------------------------------------------------------------------------------";
inline constexpr const char* kDspToPcInterruptsTitle = "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ DSP К PC -----"_w;
inline constexpr const char* kDsppcintLoadError =
    "### ОШИБКА: Не могу загрузить 'dsppcint.ldr' на плату.\n"_w;
inline constexpr const char* kDspToPcInterruptsResultFormat =
    "Получено из DSP в PC 256 сигналов прерывания (IRQ%d)."_w;

// Memory: the internal memory's passes, then the SDRAM section's title.
inline constexpr const char* kMemoryTestsTitle =
    "\n-----   TЕСТЫ 32-БИТНОЙ ПАМЯТИ ----- (CTRL-BRK - прерывание теста)"_w;
inline constexpr const char* kInternalMemoryTitle = "\n1. Тест внутренней памяти               \n"_w;
inline constexpr const char* kRunningZeroPassTitle =
    "\t   Тест бегущего 0 . . .                                "_w;
inline constexpr const char* kRunningOnePassTitle =
    "\t    Тест бегущей 1 . . .                              "_w;
inline constexpr const char* kFillPassTitleFormat =
    "\t   Тест заполнением 0x%08lX . . .                        "_w;
inline constexpr const char* kRandomPassTitle =
    "\t   Тест случайных чисел . . .                            "_w;
inline constexpr const char* kMemoryErrorTitle = "\n### ОШИБКА:"_w;
inline constexpr const char* kMemoryMismatchFormat = "\n%08lX: Записано %08lX != прочитано %08lX"_w;
inline constexpr const char* kMemoryContinuePrompt =
    "\n\tНажмите на клавишу для продолжения данного теста ... ( <ESC> - пропуск теста)"_w;
inline constexpr const char* kMemoryTestDone = "\r  Тест выполнен.                           "_w;
inline constexpr const char* kSdramTestSkipped = "\n2. Тест динамической памяти пропущен"_w;
inline constexpr const char* kSdramTestTitle = "\n2. Тест динамической памяти"_w;

// SDRAM: each phase's title on the console over the counter, and as a line of the screen log.
inline constexpr const char* kTestProgramLoadError = "\n### ОШИБКА:  Не могу загрузить программу теста."_w;
inline constexpr const char* kSdramSizeMismatchFormat =
    "\n### ОШИБКА: Неверный размер памяти 0x%08lX != 0x%08lX"_w;
inline constexpr const char* kSdramRunningZeroConsole = "\r      Тест бегущего 0 . . .                 "_w;
inline constexpr const char* kSdramRunningZeroLog = "\n      Тест бегущего 0 . . .                 "_w;
inline constexpr const char* kSdramRunningOneConsole = "\r      Тест бегущей 1 . . .         "_w;
inline constexpr const char* kSdramRunningOneLog = "\n      Тест бегущей 1 . . .         "_w;
inline constexpr const char* kSdramRandomConsole = "\r      Тест случайных чисел . . .          "_w;
inline constexpr const char* kSdramRandomLog = "\n      Тест случайных чисел . . .          "_w;
inline constexpr const char* kSdramMismatchFormat = "\n### ОШИБКА: адрес 0x%08lX: 0x%08lX != 0x%08lX"_w;
inline constexpr const char* kMemoryTestDoneLog = "\n  Тест выполнен.                           "_w;

// FFT: the result checked, then the time taken (its load error is kTestProgramLoadError, above).
inline constexpr const char* kFftTitle = "\n----- ФУНКЦИОНАЛЬНЫЙ ТЕСТ (КОМПЛЕКСНОЕ БПФ 1K) -----"_w;
inline constexpr const char* kFftResultError = "\n### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."_w;
inline constexpr const char* kFftTooSlowTitle = "\n### ОШИБКА: слишком большое время выполнения:"_w;
inline constexpr const char* kFftCyclesOverFormat = "\n### %ld тактов > 11737 тактов пpоцессоpа."_w;
inline constexpr const char* kFftDone250Format =
    "\nТест выполнен (%ld тактов пpоцессоpа - %f мкс для 250 МГц)."_w;
inline constexpr const char* kFftDone300Format =
    "\nТест выполнен (%ld тактов пpоцессоpа - %f мкс для 300 МГц)."_w;

// External links, for each of three pairs: the cable, the program's load (kChangeDirError), the check.
inline constexpr const char* kExtLinksTitle = "\n -----   TЕСТ ВНЕШНИХ ЛИНКОВ ----- "_w;
inline constexpr const char* kCableLinks12Prompt = "\nСоедините кабелем линк 1 и линк 2"_w;
inline constexpr const char* kPairLinks12Line = "\nлинк 1 <---> линк 2: "_w;
inline constexpr const char* kCableLinks13Prompt = "\nСоедините кабелем линк 1 и линк 3"_w;
inline constexpr const char* kPairLinks13Line = "\nлинк 1 <---> линк 3: "_w;
inline constexpr const char* kCableLinks23Prompt = "\nСоедините кабелем линк 2 и линк 3"_w;
inline constexpr const char* kPairLinks23Line = "\nлинк 2 <---> линк 3: "_w;
inline constexpr const char* kCableKeyPrompt = "\nи нажмите любую клавишу . . ."_w;
inline constexpr const char* kChangeDirError = "\n###ERROR CHANGE DIR";
inline constexpr const char* kLinkProgramLoadError = "\n### ОШИБКА: Не могу загрузить тестовую программу"_w;
inline constexpr const char* kLinkNoAnswerError = "\n### ОШИБКА: Нет ответа от программы"_w;
inline constexpr const char* kLinkMismatchFormat = "\n### ОШИБКА: %08lX != %08lX"_w;
inline constexpr const char* kLinkPairPassed = " Ошибок нет."_w;
inline constexpr const char* kExtLinksPassed = "\n TЕСТ ВНЕШНИХ ЛИНКОВ ЗАВЕРШЕН УСПЕШНО "_w;
inline constexpr const char* kExtLinksFailedFormat = "\n TЕСТ ВНЕШНИХ ЛИНКОВ ЗАВЕРШЕН. ОШИБОК - %ld "_w;

// PLD interface: the words read from the PLD.
inline constexpr const char* kPldTitle = "\n----- ТЕСТ ИНТЕРФЕЙСА ПЛИС -----"_w;
inline constexpr const char* kPldtestLoadError =
    "\n### ОШИБКА: Не могу загрузить 'pldtest.ldr' на плату.\n"_w;
inline constexpr const char* kPldMismatchFormat =
    "\n### ОШИБКА: неверные данные из ПЛИС: 0x%08lX != 0x%08lX"_w;
inline constexpr const char* kPldPassed = "\n TЕСТ ИНТЕРФЕЙСА ПЛИС ЗАВЕРШЕН УСПЕШНО "_w;
inline constexpr const char* kPldFailedFormat = "\n TЕСТ ИНТЕРФЕЙСА ПЛИС ЗАВЕРШЕН C %ld ОШИБОК "_w;

// Verdict.
inline constexpr const char* kVerdictPassed = "\n+++++ ТЕСТИРОВАНИЕ ЗАВЕРШЕНО УСПЕШНО +++++"_w;
inline constexpr const char* kVerdictFailedFormat = "\n----- ТЕСТИРОВАНИЕ ЗАВЕРШЕНО С ОШИБКАМИ - %ld "_w;

}  // namespace msg

#endif
