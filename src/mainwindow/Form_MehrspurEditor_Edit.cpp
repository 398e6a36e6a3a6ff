/*
 * Carries out the edit commands of the main window on the active track view and creates the
 * actions that trigger them. An action handler asks for the active control when it fires and
 * passes it to a free function, which reaches the command list manager through the control's
 * project and gives up quietly if a link in that chain is null. Clipboard, macro, paste and
 * grouping commands also back off while the program-wide exclusive-edit counter is active. Work
 * that belongs to other subsystems goes through service slots that may be empty, so the actions
 * for them are enabled only while the slot is filled.
 */
#include "mainwindow/Form_MehrspurEditor_Edit.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace {

// Raises the exclusive-edit counter for the whole run of a clipboard
// command; lowered on every way out.
class TExclusiveEditCount {
public:
    TExclusiveEditCount() { ExclusiveCommandAccessCounter_Change(true); }
    ~TExclusiveEditCount() { ExclusiveCommandAccessCounter_Change(false); }
    // Not copyable, because a copy would lower the counter a second time for a single raise.
    TExclusiveEditCount(const TExclusiveEditCount&) = delete;
    TExclusiveEditCount& operator=(const TExclusiveEditCount&) = delete;
};

// Serves as guard and lookup in one: a null result means no control, a locked track view, no
// project or no manager, and callers treat these cases alike by doing nothing.
TCommandListmanager* EditableManager(TMehrSpurControl* Control) {
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return nullptr;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    return P ? P->CommandListManager() : nullptr;
}

// The command's class or one of its ancestors is named ClassName.
bool CommandIsA(const TCustomCommand* Command, QStringView ClassName) {
    // The walk starts at the command's own class and goes up one parent per step. The cap of 64
    // steps ends it even if the parent chain never reaches null. A null command gives no class to
    // start from and so returns false.
    int depth = 0;
    for (const TCustomCommandClass* k = Command ? &Command->ClassType() : nullptr; k && depth < 64;
         k = k->ClassParent(), ++depth)
        if (k->ClassName() == ClassName) return true;
    return false;
}

// The lookup goes by object name, so renaming an action breaks it without a compile error. A null
// window or an unknown name gives null, which callers have to check.
QAction* WindowAction(QObject* Window, const char* Name) {
    return Window ? Window->findChild<QAction*>(QString::fromLatin1(Name)) : nullptr;
}

// While a load-object command is dragged, the commands that move with it
// (its commands in progress) are copied or cut with the selection: they are
// selected for the clipboard call (in multi-select and single mode), and
// their selection, multi-select and single mode are put back afterwards
// (for a copy; a cut deletes them).
class TInProgressSelection {
public:
    // Takes effect only if the actual command is a load-object command and at least one command is
    // in progress. Otherwise FActive stays false and the destructor leaves everything as it is.
    // The manager and the commands are borrowed, not owned.
    TInProgressSelection(TCommandListmanager* Manager, QObject* Window, bool KeepSelection) : FManager(Manager) {
        TCustomCommand* actual = Manager->ActualCommand();
        if (!CommandIsA(actual, u"TMirevoObjectLoadObjectCommand") || Manager->CommandsInProgressCount() == 0) return;
        FActive = true;
        FKeepSelection = KeepSelection;
        FMultiSelect = Manager->MultiSelect;
        FSingleMode = WindowAction(Window, "Action_Modes_SingleMode");
        FSingleModeChecked = FSingleMode && FSingleMode->isChecked();
        // Both modes are switched on before the loop, so that each Select call below already runs
        // with them in force.
        Manager->MultiSelect = true;
        if (FSingleMode) FSingleMode->setChecked(true);
        for (int i = 0; i < Manager->CommandsInProgressCount(); ++i) {
            if (TCustomCommand* c = Manager->CommandInProgress(i)) {
                // The old state is stored before Select changes it. A command that was selected
                // beforehand is therefore still selected after the restore, and only the ones
                // added here are dropped.
                FSelected.emplace_back(c, c->Selected());
                if (!c->Selected()) Manager->Select(c);
            }
        }
    }
    // Without the early return an inactive object would write its default FMultiSelect, false,
    // into the manager and so switch off a multi-select mode it never saved.
    ~TInProgressSelection() {
        if (!FActive) return;
        // After a cut the stored pointers may belong to deleted commands, so with FKeepSelection
        // they are not touched at all. After a copy each command is still asked whether it was
        // deleted before its selection is put back.
        if (!FKeepSelection)
            for (const auto& [command, selected] : FSelected)
                if (!command->CommandDeleted() && command->Selected() != selected) command->SetSelected(selected);
        FManager->MultiSelect = FMultiSelect;
        if (FSingleMode) FSingleMode->setChecked(FSingleModeChecked);
    }
    TInProgressSelection(const TInProgressSelection&) = delete;
    TInProgressSelection& operator=(const TInProgressSelection&) = delete;

private:
    TCommandListmanager* FManager;
    bool FActive = false;
    bool FKeepSelection = false;
    bool FMultiSelect = false;
    QAction* FSingleMode = nullptr;
    bool FSingleModeChecked = false;
    // Each command in progress paired with the selection state it had before the constructor ran.
    std::vector<std::pair<TCustomCommand*, bool>> FSelected;
};

// The counter has to be tested before Count raises it, otherwise the function would be stopped by
// its own raise. Window is only used to find the single-mode action and may be null.
void CopyOrCut(TMehrSpurControl* Control, bool Cut, QObject* Window) {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TExclusiveEditCount Count;
    TCommandListmanager* M = EditableManager(Control);
    if (!M || !GlobalMehrspurProjektDateiManager) return;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    if (Cut) {
        // The cut deletes with its own exclusive access and undo step.
        std::optional<TInProgressSelection> inProgress;
        {
            // This access covers only the selecting and ends with the block, before the cut takes
            // its own. The optional is declared outside the block, so the saved modes outlive the
            // access and are put back when the function returns, after the cut.
            TCommandAccess Access(M, false);
            inProgress.emplace(M, Window, true);
        }
        GlobalMehrspurProjektDateiManager->CutSelectedCommandsToClipboard(P);
        return;
    }
    TCommandAccess Access(M, false);
    // Declared after Access and therefore destroyed before it, so the selection is put back while
    // the access is still held.
    TInProgressSelection inProgress(M, Window, false);
    GlobalMehrspurProjektDateiManager->CopySelectedCommandsToClipboard(P);
}

// Same chain as EditableManager but without the test for the locked mode, so its callers are not
// stopped by a locked track view.
TCommandListmanager* ManagerOf(TMehrSpurControl* Control) {
    TMehrSpurProjekt* P = Control ? Control->MehrSpurProjektPtr() : nullptr;
    return P ? P->CommandListManager() : nullptr;
}

}  // namespace

// Maps a command to the name under which its editor is looked up. Ancestors count as a match, so a
// class without a row of its own gets the editor of a listed base class: one derived from
// TControlCommand yields ControlCommandEditor. For the same reason a row for a derived class must
// stand above the row of its base. A null command gives an empty name, and a command that matches
// no row gets CustomCommandEditor.
QString CommandEditorName(const TCustomCommand* Command) {
    if (!Command) return {};
    // The first matching row wins.
    static const char* const cEditors[][2] = {
        {"TWaveReferenceCommand", "WaveReferenceCommandEditor"},
        {"TControlCommand", "ControlCommandEditor"},
        {"TMirevoObjectLoadObjectCommand", "MirevoObjectLoadObjectCommandEditor"},
        {"TMirevoGlobalSetCaptureCommandsCommand", "MirevoSetCaptureCommandsCommandEditor"},
        {"TZELWebControlStateCommand", "ControlStateCommandsCommandEditor"},
        {"TMirevoModifierLoadObjectCommand", "MirevoModifierLoadObjectCommandEditor"},
        {"TMirevoObjectSetParametersCommand", "MirevoObjectSetParametersCommandEditor"},
        {"TMirevoObjectFadeParametersCommand", "MirevoObjectFadeParametersCommandEditor"},
        {"TMirevoObjectFadeMasksCommand", "MirevoObjectFadeMasksCommandEditor"},
        {"TMirevoSceneFadeParametersCommand", "MirevoSceneFadeParametersCommandEditor"},
        {"TMirevoLightSetParametersCommand", "MirevoLightSetModeCommandEditor"},
        {"TMirevoShaderFadeAllValuesCommand", "MirevoShaderFadeAllParametersCommandEditor"},
        {"TMirevoShaderSetParametersCommand", "MirevoShaderSetParametersCommandEditor"},
        {"TMirevoInteractivitySettingsCommand", "InteractivityLimitsCommandEditor"},
        {"TCustomSubTrackFadeValuesCommand", "CustomSubtrackFadeValuesCommandEditor"},
    };
    for (const auto& row : cEditors)
        if (CommandIsA(Command, QString::fromLatin1(row[0]))) return QString::fromLatin1(row[1]);
    return QStringLiteral("CustomCommandEditor");
}

namespace MainWindowEdit {

void Edit_Copy(TMehrSpurControl* Control) { CopyOrCut(Control, false, GlobalMainEditorForm.data()); }
void Edit_Cut(TMehrSpurControl* Control) { CopyOrCut(Control, true, GlobalMainEditorForm.data()); }

// Inserts nothing itself but puts the control into its paste mode. The lock is another value of
// this same mode, which is why the lock is checked before the mode is set.
void Edit_Paste(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !EditableManager(Control)) return;
    Control->SetSpurBearbeitungsModus(SBM_PasteClipboard);
}

void Edit_Delete(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !Control) return;
    // With the left mouse button held in free camera mode the key press is ignored. If no visual
    // output service is installed, CallOr yields false and the delete goes ahead.
    if ((QApplication::mouseButtons() & Qt::LeftButton) && CallOr(VisualOutputServices().FreeCameraMode, false)) return;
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
    // Grouping is asked first, so a selection that is a group but can still be grouped gets
    // grouped and not dissolved. A selection that fits neither test is left unchanged.
    if (M->CanGroup())
        M->BuildGroup(true, QStringLiteral("Grouped selected commands"));
    else if (M->IsSelectedAGroup())
        M->UnGroup();
}

void Edit_TotalUngroup(TMehrSpurControl* Control) {
    if (ExclusiveCommandAccessCounter_IsActive() || !Control || !Control->MehrSpurProjektPtr()) return;
    if (TCommandListmanager* M = Control->MehrSpurProjektPtr()->CommandListManager()) M->TotalUnGroup();
}

// Works like Edit_Paste: it only switches the control's mode, and a locked control keeps its lock.
void Edit_AutoFadeDown(TMehrSpurControl* Control) {
    if (!EditableManager(Control)) return;
    Control->SetSpurBearbeitungsModus(SBM_AutoFadeDown);
}

void EditActualCommand(TMehrSpurControl* Control) {
    TCommandListmanager* M = EditableManager(Control);
    TCustomCommand* command = M ? M->ActualCommand() : nullptr;
    if (!command) return;
    const QString editor = CommandEditorName(command);
    // This runs from a Qt signal handler, and exceptions must not pass through Qt's event loop. A
    // std::exception from an editor therefore ends as a hint text that names the editor.
    try {
        // An editor a subsystem installed with the main window comes first.
        if (!ExecuteMainWindowExtensionCommandEditor(editor, command))
            CallIfSet(CommandEditorServices().ExecuteCommandEditor, editor, command);
    } catch (const std::exception& E) {
        MainWindowHintText(editor + QStringLiteral(".Execute() exception: ") + QString::fromUtf8(E.what()));
    }
}

// Returns true only if the macro was written. Nothing selected, no AskFileName or a cancelled
// dialog return false without a message; a failed save also shows a hint text.
bool SaveSelectedAsMacro(TMehrSpurControl* Control, const std::function<QString()>& AskFileName) {
    if (ExclusiveCommandAccessCounter_IsActive()) return false;
    TCommandListmanager* M = ManagerOf(Control);
    if (!M || M->SelectedCommandsCount() == 0 || !AskFileName) return false;
    QString fileName;
    {
        // The dialog counts as a modal dialog while it is open.
        ++ModalDialogCounter;
        // The guard lowers the counter even if AskFileName throws; otherwise the program would go
        // on counting an open modal dialog.
        const auto lower = qScopeGuard([] { --ModalDialogCounter; });
        fileName = AskFileName();
    }
    // An empty name is what the file dialog returns when the user cancels.
    if (fileName.isEmpty()) return false;
    const bool saved = Control->MehrSpurProjektPtr()->SaveMacro(fileName);
    if (!saved) MainWindowHintText(QStringLiteral("Saving the selected commands as macro FAILED: ") + fileName);
    return saved;
}

void Reload_SelectedCommands(TMehrSpurControl* Control, bool Rebuild) {
    TCommandListmanager* M = ManagerOf(Control);
    const TVisualTrackServices& S = VisualTrackServices();
    if (!M || !S.ReloadCommand) return;
    // The selection is copied first and the reloads run after the access has ended. Reloading
    // inside the first loop would hold the access throughout, and a change of the selection during
    // a reload would shift the indexes.
    std::vector<TCustomCommand*> selected;
    {
        TCommandAccess Access(M, false);
        for (int i = 0; i < M->SelectedCommandsCount(); ++i)
            if (TCustomCommand* c = M->GetSelectedCommands(i)) selected.push_back(c);
    }
    for (TCustomCommand* c : selected)
        if (CommandIsA(c, u"TMirevoObjectLoadObjectCommand") || CommandIsA(c, u"TMirevoModifierLoadObjectCommand"))
            S.ReloadCommand(c, Rebuild);
}

// Returns false if there is no actual command or if the matching service is not installed;
// otherwise the result is that of the service.
bool Refresh_GraphicData(TMehrSpurControl* Control, bool Video) {
    TCommandListmanager* M = ManagerOf(Control);
    TCustomCommand* command = M ? M->ActualCommand() : nullptr;
    if (!command) return false;
    return Video ? CallOr(VideoServices().RefreshVideoGraphicData, false, command)
                 : CallOr(AudioServices().RefreshAudioGraphicData, false, command);
}

// Fits the row count of each sub-track that uses channels to its commands and returns how many
// sub-tracks were changed, not how many rows were removed.
int Tracks_Channels_Cleanup(TMehrSpurControl* Control) {
    TCommandListmanager* M = ManagerOf(Control);
    if (!M) return 0;
    int changed = 0;
    for (int t = 0; t < Control->TrackCount(); ++t) {
        auto* track = dynamic_cast<TCustomSubTracksSpurControl*>(Control->GetTrackCtrl(t));
        TSubTrackSettings* settings = track ? track->SubTrackSettings() : nullptr;
        if (!settings) continue;
        bool trackChanged = false;
        for (int s = 0; s < settings->SubTracks_Total(); ++s) {
            // Sub-tracks without rows are left alone, whatever their command lists hold.
            if (settings->SubTrackChannelCount(s) <= 0) continue;
            const TCustomCommandClass* commandClass = settings->SubTrackCommandClass(s);
            if (!commandClass || !commandClass->UsesChannels()) continue;
            int used = 0;
            {
                // Held only while the list is read; the row count is set after it has been
                // released.
                TCommandAccess Access(M, false);
                // Channels count from 0: the rows up to and including the
                // highest one holding commands stay.
                TCommandList* list = M->GetCommandList(*commandClass, track->Address(), false);
                // With commands on channels 0 and 2 the highest channel is 2, so used becomes 3,
                // and a sub-track with 8 rows shrinks to 3. The unused row 1 in between stays.
                // Without commands used stays 0, and a negative highest channel still leaves one
                // row.
                if (list && list->CommandCount() > 0) used = std::max(0, list->MaxUsedChannelNrWithCommands()) + 1;
            }
            if (used == settings->SubTrackChannelCount(s)) continue;
            track->SetSubTrackChannelCount(s, used);
            trackChanged = true;
            ++changed;
        }
        // Repainted once per track, after all its sub-tracks are done, and only if a row count
        // changed.
        if (trackChanged) track->update();
    }
    return changed;
}

// DropPoint is in global screen coordinates. A list of only project and curve files is opened
// here; any other list goes to the track under the drop point.
void ProcessDroppedFiles(QWidget* Window, TMehrSpurControl* Control, const QStringList& FileNames,
                         const QPoint& DropPoint, const std::function<bool(const QString&)>& OpenProject) {
    if (FileNames.isEmpty()) return;
    const auto isCurve = [](const QString& Name) { return Name.endsWith(QStringLiteral(".crv"), Qt::CaseInsensitive); };
    // One other file is enough to send the whole list to the track. A project dropped together
    // with a wave file is therefore not opened here.
    bool onlyProjectsAndCurves = true;
    for (const QString& name : FileNames)
        if (!IsProjectFile(name, true) && !isCurve(name)) onlyProjectsAndCurves = false;
    if (onlyProjectsAndCurves) {
        bool projectOpened = false;
        for (const QString& name : FileNames) {
            if (isCurve(name)) {
                if (GlobalCurveManager) GlobalCurveManager->Get_Curve(name);
            } else if (OpenProject && OpenProject(name)) {
                projectOpened = true;
            }
        }
        // One opened project settles the drop. If there were only curves, or no project could be
        // opened, the list goes on to the track below, although the curves have already been
        // requested from the curve manager.
        if (projectOpened) return;
    }
    // Other files (or only curves): the track under the drop point takes the
    // whole list.
    TCommandListmanager* M = EditableManager(Control);
    if (!M || !Window) return;
    try {
        TCommandAccess Access(M, true);
        TCustomSpurControl* track = nullptr;
        // childAt may return a widget nested inside a track, so the loop climbs the parents until
        // it meets a track control. It stops at Window, and a drop beside all tracks ends without
        // effect.
        for (QWidget* w = Window->childAt(Window->mapFromGlobal(DropPoint)); w && w != Window; w = w->parentWidget())
            if ((track = dynamic_cast<TCustomSpurControl*>(w))) break;
        if (!track) return;
        // The files have to be stored first, because DragDropEvent is given only the position,
        // converted to the track's own coordinates.
        track->FDropFiles = FileNames;
        track->DragDropEvent(track->mapFromGlobal(DropPoint));
    } catch (const std::exception& E) {
        MainWindowHintText(QStringLiteral("TFormMehrspurEditor.ProcessDroppedFiles() exception: ") +
                           QString::fromUtf8(E.what()));
    }
}

// A single project file among the dragged files is enough to accept the drag.
// PageControl_DateienDragDrop then passes over the files that are not projects.
bool PageControl_DateienDragOver(const QStringList& FileNames) {
    return std::any_of(FileNames.begin(), FileNames.end(),
                       [](const QString& Name) { return IsProjectFile(Name, true); });
}

// Returns the number of projects that OpenProject reported as opened; a failed one does not stop
// the rest.
int PageControl_DateienDragDrop(const QStringList& FileNames, const std::function<bool(const QString&)>& OpenProject) {
    int opened = 0;
    for (const QString& name : FileNames)
        if (IsProjectFile(name, true) && OpenProject && OpenProject(name)) ++opened;
    return opened;
}

}  // namespace MainWindowEdit

namespace {

// The window owns the action. The object name makes it available to lookups such as WindowAction,
// and an empty key or hint is simply not set.
QAction* MakeEditAction(QWidget* Window, const char* Name, const QString& Caption, const QKeySequence& Key = {},
                        const QString& Hint = {}) {
    auto* A = new QAction(Caption, Window);
    A->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) {
        A->setShortcut(Key);
        A->setShortcutContext(Qt::WindowShortcut);
    }
    if (!Hint.isEmpty()) A->setStatusTip(Hint);
    // Adding the action to the window makes its shortcut work even if no menu or toolbar shows it.
    Window->addAction(A);
    return A;
}

}  // namespace

// Window becomes the parent and so owns this object as well as the actions. ActiveControl may be
// empty, in which case the handlers receive a null control.
TMainWindowEditActions::TMainWindowEditActions(QWidget* Window, std::function<TMehrSpurControl*()> ActiveControl)
    : QObject(Window), FActiveControl(std::move(ActiveControl)) {
    using namespace MainWindowEdit;
    // Evaluated on each trigger and not once here, so a handler works on the view that is active
    // at that moment.
    auto Control = [this] { return FActiveControl ? FActiveControl() : nullptr; };
    // Connects to triggered, which Qt emits on user activation but not on setChecked. Check marks
    // can therefore be updated from code without running the handler.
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

    Action_Edit_SaveAsMacro =
        MakeEditAction(Window, "Action_Edit_SaveAsMacro", QStringLiteral("Save selected commands as macro..."));
    Action_Edit_Refresh_Grphicdata_Audio =
        MakeEditAction(Window, "Action_Edit_Refresh_Grphicdata_Audio", QStringLiteral("Refresh audio graphicdata"));
    Action_Edit_Refresh_Grphicdata_Video =
        MakeEditAction(Window, "Action_Edit_Refresh_Grphicdata_Video", QStringLiteral("Refresh video graphicdata"));
    Action_Tracks_Channels_Cleanup =
        MakeEditAction(Window, "Action_Tracks_Channels_Cleanup", QStringLiteral("Unused Channels Cleanup"));
    Action_Tracks_Configure = MakeEditAction(Window, "Action_Tracks_Configure", QStringLiteral("Add / Remove..."));
    // The doubled ampersand appears as one in the menu; a single one would mark a mnemonic letter.
    Action_DragDrop_WM_DropFiles_Enabled =
        MakeEditAction(Window, "Action_DragDrop_WM_DropFiles_Enabled", QStringLiteral("Basic Drag&&Drop mode"));
    Action_DragDrop_WM_DropFiles_Enabled->setCheckable(true);
    Action_DragDrop_WM_DropFiles_Enabled->setChecked(DragDropUseWMDropFiles);
    Action_Edit_EditActualCommand = MakeEditAction(Window, "Action_Edit_EditActualCommand", QStringLiteral("Edit..."));
    Action_WRCommand_Splitatlocator =
        MakeEditAction(Window, "Action_WRCommand_Splitatlocator", QStringLiteral("Split at locator"));
    Action_WRCommand_AutoFadeDown =
        MakeEditAction(Window, "Action_WRCommand_AutoFadeDown", QStringLiteral("Auto volume reduction"));
    Action_LoadObject_Reload = MakeEditAction(Window, "Action_LoadObject_Reload", QStringLiteral("Reload object"));
    Action_LoadObject_RebuildImages =
        MakeEditAction(Window, "Action_LoadObject_RebuildImages", QStringLiteral("Rebuild image(s)"));
    Action_Tracks_ConfigureFromHeader =
        MakeEditAction(Window, "Action_Tracks_ConfigureFromHeader", QStringLiteral("Add / Remove tracks..."));

    // The handler below reads this member at each trigger, so a different way to ask for the name
    // can be assigned later.
    AskMacroFileName = [Window] {
        return QFileDialog::getSaveFileName(
            Window, QStringLiteral("Save a multitrack-macro..."), Path_Macros,
            MacroFileType.Descr + QStringLiteral(" (*") + MacroFileType.Ending + QStringLiteral(")"));
    };
    Bind(Action_Edit_SaveAsMacro, [this, Control] { SaveSelectedAsMacro(Control(), AskMacroFileName); });
    Bind(Action_Edit_Refresh_Grphicdata_Audio, [Control] { Refresh_GraphicData(Control(), false); });
    Bind(Action_Edit_Refresh_Grphicdata_Video, [Control] { Refresh_GraphicData(Control(), true); });
    Bind(Action_Tracks_Channels_Cleanup, [Control] { Tracks_Channels_Cleanup(Control()); });
    for (QAction* A : {Action_Tracks_Configure, Action_Tracks_ConfigureFromHeader})
        Bind(A, [] { CallIfSet(ToolWindowsServices().ConfigureTracks); });
    // Qt flips the check mark before it emits triggered, so isChecked already gives the newly
    // chosen mode.
    Bind(Action_DragDrop_WM_DropFiles_Enabled, [this] {
        // The action's check state is the program-wide mode; every window
        // takes files the new way.
        DragDropUseWMDropFiles = Action_DragDrop_WM_DropFiles_Enabled->isChecked();
        for (QWidget* W : QApplication::allWidgets())
            if (auto* Form = qobject_cast<TFormZELBaseClass*>(W)) Form->UpdateDragDropRegistration(true);
    });
    Bind(Action_Edit_EditActualCommand, [Control] { EditActualCommand(Control()); });
    Bind(Action_WRCommand_Splitatlocator, [Control] { SplitActualWaveCommandAtLocator(Control()); });
    Bind(Action_WRCommand_AutoFadeDown, [Control] { Edit_AutoFadeDown(Control()); });
    Bind(Action_LoadObject_Reload, [Control] { Reload_SelectedCommands(Control(), false); });
    Bind(Action_LoadObject_RebuildImages, [Control] { Reload_SelectedCommands(Control(), true); });
    // Has to follow the creation of the service actions, because it uses their pointers without a
    // null test.
    UpdateServiceActions();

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
    // A click on a checkable action flips its mark by itself, whatever ToolsWindows_Lock decides.
    // Both marks are therefore set again from the actual state afterwards.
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

// Makes the two actions act as a pair that mirrors Lock_ToolsWindows. When it is true, the lock
// action is checked and disabled, and the unlock action is unchecked and enabled, so only the
// change that is possible can be chosen.
void TMainWindowEditActions::UpdateToolsLockActions() {
    Action_Global_Tools_Lock->setChecked(Lock_ToolsWindows);
    Action_Global_Tools_Lock->setEnabled(!Lock_ToolsWindows);
    Action_Global_Tools_UnLock->setChecked(!Lock_ToolsWindows);
    Action_Global_Tools_UnLock->setEnabled(Lock_ToolsWindows);
}

// Takes a snapshot of which service slots are filled. The constructor calls it once, so it has to
// be called again when a service is installed or removed later.
void TMainWindowEditActions::UpdateServiceActions() {
    Action_Edit_Refresh_Grphicdata_Audio->setEnabled(bool(AudioServices().RefreshAudioGraphicData));
    Action_Edit_Refresh_Grphicdata_Video->setEnabled(bool(VideoServices().RefreshVideoGraphicData));
    Action_Tracks_Configure->setEnabled(bool(ToolWindowsServices().ConfigureTracks));
    Action_Tracks_ConfigureFromHeader->setEnabled(bool(ToolWindowsServices().ConfigureTracks));
    Action_LoadObject_Reload->setEnabled(bool(VisualTrackServices().ReloadCommand));
    Action_LoadObject_RebuildImages->setEnabled(bool(VisualTrackServices().ReloadCommand));
}

// The menu is a child of Field and is deleted with it. LocatorField may be null, but if given it
// must stay alive as long as the menu can be used, since the handlers keep the plain pointer.
QMenu* TMainWindowEditActions::CreateCopyAndPasteMenu(QLineEdit* Field, QLineEdit* LocatorField) {
    if (!Field) return nullptr;
    auto* menu = new QMenu(Field);
    menu->setObjectName(QStringLiteral("PopupMenu_CopyAndPaste_Anzeigen"));
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("MI_TEdit_CopyContent"));
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setObjectName(QStringLiteral("MI_TEdit_PasteContent"));
    QAction* locator = menu->addAction(QStringLiteral("Copy locatorposition"));
    locator->setObjectName(QStringLiteral("MI_TEdit_CopyLocatorposition"));
    // Decided anew at each opening, because the clipboard and the read-only state can change
    // between two openings.
    connect(menu, &QMenu::aboutToShow, Field, [=] {
        paste->setEnabled(!QApplication::clipboard()->text().isEmpty() && !Field->isReadOnly());
        locator->setEnabled(LocatorField && LocatorField != Field && !Field->isReadOnly());
    });
    connect(copy, &QAction::triggered, Field, [Field] {
        // QLineEdit copies only selected text, so everything is selected first. A selection the
        // user had made is gone afterwards.
        Field->selectAll();
        Field->copy();
        Field->deselect();
    });
    connect(paste, &QAction::triggered, Field, [Field] {
        if (!Field->isReadOnly()) Field->paste();
    });
    connect(locator, &QAction::triggered, Field, [Field, LocatorField] {
        // Checked again here because the enabled state dates from the moment the menu opened.
        if (!LocatorField || LocatorField == Field || Field->isReadOnly()) return;
        // Applied as if typed: the field's own handlers take the text.
        Field->setText(LocatorField->text());
        // Must come after setText, which resets the modified flag.
        Field->setModified(true);
        if (auto* stepping = qobject_cast<TMouseUpDownEdit*>(Field)) {
            // Set before the callback runs, so that OnChange already finds the contents marked as
            // changed.
            stepping->ContentsChanged = true;
            if (stepping->OnChange) stepping->OnChange(stepping);
        }
        // setText does not emit this signal, so it is sent by hand for handlers that take over the
        // value when editing ends.
        emit Field->editingFinished();
    });
    // Only with this policy does Qt emit customContextMenuRequested, and it replaces the standard
    // menu of the line edit. The signal gives the position in the field's coordinates, while popup
    // expects global ones.
    Field->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Field, &QWidget::customContextMenuRequested, menu,
            [menu, Field](const QPoint& Pos) { menu->popup(Field->mapToGlobal(Pos)); });
    return menu;
}

#include "moc_Form_MehrspurEditor_Edit.cpp"
