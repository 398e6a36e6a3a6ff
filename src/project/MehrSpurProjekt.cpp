#include "project/MehrSpurProjekt.h"
#include "services/FileNotFoundServices.h"
#include "services/ProjectLifecycleServices.h"

#include "project/ProjectConversion.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "project/CommandMemory.h"
#include "project/Datei_Stream.h"
#include "project/MacroFile.h"
#include "project/SearchPath_Manager.h"
#include "services/AudioServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Out becomes Prefix and the decimal digits of N, as QString::number writes
// them, without a string of its own for the number.
void SetNumberedName(QString& Out, const QString& Prefix, int64_t N) {
    char16_t digits[20];
    char16_t* p = digits + 20;
    uint64_t v = N < 0 ? 0 - uint64_t(N) : uint64_t(N);
    do {
        *--p = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (N < 0) *--p = u'-';
    // Written into Out's own buffer: a new name costs no allocation once Out
    // has room for it.
    const qsizetype Digits = digits + 20 - p;
    if (Out.size() != Prefix.size() + Digits) Out.resize(Prefix.size() + Digits);
    QChar* To = std::copy(Prefix.cbegin(), Prefix.cend(), Out.begin());
    std::copy(p, p + Digits, To);
}

// Raises the decimal number behind the first PrefixSize units of Name by one,
// in place: the next name of a numbered series costs no conversion.
void IncrementNumberedName(QString& Name, qsizetype PrefixSize) {
    QChar* Units = Name.data();
    for (qsizetype i = Name.size() - 1; i >= PrefixSize; --i) {
        if (Units[i] != u'9') {
            Units[i] = QChar(char16_t(Units[i].unicode() + 1));
            return;
        }
        Units[i] = u'0';
    }
    Name.insert(PrefixSize, u'1');
}

constexpr int64_t cSecond = CommandPositionsPerSecond;
constexpr int cPlaybackTimeOutMS = 10000;
constexpr int cBoxTimeOutMS = 20000;
// Commands between two progress updates while a project is written.
constexpr int64_t cProgressStepCommands = 256;
// Commands read between two looks at the abort key.
constexpr int64_t cAbortCheckCommands = 64;

// Message-box flags of the program's box.
constexpr int cMB_OK = 0x0;
constexpr int cMB_YESNOCANCEL = 0x3;
constexpr int cMB_YESNO = 0x4;
constexpr int cMB_ICONQUESTION = 0x20;
constexpr int cMB_DEFBUTTON2 = 0x100;

const QString cHeaderSection = QStringLiteral("ZEL Tarvix 2 Multitrack Project");
const QString cGlobalSection = QStringLiteral("Global_Settings");
// The project was saved in the locked (playback only) edit mode.
const QString cEditLockedItem = QStringLiteral("EditLocked");
const QString cProjectGlobalsSection = QStringLiteral("Project_Globals");
const QString cFiletype = QStringLiteral("mirevo standard-Project ");
const QString cVersion = QStringLiteral("6.00");

const QString cLocatorTrack = QStringLiteral("TCustomSpurControl");
const QString cControlTrack = QStringLiteral("TControlSpurControl");
const QString cWaveTrack = QStringLiteral("TWaveSpurControl");
const QString cGlobalVisualTrack = QStringLiteral("TMirevoGlobalSpurControl");
const QString cObjectTrack = QStringLiteral("TMirevoObjectSpurControl");

// Smallest size in bytes of a "[TrackInfos_0]" and a "[Command_0]" header
// line (8-bit files; wide files take twice as much): no file holds more
// sections than its size allows, whatever its counts claim.
constexpr int64_t cMinTrackSectionBytes = 16;
constexpr int64_t cMinCommandSectionBytes = 13;

std::atomic<int> NextProjectID{0};
// Only one open runs at a time in the program (main thread).
std::atomic<bool> OpenProjektInProgress{false};
// Re-entry guard of SetProjektLength (main thread).
bool SetProjektLengthRekursion = false;

int MessageBox(const QString& Text, const QString& Caption, int Flags) {
    return CallOr(WindowLayerServices().MessageBox, int(pmaNone), Text, Caption, Flags, cBoxTimeOutMS);
}

bool EnterPlayback() {
    return CallOr(TransportServices().EnterCriticalSection_Playback, true, true, cPlaybackTimeOutMS);
}
void LeavePlayback() { CallIfSet(TransportServices().LeaveCriticalSection_Playback, true); }

void SetBusyCursor(bool Busy) { CallIfSet(WindowLayerServices().BusyCursor, Busy); }

QString ElapsedText(int64_t StartMS) {
    return Services_PositionToTimeStr((GlobalGetTickCount() - StartMS) * 10000, true);
}

QString ChangeFileExt(const QString& FileName, const QString& Extension) {
    return FileName.left(FileName.size() - GetFileExtension(FileName).size()) + Extension;
}

// The class names older versions stored for today's track classes.
QString CurrentSpurClassName(QString Name, double Version) {
    struct TRename {
        double UpToVersion;
        const char* OldPrefix;
        const char* NewPrefix;
    };
    static const TRename Renames[] = {
        {1.4, "TProjektor", "TDLOK"},
        {3.0, "TMirevoSpurControl", "TMirevoObjectSpurControl"},
        {4.14, "TSpeakerSupportSpurControl", "TControlSpurControl"},
    };
    for (const TRename& R : Renames) {
        const QString Old = QString::fromLatin1(R.OldPrefix);
        if (Version <= R.UpToVersion && Name.startsWith(Old))
            Name = QString::fromLatin1(R.NewPrefix) + Name.mid(Old.size());
    }
    return Name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edit lock
// ---------------------------------------------------------------------------

const QString EditPasswordLockedWithoutPassword = QStringLiteral("%%%%%%%%%%+++++++++==========");

bool EditPasswordIsHashed(const QString& Stored) { return IsPasswordHash(Stored); }

QString EditPasswordToStoredForm(const QString& Value) {
    if (Value.isEmpty() || Value == EditPasswordLockedWithoutPassword || EditPasswordIsHashed(Value)) return Value;
    return HashPassword(Value);
}

bool EditPasswordMatches(const QString& Stored, const QString& Entered) { return VerifyPassword(Stored, Entered); }

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

TMehrSpurProjekt::TMehrSpurProjekt(TDataFileList* AOwner)
    : TDataFile(AOwner), FProjectID(++NextProjectID), FProjektLength(600000 * 10000LL) {
    const bool Access = EnterPlayback();
    if (!Access)
        CommandListLog(QStringLiteral("TMehrSpurProjekt.Create: playback section not granted within 10000 ms"), true);
    FProjektDatei.OnIsNewFile = [this](TSectionItemDatei*) { ProjektDatei_IsNewFile(); };
    FCommandListManager = std::make_unique<TCommandListmanager>(this);
    FUndoManager = std::make_unique<TUndo_Manager>(FCommandListManager.get());
    InstallUndoEvents();
    FVersionsManager = std::make_unique<TVersions_Manager>(
        true, TVersions_Manager::TSettingsAccess{TransportServices().MaxVersions, {}});
    if (Access) LeavePlayback();
}

TMehrSpurProjekt::~TMehrSpurProjekt() {
    const bool Access = EnterPlayback();
    SetBusyCursor(true);
    FMehrSpurControl = nullptr;
    EvProjectSaved = nullptr;
    CallIfSet(TransportServices().Reset_Actuals, false);
    if (TDataFileList* List = ParentFileList()) List->Remove(this);
    FCommandListManager.reset();
    FVersionsManager.reset();
    FUndoManager.reset();
    FProjektDatei.ResetMode();
    SetBusyCursor(false);
    if (Access) LeavePlayback();
}

QString TMehrSpurProjekt::ProjektDateiName() const { return FDataFileName; }

void TMehrSpurProjekt::SetProjektDateiName(const QString& Value) {
    if (Value == FDataFileName) return;
    SetDataFileName(Value);
    if (FUndoManager) {
        FUndoManager->SetFileNameFirst(TUndo_Manager::ChangeToUndoPath(Value));
        FNETEdit_BaseLevelEndungsIndex = FUndoManager->EndungsIndex();
    }
    FProjektDatei.SetDateiName(Value);
    // The file object keeps a name that differs by letter case alone; the
    // project file is the one spelled exactly so.
    if (FProjektDatei.DateiName() != Value) {
        FProjektDatei.SetDateiName(QString());
        FProjektDatei.SetDateiName(Value);
    }
}

// ---------------------------------------------------------------------------
// Length and dirty flag
// ---------------------------------------------------------------------------

void TMehrSpurProjekt::SetProjektLength(int64_t Value) {
    if (!SetProjektLengthRekursion) {
        SetProjektLengthRekursion = true;
        FProjektLength = std::clamp<int64_t>(Value, 10 * cSecond, CommandPositionLimit);
        CheckProjectLength(false);
        SetProjektLengthRekursion = false;
    }
    IProjektSettingsObject* Settings = FMehrSpurControl ? FMehrSpurControl->ProjektSettingsObject() : nullptr;
    if (Settings && Settings->ProjectLength() != FProjektLength) {
        Settings->SetProjectLength(FProjektLength);
        if (OnProjektLengthChanged) OnProjektLengthChanged(this);
    }
}

void TMehrSpurProjekt::CheckProjectLength(bool UpdateAnyway) {
    const int64_t E = FCommandListManager->MaxPositionInProjekt(UpdateAnyway) + 60 * cSecond;
    int64_t Length = FProjektLength;
    if (Length < E)
        Length = E;
    else if (Length > std::max<int64_t>(600 * cSecond, 2 * E))
        Length = std::max<int64_t>(600 * cSecond, 2 * E);
    if (Length == FProjektLength) return;
    FProjektLength = std::min(Length, CommandPositionLimit);
    SetProjektLength(FProjektLength);
}

void TMehrSpurProjekt::SetFileDirty(bool Value) {
    if (FFileDirty.exchange(Value) == Value) return;
    if (ApplicationIsShuttingDown.load() || CallOr(MainWindowServices().MainWindowClosing, false)) return;
    if (IsMainThread()) {
        if (OnFileDirtyChanged) OnFileDirtyChanged(this);
    } else {
        FCommandListManager->NeedsDisplayTitel = true;
    }
}

bool TMehrSpurProjekt::ConnectToMehrSpurControl(IProjektMehrSpurControl* Control) {
    if (!Control) return false;
    FMehrSpurControl = Control;
    OnProjektLengthChanged = [Control](TMehrSpurProjekt*) { Control->AdjustScrollBar(); };
    FCommandListManager->OnRePaintAreaInTracks = [Control](int64_t Pos1, int64_t Pos2, const TClassRef* SpurClass,
                                                           int Address, const TCustomCommandClass* CommandClass) {
        Control->InvalidateArea_TracksOfClassAndAddress(Pos1, Pos2, SpurClass, Address, CommandClass);
    };
    return true;
}

bool TMehrSpurProjekt::AskToRead(const QString& Text, const QString& Caption) {
    return MessageBox(Text, Caption, cMB_YESNO | cMB_ICONQUESTION) == pmaYes;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

bool TMehrSpurProjekt::OpenProjekt(IProjektMehrSpurControl* Control) {
    if (OpenProjektInProgress.load() || CallOr(TransportServices().IsMacroLoading, false) ||
        CallOr(TransportServices().IsSaving, false))
        return false;
    const QString FileName = ProjektDateiName();
    const int64_t StartMS = GlobalGetTickCount();
    CommandListLog(QStringLiteral("OpenProject: ") + FileName + QStringLiteral("..."), true);
    if (!EnterPlayback()) {
        CommandListLog(QStringLiteral("OpenProject: ") + FileName + QStringLiteral("...FAILED (playback section busy)"),
                       true);
        return false;
    }

    OpenProjektInProgress = true;
    FZEL_NET_Client_Mode = CallOr(InstanceLinkServices().NETClientIsEnabled, false);
    CallIfSet(TransportServices().SetUpdateDevices, false);
    std::unique_lock<std::recursive_mutex> FileLock(CS_ProjektDateiAccess);
    CallIfSet(TransportServices().SetIsModifiedWhileLoading, false);
    CallIfSet(TransportServices().SetIsProjectLoading, true);
    const bool Access = FCommandListManager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime);
    CallOr(WindowLayerServices().EscapePressed, false);  // forgets an ESC pressed before the open

    FOpenResult = false;
    FCreatedNewProject = false;
    FOpenedIncomplete = false;
    if (Control) {
        SetBusyCursor(true);
        ExclusiveCommandAccessCounter_Change(true);
        FOpenResult = true;
        FNETEdit_BaseLevelEndungsIndex = 0;
        ConnectToMehrSpurControl(Control);
        try {
            if (FProjektDatei.PrepareReading()) {
                ReadProjekt(Control);
            } else if (QFileInfo(FProjektDatei.DateiName()).isFile()) {
                // An existing file that cannot be read never opens as an empty
                // project: saving that would replace the file.
                CommandListLog(QStringLiteral("OpenProject[") + FileName + QStringLiteral("]: file not readable"),
                               true);
                FOpenResult = false;
            }
        } catch (const std::exception& E) {
            CommandListLogException(QStringLiteral("OpenProject[") + FileName + QStringLiteral("] exception: "), E);
            FOpenResult = false;
        } catch (...) {
            CommandListLog(QStringLiteral("OpenProject[") + FileName + QStringLiteral("] exception: unknown"), true);
            FOpenResult = false;
        }
        FProjektDatei.ResetMode();
        FIsLoadingCommands = false;
        if (FOpenResult) {
            Control->CalcSamplesPerPixel();
            if (IProjektSettingsObject* Settings = Control->ProjektSettingsObject()) Settings->Activate(false);
            Control->CopyFromGMM();
            Control->RecalcSubTrackSettings();
        }
        Control->SetVisible(true);
        ExclusiveCommandAccessCounter_Change(false);
        SetBusyCursor(false);
    }

    FCommandListManager->UpdateLists(false, false);
    if (Access) FCommandListManager->Leave_CS_CommandListManager(true);
    FileLock.unlock();
    CallIfSet(TransportServices().SetIsProjectLoading, false);
    CallIfSet(TransportServices().Reset_Actuals, true);
    LeavePlayback();
    CallIfSet(TransportServices().SetUpdateDevices, true);
    if (FOpenResult) {
        // A new project keeps the modified flag its creation set.
        if (!FCreatedNewProject) SetFileDirty(CallOr(TransportServices().IsModifiedWhileLoading, false));
        FUndoBaseIsSaved = !FCreatedNewProject;
        if (FZEL_NET_Client_Mode) CallIfSet(InstanceLinkServices().Request_DevicesONOFFStatus);
    }
    CallIfSet(TransportServices().SetIsModifiedWhileLoading, false);
    OpenProjektInProgress = false;
    CommandListLog(QStringLiteral("OpenProject: ") + FileName +
                       (FOpenResult ? QStringLiteral("...OK (in ") : QStringLiteral("...FAILED (in ")) +
                       ElapsedText(StartMS) + QStringLiteral(")"),
                   true);
    return FOpenResult;
}

void TMehrSpurProjekt::ReadProjekt(IProjektMehrSpurControl* Control) {
    TSectionItemDatei& File = FProjektDatei;
    const QString FileName = File.DateiName();
    FIsLoadingCommands = true;
    File.ShowProgressBar_Mode = true;
    Control->SetVisible(false);

    const QString VersionText = File.ReadString(cHeaderSection, QStringLiteral("Version"), QStringLiteral("0"));
    bool VersionOK = false;
    double Version = QLocale::c().toDouble(VersionText.trimmed(), &VersionOK);
    if (!VersionOK) {
        Version = 0;
        CommandListLog(QStringLiteral("OpenProject[") + FileName + QStringLiteral("].ReadProjectVersion exception: '") +
                           VersionText + QStringLiteral("' is not a valid floating point value"),
                       true);
    }
    File.Version_Merker = Version;
    if (Version == 0 &&
        (FZEL_NET_Client_Mode ||
         !AskToRead(QStringLiteral("May be the selected file is not a ZEL-Tarvix 2 project. Try reading anyway?"),
                    QStringLiteral("Confirm action"))))
        return;

    FProjektType = File.ReadString(cHeaderSection, QStringLiteral("Filetype"), cFiletype);
    CallIfSet(TransportServices().ClearIgnoreAspectRatioNextIdleAction);
    IProjektSettingsObject* Settings = Control->ProjektSettingsObject();
    if (Settings) {
        Settings->LoadValues(File);
        Settings->Activate(true);
    }
    CallIfSet(RendererServices().WaitForRendererDevice);

    // A project opens editable unless it was saved locked. A file that does
    // not say so (older files) stays locked while it holds a lock password.
    const QString StoredPassword =
        EditPasswordToStoredForm(File.ReadString(cGlobalSection, QStringLiteral("EnableEditPassword"), QString()));
    if (File.ReadBoolean(cGlobalSection, cEditLockedItem, !StoredPassword.isEmpty())) {
        // The locked mode needs no password while the marker is stored.
        EnableEditPassword = EditPasswordLockedWithoutPassword;
        Control->SetSpurBearbeitungsModus_Locked();
    }
    EnableEditPassword = StoredPassword;

    const bool SampleBased = Version <= 4.53;
    int64_t Length = File.ReadInteger(cGlobalSection, QStringLiteral("Length"), SampleBased ? 441000 : 30 * cSecond);
    FProjectLastSaveDateTime = File.ReadInteger(cGlobalSection, QStringLiteral("ProjectLastSaveDateTime"), 0);
    int64_t AreaStart = File.ReadInteger(cGlobalSection, QStringLiteral("Area_Start"), 0);
    int64_t AreaStop = File.ReadInteger(cGlobalSection, QStringLiteral("Area_Stop"), 0);
    const int HeaderWidth =
        int(File.ReadInteger(cGlobalSection, QStringLiteral("TrackHeaderPanelWidth"), cFirstTrackHeaderPanelWidth));
    const int64_t FileSize = QFileInfo(FileName).size();
    int64_t TrackCount = File.ReadInteger(cGlobalSection, QStringLiteral("TrackCount"), 0);
    if (TrackCount > FileSize / cMinTrackSectionBytes) {
        CommandListLog(QStringLiteral("OpenProject[") + FileName + QStringLiteral("]: TrackCount ") +
                           QString::number(TrackCount) + QStringLiteral(" exceeds the file"),
                       true);
        TrackCount = FileSize / cMinTrackSectionBytes;
    }
    if (SampleBased) {
        if (const auto& ToPosition = AudioServices().SampleToPosition) {
            Length = ToPosition(Length, 0);
            AreaStart = ToPosition(AreaStart, 0);
            AreaStop = ToPosition(AreaStop, 0);
        } else {
            CommandListLog(QStringLiteral("OpenProject[") + FileName +
                               QStringLiteral("]: no audio mixer to convert the sample counts of an older file"),
                           true);
        }
    }

    for (int64_t j = 0; j < TrackCount; ++j) {
        const QString Section = QStringLiteral("TrackInfos_%1").arg(j);
        const QString Type = CurrentSpurClassName(File.ReadString(Section, QStringLiteral("Type"), QString()), Version);
        IProjektSpurControl* Track = Control->CreateAndAddTrack(Type);
        if (!Track) {
            CommandListLog(QStringLiteral("OpenProject[") + FileName + QStringLiteral("]: ") + Section +
                               QStringLiteral(" has no known track type [") + Type + QStringLiteral("]"),
                           true);
            continue;
        }
        Track->LoadData(File, Section);
        Track->SpurBearbeitungsModusChanged();
    }
    Control->RelayoutTracks();
    Control->SetHeaderPanelWidth(HeaderWidth);
    Control->SetVisible(true);
    // The tracks are drawn by the event loop once the commands are read (or
    // by the redraw of a long open): drawn here, before any command is in
    // them, they would be drawn again with the commands.
    Control->Invalidate_Tracks(false, false, nullptr, false);

    bool Complete = true;
    {
        // Commands are created with updates suspended; every way out marks
        // their positions for recalculation, then resumes the updates.
        TSuspendCommandUpdates Suspension(*FCommandListManager);
        const auto Invalidate =
            qScopeGuard([this] { FCommandListManager->InvalidateAllCalculatedPositionsBeforeResume(); });
        if (Version < 4.14)
            Complete = LoadOldCommandLayout(*FCommandListManager, File, [this] { return LoadingAborted(); });
        else
            Complete = ReadCommands(FileName);
    }
    if (!Complete) {
        FOpenResult = false;
        return;
    }
    ConvertOlderProject(*FCommandListManager, Version);
    FCommandListManager->UpdateLists(false, true);

    SetProjektLength(Length);
    Control->ResetScrollRange(FProjektLength);
    Control->SetAreaStart(AreaStart);
    Control->SetAreaStop(AreaStop);
    Control->SetVisible(true);
}

bool TMehrSpurProjekt::LoadingAborted() {
    return ApplicationIsShuttingDown.load() ||
           (CallOr(WindowLayerServices().EscapePressed, false) &&
            AskToRead(QStringLiteral("Abort loading ?"), QStringLiteral("You pressed ESC")));
}

namespace {

// A file the section writer finished ends with a line end; a file whose end
// was cut off (an interrupted copy, a partial temporary file) most often
// does not.
bool LastLineIsCut(const QString& FileName) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly) || F.size() == 0) return false;
    F.seek(std::max<int64_t>(0, F.size() - 2));
    const QByteArray Tail = F.read(2);
    return !(Tail.endsWith('\n') || Tail == QByteArray("\n\0", 2));
}

}  // namespace

bool TMehrSpurProjekt::AcceptIncompleteFile(const QString& FileName, int64_t Found, int64_t Announced,
                                            bool LastLineCut) {
    QString What = QStringLiteral("%1 of %2 commands were found").arg(Found).arg(Announced);
    if (LastLineCut) What += QStringLiteral(" and its last line is cut off");
    const QString Head = QStringLiteral("OpenProject[") + FileName + QStringLiteral("]: the file is incomplete (") +
                         What + QStringLiteral(")");
    if (!WindowLayerServices().MessageBox || FZEL_NET_Client_Mode) {
        CommandListLog(Head + QStringLiteral(": not opened"), true);
        return false;
    }
    CommandListLog(Head, true);
    const bool Open =
        AskToRead(QStringLiteral("The project file\r\n") + FileName + QStringLiteral("\r\nis incomplete: ") + What +
                      QStringLiteral(".\r\nIt may have been cut off by an interrupted copy or save.\r\n\r\n"
                                     "Open what was read? Saving it later replaces the file."),
                  QStringLiteral("Incomplete project file"));
    CommandListLog(Head + (Open ? QStringLiteral(": opened on request") : QStringLiteral(": not opened")), true);
    return Open;
}

bool TMehrSpurProjekt::ReadCommands(const QString& FileName) {
    TSectionItemDatei& File = FProjektDatei;
    const int64_t StartMS = GlobalGetTickCount();
    const int64_t Announced = File.ReadInteger(cProjectGlobalsSection, QStringLiteral("CommandCount"), -1);
    int64_t Count = Announced;
    const int64_t MaxCount = QFileInfo(FileName).size() / cMinCommandSectionBytes;
    if (Count > MaxCount) {
        CommandListLog(QStringLiteral("OpenProject: ") + FileName + QStringLiteral("...CommandCount ") +
                           QString::number(Count) + QStringLiteral(" exceeds the file"),
                       true);
        Count = MaxCount;
    }
    CommandListLog(QStringLiteral("OpenProject: ") + FileName + QStringLiteral("...begin reading ") +
                       QString::number(Count) + QStringLiteral(" commands..."),
                   true);
    // The index grows once, not by rehashing while the commands come in.
    if (Count > 0) FCommandListManager->CommandGUIDList_Reserve(size_t(Count));
    const QString Prefix = QStringLiteral("Command_");
    // Two names in turn: the file keeps a share of the name of the section
    // it stands in, so the next name is written into the other string, in
    // place, and not into a copy made for each command. Each string still
    // holds the name of two commands before, raised by two in place.
    QString Names[2];
    int64_t Found = 0;
    // The open holds the command access for writing: held over the loop, the
    // entries a command's creation and setters ask for do not go to the lock.
    TCommandListmanager::THeldAccess HeldAccess(*FCommandListManager);
    // The GUID index's lock is held as well, over the commands between two
    // looks at the key state (a question asked there or about an exception
    // is asked with it let go).
    std::optional<TGUIDbasedCommandList::THeldLock> HeldFiling;
    // The commands' memory is cut for the loop a few kilobytes at a time.
    const command_memory::THeldRun MemoryRun;
    // The marks the commands leave with the manager are left once for the
    // commands between two looks at the key state (and before a question).
    TCommandLoadRun LoadRun(*FCommandListManager);
    for (int64_t k = 0; k < Count; ++k) {
        QString& Section = Names[k & 1];
        if (k < 2) {
            SetNumberedName(Section, Prefix, k);
        } else {
            IncrementNumberedName(Section, Prefix.size());
            IncrementNumberedName(Section, Prefix.size());
        }
        if (!HeldFiling && HeldAccess.Granted()) HeldFiling.emplace(FCommandListManager->CommandGUIDList());
        if (!File.FindSection(Section)) continue;
        ++Found;
        try {
            if (!TCustomCommand::CreateLoadData(FCommandListManager.get(), File, Section))
                FContainsUnknownCommands = true;
        } catch (const std::exception& E) {
            HeldFiling.reset();
            LoadRun.Flush();
            if (MessageBox(QString::fromLocal8Bit(E.what()) + QStringLiteral("\r\n\r\nContinue loading?"),
                           QStringLiteral("Exception while loading command ") + QString::number(k),
                           cMB_YESNO) != pmaYes)
                return false;
        }
        // The key state costs more than reading a command: it is asked every
        // few commands (a fraction of a millisecond apart).
        if (k % cAbortCheckCommands == 0 || k == Count - 1) {
            HeldFiling.reset();
            LoadRun.Flush();
            if (LoadingAborted()) return false;
        }
    }
    HeldFiling.reset();
    LoadRun.Flush();
    const QString Head = QStringLiteral("OpenProject: ") + FileName + QStringLiteral("...reading ") +
                         QString::number(std::max<int64_t>(Count, 0)) + QStringLiteral(" commands...");
    CommandListLog(FContainsUnknownCommands
                       ? Head + QStringLiteral("FAILED caused by unkonwn command type(s)")
                       : Head + QStringLiteral("OK (in ") + ElapsedText(StartMS) + QStringLiteral(")"),
                   true);
    const bool Cut = LastLineIsCut(FileName);
    if (Found < Announced || Cut) {
        if (!AcceptIncompleteFile(FileName, Found, Announced, Cut)) return false;
        FOpenedIncomplete = true;
    }
    return true;
}

void TMehrSpurProjekt::ProjektDatei_IsNewFile() {
    IProjektMehrSpurControl* Control = FMehrSpurControl;
    TNewProjectTracks Tracks;
    if (!Control || !CallOr(ProjectLifecycleServices().NewProjectDialog, false, Tracks)) return;
    FCreatedNewProject = true;
    Control->SetVisible(false);
    Control->SetHeaderPanelWidth(cFirstTrackHeaderPanelWidth);
    for (int i = 0; i < Tracks.AnzNewControlTracks; ++i) Control->AddTrack(cControlTrack, i);
    for (int i = 0; i < Tracks.AnzNewWaveTracks; ++i) {
        Control->AddTrack(cWaveTrack, i);
        CallIfSet(AudioServices().SetWaveAddressMuted, Control->GetTrackCount(), false);
    }
    if (Tracks.AnzNewMirevoObjectTracks > 0) Control->AddTrack(cGlobalVisualTrack, 0);
    for (int i = 0; i < Tracks.AnzNewMirevoObjectTracks; ++i) Control->AddTrack(cObjectTrack, i);

    IProjektSettingsObject* Settings = Control->ProjektSettingsObject();
    if (Settings) {
        CallIfSet(TransportServices().SetNoErrorMessageBoxes, true);
        Settings->LoadValues(FProjektDatei);
        CallIfSet(TransportServices().SetNoErrorMessageBoxes, false);
    }
    SetProjektLength(60 * cSecond);
    if (Settings &&
        CallOr(ProjectLifecycleServices().ProjectSettingsDialog, false, Settings, QStringLiteral("Screen"))) {
        Settings->Activate(false);
        Control->CopyFromGMM();
    }
    Control->ResetScrollRange(FProjektLength);
    Control->SetVisible(true);
    Control->RelayoutTracks();
    Control->UpdateTracks();
    SetFileDirty(true);
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

bool TMehrSpurProjekt::SaveProjekt(IProjektMehrSpurControl* Control) {
    if (!FCommandListManager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime)) return false;
    ExclusiveCommandAccessCounter_Change(true);
    CallIfSet(TransportServices().SetIsProjectSaving, true);
    const auto End = qScopeGuard([this] {
        CallIfSet(TransportServices().SetIsProjectSaving, false);
        ExclusiveCommandAccessCounter_Change(false);
        FCommandListManager->Leave_CS_CommandListManager(false);
    });

    if (FContainsUnknownCommands &&
        (ApplicationIsShuttingDown.load() ||
         MessageBox(QStringLiteral("Saving to this file will remove/delete all incompatible commands from this "
                                   "file!!\r\n(Usually these are commands of Brindle)\r\n\r\nDo you want to continue?"),
                    QStringLiteral("Incompatible commands within projectfile detected"),
                    cMB_YESNO | cMB_DEFBUTTON2) != pmaYes))
        return false;

    QString FileName = ProjektDateiName();
    // What an incomplete file held is never replaced without the user's word.
    if (FOpenedIncomplete && QFileInfo::exists(FileName) &&
        MessageBox(QStringLiteral("The project was opened from an incomplete file.\r\nSaving replaces\r\n") + FileName +
                       QStringLiteral("\r\nwith what was read; the commands that were missing are lost.\r\n\r\n"
                                      "Do you want to save?"),
                   QStringLiteral("Incomplete project file"), cMB_YESNO | cMB_DEFBUTTON2) != pmaYes) {
        CommandListLog(QStringLiteral("Saving project: ") + FileName +
                           QStringLiteral("...not saved: it was opened from an incomplete file"),
                       true);
        return false;
    }
    if (IsProjectBackupFile(FileName) || IsReadOnlyProjectFile(FileName)) {
        const QString NewName = ChangeFileExt(FileName, ProjectFileType.Ending);
        CallIfSet(MainWindowServices().Sheet_Close, NewName);
        if (!DoRenameProjekt(NewName)) return false;
        FileName = NewName;
    }
    const int64_t StartMS = GlobalGetTickCount();
    CommandListLog(QStringLiteral("Saving project: ") + FileName + QStringLiteral("..."), true);
    if (CallOr(TransportServices().IsCurrentProject, false, this)) SaveProjectThumbnail(FileName);

    bool Result = false;
    {
        std::lock_guard<std::recursive_mutex> FileLock(CS_ProjektDateiAccess);
        SetBusyCursor(true);
        if (Control) {
            ConnectToMehrSpurControl(Control);
            IProjektSettingsObject* Settings = Control->ProjektSettingsObject();
            if (Settings && !CallOr(TransportServices().IsCurrentControl, false, Control)) Settings->Activate(false);
            const int64_t SaveTime = DateTimeToFileTime(QDateTime::currentDateTimeUtc());
            if (FProjektDatei.PrepareWriting()) {
                const bool Written = WriteProjekt(Control, SaveTime);
                TVersions_Manager::TPendingBackup Rotation(*FVersionsManager, FProjektDatei.DateiName());
                if (Written) Rotation.Hold();
                Result = FProjektDatei.ResetMode() && Written;
                if (Result) {
                    FOpenedIncomplete = false;
                    Rotation.Rotate();
                    FProjectLastSaveDateTime = SaveTime;
                    FContainsUnknownCommands = false;
                    FNETEdit_BaseLevelEndungsIndex = FUndoManager->EndungsIndex();
                    FUndoBaseIsSaved = FUndoManager->UndoCount() == 0 && !FUndoManager->MaxUndoReached();
                    SetFileDirty(false);
                }
            }
        }
        SetBusyCursor(false);
    }
    if (Result && EvProjectSaved) EvProjectSaved(FileName);
    CommandListLog(QStringLiteral("Saving project: ") + FileName +
                       (Result ? QStringLiteral("...OK (in ") : QStringLiteral("...FAILED (in ")) +
                       ElapsedText(StartMS) + QStringLiteral(")"),
                   true);
    if (!Result && !ApplicationIsShuttingDown.load())
        MessageBox(QStringLiteral("The project\r\n") + FileName +
                       QStringLiteral("\r\ncould not be saved. The project file was left as it was; the changes "
                                      "are still open and not saved."),
                   QStringLiteral("Saving the project failed"), cMB_OK);
    return Result;
}

// Writes the whole file; false when an exception stopped it, after which the
// temporary file is dropped so that the writer's commit leaves the project file
// alone.
bool TMehrSpurProjekt::WriteProjekt(IProjektMehrSpurControl* Control, int64_t SaveTime) {
    QString Error;
    try {
        WriteSections(Control, SaveTime);
        return true;
    } catch (const std::exception& E) {
        Error = QString::fromLocal8Bit(E.what());
    } catch (...) {
        Error = QStringLiteral("unknown exception");
    }
    CommandListLog(
        QStringLiteral("Saving project: ") + FProjektDatei.DateiName() + QStringLiteral("...exception: ") + Error,
        true);
    QFile::remove(FProjektDatei.SavingDateiName);
    return false;
}

void TMehrSpurProjekt::WriteSections(IProjektMehrSpurControl* Control, int64_t SaveTime) {
    TSectionItemDatei& File = FProjektDatei;
    File.ShowProgressBar_Mode = true;
    File.WriteString(cHeaderSection, QStringLiteral("Filetype"), cFiletype);
    File.WriteString(cHeaderSection, QStringLiteral("Version"), cVersion);
    if (IProjektSettingsObject* Settings = Control->ProjektSettingsObject()) Settings->SaveValues(File);

    const int TrackCount = Control->GetTrackCount();
    File.WriteInteger(cGlobalSection, QStringLiteral("Length"), FProjektLength);
    File.WriteInteger(cGlobalSection, QStringLiteral("ProjectLastSaveDateTime"), SaveTime);
    File.WriteString(cGlobalSection, QStringLiteral("EnableEditPassword"), EnableEditPassword);
    File.WriteBoolean(cGlobalSection, cEditLockedItem, Control->SpurBearbeitungsModus_Locked());
    File.WriteInteger(cGlobalSection, QStringLiteral("Area_Start"), Control->AreaStart());
    File.WriteInteger(cGlobalSection, QStringLiteral("Area_Stop"), Control->AreaStop());
    File.WriteInteger(cGlobalSection, QStringLiteral("TrackCount"), TrackCount);
    File.WriteInteger(cGlobalSection, QStringLiteral("TrackHeaderPanelWidth"), Control->HeaderPanelWidth());

    for (int j = 0; j < TrackCount; ++j) {
        IProjektSpurControl* Track = Control->GetTrack(j);
        if (!Track) continue;
        const QString Section = QStringLiteral("TrackInfos_%1").arg(j);
        File.WriteString(Section, QStringLiteral("Type"), Track->SpurClassName());
        Track->WriteData(File, Section);
    }
    WriteCommands();
}

namespace {

// The manager's enumeration of commands (FindFirstCommand, FindNextCommand)
// read a stretch ahead of the command handed out, so that the commands
// coming next can be asked for before they are used. It keeps no list of its
// own: a project of many commands is enumerated without an allocation.
class TCommandsAhead {
public:
    static constexpr uint64_t kRing = 32;

    explicit TCommandsAhead(TCommandListmanager& Manager)
        : FManager(Manager), FComing(Manager.FindFirstCommand(FSearch)) {
        while (FMet < kRing && FComing) Take();
    }

    // The next command of the enumeration; null at its end.
    TCustomCommand* Next() {
        if (FTaken == FMet) return nullptr;
        TCustomCommand* C = FRing[FTaken++ % kRing];
        if (FComing) Take();
        return C;
    }
    // The command Distance (below kRing) entries behind the one Next handed
    // out last; null when the enumeration ends sooner.
    TCustomCommand* Ahead(uint64_t Distance) const {
        const uint64_t At = FTaken - 1 + Distance;
        return At < FMet ? FRing[At % kRing] : nullptr;
    }

private:
    // The coming command goes into the ring, the one after it is looked up.
    void Take() {
        FRing[FMet++ % kRing] = FComing;
        FComing = FManager.FindNextCommand(FSearch);
    }

    TCommandListmanager& FManager;
    TCommandsSearchStruct FSearch;
    TCustomCommand* FComing;
    TCustomCommand* FRing[kRing] = {};
    uint64_t FMet = 0;
    uint64_t FTaken = 0;
};

// The commands' texts formatted in parts, on a few threads beside the saving
// one, each part into a writer in memory, and the parts written into the
// file in their order by the saving thread while the next ones are
// formatted: the bytes are those of writing the commands one after the
// other. A part is sized to fill about one of the file's blocks, from the
// bytes a command took in the parts before it. At most kPartsAhead parts wait
// to be written (the memory a save holds beyond the file's own blocks). The
// saving thread formats too whenever the part it is to write next is not
// ready, so a save gets on without any thread of its own. A part whose
// helper is late (a busy machine took its processor away) is formatted again
// by the saving thread into a spare, and the helper drops its bytes of it
// once it gets on: they are the same bytes. Formatting only reads the
// commands: the save holds the command access throughout, and waits for
// every helper before it ends. The helpers start before the commands are
// gathered and format the first parts while the saving thread gathers the
// rest (Publish), so that the file's writes begin as soon as it has them all.
class TCommandPartsWriter {
public:
    // Commands is filled by the caller while the helpers run: it grows only
    // after Hold, and what Publish made known stays as it is.
    TCommandPartsWriter(const std::vector<TCustomCommand*>& Commands, TSectionItemDatei& File)
        : FCommands(Commands), FFile(File) {
        for (TPart& P : FSlots) P.File.PrepareWritingInMemory();
        FSpare.File.PrepareWritingInMemory();
    }
    ~TCommandPartsWriter() { StopHelpers(); }
    TCommandPartsWriter(const TCommandPartsWriter&) = delete;
    TCommandPartsWriter& operator=(const TCommandPartsWriter&) = delete;

    // Starts the helpers for about Expected commands (none for one part).
    void Start(int64_t Expected) {
        if (Expected > kFirstPartCommands) StartHelpers();
    }
    // The first Available commands are in Commands for good: the helpers
    // may format them.
    void Publish(int64_t Available) {
        bool Wake = false;
        {
            const std::lock_guard<std::mutex> Lock(FM);
            FAvailable = Available;
            FHeld = false;
            Wake = FHelpersWaiting > 0 && Claimable();
        }
        if (Wake) FRoomFreed.notify_one();
    }
    // Before Commands grows beyond its room (its elements move): no part is
    // formatted until the next Publish or Write.
    void Hold() {
        std::unique_lock<std::mutex> Lock(FM);
        FHeld = true;
        FPartDone.wait(Lock, [this] { return FFormatting == 0; });
    }

    // Writes every part of Commands, which is complete now; Written(First,
    // End) after the commands First..End-1 went into the file. Raises what a
    // command's formatting raised.
    template <typename TWritten>
    void Write(TWritten Written) {
        {
            const std::lock_guard<std::mutex> Lock(FM);
            FCount = FAvailable = int64_t(FCommands.size());
            FComplete = true;
            FHeld = false;
        }
        FRoomFreed.notify_all();
        for (int64_t Part = 0;; ++Part) {
            TPart& Slot = SlotOf(Part);
            TPart* Ready = &Slot;
            {
                std::unique_lock<std::mutex> Lock(FM);
                if (Part == FNextClaim && FNextCommand >= FCount) break;
                while (!Slot.Done && !FError) {
                    if (Part == FNextClaim ? !Slot.Busy : Claimable()) {
                        FormatClaimed(Lock);
                    } else if (Part < FNextClaim && std::chrono::steady_clock::now() >= Slot.Claimed + Late()) {
                        Ready = &TakeOver(Slot, Lock);
                        break;
                    } else if (Part < FNextClaim) {
                        FPartDone.wait_until(Lock, Slot.Claimed + Late());
                    } else {
                        // Its slot still holds a part taken over whose helper
                        // has not got on yet.
                        FPartDone.wait(Lock);
                    }
                }
                if (FError) {
                    const std::exception_ptr Error = FError;
                    Lock.unlock();
                    StopHelpers();
                    std::rethrow_exception(Error);
                }
                Slot.Done = false;
            }
            FFile.AppendWritten(Ready->File);
            // Once the slot is given back a helper may claim it for a later
            // part and set its range.
            const int64_t First = Ready->First;
            const int64_t End = Ready->End;
            bool Wake = false;
            {
                const std::lock_guard<std::mutex> Lock(FM);
                FNextAppend = Part + 1;
                // A slot taken over is given back by its helper.
                if (Ready == &Slot) Slot.Busy = false;
                Wake = FHelpersWaiting > 0 && FNextClaim + kWakeRoom <= FNextAppend + kPartsAhead;
            }
            // A helper is woken for two parts or more: each wake costs about
            // as much as writing a part, and the helper it wakes may take
            // the saving thread's processor.
            if (Wake) FRoomFreed.notify_one();
            Written(First, End);
        }
        StopHelpers();
    }

private:
    static constexpr int64_t kPartsAhead = 8;
    // The parts that can be claimed before a waiting helper is woken.
    static constexpr int64_t kWakeRoom = 2;
    // A part's size: its bytes, and its commands before any part was made.
    static constexpr int64_t kPartBytes = 200 * 1024;
    static constexpr int64_t kFirstPartCommands = 256;
    static constexpr int kMaxHelpers = 3;

    // A part waits this many times a part's usual time (from its claim)
    // before the saving thread takes it over, and at least kLeastLate.
    static constexpr int64_t kLateFactor = 3;
    static constexpr std::chrono::microseconds kLeastLate{200};

    struct TPart {
        TSectionItemDatei File;
        int64_t First = 0;
        int64_t End = 0;
        // When it was claimed; Busy from then until it was written, or
        // until its helper dropped it once it was taken over (Abandoned).
        std::chrono::steady_clock::time_point Claimed;
        bool Busy = false;
        bool Abandoned = false;
        bool Done = false;
    };

    TPart& SlotOf(int64_t Part) { return FSlots[size_t(Part % kPartsAhead)]; }
    const TPart& SlotOf(int64_t Part) const { return FSlots[size_t(Part % kPartsAhead)]; }

    // With FM held: the commands of the next part.
    int64_t NextPartSize() const {
        return FCommandsMade > 0
                   ? std::clamp<int64_t>(kPartBytes * FCommandsMade / std::max<int64_t>(FBytesMade, 1), 16, 4096)
                   : kFirstPartCommands;
    }

    // With FM held: a part can be begun (its commands are known, whole
    // unless they are the last, its slot was written, and no helper still
    // holds it).
    bool Claimable() const {
        return !FHeld && FNextCommand < FAvailable && (FComplete || FAvailable - FNextCommand >= NextPartSize()) &&
               FNextClaim < FNextAppend + kPartsAhead && !SlotOf(FNextClaim).Busy;
    }

    // With FM held: every part was begun.
    bool AllClaimed() const { return FComplete && FNextCommand >= FCount; }

    // With FM held: how long a part may take before it counts as late.
    std::chrono::nanoseconds Late() const {
        const std::chrono::nanoseconds Usual{FPartsMade > 0 ? FFormatNanos / FPartsMade : 0};
        return std::max<std::chrono::nanoseconds>(kLeastLate, kLateFactor * Usual);
    }

    // With FM held (and held again on return): formats the commands of
    // Slot, which a late helper holds, into the spare and answers it; the
    // helper drops its bytes of them.
    TPart& TakeOver(TPart& Slot, std::unique_lock<std::mutex>& Lock) {
        Slot.Abandoned = true;
        FSpare.First = Slot.First;
        FSpare.End = Slot.End;
        Lock.unlock();
        std::exception_ptr Error;
        try {
            Format(FSpare);
        } catch (...) {
            Error = std::current_exception();
        }
        Lock.lock();
        if (Error && !FError) FError = Error;
        return FSpare;
    }

    // With FM held (and held again on return): formats the next part,
    // without the lock while it works.
    void FormatClaimed(std::unique_lock<std::mutex>& Lock) {
        TPart& Slot = SlotOf(FNextClaim++);
        Slot.Busy = true;
        Slot.Claimed = std::chrono::steady_clock::now();
        const int64_t Size = NextPartSize();
        Slot.First = FNextCommand;
        Slot.End = FNextCommand = std::min(FAvailable, FNextCommand + Size);
        ++FFormatting;
        // The last part is claimed: the helpers waiting for one end now, not
        // when the save joins them (on a busy machine a thread's end waits
        // for a processor).
        if (AllClaimed()) FRoomFreed.notify_all();
        Lock.unlock();
        std::exception_ptr Error;
        try {
            Format(Slot);
        } catch (...) {
            Error = std::current_exception();
        }
        const int64_t Bytes = Slot.File.BytesInMemory();
        const auto Finished = std::chrono::steady_clock::now();
        Lock.lock();
        --FFormatting;
        if (Error && !FError) FError = Error;
        FCommandsMade += Slot.End - Slot.First;
        FBytesMade += Bytes;
        if (Slot.Abandoned) {
            // The saving thread wrote these commands itself: the slot is
            // emptied and free for a later part.
            Slot.File.PrepareWritingInMemory();
            Slot.Abandoned = false;
            Slot.Busy = false;
            FRoomFreed.notify_all();
        } else {
            FFormatNanos += (Finished - Slot.Claimed).count();
            ++FPartsMade;
            Slot.Done = true;
        }
        FPartDone.notify_all();
    }

    // The commands of a part as sections "Command_<n>".
    void Format(TPart& Slot) const {
        // Commands lie scattered in memory: each is asked for ahead, its
        // fields kFieldsAhead commands before it is written, its texts
        // kTextsAhead.
        constexpr int64_t kFieldsAhead = 16;
        constexpr int64_t kTextsAhead = 8;
        const QString Prefix = QStringLiteral("Command_");
        // Two names in turn, each raised by two in place right after the
        // command it named was written: a name is read in wide words, which
        // wait for a digit stored into it just before, so each is made a
        // command ahead.
        QString Names[2];
        SetNumberedName(Names[0], Prefix, Slot.First);
        SetNumberedName(Names[1], Prefix, Slot.First + 1);
        for (int64_t i = Slot.First; i < Slot.End; ++i) {
            if (i + kFieldsAhead < Slot.End) FCommands[size_t(i + kFieldsAhead)]->PrefetchFields();
            if (i + kTextsAhead < Slot.End) FCommands[size_t(i + kTextsAhead)]->PrefetchTexts();
            QString& Section = Names[(i - Slot.First) & 1];
            FCommands[size_t(i)]->WriteData(Slot.File, Section);
            IncrementNumberedName(Section, Prefix.size());
            IncrementNumberedName(Section, Prefix.size());
        }
    }

    void HelperRun() {
        std::unique_lock<std::mutex> Lock(FM);
        for (;;) {
            ++FHelpersWaiting;
            FRoomFreed.wait(Lock, [this] { return FStop || FError || AllClaimed() || Claimable(); });
            --FHelpersWaiting;
            if (FStop || FError || AllClaimed()) return;
            FormatClaimed(Lock);
        }
    }

    void StartHelpers() {
        const int64_t Cores = std::thread::hardware_concurrency();
        const int64_t Helpers = std::min<int64_t>(kMaxHelpers, Cores - 1);
        for (int64_t h = 0; h < Helpers; ++h) {
            try {
                FHelpers.emplace_back([this] { HelperRun(); });
            } catch (const std::system_error&) {
                // Fewer helpers, or none: the saving thread formats the rest.
                break;
            }
        }
    }

    void StopHelpers() {
        {
            const std::lock_guard<std::mutex> Lock(FM);
            FStop = true;
        }
        FRoomFreed.notify_all();
        for (std::thread& T : FHelpers) T.join();
        FHelpers.clear();
    }

    const std::vector<TCustomCommand*>& FCommands;
    TSectionItemDatei& FFile;
    // The commands known (Publish), and once Write began (Complete) all of
    // them; Held while Commands may grow beyond its room.
    int64_t FAvailable = 0;
    int64_t FCount = 0;
    bool FComplete = false;
    bool FHeld = false;
    // The parts being formatted in their slots.
    int FFormatting = 0;
    TPart FSlots[kPartsAhead];
    // Where the saving thread formats a part it takes over.
    TPart FSpare;
    std::mutex FM;
    // A part was formatted; the saving thread wrote one (room for another).
    std::condition_variable FPartDone;
    std::condition_variable FRoomFreed;
    // The next part to begin and its first command, the next part to write,
    // and the commands and bytes of the parts formatted.
    int64_t FNextClaim = 0;
    int64_t FNextCommand = 0;
    int64_t FNextAppend = 0;
    int64_t FCommandsMade = 0;
    int64_t FBytesMade = 0;
    // The time the parts formatted in time took (from their claim), for
    // Late.
    int64_t FFormatNanos = 0;
    int64_t FPartsMade = 0;
    bool FStop = false;
    std::exception_ptr FError;
    std::vector<std::thread> FHelpers;
    // Helpers waiting for a part to claim.
    int FHelpersWaiting = 0;
};

}  // namespace

// The commands are numbered without gaps: an entry of the enumeration that is
// deleted is left out, and the count written in front of them is that of the
// commands that are not. The enumeration is gone through once under the one
// access; the commands then written are those it met.
void TMehrSpurProjekt::WriteCommands() {
    TCommandListmanager& Manager = *FCommandListManager;
    TCommandsSearchStruct Search;
    Manager.InitCommandsAccess(Search, false);
    struct TRelease {
        TCommandListmanager& M;
        TCommandsSearchStruct& S;
        ~TRelease() { M.ReleaseCommandsAccess(S, false); }
    } Release{Manager, Search};

    // Each deleted mark is asked for kMarkAhead commands before it is read.
    constexpr uint64_t kMarkAhead = 16;
    // The helpers format the commands gathered every kPublishCommands.
    constexpr size_t kPublishCommands = 256;
    const int64_t Expected = Manager.CommandsCount(nullptr);
    std::vector<TCustomCommand*> Written;
    Written.reserve(size_t(std::max<int64_t>(Expected, 0) + 64));
    TCommandPartsWriter Parts(Written, FProjektDatei);
    Parts.Start(Expected);
    // The access has rebuilt the lists, which frees the commands marked
    // deleted: unless it could not, no mark is to be looked at (each one
    // read is a miss of the cache).
    const bool MayBeDeleted = Manager.CommandsMayBeMarkedDeleted();
    {
        TCommandsAhead Commands(Manager);
        for (int64_t Entries = 0; TCustomCommand* C = Commands.Next(); ++Entries) {
            if (TCustomCommand* Later = MayBeDeleted ? Commands.Ahead(kMarkAhead) : nullptr)
                Later->PrefetchDeletedMark();
            if (!MayBeDeleted || !C->CommandDeleted()) {
                if (Written.size() == Written.capacity()) Parts.Hold();
                Written.push_back(C);
                if (Written.size() % kPublishCommands == 0) Parts.Publish(int64_t(Written.size()));
                continue;
            }
            CommandListLog(QStringLiteral("Commands(") + QString::number(Entries) + QStringLiteral("): Deleted..."),
                           false);
        }
    }
    const int64_t Count = int64_t(Written.size());
    FProjektDatei.WriteInteger(cProjectGlobalsSection, QStringLiteral("CommandCount"), Count);
    Parts.Write([Count](int64_t First, int64_t End) {
        // The progress and the redraw check every few hundred commands: both
        // cost more than writing a command.
        for (int64_t i = First; i < End; ++i)
            if (i % cProgressStepCommands == 0 || i == Count - 1) {
                CallIfSet(WindowLayerServices().MacroProgress, Count - 1, i);
                GlobalRedrawWindowsIfDue();
            }
    });
}

void TMehrSpurProjekt::SaveProjectThumbnail(const QString& FileName) {
    const QFileInfo Info(FileName);
    const QString Folder = Info.absolutePath() + QStringLiteral("/ZEL thumbnails/");
    if (!QDir().mkpath(Folder)) return;
    CallIfSet(VisualOutputServices().MakeAScreenShot, Folder + Info.fileName() + QStringLiteral(".jpg"));
}

// ---------------------------------------------------------------------------
// Renaming and closing
// ---------------------------------------------------------------------------

bool TMehrSpurProjekt::RenameProjekt(const QString& NewProjektDateiName) {
    if (Services_GetIsLoading() || CallOr(TransportServices().IsMacroLoading, false) ||
        CallOr(TransportServices().IsSaving, false))
        return false;
    return DoRenameProjekt(NewProjektDateiName);
}

// The rename itself; a save that renames a backup file calls it while it runs.
bool TMehrSpurProjekt::DoRenameProjekt(const QString& NewProjektDateiName) {
    const QString OldName = ProjektDateiName();
    // A linked client gets its project from the server and keeps its name.
    if (CallOr(InstanceLinkServices().NETClientIsEnabled, false)) {
        CommandListLog(QStringLiteral("RenameProject[") + OldName + QStringLiteral("] to [") + NewProjektDateiName +
                           QStringLiteral("]: not renamed while the instance-link client is enabled"),
                       true);
        return false;
    }
    if (QFileInfo::exists(NewProjektDateiName) &&
        MessageBox(QStringLiteral("Overwrite file: ") + NewProjektDateiName + QStringLiteral(" ?"),
                   QStringLiteral("Project already exists!"), cMB_YESNO) != pmaYes)
        return false;
    // File names differ by letter case alone on Linux: such a name is a new
    // file, and a file of that name is another file.
    if (OldName != NewProjektDateiName && !CallOr(MainWindowServices().Rename_Sheet, true, this, NewProjektDateiName)) {
        MessageBox(QStringLiteral("Could not rename [") + OldName + QStringLiteral("] to [") + NewProjektDateiName +
                       QStringLiteral("]"),
                   QStringLiteral("Error renaming the project"), cMB_OK);
        return false;
    }
    DeselectAllCommands();
    FUndoManager->Reset();
    FUndoBaseIsSaved = !FileDirty();
    SetProjektDateiName(NewProjektDateiName);
    FContainsUnknownCommands = false;
    return true;
}

void TMehrSpurProjekt::DeselectAllCommands() {
    TCommandAccess Access(FCommandListManager.get(), true);
    if (!Access.Granted()) return;
    TCustomCommand* Last = nullptr;
    for (TCustomCommand* C = FCommandListManager->Commands(0, Last); C; C = FCommandListManager->Commands(1, Last))
        if (C->Selected()) C->SetSelected(false);
}

void TMehrSpurProjekt::CloseQuery(bool& CanClose) {
    if (!CanClose || !FileDirty() || ApplicationIsShuttingDown.load()) return;
    const bool Forced = CallOr(MainWindowServices().ForcedClose, false);
    int Answer = pmaYes;
    if (CallOr(MainWindowServices().MainWindowVisible, false) && !Forced) {
        Answer =
            CallOr(InstanceLinkServices().NETClientIsEnabled, false)
                ? int(pmaNo)
                : MessageBox(QStringLiteral("Do you want to save changes before closing?"),
                             QStringLiteral("[") + GetFileNameOnly(ProjektDateiName()) + QStringLiteral("] modified"),
                             cMB_YESNOCANCEL | cMB_ICONQUESTION);
    }
    if (Forced || Answer != pmaYes) {
        CanClose = Answer != pmaCancel;
        return;
    }
    // A failed save keeps the project open, so that nothing is lost; unless
    // the program was told to end (a termination signal): then the file
    // stays as it was and the program ends.
    CanClose = FMehrSpurControl && SaveProjekt(FMehrSpurControl);
    if (!CanClose && UnattendedUntilTheEnd()) {
        CommandListLog(QStringLiteral("Closing project: ") + ProjektDateiName() +
                           QStringLiteral("...changes not saved; the program ends as it was told to"),
                       true);
        CanClose = true;
    }
}

bool TImportOldDiaSchau::Import(TMehrSpurProjekt* /*Projekt*/, const QString& /*SourceFileName*/) { return false; }

bool TMehrSpurProjekt::ImportOldDiaSchau(const QString& SourceFileName) {
    if (Services_GetIsLoading() || CallOr(TransportServices().IsSaving, false)) return false;
    TImportOldDiaSchau Importer;
    return Importer.Import(this, SourceFileName);
}

// ---------------------------------------------------------------------------
// Binary command snapshots
// ---------------------------------------------------------------------------

namespace {
const QString cBinaryHeader = QStringLiteral("[ZEL Tarvix2 binary saved commands file 1.1]");
// Smallest record of a command (deleted flag, class ID, GUID) and of a GUID.
constexpr int64_t cMinCommandRecordBytes = 9;
constexpr int64_t cGUIDRecordBytes = 4;
}  // namespace

// The commands a snapshot of a mode holds, in the order they are written.
std::vector<TCustomCommand*> TMehrSpurProjekt::SnapshotCommands(int SaveMode) {
    TCommandListmanager& M = *FCommandListManager;
    std::vector<TCustomCommand*> Result;
    auto InProgress = [&] {
        for (int i = 0; i < M.CommandsInProgressCount(); ++i)
            if (TCustomCommand* C = M.CommandInProgress(i)) Result.push_back(C);
    };
    auto Selected = [&] {
        const int Count = M.SelectedCommandsCount();
        for (int i = 0; i < Count; ++i)
            if (TCustomCommand* C = M.GetSelectedCommands(i)) Result.push_back(C);
    };
    auto ActualOrOwner = [&] {
        if (TCustomCommand* C = M.ActualCommand() ? M.ActualCommand() : M.CommandsInProgressOwner())
            Result.push_back(C);
    };
    if (SaveMode == 0) {
        TCustomCommand* Last = nullptr;
        for (TCustomCommand* C = M.Commands(0, Last); C; C = M.Commands(1, Last))
            if (!C->CommandDeleted()) Result.push_back(C);
    } else if (SaveMode == 1) {
        if (M.CommandsInProgressCount() > 0)
            InProgress();
        else if (M.SelectedCommandsCount() > 0)
            Selected();
        else
            ActualOrOwner();
    } else if (SaveMode == 2) {
        if (M.CommandsInProgressCount() > 0 && M.SelectedCommandsCount() < M.CommandsInProgressCount())
            InProgress();
        else if (M.SelectedCommandsCount() > 0)
            Selected();
        else
            ActualOrOwner();
    }
    return Result;
}

int TMehrSpurProjekt::SaveProjectToBinaryFile_GetCommandsCount(int SaveMode) {
    TCommandAccess Access(FCommandListManager.get(), false);
    return Access.Granted() ? int(SnapshotCommands(SaveMode).size()) : 0;
}

void TMehrSpurProjekt::SaveProjectToBinaryFile(TQMXFileStream& Datei, bool SetDirty, int SaveMode,
                                               const QString& InfoStr) {
    TCommandListmanager& M = *FCommandListManager;
    TCommandAccess Access(&M, false);
    if (!Access.Granted()) return;
    const int64_t StartMS = GlobalGetTickCount();
    CommandListLog(QStringLiteral("Binary saving commands[") + InfoStr + QStringLiteral("]..."), true);
    if (SetDirty) SetFileDirty(true);
    if (SaveMode == 1 && M.SelectedCommandsCount() == 0 && !M.ActualCommand() && !M.CommandsInProgressOwner())
        SaveMode = 0;
    M.UpdateLists(false, false);
    const std::vector<TCustomCommand*> Commands = SnapshotCommands(SaveMode);

    Datei.WriteIndexString(cBinaryHeader);
    Datei.WriteInteger(SaveMode);
    Datei.WriteInt64(FProjektLength);
    Datei.WriteInt64(FProjectLastSaveDateTime);
    Datei.WriteInteger(int32_t(Commands.size()));
    for (TCustomCommand* C : Commands) {
        if (SaveMode == 2)
            Datei.WriteInteger(C->CommandGUID());
        else
            C->BinaryWriteCommand(Datei);
    }
    CommandListLog(QStringLiteral("Binary saving ") + QString::number(Commands.size()) + QStringLiteral(" commands[") +
                       InfoStr + QStringLiteral("]...OK) (in ") + ElapsedText(StartMS) + QStringLiteral(")"),
                   true);
}

void TMehrSpurProjekt::LoadProjectFromBinaryFile(TQMXFileStream& Datei, bool DoEnterLeaveCommandListAccessEtc,
                                                 const QString& InfoStr) {
    TCommandListmanager& M = *FCommandListManager;
    const int64_t StartMS = GlobalGetTickCount();
    if (DoEnterLeaveCommandListAccessEtc) CallIfSet(TransportServices().SetUpdateDevices, false);
    int64_t Length = FProjektLength;
    {
        TSuspendCommandUpdates Suspension(M);
        TCommandAccess Access(&M, true);
        FIsLoadingCommands = true;
        M.ClearCommandsInProgress(nullptr, true);
        if (DoEnterLeaveCommandListAccessEtc) {
            ExclusiveCommandAccessCounter_Change(true);
            SetBusyCursor(true);
        }
        SetFileDirty(true);
        try {
            // A damaged header changes nothing, the length included.
            if (Datei.ReadIndexString(cBinaryHeader)) {
                const int32_t SaveMode = Datei.ReadInteger();
                const int64_t StoredLength = Datei.ReadInt64();
                Datei.ReadInt64();
                int64_t Count = Datei.ReadInteger();
                const int64_t Fits =
                    (Datei.Size() - Datei.Position()) / (SaveMode == 2 ? cGUIDRecordBytes : cMinCommandRecordBytes);
                if (SaveMode < 0 || SaveMode > 2 || StoredLength < 0 || StoredLength > CommandPositionLimit ||
                    Count < 0 || Count > Fits) {
                    CommandListLog(QStringLiteral("Binary reading commands[") + InfoStr +
                                       QStringLiteral("] refused: damaged header (mode %1, length %2, %3 commands)")
                                           .arg(SaveMode)
                                           .arg(StoredLength)
                                           .arg(Count),
                                   true);
                    Count = 0;
                } else {
                    Length = StoredLength;
                }
                CommandListLog(QStringLiteral("Binary reading ") + QString::number(Count) +
                                   QStringLiteral(" commands[") + InfoStr + QStringLiteral("]..."),
                               true);
                int64_t Done = 0;
                if (SaveMode == 2) {
                    for (; Done < Count; ++Done)
                        if (TCustomCommand* C = M.FindCommandInGUIDList(Datei.ReadInteger())) C->DeleteCommand();
                } else if (Count > 0) {
                    if (SaveMode == 0) M.DeleteAllCommands(true);
                    // Records have no length of their own: after a refused
                    // record the rest of the file cannot be told apart.
                    for (; Done < Count; ++Done) {
                        bool Refused = false;
                        TCustomCommand::BinaryReadCommand(&M, Datei, &Refused);
                        if (Refused) {
                            CommandListLog(QStringLiteral("Binary reading commands[") + InfoStr +
                                               QStringLiteral("]: record %1 of %2 refused, the rest is skipped")
                                                   .arg(Done + 1)
                                                   .arg(Count),
                                           true);
                            break;
                        }
                        GlobalRedrawWindowsIfDue();
                    }
                }
                CommandListLog(QStringLiteral("Binary reading ") + QString::number(Done) +
                                   QStringLiteral(" commands[") + InfoStr + QStringLiteral("]...") +
                                   (Done == Count ? QStringLiteral("OK) (in ") : QStringLiteral("INCOMPLETE) (in ")) +
                                   QString::number(GlobalGetTickCount() - StartMS) + QStringLiteral("ms)"),
                               true);
            }
        } catch (const std::exception& E) {
            CommandListLogException(QStringLiteral(" TMehrSpurProjekt.LoadProjectFromBinaryFile(") + Datei.FileName() +
                                        QStringLiteral(") exception: "),
                                    E);
        }
        if (DoEnterLeaveCommandListAccessEtc) {
            SetBusyCursor(false);
            ExclusiveCommandAccessCounter_Change(false);
        }
    }
    M.SetNeeds(cmnUpdateMaxPositionInProjekt);
    SetProjektLength(Length);
    FIsLoadingCommands = false;
    if (DoEnterLeaveCommandListAccessEtc) CallIfSet(TransportServices().SetUpdateDevices, true);
}

// ---------------------------------------------------------------------------
// Undo glue
// ---------------------------------------------------------------------------

void TMehrSpurProjekt::InstallUndoEvents() {
    TUndo_Manager& U = *FUndoManager;
    U.OnGetCmdCount = [this](int Mode) { return SaveProjectToBinaryFile_GetCommandsCount(Mode); };
    U.OnSaveIt = [this](TUndo_Manager*, TQMXFileStream& Datei, bool SetDirty, bool SaveAsDeleted,
                        const QString& InfoStr) { UndoMerken(SetDirty, SaveAsDeleted, Datei, InfoStr); };
    U.OnRestoreItBegin = [this](TUndo_Manager*) { Undo_RestoreItBegin(); };
    U.OnRestoreIt = [this](TUndo_Manager*, TQMXFileStream& Datei, const QString& InfoStr) {
        if (FWithinUndoRestore) LoadProjectFromBinaryFile(Datei, false, InfoStr);
    };
    U.OnRestoreItEnd = [this](TUndo_Manager*) { Undo_RestoreItEnd(); };
    U.OnAction = [this](TUndo_Manager*) { ProjektChangedByUndo(); };
    FCommandListManager->OnUndoMerken = [this](const QString& Infos, bool IsBeforeAction, bool SetDirty,
                                               bool SaveAsDeleted) {
        FUndoManager->Merken(Infos, IsBeforeAction, SetDirty, SaveAsDeleted);
    };
}

void TMehrSpurProjekt::UndoMerken(bool SetDirty, bool SaveAsDeleted, TQMXFileStream& Datei, const QString& InfoStr) {
    SaveProjectToBinaryFile(Datei, SetDirty, SaveAsDeleted ? 2 : 1, InfoStr);
}

void TMehrSpurProjekt::Undo_RestoreItBegin() {
    if (FWithinUndoRestore) return;
    FWithinUndoRestore = true;
    TCommandListmanager& M = *FCommandListManager;
    FUndoRestoreCSAccessGranted = M.Enter_CS_CommandListManager(true, cInfiniteWaitingTime);
    if (!FUndoRestoreCSAccessGranted) return;
    if (TMehrSpurControlSelection* Control = M.SelectionControl()) Control->SetMehrSpurModusOnHold(false);
    FUndoRestore_mMultiselect = M.MultiSelect;
    M.MultiSelect = true;
    M.UnSelectAll(nullptr);
    M.UpdateLists(false, true);
    FUndoRestoreSuspension.emplace(M);
    CallIfSet(TransportServices().Reset_Actuals, false);
    CallIfSet(FileNotFoundServices().ClearFileNotFoundCanceledAll);
    ExclusiveCommandAccessCounter_Change(true);
    SetBusyCursor(true);
    // The snapshot names files as they were; nothing is searched meanwhile.
    FUndoRestoreSearchPathsDisabled =
        GlobalSearchPathManager && !CallOr(InstanceLinkServices().NETClientIsIdentified, false);
    if (FUndoRestoreSearchPathsDisabled) GlobalSearchPathManager->SetDisabled(true);
    SetFileDirty(true);
}

void TMehrSpurProjekt::Undo_RestoreItEnd() {
    if (!FWithinUndoRestore) return;
    TCommandListmanager& M = *FCommandListManager;
    if (FUndoRestoreCSAccessGranted) {
        if (FUndoRestoreSearchPathsDisabled && GlobalSearchPathManager) GlobalSearchPathManager->SetDisabled(false);
        FUndoRestoreSearchPathsDisabled = false;
        SetBusyCursor(false);
        CallIfSet(FileNotFoundServices().ClearFileNotFoundCanceledAll);
        ExclusiveCommandAccessCounter_Change(false);
        CallIfSet(TransportServices().Reset_Actuals, false);
        FUndoRestoreSuspension.reset();
        if (FUndoBaseIsSaved && !FUndoManager->MaxUndoReached() && FUndoManager->UndoCount() == 0) SetFileDirty(false);
        M.Leave_CS_CommandListManager(true);
        CallIfSet(TransportServices().AutoCreateAndEnableTracksForSelectedCommands);
        M.MultiSelect = FUndoRestore_mMultiselect;
        if (FMehrSpurControl) FMehrSpurControl->Invalidate_Tracks(true, true, nullptr, false);
    }
    FUndoRestoreCSAccessGranted = false;
    FWithinUndoRestore = false;
}

void TMehrSpurProjekt::ProjektChangedByUndo() {
    if (!FMehrSpurControl) return;
    CallIfSet(MainWindowServices().ProjektChanged_Action, this);
    FMehrSpurControl->AdjustScrollBar();
}
