#pragma once
// The two command classes of the control track: the control command (what
// the control manager does when the play position passes it or a jump lands
// on it) and the web control-state command (a state that web clients show).
// Both live at the single control-track address 0 and use channels 0..100.

#include "project/CustomCommand.h"
#include "services/RendererServices.h"
#include "timeline/CustomSubTrack_Command.h"

#include <QString>

#include <cstdint>
#include <utility>

// The track control class that shows both command classes.
extern const TClassRef TControlSpurControl_ClassRef;

// The action of a control command (stored as a 32-bit value).
enum TControlEvent : int32_t {
    SSE_Idle = 0,
    SSE_Pause = 1,
    SSE_Stop = 2,
    SSE_GotoZeroAndPause = 3,
    SSE_GotoZeroAndStop = 4,
    SSE_GotoZeroAndStart = 5,
    SSE_GotoIDAndPause = 6,
    SSE_GotoIDAndStop = 7,
    SSE_GotoIDAndStart = 8,
    SSE_ExecRemoteCommand = 9,
};
constexpr int ControlEventCount = 10;

// Name shown in editors and description used in lists ("%s": the target ID).
QString ControlEventName(TControlEvent Event);
QString ControlEventDescriptionText(TControlEvent Event);

// When passing a control command begins a screen freeze.
enum TQMX_FreezeScreenEnableMode : int32_t { fsemAutoIfGlobal = 0, fsemAuto = 1, fsemON = 2, fsemOFF = 3 };
QString FreezeScreenEnableModeShortText(TQMX_FreezeScreenEnableMode Mode);
QString FreezeScreenEnableModeLongText(TQMX_FreezeScreenEnableMode Mode);

// A colour as stored in the command items (0x00BBGGRR; "none" is its own value).
using TControlColor = int32_t;
constexpr TControlColor ControlColorNone = 0x1FFFFFFF;

// Base of both control-track commands (commands on a subtrack of the control
// track): raises the parent list's change tag.
class TControlTrackCommand : public TCustomSubTrackCommand {
protected:
    TControlTrackCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
    void Changed();
    // Stores Value in Field when it differs and raises the change tag. A
    // value passed as a temporary (a text read from a file) is moved in: a
    // copy would take a reference to the text's block and the read one give
    // it back.
    template <typename T, typename V>
    void Assign(T& Field, V&& Value) {
        if (Field == Value) return;
        Field = std::forward<V>(Value);
        Changed();
    }
};

class TControlCommand : public TControlTrackCommand {
public:
    explicit TControlCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    QString ID() const { return FID; }
    void SetID(const QString& V) { Assign(FID, V); }
    TControlColor IDColor() const { return FIDColor; }
    void SetIDColor(TControlColor V) { Assign(FIDColor, V); }
    TControlEvent Action_Vorwards() const { return FAction_Vorwards; }
    void SetAction_Vorwards(TControlEvent V) { Assign(FAction_Vorwards, V); }
    QString GotoID_Vorwards() const { return FGotoID_Vorwards; }
    void SetGotoID_Vorwards(const QString& V) { Assign(FGotoID_Vorwards, V); }
    TControlEvent Action_Backwards() const { return FAction_Backwards; }
    void SetAction_Backwards(TControlEvent V) { Assign(FAction_Backwards, V); }
    QString GotoID_Backwards() const { return FGotoID_Backwards; }
    void SetGotoID_Backwards(const QString& V) { Assign(FGotoID_Backwards, V); }
    QString OnJumpHereExecuteCommand() const { return FOnJumpHereExecuteCommand; }
    void SetOnJumpHereExecuteCommand(const QString& V) { Assign(FOnJumpHereExecuteCommand, V); }
    TQMX_FreezeScreenEnableMode FreezeScreenEnabledMode() const { return FFreezeScreenEnabledMode; }
    // Values above fsemOFF become fsemAutoIfGlobal.
    void SetFreezeScreenEnabledMode(int V);
    int FreezeScreenTimeOutMS() const { return FFreezeScreenTimeOutMS; }
    void SetFreezeScreenTimeOutMS(int V) { Assign(FFreezeScreenTimeOutMS, V); }
    int FreezeScreenFadeDurationMS() const { return FFreezeScreenFadeDurationMS; }
    void SetFreezeScreenFadeDurationMS(int V) { Assign(FFreezeScreenFadeDurationMS, V); }
    TQMX_RendererFreezeScreenMode FreezeScreenMode() const { return FFreezeScreenMode; }
    // Values outside the known modes become rfmWaitUntilLoaded.
    void SetFreezeScreenMode(int V);
    bool OnContinue_WaitForReady() const { return FOnContinue_WaitForReady; }
    void SetOnContinue_WaitForReady(bool V) { Assign(FOnContinue_WaitForReady, V); }
    bool OnContinue_SyncToVideoEnd() const { return FOnContinue_SyncToVideoEnd; }
    void SetOnContinue_SyncToVideoEnd(bool V) { Assign(FOnContinue_SyncToVideoEnd, V); }
    bool OnGotoFrom_SyncToVideoEnd() const { return FOnGotoFrom_SyncToVideoEnd; }
    void SetOnGotoFrom_SyncToVideoEnd(bool V) { Assign(FOnGotoFrom_SyncToVideoEnd, V); }
    int OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress() const { return FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress; }
    void SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(int V) {
        Assign(FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress, V);
    }
    int OnContinue_SyncToVideoEnd_OfPlayerAtAddress() const { return FOnContinue_SyncToVideoEnd_OfPlayerAtAddress; }
    void SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(int V) {
        Assign(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress, V);
    }
    QString WebClientCommand() const { return FWebClientCommand; }
    void SetWebClientCommand(const QString& V) { Assign(FWebClientCommand, V); }

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;

private:
    QString FID;
    TControlColor FIDColor = ControlColorNone;
    TControlEvent FAction_Vorwards = SSE_Idle;
    QString FGotoID_Vorwards;
    TControlEvent FAction_Backwards = SSE_Idle;
    QString FGotoID_Backwards;
    QString FOnJumpHereExecuteCommand;
    TQMX_FreezeScreenEnableMode FFreezeScreenEnabledMode = fsemAuto;
    int FFreezeScreenTimeOutMS = -1;
    int FFreezeScreenFadeDurationMS = -1;
    TQMX_RendererFreezeScreenMode FFreezeScreenMode = rfmWaitUntilLoaded;
    bool FOnContinue_WaitForReady = false;
    bool FOnContinue_SyncToVideoEnd = false;
    bool FOnGotoFrom_SyncToVideoEnd = false;
    int FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress = -1;
    int FOnContinue_SyncToVideoEnd_OfPlayerAtAddress = -1;
    QString FWebClientCommand;
};

class TZELWebControlStateCommand : public TControlTrackCommand {
public:
    explicit TZELWebControlStateCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    // The colour as 8 upper-case hexadecimal digits.
    QString ControlStateColorHEXStr() const { return FControlStateColorHEXStr; }
    QString ControlStateCommand() const { return FControlStateCommand; }
    void SetControlStateCommand(const QString& V) { Assign(FControlStateCommand, V); }
    QString ControlStateID() const { return FControlStateID; }
    void SetControlStateID(const QString& V) { Assign(FControlStateID, V); }
    TControlColor ControlStateColor() const { return FControlStateColor; }
    void SetControlStateColor(TControlColor V);
    // No colour and no texts: the channel shows no state.
    bool IsEmptyState() const;

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;

private:
    QString FControlStateColorHEXStr = QStringLiteral("1FFFFFFF");
    QString FControlStateCommand;
    QString FControlStateID;
    TControlColor FControlStateColor = ControlColorNone;
};

// Announces both classes to the command-class registry (start-up, main thread).
void RegisterControlCommandClasses();
