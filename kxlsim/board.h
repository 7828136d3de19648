// The simulated KTR620PBX: one Board per open handle.
//
// The host side calls the port handlers below (one per driver function);
// the DSP side is a worker thread running one Program at a time against the
// Dsp interface, which the board implements in board.cc.  All board state
// lives in BoardState (board_state.h) and is guarded by one mutex; host
// waits and DSP waits each have a condition variable.
#ifndef KXLSIM_BOARD_H
#define KXLSIM_BOARD_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "kxlsim/description/host_description.h"
#include "kxlsim/dsp.h"
#include "kxlsim/transfer_timing.h"
#include "protocol/board_memory.h"
#include "protocol/info_record.h"
#include "protocol/kxl.h"

namespace kxlsim {

// Status codes the board returns (negative = failure).
enum Status : std::int32_t {
    kOk = 0,
    kFailed = -1,     // bad handle, bad argument, not modelled, out of range
    kNoProgram = -2,  // KXL_load: the file is no program file
    kTimedOut = -3,   // KXL_signalGrab: no signal within the time-out
    kClosed = -4,     // a wait ended because the board was closed
};

struct BoardState;
struct Description;
struct DspRun;
class Program;

class Board {
public:
    explicit Board(const Description& description);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Host port handlers.
    std::int32_t get_info(void* info);
    std::int32_t pu_read(std::int32_t unit, std::uint32_t offset, void* buf, std::uint32_t size);
    std::uint32_t peek(std::uint32_t address);
    std::int32_t poke(std::uint32_t address, std::uint32_t value);
    std::int32_t read_ram(std::uint32_t address, void* buf, std::uint32_t count, std::uint32_t item_size);
    std::int32_t write_ram(std::uint32_t address, const void* buf, std::uint32_t count,
                           std::uint32_t item_size);
    std::int32_t read_dpram(std::uint32_t offset, void* buf, std::uint32_t size);
    std::int32_t write_dpram(std::uint32_t offset, const void* buf, std::uint32_t size);
    std::int32_t put_message(const void* buf, std::uint32_t* size, std::int32_t timeout_ms);
    std::int32_t get_message(void* buf, std::uint32_t* size, std::int32_t timeout_ms);
    std::int32_t grab_signal(std::uint32_t* counter, std::int32_t timeout_ms);
    std::int32_t acknowledge_signal();
    std::int32_t send_msg0();
    std::int32_t read_fifo(std::int32_t fifo, void* buf, std::uint32_t size, std::int32_t timeout_ms);
    std::int32_t write_fifo(std::int32_t fifo, const void* buf, std::uint32_t size, std::int32_t timeout_ms);

    // The stream service (unit 1).
    std::int32_t list_services(KXL_ServiceItem* list, std::uint32_t capacity, std::uint32_t* count);
    std::int32_t capture_stream(std::uint32_t* mode, const char* service);
    std::int32_t control_stream(std::uint32_t code, void* arg);
    std::int32_t release_stream();

    // DSP core control.
    std::int32_t load(const char* file_name);
    std::int32_t start(std::int32_t argument);
    std::int32_t reset();
    // Stops the DSP, ends every wait on the board; later calls fail.
    void close();

private:
    class DspPort;
    enum class Wait { Ready, TimedOut, Closed };

    template <class Ready>
    Wait wait_host(std::unique_lock<std::mutex>& lock, std::int32_t timeout_ms, Ready ready);
    // Waits on the DSP's side until ready(); throws ProgramStopped once
    // `run` is stopped.
    template <class Ready>
    void dsp_wait(std::unique_lock<std::mutex>& lock, const DspRun& run, Ready ready);
    // The program starts or stops computing (mutex held).
    void set_dsp_computing(bool computing);
    // A transfer of `bytes` on `path`, asked for at `asked_at`, has been
    // made: takes its time (the mutex is held and released meanwhile); kOk,
    // or kClosed.  A call that had to wait for the DSP's data or room gives
    // the moment it came: the transfer overlaps that wait.
    std::int32_t take_transfer_time(std::unique_lock<std::mutex>& lock, HostPath path, std::uint64_t bytes,
                                    SimClock::time_point asked_at = SimClock::now());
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
    bool ram_block_valid(std::uint32_t address, const void* buf, std::uint32_t item_size,
                         std::uint64_t bytes) const;
    static bool dpram_block_valid(std::uint32_t offset, const void* buf, std::uint32_t size);
    // A host FIFO call towards the PC (`to_pc`) or the DSP.
    std::int32_t fifo_call(bool to_pc, std::int32_t fifo, std::uint32_t* words, std::uint32_t size,
                           std::int32_t timeout_ms);
    // The DSP side of the host FIFO and the stream (mutex held).
    void dsp_write_fifo(std::unique_lock<std::mutex>& lock, const DspRun& run, HostFifoPort port,
                        std::span<const std::uint32_t> words);
    void dsp_read_fifo(std::unique_lock<std::mutex>& lock, const DspRun& run, HostFifoPort port,
                       std::span<std::uint32_t> words);
    void dsp_write_stream(std::unique_lock<std::mutex>& lock, const DspRun& run,
                          std::span<const std::uint32_t> words);
    std::int32_t stream_state(KXL_StreamState& state, std::unique_lock<std::mutex>& lock);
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
    void bus_read_block(std::uint32_t address, std::uint32_t* words, std::size_t n);
    void bus_write_block(std::uint32_t address, const std::uint32_t* words, std::size_t n);
    // No cell of the words [first, first + n) is one of [second, second + n).
    bool cells_apart(std::uint32_t first, std::uint32_t second, std::size_t n) const;
    // Where the words [address, address + n) all lie in the fitted SDRAM:
    // their index there.
    std::optional<std::uint32_t> sdram_block(std::uint32_t address, std::size_t n) const;
    std::uint32_t& dpram_word(std::uint32_t byte_offset);
    std::uint32_t dpram_read_word(std::uint32_t byte_offset);
    std::uint32_t host_port_address(std::uint32_t address) const;
    // Whole words of the DPRAM that the host reaches as they are (no faults
    // on the way): where they lie, else nullptr.
    std::uint32_t* dpram_block(std::uint32_t offset, std::uint32_t bytes);

    std::mutex control_mutex_;  // serialises load/start/reset/close; taken before mutex_
    std::mutex mutex_;
    std::condition_variable host_cv_;
    std::condition_variable dsp_cv_;
    const std::unique_ptr<BoardState> s_;
    std::thread dsp_thread_;  // touched only under control_mutex_
};

}  // namespace kxlsim

#endif  // KXLSIM_BOARD_H
