// The end of the program's life: the close requests, the close query of the
// main window and the ordered shutdown that runs when it closes, and the
// application commands of the Project, Edit and Help menus.

#include "mainwindow/Form_MehrspurEditor.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/MainWindow_ActionStates.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/WindowManager.h"
#include "platform/PlatformPower.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/ControlTrackServices.h"
#include "services/ExplorerServices.h"
#include "services/ExportServices.h"
#include "services/InstanceLinkServices.h"
#include "services/LanAdapterServices.h"
#include "services/MainWindowServices.h"
#include "services/MediaSourcesServices.h"
#include "services/SceneObjectsServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <functional>

// The flags follow one close attempt: RequestClose sets CloseRequested, TakeCloseRequest adds
// CloseRequestTaken, and ApplicationCloseQuery settles the rest. After a no all of them are false
// again; after a yes CloseRequested and CloseQueryConfirmed stay true.
std::atomic<bool> CloseRequested{false};
std::atomic<bool> CloseRequestTaken{false};
std::atomic<bool> CloseWithoutConfirmation{false};
std::atomic<bool> CloseQueryActive{false};
std::atomic<bool> CloseQueryConfirmed{false};

const QString TFormMehrspurEditor::ExitQuestionText = QStringLiteral("Really exit mirevo standard?");
const QString TFormMehrspurEditor::ExitQuestionCaption = QStringLiteral("Confirm closing software");

namespace {

// The exclusive command-access count raised for a scope.
struct TCloseExclusiveScope {
    // Raising in the constructor and lowering in the destructor keeps the count balanced on early
    // returns and exceptions too; the deleted copies prevent one raise from being lowered twice.
    // While it is held, the commands that ask ExclusiveCommandAccessCounter_IsActive, such as
    // ExitProgram, do nothing.
    TCloseExclusiveScope() { ExclusiveCommandAccessCounter_Change(true); }
    ~TCloseExclusiveScope() { ExclusiveCommandAccessCounter_Change(false); }
    TCloseExclusiveScope(const TCloseExclusiveScope&) = delete;
    TCloseExclusiveScope& operator=(const TCloseExclusiveScope&) = delete;
};

// One shutdown step between its two log lines.
void shutdownStep(const QString& Name, const std::function<void()>& Step) {
    // If Step throws, the DONE line is never written, so the log names the step at which the
    // shutdown stopped. The exception goes on to the handler of ApplicationFormClose.
    MainWindowHintText(QStringLiteral("Shutting down... (") + Name + QStringLiteral(")..."));
    // A service nobody has set arrives here as an empty function, and calling that would throw.
    // The step is then skipped, but both log lines still appear.
    if (Step) Step();
    MainWindowHintText(QStringLiteral("Shutting down... (") + Name + QStringLiteral(")...DONE"));
}

// A power or activation notice counts as a system message in progress.
struct TCloseSystemMessageScope {
    TCloseSystemMessageScope() { SystemMessageProcessingCounter_Change(true); }
    ~TCloseSystemMessageScope() { SystemMessageProcessingCounter_Change(false); }
    TCloseSystemMessageScope(const TCloseSystemMessageScope&) = delete;
    TCloseSystemMessageScope& operator=(const TCloseSystemMessageScope&) = delete;
};

// Power log lines begin with the date and time.
void powerLog(const QString& Text) {
    // No separator is added between the time and Text, so callers begin Text with a space.
    MainWindowHintText(FormatSettings.DateTimeToStr(QDateTime::currentDateTime()) + Text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

bool TFormMehrspurEditor::InNestedEventLoop() {
    // The program's own event loop is level 1, so a handler called from it sees 1 and anything
    // higher means a menu or dialog runs a loop on top. The modal tests also catch a dialog that
    // was shown modally without a loop of its own. loopLevel must be asked on the thread it
    // concerns, hence currentThread.
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr ||
           IsModalDialogShowing();
}

void TFormMehrspurEditor::RequestClose(bool WithoutConfirmation) {
    // This is stored before CloseRequested, so whoever sees the request also sees that the
    // question is to be skipped. A later call with false does not withdraw it; it lasts until a
    // close query ends with no.
    if (WithoutConfirmation) CloseWithoutConfirmation.store(true);
    CloseRequested.store(true);
}

bool TFormMehrspurEditor::TakeCloseRequest() {
    // A request made during the start-up waits for its end, one made while a
    // dialog or menu runs its own event loop waits until it has closed.
    if (!CloseRequested.load() || CloseRequestTaken.load() || !GlobalFinishedInitialization.load() ||
        InNestedEventLoop())
        return false;
    // Set before close(), because close() runs the close query at once and a no clears this flag
    // there. Set afterwards, it would stay true after a refusal and block every later request.
    CloseRequestTaken.store(true);
    close();
    // True means that a close was attempted. The window may still be open when the query said no.
    return true;
}

// ---------------------------------------------------------------------------
// Close query
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::ApplicationCloseQuery(QObject* /*Sender*/, bool& CanClose) {
    // Closing waits for the end of the start-up.
    if (!GlobalFinishedInitialization.load()) {
        // This refusal leaves the request flags alone, unlike a no further down.
        CanClose = false;
        return;
    }
    // Once a query has been accepted, ApplicationIsShuttingDown stays true, so a further close
    // event gets its yes here without a second question and without asking the projects again.
    if (ApplicationIsShuttingDown.load() || CloseQueryActive.load()) {
        CanClose = true;
        return;
    }
    CloseQueryActive.store(true);
    TCloseExclusiveScope exclusive;
    // Declared outside the try block, so the flag is cleared on every way out, the exception path
    // included. It is destroyed before the exclusive scope above it, so the flag falls first and
    // the count after it.
    const auto done = qScopeGuard([] { CloseQueryActive.store(false); });
    try {
        bool answer = false;
        // While a tab is being opened the answer is no without any question. The request is
        // dropped rather than postponed, since the refusal below clears the flags, and closing has
        // to be asked for again.
        if (FPass.SheetOpening) {
            answer = false;
        } else if (CloseWithoutConfirmation.load() || WindowsSessionEnding) {
            answer = true;
        } else {
            // Cancel is the default: a question nobody answers keeps the
            // program running.
            answer = TZELDialogWithTimeOut::MessageBox(ExitQuestionText, ExitQuestionCaption,
                                                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                                                       ExitQuestionTimeOutMS) == mrOk;
        }
        // Each open project may ask to save and may refuse.
        if (!CloseQueryConfirmed.load()) {
            CloseQueryConfirmed.store(true);
            // The loop condition tests answer again before each tab, so the first refusal ends the
            // round. With three tabs, when the second turns answer to false the third is never
            // asked. A no to the exit question means that no project is asked at all.
            for (int i = 0; answer && i < PageControl_Dateien->count(); ++i) {
                auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i));
                if (sheet && sheet->OnCloseQuery) sheet->OnCloseQuery(sheet, answer);
            }
        }
        // The one answer goes into all of these flags, so a refusal also takes back the
        // CloseQueryConfirmed set before the loop, and the next query asks the projects afresh.
        ApplicationFormClosed.store(answer);
        CloseQueryConfirmed.store(answer);
        CloseRequested.store(answer);
        MainFormCloseAccepted = answer;
        if (!answer) {
            // A later request may try again.
            CloseWithoutConfirmation.store(false);
            // RequestClose does not touch this flag, so without the reset here TakeCloseRequest
            // would ignore every request after a refused one.
            CloseRequestTaken.store(false);
        } else {
            // Set already here and not only in ApplicationFormClose, so that code running between
            // the query and the form's closing sees the decision. Nothing in this function takes
            // it back.
            ApplicationIsShuttingDown.store(true);
        }
        CanClose = answer;
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("ApplicationCloseQuery Exception: ") + QString::fromLocal8Bit(e.what()));
        CanClose = false;
    }
}

// ---------------------------------------------------------------------------
// Ordered shutdown
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::ApplicationFormClose(QObject* /*Sender*/, TCloseAction& Action) {
    // The flag is set before the work and not after it, because the steps below close tabs and
    // windows and could lead back here. A second call returns at once and leaves Action as the
    // caller set it.
    if (FFormClose_DONE) return;
    FFormClose_DONE = true;
    TCloseExclusiveScope exclusive;
    // The close query has normally set this already; repeating it covers a shutdown that did not
    // come through the query.
    ApplicationIsShuttingDown.store(true);
    QElapsedTimer took;
    took.start();
    // The projects have answered: the tabs close without asking again.
    for (int i = 0; i < PageControl_Dateien->count(); ++i)
        if (auto* sheet = qobject_cast<TDateiSheet*>(PageControl_Dateien->widget(i))) sheet->OnCloseQuery = nullptr;
    // An exception that reaches the handler ends the remaining steps, but the lines after the
    // handler still run. The window is therefore hidden and ApplicationFormClosed is set even
    // after a shutdown that broke off half way.
    try {
        // Playback ends first, before the projects and media managers it depends on are taken
        // down.
        Playback_Stop();

        MainWindowHintText(QStringLiteral("Shutting down... (Closing opened dialogs)..."));
        // The walk goes backwards, and value(i) yields an empty entry for an index that no longer
        // exists, so a shrinking list does no harm. deleteLater frees a dialog only when control
        // returns to an event loop, so a dialog whose code is still on the call stack is not
        // destroyed under it.
        if (GlobalDialogList)
            for (qsizetype i = GlobalDialogList->size() - 1; i >= 0; --i)
                if (QObject* dialog = GlobalDialogList->value(i).data()) dialog->deleteLater();

        // Saved while the tool windows still stand where the user left them; the steps below hide
        // them and detach the docked ones, after which their places could no longer be read.
        if (FWindowManager) FWindowManager->WindowManager_SaveWindowSettings(-1);
        // The appearance (style, shadows, theme colours) is kept for the next run.
        SaveStyleSettings();
        // No layout work from here on.
        WindowLayoutState.store(4);

        // The media managers are told of the shutdown while the projects are still open, and the
        // global one is released only near the end. Between the two steps the tabs close, so they
        // can still reach it while they go.
        shutdownStep(QStringLiteral("Prepare GlobalMEDIA manager"), [] {
            if (GlobalMediaManager) GlobalMediaManager->Before_ShutDown();
        });
        shutdownStep(QStringLiteral("Prepare streamingMEDIA manager"),
                     MediaSourcesServices().PrepareStreamingMediaManager);
        MainWindowHintText(QStringLiteral("Shutting down... (Closing opened projects)..."));
        // Writes the window's settings and closes every tab.
        FormWillBeClosed();
        // This step and the two cache steps run after FormWillBeClosed, that is with every tab
        // already asked to close.
        shutdownStep(QStringLiteral("Shutdown ZEL NET client"), InstanceLinkServices().ShutDownNETClient);
        shutdownStep(QStringLiteral("Saving explorer cache"), MainWindowServices().SaveExplorerCache);
        shutdownStep(QStringLiteral("Saving texture cache"), SceneObjectsServices().SaveTextureCache);

        // The list is walked twice on purpose. Every tool window gets its FormWillBeClosed before
        // the first one is hidden or detached, so each can still read its own and its neighbours'
        // state as the user left it.
        if (GlobalFormList) {
            for (qsizetype i = GlobalFormList->size() - 1; i >= 0; --i) {
                // A destroyed window leaves a null entry, and a form that is no tools window fails
                // the cast; both are skipped here. The second walk takes any widget, so such a
                // form is still hidden.
                auto* tool = qobject_cast<TFormZELToolsWindow*>(GlobalFormList->value(i).data());
                if (!tool) continue;
                // The caption is copied before the call, since FormWillBeClosed may change the
                // title or the window itself, and the closing log line should name the same window
                // as the opening one.
                const QString caption = tool->windowTitle();
                MainWindowHintText(QStringLiteral("Shutting down... (WillBeClosed: ") + caption +
                                   QStringLiteral(")..."));
                // Each window has its own handler, so one that fails is logged and the others
                // still get their turn. Without it the exception would reach the outer handler and
                // end the whole shutdown sequence.
                try {
                    tool->FormWillBeClosed();
                    MainWindowHintText(QStringLiteral("Shutting down... (WillBeClosed: ") + caption +
                                       QStringLiteral(")...OK"));
                } catch (const std::exception& e) {
                    MainWindowHintText(QStringLiteral("Shutting down... Exception in FormWillBeClosed(") + caption +
                                       QStringLiteral("): ") + QString::fromLocal8Bit(e.what()));
                }
            }
            for (qsizetype i = GlobalFormList->size() - 1; i >= 0; --i) {
                auto* form = qobject_cast<QWidget*>(GlobalFormList->value(i).data());
                // This window is left out because it is hidden through Action at the end.
                if (!form || form == this) continue;
                form->hide();
                // A docked form is the child of another widget and would be destroyed together
                // with it. It is made a window of its own, so that its lifetime no longer hangs on
                // that parent.
                if (!form->isWindow()) {
                    // The place on the screen has to be read before setParent, while the form
                    // still has its old parent. A form of 200 x 150 at (10, 20) inside a parent
                    // whose corner is at (300, 100) gives bounds at (310, 120) with the same size.
                    const QRect bounds(form->mapToGlobal(QPoint(0, 0)), form->size());
                    form->setParent(nullptr, form->windowFlags() | Qt::Window);
                    form->setGeometry(bounds);
                    // Hidden once more after the change of parent, so that the detached form does
                    // not flash up as a separate window.
                    form->hide();
                }
            }
            // The list holds guarded pointers and does not own the forms, so clearing it destroys
            // nothing. It only keeps later searches, such as the one in ShowFileInExplorer, from
            // finding forms that are going away.
            GlobalFormList->clear();
        }
        // Windows outside the list (a dormant one the user opened, such as
        // the instance-link server's) go as well: the program ends with its
        // last window.
        // Hiding a window can free others (its shadow): each is looked at
        // through a guard.
        QList<QPointer<QWidget>> windows;
        // All windows are collected into guarded pointers before the first one is hidden. Walking
        // Qt's plain pointers directly could reach a window that the hiding of an earlier one has
        // already freed.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this) windows.append(window);
        for (const QPointer<QWidget>& window : windows)
            if (window && window->isVisible()) window->hide();

        // The managers are let go last, after the tabs have closed and the windows that could
        // still call them are hidden.
        shutdownStep(QStringLiteral("Releasing global media manager"), TransportServices().ReleaseMediaManager);
        shutdownStep(QStringLiteral("Releasing ZEL NET adapter manager"),
                     LanAdapterServices().ReleaseNETAdapterManager);
        shutdownStep(QStringLiteral("Releasing remote commands manager"),
                     ControlTrackServices().ReleaseRemoteCommandsManager);
        MainWindowHintText(QStringLiteral("Shutting down... good bye... tschuess... nearly done now [Took ") +
                           IntToStrDots(took.elapsed()) + QStringLiteral("ms until now]..."));
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("ApplicationFormClose() Exception: ") + QString::fromLocal8Bit(e.what()));
    }
    // The start-up frees the window after the event loop.
    Action = caHide;
    ApplicationFormClosed.store(true);
}

// ---------------------------------------------------------------------------
// Application commands
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::CreateApplicationActions() {
    // The new action is a child of the window and is destroyed with it. The object name is the
    // member's own name, so code that looks an action up by name depends on the two staying equal.
    // With an empty Hint Qt shows the caption as the tool tip.
    const auto make = [this](const char* Name, const QString& Caption, const QString& Hint,
                             const QKeySequence& Keys = {}) {
        auto* action = new QAction(Caption, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(Hint);
        if (!Keys.isEmpty()) action->setShortcut(Keys);
        // Adding the action to the window itself makes its shortcut work even when no menu
        // contains it, which matters because the menus below are optional.
        addAction(action);
        return action;
    };
    Action_Project_Exit = make("Action_Project_Exit", QStringLiteral("Exit"), QStringLiteral("Shutdown program"));
    Action_Edit_Undo = make("Action_Edit_Undo", QStringLiteral("Undo"), QStringLiteral("Undo the last editing"),
                            QKeySequence(Qt::CTRL | Qt::Key_Z));
    Action_Edit_Redo = make("Action_Edit_Redo", QStringLiteral("Redo"), QStringLiteral("Redo: 'Undo the last undo'"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Action_Edit_ClearUndoRedo = make("Action_Edit_ClearUndoRedo", QStringLiteral("Clear undo/redo steps"),
                                     QStringLiteral("Clear all undo/redo steps"));
    Action_Project_UpdateFiles =
        make("Action_Project_UpdateFiles", QStringLiteral("Update files"),
             QStringLiteral("Scan for changed files and update them"), QKeySequence(Qt::CTRL | Qt::Key_U));
    Action_Project_GlobalSettings =
        make("Action_Project_GlobalSettings", QStringLiteral("Global settings..."), QString());
    Action_AboutTarvix2 =
        make("Action_AboutTarvix2", QStringLiteral("About..."), QStringLiteral("Display program infos"));
    Action_Project_Export_WavetracksAsWaveFile =
        make("Action_Project_Export_WavetracksAsWaveFile", QStringLiteral("WAVE export..."), QString());
    Action_Project_Export_ProjectAsAVIfile = make("Action_Project_Export_ProjectAsAVIfile",
                                                  QStringLiteral("Export to audio-/video file [Legacy]..."), QString());
    Action_Project_Export_AudioVideoFile =
        make("Action_Project_Export_AudioVideoFile", QStringLiteral("Export to audio-/video file..."), QString());
    Action_Project_Export_CopyProject =
        make("Action_Project_Export_CopyProject", QStringLiteral("Copy project..."), QString());
    Action_Project_ShowProjectInExplorer =
        make("Action_Project_ShowProjectInExplorer", QStringLiteral("Show project in explorer"), QString());
    Action_Help_WebSite =
        make("Action_Help_WebSite", QStringLiteral("Website..."), QStringLiteral("Opens the website"));
    Action_Help_OnlineDocumentation = make("Action_Help_OnlineDocumentation", QStringLiteral("Online documentation..."),
                                           QStringLiteral("Opens the online documentation"));
    // The lambdas drop the checked argument of triggered as well as any return value. With this as
    // context object the connections end with the window.
    connect(Action_Project_GlobalSettings, &QAction::triggered, this, [this] { CallDialog_GlobalSettings(); });
    connect(Action_AboutTarvix2, &QAction::triggered, this, [this] { AboutTarvix2(); });
    connect(Action_Project_Export_WavetracksAsWaveFile, &QAction::triggered, this, [this] { Project_Export_WAVE(); });
    connect(Action_Project_Export_ProjectAsAVIfile, &QAction::triggered, this, [this] { Project_Export_AVI(); });
    connect(Action_Project_Export_AudioVideoFile, &QAction::triggered, this,
            [this] { Project_Export_AudioVideoFile(); });
    connect(Action_Project_Export_CopyProject, &QAction::triggered, this, [this] { Project_Export_CopyProject(); });
    connect(Action_Project_ShowProjectInExplorer, &QAction::triggered, this,
            [this] { Project_ShowProjectInExplorer(); });
    // The address is read when the action is triggered, not when it is connected, so one loaded or
    // changed later is used without connecting again.
    connect(Action_Help_WebSite, &QAction::triggered, this, [this] { OpenWebPageOrGuide(WebSite_URL); });
    connect(Action_Help_OnlineDocumentation, &QAction::triggered, this,
            [this] { OpenWebPageOrGuide(OnlineDocumentation_URL); });
    connect(Action_Project_Exit, &QAction::triggered, this, [this] { ExitProgram(); });
    connect(Action_Edit_Undo, &QAction::triggered, this, [this] { Edit_Undo(); });
    connect(Action_Edit_Redo, &QAction::triggered, this, [this] { Edit_Redo(); });
    connect(Action_Edit_ClearUndoRedo, &QAction::triggered, this, [this] { Edit_ClearUndoRedo(); });
    // The main pass scans for changed files at once.
    connect(Action_Project_UpdateFiles, &QAction::triggered, this,
            [this] { FPass.Needs_AfterApplicationActivateProcessing.store(true); });

    // Every insert goes in front of the same former first entry, so the calls appear in the order
    // they are written: Undo, Redo, Clear, separator, then the old entries. In an empty menu first
    // is null and Qt appends instead.
    if (MI_Main_Edit) {
        QAction* first = MI_Main_Edit->actions().value(0);
        MI_Main_Edit->insertAction(first, Action_Edit_Undo);
        MI_Main_Edit->insertAction(first, Action_Edit_Redo);
        MI_Main_Edit->insertAction(first, Action_Edit_ClearUndoRedo);
        MI_Main_Edit->insertSeparator(first);
    }
    if (MI_Main_Project) {
        MI_Main_Project->addAction(Action_Project_GlobalSettings);
        MI_Main_Project->addSeparator();
        QMenu* exportMenu = MI_Main_Project->addMenu(QStringLiteral("Export"));
        exportMenu->setObjectName(QStringLiteral("MI_Project_Export"));
        for (QAction* action : {Action_Project_Export_WavetracksAsWaveFile, Action_Project_Export_ProjectAsAVIfile,
                                Action_Project_Export_AudioVideoFile, Action_Project_Export_CopyProject})
            exportMenu->addAction(action);
        MI_Main_Project->addAction(Action_Project_ShowProjectInExplorer);
        MI_Main_Project->addAction(Action_Project_UpdateFiles);
        MI_Main_Project->addSeparator();
        MI_Main_Project->addAction(Action_Project_Exit);
    }
    // The Help menu is found by its object name, so the menus have to be built before this method
    // runs. Without a match the actions still exist but appear in no menu.
    if (QMenu* help = findChild<QMenu*>(QStringLiteral("MI_Main_Help"))) {
        help->addAction(Action_Help_WebSite);
        help->addAction(Action_Help_OnlineDocumentation);
        help->addSeparator();
        help->addAction(Action_AboutTarvix2);
    }
    // Has to come last: the method uses the help actions without a null test, so they must exist
    // by now. It gives the new actions a correct state before the first status pass.
    UpdateApplicationActionStates();
}

void TFormMehrspurEditor::ExitProgram() {
    // The close query and the shutdown both hold this count, so choosing Exit while either of them
    // runs does not start a second close.
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    close();
}

void TFormMehrspurEditor::CallDialog_GlobalSettings() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    CallIfSet(MainWindowServices().ShowGlobalSettings, QString());
}

void TFormMehrspurEditor::AboutTarvix2() { AboutDialog_Create()->Execute(); }

void TFormMehrspurEditor::Project_Export_WAVE() {
    const TExportServices& services = ExportServices();
    TMehrSpurControl* control = ActiveMehrSpurControl();
    // Both conditions are tested before playback is touched, so an export that cannot start does
    // not interrupt what is playing. The legacy export below keeps the same order.
    if (!control || !services.ExportWave) return;
    Playback_Stop();
    services.ExportWave(control);
}

void TFormMehrspurEditor::Project_Export_AVI() {
    const TExportServices& services = ExportServices();
    TMehrSpurControl* control = ActiveMehrSpurControl();
    if (!control || !services.ExportLegacyAudioVideo) return;
    Playback_Stop();
    services.ExportLegacyAudioVideo(control);
}

void TFormMehrspurEditor::Project_Export_AudioVideoFile() {
    const TExportServices& services = ExportServices();
    TMehrSpurControl* control = ActiveMehrSpurControl();
    if (!control || !services.ExportAudioVideo) return;
    // This export only pauses, and only a playing transport; a stopped or paused one keeps its
    // status.
    if (GlobalMediaManager && GlobalMediaManager->Status() == msPlaying) Playback_Pause();
    services.ExportAudioVideo(control);
}

void TFormMehrspurEditor::Project_Export_CopyProject() {
    const TExportServices& services = ExportServices();
    TMehrSpurControl* control = ActiveMehrSpurControl();
    // Copying needs a project at rest, so it is refused during an exclusive command-list access
    // and, in the next line, while something is loading. Playback is neither stopped nor paused
    // for it.
    if (!control || !services.CopyProject || ExclusiveCommandAccessCounter_IsActive()) return;
    if (GlobalMediaManager && GlobalMediaManager->IsLoading()) return;
    services.CopyProject(control);
}

void TFormMehrspurEditor::Project_ShowProjectInExplorer() {
    // Each link may be missing: without a tab there is no control, and a control may have no
    // project. A project without a file name is turned away in ShowFileInExplorer.
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (project) ShowFileInExplorer(project->ProjektDateiName());
}

void TFormMehrspurEditor::ShowFileInExplorer(const QString& FileName) {
    const TExplorerServices& services = ExplorerServices();
    // Tested before the window search, so the explorer is not brought to the front when there is
    // nothing to show in it.
    if (FileName.isEmpty() || !services.ExplorerOpenLocation) return;
    // The explorer window comes forward; an active one stays as it is.
    if (FWindowManager && GlobalFormList)
        for (const QPointer<QObject>& entry : *GlobalFormList)
            if (auto* form = qobject_cast<QWidget*>(entry.data());
                form && form->objectName() == QLatin1String("FormExplorer")) {
                FWindowManager->Activate_AForm(form, false, false);
                break;
            }
    // Runs whether or not a form named FormExplorer was found above; activating the window is only
    // an addition.
    services.ExplorerOpenLocation(FileName);
}

bool TFormMehrspurEditor::IsWebPageUrl(const QString& Url) {
    // Strict parsing rejects malformed text instead of repairing it. A bare host name fails for
    // want of a scheme, a local file address fails on its scheme, and an http address without a
    // host fails on the last test. Blanks around the address are allowed.
    const QUrl url(Url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool TFormMehrspurEditor::OpenWebPage(const QString& Url) {
    if (!IsWebPageUrl(Url)) {
        MainWindowHintText(QStringLiteral("Web page not opened, no http(s) address: ") + Url);
        return false;
    }
    // Parsed with the same trimming and mode as in IsWebPageUrl, so exactly the address that was
    // checked is opened. True means that the desktop accepted the request, not that the page has
    // loaded.
    return QDesktopServices::openUrl(QUrl(Url.trimmed(), QUrl::StrictMode));
}

void TFormMehrspurEditor::UpdateApplicationActionStates() {
    // The status pass's rules for these actions (always, or with a project)
    // narrowed to what can be reached.
    const TExplorerServices& services = ExplorerServices();
    const TExportServices& exports = ExportServices();
    TMehrSpurControl* control = ActiveMehrSpurControl();
    // A control alone is not enough, as a tab may have no project behind it; the actions offered
    // below need both.
    const bool project = control && control->MehrSpurProjektPtr();
    SetActionAvailable(Action_Project_GlobalSettings, bool(MainWindowServices().ShowGlobalSettings));
    // The status pass enables these with a project and leaves them disabled
    // while their provider is missing: both owners of the enabled state
    // agree, so that it does not flip twice a pass.
    const auto offer = [project](QAction* Action, bool Provided) {
        SetActionAvailable(Action, Provided);
        if (Provided) Action->setEnabled(project);
    };
    offer(Action_Project_Export_WavetracksAsWaveFile, bool(exports.ExportWave));
    offer(Action_Project_Export_ProjectAsAVIfile, bool(exports.ExportLegacyAudioVideo));
    offer(Action_Project_Export_AudioVideoFile, bool(exports.ExportAudioVideo));
    offer(Action_Project_Export_CopyProject, bool(exports.CopyProject));
    offer(Action_Project_ShowProjectInExplorer, bool(services.ExplorerOpenLocation));
    // The addresses are parsed again only when they changed.
    const auto webPage = [](const QString& Url, QString& Last, bool& LastResult) {
        // A null Last marks an address that was never parsed. It needs a test of its own because
        // Qt treats a null and an empty string as equal, so the comparison alone would miss the
        // first call with an unset address.
        if (Url != Last || Last.isNull()) {
            Last = Url.isNull() ? QStringLiteral("") : Url;
            LastResult = IsWebPageUrl(Url);
        }
        return LastResult;
    };
    // These are static, so each address keeps its last text and result from one pass to the next.
    // Text and result belong together: passing the pair of one address for the other would mix up
    // their answers.
    static QString lastWebSite, lastDocumentation;
    static bool webSiteOk = false, documentationOk = false;
    const bool guide = !UserGuide_FileName.isEmpty();
    // Enabled under the same condition under which OpenWebPageOrGuide has something to open: a
    // usable address or the local guide.
    Action_Help_WebSite->setEnabled(webPage(WebSite_URL, lastWebSite, webSiteOk) || guide);
    Action_Help_OnlineDocumentation->setEnabled(webPage(OnlineDocumentation_URL, lastDocumentation, documentationOk) ||
                                                guide);
}

namespace {

// The active project's undo history, when undo and redo may run.
TUndo_Manager* undoManagerForStep(TFormMehrspurEditor* Window) {
    // While something loads there is no undo history to work on, so a step cannot change a project
    // that is only half built. Null also stands for no tab, no project or no history, and the
    // callers then do nothing.
    if (GlobalMediaManager && GlobalMediaManager->IsLoading()) return nullptr;
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    return project ? project->UndoManager() : nullptr;
}

// An open command editor dialog stops its transfer while the step is
// restored and shows its command again afterwards.
void undoRedoBracketingEditor(const std::function<void()>& Step) {
    const TCommandEditorServices& editors = CommandEditorServices();
    CallIfSet(editors.BeforeUndoRedo);
    // The guard runs AfterUndoRedo even when Step throws, so an editor that stopped its transfer
    // is always told to go on.
    const auto after = qScopeGuard([&editors] { CallIfSet(editors.AfterUndoRedo); });
    Step();
}

}  // namespace

void TFormMehrspurEditor::Edit_Undo() {
    // Without a history the editor is not bracketed either. The captured pointer is used only
    // during this call, since the step runs before the function returns.
    if (TUndo_Manager* undo = undoManagerForStep(this)) undoRedoBracketingEditor([undo] { undo->Undo(1); });
}

void TFormMehrspurEditor::Edit_Redo() {
    if (TUndo_Manager* undo = undoManagerForStep(this)) undoRedoBracketingEditor([undo] { undo->Redo(1); });
}

void TFormMehrspurEditor::Edit_ClearUndoRedo() {
    // Unlike Undo and Redo, this gives way to an exclusive command-list access and does not ask
    // whether something is loading.
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (project && project->UndoManager()) project->UndoManager()->Reset();
}

// ---------------------------------------------------------------------------
// Power and activation
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::AttachPowerWatch(TPowerSuspendWatch* Watch) {
    if (!Watch) return;
    // Call this once for a given Watch. Connections to lambdas add up, and a second PowerResume
    // for the same wake-up would find the suspended flag already cleared and log a problem.
    connect(Watch, &TPowerSuspendWatch::Suspending, this, [this] { PowerSuspend(); });
    connect(Watch, &TPowerSuspendWatch::Resumed, this, [this] { PowerResume(); });
}

void TFormMehrspurEditor::PowerSuspend() {
    TCloseSystemMessageScope scope;
    powerLog(QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND)..."));
    // A repeated suspend notice must not overwrite the remembered status. With a playing transport
    // the first notice stores msPlaying and stops it; without the flag test a second one would
    // store msStopped, and the wake-up would leave playback stopped.
    if (TGlobalMediaManager* transport = GlobalMediaManager; transport && !transport->WM_POWERBROADCAST_Suspended) {
        // The status to return to; the stop below keeps it, as the flag is
        // already set.
        transport->WM_POWERBROADCAST_Suspended_mStatus.store(transport->Status());
        transport->WM_POWERBROADCAST_Suspended.store(true);
        transport->NextStartPlaybackTime_Reset();
        // A stopped transport needs no change, and a closed one must not be turned into a stopped
        // one.
        if (transport->Status() != msStopped && transport->Status() != msClosed) transport->SetStatus(msStopped);
    }
    powerLog(QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND).Done"));
}

void TFormMehrspurEditor::PowerResume() {
    TCloseSystemMessageScope scope;
    powerLog(QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)"));
    TGlobalMediaManager* transport = GlobalMediaManager;
    if (!transport) return;
    // exchange reads and clears the flag in one step, so one suspend is answered by one resume
    // only.
    if (transport->WM_POWERBROADCAST_Suspended.exchange(false)) {
        // A transport that played before the sleep is stopped now, so msPlaying differs from its
        // status and is set again. One that was stopped matches and is left alone.
        const TMediaStatus status = transport->WM_POWERBROADCAST_Suspended_mStatus.load();
        // A closed transport stays closed; stopped needs no change.
        if (status != msClosed && status != transport->Status()) transport->SetStatus(status);
        powerLog(QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC).Done (Status: ") + MediaStatusName(status) +
                 QStringLiteral(")"));
    } else {
        // Reached when no suspend was recorded: there is no status to return to, so the transport
        // is not touched.
        powerLog(
            QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC): Problem resuming, staying in stopped state"));
    }
}

void TFormMehrspurEditor::ApplicationActivateChanged(bool Active) {
    TCloseSystemMessageScope scope;
    // The change is only logged here, with the system message count raised meanwhile.
    MainWindowHintText(Active ? QStringLiteral("Message: Application activate...")
                              : QStringLiteral("Message: Application inactivate..."));
}

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------

bool IsHelpDocument(const QString& FileName) {
    const QFileInfo info(FileName);
    // Missing files and folders fail isFile. Executable files are refused whatever their
    // extension, since the desktop's handler might run them instead of showing them.
    if (FileName.isEmpty() || !info.isFile() || info.isExecutable()) return false;
    static const QStringList documents = {QStringLiteral("pdf"),  QStringLiteral("html"), QStringLiteral("htm"),
                                          QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("odt"),
                                          QStringLiteral("epub"), QStringLiteral("chm")};
    // Only the part after the last dot counts, in any case: Manual.PDF is accepted, while
    // manual.pdf.sh is judged by sh and refused.
    return documents.contains(info.suffix().toLower());
}

namespace {

// Help that cannot be shown says why: in the log, in the status line and in
// a box that closes by itself.
bool HelpNotShown(const QString& Why) {
    // The result is always false, so a caller can report the reason and return its own failure in
    // one statement.
    MainWindowHintText(QStringLiteral("Help: ") + Why);
    SetTempHint(QStringLiteral("Help: ") + Why);
    // Without a message box service CallOr yields the given mrOk and no box appears; the answer is
    // not used either way.
    CallOr(WindowLayerServices().MessageBox, int(mrOk), Why, QStringLiteral("Help"), MB_OK | MB_ICONASTERISK,
           MessageBoxTimeOutMS);
    return false;
}

}  // namespace

QString ShippedUserGuideFileName() {
    // Needs an existing application object for the program's folder. The window calls this once,
    // as the initial value of UserGuide_FileName, so a guide that is added while the program runs
    // is not noticed.
    const QString guide = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZEL Guide/index.html"));
    return QFileInfo::exists(guide) ? guide : QString();
}

bool TFormMehrspurEditor::OpenWebPageOrGuide(const QString& Url) {
    // A usable address wins over the guide. With neither, OpenWebPage is still called, because it
    // logs the unusable address and returns false.
    if (IsWebPageUrl(Url) || UserGuide_FileName.isEmpty()) return OpenWebPage(Url);
    // The guide was found when the window was created but may have gone since, so it is checked
    // again before opening. The path is made absolute because a relative one would give the
    // desktop an incomplete file address.
    if (IsHelpDocument(UserGuide_FileName) &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(UserGuide_FileName).absoluteFilePath())))
        return true;
    return HelpNotShown(QStringLiteral("The user guide could not be opened: ") + UserGuide_FileName);
}

bool TFormMehrspurEditor::Action_Call_HelpExecute() {
    // The order is help file, online documentation, user guide, message. The substitutes count
    // only when no help file is set: one that is set but unusable is reported below and not
    // silently replaced.
    if (Help_FileName.isEmpty()) {
        // Without a local help file the online documentation, or else the
        // user guide shipped with the program, stands in.
        if (IsWebPageUrl(OnlineDocumentation_URL)) {
            // When a valid address fails to open, that is reported and the user guide is not
            // tried.
            if (OpenWebPage(OnlineDocumentation_URL)) return true;
            return HelpNotShown(QStringLiteral("The online documentation could not be opened: ") +
                                OnlineDocumentation_URL);
        }
        // The empty address sends OpenWebPageOrGuide straight to its guide branch. The test for a
        // guide has to come first, as without one that call would try the empty address as a web
        // page.
        if (!UserGuide_FileName.isEmpty()) return OpenWebPageOrGuide(QString());
        return HelpNotShown(QStringLiteral("No help file is set up on this machine."));
    }
    if (!IsHelpDocument(Help_FileName))
        return HelpNotShown(QStringLiteral("The help file is missing or no document: ") + Help_FileName);
    // openUrl returns false when the desktop could not hand the file to a program, which leads to
    // the message below.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Help_FileName).absoluteFilePath()))) return true;
    return HelpNotShown(QStringLiteral("No program here opens the help file: ") + Help_FileName);
}
