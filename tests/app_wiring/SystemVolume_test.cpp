// The system mixer as the program wires it (InstallAudioServices) with a
// stand-in mixer: the main window's volume slider, its mute actions and the
// application-volume commands' calls reach the mixer, and the mixer's own
// changes reach the window's texts.

#include "app/App_Wave.h"

#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "platform/PlatformSystemVolume.h"
#include "services/AudioServices.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using mainwindowtest::MainWindowFixture;

// A mixer holding its volume and mute.
class TStandInSystemMixer : public ISystemMixer {
public:
    QString Description() const override { return QStringLiteral("stand-in mixer"); }
    bool ReadVolume(uint32_t& Value) override {
        Value = Volume;
        return true;
    }
    bool WriteVolume(uint32_t Value) override {
        Volume = Value;
        return true;
    }
    bool ReadMute(bool& Value) override {
        Value = Mute;
        return true;
    }
    bool WriteMute(bool Value) override {
        Mute = Value;
        return true;
    }
    uint32_t Volume = 65535;
    bool Mute = false;
};

class SystemVolumeWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        auto mixer = std::make_unique<TStandInSystemMixer>();
        Mixer = mixer.get();
        SetSystemMixer(std::move(mixer));
        InstallAudioServices();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetAudioServices({});
        SetSystemMixer(nullptr);
    }
    QString Shown() {
        Window->StatusArea()->IdleRefresh();
        return Window->StatusArea()->SystemVolumeSlider()->Label_MasterVolInfo->text();
    }
    TStandInSystemMixer* Mixer = nullptr;
};

}  // namespace

TEST_F(SystemVolumeWiring, SliderMuteAndCommandsReachTheMixer) {
    TMainWindowTransport* t = Window->Transport();
    ASSERT_TRUE(AudioServices().SetSystemVolume);
    // ".VOLUME_APP_SET=50" calls this.
    t->ChangeApplicationVolume(50, true);
    EXPECT_EQ(Mixer->Volume, 32768u);
    EXPECT_EQ(Shown(), QStringLiteral("App-Vol: 50%"));
    EXPECT_EQ(Window->StatusArea()->SystemVolumeSlider()->SchiebeRegler_MasterVolume->Value(), 32768);

    // ".VOLUME_APP_INC" / "_DEC": one percent of the range.
    t->MasterVolume_Up();
    EXPECT_EQ(Mixer->Volume, 32768u + 655u);
    t->MasterVolume_Down();
    EXPECT_EQ(Mixer->Volume, 32768u);

    t->Action_ApplicationVolumeMuteTOGGLE->trigger();
    EXPECT_TRUE(Mixer->Mute);
    EXPECT_EQ(Shown(), QStringLiteral("App-Vol: Mute"));
    t->ApplicationVolumeMute(false);
    EXPECT_FALSE(Mixer->Mute);

    // A change made at the mixer shows with the next refresh.
    Mixer->Volume = 6554;
    t->AudioMixer_SystemControlChange();
    EXPECT_EQ(Shown(), QStringLiteral("App-Vol: 10%"));
}
