// The program models as the library registers them, each from its own
// file: every program file the utility ships names a model the library
// has, and the library names its models in one order, by name, whichever
// order the linker made their registrations in.
#include "kxlsim/programs/programs.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlsim/test_support.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

class ProgramsTest : public SimTest {};

TEST_F(ProgramsTest, EveryShippedProgramFileLoads) {
    const std::int32_t handle = open_with("");
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KXLSIM_SOURCE_ROOT) + "/dsp_app")) {
        if (entry.path().extension() != ".ldr") continue;
        SCOPED_TRACE(entry.path().string());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(KXL_load(handle, 0, entry.path().string().c_str(), 0, nullptr), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ++files;
    }
    EXPECT_GE(files, 19);
}

// A program file naming a model the library lacks is refused with the
// names of those it has, sorted: the models' own list.
TEST_F(ProgramsTest, AMissingModelIsRefusedWithTheModelsByName) {
    std::string names;
    std::string_view previous;
    for (const ProgramModel& model : program_models()) {
        EXPECT_LT(previous, model.name) << "sorted, each name once";
        EXPECT_EQ(find_program_model(model.name), &model);
        names += (names.empty() ? "" : ", ") + std::string(model.name);
        previous = model.name;
    }
    EXPECT_EQ(find_program_model("fft9000"), nullptr);

    write_file(dir_ / "fft.ldr", "kxlsim-program fft9000\n");
    const std::int32_t handle = open_with("");
    ::testing::internal::CaptureStderr();
    EXPECT_LT(KXL_load(handle, 0, (dir_ / "fft.ldr").string().c_str(), 0, nullptr), 0);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("names the program model 'fft9000', which the simulator does not have (it has: " +
                           names + ")"),
              std::string::npos)
        << message;
}

}  // namespace
}  // namespace kxlsim::test
