// The project tabs of the main window: the quiet bracket, opening,
// connecting, switching and closing tabs, and the project actions.
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "mainwindow/MainWindow_TreeWatch.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"
#include "services/ControlTrackServices.h"
#include "services/ExplorerServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

// The play position follows the locator of the connected tab.
void MoveTransportToLocator(TMehrSpurControl* Control) {
    if (!GlobalMediaManager || !Control) return;
    GlobalMediaManager->SetPlayPosition(Control->Locator());
}

}  // namespace

// ---------------------------------------------------------------------------
// The active tab
// ---------------------------------------------------------------------------

TMehrSpurControl* TFormMehrspurEditor::MehrSpurControlOfSheet(QWidget* Sheet) const {
    if (!Sheet) return nullptr;
    // Asked several times a pass: the sheet's children are searched again
    // only once objects came below it or went.
    const uint64_t generation = ObjectTreeGeneration(Sheet);
    if (FControlSheet == Sheet && FControlSheetGeneration == generation) return FSheetControl.data();
    TMehrSpurControl* found = nullptr;
    const QList<QWidget*> children = Sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend() && !found; ++it)
        found = dynamic_cast<TMehrSpurControl*>(*it);
    FControlSheet = Sheet;
    FSheetControl = found;
    FControlSheetGeneration = generation;
    return found;
}

TMehrSpurControl* TFormMehrspurEditor::ActiveMehrSpurControl() {
    return MehrSpurControlOfSheet(PageControl_Dateien->currentWidget());
}

bool TFormMehrspurEditor::AssignedMehrSpurControl(TMehrSpurControl*& Control) {
    Control = ActiveMehrSpurControl();
    return Control != nullptr;
}

// ---------------------------------------------------------------------------
// The quiet bracket
// ---------------------------------------------------------------------------

bool TFormMehrspurEditor::AccessProjectSheet_Begin(bool Force) {
    if (!Force && ApplicationIsShuttingDown.load()) return false;
    if (FAccessProjectSheet_AccessCounter.fetch_add(1) > 0) return true;
    ExclusiveCommandAccessCounter_Change(true);
    if (TGlobalMediaManager* transport = GlobalMediaManager) {
        FAccessProjectSheet_mStatus = transport->Status();
        transport->SetStatus(msStopped);
        CallIfSet(VisualOutputServices().UnloadSceneObjects);
        CallIfSet(AudioServices().StopWavePlayers);
        transport->AudioEngineGlobalDeInit();
        transport->SetUpdateDevices(false);
    } else {
        FAccessProjectSheet_mStatus = msPaused;
    }
    CallIfSet(AudioServices().LivePlayersKeepStopped, true);
    CallIfSet(ExplorerServices().ExplorerUpdating, false);
    return true;
}

void TFormMehrspurEditor::AccessProjectSheet_End() {
    const int left = FAccessProjectSheet_AccessCounter.fetch_sub(1) - 1;
    if (left > 0) return;
    if (left < 0) {
        // An end without its begin changes nothing.
        FAccessProjectSheet_AccessCounter.store(0);
        return;
    }
    TGlobalMediaManager* const transport = GlobalMediaManager;
    if (!ApplicationIsShuttingDown.load()) {
        if (transport) {
            if (TMehrSpurControl* control = ActiveMehrSpurControl()) {
                if (IProjektSettingsObject* settings = control->ProjektSettingsObject()) settings->Activate(false);
                MoveTransportToLocator(control);
            }
            // The audio engine lists the system's endpoints while the devices
            // are refreshed: its re-initialisation comes right after.
            transport->PrepareAudioEngineReInit();
            transport->SetUpdateDevices(true);
            // The sheet's windows are repainted from the event loop right
            // after this: the reinit does not draw them first (the repaint of
            // a large project's tracks would hold up the end of an open).
            transport->AudioEngineGlobalReInit(msStopped, false);
            CallIfSet(AudioServices().RestartWavePlayers);
            CallIfSet(VisualOutputServices().AllowSceneObjectLoading);
            transport->SetStatus(FAccessProjectSheet_mStatus);
        }
        CallIfSet(ControlTrackServices().CommanderRefresh);
        CallIfSet(ExplorerServices().ExplorerUpdating, true);
    }
    // The counts are given back also while the program shuts down, so that
    // nothing waits for them; the engines stay down then.
    if (ApplicationIsShuttingDown.load() && transport) transport->SetUpdateDevices(true);
    ExclusiveCommandAccessCounter_Change(false);
    CallIfSet(AudioServices().LivePlayersKeepStopped, false);
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

TDateiSheet* TFormMehrspurEditor::Sheet_Open(const QString& FileName) { return Sheet_Open(FileName, true); }

void TFormMehrspurEditor::AttachProjectEvents(TMehrSpurControl* Control, TDateiSheet* Sheet) {
    TMehrSpurProjekt* project = Control->MehrSpurProjektPtr();
    // A tab being opened gets its caption once the open is done: the project
    // is marked modified and back while it is read (tracks added, settings
    // read), and each caption set lays the tab row out anew.
    project->OnFileDirtyChanged = [this](TMehrSpurProjekt*) {
        if (!FPass.SheetOpening) DisplayTitel(this);
    };
    project->EvProjectSaved = [this](const QString& Name) { AddToProjectHistory(Name); };
    AttachStatusEvents(Control);
    QPointer<TMehrSpurControl> guarded(Control);
    Sheet->OnCloseQuery = [guarded](QObject*, bool& CanClose) {
        if (guarded && guarded->MehrSpurProjektPtr()) guarded->MehrSpurProjektPtr()->CloseQuery(CanClose);
    };
}

TDateiSheet* TFormMehrspurEditor::Sheet_Open(const QString& FileName, bool LoadData) {
    if (ApplicationIsShuttingDown.load()) return nullptr;
    FPass.SheetOpening = true;
    // A new tab's page and its multitrack control are made before the quiet
    // bracket begins: their widgets change nothing the outputs show, and
    // the render thread captures a freeze the open asked for meanwhile. The
    // bracket waits for that capture before it unloads the scene's objects.
    // A tab of the file that is open already is selected inside the bracket
    // (the switch connects its project).
    const bool newTab = !IsSheet_Open(FileName);
    TDateiSheet* sheet = nullptr;
    TMehrSpurControl* control = nullptr;
    if (newTab) {
        ShowPlaceholder(false);
        sheet = TForm_Editor::Sheet_Open(FileName);
        if (!sheet) {
            FPass.SheetOpening = false;
            ShowPlaceholder(PageControl_Dateien->count() == 0);
            return nullptr;
        }
        control = new TMehrSpurControl(sheet);
    }
    CallIfSet(VisualOutputServices().WaitForGlobalFreezeScreen);
    if (!AccessProjectSheet_Begin(false)) {
        FPass.SheetOpening = false;
        // The control goes with its tab.
        if (sheet) Sheet_Close(FileName);
        ShowPlaceholder(PageControl_Dateien->count() == 0);
        return nullptr;
    }
    TDateiSheet* result = nullptr;
    QPointer<TMehrSpurControl> opened;
    const auto done = qScopeGuard([this, &opened] {
        CheckRegistryForApplicationCommandsBaseTime = GlobalGetTickCount();
        CheckRegistryForApplicationCommandsNextTime = 2000;
        FPass.SheetOpening = false;
        AccessProjectSheet_End();
        // The new tab is drawn whole once, with what the open asked of its
        // tracks and the locator's window: the idle pass behind the first
        // paint does not draw the tracks and headers again.
        if (opened) {
            opened->Invalidate_TracksWhole();
            if (FPass.NeedsRefreshLocatorWindow.exchange(false)) opened->UpdateNoInputsWindows(3);
            // The locator's field is filled for the first paint: the pass's
            // locator change then finds it showing its text and leaves it
            // (filled there, the field was painted a second time).
            if (isVisible() && opened == ActiveMehrSpurControl())
                FStatusPass->LocatorAnzeige(GatherLocatorStatus(opened));
        }
    });
    if (!sheet) {
        ShowPlaceholder(false);
        TForm_Editor::Sheet_Open(FileName);
        ShowPlaceholder(PageControl_Dateien->count() == 0);
        return nullptr;
    }
    control->SetMehrSpurProjekt(std::make_unique<TMehrSpurProjekt>(GlobalMehrspurProjektDateiManager));
    TMehrSpurProjekt* project = control->MehrSpurProjektPtr();
    project->SetProjektDateiName(FileName);
    AttachProjectEvents(control, sheet);
    if (GlobalMediaManager) {
        GlobalMediaManager->IgnoreAspectRatioNextIdleAction.store(10000);
        control->CopyFromGMM();
        GlobalMediaManager->AssignMehrSpurControl(control);
    }
    control->LayoutInOwner();

    if (LoadData && project->OpenProjekt(control)) {
        Verbinde();
        control->SetLocator(0);
        if (GlobalMediaManager) GlobalMediaManager->SetPlayPosition(0);
        // The tracks' captions follow the locator: taken now, the first
        // drawing of the tab already shows them (the idle pass would
        // otherwise draw the headers a second time, laid out anew).
        control->DisplayTracksStatus();
        DisplayTitel(this);
        Project_FileName = project->ProjektDateiName();
        AddToProjectHistory(Project_FileName);
        result = sheet;
        opened = control;
    } else {
        // Nothing may keep the tab: the project's own close query is not
        // asked for a project that never opened.
        sheet->OnCloseQuery = nullptr;
        Close_ActiveSheet();
        ShowPlaceholder(PageControl_Dateien->count() == 0);
    }
    if (GlobalMediaManager) GlobalMediaManager->IgnoreAspectRatioNextIdleAction.store(0);
    return result;
}

bool TFormMehrspurEditor::OpenProjectFile(const QString& FileName) {
    if (!GlobalMehrspurProjektDateiManager) return false;
    return GlobalMehrspurProjektDateiManager->Get_MehrSpurProjektDatei(FileName, false, false, false) != nullptr;
}

bool TFormMehrspurEditor::CloseProjectFile(const QString& FileName) {
    if (!IsSheet_Open(FileName)) return false;
    if (!SelectDatei(FileName)) return false;
    return Close_ActiveSheet();
}

// ---------------------------------------------------------------------------
// Connecting and switching
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::Verbinde() {
    if (!AccessProjectSheet_Begin(false)) return;
    const auto leave = qScopeGuard([this] { AccessProjectSheet_End(); });
    TMehrSpurControl* control = ActiveMehrSpurControl();
    if (!control) {
        if (GlobalMediaManager) GlobalMediaManager->AssignMehrSpurControl(nullptr);
        return;
    }
    TMehrSpurProjekt* project = control->MehrSpurProjektPtr();
    const QString name = project ? project->ProjektDateiName() : QString();
    MainWindowHintText(QStringLiteral("Activating project [") + name + QStringLiteral("]..."));
    if (!ApplicationIsShuttingDown.load() && GlobalMediaManager) {
        const bool attachedAgain = GlobalMediaManager->MehrSpurControl() != control;
        GlobalMediaManager->AssignMehrSpurControl(control);
        if (IProjektSettingsObject* settings = control->ProjektSettingsObject()) settings->Activate(false);
        // A tab attached again gives its tracks' selection and the object it
        // had selected back to the output (another tab's may be set there,
        // and the settings just applied hold the devices' flags of the
        // tab's last copy).
        if (attachedAgain && GlobalMediaManager->MehrSpurControl() == control) control->UpdateSelectedTracksToDevices();
        control->CopyFromGMM();
        MoveTransportToLocator(control);
        control->SetLocator(control->Locator());
        FPass.oldPlayposition = -1;
        FPass.NeedsRefreshLocatorWindow.store(true);
        control->MainVolumeChanged_Notification();
    }
    MainWindowHintText(QStringLiteral("Activating project [") + name + QStringLiteral("]...OK"));
}

bool TFormMehrspurEditor::PageControl_DateienChanging() {
    if (GlobalMediaManager && GlobalMediaManager->Status() == msPlaying) return false;
    if (!ApplicationFormClosed.load()) {
        if (TMehrSpurControl* control = ActiveMehrSpurControl()) control->CopyFromGMM();
        FPass.CheckForFreezeScreen();
    }
    return true;
}

bool TFormMehrspurEditor::SwitchToSheet(int Index) {
    if (Index < 0 || Index >= PageControl_Dateien->count()) return false;
    if (Index == PageControl_Dateien->currentIndex()) return true;
    if (!PageControl_DateienChanging()) return false;
    // The page control's change handler connects the new tab.
    PageControl_Dateien->setCurrentIndex(Index);
    return true;
}

bool TFormMehrspurEditor::eventFilter(QObject* Watched, QEvent* Event) {
    // The page control's own tab keys (Ctrl+Tab, Ctrl+PageUp/Down).
    if (Watched == PageControl_Dateien && Event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(Event)->modifiers() & Qt::ControlModifier)) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        const bool tabKey =
            key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        if (tabKey && !PageControl_DateienChanging()) return true;
    }
    if (Watched == PageControl_Dateien->tabBar()) {
        const QEvent::Type type = Event->type();
        const bool switching = type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress ||
                               type == QEvent::MouseButtonDblClick;
        // A refused switch goes no further.
        if (switching && GlobalMediaManager && GlobalMediaManager->Status() == msPlaying) return true;
        if (type == QEvent::MouseButtonPress) PageControl_DateienChanging();
    }
    return TForm_Editor::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

bool TFormMehrspurEditor::Close_ActiveSheet() {
    if (!ActiveMehrSpurControl()) {
        const bool closed = TForm_Editor::Close_ActiveSheet();
        ShowPlaceholder(PageControl_Dateien->count() == 0);
        return closed;
    }
    QString name;
    bool closed = false;
    {
        AccessProjectSheet_Begin(true);
        const auto leave = qScopeGuard([this] { AccessProjectSheet_End(); });
        if (!ApplicationFormClosed.load()) {
            TMehrSpurProjekt* project = ActiveMehrSpurControl()->MehrSpurProjektPtr();
            name = project ? project->ProjektDateiName() : QString();
        }
        MainWindowHintText(QStringLiteral("Closing project [") + name + QStringLiteral("]..."));
        // The project's close query first; the transport then lets go of the
        // control before the tab frees it.
        auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->currentWidget());
        bool canClose = true;
        if (sheet && sheet->OnCloseQuery) sheet->OnCloseQuery(sheet, canClose);
        if (canClose) {
            if (sheet) sheet->OnCloseQuery = nullptr;
            // An editor dialog must not outlive the commands it shows.
            CallIfSet(CommandEditorServices().CloseOpenCommandEditor);
            if (GlobalMediaManager && GlobalMediaManager->MehrSpurControl() == ActiveMehrSpurControl())
                GlobalMediaManager->AssignMehrSpurControl(nullptr);
            closed = TForm_Editor::Close_ActiveSheet();
        }
        if (closed) {
            Verbinde();
            if (!ApplicationFormClosed.load() && !Closing_AllSheets) CallIfSet(VisualOutputServices().FreeUnusedImages);
            // Linked clients close their copy too (not when the program ends).
            if (!ApplicationFormClosed.load() && !name.isEmpty())
                CallIfSet(InstanceLinkServices().SendCloseProjectToClients, name);
        }
        ShowPlaceholder(PageControl_Dateien->count() == 0);
    }
    MainWindowHintText((closed ? QStringLiteral("Closing project OK [") : QStringLiteral("Closing project FAILED [")) +
                       name + QLatin1Char(']'));
    return closed;
}

bool TFormMehrspurEditor::Close_AllSheets() {
    Closing_AllSheets = true;
    const auto done = qScopeGuard([this] { Closing_AllSheets = false; });
    bool result = true;
    while (result && PageControl_Dateien->count() > 0) result = Close_ActiveSheet();
    return result;
}

// ---------------------------------------------------------------------------
// Project actions
// ---------------------------------------------------------------------------

bool TFormMehrspurEditor::ProjectActionAllowed() const {
    if (ExclusiveCommandAccessCounter_IsActive()) return false;
    return !GlobalMediaManager || !GlobalMediaManager->IsBusyLoadingOrSaving();
}

QString TFormMehrspurEditor::ProjectDialogFilter() {
    QStringList all;
    QStringList entries;
    for (const TFileTypeDescr& type : FileTypeTable) {
        if (!type.Attributes.Contains(ftaIsProject) || type.Attributes.Contains(ftaIsBackup)) continue;
        all << QStringLiteral("*") + type.Ending;
        entries << type.Descr + QStringLiteral(" (*") + type.Ending + QStringLiteral(")|*") + type.Ending;
    }
    const QString pattern = all.join(QLatin1Char(';'));
    QString filter = QStringLiteral("Project files (") + pattern + QStringLiteral(")|") + pattern;
    for (const QString& entry : entries) filter += QLatin1Char('|') + entry;
    return filter;
}

namespace {

// The "description|pattern" pairs as file-dialog name filters.
QStringList DialogNameFilters(const QString& Filter) {
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts.at(i);
        const qsizetype open = description.indexOf(QLatin1Char('('));
        if (open >= 0) description.truncate(open);
        result << description.trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

// Where the project file dialogs start: at Name when it names a file in an
// existing folder, else in the projects folder (under Name's own file name).
QString ProjectDialogStart(const QString& Name) {
    const QFileInfo info(Name);
    if (!Name.isEmpty() && info.isAbsolute() && info.absoluteDir().exists()) return Name;
    const QString file = info.fileName();
    return file.isEmpty() ? Path_Projects : QDir(Path_Projects).filePath(file);
}

}  // namespace

void TFormMehrspurEditor::Project_Open() {
    if (!ProjectActionAllowed() || !isVisible()) return;
    QString chosen;
    // A name that does not exist yet opens a new project.
    const QString start = ProjectDialogStart(QFileInfo::exists(Project_FileName) ? Project_FileName : QString());
    chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Open a multitrack project..."), start,
                                          DialogNameFilters(ProjectDialogFilter()).join(QStringLiteral(";;")), nullptr,
                                          QFileDialog::DontConfirmOverwrite);
    Project_OpenChosen(chosen);
}

namespace {

// A name typed without a project extension gets the program's own, so the
// file opens as a project again.
QString WithProjectEnding(const QString& FileName) {
    if (FileName.endsWith(ProjectFileType.Ending, Qt::CaseInsensitive) || IsProjectFile(FileName, true))
        return FileName;
    return FileName + ProjectFileType.Ending;
}

}  // namespace

void TFormMehrspurEditor::Project_OpenChosen(const QString& Chosen) {
    if (Chosen.isEmpty() || !GlobalMehrspurProjektDateiManager) return;
    // An existing file opens by its own name.
    const QString name = QFileInfo::exists(Chosen) ? Chosen : WithProjectEnding(Chosen);
    GlobalMehrspurProjektDateiManager->Get_MehrSpurProjektDatei(name, false, true, false);
}

bool TFormMehrspurEditor::Project_Save() {
    const bool renaming = GlobalMediaManager && GlobalMediaManager->IsProjectRenaming();
    if (!renaming && GlobalMediaManager && GlobalMediaManager->IsBusyLoadingOrSaving()) return false;
    if (ExclusiveCommandAccessCounter_IsActive()) return false;
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (!project) return false;
    const bool saved = project->SaveProjekt(control);
    DisplayTitel(this);
    Project_FileName = project->ProjektDateiName();
    return saved;
}

void TFormMehrspurEditor::Project_SaveAs() {
    if (!ProjectActionAllowed() || !ActiveMehrSpurControl()) return;
    TMehrSpurProjekt* project = ActiveMehrSpurControl()->MehrSpurProjektPtr();
    if (!project) return;
    const QString filter = ProjectDialogFilter();
    const QStringList names = DialogNameFilters(filter);
    QString chosenFilter = names.value(0);
    QString chosen;
    chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save project as..."),
                                          ProjectDialogStart(project->ProjektDateiName()),
                                          names.join(QStringLiteral(";;")), &chosenFilter);
    if (chosen.isEmpty()) return;
    Project_SaveAsFile(chosen, int(names.indexOf(chosenFilter)) + 1);
}

bool TFormMehrspurEditor::Project_SaveAsFile(const QString& FileName, int FilterIndex) {
    if (!ProjectActionAllowed()) return false;
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (!project) return false;
    if (GlobalMediaManager) GlobalMediaManager->SetIsProjectRenaming(true);
    const auto renamed = qScopeGuard([] {
        if (GlobalMediaManager) GlobalMediaManager->SetIsProjectRenaming(false);
    });
    const QString target = WithProjectEnding(ApplySaveFilterExtension(ProjectDialogFilter(), FilterIndex, FileName));
    if (!project->RenameProjekt(target)) return false;
    return Project_Save();
}

void TFormMehrspurEditor::Project_SaveWithUndoReset() {
    if (GlobalMediaManager && GlobalMediaManager->IsLoading()) return;
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (project && !ExclusiveCommandAccessCounter_IsActive()) project->UndoManager()->Reset();
    Project_Save();
}

void TFormMehrspurEditor::Project_Close() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    if (GlobalMediaManager && (GlobalMediaManager->IsProjectLoading() || GlobalMediaManager->IsMacroLoading.load()))
        return;
    Close_ActiveSheet();
}

void TFormMehrspurEditor::Project_CloseAll() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    if (GlobalMediaManager && (GlobalMediaManager->IsProjectLoading() || GlobalMediaManager->IsMacroLoading.load()))
        return;
    Close_AllSheets();
}

// ---------------------------------------------------------------------------
// Playback actions
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::Playback_Start() { FTransport->Global_StartPlaying(nullptr); }

void TFormMehrspurEditor::Playback_Pause() { FTransport->Global_PausePlaying(nullptr); }

void TFormMehrspurEditor::Playback_Stop() { FTransport->Global_StopPlaying(nullptr); }

void TFormMehrspurEditor::Playback_StartPause() { FTransport->StartPause(nullptr); }
