/*
 * Defines the two command classes of the control track and the class objects that describe them,
 * and moves their settings between memory, section files and binary streams. Setters funnel
 * through Assign or an equal check, so the parent list's change tag rises just when a value really
 * differs. Loading uses the same setters, which turn unknown actions and modes into usable ones
 * before the manager acts on them. The text form finds its items by name, the binary form by
 * position alone, so writer and reader have to change together. RegisterControlCommandClasses
 * makes both classes known to the registry.
 */
#include "control/Control_Command.h"

#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "timeline/CustomSubTrack_Command.h"

#include <array>
#include <utility>

// Names TCustomSubTracksSpurControl_ClassRef as its parent by address, so that object is referred
// to here and not copied.
const TClassRef TControlSpurControl_ClassRef{"TControlSpurControl", &TCustomSubTracksSpurControl_ClassRef};

namespace {

// Indexed by the numeric value of TControlEvent, so the order has to follow the enum: index 3 is
// SSE_GotoZeroAndPause and gives "Goto 0 and PAUSE". An action added to the enum needs
// ControlEventCount raised and a text in both tables.
const std::array<const char*, ControlEventCount> cEventNames = {"No action (Marker)",
                                                                "PAUSE",
                                                                "STOP",
                                                                "Goto 0 and PAUSE",
                                                                "Goto 0 and STOP",
                                                                "Goto 0 and START",
                                                                "Goto ID and PAUSE",
                                                                "Goto ID and STOP",
                                                                "Goto ID and START",
                                                                "Execute command"};
// Uses the same index as the names. The entries for 6 to 8 hold "%s", which
// ControlEventDescription in the manager replaces with the target ID. The marker and the remote
// command have no text of their own.
const std::array<const char*, ControlEventCount> cEventDescriptions = {"",
                                                                       "PAUSE",
                                                                       "STOP",
                                                                       "Goto 0 and PAUSE",
                                                                       "Goto 0 and STOP",
                                                                       "Goto 0 and START",
                                                                       "Goto ID: %s  and PAUSE",
                                                                       "Goto ID: %s  and STOP",
                                                                       "Goto ID: %s  and START",
                                                                       ""};

// Accepts 0 to 9. It guards the table look-ups below as well as the conversion of stored numbers.
bool ValidEvent(int V) { return V >= 0 && V < ControlEventCount; }

// An action read from a file or a record; unknown values act as markers.
TControlEvent EventOrIdle(int64_t V) { return ValidEvent(int(V)) ? TControlEvent(V) : SSE_Idle; }

// A value that does not fit 32 bits is replaced by Default and not clamped: 3000000000 read with a
// default of -1 gives -1, not 2147483647. Default itself is narrowed too and therefore has to fit.
int32_t ReadInt(TSectionItemDatei& F, const QString& S, const QString& Item, int64_t Default) {
    const int64_t V = F.ReadInteger(S, Item, Default);
    return (V < INT32_MIN || V > INT32_MAX) ? int32_t(Default) : int32_t(V);
}

// Describes TControlCommand to code that handles commands without knowing their C++ type: which
// object to create, which track control shows it and which subtrack it lies on. It has no data
// members, so the single instance held by TControlCommand::Class() serves all commands of the
// class.
class TControlCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TControlCommand"); }
    const TCustomCommandClass* ClassParent() const override { return &TCustomSubTrackCommand::Class(); }
    // Returns a new object as a plain pointer and keeps no record of it, so deleting it is up to
    // the receiving side.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override { return new TControlCommand(AOwner); }
    const TCustomCommandClass& CommandClass() const override { return TControlCommand::Class(); }
    const TClassRef& SpurControlClass() const override { return TControlSpurControl_ClassRef; }
    bool UsesChannels() const override { return true; }
    int Num_Channels_MAX() const override { return 100; }
    // The control command takes subtrack 0 and the control-state command subtrack 1, which keeps
    // the two apart within the same track.
    int SubTrackNr() const override { return 0; }
    bool Dauer_IsFixed() const override { return true; }
    QString CommandName() const override { return QStringLiteral("Control-command"); }
    QString CommandSpurTypInfo() const override { return QStringLiteral("Control-track"); }
    int CommandClass_GUID() const override { return 9; }
};

// Inherits the channel, duration and track answers from the control command's description and
// replaces what differs. ClassParent is left as inherited and still names TCustomSubTrackCommand,
// not TControlCommand. That fits the objects themselves: TZELWebControlStateCommand is no C++
// descendant of TControlCommand and must not be cast to it.
class TWebControlStateCommandClass : public TControlCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TZELWebControlStateCommand"); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override {
        return new TZELWebControlStateCommand(AOwner);
    }
    const TCustomCommandClass& CommandClass() const override { return TZELWebControlStateCommand::Class(); }
    int SubTrackNr() const override { return 1; }
    QString CommandName() const override { return QStringLiteral("ControlState-command"); }
    // Differs from the 9 of the base description. Without this override both classes would report
    // the same number.
    int CommandClass_GUID() const override { return 95; }
};

}  // namespace

// A number outside the table gives a null string instead of reading past the array.
QString ControlEventName(TControlEvent Event) {
    return ValidEvent(Event) ? QString::fromLatin1(cEventNames[size_t(Event)]) : QString();
}

QString ControlEventDescriptionText(TControlEvent Event) {
    return ValidEvent(Event) ? QString::fromLatin1(cEventDescriptions[size_t(Event)]) : QString();
}

QString FreezeScreenEnableModeShortText(TQMX_FreezeScreenEnableMode Mode) {
    switch (Mode) {
        case fsemAutoIfGlobal:
            return QStringLiteral("Global");
        case fsemAuto:
            return QStringLiteral("Auto");
        case fsemON:
            return QStringLiteral("ON");
        case fsemOFF:
            return QStringLiteral("OFF");
    }
    // Reached when Mode holds a number that is none of the four enumerators, which a cast from an
    // integer can produce.
    return QString();
}

QString FreezeScreenEnableModeLongText(TQMX_FreezeScreenEnableMode Mode) {
    switch (Mode) {
        case fsemAutoIfGlobal:
            return QStringLiteral(
                "Global (Enable if global freeze-screen is enabled and playback-position is changed)");
        case fsemAuto:
            return QStringLiteral("Auto (Enable if playback-position is changed)");
        case fsemON:
            return QStringLiteral("ON (always enable)");
        case fsemOFF:
            return QStringLiteral("OFF");
    }
    return QString();
}

// ---------------------------------------------------------------------------

TControlTrackCommand::TControlTrackCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
    : TCustomSubTrackCommand(AOwner, AClass) {
    // Set in the shared base, so both control-track commands ask for the same popup menu.
    PopupMenuKind = pmkControlCommand;
}

// A command that has no parent list yet, such as one still being built, can be changed without a
// tag being raised.
void TControlTrackCommand::Changed() {
    if (FParentCommandList) FParentCommandList->IncLastChangedTag();
}

// ---------------------------------------------------------------------------

TControlCommand::TControlCommand(TCustomCommandListmanager* AOwner) : TControlTrackCommand(AOwner, Class()) {}

// The instance is created on the first call and lives until the program ends. Each call returns
// the same object, so the reference may be kept, and the constructor can already pass it to the
// base class.
const TCustomCommandClass& TControlCommand::Class() {
    static const TControlCommandClass Instance;
    return Instance;
}

// Accepts 0 to 3. Anything else, such as 4 or -1, becomes fsemAutoIfGlobal, which is not the
// field's initial value fsemAuto. Taking an int lets both loaders pass the raw stored number
// without casting it first.
void TControlCommand::SetFreezeScreenEnabledMode(int V) {
    Assign(FFreezeScreenEnabledMode, (V < 0 || V > fsemOFF) ? fsemAutoIfGlobal : TQMX_FreezeScreenEnableMode(V));
}

// The check treats frmFreezeUntilManualOFF as the highest mode. A mode added behind it would be
// turned into rfmWaitUntilLoaded until this bound is moved.
void TControlCommand::SetFreezeScreenMode(int V) {
    Assign(FFreezeScreenMode,
           (V < 0 || V > frmFreezeUntilManualOFF) ? rfmWaitUntilLoaded : TQMX_RendererFreezeScreenMode(V));
}

// Lets TCustomCommand write the common items first, then adds its own to the same section. The
// item names are the link to LoadData: a renamed item has to be renamed there too, including in
// its Settings group, and files already saved would no longer supply it.
void TControlCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TCustomCommand::WriteData(F, S);
    F.WriteText(S, QStringLiteral("WebClientCommand"), FWebClientCommand);
    F.WriteText(S, QStringLiteral("ID"), FID);
    F.WriteInteger(S, QStringLiteral("IDColor"), FIDColor);
    F.WriteInteger(S, QStringLiteral("Action"), FAction_Vorwards);
    F.WriteText(S, QStringLiteral("GotoID"), FGotoID_Vorwards);
    F.WriteInteger(S, QStringLiteral("Action_Backwards"), FAction_Backwards);
    F.WriteText(S, QStringLiteral("GotoID_Backwards"), FGotoID_Backwards);
    F.WriteText(S, QStringLiteral("OnJumpHereExecuteCommand"), FOnJumpHereExecuteCommand);
    F.WriteBoolean(S, QStringLiteral("OnContinue_WaitForReady"), FOnContinue_WaitForReady);
    F.WriteBoolean(S, QStringLiteral("OnContinue_SyncToVideoEnd"), FOnContinue_SyncToVideoEnd);
    F.WriteBoolean(S, QStringLiteral("OnGotoFrom_SyncToVideoEnd"), FOnGotoFrom_SyncToVideoEnd);
    F.WriteInteger(S, QStringLiteral("OnContinue_SyncToVideoEnd_OfPlayerAtAddress"),
                   FOnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    F.WriteInteger(S, QStringLiteral("OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress"),
                   FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
    F.WriteInteger(S, QStringLiteral("FreezeScreenEnabledMode"), FFreezeScreenEnabledMode);
    F.WriteInteger(S, QStringLiteral("FreezeScreenTimeOutMS"), FFreezeScreenTimeOutMS);
    F.WriteInteger(S, QStringLiteral("FreezeScreenFadeDurationMS"), FFreezeScreenFadeDurationMS);
    F.WriteInteger(S, QStringLiteral("FreezeScreenMode"), FFreezeScreenMode);
}

// Loads the common part first, because the comment conversion at the end looks at FComment.
// Missing items are treated in two ways: texts, booleans, actions and the ID colour go back to
// fixed defaults, while player addresses, freeze times and freeze modes keep the value the command
// has at that moment. The conversions for old files come last, since they test values stored by
// the setters above them.
void TControlCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TCustomCommand::LoadData(F, S);
    // Most commands keep these settings at their defaults and their sections
    // hold none of them: one look answers for all. WebClientCommand and
    // Action_Backwards share their name's bit with Duration, which every
    // section holds, and are asked for on their own.
    static const TSectionItemDatei::TItemNameGroup Settings{u"IDColor",
                                                            u"Action",
                                                            u"GotoID",
                                                            u"GotoID_Backwards",
                                                            u"OnJumpHereExecuteCommand",
                                                            u"OnContinue_WaitForReady",
                                                            u"OnContinue_SyncToVideoEnd",
                                                            u"OnGotoFrom_SyncToVideoEnd",
                                                            u"OnContinue_SyncToVideoEnd_OfPlayerAtAddress",
                                                            u"OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress",
                                                            u"FreezeScreenEnabledMode",
                                                            u"FreezeScreenTimeOutMS",
                                                            u"FreezeScreenFadeDurationMS",
                                                            u"FreezeScreenMode"};
    // When this is false, the three helpers below return their defaults without asking the file.
    // An item read through a helper must therefore also stand in Settings: otherwise a section
    // that holds it but none of the listed names could be loaded as if it were absent.
    const bool Set = F.MayHoldAnyOf(S, Settings);
    // Default is returned unread when the section holds no settings, and through ReadInt
    // otherwise, so both ways end in the same value for a missing item.
    const auto Int = [&](const QString& Item, int64_t Default) __attribute__((always_inline)) {
        return Set ? ReadInt(F, S, Item, Default) : int32_t(Default);
    };
    const auto Text = [&](const QString& Item) __attribute__((always_inline)) {
        return Set ? F.ReadText(S, Item, QString()) : QString();
    };
    const auto Bool = [&](const QString& Item) __attribute__((always_inline)) {
        return Set && F.ReadBoolean(S, Item, false);
    };
    // The texts moved into their fields, as the setters would store them.
    static const TSectionItemDatei::TItemNames Texts{u"WebClientCommand", u"ID"};
    // The results arrive in the order of Texts: index 0 is WebClientCommand and index 1 is ID. The
    // array size has to match the number of names.
    QString Read[2];
    F.ReadTexts(S, Texts, Read);
    Assign(FWebClientCommand, std::move(Read[0]));
    Assign(FID, std::move(Read[1]));
    SetIDColor(Int(QStringLiteral("IDColor"), ControlColorNone));
    // A stored action this code does not know, for example 12, becomes SSE_Idle, so the command
    // stays on the track as a marker and does nothing when passed.
    SetAction_Vorwards(EventOrIdle(Int(QStringLiteral("Action"), SSE_Idle)));
    Assign(FGotoID_Vorwards, Text(QStringLiteral("GotoID")));
    SetAction_Backwards(EventOrIdle(ReadInt(F, S, QStringLiteral("Action_Backwards"), SSE_Idle)));
    Assign(FGotoID_Backwards, Text(QStringLiteral("GotoID_Backwards")));
    Assign(FOnJumpHereExecuteCommand, Text(QStringLiteral("OnJumpHereExecuteCommand")));
    SetOnContinue_WaitForReady(Bool(QStringLiteral("OnContinue_WaitForReady")));
    SetOnContinue_SyncToVideoEnd(Bool(QStringLiteral("OnContinue_SyncToVideoEnd")));
    SetOnGotoFrom_SyncToVideoEnd(Bool(QStringLiteral("OnGotoFrom_SyncToVideoEnd")));
    SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(Int(QStringLiteral("OnContinue_SyncToVideoEnd_OfPlayerAtAddress"),
                                                       FOnContinue_SyncToVideoEnd_OfPlayerAtAddress));
    SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(Int(QStringLiteral("OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress"),
                                                       FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress));
    // A missing item keeps the current mode, while a stored number outside 0 to 3 ends as
    // fsemAutoIfGlobal in the setter.
    SetFreezeScreenEnabledMode(Int(QStringLiteral("FreezeScreenEnabledMode"), FFreezeScreenEnabledMode));
    SetFreezeScreenTimeOutMS(Int(QStringLiteral("FreezeScreenTimeOutMS"), FFreezeScreenTimeOutMS));
    SetFreezeScreenFadeDurationMS(Int(QStringLiteral("FreezeScreenFadeDurationMS"), FFreezeScreenFadeDurationMS));
    SetFreezeScreenMode(Int(QStringLiteral("FreezeScreenMode"), FFreezeScreenMode));

    // Files up to 3.07 knew only "stop", which went back to the start.
    if (F.Version_Merker <= 3.07 + 1e-9 && FAction_Vorwards == SSE_Stop) SetAction_Vorwards(SSE_GotoZeroAndStop);
    // Files before 5.12 kept the comment as numbered lines.
    if (F.Version_Merker < 5.12 - 1e-9 && FComment.isEmpty()) {
        // Done when the common loader found no comment. A count of 2 reads CommentLine0 and
        // CommentLine1 and joins them to "a\r\nb". A count of zero or below skips the loop.
        const int32_t Count = ReadInt(F, S, QStringLiteral("CommentLineCount"), 0);
        QStringList Lines;
        for (int32_t I = 0; I < Count; ++I)
            Lines << F.ReadString(S, QStringLiteral("CommentLine") + QString::number(I), QString());
        // Without any numbered line the comment is left untouched. A numbered line that is missing
        // was added as an empty string, which keeps the lines after it in their place.
        if (!Lines.isEmpty()) SetComment(Lines.join(QStringLiteral("\r\n")));
    }
}

// The record carries neither names nor field lengths of its own making: the sequence and type of
// these calls are the format. A field that is added, removed or moved here needs the same step in
// BinaryReadData, or all values after it are read from the wrong place.
void TControlCommand::BinaryWriteData(TQMXFileStream& D) {
    TCustomCommand::BinaryWriteData(D);
    D.WriteString(FWebClientCommand);
    D.WriteString(FID);
    D.WriteInteger(FIDColor);
    D.WriteInteger(FAction_Vorwards);
    D.WriteString(FGotoID_Vorwards);
    D.WriteInteger(FAction_Backwards);
    D.WriteString(FGotoID_Backwards);
    D.WriteString(FOnJumpHereExecuteCommand);
    D.WriteBoolean(FOnContinue_WaitForReady);
    D.WriteBoolean(FOnContinue_SyncToVideoEnd);
    D.WriteBoolean(FOnGotoFrom_SyncToVideoEnd);
    D.WriteInteger(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress);
    D.WriteInteger(FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress);
    D.WriteInteger(FFreezeScreenEnabledMode);
    D.WriteInteger(FFreezeScreenTimeOutMS);
    D.WriteInteger(FFreezeScreenFadeDurationMS);
    D.WriteInteger(FFreezeScreenMode);
}

// Takes the values in exactly the order BinaryWriteData put them, the common part first.
void TControlCommand::BinaryReadData(TQMXFileStream& D) {
    TCustomCommand::BinaryReadData(D);
    // Read whole before storing: a short record changes nothing here.
    const QString Web = D.ReadString();
    const QString ID = D.ReadString();
    // Colour, actions and modes are held as raw 32-bit numbers at first. They are checked further
    // down, when they pass through EventOrIdle or the setters.
    const int32_t Color = D.ReadInteger();
    const int32_t Action = D.ReadInteger();
    const QString Goto = D.ReadString();
    const int32_t ActionBack = D.ReadInteger();
    const QString GotoBack = D.ReadString();
    const QString OnJump = D.ReadString();
    const bool WaitReady = D.ReadBoolean();
    const bool ContSync = D.ReadBoolean();
    const bool GotoSync = D.ReadBoolean();
    const int32_t ContAddr = D.ReadInteger();
    const int32_t GotoAddr = D.ReadInteger();
    const int32_t FSEnabled = D.ReadInteger();
    const int32_t FSTimeOut = D.ReadInteger();
    const int32_t FSFade = D.ReadInteger();
    const int32_t FSMode = D.ReadInteger();
    SetWebClientCommand(Web);
    SetID(ID);
    SetIDColor(Color);
    // The number comes from outside, so it is mapped before it becomes an enum: 9 stays
    // SSE_ExecRemoteCommand, 10 becomes SSE_Idle.
    SetAction_Vorwards(EventOrIdle(Action));
    SetGotoID_Vorwards(Goto);
    SetAction_Backwards(EventOrIdle(ActionBack));
    SetGotoID_Backwards(GotoBack);
    SetOnJumpHereExecuteCommand(OnJump);
    SetOnContinue_WaitForReady(WaitReady);
    SetOnContinue_SyncToVideoEnd(ContSync);
    SetOnGotoFrom_SyncToVideoEnd(GotoSync);
    SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(ContAddr);
    SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(GotoAddr);
    SetFreezeScreenEnabledMode(FSEnabled);
    SetFreezeScreenTimeOutMS(FSTimeOut);
    SetFreezeScreenFadeDurationMS(FSFade);
    SetFreezeScreenMode(FSMode);
}

// ---------------------------------------------------------------------------

TZELWebControlStateCommand::TZELWebControlStateCommand(TCustomCommandListmanager* AOwner)
    : TControlTrackCommand(AOwner, Class()) {}

// Works like TControlCommand::Class(): one instance, created on first use, whose address stays the
// same.
const TCustomCommandClass& TZELWebControlStateCommand::Class() {
    static const TWebControlStateCommandClass Instance;
    return Instance;
}

// Written out instead of using Assign because the colour and its hexadecimal text have to change
// together. The early return is right for a new command too, since the text starts as "1FFFFFFF",
// the form of ControlColorNone.
void TZELWebControlStateCommand::SetControlStateColor(TControlColor V) {
    if (FControlStateColor == V) return;
    FControlStateColor = V;
    // The cast to unsigned keeps negative values at eight digits: 255 gives "000000FF" and -1
    // gives "FFFFFFFF".
    FControlStateColorHEXStr = QStringLiteral("%1").arg(uint32_t(V), 8, 16, QLatin1Char('0')).toUpper();
    Changed();
}

// The comment counts as content: a state without colour, ID and command but with a comment is not
// empty.
bool TZELWebControlStateCommand::IsEmptyState() const {
    return FControlStateColor == ControlColorNone && FControlStateID.isEmpty() && FControlStateCommand.isEmpty() &&
           FComment.isEmpty();
}

// The hexadecimal text is not written, because SetControlStateColor derives it again from the
// number on loading.
void TZELWebControlStateCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TCustomCommand::WriteData(F, S);
    F.WriteString(S, QStringLiteral("ControlStateID"), FControlStateID);
    F.WriteInteger(S, QStringLiteral("ControlStateColor"), FControlStateColor);
    F.WriteText(S, QStringLiteral("ControlStateCommand"), FControlStateCommand);
}

// The current field values serve as defaults, so an item missing from the section leaves its field
// as it is. The texts of TControlCommand, by contrast, become empty in that case.
void TZELWebControlStateCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TCustomCommand::LoadData(F, S);
    SetControlStateID(F.ReadString(S, QStringLiteral("ControlStateID"), FControlStateID));
    SetControlStateColor(ReadInt(F, S, QStringLiteral("ControlStateColor"), FControlStateColor));
    SetControlStateCommand(F.ReadText(S, QStringLiteral("ControlStateCommand"), FControlStateCommand));
}

// ID, colour and command follow the common part in this order, and BinaryReadData depends on it.
void TZELWebControlStateCommand::BinaryWriteData(TQMXFileStream& D) {
    TCustomCommand::BinaryWriteData(D);
    D.WriteString(FControlStateID);
    D.WriteInteger(FControlStateColor);
    D.WriteString(FControlStateCommand);
}

void TZELWebControlStateCommand::BinaryReadData(TQMXFileStream& D) {
    TCustomCommand::BinaryReadData(D);
    // All three values are read before the first is stored, so a read that throws leaves these
    // fields as they were.
    const QString ID = D.ReadString();
    const int32_t Color = D.ReadInteger();
    const QString Command = D.ReadString();
    SetControlStateID(ID);
    SetControlStateColor(Color);
    SetControlStateCommand(Command);
}

// Calling Class() also creates the two description objects if nothing has used them before.
void RegisterControlCommandClasses() {
    RegisterCommandClass(TControlCommand::Class());
    RegisterCommandClass(TZELWebControlStateCommand::Class());
}
