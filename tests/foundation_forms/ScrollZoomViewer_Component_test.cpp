#include "foundation/forms/ScrollZoomViewer_Component.h"

#include "foundation/forms/ZELDialogMessage.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TPaintRecorder = zeltest::PaintRecorder;

TEST(ScrollZoomViewerPanel, OwnerMustBeAViewer) {
    // The program's box tells; it answers itself at once here.
    zeltest::LogCapture log;
    TZELDialogWithTimeOut::SetTimeOutScale(0.0001);
    QWidget owner;
    TScrollZoomViewerPanel panel(&owner);
    TZELDialogWithTimeOut::SetTimeOutScale(1.0);

    EXPECT_EQ(zeltest::LogCapture::Texts(true).last(),
              "Messagebox [ScrollZoomViewerComponent Create failed - Owner of TScrollZoomViewerPanel "
              "must be of type TScrollZoomViewerComponent] -> OK");
    EXPECT_EQ(panel.ScrollZoomViewerComponent(), nullptr);
    // Unconnected: no range, and the setters do nothing.
    panel.SetMax(500);
    panel.SetLocator(3);
    panel.SetAreaStart(3);
    EXPECT_EQ(panel.Max(), 0);
    EXPECT_EQ(panel.XPixelToPosition(10), 0);
}

// A viewer of 200 x 200 client pixels over 0..1000 showing 50..150.
struct ScrollZoomViewerTest : ::testing::Test {
    QWidget Host;
    TScrollZoomViewerComponent* Viewer = new TScrollZoomViewerComponent(&Host);
    TScrollZoomViewerPanel* Panel = new TScrollZoomViewerPanel(Viewer);

    ScrollZoomViewerTest() {
        Viewer->SetDataPanel(Panel);
        Host.resize(200 + 2 + 26, 32 + 200);
        Host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Host));
        Panel->SetMax(1000);
        Panel->SetBereich(100);
        Panel->SetPosition(50);
        QApplication::processEvents();
    }
};

TEST_F(ScrollZoomViewerTest, PanelSitsInTheClientAreaAndFollowsTheBars) {
    EXPECT_EQ(Viewer->DataPanel(), Panel);
    EXPECT_EQ(Viewer->VerticalScrollBar()->ControlWindow(), Panel);
    EXPECT_EQ(Panel->ScrollZoomViewerComponent(), Viewer);
    EXPECT_EQ(Panel->width(), 200);
    EXPECT_EQ(Panel->height(), Viewer->VerticalScrollBar()->height());

    // Its range is the range bar's.
    TScrollZoomBereichBar* bar = Viewer->HorizontalScrollBar();
    EXPECT_EQ(bar->Max(), 1000);
    EXPECT_EQ(bar->Position(), 50);
    Panel->SetAreaStop(300);
    Panel->SetAreaStart(200);
    Panel->SetLocator(120);
    EXPECT_EQ(bar->AreaStart(), 200);
    EXPECT_EQ(bar->AreaStop(), 300);
    EXPECT_EQ(bar->Locator(), 120);
    Viewer->SetSampleRate(20);
    EXPECT_EQ(bar->SampleRate, 20);

    // A wider viewer widens the panel; the vertical bar zooms it.
    Host.resize(300 + 2 + 26, 32 + 200);
    QApplication::processEvents();
    EXPECT_EQ(Panel->width(), 300);
    Viewer->VerticalScrollBar()->SetControlWindowHeight(700);
    EXPECT_EQ(Panel->height(), 700);

    Viewer->SetDataPanel(nullptr);
    EXPECT_EQ(Viewer->VerticalScrollBar()->ControlWindow(), nullptr);
}

TEST_F(ScrollZoomViewerTest, Conversions) {
    const int h = Panel->height();
    struct PixelCase {
        int X;
        int64_t Position;
    };
    for (const PixelCase& c : {PixelCase{0, 50}, {100, 100}, {200, 150}, {-50, 25}, {3, 52}})
        EXPECT_EQ(Panel->XPixelToPosition(c.X), c.Position) << c.X;
    struct PositionCase {
        int64_t Position;
        int X;
    };
    // Limited to one width before and two widths after the visible part.
    for (const PositionCase& c : {PositionCase{50, 0}, {100, 100}, {150, 200}, {1000, 400}, {-1000, -200}})
        EXPECT_EQ(Panel->XPositionToPixel(c.Position), c.X) << c.Position;
    EXPECT_DOUBLE_EQ(Panel->XPixelToFaktor(100), 0.1);
    EXPECT_EQ(Panel->XFaktorToPixel(0.1), 100);
    EXPECT_EQ(Panel->YFaktorToPixel(0.0), h);
    EXPECT_EQ(Panel->YFaktorToPixel(1.0), 0);
    EXPECT_DOUBLE_EQ(Panel->YPixelToFaktor(h / 4), 0.75);
}

TEST_F(ScrollZoomViewerTest, ScrollingRepaintsOnlyTheUncoveredStrip) {
    TPaintRecorder painted;
    Panel->installEventFilter(&painted);
    Panel->SetPosition(60);
    QApplication::processEvents();
    ASSERT_FALSE(painted.Rects.empty());
    QRect all;
    for (const QRect& r : painted.Rects) all |= r;
    // The panel is as tall as the vertical bar, a little taller than the
    // client area inside its border.
    const QRect visible = Panel->visibleRegion().boundingRect();
    EXPECT_EQ(all, QRect(180, 0, 20, Panel->height()).intersected(visible));

    // Pulled back to the start: the bar cannot say from where, so all of it.
    painted.Rects.clear();
    Panel->SetPosition(-5);
    QApplication::processEvents();
    EXPECT_EQ(Panel->Position(), 0);
    all = QRect();
    for (const QRect& r : painted.Rects) all |= r;
    EXPECT_EQ(all, visible);
}

TEST_F(ScrollZoomViewerTest, Screenshot) {
    Panel->SetColor(TColor(0x804000));
    const QImage image = Host.grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath("ScrollZoomViewer")));
    EXPECT_EQ(image.pixelColor(Panel->mapTo(&Host, QPoint(100, 100))), QColor(0x00, 0x40, 0x80));
}

}  // namespace
