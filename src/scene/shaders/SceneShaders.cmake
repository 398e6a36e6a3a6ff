# The scene objects' built-in shaders (the image object's mesh pass, the
# motion-blur blend of its render-target levels): HLSL
# compiled to SPIR-V at build time by glslang, each into a header holding its
# words (scene/shaders/<name>.spv.h, array QMX_SPV_<name>), with the same
# register mapping as the renderer foundation's shaders.
set(_zel_scene_shader_dir "${CMAKE_CURRENT_LIST_DIR}")
set(_zel_scene_shader_out "${CMAKE_CURRENT_BINARY_DIR}/generated_shaders")
set(_zel_scene_shader_headers "")
foreach(_entry ImageObject_VS:vert ImageObject_PS:frag LevelBlur_VS:vert LevelBlur_PS:frag)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _stage)
  set(_header "${_zel_scene_shader_out}/scene/shaders/${_name}.spv.h")
  add_custom_command(
    OUTPUT "${_header}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_scene_shader_out}/scene/shaders"
    COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main -S ${_stage} --hlsl-iomap --no-storage-format
            --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64 --shift-sampler-binding 96
            --vn QMX_SPV_${_name} -o "${_header}" "${_zel_scene_shader_dir}/${_name}.hlsl"
    DEPENDS "${_zel_scene_shader_dir}/${_name}.hlsl" "${_zel_scene_shader_dir}/ImageObject.hlsli"
    COMMENT "Compiling shader ${_name}.hlsl"
    VERBATIM)
  list(APPEND _zel_scene_shader_headers "${_header}")
endforeach()
target_sources(scene PRIVATE ${_zel_scene_shader_headers})
target_include_directories(scene PRIVATE "${_zel_scene_shader_out}")

# The 3D-model objects' drawing and deforming: the model shader's VS_Draw,
# PS_Draw, CS_Skinning and CS_NodeMeshing entries
# (renderer_shaders/QMX_Renderer_3DModel.hlsl), renamed to main.
set(_zel_scene_shader_headers "")
foreach(_entry Model3D_VS:vert:VS_Draw Model3D_PS:frag:PS_Draw Model3D_CSSkin:comp:CS_Skinning
               Model3D_CSNode:comp:CS_NodeMeshing)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _stage)
  list(GET _parts 2 _source_entry)
  set(_model_source "${_zel_scene_shader_dir}/../../renderer_shaders/QMX_Renderer_3DModel.hlsl")
  set(_header "${_zel_scene_shader_out}/scene/shaders/${_name}.spv.h")
  add_custom_command(
    OUTPUT "${_header}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_zel_scene_shader_out}/scene/shaders"
    COMMAND "${ZEL_GLSLANG_VALIDATOR}" -V -D -e main --source-entrypoint ${_source_entry} -S ${_stage} --hlsl-iomap
            --no-storage-format --shift-cbuffer-binding 0 --shift-texture-binding 32 --shift-UAV-binding 64
            --shift-sampler-binding 96 --vn QMX_SPV_${_name} -o "${_header}" "${_model_source}"
    DEPENDS "${_model_source}"
    COMMENT "Compiling shader ${_name} from QMX_Renderer_3DModel.hlsl"
    VERBATIM)
  list(APPEND _zel_scene_shader_headers "${_header}")
endforeach()
target_sources(scene PRIVATE ${_zel_scene_shader_headers})
