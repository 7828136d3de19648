// Addresses on the simulated KTR620PBX.
//
// DSP addresses are 32-bit word addresses on the DSP bus; the host reaches
// the same bus word by word through KXL_peek/KXL_poke and in blocks through
// KXL_readRAM/KXL_writeRAM.  The PLD registers sit in a window of their own
// that only the host port decodes.  What the utility relies on as well
// (internal memory, the PLD version word, the DPRAM) is in
// protocol/board_memory.h; the rest, which only the board and its DSP
// programs know, is here.
#ifndef KXLSIM_DSP_MEMORY_MAP_H
#define KXLSIM_DSP_MEMORY_MAP_H

#include <cstdint>

#include "protocol/board_memory.h"

namespace kxlsim::dsp_map {

// Internal memory: the blocks' bases in order.
inline constexpr std::uint32_t kInternalBlockBase[INTERNAL_BLOCK_COUNT] = {INTERNAL_BLOCK0, INTERNAL_BLOCK1,
                                                                           INTERNAL_BLOCK2};

// System registers of the DSP.
inline constexpr std::uint32_t kSystemRegisterBase = 0x180000;
inline constexpr std::uint32_t kRegSdrcon = kSystemRegisterBase + 0x10;  // SDRAM control

// External SDRAM: a window of 64M words; the fitted size (board
// description sdram.words) starts at the base.  Beyond the fitted size the
// bus floats: reads give 0xFFFFFFFF, writes go nowhere.
inline constexpr std::uint32_t kSdramBase = 0x04000000;
inline constexpr std::uint32_t kSdramWindowWords = 0x04000000;

// The PLD's data path to the DSP, on the DSP's external bus (bank MS0).
// Each read of the data port gives the next word of the source the control
// register selects; kPldSourceTestPattern restarts the PLD's test pattern.
inline constexpr std::uint32_t kPldDataPort = 0x30000000;
inline constexpr std::uint32_t kPldControl = 0x30000001;
inline constexpr std::uint32_t kPldSourceNone = 0;
inline constexpr std::uint32_t kPldSourceTestPattern = 1;

// Link ports, numbered 1 to 3 (Dsp::link_enable, link_send, link_receive).
inline constexpr unsigned kLinkPortCount = 3;

// Largest DMA transfer the DSP's DMA engine takes at once, in words.
inline constexpr std::uint32_t kDmaMaxWords = 0x10000;

// What an access to a place where nothing answers reads.
inline constexpr std::uint32_t kOpenBus = 0xFFFFFFFFu;

// Host port only: the PLD's registers (read with KXL_peek), among them
// PLD_VERSION_ADDRESS.
inline constexpr std::uint32_t kPldBase = 0x80000000u;
inline constexpr std::uint32_t kPldWindowWords = 0x100;
static_assert(PLD_VERSION_ADDRESS - kPldBase < kPldWindowWords);

}  // namespace kxlsim::dsp_map

#endif  // KXLSIM_DSP_MEMORY_MAP_H
