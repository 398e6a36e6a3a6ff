#pragma once
// The text renderer of the scene: a font of one of two kinds, chosen when it
// is made. "2D Texture" paints every letter it needs once into an alphabet
// texture (white glyph, dark outline and shadow) and draws texts as
// screen-space quads cut out of it, tinted by the text's colour; the
// renderer writes its on-screen texts with one such font. The letters and
// their cells are kept in a letter list, sorted by code, with a direct
// table by character code beside it.
//
// Fonts are Qt fonts (fontconfig picks the face standing in for a missing
// one); the alphabet is painted with QPainter into a QImage of the
// B, G, R, A byte order the texture takes.

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "scene/QMX_D3D_ImageValues.h"
#include "scene/QMX_SurfaceFont_Tags.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TQMX_D3D_Renderer;

// The display texts of the kinds and alignments (TQMX_SurfaceFontType and
// the alignments are declared with the image values).
QString SurfaceFontTypeToStr(TQMX_SurfaceFontType Value);

// Logs once per face name (for the run of the program) when Font's face is
// not installed and another one draws the text: "Font [Asked] is not
// installed: the text is drawn with [Drawn]".
void SurfaceFontNoteDrawnFace(const QFont& Font);
// Whether the face that draws Letter with Font (Font's own or the fallback
// the text engine picks for it) holds outlines; a face of bitmaps only
// (colour emoji, bitmap fonts) has none to extrude. Family gets that face's
// name.
bool SurfaceFontLetterHasOutline(const QFont& Font, QChar Letter, QString& Family);
QString SurfaceFontAlignment_XToStr(TQMX_SurfaceFontAlignment_X Value);
QString SurfaceFontAlignment_YToStr(TQMX_SurfaceFontAlignment_Y Value);

// Font flags (m_dwFontFlags).
constexpr uint32_t cSurfaceFont_Bold = 1;
constexpr uint32_t cSurfaceFont_Italic = 2;
constexpr uint32_t cSurfaceFont_Underline = 8;
constexpr uint32_t cSurfaceFont_StrikeOut = 16;

// The measuring step's answer when the letters do not fit the texture.
constexpr int32_t cSurfaceFont_MoreData = int32_t(0x88760867u);

// One distinct letter and its data.
struct TQMX_SurfaceFontLetterData {
    char16_t FLetter = 0;
    uint16_t FLetter_Ord = 0;
    // Cell left, top, right, bottom and the glyph's width and height, as
    // fractions of the alphabet texture's size.
    std::array<float, 6> F2DLetterTexCoords{};
    // 3D: black-box width and height, glyph origin x and y, cell increment
    // x and y, in em units; the letter's range in the merged buffers.
    std::array<float, 6> F3DLetterGlyphMetrics{};
    uint32_t F3DLetterRenderData_VertexBuffer_NumVertexes = 0;
    uint32_t F3DLetterRenderData_VertexBuffer_BaseIndex = 0;
    uint32_t F3DLetterRenderData_IndexBuffer_NumIndexes = 0;
    uint32_t F3DLetterRenderData_IndexBuffer_BaseIndexLocation = 0;
};

// One letter placed by the 3D layout: its object-space transform (a letter
// vertex p lands at (p.x * ScaleXY + X, p.y * ScaleXY + Y, p.z * ScaleZ))
// and the record data of the per-geometry buffer.
struct TQMX_Text3D_Placement {
    char16_t Letter = 0;
    float X = 0, Y = 0, ScaleXY = 1, ScaleZ = 1;
    float LineLength = 0, LineY = 0, LetterX = 0, LetterY = 0;
    uint32_t BaseIndexLocation = 0, NumIndexes = 0;
    uint32_t CharIndex = 0, Line = 0, LineLetters = 0, LetterInLine = 0;
};

// The autoscroller's values of the object device driving it and the
// position of its slave clock ("AS" + address), if there is one.
struct TQMX_Text3D_Autoscroller {
    bool HasSlaveClock = false;
    double SlavePositionSeconds = 0;
    double Offset = 0;
    double Repeats = 0;
    double LimitLo = 0, LimitHi = 0;
};

// The letters of a font: sorted by code, each once, with a table by code.
class TQMX_SurfaceFont_LetterList {
public:
    // Frees the letters and makes one record for every distinct character
    // of LetterString and U+2502.
    void Init_Letters(const QString& LetterString);
    void Free_Letters();
    int Count() const { return int(FList.size()); }
    TQMX_SurfaceFontLetterData* GetLetterData(char16_t Letter) const;
    TQMX_SurfaceFontLetterData* GetLetterDataByContentListIndex(int Index) const;
    char16_t GetLetterByContentListIndex(int Index) const;
    // Drops one letter (its cell did not fit the texture).
    void Remove(char16_t Letter);

private:
    std::map<char16_t, std::unique_ptr<TQMX_SurfaceFontLetterData>> FList;
    std::vector<TQMX_SurfaceFontLetterData*> FLetterDataArray;
};

class TQMX_SurfaceFont : public TQMX_Renderer_InfoFont {
public:
    // FontHeight is in points; FontFlags as cSurfaceFont_*.
    TQMX_SurfaceFont(const QString& FontName, int32_t FontHeight, uint32_t FontFlags, TQMX_SurfaceFontType FontType);
    ~TQMX_SurfaceFont() override;
    TQMX_SurfaceFont(const TQMX_SurfaceFont&) = delete;
    TQMX_SurfaceFont& operator=(const TQMX_SurfaceFont&) = delete;

    // The vertical resolution the height in points is converted with (the
    // primary screen's, else 96); tests fix it.
    void SetWindowLogPixelsY(int32_t Value);
    int32_t FontHeight_Logical();

    // The renderer's information font: paints the alphabet of Letters and
    // makes its texture for the renderer's device (uploaded with the first
    // text drawn).
    HRESULT InitDeviceObjects(TQMX_D3D_Renderer& Renderer, const QString& Letters) override;
    // The same without a device: the letters and the alphabet picture only
    // (MaxTextureSize caps the texture's side).
    HRESULT BuildAlphabet(const QString& Letters, int32_t MaxTextureSize);
    HRESULT DeleteDeviceObjects() override;
    bool Initialized() override;
    HRESULT DrawText(const TQMX_Renderer_TextTarget& Target, float sx, float sy, uint32_t Color, const QString& Text,
                     uint32_t Flags) override;
    float LastTextWidth() override;
    float LastTextHeight() override;
    float LineHeightPixels() override;

    // Gives the letter's record and true for a drawable letter of the list
    // (not #0, line feed or no-break space). A letter missing from the list
    // that is not #0, line feed, carriage return, blank or no-break space
    // sets NeedsReload_MissingCharacters.
    bool LetterDataIfValid(char16_t Letter, TQMX_SurfaceFontLetterData** Data);
    bool NeedsReload_MissingCharacters();

    TQMX_SurfaceFontType FontType() const { return FSurfaceFontType; }
    QString FontName() const { return m_strFontName; }
    int32_t Height() const { return m_FontHeight_Pixels; }
    uint32_t TexWidth();
    uint32_t TexHeight();
    // The painted alphabet (B, G, R, A), for tests and the texture.
    QImage AlphabetImage();
    TQMX_SurfaceFont_LetterList& Letters() { return FLetterDataList; }
    float LineHeight();

    // Measures (MeasureOnly) or paints the alphabet of the letter list.
    HRESULT PaintAlphabet(bool MeasureOnly);

    // --- 3D text
    // Builds the letters of Letters (and U+2502) as extruded meshes merged
    // into one vertex and one index list (em units, y up, front at z = 0).
    HRESULT BuildLetters3D(const QString& Letters);
    const std::vector<TQMX_3DMesh_Vertex_NTB>& Letters3DVertices() const { return FLetters3DVertices; }
    const std::vector<uint32_t>& Letters3DIndices() const { return FLetters3DIndices; }
    float FontBaseLine_Y();
    // Settings of the 3D layout (callers call ForceUpdateExtents after).
    void SetScalingType(int32_t Value);
    void SetTextAlignment(TQMX_SurfaceFontAlignment_X X, TQMX_SurfaceFontAlignment_Y Y);
    void SetMaxLineWidth(float Value);
    void SetSpacing(float Line, float Character, float Blank);
    void SetAutoscroller_AssignedDeviceAddress(int32_t Value);
    void ForceUpdateExtents();
    // The tag list of the text object (see QMX_SurfaceFont_Tags).
    void AssignTagList(const QString& TagList);
    // Takes the text (the font keeps its own copy) and measures its lines.
    HRESULT Render3DText_SetText(const QString& Text);
    // Lays the text out: the extents first when due, then one drawing pass
    // (more with an autoscroller); Placements receives every letter drawn.
    // Records receives the per-geometry records of the first pass after
    // Render3DText_SetText (one per rendered letter; more letters grow it).
    HRESULT Render3DText_Layout(std::vector<TQMX_Text3D_Placement>& Placements,
                                const TQMX_Text3D_Autoscroller* Autoscroller = nullptr,
                                std::vector<TQMX_Text3D_Placement>* Records = nullptr);
    // The width of the line from Position (em units for 3D); Reached gets
    // the position where measuring stopped.
    float MeasureLineWidth(qsizetype Position, float Divisor2D = 1, qsizetype* Reached = nullptr);
    uint32_t LettersCount_Total();
    uint32_t LettersCount_Rendered();
    uint32_t LinesCount();
    std::vector<float> LineLengths();
    float TotalY();
    float Szy();
    // The scale g = 1 / szy that maps the text into the object's unit size.
    float UnitScale();

private:
    struct TGpuObjects;
    QFont MakeQFont() const;
    QSize MeasureLetter(const QString& Letter) const;
    float LetterPadding() const;
    void DeleteDeviceObjectsLocked();
    HRESULT MakeGpuObjects(const TQMX_Renderer_TextTarget& Target);

    // Guards the font, its alphabet and its GPU objects. Recursive: InitDeviceObjects calls
    // BuildAlphabet and DrawText calls LetterDataIfValid under it, each of which takes it again.
    std::recursive_mutex SurfaceFont_CS;
    QString m_strFontName;
    int32_t m_FontHeight_Pixels = 0;
    int32_t m_FontHeight_Logical = 0;
    uint32_t m_dwFontFlags = 0;
    TQMX_SurfaceFontType FSurfaceFontType = sft2DTexture;
    int32_t FWindowLogPixelsY = 96;
    float m_fTextScale = 1.0f;
    uint32_t m_dwTexWidth = 512, m_dwTexHeight = 512;
    QString FTextData;
    TQMX_SurfaceFont_LetterList FLetterDataList;
    int32_t F2DLetterTexPositionOffset = 1;
    float FLineHeight = 0;
    float FLastTextWidth = 0, FLastTextHeight = 0;
    bool FInitialized = false;
    bool FNeedsReload_MissingCharacters = false;
    bool FHasQFont = false;
    QImage FAlphabet;
    TQMX_D3D_Renderer* FRenderer = nullptr;
    std::unique_ptr<TGpuObjects> FGpu;
    std::vector<float> FD3D12_Font2D_CPUVertexBuffer_2D;
    // 3D
    float FFontBaseLine_Y = 0;
    float FFont3DDepth = 0.1f;
    std::vector<TQMX_3DMesh_Vertex_NTB> FLetters3DVertices;
    std::vector<uint32_t> FLetters3DIndices;
    int32_t FSurfaceFontScalingType = 10;
    TQMX_SurfaceFontAlignment_X FTextAlignment_X = sfaxCentered;
    TQMX_SurfaceFontAlignment_Y FTextAlignment_Y = sfayCentered;
    float FMaxLineWidth = 0, FLineSpacing = 1, FCharacterSpacing = 1, FBlankSpacing = 1;
    int32_t FAutoscroller_AssignedDeviceAddress = -1;
    bool NeedsUpdateTextExtents = true;
    bool FNeedsUpdate_PerGeometryData = false;
    float szy = 0, FTotalY = 0;
    QString FstrText;
    uint32_t FstrText_LettersCount_Total = 0, FstrText_LettersCount_Rendered = 0, FstrText_LinesCount = 0;
    std::vector<uint32_t> FstrText_LineLettersCount;
    std::vector<float> FstrText_LineLength;
    TQMX_SurfaceFont_XMLFormatData FXMLFormatData;
    TQMX_SurfaceFont_TextStyle FDefaultTextStyle, FTextStyle;
    TQMX_SurfaceFont_TextStyle_Stack FTextStyleStack{&FDefaultTextStyle};
    int32_t FD3D12_Font2D_RenderDataIndex = -1;
    int32_t FD3D12_Font2D_DrawCallNr = -1;
};
