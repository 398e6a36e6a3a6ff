#pragma once
// Sizes the timeline window tests share.

#include "foundation/Global_DataFolders.h"
#include "project/CustomCommand.h"
#include "support/TestSupport.h"

#include <QDir>

#include <cstdint>
#include <ostream>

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

// Undo step files go to a folder of the test's own (with a named project).
struct TScopedTempFolder {
    QString Saved = Path_Temp;
    explicit TScopedTempFolder(const zeltest::ScopedDataRoot& Root) {
        Path_Temp = Root.filePath(QStringLiteral("Temp/"));
        QDir().mkpath(Path_Temp);
    }
    ~TScopedTempFolder() { Path_Temp = Saved; }
};
}  // namespace tlforms
