/*
 * Builds the common widgets of an audio/video export dialog and carries the state around an export
 * run. The Build methods create groups, edits and buttons and hand back layouts for the caller to
 * place; the list filling, settings and run methods then work on those widgets through member
 * pointers, so the widgets have to be built first. BeginRunState and EndRunState bracket a run,
 * and FIsProcessing between them turns a close request into a break request. The constructor
 * remembers the timeline area and the mixer's channel mode, which RestoreArea and
 * RestoreChannelMixingMode write back.
 */
#include "export/Export_AVExportForm.h"

#include "audio/WaveMixer.h"
#include "export/Export_ControlMakers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/FileFieldExplorer.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "foundation/forms/SendInputHelper.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

// Loads the global pointer afresh on each call and may answer null, so every caller tests the
// result before using it.
TWaveMixer* formMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

}  // namespace

// Takes over the frame source; the caller's unique_ptr is empty afterwards. Control may be null,
// in which case no area is remembered.
TAVExportForm::TAVExportForm(TMehrSpurControl* Control, std::unique_ptr<IAVExportFrameSource> Source, QWidget* AOwner,
                             const char* ObjectName, const QString& InfoSource)
    : QDialog(AOwner), FControl(Control), FSource(std::move(Source)), FInfoSource(InfoSource) {
    // Counts for the object's whole lifetime, not just while it is visible: the destructor takes
    // it back, and after a close that runs only once deleteLater is carried out.
    ModalDialogCounter.fetch_add(1);
    setObjectName(QLatin1String(ObjectName));
    setWindowTitle(QStringLiteral("Audio / Video export..."));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (TWaveMixer* mixer = formMixer())
        FMerker_AudioChannelMixingMode = int(mixer->AudioChannelModeForWavePlayerNr(0));
    // The area has to be read before the user can change it through this form, because RestoreArea
    // compares against these two values.
    if (FControl) {
        FMerker_AreaStart = FControl->AreaStart();
        FMerker_AreaStop = FControl->AreaStop();
    }
}

TAVExportForm::~TAVExportForm() { ModalDialogCounter.fetch_sub(1); }

void TAVExportForm::AddToInformations(const QString& Text, bool Clear) {
    ExportAddToInformations(ListBox_EscapeInfo, FLastInfoText, Text, Clear, FInfoSource);
}

// Bundles the three edit pointers anew for each call, so it gives usable edits only after
// BuildAreaGroup has run.
TExportAreaEdits TAVExportForm::AreaEdits() const {
    return {MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length};
}

void TAVExportForm::UpdateAreaFromTimeline() {
    AreaEdits().FromTimeline(FControl, FPosition_Start, FPosition_Stop, FPosition_Duration);
}

// Passes a change in one of the area edits on to the timeline. It does nothing while
// FAssignVideoSize_Rekursion is set, so edits changed during such an assignment do not write back.
void TAVExportForm::AreaEdited(QLineEdit* Edit) {
    if (!FControl || FAssignVideoSize_Rekursion) return;
    AreaEdits().Edited(FControl, Edit);
}

QString TAVExportForm::TimeText(int64_t Position) const { return ExportTimeText(Position); }

bool TAVExportForm::AskOverwrite(const QString& FileName) { return AVExportAskOverwrite(FileName); }

// QDialog answers ESC by rejecting the dialog. The key is swallowed here because ESC is the key
// that breaks a run; all other keys, Enter included, keep their QDialog behaviour.
void TAVExportForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// Form parts
// ---------------------------------------------------------------------------

QHBoxLayout* TAVExportForm::BuildFileGroup(QGroupBox*& Group, const char* GroupName, QLineEdit*& Edit,
                                           const char* EditName) {
    Group = ExportNamed(new QGroupBox(QStringLiteral("Filename"), this), GroupName);
    auto* row = new QHBoxLayout(Group);
    Edit = ExportEdit(EditName, Group, QStringLiteral("initializing..."));
    ShowFileInExplorerOnDoubleClick(Edit);
    row->addWidget(Edit, 1);
    return row;
}

// GroupBox_VideoSettings is handed on as the place for these check boxes, so it has to be made
// before this call.
void TAVExportForm::BuildVideoSwitches() {
    CheckBox_IncludeVideo = ExportCheck(QStringLiteral("ON"), "CheckBox_IncludeVideo", GroupBox_VideoSettings,
                                        QStringLiteral("Include Video-data to file"));
    ExportVideoOutputChecks(GroupBox_VideoSettings, CheckBox_Preview, CheckBox_StretchToExtents,
                            CheckBox_PreferBackbuffer, CheckBox_ContentOnly);
}

void TAVExportForm::BuildAudioSwitches() {
    CheckBox_IncludeAudio = ExportCheck(QStringLiteral("ON"), "CheckBox_IncludeAudio", GroupBox_AudioSettings,
                                        QStringLiteral("Include Audio-data to file"));
    CheckBox_AdjustAudioSettings =
        ExportCheck(QStringLiteral("Set"), "CheckBox_AdjustAudioSettings", GroupBox_AudioSettings,
                    QStringLiteral("Set own audio-format (for better compatibility with encoder...)"));
}

// Lays out four rows: three combo boxes, then the sample rate. Layout has to supply three hints
// and four captions, and is used only during the call.
void TAVExportForm::BuildDownmixPanel(QWidget* Parent, const TAVExportDownmixLayout& Layout) {
    Panel_Audio_DownmixSettings = ExportPanel("Panel_Audio_DownmixSettings", Parent);
    QWidget* panel = Panel_Audio_DownmixSettings;
    const auto hint = [&Layout](int I) { return QString::fromLatin1(Layout.Hints[I]); };
    ComboBox_Audio_ChannelMixingMode = ExportCombo("ComboBox_Audio_ChannelMixingMode", panel, hint(0));
    ComboBox_Audio_ChannelDownMixingMode = ExportCombo("ComboBox_Audio_ChannelDownMixingMode", panel, hint(1));
    ComboBox_Audio_SampleFormat = ExportCombo("ComboBox_Audio_SampleFormat", panel, hint(2));
    ComboBox_Audio_Samplerate_Presets = ExportCombo("ComboBox_Audio_Samplerate_Presets", panel);
    MouseUpDownEdit_Audio_Samplerate =
        ExportEdit("MouseUpDownEdit_Audio_Samplerate", panel, QString::fromLatin1(Layout.RateText));
    QGridLayout* grid = ExportGrid(panel);
    QWidget* boxes[3] = {ComboBox_Audio_ChannelMixingMode, ComboBox_Audio_ChannelDownMixingMode,
                         ComboBox_Audio_SampleFormat};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(Layout.Captions[row]), panel), row, 0);
        // The combo boxes span columns 1 and 2, which the last row shares between the rate edit
        // and the preset box.
        if (row < 3) grid->addWidget(boxes[row], row, 1, 1, 2);
    }
    // RateEditFirst only swaps the two columns: when true the edit is in column 1 and the presets
    // in column 2, otherwise the reverse. "Hz" stays in column 3.
    grid->addWidget(MouseUpDownEdit_Audio_Samplerate, 3, Layout.RateEditFirst ? 1 : 2);
    grid->addWidget(ComboBox_Audio_Samplerate_Presets, 3, Layout.RateEditFirst ? 2 : 1);
    grid->addWidget(new QLabel(QStringLiteral("Hz"), panel), 3, 3);
}

// The order of the entries is part of the stored format: WriteAudioFormatSettings saves indexes,
// and StereoDownmixChosen and ChooseStereoDownmix test and set fixed ones. A new entry belongs at
// the end, or saved settings change their meaning.
void TAVExportForm::FillDownmixLists() {
    ComboBox_Audio_ChannelMixingMode->addItems({"1:1", "User matrix", "Stereo downmix"});
    ComboBox_Audio_ChannelDownMixingMode->addItems({"Project", "Stereo"});
    ComboBox_Audio_SampleFormat->addItems({"Project", "int16"});
    ComboBox_Audio_Samplerate_Presets->addItems({"Project", "48000", "44100", "22050"});
}

QGroupBox* TAVExportForm::BuildAreaGroup(const QString& RestoreHint) {
    GroupBox_Area = ExportNamed(new QGroupBox(QStringLiteral("Area"), this), "GroupBox_Area");
    auto* row = new QHBoxLayout(GroupBox_Area);
    MouseUpDownEdit_Area_From = ExportEdit("MouseUpDownEdit_Area_From", GroupBox_Area);
    MouseUpDownEdit_Area_To = ExportEdit("MouseUpDownEdit_Area_To", GroupBox_Area);
    MouseUpDownEdit_Area_Length = ExportEdit("MouseUpDownEdit_Area_Length", GroupBox_Area);
    CheckBox_RestoreAreaAfterwards =
        ExportCheck(QStringLiteral("Restore"), "CheckBox_RestoreAreaAfterwards", GroupBox_Area, RestoreHint);
    const std::pair<const char*, QLineEdit*> edits[] = {{"From:", MouseUpDownEdit_Area_From},
                                                        {"To:", MouseUpDownEdit_Area_To},
                                                        {"Length:", MouseUpDownEdit_Area_Length}};
    for (const auto& [caption, edit] : edits) {
        row->addWidget(new QLabel(QLatin1String(caption), GroupBox_Area));
        row->addWidget(edit);
    }
    row->addWidget(CheckBox_RestoreAreaAfterwards);
    return GroupBox_Area;
}

// The returned grid has no parent yet; the caller has to add it to a layout of the form, which
// then also adopts the two captions.
QGridLayout* TAVExportForm::BuildProgressBars(QLabel* AudioCaption, QLabel* VideoCaption) {
    auto* grid = new QGridLayout;
    ProgressBar_Audio = ExportNamed(new QProgressBar(this), "ProgressBar_Audio");
    ProgressBar_Video = ExportNamed(new QProgressBar(this), "ProgressBar_Video");
    for (QProgressBar* bar : {ProgressBar_Audio, ProgressBar_Video}) {
        // Progress is set in thousandths: a run that is a quarter done shows as 250.
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    grid->addWidget(AudioCaption, 0, 0);
    grid->addWidget(ProgressBar_Audio, 0, 1);
    grid->addWidget(VideoCaption, 1, 0);
    grid->addWidget(ProgressBar_Video, 1, 1);
    return grid;
}

// Extra may be null; otherwise it sits between the action text and the buttons. As with the
// progress grid, the caller has to place the returned row.
QHBoxLayout* TAVExportForm::BuildButtonRow(const QString& ActionText, QWidget* Extra) {
    auto* row = new QHBoxLayout;
    Label_CurrentAction = ExportNamed(new QLabel(ActionText, this), "Label_CurrentAction");
    row->addWidget(Label_CurrentAction, 1);
    if (Extra) row->addWidget(Extra);
    Button_OK = ExportButton(QStringLiteral("GO..."), "Button_OK", this);
    Button_CANCEL = ExportButton(QStringLiteral("EXIT"), "Button_CANCEL", this);
    row->addWidget(Button_OK);
    row->addWidget(Button_CANCEL);
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { Button_CANCELClick(); });
    return row;
}

// Copies a chosen preset into its edit. With SkipEmpty an empty entry leaves the edit alone;
// without it, choosing that entry clears the edit.
void TAVExportForm::ConnectPreset(QComboBox* Box, QLineEdit* Edit, bool SkipEmpty) {
    // QComboBox emits activated only for a choice by the user, so selecting an entry from code
    // does not overwrite the edit.
    connect(Box, &QComboBox::activated, this, [this, Box, Edit, SkipEmpty] {
        if (FIsInitializing || Box->currentIndex() < 0 || (SkipEmpty && Box->currentText().isEmpty())) return;
        Edit->setText(Box->currentText());
    });
}

// ---------------------------------------------------------------------------
// Audio format
// ---------------------------------------------------------------------------

bool TAVExportForm::StereoDownmixChosen() const {
    // Index 1 is "int16", index 1 is "Stereo" and index 2 is "Stereo downmix"; all three must
    // match and the own format must be switched on.
    return CheckBox_AdjustAudioSettings->isChecked() && ComboBox_Audio_SampleFormat->currentIndex() == 1 &&
           ComboBox_Audio_ChannelDownMixingMode->currentIndex() == 1 &&
           ComboBox_Audio_ChannelMixingMode->currentIndex() == 2;
}

// Sets exactly the combination StereoDownmixChosen tests for. The setters emit their change
// signals at once, while FAudioFormatRekursion is up, so a handler that checks the flag can tell
// this batch from single changes by the user.
void TAVExportForm::ChooseStereoDownmix() {
    FAudioFormatRekursion = true;
    CheckBox_AdjustAudioSettings->setChecked(true);
    ComboBox_Audio_SampleFormat->setCurrentIndex(1);
    ComboBox_Audio_ChannelDownMixingMode->setCurrentIndex(1);
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(2);
    FAudioFormatRekursion = false;
}

// Index 0 is "Project" and gives the mixer's rate, or 48000 without a mixer. Any other Index gives
// the text of the current entry, so Index has to be the box's current index: 2 with "44100"
// selected gives "44100".
QString TAVExportForm::SampleRatePresetText(int Index) const {
    TWaveMixer* mixer = formMixer();
    return Index == 0 ? QString::number(mixer ? mixer->SampleRate() : 48000)
                      : ComboBox_Audio_Samplerate_Presets->currentText();
}

void TAVExportForm::ChooseUserMatrix() {
    // Changes the global mixer at once, not just this form; RestoreChannelMixingMode is what puts
    // the remembered mode back.
    if (TWaveMixer* mixer = formMixer()) mixer->SetAudioChannelModeForWavePlayerNr(0, acmmUserMatrix);
    CallIfSet(MainWindowServices().ShowGlobalSettings, QStringLiteral("PageControl_Sound"));
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

void TAVExportForm::EnableSharedSettings(bool Enable, bool Video) {
    for (QWidget* w : {static_cast<QWidget*>(GroupBox_Area), static_cast<QWidget*>(CheckBox_IncludeAudio),
                       Panel_AudioSettings, static_cast<QWidget*>(SpeedButton_Audio_ProjectSettings_Infos),
                       static_cast<QWidget*>(CheckBox_AdjustAudioSettings),
                       static_cast<QWidget*>(SpeedButton_Audio_SetStereoDownmixing),
                       static_cast<QWidget*>(MouseUpDownEdit_AudioBufferSize),
                       static_cast<QWidget*>(ComboBox_AudioBufferSize_Presets)})
        w->setEnabled(Enable);
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_StretchToExtents), static_cast<QWidget*>(CheckBox_ContentOnly),
                       static_cast<QWidget*>(CheckBox_PreferBackbuffer), Panel_VideoSettings})
        w->setEnabled(Video);
    // The preview switch stays usable whatever the two flags say.
    CheckBox_Preview->setEnabled(true);
}

// Each call needs one EndRunState: Qt keeps override cursors on a stack, and the exclusive access
// is counted.
void TAVExportForm::BeginRunState() {
    FIsProcessing = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    ExclusiveCommandAccessCounter_Change(true);
    EnableSettingControls(false);
    Button_OK->setEnabled(false);
    ComponentGetAsyncKeyState(VK_ESCAPE);
    Informations(QString());
    FFrames = 0;
    FBlocks = 0;
}

// Only the caption of Button_CANCEL changes; a click still goes to Button_CANCELClick.
void TAVExportForm::ShowRunStarting() {
    ProgressBar_Audio->setValue(0);
    ProgressBar_Video->setValue(0);
    Label_Audio_Infos->clear();
    Label_Video_Infos->clear();
    Informations(QStringLiteral(" Press ESC to break..."));
    Button_CANCEL->setText(QStringLiteral("BREAK"));
}

// Takes back the cursor, the exclusive access and FIsProcessing. The disabled settings, Button_OK
// and the BREAK caption are left as they are.
void TAVExportForm::EndRunState() {
    if (!ApplicationIsShuttingDown.load()) QApplication::restoreOverrideCursor();
    ExclusiveCommandAccessCounter_Change(false);
    FIsProcessing = false;
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void TAVExportForm::WriteAudioFormatSettings(const QString& Section) const {
    const std::pair<const char*, QComboBox*> boxes[] = {
        {"Audio_ChannelDownMixingMode", ComboBox_Audio_ChannelDownMixingMode},
        {"Audio_ChannelMixingMode", ComboBox_Audio_ChannelMixingMode},
        {"Audio_SampleFormat", ComboBox_Audio_SampleFormat}};
    for (const auto& [key, box] : boxes) GlobalIni_WriteInteger(Section, QLatin1String(key), box->currentIndex());
    GlobalIni_WriteBool(Section, QStringLiteral("Audio_AdjustSettings"), CheckBox_AdjustAudioSettings->isChecked());
}

void TAVExportForm::WriteVideoSizeSettings(const QString& Section) const {
    GlobalIni_WriteString(Section, QStringLiteral("VideoSize"), ComboBox_VideoSize->currentText());
    GlobalIni_WriteBool(Section, QStringLiteral("VideoAlignSize"), CheckBox_AlignVideoSize->isChecked());
    GlobalIni_WriteInteger(Section, QStringLiteral("VideoAlignValue_Index"), ComboBox_SizeAlignValue->currentIndex());
    GlobalIni_WriteFloat(Section, QStringLiteral("FPS"), FVideoFPS);
}

void TAVExportForm::ReadAlignSettings(const QString& Section) {
    CheckBox_AlignVideoSize->setChecked(GlobalIni_ReadBool(Section, QStringLiteral("VideoAlignSize"), true));
    // Forces a stored index into -1 to 4: 9 becomes 4, -5 becomes -1, which selects nothing. The
    // box has to be filled before this, since an index means nothing to an empty list.
    ComboBox_SizeAlignValue->setCurrentIndex(
        std::clamp(GlobalIni_ReadInteger(Section, QStringLiteral("VideoAlignValue_Index"), 3), -1, 4));
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

void TAVExportForm::closeEvent(QCloseEvent* Event) {
    // During a run the form must stay alive, so closing only asks for a break; once EndRunState
    // has cleared the flag, a further close goes through.
    if (FIsProcessing) {
        FUserBreak = true;
        Event->ignore();
        return;
    }
    // Saving comes first, while the widgets still hold the user's choices. Closing gets the
    // manager pointer even when it is null.
    WriteSettings();
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (manager && FControl)
        if (TCustomProjektSettingsClass* settings = FControl->ProjektSettings()) settings->Activate(false);
    Closing(manager);
    QDialog::closeEvent(Event);
    // Deletion waits for the event loop because this object is still handling its own close event.
    // The form therefore has to live on the heap, and pointers to it go stale after closing.
    deleteLater();
}

void TAVExportForm::RestoreArea() {
    if (!CheckBox_RestoreAreaAfterwards->isChecked() || !FControl || !GlobalMediaManager) return;
    // Sets only an end that differs: with 0 to 1000 remembered and 200 to 1000 now, just the start
    // is written.
    if (FControl->AreaStart() != FMerker_AreaStart) FControl->SetAreaStart(FMerker_AreaStart);
    if (FControl->AreaStop() != FMerker_AreaStop) FControl->SetAreaStop(FMerker_AreaStop);
}

void TAVExportForm::RestoreChannelMixingMode() {
    if (TWaveMixer* mixer = formMixer())
        mixer->SetAudioChannelModeForWavePlayerNr(0, TQMX_AudioChannelMixingMode(FMerker_AudioChannelMixingMode));
}
