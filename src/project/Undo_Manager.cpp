/*
 * Writes snapshots of a project into numbered step files, moves back and forth through them, and
 * keeps numbered backups of saved files. Merken writes a step through the OnSaveIt callback; Undo
 * and Redo walk the index over the neighbouring files and hand the wanted ones to OnRestoreIt.
 * Even numbers hold the state before an action, odd ones the state after it, and the first value
 * in a file repeats that kind. A nesting counter keeps a restore from recording itself. For
 * backups the order is Hold before the project file is replaced, then Rotate; what a stopped save
 * left is finished by the next Hold.
 */
#include "project/Undo_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/LogFile.h"
#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/ProjectServices.h"
#include "services/InstanceLinkServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Serialises undo, redo, replay and the building of the drop-downs of all
// projects.
std::recursive_mutex& UndoLock() {
    // Recursive, because a callback fired during a restore may call Undo, Redo or the drop-down
    // builders again on the same thread, which would block itself on a plain mutex.
    static std::recursive_mutex Lock;
    return Lock;
}

// The step-file bases of the live undo managers, so that no two share one.
std::mutex BasesLock;
// To be called with BasesLock held; the list itself has no protection.
QStringList& ClaimedBases() {
    static QStringList Bases;
    return Bases;
}

// Looks up and enters the name under one lock, so two threads cannot claim the same base. With
// "show" taken, the next claims give "show~2" and "show~3". Each claim needs a ReleaseBase, or the
// name stays taken until the program ends.
QString ClaimBase(const QString& Wanted) {
    std::lock_guard<std::mutex> Guard(BasesLock);
    QString Base = Wanted;
    for (int n = 2; ClaimedBases().contains(Base); ++n) Base = Wanted + QStringLiteral("~") + QString::number(n);
    ClaimedBases().append(Base);
    return Base;
}

// The base of a manager whose project has no file name yet: in the
// temporary-files folder, apart from every other manager of this process and
// from other processes sharing that folder.
QString ClaimUnnamedBase() {
    return ClaimBase(TUndo_Manager::ChangeToUndoPath(QStringLiteral("Unnamed-") + QString::number(getpid())));
}

void ReleaseBase(const QString& Base) {
    if (Base.isEmpty()) return;
    std::lock_guard<std::mutex> Guard(BasesLock);
    ClaimedBases().removeOne(Base);
}

// The name with its last "." made "_" (the extension becomes part of the base).
QString BaseOf(const QString& Name) {
    QString Result = Name;
    const int Dot = Result.lastIndexOf(QLatin1Char('.'));
    const int Slash = Result.lastIndexOf(QLatin1Char('/'));
    // A dot inside a folder name is left alone: "/a.b/show" stays as it is, "/a.b/show.x" becomes
    // "/a.b/show_x". With neither dot nor slash both positions are -1 and nothing is replaced.
    if (Dot > Slash) Result[Dot] = QLatin1Char('_');
    return Result;
}

// Files "<base>.<extension>" of the base's folder (not recursive), extension
// without a further dot; with Filter only extensions starting with it.
QStringList FilesOfBase(const QString& Base, const QString& Filter = QString()) {
    const QFileInfo Info(Base);
    // The dot belongs to the prefix so that base "show" does not pick up "show~2.U00" of another
    // manager. The test for a further dot below keeps out "show.v2.U00", which belongs to base
    // "show.v2".
    const QString Prefix = Info.fileName() + QLatin1Char('.');
    QDir Folder = Info.dir();
    QStringList Result;
    for (const QString& Name : Folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!Name.startsWith(Prefix)) continue;
        const QString Extension = Name.mid(Prefix.size());
        if (Extension.contains(QLatin1Char('.')) || !Extension.startsWith(Filter, Qt::CaseInsensitive)) continue;
        Result.append(Folder.filePath(Name));
    }
    return Result;
}

// A service that is not installed counts as no client, so undo works locally.
bool UndoNETClientIsEnabled() {
    return InstanceLinkServices().NETClientIsEnabled && InstanceLinkServices().NETClientIsEnabled();
}

QString UndoElapsedText(int64_t StartMS) {
    // The factor turns milliseconds into units of 100 ns: 25 ms are passed on as 250000.
    return Services_PositionToTimeStr((GlobalGetTickCount() - StartMS) * 10000, true);
}

}  // namespace

void UndoManagerLog(const QString& Text, bool AddToLog) {
    GlobalApplicationHintText(Text, AddToLog, QStringLiteral("ZEL Undo manager"));
}

// ---------------------------------------------------------------------------
// TUndo_Manager
// ---------------------------------------------------------------------------

// Raises the nesting counter for one scope.
struct TUndo_Manager::TRekursion {
    // Merken, Undo, Redo and NETEdit_Execute each hold one of these. Merken does nothing while the
    // counter is raised, so changes made by a restore are not recorded as new steps, and a nested
    // Undo or Redo returns false. The destructor lowers the counter on early returns and
    // exceptions too.
    explicit TRekursion(TUndo_Manager& M) : FM(M) { ++FM.FUndoRedo_Rekursion; }
    ~TRekursion() { --FM.FUndoRedo_Rekursion; }
    TUndo_Manager& FM;
};

TUndo_Manager::TUndo_Manager(TCommandListmanager* CommandListManager)
    : FCommandListManager(CommandListManager), FFileNameFirst(ClaimUnnamedBase()) {
    FNETEdit_FileNameFirst = FFileNameFirst;
    LoadValues();
}

// Reset deletes the step files while the base is still claimed. Released earlier, the base could
// go to another manager of this process, whose fresh step files would then be deleted here.
TUndo_Manager::~TUndo_Manager() {
    SaveValues();
    Reset();
    ReleaseBase(FFileNameFirst);
}

void TUndo_Manager::LoadValues() {
    if (TransportServices().GetMaxUndo) SetMaxUndo(TransportServices().GetMaxUndo());
}

void TUndo_Manager::SaveValues() { CallIfSet(TransportServices().SetMaxUndo, FMaxUndo); }

// 0 is a valid value and switches the snapshots off, since Merken then returns at once.
void TUndo_Manager::SetMaxUndo(int Value) { FMaxUndo = std::clamp(Value, 0, UndoMaxUndoLimit); }

QString TUndo_Manager::ChangeToUndoPath(const QString& FileName) { return Path_Temp + GetFileNameOnly(FileName); }

// Two digits are the minimum width, not a limit: index 2 gives ".U02", index 120 gives ".U120".
// Code that looks for step files must therefore not rely on the length of the extension.
QString TUndo_Manager::StepFileName(const QString& Base, int Index) {
    return Base + QStringLiteral(".U") + QStringLiteral("%1").arg(Index, 2, 10, QLatin1Char('0'));
}

// --- taking snapshots --------------------------------------------------------------

bool TUndo_Manager::UnchangedSinceLastSnapshot(const QString& Infos, bool IsBeforeAction) const {
    // Without a command list manager there are no tags to compare, so the answer is false and the
    // step is written. A request counts as unchanged only if it is also of the same kind and
    // carries the same text, apart from letter case.
    return FCommandListManager && FAnySnapshotWritten && IsBeforeAction == FIsBeforeActionOld &&
           FCommandListManager->LastChangedTag() == FLastMerken_CommandListManagerLastChangedTag &&
           FCommandListManager->CommandParametersLastChangedTag() ==
               FLastMerken_CommandListManagerCommandParametersLastChangedTag &&
           FCommandListManager->CommandInProgressLastChangedTag() == FLastMerken_CommandInProgressLastChangedTag &&
           Infos.compare(FLast_Infos, Qt::CaseInsensitive) == 0;
}

// Records the current state as a step before or after an action. The step index, then the
// description, then the file have to come in this order: the description contains the index, and
// WriteStepFile puts the description into the file's header.
void TUndo_Manager::Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted) {
    if (UndoNETClientIsEnabled()) return;
    const int64_t StartMS = GlobalGetTickCount();
    if (!FEnabled || FMaxUndo == 0 || FUndoRedo_Rekursion.load() > 0) return;
    TRekursion Rekursion(*this);
    if (UnchangedSinceLastSnapshot(Infos, IsBeforeAction)) return;

    if (FCommandListManager) {
        FLastMerken_CommandListManagerLastChangedTag = FCommandListManager->LastChangedTag();
        FLastMerken_CommandListManagerCommandParametersLastChangedTag =
            FCommandListManager->CommandParametersLastChangedTag();
        FLastMerken_CommandInProgressLastChangedTag = FCommandListManager->CommandInProgressLastChangedTag();
    }
    FLast_Infos = Infos;
    if (IsBeforeAction != FActuallyIsBeforeAction) {
        FActuallyIsBeforeAction = IsBeforeAction;
        // Fired only on the change to a before-action snapshot, not for a second one in a row and
        // not on the change back.
        if (IsBeforeAction) Fire(OnActuallyIsBeforeActionSwitchedOff);
    }
    const auto& Pointer = WindowLayerServices().CursorPos;
    const QPoint CursorPos = Pointer ? Pointer() : QPoint();

    ChooseStepIndex(IsBeforeAction);
    const QString Index = QString::number(FEndungsIndex);
    FLast_Descr = (IsBeforeAction ? QStringLiteral("Undo[") : QStringLiteral("Redo[")) + Index + QStringLiteral("]: ") +
                  Infos + QStringLiteral(" ");
    const QString LogText = (IsBeforeAction ? QStringLiteral("Saving undo (") : QStringLiteral("Saving redo (")) +
                            Infos + QStringLiteral("): ");

    const bool written = WriteStepFile(IsBeforeAction, SetDirty, SaveAsDeleted);
    // WriteStepFile has just set AFileName, so this and the calls below refer to the step of this
    // snapshot.
    CallIfSet(SearchPathServices().RegisterFileInCache, AFileName);
    Fire(OnAction);
    ++FEditingsCount;

    // A drag goes on from where it was before a possibly slow save.
    if (IsBeforeAction && WindowLayerServices().PrimaryMouseButtonDown &&
        WindowLayerServices().PrimaryMouseButtonDown())
        CallIfSet(WindowLayerServices().RestoreCursorPos, CursorPos);

    FIsBeforeActionOld = IsBeforeAction;
    FAnySnapshotWritten = true;
    if (!written) {
        // Linked clients are not sent a step that does not exist.
        UndoManagerLog(LogText + QStringLiteral("FAILED (") + AFileName + QStringLiteral(" could not be written)"));
        return;
    }
    CallIfSet(InstanceLinkServices().NETServerStepWritten, this, AFileName, IsBeforeAction);
    CallIfSet(InstanceLinkServices().NETServerUndoStateChanged, this);
    UndoManagerLog(LogText + QStringLiteral("OK (in ") + QString::number(GlobalGetTickCount() - StartMS) +
                   QStringLiteral(" ms)"));
}

// Before-action snapshots keep even indices, after-action ones odd indices.
// A snapshot of the same kind as the last one rewrites that step.
void TUndo_Manager::ChooseStepIndex(bool IsBeforeAction) {
    // The test for -1 is needed after Reset, which sets the index back but leaves
    // FAnySnapshotWritten set. Without it a snapshot of the same kind as the last one would be
    // written under index -1.
    if (FAnySnapshotWritten && IsBeforeAction == FIsBeforeActionOld && FEndungsIndex != -1) return;
    // A new history starts at 0 or 1 according to kind. Later the index moves on only when its
    // parity does not fit: before, after, before, after gives 0, 1, 2, 3, and the undo count
    // becomes 1 at index 1 and 2 at index 3.
    if (FEndungsIndex == -1 || !FAnySnapshotWritten)
        FEndungsIndex = IsBeforeAction ? 0 : 1;
    else if (IsBeforeAction == (FEndungsIndex % 2 == 1))
        ++FEndungsIndex;
    if (!IsBeforeAction) {
        // A step becomes undoable with its after-action snapshot. At the limit the index goes on
        // growing while the count stands still, so the count bounds how far Undo goes back: with a
        // limit of 3 the fourth action leaves it at 3.
        if (FUndoCount < FMaxUndo)
            ++FUndoCount;
        else
            FMaxUndoReached = true;
    }
    // A new action ends the redo branch, as its files are going to be overwritten by the following
    // steps.
    FRedoCount = 0;
}

// File layout: the kind as a boolean, the info line as a string, then whatever OnSaveIt writes.
// Undo, Redo, the drop-downs and NETEdit_ApplyFile read in this order, so a change here has to be
// made in all of them.
bool TUndo_Manager::WriteStepFile(bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted) {
    AFileName = StepFileName(FFileNameFirst, FEndungsIndex);
    if (QFileInfo::exists(AFileName) && !QFile::remove(AFileName))
        UndoManagerLog(QStringLiteral("ERROR@DeleteFile(") + AFileName + QStringLiteral(")"));

    TQMXFileStream Datei(AFileName, fmCreate);
    QString InfoLine =
        QStringLiteral("(") + IniFormatSettings.TimeToStr(QTime::currentTime()) + QStringLiteral(")  ") + FLast_Descr;
    if (OnGetCmdCount) InfoLine += QStringLiteral(" (") + QString::number(OnGetCmdCount(1)) + QStringLiteral("cmds)");
    bool written = false;
    try {
        Datei.WriteBoolean(IsBeforeAction);
        UndoManagerLog(QStringLiteral("Saving step[") + InfoLine + QStringLiteral("]..."));
        Datei.WriteString(InfoLine);
        // SetDirty is passed on for after-action snapshots only; a state saved before an action
        // has not changed anything yet.
        if (OnSaveIt) OnSaveIt(this, Datei, SetDirty && !IsBeforeAction, SaveAsDeleted, FLast_Descr);
        // Flush brings buffered data out before success is reported, so a write error that shows
        // up late still counts. An exception skips this line and leaves the result false.
        written = Datei.IsOpen() && Datei.WriteError() == 0 && Datei.Flush();
        if (written) UndoManagerLog(QStringLiteral("Saving step[") + InfoLine + QStringLiteral("]...OK"));
    } catch (const std::exception& E) {
        UndoManagerLog(QStringLiteral("TUndo_Manager.Merken(") + AFileName + QStringLiteral(") exception: ") +
                       QString::fromLocal8Bit(E.what()));
    }
    ++FChangedTag;
    return written;
}

// --- undo and redo ------------------------------------------------------------------

void TUndo_Manager::RestoreStep(TQMXFileStream& Datei, const QString& Prefix) {
    // The caller has already read the leading boolean, so the stream stands at the info line;
    // after this read it stands where OnRestoreIt begins. An exception from the callback is logged
    // and ends here, so the caller goes on with its counters.
    FStepInfos = Datei.ReadString();
    const QString InfoStr = Prefix + QStringLiteral(" [") + FStepInfos + QStringLiteral("] ");
    UndoManagerLog(QStringLiteral("Restoring step[") + Prefix + QStringLiteral("]..."));
    try {
        if (OnRestoreIt) OnRestoreIt(this, Datei, InfoStr);
        UndoManagerLog(QStringLiteral("Restoring step[") + Prefix + QStringLiteral("]...OK"));
    } catch (const std::exception& E) {
        UndoManagerLog(QStringLiteral("TUndo_Manager.RestoreStep(") + Datei.FileName() +
                       QStringLiteral(") exception: ") + QString::fromLocal8Bit(E.what()));
    }
    ++FChangedTag;
}

// Undo and Redo come here even when no step could be restored, because OnRestoreItBegin and the
// busy cursor need their counterpart in any case.
void TUndo_Manager::AfterUndoRedo() {
    Fire(OnRestoreItEnd);
    Fire(OnAction);
    CallIfSet(WindowLayerServices().BusyCursor, false);
    if (FPopupMenu_BaseStepRestrictor_Undo > 0) Fire(EvRestoreItEnd_ForEditDialog);
}

// With DoUndo false the index and the counters move back as usual, but nothing is restored and no
// event is fired. The result is true as soon as one step was taken, even if a missing file stopped
// the rest.
bool TUndo_Manager::Undo(int Steps, bool DoUndo) {
    if (UndoNETClientIsEnabled()) return false;
    const int64_t StartMS = GlobalGetTickCount();
    std::lock_guard<std::recursive_mutex> Lock(UndoLock());
    if (FUndoRedo_Rekursion.load() != 0 || Steps <= 0 || FUndoCount < Steps || FEndungsIndex <= 0) return false;
    TRekursion Rekursion(*this);
    const int Requested = Steps;
    if (DoUndo) {
        UndoManagerLog(QStringLiteral("Undo ") + QString::number(Requested) + QStringLiteral(" step(s)..."));
        CallIfSet(WindowLayerServices().BusyCursor, true);
        Fire(OnRestoreItBegin);
    }
    bool Result = false;
    // Walks down file by file and counts only before-action steps. From index 3 one step opens
    // file 2 and restores it. A second step passes over file 1, an after-action state, and
    // restores file 0. The index changes only once a file has been opened, so a missing file
    // leaves it on the last good step.
    while (Steps > 0 && FUndoCount > 0 && FEndungsIndex > 0) {
        TQMXFileStream Datei(StepFileName(FFileNameFirst, FEndungsIndex - 1), fmOpenRead);
        if (!Datei.IsOpen()) break;
        --FEndungsIndex;
        AFileName = Datei.FileName();
        if (!Datei.ReadBoolean()) continue;
        if (DoUndo)
            RestoreStep(Datei, QStringLiteral("Undo (step ") + QString::number(FEndungsIndex) + QStringLiteral("): "));
        --Steps;
        ++FRedoCount;
        --FUndoCount;
        Result = true;
    }
    if (DoUndo) {
        AfterUndoRedo();
        if (Result) {
            // The project now stands at a before-action step. With these flags the next
            // before-action snapshot rewrites that step instead of advancing, and the after-action
            // one that follows takes the next odd index.
            FActuallyIsBeforeAction = true;
            FIsBeforeActionOld = true;
            CallIfSet(InstanceLinkServices().NETServerUndoStateChanged, this);
        }
        UndoManagerLog(QStringLiteral("Undo ") + QString::number(Requested) + QStringLiteral(" step(s)...OK (in ") +
                       UndoElapsedText(StartMS) + QStringLiteral(")"));
    }
    return Result;
}

bool TUndo_Manager::Redo(int Steps) {
    if (UndoNETClientIsEnabled()) return false;
    const int64_t StartMS = GlobalGetTickCount();
    std::lock_guard<std::recursive_mutex> Lock(UndoLock());
    if (FUndoRedo_Rekursion.load() != 0 || Steps <= 0 || FRedoCount < Steps) return false;
    TRekursion Rekursion(*this);
    const int Requested = Steps;
    UndoManagerLog(QStringLiteral("Redo ") + QString::number(Requested) + QStringLiteral(" step(s)..."));
    CallIfSet(WindowLayerServices().BusyCursor, true);
    Fire(OnRestoreItBegin);
    bool Result = false;
    // Mirror image of Undo: it walks up and restores after-action steps only. From index 0 one
    // step restores file 1; a second one passes over file 2 and restores file 3.
    while (Steps > 0 && FRedoCount > 0) {
        TQMXFileStream Datei(StepFileName(FFileNameFirst, FEndungsIndex + 1), fmOpenRead);
        if (!Datei.IsOpen()) break;
        ++FEndungsIndex;
        AFileName = Datei.FileName();
        if (Datei.ReadBoolean()) continue;
        RestoreStep(Datei, QStringLiteral("Redo (step ") + QString::number(FEndungsIndex) + QStringLiteral("): "));
        --Steps;
        --FRedoCount;
        ++FUndoCount;
        Result = true;
    }
    AfterUndoRedo();
    if (Result) {
        // The project now stands at an after-action step, so the next before-action snapshot opens
        // a new even index: after a redo to 3 it is written as 4.
        FActuallyIsBeforeAction = false;
        FIsBeforeActionOld = false;
        CallIfSet(InstanceLinkServices().NETServerUndoStateChanged, this);
    }
    UndoManagerLog(QStringLiteral("Redo ") + QString::number(Requested) + QStringLiteral(" step(s)...OK (in ") +
                   UndoElapsedText(StartMS) + QStringLiteral(")"));
    return Result;
}

// Takes back what was done since the restriction was set: with 5 steps now and a base of 2, three
// are undone. If there is nothing to take back, Undo gets 0 and returns false.
bool TUndo_Manager::Undo_ToBaseStepRestrictor() { return Undo(FUndoCount - FPopupMenu_BaseStepRestrictor_Undo, true); }

bool TUndo_Manager::CanUndo(bool ForEditDialog) const {
    return ForEditDialog ? FUndoCount - FPopupMenu_BaseStepRestrictor_Undo > 0 : FUndoCount > 0;
}

bool TUndo_Manager::CanRedo(bool /*ForEditDialog*/) const { return FRedoCount > 0; }

void TUndo_Manager::Reset() {
    // Only extensions beginning with U are deleted; other files that share the base stay.
    for (const QString& Name : FilesOfBase(FFileNameFirst, QStringLiteral("U"))) QFile::remove(Name);
    FUndoCount = 0;
    FRedoCount = 0;
    FEndungsIndex = -1;
    ++FChangedTag;
}

// --- edit dialogs and drop-downs ---------------------------------------------------

void TUndo_Manager::PopupMenus_BaseStepRestrictor_Restrict(const TNotifyEvent& aUndoRedoNotifyEvent) {
    // The first caller sets the base, and later calls do not move it until
    // PopupMenus_BaseStepRestrictor_Reset. The test of the handler keeps a base of 0 in place too,
    // when the dialog was opened with nothing to undo.
    if (FPopupMenu_BaseStepRestrictor_Undo == 0 && !EvRestoreItEnd_ForEditDialog) {
        FPopupMenu_BaseStepRestrictor_Undo = FUndoCount;
        EvRestoreItEnd_ForEditDialog = aUndoRedoNotifyEvent;
    }
    ++FChangedTag;
}

void TUndo_Manager::PopupMenus_BaseStepRestrictor_Reset() {
    FPopupMenu_BaseStepRestrictor_Undo = 0;
    EvRestoreItEnd_ForEditDialog = nullptr;
    ++FChangedTag;
}

std::vector<TUndoMenuItem> TUndo_Manager::PopupMenu_Undo_Items() {
    std::lock_guard<std::recursive_mutex> Lock(UndoLock());
    std::vector<TUndoMenuItem> Items;
    int Remaining = FUndoCount;
    // Follows the same path as Undo, so the number of an item is the step count to pass to it.
    // With index 5, 3 undoable steps and a base of 1, file 4 becomes item 1, file 3 is passed
    // over, file 2 becomes item 2, and the base ends the list.
    for (int Index = FEndungsIndex - 1; Index >= 0 && Remaining > FPopupMenu_BaseStepRestrictor_Undo; --Index) {
        TQMXFileStream Datei(StepFileName(FFileNameFirst, Index), fmOpenRead);
        if (!Datei.IsOpen() || !Datei.ReadBoolean()) continue;
        const int n = int(Items.size()) + 1;
        Items.push_back({QString::number(n) + QStringLiteral(": ") + Datei.ReadString(), n});
        --Remaining;
    }
    return Items;
}

std::vector<TUndoMenuItem> TUndo_Manager::PopupMenu_Redo_Items() {
    std::lock_guard<std::recursive_mutex> Lock(UndoLock());
    std::vector<TUndoMenuItem> Items;
    if ((FRedoCount + FUndoCount) * 2 < FEndungsIndex) return Items;
    // Follows the path of Redo: from index 2 with two steps to redo, file 3 becomes item 1, file 4
    // is passed over and file 5 becomes item 2.
    for (int Index = FEndungsIndex + 1; int(Items.size()) < FRedoCount; ++Index) {
        TQMXFileStream Datei(StepFileName(FFileNameFirst, Index), fmOpenRead);
        if (!Datei.IsOpen()) break;
        if (Datei.ReadBoolean()) continue;
        const int n = int(Items.size()) + 1;
        Items.push_back({QString::number(n) + QStringLiteral(": ") + Datei.ReadString(), n});
    }
    return Items;
}

// --- the base name ------------------------------------------------------------------

bool TUndo_Manager::MoveStepFiles(const QString& NewBase) {
    const QString OldPrefix = QFileInfo(FFileNameFirst).fileName();
    for (const QString& Name : FilesOfBase(FFileNameFirst)) {
        // Only the base is exchanged; the rest of the name, such as ".U02", is kept and with it
        // the step number. On the first failure some files already carry the new name, which the
        // caller has to clean up.
        const QString Target = NewBase + QFileInfo(Name).fileName().mid(OldPrefix.size());
        if (QFileInfo::exists(Target) && !QFile::remove(Target)) return false;
        if (!QFile::rename(Name, Target)) return false;
    }
    return true;
}

void TUndo_Manager::SetFileNameFirst(const QString& Value) {
    // Names that differ by letter case alone are different files.
    if (Value == FFileNameFirstWanted) return;
    // The new base is claimed before the old one is released, so at no moment are the step files
    // without an owner. FFileNameFirst may differ from the requested name by the "_" and a "~2",
    // which is why the request is kept separately for the comparison above.
    const QString NewBase = Value.isEmpty() ? ClaimUnnamedBase() : ClaimBase(BaseOf(Value));
    if ((FUndoCount > 0 || FRedoCount > 0) && !MoveStepFiles(NewBase)) {
        UndoManagerLog(QStringLiteral("Moving undo steps of ") + FFileNameFirst + QStringLiteral(" to ") + NewBase +
                       QStringLiteral(" FAILED: undo history cleared"));
        // After a failed move the steps are spread over both bases: this line deletes those
        // already moved, and Reset deletes those still under the old base. The wanted name is not
        // updated, so a later call with the same value tries again.
        for (const QString& Name : FilesOfBase(NewBase, QStringLiteral("U"))) QFile::remove(Name);
        ReleaseBase(NewBase);
        Reset();
        return;
    }
    ReleaseBase(FFileNameFirst);
    FFileNameFirstWanted = Value;
    FFileNameFirst = NewBase;
    FNETEdit_FileNameFirst = NewBase;
}

// --- network editing ---------------------------------------------------------------

void TUndo_Manager::NETEdit_ApplyFile(int Index, bool SollBeforeAction) {
    // Works on FNETEdit_FileNameFirst, the base for replayed steps. Each failure is only logged,
    // and NETEdit_Execute goes on with the next index.
    QString Name = StepFileName(FNETEdit_FileNameFirst, Index);
    const bool Found =
        SearchPathServices().FindReplayFile ? SearchPathServices().FindReplayFile(Name) : QFileInfo::exists(Name);
    if (!Found) {
        UndoManagerLog(QStringLiteral("ZEL-NET editing: File not found error: ") + Name);
        return;
    }
    TQMXFileStream Datei(Name, fmOpenRead);
    AFileName = Name;
    if (!Datei.IsOpen()) {
        UndoManagerLog(QStringLiteral("ZEL-NET editing: File open error: ") + Name);
        return;
    }
    // The kind stored in the file has to match the one the caller expects from the index; a step
    // of the other kind is not applied.
    if (Datei.ReadBoolean() != SollBeforeAction) {
        UndoManagerLog(QStringLiteral("ZEL-NET editing: File (BeforeAction <> SollBeforeAction) error: ") + Name);
        return;
    }
    RestoreStep(Datei, QStringLiteral("ZEL-NET editing: Step ") + QString::number(Index));
}

void TUndo_Manager::NETEdit_Execute(int DestEndungsIndex) {
    std::lock_guard<std::recursive_mutex> Lock(UndoLock());
    if (FNETEdit_Execute_Rekursion || FNETEdit_FileNameFirst.isEmpty()) return;
    FNETEdit_Execute_Rekursion = true;
    TRekursion Rekursion(*this);
    int& Current = FNETEdit_CurrentEndingIndex;
    // The same index can come again with new content, because Merken rewrites a step when two
    // snapshots of one kind follow each other. The file is therefore applied again as an
    // after-action step.
    if (Current == DestEndungsIndex && Current >= 0) {
        Fire(OnRestoreItBegin);
        NETEdit_ApplyFile(Current, false);
        Fire(OnRestoreItEnd);
        Fire(OnAction);
    } else if (Current != DestEndungsIndex) {
        UndoManagerLog(QStringLiteral("NET-Edit: executing server edit steps (") + QString::number(Current) +
                       QStringLiteral(" to ") + QString::number(DestEndungsIndex) + QStringLiteral(")..."));
        CallIfSet(WindowLayerServices().BusyCursor, true);
        Fire(OnRestoreItBegin);
        // Forward only odd steps are applied, backward only even ones, as in Redo and Undo. From 1
        // to 5 files 3 and 5 are applied; from 5 to 2 it is files 4 and 2. Current is a reference,
        // so the member itself advances.
        while (Current < DestEndungsIndex)
            if (++Current % 2 == 1) NETEdit_ApplyFile(Current, false);
        while (Current > DestEndungsIndex)
            if (--Current % 2 == 0) NETEdit_ApplyFile(Current, true);
        Fire(OnRestoreItEnd);
        Fire(OnAction);
        UndoManagerLog(QStringLiteral("NET-Edit: executing server edit steps (") + QString::number(Current) +
                       QStringLiteral(", ") + QString::number(DestEndungsIndex) + QStringLiteral(")...OK"));
        CallIfSet(WindowLayerServices().BusyCursor, false);
    }
    FNETEdit_Execute_Rekursion = false;
}

// ---------------------------------------------------------------------------
// TVersions_Manager
// ---------------------------------------------------------------------------

TVersions_Manager::TVersions_Manager(bool SettingsInGlobalINI, TSettingsAccess Settings)
    : FSettingsInGlobalINI(SettingsInGlobalINI), FSettings(std::move(Settings)) {
    LoadValues();
}

TVersions_Manager::~TVersions_Manager() { SaveValues(); }

void TVersions_Manager::LoadValues() {
    // Without the global setting the limit lives in this object only and is neither read nor
    // written.
    if (FSettingsInGlobalINI && FSettings.Read) SetMaxVersions(FSettings.Read());
}

void TVersions_Manager::SaveValues() {
    if (FSettingsInGlobalINI && FSettings.Write) FSettings.Write(FMaxVersions);
}

void TVersions_Manager::SetMaxVersions(int Value) { FMaxVersions = std::clamp(Value, 0, NumberedBackupsMaxVersions); }

bool TVersions_Manager::Save(const QString& FileName) { return SaveNumberedBackups(FileName, FMaxVersions); }

namespace {

// Both names lead to the same content: one file under two links, or two
// files with equal bytes.
bool backupSameContent(const QString& A, const QString& B) {
    struct stat SA {};
    struct stat SB {};
    if (::stat(QFile::encodeName(A).constData(), &SA) != 0 || ::stat(QFile::encodeName(B).constData(), &SB) != 0)
        return false;
    // Two hard links to one file are recognised here without reading it, which is the usual case
    // after Hold.
    if (SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino) return true;
    if (SA.st_size != SB.st_size) return false;
    QFile FA(A);
    QFile FB(B);
    if (!FA.open(QIODevice::ReadOnly) || !FB.open(QIODevice::ReadOnly)) return false;
    while (!FA.atEnd()) {
        const QByteArray BlockA = FA.read(1 << 20);
        // An empty block before the end means a read error and counts as different. Callers delete
        // a file only on true, so in doubt it is kept.
        if (BlockA.isEmpty() || BlockA != FB.read(1 << 20)) return false;
    }
    return FB.atEnd();
}

}  // namespace

int ReportLeftoversOfAStoppedSave(const QString& FileName) {
    // Without the project file itself a leftover may be the only copy of the content, so it is not
    // touched.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return 0;
    int found = 0;
    // One leftover: removed when it holds the file's content, else kept.
    const auto report = [&](const QString& Suffix, const QString& KeptText) {
        const QString left = FileName + Suffix;
        if (!QFileInfo(left).isFile()) return;
        ++found;
        // The file is deleted only after the comparison has succeeded. If the deletion fails, the
        // leftover is logged with the text for kept files.
        const bool redundant = backupSameContent(left, FileName) && QFile::remove(left);
        UndoManagerLog(QStringLiteral("A save that was stopped left ") + left +
                       (redundant ? QStringLiteral(": it holds what the project holds and was removed") : KeptText));
    };
    report(QStringLiteral("_Backup_Previous"),
           QStringLiteral(" (the project's content before that save): the next save makes it backup 0"));
    report(QStringLiteral("_Backup_Actual"), QStringLiteral(" (what that save had written, possibly incomplete): kept; "
                                                            "the project opened is the last complete save"));
    return found;
}

// Guards one save. Hold gives the present file a second name, the caller puts the new file in
// place, and Rotate turns the held content into backup 0. The limit is copied here, so a later
// change of the manager's setting does not affect a save that is under way.
TVersions_Manager::TPendingBackup::TPendingBackup(const TVersions_Manager& Manager, const QString& FileName)
    : FFileName(FileName),
      FMaxVersions(Manager.MaxVersions()),
      FHoldName(FileName + QStringLiteral("_Backup_Previous")) {}

// If the save failed before replacing the file, both names still lead to the same content and the
// held one is superfluous. After a successful Rotate FHeld is false and nothing happens here.
TVersions_Manager::TPendingBackup::~TPendingBackup() {
    // Held content the file no longer has (the rotation failed after the
    // new file was placed) stays for the next save to finish.
    if (FHeld && backupSameContent(FHoldName, FFileName)) QFile::remove(FHoldName);
}

// Different content under the held name means that the earlier save had placed its new file but
// not yet rotated. The held content is then the missing backup 0.
void TVersions_Manager::TPendingBackup::FinishInterruptedRotation() {
    if (!QFileInfo::exists(FHoldName)) return;
    if (backupSameContent(FHoldName, FFileName)) {
        // Stopped before the new file was in place: nothing was replaced.
        QFile::remove(FHoldName);
        return;
    }
    UndoManagerLog(QStringLiteral("Backup of ") + FFileName +
                   QStringLiteral(": finishing the backups of a save that was stopped"));
    if (!ShiftAndPlaceHeld())
        UndoManagerLog(QStringLiteral("Backup of ") + FFileName + QStringLiteral(" FAILED: could not create ") +
                       NumberedBackupFileName(FFileName, 0) + QStringLiteral(", ") + FHoldName +
                       QStringLiteral(" keeps the content"));
}

void TVersions_Manager::TPendingBackup::Hold() {
    if (!QFileInfo(FFileName).isFile()) return;
    FinishInterruptedRotation();
    // Still there means that the rotation above failed. The older content is not overwritten; this
    // save goes without a backup instead.
    if (QFileInfo::exists(FHoldName)) {
        UndoManagerLog(QStringLiteral("Backup of ") + FFileName + QStringLiteral(" not possible: no backup this time"));
        return;
    }
    // A link costs no copying but shares the content with the project file. The save must
    // therefore put a new file under the name; writing into the existing one would change the held
    // content too.
    FHeld = ::link(QFile::encodeName(FFileName).constData(), QFile::encodeName(FHoldName).constData()) == 0;
    if (!FHeld) {
        // A copy gets its name only when complete, so a stop while copying
        // never leaves a partial file under the held name.
        const QString Copy = FHoldName + QStringLiteral("_Copy");
        // QFile::copy does not overwrite, so a partial copy from an earlier attempt would make
        // this one fail.
        QFile::remove(Copy);
        FHeld = QFile::copy(FFileName, Copy) && QFile::rename(Copy, FHoldName);
        if (!FHeld) QFile::remove(Copy);
    }
    if (!FHeld)
        UndoManagerLog(QStringLiteral("Backup of ") + FFileName + QStringLiteral(" not possible: no backup this time"));
}

namespace {

// Removes the backup a rotation drops. Once its last name is gone, the file's
// cached pages are freed when its last descriptor closes (some milliseconds
// for a large project): a descriptor held across the removal is closed on a
// thread of its own, so that the save does not wait for that.
void RemoveDroppedBackup(const QString& FileName) {
    const int Handle = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC);
    QFile::remove(FileName);
    if (Handle < 0) return;
    try {
        // The lambda holds its own copy of the descriptor. If no thread can be started, the
        // descriptor is closed here, at the price of the wait.
        std::thread([Handle] { ::close(Handle); }).detach();
    } catch (const std::system_error&) {
        ::close(Handle);
    }
}

}  // namespace

// Keeps numbers 0 to FMaxVersions, one file more than the limit says. With a limit of 3 and
// backups 0, 2 and 3, number 1 is free: 0 becomes 1, the held file becomes 0, and 2 and 3 stay.
// With all four present, 3 is dropped first.
bool TVersions_Manager::TPendingBackup::ShiftAndPlaceHeld() {
    // Each step is one delete or rename and loses nothing that is to be
    // kept: a stop between two steps leaves a missing number, which the next
    // rotation fills instead of deleting the last backup.
    int Free = 0;
    while (Free <= FMaxVersions && QFileInfo::exists(NumberedBackupFileName(FFileName, Free))) ++Free;
    if (Free > FMaxVersions) {
        Free = FMaxVersions;
        RemoveDroppedBackup(NumberedBackupFileName(FFileName, Free));
    }
    // From the top down, so that each target name has just become free. QFile::rename does not
    // overwrite: if one rename fails, the following ones fail too, the held file keeps its name
    // and the result is false.
    for (int n = Free; n >= 1; --n)
        QFile::rename(NumberedBackupFileName(FFileName, n - 1), NumberedBackupFileName(FFileName, n));
    return QFile::rename(FHoldName, NumberedBackupFileName(FFileName, 0));
}

bool TVersions_Manager::TPendingBackup::Rotate() {
    if (!FHeld) return false;
    // On failure FHeld stays set, and the destructor then keeps the held file because its content
    // differs from the new one.
    FHeld = !ShiftAndPlaceHeld();
    if (FHeld)
        UndoManagerLog(QStringLiteral("Backup of ") + FFileName + QStringLiteral(" FAILED: could not create ") +
                       NumberedBackupFileName(FFileName, 0));
    return !FHeld;
}
