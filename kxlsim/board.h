// The simulated KTR620PBX: one Board per open handle.
//
// The host side calls the port handlers below (one per driver function);
// the DSP side is a worker thread running one Program at a time against the
// Dsp interface, which the board implements in board.cc.  All board state
// lives in BoardState and is guarded by one mutex; host waits and DSP waits
// each have a condition variable.
#ifndef KXLSIM_BOARD_H
#define KXLSIM_BOARD_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kxlsim/description.h"
#include "board/kxl.h"
#include "kxlsim/dsp.h"
#include "kxlsim/host_fifo.h"
#include "kxlsim/fft_unit.h"
#include "kxlsim/identification.h"
#include "kxlsim/internal_memory.h"
#include "kxlsim/link_ports.h"
#include "kxlsim/pld_data_path.h"
#include "kxlsim/programs.h"
#include "kxlsim/sdram.h"
#include "kxlsim/stream_service.h"
#include "kxlsim/transfer_timing.h"
#include "kxlsim/stuck_cells.h"

namespace kxlsim {

// Status codes the board returns (negative = failure).
enum Status : std::int32_t {
    kOk = 0,
    kFailed = -1,       // bad handle, bad argument, not modelled, out of range
    kNoProgram = -2,    // KXL_load: the file is no program file
    kTimedOut = -3,     // KXL_signalGrab: no signal within the time-out
    kClosed = -4,       // a wait ended because the board was closed
};

inline constexpr std::size_t kInfoRecordBytes = 280;
inline constexpr std::uint32_t kDpramBytes = 2560;
inline constexpr std::uint32_t kDpramWords = kDpramBytes / 4;

// One started program: its own stop flag, cycle counter and argument, so a
// program being stopped can never touch the run that replaces it.
struct DspRun {
    explicit DspRun(std::int32_t argument) : argument(argument) {}
    const std::int32_t argument;
    bool stop = false;
    double cycles = 0;   // fractional, read rounded
};

struct BoardState {
    // Fixed by the description.
    std::array<std::uint8_t, kInfoRecordBytes> info{};
    IdentificationData identification{};
    std::uint32_t pld_version = 0;
    std::uint32_t dsp_clock_mhz = 0;
    double sdram_rate_mbps = 0;
    bool dpram_present = true;
    std::uint32_t dpram_stuck_low = 0;
    std::vector<std::string> hung_programs;

    // Memories and registers.
    InternalMemory internal;
    std::array<std::uint32_t, kDpramWords> dpram{};
    Sdram sdram;
    std::uint32_t sdrcon = 0;

    // The resources of the on-board tests.
    std::uint32_t counter_stuck_low_bits = 0; // cycle counter bits that read 0
    FftUnit fft;
    LinkPorts links;
    PldDataPath pld;

    // Host signal line (DSP -> host) and MSG0 (host -> DSP).
    std::uint64_t host_signals_pending = 0;
    std::uint32_t host_signals_taken = 0;    // since the board was opened
    std::uint64_t msg0_pending = 0;
    std::uint32_t msg0_raised = 0;

    // Mailboxes.
    std::deque<std::vector<std::uint8_t>> to_dsp;
    std::deque<std::vector<std::uint8_t>> to_host;

    // DSP core.
    std::string program_file;                 // as given to KXL_load; "" = nothing loaded
    const ProgramModel *program_model = nullptr;
    bool program_hangs = false;               // the description says this program hangs
    std::shared_ptr<DspRun> run;              // the started program, if any
    // The started program is computing: neither waiting for anything nor
    // ended.  Its computation takes none of the host's time (see wait_host).
    bool dsp_computing = false;

    // Host interface (board_host.cc, board_stream.cc).
    HostInterfaceDescription host;            // rates and faults
    Timeline host_timeline;                   // the transfers from the PC
    HostFifo fifo;
    StreamService stream;
    std::uint32_t host_signals_raised = 0;    // since the board was opened, lost ones included
    std::uint32_t dpram_flaky_word_reads = 0;

    bool closed = false;
};

class Board {
public:
    explicit Board(const Description &description);
    ~Board();
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // Host port handlers.
    std::int32_t get_info(void *info);
    std::int32_t pu_read(std::int32_t unit, std::uint32_t offset, void *buf, std::uint32_t size);
    std::uint32_t peek(std::uint32_t address);
    std::int32_t poke(std::uint32_t address, std::uint32_t value);
    std::int32_t read_ram(std::uint32_t address, void *buf, std::uint32_t count, std::uint32_t item_size);
    std::int32_t write_ram(std::uint32_t address, const void *buf, std::uint32_t count,
                           std::uint32_t item_size);
    std::int32_t read_dpram(std::uint32_t offset, void *buf, std::uint32_t size);
    std::int32_t write_dpram(std::uint32_t offset, const void *buf, std::uint32_t size);
    std::int32_t put_message(const void *buf, std::uint32_t *size, std::int32_t timeout_ms);
    std::int32_t get_message(void *buf, std::uint32_t *size, std::int32_t timeout_ms);
    std::int32_t grab_signal(std::uint32_t *counter, std::int32_t timeout_ms);
    std::int32_t acknowledge_signal();
    std::int32_t send_msg0();
    std::int32_t read_fifo(std::int32_t fifo, void *buf, std::uint32_t size, std::int32_t timeout_ms);
    std::int32_t write_fifo(std::int32_t fifo, const void *buf, std::uint32_t size,
                            std::int32_t timeout_ms);

    // The stream service (unit 1).
    std::int32_t list_services(KXL_ServiceItem *list, std::uint32_t capacity, std::uint32_t *count);
    std::int32_t capture_stream(std::uint32_t *mode, const char *service);
    std::int32_t control_stream(std::uint32_t code, void *arg);
    std::int32_t release_stream();

    // DSP core control.
    std::int32_t load(const char *file_name);
    std::int32_t start(std::int32_t argument);
    std::int32_t reset();
    // Stops the DSP, ends every wait on the board; later calls fail.
    void close();

private:
    class DspPort;
    enum class Wait { Ready, TimedOut, Closed };

    template <class Ready>
    Wait wait_host(std::unique_lock<std::mutex> &lock, std::int32_t timeout_ms, Ready ready);
    // Waits on the DSP's side until ready(); throws ProgramStopped once
    // `run` is stopped.
    template <class Ready>
    void dsp_wait(std::unique_lock<std::mutex> &lock, const DspRun &run, Ready ready);
    // The program starts or stops computing (mutex held).
    void set_dsp_computing(bool computing);
    // A transfer of `bytes` on `path`, asked for at `asked_at`, has been
    // made: takes its time (the mutex is held and released meanwhile); kOk,
    // or kClosed.  A call that had to wait for the DSP's data or room gives
    // the moment it came: the transfer overlaps that wait.
    std::int32_t take_transfer_time(std::unique_lock<std::mutex> &lock, HostPath path,
                                    std::uint64_t bytes, SimClock::time_point asked_at = SimClock::now());
    // A host block transfer under way (KXL_readRAM, KXL_writeRAM,
    // KXL_readDPRAM, KXL_writeDPRAM): the moment it was asked for, which
    // its copy overlaps, and the mutex held.
    struct BlockCall {
        SimClock::time_point asked_at;
        std::unique_lock<std::mutex> lock;
    };
    // Starts one: nullopt when valid() says its arguments are bad, or when
    // the board is closed.
    template <class Valid>
    std::optional<BlockCall> begin_block(Valid valid);
    // The arguments of a RAM transfer of `bytes` (items of 1 or 4 bytes)
    // and of a DPRAM transfer of `size` bytes are good.
    bool ram_block_valid(std::uint32_t address, const void *buf, std::uint32_t item_size,
                         std::uint64_t bytes) const;
    static bool dpram_block_valid(std::uint32_t offset, const void *buf, std::uint32_t size);
    // A host FIFO call towards the PC (`to_pc`) or the DSP.
    std::int32_t fifo_call(bool to_pc, std::int32_t fifo, std::uint32_t *words, std::uint32_t size,
                           std::int32_t timeout_ms);
    // The DSP side of the host FIFO and the stream (mutex held).
    void dsp_write_fifo(std::unique_lock<std::mutex> &lock, const DspRun &run, HostFifoPort port,
                        std::span<const std::uint32_t> words);
    void dsp_read_fifo(std::unique_lock<std::mutex> &lock, const DspRun &run, HostFifoPort port,
                       std::span<std::uint32_t> words);
    void dsp_write_stream(std::unique_lock<std::mutex> &lock, const DspRun &run,
                          std::span<const std::uint32_t> words);
    std::int32_t stream_state(KXL_StreamState &state, std::unique_lock<std::mutex> &lock);
    void stop_program();
    void clear_mailboxes();
    void dsp_main(std::shared_ptr<DspRun> run, std::unique_ptr<Program> program, std::string name);

    // Bus decode; the mutex is held.
    bool in_sdram_window(std::uint32_t address) const;
    bool range_mapped(std::uint32_t address, std::uint64_t words) const;
    std::uint32_t bus_read(std::uint32_t address);
    bool bus_write(std::uint32_t address, std::uint32_t value);
    // The words [address, address + n) on the bus, as bus_read and
    // bus_write would move them one by one: whole where one memory holds
    // them all.
    void bus_read_block(std::uint32_t address, std::uint32_t *words, std::size_t n);
    void bus_write_block(std::uint32_t address, const std::uint32_t *words, std::size_t n);
    // No cell of the words [first, first + n) is one of [second, second + n).
    bool cells_apart(std::uint32_t first, std::uint32_t second, std::size_t n) const;
    // Where the words [address, address + n) all lie in the fitted SDRAM:
    // their index there.
    std::optional<std::uint32_t> sdram_block(std::uint32_t address, std::size_t n) const;
    std::uint32_t &dpram_word(std::uint32_t byte_offset);
    std::uint32_t dpram_read_word(std::uint32_t byte_offset);
    std::uint32_t host_port_address(std::uint32_t address) const;
    // Whole words of the DPRAM that the host reaches as they are (no faults
    // on the way): where they lie, else nullptr.
    std::uint32_t *dpram_block(std::uint32_t offset, std::uint32_t bytes);

    std::mutex control_mutex_;     // serialises load/start/reset/close; taken before mutex_
    std::mutex mutex_;
    std::condition_variable host_cv_;
    std::condition_variable dsp_cv_;
    BoardState s_;
    std::thread dsp_thread_;       // touched only under control_mutex_
};

template <class Ready>
Board::Wait Board::wait_host(std::unique_lock<std::mutex> &lock, std::int32_t timeout_ms, Ready ready)
{
    auto done = [&] { return s_.closed || ready(); };
    if (timeout_ms < 0) {
        host_cv_.wait(lock, done);
    } else {
        host_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
        // A DSP computes in microseconds what the host waits milliseconds
        // for, so a time-out falls due only once the program waits for
        // something or has ended: a busy PC never makes a sound program
        // look silent.
        host_cv_.wait(lock, [&] { return done() || !s_.dsp_computing; });
    }
    if (s_.closed)
        return Wait::Closed;
    return ready() ? Wait::Ready : Wait::TimedOut;
}

template <class Ready>
void Board::dsp_wait(std::unique_lock<std::mutex> &lock, const DspRun &run, Ready ready)
{
    if (!run.stop && ready())
        return;
    set_dsp_computing(false);
    dsp_cv_.wait(lock, [&] { return run.stop || ready(); });
    if (run.stop)
        throw ProgramStopped{};
    set_dsp_computing(true);
}

}  // namespace kxlsim

#endif  // KXLSIM_BOARD_H
