# GLSL shaders (tests' and benches' ray-tracing and raster stages) compiled at
# build time by glslang into headers of SPIR-V words:
#   zel_glsl_shaders(<target> <folder> <source>...)
# puts <folder>/<name>_<ext>.spv.h (array ZEL_SPV_<name>_<ext>) below the
# target's generated folder, which the target includes.
find_program(ZEL_GLSLANG_VALIDATOR glslangValidator REQUIRED)
function(zel_glsl_shaders target folder)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/generated_glsl_${target}")
  set(_headers "")
  foreach(_src ${ARGN})
    get_filename_component(_name "${_src}" NAME_WE)
    get_filename_component(_ext "${_src}" EXT)
    string(SUBSTRING "${_ext}" 1 -1 _ext)
    set(_header "${_out}/${folder}/${_name}_${_ext}.spv.h")
    add_custom_command(
      OUTPUT "${_header}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${_out}/${folder}"
      COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V --target-env vulkan1.2 --vn ZEL_SPV_${_name}_${_ext} -o "${_header}" "${_src}"
      DEPENDS "${_src}"
      COMMENT "Compiling shader ${_name}.${_ext}"
      VERBATIM)
    list(APPEND _headers "${_header}")
  endforeach()
  target_sources(${target} PRIVATE ${_headers})
  target_include_directories(${target} PRIVATE "${_out}")
endfunction()
