#include "access/library_header.h"

#include <cstdint>
#include <fstream>

namespace kxl {

namespace {

uint32_t littleEndian(std::string_view bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

int libraryBits(std::string_view head) {
    if (head.size() >= 5 && head.starts_with("\x7F"
                                             "ELF")) {
        if (head[4] == 1) return 32;  // ELFCLASS32
        if (head[4] == 2) return 64;  // ELFCLASS64
        return 0;
    }
    if (head.size() < 0x40 || !head.starts_with("MZ")) return 0;
    // The DOS header's e_lfanew: where "PE\0\0" and the file header begin;
    // the optional header follows the 20 bytes of the file header.
    const size_t pe = littleEndian(head, 0x3C, 4);
    if (pe > head.size() || head.size() - pe < 4 + 20 + 2) return 0;
    if (head.substr(pe, 4) != std::string_view("PE\0\0", 4)) return 0;
    switch (littleEndian(head, pe + 24, 2)) {
        case 0x10B:  // PE32
            return 32;
        case 0x20B:  // PE32+
            return 64;
        default:
            return 0;
    }
}

std::string libraryHead(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(kLibraryHeaderBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

}  // namespace kxl
