# Unity builds: the units of one target are compiled a few at a time as one
# file, so the Qt, standard library and GoogleTest headers nearly every unit
# includes are parsed once per batch instead of once per unit.
#
# The rule for code: units of one target share a translation unit, so names a
# unit keeps to itself (anonymous namespace, static functions and variables,
# file-scope using-directives, macros) must be unique within its target; give
# them a name that says what they are for rather than a generic one. A unit
# that cannot follow it is left out with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# and a target with
#   set_target_properties(<target> PROPERTIES UNITY_BUILD OFF)
#
# The presets turn this on; ZEL_UNITY_BUILD=OFF builds unit by unit (e.g. to
# check that every unit includes what it uses).
option(ZEL_UNITY_BUILD "Compile the units of each target in batches (unity build)" OFF)
set(ZEL_UNITY_BATCH_SIZE 8 CACHE STRING "Units per unity batch")

if(ZEL_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZEL_UNITY_BATCH_SIZE})
  # GCC takes every unit after the first of a batch for a header and warns
  # about test fixtures in anonymous namespaces.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()
