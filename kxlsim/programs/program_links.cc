// The link programs, l1l2_250.ldr ... l2l3_300.ldr: one pair of link ports
// tested over the cable the operator fitted between them.
//
// Once started the program enables its two ports and runs steps without
// end.  In each step it sends kStepWords words out of the first port and
// takes them in at the second, then the complements the other way, and
// sends the host one word: the step number when every word arrived as sent,
// else an error record for the step's first differing word: DSP_ERROR_WORD,
// the word sent, the word received (protocol/board_test_words.h).  Without a
// cable nothing arrives and the program falls silent.  The step words are a
// walking one that moves on by one bit each step.
//
// Each pair has a build for a 250 MHz and one for a 300 MHz DSP, which
// differ in the link clock divider they program; the simulated link ports
// do not time transfers, so both builds behave alike.
#include <bit>
#include <cstdint>
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"
#include "protocol/board_test_words.h"

namespace kxlsim {

namespace {

constexpr std::uint32_t kStepWords = 16;

class LinkProgram final : public Program {
public:
    LinkProgram(unsigned first, unsigned second) : first_(first), second_(second) {}

    void run(Dsp& dsp) override {
        dsp.link_enable(first_);
        dsp.link_enable(second_);
        std::vector<std::uint32_t> sent(kStepWords), received(kStepWords);
        for (std::uint32_t step = 0;; ++step) {
            std::uint32_t error[3] = {};
            for (bool back : {false, true}) {
                for (std::uint32_t i = 0; i < kStepWords; ++i) {
                    const std::uint32_t one = std::rotl(1u, static_cast<int>((i + step) % 32));
                    sent[i] = back ? ~one : one;
                }
                dsp.link_send(back ? second_ : first_, sent);
                dsp.link_receive(back ? first_ : second_, received);
                for (std::uint32_t i = 0; i < kStepWords && error[0] == 0; ++i)
                    if (received[i] != sent[i]) {
                        error[0] = DSP_ERROR_WORD;
                        error[1] = sent[i];
                        error[2] = received[i];
                    }
            }
            if (error[0] == 0) {
                const std::uint32_t message[] = {step};
                dsp.send_words_to_host(message);
            } else {
                for (std::uint32_t word : error) {
                    const std::uint32_t message[] = {word};
                    dsp.send_words_to_host(message);
                }
            }
        }
    }

private:
    const unsigned first_;
    const unsigned second_;
};

}  // namespace

// The two builds of a pair (250 and 300 MHz) behave alike.
const ProgramRegistration kRegistration{
    {"l1l2_250", make_program<LinkProgram, 1u, 2u>,
     "link ports 1 and 2 over the operator's cable (250 MHz build): per step the step "
     "number or an error record"},
    {"l1l2_300", make_program<LinkProgram, 1u, 2u>,
     "link ports 1 and 2 over the operator's cable (300 MHz build)"},
    {"l1l3_250", make_program<LinkProgram, 1u, 3u>,
     "link ports 1 and 3 over the operator's cable (250 MHz build)"},
    {"l1l3_300", make_program<LinkProgram, 1u, 3u>,
     "link ports 1 and 3 over the operator's cable (300 MHz build)"},
    {"l2l3_250", make_program<LinkProgram, 2u, 3u>,
     "link ports 2 and 3 over the operator's cable (250 MHz build)"},
    {"l2l3_300", make_program<LinkProgram, 2u, 3u>,
     "link ports 2 and 3 over the operator's cable (300 MHz build)"},
};

}  // namespace kxlsim
