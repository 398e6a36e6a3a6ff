// The text renderer's object: settings, the letter list and the alphabet of
// the "2D Texture" kind (measuring and painting its cells).

#include "scene/QMX_SurfaceFont.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

using namespace zelgpu;

namespace {

void surfaceFontLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Font-RENDERER")); }

// MulDiv as the platform rounds it (half away from zero).
int32_t surfaceFontMulDiv(int32_t A, int32_t B, int32_t C) {
    // The platform's function also answers -1 for a zero divisor. Otherwise 12 x 96 / 72 gives 16,
    // and 2.5 becomes 3 while -2.5 becomes -3.
    if (C == 0) return -1;
    const double r = double(A) * double(B) / double(C);
    return int32_t(r < 0 ? std::ceil(r - 0.5) : std::floor(r + 0.5));
}

// The nine draws of a letter: outline, shadow, glyph.
struct TSurfaceFontStroke {
    // Offset in pixels from the letter's place; the colour carries its alpha in the top byte.
    int Dx, Dy;
    QRgb Color;
};
// The order counts, since later strokes cover earlier ones: seven near-black ones at about half
// opacity, the darker one at the lower right with alpha 240 of 255, and the white glyph last.
// Moving the white entry forward would let the dark ones cover it.
constexpr TSurfaceFontStroke cSurfaceFontStrokes[9] = {
    {0, 1, 0x80010101u},  {-1, 1, 0x80010101u}, {-1, 0, 0x80010101u}, {-1, -1, 0x80010101u}, {0, -1, 0x80010101u},
    {1, -1, 0x80010101u}, {1, 0, 0x80010101u},  {1, 1, 0xF0010101u},  {0, 0, 0xFFFFFFFFu}};

}  // namespace

// Compares the family asked for with the one the platform really matched and logs a difference
// once per family while the program runs. An empty family name is not reported.
void SurfaceFontNoteDrawnFace(const QFont& Font) {
    const QString asked = Font.family();
    // Faces compare without the foundry the font database may add
    // ("Nimbus Sans [urw]").
    static const QRegularExpression foundry(QStringLiteral(R"(\s*\[[^\]]*\]$)"));
    const QString drawn = QFontInfo(Font).family().remove(foundry);
    if (asked.isEmpty() || drawn.compare(QString(asked).remove(foundry), Qt::CaseInsensitive) == 0) return;
    static std::mutex lock;
    static QSet<QString> noted;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The lower-case key makes "Arial" and "ARIAL" one entry. The lock covers just this set,
        // not the log call after it.
        if (noted.contains(asked.toLower())) return;
        noted.insert(asked.toLower());
    }
    surfaceFontLog(QStringLiteral("Font [") + asked + QStringLiteral("] is not installed: the text is drawn with [") +
                   drawn + u']');
}

// Laying the letter out lets Qt pick a substitute face when the font lacks the letter, so the
// answer concerns the face that really draws it. Family is written only if the layout produced a
// glyph.
bool SurfaceFontLetterHasOutline(const QFont& Font, QChar Letter, QString& Family) {
    QTextLayout layout(QString(Letter), Font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) return true;  // nothing drawn: the outline decides
    const QRawFont face = runs.first().rawFont();
    Family = face.familyName();
    // Asked once a face: its tables are large.
    static std::mutex lock;
    static std::map<QString, bool> outlined;
    // The style is part of the key because styles of one family can come from different font files
    // with different tables.
    const QString key = Family + u'|' + face.styleName();
    {
        // The lock is not held while the tables are read. Two threads may then examine the same
        // face, and both store the same answer.
        std::lock_guard<std::mutex> guard(lock);
        const auto known = outlined.find(key);
        if (known != outlined.end()) return known->second;
    }
    bool has = false;
    // Table tags have four characters, hence the blank in "CFF ". A face that has a "head" table
    // but none of these three outline tables is answered with false.
    if (!face.fontTable("glyf").isEmpty() || !face.fontTable("CFF ").isEmpty() || !face.fontTable("CFF2").isEmpty())
        has = true;
    else if (face.fontTable("head").isEmpty())  // no font of tables (Type 1, bitmap formats)
        has = QFontDatabase::isSmoothlyScalable(Family, face.styleName());
    std::lock_guard<std::mutex> guard(lock);
    outlined[key] = has;
    return has;
}

// Each value other than sft2DTexture reads as "3D Mesh".
QString SurfaceFontTypeToStr(TQMX_SurfaceFontType Value) {
    return Value == sft2DTexture ? QStringLiteral("2D Texture") : QStringLiteral("3D Mesh");
}

QString SurfaceFontAlignment_XToStr(TQMX_SurfaceFontAlignment_X Value) {
    // There is no default case: a value outside the enumeration falls through to the empty string.
    switch (Value) {
        case sfaxLeftAligned:
            return QStringLiteral("Left aligned");
        case sfaxCentered:
            return QStringLiteral("Centered");
        case sfaxRightAligned:
            return QStringLiteral("Right aligned");
    }
    return QString();
}

QString SurfaceFontAlignment_YToStr(TQMX_SurfaceFontAlignment_Y Value) {
    switch (Value) {
        case sfayTopAligned:
            return QStringLiteral("Top aligned");
        case sfayCentered:
            return QStringLiteral("Centered (first line)");
        case sfayBottomAligned:
            return QStringLiteral("Bottom aligned (first line)");
        case sfayCenteredComplete:
            return QStringLiteral("Centered (complete text)");
        case sfayBottomAlignedComplete:
            return QStringLiteral("Bottom aligned (complete text)");
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Letter list

void TQMX_SurfaceFont_LetterList::Init_Letters(const QString& LetterString) {
    Free_Letters();
    // U+2502, a vertical line, is added to each alphabet. It also means that the list is not empty
    // even for an empty LetterString.
    const QString letters = LetterString + QChar(0x2502);
    char16_t highest = 0;
    for (QChar c : letters) highest = std::max(highest, char16_t(c.unicode()));
    // Indexed directly by character code, so its size follows the highest code and not the number
    // of letters. Because of U+2502 it has at least 9475 entries, most of them null for a short
    // text.
    FLetterDataArray.assign(size_t(highest) + 1, nullptr);
    for (QChar c : letters) {
        const char16_t code = char16_t(c.unicode());
        // A letter that occurs again keeps its first record.
        if (FLetterDataArray[code]) continue;
        auto data = std::make_unique<TQMX_SurfaceFontLetterData>();
        data->FLetter = code;
        data->FLetter_Ord = uint16_t(code);
        // The array holds plain pointers into records owned by FList, so the two must change
        // together.
        FLetterDataArray[code] = data.get();
        FList.emplace(code, std::move(data));
    }
}

void TQMX_SurfaceFont_LetterList::Free_Letters() {
    FLetterDataArray.clear();
    FList.clear();
}

TQMX_SurfaceFontLetterData* TQMX_SurfaceFont_LetterList::GetLetterData(char16_t Letter) const {
    return size_t(Letter) < FLetterDataArray.size() ? FLetterDataArray[Letter] : nullptr;
}

TQMX_SurfaceFontLetterData* TQMX_SurfaceFont_LetterList::GetLetterDataByContentListIndex(int Index) const {
    // An index is a position within FList, not a character code, and positions can shift once a
    // letter is removed.
    if (Index < 0 || Index >= int(FList.size())) return nullptr;
    return std::next(FList.begin(), Index)->second.get();
}

char16_t TQMX_SurfaceFont_LetterList::GetLetterByContentListIndex(int Index) const {
    const TQMX_SurfaceFontLetterData* data = GetLetterDataByContentListIndex(Index);
    return data ? data->FLetter : char16_t(0);
}

void TQMX_SurfaceFont_LetterList::Remove(char16_t Letter) {
    // The pointer is cleared first, because erasing the entry frees the record it points at.
    if (size_t(Letter) < FLetterDataArray.size()) FLetterDataArray[Letter] = nullptr;
    FList.erase(Letter);
}

// ---------------------------------------------------------------------------
// The font

TQMX_SurfaceFont::TQMX_SurfaceFont(const QString& FontName, int32_t FontHeight, uint32_t FontFlags,
                                   TQMX_SurfaceFontType FontType)
    : m_strFontName(FontName), m_FontHeight_Pixels(FontHeight), m_dwFontFlags(FontFlags), FSurfaceFontType(FontType) {
    // Screens can be queried only under a running GUI application. Without one, or without a
    // screen, the member keeps its initial value.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        FWindowLogPixelsY = int32_t(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
}

// Existing letters are unaffected; the value counts from the next BuildAlphabet, which computes
// the logical height anew.
void TQMX_SurfaceFont::SetWindowLogPixelsY(int32_t Value) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    FWindowLogPixelsY = Value;
}

int32_t TQMX_SurfaceFont::FontHeight_Logical() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    // The height is taken as points, 72 to the inch: 12 at 96 dots per inch and scale 1 gives -16.
    // The sign follows the platform's font convention, where a negative height means the character
    // height, and users of the result take its absolute value.
    return -surfaceFontMulDiv(m_FontHeight_Pixels, int32_t(std::trunc(float(FWindowLogPixelsY) * m_fTextScale)), 72);
}

QFont TQMX_SurfaceFont::MakeQFont() const {
    QFont font(m_strFontName);
    // Qt accepts only pixel sizes above zero, hence the lower limit of 1.
    font.setPixelSize(std::max(1, std::abs(m_FontHeight_Logical)));
    font.setBold((m_dwFontFlags & cSurfaceFont_Bold) != 0);
    font.setItalic((m_dwFontFlags & cSurfaceFont_Italic) != 0);
    font.setUnderline((m_dwFontFlags & cSurfaceFont_Underline) != 0);
    font.setStrikeOut((m_dwFontFlags & cSurfaceFont_StrikeOut) != 0);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A height of 48 pixels gives 4; below 12 pixels the minimum of 1 applies.
float TQMX_SurfaceFont::LetterPadding() const { return std::max(1.0f, float(std::abs(m_FontHeight_Logical)) / 12.0f); }

// At 16 pixels the padding is 1.33, so a box 9.5 wide gives 12.17 and a result of 13. The added 1
// also applies to whole numbers: 12 becomes 13. A size of zero tells PaintAlphabet to skip the
// letter.
QSize TQMX_SurfaceFont::MeasureLetter(const QString& Letter) const {
    const QFontMetricsF metrics(MakeQFont());
    const QRectF box = metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, Letter);
    if (box.height() <= 0) return QSize(0, 0);
    // A letter's box keeps a twelfth of the em (at least a pixel) free on
    // either side; the drawing's advance takes 4 pixels of box and cell
    // margin back.
    return QSize(int(std::trunc(box.width() + 2 * LetterPadding())) + 1, int(std::trunc(box.height())) + 1);
}

// Runs twice over the same layout: once to test whether the texture is large enough, once to paint
// and store the coordinates. Both passes must place the cells identically, or the size found by
// the first would not suit the second.
HRESULT TQMX_SurfaceFont::PaintAlphabet(bool MeasureOnly) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    if (!FHasQFont) return E_FAIL;
    FLineHeight = 0;
    if (!MeasureOnly && FAlphabet.isNull()) return E_FAIL;
    const int32_t h = MeasureLetter(QStringLiteral("W")).height();
    if (h == 0) return E_FAIL;
    const bool italic = (m_dwFontFlags & cSurfaceFont_Italic) != 0;
    // Slanted letters reach beyond their box and get a wider margin: a height of 40 gives 10, a
    // height of 15 gives 4. Upright ones need a single pixel.
    const int32_t o = italic ? (h > 15 ? h / 4 : 4) : 1;
    F2DLetterTexPositionOffset = o;
    const float texW = float(m_dwTexWidth), texH = float(m_dwTexHeight);
    const qreal padding = LetterPadding();
    std::unique_ptr<QPainter> painter;
    if (!MeasureOnly) {
        painter = std::make_unique<QPainter>(&FAlphabet);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setFont(MakeQFont());
    }
    HRESULT result = S_OK;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < FLetterDataList.Count(); ++i) {
        TQMX_SurfaceFontLetterData* data = FLetterDataList.GetLetterDataByContentListIndex(i);
        const bool blank = data->FLetter == u' ';
        // A space is given the size of "-" and a cell of its own, but nothing is painted into it.
        const QSize size = MeasureLetter(blank ? QStringLiteral("-") : QString(QChar(data->FLetter)));
        right = left + size.width();
        bottom = top + size.height();
        if (size.height() == 0) continue;
        const int32_t w = right - left;
        // The row ends once a second letter of the same width would no longer fit. In a 512
        // texture with w = 20 and left = 480, right is 500 and 520 exceeds 512, so the letter
        // starts the next row at 2.
        if (right + w > int32_t(m_dwTexWidth)) {
            left = 2;
            right = 2 + w;
            top = bottom + 4;
            bottom = top + h;
            // Only the measuring pass stops here. The painting pass goes on below the edge, and
            // the resulting coordinates above 1 tell BuildAlphabet which letters to drop.
            if (MeasureOnly && top + h > int32_t(m_dwTexHeight)) return cSurfaceFont_MoreData;
        }
        // The margin is added to top for this one cell; the row's own top is restored below for
        // its next letter.
        const int32_t t0 = top;
        left += o;
        top += o;
        right += o + 2;
        bottom += o + 2;
        if (painter && !blank) {
            const QString letter(QChar(data->FLetter));
            for (const TSurfaceFontStroke& stroke : cSurfaceFontStrokes) {
                painter->setPen(QColor::fromRgba(stroke.Color));
                painter->drawText(QRectF(left + stroke.Dx + padding, top + stroke.Dy, 1000, 1000),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, letter);
            }
        }
        // The first four values are the cell's edges widened by a pixel, the last two its size
        // without that. With left 3, right 25 and a width of 512 they run from 2/512 to 26/512
        // with a size of 22/512.
        if (!MeasureOnly)
            data->F2DLetterTexCoords = {float(left - 1) / texW,     float(top - 1) / texH,
                                        float(right + 1) / texW,    float(bottom + 1) / texH,
                                        float(right - left) / texW, float(bottom - top) / texH};
        top = t0;
        // Measured from the restored row top, so it includes the margin: a letter 19 high with o =
        // 1 gives 22 pixels, stored as a fraction of the texture height.
        FLineHeight = std::max(FLineHeight, float(bottom - top) / texH);
        left = right + o;
    }
    return result;
}

// The order matters: old objects go first, then scale and texture size are reset, and only then is
// the logical height computed, since it uses the scale and measuring needs its result.
HRESULT TQMX_SurfaceFont::BuildAlphabet(const QString& Letters, int32_t MaxTextureSize) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    DeleteDeviceObjectsLocked();
    m_fTextScale = 1.0f;
    m_dwTexWidth = m_dwTexHeight = 512;
    FTextData = Letters;
    FLetterDataList.Init_Letters(Letters);
    FNeedsReload_MissingCharacters = false;
    m_FontHeight_Logical = FontHeight_Logical();
    FHasQFont = m_FontHeight_Logical != 0;
    if (!FHasQFont) return E_FAIL;
    if (FSurfaceFontType != sft2DTexture) return E_NOTIMPL;
    SurfaceFontNoteDrawnFace(MakeQFont());
    // The texture doubles until the letters fit, at most up to the
    // device's texture size.
    const uint32_t cap = uint32_t(std::max(MaxTextureSize, 1));
    bool capped = false;
    // Only cSurfaceFont_MoreData keeps the loop going. With a limit of 2048 the sizes tried are
    // 512, 1024 and 2048; if that is still too small, the build goes on with the letters that fit.
    // Another error ends the loop and comes back from the painting pass.
    for (HRESULT hr = PaintAlphabet(true); hr == cSurfaceFont_MoreData; hr = PaintAlphabet(true)) {
        if (m_dwTexWidth * 2 > cap || m_dwTexHeight * 2 > cap) {
            capped = true;
            break;
        }
        m_dwTexWidth *= 2;
        m_dwTexHeight *= 2;
    }
    FAlphabet = QImage(int(m_dwTexWidth), int(m_dwTexHeight), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and painting covers only parts of them.
    FAlphabet.fill(Qt::transparent);
    HRESULT result = PaintAlphabet(false);
    if (capped) {
        // Letters whose cells lie below the texture are not drawn.
        QString missing;
        // Runs backwards, so removing a letter does not shift the positions still to be visited;
        // prepending keeps the list's order in the message.
        for (int i = FLetterDataList.Count() - 1; i >= 0; --i) {
            const TQMX_SurfaceFontLetterData* data = FLetterDataList.GetLetterDataByContentListIndex(i);
            // Index 3 is the bottom edge: 2060 in a texture of 2048 gives about 1.006, and the
            // letter is removed.
            if (data->F2DLetterTexCoords[3] <= 1.0f) continue;
            missing.prepend(QChar(data->FLetter));
            FLetterDataList.Remove(data->FLetter);
        }
        surfaceFontLog(QStringLiteral("SurfaceFont: the alphabet of \"") + m_strFontName + QStringLiteral("\" (") +
                       QString::number(m_FontHeight_Pixels) + QStringLiteral(") is capped at ") +
                       QString::number(m_dwTexWidth) + u'x' + QString::number(m_dwTexHeight) +
                       QStringLiteral("; missing letters: ") + missing);
    }
    if (result != S_OK) FAlphabet = QImage();
    return result;
}

// The renderer is stored and FInitialized set only after the alphabet is built and a device
// exists. A failure or a standard exception ends in the clean-up below, so no half-built alphabet
// remains.
HRESULT TQMX_SurfaceFont::InitDeviceObjects(TQMX_D3D_Renderer& Renderer, const QString& Letters) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    HRESULT result = E_FAIL;
    try {
        result = BuildAlphabet(Letters, Renderer.MaxTextureSize());
        if (result == S_OK && !Renderer.D3D12_Device()) result = E_FAIL;
        if (result == S_OK) {
            FRenderer = &Renderer;
            FInitialized = true;
        }
    } catch (const std::exception& e) {
        surfaceFontLog(QStringLiteral("SurfaceFont.InitDeviceObjects() Exception: ") + QString::fromUtf8(e.what()));
    }
    if (result != S_OK) DeleteDeviceObjectsLocked();
    return result;
}

HRESULT TQMX_SurfaceFont::DeleteDeviceObjects() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    DeleteDeviceObjectsLocked();
    return S_OK;
}

bool TQMX_SurfaceFont::Initialized() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FInitialized;
}

// Data is filled in even when the answer is false, for instance for a listed character 160. A
// missing letter such as an accented one sets the reload flag, which stays set until
// BuildAlphabet; line ends, blanks and code 0 do not set it.
bool TQMX_SurfaceFont::LetterDataIfValid(char16_t Letter, TQMX_SurfaceFontLetterData** Data) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    TQMX_SurfaceFontLetterData* data = FLetterDataList.GetLetterData(Letter);
    if (Data) *Data = data;
    if (data) return Letter != 0 && Letter != 10 && Letter != 160;
    if (Letter != 0 && Letter != 10 && Letter != 13 && Letter != 32 && Letter != 160)
        FNeedsReload_MissingCharacters = true;
    return false;
}

bool TQMX_SurfaceFont::NeedsReload_MissingCharacters() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FNeedsReload_MissingCharacters;
}

uint32_t TQMX_SurfaceFont::TexWidth() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return m_dwTexWidth;
}

uint32_t TQMX_SurfaceFont::TexHeight() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return m_dwTexHeight;
}

// QImage shares its pixels and copies them on write, so the caller's image stays intact when a
// later build replaces the alphabet.
QImage TQMX_SurfaceFont::AlphabetImage() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FAlphabet;
}

float TQMX_SurfaceFont::LineHeight() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FLineHeight;
}

float TQMX_SurfaceFont::LastTextWidth() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FLastTextWidth;
}

float TQMX_SurfaceFont::LastTextHeight() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    return FLastTextHeight;
}

float TQMX_SurfaceFont::LineHeightPixels() {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    // Turns the stored fraction back into pixels and removes the text scale: 22/512 in a 512
    // texture at scale 1 gives 22.
    return FLineHeight / m_fTextScale * float(m_dwTexHeight);
}
