// What an object device hands its scene object for a load-object command:
// the levels' aspect ratios and the image values.

#include "visual/Mirevo_Devices.h"

#include "media/QMX_StreamingMediaDataObject.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "scene/QMX_Bitmap_Class.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// --- the scene object -------------------------------------------------------------------

namespace {
// The prepared bitmap's aspect ratio (its size while its stream data has none).
double mirevoBitmapAspect(const TQMX_Bitmap* Bitmap, bool Original) {
    // Without a bitmap the answer is 0, which the callers in this file carry on as "no ratio
    // known".
    if (!Bitmap) return 0.0;
    // Shader masks and level 0 ask for the current ratio, levels 1 and 2 for the original one.
    const double stored = Original ? Bitmap->OriginalAspectRatio() : Bitmap->AspectRatio();
    if (stored > 0) return stored;
    // A bitmap of 1920 by 1080 gives about 1.78. The test of the height keeps the division from
    // running on zero.
    return Bitmap->Height() > 0 ? double(Bitmap->Width()) / double(Bitmap->Height()) : 0.0;
}
}  // namespace

// Works out one ratio for each image level and one for each shader mask, the latter in the order
// of the command's masks. Level 0 has to come first, because a mask of the type "of image" reads
// Levels[0]. A result can be 0 when nothing tells a ratio; MirevoImageValuesOfCommand decides what
// stands in for it.
void MirevoLevelAspectRatios(const TMirevoObjectLoadObjectCommand& Command, double BackbufferAspectRatio,
                             const TMirevo_GlobalDeviceSettingsValues* GlobalSettings, float (&Levels)[3],
                             std::vector<float>& ShaderMasks) {
    // Stands in when the caller passes no settings. Being static, it is built once and outlives
    // the reference taken below.
    static const TMirevo_GlobalDeviceSettingsValues defaults;
    const TMirevo_GlobalDeviceSettingsValues& settings = GlobalSettings ? *GlobalSettings : defaults;
    // Level 0 and the masks number their types differently: 1 means the world's ratio for level 0,
    // but the ratio of level 0 for a mask. A stored type must therefore be read with the
    // enumeration of its own level.
    enum { iartOriginal, iartOfWorldBase, iartQuadratic, iartUserDefined };
    enum { martOriginal, martOfImage, martOfWorldBase, martQuadratic, martUserDefined };
    const auto& levels = Command.ImageData();
    const double world = Command.ImageWorldAspectRatio();
    const TQMX_StreamingMediaDataObject* stream = Command.StreamingMediaDataObject();
    // The command has one stream for its levels and masks. 0 means that there is no stream or that
    // it tells no ratio yet.
    const double videoAspect = stream ? stream->VideoAspectRatio() : 0.0;
    // Level 0.
    const TMirevoObjectLoadObject_ImageLevelData& l0 = levels[0];
    double a = 0.0;
    // The first three cases take their ratio without looking at the content. The default branch
    // serves iartOriginal and unknown numbers, and there the order of the tests decides: video
    // comes before render target, render target before bitmap, bitmap before the stored ratio.
    switch (l0.ImageAspectRatioType) {
        case iartOfWorldBase:
            a = world;
            break;
        case iartQuadratic:
            a = 1.0;
            break;
        case iartUserDefined:
            a = l0.ImageAspectRatio;
            break;
        default:
            // The video's ratio is taken even while it is 0. The 0 must stay visible, since
            // MirevoImageValuesOfCommand passes it on for a playing level 0 instead of replacing
            // it by 1.
            if (Command.GetVideoPlayback(0)) {
                a = videoAspect;
            } else if (l0.RenderTarget && l0.RenderTarget_DefaultSize && BackbufferAspectRatio > 0) {
                // The configured size counts only if the settings do not follow the backbuffer and
                // both sides are at least 1. A setting of 1280 by 720 then gives about 1.78, while
                // 1280 by 0 falls back to the backbuffer's ratio.
                a = settings.FDEF_RendertargetSize_OfBackbuffer || settings.FDEF_RendertargetSize_Width < 1 ||
                            settings.FDEF_RendertargetSize_Height < 1
                        ? BackbufferAspectRatio
                        : double(settings.FDEF_RendertargetSize_Width) / double(settings.FDEF_RendertargetSize_Height);
            } else if (l0.RenderTarget && l0.RenderTarget_BackbufferSize && BackbufferAspectRatio > 0) {
                a = BackbufferAspectRatio;
            } else if (l0.RenderTarget) {
                // Also reached by a target of default or backbuffer size as long as the
                // backbuffer's ratio is not above 0. A height below 1 gives 0 instead of a
                // division by zero.
                a = Command.FMaxImageHeight >= 1 ? double(Command.FMaxImageWidth) / double(Command.FMaxImageHeight)
                                                 : 0.0;
            } else if (const std::shared_ptr<TQMX_Bitmap> bitmap = Command.ImageBitmap(0)) {
                a = mirevoBitmapAspect(bitmap.get(), false);
            } else if (l0.ImageDirect && !l0.ImageInfos.RGBFileName.isEmpty()) {
                // An image named by its file but without a prepared bitmap is measured by the size
                // in its image infos. With a height of 0 there, the ratio stored in the level is
                // used.
                a = l0.ImageInfos.MaxHeight != 0 ? double(l0.ImageInfos.MaxWidth) / double(l0.ImageInfos.MaxHeight)
                                                 : l0.ImageAspectRatio;
            } else {
                a = l0.ImageAspectRatio;
            }
    }
    Levels[0] = float(a);
    // The masks of levels 1 and 2.
    const auto maskAspect = [&](int32_t Type, double Original, double UserDefined) {
        // With Levels[0] at 1.5, type 1 gives 1.5, type 3 gives 1 and type 4 the user's value.
        // Type 0 and unknown numbers give the original ratio that the caller has worked out.
        switch (Type) {
            case martOfImage:
                return double(Levels[0]);
            case martOfWorldBase:
                return world;
            case martQuadratic:
                return 1.0;
            case martUserDefined:
                return UserDefined;
            default:
                return Original;
        }
    };
    for (int l = 1; l <= 2; ++l) {
        const TMirevoObjectLoadObject_ImageLevelData& d = levels[size_t(l)];
        // The stored ratio is only the starting value: a video with a known ratio replaces it,
        // otherwise a bitmap does. Unlike level 0, a video that tells no ratio yet does not force
        // 0 here.
        double original = d.ImageAspectRatio;
        if (Command.GetVideoPlayback(l) && videoAspect > 0)
            original = videoAspect;
        else if (const std::shared_ptr<TQMX_Bitmap> bitmap = Command.ImageBitmap(l))
            original = mirevoBitmapAspect(bitmap.get(), true);
        // The stored ratio goes in twice, as the possible original and as the user's own value;
        // the type picks between them.
        Levels[l] = float(maskAspect(d.ImageAspectRatioType, original, d.ImageAspectRatio));
    }
    // The shader masks (masks 0 to 2 play the video of their image level).
    ShaderMasks.clear();
    const std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData> masks = Command.ShaderMasksCopy();
    for (size_t m = 0; m < masks.size(); ++m) {
        const TMirevoObjectLoadObject_ShaderMask_ImageData& d = masks[m];
        // A mask starts from a square, not from its stored ratio. The stored one serves as the
        // original only for a directly loaded image with a file name, and as the user's value for
        // type 4.
        double original = 1.0;
        if (m <= 2 && Command.GetVideoPlayback(int(m)) && videoAspect > 0)
            original = videoAspect;
        else if (const std::shared_ptr<TQMX_Bitmap> bitmap = Command.ShaderMaskBitmap(int(m)))
            original = mirevoBitmapAspect(bitmap.get(), false);
        else if (d.ImageDirect && !d.ImageInfos.RGBFileName.isEmpty())
            original = d.ImageAspectRatio;
        // Each mask adds exactly one entry, so position m in ShaderMasks belongs to mask m. The
        // caller depends on that when it looks the ratios up by index.
        ShaderMasks.push_back(float(maskAspect(d.ImageAspectRatioType, original, d.ImageAspectRatio)));
    }
}

// Fills the record anew from the command. Numbers that serve as table indexes, and many that
// become enumerators, are clamped on the way. V.Image holds plain pointers, so each bitmap named
// there is also kept in V.HeldBitmaps; a pointer copied out of the record does not keep its bitmap
// alive.
void MirevoImageValuesOfCommand(const TMirevoObjectLoadObjectCommand* Command, TQMX_D3D_ImageValues& V,
                                double BackbufferAspectRatio,
                                const TMirevo_GlobalDeviceSettingsValues* GlobalSettings) {
    // Nothing of an earlier fill may remain: the mask loop below uses the length of V.ShaderMasks
    // as its running index. With a null command the empty values are the result.
    V = EmptyImageValues;
    if (!Command) return;
    V.LayoutType = TMirevoObjectLayoutType(Command->FLayoutType);
    float ratios[3] = {0, 0, 0};
    std::vector<float> maskRatios;
    MirevoLevelAspectRatios(*Command, BackbufferAspectRatio, GlobalSettings, ratios, maskRatios);
    for (int l = 0; l < 3; ++l) {
        // The record holds what it names: the main thread may let the
        // document go while the object or its loader still uses the bitmap.
        if (std::shared_ptr<TQMX_Bitmap> bitmap = Command->ImageBitmap(l)) {
            // The plain pointer has to be read before the move in the next line, which leaves the
            // shared pointer empty.
            V.Image[size_t(l)] = bitmap.get();
            V.HeldBitmaps.push_back(std::move(bitmap));
        }
        // An index outside the table ends at its nearest entry, so -3 reads the first size and a
        // too large number the last.
        const int index = std::clamp(Command->GetImageTextureSize_Index(l), 0, cTextureSizeTableCount - 1);
        V.ImageTextureSize_Square[size_t(l)] = TextureSizeTable()[size_t(index)].Size;
        // A video level whose stream tells no aspect yet takes its frame's.
        const bool videoWithoutAspect = l == 0 && ratios[0] == 0 && Command->GetVideoPlayback(0);
        // Ratios of 0, 1.5 and 0 become 1, 1.5 and 1 when level 0 plays no video. If it does, its
        // 0 is kept.
        V.ImageAspectRatio[size_t(l)] = ratios[l] > 0 || videoWithoutAspect ? ratios[l] : 1.0f;
    }
    V.ImageWorldAspectRatio = Command->ImageWorldAspectRatio();
    // The technique the object draws with, and its shader render targets.
    V.ShaderFile = Command->ShaderFile();
    V.ShaderTechniqueToUse = Command->FShaderTechniqueToUse;
    V.ShaderRendertargetData = Command->FShaderRendertargetData;
    // A count of 0 or less becomes 1, so that there is at least one sub-quad in each direction.
    V.NumSubQuadersPerTextureX = std::max(Command->NumSubQuadratsPerTextureX(), 1);
    V.NumSubQuadersPerTextureY = std::max(Command->NumSubQuadratsPerTextureY(), 1);
    V.Appearance = TModifierImageSource(std::clamp(Command->ImageForm(), 0, int(ModifierImageSourceCount) - 1));
    // A video level plays the command's media (its player starts with the load).
    for (int l = 0; l < 3; ++l) V.VideoPlayback[size_t(l)] = Command->GetVideoPlayback(l);
    // The shader masks: a bitmap, a render target or a video of the mask's size.
    bool videoMask = false;
    // While a mask is being built, V.ShaderMasks.size() is its index, because the entry is
    // appended only at the end of the pass. An append placed earlier would pair the mask with the
    // next one's bitmap and ratio.
    for (const TMirevoObjectLoadObject_ShaderMask_ImageData& m : Command->ShaderMasksCopy()) {
        TQMX_ShaderMaskData d;
        if (std::shared_ptr<TQMX_Bitmap> bitmap = Command->ShaderMaskBitmap(int(V.ShaderMasks.size()))) {
            d.Image = bitmap.get();
            V.HeldBitmaps.push_back(std::move(bitmap));
        }
        const int index = std::clamp(m.ImageTextureSize_Index, 0, cTextureSizeTableCount - 1);
        d.ImageTextureSize_Square = TextureSizeTable()[size_t(index)].Size;
        d.ImageTextureSizeX = m.ImageTextureSizeX;
        d.ImageTextureSizeY = m.ImageTextureSizeY;
        d.ImageMipmapCount = m.ImageMipmapCount;
        // The ratios come from a separate copy of the mask list, hence the length is tested before
        // the lookup. A missing ratio, or one of 0 or less, becomes 1.
        d.ImageAspectRatio = V.ShaderMasks.size() < maskRatios.size() && maskRatios[V.ShaderMasks.size()] > 0
                                 ? maskRatios[V.ShaderMasks.size()]
                                 : 1.0f;
        d.VideoPlayback = m.VideoPlayback;
        // Video goes before render target: a mask with both flags set is passed on as video only.
        d.RenderTarget = m.RenderTarget && !m.VideoPlayback;
        d.Cubemap = m.Cubemap;
        videoMask = videoMask || d.VideoPlayback;
        V.ShaderMasks.push_back(d);
    }
    // The stream is handed over only if the command streams video and a level or a mask really
    // plays it.
    if (Command->StreamVideo() && (V.VideoPlayback[0] || V.VideoPlayback[1] || V.VideoPlayback[2] || videoMask))
        V.StreamingMediaDataObject_PTR = Command->StreamingMediaDataObject();
    // Render-target levels (not while the level plays video): their format
    // (0: B8G8R8A8), sizes, mip levels, anti-aliasing type, motion-blur and
    // depth formats; level 0's manual size is its texture width and height.
    const auto& levels = Command->ImageData();
    for (size_t l = 0; l < 3; ++l) {
        const TMirevoObjectLoadObject_ImageLevelData& d = levels[l];
        // The level may sample a texture of another object (relative address).
        V.TextureFromAnotherObject_Address[l] = d.TextureFromAnotherObject_Address;
        V.TextureFromAnotherObject_TextureLevel[l] = d.TextureFromAnotherObject_TextureLevel;
        V.RenderTarget[l] = d.RenderTarget && !V.VideoPlayback[l];
        // The texture address and level above are set for each level; the fields below keep their
        // empty values unless the level is a render target.
        if (!V.RenderTarget[l]) continue;
        V.TextureFormat[l] = d.RenderTarget_TextureFormat != 0 ? DXGI_FORMAT(d.RenderTarget_TextureFormat) : 87;
        V.ImageTextureSizeX[l] = d.ImageTextureSizeX;
        V.ImageTextureSizeY[l] = d.ImageTextureSizeY;
        V.ImageMipmapCount[l] = d.ImageMipmapCount;
        V.RenderTarget_AntiAliasingType[l] = std::clamp(d.RenderTarget_AntialiasingType, 0, 2);
        V.RenderTarget_MotionBlurTextureFormat[l] = DXGI_FORMAT(d.RenderTarget_MotionBlurTextureFormat);
        V.RenderTarget_DepthBufferFormat[l] = DXGI_FORMAT(d.RenderTarget_DepthBufferFormat);
    }
    // These four are taken from level 0 outside the loop, so they are filled even if that level is
    // no render target.
    V.ImageRendertargetNonSquare_Width = levels[0].ImageTextureSizeX;
    V.ImageRendertargetNonSquare_Height = levels[0].ImageTextureSizeY;
    V.ImageRenderTarget_DefaultSize = levels[0].RenderTarget_DefaultSize;
    V.ImageRenderTarget_BackbufferSize = levels[0].RenderTarget_BackbufferSize;
    for (int l = 1; l <= 2; ++l)
        V.MaskRenderTargetHasImageTexSize[size_t(l - 1)] = Command->GetMaskRenderTargetHasImageTexSize(l);
    // A text object's font, text and layout; a model object's file and options.
    V.SurfaceFontType = TQMX_SurfaceFontType(std::clamp(Command->FSurfaceFontType, 0, 1));
    V.SurfaceFontScalingType = Command->FSurfaceFontScalingType;
    V.SurfaceFontTextAlignment_X = TQMX_SurfaceFontAlignment_X(std::clamp(Command->FSurfaceFontTextAlignment_X, 0, 2));
    V.SurfaceFontTextAlignment_Y = TQMX_SurfaceFontAlignment_Y(std::clamp(Command->FSurfaceFontTextAlignment_Y, 0, 4));
    V.SurfaceFontDeviation = Command->FSurfaceFontDeviation;
    V.SurfaceFont3DDepth = Command->FSurfaceFont3DDepth;
    V.SurfaceFontCharactersOnly = Command->FSurfaceFontCharactersOnly;
    V.SurfaceFontName = Command->FSurfaceFontName;
    V.SurfaceFontHeight = Command->FSurfaceFontHeight;
    V.SurfaceFontPitch = TFontPitch(Command->FSurfaceFontPitch);
    // Only the lowest four bits are kept as style flags; a stored 19 becomes 3.
    V.SurfaceFontStyle = TFontStyles(Command->FSurfaceFontStyle & 15u);
    V.SurfaceFont_Text = Command->FSurfaceFont_Text;
    V.SurfaceFont_TextSourceFileNameURL = Command->FSurfaceFont_TextSourceFileNameURL;
    V.SurfaceFont_ParserEnabled = Command->FSurfaceFont_ParserEnabled;
    V.SurfaceFont_XMLParserEnabled = Command->FSurfaceFont_XMLParserEnabled;
    V.SurfaceFont_XMLTagList = Command->FSurfaceFont_XMLTagList;
    V.SurfaceFont_MaxLineWidth = Command->FSurfaceFont_MaxLineWidth;
    V.SurfaceFont_LineSpacing = Command->FSurfaceFont_LineSpacing;
    V.SurfaceFont_CharacterSpacing = Command->FSurfaceFont_CharacterSpacing;
    V.SurfaceFont_BlankSpacing = Command->FSurfaceFont_BlankSpacing;
    V.ThreeDeeModelFile = Command->ThreeDeeModelFile();
    V.ThreeDeeModelLoadOwnTextures = Command->FThreeDeeModelLoadOwnTextures;
    V.ThreeDeeModelAutoScale = Command->FThreeDeeModelAutoScale;
    for (int l = 0; l < 3; ++l) {
        V.ThreeDeeModelTexCalcOp[size_t(l)] =
            TQMXTexCalcOp(std::clamp(Command->FThreeDeeModelTexCalcOp[size_t(l)], 0, 3));
        V.ThreeDeeModelAutoCorrectTexCoords[size_t(l)] = Command->FThreeDeeModelAutoCorrectTexCoords[size_t(l)];
    }
}
