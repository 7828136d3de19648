// Whole-or-nothing appends on Windows: the text's "\n" become CR LF here
// (the file is written in binary, byte for byte as a text-mode stream
// would have written it); the size before the append is noted, the text
// written at the end, and on failure the file is cut back to that size.
// The file is shared for reading, writing and deleting, as an append of
// the C library shares it, and deleting besides.
#include "platform/file_append.h"

#include <windows.h>

#include <algorithm>
#include <string>

struct AppendFile {
    HANDLE handle;
};

namespace {

// The system's text for `error`, in Windows-1251 like every message, without
// its closing period and line end.
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        const int bytes =
            WideCharToMultiByte(1251, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.assign(static_cast<std::size_t>(bytes), '\0');
        WideCharToMultiByte(1251, 0, text, static_cast<int>(length), message.data(), bytes, nullptr, nullptr);
    }
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Windows error " + std::to_string(error);
    return message;
}

std::string withCrLf(const char* text, std::size_t length) {
    std::string out;
    out.reserve(length + length / 16 + 2);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

AppendFile* openForAppend(const char* name, std::string& why) {
    const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = systemMessage(GetLastError());
        return nullptr;
    }
    return new AppendFile{handle};
}

bool appendWhole(AppendFile* file, const char* text, std::size_t length, std::string& why) {
    const std::string bytes = withCrLf(text, length);
    LARGE_INTEGER before = {};
    if (!GetFileSizeEx(file->handle, &before) ||
        !SetFilePointerEx(file->handle, before, nullptr, FILE_BEGIN)) {
        why = systemMessage(GetLastError());
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        const BOOL ok = WriteFile(file->handle, bytes.data() + done, chunk, &written, nullptr);
        done += written;
        if (ok && written > 0) continue;
        const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
        // What did go in is taken out again; should that fail too, there is
        // nothing more to be done about it.
        if (done > 0 && SetFilePointerEx(file->handle, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file->handle);
        why = systemMessage(error);
        return false;
    }
    return true;
}

void closeAppendFile(AppendFile* file) {
    CloseHandle(file->handle);
    delete file;
}
