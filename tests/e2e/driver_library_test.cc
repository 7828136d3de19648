// The driver library as the utility finds it beside itself: bound at run
// time, refused with a word before any call when it does not fit (missing,
// 32-bit beside the 64-bit build, lacking a function), the start-up then
// failing as for a failed KXL_init: key prompt, exit code -1, both logs
// holding their header, the word and the failure.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

std::string libraryName() {
    return windowsTarget() ? "KXL.DLL" : "libkxl.so";
}

struct Mismatch {
    const char* what;
    std::string libraryBeside;  // a folder of the build, or "" for none
    std::vector<std::string> args;
    std::string word;
};

TEST(DriverLibrary, MismatchesAreRefusedWithAWordBeforeAnyCall) {
    const std::string build = kBuildDir;
    const std::string missing =
        "\n### ОШИБКА: Нет библиотеки драйвера платы '" + libraryName() + "' в папке программы.";
    const std::string otherBits =
        "\n### ОШИБКА: Библиотека драйвера платы '" + libraryName() +
        "' 32-разрядная, а программа 64-разрядная. " +
        (windowsTarget() ? "Запустите ktr620test.exe из папки x86." : "Нужна 32-разрядная сборка программы.");
    const std::string lacking =
        "\n### ОШИБКА: В библиотеке драйвера платы '" + libraryName() + "' нет функции KXL_release.";
    const Mismatch cases[] = {
        {"no library", "", {}, missing},
        {"no library, -V", "", {"-V"}, missing},
        {"a 32-bit library", build + "/kxl32", {}, otherBits},
        {"a library lacking KXL_release", build + "/lacking_kxl", {}, lacking},
        {"a library lacking KXL_release, -V", build + "/lacking_kxl", {"-v"}, lacking},
    };
    for (const Mismatch& c : cases) {
        SCOPED_TRACE(c.what);
        RunSetup setup;
        setup.keys = "k";
        setup.args = c.args;
        setup.ownProgramFolder = true;
        setup.libraryBeside = c.libraryBeside;
        setup.env["FAKE_KXL_MARK"] = "fake-called";
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 255);
        expectChannels(run, {c.word + kInitFailed + kPromptBlanked,
                             {{"screen1.log", c.word + kInitFailed}, {"protoc1.log", c.word + kInitFailed}}});
        EXPECT_FALSE(run.hasFile("fake-called"));  // no function of the library was called
        EXPECT_EQ(run.trace, "");
    }
}

// A library that fits, found in the program's own folder with no search
// path set: the stand-in library's KXL_init is called and fails.
TEST(DriverLibrary, TheLibraryBesideTheProgramIsBound) {
    RunSetup setup;
    setup.keys = "k";
    setup.ownProgramFolder = true;
    setup.libraryBeside = std::string(kBuildDir) + "/fake_kxl";
    setup.env["FAKE_KXL_MARK"] = "fake-called";
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.console, kInitFailed + kPromptBlanked);
    EXPECT_EQ(textOf(run.file("fake-called"), "the mark"), "fake driver library\nKXL_close\nKXL_cleanup\n");
}

}  // namespace
