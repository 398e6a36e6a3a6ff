#pragma once
// What an object device tells its image object to show: the values record,
// its enumerations and companion records, the nil record `EmptyImageValues`
// and the equality that decides whether a hand-over means a new load.

#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TQMX_Bitmap;
class TQMX_StreamingMediaDataObject;

enum TMirevoObjectLayoutType : int32_t { mrvltImage, mrvlt3DModel, mrvltText };
enum TQMXTexCalcOp : int32_t { tcoNone, tcoXY, tcoXZ, tcoYZ };
using TQMXTexCalcOpArray = std::array<TQMXTexCalcOp, 3>;
enum TQMX_SurfaceFontType : int32_t { sft2DTexture, sft3DMesh };
enum TQMX_SurfaceFontAlignment_X : int32_t { sfaxLeftAligned, sfaxCentered, sfaxRightAligned };
enum TQMX_SurfaceFontAlignment_Y : int32_t {
    sfayTopAligned,
    sfayCentered,
    sfayBottomAligned,
    sfayCenteredComplete,
    sfayBottomAlignedComplete
};
enum TQMX_MultiheadVisibility : int32_t {
    mvBothEyes,
    mvLeftEye,
    mvRightEye,
    mvDirectBothEyes,
    mvDirectLeftEye,
    mvDirectRightEye
};

struct TLoadObjectStatistics {
    bool Updated = false;
    uint32_t Time_LastLoading_Complete = 0;
    uint32_t Time_LastLoading_LoadingOnly = 0;
    uint32_t Time_LastLoading_HD_to_RAM = 0;
};

// Compared field by field (the design compares its bytes; floats by value
// here, so a NaN never compares equal).
struct TMesh_PostProcessing_Options {
    bool Enable_Tangents_BiTangents = false;
    uint32_t Mesh_PostProcessing_Compute = 0;
    float Mesh_PostProcessing_PartialEdgeThreshold = 0;
    float Mesh_PostProcessing_SingularPointThreshold = 0;
    float Mesh_PostProcessing_NormalEdgeThreshold = 0;
    float Mesh_PostProcessing_LengthFactor = 0;
    float Mesh_PostProcessing_AdjacencyEpsilon = 0;
    uint32_t Mesh_PostProcessing_Optimize = 0;
};

struct TQMX_ShaderMaskData {
    TQMX_Bitmap* Image = nullptr;
    QString ImageDirect;
    float ImageAspectRatio = 0;
    int32_t ImageTextureSize_Square = 0;
    int32_t ImageTextureSizeX = 0;
    int32_t ImageTextureSizeY = 0;
    int32_t ImageMipmapCount = 0;
    bool VideoPlayback = false;
    bool RenderTarget = false;
    bool Cubemap = false;
    DXGI_FORMAT Format = 0;
};

// A value record copied as a whole; the object references in it are not
// owned. Per-level arrays are indexed by texture level (0 = the image,
// 1 and 2 = masks).
struct TQMX_D3D_ImageValues {
    template <typename T>
    using PerLevel = std::array<T, 3>;

    TLoadObjectStatistics* Statistics_Pointer = nullptr;
    TMirevoObjectLayoutType LayoutType = mrvltImage;
    QString ThreeDeeModelFile;
    bool ThreeDeeModelLoadOwnTextures = false;
    bool ThreeDeeModelAutoScale = false;
    TQMXTexCalcOpArray ThreeDeeModelTexCalcOp{};
    PerLevel<bool> ThreeDeeModelAutoCorrectTexCoords{};
    TMesh_PostProcessing_Options Mesh_PostProcessingData;
    TQMX_SurfaceFontType SurfaceFontType = sft2DTexture;
    int32_t SurfaceFontScalingType = 0;
    TQMX_SurfaceFontAlignment_X SurfaceFontTextAlignment_X = sfaxLeftAligned;
    TQMX_SurfaceFontAlignment_Y SurfaceFontTextAlignment_Y = sfayTopAligned;
    float SurfaceFontDeviation = 0;
    float SurfaceFont3DDepth = 0;
    bool SurfaceFontCharactersOnly = false;
    QString SurfaceFontName;
    int32_t SurfaceFontHeight = 0;  // 0: no text
    TFontPitch SurfaceFontPitch = fpDefault;
    TFontStyles SurfaceFontStyle = 0;
    QString SurfaceFont_Text;  // compared case-sensitively
    QString SurfaceFont_TextSourceFileNameURL;
    bool SurfaceFont_ParserEnabled = false;
    bool SurfaceFont_XMLParserEnabled = false;
    QString SurfaceFont_XMLTagList;
    float SurfaceFont_MaxLineWidth = 0;
    float SurfaceFont_LineSpacing = 0;
    float SurfaceFont_CharacterSpacing = 0;
    float SurfaceFont_BlankSpacing = 0;
    bool LoadThumbnail = false;
    TModifierImageSource Appearance = misVertexPos;
    int32_t NumSubQuadersPerTextureX = 0;
    int32_t NumSubQuadersPerTextureY = 0;
    TQMX_MultiheadVisibility MultiheadVisibility = mvBothEyes;
    TQMX_Bitmap* ZImage = nullptr;
    PerLevel<int32_t> TextureFromAnotherObject_Address{};
    PerLevel<int32_t> TextureFromAnotherObject_TextureLevel{};
    PerLevel<DXGI_FORMAT> TextureFormat{};
    PerLevel<TQMX_Bitmap*> Image{};
    PerLevel<QString> ImageDirect;
    PerLevel<float> ImageAspectRatio{};
    PerLevel<int32_t> ImageTextureSize_Square{};
    PerLevel<int32_t> ImageTextureSizeX{};
    PerLevel<int32_t> ImageTextureSizeY{};
    PerLevel<int32_t> ImageMipmapCount{};
    bool ImageBordered = false;
    float ImageWorldAspectRatio = 0;
    bool ImageTouchFromOutside = false;
    int32_t ImageRendertargetNonSquare_Width = 0;
    int32_t ImageRendertargetNonSquare_Height = 0;
    bool ImageRenderTarget_DefaultSize = false;
    bool ImageRenderTarget_BackbufferSize = false;
    std::array<bool, 2> MaskRenderTargetHasImageTexSize{};  // mask levels 1 and 2
    PerLevel<bool> VideoPlayback{};
    PerLevel<bool> RenderTarget{};
    PerLevel<int32_t> RenderTarget_AntiAliasingType{};
    PerLevel<DXGI_FORMAT> RenderTarget_MotionBlurTextureFormat{};
    PerLevel<DXGI_FORMAT> RenderTarget_DepthBufferFormat{};
    TQMX_StreamingMediaDataObject* StreamingMediaDataObject_PTR = nullptr;
    uint8_t CurvilinearProjection = 0;
    QString ShaderFile;
    QString ShaderTechniqueToUse;
    TQMX_RendertargettextureData ShaderRendertargetData;
    std::vector<TQMX_ShaderMaskData> ShaderMasks;
    bool ShaderLightShadowMap_Load2DMap = false;
    bool ShaderLightShadowMap_LoadCubeMap = false;
    TQMX_RendertargettextureData ShaderLightShadowMap_Data;
    PerLevel<bool> Stereo3DSwappedEyes{};
    // Keeps the bitmaps named above (levels, shader masks, Z-image) alive
    // while any copy of the record exists: a document the main thread lets
    // go (a level rebound to another file) frees only its own share, and
    // the object and its loader still use the bitmap they were handed. A
    // caller that owns its bitmaps for longer leaves it empty. Not compared.
    std::vector<std::shared_ptr<const TQMX_Bitmap>> HeldBitmaps;
};

// The nil values record: everything zero, nil, empty or false, except per
// level one mip level, square size 1 and B8G8R8A8_UNORM, and the shader and
// shadow-map render-target data of the back buffer's size.
extern const TQMX_D3D_ImageValues EmptyImageValues;

// Equality of two records, in the order the comparison checks them; the
// option leaves out what does not need a reload (never set by this layer).
bool ImageValues_SameDataAs(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B,
                            bool OnlyCompareReloadRelevantComponents);
// The video data: the three video flags and the media objects.
bool ImageValues_SameVideoData(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B,
                               bool OnlyCompareReloadRelevantComponents);
// Both comparisons: what the scene objects call equal.
bool ImageValues_Equal(const TQMX_D3D_ImageValues& A, const TQMX_D3D_ImageValues& B);
