// The effects compiled into the program, read under names that begin with
// "ZEL.INTERNAL.". They are shader-model 3.0 sources that the compile path
// does not take; only direct reads of the effect-file reader reach them.

#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"

#include <QByteArray>

namespace {

const char cInternalColorManagementFx[] =
    R"zelfx(// Colour management: gamma, brightness, contrast and saturation of the
// image, then the output curve of the head.
float4x4 WorldViewProjection;
texture ImageTexture;
sampler2D ImageSampler = sampler_state { Texture = <ImageTexture>; MinFilter = Linear; MagFilter = Linear; };

float4 ColorGamma = float4(1, 1, 1, 1);
float4 ColorBrightness = float4(0, 0, 0, 0);
float4 ColorContrast = float4(1, 1, 1, 1);
float ColorSaturation = 1;

struct VS_OUTPUT_CM {
    float4 Position : POSITION;
    float2 TexCoord : TEXCOORD0;
};

VS_OUTPUT_CM VS_ColorManagement(float4 Position : POSITION, float2 TexCoord : TEXCOORD0) {
    VS_OUTPUT_CM o;
    o.Position = mul(Position, WorldViewProjection);
    o.TexCoord = TexCoord;
    return o;
}

float4 PS_ColorManagement(VS_OUTPUT_CM i) : COLOR0 {
    float4 c = tex2D(ImageSampler, i.TexCoord);
    c.rgb = pow(saturate(c.rgb), 1.0 / ColorGamma.rgb);
    c.rgb = (c.rgb - 0.5) * ColorContrast.rgb + 0.5 + ColorBrightness.rgb;
    float luma = dot(c.rgb, float3(0.2126, 0.7152, 0.0722));
    c.rgb = lerp(float3(luma, luma, luma), c.rgb, ColorSaturation);
    return saturate(c);
}

technique ColorManagement
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_ColorManagement();
        PixelShader = compile ps_3_0 PS_ColorManagement();
    }
}
)zelfx";

// The light loop has a constant bound and tests NumLights inside, so a count above 4 adds nothing
// and a count of 0 leaves emissive plus ambient. LightDirection points away from the light, hence
// the minus sign in the dot product. Fog is the share of the surface colour that remains: with
// start 0 and end 1000, a distance of 250 gives 0.75. The max with 0.0001 prevents a division by
// zero when start and end are equal.
const char cInternalFixedFunctionFx[] = R"zelfx(// Fixed-function emulation: up to four lights, linear fog and one
// modulating texture stage.
#define FF_MAX_LIGHTS 4

float4x4 World;
float4x4 WorldViewProjection;
float3 CameraPosition;
int NumLights = 0;
float3 LightDirection[FF_MAX_LIGHTS];
float4 LightDiffuse[FF_MAX_LIGHTS];
float4 LightAmbient[FF_MAX_LIGHTS];
float4 MaterialDiffuse = float4(1, 1, 1, 1);
float4 MaterialAmbient = float4(0, 0, 0, 1);
float4 MaterialEmissive = float4(0, 0, 0, 0);
float FogStart = 0;
float FogEnd = 1000;
float4 FogColor = float4(0, 0, 0, 0);
bool FogEnable = false;
bool TextureEnable = false;
texture Stage0Texture;
sampler2D Stage0Sampler = sampler_state { Texture = <Stage0Texture>; MinFilter = Linear; MagFilter = Linear; };

struct VS_OUTPUT_FF {
    float4 Position : POSITION;
    float4 Diffuse : COLOR0;
    float2 TexCoord : TEXCOORD0;
    float Fog : TEXCOORD1;
};

VS_OUTPUT_FF VS_FixedFunction(float4 Position : POSITION, float3 Normal : NORMAL, float2 TexCoord : TEXCOORD0) {
    VS_OUTPUT_FF o;
    o.Position = mul(Position, WorldViewProjection);
    float3 worldPos = mul(Position, World).xyz;
    float3 n = normalize(mul(Normal, (float3x3)World));
    float4 color = MaterialEmissive + MaterialAmbient;
    for (int l = 0; l < FF_MAX_LIGHTS; l++) {
        if (l < NumLights) {
            color += LightAmbient[l] * MaterialAmbient;
            color += LightDiffuse[l] * MaterialDiffuse * saturate(dot(n, -LightDirection[l]));
        }
    }
    o.Diffuse = saturate(float4(color.rgb, MaterialDiffuse.a));
    o.TexCoord = TexCoord;
    float d = distance(worldPos, CameraPosition);
    o.Fog = FogEnable ? saturate((FogEnd - d) / max(FogEnd - FogStart, 0.0001)) : 1;
    return o;
}

float4 PS_FixedFunction(VS_OUTPUT_FF i) : COLOR0 {
    float4 c = i.Diffuse;
    if (TextureEnable) c *= tex2D(Stage0Sampler, i.TexCoord);
    c.rgb = lerp(FogColor.rgb, c.rgb, i.Fog);
    return c;
}

technique FixedFunction
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_FixedFunction();
        PixelShader = compile ps_3_0 PS_FixedFunction();
    }
}
)zelfx";

const char cInternalVideoSourceRendererFx[] =
    R"zelfx(// Video-source format conversion: packed or planar YUV frames into RGB.
float4x4 WorldViewProjection;
int SourceFormat = 0;  // 0 RGB, 1 YUY2, 2 NV12
float2 SourceSize = float2(1920, 1080);
texture LumaTexture;
texture ChromaTexture;
sampler2D LumaSampler = sampler_state { Texture = <LumaTexture>; MinFilter = Point; MagFilter = Point; };
sampler2D ChromaSampler = sampler_state { Texture = <ChromaTexture>; MinFilter = Linear; MagFilter = Linear; };

struct VS_OUTPUT_VSR {
    float4 Position : POSITION;
    float2 TexCoord : TEXCOORD0;
};

VS_OUTPUT_VSR VS_VideoSource(float4 Position : POSITION, float2 TexCoord : TEXCOORD0) {
    VS_OUTPUT_VSR o;
    o.Position = mul(Position, WorldViewProjection);
    o.TexCoord = TexCoord;
    return o;
}

float3 YUVToRGB(float3 yuv) {
    yuv -= float3(0.0625, 0.5, 0.5);
    return saturate(float3(1.164 * yuv.x + 1.793 * yuv.z,
                           1.164 * yuv.x - 0.213 * yuv.y - 0.533 * yuv.z,
                           1.164 * yuv.x + 2.112 * yuv.y));
}

float4 PS_VideoSource(VS_OUTPUT_VSR i) : COLOR0 {
    if (SourceFormat == 0) return tex2D(LumaSampler, i.TexCoord);
    if (SourceFormat == 1) {
        float4 packed = tex2D(LumaSampler, i.TexCoord);
        float odd = frac(i.TexCoord.x * SourceSize.x * 0.5) >= 0.5;
        float y = lerp(packed.x, packed.z, odd);
        return float4(YUVToRGB(float3(y, packed.y, packed.w)), 1);
    }
    float y = tex2D(LumaSampler, i.TexCoord).x;
    float2 uv = tex2D(ChromaSampler, i.TexCoord).xy;
    return float4(YUVToRGB(float3(y, uv)), 1);
}

technique VideoSourceRenderer
{
    pass P0
    {
        VertexShader = compile vs_3_0 VS_VideoSource();
        PixelShader = compile ps_3_0 PS_VideoSource();
    }
}
)zelfx";

// One row of the effect table. Both pointers refer to static character data, so a row owns nothing
// and needs no release.
struct TInternalEffect {
    const char* Name;
    const char* Text;
    // Length of Text without its terminating zero. It is stored because an array's length is lost
    // once Text holds it as a plain pointer.
    size_t Size;
};

// sizeof gives the full text length only because the sources are declared as arrays; declared as
// pointers they would yield the pointer size. A new effect needs one more row here, and both
// functions below then pick it up.
const TInternalEffect cInternalEffects[] = {
    {"ZEL.INTERNAL.COLORMANAGEMENT.FX", cInternalColorManagementFx, sizeof cInternalColorManagementFx - 1},
    {"ZEL.INTERNAL.FIXEDFUNCTION.FX", cInternalFixedFunctionFx, sizeof cInternalFixedFunctionFx - 1},
    {"ZEL.INTERNAL.VIDEOSOURCERENDERER.FX", cInternalVideoSourceRendererFx, sizeof cInternalVideoSourceRendererFx - 1},
};

}  // namespace

// Names come back in table order, in a new list at each call.
QStringList InternalEffectNames() {
    QStringList names;
    for (const TInternalEffect& effect : cInternalEffects) names << QString::fromLatin1(effect.Name);
    return names;
}

// The comparison is exact and case-sensitive, so "zel.internal.fixedfunction.fx" finds nothing.
// When the result is false, Data keeps what the caller had in it.
bool InternalEffectData(const QString& Name, QByteArray& Data) {
    for (const TInternalEffect& effect : cInternalEffects)
        if (Name == QLatin1String(effect.Name)) {
            // This constructor copies the bytes, so the caller may change Data without touching
            // the built-in text.
            Data = QByteArray(effect.Text, qsizetype(effect.Size));
            return true;
        }
    return false;
}
