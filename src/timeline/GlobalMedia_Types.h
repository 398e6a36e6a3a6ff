#pragma once
// Types the transport shares with every component that plays or shows its state.

#include <QString>

#include <cstdint>

// Playback status of the transport and of every engine it drives.
enum TMediaStatus : int { msClosed = 0, msStopped = 1, msPaused = 2, msPlaying = 3, msRecording = 4 };

// Log and display names, indexed by the status.
QString MediaStatusName(TMediaStatus Status);

// What playback does at the marked area: nothing, loop it, or skip it.
enum TPlayMode : int { pmNormal = 0, pmLoopBereich = 1, pmExcludeBereich = 2 };

// Clock source of the play position while playing.
// How the timeline view follows the locator while playing.
enum TScrollMode : int { smNone = 0, smPages = 1, smSoft = 2 };

enum TSyncMode : int { SyncTo_SoundCard = 0, SyncTo_PCClock = 1 };

// Which values of a value command the mouse edits: all, or value 0..19.
enum TEditParametersMode : int {
    epmValues_ALL = 0,
    epmValue_0,
    epmValue_1,
    epmValue_2,
    epmValue_3,
    epmValue_4,
    epmValue_5,
    epmValue_6,
    epmValue_7,
    epmValue_8,
    epmValue_9,
    epmValue_10,
    epmValue_11,
    epmValue_12,
    epmValue_13,
    epmValue_14,
    epmValue_15,
    epmValue_16,
    epmValue_17,
    epmValue_18,
    epmValue_19
};
constexpr int EditParametersModeCount = 21;

// Text of the instance-link client sync mode (0..3).
QString SyncMode_NETClientToStr(int SyncMode);

// Positions are 100-ns units.
constexpr int64_t PositionUnitsPerSecond = 10000000;
constexpr int64_t PositionUnitsPerMS = 10000;
