// The 3D text: tag lists and the style scanner, letters extruded into closed
// meshes with their ranges in the merged lists, and the layout in em units
// (line widths, spacing, wrapping, alignment, tag styles, scaling and the
// autoscroller's copies). A face that is not installed is named once with the
// face that draws instead; letters without outlines (halves of emoji, faces
// of bitmaps) get no mesh and are named.
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "scene/QMX_SurfaceFont.h"
#include "scene/QMX_SurfaceFont_Tags.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using namespace zelgpu;

TEST(QMX_SurfaceFontTags, ListLinesGiveTagsStylesAndTheDefault) {
    TQMX_SurfaceFont_XMLFormatData data;
    TQMX_SurfaceFont_TextStyle def;
    AssignTagListTo(QStringLiteral("[Default]@2"), data, def);
    EXPECT_EQ(data.Count(), 0);
    EXPECT_EQ(def.TextScale, 2.0);
    EXPECT_EQ(def.TextLineOffsetUp, 0.0);
    EXPECT_EQ(def.TextColor, TQMX_SurfaceFont_Color{});

    AssignTagListTo(QStringLiteral("[Default]@1;0;0;1;1;1;0.5\nb@;;;0;0;1\nno tag\ni@CDATA;1.5;0.5;0.25;1;0.8;0;1\n"
                                   "[Default]@5\nlast@"),
                    data, def);
    ASSERT_EQ(data.Count(), 5);
    EXPECT_EQ(def.TextColor.a, 0.5f);
    EXPECT_EQ(data.Tag(0), QStringLiteral("b"));
    EXPECT_EQ(data.StartTag(0), QStringLiteral("b>"));
    EXPECT_EQ(data.EndTag(0), QStringLiteral("/b>"));
    const TQMX_SurfaceFont_TextStyle b = data.Style(0);
    EXPECT_EQ(b.TextScale, 1.0);
    EXPECT_EQ(b.TextColor, (TQMX_SurfaceFont_Color{0, 0, 1, 0.5f}));
    EXPECT_TRUE(data.Tag(1).isEmpty());  // no "@": an empty entry keeps its index
    EXPECT_EQ(data.Tag(2), QStringLiteral("i"));
    EXPECT_EQ(data.Style(2).TextScale, 1.5);
    EXPECT_EQ(data.Style(2).TextLineOffsetUp, 0.5);
    EXPECT_EQ(data.Style(2).TextLineOffsetDown, 0.25);
    EXPECT_EQ(data.Style(2).TextColor, (TQMX_SurfaceFont_Color{1, 0.8f, 0, 1}));
    EXPECT_EQ(data.Tag(3), QStringLiteral("[Default]"));  // not the first line: a tag
    EXPECT_EQ(data.Style(3).TextScale, 5.0);
    EXPECT_TRUE(data.Tag(4).isEmpty());  // "@" last
    EXPECT_EQ(data.Style(9).TextScale, 1.0);
    AssignTagListTo(QString(), data, def);
    EXPECT_EQ(data.Count(), 0);
}

TEST(QMX_SurfaceFontTags, TheScannerAppliesKnownTagsAndSkipsEveryBracket) {
    TQMX_SurfaceFont_XMLFormatData data;
    TQMX_SurfaceFont_TextStyle def;
    AssignTagListTo(QStringLiteral("b@2\ni@3"), data, def);
    struct Case {
        const char16_t* Text;
        qsizetype Start;
        bool Applied;
        qsizetype End;
        double Scale;
        bool BreakAfter, EndTag;
    };
    const Case cases[] = {
        {u"<b>x", 0, true, 3, 2.0, false, false},          {u"<b>\nx", 0, true, 3, 2.0, true, false},
        {u"a<unknown>b", 1, false, 10, 1.0, false, false}, {u"<br/>x", 0, false, 5, 1.0, false, false},
        {u"<b", 0, false, 2, 1.0, false, false},           {u"<<b>>x", 0, false, 5, 1.0, false, false},
        {u"<b><i>x", 0, true, 6, 3.0, false, false},       {u"</i>y", 0, true, 4, 1.0, false, true},
    };
    for (const Case& c : cases) {
        TQMX_SurfaceFont_TextStyle style = def;
        TQMX_SurfaceFont_TextStyle_Stack stack(&def);
        qsizetype p = c.Start;
        bool breakAfter = false, endTag = false;
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(ProcessTags(data, def, style, stack, text, p, breakAfter, endTag), c.Applied) << text.toStdString();
        EXPECT_EQ(p, c.End) << text.toStdString();
        EXPECT_EQ(style.TextScale, c.Scale) << text.toStdString();
        EXPECT_EQ(breakAfter, c.BreakAfter) << text.toStdString();
        EXPECT_EQ(endTag, c.EndTag) << text.toStdString();
    }
    // "<b>x</i>y": any known end tag pops the open style.
    TQMX_SurfaceFont_TextStyle style = def;
    TQMX_SurfaceFont_TextStyle_Stack stack(&def);
    const QString text = QStringLiteral("<b>x</i>y");
    qsizetype p = 0;
    bool breakAfter = false, endTag = false;
    ProcessTags(data, def, style, stack, text, p, breakAfter, endTag);
    EXPECT_EQ(style.TextScale, 2.0);
    p = 4;
    ProcessTags(data, def, style, stack, text, p, breakAfter, endTag);
    EXPECT_EQ(style.TextScale, 1.0);
    EXPECT_EQ(stack.Count(), 0);
    // Without tags nothing is consumed.
    TQMX_SurfaceFont_XMLFormatData none;
    p = 1;
    EXPECT_FALSE(ProcessTags(none, def, style, stack, QStringLiteral("a<b>"), p, breakAfter, endTag));
    EXPECT_EQ(p, 1);
}

std::unique_ptr<TQMX_SurfaceFont> make3DFont(const QString& Letters) {
    auto font = std::make_unique<TQMX_SurfaceFont>(QStringLiteral("Arial"), 12, 0u, sft3DMesh);
    EXPECT_EQ(font->BuildLetters3D(Letters), S_OK);
    return font;
}

TEST(QMX_SurfaceFont3D, LettersAreClosedMeshesInRangesOfTheirOwn) {
    auto font = make3DFont(QStringLiteral("Oi8 "));
    const auto& vertices = font->Letters3DVertices();
    const auto& indices = font->Letters3DIndices();
    uint32_t nextIndex = 0;
    for (char16_t letter : {u'8', u'O', u'i'}) {
        TQMX_SurfaceFontLetterData* d = nullptr;
        ASSERT_TRUE(font->LetterDataIfValid(letter, &d));
        ASSERT_GT(d->F3DLetterRenderData_IndexBuffer_NumIndexes, 0u);
        // Ranges in list order, back to back; indices inside the letter's
        // own vertices.
        EXPECT_EQ(d->F3DLetterRenderData_IndexBuffer_BaseIndexLocation, nextIndex) << char(letter);
        nextIndex += d->F3DLetterRenderData_IndexBuffer_NumIndexes;
        std::map<std::tuple<float, float, float, float, float, float>, int> edges;
        const auto key = [&](uint32_t A, uint32_t B) {
            const TQMX_3DMesh_Vertex_NTB& p = vertices[A];
            const TQMX_3DMesh_Vertex_NTB& q = vertices[B];
            auto a = std::make_tuple(p.x, p.y, p.z), b = std::make_tuple(q.x, q.y, q.z);
            if (b < a) std::swap(a, b);
            return std::tuple_cat(a, b);
        };
        for (uint32_t i = 0; i < d->F3DLetterRenderData_IndexBuffer_NumIndexes; i += 3) {
            const uint32_t* t = &indices[d->F3DLetterRenderData_IndexBuffer_BaseIndexLocation + i];
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(t[k], d->F3DLetterRenderData_VertexBuffer_BaseIndex);
                ASSERT_LT(t[k], d->F3DLetterRenderData_VertexBuffer_BaseIndex +
                                    d->F3DLetterRenderData_VertexBuffer_NumVertexes);
            }
            ++edges[key(t[0], t[1])];
            ++edges[key(t[1], t[2])];
            ++edges[key(t[2], t[0])];
        }
        int open = 0;
        for (const auto& [edge, count] : edges)
            if (count != 2) ++open;
        EXPECT_EQ(open, 0) << char(letter);
        // Unit normals, planar coordinates within the box.
        const TQMX_3DMesh_Vertex_NTB& v = vertices[d->F3DLetterRenderData_VertexBuffer_BaseIndex];
        EXPECT_NEAR(std::hypot(v.nx, v.ny, v.nz), 1.0f, 1e-4f);
        EXPECT_GE(v.tu, 0.0f);
        EXPECT_LE(v.tu, 1.0f);
    }
    // "O" and "8" have holes: more contours than "i"'s two.
    TQMX_SurfaceFontLetterData* o = nullptr;
    ASSERT_TRUE(font->LetterDataIfValid(u'O', &o));
    EXPECT_GT(o->F3DLetterGlyphMetrics[4], 0.5f);  // cell increment in em
    EXPECT_LT(o->F3DLetterGlyphMetrics[4], 1.0f);
    // The blank has no outline but a cell increment.
    TQMX_SurfaceFontLetterData* blank = nullptr;
    ASSERT_TRUE(font->LetterDataIfValid(u' ', &blank));
    EXPECT_EQ(blank->F3DLetterRenderData_IndexBuffer_NumIndexes, 0u);
    EXPECT_GT(blank->F3DLetterGlyphMetrics[4], 0.1f);
    EXPECT_GT(font->LineHeight(), 0.6f);
}

class QMX_SurfaceFont3DLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Font = make3DFont(QStringLiteral("AB C-"));
        for (char16_t c : {u'A', u'B', u'C', u' ', u'-'}) {
            TQMX_SurfaceFontLetterData* d = nullptr;
            ASSERT_TRUE(Font->LetterDataIfValid(c, &d));
            Adv[c] = d->F3DLetterGlyphMetrics[4];
        }
        LH = Font->LineHeight();
        Font->SetTextAlignment(sfaxLeftAligned, sfayBottomAligned);
    }
    std::vector<TQMX_Text3D_Placement> Layout(const QString& Text) {
        Font->ForceUpdateExtents();
        EXPECT_EQ(Font->Render3DText_SetText(Text), S_OK);
        std::vector<TQMX_Text3D_Placement> out;
        Font->Render3DText_Layout(out);
        return out;
    }
    std::unique_ptr<TQMX_SurfaceFont> Font;
    std::map<char16_t, float> Adv;
    float LH = 0;
};

TEST_F(QMX_SurfaceFont3DLayout, LineWidthsFollowSpacingAndTagStyles) {
    struct Case {
        QString Text;
        float Character, Blank;
        QString Tags;
        std::vector<float> Widths;
    };
    const float A = Adv[u'A'], B = Adv[u'B'], C = Adv[u'C'], S = Adv[u' '];
    const std::vector<Case> cases = {
        {QStringLiteral("AB\nC"), 1, 1, QString(), {A + B, C}},
        {QStringLiteral("A B"), 1, 1, QString(), {A + S + B}},
        {QStringLiteral("A B"), 2, 1, QString(), {2 * (A + S + B)}},
        {QStringLiteral("A B"), 1, 3, QString(), {A + 3 * S + B}},
        {QStringLiteral("<b>A</b>B"), 1, 1, QStringLiteral("b@2"), {2 * A + B}},
        {QStringLiteral("A\n\nB"), 1, 1, QString(), {A, 0, B}},
    };
    for (const Case& c : cases) {
        Font->SetSpacing(1, c.Character, c.Blank);
        Font->AssignTagList(c.Tags);
        Layout(c.Text);
        const std::vector<float> widths = Font->LineLengths();
        ASSERT_EQ(widths.size(), c.Widths.size()) << c.Text.toStdString();
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.Widths[i], 1e-5f) << c.Text.toStdString();
    }
    EXPECT_EQ(Font->LinesCount(), 3u);
    EXPECT_EQ(Font->LettersCount_Rendered(), 2u);
}

TEST_F(QMX_SurfaceFont3DLayout, AlignmentWrappingAndLinesPlaceTheLetters) {
    const float A = Adv[u'A'], B = Adv[u'B'];
    // Left: from 0; centred: half the line to the left; right: the last
    // letter's advance ends at 0.
    for (auto [align, start] : {std::pair{sfaxLeftAligned, 0.0f}, std::pair{sfaxCentered, -(A + B) / 2},
                                std::pair{sfaxRightAligned, -(A + B)}}) {
        Font->SetTextAlignment(align, sfayBottomAligned);
        const auto p = Layout(QStringLiteral("AB"));
        ASSERT_EQ(p.size(), 2u);
        EXPECT_NEAR(p[0].LetterX, start, 1e-5f) << int(align);
        EXPECT_NEAR(p[1].LetterX, start + A, 1e-5f) << int(align);
        EXPECT_EQ(p[0].LetterY, 0.0f);
    }
    // A line feed moves one line height down; scaling type 10 makes ten
    // lines the object's unit.
    Font->SetTextAlignment(sfaxLeftAligned, sfayBottomAligned);
    auto p = Layout(QStringLiteral("A\nB"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[1].LetterY, -LH, 1e-5f);
    EXPECT_EQ(p[1].Line, 1u);
    EXPECT_NEAR(Font->UnitScale(), 1.0f / (10 * LH), 1e-6f);
    EXPECT_NEAR(p[1].Y, -LH / (10 * LH), 1e-6f);
    // Wrapping: reached at the blank, the next part starts a line below.
    Font->SetMaxLineWidth(2 * A + Adv[u' ']);
    p = Layout(QStringLiteral("AA AA"));
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(p[2].LetterX, 0.0f, 1e-5f);
    EXPECT_NEAR(p[2].LetterY, -LH, 1e-5f);
    EXPECT_EQ(p[2].LetterInLine, 0u);
    // After a break at a hyphen a blank is swallowed.
    Font->SetMaxLineWidth(A + Adv[u'-']);
    p = Layout(QStringLiteral("A- B"));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[2].LetterX, 0.0f, 1e-5f);
    EXPECT_EQ(p[2].CharIndex, 3u);
    Font->SetMaxLineWidth(0);
    // A tag followed by a line feed starts one new line.
    Font->AssignTagList(QStringLiteral("b@1"));
    p = Layout(QStringLiteral("A<b>\nB"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[1].LetterY, -LH, 1e-5f);
    // Character spacing 0 puts the letters on one spot.
    Font->AssignTagList(QString());
    Font->SetSpacing(1, 0, 1);
    p = Layout(QStringLiteral("AB"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].LetterX, p[1].LetterX);
}

TEST_F(QMX_SurfaceFont3DLayout, ScalingTypeZeroWithOneLineStaysFinite) {
    Font->SetScalingType(0);
    const auto p = Layout(QStringLiteral("AB"));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(Font->TotalY(), 0.0f);
    EXPECT_TRUE(std::isfinite(Font->UnitScale()));
    for (const TQMX_Text3D_Placement& l : p) {
        EXPECT_TRUE(std::isfinite(l.X) && std::isfinite(l.Y) && std::isfinite(l.ScaleXY)) << char(l.Letter);
    }
    // Two lines: their height is the unit.
    Layout(QStringLiteral("A\nB"));
    EXPECT_NEAR(Font->Szy(), LH, 1e-5f);
}

TEST_F(QMX_SurfaceFont3DLayout, TheFontKeepsItsOwnTextAndAutoscrollerCopiesStayInTheRecords) {
    QString text = QStringLiteral("AB");
    ASSERT_EQ(Font->Render3DText_SetText(text), S_OK);
    text[0] = u'C';
    text.clear();
    std::vector<TQMX_Text3D_Placement> placements, records;
    ASSERT_EQ(Font->Render3DText_Layout(placements, nullptr, &records), S_OK);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].Letter, u'A');
    EXPECT_EQ(records.size(), 2u);

    // Without its slave clock the autoscroller draws the text unscrolled
    // in Repeats + 1 copies; the records hold one entry per rendered
    // letter; Limit_Lo = Limit_Hi hides nothing.
    Font->SetAutoscroller_AssignedDeviceAddress(3);
    TQMX_Text3D_Autoscroller scroller;
    scroller.Repeats = 2;
    ASSERT_EQ(Font->Render3DText_SetText(QStringLiteral("A\nB")), S_OK);
    Font->ForceUpdateExtents();
    ASSERT_EQ(Font->Render3DText_Layout(placements, &scroller, &records), S_OK);
    ASSERT_EQ(placements.size(), 6u);
    EXPECT_EQ(records.size(), size_t(Font->LettersCount_Rendered()));
    // Each copy goes on from the line the previous one reached.
    EXPECT_NEAR(placements[1].LetterY, -LH, 1e-5f);
    EXPECT_NEAR(placements[2].LetterY, -LH, 1e-5f);
    EXPECT_NEAR(placements[4].LetterY, -2 * LH, 1e-5f);
    EXPECT_NEAR(placements[5].LetterY, -3 * LH, 1e-5f);
    // A window between the limits shows only the lines inside it.
    scroller.LimitLo = -0.5f * LH;
    scroller.LimitHi = 1;
    Font->Render3DText_Layout(placements, &scroller, &records);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].Letter, u'A');
    // With its slave clock the text moves up by the clock's seconds,
    // wrapped into one text height above the middle.
    scroller = TQMX_Text3D_Autoscroller{};
    scroller.HasSlaveClock = true;
    scroller.SlavePositionSeconds = 0.25 * LH;
    ASSERT_EQ(Font->Render3DText_Layout(placements, &scroller, &records), S_OK);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_NEAR(placements[0].LetterY, 1.25f * LH, 1e-5f);
    EXPECT_NEAR(placements[1].LetterY, 0.25f * LH, 1e-5f);
}

// The mesh of a letter of a built font; 0 indices: none.
uint32_t letterIndexCount(TQMX_SurfaceFont& Font, char16_t Letter) {
    TQMX_SurfaceFontLetterData* d = nullptr;
    Font.LetterDataIfValid(Letter, &d);
    return d ? d->F3DLetterRenderData_IndexBuffer_NumIndexes : 0;
}

TEST(QMX_SurfaceFont3D, AFaceThatIsNotInstalledIsNamedOnceWithTheFaceThatDraws) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    // One with its foundry in its name, where the machine has one.
    const QStringList withFoundry = installed.filter(QStringLiteral(" ["));
    zeltest::LogCapture log;
    for (const QString& asked :
         {QStringLiteral("NoSuchFont Qwerty"), QStringLiteral("NoSuchFont Qwerty"),
          QStringLiteral("Another Missing Face"), installed.first(), withFoundry.value(0, installed.last())}) {
        TQMX_SurfaceFont font(asked, 12, 0u, sft3DMesh);
        EXPECT_EQ(font.BuildLetters3D(QStringLiteral("Ab")), S_OK) << asked.toStdString();
    }
    const QStringList lines = log.Texts().filter(QStringLiteral(" is not installed: the text is drawn with ["));
    ASSERT_EQ(lines.size(), 2) << log.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Font [NoSuchFont Qwerty] is not installed")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Font [Another Missing Face]"))) << lines[1].toStdString();
    // The face named is one the machine has.
    const QString drawn = lines[0].mid(lines[0].lastIndexOf(u'[') + 1).chopped(1);
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(), [&drawn](const QString& Face) {
        return Face.startsWith(drawn);
    })) << drawn.toStdString();
    for (const zeltest::LoggedLine& line : log.Lines())
        if (line.Text.contains(QStringLiteral(" is not installed"))) {
            EXPECT_TRUE(line.AddToLog);
            EXPECT_EQ(line.Source, QStringLiteral("ZEL Font-RENDERER"));
        }
}

TEST(QMX_SurfaceFont3D, LettersWithoutOutlinesGetNoMeshAndAreNamedInsteadOfDrawnAsBoxes) {
    // An emoji is two UTF-16 letters; either alone would draw as the
    // replacement box.
    zeltest::LogCapture log;
    const QString face = QFontDatabase::families().first();
    TQMX_SurfaceFont emoji(face, 12, 0u, sft3DMesh);
    ASSERT_EQ(emoji.BuildLetters3D(QStringLiteral("A") + QString::fromUcs4(U"\U0001F600")), S_OK);
    EXPECT_GT(letterIndexCount(emoji, u'A'), 0u);
    EXPECT_EQ(letterIndexCount(emoji, 0xD83D), 0u);
    EXPECT_EQ(letterIndexCount(emoji, 0xDE00), 0u);
    EXPECT_EQ(log.CountContaining(QStringLiteral("characters outside the basic plane (emoji and the like) cannot be "
                                                 "drawn as 3D letters")),
              1);

    // A face of bitmaps only: its letters would be traced pixel by pixel.
    const int id =
        QFontDatabase::addApplicationFont(zeltest::testDataDir() + QStringLiteral("/fonts/block_bitmaps.bdf"));
    ASSERT_GE(id, 0);
    const QString bitmaps = QFontDatabase::applicationFontFamilies(id).value(0);
    ASSERT_EQ(bitmaps, QStringLiteral("ZEL Block Bitmaps"));
    log.Clear();
    TQMX_SurfaceFont blocks(bitmaps, 12, 0u, sft3DMesh);
    blocks.BuildLetters3D(QStringLiteral("AB"));
    EXPECT_EQ(letterIndexCount(blocks, u'A'), 0u);
    EXPECT_EQ(letterIndexCount(blocks, u'B'), 0u);
    EXPECT_EQ(log.CountContaining(QStringLiteral("the face [ZEL Block Bitmaps] holds bitmaps, no outlines: its glyphs "
                                                 "cannot be drawn as 3D letters (AB)")),
              1)
        << log.Texts().join(u'\n').toStdString();
    QFontDatabase::removeApplicationFont(id);
}

}  // namespace
