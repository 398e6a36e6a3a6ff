# One library target per subsystem folder. Sources are picked up from the
# folder itself, so adding a unit needs no edit here.
#
#   zel_add_subsystem(<name> [DIR <folder>] [DEPS <targets...>])
function(zel_add_subsystem name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(_sources)
    file(GLOB _all CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
    add_library(${name} STATIC ${_all})
    # Includes name their folder below src/ ("project/CommandList.h").
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A subsystem with no units yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per test folder: linking Qt and GoogleTest once per
# subsystem instead of once per file keeps link time small. ctest still runs
# every test on its own (one process per test, gtest_discover_tests), so a
# crashing test never hides the others; every test gets an isolated data root
# and no display. Test files of one folder share a program: helpers and
# fixtures they do not share belong in an anonymous namespace.
#
#   zel_add_tests(<folder> [GUI] [LONG] LIBS <targets...>)
# GUI tests get a QApplication (on the offscreen platform), others a
# QCoreApplication. The program is test_<folder>. LONG marks a folder whose
# tests mostly wait (on peers, timers, other processes): ctest starts them
# first, so that in a fresh build folder (no timings recorded yet) they run
# beside the others instead of at the end, and gives them twice ctest's time
# limit.
function(zel_add_tests folder)
  cmake_parse_arguments(ARG "GUI;LONG" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  if(NOT _tests)
    return()
  endif()
  set(_exe "test_${folder}")
  add_executable(${_exe} ${_tests})
  # Test code compiles at -O0, where parsing the headers is most of the
  # work: a test program's units share as few batches as possible.
  set_target_properties(${_exe} PROPERTIES ZEL_UNITY_BATCH_SIZE 48)
  if(ARG_GUI)
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} zel_test_main_gui)
  else()
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} zel_test_main)
  endif()
  # One environment entry only: a list here loses every property after it.
  # The test main silences SDL, and the test support knows the build and
  # data folders (tests/support).
  set(_cost 0)
  set(_timeout ${ZEL_TEST_TIMEOUT})
  if(ARG_LONG)
    set(_cost 100)
    # The longest of these run two programs in turn, and their waits grow
    # with the machine's load: a busy machine gets twice the time.
    math(EXPR _timeout "${ZEL_TEST_TIMEOUT} * 2")
  endif()
  # Each test is labelled with its folder, so that a preset can run some
  # folders only (ctest -L).
  set(_properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${_timeout} COST ${_cost} LABELS ${folder})
  set(_filter)
  if(ZEL_SANITIZE AND folder IN_LIST ZEL_ASAN_FRAME_POINTER_TEST_FOLDERS)
    # The folder's tests named in ZEL_ASAN_DWARF_TESTS_<folder> keep the
    # preset's unwinding (cmake/sanitizers/AsanUnwinding.cmake).
    set(_dwarf "${ZEL_ASAN_DWARF_TESTS_${folder}}")
    if(_dwarf)
      gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 TEST_FILTER "${_dwarf}" PROPERTIES ${_properties})
      set(_filter TEST_FILTER "-${_dwarf}")
    endif()
    list(APPEND _properties ENVIRONMENT_MODIFICATION "${ZEL_ASAN_FRAME_POINTER_UNWINDING}")
  endif()
  gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 ${_filter} PROPERTIES ${_properties})
endfunction()

# Targets whose headers <target> can include: what it links itself, plus what
# those pass on.
function(_zel_usage_closure target out)
  get_target_property(_direct ${target} LINK_LIBRARIES)
  set(_todo)
  if(_direct)
    list(APPEND _todo ${_direct})
  endif()
  set(_seen)
  while(_todo)
    list(POP_FRONT _todo _lib)
    if(_lib MATCHES "^\\$<LINK_ONLY:" OR _lib MATCHES "^\\$<" OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    if(TARGET ${_lib})
      get_target_property(_aliased ${_lib} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _seen ${_aliased})
        set(_lib ${_aliased})
      endif()
      get_target_property(_iface ${_lib} INTERFACE_LINK_LIBRARIES)
      if(_iface)
        list(APPEND _todo ${_iface})
      endif()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Every target defined in <dir> and below.
function(_zel_directory_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _zel_directory_targets("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Turns AUTOMOC off for every target none of whose files declares a Qt object:
# there the step only costs time (a process per target and a file that
# compiles to nothing). Called once at the end of the top-level CMakeLists.txt.
# scripts/build.sh configures before each build, so a target's first Qt object
# is picked up; building with ninja alone needs a `cmake --preset <preset>`
# after adding one.
function(zel_automoc_where_needed)
  _zel_directory_targets("${PROJECT_SOURCE_DIR}" _targets)
  foreach(_t ${_targets})
    get_target_property(_automoc ${_t} AUTOMOC)
    get_target_property(_type ${_t} TYPE)
    if(NOT _automoc OR _type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    get_target_property(_dir ${_t} SOURCE_DIR)
    set(_needed OFF)
    foreach(_src ${_sources})
      get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${_dir}")
      if(NOT EXISTS "${_abs}" OR NOT _abs MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      file(STRINGS "${_abs}" _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(_hits)
        set(_needed ON)
        break()
      endif()
    endforeach()
    if(NOT _needed)
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
