// sdramtst.ldr: the SDRAM test the host follows step by step.
//
// Once started it
//   1. finds the SDRAM size its own way: the largest n such that the words
//      [0, n) at the SDRAM base are present (each keeps two complementary
//      patterns, found by a binary search up to the end of the window), cut
//      down to 2^b when writing word 2^b changes word 0 (the SDRAM repeats
//      itself because an address line does not reach it); sends the size;
//   2. runs three phases, running 0, running 1 and random numbers: writes
//      the phase's pattern over steps * SDRAMTST_STEP_WORDS words first, then
//      reads them back step by step and sends per step SDRAMTST_PROGRESS_WORD
//      or an error record for the step's first failing word: DSP_ERROR_WORD,
//      its address, the word written, the word read; after the last step
//      SDRAMTST_PHASE_END_WORD.
// Every word is a message of its own (protocol/board_test_words.h).
#include <cstdint>
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/programs/programs.h"
#include "kxlsim/sdram_probe.h"
#include "protocol/board_test_words.h"

namespace kxlsim {

namespace {

namespace map = dsp_map;

// Pattern word `index` (from the SDRAM base) of each phase.
std::uint32_t running_zero(std::uint32_t index) {
    return ~(1u << index % 32);
}
std::uint32_t running_one(std::uint32_t index) {
    return 1u << index % 32;
}
std::uint32_t random_number(std::uint32_t index) {
    // A hash of the address, so that every word of the SDRAM gets its own.
    std::uint32_t x = index * 0x9E3779B9u + 0x7F4A7C15u;
    x = (x ^ x >> 16) * 0x85EBCA6Bu;
    x = (x ^ x >> 13) * 0xC2B2AE35u;
    return x ^ x >> 16;
}

class SdramtstProgram final : public Program {
public:
    void run(Dsp& dsp) override {
        const std::uint32_t size = sdram_words(dsp);
        send(dsp, size);
        const std::uint32_t steps = size / SDRAMTST_STEP_WORDS;
        phase<running_zero>(dsp, steps);
        phase<running_one>(dsp, steps);
        phase<random_number>(dsp, steps);
    }

private:
    using Pattern = std::uint32_t (*)(std::uint32_t);

    template <Pattern pattern>
    static void phase(Dsp& dsp, std::uint32_t steps) {
        std::vector<std::uint32_t> written(SDRAMTST_STEP_WORDS), read(SDRAMTST_STEP_WORDS);
        for (std::uint32_t step = 0; step < steps; ++step) {
            fill<pattern>(written, step);
            dsp.write_block(step_address(step), written);
        }
        for (std::uint32_t step = 0; step < steps; ++step) {
            fill<pattern>(written, step);
            dsp.read_block(step_address(step), read);
            report_step(dsp, step, written, read);
        }
        send(dsp, SDRAMTST_PHASE_END_WORD);
    }

    static std::uint32_t step_address(std::uint32_t step) {
        return map::kSdramBase + step * SDRAMTST_STEP_WORDS;
    }

    template <Pattern pattern>
    static void fill(std::vector<std::uint32_t>& words, std::uint32_t step) {
        for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = pattern(step * SDRAMTST_STEP_WORDS + i);
    }

    static void report_step(Dsp& dsp, std::uint32_t step, const std::vector<std::uint32_t>& written,
                            const std::vector<std::uint32_t>& read) {
        for (std::uint32_t i = 0; i < written.size(); ++i)
            if (read[i] != written[i]) {
                send(dsp, DSP_ERROR_WORD);
                send(dsp, step_address(step) + i);
                send(dsp, written[i]);
                send(dsp, read[i]);
                return;
            }
        send(dsp, SDRAMTST_PROGRESS_WORD);
    }

    static void send(Dsp& dsp, std::uint32_t word) {
        const std::uint32_t message[] = {word};
        dsp.send_words_to_host(message);
    }

    static std::uint32_t sdram_words(Dsp& dsp) {
        const std::uint32_t present = sdram_present_words(dsp);
        // An address line that does not reach the SDRAM makes it repeat
        // itself: writing word 2^b then changes word 0.
        const std::uint32_t first = map::kSdramBase;
        for (std::uint32_t step = 1; step < present; step <<= 1) {
            const std::uint32_t before = dsp.read(first);
            dsp.write(first + step, ~before);
            if (dsp.read(first) != before) return step;
        }
        return present;
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"sdramtst", make_program<SdramtstProgram>,
     "finds the SDRAM size and sends it; then running 0, running 1 and random "
     "numbers over the SDRAM, a progress word or an error record per 2048 words "
     "and a closing word per phase"}};

}  // namespace kxlsim
