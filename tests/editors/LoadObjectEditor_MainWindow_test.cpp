// The load-object editor as the program opens it: "Edit..." on a load-object
// command of an object track in the main window opens the load-object dialog
// with every page filled from the command; an untouched opening changes
// nothing, edits reach the edited command (and, per ticked box, the other
// selected ones) with one undo step per pass, and the write-back decides
// between reload, restart and a device update.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/Frame_CustomSubtrackValue_Edit.h"
#include "editors/ProjectSnapshotTestSupport.h"
#include "editors/visual/Frame_SingleShaderMask_Editor.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "foundation/forms/ScrollZoomBar.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"
#include "platform/gpu/ZelGpu.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include "support/SpawnedProgram.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace mainwindowtest;

namespace {

// Drives the load-object dialog through the main window. The fixture writes a two-track project,
// opens it and keeps the control, project and command list; tests build commands with Add, pick
// them with SelectOnly and open the form with EditFromMenu. An edit first lands in the form's New_
// working copy, and UpdateToProject carries it into the command, so the two stages are checked
// apart. The larger tests walk tables whose rows hold setup, event and checks as lambdas. Times
// count 10,000,000 units to the second, and commands that share a track start hundreds of seconds
// apart.
constexpr int64_t LoSec = 10000000;

// The same path with the file name in upper case: another file on Linux.
QString DataRoot_RedUpper(const QString& Red) {
    // Keeping slash + 1 characters keeps the slash itself, so a path ending in "/red.png" comes
    // back ending in "/RED.png". Without a slash, lastIndexOf gives -1, left(0) is empty and the
    // bare name remains. The new name is fixed, so this gives a pure change of case for the red
    // test image and for no other file.
    const int slash = Red.lastIndexOf(QLatin1Char('/'));
    return Red.left(slash + 1) + QStringLiteral("RED.png");
}

// Base of the editor tests: a fresh project with object tracks at addresses 3 and 7, plus two
// small images on disk. The global search-path services and image types are changed for the
// duration of a test and restored from saved copies afterwards. Control, Project and the list
// manager are borrowed from the opened sheet and must not be deleted here.
class LoadObjectEditorMainWindow : public MainWindowFixture {
protected:
    // The class and track registrations come before the project is opened, because the file names
    // its track control as plain text and that name has to be known by then. A failed ASSERT in
    // here ends SetUp; googletest then skips the test body but still runs TearDown.
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        SavedSearchPathServices = SearchPathServices();
        // Starting from a copy of the installed services replaces the one lookup from ID to
        // command class and leaves the other entries as the window fixture set them. The untouched
        // original stays in SavedSearchPathServices for TearDown.
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        SavedImageTypes = ImageFileTypes;
        // PNG becomes the one known image type. Names ending in .png therefore pass as images,
        // while a name such as notes.txt is refused, which the Z-image case of the handler tests
        // relies on.
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        // googletest builds a new fixture object for each test, so a member would start at zero
        // again. The static counter survives and numbers the projects loadobject1, loadobject2 and
        // so on, which keeps one test from opening a file name that an earlier one used.
        static int projects = 0;
        const QString name =
            DataRoot.filePath(QStringLiteral("loadobject%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        // The loop gives the addresses 3 and 7. Tests count on both: Add(3, ...) and Add(7, ...)
        // place commands on these tracks, and the render-target cases reach from one to the other
        // with an offset of 4. TrackCount above has to match the number of sections written here.
        for (int i = 0; i < 2; ++i) {
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QStringLiteral("TMirevoObjectSpurControl"));
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"),
                             QString::number(3 + 4 * i));
        }
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        // The sizes matter. The red image is 32 x 16, which the form must show as "Size: (32x16)
        // Aspect ratio: 2.0000", and its width of 32 is also the limit in the case that steps the
        // maximum width past the source. Other cases use the green image as a second, different
        // file.
        Red = Png(QStringLiteral("red.png"), Qt::red, 32, 16);
        Green = Png(QStringLiteral("green.png"), Qt::green, 16, 16);
    }
    void TearDown() override {
        // The editors are freed first, while the window, the project and the commands they work on
        // still exist. The saved services and file types return after the window fixture's own
        // teardown, so that teardown still runs with the settings the test used.
        FreeCommandEditors();
        SetCommandEditorServices({});
        MainWindowFixture::TearDown();
        SetSearchPathServices(SavedSearchPathServices);
        ImageFileTypes = SavedImageTypes;
    }

    // Writes a single-colour image into the test's data folder and returns its full path. The save
    // is checked with EXPECT because an ASSERT returns without a value and does not compile in a
    // function that returns a string; a failed save is therefore reported and the path still
    // handed out. An existing file of the same name is replaced.
    QString Png(const QString& Name, QColor Color, int W, int H) {
        QImage image(W, H, QImage::Format_RGB32);
        image.fill(Color);
        const QString path = DataRoot.filePath(Name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    TMirevoObjectLoadObjectCommand* Add(int Address, int64_t Start,
                                        const std::function<void(TMirevoObjectLoadObjectCommand*)>& Setup = {}) {
        // The access lasts until the function returns, so Setup runs inside it. Some setups, such
        // as the one for the render-target ratio, open a second TCommandAccess of their own and
        // build further commands, so the access has to be able to nest on one thread.
        TCommandAccess access(M, true);
        auto* command = new TMirevoObjectLoadObjectCommand(M);
        command->SetAddress(Address);
        command->SetStartZeit(Start);
        // Two seconds is the default length. Setup runs later and may change it, as the alpha
        // simulation test does with 20 seconds.
        command->SetDauer(2 * LoSec);
        command->GetParentCommandList();
        // The default argument is an empty function, and calling an empty std::function throws,
        // hence the test. Setup runs after address, time and parent list are in place, so it can
        // read them from the command, and before the reload, so that the files it names are taken
        // up there.
        if (Setup) Setup(command);
        // As a project's reading leaves it: files bound, media probed.
        command->Reload(false, false, true);
        return command;
    }
    void SelectOnly(const std::vector<TCustomCommand*>& Selected) {
        // The old selection is dropped first, then MultiSelect is raised so that selecting one
        // command keeps those before it, and lowered again so that later selections behave as
        // single ones. Commands of a group can bring their group along, so the resulting selection
        // may be larger than the list given. An empty list just clears the selection.
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (TCustomCommand* command : Selected) M->Select(command);
        M->MultiSelect = false;
    }
    // "Edit..." of the command's context menu.
    TForm_MirevoObjectLoadObjectCommandEditor* EditFromMenu(TCustomCommand* Command) {
        // The cast gives null when no dialog opened or when it is of another class, so the callers
        // check the result with ASSERT_NE before they touch the form.
        return qobject_cast<TForm_MirevoObjectLoadObjectCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, Command, false));
    }
    TMirevoObjectLoadObjectCommandEditor* Editor() {
        // This is the registered editor object, not the form it shows. It carries the
        // WriteBackDecisions list, which tests clear before a transfer so that the entries found
        // afterwards belong to that transfer alone.
        return dynamic_cast<TMirevoObjectLoadObjectCommandEditor*>(
            CommandEditorForName(QStringLiteral("MirevoObjectLoadObjectCommandEditor")));
    }
    QByteArray Snapshot() {
        // Saves the project and returns the bytes. Successive calls use one file name, so it is
        // the returned arrays that have to be compared, not the files.
        return editorstest::ProjectSnapshot(Project, DataRoot.filePath(QStringLiteral("lo_snapshot.bin")));
    }
    // The stored undo texts, oldest first.
    QStringList StepTexts() {
        // Reads the description out of each stored undo step file. The texts are cut down to what
        // the editor supplied: a line like "x]: Loop (2cmds)" becomes "Loop", so that the tests
        // need not know the prefix or the command count.
        QStringList texts;
        TUndo_Manager* undo = Project->UndoManager();
        // EndungsIndex is itself a valid step number, so the loop includes it. Numbers without a
        // file are passed over, which means that a position in the returned list need not equal
        // the step number.
        for (int i = 0; i <= undo->EndungsIndex(); ++i) {
            const QString name = TUndo_Manager::StepFileName(undo->FileNameFirst(), i);
            if (!QFile::exists(name)) continue;
            TQMXFileStream stream(name, fmOpenRead);
            // The stream starts with a Boolean in front of the text. Its value is not needed, but
            // it has to be read to bring the stream to the string.
            stream.ReadBoolean();
            QString line = stream.ReadString();
            line = line.mid(line.indexOf(QStringLiteral("]: ")) + 3);
            line.remove(QRegularExpression(QStringLiteral(" ?\\(\\d+cmds\\)$")));
            texts << line.trimmed();
        }
        return texts;
    }
    int TabIndex(QTabWidget* Tabs, QWidget* Page) { return Tabs->indexOf(Page); }
    // A page that is not in the tab widget has index -1, and tabText(-1) is an empty string. A
    // comparison with a caption then fails with a readable message and does not crash.
    QString TabText(QTabWidget* Tabs, QWidget* Page) { return Tabs->tabText(Tabs->indexOf(Page)); }

    // Copies of the global settings as they were before the test. They have to be filled before
    // SetUp changes the globals, because TearDown writes them back without a further check.
    TSearchPathServices SavedSearchPathServices;
    TFileTypeDescrArray SavedImageTypes;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    QString Red;
    QString Green;
};

// What a fixture must show after opening.
struct TLoFixture {
    const char* Name;
    // Runs inside Add, on a command that already has its address and times. It builds the state
    // the form must display; the columns below name the captions and groups expected for that
    // state.
    std::function<void(TMirevoObjectLoadObjectCommand*)> Setup;
    const char* TypeCaption;
    const char* TexturesCaption;
    const char* ImageCaption;
    // Compared with isHidden and not with isVisible, so the value says whether the form switched
    // the group off, whichever page happens to be in front.
    bool FileGroupShown;
    bool RendertargetSizeShown;
    // Number of shader-mask tabs that follow the three fixed tabs for the image and the two masks;
    // a command with two shader masks shows five tabs.
    int ShaderMaskTabs;
    std::function<void(TForm_MirevoObjectLoadObjectCommandEditor*)> Check;
};

// Each row is opened, compared with its captions and its own Check, and closed with OK. The
// captions carry marks for the content: a plain image file gives "(I)", a render target "Image[0]
// (R)", video "Image[0] (V)", and a second shader mask with a file "Textures (M4)". A command
// without a file shows no mark. OK still runs the full transfer, so this also proves that
// displaying a value and reading it back loses nothing.
TEST_F(LoadObjectEditorMainWindow, FixturesOpenFilledAndAnUntouchedOpeningChangesNothing) {
    const QString red = Red;
    // A short WebM clip with a video and an audio stream.
    const QString clip = DataRoot.filePath(QStringLiteral("clip.webm"));
    {
        zeltest::SpawnedProcess encoder;
        // The pipeline encodes ten VP8 frames of 160 x 120 at 25 frames a second, which is 0.4
        // seconds of picture. The buffer count makes the test source end by itself; without it the
        // encoder would keep running and the wait of 30 seconds below would fail.
        encoder.start(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=10"),
                       QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                       QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                       QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + clip});
        ASSERT_TRUE(encoder.waitForFinished(30000));
        // A process that has finished need not have succeeded, so the file itself is looked for
        // before a fixture uses it as media source.
        ASSERT_TRUE(QFile::exists(clip));
    }
    const std::vector<TLoFixture> fixtures = {
        {"image file",
         [red](TMirevoObjectLoadObjectCommand* C) {
             C->SetImageFile(0, red);
             C->SetImageDirect(0, false);
             C->SetTex_Description(0, QStringLiteral("the red one"));
         },
         "Type (Image)", "Textures (I)", "Image[0] (I)", true, false, 0,
         [red](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->Edit_Imagefile->text(), red);
             EXPECT_EQ(F->Edit_Image_NameDescription->text(), QStringLiteral("the red one"));
             EXPECT_TRUE(F->CheckBox_ImageIsImage->isChecked());
             EXPECT_FALSE(F->CheckBox_ImageIsDirectImage->isChecked());
             EXPECT_EQ(F->Label_ImageOriginal_Infos->text(), QStringLiteral("Size: (32x16)  Aspect ratio: 2.0000"));
             EXPECT_FALSE(F->Panel_Settings_Image->isHidden());
             EXPECT_EQ(F->GroupBox_ImageSize->title(), QStringLiteral("Max. image-size"));
         }},
        {"text, font type 2D, preload over 214.7 s",
         [](TMirevoObjectLoadObjectCommand* C) {
             C->FLayoutType = mrvltText;
             C->FSurfaceFont_Text = QStringLiteral("Hello");
             C->FSurfaceFontType = 0;
             // 300 seconds are 3,000,000,000 units, more than the 2,147,483,647 a signed 32-bit
             // number holds, a limit reached at about 214.7 seconds. Any 32-bit step between the
             // command and the form would change the value and show up in the check.
             C->SetPreloadTime(300 * LoSec);
         },
         "Type (Text)", "Textures", "Image[0]", true, false, 0,
         [](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->PageControl_LayoutType->currentWidget(), F->TabSheet_Form_Text);
             EXPECT_EQ(F->Memo_Text_Content->toPlainText(), QStringLiteral("Hello"));
             EXPECT_EQ(F->New_SurfaceFontType, 0);
             EXPECT_EQ(F->New_PreloadTime, 300 * LoSec);
         }},
        {"render target",
         [](TMirevoObjectLoadObjectCommand* C) {
             C->Level(0)->RenderTarget = true;
             // The stored format number and the position in the list are different things: 24 has
             // to appear as entry 3, R10G10B10A2_UNORM. The non-default format also proves that
             // the form does not simply show its first entry.
             C->Level(0)->RenderTarget_TextureFormat = 24;
             C->Level(0)->RenderTarget_DefaultSize = false;
         },
         "Type (Image)", "Textures (I)", "Image[0] (R)", false, true, 0,
         [](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->GroupBox_Image_Rendertarget->title(), QStringLiteral("Rendertarget"));
             EXPECT_EQ(F->ComboBox_Image_Rendertarget_Format->currentIndex(), 3);
             EXPECT_EQ(F->ComboBox_Image_Rendertarget_Format->currentText(), QStringLiteral("R10G10B10A2_UNORM"));
             EXPECT_EQ(F->ComboBox_Image_Rendertarget_Format->itemText(0), QStringLiteral("B8G8R8A8_UNORM (default)"));
             EXPECT_TRUE(F->Panel_Settings_Image->isHidden());
             EXPECT_TRUE(F->GroupBox_ImageSize->isHidden());
             EXPECT_TRUE(F->CheckBox_ImageRendertarget_ManualSize->isChecked());
         }},
        {"WebM video on the image",
         [clip](TMirevoObjectLoadObjectCommand* C) {
             C->StreamingMediaDataObject()->SetSourceName(clip);
             // The row needs both switches: the flag on level 0 makes the image show video, which
             // gives its tab the "(V)", and StreamVideo makes the media pages appear. With
             // StreamVideo off, the common part of the test expects these pages to stay hidden.
             C->SetVideoPlayback(0, true);
             C->SetStreamVideo(true);
         },
         "Type (Image)", "Textures (I)", "Image[0] (V)", false, false, 0,
         [clip](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->GroupBox_Image_Rendertarget->title(), QStringLiteral("Videostream"));
             EXPECT_EQ(F->GroupBox_ImageSize->title(), QStringLiteral("Videotexture size"));
             EXPECT_TRUE(F->CheckBox_ImageIsVideo->isChecked());
             EXPECT_TRUE(F->CheckBox_StreamingMedia_PlayVideo->isChecked());
             EXPECT_EQ(
                 F->PageControl_Editor->tabText(F->PageControl_Editor->indexOf(F->TabSheet_StreamingMediaSettings)),
                 QStringLiteral("streamingMEDIA (V)"));
             EXPECT_FALSE(F->PageControl_streamingMEDIA_Settings->isHidden());
             QTabWidget* media = F->PageControl_streamingMEDIA_Settings;
             EXPECT_TRUE(media->isTabVisible(media->indexOf(F->TabSheet_streamingMEDIA_MediaFile_File)));
             EXPECT_TRUE(media->isTabVisible(media->indexOf(F->TabSheet_streamingMEDIA_VideoSettings)));
             EXPECT_TRUE(media->isTabVisible(media->indexOf(F->TabSheet_streamingMEDIA_MediaFile_Codecs)));
             // Pages that do not fit the source type stay in the tab widget with their tab hidden,
             // so they still have an index and are asked for by isTabVisible. A media file shows
             // the file, video and codec pages and no device page; live capture below shows the
             // reverse for the file and device pages.
             EXPECT_FALSE(media->isTabVisible(media->indexOf(F->TabSheet_streamingMEDIA_LiveCaptureDevice_Device)));
             EXPECT_EQ(F->Edit_StreamingMediaSource_File->text(), clip);
             EXPECT_TRUE(F->Label_VideoStreamSettings->text().endsWith(QStringLiteral(" (Image)")));
             // The codec page hosts the media layer's file-source frame on the working copy.
             EXPECT_EQ(F->Frame_QMX_DSFilterConfiguration_FileSource->Assigned_StreamingMediaData(),
                       F->New_StreamingMediaData.get());
         }},
        {"live capture through DirectShow",
         [](TMirevoObjectLoadObjectCommand* C) {
             C->StreamingMediaDataObject()->SetSourceType(smstCaptureDevice);
             C->SetVideoPlayback(0, true);
             C->SetStreamVideo(true);
         },
         "Type (Image)", "Textures (I)", "Image[0] (V)", false, false, 0,
         [](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->ComboBox_streaminMedia_SourceType->currentText(), QStringLiteral("Live capture"));
             QTabWidget* media = F->PageControl_streamingMEDIA_Settings;
             for (QWidget* page : {F->TabSheet_streamingMEDIA_LiveCaptureDevice_Device,
                                   F->TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
                                   F->TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
                                   F->TabSheet_streamingMEDIA_LiveCaptureDevice_Settings})
                 EXPECT_TRUE(media->isTabVisible(media->indexOf(page)));
             for (QWidget* page :
                  {F->TabSheet_streamingMEDIA_MediaFile_File, F->TabSheet_streamingMEDIA_MediaFile_Codecs,
                   F->TabSheet_streamingMEDIA_MediaFile_Playback})
                 EXPECT_FALSE(media->isTabVisible(media->indexOf(page)));
             // The media layer's filter frames show the working copy's configurations.
             EXPECT_EQ(F->Frame_QMX_DSFilterConfiguration_CaptureDevice->Assigned_Configuration(),
                       F->New_StreamingMediaData->CaptureDeviceConfig());
             EXPECT_EQ(F->Frame_QMX_DSFilterConfiguration_Crossbar->Assigned_Configuration(),
                       F->New_StreamingMediaData->CrossbarConfig());
             EXPECT_EQ(F->Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter->Assigned_Configuration(),
                       F->New_StreamingMediaData->AdditionalVideoFilterConfig());
         }},
        {"values the lists do not offer",
         [](TMirevoObjectLoadObjectCommand* C) {
             // Values the controls have no entry for. The lists must then show no choice at all,
             // index -1, and the spin box must take 1000 without cutting it to a smaller maximum.
             // A control that fell back to its first entry or to a limit would write that value
             // into the command on OK, and the snapshot comparison would fail.
             C->SetImageForm(0);
             C->Level(0)->ImageAspectRatioType = 4;
             C->SetNumSubQuadratsPerTextureX(1000);
         },
         "Type (Image)", "Textures", "Image[0]", true, false, 0,
         [](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             EXPECT_EQ(F->ComboBox_BasicForm->currentIndex(), -1);
             EXPECT_EQ(F->RadioGroup_ImageAspectRatio_Items->checkedId(), -1);
             EXPECT_EQ(F->SpinEdit_QuadersPerTexturefieldX->value(), 1000);
         }},
        {"two shader masks",
         [red](TMirevoObjectLoadObjectCommand* C) {
             // Shader mask i sits on tab 3 + i and is captioned Mask[3 + i], after the image and
             // the two ordinary masks. The file is given to the second record, index 1, so it must
             // turn up in the second frame and on the tab Mask[4].
             C->SetShaderMaskCount(2);
             C->GetShaderMasksPTR(1)->ImageInfos.RGBFileName = red;
             C->GetShaderMasksPTR(1)->Description = QStringLiteral("second");
         },
         "Type (Image)", "Textures (M4)", "Image[0]", true, false, 2,
         [red](TForm_MirevoObjectLoadObjectCommandEditor* F) {
             ASSERT_EQ(F->ShaderMaskEditorFrames.size(), 2u);
             EXPECT_EQ(F->ShaderMaskEditorFrames[1]->Edit_Maskfile->text(), red);
             EXPECT_EQ(F->ShaderMaskEditorFrames[1]->Edit_Mask_NameDescription->text(), QStringLiteral("second"));
             EXPECT_EQ(F->PageControl_Textures->tabText(4), QStringLiteral("Mask[4]"));
             EXPECT_EQ(F->ShaderMaskEditorFrames[1]->GroupBox_Mask_Type->title(),
                       QStringLiteral("Type  [Image(D), Size: 32x16, Aspect ratio: 2.0000]"));
             EXPECT_EQ(F->SpinEdit_ShaderMasksCount->value(), 2);
         }},
    };
    int64_t start = 1 * LoSec;
    for (const TLoFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.Name);
        TMirevoObjectLoadObjectCommand* command = Add(3, start, fixture.Setup);
        // The commands stay in the project and share one track, so each row starts 400 seconds
        // after the one before, at 1, 401, 801 and so on. This is more than the two seconds each
        // lasts and also more than the longest preload used here, 300 seconds.
        start += 400 * LoSec;
        SelectOnly({command});
        // The right click makes it the current command.
        M->SetActualCommand(command);
        // Taken after the selection and the current command are set. The menu path deals with both
        // as well, and doing so beforehand keeps them from counting as a change made by the
        // editor.
        const QByteArray before = Snapshot();
        const int undoBefore = Project->UndoManager()->UndoCount();
        TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Command(), command);
        EXPECT_TRUE(form->isVisible());
        QTabWidget* pages = form->PageControl_Editor;
        EXPECT_EQ(TabText(pages, form->TabSheet_Basic), QStringLiteral("Basics"));
        EXPECT_EQ(TabText(pages, form->TabSheet_ObjectParameters), QString::fromLatin1(fixture.TypeCaption));
        EXPECT_EQ(TabText(pages, form->TabSheet_Textures), QString::fromLatin1(fixture.TexturesCaption));
        EXPECT_EQ(TabText(form->PageControl_Textures, form->TabSheet_LoadImage_Image),
                  QString::fromLatin1(fixture.ImageCaption));
        // isVisible would be false for a group on a page that is not in front, even if the form
        // wants it shown. isHidden tells whether the group itself was switched off, so the pages
        // need not be turned for this check.
        EXPECT_EQ(!form->GroupBox_Imagefile->isHidden(), fixture.FileGroupShown);
        EXPECT_EQ(!form->GroupBox_ImageRendertargetSizeSettings->isHidden(), fixture.RendertargetSizeShown);
        EXPECT_EQ(form->PageControl_Textures->count(), 3 + fixture.ShaderMaskTabs);
        EXPECT_EQ(form->ComboBox_MultiheadVisibility->currentText(), QStringLiteral("Both eyes (All heads)"));
        // The preload is compared through the form's own reading of its text, so display and
        // parsing must agree to the last unit.
        EXPECT_EQ(form->TextToPosition(form->MouseUpDownEdit_PreloadTime->text(), -1), command->WantedPreloadTime());
        if (!command->StreamVideo()) {
            EXPECT_EQ(form->ComboBox_streaminMedia_SourceType->currentText(), QStringLiteral("Media file"));
            // Nothing streamed: the media pages stay hidden.
            EXPECT_TRUE(form->PageControl_streamingMEDIA_Settings->isHidden());
            EXPECT_EQ(TabText(pages, form->TabSheet_StreamingMediaSettings), QStringLiteral("streamingMEDIA"));
        }
        fixture.Check(form);

        // OK runs the transfer: an untouched command is not written.
        Editor()->WriteBackDecisions.clear();
        form->scButton_OK->click();
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore);
        EXPECT_TRUE(Editor()->WriteBackDecisions.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not both byte
        // arrays.
        EXPECT_TRUE(Snapshot() == before) << "the project changed";
    }
}

// Turns to each page, saves a picture of the whole form and tests that the page area is not blank.
// The command has an image and one shader mask, so that the texture pages have something to show
// and the tab of the mask exists.
TEST_F(LoadObjectEditorMainWindow, EveryPageIsPaintedIntoAScreenshot) {
    TMirevoObjectLoadObjectCommand* command = Add(3, 1 * LoSec, [this](TMirevoObjectLoadObjectCommand* C) {
        C->SetImageFile(0, Red);
        C->SetShaderMaskCount(1);
    });
    SelectOnly({command});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
    ASSERT_NE(form, nullptr);
    form->resize(720, 760);
    QTabWidget* pages = form->PageControl_Editor;
    struct TShot {
        QWidget* Page;
        const char* Name;
    };
    for (const TShot& shot :
         {TShot{form->TabSheet_Basics, "Comment"}, TShot{form->TabSheet_Basic, "Basics"},
          TShot{form->TabSheet_ObjectParameters, "Type"}, TShot{form->TabSheet_Textures, "Textures"},
          TShot{form->TabSheet_ShaderRendering, "ShaderWithoutManager"},
          TShot{form->TabSheet_StreamingMediaSettings, "streamingMEDIA"}, TShot{form->TabSheet_Stereo3D, "3DStereo"}}) {
        SCOPED_TRACE(shot.Name);
        pages->setCurrentWidget(shot.Page);
        // Tab 3 is the first shader mask, which exists because the setup asked for one. The frame
        // on it is created at run time, unlike the three tabs before it, so this is the tab worth
        // a picture.
        if (shot.Page == form->TabSheet_Textures) form->PageControl_Textures->setCurrentIndex(3);
        // Changing the page only requests layout and painting. The events run for 50 ms so that
        // both are done before the form is grabbed.
        zeltest::RunEventsFor(50);
        const QImage image = form->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(
            image.save(zeltest::screenshotPath(QStringLiteral("LoadObjectEditor_") + QString::fromLatin1(shot.Name))));
        // The page's own controls are drawn: more than a handful of colours
        // inside the page area.
        const QRect area = shot.Page->rect().translated(shot.Page->mapTo(form, QPoint()));
        // Every third pixel in both directions is taken, about one in nine, which is enough to
        // tell a drawn page from an empty one. A blank page would give one colour or very few,
        // while text and frames give many more than three.
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); y += 3)
            for (int x = area.left(); x < area.right(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
    }
    // The shader mask frame is on its own tab.
    EXPECT_EQ(form->PageControl_Textures->tabText(3), QStringLiteral("Mask[3]"));
    EXPECT_FALSE(form->ShaderMaskEditorFrames[0]->isHidden());
    form->scButton_Cancel->click();
}

// An effect file with a two-pass technique whose variables 3, 7 and 12 are
// described, and a technique whose pixel shader does not exist.
const char* const kLoEffectHLSL =
    "cbuffer TColour : register(b0) { float4 cColour; };\n"
    "float4 VS_Main(float3 Pos : POSITION) : SV_Position { return float4(Pos, 1.0); }\n"
    "float4 PS_Main() : SV_Target { return cColour; }\n";
// The include name has to match the file which the test writes into the same folder. The numbers
// 3, 7 and 12 have gaps on purpose, so that an assignment by described variable can be told from a
// simple count. The second technique names a pixel shader the include file lacks, which gives the
// compile error that the last edit needs.
const char* const kLoEffect =
    "#include \"LoEffect.hlsl\"\n"
    "technique Good\n"
    "#define SV[3] 1.0 Gain\n"
    "#define SV[7] 0.5 Offset\n"
    "#define SV[12] 2 Scale\n"
    "pass P0\nVertexShader = compile vs_5_1 VS_Main();\nPixelShader = compile ps_5_1 PS_Main();\n"
    "pass P1\nVertexShader = compile vs_5_1 VS_Main();\nPixelShader = compile ps_5_1 PS_Main();\n"
    "technique Broken\n"
    "pass P\nVertexShader = compile vs_5_1 VS_Main();\nPixelShader = compile ps_5_1 PS_Nowhere();\n";

// One event on the Shader page: the working copy after it, the command
// after the next transfer.
struct TLoShaderEdit {
    // The test demands that Command is false before Event and true after the transfer, so a row
    // has to change something that the rows before it have not already set.
    const char* Name;
    std::function<void(TForm_MirevoObjectLoadObjectCommandEditor*)> Event;
    std::function<bool(TForm_MirevoObjectLoadObjectCommandEditor*)> WorkingCopy;
    std::function<bool(TMirevoObjectLoadObjectCommand*)> Command;
};

// Needs a working device, the renderer-tools library and a shader manager, set up in that order
// and taken down again by the scope guard. After the first display of the compiled technique, one
// form and one command go through all the edits, then through compiler flags, a file that cannot
// be found and the swapped eyes.
TEST_F(LoadObjectEditorMainWindow, ShaderPageShowsTheLiveStatusAndEditsTheShaderValues) {
    // The shader manager compiles for a Vulkan device through the
    // renderer-tools library, as the renderer's own does.
    zelgpu::TGpuDevicePtr device;
    ASSERT_EQ(zelgpu::TGpuDevice::Create(zelgpu::TGpuDeviceOptions{}, device), zelgpu::GPU_S_OK);
    QString toolsText;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), toolsText))
        << toolsText.toStdString();
    const TFileTypeDescrArray savedShaderTypes = ShaderFileTypes;
    TFileTypeDescr effectType;
    effectType.Ending = QStringLiteral(".zelfx");
    effectType.Descr = QStringLiteral("Effect");
    // The effect ending is the one shader type known while this test runs. The former list is put
    // back by the guard below.
    ShaderFileTypes = {effectType};
    auto manager = std::make_unique<TQMX_D3D12_Shader_Manager>();
    // Creating the manager makes it the global one, which is how the form finds it. A second
    // manager alive at this point would show up here.
    ASSERT_EQ(GlobalShaderManager, manager.get());
    manager->Shaders_Init(device);
    // Runs on each way out from here on, including the return hidden in a failed ASSERT. The order
    // counts: the editors go while the manager they watch exists, and the manager goes before the
    // library it compiles with is unloaded. The device is declared earlier, so it is released
    // after all of this.
    const auto cleanup = qScopeGuard([&] {
        FreeCommandEditors();
        manager.reset();
        ZEL_Renderer_Tools_Dll_Unload();
        ShaderFileTypes = savedShaderTypes;
    });
    {
        // Both files are closed when this block ends, which flushes them to disk. Without the
        // block they would still be open, and perhaps empty, when the command below names the
        // effect and its compilation starts.
        QFile hlsl(DataRoot.filePath(QStringLiteral("LoEffect.hlsl")));
        ASSERT_TRUE(hlsl.open(QIODevice::WriteOnly));
        hlsl.write(kLoEffectHLSL);
        QFile effect(DataRoot.filePath(QStringLiteral("LoEffect.zelfx")));
        ASSERT_TRUE(effect.open(QIODevice::WriteOnly));
        effect.write(kLoEffect);
    }
    const QString effect = DataRoot.filePath(QStringLiteral("LoEffect.zelfx"));
    TMirevoObjectLoadObjectCommand* command = Add(3, 1 * LoSec, [&](TMirevoObjectLoadObjectCommand* C) {
        C->SetImageFile(0, Red);
        C->SetShaderFile(effect);
        C->FShaderTechniqueToUse = QStringLiteral("Good");
    });
    SelectOnly({command});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
    ASSERT_NE(form, nullptr);
    form->resize(720, 760);
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_ShaderRendering);
    QTabWidget* pages = form->PageControl_Editor;
    auto shaderTab = [&] { return TabText(pages, form->TabSheet_ShaderRendering); };

    // The technique compiles on the manager's thread; the form's idle pass
    // notices the manager's change and shows the result.
    auto idle = [form] { form->IdleAction(form, GlobalGetTickCount()); };
    const bool okShown = zeltest::WaitUntil([&] {
        idle();
        return form->Label_EffectAction->text() == QStringLiteral("OK");
    });
    ASSERT_TRUE(okShown) << form->Label_EffectAction->text().toStdString();
    EXPECT_EQ(shaderTab(), QStringLiteral("Shader (user)"));
    EXPECT_EQ(form->ComboBox_ShaderTechniqueToUse->count(), 2);
    EXPECT_EQ(form->ComboBox_ShaderTechniqueToUse->itemText(0), QStringLiteral("Good"));
    EXPECT_EQ(form->ComboBox_ShaderTechniqueToUse->itemText(1), QStringLiteral("Broken"));
    EXPECT_EQ(TabText(form->PageControl_ShaderSettings, form->TabSheet_AdditionalRendertarget),
              QStringLiteral("Rendertargets (1)"));
    EXPECT_EQ(form->CheckBox_SRT_Enable->text(), QStringLiteral("Enabled (1)"));
    EXPECT_TRUE(form->CheckBox_SRT_Enable->isChecked());
    const QString status = form->Memo_EffectErrorMessage->toPlainText();
    EXPECT_TRUE(status.contains(QStringLiteral("Pass[1]: P1"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("  PixelShader = PS_Main  ps_5_1"))) << status.toStdString();
    const QString variables = form->Memo_ShaderTechniqueVariables->toPlainText();
    EXPECT_TRUE(variables.contains(QStringLiteral("SV[7]: "))) << variables.toStdString();
    EXPECT_TRUE(variables.contains(QStringLiteral("Offset"))) << variables.toStdString();
    // The entry at position n of the list belongs to variable n: position 12 is SV[12], here with
    // its description. The later edit relies on the same rule when it chooses position 40 and
    // expects variable 40.
    EXPECT_TRUE(form->FShaderSubtrackAssignmentSingleTrackSettings_Frames[4]
                    .ComboBox_ShaderSubtrack_Type->itemText(12)
                    .startsWith(QStringLiteral("SV[12] ")));

    // The page with its live state.
    zeltest::RunEventsFor(50);
    {
        const QImage image = form->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("LoadObjectEditor_Shader"))));
        // The green "OK" of the status label is drawn.
        QLabel* label = form->Label_EffectAction;
        const QRect area = label->rect().translated(label->mapTo(form, QPoint()));
        // Counts the pixels in which green clearly dominates, adding each true comparison as 1.
        // More than five are asked for and no exact number, since smoothed letter edges blend into
        // the background and depend on the font.
        int green = 0;
        for (int y = area.top(); y < area.bottom(); ++y)
            for (int x = area.left(); x < area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                green += c.green() > 90 && c.red() < 60 && c.blue() < 60;
            }
        EXPECT_GT(green, 5);
    }

    // Takes the status of the form as well as that of the command, so one expression checks both
    // stages. It returns a copy of the entry, not a reference into the status.
    auto entry = [](auto* Status, int J) { return Status->ShaderTrackAssignedToShaderVar[J]; };
    // The rows build on each other, because form and command stay the same throughout. The row
    // that types a bad width, for instance, expects the 512 which the row before it stored, so the
    // order must be kept when rows are added.
    const std::vector<TLoShaderEdit> edits = {
        {"Auto assign: the described variables, then the ones above the highest",
         [](auto* F) { F->SpeedButton_ShaderSubtrackAssignment_Auto->click(); },
         [&](auto* F) {
             // Twenty subtracks are filled. The first three take the described variables 3, 7 and
             // 12, and the rest count on from the highest: subtrack 3 gets 13, subtrack j gets 10
             // + j, and subtrack 19 ends at 29.
             const auto* s = &F->New_ShaderSetParametersStatus;
             return entry(s, 0).DestVarID == 3 && entry(s, 1).DestVarID == 7 && entry(s, 2).DestVarID == 12 &&
                    entry(s, 3).DestVarID == 13 && entry(s, 19).DestVarID == 29 &&
                    entry(s, 19).DestVarCalcType == svctAdd;
         },
         [&](auto* C) {
             const auto* s = &C->ShaderSetParametersStatus;
             return entry(s, 2).DestVarID == 12 && entry(s, 19).DestVarID == 29;
         }},
        {"a subtrack's variable and operation",
         [](auto* F) {
             auto& f = F->FShaderSubtrackAssignmentSingleTrackSettings_Frames[5];
             // The signal is emitted by hand because it is the one Qt sends for a choice made by
             // the user; changing the index from code does not send it.
             emit f.ComboBox_ShaderSubtrack_Type->activated(40);
             emit f.ComboBox_ShaderSubtrack_CalcType->activated(1);
         },
         [&](auto* F) {
             return entry(&F->New_ShaderSetParametersStatus, 5).DestVarID == 40 &&
                    entry(&F->New_ShaderSetParametersStatus, 5).DestVarCalcType == svctMultiplicate;
         },
         [&](auto* C) {
             return entry(&C->ShaderSetParametersStatus, 5).DestVarID == 40 &&
                    entry(&C->ShaderSetParametersStatus, 5).DestVarCalcType == svctMultiplicate;
         }},
        {"manual render target of 512 x 512 from the size list",
         [](auto* F) {
             // The size type is switched to manual first, since the size from the list belongs to
             // that type; the check wants both the type and 512 x 512.
             emit F->ComboBox_SRT_SizeType->activated(0);
             emit F->ComboBox_SRT_Size->activated(9);
         },
         [](auto* F) {
             return F->New_ShaderRendertargetData.SizeType == rttstManual &&
                    F->New_ShaderRendertargetData.SizeX == 512 && F->New_ShaderRendertargetData.SizeY == 512;
         },
         [](auto* C) { return C->FShaderRendertargetData.SizeX == 512 && C->FShaderRendertargetData.SizeY == 512; }},
        {"a render-target width that is no number keeps the width",
         [](auto* F) {
             // "12a" must be refused as a whole and not be read as 12, so the width stays at the
             // 512 of the row before. The height of 256 is a proper number and is taken, which
             // shows that the bad width does not stop the next field.
             F->MouseUpDownEdit_SRT_SizeX->setText(QStringLiteral("12a"));
             F->MouseUpDownEdit_SRT_SizeXYExit(F->MouseUpDownEdit_SRT_SizeX);
             F->MouseUpDownEdit_SRT_SizeY->setText(QStringLiteral("256"));
             F->MouseUpDownEdit_SRT_SizeXYExit(F->MouseUpDownEdit_SRT_SizeY);
         },
         [](auto* F) {
             return F->New_ShaderRendertargetData.SizeX == 512 && F->New_ShaderRendertargetData.SizeY == 256;
         },
         [](auto* C) { return C->FShaderRendertargetData.SizeX == 512 && C->FShaderRendertargetData.SizeY == 256; }},
        {"shadow map: 2D map and a format",
         [](auto* F) {
             F->CheckBox_ShaderlightShadowmap_2D->click();
             emit F->ComboBox_ShaderlightShadowmap_Format->activated(3);
         },
         [](auto* F) { return F->New_ShaderLightShadowMap_Load2DMap && F->New_ShaderLightShadowMap_Data.Format == 3; },
         [](auto* C) { return C->FShaderLightShadowMap_Load2DMap && C->FShaderLightShadowMap_Data.Format == 3; }},
        {"the technique that does not compile",
         [](auto* F) {
             // The index is set and the signal sent, as for a user's choice. The compile runs on
             // the manager's thread, so the error label appears some idle passes later; this is
             // why the loop below waits for the working copy and does not test it at once.
             F->ComboBox_ShaderTechniqueToUse->setCurrentIndex(1);
             emit F->ComboBox_ShaderTechniqueToUse->activated(1);
         },
         [](auto* F) {
             return F->New_ShaderTechnique == QStringLiteral("Broken") &&
                    F->Label_EffectAction->text() == QStringLiteral("ERROR: Compilation failed");
         },
         [](auto* C) { return C->FShaderTechniqueToUse == QStringLiteral("Broken"); }},
    };
    for (const TLoShaderEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        // The command must not hold the expected value yet. Otherwise the check after the transfer
        // would succeed even if the event did nothing.
        EXPECT_FALSE(edit.Command(command));
        edit.Event(form);
        // Edits that take effect at once pass on the first poll, and the change of technique needs
        // several. The idle pass comes before each test, because the label changes only when the
        // form has noticed the new result.
        EXPECT_TRUE(zeltest::WaitUntil([&] {
            idle();
            return edit.WorkingCopy(form);
        }));
        form->UpdateToProject();
        EXPECT_TRUE(edit.Command(command));
    }
    EXPECT_EQ(shaderTab(), QStringLiteral("Shader (ERROR)"));
    // Technique change asked for an automatic assignment: nothing is
    // described, so the subtracks take the variables 1 to 20.
    EXPECT_EQ(entry(&form->New_ShaderSetParametersStatus, 0).DestVarID, 1);
    // With no described variable, subtrack j takes variable j + 1, so the last of the twenty holds
    // 20. After the auto assignment at the start it held 29, so this value proves that the
    // assignment ran again.
    EXPECT_EQ(entry(&form->New_ShaderSetParametersStatus, 19).DestVarID, 20);

    // Two optimisation levels checked together are the level of both bits.
    QListWidget* flags = form->CheckListBox_Shader_CompilerFlags;
    auto flagItem = [flags](const char* Name) {
        return flags->findItems(QString::fromLatin1(Name), Qt::MatchExactly).value(0);
    };
    flagItem("D3DXSHADER_OPTIMIZATION_LEVEL0")->setCheckState(Qt::Checked);
    // The two levels are single bits, 16384 and 32768. Their sum 49152 is the value of level 2, so
    // after both clicks the list has to show that level alone as checked, although it was never
    // clicked itself.
    flagItem("D3DXSHADER_OPTIMIZATION_LEVEL3")->setCheckState(Qt::Checked);
    EXPECT_EQ(form->New_ShaderCompilerFlags, 49152u);
    // Goes through the whole list and demands that an item is checked exactly when it is level 2.
    // Both boxes clicked above must therefore be unchecked again.
    for (int i = 0; i < flags->count(); ++i)
        EXPECT_EQ(flags->item(i)->checkState() == Qt::Checked,
                  flags->item(i)->text() == QStringLiteral("D3DXSHADER_OPTIMIZATION_LEVEL2"))
            << flags->item(i)->text().toStdString();

    // A file that is not there.
    form->ComboBox_Shaderfile->setEditText(DataRoot.filePath(QStringLiteral("missing.zelfx")));
    // The name put into the edit line is taken over by the exit handler, and the display pass
    // after it works out the status. Both are called directly because the test neither moves the
    // focus nor waits for the idle time.
    form->ComboBox_ShaderfileExit();
    form->Alles_Anzeigen(form);
    EXPECT_EQ(form->Label_EffectAction->text(), QStringLiteral("ERROR"));
    EXPECT_EQ(shaderTab(), QStringLiteral("Shader (Error!)"));
    EXPECT_TRUE(form->Memo_EffectErrorMessage->toPlainText().endsWith(QStringLiteral("\n NOT FOUND!")));
    EXPECT_EQ(form->ComboBox_ShaderTechniqueToUse->count(), 0);

    // 3D-Stereo: the swapped eyes reach the command with the next transfer.
    pages->setCurrentWidget(form->TabSheet_Stereo3D);
    form->CheckBox_Stereo3D_SwapEye_Mask1->click();
    // The click has changed the working copy at most. The command may follow only with the
    // transfer below, and then for level 1 alone, not for level 0.
    EXPECT_FALSE(command->GetStereo3DSwappedEyes(1));
    zeltest::RunEventsFor(50);
    {
        const QImage image = form->grab().toImage();
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("LoadObjectEditor_3DStereo_Swapped"))));
        QCheckBox* box = form->CheckBox_Stereo3D_SwapEye_Mask1;
        const QRect area = box->rect().translated(box->mapTo(form, QPoint()));
        QSet<QRgb> colours;
        for (int y = area.top(); y < area.bottom(); ++y)
            for (int x = area.left(); x < area.right(); ++x) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
    }
    form->UpdateToProject();
    EXPECT_TRUE(command->GetStereo3DSwappedEyes(1));
    EXPECT_FALSE(command->GetStereo3DSwappedEyes(0));
    form->scButton_Cancel->click();
}

// One handler event on a page: the working copy after it, the command after
// the next transfer.
struct TLoHandlerEvent {
    const char* Name;
    // May be left empty; the command is then used as Add makes it.
    std::function<void(TMirevoObjectLoadObjectCommand*)> Setup;
    // Works on the open form as a user would. Event and WorkingCopy share no variables, so an
    // event that has to remember a value for the check stores it as a dynamic property of the
    // form.
    std::function<void(TForm_MirevoObjectLoadObjectCommandEditor*)> Event;
    std::function<bool(TForm_MirevoObjectLoadObjectCommandEditor*)> WorkingCopy;
    std::function<bool(TMirevoObjectLoadObjectCommand*)> Command;
};

// Text into an edit as the user types it, then its exit.
void LoTypeAndLeave(QLineEdit* Edit, const QString& Text) {
    // Setting the text from code does not send editingFinished, which the handlers wait for, so it
    // is sent here. The focus is not touched; handlers that ask for it need LoFocus first.
    Edit->setText(Text);
    emit Edit->editingFinished();
}

void LoChoose(QComboBox* Box, int Index) {
    // Setting the index shows the choice, and the signal reports it as the user's. Without the
    // signal the box would change and the handler for a choice would not run.
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

// The focus on Widget as a click gives it (its dialog the active window).
void LoFocus(QWidget* Widget) {
    // The focus can arrive only in the active window, so the dialog is activated first, and the
    // wait covers window systems that do this with a delay. A timeout is reported but does not end
    // the caller's test.
    QWidget* window = Widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    Widget->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(zeltest::WaitUntil([Widget] { return Widget->hasFocus(); }));
}

int LoPointSize(const QWidget* Widget) { return Widget->font().pointSize(); }

// Adds a known model type and the loop that runs a table of events, each on a command and a form
// of its own. A row can therefore not spoil the next one, unlike in the shader table, where the
// rows share a form.
class LoadObjectEditorHandlers : public LoadObjectEditorMainWindow {
protected:
    void SetUp() override {
        LoadObjectEditorMainWindow::SetUp();
        // Saved and replaced after the base SetUp. With .obj as the only model type, a name like
        // cube.txt is refused on the model page.
        SavedModelTypes = Model3DFileTypes;
        TFileTypeDescr model;
        model.Ending = QStringLiteral(".obj");
        model.Descr = QStringLiteral("Wavefront");
        Model3DFileTypes = {model};
    }
    void TearDown() override {
        Model3DFileTypes = SavedModelTypes;
        LoadObjectEditorMainWindow::TearDown();
    }
    // Each event on a command of its own, opened through the main window.
    void Run(const std::vector<TLoHandlerEvent>& Events) {
        int64_t start = 1 * LoSec;
        for (const TLoHandlerEvent& event : Events) {
            SCOPED_TRACE(event.Name);
            TMirevoObjectLoadObjectCommand* command = Add(3, start, event.Setup);
            start += 400 * LoSec;
            SelectOnly({command});
            TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
            // This ends Run and with it the rest of the table, since there is no form to go on
            // with. A failed ASSERT inside an event leaves just that event, and the checks after
            // it still run.
            ASSERT_NE(form, nullptr);
            event.Event(form);
            // Checked before the display pass, so the handler itself must have stored the value.
            // The command is checked after the transfer, which also proves that the display pass
            // in between did not put an old value back.
            EXPECT_TRUE(event.WorkingCopy(form));
            if (form->Needs_Alles_Anzeigen()) form->Alles_Anzeigen(form);
            form->UpdateToProject();
            EXPECT_TRUE(event.Command(command));
            form->scButton_OK->click();
        }
    }
    TFileTypeDescrArray SavedModelTypes;
};

TEST_F(LoadObjectEditorHandlers, BasicsAndTypePages) {
    const QString red = Red;
    // A set-parameters command on the edited address draws it into the
    // object four addresses on, whose image is a 1920 x 1080 render target.
    auto rtarget = [this](int Offset, bool TargetIsRendertarget) {
        // Returns a setup function. It captures the offset and the flag by value, because it is
        // called long after this outer call has returned.
        return [this, Offset, TargetIsRendertarget](TMirevoObjectLoadObjectCommand* C) {
            TCommandAccess access(M, true);
            auto* parameters = new TMirevoObjectSetParametersCommand(M);
            parameters->SetAddress(C->Address());
            parameters->SetStartZeit(C->StartZeit());
            parameters->SetDauer(C->Dauer());
            // The offset is relative to the edited object: 4 leads from track 3 to the target on
            // track 7. With 0, or with a target whose render-target flag is off, the button has to
            // fall back to the ratio 1.0000000.
            parameters->SetParametersStatus.Rendertarget_RelativeDevice = Offset;
            parameters->SetParametersStatus.Rendertarget_TextureLevel = 0;
            parameters->GetParentCommandList();
            auto* target = new TMirevoObjectLoadObjectCommand(M);
            target->SetAddress(C->Address() + 4);
            // The target covers the same time as the edited command, as do the set-parameters
            // above, so that all three hold at the position the form looks at.
            target->SetStartZeit(C->StartZeit());
            target->SetDauer(C->Dauer());
            target->Level(0)->RenderTarget = TargetIsRendertarget;
            target->Level(0)->ImageInfos.MaxWidth = 1920;
            target->Level(0)->ImageInfos.MaxHeight = 1080;
            target->GetParentCommandList();
        };
    };
    // 1920 / 1080 is 1.7777..., shown with seven decimals as 1.7777778. The command receives the
    // number through that text, hence the comparison with a tolerance of 0.00001.
    const float ratio = 1920.0f / 1080.0f;
    const std::vector<TLoHandlerEvent> events = {
        {"Touch from outside unchecks Touch from inside",
         {},
         [](auto* F) { F->CheckBox_mirevo_ScaleNewObjects_BIG->click(); },
         [](auto* F) { return !F->CheckBox_mirevo_ScaleNewObjects_SMALL->isChecked(); },
         [](auto* C) { return C->FImageTouchFromOutside; }},
        {"visibility: the hint names the choice",
         {},
         [](auto* F) { LoChoose(F->ComboBox_MultiheadVisibility, 2); },
         [](auto* F) {
             return F->New_MultiheadVisibility == 2 &&
                    F->ComboBox_MultiheadVisibility->toolTip() == F->ComboBox_MultiheadVisibility->itemText(2);
         },
         [](auto* C) { return C->FMultiheadVisibility == 2; }},
        {"RTarget: the render target's aspect ratio", rtarget(4, true),
         [](auto* F) { F->Button_ImageWorldAspectRatio_To_Rendertarget->click(); },
         [](auto* F) { return F->MouseUpDownEdit_ImageWorldAspectRatio->text() == QStringLiteral("1.7777778"); },
         [ratio](auto* C) { return std::fabs(C->ImageWorldAspectRatio() - ratio) < 1e-5f; }},
        {"RTarget: a target that is no render target gives the screen's", rtarget(4, false),
         [](auto* F) { F->Button_ImageWorldAspectRatio_To_Rendertarget->click(); },
         [](auto* F) { return F->MouseUpDownEdit_ImageWorldAspectRatio->text() == QStringLiteral("1.0000000"); },
         [](auto* C) { return C->ImageWorldAspectRatio() == 1.0f; }},
        {"RTarget: an offset of 0 gives the screen's", rtarget(0, true),
         [](auto* F) { F->Button_ImageWorldAspectRatio_To_Rendertarget->click(); },
         [](auto* F) { return F->MouseUpDownEdit_ImageWorldAspectRatio->text() == QStringLiteral("1.0000000"); },
         [](auto* C) { return C->ImageWorldAspectRatio() == 1.0f; }},
        {"a Z-image that is no image is replaced by the stored one", [red](auto* C) { C->SetZImageFile(red); },
         [](auto* F) { LoTypeAndLeave(F->Edit_ZImagefile, QStringLiteral("notes.txt")); },
         [red](auto* F) { return F->Edit_ZImagefile->text() == red && F->New_ZImageFileName == red; },
         [red](auto* C) { return C->ZImageFile() == red; }},
        {"an empty Z-image name is taken", [red](auto* C) { C->SetZImageFile(red); },
         [](auto* F) { LoTypeAndLeave(F->Edit_ZImagefile, QString()); },
         [](auto* F) { return F->New_ZImageFileName.isEmpty(); }, [](auto* C) { return C->ZImageFile().isEmpty(); }},
        {"text type: 2D Texture stays a 3D mesh", [](auto* C) { C->FLayoutType = mrvltText; },
         [](auto* F) { LoChoose(F->ComboBox_Text_Type, 0); }, [](auto* F) { return F->New_SurfaceFontType == 1; },
         [](auto* C) { return C->FSurfaceFontType == 1; }},
        {"line spacing with a comma keeps the value, with a point takes it",
         [](auto* C) { C->FLayoutType = mrvltText; },
         [](auto* F) {
             // The decimal separator is the point, whatever the desktop's language. "1,5" is
             // refused and leaves the line spacing at 1, while "1.5" is taken for the character
             // spacing right after it.
             LoTypeAndLeave(F->MouseUpDownEdit_Font_LineSpacing, QStringLiteral("1,5"));
             EXPECT_FLOAT_EQ(F->New_SurfaceFont_LineSpacing, 1.0f);
             LoTypeAndLeave(F->MouseUpDownEdit_Font_CharacterSpacing, QStringLiteral("1.5"));
         },
         [](auto* F) { return F->New_SurfaceFont_CharacterSpacing == 1.5f && F->New_SurfaceFont_LineSpacing == 1.0f; },
         [](auto* C) { return C->FSurfaceFont_CharacterSpacing == 1.5f; }},
        {"double click on the 3D depth sets the default",
         [](auto* C) {
             C->FLayoutType = mrvltText;
             // Three different depths keep the causes apart: 0.7 is stored, 0.3 is typed but never
             // confirmed, and 0.1 is the default the double click must set. Neither the old nor
             // the typed value could pass for the result.
             C->FSurfaceFont3DDepth = 0.7f;
         },
         [](auto* F) {
             F->MouseUpDownEdit_Text_3DDepth->setText(QStringLiteral("0.3"));
             QTest::mouseDClick(F->MouseUpDownEdit_Text_3DDepth, Qt::LeftButton);
         },
         [](auto* F) {
             return F->New_SurfaceFont3DDepth == 0.1f &&
                    F->MouseUpDownEdit_Text_3DDepth->text() == QStringLiteral("0.1000000");
         },
         [](auto* C) { return C->FSurfaceFont3DDepth == 0.1f; }},
        {"Full alphabet loads every character", [](auto* C) { C->FLayoutType = mrvltText; },
         [](auto* F) { F->CheckBox_Text_NOT_CharactersOnly->click(); },
         [](auto* F) { return !F->New_SurfaceFontCharactersOnly; },
         [](auto* C) { return !C->FSurfaceFontCharactersOnly; }},
        {"the content memo's + and - change only its display size",
         [](auto* C) {
             C->FLayoutType = mrvltText;
             C->FSurfaceFont_Text = QStringLiteral("Hello");
         },
         [](auto* F) {
             // Remembers the size the memo started with, which depends on the desktop's font. Two
             // steps up and one down must leave it one point larger, and the text itself must stay
             // the same.
             F->setProperty("memoPoints", LoPointSize(F->Memo_Text_Content));
             F->Button_Font_Content_Size_Plus->click();
             F->Button_Font_Content_Size_Plus->click();
             F->Button_Font_Content_Size_Minus->click();
         },
         [](auto* F) {
             return LoPointSize(F->Memo_Text_Content) == F->property("memoPoints").toInt() + 1 &&
                    F->New_SurfaceFont_Text == QStringLiteral("Hello");
         },
         [](auto* C) { return C->FSurfaceFont_Text == QStringLiteral("Hello"); }},
        {"the font's characters are listed by range; + and - size the list",
         [](auto* C) {
             C->FLayoutType = mrvltText;
             // value(0) gives an empty string when the system has no font family, where indexing
             // the list directly would be invalid.
             C->FSurfaceFontName = QFontDatabase::families().value(0);
         },
         [](auto* F) {
             // This first display pass lists the characters for the font. The marker text set
             // afterwards would be overwritten if the second pass, after a mere change of font
             // size, listed them again.
             F->Alles_Anzeigen(F);
             F->setProperty("memoPoints", LoPointSize(F->Memo_TextCharacters));
             F->Button_Font_Characters_Size_Plus->click();
             // Only a new font name lists the characters again.
             F->Memo_TextCharacters->setPlainText(QStringLiteral("kept"));
             F->SpinEdit_Text_FontSize->setValue(F->SpinEdit_Text_FontSize->value() + 4);
             F->Alles_Anzeigen(F);
         },
         [](auto* F) {
             return F->GroupBox_Text_Characters->title().startsWith(QStringLiteral("Font-characters: ")) &&
                    F->GroupBox_Text_Characters->title().endsWith(QStringLiteral(" ranges)")) &&
                    F->Memo_TextCharacters->toPlainText() == QStringLiteral("kept") &&
                    LoPointSize(F->Memo_TextCharacters) == F->property("memoPoints").toInt() + 1 &&
                    F->Memo_TextCharacters->font().family() == F->New_SurfaceFontName;
         },
         [](auto* C) { return !C->FSurfaceFontName.isEmpty(); }},
        {"a font of the font database", [](auto* C) { C->FLayoutType = mrvltText; },
         [](auto* F) {
             // Guards the index count() - 1 below against an empty list. The last entry is chosen
             // because it is unlikely to be the one shown already.
             ASSERT_GT(F->scFontComboBox_Font->count(), 0);
             LoChoose(F->scFontComboBox_Font, F->scFontComboBox_Font->count() - 1);
         },
         [](auto* F) {
             return F->New_SurfaceFontName == F->scFontComboBox_Font->itemText(F->scFontComboBox_Font->count() - 1);
         },
         [](auto* C) { return !C->FSurfaceFontName.isEmpty(); }},
    };
    Run(events);
}

TEST_F(LoadObjectEditorHandlers, ModelAndMeshPage) {
    // Neither model file is written to disk. The events on this page work with the names, and the
    // ending .obj is what makes a name acceptable.
    const QString model = DataRoot.filePath(QStringLiteral("cube.obj"));
    const QString blend = DataRoot.filePath(QStringLiteral("blend.obj"));
    // Base setup for the rows of this table. Rows that need more call it first and then add their
    // own values.
    auto asModel = [model](TMirevoObjectLoadObjectCommand* C) {
        C->FLayoutType = mrvlt3DModel;
        C->SetThreeDeeModelFile(model);
    };
    const std::vector<TLoHandlerEvent> events = {
        {"Orthogonalize from U clears its two rivals with one display request",
         [asModel](auto* C) {
             asModel(C);
             // Starts with three flags, 0x19 together. Flag 5 stands for 0x20; setting it has to
             // clear its rivals 0x8 and 0x10 and leave the unrelated 0x1 alone, which gives 0x21.
             C->FMesh_PostProcessing_Compute = 0x8 | 0x10 | 0x1;
         },
         [](auto* F) {
             // Opening the form may already have counted requests, so the counter starts anew. The
             // click changes three boxes, and exactly one display request must come out of it.
             F->MeshFlagDisplayRequests = 0;
             F->CheckBox_MeshPostProcessing_Flags[5]->click();
         },
         [](auto* F) {
             return F->New_Mesh_PostProcessing_Compute == (0x20u | 0x1u) && F->MeshFlagDisplayRequests == 1;
         },
         [](auto* C) { return C->FMesh_PostProcessing_Compute == (0x20u | 0x1u); }},
        {"Vertex cache clears Stripe reorder",
         [asModel](auto* C) {
             asModel(C);
             // The stored flag belongs to box 14 and the clicked one, 0x4000000, to box 13. The
             // two exclude each other, so the result is the new flag alone and not the sum
             // 0xC000000.
             C->FMesh_PostProcessing_Optimize = 0x8000000;
         },
         [](auto* F) { F->CheckBox_MeshPostProcessing_Flags[13]->click(); },
         [](auto* F) {
             return F->New_Mesh_PostProcessing_Optimize == 0x4000000u &&
                    !F->CheckBox_MeshPostProcessing_Flags[14]->isChecked();
         },
         [](auto* C) { return C->FMesh_PostProcessing_Optimize == 0x4000000u; }},
        {"a partial-edge threshold that is no number stores the default", asModel,
         [](auto* F) { LoTypeAndLeave(F->MouseUpDownEdit_PartialEdgeThreshold, QStringLiteral("abc")); },
         [](auto* F) { return F->New_Mesh_PostProcessing_PartialEdgeThreshold == -1.01f; },
         [](auto* C) { return C->FMesh_PostProcessing_PartialEdgeThreshold == -1.01f; }},
        {"double click on the adjacency epsilon sets 0",
         [asModel](auto* C) {
             asModel(C);
             C->FMesh_PostProcessing_AdjacencyEpsilon = 0.25f;
         },
         [](auto* F) {
             QTest::mouseDClick(F->MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon, Qt::LeftButton);
         },
         [](auto* F) {
             return F->New_Mesh_PostProcessing_AdjacencyEpsilon == 0.0f &&
                    F->MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon->text() ==
                        QStringLiteral("0.0000000");
         },
         [](auto* C) { return C->FMesh_PostProcessing_AdjacencyEpsilon == 0.0f; }},
        {"a model name of another type is replaced by the stored one", asModel,
         [](auto* F) { LoTypeAndLeave(F->Edit_3DModel_File, QStringLiteral("cube.txt")); },
         [model](auto* F) { return F->Edit_3DModel_File->text() == model && F->New_ThreeDeeModelFile == model; },
         [model](auto* C) { return C->ThreeDeeModelFile() == model; }},
        {"the ... of Blend model[0] sets the blend model, not the main model",
         [asModel](auto* C) {
             asModel(C);
             // Creates the one blend slot, index 0, which the clicked button fills.
             C->SetThreeDeeModelFile_Blend_Count(1);
         },
         [blend](auto* F) {
             // Stands in for the file dialog, which would wait for a user and block the test. It
             // hands the name back through its reference parameter and returns true for a
             // confirmed choice.
             F->BrowseFileHook = [blend](const QString&, QString& Name) {
                 Name = blend;
                 return true;
             };
             F->Button_Browse_3DModel_Blend_0->click();
         },
         [model, blend](auto* F) {
             return F->Edit_3DModel_Blend_0->text() == blend && F->New_ThreeDeeModelFile == model;
         },
         [model, blend](auto* C) {
             return C->ThreeDeeModelFile() == model && C->GetThreeDeeModelFile_Blend(0) == blend;
         }},
        {"the ... of File sets the main model", asModel,
         [blend](auto* F) {
             F->BrowseFileHook = [blend](const QString&, QString& Name) {
                 Name = blend;
                 return true;
             };
             F->Button_Browse_3DModel_File->click();
         },
         [blend](auto* F) { return F->New_ThreeDeeModelFile == blend; },
         [blend](auto* C) { return C->ThreeDeeModelFile() == blend; }},
        {"Tex[1] calculation and its coordinates", asModel,
         [](auto* F) {
             LoChoose(F->ComboBox_ThreeDeeModel_Options_TexCalctype[1], 2);
             F->CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[1]->click();
         },
         [](auto* F) { return F->New_ThreeDeeModelTexCalcOp[1] == 2 && F->New_ThreeDeeModelAutoCorrectTexCoords[1]; },
         [](auto* C) { return C->FThreeDeeModelTexCalcOp[1] == 2 && C->FThreeDeeModelAutoCorrectTexCoords[1]; }},
    };
    Run(events);
}

TEST_F(LoadObjectEditorHandlers, TexturePages) {
    // 5000 pixels wide, so that the source is larger than the limit of 3000 and its two
    // neighbouring steps. The height plays no part and is kept small.
    const QString wide = Png(QStringLiteral("wide.png"), Qt::blue, 5000, 8);
    const QString red = Red;
    auto rendertarget = [](TMirevoObjectLoadObjectCommand* C) {
        C->Level(0)->RenderTarget = true;
        C->Level(0)->RenderTarget_DefaultSize = true;
    };
    const std::vector<TLoHandlerEvent> events = {
        {"Video on a render target",
         [rendertarget](auto* C) {
             rendertarget(C);
             C->SetStreamVideo(true);
         },
         [](auto* F) { F->CheckBox_ImageIsVideo->click(); },
         [](auto* F) {
             // An image level is either a video or a render target, so the click on Video has to
             // clear the render target, and compression with it. The streaming switch lives in the
             // media data and not in the level, so it is checked there.
             const auto& l = F->New_ImageData[0];
             return l.VideoPlayback && !l.RenderTarget && !l.UseTextureCompression &&
                    F->New_StreamingMediaData->StreamVideo();
         },
         [](auto* C) { return C->ImageData()[0].VideoPlayback && !C->ImageData()[0].RenderTarget; }},
        {"Image - enhanced on a direct image changes only the direct flag",
         [red](auto* C) {
             C->SetImageFile(0, red);
             // The image starts as a direct one. Direct is a flag of its own beside video and
             // render target, and after the click on the enhanced image all three have to be off.
             C->SetImageDirect(0, true);
         },
         [](auto* F) { F->CheckBox_ImageIsImage->click(); },
         [](auto* F) {
             const auto& l = F->New_ImageData[0];
             return !l.ImageDirect && !l.VideoPlayback && !l.RenderTarget && F->CheckBox_ImageIsImage->isChecked();
         },
         [](auto* C) { return !C->ImageData()[0].ImageDirect; }},
        {"Screen size of a render target", rendertarget,
         [](auto* F) { F->CheckBox_ImageRendertarget_SizeOfBackbuffer->click(); },
         [](auto* F) {
             return F->New_ImageData[0].RenderTarget_BackbufferSize && !F->New_ImageData[0].RenderTarget_DefaultSize;
         },
         [](auto* C) {
             return C->ImageData()[0].RenderTarget_BackbufferSize && !C->ImageData()[0].RenderTarget_DefaultSize;
         }},
        {"Manual size of 1920 x 1080: one texture field", rendertarget,
         [](auto* F) {
             F->CheckBox_ImageRendertarget_ManualSize->click();
             // The sizes are set as text without leaving the fields, so the display pass and the
             // transfer have to read them from the controls. Even with texture field index 10,
             // whose tiles cover 1022 pixels, the label must say one field of 1 x 1, because a
             // render target is not cut into tiles.
             F->MouseUpDownEdit_ImageRendertarget_ManualSize_X->setText(QStringLiteral("1920"));
             F->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->setText(QStringLiteral("1080"));
             LoChoose(F->ComboBox_ImageTextureFieldSize, 10);
             F->Alles_Anzeigen(F);
         },
         [](auto* F) {
             return !F->New_ImageData[0].RenderTarget_DefaultSize && F->Label_NumTextureFields->text() == "1 1x1";
         },
         [](auto* C) {
             return !C->ImageData()[0].RenderTarget_DefaultSize && C->ImageData()[0].ImageTextureSizeX == 1920 &&
                    C->ImageData()[0].ImageTextureSizeY == 1080;
         }},
        {"max width stepped down and up by texture fields",
         [wide](auto* C) {
             C->SetImageFile(0, wide);
             // At index 10 a texture field is 1024 pixels, of which 1022 carry image. Stepping
             // goes to whole multiples: down from 3000 gives 2 x 1022 = 2044, and up from there
             // gives 3 x 1022 = 3066, still below the source width of 5000.
             C->FMaxImageWidth = 3000;
             C->Level(0)->ImageTextureSize_Index = 10;
         },
         [](auto* F) {
             F->SpinButton_MaxImageWidthDown->click();
             EXPECT_EQ(F->MouseUpDownEdit_MaxImageWidth->text(), QStringLiteral("2044"));
             F->SpinButton_MaxImageWidthUp->click();
         },
         [](auto* F) { return F->MouseUpDownEdit_MaxImageWidth->text() == QStringLiteral("3066"); },
         [](auto* C) { return C->FMaxImageWidth == 3066; }},
        {"max width stepped up beyond a smaller source: unlimited",
         [red](auto* C) {
             C->SetImageFile(0, red);
             // At index 4 a field of 16 pixels carries 14, so the multiple above 30 is 42. This is
             // wider than the 32 pixels of the source, where a limit has no effect any more, and
             // the value becomes 65535, which stands for unlimited.
             C->FMaxImageWidth = 30;
             C->Level(0)->ImageTextureSize_Index = 4;
         },
         [](auto* F) { F->SpinButton_MaxImageWidthUp->click(); },
         [](auto* F) { return F->MouseUpDownEdit_MaxImageWidth->text() == QStringLiteral("65535"); },
         [](auto* C) { return C->FMaxImageWidth == 65535; }},
        {"a max width above 65535 is cut",
         {},
         [](auto* F) {
             // One above the largest value allowed. Setting the text from code does not send
             // textEdited, so the signal follows by hand; the handler must cut both the stored
             // value and the text shown.
             F->MouseUpDownEdit_MaxImageWidth->setText(QStringLiteral("65536"));
             emit F->MouseUpDownEdit_MaxImageWidth->textEdited(QStringLiteral("65536"));
         },
         [](auto* F) { return F->MouseUpDownEdit_MaxImageWidth->text() == QStringLiteral("65535"); },
         [](auto* C) { return C->FMaxImageWidth == 65535; }},
        {"2 x 2 texture fields become 4 x 4",
         {},
         [](auto* F) { LoChoose(F->ComboBox_ImageTextureFieldSize, 1); },
         [](auto* F) {
             // A field loses two pixels in each direction to its border, so one of 2 x 2 would
             // have nothing left for the image, and 4 x 4 is the first that has. The command is
             // checked with "at least 2", because the transfer may raise the size further to limit
             // the number of tiles.
             return F->New_ImageData[0].ImageTextureSize_Index == 2 &&
                    F->ComboBox_ImageTextureFieldSize->currentIndex() == 2;
         },
         [](auto* C) { return C->ImageData()[0].ImageTextureSize_Index >= 2; }},
        {"a max width whose digits are deleted keeps the labels and the handler goes on",
         [red](auto* C) { C->SetImageFile(0, red); },
         [](auto* F) {
             // The first display pass fills the labels, and their text is kept for the comparison.
             // Then the digits are deleted: the pass that follows finds no number and must leave
             // the labels as they were. The spin box change after that proves that the handlers
             // still work, and the command keeps its width limit of 8160.
             F->Alles_Anzeigen(F);
             F->setProperty("labels", F->Label_ImageActualInfos->text());
             F->MouseUpDownEdit_MaxImageWidth->setText(QString());
             emit F->MouseUpDownEdit_MaxImageWidth->textEdited(QString());
             EXPECT_TRUE(F->Needs_Alles_Anzeigen());
             F->Alles_Anzeigen(F);
             F->SpinEdit_QuadersPerTexturefieldY->setValue(3);
             F->Alles_Anzeigen(F);
         },
         [](auto* F) {
             return !F->property("labels").toString().isEmpty() &&
                    F->Label_ImageActualInfos->text() == F->property("labels").toString() &&
                    F->Label_ImageMipmapCount->text() == QStringLiteral("OFF / No mipmaps");
         },
         [](auto* C) { return C->FMaxImageWidth == 8160 && C->NumSubQuadratsPerTextureY() == 3; }},
        {"the image information of 4000 x 3000 within 2048 x 2048",
         [this](auto* C) {
             // The larger side decides the scale: 2048 / 4000 = 0.512, and 3000 x 0.512 = 1536.
             // The label must therefore begin with (2048x1536), which keeps the 4:3 shape inside
             // the square limit.
             C->SetImageFile(0, Png(QStringLiteral("big.png"), Qt::white, 4000, 3000));
             C->FMaxImageWidth = 2048;
             C->FMaxImageHeight = 2048;
         },
         [](auto* F) { F->Alles_Anzeigen(F); },
         [](auto* F) { return F->Label_ImageActualInfos->text().startsWith(QStringLiteral("(2048x1536),")); },
         [](auto* C) { return C->FMaxImageWidth == 2048; }},
        {"Mask[2] as a render target",
         {},
         [](auto* F) {
             // The two masks share one set of controls, and the mask page in front decides which
             // record they edit. So the page has to be turned before the box is clicked, and the
             // check makes sure that Mask[1] stayed untouched.
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_2);
             F->CheckBox_MaskIsRendertarget->click();
         },
         [](auto* F) {
             return F->MaskStage == 2 && F->New_ImageData[2].RenderTarget && !F->New_ImageData[1].RenderTarget;
         },
         [](auto* C) { return C->ImageData()[2].RenderTarget && !C->ImageData()[1].RenderTarget; }},
        {"switching to the other mask level unchecks the mask boxes for all selected commands",
         {},
         [](auto* F) {
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             // The boxes tick "apply to all selected" for the mask being shown. As the same boxes
             // serve both masks, a tick left over from Mask[1] would spread values of Mask[2] that
             // the user never meant to spread, so the change of page has to clear them.
             F->CheckBox_Selected_MaskFile->setChecked(true);
             F->CheckBox_Selected_MaskTexture->setChecked(true);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_2);
         },
         [](auto* F) {
             return F->MaskStage == 2 && F->Panel_LoadImage_MaskData->parentWidget() == F->TabSheet_LoadImage_Mask_2 &&
                    !F->CheckBox_Selected_MaskFile->isChecked() && !F->CheckBox_Selected_MaskTexture->isChecked();
         },
         [](auto* C) { return C->ImageData()[2].ImageInfos.RGBFileName.isEmpty(); }},
        {"a mask file of 1024 x 512 browsed for Mask[1]",
         {},
         [this](auto* F) {
             const QString mask = Png(QStringLiteral("mask.png"), Qt::gray, 1024, 512);
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             // The hook answers in place of the file dialog. The image behind the name is 1024 x
             // 512, so after the choice the original aspect ratio must be 2.0, which requires that
             // the file was really looked at.
             F->BrowseFileHook = [mask](const QString&, QString& Name) {
                 Name = mask;
                 return true;
             };
             F->Button_BrowseMaskFile->click();
         },
         [](auto* F) {
             return F->New_ImageData[1].ImageInfos.RGBFileName.endsWith(QStringLiteral("mask.png")) &&
                    F->Mask_OriginalAspectRatio == 2.0f;
         },
         [](auto* C) { return C->ImageData()[1].ImageInfos.RGBFileName.endsWith(QStringLiteral("mask.png")); }},
        {"Mask[2] with a user-defined aspect ratio",
         {},
         [](auto* F) {
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_2);
             F->RadioGroup_MaskAspectRatio_Items->button(4)->click();
             // The edit for the ratio is enabled by the display pass, not by the click on the
             // user-defined entry, so the pass has to run before the edit is tested and filled.
             F->Alles_Anzeigen(F);
             EXPECT_TRUE(F->MouseUpDownEdit_MaskAspectRatio->isEnabled());
             F->MouseUpDownEdit_MaskAspectRatio->setText(QStringLiteral("2.5"));
             emit F->MouseUpDownEdit_MaskAspectRatio->textEdited(QStringLiteral("2.5"));
         },
         [](auto* F) {
             const auto& m = F->New_ImageData[2];
             return m.ImageAspectRatioType == 4 && m.ImageAspectRatio == 2.5f &&
                    F->New_ImageData[1].ImageAspectRatioType == 0;
         },
         [](auto* C) {
             return C->ImageData()[2].ImageAspectRatioType == 4 && C->ImageData()[2].ImageAspectRatio == 2.5f &&
                    C->ImageData()[1].ImageAspectRatioType == 0;
         }},
        {"a mask aspect ratio that does not read stores 1", [](auto* C) { C->Level(1)->ImageAspectRatio = 3.0f; },
         [](auto* F) {
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             // Text that is no number stores 1 here. This differs from the width and height
             // fields, which keep their old value; the level starts at 3.0 so that the two rules
             // cannot be mistaken for each other.
             F->MouseUpDownEdit_MaskAspectRatio->setText(QStringLiteral("wide"));
             emit F->MouseUpDownEdit_MaskAspectRatio->textEdited(QStringLiteral("wide"));
         },
         [](auto* F) { return F->New_ImageData[1].ImageAspectRatio == 1.0f; },
         [](auto* C) { return C->ImageData()[1].ImageAspectRatio == 1.0f; }},
        {"Mask[1] takes its texture from the object two addresses on",
         {},
         [](auto* F) {
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             // The spin box gets the focus before its value changes, as it would under a user's
             // hand. The next row shows why: an address set while the focus is elsewhere is taken
             // for the form's own filling of the control and is not stored.
             LoFocus(F->SpinEdit_MaskTex_FromAnotherObject_Address);
             F->SpinEdit_MaskTex_FromAnotherObject_Address->setValue(2);
             LoFocus(F->SpinEdit_MaskTex_FromAnotherObject_TextureLevel);
             F->SpinEdit_MaskTex_FromAnotherObject_TextureLevel->setValue(1);
         },
         [](auto* F) {
             const auto& m = F->New_ImageData[1];
             // The address is relative to the edited object, and the label shows the sum: the
             // command is on track 3, so an offset of 2 reads "track[5]". The level is the one
             // chosen in the second spin box. The image's own record must stay at 0.
             return m.TextureFromAnotherObject_Address == 2 && m.TextureFromAnotherObject_TextureLevel == 1 &&
                    F->Label_MaskTex_FromAnotherObject->text() == QStringLiteral("= track[5].Tex[1] Mask") &&
                    F->New_ImageData[0].TextureFromAnotherObject_Address == 0;
         },
         [](auto* C) {
             return C->ImageData()[1].TextureFromAnotherObject_Address == 2 &&
                    C->ImageData()[1].TextureFromAnotherObject_TextureLevel == 1 &&
                    C->ImageData()[2].TextureFromAnotherObject_Address == 0;
         }},
        {"an image address set without the focus (as a display pass sets it) stores nothing",
         [](auto* C) { C->Level(0)->TextureFromAnotherObject_Address = -1; },
         [](auto* F) {
             // Moves the focus away from the spin box, so that the change to 4 looks like one made
             // by a display pass. The stored -1 has to survive in the working copy and, after the
             // transfer, in the command.
             F->PageControl_Editor->setFocus();
             F->SpinEdit_ImageTex_FromAnotherObject_Address->setValue(4);
         },
         [](auto* F) { return F->New_ImageData[0].TextureFromAnotherObject_Address == -1; },
         [](auto* C) { return C->ImageData()[0].TextureFromAnotherObject_Address == -1; }},
        {"the image's texture from the object before",
         {},
         [](auto* F) {
             LoFocus(F->SpinEdit_ImageTex_FromAnotherObject_Address);
             F->SpinEdit_ImageTex_FromAnotherObject_Address->setValue(-1);
         },
         [](auto* F) {
             // The same sum with a negative offset: 3 - 1 gives track[2].
             return F->New_ImageData[0].TextureFromAnotherObject_Address == -1 &&
                    F->Label_ImageTex_FromAnotherObject->text() == QStringLiteral("= track[2].Tex[0] Image");
         },
         [](auto* C) { return C->ImageData()[0].TextureFromAnotherObject_Address == -1; }},
        {"a mask width that is no number keeps the width", [](auto* C) { C->Level(1)->ImageTextureSizeX = 64; },
         [](auto* F) {
             F->PageControl_Editor->setCurrentWidget(F->TabSheet_Textures);
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             // "6x4" begins with a digit but is no number, and it must not be read as 6. The
             // stored 64 stays, and the height entered next is taken.
             LoTypeAndLeave(F->MouseUpDownEdit_MaskSize_X, QStringLiteral("6x4"));
             EXPECT_EQ(F->New_ImageData[1].ImageTextureSizeX, 64);
             LoTypeAndLeave(F->MouseUpDownEdit_MaskSize_Y, QStringLiteral("32"));
         },
         [](auto* F) {
             return F->New_ImageData[1].ImageTextureSizeX == 64 && F->New_ImageData[1].ImageTextureSizeY == 32;
         },
         [](auto* C) { return C->ImageData()[1].ImageTextureSizeY == 32; }},
    };
    Run(events);
}

// One edit of the working copy or a control, and what the pass must do.
struct TLoEdit {
    const char* Name;
    // Either changes the working copy directly, as a handler would leave it, or sets controls that
    // are read during the transfer itself.
    std::function<void(TForm_MirevoObjectLoadObjectCommandEditor*)> Edit;
    // What the edited and the other selected command hold afterwards.
    std::function<bool(TMirevoObjectLoadObjectCommand*)> Changed;
    // Tells whether Changed must also hold for the second selected command. It has to be false
    // unless the row ticks the box for all selected commands, which makes each row without a tick
    // a test that nothing leaks.
    bool OtherChanged;
    // Only has to be contained in the step's text, so rows may name just the start, as in
    // "Preload[".
    const char* UndoText;
    // Restarted and DeviceUpdated describe the recorded decision for the edited command. Rows that
    // change playback alone expect a restart without a device update, and the others a device
    // update without a restart.
    bool Restarted;
    bool DeviceUpdated;
};

// For each row, two equal commands on tracks 3 and 7 are selected and the first one is edited. One
// pass must change the right commands, leave an undo step with the right text and record the right
// decision, and a second pass must find nothing to do.
TEST_F(LoadObjectEditorMainWindow, EditsReachTheTickedCommandsWithUndoTextsAndReloadDecisions) {
    const QString green = Green;
    const QString red = Red;
    const std::vector<TLoEdit> edits = {
        {"image file, edited only", [green](auto* F) { F->New_ImageData[0].ImageInfos.RGBFileName = green; },
         [green](auto* C) { return C->GetImageFile(0) == green; }, false, "Image-Source[green.png]", false, true},
        {"image file, box ticked",
         [green](auto* F) {
             F->New_ImageData[0].ImageInfos.RGBFileName = green;
             F->CheckBox_Selected_ImageFile->setChecked(true);
         },
         [green](auto* C) { return C->GetImageFile(0) == green; }, true, "Image-Source[green.png] [+1 selected]", false,
         true},
        {"loop count: restart, no device update", [](auto* F) { F->New_StreamingMediaData->FLoop_NumLoops = 3; },
         [](auto* C) { return C->StreamingMediaDataObject()->FLoop_NumLoops == 3; }, false,
         "streamingMEDIA-Playback[..]", true, false},
        {"loop count with a source due for a probe: the probe drops the restart",
         [](auto* F) {
             // Marks the source of the command itself, not of the working copy, as due for a
             // probe. The same kind of edit as in the row before must now end in a device update
             // and no restart, because the pending probe takes precedence.
             F->LoadObjectCommand()->StreamingMediaDataObject()->MediaInformator()->SetNeedsUpdateData(true);
             F->New_StreamingMediaData->FLoop_NumLoops = 4;
         },
         [](auto* C) { return C->StreamingMediaDataObject()->FLoop_NumLoops == 4; }, false,
         "streamingMEDIA-Playback[..]", false, true},
        {"text content and layout",
         [](auto* F) {
             F->New_LayoutType = mrvltText;
             F->New_SurfaceFont_Text = QStringLiteral("Abc");
         },
         [](auto* C) { return C->FLayoutType == mrvltText && C->FSurfaceFont_Text == QStringLiteral("Abc"); }, false,
         "Type[2]", false, true},
        {"preload of 400 s keeps its 64 bits", [](auto* F) { F->New_PreloadTime = 400 * LoSec; },
         [](auto* C) { return C->PreloadTime() == 400 * LoSec; }, false, "Preload[", false, true},
        {"a max width that is no integer is kept; the pass goes on",
         [](auto* F) {
             // Two edits in one pass: the width text cannot be read, so the command keeps 8160,
             // and the sub-quads after it must still be written. If the bad number ended the pass
             // early, the 7 would never arrive.
             F->MouseUpDownEdit_MaxImageWidth->setText(QStringLiteral("abc"));
             F->SpinEdit_QuadersPerTexturefieldX->setValue(7);
         },
         [](auto* C) { return C->FMaxImageWidth == 8160 && C->NumSubQuadratsPerTextureX() == 7; }, false,
         "SubQuadersPerTextureX[7]", false, true},
        {"a render-target size that is no integer is kept",
         [](auto* F) {
             F->New_ImageData[0].RenderTarget = true;
             // The render-target switch is a valid change and must be written, while the size text
             // is refused. The command's width stays at the 0 it had and does not become 12.
             F->MouseUpDownEdit_ImageRendertarget_ManualSize_X->setText(QStringLiteral("12x"));
         },
         [](auto* C) { return C->ImageData()[0].RenderTarget && C->ImageData()[0].ImageTextureSizeX == 0; }, false,
         "Image-Type[Image-(direct/enhanced), Video or Rendertarget]", false, true},
        {"shader mask description through its frame",
         [](auto* F) { F->New_ShaderMasks[0].Description = QStringLiteral("glow"); },
         [](auto* C) { return C->GetShaderMasksPTR(0)->Description == QStringLiteral("glow"); }, false,
         "Mask[3.Description[glow]", false, true},
        {"shader mask description, the frame's box ticked",
         [](auto* F) {
             F->New_ShaderMasks[0].Description = QStringLiteral("halo");
             F->ShaderMaskEditorFrames[0]->CheckBox_Selected_Mask_NameDescription->setChecked(true);
         },
         [](auto* C) { return C->GetShaderMasksPTR(0)->Description == QStringLiteral("halo"); }, true,
         "Mask[3.Description[halo] [+1 selected]", false, true},
        {"Mask[1] texture from another object, absolute: both point at object 5",
         [](auto* F) {
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             F->SpinEdit_MaskTex_FromAnotherObject_Address->setValue(2);
             // Absolute means the same target for both commands. The edited one on track 3 stores
             // an offset of 2 and points at 5; the other on track 7 has to store -2 to reach the
             // same object, so the offsets differ while the sums agree.
             F->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->click();
         },
         [](auto* C) {
             return C->Address() + C->ImageData()[1].TextureFromAnotherObject_Address == 5 &&
                    C->ImageData()[2].TextureFromAnotherObject_Address == 0;
         },
         true, "Mask[1].Texture from another Object: Address-Abs[2][0] [+1 selected]", false, true},
        {"Mask[2] texture from another object, relative: both two objects on",
         [](auto* F) {
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_2);
             F->SpinEdit_MaskTex_FromAnotherObject_Address->setValue(2);
             // The absolute box is ticked first so that the relative one has something to clear.
             // Relative copies the offset itself: both store 2, and the commands on tracks 3 and 7
             // point at 5 and 9.
             F->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->click();
             // The relative box clears the absolute one.
             F->CheckBox_Selected_MaskTex_FromAnotherObject_Relative->click();
             EXPECT_FALSE(F->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->isChecked());
         },
         [](auto* C) {
             return C->ImageData()[2].TextureFromAnotherObject_Address == 2 &&
                    C->ImageData()[1].TextureFromAnotherObject_Address == 0;
         },
         true, "Mask[2].Texture from another Object: Address-Rel[2][0] [+1 selected]", false, true},
        {"Mask[2] aspect ratio, box ticked",
         [](auto* F) {
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_2);
             // Mask[2] is brought to the front before its record is changed, because the box for
             // all selected commands belongs to the mask being shown.
             F->New_ImageData[2].ImageAspectRatioType = 3;
             F->CheckBox_Selected_MaskAspectRatio->setChecked(true);
         },
         [](auto* C) { return C->ImageData()[2].ImageAspectRatioType == 3; }, true,
         "Mask[2].AspectratioType[..] [+1 selected]", false, true},
        {"heads list, box ticked",
         [](auto* F) {
             F->New_HeadsToLoadList = QStringLiteral("1,2");
             F->CheckBox_Selected_HeadsToLoadList->setChecked(true);
         },
         [](auto* C) { return C->LoadOnHeadsString() == QStringLiteral("1,2"); }, true,
         "LoadOnHeads[1,2] [+1 selected]", false, true},
        {"a long text URL is shown by its first seven characters",
         [](auto* F) { F->New_SurfaceFont_TextSourceFileNameURL = QStringLiteral("http://host/text.xml"); },
         [](auto* C) { return C->FSurfaceFont_TextSourceFileNameURL == QStringLiteral("http://host/text.xml"); }, false,
         "Font.File/URL[http://...]", false, true},
        {"mesh processing as one group", [](auto* F) { F->New_Mesh_PostProcessing_LengthFactor = 2.5f; },
         [](auto* C) { return C->FMesh_PostProcessing_LengthFactor == 2.5f; }, false, "3D-Mesh.Processing[..]", false,
         true},
        {"shader mask count", [](auto* F) { F->New_ShaderMaskCount = 2; },
         [](auto* C) { return C->ShaderMaskCount() == 2; }, false, "Shader.MaskCount[2]", false, true},
        {"shader mask file, the frame's box ticked",
         [green](auto* F) {
             F->New_ShaderMasks[0].ImageInfos.RGBFileName = green;
             F->ShaderMaskEditorFrames[0]->CheckBox_Selected_Mask_Filename->setChecked(true);
         },
         [green](auto* C) { return C->GetShaderMasksPTR(0)->ImageInfos.RGBFileName == green; }, true,
         "Mask[3].Filename[green.png] [+1 selected]", false, true},
        {"Mask[1] mipmaps show their count",
         [](auto* F) {
             F->PageControl_Textures->setCurrentWidget(F->TabSheet_LoadImage_Mask_1);
             F->New_ImageData[1].ImageMipmapCount = 4;
         },
         [](auto* C) { return C->ImageData()[1].ImageMipmapCount == 4; }, false, "Mask[1].Mipmaps[4]", false, true},
        {"playback rate", [](auto* F) { F->New_StreamingMediaData->SetPlaybackRate(2.0); },
         [](auto* C) { return C->StreamingMediaDataObject()->PlaybackRate() == 2.0; }, false, "PlaybackRate[2.0000000]",
         false, true},
        {"media file differing only in letter case",
         [red](auto* F) { F->New_StreamingMediaData->SetSourceName(DataRoot_RedUpper(red)); },
         [red](auto* C) { return C->StreamingMediaDataObject()->SourceName() == DataRoot_RedUpper(red); }, false,
         "SourceName, Index[RED.png, ", true, false},
    };
    // The upper-case twin is a file of its own.
    ASSERT_TRUE(QFile::copy(red, DataRoot_RedUpper(red)));
    // Room for one undo step per edit.
    Project->UndoManager()->SetMaxUndo(100);
    int64_t start = 1 * LoSec;
    for (const TLoEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        // Gives both commands the same start, so that a difference found later comes from the
        // edit. The probe at its end matters for the rows about playback: a source still waiting
        // for its first probe would turn the expected restart into a device update.
        auto setup = [red](TMirevoObjectLoadObjectCommand* C) {
            C->SetImageFile(0, red);
            C->SetShaderMaskCount(1);
            C->StreamingMediaDataObject()->SetSourceName(red);
            // Probed once, as a loaded command is.
            C->StreamingMediaDataObject()->CheckForUpdate();
        };
        // Both start at the same time on their two tracks. Each row moves on by 500 seconds, more
        // than the 400-second preload that one of the rows sets.
        TMirevoObjectLoadObjectCommand* edited = Add(3, start, setup);
        TMirevoObjectLoadObjectCommand* other = Add(7, start, setup);
        start += 500 * LoSec;
        SelectOnly({edited, other});
        TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(edited);
        ASSERT_NE(form, nullptr);
        // Opening through the menu must have kept both commands selected. With one command the
        // rows that tick a box would have nothing to spread to.
        ASSERT_EQ(M->SelectedCommandsCount(), 2);
        Editor()->WriteBackDecisions.clear();
        const int undoBefore = Project->UndoManager()->UndoCount();
        edit.Edit(form);
        // The pass is started by hand, so the undo count, the step text and the decision below
        // belong to this one transfer.
        form->UpdateToProject();
        EXPECT_TRUE(edit.Changed(edited));
        EXPECT_EQ(edit.Changed(other), edit.OtherChanged);
        EXPECT_GT(Project->UndoManager()->UndoCount(), undoBefore);
        const QStringList texts = StepTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().contains(QString::fromLatin1(edit.UndoText))) << texts.last().toStdString();
        ASSERT_FALSE(Editor()->WriteBackDecisions.empty());
        // The first entry is the edited command's own. Where a box was ticked, entries for other
        // commands may follow, and they are not looked at.
        const TLoadObjectWriteBackDecision& decision = Editor()->WriteBackDecisions.front();
        EXPECT_EQ(decision.Command, edited);
        EXPECT_TRUE(decision.Reloaded);
        EXPECT_EQ(decision.Restarted, edit.Restarted);
        EXPECT_EQ(decision.DeviceUpdated, edit.DeviceUpdated);
        // A second pass finds nothing left to write.
        Editor()->WriteBackDecisions.clear();
        // After the first pass the form and the command must agree, including the rows where a
        // text could not be read. A value that changed on its way through the controls would be
        // written again here, and again on each later pass.
        form->UpdateToProject();
        EXPECT_TRUE(Editor()->WriteBackDecisions.empty());
        form->scButton_OK->click();
    }
}

// Follows the mask frames through their life: the count adds and removes them, their handlers edit
// the record they are tied to, filling the form does not count as editing, and a frame without a
// record leaves everything alone.
TEST_F(LoadObjectEditorMainWindow, ShaderMaskFramesFollowTheCountAndEditTheirRecord) {
    TMirevoObjectLoadObjectCommand* command = Add(3, 1 * LoSec, [](TMirevoObjectLoadObjectCommand* C) {
        C->SetShaderMaskCount(1);
        C->GetShaderMasksPTR(0)->RenderTarget = true;
    });
    SelectOnly({command});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
    ASSERT_NE(form, nullptr);

    // Raising the count adds a fresh mask on its own tab; lowering removes the last.
    form->SpinEdit_ShaderMasksCount->setValue(3);
    // Three fixed tabs and three masks make six. The working copy grows at once, before any
    // transfer, and the command still has its single mask.
    ASSERT_EQ(form->PageControl_Textures->count(), 6);
    ASSERT_EQ(form->New_ShaderMasks.size(), 3u);
    // Starts at 1 because record 0 came from the command and keeps its render-target flag, which
    // is checked after the loop.
    for (size_t i = 1; i < 3; ++i) {
        const auto& fresh = form->New_ShaderMasks[i];
        EXPECT_FLOAT_EQ(fresh.ImageAspectRatio, 1.0f);
        EXPECT_EQ(fresh.ImageMipmapCount, 1);
        EXPECT_EQ(fresh.ImageInfos.Format, 87u);
        EXPECT_TRUE(fresh.ImageInfos.RGBFileName.isEmpty());
        // A frame points straight at its record in the form's list. Adding masks can move the
        // records in memory, so the frames have to be tied anew whenever the count changes; a
        // stale pointer would show up here.
        EXPECT_EQ(form->ShaderMaskEditorFrames[i]->Assigned_ShaderMask_ImageData(), &form->New_ShaderMasks[i]);
    }
    EXPECT_TRUE(form->New_ShaderMasks[0].RenderTarget);
    form->SpinEdit_ShaderMasksCount->setValue(2);
    EXPECT_EQ(form->PageControl_Textures->count(), 5);
    EXPECT_EQ(form->ShaderMaskEditorFrames.size(), 2u);

    // "Video" on a render target leaves a video only; a width that is no
    // number keeps the width.
    TFrame_SingleShaderMaskEditor* frame = form->ShaderMaskEditorFrames[0];
    // Calls the handler directly, without a click. A mask is either video or render target, so
    // switching video on has to clear the flag the setup gave it.
    frame->CheckBox_MaskfileIsVideoClick();
    EXPECT_TRUE(form->New_ShaderMasks[0].VideoPlayback);
    EXPECT_FALSE(form->New_ShaderMasks[0].RenderTarget);
    form->New_ShaderMasks[0].ImageTextureSizeX = 64;
    // The known width of 64 was put into the record first, so a refused text can be told from one
    // stored as 0. The same field then takes 128, which shows that the refusal leaves nothing
    // behind.
    frame->MouseUpDownEdit_MaskSize_X->setText(QStringLiteral("abc"));
    frame->MouseUpDownEdit_MaskSize_XExit();
    EXPECT_EQ(form->New_ShaderMasks[0].ImageTextureSizeX, 64);
    frame->MouseUpDownEdit_MaskSize_X->setText(QStringLiteral("128"));
    frame->MouseUpDownEdit_MaskSize_XExit();
    EXPECT_EQ(form->New_ShaderMasks[0].ImageTextureSizeX, 128);

    // While the form fills its controls, the frame stores nothing.
    LoadObjectFormUpdating_Change(true);
    // Runs while the form counts as being filled, so the handler must return without storing. The
    // render-target flag therefore stays false, and the video chosen before stays on.
    frame->CheckBox_MaskIsRendertargetClick();
    // Ends the state begun just above. Each true needs its false, because handlers ignore the user
    // for as long as the form counts as being filled.
    LoadObjectFormUpdating_Change(false);
    EXPECT_FALSE(form->New_ShaderMasks[0].RenderTarget);

    // The count and the mask type reach the command with one pass.
    form->UpdateToProject();
    EXPECT_EQ(command->ShaderMaskCount(), 2);
    EXPECT_TRUE(command->GetShaderMasksPTR(0)->VideoPlayback);
    EXPECT_EQ(command->GetShaderMasksPTR(0)->ImageTextureSizeX, 128);
    form->scButton_OK->click();

    // A frame without a record logs its name and changes nothing.
    zeltest::LogCapture log;
    // Built on its own, outside any form, so no record was ever assigned to it. The name given
    // next is how the log line can be recognised as coming from this frame.
    TFrame_SingleShaderMaskEditor lone;
    lone.setObjectName(QStringLiteral("Frame_Lone"));
    lone.CheckBox_MaskfileIsVideoClick();
    bool logged = false;
    // Collects over all captured lines, so other messages before or after the expected one do no
    // harm.
    for (const QString& line : zeltest::LogCapture::Texts())
        logged |= line.contains(QStringLiteral("Frame_Lone.Check_Assigned_ShaderMask_ImageData FAILED"));
    EXPECT_TRUE(logged);
}

// Two commands with different layouts are opened one after the other. The pages last shown must
// return for the second one, but the layout page must follow the command, and only a click on its
// tab may change the layout.
TEST_F(LoadObjectEditorMainWindow, PagesAreRememberedAndShowingAPageNeverPicksTheLayout) {
    TMirevoObjectLoadObjectCommand* text =
        Add(3, 1 * LoSec, [](TMirevoObjectLoadObjectCommand* C) { C->FLayoutType = mrvltText; });
    TMirevoObjectLoadObjectCommand* image = Add(7, 1 * LoSec);
    SelectOnly({text});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(text);
    ASSERT_NE(form, nullptr);
    // Leaves the form on the second mask. These two settings are the ones expected again when the
    // other command is opened further down.
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_Textures);
    form->PageControl_Textures->setCurrentWidget(form->TabSheet_LoadImage_Mask_2);
    EXPECT_EQ(form->MaskStage, 2);
    // Another page shown by code (as the page memory does) is no choice of layout.
    form->PageControl_LayoutType->setCurrentWidget(form->TabSheet_Form_3DModel);
    // Changing the page from code sends currentChanged but not tabBarClicked. A form that took the
    // first signal for a choice would now hold the 3D model layout and write it on OK.
    EXPECT_EQ(form->New_LayoutType, mrvltText);
    form->scButton_OK->click();
    EXPECT_EQ(text->FLayoutType, mrvltText);

    // The editor is opened for the other command. The remembered outer pages belong to the editor,
    // while the layout page has to be the image page again, since this command has that layout,
    // whatever was shown last.
    SelectOnly({image});
    form = EditFromMenu(image);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PageControl_Editor->currentWidget(), form->TabSheet_Textures);
    EXPECT_EQ(form->PageControl_Textures->currentWidget(), form->TabSheet_LoadImage_Mask_2);
    EXPECT_EQ(form->PageControl_LayoutType->currentWidget(), form->TabSheet_Form_Image);
    // The user's click on a layout page picks that layout.
    emit form->PageControl_LayoutType->tabBarClicked(
        form->PageControl_LayoutType->indexOf(form->TabSheet_Form_3DModel));
    EXPECT_EQ(form->New_LayoutType, mrvlt3DModel);
    form->scButton_OK->click();
    EXPECT_EQ(image->FLayoutType, mrvlt3DModel);
    // The first command must have kept its text layout, although the form that edited it now
    // belongs to another command and another layout was chosen there.
    EXPECT_EQ(text->FLayoutType, mrvltText);
}

}  // namespace

// Places the mouse over the two parts of a box in turn and gives it the focus. The button part
// must arm nothing; the text part must arm the box, and the idle pass opens the list once the
// delay is over.
TEST_F(LoadObjectEditorMainWindow, ShaderBoxesOpenTheirListAMomentAfterTheMouseEntersTheirText) {
    TMirevoObjectLoadObjectCommand* command = Add(3, 1 * LoSec);
    SelectOnly({command});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
    ASSERT_NE(form, nullptr);
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_ShaderRendering);
    for (QComboBox* box : {form->ComboBox_Shaderfile, form->ComboBox_ShaderTechniqueToUse}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // An empty combo box opens no list, so one entry is added where the box has none.
        if (box->count() == 0) box->addItem(QStringLiteral("Item"));
        // The height serves as a measure for the square drop-down button at the right end: half a
        // height in from the edge lies in the middle of it, and four pixels from the left lies on
        // the text.
        const int h = box->height();
        // Entered with the mouse on the drop-down button: the box opens its
        // list by itself, nothing is armed.
        LoFocus(form->PageControl_Editor);
        QCursor::setPos(box->mapToGlobal(QPoint(box->width() - h / 2, h / 2)));
        // The mouse is in place before the focus arrives, since the form decides from its position
        // whether to arm. The focus was moved to the page control first, because a box that
        // already has it would receive no new event.
        LoFocus(box);
        EXPECT_EQ(form->FNeedsToDropDownComboBox, nullptr);
        // On the text part: the list opens about 200 ms later.
        LoFocus(form->PageControl_Editor);
        QCursor::setPos(box->mapToGlobal(QPoint(4, h / 2)));
        LoFocus(box);
        EXPECT_EQ(form->FNeedsToDropDownComboBox, box);
        const int64_t armed = GlobalGetTickCount();
        // With the time of arming the delay cannot be over yet, so the list has to stay closed.
        form->IdleAction(form, armed);
        EXPECT_FALSE(box->view()->isVisible());
        ASSERT_TRUE(zeltest::WaitUntil([&] {
            // (Without a shader manager the display pass empties the lists;
            // an empty list has nothing to open.)
            if (box->count() == 0) box->addItem(QStringLiteral("Item"));
            form->IdleAction(form, GlobalGetTickCount());
            return box->view()->isVisible();
        }));
        // The delay is about 200 ms. Ten less are allowed, because the box was armed slightly
        // before this clock was read. Once the list is open the pointer must be cleared, or the
        // next idle pass would open the list again.
        EXPECT_GE(GlobalGetTickCount() - armed, 190);
        EXPECT_EQ(form->FNeedsToDropDownComboBox, nullptr);
        box->hidePopup();
    }
    form->scButton_Cancel->click();
}

namespace {

// The visible value controls of the shown page that are drawn smaller than
// they need (or lie outside the window), by name.
QStringList SquashedFieldsOf(QWidget* Form, QWidget* Page) {
    // Returns one entry for each control that has too little height or sticks out of the window,
    // with its size and place, so that a failure on an unusual font can be understood from the
    // message alone.
    QStringList squashed;
    const QRect window = Form->rect();
    const QSize free = Form->screen()->availableGeometry().size();
    for (QWidget* w : Page->findChildren<QWidget*>()) {
        // A control on a page behind the one shown has no useful geometry, so anything not visible
        // at the moment is left out. The caller turns to each page before it asks.
        if (!w->isVisibleTo(Form) || !w->isVisible()) continue;
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPlainTextEdit*>(w))
            continue;
        // The edit inside a spin box or a combo box is a child widget too. The box around it is
        // measured itself, and the inner edit is smaller by design, so counting it would give
        // false hits.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        // Rows of a list in a scroll box of its own scroll within it.
        bool scrolled = false;
        // Walks up from the control and stops at the page, so a scroll area around the whole page
        // does not excuse anything. The loop ends as soon as one is found in between.
        for (QWidget* up = w->parentWidget(); up && up != Page && !scrolled; up = up->parentWidget())
            scrolled = qobject_cast<QScrollArea*>(up) != nullptr;
        if (scrolled) continue;
        // The smaller of the two hints is the least height at which the control is still drawn
        // whole. With hints of 22 and 26, a height of 22 passes and 21 is reported.
        const int need = std::min(w->minimumSizeHint().height(), w->sizeHint().height());
        // Outside the window only where the screen has no room for more.
        const QRect at(w->mapTo(Form, QPoint()), w->size());
        // Each direction is judged by itself. Once the form is as wide or as high as the free area
        // of the screen it cannot grow further, and fields beyond the edge in that direction are
        // accepted.
        const bool outside = (Form->width() < free.width() && (at.left() < 0 || at.right() > window.right())) ||
                             (Form->height() < free.height() && (at.top() < 0 || at.bottom() > window.bottom()));
        if (w->height() < need || outside)
            squashed << QStringLiteral("%1 (%2 of %3 px at %4,%5)")
                            .arg(w->objectName())
                            .arg(w->height())
                            .arg(need)
                            .arg(at.x())
                            .arg(at.y());
    }
    return squashed;
}

}  // namespace

// Every page and every tab within a page shows its fields whole at the
// size the editor opens with, whatever the desktop's font.
TEST_F(LoadObjectEditorMainWindow, EveryPageShowsItsFieldsAtTheDefaultSize) {
    TMirevoObjectLoadObjectCommand* command = Add(3, 1 * LoSec, [this](TMirevoObjectLoadObjectCommand* C) {
        // An image and a shader mask make the pages that depend on them appear, so that they are
        // measured as well.
        C->SetImageFile(0, Red);
        C->SetShaderMaskCount(1);
    });
    SelectOnly({command});
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(command);
    ASSERT_NE(form, nullptr);
    zeltest::RunEventsFor(50);
    QTabWidget* pages = form->PageControl_Editor;
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        zeltest::RunEventsFor(20);
        QList<QTabWidget*> inner = pages->widget(p)->findChildren<QTabWidget*>();
        // The null entry stands for the page itself. It comes first and gives one pass without
        // inner tabs, so fields outside any tab widget, and pages that have none, are measured
        // too.
        inner.prepend(nullptr);
        for (QTabWidget* tabs : inner) {
            for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
                if (tabs) {
                    // Tab widgets that are hidden at the moment and tabs that are switched off,
                    // such as the media pages without a stream, cannot be seen by a user and are
                    // skipped.
                    if (!tabs->isVisible() || !tabs->isTabVisible(t)) continue;
                    tabs->setCurrentIndex(t);
                }
                // Gives the layout time to settle after the change of tab; heights read before
                // that would be those of a page not yet laid out.
                zeltest::RunEventsFor(20);
                QWidget* shown = tabs ? tabs->widget(t) : pages->widget(p);
                SCOPED_TRACE(pages->tabText(p).toStdString() + " / " +
                             (tabs ? tabs->tabText(t).toStdString() : std::string()));
                const QStringList squashed = SquashedFieldsOf(form, shown);
                EXPECT_TRUE(squashed.isEmpty()) << squashed.join(QStringLiteral(", ")).toStdString();
                if (tabs == form->PageControl_LayoutType && shown == form->TabSheet_Form_Text)
                    EXPECT_TRUE(form->grab().toImage().save(
                        zeltest::screenshotPath(QStringLiteral("LoadObjectEditor_TextPageAtDefaultSize"))));
            }
        }
    }
    form->scButton_Cancel->click();
}

// A position typed into the editor moves what dragging the command moves:
// the colour fades grouped with it follow by the same step; a selected
// command outside the group stays.
TEST_F(LoadObjectEditorMainWindow, ATypedMoveTakesTheGroupedFadesAlong) {
    // The command starts at 2 seconds on track 3, and the fades below at 3 and 4 seconds on the
    // same track. These distances of one and two seconds are what must survive both moves.
    TMirevoObjectLoadObjectCommand* load = Add(3, 2 * LoSec);
    std::vector<TCustomCommand*> fades;
    {
        TCommandAccess access(M, true);
        for (int i = 0; i < 2; ++i) {
            TCustomCommand* fade = i == 0 ? static_cast<TCustomCommand*>(new TMirevoObjectFadeColorRGBCommand(M))
                                          : static_cast<TCustomCommand*>(new TMirevoObjectFadeColorACommand(M));
            fade->SetAddress(3);
            fade->SetStartZeit(3 * LoSec + i * LoSec);
            fade->SetDauer(LoSec / 2);
            fade->GetParentCommandList();
            fades.push_back(fade);
        }
    }
    TMirevoObjectLoadObjectCommand* outside = Add(7, 2 * LoSec);
    SelectOnly({load, fades[0], fades[1]});
    // Groups the three selected commands. The ID tested next is -1 for a command without a group.
    M->BuildGroup(false, QString());
    ASSERT_NE(load->TopGroupID(), -1);
    SelectOnly({load, outside});
    // Selecting the load command alone brought its fades into the selection. This is a
    // precondition of the test: the selection now holds the group and the outside command, and
    // just the group may move.
    ASSERT_TRUE(fades[0]->Selected() && fades[1]->Selected());
    TForm_MirevoObjectLoadObjectCommandEditor* form = EditFromMenu(load);
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    QApplication::setActiveWindow(form);
    QLineEdit* start = form->Edit_StartZeit;
    start->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return start->hasFocus(); }));
    // Selects the old text so that the typed position replaces it. Return then confirms the entry,
    // and the position is applied without a separate transfer.
    start->selectAll();
    QTest::keyClicks(start, EditorPositionToText(5 * LoSec / 2));
    QTest::keyClick(start, Qt::Key_Return);
    // The start goes from 2 to 2.5 seconds, a step of 0.5. The fades make the same step, to 3.5
    // and 4.5 seconds, while the outside command stays at 2 although it is selected.
    EXPECT_EQ(load->StartZeit(), 5 * LoSec / 2);
    EXPECT_EQ(fades[0]->StartZeit(), 3 * LoSec + LoSec / 2);
    EXPECT_EQ(fades[1]->StartZeit(), 4 * LoSec + LoSec / 2);
    EXPECT_EQ(outside->StartZeit(), 2 * LoSec);
    // And back to the project's start: the group follows again.
    start->selectAll();
    QTest::keyClicks(start, EditorPositionToText(0));
    QTest::keyClick(start, Qt::Key_Return);
    // From 2.5 seconds to 0 is a step of -2.5, which puts the fades at 1 and 2 seconds, the same
    // distances as at the start. The start at 0 is the lower end of the project and must be
    // accepted as a position.
    EXPECT_EQ(load->StartZeit(), 0);
    EXPECT_EQ(fades[0]->StartZeit(), LoSec);
    EXPECT_EQ(fades[1]->StartZeit(), 2 * LoSec);
    form->scButton_OK->click();
}

// The alpha editor's drawing shows what the output shows: a fade that
// begins while the object is shown starts from the visible (opaque) value,
// one that begins with the object from transparent; a typed move takes the
// drawn time range and its texts along.
TEST_F(LoadObjectEditorMainWindow, AlphaSimulationFadesFromWhatTheOutputShowsAndFollowsATypedMove) {
    // Overrides the two seconds of Add, so the object is shown from 1 to 21 seconds. All fade
    // positions used below, 1, 4 and 12 seconds, lie within that span.
    TMirevoObjectLoadObjectCommand* load =
        Add(3, 1 * LoSec, [](TMirevoObjectLoadObjectCommand* C) { C->SetDauer(20 * LoSec); });
    ASSERT_NE(load, nullptr);
    TMirevoObjectFadeColorACommand* alpha = nullptr;
    {
        TCommandAccess access(M, true);
        alpha = new TMirevoObjectFadeColorACommand(M);
        alpha->SetAddress(3);
        alpha->SetDauer(LoSec);
        alpha->GetParentCommandList();
        // The fade runs towards 0, fully transparent. The value it starts from is not set
        // anywhere; the drawing has to work it out from what is shown before.
        alpha->SetValue(0, 0.0f);
    }
    struct TCase {
        const char* Name;
        int64_t Start;
        float Before;
    };
    for (const TCase& c :
         {TCase{"begins while the object shows", 4 * LoSec, 1.0f}, TCase{"begins with the object", 1 * LoSec, 0.0f}}) {
        SCOPED_TRACE(c.Name);
        {
            TCommandAccess access(M, true);
            alpha->SetStartZeit(c.Start);
        }
        auto* form = qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, alpha));
        ASSERT_NE(form, nullptr);
        TFrame_CustomSubtrackValueEdit* frame = form->ValueFrame(0);
        ASSERT_NE(frame, nullptr);
        const TFrame_CustomSubtrackValueEdit::TSimulation simulation = frame->Simulate(200, 60);
        ASSERT_FALSE(simulation.Columns.empty());
        // While the object shows and before the fade.
        int checked = 0;
        // Looks at the columns between the start of the object and the start of the fade. For the
        // fade at 4 seconds these are three seconds of opaque picture, each of which must show the
        // value 1.
        for (const auto& column : simulation.Columns)
            if (column.Time >= load->StartZeit() && column.Time < alpha->StartZeit()) {
                EXPECT_FLOAT_EQ(column.Value, c.Before) << column.Time;
                ++checked;
            }
        // A fade that begins together with the object leaves no time before it, so no column is
        // compared in that case. In the other case at least one must have been, or the loop above
        // would have proved nothing.
        if (c.Start > load->StartZeit()) EXPECT_GT(checked, 0);
        form->scButton_Cancel->click();
    }

    // Open on the fade that begins inside the object, then type a later
    // position.
    auto* form = qobject_cast<TForm_CustomSubtrackFadeValuesCommandEditor*>(
        editortest::EditFromMenu(Window.get(), Control, M, alpha));
    ASSERT_NE(form, nullptr);
    {
        // The loop left the fade at the start of the object. It is set to 4 seconds again while
        // the form is open, so the typed position moves it from there to 12.
        TCommandAccess access(M, true);
        alpha->SetStartZeit(4 * LoSec);
    }
    form->activateWindow();
    QApplication::setActiveWindow(form);
    QLineEdit* start = form->Edit_StartZeit;
    start->setFocus();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return start->hasFocus(); }));
    start->selectAll();
    QTest::keyClicks(start, EditorPositionToText(12 * LoSec));
    QTest::keyClick(start, Qt::Key_Return);
    ASSERT_EQ(alpha->StartZeit(), 12 * LoSec);
    TScrollZoomBar* bar = form->ScrollZoomBar_Simulation_Scale_X;
    // The part of the time axis in view runs from Position to Position + Bereich and has to hold
    // the whole fade at its new place. If the bar had kept its old range, the moved fade could lie
    // outside the drawing.
    EXPECT_LE(bar->Position(), alpha->MinPosition());
    EXPECT_GE(bar->Position() + bar->Bereich(), alpha->MaxPosition());
    EXPECT_GE(bar->Max(), alpha->MaxPosition());
    // The two texts name the ends of the whole range, Min and Max, not of the part in view, so
    // they have to be renewed together with the bar.
    EXPECT_EQ(form->SpeedButton_ValueSimulation_StartPos->text(), Services_PositionToTimeStr(bar->Min(), false));
    EXPECT_EQ(form->SpeedButton_ValueSimulation_EndPos->text(), Services_PositionToTimeStr(bar->Max(), false));

    // The picture: opaque (high) before the fade's marker, transparent
    // (low) after it.
    form->resize(640, 360);
    zeltest::RunEventsFor(50);
    const QImage shot = form->grab().toImage();
    EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("CommandEditor_AlphaSimulation"))));
    QWidget* paint = form->ValueFrame(0)->PaintBox_Simulation;
    const QImage drawing = paint->grab().toImage();
    // The simulation is asked for with the size of the grabbed picture, so its marker positions
    // are pixel columns of that picture and can be used directly below.
    const TFrame_CustomSubtrackValueEdit::TSimulation simulation =
        form->ValueFrame(0)->Simulate(drawing.width(), drawing.height());
    // front() on an empty list is undefined, so this check has to come before the loop that uses
    // it.
    ASSERT_FALSE(simulation.MarkerX.empty());
    // The lowest teal row left of the fade's start.
    int tealBottom = -1;
    // Searches the part left of the first marker, where the value before the fade is drawn. Rows
    // count downwards, so the largest y is the lowest point of the line; -1 remains if no teal
    // pixel is found at all.
    for (int x = 0; x < simulation.MarkerX.front(); ++x)
        for (int y = 0; y < drawing.height(); ++y) {
            const QColor p(drawing.pixel(x, y));
            // Teal, also where the line's edge is blended into the face.
            if (p.green() - p.red() > 40 && p.blue() - p.red() > 40) tealBottom = std::max(tealBottom, y);
        }
    EXPECT_GE(tealBottom, 0) << "the value before the fade is drawn";
    // High values are drawn near the top. If even the lowest teal pixel lies in the upper half,
    // the line before the fade is the opaque one; a line at transparent would run along the
    // bottom.
    EXPECT_LT(tealBottom, drawing.height() / 2) << "and it is the opaque one";
    form->scButton_Cancel->click();
}
