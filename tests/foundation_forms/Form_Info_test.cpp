/*
 * Tests the log window against the global log: which lines it shows, when it refreshes, how it
 * scrolls and which settings it loads and stores. Entries go in through InfosAddNotification, and
 * the window takes them over when it is shown or in IdleAction. The time is an argument of
 * IdleAction, so a test steps through the refresh interval with chosen numbers instead of waiting.
 * The fixture sets a limit of 100 entries and live update on, and the line counts in the tests
 * build on that. It also replaces the command logging services with functions that work on one
 * global flag.
 */
#include "foundation/forms/Form_Info.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "services/ControlTrackServices.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// The services take plain function pointers, which cannot carry an object, so the flag they read
// and write has to live outside the fixture. SetUp clears it because it would otherwise keep its
// value from the previous test.
bool g_commandLogging = false;
bool commandLogging() { return g_commandLogging; }
void setCommandLogging(bool Value) { g_commandLogging = Value; }

struct FormInfoTest : ::testing::Test {
    void SetUp() override {
        ClearInitGlobalsMark();
        InitGlobals();
        // Starts from the services in place and overrides three of them. Both getters report the
        // same flag, so the check box cannot meet a state in which one kind of logging is on and
        // the other off.
        TControlTrackServices control = ControlTrackServices();
        control.Log_CommandExecution = &commandLogging;
        control.Log_UnknownCommands = &commandLogging;
        control.SetRemoteCommandLogging = &setCommandLogging;
        SetControlTrackServices(control);
        // The settings file outlives one test.
        GlobalIni_WriteInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntries"), 100);
        GlobalIni_WriteBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"), true);
        g_commandLogging = false;
    }
    void TearDown() override {
        // The log is global and does not go away with the window, so it is closed here to let the
        // next test start with a new one. Replacing the services with an empty set also drops the
        // pointers to the functions above.
        InfosLog_Close();
        SetControlTrackServices({});
    }
    // Keeps the mouse pointer off the window.
    static void pointerAway(QWidget& Form) { QCursor::setPos(Form.frameGeometry().bottomRight() + QPoint(40, 40)); }

    // The dark (text) pixels of a picture of the view.
    static int inkedPixels(const QImage& Picture) {
        // Each comparison adds 0 or 1 to the count. Black text has a grey value of 0 and counts, a
        // white background has 255 and does not, so the result is meaningful only for dark text on
        // a light view.
        int inked = 0;
        for (int y = 0; y < Picture.height(); ++y)
            for (int x = 0; x < Picture.width(); ++x) inked += qGray(Picture.pixel(x, y)) < 128;
        return inked;
    }

    zeltest::ScopedDataRoot Root;
};

TEST_F(FormInfoTest, CreationOpensTheLogAndAppliesTheStoredSettings) {
    // These values differ from those of SetUp, so a window that ignored the stored settings would
    // fail. They must be written before the form is constructed, because it is checked straight
    // after that, without being shown or given an idle pass.
    GlobalIni_WriteInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntries"), 300);
    GlobalIni_WriteBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"), false);
    g_commandLogging = true;

    TFormInfos form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Log"));
    EXPECT_TRUE(GlobalInfosLog().IsOpen());
    EXPECT_EQ(GlobalInfosLog().FileName(), Path_Logs + QStringLiteral("/") + ExeNameNoExt + QStringLiteral("_log.txt"));
    EXPECT_EQ(form.Panel_Oben->toolTip(), QStringLiteral("Logfile location: ") + GlobalInfosLog().FileName());
    EXPECT_EQ(form.Label_MaxEntries->text(), QStringLiteral("Max: 10000"));
    EXPECT_EQ(form.Panel_StartupTime->text(),
              QStringLiteral("[") + FormatSettings.DateTimeToStr(ProgramStartTime) + "]");
    EXPECT_EQ(form.SpinEdit_MaxEntries->value(), 300);
    EXPECT_EQ(GlobalInfosLog().NumMaxEntries(), 300);
    EXPECT_FALSE(form.CheckBox_LiveUpdate->isChecked());
    EXPECT_TRUE(form.CheckBox_Log_InputOutput->isChecked());

    form.CheckBox_Log_InputOutput->click();
    EXPECT_FALSE(g_commandLogging);

    // A new limit reaches the log at once, while the settings file is checked only after
    // FormWillBeClosed.
    form.SpinEdit_MaxEntries->setValue(500);
    EXPECT_EQ(GlobalInfosLog().NumMaxEntries(), 500);
    form.FormWillBeClosed();
    EXPECT_EQ(GlobalIni_ReadInteger(QStringLiteral("Log"), QStringLiteral("NumMaxEntries"), 0), 500);
    EXPECT_FALSE(GlobalIni_ReadBool(QStringLiteral("Log"), QStringLiteral("LiveUpdate"), true));

    // The double click goes to the line edit inside the spin box, since that child widget receives
    // the mouse events over the number. It brings back the defaults: 100 entries and live update
    // on, although 500 and off were in effect just before.
    QTest::mouseDClick(form.SpinEdit_MaxEntries->findChild<QLineEdit*>(), Qt::LeftButton);
    EXPECT_EQ(form.SpinEdit_MaxEntries->value(), 100);
    EXPECT_EQ(GlobalInfosLog().NumMaxEntries(), 100);
    EXPECT_TRUE(form.CheckBox_LiveUpdate->isChecked());
}

TEST_F(FormInfoTest, TheViewShowsTheNewestLinesAtMostEveryHalfSecond) {
    TFormInfos form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    pointerAway(form);
    for (int i = 1; i <= 150; ++i) InfosAddNotification(QStringLiteral("entry %1").arg(i));

    // Of the 150 entries the limit of 100 keeps the newest, 51 to 150. This call also sets the
    // start of the interval for the steps below: 1499 is 499 ms later and too early, 1500 is
    // exactly 500 ms later and due.
    form.IdleAction(nullptr, 1000);
    EXPECT_EQ(form.Panel_UpdateInfo->text(), QStringLiteral("[100]"));
    EXPECT_EQ(form.RichEdit_Log->document()->blockCount(), 100);
    EXPECT_TRUE(form.RichEdit_Log->toPlainText().endsWith(QStringLiteral(": entry 150")));
    EXPECT_TRUE(form.RichEdit_Log->textCursor().atEnd());

    struct TStep {
        const char* What;
        int64_t IdleTime;
        std::function<void()> Prepare;
        bool Refreshed;
    };
    // The steps build on one another: the third turns live update back on and takes the focus, the
    // fourth gives the focus up. Three of them use the same time of 1500, so a refresh that was
    // held back must not count as done, or the last step would not be due.
    const TStep steps[] = {
        {"within 500 ms", 1499, [] {}, false},
        {"live update off", 1500, [&] { form.CheckBox_LiveUpdate->setChecked(false); }, false},
        {"text being read", 1500,
         [&] {
             form.CheckBox_LiveUpdate->setChecked(true);
             form.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
             form.RichEdit_Log->setFocus();
         },
         false},
        {"due", 1500, [&] { form.RichEdit_Log->clearFocus(); }, true},
    };
    int entry = 150;
    for (const TStep& step : steps) {
        // The entry is added before the step is prepared, so there is new text to show in every
        // step and an unchanged view means that the refresh was held back.
        InfosAddNotification(QStringLiteral("entry %1").arg(++entry));
        step.Prepare();
        form.IdleAction(nullptr, step.IdleTime);
        EXPECT_EQ(form.RichEdit_Log->toPlainText().endsWith(QStringLiteral(": entry %1").arg(entry)), step.Refreshed)
            << step.What;
    }
}

// A refresh keeps the lines the view already shows (their blocks and their
// layout) and changes only the ends: the oldest lines past the limit go, the
// new ones come. The view always reads as the memory text.
TEST_F(FormInfoTest, ARefreshAddsTheNewLinesAndDropsTheOldestWithoutRebuildingTheRest) {
    TFormInfos form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    pointerAway(form);
    for (int i = 1; i <= 60; ++i) InfosAddNotification(QStringLiteral("entry %1").arg(i));
    int64_t idle = 1000;
    form.IdleAction(nullptr, idle);
    // Brings the memory text into the form the view returns. The view knows no carriage returns,
    // and the line feed after the last entry would count as an extra empty line, so
    // "a\\r\\nb\\r\\n" becomes "a\\nb".
    const auto viewOfMemory = [] {
        QString text = GlobalInfosLog().MemoryText();
        text.remove(QLatin1Char('\r'));
        text.chop(1);
        return text;
    };
    ASSERT_EQ(form.RichEdit_Log->toPlainText(), viewOfMemory());
    // A text block keeps its user state as long as it exists, and a new block starts with -1. A 7
    // found after the refresh therefore proves that the block is the same one and not a new one
    // with equal text.
    const auto markLine = [&](const QString& Ending) {
        for (QTextBlock b = form.RichEdit_Log->document()->begin(); b.isValid(); b = b.next())
            if (b.text().endsWith(Ending)) b.setUserState(7);
    };
    // Returns false also when no line has the ending, so a line that was dropped by mistake fails
    // the check as well.
    const auto lineMarked = [&](const QString& Ending) {
        for (QTextBlock b = form.RichEdit_Log->document()->begin(); b.isValid(); b = b.next())
            if (b.text().endsWith(Ending)) return b.userState() == 7;
        return false;
    };
    struct TStep {
        const char* What;
        int Added;
        const char* KeptLine;
    };
    // Up to the limit of 100 lines, then past it (the first lines go).
    const TStep steps[] = {{"below the limit", 20, ": entry 60"}, {"past the limit", 50, ": entry 80"}};
    int entry = 60;
    for (const TStep& step : steps) {
        markLine(QString::fromLatin1(step.KeptLine));
        for (int i = 0; i < step.Added; ++i) InfosAddNotification(QStringLiteral("entry %1").arg(++entry));
        // Exactly the smallest step at which a refresh is due. After the second round 130 entries
        // have been added, of which the limit keeps 31 to 130, so the marked entry 80 must still
        // be there.
        idle += 500;
        form.IdleAction(nullptr, idle);
        EXPECT_EQ(form.RichEdit_Log->toPlainText(), viewOfMemory()) << step.What;
        EXPECT_TRUE(lineMarked(QString::fromLatin1(step.KeptLine))) << step.What << ": the shown line was rebuilt";
        EXPECT_EQ(form.RichEdit_Log->document()->blockCount(), GlobalInfosLog().LineCount()) << step.What;
    }
    EXPECT_TRUE(form.RichEdit_Log->textCursor().atEnd());
}

// A long line at the end does not scroll the view sideways, whether the
// text is replaced or continued: the lines are shown from their starts.
TEST_F(FormInfoTest, ALongLastLineLeavesTheViewAtTheLinesStarts) {
    TFormInfos form;
    form.resize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    pointerAway(form);
    // The line has 412 characters, far more than a window 300 pixels wide can show. Placing the
    // text cursor at its end would normally pull the view to the right.
    const QString longLine = QStringLiteral("a long line ") + QString(400, u'x');
    QScrollBar* sideways = form.RichEdit_Log->horizontalScrollBar();
    int64_t idle = 1000;
    for (const char* step : {"replaced", "continued"}) {
        for (int i = 0; i < 5; ++i) InfosAddNotification(QStringLiteral("entry %1").arg(i));
        InfosAddNotification(longLine);
        form.IdleAction(nullptr, idle);
        idle += 1000;
        EXPECT_TRUE(form.RichEdit_Log->toPlainText().endsWith(longLine)) << step;
        // Without this check the next one could pass for the wrong reason: if the line fitted or
        // were wrapped, the scroll bar would stand at 0 anyway.
        EXPECT_GT(sideways->maximum(), 0) << step << ": the line is wider than the view";
        EXPECT_EQ(sideways->value(), 0) << step;
        EXPECT_TRUE(form.RichEdit_Log->textCursor().atEnd()) << step;
    }
}

TEST_F(FormInfoTest, ClearingEmptiesTheMemoryButNotTheFile) {
    TFormInfos form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    pointerAway(form);
    // The second argument appears in the file as a bracketed part in front of the message, which
    // the check on the file text below relies on.
    InfosAddNotification(QStringLiteral("before"), QStringLiteral("Global"));
    form.Clearmessages1->trigger();
    InfosAddNotification(QStringLiteral("after"));

    form.IdleAction(nullptr, 1000);
    EXPECT_EQ(form.Panel_UpdateInfo->text(), QStringLiteral("[1]"));
    EXPECT_TRUE(form.RichEdit_Log->toPlainText().endsWith(QStringLiteral(": after")));
    EXPECT_FALSE(form.RichEdit_Log->toPlainText().contains(QStringLiteral("before")));
    // The window reads from memory, but Get_Log returns the text of the file, so the entry that
    // was cleared from the view has to be found here, in front of the later one.
    const QString file = TFormInfos::Get_Log();
    // The time of day is optional in the pattern, so an opening line with only a date matches too.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)? #1: FIRST entry"))
                    .match(file)
                    .hasMatch())
        << "the opening lines carry the date";
    EXPECT_TRUE(file.contains(QStringLiteral(": [Global]: before\r\n")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(": after\r\n")));
}

}  // namespace

// A text that replaces the shown one (more new lines than the view keeps) is
// shown at its end, its last line and the text cursor in view; on the way
// only about the lines seen there are laid out, not every line from the top.
TEST_F(FormInfoTest, AReplacedTextIsShownAtItsEndLayingOutOnlyTheLinesSeenThere) {
    TFormInfos form;
    form.resize(420, 260);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    pointerAway(form);
    const auto add = [](int From, int To) {
        for (int i = From; i <= To; ++i)
            InfosAddNotification(
                QStringLiteral("entry %1 of a line that is longer than the log window is wide, so that it scrolls")
                    .arg(i));
    };
    add(1, 150);
    form.IdleAction(nullptr, 1000);
    // The 150 new entries exceed the limit of 100, so 201 to 300 remain and the view, which held
    // 51 to 150, has no line in common with them.
    add(151, 300);  // none of the shown lines stays
    form.IdleAction(nullptr, 1500);
    QPlainTextEdit* view = form.RichEdit_Log;
    ASSERT_EQ(view->document()->blockCount(), 100);

    // A block has layout lines only once it has been laid out, so this counts the blocks the
    // refresh and the painting have worked on. It has to run before the checks and the grab below,
    // which may lay out more.
    int laidOut = 0;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        if (b.layout() && b.layout()->lineCount() > 0) ++laidOut;
    // The division drops a line that is only partly visible, hence the 1. For a viewport 200
    // pixels high and a line spacing of 16 this gives 13 lines and a bound of 28, well below the
    // 100 blocks of a full layout.
    const int seen = view->viewport()->height() / view->fontMetrics().lineSpacing() + 1;
    EXPECT_LE(laidOut, 2 * seen + 2) << seen << " lines are seen";

    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_TRUE(view->textCursor().atEnd());
    const QRect viewRect = view->viewport()->rect();
    // The cursor rectangle is given in viewport coordinates, so it can be compared with the
    // viewport's own rectangle without mapping.
    const QRect cursorAt = view->cursorRect();
    EXPECT_TRUE(viewRect.top() <= cursorAt.top() && cursorAt.bottom() <= viewRect.bottom())
        << "the last line, with the text cursor at its end, is in view";
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0) << "the lines are shown from their starts";
    // Looks up the line under a point close to the lower left corner. The scroll bar standing at
    // its maximum does not by itself prove that the newest line is the one seen at the bottom.
    const QTextBlock bottom = view->cursorForPosition(QPoint(4, viewRect.bottom() - 2)).block();
    EXPECT_TRUE(bottom.text().contains(QStringLiteral("entry 300 "))) << bottom.text().toStdString();

    const QImage shown = view->viewport()->grab().toImage();
    shown.save(zeltest::screenshotPath(QStringLiteral("log_window_replaced_text")));
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(inkedPixels(shown), 100) << "the view shows text";
}

// A window shown for the first time shows the text at once, with its scroll
// bars: the first refresh (at start-up, in the open of a project) finds the
// view's layout settled and only changes its lines.
TEST_F(FormInfoTest, AWindowShownTakesTheTextAtOnce) {
    TFormInfos form;
    form.resize(420, 260);
    pointerAway(form);
    // The entries are added while the window is still hidden, and no idle pass runs before the
    // first checks, so the text they find must have been taken over by showing the window.
    for (int i = 1; i <= 150; ++i) InfosAddNotification(QStringLiteral("entry %1").arg(i));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.RichEdit_Log->toPlainText().endsWith(QStringLiteral(": entry 150")));
    EXPECT_TRUE(form.RichEdit_Log->verticalScrollBar()->isVisible());
    EXPECT_EQ(form.Panel_UpdateInfo->text(), QStringLiteral("[100]"));

    InfosAddNotification(QStringLiteral("entry 151"));
    // The next entry arrives through the ordinary refresh, which shows that the text filled in on
    // showing does not keep later lines out.
    form.IdleAction(nullptr, 1000);
    EXPECT_TRUE(form.RichEdit_Log->toPlainText().endsWith(QStringLiteral(": entry 151")));
    const QImage shown = form.RichEdit_Log->viewport()->grab().toImage();
    shown.save(zeltest::screenshotPath(QStringLiteral("log_window_first_shown")));
    EXPECT_GT(inkedPixels(shown), 100) << "the view shows text";
}
