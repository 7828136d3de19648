# What both MinGW-w64 toolchain files share, for the target named by
# KTR_MINGW_PREFIX (set before including this): Debian's POSIX-threads
# compilers, the target's own headers and libraries, and the GCC runtime,
# the C++ library and winpthread linked statically.
set(CMAKE_SYSTEM_NAME Windows)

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
