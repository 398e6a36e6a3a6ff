/*
 * Writes the selected commands to a macro file and reads such a file back into the running
 * project, placed at a chosen time and address. Saving numbers the commands into consecutive
 * sections and stores their group IDs relative to the lowest one; loading shifts those IDs above
 * the project's own, selects what it read and then moves the selection as a block. Both directions
 * work on the project's command list manager through a TCommandAccess and do nothing to it when
 * that is not granted. Loading also holds the project file lock throughout, and its later steps
 * act on the selection, so selecting must come before moving.
 */
#include "project/MacroFile.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "project/ProjectConversion.h"
#include "services/MainWindowServices.h"
#include "services/ProjectLifecycleServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <QFileInfo>
#include <QLocale>

#include <exception>
#include <mutex>
#include <vector>

namespace {

const QString cMacroHeaderSection = QStringLiteral("ZEL Tarvix 2 Multitrack Project");
const QString cMacroGlobals = QStringLiteral("Macro_Globals");
constexpr int cMacroBoxTimeOutMS = 20000;
constexpr int cMacroMB_OK = 0x0;
constexpr int64_t cProgressIntervalMS = 50;
// Smallest size in bytes of a "[CmdNr_0]" header line: no file holds more
// sections than its size allows, whatever its count claims.
constexpr int64_t cMinMacroSectionBytes = 11;

void SetMacroBusyCursor(bool Busy) { CallIfSet(WindowLayerServices().BusyCursor, Busy); }

void MessageBoxOK(const QString& Text, const QString& Caption) {
    CallIfSet(WindowLayerServices().MessageBox, Text, Caption, cMacroMB_OK, cMacroBoxTimeOutMS);
}

// The position formatter is fed 10000 units per millisecond, so 1500 ms of elapsed time is passed
// as 15000000.
QString MacroElapsedText(int64_t StartMS) {
    return Services_PositionToTimeStr((GlobalGetTickCount() - StartMS) * 10000, true);
}

// The global progress window, updated at most every 50 ms.
class TThrottledProgress {
public:
    explicit TThrottledProgress(int64_t Max) : FMax(Max) {
        CallIfSet(WindowLayerServices().MacroProgress, FMax, int64_t(0));
    }
    void Step(int64_t Position) {
        const int64_t Now = GlobalGetTickCount();
        // A step inside the interval is dropped, not deferred: after an update at tick 1000, a
        // step at 1049 shows nothing and one at 1050 does. FLast moves only on a shown step, so
        // frequent calls cannot postpone the next update.
        if (Now - FLast < cProgressIntervalMS) return;
        FLast = Now;
        CallIfSet(WindowLayerServices().MacroProgress, FMax, Position);
        GlobalRedrawWindowsIfDue();
    }

private:
    int64_t FMax;
    int64_t FLast = 0;
};

// Lowers every group ID of a command by Shift while it is written, and
// restores them whatever happens.
class TShiftedGroupIDs {
public:
    // With Shift 5, the IDs 5 and 7 read 0 and 2 while this object lives, and the destructor adds
    // 5 again. It changes the live command, so keep its scope down to the single write.
    TShiftedGroupIDs(TCustomCommand& Command, int Shift) : FCommand(Command), FShift(Shift) { Apply(-FShift); }
    ~TShiftedGroupIDs() { Apply(FShift); }
    TShiftedGroupIDs(const TShiftedGroupIDs&) = delete;
    TShiftedGroupIDs& operator=(const TShiftedGroupIDs&) = delete;

private:
    void Apply(int Delta) {
        for (int i = 0; i < FCommand.GroupIDCount(); ++i) FCommand.SetGroupID(i, FCommand.GetGroupID(i) + Delta);
    }
    TCustomCommand& FCommand;
    int FShift;
};

// Parsed in the C locale so that "6.00" reads the same whatever decimal separator the user's
// system has. A missing or unparsable version gives 0.
double ReadVersion(TSectionItemDatei& File) {
    bool OK = false;
    const double Version = QLocale::c().toDouble(
        File.ReadString(cMacroHeaderSection, QStringLiteral("Version"), QStringLiteral("0")).trimmed(), &OK);
    return OK ? Version : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Macro files
// ---------------------------------------------------------------------------

bool TMehrSpurProjekt::SaveMacro(const QString& AFileName) {
    const TTransportServices& T = TransportServices();
    if (Services_GetIsProjectLoading() || (T.IsSaving && T.IsSaving())) return false;
    const int64_t StartMS = GlobalGetTickCount();
    CommandListLog(QStringLiteral("--SaveMacro [init]-- (") + AFileName + QStringLiteral(")"), true);
    CallIfSet(TransportServices().SetIsProjectSaving, true);
    SetMacroBusyCursor(true);
    TCommandListmanager& M = *FCommandListManager;
    bool Result = false;
    {
        // The inner block ends the command access and closes the scope of File before the cursor
        // and the saving flag are reset below.
        TCommandAccess Access(&M, false);
        // Without access the count is taken as 0, so the command list is not read and the save
        // fails.
        const int Count = Access.Granted() ? M.SelectedCommandsCount() : 0;
        if (Count > 0) {
            std::vector<TCustomCommand*> Selected;
            // Null entries are skipped here, so that CommandCount and the section numbers come
            // from Selected and leave no gaps, even where Selected is shorter than Count.
            for (int i = 0; i < Count; ++i)
                if (TCustomCommand* C = M.GetSelectedCommands(i)) Selected.push_back(C);
            int MinGroupID = 0;
            int MaxGroupID = 0;
            M.GetMinMaxGroupIDs(MinGroupID, MaxGroupID, true);

            TSectionItemDatei File;
            File.SetDateiName(AFileName);
            if (File.SetMode(pdmWriting)) {
                File.ShowProgressBar_Mode = Count > 100;
                File.WriteString(cMacroHeaderSection, QStringLiteral("Version"), QStringLiteral("6.00"));
                File.WriteString(cMacroHeaderSection, QStringLiteral("Filetype"), QStringLiteral("Macro"));
                CallIfSet(TransportServices().CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write, File,
                          cMacroGlobals);
                File.WriteInteger(cMacroGlobals, QStringLiteral("CommandCount"), int64_t(Selected.size()));
                // The maximum is the last index, since Step gets the zero-based i: 10 commands run
                // from 0 to 9.
                TThrottledProgress Progress(int64_t(Selected.size()) - 1);
                bool Written = true;
                for (size_t i = 0; i < Selected.size() && Written; ++i) {
                    try {
                        // Built inside the try, so a throwing WriteData has its group IDs restored
                        // by unwinding before the handler runs.
                        TShiftedGroupIDs Shift(*Selected[i], MinGroupID);
                        Selected[i]->WriteData(File, QStringLiteral("CmdNr_%1").arg(i));
                    } catch (const std::exception& E) {
                        CommandListLogException(
                            QStringLiteral("--SaveMacro-- (") + AFileName + QStringLiteral(") exception: "), E);
                        Written = false;
                    }
                    Progress.Step(int64_t(i));
                }
                SaveProjectThumbnail(AFileName);
                // A macro that is not complete never replaces the file.
                if (!Written) QFile::remove(File.SavingDateiName);
                // ResetMode stands left of the && so that it also runs after a failed write;
                // swapping the operands would skip it then.
                Result = File.ResetMode() && Written;
            }
        }
    }
    CommandListLog(QStringLiteral("--SaveMacro [") + (Result ? QStringLiteral("done") : QStringLiteral("FAILED")) +
                       QStringLiteral("]-- (") + AFileName + QStringLiteral(") (in ") + MacroElapsedText(StartMS) +
                       QStringLiteral(")"),
                   true);
    SetMacroBusyCursor(false);
    CallIfSet(TransportServices().SetIsProjectSaving, false);
    return Result;
}

// Reads the macro, then moves it so that its earliest command starts at DestPosition and, if
// BaseTrack is of the current command's track type, its lowest address lands on DestAddress. If a
// command is refused, the ones read stay selected at their stored places, the user gets a message
// and the result is false. A macro with missing sections is only logged as incomplete and can
// still return true.
bool TMehrSpurProjekt::LoadMacro(const QString& AFileName, int64_t DestPosition, int DestAddress,
                                 TBaseCustomSpurControl* BaseTrack, bool AutoAdjustDrawOrderOfSelectedCommands,
                                 bool CheckConnectionsOfSelectedCommands) {
    const TTransportServices& H = TransportServices();
    const TTransportServices& T = TransportServices();
    if (Services_GetIsProjectLoading() || (T.IsMacroLoading && T.IsMacroLoading())) return false;
    const int64_t StartMS = GlobalGetTickCount();
    CommandListLog(QStringLiteral("--LoadMacro [init]-- (") + AFileName + QStringLiteral(")..."), true);
    SetMacroBusyCursor(true);
    std::unique_lock<std::recursive_mutex> FileLock(CS_ProjektDateiAccess);
    CallIfSet(H.SetIsMacroLoading, true);
    // Declared before Access, File and Suspension, so it is destroyed after them: the lock, the
    // loading flag and the cursor are given back last, on every return path. It unlocks through
    // the unique_lock, whose own destructor then finds nothing left to release.
    struct TEnd {
        std::unique_lock<std::recursive_mutex>& Lock;
        ~TEnd() {
            Lock.unlock();
            CallIfSet(TransportServices().SetIsMacroLoading, false);
            SetMacroBusyCursor(false);
        }
    } End{FileLock};
    if (!QFileInfo(AFileName).isFile()) {
        CommandListLog(QStringLiteral("--LoadMacro-- (") + AFileName + QStringLiteral(") FAILED: file not found"),
                       true);
        return false;
    }

    TCommandListmanager& M = *FCommandListManager;
    TCommandAccess Access(&M, true);
    if (!Access.Granted()) return false;
    int MinGroupID = 0;
    int MaxGroupID = 0;
    // Must be read before any macro command exists, because the loaded group IDs are placed above
    // this maximum.
    M.GetMinMaxGroupIDs(MinGroupID, MaxGroupID, false);
    // Clears the old selection, since the moves further down work on whatever is selected and
    // would otherwise take the project's own commands along.
    M.UnSelectAll(nullptr);
    const bool OldMultiSelect = M.MultiSelect;
    // Switched on for the loading only; each return below has to be preceded by putting
    // OldMultiSelect back.
    M.MultiSelect = true;

    TSectionItemDatei File;
    File.SetDateiName(AFileName);
    if (!File.SetMode(pdmReading)) {
        M.MultiSelect = OldMultiSelect;
        return false;
    }
    const double Version = ReadVersion(File);
    // Handed to the file before the first LoadData, which gets this same File object.
    File.Version_Merker = Version;

    CallIfSet(H.CollectedAddressesInfosForAllTrackTypes_Read, File, cMacroGlobals);
    QString Info;
    // An unset callback counts as compatible. The check comes before updates are suspended and the
    // exclusive counter is raised, so this exit has only MultiSelect to restore.
    if (H.CollectedAddressesInfosForAllTrackTypes_AreCompatible &&
        !H.CollectedAddressesInfosForAllTrackTypes_AreCompatible(Info)) {
        M.MultiSelect = OldMultiSelect;
        CallIfSet(WindowLayerServices().ReleaseMouseCapture);
        MessageBoxOK(Info, QStringLiteral("Macro not loadable..."));
        return false;
    }

    TSuspendCommandUpdates Suspension(M);
    // Paired with the call with false near the end. There is no return between the two; one added
    // there would leave the counter raised.
    ExclusiveCommandAccessCounter_Change(true);
    int64_t Count = File.ReadInteger(cMacroGlobals, QStringLiteral("CommandCount"), 0);
    // An upper bound against a damaged count: a file of 1100 bytes gives at most 100, so a
    // CommandCount of 5000 loops 100 times. A zero or negative count skips the loop.
    const int64_t MaxCount = QFileInfo(AFileName).size() / cMinMacroSectionBytes;
    if (Count > MaxCount) {
        CommandListLog(QStringLiteral("--LoadMacro-- (") + AFileName + QStringLiteral(") CommandCount ") +
                           QString::number(Count) + QStringLiteral(" exceeds the file"),
                       true);
        Count = MaxCount;
    }
    CommandListLog(
        QStringLiteral("LoadMacro [1. begin reading of ") + QString::number(Count) + QStringLiteral(" commands]..."),
        true);

    bool Unloadable = false;
    bool AnySection = false;
    std::vector<TCustomCommand*> Loaded;
    if (Count > 0) {
        File.ShowProgressBar_Mode = Count > 100;
        TThrottledProgress Progress(Count);
        FIsLoadingCommands = true;
        for (int64_t i = 0; i < Count; ++i) {
            const QString Section = QStringLiteral("CmdNr_%1").arg(i);
            const int64_t Type = File.ReadInteger(Section, QStringLiteral("Type"), -1);
            // A section without a Type reads as -1 and is passed over without marking the macro
            // unloadable; the shortfall shows up only in the log at the end.
            if (Type < 0) continue;
            AnySection = true;
            // A type no class answers is never loaded as a bare base command.
            const TCustomCommandClass* Cls = Services_CommandClassFromID(int(Type), nullptr);
            // The default is one above the limit, so a missing Address is refused by the test
            // below: with a MAXAddress of 15 it reads as 16. The 0 for an unknown class is never
            // used, as that case is refused anyway.
            const int64_t Address =
                File.ReadInteger(Section, QStringLiteral("Address"), Cls ? Cls->MAXAddress() + 1 : 0);
            if (!Cls || Address > Cls->MAXAddress()) {
                Unloadable = true;
                continue;
            }
            TCustomCommand* Command = Cls->Create(&M);
            try {
                Command->LoadData(File, Section);
            } catch (const std::exception& E) {
                CommandListLogException(QStringLiteral("LoadMacro ") + Section + QStringLiteral(" not read: "), E);
                // The half-read command is not in Loaded yet, so it has to be freed here.
                delete Command;
                Unloadable = true;
                continue;
            }
            // Keeps the macro's groups apart from existing ones: with a MaxGroupID of 9, stored
            // IDs 0 and 2 become 10 and 12. Commands that shared an ID still share it.
            for (int g = 0; g < Command->GroupIDCount(); ++g)
                Command->SetGroupID(g, Command->GetGroupID(g) + MaxGroupID + 1);
            Loaded.push_back(Command);
            Progress.Step(i);
        }
        FIsLoadingCommands = false;
        // Selected once all are there: a group never looks like one of a
        // single command while the macro is half read.
        for (TCustomCommand* Command : Loaded) Command->SetSelected(true);
        M.SetNeeds(cmnRecalcSelectedList);
    }

    M.MultiSelect = OldMultiSelect;
    bool Result = true;
    if (Unloadable) {
        CallIfSet(WindowLayerServices().ReleaseMouseCapture);
        Result = false;
        MessageBoxOK(QStringLiteral("The macro contains commands with too large addresses or unknown commandtypes, "
                                    "which could not be loaded."),
                     QStringLiteral("Macro load error"));
    } else {
        // Brings the lists up to date before the lowest start and address of the selection are
        // queried below.
        M.SetNeeds(cmnRecalcSelectedList);
        M.UpdateLists(false, true);
    }

    if (AnySection && !Unloadable) {
        int64_t MinStart = 0;
        int MinAddress = 0;
        if (!M.GetMinStartZeitAndAddressForTrackType(&MinStart, MinAddress, BaseTrack, true) || !M.ActualCommand()) {
            Result = false;
        } else {
            CommandListLog(QStringLiteral("LoadMacro [2. reading commands done]..."), true);
            if (BaseTrack) CallIfSet(ProjectLifecycleServices().SetActualSpurControl, BaseTrack);
            // One difference for the whole selection keeps the commands' distances: with the
            // earliest start at 3000 and a destination of 10000, each is to move by 7000.
            int64_t StartDiff = DestPosition - MinStart;
            M.Selected_MoveStartZeit(&StartDiff);
            CommandListLog(QStringLiteral("LoadMacro [3. adjust startpositions done]..."), true);
            // Without a destination track the commands keep their stored addresses.
            if (BaseTrack && &M.ActualCommand()->ClassType().SpurControlClass() == &BaseTrack->SpurClass()) {
                // With a lowest address of 2 and a DestAddress of 5 the selection is shifted by 3.
                int AddressDiff = DestAddress - MinAddress;
                M.Selected_MoveAddress(AddressDiff, BaseTrack, CheckConnectionsOfSelectedCommands);
                CommandListLog(QStringLiteral("LoadMacro [4. adjust addresses done]..."), true);
            }
            // Runs after the address move, so that tracks are made for the final addresses and not
            // for the stored ones.
            CallIfSet(H.AutoCreateAndEnableTracksForSelectedCommands);
            CommandListLog(QStringLiteral("LoadMacro [5. adjust startpositions done]..."), true);
            if (AutoAdjustDrawOrderOfSelectedCommands)
                CallIfSet(VisualOutputServices().AutoAdjustDrawOrderOfSelectedCommands);
            CommandListLog(QStringLiteral("LoadMacro [6. adjusting mirevo commands done]..."), true);
            ConvertOlderMacro(M, Version);
        }
    }

    // Updates resume explicitly here, ahead of the project length check, instead of waiting for
    // the end of the scope.
    Suspension.Resume();
    CheckProjectLength(false);
    ExclusiveCommandAccessCounter_Change(false);
    // Also covers a count of 0 or a file without the expected sections. Refused commands are left
    // out because the user has already seen a message for them.
    if (Loaded.empty() && !Unloadable) {
        CommandListLog(QStringLiteral("--LoadMacro-- (") + AFileName +
                           QStringLiteral(") FAILED: no command could be read (not a macro, or damaged)"),
                       true);
        return false;
    }
    if (int64_t(Loaded.size()) < Count && !Unloadable)
        CommandListLog(QStringLiteral("--LoadMacro-- (") + AFileName +
                           QStringLiteral(") is incomplete: %1 of %2 commands were read").arg(Loaded.size()).arg(Count),
                       true);
    CommandListLog(QStringLiteral("LoadMacro [done] (") + AFileName + QStringLiteral(")...OK (in ") +
                       MacroElapsedText(StartMS) + QStringLiteral(")"),
                   true);
    return Result;
}
