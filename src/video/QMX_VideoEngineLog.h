#pragma once
// The video engine's log entry (source "Video-engine").

#include <QString>

void VideoEngineHintText(const QString& Text);
