#pragma once
// Following an external timecode: the values the chase reads from the
// device that delivers the timecode, and the chase's own state.

#include <QString>

#include <cstdint>

// What a timecode source (the network I/O adapter's device) sets up for the
// chase, and the status texts the chase writes back for its display.
struct TTimeCodeDevice {
    int FTimeCodePrerollTime = 0;    // ms added to every jump
    int FTimeCodeTolerancyTime = 0;  // ms without events before playback pauses
    int FTimeCodeOffsetTime = 0;     // ms added to MIDI timecode
    int64_t FFreeTimeCodePreOffset = 0;
    int64_t FFreeTimeCodeOffset = 0;
    float FFreeTimeCodeMultiplicator = 1.0f;
    int FFreeTimeCodeAbsorbabilityValue = 0;
    QString FTimeCodeInfoStr;
    QString FFreeTimeCodeInfoStr;
};

// The chase state of the transport (times are master-clock ms).
struct TTimeCodeChase {
    bool FTimeCodeReadingActive = false;
    bool FTimeCodeProcessTimeCodeRekursion = false;
    int64_t FTimeCodeNextChangeStatusTime = 0;
    int64_t FTimeCodeResynctoNormalSpeedTimeOut = 0;
    int64_t FTimeCodeLastEventTime = 0;
    int64_t FTimeCodeThisEventTime = 0;
    double FTimeCodePlaybackRate = 1.0;
    int FTimeCodeEventNr = 0;
    int FTimeCodeEventInterval = 0;
    int FTimeCodeEventAccuracy = 0;
    int FTimeCodePlaypositionDiffMS = 0;
    int64_t FTimeCodeTolerancyTime = 0;
    int64_t FTimeCodePlaypositionOld = 0;
    int64_t FTimeCodePlayposition = 0;
    QString FTimeCodeEventAccuracyString;
    QString FTimeCodeEventAccuracyValueString;
};
