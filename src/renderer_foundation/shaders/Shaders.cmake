# The renderer foundation's built-in shaders: HLSL compiled to SPIR-V at
# build time by glslang, each into a header holding its words
# (renderer_foundation/shaders/<name>.spv.h, array QMX_SPV_<name>).
# Registers map to bindings as the GPU layer expects (b: 0, t: 32, u: 64,
# s: 96); storage images carry no format (they are only written: what a
# shader reads comes through a texture view).
find_program(ZEL_GLSLANG_VALIDATOR glslangValidator REQUIRED)
set(_zel_shader_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_zel_shader_out "${CMAKE_CURRENT_BINARY_DIR}/generated_shaders")
set(_zel_shader_headers "")
# Compiles <source>.hlsl for <stage> into the header of <name>; the
# arguments after the stage are handed to the compiler (a define that
# builds a variant of the source).
function(zel_foundation_shader _name _stage _source)
  set(_header "${_zel_shader_out}/renderer_foundation/shaders/${_name}.spv.h")
  add_custom_command(
    OUTPUT "${_header}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_shader_out}/renderer_foundation/shaders"
    COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main -S ${_stage} --hlsl-iomap --no-storage-format
            --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64 --shift-sampler-binding 96
            ${ARGN} --vn QMX_SPV_${_name} -o "${_header}" "${_zel_shader_dir}/${_source}.hlsl"
    DEPENDS "${_zel_shader_dir}/${_source}.hlsl" "${_zel_shader_dir}/Basics.hlsli" "${_zel_shader_dir}/VideoSource.hlsli"
    COMMENT "Compiling shader ${_name} from ${_source}.hlsl"
    VERBATIM)
  set(_zel_shader_headers ${_zel_shader_headers} "${_header}" PARENT_SCOPE)
endfunction()
foreach(_entry Quad_VS:vert Quad_Textured_PS:frag Quad_UnTextured_PS:frag RGB_to_YUV_CS:comp Mipmap_CS:comp
               VideoSource_VS:vert VideoSource_PS:frag VideoConvert_PS:frag
               MSAADepthResolve_CS:comp)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _stage)
  zel_foundation_shader(${_name} ${_stage} ${_name})
endforeach()
# The pixel-for-pixel video shader once more for colour frames alone (iMethod
# 0: RGBA copies and colour sources): the layouts' branches fold away, which
# the CPU driver would otherwise step through for every pixel.
zel_foundation_shader(VideoConvertColour_PS frag VideoConvert_PS -DVIDEO_COLOUR_FRAMES=1)
# Once more to convert a pair's new frame into its RGBA copy and blend the
# pair into the destination in one draw (two render targets).
zel_foundation_shader(VideoConvertBlend_PS frag VideoConvert_PS -DVIDEO_CONVERT_AND_BLEND=1)
# Both once more to read a frame's 8-bit planes straight from the buffer it
# was decoded into (the CPU driver: no copy into a texture, and plain memory
# reads instead of texture reads).
zel_foundation_shader(VideoConvertFrameBuffer_PS frag VideoConvert_PS -DVIDEO_FRAME_BUFFER=1)
zel_foundation_shader(VideoConvertBlendFrameBuffer_PS frag VideoConvert_PS -DVIDEO_CONVERT_AND_BLEND=1
                      -DVIDEO_FRAME_BUFFER=1)
# The compute passes that convert frames of 8-bit planes into RGBA8 buffers
# and blend them there (the CPU driver): the conversion alone, the
# conversion and a blend with another frame's copy, a blend of two copies.
zel_foundation_shader(VideoComputeConvert_CS comp VideoCompute_CS -DVIDEO_CS_CONVERT=1)
zel_foundation_shader(VideoComputeConvertBlend_CS comp VideoCompute_CS -DVIDEO_CS_CONVERT_BLEND=1)
zel_foundation_shader(VideoComputeBlend_CS comp VideoCompute_CS)
target_sources(renderer_foundation PRIVATE ${_zel_shader_headers})
target_include_directories(renderer_foundation PUBLIC "${_zel_shader_out}")
