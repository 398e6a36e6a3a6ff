// Capture input processing: the capture-input manager applies each batch of
// motion-capture blobs to the rules of the current list (acquisition of idle
// rules, tracking and motion of living ones, life ends at the batch end) and
// takes the trigger reports of linked clients.
#include "control/QMX_CaptureInputCommands.h"
#include "control/QMX_InteractivityManagementClasses.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_Log.h"
#include "services/InstanceLinkServices.h"
#include "services/InteractivityServices.h"
#include "services/VideoServices.h"

#include <QStringList>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

// One "^CaptureMotionData=" message.
struct TQMX_CaptureMotionBlob {
    int32_t ID = 0;
    int32_t Age = 0;
    float nPixels = 0;
    float X = 0, Y = 0;
    float SizeX = 0, SizeY = 0;
    float MinX = 0, MinY = 0;
    float MaxX = 0, MaxY = 0;
};

// The eleven ";"-separated fields, each a decimal integer or a finite float
// with '.' as separator; anything else refuses the whole message.
bool captureParseBlob(const QString& InputStr, TQMX_CaptureMotionBlob& Blob) {
    // Extra fields beyond the eleventh are ignored, while a shorter message is refused before any
    // index is read. Spaces around a field are trimmed.
    const QStringList parts = InputStr.split(QLatin1Char(';'));
    if (parts.size() < 11) return false;
    bool ok = false;
    const auto int32At = [&](int i, int32_t& Out) {
        const int v = parts[i].trimmed().toInt(&ok, 10);
        Out = v;
        return ok;
    };
    const auto floatAt = [&](int i, float& Out) {
        const float v = parts[i].trimmed().toFloat(&ok);
        Out = v;
        // Qt also accepts "inf" and "nan" as floats. They are refused here because NaN makes each
        // later window comparison false and an infinite value would reach the motion output.
        return ok && std::isfinite(v);
    };
    // Parsing stops at the first bad field and leaves Blob partly filled, so the caller must drop
    // it when the answer is false.
    return int32At(0, Blob.ID) && int32At(1, Blob.Age) && floatAt(2, Blob.nPixels) && floatAt(3, Blob.X) &&
           floatAt(4, Blob.Y) && floatAt(5, Blob.SizeX) && floatAt(6, Blob.SizeY) && floatAt(7, Blob.MinX) &&
           floatAt(8, Blob.MinY) && floatAt(9, Blob.MaxX) && floatAt(10, Blob.MaxY);
}

// Edges are excluded: with the creation values of -0.05 and 0.05, a blob at x = 0.05 does not
// count as inside. Used both to wake an idle rule and to let another blob take over a living one.
bool captureInsideStartWindow(const TQMX_CaptureInputCommand& R, const TQMX_CaptureMotionBlob& B) {
    return R.Input_StartPosition_Min.x < B.X && B.X < R.Input_StartPosition_Max.x &&
           R.Input_StartPosition_Min.y < B.Y && B.Y < R.Input_StartPosition_Max.y;
}

// Unlike the start window, the edges belong to the area, so a blob at exactly Input_AreaMax is
// still tracked.
bool captureInsideArea(const TQMX_CaptureInputCommand& R, const TQMX_CaptureMotionBlob& B) {
    return R.Input_AreaMin.x <= B.X && B.X <= R.Input_AreaMax.x && R.Input_AreaMin.y <= B.Y && B.Y <= R.Input_AreaMax.y;
}

// Re-seeded from the clock on every draw; 0 to Max (0 when Max < 0).
int32_t captureRandomDraw(int32_t Max) {
    if (Max <= 0) return 0;
    std::mt19937 gen(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int32_t>(0, Max)(gen);
}

// The motion pair's source fields.
std::pair<float, float> captureMotionSource(TQMX_CaptureMotionInputCommandType T, const TQMX_CaptureMotionBlob& B) {
    // Single-field inputs give the same number twice, so the x and y formulas can still yield two
    // different results from one measurement through their own offsets and factors.
    switch (T) {
        case cmictPositionXY:
            return {B.X, B.Y};
        case cmictPositionYX:
            return {B.Y, B.X};
        case cmictPositionX:
            return {B.X, B.X};
        case cmictPositionY:
            return {B.Y, B.Y};
        case cmictSizeXY:
            return {B.SizeX, B.SizeY};
        case cmictSizeYX:
            return {B.SizeY, B.SizeX};
        case cmictSizeX:
            return {B.SizeX, B.SizeX};
        case cmictSizeY:
            return {B.SizeY, B.SizeY};
        case cmictNumberOfPixels:
            return {B.nPixels, B.nPixels};
        case cmictPositionMinXY:
            return {B.MinX, B.MinY};
        case cmictPositionMinYX:
            return {B.MinY, B.MinX};
        case cmictPositionMinX:
            return {B.MinX, B.MinX};
        case cmictPositionMinY:
            return {B.MinY, B.MinY};
        case cmictPositionMaxXY:
            return {B.MaxX, B.MaxY};
        case cmictPositionMaxYX:
            return {B.MaxY, B.MaxX};
        case cmictPositionMaxX:
            return {B.MaxX, B.MaxX};
        case cmictPositionMaxY:
            return {B.MaxY, B.MaxY};
        default:
            return {0, 0};
    }
}

// Which value set the output drives, and per value 0..2 what it takes:
// 0 not in use, 1 x, 2 y.
struct TCaptureMotionTarget {
    TQMX_InteractivityValueClassType Set;
    std::array<int, 3> Take;
};

// Table rows are picked by distance from the first enumerator of each group, so reordering the
// enum breaks the mapping silently. Example: cmoctObject_ScalingYZ is 3 past ScalingXYZ and gives
// {0, 1, 2}: value 0 untouched, value 1 from x, value 2 from y. Single-axis and all-axis outputs
// take only x, so the y settings have no effect on them.
bool captureMotionTarget(TQMX_CaptureMotionOutputCommandType T, TCaptureMotionTarget& Out) {
    if (T <= cmoctNothing || T >= CaptureMotionOutputCommandTypeCount) return false;
    // Must be handled before the tables: it lies 7 past cmoctObject_RGB, one beyond the last row
    // of the colour table.
    if (T == cmoctObject_A) {
        Out = {ivct_Object_A, {1, 0, 0}};
        return true;
    }
    // Position, scaling and rotation share one pattern of seven.
    static const std::array<std::array<int, 3>, 7> axes = {
        {{1, 1, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (T >= cmoctObject_PositionXYZ && T <= cmoctObject_PositionZ) {
        Out = {ivct_Object_Position, axes[size_t(T - cmoctObject_PositionXYZ)]};
    } else if (T >= cmoctObject_ScalingXYZ && T <= cmoctObject_ScalingZ) {
        Out = {ivct_Object_Scaling, axes[size_t(T - cmoctObject_ScalingXYZ)]};
    } else if (T >= cmoctObject_RotationXYZ && T <= cmoctObject_RotationZ) {
        Out = {ivct_Object_Rotation, axes[size_t(T - cmoctObject_RotationXYZ)]};
    } else {
        // The colours need their own table because the enum lists GB before RB, whereas the axes
        // list XZ before YZ.
        static const std::array<std::array<int, 3>, 7> rgb = {
            {{1, 1, 1}, {1, 2, 0}, {0, 1, 2}, {1, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        Out = {ivct_Object_RGB, rgb[size_t(T - cmoctObject_RGB)]};
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rule checks
// ---------------------------------------------------------------------------

bool TQMX_CaptureInputCommand::IsTriggeredStreamFinished() {
    // A rule that is no trigger has no stream to wait for. For a trigger, client references are
    // looked at first, so a stream playing only on a linked client still keeps the rule busy.
    if (!Trigger) return true;
    if (NumberOfClientReferences != 0) return false;
    if (LocalTriggeredCommandAddress < 0) return true;
    TQMX_CaptureInputCommandsManager* m = FParentList ? FParentList->ParentManager() : nullptr;
    if (!m) return true;
    bool exists = false, triggered = false;
    // A check-only start is used as a query and starts nothing. A player that exists but cannot be
    // started counts as still playing; a missing player counts as finished.
    const bool startable = m->TriggerStart(LocalTriggeredCommandAddress,
                                           m->CurrentLiveClockPosition + MillisecondsToRefTime(TriggerCommandOffsetMS),
                                           true, exists, triggered, 0, 0);
    return !(!startable && exists);
}

// Despite its name this changes state, so call it only where a delay may really begin. A
// successful trigger clears the Done flag; the first call afterwards sets it, runs the life-end
// actions, moves NextTriggerTime to the end of the delay and answers false. Later calls answer
// true, and the caller's own check of NextTriggerTime does the waiting.
bool TQMX_CaptureInputCommand::IsTriggerReTriggerDelaySet() {
    if (TriggeredCommandReTriggerDelay_Done) return true;
    TriggeredCommandReTriggerDelay_Done = true;
    if (!Trigger || TriggerCommandReTriggerDelayMS <= 0) return true;
    TQMX_CaptureInputCommandsManager* m = FParentList ? FParentList->ParentManager() : nullptr;
    if (NextTriggerTime > 0 && m) {
        m->RunLifeEndActions(*this);
        // The deadline field is reused for the delay, so the rule stays non-idle and cannot be
        // acquired meanwhile. Example: batch time 2101 and a delay of 1000 give 3101.
        NextTriggerTime = m->CurrentTime_ProcessCaptureMotionData + TriggerCommandReTriggerDelayMS;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Manager: neighbours
// ---------------------------------------------------------------------------

void TQMX_CaptureInputCommandsManager::RunRuleCommand(const TQMX_CaptureInputCommand& Rule, const QString& CommandStr) {
    if (CommandStr.isEmpty()) return;
    const QString text = Rule.ConvertAddressVarTokenString(CommandStr);
    if (ExecuteCommand) {
        ExecuteCommand(text);
        return;
    }
    // Rules come from blobs of the network: they run as a network source.
    if (ZEL_RemoteCommands_Manager)
        ZEL_RemoteCommands_Manager->ExecuteCommand(text, nullptr, false, false, TRemoteCommandSource::Network);
}

bool TQMX_CaptureInputCommandsManager::TriggerStart(int Address, int64_t Position, bool CheckOnly, bool& Exists,
                                                    bool& Triggered, int ListID, int ListIndex) {
    // Cleared first, so that without a start service the answer is "no such player", which
    // IsTriggeredStreamFinished reads as finished.
    Exists = false;
    Triggered = false;
    const auto& start = VideoServices().TriggerStartForPlayerAtAddress;
    return start ? start(Address, Position, 0, CheckOnly, Exists, Triggered, ListID, ListIndex) : false;
}

void TQMX_CaptureInputCommandsManager::TriggerStop(int Address, int64_t Position, int FadeOutMS) {
    CallIfSet(VideoServices().TriggerStopForPlayerAtAddress, Address, Position, FadeOutMS);
}

// Reached by two routes that must not both run for one life: from IsTriggerReTriggerDelaySet when
// a delay begins, or from the batch end for rules without a delay.
void TQMX_CaptureInputCommandsManager::RunLifeEndActions(TQMX_CaptureInputCommand& Rule) {
    RunRuleCommand(Rule, Rule.ExecuteAtLifeEndString);
    if (Rule.StopTrigger)
        TriggerStop(Rule.GetUsedCommandAddress(),
                    CurrentLiveClockPosition + MillisecondsToRefTime(Rule.StopTriggerDelayMS),
                    Rule.StopTriggerFadeOutMS);
}

// ---------------------------------------------------------------------------
// Manager: batches
// ---------------------------------------------------------------------------

void TQMX_CaptureInputCommandsManager::ProcessCaptureMotionData_Begin() {
    std::lock_guard lock(FCurrentCommandList_CS);
    // Time and position are taken once, so all messages of the batch and its end pass measure
    // deadlines against the same instant. The lock is released between these calls, which is why
    // each one reads the current list afresh.
    CurrentTime_ProcessCaptureMotionData = MasterClock ? MasterClock() : GlobalGetTickCount();
    CurrentLiveClockPosition = TQMX_InteractivityValueClass_Impl::Now();
}

void TQMX_CaptureInputCommandsManager::ProcessCaptureMotionData(const QString& InputStr) {
    std::lock_guard lock(FCurrentCommandList_CS);
    TQMX_CaptureInputCommandList* list = FCurrentCommandList;
    if (!list || list->Count() == 0) return;
    TQMX_CaptureMotionBlob b;
    if (!captureParseBlob(InputStr, b)) return;
    const int64_t now = CurrentTime_ProcessCaptureMotionData;
    try {
        // A rule's command may change the current list; the batch then ends.
        for (int index = 0; FCurrentCommandList == list && index < list->Count(); ++index) {
            TQMX_CaptureInputCommand& r = *list->Commands(index);
            // Input and result variables have the same length, so one count checks an index into
            // either.
            const bool hasVar = r.CommandInputVarNr >= 0 && r.CommandInputVarNr < list->VariablesCount();
            const int32_t varMax = r.CommandInputVarMax;
            // NextTriggerTime doubles as the rule's state: 0 means idle and waiting for a blob,
            // any other value is the deadline of a living rule.
            if (r.NextTriggerTime == 0) {
                // Acquisition.
                if (!(b.nPixels > r.Input_MinPixels)) continue;
                // The upper limit counts only when it exceeds the lower one. With the creation
                // values 0 and 0 a blob of any positive pixel count passes.
                if (r.Input_MinPixels < r.Input_MaxPixels && !(b.nPixels <= r.Input_MaxPixels)) continue;
                if (r.Input_ID >= 0 && r.Input_ID != b.ID) continue;
                // Both limits are exclusive, so a blob with a size of exactly 0 or 1 fails the
                // creation values.
                if (!(b.SizeX > r.Input_MinSize.x && b.SizeY > r.Input_MinSize.y && r.Input_MaxSize.x > b.SizeX &&
                      r.Input_MaxSize.y > b.SizeY))
                    continue;
                if (!captureInsideStartWindow(r, b)) continue;
                r.Used_Input_ID = b.ID;
                r.Used_Input_Age = b.Age;
                int32_t a = r.CommandAddress;
                if (r.CommandResultVarNrToAdd >= 0 && r.CommandResultVarNrToAdd < list->VariablesCount())
                    a += list->ResultVars(r.CommandResultVarNrToAdd);
                if (!r.Trigger) {
                    r.SetUsedCommandAddress(a);
                    if (hasVar) {
                        int32_t v = list->InputVars(r.CommandInputVarNr);
                        // Inc and Dec use the old value for this address and step afterwards;
                        // Shuffle draws first and uses the new one. Example with a maximum of 3:
                        // Inc at 3 addresses a + 3, then wraps to 0; Dec at 0 addresses a, then
                        // wraps to 3.
                        switch (r.CommandInputVarOperation) {
                            case ivotInc:
                                r.SetUsedCommandAddress(a + v);
                                if (++v > varMax) v = 0;
                                break;
                            case ivotDec:
                                r.SetUsedCommandAddress(a + v);
                                if (--v < 0) v = varMax;
                                break;
                            case ivotShuffle:
                                v = captureRandomDraw(varMax);
                                r.SetUsedCommandAddress(a + v);
                                break;
                            default:
                                break;
                        }
                        // Written before the command runs, so an {I+n} token here sees the stepped
                        // value. In the trigger branch below the command runs first and sees the
                        // old one.
                        list->SetInputVars(r.CommandInputVarNr, v);
                    }
                    RunRuleCommand(r, r.ExecuteString);
                    r.NextTriggerTime = now + r.Input_LifetimeMS;
                    continue;
                }
                // The order matters: the delay check has side effects and may be reached only once
                // the stream has finished.
                if (!r.IsTriggeredStreamFinished() || !r.IsTriggerReTriggerDelaySet()) continue;
                if (hasVar) {
                    const int32_t v = list->InputVars(r.CommandInputVarNr);
                    if (r.CommandInputVarOperation == ivotInc || r.CommandInputVarOperation == ivotDec)
                        a += v;
                    else if (r.CommandInputVarOperation == ivotShuffle)
                        a += captureRandomDraw(varMax);
                    // Keeps the address within CommandAddress to CommandAddress + varMax, by
                    // jumping to the opposite end rather than by modulo. Example: base 10, maximum
                    // 3, result variable 2 and input variable 2 give 14, which becomes 10.
                    if (a > r.CommandAddress + varMax)
                        a = r.CommandAddress;
                    else if (a < r.CommandAddress)
                        a = r.CommandAddress + varMax;
                }
                bool exists = false, triggered = false;
                // List ID and rule index go along so that a client's begin and end reports can be
                // matched to this rule.
                if (TriggerStart(a, CurrentLiveClockPosition + MillisecondsToRefTime(r.TriggerCommandOffsetMS), false,
                                 exists, triggered, list->CurrentID(), index)) {
                    r.SetUsedCommandAddress(a);
                    // Arms the re-trigger delay for the end of this life.
                    r.TriggeredCommandReTriggerDelay_Done = false;
                    // Set only when a player here really started. Otherwise the address stays
                    // negative and only client references can keep the stream counted as running.
                    if (exists && triggered) r.LocalTriggeredCommandAddress = a;
                    RunRuleCommand(r, r.ExecuteString);
                    r.NextTriggerTime = now + r.Input_LifetimeMS;
                }
                // Steps even when the start failed, so the next matching blob tries the next
                // address instead of being stuck on a player that cannot start.
                if (hasVar) {
                    int32_t v = list->InputVars(r.CommandInputVarNr);
                    switch (r.CommandInputVarOperation) {
                        case ivotInc:
                            if (++v > varMax) v = 0;
                            break;
                        case ivotDec:
                            if (--v < 0) v = varMax;
                            break;
                        case ivotShuffle:
                            // Stores the offset after the wrap, including any added result
                            // variable: address 12 with base 10 stores 2.
                            v = a - r.CommandAddress;
                            break;
                        default:
                            break;
                    }
                    list->SetInputVars(r.CommandInputVarNr, v);
                }
                continue;
            }
            // Tracking.
            const int32_t ua = r.GetUsedCommandAddress();
            // Outside 0 to 299 the rule is not tracked and its deadline is not extended, so it
            // simply runs out.
            if (ua < 0 || ua >= 300) continue;
            // A different blob may take over a living rule only if reassignment is allowed, the
            // rule's ID filter admits it and it lies in the start window. Pixel count and size are
            // not checked again.
            if (r.Used_Input_ID != b.ID && !(r.Input_ReAssignableBeforeDeath &&
                                             (r.Input_ID < 0 || r.Input_ID == b.ID) && captureInsideStartWindow(r, b)))
                continue;
            // An age below the last one recorded is treated like a new blob under the same ID and
            // must pass the start window, unless the rule ignores lifetimes, as it does by
            // default.
            if (b.Age < r.Used_Input_Age && !r.MotionCommandIgnore_InputLifetime &&
                !(r.Input_ReAssignableBeforeDeath && captureInsideStartWindow(r, b)))
                continue;
            // Leaving the area stops both the motion and the extension of the deadline, so the
            // rule dies if no accepted blob returns in time.
            if (!captureInsideArea(r, b)) continue;
            r.Used_Input_ID = b.ID;
            r.Used_Input_Age = b.Age;
            TCaptureMotionTarget target{};
            if (r.MotionInputCommandType != cmictNothing && captureMotionTarget(r.MotionOutputCommandType, target)) {
                const auto [sx, sy] = captureMotionSource(r.MotionInputCommandType, b);
                // Example: offset 0.5, factor 2, factor offset 0.1 and source 0.2 give 0.5 + 2 *
                // 0.3 = 1.1. With the creation factor of 0 the result is just the offset.
                const float x = r.MotionOffsetX + r.MotionFactorX * (r.MotionFactorOffsetX + sx);
                const float y = r.MotionOffsetY + r.MotionFactorY * (r.MotionFactorOffsetY + sy);
                std::array<float, 3> values{};
                std::array<bool, 3> inUse{};
                for (size_t k = 0; k < 3; ++k) {
                    inUse[k] = target.Take[k] != 0;
                    values[k] = target.Take[k] == 1 ? x : target.Take[k] == 2 ? y : 0.0f;
                }
                const int64_t offset = MillisecondsToRefTime(r.MotionCommandOffsetMS);
                // Without a local value set only the local motion is skipped; the clients below
                // are still sent theirs.
                if (TQMX_InteractivityValueClass_Impl* set =
                        CallOr(InteractivityServices().DeviceValueSet,
                               static_cast<TQMX_InteractivityValueClass_Impl*>(nullptr), int(target.Set), int(ua)))
                    set->UpdateInput(CurrentLiveClockPosition, offset, values, inUse,
                                     r.MotionCommandInteractivityCalcType, 0.0f, -1, -2, -1, false);
                // The instance-link clients move the same object the same way.
                if (const auto& send = InstanceLinkServices().SendInteractivityInputToClients)
                    send(Build_InteractivityInputDataString(
                        int(target.Set), int(ua), CurrentLiveClockPosition, offset, values, inUse, {}, {}, {},
                        int(r.MotionCommandInteractivityCalcType), 0.0f, -1, -2, -1, false));
            }
            // Each accepted blob renews the life, even if no motion is configured. A trigger whose
            // stream has finished keeps its old deadline, otherwise a blob that stays in the area
            // would hold the rule alive and prevent the next trigger.
            if (!(r.Trigger && r.IsTriggeredStreamFinished())) r.NextTriggerTime = now + r.Input_LifetimeMS;
        }
    } catch (const std::exception&) {
        // A message that fails part-way ends here; the batch goes on.
    }
}

// Life ends are noticed only here, so a rule outlives its deadline until the next batch closes.
void TQMX_CaptureInputCommandsManager::ProcessCaptureMotionData_End() {
    std::lock_guard lock(FCurrentCommandList_CS);
    TQMX_CaptureInputCommandList* list = FCurrentCommandList;
    if (!list) return;
    const int64_t now = CurrentTime_ProcessCaptureMotionData;
    try {
        for (int index = 0; FCurrentCommandList == list && index < list->Count(); ++index) {
            TQMX_CaptureInputCommand& r = *list->Commands(index);
            // Idle rules are skipped and living ones get 100 ms of grace: with a deadline of 6000
            // the rule is kept at 6100 and can end at 6101.
            if (r.NextTriggerTime <= 0 || now - r.NextTriggerTime <= 100) continue;
            // A running stream keeps its rule alive past the deadline, except with StopTrigger,
            // where the life end itself is what stops the stream.
            if (!r.IsTriggeredStreamFinished() && !r.StopTrigger) continue;
            // For a trigger with a delay the first pass runs the life-end actions and begins the
            // delay; a later pass, after the new deadline, gets beyond this line.
            if (!r.IsTriggerReTriggerDelaySet()) continue;
            // The rule becomes idle before its actions run, so a command that throws does not
            // cause them to be repeated in the next batch.
            r.NextTriggerTime = 0;
            r.LocalTriggeredCommandAddress = -1;
            // These rules already ran their life-end actions when the delay began.
            if (r.Trigger && r.TriggerCommandReTriggerDelayMS != 0) continue;
            RunLifeEndActions(r);
        }
    } catch (const std::exception&) {
        // The pass ends; the next batch tries again.
    }
}
