/*
 * Runs the window of the legacy audio and video export: it builds the controls, loads and stores
 * the choices in the ini file, and keeps the encoder, format and size settings consistent. Execute
 * creates and shows the form, then InitializeForm fills the lists and selects a technique, which
 * decides the visible panels and the encoder lists. Encoder changes lead to
 * UpdateStreamConfigList, which prepares the streaming source and lists the encoder's formats.
 * Element lists and remembered indexes live in the dialog object, so they outlast a single window.
 */
#include "export/Export_LegacyAudioVideo_DLG.h"

#include "export/Export_ControlMakers.h"

#include "audio/WaveMixer.h"
#include "export/Export_Area.h"
#include "export/Export_toAudioVideoFile_Formats.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_Components.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"
#include "platform/media/PlatformMedia_DestFilter.h"
#include "platform/media/PlatformMedia_LegacyExportGraph.h"
#include "platform/media/PlatformMedia_StreamingSource.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPoint>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// InitializeForm reads and WriteSettings writes under this section; both must use the same keys,
// or a choice is lost at the next opening.
const QString cLegacySection = QStringLiteral("AVI_Trackbouncing");
const QString cLegacySource = QStringLiteral("Audio/Video export dialog");

// May answer null, so callers test the pointer and fall back to fixed values.
TWaveMixer* legacyMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

// One row of the technique table. Extension carries its leading dot, and Filter is a pair of
// caption and pattern separated by a bar, so further pairs can be appended after another bar.
struct TLegacyTechniqueText {
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Extension;
    const char* Filter;
};
// The row number is the technique's value: it serves as the button's id in the group and as the
// index for the extension and the filter. Reordering the rows would also change the meaning of the
// technique number stored in the ini file.
const TLegacyTechniqueText cLegacyTechniques[7] = {
    {"Button_Teqnique_VfW", "AVI (1.0)",
     "Create an AVI 1.0 file (2GB size limit, using VfW (Video for Windows) and ACM (Audio Compression Manager)",
     ".avi", "AVI-files (*.AVI)|*.avi"},
    {"Button_Teqnique_DS_AVI", "AVI (2.0)", "Create an AVI 2.0 file (no size limit, using DirectShow)", ".avi",
     "AVI-files (*.AVI)|*.avi"},
    {"Button_Teqnique_DS_WMV", "WMV", "Create WMV video file (Windows media video (+audio))", ".wmv",
     "WMV-files (*.WMV)|*.wmv"},
    {"Button_Teqnique_DS_WMA", "WMA", "Create a WMV audio file (Windows media audio)", ".wma",
     "WMA-files (*.WMA)|*.wma"},
    {"Button_Teqnique_DS_MPG", "MPG", "Create a MPG video file", ".mpg", "MPG-files (*.MPG)|*.mpg"},
    {"Button_Teqnique_DS_MP3", "MP3", "Create a MP3 audio file", ".mp3", "MP3-files (*.MP3)|*.mp3"},
    {"Button_Teqnique_DS_WAV", "WAV", "Create a WAV audio file", ".wav", "WAV-files (*.WAV)|*.wav"},
};

// The source formats: name, Direct3D 9 format and its DXGI counterpart.
struct TLegacySourceFormat {
    const char* Name;
    int D3D9;
    int Dxgi;
};
// The row order is what the ini file stores for the source format, while the combo box carries the
// DXGI number as its item data.
const TLegacySourceFormat cLegacySourceFormats[3] = {
    {"A8R8G8B8", 21, 87},     // DXGI_FORMAT_B8G8R8A8_UNORM
    {"A2R10G10B10", 35, 24},  // DXGI_FORMAT_R10G10B10A2_UNORM
    {"X8R8G8B8", 22, 88},     // DXGI_FORMAT_B8G8R8X8_UNORM
};

// Passed to the list builders as their test for an element. Without a media objects manager every
// name passes.
bool legacyUsable(const QString& Name) {
    TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
    return !manager || manager->IsNotForbiddenFilter(Name, true);
}

// The down-mix panel: lower-case captions, no hints, the rate's presets
// before its edit.
const TAVExportDownmixLayout cLegacyDownmixLayout = {{"output:", "chls:", "format:", "rate:"}, {"", "", ""}, "", false};

// The entry's object beside its factory: category and index.
constexpr int cLegacyObjectRole = Qt::UserRole + 1;

// Refills a box without emitting currentIndexChanged, so the change handlers neither run nor store
// an index halfway through. An index outside the list falls back to the first entry, and an empty
// list leaves -1: index 7 in a list of three selects row 0.
void legacyFillBox(QComboBox* Box, const TLegacyFilterList& List, int Index) {
    const QSignalBlocker block(Box);
    Box->clear();
    for (int i = 0; i < List.Count(); ++i) {
        const TLegacyListEntry& e = List.At(i);
        Box->addItem(e.Text, e.Factory);
        // The point holds category in x and entry in y; ShowPropertyPage_CategorizedFilter reads
        // it back to open the configurator on that object.
        Box->setItemData(i, QPoint(e.Object.CodecIndex, e.Object.FormatIndex), cLegacyObjectRole);
    }
    Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : (Box->count() ? 0 : -1));
}

// Unlike legacyFillBox, an index out of range keeps the present selection, and the list itself is
// not touched.
void legacySelect(QComboBox* Box, int Index) {
    const QSignalBlocker block(Box);
    if (Index >= 0 && Index < Box->count()) Box->setCurrentIndex(Index);
}

// The encoder chooser with its configure button and the output-stream
// configuration of one kind ("Audio" or "Video"), each on a panel of its own.
void legacyCodecPanels(QWidget* Parent, const char* Kind, const QString& KindText, QWidget*& CodecPanel,
                       QComboBox*& Codec, QPushButton*& Configure, QWidget*& StreamPanel, QComboBox*& StreamConfig) {
    // The object names are put together from the kind: "Audio" gives Panel_DS_Audio_Codec,
    // ComboBox_DS_AudioCodec and Panel_DS_AudioStreamConfig. Each temporary byte array lives until
    // its call returns, and ExportNamed has converted the name by then.
    const QByteArray kind(Kind);
    CodecPanel = ExportPanel(QByteArray("Panel_DS_" + kind + "_Codec").constData(), Parent);
    Codec = ExportCombo(QByteArray("ComboBox_DS_" + kind + "Codec").constData(), CodecPanel);
    Configure = ExportButton(QStringLiteral("C"), QByteArray("Button_Configure" + kind + "Encoder").constData(),
                             CodecPanel, QStringLiteral("Configure ") + KindText + QStringLiteral(" encoder..."));
    ExportGrid(CodecPanel)->addWidget(Codec, 0, 0);
    ExportGrid(CodecPanel)->addWidget(Configure, 0, 1);
    ExportGrid(CodecPanel)->setColumnStretch(0, 1);
    StreamPanel = ExportPanel(QByteArray("Panel_DS_" + kind + "StreamConfig").constData(), Parent);
    StreamConfig =
        ExportCombo(QByteArray("ComboBox_DS_" + kind + "StreamConfig").constData(), StreamPanel,
                    QStringLiteral("Adjust the ") + KindText + QStringLiteral(" output-stream configuration"));
    ExportGrid(StreamPanel)->addWidget(StreamConfig, 0, 0);
}

}  // namespace

// Looks up the Direct3D 9 number for a DXGI format, for example 87 to 21. A format outside the
// table is treated as A8R8G8B8.
int LegacyD3D9OfDxgi(int Dxgi) {
    for (const TLegacySourceFormat& f : cLegacySourceFormats)
        if (f.Dxgi == Dxgi) return f.D3D9;
    return DShow::TQMX_mirevoStreamingSourceFilter::D3DFMT_A8R8G8B8;
}

// Copies the wave format field by field into the graph's own structure. The sub format is reduced
// to one flag that says whether the samples are float.
DShow::TDSExportWaveFormat LegacyExportWaveFormat(const FAudioWaveFormatExtensible& F) {
    DShow::TDSExportWaveFormat w;
    w.FormatTag = F.Format.wFormatTag;
    w.Channels = F.Format.nChannels;
    w.SamplesPerSec = F.Format.nSamplesPerSec;
    w.AvgBytesPerSec = F.Format.nAvgBytesPerSec;
    w.BlockAlign = F.Format.nBlockAlign;
    w.BitsPerSample = F.Format.wBitsPerSample;
    w.cbSize = F.Format.cbSize;
    w.ValidBitsPerSample = F.Samples.wValidBitsPerSample;
    w.ChannelMask = F.dwChannelMask;
    w.SubFormatFloat = AVExportIsFloatFormat(F);
    return w;
}

// The technique's own pair comes first, followed by the program's media filter. With AVI (2.0) and
// no media filter the result is "AVI-files (*.AVI)|*.avi|All files (*.*)|*.*".
QString LegacyBrowseFilter(TLegacyTechnique Technique) {
    // The technique's files, then the media files the program opens.
    QString filter = QLatin1String(cLegacyTechniques[std::clamp(int(Technique), 0, 6)].Filter);
    TGlobal_streamingMEDIAObjectsManager* manager = Global_streamingMEDIAObjectsManager;
    const QString media = manager ? manager->FOpenDialog_MediaFile.Filter : QString();
    filter += QLatin1Char('|') + (media.isEmpty() ? QStringLiteral("All files (*.*)|*.*") : media);
    return filter;
}

// Reads the number with a decimal point whatever the system's locale is. Text that is no finite
// number keeps the current rate, and the result is held between 0.01 and 100, so "250" gives 100
// and "0" gives 0.01. The lower limit matters because callers divide by the rate.
double LegacyExportFrameRate(const QString& Text, double Current) {
    bool ok = false;
    double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) v = Current;
    return std::clamp(v, 0.01, 100.0);
}

// The fallback replaces both dimensions as soon as the text cannot be read or one of them is not
// positive; a half valid size is not mixed with it. Alignment is applied afterwards, so it covers
// the fallback as well.
QSize LegacyExportVideoSize(const QString& Text, bool Align, int AlignIndex, QSize Fallback) {
    int w = 0, h = 0;
    if (!AVExportParseVideoSize(Text, w, h) || w <= 0 || h <= 0) {
        w = Fallback.width();
        h = Fallback.height();
    }
    if (Align) {
        // The index counts the entries 2, 4, 8, 16 and 32: index 3 gives 1 << 4 = 16. No selection
        // gives 1.
        const int a = AlignIndex < 0 ? 1 : 1 << (AlignIndex + 1);
        w = AVExportAlignUp(w, a);
        h = AVExportAlignUp(h, a);
    }
    return {w, h};
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TForm_TrackbounceToAVI_DLG::TForm_TrackbounceToAVI_DLG(TMehrSpurControl* Control,
                                                       std::unique_ptr<IAVExportFrameSource> Source, QWidget* AOwner)
    : TAVExportForm(Control, std::move(Source), AOwner, "Form_TrackbounceToAVI_DLG", cLegacySource) {
    // Set before any handler can run, since the frame duration is computed by dividing by this
    // rate.
    FVideoFPS = 30.0;
    BuildControls();
    // The frame source is taken over for the window's whole life; the destructor gives it back.
    if (FSource) FSource->TakeOver();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { UpdateAreaFromTimeline(); });
    // The edits follow the timeline by polling four times a second.
    timer->start(250);
}

TForm_TrackbounceToAVI_DLG::~TForm_TrackbounceToAVI_DLG() {
    // The dialog object is told first, so that it no longer points at a form being destroyed.
    // Closing has already cleared FDialog when the window was closed in the usual way, and then
    // this is skipped.
    if (FDialog) FDialog->FormGone();
    RestoreArea();
    // The streaming source is released before the frame source is given back.
    FStreamingSource.reset();
    if (FSource) FSource->GiveBack();
    // The channel mixing mode is restored only while the program goes on running with its media
    // manager.
    if (GlobalMediaManager && !ApplicationIsShuttingDown.load()) RestoreChannelMixingMode();
}

void TForm_TrackbounceToAVI_DLG::BuildControls() {
    setMinimumHeight(650);
    setMaximumHeight(1000);
    auto* layout = new QVBoxLayout(this);

    QHBoxLayout* fileRow =
        BuildFileGroup(GroupBox_Filename, "GroupBox_Filename", Edit_AVI_Filename, "Edit_AVI_Filename");
    Button_Browse_AVI_Filename =
        ExportButton(QStringLiteral("browse..."), "Button_Browse_AVI_Filename", GroupBox_Filename);
    fileRow->addWidget(Button_Browse_AVI_Filename);
    layout->addWidget(GroupBox_Filename);

    auto* topRow = new QHBoxLayout;
    GroupBox_Technique = ExportNamed(new QGroupBox(QStringLiteral("Technique"), this), "GroupBox_Technique");
    auto* techRow = new QHBoxLayout(GroupBox_Technique);
    // The group makes the buttons exclusive, and its checked id is the technique, which Technique
    // reads.
    TechniqueGroup = new QButtonGroup(this);
    TechniqueGroup->setExclusive(true);
    for (int i = 0; i < 7; ++i) {
        auto* b = ExportNamed(new QToolButton(GroupBox_Technique), cLegacyTechniques[i].Name);
        b->setText(QLatin1String(cLegacyTechniques[i].Caption));
        b->setToolTip(QLatin1String(cLegacyTechniques[i].Hint));
        b->setCheckable(true);
        // The buttons stay disabled until InitializeForm has filled the lists they switch between.
        b->setEnabled(false);
        TechniqueGroup->addButton(b, i);
        techRow->addWidget(b);
        Button_Teqnique[size_t(i)] = b;
    }
    topRow->addWidget(GroupBox_Technique);
    GroupBox_MPG_FileSinkFilter =
        ExportNamed(new QGroupBox(QStringLiteral("Muxer / file sink"), this), "GroupBox_MPG_FileSinkFilter");
    auto* mpgRow = new QHBoxLayout(GroupBox_MPG_FileSinkFilter);
    ComboBox_MuxerList = ExportCombo("ComboBox_MuxerList", GroupBox_MPG_FileSinkFilter);
    ComboBox_FileSinkFilterlist = ExportCombo("ComboBox_FileSinkFilterlist", GroupBox_MPG_FileSinkFilter);
    Button_Config_Muxer = ExportButton(QStringLiteral("C"), "Button_Config_Muxer", GroupBox_MPG_FileSinkFilter,
                                       QStringLiteral("Configure muxer..."));
    Button_Config_FileSink = ExportButton(QStringLiteral("C"), "Button_Config_FileSink", GroupBox_MPG_FileSinkFilter,
                                          QStringLiteral("Configure file sink..."));
    for (QPushButton* b : {Button_Config_Muxer, Button_Config_FileSink}) b->setFixedWidth(28);
    mpgRow->addWidget(ComboBox_MuxerList, 1);
    mpgRow->addWidget(Button_Config_Muxer);
    mpgRow->addWidget(ComboBox_FileSinkFilterlist, 1);
    mpgRow->addWidget(Button_Config_FileSink);
    topRow->addWidget(GroupBox_MPG_FileSinkFilter);
    layout->addLayout(topRow);

    auto* av = new QHBoxLayout;
    av->addWidget(BuildAudioGroup());
    av->addWidget(BuildVideoGroup(), 1);
    layout->addLayout(av, 1);

    layout->addWidget(BuildAreaGroup(QString()));

    ListBox_EscapeInfo = ExportNamed(new QListWidget(this), "ListBox_EscapeInfo");
    ListBox_EscapeInfo->setMaximumHeight(110);
    layout->addWidget(ListBox_EscapeInfo);
    // The two labels are created for the progress rows and are not kept as members, so their
    // captions stay fixed.
    layout->addLayout(
        BuildProgressBars(new QLabel(QStringLiteral("Audio:"), this), new QLabel(QStringLiteral("Video:"), this)));
    for (QProgressBar* bar : {ProgressBar_Audio, ProgressBar_Video}) bar->setMaximumHeight(12);
    SpeedButton_OpenLog_Graph = ExportNamed(new QToolButton(this), "SpeedButton_OpenLog_Graph");
    SpeedButton_OpenLog_Graph->setText(QStringLiteral("Log..."));
    SpeedButton_OpenLog_Graph->setToolTip(QStringLiteral("Open log-file..."));
    // Starts hidden; nothing in building or initializing the window shows it.
    SpeedButton_OpenLog_Graph->hide();
    layout->addLayout(BuildButtonRow(QString(), SpeedButton_OpenLog_Graph));
    OpenDialog_AVI_Filename = new TQMXOpenDialog(this);
    OpenDialog_AVI_Filename->Title = QStringLiteral("Select AVI-file...");
    OpenDialog_AVI_Filename->DefaultExt = QStringLiteral("avi");

    // Fixed lists.
    FillDownmixLists();
    // The sort compares text, not numbers, so the box shows 100, 1000, 200, 2000, 500, 96.
    QStringList buffers = {"96", "100", "200", "500", "1000", "2000"};
    buffers.sort();
    ComboBox_AudioBufferSize_Presets->addItems(buffers);
    // Entry i stands for 2 to the power of i + 1. LegacyExportVideoSize computes the alignment
    // from the index alone and never reads these texts, so the list and the formula must change
    // together.
    ComboBox_SizeAlignValue->addItems({"2", "4", "8", "16", "32"});
    ComboBox_Video_FPS_Presets->addItems(
        {"10.00", "12.00", "20.00", "24.00", "25.00", "29.97", "30.00", "50.00", "60.00"});
    // The box shows the Direct3D name but carries the DXGI number, which is what
    // FSourceSurfaceFormat holds.
    for (const TLegacySourceFormat& f : cLegacySourceFormats)
        ComboBox_SourceFormat->addItem(QLatin1String(f.Name), f.Dxgi);
    ComboBox_ASF_Video_Bitrate_Presets->addItems({"100", "200", "500", "1000", "2000", "4000", "5000", "6000", "8000",
                                                  "10000", "12000", "15000", "20000", "30000", "40000", "50000",
                                                  "60000"});
    for (int q = 0; q <= 100; q += 10) ComboBox_ASF_Video_Quality_Presets->addItem(QString::number(q));
    // Runs from 100 down to 0 and ends with -1, the value the edit also starts with when the ini
    // file holds none.
    for (int q = 100; q >= 0; q -= 10) Combobox_AMVideoCompression_Quality_Presets->addItem(QString::number(q));
    Combobox_AMVideoCompression_Quality_Presets->addItem(QStringLiteral("-1"));
    ComboBox_AMVideoCompression_KeyframeInterval_Presets->addItems({"300", "200", "100"});
    // Continues the 300, 200, 100 above in steps of ten down to 0, so the box has fine steps only
    // for short intervals.
    for (int k = 90; k >= 0; k -= 10) ComboBox_AMVideoCompression_KeyframeInterval_Presets->addItem(QString::number(k));
    ComboBox_AMVideoCompression_KeyframeInterval_Presets->addItem(QStringLiteral("-1"));

    // Connected last, so that filling the fixed lists above does not set off the change handlers.
    ConnectControls();
}

// The audio settings: on and off, format, buffer, down-mix and the codec.
QWidget* TForm_TrackbounceToAVI_DLG::BuildAudioGroup() {
    GroupBox_AudioSettings = ExportNamed(new QGroupBox(QStringLiteral("Audio"), this), "GroupBox_AudioSettings");
    GroupBox_AudioSettings->setMinimumWidth(272);
    auto* al = new QVBoxLayout(GroupBox_AudioSettings);
    auto* aHead = new QGridLayout;
    // Has to run before the next line, which already uses CheckBox_IncludeAudio.
    BuildAudioSwitches();
    CheckBox_IncludeAudio->setChecked(true);
    SpeedButton_Audio_ProjectSettings_Infos =
        ExportButton(QString(), "SpeedButton_Audio_ProjectSettings_Infos", GroupBox_AudioSettings,
                     QStringLiteral("Audio settings of active project, click to edit..."));
    SpeedButton_Audio_SetStereoDownmixing =
        ExportButton(QStringLiteral("Stereo downmix"), "SpeedButton_Audio_SetStereoDownmixing", GroupBox_AudioSettings,
                     QStringLiteral("Set sampleformat to: 2 channels, int16, Stereo downmixing (compatible to most "
                                    "encoders)"));
    // The pressed state shows whether the stereo down-mix settings are in force;
    // On_Audio_FormatChange sets it again after each change of format.
    SpeedButton_Audio_SetStereoDownmixing->setCheckable(true);
    Label_AudioBuffer = ExportNamed(new QLabel(QStringLiteral("buffer:"), GroupBox_AudioSettings), "Label_AudioBuffer");
    MouseUpDownEdit_AudioBufferSize = ExportEdit("MouseUpDownEdit_AudioBufferSize", GroupBox_AudioSettings);
    ComboBox_AudioBufferSize_Presets = ExportCombo("ComboBox_AudioBufferSize_Presets", GroupBox_AudioSettings);
    Label_AudioBufferMS = ExportNamed(new QLabel(QStringLiteral("ms"), GroupBox_AudioSettings), "Label_AudioBufferMS");
    aHead->addWidget(CheckBox_IncludeAudio, 0, 0);
    aHead->addWidget(CheckBox_AdjustAudioSettings, 0, 1);
    aHead->addWidget(SpeedButton_Audio_ProjectSettings_Infos, 0, 2, 1, 2);
    aHead->addWidget(SpeedButton_Audio_SetStereoDownmixing, 1, 0, 1, 2);
    aHead->addWidget(Label_AudioBuffer, 2, 0);
    aHead->addWidget(MouseUpDownEdit_AudioBufferSize, 2, 1);
    aHead->addWidget(ComboBox_AudioBufferSize_Presets, 2, 2);
    aHead->addWidget(Label_AudioBufferMS, 2, 3);
    al->addLayout(aHead);
    Panel_AudioSettings = ExportNamed(new QWidget(GroupBox_AudioSettings), "Panel_AudioSettings");
    auto* as = new QVBoxLayout(Panel_AudioSettings);
    as->setContentsMargins(0, 0, 0, 0);
    Panel_ASF_Audio_Settings = ExportPanel("Panel_ASF_Audio_Settings", Panel_AudioSettings);
    ComboBox_ASF_Audio_Codec = ExportCombo("ComboBox_ASF_Audio_Codec", Panel_ASF_Audio_Settings);
    ExportGrid(Panel_ASF_Audio_Settings)->addWidget(ComboBox_ASF_Audio_Codec, 0, 0);
    // The last five arguments are references to members, which the helper fills with the controls
    // it creates.
    legacyCodecPanels(Panel_AudioSettings, "Audio", QStringLiteral("audio"), Panel_DS_Audio_Codec,
                      ComboBox_DS_AudioCodec, Button_ConfigureAudioEncoder, Panel_DS_AudioStreamConfig,
                      ComboBox_DS_AudioStreamConfig);
    BuildDownmixPanel(Panel_AudioSettings, cLegacyDownmixLayout);
    Label_Audio_Infos = ExportNamed(new QLabel(Panel_AudioSettings), "Label_Audio_Infos");
    // All the panels are stacked in one column, and the technique decides which of them are shown.
    // A hidden panel takes no room in the layout, so the others move together.
    for (QWidget* w : {Panel_ASF_Audio_Settings, Panel_DS_Audio_Codec, Panel_DS_AudioStreamConfig,
                       Panel_Audio_DownmixSettings, static_cast<QWidget*>(Label_Audio_Infos)})
        as->addWidget(w);
    as->addStretch();
    al->addWidget(Panel_AudioSettings, 1);
    return GroupBox_AudioSettings;
}

// The video settings: on and off, size, rate, source format and the codec.
QWidget* TForm_TrackbounceToAVI_DLG::BuildVideoGroup() {
    GroupBox_VideoSettings = ExportNamed(new QGroupBox(QStringLiteral("Video"), this), "GroupBox_VideoSettings");
    GroupBox_VideoSettings->setMinimumWidth(231);
    auto* vl = new QVBoxLayout(GroupBox_VideoSettings);
    auto* vHead = new QHBoxLayout;
    // Has to come before the check boxes are used and put into the head row below.
    BuildVideoSwitches();
    CheckBox_IncludeVideo->setChecked(true);
    CheckBox_Preview->setChecked(true);
    for (QWidget* w : {CheckBox_IncludeVideo, CheckBox_Preview, CheckBox_StretchToExtents, CheckBox_PreferBackbuffer,
                       CheckBox_ContentOnly})
        vHead->addWidget(w);
    vl->addLayout(vHead);
    Panel_VideoSettings = ExportNamed(new QWidget(GroupBox_VideoSettings), "Panel_VideoSettings");
    auto* vs = new QVBoxLayout(Panel_VideoSettings);
    vs->setContentsMargins(0, 0, 0, 0);
    Panel_ASF_Video_Settings = ExportPanel("Panel_ASF_Video_Settings", Panel_VideoSettings);
    ComboBox_ASF_Video_Codec = ExportCombo("ComboBox_ASF_Video_Codec", Panel_ASF_Video_Settings,
                                           QStringLiteral("Select the video-codec to use"));
    MouseUpDownEdit_ASF_Video_Bitrate = ExportEdit("MouseUpDownEdit_ASF_Video_Bitrate", Panel_ASF_Video_Settings);
    ComboBox_ASF_Video_Bitrate_Presets = ExportCombo("ComboBox_ASF_Video_Bitrate_Presets", Panel_ASF_Video_Settings);
    MouseUpDownEdit_ASF_Video_Quality = ExportEdit("MouseUpDownEdit_ASF_Video_Quality", Panel_ASF_Video_Settings);
    ComboBox_ASF_Video_Quality_Presets = ExportCombo("ComboBox_ASF_Video_Quality_Presets", Panel_ASF_Video_Settings);
    // The quality edit and its presets are hidden and not put into the grid, but the edit still
    // carries the value that InitializeForm reads and WriteSettings stores.
    MouseUpDownEdit_ASF_Video_Quality->hide();
    ComboBox_ASF_Video_Quality_Presets->hide();
    ExportGrid(Panel_ASF_Video_Settings)->addWidget(ComboBox_ASF_Video_Codec, 0, 0, 1, 3);
    ExportGrid(Panel_ASF_Video_Settings)
        ->addWidget(new QLabel(QStringLiteral("Bitrate (kBit/s)"), Panel_ASF_Video_Settings), 1, 0);
    ExportGrid(Panel_ASF_Video_Settings)->addWidget(MouseUpDownEdit_ASF_Video_Bitrate, 1, 1);
    ExportGrid(Panel_ASF_Video_Settings)->addWidget(ComboBox_ASF_Video_Bitrate_Presets, 1, 2);
    Panel_Video_Common_Settings = ExportPanel("Panel_Video_Common_Settings", Panel_VideoSettings);
    QGridLayout* vc = ExportGrid(Panel_Video_Common_Settings);
    // Must be editable: ConnectControls takes its lineEdit(), which is null for a fixed list, and
    // AssignVideoSize writes free sizes into it.
    ComboBox_VideoSize = ExportCombo("ComboBox_VideoSize", Panel_Video_Common_Settings, QString(), true);
    CheckBox_AlignVideoSize = ExportCheck(QString(), "CheckBox_AlignVideoSize", Panel_Video_Common_Settings);
    CheckBox_AlignVideoSize->setChecked(true);
    ComboBox_SizeAlignValue =
        ExportCombo("ComboBox_SizeAlignValue", Panel_Video_Common_Settings, QStringLiteral("Alignment"));
    Button_ActivateSize = ExportButton(QStringLiteral("S"), "Button_ActivateSize", Panel_Video_Common_Settings,
                                       QStringLiteral("Set/activate resolution"));
    MouseUpDownEdit_Framerate = ExportEdit("MouseUpDownEdit_Framerate", Panel_Video_Common_Settings);
    ComboBox_Video_FPS_Presets = ExportCombo("ComboBox_Video_FPS_Presets", Panel_Video_Common_Settings);
    ComboBox_SourceFormat =
        ExportCombo("ComboBox_SourceFormat", Panel_Video_Common_Settings, QStringLiteral("Format (of source frames)"));
    vc->addWidget(new QLabel(QStringLiteral("Size:"), Panel_Video_Common_Settings), 0, 0);
    vc->addWidget(ComboBox_VideoSize, 0, 1, 1, 2);
    vc->addWidget(Button_ActivateSize, 0, 3);
    vc->addWidget(CheckBox_AlignVideoSize, 1, 0);
    vc->addWidget(ComboBox_SizeAlignValue, 1, 1);
    vc->addWidget(new QLabel(QStringLiteral("FPS:"), Panel_Video_Common_Settings), 2, 0);
    vc->addWidget(MouseUpDownEdit_Framerate, 2, 1);
    vc->addWidget(ComboBox_Video_FPS_Presets, 2, 2);
    vc->addWidget(new QLabel(QStringLiteral("F:"), Panel_Video_Common_Settings), 3, 0);
    vc->addWidget(ComboBox_SourceFormat, 3, 1, 1, 2);
    // The same helper as for audio, with the kind "Video" in the object names and "video" in the
    // hints.
    legacyCodecPanels(Panel_VideoSettings, "Video", QStringLiteral("video"), Panel_DS_Video_Codec,
                      ComboBox_DS_VideoCodec, Button_ConfigureVideoEncoder, Panel_DS_VideoStreamConfig,
                      ComboBox_DS_VideoStreamConfig);
    Panel_AMVideoCompression = ExportPanel("Panel_AMVideoCompression", Panel_VideoSettings);
    MouseUpDownEdit_AMVideoCompression_Quality =
        ExportEdit("MouseUpDownEdit_AMVideoCompression_Quality", Panel_AMVideoCompression);
    Combobox_AMVideoCompression_Quality_Presets =
        ExportCombo("Combobox_AMVideoCompression_Quality_Presets", Panel_AMVideoCompression);
    Button_AMVideoCompression_Default_Quality =
        ExportButton(QStringLiteral("D"), "Button_AMVideoCompression_Default_Quality", Panel_AMVideoCompression);
    MouseUpDownEdit_AMVideoCompression_KeyframeInterval =
        ExportEdit("MouseUpDownEdit_AMVideoCompression_KeyframeInterval", Panel_AMVideoCompression);
    ComboBox_AMVideoCompression_KeyframeInterval_Presets =
        ExportCombo("ComboBox_AMVideoCompression_KeyframeInterval_Presets", Panel_AMVideoCompression);
    Button_AMVideoCompression_Default_Keyframerate =
        ExportButton(QStringLiteral("D"), "Button_AMVideoCompression_Default_Keyframerate", Panel_AMVideoCompression);
    QGridLayout* cl = ExportGrid(Panel_AMVideoCompression);
    cl->addWidget(new QLabel(QStringLiteral("Quality (%)"), Panel_AMVideoCompression), 0, 0);
    cl->addWidget(MouseUpDownEdit_AMVideoCompression_Quality, 0, 1);
    cl->addWidget(Combobox_AMVideoCompression_Quality_Presets, 0, 2);
    cl->addWidget(Button_AMVideoCompression_Default_Quality, 0, 3);
    cl->addWidget(new QLabel(QStringLiteral("Keyframe interval"), Panel_AMVideoCompression), 1, 0);
    cl->addWidget(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, 1, 1);
    cl->addWidget(ComboBox_AMVideoCompression_KeyframeInterval_Presets, 1, 2);
    cl->addWidget(Button_AMVideoCompression_Default_Keyframerate, 1, 3);
    Label_Video_Infos = ExportNamed(new QLabel(Panel_VideoSettings), "Label_Video_Infos");
    for (QWidget* w : {Panel_ASF_Video_Settings, Panel_Video_Common_Settings, Panel_DS_Video_Codec,
                       Panel_DS_VideoStreamConfig, Panel_AMVideoCompression, static_cast<QWidget*>(Label_Video_Infos)})
        vs->addWidget(w);
    vs->addStretch();
    vl->addWidget(Panel_VideoSettings, 1);
    return GroupBox_VideoSettings;
}

void TForm_TrackbounceToAVI_DLG::ConnectControls() {
    // Most choices here are wired to clicked, activated or idClicked, which only the operator sets
    // off. The boxes wired to currentIndexChanged also react to code, so their handlers test
    // FIsInitializing, or the code that fills the box blocks its signals.
    connect(TechniqueGroup, &QButtonGroup::idClicked, this, [this] { Button_Teqnique_Click(); });
    connect(SpeedButton_OpenLog_Graph, &QToolButton::clicked, this, [this] { SpeedButton_OpenLog_GraphClick(); });
    connect(Button_ConfigureAudioEncoder, &QPushButton::clicked, this,
            [this] { ShowPropertyPage_CategorizedFilter(ComboBox_DS_AudioCodec); });
    connect(Button_ConfigureVideoEncoder, &QPushButton::clicked, this,
            [this] { ShowPropertyPage_CategorizedFilter(ComboBox_DS_VideoCodec); });
    connect(Button_Config_Muxer, &QPushButton::clicked, this,
            [this] { ShowPropertyPage_CategorizedFilter(ComboBox_MuxerList); });
    connect(Button_Config_FileSink, &QPushButton::clicked, this,
            [this] { ShowPropertyPage_CategorizedFilter(ComboBox_FileSinkFilterlist); });
    connect(Button_Browse_AVI_Filename, &QPushButton::clicked, this, [this] { Button_Browse_AVI_FilenameClick(); });
    for (QCheckBox* c : {CheckBox_IncludeVideo, CheckBox_IncludeAudio})
        connect(c, &QCheckBox::clicked, this, [this] { CheckBox_IncludeExcludeVideoAudioClick(); });
    // The first call shows or hides the down-mix panel; the second recomputes the format, because
    // the panel's settings count only while this box is checked.
    connect(CheckBox_AdjustAudioSettings, &QCheckBox::clicked, this, [this] {
        CheckBox_IncludeExcludeVideoAudioClick();
        On_Audio_FormatChange();
    });
    // Choosing a preset, leaving the edit and pressing the button all end in AssignVideoSize,
    // which reads the text of the box and not its index.
    connect(ComboBox_VideoSize, &QComboBox::activated, this, [this] { AssignVideoSize(); });
    connect(ComboBox_VideoSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { AssignVideoSize(); });
    connect(Button_ActivateSize, &QPushButton::clicked, this, [this] { AssignVideoSize(); });
    // Unchecking changes nothing by itself: the size in the box has already been aligned, and the
    // original is not kept.
    connect(CheckBox_AlignVideoSize, &QCheckBox::clicked, this, [this] {
        if (CheckBox_AlignVideoSize->isChecked()) AssignVideoSize();
    });
    connect(ComboBox_SizeAlignValue, &QComboBox::activated, this, [this] {
        if (CheckBox_AlignVideoSize->isChecked()) AssignVideoSize();
    });
    connect(MouseUpDownEdit_Framerate, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_FramerateChange(); });
    // setText does not emit editingFinished, so the handler is called by hand to read and apply
    // the new rate.
    connect(ComboBox_Video_FPS_Presets, &QComboBox::activated, this, [this] {
        if (FIsInitializing) return;
        MouseUpDownEdit_Framerate->setText(ComboBox_Video_FPS_Presets->currentText());
        MouseUpDownEdit_FramerateChange();
    });
    // The same format again is ignored. A streaming source that exists takes the change at once;
    // otherwise it gets the format when UpdateStreamConfigList prepares the video side.
    connect(ComboBox_SourceFormat, &QComboBox::activated, this, [this] {
        const int dxgi = ComboBox_SourceFormat->currentData().toInt();
        if (ComboBox_SourceFormat->currentIndex() < 0 || dxgi == FSourceSurfaceFormat) return;
        FSourceSurfaceFormat = dxgi;
        if (FStreamingSource) FStreamingSource->SetVideoSourceFormat(LegacyD3D9OfDxgi(dxgi));
    });
    // Pairs each preset box with the edit it fills. The frame rate and sample rate boxes are wired
    // separately, because their choice must also run a handler.
    const std::pair<QComboBox*, QLineEdit*> presets[] = {
        {ComboBox_AudioBufferSize_Presets, MouseUpDownEdit_AudioBufferSize},
        {ComboBox_ASF_Video_Bitrate_Presets, MouseUpDownEdit_ASF_Video_Bitrate},
        {ComboBox_ASF_Video_Quality_Presets, MouseUpDownEdit_ASF_Video_Quality},
        {Combobox_AMVideoCompression_Quality_Presets, MouseUpDownEdit_AMVideoCompression_Quality},
        {ComboBox_AMVideoCompression_KeyframeInterval_Presets, MouseUpDownEdit_AMVideoCompression_KeyframeInterval}};
    for (const auto& [box, edit] : presets) ConnectPreset(box, edit, true);
    connect(Button_AMVideoCompression_Default_Quality, &QPushButton::clicked, this,
            [this] { DefaultVideoCompression(true); });
    connect(Button_AMVideoCompression_Default_Keyframerate, &QPushButton::clicked, this,
            [this] { DefaultVideoCompression(false); });
    // legacyFillBox blocks signals, so these handlers do not run when a technique change refills
    // the boxes; Button_Teqnique_Click updates the dependent panels itself.
    connect(ComboBox_DS_AudioCodec, &QComboBox::currentIndexChanged, this, [this] { ComboBox_DS_AudioCodecChange(); });
    connect(ComboBox_DS_VideoCodec, &QComboBox::currentIndexChanged, this, [this] { ComboBox_DS_VideoCodecChange(); });
    connect(ComboBox_DS_AudioStreamConfig, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_DS_AudioStreamConfigChange(); });
    connect(ComboBox_DS_VideoStreamConfig, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_DS_VideoStreamConfigChange(); });
    connect(ComboBox_MuxerList, &QComboBox::currentIndexChanged, this, [this] { ComboBox_MuxerListChange(); });
    connect(ComboBox_FileSinkFilterlist, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_FileSinkFilterlistChange(); });
    // The three boxes that shape the audio format share one reaction. While InitializeForm
    // restores them one after another it is held back, since a format made from half the settings
    // would be wrong.
    for (QComboBox* box :
         {ComboBox_Audio_ChannelMixingMode, ComboBox_Audio_ChannelDownMixingMode, ComboBox_Audio_SampleFormat})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!FIsInitializing) On_Audio_FormatChange();
        });
    // "User matrix" chosen by the operator.
    connect(ComboBox_Audio_ChannelMixingMode, &QComboBox::activated, this, [](int Index) {
        if (Index == 1) ChooseUserMatrix();
    });
    connect(ComboBox_Audio_Samplerate_Presets, &QComboBox::activated, this, [this](int Index) {
        MouseUpDownEdit_Audio_Samplerate->setText(SampleRatePresetText(Index));
        // Emitted by hand because setText does not do it; the connection below then applies the
        // rate.
        emit MouseUpDownEdit_Audio_Samplerate->editingFinished();
    });
    // editingFinished also comes when the edit merely loses the focus, so only a readable rate
    // that differs from the one in use starts the costly format change.
    connect(MouseUpDownEdit_Audio_Samplerate, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int rate = MouseUpDownEdit_Audio_Samplerate->text().toInt(&ok);
        if (!FIsInitializing && ok && rate != int(WaveFormatEx_Used.Format.nSamplesPerSec)) On_Audio_FormatChange();
    });
    connect(SpeedButton_Audio_SetStereoDownmixing, &QPushButton::clicked, this,
            [this] { SpeedButton_Audio_SetStereoDownmixingClick(); });
    connect(SpeedButton_Audio_ProjectSettings_Infos, &QPushButton::clicked, this,
            [] { CallIfSet(MainWindowServices().ShowGlobalSettings, QStringLiteral("PageControl_Sound")); });
    // Only the operator's typing in an edit moves the area.
    for (QLineEdit* e : {MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (e->hasFocus()) AreaEdited(e);
        });
}

// ---------------------------------------------------------------------------
// Opening and the technique switch
// ---------------------------------------------------------------------------

void TForm_TrackbounceToAVI_DLG::InitializeForm(TTrackbounceToAVIDialog* Dialog) {
    FDialog = Dialog;
    // Holds back the change handlers while stored values go into the controls; otherwise the first
    // restored index would overwrite the remembered ones. The scope guard clears the flag on each
    // way out, an exception included.
    FIsInitializing = true;
    const auto done = qScopeGuard([this] { FIsInitializing = false; });
    const QString& s = cLegacySection;
    TTrackbounceToAVIDialog& d = *FDialog;

    // Source formats.
    ComboBox_SourceFormat->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("SourceSurfaceFormat"), 0), 0, 2));
    // Taken from the item data after the index is set, so the field holds the DXGI number and not
    // the row.
    FSourceSurfaceFormat = ComboBox_SourceFormat->currentData().toInt();

    // The element lists: sinks, muxers and video encoders once per program
    // run, the audio encoders at every opening.
    const std::vector<DShow::TDSElementFactoryInfo> all = DShow::EnumerateElementFactories();
    // The flag and the lists belong to the dialog object, so a second window skips this scan and
    // only fills its boxes.
    if (!d.Lists.SinksAndMuxersBuilt) {
        Informations(QStringLiteral("Initializing elements...\r\nScanning..."));
        d.Lists.BuildFileSinksAndMuxers(all, legacyUsable);
        ++d.ScansOfSinksAndMuxers;
        Informations(QStringLiteral("Initializing elements...\r\nScanning done"));
    }
    // Without stored choices: the plain file sink and the MPEG program
    // stream muxer.
    legacyFillBox(ComboBox_FileSinkFilterlist, d.Lists.FileSinks,
                  GlobalIni_ReadInteger(s, QStringLiteral("FileSinkIndex"),
                                        d.Lists.FileSinks.IndexOfFactory(QStringLiteral("filesink"))));
    legacyFillBox(ComboBox_MuxerList, d.Lists.Muxers,
                  GlobalIni_ReadInteger(s, QStringLiteral("MuxerIndex"),
                                        d.Lists.Muxers.IndexOfFactory(QStringLiteral("mpegpsmux"))));
    // Built on each opening, unlike the neighbouring lists, which are guarded by a flag.
    d.Lists.BuildAudioLists(all, legacyUsable);
    legacyFillBox(ComboBox_DS_AudioCodec, d.Lists.DSAudio,
                  GlobalIni_ReadInteger(s, QStringLiteral("Audio_Used_DS_Codec"), 0));
    if (!d.Lists.VideoBuilt) {
        d.Lists.BuildVideoLists(all, legacyUsable);
        ++d.ScansOfVideoEncoders;
    }
    legacyFillBox(ComboBox_DS_VideoCodec, d.Lists.DSVideo,
                  GlobalIni_ReadInteger(s, QStringLiteral("Video_Used_DS_Codec"), 0));

    // Remembered indexes.
    d.ItemIndex_DSAudioFilters = ComboBox_DS_AudioCodec->currentIndex();
    d.ItemIndex_DSVideoFilters = ComboBox_DS_VideoCodec->currentIndex();
    const std::pair<const char*, int*> remembered[] = {
        {"Video_Used_AVI_Codec", &d.ItemIndex_DSVideoAVIFilters},
        {"Video_Used_MPG_Codec", &d.ItemIndex_DSVideoMPGFilters},
        {"Audio_Used_AVI_Codec", &d.ItemIndex_DSAudioAVIFilters},
        {"Audio_Used_MPG_Codec", &d.ItemIndex_DSAudioMPGFilters},
        {"Audio_Used_MP3_Codec", &d.ItemIndex_DSAudioMP3Filters},
        {"Audio_Used_WAV_Codec", &d.ItemIndex_DSAudioWAVFilters},
        {"FormatIndex_DSAudioAVIFilters", &d.FormatIndex_DSAudioAVIFilters},
        {"FormatIndex_DSAudioMPGFilters", &d.FormatIndex_DSAudioMPGFilters},
        {"FormatIndex_DSAudioMP3Filters", &d.FormatIndex_DSAudioMP3Filters},
        {"FormatIndex_DSAudioWAVFilters", &d.FormatIndex_DSAudioWAVFilters},
        {"FormatIndex_DSVideoAVIFilters", &d.FormatIndex_DSVideoAVIFilters},
        {"FormatIndex_DSVideoMPGFilters", &d.FormatIndex_DSVideoMPGFilters},
    };
    // A missing key gives 0, the first entry. The numbers are not checked here; legacyFillBox and
    // legacySelect check them against the list when they are used.
    for (const auto& [key, field] : remembered) *field = GlobalIni_ReadInteger(s, QLatin1String(key), 0);

    TWaveMixer* mixer = legacyMixer();
    if (mixer) SpeedButton_Audio_ProjectSettings_Infos->setText(mixer->GetCurrentOutputFormatDescription());
    // Shows the mode noted in FMerker_AudioChannelMixingMode, which then serves as the default
    // when the ini file has none further down.
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(std::clamp(FMerker_AudioChannelMixingMode, 0, 2));

    MouseUpDownEdit_ASF_Video_Quality->setText(
        GlobalIni_ReadString(s, QStringLiteral("Video_Used_ASF_Quality"), QStringLiteral("100")));
    MouseUpDownEdit_ASF_Video_Bitrate->setText(
        GlobalIni_ReadString(s, QStringLiteral("Video_Used_ASF_Bitrate"), QStringLiteral("3000")));
    MouseUpDownEdit_AMVideoCompression_Quality->setText(
        GlobalIni_ReadString(s, QStringLiteral("AMVideoCompression_Quality"), QStringLiteral("-1")));
    MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(
        GlobalIni_ReadString(s, QStringLiteral("AMVideoCompression_KeyframeInterval"), QStringLiteral("-1")));

    // Video size list: the output's size first, then the presets.
    const QSize client = parentWidget() ? parentWidget()->size() : QSize(1280, 720);
    ComboBox_VideoSize->addItem(QStringLiteral("%1x%2 (actual)").arg(client.width()).arg(client.height()));
    for (const char* p : {"128x96", "256x192", "320x240", "512x384", "640x480 (480p)", "720x576 (576p)", "800x600",
                          "1024x768", "1280x720 (720p)", "1280x960", "1440x1080", "1920x1080 (1080p)"})
        ComboBox_VideoSize->addItem(QLatin1String(p));
    ComboBox_VideoSize->setCurrentIndex(0);
    QString size = GlobalIni_ReadString(s, QStringLiteral("VideoSize"), ComboBox_VideoSize->itemText(0)).toLower();
    // A stored text without an x cannot be a size and is replaced by the output's own.
    if (!size.contains(QLatin1Char('x'))) size = QStringLiteral("%1x%2").arg(client.width()).arg(client.height());
    ComboBox_VideoSize->setCurrentText(size);

    QString name = GlobalIni_ReadString(s, QStringLiteral("FileName"), QString());
    if (name.isEmpty()) name = QDir(Path_Export).filePath(QStringLiteral("untitled mirevo Video.avi"));
    Edit_AVI_Filename->setText(name);

    CheckBox_IncludeVideo->setChecked(GlobalIni_ReadBool(s, QStringLiteral("Video_Included"), true));
    // AssignVideoSize below asks VideoIncluded before Button_Teqnique_Click has set the Tag for
    // the technique. Without a value here it would skip writing the aligned size into the box.
    CheckBox_IncludeVideo->setProperty("Tag", CheckBox_IncludeVideo->isChecked() ? 1 : 0);
    CheckBox_AlignVideoSize->setChecked(GlobalIni_ReadBool(s, QStringLiteral("VideoAlignSize"), true));
    // The default index 3 is the entry 16, and -1 leaves the box without a selection, which means
    // an alignment of 1.
    ComboBox_SizeAlignValue->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("VideoAlignValue_Index"), 3), -1, 4));
    // Held in the same range as LegacyExportFrameRate, so a stored 0 cannot lead to a division by
    // zero.
    FVideoFPS = std::clamp(GlobalIni_ReadFloat(s, QStringLiteral("FPS"), 30.0), 0.01, 100.0);
    MouseUpDownEdit_Framerate->setText(QString::number(FVideoFPS, 'f', 2));

    const char* options[6] = {"VideoCompressOptions_fccHandler", "VideoCompressOptions_dwKeyFrameEvery",
                              "VideoCompressOptions_dwQuality",  "VideoCompressOptions_dwBytesPerSecond",
                              "VideoCompressOptions_dwFlags",    "VideoCompressOptions_dwInterleaveEvery"};
    // The first value decides whether the rest counts: with a handler of 0 the other five stay 0,
    // and WriteSettings keeps the same rule.
    VideoCompressOptions.fill(0);
    VideoCompressOptions[0] = GlobalIni_ReadInteger(s, QLatin1String(options[0]), 0);
    if (VideoCompressOptions[0] != 0)
        for (int i = 1; i < 6; ++i)
            VideoCompressOptions[size_t(i)] = GlobalIni_ReadInteger(s, QLatin1String(options[i]), 0);

    CheckBox_IncludeAudio->setChecked(GlobalIni_ReadBool(s, QStringLiteral("Audio_Included"), true));
    AVIAudioCompressorPreset = GlobalIni_ReadString(s, QStringLiteral("AudioCompressor_PresetName"), QString());
    // The defaults come from the mixer, so a first opening shows the buffer and rate in use;
    // without a mixer they are 96 ms and 48000 Hz.
    MouseUpDownEdit_AudioBufferSize->setText(QString::number(
        GlobalIni_ReadInteger(s, QStringLiteral("Audio_BuffersizeMS"), mixer ? mixer->BlockSizeMS() : 96)));
    MouseUpDownEdit_Audio_Samplerate->setText(GlobalIni_ReadString(
        s, QStringLiteral("Audio_Samplerate"), QString::number(mixer ? mixer->SampleRate() : 48000)));
    ComboBox_Audio_ChannelDownMixingMode->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("Audio_ChannelDownMixingMode"),
                                         std::max(0, ComboBox_Audio_ChannelDownMixingMode->currentIndex())),
                   0, 1));
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("Audio_ChannelMixingMode"),
                                         ComboBox_Audio_ChannelMixingMode->currentIndex()),
                   0, 2));
    ComboBox_Audio_SampleFormat->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(s, QStringLiteral("Audio_SampleFormat"),
                                         std::max(0, ComboBox_Audio_SampleFormat->currentIndex())),
                   0, 1));
    CheckBox_AdjustAudioSettings->setChecked(GlobalIni_ReadBool(s, QStringLiteral("Audio_AdjustSettings"), false));
    // Sets WaveFormatEx_Used and fills the Windows Media lists without changing the mixer. It must
    // come after the audio controls are restored, because it reads them.
    PrepareAudioFormat();

    for (QToolButton* b : Button_Teqnique) b->setEnabled(true);
    // Runs after size, alignment and video choice are restored. It also stops a running playback
    // and moves the frame source to the start of the area.
    AssignVideoSize();
    // Without a stored value the window opens on 1, the AVI (2.0) row. A number outside 0 to 5
    // selects ltDS_WAV.
    int technique = GlobalIni_ReadInteger(s, QStringLiteral("Teqnique"), 1);
    if (technique < 0 || technique > 5) technique = ltDS_WAV;
    // setChecked does not emit idClicked, so the technique's handler is called directly.
    Button_Teqnique[size_t(technique)]->setChecked(true);
    Button_Teqnique_Click();

    // Restored only now because Button_Teqnique_Click has just filled the configuration lists. An
    // index that no longer fits is dropped, and the selection made there stays.
    const int audioConfig = GlobalIni_ReadInteger(s, QStringLiteral("AudioStreamConfigIndex"), -1);
    const int videoConfig = GlobalIni_ReadInteger(s, QStringLiteral("VideoStreamConfigIndex"), -1);
    if (audioConfig >= 0 && audioConfig < ComboBox_DS_AudioStreamConfig->count())
        ComboBox_DS_AudioStreamConfig->setCurrentIndex(audioConfig);
    if (videoConfig >= 0 && videoConfig < ComboBox_DS_VideoStreamConfig->count())
        ComboBox_DS_VideoStreamConfig->setCurrentIndex(videoConfig);
    CheckBox_IncludeExcludeVideoAudioClick();
    Informations(QStringLiteral("Ready..."));
}

// With no button checked the group answers -1, which is taken as ltDS_AVI.
TLegacyTechnique TForm_TrackbounceToAVI_DLG::Technique() const {
    const int id = TechniqueGroup->checkedId();
    return id < 0 ? ltDS_AVI : TLegacyTechnique(id);
}

// Both the operator's tick and the Tag are needed. The Tag says whether the technique can carry
// video, so an audio technique switches video off without losing the tick, and it returns with the
// next video technique.
bool TForm_TrackbounceToAVI_DLG::VideoIncluded() const {
    return CheckBox_IncludeVideo->isChecked() && CheckBox_IncludeVideo->property("Tag").toInt() != 0;
}

// Switches the window to the checked technique. The order counts: panels are shown or hidden
// first, then the encoder lists are filled, then muxer and file sink enable or disable the boxes.
// The configuration lists and the compression panel come after that, since they read which panels
// are hidden and which boxes are enabled.
void TForm_TrackbounceToAVI_DLG::Button_Teqnique_Click() {
    // The streaming source was prepared for the former technique's encoders.
    // UpdateStreamConfigList makes a new one as soon as an encoder needs it.
    FStreamingSource.reset();
    FHeldAudioEncoder.clear();
    FHeldVideoEncoder.clear();
    Informations(QStringLiteral("CompleteClearGraph..."));
    Informations(QStringLiteral("CompleteClearGraph...OK"));
    const TLegacyTechnique t = Technique();
    GroupBox_MPG_FileSinkFilter->setVisible(t == ltDS_MPG);
    Panel_DS_Audio_Codec->setVisible(t == ltDS_AVI || t == ltDS_MPG || t == ltDS_MP3 || t == ltDS_WAV);
    Panel_DS_Video_Codec->setVisible(t == ltDS_AVI || t == ltDS_MPG);
    Panel_ASF_Video_Settings->setVisible(t == ltDS_WMV);
    Panel_ASF_Audio_Settings->setVisible(t == ltDS_WMV || t == ltDS_WMA);
    const bool audioOnly = t == ltDS_WMA || t == ltDS_MP3 || t == ltDS_WAV;
    CheckBox_IncludeVideo->setEnabled(!audioOnly);
    // Must be set before the next call, which reads it through VideoIncluded.
    CheckBox_IncludeVideo->setProperty("Tag", audioOnly ? 0 : 1);
    CheckBox_IncludeExcludeVideoAudioClick();
    ApplyCodecLists();
    // For techniques other than MPG both handlers enable everything again, which undoes what an
    // MPG muxer or sink had disabled.
    ComboBox_MuxerListChange();
    ComboBox_FileSinkFilterlistChange();
    UpdateStreamConfigList(true);
    UpdateStreamConfigList(false);
    UpdateVideoCompressionPanel();
    AdjustFileExtension();
}

// Gives the encoder boxes the technique's own list and its own remembered entry, so switching from
// AVI to MPG and back returns to the former AVI encoder. The WAV and MP3 techniques leave the
// video box alone because its panel is hidden, and techniques without these panels change nothing.
void TForm_TrackbounceToAVI_DLG::ApplyCodecLists() {
    if (!FDialog) return;
    TTrackbounceToAVIDialog& d = *FDialog;
    switch (Technique()) {
        case ltDS_AVI:
            legacyFillBox(ComboBox_DS_AudioCodec, d.Lists.DSAudio, d.ItemIndex_DSAudioAVIFilters);
            legacyFillBox(ComboBox_DS_VideoCodec, d.Lists.DSVideo, d.ItemIndex_DSVideoAVIFilters);
            break;
        case ltDS_MPG:
            legacyFillBox(ComboBox_DS_AudioCodec, d.Lists.DSAudioMPG, d.ItemIndex_DSAudioMPGFilters);
            legacyFillBox(ComboBox_DS_VideoCodec, d.Lists.DSVideoMPG, d.ItemIndex_DSVideoMPGFilters);
            break;
        case ltDS_WAV:
            legacyFillBox(ComboBox_DS_AudioCodec, d.Lists.DSAudioWAV, d.ItemIndex_DSAudioWAVFilters);
            break;
        case ltDS_MP3:
            legacyFillBox(ComboBox_DS_AudioCodec, d.Lists.DSAudioMP3, d.ItemIndex_DSAudioMP3Filters);
            break;
        default:
            break;
    }
}

// Shows the settings of what is included and hides the rest. It reads the controls anew each time
// and changes no choice, so it may be called whenever one of them has changed.
void TForm_TrackbounceToAVI_DLG::CheckBox_IncludeExcludeVideoAudioClick() {
    const bool video = VideoIncluded();
    const bool audio = CheckBox_IncludeAudio->isChecked();
    for (QWidget* w : {Panel_VideoSettings, static_cast<QWidget*>(CheckBox_Preview),
                       static_cast<QWidget*>(CheckBox_StretchToExtents),
                       static_cast<QWidget*>(CheckBox_PreferBackbuffer), static_cast<QWidget*>(CheckBox_ContentOnly)})
        w->setVisible(video);
    for (QWidget* w :
         {Panel_AudioSettings, static_cast<QWidget*>(CheckBox_AdjustAudioSettings),
          static_cast<QWidget*>(Label_AudioBuffer), static_cast<QWidget*>(MouseUpDownEdit_AudioBufferSize),
          static_cast<QWidget*>(ComboBox_AudioBufferSize_Presets), static_cast<QWidget*>(Label_AudioBufferMS)})
        w->setVisible(audio);
    // The down-mix panel lies inside the audio panel, so with audio switched off it stays out of
    // sight whatever is set here.
    Panel_Audio_DownmixSettings->setVisible(CheckBox_AdjustAudioSettings->isChecked());
    // An export needs at least one of the two streams, and a second one cannot be started while
    // one is running.
    Button_OK->setEnabled(!FIsProcessing && (video || audio));
}

// Gives the file name the technique's extension: with WMV "clip.avi" becomes "clip.wmv" and "clip"
// becomes "clip.wmv". The comparison ignores case, so "CLIP.WMV" stays as typed, and an empty name
// stays empty.
void TForm_TrackbounceToAVI_DLG::AdjustFileExtension() {
    const QString ext = QLatin1String(cLegacyTechniques[Technique()].Extension);
    QString name = Edit_AVI_Filename->text();
    const QFileInfo info(name);
    if (name.isEmpty() || info.suffix().compare(ext.mid(1), Qt::CaseInsensitive) == 0) return;
    // The extra character is the dot, which suffix() does not include.
    if (!info.suffix().isEmpty()) name.chop(info.suffix().size() + 1);
    Edit_AVI_Filename->setText(name + ext);
}

// ---------------------------------------------------------------------------
// Encoders, stream configurations, muxer and file sink
// ---------------------------------------------------------------------------

QString TForm_TrackbounceToAVI_DLG::SelectedFactory(QComboBox* Box) const {
    // An empty text means that nothing is selected; callers test for it before asking about the
    // element.
    return Box->currentIndex() < 0 ? QString() : Box->currentData().toString();
}

// The technique's remembered encoder and stream configuration indexes (null
// where the technique has none).
struct TForm_TrackbounceToAVI_DLG::TRememberedIndexes {
    // The pointers lead into the dialog object, so a write through them is kept for later windows
    // and reaches the ini file in WriteSettings. They must not be kept beyond the call that asked
    // for them.
    int* AudioCodec = nullptr;
    int* VideoCodec = nullptr;
    int* AudioFormat = nullptr;
    int* VideoFormat = nullptr;
};

// The one place that ties a technique to its four indexes. WAV and MP3 have no video side and
// answer null there; techniques without these encoder boxes, or a form without its dialog object,
// answer four nulls.
TForm_TrackbounceToAVI_DLG::TRememberedIndexes TForm_TrackbounceToAVI_DLG::RememberedIndexes() {
    if (!FDialog) return {};
    TTrackbounceToAVIDialog& d = *FDialog;
    switch (Technique()) {
        case ltDS_AVI:
            return {&d.ItemIndex_DSAudioAVIFilters, &d.ItemIndex_DSVideoAVIFilters, &d.FormatIndex_DSAudioAVIFilters,
                    &d.FormatIndex_DSVideoAVIFilters};
        case ltDS_MPG:
            return {&d.ItemIndex_DSAudioMPGFilters, &d.ItemIndex_DSVideoMPGFilters, &d.FormatIndex_DSAudioMPGFilters,
                    &d.FormatIndex_DSVideoMPGFilters};
        case ltDS_WAV:
            return {&d.ItemIndex_DSAudioWAVFilters, nullptr, &d.FormatIndex_DSAudioWAVFilters, nullptr};
        case ltDS_MP3:
            return {&d.ItemIndex_DSAudioMP3Filters, nullptr, &d.FormatIndex_DSAudioMP3Filters, nullptr};
        default:
            return {};
    }
}

// Null when the technique keeps no such index, so callers test it before reading or writing.
int* TForm_TrackbounceToAVI_DLG::RememberedCodecIndex(bool IsAudio) {
    const TRememberedIndexes r = RememberedIndexes();
    return IsAudio ? r.AudioCodec : r.VideoCodec;
}

int* TForm_TrackbounceToAVI_DLG::RememberedFormatIndex(bool IsAudio) {
    const TRememberedIndexes r = RememberedIndexes();
    return IsAudio ? r.AudioFormat : r.VideoFormat;
}

// Connects the selected encoder and lists the stream formats it offers. The box is emptied first;
// then the streaming source takes the window's current format, the element is looked up, and the
// result is logged. The configuration panel is shown only when the encoder exists and at least one
// format is left, and it is hidden on the other ways out.
void TForm_TrackbounceToAVI_DLG::UpdateStreamConfigList(bool IsAudio) {
    QComboBox* box = IsAudio ? ComboBox_DS_AudioStreamConfig : ComboBox_DS_VideoStreamConfig;
    QWidget* codecPanel = IsAudio ? Panel_DS_Audio_Codec : Panel_DS_Video_Codec;
    QComboBox* codecBox = IsAudio ? ComboBox_DS_AudioCodec : ComboBox_DS_VideoCodec;
    QWidget* configPanel = IsAudio ? Panel_DS_AudioStreamConfig : Panel_DS_VideoStreamConfig;
    {
        // Clearing would report index -1, and while an encoder is held that would replace the
        // remembered format.
        const QSignalBlocker block(box);
        box->clear();
    }
    const QString factory = SelectedFactory(codecBox);
    (IsAudio ? Button_ConfigureAudioEncoder : Button_ConfigureVideoEncoder)->setEnabled(false);
    // isHidden tells the panel's own setting and not whether it can be seen, so the list is also
    // built while the surrounding audio or video panel is switched off. A box disabled by the
    // muxer or sink counts as having no encoder.
    if (codecPanel->isHidden() || !codecBox->isEnabled() || factory.isEmpty()) {
        configPanel->hide();
        return;
    }
    // The source is made for the encoder and takes the window's formats.
    if (!FStreamingSource) FStreamingSource = std::make_unique<DShow::TQMX_mirevoStreamingSourceFilter>();
    DShow::HRESULT hr = FStreamingSource->IsValid() ? DShow::S_OK : DShow::E_FAIL;
    if (DShow::Succeeded(hr)) {
        if (IsAudio) {
            // Refreshes WaveFormatEx_Used, which both the source below and the filter of the
            // formats rely on.
            PrepareAudioFormat();
            bool ok = false;
            const double ms = MouseUpDownEdit_AudioBufferSize->text().toDouble(&ok);
            // The edit is in milliseconds and the source wants seconds: 100 ms are added and the
            // result is at least one second. 96 gives 0.196 and so 1.0, while 2000 gives 2.1.
            // Unreadable text counts as 0.
            FStreamingSource->SetAudioBufferSizeInSeconds(float(std::max(1.0, ((ok ? ms : 0) + 100) / 1000)));
            FStreamingSource->SetAudioFormat(LegacyExportWaveFormat(WaveFormatEx_Used));
        } else {
            FStreamingSource->SetVideoSourceFormat(LegacyD3D9OfDxgi(FSourceSurfaceFormat));
            FStreamingSource->SetVideoRect(FVideoRect);
            // The duration of a frame in units of 100 ns: 25 frames a second give 400000, 30 give
            // 333333.
            FStreamingSource->SetAvgTimePerFrame(std::llround(10000000.0 / FVideoFPS));
        }
        // An empty factory in the answer means that the element is not installed, which is
        // reported as a class that is not registered.
        if (DShow::ElementFactoryInfo(factory).Factory.isEmpty()) hr = DShow::REGDB_E_CLASSNOTREG;
    }
    const QString name = codecBox->currentText().trimmed();
    // Written as unsigned so that a failure shows its usual eight hex digits; success shows 0.
    const QString code = QString::number(uint32_t(hr), 16).toUpper();
    if (DShow::Succeeded(hr)) {
        Informations((IsAudio ? QStringLiteral("Connect audio codec[") : QStringLiteral("Connect video codec[")) +
                     name + QStringLiteral("]:OK (") + code + QLatin1Char(')'));
    } else {
        const QString text = DShow::ErrorText(hr);
        Informations((IsAudio ? QStringLiteral("Connect audio codec[") : QStringLiteral("Connect video codec[")) +
                     name + QStringLiteral("]:ERROR (") + code +
                     (text.isEmpty() ? QStringLiteral(" unknown/no description") : QLatin1Char(' ') + text) +
                     QLatin1Char(')'));
        configPanel->hide();
        return;
    }
    (IsAudio ? FHeldAudioEncoder : FHeldVideoEncoder) = factory;
    (IsAudio ? Button_ConfigureAudioEncoder : Button_ConfigureVideoEncoder)->setEnabled(true);
    // From here on the encoder counts as held, which allows the configuration box to store its
    // choice.
    QStringList configs = LegacyStreamConfigurations(factory);
    // Audio: only the formats that take the exported channels and rate.
    if (IsAudio)
        configs.removeIf([this](const QString& Caps) {
            return !DShow::CapsTakeAudio(Caps, WaveFormatEx_Used.Format.nChannels,
                                         int(WaveFormatEx_Used.Format.nSamplesPerSec));
        });
    // The encoder stays held and configurable; there is merely no format to choose from.
    if (configs.isEmpty()) {
        configPanel->hide();
        return;
    }
    {
        const QSignalBlocker block(box);
        box->addItems(configs);
        // The remembered index counts rows of this filtered list. If it does not fit, the first
        // row stays selected, which addItems gives an empty box. The block keeps the selection
        // from being stored again.
        if (int* remembered = RememberedFormatIndex(IsAudio)) legacySelect(box, *remembered);
    }
    configPanel->show();
}

// Opens the filter configurator on the object behind the selected entry. Encoders, muxer and file
// sink share this path, because legacyFillBox stores the same kind of data in each of their boxes.
void TForm_TrackbounceToAVI_DLG::ShowPropertyPage_CategorizedFilter(QComboBox* Box) {
    if (Box->currentIndex() < 0 || SelectedFactory(Box).isEmpty()) return;
    const QPoint object = Box->currentData(cLegacyObjectRole).toPoint();
    // A negative category or entry means that the factory has no object to open there.
    if (object.x() < 0 || object.y() < 0) return;
    // The filter chooser opens on the encoder's category and entry.
    DShow::TDSFilterEnumerator enumerator(DShow::TDSFilterEnumerator::CategoryCLSID(object.x()));
    TQMX_DShowFilterConfiguration configuration;
    // The category and the filter are set as one change between BeginUpdate and EndUpdate, since
    // the values belong together.
    configuration.BeginUpdate();
    configuration.SetCategoryCLSID(DShow::TDSFilterEnumerator::CategoryCLSID(object.x()));
    configuration.SetCategoryName(DShow::TDSFilterEnumerator::CategoryName(object.x()));
    configuration.SetCategoryIndex(object.x());
    configuration.SetFilterIndex(object.y());
    configuration.SetFilterName(enumerator.FilterName(object.y()));
    configuration.SetFilterCLSID(enumerator.FilterCLSID(object.y()));
    configuration.EndUpdate();
    TForm_ZuzezuvoDLG_DSFilterConfigurator::Execute(&configuration);
}

// Also called by On_Audio_FormatChange without a change of index, to connect the same encoder
// again with the new format. The former encoder is let go first, so it does not count as held if
// the new one fails.
void TForm_TrackbounceToAVI_DLG::ComboBox_DS_AudioCodecChange() {
    FHeldAudioEncoder.clear();
    // While the window is being initialized the index is only being restored, so nothing is
    // stored.
    if (!FIsInitializing)
        if (int* remembered = RememberedCodecIndex(true)) *remembered = ComboBox_DS_AudioCodec->currentIndex();
    UpdateStreamConfigList(true);
}

void TForm_TrackbounceToAVI_DLG::ComboBox_DS_VideoCodecChange() {
    FHeldVideoEncoder.clear();
    if (!FIsInitializing)
        if (int* remembered = RememberedCodecIndex(false)) *remembered = ComboBox_DS_VideoCodec->currentIndex();
    // The configurations and the compression panel both depend on the encoder; the panel is
    // refreshed even when no configuration is found.
    UpdateStreamConfigList(false);
    UpdateVideoCompressionPanel();
}

// Stores the choice for the technique only when an encoder is connected. Without one the box holds
// no formats, and its index would mean nothing.
void TForm_TrackbounceToAVI_DLG::ComboBox_DS_AudioStreamConfigChange() {
    if (FIsInitializing || FHeldAudioEncoder.isEmpty()) return;
    if (int* remembered = RememberedFormatIndex(true)) *remembered = ComboBox_DS_AudioStreamConfig->currentIndex();
}

void TForm_TrackbounceToAVI_DLG::ComboBox_DS_VideoStreamConfigChange() {
    if (FIsInitializing || FHeldVideoEncoder.isEmpty()) return;
    if (int* remembered = RememberedFormatIndex(false)) *remembered = ComboBox_DS_VideoStreamConfig->currentIndex();
}

// Decides whether separate encoders can be chosen. With the MPG technique a muxer of more than one
// sink pad disables the encoder boxes and their panels; with other techniques, or without a muxer,
// they are enabled.
void TForm_TrackbounceToAVI_DLG::ComboBox_MuxerListChange() {
    bool enable = true;
    if (Technique() == ltDS_MPG && ComboBox_MuxerList->currentIndex() >= 0) {
        const QString factory = SelectedFactory(ComboBox_MuxerList);
        // A muxer that takes more than one stream by itself encodes them.
        if (!factory.isEmpty()) enable = DShow::ElementFactoryInfo(factory).SinkPads <= 1;
    }
    for (QWidget* w :
         {static_cast<QWidget*>(ComboBox_DS_AudioCodec), static_cast<QWidget*>(ComboBox_DS_VideoCodec),
          Panel_DS_Audio_Codec, Panel_DS_Video_Codec, Panel_DS_AudioStreamConfig, Panel_DS_VideoStreamConfig})
        w->setEnabled(enable);
}

// Like the muxer's handler, but one level further down the chain, so it can disable the muxer box
// as well. Only a sink with a single pad leaves the choice open: the plain file sink has one input
// and no output, which makes 1.
void TForm_TrackbounceToAVI_DLG::ComboBox_FileSinkFilterlistChange() {
    bool enable = true;
    if (Technique() == ltDS_MPG && ComboBox_FileSinkFilterlist->currentIndex() >= 0) {
        const QString factory = SelectedFactory(ComboBox_FileSinkFilterlist);
        if (!factory.isEmpty()) {
            const DShow::TDSElementFactoryInfo info = DShow::ElementFactoryInfo(factory);
            enable = info.SinkPads + info.SourcePads <= 1;
        }
    }
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_DS_AudioCodec), static_cast<QWidget*>(ComboBox_DS_VideoCodec),
                       Panel_DS_Audio_Codec, Panel_DS_Video_Codec, Panel_DS_AudioStreamConfig,
                       Panel_DS_VideoStreamConfig, static_cast<QWidget*>(ComboBox_MuxerList)})
        w->setEnabled(enable);
    // The loop above has just enabled the encoder boxes, so the muxer must be asked again whether
    // it wants them disabled.
    if (enable) ComboBox_MuxerListChange();
}

// Shows the quality and keyframe settings only for an encoder that has at least one of the two
// properties. A hidden or disabled encoder box counts as no encoder, so this must run after the
// technique and the muxer have set their state.
void TForm_TrackbounceToAVI_DLG::UpdateVideoCompressionPanel() {
    const QString factory = !Panel_DS_Video_Codec->isHidden() && ComboBox_DS_VideoCodec->isEnabled()
                                ? SelectedFactory(ComboBox_DS_VideoCodec)
                                : QString();
    const bool any =
        !factory.isEmpty() && (!LegacyQualityProperty(factory).isEmpty() || !LegacyKeyframeProperty(factory).isEmpty());
    Panel_AMVideoCompression->setVisible(any);
    if (any) {
        // The panel may be shown for just one of the properties, so each default button follows
        // its own.
        Button_AMVideoCompression_Default_Quality->setEnabled(!LegacyQualityProperty(factory).isEmpty());
        Button_AMVideoCompression_Default_Keyframerate->setEnabled(!LegacyKeyframeProperty(factory).isEmpty());
    }
}

// Puts the encoder's own default into the quality or the keyframe edit. Nothing changes when the
// encoder lacks the property or its default cannot be read.
void TForm_TrackbounceToAVI_DLG::DefaultVideoCompression(bool Quality) {
    const QString factory = SelectedFactory(ComboBox_DS_VideoCodec);
    const QString property = Quality ? LegacyQualityProperty(factory) : LegacyKeyframeProperty(factory);
    double value = 0;
    if (property.isEmpty() || !DShow::ElementPropertyDefault(factory, property, value)) return;
    if (Quality) {
        // The default as the percentage it stands for in the property's range.
        const double percent = LegacyQualityPercentOfDefault(factory, property);
        // Three decimals are written and the needless ones cut: "75.000" becomes "75" and "33.330"
        // becomes "33.33". The test for the point ends the loop in time, so "100.000" keeps the
        // zeros of 100.
        QString text = QString::number(percent, 'f', 3);
        while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
        // A default of 0 percent or less is shown as -1.
        MouseUpDownEdit_AMVideoCompression_Quality->setText(percent > 0 ? text : QStringLiteral("-1"));
    } else
        MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(QString::number(std::llround(value)));
}

// Rebuilds the Windows Media lists for the present channel count, because the offered entries
// depend on it.
void TForm_TrackbounceToAVI_DLG::UpdateWMCodecLists() {
    if (!FDialog) return;
    // Read before the boxes are refilled. The operator's choice is kept by index; the ini value
    // counts only while a box has no selection, as at the first call.
    const int audioIndex = ComboBox_ASF_Audio_Codec->currentIndex();
    const int videoIndex = ComboBox_ASF_Video_Codec->currentIndex();
    FDialog->Lists.BuildWMLists(WaveFormatEx_Used.Format.nChannels);
    legacyFillBox(ComboBox_ASF_Audio_Codec, FDialog->Lists.WMAudio,
                  audioIndex >= 0 ? audioIndex
                                  : GlobalIni_ReadInteger(cLegacySection, QStringLiteral("Audio_Used_ASF_Codec"), 0));
    legacyFillBox(ComboBox_ASF_Video_Codec, FDialog->Lists.WMVideo,
                  videoIndex >= 0 ? videoIndex
                                  : GlobalIni_ReadInteger(cLegacySection, QStringLiteral("Video_Used_ASF_Codec"), 0));
}

// ---------------------------------------------------------------------------
// Video size, frame rate and audio format
// ---------------------------------------------------------------------------

void TForm_TrackbounceToAVI_DLG::AssignVideoSize() {
    // The flag keeps the steps below from entering again through an edit's signal;
    // Button_Browse_AVI_FilenameClick reads it too, so no file dialog opens in the middle of a
    // change.
    if (FAssignVideoSize_Rekursion) return;
    FAssignVideoSize_Rekursion = true;
    const auto done = qScopeGuard([this] { FAssignVideoSize_Rekursion = false; });
    // Refreshes the area first, because the start position is used a few lines below.
    UpdateAreaFromTimeline();
    if (TGlobalMediaManager* manager = GlobalMediaManager)
        if (manager->Status() == msPlaying) manager->SetStatus(msStopped);
    // Puts the frame source at the start of the area, so that it stands on the first frame to be
    // exported.
    if (FSource) FSource->SetPlayPosition(FPosition_Start);
    const QSize client = parentWidget() ? parentWidget()->size() : QSize(1280, 720);
    const QSize size = LegacyExportVideoSize(ComboBox_VideoSize->currentText(), CheckBox_AlignVideoSize->isChecked(),
                                             ComboBox_SizeAlignValue->currentIndex(), client);
    // The rectangle is kept even when video is switched off, so it is valid as soon as video is
    // included again. Only the text and the streaming source are left alone then.
    FVideoRect = QRect(0, 0, size.width(), size.height());
    if (!VideoIncluded()) return;
    // Writes the size back after alignment, so the box shows what will be used; a suffix such as
    // "(actual)" disappears here.
    ComboBox_VideoSize->setCurrentText(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    if (FStreamingSource) FStreamingSource->SetVideoRect(FVideoRect);
}

// The edit is rewritten in each case: "30" becomes "30.00", and unreadable text is replaced by the
// rate still in force. The streaming source is told only when the rate has really changed.
void TForm_TrackbounceToAVI_DLG::MouseUpDownEdit_FramerateChange() {
    if (FIsInitializing) return;
    const double v = LegacyExportFrameRate(MouseUpDownEdit_Framerate->text(), FVideoFPS);
    if (v != FVideoFPS) {
        FVideoFPS = v;
        if (FStreamingSource) FStreamingSource->SetAvgTimePerFrame(std::llround(10000000.0 / FVideoFPS));
    }
    MouseUpDownEdit_Framerate->setText(QString::number(FVideoFPS, 'f', 2));
}

// Works out WaveFormatEx_Used, the format the export takes its audio in. Without ApplyToMixer it
// only reads what the mixer has now; with it the window's buffer, sample format and rate are put
// into the mixer first, so that the format read afterwards already includes them.
void TForm_TrackbounceToAVI_DLG::PrepareAudioFormat(bool ApplyToMixer) {
    TWaveMixer* mixer = legacyMixer();
    FAudioWaveFormatExtensible mixerFormat{};
    const bool adjust = CheckBox_AdjustAudioSettings->isChecked();
    if (mixer && ApplyToMixer) {
        // The mixer takes the window's buffer, sample format and rate ("Set"),
        // else keeps the project's (a run starts with them and gives them
        // back at its end).
        const TWaveMixerSettings project = mixer->GetSettings();
        // The mixer is stopped before its buffer and format are changed.
        mixer->SetStatus(msStopped);
        bool ok = false;
        const int ms = MouseUpDownEdit_AudioBufferSize->text().trimmed().toInt(&ok);
        // The value is read back from the mixer afterwards, so the edit shows the buffer size the
        // mixer reports and not the text typed.
        mixer->SetBlockSizeMS(ok ? ms : mixer->BlockSizeMS());
        MouseUpDownEdit_AudioBufferSize->setText(QString::number(mixer->BlockSizeMS()));
        // Only row 1 of the box together with the adjust switch asks for 16 bit integers; in other
        // cases the project's sample format stays.
        mixer->SetBitsPerSampleFormat(
            adjust && ComboBox_Audio_SampleFormat->currentIndex() == 1 ? abps16bitInt : project.BitsPerSampleFormat);
        // Without the adjust switch the project's rate is used. With it the typed rate counts if
        // it is a positive number, and the mixer's present one otherwise.
        int rate = project.SampleRate;
        if (adjust) {
            const int typed = MouseUpDownEdit_Audio_Samplerate->text().trimmed().toInt(&ok);
            rate = ok && typed > 0 ? typed : mixer->SampleRate();
        }
        if (rate > 0 && rate != mixer->SampleRate()) mixer->SetSampleRate(rate);
        MouseUpDownEdit_Audio_Samplerate->setText(QString::number(mixer->SampleRate()));
        mixer->SetStatus(msStopped);
    }
    if (mixer) {
        mixerFormat = mixer->WaveFormatEx();
    } else {
        // Without a mixer, 16 bit PCM in stereo at 48000 Hz is assumed: 2 channels of 2 bytes make
        // a frame of 4 bytes, and 48000 of them 192000 bytes a second. The fields must stay
        // consistent with each other.
        mixerFormat.Format.wFormatTag = 1;
        mixerFormat.Format.nChannels = 2;
        mixerFormat.Format.nSamplesPerSec = 48000;
        mixerFormat.Format.wBitsPerSample = 16;
        mixerFormat.Format.nBlockAlign = 4;
        mixerFormat.Format.nAvgBytesPerSec = 192000;
    }
    WaveFormatEx_Used =
        AVExportUsedWaveFormat(mixerFormat, adjust && ComboBox_Audio_ChannelDownMixingMode->currentIndex() == 1);
    Label_Audio_Infos->setText(QStringLiteral("%1 Hz, %2 channels, %3 bit")
                                   .arg(WaveFormatEx_Used.Format.nSamplesPerSec)
                                   .arg(WaveFormatEx_Used.Format.nChannels)
                                   .arg(WaveFormatEx_Used.Format.wBitsPerSample));
    // Comes last because the lists are built from the channel count just found.
    UpdateWMCodecLists();
}

// Carries a changed audio setting through the window: the format first, then the encoder, whose
// configurations are filtered by the new channels and rate, and last the state of the stereo
// button.
void TForm_TrackbounceToAVI_DLG::On_Audio_FormatChange() {
    // The steps below write to controls whose signals can lead back here; the flag ends such a
    // second round at once.
    if (FAudioFormatRekursion) return;
    FAudioFormatRekursion = true;
    const auto done = qScopeGuard([this] { FAudioFormatRekursion = false; });
    PrepareAudioFormat();
    ComboBox_DS_AudioCodecChange();
    SpeedButton_Audio_SetStereoDownmixing->setChecked(StereoDownmixChosen());
}

// Applies the stereo down-mix choice, then shows the panels to match and recomputes the format.
// The last call is made in any case, so the button's pressed state is set right even when no box
// has changed its index.
void TForm_TrackbounceToAVI_DLG::SpeedButton_Audio_SetStereoDownmixingClick() {
    ChooseStereoDownmix();
    CheckBox_IncludeExcludeVideoAudioClick();
    On_Audio_FormatChange();
}

// ---------------------------------------------------------------------------
// Area, file name, closing
// ---------------------------------------------------------------------------

void TForm_TrackbounceToAVI_DLG::Button_Browse_AVI_FilenameClick() {
    // The file name is left alone during a run and while a size change is in progress.
    if (FIsProcessing || FAssignVideoSize_Rekursion) return;
    OpenDialog_AVI_Filename->Filter = LegacyBrowseFilter(Technique());
    // The dialog starts from the name in the edit, and the edit changes only when the operator
    // confirms.
    OpenDialog_AVI_Filename->FileName = Edit_AVI_Filename->text();
    if (OpenDialog_AVI_Filename->Execute(this)) Edit_AVI_Filename->setText(OpenDialog_AVI_Filename->FileName);
}

// Closes the window when idle. During a run it only asks, and a yes sets FUserBreak; nothing is
// stopped here and the window stays open.
void TForm_TrackbounceToAVI_DLG::Button_CANCELClick() {
    if (!FIsProcessing) {
        close();
        return;
    }
    FUserBreak =
        CallOr(WindowLayerServices().MessageBox, int(mrNo), QStringLiteral("Do you want to cancel the trackbouncing?"),
               QStringLiteral("You pressed the Cancel button"), MB_YESNO | MB_ICONQUESTION,
               MessageBoxTimeOutMS) == mrYes;
}

// The counterpart of InitializeForm: each key written here is read there. An index of -1 from an
// empty box is stored as it is and is brought back into range when the boxes are filled again.
void TForm_TrackbounceToAVI_DLG::WriteSettings() {
    const QString& s = cLegacySection;
    GlobalIni_WriteString(s, QStringLiteral("FileName"), Edit_AVI_Filename->text());
    GlobalIni_WriteInteger(s, QStringLiteral("Teqnique"), int(Technique()));
    GlobalIni_WriteInteger(s, QStringLiteral("SourceSurfaceFormat"), ComboBox_SourceFormat->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("FileSinkIndex"), ComboBox_FileSinkFilterlist->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("MuxerIndex"), ComboBox_MuxerList->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("Audio_Used_DS_Codec"), ComboBox_DS_AudioCodec->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("Video_Used_DS_Codec"), ComboBox_DS_VideoCodec->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("Audio_Used_ASF_Codec"), ComboBox_ASF_Audio_Codec->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("Video_Used_ASF_Codec"), ComboBox_ASF_Video_Codec->currentIndex());
    // The technique's indexes live in the dialog object, so they can be stored only while the form
    // still has it; Closing takes it away.
    if (FDialog) {
        const TTrackbounceToAVIDialog& d = *FDialog;
        const std::pair<const char*, int> remembered[] = {
            {"Video_Used_AVI_Codec", d.ItemIndex_DSVideoAVIFilters},
            {"Video_Used_MPG_Codec", d.ItemIndex_DSVideoMPGFilters},
            {"Audio_Used_AVI_Codec", d.ItemIndex_DSAudioAVIFilters},
            {"Audio_Used_MPG_Codec", d.ItemIndex_DSAudioMPGFilters},
            {"Audio_Used_MP3_Codec", d.ItemIndex_DSAudioMP3Filters},
            {"Audio_Used_WAV_Codec", d.ItemIndex_DSAudioWAVFilters},
            {"FormatIndex_DSAudioAVIFilters", d.FormatIndex_DSAudioAVIFilters},
            {"FormatIndex_DSAudioMPGFilters", d.FormatIndex_DSAudioMPGFilters},
            {"FormatIndex_DSAudioMP3Filters", d.FormatIndex_DSAudioMP3Filters},
            {"FormatIndex_DSAudioWAVFilters", d.FormatIndex_DSAudioWAVFilters},
            {"FormatIndex_DSVideoAVIFilters", d.FormatIndex_DSVideoAVIFilters},
            {"FormatIndex_DSVideoMPGFilters", d.FormatIndex_DSVideoMPGFilters},
        };
        for (const auto& [key, value] : remembered) GlobalIni_WriteInteger(s, QLatin1String(key), value);
    }
    GlobalIni_WriteString(s, QStringLiteral("Video_Used_ASF_Quality"), MouseUpDownEdit_ASF_Video_Quality->text());
    GlobalIni_WriteString(s, QStringLiteral("Video_Used_ASF_Bitrate"), MouseUpDownEdit_ASF_Video_Bitrate->text());
    GlobalIni_WriteString(s, QStringLiteral("AMVideoCompression_Quality"),
                          MouseUpDownEdit_AMVideoCompression_Quality->text());
    GlobalIni_WriteString(s, QStringLiteral("AMVideoCompression_KeyframeInterval"),
                          MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text());
    GlobalIni_WriteInteger(s, QStringLiteral("AudioStreamConfigIndex"), ComboBox_DS_AudioStreamConfig->currentIndex());
    GlobalIni_WriteInteger(s, QStringLiteral("VideoStreamConfigIndex"), ComboBox_DS_VideoStreamConfig->currentIndex());
    // Stores the tick itself and not VideoIncluded, so closing the window on an audio technique
    // does not switch video off for the next time.
    GlobalIni_WriteBool(s, QStringLiteral("Video_Included"), CheckBox_IncludeVideo->isChecked());
    WriteVideoSizeSettings(s);
    // Without a handler the other options mean nothing and are stored as 0, so stale values do not
    // come back with a later handler.
    if (VideoCompressOptions[0] == 0) VideoCompressOptions.fill(0);
    const char* options[6] = {"VideoCompressOptions_fccHandler", "VideoCompressOptions_dwKeyFrameEvery",
                              "VideoCompressOptions_dwQuality",  "VideoCompressOptions_dwBytesPerSecond",
                              "VideoCompressOptions_dwFlags",    "VideoCompressOptions_dwInterleaveEvery"};
    for (int i = 0; i < 6; ++i) GlobalIni_WriteInteger(s, QLatin1String(options[i]), VideoCompressOptions[size_t(i)]);
    GlobalIni_WriteBool(s, QStringLiteral("Audio_Included"), CheckBox_IncludeAudio->isChecked());
    GlobalIni_WriteString(s, QStringLiteral("AudioCompressor_PresetName"), AVIAudioCompressorPreset);
    // Text that is no number is stored as 0.
    GlobalIni_WriteInteger(s, QStringLiteral("Audio_BuffersizeMS"), MouseUpDownEdit_AudioBufferSize->text().toInt());
    GlobalIni_WriteString(s, QStringLiteral("Audio_Samplerate"), MouseUpDownEdit_Audio_Samplerate->text());
    WriteAudioFormatSettings(s);
}

// Called when the window closes. The play position is moved to 0 and back, so the manager gets a
// change of position and ends where it was.
void TForm_TrackbounceToAVI_DLG::Closing(TGlobalMediaManager* Manager) {
    if (Manager) {
        // Every device updates at the position it had.
        const int64_t position = Manager->PlayPosition();
        Manager->SetPlayPosition(0);
        Manager->SetPlayPosition(position);
    }
    // A new window may open while this one goes.
    if (FDialog) {
        // The pointer is cleared after the notice, because the form may be destroyed later than
        // this. The destructor would otherwise report again, perhaps when the dialog object
        // already holds a new form.
        FDialog->FormGone();
        FDialog = nullptr;
    }
}

void TForm_TrackbounceToAVI_DLG::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    // The project's audio settings are edited in another window, so their description is read
    // again when this one becomes active. Losing the activation is ignored.
    if (Event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    if (TWaveMixer* mixer = legacyMixer())
        SpeedButton_Audio_ProjectSettings_Infos->setText(mixer->GetCurrentOutputFormatDescription());
}

// ---------------------------------------------------------------------------
// The dialog object
// ---------------------------------------------------------------------------

bool TTrackbounceToAVIDialog::Execute(TMehrSpurControl* Control, QWidget* Owner) {
    // Only one window is open for each dialog object; a further call is refused until FormGone has
    // been reported. Without a project there is nothing to export either.
    if (FForm) return false;
    if (!Control || !Control->MehrSpurProjektPtr()) return false;
    // The program's own elements are offered to the media library.
    DShow::TQMX_DS_DestFilter::Register();
    DShow::TQMX_mirevoStreamingSourceFilter::Register();
    // The form gets its own frame source and is not modal: this method returns while the window is
    // still open.
    FForm = new TForm_TrackbounceToAVI_DLG(Control, CreateAVExportFrameSource(), Owner);
    FForm->setWindowFlag(Qt::Window, true);
    // Set before the window is shown, so that a form destroyed early still reports to this object.
    FForm->FDialog = this;
    FForm->show();
    // Runs on the visible window, so its messages about the element scan go into a list that is
    // already shown.
    FForm->InitializeForm(this);
    FForm->activateWindow();
    // True says that the window was opened, not that anything has been exported.
    return true;
}
