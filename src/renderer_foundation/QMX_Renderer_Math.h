#pragma once
// Vectors, 4x4 matrices, colours and the four-value records of shader
// variables. Points are row vectors multiplied from the left; translation sits
// in _41, _42, _43; angles are radians. Two conventions of their own that the
// callers rely on: D3D_MatrixMultiply(A, B) is B x A, and the rotation
// matrices turn row vectors the other way round (transposed).

#include <QString>

#include <cstdint>

struct TD3DXVECTOR2 {
    float x = 0, y = 0;
};
struct TD3DXVECTOR3 {
    float x = 0, y = 0, z = 0;
};
struct TD3DXVECTOR4 {
    float x = 0, y = 0, z = 0, w = 0;
};
struct TD3DCOLORVALUE {
    float r = 0, g = 0, b = 0, a = 0;
};

// Stored row by row: m[row][column], _11 = m[0][0], _43 = m[3][2].
struct TD3DXMATRIX {
    float m[4][4] = {};
    float& operator()(int Row, int Col) { return m[Row][Col]; }
    float operator()(int Row, int Col) const { return m[Row][Col]; }
};

enum TQMX_ShaderVarType : uint8_t { svtVector = 0, svtColor = 1 };
enum TQMX_ShaderVarCalcType : uint8_t { svctAdd = 0, svctMultiplicate = 1 };

// 16 bytes read through overlapping views.
union TQMX_Value4 {
    float Float[4];
    int32_t Int[4];
    uint32_t UInt[4];
    int32_t Bool[4];
    struct {
        float x, y, z, w;
    };
    struct {
        float r, g, b, a;
    };
    TD3DXVECTOR4 Vector4;
    TD3DXVECTOR3 Vector3;
    TD3DXVECTOR2 Vector2;
    TD3DCOLORVALUE Color;
    TQMX_Value4() : Float{0, 0, 0, 0} {}
    TQMX_Value4(float X, float Y, float Z, float W) : Float{X, Y, Z, W} {}
};
static_assert(sizeof(TQMX_Value4) == 16);

// The view matrix of the default camera; filled by the renderer's start-up.
extern TD3DXMATRIX DefaultViewMatrix;

// Vectors
TD3DXVECTOR3 D3D_Vector3(float x, float y, float z);
TD3DXVECTOR3 D3D_Vec3Add(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B);
TD3DXVECTOR3 D3D_Vec3Subtract(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B);
TD3DXVECTOR3 D3D_Vec3Scale(const TD3DXVECTOR3& A, float s);
TD3DXVECTOR3 D3D_Vec3Divide(const TD3DXVECTOR3& A, float s);
float D3D_Vec3Length(const TD3DXVECTOR3& A);
// A / length(A); a zero vector gives NaN components (callers pass none).
TD3DXVECTOR3 D3D_Vec3Normalize(const TD3DXVECTOR3& A);
float D3D_Vec3Dot(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B);
// A + t (B - A).
TD3DXVECTOR3 D3D_Vec3Lerp(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B, float t);
// The cubic Hermite curve from V1 (tangent T1) to V2 (tangent T2) at s:
// (2s^3 - 3s^2 + 1) V1 + (s^3 - 2s^2 + s) T1 + (-2s^3 + 3s^2) V2 + (s^3 - s^2) T2.
TD3DXVECTOR3 D3D_Vec3Hermite(const TD3DXVECTOR3& V1, const TD3DXVECTOR3& T1, const TD3DXVECTOR3& V2,
                             const TD3DXVECTOR3& T2, float s);
TD3DXVECTOR3 D3D_Vec3Cross(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B);
// (V, 1) x M, first three components, no division by w.
TD3DXVECTOR3 D3D_Vec3TransformAffine(const TD3DXVECTOR3& V, const TD3DXMATRIX& M);

// Matrices
TD3DXMATRIX D3D_MatrixIdentity();
// B x A (the second argument times the first).
TD3DXMATRIX D3D_MatrixMultiply(const TD3DXMATRIX& A, const TD3DXMATRIX& B);
TD3DXMATRIX D3D_MatrixScaling(float sx, float sy, float sz);
TD3DXMATRIX D3D_MatrixTranslation(float tx, float ty, float tz);
TD3DXMATRIX D3D_MatrixRotationX(float a);
TD3DXMATRIX D3D_MatrixRotationY(float a);
TD3DXMATRIX D3D_MatrixRotationZ(float a);
TD3DXMATRIX D3D_MatrixLookAtLH(const TD3DXVECTOR3& Eye, const TD3DXVECTOR3& At, const TD3DXVECTOR3& Up, float Roll);
TD3DXMATRIX D3D_MatrixPerspectiveFovLH(float Near, float Far, float FovY, float Aspect);
TD3DXMATRIX D3D_MatrixPerspectiveFovLH_Offset(float Near, float Far, float FovY, float Aspect, float ScaleX,
                                              float ScaleY, float OffsetX, float OffsetY);
// True when the box Min..Max, its points taken as row vectors times
// WorldViewProj, lies in front of the eye and wholly beyond one side plane
// of the clip volume (left, right, top or bottom; on it, or inside it by
// at most a hundred-thousandth of the volume's width: nearer to the edge
// than any pixel's sample of a head narrower than 10,000 pixels). Nothing
// of such a box is rasterised. False otherwise, and for corners at or
// behind the eye or not numbers.
bool D3D_BoxOutsideClipSides(const TD3DXMATRIX& WorldViewProj, const float Min[3], const float Max[3]);
// The general inverse (cofactors); false and M unchanged in Result when M is singular.
bool D3D_MatrixInverse(const TD3DXMATRIX& M, TD3DXMATRIX& Result);
// Angles X, Y, Z (in: the previous ones) with M = Rx(X) x Ry(Y) x Rz(Z).
bool MatrixToEulerAngles(float& X, float& Y, float& Z, const TD3DXMATRIX& M);

// Scalars and colours
float ClampSingle(float Value, float Low, float High);
bool IsNearZero(float Value, float Epsilon);
int MipLevelCount(uint16_t& Levels, uint32_t Width, uint32_t Height);
TD3DXVECTOR2 HaltonJitterOffset(uint64_t FrameIndex);
// Byte 0 = r, 1 = g, 2 = b, 3 = a; each component clamped to 0..1 first.
uint32_t D3DColorValueToColor(const TD3DCOLORVALUE& C);
// Colour as 0x00BBGGRR (alpha byte 3).
TD3DCOLORVALUE ColorToD3DColorValue(uint32_t Color);
// 32-bit ARGB.
TD3DCOLORVALUE D3DColorToD3DColorValue(uint32_t C);

// Four-value records
bool Value4IsEqual(const TQMX_Value4& A, const TQMX_Value4& B);
QString Value4ToString(const TQMX_Value4& V, bool OnlyNonZero, bool OneDigit, bool Labelled, int Kind,
                       bool ShowCalcType, TQMX_ShaderVarCalcType CalcType);
void StringTrimForParsing(QString& Text, bool CutComment);
bool StringToFoatTQMX_Value4(QString& Text, TQMX_Value4& V, QString& ErrorText, const QString& Context);
// Vertices: position at bytes 0..11, texture u, v at bytes 24 and 28.
void TriangleTangentFrame(const void* V0, const void* V1, const void* V2, TD3DXVECTOR3& Normal, TD3DXVECTOR3& Tangent,
                          TD3DXVECTOR3& Bitangent);
