# cpp-httplib, the HTTP library of the station's uploads and the floor's
# server, as one target: ktr_httplib.
#
# Linux: Debian's libcpp-httplib-dev, whose httplib.h declares and whose
# libcpp-httplib.so implements; its pkg-config file gives the definitions
# the library was built with (they change its classes' layout).
# Windows (the cross-build): Debian has no MinGW build of it, so the whole
# header-only httplib.h of Debian's source package of the version the build
# machine has (scripts/install-windows-deps.sh puts it in
# /usr/local/src/cpp-httplib-<version>), over Winsock, without TLS.  The
# sanitizer and fuzzing builds take the same header, so that the library's
# code is compiled with their instrumentation
# (scripts/install-sanitizer-deps.sh fetches it).
if(CMAKE_CROSSCOMPILING OR KTR_SANITIZE OR KTR_FUZZ)
  file(GLOB ktr_httplib_sources LIST_DIRECTORIES true /usr/local/src/cpp-httplib-*)
  list(SORT ktr_httplib_sources COMPARE NATURAL ORDER DESCENDING)
  find_path(KTR_HTTPLIB_SOURCE_DIR NAMES httplib.h PATHS ${ktr_httplib_sources}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "cpp-httplib's header-only httplib.h for the target")
  if(NOT KTR_HTTPLIB_SOURCE_DIR)
    message(FATAL_ERROR "this build takes cpp-httplib's header-only httplib.h from its source "
      "package, which is missing; run scripts/install-windows-deps.sh (the cross-build) or "
      "scripts/install-sanitizer-deps.sh (the sanitizer builds)")
  endif()
  add_library(ktr_httplib INTERFACE)
  target_include_directories(ktr_httplib SYSTEM INTERFACE ${KTR_HTTPLIB_SOURCE_DIR})
  if(WIN32)
    target_link_libraries(ktr_httplib INTERFACE ws2_32)
  else()
    target_link_libraries(ktr_httplib INTERFACE Threads::Threads)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KTR_HTTPLIB IMPORTED_TARGET cpp-httplib)
  if(NOT KTR_HTTPLIB_FOUND)
    message(FATAL_ERROR "cpp-httplib was not found (pkg-config cpp-httplib); the station and the floor's "
      "server need it. Install it with: apt-get install libcpp-httplib-dev pkg-config")
  endif()
  add_library(ktr_httplib INTERFACE)
  target_link_libraries(ktr_httplib INTERFACE PkgConfig::KTR_HTTPLIB Threads::Threads)
endif()
