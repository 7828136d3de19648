// The lifetime lock, on POSIX and (under Wine) on Windows: a second taker
// is refused, while the file itself stays free to be created anew, appended
// to and read, as the run does with the log that it locks.
#include "platform/file_lock.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_append.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileLock, ASecondTakerIsRefusedAndTheFileStaysFree) {
    const fs::path dir = fs::temp_directory_path() / "ktr620-file-lock-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string name = (dir / "protoc1.log").string();

    ASSERT_EQ(lockForLifetime(name.c_str()), FileLock::Taken);
    EXPECT_TRUE(fs::is_regular_file(name)) << "created to be locked";
    // Another open of the file, as another process makes it, finds it held.
    EXPECT_EQ(lockForLifetime(name.c_str()), FileLock::HeldElsewhere);

    // Created anew as the run creates a log, and appended to, while held.
    FILE* created = std::fopen(name.c_str(), "w+");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    std::string why;
    AppendFile* file = openForAppend(name.c_str(), why);
    ASSERT_NE(file, nullptr) << why;
    EXPECT_TRUE(appendWhole(file, "\nheld\n", 6, why)) << why;
    closeAppendFile(file);
#ifdef _WIN32
    EXPECT_EQ(readBytes(name), "\r\nheld\r\n");
#else
    EXPECT_EQ(readBytes(name), "\nheld\n");
#endif
    EXPECT_EQ(lockForLifetime(name.c_str()), FileLock::HeldElsewhere);

    EXPECT_EQ(lockForLifetime((dir / "no such folder" / "protoc1.log").string().c_str()),
              FileLock::NotPossible);
    std::error_code ignored;  // Windows keeps a locked file until the process ends
    fs::remove_all(dir, ignored);
}

}  // namespace
