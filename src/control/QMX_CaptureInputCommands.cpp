/*
 * Keeps lists of capture input rules, computes the command addresses and texts they use, and saves
 * and loads them in a keyed and a positional binary form. A manager hands out lists and marks at
 * most one as current; each selection gives that list a fresh ID, which client begin and end
 * reports must quote together with a rule index. Rules in a list exchange addresses through its
 * shared result variables. A list created by a manager locks that manager's single recursive
 * mutex, so the manager has to outlive its lists.
 */
#include "control/QMX_CaptureInputCommands.h"

#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"

#include <algorithm>
#include <limits>

namespace {

// Bounds-checked lookup shared by the name functions below. A Value outside 0..Count-1 gives a
// null QString, so with Count 4 the value 3 finds a name and 4 does not. Count must not exceed the
// length of the table passed in, because the table itself carries no size.
QString captureEnumName(const char* const* Names, int Count, int Value) {
    return Value >= 0 && Value < Count ? QString::fromLatin1(Names[Value]) : QString();
}

// Turns a stored integer into an enum without ever casting an unchecked number. It fits only enums
// whose values run without gaps from 0 to Count-1. With Count 4, a stored 2 becomes E(2), while 7
// or -1 yields Default.
template <class E>
E captureEnumFrom(int64_t Value, int Count, E Default) {
    return Value >= 0 && Value < Count ? E(Value) : Default;
}

}  // namespace

// The position in the table is the enum value. The limit 4 is repeated as a literal in LoadData
// and BinaryReadData, so an added operation must be entered in all three places or loading will
// reject it.
QString IntVarOperationTypeNames(int Value) {
    static const char* const names[] = {"None", "Inc", "Dec", "Shuffle"};
    return captureEnumName(names, 4, Value);
}

// Table order must follow the enum order. The table has 18 entries, and
// CaptureMotionInputCommandTypeCount is the bound for the lookup, so the two have to change
// together.
QString CaptureMotionInputCommandTypeNames(int Value) {
    static const char* const names[] = {"None",    "Pos XY", "Pos YX", "Pos X",   "Pos Y",  "Size XY",
                                        "Size YX", "Size X", "Size Y", "nPixels", "Min XY", "Min YX",
                                        "Min X",   "Min Y",  "Max XY", "Max YX",  "Max X",  "Max Y"};
    return captureEnumName(names, CaptureMotionInputCommandTypeCount, Value);
}

// Same scheme with 30 entries, indexed by the output command type; inserting a name in the middle
// without the matching enum change would shift the names after it.
QString CaptureMotionOutputCommandTypeNames(int Value) {
    static const char* const names[] = {
        "None",           "Obj.PositionXYZ", "Obj.PositionXY", "Obj.PositionXZ",  "Obj.PositionYZ", "Obj.PositionX",
        "Obj.PositionY",  "Obj.PositionZ",   "Obj.ScalingXYZ", "Obj.ScalingXY",   "Obj.ScalingXZ",  "Obj.ScalingYZ",
        "Obj.ScalingX",   "Obj.ScalingY",    "Obj.ScalingZ",   "Obj.RotationXYZ", "Obj.RotationXY", "Obj.RotationXZ",
        "Obj.RotationYZ", "Obj.RotationX",   "Obj.RotationY",  "Obj.RotationZ",   "Obj.RGB",        "Obj.RG",
        "Obj.GB",         "Obj.RB",          "Obj.R",          "Obj.G",           "Obj.B",          "Obj.A"};
    return captureEnumName(names, CaptureMotionOutputCommandTypeCount, Value);
}

// ---------------------------------------------------------------------------
// Rule
// ---------------------------------------------------------------------------

TQMX_CaptureInputCommand::TQMX_CaptureInputCommand(TQMX_CaptureInputCommandList* aParentList)
    : FParentList(aParentList) {}

// The address is computed on each call when CommandResultVarNrToAdd names an existing variable, so
// it follows later changes of that variable. With CommandAddress 100 and a result variable holding
// 5, the result is 105.
int32_t TQMX_CaptureInputCommand::GetUsedCommandAddress() const {
    if (FParentList && CommandResultVarNrToAdd >= 0 && CommandResultVarNrToAdd < FParentList->VariablesCount())
        return CommandAddress + FParentList->ResultVars(CommandResultVarNrToAdd);
    // Reached without a parent list or with an index outside the variables. The stored address is
    // returned as it is; CommandAddress plays no part here.
    return FUsedCommandAddress;
}

// Stores the address and also publishes it in the parent's result variable CommandResultVarNr,
// where other rules can pick it up. If this rule writes 40 to variable 2, a rule with
// CommandAddress 100 and CommandResultVarNrToAdd 2 then gets 140 from GetUsedCommandAddress. An
// index outside the variables, such as -1, skips the publishing.
void TQMX_CaptureInputCommand::SetUsedCommandAddress(int32_t Value) {
    FUsedCommandAddress = Value;
    if (FParentList && CommandResultVarNr >= 0 && CommandResultVarNr < FParentList->VariablesCount())
        FParentList->SetResultVars(CommandResultVarNr, Value);
}

QString TQMX_CaptureInputCommand::ConvertAddressVarTokenString(const QString& CommandString) const {
    const qsizetype open = CommandString.indexOf(QLatin1Char('{'));
    if (open < 0) return CommandString;
    const qsizetype close = CommandString.indexOf(QLatin1Char('}'));
    // Covers both a missing closing brace (-1) and one that stands before the opening brace, as in
    // "}{A}"; the text is then returned unchanged.
    if (close <= open) return CommandString;
    const QString token = CommandString.mid(open + 1, close - open - 1);
    QString result = CommandString.left(open) + CommandString.mid(close + 1);
    // An empty token "{}" is simply cut out. The return also protects the token.at(0) below, which
    // needs at least one character.
    if (token.isEmpty()) return result;
    const QChar kind = token.at(0).toUpper();
    bool ok = false;
    // Everything after the letter is the offset, so "{A}" has an empty number, fails to parse and
    // counts as offset 0. Unparsable text after the letter is treated the same way.
    int64_t offset = token.mid(1).trimmed().toLongLong(&ok);
    if (!ok) offset = 0;
    const int vars = FParentList ? FParentList->VariablesCount() : 0;
    QString insert;
    if (kind == QLatin1Char('A')) {
        // Widening to 64 bits before adding keeps an address near the int32 limit from
        // overflowing.
        insert = QString::number(int64_t(GetUsedCommandAddress()) + offset);
    } else if (kind == QLatin1Char('I')) {
        if (CommandInputVarNr >= 0 && CommandInputVarNr < vars)
            insert = QString::number(int64_t(FParentList->InputVars(CommandInputVarNr)) + offset);
    } else if (kind == QLatin1Char('R')) {
        if (CommandResultVarNr >= 0 && CommandResultVarNr < vars)
            insert = QString::number(int64_t(FParentList->ResultVars(CommandResultVarNr)) + offset);
    }
    // The text before the token was not altered, so open is still the right insert position. An
    // unknown letter or an unusable variable index leaves insert empty, and the token disappears
    // from the result.
    result.insert(open, insert);
    return result;
}

// ---------------------------------------------------------------------------
// List
// ---------------------------------------------------------------------------

TQMX_CaptureInputCommandList::TQMX_CaptureInputCommandList(TQMX_CaptureInputCommandsManager* aParentManager)
    : FParentManager(aParentManager) {}

// Frees the rules while holding the manager's mutex, so the manager must still exist at this
// point. A current list should go through CommandList_Delete, which clears the manager's pointer
// to it first.
TQMX_CaptureInputCommandList::~TQMX_CaptureInputCommandList() {
    const auto lock = ListLock();
    FCommands.clear();
}

// Lists of one manager share its mutex, so a lock taken here also blocks work on the sibling
// lists. It must be recursive because locked methods call each other: LoadData calls Add, and the
// manager calls Activate while already holding it. A list without a manager gets a lock object
// that owns nothing and runs unsynchronised.
std::unique_lock<std::recursive_mutex> TQMX_CaptureInputCommandList::ListLock() const {
    if (!FParentManager) return {};
    return std::unique_lock<std::recursive_mutex>(FParentManager->FCurrentCommandList_CS);
}

int TQMX_CaptureInputCommandList::Count() const {
    const auto lock = ListLock();
    return int(FCommands.size());
}

// The list keeps ownership of the returned rule. Since the vector stores unique_ptr, the pointer
// survives growth of the vector and further Add calls; it ends with Delete, Clear, a reload or the
// list's destruction.
TQMX_CaptureInputCommand* TQMX_CaptureInputCommandList::Add() {
    const auto lock = ListLock();
    FCommands.push_back(std::make_unique<TQMX_CaptureInputCommand>(this));
    return FCommands.back().get();
}

// Compares addresses only, so a pointer that is null or belongs to another list removes nothing.
// Rules behind the removed one move down by one index.
void TQMX_CaptureInputCommandList::Delete(TQMX_CaptureInputCommand* InteractivityCommand) {
    const auto lock = ListLock();
    const auto it = std::find_if(FCommands.begin(), FCommands.end(),
                                 [&](const auto& c) { return c.get() == InteractivityCommand; });
    if (it != FCommands.end()) FCommands.erase(it);
}

// An index outside the list is ignored. Deleting index 1 of four rules turns the old index 2 into
// 1, which matters wherever rules are addressed by index, as in the client reports.
void TQMX_CaptureInputCommandList::Delete(int Index) {
    const auto lock = ListLock();
    if (Index >= 0 && Index < int(FCommands.size())) FCommands.erase(FCommands.begin() + Index);
}

// Removes the rules only; the variables, their count and the ZERO_VarsOnActivate setting stay.
void TQMX_CaptureInputCommandList::Clear() {
    const auto lock = ListLock();
    FCommands.clear();
}

// Returns nullptr for an index outside the list, which the client report methods rely on to reject
// bad indexes. The lock ends with the call, so the pointer is usable only as long as nobody
// removes the rule.
TQMX_CaptureInputCommand* TQMX_CaptureInputCommandList::Commands(int Index) const {
    const auto lock = ListLock();
    return Index >= 0 && Index < int(FCommands.size()) ? FCommands[size_t(Index)].get() : nullptr;
}

// An index outside the range reads as 0, the same as a variable that holds 0. Callers that need to
// tell these apart compare with VariablesCount first, as ConvertAddressVarTokenString does.
int32_t TQMX_CaptureInputCommandList::InputVars(int Index) const {
    const auto lock = ListLock();
    return Index >= 0 && Index < int(FInputVars.size()) ? FInputVars[size_t(Index)] : 0;
}

// Never grows the array: a write outside the range is dropped, so SetVariablesCount has to come
// first.
void TQMX_CaptureInputCommandList::SetInputVars(int Index, int32_t Value) {
    const auto lock = ListLock();
    if (Index >= 0 && Index < int(FInputVars.size())) FInputVars[size_t(Index)] = Value;
}

int32_t TQMX_CaptureInputCommandList::ResultVars(int Index) const {
    const auto lock = ListLock();
    return Index >= 0 && Index < int(FResultVars.size()) ? FResultVars[size_t(Index)] : 0;
}

void TQMX_CaptureInputCommandList::SetResultVars(int Index, int32_t Value) {
    const auto lock = ListLock();
    if (Index >= 0 && Index < int(FResultVars.size())) FResultVars[size_t(Index)] = Value;
}

// The size of FInputVars speaks for both arrays because SetVariablesCount always resizes them
// together. Resizing just one would break the index checks made in the rules.
int TQMX_CaptureInputCommandList::VariablesCount() const {
    const auto lock = ListLock();
    return int(FInputVars.size());
}

// A negative count is treated as 0. Existing values survive: going from 3 to 5 keeps the first
// three and appends two zeros, and going from 5 to 3 drops the last two.
void TQMX_CaptureInputCommandList::SetVariablesCount(int Value) {
    const auto lock = ListLock();
    const size_t n = size_t(std::max(0, Value));
    FInputVars.resize(n, 0);
    FResultVars.resize(n, 0);
}

// Sets the values to 0 but keeps the number of variables.
void TQMX_CaptureInputCommandList::ZERO_VarsNow() {
    const auto lock = ListLock();
    std::fill(FInputVars.begin(), FInputVars.end(), 0);
    std::fill(FResultVars.begin(), FResultVars.end(), 0);
}

// Drops the open client references of each rule. The manager uses this on the list that stops
// being current and in Reset_ClientData.
void TQMX_CaptureInputCommandList::ResetClientData() {
    const auto lock = ListLock();
    for (const auto& c : FCommands) c->NumberOfClientReferences = 0;
}

// Runs when the manager makes this list current. Without the flag, the variables carry over the
// values from the list's previous use.
void TQMX_CaptureInputCommandList::Activate() {
    const auto lock = ListLock();
    if (FZERO_VarsOnActivate) ZERO_VarsNow();
}

// Section/item form: "nElements", each rule's keys with the suffix "[i]",
// then "ZERO_VarsOnActivate" and "VariablesCount".
void TQMX_CaptureInputCommandList::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    const auto lock = ListLock();
    // Loading replaces the rules instead of merging them, whereas the flag and variable count at
    // the end keep their present values if their keys are absent.
    FCommands.clear();
    const int64_t count = ZielDatei.ReadInteger(Section, QStringLiteral("nElements"), 0);
    // The upper bound keeps a damaged count from creating an endless run of default rules. A count
    // of 0 or below leaves the list empty.
    for (int64_t i = 0; i < count && i < 100000; ++i) {
        // A newly constructed rule supplies the default for the keys below: each read passes the
        // field's own present value, so a missing key leaves the field as constructed.
        TQMX_CaptureInputCommand& c = *Add();
        const QString sfx = QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
        // Reads 64 bits and checks the range before narrowing. A stored 3000000000 does not fit
        // int32_t and gives Default instead of a wrapped negative number.
        const auto rInt = [&](const char* Key, int32_t Default) {
            const int64_t v = ZielDatei.ReadInteger(Section, QLatin1String(Key) + sfx, Default);
            return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max() ? Default
                                                                                                      : int32_t(v);
        };
        const auto rFloat = [&](const char* Key, float Default) {
            return float(ZielDatei.ReadFloat(Section, QLatin1String(Key) + sfx, Default));
        };
        const auto rBool = [&](const char* Key, bool Default) {
            return ZielDatei.ReadBoolean(Section, QLatin1String(Key) + sfx, Default);
        };
        const auto rText = [&](const char* Key, const QString& Default) {
            return ZielDatei.ReadText(Section, QLatin1String(Key) + sfx, Default);
        };
        c.Input_ID = rInt("Input_ID", c.Input_ID);
        c.Input_MinPixels = rFloat("Input_MinPixels", c.Input_MinPixels);
        c.Input_MaxPixels = rFloat("Input_MaxPixels", c.Input_MaxPixels);
        // Infinity serves as the mark for a missing key. This one key decides which form of the
        // start window is read, so WriteData must keep writing it.
        const float minX = rFloat("Input_StartPosition_Min_x", std::numeric_limits<float>::infinity());
        if (minX == std::numeric_limits<float>::infinity()) {
            // Older files: a window centre and its radius. Without them the
            // rule keeps the window it has.
            const TCaptureInputCoord2D lo = c.Input_StartPosition_Min, hi = c.Input_StartPosition_Max;
            // The defaults turn the present corners into centre and radius, so a partly given
            // window still works. With corners 0.2 and 0.6 the defaults are centre 0.4 and radius
            // 0.2; a file giving only centre 0.5 moves the window to 0.3..0.7.
            const float px = rFloat("Input_Position_x", (lo.x + hi.x) / 2);
            const float py = rFloat("Input_Position_y", (lo.y + hi.y) / 2);
            const float rx = rFloat("Input_PositionRadius_x", (hi.x - lo.x) / 2);
            const float ry = rFloat("Input_PositionRadius_y", (hi.y - lo.y) / 2);
            c.Input_StartPosition_Min = {px - rx, py - ry};
            c.Input_StartPosition_Max = {px + rx, py + ry};
        } else {
            c.Input_StartPosition_Min.x = minX;
            c.Input_StartPosition_Min.y = rFloat("Input_StartPosition_Min_y", c.Input_StartPosition_Min.y);
            c.Input_StartPosition_Max.x = rFloat("Input_StartPosition_Max_x", c.Input_StartPosition_Max.x);
            c.Input_StartPosition_Max.y = rFloat("Input_StartPosition_Max_y", c.Input_StartPosition_Max.y);
        }
        c.Input_MinSize.x = rFloat("Input_MinSize_x", c.Input_MinSize.x);
        c.Input_MinSize.y = rFloat("Input_MinSize_y", c.Input_MinSize.y);
        c.Input_MaxSize.x = rFloat("Input_MaxSize_x", c.Input_MaxSize.x);
        c.Input_MaxSize.y = rFloat("Input_MaxSize_y", c.Input_MaxSize.y);
        c.Input_AreaMin.x = rFloat("Input_AreaMin_x", c.Input_AreaMin.x);
        c.Input_AreaMin.y = rFloat("Input_AreaMin_y", c.Input_AreaMin.y);
        c.Input_AreaMax.x = rFloat("Input_AreaMax_x", c.Input_AreaMax.x);
        c.Input_AreaMax.y = rFloat("Input_AreaMax_y", c.Input_AreaMax.y);
        c.Input_LifetimeMS = rInt("Input_LifetimeMS", c.Input_LifetimeMS);
        c.Input_ReAssignableBeforeDeath = rBool("Input_ReAssignableBeforeDeath", c.Input_ReAssignableBeforeDeath);
        c.ExecuteString = rText("ExecuteString", c.ExecuteString);
        c.ExecuteAtLifeEndString = rText("ExecuteAtLifeEndString", c.ExecuteAtLifeEndString);
        c.CommandAddress = rInt("CommandAddress", c.CommandAddress);
        // The keys "InputVarNr", "InputVarOperation" and "InputVarMax" lack the prefix the fields
        // have. WriteData uses the same spelling, and renaming a key on one side only would make
        // the value silently fall back to its default.
        c.CommandInputVarNr = rInt("InputVarNr", c.CommandInputVarNr);
        // Two checks apply in turn: rInt rejects numbers beyond int32_t, then captureEnumFrom
        // rejects those outside the enum. Either way the constructed value stays.
        c.CommandInputVarOperation =
            captureEnumFrom(rInt("InputVarOperation", c.CommandInputVarOperation), 4, c.CommandInputVarOperation);
        c.CommandInputVarMax = rInt("InputVarMax", c.CommandInputVarMax);
        c.CommandResultVarNr = rInt("CommandResultVarNr", c.CommandResultVarNr);
        c.CommandResultVarNrToAdd = rInt("CommandResultVarNrToAdd", c.CommandResultVarNrToAdd);
        c.Trigger = rBool("Trigger", c.Trigger);
        c.TriggerCommandOffsetMS = rInt("TriggerCommandOffsetMS", c.TriggerCommandOffsetMS);
        c.TriggerCommandReTriggerDelayMS = rInt("TriggerCommandReTriggerDelayMS", c.TriggerCommandReTriggerDelayMS);
        c.StopTrigger = rBool("StopTrigger", c.StopTrigger);
        c.StopTriggerDelayMS = rInt("StopTriggerDelayMS", c.StopTriggerDelayMS);
        c.StopTriggerFadeOutMS = rInt("StopTriggerFadeOutMS", c.StopTriggerFadeOutMS);
        c.MotionInputCommandType = captureEnumFrom(rInt("MotionInputCommandType", c.MotionInputCommandType),
                                                   CaptureMotionInputCommandTypeCount, c.MotionInputCommandType);
        c.MotionOutputCommandType = captureEnumFrom(rInt("MotionOutputCommandType", c.MotionOutputCommandType),
                                                    CaptureMotionOutputCommandTypeCount, c.MotionOutputCommandType);
        // The literal 3 is the number of accepted calculation types and appears again in
        // BinaryReadData; both must grow with the enum.
        c.MotionCommandInteractivityCalcType =
            captureEnumFrom(rInt("MotionCommandInteractivityCalcType", c.MotionCommandInteractivityCalcType), 3,
                            c.MotionCommandInteractivityCalcType);
        c.MotionCommandOffsetMS = rInt("MotionCommandOffsetMS", c.MotionCommandOffsetMS);
        c.MotionCommandIgnore_InputLifetime =
            rBool("MotionCommandIgnore_InputLifetime", c.MotionCommandIgnore_InputLifetime);
        c.MotionOffsetX = rFloat("MotionOffsetX", c.MotionOffsetX);
        c.MotionOffsetY = rFloat("MotionOffsetY", c.MotionOffsetY);
        c.MotionFactorX = rFloat("MotionFactorX", c.MotionFactorX);
        c.MotionFactorY = rFloat("MotionFactorY", c.MotionFactorY);
        c.MotionFactorOffsetX = rFloat("MotionFactorOffsetX", c.MotionFactorOffsetX);
        c.MotionFactorOffsetY = rFloat("MotionFactorOffsetY", c.MotionFactorOffsetY);
    }
    FZERO_VarsOnActivate = ZielDatei.ReadBoolean(Section, QStringLiteral("ZERO_VarsOnActivate"), FZERO_VarsOnActivate);
    // The clamp works on the 64-bit value, so the conversion to int cannot overflow: -5 becomes 0
    // and 5000000000 becomes 100000. Variable values are not part of the file; slots that remain
    // keep what they held before loading.
    SetVariablesCount(int(std::clamp<int64_t>(
        ZielDatei.ReadInteger(Section, QStringLiteral("VariablesCount"), VariablesCount()), 0, 100000)));
}

// Counterpart of LoadData: key spelling and the "[i]" suffix must match there. The lock is held
// throughout, so the written count agrees with the rules that follow.
void TQMX_CaptureInputCommandList::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const {
    const auto lock = ListLock();
    ZielDatei.WriteInteger(Section, QStringLiteral("nElements"), int64_t(FCommands.size()));
    for (size_t i = 0; i < FCommands.size(); ++i) {
        const TQMX_CaptureInputCommand& c = *FCommands[i];
        const QString sfx = QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
        const auto wInt = [&](const char* Key, int64_t V) {
            ZielDatei.WriteInteger(Section, QLatin1String(Key) + sfx, V);
        };
        const auto wFloat = [&](const char* Key, float V) {
            ZielDatei.WriteFloat(Section, QLatin1String(Key) + sfx, V);
        };
        const auto wBool = [&](const char* Key, bool V) {
            ZielDatei.WriteBoolean(Section, QLatin1String(Key) + sfx, V);
        };
        const auto wText = [&](const char* Key, const QString& V) {
            ZielDatei.WriteText(Section, QLatin1String(Key) + sfx, V);
        };
        wInt("Input_ID", c.Input_ID);
        wFloat("Input_MinPixels", c.Input_MinPixels);
        wFloat("Input_MaxPixels", c.Input_MaxPixels);
        // Writes the window as corners. The presence of this key steers LoadData away from the
        // centre and radius form.
        wFloat("Input_StartPosition_Min_x", c.Input_StartPosition_Min.x);
        wFloat("Input_StartPosition_Min_y", c.Input_StartPosition_Min.y);
        wFloat("Input_StartPosition_Max_x", c.Input_StartPosition_Max.x);
        wFloat("Input_StartPosition_Max_y", c.Input_StartPosition_Max.y);
        wFloat("Input_MinSize_x", c.Input_MinSize.x);
        wFloat("Input_MinSize_y", c.Input_MinSize.y);
        wFloat("Input_MaxSize_x", c.Input_MaxSize.x);
        wFloat("Input_MaxSize_y", c.Input_MaxSize.y);
        wFloat("Input_AreaMin_x", c.Input_AreaMin.x);
        wFloat("Input_AreaMin_y", c.Input_AreaMin.y);
        wFloat("Input_AreaMax_x", c.Input_AreaMax.x);
        wFloat("Input_AreaMax_y", c.Input_AreaMax.y);
        wInt("Input_LifetimeMS", c.Input_LifetimeMS);
        wBool("Input_ReAssignableBeforeDeath", c.Input_ReAssignableBeforeDeath);
        wText("ExecuteString", c.ExecuteString);
        wText("ExecuteAtLifeEndString", c.ExecuteAtLifeEndString);
        wInt("CommandAddress", c.CommandAddress);
        wInt("InputVarNr", c.CommandInputVarNr);
        // Enums are stored as their plain numbers, here and in the binary form, so reordering
        // enumerators would change the meaning of saved data.
        wInt("InputVarOperation", c.CommandInputVarOperation);
        wInt("InputVarMax", c.CommandInputVarMax);
        wInt("CommandResultVarNr", c.CommandResultVarNr);
        wInt("CommandResultVarNrToAdd", c.CommandResultVarNrToAdd);
        wBool("Trigger", c.Trigger);
        wInt("TriggerCommandOffsetMS", c.TriggerCommandOffsetMS);
        wInt("TriggerCommandReTriggerDelayMS", c.TriggerCommandReTriggerDelayMS);
        wBool("StopTrigger", c.StopTrigger);
        wInt("StopTriggerDelayMS", c.StopTriggerDelayMS);
        wInt("StopTriggerFadeOutMS", c.StopTriggerFadeOutMS);
        wInt("MotionInputCommandType", c.MotionInputCommandType);
        wInt("MotionOutputCommandType", c.MotionOutputCommandType);
        wInt("MotionCommandInteractivityCalcType", c.MotionCommandInteractivityCalcType);
        wInt("MotionCommandOffsetMS", c.MotionCommandOffsetMS);
        wBool("MotionCommandIgnore_InputLifetime", c.MotionCommandIgnore_InputLifetime);
        wFloat("MotionOffsetX", c.MotionOffsetX);
        wFloat("MotionOffsetY", c.MotionOffsetY);
        wFloat("MotionFactorX", c.MotionFactorX);
        wFloat("MotionFactorY", c.MotionFactorY);
        wFloat("MotionFactorOffsetX", c.MotionFactorOffsetX);
        wFloat("MotionFactorOffsetY", c.MotionFactorOffsetY);
    }
    ZielDatei.WriteBoolean(Section, QStringLiteral("ZERO_VarsOnActivate"), FZERO_VarsOnActivate);
    // Only the number of variables is saved, not their current values.
    ZielDatei.WriteInteger(Section, QStringLiteral("VariablesCount"), int64_t(FInputVars.size()));
}

// The binary form has no keys, so meaning comes from position alone. Each read must match
// BinaryWriteData in type and order; a field added on one side only would shift everything after
// it.
void TQMX_CaptureInputCommandList::BinaryReadData(TQMXFileStream& Datei) {
    const auto lock = ListLock();
    FCommands.clear();
    const int32_t count = Datei.ReadInteger();
    // Besides the count, the stream's error state ends the loop, so a stream that breaks off does
    // not go on producing rules up to the stated count.
    for (int32_t i = 0; i < count && !Datei.ReadError(); ++i) {
        TQMX_CaptureInputCommand& c = *Add();
        const auto rf = [&] { return float(Datei.ReadFloat()); };
        c.Input_ID = Datei.ReadInteger();
        c.Input_MinPixels = rf();
        c.Input_MaxPixels = rf();
        c.Input_StartPosition_Min.x = rf();
        c.Input_StartPosition_Min.y = rf();
        c.Input_StartPosition_Max.x = rf();
        c.Input_StartPosition_Max.y = rf();
        c.Input_MinSize.x = rf();
        c.Input_MinSize.y = rf();
        c.Input_MaxSize.x = rf();
        c.Input_MaxSize.y = rf();
        c.Input_AreaMin.x = rf();
        c.Input_AreaMin.y = rf();
        c.Input_AreaMax.x = rf();
        c.Input_AreaMax.y = rf();
        c.Input_LifetimeMS = Datei.ReadInteger();
        c.Input_ReAssignableBeforeDeath = Datei.ReadBoolean();
        c.ExecuteString = Datei.ReadString();
        c.ExecuteAtLifeEndString = Datei.ReadString();
        c.CommandAddress = Datei.ReadInteger();
        c.CommandInputVarNr = Datei.ReadInteger();
        // An unknown number becomes ivotNone, a fixed fallback, unlike LoadData, which falls back
        // to the rule's constructed value. The integer is consumed in either case, so the
        // following fields stay aligned.
        c.CommandInputVarOperation = captureEnumFrom(Datei.ReadInteger(), 4, ivotNone);
        c.CommandInputVarMax = Datei.ReadInteger();
        c.CommandResultVarNr = Datei.ReadInteger();
        c.CommandResultVarNrToAdd = Datei.ReadInteger();
        c.Trigger = Datei.ReadBoolean();
        c.TriggerCommandOffsetMS = Datei.ReadInteger();
        c.TriggerCommandReTriggerDelayMS = Datei.ReadInteger();
        c.StopTrigger = Datei.ReadBoolean();
        c.StopTriggerDelayMS = Datei.ReadInteger();
        c.StopTriggerFadeOutMS = Datei.ReadInteger();
        c.MotionInputCommandType =
            captureEnumFrom(Datei.ReadInteger(), CaptureMotionInputCommandTypeCount, cmictNothing);
        c.MotionOutputCommandType =
            captureEnumFrom(Datei.ReadInteger(), CaptureMotionOutputCommandTypeCount, cmoctNothing);
        c.MotionCommandInteractivityCalcType = captureEnumFrom(Datei.ReadInteger(), 3, ivctAbs);
        c.MotionCommandOffsetMS = Datei.ReadInteger();
        c.MotionCommandIgnore_InputLifetime = Datei.ReadBoolean();
        c.MotionOffsetX = rf();
        c.MotionOffsetY = rf();
        c.MotionFactorX = rf();
        c.MotionFactorY = rf();
        c.MotionFactorOffsetX = rf();
        c.MotionFactorOffsetY = rf();
    }
    FZERO_VarsOnActivate = Datei.ReadBoolean();
    // Limits the count to the same 0..100000 range as LoadData before the arrays are resized.
    SetVariablesCount(std::clamp(Datei.ReadInteger(), 0, 100000));
}

// Writes the rule count, then the rules, then the flag and the variable count, which is the
// sequence BinaryReadData expects.
void TQMX_CaptureInputCommandList::BinaryWriteData(TQMXFileStream& Datei) const {
    const auto lock = ListLock();
    Datei.WriteInteger(int32_t(FCommands.size()));
    for (const auto& p : FCommands) {
        const TQMX_CaptureInputCommand& c = *p;
        Datei.WriteInteger(c.Input_ID);
        // The order inside the braces is the order in the stream. These 14 values pair one to one
        // with the 14 rf() reads after Input_ID.
        for (const float v : {c.Input_MinPixels, c.Input_MaxPixels, c.Input_StartPosition_Min.x,
                              c.Input_StartPosition_Min.y, c.Input_StartPosition_Max.x, c.Input_StartPosition_Max.y,
                              c.Input_MinSize.x, c.Input_MinSize.y, c.Input_MaxSize.x, c.Input_MaxSize.y,
                              c.Input_AreaMin.x, c.Input_AreaMin.y, c.Input_AreaMax.x, c.Input_AreaMax.y})
            Datei.WriteFloat(v);
        Datei.WriteInteger(c.Input_LifetimeMS);
        Datei.WriteBoolean(c.Input_ReAssignableBeforeDeath);
        Datei.WriteString(c.ExecuteString);
        Datei.WriteString(c.ExecuteAtLifeEndString);
        Datei.WriteInteger(c.CommandAddress);
        Datei.WriteInteger(c.CommandInputVarNr);
        Datei.WriteInteger(c.CommandInputVarOperation);
        Datei.WriteInteger(c.CommandInputVarMax);
        Datei.WriteInteger(c.CommandResultVarNr);
        Datei.WriteInteger(c.CommandResultVarNrToAdd);
        Datei.WriteBoolean(c.Trigger);
        Datei.WriteInteger(c.TriggerCommandOffsetMS);
        Datei.WriteInteger(c.TriggerCommandReTriggerDelayMS);
        Datei.WriteBoolean(c.StopTrigger);
        Datei.WriteInteger(c.StopTriggerDelayMS);
        Datei.WriteInteger(c.StopTriggerFadeOutMS);
        Datei.WriteInteger(c.MotionInputCommandType);
        Datei.WriteInteger(c.MotionOutputCommandType);
        Datei.WriteInteger(c.MotionCommandInteractivityCalcType);
        Datei.WriteInteger(c.MotionCommandOffsetMS);
        Datei.WriteBoolean(c.MotionCommandIgnore_InputLifetime);
        // Six more floats close the rule; the next value in the stream is either the next rule's
        // Input_ID or the flag that ends the list.
        for (const float v : {c.MotionOffsetX, c.MotionOffsetY, c.MotionFactorX, c.MotionFactorY, c.MotionFactorOffsetX,
                              c.MotionFactorOffsetY})
            Datei.WriteFloat(v);
    }
    Datei.WriteBoolean(FZERO_VarsOnActivate);
    Datei.WriteInteger(int32_t(FInputVars.size()));
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

TQMX_CaptureInputCommandsManager::TQMX_CaptureInputCommandsManager() = default;

// Only forgets the current list and does not delete it, because lists belong to whoever holds
// their unique_ptr.
TQMX_CaptureInputCommandsManager::~TQMX_CaptureInputCommandsManager() {
    std::lock_guard lock(FCurrentCommandList_CS);
    FCurrentCommandList = nullptr;
}

// The caller owns the new list. It does not become current and gets no ID from FNextListID until
// SetCurrentCommandList selects it.
std::unique_ptr<TQMX_CaptureInputCommandList> TQMX_CaptureInputCommandsManager::CommandList_Create() {
    std::lock_guard lock(FCurrentCommandList_CS);
    return std::make_unique<TQMX_CaptureInputCommandList>(this);
}

// Detaching and destroying happen under one lock, so no other thread can fetch the pointer in
// between. The list's destructor locks the same mutex again, which works only because it is
// recursive. The caller's pointer is null afterwards, and passing an empty one does nothing.
void TQMX_CaptureInputCommandsManager::CommandList_Delete(std::unique_ptr<TQMX_CaptureInputCommandList>& aCommandList) {
    std::lock_guard lock(FCurrentCommandList_CS);
    if (aCommandList && FCurrentCommandList == aCommandList.get()) FCurrentCommandList = nullptr;
    aCommandList.reset();
}

// The lock covers only the reading of the pointer and does not keep the list alive; the caller
// must make sure it is not deleted while in use.
TQMX_CaptureInputCommandList* TQMX_CaptureInputCommandsManager::CurrentCommandList() const {
    std::lock_guard lock(FCurrentCommandList_CS);
    return FCurrentCommandList;
}

void TQMX_CaptureInputCommandsManager::SetCurrentCommandList(TQMX_CaptureInputCommandList* Value) {
    std::lock_guard lock(FCurrentCommandList_CS);
    // Selecting the list that is already current changes nothing: it keeps its ID and client
    // references, and its variables are not zeroed.
    if (Value == FCurrentCommandList) return;
    // After the switch, end reports quoting the old list's ID are refused and could no longer
    // lower these counters, so they are cleared now.
    if (FCurrentCommandList) FCurrentCommandList->ResetClientData();
    FCurrentCommandList = Value;
    if (Value) {
        // The ID belongs to a selection, not to a list. If FNextListID is 7, choosing A, B and A
        // again gives 7, 8 and 9, and a late report quoting 7 no longer matches although A is
        // current again. Passing null leaves no current list and uses up no ID.
        Value->FCurrentID = FNextListID++;
        Value->Activate();
    }
}

// Clears the counters while the list stays current under the same ID, so clients can continue to
// report with the ID they know.
void TQMX_CaptureInputCommandsManager::Reset_ClientData() {
    std::lock_guard lock(FCurrentCommandList_CS);
    if (FCurrentCommandList) FCurrentCommandList->ResetClientData();
}

// Counts one more client on the rule at the given index. It returns false and changes nothing if
// no list is current, the ID is from another selection or the index is out of range.
bool TQMX_CaptureInputCommandsManager::Process_ClientTriggered_Begin(int aInteractivity_ListID,
                                                                     int aInteractivity_ListIndex) {
    std::lock_guard lock(FCurrentCommandList_CS);
    if (!FCurrentCommandList || FCurrentCommandList->CurrentID() != aInteractivity_ListID) return false;
    // The lock taken above is held until the return, so the rule cannot be removed through the
    // list's locked methods between lookup and increment.
    TQMX_CaptureInputCommand* rule = FCurrentCommandList->Commands(aInteractivity_ListIndex);
    if (!rule) return false;
    rule->NumberOfClientReferences += 1;
    return true;
}

// Takes back one Begin under the same ID and index checks; two begins and one end leave a count of
// 1.
bool TQMX_CaptureInputCommandsManager::Process_ClientTriggered_End(int aInteractivity_ListID,
                                                                   int aInteractivity_ListIndex) {
    std::lock_guard lock(FCurrentCommandList_CS);
    if (!FCurrentCommandList || FCurrentCommandList->CurrentID() != aInteractivity_ListID) return false;
    TQMX_CaptureInputCommand* rule = FCurrentCommandList->Commands(aInteractivity_ListIndex);
    if (!rule) return false;
    // The counter stops at 0, for example when an end arrives after Reset_ClientData has cleared
    // it. Such a report still returns true, since the result tells only whether the rule was
    // found.
    if (rule->NumberOfClientReferences > 0) rule->NumberOfClientReferences -= 1;
    return true;
}
