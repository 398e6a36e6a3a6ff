// What the web server's source files share: the log switches the idle pass
// copies for other threads, the clock and the live channels' record. Only
// those files include it.
#pragma once

#include "foundation/Global_Log.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace zelweb {

// The window's "Logging" and "Channels log" switches as the idle pass last
// saw them, read by whatever thread logs.
inline std::atomic<int> LoggingCopy{0};
inline std::atomic<int> ChannelLogCopy{0};

inline int64_t NowMS() { return GlobalGetTickCount(); }

}  // namespace zelweb

// 0 for HTTP/1.1, 10 for HTTP/1.0, 505 for another HTTP version, 400 for a
// text that is no HTTP version.
int ZELWebHttpVersion(QByteArrayView Version);

struct TZEL_HTTP_Server::TChannel {
    QString Name;
    std::function<QString()> Key;      // cheap value compared with the record
    std::function<QString()> Payload;  // built only for a subscribed channel
    QString Record;
};
