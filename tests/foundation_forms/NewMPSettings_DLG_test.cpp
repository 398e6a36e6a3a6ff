/*
 * Tests the dialog that asks for the track numbers of a new project, both as a bare form and
 * through the modal Execute of its settings object. Execute blocks until the dialog closes, so
 * each interaction is queued first and runs inside the modal loop. The numbers in the settings
 * object must change only when the dialog is confirmed.
 */
#include "foundation/forms/NewMPSettings_DLG.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class NewMPSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        ApplicationFormClosed = true;
        // These numbers differ from what the spin edits start with, such as 5 against 2 wave
        // tracks, so a cancel that wrote them back would be noticed.
        settings.AnzNewWaveTracks = 5;
        settings.AnzNewControlTracks = 1;
        settings.AnzNewMirevoObjectTracks = 42;
        settings.AnzNewDLOKTracks = 3;
        settings.AnzNewDMXTracks = 4;
    }
    void TearDown() override { SaveGlobalSettings(false); }

    // Runs Action on the dialog once it is shown modally.
    static void whenShown(std::function<void(TForm_NewMPSettingsDLG*)> Action) {
        // A zero timer fires once the event loop runs, which here is the one inside Execute; by
        // then the dialog is the active modal widget.
        QTimer::singleShot(0, [Action] {
            auto* form = qobject_cast<TForm_NewMPSettingsDLG*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            Action(form);
        });
    }

    zeltest::ScopedDataRoot root;
    TNewMPSettingsDLG settings;
};

}  // namespace

TEST_F(NewMPSettingsTest, SpinEditsOfferTheirRangesAndDefaults) {
    TForm_NewMPSettingsDLG form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tracks"));
    struct Case {
        QSpinBox* spinEdit;
        QGroupBox* group;
        int maximum;
        int value;
        const char* caption;
    };
    const Case cases[] = {
        {form.SpinEdit_NAudioTracks, form.GroupBox_AnzWaveTracks, 8, 2, "Audio / Wave-tracks"},
        {form.SpinEdit_NControlTrack, form.GroupBox_AnzControlTracks, 1, 1, "Control-tracks"},
        {form.SpinEdit_NMirevoObjectTracks, form.GroupBox_AnzMirevoObjectTracks, 300, 10, "mirevo-object-tracks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.spinEdit->minimum(), 0);
        EXPECT_EQ(c.spinEdit->maximum(), c.maximum);
        EXPECT_EQ(c.spinEdit->value(), c.value);
        EXPECT_EQ(c.group->title(), QString::fromLatin1(c.caption));
        QStringList labels;
        for (const QLabel* label : c.group->findChildren<QLabel*>()) labels.append(label->text());
        // The range label has to agree with the spin edit's maximum, for example "(0..8)" for the
        // audio tracks.
        EXPECT_TRUE(labels.contains(QStringLiteral("(0..%1)").arg(c.maximum)))
            << labels.join(QLatin1Char('|')).toStdString();
    }
    // isHidden reports an explicit hide, so it is meaningful although the form itself is never
    // shown.
    EXPECT_TRUE(form.GroupBox_AnzDLOKTracks->isHidden());
    EXPECT_TRUE(form.GroupBox_AnzDMXTracks->isHidden());
}

TEST_F(NewMPSettingsTest, CancelKeepsTheNumbersAndOkTakesThem) {
    whenShown([](TForm_NewMPSettingsDLG* form) {
        // Changed before the cancel, so the test covers discarding an edit and not just an
        // untouched dialog.
        form->SpinEdit_NAudioTracks->setValue(0);
        form->Button_Cancel->click();
    });
    EXPECT_FALSE(settings.Execute());
    EXPECT_EQ(settings.AnzNewWaveTracks, 5);
    EXPECT_EQ(settings.AnzNewMirevoObjectTracks, 42);
    EXPECT_EQ(settings.AnzNewDLOKTracks, 3);

    whenShown([](TForm_NewMPSettingsDLG* form) {
        // OK has the focus when the dialog opens.
        EXPECT_EQ(form->focusWidget(), form->Button_OK);
        form->SpinEdit_NAudioTracks->setValue(9);  // beyond the range: 8
        form->SpinEdit_NControlTrack->setValue(0);
        form->SpinEdit_NMirevoObjectTracks->setValue(300);
        form->Button_OK->click();
    });
    EXPECT_TRUE(settings.Execute());
    EXPECT_EQ(settings.AnzNewWaveTracks, 8);
    EXPECT_EQ(settings.AnzNewControlTracks, 0);
    EXPECT_EQ(settings.AnzNewMirevoObjectTracks, 300);
    // The two hidden groups yield 0 on OK, replacing the 3 and 4 that the cancel had left alone.
    EXPECT_EQ(settings.AnzNewDLOKTracks, 0);
    EXPECT_EQ(settings.AnzNewDMXTracks, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
