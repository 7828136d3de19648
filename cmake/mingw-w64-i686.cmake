# Cross-build for 32-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# variant, so that std::thread and std::mutex work):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The executable and kxl.dll link the GCC runtime, the C++ library and
# winpthread statically, so they need no MinGW DLL beside them.  Nothing of
# this build runs here: 32-bit Wine cannot start on a kernel that runs no
# 32-bit code, so its tests read the built files (tests/windows32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KTR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KTR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KTR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KTR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
