/*
 * Builds the tabbed global settings window and the controller object that fills it from the live
 * settings and writes it back. Execute loads the controls and shows the form; an edited field
 * marks the controller, and the next idle pass, Set or OK lets SetData store the values. The
 * appearance and sound pages work differently: their handlers change theme values and audio
 * devices at once. Form and controller are joined by Assigned_GlobalSettingsDLG, which Execute
 * sets and the controller's destructor clears, so handlers test it before use. They also share a
 * saved transport status, which has to be current before the audio device list is updated, because
 * that update hands it back to the transport.
 */
#include "mainwindow/GlobalSettings_DLG.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/ZEL_ThemeManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/GlobalSettings_PageAssociations.h"
#include "mainwindow/GlobalSettings_PageCaching.h"
#include "mainwindow/GlobalSettings_PageFilters.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The one controller instance, null until CreateGlobalSettingsDLG has run and again after
// FreeGlobalSettingsDLG. Users such as EditSearchPathInGlobalSettings test it for null first.
TGlobalSettingsDLG* GlobalSettingsDLG = nullptr;

namespace {

const QString cGlobalSettingsDlgSource = QStringLiteral("Global settings dialog");
const QString cGlobalSettingsDialogSection = QStringLiteral("GlobalSettingsDialog");

void globalSettingsLog(const QString& Text) { GlobalApplicationHintText(Text, true, cGlobalSettingsDlgSource); }

QStringList globalSettingsWavePlayerLetters() {
    return {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
}

// The theme colours of the appearance page: label, colour and the default a
// double-click on the label sets.
struct TAppearanceColorRow {
    const char* Caption;
    TColor* Value;
    TColor Default;  // clHighlight stands for the program's highlight colour in the last row
};

// The row number is the link between this table, Label_CmdColor and ColorBox_Theme, so the three
// need the same length and order. Value points at the live theme colour, not at a copy: writing
// through it changes the running program's colour at once.
const std::array<TAppearanceColorRow, 14>& appearanceColorRows() {
    static const std::array<TAppearanceColorRow, 14> rows{{
        {"Command: unselected (normal)", &ThemeColor_CmdColor_UnSelected, TColor(0x808000)},
        {"Command: selected", &ThemeColor_CmdColor_Selected_Normal, TColor(0x0000FF)},
        {"Command: selected duration=0 ", &ThemeColor_CmdColor_Selected_DurationZero, TColor(0xFF00FF)},
        {"streamingMedia Duration line", &ThemeColor_clStreamingMedia_Duration, clHighlight},
        {"AudioGraphicData master", &ThemeColor_clAudioGraphicData_Master, TColor(0x808080)},
        {"AudioGraphicData channels", &ThemeColor_clAudioGraphicData_Channels, TColor(0x808080)},
        {"Text in track", &ThemeColor_clFont_InTrack, clWindowText},
        {"Text in track [shadow]", &ThemeColor_clFont_InTrackShadow, clBtnShadow},
        {"Text in headerpanel", &ThemeColor_clFont_InHeaderPanel, clWindowText},
        {"Text in headerpanel [shadow]", &ThemeColor_clFont_InHeaderPanelShadow, clBtnShadow},
        {"Text in headerpanel [surrounded]", &ThemeColor_clFont_InHeaderPanelShadowSurround, clNone},
        {"Text in headerpanel subtrack", &ThemeColor_clFont_InHeaderPanelSubtrack, clWindowText},
        {"Text in headerpanel subtrack [highlighted]", &ThemeColor_clFont_InHeaderPanelSubtrackHighlighted, 0},
        {"Locator", &ThemeColor_clLocator, TColor(0x808000)},
    }};
    return rows;
}
// Zero-based position of the "[highlighted]" row in appearanceColorRows. It has to move along when
// rows are added or reordered above it, otherwise a double-click would give the highlight colour
// to a different row.
constexpr int cHighlightedSubtrackRow = 12;

// A track bar of the appearance page: 16 steps with marks every 16.
QSlider* appearanceTrackBar(QWidget* Parent, const QString& Name, int Min, int Max) {
    auto* bar = new QSlider(Qt::Horizontal, Parent);
    bar->setObjectName(Name);
    bar->setRange(Min, Max);
    bar->setPageStep(16);
    bar->setTickInterval(16);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

// The range is a hard limit, because QSpinBox clamps setValue. With the backup field's range of 0
// to 9, a stored 12 is shown as 9, and 9 is what SetData then writes back.
QSpinBox* globalSettingsSpinEdit(QWidget* Parent, const QString& Name, int Min, int Max) {
    auto* edit = new QSpinBox(Parent);
    edit->setObjectName(Name);
    edit->setRange(Min, Max);
    return edit;
}

QWidget* globalSettingsPage(QTabWidget* Pages, const QString& Name, const QString& Caption) {
    auto* page = new QWidget(Pages);
    page->setObjectName(Name);
    Pages->addTab(page, Caption);
    return page;
}

// SetData calls this last among the visible effects, after GlobalZeitFormat may have changed. The
// tags are invalidated before the update is requested. Without a main window or status pass
// nothing happens, and an unset Gather is replaced by a default-constructed source.
void refreshMainWindowTimeDisplays() {
    TFormMehrspurEditor* window = TFormMehrspurEditor::Instance();
    TMainWindowStatusPass* pass = window ? window->StatusPass() : nullptr;
    if (!pass) return;
    pass->InvalidateTags();
    pass->Aktualisiere_ZeitAnzeigen(pass->Gather ? pass->Gather() : TMainWindowStatusSource{}, true);
}

// The folders of a search-path text, one a line, blank lines left out.
QStringList searchPathLines(QString Text) {
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines;
    for (const QString& line : Text.split(u'\n'))
        if (!line.trimmed().isEmpty()) lines.append(line);
    return lines;
}

// Execute's busy flag and SetData's guard are shared by the whole unit.
bool g_GlobalSettingsExecuteBusy = false;

}  // namespace

// The position in this list is the mode number: the mode boxes are filled from it and their
// current index is stored as the mode. Entry 1, the user matrix, is the value
// UpdateAudioDevicesList tests to show a matrix tab, so the order must not change.
QStringList AudioChannelModeNames() {
    return {QStringLiteral("1:1"), QStringLiteral("User matrix"), QStringLiteral("Stereo downmix")};
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TForm_GlobalSettingsDLG::TForm_GlobalSettingsDLG(QWidget* AOwner) : TForm_ZuzezuvoDLG(AOwner) {
    // Execute sets Assigned_GlobalSettingsDLG after this constructor has returned. The handlers
    // connected below therefore test the pointer and do nothing while no controller is attached.
    setObjectName(QStringLiteral("Form_GlobalSettingsDLG"));
    setWindowTitle(QStringLiteral("Global settings"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(470, 547);
    resize(454 + 16, 508 + 39);

    // Edits are applied by idle passes while the window is open, and the appearance page changes
    // live values directly, so there is no kept earlier state that a Cancel button could return
    // to.
    Button_CANCEL->hide();
    Button_OK->setText(QStringLiteral("OK"));
    Button_Set = new QPushButton(QStringLiteral("Set"), Panel_BottomButtons);
    Button_Set->setObjectName(QStringLiteral("Button_Set"));
    Button_Set->setToolTip(QStringLiteral("Activate changed values without leaving dialog"));
    Button_Set->setFixedSize(75, 25);
    Button_Set->setAutoDefault(false);
    Frame_TransparencyControl = new TFrame_TransparencyControl(Panel_BottomButtons);
    Frame_TransparencyControl->setObjectName(QStringLiteral("Frame_TransparencyControl"));
    Frame_TransparencyControl->setFixedWidth(120);
    // The cast is unchecked. It relies on the base class having given Panel_BottomButtons a
    // horizontal box layout; another layout type there would make the two insertWidget calls
    // undefined behaviour.
    auto* bar = static_cast<QHBoxLayout*>(Panel_BottomButtons->layout());
    bar->insertWidget(0, Frame_TransparencyControl);
    // The position of the OK button is looked up after the transparency frame went in at 0 and
    // moved the other widgets one place on, so Set lands directly before OK.
    bar->insertWidget(bar->indexOf(Button_OK), Button_Set);

    auto* content = new QVBoxLayout(Panel_All_Settings);
    content->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Content = new QScrollArea(Panel_All_Settings);
    ScrollBox_Content->setObjectName(QStringLiteral("ScrollBox_Content"));
    ScrollBox_Content->setWidgetResizable(true);
    ScrollBox_Content->setFrameShape(QFrame::NoFrame);
    content->addWidget(ScrollBox_Content);
    // Created without a parent because setWidget below hands the tab control to the scroll area,
    // which then owns and deletes it.
    PageControl_GlobalSettings = new QTabWidget;
    PageControl_GlobalSettings->setObjectName(QStringLiteral("PageControl_GlobalSettings"));
    PageControl_GlobalSettings->setUsesScrollButtons(true);
    ScrollBox_Content->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox_Content->setWidget(PageControl_GlobalSettings);

    QTabWidget* pages = PageControl_GlobalSettings;
    // The order of these calls fixes the tab indexes, and SetData stores the current index as
    // "ActivePage". A page inserted in the middle changes which page an already stored number
    // means, while a page added at the end does not.
    TabSheet_FileAssociations =
        globalSettingsPage(pages, QStringLiteral("TabSheet_FileAssociations"), QStringLiteral("Associations"));
    TabSheet_SearchPath =
        globalSettingsPage(pages, QStringLiteral("TabSheet_SearchPath"), QStringLiteral("Search-path"));
    TabSheet_FileCaching = globalSettingsPage(pages, QStringLiteral("TabSheet_FileCaching"), QStringLiteral("Caching"));
    TabSheet_EditorSettings_UndoBackup = globalSettingsPage(pages, QStringLiteral("TabSheet_EditorSettings_UndoBackup"),
                                                            QStringLiteral("Editor / Tools"));
    TabSheet_MirevoSettings =
        globalSettingsPage(pages, QStringLiteral("TabSheet_MirevoSettings"), QStringLiteral("Screen"));
    TabSheet_Sound = globalSettingsPage(pages, QStringLiteral("TabSheet_Sound"), QStringLiteral("Sound"));
    TabSheet_DLOKSettings = globalSettingsPage(pages, QStringLiteral("TabSheet_DLOKSettings"), QStringLiteral("D-LOK"));
    TabSheet_DirectShow_Settings =
        globalSettingsPage(pages, QStringLiteral("TabSheet_DirectShow_Settings"), QStringLiteral("Filters and codecs"));
    TabSheet_System = globalSettingsPage(pages, QStringLiteral("TabSheet_System"), QStringLiteral("System"));
    TabSheet_EditorSettings_Appearance = globalSettingsPage(pages, QStringLiteral("TabSheet_EditorSettings_Appearance"),
                                                            QStringLiteral("Theme / Appearance"));
    TabSheet_EditorSettings_Presenter =
        globalSettingsPage(pages, QStringLiteral("TabSheet_EditorSettings_Presenter"), QStringLiteral("Presenter"));
    // These four pages get their layout here because their content comes from elsewhere; the
    // screen page, for one, is added through layout() further down. The other pages create a
    // layout in their Build method. A widget accepts one layout, so a page must not appear in both
    // places.
    for (QWidget* later :
         {TabSheet_FileAssociations, TabSheet_FileCaching, TabSheet_MirevoSettings, TabSheet_DirectShow_Settings})
        new QVBoxLayout(later);
    // Has to be filled before the connections below, since one of them reaches into Pages.Caching.
    Pages = AddGlobalSettingsPages(TabSheet_FileAssociations, TabSheet_FileCaching, TabSheet_DirectShow_Settings);
    // Hiding keeps the tab in the index count, so the indexes of the pages after it stay the same.
    // The page's controls are still built, and IdleAction hides the tab again on each pass.
    pages->setTabVisible(pages->indexOf(TabSheet_DLOKSettings), false);

    BuildSearchPathPage();
    BuildEditorPage();
    BuildSystemPage();
    BuildDLOKPage();
    BuildPresenterPage();
    BuildAppearancePage();
    BuildSoundPage();
    ScreenPage = new TGlobalSettingsScreenPage(TabSheet_MirevoSettings);
    TabSheet_MirevoSettings->layout()->addWidget(ScreenPage);
    ScreenPage->OnChanged = [this] {
        if (Assigned_GlobalSettingsDLG) Assigned_GlobalSettingsDLG->MarkNeedsSetData();
    };

    // A value changed by hand waits for the next idle pass, "Set" or OK: it
    // is applied even when the window is closed before.
    const auto markChanged = [this] {
        if (Assigned_GlobalSettingsDLG) Assigned_GlobalSettingsDLG->MarkNeedsSetData();
    };
    // Connected after the pages are built, so building does not mark anything. The undo field is
    // left out because it is disabled, and the appearance and sound controls are left out because
    // their own handlers store the change at once.
    connect(Memo_SearchPath, &QPlainTextEdit::textChanged, this, markChanged);
    for (QSpinBox* edit :
         {SpinEdit_BackupVersions, SpinEdit_UpdatePlayback_FreqeqncyMS, SpinEdit_QueueIdleAction_FreqeqncyMS})
        connect(edit, &QSpinBox::valueChanged, this, markChanged);
    // One click reports twice here, once for the button that goes off and once for the one that
    // comes on. Both marks come before the next idle pass, so they still lead to a single SetData.
    connect(RadioGroup_TimeformatButtons, &QButtonGroup::idToggled, this, markChanged);
    for (QCheckBox* box : {CheckBox_Tools_LockedAtStartup, CheckBox_PresenterMode, CheckBox_PresenterModeAlwaysToggle})
        connect(box, &QCheckBox::toggled, this, markChanged);
    for (QLineEdit* edit : {Edit_Presenter_VK_LEFT, Edit_Presenter_VK_RIGHT, Edit_Presenter_VK_DOT,
                            Edit_Presenter_VK_PGDN, Edit_Presenter_VK_PGUP})
        connect(edit, &QLineEdit::textChanged, this, markChanged);
    MouseUpDownEdit_PCClockSpeedRate->OnChange = [markChanged](QObject*) { markChanged(); };

    // Passes Force, so the values are written even when nothing is marked as changed.
    connect(Button_Set, &QPushButton::clicked, this, [this] {
        if (Assigned_GlobalSettingsDLG) Assigned_GlobalSettingsDLG->SetData(true);
    });
    // OK carries the modal result "OK" (the base sets it), applies what is
    // pending and closes.
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        // SetData reads LeavingWithOK and passes it on to the filter page. The guard resets it
        // when the lambda ends, which is after close(), so the flag is also still set while the
        // window hides; it is reset on an exception too.
        LeavingWithOK = true;
        const auto left = qScopeGuard([this] { LeavingWithOK = false; });
        if (Assigned_GlobalSettingsDLG && Assigned_GlobalSettingsDLG->NeedsSetData())
            Assigned_GlobalSettingsDLG->SetData(false);
        close();
    });
    connect(PageControl_GlobalSettings, &QTabWidget::currentChanged, this, [this] { ScrollBox_ContentResize(); });
    connect(Pages.Caching->PageControl_Caching, &QTabWidget::currentChanged, this,
            [this] { ScrollBox_ContentResize(); });
    // Coming back to the dialog runs Execute with no page name. The form is then normally visible,
    // so the tab stays as it is and just the part outside the "not shown" blocks is read again:
    // time format, search path, filters, channel modes and device list, for example.
    OnDialogRefocused = [this](QObject*) {
        if (Assigned_GlobalSettingsDLG) Assigned_GlobalSettingsDLG->Execute(QString());
    };
    Frame_TransparencyControl->SetAssigned_Form(this);
}

// Gives back the counter step that FormShow took if the form is destroyed while it still counts as
// shown. Once this destructor has finished, a hide event no longer reaches this class's hideEvent,
// so the counter would stay one too high without this.
TForm_GlobalSettingsDLG::~TForm_GlobalSettingsDLG() {
    if (FShowing_LastTime) ModalDialogCounter.fetch_sub(1);
}

void TForm_GlobalSettingsDLG::BuildSearchPathPage() {
    auto* layout = new QVBoxLayout(TabSheet_SearchPath);
    Memo_SearchPath = new QPlainTextEdit(TabSheet_SearchPath);
    Memo_SearchPath->setObjectName(QStringLiteral("Memo_SearchPath"));
    Memo_SearchPath->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo_SearchPath, 1);
    Button_AddSearchPath = new QPushButton(QStringLiteral("Add directory..."), TabSheet_SearchPath);
    Button_AddSearchPath->setObjectName(QStringLiteral("Button_AddSearchPath"));
    layout->addWidget(Button_AddSearchPath, 0, Qt::AlignLeft);
    connect(Button_AddSearchPath, &QPushButton::clicked, this, [this] { Button_AddSearchPathClick(); });
}

// The user picks a file, but its folder is what gets added: "/media/show/a.wav" appends
// "/media/show/". The appended line changes the memo's text, which marks the settings as changed,
// so no explicit save is needed here.
void TForm_GlobalSettingsDLG::Button_AddSearchPathClick() {
    // The stay-on-top update is suspended while the file dialog is open. The scope guard ends the
    // suspension on the early return for a cancelled dialog as well.
    SetDisableStayOnTopUpdate(true);
    const auto restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select any directory to add to search-path"), Path_Projects,
                                     QStringLiteral("Any file (*)"));
    if (chosen.isEmpty()) return;
    QString folder = QFileInfo(chosen).absolutePath();
    // A file directly in a root folder already yields a path ending in a slash, such as "/". The
    // test avoids doubling it.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    Memo_SearchPath->appendPlainText(folder);
}

void TForm_GlobalSettingsDLG::BuildEditorPage() {
    auto* layout = new QVBoxLayout(TabSheet_EditorSettings_UndoBackup);
    auto* undo = new QGroupBox(QStringLiteral("Edit Undo"), TabSheet_EditorSettings_UndoBackup);
    auto* undoLayout = new QHBoxLayout(undo);
    // Disabled, so the user cannot change it. It carries the number that Execute loaded from
    // MaxUndo, and SetData writes that number back.
    SpinEdit_UndoSteps = globalSettingsSpinEdit(undo, QStringLiteral("SpinEdit_UndoSteps"), 0, 1073741821);
    SpinEdit_UndoSteps->setEnabled(false);
    SpinEdit_UndoSteps->setToolTip(QStringLiteral("Takes effect when projects are opened again"));
    undoLayout->addWidget(SpinEdit_UndoSteps);
    undoLayout->addWidget(new QLabel(QStringLiteral("number of undo-steps"), undo), 1);
    layout->addWidget(undo);

    auto* backups = new QGroupBox(QStringLiteral("Project backups"), TabSheet_EditorSettings_UndoBackup);
    auto* backupLayout = new QHBoxLayout(backups);
    SpinEdit_BackupVersions = globalSettingsSpinEdit(backups, QStringLiteral("SpinEdit_BackupVersions"), 0, 9);
    SpinEdit_BackupVersions->setToolTip(QStringLiteral("Takes effect when projects are opened again"));
    backupLayout->addWidget(SpinEdit_BackupVersions);
    backupLayout->addWidget(new QLabel(QStringLiteral("number of backup-versions to save (2 = default)"), backups), 1);
    layout->addWidget(backups);

    CheckBox_Tools_LockedAtStartup =
        new QCheckBox(QStringLiteral("LOCKed tools-editors at startup"), TabSheet_EditorSettings_UndoBackup);
    CheckBox_Tools_LockedAtStartup->setObjectName(QStringLiteral("CheckBox_Tools_LockedAtStartup"));
    layout->addWidget(CheckBox_Tools_LockedAtStartup);

    RadioGroup_Timeformat = new QGroupBox(QStringLiteral("Used TIME units"), TabSheet_EditorSettings_UndoBackup);
    RadioGroup_Timeformat->setObjectName(QStringLiteral("RadioGroup_Timeformat"));
    RadioGroup_TimeformatButtons = new QButtonGroup(RadioGroup_Timeformat);
    auto* radios = new QVBoxLayout(RadioGroup_Timeformat);
    const QStringList items{QStringLiteral("Samples"), QStringLiteral("H:MM:SS.MS (Default)"),
                            QStringLiteral("Milliseconds")};
    // The button id equals the integer value of the time format. Execute selects the button with
    // int(GlobalZeitFormat) and SetData casts the id back to TZeitFormat, so the captions have to
    // stay in the order of that enum.
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], RadioGroup_Timeformat);
        radio->setObjectName(QStringLiteral("RadioButton_Timeformat_%1").arg(i));
        RadioGroup_TimeformatButtons->addButton(radio, i);
        radios->addWidget(radio);
    }
    layout->addWidget(RadioGroup_Timeformat);
    layout->addStretch(1);
}

// Gives -1 when no button is checked. SetData takes the number only when it lies between
// ZeitFormatSamples and ZeitFormatMS, so -1 leaves the format unchanged.
int TForm_GlobalSettingsDLG::TimeformatItemIndex() const { return RadioGroup_TimeformatButtons->checkedId(); }

// An index without a button, such as 3, leaves the present selection alone. Choosing a different
// button triggers the toggle handler, so loading a new format also marks the settings as changed.
void TForm_GlobalSettingsDLG::SetTimeformatItemIndex(int Index) {
    if (QAbstractButton* button = RadioGroup_TimeformatButtons->button(Index)) button->setChecked(true);
}

void TForm_GlobalSettingsDLG::BuildSystemPage() {
    auto* layout = new QFormLayout(TabSheet_System);
    SpinEdit_UpdatePlayback_FreqeqncyMS =
        globalSettingsSpinEdit(TabSheet_System, QStringLiteral("SpinEdit_UpdatePlayback_FreqeqncyMS"), 0, 500);
    SpinEdit_UpdatePlayback_FreqeqncyMS->setSuffix(QStringLiteral(" ms"));
    SpinEdit_QueueIdleAction_FreqeqncyMS =
        globalSettingsSpinEdit(TabSheet_System, QStringLiteral("SpinEdit_QueueIdleAction_FreqeqncyMS"), 0, 1000);
    SpinEdit_QueueIdleAction_FreqeqncyMS->setSuffix(QStringLiteral(" ms"));
    MouseUpDownEdit_PCClockSpeedRate = new TMouseUpDownEdit(TabSheet_System);
    MouseUpDownEdit_PCClockSpeedRate->setObjectName(QStringLiteral("MouseUpDownEdit_PCClockSpeedRate"));
    layout->addRow(QStringLiteral("Playposition update frequency"), SpinEdit_UpdatePlayback_FreqeqncyMS);
    layout->addRow(QStringLiteral("Processing update frequency"), SpinEdit_QueueIdleAction_FreqeqncyMS);
    layout->addRow(QStringLiteral("Master Speedrate adjustment (PC-clock)"), MouseUpDownEdit_PCClockSpeedRate);
    // A double-click sets the usual interval.
    SpinEdit_UpdatePlayback_FreqeqncyMS->installEventFilter(this);
    SpinEdit_QueueIdleAction_FreqeqncyMS->installEventFilter(this);
}

void TForm_GlobalSettingsDLG::BuildDLOKPage() {
    auto* layout = new QFormLayout(TabSheet_DLOKSettings);
    MouseUpDownEdit_DLOK_StandbyDelay = new TMouseUpDownEdit(TabSheet_DLOKSettings);
    MouseUpDownEdit_DLOK_ScanDelay = new TMouseUpDownEdit(TabSheet_DLOKSettings);
    layout->addRow(QStringLiteral("Delay for automatic STANDBY"), MouseUpDownEdit_DLOK_StandbyDelay);
    layout->addRow(QStringLiteral("Delay for automatic DEVICE-SCANNING"), MouseUpDownEdit_DLOK_ScanDelay);
    layout->addRow(new QLabel(QStringLiteral("H:MM:SS      (0 = OFF,  5s minimum)"), TabSheet_DLOKSettings));
}

void TForm_GlobalSettingsDLG::BuildPresenterPage() {
    auto* layout = new QVBoxLayout(TabSheet_EditorSettings_Presenter);
    CheckBox_PresenterMode = new QCheckBox(QStringLiteral("Presenter mode"), TabSheet_EditorSettings_Presenter);
    CheckBox_PresenterMode->setObjectName(QStringLiteral("CheckBox_PresenterMode"));
    CheckBox_PresenterModeAlwaysToggle =
        new QCheckBox(QStringLiteral("Alway toggle start/pause"), TabSheet_EditorSettings_Presenter);
    CheckBox_PresenterModeAlwaysToggle->setObjectName(QStringLiteral("CheckBox_PresenterModeAlwaysToggle"));
    layout->addWidget(CheckBox_PresenterMode);
    layout->addWidget(CheckBox_PresenterModeAlwaysToggle);
    auto* group = new QGroupBox(QStringLiteral("Remote commands for Presenter(keyboard) inputs"),
                                TabSheet_EditorSettings_Presenter);
    auto* form = new QFormLayout(group);
    // Adds one caption and edit row to the form and returns the edit. Both captured pointers are
    // copied, and the lambda is used only inside this method, while group and form exist.
    const auto edit = [group, form](const QString& Caption, const QString& Name) {
        auto* e = new QLineEdit(group);
        e->setObjectName(Name);
        form->addRow(Caption, e);
        return e;
    };
    Edit_Presenter_VK_LEFT = edit(QStringLiteral("VK_LEFT:"), QStringLiteral("Edit_Presenter_VK_LEFT"));
    Edit_Presenter_VK_RIGHT = edit(QStringLiteral("VK_RIGHT:"), QStringLiteral("Edit_Presenter_VK_RIGHT"));
    Edit_Presenter_VK_DOT = edit(QStringLiteral("VK_DOT:"), QStringLiteral("Edit_Presenter_VK_DOT"));
    Edit_Presenter_VK_PGDN = edit(QStringLiteral("VK_PGDN:"), QStringLiteral("Edit_Presenter_VK_PGDN"));
    Edit_Presenter_VK_PGUP = edit(QStringLiteral("VK_PGUP:"), QStringLiteral("Edit_Presenter_VK_PGUP"));
    layout->addWidget(group);
    layout->addStretch(1);
}

// ---- "Theme / Appearance" ----------------------------------------------------

void TForm_GlobalSettingsDLG::BuildAppearancePage() {
    QWidget* page = TabSheet_EditorSettings_Appearance;
    auto* layout = new QVBoxLayout(page);

    auto* themes = new QHBoxLayout;
    themes->addWidget(new QLabel(QStringLiteral("Load: "), page));
    ComboBox_Themes = new QComboBox(page);
    ComboBox_Themes->setObjectName(QStringLiteral("ComboBox_Themes"));
    themes->addWidget(ComboBox_Themes, 1);
    Button_Theme_Save = new QPushButton(QStringLiteral("Save..."), page);
    Button_Theme_Save->setObjectName(QStringLiteral("Button_Theme_Save"));
    Button_Theme_Save->setToolTip(QStringLiteral("Save current settings to (new) theme file..."));
    Button_Theme_Save->setAutoDefault(false);
    themes->addWidget(Button_Theme_Save);
    layout->addLayout(themes);

    auto* shadows = new QGroupBox(QStringLiteral("Shadows"), page);
    auto* shadowGrid = new QGridLayout(shadows);
    CheckBox_WindowShadows = new QCheckBox(QStringLiteral("Shadowed windows"), shadows);
    CheckBox_WindowShadows->setObjectName(QStringLiteral("CheckBox_WindowShadows"));
    shadowGrid->addWidget(CheckBox_WindowShadows, 0, 0, 1, 2);
    TrackBar_Global_Shadow_Alpha = appearanceTrackBar(shadows, QStringLiteral("TrackBar_Global_Shadow_Alpha"), 1, 255);
    TrackBar_Global_Shadow_Rounding =
        appearanceTrackBar(shadows, QStringLiteral("TrackBar_Global_Shadow_Rounding"), 1, 100);
    TrackBar_Global_Shadow_Width = appearanceTrackBar(shadows, QStringLiteral("TrackBar_Global_Shadow_Width"), 1, 100);
    const QStringList shadowCaptions{QStringLiteral("Shadow alpha:"), QStringLiteral("Shadow rounding:"),
                                     QStringLiteral("Shadow width:")};
    const std::array<QSlider*, 3> shadowBars{TrackBar_Global_Shadow_Alpha, TrackBar_Global_Shadow_Rounding,
                                             TrackBar_Global_Shadow_Width};
    // Index 0 is alpha, 1 rounding and 2 width. The same order is used for the captions, the bars,
    // the change handler and the table of defaults, so a reordering has to be made in all of them.
    // Grid row 0 holds the checkbox, which puts index i in row i + 1.
    for (int i = 0; i < 3; ++i) {
        Label_GlobalShadow[size_t(i)] = new QLabel(shadowCaptions[i], shadows);
        Label_GlobalShadow[size_t(i)]->installEventFilter(this);
        shadowGrid->addWidget(Label_GlobalShadow[size_t(i)], i + 1, 0);
        shadowGrid->addWidget(shadowBars[size_t(i)], i + 1, 1);
        connect(shadowBars[size_t(i)], &QSlider::valueChanged, this, [this, i] { TrackBar_Global_ShadowChange(i); });
    }
    CheckBox_HintShadow = new QCheckBox(QStringLiteral("Shadowed hint-window"), shadows);
    CheckBox_HintShadow->setObjectName(QStringLiteral("CheckBox_HintShadow"));
    shadowGrid->addWidget(CheckBox_HintShadow, 4, 0, 1, 2);
    TrackBar_HintShadow_Alpha = appearanceTrackBar(shadows, QStringLiteral("TrackBar_HintShadow_Alpha"), 1, 255);
    TrackBar_HintShadow_Rounding = appearanceTrackBar(shadows, QStringLiteral("TrackBar_HintShadow_Rounding"), 1, 100);
    TrackBar_HintShadow_Width = appearanceTrackBar(shadows, QStringLiteral("TrackBar_HintShadow_Width"), 1, 100);
    const std::array<QSlider*, 3> hintBars{TrackBar_HintShadow_Alpha, TrackBar_HintShadow_Rounding,
                                           TrackBar_HintShadow_Width};
    for (int i = 0; i < 3; ++i) {
        Label_HintShadow[size_t(i)] = new QLabel(shadowCaptions[i], shadows);
        Label_HintShadow[size_t(i)]->installEventFilter(this);
        // Rows 0 to 4 are taken by the first group and the hint checkbox, so the hint bars start
        // at row 5. For example width, index 2, lands in row 7.
        shadowGrid->addWidget(Label_HintShadow[size_t(i)], i + 5, 0);
        shadowGrid->addWidget(hintBars[size_t(i)], i + 5, 1);
        connect(hintBars[size_t(i)], &QSlider::valueChanged, this, [this, i] { TrackBar_HintShadowChange(i); });
    }
    // Uses clicked and not toggled: setChecked in AppearanceToDialog does not emit clicked, so
    // filling the page does not run the handler.
    connect(CheckBox_HintShadow, &QCheckBox::clicked, this, [this] { CheckBox_HintShadowClick(); });
    layout->addWidget(shadows);

    auto* colors = new QGroupBox(QStringLiteral("Editor Colors"), page);
    auto* colorGrid = new QGridLayout(colors);
    colorGrid->setVerticalSpacing(1);
    // Runs over the colour table and writes into the label and colour box arrays with the same
    // index, so those arrays need at least one slot for each table row.
    for (size_t i = 0; i < appearanceColorRows().size(); ++i) {
        Label_CmdColor[i] = new QLabel(QString::fromLatin1(appearanceColorRows()[i].Caption), colors);
        Label_CmdColor[i]->setToolTip(QStringLiteral("Double-click: default colour"));
        Label_CmdColor[i]->installEventFilter(this);
        ColorBox_Theme[i] = new TFrame_ZEL_ColorBox(colors);
        ColorBox_Theme[i]->setObjectName(QStringLiteral("ColorBox_Theme_%1").arg(i));
        colorGrid->addWidget(Label_CmdColor[i], int(i), 0);
        colorGrid->addWidget(ColorBox_Theme[i], int(i), 1);
    }
    layout->addWidget(colors);

    auto* style = new QGroupBox(QStringLiteral("Window Style"), page);
    auto* styleLayout = new QHBoxLayout(style);
    scComboBox_ApplicationStyle = new QComboBox(style);
    scComboBox_ApplicationStyle->setObjectName(QStringLiteral("scComboBox_ApplicationStyle"));
    scComboBox_ApplicationStyle->addItems(TStyleManager::StyleNames());
    styleLayout->addWidget(scComboBox_ApplicationStyle);
    layout->addWidget(style);

    const auto transparency = [page, layout](const QString& Caption, const QString& Name) {
        auto* group = new QGroupBox(Caption, page);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel(QStringLiteral("transparent"), group));
        // The lower end of 32 keeps the user from dragging a window to full transparency. At 32 of
        // 255 about an eighth of the opacity is left.
        QSlider* bar = appearanceTrackBar(group, Name, 32, 255);
        row->addWidget(bar, 1);
        row->addWidget(new QLabel(QStringLiteral("Opaque (255) "), group));
        layout->addWidget(group);
        return bar;
    };
    TrackBar_Transparency_Dialogs =
        transparency(QStringLiteral("Transparency of dialogs"), QStringLiteral("TrackBar_Transparency_Dialogs"));
    TrackBar_Transparency_HintWindow =
        transparency(QStringLiteral("Transparency of hint-window"), QStringLiteral("TrackBar_Transparency_HintWindow"));
    layout->addStretch(1);

    connect(CheckBox_WindowShadows, &QCheckBox::clicked, this, [this] { CheckBox_WindowShadowsClick(); });
    connect(TrackBar_Transparency_Dialogs, &QSlider::valueChanged, this,
            [this] { TrackBar_Transparency_DialogsChange(); });
    connect(TrackBar_Transparency_HintWindow, &QSlider::valueChanged, this,
            [this] { TrackBar_Transparency_HintWindowChange(); });
    // The activated signal of a combo box comes from a user's choice, not from setCurrentIndex.
    // That lets SelectActiveTheme, ResetTheme and ApplicationStyleChanged move the selection in
    // code without activating a theme or style.
    connect(scComboBox_ApplicationStyle, &QComboBox::activated, this, [this] { scComboBox_ApplicationStyleClick(); });
    connect(ComboBox_Themes, &QComboBox::activated, this, [this] { ComboBox_ThemesSelect(); });
    connect(Button_Theme_Save, &QPushButton::clicked, this, [this] { Button_Theme_SaveClick(); });
}

void TForm_GlobalSettingsDLG::AppearanceToDialog() {
    // Read before the first setValue, because a bar's handler can call ResetTheme and clear the
    // active name. Usually the handlers return early, since the bar is set to the value that is
    // already stored; a stored value outside the bar's range is clamped, differs, and does get
    // that far.
    const QString activeTheme = GlobalThemeManager ? GlobalThemeManager->ActiveThemeName() : QString();
    FFillingAppearance = true;
    {
        // The bars' change handlers reset the theme name while the page fills;
        // it is set back at the end, also after an exception.
        const auto restore = qScopeGuard([this, activeTheme] {
            FFillingAppearance = false;
            if (GlobalThemeManager) GlobalThemeManager->SetActiveThemeName(activeTheme);
        });
        // 255 is fully opaque and stands in when there is no media manager to ask.
        int dialogs = 255;
        int hint = 255;
        if (GlobalMediaManager) {
            dialogs = GlobalMediaManager->GlobalSettings.Transparency_Dialogs;
            hint = GlobalMediaManager->GlobalSettings.Transparency_HintWindow;
        }
        TrackBar_Transparency_Dialogs->setValue(dialogs);
        TrackBar_Transparency_HintWindow->setValue(hint);
        CheckBox_WindowShadows->setChecked(ShowFormWindowShadows);
        TrackBar_Global_Shadow_Alpha->setValue(GetGlobalShadowAlpha());
        TrackBar_Global_Shadow_Rounding->setValue(GetGlobalShadowRounding());
        TrackBar_Global_Shadow_Width->setValue(GetGlobalShadowWidth());
        THintWindowShadow hintShadow;
        // Asks for the hint window's current shadow record. When the answer is false, the four
        // hint controls are disabled and keep the values they show, because there is nothing to
        // read from or write to.
        const bool hintWindow = CallOr(ToolWindowsServices().HintWindowShadow, false, hintShadow);
        for (QWidget* control :
             std::initializer_list<QWidget*>{CheckBox_HintShadow, TrackBar_HintShadow_Alpha,
                                             TrackBar_HintShadow_Rounding, TrackBar_HintShadow_Width})
            control->setEnabled(hintWindow);
        if (hintWindow) {
            CheckBox_HintShadow->setChecked(hintShadow.Enabled);
            TrackBar_HintShadow_Alpha->setValue(hintShadow.Alpha);
            TrackBar_HintShadow_Rounding->setValue(hintShadow.Rounding);
            TrackBar_HintShadow_Width->setValue(hintShadow.Width);
        }
        for (size_t i = 0; i < ColorBox_Theme.size(); ++i) {
            ColorBox_Theme[i]->OnColorChangeWithinDialogEvent = [this](QObject* Sender) {
                ColorPickerButton_DropChanged(Sender);
            };
            ColorBox_Theme[i]->SetSelectedColor(*appearanceColorRows()[i].Value);
        }
    }
    if (GlobalSettingsDLG) GlobalSettingsDLG->ApplicationStyleChanged();
    // Placed after the inner block, because the guard there puts the active theme name back.
    // Inside the block the name could still be cleared and no entry would be selected.
    SelectActiveTheme();
}

// Compares names without regard to case and stops at the first match. With no active theme, or a
// name missing from the list, the selection stays as it was.
void TForm_GlobalSettingsDLG::SelectActiveTheme() {
    const QString active = GlobalThemeManager ? GlobalThemeManager->ActiveThemeName() : QString();
    if (active.isEmpty()) return;
    for (int i = 0; i < ComboBox_Themes->count(); ++i)
        if (ComboBox_Themes->itemText(i).compare(active, Qt::CaseInsensitive) == 0) {
            ComboBox_Themes->setCurrentIndex(i);
            return;
        }
}

// Called after a manual change: the look then no longer matches a saved theme, so both the list
// selection and the manager's active name are cleared. They have to be cleared together, or
// SelectActiveTheme would select the old name again.
void TForm_GlobalSettingsDLG::ResetTheme() {
    ComboBox_Themes->setCurrentIndex(-1);
    if (GlobalThemeManager) GlobalThemeManager->ActiveThemeNameReset();
}

void TForm_GlobalSettingsDLG::CheckBox_WindowShadowsClick() {
    // Equal values mean there is nothing to do; without this return an unchanged box would still
    // drop the active theme name.
    if (CheckBox_WindowShadows->isChecked() == ShowFormWindowShadows) return;
    SetShowFormWindowShadows(CheckBox_WindowShadows->isChecked());
    ResetTheme();
}

// Shared by the three shadow bars, with Which as 0 for alpha, 1 for rounding and 2 for width. It
// also runs while AppearanceToDialog fills the page; the comparison with the stored value ends
// those calls before they write anything or reset the theme.
void TForm_GlobalSettingsDLG::TrackBar_Global_ShadowChange(int Which) {
    static const std::array<const char*, 3> hints{
        "Global Shadow alpha: ", "Global Shadow rounding: ", "Global Shadow width: "};
    const std::array<QSlider*, 3> bars{TrackBar_Global_Shadow_Alpha, TrackBar_Global_Shadow_Rounding,
                                       TrackBar_Global_Shadow_Width};
    const std::array<int, 3> stored{GetGlobalShadowAlpha(), GetGlobalShadowRounding(), GetGlobalShadowWidth()};
    QSlider* bar = bars[size_t(Which)];
    bar->setToolTip(QString::fromLatin1(hints[size_t(Which)]) + QString::number(stored[size_t(Which)]));
    if (bar->value() == stored[size_t(Which)]) return;
    // Clamped before the narrowing, since a number above 255 would wrap in a uint8_t: 256 would
    // become 0.
    const auto value = uint8_t(std::clamp(bar->value(), 0, 255));
    if (Which == 0) SetGlobalShadowAlpha(value);
    if (Which == 1) SetGlobalShadowRounding(value);
    if (Which == 2) SetGlobalShadowWidth(value);
    // Comes after the new value is stored, so forms that refresh their shadow find the new
    // setting.
    AllFormsNeedShadowUpdate();
    ResetTheme();
}

void TForm_GlobalSettingsDLG::CheckBox_HintShadowClick() {
    // The current record is read first and sent back with one field changed. Building a fresh
    // record instead would overwrite alpha, rounding and width with the struct's initial values.
    THintWindowShadow hint;
    if (!CallOr(ToolWindowsServices().HintWindowShadow, false, hint) ||
        hint.Enabled == CheckBox_HintShadow->isChecked())
        return;
    hint.Enabled = CheckBox_HintShadow->isChecked();
    CallIfSet(ToolWindowsServices().SetHintWindowShadow, hint);
}

void TForm_GlobalSettingsDLG::TrackBar_HintShadowChange(int Which) {
    static const std::array<const char*, 3> hints{
        "Hint-window Shadow alpha: ", "Hint-window Shadow rounding: ", "Hint-window Shadow width: "};
    const std::array<QSlider*, 3> bars{TrackBar_HintShadow_Alpha, TrackBar_HintShadow_Rounding,
                                       TrackBar_HintShadow_Width};
    THintWindowShadow hint;
    if (!CallOr(ToolWindowsServices().HintWindowShadow, false, hint)) return;
    // The pointers refer to the fields of the local record, so the assignment through value below
    // changes hint itself. The running hint window sees the change once the whole record is handed
    // to SetHintWindowShadow.
    const std::array<int*, 3> stored{&hint.Alpha, &hint.Rounding, &hint.Width};
    QSlider* bar = bars[size_t(Which)];
    int& value = *stored[size_t(Which)];
    bar->setToolTip(QString::fromLatin1(hints[size_t(Which)]) + QString::number(value));
    // Returns during filling, when the bar has just been set to the record's own value. Otherwise
    // opening the dialog would send the record back and reset the theme.
    if (bar->value() == value) return;
    value = std::clamp(bar->value(), 0, 255);
    CallIfSet(ToolWindowsServices().SetHintWindowShadow, hint);
    ResetTheme();
}

void TForm_GlobalSettingsDLG::Label_FormShadowHintShadow_DblClick(int Which) {
    const std::array<QSlider*, 3> bars{TrackBar_HintShadow_Alpha, TrackBar_HintShadow_Rounding,
                                       TrackBar_HintShadow_Width};
    static constexpr std::array<int, 3> defaults{100, 16, 8};
    // Moving the bar is enough: its valueChanged signal runs TrackBar_HintShadowChange, which
    // stores the number. Index 0 gives alpha 100, index 1 rounding 16 and index 2 width 8. A bar
    // that already stands on its default emits nothing.
    bars[size_t(Which)]->setValue(defaults[size_t(Which)]);
}

void TForm_GlobalSettingsDLG::Label_FormShadow_DblClick(int Which) {
    const std::array<QSlider*, 3> bars{TrackBar_Global_Shadow_Alpha, TrackBar_Global_Shadow_Rounding,
                                       TrackBar_Global_Shadow_Width};
    static constexpr std::array<int, 3> defaults{100, 16, 8};
    // As with the hint bars, the value is stored by the change handler that setValue triggers,
    // here TrackBar_Global_ShadowChange, which also refreshes the shadows and resets the theme.
    bars[size_t(Which)]->setValue(defaults[size_t(Which)]);
}

void TForm_GlobalSettingsDLG::TrackBar_Transparency_DialogsChange() {
    if (!GlobalMediaManager) return;
    // A reference into the live settings, so the assignment further down is the store itself. The
    // comparison before it ends calls that come from filling the page, where bar and setting
    // agree.
    uint8_t& stored = GlobalMediaManager->GlobalSettings.Transparency_Dialogs;
    TrackBar_Transparency_Dialogs->setToolTip(QStringLiteral("Alphablend-value: ") + QString::number(stored));
    if (TrackBar_Transparency_Dialogs->value() == stored) return;
    stored = uint8_t(std::clamp(TrackBar_Transparency_Dialogs->value(), 0, 255));
    ApplyDialogTransparencyToAllForms();
    // The new transparency was applied to the open dialogs just before, this one included, so the
    // frame in the button bar is attached to the form again afterwards.
    if (Frame_TransparencyControl) Frame_TransparencyControl->SetAssigned_Form(this);
    ResetTheme();
}

void TForm_GlobalSettingsDLG::TrackBar_Transparency_HintWindowChange() {
    if (!GlobalMediaManager) return;
    // Works like the bar for dialogs, but just stores the number: no open window is updated from
    // here.
    uint8_t& stored = GlobalMediaManager->GlobalSettings.Transparency_HintWindow;
    TrackBar_Transparency_HintWindow->setToolTip(QStringLiteral("Alphablend-value: ") + QString::number(stored));
    if (TrackBar_Transparency_HintWindow->value() == stored) return;
    stored = uint8_t(std::clamp(TrackBar_Transparency_HintWindow->value(), 0, 255));
    ResetTheme();
}

void TForm_GlobalSettingsDLG::ColorPickerButton_DropChanged(QObject* Sender) {
    // Finds the row by comparing the sender with each colour box. A sender that is none of them
    // changes nothing. On a match the live colour is written first, and the pens are rebuilt and
    // the main window is told after that, so both work with the new colour.
    for (size_t i = 0; i < ColorBox_Theme.size(); ++i) {
        if (ColorBox_Theme[i] != Sender) continue;
        *appearanceColorRows()[i].Value = ColorBox_Theme[i]->SelectedColor();
        CreateCommandColorPens();
        ResetTheme();
        CallIfSet(MainWindowServices().ThemeLoaded);
        return;
    }
}

void TForm_GlobalSettingsDLG::Label_CmdColor_DblClick(int Index) {
    // Writes the default to the live colour, then shows it in the box. Row 0, for example, goes
    // back to 0x808000. The highlighted subtrack row ignores its table entry and takes
    // GlobalHighlightColor as it is at the moment of the double-click.
    const TAppearanceColorRow& row = appearanceColorRows()[size_t(Index)];
    *row.Value = Index == cHighlightedSubtrackRow ? GlobalHighlightColor : row.Default;
    ColorBox_Theme[size_t(Index)]->SetSelectedColor(*row.Value);
    CreateCommandColorPens();
    CallIfSet(MainWindowServices().ThemeLoaded);
}

void TForm_GlobalSettingsDLG::scComboBox_ApplicationStyleClick() {
    try {
        if (ApplicationStyleChanged || !TFormMehrspurEditor::Instance()) return;
        const QString chosen = scComboBox_ApplicationStyle->currentText();
        // Skips an empty selection and the style that is already active, compared without regard
        // to case, so choosing the current style again does not reactivate it.
        if (scComboBox_ApplicationStyle->currentIndex() < 0 ||
            chosen.compare(ApplicationStyleName, Qt::CaseInsensitive) == 0)
            return;
        // The theme name is dropped only after a successful activation; a style that could not be
        // activated leaves the theme as it was.
        if (ActivateApplicationStyle(chosen) && GlobalThemeManager) GlobalThemeManager->ActiveThemeNameReset();
    } catch (const std::exception& e) {
        // Exceptions end here because this runs from a Qt signal, and Qt does not support
        // exceptions that leave a slot.
        globalSettingsLog(QStringLiteral("Set style exception: ") + QString::fromUtf8(e.what()));
    }
}

void TForm_GlobalSettingsDLG::ComboBox_ThemesSelect() {
    if (!GlobalThemeManager || ComboBox_Themes->currentIndex() < 0) return;
    // Activating a theme can change the colours, shadows and transparency shown on this page, so
    // the page is filled again right after it. Otherwise the controls would still show the earlier
    // values.
    GlobalThemeManager->ActivateTheme(ComboBox_Themes->currentText());
    AppearanceToDialog();
}

// Asks for a file name, saves the theme and rebuilds the theme list. A cancelled dialog leaves the
// name empty, which skips the save but not the rebuild, so theme files that were added in the
// meantime can still appear.
void TForm_GlobalSettingsDLG::Button_Theme_SaveClick() {
    SetDisableStayOnTopUpdate(true);
    const auto restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    QString fileName;
    // When AskThemeFileName is set it supplies the name and no file dialog opens.
    if (AskThemeFileName) {
        fileName = AskThemeFileName(Path_Themes);
    } else {
        QFileDialog dialog(this, QStringLiteral("Save theme"), Path_Themes, QStringLiteral("Ini-file (*.ini)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ini"));
        dialog.selectFile(QStringLiteral("NewTheme"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = dialog.selectedFiles().first();
    }
    if (GlobalThemeManager) {
        if (!fileName.isEmpty()) GlobalThemeManager->SaveTheme(fileName);
        QStringList names;
        GlobalThemeManager->ApplyThemesToStrings(names);
        ComboBox_Themes->clear();
        ComboBox_Themes->addItems(names);
        // addItems selects the first entry of an emptied box by itself. Clearing the selection
        // keeps a wrong theme from being shown when SelectActiveTheme finds no match.
        ComboBox_Themes->setCurrentIndex(-1);
    }
    CallIfSet(MainWindowServices().Update_ApplicationThemeSubMenu);
    SelectActiveTheme();
}

// ---- "Sound" ------------------------------------------------------------------

void TForm_GlobalSettingsDLG::BuildSoundPage() {
    auto* outer = new QVBoxLayout(TabSheet_Sound);
    outer->setContentsMargins(2, 2, 2, 2);
    PageControl_Sound = new QTabWidget(TabSheet_Sound);
    PageControl_Sound->setObjectName(QStringLiteral("PageControl_Sound"));
    outer->addWidget(PageControl_Sound);

    auto* devices = new QWidget(PageControl_Sound);
    devices->setObjectName(QStringLiteral("TabSheet_Sound_Devices"));
    PageControl_Sound->addTab(devices, QStringLiteral("Devices"));
    auto* layout = new QVBoxLayout(devices);
    Button_RefreshAudioDevices = new QPushButton(QStringLiteral("Update and refresh audio devices..."), devices);
    Button_RefreshAudioDevices->setObjectName(QStringLiteral("Button_RefreshAudioDevices"));
    Button_RefreshAudioDevices->setAutoDefault(false);
    layout->addWidget(Button_RefreshAudioDevices, 0, Qt::AlignLeft);
    const QStringList captions{QStringLiteral("Waveplayer[A]  (Main output)"), QStringLiteral("Waveplayer[B]"),
                               QStringLiteral("Waveplayer[C]"), QStringLiteral("Waveplayer[D]")};
    for (size_t p = 0; p < 4; ++p) {
        auto* group = new QGroupBox(captions[int(p)], devices);
        GroupBox_WavePlayer[p] = group;
        auto* grid = new QGridLayout(group);
        ComboBox_WaveDevices[p] = new QComboBox(group);
        ComboBox_WaveDevices[p]->setObjectName(QStringLiteral("ComboBox_WaveDevices_%1").arg(p));
        // Editable so that the box can show the name of the player's current device as plain text
        // with no list entry selected. NoInsert keeps typed text from becoming a new entry, which
        // would have no device number attached.
        ComboBox_WaveDevices[p]->setEditable(true);
        ComboBox_WaveDevices[p]->setInsertPolicy(QComboBox::NoInsert);
        // Long device names and speaker texts must not widen the page past
        // its dialog: the boxes and the label take the width they are given.
        ComboBox_WaveDevices[p]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        ComboBox_WaveDevices[p]->setMinimumContentsLength(24);
        Label_ModeInfo[p] = new QLabel(QStringLiteral("Mode-Info"), group);
        Label_ModeInfo[p]->setWordWrap(true);
        Label_ModeInfo[p]->setMinimumWidth(1);
        ComboBox_WaveDevices_Mode[p] = new QComboBox(group);
        ComboBox_WaveDevices_Mode[p]->setObjectName(QStringLiteral("ComboBox_WaveDevices_Mode_%1").arg(p));
        ComboBox_WaveDevices_Mode[p]->setToolTip(QStringLiteral("Select channel downmix-mode"));
        ComboBox_WaveDevices_Mode[p]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        ComboBox_WaveDevices_Mode[p]->setMinimumContentsLength(16);
        grid->addWidget(ComboBox_WaveDevices[p], 0, 0, 1, 2);
        grid->addWidget(Label_ModeInfo[p], 1, 0);
        grid->addWidget(ComboBox_WaveDevices_Mode[p], 1, 1);
        layout->addWidget(group);
        QComboBox* box = ComboBox_WaveDevices[p];
        // The box is passed on as the sender: Button_RefreshAudioDevicesClick uses it to tell a
        // device choice from a press of the refresh button.
        connect(box, &QComboBox::activated, this, [this, box] { Button_RefreshAudioDevicesClick(box); });
        connect(ComboBox_WaveDevices_Mode[p], &QComboBox::activated, this,
                [this] { ComboBox_WaveDevices_Mode_Select(); });
    }
    layout->addStretch(1);
    connect(Button_RefreshAudioDevices, &QPushButton::clicked, this,
            [this] { Button_RefreshAudioDevicesClick(Button_RefreshAudioDevices); });

    for (size_t p = 0; p < 4; ++p) {
        auto* page = new QWidget(PageControl_Sound);
        page->setObjectName(QStringLiteral("TabSheet_Matrix_%1").arg(globalSettingsWavePlayerLetters()[int(p)]));
        new QVBoxLayout(page);
        TabSheet_Matrix[p] = page;
        PageControl_Sound->addTab(page, QStringLiteral("Matrix[%1]").arg(globalSettingsWavePlayerLetters()[int(p)]));
        // Starts hidden. UpdateAudioDevicesList shows the tab when the player's channel mode is
        // the user matrix.
        PageControl_Sound->setTabVisible(PageControl_Sound->indexOf(page), false);
    }
    // One mixer panel serves the four matrix tabs. It starts on the first, and
    // PageControl_SoundChange moves it to the tab that is opened, so controls and connections
    // exist once.
    Panel_AudioChannelMixer = new QWidget(TabSheet_Matrix[0]);
    Panel_AudioChannelMixer->setObjectName(QStringLiteral("Panel_AudioChannelMixer"));
    auto* panel = new QVBoxLayout(Panel_AudioChannelMixer);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    SpeedButton_AudioChannelMixer_OneToOne = new QToolButton(Panel_AudioChannelMixer);
    SpeedButton_AudioChannelMixer_OneToOne->setText(QStringLiteral("1:1"));
    SpeedButton_AudioChannelMixer_DownMix_Stereo = new QToolButton(Panel_AudioChannelMixer);
    SpeedButton_AudioChannelMixer_DownMix_Stereo->setText(QStringLiteral("Stereo downmix"));
    buttons->addWidget(SpeedButton_AudioChannelMixer_OneToOne);
    buttons->addWidget(SpeedButton_AudioChannelMixer_DownMix_Stereo);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    // Ten inputs by ten outputs plus row 0 and column 0, which hold the captions as ordinary
    // cells. That is why the table's own headers are hidden and why factor cells start at index 1.
    StringGrid_AudioChannelMixer = new QTableWidget(11, 11, Panel_AudioChannelMixer);
    StringGrid_AudioChannelMixer->setObjectName(QStringLiteral("StringGrid_AudioChannelMixer"));
    // The table's own editing is off; a click opens the editor of ShowStringGridEditor, whose
    // result passes the checks in StringGrid_AudioChannelMixerSetEditText.
    StringGrid_AudioChannelMixer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid_AudioChannelMixer->horizontalHeader()->hide();
    StringGrid_AudioChannelMixer->verticalHeader()->hide();
    StringGrid_AudioChannelMixer->horizontalHeader()->setDefaultSectionSize(56);
    StringGrid_AudioChannelMixer->verticalHeader()->setDefaultSectionSize(20);
    panel->addWidget(StringGrid_AudioChannelMixer, 1);
    TabSheet_Matrix[0]->layout()->addWidget(Panel_AudioChannelMixer);

    connect(PageControl_Sound, &QTabWidget::currentChanged, this, [this] { PageControl_SoundChange(); });
    connect(StringGrid_AudioChannelMixer, &QTableWidget::cellClicked, this,
            [this] { StringGrid_AudioChannelMixerClick(); });
    connect(SpeedButton_AudioChannelMixer_OneToOne, &QToolButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_OneToOneClick(); });
    connect(SpeedButton_AudioChannelMixer_DownMix_Stereo, &QToolButton::clicked, this,
            [this] { SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick(); });
}

namespace {
constexpr int cSoundGroupTitleWidth = 360;
}  // namespace

// Brings device lists, titles, speaker info and matrix tabs up to date. With ReInit the audio
// engine is initialised again and the lists are rebuilt; without it the lists are filled just when
// still empty. At the end the transport gets the status saved in the controller, so callers have
// to save the current one beforehand or playback would jump back to an old state.
void TForm_GlobalSettingsDLG::UpdateAudioDevicesList(bool ReInit) {
    if (UpdateAudioDevicesList_Rekursion) return;
    UpdateAudioDevicesList_Rekursion = true;
    const auto release = qScopeGuard([this] { UpdateAudioDevicesList_Rekursion = false; });
    const TSoundDevicesServices& sound = SoundDevicesServices();
    TGlobalMediaManager* transport = GlobalMediaManager;
    IAudioEngine* engine = transport ? transport->AudioEngineManager() : nullptr;
    // When the engine is missing or cannot be entered for writing, the lists stay as they are, yet
    // the texts below are still refreshed. The guard leaves the engine at the end of this block,
    // before the controls are updated.
    if (engine && engine->EnterForWriting(-1)) {
        const auto leave = qScopeGuard([engine] { engine->LeaveFromWriting(); });
        if (ReInit)
            transport->AudioEngineGlobalReInit(transport->Status());
        else if (IWaveMixer* mixer = transport->GlobalWaveMixer())
            mixer->CheckInitialize();
        // Records the change counter that this refresh covers. IdleAction compares against it, so
        // it does not repeat the refresh for the same device change.
        RefreshAudioDevicesTag = CallOr(sound.AudioEndpointsChangedTAG, 0);
        if (ReInit || ComboBox_WaveDevices[0]->count() == 0) {
            // The device number is kept as item data because the index differs between the boxes.
            // With two devices, box A holds 0 and 1, while B to D hold -1, 0 and 1: device 0 is
            // then index 0 in A but index 1 in the others.
            for (QComboBox* box : ComboBox_WaveDevices) box->clear();
            const int count = CallOr(sound.AudioDevicesCount, 0);
            for (int i = 0; i < count; ++i) {
                const QString descr = CallOr(sound.AudioDeviceDescr, QStringLiteral("No Device (OFF)"), i);
                ComboBox_WaveDevices[0]->addItem(QStringLiteral(" %1: ").arg(i) + descr, i);
            }
            for (size_t p = 1; p < 4; ++p) {
                ComboBox_WaveDevices[p]->addItem(QStringLiteral("-1: unused/OFF"), -1);
                for (int i = 0; i < ComboBox_WaveDevices[0]->count(); ++i)
                    ComboBox_WaveDevices[p]->addItem(ComboBox_WaveDevices[0]->itemText(i),
                                                     ComboBox_WaveDevices[0]->itemData(i));
            }
        }
    }
    static const std::array<const char*, 4> groupCaptions{"Waveplayer[A] (Main) => ", "Waveplayer[B] => ",
                                                          "Waveplayer[C] => ", "Waveplayer[D] => "};
    for (size_t p = 0; p < 4; ++p) {
        // Clearing the selection matters as much as the text. Button_RefreshAudioDevicesClick
        // reads an index of 0 or more as a new choice, so a box left selected would be treated as
        // changed by the user. The current device is therefore shown as edit text alone.
        ComboBox_WaveDevices[p]->setCurrentIndex(-1);
        ComboBox_WaveDevices[p]->setEditText(CallOr(sound.DevNAMEForWavePlayerNr, QString(), int(p)));
        // A group box is at least as wide as its title: a long device
        // description is cut, and shown whole in the tool tip.
        const QString title =
            QString::fromLatin1(groupCaptions[p]) + CallOr(sound.ActualDevDescrForWavePlayerNr, QString(), int(p));
        GroupBox_WavePlayer[p]->setTitle(
            GroupBox_WavePlayer[p]->fontMetrics().elidedText(title, Qt::ElideRight, cSoundGroupTitleWidth));
        GroupBox_WavePlayer[p]->setToolTip(title);
        Label_ModeInfo[p]->setText(CallOr(sound.SpeakerConfigInfoForWavePlayerNr, QString(), int(p)));
        Label_ModeInfo[p]->setToolTip(Label_ModeInfo[p]->text());
        PageControl_Sound->setTabVisible(PageControl_Sound->indexOf(TabSheet_Matrix[p]),
                                         CallOr(sound.AudioChannelModeForWavePlayerNr, 0, int(p)) == 1);
    }
    if (transport && Assigned_GlobalSettingsDLG)
        transport->SetStatus(Assigned_GlobalSettingsDLG->mGlobalMediaManagerStatus);
}

// Handles the refresh button and a choice in a device box. Engine writing access is held
// throughout, the transport is stopped, and a changed device name restarts the engine before the
// lists are updated. If the engine is missing or cannot be entered, nothing is changed.
void TForm_GlobalSettingsDLG::Button_RefreshAudioDevicesClick(QObject* Sender) {
    TGlobalMediaManager* transport = GlobalMediaManager;
    IAudioEngine* engine = transport ? transport->AudioEngineManager() : nullptr;
    if (!engine || !engine->EnterForWriting(-1)) return;
    TGlobalSettingsDLG* owner = Assigned_GlobalSettingsDLG;
    // Runs on each way out after this point: the saved transport status is set again first and the
    // engine is left last, so the status changes while the engine is still held.
    const auto leave = qScopeGuard([engine, transport, owner] {
        if (owner) transport->SetStatus(owner->mGlobalMediaManagerStatus);
        engine->LeaveFromWriting();
    });
    // Saved before the stop below; the other way round msStopped would be saved and playback would
    // not resume. UpdateAudioDevicesList restores from the same field.
    if (owner) owner->mGlobalMediaManagerStatus = transport->Status();
    transport->SetStatus(msStopped);

    const TSoundDevicesServices& sound = SoundDevicesServices();
    const bool fromDeviceBox =
        std::find(ComboBox_WaveDevices.begin(), ComboBox_WaveDevices.end(), Sender) != ComboBox_WaveDevices.end();
    if (fromDeviceBox) {
        std::array<QString, 4> chosen;
        bool changed = false;
        // Each player starts with its current device name, and a box with a selected entry
        // replaces it. Since UpdateAudioDevicesList clears the selections, normally just the box
        // the user touched counts. Picking the "-1: unused/OFF" entry looks up the name for device
        // number -1.
        for (size_t p = 0; p < 4; ++p) {
            const QString current = CallOr(sound.DevNAMEForWavePlayerNr, QString(), int(p));
            chosen[p] = current;
            QComboBox* box = ComboBox_WaveDevices[p];
            if (box->currentIndex() >= 0)
                chosen[p] = CallOr(sound.AudioDeviceName, QString(), box->currentData().toInt());
            // Choosing the device that is already in use, apart from upper and lower case, does
            // not count as a change, so the engine is not restarted for it.
            if (current.compare(chosen[p], Qt::CaseInsensitive) != 0) changed = true;
        }
        if (changed) {
            const QString text =
                QStringLiteral("Update of available audio-devices (forced by selecting sound-device)...");
            globalSettingsLog(text);
            // The order is fixed: the engine is shut down, the four names are set, then it starts
            // again with the new devices. It starts stopped, and the saved status is given back
            // afterwards.
            transport->AudioEngineGlobalDeInit();
            for (size_t p = 0; p < 4; ++p) CallIfSet(sound.SetDevNAMEForWavePlayerNr, int(p), chosen[p]);
            transport->AudioEngineGlobalReInit(msStopped);
            globalSettingsLog(text + QStringLiteral("DONE"));
        }
    }
    // Just the refresh button asks for another initialisation and a rebuilt list. After a device
    // choice the engine has already been restarted above, so updating the display is enough. The
    // call enters the engine for writing again while this method still holds it.
    UpdateAudioDevicesList(Sender == Button_RefreshAudioDevices);
}

void TForm_GlobalSettingsDLG::ComboBox_WaveDevices_Mode_Select() {
    // The list's refresh gives the transport the status kept in the dialog:
    // the current one, not the one the dialog was opened with.
    if (Assigned_GlobalSettingsDLG && GlobalMediaManager)
        Assigned_GlobalSettingsDLG->mGlobalMediaManagerStatus = GlobalMediaManager->Status();
    // Stores the four modes, not just the one that was changed. A box without a selection has
    // index -1, which becomes mode 0, "1:1". The update that follows shows or hides the matrix
    // tabs to match.
    for (size_t p = 0; p < 4; ++p)
        CallIfSet(SoundDevicesServices().SetAudioChannelModeForWavePlayerNr, int(p),
                  std::max(0, ComboBox_WaveDevices_Mode[p]->currentIndex()));
    UpdateAudioDevicesList(false);
}

void TForm_GlobalSettingsDLG::PageControl_SoundChange() {
    const auto it = std::find(TabSheet_Matrix.begin(), TabSheet_Matrix.end(), PageControl_Sound->currentWidget());
    // The device tab is not in the array, so opening it changes neither the panel nor the matrix
    // index.
    if (it == TabSheet_Matrix.end()) return;
    if (Panel_AudioChannelMixer->parentWidget() != *it) {
        Panel_AudioChannelMixer->setParent(*it);
        (*it)->layout()->addWidget(Panel_AudioChannelMixer);
        // setParent hides a widget in Qt, so the panel has to be shown again after the move, or
        // the tab would look empty.
        Panel_AudioChannelMixer->show();
    }
    // The index, 0 to 3 for players A to D, tells the matrix methods whose factors they read and
    // write. It has to be set before ShowAudioChannelMatrix, which would otherwise show the matrix
    // of the tab opened before.
    if (Assigned_GlobalSettingsDLG)
        Assigned_GlobalSettingsDLG->CurrentWaveplayerMatrixIndex = int(it - TabSheet_Matrix.begin());
    ShowAudioChannelMatrix();
}

void TForm_GlobalSettingsDLG::ShowAudioChannelMatrix() {
    QTableWidget* grid = StringGrid_AudioChannelMixer;
    static const QStringList channels{QStringLiteral("1 Left"),     QStringLiteral("2 Right"),
                                      QStringLiteral("3 Center"),   QStringLiteral("4 LFE"),
                                      QStringLiteral("5 S/R-Left"), QStringLiteral("6 S/R-Right")};
    // Takes column before row, while QTableWidget wants row before column; the swap happens here.
    // A cell item is created the first time and reused later, and the table owns it.
    const auto setCell = [grid](int Col, int Row, const QString& Text) {
        QTableWidgetItem* item = grid->item(Row, Col);
        if (!item) grid->setItem(Row, Col, item = new QTableWidgetItem);
        item->setText(Text);
    };
    setCell(0, 0, QStringLiteral("In \\ Out"));
    for (int i = 1; i <= 10; ++i) {
        // The first six channels have names, 7 to 10 show their bare number. The same caption
        // heads the column for the output and the row for the input.
        const QString caption = i <= channels.size() ? channels[i - 1] : QString::number(i);
        setCell(i, 0, caption);
        setCell(0, i, caption);
    }
    const int index = Assigned_GlobalSettingsDLG ? Assigned_GlobalSettingsDLG->CurrentWaveplayerMatrixIndex : 0;
    const TSoundChannelMatrix matrix =
        CallOr(SoundDevicesServices().AudioChannelMixerFactors_User, TSoundChannelMatrix{}, index);
    // Rows are inputs and columns are outputs, stored row after row in one flat array. Input 2 to
    // output 3 is element (2 - 1) * cSoundMatrixChannels + (3 - 1) and appears in row 2, column 3.
    for (int in = 1; in <= 10; ++in)
        for (int out = 1; out <= 10; ++out)
            setCell(out, in, FloatToFixedText(matrix[size_t((in - 1) * cSoundMatrixChannels + (out - 1))], 15, 5));
}

void TForm_GlobalSettingsDLG::StringGrid_AudioChannelMixerClick() {
    QTableWidget* grid = StringGrid_AudioChannelMixer;
    // Row 0 and column 0 are captions, and without a current cell both numbers are -1; neither
    // case opens the editor.
    if (grid->currentRow() < 1 || grid->currentColumn() < 1) return;
    ShowStringGridEditor(grid, [this](QTableWidget*, int ACol, int ARow, const QString& Value) {
        StringGrid_AudioChannelMixerSetEditText(ACol, ARow, Value);
    });
}

void TForm_GlobalSettingsDLG::StringGrid_AudioChannelMixerSetEditText(int ACol, int ARow, const QString& Value) {
    // The fallback here is -1, where the display uses 0. Without a controller the range test below
    // then stops the write, so an edit cannot land in player A's matrix by accident.
    const int index = Assigned_GlobalSettingsDLG ? Assigned_GlobalSettingsDLG->CurrentWaveplayerMatrixIndex : -1;
    if (ACol < 1 || ARow < 1 || ACol > 10 || ARow > 10 || index < 0 || index > 3) return;
    const TSoundDevicesServices& sound = SoundDevicesServices();
    // Reading and writing services are both needed, because one factor is changed in a copy of the
    // whole matrix.
    if (!sound.AudioChannelMixerFactors_User || !sound.SetAudioChannelMixerFactors_User) return;
    // The whole matrix is replaced, so the mixer never mixes with one that
    // is half written.
    TSoundChannelMatrix matrix = sound.AudioChannelMixerFactors_User(index);
    float& factor = matrix[size_t((ARow - 1) * cSoundMatrixChannels + (ACol - 1))];
    double parsed = factor;
    // Text that is no number, and values such as infinity or NaN, are dropped before the copy is
    // changed, so they never reach the mixer. Spaces around the number are accepted.
    if (!StoredTextToFloat(Value.trimmed(), parsed, false) || !std::isfinite(parsed)) return;
    factor = float(parsed);
    sound.SetAudioChannelMixerFactors_User(index, matrix);
}

void TForm_GlobalSettingsDLG::SpeedButton_AudioChannelMixer_OneToOneClick() {
    const int index = Assigned_GlobalSettingsDLG ? Assigned_GlobalSettingsDLG->CurrentWaveplayerMatrixIndex : 0;
    const TSoundDevicesServices& sound = SoundDevicesServices();
    // Replaces the current player's whole user matrix with the preset. The grid is then filled
    // again by reading the matrix back, so it shows what is really stored, also when a service is
    // unset and nothing was replaced.
    if (sound.AudioChannelMixerFactors_OneToOne)
        CallIfSet(sound.SetAudioChannelMixerFactors_User, index, sound.AudioChannelMixerFactors_OneToOne());
    ShowAudioChannelMatrix();
}

void TForm_GlobalSettingsDLG::SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick() {
    const int index = Assigned_GlobalSettingsDLG ? Assigned_GlobalSettingsDLG->CurrentWaveplayerMatrixIndex : 0;
    const TSoundDevicesServices& sound = SoundDevicesServices();
    // Same course as the 1:1 button, with the stereo downmix preset; factors entered by hand for
    // this player are overwritten.
    if (sound.AudioChannelMixerFactors_Downmix_Stereo)
        CallIfSet(sound.SetAudioChannelMixerFactors_User, index, sound.AudioChannelMixerFactors_Downmix_Stereo());
    ShowAudioChannelMatrix();
}

// ---- showing, hiding, idle pass ------------------------------------------------

void TForm_GlobalSettingsDLG::FormShow(QObject* Sender) {
    TForm_ZuzezuvoDLG::FormShow(Sender);
    // Counts one step for each change from hidden to shown. FormShow called twice without a hide
    // between adds 1 to ModalDialogCounter, not 2, and hideEvent takes that 1 away again.
    if (FShowing_LastTime) return;
    FShowing_LastTime = true;
    ModalDialogCounter.fetch_add(1);
    FitFormIntoMonitorWorkArea(this, false);
    // Fills the matrix if the sound page was left on a matrix tab; no tab change happens on
    // showing, so the signal alone would not do it.
    PageControl_SoundChange();
    Button_OK->setFocus();
}

void TForm_GlobalSettingsDLG::hideEvent(QHideEvent* Event) {
    TForm_ZuzezuvoDLG::hideEvent(Event);
    // Acts only on a hide that follows a counted show. This keeps ModalDialogCounter balanced and
    // saves the page positions once for each time the window was open.
    if (!FShowing_LastTime) return;
    FShowing_LastTime = false;
    ModalDialogCounter.fetch_sub(1);
    SavePages();
}

// Gives double-clicks on the watched fields and labels their "back to the default" meaning. The
// position in a label array is the row or bar number the reset methods expect. The event is not
// swallowed: it still goes to the base class.
bool TForm_GlobalSettingsDLG::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == SpinEdit_UpdatePlayback_FreqeqncyMS) SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(5);
        if (Watched == SpinEdit_QueueIdleAction_FreqeqncyMS) SpinEdit_QueueIdleAction_FreqeqncyMS->setValue(2);
        for (size_t i = 0; i < Label_CmdColor.size(); ++i)
            if (Watched == Label_CmdColor[i]) Label_CmdColor_DblClick(int(i));
        for (size_t i = 0; i < Label_GlobalShadow.size(); ++i)
            if (Watched == Label_GlobalShadow[i]) Label_FormShadow_DblClick(int(i));
        for (size_t i = 0; i < Label_HintShadow.size(); ++i)
            if (Watched == Label_HintShadow[i]) Label_FormShadowHintShadow_DblClick(int(i));
    }
    return TForm_ZuzezuvoDLG::eventFilter(Watched, Event);
}

void TForm_GlobalSettingsDLG::ScrollBox_ContentResize() {
    // Updating the geometry can cause another resize, which would come back here; the flag ends
    // that chain after one round.
    if (FResizeRekursion) return;
    FResizeRekursion = true;
    const auto release = qScopeGuard([this] { FResizeRekursion = false; });
    PageControl_GlobalSettings->updateGeometry();
}

// The regular heartbeat of the open window: it notices changed audio devices, applies pending
// edits and runs the page callbacks. Nothing happens while the form is hidden, and the flag blocks
// a nested idle pass that starts while one of these steps is still running.
void TForm_GlobalSettingsDLG::IdleAction(QObject* Sender, int64_t IdleTime) {
    TForm_ZuzezuvoDLG::IdleAction(Sender, IdleTime);
    if (FIdleRekursion || !isVisible()) return;
    FIdleRekursion = true;
    const auto release = qScopeGuard([this] { FIdleRekursion = false; });
    const int tag = CallOr(SoundDevicesServices().AudioEndpointsChangedTAG, 0);
    // A different counter means audio devices came or went since the last refresh. The transport's
    // present status is saved before the update, because UpdateAudioDevicesList sets the transport
    // to the saved one.
    if (tag != RefreshAudioDevicesTag) {
        RefreshAudioDevicesTag = tag;
        if (Assigned_GlobalSettingsDLG && GlobalMediaManager)
            Assigned_GlobalSettingsDLG->mGlobalMediaManagerStatus = GlobalMediaManager->Status();
        FNeedsUpdate_UpdateAudioDevicesList = true;
    }
    if (FNeedsUpdate_UpdateAudioDevicesList) {
        // Cleared before the call, so a request raised during the update is kept for the next
        // pass.
        FNeedsUpdate_UpdateAudioDevicesList = false;
        UpdateAudioDevicesList(false);
    }
    // Cheap on most passes: SetData returns at once unless an edit has marked the settings as
    // changed.
    if (Assigned_GlobalSettingsDLG) Assigned_GlobalSettingsDLG->SetData(false);
    // The multi-head editor's idle pass pushes its edits to the presets.
    if (Assigned_GlobalSettingsDLG)
        for (const auto& idle : Assigned_GlobalSettingsDLG->OnIdlePages) idle(this, IdleTime);
    PageControl_GlobalSettings->setTabVisible(PageControl_GlobalSettings->indexOf(TabSheet_DLOKSettings), false);
}

// ---------------------------------------------------------------------------
// The dialog object
// ---------------------------------------------------------------------------

TGlobalSettingsDLG::TGlobalSettingsDLG() {
    FSelectName_Rekursion = false;
    MarkNeedsSetData();
}

TGlobalSettingsDLG::~TGlobalSettingsDLG() {
    if (Form_GlobalSettingsDLG) {
        // The back pointer is cleared before the form is deleted. Handlers that still run while
        // the form goes down, such as those for hiding, then find no controller and do not call
        // into an object that is itself being destroyed.
        Form_GlobalSettingsDLG->Assigned_GlobalSettingsDLG = nullptr;
        delete Form_GlobalSettingsDLG.data();
    }
}

// Loads the live settings into the form and shows it as a non-modal window, so it returns while
// the window is still open. Both return paths give false, and the result therefore says nothing
// about OK or changes. A page name brings that tab to the front; an empty name restores the last
// pages of a hidden form.
bool TGlobalSettingsDLG::Execute(const QString& Name_TabSheetToShow) {
    // Refuses a nested call, which the refocus handler could otherwise cause while the form is
    // being filled and raised, and refuses to open once the application form has closed.
    if (g_GlobalSettingsExecuteBusy || ApplicationFormClosed.load()) return false;
    g_GlobalSettingsExecuteBusy = true;
    const auto busy = qScopeGuard([] { g_GlobalSettingsExecuteBusy = false; });

    // Saved here because UpdateAudioDevicesList further down sets the transport to this status; an
    // old value would start or stop playback just by opening the dialog.
    if (GlobalMediaManager) mGlobalMediaManagerStatus = GlobalMediaManager->Status();
    FSelectName_Rekursion = false;
    MarkNeedsSetData();

    // The form is created on first use and kept. Closing it merely hides it, since delete-on-close
    // is off, so later calls find the same object and its controls.
    if (!Form_GlobalSettingsDLG) {
        Form_GlobalSettingsDLG = new TForm_GlobalSettingsDLG(TFormMehrspurEditor::Instance());
        Form_GlobalSettingsDLG->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    TForm_GlobalSettingsDLG* form = Form_GlobalSettingsDLG;
    form->Assigned_GlobalSettingsDLG = this;
    // Decides how much is loaded and has to be read before the form is touched. A hidden or
    // minimized form is filled completely; for one already in view, fields such as the intervals,
    // presenter commands and theme controls are left alone.
    const bool shownNormally = form->isVisible() && !form->isMinimized();
    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The override cursor is a stack in Qt, so each set needs one restore. The guard provides
        // it also when loading fails.
        const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            if (!shownNormally)
                form->resize(
                    GlobalIni_ReadInteger(cGlobalSettingsDialogSection, QStringLiteral("Width"), form->width()),
                    GlobalIni_ReadInteger(cGlobalSettingsDialogSection, QStringLiteral("Height"), form->height()));
            // Has its own handler so that a failure to restore a tab is logged and the settings
            // are still loaded. The screen page below is treated the same way, and an exception
            // elsewhere is logged without keeping the window from showing.
            try {
                if (!Name_TabSheetToShow.isEmpty())
                    form->BringTabSheetToFront(Name_TabSheetToShow);
                else if (!form->isVisible())
                    form->RestorePages();
            } catch (const std::exception& e) {
                globalSettingsLog(QStringLiteral("Global settings dialog: Restore Tabsheets exception: ") +
                                  QString::fromUtf8(e.what()));
            }
            form->SetTimeformatItemIndex(int(GlobalZeitFormat));
            // A stored or first size too small for the pages' controls grows.
            if (!shownNormally) GrowToShowContents(form);
            // Setting the text fires the memo's change signal and marks the settings as changed.
            // That does not store the path needlessly, because SetData compares the two lists of
            // folders first.
            if (GlobalSearchPathManager) form->Memo_SearchPath->setPlainText(GlobalSearchPathManager->SearchPath());
            form->Pages.Filters->FiltersToDialog(false);
            // Reset after the lists are filled, so that loading them does not count as an edit by
            // the user.
            form->Pages.Filters->UnusedFiltersChanged = false;
            if (!shownNormally) form->Pages.Associations->BuildTree();
            if (!shownNormally) {
                int transparency = 255;
                if (DialogTransparencySetting(transparency)) SetFormAlphaBlendValue(form, transparency, nullptr);
                if (GlobalMediaManager) {
                    form->SpinEdit_UndoSteps->setValue(GlobalMediaManager->GlobalSettings.MaxUndo);
                    form->SpinEdit_BackupVersions->setValue(GlobalMediaManager->GlobalSettings.MaxVersions);
                    form->SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(
                        GlobalMediaManager->UpdatePlayback_FreqeqncyMS());
                    form->SpinEdit_QueueIdleAction_FreqeqncyMS->setValue(
                        GlobalMediaManager->QueueIdleAction_FreqeqncyMS());
                }
                form->MouseUpDownEdit_PCClockSpeedRate->SetText(FloatToFixedText(GetMasterClockSpeedRate(), 15, 7));
                if (GlobalThemeManager) {
                    QStringList names;
                    GlobalThemeManager->ApplyThemesToStrings(names);
                    form->ComboBox_Themes->clear();
                    form->ComboBox_Themes->addItems(names);
                    // Cleared because adding entries selects the first one; AppearanceToDialog
                    // below then selects the active theme, if there is one.
                    form->ComboBox_Themes->setCurrentIndex(-1);
                }
                form->AppearanceToDialog();
                form->CheckBox_Tools_LockedAtStartup->setChecked(Lock_ToolsWindows_AtStartup);
                if (TFormMehrspurEditor* window = TFormMehrspurEditor::Instance(); window && window->KeyDispatcher()) {
                    TKeyDispatcher* keys = window->KeyDispatcher();
                    form->CheckBox_PresenterMode->setChecked(keys->FPresenterMode);
                    form->CheckBox_PresenterModeAlwaysToggle->setChecked(keys->FPresenterModeAlwaysToggleESCF5);
                    form->Edit_Presenter_VK_LEFT->setText(keys->FPresenterMode_ON_VK_LEFT);
                    form->Edit_Presenter_VK_RIGHT->setText(keys->FPresenterMode_ON_VK_RIGHT);
                    form->Edit_Presenter_VK_DOT->setText(keys->FPresenterMode_ON_VK_DOT);
                    form->Edit_Presenter_VK_PGDN->setText(keys->FPresenterMode_ON_VK_PGDN);
                    form->Edit_Presenter_VK_PGUP->setText(keys->FPresenterMode_ON_VK_PGUP);
                }
                for (size_t p = 0; p < 4; ++p) {
                    // Emptied first because the form is reused; without it each opening would add
                    // the three names again. Emptying also drops the selection, which the loop
                    // after this block sets for each player.
                    form->ComboBox_WaveDevices_Mode[p]->clear();
                    form->ComboBox_WaveDevices_Mode[p]->addItems(AudioChannelModeNames());
                }
            }
            for (size_t p = 0; p < 4; ++p)
                form->ComboBox_WaveDevices_Mode[p]->setCurrentIndex(
                    CallOr(SoundDevicesServices().AudioChannelModeForWavePlayerNr, 0, int(p)));
            // Called without a new initialisation, so opening the dialog does not restart the
            // audio engine; the device lists are filled the first time and reused later.
            form->UpdateAudioDevicesList(false);
            // The cache lists reload when next shown; the drives are filled.
            form->Pages.Caching->DialogOpened();
            try {
                form->ScreenPage->Fill();
            } catch (const std::exception& e) {
                globalSettingsLog(QStringLiteral("Global settings dialog: Reading Screen settings exception: ") +
                                  QString::fromUtf8(e.what()));
            }
            // Callbacks registered by other parts of the program fill their own controls last,
            // after the built-in pages are loaded. An exception in one of them is logged below and
            // skips the callbacks after it.
            for (const auto& fill : OnFillPages) fill(form);
        } catch (const std::exception& e) {
            globalSettingsLog(QStringLiteral("Global settings dialog: Read settings exception: ") +
                              QString::fromUtf8(e.what()));
        }
    }
    form->ScrollBox_ContentResize();
    if (!shownNormally) {
        // Removes just the minimized state, so a maximized window stays maximized when it comes
        // back.
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
        form->show();
    }
    form->raise();
    form->activateWindow();
    return false;
}

void TGlobalSettingsDLG::ApplicationStyleChanged() {
    TForm_GlobalSettingsDLG* form = Form_GlobalSettingsDLG;
    if (!form) return;
    QComboBox* box = form->scComboBox_ApplicationStyle;
    // Clearing first means that a style name missing from the list leaves the box empty, not on
    // the earlier style. The box's handler listens to activated, so this does not activate a style
    // again.
    box->setCurrentIndex(-1);
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(ApplicationStyleName, Qt::CaseInsensitive) == 0) box->setCurrentIndex(i);
}

// Writes the form's values to the live settings. Force marks them as changed first; without it an
// unmarked form returns at once, which is what makes the call in each idle pass affordable. No
// form, or a run already in progress, also ends it.
void TGlobalSettingsDLG::SetData(bool Force) {
    if (Force) MarkNeedsSetData();
    TForm_GlobalSettingsDLG* form = Form_GlobalSettingsDLG;
    if (FSetDataRunning || !FNeedsSetData || !form) return;
    FSetDataRunning = true;
    // Clearing the mark at the end, not at the start, means that marks set by the steps themselves
    // do not cause another run. The guard also does this when a step throws, so a failing step is
    // not repeated on each idle pass.
    const auto release = qScopeGuard([this] {
        FNeedsSetData = false;
        FSetDataRunning = false;
    });
    // 1. Tools lock, presenter mode and its commands, time format.
    Lock_ToolsWindows_AtStartup = form->CheckBox_Tools_LockedAtStartup->isChecked();
    if (TFormMehrspurEditor* window = TFormMehrspurEditor::Instance(); window && window->KeyDispatcher()) {
        TKeyDispatcher* keys = window->KeyDispatcher();
        keys->FPresenterMode = form->CheckBox_PresenterMode->isChecked();
        keys->FPresenterModeAlwaysToggleESCF5 = form->CheckBox_PresenterModeAlwaysToggle->isChecked();
        keys->FPresenterMode_ON_VK_LEFT = form->Edit_Presenter_VK_LEFT->text();
        keys->FPresenterMode_ON_VK_RIGHT = form->Edit_Presenter_VK_RIGHT->text();
        keys->FPresenterMode_ON_VK_DOT = form->Edit_Presenter_VK_DOT->text();
        keys->FPresenterMode_ON_VK_PGDN = form->Edit_Presenter_VK_PGDN->text();
        keys->FPresenterMode_ON_VK_PGUP = form->Edit_Presenter_VK_PGUP->text();
    }
    // -1, for no checked button, fails the range test and keeps the present format.
    const int timeFormat = form->TimeformatItemIndex();
    if (timeFormat >= ZeitFormatSamples && timeFormat <= ZeitFormatMS) GlobalZeitFormat = TZeitFormat(timeFormat);
    // 2. Search path (the manager saves its list file).
    if (GlobalSearchPathManager &&
        searchPathLines(GlobalSearchPathManager->SearchPath()) != searchPathLines(form->Memo_SearchPath->toPlainText()))
        GlobalSearchPathManager->SetSearchPath(form->Memo_SearchPath->toPlainText());
    // 3. File types linked again when links were changed.
    if (TGlobalSettingsPage_Associations* associations = form->Pages.Associations;
        associations->FNeeds_Update_Associations) {
        associations->LinkFileTypes(false);
        // The mark is removed after the links are made, so file types are linked once for each
        // change and not on every apply.
        associations->FNeeds_Update_Associations = false;
        // The manager has to be requested first; the null test after it covers the case that none
        // is available.
        CreateGlobalRegistryManager();
        if (GlobalRegistryManager) GlobalRegistryManager->LinkToApplication_Tarvix2_CompatibleFileTypes(false);
    }
    // 4. Undo steps and backup versions.
    if (TGlobalMediaManager* transport = GlobalMediaManager) {
        transport->GlobalSettings.MaxUndo = form->SpinEdit_UndoSteps->value();
        transport->GlobalSettings.MaxVersions = form->SpinEdit_BackupVersions->value();
        // 7. The play-position and processing intervals.
        transport->SetUpdatePlayback_FreqeqncyMS(form->SpinEdit_UpdatePlayback_FreqeqncyMS->value());
        transport->SetQueueIdleAction_FreqeqncyMS(form->SpinEdit_QueueIdleAction_FreqeqncyMS->value());
    }
    // 5. An edited unused-filter list is stored (the lists are not refilled
    // while OK leaves the dialog).
    form->Pages.Filters->ApplyUnusedFilters(form->LeavingWithOK);
    // Starts from the current rate, so unreadable text changes nothing. "1.0005" is stored when it
    // differs from the present rate, while "0", "-1" and values that are not finite are refused,
    // because the clock rate must stay above zero.
    double rate = GetMasterClockSpeedRate();
    if (StoredTextToFloat(form->MouseUpDownEdit_PCClockSpeedRate->GetText().trimmed(), rate, false) &&
        std::isfinite(rate) && rate > 0 && rate != GetMasterClockSpeedRate())
        SetMasterClockSpeedRate(rate);
    // 8. The screen page's values, each to its owner.
    form->ScreenPage->Apply();
    // Counterpart to OnFillPages in Execute: registered callbacks store the values of the controls
    // they filled.
    for (const auto& apply : OnApplyPages) apply(form);
    // 9. The time displays show a new time format at once.
    refreshMainWindowTimeDisplays();
    // 10. Size and pages.
    GlobalIni_WriteInteger(cGlobalSettingsDialogSection, QStringLiteral("Width"), form->width());
    // Execute reads the same keys when it opens a form that is not in view. The current size is
    // its fallback when it asks for them.
    GlobalIni_WriteInteger(cGlobalSettingsDialogSection, QStringLiteral("Height"), form->height());
    GlobalIni_WriteInteger(cGlobalSettingsDialogSection, QStringLiteral("ActivePage"),
                           form->PageControl_GlobalSettings->currentIndex());
    GlobalIni_WriteInteger(cGlobalSettingsDialogSection, QStringLiteral("Caching_ActivePage"),
                           form->Pages.Caching->PageControl_Caching->currentIndex());
}

// Can be called again without harm: an existing controller is kept, and the form itself is created
// later by the first Execute.
void CreateGlobalSettingsDLG() {
    if (!GlobalSettingsDLG) GlobalSettingsDLG = new TGlobalSettingsDLG;
}

void FreeGlobalSettingsDLG() {
    // Deleting null is allowed in C++, so no test is needed. Resetting the pointer lets
    // CreateGlobalSettingsDLG build a new controller later.
    delete GlobalSettingsDLG;
    GlobalSettingsDLG = nullptr;
}

// Opens the settings on the search-path page, waits until the window is closed and reports whether
// the folders changed. It returns false without a controller or form.
bool EditSearchPathInGlobalSettings() {
    TGlobalSettingsDLG* dialog = GlobalSettingsDLG;
    if (!dialog) return false;
    const QStringList before =
        GlobalSearchPathManager ? searchPathLines(GlobalSearchPathManager->SearchPath()) : QStringList();
    // The dialog is asked from a modal question: it is shown modal above it
    // until it is closed, then becomes the tool window again.
    if (TForm_GlobalSettingsDLG* form = dialog->Form(); form && form->isVisible()) form->hide();
    // The form is hidden at this point, so Execute takes it as not in view and loads the full set
    // of values, not the short refresh used for a visible window.
    dialog->Execute(QStringLiteral("TabSheet_SearchPath"));
    TForm_GlobalSettingsDLG* form = dialog->Form();
    if (!form) return false;
    if (form->isVisible()) {
        // Qt applies a changed modality when a window is shown, so the form has to be hidden
        // before the change and shown after it.
        form->hide();
        form->setWindowModality(Qt::ApplicationModal);
        form->show();
        // The form can be destroyed while the loop runs, for example along with its parent window.
        // The guarded pointer becomes null then, and the clean-up after the loop is skipped.
        QPointer<TForm_GlobalSettingsDLG> guarded(form);
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Ends the wait when the form hides, whichever way it was closed. Returning false lets the
        // event go on, so the form's own hideEvent still runs and saves the pages.
        struct THideWatch : QObject {
            QEventLoop* Loop;
            explicit THideWatch(QEventLoop* L) : Loop(L) {}
            bool eventFilter(QObject*, QEvent* Event) override {
                if (Event->type() == QEvent::Hide) Loop->quit();
                return false;
            }
        } watch(&loop);
        form->installEventFilter(&watch);
        // Without this test the loop could wait forever: if the form is already hidden again, no
        // further hide event would come to end it.
        if (form->isVisible() && !ApplicationIsShuttingDown.load()) loop.exec();
        if (guarded) {
            // The watcher lives on this function's stack, so it is taken off before it goes out of
            // scope. The modality is reset while the form is hidden and so counts from the next
            // showing.
            guarded->removeEventFilter(&watch);
            guarded->setWindowModality(Qt::NonModal);
        }
    }
    // Whatever was typed is applied before the answer.
    if (dialog->Form()) dialog->SetData(false);
    const QStringList after =
        GlobalSearchPathManager ? searchPathLines(GlobalSearchPathManager->SearchPath()) : QStringList();
    // The lists are compared folder by folder and in order. Swapping two folders counts as a
    // change, while adding blank lines does not.
    return after != before;
}
