# Sourced by the scripts that build (bash): compiles through ccache
# (Debian's `ccache`) when it is installed, into the machine's one cache
# (ccache's own default, ~/.cache/ccache, or CCACHE_DIR), the cache that
# builds made by hand with -DCMAKE_CXX_COMPILER_LAUNCHER=ccache use too.
# Paths below the clone's root are hashed relative to it and the build's
# folder is left out of the hash, so that every clone and every build
# folder of the same sources with the same flags shares the compiled
# objects.  KTR_CCACHE=0 compiles without it; so does a machine without
# ccache, only slower.
#
# Sets `compiler_cache`, the arguments for `cmake -S . -B <dir>` that
# switch the launcher on (or off, in a build folder configured with it
# before), and exports CMAKE_C_COMPILER_LAUNCHER and
# CMAKE_CXX_COMPILER_LAUNCHER, which CMake takes for a build folder it
# configures for the first time without them.
ktr_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${KTR_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$ktr_root CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
unset ktr_root
