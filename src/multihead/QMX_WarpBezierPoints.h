#pragma once
// The editable curves of warps and soft-edge masks: point records and the two
// point sets that own them.
//
// Coordinate spaces: screen space (the default warp screen is the unit square
// centred on the origin, y up), factor space (x 0..1 left to right, y 0..1
// top to bottom; screen (x, y) is factor (x + 0.5, 0.5 - y)) and texture
// space (u 0..1 left to right, v 0..1 top to bottom).

#include "renderer_foundation/QMX_Renderer_Math.h"

#include <array>
#include <cstdint>

enum TQMX_WarpPointType : int32_t {
    wptTopLeft,
    wptTopRight,
    wptBottomRight,
    wptBottomLeft,
    wptPointInLine,
    wptAdditionalPoint
};
enum TQMX_WarpPointSelectionType : int32_t {
    wptPosition,
    wptCVPrev,
    wptCVNext,
    wptDestPosition,
    wptLeftAncor,
    wptRightAncor,
    wptTopAncor,
    wptBottomAncor
};
enum TQMX_WarpAdditionalPointCalcType : int32_t { wapctLinear, wapctSmooth };
enum TQMX_SoftedgeMaskPointType : int32_t { mptStart, mptEnd, mptPointInLine, mptAdditionalPoint };
enum TQMX_SoftedgeMaskPointSelectionType : int32_t {
    mptPosition,
    mptCVPrev,
    mptCVNext,
    mptDestPosition,
    mptLeftAncor,
    mptRightAncor,
    mptTopAncor,
    mptBottomAncor
};
enum TQMX_SoftedgeMaskAdditionalPointCalcType : int32_t { mapctLinear, mapctSmooth };
enum TQMX_MeshCalcType : int32_t { mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted };

class TQMX_WarpConfiguration;
class TQMX_SoftedgeMaskConfiguration;
struct TQMX_WarpBezierTexPoint;

// The fields of a point on a line (corners and in-line points) and of an
// additional point; a record carries both, each kind uses its own.
struct TQMX_BezierLinePointFields {
    float SourceFactor = 0;                             // the point's parameter on its line, 0 for corners
    TD3DXVECTOR3 ControlVectorPrev, ControlVectorNext;  // tangents along the line
    bool ControlVectorsRelative = false;
    bool ControlVectorsSameLength = false;
    bool ControlVectorPrevLengthFixed = false;
    bool ControlVectorNextLengthFixed = false;
    bool ControlVectorPrevLengthLinear = false;
    bool ControlVectorNextLengthLinear = false;
    float ControlVectorPrevLength = 0, ControlVectorNextLength = 0;
    TD3DXVECTOR3 MouseControlVectorPrev, MouseControlVectorNext;  // derived handles
    // Additional points: the factor-space bounds of their influence and the
    // derived handles.
    float TopAncor = 0, LeftAncor = 0, BottomAncor = 0, RightAncor = 0;
    TD3DXVECTOR3 MouseControlVectorSource, MouseControlVectorDest, MouseControlVectorTopAncor,
        MouseControlVectorLeftAncor, MouseControlVectorBottomAncor, MouseControlVectorRightAncor;
};

struct TQMX_WarpBezierPoint : TQMX_BezierLinePointFields {
    TQMX_WarpPointType PointType = wptTopLeft;
    TD3DXVECTOR3 SourcePosition;
    TD3DXVECTOR3 DestPosition;  // screen space on lines, factor space for additional points
    TQMX_WarpBezierPoint* PrevPoint = nullptr;
    TQMX_WarpBezierPoint* NextPoint = nullptr;
    TQMX_WarpBezierTexPoint* AssignedWarpTexPoint = nullptr;  // corners only
    std::array<bool, 8> MouseOver{};                          // by TQMX_WarpPointSelectionType
    TQMX_WarpAdditionalPointCalcType CalcType = wapctLinear;
    bool IsInLine() const { return PointType == wptPointInLine; }
};

// The texture coordinate of one warp corner (DestPosition) with its tangents.
struct TQMX_WarpBezierTexPoint {
    TD3DXVECTOR3 SourcePosition, DestPosition, ControlVectorPrev, ControlVectorNext;
    bool ControlVectorPrevLengthFixed = false;
    bool ControlVectorNextLengthFixed = false;
    bool ControlVectorPrevLengthLinear = false;
    bool ControlVectorNextLengthLinear = false;
    float ControlVectorPrevLength = 0, ControlVectorNextLength = 0;
    TQMX_WarpBezierTexPoint* PrevPoint = nullptr;
    TQMX_WarpBezierTexPoint* NextPoint = nullptr;
    TQMX_WarpBezierPoint* AssignedWarpPoint = nullptr;
    TD3DXVECTOR3 PaintVectorSource, MouseControlVectorDest, MouseControlVectorPrev, MouseControlVectorNext;
};

struct TQMX_SoftedgeMaskBezierPoint : TQMX_BezierLinePointFields {
    TQMX_SoftedgeMaskPointType PointType = mptStart;
    TD3DXVECTOR3 SourcePosition;
    TD3DXVECTOR3 DestPosition;
    TQMX_SoftedgeMaskAdditionalPointCalcType CalcType = mapctLinear;
    TQMX_SoftedgeMaskBezierPoint* PrevPoint = nullptr;
    TQMX_SoftedgeMaskBezierPoint* NextPoint = nullptr;
    std::array<bool, 8> MouseOver{};  // by TQMX_SoftedgeMaskPointSelectionType
    bool IsInLine() const { return PointType == mptPointInLine; }
};

// The four border lines and four texture corners of a warp. The corners
// begin the lines that leave them clockwise (TopLine: top-left, RightLine:
// top-right, BottomLine: bottom-right, LeftLine: bottom-left) and form one
// closed ring through NextPoint / PrevPoint with the in-line points between
// them, in ascending SourceFactor per line. In-line and additional points are
// heap records owned by the screen; additional points form their own
// nil-terminated list in creation order.
class TQMX_WarpBezierScreen {
public:
    explicit TQMX_WarpBezierScreen(TQMX_WarpConfiguration* AssignedWarpConfiguration);
    virtual ~TQMX_WarpBezierScreen();
    TQMX_WarpBezierScreen(const TQMX_WarpBezierScreen&) = delete;
    TQMX_WarpBezierScreen& operator=(const TQMX_WarpBezierScreen&) = delete;

    // Frees in-line and additional points and sets the defaults again.
    void ClearPoints();
    void ResetTopLeftPoint();
    void ResetTopRightPoint();
    void ResetBottomRightPoint();
    void ResetBottomLeftPoint();
    // Dest restores source and destination, Prev / Next the tangent,
    // Settings the four flags; the lengths stay.
    // Whether all four texture corners hold what their reset gives
    // (position bit for bit, tangents within 0.000001).
    bool TexCornersAtReset() const;
    void ResetTopLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetTopRightTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetBottomRightTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetBottomLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    // One sorting pass over the line that starts at Line (see the unit).
    void SortLine(TQMX_WarpBezierPoint* Line);
    // Top, bottom, right, left line.
    void SortPoints();
    // Files belong to the configuration.
    bool Load() { return false; }
    bool Save() { return false; }

    TQMX_WarpConfiguration* FAssignedWarpConfiguration = nullptr;
    TQMX_WarpBezierPoint TopLine, BottomLine, LeftLine, RightLine;
    TQMX_WarpBezierTexPoint TexTopLeft, TexTopRight, TexBottomRight, TexBottomLeft;
    TQMX_WarpBezierPoint* AdditionalPoints = nullptr;

private:
    void FreeOwnedPoints();
};

// The outline of one soft-edge mask channel: StartPoint, the in-line points
// in ascending SourceFactor, EndPoint, back to StartPoint; additional points
// as for the warp.
class TQMX_SoftedgeMaskBezierScreen {
public:
    explicit TQMX_SoftedgeMaskBezierScreen(TQMX_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration);
    virtual ~TQMX_SoftedgeMaskBezierScreen();
    TQMX_SoftedgeMaskBezierScreen(const TQMX_SoftedgeMaskBezierScreen&) = delete;
    TQMX_SoftedgeMaskBezierScreen& operator=(const TQMX_SoftedgeMaskBezierScreen&) = delete;

    // Frees in-line and additional points and sets the default outline (a
    // smoothstep rise from (-0.5, -0.5) to (0.5, 0.5)).
    void ClearPoints();
    void SortLine(TQMX_SoftedgeMaskBezierPoint* Line);
    void SortPoints();
    bool Load() { return false; }
    bool Save() { return false; }

    TQMX_SoftedgeMaskConfiguration* FAssignedSoftedgeMaskConfiguration = nullptr;
    TQMX_SoftedgeMaskBezierPoint StartPoint, EndPoint;
    TQMX_SoftedgeMaskBezierPoint* AdditionalPoints = nullptr;

private:
    void FreeOwnedPoints();
};
