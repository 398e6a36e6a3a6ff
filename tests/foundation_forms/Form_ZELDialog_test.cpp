/*
 * Exercises the dialog class on top of the form base: placement on opening, remembered bounds and
 * tab pages, modal answers, transparency, the cell editor for grids and the taskbar state. Most
 * tests build a dialog, show it and compare its geometry or state. For modal ones the next step
 * has to be queued beforehand, because ShowModal does not return until there is an answer. The
 * last modal rectangle, the stored settings and the transparency hooks are shared between dialogs,
 * so SetUp resets the globals and redirects the hooks to two variables.
 */
#include "foundation/forms/Form_ZELDialog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "services/TransportServices.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The first is what the theme reports, the second what a dialog stores back. Minus one is no
// possible transparency and means that nothing was stored.
int g_transparency = 255;
int g_storedTransparency = -1;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        InitGlobals();
        ApplicationFormClosed = true;
        // Placement depends on where the previous modal dialog was, so a rectangle left by another
        // test would shift the next dialog.
        LastModalDialogRect = QRect();
        g_transparency = 255;
        g_storedTransparency = -1;
        // Copies the current services and replaces the two transparency hooks, leaving the rest as
        // they were.
        TTransportServices hooks = TransportServices();
        hooks.ThemeTransparency = [](int& Value, int& HintWindow) {
            Value = g_transparency;
            HintWindow = 255;
            return true;
        };
        hooks.SetThemeTransparency = [](int Value, int) { g_storedTransparency = Value; };
        SetTransportServices(hooks);
        // Taken from the real screen, because the expected edges differ from one machine to
        // another.
        workArea = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override {
        ApplicationIsShuttingDown = false;
        SaveGlobalSettings(false);
    }

    zeltest::ScopedDataRoot root;
    QRect workArea;
};

// Runs Action as soon as the modal loop of the caller runs.
void whenModal(QObject* Context, std::function<void()> Action) { QTimer::singleShot(0, Context, std::move(Action)); }

}  // namespace

TEST_F(DialogTest, OpensAtTheCursorOrOverTheLastModalDialogAndStaysInTheWorkArea) {
    struct Case {
        const char* name;
        QPoint cursor;
        QRect lastModal;
        QSize size;
        QRect expected;  // empty: check only that the top-left lies in the work area
    };
    // First case: 400 - 200 / 2 = 300 for the left, 300 + 10 - 100 = 210 for the top. Second: the
    // last dialog ends at 450 and 320, so the new one starts at 450 - 200 = 250 and 320 - 100 =
    // 220. Third: the left would be 5 - 100 = -95 and is raised to the edge of the work area.
    const Case cases[] = {
        // Centred on the cursor, its bottom 10 pixels below it.
        {"at cursor", {400, 300}, {}, {200, 100}, {300, 210, 200, 100}},
        // The cursor lies in the last modal dialog: bottom-right corners meet.
        {"over last modal", {250, 200}, {150, 120, 300, 200}, {200, 100}, {250, 220, 200, 100}},
        // Near the left edge: moved right into the work area.
        {"clamped", {5, 300}, {}, {200, 100}, {workArea.left(), 210, 200, 100}},
        // Larger than the work area: its top-left corner stays inside.
        {"too large", {400, 300}, {}, {workArea.width() + 300, workArea.height() + 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs have to be in place before show(), which is when the position is worked out.
        LastModalDialogRect = c.lastModal;
        QCursor::setPos(c.cursor);
        TFormZELDialog dialog;
        dialog.setObjectName(QStringLiteral("Dialog_Placement"));
        dialog.resize(c.size);
        dialog.show();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(workArea.contains(dialog.geometry().topLeft()))
                << dialog.geometry().x() << "," << dialog.geometry().y();
        } else {
            EXPECT_EQ(dialog.geometry(), c.expected);
            // Showing a dialog also records its place, so the next one can line up with it.
            EXPECT_EQ(LastModalDialogRect, dialog.geometry());
        }
        dialog.hide();
        // hide() has stored the bounds under the name shared by all cases. An empty rectangle
        // counts as nothing stored, so the next case is placed by the cursor again.
        GlobalIni_WriteRect(QStringLiteral("Global Settings"), QStringLiteral("Dialog_Placement"), QRect());
    }
}

TEST_F(DialogTest, HidingStoresTheBoundsAndTheNextDialogOfThatNameGetsThem) {
    QCursor::setPos(400, 300);
    {
        TFormZELDialog dialog;
        dialog.setObjectName(QStringLiteral("Dialog_Bounds"));
        dialog.resize(260, 140);
        dialog.show();
        dialog.hide();
    }
    TFormZELDialog again;
    again.setObjectName(QStringLiteral("Dialog_Bounds"));
    again.show();
    // The second dialog was never given a size, so 260 by 140 must come from the settings. Only
    // the size is compared here.
    EXPECT_EQ(again.size(), QSize(260, 140));
}

TEST_F(DialogTest, AMoveOutOfTheWorkAreaIsPulledBack) {
    // This test needs the main window to count as open, unlike the state set in SetUp.
    ApplicationFormClosed = false;
    QCursor::setPos(400, 300);
    TFormZELDialog dialog;
    dialog.resize(200, 100);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.setGeometry(-150, workArea.bottom() - 40, 200, 100);
    // Moved on both axes: the left from -150 to the edge, the top up until the last row fits.
    // QRect::bottom() is inclusive, so a height of 100 starts at bottom - 99.
    EXPECT_EQ(dialog.geometry(), QRect(workArea.left(), workArea.bottom() - 99, 200, 100));
}

// The dialog goes to the first monitor not used for rendering and keeps its distance from the
// corner, unless it would stick out there.
TEST_F(DialogTest, MoveOffRenderedMonitorKeepsTheOffsetInsideTheTarget) {
    const QList<QRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}, {3200, 0, 800, 600}};
    struct Case {
        const char* name;
        QRect bounds;
        QList<bool> rendered;
        int index;
        QRect expected;
    };
    // Row one: 1920 + 100 = 2020. Row two: 1920 + 1500 + 300 = 3720 is past the right edge at
    // 3200, so the left becomes 2900, and a bottom of 1100 is past 720, so the top becomes 520.
    // Row three: 3200 + 100 = 3300. With no free monitor the index is -1 and the rectangle stays.
    const Case cases[] = {
        {"same offset", {100, 50, 300, 200}, {true, false, false}, 1, {2020, 50, 300, 200}},
        {"pulled in from right and bottom", {1500, 900, 300, 200}, {true, false, false}, 1, {2900, 520, 300, 200}},
        {"first free monitor", {100, 50, 300, 200}, {true, true, false}, 2, {3300, 50, 300, 200}},
        {"none free", {100, 50, 300, 200}, {true, true, true}, -1, {100, 50, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDialogMonitorMove move = MoveDialogOffRenderedMonitor(c.bounds, monitors[0], monitors, c.rendered);
        EXPECT_EQ(move.Index, c.index);
        EXPECT_EQ(move.Rect, c.expected);
    }
}

TEST_F(DialogTest, PagesAreStoredPerDialogAndClampedWhenRestored) {
    TFormZELDialog dialog;
    dialog.setObjectName(QStringLiteral("Dialog_Pages"));
    auto* pages = new QTabWidget(&dialog);
    pages->setObjectName(QStringLiteral("PageControl1"));
    for (const char* caption : {"General", "Audio", "Video"}) pages->addTab(new QWidget, QString::fromLatin1(caption));

    pages->setCurrentIndex(2);
    dialog.SavePages();
    // Turned to another page, so that the restore has something to do.
    pages->setCurrentIndex(0);
    dialog.RestorePages();
    EXPECT_EQ(pages->currentIndex(), 2);
    // The key joins the dialog's name, the tab control's name and a suffix, which is why both
    // objects need names. The default of -9 could not be a stored page.
    EXPECT_EQ(GlobalIni_ReadInteger(QStringLiteral("Global Settings"),
                                    QStringLiteral("Dialog_Pages_PageControl1_PageNr"), -9),
              2);

    // With three pages the valid range is 0 to 2: 7 is lowered to 2, -3 raised to 0 and 1 taken as
    // it is. The number of pages may have changed since the value was stored.
    const std::pair<int, int> stored[] = {{7, 2}, {-3, 0}, {1, 1}};
    for (const auto& [value, expected] : stored) {
        GlobalIni_WriteInteger(QStringLiteral("Global Settings"), QStringLiteral("Dialog_Pages_PageControl1_PageNr"),
                               value);
        dialog.RestorePages();
        EXPECT_EQ(pages->currentIndex(), expected) << value;
    }
}

TEST_F(DialogTest, BringTabSheetToFrontFindsNestedPagesByCaptionOrName) {
    TFormZELDialog dialog;
    auto* outer = new QTabWidget(&dialog);
    outer->addTab(new QWidget, QStringLiteral("First"));
    auto* holder = new QWidget;
    outer->addTab(holder, QStringLiteral("Second"));
    auto* inner = new QTabWidget(holder);
    inner->addTab(new QWidget, QStringLiteral("Inner A"));
    auto* named = new QWidget;
    named->setObjectName(QStringLiteral("TabSheet_Screen"));
    inner->addTab(named, QStringLiteral("Screen settings"));
    auto* hidden = new QWidget;
    inner->addTab(hidden, QStringLiteral("Hidden"));
    inner->setTabVisible(2, false);

    // Found by object name, ignoring case. The page lies inside the second outer page, so the
    // outer control has to turn as well, or the page would be in front but out of sight.
    EXPECT_TRUE(dialog.BringTabSheetToFront(QStringLiteral("tabsheet_screen")));
    EXPECT_EQ(outer->currentIndex(), 1);
    EXPECT_EQ(inner->currentIndex(), 1);

    EXPECT_TRUE(dialog.BringTabSheetToFront(QStringLiteral("FIRST")));
    EXPECT_EQ(outer->currentIndex(), 0);

    // A hidden tab is not brought up although its caption matches, and an empty name matches no
    // page.
    EXPECT_FALSE(dialog.BringTabSheetToFront(QStringLiteral("Hidden")));
    EXPECT_FALSE(dialog.BringTabSheetToFront(QString()));
}

TEST_F(DialogTest, ShowModalAnswersTheButtonAndCountsTheModalDialog) {
    QCursor::setPos(400, 300);
    TForm_ZuzezuvoDLG dialog;
    dialog.setObjectName(QStringLiteral("Dialog_Modal"));
    int countWhileShown = -1;
    // Queued before ShowModal, which blocks here; the action then runs inside the dialog's own
    // loop.
    whenModal(&dialog, [&] {
        countWhileShown = ModalDialogCounter.load();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(IsModalDialogShowing());
        dialog.Button_OK->click();
    });
    // The count is compared with its earlier value, not with zero, so the test does not depend on
    // what was open before.
    const int before = ModalDialogCounter.load();
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(countWhileShown, before + 1);
    EXPECT_EQ(ModalDialogCounter.load(), before);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(LastModalDialogRect, dialog.geometry());

    // The close box of a modal dialog answers Cancel.
    whenModal(&dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);

    dialog.show();
    // A dialog that is already visible cannot be shown modally: this is reported as a programming
    // error by an exception.
    EXPECT_THROW(dialog.ShowModal(), std::logic_error);
}

TEST_F(DialogTest, AQuitEndsTheModalShowUnlessTheProgramShutsDown) {
    for (const bool shuttingDown : {false, true}) {
        SCOPED_TRACE(shuttingDown ? "shutting down" : "running");
        ApplicationIsShuttingDown = shuttingDown;
        int result = -1;
        // The dialog is opened from within the application's loop, since a quit has an effect only
        // on loops that are running.
        QTimer::singleShot(0, [&] {
            TFormZELDialog dialog;
            // The answer is timed from the quit, so that it cannot overtake
            // the quit while showing the dialog is slow. Without the shut-down
            // it only keeps a quit that is ignored from hanging the test.
            QTimer::singleShot(0, [&] {
                QCoreApplication::exit(0);
                // Tied to the dialog: if the quit has already ended it, the timer goes with it and
                // the late answer never fires.
                QTimer::singleShot(shuttingDown ? 30 : 10000, &dialog, [&] { dialog.SetModalResult(mrOk); });
            });
            result = dialog.ShowModal();
        });
        QCoreApplication::exec();
        // In a normal run the quit cancels the dialog. During shutdown the dialog stays open
        // through the quit and returns the OK given 30 milliseconds later.
        EXPECT_EQ(result, shuttingDown ? mrOk : mrCancel);
    }
}

TEST_F(DialogTest, DialogTransparencyIsAppliedOnShowAndStoredFromTheSlider) {
    for (const int value : {255, 128}) {
        g_transparency = value;
        TFormZELDialog dialog;
        dialog.show();
        // The scale runs from 0 to 255, so 128 gives an opacity of about 0.502 and 255 a fully
        // opaque window.
        EXPECT_DOUBLE_EQ(dialog.windowOpacity(), value < 255 ? value / 255.0 : 1.0) << value;
    }

    g_transparency = 200;
    TFormZELDialog dialog;
    auto* frame = new TFrame_TransparencyControl(&dialog);
    frame->SetAssigned_Form(&dialog);
    EXPECT_EQ(frame->TrackBar_Transparency->value(), 200);
    // Assigning the form loads the slider with 200. Storing that at once would write a value back
    // that nobody had changed.
    EXPECT_EQ(g_storedTransparency, -1);  // set from the settings, not by the user

    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The slider holds the focus when its value changes, as it does under a user's hand. The
    // dialog has to be active for that, hence the wait above.
    frame->TrackBar_Transparency->setFocus();
    frame->TrackBar_Transparency->setValue(100);
    EXPECT_EQ(g_storedTransparency, 100);
    EXPECT_DOUBLE_EQ(dialog.windowOpacity(), 100 / 255.0);
}

TEST_F(DialogTest, CellEditorWritesTheCurrentCellAndHandsItToTheGrid) {
    TFormZELDialog dialog;
    dialog.resize(400, 300);
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QTableWidget(3, 2, &dialog);
    layout->addWidget(grid);
    grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("1.5")));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    grid->setCurrentCell(1, 1);

    QStringList written;
    // The callback gets the column before the row, the other way round from Qt's item(row,
    // column). Here both are 1.
    dialog.ShowStringGridEditor(grid, [&](QTableWidget* Grid, int ACol, int ARow, const QString& Value) {
        EXPECT_EQ(Grid, grid);
        written.append(QStringLiteral("%1,%2=%3").arg(ACol).arg(ARow).arg(Value));
    });
    TMouseUpDownEdit* editor = dialog.StringGridEditor_MouseUpDownEdit();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("1.5"));
    const QRect cell = grid->visualItemRect(grid->item(1, 1));
    // The editor is placed in the dialog while the cell is measured in the grid's viewport, so the
    // corner is converted through screen coordinates.
    EXPECT_EQ(editor->geometry().topLeft(), dialog.mapFromGlobal(grid->viewport()->mapToGlobal(cell.topLeft())));

    // One change does two things: it writes the cell and calls the callback, exactly once.
    editor->SetText(QStringLiteral("2.5"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("2.5"));
    EXPECT_EQ(written, QStringList{QStringLiteral("1,1=2.5")});

    // Leaving the editor hides it and gives the focus back to the grid.
    grid->setFocus();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(grid->hasFocus());

    // The callback is optional, and the same editor object is used again.
    dialog.ShowStringGridEditor(grid);
    ASSERT_TRUE(editor->isVisible());
    // No grid means no cell to edit, so this call just hides the editor.
    dialog.ShowStringGridEditor(nullptr);
    EXPECT_FALSE(editor->isVisible());
}

namespace {

// The wanted taskbar state reaches the applied one: at once for normal,
// error and no progress, with the next idle pass for paused; a temporary
// indeterminate state gives way to the wanted one again. Without a session
// bus nothing reaches the desktop, and the calls say so.
TEST_F(DialogTest, TaskbarStatesAreAppliedAtOnceOrByTheNextIdlePass) {
    // Kept for the end of the test, as the environment belongs to the whole process.
    const QByteArray busBefore = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "");
    // Without an address the bus is looked for in this directory, so it points to one that holds
    // no bus socket.
    qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());
    TFormZELDialog dialog;
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsNoProgress);
    dialog.show();
    dialog.IdleAction(nullptr, 0);
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsIndeterminate) << "a shown dialog starts indeterminate";

    // True although nothing has changed yet: paused is only noted as wanted here, and the pass
    // below applies it.
    EXPECT_TRUE(dialog.TaskbarState_Paused());
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsIndeterminate);
    dialog.IdleAction(nullptr, 0);
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsPaused);

    // The state changes although the call reports failure: the result tells whether the desktop
    // heard of it. The wanted state stays paused, so the next pass returns to it.
    EXPECT_FALSE(dialog.TaskbarState_Indetermediate(true)) << "no bus: the desktop was not told";
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsIndeterminate);
    EXPECT_EQ(dialog.TaskBarState_Soll(), tbsPaused);
    dialog.IdleAction(nullptr, 0);
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsPaused);

    dialog.TaskbarState_Error();
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsError);
    EXPECT_FALSE(dialog.TaskbarProgress(5, 10));

    dialog.hide();
    // Hiding the dialog ends the error state, and the pass puts it back to the state a newly shown
    // dialog has.
    dialog.IdleAction(nullptr, 0);
    EXPECT_EQ(dialog.TaskBarState_Ist(), tbsIndeterminate);
    for (const auto& [name, value] :
         {std::pair{"DBUS_SESSION_BUS_ADDRESS", busBefore}, std::pair{"XDG_RUNTIME_DIR", runtimeBefore}}) {
        // qgetenv gives an empty value for a variable that is not set, so in that case it is
        // removed again instead of being left empty.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

}  // namespace
