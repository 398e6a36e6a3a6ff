// The load-object editor's streamingMEDIA handlers: the "streaming" group,
// the File, Audio, Video and Playback tabs, the source type, the capture
// device tabs and the filter buttons. Every handler changes the form's
// working copy (New_StreamingMediaData, the two audio fades); the transfer
// writes it into the commands.

#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"

#include "media/forms/CommandEditor_StreamingMedia.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "media/forms/QMX_AudioChannelMixerGrids.h"
#include "platform/media/PlatformMedia.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer_Settings.h"
#include "services/AudioServices.h"
#include "services/SoundDevicesServices.h"
#include "services/VideoServices.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Manager.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The parent widget owns the button and deletes it with itself. A Width of 0 sets no fixed width,
// so the layout decides the size; 24 or 28 gives a narrow button for a one-letter or "..."
// caption. The click is connected by the caller.
QPushButton* loStreamingButton(const QString& Name, const QString& Caption, QWidget* Parent, int Width = 0) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    if (Width > 0) button->setFixedWidth(Width);
    return button;
}

// Double clicks on a read-only edit.
class TLoStreamingDoubleClick : public QObject {
public:
    // The action is moved in and kept for the life of the filter. As a child of Parent the filter
    // dies with it, so the creator doesn't have to keep a pointer.
    TLoStreamingDoubleClick(QObject* Parent, std::function<void()> Action)
        : QObject(Parent), FAction(std::move(Action)) {}

protected:
    // The action runs first and the event is then passed on: the base class returns false, so the
    // watched edit still gets the double click and does its own handling. The test of FAction
    // matters because calling an empty std::function throws.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonDblClick && FAction) FAction();
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FAction;
};

// The row of a category of the capture tabs: its configuration of the
// media data, its frame and its category.
struct TLoStreamingCategoryRow {
    // Pointers to members, not to objects: the table can be static and still be applied to
    // whichever form and media data are at hand, as (W->*row.Config)() and this->*row.Frame.
    TQMX_DShowFilterConfiguration* (TQMX_StreamingMediaDataObject::*Config)();
    TFrame_QMX_DSFilterConfiguration* TForm_MirevoObjectLoadObjectCommandEditor::*Frame;
    const QUuid* Category;
};

}  // namespace

// Creates the controls that the form's basic layout lacks and connects them together with the
// existing ones. It reads the parents and layouts of the existing controls, so those must have
// been built before. It is meant to run once per form: a second run would create the extra
// controls again and connect each signal twice, so one click would run its handler two times.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildStreamingHandlers() {
    // Yields true while the form is being updated, not while it is idle. It is handed to the
    // shared grid unit in the Audio part below.
    auto idle = [] { return IsLoadObjectFormUpdating(); };

    // "streaming" group.
    connect(CheckBox_StreamingMedia_PlayVideo, &QCheckBox::clicked, this,
            [this] { CheckBox_StreamingMedia_PlayVideoClick(); });
    connect(CheckBox_StreamingMedia_PlayAudio, &QCheckBox::clicked, this,
            [this] { CheckBox_StreamingMedia_PlayAudioClick(); });
    // activated is also emitted when the user picks the entry that is already current, so the
    // handler runs again and resets the source data for the same type.
    connect(ComboBox_streaminMedia_SourceType, &QComboBox::activated, this,
            [this] { ComboBox_streaminMedia_SourceTypeClick(); });

    // File.
    Button_StreamingMediaSource_File_Browse =
        loStreamingButton(QStringLiteral("Button_StreamingMediaSource_File_Browse"), QStringLiteral("..."),
                          Edit_StreamingMediaSource_File->parentWidget(), 28);
    // The button goes directly behind the edit. If the parent's layout is not a box layout the
    // cast gives null and the button stays a child of that widget without a place in the layout.
    if (auto* row = qobject_cast<QBoxLayout*>(Edit_StreamingMediaSource_File->parentWidget()->layout()))
        row->insertWidget(row->indexOf(Edit_StreamingMediaSource_File) + 1, Button_StreamingMediaSource_File_Browse);
    // editingFinished comes on Return and again when the edit loses the focus, even if nothing was
    // typed. The handler therefore compares the text with the current source name before it does
    // anything.
    connect(Edit_StreamingMediaSource_File, &QLineEdit::editingFinished, this,
            [this] { Edit_StreamingMediaSource_FileExit(); });
    connect(Button_StreamingMediaSource_File_Browse, &QPushButton::clicked, this,
            [this] { Button_StreamingMediaSource_File_BrowseClick(); });
    // itemClicked comes from the mouse and not from setCurrentRow(), so showing the chosen stream
    // in the list doesn't write it back.
    connect(ListBox_VideoStreamID, &QListWidget::itemClicked, this, [this] { ListBox_VideoStreamIDClick(); });
    Button_AudioGraphicData_CreateOrRefresh =
        loStreamingButton(QStringLiteral("Button_AudioGraphicData_CreateOrRefresh"),
                          QStringLiteral("(Re)Create audio graphic data"), ListBox_AudioStreamID->parentWidget());
    if (auto* row = qobject_cast<QBoxLayout*>(ListBox_AudioStreamID->parentWidget()->layout()))
        row->insertWidget(row->indexOf(ListBox_AudioStreamID) + 1, Button_AudioGraphicData_CreateOrRefresh);
    connect(Button_AudioGraphicData_CreateOrRefresh, &QPushButton::clicked, this,
            [this] { Button_AudioGraphicData_CreateOrRefreshClick(); });
    connect(ListBox_AudioStreamID, &QListWidget::itemClicked, this, [this] { ListBox_AudioStreamIDClick(); });

    // Audio: the channel grids and their presets are the shared grid unit.
    QWidget* mixer = StringGrid_AudioChannelMixer->parentWidget();
    auto* presets = new QVBoxLayout;
    SpeedButton_AudioChannelMixer_OneToOne =
        loStreamingButton(QStringLiteral("SpeedButton_AudioChannelMixer_OneToOne"), QStringLiteral("1:1"), mixer);
    SpeedButton_AudioChannelMixer_DownMix_Stereo_Default =
        loStreamingButton(QStringLiteral("SpeedButton_AudioChannelMixer_DownMix_Stereo_Default"),
                          QStringLiteral("Stereo downmix"), mixer);
    presets->addWidget(SpeedButton_AudioChannelMixer_OneToOne);
    presets->addWidget(SpeedButton_AudioChannelMixer_DownMix_Stereo_Default);
    presets->addStretch(1);
    // Index 0 puts the column of preset buttons in front of the grid.
    if (auto* row = qobject_cast<QBoxLayout*>(mixer->layout())) row->insertLayout(0, presets);
    // This is the value Qt uses for "no maximum height", so a limit set earlier is lifted and the
    // grid can grow with the form, but not shrink below 80 pixels.
    StringGrid_AudioChannelMixer->setMaximumHeight(16777215);
    StringGrid_AudioChannelMixer->setMinimumHeight(80);
    // The two preset buttons get no connection in this function. The grid unit receives the form
    // here, after both buttons exist.
    StreamingEditorBindMixerGrids(this, idle);
    // The same handler is stored for both events, so a value is taken while it is edited as well
    // as on leaving. The handler must therefore cope with being called repeatedly for the same
    // text.
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume->OnChange =
        MouseUpDownEdit_StreamingMedia_AudioMasterVolume->OnExit =
            [this](QObject*) { MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit(); };
    MouseUpDownEdit_Audio_FadeIN->OnChange =
        MouseUpDownEdit_Audio_FadeIN->OnExit = [this](QObject*) { MouseUpDownEdit_Audio_FadeINChange(); };
    MouseUpDownEdit_Audio_FadeOut->OnChange =
        MouseUpDownEdit_Audio_FadeOut->OnExit = [this](QObject*) { MouseUpDownEdit_Audio_FadeOutChange(); };

    // Video.
    QWidget* multibuffer = SpinEdit_VideoMultibufferEngine_BufferTotalLength->parentWidget();
    SpinEdit_VideoMultibufferEngine_BufferStepOffset = new QSpinBox(multibuffer);
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->setObjectName(
        QStringLiteral("SpinEdit_VideoMultibufferEngine_BufferStepOffset"));
    // A new spin box holds 0, so this range moves it to 50 and makes it emit valueChanged. The
    // handler is connected further down, after that, and doesn't see this first change.
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->setRange(50, 100000);
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->setSingleStep(100);
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->hide();
    connect(CheckBox_streamingMEDIA_Multibuffer_Enable, &QCheckBox::clicked, this,
            [this] { CheckBox_streamingMEDIA_Multibuffer_EnableClick(); });
    connect(CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings, &QCheckBox::clicked, this,
            [this] { CheckBox_streamingMEDIA_Multibuffer_UseProjectSettingsClick(); });
    // Unlike clicked and activated, valueChanged is also emitted when code sets the value. The
    // handlers of the spin boxes have to sort that out themselves, by the updating test and the
    // focus test.
    connect(SpinEdit_VideoMultibufferEngine_BufferTotalLength, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_VideoMultibufferEngine_BufferTotalLengthChange(); });
    connect(SpinEdit_VideoMultibufferEngine_BufferStepOffset, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_VideoMultibufferEngine_BufferStepOffsetChange(); });
    connect(ComboBox_VideoMultibufferEngine_Presets, &QComboBox::activated, this,
            [this] { ComboBox_VideoMultibufferEngine_PresetsSelect(); });
    connect(ComboBox_streamingMEDIA_Video_FrameBlending_Technique, &QComboBox::activated, this,
            [this] { ComboBox_streamingMEDIA_Video_FrameBlending_TechniqueSelect(); });
    connect(ComboBox_streamingMEDIA_Video_Engine, &QComboBox::activated, this,
            [this] { ComboBox_streamingMEDIA_Video_EngineSelect(); });
    connect(ComboBox_streamingMEDIA_Video_3DStereo, &QComboBox::activated, this,
            [this] { ComboBox_streamingMEDIA_Video_3DStereoSelect(); });

    // Playback: the loop's buttons beside their edits.
    QWidget* clock = CheckBox_streaminMEDIA_Synctype_Live->parentWidget();
    SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero = loStreamingButton(
        QStringLiteral("SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero"), QStringLiteral("0"), clock, 24);
    SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame =
        loStreamingButton(QStringLiteral("SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame"),
                          QStringLiteral("+1 frame"), clock);
    SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero = loStreamingButton(
        QStringLiteral("SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero"), QStringLiteral("0"), clock, 24);
    SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame =
        loStreamingButton(QStringLiteral("SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame"),
                          QStringLiteral("-1f"), clock, 32);
    SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame =
        loStreamingButton(QStringLiteral("SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame"),
                          QStringLiteral("+1f"), clock, 32);
    // The grid is searched below the widget because it need not be the widget's top layout. The
    // cells are fixed: row 2 takes the buttons of the crossfade time, row 3 those of the duration
    // offset. Moving the edits to other rows means changing these numbers too.
    if (QGridLayout* grid = clock->findChild<QGridLayout*>()) {
        grid->addWidget(SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero, 2, 2);
        grid->addWidget(SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame, 2, 3);
        grid->addWidget(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero, 3, 2);
        auto* frames = new QHBoxLayout;
        frames->addWidget(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame);
        frames->addWidget(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame);
        // Both frame buttons share one cell through their own row layout. addLayout() makes the
        // grid the owner of that layout; the buttons belong to the widget already.
        grid->addLayout(frames, 3, 3);
    }
    connect(CheckBox_streaminMEDIA_Synctype_Live, &QCheckBox::clicked, this,
            [this] { CheckBox_streaminMEDIA_Synctype_Click(); });
    connect(SpinEdit_streaminMEDIA_Loop_NumLoops, &QSpinBox::valueChanged, this,
            [this] { SpinEdit_streaminMEDIA_Loop_NumLoopsChange(); });
    // Only OnExit is set here, not OnChange: the text is read when the edit is left, so a
    // half-typed time isn't stored. The handler has no focus test, which lets the "+1 frame"
    // button call it as well.
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->OnExit = [this](QObject*) {
        MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit();
    };
    connect(SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero, &QPushButton::clicked, this,
            [this] { SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZeroClick(); });
    connect(SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame, &QPushButton::clicked, this,
            [this] { SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrameClick(); });
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset->OnExit = [this](QObject*) {
        MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffsetExit();
    };
    connect(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero, &QPushButton::clicked, this,
            [this] { SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZeroClick(); });
    // Both frame buttons use one handler and differ only in the sign they pass.
    connect(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame, &QPushButton::clicked, this,
            [this] { SpeedButton_streamingMEDIA_LiveStream_DurationOffset_OneFrameClick(-1); });
    connect(SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame, &QPushButton::clicked, this,
            [this] { SpeedButton_streamingMEDIA_LiveStream_DurationOffset_OneFrameClick(1); });
    connect(CheckBox_streamingMEDIA_Start_TriggeredByCommand, &QCheckBox::clicked, this,
            [this] { CheckBox_streamingMEDIA_Start_TriggeredByCommandClick(); });
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN->OnExit = [this](QObject*) {
        MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_INExit();
    };
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->OnExit = [this](QObject*) {
        MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUTExit();
    };
    MouseUpDownEdit_streamingMEDIA_LiveStream_Delay->OnExit = [this](QObject*) {
        MouseUpDownEdit_streamingMEDIA_LiveStream_DelayExit();
    };
    connect(CheckBox_streamingMEDIA_ZELNETEnabled, &QCheckBox::clicked, this,
            [this] { CheckBox_streamingMEDIA_ZELNETEnabledClick(); });
    // The durations beside START and STOP: read-only, a double click copies.
    auto maxEdit = [](TMouseUpDownEdit* Beside, const QString& Name, std::function<void()> Copy) {
        // The edit gets the same parent as the one it stands beside, so it can be put into that
        // parent's row and is deleted with it.
        auto* edit = new TMouseUpDownEdit(Beside->parentWidget());
        edit->setObjectName(Name);
        edit->setReadOnly(true);
        edit->setToolTip(QStringLiteral("(Max)"));
        // The filter is a child of the edit it watches, so the stored action can't outlive that
        // edit. A filter is needed because the double click has to be caught without a subclass of
        // the edit.
        edit->installEventFilter(new TLoStreamingDoubleClick(edit, std::move(Copy)));
        if (auto* row = qobject_cast<QBoxLayout*>(Beside->parentWidget()->layout()))
            row->insertWidget(row->indexOf(Beside) + 1, edit);
        return edit;
    };
    MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX =
        maxEdit(MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX"),
                [this] { MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAXDblClick(); });
    MouseUpDownEdit_StreamingMedia_PlayToPosition_MAX =
        maxEdit(MouseUpDownEdit_StreamingMedia_PlayToPosition,
                QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition_MAX"),
                [this] { MouseUpDownEdit_StreamingMedia_PlayToPosition_MAXDblClick(); });
    // Taken on change and on leaving. Text set by code, for instance by the double click on the
    // duration, doesn't pass the focus test in the handler; the double-click handler calls it
    // again with ByCode set.
    MouseUpDownEdit_StreamingMedia_PlayfromPosition->OnChange =
        MouseUpDownEdit_StreamingMedia_PlayfromPosition->OnExit =
            [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlayfromPositionExit(); };
    MouseUpDownEdit_StreamingMedia_PlayToPosition->OnChange = MouseUpDownEdit_StreamingMedia_PlayToPosition->OnExit =
        [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlayToPositionExit(); };
    MouseUpDownEdit_StreamingMedia_PlaybackRate->OnChange = MouseUpDownEdit_StreamingMedia_PlaybackRate->OnExit =
        [this](QObject*) { MouseUpDownEdit_StreamingMedia_PlaybackRateExit(); };
    MouseUpDownEdit_StreamingMedia_StartOffsetTime->OnChange = MouseUpDownEdit_StreamingMedia_StartOffsetTime->OnExit =
        [this](QObject*) { MouseUpDownEdit_StreamingMedia_StartOffsetTimeExit(); };
    connect(PageControl_streamingMEDIA_Settings, &QTabWidget::currentChanged, this, [this] { Check_ContentSize(); });

    // Capture device (MF): the device monitor's video capture devices.
    TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation = new QWidget;
    TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation->setObjectName(
        QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation"));
    auto* mfColumn = new QVBoxLayout(TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation);
    mfColumn->setContentsMargins(2, 2, 2, 2);
    auto* device = new QGroupBox(QStringLiteral("Device"), TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation);
    device->setObjectName(QStringLiteral("GroupBox_MediaFoundation_CaptureDevice"));
    auto* deviceRow = new QHBoxLayout(device);
    ComboBox_MediaFoundation_CaptureDevice = new QComboBox(device);
    ComboBox_MediaFoundation_CaptureDevice->setObjectName(QStringLiteral("ComboBox_MediaFoundation_CaptureDevice"));
    // The box is editable so that it can show a text that is no entry, as
    // ShowStreamingHandlerControls does for a device that isn't found. setEditText() has no effect
    // on a box that can't be edited.
    ComboBox_MediaFoundation_CaptureDevice->setEditable(true);
    // Typed text must not become an entry. The current index of this box is used directly as the
    // index into the manager's device list, and an extra entry would shift it.
    ComboBox_MediaFoundation_CaptureDevice->setInsertPolicy(QComboBox::NoInsert);
    Button_Capture_MediaFoundation_ClearFilter = loStreamingButton(
        QStringLiteral("Button_Capture_MediaFoundation_ClearFilter"), QStringLiteral("C"), device, 24);
    Button_Capture_MediaFoundation_Settings =
        loStreamingButton(QStringLiteral("Button_Capture_MediaFoundation_Settings"), QStringLiteral("S"), device, 24);
    Button_Capture_MediaFoundation_Settings->setToolTip(
        QStringLiteral("Display Decoder configuration dialog (To change PC-GLOBAL codec settings)"));
    Button_Capture_MediaFoundation_Settings->setEnabled(false);
    deviceRow->addWidget(ComboBox_MediaFoundation_CaptureDevice, 1);
    deviceRow->addWidget(Button_Capture_MediaFoundation_ClearFilter);
    deviceRow->addWidget(Button_Capture_MediaFoundation_Settings);
    auto* configuration =
        new QGroupBox(QStringLiteral("Configuration"), TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation);
    configuration->setObjectName(QStringLiteral("GroupBox_MediaFoundation_CaptureDevice_Configuration"));
    auto* configurationRow = new QHBoxLayout(configuration);
    ComboBox_MediaFoundation_CaptureDevice_Configuration = new QComboBox(configuration);
    ComboBox_MediaFoundation_CaptureDevice_Configuration->setObjectName(
        QStringLiteral("ComboBox_MediaFoundation_CaptureDevice_Configuration"));
    configurationRow->addWidget(ComboBox_MediaFoundation_CaptureDevice_Configuration, 1);
    mfColumn->addWidget(device);
    mfColumn->addWidget(configuration);
    mfColumn->addStretch(1);
    // Placed in front of the DirectShow device tab. The form keeps its own pointer to the page
    // because code finds the tab again by indexOf() and not by a fixed number.
    PageControl_streamingMEDIA_Settings->insertTab(
        PageControl_streamingMEDIA_Settings->indexOf(TabSheet_streamingMEDIA_LiveCaptureDevice_Device),
        TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation, QStringLiteral("Capture device (MF)"));
    // Hidden from the start; ShowStreamingHandlerControls makes it visible once the source is a
    // capture device that uses this engine.
    PageControl_streamingMEDIA_Settings->setTabVisible(
        PageControl_streamingMEDIA_Settings->indexOf(TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation), false);
    connect(ComboBox_MediaFoundation_CaptureDevice, &QComboBox::activated, this,
            [this] { ComboBox_MediaFoundation_CaptureDeviceSelect(); });
    connect(ComboBox_MediaFoundation_CaptureDevice_Configuration, &QComboBox::activated, this,
            [this] { ComboBox_MediaFoundation_CaptureDevice_ConfigurationSelect(); });
    connect(Button_Capture_MediaFoundation_ClearFilter, &QPushButton::clicked, this,
            [this] { Button_Capture_MediaFoundation_ClearFilterClick(); });

    // The DirectShow tabs: the capture frame's configuration button, "S" of
    // the additional filter, the reference clock.
    Frame_QMX_DSFilterConfiguration_CaptureDevice->SetCodecConfigDialogHandler(
        [this] { Button_CodecConfigDialog_CaptureClick(); });
    Button_ConfigDialog_AdditionalVideoFilter =
        loStreamingButton(QStringLiteral("Button_ConfigDialog_AdditionalVideoFilter"), QStringLiteral("S"),
                          TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter, 24);
    if (auto* column = qobject_cast<QBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter->layout()))
        column->insertWidget(1, Button_ConfigDialog_AdditionalVideoFilter, 0, Qt::AlignLeft);
    // This handler and the one of the capture frame both end in loStreamingConfigureFilter, each
    // with its own filter configuration.
    connect(Button_ConfigDialog_AdditionalVideoFilter, &QPushButton::clicked, this,
            [this] { Button_ConfigDialog_AdditionalVideoFilterClick(); });
    connect(CheckBox_UseReferenceClock, &QCheckBox::clicked, this, [this] { CheckBox_UseReferenceClockClick(); });
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowStreamingHandlerControls() {
    // Writes the state of the working copy into the controls, the opposite direction to the click
    // handlers. The part for the Media Foundation tab comes last and leaves early in several
    // cases, so code for other controls has to stand before it, or it would be skipped for
    // ordinary file sources.
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (!W) return;
    // Grids: rows after the chosen audio stream (3..11 channels + 1), columns
    // after the outputs the source plays on.
    const int channels = AudioChannelMixer_SourceChannels(W);
    // The row count is held between 3 and 12: 2 source channels give 3 rows, 6 give 7, an unknown
    // count of 0 still gives 3, and 16 give 12. The columns follow the same idea in
    // AudioChannelMixer_OutputColumns.
    FillAudioChannelMixerGrid(StringGrid_AudioChannelMixer, W, std::clamp(channels + 1, 3, 12),
                              AudioChannelMixer_OutputColumns());
    // The button needs audio to be switched on and at least one entry in the audio stream list.
    Button_AudioGraphicData_CreateOrRefresh->setEnabled(W->StreamAudio() && ListBox_AudioStreamID->count() > 0);
    FillWaveplayerAssignmentGrid(StringGrid_WaveplayerAssignment, W);
    // While the project settings are in use the offset can't be edited here, because the project's
    // value was copied over it.
    if (SpinEdit_VideoMultibufferEngine_BufferStepOffset)
        SpinEdit_VideoMultibufferEngine_BufferStepOffset->setEnabled(!W->FVideoMultibufferEngine_UseProjectSettings);
    // The stream's duration beside START and STOP.
    const TQMX_MediaStreamInfos* stream0 =
        W->MediaInformator() ? W->MediaInformator()->GetAudioStreamInfos(0) : nullptr;
    // The first audio stream gives the duration. If it is missing or reports 0 or less, the first
    // video stream is asked, and without either the duration shown is 0.
    if (!stream0 || stream0->FDuration <= 0)
        stream0 = W->MediaInformator() ? W->MediaInformator()->GetVideoStreamInfos(0) : nullptr;
    const QString duration = EditorPositionToText(stream0 ? stream0->FDuration : 0);
    // Both edits get the same text, since START and STOP are limited by the same stream. A double
    // click on either copies this text as it stands.
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX, duration);
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayToPosition_MAX, duration);

    // Capture device (MF): shown for a capture source with that engine.
    const bool capture = W->SourceType() == smstCaptureDevice;
    // Both conditions are needed: a file source can also have the Media Foundation engine chosen,
    // and it has no device to pick.
    const bool mf = capture && W->FVideoUseMediaFoundationEngine;
    QTabWidget* tabs = PageControl_streamingMEDIA_Settings;
    const int mfTab = tabs->indexOf(TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation);
    // indexOf() gives -1 when the page isn't in the tab widget. The visibility is set only on a
    // real change, so a refresh doesn't disturb the tabs when nothing is different.
    if (mfTab >= 0 && tabs->isTabVisible(mfTab) != mf) tabs->setTabVisible(mfTab, mf);
    // From here on the controls belong to the Media Foundation tab; a source of another kind, or a
    // missing manager, ends the refresh.
    if (!mf || !Global_streamingMEDIAObjectsManager) return;
    TGlobal_streamingMEDIAObjectsManager* media = Global_streamingMEDIAObjectsManager;
    // The tag identifies the state of the manager's device list. The names are read again only if
    // it differs from the tag remembered by the form, so an ordinary refresh doesn't rebuild the
    // list.
    if (media->MediaFoundation_LiveCaptureDevices_Tag() != MediaFoundation_CaptureDevice_Tag) {
        MediaFoundation_CaptureDevice_Tag = media->MediaFoundation_LiveCaptureDevices_Tag();
        QStringList names;
        std::vector<int> indexes;
        media->MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(names, indexes);
        const QSignalBlocker block(ComboBox_MediaFoundation_CaptureDevice);
        ComboBox_MediaFoundation_CaptureDevice->clear();
        ComboBox_MediaFoundation_CaptureDevice->addItems(names);
        // The configuration list belongs to a device of the old list. -2 is the form's mark for
        // "not loaded", chosen so that the comparison with the stored device index further down
        // fails and the list is read again.
        MediaFoundation_CaptureDevice_Configuration_Tag = -2;
    }
    TMediaFoundationDevicesPropertiesStored* stored = W->MediaFoundation_VideoCaptureSettings();
    // Name, symbolic link and device index are all handed to the search. The result is used as the
    // index of the combo box, so its entries must stay in the order of the manager's list; a
    // negative result means that no device fits.
    const int found =
        media->MediaFoundation_IndexOfVideoCaptureDevice(W->SourceName(), stored->sSymbolicLink, stored->uiDeviceIndex);
    {
        // The comparison has to come after the refill above: adding entries to an empty box makes
        // entry 0 current, whatever device is stored. With the stored device at 2, the index is
        // moved from 0 to 2 here, with the box's signals held back.
        const QSignalBlocker block(ComboBox_MediaFoundation_CaptureDevice);
        if (found != ComboBox_MediaFoundation_CaptureDevice->currentIndex()) {
            ComboBox_MediaFoundation_CaptureDevice->setCurrentIndex(found);
            // Another device has other configurations, so their list is marked as not loaded.
            MediaFoundation_CaptureDevice_Configuration_Tag = -2;
        }
        // This has to follow setCurrentIndex(), because a change of the index also replaces the
        // text of an editable box and would wipe the message. The stored settings themselves are
        // left alone, so a command made on another machine keeps its device.
        if (found < 0) {
            // No device of this machine: nothing to configure.
            if (!W->SourceName().isEmpty())
                ComboBox_MediaFoundation_CaptureDevice->setEditText(QStringLiteral("DEVICE NOT FOUND: ") +
                                                                    W->SourceName());
            // The list is emptied and marked as not loaded, so that it is filled again once a
            // device is found, even if that device has the same index as the one before.
            const QSignalBlocker blockConfig(ComboBox_MediaFoundation_CaptureDevice_Configuration);
            ComboBox_MediaFoundation_CaptureDevice_Configuration->clear();
            MediaFoundation_CaptureDevice_Configuration_Tag = -2;
            return;
        }
    }
    // Asking a device for its configurations happens only when the device index has changed or the
    // tag was set to -2. With the tag at 1 and the stored index at 1 the present list is kept and
    // just the selection below is renewed.
    if (stored->uiDeviceIndex != MediaFoundation_CaptureDevice_Configuration_Tag) {
        MediaFoundation_CaptureDevice_Configuration_Tag = stored->uiDeviceIndex;
        QStringList configurations;
        media->MediaFoundation_AddAvailableVideoCaptureDeviceConfigsToStrings(stored->uiDeviceIndex,
                                                                              stored->sSymbolicLink, configurations);
        // clear() and addItems() both change the current index. The blocker keeps these steps from
        // being reported; the final index is set at the end of the function.
        const QSignalBlocker block(ComboBox_MediaFoundation_CaptureDevice_Configuration);
        ComboBox_MediaFoundation_CaptureDevice_Configuration->clear();
        ComboBox_MediaFoundation_CaptureDevice_Configuration->addItems(configurations);
    }
    int selected = 0;
    // On success the call has put the entry of the stored stream configuration into selected. If
    // it returns false, selected is used as the call left it, which is 0 unless the call changed
    // it, and -1 is used for an empty list so that nothing is selected.
    if (!stored->StreamConfig.SetComboboxItemIndex(ComboBox_MediaFoundation_CaptureDevice_Configuration->count(),
                                                   selected))
        selected = ComboBox_MediaFoundation_CaptureDevice_Configuration->count() > 0 ? selected : -1;
    const QSignalBlocker block(ComboBox_MediaFoundation_CaptureDevice_Configuration);
    ComboBox_MediaFoundation_CaptureDevice_Configuration->setCurrentIndex(selected);
}

// ---- "streaming" group and File ---------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayVideoClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // The pattern of most handlers here: nothing is written while the form fills its controls,
    // without a working copy, or when the control doesn't have the focus. Without these tests a
    // refresh could write displayed values back into the data as if the user had entered them.
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_StreamingMedia_PlayVideo->hasFocus()) return;
    const bool on = CheckBox_StreamingMedia_PlayVideo->isChecked();
    // Leaving here when nothing changes protects the image levels, which are rewritten below.
    if (on == W->StreamVideo()) return;
    W->SetStreamVideo(on);
    if (on) {
        // A streamed video plays on a texture: level 0 unless one already does.
        const bool anyVideo =
            std::any_of(New_ImageData.begin(), New_ImageData.end(),
                        [](const TMirevoObjectLoadObject_ImageLevelData& L) { return L.VideoPlayback; });
        // A level that already plays video is kept: if level 2 has the flag, level 0 stays as it
        // is.
        if (!anyVideo) {
            // Level 0 must exist. It takes the video and gives up being a render target, so that
            // the two roles aren't set together by this step.
            New_ImageData[0].VideoPlayback = true;
            New_ImageData[0].RenderTarget = false;
        }
    } else {
        // Switching off clears the flag on all levels and doesn't remember them. With video on
        // levels 0 and 2, switching off and on again leaves it on level 0 alone.
        for (TMirevoObjectLoadObject_ImageLevelData& level : New_ImageData) level.VideoPlayback = false;
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayAudioClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_StreamingMedia_PlayAudio->hasFocus()) return;
    // Audio has no counterpart in the image levels, so the flag in the media data is the only
    // thing to set before the refresh.
    W->SetStreamAudio(CheckBox_StreamingMedia_PlayAudio->isChecked());
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_StreamingMediaSource_FileExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // There is no focus test here because editingFinished is also emitted as the edit loses the
    // focus.
    if (IsLoadObjectFormUpdating() || !W) return;
    const QString name = Edit_StreamingMediaSource_File->text();
    // File names on Linux differ by letter case: only the same text is the
    // same file.
    if (name == W->SourceName()) return;
    // Reached only for a name that really differs. Otherwise just leaving the edit would reset the
    // data of the current source.
    StreamingMediaFile_UpdateConfig = true;
    // The reset comes before the new name is set, so the name assigned next is the one that
    // remains.
    W->ResetData(true);
    W->SetSourceName(name);
    // The new source is probed at once, so the stream lists show it.
    if (TQMX_MediaInformator* informator = W->MediaInformator()) informator->SetNeedsUpdateData(true);
    // The informator was marked as outdated just before, and this call then does the update. In
    // the other order the update would run before the mark was set.
    W->CheckForUpdate();
    // Forgets which source type is on display before the refresh. The file dialog, the engine box
    // and the source type box do the same after their changes.
    SourceTypeShown = -1;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_StreamingMediaSource_File_BrowseClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (!W) return;
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a streaming media file..."), W->SourceName());
    // A cancelled dialog returns an empty string; the present source then stays.
    if (chosen.isEmpty()) return;
    W->SetSourceName(chosen);
    SourceTypeShown = -1;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ListBox_VideoStreamIDClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !W->MediaInformator()) return;
    const int index = ListBox_VideoStreamID->currentRow();
    // currentRow() is -1 without a selection. The upper limit is taken from the informator and not
    // from the list, so an entry left from an earlier source can't select a stream that isn't
    // there now.
    if (index < 0 || index >= W->MediaInformator()->VideoStreamCount()) return;
    W->SetVideoSourceIndex(index);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ListBox_AudioStreamIDClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !W->MediaInformator()) return;
    const int index = ListBox_AudioStreamID->currentRow();
    if (index < 0 || index >= W->MediaInformator()->AudioStreamCount()) return;
    // The refresh is more than cosmetic here: the rows of the channel mixer grid depend on the
    // chosen audio stream and are laid out again.
    W->SetAudioSourceIndex(index);
    Force_AllesAnzeigen();
}

// ---- Audio ------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit() {
    // The updating test stands first, so the shared function isn't even called during a refresh.
    // That function reads the edit into the media data and reports whether it did; on false there
    // is nothing to show again.
    if (IsLoadObjectFormUpdating() || !StreamingEditorTakeMasterVolume(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                                                                       New_StreamingMediaData.get()))
        return;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_Audio_FadeINChange() {
    if (IsLoadObjectFormUpdating() || !MouseUpDownEdit_Audio_FadeIN->hasFocus()) return;
    // The fades are fields of the form and not of the media data, so no working copy has to exist
    // here. The present time is passed along as the value to fall back on when the text can't be
    // read.
    New_Audio_FadeInTime = TextToPosition(MouseUpDownEdit_Audio_FadeIN->text(), New_Audio_FadeInTime);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_Audio_FadeOutChange() {
    if (IsLoadObjectFormUpdating() || !MouseUpDownEdit_Audio_FadeOut->hasFocus()) return;
    New_Audio_FadeOutTime = TextToPosition(MouseUpDownEdit_Audio_FadeOut->text(), New_Audio_FadeOutTime);
    Force_AllesAnzeigen();
}

// ---- Video ------------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_Multibuffer_EnableClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_streamingMEDIA_Multibuffer_Enable->hasFocus()) return;
    // Just this flag is stored; the lengths keep their values, so switching the engine off and on
    // again loses nothing.
    W->FVideoMultibufferEnginge_ON = CheckBox_streamingMEDIA_Multibuffer_Enable->isChecked();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_Multibuffer_UseProjectSettingsClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings->hasFocus()) return;
    W->FVideoMultibufferEngine_UseProjectSettings = CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings->isChecked();
    // The command then carries the project's values. (An untouched opening
    // shows them without writing them into the command.)
    TLoadObjectMultibufferValues project;
    // Without a loaded project the call returns false and the command keeps its own values.
    // Unticking the box doesn't bring back the earlier ones either: the project's values copied
    // here stay as the starting point for further edits.
    if (W->FVideoMultibufferEngine_UseProjectSettings && ProjectMultibufferValues(project)) {
        W->FVideoMultibufferEnginge_ON = project.On;
        W->FVideoMultibufferEnginge_BufferLengthTotal = project.LengthTotal;
        W->FVideoMultibufferEnginge_BufferOffset = project.Offset;
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_VideoMultibufferEngine_BufferTotalLengthChange() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // The focus may also be on the preset box, so a spin box value that changes while a preset is
    // being chosen is accepted too.
    if (IsLoadObjectFormUpdating() || !W ||
        !(SpinEdit_VideoMultibufferEngine_BufferTotalLength->hasFocus() ||
          ComboBox_VideoMultibufferEngine_Presets->hasFocus()))
        return;
    // The stored length is 10000 times the number shown: 2000 becomes 20,000,000. The value is
    // widened first because the product would overflow an int from 214,749 on.
    W->FVideoMultibufferEnginge_BufferLengthTotal =
        int64_t(SpinEdit_VideoMultibufferEngine_BufferTotalLength->value()) * 10000;
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_VideoMultibufferEngine_BufferStepOffsetChange() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W ||
        !(SpinEdit_VideoMultibufferEngine_BufferStepOffset->hasFocus() ||
          ComboBox_VideoMultibufferEngine_Presets->hasFocus()))
        return;
    // The same factor as for the total length. The range of the spin box, 50 to 100000, gives
    // stored values from 500,000 to 1,000,000,000.
    W->FVideoMultibufferEnginge_BufferOffset =
        int64_t(SpinEdit_VideoMultibufferEngine_BufferStepOffset->value()) * 10000;
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_VideoMultibufferEngine_PresetsSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !ComboBox_VideoMultibufferEngine_Presets->hasFocus()) return;
    int64_t total = 0;
    int64_t offset = 0;
    // An entry that stands for no preset gives false, and the present lengths stay.
    if (!Multibuffer_PresetIndexToValues(ComboBox_VideoMultibufferEngine_Presets->currentIndex(), total, offset))
        return;
    // The presets use the unit of the spin boxes, so they need the same factor of 10000. Both
    // values are written before the refresh, so it shows a matching pair.
    W->FVideoMultibufferEnginge_BufferLengthTotal = total * 10000;
    W->FVideoMultibufferEnginge_BufferOffset = offset * 10000;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_streamingMEDIA_Video_FrameBlending_TechniqueSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !ComboBox_streamingMEDIA_Video_FrameBlending_Technique->hasFocus()) return;
    // The index is cast straight to the enum, so the entries of the box must stand in the order of
    // its values. A new technique has to be put in at the same position in both.
    W->FVideo_FrameBlendingTechnique =
        TQMX_FrameBlendingTechnique(ComboBox_streamingMEDIA_Video_FrameBlending_Technique->currentIndex());
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_streamingMEDIA_Video_EngineSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !ComboBox_streamingMEDIA_Video_Engine->hasFocus()) return;
    // Entry 1 is the Media Foundation engine; any other index, including -1, selects the other
    // one. The choice decides which capture tab applies, hence the full refresh with the shown
    // source type forgotten.
    W->FVideoUseMediaFoundationEngine = ComboBox_streamingMEDIA_Video_Engine->currentIndex() == 1;
    SourceTypeShown = -1;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_streamingMEDIA_Video_3DStereoSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !ComboBox_streamingMEDIA_Video_3DStereo->hasFocus()) return;
    // As with frame blending, the order of the entries must match the enum.
    W->FVideo_3DStereoTechnique = TQMX_3DStereoTechnique(ComboBox_streamingMEDIA_Video_3DStereo->currentIndex());
}

// ---- Playback ---------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_streaminMEDIA_Synctype_Click() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_streaminMEDIA_Synctype_Live->hasFocus()) return;
    W->FUseLiveClock = CheckBox_streaminMEDIA_Synctype_Live->isChecked();
    // The clock also decides where AudioChannelMixer_OutputColumns takes its channel count from,
    // so the mixer grid may need another number of columns.
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_streaminMEDIA_Loop_NumLoopsChange() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !SpinEdit_streaminMEDIA_Loop_NumLoops->hasFocus()) return;
    // The spin box emits valueChanged for each step, so the count is stored and the form refreshed
    // while the user is still clicking or typing.
    W->FLoop_NumLoops = SpinEdit_streaminMEDIA_Loop_NumLoops->value();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // No focus test: the handler runs as the edit is left and is also called by the "+1 frame"
    // button, which may have the focus itself.
    if (IsLoadObjectFormUpdating() || !W) return;
    // The present value is passed as the fallback for text that can't be read, so a typing error
    // doesn't have to cost the old time.
    W->FLoop_CrossfadeTime =
        TextToPosition(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->text(), W->FLoop_CrossfadeTime);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZeroClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    // The value is set directly; the refresh afterwards brings the edit into line, so no text has
    // to be parsed.
    W->FLoop_CrossfadeTime = 0;
    Force_AllesAnzeigen();
}

namespace {

// The video source stream's average time per frame (100-ns units); 0
// without a frame rate.
int64_t loStreamingFrameTime(TQMX_StreamingMediaDataObject* W) {
    const TQMX_MediaStreamInfos* video = W ? W->VideoSourceStreamInfos() : nullptr;
    // Written as "not greater than 0" so that a rate that isn't a number is caught as well as 0
    // and negative ones. This keeps the division below from giving infinity.
    if (!video || !(video->FFrameRate > 0.0)) return 0;
    // 10,000,000 units make one second: 25 frames per second give 400,000 and 60 give 166,667
    // after rounding.
    return int64_t(std::llround(10000000.0 / video->FFrameRate));
}

}  // namespace

void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrameClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    // Despite the method's name the time is one positive frame, in line with the button's caption.
    // It goes through the edit because the exit handler reads the text; the text must be set
    // before that call. Without a known frame rate the crossfade becomes 0.
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->setText(PositionToText(loStreamingFrameTime(W)));
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffsetExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    // No lower limit is applied: the offset may be negative, which the "-1f" button relies on.
    W->FLoop_DurationOffset =
        TextToPosition(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset->text(), W->FLoop_DurationOffset);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZeroClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    W->FLoop_DurationOffset = 0;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::SpeedButton_streamingMEDIA_LiveStream_DurationOffset_OneFrameClick(
    int Direction) {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    // One frame from 0, not a step from the current offset.
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset->setText(
        PositionToText((Direction < 0 ? -1 : 1) * loStreamingFrameTime(W)));
    // The exit handler reads back the text just set and stores it. At 25 frames per second a
    // Direction of -1 gives -400,000 and 1 gives 400,000; without a frame rate both give 0.
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffsetExit();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_Start_TriggeredByCommandClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_streamingMEDIA_Start_TriggeredByCommand->hasFocus()) return;
    // The box shows the opposite of the stored flag: ticked stores false, unticked stores true.
    // Code that fills the box has to turn it round in the same way.
    W->FStart_TriggeredByCommand = !CheckBox_streamingMEDIA_Start_TriggeredByCommand->isChecked();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_INExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    // A text of minus five seconds ends up as -10000 just like minus one second, while 0 stays 0
    // and positive times are stored as read. Text that can't be read falls back on the stored
    // time, which may itself be -10000.
    const int64_t value =
        TextToPosition(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN->text(), W->FLiveStreamFadeInTime);
    // Any negative time means "always visible": -1 ms.
    W->FLiveStreamFadeInTime = value < 0 ? -10000 : value;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUTExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    const int64_t value =
        TextToPosition(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->text(), W->FLiveStreamFadeOutTime);
    // The same rule as for the fade-in: each negative time becomes the one value -10000, so other
    // code has a single value to deal with.
    W->FLiveStreamFadeOutTime = value < 0 ? -10000 : value;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_LiveStream_DelayExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    const int64_t value =
        TextToPosition(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay->text(), W->FLiveStreamDelayTime);
    // A delay has no special negative value as the fades have, so anything below 0 is raised to 0.
    W->FLiveStreamDelayTime = std::max<int64_t>(0, value);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_ZELNETEnabledClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !CheckBox_streamingMEDIA_ZELNETEnabled->hasFocus()) return;
    W->FLiveStreamShowInZELNET = CheckBox_streamingMEDIA_ZELNETEnabled->isChecked();
}

// A time that does not read is 0 (the start of the file), not the previous
// value.
void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlayfromPositionExit(bool ByCode) {
    // ByCode stands in for the focus test. The double click on the duration needs it, since the
    // focus is then on the read-only edit and the call would otherwise be ignored.
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !(ByCode || MouseUpDownEdit_StreamingMedia_PlayfromPosition->hasFocus()))
        return;
    // The position is kept in milliseconds here, not in the 100-ns units of the loop and fade
    // times. Negative input is raised to 0.
    W->SetPlayFromPosMS(
        std::max<int64_t>(0, EditorTextToMS(MouseUpDownEdit_StreamingMedia_PlayfromPosition->text(), 0)));
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlayToPositionExit(bool ByCode) {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // The same focus rule as for the start position, with ByCode for the double click on the
    // duration.
    if (IsLoadObjectFormUpdating() || !W || !(ByCode || MouseUpDownEdit_StreamingMedia_PlayToPosition->hasFocus()))
        return;
    // Text that can't be read and negative times both give 0. The stop position isn't compared
    // with the start position here.
    W->SetPlayToPosMS(std::max<int64_t>(0, EditorTextToMS(MouseUpDownEdit_StreamingMedia_PlayToPosition->text(), 0)));
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAXDblClick() {
    MouseUpDownEdit_StreamingMedia_PlayfromPosition->setText(
        MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX->text());
    // The text has to be copied first, as the handler reads it from the edit. Passing true makes
    // it accept the value although the user clicked in another edit.
    MouseUpDownEdit_StreamingMedia_PlayfromPositionExit(true);
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlayToPosition_MAXDblClick() {
    MouseUpDownEdit_StreamingMedia_PlayToPosition->setText(MouseUpDownEdit_StreamingMedia_PlayToPosition_MAX->text());
    // Works like the copy for START, so the stop position becomes the stream's duration as it is
    // displayed.
    MouseUpDownEdit_StreamingMedia_PlayToPositionExit(true);
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit() {
    // The shared function checks and stores the rate and reports whether it took one. It isn't
    // called during a refresh, because the updating test ends the condition first.
    if (IsLoadObjectFormUpdating() ||
        !StreamingEditorTakePlaybackRate(MouseUpDownEdit_StreamingMedia_PlaybackRate, New_StreamingMediaData.get()))
        return;
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_StartOffsetTimeExit() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !MouseUpDownEdit_StreamingMedia_StartOffsetTime->hasFocus()) return;
    // The offset isn't limited at 0 as the start and stop positions are, so a negative time is
    // passed on. Text that can't be read gives 0.
    W->SetStartOffsetTimeMS(EditorTextToMS(MouseUpDownEdit_StreamingMedia_StartOffsetTime->text(), 0));
    Force_AllesAnzeigen();
}

// ---- source type and capture ---------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_streaminMedia_SourceTypeClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    // An empty selection gives -1 and is turned away below, before the media data is locked.
    const int item = ComboBox_streaminMedia_SourceType->currentIndex();
    if (IsLoadObjectFormUpdating() || !W || item < 0) return;
    // The media data stays locked through the change of type, the reset, the setup of the capture
    // device and the refresh, so they count as one step.
    W->Lock();
    {
        // The guard releases the lock when the block is left, whichever way that happens. Its
        // position straight after Lock() keeps the two in balance.
        const auto unlock = qScopeGuard([W] { W->UnLock(); });
        // An entry may carry its source type as item data. If it has none, its position is taken
        // as the type, so such entries must stand in the order of the enum.
        const auto type = TQMX_StreamingMediaSourceType(ComboBox_streaminMedia_SourceType->itemData(item).isValid()
                                                            ? ComboBox_streaminMedia_SourceType->itemData(item).toInt()
                                                            : item);
        W->SetSourceType(type);
        // The type is set before the reset. The argument is false here, where a new file name
        // passes true.
        W->ResetData(false);
        if (type == smstCaptureDevice) {
            if (W->FVideoUseMediaFoundationEngine) {
                // The device list is built once per form.
                if (MediaFoundation_CaptureDevice_Tag < 0 && Global_streamingMEDIAObjectsManager) {
                    MediaFoundation_CaptureDevice_Tag =
                        Global_streamingMEDIAObjectsManager->MediaFoundation_LiveCaptureDevices_Tag();
                    QStringList names;
                    std::vector<int> indexes;
                    Global_streamingMEDIAObjectsManager->MediaFoundation_AddAvailableVideoCaptureDevicesToStrings(
                        names, indexes);
                    // Filling the box makes its first entry current. That is no choice by the
                    // user, so its signals are held back; the refresh below selects the stored
                    // device.
                    const QSignalBlocker block(ComboBox_MediaFoundation_CaptureDevice);
                    ComboBox_MediaFoundation_CaptureDevice->clear();
                    ComboBox_MediaFoundation_CaptureDevice->addItems(names);
                }
            } else {
                // Each capture tab's configuration gets its category's position
                // and name in the machine's category list.
                static const TLoStreamingCategoryRow cRows[] = {
                    {&TQMX_StreamingMediaDataObject::CaptureDeviceConfig,
                     &TForm_MirevoObjectLoadObjectCommandEditor::Frame_QMX_DSFilterConfiguration_CaptureDevice,
                     &DShow::CLSID_VideoInputDeviceCategory},
                    {&TQMX_StreamingMediaDataObject::CrossbarConfig,
                     &TForm_MirevoObjectLoadObjectCommandEditor::Frame_QMX_DSFilterConfiguration_Crossbar,
                     &DShow::AM_KSCATEGORY_CROSSBAR},
                    {&TQMX_StreamingMediaDataObject::AdditionalVideoFilterConfig,
                     &TForm_MirevoObjectLoadObjectCommandEditor::Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter,
                     &DShow::CLSID_LegacyAmFilterCategory},
                };
                // Capture device, crossbar and additional video filter are set up in the same way,
                // so another capture tab needs just one more row in the table.
                for (const TLoStreamingCategoryRow& row : cRows) {
                    TQMX_DShowFilterConfiguration* config = (W->*row.Config)();
                    if (!config) continue;
                    // The position of a category depends on the machine, so it is looked up by its
                    // CLSID each time. If the category isn't listed, the loop ends without a match
                    // and the configuration keeps what it had.
                    for (int c = 0; c < DShow::TDSFilterEnumerator::CountCategories(); ++c) {
                        if (DShow::TDSFilterEnumerator::CategoryCLSID(c) != *row.Category) continue;
                        // Index, name and CLSID are set together so that they describe the same
                        // category.
                        config->SetCategoryIndex(c);
                        config->SetCategoryName(DShow::TDSFilterEnumerator::CategoryName(c));
                        config->SetCategoryCLSID(*row.Category);
                        // The frame may be missing. It gets the working copy's own configuration
                        // object, not one made for it here, and it gets it after the category has
                        // been set.
                        if (TFrame_QMX_DSFilterConfiguration* frame = this->*row.Frame)
                            frame->SetAssigned_Configuration(config);
                        break;
                    }
                }
            }
        }
        SourceTypeShown = -1;
        // The refresh still runs under the lock, as the scope guard releases it at the closing
        // brace.
        Force_AllesAnzeigen();
    }
    // Stands outside the block on purpose of order: the media data is unlocked by the time the
    // size is checked.
    Check_ContentSize();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_MediaFoundation_CaptureDeviceSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !Global_streamingMEDIAObjectsManager) return;
    const TLiveCaptureDeviceProperties* entry =
        Global_streamingMEDIAObjectsManager->GetMediaFoundation_LiveCaptureDevicesProperties(
            ComboBox_MediaFoundation_CaptureDevice->currentIndex());
    // No entry belongs to the current index, for example when it is -1 because the stored device
    // wasn't found; the stored settings then stay.
    if (!entry) return;
    // The friendly name serves as the source name. It is set even if the device is the same, while
    // index and link are compared next.
    W->SetSourceName(entry->sFriendlyName);
    TMediaFoundationDevicesPropertiesStored* stored = W->MediaFoundation_VideoCaptureSettings();
    // Choosing the same device again keeps its stream configuration. Upper and lower case don't
    // matter in the link, so two spellings of one link that differ only in case count as the same
    // device.
    if (stored->uiDeviceIndex != entry->uiDeviceIndex ||
        stored->sSymbolicLink.compare(entry->sSymbolicLink, Qt::CaseInsensitive) != 0) {
        stored->uiDeviceIndex = entry->uiDeviceIndex;
        stored->sSymbolicLink = entry->sSymbolicLink;
        // The old stream configuration belongs to the former device and can't be carried over.
        stored->StreamConfig.Reset(false);
        // The refresh compares only the device index with this tag. If the link has changed but
        // the index is still the same, the list of configurations wouldn't be read again without
        // this line.
        MediaFoundation_CaptureDevice_Configuration_Tag = -2;
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_MediaFoundation_CaptureDevice_ConfigurationSelect() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !Global_streamingMEDIAObjectsManager) return;
    TMediaFoundationDevicesPropertiesStored* stored = W->MediaFoundation_VideoCaptureSettings();
    // The manager writes the chosen configuration straight into the stored settings and returns a
    // negative number when it can't. The refresh follows only a successful choice.
    if (Global_streamingMEDIAObjectsManager->MediaFoundation_GetAvailableVideoCaptureDeviceConfig(
            stored->uiDeviceIndex, ComboBox_MediaFoundation_CaptureDevice_Configuration->currentIndex(),
            stored->StreamConfig) >= 0)
        Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_Capture_MediaFoundation_ClearFilterClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    W->SetSourceName(QString());
    // Name and settings have to go together, because the device lookup in
    // ShowStreamingHandlerControls uses both; a link left behind could still point to the old
    // device.
    W->MediaFoundation_VideoCaptureSettings()->Reset();
    Force_AllesAnzeigen();
}

namespace {

// The configuration dialog of a filter (the filters have no property pages
// of their own here); on OK with a used video filter the video players
// build their graphs again.
void loStreamingConfigureFilter(TQMX_StreamingMediaDataObject* W, TQMX_DShowFilterConfiguration* Config) {
    // Null for either argument is allowed and does nothing, so callers can pass on what the media
    // data returns.
    if (!W || !Config) return;
    // The dialog works directly on the configuration passed in. Without an OK no player is
    // touched.
    if (!TForm_ZuzezuvoDLG_DSFilterConfigurator::Execute(Config)) return;
    TQMX_MediaInformator* informator = W->MediaInformator();
    // Rebuilding the graphs is limited to media that uses at least one video filter. CallIfSet
    // leaves the call out when no such service is set.
    if (informator && informator->UsedFiltersCount_Video() > 0) CallIfSet(VideoServices().ForceReloadVideoPlayers);
}

}  // namespace

void TForm_MirevoObjectLoadObjectCommandEditor::Button_CodecConfigDialog_CaptureClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    TQMX_DShowFilterConfiguration* config = W->CaptureDeviceConfig();
    if (!config) return;
    // This case has to be decided before the general dialog is opened, as it returns without the
    // dialog and without a refresh.
    if (config->FCategoryCLSID == DShow::KSCATEGORY_BDA_NETWORK_PROVIDER) {
        // A DVB-T source is configured through its running tuner, which this
        // machine does not offer: nothing to show.
        GlobalApplicationHintText(QStringLiteral("No tuner for the DVB-T source ") + config->FFilterNameDescr, true,
                                  windowTitle());
        return;
    }
    loStreamingConfigureFilter(W, config);
    // The refresh follows whether or not the dialog was confirmed, since
    // loStreamingConfigureFilter doesn't report it.
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_ConfigDialog_AdditionalVideoFilterClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W) return;
    TQMX_DShowFilterConfiguration* config = W->AdditionalVideoFilterConfig();
    // "[None]" is the filter name that stands for no chosen filter, so there is nothing to
    // configure. The comparison is exact, so the entry must keep this spelling.
    if (!config || config->FFilterName == QStringLiteral("[None]")) return;
    loStreamingConfigureFilter(W, config);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::CheckBox_UseReferenceClockClick() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    if (IsLoadObjectFormUpdating() || !W || !W->MediaInformator() || !CheckBox_UseReferenceClock->hasFocus()) return;
    // The setting lives in the informator and not in the media data itself, which is why the
    // informator is tested above.
    W->MediaInformator()->SetUseRefClock(CheckBox_UseReferenceClock->isChecked());
    Force_AllesAnzeigen();
}

// ---- the grid's outputs, the project's multibuffer, the waveform data ------

int TForm_MirevoObjectLoadObjectCommandEditor::AudioChannelMixer_OutputColumns() const {
    const TSoundDevicesServices& sound = SoundDevicesServices();
    // A live-clock source plays on waveplayer A's device itself, the others
    // through the wave mixer.
    const bool live = New_StreamingMediaData && New_StreamingMediaData->FUseLiveClock;
    // The number 2 is the fallback when the service isn't set, and 0 is the number of waveplayer
    // A. Both ways therefore lead to a stereo layout when no sound service is present.
    const int outputs = live ? CallOr(sound.DeviceChannelsForWavePlayerNr, 2, 0) : CallOr(sound.OutputChannels, 2);
    // One column more than there are outputs, held between 2 and 11: 2 outputs give 3 columns, 8
    // give 9, 0 give 2 and 16 give 11.
    return std::clamp(outputs + 1, 2, 11);
}

bool TForm_MirevoObjectLoadObjectCommandEditor::ProjectMultibufferValues(TLoadObjectMultibufferValues& Values) const {
    // The pointer is loaded once into a local variable, so the test and the use see the same
    // manager even if the global one changes in between.
    TMirevoManager* manager = GlobalMirevoManager.load();
    const TMirevo_GlobalDeviceSettings* project = manager ? manager->GlobalDeviceSettings() : nullptr;
    // Without a project Values isn't touched, and the caller has to look at the result before
    // using it.
    if (!project) return false;
    // Copied without the factor of 10000 that the spin boxes need: the project's lengths go into
    // the media data as they are.
    Values.On = project->FVideo_Multibuffer_EnabledByDefault;
    Values.LengthTotal = project->FVideo_Multibuffer_TotalLength;
    Values.Offset = project->FVideo_Multibuffer_PositionOffset;
    return true;
}

void TForm_MirevoObjectLoadObjectCommandEditor::Button_AudioGraphicData_CreateOrRefreshClick() {
    // Works on the command and not on the form's working copy, unlike the other handlers here. A
    // file name entered in the form counts only once the transfer has written it into the command.
    TMirevoObjectLoadObjectCommand* command = LoadObjectCommand();
    TQMX_StreamingMediaDataObject* media = command ? command->StreamingMediaDataObject() : nullptr;
    // Without a command, media data or source name there is nothing to build from. In the call
    // below a negative stream index, which means no chosen stream, is raised to 0 and so takes the
    // first audio stream.
    if (!media || media->SourceName().isEmpty()) return;
    // Built also for a file outside the drives the waveform cache reads by
    // itself.
    CallIfSet(AudioServices().RecreateAudioGraphicData, media->SourceName(), std::max(0, media->AudioSourceIndex()));
}
