/*
 * Checks a form that holds one tab per open document, and a tab widget that paints its frame in
 * bands. The form tests open, rename, select and close sheets by file name and read back the tab
 * order, captions, hints and return values; others send real close and mouse events. They depend
 * on process-wide state, namely the flags that say the program is closing, the command access
 * counter and the main window services. The widget tests give the same content to a standard
 * QTabWidget and to the banded one and compare the images pixel by pixel, while the joining of
 * paint rectangles is checked on plain regions.
 */
#include "foundation/forms/Form_Editor.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "services/MainWindowServices.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Counts the calls of the virtual Verbinde, which shows when a page change reaches the form's
// handler and when it is held back.
class TCountingEditor : public TForm_Editor {
public:
    int Connects = 0;
    void Verbinde() override { ++Connects; }
};

// A plain function without state, so the services entry that points to it holds no reference to a
// test's locals.
bool popupsAllowed() { return true; }

struct FormEditorTest : ::testing::Test {
    void SetUp() override { ApplicationFormClosed.store(false); }
    // gtest destroys the fixture after TearDown, so Editor is destroyed with the flag set to true,
    // as for a program that is closing.
    void TearDown() override { ApplicationFormClosed.store(true); }
    QStringList names() {
        QStringList result;
        for (int i = 0; i < Editor.DateiSheetCount(); ++i) result << Editor.GetDateSheet(i)->DateiName();
        return result;
    }
    // Null when there is no current page or it is not a sheet; the tests call it only with sheets
    // open.
    TDateiSheet* active() { return qobject_cast<TDateiSheet*>(Editor.PageControl_Dateien->currentWidget()); }

    // Declared before Editor, so the data root is there when the form is constructed and goes only
    // after the form is destroyed.
    zeltest::ScopedDataRoot Root;
    TCountingEditor Editor;
};

TEST_F(FormEditorTest, SheetsAreOpenedOnceAndOrderedByCaption) {
    // Opened out of order on purpose: Beta, alpha, Gamma. An order by character code would put
    // "Beta" before "alpha", so the list expected below also shows that case is ignored.
    for (const char* name : {"/shows/Beta.ZEL", "/shows/alpha.ZEL", "/shows/Gamma.ZEL"})
        ASSERT_NE(Editor.Sheet_Open(QString::fromLatin1(name)), nullptr);
    EXPECT_EQ(names(), QStringList({"/shows/alpha.ZEL", "/shows/Beta.ZEL", "/shows/Gamma.ZEL"}));
    EXPECT_EQ(active()->DateiName(), QStringLiteral("/shows/Gamma.ZEL"));
    EXPECT_EQ(Editor.Connects, 0) << "the form's own page changes fire no change handler";

    // The same document in another spelling selects its sheet.
    EXPECT_EQ(Editor.Sheet_Open(QStringLiteral("/SHOWS/beta.zel")), nullptr);
    // The null above means that no new sheet was made, not that the call failed: the count stays
    // at 3 and the existing Beta sheet becomes the current one.
    EXPECT_EQ(Editor.DateiSheetCount(), 3);
    EXPECT_EQ(active()->DateiName(), QStringLiteral("/shows/Beta.ZEL"));
    EXPECT_EQ(Editor.Connects, 1);
    EXPECT_TRUE(Editor.IsSheet_Open(QStringLiteral("/shows/GAMMA.zel")));
    EXPECT_FALSE(Editor.IsSheet_Open(QStringLiteral("/shows/Delta.ZEL")));

    // A user's tab click connects too.
    Editor.PageControl_Dateien->setCurrentIndex(0);
    // Beta at index 1 was current, so going to index 0 is a real change; QTabWidget emits no
    // signal when the index is already the current one.
    EXPECT_EQ(Editor.Connects, 2);
}

TEST_F(FormEditorTest, RenamingKeepsNamesUniqueAndTheOrder) {
    for (const char* name : {"/a/Alpha.ZEL", "/a/Beta.ZEL"}) Editor.Sheet_Open(QString::fromLatin1(name));
    // Refused because Beta.ZEL is open and names are compared without regard to case. The next
    // call fails because no sheet has the old name.
    EXPECT_FALSE(Editor.Rename_Sheet(QStringLiteral("/a/Alpha.ZEL"), QStringLiteral("/a/BETA.zel")));
    EXPECT_FALSE(Editor.Rename_Sheet(QStringLiteral("/a/Missing.ZEL"), QStringLiteral("/a/New.ZEL")));
    EXPECT_EQ(names(), QStringList({"/a/Alpha.ZEL", "/a/Beta.ZEL"}));

    ASSERT_TRUE(Editor.Rename_Sheet(QStringLiteral("/a/Alpha.ZEL"), QStringLiteral("/a/Zeta.ZEL")));
    // The renamed sheet moves from the first place to the second, as Zeta sorts after Beta.
    EXPECT_EQ(names(), QStringList({"/a/Beta.ZEL", "/a/Zeta.ZEL"}));
    EXPECT_EQ(Editor.PageControl_Dateien->tabText(1), QStringLiteral("Zeta.ZEL"));
}

TEST_F(FormEditorTest, TitleShowsTheActiveDocumentWithTheSuffix) {
    Editor.OnModifyTitel = [](QObject*, QString& Suffix) { Suffix = QStringLiteral("*"); };
    TDateiSheet* sheet = Editor.Sheet_Open(QStringLiteral("C:\\Shows\\Opening.night.ZEL"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Editor.PageControl_Dateien->toolTip(), QStringLiteral("Active: [C:\\Shows\\Opening.night.ZEL] *"));
    // The caption drops the folder and everything from the first dot on, so "Opening.night.ZEL"
    // gives "Opening", then a space and the suffix. The hint keeps the whole path.
    EXPECT_EQ(Editor.PageControl_Dateien->tabText(0), QStringLiteral("Opening *"));

    // Shown again unchanged, the texts are not set again: a caption set again
    // lays the tab row and the page control out anew.
    struct : QObject {
        int Hints = 0, Layouts = 0;
        // Only counts; returning false passes the event on, so the page control behaves as it
        // would without the filter.
        bool eventFilter(QObject*, QEvent* Event) override {
            Hints += Event->type() == QEvent::ToolTipChange;
            Layouts += Event->type() == QEvent::LayoutRequest;
            return false;
        }
    } seen;
    // Showing the form and processing its events first uses up the layout requests left from
    // opening the sheet, so those counted later can come only from DisplayTitel.
    Editor.show();
    QApplication::processEvents();
    Editor.PageControl_Dateien->installEventFilter(&seen);
    Editor.DisplayTitel(&Editor);
    QApplication::processEvents();
    EXPECT_EQ(seen.Hints, 0);
    EXPECT_EQ(seen.Layouts, 0);
    Editor.OnModifyTitel = [](QObject*, QString& Suffix) { Suffix = QStringLiteral("(locked)"); };
    Editor.DisplayTitel(&Editor);
    EXPECT_EQ(Editor.PageControl_Dateien->tabText(0), QStringLiteral("Opening (locked)"));
    // The changed suffix sets the hint exactly once. The hint event is sent at once, so no events
    // need processing before this check.
    EXPECT_EQ(seen.Hints, 1);
    Editor.PageControl_Dateien->removeEventFilter(&seen);

    sheet->setProperty("Tag", -1);
    Editor.DisplayTitel(&Editor);
    EXPECT_TRUE(Editor.PageControl_Dateien->toolTip().isEmpty());
}

TEST_F(FormEditorTest, ARefusingSheetStaysOpenUntilTheFormGoes) {
    QPointer<TDateiSheet> refusing;
    {
        // A form of its own in an inner scope, so that the test can look at the refusing sheet
        // after the form's destructor has run.
        TForm_Editor editor;
        refusing = editor.Sheet_Open(QStringLiteral("/a/Keep.ZEL"));
        refusing->OnCloseQuery = [](QObject*, bool& CanClose) { CanClose = false; };
        editor.Sheet_Open(QStringLiteral("/a/Other.ZEL"));
        int asked = 0;
        // Index 1 is Other.ZEL, as Keep sorts before it. The handler leaves CanClose as it was
        // passed in, so this sheet agrees to close and only counts the question.
        editor.GetDateSheet(1)->OnCloseQuery = [&](QObject*, bool&) { ++asked; };

        EXPECT_FALSE(editor.Sheet_Close(QStringLiteral("/a/keep.zel")));
        EXPECT_FALSE(editor.Sheet_Close(QStringLiteral("/a/none.zel")));
        // Makes the refusing sheet the active one before all are closed; the other sheet is then
        // never asked, and both stay open.
        editor.SelectDatei(QStringLiteral("/a/Keep.ZEL"));
        EXPECT_FALSE(editor.Close_AllSheets()) << "stops at the first refusal";
        EXPECT_EQ(editor.DateiSheetCount(), 2);
        EXPECT_EQ(asked, 0);

        editor.SelectDatei(QStringLiteral("/a/Other.ZEL"));
        EXPECT_TRUE(editor.Close_ActiveSheet());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(editor.DateiSheetCount(), 1);
        EXPECT_EQ(editor.PageControl_Dateien->currentWidget(), refusing.data()) << "the last page becomes active";
    }
    EXPECT_TRUE(refusing.isNull()) << "destroying the form frees a refusing sheet";
}

TEST_F(FormEditorTest, WindowClosesWithItsSheetsOnceTheProgramCloses) {
    // On the heap, because the form deletes itself once its close is accepted; the QPointer turns
    // null when that happens.
    QPointer<TForm_Editor> editor = new TForm_Editor;
    editor->setWindowTitle(QStringLiteral("Editor title"));
    QPointer<TDateiSheet> sheet = editor->Sheet_Open(QStringLiteral("/a/One.ZEL"));
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_EQ(editor->TitelVorspann(), QStringLiteral("Editor title"));

    editor->close();
    EXPECT_TRUE(editor->isVisible()) << "during normal work the window is not closed";
    EXPECT_FALSE(sheet.isNull());

    // Both flags are set for the accepted close. MainFormCloseAccepted is put back right after it,
    // since it is global and SetUp does not reset it.
    MainFormCloseAccepted = true;
    ApplicationFormClosed.store(true);
    editor->close();
    MainFormCloseAccepted = false;
    EXPECT_TRUE(sheet.isNull());
    // The sheet is gone as soon as close() returns, but the form waits for a deferred delete. No
    // event loop runs here to deliver it, so it is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST_F(FormEditorTest, RightClickOpensThePopupMenuWhileCommandWorkWaits) {
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    Editor.SetPopupMenu(&menu, false);
    Editor.Panel_BaseContent->setEnabled(true);
    Editor.resize(400, 300);
    Editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));

    int shownWithCounter = -1;
    // The probe is queued before the release because an open menu keeps the call in an event loop
    // until something closes it. It records the counter only while the menu is visible, so -1
    // remains if the menu never opened.
    auto releaseRight = [&] {
        QTimer::singleShot(0, &menu, [&] {
            if (menu.isVisible()) shownWithCounter = ExclusiveCommandAccessCounter.load();
            menu.close();
        });
        QTest::mouseRelease(Editor.Panel_EditorBase, Qt::RightButton);
    };

    releaseRight();
    EXPECT_EQ(shownWithCounter, -1) << "not before start-up has finished";

    TMainWindowServices services = MainWindowServices();
    services.PopupMenusAllowed = &popupsAllowed;
    SetMainWindowServices(services);
    const int before = ExclusiveCommandAccessCounter.load();
    releaseRight();
    // The counter is one higher while the menu is open and back at its old value afterwards, so an
    // open menu holds exactly one claim and gives it back.
    EXPECT_EQ(shownWithCounter, before + 1);
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), before);
}

// The banded frame must look exactly like QTabWidget's own, for heights that
// end on a band, inside one and below a single band; a sheet filled with
// white shows any row the bands miss or draw twice.
TEST(FileTabWidget, FrameMatchesTheStandardTabWidget) {
    for (const QSize size : {QSize(420, 64 + 2 * cPaintBandHeight), QSize(300, 517), QSize(200, 40)}) {
        SCOPED_TRACE(size.height());
        // Fills, sizes and shows either widget in the same way, so a difference between the images
        // can come only from the widget's class. The tab widget takes ownership of the pages added
        // to it.
        auto grab = [&](QTabWidget& Tabs) {
            auto* page = new QLabel(QStringLiteral("page"));
            page->setAutoFillBackground(false);
            Tabs.addTab(page, QStringLiteral("c10000.ZEL_Project"));
            Tabs.addTab(new QWidget, QStringLiteral("second"));
            Tabs.resize(size);
            Tabs.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&Tabs));
            // Both images are brought to one pixel format, because QImage's comparison treats
            // different formats as unequal.
            return Tabs.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QTabWidget standard;
        TFileTabWidget banded;
        const QImage expected = grab(standard);
        const QImage actual = grab(banded);
        // Saved before the checks, so the picture is there to look at when they fail.
        actual.save(zeltest::screenshotPath(QStringLiteral("FileTabWidget_%1").arg(size.height())));
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(actual == expected);
    }
}

// The painted region's strips beside opaque widgets come cut at every row
// where a widget begins or ends; joined into columns they cover the same
// pixels, in fewer rectangles.
TEST(FileTabWidget, JoinedColumnsCoverTheRegionInFewerRectangles) {
    struct Case {
        const char* Name;
        QRegion Region;
        int Columns;
    };
    // A tab's page with a track header and a track (1 pixel apart) stacked
    // below the ruler strip, as the open's first paint sees it.
    const QRegion Page = QRegion(0, 0, 480, 640) - QRegion(2, 26, 460, 34) - QRegion(2, 60, 330, 50) -
                         QRegion(333, 60, 129, 50) - QRegion(2, 110, 460, 2);
    // The last case in numbers: the region's rows are cut at 26, 60, 110 and 112 into 1, 2, 3, 2
    // and 1 rectangles, nine in all. Joined, they are the top strip, the left edge, the 1 pixel
    // gap at x 332, the right edge and the bottom, so five.
    const Case Cases[] = {
        {"empty", QRegion(), 0},
        {"one rectangle", QRegion(5, 5, 40, 300), 1},
        {"side by side, not joined", QRegion(0, 0, 10, 10) + QRegion(20, 0, 10, 10), 2},
        {"a gap between them, not joined", QRegion(0, 0, 10, 10) + QRegion(0, 12, 10, 10), 2},
        {"other widths, not joined", QRegion(0, 0, 10, 10) + QRegion(0, 10, 20, 10), 2},
        {"the tab's page", Page, 5},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::vector<QRect> Columns = JoinedColumns(C.Region);
        EXPECT_EQ(int(Columns.size()), C.Columns);
        QRegion Covered;
        int Pixels = 0;
        for (const QRect& R : Columns) {
            // A union hides overlaps: a rectangle returned twice would leave Covered unchanged.
            // The areas are therefore summed as well, and the sum would come out too large.
            Covered += R;
            Pixels += R.width() * R.height();
        }
        EXPECT_EQ(Covered, C.Region);
        // No pixel is in two of them (each would be painted twice).
        int RegionPixels = 0;
        for (const QRect& R : C.Region) RegionPixels += R.width() * R.height();
        EXPECT_EQ(Pixels, RegionPixels);
    }
}

// Painted on the screen, the frame's region leaves out the sheet's opaque
// widgets; cut by their edges, it is still the standard frame.
TEST(FileTabWidget, FrameAroundOpaqueWidgetsMatchesTheStandardTabWidget) {
    auto shown = [](QTabWidget& Tabs) {
        auto* page = new QWidget;
        for (const QRect& r : {QRect(0, 0, 120, 50), QRect(130, 10, 60, 90), QRect(40, 120, 200, 30)}) {
            auto* opaque = new QWidget(page);
            // Filling its background with an opaque colour lets Qt leave this widget's area out of
            // what is painted beneath it. The three widgets begin or end at rows 0, 10, 50, 100,
            // 120 and 150 of the page, which cuts the region at several heights.
            opaque->setAutoFillBackground(true);
            QPalette palette = opaque->palette();
            palette.setColor(QPalette::Window, Qt::black);
            opaque->setPalette(palette);
            opaque->setGeometry(r);
        }
        Tabs.addTab(page, QStringLiteral("c10000.ZEL_Project"));
        Tabs.resize(420, 400);
        Tabs.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Tabs));
        Tabs.repaint();
        QCoreApplication::processEvents();
        // Reads what normal painting left on the screen. The widget's own grab() would render it
        // anew and not test that path.
        return QGuiApplication::primaryScreen()
            ->grabWindow(Tabs.winId())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QTabWidget standard;
    TFileTabWidget banded;
    const QImage expected = shown(standard);
    const QImage actual = shown(banded);
    actual.save(zeltest::screenshotPath(QStringLiteral("FileTabWidget_opaque_widgets")));
    // Two null images compare as equal, so without this check the test would pass on a platform
    // that cannot grab a window.
    ASSERT_FALSE(actual.isNull());
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);
}

}  // namespace
