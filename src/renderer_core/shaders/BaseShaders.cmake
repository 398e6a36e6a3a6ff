# The renderer's base effect files: data files beside the program, in its
# folder "ZEL Shaders" (copied there by the build; the program reads them at
# run time, so a changed file is picked up without a new build of the code).
set(_zel_base_shader_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_zel_base_shader_out "${CMAKE_CURRENT_BINARY_DIR}/ZEL Shaders")
file(GLOB _zel_base_shader_files CONFIGURE_DEPENDS "${_zel_base_shader_dir}/*.zelfx" "${_zel_base_shader_dir}/*.hlsl"
     "${_zel_base_shader_dir}/*.hlsli")
set(_zel_base_shader_copies "")
foreach(_file ${_zel_base_shader_files})
  get_filename_component(_name "${_file}" NAME)
  add_custom_command(
    OUTPUT "${_zel_base_shader_out}/${_name}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_base_shader_out}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_file}" "${_zel_base_shader_out}/${_name}"
    DEPENDS "${_file}"
    COMMENT "Base effect file ${_name}"
    VERBATIM)
  list(APPEND _zel_base_shader_copies "${_zel_base_shader_out}/${_name}")
endforeach()
add_custom_target(ZEL_BaseShaders ALL DEPENDS ${_zel_base_shader_copies})
