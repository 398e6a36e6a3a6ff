#pragma once
// The main editor window: one tab per open project, each holding the
// multitrack control that owns the project. Only the active tab is attached
// to the transport. The window owns the main processing pass, the keyboard
// dispatcher and the output toggle actions, keeps its settings in the global
// INI (section "FormMehrspurEditor", "Global Settings" and
// "Project-history") and offers the project, playback and screen menus.
//
// Opening, switching and closing tabs run inside a quiet bracket
// (AccessProjectSheet_Begin / _End): the exclusive command-list access count
// is raised, the transport is stopped with its status saved, the output and
// the audio engine are shut down; the outermost end restores all of it.
//
// Main thread only.

#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_Editor.h"
#include "mainwindow/MainPass.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QColorDialog;
class QMenu;
class QMenuBar;
class QLabel;
class TKeyDispatcher;
class TMehrSpurControl;
class TMehrSpurProjekt;
class TOutputToggleActions;
class TMainWindowTransport;
class TMainWindowStatusArea;
class TMainWindowScreen;
class TWindowManager;
class TMainWindowStatusPass;
class TMainWindowEditActions;
class TMainWindowView;
class TMainWindowSelection;
class TMainWindowModes;
class TPowerSuspendWatch;
class TToolAreaScrollBox;
class TMainWindowMenus;
class TMainWindowTrayMenu;

// The pattern chosen with filter entry Index (1-based) of a save dialog's
// filter text applied to FileName: the text after the Index-th "|*." from its
// "." up to the next "|" replaces the extension when it begins with ".".
// Entry 1 and patterns without a plain extension leave FileName unchanged.
QString ApplySaveFilterExtension(const QString& Filter, int Index, const QString& FileName);

// ---- close requests and the ordered shutdown (Form_MehrspurEditor_Close) ----
// Someone asked the program to close (session end, remote exit commands, the
// instance link, termination signals); the main window's idle pass closes it
// once (CloseRequestTaken). CloseWithoutConfirmation skips the exit question
// (the projects are still asked). A close query that says no clears all
// three. CloseQueryActive: a close query runs; CloseQueryConfirmed: the
// projects' close query has run and said yes.
extern std::atomic<bool> CloseRequested;
extern std::atomic<bool> CloseRequestTaken;
extern std::atomic<bool> CloseWithoutConfirmation;
extern std::atomic<bool> CloseQueryActive;
extern std::atomic<bool> CloseQueryConfirmed;

// A help file the desktop may open: an existing, not executable document
// (pdf, html, htm, txt, md, odt, epub, chm).
bool IsHelpDocument(const QString& FileName);
// The user guide shipped beside the program ("ZEL Guide/index.html" in its
// folder); empty when it is not there.
QString ShippedUserGuideFileName();

// The smallest size of the main window; its bars and texts never ask for more.
inline constexpr QSize MainWindowMinimumSize(480, 320);

class TUnseenWindowPaints;

class TFormMehrspurEditor : public TForm_Editor {
    Q_OBJECT

public:
    explicit TFormMehrspurEditor(QWidget* AOwner = nullptr);
    ~TFormMehrspurEditor() override;

    // The program's main window while one exists.
    static TFormMehrspurEditor* Instance();

    // ---- start-up and shutdown ---------------------------------------------
    // Reads the stored settings (also run by the first show).
    void LoadStoredSettings();
    // Called once after every window exists: names and handlers of the
    // actions, the window caption.
    void Initialize_AfterStartup();
    // Draws the window's combo boxes once off screen, ahead of the first
    // project's first paint.
    void PrepareComboBoxPaints();
    // Draws, once off screen, one of each kind of widget a project's tab
    // brings that the window has none of before its first project: the
    // tracks' header buttons, the zoom bar and a level meter's caption.
    void PrepareTrackPaints();
    // Writes the stored settings and closes every tab.
    void FormWillBeClosed() override;
    // Writes the stored settings only.
    void SaveStoredSettings();

    // ---- project tabs ------------------------------------------------------
    // The active tab's multitrack control; false (and null) without one.
    bool AssignedMehrSpurControl(TMehrSpurControl*& Control);
    TMehrSpurControl* ActiveMehrSpurControl();
    TMehrSpurControl* MehrSpurControlOfSheet(QWidget* Sheet) const;
    // The quiet bracket; nested calls only count.
    bool AccessProjectSheet_Begin(bool Force);
    void AccessProjectSheet_End();
    int AccessProjectSheet_AccessCounter() const { return FAccessProjectSheet_AccessCounter.load(); }
    // Opens FileName into a new tab (loading the file when LoadData); null
    // when it was not opened (no tab is left behind then).
    TDateiSheet* Sheet_Open(const QString& FileName) override;
    TDateiSheet* Sheet_Open(const QString& FileName, bool LoadData);
    bool Close_ActiveSheet() override;
    bool Close_AllSheets() override;
    void Verbinde() override;
    // Opens a project by name through the list of open projects (or selects
    // its tab); true when it is open afterwards.
    bool OpenProjectFile(const QString& FileName);
    // Closes the tab of FileName; true when it was closed.
    bool CloseProjectFile(const QString& FileName);
    // The tab switch is allowed (refused while the transport plays).
    bool PageControl_DateienChanging();
    // Makes tab Index active when the switch is allowed.
    bool SwitchToSheet(int Index);
    // Project and curve files open as tabs and curves; other files go to the
    // track under the drop point (global coordinates).
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;

    // ---- project actions ---------------------------------------------------
    void Project_Open();
    // Opens the project chosen in the open dialog; a new name typed without
    // a project extension gets the program's own.
    void Project_OpenChosen(const QString& Chosen);
    bool Project_Save();
    void Project_SaveAs();
    // The save-as work after the dialog: FilterIndex as the dialog's entry.
    bool Project_SaveAsFile(const QString& FileName, int FilterIndex);
    void Project_SaveWithUndoReset();
    void Project_Close();
    void Project_CloseAll();
    // The filter text of the project open and save dialogs.
    static QString ProjectDialogFilter();

    // ---- playback actions --------------------------------------------------
    void Playback_Start();
    void Playback_Pause();
    void Playback_Stop();
    void Playback_StartPause();

    // ---- close query and ordered shutdown ---------------------------------
    static const QString ExitQuestionText;
    static const QString ExitQuestionCaption;
    // The exit question closes itself after this time with "Cancel".
    static constexpr int ExitQuestionTimeOutMS = 10000;
    // Asks for a close from the idle pass (TakeCloseRequest).
    void RequestClose(bool WithoutConfirmation);
    // Closes the window when a close was requested and not yet taken.
    bool TakeCloseRequest();
    // A dialog, message box or menu runs its own event loop.
    static bool InNestedEventLoop();
    void ApplicationCloseQuery(QObject* Sender, bool& CanClose);
    void ApplicationFormClose(QObject* Sender, TCloseAction& Action);
    bool FormCloseDone() const { return FFormClose_DONE; }
    // Opens the help file with the desktop's handler when it is a document.
    bool Action_Call_HelpExecute();
    QAction* Action_Call_Help = nullptr;

    // ---- application commands (Form_MehrspurEditor_Close) -----------------
    // Creates the actions below and adds them to the menus.
    void CreateApplicationActions();
    // Closes the window unless an exclusive command-list access runs.
    void ExitProgram();
    // One step back or forth on the active project's undo history; nothing
    // while a project or macro loads or without a project.
    void Edit_Undo();
    void Edit_Redo();
    // Deletes the active project's undo history.
    void Edit_ClearUndoRedo();
    QAction* Action_Project_Exit = nullptr;
    QAction* Action_Edit_Undo = nullptr;
    QAction* Action_Edit_Redo = nullptr;
    QAction* Action_Edit_ClearUndoRedo = nullptr;
    QAction* Action_Project_UpdateFiles = nullptr;
    // The dialogs, exports and web pages (see TMainWindowServices, TExportServices).
    void CallDialog_GlobalSettings();
    void AboutTarvix2();
    void Project_Export_WAVE();
    void Project_Export_AVI();
    void Project_Export_AudioVideoFile();
    void Project_Export_CopyProject();
    void Project_ShowProjectInExplorer();
    // Activates the explorer window and lets it show FileName's location;
    // nothing for an empty name.
    void ShowFileInExplorer(const QString& FileName);
    // Opens Url in the default browser when it is an http(s) address.
    static bool IsWebPageUrl(const QString& Url);
    bool OpenWebPage(const QString& Url);
    // Disables the actions whose service is unset, that need a project tab
    // without one, or whose web address is not usable; run after the status
    // pass.
    void UpdateApplicationActionStates();
    QAction* Action_Project_GlobalSettings = nullptr;
    QAction* Action_AboutTarvix2 = nullptr;
    QAction* Action_Project_Export_WavetracksAsWaveFile = nullptr;
    QAction* Action_Project_Export_ProjectAsAVIfile = nullptr;
    QAction* Action_Project_Export_AudioVideoFile = nullptr;
    QAction* Action_Project_Export_CopyProject = nullptr;
    QAction* Action_Project_ShowProjectInExplorer = nullptr;
    QAction* Action_Help_WebSite = nullptr;
    QAction* Action_Help_OnlineDocumentation = nullptr;
    // The web pages of the Help menu ("Global Settings"); without an address
    // both open the user guide, and are disabled only without either.
    QString WebSite_URL;
    QString OnlineDocumentation_URL;
    QString UserGuide_FileName = ShippedUserGuideFileName();
    // Opens Url when it is set, else the user guide.
    bool OpenWebPageOrGuide(const QString& Url);

    // ---- power and activation (Form_MehrspurEditor_Close) -----------------
    // The system goes to sleep: the transport remembers its status and stops.
    void PowerSuspend();
    // The system woke up: the transport returns to the remembered status.
    void PowerResume();
    // Suspend and resume announced by Watch reach PowerSuspend / PowerResume.
    void AttachPowerWatch(TPowerSuspendWatch* Watch);
    // The program became the active application (or stopped being it).
    void ApplicationActivateChanged(bool Active);

    // ---- window layouts ----------------------------------------------------
    TWindowManager* WindowManager() const { return FWindowManager; }
    // Whether any of the window shows on the screen (not hidden, minimised
    // or covered whole).
    bool SeenOnScreen() const;
    TUnseenWindowPaints* UnseenPaints() const { return FUnseenPaints; }
    QMenu* MI_Main_Windows = nullptr;

    // ---- settings ----------------------------------------------------------
    TMainProcessingPass& MainPass() { return FPass; }
    TKeyDispatcher* KeyDispatcher() const { return FKeyDispatcher; }
    TOutputToggleActions* OutputToggleActions() const { return FOutputToggles; }
    TMainWindowTransport* Transport() const { return FTransport; }
    TMainWindowStatusArea* StatusArea() const { return FStatusArea; }
    TMainWindowScreen* Screen() const { return FScreen; }
    // The edit commands and the two locks (Form_MehrspurEditor_Edit).
    TMainWindowEditActions* EditActions() const { return FEditActions; }
    // The status displays and action states (MainWindow_StatusPass).
    TMainWindowStatusPass* StatusPass() const { return FStatusPass.get(); }
    // The timeline view, selection and edit-mode commands.
    TMainWindowView* View() const { return FView; }
    TMainWindowSelection* Selection() const { return FSelection; }
    TMainWindowModes* Modes() const { return FModes; }
    // The roll-up tool panels of the upper tool area (MainWindow_ToolPanels).
    TToolAreaScrollBox* ToolPanels() const { return FToolPanels; }
    // The context menus, caption-bar menus, submenus and the history.
    TMainWindowMenus* Menus() const { return FMenus; }
    // The tray icon's menu (MainWindow_TrayMenu).
    TMainWindowTrayMenu* TrayMenu() const { return FTrayMenu; }
    // The program-wide colour dialog, made on first use and owned by the
    // window; the colour panels of every window open it.
    QColorDialog* ProgramColorDialog();
    // Adds FileName as the newest entry of the project history (oldest
    // first, at most 10) and rebuilds the history menus.
    void AddToProjectHistory(const QString& FileName);
    QMenu* MI_Main_Edit = nullptr;
    QMenu* MI_Main_Tracks = nullptr;
    QMenu* MI_Main_Modes = nullptr;
    QStringList ProjectHistoryList;
    QString Project_FileName;
    QString Macro_FileName;
    QString Help_FileName;
    int InsertValuesMode = 0;

    // The window's share of the main pass: the title and the check marks.
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // The title suffix of the active project.
    void ModifyTitel(QString& Title);

    QMenuBar* MainMenu = nullptr;
    QMenu* MI_Main_Project = nullptr;
    QMenu* MI_Main_Playback = nullptr;
    QMenu* MI_Main_Screen = nullptr;
    QAction* Action_Project_Open = nullptr;
    QAction* Action_Project_Save = nullptr;
    QAction* Action_Project_SaveAs = nullptr;
    QAction* Action_Project_SaveWithUndoReset = nullptr;
    QAction* Action_Project_Close = nullptr;
    QAction* Action_Project_CloseAll = nullptr;
    QAction* Action_Playback_StartPause = nullptr;
    QAction* Action_Playback_Start = nullptr;
    QAction* Action_Playback_Pause = nullptr;
    QAction* Action_Playback_Stop = nullptr;
    QWidget* TabSheet_NoProjectLoaded = nullptr;
    QLabel* Label_VersionInfo = nullptr;

    // Time stamps of the check for commands queued by a second instance
    // after a tab was opened.
    int64_t CheckRegistryForApplicationCommandsBaseTime = 0;
    int64_t CheckRegistryForApplicationCommandsNextTime = 0;
    bool Closing_AllSheets = false;

protected:
    void FormCreate(QObject* Sender) override;
    // The close query (ApplicationCloseQuery) and the ordered shutdown
    // (ApplicationFormClose); the tabs close in the shutdown without asking
    // again.
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The stored check states of the mode actions (part of LoadStoredSettings).
    void LoadModeCheckStates();
    void CreateActions();
    void CreateMenus();
    // Builds the actions of the registered extensions into the main menu.
    void InstallExtensionActions(QMenu* HelpMenu);
    void CreateStatusPass();
    // The control's display events: edit mode, area, locator and the
    // locator dragged with the mouse.
    void AttachStatusEvents(TMehrSpurControl* Control);
    void AttachProjectEvents(TMehrSpurControl* Control, TDateiSheet* Sheet);
    void ShowPlaceholder(bool Show);
    void DiscardRemainingSheets();
    bool ProjectActionAllowed() const;

    TMainProcessingPass FPass;
    // The sheet last asked about in MehrSpurControlOfSheet, its control and
    // the change counter of the objects below the sheet at that time.
    mutable QPointer<QWidget> FControlSheet;
    mutable QPointer<TMehrSpurControl> FSheetControl;
    mutable uint64_t FControlSheetGeneration = 0;
    TKeyDispatcher* FKeyDispatcher = nullptr;
    TOutputToggleActions* FOutputToggles = nullptr;
    TMainWindowTransport* FTransport = nullptr;
    TMainWindowStatusArea* FStatusArea = nullptr;
    TMainWindowScreen* FScreen = nullptr;
    TMainWindowEditActions* FEditActions = nullptr;
    TMainWindowView* FView = nullptr;
    TMainWindowSelection* FSelection = nullptr;
    TMainWindowModes* FModes = nullptr;
    TMainWindowMenus* FMenus = nullptr;
    TMainWindowTrayMenu* FTrayMenu = nullptr;
    TWindowManager* FWindowManager = nullptr;
    // Holds the window's paints back while the X server shows none of it.
    TUnseenWindowPaints* FUnseenPaints = nullptr;
    TToolAreaScrollBox* FToolPanels = nullptr;
    QColorDialog* FProgramColorDialog = nullptr;
    bool FFormClose_DONE = false;
    std::unique_ptr<TMainWindowStatusPass> FStatusPass;
    std::atomic<int> FAccessProjectSheet_AccessCounter{0};
    TMediaStatus FAccessProjectSheet_mStatus = msPaused;
    bool FSettingsLoaded = false;
};
