// The main window's edit commands and locks on a small project: every command
// is run on the same three commands, its result checked and one undo must
// bring the project back; the two locks with their passwords.

#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/WindowLayerServices.h"
#include "timeline_forms/TimelineFixture.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Locks.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

using namespace tltest;

namespace {

// Runs the main window's edit functions on one small timeline and compares the commands before and
// after. The fixture supplies a track with three bar commands and a queue of password answers, and
// its helpers reduce the commands to values that can be compared. Audio, editor and visual track
// services are replaced by lambdas that record their calls in lists local to the test. The tools
// lock needs no timeline, so its test hands its prompts over directly. EditSec is one second in
// steps of 100 ns, the unit of the command times here.
constexpr int64_t EditSec = 10000000;

// A command of a named class below the bar command, so that the class table
// of the editors and the load-object handling can be driven.
class TNamedCommandClass : public TCustomCommandClass {
public:
    // Neither the name nor the parent is copied, so both must outlive this object. The instances
    // below pass string literals and long-lived class objects.
    TNamedCommandClass(const char* Name, const TCustomCommandClass* Parent) : FName(Name), FParent(Parent) {}
    QString ClassName() const override { return QString::fromLatin1(FName); }
    const TCustomCommandClass* ClassParent() const override { return FParent; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    // Answers with the bar command's class, not with this object. Code that asks for the command
    // class sees a bar command, while ClassName and ClassParent still tell the test classes apart.
    const TCustomCommandClass& CommandClass() const override { return TBarCommand::Class(); }
    const TClassRef& SpurControlClass() const override { return TestSpurControl_ClassRef; }
    int MAXAddress() const override { return 299; }
    // Stored like a bar command (a macro brings it back as one).
    int CommandClass_GUID() const override { return 801; }

private:
    const char* FName;
    const TCustomCommandClass* FParent;
};
class TNamedCommand : public TCustomCommand {
public:
    TNamedCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& Class)
        : TCustomCommand(AOwner, Class) {}
};
TCustomCommand* TNamedCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    // The class object passes itself on, so one command type can serve all the class names below.
    return new TNamedCommand(AOwner, *this);
}
const TNamedCommandClass LoadObjectClass("TMirevoObjectLoadObjectCommand", &TBarCommand::Class());
const TNamedCommandClass ModifierClass("TMirevoModifierLoadObjectCommand", &TBarCommand::Class());
// Has a name of its own but gets the editor of its parent TWaveReferenceCommand, so the lookup
// must climb one step. The parent made with new is never deleted, because FParent goes on pointing
// at it.
const TNamedCommandClass MyWaveClass("TMyWaveCommand",
                                     new TNamedCommandClass("TWaveReferenceCommand", &TBarCommand::Class()));
// The chain runs over the fade values class straight to TCustomCommand, so unlike the other three
// it does not pass the bar command.
const TNamedCommandClass MyFadeClass("TMyFade", new TNamedCommandClass("TCustomSubTrackFadeValuesCommand",
                                                                       &TCustomCommand::Class()));

// A command as the checks see it: start, length, number of group ids.
struct TSeen {
    int64_t Start;
    int64_t Length;
    int Groups;
    // Compares all three members, which lets the tests compare whole vectors of commands in one
    // expectation.
    bool operator==(const TSeen&) const = default;
};

// Gives each test a fresh project with one track and commands of one second at 1, 3 and 5 s.
// Password questions take their answers from the front of Answers and leave their titles in Asked.
class MainWindowEditTest : public ::testing::Test {
protected:
    // Declared first because Temp is built from it, and members are initialised in the order of
    // their declaration.
    zeltest::ScopedDataRoot Root;
    tlforms::TScopedTempFolder Temp{Root};
    // Read while the fixture is constructed, before SetUp points the global name at the test's
    // folder. TearDown puts it back.
    QString SavedClipboardFileName = ClipboardFileName;

    void SetUp() override {
        // The command clipboard lives in this test's folder.
        ClipboardFileName = Path_Temp + QStringLiteral("Clipboard.ZEL_Macro");
        CreateGlobalMehrspurProjektDateiManager();
        TWindowLayerServices S = WindowLayerServices();
        S.AskPassword = [this](const QString& Title, const QString&) -> std::optional<QString> {
            Asked << Title;
            // An empty queue means Cancel. That differs from a queued empty entry, which is an
            // answer and stands for no password.
            if (Answers.empty()) return std::nullopt;
            std::optional<QString> A = Answers.front();
            Answers.pop_front();
            return A;
        };
        SetWindowLayerServices(S);
        TMainWindowServices M = MainWindowServices();
        // Decides by the flag alone and does not look at the clipboard file, so paste is allowed
        // even before anything was copied.
        M.CanPaste = [this](TMehrSpurProjekt*) { return ClipboardFilled; };
        SetMainWindowServices(M);
        T.AddTracks(1);
        T.AddCommands({{0, 1 * EditSec, EditSec}, {0, 3 * EditSec, EditSec}, {0, 5 * EditSec, EditSec}});
    }
    void TearDown() override {
        NoDeleteQuestion();
        // The editor and visual track lambdas of a test refer to its local variables, so empty
        // sets replace them before another test can call them.
        SetCommandEditorServices(TCommandEditorServices());
        SetVisualTrackServices(TVisualTrackServices());
        FreeGlobalMehrspurProjektDateiManager();
        ClipboardFileName = SavedClipboardFileName;
    }
    static void AnswerDeleteWithOK() {
        TWindowLayerServices Services = WindowLayerServices();
        // Answers any message box with OK, not just the delete question, so a test should switch
        // it on right before the step that needs it.
        Services.MessageBox = [](const QString&, const QString&, int, int) { return CommandListMessageBoxOK; };
        SetWindowLayerServices(Services);
    }
    // Without the message box the delete question is never answered.
    static void NoDeleteQuestion() {
        TWindowLayerServices Services = WindowLayerServices();
        Services.MessageBox = nullptr;
        SetWindowLayerServices(Services);
    }
    TCustomCommand* AddNamed(const TCustomCommandClass& Class, int64_t Start) {
        // The access ends with this function, so callers can go on to use helpers that take their
        // own.
        TCommandAccess Access(M(), true);
        TCustomCommand* C = Class.Create(M());
        C->SetAddress(0);
        C->SetStartZeit(Start);
        C->SetDauer(EditSec);
        C->GetParentCommandList();
        return C;
    }

    TCommandListmanager* M() { return T.Projekt->CommandListManager(); }
    std::vector<TCustomCommand*> Commands() {
        std::vector<TCustomCommand*> Result;
        TCommandAccess Access(M(), false);
        TCommandList* List = M()->GetCommandList(TBarCommand::Class(), 0, false);
        // A missing list ends the loop at once and gives an empty result. Commands marked as
        // deleted can still be in the list, so they are filtered out.
        for (int i = 0; List && i < List->CommandCount(); ++i)
            if (!List->GetCommand(i)->CommandDeleted()) Result.push_back(List->GetCommand(i));
        return Result;
    }
    std::vector<TSeen> Seen() {
        std::vector<TSeen> Result;
        // Holds values and no pointers, so a result stays valid as a snapshot after edits and undo
        // steps have changed the commands.
        for (TCustomCommand* C : Commands()) Result.push_back({C->StartZeit(), C->Dauer(), C->GroupIDCount()});
        return Result;
    }
    // Drops the old selection and then selects in list order. A Count above the number of commands
    // selects them all, so SelectFirst(5) on three commands selects three.
    void SelectFirst(int Count) {
        M()->UnSelectAll(nullptr);
        // Multi-selection is on just for the loop and off again afterwards, so the edit commands
        // under test start from the normal state.
        M()->MultiSelect = true;
        std::vector<TCustomCommand*> All = Commands();
        for (int i = 0; i < Count && i < static_cast<int>(All.size()); ++i) M()->Select(All[i]);
        M()->MultiSelect = false;
    }

    // Declared after Root and Temp, so the timeline is built once the data folder exists and is
    // destroyed before that folder goes.
    TTimeline T{800, 300};
    std::deque<std::optional<QString>> Answers;
    QStringList Asked;
    bool ClipboardFilled = true;
};

TEST_F(MainWindowEditTest, EveryEditCommandChangesTheProjectAndOneUndoRestoresIt) {
    using namespace MainWindowEdit;
    const std::vector<TSeen> Original = {
        {1 * EditSec, EditSec, 0}, {3 * EditSec, EditSec, 0}, {5 * EditSec, EditSec, 0}};
    ASSERT_EQ(Seen(), Original);

    struct TCase {
        const char* Name;
        int Selected;
        // May be empty, which the loop checks before the call. It runs after the selection was
        // made and may change it.
        std::function<void()> Prepare;  // runs on the original project, may leave an undo step
        std::function<void(TMehrSpurControl*)> Run;
        std::vector<TSeen> Expected;
    };
    // Edit_GroupUnGroup serves two cases. It groups two plain commands, and it ungroups the same
    // two when Prepare has just grouped them.
    const std::vector<TCase> Cases = {
        {"group",
         2,
         {},
         Edit_GroupUnGroup,
         {{1 * EditSec, EditSec, 1}, {3 * EditSec, EditSec, 1}, {5 * EditSec, EditSec, 0}}},
        {"ungroup",
         2,
         [this] { Edit_GroupUnGroup(T.Control); },
         Edit_GroupUnGroup,
         {{1 * EditSec, EditSec, 0}, {3 * EditSec, EditSec, 0}, {5 * EditSec, EditSec, 0}}},
        {"total ungroup",
         3,
         [this] {
             // Runs the group command on two commands and then on all three, so that one total
             // ungroup has to clear what two steps built. The last selection is the one the tested
             // command works on.
             SelectFirst(2);
             Edit_GroupUnGroup(T.Control);
             SelectFirst(3);
             Edit_GroupUnGroup(T.Control);
             SelectFirst(3);
         },
         Edit_TotalUngroup,
         {{1 * EditSec, EditSec, 0}, {3 * EditSec, EditSec, 0}, {5 * EditSec, EditSec, 0}}},
        // The real multitrack control answers the manager's selection
        // questions, so a delete removes the selected commands.
        {"delete",
         2,
         [this] {
             // The delete is tested in normal editing mode and asks a question first, so both the
             // mode and the OK answer are prepared here.
             T.Control->SetSpurBearbeitungsModus(SBM_Normal);
             AnswerDeleteWithOK();
         },
         Edit_Delete,
         {{5 * EditSec, EditSec, 0}}},
        // Cut asks nothing: the commands go to the clipboard and out.
        {"cut", 2, [] { NoDeleteQuestion(); }, Edit_Cut, {{5 * EditSec, EditSec, 0}}},
        // Paste waits for the click on the track, which inserts the
        // clipboard (the first command, copied) at the pointer.
        {"paste",
         1,
         [this] {
             // Puts just the first command on the clipboard. The selection is dropped afterwards,
             // so the paste starts with nothing selected.
             Edit_Copy(T.Control);
             M()->UnSelectAll(nullptr);
         },
         [](TMehrSpurControl* C) {
             Edit_Paste(C);
             ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_PasteClipboard);
             TCustomSpurControl* Track = C->GetTrackCtrl(0);
             // The pointer position is computed from the wanted time, so the pasted command is
             // expected at exactly 7 s.
             QTest::mouseClick(Track, Qt::LeftButton, {}, QPoint(Track->PositionToPixel(7 * EditSec, true), 10));
         },
         {{1 * EditSec, EditSec, 0}, {3 * EditSec, EditSec, 0}, {5 * EditSec, EditSec, 0}, {7 * EditSec, EditSec, 0}}},
    };
    // A tenth of a second for each pixel of the track, so the click of the
    // paste lands exactly.
    T.Host.show();
    // The third argument ties the visible time to the width. A track 700 pixels wide shows 700 *
    // EditSec / 10, which is 70 s, so ten pixels make one second and 7 s falls on a whole pixel.
    T.SetView(80 * EditSec, 0, T.TrackWidth() * EditSec / 10);
    TUndo_Manager& Undo = *T.Projekt->UndoManager();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        SelectFirst(C.Selected);
        if (C.Prepare) C.Prepare();
        // Taken after Prepare, because one undo must lead back to the state Prepare left. In the
        // ungroup case that is the grouped state and not the original.
        const std::vector<TSeen> Before = Seen();
        C.Run(T.Control);
        EXPECT_EQ(Seen(), C.Expected);
        ASSERT_TRUE(Undo.Undo(1));
        EXPECT_EQ(Seen(), Before);
        // Back to the plain project for the next case.
        while (Seen() != Original && Undo.Undo(1)) {
        }
        // All cases share one project, so a case that cannot be undone completely stops the test
        // before it spoils the next.
        ASSERT_EQ(Seen(), Original);
    }
}

TEST_F(MainWindowEditTest, TheLockStopsEditing) {
    using namespace MainWindowEdit;
    // Paste enters the paste mode only while unlocked.
    Edit_Paste(T.Control);
    EXPECT_EQ(T.Control->SpurBearbeitungsModus(), SBM_PasteClipboard);
    // Back to normal first, so that the lock is entered from plain editing and not from the paste
    // mode.
    T.Control->SetSpurBearbeitungsModus(SBM_Normal);
    // Queued for the password question that comes with the lock. The empty entry locks without a
    // password.
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    ASSERT_EQ(T.Control->SpurBearbeitungsModus(), SBM_Locked);
    Edit_Paste(T.Control);
    Edit_AutoFadeDown(T.Control);
    // Paste would have switched to its own mode, so an unchanged mode shows that it did nothing.
    EXPECT_EQ(T.Control->SpurBearbeitungsModus(), SBM_Locked);
    // Without a control nothing runs.
    Edit_Paste(nullptr);
    Edit_Delete(nullptr);
    Edit_GroupUnGroup(nullptr);
}

TEST_F(MainWindowEditTest, ProjectLockKeepsItsPasswordAndComparesExactly) {
    TMehrSpurControl* C = T.Control;
    // Lock with a password, unlock with the right one.
    Answers.push_back(QStringLiteral("Show2026"));
    EditMode_LockChangingPassword(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    // The project keeps a hash and not the entry, so the comparison with the plain text must
    // differ and the format check must succeed.
    EXPECT_NE(T.Projekt->EnableEditPassword, QStringLiteral("Show2026"));
    EXPECT_TRUE(IsPasswordHash(T.Projekt->EnableEditPassword));

    // Another letter case does not unlock; neither does Cancel.
    Answers.push_back(QStringLiteral("show2026"));
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    // No answer is queued any more, so this call is the cancelled one.
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    Answers.push_back(QStringLiteral("Show2026"));
    EditMode_UnLock(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);

    // "Lock: Playback only" asks nothing and keeps the password.
    Asked.clear();
    EditMode_Lock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_TRUE(Asked.isEmpty());
    // Cancelled again because the queue is empty, but the prompt is recorded in Asked. The
    // password from the first lock still guards the project although EditMode_Lock asked for none.
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(Asked, QStringList({TEditModeState::PasswordCheckTitle}));
    Answers.push_back(QStringLiteral("Show2026"));
    EditMode_UnLock(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);

    // An empty entry locks without password; unlocking asks nothing.
    Answers.push_back(QString());
    // Replaces the earlier password with none, which is why the unlock below succeeds without any
    // answer in the queue.
    EditMode_LockChangingPassword(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    Asked.clear();
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_TRUE(Asked.isEmpty());

    // Cancel on the lock question leaves the project unlocked.
    EditMode_LockChangingPassword(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    // The cancelled question has left its title in Asked. Clearing it makes the last check count
    // only what the unlock asks.
    Asked.clear();

    // From an insert mode, unlock returns to normal editing without a prompt.
    C->SetSpurBearbeitungsModus(SBM_MarkArea);
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_TRUE(Asked.isEmpty());
}

// The bar commands stand in for audio commands: their play-from position and
// fade-out are kept beside them.
TEST_F(MainWindowEditTest, SplitTheActualCommandAtTheLocatorAndUndoIt) {
    // Keyed by the command's address. Reading an unknown command through operator[] adds a pair of
    // zeros, so commands that were not prepared have no offset and no fade-out.
    std::map<TCustomCommand*, std::pair<int64_t, int64_t>> Extra;  // play-from, fade-out
    bool CreateWorks = true;
    TAudioServices S = AudioServices();
    S.WaveValues = [&](TCustomCommand* C) -> std::optional<TWaveSplitValues> {
        return TWaveSplitValues{C->StartZeit(), C->Dauer(), Extra[C].first, 0, Extra[C].second};
    };
    // The play-from position is not taken over, because the part that stays keeps its beginning.
    // Start, length and fade-out are what a split can change on it.
    S.ApplyWaveValues = [&](TCustomCommand* C, const TWaveSplitValues& V) {
        C->SetStartZeit(V.PossibleStart);
        C->SetDauer(V.Duration);
        Extra[C].second = V.FadeOut;
    };
    S.CreateWaveCommand = [&](TCustomCommand* C, const TWaveSplitValues& V) -> TCustomCommand* {
        // Null is how the service reports failure, and the split must cope with it without leaving
        // half its work.
        if (!CreateWorks) return nullptr;
        auto* N = new TBarCommand(M());
        N->SetAddress(C->Address());
        N->SetStartZeit(V.PossibleStart);
        N->SetDauer(V.Duration);
        N->GetParentCommandList();
        // The new half needs both values, its offset into the sound and the fade-out taken over
        // from the whole command.
        Extra[N] = {V.PlayFromPos, V.FadeOut};
        return N;
    };
    SetAudioServices(S);
    TCustomCommand* Middle = Commands()[1];  // 3 s .. 4 s
    Extra[Middle] = {0, EditSec / 4};
    // The split works on the actual command, so no selection is needed beforehand.
    M()->SetActualCommand(Middle);
    const std::vector<TSeen> Original = Seen();

    // Before, on the start, on the end and after the command: nothing.
    for (int64_t Locator : {2 * EditSec, 3 * EditSec, 4 * EditSec, 9 * EditSec}) {
        T.Control->SetLocator(Locator);
        // The query and the split itself are both checked, as they have to agree on where a split
        // is possible. At 3 s and 4 s one half would have no length.
        EXPECT_FALSE(CanSplitActual_Command(T.Control));
        EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
        EXPECT_EQ(Seen(), Original);
    }
    // Inside: the halves meet at the locator.
    const int64_t Locator = 3 * EditSec + EditSec / 2;
    T.Control->SetLocator(Locator);
    EXPECT_TRUE(CanSplitActual_Command(T.Control));
    ASSERT_TRUE(SplitActualWaveCommandAtLocator(T.Control));
    // The locator stands at 3.5 s. The old command keeps 3 to 3.5 s and the new one covers 3.5 to
    // 4 s, so the total length stays one second.
    EXPECT_EQ(Seen(), (std::vector<TSeen>{{1 * EditSec, EditSec, 0},
                                          {3 * EditSec, EditSec / 2, 0},
                                          {Locator, EditSec / 2, 0},
                                          {5 * EditSec, EditSec, 0}}));
    // The fade-out belongs to the end of the sound, so it leaves the first half and moves to the
    // second.
    EXPECT_EQ(Extra[Middle].second, 0);
    // The split leaves the new command selected, which is how the test finds it.
    TCustomCommand* New = M()->GetSelectedCommands(0);
    ASSERT_NE(New, nullptr);
    // The old command played from 0 and the cut lies half a second in, so the new one plays from
    // EditSec / 2. The fade-out of a quarter second arrives unchanged.
    EXPECT_EQ(Extra[New], std::make_pair(EditSec / 2, EditSec / 4));

    // One undo removes the new command, the next restores the old length.
    TUndo_Manager& Undo = *T.Projekt->UndoManager();
    ASSERT_TRUE(Undo.Undo(1));
    EXPECT_EQ(Seen(), (std::vector<TSeen>{
                          {1 * EditSec, EditSec, 0}, {3 * EditSec, EditSec / 2, 0}, {5 * EditSec, EditSec, 0}}));
    ASSERT_TRUE(Undo.Undo(1));
    EXPECT_EQ(Seen(), Original);

    // A failed creation leaves the command whole.
    Extra.clear();
    // Fetched again instead of through Middle, so the test does not rely on a pointer from before
    // the undo steps.
    M()->SetActualCommand(Commands()[1]);
    CreateWorks = false;
    // The first half must not stay shortened when no second half exists, or half a second of the
    // command would be lost.
    EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
    EXPECT_EQ(Seen(), Original);

    // Locked: nothing.
    CreateWorks = true;
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
    EXPECT_EQ(Seen(), Original);
}

TEST_F(MainWindowEditTest, EditorReloadAndCachesReachTheirServices) {
    using namespace MainWindowEdit;
    TCustomCommand* Wave = AddNamed(MyWaveClass, 10 * EditSec);
    TCustomCommand* Load = AddNamed(LoadObjectClass, 12 * EditSec);
    TCustomCommand* Modifier = AddNamed(ModifierClass, 14 * EditSec);
    TCustomCommand* Fade = AddNamed(MyFadeClass, 16 * EditSec);
    // The editor follows the class or its nearest listed ancestor.
    EXPECT_EQ(CommandEditorName(nullptr), QString());
    // A plain bar command ends at the general editor, as no closer class in its chain has an
    // editor of its own.
    EXPECT_EQ(CommandEditorName(Commands()[0]), QStringLiteral("CustomCommandEditor"));
    EXPECT_EQ(CommandEditorName(Wave), QStringLiteral("WaveReferenceCommandEditor"));
    EXPECT_EQ(CommandEditorName(Load), QStringLiteral("MirevoObjectLoadObjectCommandEditor"));
    // The editor's name has a small t in Subtrack where the class name has a capital one, so it
    // cannot be formed by cutting the class name.
    EXPECT_EQ(CommandEditorName(Fade), QStringLiteral("CustomSubtrackFadeValuesCommandEditor"));

    QStringList Opened;
    std::vector<std::pair<TCustomCommand*, bool>> Reloaded;
    std::vector<TCustomCommand*> Refreshed;
    bool Throw = false;
    TCommandEditorServices Editors = CommandEditorServices();
    Editors.ExecuteCommandEditor = [&](const QString& Name, TCustomCommand*) {
        // Throws before the name is recorded, so a failed call leaves no entry in Opened.
        if (Throw) throw std::runtime_error("editor broke");
        Opened << Name;
    };
    SetCommandEditorServices(Editors);
    TAudioServices S = AudioServices();
    S.RefreshAudioGraphicData = [&](TCustomCommand* C) {
        Refreshed.push_back(C);
        return true;
    };
    SetAudioServices(S);
    TVisualTrackServices V;
    V.ReloadCommand = [&](TCustomCommand* C, bool Rebuild) { Reloaded.emplace_back(C, Rebuild); };
    SetVisualTrackServices(V);

    // Without an actual command nothing opens; an editor's failure is logged.
    EditActualCommand(T.Control);
    M()->SetActualCommand(Wave);
    EditActualCommand(T.Control);
    Throw = true;
    EXPECT_NO_THROW(EditActualCommand(T.Control));
    // Three calls leave one entry. The first had no actual command and the third failed before
    // recording.
    EXPECT_EQ(Opened, QStringList({QStringLiteral("WaveReferenceCommandEditor")}));

    // Only load-object commands of the selection reload.
    M()->UnSelectAll(nullptr);
    M()->MultiSelect = true;
    // The bar command and the wave command are selected on purpose as the two that must be passed
    // over.
    for (TCustomCommand* C : {Commands()[0], Load, Modifier, Wave}) M()->Select(C);
    M()->MultiSelect = false;
    Reload_SelectedCommands(T.Control, true);
    ASSERT_EQ(Reloaded.size(), 2u);
    // The order of the reloads is not part of the contract, so both orders pass. The flag given to
    // Reload_SelectedCommands has to arrive unchanged as Rebuild.
    EXPECT_TRUE((Reloaded[0] == std::pair<TCustomCommand*, bool>(Load, true) &&
                 Reloaded[1] == std::pair<TCustomCommand*, bool>(Modifier, true)) ||
                (Reloaded[1] == std::pair<TCustomCommand*, bool>(Load, true) &&
                 Reloaded[0] == std::pair<TCustomCommand*, bool>(Modifier, true)));

    // The caches of the actual command; the video cache is not there.
    EXPECT_TRUE(Refresh_GraphicData(T.Control, false));
    // Four commands are selected but one is refreshed, so the refresh follows the actual command
    // and not the selection.
    EXPECT_EQ(Refreshed, std::vector<TCustomCommand*>({Wave}));
    // The second argument asks for the video data. No service for it was set in this test, so the
    // result is false.
    EXPECT_FALSE(Refresh_GraphicData(T.Control, true));

    // Locked: no editor.
    Throw = false;
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    EditActualCommand(T.Control);
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(MainWindowEditTest, ActionsOfMissingServicesAreOffAndTheConfiguratorOpensFromBoth) {
    QWidget Window;
    // The control is fetched through a function, so the actions ask for the current one when they
    // need it instead of keeping a pointer.
    TMainWindowEditActions Actions(&Window, [this] { return T.Control; });
    // None of the services behind these actions has been set at this point, so they must start
    // disabled.
    for (QAction* A : {Actions.Action_Edit_Refresh_Grphicdata_Audio, Actions.Action_Edit_Refresh_Grphicdata_Video,
                       Actions.Action_Tracks_Configure, Actions.Action_Tracks_ConfigureFromHeader,
                       Actions.Action_LoadObject_Reload, Actions.Action_LoadObject_RebuildImages})
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    // Qt reads a single ampersand in an action text as a mnemonic mark, so two are needed to show
    // one.
    EXPECT_EQ(Actions.Action_DragDrop_WM_DropFiles_Enabled->text(), QStringLiteral("Basic Drag&&Drop mode"));
    int Configured = 0;
    TToolWindowsServices S = ToolWindowsServices();
    S.ConfigureTracks = [&] { ++Configured; };
    SetToolWindowsServices(S);
    // A disabled QAction ignores trigger(), so the actions have to be refreshed from the new
    // service before the two triggers below.
    Actions.UpdateServiceActions();
    Actions.Action_Tracks_Configure->trigger();
    Actions.Action_Tracks_ConfigureFromHeader->trigger();
    EXPECT_EQ(Configured, 2);

    // The basic drag-and-drop mode is the program-wide flag.
    const bool Saved = DragDropUseWMDropFiles;
    DragDropUseWMDropFiles = false;
    // Flag and check mark both start as off, so the first trigger has a known state to toggle
    // from.
    Actions.Action_DragDrop_WM_DropFiles_Enabled->setChecked(false);
    Actions.Action_DragDrop_WM_DropFiles_Enabled->trigger();
    EXPECT_TRUE(DragDropUseWMDropFiles);
    Actions.Action_DragDrop_WM_DropFiles_Enabled->trigger();
    EXPECT_FALSE(DragDropUseWMDropFiles);
    // The flag is global and outlives the test, so its old value is put back.
    DragDropUseWMDropFiles = Saved;
}

TEST_F(MainWindowEditTest, SaveSelectedAsMacro) {
    using namespace MainWindowEdit;
    int Asked = 0;
    int ModalWhileAsked = 0;
    QString Answer;
    // Stands in for the file dialog. It returns Answer as the file name, and while that is still
    // empty the dialog counts as cancelled.
    const auto Ask = [&] {
        ++Asked;
        ModalWhileAsked = ModalDialogCounter.load();
        return Answer;
    };
    // Nothing selected: no dialog.
    M()->UnSelectAll(nullptr);
    EXPECT_FALSE(SaveSelectedAsMacro(T.Control, Ask));
    EXPECT_EQ(Asked, 0);
    SelectFirst(2);
    const int ModalBefore = ModalDialogCounter.load();
    EXPECT_FALSE(SaveSelectedAsMacro(T.Control, Ask));  // cancelled
    // The counter must be one higher while the dialog is open and back at its old value
    // afterwards, also when the dialog was cancelled.
    EXPECT_EQ(ModalWhileAsked, ModalBefore + 1);
    EXPECT_EQ(ModalDialogCounter.load(), ModalBefore);
    Answer = Path_Temp + QStringLiteral("Two.ZEL_Macro");
    ASSERT_TRUE(SaveSelectedAsMacro(T.Control, Ask));
    ASSERT_TRUE(QFileInfo::exists(Answer));
    // The macro holds the two commands: loaded at 20 s they come back there.
    ASSERT_TRUE(T.Projekt->LoadMacro(Answer, 20 * EditSec, 0, T.Control->GetTrackCtrl(0), false, false));
    std::vector<int64_t> Starts;
    for (const TSeen& C : Seen()) Starts.push_back(C.Start);
    // The macro keeps the distance between its commands. They were at 1 and 3 s, so the first
    // lands at 20 s and the second at 22 s.
    EXPECT_EQ(Starts, (std::vector<int64_t>{1 * EditSec, 3 * EditSec, 5 * EditSec, 20 * EditSec, 22 * EditSec}));
}

// While a load-object command is dragged, the commands moving with it are
// copied too and keep their selection.
TEST_F(MainWindowEditTest, CopyTakesTheCommandsMovingWithALoadObjectCommand) {
    using namespace MainWindowEdit;
    TCustomCommand* Load = AddNamed(LoadObjectClass, 7 * EditSec);
    TCustomCommand* Moving = Commands()[2];  // 5 s
    M()->UnSelectAll(nullptr);
    // Load is the only selected command. Moving takes part solely through the list of commands in
    // progress filled below.
    M()->Select(Load);
    M()->SetActualCommand(Load);
    {
        TCommandAccess Access(M(), true);
        M()->ClearCommandsInProgress(Load, true);
        ASSERT_TRUE(M()->AddCommandInProgress(Moving, cipaMoveCommand, false));
    }
    Edit_Copy(T.Control);
    // The copy takes Moving along but must leave it unselected, Load selected and multi-selection
    // off, just as they were before.
    EXPECT_FALSE(Moving->Selected());
    EXPECT_TRUE(Load->Selected());
    EXPECT_FALSE(M()->MultiSelect);
    {
        TCommandAccess Access(M(), true);
        // Ends the simulated move, so the paste below is not mixed up with it.
        M()->ClearCommandsInProgress(nullptr, true);
    }
    M()->UnSelectAll(nullptr);
    const size_t Before = Commands().size();
    ASSERT_TRUE(GlobalMehrspurProjektDateiManager->PasteCommandsFromClipboard(T.Projekt, 30 * EditSec, 0,
                                                                              T.Control->GetTrackCtrl(0)));
    ASSERT_EQ(Commands().size(), Before + 2);
    // The originals stood at 5 and 7 s, so the earlier one lands at 30 s and the other 2 s later.
    // Both lie behind all older commands and so take the last two places.
    EXPECT_EQ(Seen()[Before].Start, 30 * EditSec);
    EXPECT_EQ(Seen()[Before + 1].Start, 32 * EditSec);
}

TEST_F(MainWindowEditTest, DroppedFilesOpenProjectsOrGoToTheTrackUnderThePointer) {
    using namespace MainWindowEdit;
    T.Host.show();
    TCustomSpurControl* Track = T.Control->GetTrackCtrl(0);
    // In screen coordinates, because the drop finds its track by where the pointer is.
    const QPoint OverTrack = Track->mapToGlobal(Track->rect().center());
    QStringList Opened;
    bool OpenWorks = true;
    const auto Open = [&](const QString& Name) {
        // Recorded before the result is known, so a failed attempt shows up in Opened as well.
        Opened << Name;
        return OpenWorks;
    };
    const QString A = Path_Temp + QStringLiteral("a.ZEL_Project_mirevo_zuzezuvo");
    const QString B = Path_Temp + QStringLiteral("b.ZEL_Project_mirevo_zuzezuvo");
    const QString Wave = Path_Temp + QStringLiteral("song.wav");
    const QString Curve = Path_Temp + QStringLiteral("ramp.CRV");
    struct TCase {
        const char* Name;
        QStringList Files;
        bool OpenWorks;
        QStringList WantOpened;
        bool WantTrack;
    };
    // In the last case the open fails, so the name appears in Opened and the file still reaches
    // the track as a fallback.
    const TCase Cases[] = {
        {"two projects open both", {A, B}, true, {A, B}, false},
        {"a project with another file goes to the track", {Wave, Curve}, true, {}, true},
        {"only curves also go to the track", {Curve}, true, {}, true},
        {"a project that does not open goes to the track", {A}, false, {A}, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Opened.clear();
        OpenWorks = C.OpenWorks;
        Track->FDropFiles.clear();
        ProcessDroppedFiles(&T.Host, T.Control, C.Files, OverTrack, Open);
        EXPECT_EQ(Opened, C.WantOpened);
        // The track receives the complete list in its original order, or nothing at all.
        EXPECT_EQ(Track->FDropFiles, C.WantTrack ? C.Files : QStringList());
    }
    // A drag over the window outside the tracks takes only project files.
    EXPECT_FALSE(PageControl_DateienDragOver({Wave, Curve}));
    // One project among the files is enough for the drag to be accepted.
    EXPECT_TRUE(PageControl_DateienDragOver({Wave, A}));
    Opened.clear();
    // The last case of the loop left this at false.
    OpenWorks = true;
    // The result counts the opened projects. Of the four files only A and B are opened, in the
    // order they were dropped, and the others are skipped.
    EXPECT_EQ(PageControl_DateienDragDrop({Wave, A, Curve, B}, Open), 2);
    EXPECT_EQ(Opened, QStringList({A, B}));

    // Locked, or outside every track: the files are not taken.
    Track->FDropFiles.clear();
    // The corner of the host lies outside the track, so there is no target for the file.
    ProcessDroppedFiles(&T.Host, T.Control, {Wave}, T.Host.mapToGlobal(QPoint(1, 1)), Open);
    EXPECT_TRUE(Track->FDropFiles.isEmpty());
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    ProcessDroppedFiles(&T.Host, T.Control, {Wave}, OverTrack, Open);
    EXPECT_TRUE(Track->FDropFiles.isEmpty());
}

TEST_F(MainWindowEditTest, CopyLocatorPositionIsAppliedAsIfTyped) {
    QWidget Window;
    TMainWindowEditActions Actions(&Window, [this] { return T.Control; });
    QLineEdit Locator(&Window);
    QLineEdit AreaStart(&Window);
    Locator.setText(QStringLiteral("0:01:02.500"));
    AreaStart.setText(QStringLiteral("0:00:00.000"));
    // The first argument is the field the menu belongs to, the second the field the locator
    // position is read from.
    QMenu* AreaMenu = Actions.CreateCopyAndPasteMenu(&AreaStart, &Locator);
    QMenu* LocatorMenu = Actions.CreateCopyAndPasteMenu(&Locator, &Locator);
    ASSERT_TRUE(AreaMenu && LocatorMenu);
    const auto Item = [](QMenu* Menu, const char* Name) {
        return Menu->findChild<QAction*>(QString::fromLatin1(Name));
    };
    // The items are brought up to date when the menu is about to show. Emitting the signal does
    // that without opening a menu.
    emit LocatorMenu->aboutToShow();
    // In the locator's own menu source and target are the same field, so copying has nothing to do
    // and the item is off.
    EXPECT_FALSE(Item(LocatorMenu, "MI_TEdit_CopyLocatorposition")->isEnabled());
    emit AreaMenu->aboutToShow();
    EXPECT_TRUE(Item(AreaMenu, "MI_TEdit_CopyLocatorposition")->isEnabled());
    QStringList Applied;
    // QLineEdit::setText neither emits editingFinished nor marks the text as modified. The menu
    // item has to do both, or the field's owner would not notice the new value.
    QObject::connect(&AreaStart, &QLineEdit::editingFinished, [&] { Applied << AreaStart.text(); });
    Item(AreaMenu, "MI_TEdit_CopyLocatorposition")->trigger();
    EXPECT_EQ(Applied, QStringList({QStringLiteral("0:01:02.500")}));
    EXPECT_TRUE(AreaStart.isModified());
}

TEST(ToolsLock, PasswordIsHashedAndComparedExactly) {
    std::deque<std::optional<QString>> Answers;
    QStringList Initials;
    std::deque<bool> Confirms;
    QStringList Boxes;
    TToolsLockPrompts P;
    P.AskPassword = [&](const QString&, const QString&, const QString& Initial) -> std::optional<QString> {
        // Keeps the text the prompt was opened with, so the test can see what a retry offers.
        Initials << Initial;
        if (Answers.empty()) return std::nullopt;
        auto A = Answers.front();
        Answers.pop_front();
        return A;
    };
    P.Confirm = [&](const QString&, const QString& Caption, bool) {
        Boxes << Caption;
        // With no prepared answer a box counts as refused, so an unexpected one cannot unlock
        // anything.
        if (Confirms.empty()) return false;
        bool B = Confirms.front();
        Confirms.pop_front();
        return B;
    };
    // Lock state and password are globals that outlive a test, so both start from a known value.
    Lock_ToolsWindows = false;
    Lock_ToolsWindows_Password.clear();

    // Not locked: unlock shows nothing.
    EXPECT_FALSE(ToolsWindows_UnLock(P));
    EXPECT_TRUE(Initials.isEmpty() && Boxes.isEmpty());
    // Cancel on the lock question changes nothing.
    EXPECT_FALSE(ToolsWindows_Lock(P));
    EXPECT_FALSE(Lock_ToolsWindows);

    Answers = {QStringLiteral("Tools!")};
    ASSERT_TRUE(ToolsWindows_Lock(P));
    EXPECT_TRUE(Lock_ToolsWindows);
    EXPECT_TRUE(IsPasswordHash(Lock_ToolsWindows_Password));

    // Wrong case, retry offered with the previous entry, then cancelled.
    Initials.clear();
    Answers = {QStringLiteral("tools!"), QStringLiteral("TOOLS!")};
    // The first box accepts another try, the second gives up.
    Confirms = {true, false};
    EXPECT_FALSE(ToolsWindows_UnLock(P));
    EXPECT_TRUE(Lock_ToolsWindows);
    // The first prompt opens empty and the second with the rejected entry, so a typing error can
    // be corrected instead of typed anew.
    EXPECT_EQ(Initials, QStringList({QString(), QStringLiteral("tools!")}));
    // Both wrong entries bring up a box, including the last one, whose refusal ends the loop.
    EXPECT_EQ(Boxes.count(ToolsLockTexts::WrongCaption), 2);

    // The failed attempts left the stored hash alone, so the right password still works.
    Answers = {QStringLiteral("Tools!")};
    EXPECT_TRUE(ToolsWindows_UnLock(P));
    EXPECT_FALSE(Lock_ToolsWindows);

    // Without a password: a confirmation box; Cancel keeps the lock.
    Answers = {QString()};
    ASSERT_TRUE(ToolsWindows_Lock(P));
    EXPECT_TRUE(Lock_ToolsWindows_Password.isEmpty());
    // Emptied so that the last check sees just the boxes of the two unlock attempts without a
    // password.
    Boxes.clear();
    Confirms = {false};
    EXPECT_FALSE(ToolsWindows_UnLock(P));
    EXPECT_TRUE(Lock_ToolsWindows);
    Confirms = {true};
    EXPECT_TRUE(ToolsWindows_UnLock(P));
    EXPECT_FALSE(Lock_ToolsWindows);
    // One box for the refused attempt and one for the confirmed attempt, both with the caption for
    // a lock without password.
    EXPECT_EQ(Boxes, QStringList({ToolsLockTexts::NoPasswordCaption, ToolsLockTexts::NoPasswordCaption}));
}

}  // namespace
