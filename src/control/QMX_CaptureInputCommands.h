#pragma once
// Capture-input rules: which tracked blobs of a motion-capture system a rule
// reacts to and what it does then (remote commands, integer variables,
// triggers, motion of an object's interactivity values). A rule list holds
// the rules and the variables they share; the capture-input manager (one,
// owned by the transport) keeps the current list under its lock, which every
// list operation takes. This unit gives the data, the stored forms, the
// command-string tokens and the manager's list operations.

#include "control/QMX_InteractivityManagementClasses.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TSectionItemDatei;
class TQMXFileStream;
class TQMX_CaptureInputCommandList;
class TQMX_CaptureInputCommandsManager;

enum TQMX_IntVarOperationType : int32_t { ivotNone, ivotInc, ivotDec, ivotShuffle };
QString IntVarOperationTypeNames(int Value);  // "None", "Inc", "Dec", "Shuffle"

enum TQMX_CaptureMotionInputCommandType : int32_t {
    cmictNothing,
    cmictPositionXY,
    cmictPositionYX,
    cmictPositionX,
    cmictPositionY,
    cmictSizeXY,
    cmictSizeYX,
    cmictSizeX,
    cmictSizeY,
    cmictNumberOfPixels,
    cmictPositionMinXY,
    cmictPositionMinYX,
    cmictPositionMinX,
    cmictPositionMinY,
    cmictPositionMaxXY,
    cmictPositionMaxYX,
    cmictPositionMaxX,
    cmictPositionMaxY,
};
constexpr int CaptureMotionInputCommandTypeCount = 18;
QString CaptureMotionInputCommandTypeNames(int Value);

enum TQMX_CaptureMotionOutputCommandType : int32_t {
    cmoctNothing,
    cmoctObject_PositionXYZ,
    cmoctObject_PositionXY,
    cmoctObject_PositionXZ,
    cmoctObject_PositionYZ,
    cmoctObject_PositionX,
    cmoctObject_PositionY,
    cmoctObject_PositionZ,
    cmoctObject_ScalingXYZ,
    cmoctObject_ScalingXY,
    cmoctObject_ScalingXZ,
    cmoctObject_ScalingYZ,
    cmoctObject_ScalingX,
    cmoctObject_ScalingY,
    cmoctObject_ScalingZ,
    cmoctObject_RotationXYZ,
    cmoctObject_RotationXY,
    cmoctObject_RotationXZ,
    cmoctObject_RotationYZ,
    cmoctObject_RotationX,
    cmoctObject_RotationY,
    cmoctObject_RotationZ,
    cmoctObject_RGB,
    cmoctObject_RG,
    cmoctObject_GB,
    cmoctObject_RB,
    cmoctObject_R,
    cmoctObject_G,
    cmoctObject_B,
    cmoctObject_A,
};
constexpr int CaptureMotionOutputCommandTypeCount = 30;
QString CaptureMotionOutputCommandTypeNames(int Value);

// A pair of floats (window corners, sizes).
struct TCaptureInputCoord2D {
    float x = 0;
    float y = 0;
    bool operator==(const TCaptureInputCoord2D&) const = default;
};

// One rule. Configuration fields are stored; the runtime fields restart at
// their creation values.
class TQMX_CaptureInputCommand {
public:
    explicit TQMX_CaptureInputCommand(TQMX_CaptureInputCommandList* aParentList);

    // --- configuration ---
    int32_t Input_ID = -1;
    float Input_MinPixels = 0;
    float Input_MaxPixels = 0;
    TCaptureInputCoord2D Input_StartPosition_Min{-0.05f, -0.05f};
    TCaptureInputCoord2D Input_StartPosition_Max{0.05f, 0.05f};
    TCaptureInputCoord2D Input_MinSize{0, 0};
    TCaptureInputCoord2D Input_MaxSize{1, 1};
    int32_t Input_LifetimeMS = 1000;
    TCaptureInputCoord2D Input_AreaMin{-0.5f, -0.5f};
    TCaptureInputCoord2D Input_AreaMax{0.5f, 0.5f};
    bool Input_ReAssignableBeforeDeath = true;
    QString ExecuteString;
    QString ExecuteAtLifeEndString;
    int32_t CommandAddress = 0;
    int32_t CommandInputVarNr = -1;
    TQMX_IntVarOperationType CommandInputVarOperation = ivotNone;
    int32_t CommandInputVarMax = -1;
    int32_t CommandResultVarNr = -1;
    int32_t CommandResultVarNrToAdd = -1;
    bool Trigger = false;
    int32_t TriggerCommandReTriggerDelayMS = 1000;
    int32_t TriggerCommandOffsetMS = 100;
    bool StopTrigger = false;
    int32_t StopTriggerDelayMS = 0;
    int32_t StopTriggerFadeOutMS = 1000;
    TQMX_CaptureMotionInputCommandType MotionInputCommandType = cmictNothing;
    TQMX_CaptureMotionOutputCommandType MotionOutputCommandType = cmoctNothing;
    TQMX_InteractivityValueCalcType MotionCommandInteractivityCalcType = ivctAbs;
    int32_t MotionCommandOffsetMS = 100;
    bool MotionCommandIgnore_InputLifetime = true;
    float MotionOffsetX = 0, MotionOffsetY = 0;
    float MotionFactorOffsetX = 0, MotionFactorOffsetY = 0;
    float MotionFactorX = 0, MotionFactorY = 0;

    // --- runtime ---
    TQMX_CaptureInputCommandList* ParentList() const { return FParentList; }
    int32_t NumberOfClientReferences = 0;
    bool TriggeredCommandReTriggerDelay_Done = true;
    int64_t NextTriggerTime = 0;
    int32_t LocalTriggeredCommandAddress = -1;
    int32_t Used_Input_ID = -1;
    int32_t Used_Input_Age = 0;

    // CommandAddress + ResultVars[CommandResultVarNrToAdd] when that index is
    // valid, else the stored used address.
    int32_t GetUsedCommandAddress() const;
    // Stores Value, and into ResultVars[CommandResultVarNr] when valid.
    void SetUsedCommandAddress(int32_t Value);
    // The first "{...}" token of CommandString replaced: {A+n} the used
    // address + n, {I+n} the input variable + n, {R+n} the result variable
    // + n; any other token is removed.
    QString ConvertAddressVarTokenString(const QString& CommandString) const;
    // Capture input processing (manager lock held): a rule that is no
    // trigger, or whose player is not playing here nor on a client, is
    // finished; the re-trigger delay check runs the life-end actions when a
    // delay begins and answers false until it has passed.
    bool IsTriggeredStreamFinished();
    bool IsTriggerReTriggerDelaySet();

private:
    friend class TQMX_CaptureInputCommandList;
    friend class TQMX_CaptureInputCommandsManager;
    TQMX_CaptureInputCommandList* FParentList;
    int32_t FUsedCommandAddress = -1;
};

// Owned rules and the integer variables they share.
class TQMX_CaptureInputCommandList {
public:
    explicit TQMX_CaptureInputCommandList(TQMX_CaptureInputCommandsManager* aParentManager);
    ~TQMX_CaptureInputCommandList();
    TQMX_CaptureInputCommandList(const TQMX_CaptureInputCommandList&) = delete;
    TQMX_CaptureInputCommandList& operator=(const TQMX_CaptureInputCommandList&) = delete;

    int Count() const;
    TQMX_CaptureInputCommand* Add();
    void Delete(TQMX_CaptureInputCommand* InteractivityCommand);
    void Delete(int Index);
    void Clear();
    // None outside the list.
    TQMX_CaptureInputCommand* Commands(int Index) const;
    // 0 and ignored writes outside the arrays.
    int32_t InputVars(int Index) const;
    void SetInputVars(int Index, int32_t Value);
    int32_t ResultVars(int Index) const;
    void SetResultVars(int Index, int32_t Value);
    int VariablesCount() const;
    // Both arrays take the new length; new entries 0.
    void SetVariablesCount(int Value);
    void ZERO_VarsNow();
    void ResetClientData();
    void Activate();
    int32_t CurrentID() const { return FCurrentID; }
    bool ZERO_VarsOnActivate() const { return FZERO_VarsOnActivate; }
    void SetZERO_VarsOnActivate(bool Value) { FZERO_VarsOnActivate = Value; }
    TQMX_CaptureInputCommandsManager* ParentManager() const { return FParentManager; }

    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const;
    void BinaryReadData(TQMXFileStream& Datei);
    void BinaryWriteData(TQMXFileStream& Datei) const;

private:
    friend class TQMX_CaptureInputCommandsManager;
    // The manager's lock for one operation (none without a manager).
    std::unique_lock<std::recursive_mutex> ListLock() const;

    TQMX_CaptureInputCommandsManager* FParentManager;
    std::vector<std::unique_ptr<TQMX_CaptureInputCommand>> FCommands;
    std::vector<int32_t> FInputVars;
    std::vector<int32_t> FResultVars;
    int32_t FCurrentID = 0;
    bool FZERO_VarsOnActivate = false;
};

// The one capture-input manager (the transport creates it at start-up). The
// blob processing (QMX_CaptureInputProcessing.cpp) runs the current list's
// rules on each batch of motion-capture messages.
class TQMX_CaptureInputCommandsManager final : public ICaptureInputCommandsManager {
public:
    TQMX_CaptureInputCommandsManager();
    ~TQMX_CaptureInputCommandsManager() override;

    // A new empty list owned by the caller.
    std::unique_ptr<TQMX_CaptureInputCommandList> CommandList_Create();
    // Frees the list (no longer current first) and clears the reference.
    void CommandList_Delete(std::unique_ptr<TQMX_CaptureInputCommandList>& aCommandList);
    TQMX_CaptureInputCommandList* CurrentCommandList() const;
    // The old list drops its client references; a list that becomes current
    // gets the next ID and is activated.
    void SetCurrentCommandList(TQMX_CaptureInputCommandList* Value);
    void Enter_CurrentCommandList_CS() { FCurrentCommandList_CS.lock(); }
    void Leave_CurrentCommandList_CS() { FCurrentCommandList_CS.unlock(); }
    void Reset_ClientData() override;
    // Client trigger reports: the current list with that ID and a rule at
    // that index; an end report never lowers the count below 0.
    bool Process_ClientTriggered_Begin(int aInteractivity_ListID, int aInteractivity_ListIndex) override;
    bool Process_ClientTriggered_End(int aInteractivity_ListID, int aInteractivity_ListIndex) override;

    // Blob batches. Begin takes the batch time (master clock, ms) and the
    // batch position (live clock stream 0, 100-ns units); a message whose
    // fields do not all parse is dropped whole.
    void ProcessCaptureMotionData_Begin() override;
    void ProcessCaptureMotionData(const QString& InputStr) override;
    void ProcessCaptureMotionData_End() override;
    int64_t CurrentTime_ProcessCaptureMotionData = 0;
    int64_t CurrentLiveClockPosition = 0;

    // Test hooks. MasterClock unset: the program's master clock.
    // ExecuteCommand unset: the remote-command manager, as a command from
    // the network (commands kept for trusted sources are refused).
    std::function<int64_t()> MasterClock;
    std::function<bool(const QString& CommandStr)> ExecuteCommand;

private:
    friend class TQMX_CaptureInputCommandList;
    friend class TQMX_CaptureInputCommand;
    void RunRuleCommand(const TQMX_CaptureInputCommand& Rule, const QString& CommandStr);
    bool TriggerStart(int Address, int64_t Position, bool CheckOnly, bool& Exists, bool& Triggered, int ListID,
                      int ListIndex);
    void TriggerStop(int Address, int64_t Position, int FadeOutMS);
    void RunLifeEndActions(TQMX_CaptureInputCommand& Rule);
    TQMX_CaptureInputCommandList* FCurrentCommandList = nullptr;
    // Guards the current command list.
    // Kept recursive: processing a batch under it runs rule commands, and their reaching the
    // manager's list functions again is not ruled out.
    mutable std::recursive_mutex FCurrentCommandList_CS;
    int32_t FNextListID = 1;
};
