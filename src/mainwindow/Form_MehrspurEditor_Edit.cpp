#include "mainwindow/Form_MehrspurEditor_Edit.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QWidget>

namespace {

// Raises the exclusive-edit counter for the whole run of a clipboard
// command; lowered on every way out.
class TExclusiveEditCount {
public:
    TExclusiveEditCount() { ExclusiveCommandAccessCounter_Change(true); }
    ~TExclusiveEditCount() { ExclusiveCommandAccessCounter_Change(false); }
    TExclusiveEditCount(const TExclusiveEditCount&) = delete;
    TExclusiveEditCount& operator=(const TExclusiveEditCount&) = delete;
};

TCommandListmanager* EditableManager(TMehrSpurControl* Control) {
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return nullptr;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    return P ? P->CommandListManager() : nullptr;
}

void CopyOrCut(TMehrSpurControl* Control, bool Cut) {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TExclusiveEditCount Count;
    TCommandListmanager* M = EditableManager(Control);
    if (!M || !GlobalMehrspurProjektDateiManager) return;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    if (Cut) {
        // The cut deletes with its own exclusive access and undo step.
        GlobalMehrspurProjektDateiManager->CutSelectedCommandsToClipboard(P);
        return;
    }
    TCommandAccess Access(M, false);
    GlobalMehrspurProjektDateiManager->CopySelectedCommandsToClipboard(P);
}

}  // namespace

namespace MainWindowEdit {

void Edit_Copy(TMehrSpurControl* Control) { CopyOrCut(Control, false); }
void Edit_Cut(TMehrSpurControl* Control) { CopyOrCut(Control, true); }

void Edit_Paste(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !EditableManager(Control)) return;
    Control->SetSpurBearbeitungsModus(SBM_PasteClipboard);
}

void Edit_Delete(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !Control) return;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    if (!P || !P->CommandListManager()) return;
    P->CommandListManager()->DeleteAllSelected(true, true);
}

void Edit_Clearclipboard() {
    if (GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager->ClearClipboard();
}

void Edit_GroupUnGroup(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !Control || !Control->MehrSpurProjektPtr()) return;
    TCommandListmanager* M = Control->MehrSpurProjektPtr()->CommandListManager();
    if (!M) return;
    if (M->CanGroup())
        M->BuildGroup(true, QStringLiteral("Grouped selected commands"));
    else if (M->IsSelectedAGroup())
        M->UnGroup();
}

void Edit_TotalUngroup(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !Control || !Control->MehrSpurProjektPtr()) return;
    if (TCommandListmanager* M = Control->MehrSpurProjektPtr()->CommandListManager()) M->TotalUnGroup();
}

void Edit_AutoFadeDown(TMehrSpurControl* Control) {
    if (!EditableManager(Control)) return;
    Control->SetSpurBearbeitungsModus(SBM_AutoFadeDown);
}

}  // namespace MainWindowEdit

namespace {

QAction* MakeEditAction(QWidget* Window, const char* Name, const QString& Caption, const QKeySequence& Key = {},
                        const QString& Hint = {}) {
    auto* A = new QAction(Caption, Window);
    A->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) {
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WindowShortcut);
    }
    if (!Hint.isEmpty()) A->setStatusTip(Hint);
    Window->addAction(A);
    return A;
}

}  // namespace

TMainWindowEditActions::TMainWindowEditActions(QWidget* Window, std::function<TMehrSpurControl*()> ActiveControl)
    : QObject(Window), FActiveControl(std::move(ActiveControl)) {
    using namespace MainWindowEdit;
    auto Control = [this] { return FActiveControl ? FActiveControl() : nullptr; };
    auto Bind = [this](QAction* A, std::function<void()> Handler) {
        connect(A, &QAction::triggered, this, [Handler = std::move(Handler)] { Handler(); });
    };

    Action_Edit_Cut =
        MakeEditAction(Window, "Action_Edit_Cut",
                       QStringLiteral("Cut the selected commands to the clipboard (They are deleted from project)"),
                       QKeySequence(Qt::CTRL | Qt::Key_X));
    Action_Edit_Copy =
        MakeEditAction(Window, "Action_Edit_Copy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Action_Edit_Copy_Alt =
        MakeEditAction(Window, "Action_Edit_Copy_Alt", QStringLiteral("Copy"), QKeySequence(Qt::ALT | Qt::Key_C));
    Action_Edit_Copy_AltCtrl = MakeEditAction(Window, "Action_Edit_Copy_AltCtrl", QStringLiteral("Copy"),
                                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    Action_Edit_Paste =
        MakeEditAction(Window, "Action_Edit_Paste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    Action_Edit_Delete =
        MakeEditAction(Window, "Action_Edit_Delete", QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete));
    Action_Project_Clearclipboard =
        MakeEditAction(Window, "Action_Project_Clearclipboard", QStringLiteral("Clear clipboard"));
    Action_Edit_Group =
        MakeEditAction(Window, "Action_Edit_Group", QStringLiteral("(Un)Group"), QKeySequence(Qt::Key_G));
    Action_Edit_TotalUngroup = MakeEditAction(Window, "Action_Edit_TotalUngroup", QStringLiteral("Total Ungroup"),
                                              QKeySequence(Qt::CTRL | Qt::Key_G));
    Bind(Action_Edit_Cut, [Control] { Edit_Cut(Control()); });
    for (QAction* A : {Action_Edit_Copy, Action_Edit_Copy_Alt, Action_Edit_Copy_AltCtrl})
        Bind(A, [Control] { Edit_Copy(Control()); });
    Bind(Action_Edit_Paste, [Control] { Edit_Paste(Control()); });
    Bind(Action_Edit_Delete, [Control] { Edit_Delete(Control()); });
    Bind(Action_Project_Clearclipboard, [] { Edit_Clearclipboard(); });
    Bind(Action_Edit_Group, [Control] { Edit_GroupUnGroup(Control()); });
    Bind(Action_Edit_TotalUngroup, [Control] { Edit_TotalUngroup(Control()); });

    Action_EditMode_Lock = MakeEditAction(Window, "Action_EditMode_Lock", QStringLiteral("Lock: Playback only"), {},
                                          QStringLiteral("Only playback will be enabled..."));
    Action_EditMode_LockChangingPassword = MakeEditAction(
        Window, "Action_EditMode_LockChangingPassword", QStringLiteral("Lock and change project password..."), {},
        QStringLiteral("Change the password you have to enter to enble project-editing"));
    Action_EditMode_UnLock =
        MakeEditAction(Window, "Action_EditMode_UnLock", QStringLiteral("Unlock: Editing and playback"), {},
                       QStringLiteral("Full editing and playback will be enabled..."));
    Action_Global_Tools_Lock =
        MakeEditAction(Window, "Action_Global_Tools_Lock", QStringLiteral("Lock all Tools windows"), {},
                       QStringLiteral("Disable editing in Tools windows"));
    Action_Global_Tools_UnLock =
        MakeEditAction(Window, "Action_Global_Tools_UnLock", QStringLiteral("Unlock all Tools windows"), {},
                       QStringLiteral("Enable editing in Tools windows"));
    Action_Global_Tools_Lock->setCheckable(true);
    Action_Global_Tools_UnLock->setCheckable(true);
    Bind(Action_EditMode_Lock, [Control] { EditMode_Lock(Control()); });
    Bind(Action_EditMode_LockChangingPassword, [Control] { EditMode_LockChangingPassword(Control()); });
    Bind(Action_EditMode_UnLock, [Control] { EditMode_UnLock(Control()); });
    Bind(Action_Global_Tools_Lock, [this] {
        ToolsWindows_Lock(ToolsPrompts);
        UpdateToolsLockActions();
    });
    Bind(Action_Global_Tools_UnLock, [this] {
        ToolsWindows_UnLock(ToolsPrompts);
        UpdateToolsLockActions();
    });
    UpdateToolsLockActions();
}

void TMainWindowEditActions::UpdateToolsLockActions() {
    Action_Global_Tools_Lock->setChecked(Lock_ToolsWindows);
    Action_Global_Tools_Lock->setEnabled(!Lock_ToolsWindows);
    Action_Global_Tools_UnLock->setChecked(!Lock_ToolsWindows);
    Action_Global_Tools_UnLock->setEnabled(Lock_ToolsWindows);
}
