# Compiler cache and linker set-up that keeps builds short.
#
# ccache sees every path below the source root as relative to it and does not
# hash the build folder, and debug info records paths relative to the source
# root, so a clone in another folder (CI) hits the entries a local build left.
# Debugging: start gdb from the source root, or point it there with
# "directory <source root>".

option(ZEL_CCACHE "Compile through ccache when it is installed" ON)
find_program(ZEL_CCACHE_PROGRAM ccache)
if(ZEL_CCACHE AND ZEL_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Sets ccache up and makes build-folder paths relative (see the script).
  set(CMAKE_CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/zel-ccache.sh" "${PROJECT_SOURCE_DIR}"
                                  "${ZEL_CCACHE_PROGRAM}")
endif()

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

# lld links the debug-info-heavy test programs several times faster than the
# default linker.
option(ZEL_LLD "Link with lld when the compiler accepts it" ON)
if(ZEL_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" ZEL_HAVE_LLD)
  if(ZEL_HAVE_LLD)
    add_link_options("-fuse-ld=lld")
  endif()
endif()
