// Split at the locator for audio commands and play-from / split for media
// commands, at the edges of the command.

#include "mainwindow/Form_MehrspurEditor_Split.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// One second in the time unit of these tests, so a unit is 100 ns. Each test hands a split
// function a set of recorder callbacks in place of a real command, then compares the return value,
// the recorded values and the recorded texts with what the split should have done.
constexpr int64_t SplitSec = 10000000;

// Records the calls of a split as text.
struct TRecorder {
    // Holds creations, undo steps and logs in call order. "apply" carries no values, which go to
    // Old instead.
    QStringList Calls;
    // Each apply overwrites this, so a test sees the values the command was left with, not those
    // in between.
    TWaveSplitValues Old;
    bool CreateWorks = true;
    // The callbacks capture this recorder by pointer, so it must outlive the returned actions and
    // must not be moved or copied in the meantime.
    TWaveSplitActions Wave() {
        TWaveSplitActions A;
        A.ApplyToOld = [this](const TWaveSplitValues& V) {
            Old = V;
            Calls << "apply";
        };
        A.CreateNew = [this](const TWaveSplitValues& V) {
            // Integer division cuts the times to whole seconds, so a deviation of less than a
            // second would not show in the text.
            Calls << QStringLiteral("create %1+%2 from %3 in %4 out %5")
                         .arg(V.PossibleStart / SplitSec)
                         .arg(V.Duration / SplitSec)
                         .arg(V.PlayFromPos / SplitSec)
                         .arg(V.FadeIn / SplitSec)
                         .arg(V.FadeOut / SplitSec);
            return CreateWorks;
        };
        A.UndoStep = [this](const QString& Text, bool Before) { Calls << (Before ? "before " : "after ") + Text; };
        A.Log = [this](const QString& Text) { Calls << "log " + Text; };
        return A;
    }
};

// Both edges are excluded: at 10 s or 20 s one of the two parts would have no length.
TEST(WaveSplit, OnlyALocatorInsideTheCommandSplits) {
    // Command 10 s .. 20 s, playing the file from 2 s, fade-out 1 s.
    const TWaveSplitValues C{10 * SplitSec, 10 * SplitSec, 2 * SplitSec, 0, 1 * SplitSec};
    const struct {
        int64_t Locator;
        bool Splits;
    } Cases[] = {{5 * SplitSec, false},
                 {10 * SplitSec, false},
                 {14 * SplitSec, true},
                 {20 * SplitSec, false},
                 {25 * SplitSec, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Locator);
        TRecorder R;
        EXPECT_EQ(SplitWaveCommandAtLocator(C, Case.Locator, R.Wave()), Case.Splits);
        if (!Case.Splits) {
            // A refusal leaves no trace at all, neither an undo step nor a log line.
            EXPECT_TRUE(R.Calls.isEmpty());
            continue;
        }
        // At 14 s the old command keeps 14 - 10 = 4 s and loses its fade-out, which moves to the
        // new one. The new command lasts 10 - 4 = 6 s and plays from 2 + 4 = 6 s.
        EXPECT_EQ(R.Old.PossibleStart, 10 * SplitSec);
        EXPECT_EQ(R.Old.Duration, 4 * SplitSec);
        EXPECT_EQ(R.Old.FadeOut, 0);
        EXPECT_TRUE(R.Calls.contains("create 14+6 from 6 in 0 out 1"));
        EXPECT_EQ(R.Calls.last(), "after Splitting at locatorposition (creating new command) ");
    }
}

TEST(WaveSplit, AFailedCreationRestoresTheCommand) {
    const TWaveSplitValues C{10 * SplitSec, 10 * SplitSec, 2 * SplitSec, 0, 1 * SplitSec};
    TRecorder R;
    R.CreateWorks = false;
    EXPECT_FALSE(SplitWaveCommandAtLocator(C, 14 * SplitSec, R.Wave()));
    // Old starts without these values, so they can only come from an apply that wrote the full
    // length and fade-out back.
    EXPECT_EQ(R.Old.Duration, 10 * SplitSec);
    EXPECT_EQ(R.Old.FadeOut, 1 * SplitSec);
    EXPECT_TRUE(R.Calls.last().startsWith("log "));
}

struct TMediaRecorder {
    QStringList Calls;
    // PlayFrom stays -1 as long as the callback is not called. The other three start with the
    // values of the command under test.
    int64_t PlayFrom = -1, Start = 10 * SplitSec, End = 20 * SplitSec, FadeOut = 1 * SplitSec;
    bool CreateWorks = true;
    TMediaLocatorActions Actions() {
        TMediaLocatorActions A;
        A.SetPlayFromPos = [this](int64_t V) { PlayFrom = V; };
        // The start and end callbacks receive a shift, while play-from and fade-out receive an
        // absolute value. Shortening the end from 20 s to 14 s arrives here as -6 s.
        A.MoveStart = [this](int64_t D) { Start += D; };
        A.MoveEnd = [this](int64_t D) { End += D; };
        A.SetFadeOut = [this](int64_t V) { FadeOut = V; };
        A.CreateNew = [this](int64_t S, int64_t E, int64_t From, int64_t In, int64_t Out) {
            Calls << QStringLiteral("create %1..%2 from %3 in %4 out %5")
                         .arg(S / SplitSec)
                         .arg(E / SplitSec)
                         .arg(From / SplitSec)
                         .arg(In / SplitSec)
                         .arg(Out / SplitSec);
            return CreateWorks;
        };
        A.UndoStep = [this](const QString& Text, bool Before) { Calls << (Before ? "before " : "after ") + Text; };
        A.Log = [this](const QString& Text) { Calls << "log " + Text; };
        return A;
    }
};

TEST(MediaLocator, PlayFromAndSplitAtTheEdges) {
    // Command 10 s .. 20 s showing the media from 2 s on, at normal rate.
    TMediaLocatorValues C;
    C.PossibleStart = 10 * SplitSec;
    C.Duration = 10 * SplitSec;
    C.PlayFromPos = 2 * SplitSec;
    const struct {
        // -1 changes just the play-from position, 0 also moves the start to the locator, 1 moves
        // the end instead, 2 splits and 3 splits with a blend. Any other number, such as 7, is
        // refused.
        int Mode;
        int64_t Locator;
        bool Done;
        // For mode 1 the media skips from 2 s to 6 s, so 4 s less remain and the end moves from 20
        // s to 16 s. For mode 3 the new command begins the 2 s blend earlier, at 14 - 2 = 12 s and
        // media time 6 - 2 = 4 s, and overlaps the old one until 14 s.
        int64_t PlayFrom, Start, End;
        const char* Created;  // split only
    } Cases[] = {
        {-1, 14 * SplitSec, true, 6 * SplitSec, 10 * SplitSec, 20 * SplitSec, nullptr},
        {0, 14 * SplitSec, true, 6 * SplitSec, 14 * SplitSec, 20 * SplitSec, nullptr},
        {1, 14 * SplitSec, true, 6 * SplitSec, 10 * SplitSec, 16 * SplitSec, nullptr},
        // On the start: the media position is the play-from position.
        {-1, 10 * SplitSec, true, 2 * SplitSec, 10 * SplitSec, 20 * SplitSec, nullptr},
        // Before the start: media time 0 or below is out of range.
        {0, 7 * SplitSec, false, -1, 10 * SplitSec, 20 * SplitSec, nullptr},
        {2, 14 * SplitSec, true, -1, 10 * SplitSec, 14 * SplitSec, "create 14..20 from 6 in 0 out 1"},
        {3, 14 * SplitSec, true, -1, 10 * SplitSec, 14 * SplitSec, "create 12..20 from 4 in 2 out 1"},
        // A split on the command's start or end, or after it, refuses.
        {2, 10 * SplitSec, false, -1, 10 * SplitSec, 20 * SplitSec, nullptr},
        {2, 20 * SplitSec, false, -1, 10 * SplitSec, 20 * SplitSec, nullptr},
        {3, 25 * SplitSec, false, -1, 10 * SplitSec, 20 * SplitSec, nullptr},
        {7, 14 * SplitSec, false, -1, 10 * SplitSec, 20 * SplitSec, nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 at %2").arg(Case.Mode).arg(Case.Locator / SplitSec).toStdString());
        TMediaRecorder R;
        // The 1 s is the fade-out handed on to the new command. The 2 s is the blend length, which
        // appears as fade-in in mode 3 and has no effect in mode 2.
        EXPECT_EQ(MediaPlayFromOrSplitAtLocator(Case.Mode, C, 1 * SplitSec, 2 * SplitSec, Case.Locator, R.Actions()),
                  Case.Done);
        EXPECT_EQ(R.PlayFrom, Case.PlayFrom);
        EXPECT_EQ(R.Start, Case.Start);
        EXPECT_EQ(R.End, Case.End);
        if (Case.Created) EXPECT_TRUE(R.Calls.contains(Case.Created)) << R.Calls.join('\n').toStdString();
        if (!Case.Done) {
            // Stops here on an empty list, because last() needs at least one entry. Unlike the
            // audio split, a refusal here must leave a log line.
            ASSERT_FALSE(R.Calls.isEmpty());
            EXPECT_TRUE(R.Calls.last().startsWith("log ")) << R.Calls.last().toStdString();
        }
    }
}

TEST(MediaLocator, RangeOfTheMediaAndAFailedSplit) {
    TMediaLocatorValues C;
    C.PossibleStart = 10 * SplitSec;
    C.Duration = 10 * SplitSec;
    C.PlayFromPos = 2 * SplitSec;
    C.PlayToPos = 5 * SplitSec;  // the play range ends before the media time under 14 s
    // Shared by the three calls below, so its texts accumulate and last() belongs to the latest
    // call.
    TMediaRecorder R;
    EXPECT_FALSE(MediaPlayFromOrSplitAtLocator(-1, C, 0, 0, 14 * SplitSec, R.Actions()));
    EXPECT_EQ(R.Calls.last(),
              "log streamingMEDIA: Play from locator - no cut: Parameters out of range -> nothing done...");
    // Zero means no play-to limit, which leaves the media length as the bound. Media time 2 + 4 =
    // 6 s equals that length and is still refused, so the end itself is out of range.
    C.PlayToPos = 0;
    C.VideoDuration = 6 * SplitSec;
    EXPECT_FALSE(MediaPlayFromOrSplitAtLocator(-1, C, 0, 0, 14 * SplitSec, R.Actions()));
    // The media time becomes 2 + 4 * 0.5 = 4 s, which lies inside the 6 s.
    C.PlaybackRate = 0.5;  // 4 s of timeline are 2 s of media
    EXPECT_TRUE(MediaPlayFromOrSplitAtLocator(-1, C, 0, 0, 14 * SplitSec, R.Actions()));
    EXPECT_EQ(R.PlayFrom, 4 * SplitSec);

    // A split whose new command cannot be created leaves the old one whole.
    TMediaRecorder F;
    F.CreateWorks = false;
    // Replaces all values, so neither the half rate nor the 6 s media length carries over into the
    // split.
    C = TMediaLocatorValues{10 * SplitSec, 10 * SplitSec, 2 * SplitSec, 0, 1.0, 0};
    EXPECT_FALSE(MediaPlayFromOrSplitAtLocator(3, C, 1 * SplitSec, 2 * SplitSec, 14 * SplitSec, F.Actions()));
    // MoveEnd adds up shifts, so the end reads 20 s again only if any shortening was followed by
    // an equal shift back.
    EXPECT_EQ(F.End, 20 * SplitSec);
    EXPECT_EQ(F.FadeOut, 1 * SplitSec);
    EXPECT_TRUE(
        F.Calls.contains("log streamingMEDIA: Split at locator - blend: Insert new command FAILED -> break..."));
}

}  // namespace
