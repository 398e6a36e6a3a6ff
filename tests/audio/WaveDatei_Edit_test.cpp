// Edit operations of wave documents: the frames and header fields they leave
// on disk, their arithmetic, their failures and the progress window.

#include "audio/WaveDateiTestSupport.h"

namespace {

using namespace wavetest;

// The helpers give each frame a value that tells where it came from, so a comparison shows frames
// lost, doubled or moved. The right channel is the negated left one, which shows swapped or
// shifted channels.
class WaveEditTest : public WaveDateiFixture {
protected:
    // A stereo file whose frame i holds (i, -i).
    TWaveDatei* Ramp(const QString& Name, int64_t Count, int16_t Base = 0) {
        std::vector<int16_t> s(size_t(Count * 2));
        for (int64_t i = 0; i < Count; ++i) {
            // Base shifts the ramp: with 1000, frame 0 holds (1000, -1000). A source file gets its
            // own range of values this way.
            s[size_t(2 * i)] = int16_t(Base + i);
            s[size_t(2 * i + 1)] = int16_t(-(Base + i));
        }
        return NewFile(P(Name), 2, s);
    }
    // Steps two samples at a time, so the document must be stereo.
    static std::vector<int16_t> Lefts(TWaveDatei& Doc) {
        std::vector<int16_t> all = ReadAll(Doc), l;
        for (size_t i = 0; i < all.size(); i += 2) l.push_back(all[i]);
        return l;
    }
    static std::vector<int16_t> Seq(int From, int Count) {
        std::vector<int16_t> v;
        for (int i = 0; i < Count; ++i) v.push_back(int16_t(From + i));
        return v;
    }
    static std::vector<int16_t> Cat(std::initializer_list<std::vector<int16_t>> Parts) {
        std::vector<int16_t> v;
        for (const auto& p : Parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    }
};

TEST_F(WaveEditTest, DeleteLeavesFittingSizesOnDisk) {
    struct Case {
        int64_t Start, Stop;
        int64_t Frames;
    };
    // Stop is exclusive. The cases cut the tail, everything and a middle part: 20 to 50 takes 30
    // of the 200 frames and leaves 170.
    for (const Case c : {Case{100, 200, 100}, Case{0, 200, 0}, Case{20, 50, 170}}) {
        SCOPED_TRACE(c.Start * 1000 + c.Stop);
        const QString name = P("del.wav");
        TWaveDatei doc(Manager.get());
        ASSERT_TRUE(doc.CreateWaveDatei(name, 2, 48000, true));
        // 400 values make 200 stereo frames, frame i holding (2i, 2i + 1); in bytes that is 800.
        const std::vector<int16_t> s = Cat({Seq(0, 400)});
        ASSERT_EQ(doc.WriteSamples(0, 200, s.data(), 800), 200);
        ASSERT_TRUE(doc.DeleteSamples(c.Start, c.Stop));
        EXPECT_EQ(doc.WaveDateiSamples(), c.Frames);
        // Closed before the sizes are read, so that the checks see the finished file.
        doc.CloseFiles();
        // The header of a created file is 46 bytes, two more than BuildWav's default, so the data
        // size lies at 42 and the RIFF size is 38 plus the data. For 170 frames: 726 bytes in all,
        // 680 of data, RIFF size 718.
        EXPECT_EQ(SizeOf(name), 46 + c.Frames * 4);
        EXPECT_EQ(U32At(name, 42), uint32_t(c.Frames * 4));
        EXPECT_EQ(U32At(name, 4), uint32_t(38 + c.Frames * 4));
        doc.OpenFiles(name);
        const std::vector<int16_t> left = [&] {
            std::vector<int16_t> all = ReadAll(doc), l;
            for (size_t i = 0; i < all.size(); i += 2) l.push_back(all[i]);
            return l;
        }();
        std::vector<int16_t> want;
        for (int i = 0; i < 200; ++i)
            if (i < c.Start || i >= c.Stop) want.push_back(int16_t(2 * i));
        EXPECT_EQ(left, want);
    }
    // The side file keeps just the records of the frames left, the last one
    // recomputed.
    TWaveDatei* doc = Ramp("side.wav", 1000, 10);
    // 250 frames stay. A record covers 200 frames in 8 bytes, so two are left, the second for
    // frames 200 to 249 only; its peak is the ramp's value at frame 249, 10 + 249 = 259.
    ASSERT_TRUE(doc->DeleteSamples(250, 1000));
    EXPECT_EQ(SizeOf(doc->GrafikDateiName()), 16);
    TWaveGraphicSampleArray gs(1);
    ASSERT_TRUE(doc->ReadGraphicSamples(gs, 0, 0, 200 * 10000, 500 * 10000));
    EXPECT_EQ(gs[0].lp, 10 + 249);
    // Ranges that do not fit fail at once.
    const int64_t n = doc->WaveDateiSamples();
    EXPECT_FALSE(doc->DeleteSamples(10, n + 1));
    EXPECT_FALSE(doc->DeleteSamples(10, 10));
    EXPECT_EQ(doc->WaveDateiSamples(), n);
    // Three cases and the side file make four; the two refused ranges opened no progress window.
    EXPECT_EQ(Progress.Titles.filter("Deleting").size(), 4);
    EXPECT_EQ(Progress.Shown, Progress.Hidden);
}

TEST_F(WaveEditTest, AFailedCutFailsTheDelete) {
    // Deleting up to the end moves nothing; only the cut can fail.
    const QString name = P("keep.wav");
    TWaveDatei* doc = Ramp("keep.wav", 300);
    // Only now, as the ramp could not have been written to an unchangeable file.
    TImmutableFile immutable(name);
    if (!immutable.Active) GTEST_SKIP() << "no immutable files here";
    EXPECT_FALSE(doc->DeleteSamples(100, 300));
    // 44 is BuildWav's header. File, name and frame count must all be as before, so the document
    // stays usable after the failure.
    EXPECT_EQ(SizeOf(name), 44 + 300 * 4);
    EXPECT_EQ(doc->WaveDateiName(), name);
    EXPECT_EQ(doc->WaveDateiSamples(), 300);
}

TEST_F(WaveEditTest, SilenceFadeAndNormalizeArithmetic) {
    TWaveDatei* doc = NewFile(P("fade.wav"), 2, Frames(1000, 2, 1000, -1000));
    // An empty range succeeds here, unlike in DeleteSamples; a reversed one fails.
    EXPECT_TRUE(doc->SilentSamples(5, 5));
    EXPECT_FALSE(doc->SilentSamples(6, 5));
    // Levels are in thousandths. Frame k is scaled by (1000 - k) / 1000, so the last frame, 999,
    // still holds 1: the end level belongs to the frame after the range.
    ASSERT_TRUE(doc->FadeSamples(0, 1000, 1000, 0));
    const std::vector<int16_t> all = ReadAll(*doc);
    for (int k : {0, 1, 500, 999}) {
        EXPECT_EQ(all[size_t(2 * k)], 1000 - k) << k;
        EXPECT_EQ(all[size_t(2 * k + 1)], -(1000 - k)) << k;
    }
    EXPECT_TRUE(Progress.Text1.contains("From 100.00 to: 0.00 percent."));
    ASSERT_TRUE(doc->SilentSamples(0, 10));
    // Frame 9 is the last silenced one; frame 10 keeps its faded value, 1000 - 10 = 990.
    EXPECT_EQ(ReadAll(*doc, 9, 2), (std::vector<int16_t>{0, 0, 990, -990}));
    EXPECT_TRUE(doc->TempGrafikDateiOpen(1));

    // Normalize to an absolute peak: 8192 to 16384 is the factor 2000.
    std::vector<int16_t> s = Frames(100, 2, 100, -50);
    // The peak is negative and in the right channel of frame 40, so the search must compare
    // absolute values over both channels. The position comes back as a frame, 40, not as sample
    // 81.
    s[2 * 40 + 1] = -8192;
    TWaveDatei* norm = NewFile(P("norm.wav"), 2, s);
    int64_t at = -1;
    ASSERT_TRUE(norm->NormalizeSamples(0, 100, 16384, true, at));
    EXPECT_EQ(at, 40);
    EXPECT_TRUE(Progress.Text1.contains("to: 200.00 percent."));
    EXPECT_EQ(ReadAll(*norm, 40, 2), (std::vector<int16_t>{200, -16384, 200, -100}));
    // A relative factor halves (rounding halves away from zero) and clips
    // on the right channel.
    const std::vector<int16_t> odd = {3, -3, 30000, -30000};
    ASSERT_EQ(norm->WriteSamples(0, 2, odd.data(), 8), 2);
    // With false the third argument is the factor itself in thousandths: 500 turns 3 into 1.5,
    // rounded to 2, and -3 into -2.
    ASSERT_TRUE(norm->NormalizeSamples(0, 2, 500, false, at));
    EXPECT_EQ(ReadAll(*norm, 0, 2), (std::vector<int16_t>{2, -2, 15000, -15000}));
    ASSERT_TRUE(norm->NormalizeSamples(0, 2, 3000, false, at));
    // 15000 x 3 = 45000 is clipped to 32767, and the negative side to -32767, not -32768.
    EXPECT_EQ(ReadAll(*norm, 0, 2), (std::vector<int16_t>{6, -6, 32767, -32767}));
    // A silent range takes the peak as 1: factor 32767.
    TWaveDatei* quiet = NewFile(P("quiet.wav"), 1, Frames(50, 1, 0));
    // 1000 over a peak of 1 would be 1000000 thousandths; the text shows the factor held at 32767.
    ASSERT_TRUE(quiet->NormalizeSamples(0, 50, 1000, true, at));
    EXPECT_TRUE(Progress.Text1.contains("to: 3276.70 percent."));
    EXPECT_FALSE(quiet->NormalizeSamples(10, 10, 1000, false, at));
    EXPECT_FALSE(quiet->FadeSamples(10, 5, 0, 1000));
    EXPECT_EQ(Progress.Shown, Progress.Hidden);
}

TEST_F(WaveEditTest, MixClipsAndReplaceOverwrites) {
    struct Case {
        int16_t Own, Added, Result;
    };
    for (const Case c : {Case{30000, 30000, 32767}, Case{-30000, -30000, -32767}, Case{-5000, 20000, 15000}}) {
        SCOPED_TRACE(c.Result);
        // The source has 1 in its right channel, so the right result is Own + 1 and a mix across
        // channels would show.
        TWaveDatei* doc = NewFile(P("mix.wav"), 2, Frames(10, 2, c.Own, c.Own));
        NewFile(P("src.wav"), 2, Frames(4, 2, c.Added, 1));
        EXPECT_EQ(doc->MixInWaveFile(3, P("src.wav")), 4);
        // Frame 2 lies before the mix position 3 and must be untouched; frames 3 and 4 are mixed.
        EXPECT_EQ(ReadAll(*doc, 2, 3),
                  (std::vector<int16_t>{c.Own, c.Own, c.Result, int16_t(c.Own + 1), c.Result, int16_t(c.Own + 1)}));
        delete doc;
    }
    TWaveDatei* doc = Ramp("rep.wav", 10);
    Ramp("rsrc.wav", 4, 100);
    // Frames 8 and 9 are overwritten and 102 and 103 appended, giving 12 frames.
    EXPECT_EQ(doc->ReplaceByWaveFile(8, P("rsrc.wav")), 4);  // grows by 2
    EXPECT_EQ(Lefts(*doc), Cat({Seq(0, 8), Seq(100, 4)}));
    // Other format: nothing, without a message.
    NewFile(P("mono.wav"), 1, Frames(4, 1, 5));
    EXPECT_EQ(doc->ReplaceByWaveFile(0, P("mono.wav")), 0);
    EXPECT_EQ(doc->MixInWaveFile(0, P("mono.wav")), 0);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(WaveEditTest, InsertReplaceAndMixPastTheEndAppend) {
    struct Case {
        const char* What;
        int64_t Own, Source, At;
        std::vector<int16_t> Want;
    };
    // Source frames count from 1000, above every value of the longest own file (0 to 999), so the
    // two cannot be confused. At 5000 the source follows frame 199 directly, with no silence to
    // fill the gap.
    const std::vector<Case> cases = {
        {"100 at 50 of 200", 200, 100, 50, Cat({Seq(0, 50), Seq(1000, 100), Seq(50, 150)})},
        {"300 at 150 of 200", 200, 300, 150, Cat({Seq(0, 150), Seq(1000, 300), Seq(150, 50)})},
        {"at the start", 200, 30, 0, Cat({Seq(1000, 30), Seq(0, 200)})},
        {"at the end", 200, 30, 200, Cat({Seq(0, 200), Seq(1000, 30)})},
        {"past the end", 200, 30, 5000, Cat({Seq(0, 200), Seq(1000, 30)})},
        {"long file, short source", 1000, 7, 3, Cat({Seq(0, 3), Seq(1000, 7), Seq(3, 997)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TWaveDatei* doc = Ramp("ins.wav", c.Own);
        Ramp("isrc.wav", c.Source, 1000);
        EXPECT_EQ(doc->InsertWaveFile(c.At, P("isrc.wav")), c.Source);
        EXPECT_EQ(doc->WaveDateiSamples(), c.Own + c.Source);
        EXPECT_EQ(Lefts(*doc), c.Want);
        const std::vector<int16_t> all = ReadAll(*doc);
        // An insert off by one sample would swap the channels and break this pairing.
        for (size_t i = 0; i < all.size(); i += 2) ASSERT_EQ(all[i + 1], -all[i]) << i;
        delete doc;
    }
    // Replace and mix past the end append as well.
    TWaveDatei* doc = Ramp("app.wav", 10);
    Ramp("asrc.wav", 3, 100);
    // Position 50 lies past the 10 frames: the replace makes 13 and the mix 16, its source added
    // unchanged as there is nothing to mix with.
    EXPECT_EQ(doc->ReplaceByWaveFile(50, P("asrc.wav")), 3);
    EXPECT_EQ(doc->MixInWaveFile(50, P("asrc.wav")), 3);
    EXPECT_EQ(Lefts(*doc), Cat({Seq(0, 10), Seq(100, 3), Seq(100, 3)}));
    // Another format is refused with its message.
    NewFile(P("mono.wav"), 1, Frames(4, 1, 5));
    EXPECT_EQ(doc->InsertWaveFile(0, P("mono.wav")), 0);
    // Comparing the whole list also proves that the replace and the mix before showed no box.
    EXPECT_EQ(Boxes, QStringList{"Error inserting wave-data|Number of channels or samplerate is different"});
    EXPECT_EQ(doc->WaveDateiSamples(), 16);
    EXPECT_EQ(Progress.Shown, Progress.Hidden);
}

TEST_F(WaveEditTest, CopyAndMoveMakeFilesOfJustTheCopiedFrames) {
    struct Case {
        int64_t Start, Stop;
    };
    for (const Case c : {Case{10, 60}, Case{0, 300}, Case{100, 101}}) {
        SCOPED_TRACE(c.Stop - c.Start);
        TWaveDatei* doc = Ramp("copy.wav", 400);
        const QString target = P("target.wav");
        ASSERT_TRUE(doc->CopySamplesToNewFile(c.Start, c.Stop, target));
        const int64_t n = c.Stop - c.Start;
        EXPECT_EQ(SizeOf(target), 46 + n * 4);
        EXPECT_EQ(U32At(target, 42), uint32_t(n * 4));
        EXPECT_EQ(U32At(target, 4), uint32_t(38 + n * 4));
        TWaveDatei* copy = Open(target);
        EXPECT_EQ(Lefts(*copy), Seq(int(c.Start), int(n)));
        // Both documents go before the next case writes files of the same names.
        delete copy;
        delete doc;
    }
    TWaveDatei* doc = Ramp("move.wav", 400);
    // The moved frames leave the source: 400 - 50 = 350, with frame 150 following frame 99.
    ASSERT_TRUE(doc->MoveSamplesToNewFile(100, 150, P("moved.wav")));
    EXPECT_EQ(Lefts(*doc), Cat({Seq(0, 100), Seq(150, 250)}));
    TWaveDatei* moved = Open(P("moved.wav"));
    EXPECT_EQ(Lefts(*moved), Seq(100, 50));
    // Empty ranges and the document's own file are refused.
    EXPECT_FALSE(doc->CopySamplesToNewFile(5, 5, P("x.wav")));
    // move.wav is the document's own file; as a target it would be overwritten while it is the
    // source.
    EXPECT_FALSE(doc->CopySamplesToNewFile(0, 5, P("move.wav")));
    EXPECT_EQ(doc->WaveDateiSamples(), 350);
}

}  // namespace
