#pragma once
// The on-screen overlay drawn over the frame: status texts, the information
// block and the viewport outline. The texts are written with the renderer's
// 2D information font (InfoStr_QMXFont, the scene objects' surface font
// handed in by src/app); without one the texts are only kept
// (OverlayTexts). The outline is drawn as one-pixel lines.

#include "platform/gpu/ZelGpu.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class TQMX_D3D_Renderer;

// Where a 2D text is drawn: the frame's list, the bound target's view and
// format, the viewport in pixels and the back buffer the frame renders into.
struct TQMX_Renderer_TextTarget {
    zelgpu::TGpuGraphicsCommandList* List = nullptr;
    zelgpu::TGpuCpuDescriptorHandle View{};
    zelgpu::TGpuFormat Format = zelgpu::GPU_FORMAT_UNKNOWN;
    zelgpu::TGpuViewport Viewport{};
    uint32_t BackBufferIndex = 0;
};

// The 2D font the renderer writes its texts with (the design's
// TQMX_SurfaceFont of type "2D Texture"). Its methods are called on the
// thread that initialises the device (InitDeviceObjects, with the render
// thread parked) and on the render thread (DrawText).
class TQMX_Renderer_InfoFont {
public:
    virtual ~TQMX_Renderer_InfoFont() = default;
    // Builds the alphabet of Letters for the renderer's device.
    virtual zelgpu::HRESULT InitDeviceObjects(TQMX_D3D_Renderer& Renderer, const QString& Letters) = 0;
    virtual zelgpu::HRESULT DeleteDeviceObjects() = 0;
    virtual bool Initialized() = 0;
    // Draws Text at (sx, sy) pixels of the target in Color (ARGB); flag 1
    // centres it horizontally in the viewport, flag 2 vertically.
    virtual zelgpu::HRESULT DrawText(const TQMX_Renderer_TextTarget& Target, float sx, float sy, uint32_t Color,
                                     const QString& Text, uint32_t Flags) = 0;
    // The extent of the last text drawn (its last line not counted in the
    // height) and the height of one line, in pixels.
    virtual float LastTextWidth() = 0;
    virtual float LastTextHeight() = 0;
    virtual float LineHeightPixels() = 0;
};

// The letters the information font is built for.
QString Overlay_InfoFontLetters();

class TQMX_TransferBitmap;

// The logo bitmap (the design's TQMX_Bitmap with the logo's preparation
// settings: the program's bitmap resources "BM_MIREVO_LOGO" and
// "BM_MIREVO_LOGO_ALPHAMAP", at most 256 x 256, alpha from the alpha map's
// red channel, B8G8R8A8), handed in by src/app. Used where the device is
// initialised.
class TQMX_Renderer_LogoBitmap {
public:
    virtual ~TQMX_Renderer_LogoBitmap() = default;
    // Prepares the image from its sources (a prepared one is kept); false
    // when it cannot be had, with the reason in ErrorText.
    virtual bool Prepare(QString& ErrorText) = 0;
    // The image's size without its border.
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    // The upload blocks of the image, between enter and leave.
    virtual bool EnterImageAccessArea() = 0;
    virtual void LeaveImageAccessArea() = 0;
    virtual TQMX_TransferBitmap* TransferSource() = 0;
};

// Builds the overlay of the frame and draws it onto the target (Width x
// Height, bound through TargetView) on the frame's command list.
void Overlay_Compose(TQMX_D3D_Renderer& R, zelgpu::TGpuGraphicsCommandList* List,
                     zelgpu::TGpuCpuDescriptorHandle TargetView, uint32_t Width, uint32_t Height,
                     zelgpu::TGpuFormat Format = zelgpu::GPU_FORMAT_UNKNOWN);
// Whether the overlay Overlay_Compose would draw now stays as it is while
// the mixed-in Key stays (the heads' IDs and borders of a windowed
// multi-head output); false when it may change by itself (information mode,
// status, parameter, volume and speed texts, a head's blinking description,
// the logo fade).
bool Overlay_IsStill(TQMX_D3D_Renderer& R, uint64_t& Key);
// The overlay's freeze text for the information block (empty while no
// freeze is in progress).
QString Overlay_FreezeText(const TQMX_D3D_Renderer& R);

// The logo fade at NowMS (the frame's begin, ms): a FadeOut of 0 starts a
// fade (bright from 1 s after now, dark again 10 s after now), reaching
// FadeOut ends it (-1). The factor of the logo's colour (0..1), or -1 while
// no fade runs.
float Overlay_LogoFade(int64_t& FadeIn, int64_t& FadeOut, int64_t NowMS);

// What the stereo driver reports for the stereo text of information mode.
struct TQMX_Overlay_StereoDriverState {
    bool Initialized = false;
    bool DirectMode = false;
    bool StereoOn = false;
    char Eye = 'M';  // 'R', 'L' or 'M' (mono)
    float ActiveConvergence = 0, ActiveSeparation = 0;
    // The rendered preset uses the driver's eye settings.
    bool UseDriverEyeSettings = false;
    float DriverConvergence = 0, DriverEyeSeparation = 0, DriverSeparationPercentage = 0;
    float Convergence = 0, EyeSeparation = 0, SeparationPercentage = 0;
    // The multi-GPU query and its groups.
    bool SLIQueried = false;
    int32_t MaxGroups = 0, UsedGroups = 0, CurrentGroup = 0, NextGroup = 0, PreviousGroup = 0;
    bool NewGroup = false;
};
// The stereo text (empty while the driver is not initialised).
QString Overlay_StereoText(const TQMX_Overlay_StereoDriverState& S);

// What the scene objects counted while drawing one frame.
struct TQMX_Overlay_FrameCounts {
    int32_t Objects = 0, Triangles = 0, Textures = 0, Modifications = 0, MaskCalculations = 0, NormalCalculations = 0,
            SortedTriangles = 0, LitTriangles = 0, Lights = 0, Statebuffers = 0, Vertexbuffers = 0, CamerasOrViews = 0;
};

// The counts the scene objects add to while they draw a frame (from any
// thread); the render thread resets them at the frame's begin.
struct TQMX_Overlay_FrameCounters {
    std::atomic<int32_t> Objects{0}, Triangles{0}, Textures{0}, Modifications{0}, MaskCalculations{0},
        NormalCalculations{0}, SortedTriangles{0}, LitTriangles{0}, Lights{0}, Statebuffers{0}, Vertexbuffers{0},
        CamerasOrViews{0};
    void Reset();
    TQMX_Overlay_FrameCounts Snapshot() const;
};

// What the information block of one head is made of.
struct TQMX_Overlay_InfoBlock {
    // The head line ("Head[i] preset [ID: n](description)") when the block
    // starts with one, else empty; the warp text follows it (or the frame
    // line without a head line).
    QString HeadLine;
    QString WarpText;
    QString PositionText;
    double Rate = 1;
    uint64_t FrameNr = 0;
    // The renderer and screen section.
    QString BaseInformations;
    QString ScreenText;  // "Fullscreen: <mode>" or "Windowed: WxH"
    QString HeadSize;    // the head's "WxH" when it differs from the screen's, else empty
    QString AspectText;
    QString StereoText;
    float AverageFPS = 0, MinFPS = 0, MaxFPS = 0;
    QString UPSText;  // the main pass rate; empty without a main window
    QString TimeForNextFrame;
    QString MemoryText;
    int32_t Brightness = 255;
    bool Multihead = false;
    float SoftedgeMaskBrightness = 0;
    int32_t SoftedgeCenterBrightness = 0;
    // The statistics section.
    TQMX_Overlay_FrameCounts Counts;
    QString DrawOrderList, RendertargetsSet, RendertargetsUnfilled, RendertargetsUnCleared, RendertargetsBlurred;
    QString PrepareFrameTime;
    int64_t SceneMicros = 0, FrameMicros = 0;
    bool RasterSync = false;
    int32_t RasterOffset = 0, ScanLine = 0;
    bool InVerticalBlank = false;
    // The loading section.
    QString LoadingTexture;
    int32_t ObjectsToLoad = 0;
    float BlendOutAlpha = 0;
    int64_t BlendOutMS = 0;
    QString FreezeText;
    QString FreeCameras;
    int32_t UserCameraAddress = -1;  // -1: no user-controlled camera
};
// The block's three sections and the whole block as written on a head.
QString Overlay_InfoStr(const TQMX_Overlay_InfoBlock& B);
QString Overlay_InfosStringHelper(const TQMX_Overlay_InfoBlock& B);
QString Overlay_InfoStrLoading(const TQMX_Overlay_InfoBlock& B);
QString Overlay_InformationBlock(const TQMX_Overlay_InfoBlock& B);
// "Speed: " and the rate with up to four decimals.
QString Overlay_SpeedText(double Rate);
