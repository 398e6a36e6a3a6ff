// What the program's window-layer services change once the program has
// installed them: missing curve files, dialog transparency, the command
// logging switch, stream locations, the output window's cursor, a failed
// renderer start-up, and the colour dialog and window redraw of the main
// window.

#include "app/App_FatalFailure.h"
#include "app/App_FormsServices.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_Media.h"
#include "app/App_Transport.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/LogFile.h"
#include "foundation/forms/Form_Info.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"
#include "support/ServicesFill.h"
#include "support/TestSupport.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The window layer's and the main window's entries of the unit, as the
// program's installs fill them.
void installForms() {
    zeltest::ApplyFill<TMainWindowServices>(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
    zeltest::ApplyFill<TWindowLayerServices>(&FillFormsServicesEntries, &WindowLayerServices, &SetWindowLayerServices);
}

class FormsServices : public ::testing::Test {
protected:
    void SetUp() override { installForms(); }
    void TearDown() override {
        SetMainWindowServices({});
        SetRendererServices({});
        SetInstanceLinkServices({});
        SetWindowLayerServices({});
    }
    zeltest::ScopedDataRoot Root;
};

// The missing-file question decides about a curve file: only the user's
// "Create it" creates one, also though the question answers "usable" for a
// cancelled name whose folder exists.
TEST_F(FormsServices, MissingCurveIsCreatedOnlyByTheCreateButton) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString curves = dir.filePath(QStringLiteral("curves"));
    ASSERT_TRUE(QDir().mkpath(curves));
    CreateFileNotFoundDLG();
    const auto freeDialog = qScopeGuard([] { FreeFileNotFoundDLG(); });

    TGlobalCurveManager manager;
    manager.SetCurvesDirectory(curves);
    const QString existing = curves + QStringLiteral("/existing.crv");
    new TCurve(&manager, existing);  // the manager owns it
    ASSERT_TRUE(QFileInfo::exists(existing));
    struct Case {
        const char* Name;
        std::function<void(TForm_FileNotFoundDLG*)> Answer;  // null: no question
        bool LinkClient;
        QString Expected;  // the curve's file, empty: none
    };
    const QString created = curves + QStringLiteral("/made.crv");
    const Case cases[] = {
        {"cancelled", [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); }, false, {}},
        {"not asked on a link client", nullptr, true, {}},
        {"another existing curve",
         [&](TForm_FileNotFoundDLG* F) {
             F->Edit_FileName->setText(existing);
             F->Button_OK->click();
         },
         false, existing},
        {"created", [&](TForm_FileNotFoundDLG* F) { F->Button_CreateIt->click(); }, false, created},
    };
    TMainWindowServices main = MainWindowServices();
    main.AskForMissingCurve = &AskForMissingCurveFile;
    SetMainWindowServices(main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstanceLinkServices link;
        link.LANClientIsEnabled = [&c] { return c.LinkClient; };
        SetInstanceLinkServices(link);
        int questions = 0;
        FileNotFoundDLG->OnShowForm = [&](TForm_FileNotFoundDLG* Form) {
            ++questions;
            QTimer::singleShot(0, Form, [Form, &c] {
                if (c.Answer) c.Answer(Form);
            });
        };
        TCurve* curve = manager.Get_Curve(created);
        EXPECT_EQ(questions, c.Answer ? 1 : 0);
        EXPECT_EQ(curve ? curve->CurveName() : QString(), c.Expected);
        EXPECT_EQ(QFileInfo::exists(created), !c.Expected.isEmpty() && c.Expected == created);
    }
}

// The dialogs ask the transport for the media manager's transparency.
TEST_F(FormsServices, DialogsFollowTheMediaManagersTransparency) {
    zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
    {
        TFormZELDialog opaque;  // no media manager yet
        opaque.show();
        EXPECT_DOUBLE_EQ(opaque.windowOpacity(), 1.0);
    }
    TGlobalMediaManager media(false);
    GlobalMediaManager = &media;
    const auto forget = qScopeGuard([] { GlobalMediaManager = nullptr; });
    media.GlobalSettings.Transparency_Dialogs = 128;

    TFormZELDialog dialog;
    auto* frame = new TFrame_TransparencyControl(&dialog);
    frame->SetAssigned_Form(&dialog);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.windowOpacity(), 128 / 255.0);
    EXPECT_EQ(frame->TrackBar_Transparency->value(), 128);

    // The user's slider move is kept in the media manager's settings.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    frame->TrackBar_Transparency->setFocus();
    frame->TrackBar_Transparency->setValue(200);
    EXPECT_EQ(media.GlobalSettings.Transparency_Dialogs, 200);
}

// The helpers ask the media sources which locations their readers open.
TEST_F(FormsServices, StreamLocationsAreThoseTheMediaLayerOpens) {
    InstallMediaSourcesServices();
    const std::pair<const char*, bool> cases[] = {
        {"http://radio.test:8000/live.m3u", true},  {"https://radio.test/stream.nsv", true},
        {"udp://239.0.0.1:1234/channel.m3u", true}, {"mms://radio.test/live.nsv", false},
        {"rtmp://radio.test/1/live.m3u", false},    {"http://radio.test/live.mp3", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsWindowsMediaStreamURL(QString::fromLatin1(name)), expected) << name;
}

TEST_F(FormsServices, AMessageBoxGivesTheOutputWindowItsPointer) {
    TFormMirevoOutput output;
    output.setCursor(Qt::BlankCursor);
    ShowMousePointer();
    EXPECT_EQ(output.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(output.CursorHidden());
}

// The renderer has shown its own message: the program ends through its
// ordered stop, and the empty text keeps a second box away.
TEST_F(FormsServices, FailedRendererStartupEndsThroughTheOrderedStop) {
    TRendererServices renderer = RendererServices();
    QString shown;
    renderer.RendererToolsLoad = [](QString& Text) {
        Text = QStringLiteral("not found");
        return false;
    };
    SetRendererServices(renderer);
    TWindowLayerServices windows = WindowLayerServices();
    windows.MessageBox = [&](const QString& Text, const QString&, int, int) {
        shown = Text;
        return 0;
    };
    SetWindowLayerServices(windows);
    try {
        Renderer_GlobalStartup();
        ADD_FAILURE() << "the start-up went on";
    } catch (const TFatalFailure& failure) {
        EXPECT_TRUE(failure.Text().isEmpty());
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("not found")));
}

}  // namespace

#include "mainwindow/MainWindowTestFixture.h"
#include "services/MainWindowServices.h"

namespace {

// A widget that counts its paints.
class TPaintCounter : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

class FormsServicesWithMainWindow : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override {
        installForms();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetMainWindowServices({});
    }
};

TEST_F(FormsServicesWithMainWindow, ColourPanelsOpenTheMainWindowsColourDialog) {
    QColorDialog* dialog = Window->ProgramColorDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), Window.get());
    EXPECT_EQ(Window->ProgramColorDialog(), dialog);

    TFrame_ZEL_ColorBox box;
    box.SetSelectedColor(0x00FF00);
    QImage shown;
    QImage preview;
    QTimer::singleShot(0, dialog, [&] {
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        shown = dialog->grab().toImage();
        // The dialog's preview of the chosen colour.
        for (QWidget* child : dialog->findChildren<QWidget*>())
            if (QByteArray(child->metaObject()->className()).endsWith("QColorShowLabel"))
                preview = child->grab().toImage();
        dialog->accept();
    });
    QTest::mouseClick(box.Panel_Color, Qt::LeftButton);
    EXPECT_EQ(box.SelectedColor(), 0x302010);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown.save(zeltest::screenshotPath(QStringLiteral("program_colour_dialog"))));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(0x10, 0x20, 0x30));

    // Without the main window a click opens nothing and changes nothing.
    Window.reset();
    box.Panel_ColorClick();
    EXPECT_EQ(box.SelectedColor(), 0x302010);
}

TEST_F(FormsServicesWithMainWindow, RedrawPaintsTheProgramsWindowsAtOnce) {
    TPaintCounter other;
    other.resize(50, 50);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int statusRedraws = 0;
    TMainWindowServices formatting = MainWindowServices();
    formatting.StatusRedraw = [&] { ++statusRedraws; };
    SetMainWindowServices(formatting);

    const int before = other.Paints;
    GlobalRedrawWindows(true);
    EXPECT_GT(other.Paints, before);
    EXPECT_EQ(statusRedraws, 1);

    // Without the main window nothing is redrawn.
    Window.reset();
    const int after = other.Paints;
    GlobalRedrawWindows(true);
    EXPECT_EQ(other.Paints, after);
    EXPECT_EQ(statusRedraws, 1);
}

}  // namespace
