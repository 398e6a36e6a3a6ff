// The system mixer as the program wires it (InstallAudioServices) with a
// stand-in mixer: the main window's volume slider, its mute actions and the
// application-volume commands' calls reach the mixer, and the mixer's own
// changes reach the window's texts. The mixer opened beside the start-up
// reaches the four entries, and the log, where the start-up takes it.

#include "app/App_Wave.h"

#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "platform/PlatformSystemVolume.h"
#include "services/AudioServices.h"
#include "support/TestLog.h"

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

namespace {

bool anySystemVolumeEntrySet() {
    const TAudioServices& audio = AudioServices();
    return audio.SystemVolume || audio.SetSystemVolume || audio.SystemMute || audio.SetSystemMute;
}

bool allSystemVolumeEntriesSet() {
    const TAudioServices& audio = AudioServices();
    return audio.SystemVolume && audio.SetSystemVolume && audio.SystemMute && audio.SetSystemMute;
}

}  // namespace

TEST(SystemMixerOpenedBesideTheStartup, ReachesTheEntriesWhereItIsTaken) {
    struct TCase {
        const char* What;
        bool Finds;
        const char* Logged;
    };
    const TCase cases[] = {
        {"with a mixer", true, "System master volume: stand-in mixer"},
        {"without one", false,
         "System master volume: this machine has no system mixer (no sound server sink, no ALSA master element)"},
    };
    for (const TCase& c : cases) {
        SetSystemMixer(nullptr);
        SetAudioServices({});
        zeltest::LogCapture log;
        StartOpeningSystemMixer([&c]() -> std::unique_ptr<ISystemMixer> {
            if (!c.Finds) return nullptr;
            return std::make_unique<TStandInSystemMixer>();
        });
        // The registration leaves them unset while the opening runs.
        InstallAudioServices();
        EXPECT_FALSE(anySystemVolumeEntrySet()) << c.What;
        EXPECT_TRUE(AudioServices().WaveMixerInformations) << c.What << ": the other entries are set";
        EXPECT_FALSE(log.Texts().join(u'\n').contains(QStringLiteral("System master volume"))) << c.What;

        TakeSystemMixer();
        EXPECT_EQ(allSystemVolumeEntriesSet(), c.Finds) << c.What;
        EXPECT_EQ(anySystemVolumeEntrySet(), c.Finds) << c.What;
        EXPECT_TRUE(AudioServices().WaveMixerInformations) << c.What;
        EXPECT_EQ(log.Texts().filter(QStringLiteral("System master volume")),
                  QStringList{QString::fromLatin1(c.Logged)})
            << c.What;
        if (c.Finds) {
            AudioServices().SetSystemVolume(1234);
            EXPECT_EQ(AudioServices().SystemVolume(), 1234) << c.What;
        }
        // Taken once: the stop's turn, and another registration, find
        // nothing new (and look for no mixer again).
        TakeSystemMixer();
        InstallAudioServices();
        EXPECT_EQ(anySystemVolumeEntrySet(), c.Finds) << c.What;
        EXPECT_EQ(log.Texts().filter(QStringLiteral("System master volume")).size(), 2) << c.What;
    }
    SetAudioServices({});
    SetSystemMixer(nullptr);
}
