/*
 * Builds the nil record and decides whether two image value records describe the same content.
 * ImageValues_SameDataAs compares the layout type first, then model or font data, shader data,
 * video data and finally the three texture levels, stopping at the first difference. The helpers
 * rely on that order, as several look only at A once a field is known to match in B. Bitmaps are
 * compared by pointer, floats exactly, and names and paths without regard to case. Passing true
 * for the option leaves out differences that need no reload.
 */
#include "scene/QMX_D3D_ImageValues.h"

#include "media/QMX_StreamingMediaDataObject.h"

namespace {

TQMX_D3D_ImageValues valuesMakeEmpty() {
    TQMX_D3D_ImageValues V;
    for (int level = 0; level < 3; ++level) {
        V.ImageMipmapCount[level] = 1;
        V.ImageTextureSize_Square[level] = 1;
        V.TextureFormat[level] = 87;  // B8G8R8A8_UNORM
    }
    V.ShaderRendertargetData = {rttstOfBackBuffer, 0, 0, 1.0f, 0};
    V.ShaderLightShadowMap_Data = {rttstOfBackBuffer, 0, 0, 0.0f, 40};  // D32_FLOAT
    return V;
}

// "Wood.PNG" and "wood.png" count as the same, and so do a null and an empty string. Text whose
// case matters, such as SurfaceFont_Text, must not be compared through this.
bool valuesSameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

bool valuesSameRendertargetData(const TQMX_RendertargettextureData& A, const TQMX_RendertargettextureData& B) {
    return A.SizeType == B.SizeType && A.SizeX == B.SizeX && A.SizeY == B.SizeY && A.Scale == B.Scale &&
           A.Format == B.Format;
}

// A field added to the struct has to be added here too, or a change to it alone would go
// unnoticed.
bool valuesSameMeshOptions(const TMesh_PostProcessing_Options& A, const TMesh_PostProcessing_Options& B) {
    return A.Enable_Tangents_BiTangents == B.Enable_Tangents_BiTangents &&
           A.Mesh_PostProcessing_Compute == B.Mesh_PostProcessing_Compute &&
           A.Mesh_PostProcessing_PartialEdgeThreshold == B.Mesh_PostProcessing_PartialEdgeThreshold &&
           A.Mesh_PostProcessing_SingularPointThreshold == B.Mesh_PostProcessing_SingularPointThreshold &&
           A.Mesh_PostProcessing_NormalEdgeThreshold == B.Mesh_PostProcessing_NormalEdgeThreshold &&
           A.Mesh_PostProcessing_LengthFactor == B.Mesh_PostProcessing_LengthFactor &&
           A.Mesh_PostProcessing_AdjacencyEpsilon == B.Mesh_PostProcessing_AdjacencyEpsilon &&
           A.Mesh_PostProcessing_Optimize == B.Mesh_PostProcessing_Optimize;
}

// Two bitmaps with identical pixels still differ if they are separate objects, as only the pointer
// is compared.
bool valuesSameShaderMask(const TQMX_ShaderMaskData& A, const TQMX_ShaderMaskData& B) {
    return A.Image == B.Image && valuesSameText(A.ImageDirect, B.ImageDirect) &&
           A.ImageAspectRatio == B.ImageAspectRatio && A.ImageTextureSize_Square == B.ImageTextureSize_Square &&
           A.ImageTextureSizeX == B.ImageTextureSizeX && A.ImageTextureSizeY == B.ImageTextureSizeY &&
           A.ImageMipmapCount == B.ImageMipmapCount && A.VideoPlayback == B.VideoPlayback &&
           A.RenderTarget == B.RenderTarget && A.Cubemap == B.Cubemap && A.Format == B.Format;
}

// Looks at level 0 and the media object only. When this is false for both records, their media
// pointers are null and just the mask levels' video flags could differ, which valuesSameLevel
// compares anyway.
bool valuesHaveVideoContent(const TQMX_D3D_ImageValues& V) {
    return V.Image[0] || V.VideoPlayback[0] || V.RenderTarget[0] || V.StreamingMediaDataObject_PTR;
}

// Expects equal layout types, which the caller has checked, so testing A's is enough. Plain images
// return at once: leftover font or model values in them do not matter.
bool valuesSameModelAndFont(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B, bool Option) {
    if (A.LayoutType == mrvltImage) return true;
    // Applies to models and text alike. A NaN among these options makes such a record differ even
    // from itself.
    if (!valuesSameMeshOptions(A.Mesh_PostProcessingData, B.Mesh_PostProcessingData)) return false;
    if (A.LayoutType == mrvlt3DModel)
        return A.ThreeDeeModelLoadOwnTextures == B.ThreeDeeModelLoadOwnTextures &&
               A.ThreeDeeModelAutoScale == B.ThreeDeeModelAutoScale &&
               A.ThreeDeeModelTexCalcOp[0] == B.ThreeDeeModelTexCalcOp[0] &&
               valuesSameText(A.ThreeDeeModelFile, B.ThreeDeeModelFile);
    if (A.SurfaceFontType != B.SurfaceFontType) return false;
    // Depth and deviation count for mesh fonts only: two 2D texture fonts with depths 0.1 and 0.5
    // are still equal.
    if (A.SurfaceFontType == sft3DMesh &&
        (A.SurfaceFont3DDepth != B.SurfaceFont3DDepth || A.SurfaceFontDeviation != B.SurfaceFontDeviation))
        return false;
    if (A.SurfaceFontCharactersOnly != B.SurfaceFontCharactersOnly || A.SurfaceFontHeight != B.SurfaceFontHeight ||
        A.SurfaceFontPitch != B.SurfaceFontPitch || A.SurfaceFontStyle != B.SurfaceFontStyle ||
        !valuesSameText(A.SurfaceFontName, B.SurfaceFontName) ||
        !valuesSameText(A.SurfaceFont_TextSourceFileNameURL, B.SurfaceFont_TextSourceFileNameURL) ||
        A.SurfaceFont_Text != B.SurfaceFont_Text)
        return false;
    // What follows is layout, spacing and parser settings. With the option set, text changed from
    // left-aligned to centered still counts as the same.
    if (Option) return true;
    return A.SurfaceFontScalingType == B.SurfaceFontScalingType &&
           A.SurfaceFontTextAlignment_X == B.SurfaceFontTextAlignment_X &&
           A.SurfaceFontTextAlignment_Y == B.SurfaceFontTextAlignment_Y &&
           A.SurfaceFont_MaxLineWidth == B.SurfaceFont_MaxLineWidth &&
           A.SurfaceFont_LineSpacing == B.SurfaceFont_LineSpacing &&
           A.SurfaceFont_CharacterSpacing == B.SurfaceFont_CharacterSpacing &&
           A.SurfaceFont_BlankSpacing == B.SurfaceFont_BlankSpacing &&
           A.SurfaceFont_ParserEnabled == B.SurfaceFont_ParserEnabled &&
           A.SurfaceFont_XMLParserEnabled == B.SurfaceFont_XMLParserEnabled &&
           valuesSameText(A.SurfaceFont_XMLTagList, B.SurfaceFont_XMLTagList);
}

bool valuesSameShaderData(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B, bool Option) {
    // Checked ahead of the option, so a changed projection counts as a difference in both modes,
    // while a changed shader file counts only without the option.
    if (A.CurvilinearProjection != B.CurvilinearProjection) return false;
    if (Option) return true;
    if (!valuesSameText(A.ShaderFile, B.ShaderFile) ||
        !valuesSameText(A.ShaderTechniqueToUse, B.ShaderTechniqueToUse) ||
        !valuesSameRendertargetData(A.ShaderRendertargetData, B.ShaderRendertargetData) ||
        A.ShaderMasks.size() != B.ShaderMasks.size())
        return false;
    // The size check above keeps the index valid for B. Masks are compared by position, so the
    // same masks in another order are a difference.
    for (size_t i = 0; i < A.ShaderMasks.size(); ++i)
        if (!valuesSameShaderMask(A.ShaderMasks[i], B.ShaderMasks[i])) return false;
    return A.ShaderLightShadowMap_Load2DMap == B.ShaderLightShadowMap_Load2DMap &&
           A.ShaderLightShadowMap_LoadCubeMap == B.ShaderLightShadowMap_LoadCubeMap &&
           valuesSameRendertargetData(A.ShaderLightShadowMap_Data, B.ShaderLightShadowMap_Data);
}

// L must be 0, 1 or 2. The first test establishes that the content fields match, so the later
// tests for a render target or an empty level need to look only at A.
bool valuesSameLevel(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B, int L, bool Option) {
    if (A.Image[L] != B.Image[L] || !valuesSameText(A.ImageDirect[L], B.ImageDirect[L]) ||
        A.RenderTarget[L] != B.RenderTarget[L] || A.VideoPlayback[L] != B.VideoPlayback[L])
        return false;
    if (A.RenderTarget[L] && (A.RenderTarget_MotionBlurTextureFormat[L] != B.RenderTarget_MotionBlurTextureFormat[L] ||
                              A.RenderTarget_DepthBufferFormat[L] != B.RenderTarget_DepthBufferFormat[L]))
        return false;
    // A level without content is equal from here on.
    if (!A.Image[L] && A.ImageDirect[L].isEmpty() && !A.VideoPlayback[L] && !A.RenderTarget[L]) return true;
    // Reached only by levels with content. For an empty level, mip counts of 1 and 5 make no
    // difference.
    if (A.TextureFormat[L] != B.TextureFormat[L] || A.ImageAspectRatio[L] != B.ImageAspectRatio[L] ||
        A.ImageTextureSize_Square[L] != B.ImageTextureSize_Square[L] ||
        A.ImageTextureSizeX[L] != B.ImageTextureSizeX[L] || A.ImageTextureSizeY[L] != B.ImageTextureSizeY[L] ||
        A.ImageMipmapCount[L] != B.ImageMipmapCount[L])
        return false;
    if (L == 0 && (A.ImageRendertargetNonSquare_Width != B.ImageRendertargetNonSquare_Width ||
                   A.ImageRendertargetNonSquare_Height != B.ImageRendertargetNonSquare_Height ||
                   A.ImageRenderTarget_DefaultSize != B.ImageRenderTarget_DefaultSize ||
                   A.ImageRenderTarget_BackbufferSize != B.ImageRenderTarget_BackbufferSize))
        return false;
    // The array covers the mask levels only, so level 1 reads index 0 and level 2 reads index 1.
    // The L > 0 test keeps level 0 from reading index -1.
    if (L > 0 && A.MaskRenderTargetHasImageTexSize[L - 1] != B.MaskRenderTargetHasImageTexSize[L - 1]) return false;
    return Option || A.Stereo3DSwappedEyes[L] == B.Stereo3DSwappedEyes[L];
}

}  // namespace

// Filled by a function call during static initialization, so static initializers in other source
// files must not rely on it being ready.
const TQMX_D3D_ImageValues EmptyImageValues = valuesMakeEmpty();

bool ImageValues_SameVideoData(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B,
                               bool OnlyCompareReloadRelevantComponents) {
    if (A.VideoPlayback != B.VideoPlayback) return false;
    TQMX_StreamingMediaDataObject* ma = A.StreamingMediaDataObject_PTR;
    TQMX_StreamingMediaDataObject* mb = B.StreamingMediaDataObject_PTR;
    const bool videoA = A.VideoPlayback[0] || A.VideoPlayback[1] || A.VideoPlayback[2];
    // The same media object, or none on either side, settles the matter without comparing its
    // contents.
    if ((!ma && !mb && !videoA) || ma == mb) return true;
    // Past this line both pointers are set, which the calls below need.
    if (!ma || !mb) return false;
    if (ma->SourceNameIdentStr_IsUpToDate() != mb->SourceNameIdentStr_IsUpToDate()) return false;
    return ma->SameDataAs(mb, OnlyCompareReloadRelevantComponents, true, true, true);
}

// Some fields take no part, among them Statistics_Pointer, TextureFromAnotherObject_Address,
// RenderTarget_AntiAliasingType and HeldBitmaps: records differing only there are equal.
bool ImageValues_SameDataAs(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B,
                            bool OnlyCompareReloadRelevantComponents) {
    const bool option = OnlyCompareReloadRelevantComponents;
    // Has to stay first, because valuesSameModelAndFont picks its branch from A's layout type
    // alone.
    if (A.LayoutType != B.LayoutType) return false;
    if (!valuesSameModelAndFont(A, B, option)) return false;
    if (!valuesSameShaderData(A, B, option)) return false;
    if (A.LoadThumbnail != B.LoadThumbnail || A.ImageBordered != B.ImageBordered || A.Appearance != B.Appearance)
        return false;
    // Testing both records catches content present on one side only, for example a media object in
    // B and none in A.
    if ((valuesHaveVideoContent(A) || valuesHaveVideoContent(B)) && !ImageValues_SameVideoData(A, B, option))
        return false;
    if (A.NumSubQuadersPerTextureX != B.NumSubQuadersPerTextureX ||
        A.NumSubQuadersPerTextureY != B.NumSubQuadersPerTextureY ||
        A.ImageWorldAspectRatio != B.ImageWorldAspectRatio || A.ImageTouchFromOutside != B.ImageTouchFromOutside ||
        A.ZImage != B.ZImage)
        return false;
    for (int level = 0; level < 3; ++level)
        if (!valuesSameLevel(A, B, level, option)) return false;
    // Visibility matters only without the option: mvLeftEye against mvRightEye is then a
    // difference, but not one that needs a reload.
    return option || A.MultiheadVisibility == B.MultiheadVisibility;
}

// Passes false for the option, so differences that need no reload, such as swapped stereo eyes on
// a level with content, also make the records unequal.
bool ImageValues_Equal(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B) {
    return ImageValues_SameDataAs(A, B, false) && ImageValues_SameVideoData(A, B, false);
}
