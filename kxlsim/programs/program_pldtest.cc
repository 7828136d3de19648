// pldtest.ldr: gathers PLDTEST_WORDS words through the PLD data path.
//
// Once started it selects the PLD's test pattern as the data port's source,
// reads the data port PLDTEST_WORDS times and sends the words to the host in
// one message (protocol/board_test_words.h).
#include <cstdint>
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/programs/programs.h"
#include "protocol/board_test_words.h"

namespace kxlsim {

namespace {

namespace map = dsp_map;

class PldtestProgram final : public Program {
public:
    void run(Dsp& dsp) override {
        dsp.write(map::kPldControl, map::kPldSourceTestPattern);
        std::vector<std::uint32_t> words(PLDTEST_WORDS);
        for (std::uint32_t& word : words) word = dsp.read(map::kPldDataPort);
        dsp.send_words_to_host(words);
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"pldtest", make_program<PldtestProgram>,
     "reads 1024 words of the PLD's test pattern through the PLD data path and "
     "sends them in one message"}};

}  // namespace kxlsim
