// The state of the simulated KTR620PBX behind one Board, and the board's
// waits on it: for the files that make up the Board (board*.cc) only.
#ifndef KXLSIM_BOARD_STATE_H
#define KXLSIM_BOARD_STATE_H

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kxlsim/board.h"
#include "kxlsim/description/description.h"
#include "kxlsim/description/identification.h"
#include "kxlsim/fft_unit.h"
#include "kxlsim/host_fifo.h"
#include "kxlsim/internal_memory.h"
#include "kxlsim/link_ports.h"
#include "kxlsim/pld_data_path.h"
#include "kxlsim/programs/programs.h"
#include "kxlsim/sdram.h"
#include "kxlsim/stream_service.h"

namespace kxlsim {

// One started program: its own stop flag, cycle counter and argument, so a
// program being stopped can never touch the run that replaces it.
struct DspRun {
    explicit DspRun(std::int32_t argument) : argument(argument) {}
    const std::int32_t argument;
    bool stop = false;
    double cycles = 0;  // fractional, read rounded
};

struct BoardState {
    // Fixed by the description.
    std::array<std::uint8_t, INFO_RECORD_BYTES> info{};
    IdentificationData identification{};
    std::uint32_t pld_version = 0;
    std::uint32_t dsp_clock_mhz = 0;
    double sdram_rate_mbps = 0;
    bool dpram_present = true;
    std::uint32_t dpram_stuck_low = 0;
    std::vector<std::string> hung_programs;
    ProgramValues program_values;  // the program models' own keys

    // Memories and registers.
    InternalMemory internal;
    std::array<std::uint32_t, DPRAM_WORDS> dpram{};
    Sdram sdram;
    std::uint32_t sdrcon = 0;

    // The resources of the on-board tests.
    std::uint32_t counter_stuck_low_bits = 0;  // cycle counter bits that read 0
    FftUnit fft;
    LinkPorts links;
    PldDataPath pld;

    // Host signal line (DSP -> host) and MSG0 (host -> DSP).
    std::uint64_t host_signals_pending = 0;
    std::uint32_t host_signals_taken = 0;  // since the board was opened
    std::uint64_t msg0_pending = 0;
    std::uint32_t msg0_raised = 0;

    // Mailboxes.
    std::deque<std::vector<std::uint8_t>> to_dsp;
    std::deque<std::vector<std::uint8_t>> to_host;

    // DSP core.
    std::string program_file;  // as given to KXL_load; "" = nothing loaded
    const ProgramModel* program_model = nullptr;
    bool program_hangs = false;   // the description says this program hangs
    std::shared_ptr<DspRun> run;  // the started program, if any
    // The started program is computing: neither waiting for anything nor
    // ended.  Its computation takes none of the host's time (see wait_host).
    bool dsp_computing = false;

    // Host interface (board_host.cc, board_stream.cc).
    HostInterfaceDescription host;  // rates and faults
    Timeline host_timeline;         // the transfers from the PC
    HostFifo fifo;
    StreamService stream;
    std::uint32_t host_signals_raised = 0;  // since the board was opened, lost ones included
    std::uint32_t dpram_flaky_word_reads = 0;

    bool closed = false;
};

template <class Ready>
Board::Wait Board::wait_host(std::unique_lock<std::mutex>& lock, std::int32_t timeout_ms, Ready ready) {
    auto done = [&] { return s_->closed || ready(); };
    if (timeout_ms < 0) {
        host_cv_.wait(lock, done);
    } else {
        host_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
        // A DSP computes in microseconds what the host waits milliseconds
        // for, so a time-out falls due only once the program waits for
        // something or has ended: a busy PC never makes a sound program
        // look silent.
        host_cv_.wait(lock, [&] { return done() || !s_->dsp_computing; });
    }
    if (s_->closed) return Wait::Closed;
    return ready() ? Wait::Ready : Wait::TimedOut;
}

template <class Ready>
void Board::dsp_wait(std::unique_lock<std::mutex>& lock, const DspRun& run, Ready ready) {
    if (!run.stop && ready()) return;
    set_dsp_computing(false);
    dsp_cv_.wait(lock, [&] { return run.stop || ready(); });
    if (run.stop) throw ProgramStopped{};
    set_dsp_computing(true);
}

}  // namespace kxlsim

#endif  // KXLSIM_BOARD_STATE_H
