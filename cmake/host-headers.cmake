# A cross-build takes header-only libraries (toml++, nlohmann/json, CLI11)
# from the build machine, each seen through a folder of its own so that no
# other header of the build machine comes along.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
# ktr_host_headers(<variable> <header> <folder>): links the build machine's
# <folder> (holding <header>) into the folder of host headers and sets
# <variable> to that folder, or leaves it unset when the build machine has
# no such header.
function(ktr_host_headers variable header folder)
  find_path(KTR_HOST_${variable} NAMES ${header} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(KTR_HOST_${variable})
    if(NOT EXISTS ${host_headers}/${folder})
      file(CREATE_LINK ${KTR_HOST_${variable}}/${folder} ${host_headers}/${folder} SYMBOLIC)
    endif()
    set(${variable} ${host_headers} CACHE PATH "${folder} headers for the target")
  endif()
endfunction()
ktr_host_headers(KTR_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h toml++)
ktr_host_headers(KTR_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp nlohmann)
ktr_host_headers(KTR_CLI11_INCLUDE_DIR CLI/CLI.hpp CLI)
# pugixml is no header-only library: its one source file, from Debian's
# source package (scripts/install-windows-deps.sh puts it in
# /usr/local/src/pugixml-<version>), is compiled for the target (record/).
file(GLOB ktr_pugixml_sources LIST_DIRECTORIES true /usr/local/src/pugixml-*/src)
list(SORT ktr_pugixml_sources COMPARE NATURAL ORDER DESCENDING)
find_path(KTR_PUGIXML_SOURCE_DIR NAMES pugixml.cpp PATHS ${ktr_pugixml_sources}
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "pugixml's sources for the target")
