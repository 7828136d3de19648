// The host interface part of a board description: the rate of every path
// between the PC and the board, and the faults of the host port, the
// internal memory, the DPRAM, the interrupt line and the stream service.
#ifndef KXLSIM_DESCRIPTION_HOST_DESCRIPTION_H
#define KXLSIM_DESCRIPTION_HOST_DESCRIPTION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/stream_modes.h"

namespace kxlsim {

// The transfer paths from the PC, each with a rate of its own.  "Read"
// moves data to the PC, "write" to the board.
enum HostPath : std::size_t {
    kHostPortWrite,  // KXL_poke, KXL_writeRAM
    kHostPortRead,   // KXL_peek, KXL_readRAM
    kDpramWrite,     // KXL_writeDPRAM
    kDpramRead,      // KXL_readDPRAM
    kFifoBusRead,    // KXL_readFIFO, the DSP feeding the FIFO through its bus interface
    kFifoBusWrite,   // KXL_writeFIFO, the DSP draining it through its bus interface
    kFifoLinkRead,   // the same through a link port
    kFifoLinkWrite,
    kMessagePut,  // KXL_putMsg
    kMessageGet,  // KXL_getMsg
    kHostPathCount
};

// Rates in MB/s with MB = 2^20 bytes, the unit the utility reports in;
// the defaults are those of a 32-bit, 33 MHz PCI board.
using HostRates = std::array<double, kHostPathCount>;
inline constexpr HostRates kDefaultHostRates = {36, 22, 42, 30, 96, 104, 58, 62, 18, 15};
inline constexpr double kDefaultStreamRate = 112;
// Every rate of the description, these and the SDRAM's, lies within these
// bounds: at the slowest, the largest transfer (256 MiB through the host
// port) takes some three days, a time the clock still counts in.
inline constexpr double kSlowestRate = 0.001;
inline constexpr double kFastestRate = 1000000;

struct HostInterfaceDescription {
    HostRates rates = kDefaultHostRates;
    double stream_rate = kDefaultStreamRate;  // DMA stream into the PC's cyclic buffer

    // Faults.
    std::uint32_t host_port_stuck_low_address_bits = 0;   // DSP word-address bits the host port drives as 0
    std::vector<std::uint32_t> dpram_dead_words;          // DPRAM words that never answer a read
    std::optional<std::uint32_t> dpram_flaky_word;        // a DPRAM word one read of which misses ...
    std::uint32_t dpram_flaky_read = 1;                   // ... this one, counted from the board's opening
    std::uint32_t host_signal_lose_every = 0;             // every N-th DSP-to-PC signal is lost; 0: none
    std::uint32_t stream_capture_mode = STREAM_MODE_OWN;  // what KXL_capture reports
    std::int32_t stream_capture_status = 0;               // negative: KXL_capture fails so
    std::int32_t stream_alloc_status = 0;                 // negative: the buffer set-up fails so
    std::int32_t stream_start_status = 0;                 // negative: the stream start fails so
    std::int32_t stream_state_status = 0;                 // negative: state requests fail so ...
    std::uint32_t stream_state_failures_after = 0;        // ... after this many have succeeded
    bool stream_block_numbers_wrap = true;  // false: the last block is reported by its running number
};

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_HOST_DESCRIPTION_H
