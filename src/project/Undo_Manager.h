#pragma once
// The undo and redo history of one project, kept in step files, and the
// numbered backups of a file that is about to be overwritten.
//
// TUndo_Manager: every edit of the timeline takes a snapshot of the commands
// it touches before the action and after it. Each snapshot is one step file
// (the before-action flag, an info line, then the snapshot body written by
// OnSaveIt). Before-action steps have even indices, after-action steps odd
// ones: edit k is the pair 2k-2 / 2k-1. Undo applies before-action files from
// the newest backwards, redo after-action files forwards, and a linked client
// replays the server's files the same way (NETEdit_Execute).
//
// Step files are named <base>.U00, <base>.U01, ... in the temporary-files
// folder; the base is the project file's name with its last "." made "_".
// Two open projects never share a base: a project whose name is already
// taken by another open project gets "~2", "~3", ... appended to it.
// A project without a file name has the base "Unnamed-<process id>" there.
//
// TVersions_Manager: backup n of "Show.ext" is "Show.ext_Backup_n"; backup 0
// is the newest, at most MaxVersions + 1 are kept.

#include <QPoint>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "services/InstanceLinkServices.h"
#include "services/WindowLayerServices.h"

class TCommandListmanager;
class TQMXFileStream;
class TUndo_Manager;

// The log routine of the undo manager: the global log entry with the source
// "ZEL Undo manager".
void UndoManagerLog(const QString& Text, bool AddToLog = true);

// What a save of FileName that was stopped part way (a kill, a crash) left
// beside it, found when the file is opened: the held copy
// ("_Backup_Previous") is removed when it has the file's content (else the
// next save makes it backup 0); the new content written so far
// ("_Backup_Actual") is removed when it equals the file, else kept. Each is
// named in the log. Answers how many were found.
int ReportLeftoversOfAStoppedSave(const QString& FileName);

// Largest undo depth the global settings accept.
constexpr int UndoMaxUndoLimit = 1073741821;

// One entry of the undo or the redo drop-down: choosing it undoes or redoes
// Tag steps.
struct TUndoMenuItem {
    QString Caption;
    int Tag = 0;
};

class TUndo_Manager {
public:
    using TNotifyEvent = std::function<void(TUndo_Manager* Sender)>;
    using TGetCmdCountEvent = std::function<int(int Mode)>;
    using TSaveEvent = std::function<void(TUndo_Manager* Sender, TQMXFileStream& Datei, bool SetDirty,
                                          bool SaveAsDeleted, const QString& InfoStr)>;
    using TRestoreEvent = std::function<void(TUndo_Manager* Sender, TQMXFileStream& Datei, const QString& InfoStr)>;

    // CommandListManager: the manager whose change counters tell whether a
    // snapshot request changed anything (may be null).
    explicit TUndo_Manager(TCommandListmanager* CommandListManager = nullptr);
    // Writes the depth back and deletes the step files.
    ~TUndo_Manager();
    TUndo_Manager(const TUndo_Manager&) = delete;
    TUndo_Manager& operator=(const TUndo_Manager&) = delete;

    void LoadValues();
    void SaveValues();

    // Takes one snapshot (before or after an action).
    void Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted);
    // True when at least one step was applied. DoUndo false only walks.
    bool Undo(int Steps, bool DoUndo = true);
    bool Redo(int Steps);
    bool Undo_ToBaseStepRestrictor();
    bool CanUndo(bool ForEditDialog) const;
    bool CanRedo(bool ForEditDialog) const;
    // Deletes every step file of this history and forgets it.
    void Reset();

    // A command edit dialog: restrict undo to the steps taken while it is open.
    void PopupMenus_BaseStepRestrictor_Restrict(const TNotifyEvent& aUndoRedoNotifyEvent);
    void PopupMenus_BaseStepRestrictor_Reset();
    int PopupMenu_BaseStepRestrictor_Undo() const { return FPopupMenu_BaseStepRestrictor_Undo; }
    // The entries of the undo and redo drop-downs, built when they open.
    std::vector<TUndoMenuItem> PopupMenu_Undo_Items();
    std::vector<TUndoMenuItem> PopupMenu_Redo_Items();

    // Replays the server's steps up to DestEndungsIndex (linked client).
    void NETEdit_Execute(int DestEndungsIndex);

    // The temporary-files folder followed by the name part of FileName.
    static QString ChangeToUndoPath(const QString& FileName);
    // Name of the step file Index of a base.
    static QString StepFileName(const QString& Base, int Index);

    // --- properties --------------------------------------------------------------
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    const QString& FileNameFirst() const { return FFileNameFirst; }
    // Moves existing step files to the new base (history given up when one
    // cannot be moved).
    void SetFileNameFirst(const QString& Value);
    const QString& NETEdit_FileNameFirst() const { return FNETEdit_FileNameFirst; }
    // The step file last opened or written.
    const QString& LastFileName() const { return AFileName; }
    int MaxUndo() const { return FMaxUndo; }
    void SetMaxUndo(int Value);
    int EditingsCount() const { return FEditingsCount; }
    void SetEditingsCount(int Value) { FEditingsCount = Value; }
    int UndoCount() const { return FUndoCount; }
    int RedoCount() const { return FRedoCount; }
    int TotalUndoCount() const { return FUndoCount + FRedoCount; }
    int EndungsIndex() const { return FEndungsIndex; }
    bool MaxUndoReached() const { return FMaxUndoReached; }
    bool ActuallyIsBeforeAction() const { return FActuallyIsBeforeAction; }
    bool UndoRedo_Rekursion() const { return FUndoRedo_Rekursion.load() > 0; }
    int ChangedTag() const { return FChangedTag.load(); }
    const QString& StepInfos() const { return FStepInfos; }

    int NETEdit_CurrentEndingIndex() const { return FNETEdit_CurrentEndingIndex; }
    int NETEdit_WantedEndingIndex = -1;
    bool NETEdit_NeedsResetToZeroIndex = false;
    int NETEdit_CurrentNrEditings = 0;
    int NETEdit_WantedNrEditings = 0;
    int NETEdit_UndoCount = 0;
    int NETEdit_RedoCount = 0;
    bool NETEdit_Execute_Rekursion() const { return FNETEdit_Execute_Rekursion; }

    // --- events (each optional) ---------------------------------------------------
    TGetCmdCountEvent OnGetCmdCount;
    TSaveEvent OnSaveIt;
    TNotifyEvent OnActuallyIsBeforeActionSwitchedOff;
    TNotifyEvent OnRestoreItBegin;
    TRestoreEvent OnRestoreIt;
    TNotifyEvent OnRestoreItEnd;
    TNotifyEvent OnAction;
    // The edit dialog's handler, called after every undo and redo while a
    // base step is set.
    TNotifyEvent EvRestoreItEnd_ForEditDialog;

private:
    struct TRekursion;
    bool UnchangedSinceLastSnapshot(const QString& Infos, bool IsBeforeAction) const;
    void ChooseStepIndex(bool IsBeforeAction);
    // True when the step file was written whole.
    bool WriteStepFile(bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted);
    // Applies an open step file (positioned after its flag).
    void RestoreStep(TQMXFileStream& Datei, const QString& Prefix);
    void NETEdit_ApplyFile(int Index, bool SollBeforeAction);
    void AfterUndoRedo();
    bool MoveStepFiles(const QString& NewBase);
    void Fire(const TNotifyEvent& Event) {
        if (Event) Event(this);
    }

    TCommandListmanager* FCommandListManager;
    bool FEnabled = true;
    QString FFileNameFirst;
    // The base asked for, before a suffix kept it apart from other projects.
    QString FFileNameFirstWanted;
    QString AFileName;
    int FMaxUndo = 20;
    int FEditingsCount = 0;
    int FUndoCount = 0;
    int FRedoCount = 0;
    int FEndungsIndex = -1;
    bool FMaxUndoReached = false;
    bool FIsBeforeActionOld = false;
    bool FAnySnapshotWritten = false;
    bool FActuallyIsBeforeAction = false;
    int FLastMerken_CommandListManagerLastChangedTag = -1;
    int FLastMerken_CommandListManagerCommandParametersLastChangedTag = -1;
    int FLastMerken_CommandInProgressLastChangedTag = -1;
    QString FLast_Infos;
    QString FLast_Descr;
    QString FStepInfos;
    std::atomic<int> FUndoRedo_Rekursion{0};
    std::atomic<int> FChangedTag{0};
    int FPopupMenu_BaseStepRestrictor_Undo = 0;
    QString FNETEdit_FileNameFirst;
    int FNETEdit_CurrentEndingIndex = -1;
    bool FNETEdit_Execute_Rekursion = false;
};

class TVersions_Manager {
public:
    // Where a manager with its settings in the global INI reads its backup
    // count on creation and writes it back on destruction (each optional).
    struct TSettingsAccess {
        std::function<int()> Read;
        std::function<void(int Value)> Write;
    };

    explicit TVersions_Manager(bool SettingsInGlobalINI, TSettingsAccess Settings = {});
    ~TVersions_Manager();
    TVersions_Manager(const TVersions_Manager&) = delete;
    TVersions_Manager& operator=(const TVersions_Manager&) = delete;

    void LoadValues();
    void SaveValues();

    int MaxVersions() const { return FMaxVersions; }
    // Clamped to 0..9.
    void SetMaxVersions(int Value);

    // Makes FileName backup 0 now, the older backups moving up by one and the
    // one beyond MaxVersions deleted. False when the file does not exist or
    // could not become backup 0.
    bool Save(const QString& FileName);

    // The same rotation for a file that is replaced through a temporary file:
    // Hold keeps the current content aside (a second link, or a copy) before
    // the replacement; Rotate, called once the new file is in place, makes it
    // backup 0. Without Rotate (a failed save) the held content is dropped
    // and every backup stays as it was. The file itself is never moved away.
    // A save killed part way leaves a state the next Hold finishes: held
    // content that differs from the file was replaced and becomes backup 0,
    // the backups moving up only as far as the first missing number.
    class TPendingBackup {
    public:
        TPendingBackup(const TVersions_Manager& Manager, const QString& FileName);
        ~TPendingBackup();
        TPendingBackup(const TPendingBackup&) = delete;
        TPendingBackup& operator=(const TPendingBackup&) = delete;
        void Hold();
        bool Rotate();

    private:
        // Shifts the backups up into the first missing number (deleting the
        // last one when none is missing) and makes the held content backup 0.
        bool ShiftAndPlaceHeld();
        // Held content left behind by a save that was stopped: dropped when
        // the file still has it, else made backup 0 as that save would have.
        void FinishInterruptedRotation();

        QString FFileName;
        int FMaxVersions;
        QString FHoldName;
        bool FHeld = false;
    };

private:
    int FMaxVersions = 2;
    bool FSettingsInGlobalINI;
    TSettingsAccess FSettings;
};
