// The fade and normalize dialogs: their presets in "FadeSettings.INI", the
// quick buttons, and the values they answer.

#include "audio/forms/FadeSettings_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the real dialogs against a temporary configuration folder, so a test starts without
// "FadeSettings.INI" and cannot touch the user's presets. The dialog objects live as long as the
// test: what one run answers is still in them when the next run opens, and the tests build on that
// order.
class FadeSettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Path_Configuration is shared by the whole test program, so the old value is kept here
        // for TearDown to put back.
        Before = Path_Configuration;
        Path_Configuration = Dir.path() + QLatin1Char('/');
    }
    void TearDown() override {
        Path_Configuration = Before;
        Fade.OnShowForm = nullptr;
        Normalize.OnShowForm = nullptr;
    }
    QString IniPath() const { return Dir.filePath(QStringLiteral("FadeSettings.INI")); }
    // Shows the fade dialog, runs Step on it and closes it with OK or
    // CANCEL.
    bool RunFade(const std::function<void(TForm_FadeSettingsDialog*)>& Step, bool Ok) {
        // Execute returns only once the dialog is closed, so the dialog has to be driven from
        // inside it. The zero timer lets the handler return first and runs Step from the dialog's
        // event loop. Form is captured by value because the handler's parameter is gone by then;
        // Step and Ok are references into this call and hold only until Execute returns.
        Fade.OnShowForm = [&](TForm_FadeSettingsDialog* Form) {
            QTimer::singleShot(0, Form, [&, Form] {
                // A failed ASSERT inside Step leaves only Step, so the click below still closes
                // the dialog and the test does not hang.
                Step(Form);
                (Ok ? Form->Button_OK : Form->Button_CANCEL)->click();
            });
        };
        return Fade.Execute();
    }
    bool RunNormalize(const std::function<void(TForm_NormalizeSettingsDialog*)>& Step, bool Ok) {
        Normalize.OnShowForm = [&](TForm_NormalizeSettingsDialog* Form) {
            QTimer::singleShot(0, Form, [&, Form] {
                Step(Form);
                (Ok ? Form->Button_OK : Form->Button_CANCEL)->click();
            });
        };
        return Normalize.Execute();
    }

    QTemporaryDir Dir;
    QString Before;
    TFadeSettingsDialog Fade;
    TNormalizeSettingsDialog Normalize;
};

// Returns void because ASSERT needs it. Ok must be a direct child of Form: its geometry counts
// from its parent, and the centre is looked up in the picture of Form.
void checkDialogPicture(QWidget* Form, QPushButton* Ok, const QString& Name) {
    const QImage shot = Form->grab().toImage();
    shot.save(zeltest::screenshotPath(Name));
    ASSERT_FALSE(shot.isNull());
    // The OK button stands out from the form's background.
    EXPECT_NE(shot.pixelColor(2, 2), shot.pixelColor(Ok->geometry().center()));
}

TEST_F(FadeSettingsDialogs, FadePresetsQuickButtonsAndFile) {
    // Without a file every preset reads 1000 -> 1000; the file exists after.
    ASSERT_FALSE(RunFade(
        [&](TForm_FadeSettingsDialog* Form) {
            for (QPushButton* b : Form->SpeedButton_User) EXPECT_EQ(b->text(), QStringLiteral("1000 -> 1000"));
            EXPECT_EQ(Form->windowTitle(), QStringLiteral("Fade-settings"));
            checkDialogPicture(Form, Form->Button_OK, QStringLiteral("WaveEditor_FadeSettings"));
        },
        false));
    EXPECT_TRUE(QFile::exists(IniPath()));

    // Quick buttons, Swap, and a right-button press on preset 3 stores it
    // (also when the dialog is cancelled).
    ASSERT_FALSE(RunFade(
        [&](TForm_FadeSettingsDialog* Form) {
            struct TQuick {
                QPushButton* Button;
                int From;
                int To;
            };
            // The order matters: the last entry leaves 1000 -> 0 in the boxes, which Swap then
            // turns into the 0 -> 1000 that is stored below.
            for (const TQuick& q :
                 {TQuick{Form->Button_FadeUp, 0, 1000}, TQuick{Form->Button_FadeUpFrom500, 500, 1000},
                  TQuick{Form->ButtonFadeDown500, 1000, 500}, TQuick{Form->Button_FadeDown, 1000, 0}}) {
                q.Button->click();
                EXPECT_EQ(Form->SpinEdit_FromPromille->value(), q.From);
                EXPECT_EQ(Form->SpinEdit_ToPromille->value(), q.To);
            }
            Form->Button_Swap->click();
            EXPECT_EQ(Form->SpinEdit_FromPromille->value(), 0);
            EXPECT_EQ(Form->SpinEdit_ToPromille->value(), 1000);
            // Index 2 is preset 3, "User_3" in the file. The press alone stores the boxes' values;
            // no release is sent.
            QTest::mousePress(Form->SpeedButton_User[2], Qt::RightButton);
            EXPECT_EQ(Form->SpeedButton_User[2]->text(), QStringLiteral("0 -> 1000"));
        },
        false));
    {
        // A separate reader shows that the values reached the file and not just the button's text.
        TQMXIniFile ini(IniPath());
        EXPECT_EQ(ini.ReadString(QStringLiteral("User_Fade-Settings"), QStringLiteral("User_3_From"), {}),
                  QStringLiteral("0"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("User_Fade-Settings"), QStringLiteral("User_3_To"), {}),
                  QStringLiteral("1000"));
    }
    // The next dialog shows it, and a click loads it; OK answers it.
    EXPECT_EQ(Fade.FromPromille, 1000);
    ASSERT_TRUE(RunFade(
        [&](TForm_FadeSettingsDialog* Form) {
            EXPECT_EQ(Form->SpeedButton_User[2]->text(), QStringLiteral("0 -> 1000"));
            Form->SpeedButton_User[2]->click();
        },
        true));
    // The cancelled runs left this at 1000, so the 0 can only come from the preset loaded before
    // OK.
    EXPECT_EQ(Fade.FromPromille, 0);
    EXPECT_EQ(Fade.ToPromille, 1000);
}

TEST_F(FadeSettingsDialogs, NormalizePresetsAndAnswer) {
    ASSERT_FALSE(RunNormalize(
        [&](TForm_NormalizeSettingsDialog* Form) {
            for (QPushButton* b : Form->SpeedButton_User) EXPECT_EQ(b->text(), QStringLiteral("1000 permille"));
            EXPECT_TRUE(Form->RadioButton_Permille->isChecked());
            EXPECT_FALSE(Form->RadioButton_MaxValue->isChecked());
            checkDialogPicture(Form, Form->Button_OK, QStringLiteral("WaveEditor_NormalizeSettings"));
            // Entering a value checks its radio button; the other goes off.
            Form->SpinEdit_MaxValue->setValue(16000);
            EXPECT_TRUE(Form->RadioButton_MaxValue->isChecked());
            EXPECT_FALSE(Form->RadioButton_Permille->isChecked());
            QTest::mousePress(Form->SpeedButton_User[1], Qt::RightButton);
            // The text names the kind along with the number: with the maximum radio button on,
            // 16000 is stored as an absolute value.
            EXPECT_EQ(Form->SpeedButton_User[1]->text(), QStringLiteral("16000 maximum"));
        },
        false));
    {
        TQMXIniFile ini(IniPath());
        EXPECT_EQ(ini.ReadString(QStringLiteral("User_Normalize-Settings"), QStringLiteral("User_2_Value"), {}),
                  QStringLiteral("16000"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("User_Normalize-Settings"), QStringLiteral("User_2_Absolute"), {}),
                  QStringLiteral("1"));
    }
    // Cancel drops the choice made in the dialog, though the preset stored during the same run
    // stays in the file.
    EXPECT_FALSE(Normalize.MaxValueSelected);
    // A later click on the preset selects the absolute value and sets it.
    ASSERT_TRUE(RunNormalize(
        [&](TForm_NormalizeSettingsDialog* Form) {
            EXPECT_TRUE(Form->RadioButton_Permille->isChecked());
            Form->SpeedButton_User[1]->click();
            EXPECT_TRUE(Form->RadioButton_MaxValue->isChecked());
            EXPECT_EQ(Form->SpinEdit_MaxValue->value(), 16000);
            // Changed after the preset was loaded, so the answer must be the box's 20000 and not
            // the preset's 16000.
            Form->SpinEdit_MaxValue->setValue(20000);
        },
        true));
    EXPECT_TRUE(Normalize.MaxValueSelected);
    EXPECT_EQ(Normalize.SelectedValue, 20000);
    // A click on the relative radio button switches back.
    ASSERT_TRUE(RunNormalize(
        [&](TForm_NormalizeSettingsDialog* Form) {
            // This run opens with the maximum selected, as the last OK left it.
            Form->RadioButton_Permille->click();
            EXPECT_FALSE(Form->RadioButton_MaxValue->isChecked());
        },
        true));
    EXPECT_FALSE(Normalize.MaxValueSelected);
    // The answer comes from the box of the selected kind: 1000 permille, not the 20000 answered
    // before.
    EXPECT_EQ(Normalize.SelectedValue, 1000);
}

}  // namespace
