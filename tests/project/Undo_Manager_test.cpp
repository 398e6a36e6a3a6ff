/*
 * Runs the undo manager against real step files in a temporary folder, first bare and then through
 * whole projects, and also covers the numbered backups made on saving. An edit is a pair of Merken
 * calls, one before and one after the change, which normally leaves two files with rising suffix
 * numbers. Undo hands the before files to OnRestoreIt and Redo the after files, so a bare manager
 * can record which files were read, while the project tests look at the commands themselves.
 * Path_Temp and the registered services are shared by the whole process, so the fixture redirects
 * the folder, and TearDown puts it back and clears the link and main window services.
 */
#include "project/Undo_Manager.h"
#include "services/FileNotFoundServices.h"

#include "CommandModelFixture.h"
#include "MehrSpurProjektFixture.h"
#include "ServicesEdit.h"
#include "foundation/Global_DataFolders.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/SearchPath_Manager.h"
#include "services/InstanceLinkServices.h"
#include "services/TransportServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>
#include <map>

using cmdtest::Sec;
using cmdtest::TTestCommand;
using projtest::TMemoryMehrSpurControl;

#include <array>

namespace {

class UndoManagerTest : public cmdtest::CommandModelTest {
protected:
    zeltest::ScopedDataRoot Root;
    QString SavedPathTemp;

    // The old Path_Temp is kept before it is replaced. The new value ends in a slash because the
    // tests append file names to it directly.
    void SetUp() override {
        CommandModelTest::SetUp();
        SavedPathTemp = Path_Temp;
        Path_Temp = Root.filePath("Temp/");
        QDir().mkpath(Path_Temp);
    }
    // The services are cleared because tests register lambdas that capture their local variables
    // by reference, and those variables are gone by now.
    void TearDown() override {
        SetInstanceLinkServices({});
        SetMainWindowServices({});
        Path_Temp = SavedPathTemp;
        CommandModelTest::TearDown();
    }

    // Sorted by name, so the result can be compared with a literal list in suffix order.
    QStringList StepFiles() const { return QDir(Path_Temp).entryList(QDir::Files, QDir::Name); }

    // Reads the boolean at the very start of a step file: true in one written before an action,
    // false in one written after it. A file that does not open also gives false, so the file list
    // has to be checked separately.
    static bool StepFlag(const QString& FileName) {
        TQMXFileStream F(FileName, fmOpenRead);
        return F.IsOpen() && F.ReadBoolean();
    }
};

// A manager without commands: the step files carry only their header; the
// restores are recorded by file name.
struct TBareUndo {
    TUndo_Manager U;
    QStringList Restored;
    explicit TBareUndo(const QString& Base) {
        U.SetFileNameFirst(Base);
        // The handler captures this, so a TBareUndo must stay where it was built. LastFileName
        // names the file being restored, and its suffix, such as "U04", is what gets recorded; the
        // stream is left unread.
        U.OnRestoreIt = [this](TUndo_Manager* M, TQMXFileStream&, const QString&) {
            Restored << QFileInfo(M->LastFileName()).suffix();
        };
    }
    // One complete edit: the second argument of Merken is true before the action and false after
    // it. A step therefore uses two file indices but counts as one undo step.
    void Step(const QString& Text) {
        U.Merken(Text, true, true, false);
        U.Merken(Text, false, true, false);
    }
};

TEST_F(UndoManagerTest, StepFilesKeepTheirParityAndCounters) {
    TBareUndo B(Path_Temp + "Show.ext");
    B.Step("a");
    EXPECT_EQ(StepFiles(), QStringList({"Show_ext.U00", "Show_ext.U01"}));
    EXPECT_TRUE(StepFlag(Path_Temp + "Show_ext.U00"));
    EXPECT_FALSE(StepFlag(Path_Temp + "Show_ext.U01"));
    EXPECT_EQ(B.U.UndoCount(), 1);
    EXPECT_EQ(B.U.EndungsIndex(), 1);

    B.Step("b");
    B.Step("c");
    // Three steps fill U00 to U05. Asking for four is refused as a whole, with no partial undo of
    // the three that exist.
    EXPECT_FALSE(B.U.Undo(4));
    EXPECT_TRUE(B.Restored.isEmpty());
    // From index 5 the undo reads the before file of "c" (U04), then that of "b" (U02), and stays
    // at index 2. That leaves "a" to undo and two steps to redo.
    EXPECT_TRUE(B.U.Undo(2));
    EXPECT_EQ(B.Restored, QStringList({"U04", "U02"}));
    EXPECT_EQ(B.U.EndungsIndex(), 2);
    EXPECT_EQ(B.U.UndoCount(), 1);
    EXPECT_EQ(B.U.RedoCount(), 2);
    EXPECT_EQ(CountLog("Undo 2 step(s)..."), 2);

    ASSERT_EQ(B.U.PopupMenu_Redo_Items().size(), 2u);
    // Captions count from one, so the item at position 1 stands for redoing two steps.
    EXPECT_TRUE(B.U.PopupMenu_Redo_Items()[1].Caption.startsWith("2: ("));
    B.Restored.clear();
    // Redo reads the after file of the step, so going on from index 2 restores U03.
    EXPECT_TRUE(B.U.Redo(1));
    EXPECT_EQ(B.Restored, QStringList({"U03"}));

    // A new before-action step after an undo rewrites the current index; the
    // following after-action step ends the redo history.
    B.U.Undo(1);
    // The undo went back to index 2, so this call writes U02 again and the index does not move.
    // The redo count stays at 2, for "b" and "c", until the after-action call.
    B.U.Merken("d", true, true, false);
    EXPECT_EQ(B.U.EndungsIndex(), 2);
    EXPECT_EQ(B.U.RedoCount(), 2);
    B.U.Merken("d", false, true, false);
    B.U.Merken("d2", false, true, false);  // same kind again: same file, one step
    EXPECT_EQ(B.U.EndungsIndex(), 3);
    EXPECT_EQ(B.U.UndoCount(), 2);
    EXPECT_EQ(B.U.RedoCount(), 0);

    B.U.Reset();
    EXPECT_TRUE(StepFiles().isEmpty());
    // Before files have even indices and after files odd ones. An after-action call on an empty
    // history therefore starts at 1, not at 0.
    B.U.Merken("e", false, true, false);
    EXPECT_EQ(B.U.EndungsIndex(), 1);
}

// The instance-link server hears of every step file written and of the undo
// state after each snapshot, undo and redo (what it passes on to the clients
// that follow its editing).
TEST_F(UndoManagerTest, TheLinkServerHearsEveryStepFileAndUndoState) {
    QStringList Files;
    QList<std::array<int, 4>> States;
    TInstanceLinkServices S = InstanceLinkServices();
    S.NETServerStepWritten = [&](TUndo_Manager*, const QString& FileName, bool IsBefore) {
        // A trailing "b" or "a" records whether the file was announced as before or after, so
        // "U01a" is the after file of the first step.
        Files << QFileInfo(FileName).suffix() + (IsBefore ? "b" : "a");
    };
    S.NETServerUndoStateChanged = [&](TUndo_Manager* M) {
        // The order is current index, step files held, steps to undo, steps to redo.
        States.append({M->EndungsIndex(), M->EditingsCount(), M->UndoCount(), M->RedoCount()});
    };
    SetInstanceLinkServices(S);
    TBareUndo B(Path_Temp + "Link.ext");
    B.Step("a");
    B.Step("b");
    EXPECT_EQ(Files, QStringList({"U00b", "U01a", "U02b", "U03a"}));
    // Two steps make four Merken calls, and each call reports one state.
    ASSERT_EQ(States.size(), 4);
    EXPECT_EQ(States.back(), (std::array<int, 4>{3, 4, 2, 0}));
    EXPECT_TRUE(B.U.Undo(1));
    // Undoing moves the index from 3 to 2 and one step over to the redo side. The file count stays
    // 4, because the files are still needed for the redo.
    EXPECT_EQ(States.back(), (std::array<int, 4>{2, 4, 1, 1}));
    EXPECT_TRUE(B.U.Redo(1));
    EXPECT_EQ(States.back(), (std::array<int, 4>{3, 4, 2, 0}));
    // A walk without undoing and a refused undo tell nothing.
    const qsizetype Before = States.size();
    B.U.Undo(1, false);
    EXPECT_FALSE(B.U.Undo(9));
    EXPECT_EQ(States.size(), Before);

    // A step file that cannot be written is logged as failed and never
    // announced to the clients.
    TBareUndo Lost(Path_Temp + "missing folder/Lost.ext");
    // Cleared so that the check below sees only the announcements of the failing call; States is
    // compared with its earlier size instead.
    Files.clear();
    Lost.U.Merken("x", true, true, false);
    EXPECT_TRUE(Files.isEmpty());
    EXPECT_EQ(States.size(), Before);
    EXPECT_EQ(CountLog("Saving undo (x): FAILED"), 1);
    EXPECT_EQ(CountLog("Saving undo (x): OK"), 0);
}

// Managers of projects without a name keep their steps in the temporary-files
// folder, apart from each other (and from other processes), and take them
// along when the project gets its name.
TEST_F(UndoManagerTest, UnnamedManagersKeepSeparateStepsInTheTempFolder) {
    // Braces are needed here: with parentheses, TBareUndo A(QString()) would declare a function
    // and not a variable.
    TBareUndo A{QString()};
    TBareUndo B{QString()};
    EXPECT_NE(A.U.FileNameFirst(), B.U.FileNameFirst());
    A.Step("a");
    B.Step("b");
    // Two files for each manager; with a shared base name there would be only two in all.
    EXPECT_EQ(StepFiles().size(), 4);
    EXPECT_TRUE(A.U.Undo(1));
    EXPECT_TRUE(B.U.Undo(1));
    EXPECT_EQ(A.Restored, QStringList({"U00"}));
    EXPECT_EQ(B.Restored, QStringList({"U00"}));

    // Giving the name moves the existing files to the new base, so the redo below reads U01 from
    // its new place.
    A.U.SetFileNameFirst(Path_Temp + "Show.ext");
    EXPECT_TRUE(QFile::exists(Path_Temp + "Show_ext.U01"));
    EXPECT_TRUE(A.U.Redo(1));
}

TEST_F(UndoManagerTest, DepthComesFromTheSettingsAndLimitsTheSteps) {
    int Depth = 2;
    // Each temporary copies the registered struct, changes one member and registers the copy at
    // the end of its statement. The second statement therefore keeps the getter set by the first.
    // Both lambdas work on Depth itself, which plays the stored setting.
    TServicesEdit(TransportServices, SetTransportServices)->GetMaxUndo = [&] { return Depth; };
    TServicesEdit(TransportServices, SetTransportServices)->SetMaxUndo = [&](int V) { Depth = V; };
    {
        TBareUndo B(Path_Temp + "Depth.ext");
        EXPECT_EQ(B.U.MaxUndo(), 2);
        // Three steps at a depth of 2 leave two to undo. After Undo(2) nothing is left, although
        // "a" was recorded too.
        for (const char* T : {"a", "b", "c"}) B.Step(T);
        EXPECT_EQ(B.U.UndoCount(), 2);
        EXPECT_TRUE(B.U.MaxUndoReached());
        EXPECT_TRUE(B.U.Undo(2));
        EXPECT_FALSE(B.U.CanUndo(false));
        // A value above the limit is cut down to UndoMaxUndoLimit, and it is this value that
        // reaches the setting.
        B.U.SetMaxUndo(2000000000);
        EXPECT_EQ(B.U.MaxUndo(), UndoMaxUndoLimit);
    }
    EXPECT_EQ(Depth, UndoMaxUndoLimit);  // written back on destruction
    // The manager takes its step files with it when it is destroyed at the end of the block.
    EXPECT_TRUE(StepFiles().isEmpty());

    // A depth of 0 turns recording off: a full step writes no file. The value is set before the
    // manager is created.
    Depth = 0;
    TBareUndo Off(Path_Temp + "Off.ext");
    Off.Step("a");
    EXPECT_TRUE(StepFiles().isEmpty());
}

TEST_F(UndoManagerTest, LinkedClientTakesNoStepsAndReplaysTheServers) {
    bool Client = false;
    // The lambda reads Client on every call, so changing the variable later switches the link on
    // without registering the services again.
    TServicesEdit(InstanceLinkServices, SetInstanceLinkServices)->NETClientIsEnabled = [&] { return Client; };
    TBareUndo B(Path_Temp + "Net.ext");
    for (const char* T : {"a", "b"}) B.Step(T);
    Client = true;
    // As a client the manager ignores its own steps: "c" is not recorded, the count stays at 2,
    // and a local undo is refused.
    B.Step("c");
    EXPECT_EQ(B.U.UndoCount(), 2);
    EXPECT_FALSE(B.U.Undo(1));

    // Forward, the after file of each step on the way is replayed, here U01 and U03. Back from 3
    // to 1 it is the before file of the second step, U02, which holds the state reached after the
    // first.
    B.U.NETEdit_Execute(3);
    EXPECT_EQ(B.Restored, QStringList({"U01", "U03"}));
    B.Restored.clear();
    B.U.NETEdit_Execute(1);
    EXPECT_EQ(B.Restored, QStringList({"U02"}));
    B.Restored.clear();
    QFile::remove(Path_Temp + "Net_ext.U03");
    // On the way from 1 to 5 both after files are absent: U03 was just removed and U05 was never
    // written. Each gives one log entry and nothing is restored, yet the index still moves to 5,
    // so the client keeps its place in the server's numbering.
    B.U.NETEdit_Execute(5);
    EXPECT_TRUE(B.Restored.isEmpty());
    EXPECT_EQ(CountLog("ZEL-NET editing: File not found error: "), 2);
    EXPECT_EQ(B.U.NETEdit_CurrentEndingIndex(), 5);
}

// --- through a project ---------------------------------------------------------

class ProjectUndoTest : public UndoManagerTest {
protected:
    // Control is declared before Projekt, so it is destroyed after it; the project is given a
    // pointer to it in the constructor.
    struct TTab {
        TMemoryMehrSpurControl Control;
        TMehrSpurProjekt Projekt{nullptr};
        explicit TTab(const QString& FileName) {
            Projekt.SetProjektDateiName(FileName);
            Projekt.ConnectToMehrSpurControl(&Control);
        }
        TCommandListmanager& M() { return *Projekt.CommandListManager(); }
        TUndo_Manager& U() { return *Projekt.UndoManager(); }
    };

    static TCustomCommand* Add(TTab& Tab, int Address, int64_t Start) {
        return cmdtest::AddLiveCommand(Tab.M(), Address, Start);
    }

    // The binary form of every command, in GUID order.
    QByteArray State(TTab& Tab) {
        const QString Name = Root.filePath("state.bin");
        {
            TCommandAccess Access(&Tab.M(), true);
            Tab.M().UpdateLists(false, true);
            // Keyed by GUID, so the bytes do not depend on the order in which the manager hands
            // out its commands, and two states can be compared directly.
            std::map<int, TCustomCommand*> ByGUID;
            TCustomCommand* Last = nullptr;
            // Commands(0, Last) starts the walk and Commands(1, Last) moves on from Last, which
            // serves as the cursor. Commands marked as deleted can still turn up in the walk and
            // are left out of the state.
            for (TCustomCommand* C = Tab.M().Commands(0, Last); C; C = Tab.M().Commands(1, Last))
                if (!C->CommandDeleted()) ByGUID[C->CommandGUID()] = C;
            // The stream is closed at the end of this block, before the file is opened again for
            // reading.
            TQMXFileStream F(Name, fmCreate);
            for (auto& [GUID, C] : ByGUID) C->BinaryWriteCommand(F);
        }
        QFile F(Name);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }

    // Replaces the whole selection: the old one is cleared first, MultiSelect is on just while the
    // commands are marked, and the lists are updated last, still under the same access.
    static void Select(TTab& Tab, std::initializer_list<TCustomCommand*> Commands) {
        TCommandAccess Access(&Tab.M(), true);
        Tab.M().UnSelectAll(nullptr);
        Tab.M().MultiSelect = true;
        for (TCustomCommand* C : Commands) C->SetSelected(true);
        Tab.M().MultiSelect = false;
        Tab.M().UpdateLists(false, true);
    }
};

TEST_F(ProjectUndoTest, UndoAndRedoRestoreTheExactCommandState) {
    struct TCase {
        const char* Name;
        std::function<void(TTab&, std::vector<TCustomCommand*>&)> Edit;
    };
    // Puts an action between its two undo steps. InsertOrDelete reaches the before step only, as
    // an insertion needs; the deletion case below makes its own calls because it has to flag the
    // after step.
    auto Around = [](TTab& Tab, const char* Text, bool InsertOrDelete, const std::function<void()>& Action) {
        Tab.U().Merken(Text, true, true, InsertOrDelete);
        Action();
        Tab.U().Merken(Text, false, true, false);
    };
    const TCase Cases[] = {
        {"insert",
         [&](TTab& Tab, std::vector<TCustomCommand*>&) {
             TCustomCommand* C = Add(Tab, 5, 20 * Sec);
             // The command already exists when the before step is taken, so the flag has to tell
             // the manager that it did not belong to the earlier state.
             Select(Tab, {C});
             Around(Tab, "Insert", true, [&] { C->SetComment("new"); });
         }},
        {"delete",
         [&](TTab& Tab, std::vector<TCustomCommand*>& C) {
             // As the manager deletes the selection: both steps before the deletion.
             Select(Tab, {C[0], C[2]});
             Tab.U().Merken("Delete", true, true, false);
             // The commands are still present when this after step is written. The flag marks it
             // as the state without them, the mirror image of an insertion.
             Tab.U().Merken("Delete", false, true, true);
             TCommandAccess Access(&Tab.M(), true);
             C[0]->DeleteCommand();
             C[2]->DeleteCommand();
         }},
        {"move",
         [&](TTab& Tab, std::vector<TCustomCommand*>& C) {
             Select(Tab, {C[1]});
             Around(Tab, "Move", false, [&] {
                 TCommandAccess Access(&Tab.M(), true);
                 C[1]->SetStartZeit(9 * Sec);
                 C[1]->SetAddress(3);
             });
         }},
        {"fields",
         [&](TTab& Tab, std::vector<TCustomCommand*>& C) {
             Select(Tab, {C[0], C[1]});
             Around(Tab, "Fields", false, [&] {
                 TCommandAccess Access(&Tab.M(), true);
                 C[0]->SetComment("changed");
                 C[1]->SetDauer(4 * Sec);
             });
         }},
        {"group",
         [&](TTab& Tab, std::vector<TCustomCommand*>& C) {
             Select(Tab, {C[0], C[1], C[2]});
             // No Merken calls here: BuildGroup records its own steps, as the undo count of 1
             // checked below shows.
             Tab.M().BuildGroup(true, QString());
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTab Tab(Root.filePath(QString("exact_%1.prj").arg(Case.Name)));
        std::vector<TCustomCommand*> C{Add(Tab, 0, 0), Add(Tab, 1, 2 * Sec), Add(Tab, 0, 5 * Sec)};
        // One command belongs to a group before the edit, so the compared states contain a group
        // membership from the start.
        C[0]->AddGroupID(4);
        Case.Edit(Tab, C);
        ASSERT_EQ(Tab.U().UndoCount(), 1);
        const QByteArray After = State(Tab);

        ASSERT_TRUE(Tab.U().Undo(1));
        // The state after the first undo is the reference for the second one. Comparing it with
        // After at the end makes sure that the undo changed something at all.
        const QByteArray Undone = State(Tab);
        ASSERT_TRUE(Tab.U().Redo(1));
        EXPECT_EQ(State(Tab), After);
        ASSERT_TRUE(Tab.U().Undo(1));
        EXPECT_EQ(State(Tab), Undone);
        EXPECT_NE(Undone, After);
        EXPECT_FALSE(Tab.Projekt.WithinUndoRestore());
    }
}

TEST_F(ProjectUndoTest, UnchangedRequestWritesNothingAndUndoingAllCleansOnlyASavedBase) {
    TTab Tab(Root.filePath("dirty.prj"));
    TCustomCommand* C = Add(Tab, 0, 0);
    Select(Tab, {C});
    Tab.U().Merken("Move", true, true, false);
    // Nothing changed since the first request, so the second adds no file and the count stays at
    // 1.
    Tab.U().Merken("Move", true, true, false);
    EXPECT_EQ(Tab.U().EditingsCount(), 1);
    {
        TCommandAccess Access(&Tab.M(), true);
        C->SetStartZeit(3 * Sec);
    }
    Tab.U().Merken("Move", false, true, false);
    EXPECT_TRUE(Tab.Projekt.FileDirty());
    // With its only step undone, the project is back at the state the history began with, and the
    // dirty flag is cleared.
    Tab.U().Undo(1);
    EXPECT_FALSE(Tab.Projekt.FileDirty());

    // Saved after the step: undoing it leaves content the file does not hold.
    Tab.U().Redo(1);
    ASSERT_TRUE(Tab.Projekt.SaveProjekt(&Tab.Control));
    EXPECT_FALSE(Tab.Projekt.FileDirty());
    Tab.U().Undo(1);
    EXPECT_TRUE(Tab.Projekt.FileDirty());
}

TEST_F(ProjectUndoTest, ProjectsWithTheSameNameKeepSeparateHistories) {
    QDir().mkpath(Root.filePath("a"));
    QDir().mkpath(Root.filePath("b"));
    TTab A(Root.filePath("a/Show.prj"));
    TTab B(Root.filePath("b/Show.prj"));
    // Both projects put their steps into the same temporary folder, so the base names must differ
    // even though the file names are equal.
    EXPECT_NE(A.U().FileNameFirst(), B.U().FileNameFirst());

    TCustomCommand* CA = Add(A, 0, 0);
    TCustomCommand* CB = Add(B, 0, 0);
    for (auto [Tab, Cmd, Start] : {std::tuple{&A, CA, 7 * Sec}, std::tuple{&B, CB, 9 * Sec}}) {
        Select(*Tab, {Cmd});
        Tab->U().Merken("Move", true, true, false);
        {
            TCommandAccess Access(&Tab->M(), true);
            Cmd->SetStartZeit(Start);
        }
        Tab->U().Merken("Move", false, true, false);
    }
    // Two files for each project; a shared base name would have left only two.
    EXPECT_EQ(StepFiles().size(), 4);
    ASSERT_TRUE(A.U().Undo(1));
    // Undoing in A brings its command back to 0 s, while B's stays at 9 s.
    EXPECT_EQ(CA->StartZeit(), 0);
    EXPECT_EQ(CB->StartZeit(), 9 * Sec);
    ASSERT_TRUE(B.U().Undo(1));
    EXPECT_EQ(CB->StartZeit(), 0);

    // A rename moves the history with it.
    B.U().SetFileNameFirst(TUndo_Manager::ChangeToUndoPath("Other.prj"));
    EXPECT_TRUE(QFile::exists(Path_Temp + "Other_prj.U01"));
    ASSERT_TRUE(B.U().Redo(1));
    EXPECT_EQ(CB->StartZeit(), 9 * Sec);
}

// --- numbered backups ------------------------------------------------------------

// What a save stopped part way left beside the project is named when the
// project is opened: redundant copies go, the rest stays.
TEST_F(UndoManagerTest, LeftoversOfAStoppedSaveAreNamedAndTheRedundantOnesRemoved) {
    const QString Name = Root.filePath("Show.ext");
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return void, and a
    // failure ends only the lambda, not the test.
    auto Write = [](const QString& File, const QByteArray& Text) {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    };
    Write(Name, "saved show");
    EXPECT_EQ(ReportLeftoversOfAStoppedSave(Name), 0);
    struct TCase {
        const char* What;
        QByteArray Previous, Actual;  // null: none
        bool PreviousStays, ActualStays;
    };
    // A leftover with the same content as the project file is redundant and goes. One that differs
    // stays, be it an older version ("older show") or an incomplete write ("saved sh").
    const TCase cases[] = {
        {"stopped before the new file was placed", "saved show", "saved sh", false, true},
        {"stopped after it", "older show", QByteArray(), true, false},
        {"a finished write never renamed", QByteArray(), "saved show", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(Name + "_Backup_Previous");
        QFile::remove(Name + "_Backup_Actual");
        if (!c.Previous.isNull()) Write(Name + "_Backup_Previous", c.Previous);
        if (!c.Actual.isNull()) Write(Name + "_Backup_Actual", c.Actual);
        zeltest::LogCapture log;
        // The result counts the leftovers found, not those removed: the first case gives 2
        // although only the previous copy is deleted.
        EXPECT_EQ(ReportLeftoversOfAStoppedSave(Name), int(!c.Previous.isNull()) + int(!c.Actual.isNull()));
        EXPECT_EQ(log.CountContaining("A save that was stopped left " + Name + "_Backup_"),
                  int(!c.Previous.isNull()) + int(!c.Actual.isNull()));
        EXPECT_EQ(QFile::exists(Name + "_Backup_Previous"), c.PreviousStays);
        EXPECT_EQ(QFile::exists(Name + "_Backup_Actual"), c.ActualStays);
    }
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), "saved show");
}

TEST_F(UndoManagerTest, NumberedBackupsRotateAndKeepTheCount) {
    const QString Name = Root.filePath("Show.ext");
    auto Write = [](const QString& File, const QByteArray& Text) {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    };
    auto Read = [](const QString& File) {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<none>");
    };
    TVersions_Manager V(false);
    // There is no project file yet, so there is nothing to back up and Save returns false.
    EXPECT_FALSE(V.Save(Name));
    // Each backup holds its own number as text, which makes the shift visible afterwards.
    for (int n = 0; n <= 2; ++n) Write(Name + QString("_Backup_%1").arg(n), QByteArray::number(n));
    Write(Name, "current");
    // Save moves the project file itself to _Backup_0 and shifts the others up by one: "0" goes to
    // place 1 and "1" to place 2. The old "2" drops out, since three backups are kept here.
    EXPECT_TRUE(V.Save(Name));
    EXPECT_FALSE(QFile::exists(Name));
    EXPECT_EQ(Read(Name + "_Backup_0"), "current");
    EXPECT_EQ(Read(Name + "_Backup_1"), "0");
    EXPECT_EQ(Read(Name + "_Backup_2"), "1");
    EXPECT_FALSE(QFile::exists(Name + "_Backup_3"));

    // The safe form: the file stays; a save that fails leaves every backup.
    Write(Name, "next");
    {
        TVersions_Manager::TPendingBackup Pending(V, Name);
        // Without a call to Rotate the pending backup is given up at the end of the block: the
        // file and the numbered backups stay as they were.
        Pending.Hold();
    }
    EXPECT_EQ(Read(Name), "next");
    EXPECT_EQ(Read(Name + "_Backup_0"), "current");
    {
        TVersions_Manager::TPendingBackup Pending(V, Name);
        // Hold has to come before the file is replaced, since it keeps the old content "next" that
        // Rotate later puts into _Backup_0.
        Pending.Hold();
        // The new content replaces the file, as the section/item writer does.
        Write(Name + ".tmp", "newest");
        // ::rename replaces an existing target in one step, whereas QFile::rename refuses to
        // overwrite one.
        ASSERT_TRUE(::rename(QFile::encodeName(Name + ".tmp"), QFile::encodeName(Name)) == 0);
        // Called only once the new file is in place, because this is the point at which the old
        // backups move. They go from "current", "0", "1" to "next", "current", "0".
        EXPECT_TRUE(Pending.Rotate());
    }
    EXPECT_EQ(Read(Name), "newest");
    EXPECT_EQ(Read(Name + "_Backup_0"), "next");
    EXPECT_EQ(Read(Name + "_Backup_2"), "0");
    EXPECT_FALSE(QFile::exists(Name + "_Backup_Previous"));

    int Stored = 5;
    {
        // The pair of functions reads and writes the stored limit: 5 is read through the first, 99
        // is cut to 9, and the 9 is in Stored once the manager is gone.
        TVersions_Manager Log(true, {[&] { return Stored; }, [&](int v) { Stored = v; }});
        EXPECT_EQ(Log.MaxVersions(), 5);
        Log.SetMaxVersions(99);
        EXPECT_EQ(Log.MaxVersions(), 9);
    }
    EXPECT_EQ(Stored, 9);
}

}  // namespace

// While an undo step is restored no missing file is searched (unless the
// instance-link client is identified), the missing-file dialog forgets its
// "cancel all" before and after, and the main window hears of the change.
TEST_F(ProjectUndoTest, RestoreBracketsPauseFileSearchesAndTellTheMainWindow) {
    // The search path manager is global, so the test creates one only if there is none and frees
    // only the one it created.
    const bool HadSearchPaths = GlobalSearchPathManager != nullptr;
    if (!HadSearchPaths) CreateGlobalSearchPathManager();
    for (const bool Identified : {false, true}) {
        SCOPED_TRACE(Identified);
        int Cleared = 0;
        int Changed = 0;
        {
            TServicesEdit(MainWindowServices, SetMainWindowServices)->ProjektChanged_Action = [&](TMehrSpurProjekt*) {
                ++Changed;
            };
            TServicesEdit(FileNotFoundServices, SetFileNotFoundServices)->ClearFileNotFoundCanceledAll = [&] {
                ++Cleared;
            };
            TServicesEdit(InstanceLinkServices, SetInstanceLinkServices)->NETClientIsIdentified = [&] {
                return Identified;
            };
        }
        TTab Tab(Root.filePath(QString("brackets_%1.prj").arg(Identified)));
        TCustomCommand* C = Add(Tab, 0, 0);
        Select(Tab, {C});
        Tab.U().Merken("Move", true, true, false);
        {
            TCommandAccess Access(&Tab.M(), true);
            C->SetStartZeit(4 * Sec);
        }
        Tab.U().Merken("Move", false, true, false);
        std::vector<bool> SearchesPaused;
        // The project's own handler is kept and called from the replacement, so the real restore
        // still happens. The replacement notes the search state in the middle of the undo, where
        // the pause can be seen.
        const auto Restore = Tab.U().OnRestoreIt;
        Tab.U().OnRestoreIt = [&](TUndo_Manager* M, TQMXFileStream& F, const QString& Info) {
            SearchesPaused.push_back(GlobalSearchPathManager->Disabled());
            Restore(M, F, Info);
        };
        ASSERT_TRUE(Tab.U().Undo(1));
        ASSERT_FALSE(SearchesPaused.empty());
        // Searching is paused during the restore unless the client is identified, and it is on
        // again afterwards in both cases.
        EXPECT_EQ(SearchesPaused.front(), !Identified);
        EXPECT_FALSE(GlobalSearchPathManager->Disabled());
        // Once before the restore and once after it.
        EXPECT_EQ(Cleared, 2);
        EXPECT_GE(Changed, 1);
        EXPECT_EQ(C->StartZeit(), 0);
    }
    if (!HadSearchPaths) FreeGlobalSearchPathManager();
}
