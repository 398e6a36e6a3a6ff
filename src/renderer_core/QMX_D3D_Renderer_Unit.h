#pragma once
// Free routines of the renderer unit: the field readers of ';'-separated
// texts, the text form of the colour-management status, the names of the
// per-head warps and soft-edge masks, the snapping of maximum image sizes to
// texture field sizes, moving a window off the monitors the fullscreen
// renderer covers, small colour conversions, and the unit's start-up check of
// the graphics version.

#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_foundation/QMX_D3D_Renderer_AdapterInfos.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The next number field of Str: leading characters up to the first of
// "+,-.;" or a digit are dropped, then the text before the next ';' is taken
// (with the ';' deleted from Str). Without a ';' the answer is empty and Str
// keeps the rest.
QString ExtractNextNumberStr(QString& Str);
// The same without dropping leading characters.
QString ExtractNextStr(QString& Str);

// The mode's ordinal and the 23 values, each followed by ';' ("3;0;0;...;").
QString ColormanagementShaderStatusToString(const TQMX_ColormanagementShaderStatus& Status);
// Reads that form back; a field that is no number throws EConvertError
// (the fields before it are kept in Status).
void StringToColormanagementShaderStatus(const QString& Text, TQMX_ColormanagementShaderStatus& Status);
TQMX_ColormanagementShaderStatus StringToColormanagementShaderStatus(const QString& Text);

// "Warp H" + head, "Mask H" + head + "_" + area ("Mask H2_Left").
QString WarpNameForHead(int Head);
QString SoftedgeMaskNameForHead(int Head, TQMX_ViewportSoftedgeArea Area);

// The visual output manager's default of its always-on sleep time.
int RenderSleepTime_Always_Default();

// The texture field sizes the project settings offer for images: entry 0
// is the source size (1), entry n is 2^n.
struct TQMX_TextureSizeTableEntry {
    int Size;
    QString Text;
};
constexpr int cTextureSizeTableCount = 15;
const std::array<TQMX_TextureSizeTableEntry, cTextureSizeTableCount>& TextureSizeTable();

// Steps Size to the next multiple of the field size of table entry Index
// (less a border: 8 for block-compressed formats, else 2; at least 4) below
// it, or with StepUp above it (65535 when that passes Limit). TextureFormat
// is the format the renderer gives such images (0 without a renderer). The
// result lies in 1..65535.
void SnapImageSizeToTextureFieldSize(int Index, DXGI_FORMAT TextureFormat, bool StepUp, int Limit, int& Size);

// Moves Rect from the first rendered monitor it overlaps onto the last
// monitor the renderer does not draw on, scaled between their work areas and
// kept inside the target's work area; unchanged when there is no such pair.
QRect MoveRectOffRenderedMonitor(const QRect& Rect, const std::vector<TQMX_MonitorInfo>& Monitors,
                                 const std::function<bool(int Monitor)>& MonitorIsRendered);

// The doublings from 1 until the value reaches n (0 for n <= 1).
int CeilLog2(int64_t n);

TD3DCOLORVALUE MakeD3DColorValue(float r, float g, float b, float a);
// 32-bit ARGB to components of 0..1, and back (clamped, rounded).
TD3DCOLORVALUE ARGBToD3DColorValue(uint32_t ARGB);
uint32_t D3DColorValueToARGB(const TD3DCOLORVALUE& Color);

// The renderer unit's start-up: the program needs this graphics version
// (Vulkan 1.3, packed as DirectXVersion_Get packs it).
constexpr uint32_t cQMX_RequiredGraphicsVersion = 0x010300;
struct TQMX_RendererUnitStartupFailure {
    QString Text;
    QString Caption;
};
// Checks a version query's answer: true when the program may go on,
// otherwise the message that ends it.
bool QMX_D3D_Renderer_CheckGraphicsVersion(HRESULT QueryResult, uint32_t Number, const QString& VersionText,
                                           TQMX_RendererUnitStartupFailure& Failure);
// Once per process (until the stop): asks this machine's version and checks
// it. The caller ends the program on false.
bool QMX_D3D_Renderer_UnitStartup(TQMX_RendererUnitStartupFailure& Failure);
// The same with the answer of a version query asked before (DirectXVersion_Get
// on the thread that loaded the driver): the check makes no instance itself.
bool QMX_D3D_Renderer_UnitStartup(HRESULT QueryResult, uint32_t Number, const QString& VersionText,
                                  TQMX_RendererUnitStartupFailure& Failure);
void QMX_D3D_Renderer_UnitShutdown();
