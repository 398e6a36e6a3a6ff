#pragma once
// Names, sizes and conversions of pixel formats (the design's numbered format
// table and the older four-character family), and the names of shader
// variables ("SV[" + number + "]").

#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QString>

#include <cstdint>

using DXGI_FORMAT = int32_t;
using D3DFORMAT = uint32_t;

struct DXGI_RATIONAL {
    uint32_t Numerator = 0;
    uint32_t Denominator = 0;
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The special four-character codes; set by the renderer's start-up.
extern uint32_t FOURCC_NULL, FOURCC_RESZ, FOURCC_INTZ, FOURCC_RAWZ, FOURCC_DF16, FOURCC_DF24;

// Format numbers with a standard name (0..115, 130..132, 189, 190).
bool DXGI_FormatIsNamed(DXGI_FORMAT Format);
QString DXGI_FormatToString(DXGI_FORMAT Format, bool Short);
QString DXGI_FormatName(DXGI_FORMAT Format);
// The format of a standard name without prefix, any letter case; 0 for none.
DXGI_FORMAT DXGI_FormatFromString(const QString& Name);
int DXGI_FormatBitsPerPixel(DXGI_FORMAT Format);
int DXGI_FormatBytesPerPixel(DXGI_FORMAT Format);
// Block-compressed formats (BC1 to BC7) store 4 x 4 pixels per block of 8
// or 16 bytes: their rows are rows of blocks. The bytes of one row of
// Width pixels (whole blocks for those), aligned up to Alignment (1: none),
// and the number of such rows of Height pixels.
bool DXGI_FormatIsBlockCompressed(DXGI_FORMAT Format);
uint64_t DXGI_FormatRowPitch(DXGI_FORMAT Format, uint64_t Width, uint32_t Alignment = 1);
uint32_t DXGI_FormatRowCount(DXGI_FORMAT Format, uint32_t Height);
// Sizes of block-compressed, packed and planar formats; E_FAIL (nothing
// written) for every other format.
HRESULT DXGI_GetSurfaceInfo(int32_t Width, int32_t Height, DXGI_FORMAT Format, uint64_t* NumBytes, uint64_t* RowBytes,
                            uint64_t* NumRows);
D3DFORMAT DXGI_FormatToD3D9(DXGI_FORMAT Format);
DXGI_FORMAT D3D9FormatToDXGI(D3DFORMAT Format);
QString DXGI_RationalToString(const DXGI_RATIONAL& Rational);
QString DXGI_ScanlineOrderToString(int32_t Order);
QString DXGI_ScalingToString(int32_t Scaling);

QString D3DFormatToString(D3DFORMAT Format);
D3DFORMAT D3DFormatFromString(const QString& Name);
float D3DFormatBytesPerPixel(D3DFORMAT Format);

QString ShaderVarName(int Index);
bool ShaderVarIndexFromName(const QString& Name, TQMX_ShaderVarID& Index);
QString ShaderVarValuesToString(const TQMX_Value4& Values, const TQMX_ShaderVarDescr& Descr, bool OnlyNonZero,
                                bool OneDigit, bool WithDescriptions, bool ShowCalcType,
                                TQMX_ShaderVarCalcType CalcType);
