// The object devices' peak sets of a waveplayer are configured with the
// mixer's tool structures, as the wave tracks' sets are, so the level of an
// object's media audio has room to be written.

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio/WavePeakData.h"
#include "services/VisualOutputServices.h"

#include <QScopeGuard>

#include <map>
#include <memory>

using namespace wavemixertest;

namespace {

TEST(WaveMixerObjectPeaks, ObjectSetsAreConfiguredLikeTheTrackSetsOfTheirPlayer) {
    // Two object addresses with sets of their own; the others have none.
    std::map<std::pair<int, int>, std::unique_ptr<TWavePeakDataSet>> sets;
    for (int address : {3, 299})
        for (int player = 0; player < 4; ++player) sets[{address, player}] = std::make_unique<TWavePeakDataSet>();
    const TVisualOutputServices saved = VisualOutputServices();
    TVisualOutputServices s = saved;
    s.ObjectPeakDataSet = [&sets](int Address, int Player) -> TWavePeakDataSet* {
        const auto it = sets.find({Address, Player});
        return it == sets.end() ? nullptr : it->second.get();
    };
    SetVisualOutputServices(s);
    zeltest::ScopedDataRoot dataRoot;
    transporttest::TTestControl tab;
    TDiskPlaybackRig rig;
    ASSERT_TRUE(rig.Start([](TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t) {}));
    rig.AttachTab(tab, 48000);
    rig.Transport->SetStatus(msPaused);
    ASSERT_TRUE(rig.Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    rig.Mixer->InitializeToolsStructures(-1);
    for (const auto& [key, set] : sets) {
        SCOPED_TRACE(std::to_string(key.first) + "/" + std::to_string(key.second));
        TWavePeakDataSet* track = rig.Mixer->PeakDataPTRForAddress(0, key.second);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(set->IsInUse(), track->IsInUse());
        EXPECT_EQ(set->Data()->PEAK_BUFFERSIZE_Samples, track->Data()->PEAK_BUFFERSIZE_Samples);
        // Nothing meters on these addresses: their rings are not made.
        EXPECT_EQ(set->SlotsHeld(), 0);
    }
    // Player A plays: its sets have room for the peaks.
    TWavePeakDataSet* playerA = sets[std::make_pair(3, 0)].get();
    EXPECT_TRUE(playerA->IsInUse());
    EXPECT_GT(playerA->Data()->PEAK_BUFFERSIZE_Samples, 0);
    rig.Transport->SetStatus(msStopped);
    rig.Stop();
    SetVisualOutputServices(saved);
}

}  // namespace

namespace {

class WaveMixerUnusedPlayerPeaks : public WaveMixerFixture {};

// A player that played and then was turned off has its sets set up as not
// playing at the next start, as one that never played keeps them (the start
// leaves alone what it set up before and nothing wrote since).
TEST_F(WaveMixerUnusedPlayerPeaks, APlayerTurnedOffHasItsSetsOutOfUseAtTheNextStart) {
    std::map<int, std::unique_ptr<TWavePeakDataSet>> objectSets;
    for (int player = 0; player < 4; ++player) objectSets[player] = std::make_unique<TWavePeakDataSet>();
    const TVisualOutputServices saved = VisualOutputServices();
    // The players' threads still set up their sets after the last stop: the
    // services are put back once the engine and its threads are gone.
    const auto restore = qScopeGuard([&] {
        Owned.reset();
        Manager = nullptr;
        Mixer = nullptr;
        SetVisualOutputServices(saved);
    });
    TVisualOutputServices s = saved;
    s.ObjectPeakDataSet = [&objectSets](int Address, int Player) -> TWavePeakDataSet* {
        return Address == 7 ? objectSets[Player].get() : nullptr;
    };
    SetVisualOutputServices(s);
    Mixer->SetDevNAMEForWavePlayerNr(1, Mixer->DevNAMEForWavePlayerNr(0));
    Mixer->SetDevIDForWavePlayerNr(1, Mixer->DevIDForWavePlayerNr(0));
    // A player out of use has its tracks' sets out of use as well (those of
    // a playing one count down as its thread mixes).
    const auto inUse = [&](int Player) {
        const bool object = objectSets[Player]->IsInUse();
        if (!object) EXPECT_FALSE(Mixer->PeakDataPTRForAddress(0, Player)->IsInUse()) << "player " << Player;
        return object;
    };

    struct TStep {
        const char* What;
        double VolumeB;
        bool BInUse;
    } steps[] = {{"B off", 0.0, false}, {"B on", 1.0, true}, {"B off again", 0.0, false}, {"B still off", 0.0, false}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        Mixer->SetVolumeFactorForWavePlayerNr(1, step.VolumeB);
        ASSERT_TRUE(Mixer->CheckInitialize());
        Manager->SetStatus(msPaused);
        ASSERT_EQ(Mixer->Status_Set(), msPaused);
        EXPECT_TRUE(inUse(0));
        EXPECT_EQ(inUse(1), step.BInUse);
        EXPECT_FALSE(inUse(2));
        if (step.BInUse) ASSERT_TRUE(Mixer->WavePlayer(1)->WaitForBuffersPrepared(5000));
        Manager->SetStatus(msStopped);
        ASSERT_EQ(Mixer->Status_Set(), msStopped);
    }
}

}  // namespace
