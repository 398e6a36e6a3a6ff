#pragma once
// The effect file of the ray-tracing tests: a ray-traced pass that shows the
// object's scene through the head's camera, then a pass that shows what it
// traced (written as RayScene.zelfx with RayScene.hlsl beside it, which
// includes "mirevo_Objects.hlsli").

#include <string>

namespace zeltest {

// One ray per pixel of the pass's target from the near to the far plane of
// the head's camera (the object's matrices through its binding-table
// record); the closest hit writes red, a miss blue.
inline const char* const cRaySceneEffect =
    "#include \"RayScene.hlsl\"\n"
    "technique RayScene\n"
    "pass Ray\n"
    "ZEL_Pass_DXR_MaxRecursionDepth: 1\n"
    "RayGenShader = compile rgen_6_3 RG();\n"
    "MissShader = compile rmiss_6_3 MS();\n"
    "ClosestHitShader = compile rchit_6_3 CH();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_PassBefore();\n";
inline const char* const cRaySceneShaders =
    "#ifndef ZEL_RAYTRACING\n"
    "#include \"mirevo_Objects.hlsli\"\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_PassBefore(TObjectPixel In) : SV_Target {\n"
    "    return ObjectTexture(Obj.iTexIndex_RenderTarget_PassBefore, In.Tex);\n"
    "}\n"
    "#elif defined(ZEL_RAYTRACING_RG)\n"
    "#extension GL_EXT_buffer_reference : require\n"
    "#extension GL_EXT_buffer_reference_uvec2 : require\n"
    "layout(buffer_reference, std430, buffer_reference_align = 16) readonly buffer TMatrixes { mat4 M[12]; };\n"
    "layout(shaderRecordEXT, std430) buffer TRecord { uvec2 RootConstants; uvec2 Matrixes; } Record;\n"
    "layout(set = 1, binding = 32) uniform accelerationStructureEXT Scene;\n"
    "layout(set = 1, binding = 64, rgba8) writeonly uniform image2D Output;\n"
    "layout(location = 0) rayPayloadEXT vec4 Colour;\n"
    "void RG() {\n"
    "    const mat4 unproject = TMatrixes(Record.Matrixes).M[7];\n"
    "    vec2 at = (vec2(gl_LaunchIDEXT.xy) + 0.5) / vec2(gl_LaunchSizeEXT.xy) * 2.0 - 1.0;\n"
    "    at.y = -at.y;\n"
    "    vec4 near = vec4(at, 0.0, 1.0) * unproject;\n"
    "    vec4 far = vec4(at, 1.0, 1.0) * unproject;\n"
    "    near /= near.w;\n"
    "    far /= far.w;\n"
    "    Colour = vec4(0.0);\n"
    "    traceRayEXT(Scene, gl_RayFlagsOpaqueEXT, 0xFF, 0, 0, 0, near.xyz, 0.0, normalize(far.xyz - near.xyz),\n"
    "                length(far.xyz - near.xyz), 0);\n"
    "    imageStore(Output, ivec2(gl_LaunchIDEXT.xy), Colour);\n"
    "}\n"
    "#elif defined(ZEL_RAYTRACING_MS)\n"
    "layout(location = 0) rayPayloadInEXT vec4 Colour;\n"
    "void MS() { Colour = vec4(0.0, 0.0, 1.0, 1.0); }\n"
    "#else\n"
    "layout(location = 0) rayPayloadInEXT vec4 Colour;\n"
    "void CH() { Colour = vec4(1.0, 0.0, 0.0, 1.0); }\n"
    "#endif\n";

// The effect with a technique annotation (such as the traced target's size).
inline std::string RaySceneEffectWith(const char* Annotation) {
    std::string e = cRaySceneEffect;
    const std::string technique = "technique RayScene\n";
    e.insert(e.find(technique) + technique.size(), std::string(Annotation) + "\n");
    return e;
}

}  // namespace zeltest
