// The board model of the simulated KTR620PBX.
//
// Host side: the port handlers (information record, identification EEPROM,
// host port to the DSP bus, DPRAM, mailboxes, signal lines) and the control
// of the DSP core (load, start, reset).  DSP side: Board::DspPort, the Dsp
// the running program sees, on a worker thread of its own.
#include "kxlsim/board_state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kxlsim/description/description.h"
#include "kxlsim/dsp_memory_map.h"
#include "protocol/identification_data.h"

namespace kxlsim {

namespace map = dsp_map;

namespace {

// Stores the lowest byte first whatever the byte order of the host: 0x12345678 becomes the bytes
// 78 56 34 12. get32 reads the same layout back, so the pair must change together.
void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to an unsigned 32-bit value before its shift; shifted as a plain int, a top
// byte of 0x80 or more would reach the sign bit.
std::uint32_t get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// With no host-port address fault in their way, the host port moves the
// whole words of a transfer as a block: the words on the host are
// little-endian, as on the bus, whether the caller counts them in bytes or
// in words.
bool host_port_moves_words(std::uint32_t stuck_address_bits) {
    // Both conditions are needed: a block copy takes the host's words as they lie in memory, and
    // it passes the caller's address on without host_port_address. In the other cases read_ram and
    // write_ram go word by word.
    return std::endian::native == std::endian::little && stuck_address_bits == 0;
}

std::string file_name_part(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

// ---------------------------------------------------------------------------
// The DSP side: what a program running on the board can do.

class Board::DspPort final : public Dsp {
public:
    // The port shares ownership of its run, because stop_program drops the board's own pointer
    // while the program may still be on its way out. The board itself is held by reference; it
    // outlives the port since stop_program joins the worker.
    DspPort(Board& board, std::shared_ptr<DspRun> run) : b_(board), run_(std::move(run)) {}

    // An overlong message is refused before the mutex is taken; the exception unwinds the program
    // and dsp_main reports it. A full mailbox blocks the program until get_message takes a message
    // and notifies dsp_cv_.
    void send_to_host(std::span<const std::uint8_t> message) override {
        if (message.size() > kMaxMessageToHostBytes)
            throw std::length_error("message of " + std::to_string(message.size()) +
                                    " bytes is longer than the mailbox takes");
        auto lock = enter();
        wait(lock, [&] { return b_.s_->to_host.size() < kMailboxDepth; });
        b_.s_->to_host.emplace_back(message.begin(), message.end());
        hand_over(lock, b_.host_cv_);
    }

    // Blocks until put_message has queued something. The message is moved out before the pop, and
    // the freed slot is announced on host_cv_, where a put_message facing a full mailbox waits.
    std::vector<std::uint8_t> receive_from_host() override {
        auto lock = enter();
        wait(lock, [&] { return !b_.s_->to_dsp.empty(); });
        std::vector<std::uint8_t> message = std::move(b_.s_->to_dsp.front());
        b_.s_->to_dsp.pop_front();
        hand_over(lock, b_.host_cv_);
        return message;
    }

    void raise_host_signal() override {
        auto lock = enter();
        // Zero means that no signal is lost, and the raised count then stays untouched. With 3,
        // the first and second signals pass and the third is dropped (3 % 3 == 0), then the sixth,
        // and so on; a dropped signal wakes nobody.
        const std::uint32_t lose_every = b_.s_->host.host_signal_lose_every;
        if (lose_every && ++b_.s_->host_signals_raised % lose_every == 0)
            return;  // the interrupt line drops it
        ++b_.s_->host_signals_pending;
        hand_over(lock, b_.host_cv_);
    }

    // Signals are counted, not merged: after three calls of send_msg0 three waits pass, whether or
    // not the program was already waiting when they came.
    void wait_msg0() override {
        auto lock = enter();
        wait(lock, [&] { return b_.s_->msg0_pending > 0; });
        --b_.s_->msg0_pending;
    }

    // The fractional count is rounded first, then the stuck bits are cleared: 1002.6 cycles with a
    // mask of 3 read as 1003, then 1000. The mask is widened to 64 bits before it is inverted, so
    // the upper half of the count survives.
    std::uint64_t cycles() override {
        auto lock = enter();
        const auto count = static_cast<std::uint64_t>(std::llround(run_->cycles));
        return count & ~std::uint64_t{b_.s_->counter_stuck_low_bits};
    }

    void consume_cycles(std::uint64_t count) override {
        auto lock = enter();
        run_->cycles += static_cast<double>(count);
    }

    std::uint32_t clock_mhz() override {
        auto lock = enter();
        return b_.s_->dsp_clock_mhz;
    }

    std::uint32_t read(std::uint32_t address) override {
        auto lock = enter();
        return b_.bus_read(address);
    }

    void write(std::uint32_t address, std::uint32_t value) override {
        auto lock = enter();
        b_.bus_write(address, value);
    }

    void dma(std::uint32_t destination, std::uint32_t source, std::uint32_t words) override {
        check_dma_size(words);
        auto lock = enter();
        // Reading the whole block before writing it gives the right result only if no written cell
        // is read later. With destination = source + 1 and 3 words, the word-by-word path spreads
        // the first source word over all three destinations, which a block copy would not do.
        if (b_.cells_apart(destination, source, words)) {
            std::vector<std::uint32_t> block(words);
            b_.bus_read_block(source, block.data(), words);
            b_.bus_write_block(destination, block.data(), words);
        } else {
            // Word after word, as the engine moves them: a word written may
            // be one read later.
            for (std::uint32_t i = 0; i < words; ++i) b_.bus_write(destination + i, b_.bus_read(source + i));
        }
        // Charged once for the transfer, even when both ends are in SDRAM, and still under the
        // mutex that covered the copy.
        charge_dma(b_.in_sdram_window(source) || b_.in_sdram_window(destination), words);
    }

    void write_host_fifo(HostFifoPort port, std::span<const std::uint32_t> words) override {
        auto lock = enter();
        b_.dsp_write_fifo(lock, *run_, port, words);
    }

    void read_host_fifo(HostFifoPort port, std::span<std::uint32_t> words) override {
        auto lock = enter();
        b_.dsp_read_fifo(lock, *run_, port, words);
    }

    void write_stream(std::span<const std::uint32_t> words) override {
        auto lock = enter();
        b_.dsp_write_stream(lock, *run_, words);
    }

    // Block accesses count as DMA: they have the same size limit and cost as dma(), while the
    // single-word read() and write() add no cycles.
    void read_block(std::uint32_t address, std::span<std::uint32_t> words) override {
        check_dma_size(words.size());
        auto lock = enter();
        b_.bus_read_block(address, words.data(), words.size());
        charge_dma(b_.in_sdram_window(address), words.size());
    }

    void write_block(std::uint32_t address, std::span<const std::uint32_t> words) override {
        check_dma_size(words.size());
        auto lock = enter();
        b_.bus_write_block(address, words.data(), words.size());
        charge_dma(b_.in_sdram_window(address), words.size());
    }

    // The FFT unit works on the caller's values in place and returns the cost in cycles, which
    // goes to this run's counter.
    void butterfly(std::complex<float>& top, std::complex<float>& bottom,
                   std::complex<float> twiddle) override {
        auto lock = enter();
        run_->cycles += b_.s_->fft.butterfly(top, bottom, twiddle);
    }

    void link_enable(unsigned port) override {
        auto lock = enter();
        if (!b_.s_->links.enable(port))
            throw std::invalid_argument("link port " + std::to_string(port) + "; the link ports are 1 to 3");
    }

    // When the links refuse the send, the program waits on a condition that cannot come true, so
    // nothing after this call runs; stopping the run is what ends the wait.
    void link_send(unsigned port, std::span<const std::uint32_t> words) override {
        auto lock = enter();
        if (!b_.s_->links.send(port, words))
            wait(lock, [] { return false; });  // no cable: the transmitter waits for ever
    }

    // Waits for the full span, so take() finds enough words and a program does not see a partly
    // received block. An empty span passes at once.
    void link_receive(unsigned port, std::span<std::uint32_t> words) override {
        auto lock = enter();
        wait(lock, [&] { return b_.s_->links.waiting(port) >= words.size(); });
        b_.s_->links.take(port, words);
    }

    // Needs no mutex, as the argument is given when the run is made and this code does not write
    // it afterwards. Since it bypasses enter(), it answers even after a stop has been asked for.
    std::int32_t start_argument() override { return run_->argument; }

    // What the DSP does when the description says the program hangs.
    void hang() {
        auto lock = enter();
        wait(lock, [] { return false; });
    }

private:
    // The limit is inclusive: 0x10000 words pass, 0x10001 do not. Callers check before taking the
    // mutex and touching memory, so a refused transfer changes nothing.
    static void check_dma_size(std::size_t words) {
        if (words > map::kDmaMaxWords)
            throw std::invalid_argument("DMA of " + std::to_string(words) +
                                        " words; the DMA engine takes at most 0x10000");
    }

    // Timing of a DMA of `words`: one with SDRAM at either end runs at the
    // SDRAM's rate, cycles = bytes / (rate * 10^6) * clock * 10^6; one within
    // internal memory moves a word per cycle.  The counter keeps the
    // fraction, so chunked transfers add up to the same figure as one long
    // one.  The mutex is held.
    void charge_dma(bool with_sdram, std::size_t words) {
        // The factors of 10^6 cancel out: 1000 words at a clock of 80 MHz and 200 MB/s cost 4 *
        // 1000 * 80 / 200 = 1600 cycles. The leading 4.0 keeps the whole expression in floating
        // point.
        if (with_sdram)
            run_->cycles += 4.0 * static_cast<double>(words) * b_.s_->dsp_clock_mhz / b_.s_->sdram_rate_mbps;
        else
            run_->cycles += static_cast<double>(words);
    }

    // Wakes the threads waiting on `cv` for what the caller has just done:
    // the mutex is let go first, so that they find it free.
    static void hand_over(std::unique_lock<std::mutex>& lock, std::condition_variable& cv) {
        // The caller's lock is gone after this, so a method must make this its last access to
        // shared state, or work on what it has already moved out, as receive_from_host does.
        lock.unlock();
        cv.notify_all();
    }

    // The entry to the port's operations and the point where a stop takes effect: the exception
    // unwinds the program's own code back to dsp_main. A program that computes for long without
    // calling the port keeps stop_program waiting in its join for that long.
    std::unique_lock<std::mutex> enter() {
        std::unique_lock lock(b_.mutex_);
        if (run_->stop) throw ProgramStopped{};
        return lock;
    }

    // The condition reads board state, so it relies on the lock that the caller got from enter().
    template <class Ready>
    void wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        b_.dsp_wait(lock, *run_, ready);
    }

    Board& b_;
    const std::shared_ptr<DspRun> run_;
};

// ---------------------------------------------------------------------------
// Construction and teardown.

Board::Board(const Description& d) : s_(std::make_unique<BoardState>()) {
    // No lock is taken here, since no other thread can know the board yet and the worker starts
    // only with start().
    std::uint8_t* info = s_->info.data();
    put32(info + INFO_SIZE, INFO_RECORD_BYTES);
    put32(info + INFO_TYPE, d.type);
    put32(info + INFO_SERIAL, d.serial);
    put32(info + INFO_PCI_BUS, d.pci_bus);
    put32(info + INFO_PCI_DEVICE, d.pci_device);
    put32(info + INFO_CONTROLLER_MEMORY, d.controller_memory);
    put32(info + INFO_CONTROLLER_IO, d.controller_io);
    put32(info + INFO_DEVICE_IO, d.device_io);
    put32(info + INFO_DEVICE_MEMORY, d.device_memory);
    put32(info + INFO_IRQ, d.irq);

    // Data shorter than the EEPROM leaves the rest at 0xFF, so the fill has to come first.
    // std::copy does not check the destination, so the data must fit the array.
    if (d.identification_data) {
        s_->identification.fill(0xFF);
        std::copy(d.identification_data->begin(), d.identification_data->end(), s_->identification.begin());
    } else {
        s_->identification =
            default_identification(d.identification_clock_mhz.value_or(ID_DEFAULT_CLOCK_MHZ), d.serial);
    }
    // Must follow the identification above, because the clock may come from it. An explicit clock
    // wins, then the one found in the identification data, then the default; the two can thus be
    // made to disagree on purpose.
    if (d.dsp_clock_mhz)
        s_->dsp_clock_mhz = *d.dsp_clock_mhz;
    else
        s_->dsp_clock_mhz = identification_clock(s_->identification).value_or(ID_DEFAULT_CLOCK_MHZ);

    s_->pld_version = d.pld_version;
    s_->sdram_rate_mbps = d.sdram_rate_mbps;
    s_->sdrcon = d.sdram_sdrcon;
    s_->dpram_present = d.dpram_present;
    s_->dpram_stuck_low = d.dpram_stuck_low_address_bits;
    s_->hung_programs = d.dsp_hung_programs;
    s_->program_values = d.program_values;
    s_->host = d.host;

    s_->internal = InternalMemory(d.internal_stuck_cells);
    s_->sdram = Sdram(d.sdram_words, d.sdram_stuck_cells, d.sdram_stuck_low_address_bits);

    s_->counter_stuck_low_bits = d.dsp_stuck_low_counter_bits;
    s_->fft = FftUnit(d.fft_butterfly_cycles, d.fft_stuck_low_result_bits, d.fft_stuck_high_result_bits);
    s_->links = LinkPorts(d);
    s_->pld = PldDataPath(d.pld_stuck_low_data_bits, d.pld_stuck_high_data_bits);
}

// The worker thread uses the board's state and mutexes, so it has to be joined before the members
// go.
Board::~Board() {
    close();
}

// May be called again, as the destructor does after an explicit close: the second call returns at
// the flag. The order of locks is control_mutex_ first, then mutex_, here and in load, start and
// reset.
void Board::close() {
    std::lock_guard control(control_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (s_->closed) return;
        // Set under the mutex before the wake-up, so that a host call that wakes sees the board
        // closed. The mutex is released before stop_program, which takes it itself and then joins
        // a worker that needs it.
        s_->closed = true;
    }
    host_cv_.notify_all();
    stop_program();
}

// ---------------------------------------------------------------------------
// Bus decode (mutex_ held).

bool Board::in_sdram_window(std::uint32_t address) const {
    // Comparing the distance from the base avoids the sum of base and size, which could wrap in 32
    // bits. The window may be larger than the memory fitted, so callers still check the index
    // against sdram.words().
    return address >= map::kSdramBase && address - map::kSdramBase < map::kSdramWindowWords;
}

// The whole range must lie in one region: a block that starts in one internal block and runs past
// its end is refused. The word count is 64 bits wide, so address + words cannot wrap. For SDRAM
// the window counts, not the words fitted.
bool Board::range_mapped(std::uint32_t address, std::uint64_t words) const {
    auto inside = [&](std::uint64_t base, std::uint64_t size) {
        return address >= base && address + words <= base + size;
    };
    for (std::uint32_t base : map::kInternalBlockBase)
        if (inside(base, INTERNAL_BLOCK_WORDS)) return true;
    return inside(map::kSdramBase, map::kSdramWindowWords);
}

std::uint32_t Board::bus_read(std::uint32_t address) {
    // Internal memory is tried first and says itself whether it holds the address; the rest is
    // decoded in turn, and whatever nothing claims reads as the open bus. Reads have no way to
    // report an unmapped address.
    if (std::uint32_t word; s_->internal.read(address, word)) return word;
    if (address == map::kRegSdrcon) return s_->sdrcon;
    if (in_sdram_window(address)) {
        const std::uint32_t index = address - map::kSdramBase;
        return index < s_->sdram.words() ? s_->sdram.read(index) : map::kOpenBus;
    }
    if (address == map::kPldDataPort) return s_->pld.read_data();
    if (address == map::kPldControl) return s_->pld.control();
    return map::kOpenBus;
}

// False when nothing on the bus decodes the address.
bool Board::bus_write(std::uint32_t address, std::uint32_t value) {
    if (s_->internal.write(address, value)) return true;
    if (address == map::kRegSdrcon) {
        s_->sdrcon = value;
        return true;
    }
    if (in_sdram_window(address)) {
        const std::uint32_t index = address - map::kSdramBase;
        // A write beyond the fitted SDRAM but within the window is lost, yet counts as decoded, so
        // poke does not fail for it. Reading the same address gives the open bus value.
        if (index < s_->sdram.words()) s_->sdram.write(index, value);
        return true;
    }
    if (address == map::kPldControl) {
        s_->pld.write_control(value);
        return true;
    }
    return address == map::kPldDataPort;  // the data port takes no writes
}

// Gives the index of the first word only if all n words are fitted. A block that runs over the end
// gets no index, and the callers then go word by word, which gives each word its own decoding.
std::optional<std::uint32_t> Board::sdram_block(std::uint32_t address, std::size_t n) const {
    if (!in_sdram_window(address) || address - map::kSdramBase + std::uint64_t{n} > s_->sdram.words())
        return std::nullopt;
    return address - map::kSdramBase;
}

bool Board::cells_apart(std::uint32_t first, std::uint32_t second, std::size_t n) const {
    // Two ranges of n words overlap when each starts before the other ends. With n = 4, starts of
    // 100 and 103 overlap (103 < 104); 100 and 104 do not.
    const bool overlap =
        std::uint64_t{first} < std::uint64_t{second} + n && std::uint64_t{second} < std::uint64_t{first} + n;
    // If the SDRAM repeats, two different addresses may reach one cell, so comparing addresses
    // proves nothing when both ends lie there, and the answer is the cautious one.
    const bool sdram_repeats = s_->sdram.repeats() && in_sdram_window(first) && in_sdram_window(second);
    return !overlap && !sdram_repeats;
}

void Board::bus_read_block(std::uint32_t address, std::uint32_t* words, std::size_t n) {
    if (s_->internal.holds(address, n)) {
        s_->internal.read(address, words, n);
    } else if (const auto index = sdram_block(address, n)) {
        s_->sdram.read(*index, words, n);
    } else {
        // Reached by registers, unmapped addresses and blocks that cross the end of a region. The
        // fast paths above must give the same words as this loop would.
        for (std::size_t i = 0; i < n; ++i) words[i] = bus_read(address + static_cast<std::uint32_t>(i));
    }
}

void Board::bus_write_block(std::uint32_t address, const std::uint32_t* words, std::size_t n) {
    if (s_->internal.holds(address, n)) {
        s_->internal.write(address, words, n);
    } else if (const auto index = sdram_block(address, n)) {
        s_->sdram.write(*index, words, n);
    } else {
        // The result of bus_write is dropped: words that nothing decodes are lost without an
        // error, while poke reports them.
        for (std::size_t i = 0; i < n; ++i) bus_write(address + static_cast<std::uint32_t>(i), words[i]);
    }
}

bool Board::dpram_block_valid(std::uint32_t offset, const void* buf, std::uint32_t size) {
    // The sum is made in 64 bits, so a large offset cannot wrap past the check; the loops of
    // read_dpram and write_dpram rely on this when they add offset and size in 32 bits. A null
    // buffer is accepted for zero bytes.
    return std::uint64_t{offset} + size <= DPRAM_BYTES && (buf || !size);
}

// The DPRAM decoder sees the stuck address bits as 0.
std::uint32_t& Board::dpram_word(std::uint32_t byte_offset) {
    // Turns a byte offset into a word index after clearing the stuck bits: with 0x10 stuck, offset
    // 0x94 becomes 0x84 and so word 33, the same cell that offset 0x84 reaches. The reference is
    // into shared state, so mutex_ must be held while it is used.
    return s_->dpram[(byte_offset & ~s_->dpram_stuck_low) / 4];
}

// ---------------------------------------------------------------------------
// Host port handlers.

std::int32_t Board::get_info(void* info) {
    if (!info) return kFailed;
    auto* bytes = static_cast<std::uint8_t*>(info);
    // The caller must fill in the size field before the call. The copy below overwrites it with
    // the size of the record itself, so a larger buffer comes back with the smaller figure.
    if (get32(bytes + INFO_SIZE) < INFO_RECORD_BYTES)  // the caller says how large its record is
        return kFailed;
    std::lock_guard lock(mutex_);
    if (s_->closed) return kFailed;
    std::memcpy(bytes, s_->info.data(), INFO_RECORD_BYTES);
    return kOk;
}

std::int32_t Board::pu_read(std::int32_t unit, std::uint32_t offset, void* buf, std::uint32_t size) {
    if (unit != ID_DATA_UNIT || std::uint64_t{offset} + size > ID_DATA_BYTES || (!buf && size))
        return kFailed;
    std::lock_guard lock(mutex_);
    if (s_->closed) return kFailed;
    // Skipped for zero bytes, since the check above lets a null pointer through in that case.
    if (size) std::memcpy(buf, s_->identification.data() + offset, size);
    return kOk;
}

std::uint32_t Board::peek(std::uint32_t address) {
    std::unique_lock lock(mutex_);
    if (s_->closed) return map::kOpenBus;
    // The PLD window is answered before the stuck address bits of the host port come into play,
    // and without any transfer time. Only the version address has a value there.
    if (address >= map::kPldBase && address - map::kPldBase < map::kPldWindowWords)
        return address == PLD_VERSION_ADDRESS ? s_->pld_version : map::kOpenBus;
    // Read before the transfer time is taken, so the value is that of the moment of the call. The
    // status of the transfer is dropped: peek can only return a word, and the open bus value also
    // stands for a closed board.
    const std::uint32_t value = bus_read(host_port_address(address));
    take_transfer_time(lock, kHostPortRead, 4);
    return value;
}

std::int32_t Board::poke(std::uint32_t address, std::uint32_t value) {
    std::unique_lock lock(mutex_);
    if (s_->closed) return kFailed;
    if (address >= map::kPldBase && address - map::kPldBase < map::kPldWindowWords)
        return kOk;  // the PLD registers modelled so far are read-only
    // An address that nothing decodes fails at once, without taking transfer time.
    if (!bus_write(host_port_address(address), value)) return kFailed;
    return take_transfer_time(lock, kHostPortWrite, 4);
}

// The common start of the block transfers. The time is noted first, so waiting for the mutex also
// counts towards the transfer. The check runs without the mutex and may therefore use only
// arguments and fixed limits. On success the lock moves into the result, and the handler holds the
// board through it.
template <class Valid>
std::optional<Board::BlockCall> Board::begin_block(Valid valid) {
    // The copy the handler makes overlaps the transfer's modelled time.
    const SimClock::time_point asked_at = SimClock::now();
    if (!valid()) return std::nullopt;
    std::unique_lock lock(mutex_);
    if (s_->closed) return std::nullopt;
    return BlockCall{asked_at, std::move(lock)};
}

bool Board::ram_block_valid(std::uint32_t address, const void* buf, std::uint32_t item_size,
                            std::uint64_t bytes) const {
    // Bytes are rounded up to whole words, so 5 bytes need 2 mapped words.
    return (item_size == 1 || item_size == 4) && (buf || !bytes) && range_mapped(address, (bytes + 3) / 4);
}

std::int32_t Board::read_ram(std::uint32_t address, void* buf, std::uint32_t count, std::uint32_t item_size) {
    const std::uint64_t bytes = std::uint64_t{count} * item_size;
    const std::uint64_t words = (bytes + 3) / 4;
    auto call = begin_block([&] { return ram_block_valid(address, buf, item_size, bytes); });
    if (!call) return kFailed;
    auto& [asked_at, lock] = *call;
    auto* out = static_cast<std::uint8_t*>(buf);
    // The words that can go as a block. For 10 bytes there are 3 words: 2 move here as 8 bytes and
    // the loop below hands out the last 2 bytes. With the block path ruled out this is 0, and the
    // loop does all 3.
    const std::uint64_t whole =
        host_port_moves_words(s_->host.host_port_stuck_low_address_bits) ? bytes / 4 : 0;
    if (whole) {
        std::vector<std::uint32_t> block(whole);
        bus_read_block(address, block.data(), block.size());
        std::memcpy(out, block.data(), whole * 4);
    }
    for (std::uint64_t i = whole; i < words; ++i) {
        // Here the address goes through host_port_address for each word, so a stuck address bit
        // can send neighbouring words to the same cell.
        const std::uint32_t word = bus_read(host_port_address(address + static_cast<std::uint32_t>(i)));
        const std::uint64_t n = std::min<std::uint64_t>(4, bytes - 4 * i);
        for (std::uint64_t b = 0; b < n; ++b) out[4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return take_transfer_time(lock, kHostPortRead, bytes, asked_at);
}

std::int32_t Board::write_ram(std::uint32_t address, const void* buf, std::uint32_t count,
                              std::uint32_t item_size) {
    const std::uint64_t bytes = std::uint64_t{count} * item_size;
    const std::uint64_t words = (bytes + 3) / 4;
    auto call = begin_block([&] { return ram_block_valid(address, buf, item_size, bytes); });
    if (!call) return kFailed;
    auto& [asked_at, lock] = *call;
    const auto* in = static_cast<const std::uint8_t*>(buf);
    const std::uint64_t whole =
        host_port_moves_words(s_->host.host_port_stuck_low_address_bits) ? bytes / 4 : 0;
    if (whole) {
        std::vector<std::uint32_t> block(whole);
        std::memcpy(block.data(), in, whole * 4);
        bus_write_block(address, block.data(), block.size());
    }
    for (std::uint64_t i = whole; i < words; ++i) {
        const std::uint32_t at = host_port_address(address + static_cast<std::uint32_t>(i));
        const std::uint64_t n = std::min<std::uint64_t>(4, bytes - 4 * i);
        // A full word needs no read, as all of its bytes are replaced. Writing the single byte
        // 0x11 over 0xAABBCCDD leaves 0xAABBCC11.
        std::uint32_t word = n == 4 ? 0 : bus_read(at);  // a trailing partial word keeps its rest
        for (std::uint64_t b = 0; b < n; ++b) {
            word &= ~(0xFFu << (8 * b));
            word |= static_cast<std::uint32_t>(in[4 * i + b]) << (8 * b);
        }
        bus_write(at, word);
    }
    return take_transfer_time(lock, kHostPortWrite, bytes, asked_at);
}

std::int32_t Board::read_dpram(std::uint32_t offset, void* buf, std::uint32_t size) {
    auto call = begin_block([&] { return dpram_block_valid(offset, buf, size); });
    if (!call) return kFailed;
    auto& [asked_at, lock] = *call;
    auto* out = static_cast<std::uint8_t*>(buf);
    // A null result means that the range cannot be copied in one piece, and the loop below does
    // the work instead.
    if (std::uint32_t* block = dpram_block(offset, size)) {
        std::memcpy(out, block, size);
        return take_transfer_time(lock, kDpramRead, size, asked_at);
    }
    // Word by word, as the bus does; only the bytes asked for are handed out.
    for (std::uint32_t at = offset; at < offset + size;) {
        // For offset 6 and size 5 the first round takes bytes 6 and 7 from the word at 4, with
        // shifts of 16 and 24, and the second takes bytes 8 to 10 from the word at 8.
        const std::uint32_t word_start = at & ~3u;
        const std::uint32_t word = dpram_read_word(word_start);
        for (; at < word_start + 4 && at < offset + size; ++at)
            out[at - offset] = static_cast<std::uint8_t>(word >> (8 * (at - word_start)));
    }
    return take_transfer_time(lock, kDpramRead, size, asked_at);
}

std::int32_t Board::write_dpram(std::uint32_t offset, const void* buf, std::uint32_t size) {
    auto call = begin_block([&] { return dpram_block_valid(offset, buf, size); });
    if (!call) return kFailed;
    auto& [asked_at, lock] = *call;
    // A missing DPRAM is no error to the caller: the call takes the same time and gives the same
    // status as a real write, so only reading back shows it.
    if (!s_->dpram_present)
        return take_transfer_time(lock, kDpramWrite, size, asked_at);  // nothing answers; the write is lost
    const auto* in = static_cast<const std::uint8_t*>(buf);
    if (std::uint32_t* block = dpram_block(offset, size)) {
        std::memcpy(block, in, size);
        return take_transfer_time(lock, kDpramWrite, size, asked_at);
    }
    for (std::uint32_t at = offset; at < offset + size;) {
        const std::uint32_t word_start = at & ~3u;
        // A reference to the cell: the new value is built in a local copy and stored once, after
        // all bytes of this word are in.
        std::uint32_t& word = dpram_word(word_start);
        std::uint32_t value = word;  // partial words are read, modified, written
        for (; at < word_start + 4 && at < offset + size; ++at) {
            const std::uint32_t shift = 8 * (at - word_start);
            value = (value & ~(0xFFu << shift)) | static_cast<std::uint32_t>(in[at - offset]) << shift;
        }
        word = value;
    }
    return take_transfer_time(lock, kDpramWrite, size, asked_at);
}

std::int32_t Board::put_message(const void* buf, std::uint32_t* size, std::int32_t timeout_ms) {
    const SimClock::time_point asked_at = SimClock::now();
    // A timeout of -1 waits without limit and 0 does not wait; other negative values are refused.
    // An empty message is allowed, with or without a buffer.
    if (!size || *size > Dsp::kMaxMessageBytes || (!buf && *size) || timeout_ms < -1) return kFailed;
    std::unique_lock lock(mutex_);
    if (s_->closed) return kFailed;
    switch (wait_host(lock, timeout_ms, [&] { return s_->to_dsp.size() < Dsp::kMailboxDepth; })) {
        case Wait::Closed:
            return kClosed;
        // A timeout is reported as success with a size of 0, so the caller has to look at the
        // size, not only at the status.
        case Wait::TimedOut:
            *size = 0;
            return kOk;
        case Wait::Ready:
            break;
    }
    const auto* in = static_cast<const std::uint8_t*>(buf);
    // On Ready the mutex is held and the condition true, so the slot is still free here. The
    // message is queued before the transfer time is taken.
    s_->to_dsp.emplace_back(in, in + *size);
    dsp_cv_.notify_all();
    return take_transfer_time(lock, kMessagePut, *size, asked_at);
}

std::int32_t Board::get_message(void* buf, std::uint32_t* size, std::int32_t timeout_ms) {
    const SimClock::time_point asked_at = SimClock::now();
    if (!size || (!buf && *size) || timeout_ms < -1) return kFailed;
    std::unique_lock lock(mutex_);
    if (s_->closed) return kFailed;
    switch (wait_host(lock, timeout_ms, [&] { return !s_->to_host.empty(); })) {
        case Wait::Closed:
            return kClosed;
        case Wait::TimedOut:
            *size = 0;
            return kOk;
        case Wait::Ready:
            break;
    }
    const std::vector<std::uint8_t> message = std::move(s_->to_host.front());
    s_->to_host.pop_front();
    dsp_cv_.notify_all();
    // A message longer than the caller's buffer is cut: of 100 bytes, a size of 16 gets the first
    // 16. The message has already left the mailbox, so the rest cannot be fetched later.
    const std::size_t n = std::min<std::size_t>(*size, message.size());
    if (n) std::memcpy(buf, message.data(), n);
    *size = static_cast<std::uint32_t>(n);
    return take_transfer_time(lock, kMessageGet, n, asked_at);
}

std::int32_t Board::grab_signal(std::uint32_t* counter, std::int32_t timeout_ms) {
    if (timeout_ms < -1) return kFailed;
    std::unique_lock lock(mutex_);
    if (s_->closed) return kFailed;
    switch (wait_host(lock, timeout_ms, [&] { return s_->host_signals_pending > 0; })) {
        case Wait::Closed:
            return kClosed;
        case Wait::TimedOut:
            // Unlike the message calls, this one has no size to set to 0, so a timeout has a
            // status of its own.
            return kTimedOut;
        case Wait::Ready:
            break;
    }
    --s_->host_signals_pending;
    // Counts the signals the host has taken, not those the DSP raised, so a dropped signal leaves
    // no gap in it. clear_mailboxes does not set it back, and it runs on across load and reset.
    ++s_->host_signals_taken;
    if (counter) *counter = s_->host_signals_taken;
    return kOk;
}

// Changes nothing: grab_signal has already taken the signal off the pending count.
std::int32_t Board::acknowledge_signal() {
    std::lock_guard lock(mutex_);
    return s_->closed ? kFailed : kOk;
}

std::int32_t Board::send_msg0() {
    {
        std::lock_guard lock(mutex_);
        if (s_->closed) return kFailed;
        // The pending count is what wait_msg0 uses up and clear_mailboxes empties; the raised
        // count only grows here.
        ++s_->msg0_pending;
        ++s_->msg0_raised;
    }
    dsp_cv_.notify_all();  // the mutex let go: the DSP finds it free
    return kOk;
}

// ---------------------------------------------------------------------------
// DSP core control.  control_mutex_ keeps load/start/reset/close one at a
// time, so the worker thread has one owner.

void Board::stop_program() {
    {
        std::lock_guard lock(mutex_);
        if (s_->run) {
            // Set under the mutex, so the worker cannot check it and then miss the wake-up below.
            // The worker keeps its own reference to the run, so dropping this one does not free
            // it.
            s_->run->stop = true;
            s_->run.reset();
            set_dsp_computing(false);
        }
    }
    dsp_cv_.notify_all();
    // Joined with mutex_ free, since the worker needs it to notice the stop and to finish. A
    // program that ended by itself is still joinable and is collected here too; start depends on
    // that, because assigning over a joinable std::thread ends the process.
    if (dsp_thread_.joinable()) dsp_thread_.join();
}

// Called with mutex_ held and after stop_program, as a running program could fill the mailboxes
// again at once.
void Board::clear_mailboxes() {
    s_->to_dsp.clear();
    s_->to_host.clear();
    s_->host_signals_pending = 0;
    s_->msg0_pending = 0;
    s_->fifo.clear();
}

std::int32_t Board::load(const char* file_name) {
    std::lock_guard control(control_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (s_->closed) return kFailed;
    }
    // The old program is stopped and forgotten before the file is looked at, so a load that fails
    // leaves the board without a program and start then fails. The file is read with mutex_ free,
    // so other host calls go on meanwhile.
    stop_program();
    {
        std::lock_guard lock(mutex_);
        clear_mailboxes();
        s_->program_file.clear();
        s_->program_model = nullptr;
        s_->program_hangs = false;
    }

    auto refuse = [&](const std::string& problem) {
        std::error_code ec;
        std::fprintf(stderr,
                     "kxlsim: KXL_load: %s; nothing is loaded (file names are taken "
                     "relative to the current directory, %s)\n",
                     problem.c_str(), std::filesystem::current_path(ec).string().c_str());
        return kNoProgram;
    };
    if (!file_name || !*file_name) return refuse("no file name given");
    const std::string name = file_name;
    std::error_code ec;
    // A directory can often be opened as a stream and fails only when read, so it is caught here
    // for a clear message. A missing file makes this false and is reported by the open below.
    if (std::filesystem::is_directory(name, ec))
        return refuse("'" + name + "' is a directory, not a program file");
    std::ifstream in(name);
    if (!in) return refuse("cannot open '" + name + "': " + std::strerror(errno));
    std::string first_line;
    if (!std::getline(in, first_line)) return refuse("'" + name + "' is empty or unreadable");
    std::istringstream words(first_line);
    std::string magic, model_name;
    // Splits at white space, so anything after the second word of the line is ignored, and a line
    // with one word leaves the model name empty.
    words >> magic >> model_name;
    if (magic != "kxlsim-program" || model_name.empty())
        return refuse("'" + name +
                      "' is not a simulated-board program file (its first line "
                      "must be 'kxlsim-program <model>')");
    const ProgramModel* model = find_program_model(model_name);
    if (!model) {
        std::string known;
        for (const ProgramModel& m : program_models())
            known += (known.empty() ? "" : ", ") + std::string(m.name);
        return refuse("'" + name + "' names the program model '" + model_name +
                      "', which the simulator does not have (it has: " + known + ")");
    }

    std::lock_guard lock(mutex_);
    s_->program_file = name;
    s_->program_model = model;
    // Compared by file name alone: a program loaded as some/dir/tst.ldr hangs if the description
    // lists tst.ldr.
    const std::string base = file_name_part(name);
    s_->program_hangs =
        std::find(s_->hung_programs.begin(), s_->hung_programs.end(), base) != s_->hung_programs.end();
    return kOk;
}

std::int32_t Board::start(std::int32_t argument) {
    std::lock_guard control(control_mutex_);
    const ProgramModel* model;
    bool hangs;
    std::string name;
    {
        // Copies what is needed while the mutex is held. The mailboxes are left alone, so messages
        // queued since the load are there for the program.
        std::lock_guard lock(mutex_);
        if (s_->closed || !s_->program_model) return kFailed;
        model = s_->program_model;
        hangs = s_->program_hangs;
        name = s_->program_file;
    }
    stop_program();
    auto run = std::make_shared<DspRun>(argument);
    // The model's own keys are fixed from the board's opening on: the model
    // is made from them without the mutex.
    std::unique_ptr<Program> program = hangs ? nullptr : model->make(ProgramSettings(s_->program_values));
    {
        std::lock_guard lock(mutex_);
        // The run is registered and marked as computing before the thread exists, so no host call
        // can see a started board as idle.
        s_->run = run;
        set_dsp_computing(true);
        s_->links.reset();  // a started program finds the link ports and the PLD as after a reset
        s_->pld.reset();
    }
    dsp_thread_ = std::thread(&Board::dsp_main, this, run, std::move(program), name);
    return kOk;
}

std::int32_t Board::reset() {
    std::lock_guard control(control_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (s_->closed) return kFailed;
    }
    // Stops the program but keeps it loaded, so start can run it again without another load.
    // Memory contents are kept as well.
    stop_program();
    std::lock_guard lock(mutex_);
    clear_mailboxes();
    return kOk;
}

// The worker thread: runs one program until it ends or is stopped.  A
// program that hangs (description dsp.hung_programs) just waits to be stopped.
void Board::dsp_main(std::shared_ptr<DspRun> run, std::unique_ptr<Program> program, std::string name) {
    // A second reference, since the port takes the first; the end of this function needs it to
    // tell whether the board still has this run.
    const std::shared_ptr<DspRun> port_run = run;
    DspPort port(*this, std::move(run));
    // No exception may leave a thread's function, or the whole process would be terminated.
    // ProgramStopped is the normal way out of a stopped run and is passed over silently.
    try {
        if (program)
            program->run(port);
        else
            port.hang();
    } catch (const ProgramStopped&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "kxlsim: DSP program '%s' failed: %s; the DSP has stopped "
                     "(this is a fault of the simulator's program model, please report it)\n",
                     name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr,
                     "kxlsim: DSP program '%s' failed; the DSP has stopped "
                     "(this is a fault of the simulator's program model, please report it)\n",
                     name.c_str());
    }
    std::lock_guard lock(mutex_);
    // After stop_program has dropped the run the two differ and the flag, already cleared there,
    // is left alone. Only a program that ended by itself clears it here.
    if (s_->run == port_run) set_dsp_computing(false);
}

// Called with mutex_ held. When the DSP goes idle, threads waiting on host_cv_ are woken to look
// at the state again.
void Board::set_dsp_computing(bool computing) {
    s_->dsp_computing = computing;
    if (!computing) host_cv_.notify_all();
}

}  // namespace kxlsim
