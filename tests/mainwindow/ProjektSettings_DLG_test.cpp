// The project settings dialog opened from the main window: applying to the
// transport and the saved project, refused sample rates, and copying the
// project's files.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/QMX_ValueFormatting.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/ProjektSettings_DLG.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

// Runs the project settings dialog inside the main window fixture: each test opens it through the
// menu action, works its controls and checks what reaches the settings, the transport, the disk or
// the screen. Controls only hold edits; Button_Set, Button_OK or ApplySettings carries them into
// the active tab's settings, and Execute fills the controls from those settings again. SetUp opens
// a freshly written project and keeps its path in FileName, so that tests can save and read the
// file back. Message boxes end up in Boxes and are answered with BoxAnswer, which lets a test
// count them without blocking.
class ProjectSettingsDialogTest : public MainWindowFixture {
protected:
    // Project settings keep the global device's settings; the visual output
    // itself is not there, so the project file keeps them.
    void BeforeCreate() override {
        // Starts from a copy of the current services because the setter takes the whole struct;
        // entries not named here keep what the fixture gave them.
        TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
        engines.MirevoManager = nullptr;
        engines.CreateGlobalDeviceSettings = []() -> std::unique_ptr<TCustomMirevo_GlobalDeviceSettings> {
            return std::make_unique<TMirevo_GlobalDeviceSettings>();
        };
        SetGlobalMediaEngineServices(engines);
    }

    void SetUp() override {
        // The base fixture goes first, since the lines below already need DataRoot and Window.
        MainWindowFixture::SetUp();
        CreateProjektSettingsDialog();
        FileName = WriteTestProject(DataRoot.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo")));
        EXPECT_NE(Window->Sheet_Open(FileName, true), nullptr);
    }

    void TearDown() override {
        // Services are emptied first: a test may have installed lambdas that capture its local
        // variables by reference, and those variables are gone by now. The dialog is then freed
        // while the main window still exists.
        SetRendererServices({});
        SetVisualOutputServices({});
        FreeProjektSettingsDialog();
        MainWindowFixture::TearDown();
    }

    // Opens the dialog through the main window's menu.
    TForm_ProjektSettingsDialog* OpenDialog() {
        // Returns null after a failed expectation instead of stopping the test, so each caller
        // asserts on the result before using it.
        auto* action = Window->findChild<QAction*>(QStringLiteral("Action_Project_ProjectSettings"));
        EXPECT_NE(action, nullptr);
        if (!action) return nullptr;
        action->trigger();
        // The form is read after the trigger has returned, so the action must open the dialog
        // without waiting for it to close.
        TForm_ProjektSettingsDialog* form = ProjektSettingsDialog->Form_ProjektSettingsDialog;
        EXPECT_NE(form, nullptr);
        if (form)
            form->MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
                // The caption comes first, which is why tests can recognise a box with startsWith.
                Boxes << Caption + QStringLiteral(": ") + Text;
                return BoxAnswer;
            };
        return form;
    }

    TProjektSettingsClass& TabSettings() {
        // Hands out the tab's live settings, not a copy, so a later call shows what an apply has
        // changed. It needs an active tab, which SetUp provides by opening the project.
        return *static_cast<TProjektSettingsClass*>(Window->ActiveMehrSpurControl()->ProjektSettings());
    }

    QString FileName;
    QStringList Boxes;
    // The default answer is "no"; the copy test relies on it to keep an existing file.
    int BoxAnswer = mrNo;
};

TEST_F(ProjectSettingsDialogTest, ApplyReachesTheTransportAndTheSavedProject) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Project settings [show.ZEL_Project_mirevo_zuzezuvo]"));
    // "Main" matches no page caption; "Sound" opens the sound page
    ProjektSettingsDialog->Execute(&TabSettings(), QStringLiteral("Sound"));
    EXPECT_EQ(form->PageControl_ProjectSettings->tabText(form->PageControl_ProjectSettings->currentIndex()),
              QStringLiteral("Sound"));

    // Equal limits leave no range to move in. The pair 0.5 and 0.5 is not refused: it comes back
    // below as 0.0 to 1.0, without a message box.
    form->MouseUpDownEdit_Clock_Speed_Minimum->setText(QStringLiteral("0.5"));
    form->MouseUpDownEdit_Clock_Speed_Maximum->setText(QStringLiteral("0.5"));
    // An emptied rate field counts as 0.0 and is not an error, unlike an emptied sample rate,
    // which is refused.
    form->MouseUpDownEdit_Playbackrate_Backwards_Default->clear();
    form->RadioButton_SyncToSoundCard->setChecked(true);
    form->MouseUpDownEdit_Samplerate->setText(QStringLiteral("48000"));
    form->SpinEdit_NumOutputBuffers->setValue(4);
    form->SpinEdit_OutputBufferSizeMS->setValue(100);
    // 4 buffers of 100 ms make 400 ms in total. One buffer holds 48000 * 0.1 = 4800 sample frames,
    // and 19200 for it means 4 bytes per frame. Both fields follow the inputs before anything is
    // applied.
    EXPECT_EQ(form->Edit_TotalBufferSize_WaveMixer->text(), QStringLiteral("400"));
    EXPECT_EQ(form->SpinEdit_OutputBufferSize->value(), 19200);
    // a length under 10 s becomes 10 s
    form->MouseUpDownEdit_TotalLength->setText(QStringLiteral("0:00:03.000"));
    form->Button_Set->click();
    // Positions count 10000000 units to the second, so this is 10 s. The corrected length must
    // also be written back into the field, not only into the settings.
    EXPECT_EQ(form->MouseUpDownEdit_TotalLength->text(), Manager->PositionToTimeStr(10 * 10000000LL, false));

    // Joining the boxes into the failure text shows which message appeared unexpectedly.
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Min(), 0.0);
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Max(), 1.0);
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Backwards_Default(), 0.0);
    EXPECT_EQ(Manager->SyncMode(), SyncTo_SoundCard);
    EXPECT_EQ(Mixer->Settings.SampleRate, 48000);
    EXPECT_EQ(Mixer->Settings.BlockAnzahl, 4);
    EXPECT_TRUE(Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->FileDirty());

    ASSERT_TRUE(Window->Project_Save());
    // Reads the file through a separate object, so the value comes from disk and not from memory.
    // The fallback -1 cannot be mistaken for the expected 1.0 if the key is absent.
    TSectionItemDatei saved;
    saved.SetDateiName(FileName);
    ASSERT_TRUE(saved.PrepareReading());
    EXPECT_DOUBLE_EQ(saved.ReadFloat(QStringLiteral("GlobalMediaManager"), QStringLiteral("Playbackrate_Max"), -1),
                     1.0);

    // the window and its pixels
    form->PageControl_ProjectSettings->setCurrentIndex(0);
    const QImage image = form->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("ProjektSettings_DLG"))));
    // Samples every fourth pixel in both directions and stops at the first one that differs from
    // the top left corner. A picture in a single colour leaves this false.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 4)
        for (int x = 0; x < image.width() && !varied; x += 4) varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);

    // OK applies and closes
    form->Button_OK->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ProjectSettingsDialogTest, ScreenAndZelNetPagesPreviewApplyAndRoundTrip) {
    QStringList preview;
    TRendererServices renderer = RendererServices();
    // The four setters write into one list, so the test can check the order and number of previews
    // as well as their values.
    renderer.SetExpandView = [&](bool V) { preview << QStringLiteral("expand %1").arg(V); };
    renderer.SetAutoCalcAspectRatio = [&](bool V) { preview << QStringLiteral("auto %1").arg(V); };
    renderer.SetAspectRatio_Screen = [&](float V) { preview << QStringLiteral("screen %1").arg(V, 0, 'f', 4); };
    renderer.SetAspectRatio_World = [&](float V) { preview << QStringLiteral("world %1").arg(V, 0, 'f', 4); };
    // This size has to appear in the caption of the "same as screen" box, and the texture limit
    // below matches the 16384 x 16384 preset looked up later.
    renderer.GetCurrent_ViewportSize = [] { return QSize(1600, 900); };
    renderer.MaxTextureSize = [] { return 16384; };
    SetRendererServices(renderer);

    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    ProjektSettingsDialog->Execute(&TabSettings(), QStringLiteral("Screen"));
    EXPECT_EQ(form->PageControl_ProjectSettings->currentWidget(), form->TabSheet_mirevoSettings);
    EXPECT_TRUE(form->TabSheet_mirevoSettings->isEnabled());
    EXPECT_TRUE(preview.isEmpty()) << preview.join(',').toStdString();  // filling previews nothing
    EXPECT_EQ(form->CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->text(),
              QStringLiteral("Same as screen (1600x900)"));
    // The default 4:3 reads without leading zeros, and its preset is named.
    EXPECT_EQ(form->MouseUpDownEdit_AspectRatio_Screen->text(), QStringLiteral("1.3333334"));
    EXPECT_EQ(form->MouseUpDownEdit_AspectRatio_Project->text(), QStringLiteral("1.3333334"));
    EXPECT_EQ(form->ComboBox_SetAspectRatio_Screen->currentText(), QStringLiteral("1.333 (4:3)"));
    EXPECT_EQ(form->ComboBox_SetAspectRatio_Project->currentText(), QStringLiteral("1.333 (4:3)"));
    EXPECT_TRUE(preview.isEmpty()) << preview.join(',').toStdString();

    // live preview: view scaling, variable ratio, a preset, the project ratio
    // (a project without these keys reads "touch from outside")
    ASSERT_TRUE(form->CheckBox_Screen_TouchFromOutside->isChecked());
    EXPECT_FALSE(form->CheckBox_Screen_TouchFromInside->isChecked());
    // The two boxes exclude each other. Each switch changes both of them but may send only one
    // preview: "expand 1" here and "expand 0" when the outside box is set again.
    form->CheckBox_Screen_TouchFromInside->setChecked(true);
    EXPECT_FALSE(form->CheckBox_Screen_TouchFromOutside->isChecked());
    form->CheckBox_Screen_TouchFromOutside->setChecked(true);
    EXPECT_FALSE(form->CheckBox_Screen_TouchFromInside->isChecked());
    form->CheckBox_AspectRatioAutoCalc->setChecked(true);
    EXPECT_FALSE(form->Panel_AspectRatio_Screen->isEnabled());
    // Turning the automatic off sends two previews: "auto 0", then the fixed ratio still in the
    // field, "screen 1.3333", since that ratio is in force again.
    form->CheckBox_AspectRatioAutoCalc->setChecked(false);
    // activated is emitted by hand because Qt sends it only for a choice made by the user. Entry 5
    // is the 16:9 preset.
    emit form->ComboBox_SetAspectRatio_Screen->activated(5);
    form->MouseUpDownEdit_AspectRatio_Project->setText(QStringLiteral("2.35"));
    // In order: inside box, outside box, automatic on, automatic off with the old ratio, the
    // preset, the project ratio. One entry too many would mean that a control previews twice.
    EXPECT_EQ(preview, (QStringList{QStringLiteral("expand 1"), QStringLiteral("expand 0"), QStringLiteral("auto 1"),
                                    QStringLiteral("auto 0"), QStringLiteral("screen 1.3333"),
                                    QStringLiteral("screen 1.7778"), QStringLiteral("world 2.3500")}));
    // The preset's name cuts the ratio to 1.777, while the value sent is the full 16/9, seen above
    // as 1.7778 and checked again after the apply.
    EXPECT_EQ(form->ComboBox_SetAspectRatio_Screen->toolTip(), QStringLiteral("1.777 (16:9)"));

    // video, enhanced, screen defaults and ZEL-NET
    form->CheckBox_VideoFPSLimiter_Enabled->setChecked(true);
    form->SpinEdit_Mirevo_RenderFPS_Video->setValue(25);
    form->SpinEdit_Mirevo_NumVideos_AutoSyncToVideo->setValue(3);
    // Entered in milliseconds but stored in units of 100 ns: 2500 * 10000 gives the 25000000
    // expected after the apply.
    form->SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(2500);
    form->SpinEdit_Multibuffer_Minimum_RAM->setValue(700);
    form->ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(4);
    form->CheckBox_mirevo_CurvilinearProjection->setChecked(true);
    form->CheckBox_mirevo_ScaleNewObjects_BIG->setChecked(true);
    EXPECT_FALSE(form->CheckBox_mirevo_ScaleNewObjects_SMALL->isChecked());
    // a 256 field: sizes step by 254, the largest multiple below 8160 offered
    form->ComboBox_mirevo_TextureFieldSize->setCurrentIndex(8);
    // setCurrentIndex does not emit activated, so the signal is sent as well to make the dialog
    // work out its size steps.
    emit form->ComboBox_mirevo_TextureFieldSize->activated(8);
    EXPECT_EQ(form->SpinEdit_Mirevo_MAX_ImageX->minimum(), 254);
    // 32 * 254 = 8128 still fits below 8160, while 33 * 254 = 8382 does not.
    const int preset = form->ComboBox_MaxImagesizePresets->findText(QStringLiteral("8128 x 8128"));
    // findText returns -1 for a missing entry. The check stops the test there, because the index
    // is used for activated below.
    ASSERT_GT(preset, 0);
    EXPECT_GT(form->ComboBox_MaxImagesizePresets->findText(QStringLiteral("16384 x 16384")), 0);
    emit form->ComboBox_MaxImagesizePresets->activated(preset);
    EXPECT_EQ(form->SpinEdit_Mirevo_MAX_ImageY->value(), 8128);
    form->CheckBox_mirevo_UseCompressedTextures->setChecked(true);
    form->CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->setChecked(false);
    EXPECT_TRUE(form->SpinEdit_mirevo_RendertargetSize_Width->isEnabled());
    form->SpinEdit_mirevo_RendertargetSize_Width->setValue(1280);
    form->SpinEdit_mirevo_RendertargetSize_Height->setValue(720);
    form->CheckBox_ZELNET_Download_LoadOnHead_Only->setChecked(true);

    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("ProjektSettings_DLG_Screen"))));

    // Up to here the changes lived in the controls and the previews; this click moves them into
    // the tab's settings.
    form->Button_Set->click();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    const TMirevo_GlobalDeviceSettings* device = GlobalDeviceSettingsOf(TabSettings().MirevoManagerSettings());
    ASSERT_NE(device, nullptr);
    // False because "touch from outside" was the last choice, matching the "expand 0" preview.
    EXPECT_FALSE(device->FExpandView);
    EXPECT_FLOAT_EQ(device->FAspectRatio_Screen, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(device->FAspectRatio_Project, 2.35f);
    EXPECT_TRUE(device->FVideo_FPSLimiter_Enabled);
    EXPECT_EQ(device->FVideo_FPSLimiter_FPS, 25);
    EXPECT_EQ(device->FVideo_AutoSyncToVideo_NumVideos, 3);
    EXPECT_EQ(device->FVideo_Multibuffer_TotalLength, 25000000);
    EXPECT_EQ(device->FVideo_Multibuffer_KeepRAMFreeMB, 700);
    EXPECT_EQ(device->FVideo_FrameBlendingTechnique, 4);
    EXPECT_TRUE(device->FCurvilinearProjection);
    // The BIG box is stored as touching from outside, so its SMALL partner needs no field of its
    // own to be restored.
    EXPECT_TRUE(device->FNewImageTouchFromOutside);
    EXPECT_EQ(device->FNewImageMAX_Width, 8128);
    EXPECT_EQ(device->FDEF_ImageTextureSize_Index, 8);
    EXPECT_TRUE(device->FNewImageCOMPRESSED);
    EXPECT_FALSE(device->FDEF_RendertargetSize_OfBackbuffer);
    EXPECT_EQ(device->FDEF_RendertargetSize_Width, 1280);
    EXPECT_TRUE(device->FDownloadOnlyFilesUsedInLocalHeads);
    // screen settings alone make the project one to save; the transport
    // keeps them as the settings in force
    EXPECT_TRUE(Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->FileDirty());
    // Compares the whole settings, so the transport must have received the screen values too and
    // not just the timing ones.
    EXPECT_TRUE(Manager->ProjectSettings->SameDataAs(&TabSettings()));

    // a reload shows what was applied, whatever the boxes showed
    form->CheckBox_Screen_TouchFromInside->setChecked(true);
    form->CheckBox_mirevo_ScaleNewObjects_SMALL->setChecked(true);
    // Execute loads the settings without applying the two edits made just before, so those are
    // dropped. Both boxes of each pair are checked, as a reload has to clear one and set the
    // other.
    ProjektSettingsDialog->Execute(&TabSettings(), QString());
    EXPECT_TRUE(form->CheckBox_Screen_TouchFromOutside->isChecked());
    EXPECT_FALSE(form->CheckBox_Screen_TouchFromInside->isChecked());
    EXPECT_TRUE(form->CheckBox_mirevo_ScaleNewObjects_BIG->isChecked());
    EXPECT_FALSE(form->CheckBox_mirevo_ScaleNewObjects_SMALL->isChecked());
    EXPECT_EQ(form->SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 2500);
    EXPECT_TRUE(form->CheckBox_ZELNET_Download_LoadOnHead_Only->isChecked());

    // and the saved project holds them
    ASSERT_TRUE(Window->Project_Save());
    TSectionItemDatei saved;
    saved.SetDateiName(FileName);
    ASSERT_TRUE(saved.PrepareReading());
    // Loading into a new object keeps values already in memory from hiding a key that was not
    // saved.
    TMirevo_GlobalDeviceSettings loaded;
    loaded.LoadValues(saved);
    // Compared on its own first, so a wrong texture index is named in the output; SameDataAs only
    // tells that something differs.
    EXPECT_EQ(loaded.FDEF_ImageTextureSize_Index, device->FDEF_ImageTextureSize_Index);
    EXPECT_TRUE(loaded.SameDataAs(*device));
}

TEST_F(ProjectSettingsDialogTest, DefaultButtonsSetTheControlsOnly) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    TMirevo_GlobalDeviceSettings before;
    // The device settings sit behind a pointer, so their contents are copied. Keeping the pointer
    // would compare the object with itself at the end.
    before.CopyDataFrom(*TabSettings().MirevoManagerSettings().GlobalDeviceSettings);
    const TProjectSettings beforeProject = TabSettings().ProjectSettings;
    // Each value is moved away from its default first, otherwise a button that does nothing would
    // pass. The frame rate, for example, goes from 99 to 30.
    form->SpinEdit_Mirevo_RenderFPS_Video->setValue(99);
    form->SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(5000);
    form->SpinEdit_Mirevo_MAX_ImageX->setValue(100);
    form->SpinEdit_mirevo_RendertargetSize_Width->setValue(10);
    form->CheckBox_ZELNET_Download_LoadOnHead_Only->setChecked(true);
    form->CheckBox_mirevo_ScaleNewObjects_BIG->setChecked(true);
    form->SpinEdit_AutoFadeUpEnd->setValue(5);
    for (QPushButton* def : {form->Button_Def_DirectMode, form->Button_Def_Multibuffer, form->Button_Def_MaxImageSize,
                             form->Button_Def_RendertargetSize, form->Button_Def_ZELNET,
                             form->Button_Def_ScaleNewObjects, form->Button_Def_AutoFade, form->Button_Def_Times})
        def->click();
    EXPECT_EQ(form->SpinEdit_Mirevo_RenderFPS_Video->value(), 30);
    EXPECT_TRUE(form->CheckBox_WaitForNextFrame_Videos->isChecked());
    EXPECT_EQ(form->SpinEdit_mirevo_CPUUsagePercent_AutoSyncToVideo->value(), 66);
    EXPECT_EQ(form->SpinEdit_VideoMultibufferEngine_BufferTotalLength->value(), 100);
    EXPECT_EQ(form->ComboBox_VideoMultibufferEngine_Technique->currentText(),
              QStringLiteral("Linear, synced to Screen-FPS"));
    EXPECT_EQ(form->SpinEdit_Mirevo_MAX_ImageX->value(), 8160);
    EXPECT_EQ(form->ComboBox_mirevo_TextureFieldSize->currentText(), QStringLiteral(" Source"));
    EXPECT_TRUE(form->CheckBox_mirevo_RendertargetSize_SameAsBackbuffer->isChecked());
    EXPECT_EQ(form->SpinEdit_mirevo_RendertargetSize_Width->value(), 1920);
    EXPECT_FALSE(form->CheckBox_ZELNET_Download_LoadOnHead_Only->isChecked());
    EXPECT_TRUE(form->CheckBox_mirevo_ScaleNewObjects_SMALL->isChecked());
    // The expected text is built with the same conversion helpers, so the check concerns the level
    // of -12 dB and not its formatting.
    EXPECT_EQ(form->Edit_AutoVolumeLevelAnzeige->text(), VolumeToDBStr(DBToVolume(-12.0)));
    EXPECT_EQ(form->SpinEdit_AutoFadeUpEnd->value(), 1000);
    // This default comes from the manager's global settings and is not a fixed number like the
    // others.
    EXPECT_EQ(form->SpinEdit_mirevo_ACC_FadeTime->value(), Manager->GlobalSettings.ACC_ImageFadeTime);
    // No apply took place, so both settings must equal the copies taken at the start, although
    // nearly every page was changed.
    EXPECT_TRUE(before.SameDataAs(*TabSettings().MirevoManagerSettings().GlobalDeviceSettings));
    EXPECT_TRUE(TabSettings().ProjectSettings == beforeProject);
}

TEST_F(ProjectSettingsDialogTest, RefusedAspectRatioAppliesNothing) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    TMirevo_GlobalDeviceSettings before;
    before.CopyDataFrom(*TabSettings().MirevoManagerSettings().GlobalDeviceSettings);
    const TProjectSettings beforeProject = TabSettings().ProjectSettings;
    // Two fields with two texts each give four rounds, so each field is refused by itself for zero
    // and for a negative ratio.
    for (QLineEdit* edit : {form->MouseUpDownEdit_AspectRatio_Screen, form->MouseUpDownEdit_AspectRatio_Project})
        for (const QString& text : {QStringLiteral("0"), QStringLiteral("-1.5")}) {
            Boxes.clear();
            // Reloads the controls in each round. Without it the bad text left in the screen field
            // would still cause the refusal when the project field's turn comes.
            ProjektSettingsDialog->Execute(&TabSettings(), QString());
            // Valid edits are placed beside the bad one. If the dialog stored values before
            // checking all of them, the comparisons below would show the 7 or the download flag.
            form->MouseUpDownEdit_Clock_Speed_Maximum->setText(QStringLiteral("7"));
            form->CheckBox_ZELNET_Download_LoadOnHead_Only->setChecked(true);
            edit->setText(text);
            EXPECT_FALSE(form->ApplySettings()) << text.toStdString();
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("Invalid aspect ratio")));
            EXPECT_TRUE(before.SameDataAs(*TabSettings().MirevoManagerSettings().GlobalDeviceSettings));
            EXPECT_TRUE(TabSettings().ProjectSettings == beforeProject);
        }
    // a text that is no number keeps the old ratio
    ProjektSettingsDialog->Execute(&TabSettings(), QString());
    form->MouseUpDownEdit_AspectRatio_Screen->setText(QStringLiteral("wide"));
    // Unlike zero or a negative number, this text does not refuse the apply: the call succeeds and
    // the stored ratio stays as it was.
    EXPECT_TRUE(form->ApplySettings());
    EXPECT_FLOAT_EQ(GlobalDeviceSettingsOf(TabSettings().MirevoManagerSettings())->FAspectRatio_Screen,
                    before.FAspectRatio_Screen);
}

TEST_F(ProjectSettingsDialogTest, RefusedSampleRateAppliesNothing) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    const TWaveMixerSettings before = TabSettings().WaveMixerSettings;
    const TProjectSettings beforeProject = TabSettings().ProjectSettings;
    // Covers a fraction, a word, a rate of one million, a negative rate and an empty field. Each
    // must be refused with exactly one message.
    for (const QString& text : {QStringLiteral("44100.5"), QStringLiteral("abc"), QStringLiteral("1000000"),
                                QStringLiteral("-48000"), QString()}) {
        Boxes.clear();
        // The speed and the channel count are valid changes that must be held back along with the
        // refused rate. They are entered anew in each round, so no reload is needed here.
        form->MouseUpDownEdit_Clock_Speed_Maximum->setText(QStringLiteral("7"));
        form->SpinEdit_Channels->setValue(6);
        form->MouseUpDownEdit_Samplerate->setText(text);
        EXPECT_FALSE(form->ApplySettings()) << text.toStdString();
        EXPECT_EQ(Boxes.size(), 1) << text.toStdString();
        EXPECT_TRUE(TabSettings().WaveMixerSettings == before);
        EXPECT_TRUE(TabSettings().ProjectSettings == beforeProject);
    }
    // The field still holds the last case, the empty text, so OK meets the same refusal as
    // ApplySettings.
    form->Button_OK->click();
    EXPECT_TRUE(form->isVisible());  // refused: stays open
}

TEST_F(ProjectSettingsDialogTest, CopyProjectStaysInsideTheDestination) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    QTemporaryDir work;
    const QString root = work.path();
    QDir(root).mkpath(QStringLiteral("media/clips"));
    QDir(root).mkpath(QStringLiteral("dest"));
    auto writeFile = [](const QString& Name, const QByteArray& Data) {
        QFile f(Name);
        // The assertion leaves only this lambda, not the test. The file is closed when f goes out
        // of scope, so its contents are on disk before a copy starts.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    };
    const QString clip = root + QStringLiteral("/media/clips/a.wav");
    const QString project = root + QStringLiteral("/media/show.ZEL_Project_mirevo_zuzezuvo");
    writeFile(clip, "audio");
    writeFile(project, "project");
    const QString destination = root + QStringLiteral("/dest");
    // names that climb out of any folder they are put below
    const QString climbing =
        QStringLiteral("/x/../../../../../../../../..") + root + QStringLiteral("/media/clips/a.wav");
    const QString climbingRelative = QStringLiteral("../../../escaped.wav");
    // The list mixes two ordinary absolute paths with one that climbs above the root before naming
    // the clip again, and a relative one that starts by climbing.
    form->Memo_UsedFiles->setPlainText(QStringList{project, clip, climbing, climbingRelative}.join('\n'));
    // Stands in for the folder choice, so CopyProject runs through without a user.
    form->ChooseDestinationFolder = [&] { return destination; };
    form->CopyProject();

    EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo")));
    // The project file lands at the top of the destination, while a used file keeps its whole path
    // below it: /tmp/w/media/clips/a.wav ends up in dest/tmp/w/media/clips/a.wav.
    EXPECT_TRUE(QFile::exists(destination + root + QStringLiteral("/media/clips/a.wav")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/escaped.wav")));
    EXPECT_FALSE(QFile::exists(QDir(root).filePath(QStringLiteral("../escaped.wav"))));
    // Lists everything in the work folder, sorted by name. Any further entry beside the two
    // folders would mean that a copy landed outside the destination.
    EXPECT_EQ(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{QStringLiteral("dest"), QStringLiteral("media")}));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("Finished copying files")));

    // a second copy finds the same files (size and time) and asks nothing;
    // a changed source asks, and "no" keeps the old copy
    Boxes.clear();
    form->Memo_UsedFiles->setPlainText(QStringList{project, clip}.join('\n'));
    form->CopyProject();
    // The single box is the closing message; a question about an existing file would make it two.
    EXPECT_EQ(Boxes.size(), 1);
    // The new text has 13 bytes against 5 before, so the size differs even if both writes carry
    // the same file time.
    writeFile(clip, "changed audio");
    Boxes.clear();
    form->CopyProject();
    // First the question, answered "no" through BoxAnswer, then the closing message: declining one
    // file does not end the copying.
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("File already exists")));
    QFile copied(destination + root + QStringLiteral("/media/clips/a.wav"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("audio"));
}

// Rows of Picture (of Form) inside Field's text area that show ink: a pixel
// far from the field's base colour.
int InkRows(const QImage& Picture, const QWidget* Form, const QWidget* Field) {
    // The field's rectangle is moved into the form's coordinates, because the picture shows the
    // whole form. Form coordinates are used directly as picture pixels, which needs a device pixel
    // ratio of 1.
    const QRect area(Field->mapTo(Form, QPoint(0, 0)), Field->size());
    // Taking the background from the palette lets the same test work for dark text on light and
    // light text on dark.
    const int base = qGray(Field->palette().color(QPalette::Base).rgb());
    int rows = 0;
    // The rows are limited to the picture, since pixel() needs valid coordinates. QRect::bottom()
    // is the last row inside the rectangle, hence the <=.
    for (int y = std::max(0, area.top()); y <= std::min(Picture.height() - 1, area.bottom()); ++y) {
        bool ink = false;
        // Looks at the first 40 columns at most, leaves out the field's edge columns and stops at
        // the first pixel whose grey differs by more than 80 of 255. Faint smoothing around the
        // digits therefore does not count as ink.
        for (int x = area.left() + 1; x < std::min(area.right(), area.left() + 40) && !ink; ++x)
            ink = std::abs(qGray(Picture.pixel(x, y)) - base) > 80;
        rows += ink ? 1 : 0;
    }
    return rows;
}

// The Sound page shown at the dialog's first size: each row has at least the
// height it asks for, and the numbers in its fields are drawn whole.
TEST_F(ProjectSettingsDialogTest, SoundPageRowsKeepTheirHeight) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    ProjektSettingsDialog->Execute(&TabSettings(), QStringLiteral("Sound"));
    // The heights are only meaningful once the window is really on screen; before that the layout
    // may not have its final size.
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
    QWidget* page = form->PageControl_ProjectSettings->currentWidget();
    ASSERT_EQ(form->PageControl_ProjectSettings->tabText(form->PageControl_ProjectSettings->currentIndex()),
              QStringLiteral("Sound"));
    EXPECT_GE(form->height(), form->minimumSizeHint().height());

    // Counts the compared rows, because an empty page or a wrong search would otherwise run
    // through the loops and pass.
    int checked = 0;
    for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
        EXPECT_GE(group->height(), group->minimumSizeHint().height()) << group->title().toStdString();
        // Only direct children are rows of the group. Widgets nested deeper are laid out by their
        // own parent.
        for (QWidget* row : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Hidden widgets take no space in the layout, and a table can scroll, so its size hint
            // is no height it must have.
            if (!row->isVisible() || qobject_cast<QTableWidget*>(row)) continue;
            EXPECT_GE(row->height(), row->sizeHint().height())
                << group->title().toStdString() << ": " << row->metaObject()->className();
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);

    const QImage picture = form->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(zeltest::screenshotPath(QStringLiteral("ProjektSettings_DLG_Sound"))));
    // The digits of the buffer fields are as tall as the font's capitals.
    const int capitals = form->fontMetrics().capHeight();
    // A spin box draws its number in an inner line edit, so that one is measured. The casts give
    // both entries the one type the list needs.
    for (QWidget* field : {static_cast<QWidget*>(form->SpinEdit_NumOutputBuffers->findChild<QLineEdit*>()),
                           static_cast<QWidget*>(form->Edit_TotalBufferSize_WaveMixer)}) {
        ASSERT_NE(field, nullptr);
        // One row less than the capital height is accepted: with capitals of 9 pixels, 8 rows with
        // ink are enough. Digits cut off at the top or bottom show fewer.
        EXPECT_GE(InkRows(picture, form, field), capitals - 1);
    }
}

}  // namespace
