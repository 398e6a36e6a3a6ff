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
#   zel_add_tests(<folder> [GUI] LIBS <targets...>)
# GUI tests get a QApplication (on the offscreen platform), others a
# QCoreApplication. The program is test_<folder>.
function(zel_add_tests folder)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  if(NOT _tests)
    return()
  endif()
  set(_exe "test_${folder}")
  add_executable(${_exe} ${_tests})
  if(ARG_GUI)
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} zel_test_main_gui)
  else()
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} zel_test_main)
  endif()
  # One environment entry only: a list here loses every property after it.
  # The test main silences SDL, and the test support knows the build and
  # data folders (tests/support).
  gtest_discover_tests(${_exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
