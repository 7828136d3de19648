// What the record says a run was, over the utility's real runs on the
// simulated board: its outcome, the utility's verdict, how the run ended,
// the exit code, the failing phase and the first failure's text.  One row
// per way a run goes: healthy, every fault of the fault matrix, each DSP
// program missing from dsp_app/, Ctrl-C, a killed run, a cut log, logs of
// two runs mixed or joined, a limit on a measurement the run lacks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record/tool_run_test_support.h"
#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

namespace fs = std::filesystem;

// Reads in binary, so the Windows-1251 logs come back byte for byte and an offset found in the
// string is an offset in the file. A file that cannot be opened gives an empty string, which the
// callers' searches then report as text not found.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the bytes are in the file before the tool is started on it.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A whole run: every test on, the cables fitted when asked.
RunSetup full_run(const BoardKeys& board = {}) {
    // The base of the setups in the table: each helper or row takes this one and changes only what
    // its case needs. An empty `board` leaves testBoard() without overrides.
    RunSetup setup;
    setup.board = testBoard(board);
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    return setup;
}

// Filled by position, so a row that states an outcome must first give `after` and `limits`, hence
// the many `nullptr, ""`. The defaults describe a passing run: a row of only a name and a setup
// expects PASS, success, verdict and exit code 0.
struct Row {
    const char* name;
    // A function and not a ready RunSetup, so the setup is built when its own test runs and not
    // while the table is being filled.
    std::function<RunSetup()> setup;
    // Done to the run's folder before it is read (a log cut, logs mixed).
    std::function<void(const fs::path& dir)> after = nullptr;
    std::string limits = "";  // a limits file, if any
    // What the record must say; for exit code 3 (refused) only the message.
    const char* outcome = "PASS";
    // The utility's own word, which may differ from the outcome: a FAIL can stand beside "success"
    // where the utility did not count the error. It is "none" where the run stopped before giving
    // a verdict.
    const char* verdict = "success";
    const char* end = "verdict";
    // Goes with the outcome in each row: 0 for PASS, 1 for FAIL, 2 for ABORTED, 3 for logs that
    // are refused.
    int exit_code = 0;
    const char* phase = "";          // the failing phase ("" none)
    // For exit code 3 this is looked for anywhere in the error output instead. With a phase named
    // and this left empty, any text passes, but there must be one.
    std::string first_failure = "";  // the first failure's text begins with this ("" none)
};

RunSetup with_board(const BoardKeys& board) {
    return full_run(board);
}

// The board stays healthy here; only the one program file is taken away, so what the record says
// comes from the failed load.
RunSetup without_program(const std::string& program) {
    RunSetup s = full_run();
    s.removePrograms = {program};
    return s;
}

// A run that is ended by a signal and not by its keys: the keys are dropped and the input is kept
// open, so that neither an answer nor an end of input finishes the run first. `waits_after` is the
// text that must appear before the signal is sent.
RunSetup ctrl_c(const BoardKeys& board, const std::string& waits_after, int signal = SIGINT) {
    RunSetup s = full_run(board);
    s.keys.clear();
    s.keysAfter.clear();
    s.keepInputOpen = true;
    s.interruptAfter = waits_after;
    s.interruptSignal = signal;
    return s;
}

// The expected texts are in UTF-8, as the JSON holds them; a search in the raw logs needs
// toCp1251() first. Spaces count, as in the two after the colon of kProgramNotLoaded.
const std::string kInitFailed = "### ОШИБКА: Не могу инициализировать плату.";
// A heading only. Rows append the detail after one space, since the record gives heading and
// detail as one text.
const std::string kDpramHeading = "### ОШИБКА интерфейса DPRAM:";
const std::string kInterfaceHeading = "### ОШИБКА интерфейса:";
const std::string kProgramNotLoaded = "### ОШИБКА:  Не могу загрузить программу теста.";
// Two whole lines of driver calls, results included: the signal is sent only once pcdspint.ldr has
// been both loaded and started with status 0.
const std::string kPcdspintWait = "KXL_load(257, 0, \"pcdspint.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n";

// Built on the first call and kept for the whole program, so the returned reference stays valid. A
// new case needs only a new row here.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"healthy", [] { return full_run(); }},
        // The fault matrix, fault by fault.
        {"driver_init_status",
         [] {
             // This run ends in the identification phase, before any cable prompt, so its key is
             // tied to kPrompt and not to kFirstCablePrompt.
             RunSetup s = with_board({{"driver.init_status", "-5"}});
             s.keys = "k";
             s.keysAfter = kPrompt;
             return s;
         },
         nullptr, "", "FAIL", "none", "failure", 1, "identification", kInitFailed},
        {"driver_open_status",
         [] {
             RunSetup s = with_board({{"driver.open_status", "-3"}});
             s.keys = "k";
             s.keysAfter = kPrompt;
             return s;
         },
         nullptr, "", "FAIL", "none", "failure", 1, "identification", "### ОШИБКА: Не могу открыть плату."},
        // No test can see it: a false pass, kept in view.
        {"identification_data",
         [] {
             // No expectation is given, so the passing defaults apply. If a test ever learns to
             // see this fault, this row fails and must be given its new outcome.
             return with_board({{"identification.data", "[0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB]"},
                                {"identification.clock_mhz", ""},
                                {"dsp.clock_mhz", "250"}});
         }},
        {"dpram_present",
         [] {
             // With no DPRAM the first word already differs: word 0 should hold 00000000 and
             // FFFFFFFF stands in its place.
             return with_board({{"dpram.present", "false"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange",
         kDpramHeading + " 0. #ОШИБКА:  00000000 - FFFFFFFF"},
        {"dpram_stuck_low_address_bits",
         [] {
             // Only the heading is checked, not which word fails first.
             return with_board({{"dpram.stuck_low_address_bits", "0x4"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange", kDpramHeading},
        {"dsp_hung_programs",
         [] {
             // The hung program would never let the run end, so it is interrupted. The awaited
             // text stops at the open bracket of KXL_start, so it matches without the call's
             // arguments or result.
             return ctrl_c({{"dsp.hung_programs", "[\"csdram.ldr\"]"}},
                           "KXL_load(257, 0, \"csdram.ldr\", 0, 0) = 0\nKXL_start(");
         },
         nullptr, "", "ABORTED", "none", "interrupted", 2},
        {"host_port_stuck_low_address_bits",
         [] {
             // EDCBA987 is 12345678 with every bit inverted. With address bit 0 stuck low an odd
             // address falls on its even neighbour, so one word can read back what was written for
             // the other.
             return with_board({{"host_port.stuck_low_address_bits", "0x1"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange",
         kInterfaceHeading + " ### записано 0x12345678 != прочитано EDCBA987"},
        {"internal_memory_bad_cells",
         [] {
             // The cell's last digits 0x11 are 17 in decimal, which is the number in the expected
             // text; the value 00000011 is the same number in hexadecimal.
             return with_board({{"internal_memory.bad_cells", "[0x80011]"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange",
         kInterfaceHeading + " 17. # ОШИБКА:  00000011 != FFFFFFFF"},
        {"dpram_dead_words",
         [] {
             // Word 20 holds its own number, 0x14, so the text reads 20, then 00000014 against the
             // FFFFFFFF of a dead word.
             return with_board({{"dpram.dead_words", "[20]"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange",
         kDpramHeading + " 20. #ОШИБКА:  00000014 - FFFFFFFF"},
        {"dpram_flaky_word",
         [] {
             return with_board({{"dpram.flaky_word", "5"}, {"dpram.flaky_read", "57"}});
         },
         nullptr, "", "FAIL", "none", "failure", 1, "host_exchange",
         kDpramHeading + " 5. #ОШИБКА:  00000005 - FFFFFFFF"},
        {"host_signal_lose_every",
         [] {
             // The run does not end by itself with signals lost, so it is interrupted after
             // pcdspint.ldr has started. The board is faulty, yet the record says ABORTED and not
             // FAIL, as no failure was logged.
             return ctrl_c({{"host_signal.lose_every", "100"}}, kPcdspintWait);
         },
         nullptr, "", "ABORTED", "none", "interrupted", 2},
        // The stream test counts nothing: the verdict says success, the record FAIL.
        {"stream_capture_status",
         [] {
             // The status is printed as 32 bits in two's complement: -6 becomes FFFFFFFA, and in
             // the next two rows -7 becomes FFFFFFF9 and -8 becomes FFFFFFF8.
             return with_board({{"stream.capture_status", "-6"}});
         },
         nullptr, "", "FAIL", "success", "verdict", 1, "host_stream",
         "### ERROR:  KXL_capture error code FFFFFFFA"},
        {"stream_alloc_status",
         [] {
             return with_board({{"stream.alloc_status", "-7"}});
         },
         nullptr, "", "FAIL", "success", "verdict", 1, "host_stream",
         "### ERROR:  KXLctrl_STREAM_CBUF_ALLOC error code FFFFFFF9"},
        {"stream_start_status",
         [] {
             return with_board({{"stream.start_status", "-8"}});
         },
         nullptr, "", "FAIL", "success", "verdict", 1, "host_stream",
         "### ERROR:  KXLctrl_STREAM_CBUF_START error code FFFFFFF8"},
        // The stream's state lines stand on the console only: the logs
        // cannot tell, the record passes (a false pass, kept in view).
        {"stream_state_status",
         [] {
             return with_board({{"stream.state_status", "-7"}, {"stream.state_failures_after", "3"}});
         }},
        {"stream_block_numbers_wrap",
         [] {
             return with_board({{"stream.block_numbers_wrap", "false"}});
         }},
        {"internal_stuck_cells",
         [] {
             // Bit 0x100 is stuck at 1, so the 00000008 written to 00100123 reads back as
             // 00000108.
             RunSetup s = with_board(
                 {{"internal.stuck_cells", "[{ address = 0x100123, bits = 0x100, stuck_at = 1 }]"}});
             // The failure stops this run at kBlockPrompt, ahead of the cable prompts, so three
             // Esc bytes go before the usual cable keys and the wait is for that earlier prompt.
             s.keys = "\x1b\x1b\x1b" + kCableKeys;
             s.keysAfter = kBlockPrompt;
             return s;
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "internal_memory",
         "### ОШИБКА: 00100123: Записано 00000008 != прочитано 00000108"},
        {"sdram_stuck_cells",
         [] {
             // No `bits` are given and the whole word is stuck: FFFFFFFE reads back as 00000000,
             // not with one bit changed.
             return with_board({{"sdram.stuck_cells", "[{ address = 0x04000800, stuck_at = 0 }]"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "sdram",
         "### ОШИБКА: адрес 0x04000800: 0xFFFFFFFE != 0x00000000"},
        {"sdram_stuck_low_address_bits",
         [] {
             // Address bit 0x200000 stuck low folds the upper half of the memory onto the lower
             // one, so 0x00200000 words are found where 0x00400000 are expected.
             return with_board({{"sdram.stuck_low_address_bits", "0x200000"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "sdram",
         "### ОШИБКА: Неверный размер памяти 0x00400000 != 0x00200000"},
        // A heading and its detail on the next line.
        {"fft_butterfly_cycles",
         [] {
             // The expected text ends with the space that joins the two lines, just before the
             // measured figure, so the row does not depend on the exact time.
             return with_board({{"fft.butterfly_cycles", "2.05"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "fft",
         "### ОШИБКА: слишком большое время выполнения: "},
        {"fft_stuck_low_result_bits",
         [] {
             return with_board({{"fft.stuck_low_result_bits", "0x400000"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "fft", "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."},
        {"fft_stuck_high_result_bits",
         [] {
             return with_board({{"fft.stuck_high_result_bits", "0x1"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "fft", "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."},
        {"dsp_stuck_low_counter_bits",
         [] {
             // A fault of the cycle counter shows as a time that is too long, so this row expects
             // the same text as fft_butterfly_cycles.
             return with_board({{"dsp.stuck_low_counter_bits", "0x4000"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "fft",
         "### ОШИБКА: слишком большое время выполнения: "},
        {"links_missing_cables",
         [] {
             // For the three cable faults only the phase is fixed; the text of the first failure
             // is left open.
             return with_board({{"links.missing_cables", "[\"1-2\"]"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "ext_links", ""},
        {"links_noisy_cables",
         [] {
             return with_board({{"links.noisy_cables", "[\"1-3\"]"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "ext_links", ""},
        {"links_crossed_cables",
         [] {
             return with_board({{"links.crossed_cables", "[\"2-3\"]"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "ext_links", ""},
        {"pld_stuck_low_data_bits",
         [] {
             // Bit 0x8 stuck low turns 0x0000000F into 0x00000007. Here the value read stands
             // first and the expected one second, the other way round from the memory tests.
             return with_board({{"pld.stuck_low_data_bits", "0x8"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "pld",
         "### ОШИБКА: неверные данные из ПЛИС: 0x00000007 != 0x0000000F"},
        {"pld_stuck_high_data_bits",
         [] {
             // The top bit stuck high turns an expected 0x00000000 into 0x80000000.
             return with_board({{"pld.stuck_high_data_bits", "0x80000000"}});
         },
         nullptr, "", "FAIL", "errors", "verdict", 1, "pld",
         "### ОШИБКА: неверные данные из ПЛИС: 0x80000000 != 0x00000000"},
        // Each DSP program missing from dsp_app/.
        {"missing_csdram", [] { return without_program("csdram.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "configuration", "###ОШИБКА: Не могу загpузить пpогpамму 'сsdram'."},
        {"missing_rfifo", [] { return without_program("rfifo.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "host_exchange", "###ОШИБКА: Не могу загpузить пpогpамму 'rfifo'."},
        {"missing_wfifo", [] { return without_program("wfifo.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "host_exchange", "###ОШИБКА: Не могу загpузить пpогpамму 'wfifo'."},
        {"missing_rfifol", [] { return without_program("rfifol.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "host_exchange", "###ОШИБКА: Не могу загpузить пpогpамму 'rfifol'."},
        {"missing_wfifol", [] { return without_program("wfifol.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "host_exchange", ""},
        {"missing_drvread", [] { return without_program("drvread.ldr"); }, nullptr, "", "FAIL", "none",
         "failure", 1, "host_exchange", "### ОШИБКА: Не могу загрузить файл drvread.ldr"},
        {"missing_drvwrite", [] { return without_program("drvwrite.ldr"); }, nullptr, "", "FAIL", "none",
         "failure", 1, "host_exchange", "### ОШИБКА: Не могу загрузить файл drvwrite.ldr"},
        {"missing_tst_strm", [] { return without_program("tst_strm.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "host_stream", "### ОШИБКА: не могу загрузить файл 'tst_strm.ldr'"},
        {"missing_pcdspint", [] { return without_program("pcdspint.ldr"); }, nullptr, "", "FAIL", "none",
         "failure", 1, "interrupts", "### ОШИБКА: Не могу загрузить 'pcdspint.ldr' на плату."},
        {"missing_dsppcint", [] { return without_program("dsppcint.ldr"); }, nullptr, "", "FAIL", "none",
         "failure", 1, "interrupts", "### ОШИБКА: Не могу загрузить 'dsppcint.ldr' на плату."},
        {"missing_sdramtst", [] { return without_program("sdramtst.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "sdram", kProgramNotLoaded},
        {"missing_cfft1k", [] { return without_program("cfft1k.ldr"); }, nullptr, "", "FAIL", "success",
         "verdict", 1, "fft", kProgramNotLoaded},
        // A 300 MHz board: the 250 MHz builds are never loaded.
        {"missing_l1l2_250", [] { return without_program("l1l2_250.ldr"); }},
        {"missing_l1l3_250", [] { return without_program("l1l3_250.ldr"); }},
        {"missing_l2l3_250", [] { return without_program("l2l3_250.ldr"); }},
        {"missing_l1l2_300", [] { return without_program("l1l2_300.ldr"); }, nullptr, "", "FAIL", "errors",
         "verdict", 1, "ext_links", "### ОШИБКА: Не могу загрузить тестовую программу"},
        {"missing_l1l3_300", [] { return without_program("l1l3_300.ldr"); }, nullptr, "", "FAIL", "errors",
         "verdict", 1, "ext_links", "### ОШИБКА: Не могу загрузить тестовую программу"},
        {"missing_l2l3_300", [] { return without_program("l2l3_300.ldr"); }, nullptr, "", "FAIL", "errors",
         "verdict", 1, "ext_links", "### ОШИБКА: Не могу загрузить тестовую программу"},
        {"missing_pldtest", [] { return without_program("pldtest.ldr"); }, nullptr, "", "FAIL", "none",
         "failure", 1, "pld", "### ОШИБКА: Не могу загрузить 'pldtest.ldr' на плату."},
        // Ended from outside: Ctrl-C, a kill; a log cut short.
        {"ctrl_c",
         [] {
             return ctrl_c({{"host_signal.lose_every", "100"}}, kPcdspintWait);
         },
         nullptr, "", "ABORTED", "none", "interrupted", 2},
        {"killed",
         [] {
             // SIGKILL cannot be caught, so the utility has no chance to log its own end. The
             // record must still say interrupted, from what the logs hold.
             return ctrl_c({{"host_signal.lose_every", "100"}}, kPcdspintWait, SIGKILL);
         },
         nullptr, "", "ABORTED", "none", "interrupted", 2},
        {"cut_log", [] { return full_run(); },
         [](const fs::path& dir) {
             // Cut inside the title of the interrupt tests, the screen log likewise.
             for (const char* name : {"protoc1.log", "screen1.log"}) {
                 std::string log = read_bytes(dir / name);
                 // The logs are in Windows-1251, one byte a letter, so the title is searched for
                 // in that form and the cut below leaves its first four letters, "ПРЕР".
                 const size_t at = log.find(toCp1251("ПРЕРЫВАНИЙ"));
                 // Without this check a missing title would make `at + 4` wrap round to 3 and
                 // leave a log of three bytes, which is another case altogether.
                 ASSERT_NE(at, std::string::npos);
                 write_bytes(dir / name, log.substr(0, at + 4));
             }
         },
         "", "ABORTED", "none", "cut", 2},
        // A run FAILed before it was interrupted stays a FAIL.
        {"ctrl_c_after_a_failure",
         [] {
             RunSetup s = with_board(
                 {{"internal.stuck_cells", "[{ address = 0x100123, bits = 0x100, stuck_at = 1 }]"}});
             // Like ctrl_c(), but waiting for a prompt on the console and not for a driver call:
             // kBlockPrompt shows that the memory failure has already been reported.
             s.keys.clear();
             s.keysAfter.clear();
             s.keepInputOpen = true;
             s.interruptAfterConsole = kBlockPrompt;
             return s;
         },
         nullptr, "", "FAIL", "none", "interrupted", 1, "internal_memory",
         "### ОШИБКА: 00100123: Записано 00000008 != прочитано 00000108"},
        // Two runs' logs mixed or joined: refused.
        {"screen_log_of_another_board", [] { return full_run(); },
         [](const fs::path& dir) {
             // A second run in a folder of its own, with serial number 43. Only its screen log is
             // taken over, so the two logs in `dir` disagree about the board.
             const RunResult other =
                 runUtility(full_run({{"info.serial", "43"}, {"pld.stuck_low_data_bits", "0x8"}}));
             fs::copy_file(fs::path(other.dir) / "screen1.log", dir / "screen1.log",
                           fs::copy_options::overwrite_existing);
         },
         "", "", "", "", 3, "", "their serial numbers differ (00042 in"},
        {"screen_log_of_an_earlier_run", [] { return full_run(); },
         [](const fs::path& dir) {
             // The same board an hour before (the header's hour changed).
             std::string log = read_bytes(dir / "screen1.log");
             const size_t at = log.find(toCp1251("Текущее время: "));
             ASSERT_NE(at, std::string::npos);
             // The second digit of the hour, reached by skipping the label and the first digit.
             char& hour = log[at + toCp1251("Текущее время: ").size() + 1];
             // Only this digit changes, with no carry into the tens, and the hour stays a valid
             // one: 14 becomes 13, while 10 becomes 11. The two headers differ either way.
             hour = hour == '0' ? '1' : static_cast<char>(hour - 1);
             write_bytes(dir / "screen1.log", log);
         },
         "", "", "", "", 3, "", "are not the logs of one run: their headers' date and time differ"},
        {"protocol_logs_joined", [] { return full_run(); },
         [](const fs::path& dir) {
             // The second log is appended whole, so its date and time header lands in the middle
             // of the first file; that header is what gives the two runs away.
             const RunResult other = runUtility(full_run({{"pld.stuck_low_data_bits", "0x8"}}));
             write_bytes(dir / "protoc1.log",
                         read_bytes(dir / "protoc1.log") + read_bytes(fs::path(other.dir) / "protoc1.log"));
         },
         "", "", "", "", 3, "", "protoc1.log holds two runs: a second date and time header at line"},
        // A limit on a measurement the run lacks.
        {"no_sdram_with_its_limit",
         [] {
             // The utility itself is content without SDRAM, but the limit asks for a measurement
             // that was never made, so the record turns its success into a FAIL. The limit of
             // 4194304 is 0x400000 words.
             return with_board({{"sdram.words", "0"}});
         },
         nullptr, "[sdram_size]\nmin = 4194304\n", "FAIL", "success", "verdict", 1, "configuration",
         "sdram_size not measured: no SDRAM found by the configuration check"},
        {"no_sdram_with_an_optional_limit",
         [] {
             // The same board and limit, but `optional = true` lets the measurement be absent, so
             // the passing defaults apply.
             return with_board({{"sdram.words", "0"}});
         },
         nullptr, "[sdram_size]\nmin = 4194304\noptional = true\n"},
        {"stream_failed_with_a_rate_limit",
         [] {
             // The rate has a limit and was not measured either, but the first failure must stay
             // the stream's own error, not the missing rate.
             return with_board({{"stream.capture_status", "-6"}});
         },
         nullptr, "[stream_rate]\nmin = 100\n[fft_cycles]\nmax = 12000\n", "FAIL", "success", "verdict", 1,
         "host_stream", "### ERROR:  KXL_capture error code FFFFFFFA"},
        {"a_limit_failed", [] { return full_run(); }, nullptr, "[fft_cycles]\nmax = 100\n", "FAIL", "success",
         "verdict", 1, "fft", "fft_cycles = "},
    };
    return table;
}

class RecordOutcome : public testing::TestWithParam<Row> {};

// Found by googletest through the namespace of Row. Without it a failed case would be shown as the
// raw bytes of the struct.
void PrintTo(const Row& r, std::ostream* out) {
    *out << r.name;
}

// The pointer leads into `r` and is good only while `r` lives and is unchanged. It is null when no
// phase has that name.
const nlohmann::json* phase_named(const nlohmann::json& r, const std::string& name) {
    for (const nlohmann::json& p : r["phases"])
        if (p["name"] == name) return &p;
    return nullptr;
}

// One row from start to end: run the utility, change its folder if asked, read the folder with the
// tool, then compare exit code and JSON with the row.
TEST_P(RecordOutcome, RecordSaysWhatTheRunWas) {
    const Row& c = GetParam();
    const RunResult run = runUtility(c.setup());
    // The utility's own exit code is not checked, as many rows fail or are killed on purpose. A
    // timeout is different: the run did not end in the way its row means.
    ASSERT_FALSE(run.timedOut);
    const fs::path dir = run.dir;
    // Must come before the tool is started, since the tool is to read the changed logs.
    if (c.after) c.after(dir);
    std::string args = "--json - ";
    if (!c.limits.empty()) {
        write_bytes(dir / "limits.toml", c.limits);
        args += "--limits '" + (dir / "limits.toml").string() + "' ";
    }
    const ToolRun t = run_tool(args + "'" + dir.string() + "'");
    EXPECT_EQ(t.exit_code, c.exit_code) << t.err << t.out.substr(0, 2000);
    // Refused logs give a message and no record to compare, so the test ends here. The message
    // must also name the protocol log, to tell the user which files are meant.
    if (c.exit_code == 3) {
        EXPECT_NE(t.err.find(c.first_failure), std::string::npos) << t.err;
        EXPECT_NE(t.err.find("protoc1.log"), std::string::npos) << t.err;
        return;
    }
    // With exceptions off, bad JSON gives a discarded value that is no object, so the next check
    // fails with the tool's output shown instead of a throw.
    const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
    ASSERT_TRUE(r.is_object()) << t.err << t.out;
    EXPECT_EQ(r["outcome"], c.outcome);
    EXPECT_EQ(r["verdict"], c.verdict);
    EXPECT_EQ(r["end"], c.end);
    if (*c.phase) {
        EXPECT_EQ(r["failing_phase"], c.phase) << r.dump(1);
        // Asserted, because reading a null as a string below would throw.
        ASSERT_TRUE(r["first_failure"].is_string()) << r.dump(1);
        // rfind() from position 0 can match only at the start, so this tests that the text begins
        // with the expected one; an empty expectation matches too.
        EXPECT_EQ(r["first_failure"].get<std::string>().rfind(c.first_failure, 0), 0u)
            << r["first_failure"].get<std::string>();
        // The phases after the failure a run ended on were never reached.
        if (std::string(c.end) == "failure") {
            // Holds only for a run that ended on its failure. After a failure with end "verdict"
            // the utility went on, and later phases may have any outcome.
            bool after = false;
            for (const nlohmann::json& p : r["phases"]) {
                if (after) {
                    EXPECT_EQ(p["outcome"], "NOT_REACHED") << p["name"];
                }
                // Set after the check, so the failing phase itself is not asked to be NOT_REACHED,
                // only those behind it.
                if (p["name"] == c.phase) after = true;
            }
        }
        const nlohmann::json* failing = phase_named(r, c.phase);
        // Stops the test before the null pointer would be followed.
        ASSERT_NE(failing, nullptr);
        EXPECT_EQ((*failing)["outcome"], "FAIL");
    } else {
        // Reached by the passing rows and by the aborted ones, where no phase is to blame.
        EXPECT_TRUE(r["failing_phase"].is_null()) << r.dump(1);
    }
    // A PASS holds no failed, missing or aborted phase.
    if (std::string(c.outcome) == "PASS") {
        for (const nlohmann::json& p : r["phases"])
            EXPECT_TRUE(p["outcome"] == "PASS" || p["outcome"] == "SKIP") << p.dump();
    }
    // A cut log may end inside a line, and such a piece cannot be recognised. In all other rows a
    // line the reader does not know is a failure.
    if (std::string(c.end) != "cut") {
        EXPECT_TRUE(r["unrecognised"].empty()) << r["unrecognised"].dump(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordOutcome, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                             // The name becomes the last part of the test's name, so row names
                             // must be unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The board number the logs tell: -B0 and -B1 both write protoc1.log, so
// the record says either; -B3 writes protoc3.log; -B9 protocol.log (any
// number beyond 0 to 8).
TEST(RecordBoardNumber, AsFarAsTheLogsTell) {
    struct NumberCase {
        const char* option;
        const char* log;
        // nullptr stands for a JSON null: the log does not tell the number. The empty list is
        // spelled array(), because plain {} would also make a null.
        nlohmann::json board_number, board_numbers;
    };
    const NumberCase cases[] = {
        {"-B0", "protoc1.log", 1, {0, 1}},
        {"-B1", "protoc1.log", 1, {0, 1}},
        {"-B3", "protoc3.log", 3, {3}},
        {"-B9", "protocol.log", nullptr, nlohmann::json::array()},
    };
    for (const NumberCase& c : cases) {
        RunSetup s = full_run();
        s.args = {c.option};
        // full_run() supplies check1.cfg only; this adds a file with every test on for board 3.
        s.files["check3.cfg"] = kAllOn;
        const RunResult run = runUtility(s);
        ASSERT_FALSE(run.timedOut) << c.option;
        // The log itself is named and not its folder, so each case also fixes which file name the
        // option leads to.
        const ToolRun t = run_tool("--json - '" + (fs::path(run.dir) / c.log).string() + "'");
        const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
        ASSERT_TRUE(r.is_object()) << t.err;
        EXPECT_EQ(r["board_number"], c.board_number) << c.option;
        EXPECT_EQ(r["board_numbers"], c.board_numbers) << c.option;
    }
}

}  // namespace
