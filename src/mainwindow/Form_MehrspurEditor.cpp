#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/MainWindow_Shortcuts.h"
#include "mainwindow/ProjektSettings_DLG.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "foundation/forms/ScrollZoomBereichBar.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "mainwindow/MainWindow_TrayMenu.h"
#include "mainwindow/MainWindow_UnseenPaints.h"
#include "mainwindow/OutputToggleActions.h"
#include "mainwindow/WindowManager.h"
#include "project/MehrSpurProjekt.h"
#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QPointer<TFormMehrspurEditor> g_mainEditorWindow;

// The locator field's mouse: start, pause and the digit dragging act on the
// media manager's transport and play position.
void InstallLocatorFieldMouse(QLineEdit* Field) {
    if (!Field) return;
    auto* mouse = new TLocatorFieldMouse(Field);
    mouse->IsPlaying = [] { return GlobalMediaManager && GlobalMediaManager->Status() == msPlaying; };
    mouse->StartPlaying = [] {
        if (TFormMehrspurEditor* window = g_mainEditorWindow) window->Playback_Start();
    };
    mouse->PausePlaying = [] {
        if (TFormMehrspurEditor* window = g_mainEditorWindow) window->Playback_Pause();
    };
    mouse->ParseTime = [](const QString& Text, int64_t& Position) {
        return GlobalMediaManager &&
               GlobalTimeStrToPosition(Position, GlobalMediaManager->SToPosition(1), Text.trimmed());
    };
    mouse->Position = [] { return GlobalMediaManager ? GlobalMediaManager->PlayPosition() : int64_t(0); };
    mouse->SetPosition = [](int64_t Position) {
        if (GlobalMediaManager) GlobalMediaManager->SetPlayPosition(Position);
    };
}

const QString cFormSection = QStringLiteral("FormMehrspurEditor");
const QString cGlobalSettingsSection = QStringLiteral("Global Settings");
const QString cHistorySection = QStringLiteral("Project-history");
const QString cPlayfromCheckedKey = QStringLiteral("Action_Modes_smPlayfromPosition_StayStationary_Checked");

QAction* MakeEditorAction(QObject* Parent, const char* Name, const QString& Caption,
                          const QKeySequence& Shortcut = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Shortcut.isEmpty()) action->setShortcut(Shortcut);
    return action;
}

// An integer setting limited to First..Last; a value outside gives Default.
int ReadRange(const QString& Key, int Default, int First, int Last) {
    const int value = GlobalIni_ReadInteger(cFormSection, Key, Default);
    return value < First || value > Last ? Default : value;
}

}  // namespace

QString ApplySaveFilterExtension(const QString& Filter, int Index, const QString& FileName) {
    if (Index <= 1) return FileName;
    const QString marker = QStringLiteral("|*.");
    qsizetype at = -1;
    for (int i = 0; i < Index; ++i) {
        at = Filter.indexOf(marker, at + 1);
        if (at < 0) return FileName;
    }
    const qsizetype from = at + 2;  // the "."
    const qsizetype end = Filter.indexOf(QLatin1Char('|'), from);
    const QString pattern = Filter.mid(from, end < 0 ? -1 : end - from);
    // Only a plain extension replaces the chosen one (no list, no wildcard).
    if (!pattern.startsWith(QLatin1Char('.')) || pattern.contains(QLatin1Char(';')) ||
        pattern.contains(QLatin1Char('*')))
        return FileName;
    const qsizetype slash = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash ? FileName.left(dot) : FileName;
    return base + pattern;
}

void TFormMehrspurEditor::AddToProjectHistory(const QString& FileName) {
    if (FMenus)
        FMenus->AddToProjectHistory(FileName);
    else
        AddToProjectHistoryList(ProjectHistoryList, FileName);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TFormMehrspurEditor::TFormMehrspurEditor(QWidget* AOwner) : TForm_Editor(AOwner), FPass(this) {
    MainWindowHintText(QStringLiteral("Creating Multitrack-Editor..."));
    setObjectName(QStringLiteral("FormMehrspurEditor"));
    setWindowTitle(GetApplicationTitleText());
    g_mainEditorWindow = this;
    GlobalMainEditorForm = this;
    Panel_BaseContent->setEnabled(true);

    // The empty page shown while no project is open.
    TabSheet_NoProjectLoaded = new QWidget(Panel_EditorBase);
    TabSheet_NoProjectLoaded->setObjectName(QStringLiteral("TabSheet_NoProjectLoaded"));
    // It takes the room the project tabs take, so the bars below keep their height.
    TabSheet_NoProjectLoaded->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* placeholderLayout = new QVBoxLayout(TabSheet_NoProjectLoaded);
    Label_VersionInfo = new QLabel(TabSheet_NoProjectLoaded);
    Label_VersionInfo->setObjectName(QStringLiteral("Label_VersionInfo"));
    Label_VersionInfo->setAlignment(Qt::AlignCenter);
    Label_VersionInfo->setText(QStringLiteral("No project loaded...\r\n\r\n") + GetApplicationTitleText() +
                               QStringLiteral("\r\nVersion: ") + ApplicationVersionText());
    placeholderLayout->addWidget(Label_VersionInfo);
    Panel_EditorBase->layout()->addWidget(TabSheet_NoProjectLoaded);
    ShowPlaceholder(true);

    // Tab switches by mouse or keyboard are checked before they happen (the
    // base class watches the page control and its tab bar).
    PageControl_Dateien->setTabsClosable(false);

    FOutputToggles = new TOutputToggleActions(this);
    FKeyDispatcher = new TKeyDispatcher(this);
    qApp->installEventFilter(FKeyDispatcher);
    FWindowManager = new TWindowManager(this);
    FUnseenPaints = new TUnseenWindowPaints(this);

    CreateActions();
    CreateMenus();
    CreateApplicationActions();
    FStatusArea = new TMainWindowStatusArea(FTransport, this);
    layout()->addWidget(FStatusArea);
    InstallLocatorFieldMouse(FStatusArea->MouseUpDownEdit_ZeitAnzeige);
    CreateStatusPass();
    FTrayMenu = new TMainWindowTrayMenu(this);
    FStatusPass->OnTrayIconClick = [this] { FTrayMenu->ActivateMainFormIfAllWindowsHidden(); };
    for (QAction* action : AssignMainWindowShortcuts(this)) FKeyDispatcher->FDispatchedActions << action;
    // The roll-up tool panels above the project tabs.
    FToolPanels = new TToolAreaScrollBox(this, this);
    static_cast<QBoxLayout*>(layout())->insertWidget(0, FToolPanels);
    // The window keeps the size the user or the window layout gave it: a
    // longer text in a bar (the selection, the tool panels' captions, the
    // status) is cut, it never widens the window over the output window.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(MainWindowMinimumSize);
    FToolPanels->StyleChangeInProgress = [this] { return FPass.StyleChangeInProgress; };
    FillMainWindowToolPanels(FToolPanels, this);
    FillExtensionToolPanels(FToolPanels, this);
    FToolPanels->FollowCaption(FToolPanels->scExPanel_Playback, FStatusArea->Label_Playback);
    FToolPanels->FollowCaption(FToolPanels->scExPanel_Edit, findChild<QLabel*>(QStringLiteral("scExPanel_Edit")));
    OnModifyTitel = [this](QObject*, QString& Title) { ModifyTitel(Title); };
    resize(1280, 800);
    // The tracks' shared pictures live as long as the window, not only while
    // a project is open: the first open and every open after the last tab
    // closed do not draw them again.
    MehrSpur_Component_Start();
    MainWindowHintText(QStringLiteral("Creating Multitrack-Editor OK"));
}

TFormMehrspurEditor::~TFormMehrspurEditor() {
    if (FKeyDispatcher) qApp->removeEventFilter(FKeyDispatcher);
    // The windows the extensions showed end with the window that showed them.
    FreeMainWindowExtensionWindows();
    DiscardRemainingSheets();
    MehrSpur_Component_Stop();
    if (g_mainEditorWindow == this) g_mainEditorWindow = nullptr;
}

void TFormMehrspurEditor::DiscardRemainingSheets() {
    // The tabs own the projects: they go while the window is whole, and the
    // transport lets go of a control before it is freed.
    Closing_AllSheets = true;
    while (PageControl_Dateien->count() > 0) {
        QWidget* page = PageControl_Dateien->widget(0);
        TMehrSpurControl* control = MehrSpurControlOfSheet(page);
        if (control && GlobalMediaManager && GlobalMediaManager->MehrSpurControl() == control)
            GlobalMediaManager->AssignMehrSpurControl(nullptr);
        PageControl_Dateien->removeTab(0);
        delete page;
    }
    Closing_AllSheets = false;
    ShowPlaceholder(true);
}

TFormMehrspurEditor* TFormMehrspurEditor::Instance() { return g_mainEditorWindow.data(); }

QColorDialog* TFormMehrspurEditor::ProgramColorDialog() {
    if (!FProgramColorDialog) {
        FProgramColorDialog = new QColorDialog(this);
        FProgramColorDialog->setObjectName(QStringLiteral("ProgramColorDialog"));
        // The program's own dialog: it follows the program's style and
        // reports every colour change while it is open.
        FProgramColorDialog->setOption(QColorDialog::DontUseNativeDialog);
    }
    return FProgramColorDialog;
}

void TFormMehrspurEditor::CreateActions() {
    Action_Project_Open = MakeEditorAction(this, "Action_Project_Open", QStringLiteral("Open / New project..."));
    Action_Project_Save = MakeEditorAction(this, "Action_Project_Save", QStringLiteral("Save"), QKeySequence::Save);
    Action_Project_SaveAs = MakeEditorAction(this, "Action_Project_SaveAs", QStringLiteral("Save as..."));
    Action_Project_SaveWithUndoReset =
        MakeEditorAction(this, "Action_Project_SaveWithUndoReset", QStringLiteral("Save and clear undo-steps"));
    Action_Project_Close = MakeEditorAction(this, "Action_Project_Close", QStringLiteral("close project"));
    Action_Project_CloseAll = MakeEditorAction(this, "Action_Project_CloseAll", QStringLiteral("close all"));
    connect(Action_Project_Open, &QAction::triggered, this, [this] { Project_Open(); });
    connect(Action_Project_Save, &QAction::triggered, this, [this] { Project_Save(); });
    connect(Action_Project_SaveAs, &QAction::triggered, this, [this] { Project_SaveAs(); });
    connect(Action_Project_SaveWithUndoReset, &QAction::triggered, this, [this] { Project_SaveWithUndoReset(); });
    connect(Action_Project_Close, &QAction::triggered, this, [this] { Project_Close(); });
    connect(Action_Project_CloseAll, &QAction::triggered, this, [this] { Project_CloseAll(); });

    // The transport actions; Space and its modifiers keep their keys.
    FTransport = new TMainWindowTransport(this);
    FScreen = new TMainWindowScreen(this);
    FEditActions = new TMainWindowEditActions(this, [this] { return ActiveMehrSpurControl(); });
    FEditActions->ToolsPrompts.AskPassword = [this](const QString& Caption, const QString& Prompt,
                                                    const QString& Initial) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, Caption, Prompt, QLineEdit::Password, Initial, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    FEditActions->ToolsPrompts.Confirm = [](const QString& Text, const QString& Caption, bool Retry) {
        const int flags = Retry ? MB_RETRYCANCEL : (MB_OKCANCEL | MB_DEFBUTTON2);
        const int result = TZELDialogWithTimeOut::MessageBox(Text, Caption, flags, MessageBoxTimeOutMS);
        return result == (Retry ? mrRetry : mrOk);
    };
    FModes = new TMainWindowModes(this);
    FView = new TMainWindowView(this);
    FSelection = new TMainWindowSelection(this);
    Action_Playback_StartPause = FTransport->Action_Playback_StartPause;
    Action_Playback_Start = FTransport->Action_Playback_Start;
    Action_Playback_Pause = FTransport->Action_Playback_Pause;
    Action_Playback_Stop = FTransport->Action_Playback_Stop;
    // Their keys (the shortcut table) act wherever the focus is, except in a
    // text field being edited.
    FKeyDispatcher->FPlaybackActions = {Action_Playback_StartPause, Action_Playback_Start, Action_Playback_Pause,
                                        Action_Playback_Stop};

    Action_Call_Help = MakeEditorAction(this, "Action_Call_Help", QStringLiteral("Help..."), QKeySequence(Qt::Key_F1));
    Action_Call_Help->setToolTip(QStringLiteral("Opens the help system"));
    connect(Action_Call_Help, &QAction::triggered, this, [this] { Action_Call_HelpExecute(); });
}

void TFormMehrspurEditor::CreateStatusPass() {
    TMainWindowStatusDisplays displays;
    displays.TabSheet_NoProjectLoaded = TabSheet_NoProjectLoaded;
    // The locator and area fields are the status area's.
    displays.MouseUpDownEdit_ZeitAnzeige = FStatusArea->MouseUpDownEdit_ZeitAnzeige;
    displays.Panel_LocatorAndAreaInfo = FStatusArea->Panel_LocatorAndAreaInfo;
    displays.Edit_Anzeige_AreaStart = FStatusArea->Edit_Anzeige_AreaStart;
    displays.Edit_Anzeige_AreaEnd = FStatusArea->Edit_Anzeige_AreaEnd;
    displays.StatusArea = FStatusArea;
    layout()->addWidget(CreateMainWindowStatusLine(this, displays));
    // The grid and fine fields take typed values; the time fields have
    // their copy-and-paste menu.
    FView->AttachFineEdits();
    for (QLineEdit* field : {FStatusArea->Edit_Anzeige_AreaStart, FStatusArea->Edit_Anzeige_AreaEnd,
                             FStatusArea->MouseUpDownEdit_ZeitAnzeige})
        FEditActions->CreateCopyAndPasteMenu(field, FStatusArea->MouseUpDownEdit_ZeitAnzeige);
    FStatusPass = std::make_unique<TMainWindowStatusPass>(displays);
    FStatusPass->ActionRoot = this;
    FStatusPass->TimeText = [](int64_t Position) {
        return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, false) : QString::number(Position);
    };
    FStatusPass->Gather = [this] {
        TMainWindowStatusSource source = GatherMainWindowStatus(ActiveMehrSpurControl());
        source.States.HistoryNotEmpty = !ProjectHistoryList.isEmpty();
        source.States.Playmode = int(FPass.Playmode);
        source.States.ScrollMode = int(FPass.ScrollMode);
        if (InsertValuesMode < 0 || InsertValuesMode > 2) InsertValuesMode = 0;
        source.States.InsertValuesMode = InsertValuesMode;
        source.States.ContinueIgnoreNext = CallOr(ControlTrackServices().IgnoreActionNextRun, false);
        source.States.PresenterMode = FKeyDispatcher->FPresenterMode;
        source.States.PresenterModeAlwaysToggleESCF5 = FKeyDispatcher->FPresenterModeAlwaysToggleESCF5;
        return source;
    };
    // A project that cannot be edited shows no Quick-Edit panel.
    FStatusPass->RollUpModeOnHoldPanel = [this] {
        if (FToolPanels && FToolPanels->scExPanel_MehrSpurModusOnHold)
            FToolPanels->scExPanel_MehrSpurModusOnHold->SetRollUpState(true);
    };
    FStatusPass->SetPlayPosition = [](int64_t Position) {
        if (GlobalMediaManager) GlobalMediaManager->SetPlayPosition(Position);
    };
    FStatusPass->Aktualisiere_ZeitAnzeigen(TMainWindowStatusSource{}, true);
}

void TFormMehrspurEditor::AttachStatusEvents(TMehrSpurControl* Control) {
    QPointer<TMehrSpurControl> guarded(Control);
    // Only the active tab's control is shown.
    const auto active = [this, guarded]() -> TMehrSpurControl* {
        return guarded && guarded == ActiveMehrSpurControl() ? guarded.data() : nullptr;
    };
    const auto source = [active] { return GatherMainWindowStatus(active(), false); };
    Control->OnSpurBearbeitungsModusChanged = [this, source](QObject*) { FStatusPass->TrackModusAnzeige(source()); };
    Control->OnAreaStartChanged = [this, source](QObject*) { FStatusPass->AreaAnzeige(source()); };
    Control->OnAreaStopChanged = Control->OnAreaStartChanged;
    Control->OnLocatorChanged = [this, active](QObject*) {
        if (isVisible()) FStatusPass->LocatorAnzeige(GatherLocatorStatus(active()));
    };
    Control->SetOnMausChangedLocator([this, guarded](QObject*) {
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        FStatusPass->MausChangedLocator(guarded && guarded == ActiveMehrSpurControl(), guarded ? guarded->Locator() : 0,
                                        buttons & Qt::LeftButton, buttons & Qt::RightButton);
    });
}

void TFormMehrspurEditor::CreateMenus() {
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    layout()->setMenuBar(MainMenu);

    MI_Main_Project = MainMenu->addMenu(QStringLiteral("Project"));
    MI_Main_Project->setObjectName(QStringLiteral("MI_Main_Project"));
    MI_Main_Project->addAction(Action_Project_Open);
    MI_Main_Project->addSeparator();
    MI_Main_Project->addAction(Action_Project_Save);
    MI_Main_Project->addAction(Action_Project_SaveAs);
    MI_Main_Project->addAction(Action_Project_SaveWithUndoReset);
    MI_Main_Project->addSeparator();
    MI_Main_Project->addAction(Action_Project_Close);
    MI_Main_Project->addAction(Action_Project_CloseAll);
    MI_Main_Project->addSeparator();
    MI_Main_Project->addAction(FEditActions->Action_EditMode_Lock);
    MI_Main_Project->addAction(FEditActions->Action_EditMode_LockChangingPassword);
    MI_Main_Project->addAction(FEditActions->Action_EditMode_UnLock);
    MI_Main_Project->addAction(FEditActions->Action_Global_Tools_Lock);
    MI_Main_Project->addAction(FEditActions->Action_Global_Tools_UnLock);
    MI_Main_Project->addAction(FEditActions->Action_Project_Clearclipboard);
    MI_Main_Project->addSeparator();
    QAction* projectSettings = MI_Main_Project->addAction(QStringLiteral("Project settings..."));
    projectSettings->setObjectName(QStringLiteral("Action_Project_ProjectSettings"));
    projectSettings->setToolTip(QStringLiteral("Opens the dialog: Project settings"));
    connect(projectSettings, &QAction::triggered, this, [this] {
        if (ExclusiveCommandAccessCounter_IsActive()) return;
        TMehrSpurControl* control = ActiveMehrSpurControl();
        auto* settings = control ? static_cast<TProjektSettingsClass*>(control->ProjektSettings()) : nullptr;
        if (!settings || !ProjektSettingsDialog) return;
        if (!ProjektSettingsDialog->Form_ProjektSettingsDialog) ProjektSettingsDialog->FormOwner = this;
        ProjektSettingsDialog->Execute(settings, QStringLiteral("Main"));
    });

    MI_Main_Playback = MainMenu->addMenu(QStringLiteral("Playback"));
    MI_Main_Playback->setObjectName(QStringLiteral("MI_Main_Playback"));
    FTransport->FillMenu(MI_Main_Playback);

    MI_Main_Edit = MainMenu->addMenu(QStringLiteral("Edit"));
    MI_Main_Edit->setObjectName(QStringLiteral("MI_Main_Edit"));
    for (QAction* action : {FEditActions->Action_Edit_Cut, FEditActions->Action_Edit_Copy,
                            FEditActions->Action_Edit_Paste, FEditActions->Action_Edit_Delete})
        MI_Main_Edit->addAction(action);
    MI_Main_Edit->addSeparator();
    // The insert, select and group submenus; the tool buttons' drop-downs
    // are filled from them.
    QMenu* insert = MI_Main_Edit->addMenu(QStringLiteral("Insert"));
    insert->setObjectName(QStringLiteral("MI_Edit_Commands_Insert"));
    insert->addAction(FModes->Action_Edit_Commands_Insert_DoLastInsert);
    insert->addAction(FModes->Action_ToggleToNextInsertCommandsMode);
    insert->addSeparator();
    for (QAction* action :
         {FModes->Action_EditMode_Wave_InsertSample, FModes->Action_EditMode_Wave_InsertVolumePoints,
          FModes->Action_EditMode_DLOK_InsertFadeCommands, FModes->Action_EditMode_DLOK_InsertFadeCommandsWithTransport,
          FModes->Action_EditMode_DLOK_InsertFlashCommands, FModes->Action_EditMode_DLOK_InsertSlideTransportCommands,
          FModes->Action_EditMode_DLOK_InsertShutterCommands, FModes->Action_EditMode_DLOK_InsertStandbyCommands,
          FModes->Action_EditMode_DLOK_InsertRelaisCommands, FModes->Action_EditMode_DLOK_InsertRS232commands,
          FModes->Action_EditMode_DLOK_InsertIRcommands, FModes->Action_EditMode_mirevo_InsertSingleCommand,
          FModes->Action_EditMode_mirevo_InsertGroupOfCommands,
          FModes->Action_EditMode_mirevo_InsertCompleteStatusOfCommands, FModes->Action_EditMode_DMX_InsertFadeCommands,
          FModes->Action_EditMode_InsertControlCommands})
        if (action) insert->addAction(action);
    QMenu* group = MI_Main_Edit->addMenu(QStringLiteral("Group"));
    group->setObjectName(QStringLiteral("MI_Edit_Commands_Group"));
    group->addAction(FEditActions->Action_Edit_Group);
    group->addAction(FEditActions->Action_Edit_TotalUngroup);
    MI_Main_Edit->addAction(FEditActions->Action_Edit_SaveAsMacro);
    MI_Main_Edit->addSeparator();
    FSelection->FillEditMenu(MI_Main_Edit);
    MI_Main_Tracks = MainMenu->addMenu(QStringLiteral("Tracks"));
    MI_Main_Tracks->setObjectName(QStringLiteral("MI_Main_Tracks"));
    FView->FillMenu(MI_Main_Tracks);
    FSelection->FillTracksMenu(MI_Main_Tracks);
    MI_Main_Tracks->addAction(FEditActions->Action_Tracks_Configure);
    MI_Main_Tracks->addAction(FEditActions->Action_Tracks_Channels_Cleanup);
    MI_Main_Modes = MainMenu->addMenu(QStringLiteral("Modes"));
    MI_Main_Modes->setObjectName(QStringLiteral("MI_Main_Modes"));
    FModes->FillMenu(MI_Main_Modes);

    MI_Main_Screen = MainMenu->addMenu(QStringLiteral("Screen"));
    MI_Main_Screen->setObjectName(QStringLiteral("MI_Main_Screen"));
    FScreen->FillMenu(MI_Main_Screen);
    MI_Main_Screen->addAction(FOutputToggles->Action_mirevo_Informations);
    MI_Main_Screen->addAction(FOutputToggles->Action_Screen_KeepAspectRatio);
    MI_Main_Screen->addAction(FOutputToggles->Action_Screen_StayOnTop);
    MI_Main_Screen->addAction(FOutputToggles->Action_Screen_StretchToScreen);
    MI_Main_Screen->addAction(FOutputToggles->Action_Screen_VR_Reset_Eyes);
    MI_Main_Screen->addSeparator();
    MI_Main_Screen->addAction(FOutputToggles->Action_Modes_smPlayfromPosition_StayStationary);

    MI_Main_Windows = FWindowManager->CreateWindowsMenu(MainMenu);
    MainMenu->addMenu(MI_Main_Windows);
    QMenu* helpMenu = MainMenu->addMenu(QStringLiteral("Help"));
    helpMenu->setObjectName(QStringLiteral("MI_Main_Help"));
    helpMenu->addAction(Action_Call_Help);
    InstallExtensionActions(helpMenu);

    // The shortcuts work wherever the focus is inside the window.
    for (QAction* action : findChildren<QAction*>()) addAction(action);
    // The context menus and the menus filled from the main menu.
    FMenus = new TMainWindowMenus(this);
}

void TFormMehrspurEditor::InstallExtensionActions(QMenu* HelpMenu) {
    InstallMainWindowExtensions();
    const auto menuOf = [this, HelpMenu](TMainWindowMenu Menu) -> QMenu* {
        switch (Menu) {
            case TMainWindowMenu::None:
                return nullptr;
            case TMainWindowMenu::Project:
                return MI_Main_Project;
            case TMainWindowMenu::Playback:
                return MI_Main_Playback;
            case TMainWindowMenu::Edit:
                return MI_Main_Edit;
            case TMainWindowMenu::Tracks:
                return MI_Main_Tracks;
            case TMainWindowMenu::Modes:
                return MI_Main_Modes;
            case TMainWindowMenu::Screen:
                return MI_Main_Screen;
            case TMainWindowMenu::Windows:
                return MI_Main_Windows;
            case TMainWindowMenu::Help:
                return HelpMenu;
        }
        return nullptr;
    };
    // The actions come in the order of the descriptions: each extension's
    // actions, then its window items (which go in the Windows menu).
    const std::vector<QAction*> actions = CreateMainWindowExtensionActions(this);
    size_t next = 0;
    for (const TMainWindowExtension& extension : InstalledMainWindowExtensions()) {
        for (const TMainWindowExtensionAction& description : extension.Actions) {
            QAction* action = next < actions.size() ? actions[next++] : nullptr;
            if (QMenu* menu = menuOf(description.Menu); menu && action) menu->addAction(action);
        }
        for (const TMainWindowExtensionWindow& window : extension.Windows)
            if (!window.Caption.isEmpty() && next < actions.size()) MI_Main_Windows->addAction(actions[next++]);
    }
}

void TFormMehrspurEditor::FormCreate(QObject* Sender) {
    TForm_Editor::FormCreate(Sender);
    if (!FSettingsLoaded) LoadStoredSettings();
    // Project files dragged over the window outside the tracks open as tabs.
    OnDragOver = [](QWidget*, const QStringList& Files, int, int, TDragState, bool& Accept) {
        Accept = MainWindowEdit::PageControl_DateienDragOver(Files);
    };
    OnDragDrop = [this](QWidget*, const QStringList& Files, int, int) {
        MainWindowEdit::PageControl_DateienDragDrop(Files, [this](const QString& F) { return OpenProjectFile(F); });
    };
    SetAcceptOLEDragDrop(true);
}

void TFormMehrspurEditor::FormCloseQuery(QObject* Sender, bool& CanClose) {
    CanClose = true;
    ApplicationCloseQuery(Sender, CanClose);
}

void TFormMehrspurEditor::FormClose(QObject* Sender, TCloseAction& Action) { ApplicationFormClose(Sender, Action); }

void TFormMehrspurEditor::ShowPlaceholder(bool Show) {
    // Only a change is made: showing a page that is not hidden would lay it
    // out at once, even while the window itself is not shown yet (the page
    // shows with the window all the same).
    for (auto [page, shown] : {std::pair<QWidget*, bool>{TabSheet_NoProjectLoaded, Show}, {PageControl_Dateien, !Show}})
        if (page->isHidden() == shown) page->setVisible(shown);
}

// ---------------------------------------------------------------------------
// Stored settings
// ---------------------------------------------------------------------------

void TFormMehrspurEditor::LoadStoredSettings() {
    FSettingsLoaded = true;
    Project_FileName = GlobalIni_ReadString(cFormSection, QStringLiteral("Project_FileName"), QString());
    Macro_FileName = GlobalIni_ReadString(cFormSection, QStringLiteral("Macro_FileName"), QString());
    FPass.ScrollMode = TScrollMode(ReadRange(QStringLiteral("ScrollMode"), smPages, smNone, smSoft));
    FPass.Playmode = TPlayMode(ReadRange(QStringLiteral("PlayMode"), pmNormal, pmNormal, pmExcludeBereich));
    // The new-values mode always starts at 0; only its last value is stored.
    InsertValuesMode = 0;
    FOutputToggles->Action_Modes_smPlayfromPosition_StayStationary->setChecked(
        GlobalIni_ReadBool(cFormSection, cPlayfromCheckedKey, true));
    LoadModeCheckStates();

    if (GlobalMediaManager)
        GlobalMediaManager->SetVolume(GlobalIni_ReadInteger(cGlobalSettingsSection, QStringLiteral("PlaybackVolume"),
                                                            GlobalMediaManager->Volume()));
    Help_FileName = GlobalIni_ReadString(cGlobalSettingsSection, QStringLiteral("Help_FileName"), QString());
    WebSite_URL = GlobalIni_ReadString(cGlobalSettingsSection, QStringLiteral("WebSite_URL"), QString());
    OnlineDocumentation_URL =
        GlobalIni_ReadString(cGlobalSettingsSection, QStringLiteral("OnlineDocumentation_URL"), QString());

    // The stored history, oldest first; empty entries are left out.
    ProjectHistoryList.clear();
    const int count = std::max(0, GlobalIni_ReadInteger(cHistorySection, QStringLiteral("Count"), 0));
    for (int i = 0; i < count; ++i)
        AddToProjectHistoryList(ProjectHistoryList,
                                GlobalIni_ReadString(cHistorySection, QStringLiteral("Entry_%1").arg(i), QString()));
    if (FMenus) FMenus->Update_ProjectHistoryMenus();

    FKeyDispatcher->FPresenterMode = GlobalIni_ReadBool(cFormSection, QStringLiteral("PresenterMode"), false);
    FKeyDispatcher->FPresenterModeAlwaysToggleESCF5 =
        GlobalIni_ReadBool(cFormSection, QStringLiteral("PresenterModeAlwaysToggleESCF5"), false);
    const auto readCommand = [](const char* Key) {
        return GlobalIni_ReadString(cFormSection, QString::fromLatin1(Key), QString());
    };
    FKeyDispatcher->FPresenterMode_ON_VK_LEFT = readCommand("PresenterMode_ON_VK_LEFT");
    FKeyDispatcher->FPresenterMode_ON_VK_RIGHT = readCommand("PresenterMode_ON_VK_RIGHT");
    FKeyDispatcher->FPresenterMode_ON_VK_DOT = readCommand("PresenterMode_ON_VK_DOT");
    FKeyDispatcher->FPresenterMode_ON_VK_PGUP = readCommand("PresenterMode_ON_VK_PGUP");
    FKeyDispatcher->FPresenterMode_ON_VK_PGDN = readCommand("PresenterMode_ON_VK_PGDN");
    FKeyDispatcher->FLastKeyCode = -1;
}

// Magnetic, the grid and absolute connections start as they were left;
// single mode and X- and Y-fine always start off, ASC in its single setting
// and values change by adding.
void TFormMehrspurEditor::LoadModeCheckStates() {
    const auto stored = [](QAction* Action, const QString& Suffix, bool Default) {
        return GlobalIni_ReadBool(cFormSection, Action->objectName() + Suffix, Default);
    };
    const QString checked = QStringLiteral("_Checked");
    for (QAction* action :
         {FModes->Action_Modes_SingleMode, FModes->Action_Modes_SwapXFineMode, FModes->Action_Modes_SwapYFineMode})
        action->setChecked(false);
    FModes->Action_Modes_SwapSnapMode->setChecked(stored(FModes->Action_Modes_SwapSnapMode, checked, true));
    // One of the three grid settings: a stored "on" wins over "show only",
    // which wins over "off".
    QAction* grid = FModes->Action_Modes_Grid_Off;
    if (stored(FModes->Action_Modes_Grid_ShowOnly, checked, false)) grid = FModes->Action_Modes_Grid_ShowOnly;
    if (stored(FModes->Action_Modes_Grid_ON, checked, false)) grid = FModes->Action_Modes_Grid_ON;
    grid->setChecked(true);
    FModes->Action_Modes_AbsoluteConnection->setChecked(
        stored(FModes->Action_Modes_AbsoluteConnection, QStringLiteral("_Down"), true));
    FModes->Action_Modes_ASC_Single->setChecked(true);
    FModes->Action_Modes_ChangeValues_ADD->setChecked(true);
}

void TFormMehrspurEditor::SaveStoredSettings() {
    GlobalIni_WriteString(cFormSection, QStringLiteral("Project_FileName"), Project_FileName);
    GlobalIni_WriteString(cFormSection, QStringLiteral("Macro_FileName"), Macro_FileName);
    GlobalIni_WriteInteger(cFormSection, QStringLiteral("ScrollMode"), int(FPass.ScrollMode));
    GlobalIni_WriteInteger(cFormSection, QStringLiteral("PlayMode"), int(FPass.Playmode));
    GlobalIni_WriteInteger(cFormSection, QStringLiteral("InsertValuesMode"), InsertValuesMode);
    if (GlobalMediaManager)
        GlobalIni_WriteInteger(cGlobalSettingsSection, QStringLiteral("PlaybackVolume"), GlobalMediaManager->Volume());
    GlobalIni_WriteInteger(cHistorySection, QStringLiteral("Count"), int(ProjectHistoryList.size()));
    for (qsizetype i = 0; i < ProjectHistoryList.size(); ++i)
        GlobalIni_WriteString(cHistorySection, QStringLiteral("Entry_%1").arg(i), ProjectHistoryList.at(i));
    GlobalIni_WriteBool(cFormSection, cPlayfromCheckedKey,
                        FOutputToggles->Action_Modes_smPlayfromPosition_StayStationary->isChecked());
    for (QAction* action :
         {FModes->Action_Modes_SwapSnapMode, FModes->Action_Modes_Grid_Off, FModes->Action_Modes_Grid_ShowOnly,
          FModes->Action_Modes_Grid_ON, FModes->Action_Modes_SingleMode, FModes->Action_Modes_SwapXFineMode,
          FModes->Action_Modes_SwapYFineMode})
        GlobalIni_WriteBool(cFormSection, action->objectName() + QStringLiteral("_Checked"), action->isChecked());
    GlobalIni_WriteBool(cFormSection, QStringLiteral("Action_Modes_AbsoluteConnection_Down"),
                        FModes->Action_Modes_AbsoluteConnection->isChecked());
    GlobalIni_WriteString(cGlobalSettingsSection, QStringLiteral("Help_FileName"), Help_FileName);
    GlobalIni_WriteString(cGlobalSettingsSection, QStringLiteral("WebSite_URL"), WebSite_URL);
    GlobalIni_WriteString(cGlobalSettingsSection, QStringLiteral("OnlineDocumentation_URL"), OnlineDocumentation_URL);
    GlobalIni_WriteBool(cFormSection, QStringLiteral("PresenterMode"), FKeyDispatcher->FPresenterMode);
    GlobalIni_WriteBool(cFormSection, QStringLiteral("PresenterModeAlwaysToggleESCF5"),
                        FKeyDispatcher->FPresenterModeAlwaysToggleESCF5);
    GlobalIni_WriteString(cFormSection, QStringLiteral("PresenterMode_ON_VK_LEFT"),
                          FKeyDispatcher->FPresenterMode_ON_VK_LEFT);
    GlobalIni_WriteString(cFormSection, QStringLiteral("PresenterMode_ON_VK_RIGHT"),
                          FKeyDispatcher->FPresenterMode_ON_VK_RIGHT);
    GlobalIni_WriteString(cFormSection, QStringLiteral("PresenterMode_ON_VK_DOT"),
                          FKeyDispatcher->FPresenterMode_ON_VK_DOT);
    GlobalIni_WriteString(cFormSection, QStringLiteral("PresenterMode_ON_VK_PGUP"),
                          FKeyDispatcher->FPresenterMode_ON_VK_PGUP);
    GlobalIni_WriteString(cFormSection, QStringLiteral("PresenterMode_ON_VK_PGDN"),
                          FKeyDispatcher->FPresenterMode_ON_VK_PGDN);
}

void TFormMehrspurEditor::Initialize_AfterStartup() {
    MainWindowHintText(QStringLiteral("Initialize_AfterStartup..."));
    ApplicationFormClosed.store(false);
    FAccessProjectSheet_AccessCounter.store(0);
    setWindowTitle(GetApplicationTitleText());
    FMenus->Build_ApplicationStyleSubMenu();
    FMenus->Update_ApplicationThemeSubMenu();
    FMenus->Update_WindowSubMenus();
    int unnamed = 0;
    for (QAction* action : findChildren<QAction*>()) {
        // A separator with a caption would show as a row of its own.
        if (action->isSeparator()) continue;
        if (action->text().isEmpty()) action->setText(QStringLiteral("unnamed Action"));
        if (action->objectName().isEmpty())
            action->setObjectName(QStringLiteral("Action_namedAtInit_%1").arg(unnamed++));
    }
    // The tracks' header fonts come ready for the first project's headers.
    PrepareHeaderFonts();
    // The information list takes its wave mixer line now, before its combo
    // boxes are drawn ahead, not at the status pass's first run (that comes
    // during the first project's open).
    FStatusArea->Update_InfoSections();
    PrepareComboBoxPaints();
    PrepareTrackPaints();
    MainWindowHintText(QStringLiteral("Initialize_AfterStartup...OK"));
}

void TFormMehrspurEditor::PrepareComboBoxPaints() {
    // The window's combo boxes, drawn once into pictures of their own: the
    // style's pictures of their frames and their fonts' glyphs are then made
    // before the first project's first paint, which draws the information
    // box again with its new text. The window's pixels stay as they are.
    for (QComboBox* Box : findChildren<QComboBox*>())
        if (Box->isVisibleTo(this)) (void)Box->grab();
}

void TFormMehrspurEditor::PrepareTrackPaints() {
    // Made under the window, so they take its style, palette and fonts, and
    // never shown: each is drawn into a picture of its own and goes again.
    // What the first tab's first paint would make first is then made here:
    // the style's pictures of the buttons' frames at the headers' sizes,
    // the fonts' engines and glyphs and the calls the paints bind. The
    // window's pixels stay as they are.
    QWidget Holder(this);
    Holder.setAttribute(Qt::WA_DontShowOnScreen);
    Holder.setGeometry(0, 0, 160, 40);
    // A track header's buttons: its enable button (20x16, an icon) and its
    // toggles (13x16 at the narrowest, checkable, down or up, a caption).
    auto* Enable = new QToolButton(&Holder);
    Enable->setAutoRaise(true);
    Enable->setGeometry(0, 0, 20, 16);
    QImage Glyph(12, 12, QImage::Format_ARGB32_Premultiplied);
    Glyph.fill(Qt::gray);
    Enable->setIcon(QIcon(QPixmap::fromImage(Glyph)));
    (void)Enable->grab();
    for (const bool Down : {true, false}) {
        auto* Toggle = new QToolButton(&Holder);
        Toggle->setAutoRaise(true);
        Toggle->setCheckable(true);
        Toggle->setChecked(Down);
        Toggle->setText(QStringLiteral("ID"));
        Toggle->setGeometry(20, 0, 13, 16);
        (void)Toggle->grab();
    }
    // The zoom bar under the tracks, at the width of a new tab's.
    auto* Bar = new TScrollZoomBereichBar(&Holder);
    Bar->setGeometry(0, 0, 127, 34);
    (void)Bar->grab();
    // A level meter's caption: the small sans-serif font the meters set.
    auto* Caption = new QLabel(QStringLiteral("ABCD"), &Holder);
    QFont Small = Caption->font();
    Small.setStyleHint(QFont::SansSerif);
    Small.setPixelSize(9);
    Caption->setFont(Small);
    Caption->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    Caption->setGeometry(0, 0, 30, 21);
    (void)Caption->grab();
}

void TFormMehrspurEditor::FormWillBeClosed() {
    if (FormWillBeClosedCalled()) return;
    SaveStoredSettings();
    // The base class closes every tab; what refuses goes anyway, as the
    // program ends.
    TForm_Editor::FormWillBeClosed();
    DiscardRemainingSheets();
}

// ---------------------------------------------------------------------------
// Idle work and title
// ---------------------------------------------------------------------------

bool TFormMehrspurEditor::SeenOnScreen() const {
    return isVisible() && !isMinimized() && (!FUnseenPaints || FUnseenPaints->Seen());
}

void TFormMehrspurEditor::IdleAction(QObject* Sender, int64_t IdleTime) {
    TForm_Editor::IdleAction(Sender, IdleTime);
    if (ApplicationFormClosed.load()) return;
    if (TakeCloseRequest()) return;
    TMehrSpurControl* control = ActiveMehrSpurControl();
    // A project marked dirty off the main thread asks for the title here.
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (project && project->CommandListManager()->NeedsDisplayTitel.exchange(false)) DisplayTitel(this);
    FStatusArea->ShowTempHint();
    // The displays, check marks and enabled states follow the program's
    // state in the status pass's runs (every 200 ms), not on every pass:
    // between two runs nothing here would change.
    if (!FStatusPass->Due(IdleTime)) return;
    FOutputToggles->UpdateChecked();
    FStatusArea->IdleRefresh();
    FToolPanels->IdleRefresh();
    FScreen->UpdateEnabled();
    FEditActions->UpdateToolsLockActions();
    FTransport->AudioMixer_SystemControlChange();
    // A full run of the status pass also brings the group action's texts up
    // to the active project's selection.
    if (FStatusPass->Run(IdleTime) && project) project->CommandListManager()->Ausgabe_Hinweistext();
    UpdateApplicationActionStates();
}

void TFormMehrspurEditor::ModifyTitel(QString& Title) {
    TMehrSpurControl* control = ActiveMehrSpurControl();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    if (!project || project->ProjektDateiName().isEmpty()) return;
    const QString format = CallOr(AudioServices().OutputFormatDescription, QString());
    if (!format.isEmpty()) Title += QLatin1Char('[') + format + QLatin1Char(']');
    const QFileInfo file(project->ProjektDateiName());
    if (file.exists() && !file.isWritable()) Title += QStringLiteral("[ReadOnly]");
    if (project->FileDirty()) Title += QStringLiteral("[Modified]");
}

// ---- files dropped onto the window ------------------------------------------

void TFormMehrspurEditor::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    MainWindowEdit::ProcessDroppedFiles(this, ActiveMehrSpurControl(), FileNames, DropPoint,
                                        [this](const QString& FileName) { return OpenProjectFile(FileName); });
}

#include "moc_Form_MehrspurEditor.cpp"
