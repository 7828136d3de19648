// tst_strm.ldr: the host stream program.  Once started, and once the host
// has started the stream, it feeds the stream for as long as it runs with a
// running word count, so that word k of the stream holds k and a block's
// first words tell where in the stream it lies.
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/programs/programs.h"

namespace kxlsim {

namespace {

class StreamFeeder final : public Program {
public:
    void run(Dsp& dsp) override {
        std::vector<std::uint32_t> words(dsp_map::kDmaMaxWords);
        for (std::uint32_t count = 0;;) {
            for (std::uint32_t& word : words) word = count++;
            dsp.write_stream(words);
        }
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"tst_strm", make_program<StreamFeeder>, "feeds the started host stream with a running word count"}};

}  // namespace kxlsim
