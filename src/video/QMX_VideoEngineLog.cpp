/*
 * Passes the video engine's messages to the application log under one fixed source name.
 */
#include "video/QMX_VideoEngineLog.h"

#include "foundation/Global_Log.h"

void VideoEngineHintText(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Video-engine")); }
