/*
 * Defines the volume point and the base classes of the wave track's commands, finds the wave
 * reference a value command belongs to, and tells the stream readers which references need audio
 * near the play position. A value command looks its reference up by address and time and keeps the
 * answer until the manager's change tag moves. For the mixer, WaveCommands_UpdateMixerStreams
 * holds the command list lock while WaveCommands_UpdateStreams walks the addresses and hands the
 * references in reach to the readers, each with a function that evaluates the volume points of the
 * same address. Positions count units of 100 ns.
 */
#include "audio/Wave_Commands.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/AudioStream_Mix.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

const TClassRef TWaveSpurControl_ClassRef{"TWaveSpurControl", &TCustomSubTracksSpurControl_ClassRef};

namespace {

// A volume point may start up to this long behind the end of its reference.
constexpr int64_t cWaveReferenceTailTolerance = 100000;
// Commands further than this from the play position have no stream reader.
constexpr int64_t cWaveStreamWindow = 300000000;
// The file version from which volume points keep their volumes in the values.
constexpr double cWaveVolumesInValuesVersion = 6.0;

// Subtrack cells of the wave classes (the wave track assigns them again).
int WaveVolumeSubTrackNr = 2;

void LogWave(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("Global")); }

// One class object describes all volume points, so it holds nothing that belongs to a single
// command. A factor may go up to 100.0 with 1.0 as neutral, while SetVolumeL and SetVolumeR stop
// at unity, so a louder factor can be set only as a value.
class TWaveVolumeCommandClass : public TWaveFadeValuesCustomCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TWaveVolumeCommand"); }
    const TCustomCommandClass* ClassParent() const override { return &TWaveFadeValuesCustomCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override { return new TWaveVolumeCommand(AOwner); }
    const TCustomCommandClass& CommandClass() const override { return TWaveVolumeCommand::Class(); }
    const TCustomCommandClass* CompatibleParamsCommandClass() const override { return &CommandClass(); }
    int CommandClass_GUID() const override { return 3; }
    QString CommandName() const override { return QStringLiteral("Volume-point"); }
    bool PaintsOnFullTrackHeight() const override { return true; }
    // The cell number lives outside the class object because this method is const and the number
    // must stay writable through the pointer. A write through it moves the cell for the whole
    // class.
    int* pSubTrackNr() const override { return &WaveVolumeSubTrackNr; }
    bool CommandType_AlwaysStretchToNext() const override { return false; }
    bool CommandType_AlwaysFadeFromPrev() const override { return false; }
    int Num_Values() const override { return cAudioStreamVolumeValues; }
    float DefaultValue(int) const override { return 1.0f; }
    float MinValue(int) const override { return 0.0f; }
    float MaxValue(int) const override { return 100.0f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    bool UseAnfasserPerValue() const override { return true; }
};

// Without a mixer the answer is stereo, so a volume point still offers two values. The pointer is
// loaded once, so that the test and the call see the same mixer.
int MixerChannels() {
    TWaveMixer* M = TWaveMixer::GlobalWaveMixer.load();
    return M ? M->Channels() : 2;
}

}  // namespace

// --- class objects ---------------------------------------------------------------

const TCustomCommandClass* TWaveCommandClass::ClassParent() const { return &TCustomSubTrackFadeValuesCommand::Class(); }
// Wave classes that do not override this answer with the common base and not with their own class.
const TCustomCommandClass& TWaveCommandClass::MoveDauerAndStartZeitCommandClass() const {
    return TWaveCommand::Class();
}
const TCustomCommandClass* TWaveFadeValuesCustomCommandClass::ClassParent() const { return &TWaveCommand::Class(); }

// --- TWaveCommand ----------------------------------------------------------------

TWaveCommand::TWaveCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
    : TCustomSubTrackFadeValuesCommand(AOwner, AClass) {}

// The local static is made on the first call, so class objects in different files can refer to
// each other whatever the order in which globals are initialised. The other Class methods here
// work the same way.
const TCustomCommandClass& TWaveCommand::Class() {
    static const TWaveCommandClass Instance;
    return Instance;
}

// --- TWaveFadeValuesCustomCommand ------------------------------------------------------

TWaveFadeValuesCustomCommand::TWaveFadeValuesCustomCommand(TCustomCommandListmanager* AOwner,
                                                           const TCustomCommandClass& AClass)
    : TWaveCommand(AOwner, AClass) {}

const TCustomCommandClass& TWaveFadeValuesCustomCommand::Class() {
    static const TWaveFadeValuesCustomCommandClass Instance;
    return Instance;
}

// Takes the reference at or just before this command's start and then rejects it step by step: too
// late, ended too early, or a neighbour that also overlaps. FindWaveReference calls it with the
// command list lock held, which the list and command pointers used here need. A wave reference
// itself gets null.
TWaveReferenceCommand* TWaveFadeValuesCustomCommand::ReferenceAtAddress(int Address) {
    TCustomCommandListmanager* M = ParentCommandListManager();
    if (!M || dynamic_cast<TWaveReferenceCommand*>(this)) return nullptr;
    TCommandList* L = M->GetCommandList(TWaveReferenceCommand::Class(), Address, false);
    if (!L || L->CommandCount() == 0) return nullptr;
    const int64_t Start = GetMinPosition();
    const int64_t End = GetMaxPosition();
    int Index = L->IndexOfFirstCommandBehindPosition(Start, -1, -1);
    if (Index < 0) return nullptr;
    // The index can name a command that starts after Start. The one that may cover Start is then
    // its predecessor.
    if (TCustomCommand* C = L->GetCommand(Index); C && C->GetMinPosition() > Start) --Index;
    auto* Candidate = dynamic_cast<TWaveReferenceCommand*>(L->GetCommand(Index));
    if (!Candidate || Candidate == static_cast<TCustomCommand*>(this)) return nullptr;
    if (Candidate->GetMinPosition() > End) return nullptr;
    // With a reference ending at 50000000 (5 s), a command starting at 50100000 is still accepted
    // and one starting at 50100001 is not.
    if (Candidate->GetMaxPosition() + cWaveReferenceTailTolerance < Start) return nullptr;
    // A command that overlaps two references belongs to neither.
    if (TCustomCommand* Prev = L->GetCommand(Index - 1); Prev && Prev->GetMaxPosition() > Start) return nullptr;
    // Touching is no overlap: a command that ends at 20 s keeps its reference when the next one
    // starts at exactly 20 s, but loses it when that one starts at 19.9 s.
    if (TCustomCommand* Next = L->GetCommand(Index + 1); Next && Next->GetMinPosition() < End) return nullptr;
    return Candidate;
}

// Tries the addresses in order and stops at the first hit. It returns false with BaseCommand null
// when there is no hit, no manager, no lock or an exception. The last three are not cached, so the
// next call searches again, whereas a search that ran through without a hit is remembered.
bool TWaveFadeValuesCustomCommand::FindWaveReference(TWaveReferenceCommand*& BaseCommand, int SearchAddress,
                                                     bool AllowSearch, bool CheckForHasVisibleDataToDraw,
                                                     int AddressDiff, int ConnectionDiff, bool* FoundDirect) {
    BaseCommand = nullptr;
    const int Own = Address();
    const int MaxA = ClassType().MAXAddress();
    const bool OwnStart = SearchAddress < 0 || SearchAddress > MaxA;
    const int StartA = OwnStart ? Own : SearchAddress;
    auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
    // Only the plain question (own address, no search) is cached: an explicit
    // search address never finds the own address and must not leave that
    // answer for the plain question.
    const bool Cacheable = !AllowSearch && AddressDiff == 0 && OwnStart;
    // The stored pointer may name a command that has since been removed, so it counts only while
    // the manager's tag equals the one saved with it. A stored null is an answer too and saves the
    // search.
    if (Cacheable && Manager && FReferenceCacheValid.load() &&
        FReferenceLoadObjectCommand_ParentCommandListManager_LastChangeTag.load() == Manager->LastChangedTag()) {
        BaseCommand = FReferenceLoadObjectCommand.load();
        return BaseCommand != nullptr;
    }
    TCustomCommandListmanager* M = ParentCommandListManager();
    if (!M) return false;
    // The tag is read before the search. If the lists change while it runs, the older tag is
    // stored with the result and no longer matches, so the next call searches again.
    const int Tag = Manager ? Manager->LastChangedTag() : 0;
    if (!M->Enter_CS_CommandListManager(false, 1000)) return false;
    TWaveReferenceCommand* Hit = nullptr;
    try {
        // The lists are brought up to date only under exclusive access. Otherwise they are
        // searched as they stand.
        if (Manager && Manager->HasExclusiveCommandListAccess()) Manager->UpdateLists(false, false);
        // The addresses to try: the start, then StartA + AddressDiff, or
        // StartA-1, StartA+1, StartA-2, ... within the addresses.
        std::vector<int> Order{StartA};
        // With an AddressDiff at most two addresses are tried. The second can lie outside the
        // range, for example 6 + 3 = 9 with 7 as the highest, and the loop below skips it.
        if (AllowSearch && AddressDiff != 0) {
            if (StartA + AddressDiff != StartA) Order.push_back(StartA + AddressDiff);
        } else if (AllowSearch) {
            // Near addresses come first, and the lower of each pair before the higher: from
            // address 2 the order begins 2, 1, 3, 0, 4.
            for (int d = 1; d <= MaxA && int(Order.size()) < MaxA; ++d) {
                if (StartA - d >= 0 && int(Order.size()) < MaxA) Order.push_back(StartA - d);
                if (StartA + d <= MaxA && int(Order.size()) < MaxA) Order.push_back(StartA + d);
            }
        }
        for (size_t Attempt = 0; Attempt < Order.size(); ++Attempt) {
            const int A = Order[Attempt];
            if (A < 0 || A > MaxA) continue;
            // An explicit search address never finds the own address.
            if (!(A == Own && !OwnStart)) Hit = ReferenceAtAddress(A);
            if (Hit && CheckForHasVisibleDataToDraw) Hit = nullptr;
            // The first attempt writes FoundDirect even without a hit, as false. Later attempts
            // write it only for a hit at the connected address, so a hit elsewhere leaves the
            // first answer standing.
            if (FoundDirect &&
                (Attempt == 0 || (Hit && (A == Own + ConnectionDiff - AddressDiff || A == Own + ConnectionDiff))))
                *FoundDirect = Hit && Hit->Selected();
            if (Hit) break;
        }
    } catch (...) {
        // The lock must be given back on this path as well, or other users of the command lists
        // would stay shut out.
        M->Leave_CS_CommandListManager(false);
        LogWave(QStringLiteral("TWaveFadeValuesCustomCommand(Address[") + QString::number(Own) +
                QStringLiteral("]). exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
    M->Leave_CS_CommandListManager(false);
    if (Cacheable) {
        // The valid flag is stored last, so whoever first sees it set finds the pointer and the
        // tag already in place.
        FReferenceLoadObjectCommand.store(Hit);
        FReferenceLoadObjectCommand_ParentCommandListManager_LastChangeTag.store(Tag);
        FReferenceCacheValid.store(true);
    }
    BaseCommand = Hit;
    return Hit != nullptr;
}

bool TWaveFadeValuesCustomCommand::FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int SearchAddress,
                                                                  bool AllowSearch, bool CheckForHasVisibleDataToDraw,
                                                                  int& AddressDiff, int& ConnectionDiff,
                                                                  bool& FoundDirect) {
    TWaveReferenceCommand* Found = nullptr;
    const bool Result = FindWaveReference(Found, SearchAddress, AllowSearch, CheckForHasVisibleDataToDraw, AddressDiff,
                                          ConnectionDiff, &FoundDirect);
    // BaseCommand keeps its old value when nothing is found, whereas FindWaveReference clears its
    // own. AddressDiff and ConnectionDiff go on by value and come back unchanged.
    if (Result) BaseCommand = Found;
    return Result;
}

// --- TWaveVolumeCommand ------------------------------------------------------------------

TWaveVolumeCommand::TWaveVolumeCommand(TCustomCommandListmanager* AOwner)
    : TWaveFadeValuesCustomCommand(AOwner, Class()) {
    PopupMenuKind = pmkWaveVolumeCommand;
}

const TCustomCommandClass& TWaveVolumeCommand::Class() {
    static const TWaveVolumeCommandClass Instance;
    return Instance;
}

// The volume is clamped and then stored as a factor: 512 gives 0.5, and 2000 is held at 1024 and
// gives 1.0. SetValue runs even when Value equals the stored number. LoadData needs this, because
// a file with 1024 matches the initial FVolumeL and value 0 must still be set.
void TWaveVolumeCommand::SetVolumeL(int Value) {
    if (Value != FVolumeL) FVolumeL = std::clamp(Value, 0, WaveVolumeUnity);
    SetValue(0, float(FVolumeL) / float(WaveVolumeUnity));
}

void TWaveVolumeCommand::SetVolumeR(int Value) {
    if (Value != FVolumeR) FVolumeR = std::clamp(Value, 0, WaveVolumeUnity);
    SetValue(1, float(FVolumeR) / float(WaveVolumeUnity));
}

// The clamp keeps a mixer with many channels from asking for more values than a volume point has.
int TWaveVolumeCommand::Used_Num_Values() const { return std::clamp(MixerChannels(), 0, cAudioStreamVolumeValues); }

QString TWaveVolumeCommand::Used_Value_Names(int Index) const {
    TWaveMixer* M = TWaveMixer::GlobalWaveMixer.load();
    // The mixer is asked only about channels it has; other indexes, and the time without a mixer,
    // get the base's names.
    if (M && Index >= 0 && Index < M->Channels()) return M->ChannelDescription(Index, true);
    return TWaveFadeValuesCustomCommand::Used_Value_Names(Index);
}

QString TWaveVolumeCommand::GetModeDescription(TMehrSpurmodus, TGetModeDescriptionLevels) { return QString(); }

void TWaveVolumeCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TWaveFadeValuesCustomCommand::WriteData(F, S);
    F.WriteInteger(S, QStringLiteral("VolumeL"), FVolumeL);
    F.WriteInteger(S, QStringLiteral("VolumeR"), FVolumeR);
}

void TWaveVolumeCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TWaveFadeValuesCustomCommand::LoadData(F, S);
    // Older files kept the volumes apart from the values.
    if (F.Version_Merker < cWaveVolumesInValuesVersion) {
        const auto Read = [&](const char* Key) {
            const int64_t V = F.ReadInteger(S, QLatin1String(Key), WaveVolumeUnity);
            // Limits the number to the int range before the cast. Without this, 4294967296 would
            // wrap to 0 and mute the channel; now it becomes the largest int, which the setter
            // brings down to 1024.
            return int(std::clamp<int64_t>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        };
        SetVolumeL(Read("VolumeL"));
        SetVolumeR(Read("VolumeR"));
    }
}

// --- registration and the mixer's walk ------------------------------------------------------

void RegisterWaveCommandClasses() {
    // The two base classes are left out because their Create returns null, so no command could be
    // made from them.
    RegisterCommandClass(TWaveReferenceCommand::Class());
    RegisterCommandClass(TWaveVolumeCommand::Class());
}

// The caller must hold the command list lock, since raw pointers to lists and commands are used
// throughout the walk.
void WaveCommands_UpdateStreams(TCommandListmanager& Commands, TQMX_AudioStreamReaderManager& Readers, int64_t Centre,
                                int64_t Stamp, const std::atomic<bool>* Stop, int64_t MixingAt) {
    // With Centre at 600 s and MixingAt at 620 s the window runs from 570 s to 650 s. Taking the
    // minimum and maximum makes it work whichever of the two is ahead.
    const int64_t WindowStart = std::min(Centre, MixingAt) - cWaveStreamWindow;
    const int64_t WindowEnd = std::max(Centre, MixingAt) + cWaveStreamWindow;
    for (int Address = 0; Address <= WaveCommand_MAXAddress; ++Address) {
        // Tested once per address, so the address at hand is finished first. The remaining ones
        // get no call with this Stamp.
        if (Stop && Stop->load()) return;
        TCommandList* List = Commands.GetCommandList(TWaveReferenceCommand::Class(), Address, false);
        if (!List) continue;
        TCommandList* Volumes = Commands.GetCommandList(TWaveVolumeCommand::Class(), Address, false);
        TAudioVolumePointsFunc VolumePoints;
        if (Volumes) {
            // The list pointer is captured, not the points. The function therefore reads the list
            // as it is when called, and the list must still exist then. Without a volume list
            // VolumePoints stays empty.
            VolumePoints = [Volumes](int64_t Position, int Count, TAudioChannelValues& Values) {
                std::array<float, cAudioStreamVolumeValues> Defaults;
                Defaults.fill(1.0f);
                const int N = std::clamp(Count, 0, cAudioStreamVolumeValues);
                CalcFadeValueFor_CustomSubTrackSetValueCommandList(Volumes, Position, Values.data(), Defaults.data(), N,
                                                                   0, nullptr, nullptr, nullptr, -1);
            };
        }
        // The range is one command wider on either side, and the positions tested below decide.
        // First can be -1 and Last can pass the end, which the index check in the loop catches.
        const int First = List->IndexOfFirstCommandBehindPosition(WindowStart, 0, -1) - 1;
        const int Last = std::max(First, List->IndexOfFirstCommandBehindPosition(WindowEnd, 0, -1) + 1);
        for (int i = First; i <= Last; ++i) {
            if (i < 0 || i >= List->CommandCount()) continue;
            auto* W = dynamic_cast<TWaveReferenceCommand*>(List->GetCommand(i));
            if (!W) continue;
            TQMX_StreamingMediaDataObject* Media = W->StreamingMediaDataObject();
            // Media is tested before its members are used because a reference can be without one.
            // A reference that ends exactly at WindowStart or starts exactly at WindowEnd is not
            // wanted.
            bool Wanted = !W->CommandDeleted() && Media && !Media->SourceName().isEmpty() && Media->StreamAudio() &&
                          !Media->FUseLiveClock && !Media->FStart_TriggeredByCommand &&
                          W->GetMinPosition() < WindowEnd && W->GetMaxPosition() > WindowStart;
            if (Wanted) {
                const TQMX_MediaStreamInfos* Infos = Media->AudioSourceStreamInfos();
                Wanted = Infos && Infos->FAudioChannels >= 1;
            }
            // Unwanted commands are passed on as well, with Wanted false and perhaps a null Media.
            // Skipping them here would leave a reader that is no longer needed without its notice.
            Readers.AddOrForceUpdateStream(Wanted, astWave, Address, W->CommandGUID(), Media, VolumePoints, W->FadeIn(),
                                           W->FadeOut(), Stamp);
        }
    }
}

void WaveCommands_UpdateMixerStreams(TWaveMixer& Mixer, IWaveMixerStreamReaderManager& Manager, int64_t Stamp) {
    auto* Readers = dynamic_cast<TQMX_AudioStreamReaderManager*>(&Manager);
    TGlobalMediaManager* Media = GlobalMediaManager;
    TCommandListmanager* Commands = Media ? Media->CommandListManager() : nullptr;
    if (!Readers || !Commands) return;
    // Without the lock the whole pass is skipped, so none of the readers is updated with this
    // Stamp.
    if (!Commands->Enter_CS_CommandListManager(false, 1000)) {
        LogWave(QStringLiteral("Wave-track: the command lists were busy; the stream readers were not updated"));
        return;
    }
    try {
        // ApplicationFormClosed serves as the Stop flag, so the walk ends early once the program's
        // window is closed.
        WaveCommands_UpdateStreams(*Commands, *Readers, Media->PlayPosition(), Stamp, &ApplicationFormClosed,
                                   Mixer.StreamsMixingAt());
    } catch (...) {
        // Gives the lock back and passes the exception on, so that the caller still learns of the
        // failure.
        Commands->Leave_CS_CommandListManager(false);
        throw;
    }
    Commands->Leave_CS_CommandListManager(false);
}
