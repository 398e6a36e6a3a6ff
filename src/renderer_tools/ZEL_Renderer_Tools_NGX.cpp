// The DLSS wrapper exports. There is no NGX runtime on this platform: NGX
// cannot be initialised ("feature not supported"), so no parameter block and
// no feature is ever made, and the calls that need one answer as NGX does
// when it is not initialised. The program then takes its path for a machine
// without DLSS.
#include "renderer_tools/ZEL_Renderer_Tools_Exports.h"

#include <algorithm>
#include <string>

namespace {

// The SDK's names of its result codes.
const char* NGXResultName(int32_t Result) {
    switch (uint32_t(Result)) {
        case 0x00000001u:
            return "NVSDK_NGX_Result_Success";
        case 0xBAD00000u:
            return "NVSDK_NGX_Result_Fail";
        case 0xBAD00001u:
            return "NVSDK_NGX_Result_FAIL_FeatureNotSupported";
        case 0xBAD00002u:
            return "NVSDK_NGX_Result_FAIL_PlatformError";
        case 0xBAD00003u:
            return "NVSDK_NGX_Result_FAIL_FeatureAlreadyExists";
        case 0xBAD00004u:
            return "NVSDK_NGX_Result_FAIL_FeatureNotFound";
        case 0xBAD00005u:
            return "NVSDK_NGX_Result_FAIL_InvalidParameter";
        case 0xBAD00006u:
            return "NVSDK_NGX_Result_FAIL_ScratchBufferTooSmall";
        case 0xBAD00007u:
            return "NVSDK_NGX_Result_FAIL_NotInitialized";
        case 0xBAD00008u:
            return "NVSDK_NGX_Result_FAIL_UnsupportedInputFormat";
        case 0xBAD00009u:
            return "NVSDK_NGX_Result_FAIL_RWFlagMissing";
        case 0xBAD0000Au:
            return "NVSDK_NGX_Result_FAIL_MissingInput";
        case 0xBAD0000Bu:
            return "NVSDK_NGX_Result_FAIL_UnableToInitializeFeature";
        case 0xBAD0000Cu:
            return "NVSDK_NGX_Result_FAIL_OutOfDate";
        case 0xBAD0000Du:
            return "NVSDK_NGX_Result_FAIL_OutOfGPUMemory";
        case 0xBAD0000Eu:
            return "NVSDK_NGX_Result_FAIL_UnsupportedFormat";
        case 0xBAD0000Fu:
            return "NVSDK_NGX_Result_FAIL_UnableToWriteToAppDataPath";
        case 0xBAD00010u:
            return "NVSDK_NGX_Result_FAIL_UnsupportedParameter";
        case 0xBAD00011u:
            return "NVSDK_NGX_Result_FAIL_Denied";
        case 0xBAD00012u:
            return "NVSDK_NGX_Result_FAIL_NotImplemented";
        default:
            return "unknown NVSDK_NGX_Result value";
    }
}

}  // namespace

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage(int32_t Result, char16_t** Text) {
    // The caller's buffer holds 1000 bytes: the message and its zero fit.
    const std::string message = std::string(NGXResultName(Result)) + "[" + std::to_string(Result) + "]";
    if (Text && *Text) {
        const size_t count = std::min<size_t>(message.size(), 1000 / sizeof(char16_t) - 1);
        for (size_t i = 0; i < count; ++i) (*Text)[i] = char16_t(static_cast<unsigned char>(message[i]));
    }
    return ZEL_NGX_Result_Success;
}

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_Init(void*, const char16_t*) {
    return ZEL_NGX_Result_FAIL_FeatureNotSupported;
}

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_Release() { return ZEL_NGX_Result_FAIL_NotInitialized; }

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter(void** Parameters) {
    // No block is ever made here: one that is not null is not ours to free.
    if (!Parameters || !*Parameters) return ZEL_NGX_Result_Success;
    return ZEL_NGX_Result_FAIL_FeatureNotSupported;
}

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature(void** Feature) {
    if (!Feature || !*Feature) return ZEL_NGX_Result_Success;
    return ZEL_NGX_Result_FAIL_FeatureNotSupported;
}

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings(
    void** Parameters, uint32_t OutWidth, uint32_t OutHeight, int32_t, uint32_t* OptimalWidth, uint32_t* OptimalHeight,
    uint32_t* MaxWidth, uint32_t* MaxHeight, uint32_t* MinWidth, uint32_t* MinHeight, float* Sharpness) {
    // The capability parameters cannot be had: that failure is answered at
    // once and nothing is written. A block handed in is not one of NGX's: it
    // holds no optimal-settings callback.
    if (!Parameters || !*Parameters) return ZEL_NGX_Result_FAIL_FeatureNotSupported;
    for (uint32_t* w : {OptimalWidth, MaxWidth, MinWidth})
        if (w) *w = OutWidth;
    for (uint32_t* h : {OptimalHeight, MaxHeight, MinHeight})
        if (h) *h = OutHeight;
    if (Sharpness) *Sharpness = 0;
    return ZEL_NGX_Result_FAIL_OutOfDate;
}

ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature(void*, void**, void**, uint32_t, uint32_t,
                                                                              uint32_t, uint32_t, int32_t, uint8_t,
                                                                              float, uint8_t, uint8_t, int32_t) {
    return ZEL_NGX_Result_FAIL_NotInitialized;
}

#ifndef ZEL_RENDERER_TOOLS_WITHOUT_EVALUATE
ZEL_RT_EXPORT int32_t ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate(void*, void**, void**, void*, void*, void*, void*,
                                                                 void*, uint32_t, uint32_t, uint8_t, float, float,
                                                                 float, float, float) {
    return ZEL_NGX_Result_FAIL_NotInitialized;
}
#endif
