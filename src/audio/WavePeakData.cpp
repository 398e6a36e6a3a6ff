/*
 * Turns the absolute sample values of a stream into a ring of level-meter slots, each covering a
 * fixed number of frames. Writers merge values into the worker sample; once enough frames are
 * counted, the worker is copied into the slot of the current position and cleared for the next
 * one. PeakDataUpdateConfiguration has to run first, because with a slot count of zero the writing
 * methods return early. The positions and settings belong to the set's own lock, the slots to
 * FValuesLock, which is taken second wherever both are held. Readers take just FValuesLock, so a
 * meter never waits for a whole mixing pass.
 */
#include "audio/WavePeakData.h"

#include "foundation/Global_StartupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TWavePeakDataSet::TWavePeakDataSet() { InitReset(true); }

TWavePeakDataSet::~TWavePeakDataSet() { InitReset(true); }

void TWavePeakDataSet::ZeroPeakSampleWorker() { std::memset(&FData.PeakSampleWorker, 0, sizeof(TSample64)); }

// Without Forced the slots, their count and the settings stay, so a later configuration with the
// same values finds them matching and returns early.
void TWavePeakDataSet::InitReset(bool Forced) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FInUseCounter.store(0);
    FData.PeakPosInRasterCounter = 0;
    FData.PeakPosIn = 0;
    FData.PeakPosOut = 0;
    if (Forced) {
        {
            std::lock_guard<std::mutex> values(FValuesLock);
            FPeakValues.clear();
            FData.PEAK_BUFFERSIZE_Bytes = 0;
            FData.PEAK_BUFFERSIZE_Samples = 0;
        }
        std::memset(&FSettings, 0, sizeof(FSettings));
    }
    ZeroPeakSampleWorker();
}

void TWavePeakDataSet::PeakDataUpdateConfiguration(int BufferCount, int BufferSamples,
                                                   const FAudioWaveFormatExtensible& WaveFormat, bool _IsInUse,
                                                   uint32_t PeakRaster_Hz) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // A raster of zero would divide by zero below, so it counts as not in use.
    if (!_IsInUse || BufferSamples <= 0 || PeakRaster_Hz == 0 || ApplicationIsShuttingDown.load()) {
        InitReset(false);
        return;
    }
    // PeakDataToZero takes one off per call, so without a new configuration IsInUse turns false
    // after BufferCount + 1 of them. It is set ahead of the early return below, so an unchanged
    // configuration renews it too.
    FInUseCounter.store(BufferCount + 1);
    const float raster = static_cast<float>(WaveFormat.Format.nSamplesPerSec) / static_cast<float>(PeakRaster_Hz);
    // At 44100 Hz and a raster of 100 Hz a slot spans 441 samples, and 4410 buffer samples give 10
    // slots, 1680 bytes. A rest too short for a slot is dropped, and there is at least one slot.
    int slotCount = raster > 0 ? static_cast<int>(std::trunc(static_cast<float>(BufferSamples) / raster)) : 1;
    slotCount = std::max(slotCount, 1);
    const int bytes = slotCount * static_cast<int>(sizeof(TSample64));
    // An unchanged configuration leaves slots and positions alone, so a running meter isn't
    // blanked.
    if (FSettings.Peak_Raster_Hz == static_cast<int>(PeakRaster_Hz) && FData.PEAK_BUFFERSIZE_Samples == slotCount &&
        FData.PEAK_BUFFERSIZE_Bytes == bytes &&
        std::memcmp(&FSettings.WaveFormat, &WaveFormat, sizeof(WaveFormat)) == 0)
        return;
    FSettings.WaveFormat = WaveFormat;
    FSettings.Peak_Raster_Hz = static_cast<int>(PeakRaster_Hz);
    FSettings.Peak_SampleRaster = raster;
    // Held until the new counts are stored, so PeakValues never sees a resized ring with the old
    // slot count.
    std::lock_guard<std::mutex> values(FValuesLock);
    // A ring nothing has written into yet stays unmade (it reads as zeros):
    // the first slot stored makes it. Hundreds of sets are configured for
    // every player at each start of the engine, and few of them ever meter.
    if (!FPeakValues.empty()) {
        if (static_cast<int>(FPeakValues.size()) != slotCount) FPeakValues.resize(static_cast<size_t>(slotCount));
        std::memset(FPeakValues.data(), 0, FPeakValues.size() * sizeof(TSample64));
    }
    FData.PEAK_BUFFERSIZE_Bytes = bytes;
    FData.PEAK_BUFFERSIZE_Samples = slotCount;
    FData.PeakPosInRasterCounter = 0;
    FData.PeakPosIn = 0;
    FData.PeakPosOut = 0;
}

void TWavePeakDataSet::PeakDataToZero(float Factor_Start, float Factor_End) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    ZeroPeakSampleWorker();
    if (FData.PEAK_BUFFERSIZE_Samples <= 0) return;
    int counter = FInUseCounter.load();
    // Takes one off without going below zero. A failed exchange reloads counter, so a value
    // another thread stored in between is not overwritten.
    while (counter > 0 && !FInUseCounter.compare_exchange_weak(counter, counter - 1)) {
    }
    if (ApplicationIsShuttingDown.load()) {
        InitReset(false);
        return;
    }
    std::lock_guard<std::mutex> values(FValuesLock);
    const int slotCount = std::min(FData.PEAK_BUFFERSIZE_Samples, static_cast<int>(FPeakValues.size()));
    if (slotCount <= 0) return;  // an unmade ring is all zeros
    if (Factor_Start > 0 || Factor_End < 1) {
        const int a = slotCount - 1;
        // Both ends are included: with 10 slots, factors 0.5 and 1 give trunc(4.5) = 4 and 9, so
        // slots 4 to 9 are cleared.
        const int from = std::clamp(static_cast<int>(std::trunc(Factor_Start * static_cast<float>(a))), 0, a);
        const int to = std::clamp(static_cast<int>(std::trunc(Factor_End * static_cast<float>(a))), 0, a);
        for (int i = from; i <= to; ++i) std::memset(&FPeakValues[static_cast<size_t>(i)], 0, sizeof(TSample64));
    } else {
        std::memset(FPeakValues.data(), 0, static_cast<size_t>(slotCount) * sizeof(TSample64));
    }
}

void TWavePeakDataSet::CheckProcessPeakSample(float GlobalMixerBufferOffsetFactor_Start,
                                              float GlobalMixerBufferOffsetFactor_End,
                                              int64_t MixerBufferLocalOffsetPos, bool ForwardMixing) {
    const int slotCount = FData.PEAK_BUFFERSIZE_Samples;
    if (slotCount <= 0) return;
    ++FData.PeakPosInRasterCounter;
    // The count has to exceed the raster, so with a raster of 441 the slot ends at 442;
    // FramesToSlotEnd predicts the same count. In this negated form a raster that is not a number
    // never ends a slot.
    if (!(static_cast<float>(FData.PeakPosInRasterCounter) > FSettings.Peak_SampleRaster)) return;
    FData.PeakPosInRasterCounter = 0;
    const double raster = FSettings.Peak_SampleRaster;
    const double local = static_cast<double>(MixerBufferLocalOffsetPos) / raster;
    int pos;
    if (ForwardMixing) {
        // With 10 slots, a raster of 441, a factor of 0.5 and local offset 882 this is 5 + 2 =
        // slot 7; mixing backward from the same factor gives 5 - 2 = slot 3.
        pos =
            static_cast<int>(std::trunc(static_cast<double>(GlobalMixerBufferOffsetFactor_Start) * slotCount + local));
        pos = std::min(pos, slotCount - 1);
    } else {
        pos = static_cast<int>(std::trunc(static_cast<double>(GlobalMixerBufferOffsetFactor_End) * slotCount - local));
        pos = std::max(pos, 0);
    }
    // Guard the far end as well: a factor outside 0..1 must not write outside the ring.
    pos = std::clamp(pos, 0, slotCount - 1);
    FData.PeakPosIn = pos;
    {
        std::lock_guard<std::mutex> values(FValuesLock);
        // The first store makes the ring here, under the lock, since a reader may be copying from
        // it.
        if (static_cast<int>(FPeakValues.size()) != slotCount) {
            FPeakValues.resize(static_cast<size_t>(slotCount));
            std::memset(FPeakValues.data(), 0, FPeakValues.size() * sizeof(TSample64));
        }
        FPeakValues[static_cast<size_t>(pos)] = FData.PeakSampleWorker;
    }
    ZeroPeakSampleWorker();
}

int TWavePeakDataSet::FramesToSlotEnd(int Max) const {
    const int slotCount = FData.PEAK_BUFFERSIZE_Samples;
    const float raster = FSettings.Peak_SampleRaster;
    // The counter is compared as a float: exact for whole numbers below 2^24;
    // a raster beyond (or not a number) never ends a slot within a block.
    if (slotCount <= 0 || !(raster < 16777216.0f)) return Max;
    // floor(raster) + 1 is the lowest count above the raster. With a raster of 441 and 100 frames
    // counted, 342 more end the slot.
    const int64_t toEnd = static_cast<int64_t>(std::floor(raster)) + 1 - FData.PeakPosInRasterCounter;
    // At least 1, so the loop in MergeRuns always moves on; the inner max keeps the clamp's bounds
    // in order when Max is below 1.
    return static_cast<int>(std::clamp<int64_t>(toEnd, 1, std::max(Max, 1)));
}

void TWavePeakDataSet::CountFrames(int Frames, float GlobalMixerBufferOffsetFactor_Start,
                                   float GlobalMixerBufferOffsetFactor_End, int64_t LastPos, bool ForwardMixing) {
    const int slotCount = FData.PEAK_BUFFERSIZE_Samples;
    if (slotCount <= 0 || Frames <= 0) return;
    // The last frame is left to CheckProcessPeakSample, which counts it and stores the slot if it
    // ends one.
    FData.PeakPosInRasterCounter += Frames - 1;
    CheckProcessPeakSample(GlobalMixerBufferOffsetFactor_Start, GlobalMixerBufferOffsetFactor_End, LastPos,
                           ForwardMixing);
}

TSample64 TWavePeakDataSet::PeakValues(int Index) const {
    TSample64 result;
    std::memset(&result, 0, sizeof(result));
    std::lock_guard<std::mutex> values(FValuesLock);
    // The ring's size is tested besides the slot count because an unmade ring has a count but no
    // slots.
    if (Index < 0 || Index >= static_cast<int>(FPeakValues.size()) || Index >= FData.PEAK_BUFFERSIZE_Samples)
        return result;
    return FPeakValues[static_cast<size_t>(Index)];
}
