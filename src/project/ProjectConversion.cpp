/*
 * Reads commands from the old section layout into a manager and adjusts visual commands of older
 * files to the form used now. LoadOldCommandLayout creates the commands; ConvertOlderProject and
 * ConvertOlderMacro choose the conversions by version number and hold exclusive command access
 * while these run. A conversion first looks up the command classes and visual-track callbacks it
 * needs, and changes nothing when one is missing. It then goes address by address over a copy of
 * the live commands, changing their start, length or parameters, or deleting them.
 */
#include "project/ProjectConversion.h"

#include "foundation/ZEL_Services.h"
#include "project/CommandClassRegistry.h"
#include "project/MehrSpurProjekt.h"
#include "services/VisualTrackServices.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Command positions per millisecond, by integer division.
constexpr int64_t cMilliSecond = CommandPositionsPerSecond / 1000;
// Smallest size in bytes of a command section header line of the old layout:
// no list holds more commands than the file has room for, whatever its count
// claims.
constexpr int64_t cMinOldCommandSectionBytes = 13;

// Answers null for an unknown ID, so callers must test the result before using it.
const TCustomCommandClass* ClassOfID(int TypeID) { return Services_CommandClassFromID(TypeID, nullptr); }

// The live commands of a class and address in list order.
std::vector<TCustomCommand*> LiveCommands(TCommandListmanager& Manager, const TCustomCommandClass& Cls, int Address) {
    // A copy of the pointers lets the conversions move and delete commands while their loops still
    // see the neighbours as they were listed. A list that does not exist gives an empty result and
    // is not created.
    std::vector<TCustomCommand*> Result;
    if (TCommandList* List = Manager.GetCommandList(Cls.CommandClass(), Address, false))
        for (int i = 0; i < List->CommandCount(); ++i)
            if (TCustomCommand* C = List->GetCommand(i); C && !C->CommandDeleted()) Result.push_back(C);
    return Result;
}

void SkippedLog(const QString& Conversion) {
    CommandListLog(Conversion + QStringLiteral(": the visual commands are not available, nothing converted"), true);
}

// --- files older than 4.09 ----------------------------------------------------------

// The earliest start of a colour fade at Address that does not start before Start.
bool FirstFadeStart(TCommandListmanager& Manager, int Address, int64_t Start, int64_t& FadeStart) {
    // Each class offers its first fade at or after Start, and the earlier one wins. With Start
    // 600, fades of one class at 500 and 2000 and of the other at 800, the answer is 800.
    // FadeStart stays untouched when nothing is found.
    bool Found = false;
    for (const int TypeID : {FadeColorRGBCommandTypeID, FadeColorACommandTypeID}) {
        const TCustomCommandClass* Cls = ClassOfID(TypeID);
        if (!Cls) continue;
        for (const TCustomCommand* Fade : LiveCommands(Manager, *Cls, Address))
            if (Fade->StartZeit() >= Start) {
                if (!Found || Fade->StartZeit() < FadeStart) FadeStart = Fade->StartZeit();
                Found = true;
                // Relies on the list being ordered by start: later fades of this class cannot
                // begin earlier.
                break;
            }
    }
    return Found;
}

void ConvertLoadObjectCommands(TCommandListmanager& Manager) {
    const TVisualTrackServices& S = VisualTrackServices();
    const TCustomCommandClass* LoadClass = ClassOfID(LoadObjectCommandTypeID);
    const TCustomCommandClass* ModifierClass = ClassOfID(ModifierLoadObjectCommandTypeID);
    if (!LoadClass || !ModifierClass || !S.GetImageFile || !S.SetPreloadTime || !S.HasObject) {
        SkippedLog(QStringLiteral("Converting load-object commands of an older project (< 4.09)"));
        return;
    }
    // Taken once before anything moves, so that all addresses are measured against the same end.
    const int64_t ProjectEnd = Manager.MaxPositionInProjekt(true);
    for (int Address = 0; Address <= LoadClass->MAXAddress(); ++Address) {
        const std::vector<TCustomCommand*> Loads = LiveCommands(Manager, *LoadClass, Address);
        for (size_t i = 0; i < Loads.size(); ++i) {
            TCustomCommand& Load = *Loads[i];
            // A command without an image file is passed over here but not yet deleted, because its
            // start still marks the end of the command before it.
            if (S.GetImageFile(Load).isEmpty()) continue;
            const int64_t OldStart = Load.StartZeit();
            int64_t FadeStart = 0;
            // The command moves to the fade and remembers the distance as preload time. A load at
            // 1000 with a fade at 1500 and the next load at 4000 gets start 1500, preload time 500
            // and length 2500.
            if (FirstFadeStart(Manager, Address, OldStart, FadeStart)) {
                Load.SetStartZeit(FadeStart);
                S.SetPreloadTime(Load, FadeStart - OldStart);
            }
            // Going forward matters: the next command has not been moved yet, so this is its old
            // start. The last command runs to the project end.
            const int64_t End = i + 1 < Loads.size() ? Loads[i + 1]->StartZeit() : ProjectEnd;
            Load.SetDauer(std::max<int64_t>(End - Load.StartZeit(), 0));
        }
        // Only now that all lengths are set can the commands without an image file go.
        for (auto It = Loads.rbegin(); It != Loads.rend(); ++It)
            if (S.GetImageFile(**It).isEmpty()) (*It)->DeleteCommand();

        const std::vector<TCustomCommand*> Modifiers = LiveCommands(Manager, *ModifierClass, Address);
        // Runs backwards so that a row of modifiers without an object collapses into the one
        // before it. With an object at 100 and none at 300 and 700, the one at 300 first gets
        // length 400, then the one at 100 gets length 200, and both empty ones are deleted.
        for (size_t i = Modifiers.size(); i-- > 0;) {
            TCustomCommand& Modifier = *Modifiers[i];
            if (S.HasObject(Modifier)) {
                // Only the last modifier of the copied list, and only one without a length, is
                // stretched to the project end; other lengths are kept.
                if (i + 1 == Modifiers.size() && Modifier.Dauer() == 0)
                    Modifier.SetDauer(std::max<int64_t>(ProjectEnd - Modifier.StartZeit(), 0));
                continue;
            }
            // Must come before the deletion, since the empty modifier's start is what ends its
            // predecessor. The first modifier has no predecessor and is just deleted.
            if (i > 0)
                Modifiers[i - 1]->SetDauer(std::max<int64_t>(Modifier.StartZeit() - Modifiers[i - 1]->StartZeit(), 0));
            Modifier.DeleteCommand();
        }
    }
}

// --- files older than 5.1 (macros older than 4.98) ------------------------------------

struct TSetParametersTexts {
    // Logged at the start, and also names the conversion in the message when it is skipped.
    QString Head;
    QString Finished;
};

// Gives the set-parameters commands at the end of their load-object command
// the default values; answers how many changed.
int SetDefaultParametersAtEndOfLoadObjects(TCommandListmanager& Manager, const TSetParametersTexts& Texts,
                                           bool OnlySelected) {
    const TVisualTrackServices& S = VisualTrackServices();
    const TCustomCommandClass* SetParametersClass = ClassOfID(SetParametersCommandTypeID);
    const TCustomCommandClass* LoadClass = ClassOfID(LoadObjectCommandTypeID);
    if (!SetParametersClass || !LoadClass || !S.HasDefaultParameters || !S.SetDefaultParameters) {
        SkippedLog(Texts.Head);
        return 0;
    }
    Manager.UpdateLists(false, true);
    CommandListLog(Texts.Head, true);
    CommandListLog(QStringLiteral(" -> Setting new default-values for [") + SetParametersClass->CommandName() +
                       QStringLiteral("] commands at end of [") + LoadClass->CommandName() +
                       QStringLiteral("] commands..."),
                   true);
    int Changed = 0;
    for (int Address = 0; Address <= SetParametersClass->MAXAddress(); ++Address) {
        const std::vector<TCustomCommand*> Commands = LiveCommands(Manager, *SetParametersClass, Address);
        for (auto It = Commands.rbegin(); It != Commands.rend(); ++It) {
            TCustomCommand& Command = **It;
            // Commands that already have the default values are not counted, so the result tells
            // the caller whether anything really changed.
            if ((OnlySelected && !Command.Selected()) || S.HasDefaultParameters(Command)) continue;
            TCustomCommand* Reference = nullptr;
            int AddressDiff = 0;
            int ConnectionDiff = 0;
            bool FoundDirect = false;
            if (!Command.FindReferenceLoadObjectCommand(Reference, -1, true, false, AddressDiff, ConnectionDiff,
                                                        FoundDirect) ||
                !Reference)
                continue;
            const int64_t ReferenceEnd = Reference->StartZeit() + Reference->Dauer();
            // The distance counts in both directions and must be below 10 ms. For a load-object
            // command from 1000 ms to 5000 ms, a command at 4995 ms is changed and one at 5010 ms
            // is not.
            if (std::llabs(Command.StartZeit() - ReferenceEnd) >= 10 * cMilliSecond) continue;
            S.SetDefaultParameters(Command);
            ++Changed;
            CommandListLog(QStringLiteral("   Setting new default-values for SetParameters-command[Address:") +
                               QString::number(Address) + QStringLiteral(" Position:") +
                               Services_PositionToTimeStr(Command.StartZeit(), false) + QStringLiteral("]"),
                           true);
        }
    }
    CommandListLog(QStringLiteral("   Changed ") + QString::number(Changed) + QStringLiteral(" commands..."), true);
    CommandListLog(Texts.Finished, true);
    return Changed;
}

}  // namespace

bool LoadOldCommandLayout(TCommandListmanager& Manager, TSectionItemDatei& File, const std::function<bool()>& Aborted) {
    // An upper limit for the counts read below: a file of 1300 bytes allows at most 100 commands
    // per list.
    const int64_t MaxCount = QFileInfo(File.DateiName()).size() / cMinOldCommandSectionBytes;
    for (const TStorableCommandClassEntry& Entry : StorableCommandClasses) {
        const TCustomCommandClass* Cls = ClassOfID(Entry.TypeID);
        if (!Cls) continue;
        for (int Address = Cls->MINAddress(); Address <= Cls->MAXAddress(); ++Address) {
            QString Name = Cls->ClassName();
            // Captures Name by reference, so a second call after Name changes reads the other
            // list. A missing list gives -1, and the loop over the commands then does not run.
            auto ReadCount = [&] {
                return File.ReadInteger(QStringLiteral("%1List_for_Address_%2").arg(Name).arg(Address),
                                        QStringLiteral("CommandCount"), -1);
            };
            int64_t Count = ReadCount();
            // The second name stays in use for this address, because the command sections carry
            // the same name as their list. The next address starts with the class name again.
            if (Count < 0 && Name == QLatin1String("TControlCommand")) {
                Name = QStringLiteral("TSpeakerSupportCommand");
                Count = ReadCount();
            }
            if (Count > MaxCount) {
                CommandListLog(QStringLiteral("OpenProject: %1List_for_Address_%2: CommandCount %3 exceeds the file")
                                   .arg(Name)
                                   .arg(Address)
                                   .arg(Count),
                               true);
                Count = MaxCount;
            }
            for (int64_t k = 0; k < Count; ++k) {
                // For example, address 2 and the first command of TControlCommand give
                // "TControlCommand2_Nr_0".
                const QString Section = QStringLiteral("%1%2_Nr_%3").arg(Name).arg(Address).arg(k);
                if (!File.FindSection(Section)) {
                    CommandListLog(QStringLiteral("OpenProject: section [") + Section + QStringLiteral("] is missing"),
                                   true);
                    continue;
                }
                const int64_t Type = File.ReadInteger(Section, QStringLiteral("Type"), -1);
                // A section without a type, or with an unknown one, falls back to the class of the
                // list.
                const TCustomCommandClass* CommandClass = Type < 0 ? Cls : Services_CommandClassFromID(int(Type), Cls);
                TCustomCommand* Command = CommandClass->Create(&Manager);
                try {
                    Command->LoadData(File, Section);
                    // The list names the address where the section does not.
                    QString Value;
                    if (!File.FindItemValue(Section, QStringLiteral("Address"), Value)) Command->SetAddress(Address);
                } catch (const std::exception& E) {
                    // One unreadable command is logged and freed, and reading goes on with the
                    // next section.
                    CommandListLogException(QStringLiteral("OpenProject: ") + Section + QStringLiteral(" not read: "),
                                            E);
                    delete Command;
                }
                // Asked after each section that was found, whether or not its command could be
                // read. Commands read before an abort are not removed here.
                if (Aborted && Aborted()) return false;
            }
        }
    }
    return true;
}

void ConvertOlderProject(TCommandListmanager& Manager, double Version) {
    if (Version >= 5.1) return;
    // Exclusive access spans both conversions; when it is refused, the commands stay as they were
    // loaded.
    TCommandAccess Access(&Manager, true);
    if (!Access.Granted()) return;
    // Has to run first: it sets the start and length of the load-object commands, and the next
    // step compares positions with their ends. Version 4.05 gets both steps, version 4.5 only the
    // second.
    if (Version < 4.09) ConvertLoadObjectCommands(Manager);
    const QString Head = QStringLiteral("[V5.10]Converter: Adjusting older project (") + QString::number(Version) +
                         QStringLiteral(")...");
    if (SetDefaultParametersAtEndOfLoadObjects(Manager, {Head, Head + QStringLiteral(" FINISHED")}, false) > 0 &&
        TransportServices().SetIsModifiedWhileLoading)
        TransportServices().SetIsModifiedWhileLoading(true);
}

void ConvertOlderMacro(TCommandListmanager& Manager, double Version) {
    if (Version >= 4.98) return;
    TCommandAccess Access(&Manager, true);
    if (!Access.Granted()) return;
    const QString V = QString::number(Version);
    // Commands that are not selected stay untouched, and the number of changes is not used.
    SetDefaultParametersAtEndOfLoadObjects(Manager,
                                           {QStringLiteral("Loading older macro (") + V + QStringLiteral(")..."),
                                            QStringLiteral("Loading older macro (") + V + QStringLiteral(") FINISHED")},
                                           true);
}
