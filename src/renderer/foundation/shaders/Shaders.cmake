# The renderer foundation's built-in shaders: HLSL compiled to SPIR-V at
# build time by glslang, each into a header holding its words
# (renderer/foundation/shaders/<name>.spv.h, array QMX_SPV_<name>).
# Registers map to bindings as the GPU layer expects (b: 0, t: 32, u: 64,
# s: 96); storage images carry no format (they are only written: what a
# shader reads comes through a texture view).
find_program(ZEL_GLSLANG_VALIDATOR glslangValidator REQUIRED)
set(_zel_shader_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_zel_shader_out "${CMAKE_CURRENT_BINARY_DIR}/generated_shaders")
set(_zel_shader_headers "")
foreach(_entry Quad_VS:vert Quad_Textured_PS:frag Quad_UnTextured_PS:frag RGB_to_YUV_CS:comp Mipmap_CS:comp
               VideoSource_VS:vert VideoSource_PS:frag VideoConvert_PS:frag
               MSAADepthResolve_CS:comp)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _stage)
  set(_header "${_zel_shader_out}/renderer/foundation/shaders/${_name}.spv.h")
  add_custom_command(
    OUTPUT "${_header}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_shader_out}/renderer/foundation/shaders"
    COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main -S ${_stage} --hlsl-iomap --no-storage-format
            --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64 --shift-sampler-binding 96
            --vn QMX_SPV_${_name} -o "${_header}" "${_zel_shader_dir}/${_name}.hlsl"
    DEPENDS "${_zel_shader_dir}/${_name}.hlsl" "${_zel_shader_dir}/Basics.hlsli" "${_zel_shader_dir}/VideoSource.hlsli"
    COMMENT "Compiling shader ${_name}.hlsl"
    VERBATIM)
  list(APPEND _zel_shader_headers "${_header}")
endforeach()
# The pixel-for-pixel video shader once more for colour frames alone (iMethod
# 0: RGBA copies and colour sources): the layouts' branches fold away, which
# the CPU driver would otherwise step through for every pixel.
set(_header "${_zel_shader_out}/renderer/foundation/shaders/VideoConvertColour_PS.spv.h")
add_custom_command(
  OUTPUT "${_header}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_shader_out}/renderer/foundation/shaders"
  COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main -S frag --hlsl-iomap --no-storage-format
          --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64 --shift-sampler-binding 96
          -DVIDEO_COLOUR_FRAMES=1 --vn QMX_SPV_VideoConvertColour_PS -o "${_header}"
          "${_zel_shader_dir}/VideoConvert_PS.hlsl"
  DEPENDS "${_zel_shader_dir}/VideoConvert_PS.hlsl" "${_zel_shader_dir}/VideoSource.hlsli"
  COMMENT "Compiling shader VideoConvert_PS.hlsl for colour frames"
  VERBATIM)
list(APPEND _zel_shader_headers "${_header}")
# Once more to convert a pair's new frame into its RGBA copy and blend the
# pair into the destination in one draw (two render targets).
set(_header "${_zel_shader_out}/renderer/foundation/shaders/VideoConvertBlend_PS.spv.h")
add_custom_command(
  OUTPUT "${_header}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_shader_out}/renderer/foundation/shaders"
  COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main -S frag --hlsl-iomap --no-storage-format
          --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64 --shift-sampler-binding 96
          -DVIDEO_CONVERT_AND_BLEND=1 --vn QMX_SPV_VideoConvertBlend_PS -o "${_header}"
          "${_zel_shader_dir}/VideoConvert_PS.hlsl"
  DEPENDS "${_zel_shader_dir}/VideoConvert_PS.hlsl" "${_zel_shader_dir}/VideoSource.hlsli"
  COMMENT "Compiling shader VideoConvert_PS.hlsl to convert and blend"
  VERBATIM)
list(APPEND _zel_shader_headers "${_header}")
target_sources(renderer_foundation PRIVATE ${_zel_shader_headers})
target_include_directories(renderer_foundation PUBLIC "${_zel_shader_out}")
