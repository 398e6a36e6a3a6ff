// The track kinds "Configure tracks" offers in the program come from the
// subsystems' registrations: the control, wave, mirevo-Object and
// mirevo-Global tracks after the locator track, in the start-up's order of
// the registrations, each with the names and class the window always had.
#include "audio/forms/Wave_Extension.h"
#include "control/forms/Control_Extension.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"
#include "visual/forms/Mirevo_Extension.h"

#include <QCheckBox>
#include <QGroupBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ProgramTrackKinds, ComeFromTheRegistrationsInTheirOrder) {
    // As RegisterStartupSteps runs them: control track, wave track, visual output.
    RegisterControlTrackExtension();
    RegisterWaveTrackExtension();
    RegisterMirevoTrackExtension();
    InstallMainWindowExtensions();
    auto form = std::make_unique<TForm_ConfigurateTracks>();

    struct TKind {
        const char* Caption;
        const char* ClassName;
        const char* CheckBox;
        const char* Box;
    };
    const TKind expected[] = {
        {"Locator track", "TCustomSpurControl", "CheckBox_Tracktype_Locator", "GroupBox_LocatorTrack"},
        {"Control track", "TControlSpurControl", "CheckBox_Tracktype_Control", "GroupBox_ControlTrack"},
        {"Wave track", "TWaveSpurControl", "CheckBox_Tracktype_Wave", "GroupBox_WaveTrack"},
        {"mirevo-Object track", "TMirevoObjectSpurControl", "CheckBox_Tracktype_mirevo_Object",
         "GroupBox_mirevoObjectTrack"},
        {"mirevo-Global track", "TMirevoGlobalSpurControl", "CheckBox_Tracktype_mirevo_Global",
         "GroupBox_mirevoGlobalTrack"},
    };
    ASSERT_EQ(form->Kinds().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].Caption);
        const TForm_ConfigurateTracks::TKind& kind = form->Kinds()[i];
        EXPECT_EQ(kind.CheckBox->text(), QString::fromLatin1(expected[i].Caption));
        EXPECT_EQ(kind.ClassName, QString::fromLatin1(expected[i].ClassName));
        EXPECT_NE(kind.Class, nullptr) << "the registration registers the class with the timeline";
        EXPECT_EQ(kind.CheckBox->objectName(), QString::fromLatin1(expected[i].CheckBox));
        auto* box = qobject_cast<QGroupBox*>(kind.CheckBox->parent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QString::fromLatin1(expected[i].Box));
        EXPECT_TRUE(box->isEnabled());
    }
    form.reset();
    for (const char* name : {"Control track", "Wave track", "mirevo tracks"})
        UnregisterMainWindowExtension(QString::fromLatin1(name));
}

}  // namespace
