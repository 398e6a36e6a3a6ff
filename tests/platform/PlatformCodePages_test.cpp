#include "platform/PlatformCodePages.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>

namespace {

constexpr std::size_t cTableWords = 32768;
constexpr std::size_t cTableBytes = cTableWords * sizeof(std::uint64_t);

constexpr std::array<std::uint64_t, cTableWords> MakeTable() {
    std::array<std::uint64_t, cTableWords> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = i * 0x9E3779B97F4A7C15ull + 3;
    return t;
}

// 256 KiB of read-only data in the test program's file.
constexpr std::array<std::uint64_t, cTableWords> cTable = MakeTable();
// Relocated at load (a table of pointers), then made read-only.
const char* const cNames[] = {"first", "second", "third"};
// Written at run time.
int gWritten = 0;

struct TBase {
    virtual ~TBase() = default;
    virtual int Value() const { return 1; }
};
struct TDerived : TBase {
    int Value() const override { return 42; }
};

std::uint64_t TableSum() {
    const volatile std::uint64_t* p = cTable.data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < cTableWords; ++i) sum += p[i];
    return sum;
}

// Resident kilobytes of the mapping that holds Address (-1: none found).
long ResidentKbAt(const void* Address) {
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return -1;
    const auto a = reinterpret_cast<std::uintptr_t>(Address);
    char line[512];
    bool inside = false;
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        // A mapping's first line: "from-to perms ..."; its fields follow.
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inside = a >= from && a < to;
            continue;
        }
        if (inside && std::sscanf(line, "Rss: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

}  // namespace

TEST(PlatformCodePages, GivesBackReadOnlyPagesAndKeepsEveryValue) {
    gWritten = 7;
    const TDerived derived;
    const TBase& base = derived;
    const std::uint64_t sum = TableSum();
    const long before = ResidentKbAt(cTable.data());
    ASSERT_GE(before, long(cTableBytes / 1024) - 8);

    EXPECT_GE(PlatformReleaseFileCodePages(), cTableBytes - 8192);
    const long after = ResidentKbAt(cTable.data());
    EXPECT_LT(after, before - long(cTableBytes / 1024) / 2);

    // What comes back reads as before; relocated and written data stayed.
    EXPECT_EQ(TableSum(), sum);
    EXPECT_STREQ(cNames[1], "second");
    EXPECT_EQ(gWritten, 7);
    EXPECT_EQ(base.Value(), 42);
    EXPECT_EQ(std::string("text ") + std::to_string(3), "text 3");
}

TEST(PlatformCodePages, TrimmerGivesBackOnceAfterEachQuietBurst) {
    const auto waitFor = [](int Count) {
        for (int i = 0; i < 500 && PlatformCodePageReleases() < Count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return PlatformCodePageReleases();
    };
    const int start = PlatformCodePageReleases();
    PlatformStartCodePageTrimmer(std::chrono::milliseconds(50));
    // The start counts as a burst.
    EXPECT_EQ(waitFor(start + 1), start + 1);
    // Nothing without a burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(PlatformCodePageReleases(), start + 1);
    // Bursts in a row: one release after the last.
    for (int i = 0; i < 5; ++i) {
        PlatformNoteCodeBurst();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(waitFor(start + 2), start + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(PlatformCodePageReleases(), start + 2);

    // A long quiet time is cut short by the stop.
    PlatformStopCodePageTrimmer();
    PlatformStartCodePageTrimmer(std::chrono::hours(1));
    const auto stopAt = std::chrono::steady_clock::now();
    PlatformStopCodePageTrimmer();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(1));
    EXPECT_EQ(PlatformCodePageReleases(), start + 2);
}
