// The 2D surface font: its letter list, the alphabet painted into the
// texture (cells, outline, growth and the device's cap) and DrawText on the
// Vulkan device, whose quads put the alphabet's cells pixel for pixel into
// the target; the renderer's overlay writes its texts with it.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "scene/QMX_SurfaceFont.h"
#include "scene/QMX_Text3D_Drawer.h"

#include <QDir>

namespace {

using namespace zelgpu;

std::unique_ptr<TQMX_SurfaceFont> makeFont(int32_t Height, uint32_t Flags = 0) {
    auto font = std::make_unique<TQMX_SurfaceFont>(QStringLiteral("Arial"), Height, Flags, sft2DTexture);
    // The fixed 96 dpi keeps the pixel sizes the same on every display: a height of 9 becomes 9 x
    // 96 / 72 = 12 pixels, a height of 60 becomes 80.
    font->SetWindowLogPixelsY(96);
    return font;
}

TEST(QMX_SurfaceFontLetters, TheListHoldsEachLetterOnceAndFlagsMissingOnes) {
    TQMX_SurfaceFont_LetterList list;
    list.Init_Letters(QString());
    // Even an empty string leaves one entry, since U+2502 is added to whatever letters are asked
    // for.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetLetterByContentListIndex(0), char16_t(0x2502));
    list.Init_Letters(QStringLiteral("cabba"));
    // "cabba" holds a, b and c, and U+2502 makes four. The entries are sorted by character code,
    // so U+2502 is at index 3 and index 4 is the first one past the end, which answers 0 instead
    // of failing.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetLetterByContentListIndex(0), u'a');
    EXPECT_EQ(list.GetLetterByContentListIndex(2), u'c');
    EXPECT_EQ(list.GetLetterByContentListIndex(4), char16_t(0));
    EXPECT_EQ(list.GetLetterData(u'z'), nullptr);
    EXPECT_EQ(list.GetLetterData(char16_t(0xFFFF)), nullptr);

    auto font = makeFont(9);
    // Negative as in a Windows logical font, where a minus sign means character height and not
    // cell height.
    EXPECT_EQ(font->FontHeight_Logical(), -12);
    ASSERT_EQ(font->BuildAlphabet(QStringLiteral("abc \n"), 16384), S_OK);
    TQMX_SurfaceFontLetterData* data = nullptr;
    EXPECT_TRUE(font->LetterDataIfValid(u'a', &data));
    EXPECT_NE(data, nullptr);
    // Line feeds are never letters and never missing; a blank of the list is
    // a letter.
    EXPECT_FALSE(font->LetterDataIfValid(u'\n', &data));
    EXPECT_TRUE(font->LetterDataIfValid(u' ', &data));
    // This has to be asked before the lookup of "Z" below, because a failed lookup sets the flag.
    // Here it shows that the line feed, though not found, did not set it.
    EXPECT_FALSE(font->NeedsReload_MissingCharacters());
    EXPECT_FALSE(font->LetterDataIfValid(u'Z', &data));
    // The pointer is reused from lookups that succeeded, so a miss has to overwrite it with null
    // and not leave the old entry in it.
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(font->NeedsReload_MissingCharacters());

    // A height that comes out as 0 builds nothing.
    auto none = makeFont(0);
    EXPECT_EQ(none->BuildAlphabet(QStringLiteral("abc"), 16384), E_FAIL);
    EXPECT_TRUE(none->AlphabetImage().isNull());
    // Releasing is allowed on a font that never got device objects and still reports success.
    EXPECT_EQ(none->DeleteDeviceObjects(), S_OK);
    EXPECT_FALSE(none->Initialized());
}

TEST(QMX_SurfaceFontAlphabet, CellsHoldAWhiteGlyphWithADarkOutlineAndNothingElse) {
    auto font = makeFont(9);
    const QString letters = Overlay_InfoFontLetters();
    // The count of 104 list entries expected in the growth test rests on this number; a change to
    // the overlay's letters has to be carried over there.
    EXPECT_EQ(letters.size(), 106);
    ASSERT_EQ(font->BuildAlphabet(letters, 16384), S_OK);
    EXPECT_EQ(font->TexWidth(), 512u);
    const QImage alphabet = font->AlphabetImage();
    ASSERT_EQ(alphabet.size(), QSize(512, 512));
    // For a 2D font the line height is a fraction of the texture, so times 512 gives pixels. It
    // has to exceed the font's own 12 pixels.
    EXPECT_GT(font->LineHeight() * 512, 12.0f);
    // One flag per texel, set while the cells are walked; whatever stays unset afterwards has to
    // be fully transparent.
    std::vector<bool> inCell(size_t(512 * 512), false);
    for (int i = 0; i < font->Letters().Count(); ++i) {
        const TQMX_SurfaceFontLetterData* d = font->Letters().GetLetterDataByContentListIndex(i);
        // The first four values are left, top, right and bottom as fractions of the texture.
        const auto& t = d->F2DLetterTexCoords;
        ASSERT_GE(t[0], 0.0f);
        ASSERT_LE(t[3], 1.0f) << char(d->FLetter);
        // QRect built from two points includes both corners, hence the - 1: a cell from 0 to
        // 16/512 covers columns 0 to 15, and a neighbour starting at 16 does not overlap it.
        const QRect cell(QPoint(int(t[0] * 512), int(t[1] * 512)), QPoint(int(t[2] * 512) - 1, int(t[3] * 512) - 1));
        int white = 0, dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                inCell[size_t(y * 512 + x)] = true;
                const QRgb p = alphabet.pixel(x, y);
                // Smoothed edge texels between the two limits count as neither, so both sums stand
                // for clearly white or clearly dark texels only.
                if (qAlpha(p) > 200 && qRed(p) > 200) ++white;
                if (qAlpha(p) >= 0x80 && qRed(p) < 0x20) ++dark;
            }
        // Only two letters with plenty of ink are held to these counts; a full stop at this size
        // may not reach them.
        if (d->FLetter == u'W' || d->FLetter == u'8') {
            EXPECT_GT(white, 10) << char(d->FLetter);
            EXPECT_GT(dark, 10) << char(d->FLetter);
        }
        if (d->FLetter == u' ') {
            EXPECT_EQ(white + dark, 0);
        }
    }
    int outside = 0;
    // Here any alpha above 0 counts, not just the limits used inside the cells, so even a faint
    // outline texel painted past its cell's edge fails the test.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (!inCell[size_t(y * 512 + x)] && qAlpha(alphabet.pixel(x, y)) != 0) ++outside;
    EXPECT_EQ(outside, 0);
}

TEST(QMX_SurfaceFontAlphabet, ATooSmallTextureGrowsAndTheDevicesSizeCapsIt) {
    // The capture has to exist before the alphabets are built, as the last check counts a line
    // logged during the capped build. It expects exactly one line for all dropped letters
    // together, not one for each.
    zeltest::LogCapture log;
    const QString letters = Overlay_InfoFontLetters();
    // At 80 pixels a letter, 512 rows hold at most six lines of text, which is too few for the
    // whole list, so the texture has to grow to at least twice that side.
    auto big = makeFont(60);
    ASSERT_EQ(big->BuildAlphabet(letters, 16384), S_OK);
    EXPECT_GE(big->TexWidth(), 1024u);
    EXPECT_EQ(big->TexWidth(), big->TexHeight());
    // 106 characters, three of them twice, and U+2502.
    EXPECT_EQ(big->Letters().Count(), 104);
    TQMX_SurfaceFontLetterData* data = nullptr;
    EXPECT_TRUE(big->LetterDataIfValid(u'Z', &data));

    // Capped at 512: the letters below the texture are dropped and logged.
    auto capped = makeFont(60);
    ASSERT_EQ(capped->BuildAlphabet(letters, 512), S_OK);
    EXPECT_EQ(capped->TexWidth(), 512u);
    EXPECT_LT(capped->Letters().Count(), 104);
    EXPECT_GT(capped->Letters().Count(), 0);
    // Dropped letters leave the list altogether; none stays behind with a bottom edge beyond the
    // texture, where a draw would sample outside its cell.
    for (int i = 0; i < capped->Letters().Count(); ++i)
        EXPECT_LE(capped->Letters().GetLetterDataByContentListIndex(i)->F2DLetterTexCoords[3], 1.0f);
    // The list is sorted and U+2502 comes far behind the ASCII letters, so its cell would lie at
    // the bottom and falls to the cap. Looking it up then raises the same flag as a letter that
    // was never asked for.
    EXPECT_FALSE(capped->LetterDataIfValid(char16_t(0x2502), &data));
    EXPECT_TRUE(capped->NeedsReload_MissingCharacters());
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("is capped at 512x512; missing letters: ")), 1);
}

class QMX_SurfaceFontGpuTest : public rendertest::RendererGpuTest {};

TEST_F(QMX_SurfaceFontGpuTest, DrawTextPutsTheAlphabetsCellsIntoTheTargetPixelForPixel) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    auto font = makeFont(9);
    // This also builds the alphabet: its image and cells are read further down without a call to
    // BuildAlphabet.
    ASSERT_EQ(font->InitDeviceObjects(R, Overlay_InfoFontLetters()), S_OK);
    ASSERT_TRUE(font->Initialized());
    constexpr uint32_t W = 96, H = 48;
    TQMX_Renderer_Texture& t = MakeTexture("FontTarget", W, H, {}, true);
    TQMX_Renderer_Surface& s = SurfaceOf(t);
    // Starting from E_FAIL makes the checks fail if the recording function never runs.
    HRESULT first = E_FAIL, blank = E_FAIL, twoLines = E_FAIL;
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        // The texture is new, so the transition starts from state 0. Both the clear and the text
        // draws need it as a render target.
        R.D3D12_ResourceBarrier(&L, t.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
        // Over transparent black the blend adds nothing of its own, which is what lets the pixels
        // be compared with the alphabet's texels.
        const float clear[4] = {0, 0, 0, 0};
        L.CommandList->ClearRenderTargetView(s.RTVDescriptorHandle12, clear, 0, nullptr);
        TQMX_Renderer_TextTarget target{L.CommandList.get(), s.RTVDescriptorHandle12, GPU_FORMAT_R8G8B8A8_UNORM,
                                        TGpuViewport{0, 0, float(W), float(H), 0, 1}, 0};
        // Opaque white leaves the texels' colours as they are; a tinted text could not be compared
        // directly.
        first = font->DrawText(target, 4, 4, 0xFFFFFFFFu, QStringLiteral("W"), 0);
        // A blank draws nothing.
        blank = font->DrawText(target, 60, 4, 0xFFFFFFFFu, QStringLiteral(" "), 0);
        // The text colour is ARGB, so this is opaque red. It has to be the last draw, because the
        // measured width and height checked below belong to the latest text.
        twoLines = font->DrawText(target, 50, 20, 0xFFFF0000u, QStringLiteral("A\nB"), 0);
    });
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(blank, S_OK);
    EXPECT_EQ(twoLines, S_OK);
    // "A\nB": one line high, as wide as "A" (the last line is not measured).
    const float line = font->LineHeightPixels();
    EXPECT_FLOAT_EQ(font->LastTextHeight(), line);
    TQMX_SurfaceFontLetterData* a = nullptr;
    ASSERT_TRUE(font->LetterDataIfValid(u'A', &a));
    // Index 4 is a width as a fraction of the texture, so times 512 gives pixels; the measured
    // text is 4 pixels narrower than that.
    EXPECT_FLOAT_EQ(font->LastTextWidth(), a->F2DLetterTexCoords[4] * 512 - 4);

    const std::vector<uint8_t> pixels = ReadBack(t);
    const QImage alphabet = font->AlphabetImage();
    // "W" at (4, 4): its cell, blended onto transparent black.
    TQMX_SurfaceFontLetterData* w = nullptr;
    ASSERT_TRUE(font->LetterDataIfValid(u'W', &w));
    // Rounding, not truncating, keeps a product such as 99.9999 from landing one texel too far
    // left, which would make the whole comparison differ.
    const int cx = int(std::lround(w->F2DLetterTexCoords[0] * 512)),
              cy = int(std::lround(w->F2DLetterTexCoords[1] * 512));
    const int cw = int(std::lround((w->F2DLetterTexCoords[2] - w->F2DLetterTexCoords[0]) * 512));
    const int ch = int(std::lround((w->F2DLetterTexCoords[3] - w->F2DLetterTexCoords[1]) * 512));
    int differing = 0, lit = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const QRgb texel = alphabet.pixel(cx + x, cy + y);
            const uint32_t p = PixelAt(pixels, W, uint32_t(4 + x), uint32_t(4 + y));
            // The target is RGBA in memory, so red is the lowest byte and alpha the highest,
            // unlike the ARGB order of the text colour and of QRgb.
            const int red = int(p & 0xFF), alpha = int(p >> 24);
            // The target's red is the texel's red times its alpha, while alpha arrives unscaled: a
            // texel with red 200 and alpha 128 has to give red 100 and alpha 128, not 64. The 2
            // allows for rounding in the blend.
            if (std::abs(red - qRed(texel) * qAlpha(texel) / 255) > 2 || std::abs(alpha - qAlpha(texel)) > 2)
                ++differing;
            if (red > 200) ++lit;
        }
    EXPECT_EQ(differing, 0);

    // Without this an empty cell would pass, since a transparent glyph matches a transparent
    // target everywhere.
    EXPECT_GT(lit, 10);
    // Nothing at the blank, a red "A" on the second text's first line.
    for (uint32_t y = 4; y < 16; ++y)
        for (uint32_t x = 60; x < 64; ++x) EXPECT_EQ(PixelAt(pixels, W, x, y) >> 24, 0u) << x << ',' << y;
    int red = 0;
    // The scan stops after one line height, so the "B" below cannot make up for a missing "A".
    for (uint32_t y = 20; y < 20 + uint32_t(line); ++y)
        for (uint32_t x = 50; x < 64; ++x) {
            const uint32_t p = PixelAt(pixels, W, x, y);
            // Low green tells red from white: a glyph drawn without the text colour would have
            // both channels high and not count.
            if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) < 30) ++red;
        }
    EXPECT_GT(red, 5);
    font->DeleteDeviceObjects();
    EXPECT_FALSE(font->Initialized());
}

TEST_F(QMX_SurfaceFontGpuTest, A3DTextShowsItsLettersWhereTheLayoutPutsThem) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_SurfaceFont font(QStringLiteral("Arial"), 12, 0u, sft3DMesh);
    // Two meshes serve three placements, as "I" is drawn twice from the same letter data.
    ASSERT_EQ(font.BuildLetters3D(QStringLiteral("I-")), S_OK);
    font.SetTextAlignment(sfaxLeftAligned, sfayBottomAligned);
    font.SetScalingType(1);
    ASSERT_EQ(font.Render3DText_SetText(QStringLiteral("I-I")), S_OK);
    std::vector<TQMX_Text3D_Placement> placements;
    ASSERT_EQ(font.Render3DText_Layout(placements), S_OK);
    ASSERT_EQ(placements.size(), 3u);
    // One line height is the object's unit; half a unit is a quarter of the
    // target's height.
    QMatrix4x4 toClip;
    // The matrix scales first and shifts afterwards, so the text's origin lands at (-0.9, -0.3).
    // One unit is 64 pixels wide but only 24 high in this target, so the letters come out
    // stretched sideways.
    toClip.translate(-0.9f, -0.3f);
    toClip.scale(0.5f);
    constexpr uint32_t W = 256, H = 96;
    TQMX_Renderer_Texture& t = MakeTexture("Text3DTarget", W, H, {}, true);
    TQMX_Renderer_Surface& s = SurfaceOf(t);
    TQMX_Text3D_Drawer drawer;
    HRESULT drawn = E_FAIL;
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        R.D3D12_ResourceBarrier(&L, t.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
        const float clear[4] = {0, 0, 0, 1};
        L.CommandList->ClearRenderTargetView(s.RTVDescriptorHandle12, clear, 0, nullptr);
        const TQMX_Renderer_TextTarget target{L.CommandList.get(), s.RTVDescriptorHandle12, GPU_FORMAT_R8G8B8A8_UNORM,
                                              TGpuViewport{0, 0, float(W), float(H), 0, 1}, 0};
        const float orange[4] = {1, 0.5f, 0, 1};
        drawn = drawer.Draw(R, target, font, placements, toClip, orange);
    });
    EXPECT_EQ(drawn, S_OK);
    const std::vector<uint8_t> pixels = ReadBack(t);
    QImage picture(int(W), int(H), QImage::Format_RGBA8888);
    // The plain copy relies on rows without padding: 256 pixels of 4 bytes make 1024, which
    // already meets QImage's 4-byte row alignment.
    std::memcpy(picture.bits(), pixels.data(), pixels.size());
    QDir().mkpath(QStringLiteral("screenshots"));
    // The saved picture is for looking at only; a failed write does not fail the test.
    picture.save(QStringLiteral("screenshots/text3d.png"));
    // The middle of each letter's black box is orange; left of each letter
    // and above the hyphen the target stays black.
    const auto pixelOf = [&](const TQMX_Text3D_Placement& P, float GlyphX, float GlyphY) {
        // This repeats the placement on the CPU: scale the glyph's em coordinates, add the
        // position, then apply the matrix. Clip y points up and rows count down, hence 1 - y: the
        // clip point (-0.9, -0.3) becomes pixel (12, 62).
        const QVector3D clip = toClip.map(QVector3D(GlyphX * P.ScaleXY + P.X, GlyphY * P.ScaleXY + P.Y, 0));
        return QPoint(int((clip.x() + 1) / 2 * W), int((1 - clip.y()) / 2 * H));
    };
    const auto isOrange = [&](QPoint P) {
        const QRgb c = picture.pixel(P);
        // Green 0.5 comes back as about 128, and the limits leave room on both sides of it.
        return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 160 && qBlue(c) < 40;
    };
    const auto isBlack = [&](QPoint P) { return (picture.pixel(P) & 0xFFFFFF) == 0; };
    float iTop = 0;
    for (const TQMX_Text3D_Placement& p : placements) {
        TQMX_SurfaceFontLetterData* d = nullptr;
        ASSERT_TRUE(font.LetterDataIfValid(p.Letter, &d));
        const auto& m = d->F3DLetterGlyphMetrics;  // width, height, origin x, origin y
        // Origin y is the top of the black box, so half the height is subtracted. The middle is
        // covered only in letters like "I" and "-"; an "O" would show its hole there.
        const QPoint middle = pixelOf(p, m[2] + m[0] / 2, m[3] - m[1] / 2);
        EXPECT_TRUE(isOrange(middle)) << char(p.Letter) << " at " << middle.x() << ',' << middle.y();
        EXPECT_TRUE(isBlack(pixelOf(p, m[2] - 0.03f, m[3] - m[1] / 2))) << char(p.Letter);
        // Placements follow the text, so the "I" in front has set this before the hyphen needs it.
        // The point tested there is level with the top of the "I", which shows that the hyphen
        // does not fill a letter's full height.
        if (p.Letter == u'I') iTop = m[3];
        if (p.Letter == u'-') {
            EXPECT_TRUE(isBlack(pixelOf(p, m[2] + m[0] / 2, iTop - 0.05f)));
        }
    }
    // Through a text object's set-parameters blend: premultiplied half
    // yellow over grey, the green channel only.
    TGpuRenderTargetBlendDesc blend;
    blend.BlendEnable = true;
    blend.SrcBlend = blend.SrcBlendAlpha = TGpuBlend::One;
    blend.DestBlend = blend.DestBlendAlpha = TGpuBlend::InvSrcAlpha;
    // The mask has one bit per channel: red 1, green 2, blue 4, alpha 8.
    blend.RenderTargetWriteMask = 2;
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        // The texture has been drawn to and read back by now, so the transition starts from the
        // state it keeps track of and not from 0.
        R.D3D12_ResourceBarrier(&L, t.Texture12.get(), t.Texture12->GPUResource_State,
                                GPU_RESOURCE_STATE_RENDER_TARGET);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
        L.CommandList->ClearRenderTargetView(s.RTVDescriptorHandle12, grey, 0, nullptr);
        const TQMX_Renderer_TextTarget target{L.CommandList.get(), s.RTVDescriptorHandle12, GPU_FORMAT_R8G8B8A8_UNORM,
                                              TGpuViewport{0, 0, float(W), float(H), 0, 1}, 0};
        // The colour is given without its alpha multiplied in; green enters the blend as 1 x 0.5.
        // Taken as 1 it would saturate at 255.
        const float halfYellow[4] = {1, 1, 0, 0.5f};
        drawn = drawer.Draw(R, target, font, placements, toClip, halfYellow, &blend);
    });
    EXPECT_EQ(drawn, S_OK);
    const std::vector<uint8_t> blended = ReadBack(t);
    std::memcpy(picture.bits(), blended.data(), blended.size());
    // Green: the letter's front and back faces both cover the middle (no
    // depth buffer), each adding 0.5 x 1 over half of what is there:
    // 0.5 + 0.5 x (0.5 + 0.5 x grey); red and blue keep the grey.
    const TQMX_Text3D_Placement& first = placements.front();
    TQMX_SurfaceFontLetterData* d = nullptr;
    ASSERT_TRUE(font.LetterDataIfValid(first.Letter, &d));
    const auto& m = d->F3DLetterGlyphMetrics;
    const QRgb c = picture.pixel(pixelOf(first, m[2] + m[0] / 2, m[3] - m[1] / 2));
    // The tolerance still tells the number of layers apart: one face would give 0.75, or 191, and
    // three would give about 239.
    EXPECT_NEAR(qGreen(c), 223, 4);
    EXPECT_NEAR(qRed(c), 128, 2);
    EXPECT_NEAR(qBlue(c), 128, 2);
    // The drawer's device objects are released through the renderer, so this has to come while the
    // renderer still exists.
    drawer.Release(&R);
}

// The renderer's own frames: the status line is written in letters.
class QMX_SurfaceFontOverlayTest : public rendertest::RendererTest {
protected:
    // The renderer's status: it outlives the renderer, which the fixture
    // frees (and whose render thread reads it) after the test body.
    TMirevo_CompleteGlobalDeviceStatus FStatus;
};

TEST_F(QMX_SurfaceFontOverlayTest, TheRenderersStatusLineShowsGlyphs) {
    TMirevo_CompleteGlobalDeviceStatus& status = FStatus;
    // Cleared before the renderer is given the pointer, because its render thread reads this
    // structure.
    std::memset(static_cast<void*>(&status), 0, sizeof status);
    status.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 0.4f, 1.0f};
    Renderer = std::make_unique<TQMX_D3D_Renderer>(&status, Environment(false));
    RenderWindow.SetClientSize(QSize(200, 80));
    Renderer->UseOwnDeviceBackend();
    // The font has to be in place before Renderer_Initialize, which creates its device objects;
    // the check after it relies on that.
    Renderer->SetInfoFont(makeFont(9));
    Renderer->SetStatusStr(QStringLiteral("STATUS 123"));
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(RendererPeer::InfoStr_QMXFont(*Renderer)->Initialized());
    const uint64_t frame = Renderer->FrameNr();
    // Waiting for three more frames makes sure that the picture fetched next comes from frames
    // drawn after initialization.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() >= frame + 3; }, 20000));
    const QImage picture = Renderer->PresentedPicture();
    ASSERT_EQ(picture.size(), QSize(200, 80));
    QDir().mkpath(QStringLiteral("screenshots"));
    picture.save(QStringLiteral("screenshots/renderer_status_glyphs.png"));
    // White letters and their dark outline in the status line (from y 60),
    // the background everywhere above it.
    int white = 0, dark = 0, above = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb p = picture.pixel(x, y);
            const bool isWhite = qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220;
            // The background's blue of 0.4 is about 102, too low for white and too high for dark,
            // so plain background counts as neither.
            const bool isDark = qBlue(p) < 40;
            // The limit lies two rows above the line's start at 60, so an outline reaching
            // slightly upwards is not taken for a stray pixel.
            if (y < 58) {
                if (isWhite || isDark) ++above;
            } else {
                white += isWhite;
                dark += isDark;
            }
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(dark, 40);
    EXPECT_EQ(above, 0);
    // "STATUS" is wider than "1": the letters sit one after the other.
    int rightmost = 0;
    // Red alone is enough here, since the background has none and the outline is dark.
    for (int y = 58; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (qRed(picture.pixel(x, y)) > 220) rightmost = std::max(rightmost, x);
    // Ten characters drawn on one spot would end after a single letter's width, far short of 50;
    // the upper limit catches letters spaced too widely.
    EXPECT_GT(rightmost, 50);
    EXPECT_LT(rightmost, 150);
    // This has to stop the test when the list is empty, as first() needs an entry.
    ASSERT_FALSE(Renderer->OverlayTexts().isEmpty());
    EXPECT_TRUE(Renderer->OverlayTexts().first().startsWith(QStringLiteral("STATUS 123")));
}

}  // namespace
