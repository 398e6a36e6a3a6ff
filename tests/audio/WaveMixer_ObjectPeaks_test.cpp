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
