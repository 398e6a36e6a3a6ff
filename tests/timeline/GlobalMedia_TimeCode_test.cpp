// The transport following MIDI and free timecode, driven with event times
// the test controls.

#include "TransportTestDoubles.h"

using namespace transporttest;

namespace {

constexpr int64_t cChaseMS = 10000;  // positions per millisecond

class TimeCodeChase : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        Tab.Project->SetProjektLength(3600 * 1000 * cChaseMS);
        Device.FTimeCodeTolerancyTime = 500;
    }

    // One MIDI event right after a pass of the clock thread.
    bool Midi(int64_t TimeCode, bool SetPositionOnly = false) {
        Manager->UpdatePlayPosition(true);
        return Manager->ProcessTimeCode(TimeCode, &Device, SetPositionOnly);
    }

    // Starts following at TimeCode and sends one steady event 40 ms later.
    void StartMidi(int64_t TimeCode) {
        Manager->SetStatus(msStopped);
        Manager->SetPlaybackRate(1.0);
        ASSERT_TRUE(Midi(TimeCode));
        EXPECT_EQ(Device.FTimeCodeInfoStr, QStringLiteral("Starting..."));
        EXPECT_EQ(Manager->Status(), msPlaying);
        EXPECT_EQ(Manager->PlayPosition(), TimeCode + Device.FTimeCodePrerollTime * cChaseMS);
        Clock->Advance(40);
        ASSERT_TRUE(Midi(TimeCode + 40 * cChaseMS));
    }

    TTimeCodeDevice Device;
};

TEST_F(TimeCodeChase, MidiTimeCodeCorrectsTheRateByTheDifference) {
    struct Case {
        int AheadMS;  // the start's preroll puts the play position this far ahead
        double Rate;
        const char* Text;
    };
    const Case cases[] = {
        {1200, 0.5, "Slowing down with 100%"},
        {-1200, 2.0, "Catching up with 100%"},
        {700, 1 / 1.5, "Slowing down with 50%"},
        {-300, 1.2, "Catching up with 20%"},
        {-60, 1.1, "Catching up with 10%"},
        {20, 1 / 1.01, "Slowing down with 1%"},
        {-8, 1.0025, "Catching up with 0.25%"},
        {3, 1.0, "In sync."},
        {-3, 1.0, "In sync."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Device.FTimeCodePrerollTime = c.AheadMS;
        StartMidi(10000 * cChaseMS);
        EXPECT_EQ(Device.FTimeCodeInfoStr, QString::fromLatin1(c.Text));
        EXPECT_NEAR(Manager->PlaybackRate(), c.Rate, 1e-9);
        EXPECT_EQ(Manager->TimeCode().FTimeCodePlaypositionDiffMS, c.AheadMS);
    }
    // a correction ends after one second without another
    Device.FTimeCodePrerollTime = 1200;
    StartMidi(10000 * cChaseMS);
    Run(999);
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate(), 0.5);
    Run(2);
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate(), 1.0);
}

TEST_F(TimeCodeChase, MidiAccuracyAndRefusedEvents) {
    StartMidi(10000 * cChaseMS);
    EXPECT_EQ(Manager->TimeCode().FTimeCodeEventAccuracy, 0);
    EXPECT_EQ(Manager->TimeCodeEventAccuracyInfoStr(), QStringLiteral("Accuracy (OK):"));
    EXPECT_EQ(Manager->TimeCodeEventAccuracyValueStr(), QStringLiteral("0ms"));

    // 190 ms between events whose timecode moved 40 ms: jitter of 150 ms
    Clock->Advance(190);
    const double rate = Manager->PlaybackRate();
    EXPECT_TRUE(Midi(10080 * cChaseMS));
    EXPECT_EQ(Device.FTimeCodeInfoStr, QStringLiteral("ignored > timecode frequency out of range (190ms)..."));
    EXPECT_EQ(Manager->TimeCodeEventAccuracyInfoStr(), QStringLiteral("Accuracy (TOO LOW):"));
    EXPECT_EQ(Manager->PlaybackRate(), rate);

    // positioning messages pause at the position plus the preroll
    Device.FTimeCodePrerollTime = 100;
    Clock->Advance(40);
    EXPECT_TRUE(Midi(20000 * cChaseMS, true));
    EXPECT_EQ(Device.FTimeCodeInfoStr, QStringLiteral("Adjusting position..."));
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), 20100 * cChaseMS);

    EXPECT_TRUE(Manager->ProcessTimeCode(3601 * 1000 * cChaseMS, &Device, false));
    EXPECT_EQ(Device.FTimeCodeInfoStr, QStringLiteral("ignored > timecode behind project..."));

    const int events = Manager->TimeCode().FTimeCodeEventNr;
    Manager->SetIsProjectLoading(true);
    EXPECT_FALSE(Manager->ProcessTimeCode(1000 * cChaseMS, &Device, false));
    EXPECT_EQ(Device.FTimeCodeInfoStr, QStringLiteral("ignored > system busy..."));
    Manager->SetIsProjectLoading(false);
    EXPECT_EQ(Manager->TimeCode().FTimeCodeEventNr, events);
}

TEST_F(TimeCodeChase, MissingEventsPauseAfterTheTolerance) {
    StartMidi(10000 * cChaseMS);
    EXPECT_TRUE(Manager->TimeCode().FTimeCodeReadingActive);
    Run(499);
    EXPECT_EQ(Manager->Status(), msPlaying);
    Run(1);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_FALSE(Manager->TimeCode().FTimeCodeReadingActive);
    // a transport that plays without timecode is left alone
    Manager->SetStatus(msPlaying);
    Run(1000);
    EXPECT_EQ(Manager->Status(), msPlaying);
}

class FreeTimeCodeChase : public TimeCodeChase {
protected:
    // Starts following at TimeCode.
    void StartFree(int64_t TimeCode) {
        Manager->SetStatus(msStopped);
        Clock->Advance(40);
        ASSERT_TRUE(Manager->ProcessFreeTimeCode(TimeCode, &Device, false));
        EXPECT_EQ(Device.FFreeTimeCodeInfoStr, QStringLiteral("Starting..."));
        EXPECT_EQ(Manager->PlayPosition(), TimeCode);
        EXPECT_EQ(Manager->Status(), msPlaying);
    }
};

TEST_F(FreeTimeCodeChase, RateFollowsTheTimeCodeAndNeverTurnsNegative) {
    Manager->SetPlaybackrate_Min(-10.0);
    struct Case {
        double TransportRate;  // the rate the show ran at since the start
        int AdvanceMS;         // timecode advance within the 200 ms to the next event
        double Rate;
        const char* Text;
    };
    const Case cases[] = {
        // play 180 ms ahead, tolerance 40 ms: 0.1 - 2 would run backwards
        {1.0, 20, 0.0, "Tolerancy: 40.0ms - Slowing down (200%)..."},
        // play 1200 ms behind, tolerance 400 ms: 1 + 2, limited to the maximum
        {-5.0, 200, 2.0, "Tolerancy: 400.0ms - Catching up (200%)..."},
        // play 60 ms behind, tolerance 40 ms
        {-0.2, 20, 0.2, "Tolerancy: 40.0ms - Catching up (10%)..."},
        {1.0, 200, 1.0, "Tolerancy: 400.0ms - In sync..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        StartFree(10000 * cChaseMS);
        Manager->SetPlaybackRate(c.TransportRate);
        Clock->Advance(200);
        Manager->UpdatePlayPosition(true);
        ASSERT_TRUE(Manager->ProcessFreeTimeCode((10000 + c.AdvanceMS) * cChaseMS, &Device, false));
        EXPECT_EQ(Device.FFreeTimeCodeInfoStr, QString::fromLatin1(c.Text));
        EXPECT_NEAR(Manager->PlaybackRate(), c.Rate, 1e-9);
    }
}

TEST_F(FreeTimeCodeChase, EventsTooCloseJumpsAndAbsorbability) {
    StartFree(10000 * cChaseMS);
    const int64_t position = Manager->TimeCode().FTimeCodePlayposition;
    const double rate = Manager->PlaybackRate();
    // 15 ms after the previous event: taken, nothing moves
    Clock->Advance(15);
    const int events = Manager->TimeCode().FTimeCodeEventNr;
    EXPECT_TRUE(Manager->ProcessFreeTimeCode(50000 * cChaseMS, &Device, false));
    EXPECT_EQ(Manager->TimeCode().FTimeCodeEventNr, events + 1);
    EXPECT_EQ(Manager->TimeCode().FTimeCodePlayposition, position);
    EXPECT_EQ(Manager->PlaybackRate(), rate);

    // more than 10 s away: pause and jump instead of speeding
    Clock->Advance(30);
    EXPECT_TRUE(Manager->ProcessFreeTimeCode(40000 * cChaseMS, &Device, false));
    EXPECT_EQ(Device.FFreeTimeCodeInfoStr, QStringLiteral("Adjusting position..."));
    EXPECT_NE(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->PlayPosition(), 40000 * cChaseMS);

    // outside the project: ignored
    Clock->Advance(30);
    EXPECT_TRUE(Manager->ProcessFreeTimeCode(-5 * cChaseMS, &Device, false));
    EXPECT_EQ(Device.FFreeTimeCodeInfoStr, QStringLiteral("ignored > timecode outside project..."));

    // absorbability 4: a jump by 1 s is approached a quarter of the rest per event
    Device.FFreeTimeCodeAbsorbabilityValue = 4;
    Device.FFreeTimeCodePreOffset = 100;
    Device.FFreeTimeCodeOffset = 40000 * cChaseMS - 100;
    Clock->Advance(30);
    Manager->ProcessFreeTimeCode(100 + 100, &Device, false);  // settles near 40 s first
    for (int i = 0; i < 60; ++i) {
        Clock->Advance(30);
        Manager->ProcessFreeTimeCode(200, &Device, false);
    }
    const int64_t settled = Manager->TimeCode().FTimeCodePlayposition;
    EXPECT_NEAR(double(settled), 40000 * cChaseMS, 20.0);
    Clock->Advance(30);
    Manager->ProcessFreeTimeCode(200 + 1000 * cChaseMS, &Device, false);
    const int64_t first = Manager->TimeCode().FTimeCodePlayposition;
    EXPECT_NEAR(double(first - settled), 250 * cChaseMS, 20.0);
    Clock->Advance(30);
    Manager->ProcessFreeTimeCode(200 + 1000 * cChaseMS, &Device, false);
    EXPECT_NEAR(double(Manager->TimeCode().FTimeCodePlayposition - first), 187.5 * cChaseMS, 20.0);

    // a multiplicator of zero takes the event without following it
    Device.FFreeTimeCodeMultiplicator = 0.0f;
    Clock->Advance(30);
    const int64_t kept = Manager->TimeCode().FTimeCodePlayposition;
    EXPECT_TRUE(Manager->ProcessFreeTimeCode(0, &Device, false));
    EXPECT_EQ(Manager->TimeCode().FTimeCodePlayposition, kept);
}

}  // namespace
