// The DSP-side interface of the simulated KTR620PBX.
//
// A simulated DSP program is a Program whose run() is written only against
// Dsp: what a program on the DSP itself can do (talk to the host, read its
// cycle counter, move words on its bus, start a DMA transfer, compute FFT
// butterflies, use its link ports).  The board
// model implements Dsp; a program never sees the model behind it, so the same
// program text could one day be built for the DSP.
//
// Once the program is stopped (KXL_reset, KXL_load, KXL_start again,
// KXL_close, KXL_cleanup) every Dsp call, blocking or not, throws
// ProgramStopped; the DSP core catches it and the program is over.  A program
// must therefore call into Dsp regularly (a long computation charges its
// cycles with consume_cycles as it goes) and must let ProgramStopped pass.
#ifndef KXLSIM_DSP_H
#define KXLSIM_DSP_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kxlsim {

// Thrown by every Dsp call once the program has been stopped.  Deliberately
// not a std::exception, so that a program's catch (const std::exception&)
// does not swallow it.
struct ProgramStopped {};

// The DSP side of the host FIFO: the DSP's bus interface or a link port.
enum class HostFifoPort { Bus, Link };

class Dsp {
public:
    virtual ~Dsp() = default;

    // --- Host communication -------------------------------------------------
    // Queues one DSP-to-host message (at most kMaxMessageToHostBytes), the one
    // KXL_getMsg collects.  Blocks while the host has kMailboxDepth messages
    // still uncollected.
    virtual void send_to_host(std::span<const std::uint8_t> message) = 0;
    // Blocks until the host has queued a message with KXL_putMsg; returns it.
    virtual std::vector<std::uint8_t> receive_from_host() = 0;
    // Raises the host signal line once (counted: KXL_signalGrab takes one).
    virtual void raise_host_signal() = 0;
    // Blocks until the host has raised MSG0 (KXL_signalSend); takes one.
    virtual void wait_msg0() = 0;

    // --- Time ---------------------------------------------------------------
    // The cycle counter: 0 when the program was started, advanced only by
    // charged operations (dma, consume_cycles), so figures are repeatable.
    virtual std::uint64_t cycles() = 0;
    // Charges cycles of the program's own computation.
    virtual void consume_cycles(std::uint64_t count) = 0;
    // The DSP's clock in MHz.
    virtual std::uint32_t clock_mhz() = 0;

    // --- Bus ----------------------------------------------------------------
    // One word at a DSP word address (internal memory, SDRAM, system
    // registers; see dsp_memory_map.h).  Unmapped addresses read 0xFFFFFFFF
    // and ignore writes, as on the real bus.
    virtual std::uint32_t read(std::uint32_t address) = 0;
    virtual void write(std::uint32_t address, std::uint32_t value) = 0;
    // Copies `words` words (at most dsp_map::kDmaMaxWords) from source to
    // destination and charges the transfer's cycles.
    virtual void dma(std::uint32_t destination, std::uint32_t source, std::uint32_t words) = 0;

    // --- Host FIFO and stream (board_host.cc, board_stream.cc) ---------------
    // Writes words into the host FIFO towards the PC (KXL_readFIFO takes
    // them) through `port`; blocks while the FIFO is full and writes as the
    // half-full flag allows, half a FIFO at a time.  The first FIFO access
    // after a reset or load enables the FIFO's DSP side.
    virtual void write_host_fifo(HostFifoPort port, std::span<const std::uint32_t> words) = 0;
    // Reads words the PC wrote with KXL_writeFIFO through `port`; blocks
    // until all have come.
    virtual void read_host_fifo(HostFifoPort port, std::span<std::uint32_t> words) = 0;
    // DMA of words into the PC's stream buffer, block after block of it;
    // blocks while no stream is started and takes the stream's time.
    virtual void write_stream(std::span<const std::uint32_t> words) = 0;
    // Moves words between the program's own memory (its variables stand for
    // the internal memory it works in) and the bus by DMA, at most
    // dsp_map::kDmaMaxWords at once, charged as dma() is.
    virtual void read_block(std::uint32_t address, std::span<std::uint32_t> words) = 0;
    virtual void write_block(std::uint32_t address, std::span<const std::uint32_t> words) = 0;

    // --- FFT unit -----------------------------------------------------------
    // One radix-2 butterfly in single precision on the compute block:
    // top + twiddle * bottom and top - twiddle * bottom.  Charges its cycles.
    virtual void butterfly(std::complex<float>& top, std::complex<float>& bottom,
                           std::complex<float> twiddle) = 0;

    // --- Link ports 1 to 3 --------------------------------------------------
    // Enables a port's transmitter and receiver.  The cable the operator
    // fitted joins the two enabled ports.
    virtual void link_enable(unsigned port) = 0;
    // Sends words out of a port; with no cable to carry them it never
    // returns (until the program is stopped).
    virtual void link_send(unsigned port, std::span<const std::uint32_t> words) = 0;
    // Blocks until as many words as `words` holds have arrived at the port.
    virtual void link_receive(unsigned port, std::span<std::uint32_t> words) = 0;

    // --- Start --------------------------------------------------------------
    // The argument the host gave KXL_start.
    virtual std::int32_t start_argument() = 0;

    // Largest message either way, and how many may wait uncollected.
    static constexpr std::size_t kMaxMessageBytes = 0x4000;
    static constexpr std::size_t kMaxMessageToHostBytes = kMaxMessageBytes;
    static constexpr std::size_t kMailboxDepth = 16;
    // Words the host FIFO holds each way.
    static constexpr std::size_t kHostFifoWords = 0x8000;

    // Sends 32-bit words as one little-endian message.
    void send_words_to_host(std::span<const std::uint32_t> words) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(words.size() * 4);
        for (std::uint32_t w : words)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<std::uint8_t>(w >> shift));
        send_to_host(bytes);
    }
};

// A simulated DSP program: the body of a .ldr file.
class Program {
public:
    virtual ~Program() = default;
    virtual void run(Dsp& dsp) = 0;
};

}  // namespace kxlsim

#endif  // KXLSIM_DSP_H
