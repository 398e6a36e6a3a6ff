// The system master volume's four functions: what they answer without a
// mixer, the round trip of volume and mute through a mixer, and the look for
// a mixer on a machine that offers neither a sound server nor ALSA's mixer.

#include "platform/PlatformSystemVolume.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// A mixer holding its volume and mute, counting what it is asked.
class TFakeSystemMixer : public ISystemMixer {
public:
    explicit TFakeSystemMixer(int* Alive = nullptr) : FAlive(Alive) {
        if (FAlive) ++*FAlive;
    }
    ~TFakeSystemMixer() override {
        if (FAlive) --*FAlive;
    }
    QString Description() const override { return QStringLiteral("fake"); }
    bool ReadVolume(uint32_t& Value) override {
        Value = Volume;
        return true;
    }
    bool WriteVolume(uint32_t Value) override {
        if (Value > 65535) return false;
        Volume = Value;
        return true;
    }
    bool ReadMute(bool& Value) override {
        ++MuteReads;
        Value = Mute;
        return true;
    }
    bool WriteMute(bool Value) override {
        Mute = Value;
        return true;
    }
    uint32_t Volume = 1000;
    bool Mute = false;
    int MuteReads = 0;

private:
    int* FAlive;
};

class SystemVolume : public ::testing::Test {
protected:
    void TearDown() override { SetSystemMixer(nullptr); }
};

}  // namespace

TEST_F(SystemVolume, WithoutAMixerEveryCallFails) {
    SetSystemMixer(nullptr);
    EXPECT_FALSE(SystemMixerPresent());
    EXPECT_EQ(GetSystemMasterVolume(), 0);
    EXPECT_FALSE(GetSystemMasterMute());
    EXPECT_FALSE(SetSystemMasterVolume(100));
    EXPECT_FALSE(SetSystemMasterMute(true));
}

TEST_F(SystemVolume, VolumeAndMuteRoundTripUnchanged) {
    int alive = 0;
    auto owned = std::make_unique<TFakeSystemMixer>(&alive);
    TFakeSystemMixer* fake = owned.get();
    SetSystemMixer(std::move(owned));
    ASSERT_TRUE(SystemMixerPresent());
    EXPECT_EQ(SystemMixerDescription(), QStringLiteral("fake"));
    for (int value : {0, 1, 32768, 65535}) {
        EXPECT_TRUE(SetSystemMasterVolume(value));
        EXPECT_EQ(GetSystemMasterVolume(), value);
    }
    // What the mixer refuses, and negative values, change nothing.
    EXPECT_FALSE(SetSystemMasterVolume(65536));
    EXPECT_FALSE(SetSystemMasterVolume(-1));
    EXPECT_EQ(GetSystemMasterVolume(), 65535);

    EXPECT_TRUE(SetSystemMasterMute(true));
    EXPECT_TRUE(GetSystemMasterMute());
    EXPECT_TRUE(SetSystemMasterMute(false));
    EXPECT_FALSE(GetSystemMasterMute());
    EXPECT_EQ(fake->MuteReads, 4);  // each set reads the state first

    // A mixer replaced is released.
    SetSystemMixer(std::make_unique<TFakeSystemMixer>(&alive));
    EXPECT_EQ(alive, 1);
    SetSystemMixer(nullptr);
    EXPECT_EQ(alive, 0);
}

// Neither a sound server nor an ALSA device: the look finds no mixer, at
// once, and says nothing on the console.
TEST_F(SystemVolume, AMachineWithNeitherHasNoMixer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile empty(dir.filePath(QStringLiteral("alsa.conf")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    setenv("PULSE_SERVER", ("unix:" + dir.filePath(QStringLiteral("no-server"))).toLocal8Bit().constData(), 1);
    setenv("ALSA_CONFIG_PATH", empty.fileName().toLocal8Bit().constData(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenSystemMixer(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    unsetenv("PULSE_SERVER");
    unsetenv("ALSA_CONFIG_PATH");
}

// Opened at run time: a function name the library lacks would leave the
// program without the sound server's mixer on every machine, silently.
TEST_F(SystemVolume, TheSoundServersLibraryIsFoundWithEveryFunctionWhereInstalled) {
    if (!QFile::exists(QStringLiteral("/usr/include/pulse/pulseaudio.h")))
        GTEST_SKIP() << "built without the sound server's headers";
    EXPECT_TRUE(SystemMixerSoundServerLibraryFound());
}

// The opening beside the start-up: the mixer it finds (or that it found
// none) arrives only when taken; a mixer set before it starts, or while it
// runs, is the one that stays.
TEST_F(SystemVolume, AnOpeningBesideTheStartupArrivesWhenTaken) {
    struct TCase {
        const char* What;
        bool Finds;
        bool SetBefore;
        bool SetWhileOpening;
        bool OpenerAsked;
        const char* Kept;  // the description afterwards; null: no mixer
    };
    const TCase cases[] = {
        {"finds a mixer", true, false, false, true, "found"},
        {"finds none", false, false, false, true, nullptr},
        {"a mixer set before", true, true, false, false, "fake"},
        {"a mixer set while it opens", true, false, true, true, "fake"},
    };
    for (const TCase& c : cases) {
        SetSystemMixer(c.SetBefore ? std::make_unique<TFakeSystemMixer>() : nullptr);
        int alive = 0;
        bool asked = false;
        StartOpeningSystemMixer([&]() -> std::unique_ptr<ISystemMixer> {
            asked = true;
            if (!c.Finds) return nullptr;
            class TFound : public TFakeSystemMixer {
            public:
                using TFakeSystemMixer::TFakeSystemMixer;
                QString Description() const override { return QStringLiteral("found"); }
            };
            return std::make_unique<TFound>(&alive);
        });
        EXPECT_EQ(SystemMixerOpeningPending(), !c.SetBefore) << c.What;
        if (!c.SetBefore) {
            EXPECT_FALSE(SystemMixerOpeningTaken()) << c.What;
            if (!c.SetWhileOpening) EXPECT_FALSE(SystemMixerPresent()) << c.What << ": set before it was taken";
        }
        if (c.SetWhileOpening) SetSystemMixer(std::make_unique<TFakeSystemMixer>());
        EXPECT_EQ(TakeOpenedSystemMixer(), !c.SetBefore) << c.What;
        EXPECT_FALSE(SystemMixerOpeningPending()) << c.What;
        EXPECT_FALSE(TakeOpenedSystemMixer()) << c.What << ": taken twice";
        EXPECT_EQ(asked, c.OpenerAsked) << c.What;
        EXPECT_EQ(SystemMixerOpeningTaken(), !c.SetBefore) << c.What;
        EXPECT_EQ(SystemMixerPresent(), c.Kept != nullptr) << c.What;
        if (c.Kept) EXPECT_EQ(SystemMixerDescription(), QString::fromLatin1(c.Kept)) << c.What;
        // A mixer found but not kept is released at once.
        EXPECT_EQ(alive, c.Kept && QLatin1String(c.Kept) == "found" ? 1 : 0) << c.What;
        SetSystemMixer(nullptr);
        EXPECT_FALSE(SystemMixerOpeningTaken()) << c.What << ": a mixer set anew is looked for again";
    }
}
