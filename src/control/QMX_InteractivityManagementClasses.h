#pragma once
// Interactivity value sets: outside input (linked instances, motion-capture
// rules) moves a group of float values of one render device on top of what
// the timeline commands give it, with fade-in, stay and fade-out, limits and
// speed. Each set owns an input queue (inputs that arrive while it runs wait
// there until they fall due) and a live-correction queue (the server's
// targets for one input start, which overwrite the client's).
//
// Value evaluation calls Calculate each frame through the timeline's
// TQMX_InteractivityValueClass interface (render thread); inputs, corrections
// and resets come from other threads. Lock order: the capture-input manager's
// lock, then a set's lock, then one of its queues' locks.
//
// Times are positions of live clock stream 0 (100-ns units) unless stated.

#include "timeline/CustomSubTrack_FadeValues.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class TSectionItemDatei;
class TQMXFileStream;

// What a set drives.
enum TQMX_InteractivityValueClassType : int32_t {
    ivct_Object_RGB,
    ivct_Object_A,
    ivct_Object_Position,
    ivct_Object_Rotation,
    ivct_Object_Scaling,
    ivct_Mask_Position,
    ivct_Mask_Rotation,
    ivct_Mask_Scaling,
    ivct_Shader,
};
constexpr int InteractivityValueClassTypeCount = 9;
// "Object_RGB" ... "Shader"; empty outside 0..8.
QString InteractivityValueClassTypeNames(int Type);
// The value count of the type's default set (3, 1, 3, 3, 3, 2, 1, 2, 200);
// 0 outside 0..8.
int InteractivityValueClassTypeValueCount(int Type);

// How an input applies to the command value.
enum TQMX_InteractivityValueCalcType : int32_t { ivctAbs, ivctAdd, ivctMul };
QString InteractivityValueCalcTypeNames(int CalcType);  // "Abs", "Add", "Mul"

// Interpolation of the fade phases.
enum TQMX_InteractivityValueCalculationType : int32_t { ivcalcType_Hermite, ivcalcType_Linear };
QString InteractivityValueCalculationTypeNames(int CalculationType);  // "Hermite", "Linear"

// Device addresses an input may name.
constexpr int InteractivityDeviceAddressCount = 300;

// The state of one value of a set.
struct TQMX_InteractivityValueData {
    bool FValuesInUse = false;
    TQMX_InteractivityValueCalcType FValueCalcType = ivctAbs;
    int64_t FStartTime = 0;
    int64_t FOffsetTime = 0;
    int64_t FUpdateTime = 0;
    int64_t FUpdateTime_Last = 0;
    int64_t FLastCalcTime = 0;
    int32_t FNumUpdates = 0;
    int32_t FNumCalculations = 0;
    int32_t FNumCalculationsSinceLastUpdate = 0;
    bool FWasCompletelyOverriden = false;
    bool FInitValue_Soll = false;
    bool FWasUpdated = false;
    float FFadeFactor = 0;
    float FFadeFactorLast = 0;
    float FSpeed_Ist = 0;
    float FSpeed_Last = 0;
    float FSpeed_Begin = 0;
    float FValue_Ist = 0;
    float FValue_Last = 0;
    float FValue_Begin = 0;
    float FValue_Soll = 0;
    int64_t Time_TotalDuration = 0;
    int64_t Time_End = 0;
    int64_t Time_FadeIn = 0;
    int64_t Time_Exists = 0;
    int64_t Time_FadeOut = 0;
};

class TQMX_InteractivityValueClass_Impl;

// One queued input; the times are already the effective ones.
struct TQMX_InteractivityValueClass_InputQue_Element {
    int64_t StartTime = 0;
    int64_t OffsetTime = 0;
    std::vector<float> Values;
    std::vector<bool> ValuesInUse;
    TQMX_InteractivityValueCalcType ValueCalcType = ivctAbs;
    float AddToValuesMultiplicator = 0;
    int64_t FadeInTime = 0;
    int64_t ExistsTime = 0;
    int64_t FadeOutTime = 0;
    bool CompleteOverride = false;
    // Optional: at most the first 256 entries the caller gave.
    std::vector<float> SpeedValues, BeginValues, IstValues;
};

// Inputs in arrival order; the head is the oldest and holds back the rest
// until it falls due.
class TQMX_InteractivityValueClass_InputQue {
public:
    explicit TQMX_InteractivityValueClass_InputQue(TQMX_InteractivityValueClass_Impl* aParent);
    void Clear();
    void AddElement(int64_t aStartTime, int64_t aOffsetTime, std::span<const float> aValues,
                    std::span<const bool> aValuesInUse, TQMX_InteractivityValueCalcType aValueCalcType,
                    float aAddToValuesMultiplicator, int64_t aFadeInTime, int64_t aExistsTime, int64_t aFadeOutTime,
                    bool aCompleteOverride, std::span<const float> aSpeedValues = {},
                    std::span<const float> aBeginValues = {}, std::span<const float> aIstValues = {});
    // Applies every input at the head whose start plus offset has come;
    // true when at least one was applied.
    bool CheckForNewInput(int64_t aCheckTime);
    int Count() const;
    // A copy of the element at Index (none outside the queue).
    std::optional<TQMX_InteractivityValueClass_InputQue_Element> Element(int Index) const;
    bool WithinCheckForNewInput() const { return FWithinCheckForNewInput.load(); }

private:
    TQMX_InteractivityValueClass_Impl* FParentValueClass;
    std::deque<std::unique_ptr<TQMX_InteractivityValueClass_InputQue_Element>> FQeue;
    // Guards the input queue.
    // Kept recursive: CheckForNewInput hands inputs on under it, and their adding to the queue
    // again is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    std::atomic<bool> FWithinCheckForNewInput{false};
};

// One correction: the server's targets, begin speeds, begin and current
// values for one input start.
struct TQMX_InteractivityValueClass_InputLiveCorrectionQue_Element {
    int64_t StartTime = 0;
    int64_t OffsetTime = 0;
    std::vector<float> SollValues, SpeedValues, BeginValues, IstValues;
};

class TQMX_InteractivityValueClass_InputLiveCorrectionQue {
public:
    explicit TQMX_InteractivityValueClass_InputLiveCorrectionQue(TQMX_InteractivityValueClass_Impl* aParent);
    void Clear();
    // Adds the client delay to the offset on a client in slave mode; logged.
    void AddElement(int64_t aStartTime, int64_t aOffsetTime, std::span<const float> aSollValues,
                    std::span<const float> aIstValues, std::span<const float> aSpeedValues,
                    std::span<const float> aBeginValues);
    // Drops corrections older than aCheckTime and applies the one for it;
    // true when one was applied. A correction with fewer values than the set
    // corrects only the values it carries.
    bool CheckForNewCorrection(int64_t aCheckTime);
    int Count() const;

private:
    TQMX_InteractivityValueClass_Impl* FParentValueClass;
    std::deque<std::unique_ptr<TQMX_InteractivityValueClass_InputLiveCorrectionQue_Element>> FQeue;
    // Guards the live-correction queue.
    // Kept recursive: CheckForNewCorrection hands corrections on under it, and their adding to
    // the queue again is not ruled out.
    mutable std::recursive_mutex FAccessCS;
    bool FWithinCheckForNewInput = false;
};

// The value set (the design's TQMX_InteractivityValueClass).
class TQMX_InteractivityValueClass_Impl final : public TQMX_InteractivityValueClass {
public:
    TQMX_InteractivityValueClass_Impl(int NumValues, int Address,
                                      TQMX_InteractivityValueClassType ProcessingDestination);
    ~TQMX_InteractivityValueClass_Impl() override;
    TQMX_InteractivityValueClass_Impl(const TQMX_InteractivityValueClass_Impl&) = delete;
    TQMX_InteractivityValueClass_Impl& operator=(const TQMX_InteractivityValueClass_Impl&) = delete;

    // Blends the set into Count floats at ADestValue0 in place; CurrentTime
    // null: now. True when at least one value in use was calculated.
    bool Calculate(float* ADestValue0, int Num_Values, const int64_t* pCurrentTime,
                   bool Allow_Value_Helpers_Changes) override;

    // One input. Values and ValuesInUse are parallel (a missing flag counts
    // as not in use). Negative fade times take the settings' defaults
    // (stay: below -1; -1 is endless).
    void UpdateInput(int64_t StartTime, int64_t OffsetTime, std::span<const float> Values,
                     std::span<const bool> ValuesInUse, TQMX_InteractivityValueCalcType ValueCalcType,
                     float AddToValuesMultiplicator, int64_t FadeInTime, int64_t ExistsTime, int64_t FadeOutTime,
                     bool CompleteOverride, std::span<const float> SpeedValues = {},
                     std::span<const float> BeginValues = {}, std::span<const float> IstValues = {});
    void UpdateInputLiveCorrection(int64_t StartTime, int64_t OffsetTime, std::span<const float> SollValues,
                                   std::span<const float> IstValues, std::span<const float> SpeedValues,
                                   std::span<const float> BeginValues);
    // Fade-out 0 ends every value at once; another only clears the queues.
    void ResetInput(int64_t FadeOutTime);

    int Num_Limits() const { return FNumValues; }
    int Num_AValues() const { return FNumAValues; }
    // A-values: 0 fade-in s, 1 stay s, 2 fade-out s, 3 speed, then (min, max)
    // of value j at 4 + 2j, 5 + 2j.
    float* AValue0() { return FAValues.data(); }
    float AValue(int Index) const;
    TQMX_InteractivityValueCalculationType CalculationType() const { return FCalculationType.load(); }
    void SetCalculationType(TQMX_InteractivityValueCalculationType Value) { FCalculationType.store(Value); }
    // Index >= 0: whether that limit's open state changed since last asked
    // (the marker takes it); Index < 0: whether any did, markers unchanged.
    bool Limits_LockStateChanged(int Index);

    bool Active() const { return FActive.load(); }
    int Address() const { return FAddress; }
    TQMX_InteractivityValueClassType ProcessingDestination() const { return FProcessingDestination; }
    // A copy of the value records, under the lock.
    std::vector<TQMX_InteractivityValueData> ValuesData() const;
    TQMX_InteractivityValueClass_InputQue& InputQeue() { return *FInputQeue; }
    TQMX_InteractivityValueClass_InputLiveCorrectionQue& InputLiveCorrectionQeue() { return *FInputLiveCorrectionQeue; }

    // Where "now" comes from: live clock stream 0 unless replaced (tests).
    static void SetClock(std::function<int64_t()> Clock);
    static int64_t Now();

private:
    friend class TQMX_InteractivityValueClass_InputQue;
    friend class TQMX_InteractivityValueClass_InputLiveCorrectionQue;

    void TimeUpdate(TQMX_InteractivityValueData& V, int64_t StartTime, int64_t FI, int64_t EX, int64_t FO);
    bool LimitInForce(int Index, float& Min, float& Max) const;

    float* DestValue = nullptr;
    std::atomic<bool> FActive{false};
    bool FWithinCalculate = false;
    int32_t FAddress;
    TQMX_InteractivityValueClassType FProcessingDestination;
    std::atomic<TQMX_InteractivityValueCalculationType> FCalculationType{ivcalcType_Hermite};
    std::vector<bool> FMerker_LimitsOpen;
    int32_t FNumAValues;
    std::vector<float> FAValues;
    int32_t FNumValues;
    std::vector<TQMX_InteractivityValueData> FValuesData;
    // No value at or past this index is in use (the calculation stops there:
    // a shader set drives a few of its 200 values).
    int FInUseEnd = 0;
    // Guards the values' data.
    // Recursive: ResetInput calls UpdateInput under it.
    mutable std::recursive_mutex FAccess_CS;
    std::unique_ptr<TQMX_InteractivityValueClass_InputQue> FInputQeue;
    std::unique_ptr<TQMX_InteractivityValueClass_InputLiveCorrectionQue> FInputLiveCorrectionQeue;
};

// The nine default sets (one per type, address 0), made at start-up in the
// first instance; they size the devices' sets and the limits datasets.
void CreateDefaultInteractivityValues();
void FreeDefaultInteractivityValues();
// None outside 0..8 or before CreateDefaultInteractivityValues.
TQMX_InteractivityValueClass_Impl* DefaultInteractivityValues(int Type);

// ---------------------------------------------------------------------------
// Input texts between linked instances
// ---------------------------------------------------------------------------

QString Build_InteractivityInputDataString(int ProcessingDestination, int DestAddress, int64_t StartPos, int64_t Offset,
                                           std::span<const float> Values, std::span<const bool> ValuesInUse,
                                           std::span<const float> SpeedValues, std::span<const float> BeginValues,
                                           std::span<const float> IstValues, int ValueCalcType,
                                           float AddToValuesMultiplicator, int64_t FadeInTime, int64_t ExistsTime,
                                           int64_t FadeOutTime, bool CompleteOverride);
QString Build_InteractivityInputLiveCorrectionDataString(int ProcessingDestination, int DestAddress, int64_t StartPos,
                                                         int64_t Offset,
                                                         std::span<const TQMX_InteractivityValueData> ValueData);
// InputStr is the client's receive buffer: when it starts with the whole
// message, the message is taken off it and applied to the addressed set.
// True when applied. A malformed message (no number, address outside
// 0..299, type outside 0..8, a value count below 0 or above the set's, no
// such device) logs "Exception in Eval_...: " with the reason, touches no
// set and answers false.
bool Eval_InteractivityInputDataString(QString& InputStr);
bool Eval_InteractivityInputLiveCorrectionDataString(QString& InputStr);

// ---------------------------------------------------------------------------
// Limits dataset
// ---------------------------------------------------------------------------

// The interactivity settings of one value type for one object: default
// times, speed, interpolation and a limit per value.
class TQMX_InteractivityCommandSettingsDataset {
public:
    TQMX_InteractivityCommandSettingsDataset(TQMX_InteractivityValueClassType ProcessingDestination,
                                             TQMX_InteractivityValueClass_Impl* DefaultInteractivityValue);

    TQMX_InteractivityValueClassType ProcessingDestination() const { return FProcessingDestination; }
    const QString& ID() const { return FID; }
    const QString& CommandDesc() const { return FCommandDesc; }
    float Value(int Index) const;
    int ValuesCount() const { return int(FValues.size()); }
    int LimitsCount() const { return FLimitsCount; }

    float Time_FadeIn() const { return Value(0); }
    void SetTime_FadeIn(float V) { FValues[0] = V; }
    float Time_StayOn() const { return Value(1); }
    void SetTime_StayOn(float V) { FValues[1] = V; }
    float Time_FadeOut() const { return Value(2); }
    void SetTime_FadeOut(float V) { FValues[2] = V; }
    float Speed() const { return Value(3); }
    void SetSpeed(float V) { FValues[3] = V; }
    float Limit_Min(int Index) const;
    void SetLimit_Min(int Index, float V);
    float Limit_Max(int Index) const;
    void SetLimit_Max(int Index, float V);
    QString Limit_Description(int Index) const;
    void SetLimit_Description(int Index, const QString& V);
    bool Limits_Unlocked(int Index) const;
    bool AllValuesAreDefault() const;
    const QString& DatasetDescription() const { return FDatasetDescription; }
    void SetDatasetDescription(const QString& V) { FDatasetDescription = V; }
    TQMX_InteractivityValueCalculationType CalculationType() const { return FCalculationType; }
    void SetCalculationType(TQMX_InteractivityValueCalculationType V) { FCalculationType = V; }

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const;
    void BinaryReadData(TQMXFileStream& Datei);
    void BinaryWriteData(TQMXFileStream& Datei) const;

private:
    TQMX_InteractivityValueClassType FProcessingDestination;
    QString FID;
    QString FCommandDesc;
    TQMX_InteractivityValueClass_Impl* FDefaultInteractivityValue;
    std::vector<float> FValues;
    int32_t FLimitsCount;
    std::vector<QString> FLimitDescriptions;
    QString FDatasetDescription;
    TQMX_InteractivityValueCalculationType FCalculationType = ivcalcType_Hermite;
};
