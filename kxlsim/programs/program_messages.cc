// drvread.ldr and drvwrite.ldr: the message programs of the exchange rate
// measurements.  Once started, drvread takes every message the host sends;
// drvwrite sends messages of HOST_MESSAGE_BYTES for as long as it runs
// (at least the HOST_MESSAGE_COUNT the host takes), each opening with its
// running number.
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"
#include "protocol/host_words.h"

namespace kxlsim {

namespace {

class MessageTaker final : public Program {
public:
    void run(Dsp& dsp) override {
        for (;;) dsp.receive_from_host();
    }
};

class MessageSender final : public Program {
public:
    void run(Dsp& dsp) override {
        std::vector<std::uint8_t> message(HOST_MESSAGE_BYTES);
        for (std::uint32_t number = 0;; ++number) {
            for (int byte = 0; byte < 4; ++byte)  // little-endian, as words travel
                message[byte] = static_cast<std::uint8_t>(number >> (8 * byte));
            dsp.send_to_host(message);
        }
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"drvread", make_program<MessageTaker>, "takes every message the host sends"},
    {"drvwrite", make_program<MessageSender>,
     "sends numbered messages of HOST_MESSAGE_BYTES for as long as it runs"},
};

}  // namespace kxlsim
