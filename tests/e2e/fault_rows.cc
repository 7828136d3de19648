#include "tests/e2e/fault_rows.h"

#include "tests/e2e/host_texts.h"

namespace faults {

using namespace texts;

const std::vector<FaultRow>& faultRows() {
    static const std::string kEsc = "\x1b";
    // Made at the first call, after the texts it names.
    static const std::vector<FaultRow> kRows = {
        // Start-up.
        {"driver_init_status",
         {{"driver.init_status", "-5"}},
         Ending::Aborted,
         0,
         Channel::Protocol,
         kInitFailed,
         "k",
         kPrompt},
        {"driver_open_status",
         {{"driver.open_status", "-3"}},
         Ending::Aborted,
         0,
         Channel::Protocol,
         "\n### ОШИБКА: Не могу открыть плату.",
         "k",
         kPrompt},
        // The identification data are only shown.  A DSP that runs at 250 MHz
        // whose data lost the clock record is taken for a 300 MHz one, and
        // every test passes: a false pass.
        {"identification_data",
         {{"identification.data", "[0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB]"},
          {"identification.clock_mhz", ""},
          {"dsp.clock_mhz", "250"}},
         Ending::Undetected,
         0,
         Channel::Protocol,
         "\n    Частота процессора = 300 MHz"},
        // Configuration check: no DPRAM lines; the exchange test's DPRAM section ends the process.
        {"dpram_present",
         {{"dpram.present", "false"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kDpramError + "\n0. #ОШИБКА:  00000000 - FFFFFFFF"},
        {"dpram_stuck_low_address_bits",
         {{"dpram.stuck_low_address_bits", "0x4"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kDpramError},
        {"dsp_hung_programs",
         {{"dsp.hung_programs", "[\"csdram.ldr\"]"}},
         Ending::CtrlC,
         0,
         Channel::Protocol,
         kConfigTitle + kDpramLines,
         "",
         "",
         "KXL_load(257, 0, \"csdram.ldr\", 0, 0) = 0\nKXL_start("},
        // Host data exchange: each ends the process with its mismatch list.
        {"host_port_stuck_low_address_bits",
         {{"host_port.stuck_low_address_bits", "0x1"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kInterfaceError + "\n### записано 0x12345678 != прочитано EDCBA987"},
        {"internal_memory_bad_cells",
         {{"internal_memory.bad_cells", "[0x80011]"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kInterfaceError + "\n17. # ОШИБКА:  00000011 != FFFFFFFF"},
        {"dpram_dead_words",
         {{"dpram.dead_words", "[20]"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kDpramError + "\n20. #ОШИБКА:  00000014 - FFFFFFFF"},
        {"dpram_flaky_word",
         {{"dpram.flaky_word", "5"}, {"dpram.flaky_read", "57"}},
         Ending::Fatal,
         0,
         Channel::Protocol,
         kDpramError + "\n5. #ОШИБКА:  00000005 - FFFFFFFF"},
        // Interrupts: a lost signal holds the test until Ctrl-C.
        {"host_signal_lose_every",
         {{"host_signal.lose_every", "100"}},
         Ending::CtrlC,
         0,
         Channel::Protocol,
         kPcToDspTitle,
         "",
         "",
         "KXL_load(257, 0, \"pcdspint.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n"},
        // Host stream: counts nothing; what it shows is the finding.
        {"stream_capture_status",
         {{"stream.capture_status", "-6"}},
         Ending::Reported,
         0,
         Channel::Protocol,
         kStreamTitle + "\n### ERROR:  KXL_capture error code FFFFFFFA"},
        {"stream_alloc_status",
         {{"stream.alloc_status", "-7"}},
         Ending::Reported,
         0,
         Channel::Protocol,
         kStreamTitle + "\n### ERROR:  KXLctrl_STREAM_CBUF_ALLOC error code FFFFFFF9"},
        {"stream_start_status",
         {{"stream.start_status", "-8"}},
         Ending::Reported,
         0,
         Channel::Protocol,
         kStreamTitle + "\n### ERROR:  KXLctrl_STREAM_CBUF_START error code FFFFFFF8"},
        {"stream_state_status",
         {{"stream.state_status", "-7"}, {"stream.state_failures_after", "3"}},
         Ending::Reported,
         0,
         Channel::Console,
         "\n### ERROR:  KXLctrl_STREAM_CBUF_STATE error code FFFFFFF9\n"},
        {"stream_block_numbers_wrap",
         {{"stream.block_numbers_wrap", "false"}},
         Ending::Reported,
         0,
         Channel::Console,
         "[блок вне буфера]"},
        // Memory.  Bit 8 stuck at 1 fails the passes of running 1, of 0xAAAAAAAA
        // and of random words over block 2: a prompt and an error each.
        {"internal_stuck_cells",
         {{"internal.stuck_cells", "[{ address = 0x100123, bits = 0x100, stuck_at = 1 }]"}},
         Ending::Errors,
         3,
         Channel::Screen,
         kBlockError + mismatchLine(0x100123, 0x00000008, 0x00000108),
         kEsc + kEsc + kEsc + kCableKeys,
         kBlockPrompt},
        // One error in each of the three phases.
        {"sdram_stuck_cells",
         {{"sdram.stuck_cells", "[{ address = 0x04000800, stuck_at = 0 }]"}},
         Ending::Errors,
         3,
         Channel::Screen,
         "\n### ОШИБКА: адрес 0x04000800: 0xFFFFFFFE != 0x00000000"},
        // The memory repeats itself above 0x200000 words: the size check finds half.
        {"sdram_stuck_low_address_bits",
         {{"sdram.stuck_low_address_bits", "0x200000"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         "\n### ОШИБКА: Неверный размер памяти 0x00400000 != 0x00200000"},
        // FFT.
        {"fft_butterfly_cycles",
         {{"fft.butterfly_cycles", "2.05"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         "\n### ОШИБКА: слишком большое время выполнения:"},
        {"fft_stuck_low_result_bits",
         {{"fft.stuck_low_result_bits", "0x400000"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         kFftWrong},
        {"fft_stuck_high_result_bits",
         {{"fft.stuck_high_result_bits", "0x1"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         kFftWrong},
        // The cycle count loses bit 14 at the start reading: the difference goes negative.
        {"dsp_stuck_low_counter_bits",
         {{"dsp.stuck_low_counter_bits", "0x4000"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         fftTooSlow(-4880)},
        // External links.
        {"links_missing_cables",
         {{"links.missing_cables", "[\"1-2\"]"}},
         Ending::Errors,
         1,
         Channel::Protocol,
         linksFailed(1)},
        {"links_noisy_cables",
         {{"links.noisy_cables", "[\"1-3\"]"}},
         Ending::Errors,
         3,
         Channel::Protocol,
         linksFailed(3)},
        {"links_crossed_cables",
         {{"links.crossed_cables", "[\"2-3\"]"}},
         Ending::Errors,
         100,
         Channel::Protocol,
         linksFailed(100)},
        // PLD.
        {"pld_stuck_low_data_bits",
         {{"pld.stuck_low_data_bits", "0x8"}},
         Ending::Errors,
         512,
         Channel::Screen,
         pldLine(0x00000007, 0x0000000F)},
        {"pld_stuck_high_data_bits",
         {{"pld.stuck_high_data_bits", "0x80000000"}},
         Ending::Errors,
         512,
         Channel::Screen,
         pldLine(0x80000000, 0x00000000)},
    };
    return kRows;
}

RunSetup faultRun(const FaultRow& row) {
    RunSetup setup;
    setup.board = testBoard(row.board);
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = row.keys;
    setup.keysAfter = row.keysAfter;
    if (row.ending == Ending::CtrlC) {
        setup.keepInputOpen = true;
        setup.interruptAfter = row.waitsAfter;
    }
    return setup;
}

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace faults
