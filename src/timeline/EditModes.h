#pragma once
// The edit modes of a multitrack control and its edit lock.
//
// A multitrack control is always in one of 20 edit modes (TSBMModus) that
// decide what a left click on a track does. TSBMDescription gives each mode
// its status-line text, cursor, the kind of track it inserts on and whether
// entering it clears the current command.
//
// TEditModeState is the mode with its switching rules: leaving the locked
// mode asks for the project's edit password when one is stored, locking
// offers to store one, an instance-link client is pinned to the locked mode.
// The password is kept only as the program's salted password hash
// (HashPassword / VerifyPassword) in the project's EnableEditPassword and is
// never written to the log.
//
// Main thread only.

#include "foundation/ZEL_Services.h"
#include "services/InstanceLinkServices.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TMehrSpurProjekt;

enum TSBMModus : int {
    SBM_Locked = 0,
    SBM_Normal,
    SBM_MarkArea,
    SBM_SelectRect,
    SBM_PasteClipboard,
    SBM_StretchSelectedCommands,
    SBM_InsertWaveSample,
    SBM_InsertWaveVolumePoints,
    SBM_AutoFadeDown,
    SBM_InsertDLOKFadeCommands,
    SBM_InsertDLOKFadeCommandsWithTransport,
    SBM_InsertDLOKFlashCommands,
    SBM_InsertDLOKTransportCommands,
    SBM_InsertDLOKShutterCommands,
    SBM_InsertDLOKStandbyCommands,
    SBM_InsertDLOKRelaisCommands,
    SBM_InsertDLOKRS232Commands,
    SBM_InsertDLOKIRCommands,
    SBM_InsertSubTrackCommands_Single,
    SBM_InsertDMXCommands_Single,
};
constexpr int SBMModusCount = 20;

struct TSBMDescription {
    // Status-line text (leading and trailing blank kept).
    const char* Descr;
    // Custom cursor number (0: the default arrow).
    int Cursor;
    // 0 not an insert mode, 1 wave tracks, 2 D-LOK commands, 4 subtrack
    // commands of control and visual tracks, 5 DMX commands.
    int SpurTyp;
    bool ClearActualCommandOnActivate;
};
// The row of a mode; out-of-range values give the row of SBM_Normal.
const TSBMDescription& SBMDescription(int Modus);

// The control whose mode a TEditModeState keeps: what a mode change asks of
// it and tells it. A state without one gets the answers named.
class IEditModeOwner {
public:
    virtual ~IEditModeOwner() = default;
    // The project whose lock is used (none: no password is stored or asked).
    virtual TMehrSpurProjekt* EditModeProjekt() { return nullptr; }
    // The Quick-Edit hold is active: no mode change at all (none: false).
    virtual bool EditModeQuickEditHoldActive() { return false; }
    // The selected command is a selected wave-reference command; it is made
    // the current command (none: false, refused).
    virtual bool EditModeTakeSelectedWaveReferenceAsActual() { return false; }
    virtual void EditModeUnSelectAll() {}
    virtual void EditModeClearActualCommand() {}
    // Every track is told (sets its cursor).
    virtual void EditModeTellTracks() {}
    // The vertical track bar is flagged for repaint.
    virtual void EditModeInvalidateTrackBar() {}
    // After every request that reached the switch (allowed or not).
    virtual void EditModeChanged() {}
};

class TEditModeState {
public:
    static const QString PasswordCheckTitle;
    static const QString PasswordCheckPrompt;
    static const QString LockQueryTitle;
    static const QString LockQueryPrompt;

    // Owner: the control the mode belongs to (none: the answers named there).
    explicit TEditModeState(IEditModeOwner* Owner = nullptr);

    TSBMModus SpurBearbeitungsModus() const { return FSpurBearbeitungsModus; }
    bool SBM_Locked_PlaybackMode() const { return FSpurBearbeitungsModus == SBM_Locked; }
    void SetSpurBearbeitungsModus(TSBMModus Value);
    // Restores the locked mode from a project being read (no questions).
    void SetLockedWithoutQuery() { FSpurBearbeitungsModus = SBM_Locked; }
    int64_t LastChangedTime() const { return FSpurBearbeitungsModus_LastChangedTime; }

private:
    QString& PasswordField(QString& Dummy) const;
    bool MayLeaveLocked();

    IEditModeOwner* FOwner;
    TSBMModus FSpurBearbeitungsModus = SBM_Normal;
    int64_t FSpurBearbeitungsModus_LastChangedTime = 0;
};
