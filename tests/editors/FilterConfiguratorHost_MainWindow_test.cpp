// "Select and configurate filter" as the program opens it: "Edit..." on a
// live-capture load-object command opens the load-object editor, whose "S"
// buttons of the capture device and of the additional filter open the
// dialog on that configuration; OK puts the choice into the editor's copy
// and the editor's OK into the command.

#include "mainwindow/MainWindowTestFixture.h"

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Form_ZuzezuvoDLG_DSFilterConfigurator.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/CommandEditorServices.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace filterhosttest {

using namespace mainwindowtest;

// One second in timeline units: the capture command below starts at 10000000 and lasts 20000000,
// so it ends at 30000000.
constexpr int64_t cHostSec = 10000000;

// SetUp writes a one-track project file, opens it in the main window and puts one capture command
// on that track. The test then drives the real editor and dialog through EditFromMenu and
// PressAndRunDialog. The service tables are global, so SetUp keeps copies and TearDown puts them
// back.
class FilterConfiguratorHostMainWindow : public MainWindowFixture {
protected:
    // The command and track classes are registered before the base SetUp and before the project is
    // opened, because the file names its track type only as text.
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        MainWindowFixture::SetUp();
        // Copied after the base SetUp, so the copy includes whatever that step installed. Only the
        // class lookup is replaced; the other entries stay as they were.
        SavedSearchPathServices = SearchPathServices();
        TSearchPathServices services = SavedSearchPathServices;
        services.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(services);
        SavedWindowLayer = WindowLayerServices();
        TWindowLayerServices windowLayer = SavedWindowLayer;
        // Answers at once with 1 instead of showing a box, which would stall the test, and records
        // the text so that the test can check that nothing was reported. The lambda holds this, so
        // it must be uninstalled before the fixture is destroyed.
        windowLayer.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Messages << Text;
            return 1;
        };
        SetWindowLayerServices(windowLayer);
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        const QString name = DataRoot.filePath(QStringLiteral("filterhost.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        // The count must match the TrackInfos sections: one track means TrackInfos_0 alone. Its
        // Address 3 is the address given to the capture command further down.
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoObjectSpurControl"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), QStringLiteral("3"));
        ASSERT_TRUE(file.ResetMode());
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_NE(Control, nullptr);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        // Stays in scope until SetUp returns, so the creation of the command and the setters after
        // it run under this access.
        TCommandAccess access(M, true);
        Capture = new TMirevoObjectLoadObjectCommand(M);
        Capture->SetAddress(3);
        Capture->SetStartZeit(cHostSec);
        Capture->SetDauer(2 * cHostSec);
        Capture->GetParentCommandList();
        // Makes this a live-capture command, the case whose device and additional filter pages the
        // test opens.
        Capture->StreamingMediaDataObject()->SetSourceType(smstCaptureDevice);
        Capture->SetVideoPlayback(0, true);
        Capture->SetStreamVideo(true);
    }
    void TearDown() override {
        FreeCommandEditors();
        SetCommandEditorServices({});
        // Deleting null does nothing, so this also holds when no dialog was ever created.
        delete Form_ZuzezuvoDLG_DSFilterConfigurator.data();
        MainWindowFixture::TearDown();
        // Put back only after the base TearDown, so a message raised while the window closes still
        // goes to the recorder and does not block.
        SetWindowLayerServices(SavedWindowLayer);
        SetSearchPathServices(SavedSearchPathServices);
    }

    // "Edit..." of the command's context menu.
    TForm_MirevoObjectLoadObjectCommandEditor* EditFromMenu(TCustomCommand* Command) {
        // The cast gives null when the opened editor is of another class, so callers must check
        // the result.
        return qobject_cast<TForm_MirevoObjectLoadObjectCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, Command));
    }
    // Presses Button; Step runs while the dialog is up, then OK or Cancel.
    // False when no dialog came up.
    bool PressAndRunDialog(QPushButton* Button,
                           const std::function<void(TForm_ZuzezuvoDLG_DSFilterConfigurator*)>& Step, bool Ok) {
        bool shown = false;
        // Queued before the click, because the dialog runs its own event loop inside click() and
        // the lambda has to fire there. The result is ready in shown once click() returns.
        QTimer::singleShot(0, [&] {
            zeltest::WaitUntil(
                [] {
                    return Form_ZuzezuvoDLG_DSFilterConfigurator && Form_ZuzezuvoDLG_DSFilterConfigurator->isVisible();
                },
                2000);
            TForm_ZuzezuvoDLG_DSFilterConfigurator* dialog = Form_ZuzezuvoDLG_DSFilterConfigurator;
            // The wait can also end by running out of time, so the dialog is checked again before
            // it is used.
            if (!dialog || !dialog->isVisible()) return;
            shown = true;
            // A fatal assertion inside Step leaves only Step. The button below is still clicked,
            // so the dialog closes and the test cannot hang in its loop.
            Step(dialog);
            (Ok ? dialog->Button_OK : dialog->Button_CANCEL)->click();
        });
        Button->click();
        return shown;
    }
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand to reach handlers connected to it.
    static void Choose(QComboBox* Box, int Index) {
        Box->setCurrentIndex(Index);
        emit Box->activated(Index);
    }

    TSearchPathServices SavedSearchPathServices;
    TWindowLayerServices SavedWindowLayer;
    QStringList Messages;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
    TMirevoObjectLoadObjectCommand* Capture = nullptr;
};

// Follows one choice through three holders: the dialog's configurator, the editor's
// New_StreamingMediaData after the dialog's OK, and the command's own data after the editor's OK.
// In between, a cancelled dialog on the capture device must change nothing.
TEST_F(FilterConfiguratorHostMainWindow, TheLoadObjectEditorsFilterButtonsOpenTheDialogAndOkKeepsTheChoice) {
    auto* form = EditFromMenu(Capture);
    ASSERT_NE(form, nullptr);
    // A widget on a page that is not current reports isVisible() as false, so both the outer and
    // the inner tab are switched, and events run, before the button is checked.
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_StreamingMediaSettings);
    QTabWidget* media = form->PageControl_streamingMEDIA_Settings;
    media->setCurrentWidget(form->TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter);
    zeltest::RunEventsFor(20);
    ASSERT_TRUE(form->Button_ConfigDialog_AdditionalVideoFilter->isVisible());

    // "S" of the additional filter: pick the third filter of the first category.
    QString chosenName;
    const bool shown = PressAndRunDialog(
        form->Button_ConfigDialog_AdditionalVideoFilter,
        [&](TForm_ZuzezuvoDLG_DSFilterConfigurator* D) {
            EXPECT_EQ(D->windowTitle(), QStringLiteral("Select and configurate filter"));
            EXPECT_EQ(D->ComboBox_Category->count(), DShow::TDSFilterEnumerator::CountCategories());
            // The category is chosen first, since the filter list is counted and indexed after it.
            // Index 2 needs at least three entries, hence the check for more than 2.
            Choose(D->ComboBox_Category, 0);
            ASSERT_GT(D->ComboBox_Filter->count(), 2);
            Choose(D->ComboBox_Filter, 2);
            // Taken while the dialog is still up, to compare later with the editor's copy and the
            // command.
            chosenName = D->FilterConfigurator()->FFilterName;
            const QImage shot = D->grab().toImage();
            EXPECT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("FilterConfigurator_FromLoadObjectEditor"))));
            const QPoint box = D->ComboBox_Filter->mapTo(D, D->ComboBox_Filter->rect().center());
            // A blank picture would have the same colour at the corner and in the middle of the
            // filter box, so a difference shows that something was painted.
            EXPECT_NE(shot.pixelColor(2, 2), shot.pixelColor(box));
        },
        true);
    // Stops here if Step never ran, as chosenName would then be empty and the comparisons below
    // would mean nothing.
    ASSERT_TRUE(shown) << "the dialog did not open from the editor's button";
    ASSERT_FALSE(chosenName.isEmpty());
    EXPECT_EQ(form->New_StreamingMediaData->AdditionalVideoFilterConfig()->FFilterName, chosenName);
    EXPECT_EQ(form->New_StreamingMediaData->AdditionalVideoFilterConfig()->FCategoryIndex, 0);

    // The capture device's "S" opens the dialog on the capture configuration
    // and nothing else; Cancel leaves it as it was.
    const QString captureBefore = form->New_StreamingMediaData->CaptureDeviceConfig()->FFilterName;
    media->setCurrentWidget(form->TabSheet_streamingMEDIA_LiveCaptureDevice_Device);
    zeltest::RunEventsFor(20);
    // Picks filter 1 and then cancels, so the dialog has a pending change to discard and is not
    // merely opened and closed.
    const bool captureShown = PressAndRunDialog(
        form->Frame_QMX_DSFilterConfiguration_CaptureDevice->Button_CodecConfigDialog_Capture,
        [&](TForm_ZuzezuvoDLG_DSFilterConfigurator* D) {
            Choose(D->ComboBox_Category, 0);
            Choose(D->ComboBox_Filter, 1);
        },
        false);
    // Without this check the comparison with captureBefore would also pass if the dialog had never
    // opened.
    EXPECT_TRUE(captureShown);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    EXPECT_EQ(form->New_StreamingMediaData->CaptureDeviceConfig()->FFilterName, captureBefore);

    // The editor's OK hands the choice to the command.
    form->scButton_OK->click();
    // Read from the command itself, not from the editor's copy, so it proves that the editor's OK
    // carried the filter over.
    EXPECT_EQ(Capture->StreamingMediaDataObject()->AdditionalVideoFilterConfig()->FFilterName, chosenName);
}

}  // namespace filterhosttest
