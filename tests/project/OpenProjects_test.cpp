// The list of open projects and the command clipboard.

#include "project/OpenProjects.h"
#include "ServicesEdit.h"

#include "CommandModelFixture.h"
#include "MehrSpurProjektFixture.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "project/MacroFile.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>

using cmdtest::Sec;
using cmdtest::TTestCommand;
using projtest::TMemoryMehrSpurControl;

namespace {

class OpenProjectsTest : public cmdtest::CommandModelTest {
protected:
    zeltest::ScopedDataRoot Root;
    TGlobalMehrspurProjektDateiManager List;
    std::vector<std::unique_ptr<TMehrSpurProjekt>> Tabs;
    QStringList Events;
    QString Incompatible;
    bool WasFormClosed = false;
    TVisualOutputServices SavedVisual;

    void SetUp() override {
        CommandModelTest::SetUp();
        WasFormClosed = ApplicationFormClosed.exchange(false);
        InitGlobals();
        BuildFileTypeTables();
        SetMainWindowServices(TMainWindowServices());
        TServicesEdit(MainWindowServices, SetMainWindowServices)->MainWindowVisible = [] { return true; };
        TServicesEdit S(MainWindowServices, SetMainWindowServices);
        S->Sheet_Open = [this](const QString& FileName) {
            Events << "open " + FileName;
            // A dialog of the opening tab asking for a project gets nothing.
            Events << (List.Get_MehrSpurProjektDatei(FileName, false, true, false) ? "nested: project" : "nested: nil");
            Tabs.push_back(std::make_unique<TMehrSpurProjekt>(&List));
            Tabs.back()->SetProjektDateiName(FileName);
        };
        {
            TServicesEdit T(TransportServices, SetTransportServices);
            T->SetStatusStopped = [this] { Events << "stopped"; };
            T->SetStatusPaused = [this] { Events << "paused"; };
        }
        SavedVisual = VisualOutputServices();
        {
            TServicesEdit V(VisualOutputServices, SetVisualOutputServices);
            V->RequestGlobalFreezeScreenIfEnabled = [this] { Events << "freeze asked"; };
            V->WaitForGlobalFreezeScreen = [this] { Events << "freeze waited"; };
        }
        TServicesEdit(TransportServices, SetTransportServices)->CollectedAddressesInfosForAllTrackTypes_AreCompatible =
            [this](QString& Info) {
                Info = Incompatible;
                return Incompatible.isEmpty();
            };
    }
    void TearDown() override {
        Tabs.clear();
        SetTransportServices(TTransportServices());
        SetVisualOutputServices(SavedVisual);
        SetMainWindowServices(TMainWindowServices());
        ApplicationFormClosed = WasFormClosed;
        CommandModelTest::TearDown();
    }
};

TEST_F(OpenProjectsTest, AProjectOpenedTwiceByNameIsOneObject) {
    const QString Name = Root.filePath("Shows/Show.ZEL_Project_mirevo_zuzezuvo");
    bool Opened = false;
    TMehrSpurProjekt* First = List.Get_MehrSpurProjektDatei(Name, false, true, false, &Opened);
    ASSERT_NE(First, nullptr);
    EXPECT_TRUE(Opened);
    // The freeze is asked for before the tab is made and its capture waited
    // for behind it (the tab itself waits before it changes the picture).
    EXPECT_EQ(Events,
              QStringList({"stopped", "freeze asked", "open " + Name, "nested: nil", "freeze waited", "paused"}));

    Events.clear();
    TMehrSpurProjekt* Again = List.Get_MehrSpurProjektDatei(Name.toUpper(), false, true, false, &Opened);
    EXPECT_EQ(Again, First);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(Events, QStringList({"stopped", "freeze asked", "freeze waited", "paused"}));
    EXPECT_EQ(List.GetDataFileCount(), 1);

    // A missing file that may not be created opens nothing.
    EXPECT_EQ(List.Get_MehrSpurProjektDatei(Root.filePath("gone.ZEL_Project_mirevo_zuzezuvo"), false, false, false),
              nullptr);
    EXPECT_EQ(CountLog("Opening project FAILED [" + Root.filePath("gone.ZEL_Project_mirevo_zuzezuvo") + "]"), 1);
}

// The open as waited for ends at the main thread's first quiet wait behind
// it: work the event loop still hands out (a window's paint) counts, a timer
// running out during that work does not end it.
TEST_F(OpenProjectsTest, AnOpenIsReadyWhenTheMainThreadFirstGoesQuiet) {
    const QString Name = Root.filePath("Shows/Ready.ZEL_Project_mirevo_zuzezuvo");
    const QString Ready = "Opening project ready [" + Name + "] (in ";
    QElapsedTimer Since;
    Since.start();
    ASSERT_NE(List.Get_MehrSpurProjektDatei(Name, false, true, false), nullptr);
    EXPECT_EQ(CountLog(Ready), 0);
    QTimer::singleShot(5, [] { QThread::msleep(80); });
    // The loop waits, as the program's does; a check every 200 ms ends it.
    QEventLoop Loop;
    QTimer Check;
    Check.callOnTimeout([&] {
        if (CountLog(Ready) > 0 || Since.elapsed() > 10000) Loop.quit();
    });
    Check.start(200);
    Loop.exec();
    ASSERT_EQ(CountLog(Ready), 1);
    const auto& Lines = CapturedLog();
    const auto Line =
        std::find_if(Lines.begin(), Lines.end(), [&](const TLogLine& L) { return L.Text.contains(Ready); });
    const QString Figure = Line->Text.section(Ready, 1).section(')', 0, 0);
    const double Seconds = Figure.contains('.') ? Figure.toDouble() : Figure.toDouble() / 1000;
    EXPECT_GE(Seconds, 0.08) << Figure.toStdString();
    // Once told, the watch is gone: more quiet waits log nothing more.
    QTimer::singleShot(300, &Loop, &QEventLoop::quit);
    Check.stop();
    Loop.exec();
    EXPECT_EQ(CountLog(Ready), 1);
}

TEST_F(OpenProjectsTest, ProjectNamesAreMatchedWithoutPathAndCase) {
    TMehrSpurProjekt Projekt(&List);
    Projekt.SetProjektDateiName("D:\\Shows\\SHOW.EXT");
    QString Name = "show.ext";
    EXPECT_TRUE(List.IsProjectNameOpened(Name));
    EXPECT_EQ(Name, "D:\\Shows\\SHOW.EXT");
    QString Other = "/shows/other.ext";
    EXPECT_FALSE(List.IsProjectNameOpened(Other));
    EXPECT_EQ(Other, "/shows/other.ext");
}

TEST_F(OpenProjectsTest, UndoStepFilesAreKnownByTheirNumberedExtension) {
    const std::vector<std::pair<QString, bool>> Cases = {
        {"Show_ZEL_Project.U00", true},
        {"Show_ZEL_Project.U17", true},
        {"Show_ZEL_Project.u123", true},
        {"music.umx", false},
        {"Show.U", false},
        {"Show.U1x", false},
        {"Show.u0", false},
    };
    for (const auto& [Name, Expected] : Cases) EXPECT_EQ(IsUndoFile(Name), Expected) << Name.toStdString();
}

// The track the clipboard is pasted onto: the test commands' class, addresses 0..7.
using TTestTrack = cmdtest::TAddressTrack;

// A timeline in which commands can be deleted.
class TEditableControl : public TMemoryMehrSpurControl, public TMehrSpurControlSelection {
public:
    TMehrSpurControlSelection* SelectionControl() override { return this; }
    int64_t MaxPosition() override { return 1000 * Sec; }
    void SetMehrSpurModusOnHold(bool) override {}
    void SetActualSpurControlOfClassAndAddress(const TClassRef&, int) override {}
    bool SpurBearbeitungsModusLocked() override { return false; }
    QString Actual_DragDropFileName() override { return {}; }
    bool UserMarkerAtMouse(int64_t&) override { return false; }
};

class ClipboardTest : public OpenProjectsTest {
protected:
    TTestTrack Track;
    struct TTab {
        TEditableControl Control;
        TMehrSpurProjekt Projekt{nullptr};
        TCommandListmanager& M() { return *Projekt.CommandListManager(); }
        TTab() { Projekt.ConnectToMehrSpurControl(&Control); }
    };

    static TCustomCommand* Add(TTab& Tab, int Address, int64_t Start) {
        return cmdtest::AddLiveCommand(Tab.M(), Address, Start);
    }
    static void Select(TTab& Tab, const std::vector<TCustomCommand*>& Commands) {
        cmdtest::SelectLiveCommands(Tab.M(), Commands);
    }
    // Start positions of the live commands, in chain order.
    static std::vector<int64_t> Starts(TTab& Tab) {
        Tab.M().UpdateLists(false, true);
        std::vector<int64_t> Result;
        TCustomCommand* Last = nullptr;
        for (TCustomCommand* C = Tab.M().Commands(0, Last); C; C = Tab.M().Commands(1, Last))
            if (!C->CommandDeleted()) Result.push_back(C->StartZeit());
        std::sort(Result.begin(), Result.end());
        return Result;
    }
};

TEST_F(ClipboardTest, CopyCutAndPasteWithUndo) {
    TTab Tab;
    TCustomCommand* A = Add(Tab, 0, 1 * Sec);
    TCustomCommand* B = Add(Tab, 0, 3 * Sec);
    EXPECT_FALSE(List.CanCopy(&Tab.Projekt));
    EXPECT_FALSE(List.CutSelectedCommandsToClipboard(&Tab.Projekt));  // nothing selected: nothing happens
    EXPECT_FALSE(List.CanPaste(&Tab.Projekt));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({1 * Sec, 3 * Sec}));

    Select(Tab, {A, B});
    ASSERT_TRUE(List.CopySelectedCommandsToClipboard(&Tab.Projekt));
    EXPECT_TRUE(QFile::exists(ClipboardFileName));
    ASSERT_TRUE(List.PasteCommandsFromClipboard(&Tab.Projekt, 10 * Sec, 0, &Track));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({1 * Sec, 3 * Sec, 10 * Sec, 12 * Sec}));
    EXPECT_EQ(Tab.M().SelectedCommandsCount(), 2);

    TUndo_Manager& Undo = *Tab.Projekt.UndoManager();
    ASSERT_TRUE(Undo.Undo(1));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({1 * Sec, 3 * Sec}));
    ASSERT_TRUE(Undo.Redo(1));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({1 * Sec, 3 * Sec, 10 * Sec, 12 * Sec}));

    // Cut: the clipboard gets the selection and the project loses it.
    Tab.M().UnSelectAll(nullptr);
    Select(Tab, {A});
    ASSERT_TRUE(List.CutSelectedCommandsToClipboard(&Tab.Projekt));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({3 * Sec, 10 * Sec, 12 * Sec}));
    ASSERT_TRUE(List.PasteCommandsFromClipboard(&Tab.Projekt, 20 * Sec, 0, &Track));
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({3 * Sec, 10 * Sec, 12 * Sec, 20 * Sec}));

    // The clipboard outlives the project until it is cleared.
    EXPECT_TRUE(List.CanClear());
    List.ClearClipboard();
    EXPECT_FALSE(QFile::exists(ClipboardFileName));
    EXPECT_FALSE(List.CanPaste(&Tab.Projekt));
}

// The cached look follows this program's own copy and clear at once, and a
// file another instance wrote or removed once its age is up.
TEST_F(ClipboardTest, CachedLookFollowsOwnWritesAtOnceAndOthersAfterItsAge) {
    TTab Tab;
    TCustomCommand* A = Add(Tab, 0, 1 * Sec);
    EXPECT_FALSE(List.CanClearCached(1000));
    Select(Tab, {A});
    ASSERT_TRUE(List.CopySelectedCommandsToClipboard(&Tab.Projekt));
    EXPECT_TRUE(List.CanClearCached(1001));
    List.ClearClipboard();
    EXPECT_FALSE(List.CanClearCached(1002));

    QFile other(ClipboardFileName);  // another instance copies
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_FALSE(List.CanClearCached(1500));
    EXPECT_TRUE(List.CanClearCached(2002));
    QFile::remove(ClipboardFileName);
    EXPECT_TRUE(List.CanClearCached(2500));
    EXPECT_FALSE(List.CanClearCached(3100));
}

TEST_F(ClipboardTest, AFailedPasteLeavesNoUndoStep) {
    TTab Tab;
    TCustomCommand* A = Add(Tab, 0, 1 * Sec);
    Select(Tab, {A});
    ASSERT_TRUE(List.CopySelectedCommandsToClipboard(&Tab.Projekt));
    TUndo_Manager& Undo = *Tab.Projekt.UndoManager();
    const int StepsBefore = Undo.UndoCount();

    Incompatible = "The tracks do not fit";
    EXPECT_FALSE(List.PasteCommandsFromClipboard(&Tab.Projekt, 10 * Sec, 0, &Track));
    EXPECT_EQ(Undo.UndoCount(), StepsBefore);
    // Undoing now can never take the user's own command away.
    Select(Tab, {A});
    Undo.Undo(1);
    EXPECT_EQ(Starts(Tab), std::vector<int64_t>({1 * Sec}));
}

}  // namespace
