# Cross-build for 32-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, so that std::thread and std::mutex work):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The executable and kxl.dll link the GCC runtime, the C++ library and
# winpthread statically, so they need no MinGW DLL beside them.  Nothing of
# this build runs here: 32-bit Wine cannot start on a kernel that runs no
# 32-bit code, so its tests read the built files (tests/windows32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KTR_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
