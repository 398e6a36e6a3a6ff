#pragma once
// What the audio/video export dialog's form and its run share (not for
// other units).

#include "audio/WaveMixer.h"

#include <QString>

#include <chrono>
#include <cstdint>

inline const QString cAVExportSource = QStringLiteral("Audio/Video export dialog");

inline int64_t avExportNowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double avExportNumber(const QString& Text, double Default) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok ? v : Default;
}

inline TWaveMixer* avExportMixer() { return TWaveMixer::GlobalWaveMixer.load(); }
