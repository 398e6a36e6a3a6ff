#include "foundation/Global_Log.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct FakeCounter {
    std::atomic<int64_t> ms{0};
};

// Timer on an injected millisecond counter.
THighPerformanceTimer* makeTimer(FakeCounter& c) {
    return new THighPerformanceTimer(
        true, [&c] { return c.ms.load(); }, 1000);
}

}  // namespace

TEST(MasterClock, RateChangesContinueWithoutJump) {
    FakeCounter c;
    SetGlobalHighPerformanceTimer(makeTimer(c));
    c.ms = 10000;
    EXPECT_EQ(GlobalGetTickCount(), 10000);

    EXPECT_DOUBLE_EQ(SetMasterClockSpeedRate(1.001), 1.001);
    EXPECT_EQ(GlobalGetTickCount(), 10000);  // no jump at the change
    c.ms = 20000;
    // 10 s at 1.001 (the product is truncated, so allow the last millisecond)
    const int64_t atSecondChange = GlobalGetTickCount();
    EXPECT_NEAR(double(atSecondChange), 10000 + 10010, 1.0);

    SetMasterClockSpeedRate(0.999);
    EXPECT_EQ(GlobalGetTickCount(), atSecondChange);
    c.ms = 30000;
    EXPECT_NEAR(double(GlobalGetTickCount()), double(atSecondChange + 9990), 1.0);
    FreeGlobalHighPerformanceTimer();
}

TEST(MasterClock, SameRateChangesNothingAndLogsNothing) {
    FakeCounter c;
    SetGlobalHighPerformanceTimer(makeTimer(c));
    zeltest::LogCapture::Clear();
    SetGlobalLogCallback(&zeltest::LogCapture::Record);
    EXPECT_DOUBLE_EQ(SetMasterClockSpeedRate(1.0), 1.0);
    EXPECT_TRUE(zeltest::LogCapture::SourceAndTexts().isEmpty());
    SetMasterClockSpeedRate(2.0);
    ASSERT_EQ(zeltest::LogCapture::SourceAndTexts().size(), 1);
    EXPECT_EQ(zeltest::LogCapture::SourceAndTexts()[0], "Master PC-Clock|Master PC-Clock speedrate changed to 2");
    SetGlobalLogCallback(nullptr);
    FreeGlobalHighPerformanceTimer();
}

// A clock thread that loaded the timer just before a test replaced it still
// reads it (freed at once it was read after its end: the sanitizer build
// reports that, a plain build hung on the freed lock).
TEST(MasterClock, AReplacedTimerStaysReadableForAThreadThatLoadedIt) {
    FakeCounter first, second;
    SetGlobalHighPerformanceTimer(makeTimer(first));
    THighPerformanceTimer* loaded = GlobalHighPerformanceTimer();
    SetGlobalHighPerformanceTimer(makeTimer(second));
    first.ms = 500;
    second.ms = 700;
    EXPECT_EQ(loaded->MasterClock(), 500);
    EXPECT_EQ(GlobalGetTickCount(), 700);
    FreeGlobalHighPerformanceTimer();
}

// The clock is read without a lock while its rate changes: a read that
// took half of a change (the new base with the old offset, say) would jump
// and then go back.
TEST(MasterClock, ReadersNeverSeeTheClockGoBackWhileItsRateChanges) {
    FakeCounter c;
    THighPerformanceTimer* timer = makeTimer(c);
    SetGlobalHighPerformanceTimer(timer);
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            int64_t last = GlobalGetTickCount();
            while (!done.load()) {
                const int64_t now = GlobalGetTickCount();
                if (now < last) backwards.fetch_add(1);
                last = now;
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (int i = 1; i <= 20000; ++i) {
        c.ms.fetch_add(3);
        timer->ChangeSpeedRate(i % 2 ? 1.5 : 0.5);
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_GT(reads.load(), 0);
    FreeGlobalHighPerformanceTimer();
}

TEST(MasterClock, WithoutTimer) {
    FreeGlobalHighPerformanceTimer();
    EXPECT_DOUBLE_EQ(SetMasterClockSpeedRate(2.0), 1.0);
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0);
    EXPECT_EQ(GlobalGetMikroseconds(), -1);
    EXPECT_GT(GlobalGetTickCount(), 0);
}

TEST(HighPerformanceTimer, StringElapsedMillisecondsPlus) {
    struct Case {
        int64_t us;
        int digits;
        const char* expected;
    };
    const Case cases[] = {
        {1234567, 2, "1234.56"}, {5, 3, "000.005"}, {1234567, 3, "1234.567"}, {1234567, 0, "1234."}, {999, 1, "0.9"},
    };
    for (const auto& k : cases) {
        int64_t now = k.us;
        THighPerformanceTimer t(
            true, [&now] { return now; }, 1000000);
        // started at k.us; elapsed = 0; use a negative base to get k.us
        EXPECT_EQ(t.StringElapsedMillisecondsPlus(-k.us, k.digits), QString(k.expected)) << k.us << " " << k.digits;
    }
}

TEST(HighPerformanceTimer, ElapsedDoesNotOverflowForLongRuns) {
    int64_t now = 0;
    THighPerformanceTimer t(
        true, [&now] { return now; }, 1000000000LL);
    now = int64_t(400) * 24 * 3600 * 1000000000LL;  // 400 days in ns
    EXPECT_EQ(t.ElapsedMilliseconds(), int64_t(400) * 24 * 3600 * 1000);
    EXPECT_EQ(t.ElapsedNanoseconds(), now);
    EXPECT_EQ(t.StringElapsedMilliseconds(), "400 days, 00:00:00.0");
}

TEST(ThreadNames, RegistryKeepsFirstNameAndFallsBackToDigits) {
    EXPECT_EQ(GetThreadNameByID(4000000001u), "4000000001");
    RegisterThreadName("ZEL First", 4000000002u);
    RegisterThreadName("ZEL Second", 4000000002u);
    EXPECT_EQ(GetThreadNameByID(4000000002u), "ZEL First[ID:4000000002]");

    uint32_t id = 0;
    std::thread th([&] {
        RegisterCurrentThreadName("ZEL A rather long thread name");
        id = GetCurrentThreadID();
    });
    th.join();
    EXPECT_EQ(GetThreadNameByID(id), QString("ZEL A rather long thread name[ID:%1]").arg(id));
}

TEST(RefTime, Conversions) {
    EXPECT_EQ(RefTimeToMilliseconds(-15000), -1);
    EXPECT_EQ(RefTimeToMilliseconds(15000), 1);
    EXPECT_EQ(MillisecondsToRefTime(3), 30000);
}

TEST(LogName, ALongNameIsCutAroundAnEllipsisWithItsLength) {
    const QString shortName = QStringLiteral("/show/") + QString(cLogNameMaxLength - 6, u'a');
    EXPECT_EQ(LogName(shortName), shortName);
    EXPECT_EQ(LogName(QString()), QString());
    const QString longName = QStringLiteral("/show/") + QString(400000, u'n') + QStringLiteral(".png");
    const QString cut = LogName(longName);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("/show/nnn")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("nnn.png (400010 characters)"))) << cut.right(40).toStdString();
    EXPECT_EQ(cut.count(QChar(0x2026)), 1);
    EXPECT_LT(cut.size(), 2 * cLogNameKeptLength + 30);
    // A character outside the basic plane is never split at either cut.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QString wide;
    while (wide.size() < 2 * cLogNameMaxLength) wide += pair;
    const QString wideCut = LogName(QStringLiteral("x") + wide);
    const QString around = wideCut.left(wideCut.indexOf(QChar(0x2026)));
    EXPECT_FALSE(around.back().isHighSurrogate());
    EXPECT_FALSE(wideCut.at(wideCut.indexOf(QChar(0x2026)) + 1).isLowSurrogate());
}

// The one text of a caught exception that every " exception: " line uses: its
// message as it was made (non-ASCII included), else "unknown exception",
// also for no exception at all.
TEST(ExceptionText, MessageOfAStdExceptionElseUnknown) {
    const auto caught = [](auto Throw) {
        try {
            Throw();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    EXPECT_EQ(ExceptionText(caught([] { throw std::runtime_error("Gerät \"B\" fehlt"); })),
              QStringLiteral("Gerät \"B\" fehlt"));
    EXPECT_EQ(ExceptionText(caught([] { throw 7; })), QStringLiteral("unknown exception"));
    EXPECT_EQ(ExceptionText(std::exception_ptr()), QStringLiteral("unknown exception"));
}
