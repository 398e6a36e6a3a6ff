// The project settings dialog.

#include "mainwindow/ProjektSettings_DLG.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/ProjektSettings.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

// Builds the project settings window in code and moves values between its controls and a
// TProjektSettingsClass object. TProjektSettingsDialog creates the form on its first Execute and
// refills the same form on later calls. Fill loads the controls and a working copy of the
// settings, with the flag Executing off so that change handlers send nothing to the renderer
// meanwhile. After that, aspect ratio and view scaling edits reach the renderer at once as a
// preview, while the settings object is written by ApplySettings, which checks refusable input
// first. The Information page lists the used files, and CopyProject works from that displayed
// list.
TProjektSettingsDialog* ProjektSettingsDialog = nullptr;

namespace {

// Positions count in steps of 100 ns, so one second is 10000000. ProjectLengthEdited parses typed
// lengths with this scale, and SettingsDlgTimeText formats with it when there is no media manager.
constexpr int64_t cSettingsDlgPositionsPerSecond = 10000000;
// The longest length the dialog accepts, about 9.2e15 positions. The division by 1000 leaves room
// to multiply a length by 1000 without overflowing 64 bits.
constexpr int64_t cSettingsDlgMaxProjectLength = std::numeric_limits<int64_t>::max() / 1000;

// Minimum and Maximum are texts rather than numbers because SpeedPresetChosen puts them into the
// edits as they stand. They are turned into numbers when ApplySettings reads the edits.
struct TSpeedPreset {
    const char* Text;
    const char* Minimum;
    const char* Maximum;
};
// The index in this table is also the index in the preset box, which CreateControls fills in the
// same order. Each minimum is 0 or below and each maximum is at least 1, so the limits in
// ApplySettings leave a chosen preset unchanged.
constexpr TSpeedPreset cSpeedPresets[] = {
    {"0..2", "0.000", "2.000"},       {"-0.5..2", "-0.500", "2.000"}, {"-1..2", "-1.000", "2.000"},
    {"-2..2", "-2.000", "2.000"},     {"-5..5", "-5.000", "5.000"},   {"-10..10", "-10.000", "10.000"},
    {"-20..20", "-20.000", "20.000"},
};
// Value is what counts; Text is a label with shortened digits. Choosing "1.777 (16:9)" therefore
// writes 1.7777778 into the edit, not 1.777.
struct TAspectRatioPreset {
    float Value;
    const char* Text;
};
// Both aspect ratio boxes are filled from this table in order, so a box index can be used directly
// as a table index. Neighbouring values lie far enough apart that the tolerance in
// AspectRatioPresetIndex can match one entry at most.
constexpr TAspectRatioPreset cAspectRatioPresets[] = {
    {1.0f, "1     (1:1 Quadratic)"}, {1.25f, "1.25  (5:4)"},        {4.0f / 3.0f, "1.333 (4:3)"},
    {1.5f, "1.5   (3:2)"},           {1.6f, "1.6   (16:10)"},       {16.0f / 9.0f, "1.777 (16:9)"},
    {2.0f, "2     (2:1)"},           {7.0f / 3.0f, "2.333 (21:9)"}, {3.0f, "3     (3:1)"},
};
// The position in this list is the number stored in FVideo_FrameBlendingTechnique. Inserting or
// reordering entries would change what existing settings select; the "Def." button also picks its
// entry by index 1.
constexpr const char* cFrameBlendingTechniques[] = {
    "Linear blending", "Linear, synced to Screen-FPS", "Linear, full frame once",
    "Sinus blending",  "Sinus, synced to Screen-FPS",  "Sinus, full frame once",
    "No blending",
};
// The renderer's texture field sizes: entry 0 is the source size, entry k
// a square of 2^k.
constexpr int cTextureFieldSizeCount = 15;
// Zero and negative indexes give 1, so the -1 of a box without a selection never reaches the
// shift. Index 10 gives 1024, and the last entry, 14, gives 16384.
int TextureFieldSize(int Index) { return Index <= 0 ? 1 : 1 << Index; }
QString TextureFieldSizeText(int Index) {
    if (Index <= 0) return QStringLiteral(" Source");
    const QString n = QString::number(TextureFieldSize(Index));
    return QLatin1Char(' ') + n + QStringLiteral(" x ") + n;
}
constexpr int cMaxImageEdge = 65535;
constexpr int cDefaultMaxImageEdge = 8160;
const QString cFpsLimiterHint = QStringLiteral("This may help to reduce loading-time for videos on slower systems");
const QColor cDisabledPanelColour(128, 128, 128);

// Without leading zeros: "1.3333334", "1.7777778".
QString AspectRatioText(float Value) { return FloatToStrTrim(Value, true, 7, false); }

// The preset an aspect ratio is, -1 for none.
int AspectRatioPresetIndex(float Value) {
    // The tolerance absorbs rounding in stored values: 1.333 is 0.00033 away from 4:3 and counts
    // as that preset, while 1.777 is 0.00078 away from 16:9 and counts as none.
    for (int i = 0; i < int(std::size(cAspectRatioPresets)); ++i)
        if (std::fabs(cAspectRatioPresets[i].Value - Value) < 0.0005f) return i;
    // As a combo box index, -1 clears the selection, so a ratio outside the table shows an empty
    // box.
    return -1;
}

// The text as an aspect ratio; false when it is no number.
bool AspectRatioFromText(const QString& Text, float& Value) {
    // Value is written on success alone. ApplyScreenValues relies on this, passing the settings
    // field itself so that unreadable text leaves the old ratio in place. Zero, negative and
    // non-finite numbers are accepted here, so callers have to check the range themselves.
    double value = 0;
    if (!StoredTextToFloat(Text.trimmed(), value, false)) return false;
    Value = float(value);
    return true;
}

// The position in this table and in the sample rate table below is the id of the matching radio
// button. Texts, ids and values have to stay in the same order.
constexpr int cChannelPresets[] = {2, 6, 8};
constexpr int cSampleRatePresets[] = {192000, 96000, 48000, 44100};

void SettingsDlgLog(const QString& Text, const QString& Source = QStringLiteral("ZEL Multitrack-Editor")) {
    GlobalApplicationHintText(Text, true, Source, false);
}

QString SpeedText(double Value) { return FloatToStrTrim(float(Value), true, 2, false); }

// The text as a number with '.'; Default when it is none.
double SpeedFromText(const QString& Text, double Default) {
    // Infinity and NaN count as no number too. The waveplayer volumes use this function as well,
    // passing the current factor as Default, so an unreadable cell changes nothing.
    double value = 0;
    return StoredTextToFloat(Text.trimmed(), value, false) && std::isfinite(value) ? value : Default;
}

// The media manager's own formatting is used while one exists, and the fixed scale of this file
// otherwise, so the dialog can also be filled without a manager.
QString SettingsDlgTimeText(int64_t Position) {
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, false)
                              : PositionToStr(Position, cSettingsDlgPositionsPerSecond, ZeitFormatHMSHS, false);
}

// A spin box forces what it is given into its range. The form depends on this: ApplySettings reads
// spin values without checking them again, and Fill may hand over stored values that lie outside.
QSpinBox* RangeSpin(int Min, int Max, int Step = 1) {
    auto* spin = new QSpinBox;
    spin->setRange(Min, Max);
    spin->setSingleStep(Step);
    return spin;
}

// A copy keeps the modification time of its source, so a later copy can
// tell an unchanged file by size and time.
void KeepModificationTime(const QString& Source, const QString& Target) {
    // Changing the file time needs an open file. ReadWrite opens it without emptying it, whereas
    // WriteOnly alone would cut the fresh copy to zero bytes. If the file can't be opened the time
    // stays different, and a later CopyProject run asks about the file instead of skipping it.
    QFile target(Target);
    if (target.open(QIODevice::ReadWrite))
        target.setFileTime(QFileInfo(Source).lastModified(), QFileDevice::FileModificationTime);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dialog object
// ---------------------------------------------------------------------------

void CreateProjektSettingsDialog() {
    // A second call keeps the existing object. No window is built here; that waits for the first
    // Execute.
    if (ProjektSettingsDialog) return;
    ProjektSettingsDialog = new TProjektSettingsDialog;
}

// Resetting the pointer lets CreateProjektSettingsDialog build a new object later. Calling this
// without a dialog does nothing, since deleting null is allowed.
void FreeProjektSettingsDialog() {
    delete ProjektSettingsDialog;
    ProjektSettingsDialog = nullptr;
}

// The dialog object and the form point at each other, and whichever is destroyed first clears the
// other's pointer. Here the form is either deleted or, when a window owns it, merely told that the
// dialog object is gone. The form's destructor does the reverse.
TProjektSettingsDialog::~TProjektSettingsDialog() {
    // The form belongs to its owner; without one it goes with the dialog.
    if (Form_ProjektSettingsDialog && !FormOwner)
        delete Form_ProjektSettingsDialog;
    else if (Form_ProjektSettingsDialog)
        Form_ProjektSettingsDialog->AssignedProjektSettingsDialog = nullptr;
}

// True means the window is filled and on screen, not that the user confirmed anything: the form is
// shown with show() and the call returns at once. Calling it while the form is open refills it,
// which drops edits that have not been applied. Null settings are the one case that answers false.
bool TProjektSettingsDialog::Execute(TProjektSettingsClass* _ProjektSettings, const QString& FrontPage) {
    if (!_ProjektSettings) return false;
    const TMediaStatus status = GlobalMediaManager ? GlobalMediaManager->Status() : msStopped;
    // The destructor of this local object puts the playback status back when Execute returns,
    // whichever way it leaves, after the form has been created, filled and shown. The manager is
    // looked up again at that moment rather than kept from the start.
    struct TRestoreStatus {
        TMediaStatus Status;
        ~TRestoreStatus() {
            if (GlobalMediaManager) GlobalMediaManager->SetStatus(Status);
        }
    } restore{status};

    // The form survives closing because FormClose hides it, so this branch normally runs once. If
    // its owner destroys the form, the form's destructor clears the pointer and the next Execute
    // builds a new one.
    if (!Form_ProjektSettingsDialog) {
        Form_ProjektSettingsDialog = new TForm_ProjektSettingsDialog(FormOwner);
        Form_ProjektSettingsDialog->AssignedProjektSettingsDialog = this;
    }
    Form_ProjektSettingsDialog->Fill(_ProjektSettings, FrontPage);
    // The counter goes up only on the step from hidden to visible. FormClose takes one off for
    // each close, so counting a refill of an open form would leave the count too high.
    if (!Form_ProjektSettingsDialog->isVisible()) {
        ++ModalDialogCounter;
        Form_ProjektSettingsDialog->show();
    }
    Form_ProjektSettingsDialog->raise();
    return true;
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_ProjektSettingsDialog::TForm_ProjektSettingsDialog(QWidget* AOwner)
    : TFormZELDialog(AOwner), FIProjectSettings(std::make_unique<TProjektSettingsClass>()) {
    setObjectName(QStringLiteral("Form_ProjektSettingsDialog"));
    setWindowTitle(QStringLiteral("Project settings"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The folder question and the message box are reached through these two members. CopyProject
    // and the input checks can therefore run with other answers when the members are replaced,
    // without a real window appearing.
    ChooseDestinationFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select a destination directory"));
    };
    MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOut) {
        return TZELDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOut);
    };
    CreateControls();
}

// This covers a form deleted by its owner window while the dialog object lives on. Without it
// Execute would go on using a pointer to a destroyed form.
TForm_ProjektSettingsDialog::~TForm_ProjektSettingsDialog() {
    if (AssignedProjektSettingsDialog) AssignedProjektSettingsDialog->Form_ProjektSettingsDialog = nullptr;
}

// Creates the controls and their connections once and loads no project values; Fill does that on
// each Execute. Widgets created without a parent are adopted by the layout or tab they are added
// to. Setting values in Fill also fires many of the handlers connected here, so they have to cope
// with a half-filled form.
void TForm_ProjektSettingsDialog::CreateControls() {
    auto* main = new QVBoxLayout(this);
    // The dialog is never smaller than its largest page needs: a stored or
    // given size below that would squash the rows of the pages.
    main->setSizeConstraint(QLayout::SetMinimumSize);
    PageControl_ProjectSettings = new QTabWidget(this);
    PageControl_ProjectSettings->setObjectName(QStringLiteral("PageControl_ProjectSettings"));
    main->addWidget(PageControl_ProjectSettings);

    // ---- Clock ------------------------------------------------------------
    auto* clock = new QWidget;
    auto* clockLayout = new QVBoxLayout(clock);
    auto* sync = new QGroupBox(QStringLiteral("Synchronisation"));
    auto* syncLayout = new QVBoxLayout(sync);
    RadioButton_SyncToSoundCard = new QRadioButton(QStringLiteral("Sync to soundcard (standard / recommended)"));
    RadioButton_SyncToPCClock = new QRadioButton(QStringLiteral("Sync to PC-clock (if no soundcard is installed)"));
    auto* syncGroup = new QButtonGroup(this);
    syncGroup->addButton(RadioButton_SyncToSoundCard);
    syncGroup->addButton(RadioButton_SyncToPCClock);
    syncLayout->addWidget(RadioButton_SyncToSoundCard);
    syncLayout->addWidget(RadioButton_SyncToPCClock);
    clockLayout->addWidget(sync);
    auto* length = new QGroupBox(QStringLiteral("Project length"));
    auto* lengthLayout = new QHBoxLayout(length);
    MouseUpDownEdit_TotalLength = new QLineEdit;
    MouseUpDownEdit_TotalLength->setToolTip(QStringLiteral("Total length of the project"));
    // The signal comes on Enter or when the edit loses focus, not on each key, so a half-typed
    // time is not corrected under the user's hands.
    connect(MouseUpDownEdit_TotalLength, &QLineEdit::editingFinished, this, [this] { ProjectLengthEdited(); });
    lengthLayout->addWidget(MouseUpDownEdit_TotalLength);
    clockLayout->addWidget(length);
    auto* speed = new QGroupBox(QStringLiteral("Speed"));
    auto* speedLayout = new QFormLayout(speed);
    MouseUpDownEdit_Clock_Speed_Minimum = new QLineEdit;
    MouseUpDownEdit_Clock_Speed_Maximum = new QLineEdit;
    ComboBox_Clock_Speed_Presets = new QComboBox;
    for (const TSpeedPreset& preset : cSpeedPresets) ComboBox_Clock_Speed_Presets->addItem(preset.Text);
    ComboBox_Clock_Speed_Presets->setCurrentIndex(-1);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Resetting
    // the box in code therefore never overwrites the two speed edits.
    connect(ComboBox_Clock_Speed_Presets, &QComboBox::activated, this, [this](int I) { SpeedPresetChosen(I); });
    MouseUpDownEdit_Playbackrate_Backwards_Default = new QLineEdit;
    MouseUpDownEdit_Playbackrate_Vorwards_Slowmotion_Default = new QLineEdit;
    speedLayout->addRow(QStringLiteral("Minimum:"), MouseUpDownEdit_Clock_Speed_Minimum);
    speedLayout->addRow(QStringLiteral("..Maximum:"), MouseUpDownEdit_Clock_Speed_Maximum);
    speedLayout->addRow(QString(), ComboBox_Clock_Speed_Presets);
    speedLayout->addRow(QStringLiteral("Default backwards speed:"), MouseUpDownEdit_Playbackrate_Backwards_Default);
    speedLayout->addRow(QStringLiteral("Default slowmotion speed:"),
                        MouseUpDownEdit_Playbackrate_Vorwards_Slowmotion_Default);
    clockLayout->addWidget(speed);
    clockLayout->addStretch();

    // ---- Sound ------------------------------------------------------------
    auto* sound = new QWidget;
    auto* soundLayout = new QVBoxLayout(sound);
    auto* buffer = new QGroupBox(QStringLiteral("Buffer"));
    auto* bufferLayout = new QFormLayout(buffer);
    SpinEdit_NumOutputBuffers = RangeSpin(3, 20);
    SpinEdit_OutputBufferSize = RangeSpin(4800, 3840000, 1000);
    SpinEdit_OutputBufferSizeMS = RangeSpin(0, 5000, 50);
    Edit_TotalBufferSize_WaveMixer = new QLineEdit;
    Edit_TotalBufferSize_WaveMixer->setReadOnly(true);
    bufferLayout->addRow(QStringLiteral("number:"), SpinEdit_NumOutputBuffers);
    bufferLayout->addRow(QStringLiteral("size (bytes):"), SpinEdit_OutputBufferSize);
    bufferLayout->addRow(QStringLiteral("size (ms):"), SpinEdit_OutputBufferSizeMS);
    bufferLayout->addRow(QStringLiteral("= total (ms):"), Edit_TotalBufferSize_WaveMixer);
    // Any of the three values changes the total. With a length in ms the handler also sets the
    // byte size itself, and it blocks that spin box's signals so that it does not call itself
    // again.
    for (QSpinBox* spin : {SpinEdit_NumOutputBuffers, SpinEdit_OutputBufferSize, SpinEdit_OutputBufferSizeMS})
        connect(spin, &QSpinBox::valueChanged, this, [this] { AdjustAllTotalBufferDisplays(); });
    soundLayout->addWidget(buffer);

    auto* channels = new QGroupBox(QStringLiteral("Channels"));
    auto* channelsLayout = new QHBoxLayout(channels);
    SpinEdit_Channels = RangeSpin(1, 10);
    channelsLayout->addWidget(SpinEdit_Channels);
    RadioGroup_Channels_Presets = new QButtonGroup(this);
    const char* channelTexts[] = {"2 (Stereo)", "6 (5.1)", "8 (7.1)"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(channelTexts[i]));
        RadioGroup_Channels_Presets->addButton(button, i);
        channelsLayout->addWidget(button);
    }
    // The link runs from the buttons to the spin box, and the spin box holds the value that gets
    // applied. The signal is sent for clicks only, so Fill can check a button without changing the
    // channel number.
    connect(RadioGroup_Channels_Presets, &QButtonGroup::idClicked, this,
            [this](int Id) { SpinEdit_Channels->setValue(cChannelPresets[Id]); });
    soundLayout->addWidget(channels);

    auto* rate = new QGroupBox(QStringLiteral("Samplerate"));
    auto* rateLayout = new QHBoxLayout(rate);
    MouseUpDownEdit_Samplerate = new QLineEdit;
    connect(MouseUpDownEdit_Samplerate, &QLineEdit::textChanged, this, [this] { AdjustAllTotalBufferDisplays(); });
    rateLayout->addWidget(MouseUpDownEdit_Samplerate);
    RadioGroup_SampleRatePresets = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::number(cSampleRatePresets[i]));
        RadioGroup_SampleRatePresets->addButton(button, i);
        rateLayout->addWidget(button);
    }
    // Setting the text fires the edit's textChanged signal, which brings the buffer size and total
    // up to date for the new rate.
    connect(RadioGroup_SampleRatePresets, &QButtonGroup::idClicked, this,
            [this](int Id) { MouseUpDownEdit_Samplerate->setText(QString::number(cSampleRatePresets[Id])); });
    soundLayout->addWidget(rate);

    auto* samples = new QGroupBox(QStringLiteral("Samples"));
    auto* samplesLayout = new QHBoxLayout(samples);
    // The button ids 0 to 3 are stored directly as the sample format: ApplySettings casts the
    // checked id to TQMX_AudioBitsPerSampleFormat, and Fill selects the button with the stored
    // number. The order of the texts therefore has to follow that enumeration.
    RadioGroup_BitsPerSample = new QButtonGroup(this);
    const char* bitsTexts[] = {"float32", "int32", "int24", "int16"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(bitsTexts[i]));
        RadioGroup_BitsPerSample->addButton(button, i);
        samplesLayout->addWidget(button);
    }
    soundLayout->addWidget(samples);

    auto* players = new QGroupBox(QStringLiteral("Waveplayer assignment"));
    players->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    auto* playersLayout = new QVBoxLayout(players);
    scStringGrid_WaveplayerAssignment = new QTableWidget(4, 3);
    scStringGrid_WaveplayerAssignment->setHorizontalHeaderLabels(
        {QStringLiteral("Waveplayer"), QStringLiteral("Audio device"), QStringLiteral("Volume")});
    scStringGrid_WaveplayerAssignment->verticalHeader()->hide();
    const char* playerNames[] = {"[A]-Main", "[B]", "[C]", "[D]"};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(c == 0 ? QString::fromLatin1(playerNames[i]) : QString());
            // Columns 0 and 1 lose the editable flag. Column 2 keeps the default flags, so the
            // volume is the one cell of a row the user can type into.
            if (c < 2) item->setFlags(Qt::ItemIsEnabled);
            scStringGrid_WaveplayerAssignment->setItem(i, c, item);
        }
    }
    // Connected after the cells have been created, so that filling the empty grid does not count
    // as an edit.
    connect(scStringGrid_WaveplayerAssignment, &QTableWidget::cellChanged, this,
            [this](int Row, int Column) { WaveplayerCellEdited(Row, Column); });
    playersLayout->addWidget(scStringGrid_WaveplayerAssignment);
    soundLayout->addWidget(players);

    // ---- Defaults ---------------------------------------------------------
    auto* defaults = new QWidget;
    defaults->setToolTip(QStringLiteral("Default values for new data..."));
    auto* defaultsLayout = new QVBoxLayout(defaults);
    auto* defaultPages = new QTabWidget;
    defaultPages->setObjectName(QStringLiteral("PageControl_DefaultValues_Type"));
    defaultsLayout->addWidget(defaultPages);
    auto* screenDefaults = new QWidget;
    auto* screenLayout = new QVBoxLayout(screenDefaults);
    auto* times = new QGroupBox(QStringLiteral("Times for new LoadObject-commands"));
    times->setToolTip(QStringLiteral(
        "New Load-object commands (Images) will be created with the following duration:\r\nDuration = (<Fade-time> + "
        "(2 * <Stand-time>).\r\n\r\nTwo color-commands are also inserted (Fade-in - Fade-out),\r\neach getting a "
        "duration of <Fade-time>"));
    auto* timesLayout = new QFormLayout(times);
    SpinEdit_mirevo_ACC_FadeTime = RangeSpin(0, 30000, 100);
    SpinEdit_mirevo_ACC_StandTime = RangeSpin(50, 30000, 100);
    Edit_mirevo_ACC_TimeTotal = new QLineEdit;
    Edit_mirevo_ACC_TimeTotal->setReadOnly(true);
    connect(SpinEdit_mirevo_ACC_FadeTime, &QSpinBox::valueChanged, this, [this] { UpdateTotalTime(); });
    connect(SpinEdit_mirevo_ACC_StandTime, &QSpinBox::valueChanged, this, [this] { UpdateTotalTime(); });
    timesLayout->addRow(QStringLiteral("Fade"), SpinEdit_mirevo_ACC_FadeTime);
    timesLayout->addRow(QStringLiteral("Stand"), SpinEdit_mirevo_ACC_StandTime);
    timesLayout->addRow(QStringLiteral("= Total"), Edit_mirevo_ACC_TimeTotal);
    screenLayout->addWidget(times);
    auto* videos = new QGroupBox(QStringLiteral("Length for new videos"));
    auto* videosLayout = new QFormLayout(videos);
    CheckBox_mirevo_ACC_FitCommandLengthToVideo = new QCheckBox(QStringLiteral("Fit command-length to video-duration"));
    SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength = RangeSpin(1, 1000);
    videosLayout->addRow(CheckBox_mirevo_ACC_FitCommandLengthToVideo);
    videosLayout->addRow(QStringLiteral("Max. length"), SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength);
    screenLayout->addWidget(videos);
    Button_Def_Times = new QPushButton(QStringLiteral("Def."));
    timesLayout->addRow(QString(), Button_Def_Times);
    // The defaults come from the program-wide settings, not from the project, and without a media
    // manager the button does nothing. Like the other "Def." buttons it changes the controls and
    // leaves the settings object to ApplySettings.
    connect(Button_Def_Times, &QPushButton::clicked, this, [this] {
        if (!GlobalMediaManager) return;
        SpinEdit_mirevo_ACC_FadeTime->setValue(GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime);
        SpinEdit_mirevo_ACC_StandTime->setValue(GlobalMediaManager->GlobalSettings.ACC_ImageShowTime);
    });
    Button_Def_VideoLength = new QPushButton(QStringLiteral("Def."));
    videosLayout->addRow(QString(), Button_Def_VideoLength);
    // The values come from the settings active in the media manager, so the button goes back to
    // what is in use there rather than to fixed numbers. The stored length is 60000 times the
    // number shown: 300000 appears as 5, and the integer division drops a remainder, so 90000
    // appears as 1.
    connect(Button_Def_VideoLength, &QPushButton::clicked, this, [this] {
        if (!GlobalMediaManager || !GlobalMediaManager->ProjectSettings) return;
        const TProjectSettings& active = GlobalMediaManager->ProjectSettings->ProjectSettings;
        CheckBox_mirevo_ACC_FitCommandLengthToVideo->setChecked(active.ACC_FitCommandLengthToVideo);
        SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength->setValue(
            int(active.ACC_FitCommandLengthToVideo_MaxLength / 60000));
    });
    screenLayout->addWidget(CreateScreenDefaults());
    screenLayout->addStretch();
    defaultPages->addTab(screenDefaults, QStringLiteral("Screen"));

    auto* audioDefaults = new QWidget;
    auto* audioLayout = new QVBoxLayout(audioDefaults);
    auto* reduction = new QGroupBox(QStringLiteral("Automatic volume reduction function"));
    auto* reductionLayout = new QFormLayout(reduction);
    TrackBar_AutoFadeVolume = new QSlider(Qt::Horizontal);
    // The slider runs against the volume: its position is 1024 minus the volume, so a volume of
    // 256 stands at 768 and silence at 1024. Fill, ApplySettings, the text edit and the "Def."
    // button each do this conversion and have to agree.
    TrackBar_AutoFadeVolume->setRange(0, 1024);
    TrackBar_AutoFadeVolume->setTickInterval(102);
    Edit_AutoVolumeLevelAnzeige = new QLineEdit;
    connect(TrackBar_AutoFadeVolume, &QSlider::valueChanged, this, [this] { UpdateVolumeText(); });
    // A readable text moves the slider, limited to 0..1024. An unreadable one leaves the slider
    // alone. The final call rewrites the edit from the slider in both cases, so the text shown
    // always belongs to the value that will be applied.
    connect(Edit_AutoVolumeLevelAnzeige, &QLineEdit::editingFinished, this, [this] {
        int volume = 0;
        if (DBStrToVolume(Edit_AutoVolumeLevelAnzeige->text(), volume))
            TrackBar_AutoFadeVolume->setValue(1024 - std::clamp(volume, 0, 1024));
        UpdateVolumeText();
    });
    SpinEdit_AutoFadeDownStart = RangeSpin(-30000, 0, 100);
    SpinEdit_AutoFadeDownEnd = RangeSpin(-30000, 30000);
    SpinEdit_AutoFadeUpStart = RangeSpin(-30000, 30000);
    SpinEdit_AutoFadeUpEnd = RangeSpin(0, 30000);
    reductionLayout->addRow(TrackBar_AutoFadeVolume, Edit_AutoVolumeLevelAnzeige);
    reductionLayout->addRow(QStringLiteral("Down start pos."), SpinEdit_AutoFadeDownStart);
    reductionLayout->addRow(QStringLiteral("Down end pos."), SpinEdit_AutoFadeDownEnd);
    reductionLayout->addRow(QStringLiteral("Up start pos."), SpinEdit_AutoFadeUpStart);
    reductionLayout->addRow(QStringLiteral("Up end pos."), SpinEdit_AutoFadeUpEnd);
    // Leaving a position edit keeps each pair ordered.
    connect(SpinEdit_AutoFadeDownStart, &QSpinBox::editingFinished, this, [this] {
        // The edit being left gives way and its partner stays: a start of -200 with an end of -500
        // becomes -500. The value taken over always fits the spin box's own range, so the pair
        // really is ordered afterwards. Values set in code do not send editingFinished, so Fill
        // can load the four positions in any order.
        if (SpinEdit_AutoFadeDownStart->value() > SpinEdit_AutoFadeDownEnd->value())
            SpinEdit_AutoFadeDownStart->setValue(SpinEdit_AutoFadeDownEnd->value());
    });
    connect(SpinEdit_AutoFadeDownEnd, &QSpinBox::editingFinished, this, [this] {
        if (SpinEdit_AutoFadeDownEnd->value() < SpinEdit_AutoFadeDownStart->value())
            SpinEdit_AutoFadeDownEnd->setValue(SpinEdit_AutoFadeDownStart->value());
    });
    connect(SpinEdit_AutoFadeUpStart, &QSpinBox::editingFinished, this, [this] {
        if (SpinEdit_AutoFadeUpStart->value() > SpinEdit_AutoFadeUpEnd->value())
            SpinEdit_AutoFadeUpStart->setValue(SpinEdit_AutoFadeUpEnd->value());
    });
    connect(SpinEdit_AutoFadeUpEnd, &QSpinBox::editingFinished, this, [this] {
        if (SpinEdit_AutoFadeUpEnd->value() < SpinEdit_AutoFadeUpStart->value())
            SpinEdit_AutoFadeUpEnd->setValue(SpinEdit_AutoFadeUpStart->value());
    });
    Button_Def_AutoFade = new QPushButton(QStringLiteral("Def."));
    reductionLayout->addRow(QString(), Button_Def_AutoFade);
    connect(Button_Def_AutoFade, &QPushButton::clicked, this, [this] {
        // The slider needs the inverted value, hence maximum minus the volume for -12 dB. The
        // positions set below are already ordered within each pair, which matters because these
        // calls do not run the ordering handlers above.
        TrackBar_AutoFadeVolume->setValue(TrackBar_AutoFadeVolume->maximum() - DBToVolume(-12.0));
        SpinEdit_AutoFadeDownStart->setValue(-1000);
        SpinEdit_AutoFadeDownEnd->setValue(0);
        SpinEdit_AutoFadeUpStart->setValue(0);
        SpinEdit_AutoFadeUpEnd->setValue(1000);
    });
    audioLayout->addWidget(reduction);
    audioLayout->addStretch();
    defaultPages->addTab(audioDefaults, QStringLiteral("Audio"));

    // ---- Information ------------------------------------------------------
    auto* info = new QWidget;
    auto* infoLayout = new QVBoxLayout(info);
    auto* infoPages = new QTabWidget;
    infoPages->setObjectName(QStringLiteral("PageControl_Informations"));
    infoLayout->addWidget(infoPages);
    // The text is more than a display: CopyProject takes its lines as the list of files to copy.
    // That is why it is read-only and holds one path per line.
    Memo_UsedFiles = new QPlainTextEdit;
    Memo_UsedFiles->setReadOnly(true);
    Memo_UsedFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    Action_CopyProject = new QAction(QStringLiteral("Copy project..."), Memo_UsedFiles);
    connect(Action_CopyProject, &QAction::triggered, this, [this] { CopyProject(); });
    Memo_UsedFiles->addAction(Action_CopyProject);
    infoPages->addTab(Memo_UsedFiles, QStringLiteral("Files"));
    // The built-in headers are hidden and row 0 carries the column titles instead. FillInformation
    // therefore keeps one row when it clears the grid and adds its data from row 1 on.
    StringGrid_UsedCommands = new QTableWidget(1, 4);
    StringGrid_UsedCommands->horizontalHeader()->hide();
    StringGrid_UsedCommands->verticalHeader()->hide();
    infoPages->addTab(StringGrid_UsedCommands, QStringLiteral("Commands"));

    TabSheet_mirevoSettings = CreateScreenPage();
    TabSheet_ZELNET = CreateZELNETPage();
    // The tab titles also serve as search keys, since Fill selects the page whose title contains
    // the FrontPage text. Renaming a tab affects callers that ask for it by name.
    PageControl_ProjectSettings->addTab(TabSheet_mirevoSettings, QStringLiteral("Screen"));
    PageControl_ProjectSettings->addTab(clock, QStringLiteral("Clock"));
    PageControl_ProjectSettings->addTab(sound, QStringLiteral("Sound"));
    PageControl_ProjectSettings->addTab(defaults, QStringLiteral("Defaults"));
    PageControl_ProjectSettings->addTab(TabSheet_ZELNET, QStringLiteral("ZEL-NET"));
    PageControl_ProjectSettings->addTab(info, QStringLiteral("Information"));

    // ---- Buttons ----------------------------------------------------------
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_Set = new QPushButton(QStringLiteral("Set"));
    Button_Set->setToolTip(QStringLiteral("Activate changed values without leaving dialog"));
    Button_OK = new QPushButton(QStringLiteral("OK"));
    Button_OK->setDefault(true);
    buttons->addWidget(Button_Set);
    buttons->addWidget(Button_OK);
    main->addLayout(buttons);
    connect(Button_Set, &QPushButton::clicked, this, [this] { ApplySettings(); });
    // The window stays open when ApplySettings refuses a value, so the user can correct the input
    // without losing the other edits.
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        if (ApplySettings()) close();
    });
}

// ---------------------------------------------------------------------------
// Screen, screen defaults and ZEL-NET pages
// ---------------------------------------------------------------------------

namespace {

// Two check boxes of which exactly one is checked.
void MakeOpposites(QObject* Context, QCheckBox* A, QCheckBox* B, const std::function<void(bool AChecked)>& Changed) {
    // Unchecking either box checks the other, so the user cannot leave both empty. The partner's
    // signals are blocked while it is set, otherwise its handler would answer and Changed would
    // run twice for one click. Both boxes start unchecked, so the rule holds from the first Fill
    // on.
    QObject::connect(A, &QCheckBox::toggled, Context, [A, B, Changed](bool On) {
        const QSignalBlocker block(B);
        B->setChecked(!On);
        if (Changed) Changed(A->isChecked());
    });
    // Mirrors the handler above. Changed receives the state of A here too, so the callback does
    // not need to know which box was clicked.
    QObject::connect(B, &QCheckBox::toggled, Context, [A, Changed](bool On) {
        const QSignalBlocker block(A);
        A->setChecked(!On);
        if (Changed) Changed(A->isChecked());
    });
}

// The entries keep the order of the table, so AspectRatioPresetChosen and FillScreenPages can use
// the box index as a table index. The box starts without a selection.
QComboBox* AspectRatioPresetBox() {
    auto* box = new QComboBox;
    for (const TAspectRatioPreset& preset : cAspectRatioPresets) box->addItem(QString::fromLatin1(preset.Text));
    box->setCurrentIndex(-1);
    return box;
}

}  // namespace

// Builds the aspect ratio, video and enhanced tabs of the screen page. Aspect ratio and view
// scaling are connected to the renderer and can be seen while editing; the video and enhanced
// controls take effect through ApplyScreenValues.
QWidget* TForm_ProjektSettingsDialog::CreateScreenPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_mirevoSettings"));
    auto* pageLayout = new QVBoxLayout(page);
    PageControl_mirevo_Settings = new QTabWidget;
    PageControl_mirevo_Settings->setObjectName(QStringLiteral("PageControl_mirevo_Settings"));
    pageLayout->addWidget(PageControl_mirevo_Settings);

    // ---- Aspect ratio -----------------------------------------------------
    auto* aspect = new QWidget;
    auto* aspectLayout = new QVBoxLayout(aspect);
    auto* screen = new QGroupBox(QStringLiteral("Screen aspect ratio"));
    auto* screenLayout = new QVBoxLayout(screen);
    Panel_AspectRatio_Screen = new QWidget;
    auto* fixedLayout = new QHBoxLayout(Panel_AspectRatio_Screen);
    fixedLayout->setContentsMargins(0, 0, 0, 0);
    MouseUpDownEdit_AspectRatio_Screen = new QLineEdit;
    ComboBox_SetAspectRatio_Screen = AspectRatioPresetBox();
    fixedLayout->addWidget(MouseUpDownEdit_AspectRatio_Screen);
    fixedLayout->addWidget(ComboBox_SetAspectRatio_Screen);
    CheckBox_AspectRatioAutoCalc = new QCheckBox(QStringLiteral("Variable ( = Screen window width / height)"));
    screenLayout->addWidget(Panel_AspectRatio_Screen);
    screenLayout->addWidget(CheckBox_AspectRatioAutoCalc);
    aspectLayout->addWidget(screen);
    // The screen ratio is previewed when the edit is finished, while the project ratio further
    // down is previewed on each text change. Setting this edit's text in code therefore previews
    // nothing by itself, and AspectRatioPresetChosen has to ask for it explicitly.
    connect(MouseUpDownEdit_AspectRatio_Screen, &QLineEdit::editingFinished, this,
            [this] { PreviewAspectRatio(MouseUpDownEdit_AspectRatio_Screen, true); });
    connect(ComboBox_SetAspectRatio_Screen, &QComboBox::activated, this, [this](int Index) {
        AspectRatioPresetChosen(ComboBox_SetAspectRatio_Screen, MouseUpDownEdit_AspectRatio_Screen, Index);
    });
    connect(CheckBox_AspectRatioAutoCalc, &QCheckBox::toggled, this, [this] { AutoCalcAspectRatioChanged(); });

    auto* scaling = new QGroupBox(QStringLiteral("View scaling (if Screen-AR <> Device-AR)"));
    auto* scalingLayout = new QHBoxLayout(scaling);
    CheckBox_Screen_TouchFromInside = new QCheckBox(QStringLiteral("Touch from inside"));
    CheckBox_Screen_TouchFromOutside = new QCheckBox(QStringLiteral("Touch from outside"));
    scalingLayout->addWidget(CheckBox_Screen_TouchFromInside);
    scalingLayout->addWidget(CheckBox_Screen_TouchFromOutside);
    aspectLayout->addWidget(scaling);
    // Shows the scaling in the renderer at once; the settings object receives it in
    // ApplyScreenValues. The Executing check keeps a fill from sending values the user never
    // chose.
    MakeOpposites(this, CheckBox_Screen_TouchFromInside, CheckBox_Screen_TouchFromOutside, [this](bool Inside) {
        if (Executing) CallIfSet(RendererServices().SetExpandView, Inside);
    });

    auto* project = new QGroupBox(QStringLiteral("Project aspect ratio"));
    auto* projectLayout = new QGridLayout(project);
    MouseUpDownEdit_AspectRatio_Project = new QLineEdit;
    ComboBox_SetAspectRatio_Project = AspectRatioPresetBox();
    auto* projectNote = new QLabel(
        QStringLiteral("Project aspect ratio rectangle is always adjusted from TOP to BOTTOM of the screen"));
    projectNote->setWordWrap(true);
    projectLayout->addWidget(MouseUpDownEdit_AspectRatio_Project, 0, 0);
    projectLayout->addWidget(ComboBox_SetAspectRatio_Project, 0, 1);
    projectLayout->addWidget(projectNote, 1, 0, 1, 2);
    aspectLayout->addWidget(project);
    // The textChanged signal is also sent for text set in code, so choosing a project preset is
    // previewed through this connection. The same signal arrives during Fill, where
    // PreviewAspectRatio drops it because Executing is off.
    connect(MouseUpDownEdit_AspectRatio_Project, &QLineEdit::textChanged, this,
            [this] { PreviewAspectRatio(MouseUpDownEdit_AspectRatio_Project, false); });
    connect(ComboBox_SetAspectRatio_Project, &QComboBox::activated, this, [this](int Index) {
        AspectRatioPresetChosen(ComboBox_SetAspectRatio_Project, MouseUpDownEdit_AspectRatio_Project, Index);
    });

    auto* newObjects = new QGroupBox(QStringLiteral("Scaling for new objects"));
    auto* newObjectsLayout = new QHBoxLayout(newObjects);
    CheckBox_mirevo_ScaleNewObjects_BIG = new QCheckBox(QStringLiteral("Touch from outside"));
    CheckBox_mirevo_ScaleNewObjects_SMALL = new QCheckBox(QStringLiteral("Touch from inside"));
    Button_Def_ScaleNewObjects = new QPushButton(QStringLiteral("Def."));
    newObjectsLayout->addWidget(CheckBox_mirevo_ScaleNewObjects_BIG);
    newObjectsLayout->addWidget(CheckBox_mirevo_ScaleNewObjects_SMALL);
    newObjectsLayout->addWidget(Button_Def_ScaleNewObjects);
    aspectLayout->addWidget(newObjects);
    aspectLayout->addStretch();
    MakeOpposites(this, CheckBox_mirevo_ScaleNewObjects_BIG, CheckBox_mirevo_ScaleNewObjects_SMALL, nullptr);
    // Checking one box is enough, because the MakeOpposites link unchecks the other.
    connect(Button_Def_ScaleNewObjects, &QPushButton::clicked, this,
            [this] { CheckBox_mirevo_ScaleNewObjects_SMALL->setChecked(true); });
    PageControl_mirevo_Settings->addTab(aspect, QStringLiteral("Aspect ratio"));

    // ---- Video ------------------------------------------------------------
    auto* video = new QWidget;
    auto* videoLayout = new QVBoxLayout(video);
    auto* direct = new QGroupBox(QStringLiteral("Direct mode settings (if Multibuffer-engine is OFF)"));
    auto* directLayout = new QFormLayout(direct);
    CheckBox_VideoFPSLimiter_Enabled = new QCheckBox(QStringLiteral("FPS Limiter:"));
    CheckBox_VideoFPSLimiter_Enabled->setToolTip(cFpsLimiterHint);
    SpinEdit_Mirevo_RenderFPS_Video = RangeSpin(0, 100);
    Label_VideoFPSLimiter_Enabled = new QLabel(QStringLiteral("FPS while video is loading, not playing"));
    auto* limiterRow = new QHBoxLayout;
    limiterRow->addWidget(SpinEdit_Mirevo_RenderFPS_Video);
    limiterRow->addWidget(Label_VideoFPSLimiter_Enabled);
    directLayout->addRow(CheckBox_VideoFPSLimiter_Enabled, limiterRow);
    CheckBox_WaitForNextFrame_Videos = new QCheckBox(QStringLiteral("Synchronize videos to vertical retrace"));
    directLayout->addRow(CheckBox_WaitForNextFrame_Videos);
    directLayout->addRow(new QLabel(QStringLiteral("Automatically sync. Screen to (fastest) video, if:")));
    SpinEdit_Mirevo_NumVideos_AutoSyncToVideo = RangeSpin(1, 100);
    SpinEdit_Mirevo_NumVideos_AutoSyncToVideo->setToolTip(QStringLiteral("Number of videos playing"));
    SpinEdit_Mirevo_RenderTime_AutoSyncToVideo = RangeSpin(0, 100);
    SpinEdit_Mirevo_RenderTime_AutoSyncToVideo->setToolTip(QStringLiteral("Render time (ms) below"));
    SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo = RangeSpin(0, 100);
    SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo->setToolTip(QStringLiteral("CPU usage (%) below"));
    // The tool tip doubles as the row label, so it has to be set before this loop runs.
    for (QSpinBox* spin : {SpinEdit_Mirevo_NumVideos_AutoSyncToVideo, SpinEdit_Mirevo_RenderTime_AutoSyncToVideo,
                           SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo}) {
        auto* label = new QLabel(spin->toolTip());
        directLayout->addRow(label, spin);
    }
    Button_Def_DirectMode = new QPushButton(QStringLiteral("Def."));
    directLayout->addRow(QString(), Button_Def_DirectMode);
    connect(Button_Def_DirectMode, &QPushButton::clicked, this, [this] {
        CheckBox_VideoFPSLimiter_Enabled->setChecked(false);
        SpinEdit_Mirevo_RenderFPS_Video->setValue(30);
        CheckBox_WaitForNextFrame_Videos->setChecked(true);
        SpinEdit_Mirevo_NumVideos_AutoSyncToVideo->setValue(1);
        SpinEdit_Mirevo_RenderTime_AutoSyncToVideo->setValue(10);
        SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo->setValue(66);
    });
    videoLayout->addWidget(direct);

    auto* multibuffer =
        new QGroupBox(QStringLiteral("Multibuffer mode (offers frame blending and backwards playback)"));
    auto* multibufferLayout = new QFormLayout(multibuffer);
    CheckBox_UseMultibufferEngineByDefault = new QCheckBox(QStringLiteral("Use multibuffer engine (by default)"));
    multibufferLayout->addRow(CheckBox_UseMultibufferEngineByDefault);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength = RangeSpin(100, 100000, 100);
    ComboBox_VideoMultibufferEngine_Presets = new QComboBox;
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(SpinEdit_VideoMultibufferEngine_BufferTotalLength);
    lengthRow->addWidget(ComboBox_VideoMultibufferEngine_Presets, 1);
    multibufferLayout->addRow(QStringLiteral("buffer length (ms)"), lengthRow);
    SpinEdit_Multibuffer_Minimum_RAM = RangeSpin(100, 1000, 100);
    multibufferLayout->addRow(QStringLiteral("mb to keep free"), SpinEdit_Multibuffer_Minimum_RAM);
    ComboBox_VideoMultibufferEngine_Technique = new QComboBox;
    for (const char* text : cFrameBlendingTechniques)
        ComboBox_VideoMultibufferEngine_Technique->addItem(QString::fromLatin1(text));
    multibufferLayout->addRow(QStringLiteral("frame blending technique"), ComboBox_VideoMultibufferEngine_Technique);
    Button_Def_Multibuffer = new QPushButton(QStringLiteral("Def."));
    multibufferLayout->addRow(QString(), Button_Def_Multibuffer);
    connect(Button_Def_Multibuffer, &QPushButton::clicked, this, [this] {
        CheckBox_UseMultibufferEngineByDefault->setChecked(true);
        SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(100);
        SpinEdit_Multibuffer_Minimum_RAM->setValue(500);
        ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(1);
    });
    // The renderer turns a preset index into a total length and an offset; the dialog uses the
    // total alone, but the call needs both. When the service is not set or answers false, the
    // length stays as it is. The result is limited to the spin box's range before the conversion
    // to int, so 50 becomes 100 and very large values cannot overflow.
    connect(ComboBox_VideoMultibufferEngine_Presets, &QComboBox::activated, this, [this](int Index) {
        int64_t total = 0, offset = 0;
        if (!CallOr(RendererServices().Multibuffer_PresetIndexToValues, false, Index, total, offset)) return;
        const int ms = int(std::clamp<int64_t>(total, SpinEdit_VideoMultibufferEngine_BufferTotalLength->minimum(),
                                               SpinEdit_VideoMultibufferEngine_BufferTotalLength->maximum()));
        if (SpinEdit_VideoMultibufferEngine_BufferTotalLength->value() != ms)
            SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(ms);
    });
    videoLayout->addWidget(multibuffer);
    videoLayout->addStretch();
    PageControl_mirevo_Settings->addTab(video, QStringLiteral("Video"));

    // ---- Enhanced ---------------------------------------------------------
    auto* enhanced = new QWidget;
    auto* enhancedLayout = new QVBoxLayout(enhanced);
    auto* projection = new QGroupBox(QStringLiteral("Projection"));
    auto* projectionLayout = new QVBoxLayout(projection);
    CheckBox_mirevo_CurvilinearProjection =
        new QCheckBox(QStringLiteral("Curvilinear projection (for seamless 360° multihead projection)"));
    projectionLayout->addWidget(CheckBox_mirevo_CurvilinearProjection);
    enhancedLayout->addWidget(projection);
    enhancedLayout->addStretch();
    PageControl_mirevo_Settings->addTab(enhanced, QStringLiteral("Enhanced"));
    return page;
}

// These groups go on the "Defaults" page, although their values belong to the same device settings
// as the screen page. FillScreenPages and ApplyScreenValues handle both places together.
QWidget* TForm_ProjektSettingsDialog::CreateScreenDefaults() {
    auto* groups = new QWidget;
    auto* layout = new QVBoxLayout(groups);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* images = new QGroupBox(QStringLiteral("Maximum size for new images"));
    auto* imagesLayout = new QFormLayout(images);
    SpinEdit_Mirevo_MAX_ImageX = RangeSpin(0, cMaxImageEdge);
    SpinEdit_Mirevo_MAX_ImageY = RangeSpin(0, cMaxImageEdge);
    ComboBox_MaxImagesizePresets = new QComboBox;
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(SpinEdit_Mirevo_MAX_ImageX);
    sizeRow->addWidget(new QLabel(QStringLiteral("x")));
    sizeRow->addWidget(SpinEdit_Mirevo_MAX_ImageY);
    sizeRow->addWidget(ComboBox_MaxImagesizePresets, 1);
    imagesLayout->addRow(QStringLiteral("(width x height)"), sizeRow);
    ComboBox_mirevo_TextureFieldSize = new QComboBox;
    for (int i = 0; i < cTextureFieldSizeCount; ++i) ComboBox_mirevo_TextureFieldSize->addItem(TextureFieldSizeText(i));
    imagesLayout->addRow(QStringLiteral("Texture field size:"), ComboBox_mirevo_TextureFieldSize);
    CheckBox_mirevo_UseCompressedTextures = new QCheckBox(QStringLiteral("Use compressed textures (if available)"));
    imagesLayout->addRow(CheckBox_mirevo_UseCompressedTextures);
    Button_Def_MaxImageSize = new QPushButton(QStringLiteral("Def."));
    imagesLayout->addRow(QString(), Button_Def_MaxImageSize);
    // A new texture field size changes the smallest allowed image size as well as the offered
    // presets, so the list is rebuilt at once.
    connect(ComboBox_mirevo_TextureFieldSize, &QComboBox::activated, this, [this] { FillMaxImageSizePresets(); });
    connect(ComboBox_MaxImagesizePresets, &QComboBox::activated, this,
            [this](int Index) { MaxImageSizePresetChosen(Index); });
    // The order matters. The texture index goes back to 0 first, and the presets are refilled by
    // hand because setCurrentIndex does not send activated. That lowers the minimum of the size
    // edits to 0. With entry 14 still in force their minimum would be 16382, and 8160 could not be
    // set.
    connect(Button_Def_MaxImageSize, &QPushButton::clicked, this, [this] {
        ComboBox_mirevo_TextureFieldSize->setCurrentIndex(0);
        FillMaxImageSizePresets();
        SpinEdit_Mirevo_MAX_ImageX->setValue(cDefaultMaxImageEdge);
        SpinEdit_Mirevo_MAX_ImageY->setValue(cDefaultMaxImageEdge);
        CheckBox_mirevo_UseCompressedTextures->setChecked(false);
    });
    layout->addWidget(images);

    auto* target = new QGroupBox(QStringLiteral("Default rendertarget size"));
    auto* targetLayout = new QFormLayout(target);
    CheckBox_mirevo_RendertargetSize_SameAsBackbuffer = new QCheckBox(QStringLiteral("Same as screen ("));
    targetLayout->addRow(CheckBox_mirevo_RendertargetSize_SameAsBackbuffer);
    SpinEdit_mirevo_RendertargetSize_Width = RangeSpin(1, 16384);
    SpinEdit_mirevo_RendertargetSize_Height = RangeSpin(1, 16384);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(SpinEdit_mirevo_RendertargetSize_Width);
    targetRow->addWidget(new QLabel(QStringLiteral("x")));
    targetRow->addWidget(SpinEdit_mirevo_RendertargetSize_Height);
    targetLayout->addRow(QString(), targetRow);
    Button_Def_RendertargetSize = new QPushButton(QStringLiteral("Def."));
    targetLayout->addRow(QString(), Button_Def_RendertargetSize);
    connect(CheckBox_mirevo_RendertargetSize_SameAsBackbuffer, &QCheckBox::toggled, this,
            [this] { RendertargetSameAsScreenChanged(); });
    // Width and height are set although checking the box has just disabled them. They are what the
    // user finds on unchecking it, and ApplyScreenValues stores them either way.
    connect(Button_Def_RendertargetSize, &QPushButton::clicked, this, [this] {
        CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->setChecked(true);
        SpinEdit_mirevo_RendertargetSize_Width->setValue(1920);
        SpinEdit_mirevo_RendertargetSize_Height->setValue(1080);
    });
    layout->addWidget(target);
    return groups;
}

QWidget* TForm_ProjektSettingsDialog::CreateZELNETPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_ZELNET"));
    auto* layout = new QVBoxLayout(page);
    auto* client = new QGroupBox(QStringLiteral("ZEL-NET Client"));
    auto* clientLayout = new QVBoxLayout(client);
    CheckBox_ZELNET_Download_LoadOnHead_Only =
        new QCheckBox(QStringLiteral("Download only files used in local head(s)"));
    Button_Def_ZELNET = new QPushButton(QStringLiteral("Def."));
    connect(Button_Def_ZELNET, &QPushButton::clicked, this,
            [this] { CheckBox_ZELNET_Download_LoadOnHead_Only->setChecked(false); });
    clientLayout->addWidget(CheckBox_ZELNET_Download_LoadOnHead_Only);
    clientLayout->addWidget(Button_Def_ZELNET, 0, Qt::AlignLeft);
    layout->addWidget(client);
    layout->addStretch();
    return page;
}

// Loads the controls that show device settings, on whichever page they sit. It runs within Fill
// with Executing off, so the handlers it sets off update the form but send nothing to the
// renderer.
void TForm_ProjektSettingsDialog::FillScreenPages(const TMirevo_GlobalDeviceSettingsValues* Device) {
    // Without the global device's settings there is nothing to show or apply.
    TabSheet_mirevoSettings->setEnabled(Device != nullptr);
    CheckBox_ZELNET_Download_LoadOnHead_Only->setEnabled(Device != nullptr);
    // These controls sit on the "Defaults" page, out of reach of the call that disables the screen
    // page, so they are switched one by one.
    for (QWidget* w :
         {static_cast<QWidget*>(SpinEdit_Mirevo_MAX_ImageX), static_cast<QWidget*>(SpinEdit_Mirevo_MAX_ImageY),
          static_cast<QWidget*>(ComboBox_MaxImagesizePresets), static_cast<QWidget*>(ComboBox_mirevo_TextureFieldSize),
          static_cast<QWidget*>(CheckBox_mirevo_UseCompressedTextures),
          static_cast<QWidget*>(CheckBox_mirevo_RendertargetSize_SameAsBackbuffer),
          static_cast<QWidget*>(Button_Def_MaxImageSize), static_cast<QWidget*>(Button_Def_RendertargetSize)})
        w->setEnabled(Device != nullptr);
    // Without a device the controls show the values of a freshly made structure. They are disabled
    // then, and ApplySettings skips the device part for the same reason, so these substitute
    // values are not stored.
    const TMirevo_GlobalDeviceSettingsValues shown = Device ? *Device : TMirevo_GlobalDeviceSettingsValues{};
    const TMirevo_GlobalDeviceSettingsValues& d = shown;

    // Each pair shows exactly one choice, whatever the boxes showed before.
    const auto setPair = [](QCheckBox* A, QCheckBox* B, bool AChecked) {
        // With the signals blocked the MakeOpposites handlers do not run, so both boxes have to be
        // set here. This also puts right the first fill, when both are still unchecked.
        const QSignalBlocker blockA(A), blockB(B);
        A->setChecked(AChecked);
        B->setChecked(!AChecked);
    };
    setPair(CheckBox_Screen_TouchFromInside, CheckBox_Screen_TouchFromOutside, d.FExpandView);
    CheckBox_AspectRatioAutoCalc->setChecked(d.FAutoCalcAspectRatio);
    // The toggled signal comes only when the state really changes. The explicit call keeps the
    // panel's enabled state and colour right when the box already had the wanted value.
    AutoCalcAspectRatioChanged();
    MouseUpDownEdit_AspectRatio_Screen->setText(AspectRatioText(d.FAspectRatio_Screen));
    MouseUpDownEdit_AspectRatio_Project->setText(AspectRatioText(d.FAspectRatio_Project));
    // The boxes name the preset the values are (4:3 for the default).
    for (const auto& [box, value] : {std::pair{ComboBox_SetAspectRatio_Screen, d.FAspectRatio_Screen},
                                     std::pair{ComboBox_SetAspectRatio_Project, d.FAspectRatio_Project}}) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(AspectRatioPresetIndex(value));
        box->setToolTip(box->currentIndex() < 0 ? QString() : box->currentText());
    }
    CheckBox_mirevo_CurvilinearProjection->setChecked(d.FCurvilinearProjection);
    CheckBox_ZELNET_Download_LoadOnHead_Only->setChecked(d.FDownloadOnlyFilesUsedInLocalHeads);

    SpinEdit_Mirevo_MAX_ImageX->setMaximum(cMaxImageEdge);
    SpinEdit_Mirevo_MAX_ImageY->setMaximum(cMaxImageEdge);
    // The index from the visual output service takes precedence over the stored one. It is limited
    // to the entries of the box, 0 to 14, so an odd value still selects something.
    const int textureIndex =
        CallOr(VisualOutputServices().DEF_ImageTextureSize_Index, int(d.FDEF_ImageTextureSize_Index));
    ComboBox_mirevo_TextureFieldSize->setCurrentIndex(std::clamp(textureIndex, 0, cTextureFieldSizeCount - 1));
    // Has to come after the texture index is selected and before the sizes are set, because it
    // derives the minimum of both size edits from the index. Setting the sizes first would measure
    // them against the minimum left by an earlier fill.
    FillMaxImageSizePresets();
    SpinEdit_Mirevo_MAX_ImageX->setValue(d.FNewImageMAX_Width);
    SpinEdit_Mirevo_MAX_ImageY->setValue(d.FNewImageMAX_Height);
    CheckBox_mirevo_UseCompressedTextures->setChecked(d.FNewImageCOMPRESSED);
    setPair(CheckBox_mirevo_ScaleNewObjects_BIG, CheckBox_mirevo_ScaleNewObjects_SMALL, d.FNewImageTouchFromOutside);

    const QSize viewport = CallOr(RendererServices().GetCurrent_ViewportSize, QSize(0, 0));
    CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->setText(
        QStringLiteral("Same as screen (") + QString::number(viewport.width()) + QStringLiteral("x") +
        QString::number(viewport.height()) + QStringLiteral(")"));
    CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->setChecked(d.FDEF_RendertargetSize_OfBackbuffer);
    SpinEdit_mirevo_RendertargetSize_Width->setValue(d.FDEF_RendertargetSize_Width);
    SpinEdit_mirevo_RendertargetSize_Height->setValue(d.FDEF_RendertargetSize_Height);
    // Called explicitly because the fields depend on whether the check box is enabled as well as
    // checked, and enabling it sends no toggled signal.
    RendertargetSameAsScreenChanged();

    CheckBox_UseMultibufferEngineByDefault->setChecked(d.FVideo_Multibuffer_EnabledByDefault);
    // The stored length is a reference time. It is limited as a 64-bit number before being
    // narrowed to int, and the spin box then raises anything below its own minimum to 100.
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(
        int(std::clamp<int64_t>(RefTimeToMilliseconds(d.FVideo_Multibuffer_TotalLength), 0, 100000)));
    SpinEdit_Multibuffer_Minimum_RAM->setValue(d.FVideo_Multibuffer_KeepRAMFreeMB);
    // A technique number outside the list shows an empty box instead of a wrong entry.
    // ApplyScreenValues leaves the stored number alone while the box is empty, so an unknown value
    // survives opening and applying the dialog.
    ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(d.FVideo_FrameBlendingTechnique >= 0 &&
                                                                       d.FVideo_FrameBlendingTechnique <
                                                                           int(std::size(cFrameBlendingTechniques))
                                                                   ? d.FVideo_FrameBlendingTechnique
                                                                   : -1);
    // The list is read again from the renderer on each fill, and clearing first prevents the
    // presets from piling up. No entry is selected, because a preset is a way to set the length
    // and not a stored value.
    ComboBox_VideoMultibufferEngine_Presets->clear();
    ComboBox_VideoMultibufferEngine_Presets->addItems(CallOr(RendererServices().Multibuffer_PresetList, QStringList()));
    ComboBox_VideoMultibufferEngine_Presets->setCurrentIndex(-1);

    CheckBox_WaitForNextFrame_Videos->setChecked(d.FVideo_SyncToDisplayHz);
    SpinEdit_Mirevo_NumVideos_AutoSyncToVideo->setValue(d.FVideo_AutoSyncToVideo_NumVideos);
    SpinEdit_Mirevo_RenderTime_AutoSyncToVideo->setValue(d.FVideo_AutoSyncToVideo_RenderTime);
    SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo->setValue(d.FVideo_AutoSyncToVideo_CPUUsagePercent);
    CheckBox_VideoFPSLimiter_Enabled->setChecked(d.FVideo_FPSLimiter_Enabled);
    SpinEdit_Mirevo_RenderFPS_Video->setValue(d.FVideo_FPSLimiter_FPS);
    SpinEdit_Mirevo_RenderFPS_Video->setToolTip(cFpsLimiterHint);
    Label_VideoFPSLimiter_Enabled->setToolTip(cFpsLimiterHint);
}

// Runs before anything is written, so a refusal leaves the settings as they were. "abc" passes,
// because the old ratio is then kept; "0" and "-1.5" are numbers that cannot be used and are
// refused with a log line and a message. The first bad edit ends the check.
bool TForm_ProjektSettingsDialog::CheckScreenValues() {
    for (QLineEdit* edit : {MouseUpDownEdit_AspectRatio_Screen, MouseUpDownEdit_AspectRatio_Project}) {
        float value = 0;
        // A text that is no number keeps the old ratio; a number must be a
        // usable ratio.
        if (!AspectRatioFromText(edit->text(), value)) continue;
        if (std::isfinite(value) && value > 0.0f) continue;
        const QString which =
            edit == MouseUpDownEdit_AspectRatio_Screen ? QStringLiteral("screen") : QStringLiteral("project");
        SettingsDlgLog(QStringLiteral("Project settings not applied: ") + which + QStringLiteral(" aspect ratio \"") +
                       edit->text() + QStringLiteral("\" refused"));
        MessageBox(QStringLiteral("The ") + which +
                       QStringLiteral(" aspect ratio must be a number above 0.\r\n\r\n\"") + edit->text() +
                       QStringLiteral("\" is not.\r\n\r\nNo settings were changed."),
                   QStringLiteral("Invalid aspect ratio"), MB_OK | MB_ICONEXCLAMATION, MessageBoxTimeOutMS);
        return false;
    }
    return true;
}

// Copies the screen controls into the device settings. CheckScreenValues must have passed
// beforehand, because the ratios are taken over here without a range check.
void TForm_ProjektSettingsDialog::ApplyScreenValues(TMirevo_GlobalDeviceSettingsValues& d) {
    // The cast is valid only if d really is part of a TMirevo_GlobalDeviceSettings, which holds
    // for the call in ApplySettings. It is needed because the render target values go through
    // setters of that class, while the other fields are assigned directly.
    auto* device = static_cast<TMirevo_GlobalDeviceSettings*>(&d);
    d.FExpandView = CheckBox_Screen_TouchFromInside->isChecked();
    // The result is ignored on purpose: when the text is no number, the field keeps the ratio it
    // had.
    AspectRatioFromText(MouseUpDownEdit_AspectRatio_Screen->text(), d.FAspectRatio_Screen);
    AspectRatioFromText(MouseUpDownEdit_AspectRatio_Project->text(), d.FAspectRatio_Project);
    d.FAutoCalcAspectRatio = CheckBox_AspectRatioAutoCalc->isChecked();
    d.FCurvilinearProjection = CheckBox_mirevo_CurvilinearProjection->isChecked();
    d.FNewImageMAX_Width = SpinEdit_Mirevo_MAX_ImageX->value();
    d.FNewImageMAX_Height = SpinEdit_Mirevo_MAX_ImageY->value();
    // A box without a selection reports -1, which would be no valid index; it is stored as 0, the
    // source size.
    d.FDEF_ImageTextureSize_Index = std::max(0, ComboBox_mirevo_TextureFieldSize->currentIndex());
    d.FNewImageCOMPRESSED = CheckBox_mirevo_UseCompressedTextures->isChecked();
    d.FNewImageTouchFromOutside = CheckBox_mirevo_ScaleNewObjects_BIG->isChecked();
    d.FDownloadOnlyFilesUsedInLocalHeads = CheckBox_ZELNET_Download_LoadOnHead_Only->isChecked();
    device->SetDEF_RendertargetSize_OfBackbuffer(CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->isChecked());
    device->SetDEF_RendertargetSize_Width(SpinEdit_mirevo_RendertargetSize_Width->value());
    device->SetDEF_RendertargetSize_Height(SpinEdit_mirevo_RendertargetSize_Height->value());
    d.FVideo_Multibuffer_EnabledByDefault = CheckBox_UseMultibufferEngineByDefault->isChecked();
    d.FVideo_Multibuffer_TotalLength =
        MillisecondsToRefTime(SpinEdit_VideoMultibufferEngine_BufferTotalLength->value());
    d.FVideo_Multibuffer_KeepRAMFreeMB = SpinEdit_Multibuffer_Minimum_RAM->value();
    if (ComboBox_VideoMultibufferEngine_Technique->currentIndex() >= 0)
        d.FVideo_FrameBlendingTechnique = ComboBox_VideoMultibufferEngine_Technique->currentIndex();
    d.FVideo_SyncToDisplayHz = CheckBox_WaitForNextFrame_Videos->isChecked();
    d.FVideo_AutoSyncToVideo_NumVideos = SpinEdit_Mirevo_NumVideos_AutoSyncToVideo->value();
    d.FVideo_AutoSyncToVideo_RenderTime = SpinEdit_Mirevo_RenderTime_AutoSyncToVideo->value();
    d.FVideo_AutoSyncToVideo_CPUUsagePercent = SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo->value();
    d.FVideo_FPSLimiter_Enabled = CheckBox_VideoFPSLimiter_Enabled->isChecked();
    d.FVideo_FPSLimiter_FPS = SpinEdit_Mirevo_RenderFPS_Video->value();
}

// Rebuilds the preset list and the lower limits of the size edits from the texture field size. The
// stored size it offers comes from the device settings, not from what is typed in the edits at the
// moment. Before the first Fill there are no settings, and the default size stands in.
void TForm_ProjektSettingsDialog::FillMaxImageSizePresets() {
    const TMirevo_GlobalDeviceSettings* device =
        FAssignedProjektSettings ? GlobalDeviceSettingsOf(FAssignedProjektSettings->MirevoManagerSettings()) : nullptr;
    const int width = device ? device->FNewImageMAX_Width : cDefaultMaxImageEdge;
    const int height = device ? device->FNewImageMAX_Height : cDefaultMaxImageEdge;
    const auto sizeText = [](int W, int H) { return QString::number(W) + QStringLiteral(" x ") + QString::number(H); };

    ComboBox_MaxImagesizePresets->clear();
    ComboBox_MaxImagesizePresets->addItem(QStringLiteral("Select..."));
    ComboBox_MaxImagesizePresets->addItem(sizeText(cMaxImageEdge, cMaxImageEdge));
    // The renderer's largest texture size is offered only when it is known; 0 means that no
    // renderer has answered.
    const int maxTexture = CallOr(RendererServices().MaxTextureSize, 0);
    if (maxTexture > 0) ComboBox_MaxImagesizePresets->addItem(sizeText(maxTexture, maxTexture));
    ComboBox_MaxImagesizePresets->addItem(sizeText(cDefaultMaxImageEdge, cDefaultMaxImageEdge));
    if (!(width == cMaxImageEdge && height == cMaxImageEdge))
        ComboBox_MaxImagesizePresets->addItem(sizeText(width, height));

    int step = 0;
    int index = ComboBox_mirevo_TextureFieldSize->currentIndex();
    // Index 0, the source size, leaves the step at 0 and adds no entry. Smaller fields are treated
    // as index 6, so the step is at least 62. For index 10 the step is 1022, and with a larger
    // edge of 8160 the entry is 7 x 1022 = 7154. An edge that is itself a multiple gives the next
    // lower one, because of the m - 1.
    if (index >= 1) {
        index = std::max(index, 6);
        step = TextureFieldSize(index) - 2;
        const int m = std::max(width, height);
        // The largest multiple of the step below the larger edge.
        const int v = step >= m ? 0 : ((m - 1) / step) * step;
        ComboBox_MaxImagesizePresets->addItem(sizeText(v, v));
    }
    ComboBox_MaxImagesizePresets->setCurrentIndex(0);
    for (QSpinBox* spin : {SpinEdit_Mirevo_MAX_ImageX, SpinEdit_Mirevo_MAX_ImageY}) {
        // Raising the minimum also raises a smaller value already in the edit: with a step of 1022
        // a size of 800 becomes 1022. With the source size the minimum returns to 0.
        spin->setMinimum(step);
        spin->setSingleStep(0);
    }
}

// The size is read back from the entry's text, so the texts built by FillMaxImageSizePresets must
// begin with the width. Entry 0 is the "Select..." prompt and changes nothing.
void TForm_ProjektSettingsDialog::MaxImageSizePresetChosen(int Index) {
    if (Index <= 0) return;
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\D*(\\d*)"));
    // "8160 x 4000" gives 8160 and 4000. A text with a single number, such as "2048", leaves the
    // second group empty, and the height then takes the width. The spin boxes still limit both
    // values to their current range.
    const QRegularExpressionMatch match = numbers.match(ComboBox_MaxImagesizePresets->itemText(Index));
    if (!match.hasMatch()) return;
    bool okW = false, okH = false;
    const int w = match.captured(1).toInt(&okW);
    int h = match.captured(2).toInt(&okH);
    if (!okW) return;
    if (!okH) h = w;
    SpinEdit_Mirevo_MAX_ImageX->setValue(w);
    SpinEdit_Mirevo_MAX_ImageY->setValue(h);
}

// Writes the exact preset value into the edit, not the rounded digits of the label. The tool tip
// is set before the Executing check, so it follows the box even while no preview is allowed.
void TForm_ProjektSettingsDialog::AspectRatioPresetChosen(QComboBox* Box, QLineEdit* Edit, int Index) {
    if (Index < 0 || Index >= int(std::size(cAspectRatioPresets))) return;
    Box->setToolTip(QString::fromLatin1(cAspectRatioPresets[Index].Text));
    if (!Executing) return;
    Edit->setText(AspectRatioText(cAspectRatioPresets[Index].Value));
    // Setting the text does not send editingFinished, so the screen ratio needs this call. The
    // project edit is connected to textChanged and has been previewed by the line above; a call
    // here would send it twice.
    if (Edit == MouseUpDownEdit_AspectRatio_Screen) PreviewAspectRatio(Edit, true);
}

// Sends a ratio to the renderer without storing it in the settings. Screen selects the screen
// ratio, otherwise the world ratio is meant, which shows the project ratio. Outside Executing,
// that is during Fill, nothing is sent.
void TForm_ProjektSettingsDialog::PreviewAspectRatio(QLineEdit* Edit, bool Screen) {
    if (!Executing) return;
    const TRendererServices& renderer = RendererServices();
    float value = 0;
    if (!AspectRatioFromText(Edit->text(), value)) {
        // Unreadable text falls back to the ratio the renderer is using, so sending it changes
        // nothing in the picture. If the renderer offers no such value there is nothing to send.
        const auto& current = Screen ? renderer.AspectRatio_Screen : renderer.AspectRatio_World;
        if (!current) return;
        value = current();
    }
    // The renderer never gets a ratio it cannot divide by.
    if (!std::isfinite(value) || value <= 0.0f) return;
    CallIfSet(Screen ? renderer.SetAspectRatio_Screen : renderer.SetAspectRatio_World, value);
}

void TForm_ProjektSettingsDialog::AutoCalcAspectRatioChanged() {
    const bool variable = CheckBox_AspectRatioAutoCalc->isChecked();
    if (Executing) CallIfSet(RendererServices().SetAutoCalcAspectRatio, variable);
    // The panel is disabled while the ratio follows the window. The text colour is set on the
    // panel's own palette and taken back from the form's palette, so it returns to the normal
    // colour of the current style.
    Panel_AspectRatio_Screen->setEnabled(!variable);
    QPalette palette = Panel_AspectRatio_Screen->palette();
    palette.setColor(QPalette::WindowText,
                     variable ? cDisabledPanelColour : this->palette().color(QPalette::WindowText));
    Panel_AspectRatio_Screen->setPalette(palette);
    // Back on a fixed ratio, the one in the edit is sent again, so the picture matches what the
    // edit shows. During Fill this call arrives before the edit has its new text, and the
    // Executing check in PreviewAspectRatio stops it.
    if (!variable) PreviewAspectRatio(MouseUpDownEdit_AspectRatio_Screen, true);
}

// The size fields need two things: the check box must be off, and it must be enabled itself. It is
// disabled when there are no device settings, and the fields then stay disabled whatever it shows.
void TForm_ProjektSettingsDialog::RendertargetSameAsScreenChanged() {
    const bool same = CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->isChecked();
    const bool enabled = !same && CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->isEnabled();
    SpinEdit_mirevo_RendertargetSize_Width->setEnabled(enabled);
    SpinEdit_mirevo_RendertargetSize_Height->setEnabled(enabled);
}

// Loads the whole form from Settings and keeps the pointer for ApplySettings, so Settings has to
// outlive the form's use of it or be replaced by another Fill. What the user had typed but not
// applied is overwritten.
void TForm_ProjektSettingsDialog::Fill(TProjektSettingsClass* Settings, const QString& FrontPage) {
    // Stays off until the last line. Handlers fired by the setters below then update the form but
    // do not push half-loaded values into the renderer.
    Executing = false;
    FAssignedProjektSettings = Settings;
    // The working copy holds what has no control of its own to be read from on applying: the
    // parsed project length and the waveplayer factors. ApplySettings compares it with the
    // settings object to detect changes.
    FIProjectSettings->CopyDataFrom(*Settings);
    // Remembered so that IdleAction can notice when another project has become the current one.
    FIMehrSpurProject = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;

    if (!FrontPage.isEmpty())
        for (int i = 0; i < PageControl_ProjectSettings->count(); ++i)
            if (PageControl_ProjectSettings->tabText(i).contains(FrontPage))
                PageControl_ProjectSettings->setCurrentIndex(i);

    TMehrSpurProjekt* project = FIMehrSpurProject;
    setWindowTitle(QStringLiteral("Project settings [") +
                   GetFileNameOnly(project ? project->ProjektDateiName() : QString()) + QStringLiteral("]"));

    // The working copy takes the length of the running project. ProjectLengthEdited falls back to
    // this value when the typed time cannot be read.
    if (project) FIProjectSettings->SetProjectLength(project->ProjektLength());
    MouseUpDownEdit_TotalLength->setText(SettingsDlgTimeText(Settings->ProjectLength()));

    const TProjectSettings& p = Settings->ProjectSettings;
    MouseUpDownEdit_Clock_Speed_Minimum->setText(SpeedText(p.Playbackrate_Min));
    MouseUpDownEdit_Clock_Speed_Maximum->setText(SpeedText(p.Playbackrate_Max));
    MouseUpDownEdit_Playbackrate_Backwards_Default->setText(SpeedText(p.Playbackrate_Backwards_Default));
    MouseUpDownEdit_Playbackrate_Vorwards_Slowmotion_Default->setText(
        SpeedText(p.Playbackrate_Vorwards_Slowmotion_Default));
    RadioButton_SyncToSoundCard->setChecked(p.SyncMode == SyncTo_SoundCard);
    RadioButton_SyncToPCClock->setChecked(p.SyncMode == SyncTo_PCClock);

    const TWaveMixerSettings& w = Settings->WaveMixerSettings;
    // A main waveplayer with factor 0 is raised to 1.0 in the working copy, while Settings stays
    // untouched here. The other players may remain at 0, which means unused.
    FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr = w.VolumeFactorForWavePlayerNr;
    if (FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] == 0.0)
        FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] = 1.0;
    FillWaveplayerGrid();

    SpinEdit_Channels->setValue(w.Channels);
    const int* channelPreset = std::find(std::begin(cChannelPresets), std::end(cChannelPresets), w.Channels);
    // An exclusive group refuses to uncheck its checked button, so it is made non-exclusive for a
    // moment to clear the choice of the last fill. With 4 channels, which is no preset, no button
    // is then checked instead of an outdated one.
    RadioGroup_Channels_Presets->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_Channels_Presets->buttons()) b->setChecked(false);
    RadioGroup_Channels_Presets->setExclusive(true);
    if (channelPreset != std::end(cChannelPresets))
        RadioGroup_Channels_Presets->button(int(channelPreset - std::begin(cChannelPresets)))->setChecked(true);

    RadioGroup_BitsPerSample->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_BitsPerSample->buttons()) b->setChecked(false);
    RadioGroup_BitsPerSample->setExclusive(true);
    // A format outside 0..3 leaves the group without a checked button. ApplySettings then reads -1
    // and stores the 16 bit format.
    if (int(w.BitsPerSampleFormat) >= 0 && int(w.BitsPerSampleFormat) <= 3)
        RadioGroup_BitsPerSample->button(int(w.BitsPerSampleFormat))->setChecked(true);

    MouseUpDownEdit_Samplerate->setText(QString::number(w.SampleRate));
    RadioGroup_SampleRatePresets->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_SampleRatePresets->buttons()) b->setChecked(false);
    RadioGroup_SampleRatePresets->setExclusive(true);
    const int* ratePreset = std::find(std::begin(cSampleRatePresets), std::end(cSampleRatePresets), w.SampleRate);
    if (ratePreset != std::end(cSampleRatePresets))
        RadioGroup_SampleRatePresets->button(int(ratePreset - std::begin(cSampleRatePresets)))->setChecked(true);

    SpinEdit_NumOutputBuffers->setValue(w.BlockAnzahl);
    SpinEdit_OutputBufferSize->setValue(w.BlockSize);
    SpinEdit_OutputBufferSizeMS->setValue(w.BlockSizeMS);
    // The spin boxes send valueChanged only for real changes, so the total is worked out once more
    // for a fill that repeats the old numbers.
    AdjustAllTotalBufferDisplays();

    FillScreenPages(GlobalDeviceSettingsOf(Settings->MirevoManagerSettings()));

    SpinEdit_mirevo_ACC_FadeTime->setValue(p.ACC_ImageFadeTime);
    SpinEdit_mirevo_ACC_StandTime->setValue(p.ACC_ImageShowTime);
    CheckBox_mirevo_ACC_FitCommandLengthToVideo->setChecked(p.ACC_FitCommandLengthToVideo);
    SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength->setValue(
        int(p.ACC_FitCommandLengthToVideo_MaxLength / 60000));
    UpdateTotalTime();

    TrackBar_AutoFadeVolume->setValue(1024 - p.AFD_Volume);
    UpdateVolumeText();
    SpinEdit_AutoFadeDownStart->setValue(p.AFD_FDStart);
    SpinEdit_AutoFadeDownEnd->setValue(p.AFD_FDEnd);
    SpinEdit_AutoFadeUpStart->setValue(p.AFD_FUStart);
    SpinEdit_AutoFadeUpEnd->setValue(p.AFD_FUEnd);

    FillInformation();
    // From here on the handlers treat changes as edits by the user and preview them.
    Executing = true;
}

// Shows the volume factors with five decimals, taken from the running mixer when there is one and
// from the working copy otherwise. The grid is a view: ApplySettings takes the factors from the
// working copy, which WaveplayerCellEdited keeps up to date.
void TForm_ProjektSettingsDialog::FillWaveplayerGrid() {
    // Setting a cell's text sends cellChanged just like typing does. Without the flag the
    // shortened text would be read back and replace the exact factors.
    FFillingGrid = true;
    IWaveMixer* mixer = GlobalMediaManager ? GlobalMediaManager->GlobalWaveMixer() : nullptr;
    const auto factors = mixer ? mixer->GetSettings().VolumeFactorForWavePlayerNr
                               : FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr;
    for (int i = 0; i < 4; ++i)
        scStringGrid_WaveplayerAssignment->item(i, 2)->setText(
            FloatToStrTrim(float(factors[size_t(i)]), true, 5, false));
    FFillingGrid = false;
}

void TForm_ProjektSettingsDialog::WaveplayerCellEdited(int Row, int Column) {
    // Rejects changes made by FillWaveplayerGrid and cells outside the volume column. The row
    // check protects the index into the four factors.
    if (FFillingGrid || Column != 2 || Row < 0 || Row > 3) return;
    double& factor = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[size_t(Row)];
    // The old factor is passed as the default, so unreadable text leaves it unchanged.
    factor = SpeedFromText(scStringGrid_WaveplayerAssignment->item(Row, 2)->text(), factor);
}

// Collects the used commands and files under the command list manager's lock. Without a project or
// without the lock it returns early, and both views keep what they showed before.
void TForm_ProjektSettingsDialog::FillInformation() {
    TMehrSpurProjekt* project = FIMehrSpurProject;
    TCommandListmanager* manager = project ? project->CommandListManager() : nullptr;
    if (!manager || !manager->Enter_CS_CommandListManager(false, std::numeric_limits<uint32_t>::max())) return;
    QStringList rows;
    // Cutting the grid to one row removes the data rows of the previous fill. The grid owns its
    // items and deletes them along with the rows.
    StringGrid_UsedCommands->setRowCount(1);
    const QStringList header{QStringLiteral("Number of commands"), QStringLiteral("Command-type"),
                             QStringLiteral("Track-type"), QStringLiteral("Address")};
    for (int c = 0; c < 4; ++c) StringGrid_UsedCommands->setItem(0, c, new QTableWidgetItem(header[c]));
    TCommandListSearchStruct search;
    // Visits the command lists and skips the empty ones, so a row appears for each kind of command
    // that is really in use. The row count is read anew each time because skipped lists must not
    // leave gaps.
    for (TCommandList* list = manager->FindFirstCommandList(search); list;
         list = manager->FindNextCommandList(search)) {
        if (list->CommandCount() < 1) continue;
        const int row = StringGrid_UsedCommands->rowCount();
        StringGrid_UsedCommands->setRowCount(row + 1);
        const QStringList cells = {QString::number(list->CommandCount()), list->CommandClass().CommandName(),
                                   QStringLiteral("on ") + list->CommandClass().CommandSpurTypInfo(),
                                   QString::number(list->CommandAddress())};
        for (int c = 0; c < 4; ++c) StringGrid_UsedCommands->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    QStringList files;
    // The project file itself belongs to the list too, so CopyProject copies it together with the
    // media. Then each command in the chain of unique commands adds the names it uses.
    if (FAssignedProjektSettings && project) files.append(project->ProjektDateiName());
    for (TCustomCommand* command = manager->BaseUniqueCommand(); command; command = command->NextUniqueCommandPtr())
        command->UsedFileNamesToStringList(files);
    // The lists are not touched after this point, so the lock is released before the sorting.
    // There is no return between taking and releasing it; one added there would have to release
    // the lock as well.
    manager->Leave_CS_CommandListManager(false);
    // Several commands may use the same file, and some names may be empty, such as that of a
    // project not yet saved. Both are removed so that CopyProject handles each file once.
    files.removeDuplicates();
    files.removeAll(QString());
    std::sort(files.begin(), files.end());
    Memo_UsedFiles->setPlainText(files.join(QLatin1Char('\n')));
}

// Keeps the byte size, the length in ms and the total in step. A length above 0 leads and the byte
// size becomes a result; at 0 the byte size is edited directly. With 48000 Hz, 4 buffers and 100
// ms, the size is 19200 and the total 400 ms. Entering 19200 bytes with 0 ms gives the same total.
void TForm_ProjektSettingsDialog::AdjustAllTotalBufferDisplays() {
    bool ok = false;
    const int r = MouseUpDownEdit_Samplerate->text().trimmed().toInt(&ok);
    const int n = SpinEdit_NumOutputBuffers->value();
    const int m = SpinEdit_OutputBufferSizeMS->value();
    if (m > 0) {
        Edit_TotalBufferSize_WaveMixer->setText(QString::number(int64_t(n) * m));
        SpinEdit_OutputBufferSize->setEnabled(false);
        if (ok && r > 0) {
            // Without the blocker the new value would call this method again. The division comes
            // before the factor 4, so the computed size is a multiple of 4: 44100 Hz and 55 ms
            // give 2425 x 4 = 9700. The spin box raises small results to its minimum, so 48000 Hz
            // and 10 ms show 4800 rather than 1920.
            const QSignalBlocker block(SpinEdit_OutputBufferSize);
            SpinEdit_OutputBufferSize->setValue(int((int64_t(r) * m / 1000) * 4));
        }
    } else {
        SpinEdit_OutputBufferSize->setEnabled(true);
        // Turning bytes into time needs a valid sample rate. While the rate edit is empty or
        // unreadable the total is cleared, which also avoids a division by zero.
        if (ok && r > 0)
            Edit_TotalBufferSize_WaveMixer->setText(
                QString::number(int64_t(n) * std::llround((SpinEdit_OutputBufferSize->value() / 4) / (r / 1000.0))));
        else
            Edit_TotalBufferSize_WaveMixer->clear();
    }
}

// The total counts the fade twice, for fading in and fading out, and the stand time once: 1000 and
// 5000 give 7000 ms. Without a media manager the plain number is shown.
void TForm_ProjektSettingsDialog::UpdateTotalTime() {
    const int64_t ms = 2 * int64_t(SpinEdit_mirevo_ACC_FadeTime->value()) + SpinEdit_mirevo_ACC_StandTime->value();
    Edit_mirevo_ACC_TimeTotal->setText(GlobalMediaManager ? GlobalMediaManager->MSToTimeStr(ms, false, false)
                                                          : QString::number(ms) + QStringLiteral("ms"));
}

// Turns the inverted slider position back into a volume before it is written as dB text. A slider
// at 0 therefore shows the text for the full volume of 1024.
void TForm_ProjektSettingsDialog::UpdateVolumeText() {
    Edit_AutoVolumeLevelAnzeige->setText(
        VolumeToDBStr(TrackBar_AutoFadeVolume->maximum() - TrackBar_AutoFadeVolume->value()));
}

// Parses the typed length into the working copy and rewrites the edit in the normal format. The
// settings object is not touched. Setting the text does not send editingFinished, so the method
// does not trigger itself.
void TForm_ProjektSettingsDialog::ProjectLengthEdited() {
    int64_t length = FIProjectSettings->ProjectLength();
    // The parser writes into length directly, so after a failure the value is fetched again from
    // the working copy instead of trusting what was left in it.
    if (!GlobalTimeStrToPosition(length, cSettingsDlgPositionsPerSecond, MouseUpDownEdit_TotalLength->text()))
        length = FIProjectSettings->ProjectLength();
    // The shortest length is 10 seconds, 100000000 positions; a typed 3 seconds becomes 10. The
    // upper limit is the constant at the top.
    length = std::clamp<int64_t>(length, 10 * cSettingsDlgPositionsPerSecond, cSettingsDlgMaxProjectLength);
    FIProjectSettings->SetProjectLength(length);
    // Setting the text moves the caret to the end, so its position is saved and put back.
    const int caret = MouseUpDownEdit_TotalLength->cursorPosition();
    MouseUpDownEdit_TotalLength->setText(SettingsDlgTimeText(length));
    MouseUpDownEdit_TotalLength->setCursorPosition(caret);
}

// Fills both speed edits with the texts of the table. They are not applied yet, and the user can
// still change them.
void TForm_ProjektSettingsDialog::SpeedPresetChosen(int Index) {
    if (Index < 0 || Index >= int(std::size(cSpeedPresets))) return;
    MouseUpDownEdit_Clock_Speed_Minimum->setText(QString::fromLatin1(cSpeedPresets[Index].Minimum));
    MouseUpDownEdit_Clock_Speed_Maximum->setText(QString::fromLatin1(cSpeedPresets[Index].Maximum));
}

// Checks, writes and activates the form's values. False means nothing was written, because there
// are no settings or a value was refused, and the window stays open. True covers the remaining
// cases, including an Activate that answers false.
bool TForm_ProjektSettingsDialog::ApplySettings() {
    TProjektSettingsClass* settings = FAssignedProjektSettings;
    if (!settings) return false;
    // The length edit may still hold text that never sent editingFinished, for example after a
    // keyboard shortcut. Reading it here makes sure the working copy has the length that is
    // displayed.
    ProjectLengthEdited();

    // Every value that can be refused is checked before anything is written.
    bool ok = false;
    const QString rateText = MouseUpDownEdit_Samplerate->text().trimmed();
    const int sampleRate = rateText.toInt(&ok);
    if (!ok || sampleRate < MinSampleRate || sampleRate > MaxSampleRate) {
        SettingsDlgLog(QStringLiteral("Project settings not applied: sample rate \"") + rateText +
                       QStringLiteral("\" refused"));
        MessageBox(QStringLiteral("The sample rate must be a whole number from ") + QString::number(MinSampleRate) +
                       QStringLiteral(" to ") + QString::number(MaxSampleRate) + QStringLiteral(" Hz.\r\n\r\n\"") +
                       rateText + QStringLiteral("\" is not.\r\n\r\nNo settings were changed."),
                   QStringLiteral("Invalid sample rate"), MB_OK | MB_ICONEXCLAMATION, MessageBoxTimeOutMS);
        return false;
    }
    if (!CheckScreenValues()) return false;

    // Must be taken before the first write below. It finds changes held in the working copy, while
    // the snapshot that follows finds those read directly from the controls.
    const bool same = FIProjectSettings->SameDataAs(settings);
    // What the dialog writes straight into the settings object counts too:
    // a project whose settings changed must be saved.
    TProjektSettingsClass before;
    before.CopyDataFrom(*settings);
    settings->SetProjectLength(FIProjectSettings->ProjectLength());
    TProjectSettings& p = settings->ProjectSettings;
    // Two separate checks rather than an else: if neither button is checked, the stored mode stays
    // as it is.
    if (RadioButton_SyncToSoundCard->isChecked()) p.SyncMode = SyncTo_SoundCard;
    if (RadioButton_SyncToPCClock->isChecked()) p.SyncMode = SyncTo_PCClock;
    // The range always includes standstill and normal speed: a typed minimum of 0.5 becomes 0, and
    // a typed maximum of 0.5 becomes 1. Unreadable text gives 0 and 2.
    p.Playbackrate_Min = std::min(0.0, SpeedFromText(MouseUpDownEdit_Clock_Speed_Minimum->text(), 0.0));
    p.Playbackrate_Max = std::max(1.0, SpeedFromText(MouseUpDownEdit_Clock_Speed_Maximum->text(), 2.0));
    p.Playbackrate_Backwards_Default = SpeedFromText(MouseUpDownEdit_Playbackrate_Backwards_Default->text(), 0.0);
    p.Playbackrate_Vorwards_Slowmotion_Default =
        SpeedFromText(MouseUpDownEdit_Playbackrate_Vorwards_Slowmotion_Default->text(), 2.0);

    TWaveMixerSettings& w = settings->WaveMixerSettings;
    w.Channels = SpinEdit_Channels->value();
    w.SampleRate = sampleRate;
    w.BlockAnzahl = SpinEdit_NumOutputBuffers->value();
    w.BlockSizeMS = SpinEdit_OutputBufferSizeMS->value();
    // The byte size is stored even when the length in ms leads. It then holds the value worked out
    // by AdjustAllTotalBufferDisplays.
    w.BlockSize = SpinEdit_OutputBufferSize->value();
    // The id is -1 when no button is checked, so it is tested before the cast and replaced by the
    // 16 bit format.
    const int bits = RadioGroup_BitsPerSample->checkedId();
    w.BitsPerSampleFormat = bits >= 0 && bits <= 3 ? TQMX_AudioBitsPerSampleFormat(bits) : abps16bitInt;
    // Taken from the working copy and not from the grid, so a factor that was not edited keeps its
    // full precision instead of the five decimals shown.
    w.VolumeFactorForWavePlayerNr = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr;
    // Without device settings the screen controls show substitute values, so they are not read at
    // all.
    if (TMirevo_GlobalDeviceSettings* device = GlobalDeviceSettingsOf(settings->MirevoManagerSettings()))
        ApplyScreenValues(*device);

    p.AFD_Volume = TrackBar_AutoFadeVolume->maximum() - TrackBar_AutoFadeVolume->value();
    p.AFD_FDStart = SpinEdit_AutoFadeDownStart->value();
    p.AFD_FDEnd = SpinEdit_AutoFadeDownEnd->value();
    p.AFD_FUStart = SpinEdit_AutoFadeUpStart->value();
    p.AFD_FUEnd = SpinEdit_AutoFadeUpEnd->value();
    p.ACC_ImageFadeTime = SpinEdit_mirevo_ACC_FadeTime->value();
    p.ACC_ImageShowTime = SpinEdit_mirevo_ACC_StandTime->value();
    p.ACC_FitCommandLengthToVideo = CheckBox_mirevo_ACC_FitCommandLengthToVideo->isChecked();
    // Multiplied as a 64-bit number; the reverse of the division in Fill. A 5 in the control is
    // stored as 300000.
    p.ACC_FitCommandLengthToVideo_MaxLength =
        int64_t(SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength->value()) * 60000;

    // Decided before Activate and CopyFromGMM run, so that it reflects what the dialog changed and
    // not what those calls may do to the settings object.
    const bool changed = !same || !before.SameDataAs(settings);
    if (!settings->Activate(false)) return true;
    settings->CopyFromGMM(true);
    if (GlobalMediaManager) {
        // An unchanged dialog leaves the project's saved state alone. The command lists are
        // updated in either case.
        if (changed)
            if (TMehrSpurProjekt* project = GlobalMediaManager->MehrSpurProjekt()) project->SetFileDirty(true);
        if (TCommandListmanager* manager = GlobalMediaManager->CommandListManager()) manager->UpdateLists(true, false);
    }
    return true;
}

// Copies the files listed on the Information page below a chosen folder, keeping their folder
// structure. It works through the list in order, and a folder or file that cannot be created ends
// the run, leaving the files copied so far in place. Cancelling the folder question gives an empty
// name and ends it at the start.
void TForm_ProjektSettingsDialog::CopyProject() {
    const QString chosen = ChooseDestinationFolder ? ChooseDestinationFolder() : QString();
    if (chosen.isEmpty()) return;
    // The absolute, cleaned form is needed for the comparison further down, which finds out
    // whether a target still lies below this folder.
    const QString destination = QDir::cleanPath(QDir(chosen).absolutePath());
    const QDir destinationDir(destination);
    const QString source = QStringLiteral("Copy project function");

    for (const QString& line : Memo_UsedFiles->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString sourceFile = line.trimmed();
        if (sourceFile.isEmpty()) continue;
        // The folder of the source without drive and root, below the destination.
        QString sourcePath = QDir::fromNativeSeparators(sourceFile);
        // For "C:/Show/Pics/a.jpg" the drive goes first, leaving "/Show/Pics/a.jpg". The name is
        // then "a.jpg" and the folder "/Show/Pics", which loses its leading slash and becomes
        // "Show/Pics". Leaving the drive or the slash in place would not give a usable path below
        // the destination.
        if (sourcePath.size() >= 2 && sourcePath[1] == QLatin1Char(':')) sourcePath.remove(0, 2);
        const QString fileName = sourcePath.section(QLatin1Char('/'), -1);
        QString relative = sourcePath.section(QLatin1Char('/'), 0, -2);
        while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        // Project files go directly into the destination folder instead of deep inside the copied
        // structure, where they would be hard to find.
        if (IsProjectFile(sourceFile, false) || sourceFile.endsWith(ProjectFileType.Ending, Qt::CaseInsensitive))
            relative.clear();
        // Cleaning the path resolves ".." parts, so the comparison sees the real target. A folder
        // part "a/../../x" ends up next to the destination, the relative path becomes "../x", and
        // the file is skipped with a log line. A name that is empty or just dots is skipped as
        // well.
        const QString target = QDir::cleanPath(destination + QLatin1Char('/') + relative);
        const QString inside = destinationDir.relativeFilePath(target);
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
            inside.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(inside)) {
            SettingsDlgLog(QStringLiteral("Skipped (outside the destination folder): ") + sourceFile, source);
            continue;
        }

        // Create the missing folders one level at a time.
        if (!QDir(target).exists() && inside != QLatin1String(".")) {
            // The path grows by one part per round: for "Show/Pics" first the destination plus
            // "/Show", then plus "/Show/Pics". This is needed because mkdir creates a single level
            // and fails when the parent is missing; it also lets the log and the error message
            // name the exact folder.
            QString prefix = destination;
            for (const QString& part : inside.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                prefix += QLatin1Char('/') + part;
                SettingsDlgLog(QStringLiteral("Creating directory: ") + prefix + QLatin1Char('/'), source);
                if (!QDir(prefix).exists() && !QDir().mkdir(prefix)) {
                    MessageBox(QStringLiteral("Could not create directory\r\n") + prefix + QLatin1Char('/'),
                               QStringLiteral("Create directory failed"), MB_OK, MessageBoxTimeOutMS);
                    return;
                }
            }
        }

        const QString targetFile = target + QLatin1Char('/') + fileName;
        SettingsDlgLog(QStringLiteral("Copying file: ") + targetFile, source);
        // QFile::copy does not overwrite, so an existing target makes it fail and leads to the
        // comparison and the question below. A new copy gets the source's time straight away,
        // which the comparison in a later run depends on.
        if (QFile::copy(sourceFile, targetFile)) {
            KeepModificationTime(sourceFile, targetFile);
            continue;
        }
        const QFileInfo s(sourceFile), t(targetFile);
        // Same size and same time count as the same file, so repeating the copy into the same
        // folder does not ask about files that have not changed.
        if (s.exists() && t.exists() && s.size() == t.size() && s.lastModified() == t.lastModified()) continue;
        TFileInformation sourceInfo, targetInfo;
        QString sourceText, targetText;
        GetFileInfoWithText(sourceFile, sourceInfo, sourceText);
        GetFileInfoWithText(targetFile, targetInfo, targetText);
        const int answer =
            MessageBox(QStringLiteral("Overwrite\r\n\r\n") + targetFile + QStringLiteral("\r\n") + targetText +
                           QStringLiteral("\r\n\r\nwith\r\n\r\n") + sourceFile + QStringLiteral("\r\n") + sourceText +
                           QStringLiteral("\r\n\r\n? (YES overwrites existing file, NO keeps it)"),
                       QStringLiteral("File already exists"), MB_YESNO | MB_ICONQUESTION, MessageBoxTimeOutMS);
        // Only a clear yes overwrites. Any other answer keeps the existing file and goes on with
        // the next one.
        if (answer != mrYes) continue;
        // The old file goes only once the new one is in place.
        const QString temporary = targetFile + QStringLiteral(".copying");
        // A leftover from an interrupted run would make the copy below fail, since QFile::copy
        // refuses an existing target.
        QFile::remove(temporary);
        // The chain stops at the first step that fails, so if the copy to the temporary name fails
        // the old file has not been touched. The old file has to be removed before the rename,
        // because QFile::rename does not replace an existing file either.
        if (!QFile::copy(sourceFile, temporary) || !QFile::remove(targetFile) ||
            !QFile::rename(temporary, targetFile)) {
            QFile::remove(temporary);
            MessageBox(QStringLiteral("Could not copy\r\n") + sourceFile + QStringLiteral("\r\nto\r\n") + targetFile,
                       QStringLiteral("Copy failed"), MB_OK, MessageBoxTimeOutMS);
            return;
        }
        KeepModificationTime(sourceFile, targetFile);
    }
    MessageBox(QStringLiteral("Files were copied succesfully!"), QStringLiteral("Finished copying files"),
               MB_OK | MB_ICONASTERISK, MessageBoxTimeOutMS);
}

// Loads the settings of the project that is current now by running Execute again. The cast is
// needed because the form works with the concrete settings class; if there is no control or the
// type does not fit, the form keeps its contents. The empty page name leaves the selected tab
// alone.
void TForm_ProjektSettingsDialog::DialogRefocused() {
    IMehrSpurControl* control = GlobalMediaManager ? GlobalMediaManager->MehrSpurControl() : nullptr;
    auto* settings = control ? dynamic_cast<TProjektSettingsClass*>(control->ProjektSettings()) : nullptr;
    if (settings && AssignedProjektSettingsDialog) AssignedProjektSettingsDialog->Execute(settings, QString());
}

void TForm_ProjektSettingsDialog::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELDialog::IdleAction(Sender, IdleTime);
    // Limits the comparison to one per 100 units of IdleTime, because idle work runs very often. A
    // hidden form does nothing, as Execute refills it anyway when it is shown.
    if (!isVisible() || IdleTime < FNextCompareSettingsTime) return;
    FNextCompareSettingsTime = IdleTime + 100;
    const TMehrSpurProjekt* current = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
    // The refill overwrites the controls, so it waits while the user is working in this window.
    // Fill then remembers the new project, which makes the two pointers equal and ends the
    // refilling.
    if (!isActiveWindow() && current != FIMehrSpurProject) DialogRefocused();
}

// Set after the base class has run, so that hiding is the final word. The form keeps existing and
// the next Execute reuses it. The counter balances the step up in Execute and is kept from falling
// below 0.
void TForm_ProjektSettingsDialog::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELDialog::FormClose(Sender, Action);
    Action = caHide;
    if (ModalDialogCounter > 0) --ModalDialogCounter;
}

void TForm_ProjektSettingsDialog::keyPressEvent(QKeyEvent* Event) {
    // With the focus on the volume grid, Enter applies the values and leaves the window open. The
    // event is not passed on, so the default button OK, which would also close the window, is not
    // triggered. While a cell is being edited the focus is in the cell's editor, and this branch
    // does not apply.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        scStringGrid_WaveplayerAssignment->hasFocus()) {
        ApplySettings();
        return;
    }
    TFormZELDialog::keyPressEvent(Event);
}
