// The utility run on Windows: CreateProcessW in the station's console with
// its standard handles; the station's control handler takes Ctrl-C and
// Ctrl-Break for itself meanwhile (a handler, not SetConsoleCtrlHandler's
// ignore flag, which the utility would inherit); GetExitCodeProcess.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "station/child_process.h"

namespace station {

namespace {

std::wstring wideOf(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted for the command line so that the C runtime's
// parsing (CommandLineToArgvW's rules) gives it back as it was.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[i];
    }
    line += L'"';
}

BOOL WINAPI keepOnControl(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

ChildEnd runChild(const std::filesystem::path& program, const std::vector<std::string>& args) {
    ChildEnd end;
    std::wstring line;
    appendQuoted(line, program.wstring());
    for (const std::string& arg : args) {
        line += L' ';
        appendQuoted(line, wideOf(arg));
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    SetConsoleCtrlHandler(keepOnControl, TRUE);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        end.startError = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return end;
    }
    end.started = true;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) end.exitCode = static_cast<int>(code);
    CloseHandle(process.hProcess);
    return end;
}

void takeInterruptsAgain() {
    SetConsoleCtrlHandler(keepOnControl, FALSE);
}

void endAsChild(const ChildEnd& end) {
    std::fflush(stdout);
    std::exit(end.exitCode.value_or(255));
}

}  // namespace station
