/*
 * Builds and runs the settings window for exporting the timeline to an audio/video file. The
 * constructor creates the controls, connects them, fills the lists and reads the stored settings;
 * handlers then keep the dependent controls, the frame rate and the video size in step with what
 * the user picks. The same set of controls feeds two stores under one section name: the global ini
 * for the last used settings and one file for each named preset. The frame source, which may be
 * null, is taken over in the constructor and given back in the destructor. While a run or a size
 * change is active, flags turn away the handlers that would interfere, since messages are still
 * processed then. A small dialog object at the end opens at most one such form.
 */
#include "export/Export_toAudioVideoFile_DLG.h"
#include "export/Export_toAudioVideoFile_Internal.h"

#include "export/Export_ControlMakers.h"

#include "audio/WaveMixer.h"
#include "export/Export_Area.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/SendInputHelper.h"
#include "platform/PlatformScreenSaver.h"
#include "platform/media/PlatformMedia_SinkWriter.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "services/ProjectLifecycleServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// One section name for both the global ini and the preset files, so the keys read by ReadSettings
// and by Preset_LoadFile sit under the same heading. Changing it loses the stored settings and the
// existing presets alike.
const QString cAVExportSection = QStringLiteral("Export_AudioVideoFile");
const QString cAVExportBreakQuestion = AVExportBreakQuestion();

// Tri-state boxes store their state number: 0 unchecked, 1 checked, 2 grayed.
int avExportState(const QCheckBox* Box) {
    switch (Box->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

// The counterpart of avExportState. Anything other than 1 or 2 unchecks the box, so a stray stored
// value such as -1 or 7 ends as 0. The parameter is 64 bits wide because it also takes numbers
// straight from an ini reader.
void avExportSetState(QCheckBox* Box, int64_t State) {
    Box->setCheckState(State == 1 ? Qt::Checked : State == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Fixed notation with two decimals and a point in any locale, which is the form the rate presets
// use: 25 becomes "25.00" and 29.97 stays "29.97".
QString avExportFpsText(double Fps) { return QString::number(Fps, 'f', 2); }

// The down-mix panel: captions, hints, the rate's edit before its presets.
const TAVExportDownmixLayout cAVExportDownmixLayout = {
    {"Output:", "Channels:", "Format:", "Rate:"},
    {"Select channels output mode", "Select number of channels to output", "Select sampleformat..."},
    "44100",
    true};

}  // namespace

// Repeats FillOnce until it succeeds and returns true then. GiveUp is asked only after a failed
// attempt, so a block that fills at once is delivered even if a break is already pending. There is
// no pause in the loop: any waiting or message handling has to happen inside the two callbacks, or
// a starved mixer keeps a core busy. Both callbacks must be set, since calling an empty
// std::function throws.
bool AVExportFillMixerBlock(const std::function<bool()>& FillOnce, const std::function<bool()>& GiveUp) {
    for (;;) {
        if (FillOnce()) return true;
        if (GiveUp()) return false;
    }
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TForm_Export_toAudioVideoFile_DLG::TForm_Export_toAudioVideoFile_DLG(TMehrSpurControl* Control,
                                                                     std::unique_ptr<IAVExportFrameSource> Source,
                                                                     QWidget* AOwner)
    : TAVExportForm(Control, std::move(Source), AOwner, "Form_Export_toAudioVideoFile_DLG", cAVExportSource) {
    // Closing the window only hides it; the object lives on until its owner or other code deletes
    // it, and only then does the destructor give back the area and the frame source.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The signals are connected at the end of BuildControls, before the lists are filled, so
    // filling and reading can already call handlers. This flag keeps FramerateChange and the
    // stretch box's handler from acting on half-built state; it must be cleared before the user
    // gets the form.
    FIsInitializing = true;
    BuildControls();
    FillLists();
    Informations(QStringLiteral("Initializing elements..."));
    if (TWaveMixer* mixer = avExportMixer())
        SpeedButton_Audio_ProjectSettings_Infos->setText(mixer->GetCurrentOutputFormatDescription());
    // TakeOver comes before the stretch state is read and is matched by GiveBack in the
    // destructor. The box is set from the source, not the other way round, so opening the window
    // changes nothing in the output.
    if (FSource) {
        FSource->TakeOver();
        CheckBox_StretchToExtents->setChecked(FSource->StretchOutput());
    }
    // ReadSettings changes the check boxes with setChecked, which doesn't emit clicked.
    // IncludeExcludeClick therefore has to be called by hand afterwards, or the panels would not
    // match the boxes.
    ReadSettings();
    IncludeExcludeClick();
    FIsInitializing = false;
    // Runs last of the setup steps because it needs the size text and the alignment that
    // ReadSettings has restored. With false it passes the size on without waiting for the screen,
    // so opening the window doesn't block.
    AssignVideoSize(false);
    Informations(QStringLiteral("Ready..."));
    ShowCombinationCheck();
}

TForm_Export_toAudioVideoFile_DLG::~TForm_Export_toAudioVideoFile_DLG() {
    // The dialog object holds a pointer to this form and tests it in Execute. It has to hear of
    // the deletion here, or its next Execute would raise a form that no longer exists.
    if (FDialog) FDialog->FormGone();
    // The original area is put back only while the application goes on running; during shutdown
    // this step is left out.
    if (!ApplicationIsShuttingDown.load()) RestoreArea();
    // A run that is still open is ended before the source is given back, in that order. FSource
    // belongs to the base part of the object, which is destroyed after this body, so it can still
    // be used here.
    if (FSource) {
        FSource->EndRun();
        FSource->GiveBack();
    }
    RestoreChannelMixingMode();
}

// Creates the window from top to bottom: file row, video beside audio, area beside presets,
// progress, messages, buttons. The widgets become children of the form or of its group boxes, so
// Qt deletes them with it. No handler may run before all of them exist, which is why connecting is
// the last step.
void TForm_Export_toAudioVideoFile_DLG::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    // Fills in both GroupBox_FileName and Edit_Filename, so it must come first: the browse button
    // and the file-ending list below take the group box as their parent.
    QHBoxLayout* fileRow = BuildFileGroup(GroupBox_FileName, "GroupBox_FileName", Edit_Filename, "Edit_Filename");
    Edit_Filename->setMinimumWidth(380);
    Button_Browse_Filename =
        ExportNamed(new QPushButton(QStringLiteral("Browse..."), GroupBox_FileName), "Button_Browse_Filename");
    ComboBox_FileExtension =
        ExportCombo("ComboBox_FileExtension", GroupBox_FileName, QStringLiteral("Select file-ending"));
    fileRow->addWidget(Button_Browse_Filename);
    fileRow->addWidget(ComboBox_FileExtension);
    layout->addWidget(GroupBox_FileName);

    auto* av = new QHBoxLayout;
    av->addWidget(BuildVideoGroup());
    av->addWidget(BuildAudioGroup());
    layout->addLayout(av);

    // Area, presets, indicators
    auto* middle = new QHBoxLayout;
    middle->addWidget(BuildAreaGroup(QStringLiteral(
                          "Checked: Restore original area after closing (Keep \"export\" area if unchecked)...")),
                      1);
    GroupBox1 = ExportNamed(new QGroupBox(QStringLiteral("Preset"), this), "GroupBox1");
    auto* pr = new QHBoxLayout(GroupBox1);
    Button_Presets_Save = ExportNamed(new QPushButton(QStringLiteral("Save..."), GroupBox1), "Button_Presets_Save");
    ComboBox_Presets = ExportCombo("ComboBox_Presets", GroupBox1);
    ComboBox_Presets->setMinimumWidth(140);
    pr->addWidget(Button_Presets_Save);
    pr->addWidget(ComboBox_Presets);
    middle->addWidget(GroupBox1);
    layout->addLayout(middle);

    auto* labelA = new QLabel(QStringLiteral("A:"), this);
    labelA->setToolTip(QStringLiteral("Audio progress..."));
    auto* labelV = new QLabel(QStringLiteral("V:"), this);
    labelV->setToolTip(QStringLiteral("Video progress..."));
    layout->addLayout(BuildProgressBars(labelA, labelV));

    ListBox_EscapeInfo = ExportNamed(new QListWidget(this), "ListBox_EscapeInfo");
    ListBox_EscapeInfo->setMinimumHeight(110);
    layout->addWidget(ListBox_EscapeInfo);

    // A codec pair the file's container refuses, named before GO.
    Label_Combination = ExportNamed(new QLabel(this), "Label_Combination");
    Label_Combination->setWordWrap(true);
    Label_Combination->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    // Starts hidden and so takes no room in the layout. ShowCombinationCheck is the method that
    // looks after this warning; the constructor calls it once and the codec, ending, file name and
    // include controls call it again on changes.
    Label_Combination->hide();
    layout->addWidget(Label_Combination);
    layout->addLayout(BuildButtonRow(QStringLiteral(" "), nullptr));

    OpenDialog_Filename = new TQMXOpenDialog(this);
    // Filters are pairs of caption and mask divided by a bar. This one is only a starting value,
    // as Button_Browse_FilenameClick sets a wider filter before each use.
    OpenDialog_Filename->Filter = QStringLiteral("AVI-files (*.AVI)|*.avi");
    OpenDialog_Filename->Title = QStringLiteral("Select AVI-file...");
    SaveDialog_Presets = new TQMXSaveDialog(this);

    // ConnectControls dereferences widgets from all the groups above, including the line edit
    // inside ComboBox_VideoSize, so it can't move further up.
    ConnectControls();
}

// The video settings: on and off, size and rate, the codec and its
// configuration.
QWidget* TForm_Export_toAudioVideoFile_DLG::BuildVideoGroup() {
    // The switches sit directly in the group box while the codec, size and rate controls sit in
    // Panel_VideoSettings. IncludeExcludeClick hides just the panel and a few switches, so
    // CheckBox_IncludeVideo stays reachable and video can be turned on again.
    GroupBox_VideoSettings = ExportNamed(new QGroupBox(QStringLiteral("Video"), this), "GroupBox_VideoSettings");
    auto* vl = new QVBoxLayout(GroupBox_VideoSettings);
    auto* vOnOff = new QHBoxLayout;
    // The loop below puts these boxes into the row, so they have to exist by then.
    BuildVideoSwitches();
    scCheckBox_Video_Flip =
        ExportTriCheck(QStringLiteral("Flip image"), "scCheckBox_Video_Flip", GroupBox_VideoSettings);
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_IncludeVideo), static_cast<QWidget*>(CheckBox_Preview),
          static_cast<QWidget*>(CheckBox_StretchToExtents), static_cast<QWidget*>(CheckBox_PreferBackbuffer),
          static_cast<QWidget*>(CheckBox_ContentOnly), static_cast<QWidget*>(scCheckBox_Video_Flip)})
        vOnOff->addWidget(w);
    vl->addLayout(vOnOff);
    Panel_VideoSettings = ExportNamed(new QWidget(GroupBox_VideoSettings), "Panel_VideoSettings");
    auto* vs = new QGridLayout(Panel_VideoSettings);
    vs->setContentsMargins(0, 0, 0, 0);
    ComboBox_VideoCodec =
        ExportCombo("ComboBox_VideoCodec", Panel_VideoSettings, QStringLiteral("Select the video-format"));
    vs->addWidget(ComboBox_VideoCodec, 0, 0, 1, 4);
    vs->addWidget(new QLabel(QStringLiteral("Size:"), Panel_VideoSettings), 1, 0);
    ComboBox_VideoSize =
        ExportCombo("ComboBox_VideoSize", Panel_VideoSettings, QStringLiteral("The size of the video in pixels"), true);
    vs->addWidget(ComboBox_VideoSize, 1, 1, 1, 2);
    Button_ActivateSize = ExportNamed(new QPushButton(QStringLiteral("S"), Panel_VideoSettings), "Button_ActivateSize");
    Button_ActivateSize->setToolTip(QStringLiteral("Set/activate resolution"));
    vs->addWidget(Button_ActivateSize, 1, 3);
    const QString alignHint = QStringLiteral(
        "Align size: If checked, the size of the screen is reduced to values which are dividable by the given number "
        "(4 = default and recommended)");
    vs->addWidget(new QLabel(QStringLiteral("Alignment"), Panel_VideoSettings), 2, 0);
    CheckBox_AlignVideoSize =
        ExportCheck(QStringLiteral(" "), "CheckBox_AlignVideoSize", Panel_VideoSettings, alignHint);
    ComboBox_SizeAlignValue = ExportCombo("ComboBox_SizeAlignValue", Panel_VideoSettings, alignHint);
    vs->addWidget(CheckBox_AlignVideoSize, 2, 1);
    vs->addWidget(ComboBox_SizeAlignValue, 2, 2);
    vs->addWidget(new QLabel(QStringLiteral("FPS:"), Panel_VideoSettings), 3, 0);
    // This text lasts only until ReadSettings, which always sets the rate through ApplyFps and
    // starts from 30 when none is stored.
    MouseUpDownEdit_Framerate = ExportEdit("MouseUpDownEdit_Framerate", Panel_VideoSettings, QStringLiteral("25.00"));
    ComboBox_Video_FPS_Presets = ExportCombo("ComboBox_Video_FPS_Presets", Panel_VideoSettings);
    vs->addWidget(MouseUpDownEdit_Framerate, 3, 1);
    vs->addWidget(ComboBox_Video_FPS_Presets, 3, 2);
    vs->addWidget(new QLabel(QStringLiteral("F:"), Panel_VideoSettings), 4, 0);
    ComboBox_SourceFormat =
        ExportCombo("ComboBox_SourceFormat", Panel_VideoSettings, QStringLiteral("Format (of source frames)"));
    vs->addWidget(ComboBox_SourceFormat, 4, 1, 1, 2);
    Panel_Video_Codec_Configuration = ExportNamed(new QWidget(Panel_VideoSettings), "Panel_Video_Codec_Configuration");
    auto* vc = new QGridLayout(Panel_Video_Codec_Configuration);
    vc->setContentsMargins(0, 0, 0, 0);
    vc->addWidget(new QLabel(QStringLiteral("MF sinkwriter configuration:"), Panel_Video_Codec_Configuration), 0, 0, 1,
                  3);
    const QString bitrateHint =
        QStringLiteral("Bitrate in kilo bit per second (higher values increase quality and filesize)");
    auto* bitrateLabel = new QLabel(QStringLiteral("Bitrate (Bit/s)"), Panel_Video_Codec_Configuration);
    bitrateLabel->setToolTip(bitrateHint);
    // The text given here is also the default setting: ReadSettings passes the edit's own text as
    // the fallback, so without a stored bitrate 800000 remains. The audio bitrate "0" and the
    // buffer size "96" work in the same way.
    MouseUpDownEdit_Video_Bitrate =
        ExportEdit("MouseUpDownEdit_Video_Bitrate", Panel_Video_Codec_Configuration, QStringLiteral("800000"));
    MouseUpDownEdit_Video_Bitrate->setToolTip(bitrateHint);
    ComboBox_Video_Bitrate_Presets = ExportCombo("ComboBox_Video_Bitrate_Presets", Panel_Video_Codec_Configuration);
    vc->addWidget(bitrateLabel, 1, 0);
    vc->addWidget(MouseUpDownEdit_Video_Bitrate, 1, 1);
    vc->addWidget(ComboBox_Video_Bitrate_Presets, 1, 2);
    scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT =
        ExportTriCheck(QStringLiteral("All samples independant"), "scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT",
                       Panel_Video_Codec_Configuration);
    scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES =
        ExportTriCheck(QStringLiteral("Fixed size samples"), "scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES",
                       Panel_Video_Codec_Configuration);
    scCheckBox_Video_Processing = ExportTriCheck(QStringLiteral("Video Proccessing"), "scCheckBox_Video_Processing",
                                                 Panel_Video_Codec_Configuration);
    scCheckBox_Video_EnhancedProcessing =
        ExportTriCheck(QStringLiteral("Enhanced Video Processing"), "scCheckBox_Video_EnhancedProcessing",
                       Panel_Video_Codec_Configuration);
    scCheckBox_Video_HardwareTransforms = ExportTriCheck(
        QStringLiteral("Hardware transforms"), "scCheckBox_Video_HardwareTransforms", Panel_Video_Codec_Configuration);
    scCheckBox_Video_DXVA_disable = ExportTriCheck(QStringLiteral("DXVA disabled"), "scCheckBox_Video_DXVA_disable",
                                                   Panel_Video_Codec_Configuration);
    scCheckBox_MF_LowLatency =
        ExportTriCheck(QStringLiteral("Low latency"), "scCheckBox_MF_LowLatency", Panel_Video_Codec_Configuration);
    scCheckBox_Video_D3D_Manager =
        ExportTriCheck(QStringLiteral("D3D"), "scCheckBox_Video_D3D_Manager", Panel_Video_Codec_Configuration);
    scCheckBox_Video_D3D_optional =
        ExportTriCheck(QStringLiteral("optional"), "scCheckBox_Video_D3D_optional", Panel_Video_Codec_Configuration);
    scCheckBox_Video_VRAM_Transfer =
        ExportTriCheck(QStringLiteral("VRAM"), "scCheckBox_Video_VRAM_Transfer", Panel_Video_Codec_Configuration);
    // Row 0 holds the heading and row 1 the bitrate, so the boxes start in row 2 and run left to
    // right in two columns. The fifth box lands in row 4, column 0; the ten boxes fill rows 2 to
    // 6.
    int row = 2, col = 0;
    for (QCheckBox* c : {scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT, scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES,
                         scCheckBox_Video_Processing, scCheckBox_Video_EnhancedProcessing,
                         scCheckBox_Video_HardwareTransforms, scCheckBox_Video_DXVA_disable, scCheckBox_MF_LowLatency,
                         scCheckBox_Video_D3D_Manager, scCheckBox_Video_D3D_optional, scCheckBox_Video_VRAM_Transfer}) {
        vc->addWidget(c, row, col);
        if (++col == 2) col = 0, ++row;
    }
    vs->addWidget(Panel_Video_Codec_Configuration, 5, 0, 1, 4);
    vl->addWidget(Panel_VideoSettings);
    Label_Video_Infos = ExportNamed(new QLabel(GroupBox_VideoSettings), "Label_Video_Infos");
    Label_Video_Infos->setMinimumHeight(32);
    vl->addWidget(Label_Video_Infos);
    vl->addStretch();
    return GroupBox_VideoSettings;
}

// The audio settings: on and off, format, down-mix, the codec and its
// configuration.
QWidget* TForm_Export_toAudioVideoFile_DLG::BuildAudioGroup() {
    // As on the video side, the switches stay outside Panel_AudioSettings so that hiding the panel
    // doesn't take CheckBox_IncludeAudio with it. The down-mix panel and the codec configuration
    // are nested inside the panel and vanish together with it.
    GroupBox_AudioSettings = ExportNamed(new QGroupBox(QStringLiteral("Audio"), this), "GroupBox_AudioSettings");
    auto* al = new QVBoxLayout(GroupBox_AudioSettings);
    auto* aOnOff = new QGridLayout;
    BuildAudioSwitches();
    SpeedButton_Audio_ProjectSettings_Infos =
        ExportNamed(new QPushButton(QStringLiteral("Project Audio settings"), GroupBox_AudioSettings),
                    "SpeedButton_Audio_ProjectSettings_Infos");
    SpeedButton_Audio_ProjectSettings_Infos->setToolTip(
        QStringLiteral("Audio settings of active project, click to edit..."));
    SpeedButton_Audio_SetStereoDownmixing =
        ExportNamed(new QPushButton(QStringLiteral("Stereo downmix"), GroupBox_AudioSettings),
                    "SpeedButton_Audio_SetStereoDownmixing");
    SpeedButton_Audio_SetStereoDownmixing->setToolTip(
        QStringLiteral("Set sampleformat to: 2 channels, int16, Stereo downmixing (compatible to most encoders)"));
    // Being checkable, the button shows a state as well as taking clicks. On_Audio_FormatChange
    // sets that state from the chosen format, so the button stays right when the format is changed
    // in the lists instead.
    SpeedButton_Audio_SetStereoDownmixing->setCheckable(true);
    MouseUpDownEdit_AudioBufferSize =
        ExportEdit("MouseUpDownEdit_AudioBufferSize", GroupBox_AudioSettings, QStringLiteral("96"));
    ComboBox_AudioBufferSize_Presets = ExportCombo("ComboBox_AudioBufferSize_Presets", GroupBox_AudioSettings);
    CheckBox_EnableLastBitEncoding =
        ExportCheck(QStringLiteral("LBE"), "CheckBox_EnableLastBitEncoding", GroupBox_AudioSettings,
                    QStringLiteral("Encode D-LOK stream to the last bit of the audio-stream (left channel)"));
    aOnOff->addWidget(CheckBox_IncludeAudio, 0, 0);
    aOnOff->addWidget(CheckBox_AdjustAudioSettings, 0, 1);
    aOnOff->addWidget(CheckBox_EnableLastBitEncoding, 0, 2);
    aOnOff->addWidget(SpeedButton_Audio_ProjectSettings_Infos, 1, 0, 1, 2);
    aOnOff->addWidget(SpeedButton_Audio_SetStereoDownmixing, 1, 2);
    aOnOff->addWidget(new QLabel(QStringLiteral("Buffer:"), GroupBox_AudioSettings), 2, 0);
    aOnOff->addWidget(MouseUpDownEdit_AudioBufferSize, 2, 1);
    aOnOff->addWidget(ComboBox_AudioBufferSize_Presets, 2, 2);
    aOnOff->addWidget(new QLabel(QStringLiteral("ms"), GroupBox_AudioSettings), 2, 3);
    al->addLayout(aOnOff);
    Panel_AudioSettings = ExportNamed(new QWidget(GroupBox_AudioSettings), "Panel_AudioSettings");
    auto* as = new QGridLayout(Panel_AudioSettings);
    as->setContentsMargins(0, 0, 0, 0);
    ComboBox_AudioCodec =
        ExportCombo("ComboBox_AudioCodec", Panel_AudioSettings, QStringLiteral("Select the audio-format"));
    as->addWidget(ComboBox_AudioCodec, 0, 0, 1, 4);
    // Builds Panel_Audio_DownmixSettings and the format controls on it, with the captions from the
    // constant at the top. The next line places that panel, so the order matters.
    BuildDownmixPanel(Panel_AudioSettings, cAVExportDownmixLayout);
    as->addWidget(Panel_Audio_DownmixSettings, 1, 0, 1, 4);
    Panel_Audio_Codec_Configuration = ExportNamed(new QWidget(Panel_AudioSettings), "Panel_Audio_Codec_Configuration");
    auto* ac = new QGridLayout(Panel_Audio_Codec_Configuration);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->addWidget(new QLabel(QStringLiteral("Bitrate (Bit/s)"), Panel_Audio_Codec_Configuration), 0, 0);
    MouseUpDownEdit_Audio_Bitrate =
        ExportEdit("MouseUpDownEdit_Audio_Bitrate", Panel_Audio_Codec_Configuration, QStringLiteral("0"));
    ComboBox_Audio_Bitrate_Presets = ExportCombo("ComboBox_Audio_Bitrate_Presets", Panel_Audio_Codec_Configuration);
    ac->addWidget(MouseUpDownEdit_Audio_Bitrate, 0, 1);
    ac->addWidget(ComboBox_Audio_Bitrate_Presets, 0, 2);
    ComboBox_AudioOutputMediatypes = ExportCombo("ComboBox_AudioOutputMediatypes", Panel_Audio_Codec_Configuration,
                                                 QStringLiteral("Select the audio-codec-configuration"));
    ac->addWidget(ComboBox_AudioOutputMediatypes, 1, 0, 1, 3);
    scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES =
        ExportTriCheck(QStringLiteral("Fixed size samples"), "scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES",
                       Panel_Audio_Codec_Configuration);
    ac->addWidget(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES, 2, 0, 1, 3);
    as->addWidget(Panel_Audio_Codec_Configuration, 2, 0, 1, 4);
    al->addWidget(Panel_AudioSettings);
    Label_Audio_Infos = ExportNamed(new QLabel(GroupBox_AudioSettings), "Label_Audio_Infos");
    Label_Audio_Infos->setMinimumHeight(32);
    al->addWidget(Label_Audio_Infos);
    al->addStretch();
    return GroupBox_AudioSettings;
}

// Two kinds of signal are used on purpose. clicked, activated and editingFinished come from the
// user only, so code that sets such a control must call the handler itself, as ReadSettings and
// Preset_LoadFile do. currentIndexChanged and toggled also fire when code changes the value, which
// keeps the codec warning and the stereo button up to date while settings are loaded.
void TForm_Export_toAudioVideoFile_DLG::ConnectControls() {
    connect(Button_Browse_Filename, &QPushButton::clicked, this, [this] { Button_Browse_FilenameClick(); });
    connect(CheckBox_IncludeVideo, &QCheckBox::clicked, this, [this] { IncludeExcludeClick(); });
    connect(CheckBox_IncludeAudio, &QCheckBox::clicked, this, [this] { IncludeExcludeClick(); });
    connect(CheckBox_AdjustAudioSettings, &QCheckBox::clicked, this, [this] {
        IncludeExcludeClick();
        On_Audio_FormatChange();
    });
    // The preview switch reaches the source at once only during a run; at other times the click
    // merely changes the box.
    connect(CheckBox_Preview, &QCheckBox::clicked, this, [this](bool On) {
        if (FIsProcessing && FSource) FSource->SetPresentRenderedFrames(On);
    });
    // The opposite rule to the preview: the stretch mode can be changed only outside a run, so
    // frames of one file are not rendered in two ways.
    connect(CheckBox_StretchToExtents, &QCheckBox::clicked, this, [this](bool On) {
        if (!FIsProcessing && !FIsInitializing && FSource) FSource->SetStretchOutput(On);
    });
    // The project's audio settings: the project settings dialog on "Sound".
    connect(SpeedButton_Audio_ProjectSettings_Infos, &QPushButton::clicked, this, [this] {
        TCustomProjektSettingsClass* settings = FControl ? FControl->ProjektSettings() : nullptr;
        if (settings)
            CallOr(ProjectLifecycleServices().ProjectSettingsDialog, false, settings, QStringLiteral("Sound"));
        // Read again whether or not the settings dialog was shown or confirmed. This costs little
        // and the caption can't fall behind the mixer.
        if (TWaveMixer* mixer = avExportMixer())
            SpeedButton_Audio_ProjectSettings_Infos->setText(mixer->GetCurrentOutputFormatDescription());
    });
    // Choosing or typing a size assigns it without waiting for the screen, while the alignment
    // controls and the "S" button below pass true and wait until the source reports it is ready.
    connect(ComboBox_VideoSize, &QComboBox::activated, this, [this] { AssignVideoSize(false); });
    connect(ComboBox_VideoSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { AssignVideoSize(false); });
    connect(CheckBox_AlignVideoSize, &QCheckBox::clicked, this, [this] { AssignVideoSize(true); });
    // A new alignment value has no effect on the size while the box is off, so nothing is assigned
    // then.
    connect(ComboBox_SizeAlignValue, &QComboBox::activated, this, [this] {
        if (CheckBox_AlignVideoSize->isChecked()) AssignVideoSize(true);
    });
    connect(Button_ActivateSize, &QPushButton::clicked, this, [this] { AssignVideoSize(true); });
    // activated also fires when the current entry is picked again, so choosing 25.00 once more
    // brings that rate back after the edit was changed by hand. setText doesn't emit
    // editingFinished, hence the direct call of FramerateChange to carry the text into FVideoFPS.
    connect(ComboBox_Video_FPS_Presets, &QComboBox::activated, this, [this] {
        if (!FIsInitializing) MouseUpDownEdit_Framerate->setText(ComboBox_Video_FPS_Presets->currentText());
        FramerateChange();
    });
    connect(MouseUpDownEdit_Framerate, &QLineEdit::editingFinished, this, [this] { FramerateChange(); });
    // The number kept with the item is used, not its caption. With nothing selected the format is
    // 0.
    connect(ComboBox_SourceFormat, &QComboBox::activated, this, [this] {
        FVideoSourceSurfaceFormat =
            ComboBox_SourceFormat->currentIndex() < 0 ? 0 : ComboBox_SourceFormat->currentData().toInt();
    });
    ConnectPreset(ComboBox_Video_Bitrate_Presets, MouseUpDownEdit_Video_Bitrate, false);
    ConnectPreset(ComboBox_Audio_Bitrate_Presets, MouseUpDownEdit_Audio_Bitrate, false);
    ConnectPreset(ComboBox_AudioBufferSize_Presets, MouseUpDownEdit_AudioBufferSize, false);
    connect(ComboBox_Audio_Samplerate_Presets, &QComboBox::activated, this,
            [this](int Index) { MouseUpDownEdit_Audio_Samplerate->setText(SampleRatePresetText(Index)); });
    for (QComboBox* box :
         {ComboBox_Audio_ChannelMixingMode, ComboBox_Audio_ChannelDownMixingMode, ComboBox_Audio_SampleFormat})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { On_Audio_FormatChange(); });
    // "User matrix" chosen by the operator.
    connect(ComboBox_Audio_ChannelMixingMode, &QComboBox::activated, this, [this](int Index) {
        if (Index == 1 && ComboBox_Audio_ChannelMixingMode->hasFocus()) ChooseUserMatrix();
    });
    connect(SpeedButton_Audio_SetStereoDownmixing, &QPushButton::clicked, this,
            [this] { SpeedButton_Audio_SetStereoDownmixingClick(); });
    connect(Button_Presets_Save, &QPushButton::clicked, this, [this] { Button_Presets_SaveClick(); });
    connect(ComboBox_Presets, &QComboBox::activated, this, [this](int Index) { ComboBox_PresetsSelect(Index); });
    // The edit is captured by value so that AreaEdited learns which of the three was changed. A
    // capture by reference would refer to a loop variable that is gone when the signal arrives.
    for (QLineEdit* e : {MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { AreaEdited(e); });
    // The encoder output types follow the audio codec.
    connect(ComboBox_AudioCodec, &QComboBox::currentIndexChanged, this, [this] { GetConfigurationsAvailable_Audio(); });
    // What the container refuses is named as soon as it is chosen.
    for (QComboBox* box : {ComboBox_VideoCodec, ComboBox_AudioCodec, ComboBox_FileExtension})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowCombinationCheck(); });
    connect(Edit_Filename, &QLineEdit::editingFinished, this, [this] { ShowCombinationCheck(); });
    // toggled rather than clicked, so the warning is also renewed when ReadSettings or a preset
    // sets the boxes.
    for (QCheckBox* box : {CheckBox_IncludeVideo, CheckBox_IncludeAudio})
        connect(box, &QCheckBox::toggled, this, [this] { ShowCombinationCheck(); });
}

// The codec and source format lists keep a key as item data beside the visible caption: the codec
// name or the format number. ReadSettings looks up default codecs by that key, but the stored
// settings hold the caption.
void TForm_Export_toAudioVideoFile_DLG::FillLists() {
    FillDownmixLists();
    for (const TAVExportCodec& c : AVExportAudioCodecs()) ComboBox_AudioCodec->addItem(c.Description, c.Name);
    ComboBox_AudioBufferSize_Presets->addItems({"50", "96", "100", "200", "500", "1000", "2000"});
    ComboBox_Audio_Bitrate_Presets->addItems({"1280000", "640000", "320000", "160000", "96000", "0"});
    // This entry must stay at index 0 and keep its leading space. WriteSettings recognises it by
    // the index, while ReadSettings selects it by this exact text, and the missing dot tells it
    // apart from a real ending.
    ComboBox_FileExtension->addItem(QStringLiteral(" Auto"));
    QStringList endings;
    // Endings are compared without regard to case and the first spelling wins: ".MP4" after ".mp4"
    // adds nothing. The table's order is kept.
    for (const TFileTypeDescr& t : FileTypeTable)
        if (!t.Ending.isEmpty() && !endings.contains(t.Ending, Qt::CaseInsensitive)) endings << t.Ending;
    // The containers written here come first when the table lacks them.
    for (const char* e : {".webm", ".mp4", ".mkv", ".avi", ".mov", ".ogg", ".wav", ".mp3", ".flac"})
        if (!endings.contains(QLatin1String(e), Qt::CaseInsensitive)) endings << QLatin1String(e);
    ComboBox_FileExtension->addItems(endings);
    for (const TAVExportSourceFormat& f : AVExportSourceFormats()) ComboBox_SourceFormat->addItem(f.ShortName, f.Dxgi);
    for (const TAVExportCodec& c : AVExportVideoCodecs()) ComboBox_VideoCodec->addItem(c.Description, c.Name);
    ComboBox_Video_FPS_Presets->addItems(
        {"10.00", "12.00", "20.00", "24.00", "25.00", "29.97", "30.00", "50.00", "60.00"});
    ComboBox_Video_Bitrate_Presets->addItems({"100000000", "80000000", "60000000", "50000000", "40000000",
                                              "30000000",  "20000000", "15000000", "12000000", "10000000",
                                              "8000000",   "6000000",  "5000000",  "4000000",  "2000000",
                                              "1000000",   "500000",   "200000",   "100000",   "0"});
    // The size of the output at the moment the form is built; the entry doesn't follow later
    // changes of the window. The words in brackets here and in the list below are part of the text
    // that AssignVideoSize hands to AVExportParseVideoSize.
    const QSize client = OutputClientSize();
    ComboBox_VideoSize->addItem(QStringLiteral("%1 x %2 (actual)").arg(client.width()).arg(client.height()));
    for (const char* s : {"720 x 480 (480p)", "720 x 576 (576p)", "800 x 600", "1024 x 768", "1280 x 720 (720p)",
                          "1280 x 960", "1920 x 1080 (1080p)", "2560 x 1440 (1440p)", "3840 x 2160 (2160p)"})
        ComboBox_VideoSize->addItem(QLatin1String(s));
    ComboBox_VideoSize->setCurrentIndex(0);
    // AssignVideoSize works out the alignment from the index, not from this text, and the presets
    // store the index as well. The entries must therefore remain successive powers of two that
    // start at 2.
    ComboBox_SizeAlignValue->addItems({"2", "4", "8", "16", "32"});
}

// ---------------------------------------------------------------------------
// Info list, enabled states
// ---------------------------------------------------------------------------

void TForm_Export_toAudioVideoFile_DLG::EnableSettingControls(bool Enable) {
    // The casts give the braced list a single element type; a range-for can't deduce one from
    // pointers to different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_IncludeVideo),
                       static_cast<QWidget*>(CheckBox_EnableLastBitEncoding), static_cast<QWidget*>(GroupBox_FileName),
                       static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(scCheckBox_Video_Flip)})
        w->setEnabled(Enable);
    // The video output switches follow the others whether video is included
    // or not.
    EnableSharedSettings(Enable, Enable);
}

// Makes the visible controls follow the include boxes and the adjust box. It only reads the boxes,
// so it can be called at any time, and must be called after code has changed them with setChecked.
void TForm_Export_toAudioVideoFile_DLG::IncludeExcludeClick() {
    const bool video = CheckBox_IncludeVideo->isChecked();
    const bool audio = CheckBox_IncludeAudio->isChecked();
    Panel_VideoSettings->setVisible(video);
    CheckBox_Preview->setVisible(video);
    CheckBox_StretchToExtents->setVisible(video);
    for (QWidget* w : {static_cast<QWidget*>(Panel_AudioSettings), static_cast<QWidget*>(CheckBox_AdjustAudioSettings),
                       static_cast<QWidget*>(MouseUpDownEdit_AudioBufferSize),
                       static_cast<QWidget*>(ComboBox_AudioBufferSize_Presets),
                       static_cast<QWidget*>(SpeedButton_Audio_ProjectSettings_Infos),
                       static_cast<QWidget*>(SpeedButton_Audio_SetStereoDownmixing),
                       static_cast<QWidget*>(CheckBox_EnableLastBitEncoding)})
        w->setVisible(audio);
    // Only the adjust box decides here. The panel lies inside Panel_AudioSettings, so with audio
    // off it is out of sight whatever its own state.
    Panel_Audio_DownmixSettings->setVisible(CheckBox_AdjustAudioSettings->isChecked());
    // A run needs at least one stream, and a second one can't be started while the first is still
    // working.
    Button_OK->setEnabled(!FIsProcessing && (video || audio));
}

// 1 marks the audio line, 2 the video line, and any other number clears both. An empty style sheet
// gives the label its normal colour back, so at most one is marked at a time.
void TForm_Export_toAudioVideoFile_DLG::SetInfoHighlight(int Which) {
    const QString hot = QStringLiteral("color: #0066cc;");
    Label_Audio_Infos->setStyleSheet(Which == 1 ? hot : QString());
    Label_Video_Infos->setStyleSheet(Which == 2 ? hot : QString());
}

void TForm_Export_toAudioVideoFile_DLG::On_Audio_FormatChange() {
    // Setting the button may lead back here through a signal; the flag makes such a nested call
    // return at once. It is reset by hand, so an early return added between the two assignments
    // would shut this method off for good.
    if (FAudioFormatRekursion) return;
    FAudioFormatRekursion = true;
    SpeedButton_Audio_SetStereoDownmixing->setChecked(StereoDownmixChosen());
    FAudioFormatRekursion = false;
}

// Qt has already flipped the checkable button when this runs. ChooseStereoDownmix sets the
// controls, IncludeExcludeClick adapts the visible panels, and On_Audio_FormatChange then sets the
// button to what the controls really say. A second click thus doesn't leave the button up while
// the stereo down-mix is still chosen.
void TForm_Export_toAudioVideoFile_DLG::SpeedButton_Audio_SetStereoDownmixingClick() {
    ChooseStereoDownmix();
    IncludeExcludeClick();
    On_Audio_FormatChange();
}

void TForm_Export_toAudioVideoFile_DLG::ApplyFps(double Fps) {
    FVideoFPS = std::clamp(Fps, 0.01, 1000.0);
    MouseUpDownEdit_Framerate->setText(avExportFpsText(FVideoFPS));
}

// Takes the typed rate into FVideoFPS and writes it back in the two-decimal form, so the user sees
// what is really used. An entry of 0 becomes 0.10 and 5000 becomes 1000.00. The lower replacement
// is 0.1, not the limit 0.01 that ApplyFps clamps to.
void TForm_Export_toAudioVideoFile_DLG::FramerateChange() {
    if (FIsInitializing) return;
    double v = avExportNumber(MouseUpDownEdit_Framerate->text(), FVideoFPS);
    if (v < 0.01) v = 0.1;
    if (v > 1000) v = 1000;
    FVideoFPS = v;
    MouseUpDownEdit_Framerate->setText(avExportFpsText(v));
}

// Selects the entry with this text, ignoring case; if several match, the last one wins because the
// search runs backwards. Default decides what happens without a match: 0 or more selects that
// entry, -1 clears the selection, and -2 leaves the present choice alone. ReadSettings uses -1 for
// the codecs and Preset_LoadFile uses -2.
void TForm_Export_toAudioVideoFile_DLG::SelectByText(QComboBox* Box, const QString& Text, int Default) {
    for (int i = Box->count() - 1; i >= 0; --i)
        if (Box->itemText(i).compare(Text, Qt::CaseInsensitive) == 0) {
            Box->setCurrentIndex(i);
            return;
        }
    if (Default >= -1) Box->setCurrentIndex(Default);
}

void TForm_Export_toAudioVideoFile_DLG::Button_Browse_FilenameClick() {
    // AssignVideoSize processes messages while it waits, so this click can arrive in the middle of
    // it. The second flag keeps a modal dialog from opening inside that wait.
    if (FIsProcessing || FAssignVideoSize_Rekursion) return;
    OpenDialog_Filename->FileName = Edit_Filename->text();
    OpenDialog_Filename->Filter = QStringLiteral(
        "AVI-files (*.AVI)|*.avi|Video files (*.webm;*.mp4;*.mkv;*.mov;*.avi)|*.webm;*.mp4;*.mkv;*.mov;*.avi");
    if (OpenDialog_Filename->Execute(this)) Edit_Filename->setText(OpenDialog_Filename->FileName);
}

// ---------------------------------------------------------------------------
// Area and video size
// ---------------------------------------------------------------------------

void TForm_Export_toAudioVideoFile_DLG::AssignVideoSize(bool Wait) {
    // The wait at the end processes messages, so a click on another size control can call this
    // method again from inside itself. The inner call is dropped, not queued.
    if (FAssignVideoSize_Rekursion) return;
    FAssignVideoSize_Rekursion = true;
    // Clears the flag on each way out, including the early return below and an exception. Without
    // it one early exit would block all later size changes.
    const auto done = qScopeGuard([this] { FAssignVideoSize_Rekursion = false; });
    // Comes before FPosition_Start is used, so that the source is moved to the start of the area
    // as the timeline has it now.
    UpdateAreaFromTimeline();
    // Only running playback is paused; a stopped manager stays stopped.
    if (TGlobalMediaManager* manager = GlobalMediaManager) {
        if (manager->Status() == msPlaying) manager->SetStatus(msPaused);
    }
    if (FSource) FSource->SetPlayPosition(FPosition_Start);
    int width = 0, height = 0;
    // Text that can't be read as a size falls back to the size of the parent widget, or to 1280 x
    // 720 when the form has none.
    if (!AVExportParseVideoSize(ComboBox_VideoSize->currentText(), width, height)) {
        const QSize client = parentWidget() ? parentWidget()->size() : QSize(1280, 720);
        width = client.width();
        height = client.height();
    }
    if (CheckBox_AlignVideoSize->isChecked()) {
        const int index = ComboBox_SizeAlignValue->currentIndex();
        // Turns the list index into its power of two: index 0 gives 1 << 1 = 2, index 1 gives 4,
        // index 4 gives 32. With nothing selected the divisor is 1, which changes no size.
        const int align = index < 0 ? 1 : 1 << (index + 1);
        width = AVExportAlignUp(width, align);
        height = AVExportAlignUp(height, align);
    }
    // Stored even when video is off or there is no source, so the chosen size is known in any
    // case. Only the source is spared the call then.
    FVideoRect = QRect(0, 0, width, height);
    if (CheckBox_IncludeVideo->isChecked() && FSource) FSource->SetVideoSize(width, height);
    if (!CheckBox_IncludeVideo->isChecked() || !Wait || !FSource || !FSource->Available()) return;
    // Raised for the length of the wait. The guard is created straight after it, so that each exit
    // lowers the counter again; a missed decrement would leave it raised after the method ends.
    // Being the later of the two guards, it runs before the recursion flag is cleared.
    ExclusiveCommandAccessCounter_Change(true);
    const auto lower = qScopeGuard([] { ExclusiveCommandAccessCounter_Change(false); });
    // The result is dropped on purpose. An asynchronous key query can report a press that happened
    // since the last query, so an Escape from before the wait would otherwise end the loop on its
    // first test.
    ComponentGetAsyncKeyState(VK_ESCAPE);
    // The wait ends when the source reports ready, when Escape is pressed, or after 30000 ms, so a
    // source that never gets ready can't hold the window for more than about half a minute.
    const int64_t until = avExportNowMS() + 30000;
    while (!FSource->ScreenReady() && ComponentGetAsyncKeyState(VK_ESCAPE) == 0 && avExportNowMS() < until) {
        Informations(QStringLiteral("Screen: loading objects..."));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Called in each round of about 10 ms, but DoProcessMessages lets only one call in 100 ms
        // through, so messages are handled in roughly every tenth round.
        DoProcessMessages(true);
    }
    Informations(QStringLiteral("Screen: ready..."));
}

// ---------------------------------------------------------------------------
// Settings and presets
// ---------------------------------------------------------------------------

void TForm_Export_toAudioVideoFile_DLG::ReadSettings() {
    // The order of reading matters. File name and ending come before the default codecs, which
    // depend on them, and the audio codec comes before its configuration list, which depends on
    // it. Many fallbacks are the control's present value, so a missing key leaves what
    // BuildControls or FillLists put there.
    const QString& s = cAVExportSection;
    QString name = GlobalIni_ReadString(s, QStringLiteral("FileName"), QString());
    if (name.isEmpty()) {
        // Before a file was ever chosen the export takes the project's name.
        const TMehrSpurProjekt* project = FControl ? FControl->MehrSpurProjektPtr() : nullptr;
        // completeBaseName removes only the last suffix, so a project file "Show.v2.abc" suggests
        // "Show.v2.mp4". Without a project or a project file name the base is empty and the fixed
        // name below is used.
        const QString base = project ? QFileInfo(project->ProjektDateiName()).completeBaseName() : QString();
        name =
            QDir(Path_Export)
                .filePath(base.isEmpty() ? QStringLiteral("untitled mirevo Video.mp4") : base + QStringLiteral(".mp4"));
    }
    Edit_Filename->setText(name);
    // WriteSettings stores the automatic choice as an empty string, and here it is turned back
    // into that entry. An ending that is no longer in the list also falls back to index 0.
    const QString ext = GlobalIni_ReadString(s, QStringLiteral("FileExtension"), QString());
    SelectByText(ComboBox_FileExtension, ext.isEmpty() ? QStringLiteral(" Auto") : ext, 0);
    avExportSetState(scCheckBox_MF_LowLatency, GlobalIni_ReadInteger(s, QStringLiteral("MF_LowLatency"),
                                                                     avExportState(scCheckBox_MF_LowLatency)));
    CheckBox_IncludeAudio->setChecked(GlobalIni_ReadBool(s, QStringLiteral("Audio_Included"), true));
    MouseUpDownEdit_AudioBufferSize->setText(
        GlobalIni_ReadString(s, QStringLiteral("Audio_BuffersizeMS"), MouseUpDownEdit_AudioBufferSize->text()));
    TWaveMixer* mixer = avExportMixer();
    MouseUpDownEdit_Audio_Samplerate->setText(GlobalIni_ReadString(
        s, QStringLiteral("Audio_Samplerate"), QString::number(mixer ? mixer->SampleRate() : 44100)));
    // Stored numbers are forced into the list's range, so a damaged value such as 9 selects the
    // last entry rather than none. The same is done for the mixing mode (0 to 2) and the sample
    // format (0 to 1).
    ComboBox_Audio_ChannelDownMixingMode->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("Audio_ChannelDownMixingMode"), 0), 0, 1));
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(std::clamp(
        GlobalIni_ReadInteger(s, QStringLiteral("Audio_ChannelMixingMode"), FMerker_AudioChannelMixingMode), 0, 2));
    ComboBox_Audio_SampleFormat->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("Audio_SampleFormat"), 0), 0, 1));
    CheckBox_AdjustAudioSettings->setChecked(
        GlobalIni_ReadBool(s, QStringLiteral("Audio_AdjustSettings"), CheckBox_AdjustAudioSettings->isChecked()));
    avExportSetState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES,
                     GlobalIni_ReadInteger(s, QStringLiteral("Audio_MF_MT_FIXED_SIZE_SAMPLES"),
                                           avExportState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES)));
    MouseUpDownEdit_Audio_Bitrate->setText(
        GlobalIni_ReadString(s, QStringLiteral("Audio_Bitrate"), MouseUpDownEdit_Audio_Bitrate->text()));
    // Without a stored choice the codecs are a pair the file's container
    // takes, not the lists' first entries.
    QString defaultVideo, defaultAudio;
    // A real ending contains a dot; the automatic entry doesn't, and then the suffix of the file
    // name decides. The two forms differ: the list gives ".mp4" while suffix() gives "mp4", and
    // AVExportDefaultCodecs receives either.
    const QString chosenEnding = ComboBox_FileExtension->currentText().trimmed();
    AVExportDefaultCodecs(
        chosenEnding.contains(QLatin1Char('.')) ? chosenEnding : QFileInfo(Edit_Filename->text()).suffix(),
        defaultVideo, defaultAudio);
    // Translates a codec name into the caption shown in the list, because the ini stores captions.
    // An empty or unknown name gives the first entry's caption.
    const auto defaultText = [](QComboBox* Box, const QString& Name) {
        const int i = Name.isEmpty() ? -1 : Box->findData(Name);
        return Box->itemText(i < 0 ? 0 : i);
    };
    SelectByText(ComboBox_AudioCodec,
                 GlobalIni_ReadString(s, QStringLiteral("Audio_Codec"), defaultText(ComboBox_AudioCodec, defaultAudio)),
                 -1);
    // Called directly as well, because currentIndexChanged doesn't fire if the codec was already
    // the selected one. The list of configurations must be complete before the stored index is
    // tested against its count; an index that doesn't fit is ignored.
    GetConfigurationsAvailable_Audio();
    const int64_t config = GlobalIni_ReadInteger(s, QStringLiteral("Audio_Used_CodecConfig"), -1);
    if (config >= 0 && config < ComboBox_AudioOutputMediatypes->count())
        ComboBox_AudioOutputMediatypes->setCurrentIndex(int(config));
    On_Audio_FormatChange();
    CheckBox_IncludeVideo->setChecked(GlobalIni_ReadBool(s, QStringLiteral("Video_Included"), true));
    QString size = GlobalIni_ReadString(s, QStringLiteral("VideoSize"), ComboBox_VideoSize->currentText()).toLower();
    // A stored text without an "x" can't be a size, so the present output size takes its place.
    // Lowering the case first lets "1920 X 1080" pass as well.
    if (size.isEmpty() || !size.contains(QLatin1Char('x'))) {
        const QSize client = OutputClientSize();
        size = QStringLiteral("%1 x %2").arg(client.width()).arg(client.height());
    }
    // The list is editable, so a size that is not among its entries still appears as typed text.
    ComboBox_VideoSize->setCurrentText(size);
    ReadAlignSettings(s);
    ApplyFps(GlobalIni_ReadFloat(s, QStringLiteral("FPS"), 30.0));
    MouseUpDownEdit_Video_Bitrate->setText(
        GlobalIni_ReadString(s, QStringLiteral("Video_Bitrate"), MouseUpDownEdit_Video_Bitrate->text()));
    SelectByText(ComboBox_VideoCodec,
                 GlobalIni_ReadString(s, QStringLiteral("Video_Codec"), defaultText(ComboBox_VideoCodec, defaultVideo)),
                 -1);
    SelectByText(
        ComboBox_SourceFormat,
        GlobalIni_ReadString(s, QStringLiteral("VideoSourceSurfaceFormat"), ComboBox_SourceFormat->itemText(0)), 0);
    // The list's own handler listens to activated, which code doesn't trigger, so the field must
    // be set here. Preset_LoadFile does the same.
    FVideoSourceSurfaceFormat = ComboBox_SourceFormat->currentData().toInt();
    // A new option box has to be added here, in WriteSettings and in avExportVideoStates with the
    // same key; otherwise it is forgotten either between sessions or in presets.
    const std::array<std::pair<const char*, QCheckBox*>, 10> states = {{
        {"Video_Flip", scCheckBox_Video_Flip},
        {"Video_MF_MT_FIXED_SIZE_SAMPLES", scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES},
        {"Video_MF_MT_ALL_SAMPLES_INDEPENDENT", scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT},
        {"Video_D3D_Manager", scCheckBox_Video_D3D_Manager},
        {"Video_VRAM_Transfer", scCheckBox_Video_VRAM_Transfer},
        {"Video_D3D_optional", scCheckBox_Video_D3D_optional},
        {"Video_Processing", scCheckBox_Video_Processing},
        {"Video_EnhancedProcessing", scCheckBox_Video_EnhancedProcessing},
        {"Video_HardwareTransforms", scCheckBox_Video_HardwareTransforms},
        {"Video_DXVA_disable", scCheckBox_Video_DXVA_disable},
    }};
    for (const auto& [key, box] : states)
        avExportSetState(box, GlobalIni_ReadInteger(s, QLatin1String(key), avExportState(box)));
}

// Stores the controls under the keys that ReadSettings looks for. Values are written as the
// controls show them, without a check, so ranges and unknown names are dealt with on reading.
void TForm_Export_toAudioVideoFile_DLG::WriteSettings() {
    const QString& s = cAVExportSection;
    GlobalIni_WriteString(s, QStringLiteral("FileName"), Edit_Filename->text());
    GlobalIni_WriteString(
        s, QStringLiteral("FileExtension"),
        ComboBox_FileExtension->currentIndex() == 0 ? QString() : ComboBox_FileExtension->currentText());
    GlobalIni_WriteInteger(s, QStringLiteral("MF_LowLatency"), avExportState(scCheckBox_MF_LowLatency));
    GlobalIni_WriteBool(s, QStringLiteral("Audio_Included"), CheckBox_IncludeAudio->isChecked());
    // The caption is stored, not the codec name behind it. If a caption changes, the old setting
    // matches no entry and ReadSettings leaves the codec list without a selection.
    GlobalIni_WriteString(s, QStringLiteral("Audio_Codec"), ComboBox_AudioCodec->currentText());
    // Only an index into the list for the present codec. It means nothing without the codec stored
    // above, and reading restores the two in that order.
    GlobalIni_WriteInteger(s, QStringLiteral("Audio_Used_CodecConfig"), ComboBox_AudioOutputMediatypes->currentIndex());
    GlobalIni_WriteString(s, QStringLiteral("Audio_Bitrate"), MouseUpDownEdit_Audio_Bitrate->text());
    GlobalIni_WriteString(s, QStringLiteral("Audio_Samplerate"), MouseUpDownEdit_Audio_Samplerate->text());
    GlobalIni_WriteString(s, QStringLiteral("Audio_BuffersizeMS"), MouseUpDownEdit_AudioBufferSize->text());
    WriteAudioFormatSettings(s);
    GlobalIni_WriteInteger(s, QStringLiteral("Audio_MF_MT_FIXED_SIZE_SAMPLES"),
                           avExportState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES));
    GlobalIni_WriteBool(s, QStringLiteral("Video_Included"), CheckBox_IncludeVideo->isChecked());
    GlobalIni_WriteString(s, QStringLiteral("VideoSourceSurfaceFormat"), ComboBox_SourceFormat->currentText());
    GlobalIni_WriteString(s, QStringLiteral("Video_Codec"), ComboBox_VideoCodec->currentText());
    GlobalIni_WriteString(s, QStringLiteral("Video_Bitrate"), MouseUpDownEdit_Video_Bitrate->text());
    WriteVideoSizeSettings(s);
    GlobalIni_WriteInteger(s, QStringLiteral("Video_MF_MT_FIXED_SIZE_SAMPLES"),
                           avExportState(scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_MF_MT_ALL_SAMPLES_INDEPENDENT"),
                           avExportState(scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_Flip"), avExportState(scCheckBox_Video_Flip));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_D3D_Manager"), avExportState(scCheckBox_Video_D3D_Manager));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_VRAM_Transfer"), avExportState(scCheckBox_Video_VRAM_Transfer));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_D3D_optional"), avExportState(scCheckBox_Video_D3D_optional));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_Processing"), avExportState(scCheckBox_Video_Processing));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_EnhancedProcessing"),
                           avExportState(scCheckBox_Video_EnhancedProcessing));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_HardwareTransforms"),
                           avExportState(scCheckBox_Video_HardwareTransforms));
    GlobalIni_WriteInteger(s, QStringLiteral("Video_DXVA_disable"), avExportState(scCheckBox_Video_DXVA_disable));
}

namespace {

// The ten video option boxes in the preset's order.
std::array<std::pair<const char*, QCheckBox*>, 10> avExportVideoStates(TForm_Export_toAudioVideoFile_DLG& F) {
    // Pairs each key with its box once, so Preset_Save and Preset_LoadFile can't disagree about a
    // key. The pointers belong to the form passed in and must not outlive it.
    return {{
        {"Video_Flip", F.scCheckBox_Video_Flip},
        {"Video_MF_MT_FIXED_SIZE_SAMPLES", F.scCheckBox_Video_MF_MT_FIXED_SIZE_SAMPLES},
        {"Video_MF_MT_ALL_SAMPLES_INDEPENDENT", F.scCheckBox_Video_MF_MT_ALL_SAMPLES_INDEPENDENT},
        {"Video_D3D_Manager", F.scCheckBox_Video_D3D_Manager},
        {"Video_VRAM_Transfer", F.scCheckBox_Video_VRAM_Transfer},
        {"Video_D3D_optional", F.scCheckBox_Video_D3D_optional},
        {"Video_Processing", F.scCheckBox_Video_Processing},
        {"Video_EnhancedProcessing", F.scCheckBox_Video_EnhancedProcessing},
        {"Video_HardwareTransforms", F.scCheckBox_Video_HardwareTransforms},
        {"Video_DXVA_disable", F.scCheckBox_Video_DXVA_disable},
    }};
}

}  // namespace

void TForm_Export_toAudioVideoFile_DLG::Preset_Save(const QString& BaseName) {
    // An empty name would produce a file without a proper name, so nothing is written and no
    // message appears.
    if (BaseName.isEmpty()) return;
    // Creates the folder with any missing parents and does nothing if it is there already, so the
    // first preset can be saved on a fresh installation.
    QDir().mkpath(Path_Presets_AudioVideoExport);
    const QString file = Preset_CalcFileName(Path_Presets_AudioVideoExport, BaseName);
    TSectionItemDatei ini;
    // The name has to be set before PrepareWriting. If that fails, the method reports it in the
    // message list and writes no key.
    ini.SetDateiName(file);
    if (!ini.PrepareWriting()) {
        Informations(QStringLiteral("Saving Preset[") + BaseName +
                     QStringLiteral("] error: IniFile.PrepareWriting failed..."));
        return;
    }
    const QString& s = cAVExportSection;
    // The caption is written as it is, also for the automatic entry, whereas WriteSettings stores
    // that one as an empty string. The output file name is left out, so a preset can be used for
    // any file.
    ini.WriteString(s, QStringLiteral("FileExtension"), ComboBox_FileExtension->currentText());
    ini.WriteInteger(s, QStringLiteral("MF_LowLatency"), avExportState(scCheckBox_MF_LowLatency));
    ini.WriteBoolean(s, QStringLiteral("Audio_Included"), CheckBox_IncludeAudio->isChecked());
    ini.WriteString(s, QStringLiteral("Audio_BuffersizeMS"), MouseUpDownEdit_AudioBufferSize->text());
    ini.WriteString(s, QStringLiteral("Audio_Samplerate"), MouseUpDownEdit_Audio_Samplerate->text());
    ini.WriteInteger(s, QStringLiteral("Audio_ChannelDownMixingMode"),
                     ComboBox_Audio_ChannelDownMixingMode->currentIndex());
    ini.WriteInteger(s, QStringLiteral("Audio_ChannelMixingMode"), ComboBox_Audio_ChannelMixingMode->currentIndex());
    ini.WriteInteger(s, QStringLiteral("Audio_SampleFormat"), ComboBox_Audio_SampleFormat->currentIndex());
    ini.WriteBoolean(s, QStringLiteral("Audio_AdjustSettings"), CheckBox_AdjustAudioSettings->isChecked());
    ini.WriteInteger(s, QStringLiteral("Audio_MF_MT_FIXED_SIZE_SAMPLES"),
                     avExportState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES));
    ini.WriteString(s, QStringLiteral("Audio_Bitrate"), MouseUpDownEdit_Audio_Bitrate->text());
    ini.WriteString(s, QStringLiteral("Audio_Codec"), ComboBox_AudioCodec->currentText());
    ini.WriteInteger(s, QStringLiteral("Audio_Used_CodecConfig"), ComboBox_AudioOutputMediatypes->currentIndex());
    ini.WriteBoolean(s, QStringLiteral("Video_Included"), CheckBox_IncludeVideo->isChecked());
    ini.WriteString(s, QStringLiteral("VideoSize"), ComboBox_VideoSize->currentText());
    ini.WriteBoolean(s, QStringLiteral("VideoAlignSize"), CheckBox_AlignVideoSize->isChecked());
    ini.WriteInteger(s, QStringLiteral("VideoAlignValue_Index"), ComboBox_SizeAlignValue->currentIndex());
    // Taken from the field, not from the edit, so the rate isn't first rounded to the two decimals
    // on display.
    ini.WriteFloat(s, QStringLiteral("FPS"), FVideoFPS);
    ini.WriteString(s, QStringLiteral("Video_Bitrate"), MouseUpDownEdit_Video_Bitrate->text());
    ini.WriteString(s, QStringLiteral("Video_Codec"), ComboBox_VideoCodec->currentText());
    ini.WriteString(s, QStringLiteral("VideoSourceSurfaceFormat"), ComboBox_SourceFormat->currentText());
    for (const auto& [key, box] : avExportVideoStates(*this))
        ini.WriteInteger(s, QLatin1String(key), avExportState(box));
}

void TForm_Export_toAudioVideoFile_DLG::Preset_LoadFile(const QString& FileName, const QString& BaseName) {
    // Changing codecs or sizes under a running export is refused without a message.
    // ComboBox_PresetsSelect still clears its list afterwards.
    if (FIsProcessing) return;
    TSectionItemDatei ini;
    ini.SetDateiName(FileName);
    // Existence is tested first, so PrepareReading isn't called for a preset that has been deleted
    // since the list was filled. Both failures give the same message and leave the controls
    // untouched.
    if (!QFileInfo::exists(FileName) || !ini.PrepareReading()) {
        Informations(QStringLiteral("Loading Preset[") + BaseName +
                     QStringLiteral("] error: IniFile.PrepareReading failed..."));
        return;
    }
    // Two kinds of fallback are mixed for keys a preset lacks. Most controls keep their present
    // value, but the include boxes become checked, the alignment is turned on, the rate becomes 30
    // and the codecs and source format fall back to the first entry.
    const QString& s = cAVExportSection;
    SelectByText(ComboBox_FileExtension,
                 ini.ReadString(s, QStringLiteral("FileExtension"), ComboBox_FileExtension->currentText()), 0);
    avExportSetState(scCheckBox_MF_LowLatency,
                     ini.ReadInteger(s, QStringLiteral("MF_LowLatency"), avExportState(scCheckBox_MF_LowLatency)));
    CheckBox_IncludeAudio->setChecked(ini.ReadBoolean(s, QStringLiteral("Audio_Included"), true));
    MouseUpDownEdit_AudioBufferSize->setText(
        ini.ReadString(s, QStringLiteral("Audio_BuffersizeMS"), MouseUpDownEdit_AudioBufferSize->text()));
    MouseUpDownEdit_Audio_Samplerate->setText(
        ini.ReadString(s, QStringLiteral("Audio_Samplerate"), MouseUpDownEdit_Audio_Samplerate->text()));
    // The type is named explicitly because ReadInteger's result, the index and the limits have to
    // meet in one type for std::clamp. After clamping the value is small, so the cast back to int
    // loses nothing.
    ComboBox_Audio_ChannelDownMixingMode->setCurrentIndex(
        int(std::clamp<int64_t>(ini.ReadInteger(s, QStringLiteral("Audio_ChannelDownMixingMode"),
                                                ComboBox_Audio_ChannelDownMixingMode->currentIndex()),
                                0, 1)));
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(int(std::clamp<int64_t>(
        ini.ReadInteger(s, QStringLiteral("Audio_ChannelMixingMode"), ComboBox_Audio_ChannelMixingMode->currentIndex()),
        0, 2)));
    ComboBox_Audio_SampleFormat->setCurrentIndex(int(std::clamp<int64_t>(
        ini.ReadInteger(s, QStringLiteral("Audio_SampleFormat"), ComboBox_Audio_SampleFormat->currentIndex()), 0, 1)));
    CheckBox_AdjustAudioSettings->setChecked(
        ini.ReadBoolean(s, QStringLiteral("Audio_AdjustSettings"), CheckBox_AdjustAudioSettings->isChecked()));
    avExportSetState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES,
                     ini.ReadInteger(s, QStringLiteral("Audio_MF_MT_FIXED_SIZE_SAMPLES"),
                                     avExportState(scCheckBox_Audio_MF_MT_FIXED_SIZE_SAMPLES)));
    MouseUpDownEdit_Audio_Bitrate->setText(
        ini.ReadString(s, QStringLiteral("Audio_Bitrate"), MouseUpDownEdit_Audio_Bitrate->text()));
    // With -2 a codec that isn't in the list leaves the present choice standing, whereas
    // ReadSettings would clear the selection.
    SelectByText(ComboBox_AudioCodec,
                 ini.ReadString(s, QStringLiteral("Audio_Codec"), ComboBox_AudioCodec->itemText(0)), -2);
    GetConfigurationsAvailable_Audio();
    const int64_t config = ini.ReadInteger(s, QStringLiteral("Audio_Used_CodecConfig"), -1);
    if (config >= 0 && config < ComboBox_AudioOutputMediatypes->count())
        ComboBox_AudioOutputMediatypes->setCurrentIndex(int(config));
    CheckBox_IncludeVideo->setChecked(ini.ReadBoolean(s, QStringLiteral("Video_Included"), true));
    CheckBox_AlignVideoSize->setChecked(ini.ReadBoolean(s, QStringLiteral("VideoAlignSize"), true));
    // -1 to 4 covers no selection and the five entries. Without a stored index 3 is taken, which
    // AssignVideoSize turns into 1 << 4 = 16.
    ComboBox_SizeAlignValue->setCurrentIndex(
        int(std::clamp<int64_t>(ini.ReadInteger(s, QStringLiteral("VideoAlignValue_Index"), 3), -1, 4)));
    ApplyFps(ini.ReadFloat(s, QStringLiteral("FPS"), 30.0));
    MouseUpDownEdit_Video_Bitrate->setText(
        ini.ReadString(s, QStringLiteral("Video_Bitrate"), MouseUpDownEdit_Video_Bitrate->text()));
    SelectByText(ComboBox_VideoCodec,
                 ini.ReadString(s, QStringLiteral("Video_Codec"), ComboBox_VideoCodec->itemText(0)), -2);
    SelectByText(ComboBox_SourceFormat,
                 ini.ReadString(s, QStringLiteral("VideoSourceSurfaceFormat"), ComboBox_SourceFormat->itemText(0)), 0);
    FVideoSourceSurfaceFormat = ComboBox_SourceFormat->currentData().toInt();
    for (const auto& [key, box] : avExportVideoStates(*this))
        avExportSetState(box, ini.ReadInteger(s, QLatin1String(key), avExportState(box)));
    // The boxes and lists were changed by code, so the handlers tied to user signals are run by
    // hand: first the visible panels, then the stereo button, then the size with its alignment.
    // The last call waits for the screen and can process messages meanwhile.
    IncludeExcludeClick();
    On_Audio_FormatChange();
    AssignVideoSize(true);
    Informations(QStringLiteral("Ready..."));
}

void TForm_Export_toAudioVideoFile_DLG::Presets_Load() {
    // Filling the list loads nothing, since the preset handler is connected to activated and not
    // to index changes. Adding the first item can select it, so the selection is cleared at the
    // end.
    ComboBox_Presets->clear();
    // Each item keeps the file it was found as, also in a subfolder.
    for (const QString& file : AVExportPresetFiles(Path_Presets_AudioVideoExport))
        ComboBox_Presets->addItem(Preset_CalcBaseName(file), file);
    ComboBox_Presets->setCurrentIndex(-1);
}

// The list works as a menu: it loads the picked preset and then shows none as chosen, because the
// controls may be edited afterwards and would no longer match the name. The selection is cleared
// even if the preset could not be loaded.
void TForm_Export_toAudioVideoFile_DLG::ComboBox_PresetsSelect(int Index) {
    if (Index >= 0 && Index < ComboBox_Presets->count())
        Preset_LoadFile(ComboBox_Presets->itemData(Index).toString(), ComboBox_Presets->itemText(Index));
    ComboBox_Presets->setCurrentIndex(-1);
}

void TForm_Export_toAudioVideoFile_DLG::Button_Presets_SaveClick() {
    if (FIsProcessing || FAssignVideoSize_Rekursion) return;
    SaveDialog_Presets->Filter = QStringLiteral("AV-Export Preset-file (*") + AVExportPresetExtension() +
                                 QStringLiteral(")|*") + AVExportPresetExtension();
    SaveDialog_Presets->InitialDir = Path_Presets_AudioVideoExport;
    SaveDialog_Presets->FileName = Preset_CalcFileName(Path_Presets_AudioVideoExport, QStringLiteral("unnamed"));
    // Only the base name of the chosen file goes on. Preset_Save builds the path again from that
    // name and the preset folder, where Presets_Load searches.
    if (SaveDialog_Presets->Execute(this)) Preset_Save(Preset_CalcBaseName(SaveDialog_Presets->FileName));
}

// ---------------------------------------------------------------------------
// Window events
// ---------------------------------------------------------------------------

void TForm_Export_toAudioVideoFile_DLG::Button_CANCELClick() {
    // Without a run the button simply closes the window. During a run it only asks and records the
    // answer; the run has to find FUserBreak through CheckForUserBreak and stop by itself, so the
    // window stays open meanwhile.
    if (!FIsProcessing) {
        close();
        return;
    }
    FUserBreak = AVExportAsk(cAVExportBreakQuestion, QStringLiteral("You pressed the Cancel button"),
                             MB_YESNO | MB_ICONQUESTION, int(mrYes)) == mrYes;
}

// Playback is stopped, not just paused as in AssignVideoSize. The manager may be null.
void TForm_Export_toAudioVideoFile_DLG::Closing(TGlobalMediaManager* Manager) {
    if (Manager) Manager->SetStatus(msStopped);
}

bool TForm_Export_toAudioVideoFile_DLG::CheckForUserBreak() {
    // The answer sticks: once a break is set, the user isn't asked again and each later call
    // returns true at once. It can therefore be called often from different places in a run.
    if (!FUserBreak && AVExportBreakAsked(int(mrYes))) FUserBreak = true;
    return FUserBreak;
}

void TForm_Export_toAudioVideoFile_DLG::DoProcessMessages(bool Pump) {
    const int64_t now = avExportNowMS();
    // Lets one call in 100 ms through, so tight loops can call it in each round without losing
    // much time. The next moment is set before messages are processed, so a handler that calls
    // back in here during that span returns straight away.
    if (now < FNextProcessMessages) return;
    FNextProcessMessages = now + 100;
    AVExportProcessMessages(Pump, QStringLiteral("TForm_Export_toAudioVideoFile_DLG"));
}

// Passes Ok through, so a step can be tested and reported in one expression and the caller can
// stop on false. A failed step "Open" with the error "denied" gives "Open: FAILED: denied", sent
// to both the application's hint text and the form's message list. On success the texts are not
// used.
bool TForm_Export_toAudioVideoFile_DLG::hrCheck(bool Ok, const QString& Step, const QString& Error) {
    if (Ok) return true;
    const QString text = Step + QStringLiteral(": FAILED: ") + Error;
    GlobalApplicationHintText(QStringLiteral("Export_toAudioVideoFile ") + text, true, cAVExportSource);
    Informations(QLatin1Char(' ') + text);
    return false;
}

// ---------------------------------------------------------------------------
// The dialog object
// ---------------------------------------------------------------------------

bool TExport_toAudioVideoFile_Dialog::Execute(TMehrSpurControl* Control, QWidget* Owner) {
    // At most one export form exists per dialog object. A second call brings the open one to the
    // front and returns false; true means that a new form was created. This depends on the form's
    // destructor calling FormGone.
    if (FForm) {
        FForm->raise();
        FForm->activateWindow();
        return false;
    }
    // The form works on an open project, so without a control or a project nothing is created.
    if (!Control || !Control->MehrSpurProjektPtr()) return false;
    // MakeSource, when set, replaces the standard frame source. The form takes over ownership and
    // tests the pointer before each use, so a null source is allowed.
    std::unique_ptr<IAVExportFrameSource> source = MakeSource ? MakeSource() : CreateAVExportFrameSource();
    FForm = new TForm_Export_toAudioVideoFile_DLG(Control, std::move(source), Owner);
    // Makes the form a window of its own although it has a parent, which still deletes it. The
    // flag is set before show() because changing window flags hides a widget that is already
    // visible.
    FForm->setWindowFlag(Qt::Window, true);
    // Set only after the constructor has finished, so constructor code can't rely on it. The
    // destructor needs it to report that the form is gone.
    FForm->FDialog = this;
    // show() doesn't block: Execute returns while the form is still open, so true says that the
    // export window was opened, not that a file was written.
    FForm->show();
    FForm->activateWindow();
    return true;
}
