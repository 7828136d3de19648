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

std::unique_ptr<Program> make_rfifo_program() {
    return std::make_unique<FifoFeeder>(HostFifoPort::Bus);
}
std::unique_ptr<Program> make_wfifo_program() {
    return std::make_unique<FifoDrainer>(HostFifoPort::Bus);
}
std::unique_ptr<Program> make_rfifol_program() {
    return std::make_unique<FifoFeeder>(HostFifoPort::Link);
}
std::unique_ptr<Program> make_wfifol_program() {
    return std::make_unique<FifoDrainer>(HostFifoPort::Link);
}

}  // namespace kxlsim
