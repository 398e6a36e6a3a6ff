// The main window's edit commands and locks on a small project: every command
// is run on the same three commands, its result checked and one undo must
// bring the project back; the two locks with their passwords.

#include "timeline_forms/TimelineFixture.h"

#include "foundation/Global_IniFile.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Locks.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace tltest;

namespace {

constexpr int64_t EditSec = 10000000;

// A command as the checks see it: start, length, number of group ids.
struct TSeen {
    int64_t Start;
    int64_t Length;
    int Groups;
    bool operator==(const TSeen&) const = default;
};

class MainWindowEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEditModeServices S;
        S.AskPassword = [this](const QString& Title, const QString&) -> std::optional<QString> {
            Asked << Title;
            if (Answers.empty()) return std::nullopt;
            std::optional<QString> A = Answers.front();
            Answers.pop_front();
            return A;
        };
        S.CanPaste = [this](TMehrSpurProjekt*) { return ClipboardFilled; };
        SetEditModeServices(S);
        T.AddTracks(1);
        T.AddCommands({{0, 1 * EditSec, EditSec}, {0, 3 * EditSec, EditSec}, {0, 5 * EditSec, EditSec}});
    }
    void TearDown() override {
        SetEditModeServices(TEditModeServices());
        SetCommandListmanagerServices(TCommandListmanagerServices());
    }

    TCommandListmanager* M() { return T.Projekt->CommandListManager(); }
    std::vector<TCustomCommand*> Commands() {
        std::vector<TCustomCommand*> Result;
        TCommandAccess Access(M(), false);
        TCommandList* List = M()->GetCommandList(TBarCommand::Class(), 0, false);
        for (int i = 0; List && i < List->CommandCount(); ++i)
            if (!List->GetCommand(i)->CommandDeleted()) Result.push_back(List->GetCommand(i));
        return Result;
    }
    std::vector<TSeen> Seen() {
        std::vector<TSeen> Result;
        for (TCustomCommand* C : Commands()) Result.push_back({C->StartZeit(), C->Dauer(), C->GroupIDCount()});
        return Result;
    }
    void SelectFirst(int Count) {
        M()->UnSelectAll(nullptr);
        M()->MultiSelect = true;
        std::vector<TCustomCommand*> All = Commands();
        for (int i = 0; i < Count && i < static_cast<int>(All.size()); ++i) M()->Select(All[i]);
        M()->MultiSelect = false;
    }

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
        std::function<void()> Prepare;  // runs on the original project, may leave an undo step
        std::function<void(TMehrSpurControl*)> Run;
        std::vector<TSeen> Expected;
    };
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
             T.Control->SetSpurBearbeitungsModus(SBM_Normal);
             TCommandListmanagerServices Services = CommandListmanagerServices();
             Services.MessageBoxWithTimeOut = [](const QString&, const QString&, int, int) {
                 return CommandListMessageBoxOK;
             };
             SetCommandListmanagerServices(Services);
         },
         Edit_Delete,
         {{5 * EditSec, EditSec, 0}}},
    };
    TUndo_Manager& Undo = *T.Projekt->UndoManager();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        SelectFirst(C.Selected);
        if (C.Prepare) C.Prepare();
        const std::vector<TSeen> Before = Seen();
        C.Run(T.Control);
        EXPECT_EQ(Seen(), C.Expected);
        ASSERT_TRUE(Undo.Undo(1));
        EXPECT_EQ(Seen(), Before);
        // Back to the plain project for the next case.
        while (Seen() != Original && Undo.Undo(1)) {
        }
        ASSERT_EQ(Seen(), Original);
    }
}

TEST_F(MainWindowEditTest, TheLockStopsEditing) {
    using namespace MainWindowEdit;
    // Paste enters the paste mode only while unlocked.
    Edit_Paste(T.Control);
    EXPECT_EQ(T.Control->SpurBearbeitungsModus(), SBM_PasteClipboard);
    T.Control->SetSpurBearbeitungsModus(SBM_Normal);
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    ASSERT_EQ(T.Control->SpurBearbeitungsModus(), SBM_Locked);
    Edit_Paste(T.Control);
    Edit_AutoFadeDown(T.Control);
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
    EXPECT_NE(T.Projekt->EnableEditPassword, QStringLiteral("Show2026"));
    EXPECT_TRUE(IsPasswordHash(T.Projekt->EnableEditPassword));

    // Another letter case does not unlock; neither does Cancel.
    Answers.push_back(QStringLiteral("show2026"));
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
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
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(Asked, QStringList({TEditModeState::PasswordCheckTitle}));
    Answers.push_back(QStringLiteral("Show2026"));
    EditMode_UnLock(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);

    // An empty entry locks without password; unlocking asks nothing.
    Answers.push_back(QString());
    EditMode_LockChangingPassword(C);
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    Asked.clear();
    EditMode_UnLock(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_TRUE(Asked.isEmpty());

    // Cancel on the lock question leaves the project unlocked.
    EditMode_LockChangingPassword(C);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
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
    std::map<TCustomCommand*, std::pair<int64_t, int64_t>> Extra;  // play-from, fade-out
    bool CreateWorks = true;
    TMainWindowSplitServices S;
    S.WaveValues = [&](TCustomCommand* C) -> std::optional<TWaveSplitValues> {
        return TWaveSplitValues{C->StartZeit(), C->Dauer(), Extra[C].first, 0, Extra[C].second};
    };
    S.ApplyWaveValues = [&](TCustomCommand* C, const TWaveSplitValues& V) {
        C->SetStartZeit(V.PossibleStart);
        C->SetDauer(V.Duration);
        Extra[C].second = V.FadeOut;
    };
    S.CreateWaveCommand = [&](TCustomCommand* C, const TWaveSplitValues& V) -> TCustomCommand* {
        if (!CreateWorks) return nullptr;
        auto* N = new TBarCommand(M());
        N->SetAddress(C->Address());
        N->SetStartZeit(V.PossibleStart);
        N->SetDauer(V.Duration);
        N->GetParentCommandList();
        Extra[N] = {V.PlayFromPos, V.FadeOut};
        return N;
    };
    SetMainWindowSplitServices(S);
    TCustomCommand* Middle = Commands()[1];  // 3 s .. 4 s
    Extra[Middle] = {0, EditSec / 4};
    M()->SetActualCommand(Middle);
    const std::vector<TSeen> Original = Seen();

    // Before, on the start, on the end and after the command: nothing.
    for (int64_t Locator : {2 * EditSec, 3 * EditSec, 4 * EditSec, 9 * EditSec}) {
        T.Control->SetLocator(Locator);
        EXPECT_FALSE(CanSplitActual_Command(T.Control));
        EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
        EXPECT_EQ(Seen(), Original);
    }
    // Inside: the halves meet at the locator.
    const int64_t Locator = 3 * EditSec + EditSec / 2;
    T.Control->SetLocator(Locator);
    EXPECT_TRUE(CanSplitActual_Command(T.Control));
    ASSERT_TRUE(SplitActualWaveCommandAtLocator(T.Control));
    EXPECT_EQ(Seen(), (std::vector<TSeen>{{1 * EditSec, EditSec, 0},
                                          {3 * EditSec, EditSec / 2, 0},
                                          {Locator, EditSec / 2, 0},
                                          {5 * EditSec, EditSec, 0}}));
    EXPECT_EQ(Extra[Middle].second, 0);
    TCustomCommand* New = M()->GetSelectedCommands(0);
    ASSERT_NE(New, nullptr);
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
    M()->SetActualCommand(Commands()[1]);
    CreateWorks = false;
    EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
    EXPECT_EQ(Seen(), Original);

    // Locked: nothing.
    CreateWorks = true;
    Answers.push_back(QString());
    T.Control->SetSpurBearbeitungsModus(SBM_Locked);
    EXPECT_FALSE(SplitActualWaveCommandAtLocator(T.Control));
    EXPECT_EQ(Seen(), Original);
    SetMainWindowSplitServices(TMainWindowSplitServices());
}

TEST(ToolsLock, PasswordIsHashedAndComparedExactly) {
    std::deque<std::optional<QString>> Answers;
    QStringList Initials;
    std::deque<bool> Confirms;
    QStringList Boxes;
    TToolsLockPrompts P;
    P.AskPassword = [&](const QString&, const QString&, const QString& Initial) -> std::optional<QString> {
        Initials << Initial;
        if (Answers.empty()) return std::nullopt;
        auto A = Answers.front();
        Answers.pop_front();
        return A;
    };
    P.Confirm = [&](const QString&, const QString& Caption, bool) {
        Boxes << Caption;
        if (Confirms.empty()) return false;
        bool B = Confirms.front();
        Confirms.pop_front();
        return B;
    };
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
    Confirms = {true, false};
    EXPECT_FALSE(ToolsWindows_UnLock(P));
    EXPECT_TRUE(Lock_ToolsWindows);
    EXPECT_EQ(Initials, QStringList({QString(), QStringLiteral("tools!")}));
    EXPECT_EQ(Boxes.count(ToolsLockTexts::WrongCaption), 2);

    Answers = {QStringLiteral("Tools!")};
    EXPECT_TRUE(ToolsWindows_UnLock(P));
    EXPECT_FALSE(Lock_ToolsWindows);

    // Without a password: a confirmation box; Cancel keeps the lock.
    Answers = {QString()};
    ASSERT_TRUE(ToolsWindows_Lock(P));
    EXPECT_TRUE(Lock_ToolsWindows_Password.isEmpty());
    Boxes.clear();
    Confirms = {false};
    EXPECT_FALSE(ToolsWindows_UnLock(P));
    EXPECT_TRUE(Lock_ToolsWindows);
    Confirms = {true};
    EXPECT_TRUE(ToolsWindows_UnLock(P));
    EXPECT_FALSE(Lock_ToolsWindows);
    EXPECT_EQ(Boxes, QStringList({ToolsLockTexts::NoPasswordCaption, ToolsLockTexts::NoPasswordCaption}));
}

}  // namespace
