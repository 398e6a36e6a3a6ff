// A video at level 0 of the image object: the texture size from the chosen
// video stream, one colour render target as the level's only tile (the
// video shader converts the frames' colours into it), its mesh, and the
// player of the renderer's video objects manager that draws into it. The
// player starts at the end of a successful load and stops before the
// texture goes (a new load or the unload).
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

using namespace zelgpu;

namespace {

// The stream the player shows: the preferred one, else the first.
TQMX_MediaStreamInfos* imageVideoStreamInfos(TQMX_StreamingMediaDataObject* Obj) {
    TQMX_MediaInformator* informator = Obj ? Obj->MediaInformator() : nullptr;
    // A source not read yet (a project just opened) is read here, on the
    // loader thread, so that its streams are known.
    if (informator && informator->NeedsUpdateData()) Obj->CheckForUpdate();
    if (!informator || informator->VideoStreamCount() <= 0) return nullptr;
    const int preferred = informator->Preferred_VideoStreamIndex();
    return informator->GetVideoStreamInfos(preferred >= 0 && preferred < informator->VideoStreamCount() ? preferred
                                                                                                        : 0);
}

}  // namespace

QSize QMX_VideoTextureSizeForScreen(const QSize& Picture, const QSize& Screen) {
    if (Picture.width() <= 0 || Picture.height() <= 0 || Screen.width() <= 0 || Screen.height() <= 0) return Picture;
    // Enough pixels for the picture filling the screen in either direction.
    const double scale = std::max(double(Screen.width()) / Picture.width(), double(Screen.height()) / Picture.height());
    QSize fitted = Picture;
    if (scale < 1.0)
        fitted = QSize(std::max(1, int(std::lround(Picture.width() * scale))),
                       std::max(1, int(std::lround(Picture.height() * scale))));
    // No side of it shows with more pixels than the screen's longer side
    // holds, however the object is turned: a picture wider than the head
    // is made smaller as a whole, its aspect kept, so that a head showing
    // it whole shows one texel a pixel (a texture squeezed along one side
    // only would be shrunk along the other wherever it is shown).
    const int longest = std::max(Screen.width(), Screen.height());
    const int side = std::max(fitted.width(), fitted.height());
    if (side <= longest) return fitted;
    const double down = double(longest) / side;
    return QSize(std::clamp(int(std::lround(fitted.width() * down)), 1, longest),
                 std::clamp(int(std::lround(fitted.height() * down)), 1, longest));
}

bool TQMX_D3D_Image::loadIsVideo(const TQMX_D3D_ImageValues& V) {
    return V.LayoutType == mrvltImage && V.VideoPlayback[0] && V.StreamingMediaDataObject_PTR != nullptr;
}

void TQMX_D3D_Image::loadVideoTextureSizes(const TQMX_D3D_ImageValues& V) {
    // No tile border: the one texture is the whole frame.
    FImage_TileBorder = 0;
    const int32_t S = V.ImageTextureSize_Square[0];
    int32_t W = 0, H = 0;
    const TQMX_MediaStreamInfos* stream = imageVideoStreamInfos(V.StreamingMediaDataObject_PTR);
    if (S > 1) {
        W = S;
        const double ratio = stream ? stream->FVideoAspectRatio : 0.0;
        H = ratio > 0.01 ? int32_t(std::trunc(S / ratio)) : S;
    } else if (stream) {
        W = stream->FVideoRight;
        H = stream->FVideoBottom;
        // A picture larger than the screen is drawn into a texture of what
        // the screen shows of it, not of its own size.
        FVideoTextureFittedToScreen = QSize();
        if (FAssigned_Renderer) {
            const QSize screen = FAssigned_Renderer->ResultingScreen_Size();
            FVideoPictureSize = QSize(W, H);
            const QSize fitted = QMX_VideoTextureSizeForScreen(QSize(W, H), screen);
            if (fitted != QSize(W, H)) {
                W = fitted.width();
                H = fitted.height();
                FVideoTextureFittedToScreen = screen;
            }
        }
    }
    FImage_TextureSizeX = FImage_TextureUsedSizeX = std::max(W, 1);
    FImage_TextureSizeY = FImage_TextureUsedSizeY = std::max(H, 1);
    if (FAssigned_Renderer && (FImage_TextureSizeX > FAssigned_Renderer->MaxTextureSize() ||
                               FImage_TextureSizeY > FAssigned_Renderer->MaxTextureSize()))
        throw std::runtime_error("video texture size " + std::to_string(FImage_TextureSizeX) + "x" +
                                 std::to_string(FImage_TextureSizeY) + " above the device's limit");
    FImage_NumTexturesX = FImage_NumTexturesY = 1;
    FImage_TexturesCount = 1;
    FImage_Width = FImage_TextureSizeX;
    FImage_Height = FImage_TextureSizeY;
}

bool TQMX_D3D_Image::videoTextureOutgrown() const {
    if (!FAssigned_Renderer || FVideoTextureFittedToScreen.isEmpty() || !FObjectLoaded.load()) return false;
    const QSize screen = FAssigned_Renderer->ResultingScreen_Size();
    if (screen == FVideoTextureFittedToScreen) return false;
    const QSize wanted = QMX_VideoTextureSizeForScreen(FVideoPictureSize, screen);
    // Only a screen that asks for more pixels than the texture holds.
    return wanted.width() > FImage_TextureSizeX || wanted.height() > FImage_TextureSizeY;
}

bool TQMX_D3D_Image::tilesOpaqueNow() const {
    if (FTilesOpaque) return true;
    // A video's one texture: as its player's last frame left it.
    if (!FVideoOnTexture_Player || FImage_Textures.size() != 1 || !FImage_Textures[0] || !FImage_Textures[0]->Texture12)
        return false;
    IVideoObjectsManager* manager = FAssigned_Renderer ? FAssigned_Renderer->VideoObjectsManager() : nullptr;
    return manager && manager->DestinationOpaque(FImage_Textures[0]->Texture12->GPUResource.get());
}

bool TQMX_D3D_Image::loadVideoLevel0(TQMX_D3D_ImageValues& V, bool& Aborted) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TGpuDevice* device = R->D3D12_Device().get();
    if (!device) return false;
    if (!R->RendererInitialized() || loadOutdated()) {
        Aborted = true;
        return false;
    }
    double SX = 1, SY = 1;
    loadMeshScale(V, SX, SY);
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heap.NumDescriptors = QMX_ImageObjectViewsPerTile;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    DXCheckResult(device->CreateDescriptorHeap(heap, FTileViewHeap), false, true,
                  FBasicObjectName + QStringLiteral(".TileViews.CreateDescriptorHeap()"));
    FTileViewIncrement = device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    if (FLoadStepHook) FLoadStepHook("VideoTexture");
    auto tile = makeVideoTexture(FImage_TextureSizeX, FImage_TextureSizeY, QStringLiteral(".T[0:0]"));
    if (!tile) return false;
    FImage_Textures.clear();
    FImage_Textures.push_back(std::move(tile));
    writeTileViews(0);
    FTilesInShaderState = true;
    // The mesh of the one tile: the whole texture.
    const int32_t NX = std::max(V.NumSubQuadersPerTextureX, 1), NY = std::max(V.NumSubQuadersPerTextureY, 1);
    TQMX_ImageMeshContext C;
    C.W = FImage_Width;
    C.H = FImage_Height;
    C.BU = C.BV = 0;
    C.SX = SX;
    C.SY = SY;
    C.Appearance = V.Appearance;
    C.X0 = C.Y0 = 0;
    C.SW = double(FImage_Width) / NX;
    C.SH = double(FImage_Height) / NY;
    C.DU = 1.0 / NX;
    C.DV = 1.0 / NY;
    C.L = 0;
    FMesh.T = 0;
    for (int32_t row = 0; row < NY; ++row)
        for (int32_t column = 0; column < NX; ++column) FMesh.AddSubQuadTriangles(C, column, row);
    for (bool& b : FNeedsToCalcTextureCoords) b = true;
    return FMesh.T == FImage_TriangleListCount;
}

std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::makeVideoTexture(int32_t Width, int32_t Height,
                                                                        const QString& Name) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!R || !R->D3D12_Device()) return nullptr;
    if (Width > R->MaxTextureSize() || Height > R->MaxTextureSize()) {
        RendererLogOrHintText(FBasicObjectName + Name + QStringLiteral(" video texture size ") +
                                  QString::number(Width) + u'x' + QString::number(Height) +
                                  QStringLiteral(" above the device's limit"),
                              true, false);
        return nullptr;
    }
    // A colour render target, so the player's video shader converts the
    // frames into it; it waits in the shader-resource state between frames.
    auto texture = std::make_unique<TQMX_Renderer_Texture>();
    texture->Prepare();
    TGpuResourceDesc desc =
        TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, uint32_t(std::max(Width, 1)), uint32_t(std::max(Height, 1)),
                                1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    DXCheckResult(R->D3D12_CreateOrUpdate_Texture(
                      FBasicObjectName + Name, texture.get(), desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                      nullptr, nullptr, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, nullptr, 0, 0, false),
                  false, true, FBasicObjectName + QStringLiteral(".CreateObjectTexture()"));
    if (!texture->Texture12 || !texture->Texture12->GPUResource) return nullptr;
    ++FObjectTextureCountTotal_Created;
    return texture;
}

bool TQMX_D3D_Image::videoStreamFrame(const TQMX_D3D_ImageValues& V, int32_t& Right, int32_t& Bottom) {
    Right = Bottom = 0;
    const TQMX_MediaStreamInfos* stream = imageVideoStreamInfos(V.StreamingMediaDataObject_PTR);
    if (!stream) return false;
    Right = stream->FVideoRight;
    Bottom = stream->FVideoBottom;
    return true;
}

bool TQMX_D3D_Image::BindVideoPlayers(const TQMX_D3D_ImageValues& V, const TGpuResourcePtr& Texture, int Key) {
    TQMX_StreamingMediaDataObject* obj = V.StreamingMediaDataObject_PTR;
    // 1. Without a media data object nothing happens.
    if (!obj) return true;
    // 2. Media on the live clock plays through a loop-and-playlist player,
    // which the video objects manager does not start for scene objects.
    if (obj->FUseLiveClock) {
        stopVideoPlayers();
        RendererHintText(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr +
                         QStringLiteral("]).BindVideoPlayers: live-clock media start no player"));
        return true;
    }
    // 3. Without a texture a running player stops.
    if (!Texture) {
        stopVideoPlayers();
        return true;
    }
    IVideoObjectsManager* manager = FAssigned_Renderer ? FAssigned_Renderer->VideoObjectsManager() : nullptr;
    if (!manager) return false;
    // A further texture of the load joins the running player (its key: the
    // object's address and the texture's number, far below its size).
    if (Key > 0 && FVideoOnTexture_Player)
        return manager->AddVideoOnTextureDestination(
            FVideoOnTexture_Player, uint64_t(reinterpret_cast<uintptr_t>(this)) + uint64_t(Key), Texture);
    const int address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
    FVideoOnTexture_Player =
        manager->StartVideoOnTexturePlayer(obj, Texture, address, uint64_t(reinterpret_cast<uintptr_t>(this)));
    return FVideoOnTexture_Player != nullptr;
}

void TQMX_D3D_Image::stopVideoPlayers() {
    if (!FVideoOnTexture_Player) return;
    try {
        // Without a manager the players are gone with it.
        IVideoObjectsManager* manager = FAssigned_Renderer ? FAssigned_Renderer->VideoObjectsManager() : nullptr;
        if (manager)
            manager->StopVideoOnTexturePlayer(FVideoOnTexture_Player, true);
        else
            FVideoOnTexture_Player = nullptr;
    } catch (...) {
        FVideoOnTexture_Player = nullptr;
        RendererHintText(QStringLiteral("TQMX_D3D_Image(Address[") + FBasicObjectAddressStr +
                         QStringLiteral("]).StopVideoOnTexturePlayer exception: ") +
                         ExceptionText(std::current_exception()));
    }
}
