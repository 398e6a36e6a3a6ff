// The shared painting resources, the marker and select windows, and the
// track address and name dialogs.
#include "TimelineFixture.h"

#include "foundation/forms/Global_Styles.h"
#include "timeline/forms/SelectTrackAddress_DLG.h"
#include "timeline/forms/SelectTrackName_DLG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

using namespace tltest;

// Exercises the painting resources shared by the tracks, the marker and selection overlay windows,
// and the track address and name dialogs. The painting tests draw into a QImage off screen and
// read single pixels back, so each expected value is a coordinate, a colour or an alpha. Pens,
// fonts, images, theme colours, palette, thread pool and dialogs are process-wide state, so a test
// that changes one of them for its own purpose puts it back before it ends. The dialog tests
// arrange their answer before they call Execute, because Execute returns only once the dialog has
// been answered.
TEST(TrackPaintResources, HandlesAndTheirRectangles) {
    MehrSpur_Component_Start();
    QImage Canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    Canvas.fill(Qt::white);
    QPainter P(&Canvas);
    QImage Handle(7, 7, QImage::Format_ARGB32_Premultiplied);
    Handle.fill(Qt::red);
    struct Case {
        int Align;
        QRect Expected;
    };
    // The anchor is (10, 10) and the handle 7 pixels square. Right or bottom alignment ends just
    // before the anchor: 10 - 7 = 3, covering 3 to 9. Centring subtracts half the size, 7 / 2 = 3
    // in whole numbers, and starts at 7. Left or top alignment starts on the anchor itself.
    const Case Cases[] = {{aaRightBottom, QRect(3, 3, 7, 7)},
                          {aaCenter, QRect(7, 7, 7, 7)},
                          {aaLeftTop, QRect(10, 10, 7, 7)},
                          {aaCenterBottom, QRect(7, 3, 7, 7)}};
    for (const Case& C : Cases) {
        QRect R;
        DrawAnfasser(P, 10, 10, C.Align, &Handle, &R);
        EXPECT_EQ(R, C.Expected) << C.Align;
    }
    // An alignment that is none of the known ones leaves the caller's rectangle as it was, so a
    // caller must not take it for a fresh result.
    QRect Untouched(1, 2, 3, 4);
    DrawAnfasser(P, 10, 10, 99, &Handle, &Untouched);
    EXPECT_EQ(Untouched, QRect(1, 2, 3, 4));
    P.end();
    // The handle reaching furthest to the left and top starts at (3, 3), so (2, 2) lies outside
    // all four and keeps the white ground.
    EXPECT_EQ(Canvas.pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(Canvas.pixel(2, 2), QColor(Qt::white).rgb());

    TAnfasserArray A;
    // A negative index gives null or false, and so does a hit test on an array that has no entries
    // yet. Callers can therefore pass -1 for "no handle".
    EXPECT_EQ(A.Anfasser_PRect(-1), nullptr);
    EXPECT_FALSE(A.IsPixelInside(-1, QPoint(0, 0)));
    EXPECT_FALSE(A.IsPixelInside(0, QPoint(0, 0)));
    // A QRect made from two points includes both corners, so this one covers 10 to 19 and x = 20
    // is already outside. Setting entry 3 of an empty array also creates entries 0 to 2, hence the
    // size of 4.
    A.Anfasser_Set(3, QRect(QPoint(10, 10), QPoint(19, 19)));  // 10..20 exclusive
    EXPECT_EQ(A.Items.size(), 4u);
    EXPECT_TRUE(A.IsPixelInside(3, QPoint(10, 10)));
    EXPECT_FALSE(A.IsPixelInside(3, QPoint(20, 15)));
    EXPECT_FALSE(A.IsPixelInside(4, QPoint(15, 15)));
    // Asking for the rectangle of a missing entry creates it: index 6 makes the array 7 long. The
    // hit test on index 4 above just answers false.
    EXPECT_NE(A.Anfasser_PRect(6), nullptr);
    EXPECT_EQ(A.Items.size(), 7u);
    MehrSpur_Component_Stop();
}

TEST(TrackPaintResources, SetIsBuilt) {
    // Builds the set directly, without a component start before it.
    Caclulate_TrackImages();
    ASSERT_TRUE(TrackImagesBuilt());
    for (const auto* Image : {TrackTopStripImage.get(), TrackTopStripSelectedImage.get(), TrackBottomStripImage.get(),
                              TrackShadeDownImage.get(), TrackShadeUpImage.get(), ScalerInitialAreaImage.get()})
        EXPECT_NE(Image, nullptr);
    ASSERT_NE(SubtrackLinePen, nullptr);
    // The top strip fades from the highlight down.
    EXPECT_GT(qAlpha(TrackTopStripImage->pixel(0, 0)), qAlpha(TrackTopStripImage->pixel(0, 5)));
    EXPECT_EQ(TrackBackgroundImages[bktSelected]->size(), QSize(16, 16));
    // The scaler area is a translucent tint: alpha 0x20 is 32 of 255, so what lies beneath stays
    // visible.
    EXPECT_EQ(qAlpha(ScalerAreaImage->pixel(2, 2)), 0x20);
    ASSERT_NE(HeaderFontSmall, nullptr);
    // QFont::pixelSize gives -1 for a font sized in points, so this also shows that the header
    // font is sized in pixels and does not follow the screen's resolution.
    EXPECT_EQ(HeaderFontSmall->pixelSize(), 9);
}

// The start-up warm-up builds the set with the fonts it warms: a track's
// first paint neither builds the set nor makes those fonts anew.
TEST(TrackPaintResources, WarmUpBuildsTheSetAndKeepsItsFonts) {
    MehrSpur_Component_Start();
    // The set has to be unbuilt at this point, or the checks below would not show that
    // PrepareHeaderFonts builds it. An earlier test in the same process may have built one
    // already.
    ASSERT_FALSE(TrackImagesBuilt());
    PrepareHeaderFonts();
    ASSERT_TRUE(TrackImagesBuilt());
    // The addresses stand for the objects' identity: EnsureTrackImages has to find the set built
    // and leave the fonts and the pen in place.
    const QFont* Small = HeaderFontSmall.get();
    const QFont* Large = HeaderFontLarge.get();
    const QPen* Grid = TrackGridPen.get();
    ASSERT_NE(Small, nullptr);
    EnsureTrackImages();
    EXPECT_EQ(HeaderFontSmall.get(), Small);
    EXPECT_EQ(HeaderFontLarge.get(), Large);
    EXPECT_EQ(TrackGridPen.get(), Grid);
    // A colour change still builds the set anew, from the new palette.
    const QPalette Saved = QApplication::palette();
    QPalette Changed = Saved;
    Changed.setColor(QPalette::Button, QColor(1, 2, 3));
    QApplication::setPalette(Changed);
    // Unlike EnsureTrackImages, this call rebuilds a set that already exists. The palette's Button
    // colour then shows up both in TrackColor_Face and in the normal background image.
    Caclulate_TrackImages();
    EXPECT_EQ(TrackColor_Face, QColor(1, 2, 3));
    EXPECT_EQ(TrackBackgroundImages[bktNormal]->pixelColor(0, 0), QColor(1, 2, 3));
    // Restoring the palette alone is not enough: the images keep the colours they were built with,
    // so the set is built once more from the restored palette.
    QApplication::setPalette(Saved);
    Caclulate_TrackImages();
    MehrSpur_Component_Stop();
}

TEST(TrackPaintResources, HeaderTextWithoutOutlineColour) {
    const TColor Saved = ThemeColor_clFont_InHeaderPanelShadowSurround;
    // The outline colour is a global that other header texts read too. It is put back right after
    // the drawing, before the first check.
    ThemeColor_clFont_InHeaderPanelShadowSurround = clNone;
    QImage Canvas(60, 30, QImage::Format_ARGB32);
    Canvas.fill(Qt::white);
    {
        QPainter P(&Canvas);
        // TColor holds its bytes as blue, green, red, so 0x0000FF is pure red. The text starts at
        // x = 4, and an outline around it would reach x = 3.
        TCustomSpurControl::DrawHeaderText(P, Canvas.rect(), 4, 4, "I", 12, true, TColor(0x0000FF), clNone);
    }
    ThemeColor_clFont_InHeaderPanelShadowSurround = Saved;
    // Only text (red) and its black shadow one pixel down-right: nothing left of the text.
    int Left = 60, Red = 0, Black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor C(Canvas.pixel(x, y));
            if (C == QColor(Qt::white)) continue;
            Left = std::min(Left, x);
            // The limits leave room for antialiasing. A blended edge pixel may count as neither
            // red nor black, yet it still moves Left.
            if (C.red() > 200 && C.green() < 80) ++Red;
            if (C.red() < 60 && C.green() < 60 && C.blue() < 60) ++Black;
        }
    EXPECT_GE(Left, 4);
    EXPECT_GT(Red, 0);
    EXPECT_GT(Black, 0);
}

TEST(OverlayWindows, LocatorLineIsDashedOtherMarkersFilledAndMovesKeepTheImage) {
    QWidget Host;
    Host.resize(200, 100);
    TMouseIgnoringWindowDataset Locator;
    Locator.ID = -1;
    Locator.Window_BoundsRect = QRect(10, 0, 3, 20);
    Locator.NoInputsWindow = new TMouseIgnoringWindow(&Host, 0);
    // The window takes its position, size and kind from the dataset, so the link has to be set
    // before UpdateWindowImage.
    Locator.NoInputsWindow->FAssignedDataset = &Locator;
    Locator.NoInputsWindow->PenColor = 0xFFFF0000u;
    Locator.NoInputsWindow->UpdateWindowImage();
    const QImage* Image = Locator.NoInputsWindow->DrawImage();
    ASSERT_NE(Image, nullptr);
    EXPECT_TRUE(Locator.NoInputsWindow->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Of the three columns only the middle one, x = 1, carries the line; the columns beside it
    // stay fully transparent.
    EXPECT_EQ(qAlpha(Image->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Image->pixel(2, 0)), 0);
    // 4 on, 2 off, 2 on, 2 off.
    const bool Pattern[] = {1, 1, 1, 1, 0, 0, 1, 1, 0, 0};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(qAlpha(Image->pixel(1, y)) == 255, Pattern[y]) << y;

    // The image depends on the size and not on the place: going from x = 10 to 50 moves the window
    // and the build count stays 1. Growing from 20 to 40 rows needs a second build.
    Locator.Window_BoundsRect = QRect(50, 0, 3, 20);  // a move
    Locator.NoInputsWindow->UpdateWindowImage();
    EXPECT_EQ(Locator.NoInputsWindow->ImageBuilds(), 1);
    EXPECT_EQ(Locator.NoInputsWindow->x(), 50);
    Locator.Window_BoundsRect = QRect(50, 0, 3, 40);  // a new size
    Locator.NoInputsWindow->UpdateWindowImage();
    EXPECT_EQ(Locator.NoInputsWindow->ImageBuilds(), 2);

    TMouseIgnoringWindowDataset Mouse;
    Mouse.ID = -2;
    Mouse.Window_BoundsRect = QRect(0, 0, 2, 10);
    Mouse.NoInputsWindow = new TMouseIgnoringWindow(&Host, 0);
    Mouse.NoInputsWindow->FAssignedDataset = &Mouse;
    Mouse.NoInputsWindow->PenColor = 0x8000FF00u;
    Mouse.NoInputsWindow->UpdateWindowImage();
    // Column 0 and row 5 would both be empty in the locator's image, so this pixel shows that the
    // other marker is filled without margin or dashes. The pen's top byte, 0x80, arrives as the
    // alpha.
    EXPECT_EQ(qAlpha(Mouse.NoInputsWindow->DrawImage()->pixel(0, 5)), 0x80);
    Mouse.Release();
    EXPECT_EQ(Mouse.NoInputsWindow, nullptr);
}

TEST(OverlayWindows, SelectWindowOfOnePixelIsASolidLine) {
    QWidget Host;
    TSelectedRectWindow Thin(&Host, 0);
    Thin.resize(1, 30);
    QImage Image(1, 30, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter P(&Image);
        // PaintTo is called directly, so neither the window nor its host has to be shown. The
        // image starts transparent, and any alpha read afterwards comes from this call.
        Thin.PaintTo(P);
    }
    EXPECT_EQ(qAlpha(Image.pixel(0, 15)), 255);

    TSelectedRectWindow Wide(&Host, 0);
    Wide.resize(20, 10);
    QImage W(20, 10, QImage::Format_ARGB32_Premultiplied);
    W.fill(Qt::transparent);
    {
        QPainter P(&W);
        Wide.PaintTo(P);
    }
    EXPECT_EQ(qAlpha(W.pixel(0, 5)), 255);    // the edge
    EXPECT_EQ(qAlpha(W.pixel(10, 5)), 0x80);  // the half-transparent inside
    EXPECT_TRUE(Wide.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(OverlayWindows, ClicksPassThroughTheLocatorLine) {
    TTimeline T(16 + 153 + 800, 300);
    T.Host.show();
    T.AddTracks(2);
    // 800 positions on 800 pixels make one position a pixel, so locator position 400 lies 400
    // pixels right of the axis start at 153.
    T.SetView(1'000'000, 0, 800);
    T.Control->SetLocator(400);
    T.Control->IdleAction(nullptr, 0);
    ASSERT_NE(T.Control->LocatorWindow().NoInputsWindow, nullptr);
    ASSERT_TRUE(T.Control->LocatorWindow().NoInputsWindow->isVisible());
    const QPoint OnLine = T.Control->mapTo(&T.Host, QPoint(153 + 400, 20));
    // childAt passes over widgets that are transparent for mouse events. It has to name the track
    // under the line although the line's window is visible there.
    EXPECT_EQ(T.Host.childAt(OnLine), T.Control->GetTrackCtrl(0));
}

TEST(TrackDialogs, AddressLinesAndPlacement) {
    EXPECT_EQ(TrackAddressLines(1, 4, 3), (QStringList{"1", "2", "3 *", "4"}));
    // The wanted height is 16 for each address plus 30. For 300 addresses that is 4830, cut to
    // 1080 / 3 = 360; for 4 it is 94 and stays.
    const QRect Work(0, 0, 1920, 1080);
    // 300 addresses: a third of the work area.
    EXPECT_EQ(TrackAddressDialogBounds(300, 16, 30, 120, QPoint(100, 100), Work).height(), 360);
    // A short list keeps its height; near the bottom its bottom sits on the work area's.
    const QRect Low = TrackAddressDialogBounds(4, 16, 30, 120, QPoint(100, 1060), Work);
    EXPECT_EQ(Low.height(), 94);
    EXPECT_EQ(Low.bottom(), Work.bottom());
    // A start above the work area is moved down to its top edge.
    EXPECT_EQ(TrackAddressDialogBounds(4, 16, 30, 120, QPoint(100, -50), Work).top(), 0);
}

TEST(TrackDialogs, AddressDialogCancelKeepsTheAddress) {
    TTimeline T(600, 300);
    TCustomSpurControl* Track = T.Control->AddTrack(-1, &TestSpurClass(), false, false);
    Track->SetAddress(3);
    // The answer is queued before Execute and runs inside the dialog's own event loop. Without it
    // the test would wait there for a user.
    QTimer::singleShot(0, [] { SelectTrackAddressDLG().Form()->SetModalResult(mrCancel); });
    EXPECT_EQ(SelectTrackAddressDLG().Execute(Track), 3);
    // Row and address agree because the list starts at address 0. The form outlives Execute, so
    // its list can still be read here.
    EXPECT_EQ(SelectTrackAddressDLG().Form()->ListBox_AvailableAddresses->currentRow(), 3);
    EXPECT_EQ(SelectTrackAddressDLG().Form()->ListBox_AvailableAddresses->item(3)->text(), "3 *");
    QTimer::singleShot(0, [] {
        SelectTrackAddressDLG().Form()->ListBox_AvailableAddresses->setCurrentRow(5);
        SelectTrackAddressDLG().Form()->SetModalResult(mrOk);
    });
    EXPECT_EQ(SelectTrackAddressDLG().Execute(Track), 5);
}

TEST(TrackDialogs, NameDialogEnterStoresEscapeKeeps) {
    TTimeline T(600, 300);
    TCustomSpurControl* Track = T.Control->AddTrack(-1, &TestSpurClass(), false, false);
    // Without a name field Execute returns false without asking, so no answer is prepared for this
    // call.
    EXPECT_FALSE(SelectTrackNameDLG().Execute(Track));  // no name button
    Track->CreateTrackNameField();
    Track->GetTrackNameField()->setText("Old");
    auto Answer = [](const QString& Text, int Key) {
        // The hook runs while the form is being shown, so it queues the typing for when the dialog
        // handles events. Text and key are captured by value because Answer has returned by then.
        SelectTrackNameDLG().OnShowForm = [Text, Key](TForm_SelectTrackNameDLG* Form) {
            QTimer::singleShot(0, [Form, Text, Key] {
                Form->Edit_TrackName->setText(Text);
                QTest::keyClick(Form->Edit_TrackName, Qt::Key(Key));
            });
        };
    };
    Answer("New", Qt::Key_Escape);
    EXPECT_FALSE(SelectTrackNameDLG().Execute(Track));
    EXPECT_EQ(Track->GetTrackNameField()->text(), "Old");
    // An empty name is a valid answer: Return stores it and reports true, where Escape reported
    // false and dropped the typed text.
    Answer("", Qt::Key_Return);
    EXPECT_TRUE(SelectTrackNameDLG().Execute(Track));
    EXPECT_EQ(Track->GetTrackNameField()->text(), "");
    // The dialog object is shared, so a hook left in place would also answer the next caller.
    SelectTrackNameDLG().OnShowForm = nullptr;
}

namespace {

// Paints the same lines with drawLine and with the row and column routines.
struct TLineCase {
    const char* Name;
    QPen Pen;
    // Moves the painter before drawing. With (3, 7) the column at 299 falls at 302, outside the
    // 300 pixel canvas, so clipping is compared as well.
    QPoint Offset;
    bool Antialiased;
};

void paintLines(QImage& Canvas, const TLineCase& C, bool Routines) {
    Canvas.fill(QColor(40, 50, 60));
    QPainter P(&Canvas);
    P.translate(C.Offset);
    P.setRenderHint(QPainter::Antialiasing, C.Antialiased);
    P.setPen(C.Pen);
    // Even rows run from 290 down to 3 and odd ones from 3 up to 290, so the routines must accept
    // their end points in either order. The columns below alternate likewise.
    for (int Y = 0; Y < 150; Y += 7) {
        if (Routines)
            DrawRowLine(P, Y % 2 ? 3 : 290, Y % 2 ? 290 : 3, Y);
        else
            P.drawLine(Y % 2 ? 3 : 290, Y, Y % 2 ? 290 : 3, Y);
    }
    for (int X = 0; X < 300; X += 13) {
        if (Routines)
            DrawColumnLine(P, X, X % 2 ? 2 : 190, X % 2 ? 190 : 2);
        else
            P.drawLine(X, X % 2 ? 2 : 190, X, X % 2 ? 190 : 2);
    }
}

}  // namespace

TEST(TrackPaintResources, RowAndColumnLinesSetTheSamePixelsAsDrawLine) {
    // With an alpha of 0x30 a pixel blended twice differs from one blended once, so a doubled end
    // point would show up in the comparison.
    const QColor Translucent(200, 220, 240, 0x30);
    QPen Dashed(QColor(255, 0, 255), 1);
    Dashed.setDashPattern({4, 2});
    const TLineCase Cases[] = {
        {"translucent", QPen(Translucent, 1), QPoint(0, 0), false},
        {"opaque, translated", QPen(QColor(255, 0, 255), 1), QPoint(3, 7), false},
        {"translucent, width 0", QPen(Translucent, 0), QPoint(-2, 5), false},
        {"antialiased (stroked)", QPen(Translucent, 1), QPoint(0, 0), true},
        {"dashed (stroked)", Dashed, QPoint(1, 1), false},
    };
    for (const TLineCase& C : Cases) {
        // The copy shares its pixels only until the first fill detaches it. Both images start
        // without defined content, and paintLines fills them before it draws.
        QImage Lines(300, 200, QImage::Format_ARGB32_Premultiplied), Routines = Lines;
        paintLines(Lines, C, false);
        paintLines(Routines, C, true);
        EXPECT_TRUE(Lines == Routines) << C.Name;
    }
}

// The raster engine blends translucent drawLine pixels one span each and
// hands long runs to the global thread pool. The routines must not: with the
// pool's only thread held, a paint that used it would wait for the hold to
// time out.
TEST(TrackPaintResources, TranslucentLinesArePaintedWithoutTheThreadPool) {
    QThreadPool* Pool = QThreadPool::globalInstance();
    const int SavedMax = Pool->maxThreadCount();
    Pool->setMaxThreadCount(1);
    QSemaphore Held, Released;
    std::atomic<bool> TimedOut{false};
    // Holds the pool's one thread until the main thread has painted, or for 5 seconds at most.
    // TimedOut becomes true just when the release did not come in time.
    Pool->start([&] {
        Held.release();
        TimedOut.store(!Released.tryAcquire(1, 5000));
    });
    // Waits until the task really runs. Painting earlier could find the thread still free and
    // prove nothing.
    ASSERT_TRUE(Held.tryAcquire(1, 20000));
    QImage Canvas(1200, 400, QImage::Format_ARGB32_Premultiplied);
    Canvas.fill(Qt::black);
    {
        QPainter P(&Canvas);
        P.setPen(QPen(QColor(200, 220, 240, 0x30), 1));
        DrawRowLine(P, 0, 1100, 10);
        DrawColumnLine(P, 20, 0, 390);
    }
    Released.release();
    // The task uses local variables by reference and writes TimedOut last, so it must have
    // finished before the result is read and the locals go.
    Pool->waitForDone();
    Pool->setMaxThreadCount(SavedMax);
    EXPECT_FALSE(TimedOut.load()) << "the lines waited for the held thread pool";
    EXPECT_NE(Canvas.pixel(500, 10), QColor(Qt::black).rgb());
    EXPECT_NE(Canvas.pixel(20, 300), QColor(Qt::black).rgb());
}
