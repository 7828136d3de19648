// rfifo.ldr, wfifo.ldr, rfifol.ldr, wfifol.ldr: the host FIFO programs of
// the exchange rate measurements.  Once started, rfifo feeds the host FIFO
// through the DSP's bus interface for as long as it runs (a running word
// count, so the data the host reads can be told apart), and wfifo drains
// it; rfifol and wfifol do the same through a link port.
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"

namespace kxlsim {

namespace {

class FifoFeeder final : public Program {
public:
    explicit FifoFeeder(HostFifoPort port) : port_(port) {}

    void run(Dsp& dsp) override {
        std::vector<std::uint32_t> words(Dsp::kHostFifoWords / 2);
        for (std::uint32_t count = 0;;) {
            for (std::uint32_t& word : words) word = count++;
            dsp.write_host_fifo(port_, words);
        }
    }

private:
    const HostFifoPort port_;
};

class FifoDrainer final : public Program {
public:
    explicit FifoDrainer(HostFifoPort port) : port_(port) {}

    void run(Dsp& dsp) override {
        std::vector<std::uint32_t> words(Dsp::kHostFifoWords / 2);
        for (;;) dsp.read_host_fifo(port_, words);
    }

private:
    const HostFifoPort port_;
};

}  // namespace

const ProgramRegistration kRegistration{
    {"rfifo", make_program<FifoFeeder, HostFifoPort::Bus>,
     "feeds the host FIFO through the bus interface with a running word count"},
    {"wfifo", make_program<FifoDrainer, HostFifoPort::Bus>, "drains the host FIFO through the bus interface"},
    {"rfifol", make_program<FifoFeeder, HostFifoPort::Link>,
     "feeds the host FIFO through a link port with a running word count"},
    {"wfifol", make_program<FifoDrainer, HostFifoPort::Link>, "drains the host FIFO through a link port"},
};

}  // namespace kxlsim
