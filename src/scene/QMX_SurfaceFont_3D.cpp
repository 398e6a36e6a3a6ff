// The "3D Mesh" font: letters extruded from their Qt outlines (holes
// included, the faces triangulated by GLU's tessellator) with tangent
// frames, merged into one vertex and one index list; and the 3D text
// layout (alignment, spacing, wrapping, tags, scaling, autoscroller).

#include "scene/QMX_SurfaceFont.h"

#include "foundation/Global_Log.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace {

void font3DLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Font-RENDERER")); }

// Outlines are taken at this pixel size and scaled to em units.
constexpr qreal cFont3DOutlineSize = 256.0;

// GLU's tessellator output: triangles over the contour points (combined
// points appended).
struct TFont3DTess {
    // A deque, because font3DTessCombine appends while the tessellator is still working: push_back
    // leaves the addresses of earlier points valid, and gluTessVertex was given those addresses.
    std::deque<std::array<GLdouble, 3>> Points;
    std::vector<uint32_t> Triangles;
    // Set by the error callback, which has no way to return a result; font3DLetterMesh looks at it
    // once the polygon has ended.
    bool Failed = false;
};

// The vertex handle is the point's index plus one, cast to a pointer, so that point 0 does not
// travel as a null pointer. Handle 5 therefore stores index 4.
void font3DTessVertex(void* Vertex, void* Data) {
    static_cast<TFont3DTess*>(Data)->Triangles.push_back(uint32_t(reinterpret_cast<uintptr_t>(Vertex) - 1));
}
// Called where contours cross and a new point is needed. The size after push_back is already index
// plus one: with 12 points present, the new one has index 12 and handle 13, the form
// font3DTessVertex expects.
void font3DTessCombine(GLdouble Coords[3], void* [4], GLfloat[4], void** Out, void* Data) {
    auto* t = static_cast<TFont3DTess*>(Data);
    t->Points.push_back({Coords[0], Coords[1], 0});
    *Out = reinterpret_cast<void*>(uintptr_t(t->Points.size()));
}
void font3DTessError(GLenum, void* Data) { static_cast<TFont3DTess*>(Data)->Failed = true; }
// The primitive type can be ignored: with an edge flag callback registered GLU sends separate
// triangles, no fans or strips, so every three indices in Triangles are one face.
void font3DTessBegin(GLenum, void*) {}
void font3DTessEnd(void*) {}
void font3DTessEdge(GLboolean, void*) {}  // asks for plain triangles

using TFont3DTessCallback = void (*)();

// The letter's closed contours in em units, y up, without repeated points.
std::vector<std::vector<QPointF>> font3DContours(const QFont& Font, QChar Letter) {
    QPainterPath path;
    path.addText(0, 0, Font, QString(Letter));
    // Qt's y grows downwards, hence the negative factor. An outline point at (128, -64) becomes
    // (0.5, 0.25).
    const QTransform toEm = QTransform::fromScale(1.0 / cFont3DOutlineSize, -1.0 / cFont3DOutlineSize);
    std::vector<std::vector<QPointF>> contours;
    for (const QPolygonF& polygon : path.toSubpathPolygons(toEm)) {
        std::vector<QPointF> c;
        // A repeated point would give an edge of length 0, which has no wall normal. The closing
        // point goes too, since font3DLetterMesh joins the last point to the first itself.
        for (const QPointF& p : polygon)
            if (c.empty() || c.back() != p) c.push_back(p);
        while (c.size() > 1 && c.front() == c.back()) c.pop_back();
        if (c.size() >= 3) contours.push_back(std::move(c));
    }
    return contours;
}

// Resets the whole vertex first. The texture coordinates are filled in later, at the end of
// font3DLetterMesh, when the letter's box is known.
void font3DVertex(TQMX_3DMesh_Vertex_NTB& V, QPointF P, float Z, const float N[3], const float T[3], const float B[3]) {
    V = TQMX_3DMesh_Vertex_NTB{};
    V.x = float(P.x());
    V.y = float(P.y());
    V.z = Z;
    V.nx = N[0];
    V.ny = N[1];
    V.nz = N[2];
    V.tx = T[0];
    V.ty = T[1];
    V.tz = T[2];
    V.bix = B[0];
    V.biy = B[1];
    V.biz = B[2];
}

// One letter's mesh: front face at z = 0 (facing -z), back face at Depth,
// side walls along every contour edge. False when it has no outline.
bool font3DLetterMesh(const std::vector<std::vector<QPointF>>& Contours, float Depth,
                      std::vector<TQMX_3DMesh_Vertex_NTB>& Vertices, std::vector<uint32_t>& Indices) {
    Vertices.clear();
    Indices.clear();
    if (Contours.empty()) return false;
    TFont3DTess tess;
    for (const auto& c : Contours)
        for (const QPointF& p : c) tess.Points.push_back({p.x(), p.y(), 0});
    GLUtesselator* t = gluNewTess();
    if (!t) return false;
    gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessBegin));
    gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessVertex));
    gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessEnd));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessCombine));
    gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessError));
    gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TFont3DTessCallback>(&font3DTessEdge));
    // Nonzero winding: a contour that turns against the one around it cuts a hole, while
    // overlapping contours of the same sense merge into one filled area.
    gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(t, 0, 0, 1);
    gluTessBeginPolygon(t, &tess);
    // Runs on across the contours, in the same order in which their points were copied to
    // tess.Points, so handles and points match.
    size_t index = 0;
    for (const auto& c : Contours) {
        gluTessBeginContour(t);
        for (size_t i = 0; i < c.size(); ++i, ++index)
            gluTessVertex(t, tess.Points[index].data(), reinterpret_cast<void*>(uintptr_t(index + 1)));
        gluTessEndContour(t);
    }
    gluTessEndPolygon(t);
    gluDeleteTess(t);
    if (tess.Failed || tess.Triangles.size() < 3) return false;

    // Planar texture coordinates over the letter's box.
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (const auto& p : tess.Points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    const auto point = [&tess](uint32_t I) { return QPointF(tess.Points[I][0], tess.Points[I][1]); };
    const float front[3] = {0, 0, -1}, back[3] = {0, 0, 1}, tx[3] = {1, 0, 0}, ty[3] = {0, 1, 0};
    const uint32_t n = uint32_t(tess.Points.size());
    // Front and back need their own vertices because their normals differ. Point i is at i on the
    // front and at n + i on the back; n includes the points added by the combine callback.
    Vertices.resize(size_t(n) * 2);
    for (uint32_t i = 0; i < n; ++i) {
        font3DVertex(Vertices[i], point(i), 0, front, tx, ty);
        font3DVertex(Vertices[n + i], point(i), Depth, back, tx, ty);
    }
    for (size_t i = 0; i + 2 < tess.Triangles.size(); i += 3) {
        // With n = 4, triangle (0, 1, 2) gives 0, 2, 1 for the front and 4, 5, 6 for the back.
        const uint32_t a = tess.Triangles[i], b = tess.Triangles[i + 1], c = tess.Triangles[i + 2];
        // Counter-clockwise seen from +z: the front (seen from -z) turns
        // the other way.
        Indices.insert(Indices.end(), {a, c, b, n + a, n + b, n + c});
    }
    // Side walls: the outward side of an edge is where the fill is not;
    // the font's outer contours decide the turning sense.
    double area = 0;
    // The shoelace sum over all contours, twice the signed area; only its sign is used. A unit
    // square running counter-clockwise gives 2, so outward is 1. Holes turn the other way and
    // reduce the sum without changing its sign.
    for (const auto& c : Contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const QPointF& p = c[i];
            const QPointF& q = c[(i + 1) % c.size()];
            area += p.x() * q.y() - q.x() * p.y();
        }
    const float outward = area >= 0 ? 1.0f : -1.0f;
    for (const auto& c : Contours)
        for (size_t i = 0; i < c.size(); ++i) {
            const QPointF p = c[i], q = c[(i + 1) % c.size()];
            const float dx = float(q.x() - p.x()), dy = float(q.y() - p.y());
            const float len = std::sqrt(dx * dx + dy * dy);
            if (len <= 0) continue;
            // The edge direction turned by a quarter. For the bottom edge of a counter-clockwise
            // square, dx = 1 and dy = 0 give (0, -1), away from the fill. A hole's edges run the
            // other way, so the same formula points into the hole.
            const float normal[3] = {outward * dy / len, -outward * dx / len, 0};
            const float tangent[3] = {dx / len, dy / len, 0}, bitangent[3] = {0, 0, 1};
            const uint32_t base = uint32_t(Vertices.size());
            // Four vertices for each edge, shared with neither the faces nor the next wall, so
            // each wall keeps its own flat normal. base must be read before the resize.
            Vertices.resize(Vertices.size() + 4);
            font3DVertex(Vertices[base], p, 0, normal, tangent, bitangent);
            font3DVertex(Vertices[base + 1], q, 0, normal, tangent, bitangent);
            font3DVertex(Vertices[base + 2], q, Depth, normal, tangent, bitangent);
            font3DVertex(Vertices[base + 3], p, Depth, normal, tangent, bitangent);
            Indices.insert(Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    // Taken from the position alone, so a wall's front and back vertices share their coordinates.
    // v is flipped: the top of the box has 0, the bottom 1. A box without width or height gets 0
    // instead of a division by zero. The three coordinate sets are equal.
    for (TQMX_3DMesh_Vertex_NTB& v : Vertices) {
        v.tu = v.tu1 = v.tu2 = maxX > minX ? float((v.x - minX) / (maxX - minX)) : 0.0f;
        v.tv = v.tv1 = v.tv2 = maxY > minY ? float(1.0 - (v.y - minY) / (maxY - minY)) : 0.0f;
    }
    return true;
}

}  // namespace

// Rebuilds the letter list and both mesh lists from nothing, holding the lock throughout.
// FInitialized is set here only when at least one letter produced a mesh; Render3DText_SetText and
// Render3DText_Layout both refuse to work without it.
HRESULT TQMX_SurfaceFont::BuildLetters3D(const QString& Letters) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    DeleteDeviceObjectsLocked();
    FLetters3DVertices.clear();
    FLetters3DIndices.clear();
    FTextData = Letters;
    FLetterDataList.Init_Letters(Letters);
    FNeedsReload_MissingCharacters = false;
    FLineHeight = 0;
    FFontBaseLine_Y = 0;
    // The lists are already cleared at this point, so a refused build leaves no meshes of an
    // earlier one behind. The pixel height is only tested for 0: the outlines are taken at
    // cFont3DOutlineSize whatever it is.
    if (FSurfaceFontType != sft3DMesh || m_FontHeight_Pixels == 0) return E_FAIL;
    QFont font(m_strFontName);
    font.setPixelSize(int(cFont3DOutlineSize));
    font.setBold((m_dwFontFlags & cSurfaceFont_Bold) != 0);
    font.setItalic((m_dwFontFlags & cSurfaceFont_Italic) != 0);
    const QFontMetricsF metrics(font);
    SurfaceFontNoteDrawnFace(font);
    std::vector<TQMX_3DMesh_Vertex_NTB> vertices;
    std::vector<uint32_t> indices;
    // Letters that get no mesh, told once a build: halves of characters
    // outside the basic plane (emoji, say: the letters are single UTF-16
    // units, and a half alone draws as the replacement box), and letters of
    // faces without outlines (colour emoji, bitmap fonts).
    bool halves = false;
    // Collects the letters by face, so that each face is logged once and not once for each letter.
    std::map<QString, QString> bitmapOnly;
    for (int i = 0; i < FLetterDataList.Count(); ++i) {
        TQMX_SurfaceFontLetterData* d = FLetterDataList.GetLetterDataByContentListIndex(i);
        const char16_t letter = d->FLetter;
        if (letter == 10 || letter == 13 || letter == 160) continue;
        const QChar c(letter);
        if (c.isSurrogate()) {
            halves = true;
            continue;
        }
        QString family;
        // The space is let through although it has no outline: its cell increment is still needed
        // below, or words would run together.
        if (letter != u' ' && !SurfaceFontLetterHasOutline(font, c, family)) {
            bitmapOnly[family] += c;
            continue;
        }
        const auto contours = font3DContours(font, c);
        // The first point sets all four sides. Starting from 0 would pull the origin into the box
        // of a letter that does not touch it.
        qreal left = 0, right = 0, bottom = 0, top = 0;
        bool any = false;
        for (const auto& contour : contours)
            for (const QPointF& p : contour) {
                left = any ? std::min(left, p.x()) : p.x();
                right = any ? std::max(right, p.x()) : p.x();
                bottom = any ? std::min(bottom, p.y()) : p.y();
                top = any ? std::max(top, p.y()) : p.y();
                any = true;
            }
        // Black box, origin (its top left, y up) and cell increment.
        d->F3DLetterGlyphMetrics = {float(right - left),
                                    float(top - bottom),
                                    float(left),
                                    float(top),
                                    float(metrics.horizontalAdvance(c) / cFont3DOutlineSize),
                                    0.0f};
        // A letter that fails here is left without an index range from this build, and
        // Render3DText_Layout places only letters whose index count is above 0.
        if (!font3DLetterMesh(contours, FFont3DDepth, vertices, indices)) {
            if (letter != u' ')
                font3DLog(QStringLiteral("3D-Font: Create letter-mesh failed for #") + QString::number(letter) +
                          QStringLiteral(" [") + c + QStringLiteral("]: no outline"));
            continue;
        }
        // The letter with the tallest box sets both values together, so the base line is that
        // letter's top and not the highest top of all. A letter 0.70 high with top 0.70, followed
        // by one 0.72 high with top 0.50, leaves 0.72 and 0.50.
        if (d->F3DLetterGlyphMetrics[1] > FLineHeight) {
            FLineHeight = d->F3DLetterGlyphMetrics[1];
            FFontBaseLine_Y = d->F3DLetterGlyphMetrics[3];
        }
        // The indices are shifted to the merged vertex list, so a letter is drawn with its first
        // index and index count alone. If 100 vertices are already stored, the letter's index 3
        // becomes 103.
        const uint32_t baseVertex = uint32_t(FLetters3DVertices.size());
        d->F3DLetterRenderData_VertexBuffer_BaseIndex = baseVertex;
        d->F3DLetterRenderData_VertexBuffer_NumVertexes = uint32_t(vertices.size());
        d->F3DLetterRenderData_IndexBuffer_BaseIndexLocation = uint32_t(FLetters3DIndices.size());
        d->F3DLetterRenderData_IndexBuffer_NumIndexes = uint32_t(indices.size());
        FLetters3DVertices.insert(FLetters3DVertices.end(), vertices.begin(), vertices.end());
        for (uint32_t index : indices) FLetters3DIndices.push_back(index + baseVertex);
    }
    const QString tag = QStringLiteral("3D-Font[\"") + m_strFontName + QStringLiteral("\"]: ");
    if (halves)
        font3DLog(tag + QStringLiteral("characters outside the basic plane (emoji and the like) cannot be drawn as 3D "
                                       "letters and are left out"));
    for (const auto& [family, letters] : bitmapOnly)
        font3DLog(tag + QStringLiteral("the face [") + family +
                  QStringLiteral("] holds bitmaps, no outlines: its glyphs cannot be drawn as 3D letters (") + letters +
                  u')');
    if (FLetters3DVertices.empty()) {
        font3DLog(QStringLiteral("3D-Font: FD3D12_Font3D_LettersVB_NumVertexes = 0"));
        return E_FAIL;
    }
    FInitialized = true;
    // The line height may have changed, so szy and FTotalY must be measured again by the next
    // layout.
    NeedsUpdateTextExtents = true;
    return S_OK;
}

// In em units, measured up from the base line; 0 until a 3D build has found a letter with a mesh.
float TQMX_SurfaceFont::FontBaseLine_Y() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FFontBaseLine_Y;
}

// Stores the value only. szy is worked out again in a layout that finds NeedsUpdateTextExtents
// set, which ForceUpdateExtents does.
void TQMX_SurfaceFont::SetScalingType(int32_t Value) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FSurfaceFontScalingType = Value;
}

void TQMX_SurfaceFont::SetTextAlignment(TQMX_SurfaceFontAlignment_X X, TQMX_SurfaceFontAlignment_Y Y) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FTextAlignment_X = X;
    FTextAlignment_Y = Y;
}

// 0 or less turns wrapping off. The stored line lengths come from Render3DText_SetText, so they
// follow a new width when the text is next set.
void TQMX_SurfaceFont::SetMaxLineWidth(float Value) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FMaxLineWidth = Value;
}

// All three are factors, not distances: Line multiplies the line height, Character the cell
// increment, and Blank is applied on top of Character for spaces. A negative Character sets the
// text from right to left, and 0 leaves the letters of a line on one spot.
void TQMX_SurfaceFont::SetSpacing(float Line, float Character, float Blank) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FLineSpacing = Line;
    FCharacterSpacing = Character;
    FBlankSpacing = Blank;
}

// A negative value switches scrolling off in Render3DText_Layout, even when an autoscroller is
// passed in.
void TQMX_SurfaceFont::SetAutoscroller_AssignedDeviceAddress(int32_t Value) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FAutoscroller_AssignedDeviceAddress = Value;
}

// Makes the next Render3DText_Layout run its measuring pass before it draws.
void TQMX_SurfaceFont::ForceUpdateExtents() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    NeedsUpdateTextExtents = true;
}

// Tags can change the scale and the line offsets, and with them the height of the text, so the
// extents have to be measured again.
void TQMX_SurfaceFont::AssignTagList(const QString& TagList) {
    {
        std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
        AssignTagListTo(TagList, FXMLFormatData, FDefaultTextStyle);
    }
    ForceUpdateExtents();
}

// Adds up the letters from Position to the end of the line: a line break, a break right after a
// tag, or the place where the line wraps. Reached receives the position after the last character
// used. Divisor2D plays no part for the 3D mesh font.
float TQMX_SurfaceFont::MeasureLineWidth(qsizetype Position, float Divisor2D, qsizetype* Reached) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    // Copies, so that measuring ahead leaves the style and the stack of the running text
    // untouched.
    TQMX_SurfaceFont_TextStyle style = FTextStyle;
    TQMX_SurfaceFont_TextStyle_Stack stack = FTextStyleStack;
    const QStringView text(FstrText);
    float width = 0;
    qsizetype p = Position;
    while (p < text.size() && text[p] != u'\n' && text[p] != u'\r') {
        bool tagThenBreak = false, endTag = false;
        ProcessTags(FXMLFormatData, FDefaultTextStyle, style, stack, text, p, tagThenBreak, endTag);
        if (tagThenBreak) {
            ++p;
            break;
        }
        if (p >= text.size() || text[p] == u'\n' || text[p] == u'\r') break;
        const char16_t letter = char16_t(text[p].unicode());
        const TQMX_SurfaceFontLetterData* d = FLetterDataList.GetLetterData(letter);
        // A letter the font does not hold adds no width; Render3DText_Layout steps over it as
        // well.
        if (!d) {
            ++p;
            continue;
        }
        const float blank = letter == u' ' ? FBlankSpacing : 1.0f;
        // With cell increment 0.5, text scale 2 and character spacing 1, a letter adds 1.0. A
        // space under blank spacing 0.5 adds 0.5.
        if (FSurfaceFontType == sft3DMesh)
            width += d->F3DLetterGlyphMetrics[4] * float(style.TextScale) * FCharacterSpacing * blank;
        else
            width += FCharacterSpacing * float(style.TextScale) * blank * d->F2DLetterTexCoords[4] *
                     float(m_dwTexWidth) / (Divisor2D * m_fTextScale);
        ++p;
        // Lines break only after a blank or a hyphen, so a line can be wider than the limit: if a
        // word passes a limit of 5 in its middle, the sum runs on until the next blank or hyphen,
        // which is counted too.
        if (FMaxLineWidth > 0 && width >= FMaxLineWidth && (letter == u' ' || letter == u'-')) break;
    }
    if (Reached) *Reached = p;
    return width;
}

// Stores the text and counts it line by line, measuring each line as its first character is met.
// Tag characters are counted like any others. The text is kept even when the result is
// E_UNEXPECTED, which means that the font is not built or that nothing but blanks and line breaks
// was passed.
HRESULT TQMX_SurfaceFont::Render3DText_SetText(const QString& Text) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    // Lets the next Render3DText_Layout write its records once for this text.
    FNeedsUpdate_PerGeometryData = true;
    // The font's own copy: the caller's string may change or go.
    FstrText = Text;
    FstrText.detach();
    FstrText_LettersCount_Total = FstrText_LettersCount_Rendered = FstrText_LinesCount = 0;
    FstrText_LineLettersCount.assign(1, 0);
    FstrText_LineLength.assign(1, 0);
    FTextStyleStack.ClearStack();
    // Must come before the loop, because MeasureLineWidth starts from the current style and stack.
    FTextStyle = FDefaultTextStyle;
    if (!FInitialized) return E_UNEXPECTED;
    uint32_t line = 0, letters = 0;
    bool lineStart = true;
    // Both line arrays grow together, so one line index fits either. The length is left alone
    // here, since it was measured at the start of the line.
    const auto storeLine = [&] {
        if (FstrText_LineLettersCount.size() <= line) {
            FstrText_LineLettersCount.resize(line + 1, 0);
            FstrText_LineLength.resize(line + 1, 0);
        }
        FstrText_LineLettersCount[line] = letters;
        ++FstrText_LinesCount;
    };
    for (qsizetype i = 0; i < FstrText.size(); ++i) {
        const char16_t c = char16_t(FstrText[i].unicode());
        if (c == u'\n') {
            storeLine();
            ++line;
            letters = 0;
            lineStart = true;
            continue;
        }
        if (lineStart) {
            if (FstrText_LineLength.size() <= line) {
                FstrText_LineLettersCount.resize(line + 1, 0);
                FstrText_LineLength.resize(line + 1, 0);
            }
            // An empty line never gets this far and keeps the length 0.
            FstrText_LineLength[line] = MeasureLineWidth(i);
            lineStart = false;
        }
        ++letters;
        ++FstrText_LettersCount_Total;
        if (c != u'\r' && c != u' ') ++FstrText_LettersCount_Rendered;
    }
    // The last line has no line feed to store it: "a b" counts as one line with 3 letters, 2 of
    // them rendered.
    storeLine();
    return FstrText_LettersCount_Rendered > 0 ? S_OK : E_UNEXPECTED;
}

// Walks the text once for each pass: first, if the extents are out of date, a measuring pass that
// places nothing, then the drawing pass, then the autoscroller's further copies. All use the same
// walk, so tags and breaks fall alike. Returns E_FAIL for another font type or a font without
// meshes, and S_FALSE when no letter was placed.
HRESULT TQMX_SurfaceFont::Render3DText_Layout(std::vector<TQMX_Text3D_Placement>& Placements,
                                              const TQMX_Text3D_Autoscroller* Autoscroller,
                                              std::vector<TQMX_Text3D_Placement>* Records) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    Placements.clear();
    FTextStyleStack.ClearStack();
    FTextStyle = FDefaultTextStyle;
    if (FSurfaceFontType != sft3DMesh) return E_FAIL;
    if (NeedsUpdateTextExtents) {
        // Under type 1 and above the unit is a number of lines: line height 0.7 and type 2 give
        // 1.4. Under type 0 this is provisional, and the measuring pass replaces it with the
        // height of the text.
        szy = FSurfaceFontScalingType >= 1 ? FLineHeight * float(FSurfaceFontScalingType) : FLineHeight;
        FTotalY = 0;
    }
    if (!FInitialized || FLetters3DIndices.empty()) return E_FAIL;
    // The flag is cleared below, so later layouts of the same text leave Records as they are until
    // Render3DText_SetText runs again.
    const bool writeRecords = Records && FNeedsUpdate_PerGeometryData;
    if (writeRecords) {
        Records->clear();
        Records->reserve(FstrText_LettersCount_Rendered);
        FNeedsUpdate_PerGeometryData = false;
    }
    const bool scrolling = FAutoscroller_AssignedDeviceAddress >= 0 && Autoscroller;
    const QStringView text(FstrText);
    float y = 0;
    int drawingPasses = 0;
    bool extentsPass = NeedsUpdateTextExtents;
    for (;;) {
        const bool drawing = !extentsPass;
        // Only the first drawing pass is aligned; further copies go on from the y where the last
        // one ended.
        if (drawing && drawingPasses == 0) {
            switch (FTextAlignment_Y) {
                case sfayTopAligned:
                    y = -FFontBaseLine_Y;
                    break;
                case sfayCentered:
                    y = -FFontBaseLine_Y * 0.5f;
                    break;
                case sfayBottomAligned:
                    y = 0;
                    break;
                case sfayCenteredComplete:
                    y = -FFontBaseLine_Y * 0.5f + FTotalY * 0.5f;
                    break;
                case sfayBottomAlignedComplete:
                    y = FTotalY;
                    break;
            }
        } else if (extentsPass) {
            y = 0;
        }
        // A text whose height is 0 (one line under scaling type 0) keeps
        // the line height as its unit.
        const float g = szy != 0 ? 1.0f / szy : (FLineHeight != 0 ? 1.0f / FLineHeight : 1.0f);
        // One pass.
        float x = 0, lineWidth = 0;
        bool newLine = true, brokeAtWidth = false;
        uint32_t lineIndex = 0, letterInLine = 0, charIndex = 0;
        if (drawing && scrolling) {
            if (drawingPasses == 0) {
                if (Autoscroller->HasSlaveClock) {
                    y += float(Autoscroller->SlavePositionSeconds);
                    // The distance after which the scrolled text repeats: its height plus the gap
                    // between copies. A period of 0 is left out below, as it could neither be
                    // divided by nor end the loops.
                    const float period = std::abs(FTotalY + float(Autoscroller->Offset) * FLineSpacing);
                    if (period > 0) {
                        // Removes whole periods at once, so the loops below stay short however far
                        // the clock has run. They leave y from limit up to, but not including,
                        // limit + period. With period 5 and Repeats 1, limit is 5, and y = 12 goes
                        // to 2 and then to 7.
                        y -= std::trunc(y / period) * period;
                        float limit = period * 0.5f * (std::trunc(float(Autoscroller->Repeats)) + 1);
                        if (FLineSpacing <= 0) limit = -limit;
                        while (y > limit) y -= period;
                        while (y < limit) y += period;
                    }
                }
            } else if (Autoscroller->Offset != 0) {
                y -= float(Autoscroller->Offset) * FLineSpacing;
            }
        }
        // Equal limits mean that no window is set, and nothing is hidden.
        const bool window = drawing && scrolling && Autoscroller->LimitLo != Autoscroller->LimitHi;
        float scale = float(FTextStyle.TextScale), offsetUp = float(FTextStyle.TextLineOffsetUp),
              offsetDown = float(FTextStyle.TextLineOffsetDown);
        // The letter transform: object = p * sxy + (tx, ty).
        float tx = x * g, ty = y * g, sxy = g * scale;
        // The transform is worked out afresh only at a line start or after a tag; between those,
        // advance moves tx along. first sends the opening letter through the style block even
        // without a tag.
        bool rebuild = false, first = true;
        qsizetype p = 0;
        // Uses the scale and lower offset in force on the line that ends. Line height 0.7, scale
        // 1, spacing 1 and lower offset 0.2 move y down by 0.7 + 0.14.
        const auto lineBreak = [&] {
            y -= FLineHeight * scale * FLineSpacing + FLineHeight * offsetDown;
            ++lineIndex;
        };
        while (p < text.size() && text[p] != QChar(0)) {
            while (p < text.size() && (text[p] == u'\n' || text[p] == u'\r')) {
                newLine = true;
                letterInLine = 0;
                if (text[p] == u'\n') lineBreak();
                ++p;
            }
            if (p >= text.size()) break;
            // Swallows one blank after a wrap, so the new line does not start indented; a second
            // blank is laid out as usual.
            if (brokeAtWidth && text[p] == u' ') {
                brokeAtWidth = false;
                ++p;
                ++charIndex;
                continue;
            }
            brokeAtWidth = false;
            // Read before the tags are handled, because a break after a tag sets newLine as well.
            const bool wasLineStart = newLine;
            bool tagThenBreak = false, endTag = false;
            const bool applied = ProcessTags(FXMLFormatData, FDefaultTextStyle, FTextStyle, FTextStyleStack, text, p,
                                             tagThenBreak, endTag);
            if (applied || first) {
                // Done before scale is read from the new style, so this break still has the height
                // of the old one.
                if (tagThenBreak && p < text.size()) {
                    newLine = true;
                    letterInLine = 0;
                    if (text[p] == u'\n') lineBreak();
                    ++p;
                }
                // Takes back the line step of the old scale and applies that of the new one. Going
                // from scale 1 to 2 at line height 0.7 and spacing 1 moves y by +0.7 - 1.4 = -0.7;
                // without a change the two cancel out.
                y += FLineHeight * scale * FLineSpacing;
                scale = float(FTextStyle.TextScale);
                offsetUp = float(FTextStyle.TextLineOffsetUp);
                offsetDown = float(FTextStyle.TextLineOffsetDown);
                y -= FLineHeight * scale * FLineSpacing;
                // The upper offset belongs to an opening tag at the start of a line. An end tag
                // must not add it again.
                if (applied && !endTag && (wasLineStart || newLine)) {
                    y -= FLineHeight * offsetUp;
                    newLine = true;
                }
                rebuild = true;
            }
            first = false;
            if (p >= text.size() || text[p] == QChar(0)) break;
            // The break is left to the loop at the top, which alone moves y and lineIndex for it.
            if (text[p] == u'\n' || text[p] == u'\r') continue;
            const char16_t letter = char16_t(text[p].unicode());
            TQMX_SurfaceFontLetterData* d = nullptr;
            if (!LetterDataIfValid(letter, &d)) {
                ++p;
                ++charIndex;
                continue;
            }
            if (newLine) {
                // A line of length 3 starts at -1.5 when centred and at -3 when right aligned. An
                // index beyond the stored lines counts as length 0.
                const float length = lineIndex < FstrText_LineLength.size() ? FstrText_LineLength[lineIndex] : 0;
                if (drawing)
                    x = FTextAlignment_X == sfaxLeftAligned ? 0
                        : FTextAlignment_X == sfaxCentered  ? -length * 0.5f
                                                            : -length;
                lineWidth = 0;
                rebuild = true;
                newLine = false;
            }
            if (drawing) {
                if (rebuild) {
                    tx = x * g;
                    ty = y * g;
                    sxy = g * scale;
                    rebuild = false;
                }
                // Compared in layout units, before g is applied. A hidden letter still advances x,
                // so the rest of its line keeps its place.
                const bool hidden = window && !(Autoscroller->LimitLo < y && y < Autoscroller->LimitHi);
                if (d->F3DLetterRenderData_IndexBuffer_NumIndexes > 0 && !hidden) {
                    TQMX_Text3D_Placement placement;
                    placement.Letter = letter;
                    placement.X = tx;
                    placement.Y = ty;
                    placement.ScaleXY = sxy;
                    placement.ScaleZ = g;
                    placement.LineLength =
                        lineIndex < FstrText_LineLength.size() ? FstrText_LineLength[lineIndex] : 0.0f;
                    placement.LineY = y;
                    placement.LetterX = x;
                    placement.LetterY = y;
                    placement.BaseIndexLocation = d->F3DLetterRenderData_IndexBuffer_BaseIndexLocation;
                    placement.NumIndexes = d->F3DLetterRenderData_IndexBuffer_NumIndexes;
                    // Counts blanks, letters without data and the blank dropped after a wrap, but
                    // neither tags nor line breaks.
                    placement.CharIndex = charIndex;
                    placement.Line = lineIndex;
                    placement.LineLetters =
                        lineIndex < FstrText_LineLettersCount.size() ? FstrText_LineLettersCount[lineIndex] : 0u;
                    placement.LetterInLine = letterInLine;
                    // The records hold one entry per rendered letter; more
                    // letters (autoscroller copies) grow the list, never
                    // write past it.
                    if (writeRecords && drawingPasses == 0) Records->push_back(placement);
                    Placements.push_back(placement);
                }
            }
            // Spacing.
            const auto advance = [&](const TQMX_SurfaceFontLetterData& L, bool Blank) {
                const float c = L.F3DLetterGlyphMetrics[4];
                const float factor = FCharacterSpacing * (Blank ? FBlankSpacing : 1.0f);
                // x grows by the unscaled cell, lineWidth and tx by the scaled one. With cell 0.5,
                // text scale 2, g = 1 and spacing 1, x gains 0.5 and the other two gain 1.
                const float dd = c * factor;
                x += dd;
                lineWidth += c * scale * factor;
                tx += dd * sxy;
            };
            if (FCharacterSpacing > 0) {
                advance(*d, letter == u' ');
            } else if (FCharacterSpacing < 0 && p + 1 < text.size()) {
                // Running leftwards, the step is the width of the letter to come, so that its
                // right edge meets the current letter's origin: a next cell of 0.5 at spacing -1
                // moves x by -0.5.
                TQMX_SurfaceFontLetterData* next = FLetterDataList.GetLetterData(char16_t(text[p + 1].unicode()));
                if (next) advance(*next, text[p + 1] == u' ');
            }
            ++letterInLine;
            // The absolute value, because lineWidth is negative under negative character spacing.
            if (FMaxLineWidth > 0 && std::abs(lineWidth) >= FMaxLineWidth && (letter == u' ' || letter == u'-')) {
                // A wrap moves y but not lineIndex, which counts line feeds as
                // Render3DText_SetText does. The wrapped part therefore uses the same entry of the
                // line arrays.
                y -= FLineHeight * scale * FLineSpacing + FLineHeight * offsetDown;
                newLine = true;
                letterInLine = 0;
                brokeAtWidth = true;
            }
            ++p;
            ++charIndex;
        }
        if (extentsPass) {
            extentsPass = false;
            NeedsUpdateTextExtents = false;
            // Lines run downwards, so y is negative here. Two plain lines at line height 0.7 give
            // 0.7: the last line adds no step, and a single line gives 0.
            FTotalY = -y;
            if (FSurfaceFontScalingType < 1) szy = std::abs(FTotalY);
            // A tag left open at the end of the text would otherwise carry its style into the next
            // pass.
            FTextStyleStack.ClearStack();
            FTextStyle = FDefaultTextStyle;
            continue;
        }
        ++drawingPasses;
        // Repeats counts the extra copies: with 2 the text is laid out three times.
        if (scrolling && drawingPasses <= int(Autoscroller->Repeats)) {
            FTextStyleStack.ClearStack();
            FTextStyle = FDefaultTextStyle;
            continue;
        }
        break;
    }
    return Placements.empty() ? S_FALSE : S_OK;
}

uint32_t TQMX_SurfaceFont::LettersCount_Total() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FstrText_LettersCount_Total;
}

// Characters of the text other than blanks and line breaks, not the number of placements, which
// autoscroller copies raise and hidden letters lower.
uint32_t TQMX_SurfaceFont::LettersCount_Rendered() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FstrText_LettersCount_Rendered;
}

uint32_t TQMX_SurfaceFont::LinesCount() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FstrText_LinesCount;
}

// Returns a copy, which stays valid after the lock is released. The smaller of the two counts
// keeps the range inside the array.
std::vector<float> TQMX_SurfaceFont::LineLengths() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return std::vector<float>(
        FstrText_LineLength.begin(),
        FstrText_LineLength.begin() + std::min<size_t>(FstrText_LinesCount, FstrText_LineLength.size()));
}

// As found by the last measuring pass, in em units.
float TQMX_SurfaceFont::TotalY() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FTotalY;
}

float TQMX_SurfaceFont::Szy() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return szy;
}

// The same formula as g in Render3DText_Layout; the two must stay alike, or sizes worked out from
// this one will not fit the placed letters.
float TQMX_SurfaceFont::UnitScale() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return szy != 0 ? 1.0f / szy : (FLineHeight != 0 ? 1.0f / FLineHeight : 1.0f);
}
