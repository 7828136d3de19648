// For the records tool's end-to-end tests: the built ktr620record run as a
// user runs it, its exit code, standard output and standard error caught.
#ifndef RECORD_TOOL_RUN_TEST_SUPPORT_H
#define RECORD_TOOL_RUN_TEST_SUPPORT_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/source_paths.h"

struct ToolRun {
    int exit_code = -1;
    std::string out, err;
};

// ktr620record with `args` (already quoted for the shell), given at most
// 60 s: a hang fails the test, it does not hold the suite.
inline ToolRun run_tool(const std::string& args) {
    const std::string err_file =
        std::filesystem::temp_directory_path() / ("ktr620record-err-" + std::to_string(getpid()));
    const std::string command =
        "timeout -s KILL 60 " + std::string(kBuildDir) + "/ktr620record " + args + " 2>'" + err_file + "'";
    ToolRun t;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return t;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) t.out.append(buf, n);
    const int status = pclose(p);
    t.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_file, std::ios::binary);
    t.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(err_file);
    return t;
}

#endif
