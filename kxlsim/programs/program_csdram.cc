// csdram.ldr: the SDRAM probe behind the host's configuration check.
//
// Once started it
//   1. finds how many words of SDRAM answer at the SDRAM base: the largest n
//      such that the words [0, n) hold both of two complementary patterns,
//      by a binary search up to the end of the SDRAM window, so any size is
//      found (0 when none is fitted);
//   2. reads SDRCON;
//   3. times a DMA of CSDRAM_TIMED_BYTES from SDRAM into internal memory in
//      chunks the DMA engine takes, wrapping within the SDRAM found (over a
//      missing or tiny SDRAM it still moves the same number of bytes, reading
//      whatever the bus gives);
//   4. raises the host signal and sends one message of CSDRAM_REPORT_WORDS
//      words: {size, sdrcon, cycles, 0}.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "kxlsim/dsp.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/programs/programs.h"
#include "kxlsim/sdram_probe.h"
#include "protocol/board_memory.h"
#include "protocol/csdram_words.h"

namespace kxlsim {

namespace {

namespace map = dsp_map;

class CsdramProgram final : public Program {
public:
    void run(Dsp& dsp) override {
        const std::uint32_t size = sdram_present_words(dsp);
        const std::uint32_t sdrcon = dsp.read(map::kRegSdrcon);
        const std::uint64_t cycles = timed_transfer(dsp, size);

        std::array<std::uint32_t, CSDRAM_REPORT_WORDS> report{};
        report[CSDRAM_SIZE_WORD] = size;
        report[CSDRAM_SDRCON_WORD] = sdrcon;
        report[CSDRAM_CYCLES_WORD] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(cycles, std::numeric_limits<std::uint32_t>::max()));
        report[CSDRAM_SPARE_WORD] = 0;
        dsp.raise_host_signal();
        dsp.send_words_to_host(report);
    }

private:
    static std::uint64_t timed_transfer(Dsp& dsp, std::uint32_t sdram_words) {
        const std::uint32_t total = CSDRAM_TIMED_BYTES / 4;
        const std::uint32_t span = std::max(sdram_words, map::kDmaMaxWords);
        const std::uint64_t before = dsp.cycles();
        std::uint32_t done = 0;
        std::uint32_t offset = 0;
        while (done < total) {
            const std::uint32_t words = std::min({map::kDmaMaxWords, total - done, span - offset});
            dsp.dma(INTERNAL_BLOCK0, map::kSdramBase + offset, words);
            done += words;
            offset = (offset + words) % span;
        }
        return dsp.cycles() - before;
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"csdram", make_program<CsdramProgram>,
     "probes the SDRAM size, reads SDRCON, times an 8,000,000-byte DMA from SDRAM; "
     "then raises the host signal and sends {size, sdrcon, cycles, 0}"}};

}  // namespace kxlsim
