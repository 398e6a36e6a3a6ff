#pragma once
// Sizes and helpers the timeline window tests share.

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "project/CustomCommand.h"
#include "support/TestIsolation.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

namespace tlforms {
// Track bar, header and 800 pixels of time axis.
inline constexpr int HostWidth = 16 + 153 + 800;
inline constexpr int64_t Sec = CommandPositionsPerSecond;
// 80 s on the 800 pixels of the time axis.
inline constexpr int64_t PerPixel = Sec / 10;

// A command's place, compared and printed in test messages.
struct TSpan {
    int64_t Start, Length;
    bool operator==(const TSpan&) const = default;
};
inline std::ostream& operator<<(std::ostream& O, const TSpan& S) {
    return O << "[" << S.Start << "+" << S.Length << "]";
}
// The places of a list's commands in list order (none without a list).
inline std::vector<TSpan> CommandSpans(TCommandList* List) {
    std::vector<TSpan> R;
    for (int I = 0; List && I < List->CommandCount(); ++I)
        R.push_back({List->GetCommand(I)->StartZeit(), List->GetCommand(I)->Dauer()});
    return R;
}

// Undo step files go to a folder of the test's own (with a named project).
struct TScopedTempFolder {
    QString Saved = Path_Temp;
    explicit TScopedTempFolder(const zeltest::ScopedDataRoot& Root) {
        Path_Temp = Root.filePath(QStringLiteral("Temp/"));
        QDir().mkpath(Path_Temp);
    }
    ~TScopedTempFolder() { Path_Temp = Saved; }
};

// The clock PassProgramTime installed in this test (the globals' release
// after each test frees it).
inline THighPerformanceTimer* PassingProgramClock = nullptr;
inline const bool PassingProgramClockForgotten =
    zeltest::RegisterGlobalStateGuard({{}, {}, [] { PassingProgramClock = nullptr; }, {}});

// Moves the program's millisecond clock on by MS at once, so a test does not
// sit out a hold or a guard time for real, then handles the pending events.
// The clock is installed on first use in a test: it is the system's monotonic
// clock plus everything passed so far, so it never runs backwards.
inline void PassProgramTime(int64_t MS) {
    static std::atomic<int64_t> Passed{0};
    if (!PassingProgramClock || GlobalHighPerformanceTimer() != PassingProgramClock) {
        PassingProgramClock = new THighPerformanceTimer(
            false,
            [] {
                const auto Now = std::chrono::steady_clock::now().time_since_epoch();
                return std::chrono::duration_cast<std::chrono::milliseconds>(Now).count() + Passed.load();
            },
            1000);
        SetGlobalHighPerformanceTimer(PassingProgramClock);
    }
    Passed += MS;
    QCoreApplication::processEvents();
}
// A press is taken as held, so the moves after it count.
inline constexpr int64_t HoldMS = 220;
}  // namespace tlforms
