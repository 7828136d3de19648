# A cross-build takes header-only libraries (toml++) from the build machine,
# seen through a folder of their own so that no other header of the build
# machine comes along.
find_path(KTR_HOST_TOMLPLUSPLUS_DIR NAMES toml++/toml.h PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KTR_HOST_TOMLPLUSPLUS_DIR)
  set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers})
  if(NOT EXISTS ${host_headers}/toml++)
    file(CREATE_LINK ${KTR_HOST_TOMLPLUSPLUS_DIR}/toml++ ${host_headers}/toml++ SYMBOLIC)
  endif()
  set(KXLSIM_TOMLPLUSPLUS_INCLUDE_DIR ${host_headers} CACHE PATH "toml++ headers for the target")
endif()
