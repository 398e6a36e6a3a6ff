#pragma once
// The renderer-tools library's C interface, as the program sees it: the
// blob objects the shader compiler hands out and the type of every export.
// The program never links the library; it loads it at run time and binds the
// exports by name into variables of these types.

#include <cstddef>
#include <cstdint>

struct aiScene;

using ZEL_HRESULT = int32_t;

// Results of the library's own operations.
constexpr ZEL_HRESULT ZEL_RT_S_OK = 0;
constexpr ZEL_HRESULT ZEL_RT_E_POINTER = ZEL_HRESULT(0x80004003u);
constexpr ZEL_HRESULT ZEL_RT_E_FAIL = ZEL_HRESULT(0x80004005u);
constexpr ZEL_HRESULT ZEL_RT_E_INVALIDARG = ZEL_HRESULT(0x80070057u);
constexpr ZEL_HRESULT ZEL_RT_E_OUTOFMEMORY = ZEL_HRESULT(0x8007000Eu);
// A Windows error code as a result: 0x80070000 OR (code AND 0xFFFF).
constexpr ZEL_HRESULT ZEL_HResultFromWin32(uint32_t Code) {
    return Code == 0 ? 0 : ZEL_HRESULT(0x80070000u | (Code & 0xFFFFu));
}
constexpr uint32_t ZEL_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ZEL_ERROR_MOD_NOT_FOUND = 0x7E;
constexpr uint32_t ZEL_ERROR_BAD_EXE_FORMAT = 0xC1;

// A block of bytes made by the library and owned by whoever received it: the
// receiver calls Release once. Counted, so it can be shared with AddRef.
class IDxcBlob {
public:
    virtual void* GetBufferPointer() = 0;
    virtual size_t GetBufferSize() = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IDxcBlob() = default;
};

// A blob of text; the compiler's error texts are UTF-8 (code page 65001).
class IDxcBlobEncoding : public IDxcBlob {
public:
    // Known: whether the code page is known; CodePage: 65001 for UTF-8.
    virtual ZEL_HRESULT GetEncoding(int32_t* Known, uint32_t* CodePage) = 0;
};

// NGX result codes the wrapper answers with (success is 1; a failure has
// 0xBAD in its top 12 bits).
constexpr int32_t ZEL_NGX_Result_Success = 1;
constexpr int32_t ZEL_NGX_Result_Fail = int32_t(0xBAD00000u);
constexpr int32_t ZEL_NGX_Result_FAIL_FeatureNotSupported = int32_t(0xBAD00001u);
constexpr int32_t ZEL_NGX_Result_FAIL_NotInitialized = int32_t(0xBAD00007u);
constexpr int32_t ZEL_NGX_Result_FAIL_OutOfDate = int32_t(0xBAD0000Cu);
constexpr bool ZEL_NGX_Failed(int32_t Result) { return (uint32_t(Result) & 0xFFF00000u) == 0xBAD00000u; }

extern "C" {
// 1 when the flag was already set, else sets it and answers 0.
using TZEL_Renderer_Tools_Init = int32_t (*)();
// Clears the flag; answers 0.
using TZEL_Renderer_Tools_Unload = int32_t (*)();
// Bytes per pixel of a DXGI format number (bits / 8, rounded down).
using TZEL_Renderer_Tools_DXGIFormatToBytesPerPixel = uint64_t (*)(uint32_t Format);
// Imports a model file (8-bit path) into *Scene; E_POINTER with *Scene null
// when it cannot be read.
using TZEL_Renderer_Tools_3DModel_LoadFromFile = ZEL_HRESULT (*)(const char* Path, aiScene** Scene);
// Why the calling thread's last model import failed (UTF-8; empty after a
// success), valid until that thread's next import. Not one of the exports
// the program must find: without it a failed import names no reason.
using TZEL_Renderer_Tools_3DModel_LastError = const char* (*)();
// Cancel 1: every model check running ends at once (its helper is stopped,
// the import fails saying so) and none starts until it is called with 0.
// Optional like the last error: without it a check runs to its own end.
using TZEL_Renderer_Tools_3DModel_CancelChecks = void (*)(int32_t Cancel);
// Frees a scene of the import and clears *Scene; E_POINTER for a null address.
using TZEL_Renderer_Tools_3DModel_Release = ZEL_HRESULT (*)(aiScene** Scene);
// Compiles one HLSL entry point into SPIR-V: from FileName when given (the
// source text is then not used), else from SourceText (UTF-8, SourceSize
// bytes). Entry point and target profile ("vs_6_0", "ps_6_0", ...) as UTF-16.
// *Code receives the SPIR-V words, *Errors the error text; both may be null.
using TZEL_Renderer_Tools_DXCompile = ZEL_HRESULT (*)(const void* SourceText, uint32_t SourceSize,
                                                      const char16_t* FileName, const char16_t* EntryPoint,
                                                      const char16_t* TargetProfile, uint32_t Flags1, uint32_t Flags2,
                                                      IDxcBlob** Code, IDxcBlobEncoding** Errors);
// Frees the compiler's built-in tables, kept from a compile for the next
// ones; the next compile builds them again. Optional like the last error:
// without it they stay.
using TZEL_Renderer_Tools_DXCompile_ReleaseTables = void (*)();
// Reads a DDS texture file (the first argument is not used); answers the
// result of the read.
using TZEL_Renderer_Tools_LoadTexture_FromFile = ZEL_HRESULT (*)(void* Reserved, const char16_t* FileName);

// The NGX (DLSS) wrapper. Device, command list, resources, parameter blocks
// and feature handles are opaque pointers.
using TZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage = int32_t (*)(int32_t Result, char16_t** Text);
using TZEL_Renderer_Tools_nvSDK_NGX_Init = int32_t (*)(void* Device, const char16_t* DataPath);
using TZEL_Renderer_Tools_nvSDK_NGX_Release = int32_t (*)();
using TZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter = int32_t (*)(void** Parameters);
using TZEL_Renderer_Tools_nvSDK_NGX_Release_Feature = int32_t (*)(void** Feature);
using TZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings =
    int32_t (*)(void** Parameters, uint32_t OutWidth, uint32_t OutHeight, int32_t PerfQualityValue,
                uint32_t* OptimalWidth, uint32_t* OptimalHeight, uint32_t* MaxWidth, uint32_t* MaxHeight,
                uint32_t* MinWidth, uint32_t* MinHeight, float* Sharpness);
using TZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature =
    int32_t (*)(void* CommandList, void** Feature, void** Parameters, uint32_t RenderWidth, uint32_t RenderHeight,
                uint32_t OutWidth, uint32_t OutHeight, int32_t IsHDR, uint8_t DepthInverted, float DepthScale,
                uint8_t EnableSharpening, uint8_t EnableAutoExposure, int32_t PerfQualityValue);
using TZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate = int32_t (*)(void* CommandList, void** Feature, void** Parameters,
                                                                void* Color, void* Output, void* MotionVectors,
                                                                void* Depth, void* ExposureTexture,
                                                                uint32_t RenderWidth, uint32_t RenderHeight,
                                                                uint8_t Reset, float Sharpness, float JitterOffsetX,
                                                                float JitterOffsetY, float MVScaleX, float MVScaleY);
}
