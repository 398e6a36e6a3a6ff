// The load-object editor's streamingMEDIA handlers as the program reaches
// them: "Edit..." on a load-object command of an object track in the main
// window, then the streaming, loop and playback fields edited in their
// controls: each edit changes the working copy, and the next transfer
// writes it into the command. The capture tabs show this machine's (empty)
// device lists.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "services/SoundDevicesServices.h"
#include "services/TransportServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace mainwindowtest;

namespace {

// Times here count units of 100 ns, so a second is 10000000 units and a millisecond 10000. The
// 10000 factors and the -10000 in the tests below are therefore milliseconds.
constexpr int64_t LsSec = 10000000;

// Opens a one-track project in the real main window for each test. Add puts a load-object command
// on that track, EditFromMenu opens its editor, and Focus and Type drive the controls. The global
// service tables changed here are process-wide, so TearDown has to undo them for the tests that
// follow.
class LoadObjectStreamingMainWindow : public MainWindowFixture {
protected:
    void SetUp() override {
        // The project written below names its track by class name, so the command and track
        // classes are registered before anything is opened.
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        // A full copy is kept for TearDown. Only CommandClassFromID is replaced in the second
        // copy, and the other services stay as they were.
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        // The counter is static and raised before use, so the first test of a process opens
        // lostreaming1, the next lostreaming2, and no test reopens the project file of an earlier
        // one.
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("lostreaming%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        TSectionItemDatei file;
        // The smallest project these tests need: a version, a track count of 1 and one object
        // track. The track's address 3 must match the SetAddress(3) in Add, which is what ties the
        // command to this track.
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("3"));
        ASSERT_TRUE(file.ResetMode());
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, so TearDown must not rely on Control or M being set.
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        M = Control->MehrSpurProjektPtr()->CommandListManager();
    }
    // The order matters: open editors go first, while the window, the project and the commands
    // they edit still exist. The window follows, and only then are the search path services put
    // back.
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
        // The media objects' manager goes after what holds media data.
        if (Media) {
            // The global is a plain pointer to the object Media owns, so it is cleared before the
            // object dies and cannot be left dangling. Tests that never set Media skip this block.
            Global_streamingMEDIAObjectsManager = nullptr;
            Media.reset();
        }
    }

    // Creates a command from second 1 with a length of 4 seconds on the track with address 3.
    // Setup runs last, when address and times are set, and still inside the scope of the command
    // access taken in the first line. Callers use it to fill in the media data before an editor is
    // opened.
    TMirevoObjectLoadObjectCommand* Add(const std::function<void(TMirevoObjectLoadObjectCommand*)>& Setup) {
        TCommandAccess access(M, true);
        auto* command = new TMirevoObjectLoadObjectCommand(M);
        command->SetAddress(3);
        command->SetStartZeit(LsSec);
        command->SetDauer(4 * LsSec);
        command->GetParentCommandList();
        Setup(command);
        return command;
    }
    // "Edit..." of the command's context menu.
    TForm_MirevoObjectLoadObjectCommandEditor* EditFromMenu(TCustomCommand* Command) {
        // The old selection is dropped first, so the command ends up as the only selected one.
        // MultiSelect is raised just for the Select call and lowered again, so later selections
        // are not affected.
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        M->Select(Command);
        M->MultiSelect = false;
        M->SetActualCommand(Command);
        QMenu* menu = Window->Menus()->MenuOfKind(Command->PopupMenuKind);
        // ASSERT macros only work in functions returning void, so a missing menu is reported with
        // EXPECT and the method returns null. The callers assert on the result.
        EXPECT_NE(menu, nullptr);
        if (!menu) return nullptr;
        // The menu is never shown on screen. Its component is set first, then aboutToShow is
        // emitted by hand so that handlers connected to it can prepare the entries for this
        // command before one is triggered.
        Window->Menus()->SetPopupComponent(Control->GetTrackCtrl(0), Command);
        emit menu->aboutToShow();
        for (QAction* item : menu->actions())
            if (MenuItemCaption(item) == QLatin1String("Edit...")) item->trigger();
        // The component is released once the action has run, so the menu keeps no reference to a
        // command that may be deleted later.
        Window->Menus()->SetPopupComponent(nullptr, nullptr);
        // The cast gives null both when no editor opened and when the open editor is of another
        // class, so a wrong editor fails the caller's ASSERT_NE as well.
        auto* form = qobject_cast<TForm_MirevoObjectLoadObjectCommandEditor*>(ActualCommandEditorForm());
        if (form) {
            // The display pass fills the controls before they are used. Qt gives a widget the
            // keyboard focus only in the active window, so without the activation the wait in
            // Focus would run out.
            form->Alles_Anzeigen(form);
            form->activateWindow();
            QApplication::setActiveWindow(form);
        }
        return form;
    }
    // The focus on Widget, as a click or the Tab key gives it.
    static void Focus(QWidget* Widget) {
        // A focus change can depend on window events still to be handled, hence the wait instead
        // of a plain check. A failed ASSERT here leaves only this function; the calling test goes
        // on with the failure recorded.
        Widget->setFocus();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Widget->hasFocus(); }));
    }
    // Replaces the text through key events, so the control's own key handling takes part, unlike
    // with setText. Return at the end commits the entry.
    static void Type(QLineEdit* Edit, const QString& Text) {
        Focus(Edit);
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    }

    TSearchPathServices SavedSearchPathServices;
    // Stays null except in the capture test. As a member it outlives the test body, so the manager
    // is still there when TearDown frees the editor and the window.
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Media;
    // Control and M are borrowed from the opened project, set near the end of SetUp and not freed
    // here.
    TMehrSpurControl* Control = nullptr;
    TCommandListmanager* M = nullptr;
};

// Runs a table of edits against one open editor. Each row is checked first in the editor's working
// copy W and, after a transfer, in the command's own data C.
TEST_F(LoadObjectStreamingMainWindow, StreamingAndLoopFieldsReachTheWorkingCopyAndTheCommand) {
    // A WebM clip of 25 frames a second.
    const QString clip = DataRoot.filePath(QStringLiteral("loop.webm"));
    {
        zeltest::SpawnedProcess encoder;
        // 25 buffers at 25 frames a second give a clip of one second, long enough for the play
        // positions of 400 ms and 800 ms used below. The test needs gst-launch-1.0 with the VP8
        // and WebM elements.
        encoder.start(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=25"),
                       QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                       QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                       QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + clip});
        ASSERT_TRUE(encoder.waitForFinished(30000));
        // The wait only tells that the process ended, not that it succeeded, so the file is
        // checked too.
        ASSERT_TRUE(QFile::exists(clip));
    }
    TMirevoObjectLoadObjectCommand* command = Add([clip](TMirevoObjectLoadObjectCommand* C) {
        C->StreamingMediaDataObject()->SetSourceName(clip);
        C->SetVideoPlayback(0, true);
        C->SetStreamVideo(true);
    });
    TForm_MirevoObjectLoadObjectCommandEditor* F = EditFromMenu(command);
    ASSERT_NE(F, nullptr);
    // Both tab levels are brought to the front first: a control on a hidden page does not get the
    // focus, and Focus would fail.
    F->PageControl_Editor->setCurrentWidget(F->TabSheet_StreamingMediaSettings);
    F->PageControl_streamingMEDIA_Settings->setCurrentWidget(F->TabSheet_streamingMEDIA_MediaFile_Playback);
    // Both pointers are fetched once and used for the whole table, so the checks rely on transfers
    // copying values between the two objects rather than replacing either one.
    TQMX_StreamingMediaDataObject* W = F->New_StreamingMediaData.get();
    TQMX_StreamingMediaDataObject* C = command->StreamingMediaDataObject();
    ASSERT_TRUE(W && C);
    const TQMX_MediaStreamInfos* video = W->VideoSourceStreamInfos();
    ASSERT_TRUE(video && video->FFrameRate > 0) << "the clip was not probed";
    // The length of a frame comes from the probed rate, as the frame buttons need it: 10000000 /
    // 25 = 400000 units. Rounding matters for rates that do not divide evenly, such as 30, which
    // gives 333333.
    const int64_t frame = int64_t(std::llround(LsSec / video->FFrameRate));
    EXPECT_EQ(frame, LsSec / 25);

    struct TField {
        const char* Name;
        std::function<void()> Edit;
        // Takes the object as a parameter so that one reader serves both W and C. Flags, counts,
        // times and rates are all brought to int64_t to share one comparison.
        std::function<int64_t(TQMX_StreamingMediaDataObject*)> Value;
        int64_t Expected;
    };
    auto click = [](QAbstractButton* Box) {
        // The pointer is captured by value because the returned function runs after this lambda
        // has ended. A click toggles the box, so the expected value depends on the state before
        // it.
        return [Box] {
            Focus(Box);
            Box->click();
        };
    };
    auto type = [](QLineEdit* Edit, const QString& Text) { return [Edit, Text] { Type(Edit, Text); }; };
    // The mouse edits step the number on '-': a negative time is pasted.
    auto paste = [](QLineEdit* Edit, const QString& Text) {
        return [Edit, Text] {
            Focus(Edit);
            Edit->setText(Text);
            QTest::keyClick(Edit, Qt::Key_Return);
        };
    };
    // The rows share one working copy and their order counts. The crossfade goes 5000000, 0,
    // 400000, so a button without effect would show, and the unreadable texts follow a non-zero
    // value (400, 800, 250) for the same reason. Both negative fades end at -10000, whatever their
    // size. The autostart row computes its expected value while the table is built, before any
    // edit, so it holds for either default. The rate is scaled by 1000 to fit the integer
    // comparison.
    const std::vector<TField> fields = {
        {"live clock on", click(F->CheckBox_streaminMEDIA_Synctype_Live),
         [](TQMX_StreamingMediaDataObject* D) { return int64_t(D->FUseLiveClock); }, 1},
        {"loop count",
         [F] {
             Focus(F->SpinEdit_streaminMEDIA_Loop_NumLoops);
             F->SpinEdit_streaminMEDIA_Loop_NumLoops->setValue(3);
         },
         [](TQMX_StreamingMediaDataObject* D) { return int64_t(D->FLoop_NumLoops); }, 3},
        {"crossfade typed", type(F->MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, QStringLiteral("0:00:00.500")),
         [](TQMX_StreamingMediaDataObject* D) { return D->FLoop_CrossfadeTime; }, LsSec / 2},
        {"crossfade to 0", [F] { F->SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero->click(); },
         [](TQMX_StreamingMediaDataObject* D) { return D->FLoop_CrossfadeTime; }, 0},
        {"crossfade one frame", [F] { F->SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame->click(); },
         [](TQMX_StreamingMediaDataObject* D) { return D->FLoop_CrossfadeTime; }, frame},
        {"+1f twice is one frame",
         [F] {
             // The second click shows that the button sets the offset instead of adding to it:
             // adding would give 800000, not 400000. The next row then goes straight to -400000,
             // not back to 0.
             F->SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame->click();
             F->SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame->click();
         },
         [](TQMX_StreamingMediaDataObject* D) { return D->FLoop_DurationOffset; }, frame},
        {"-1f", [F] { F->SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame->click(); },
         [](TQMX_StreamingMediaDataObject* D) { return D->FLoop_DurationOffset; }, -frame},
        {"a negative fade-in is -1 ms",
         paste(F->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, QStringLiteral("-5")),
         [](TQMX_StreamingMediaDataObject* D) { return D->FLiveStreamFadeInTime; }, -10000},
        {"a negative fade-out is -1 ms",
         paste(F->MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, QStringLiteral("-0:00:02.000")),
         [](TQMX_StreamingMediaDataObject* D) { return D->FLiveStreamFadeOutTime; }, -10000},
        {"a negative delay is 0", paste(F->MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, QStringLiteral("-5")),
         [](TQMX_StreamingMediaDataObject* D) { return D->FLiveStreamDelayTime; }, 0},
        {"autostart off", click(F->CheckBox_streamingMEDIA_Start_TriggeredByCommand),
         [](TQMX_StreamingMediaDataObject* D) { return int64_t(D->FStart_TriggeredByCommand); },
         int64_t(!W->FStart_TriggeredByCommand)},
        {"play from", type(F->MouseUpDownEdit_StreamingMedia_PlayfromPosition, QStringLiteral("0:00:00.400")),
         [](TQMX_StreamingMediaDataObject* D) { return D->PlayFromPosMS(); }, 400},
        {"a play-from that does not read is 0",
         type(F->MouseUpDownEdit_StreamingMedia_PlayfromPosition, QStringLiteral("later")),
         [](TQMX_StreamingMediaDataObject* D) { return D->PlayFromPosMS(); }, 0},
        {"play to", type(F->MouseUpDownEdit_StreamingMedia_PlayToPosition, QStringLiteral("0:00:00.800")),
         [](TQMX_StreamingMediaDataObject* D) { return D->PlayToPosMS(); }, 800},
        {"a play-to that does not read is 0",
         type(F->MouseUpDownEdit_StreamingMedia_PlayToPosition, QStringLiteral("?")),
         [](TQMX_StreamingMediaDataObject* D) { return D->PlayToPosMS(); }, 0},
        {"start offset", type(F->MouseUpDownEdit_StreamingMedia_StartOffsetTime, QStringLiteral("0:00:00.250")),
         [](TQMX_StreamingMediaDataObject* D) { return D->StartOffsetTimeMS(); }, 250},
        {"a start offset that does not read is 0",
         type(F->MouseUpDownEdit_StreamingMedia_StartOffsetTime, QStringLiteral("soon")),
         [](TQMX_StreamingMediaDataObject* D) { return D->StartOffsetTimeMS(); }, 0},
        {"playback rate", type(F->MouseUpDownEdit_StreamingMedia_PlaybackRate, QStringLiteral("2")),
         [](TQMX_StreamingMediaDataObject* D) { return int64_t(D->PlaybackRate() * 1000); }, 2000},
    };
    for (const TField& f : fields) {
        // Puts the row's name into each failure message. With EXPECT instead of ASSERT, one
        // failing row does not stop the rest.
        SCOPED_TRACE(f.Name);
        f.Edit();
        EXPECT_EQ(f.Value(W), f.Expected) << "working copy";
        F->UpdateToProject();
        EXPECT_EQ(f.Value(C), f.Expected) << "command";
        // The display pass enables what the edit allows (the loop fields
        // with the live clock).
        F->Alles_Anzeigen(F);
    }
    // The duration beside START is the clip's; its double click copies it
    // into START without the focus.
    F->PageControl_streamingMEDIA_Settings->setFocus();
    QTest::mouseDClick(F->MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX, Qt::LeftButton);
    EXPECT_EQ(W->PlayFromPosMS(), EditorTextToMS(F->MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX->text(), -1));
    // The table left the play-from position at 0, so a value above 0 proves that the double click
    // wrote it. Equality alone would also hold if both sides were 0.
    EXPECT_GT(W->PlayFromPosMS(), 0);

    // The Audio tab's channel grid through the shared grid unit: captions,
    // at least 3 rows, the stereo output's 2 columns; "Stereo downmix" sets
    // the copy's factors.
    F->Alles_Anzeigen(F);
    QTableWidget* grid = F->StringGrid_AudioChannelMixer;
    // An ASSERT, because the cell read two lines below would be a null pointer in an empty grid.
    ASSERT_GE(grid->rowCount(), 3);
    // One caption column plus the two outputs.
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("In \\ Out"));
    F->SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->click();
    EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(2, 1), 0.8f);
    EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(5, 1), 1.0f);

    // Clearing "Video" of the streaming group: no texture level plays video.
    Focus(F->CheckBox_StreamingMedia_PlayVideo);
    // Add switched video on for the stream and for texture level 0, so this click switches it off,
    // and level 0 has a set flag to lose.
    F->CheckBox_StreamingMedia_PlayVideo->click();
    EXPECT_FALSE(W->StreamVideo());
    for (const auto& level : F->New_ImageData) EXPECT_FALSE(level.VideoPlayback);
    F->scButton_OK->click();
    EXPECT_FALSE(IsCommandEditorOpen());
}

// Walks the source from a media file to DirectShow capture and on to the Media Foundation engine,
// all with no device present, and ends by cancelling after a transfer.
TEST_F(LoadObjectStreamingMainWindow, CaptureTabsShowTheMachinesEmptyDeviceLists) {
    // The device monitor as this machine answers it: no capture device.
    Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
    Global_streamingMEDIAObjectsManager = Media.get();
    // The flag is ignored and the list is empty for either value, which keeps the result
    // independent of the hardware the test runs on.
    Global_streamingMEDIAObjectsManager->CaptureDeviceSource = [](bool) {
        return std::vector<DShow::TCaptureDeviceInfo>();
    };
    TMirevoObjectLoadObjectCommand* command = Add([](TMirevoObjectLoadObjectCommand* C) {
        C->SetVideoPlayback(0, true);
        C->SetStreamVideo(true);
    });
    TForm_MirevoObjectLoadObjectCommandEditor* F = EditFromMenu(command);
    ASSERT_NE(F, nullptr);
    F->PageControl_Editor->setCurrentWidget(F->TabSheet_StreamingMediaSettings);
    QTabWidget* tabs = F->PageControl_streamingMEDIA_Settings;
    // A hidden tab keeps its index, so its visibility can still be asked for. A page that is not
    // in the widget has index -1 and counts as not visible too.
    auto visible = [tabs](QWidget* Page) { return tabs->isTabVisible(tabs->indexOf(Page)); };

    // "Live capture" through DirectShow: the frames get their categories,
    // the device list holds no device.
    F->ComboBox_streaminMedia_SourceType->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit F->ComboBox_streaminMedia_SourceType->activated(1);
    F->Alles_Anzeigen(F);
    TQMX_StreamingMediaDataObject* W = F->New_StreamingMediaData.get();
    EXPECT_EQ(W->SourceType(), smstCaptureDevice);
    EXPECT_TRUE(visible(F->TabSheet_streamingMEDIA_LiveCaptureDevice_Device));
    EXPECT_FALSE(visible(F->TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation));
    EXPECT_FALSE(visible(F->TabSheet_streamingMEDIA_MediaFile_File));
    EXPECT_EQ(W->CaptureDeviceConfig()->FCategoryCLSID, DShow::CLSID_VideoInputDeviceCategory);
    // The category must be found in the list although it holds no devices; -1 would mean no
    // selection.
    EXPECT_GE(W->CaptureDeviceConfig()->FCategoryIndex, 0);
    EXPECT_EQ(W->CrossbarConfig()->FCategoryCLSID, DShow::AM_KSCATEGORY_CROSSBAR);
    // The frame has to work on the working copy's configuration object itself, not on the
    // command's, or its edits would bypass the transfer.
    EXPECT_EQ(F->Frame_QMX_DSFilterConfiguration_CaptureDevice->Assigned_Configuration(), W->CaptureDeviceConfig());
    for (TFrame_QMX_DSFilterConfiguration* frame :
         {F->Frame_QMX_DSFilterConfiguration_CaptureDevice, F->Frame_QMX_DSFilterConfiguration_Crossbar}) {
        const auto& objects = frame->FilterObjects;
        // Entries of 0 and above stand for devices, so placeholders with negative numbers are
        // allowed. An empty list passes as well.
        EXPECT_TRUE(std::none_of(objects.begin(), objects.end(), [](int o) { return o >= 0; }))
            << frame->objectName().toStdString() << " lists a device";
    }

    // The Media Foundation engine: only its tab, with an empty device and
    // configuration list.
    Focus(F->ComboBox_streamingMEDIA_Video_Engine);
    F->ComboBox_streamingMEDIA_Video_Engine->setCurrentIndex(1);
    emit F->ComboBox_streamingMEDIA_Video_Engine->activated(1);
    // The source type is activated again without a change, so that its handler runs once more with
    // the new engine chosen.
    emit F->ComboBox_streaminMedia_SourceType->activated(1);
    F->Alles_Anzeigen(F);
    EXPECT_TRUE(W->FVideoUseMediaFoundationEngine);
    EXPECT_TRUE(visible(F->TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation));
    EXPECT_FALSE(visible(F->TabSheet_streamingMEDIA_LiveCaptureDevice_Device));
    EXPECT_EQ(F->ComboBox_MediaFoundation_CaptureDevice->count(), 0);
    EXPECT_EQ(F->ComboBox_MediaFoundation_CaptureDevice_Configuration->count(), 0);
    EXPECT_FALSE(F->Button_Capture_MediaFoundation_Settings->isEnabled());
    // A stored device that is not connected.
    W->SetSourceName(QStringLiteral("Studio camera"));
    F->Alles_Anzeigen(F);
    EXPECT_EQ(F->ComboBox_MediaFoundation_CaptureDevice->currentText(),
              QStringLiteral("DEVICE NOT FOUND: Studio camera"));
    // "C" forgets it.
    W->MediaFoundation_VideoCaptureSettings()->uiDeviceIndex = 2;
    F->Button_Capture_MediaFoundation_ClearFilter->click();
    EXPECT_TRUE(W->SourceName().isEmpty());
    EXPECT_EQ(W->MediaFoundation_VideoCaptureSettings()->uiDeviceIndex, -1);

    // The transfer takes the capture source over.
    F->UpdateToProject();
    EXPECT_EQ(command->StreamingMediaDataObject()->SourceType(), smstCaptureDevice);
    F->scButton_Cancel->click();
    EXPECT_EQ(command->StreamingMediaDataObject()->SourceType(), smstFileNameURL);
}

// Covers the parts of the editor that read their values from other services: the project's
// multibuffer settings, the sound outputs, the waveform cache and the size of the probed clip.
TEST_F(LoadObjectStreamingMainWindow, VideoSizeGridOutputsWaveformDataAndTheProjectsMultibuffer) {
    // A WebM clip of 160 x 120 with a stereo audio stream.
    const QString clip = DataRoot.filePath(QStringLiteral("av.webm"));
    {
        zeltest::SpawnedProcess encoder;
        // The muxer is named so that the audio branch, started after the file sink, can link to it
        // as "mux." and both streams land in one file.
        encoder.start(QStringLiteral("gst-launch-1.0"),
                      QStringList{QStringLiteral("-q"),
                                  QStringLiteral("videotestsrc"),
                                  QStringLiteral("num-buffers=25"),
                                  QStringLiteral("!"),
                                  QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                                  QStringLiteral("!"),
                                  QStringLiteral("vp8enc"),
                                  QStringLiteral("!"),
                                  QStringLiteral("webmmux"),
                                  QStringLiteral("name=mux"),
                                  QStringLiteral("!"),
                                  QStringLiteral("filesink"),
                                  QStringLiteral("location=") + clip,
                                  QStringLiteral("audiotestsrc"),
                                  QStringLiteral("num-buffers=40"),
                                  QStringLiteral("!"),
                                  QStringLiteral("audio/x-raw,channels=2"),
                                  QStringLiteral("!"),
                                  QStringLiteral("vorbisenc"),
                                  QStringLiteral("!"),
                                  QStringLiteral("mux.")});
        ASSERT_TRUE(encoder.waitForFinished(30000));
        ASSERT_TRUE(QFile::exists(clip));
    }
    // Six mixer outputs, four on waveplayer A's device.
    const TSoundDevicesServices savedSound = SoundDevicesServices();
    TSoundDevicesServices sound = savedSound;
    // The numbers 6, 4 and 2 all differ, so the column count of the mixer grid tells which service
    // it came from.
    sound.OutputChannels = [] { return 6; };
    sound.DeviceChannelsForWavePlayerNr = [](int Player) { return Player == 0 ? 4 : 2; };
    SetSoundDevicesServices(sound);
    // The waveform cache records what it is asked to build.
    const TAudioServices savedAudio = AudioServices();
    TAudioServices audio = savedAudio;
    QStringList recreated;
    // Captures the local list by reference, so this service must be replaced again before the list
    // goes out of scope. The guard below is declared later and therefore runs first.
    audio.RecreateAudioGraphicData = [&recreated](const QString& Name, int Stream) {
        recreated << Name + QStringLiteral("[") + QString::number(Stream) + QStringLiteral("]");
    };
    SetAudioServices(audio);
    // The project's multibuffer: off, 2 s, 0.5 s.
    TTransportServices standInTransport = TransportServices();
    standInTransport.CurrentCommandListManager = [this] { return static_cast<TCustomCommandListmanager*>(M); };
    SetTransportServices(standInTransport);
    auto manager = std::make_unique<TMirevoManager>(0);
    // The exchange installs the test's manager and hands back the previous one, which the guard
    // stores again.
    TMirevoManager* savedManager = GlobalMirevoManager.exchange(manager.get());
    ASSERT_NE(manager->GlobalDeviceSettings(), nullptr);
    manager->GlobalDeviceSettings()->FVideo_Multibuffer_EnabledByDefault = false;
    manager->GlobalDeviceSettings()->FVideo_Multibuffer_TotalLength = 2000 * 10000;
    manager->GlobalDeviceSettings()->FVideo_Multibuffer_PositionOffset = 500 * 10000;
    // Runs at the end of the body and also when an ASSERT leaves it early. The editor goes first,
    // while the manager and services it uses are still installed; then the global pointer is put
    // back before the manager is destroyed. TearDown comes after this.
    const auto restore = qScopeGuard([&] {
        FreeCommandEditors();
        GlobalMirevoManager.store(savedManager);
        manager.reset();
        SetSoundDevicesServices(savedSound);
        SetAudioServices(savedAudio);
    });

    TMirevoObjectLoadObjectCommand* command = Add([clip](TMirevoObjectLoadObjectCommand* C) {
        TQMX_StreamingMediaDataObject* D = C->StreamingMediaDataObject();
        D->SetSourceName(clip);
        C->SetVideoPlayback(0, true);
        C->SetStreamVideo(true);
        C->SetStreamAudio(true);
        // The command's own values contradict the project's on purpose, on against off and 100 ms
        // against 2000 ms, so each check below shows whose values were used.
        D->FVideoMultibufferEngine_UseProjectSettings = true;
        D->FVideoMultibufferEnginge_ON = true;
        D->FVideoMultibufferEnginge_BufferLengthTotal = 100 * 10000;
    });
    TForm_MirevoObjectLoadObjectCommandEditor* F = EditFromMenu(command);
    ASSERT_NE(F, nullptr);
    TQMX_StreamingMediaDataObject* W = F->New_StreamingMediaData.get();
    TQMX_StreamingMediaDataObject* C = command->StreamingMediaDataObject();

    // "Use project settings": the disabled controls show the project's
    // values; an untouched opening leaves the command's own.
    EXPECT_FALSE(F->CheckBox_streamingMEDIA_Multibuffer_Enable->isChecked());
    EXPECT_FALSE(F->CheckBox_streamingMEDIA_Multibuffer_Enable->isEnabled());
    // The control shows milliseconds: 20000000 units / 10000 = 2000.
    EXPECT_EQ(F->SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 2000);
    // Showing the project's values in the controls must not store them: a transfer without an edit
    // leaves 100 ms and "on" in the command.
    F->UpdateToProject();
    EXPECT_TRUE(C->FVideoMultibufferEnginge_ON);
    EXPECT_EQ(C->FVideoMultibufferEnginge_BufferLengthTotal, 100 * 10000);
    // Ticking the box again takes the project's values into the command.
    F->PageControl_Editor->setCurrentWidget(F->TabSheet_StreamingMediaSettings);
    F->PageControl_streamingMEDIA_Settings->setCurrentWidget(F->TabSheet_streamingMEDIA_VideoSettings);
    Focus(F->CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings);
    // The box starts ticked, so it takes two clicks to tick it anew. Only that fresh tick copies
    // the project's values, and the transfer after it carries them over.
    F->CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings->click();
    EXPECT_FALSE(W->FVideoMultibufferEngine_UseProjectSettings);
    F->CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings->click();
    EXPECT_TRUE(W->FVideoMultibufferEngine_UseProjectSettings);
    F->UpdateToProject();
    EXPECT_FALSE(C->FVideoMultibufferEnginge_ON);
    EXPECT_EQ(C->FVideoMultibufferEnginge_BufferLengthTotal, 2000 * 10000);

    // The mixer grid's columns: the wave mixer's six outputs, or with the
    // live clock the four of waveplayer A's device.
    F->Alles_Anzeigen(F);
    // One caption column plus six outputs; with the live clock it is one plus four, which gives
    // the 5 below.
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->columnCount(), 7);
    F->PageControl_streamingMEDIA_Settings->setCurrentWidget(F->TabSheet_streamingMEDIA_MediaFile_Playback);
    Focus(F->CheckBox_streaminMEDIA_Synctype_Live);
    F->CheckBox_streaminMEDIA_Synctype_Live->click();
    F->Alles_Anzeigen(F);
    EXPECT_EQ(F->StringGrid_AudioChannelMixer->columnCount(), 5);

    // "(Re)Create audio graphic data" of the clip's audio stream.
    ASSERT_GT(F->ListBox_AudioStreamID->count(), 0);
    ASSERT_TRUE(F->Button_AudioGraphicData_CreateOrRefresh->isEnabled());
    F->Button_AudioGraphicData_CreateOrRefresh->click();
    // Comparing the whole list demands exactly one request, for this file and stream 0.
    EXPECT_EQ(recreated, QStringList{clip + QStringLiteral("[0]")});

    // "A": the video texture takes the clip's size; the focus leaves the
    // edit being typed in.
    EXPECT_EQ(F->SpeedButton_SetImageSize->toolTip(),
              QStringLiteral("Set non-square video texture size to fit original videosize..."));
    // The width edit has the focus when the button changes its value, the case where a half-typed
    // number could compete with the new size. The button must show 160 and take the focus away.
    Focus(F->MouseUpDownEdit_MaxImageWidth);
    F->SpeedButton_SetImageSize->click();
    EXPECT_EQ(F->MouseUpDownEdit_MaxImageWidth->text(), QStringLiteral("160"));
    EXPECT_EQ(F->MouseUpDownEdit_MaxImageHeight->text(), QStringLiteral("120"));
    EXPECT_FALSE(F->MouseUpDownEdit_MaxImageWidth->hasFocus());
    EXPECT_EQ(F->New_ImageData[0].ImageTextureSizeX, 160);
    // The size is checked in the edits, then in texture level 0 of the working copy, and after
    // this transfer in the command.
    F->UpdateToProject();
    EXPECT_EQ(command->ImageData()[0].ImageTextureSizeX, 160);
    EXPECT_EQ(command->ImageData()[0].ImageTextureSizeY, 120);
    F->scButton_OK->click();
}

}  // namespace
