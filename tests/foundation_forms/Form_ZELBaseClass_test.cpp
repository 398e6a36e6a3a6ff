/*
 * Exercises the common form base: stored bounds, two ways of taking dropped files, the shadow
 * around a form, workspaces, layout changes, closing and session end. The fixture replaces the
 * clock and some service hooks, so a test drives a form by setting globals, moving the clock and
 * calling IdleAction, then reads the form's state back. Many changes take effect with the next
 * idle pass, hence the usual order: show, change, pass, check. Much of this state is process-wide,
 * so SetUp sets it afresh and TearDown takes the hooks out again.
 */
#include "foundation/forms/Form_ZELBaseClass.h"
#include "services/RendererServices.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "services/VisualOutputServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Answers given by the hooks that SetUp installs. The hooks capture nothing, so a test steers them
// through these two variables, and SetUp puts both back to their defaults.
bool g_fullscreen = false;
bool g_layoutRecordable = true;

// The main window and tool windows derive from this class name.
class TFormZEL : public TFormZELBaseClass {
    Q_OBJECT
public:
    using TFormZELBaseClass::FormCloseQuery;
    using TFormZELBaseClass::TFormZELBaseClass;
    // Counts the session queries that reach this form. The base handler still runs after the
    // count, so the Result a test reads is the one the base class leaves.
    int queries = 0;
    void DoQueryEndSession(TSessionMessage& Message) override {
        ++queries;
        TFormZELBaseClass::DoQueryEndSession(Message);
    }
};

class FixedBoundsForm : public TFormZELBaseClass {
public:
    // Opts the form out of stored bounds, both reading and writing them.
    bool NoSizeRestoring() const override { return true; }
};

// A control that records the files dropped on it.
class DropTargetLabel : public QLabel {
public:
    // Holds the latest drop only: a second event replaces the list and the point instead of adding
    // to them.
    QStringList files;
    QPoint point;

protected:
    // Returning true marks the drop as handled. Other events go on to QLabel, without which the
    // label would no longer paint or resize normally.
    bool event(QEvent* e) override {
        if (e->type() == TFilesDroppedEvent::EventType) {
            auto* dropped = static_cast<TFilesDroppedEvent*>(e);
            files = dropped->FileNames();
            point = dropped->DropPoint();
            return true;
        }
        return QLabel::event(e);
    }
};

class FormBase : public ::testing::Test {
protected:
    // The flags describe a running program whose main window is open. Tests for shutdown, session
    // end or a closed main window change them, and a leftover value would alter what the next
    // test's forms do.
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        InitGlobals();
        ApplicationFormClosed = false;
        WindowLayoutState = 0;
        WindowsSessionEnding = false;
        SystemShutdownForced = false;
        MainFormCloseAccepted = false;
        DragDropUseWMDropFiles = false;
        GlobalFinishedInitialization = true;
        g_fullscreen = false;
        g_layoutRecordable = true;
        // Starts from the services already installed and replaces one hook, so the other renderer
        // hooks keep working.
        TRendererServices renderer = RendererServices();
        renderer.HiddenByExclusiveFullscreen = [](const TFormZELBaseClass*) { return g_fullscreen; };
        SetRendererServices(renderer);
        TVisualOutputServices output;
        output.LayoutChangeMayBeRecorded = [](const TFormZELBaseClass*) { return g_layoutRecordable; };
        SetVisualOutputServices(output);
        WindowBaseUnitStart();
        // Emptied before the callback is set, so that the searches and counts in the log see lines
        // of the current test alone.
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        // The timer reads the fixture's own counter instead of real time. Checks that depend on
        // elapsed time therefore run without sleeping and give the same result on a slow machine.
        ticks = 100000;
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return ticks; }, 1000));
        // Moves the clock on after the timer was made, so a test does not start at the very tick
        // of its creation.
        ticks += 5000;
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        WindowBaseUnitStop();
        SetRendererServices({});
        SetVisualOutputServices({});
        // Tests point this at a form on their own stack, which is already destroyed by the time
        // TearDown runs.
        GlobalMainEditorForm = nullptr;
        ApplicationFormClosed = true;
        // Runs while root still exists, because the fixture's members are destroyed after
        // TearDown.
        SaveGlobalSettings(false);
    }
    int64_t now() const { return GlobalGetTickCount(); }

    // The caller owns the returned object. Paths become file URLs, the form in which a file
    // manager hands over dragged files.
    static QMimeData* urlData(const QStringList& Files) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : Files) urls.append(QUrl::fromLocalFile(f));
        data->setUrls(urls);
        return data;
    }
    // Delivers a drop of Files at Pos (form coordinates), entering first.
    static void dropOn(QWidget& Form, const QStringList& Files, QPoint Pos) {
        // The drag events keep a bare pointer to the data, so it has to live until both have been
        // delivered. sendEvent delivers at once, which makes the end of this function late enough.
        std::unique_ptr<QMimeData> data(urlData(Files));
        QDragEnterEvent enter(Pos, Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form, &enter);
        QDropEvent drop(QPointF(Pos), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form, &drop);
    }
    // Creates a real one-byte file below root and returns its full path. The file has to exist for
    // tests that resolve what was dropped, and it is closed when f goes out of scope.
    QString makeFile(const QString& Name) {
        QFile f(root.filePath(Name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return f.fileName();
    }

    zeltest::ScopedDataRoot root;
    // The time source of the installed timer. A test lets time pass by adding to it, for example
    // 1001 to get past a wait of 1000.
    int64_t ticks = 0;
};

// A shown form with a label filling its upper half.
struct ShownForm {
    // Takes ownership of the form. The label belongs to the form as its child, so the label
    // pointer is valid just as long as the form is.
    explicit ShownForm(TFormZELBaseClass* F) : form(F) {
        form->setObjectName(QStringLiteral("Form_Test"));
        label = new DropTargetLabel;
        label->setText(QStringLiteral("drop here"));
        label->setGeometry(0, 0, 200, 50);
        // Done before the form is shown, so that the label appears with it. A child added to a
        // visible form stays hidden until it is shown itself.
        label->setParent(form.get());
        form->setGeometry(100, 100, 200, 100);
        form->show();
        // Waits for a real window, since drop registration needs one. This is an EXPECT because
        // the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::unique_ptr<TFormZELBaseClass> form;
    DropTargetLabel* label;
};

}  // namespace

TEST_F(FormBase, OpensAndClosesAndHidesOnClose) {
    ShownForm shown(new TFormZELBaseClass);
    EXPECT_TRUE(shown.form->HandleAllocated());
    EXPECT_TRUE(shown.form->AcceptOLEDragDrop()) << "set when the form is created";
    // Closing hides the form without freeing it: the owner still holds the object and may ask it
    // for its visibility afterwards.
    EXPECT_TRUE(shown.form->close());
    EXPECT_FALSE(shown.form->isVisible());
}

TEST_F(FormBase, BoundsAreStoredAndRestoredUnderTheFormName) {
    {
        // The inner scope destroys the first form before the second is made, so the bounds found
        // later can come from the settings alone.
        TFormZELBaseClass form;
        form.setObjectName(QStringLiteral("Form_Bounds"));
        form.setGeometry(40, 50, 320, 240);
        form.GSWriteBoundsRect();
    }
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "Form_Bounds_Left", 0), 40);
    // The stored right edge is exclusive: 40 + 320 = 360, whereas QRect::right() would give 359.
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "Form_Bounds_Right", 0), 360);

    TFormZELBaseClass form;
    form.setObjectName(QStringLiteral("Form_Bounds"));
    form.setGeometry(0, 0, 100, 100);
    // Reading returns the stored rectangle and also applies it to the form, so both are checked.
    EXPECT_EQ(form.GSReadBoundsRect(), QRect(40, 50, 320, 240));
    EXPECT_EQ(form.geometry(), QRect(40, 50, 320, 240));
}

TEST_F(FormBase, EmptyOrInvertedStoredBoundsKeepTheDesignedOnes) {
    struct Case {
        int left, top, right, bottom;
    };
    // In turn: right 40 left of left 50, bottom equal to top 50, and all zero. Each gives a width
    // or height of zero or less, which must not replace a usable size.
    for (const Case& c : {Case{50, 50, 40, 100}, Case{50, 50, 100, 50}, Case{0, 0, 0, 0}}) {
        // This QRect constructor takes an inclusive bottom-right corner, hence the minus one. For
        // the first case the corner is (39, 99), so the width is 39 - 50 + 1 = -10 and the stored
        // right edge is 40 again.
        GlobalIni_WriteRect("Global Settings", "Form_Bad",
                            QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1)));
        TFormZELBaseClass form;
        form.setObjectName(QStringLiteral("Form_Bad"));
        form.setGeometry(10, 10, 200, 150);
        form.GSReadBoundsRect();
        EXPECT_EQ(form.geometry(), QRect(10, 10, 200, 150))
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST_F(FormBase, NoSizeRestoringNeitherReadsNorWrites) {
    GlobalIni_WriteRect("Global Settings", "Form_Fixed", QRect(1, 2, 300, 300));
    FixedBoundsForm form;
    form.setObjectName(QStringLiteral("Form_Fixed"));
    form.setGeometry(10, 10, 200, 150);
    form.GSReadBoundsRect();
    EXPECT_EQ(form.geometry(), QRect(10, 10, 200, 150));
    form.setGeometry(20, 20, 100, 100);
    form.GSWriteBoundsRect();
    // Had the write gone through, Left would be 20. The default of -1 would show that the entry
    // was lost; 1 is the value put there at the start.
    EXPECT_EQ(GlobalIni_ReadInteger("Global Settings", "Form_Fixed_Left", -1), 1);
}

// A form takes files either as a registered drag target or by accepting dropped files, never both
// at once. The form's own switch or the global one selects the second way, and without an
// OnDragDrop handler neither is active.
TEST_F(FormBase, DropRegistrationFollowsTheSwitches) {
    struct Case {
        bool handler, wmDropFiles, useWMGlobally;
        bool registered, accepting;
    };
    // The third row shows that the global switch alone is enough: the form's own is off, yet the
    // form accepts dropped files and is not registered.
    const Case cases[] = {
        {true, false, false, true, false},
        {true, true, false, false, true},
        {true, false, true, false, true},
        {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        DragDropUseWMDropFiles = c.useWMGlobally;
        TFormZELBaseClass form;
        if (c.handler) form.OnDragDrop = [](QWidget*, const QStringList&, int, int) {};
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.SetAcceptOLE_WM_DropFiles(c.wmDropFiles);
        // The two form switches exclude each other, and this is checked right after the setter,
        // before an idle pass could adjust anything.
        EXPECT_FALSE(form.AcceptOLE_WM_DropFiles() && form.AcceptOLEDragDrop());
        // The switches only state what is wanted. The idle pass turns them into a registration, so
        // the checks below have to come after it.
        form.IdleAction(nullptr, now());
        EXPECT_EQ(form.IsRegisteredForDragEvents(), c.registered) << c.handler << c.wmDropFiles << c.useWMGlobally;
        EXPECT_EQ(form.IsAcceptingDroppedFiles(), c.accepting) << c.handler << c.wmDropFiles << c.useWMGlobally;
        // Qt delivers drag events to a widget only while acceptDrops is set, so both ways need it
        // and a form with neither must leave it off.
        EXPECT_EQ(form.acceptDrops(), c.registered || c.accepting);
    }
}

TEST_F(FormBase, RegistrationWaitsForTheWindow) {
    TFormZELBaseClass form;
    form.OnDragDrop = [](QWidget*, const QStringList&, int, int) {};
    // A pass before the window exists leaves the form unregistered, and the request is not lost:
    // the same call after show() succeeds.
    form.IdleAction(nullptr, now());
    EXPECT_FALSE(form.IsRegisteredForDragEvents());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.IdleAction(nullptr, now());
    EXPECT_TRUE(form.IsRegisteredForDragEvents());
}

TEST_F(FormBase, DraggedFilesReachTheFormEventsWithTheControlUnderThem) {
    ShownForm shown(new TFormZELBaseClass);
    QWidget* dragSender = nullptr;
    QStringList overFiles, droppedFiles;
    QList<TDragState> states;
    QPoint dropAt;
    shown.form->OnDragOver = [&](QWidget* Sender, const QStringList& Source, int, int, TDragState State, bool& Accept) {
        dragSender = Sender;
        overFiles = Source;
        states.append(State);
        Accept = true;
    };
    shown.form->OnDragDrop = [&](QWidget*, const QStringList& Source, int X, int Y) {
        droppedFiles = Source;
        dropAt = QPoint(X, Y);
    };
    // Registers the form, now that its handlers are set and its window is there.
    shown.form->IdleAction(nullptr, now());
    ASSERT_TRUE(shown.form->IsRegisteredForDragEvents());

    const QString a = makeFile("a.wav");
    const QString b = makeFile("b.png");
    // The point (20, 10) lies in the label, which covers 200 by 50 from the form's corner. The
    // events go to the form, and it finds the control below the point itself and names it as
    // Sender.
    dropOn(*shown.form, {a, b, a}, QPoint(20, 10));
    EXPECT_EQ(dragSender, shown.label);
    EXPECT_EQ(overFiles, QStringList({a, b})) << "duplicates are ignored";
    // One entry only: the drag is asked about on entering, and the drop that follows at the same
    // point does not ask again.
    EXPECT_EQ(states, QList<TDragState>{dsDragEnter});
    EXPECT_EQ(droppedFiles, QStringList({a, b}));
    EXPECT_EQ(dropAt, QPoint(20, 10));
}

// A drag reports its position again and again, so the form remembers the last position with its
// answer and calls the handler only when the position differs.
TEST_F(FormBase, RepeatedDragOverAnswersFromTheRememberedValues) {
    ShownForm shown(new TFormZELBaseClass);
    int calls = 0;
    shown.form->OnDragOver = [&](QWidget*, const QStringList&, int X, int, TDragState, bool& Accept) {
        ++calls;
        Accept = X < 100;
    };
    std::unique_ptr<QMimeData> data(urlData({makeFile("c.wav")}));
    const QPoint p = shown.form->mapToGlobal(QPoint(10, 10));
    Qt::DropAction effect;
    // DragOver gets no file data, so the files have to come from this call. An accepted drag is
    // answered with a link, a refused one with no action.
    shown.form->DragEnter(data.get(), 0, p, effect);
    EXPECT_EQ(effect, Qt::LinkAction);
    calls = 0;

    // Both calls are at X = 11, so the handler runs once and the second answer is the remembered
    // one.
    EXPECT_TRUE(shown.form->DragOver(0, p + QPoint(1, 0), effect));
    EXPECT_TRUE(shown.form->DragOver(0, p + QPoint(1, 0), effect));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(effect, Qt::LinkAction);
    // X is 10 + 150 = 160, past the handler's limit of 100: a new position, hence the second call
    // and a refusal.
    EXPECT_FALSE(shown.form->DragOver(0, p + QPoint(150, 0), effect));
    EXPECT_EQ(effect, Qt::IgnoreAction);
    EXPECT_EQ(calls, 2);

    // The next drag asks again even where the last one ended.
    shown.form->DragLeave();
    // Entering asks the handler too, which is why the counter is reset after it. The next position
    // is 160 again, and a count of 1 shows that the old answer was forgotten.
    shown.form->DragEnter(data.get(), 0, p, effect);
    calls = 0;
    shown.form->DragOver(0, p + QPoint(150, 0), effect);
    EXPECT_EQ(calls, 1);
}

TEST_F(FormBase, DragWithoutFilesIsLoggedAndRefused) {
    ShownForm shown(new TFormZELBaseClass);
    bool called = false;
    shown.form->OnDragOver = [&](QWidget*, const QStringList&, int, int, TDragState, bool& Accept) {
        called = Accept = true;
    };
    QMimeData text;
    text.setText(QStringLiteral("no files"));
    Qt::DropAction effect;
    // True means the call was handled, not that the drag is welcome. The refusal is in the effect,
    // and the handler is never bothered with an empty list.
    EXPECT_TRUE(shown.form->DragEnter(&text, 0, QPoint(), effect));
    EXPECT_EQ(effect, Qt::IgnoreAction);
    EXPECT_FALSE(called);
    EXPECT_TRUE(zeltest::LogCapture::Contains("TFormZELBaseClass.DragEnterOLE: (ShellIDList.PIDLCount = 0)"));
}

TEST_F(FormBase, DroppedFilesGoToTheControlAtTheDropPointWithLinksResolved) {
    ShownForm shown(new TFormZELBaseClass);
    // The handler does nothing but has to be set: without one the form would not accept files at
    // all.
    shown.form->OnDragDrop = [](QWidget*, const QStringList&, int, int) {};
    shown.form->SetAcceptOLE_WM_DropFiles(true);
    shown.form->IdleAction(nullptr, now());
    ASSERT_TRUE(shown.form->IsAcceptingDroppedFiles());

    const QString file = makeFile("clip.wav");
    const QString folder = root.filePath("Footage");
    QDir().mkpath(folder);
    const QString link = root.filePath("clip link.wav");
    ASSERT_TRUE(QFile::link(file, link));
    dropOn(*shown.form, {file, folder, link, root.filePath("missing.wav")}, QPoint(30, 20));
    // Four paths go in and three come out. The link is replaced by its target and the missing file
    // is left out. The clip therefore appears twice, so this way of dropping keeps duplicates,
    // unlike the one through the form's events.
    EXPECT_EQ(shown.label->files, QStringList({file, folder, file}));
    // The label sits at the form's corner, so the drop point is the same in both coordinate
    // systems.
    EXPECT_EQ(shown.label->point, QPoint(30, 20));
}

// A form out of sight keeps its shadow hidden for its next show; one whose
// shadow is switched off, or the program's end, frees it.
TEST_F(FormBase, ShadowFollowsTheFormState) {
    struct Case {
        const char* what;
        std::function<void(TFormZELBaseClass&)> change;
        // True when the shadow must move to SpareShadow for later use, false when it must be
        // freed.
        bool kept;
    };
    const Case hidden[] = {
        {"minimised", [](TFormZELBaseClass& f) { f.showMinimized(); }, true},
        {"maximised", [](TFormZELBaseClass& f) { f.showMaximized(); }, true},
        {"disabled", [](TFormZELBaseClass& f) { f.DisableShadow(); }, false},
        {"switched off", [](TFormZELBaseClass& f) { f.SetShowWindowShadow(false); }, false},
        {"hidden", [](TFormZELBaseClass& f) { f.hide(); }, true},
        {"over its whole screen", [](TFormZELBaseClass& f) { f.setGeometry(f.screen()->geometry()); }, true},
        {"exclusive full screen",
         [](TFormZELBaseClass& f) {
             // Changing a global tells the form nothing, so the check is requested by hand.
             // Otherwise it would wait for the periodic one, and the test's clock stands still.
             g_fullscreen = true;
             f.SetNeedsAdaptShadowForm();
         },
         true},
        {"shutting down",
         [](TFormZELBaseClass& f) {
             ApplicationIsShuttingDown = true;
             f.SetNeedsAdaptShadowForm();
         },
         false},
    };
    for (const Case& c : hidden) {
        ShownForm shown(new TFormZELBaseClass);
        shown.form->SetShowWindowShadow(true);
        shown.form->IdleAction(nullptr, now());
        ASSERT_NE(shown.form->FormShadow(), nullptr) << c.what;
        // The shadow reaches 8 pixels beyond the frame on all four sides.
        EXPECT_EQ(shown.form->FormShadow()->geometry(), shown.form->frameGeometry().adjusted(-8, -8, 8, 8));

        // Remembered before the change, to prove that the very same object is kept. It is used
        // below only when kept, because otherwise the pointer no longer leads to a live object.
        TZELForm_Shadow* const shadow = shown.form->FormShadow();

        c.change(*shown.form);
        shown.form->IdleAction(nullptr, now());
        EXPECT_EQ(shown.form->FormShadow(), nullptr) << c.what;
        EXPECT_EQ(shown.form->SpareShadow(), c.kept ? shadow : nullptr) << c.what;
        if (c.kept) {
            EXPECT_FALSE(shadow->isVisible()) << c.what;
            // A shadow is made of several windows, and one left visible would stay on the screen
            // without its form.
            for (const auto& window : shadow->Windows()) EXPECT_FALSE(window->isVisible()) << c.what;
        }
        // Put back within the loop, because the next case first needs a form that does get a
        // shadow.
        g_fullscreen = false;
        ApplicationIsShuttingDown = false;
    }
}

// The next show takes the kept shadow: the same windows, its image drawn
// again only when the form's size changed meanwhile.
TEST_F(FormBase, AShownAgainFormTakesItsKeptShadow) {
    for (const bool resized : {false, true}) {
        ShownForm shown(new TFormZELBaseClass);
        shown.form->SetShowWindowShadow(true);
        shown.form->IdleAction(nullptr, now());
        TZELForm_Shadow* const shadow = shown.form->FormShadow();
        ASSERT_NE(shadow, nullptr);
        // Qt gives an image a new cache key when its contents change, so comparing keys tells a
        // reused picture from one drawn again.
        const qint64 image = shadow->BackImage().cacheKey();
        shown.form->hide();
        // No idle pass comes in between: hiding the form sets the shadow aside at once.
        ASSERT_EQ(shown.form->SpareShadow(), shadow);

        // Size and place change while the form is hidden, so the kept shadow has to catch up when
        // it is taken back.
        if (resized) shown.form->resize(260, 140);
        shown.form->move(160, 120);
        shown.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.form.get()));
        shown.form->IdleAction(nullptr, now());
        ASSERT_EQ(shown.form->FormShadow(), shadow) << resized;
        EXPECT_EQ(shown.form->SpareShadow(), nullptr);
        EXPECT_TRUE(shadow->isVisible());
        EXPECT_EQ(shadow->geometry(), shown.form->frameGeometry().adjusted(-8, -8, 8, 8)) << resized;
        EXPECT_EQ(shadow->FullImage().size(), shadow->geometry().size()) << resized;
        // Compares two truths: for the form that was only moved the key must be equal, for the
        // resized one it must differ.
        EXPECT_EQ(shadow->BackImage().cacheKey() == image, !resized) << "drawn again only for another size";
        for (const auto& window : shadow->Windows()) EXPECT_TRUE(window->isVisible()) << resized;
    }
}

// Workspaces as a window manager reports them: the form's own and the one shown.
struct FakeWorkspaces {
    // An empty optional stands for an answer the window manager does not give.
    std::optional<uint32_t> current = 0;
    std::optional<uint32_t> window = 0;
    std::vector<uint32_t> moves;
    bool moveWorks = true;
    // The functions read this object at each call, so a test changes what the window manager
    // reports simply by setting the fields.
    TWorkspaceSource Source() {
        TWorkspaceSource source;
        source.CurrentWorkspace = [this] { return current; };
        source.WindowWorkspace = [this](const QWidget*) { return window; };
        source.MoveWindowToWorkspace = [this](const QWidget*, uint32_t Workspace) {
            // Noted before the outcome is known, so a refused move shows up in the list too.
            moves.push_back(Workspace);
            if (moveWorks) window = Workspace;
            return moveWorks;
        };
        return source;
    }
};

// The shadow rings the frame the desktop draws around the form (title bar
// included), where the form is shown and wherever it is moved or resized.
TEST_F(FormBase, ShadowRingsTheFormsFrameAndFollowsItsMoves) {
    ShownForm shown(new TFormZELBaseClass);
    shown.form->SetShowWindowShadow(true);
    shown.form->IdleAction(nullptr, now());
    ASSERT_NE(shown.form->FormShadow(), nullptr);
    // With no title bar or border the frame and the form would be equal, and the test could not
    // tell which of them the shadow surrounds.
    ASSERT_NE(shown.form->frameGeometry(), shown.form->geometry()) << "the platform draws no frame";
    const auto ringsTheFrame = [&shown] {
        return shown.form->FormShadow()->geometry() == shown.form->frameGeometry().adjusted(-8, -8, 8, 8);
    };
    EXPECT_TRUE(ringsTheFrame()) << "shown";
    const QSize image = shown.form->FormShadow()->FullImage().size();
    // Eight pixels on both sides add 16 to the width and 16 to the height.
    EXPECT_EQ(image, shown.form->frameGeometry().size() + QSize(16, 16));
    shown.form->move(240, 180);
    // Moves and resizes reach the form as events that may arrive later, so the test waits for the
    // match instead of checking at once. The test calls no idle pass for it.
    EXPECT_TRUE(zeltest::WaitUntil(ringsTheFrame)) << "moved";
    shown.form->resize(260, 140);
    EXPECT_TRUE(zeltest::WaitUntil(ringsTheFrame)) << "resized";
}

TEST_F(FormBase, AFormOnAnotherWorkspaceHasNoShadowUntilItsWorkspaceShows) {
    FakeWorkspaces workspaces;
    GlobalVirtualDesktopManager = std::make_unique<TVirtualDesktopManager>(workspaces.Source());
    ShownForm shown(new TFormZELBaseClass);
    shown.form->SetShowWindowShadow(true);
    shown.form->IdleAction(nullptr, now());
    ASSERT_NE(shown.form->FormShadow(), nullptr);

    // Zero means success. The fake then reports the form on workspace 2 while 0 is still the one
    // shown.
    ASSERT_EQ(GlobalVirtualDesktopManager->MoveWindowToDesktop(shown.form.get(),
                                                               TVirtualDesktopManager::WorkspaceDesktopID(2)),
              0);
    EXPECT_EQ(workspaces.moves, std::vector<uint32_t>{2});
    // One more than the 1000 between two presence checks, so the next pass does look at the
    // workspace.
    ticks += 1001;
    shown.form->IdleAction(nullptr, now());
    EXPECT_EQ(shown.form->FormShadow(), nullptr) << "the form went to another workspace";

    // Now the form's workspace and the shown one are both 2, so the shadow has to return.
    workspaces.current = 2;
    ticks += 1001;
    shown.form->IdleAction(nullptr, now());
    EXPECT_NE(shown.form->FormShadow(), nullptr) << "its workspace shows";

    // On every workspace, or not placed by the window manager yet: on the current one.
    for (const std::optional<uint32_t> place :
         {std::optional<uint32_t>(TWorkspaceSource::kAllWorkspaces), std::optional<uint32_t>()}) {
        // Workspace 1 is shown in both rounds, so neither answer names it: the form counts as
        // present without a matching number.
        workspaces.window = place;
        workspaces.current = 1;
        EXPECT_TRUE(GlobalVirtualDesktopManager->IsWindowOnCurrentVirtualDesktop(shown.form.get()));
    }
}

TEST_F(FormBase, AShadowLeftOnAnotherWorkspaceIsMovedToItsForms) {
    // Each window on its own workspace; a window not in the map is not placed yet.
    std::map<const QWidget*, uint32_t> placed;
    uint32_t current = 0;
    std::vector<std::pair<const QWidget*, uint32_t>> moves;
    TWorkspaceSource source;
    source.CurrentWorkspace = [&] { return std::optional<uint32_t>(current); };
    source.WindowWorkspace = [&](const QWidget* W) {
        // A window without an entry gives an empty answer, not workspace 0. The difference
        // matters, because a window on 0 may have to be moved while an unplaced one is left alone.
        const auto it = placed.find(W);
        return it == placed.end() ? std::optional<uint32_t>() : std::optional<uint32_t>(it->second);
    };
    source.MoveWindowToWorkspace = [&](const QWidget* W, uint32_t Workspace) {
        moves.emplace_back(W, Workspace);
        // Records the move as a window manager would. Without it the last pass would find the
        // windows still on 0 and ask again.
        placed[W] = Workspace;
        return true;
    };
    GlobalVirtualDesktopManager = std::make_unique<TVirtualDesktopManager>(source);
    ShownForm shown(new TFormZELBaseClass);
    shown.form->SetShowWindowShadow(true);
    placed[shown.form.get()] = TWorkspaceSource::kAllWorkspaces;
    shown.form->IdleAction(nullptr, now());
    TZELForm_Shadow* shadow = shown.form->FormShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(moves.empty()) << "a shadow the window manager has not placed stays where it appears";

    // The form shows on every workspace; the shadow stays on the first one.
    for (const auto& window : shadow->Windows()) placed[window.get()] = 0;
    ticks += 1001;
    shown.form->IdleAction(nullptr, now());
    EXPECT_TRUE(moves.empty()) << "both on the workspace shown";
    // The form is on every workspace and so also on 1, while the shadow windows are still on 0.
    // That mismatch is what the next pass must repair.
    current = 1;
    ticks += 1001;
    shown.form->IdleAction(nullptr, now());
    ASSERT_EQ(shown.form->FormShadow(), shadow) << "the same shadow is kept";
    // All the shadow's windows go along.
    ASSERT_EQ(moves.size(), shadow->Windows().size());
    // The moves are expected in the order of Windows(), one for each window and all to workspace
    // 1.
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].first, shadow->Windows()[i].get()) << i;
        EXPECT_EQ(moves[i].second, 1u) << "the shadow follows its form to the workspace shown";
    }
    ticks += 1001;
    shown.form->IdleAction(nullptr, now());
    EXPECT_EQ(moves.size(), shadow->Windows().size()) << "once there, nothing more is asked";
}

// The calls return 0 for success and a negative number for failure, and hand their real answer
// back through the reference parameter.
TEST_F(FormBase, DesktopIDsNameWorkspacesAndAMoveElsewhereIsRefusedWithItsReason) {
    FakeWorkspaces workspaces;
    workspaces.window = 3;
    TVirtualDesktopManager manager(workspaces.Source());
    QWidget window;
    QUuid id;
    EXPECT_EQ(manager.GetWindowDesktopId(&window, id), 0);
    EXPECT_EQ(id, TVirtualDesktopManager::WorkspaceDesktopID(3));
    EXPECT_EQ(TVirtualDesktopManager::WorkspaceOfDesktopID(id), 3u);
    // Starts as true so that the false below proves the call has written it: the window is on 3,
    // the workspace shown is 0.
    bool on = true;
    EXPECT_EQ(manager.IsWindowOnCurrentVirtualDesktop(&window, on), 0);
    EXPECT_FALSE(on);
    workspaces.window = TWorkspaceSource::kAllWorkspaces;
    manager.GetWindowDesktopId(&window, id);
    EXPECT_EQ(id, TVirtualDesktopManager::WorkspaceDesktopID(0)) << "a window on all of them is on the current one";

    // A GUID that names no workspace, and a workspace the window manager refuses.
    EXPECT_LT(manager.MoveWindowToDesktop(&window, QUuid::createUuid()), 0);
    EXPECT_EQ(zeltest::LogCapture::CountContaining("TVirtualDesktopManager.MoveWindowToDesktop.OleCheck("), 1);
    EXPECT_TRUE(workspaces.moves.empty());
    workspaces.moveWorks = false;
    // Here the ID is valid and the request does go out, which leaves 9 in the list, but the
    // refusal must come back as a failure.
    EXPECT_LT(manager.MoveWindowToDesktop(&window, TVirtualDesktopManager::WorkspaceDesktopID(9)), 0);
    EXPECT_EQ(workspaces.moves, std::vector<uint32_t>{9});

    // Without workspaces every window is on the current desktop.
    TVirtualDesktopManager none{TWorkspaceSource{}};
    EXPECT_TRUE(none.IsWindowOnCurrentVirtualDesktop(&window));
    // id still holds the desktop of workspace 0 from above, so a null ID shows that it was
    // overwritten.
    none.GetWindowDesktopId(&window, id);
    EXPECT_TRUE(id.isNull());
}

TEST_F(FormBase, OwnedWindowHasAShadowButADockedOneHasNone) {
    ShownForm owner(new TFormZELBaseClass);
    // Having a parent does not make this form a child control: it stays a window of its own, and
    // its owner frees it.
    auto* owned = new TFormZELBaseClass(owner.form.get());
    owned->SetShowWindowShadow(true);
    owned->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owned));
    owned->IdleAction(nullptr, now());
    EXPECT_NE(owned->FormShadow(), nullptr);

    QWidget host;
    // Qt::Widget embeds the form in its host, so it has no frame of its own to put a shadow
    // around.
    auto* form = new TFormZELBaseClass(&host, Qt::Widget);
    form->SetShowWindowShadow(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Requests the check outright, so the missing shadow is a decision and not just a check that
    // was not due.
    form->SetNeedsAdaptShadowForm();
    form->IdleAction(nullptr, now());
    EXPECT_EQ(form->FormShadow(), nullptr);
}

TEST_F(FormBase, ShadowPresenceIsCheckedAtMostOncePerSecond) {
    ShownForm shown(new TFormZELBaseClass);
    shown.form->SetShowWindowShadow(true);
    const int64_t first = now();
    shown.form->IdleAction(nullptr, first);
    ASSERT_NE(shown.form->FormShadow(), nullptr);
    EXPECT_EQ(shown.form->NextShadowCheckTime(), first + 1000);

    // The shadow goes without the form noticing.
    ApplicationIsShuttingDown = true;
    // Called directly, this frees the shadow because the program seems to be ending. The form does
    // not know that anything is missing once the flag is back.
    shown.form->AdaptShadowForm();
    ApplicationIsShuttingDown = false;
    ASSERT_EQ(shown.form->FormShadow(), nullptr);

    // 400 after the first check is within the 1000. Adding 601 makes 1001, and the pass then looks
    // again.
    ticks += 400;
    shown.form->IdleAction(nullptr, now());
    EXPECT_EQ(shown.form->FormShadow(), nullptr) << "no check within the second";
    ticks += 601;
    shown.form->IdleAction(nullptr, now());
    EXPECT_NE(shown.form->FormShadow(), nullptr) << "the next check finds the missing shadow";
    // The next wait counts from the check that was just made, not from the time it had been due.
    EXPECT_EQ(shown.form->NextShadowCheckTime(), now() + 1000);
}

TEST_F(FormBase, MovesOfALayoutWindowMarkTheLayoutChanged) {
    struct Case {
        bool usesWindowManager, recordable;
        int expected;
    };
    // A move counts when the form takes part in the window layout and recording is allowed at that
    // moment. Either one missing leaves the state at 0.
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
        // The member is not reachable from outside the class, so a local subclass sets it.
        struct LayoutForm : TFormZELBaseClass {
            explicit LayoutForm(bool Uses) { FUsesWindowManager = Uses; }
        } form(c.usesWindowManager);
        g_layoutRecordable = c.recordable;
        WindowLayoutState = 0;
        // The place the window was made at is no change of the layout.
        form.IdleAction(nullptr, now());
        EXPECT_EQ(WindowLayoutState.load(), 0) << "first pass " << c.usesWindowManager << c.recordable;
        form.setGeometry(5, 5, 120, 80);
        form.IdleAction(nullptr, now());
        EXPECT_EQ(WindowLayoutState.load(), c.expected) << c.usesWindowManager << c.recordable;
    }
}

TEST_F(FormBase, IdlePassDoesNothingAfterTheMainWindowClosed) {
    ShownForm shown(new TFormZELBaseClass);
    shown.form->OnDragDrop = [](QWidget*, const QStringList&, int, int) {};
    // With this flag false the same steps would register the form, so the flag alone holds the
    // pass back.
    ApplicationFormClosed = true;
    shown.form->IdleAction(nullptr, now());
    EXPECT_FALSE(shown.form->IsRegisteredForDragEvents());
}

TEST_F(FormBase, ToolWindowsHideDuringWorkAndCloseAfterTheMainWindow) {
    TFormZEL main;
    GlobalMainEditorForm = &main;
    // A guarded pointer, because the form frees itself on its last close and the pointer must turn
    // null then.
    QPointer<TFormZEL> tool = new TFormZEL;
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.data()));

    // False means the close was refused. While the program is at work the tool window is just
    // hidden, so it can be shown again with its contents.
    EXPECT_FALSE(tool->close());
    EXPECT_FALSE(tool->isVisible()) << "hidden, not closed";

    tool->show();
    // The stage in between: the main window has agreed to close but is not closed yet. The tool
    // window then neither hides nor closes.
    MainFormCloseAccepted = true;
    EXPECT_FALSE(tool->close()) << "no action before the main window finished closing";
    EXPECT_TRUE(tool->isVisible());

    ApplicationFormClosed = true;
    EXPECT_TRUE(tool->close());
    // Qt frees such an object from the event loop, and none runs here, so the pending deletion is
    // carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull()) << "freed";
}

TEST_F(FormBase, SessionEndingLetsToolWindowsCloseAndReachesTheMainWindow) {
    TFormZEL main;
    GlobalMainEditorForm = &main;
    TSessionMessage query;
    // The static call finds the main form through GlobalMainEditorForm and passes the query to it.
    // A Result of 1 agrees to the session's end.
    TFormZELBaseClass::RouteQueryEndSession(query);
    EXPECT_EQ(main.queries, 1);
    EXPECT_EQ(query.Result, 1);

    WindowsSessionEnding = true;
    TFormZELBaseClass::RouteQueryEndSession(query);
    EXPECT_EQ(main.queries, 1) << "not passed on again once the session ends";

    TFormZEL tool;
    bool canClose = true;
    // canClose starts as true and is cleared to refuse. Outside a session end a tool window would
    // be refused and hidden instead.
    tool.FormCloseQuery(&tool, canClose);
    EXPECT_TRUE(canClose) << "a tool window may close while the session ends";
}

// Walks down the nested controls and works out how large the form has to be for them. Room below
// or beside a control inside its parent is added at every level.
TEST_F(FormBase, NeededSizeGrowsToTheMinimumSizesOfVisibleControls) {
    TFormZELBaseClass form;
    form.resize(300, 200);
    auto* panel = new QWidget(&form);
    panel->setGeometry(0, 0, 300, 200);
    auto* tall = new QWidget(panel);
    // Its top is 10, so a height of 250 ends at 260. That is 60 more than the form has, and it
    // decides the needed height.
    tall->setGeometry(10, 10, 100, 100);
    tall->setMinimumHeight(250);  // grows it out of the panel, to 260
    auto* skipped = new QWidget(panel);
    skipped->setGeometry(10, 120, 100, 50);
    skipped->setMinimumWidth(900);
    // Controls with this Tag value are left out. Otherwise the width would have to reach 10 + 900
    // = 910.
    skipped->setProperty("Tag", 424242);
    auto* wide = new QWidget(panel);
    // Starts at 150 and needs 180, which makes 330, the needed width.
    wide->setGeometry(150, 10, 100, 30);
    wide->setMinimumWidth(180);  // to 330
    auto* inner = new QWidget(panel);
    inner->setGeometry(0, 150, 280, 40);
    auto* deep = new QWidget(inner);
    deep->setGeometry(5, 5, 10, 10);
    deep->setMinimumHeight(20);  // 155 + 20 + 15 below it + 10 below inner = 200

    QRect rect(5, 6, 300, 200);
    // The position (5, 6) stays and only the size grows. Nothing has been shown yet, so a control
    // counts until hide() is called on it, whatever isVisible() says.
    form.CalcNeededSizeForControl(&form, rect);
    EXPECT_EQ(rect, QRect(5, 6, 330, 260));
    tall->hide();
    rect = QRect(5, 6, 300, 200);
    form.CalcNeededSizeForControl(&form, rect);
    // Without the tall control the height falls back to 200, which the deep one just fits, while
    // the width of 330 still comes from the wide one.
    EXPECT_EQ(rect, QRect(5, 6, 330, 200)) << "hidden controls do not count";

    // The size is only ever raised: a rectangle already large enough comes back unchanged.
    QRect large(0, 0, 1000, 1000);
    form.CalcNeededSizeForControl(&form, large);
    EXPECT_EQ(large, QRect(0, 0, 1000, 1000));
}

// A counter instead of a flag, because modal dialogs can be nested: after two openings and one
// closing there is still one showing.
TEST(ModalDialogs, CounterTellsWhetherOneIsShowing) {
    EXPECT_FALSE(IsModalDialogShowing());
    ++ModalDialogCounter;
    ++ModalDialogCounter;
    --ModalDialogCounter;
    EXPECT_TRUE(IsModalDialogShowing());
    --ModalDialogCounter;
    EXPECT_FALSE(IsModalDialogShowing());
}

#include "Form_ZELBaseClass_test.moc"
