#pragma once
// Level-meter data of one audio stream: a ring of peak slots that runs in
// step with the audio ring it describes. Writers merge absolute sample values
// into the worker sample and store it into the slot of the current position;
// readers copy slots out without locking.

#include <FAudio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// One multi-channel peak sample: 21 eight-byte values. The peak code uses F
// (element c = peak of channel c); L/R and S are the same storage seen as
// integers.
union TSample64 {
    struct {
        int64_t L;
        int64_t R;
    } LR;
    int64_t S[21];
    double F[21];
};
static_assert(sizeof(TSample64) == 168);

// A block of mixed frames packed by the channels it uses: Stride doubles a
// frame, channel c of frame f at Data[f * Stride + c]. The wave mixer sums
// its streams into one, so each stream's pass touches only those channels.
struct TMixFrames {
    double* Data = nullptr;
    int Stride = 0;
    double* Frame(int64_t F) const { return Data + F * Stride; }
};

using TPeakSample64Buffer = std::vector<TSample64>;
struct TSample64Buffer {
    TPeakSample64Buffer Samples;
};

struct TWavePeakDataSettings {
    FAudioWaveFormatExtensible WaveFormat;
    int Peak_Raster_Hz;
    float Peak_SampleRaster;  // samples per peak slot
};
using PWavePeakDataSettings = TWavePeakDataSettings*;

struct TWavePeakData {
    int PEAK_BUFFERSIZE_Bytes;
    int PEAK_BUFFERSIZE_Samples;
    int PeakPosInRasterCounter;
    int PeakPosIn;
    int PeakPosOut;  // kept by the reader
    TSample64 PeakSampleWorker;
};
using PWavePeakData = TWavePeakData*;

class TWavePeakDataSet {
public:
    TWavePeakDataSet();
    ~TWavePeakDataSet();
    TWavePeakDataSet(const TWavePeakDataSet&) = delete;
    TWavePeakDataSet& operator=(const TWavePeakDataSet&) = delete;

    void Lock() { FLock.lock(); }
    void UnLock() { FLock.unlock(); }

    void InitReset(bool Forced);
    void PeakDataUpdateConfiguration(int BufferCount, int BufferSamples, const FAudioWaveFormatExtensible& WaveFormat,
                                     bool _IsInUse, uint32_t PeakRaster_Hz);
    void PeakDataToZero(float Factor_Start, float Factor_End);
    void ZeroPeakSampleWorker();
    // Once per sample frame, after the frame's absolute values were merged
    // into the worker; the caller holds the lock.
    void CheckProcessPeakSample(float GlobalMixerBufferOffsetFactor_Start, float GlobalMixerBufferOffsetFactor_End,
                                int64_t MixerBufferLocalOffsetPos, bool ForwardMixing);
    // For a writer that merges runs of frames: how many of the next frames
    // (at most Max) go into the worker until one of them ends a slot, that
    // one included; Max when none within Max ends one.
    int FramesToSlotEnd(int Max) const;
    // Frames frames were merged, the last at local offset LastPos, none of
    // them but the last ending a slot (a run FramesToSlotEnd gave): the same
    // as one CheckProcessPeakSample for each of them.
    void CountFrames(int Frames, float GlobalMixerBufferOffsetFactor_Start, float GlobalMixerBufferOffsetFactor_End,
                     int64_t LastPos, bool ForwardMixing);
    // Frames frames merged run by run: Merge(First, Count) merges frames
    // First .. First + Count - 1 into the worker, and the slot the run ends
    // is stored after it. The caller holds the lock.
    template <class TMerge>
    void MergeRuns(int Frames, float GlobalMixerBufferOffsetFactor_Start, float GlobalMixerBufferOffsetFactor_End,
                   bool ForwardMixing, TMerge&& Merge) {
        for (int f = 0; f < Frames;) {
            const int run = FramesToSlotEnd(Frames - f);
            Merge(f, run);
            f += run;
            CountFrames(run, GlobalMixerBufferOffsetFactor_Start, GlobalMixerBufferOffsetFactor_End, f - 1,
                        ForwardMixing);
        }
    }
    bool IsInUse() const { return FInUseCounter.load() > 0; }
    TSample64 PeakValues(int Index) const;
    // The slots the ring holds in memory: none until a slot is stored, all
    // of them after (an unmade ring reads as zeros).
    int SlotsHeld() const {
        std::lock_guard<std::mutex> values(FValuesLock);
        return static_cast<int>(FPeakValues.size());
    }

    TWavePeakDataSettings* Settings() { return &FSettings; }
    TWavePeakData* Data() { return &FData; }

private:
    // Guards FSettings and FData. Recursive: PeakDataToZero and PeakDataUpdateConfiguration call
    // InitReset under it.
    std::recursive_mutex FLock;
    TWavePeakDataSettings FSettings{};
    TWavePeakData FData{};
    TPeakSample64Buffer FPeakValues;
    // The slots and their count: the mixing threads write them while a
    // track header reads them for its meter (without the set's lock, which
    // a mixing pass holds for as long as it waits for its data).
    mutable std::mutex FValuesLock;
    std::atomic<int> FInUseCounter{0};
};
