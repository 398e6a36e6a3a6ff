// The multi-head editor on the global settings dialog's "Screen" >
// "Multihead" page, opened from the main window's "Global settings..." with
// the program's page wiring (the start-up step that makes the dialog object) and a preset manager as
// the renderer's: OK writes the edited description and head count into the
// current preset file, closing the dialog writes nothing; pictures of the
// three pages with two heads (colour swatch, pressed black-out).

#include "multihead_forms/MultiheadSettingsPageFixture.h"

#include "app/App_FileNotFound.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace mainwindowtest;

namespace {

// Returns the whole file decoded as UTF-8, or a null string when it can't be opened. A missing
// file therefore reads like an empty one, so a test that compares two reads must first establish
// that the file had content.
QString settingsPagePresetFile(const QString& File) {
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

class MultiheadEditorSettingsPage : public multiheadformstest::MultiheadSettingsPageFixture {
protected:
    // The base SetUp builds the manager and the two-head preset "Foyer" only in memory. Saving it
    // here puts a file with AdaptersCount=2 on disk before a test opens the page, which gives the
    // later file comparisons their starting state.
    void SetUp() override {
        MultiheadSettingsPageFixture::SetUp();
        Manager->SaveCurrentPreset(true, true, true);
        TMultiheadServices S;
        // Hands out a raw pointer while the fixture keeps ownership. The base TearDown frees the
        // dialog and clears these services before it resets Manager, so the lambda is gone before
        // its target is.
        S.RendererPresetManager = [this] { return Manager.get(); };
        SetMultiheadServices(S);
    }

    // Description and head count as typed by the operator, then the dialog's
    // idle pass.
    void EditDescriptionAndHeads(TFrame_MultiheadEditor* Frame) {
        TFrame_Multihead_MainConfigurator_Editor* Main = Frame->Frame_Multihead_MainConfigurator_Editor1;
        // Neither setPlainText nor setValue moves the focus, so each control is focused explicitly
        // before its value changes, as it would be under real typing.
        Main->Memo_PresetDescription->setFocus();
        Main->Memo_PresetDescription->setPlainText(QStringLiteral("Left and right wall"));
        Main->SpinEdit_NumberOfHeads->setFocus();
        Main->SpinEdit_NumberOfHeads->setValue(3);
        // Calling the idle pass directly spares the tests from waiting for the event loop to
        // become idle.
        Form->IdleAction(nullptr, 0);
    }
};

TEST_F(MultiheadEditorSettingsPage, OkSavesTheEditsIntoTheCurrentPresetFile) {
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    // Pointer identity matters here: the editor works on the manager's own preset, not on a copy,
    // so the head count can be checked through Manager further down.
    EXPECT_EQ(Frame->AssignedAdapterConfigurator(), Manager.get());
    EXPECT_EQ(Frame->EditorMultiAdapterPresentationConfiguration_Preset(), Manager->CurrentPreset());
    EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->currentText(), QStringLiteral("Foyer"));
    EditDescriptionAndHeads(Frame);
    // The current preset follows the editor while the dialog is open.
    EXPECT_EQ(Manager->CurrentPreset()->GetAdaptersCount(), 3);
    // mouseClick delivers press and release synchronously, so the dialog state and the file can be
    // checked without waiting.
    QTest::mouseClick(Form->Button_OK, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    const QString Saved = settingsPagePresetFile(Manager->CurrentFileName());
    EXPECT_TRUE(Saved.contains(QStringLiteral("Left and right wall"))) << Saved.toStdString();
    EXPECT_TRUE(Saved.contains(QStringLiteral("AdaptersCount=3"))) << Saved.toStdString();
    // Reads the file again by a path built from folder and preset name, independent of
    // CurrentFileName. The fixture ends the folder path with a slash, so plain concatenation is
    // enough.
    EXPECT_TRUE(settingsPagePresetFile(Path_Presets_Multihead + QStringLiteral("Foyer.ZEL_MultiHeadPreset"))
                    .contains(QStringLiteral("AdaptersCount=3")));
}

TEST_F(MultiheadEditorSettingsPage, ClosingTheDialogWritesNoFile) {
    const QString Before = settingsPagePresetFile(Manager->CurrentFileName());
    // Guards the final comparison: if the file were unreadable, both reads would be empty and
    // would compare equal.
    ASSERT_TRUE(Before.contains(QStringLiteral("AdaptersCount=2")));
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    EditDescriptionAndHeads(Frame);
    Form->close();
    EXPECT_TRUE(zeltest::WaitUntil([this] { return !Form->isVisible(); }));
    // Compares the full text, so a changed description would fail the test as well as a changed
    // head count.
    EXPECT_EQ(settingsPagePresetFile(Manager->CurrentFileName()), Before);
}

TEST_F(MultiheadEditorSettingsPage, TheEditorLetsGoOfAManagerTheRendererNoLongerHas) {
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    ASSERT_EQ(Frame->AssignedAdapterConfigurator(), Manager.get());
    // Only the service entry disappears; Manager itself stays alive, so its file name can still be
    // queried below.
    SetMultiheadServices({});
    // The frame drops its manager during this idle pass.
    Form->IdleAction(nullptr, 0);
    EXPECT_EQ(Frame->AssignedAdapterConfigurator(), nullptr);
    EXPECT_EQ(Frame->EditorMultiAdapterPresentationConfiguration_Preset(), nullptr);
    EXPECT_EQ(Frame->ComboBox_Multihead_PresetSelector->count(), 0);
    EXPECT_EQ(Frame->Frame_Multihead_MainConfigurator_Editor1->Memo_PresetDescription->toPlainText(),
              QStringLiteral("no assigned Configuration"));
    // OK then saves nothing.
    const QString Before = settingsPagePresetFile(Manager->CurrentFileName());
    QTest::mouseClick(Form->Button_OK, Qt::LeftButton);
    EXPECT_EQ(settingsPagePresetFile(Manager->CurrentFileName()), Before);
    EXPECT_EQ(settingsPagePresetFile(Path_Presets_Multihead + QStringLiteral("Foyer.ZEL_MultiHeadPreset"))
                  .contains(QStringLiteral("Left and right wall")),
              false);
}

TEST_F(MultiheadEditorSettingsPage, PicturesOfTheThreePages) {
    // Red sits in the lowest byte, so 0x0000FF is expected on screen as QColor(255, 0, 0).
    Manager->CurrentPreset()->SetHeadColor(0, 0x0000FF);  // red, stored form
    Manager->CurrentPreset()->SetBlackHead(1, true);
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    Form->resize(1200, 760);
    QTabWidget* Pages = Frame->PageControl_PresetConfiguration;
    // The order must match the tab order, because i selects both the tab and the file name.
    const QStringList Names{QStringLiteral("MultiheadEditor_Settings"), QStringLiteral("MultiheadEditor_Heads"),
                            QStringLiteral("MultiheadEditor_Stereo3D_VR")};
    for (int i = 0; i < 3; ++i) {
        Pages->setCurrentIndex(i);
        Form->IdleAction(nullptr, 0);
        zeltest::RunEventsFor(50);
        const QImage Picture = Form->grab().toImage();
        EXPECT_TRUE(Picture.save(zeltest::screenshotPath(Names[i]))) << i;
        if (i != 1) continue;
        // Stops the test before the indexing with 0 and 1 below could run past the list.
        ASSERT_EQ(Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().size(), 2u);
        // Head 0's colour swatch is red; head 1's black-out button is pressed
        // (drawn black).
        TMultiheadColorButton* Swatch =
            Frame->Frame_Multihead_HeadList_Editor1->HeadFrames()[0]->scColorButton_HeadDescritptionColor;
        // The picture is of the whole form, so the sample point, 8 pixels in and halfway down the
        // swatch, is mapped to form coordinates.
        const QPoint SwatchCentre = Swatch->mapTo(Form, QPoint(8, Swatch->height() / 2));
        EXPECT_EQ(Picture.pixelColor(SwatchCentre), QColor(255, 0, 0));
        QToolButton* Black = Frame->Frame_Multihead_HeadList_Editor1->HeadFrames()[1]->SpeedButton_BlackHead;
        EXPECT_TRUE(Black->isChecked());
        const QPoint BlackEdge = Black->mapTo(Form, QPoint(4, Black->height() / 2));
        EXPECT_LT(Picture.pixelColor(BlackEdge).lightness(), 40);
        // The unpressed button of head 0 is the counter-check: sampled at the same spot, it must
        // be clearly lighter, so a uniformly dark picture can't pass.
        QToolButton* Normal = Frame->Frame_Multihead_HeadList_Editor1->HeadFrames()[0]->SpeedButton_BlackHead;
        EXPECT_GT(Picture.pixelColor(Normal->mapTo(Form, QPoint(4, Normal->height() / 2))).lightness(), 100);
    }
}

}  // namespace
