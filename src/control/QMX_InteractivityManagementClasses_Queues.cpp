// The input and live-correction queues of an interactivity value set.
#include "control/QMX_InteractivityManagementClasses.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/ProjectServices.h"
#include "services/InstanceLinkServices.h"
#include "services/InteractivityServices.h"

#include <algorithm>

namespace {

const QString kInteractivityQueueLogSource = QStringLiteral("Interactivity manager");

// An optional array keeps at most its first 256 entries, and never more than
// the caller gave.
std::vector<float> copyOptionalQueueArray(std::span<const float> Source) {
    const size_t n = std::min<size_t>(Source.size(), 256);
    return std::vector<float>(Source.begin(), Source.begin() + ptrdiff_t(n));
}

QString queueTimeText(int64_t Position) { return Services_PositionToTimeStr(Position, false); }

}  // namespace

// ---------------------------------------------------------------------------
// Input queue
// ---------------------------------------------------------------------------

TQMX_InteractivityValueClass_InputQue::TQMX_InteractivityValueClass_InputQue(TQMX_InteractivityValueClass_Impl* aParent)
    : FParentValueClass(aParent) {}

// CheckForNewInput holds this same lock while it applies an input. A Clear called from there on
// the same thread therefore needs the lock to be recursive.
void TQMX_InteractivityValueClass_InputQue::Clear() {
    std::lock_guard lock(FAccessCS);
    FQeue.clear();
}

// The count is a snapshot; another thread may change the queue as soon as the lock is released.
int TQMX_InteractivityValueClass_InputQue::Count() const {
    std::lock_guard lock(FAccessCS);
    return int(FQeue.size());
}

// Returns a copy, so the caller can keep it after CheckForNewInput has taken the element off the
// queue. An index out of range gives an empty optional.
std::optional<TQMX_InteractivityValueClass_InputQue_Element> TQMX_InteractivityValueClass_InputQue::Element(
    int Index) const {
    std::lock_guard lock(FAccessCS);
    if (Index < 0 || Index >= int(FQeue.size())) return std::nullopt;
    return *FQeue[size_t(Index)];
}

// Elements are appended in the order of the calls and not sorted by time. As CheckForNewInput
// looks only at the front, a late element holds back earlier ones queued behind it.
void TQMX_InteractivityValueClass_InputQue::AddElement(
    int64_t aStartTime, int64_t aOffsetTime, std::span<const float> aValues, std::span<const bool> aValuesInUse,
    TQMX_InteractivityValueCalcType aValueCalcType, float aAddToValuesMultiplicator, int64_t aFadeInTime,
    int64_t aExistsTime, int64_t aFadeOutTime, bool aCompleteOverride, std::span<const float> aSpeedValues,
    std::span<const float> aBeginValues, std::span<const float> aIstValues) {
    // The element is built completely before the lock is taken, so the copying doesn't hold up a
    // thread that is checking the queue.
    auto e = std::make_unique<TQMX_InteractivityValueClass_InputQue_Element>();
    e->StartTime = aStartTime;
    e->OffsetTime = aOffsetTime;
    // The spans only borrow the caller's memory, and the element may be applied much later, so the
    // values are copied.
    e->Values.assign(aValues.begin(), aValues.end());
    e->ValuesInUse.assign(aValuesInUse.begin(), aValuesInUse.end());
    e->ValueCalcType = aValueCalcType;
    e->AddToValuesMultiplicator = aAddToValuesMultiplicator;
    e->FadeInTime = aFadeInTime;
    e->ExistsTime = aExistsTime;
    e->FadeOutTime = aFadeOutTime;
    e->CompleteOverride = aCompleteOverride;
    // The three optional arrays are capped by the helper, while Values and ValuesInUse above are
    // kept in full length.
    e->SpeedValues = copyOptionalQueueArray(aSpeedValues);
    e->BeginValues = copyOptionalQueueArray(aBeginValues);
    e->IstValues = copyOptionalQueueArray(aIstValues);
    std::lock_guard lock(FAccessCS);
    FQeue.push_back(std::move(e));
}

// Applies the elements at the front that are due, as many as there are, and returns true if there
// was at least one.
bool TQMX_InteractivityValueClass_InputQue::CheckForNewInput(int64_t aCheckTime) {
    // A call that comes in while an input is being applied, for example from within UpdateInput,
    // returns at once instead of starting a second pass over the queue.
    if (FWithinCheckForNewInput.load()) return false;
    std::lock_guard lock(FAccessCS);
    if (FWithinCheckForNewInput.load()) return false;
    FWithinCheckForNewInput.store(true);
    bool result = false;
    try {
        while (!FQeue.empty()) {
            // An element is due at the sum of both times: with start 1000 and offset 200 it waits
            // until the check time reaches 1200.
            if (aCheckTime < FQeue.front()->StartTime + FQeue.front()->OffsetTime) break;
            // Taken off first: the input it applies may clear the queue.
            std::unique_ptr<TQMX_InteractivityValueClass_InputQue_Element> e = std::move(FQeue.front());
            FQeue.pop_front();
            const size_t flagCount = e->ValuesInUse.size();
            // UpdateInput wants a span over plain bools, so the flags are copied into an array
            // that lives until the call is over.
            std::unique_ptr<bool[]> flags(new bool[flagCount + 1]);
            for (size_t i = 0; i < flagCount; ++i) flags[i] = e->ValuesInUse[i];
            // The offset is already added to the start time, so 0 is passed for it; otherwise it
            // would count twice.
            FParentValueClass->UpdateInput(e->StartTime + e->OffsetTime, 0, e->Values,
                                           std::span<const bool>(flags.get(), flagCount), e->ValueCalcType,
                                           e->AddToValuesMultiplicator, e->FadeInTime, e->ExistsTime, e->FadeOutTime,
                                           e->CompleteOverride);
            // An instance-link server's clients take its targets for this
            // input, so that they show the same motion (a client follows
            // its server and sends none).
            if (const auto& send = InstanceLinkServices().SendInteractivityInputToClients;
                send && !CallOr(InteractivityServices().ClientIsConnectedAndInSlaveMode, false))
                send(Build_InteractivityInputLiveCorrectionDataString(int(FParentValueClass->ProcessingDestination()),
                                                                      FParentValueClass->Address(), e->StartTime,
                                                                      e->OffsetTime, FParentValueClass->ValuesData()));
            // Called after UpdateInput, so that the correction meets the values of this input. The
            // bare start time is passed because corrections are matched by equal StartTime,
            // without the offset. The locks are nested here in the order input queue, parent,
            // correction queue.
            FParentValueClass->FInputLiveCorrectionQeue->CheckForNewCorrection(e->StartTime);
            result = true;
        }
    } catch (...) {
        // Without this reset a single exception would make each later check return false at once.
        // The element that caused it has already left the queue and is not tried again.
        FWithinCheckForNewInput.store(false);
        throw;
    }
    FWithinCheckForNewInput.store(false);
    return result;
}

// ---------------------------------------------------------------------------
// Live-correction queue
// ---------------------------------------------------------------------------

TQMX_InteractivityValueClass_InputLiveCorrectionQue::TQMX_InteractivityValueClass_InputLiveCorrectionQue(
    TQMX_InteractivityValueClass_Impl* aParent)
    : FParentValueClass(aParent) {}

void TQMX_InteractivityValueClass_InputLiveCorrectionQue::Clear() {
    std::lock_guard lock(FAccessCS);
    FQeue.clear();
}

int TQMX_InteractivityValueClass_InputLiveCorrectionQue::Count() const {
    std::lock_guard lock(FAccessCS);
    return int(FQeue.size());
}

// May run while the other thread checks for corrections; only the push and the count need the
// lock.
void TQMX_InteractivityValueClass_InputLiveCorrectionQue::AddElement(int64_t aStartTime, int64_t aOffsetTime,
                                                                     std::span<const float> aSollValues,
                                                                     std::span<const float> aIstValues,
                                                                     std::span<const float> aSpeedValues,
                                                                     std::span<const float> aBeginValues) {
    auto e = std::make_unique<TQMX_InteractivityValueClass_InputLiveCorrectionQue_Element>();
    e->StartTime = aStartTime;
    e->OffsetTime = aOffsetTime;
    const auto& link = InteractivityServices();
    // A connected client in slave mode adds its delay to the offset: offset 50 and delay 300 give
    // 350. The check compares StartTime alone, so the offset shows up in the log texts but doesn't
    // move the matching.
    if (CallOr(link.ClientIsConnectedAndInSlaveMode, false)) e->OffsetTime += CallOr(link.ClientDelay, int64_t{0});
    e->SollValues.assign(aSollValues.begin(), aSollValues.end());
    e->IstValues.assign(aIstValues.begin(), aIstValues.end());
    e->SpeedValues.assign(aSpeedValues.begin(), aSpeedValues.end());
    e->BeginValues.assign(aBeginValues.begin(), aBeginValues.end());
    // Kept for the log text, because e is empty once it has been moved into the queue.
    const int64_t offset = e->OffsetTime;
    int count = 0;
    {
        // The inner block releases the lock before the log is written.
        std::lock_guard lock(FAccessCS);
        FQeue.push_back(std::move(e));
        count = int(FQeue.size());
    }
    GlobalApplicationHintText(QStringLiteral("Added new Interactivity Live-Input-Correction @") +
                                  queueTimeText(aStartTime) + QStringLiteral(" (+ ") + queueTimeText(offset) +
                                  QStringLiteral(") Qeue: ") + QString::number(count),
                              true, kInteractivityQueueLogSource);
}

// Only a correction whose start time equals the check time is applied; older ones in front of it
// are dropped. With 100, 200 and 300 queued, a check at 200 drops 100, applies 200 and keeps 300.
// A check at 250 drops both 100 and 200 and returns false.
bool TQMX_InteractivityValueClass_InputLiveCorrectionQue::CheckForNewCorrection(int64_t aCheckTime) {
    // Inside the parent's lock (the set's values change), then the queue's.
    std::lock_guard parentLock(FParentValueClass->FAccess_CS);
    std::lock_guard lock(FAccessCS);
    // Every frame checks: nothing due costs no text.
    if (FQeue.empty() || aCheckTime < FQeue.front()->StartTime) return false;
    FWithinCheckForNewInput = true;
    QString text = QStringLiteral("Checking for Input-Live-Correction Data @Time: ") + queueTimeText(aCheckTime) +
                   QStringLiteral(": ");
    bool applied = false;
    int counted = 0;
    while (!FQeue.empty() && !applied && aCheckTime >= FQeue.front()->StartTime) {
        ++counted;
        // This reference is valid only until the pop_front at the end of the pass.
        const TQMX_InteractivityValueClass_InputLiveCorrectionQue_Element& e = *FQeue.front();
        const QString where = queueTimeText(e.StartTime) + QStringLiteral(" (+Offset: ") + queueTimeText(e.OffsetTime) +
                              QStringLiteral(" Qeue: ") + QString::number(FQeue.size()) + QStringLiteral(")");
        if (e.StartTime == aCheckTime) {
            text += QStringLiteral(" Found CORRECT: ") + where;
            auto& values = FParentValueClass->FValuesData;
            // Writes a value only where it differs, so the log text lists just the values that
            // really changed.
            const auto correct = [&](const char* Name, float& Target, const std::vector<float>& Source, size_t j) {
                // A shorter correction corrects only the values it carries.
                if (j >= Source.size()) return;
                const float v = Source[j];
                if (Target == v) return;
                text += QStringLiteral(" (") + QLatin1String(Name) + QStringLiteral("[") + QString::number(j) +
                        QStringLiteral("]=") + FloatToStoredText(Target) + QStringLiteral(" -> ") +
                        FloatToStoredText(v) + QStringLiteral(")");
                Target = v;
            };
            // The set's size drives the loop, so surplus entries of a longer correction are
            // ignored. Soll, begin and speed are corrected; the set's Ist value is left alone.
            for (size_t j = 0; j < values.size(); ++j) {
                correct("Soll", values[j].FValue_Soll, e.SollValues, j);
                correct("Begin", values[j].FValue_Begin, e.BeginValues, j);
                correct("Speed", values[j].FSpeed_Begin, e.SpeedValues, j);
            }
            // Ends the loop after this element, so one call applies at most one correction.
            applied = true;
        } else {
            text += QStringLiteral(" Found !WRONG!: ") + where;
        }
        // Matching or not, each element looked at is removed, since a later check time could not
        // equal its start time any more if time runs forward.
        FQeue.pop_front();
    }
    if (counted > 0) GlobalApplicationHintText(text, true, kInteractivityQueueLogSource);
    FWithinCheckForNewInput = false;
    return applied;
}
