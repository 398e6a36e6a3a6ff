#pragma once
// Where a playing voice ran dry: the output passes in which it played fewer
// samples than a whole pass plays, because no block of it was queued. The
// output goes on meanwhile (the listener hears silence), while the voice's
// count of played samples, which the transport follows, stands still. Fed
// once after each output pass with the voice's count; what a whole pass
// plays is learnt from the passes themselves, per unit of playback rate.

#include <algorithm>
#include <cmath>
#include <cstdint>

class TVoiceDryCount {
public:
    // A run of passes without enough of the voice: it stood at AtSample (its
    // count of played samples) and missed Samples of its own samples.
    struct TSpell {
        int64_t AtSample = 0;
        int64_t Samples = 0;
    };

    // After an output pass: the voice's count of played samples and its
    // playback rate. Answers the spell that the pass ended (Samples 0: none).
    TSpell Pass(int64_t Played, double Rate) {
        const double rate = std::fabs(Rate);
        const int64_t played = Played - FLast;
        const bool compare = FLast >= 0 && played >= 0 && rate > 0 && rate == FRate;
        FLast = Played;
        FRate = rate;
        // The pass after a change of the rate may have played at either one.
        if (!compare) return {};
        FWholePerRate = std::max(FWholePerRate, double(played) / rate);
        const double whole = FWholePerRate * rate;
        // The resampler plays a sample more or less from pass to pass.
        const int64_t missing = std::llround(whole - double(played));
        if (missing > std::max<int64_t>(2, std::llround(whole / 100))) {
            if (FSpell.Samples == 0) FSpell.AtSample = Played;
            FSpell.Samples += missing;
            return {};
        }
        const TSpell ended = FSpell;
        FSpell = {};
        return ended;
    }
    // The voice stopped, paused or was flushed: the next pass starts anew.
    void Reset() {
        FLast = -1;
        FSpell = {};
    }

private:
    int64_t FLast = -1;
    double FRate = 0;
    double FWholePerRate = 0;
    TSpell FSpell;
};
