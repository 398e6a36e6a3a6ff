/*
 * Edits one wave reference command through a private working copy. UpdateFormFromCommand loads the
 * command's file name, fades and media data object into the form, and the input handlers then
 * change that copy and the form's own fields rather than the command itself. UpdateCommandFromForm
 * carries differing values back, gated by the checkbox of each group, and can be handed commands
 * other than the one on display. Alles_Anzeigen redraws the controls from the copy while a shared
 * updating state is raised, which most handlers test first so that filling a control is not taken
 * for user input.
 */
#include "editors/audio/WaveReferenceEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"
#include "editors/CommandEditor_Controls.h"
#include "media/forms/CommandEditor_StreamingMedia.h"

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"
#include "media/forms/QMX_AudioChannelMixerGrids.h"
#include "project/ProjectServices.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The value is narrowed to float before formatting. Change descriptions ask for the trimmed text,
// the edit fields for the untrimmed one.
QString waveRefNumberText(double Value, bool Trim) { return FloatToStrTrim(float(Value), Trim, 7, false); }

// Used for the change descriptions only; the edit fields get their times from other formatters.
QString waveRefTime(int64_t Position) { return Services_PositionToTimeStr(Position, false); }

// The output channels of the wave mixer (2 without one).
int waveRefOutputChannels() {
    // The global pointer is loaded once, so the null test and the call see the same mixer even if
    // the global changes in between.
    TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
    return mixer ? mixer->Channels() : 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// The editor object
// ---------------------------------------------------------------------------

void TWaveReferenceCommandEditor::UpdateFormFromCommand() {
    // The base class goes first, then the command is looked up; without a form or a wave reference
    // command the fields keep what they had. The media data is copied before the display call
    // because Alles_Anzeigen shows nothing while the working copy does not exist.
    TCustomCommandEditor::UpdateFormFromCommand();
    TForm_WaveReferenceCommandEditor* form = WaveReferenceForm();
    TWaveReferenceCommand* command = form ? form->WaveReferenceCommand() : nullptr;
    if (!command) return;
    form->CopyStreamingMediaData(command->StreamingMediaDataObject());
    form->WaveDateiName = command->WaveDateiName();
    form->FadeIn = command->FadeIn();
    form->FadeOut = command->FadeOut();
    // Any value other than 0 makes the next Alles_Anzeigen refill the file name and bind the codec
    // frame again. Without it, a second command with the same source name would leave the frame
    // unrefreshed.
    form->SourcePageTag = -1;
    form->Force_Alles_Anzeigen();
}

// Compares each value of the form with the one in ACommand and writes only the differences, so an
// unchanged value leaves no change entry. Name and fades belong to the command and are written
// directly; the rest belongs to its data object and runs inside one BeginUpdate/EndUpdate pair.
void TWaveReferenceCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    TForm_WaveReferenceCommandEditor* form = WaveReferenceForm();
    auto* C = dynamic_cast<TWaveReferenceCommand*>(ACommand);
    // A hidden form writes nothing, so values left over from an earlier display do not reach a
    // command.
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    TQMX_StreamingMediaDataObject* W = form->New_StreamingMediaData.get();
    TQMX_StreamingMediaDataObject* CM = C->StreamingMediaDataObject();
    if (!W || !CM) return;
    // True only for the command the form displays. Other commands take the values too, but they
    // must not reload the form's working copy or redraw it when their batch ends.
    const bool isEdited = C == form->WaveReferenceCommand();
    const TCustomCommandClass& cls = TWaveReferenceCommand::Class();
    // A checkbox that does not exist counts as unchecked. IsCommandToUpdate then decides, from the
    // command, that state and the command class, whether this group's value goes to ACommand.
    auto applies = [&](QCheckBox* Box) { return IsCommandToUpdate(ACommand, Box && Box->isChecked(), cls); };
    // Each step below calls this before its setter, so the command still holds the old value when
    // the change is announced. Keep that order when adding a parameter.
    auto changed = [&](const QString& Description) { SomeParameterChanged_Check(ACommand, Description, false, true); };

    if (applies(form->CheckBox_Selected_StreamingMedia_Source_File) && C->WaveDateiName() != form->WaveDateiName) {
        const QString& name = form->WaveDateiName;
        // Names of up to 10 characters appear whole, longer ones as their first 7 with dots:
        // kick01.wav gives Source[kick01.wav], while kick001.wav with 11 characters gives
        // Source[kick001...].
        changed(QStringLiteral("Source[") +
                (name.size() <= 10 ? name + QStringLiteral("]") : name.left(7) + QStringLiteral("...]")));
        C->SetWaveDateiName(name);
    }
    // The fades are plain fields of form and command, not part of the data object, so they stay
    // outside the batch and do not set dataChanged.
    if (applies(form->CheckBox_Selected_FadeIn) && C->FadeIn() != form->FadeIn) {
        changed(QStringLiteral("FadeIn[") + waveRefTime(form->FadeIn) + QStringLiteral("]"));
        C->SetFadeIn(form->FadeIn);
    }
    if (applies(form->CheckBox_Selected_FadeOut) && C->FadeOut() != form->FadeOut) {
        changed(QStringLiteral("FadeOut[") + waveRefTime(form->FadeOut) + QStringLiteral("]"));
        C->SetFadeOut(form->FadeOut);
    }

    // The data-object parameters run as one batch of the command's data
    // object, closed on every way out.
    bool dataChanged = false;
    // From here on CM collects its changes until EndUpdate. The lambda below clears batchOpen
    // before it calls EndUpdate, so a second run returns at once and the pair stays balanced.
    CM->BeginUpdate();
    bool batchOpen = true;
    auto closeBatch = [&] {
        if (!batchOpen) return;
        batchOpen = false;
        // When EndUpdate answers true, the working copy is refreshed from the command's object,
        // since that object may now hold more than the values written here. The form is redrawn in
        // that case and also after a plain data change, but for the edited command only.
        const bool reProbed = CM->EndUpdate(true);
        if (!isEdited) return;
        if (reProbed) form->CopyStreamingMediaData(CM);
        if (reProbed || dataChanged) {
            form->SourcePageTag = -1;
            form->Alles_Anzeigen(form);
        }
    };
    // The guard holds its own copy of the lambda, but the captures are references, so both share
    // the one batchOpen flag. After the explicit call at the end the guard finds the flag cleared;
    // it does the work itself only if an exception leaves the function earlier.
    const auto closeOnExit = qScopeGuard(closeBatch);

    // Announces the change like the steps above and also notes that the data object was touched,
    // which makes closeBatch redraw the form.
    auto dataStep = [&](const QString& Description) {
        changed(Description);
        dataChanged = true;
    };
    // The same checkbox as for the command's file name governs the source kept in the data object.
    // Name and index are compared and written as a pair, so picking another index within the same
    // file also counts as a change.
    if (applies(form->CheckBox_Selected_StreamingMedia_Source_File) &&
        (CM->SourceName() != W->SourceName() || CM->SourceIndex() != W->SourceIndex())) {
        dataStep(QStringLiteral("Source[") + W->SourceName() + QStringLiteral(", ") +
                 QString::number(W->SourceIndex()) + QStringLiteral("]"));
        CM->SetSourceName(W->SourceName());
        CM->SetSourceIndex(W->SourceIndex());
    }
    // The start position is readable from the data object and from the command. A difference in
    // either one triggers the step, and the write goes through the command's setter, unlike the
    // stop position below, which is set on the data object.
    if (applies(form->CheckBox_Selected_StreamingMedia_PlayfromPosition) &&
        (CM->PlayFromPos() != W->PlayFromPos() || C->PlayFromPosition() != W->PlayFromPos())) {
        dataStep(QStringLiteral("PlayFrom[") + waveRefTime(W->PlayFromPos()) + QStringLiteral("]"));
        C->SetPlayFromPosition(W->PlayFromPos());
    }
    if (applies(form->CheckBox_Selected_StreamingMedia_PlayToPosition) && CM->PlayToPos() != W->PlayToPos()) {
        dataStep(QStringLiteral("PlayTo[") + waveRefTime(W->PlayToPos()) + QStringLiteral("]"));
        CM->SetPlayToPos(W->PlayToPos());
    }
    if (applies(form->CheckBox_Selected_StreamingMedia_PlaybackRate) && CM->PlaybackRate() != W->PlaybackRate()) {
        dataStep(QStringLiteral("PlaybackRate[") + waveRefNumberText(W->PlaybackRate(), true) + QStringLiteral("]"));
        CM->SetPlaybackRate(W->PlaybackRate());
    }
    if (applies(form->CheckBox_Selected_StreamingMedia_AudioMasterVolume) &&
        CM->AudioMasterVolumeFactor() != W->AudioMasterVolumeFactor()) {
        dataStep(QStringLiteral("MasterVolume[") + waveRefNumberText(W->AudioMasterVolumeFactor(), true) +
                 QStringLiteral("]"));
        CM->SetAudioMasterVolumeFactor(W->AudioMasterVolumeFactor());
    }
    // The volumes are compared and taken over as a whole set; that is why the description carries
    // a fixed text instead of a value. The channel mixer factors below work the same way.
    if (applies(form->CheckBox_Selected_WaveplayerAssignment) && !CM->SameWavePlayerVolumes(*W)) {
        dataStep(QStringLiteral("WaveplayerVolume[ABCD]"));
        CM->TakeWavePlayerVolumes(*W);
    }
    if (applies(form->CheckBox_Selected_AudioChannelMixer) && !CM->SameMixerFactors(*W)) {
        dataStep(QStringLiteral("AudioChannelMixer[..]"));
        CM->TakeMixerFactors(*W);
    }
    if (applies(form->CheckBox_Selected_AudioStreamID) && CM->AudioSourceIndex() != W->AudioSourceIndex()) {
        dataStep(QStringLiteral("AudioSourceIndex[") + QString::number(W->AudioSourceIndex()) + QStringLiteral("]"));
        CM->SetAudioSourceIndex(W->AudioSourceIndex());
    }
    // Codec preferences live in the media informators, and either object may have none; the step
    // is then skipped.
    TQMX_MediaInformator* wi = W->MediaInformator();
    TQMX_MediaInformator* ci = CM->MediaInformator();
    TFrame_QMX_DSFilterConfiguration_FileSource* frame = form->Frame_QMX_DSFilterConfiguration_FileSource;
    if (wi && ci && frame && applies(frame->CheckBox_Selected_StreamingMediaFile_FiltersSource)) {
        // The edited command takes differing preferences as soon as its group applies. Any other
        // command takes them only if the frame's ResetUpdate box is checked as well.
        if (StreamingEditorPreferredFiltersDiffer(ci, wi) &&
            (isEdited || frame->CheckBox_Selected_ResetUpdate->isChecked())) {
            dataStep(QStringLiteral("Preferred codec[..]"));
            StreamingEditorTakePreferredFilters(ci, wi);
        }
    }
    // Closes the batch in the normal flow, after the last setter, so that EndUpdate sees all
    // changes together.
    closeBatch();
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TForm_WaveReferenceCommandEditor::TForm_WaveReferenceCommandEditor(QWidget* AOwner)
    : TForm_CustomCommandEditor(AOwner) {
    // Builds four pages, Source, Output, Playback and Codecs, and connects the handlers last. Each
    // group follows one pattern: CommandEditorGroup returns the box and stores its selection
    // checkbox through the pointer argument, so the checkbox may be added to a layout only after
    // that call. UpdateCommandFromForm later reads these checkboxes to decide what to write.
    setObjectName(QStringLiteral("Form_WaveReferenceCommandEditor"));
    setWindowTitle(QStringLiteral("Edit wave-reference-command"));
    setMinimumHeight(309);
    PageControl_Editor->setAcceptDrops(true);

    // Source
    TabSheet_streaminMEDIA_Source = CommandEditorPage(QStringLiteral("TabSheet_streaminMEDIA_Source"));
    GroupBox_StreaminMediaSource_FileName =
        CommandEditorGroup(QStringLiteral("GroupBox_StreaminMediaSource_FileName"), QStringLiteral("Filename"),
                           TabSheet_streaminMEDIA_Source, &CheckBox_Selected_StreamingMedia_Source_File,
                           QStringLiteral("CheckBox_Selected_StreamingMedia_Source_File"));
    Edit_StreamingMediaSource_File = CommandEditorNamed(new QLineEdit(GroupBox_StreaminMediaSource_FileName),
                                                        QStringLiteral("Edit_StreamingMediaSource_File"));
    Edit_StreamingMediaSource_File->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    Button_StreamingMediaSource_File_Browse =
        CommandEditorNamed(new QPushButton(QStringLiteral("..."), GroupBox_StreaminMediaSource_FileName),
                           QStringLiteral("Button_StreamingMediaSource_File_Browse"));
    Button_StreamingMediaSource_File_Browse->setFixedWidth(28);
    GroupBox_StreaminMediaSource_FileName->layout()->addWidget(Edit_StreamingMediaSource_File);
    GroupBox_StreaminMediaSource_FileName->layout()->addWidget(Button_StreamingMediaSource_File_Browse);
    GroupBox_StreaminMediaSource_FileName->layout()->addWidget(CheckBox_Selected_StreamingMedia_Source_File);
    RegisterFileDropEdit(Edit_StreamingMediaSource_File);
    GroupBox_StreamingMedia_Settings_Audio =
        CommandEditorGroup(QStringLiteral("GroupBox_StreamingMedia_Settings_Audio"), QStringLiteral("Audio streams"),
                           TabSheet_streaminMEDIA_Source, &CheckBox_Selected_AudioStreamID,
                           QStringLiteral("CheckBox_Selected_AudioStreamID"));
    // The row number in this list is used directly as the audio source index, so the rows must
    // stay in the order in which the data object reports its streams.
    ListBox_AudioStreamID = CommandEditorNamed(new QListWidget(GroupBox_StreamingMedia_Settings_Audio),
                                               QStringLiteral("ListBox_AudioStreamID"));
    ListBox_AudioStreamID->setMaximumHeight(60);
    GroupBox_StreamingMedia_Settings_Audio->layout()->addWidget(ListBox_AudioStreamID);
    GroupBox_StreamingMedia_Settings_Audio->layout()->addWidget(CheckBox_Selected_AudioStreamID);
    GroupBox_StreamingMedia_Settings_Video =
        CommandEditorGroup(QStringLiteral("GroupBox_StreamingMedia_Settings_Video"), QStringLiteral("Video streams"),
                           TabSheet_streaminMEDIA_Source, &CheckBox_Selected_VideoStreamID,
                           QStringLiteral("CheckBox_Selected_VideoStreamID"));
    ListBox_VideoStreamID = CommandEditorNamed(new QListWidget(GroupBox_StreamingMedia_Settings_Video),
                                               QStringLiteral("ListBox_VideoStreamID"));
    ListBox_VideoStreamID->setMaximumHeight(60);
    GroupBox_StreamingMedia_Settings_Video->layout()->addWidget(ListBox_VideoStreamID);
    GroupBox_StreamingMedia_Settings_Video->layout()->addWidget(CheckBox_Selected_VideoStreamID);
    // The video streams are listed for information only: the group is disabled, and
    // UpdateCommandFromForm does not read its checkbox.
    GroupBox_StreamingMedia_Settings_Video->setEnabled(false);
    // The cast is unchecked: CommandEditorPage has to give the page a QVBoxLayout. The same holds
    // for the other pages cast below, and for the mixer group, whose layout has to be a
    // QHBoxLayout.
    auto* sourceColumn = static_cast<QVBoxLayout*>(TabSheet_streaminMEDIA_Source->layout());
    sourceColumn->addWidget(GroupBox_StreaminMediaSource_FileName);
    sourceColumn->addWidget(GroupBox_StreamingMedia_Settings_Audio);
    // The stretch lies between the audio and video groups, so spare height pushes the disabled
    // video group to the bottom of the page.
    sourceColumn->addStretch(1);
    sourceColumn->addWidget(GroupBox_StreamingMedia_Settings_Video);

    // Output
    TabSheet_streamingMediaFile_Audio = CommandEditorPage(QStringLiteral("TabSheet_streamingMediaFile_Audio"));
    auto* volume =
        CommandEditorGroup(QStringLiteral("GroupBox1"), QStringLiteral("Volume"), TabSheet_streamingMediaFile_Audio,
                           &CheckBox_Selected_StreamingMedia_AudioMasterVolume,
                           QStringLiteral("CheckBox_Selected_StreamingMedia_AudioMasterVolume"));
    volume->setToolTip(QStringLiteral("Master volume (for all used waveplayers)"));
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume = CommandEditorNamed(
        new TMouseUpDownEdit(volume), QStringLiteral("MouseUpDownEdit_StreamingMedia_AudioMasterVolume"));
    volume->layout()->addWidget(MouseUpDownEdit_StreamingMedia_AudioMasterVolume);
    volume->layout()->addWidget(CheckBox_Selected_StreamingMedia_AudioMasterVolume);
    auto* players =
        CommandEditorGroup(QStringLiteral("GroupBox_WaveplayerAssignment"), QStringLiteral("Waveplayer assignment"),
                           TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_WaveplayerAssignment,
                           QStringLiteral("CheckBox_Selected_WaveplayerAssignment"));
    players->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    // Starting size only; the contents are filled from the working copy at each display.
    StringGrid_WaveplayerAssignment =
        CommandEditorNamed(new QTableWidget(2, 4, players), QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->setFixedHeight(42);
    players->layout()->addWidget(StringGrid_WaveplayerAssignment);
    players->layout()->addWidget(CheckBox_Selected_WaveplayerAssignment);
    auto* mixer = CommandEditorGroup(QStringLiteral("GroupBox_AudioChannelMixer"), QStringLiteral("Channel mixer"),
                                     TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_AudioChannelMixer,
                                     QStringLiteral("CheckBox_Selected_AudioChannelMixer"));
    auto* mixerButtons = new QVBoxLayout;
    SpeedButton_AudioChannelMixer_OneToOne = CommandEditorNamed(
        new QPushButton(QStringLiteral("1:1"), mixer), QStringLiteral("SpeedButton_AudioChannelMixer_OneToOne"));
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default =
        CommandEditorNamed(new QPushButton(QStringLiteral("Stereo downmix"), mixer),
                           QStringLiteral("SpeedButton_AudioChannelMixer_DownMix_Stereo_Default"));
    mixerButtons->addWidget(SpeedButton_AudioChannelMixer_OneToOne);
    mixerButtons->addWidget(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default);
    mixerButtons->addStretch(1);
    // The 2 by 2 cells are a start value. Alles_Anzeigen passes the row and column counts that
    // follow from the source and output channels.
    StringGrid_AudioChannelMixer =
        CommandEditorNamed(new QTableWidget(2, 2, mixer), QStringLiteral("StringGrid_AudioChannelMixer"));
    static_cast<QHBoxLayout*>(mixer->layout())->addLayout(mixerButtons);
    mixer->layout()->addWidget(StringGrid_AudioChannelMixer);
    mixer->layout()->addWidget(CheckBox_Selected_AudioChannelMixer);
    auto* outputColumn = static_cast<QVBoxLayout*>(TabSheet_streamingMediaFile_Audio->layout());
    outputColumn->addWidget(volume);
    outputColumn->addWidget(players);
    // The stretch factor of 1 gives the mixer the spare height of the page, while volume and
    // waveplayer groups keep theirs.
    outputColumn->addWidget(mixer, 1);

    // Playback
    TabSheet_streamingMEDIA_PLaybackSettings =
        CommandEditorPage(QStringLiteral("TabSheet_streamingMEDIA_PLaybackSettings"));
    // Wraps an existing edit in a captioned group with an optional label and the selection
    // checkbox. Selected is read only after CommandEditorGroup has filled it. The playback rate
    // uses it too, although it is not a time.
    auto timeGroup = [this](const QString& Name, const QString& Caption, QCheckBox** Selected,
                            const QString& SelectedName, QLineEdit* Edit, const QString& Label) {
        QGroupBox* box =
            CommandEditorGroup(Name, Caption, TabSheet_streamingMEDIA_PLaybackSettings, Selected, SelectedName);
        Edit->setParent(box);
        box->layout()->addWidget(Edit);
        if (!Label.isEmpty()) box->layout()->addWidget(new QLabel(Label, box));
        box->layout()->addWidget(*Selected);
        return box;
    };
    // These edits are created without a parent; timeGroup hands each one to its box, which owns it
    // from then on. An edit added here but not passed to timeGroup would have no owner.
    MouseUpDownEdit_StreamingMedia_PlayfromPosition =
        CommandEditorNamed(new TMouseUpDownEdit, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayfromPosition"));
    MouseUpDownEdit_StreamingMedia_PlayToPosition =
        CommandEditorNamed(new TMouseUpDownEdit, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition"));
    Edit_FadeIN = CommandEditorNamed(new QLineEdit, QStringLiteral("Edit_FadeIN"));
    Edit_FadeOut = CommandEditorNamed(new QLineEdit, QStringLiteral("Edit_FadeOut"));
    MouseUpDownEdit_StreamingMedia_PlaybackRate =
        CommandEditorNamed(new TMouseUpDownEdit, QStringLiteral("MouseUpDownEdit_StreamingMedia_PlaybackRate"));
    auto* playbackGrid = new QGridLayout;
    playbackGrid->addWidget(timeGroup(QStringLiteral("GroupBox4"), QStringLiteral("START at (Play file from)"),
                                      &CheckBox_Selected_StreamingMedia_PlayfromPosition,
                                      QStringLiteral("CheckBox_Selected_StreamingMedia_PlayfromPosition"),
                                      MouseUpDownEdit_StreamingMedia_PlayfromPosition, QStringLiteral("(Max)")),
                            0, 0);
    playbackGrid->addWidget(timeGroup(QStringLiteral("GroupBox5"), QStringLiteral("STOP playback at"),
                                      &CheckBox_Selected_StreamingMedia_PlayToPosition,
                                      QStringLiteral("CheckBox_Selected_StreamingMedia_PlayToPosition"),
                                      MouseUpDownEdit_StreamingMedia_PlayToPosition, QStringLiteral("(Max)")),
                            0, 1);
    playbackGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_FadeIn"), QStringLiteral("Fade-IN"), &CheckBox_Selected_FadeIn,
                  QStringLiteral("CheckBox_Selected_FadeIn"), Edit_FadeIN, QString()),
        1, 0);
    playbackGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_FadeOut"), QStringLiteral("Fade-OUT"), &CheckBox_Selected_FadeOut,
                  QStringLiteral("CheckBox_Selected_FadeOut"), Edit_FadeOut, QString()),
        1, 1);
    playbackGrid->addWidget(timeGroup(QStringLiteral("GroupBox6"), QStringLiteral("Playback rate"),
                                      &CheckBox_Selected_StreamingMedia_PlaybackRate,
                                      QStringLiteral("CheckBox_Selected_StreamingMedia_PlaybackRate"),
                                      MouseUpDownEdit_StreamingMedia_PlaybackRate, QString()),
                            2, 0);
    auto* playbackColumn = static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_PLaybackSettings->layout());
    playbackColumn->addLayout(playbackGrid);
    playbackColumn->addStretch(1);

    // Codecs
    PageControl_StreamingMediaFile_FilterSettings =
        CommandEditorPage(QStringLiteral("PageControl_StreamingMediaFile_FilterSettings"));
    Frame_QMX_DSFilterConfiguration_FileSource = CommandEditorNamed(
        new TFrame_QMX_DSFilterConfiguration_FileSource(PageControl_StreamingMediaFile_FilterSettings),
        QStringLiteral("Frame_QMX_DSFilterConfiguration_FileSource"));
    Frame_QMX_DSFilterConfiguration_FileSource->setMinimumWidth(272);
    // This editor offers no video choice, so the frame's video decoder panel is hidden where the
    // frame has one.
    if (Frame_QMX_DSFilterConfiguration_FileSource->Panel_VideoDecoders)
        Frame_QMX_DSFilterConfiguration_FileSource->Panel_VideoDecoders->hide();
    PageControl_StreamingMediaFile_FilterSettings->layout()->addWidget(Frame_QMX_DSFilterConfiguration_FileSource);

    PageControl_Editor->addTab(TabSheet_streaminMEDIA_Source, QStringLiteral("Source"));
    PageControl_Editor->addTab(TabSheet_streamingMediaFile_Audio, QStringLiteral("Output"));
    PageControl_Editor->addTab(TabSheet_streamingMEDIA_PLaybackSettings, QStringLiteral("Playback"));
    PageControl_Editor->addTab(PageControl_StreamingMediaFile_FilterSettings, QStringLiteral("Codecs"));
    // The form opens on the Playback page, although Source is the first tab.
    PageControl_Editor->setCurrentWidget(TabSheet_streamingMEDIA_PLaybackSettings);

    // Handlers.
    connect(Edit_StreamingMediaSource_File, &QLineEdit::editingFinished, this, [this] { Edit_WaveFileExit(); });
    // QPushButton::clicked passes a bool; the lambda takes no argument and Qt drops it.
    connect(Button_StreamingMediaSource_File_Browse, &QPushButton::clicked, this,
            [this] { Button_BrowseWaveFileClick(); });
    // itemClicked comes from a mouse click only, so selecting a row from code while the lists are
    // filled does not reach the handler.
    connect(ListBox_AudioStreamID, &QListWidget::itemClicked, this, [this] { ListBox_AudioStreamIDClick(); });
    connect(Edit_FadeIN, &QLineEdit::editingFinished, this, [this] { Edit_FadeINExit(); });
    connect(Edit_FadeOut, &QLineEdit::editingFinished, this, [this] { Edit_FadeOutExit(); });
    // The chained assignment gives OnChange and OnExit the same handler, so a value is taken while
    // it is being changed and once more when the field is left. The other up-down edits below are
    // bound the same way.
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume->OnChange =
        MouseUpDownEdit_StreamingMedia_AudioMasterVolume->OnExit =
            [this](QObject*) { MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit(); };
    MouseUpDownEdit_StreamingMedia_PlaybackRate->OnChange = MouseUpDownEdit_StreamingMedia_PlaybackRate->OnExit =
        [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlaybackRateExit(); };
    MouseUpDownEdit_StreamingMedia_PlayfromPosition->OnChange =
        MouseUpDownEdit_StreamingMedia_PlayfromPosition->OnExit =
            [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlayfromPositionExit(); };
    MouseUpDownEdit_StreamingMedia_PlayToPosition->OnChange = MouseUpDownEdit_StreamingMedia_PlayToPosition->OnExit =
        [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlayToPositionExit(); };
    // The mixer and waveplayer grids get no connection above. This helper receives the form and a
    // test that tells it whether the controls are just being filled.
    StreamingEditorBindMixerGrids(this, [] { return IsEditorFormUpdating(); });
    // Raises the size to at least 560 by 420; a form that is already larger in one direction keeps
    // that extent.
    resize(std::max(width(), 560), std::max(height(), 420));
}

// Takes the working copy out of its smart pointer and decides by hand whether to delete it, since
// the media manager may have freed it already. Leaving this to the unique_ptr could free the
// object twice.
TForm_WaveReferenceCommandEditor::~TForm_WaveReferenceCommandEditor() {
    // The codec frame points into the working copy: it lets go first.
    if (Frame_QMX_DSFilterConfiguration_FileSource)
        Frame_QMX_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(nullptr);
    // The media manager frees every data object it knows at its end: the
    // copy is freed here only while the manager still lists it.
    if (TQMX_StreamingMediaDataObject* data = New_StreamingMediaData.release()) {
        // A copy created without a manager is deleted here in any case. A listed copy is deleted
        // only if the manager still exists and does not report it as freed; if the manager is
        // gone, it has already freed the copy and nothing is left to do.
        if (!FStreamingMediaCopyListed ||
            (Global_streamingMEDIAObjectsManager &&
             !Global_streamingMEDIAObjectsManager->IsAlreadyFreedStreamingMediaObject(data)))
            delete data;
    }
}

// Null without a command or when the command is of another class; callers test for it.
TWaveReferenceCommand* TForm_WaveReferenceCommandEditor::WaveReferenceCommand() const {
    return dynamic_cast<TWaveReferenceCommand*>(Command());
}

// The first call creates the working copy, later calls copy into the same object. Its address
// therefore stays the same, which matters because the codec frame and UpdateCommandFromForm hold
// plain pointers to it. Null data leaves the copy as it is.
void TForm_WaveReferenceCommandEditor::CopyStreamingMediaData(TQMX_StreamingMediaDataObject* Data) {
    if (!Data) return;
    if (New_StreamingMediaData) {
        New_StreamingMediaData->CopyDataFrom(Data, true, true, false);
    } else {
        // Noted when the copy is created and kept unchanged afterwards; the destructor needs it to
        // tell who frees the copy.
        FStreamingMediaCopyListed = Global_streamingMEDIAObjectsManager != nullptr;
        New_StreamingMediaData = std::make_unique<TQMX_StreamingMediaDataObject>(Data);
    }
}

// Shows the working copy and the form's fade fields in the controls. A call during a running
// update returns at once, which also stops a control's change event from starting a second pass
// inside the first.
void TForm_WaveReferenceCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsEditorFormUpdating()) return;
    TForm_CustomCommandEditor::Alles_Anzeigen(Sender);
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (!WaveReferenceCommand() || !W) return;
    // Raised after the base class has done its part, and lowered by the guard on each way out. If
    // it stayed raised, the handlers would ignore further input. The state does not belong to this
    // form object: the guard's lambda resets it without capturing anything.
    EditorFormUpdating_Change(true);
    const auto updated = qScopeGuard([] { EditorFormUpdating_Change(false); });
    CommandEditorSetText(Edit_FadeIN, PositionToText(FadeIn));
    CommandEditorSetText(Edit_FadeOut, PositionToText(FadeOut));
    // The name field and the codec frame are renewed only when the tag asks for it or the shown
    // name differs from the copy, not at each display. The tag goes back to 0 so that the next
    // pass can skip this.
    if (SourcePageTag != 0 || Edit_StreamingMediaSource_File->text() != W->SourceName()) {
        SourcePageTag = 0;
        CommandEditorSetText(Edit_StreamingMediaSource_File, W->SourceName());
        Frame_QMX_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(W);
    }
    StreamingEditorShowStreamLists(W, ListBox_VideoStreamID, ListBox_AudioStreamID);
    const int channels = AudioChannelMixer_SourceChannels(W);
    // One row more than the source has channels, limited to cChannels, or 2 rows when the channel
    // count is not known. A stereo source asks for min(3, cChannels) rows. The columns follow the
    // output in the same way: without a mixer 2 + 1 = 3.
    const int rows = channels > 0 ? std::min(channels + 1, TQMX_MixerFactorMatrix::cChannels) : 2;
    FillAudioChannelMixerGrid(StringGrid_AudioChannelMixer, W, rows, waveRefOutputChannels() + 1);
    FillWaveplayerAssignmentGrid(StringGrid_WaveplayerAssignment, W);
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlaybackRate, waveRefNumberText(W->PlaybackRate(), false));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayfromPosition, EditorMSToTimeText(W->PlayFromPosMS()));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayToPosition, EditorMSToTimeText(W->PlayToPosMS()));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                         waveRefNumberText(W->AudioMasterVolumeFactor(), false));
}

// ---- handlers ---------------------------------------------------------------

void TForm_WaveReferenceCommandEditor::Edit_WaveFileExit() {
    // Takes the typed or dropped file name. An empty text is accepted and clears the source; any
    // other text must name an existing file of a streaming media type, or the previous name is put
    // back.
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsEditorFormUpdating() || !W) return;
    const QString text = Edit_StreamingMediaSource_File->text();
    if (text.isEmpty() || (QFileInfo(text).isFile() && IsStreamingMediaFile(text))) {
        if (text != W->SourceName()) {
            // The name is kept twice, in the working copy and in WaveDateiName, because
            // UpdateCommandFromForm compares and writes the two separately. Both must change
            // together.
            W->SetSourceName(text);
            WaveDateiName = text;
        }
        Force_Alles_Anzeigen();
    } else {
        // Putting the old name back is no user input, so the signals of the edit are blocked until
        // the end of this branch.
        const QSignalBlocker block(Edit_StreamingMediaSource_File);
        Edit_StreamingMediaSource_File->setText(W->SourceName());
    }
}

// Applies the same file tests as the typed name, with one difference: an empty result means that
// the dialog was cancelled and leaves the source alone instead of clearing it.
void TForm_WaveReferenceCommandEditor::Button_BrowseWaveFileClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (!W) return;
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a streaming media file..."), W->SourceName());
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile() || !IsStreamingMediaFile(chosen)) return;
    W->SetSourceName(chosen);
    WaveDateiName = chosen;
    Force_Alles_Anzeigen();
}

// Reads the stream list again from the working copy and checks the row against it, so a row that
// no longer has a stream is ignored. With two streams rows 0 and 1 pass; -1, meaning no current
// row, and 2 do not.
void TForm_WaveReferenceCommandEditor::ListBox_AudioStreamIDClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsEditorFormUpdating() || !W) return;
    QStringList audio;
    W->PopulateStringsWithAudioStreamInfos(audio);
    const int index = ListBox_AudioStreamID->currentRow();
    if (index < 0 || index >= audio.size()) return;
    W->SetAudioSourceIndex(index);
    Force_Alles_Anzeigen();
}

// Stores the time in the form only; the command gets it through UpdateCommandFromForm. The display
// call then rewrites the field from the stored value, so the user sees what was understood.
void TForm_WaveReferenceCommandEditor::Edit_FadeINExit() {
    if (IsEditorFormUpdating()) return;
    // A time that does not read is no fade.
    FadeIn = TextToPosition(Edit_FadeIN->text(), 0);
    Force_Alles_Anzeigen();
}

void TForm_WaveReferenceCommandEditor::Edit_FadeOutExit() {
    if (IsEditorFormUpdating()) return;
    // As for the fade-in, unreadable text gives 0. The play positions below differ: they fall back
    // to the value they had.
    FadeOut = TextToPosition(Edit_FadeOut->text(), 0);
    Force_Alles_Anzeigen();
}

// The updating state is tested first, so the edit is not read while the form is filling it. The
// helper reads the text into the working copy and answers whether there is something to show; on
// false the typed text stays untouched.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit() {
    if (IsEditorFormUpdating() || !StreamingEditorTakeMasterVolume(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                                                                   New_StreamingMediaData.get()))
        return;
    Force_Alles_Anzeigen();
}

// Same course as the master volume, with the helper for the playback rate.
void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit() {
    if (IsEditorFormUpdating() ||
        !StreamingEditorTakePlaybackRate(MouseUpDownEdit_StreamingMedia_PlaybackRate, New_StreamingMediaData.get()))
        return;
    Force_Alles_Anzeigen();
}

void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayfromPositionExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // Only input made while the edit has the focus counts, so a change event raised when other
    // code sets the text leaves the position alone.
    if (IsEditorFormUpdating() || !W || !MouseUpDownEdit_StreamingMedia_PlayfromPosition->hasFocus()) return;
    // The current position is the fallback: text that cannot be read as a time keeps the start
    // position instead of resetting it to 0.
    W->SetPlayFromPos(TextToPosition(MouseUpDownEdit_StreamingMedia_PlayfromPosition->text(), W->PlayFromPos()));
    Force_Alles_Anzeigen();
}

void TForm_WaveReferenceCommandEditor::MouseUpDownEdit_StreamingMedia_PlayToPositionExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsEditorFormUpdating() || !W || !MouseUpDownEdit_StreamingMedia_PlayToPosition->hasFocus()) return;
    // Unreadable text keeps the stop position as well. Start and stop are not compared with each
    // other here.
    W->SetPlayToPos(TextToPosition(MouseUpDownEdit_StreamingMedia_PlayToPosition->text(), W->PlayToPos()));
    Force_Alles_Anzeigen();
}

#include "moc_WaveReferenceEditor_DLG.cpp"

// Instantiates the editor template for this command and form in this one place. The template's
// member definitions come from CommandEditorOf_Impl.h, so that include has to stay.
template class TCommandEditorOf<TCustomCommandEditor, TWaveReferenceCommand, TForm_WaveReferenceCommandEditor>;
