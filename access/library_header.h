// The bitness of a library file, read from its first bytes before it is
// loaded: a Windows PE file (its optional header's magic: PE32 or PE32+) or
// an ELF file (its class).  A program cannot load a library of the other
// bitness; Windows stops a program that imports one before it says a word.
#ifndef ACCESS_LIBRARY_HEADER_H
#define ACCESS_LIBRARY_HEADER_H

#include <filesystem>
#include <string>
#include <string_view>

namespace kxl {

// How many of a file's first bytes libraryBits needs at most.
inline constexpr size_t kLibraryHeaderBytes = 4096;

// 32 or 64; 0 when `head` is no PE or ELF header this reader knows.
int libraryBits(std::string_view head);

// The first kLibraryHeaderBytes bytes of a file (fewer for a shorter one,
// none when it cannot be read).
std::string libraryHead(const std::filesystem::path& path);

}  // namespace kxl

#endif
