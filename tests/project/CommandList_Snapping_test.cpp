// The command-list manager's snapping, its used-file lists with the folder
// watch, and its idle pass.

#include "project/CommandList_Manager.h"

#include "CommandModelFixture.h"
#include "foundation/Global_StartupManager.h"
#include "project/CachedFile_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QTimer>

using namespace cmdtest;

namespace {

// Lets the event loop deliver file-system notifications for a moment.
void ProcessEventsFor(int MS) {
    // The watcher reports through the event loop, which does not run by itself in a test. The
    // timer is started first, because exec blocks until quit is called.
    QEventLoop Loop;
    QTimer::singleShot(MS, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// A timeline whose tracks show the test commands of one address each.
class TSnapTestControl : public TQuietMehrSpurControl, public TMehrSpurControlSnapping {
public:
    TMehrSpurControlSnapping* SnappingControl() override { return this; }
    // Set by the fixture once the manager exists; UsedCommandList must not be called before that.
    TCommandListmanager* Manager = nullptr;
    // The position in the vector is the track index, the value is the address. A command at
    // address 3 is therefore on no track.
    std::vector<int> TrackAddresses{0, 1, 2};
    // An index into TrackAddresses, not an address. The middle track is chosen so that it has a
    // neighbour on each side.
    int ActualTrack = 1;
    int64_t LocatorPos = 500000;
    int64_t MarkerPos = 600000;

    int64_t Locator() override { return LocatorPos; }
    int64_t UserMarkerPosition() override { return MarkerPos; }
    int ActualSpurControlIndex() override { return ActualTrack; }
    int GetTrackCount() override { return int(TrackAddresses.size()); }
    int UsedCommandListCount(int) override { return 1; }
    // Looks the list up anew on each call, so it follows later changes in the manager. An index
    // outside the tracks throws through at().
    TCommandList* UsedCommandList(int TrackIndex, int) override {
        return Manager->GetCommandList(TTestCommand::Class(), TrackAddresses.at(size_t(TrackIndex)), false);
    }

    bool ExistsTrackOfClassAndAddress(const TClassRef&, int) override { return true; }
};

using TSnapTestProject = TProjectWithControl<TSnapTestControl>;

// A test command that uses one file and counts its reloads.
class TFileCommand : public TTestCommand {
public:
    explicit TFileCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner) {}
    // Returning true marks the command as one that uses files; a plain test command is not counted
    // among those.
    bool UsedFileNamesToStringList(QStringList& AStringList) override {
        AStringList << File;
        return true;
    }
    void UsedFilesWereUpdated() override { ++Reloads; }
    QString File;
    int Reloads = 0;
};

// Declared ahead of the manager, the project outlives it; the manager keeps working with the
// project it was given.
class SnappingTest : public CommandModelTest {
protected:
    TSnapTestProject Project;
    std::unique_ptr<TCommandListmanager> M;
    bool WasFormClosed = false;
    bool SnapOn = true;
    bool SingleMode = false;

    void SetUp() override {
        CommandModelTest::SetUp();
        WasFormClosed = ApplicationFormClosed.exchange(false);
        TEditModeServices S = EditModeServices();
        S.SnapModeActive = [this] { return SnapOn; };
        S.SingleModeActive = [this] { return SingleMode; };
        SetEditModeServices(S);
        // The manager needs the project first and the control needs the manager, so the control's
        // pointer is filled in afterwards.
        M = std::make_unique<TCommandListmanager>(&Project);
        Project.Control.Manager = M.get();
    }
    void TearDown() override {
        // The manager goes first, while the project and the services it may still use are in
        // place.
        M.reset();
        // Empty tables drop the functions a test installed, some of which refer to that test's
        // local variables.
        SetMainWindowServices({});
        SetTransportServices({});
        ApplicationFormClosed = WasFormClosed;
        CommandModelTest::TearDown();
    }

    template <typename T = TTestCommand>
    T* Add(int Address, int64_t Start, int64_t Duration) {
        // Creating and placing the command happen under one access, which ends when the function
        // returns.
        TCommandAccess Access(M.get(), true);
        auto* Command = new T(M.get());
        Command->SetAddress(Address);
        Command->SetStartZeit(Start);
        Command->SetDauer(Duration);
        // Called for its effect, with the result unused. It comes after SetAddress because the
        // lists are kept by class and address.
        Command->GetParentCommandList();
        return Command;
    }
};

}  // namespace

TEST_F(SnappingTest, SnapsToLocatorMarkerAndCommandEdgesAsTheRulesSay) {
    // Track 0 (address 0): an edge at 200000. Track 1, the actual one: a
    // command 100000..150000, a point at 307000, a point at 501000 and a
    // selected point at 400000. Track 2: a command at 300000.
    TCustomCommand* Moved = Add(1, 100000, 50000);
    // A duration of 0 gives start and end the same position, so the command offers a single edge.
    Add(0, 200000, 0);
    Add(1, 307000, 0);
    Add(1, 501000, 0);
    Add(2, 300000, 10000);
    TCustomCommand* Selected = Add(1, 400000, 0);
    {
        // The block ends the access before SnapPos is called.
        TCommandAccess Access(M.get(), true);
        M->Select(Selected);
    }
    TCustomCommand* Other = Add(3, 0, 0);  // on no track: stands for "a command is being moved"

    struct TCase {
        const char* Name;
        TCustomCommand* ACommand;
        int64_t NewPosition;
        // Multiplied by RangePixels this gives the reach: 1000 * 8 = 8000. From 146000 the end at
        // 150000 is 4000 away and is taken; from 160000 it is 10000 away and is not.
        float SamplesPerPixel;
        // Values below 1 count as one pixel, here 1000: 100900 is 900 from the edge and snaps,
        // 101500 is 1500 away and stays.
        int RangePixels;
        bool ExcludeSelected;
        bool SnapOn;
        bool SingleMode;
        int64_t Expected;
    };
    // The order of the targets matters more than distance. With a moved command the locator at
    // 500000 wins over the edge at 501000, though it is farther from 501500; without one the
    // locator is not offered. Likewise 303000 goes to 307000 on the actual track and not to 300000
    // on the next one.
    const std::vector<TCase> Cases = {
        {"snapping off", nullptr, 103000, 1000, 8, false, false, false, 103000},
        {"no zoom", nullptr, 103000, 0, 8, false, true, false, 103000},
        {"start edge", nullptr, 103000, 1000, 8, false, true, false, 100000},
        {"end edge", nullptr, 146000, 1000, 8, false, true, false, 150000},
        {"outside the range", nullptr, 160000, 1000, 8, false, true, false, 160000},
        {"range 0 counts as one pixel", nullptr, 100900, 1000, 0, false, true, false, 100000},
        {"negative range too", nullptr, 101500, 1000, -5, false, true, false, 101500},
        {"command edge without a moved command", nullptr, 501500, 1000, 8, false, true, false, 501000},
        {"locator beats a closer edge", Other, 501500, 1000, 8, false, true, false, 500000},
        {"user marker", Other, 597000, 1000, 8, false, true, false, 600000},
        {"moved command never snaps to itself", Moved, 103000, 1000, 8, false, true, false, 103000},
        {"track above when the actual has none", nullptr, 203000, 1000, 8, false, true, false, 200000},
        {"actual track wins over a closer neighbour", nullptr, 303000, 1000, 8, false, true, false, 307000},
        {"selected command excluded", nullptr, 402000, 1000, 8, true, true, false, 402000},
        {"selected command offered", nullptr, 402000, 1000, 8, false, true, false, 400000},
        {"single mode offers the selected", nullptr, 402000, 1000, 8, true, true, true, 400000},
    };
    for (const TCase& C : Cases) {
        // The service functions read these two fields when SnapPos asks, so setting them here is
        // enough for each case.
        SnapOn = C.SnapOn;
        SingleMode = C.SingleMode;
        EXPECT_EQ(M->SnapPos(C.ACommand, C.NewPosition, 0, C.SamplesPerPixel, C.ExcludeSelected, false, C.RangePixels),
                  C.Expected)
            << C.Name;
    }
}

// The same position is tried twice with just the sixth argument changed: true leaves out the
// dragged command and keeps 103000, false snaps to its edge at 100000.
TEST_F(SnappingTest, CommandsInProgressAreExcludedWhenAsked) {
    TCustomCommand* Owner = Add(1, 0, 0);
    TCustomCommand* Dragged = Add(1, 100000, 0);
    TCommandAccess Access(M.get(), true);
    M->ClearCommandsInProgress(Owner, true);
    TCommandsInProgressObject InProgress(Dragged);
    Dragged->SetCommandInProgressObject(&InProgress);
    EXPECT_EQ(M->SnapPos(nullptr, 103000, 0, 1000, false, true, 8), 103000);
    EXPECT_EQ(M->SnapPos(nullptr, 103000, 0, 1000, false, false, 8), 100000);
    // InProgress is a local object, so the command must let go of it before the test ends.
    Dragged->SetCommandInProgressObject(nullptr);
}

// From 703000 the scale start is 3000 away and the command edge 4000, so the edge is taken when
// the scale areas are hidden. Near 798000 there is no command edge in reach, and the position
// stays as it is.
TEST_F(SnappingTest, ScaleAreaEdgesSnapWhileTheScaleAreasAreShown) {
    // Lies on no track, so it offers no edge itself and merely tells SnapPos that a command is
    // being moved.
    TCustomCommand* Moved = Add(3, 0, 0);
    Add(1, 707000, 0);  // a command edge farther away than the scale start
    for (const bool Hidden : {false, true}) {
        M->Scaler_Init(smScaleAll, Hidden, false);
        M->Scaler_SetData(700000, 800000, false, -1, -1);
        EXPECT_EQ(M->SnapPos(Moved, 703000, 0, 1000, false, false, 8), Hidden ? 707000 : 700000) << Hidden;
        EXPECT_EQ(M->SnapPos(Moved, 798000, 0, 1000, false, false, 8), Hidden ? 798000 : 800000) << Hidden;
        M->Scaler_Reset();
    }
    EXPECT_EQ(M->SnapPos(Moved, 798000, 0, 1000, false, false, 8), 798000);
}

// Two separate folders let a test change a file in one and check that commands using the other are
// left alone.
class UsedFilesTest : public SnappingTest {
protected:
    zeltest::ScopedDataRoot Root;
    QTemporaryDir Dir;
    QTemporaryDir OtherDir;

    void SetUp() override {
        SnappingTest::SetUp();
        CreateGlobalCachedFiles();
    }
    void TearDown() override {
        // Destroys the manager before the global file cache is freed, the reverse of the order in
        // SetUp.
        SnappingTest::TearDown();
        FreeGlobalCachedFiles();
    }
    QString MakeFile(const QTemporaryDir& In, const QString& Name) {
        const QString Path = In.filePath(Name);
        QFile F(Path);
        // An ASSERT cannot be used here because the function returns a value. The file is closed
        // when F goes out of scope, so its content is written before a caller uses the path.
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("RIFF");
        return Path;
    }
    TFileCommand* AddFileCommand(int Address, const QString& File) {
        TFileCommand* C = Add<TFileCommand>(Address, Address * 100000, 0);
        C->File = File;
        // The name is set after the command was added, so the list of commands with files has to
        // be worked out again.
        M->ForceRecalcCommandsWithUsedFilesList();
        return C;
    }
};

TEST_F(UsedFilesTest, ListsLocalAndNetworkFilesAndFindsMovedOnes) {
    const QString Local = MakeFile(Dir, "intro.wav");
    AddFileCommand(0, Local);
    AddFileCommand(1, "//server/share/intro2.wav");
    Add(2, 0, 0);  // uses no file

    EXPECT_EQ(M->CommandsWithUsedFilesCount(), 2);
    // The network file comes first although it was added second, so the list does not follow the
    // order of adding.
    EXPECT_EQ(M->UsedFilesList(), QStringList({"//server/share/intro2.wav", Local}));

    // The folder is wrong and the case differs, yet the name matches intro.wav. The variable is
    // passed by reference and receives the path that was found.
    QString Missing = OtherDir.filePath("INTRO.wav");
    EXPECT_TRUE(M->SearchFileNameInUsedFiles(Missing));
    EXPECT_EQ(Missing, Local);
    // The network file is listed, but its name is not searched.
    QString NetworkName = OtherDir.filePath("intro2.wav");
    EXPECT_FALSE(M->SearchFileNameInUsedFiles(NetworkName));
    // When nothing is found the passed name stays unchanged.
    EXPECT_EQ(NetworkName, OtherDir.filePath("intro2.wav"));
}

TEST_F(UsedFilesTest, SearchPrefersTheClosestPathAmongFilesOfOneName) {
    // Closeness is the case-insensitive comparison value: the difference of
    // the first characters that differ.
    QTemporaryDir Shows;
    ASSERT_TRUE(QDir(Shows.path()).mkpath("x/media") && QDir(Shows.path()).mkpath("b/media"));
    const QString A = Shows.filePath("x/media/clip.mp4");
    const QString B = Shows.filePath("b/media/clip.mp4");
    for (const QString& Path : {A, B}) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    AddFileCommand(0, A);
    AddFileCommand(1, B);
    // Against A the first difference is b and x, 22 apart; against B it is the b and a in medib
    // and media, 1 apart. B is closer and wins, although it was added second.
    QString Wanted = Shows.filePath("b/medib/clip.mp4");
    EXPECT_TRUE(M->SearchFileNameInUsedFiles(Wanted));
    EXPECT_EQ(Wanted, B);
}

TEST_F(UsedFilesTest, AChangedFileInAWatchedFolderMakesItsCommandsReload) {
    const QString File = MakeFile(Dir, "loop.wav");
    TFileCommand* User = AddFileCommand(0, File);
    TFileCommand* Bystander = AddFileCommand(1, MakeFile(OtherDir, "other.wav"));
    // The time is passed in by hand. Steps of 20 are longer than the 10 ms between idle passes, so
    // no call is skipped for coming too early.
    int64_t Clock = 1000;
    // The first passes build the lists and watch both folders.
    for (int I = 0; I < 3; ++I) M->IdleAction(Clock += 20);
    // No scan may still be running before the file changes, or the counts below would not belong
    // to that change.
    ASSERT_FALSE(M->ScanForChangedFilesInProgress());

    {
        // The block closes the file, so the added data is written before the waiting starts.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::Append));
        F.write("more data");
    }
    // Waits until the reload has happened and the scan is over, but gives up after 500 rounds of
    // about 5 ms, so a lost notification fails the checks instead of hanging the test.
    for (int I = 0; I < 500 && (User->Reloads == 0 || M->ScanForChangedFilesInProgress()); ++I) {
        ProcessEventsFor(5);
        M->IdleAction(Clock += 20);
    }
    // Exactly one reload: further passes during the same scan must not repeat it.
    EXPECT_EQ(User->Reloads, 1);
    EXPECT_EQ(Bystander->Reloads, 0);
    EXPECT_EQ(CountLog("Directory watcher: Change notification [" + Dir.path() + "]"), 1);
    EXPECT_EQ(CountLog("Scanning for changed files FINISHED!"), 1);
}

// The skipped pass at 1000 still counts as the last one, so 1005 is too early. The refused call at
// 1005 does not restart the interval: 1010 is exactly 10 ms after 1000 and runs.
TEST_F(UsedFilesTest, IdlePassWaitsForItsIntervalAndSkipsWhileSaving) {
    AddFileCommand(0, MakeFile(Dir, "a.wav"));
    bool Saving = true;
    TTransportServices S;
    // Holds a reference to the local flag, so changing Saving below takes effect without
    // installing the service again.
    S.IsSaving = [&Saving] { return Saving; };
    SetTransportServices(S);
    M->IdleAction(1000);
    EXPECT_EQ(CountLog("Updating commands with used files list...OK"), 0);
    Saving = false;
    M->IdleAction(1005);  // within 10 ms of the last pass
    EXPECT_EQ(CountLog("Updating commands with used files list...OK"), 0);
    M->IdleAction(1010);
    EXPECT_EQ(CountLog("Updating commands with used files list...OK"), 1);
}
