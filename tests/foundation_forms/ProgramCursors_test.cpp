/*
 * Checks the drawn cursors and button lamps pixel by pixel and compares the pictures with the
 * objects handed out after loading. The cursor table and the ButtonBitmap_ pointers are global and
 * outlast a test, so the fixture frees both afterwards, and the checks marked "before loading"
 * depend on that. The last test paints all drawings onto one sheet, which is saved as a screenshot
 * and sampled at a few pixels.
 */
#include "foundation/forms/ProgramCursors.h"

#include "foundation/Global_DataFolders.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Counts a pixel as soon as its alpha is above 0, so half-transparent edges count too; a null
// image has no rows and gives 0.
int OpaquePixels(const QImage& Image) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y).alpha() > 0) ++n;
    return n;
}

class ProgramCursors : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so an aborted test leaves no loaded cursors, bitmaps or
    // override cursors to the next one.
    void TearDown() override {
        FreeProgramCursors();
        FreeButtonBitmaps();
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }
};

TEST_F(ProgramCursors, EveryCursorOfTheTableIsDrawnAndLoaded) {
    LoadProgramCursors();
    ASSERT_TRUE(ProgramCursorsLoaded());
    QList<quint64> seen;
    for (const TCursorResource& resource : ProgramCursorResources()) {
        const QImage image = ProgramCursorImage(resource.Number);
        ASSERT_FALSE(image.isNull()) << resource.Resource;
        EXPECT_EQ(image.size(), QSize(ProgramCursorSize, ProgramCursorSize)) << resource.Resource;
        const QCursor cursor = ProgramCursor(resource.Number);
        EXPECT_TRUE(IsProgramCursor(cursor, resource.Number)) << resource.Resource;
        // The blank cursor has to leave the loop here: without an opaque pixel it would fail the
        // checks on pixel count and hot spot below.
        if (resource.Number == crNull) {
            EXPECT_EQ(OpaquePixels(image), 0) << "the hidden pointer draws nothing";
            EXPECT_EQ(cursor.shape(), Qt::BlankCursor);
            continue;
        }
        EXPECT_GT(OpaquePixels(image), 40) << resource.Resource;
        // The hot spot lies on the drawing (or right beside it), never in
        // empty space.
        const QPoint hot = ProgramCursorHotSpot(resource.Number);
        EXPECT_EQ(cursor.hotSpot(), hot) << resource.Resource;
        // Looks at the 3 x 3 pixels around the hot spot. Those outside the image are skipped, so a
        // hot spot at (0, 0) is judged by four pixels.
        int near = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.rect().contains(hot + QPoint(dx, dy)) && image.pixelColor(hot + QPoint(dx, dy)).alpha() > 0)
                    ++near;
        EXPECT_GT(near, 0) << resource.Resource;
        // Each cursor looks different from the others.
        const quint64 key = qHashBits(image.constBits(), size_t(image.sizeInBytes()));
        EXPECT_FALSE(seen.contains(key)) << resource.Resource << " looks like another cursor";
        seen << key;
    }
}

TEST_F(ProgramCursors, UnknownNumbersAndAnEmptyTable) {
    EXPECT_TRUE(ProgramCursorImage(999).isNull());
    EXPECT_FALSE(ProgramCursorsLoaded());
    EXPECT_EQ(ProgramCursor(101).shape(), Qt::ArrowCursor) << "before loading";
    EXPECT_FALSE(IsProgramCursor(QCursor(Qt::BlankCursor), crNull)) << "before loading";
    LoadProgramCursors();
    EXPECT_EQ(ProgramCursor(999).shape(), Qt::ArrowCursor);
    EXPECT_FALSE(IsProgramCursor(ProgramCursor(101), 102));
    EXPECT_FALSE(IsProgramCursor(QCursor(Qt::ArrowCursor), 101));
    FreeProgramCursors();
    EXPECT_FALSE(ProgramCursorsLoaded());
}

TEST_F(ProgramCursors, ButtonBitmapsShowTheirStateColour) {
    struct Case {
        TButtonBitmap Which;
        // Holds the address of the global pointer instead of its value, because the table is built
        // while the pointers are still null; *c.Loaded later reads what LoadButtonBitmaps has put
        // there.
        const QPixmap* const* Loaded;
        QColor Centre;  // where no sign is drawn
    };
    const Case cases[] = {
        {TButtonBitmap::Enabled, &ButtonBitmap_Enabled, QColor(0x00, 0xC0, 0x00)},
        {TButtonBitmap::Disabled, &ButtonBitmap_Disabled, QColor(0x80, 0x80, 0x80)},
        {TButtonBitmap::GlobalStandby, &ButtonBitmap_GlobalStandby, QColor(0xFF, 0xA0, 0x00)},
        {TButtonBitmap::DeviceStandby, &ButtonBitmap_DeviceStandby, QColor(0x20, 0x60, 0xFF)},
        {TButtonBitmap::COMError, &ButtonBitmap_COMError, QColor(0xE0, 0x00, 0x00)},
    };
    EXPECT_EQ(ButtonBitmap_Enabled, nullptr) << "before loading";
    LoadButtonBitmaps();
    for (const Case& c : cases) {
        const QImage image = ButtonBitmapImage(c.Which);
        ASSERT_EQ(image.size(), QSize(ButtonBitmapSize, ButtonBitmapSize));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "transparent corner";
        EXPECT_EQ(image.pixelColor(ButtonBitmapSize - 1, ButtonBitmapSize - 1).alpha(), 0);
        EXPECT_EQ(image.pixelColor(8, 12), c.Centre) << int(c.Which);
        ASSERT_NE(*c.Loaded, nullptr);
        EXPECT_EQ((*c.Loaded)->size(), image.size());
    }
    // The signs: pause bars on both standby lamps, a cross on the error lamp.
    EXPECT_EQ(ButtonBitmapImage(TButtonBitmap::GlobalStandby).pixelColor(5, 8), QColor(Qt::white));
    EXPECT_EQ(ButtonBitmapImage(TButtonBitmap::DeviceStandby).pixelColor(10, 8), QColor(Qt::white));
    EXPECT_EQ(ButtonBitmapImage(TButtonBitmap::COMError).pixelColor(8, 8), QColor(Qt::white));
    EXPECT_EQ(ButtonBitmapImage(TButtonBitmap::Enabled).pixelColor(8, 8), QColor(0x00, 0xC0, 0x00));
    FreeButtonBitmaps();
    EXPECT_EQ(ButtonBitmap_COMError, nullptr);
}

// All drawings on one sheet, on a light and a dark background.
TEST_F(ProgramCursors, Sheet) {
    const auto& resources = ProgramCursorResources();
    const int perRow = 13;
    const int cell = ProgramCursorSize + 4;
    // Rounds up, so that a partly filled last row gets its space: 14 cursors would give (14 + 12)
    // / 13 = 2 rows.
    const int rows = int((resources.size() + perRow - 1) / perRow);
    // Each background takes rows + 1 rows, the extra one for the button bitmaps, and the two
    // backgrounds lie one above the other.
    QImage sheet(perRow * cell, (rows + 1) * cell * 2, QImage::Format_ARGB32);
    sheet.fill(QColor(0xE0, 0xE0, 0xE0));
    {
        // The painter lives in its own block so that it has finished with the sheet before the
        // sheet is saved and read.
        QPainter p(&sheet);
        p.fillRect(0, (rows + 1) * cell, sheet.width(), (rows + 1) * cell, QColor(0x30, 0x30, 0x30));
        for (int half = 0; half < 2; ++half) {
            const int top = half * (rows + 1) * cell;
            for (size_t i = 0; i < resources.size(); ++i)
                p.drawImage(int(i % perRow) * cell + 2, top + int(i / perRow) * cell + 2,
                            ProgramCursorImage(resources[i].Number));
            for (int b = 0; b < 5; ++b)
                p.drawImage(b * cell + 2, top + rows * cell + 2, ButtonBitmapImage(TButtonBitmap(b)));
        }
    }
    EXPECT_TRUE(sheet.save(zeltest::screenshotPath("ProgramCursors")));
    // The first cursor (an arrow) is black inside a white outline on both
    // backgrounds; the lamp of the first button bitmap is green.
    EXPECT_EQ(sheet.pixelColor(2 + 3, 2 + 10), QColor(Qt::black));
    EXPECT_EQ(sheet.pixelColor(2 + 3, (rows + 1) * cell + 2 + 10), QColor(Qt::black));
    // Cell margin 2 plus (8, 12), the same pixel in which the lamp test reads the state colour
    // clear of any sign.
    EXPECT_EQ(sheet.pixelColor(2 + 8, rows * cell + 2 + 12), QColor(0x00, 0xC0, 0x00));
}

}  // namespace
