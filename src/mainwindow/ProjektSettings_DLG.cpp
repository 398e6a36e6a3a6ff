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
#include "timeline/GlobalMedia_Manager.h"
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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

TProjektSettingsDialog* ProjektSettingsDialog = nullptr;

namespace {

constexpr int64_t cSettingsDlgPositionsPerSecond = 10000000;
constexpr int64_t cSettingsDlgMaxProjectLength = std::numeric_limits<int64_t>::max() / 1000;

struct TSpeedPreset {
    const char* Text;
    const char* Minimum;
    const char* Maximum;
};
constexpr TSpeedPreset cSpeedPresets[] = {
    {"0..2", "0.000", "2.000"},       {"-0.5..2", "-0.500", "2.000"}, {"-1..2", "-1.000", "2.000"},
    {"-2..2", "-2.000", "2.000"},     {"-5..5", "-5.000", "5.000"},   {"-10..10", "-10.000", "10.000"},
    {"-20..20", "-20.000", "20.000"},
};
constexpr int cChannelPresets[] = {2, 6, 8};
constexpr int cSampleRatePresets[] = {192000, 96000, 48000, 44100};

void SettingsDlgLog(const QString& Text, const QString& Source = QStringLiteral("ZEL Multitrack-Editor")) {
    GlobalApplicationHintText(Text, true, Source, false);
}

QString SpeedText(double Value) { return FloatToStrTrim(float(Value), true, 2, false); }

// The text as a number with '.'; Default when it is none.
double SpeedFromText(const QString& Text, double Default) {
    double value = 0;
    return StoredTextToFloat(Text.trimmed(), value, false) && std::isfinite(value) ? value : Default;
}

QString SettingsDlgTimeText(int64_t Position) {
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, false)
                              : PositionToStr(Position, cSettingsDlgPositionsPerSecond, ZeitFormatHMSHS, false);
}

QSpinBox* RangeSpin(int Min, int Max, int Step = 1) {
    auto* spin = new QSpinBox;
    spin->setRange(Min, Max);
    spin->setSingleStep(Step);
    return spin;
}

// A copy keeps the modification time of its source, so a later copy can
// tell an unchanged file by size and time.
void KeepModificationTime(const QString& Source, const QString& Target) {
    QFile target(Target);
    if (target.open(QIODevice::ReadWrite))
        target.setFileTime(QFileInfo(Source).lastModified(), QFileDevice::FileModificationTime);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dialog object
// ---------------------------------------------------------------------------

void CreateProjektSettingsDialog() {
    if (ProjektSettingsDialog) return;
    ProjektSettingsDialog = new TProjektSettingsDialog;
}

void FreeProjektSettingsDialog() {
    delete ProjektSettingsDialog;
    ProjektSettingsDialog = nullptr;
}

TProjektSettingsDialog::~TProjektSettingsDialog() {
    // The form belongs to its owner; without one it goes with the dialog.
    if (Form_ProjektSettingsDialog && !FormOwner)
        delete Form_ProjektSettingsDialog;
    else if (Form_ProjektSettingsDialog)
        Form_ProjektSettingsDialog->AssignedProjektSettingsDialog = nullptr;
}

bool TProjektSettingsDialog::Execute(TProjektSettingsClass* _ProjektSettings, const QString& FrontPage) {
    if (!_ProjektSettings) return false;
    const TMediaStatus status = GlobalMediaManager ? GlobalMediaManager->Status() : msStopped;
    struct TRestoreStatus {
        TMediaStatus Status;
        ~TRestoreStatus() {
            if (GlobalMediaManager) GlobalMediaManager->SetStatus(Status);
        }
    } restore{status};

    if (!Form_ProjektSettingsDialog) {
        Form_ProjektSettingsDialog = new TForm_ProjektSettingsDialog(FormOwner);
        Form_ProjektSettingsDialog->AssignedProjektSettingsDialog = this;
    }
    Form_ProjektSettingsDialog->Fill(_ProjektSettings, FrontPage);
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
    setMinimumSize(445, 505);
    ChooseDestinationFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select a destination directory"));
    };
    MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOut) {
        return TZELDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOut);
    };
    CreateControls();
}

TForm_ProjektSettingsDialog::~TForm_ProjektSettingsDialog() {
    if (AssignedProjektSettingsDialog) AssignedProjektSettingsDialog->Form_ProjektSettingsDialog = nullptr;
}

void TForm_ProjektSettingsDialog::CreateControls() {
    auto* main = new QVBoxLayout(this);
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
    connect(RadioGroup_SampleRatePresets, &QButtonGroup::idClicked, this,
            [this](int Id) { MouseUpDownEdit_Samplerate->setText(QString::number(cSampleRatePresets[Id])); });
    soundLayout->addWidget(rate);

    auto* samples = new QGroupBox(QStringLiteral("Samples"));
    auto* samplesLayout = new QHBoxLayout(samples);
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
            if (c < 2) item->setFlags(Qt::ItemIsEnabled);
            scStringGrid_WaveplayerAssignment->setItem(i, c, item);
        }
    }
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
    screenLayout->addStretch();
    defaultPages->addTab(screenDefaults, QStringLiteral("Screen"));

    auto* audioDefaults = new QWidget;
    auto* audioLayout = new QVBoxLayout(audioDefaults);
    auto* reduction = new QGroupBox(QStringLiteral("Automatic volume reduction function"));
    auto* reductionLayout = new QFormLayout(reduction);
    TrackBar_AutoFadeVolume = new QSlider(Qt::Horizontal);
    TrackBar_AutoFadeVolume->setRange(0, 1024);
    TrackBar_AutoFadeVolume->setTickInterval(102);
    Edit_AutoVolumeLevelAnzeige = new QLineEdit;
    connect(TrackBar_AutoFadeVolume, &QSlider::valueChanged, this, [this] { UpdateVolumeText(); });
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
    audioLayout->addWidget(reduction);
    audioLayout->addStretch();
    defaultPages->addTab(audioDefaults, QStringLiteral("Audio"));

    // ---- Information ------------------------------------------------------
    auto* info = new QWidget;
    auto* infoLayout = new QVBoxLayout(info);
    auto* infoPages = new QTabWidget;
    infoPages->setObjectName(QStringLiteral("PageControl_Informations"));
    infoLayout->addWidget(infoPages);
    Memo_UsedFiles = new QPlainTextEdit;
    Memo_UsedFiles->setReadOnly(true);
    Memo_UsedFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    Action_CopyProject = new QAction(QStringLiteral("Copy project..."), Memo_UsedFiles);
    connect(Action_CopyProject, &QAction::triggered, this, [this] { CopyProject(); });
    Memo_UsedFiles->addAction(Action_CopyProject);
    infoPages->addTab(Memo_UsedFiles, QStringLiteral("Files"));
    StringGrid_UsedCommands = new QTableWidget(1, 4);
    StringGrid_UsedCommands->horizontalHeader()->hide();
    StringGrid_UsedCommands->verticalHeader()->hide();
    infoPages->addTab(StringGrid_UsedCommands, QStringLiteral("Commands"));

    PageControl_ProjectSettings->addTab(clock, QStringLiteral("Clock"));
    PageControl_ProjectSettings->addTab(sound, QStringLiteral("Sound"));
    PageControl_ProjectSettings->addTab(defaults, QStringLiteral("Defaults"));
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
    connect(Button_OK, &QPushButton::clicked, this, [this] {
        if (ApplySettings()) close();
    });
}

void TForm_ProjektSettingsDialog::Fill(TProjektSettingsClass* Settings, const QString& FrontPage) {
    Executing = false;
    FAssignedProjektSettings = Settings;
    FIProjectSettings->CopyDataFrom(*Settings);
    FIMehrSpurProject = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;

    if (!FrontPage.isEmpty())
        for (int i = 0; i < PageControl_ProjectSettings->count(); ++i)
            if (PageControl_ProjectSettings->tabText(i).contains(FrontPage))
                PageControl_ProjectSettings->setCurrentIndex(i);

    TMehrSpurProjekt* project = FIMehrSpurProject;
    setWindowTitle(QStringLiteral("Project settings [") +
                   GetFileNameOnly(project ? project->ProjektDateiName() : QString()) + QStringLiteral("]"));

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
    FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr = w.VolumeFactorForWavePlayerNr;
    if (FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] == 0.0)
        FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[0] = 1.0;
    FillWaveplayerGrid();

    SpinEdit_Channels->setValue(w.Channels);
    const int* channelPreset = std::find(std::begin(cChannelPresets), std::end(cChannelPresets), w.Channels);
    RadioGroup_Channels_Presets->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_Channels_Presets->buttons()) b->setChecked(false);
    RadioGroup_Channels_Presets->setExclusive(true);
    if (channelPreset != std::end(cChannelPresets))
        RadioGroup_Channels_Presets->button(int(channelPreset - std::begin(cChannelPresets)))->setChecked(true);

    RadioGroup_BitsPerSample->setExclusive(false);
    for (QAbstractButton* b : RadioGroup_BitsPerSample->buttons()) b->setChecked(false);
    RadioGroup_BitsPerSample->setExclusive(true);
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
    AdjustAllTotalBufferDisplays();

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
    Executing = true;
}

void TForm_ProjektSettingsDialog::FillWaveplayerGrid() {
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
    if (FFillingGrid || Column != 2 || Row < 0 || Row > 3) return;
    double& factor = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr[size_t(Row)];
    factor = SpeedFromText(scStringGrid_WaveplayerAssignment->item(Row, 2)->text(), factor);
}

void TForm_ProjektSettingsDialog::FillInformation() {
    TMehrSpurProjekt* project = FIMehrSpurProject;
    TCommandListmanager* manager = project ? project->CommandListManager() : nullptr;
    if (!manager || !manager->Enter_CS_CommandListManager(false, std::numeric_limits<uint32_t>::max())) return;
    QStringList rows;
    StringGrid_UsedCommands->setRowCount(1);
    const QStringList header{QStringLiteral("Number of commands"), QStringLiteral("Command-type"),
                             QStringLiteral("Track-type"), QStringLiteral("Address")};
    for (int c = 0; c < 4; ++c) StringGrid_UsedCommands->setItem(0, c, new QTableWidgetItem(header[c]));
    TCommandListSearchStruct search;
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
    if (FAssignedProjektSettings && project) files.append(project->ProjektDateiName());
    for (TCustomCommand* command = manager->BaseUniqueCommand(); command; command = command->NextUniqueCommandPtr())
        command->UsedFileNamesToStringList(files);
    manager->Leave_CS_CommandListManager(false);
    files.removeDuplicates();
    files.removeAll(QString());
    std::sort(files.begin(), files.end());
    Memo_UsedFiles->setPlainText(files.join(QLatin1Char('\n')));
}

void TForm_ProjektSettingsDialog::AdjustAllTotalBufferDisplays() {
    bool ok = false;
    const int r = MouseUpDownEdit_Samplerate->text().trimmed().toInt(&ok);
    const int n = SpinEdit_NumOutputBuffers->value();
    const int m = SpinEdit_OutputBufferSizeMS->value();
    if (m > 0) {
        Edit_TotalBufferSize_WaveMixer->setText(QString::number(int64_t(n) * m));
        SpinEdit_OutputBufferSize->setEnabled(false);
        if (ok && r > 0) {
            const QSignalBlocker block(SpinEdit_OutputBufferSize);
            SpinEdit_OutputBufferSize->setValue(int((int64_t(r) * m / 1000) * 4));
        }
    } else {
        SpinEdit_OutputBufferSize->setEnabled(true);
        if (ok && r > 0)
            Edit_TotalBufferSize_WaveMixer->setText(
                QString::number(int64_t(n) * std::llround((SpinEdit_OutputBufferSize->value() / 4) / (r / 1000.0))));
        else
            Edit_TotalBufferSize_WaveMixer->clear();
    }
}

void TForm_ProjektSettingsDialog::UpdateTotalTime() {
    const int64_t ms = 2 * int64_t(SpinEdit_mirevo_ACC_FadeTime->value()) + SpinEdit_mirevo_ACC_StandTime->value();
    Edit_mirevo_ACC_TimeTotal->setText(GlobalMediaManager ? GlobalMediaManager->MSToTimeStr(ms, false, false)
                                                          : QString::number(ms) + QStringLiteral("ms"));
}

void TForm_ProjektSettingsDialog::UpdateVolumeText() {
    Edit_AutoVolumeLevelAnzeige->setText(
        VolumeToDBStr(TrackBar_AutoFadeVolume->maximum() - TrackBar_AutoFadeVolume->value()));
}

void TForm_ProjektSettingsDialog::ProjectLengthEdited() {
    int64_t length = FIProjectSettings->ProjectLength();
    if (!GlobalTimeStrToPosition(length, cSettingsDlgPositionsPerSecond, MouseUpDownEdit_TotalLength->text()))
        length = FIProjectSettings->ProjectLength();
    length = std::clamp<int64_t>(length, 10 * cSettingsDlgPositionsPerSecond, cSettingsDlgMaxProjectLength);
    FIProjectSettings->SetProjectLength(length);
    const int caret = MouseUpDownEdit_TotalLength->cursorPosition();
    MouseUpDownEdit_TotalLength->setText(SettingsDlgTimeText(length));
    MouseUpDownEdit_TotalLength->setCursorPosition(caret);
}

void TForm_ProjektSettingsDialog::SpeedPresetChosen(int Index) {
    if (Index < 0 || Index >= int(std::size(cSpeedPresets))) return;
    MouseUpDownEdit_Clock_Speed_Minimum->setText(QString::fromLatin1(cSpeedPresets[Index].Minimum));
    MouseUpDownEdit_Clock_Speed_Maximum->setText(QString::fromLatin1(cSpeedPresets[Index].Maximum));
}

bool TForm_ProjektSettingsDialog::ApplySettings() {
    TProjektSettingsClass* settings = FAssignedProjektSettings;
    if (!settings) return false;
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

    const bool same = FIProjectSettings->SameDataAs(settings);
    settings->SetProjectLength(FIProjectSettings->ProjectLength());
    TProjectSettings& p = settings->ProjectSettings;
    if (RadioButton_SyncToSoundCard->isChecked()) p.SyncMode = SyncTo_SoundCard;
    if (RadioButton_SyncToPCClock->isChecked()) p.SyncMode = SyncTo_PCClock;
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
    w.BlockSize = SpinEdit_OutputBufferSize->value();
    const int bits = RadioGroup_BitsPerSample->checkedId();
    w.BitsPerSampleFormat = bits >= 0 && bits <= 3 ? TQMX_AudioBitsPerSampleFormat(bits) : abps16bitInt;
    w.VolumeFactorForWavePlayerNr = FIProjectSettings->WaveMixerSettings.VolumeFactorForWavePlayerNr;

    p.AFD_Volume = TrackBar_AutoFadeVolume->maximum() - TrackBar_AutoFadeVolume->value();
    p.AFD_FDStart = SpinEdit_AutoFadeDownStart->value();
    p.AFD_FDEnd = SpinEdit_AutoFadeDownEnd->value();
    p.AFD_FUStart = SpinEdit_AutoFadeUpStart->value();
    p.AFD_FUEnd = SpinEdit_AutoFadeUpEnd->value();
    p.ACC_ImageFadeTime = SpinEdit_mirevo_ACC_FadeTime->value();
    p.ACC_ImageShowTime = SpinEdit_mirevo_ACC_StandTime->value();
    p.ACC_FitCommandLengthToVideo = CheckBox_mirevo_ACC_FitCommandLengthToVideo->isChecked();
    p.ACC_FitCommandLengthToVideo_MaxLength =
        int64_t(SpinEdit_mirevo_ACC_FitCommandLengthToVideo_MaxLength->value()) * 60000;

    if (!settings->Activate(false)) return true;
    settings->CopyFromGMM(true);
    if (GlobalMediaManager) {
        if (!same)
            if (TMehrSpurProjekt* project = GlobalMediaManager->MehrSpurProjekt()) project->SetFileDirty(true);
        if (TCommandListmanager* manager = GlobalMediaManager->CommandListManager()) manager->UpdateLists(true, false);
    }
    return true;
}

void TForm_ProjektSettingsDialog::CopyProject() {
    const QString chosen = ChooseDestinationFolder ? ChooseDestinationFolder() : QString();
    if (chosen.isEmpty()) return;
    const QString destination = QDir::cleanPath(QDir(chosen).absolutePath());
    const QDir destinationDir(destination);
    const QString source = QStringLiteral("Copy project function");

    for (const QString& line : Memo_UsedFiles->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString sourceFile = line.trimmed();
        if (sourceFile.isEmpty()) continue;
        // The folder of the source without drive and root, below the destination.
        QString sourcePath = QDir::fromNativeSeparators(sourceFile);
        if (sourcePath.size() >= 2 && sourcePath[1] == QLatin1Char(':')) sourcePath.remove(0, 2);
        const QString fileName = sourcePath.section(QLatin1Char('/'), -1);
        QString relative = sourcePath.section(QLatin1Char('/'), 0, -2);
        while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        if (IsProjectFile(sourceFile, false) || sourceFile.endsWith(ProjectFileType.Ending, Qt::CaseInsensitive))
            relative.clear();
        const QString target = QDir::cleanPath(destination + QLatin1Char('/') + relative);
        const QString inside = destinationDir.relativeFilePath(target);
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") ||
            inside.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(inside)) {
            SettingsDlgLog(QStringLiteral("Skipped (outside the destination folder): ") + sourceFile, source);
            continue;
        }

        // Create the missing folders one level at a time.
        if (!QDir(target).exists() && inside != QLatin1String(".")) {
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
        if (QFile::copy(sourceFile, targetFile)) {
            KeepModificationTime(sourceFile, targetFile);
            continue;
        }
        const QFileInfo s(sourceFile), t(targetFile);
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
        if (answer != mrYes) continue;
        // The old file goes only once the new one is in place.
        const QString temporary = targetFile + QStringLiteral(".copying");
        QFile::remove(temporary);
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

void TForm_ProjektSettingsDialog::DialogRefocused() {
    IMehrSpurControl* control = GlobalMediaManager ? GlobalMediaManager->MehrSpurControl() : nullptr;
    auto* settings = control ? dynamic_cast<TProjektSettingsClass*>(control->ProjektSettings()) : nullptr;
    if (settings && AssignedProjektSettingsDialog) AssignedProjektSettingsDialog->Execute(settings, QString());
}

void TForm_ProjektSettingsDialog::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZELDialog::IdleAction(Sender, IdleTime);
    if (!isVisible() || IdleTime < FNextCompareSettingsTime) return;
    FNextCompareSettingsTime = IdleTime + 100;
    const TMehrSpurProjekt* current = GlobalMediaManager ? GlobalMediaManager->MehrSpurProjekt() : nullptr;
    if (!isActiveWindow() && current != FIMehrSpurProject) DialogRefocused();
}

void TForm_ProjektSettingsDialog::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELDialog::FormClose(Sender, Action);
    Action = caHide;
    if (ModalDialogCounter > 0) --ModalDialogCounter;
}

void TForm_ProjektSettingsDialog::keyPressEvent(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        scStringGrid_WaveplayerAssignment->hasFocus()) {
        ApplySettings();
        return;
    }
    TFormZELDialog::keyPressEvent(Event);
}
