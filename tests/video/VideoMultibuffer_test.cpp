// The frame multibuffer: reading by position, adding with record exchange,
// recycling by the direction of play, clearing, freeing half under memory
// pressure, and the faults of the published design that are mended here
// (frees near the reader, swallowed adding failures, a grown sample that
// belonged to no list); the frame count of a buffer length, bounded by the
// memory budget.

#include "support/TestLog.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/QMX_VideoPositionFollow.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t cMbMs = 10000;

// A frame record as a decoder hands it: Bytes of upload memory (no GPU
// resource needed for the list's bookkeeping).
TQMX_VideoSampleData frameRecord(size_t Bytes = 100) {
    TQMX_VideoSampleData R;
    R.FImages[0].Size = Bytes;
    return R;
}

class VideoMultibufferTest : public ::testing::Test {
protected:
    TQMX_MultibufferOwner Owner() {
        TQMX_MultibufferOwner O;
        O.InitializeVideoSampleData = [this](TQMX_VideoSampleData& R) {
            ++Inits;
            if (Failed(InitResult)) return InitResult;
            R.FImages[0].Size = 100;
            return S_OK;
        };
        O.IsFillingStartToEndPosition = [this] { return Filling; };
        O.ClearHalfOfAllMultibuffers = [this] {
            ++PressureCalls;
            return int64_t(0);
        };
        O.FrameBytes = [this] { return FrameSize; };
        O.PlayerName = QStringLiteral("Videoplayer[0, GID: 0]");
        return O;
    }
    // Adds frames at the given milliseconds.
    void Fill(TQMX_DS_MultibufferSampleList& L, std::initializer_list<int> Ms) {
        for (int m : Ms) {
            TQMX_VideoSampleData R = frameRecord();
            ASSERT_EQ(L.AddMediaSample(&R, m * cMbMs), S_OK) << m;
        }
    }
    static std::vector<int64_t> ms(std::initializer_list<int> Ms) {
        std::vector<int64_t> V;
        for (int m : Ms) V.push_back(m * cMbMs);
        return V;
    }
    HRESULT InitResult = S_OK;
    int Inits = 0;
    int PressureCalls = 0;
    bool Filling = false;
    int64_t FrameSize = 100;
};

TEST_F(VideoMultibufferTest, ReadingFindsTheFirstFrameAtOrAfterThePositionElseTheLast) {
    TQMX_DS_MultibufferSampleList L(Owner());
    int Index = 7;
    TQMX_DS_MultibufferSample* S = nullptr;
    bool Exact = true;
    // Empty: index 0, nothing, the read history still moves.
    EXPECT_FALSE(L.Find(5 * cMbMs, false, Index, S, Exact, nullptr));
    EXPECT_EQ(Index, 0);
    EXPECT_EQ(S, nullptr);
    EXPECT_EQ(L.PrevReadPosInBuffer(), 5 * cMbMs);
    EXPECT_EQ(L.PrevReadIndexInBuffer(), 0);

    Fill(L, {40, 0, 80, 120});
    EXPECT_EQ(L.BufferedStartTimes(), ms({0, 40, 80, 120}));
    struct TCase {
        int AskMs, Index, FrameMs;
        bool Exact;
    };
    for (const TCase C :
         {TCase{40, 1, 40, true}, TCase{41, 2, 80, false}, TCase{500, 3, 120, false}, TCase{-10, 0, 0, false}}) {
        EXPECT_TRUE(L.Find(C.AskMs * cMbMs, false, Index, S, Exact, nullptr)) << C.AskMs;
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(Index, C.Index) << C.AskMs;
        EXPECT_EQ(S->StartTime(), C.FrameMs * cMbMs) << C.AskMs;
        EXPECT_EQ(Exact, C.Exact) << C.AskMs;
    }
    EXPECT_EQ(L.GetBufferSample(-1), nullptr);
    EXPECT_EQ(L.GetBufferSample(4), nullptr);
}

TEST_F(VideoMultibufferTest, AddingExchangesRecordsAndAKnownFrameIsNotTakenAgain) {
    TQMX_DS_MultibufferSampleList L(Owner());
    TQMX_VideoSampleData R = frameRecord(4242);
    const int Tag = L.MultibufferChangedTag();
    ASSERT_EQ(L.AddMediaSample(&R, 40 * cMbMs), S_OK);
    // The decoder got the buffer's free record back, with fresh memory.
    EXPECT_EQ(R.FImages[0].Size, 100u);
    EXPECT_EQ(R.FStartTime, -1);
    EXPECT_EQ(Inits, 1);
    ASSERT_NE(L.GetBufferSample(0), nullptr);
    EXPECT_EQ(L.GetBufferSample(0)->FData->FImages[0].Size, 4242u);
    EXPECT_GT(L.MultibufferChangedTag(), Tag);

    // The same start time again: nothing exchanged, the frame is marked.
    TQMX_VideoSampleData Again = frameRecord(777);
    ASSERT_EQ(L.AddMediaSample(&Again, 40 * cMbMs), S_OK);
    EXPECT_EQ(Again.FImages[0].Size, 777u);
    EXPECT_EQ(Again.FStartTime, -1);
    EXPECT_EQ(L.NumSamplesBuffered(), 1);
    EXPECT_EQ(L.GetBufferSample(0)->FData->FImages[0].Size, 4242u);
}

TEST_F(VideoMultibufferTest, AFullBufferRecyclesByTheDirectionOfPlay) {
    TQMX_DS_MultibufferSampleList L(Owner());
    L.SetNumSamplesTotalSoll(4);
    Fill(L, {0, 40, 80, 120});
    // Forward: the oldest frame goes.
    Fill(L, {160});
    EXPECT_EQ(L.BufferedStartTimes(), ms({40, 80, 120, 160}));
    // Backward (inside or before the span): the latest frame goes.
    Fill(L, {20});
    EXPECT_EQ(L.BufferedStartTimes(), ms({20, 40, 80, 120}));
    Fill(L, {60});
    EXPECT_EQ(L.BufferedStartTimes(), ms({20, 40, 60, 80}));
    // A frame that lands at the last index counts as forward play.
    Fill(L, {70});
    EXPECT_EQ(L.BufferedStartTimes(), ms({40, 60, 70, 80}));
    EXPECT_EQ(L.NumSamplesBuffered() + L.NumSamplesUnused(), L.NumSamplesAddedInTotal());
    EXPECT_EQ(L.MinPosInBuffer(), 40 * cMbMs);
    EXPECT_EQ(L.MaxPosInBuffer(), 80 * cMbMs);

    // While the player fills a fixed span, the list grows at its end.
    Filling = true;
    Fill(L, {140});
    EXPECT_EQ(L.NumSamplesBuffered(), 5);
}

TEST_F(VideoMultibufferTest, ClearingKeepsOrFreesTheSamples) {
    TQMX_DS_MultibufferSampleList L(Owner());
    Fill(L, {0, 40, 80});
    L.ClearMultiBuffer(false);
    EXPECT_EQ(L.NumSamplesBuffered(), 0);
    EXPECT_EQ(L.NumSamplesUnused(), 3);
    EXPECT_EQ(L.LastAddIndexInBuffer(), -1);
    EXPECT_EQ(L.MinPosInBuffer(), 0);
    // Pooled samples are used again before new ones are made.
    Fill(L, {200});
    EXPECT_EQ(L.NumSamplesAddedInTotal(), 3);
    L.ClearMultiBuffer(true);
    EXPECT_EQ(L.NumSamplesBuffered() + L.NumSamplesUnused(), 0);
    // PreLoadBuffer with enough samples makes none.
    Fill(L, {0, 40, 80, 120});
    EXPECT_EQ(L.PreLoadBuffer(4), S_FALSE);
    EXPECT_EQ(L.NumSamplesUnused(), 4);
    EXPECT_EQ(L.PreLoadBuffer(6), S_OK);
    EXPECT_EQ(L.NumSamplesUnused(), 6);
}

// Twenty frames, an empty pool: what half-clearing frees and what stays.
TEST_F(VideoMultibufferTest, ClearingHalfFreesOnlyInsideTheRangeAwayFromTheReader) {
    struct TCase {
        int ReadIndex, AddIndex;
        std::vector<int> FreedFrames;  // indexes as they stood before
    };
    const TCase Cases[] = {
        // Frames added ahead of the reader at 15: the range is 0..10; the
        // frames at 12..18 next to the reader stay.
        {15, 19, {0, 2, 4, 6, 8, 10}},
        // Added behind the reader at 3: the range is 10..19; the last frame
        // stays.
        {3, 2, {10, 12, 14, 16, 18}},
    };
    for (const TCase& C : Cases) {
        TQMX_DS_MultibufferSampleList L(Owner());
        L.SetNumSamplesTotalSoll(20);
        std::vector<int64_t> Times;
        for (int i = 0; i < 20; ++i) {
            TQMX_VideoSampleData R = frameRecord();
            ASSERT_EQ(L.AddMediaSample(&R, i * 40 * cMbMs), S_OK);
            Times.push_back(i * 40 * cMbMs);
        }
        ASSERT_EQ(L.NumSamplesUnused(), 0);
        L.SetReadAndAddIndex(C.ReadIndex, C.AddIndex);
        const int64_t Freed = L.ClearHalfBuffer();
        EXPECT_EQ(Freed, int64_t(C.FreedFrames.size()) * 100) << C.ReadIndex;
        std::vector<int64_t> Left;
        for (int i = 0; i < 20; ++i)
            if (std::find(C.FreedFrames.begin(), C.FreedFrames.end(), i) == C.FreedFrames.end())
                Left.push_back(Times[size_t(i)]);
        EXPECT_EQ(L.BufferedStartTimes(), Left) << C.ReadIndex;
        EXPECT_EQ(L.NumSamplesTotal(), int(Left.size()));
    }

    // Ten frames or fewer: only the pool gives samples up (every second).
    TQMX_DS_MultibufferSampleList Small(Owner());
    Fill(Small, {0, 40, 80, 120});
    Small.ClearMultiBuffer(false);
    Fill(Small, {0});
    ASSERT_EQ(Small.NumSamplesUnused(), 3);
    EXPECT_EQ(Small.ClearHalfBuffer(), 100);
    EXPECT_EQ(Small.NumSamplesUnused(), 2);
    EXPECT_EQ(Small.NumSamplesBuffered(), 1);
}

TEST_F(VideoMultibufferTest, AnAddingFailureIsReportedAndRunsTheMemoryPressureRule) {
    TQMX_DS_MultibufferSampleList L(Owner());
    InitResult = E_OUTOFMEMORY;
    TQMX_VideoSampleData R = frameRecord();
    EXPECT_EQ(L.AddMediaSample(&R, 0), E_OUTOFMEMORY);
    // The frame stays buffered; the other players were asked for memory and
    // the capacity stops at what exists.
    EXPECT_EQ(L.NumSamplesBuffered(), 1);
    EXPECT_EQ(PressureCalls, 1);
    EXPECT_EQ(L.NumSamplesTotal(), 1);
    EXPECT_EQ(L.AddMediaSample(nullptr, 0), E_INVALIDARG);
}

TEST_F(VideoMultibufferTest, AGrownSampleWithoutAFrameGoesBackToThePool) {
    TQMX_DS_MultibufferSampleList L(Owner());
    int Index = 0;
    TQMX_DS_MultibufferSample* S = nullptr;
    bool Exact = false;
    HRESULT hr = E_FAIL;
    EXPECT_FALSE(L.Find(40 * cMbMs, true, Index, S, Exact, nullptr, &hr));
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(L.NumSamplesAddedInTotal(), 1);
    EXPECT_EQ(L.NumSamplesUnused(), 1);
    EXPECT_EQ(L.NumSamplesBuffered(), 0);
    // And is taken for the next frame.
    Fill(L, {40});
    EXPECT_EQ(L.NumSamplesAddedInTotal(), 1);
}

// The length's frame count is what the buffer holds, up to the frames the
// memory budget takes at the frame size; a cut is logged once.
TEST_F(VideoMultibufferTest, TheBufferHoldsTheFramesOfItsLengthWithinTheMemoryBudget) {
    const int64_t HD = 1920 * 1080 * 4, UHD = 3840 * 2160 * 4;
    const struct {
        int LengthMS;
        int64_t FrameBytes;
        int Target, Held;
    } Cases[] = {
        {100, HD, 4, 4},           // the default
        {100, UHD, 4, 4},          // the default fits for 4K
        {1000, HD, 25, 25},        // 1 s of 40-ms frames
        {300000, HD, 7500, 129},   // cut to the 1 GiB budget
        {300000, 100, 7500, 400},  // small frames: all that came
    };
    for (const auto& C : Cases) {
        zeltest::LogCapture Log;
        FrameSize = C.FrameBytes;
        Filling = false;
        TQMX_DS_MultibufferSampleList L(Owner());
        const TQMX_MultibufferSizes Z = CalcMultibufferSizes(false, 0, int64_t(C.LengthMS) * cMbMs, 25.0, 0.0);
        L.SetNumSamplesTotalSoll(Z.SampleCount);
        EXPECT_EQ(L.NumSamplesTotalSoll(), C.Target) << C.LengthMS;
        for (int i = 0; i < 400; ++i) {
            TQMX_VideoSampleData R = frameRecord();
            ASSERT_EQ(L.AddMediaSample(&R, int64_t(i) * 40 * cMbMs), S_OK);
        }
        const bool Cut = C.Held < C.Target && C.Held < 400;
        EXPECT_EQ(L.NumSamplesBuffered() + L.NumSamplesUnused(), C.Held) << C.LengthMS << " " << C.FrameBytes;
        // The latest frames stay (forward play recycles the oldest).
        EXPECT_EQ(L.MinPosInBuffer(), int64_t(400 - C.Held) * 40 * cMbMs);
        // Filling a fixed span grows past the target, but not past the budget.
        Filling = true;
        Fill(L, {400 * 40});
        EXPECT_EQ(L.NumSamplesBuffered(), Cut ? C.Held : C.Held + 1) << C.LengthMS << " " << C.FrameBytes;
        int Cuts = 0;
        for (const QString& T : Log.Texts())
            if (T.startsWith(QStringLiteral("Videoplayer[0, GID: 0].Multibuffer: 7500 frames of ")) &&
                T.endsWith(QStringLiteral(" exceed the memory budget of 1024 MB -> buffer length cut to %1 frames")
                               .arg(C.Held)))
                ++Cuts;
        EXPECT_EQ(Cuts, Cut ? 1 : 0) << C.LengthMS << " " << Log.Texts().join('\n').toStdString();
    }
}

}  // namespace
