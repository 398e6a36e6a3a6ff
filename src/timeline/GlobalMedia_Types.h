#pragma once
// Types the transport shares with every component that plays or shows its state.

#include <QString>

#include <atomic>
#include <cstdint>

// Playback status of the transport and of every engine it drives.
enum TMediaStatus : int { msClosed = 0, msStopped = 1, msPaused = 2, msPlaying = 3, msRecording = 4 };

// Log and display names, indexed by the status.
QString MediaStatusName(TMediaStatus Status);

// What playback does at the marked area: nothing, loop it, or skip it.
enum TPlayMode : int { pmNormal = 0, pmLoopBereich = 1, pmExcludeBereich = 2 };

// How the timeline view follows the locator while playing.
enum TScrollMode : int { smNone = 0, smPages = 1, smSoft = 2 };

// Clock source of the play position while playing.
enum TSyncMode : int { SyncTo_SoundCard = 0, SyncTo_PCClock = 1 };

// A settings value that another thread reads while the main thread sets or
// copies its settings: every read and write of it is atomic, and the struct
// holding it stays copyable and comparable.
template <typename T>
class TSharedSetting {
public:
    explicit TSharedSetting(T Value) : FValue(Value) {}
    TSharedSetting(const TSharedSetting& Other) : FValue(Other.load()) {}
    TSharedSetting& operator=(const TSharedSetting& Other) {
        FValue.store(Other.load(), std::memory_order_relaxed);
        return *this;
    }
    TSharedSetting& operator=(T Value) {
        FValue.store(Value, std::memory_order_relaxed);
        return *this;
    }
    T load() const { return FValue.load(std::memory_order_relaxed); }
    operator T() const { return load(); }
    friend bool operator==(const TSharedSetting& A, const TSharedSetting& B) { return A.load() == B.load(); }

private:
    std::atomic<T> FValue;
};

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
