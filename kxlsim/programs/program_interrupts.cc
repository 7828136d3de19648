// pcdspint.ldr and dsppcint.ldr: the interrupt test programs.  Once
// started, pcdspint answers every MSG0 the host raises with one signal
// towards the host, for as long as it runs; dsppcint raises the host signal
// HOST_INTERRUPT_PASSES times and ends.
#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"
#include "protocol/host_words.h"

namespace kxlsim {

namespace {

class Msg0Answerer final : public Program {
public:
    void run(Dsp& dsp) override {
        for (;;) {
            dsp.wait_msg0();
            dsp.raise_host_signal();
        }
    }
};

class SignalRaiser final : public Program {
public:
    void run(Dsp& dsp) override {
        for (int pass = 0; pass < HOST_INTERRUPT_PASSES; ++pass) {
            dsp.consume_cycles(kCyclesBetweenSignals);
            dsp.raise_host_signal();
        }
    }

private:
    static constexpr std::uint64_t kCyclesBetweenSignals = 100;
};

}  // namespace

const ProgramRegistration kRegistration{
    {"pcdspint", make_program<Msg0Answerer>, "answers every MSG0 from the host with one host signal"},
    {"dsppcint", make_program<SignalRaiser>, "raises the host signal HOST_INTERRUPT_PASSES times"},
};

}  // namespace kxlsim
