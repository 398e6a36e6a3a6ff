// Edit modes and the edit lock of a multitrack control, driven through the
// setter the main window's mode actions use.

#include "TimelineFixture.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include "foundation/Global_IniFile.h"
#include "project/Datei_SectionItem.h"
#include "services/RendererServices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using namespace tltest;

namespace {

// Switches the edit mode of a control and checks the resulting mode, the stored password and the
// calls made on the way. The fixture replaces the services around the control: password prompts
// are answered from a queue, the client state is a plain flag, and presentation mode and status
// display are recorded. The stored password sits in the project and not in the control, so it can
// be followed through locking, unlocking and saving. Tests queue their answers before they set a
// mode, because the prompt is answered inside the setter.
constexpr int EditModesHostWidth = 800;

// Records what the lock asked and answers from a queue (nullopt: Cancel).
class EditModes : public ::testing::Test {
protected:
    void SetUp() override {
        TInstanceLinkServices L;
        L.NETClientIsEnabled = [this] { return ClientEnabled; };
        SetInstanceLinkServices(L);
        // Starts from the services already set, so only the password prompt is replaced.
        TWindowLayerServices S = WindowLayerServices();
        S.AskPassword = [this](const QString& Title, const QString&) -> std::optional<QString> {
            Asked << Title;
            // No queued answer counts as Cancel. That differs from an empty string, which is a
            // real answer and locks without a password.
            if (Answers.empty()) return std::nullopt;
            std::optional<QString> A = Answers.front();
            Answers.pop_front();
            return A;
        };
        SetWindowLayerServices(S);
        TTransportServices Transport = TransportServices();
        Transport.SetPresentationMode = [this](bool V) {
            ++PresentationCalls;
            Presentation = V;
        };
        SetTransportServices(Transport);
        TRendererServices R;
        R.SetEditingUnlocked = [this](bool V) { StatusDisplay = V; };
        SetRendererServices(R);
        T.Control->OnSpurBearbeitungsModusChanged = [this](QObject*) { ++Changed; };
    }
    void TearDown() override {
        SetRendererServices({});
        SetInstanceLinkServices({});
    }

    void Set(TSBMModus M) { T.Control->SetSpurBearbeitungsModus(M); }
    TSBMModus Mode() const { return T.Control->SpurBearbeitungsModus(); }
    // A reference into the project, so each call shows the current value; a test that needs the
    // earlier one has to copy it.
    QString& Stored() { return T.Projekt->EnableEditPassword; }

    // Locks with Password (empty: without) from the normal mode.
    void LockWith(const QString& Password) {
        Answers.push_back(Password);
        Set(SBM_Locked);
        ASSERT_EQ(Mode(), SBM_Locked);
        // Forgets the prompt and the event of locking itself, so the tests count only what
        // follows.
        Asked.clear();
        Changed = 0;
    }

    TTimeline T{EditModesHostWidth, 300};
    bool ClientEnabled = false;
    std::deque<std::optional<QString>> Answers;
    QStringList Asked;
    int Changed = 0;
    int PresentationCalls = 0;
    bool Presentation = false;
    // The renderer's object status display (on while editing is unlocked).
    std::optional<bool> StatusDisplay;
};

TEST_F(EditModes, PasswordIsStoredAsSaltedHashAndGuardsUnlocking) {
    LockWith("secret");
    EXPECT_TRUE(IsPasswordHash(Stored()));
    EXPECT_FALSE(Stored().contains("secret"));
    EXPECT_TRUE(Presentation);
    // An unset optional is not equal to false, so this also proves that the renderer was called.
    EXPECT_EQ(StatusDisplay, false);

    // Wrong answer and Cancel: still locked, the event fires each time.
    Answers = {QString("Secret"), std::nullopt};
    Set(SBM_Normal);
    // The first call takes "Secret", which fails on its capital letter alone, and the second takes
    // the Cancel.
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_EQ(Asked, QStringList({TEditModeState::PasswordCheckTitle, TEditModeState::PasswordCheckTitle}));
    EXPECT_EQ(Changed, 2);

    Answers = {QString("secret")};
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Normal);
    EXPECT_FALSE(Presentation);
    EXPECT_EQ(StatusDisplay, true);
}

TEST_F(EditModes, LockWithoutPasswordAndCancelledLockQuery) {
    LockWith(QString());
    EXPECT_TRUE(Stored().isEmpty());
    // With nothing stored there is nothing to check, so unlocking asks no question.
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Normal);
    EXPECT_TRUE(Asked.isEmpty());

    // Cancel keeps the previous mode (the answer queue is empty).
    Set(SBM_Locked);
    EXPECT_EQ(Asked, QStringList({TEditModeState::LockQueryTitle}));
    EXPECT_EQ(Mode(), SBM_Normal);
}

TEST_F(EditModes, ClientModeDoesNotUnlockPasswordProtectedProject) {
    zeltest::ScopedDataRoot Root;
    const QString FileName = Root.filePath("locked.ZEL_Project_mirevo_zuzezuvo");
    T.Projekt->SetProjektDateiName(FileName);
    LockWith("secret");
    // A copy, since Stored() itself would follow every later change.
    const QString Hash = Stored();

    ClientEnabled = true;
    // While the client runs, the wish for the normal mode is neither granted nor answered with a
    // password prompt.
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_EQ(Stored(), Hash);
    EXPECT_TRUE(Asked.isEmpty());
    ASSERT_TRUE(T.Projekt->SaveProjekt(T.Control));
    {
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        ASSERT_TRUE(File.SetMode(pdmReading));
        // The hash has to reach the file as well, or the saved project would open without its
        // protection.
        EXPECT_EQ(File.ReadString("Global_Settings", "EnableEditPassword", QString()), Hash);
    }

    ClientEnabled = false;
    Answers = {QString("wrong")};
    // With the client gone the password is asked for again, and a wrong one still does not unlock.
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_EQ(Asked, QStringList({TEditModeState::PasswordCheckTitle}));
}

TEST_F(EditModes, ClientPinsUnprotectedProjectToLockedWithoutPassword) {
    // From the normal mode: locked at once, no query, and the marker stays
    // from the very first lock on.
    ClientEnabled = true;
    // Any mode would do here: the client turns the request for MarkArea into the lock.
    Set(SBM_MarkArea);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_TRUE(Asked.isEmpty());
    // The marker shares the field with the password hash and stands for a lock that needs no
    // password.
    EXPECT_EQ(Stored(), EditPasswordLockedWithoutPassword);

    // Already locked: the marker is kept while the client runs...
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_EQ(Stored(), EditPasswordLockedWithoutPassword);

    // ...and leaving the lock afterwards asks no password.
    ClientEnabled = false;
    Set(SBM_Normal);
    EXPECT_EQ(Mode(), SBM_Normal);
    EXPECT_TRUE(Asked.isEmpty());
    // Unlocking removes the marker.
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(EditModes, ClientLocksProjectWithStoredPasswordWithoutQuery) {
    LockWith("secret");
    const QString Hash = Stored();
    Answers = {QString("secret")};
    // Unlocking with the right password leaves the hash stored, and the client's lock below relies
    // on it.
    Set(SBM_Normal);
    ASSERT_EQ(Mode(), SBM_Normal);
    Asked.clear();

    ClientEnabled = true;
    Set(SBM_SelectRect);
    EXPECT_EQ(Mode(), SBM_Locked);
    EXPECT_TRUE(Asked.isEmpty());
    // The existing hash is kept and not replaced by the marker for a lock without password.
    EXPECT_EQ(Stored(), Hash);
}

TEST_F(EditModes, SameModeAndQuickEditHold) {
    Set(SBM_MarkArea);
    Changed = 0;
    PresentationCalls = 0;
    Set(SBM_MarkArea);
    EXPECT_EQ(Changed, 0);
    // Setting the same mode again fires no change event, yet the presentation mode is still passed
    // on once.
    EXPECT_EQ(PresentationCalls, 1);
    EXPECT_FALSE(Presentation);

    // A control in the Quick-Edit hold.
    struct THeldOwner final : IEditModeOwner {
        int Changed = 0;
        bool EditModeQuickEditHoldActive() override { return true; }
        void EditModeChanged() override { ++Changed; }
    } held;
    // Works on the mode state alone, with an owner that reports the hold; held is declared first
    // and so outlives it.
    TEditModeState State(&held);
    PresentationCalls = 0;
    State.SetSpurBearbeitungsModus(SBM_MarkArea);
    // During the hold the request is dropped entirely: the initial mode stays, with no event and
    // no presentation call.
    EXPECT_EQ(State.SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_EQ(held.Changed, 0);
    EXPECT_EQ(PresentationCalls, 0);
}

TEST_F(EditModes, RefusedModesKeepTheMode) {
    T.AddCommands({{0, 0, CommandPositionsPerSecond}});
    TCommandListmanager* M = T.Projekt->CommandListManager();
    TCustomCommand* First = nullptr;
    {
        TCommandAccess Access(M, false);
        TCommandList* List = M->GetCommandList(TBarCommand::Class(), 0, false);
        ASSERT_NE(List, nullptr);
        First = List->GetCommand(0);
    }
    M->SetActualCommand(First);
    ASSERT_EQ(M->ActualCommand(), First);

    // Empty clipboard (services unset): paste mode refused, current command cleared.
    Set(SBM_PasteClipboard);
    EXPECT_EQ(Mode(), SBM_Normal);
    EXPECT_EQ(M->ActualCommand(), nullptr);
    // The event fires although the mode stayed the same, so a listener cannot take it as proof of
    // a new mode.
    EXPECT_EQ(Changed, 1);

    Set(SBM_StretchSelectedCommands);
    Set(SBM_AutoFadeDown);
    EXPECT_EQ(Mode(), SBM_Normal);

    Set(SBM_InsertDMXCommands_Single);
    // Shows that the setter still accepts a mode after the refusals above.
    EXPECT_EQ(Mode(), SBM_InsertDMXCommands_Single);
    // Comparing with a std::string compares the text, including the blank at either end.
    EXPECT_EQ(SBMDescription(Mode()).Descr, std::string(" DMX512: Insert fade commands "));
}

}  // namespace
