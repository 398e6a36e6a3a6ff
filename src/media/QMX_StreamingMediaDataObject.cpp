/*
 * Holds the settings of one media source on the timeline, such as source, stream choice,
 * positions, rate, volumes, channel mixing, loops and filters, and tells players and the owning
 * command when they change. Position, rate and source setters take the write lock on FAccessCS,
 * ignore an equal value, raise the change tag and then ask players to refresh. CopyDataFrom and
 * both loaders run between BeginUpdate and EndUpdate; the outermost EndUpdate can run
 * CheckForUpdate, which refreshes data through FMediaInformator or the assigned player. Methods
 * call each other with FAccessCS already held, so the lock must allow nesting on one thread,
 * including writing inside reading. Volumes and mixing factors are read and written atomically,
 * apart from that lock.
 */
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_Services.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/RendererServices.h"
#include "services/VideoServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
// One counter serves all objects in the process. UpdateLastChangedTAG increments it and stores the
// result, so two changes never share a tag, and a higher tag means a later change even across
// different objects.
std::atomic<int64_t> GlobalChangeCounter{0};

// The channel-mixing factors are changed by the main thread while player
// threads read them: one factor at a time, atomically.
float LoadMixerFactor(const TQMX_MixerFactorMatrix& M, int Index) {
    // The const_cast is there because atomic_ref needs a non-const float; the load itself writes
    // nothing. Relaxed order is enough since no factor is used to announce that another one is
    // ready.
    return std::atomic_ref<float>(const_cast<float&>(M.Factor[Index])).load(std::memory_order_relaxed);
}
void StoreMixerFactor(TQMX_MixerFactorMatrix& M, int Index, float Value) {
    std::atomic_ref<float>(M.Factor[Index]).store(Value, std::memory_order_relaxed);
}
// Copies factor by factor, so a matrix read during a change can hold some old and some new
// factors. Each single factor is still a whole value, and the result is plain memory that can be
// compared or written out.
TQMX_MixerFactorMatrix LoadMixerFactors(const TQMX_MixerFactorMatrix& M) {
    TQMX_MixerFactorMatrix Result;
    for (int i = 0; i < TQMX_MixerFactorMatrix::cChannels * TQMX_MixerFactorMatrix::cChannels; ++i)
        Result.Factor[i] = LoadMixerFactor(M, i);
    return Result;
}
// Counterpart of LoadMixerFactors. Value has to be a private copy, since its factors are read here
// without atomics.
void StoreMixerFactors(TQMX_MixerFactorMatrix& M, const TQMX_MixerFactorMatrix& Value) {
    for (int i = 0; i < TQMX_MixerFactorMatrix::cChannels * TQMX_MixerFactorMatrix::cChannels; ++i)
        StoreMixerFactor(M, i, Value.Factor[i]);
}
}  // namespace

// ---------------------------------------------------------------------------
// Matrix text form and stored capture choice
// ---------------------------------------------------------------------------

QString TQMX_MixerFactorMatrix::AsString() const {
    // The two leading numbers are the highest input and output index, not counts: 10 and 10 stand
    // for 11 by 11 factors. A semicolon follows the last factor too, so splitting the text gives
    // one empty part at the end.
    QString R = "10;10;";
    for (float F : Factor) R += FloatToStoredText(F) + ";";
    return R;
}

// Reads what AsString writes, and also smaller matrices. "1;1;a;b;c;d;" fills the factors (0,0),
// (0,1), (1,0) and (1,1) and leaves the others alone. When the result is false, the matrix has not
// been touched.
bool TQMX_MixerFactorMatrix::FromString(const QString& Text) {
    const QStringList P = Text.split(';');
    if (P.size() < 3) return false;
    bool Ok1 = false, Ok2 = false;
    int N = P[0].trimmed().toInt(&Ok1);
    int M = P[1].trimmed().toInt(&Ok2);
    if (!Ok1 || !Ok2 || N <= 0 || M <= 0) return false;
    // Limits the highest index to 10, which keeps the writes below inside the 11 rows and columns.
    N = std::min(N, 10);
    M = std::min(M, 10);
    // A text with valid sizes but no factors, such as "10;10;", is refused here; otherwise the
    // loop would set the whole matrix to zero and silence the object.
    if (P[2].trimmed().isEmpty() && P.size() == 3) return false;
    // Factors start at the third part and run through all outputs of one input before the next
    // input. With M = 10, factor (1,0) is part 2 + 11 = 13.
    int k = 2;
    for (int i = 0; i <= N; ++i)
        for (int o = 0; o <= M; ++o, ++k) {
            // A part that is missing or does not parse counts as 0.0, so a shortened text still
            // gives a defined value for every factor in its range.
            double V = 0.0;
            if (k < P.size() && !StoredTextToFloat(P[k].trimmed(), V)) V = 0.0;
            Factor[i * cChannels + o] = k < P.size() ? float(V) : 0.0f;
        }
    return true;
}

// Reset(true) chooses entry 0 with its default description, while Reset(false) leaves -1
// everywhere, meaning nothing chosen. The stream and media type index become -1 in both cases.
void TMediaFoundationStreamConfigurationStored::Reset(bool ToDefault) {
    ArrayIndex = StreamIndex = MediaTypeIndex = -1;
    Description.clear();
    if (ToDefault) {
        ArrayIndex = 0;
        Description = "Default configuration";
    }
}

// All three indices must match exactly; the description may differ in letter case.
bool TMediaFoundationStreamConfigurationStored::IsEqualTo(const TMediaFoundationStreamConfigurationStored& S) const {
    return ArrayIndex == S.ArrayIndex && StreamIndex == S.StreamIndex && MediaTypeIndex == S.MediaTypeIndex &&
           Description.compare(S.Description, Qt::CaseInsensitive) == 0;
}

// Turns the stored choice into a list position. A false result has two meanings: with an empty
// list neither Selected nor the stored choice changes, but with an index outside the list both
// fall back to entry 0.
bool TMediaFoundationStreamConfigurationStored::SetComboboxItemIndex(int Count, int& Selected) {
    if (Count <= 0) return false;
    if (ArrayIndex >= 0 && ArrayIndex < Count) {
        Selected = ArrayIndex;
        return true;
    }
    // The stored choice itself is replaced, not just the selection. With ArrayIndex 5 and Count 3,
    // the old stream index, media type index and description are lost, and the default
    // configuration takes their place.
    Reset(true);
    Selected = 0;
    return false;
}

// Leaves no device selected: index -1, no link, and a stream configuration without even the
// default entry.
void TMediaFoundationDevicesPropertiesStored::Reset() {
    uiDeviceIndex = -1;
    sSymbolicLink.clear();
    StreamConfig.Reset(false);
}

// The device index takes part in the comparison, so the same symbolic link stored under another
// index counts as different.
bool TMediaFoundationDevicesPropertiesStored::IsEqualTo(const TMediaFoundationDevicesPropertiesStored& S) const {
    return uiDeviceIndex == S.uiDeviceIndex && sSymbolicLink.compare(S.sSymbolicLink, Qt::CaseInsensitive) == 0 &&
           StreamConfig.IsEqualTo(S.StreamConfig);
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TQMX_StreamingMediaDataObject::TQMX_StreamingMediaDataObject() {
    // The informator has to exist before the manager learns of the object, because many methods do
    // nothing or return fallback values without one.
    InitializeData();
    if (Global_streamingMEDIAObjectsManager) Global_streamingMEDIAObjectsManager->AddExistingStreamingMediaObject(this);
}

TQMX_StreamingMediaDataObject::TQMX_StreamingMediaDataObject(TQMX_StreamingMediaDataObject* DataToCopy) {
    InitializeData();
    if (Global_streamingMEDIAObjectsManager) Global_streamingMEDIAObjectsManager->AddExistingStreamingMediaObject(this);
    // A null DataToCopy is allowed and leads CopyDataFrom into its reset branch. GraphUpdate is
    // false, so constructing a copy does not start a reading of the source.
    CopyDataFrom(DataToCopy, true, true, false);
}

// Runs once per object, from the constructors, and creates the informator that the destructor
// deletes. A second call would lose the first informator.
void TQMX_StreamingMediaDataObject::InitializeData() {
    FMediaInformator = new TQMX_MediaInformator(this, smstFileNameURL, QString(), -1);
    // Sets the diagonal to 1.0, so each input goes at full level to the output with the same
    // number. With 11 channels these are the elements 0, 12, 24 and so on up to 120.
    for (int i = 0; i < TQMX_MixerFactorMatrix::cChannels; ++i)
        FAudioChannelMixer_Factors.Factor[i * TQMX_MixerFactorMatrix::cChannels + i] = 1.0f;
    FMediaFoundation_VideoCaptureSettings.uiDeviceIndex = -1;
    FMediaFoundation_VideoCaptureSettings.StreamConfig = {};
    // Blend is a plain int because the hook fills it by reference. Without a hook it stays 0 and
    // the buffer lengths keep the values they already have.
    int Blend = 0;
    if (const auto& F = RendererServices().VideoMultibufferDefaults)
        F(FVideoMultibufferEnginge_BufferLengthTotal, FVideoMultibufferEnginge_BufferOffset, Blend);
    // The clamp keeps a default from outside the enum's range from being cast into it.
    FVideo_FrameBlendingTechnique = TQMX_FrameBlendingTechnique(std::clamp(Blend, 0, int(fbtNoBlend)));
}

TQMX_StreamingMediaDataObject::~TQMX_StreamingMediaDataObject() {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        try {
            // Has to run while FMediaInformator is alive, since the call asks it for the source
            // name and the chosen streams. Just the audio side is told here.
            ForceUpdateOfActivePlayers(true, false);
        } catch (const std::exception& E) {
            // An exception that left a destructor would end the program, so it is reported as a
            // hint text and the cleanup goes on.
            StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.Destroy exception: ") + E.what());
        }
        // The object owns its filter configurations. Pointers handed out by GetFilterConfiguration
        // or AddFilterConfiguration end here.
        for (auto* C : FFilterConfiguration) delete C;
        FFilterConfiguration.clear();
        if (Global_streamingMEDIAObjectsManager)
            Global_streamingMEDIAObjectsManager->RemoveExistingStreamingMediaObject(this);
        delete FMediaInformator;
        FMediaInformator = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------

bool TQMX_StreamingMediaDataObject::Lock() { return FAccessCS.Enter(cInfiniteWaitingTime); }
// Releases the shared access taken by Lock. Exclusive access is counted separately and must be
// given back with UnLockExclusive.
void TQMX_StreamingMediaDataObject::UnLock() { FAccessCS.Leave(); }
bool TQMX_StreamingMediaDataObject::LockExclusive() { return FAccessCS.EnterForWriting(cInfiniteWaitingTime); }
void TQMX_StreamingMediaDataObject::UnLockExclusive() { FAccessCS.LeaveFromWriting(); }

// The shared lock stays held after a true result until EndUpdate releases it. After a false result
// neither lock nor counter has changed, so EndUpdate must not be called.
bool TQMX_StreamingMediaDataObject::BeginUpdate() {
    const bool R = Lock();
    if (R) FWithinUpdateCount.fetch_add(1);
    return R;
}

// Returns true only when this was the outermost update, GraphUpdate was set and CheckForUpdate
// found a change. False therefore does not mean that something failed.
bool TQMX_StreamingMediaDataObject::EndUpdate(bool GraphUpdate) {
    bool R = false;
    // fetch_sub returns the count before the subtraction. With two nested updates the inner call
    // gets Now = 1 and skips the check, and the outer one gets 0 and may run it.
    const int32_t Now = FWithinUpdateCount.fetch_sub(1) - 1;
    try {
        if (GraphUpdate && Now == 0) R = CheckForUpdate();
    } catch (...) {
        // CheckForUpdate passes exceptions on, so the lock must be released on this path as well;
        // otherwise later writers would wait forever.
        UnLock();
        throw;
    }
    UnLock();
    return R;
}

// ---------------------------------------------------------------------------
// Change propagation
// ---------------------------------------------------------------------------

void TQMX_StreamingMediaDataObject::UpdateLastChangedTAG() { FLastChangedTAG.store(++GlobalChangeCounter); }

// Tells players about a change only when it can matter now: the object has a source, the project
// is not loading, and the play position lies within the object. Setters call it after storing
// their value, so it works with the new range.
void TQMX_StreamingMediaDataObject::ForceUpdateOfActivePlayers(bool Audio, bool Video) {
    // Objects with FUseLiveClock set are left out, as are internal ones and everything once the
    // main form has closed.
    if (ApplicationFormClosed || FIsInternalStreamingMediaObject || FUseLiveClock) return;
    if (!GlobalMediaManager || GlobalMediaManager->IsLoading()) return;
    if (!FMediaInformator || FMediaInformator->SourceName().isEmpty()) return;
    const int64_t P = GlobalMediaManager->PlayPosition();
    // Both ends belong to the range. With a start of 100 and an end of 200, a play position of 200
    // still counts as inside. Load and unload positions play no part.
    const bool Inside = FStartPos <= P && P <= FEndPos;
    if (!Inside) return;
    if (Audio && StreamAudio())
        if (auto* Mixer = GlobalMediaManager->GlobalWaveMixer()) Mixer->ForceStreamsUpdate(true);
    if (Video && StreamVideo()) CallIfSet(VideoServices().CheckVideos);
}

// Common path of the position setters. Pos and MS are references to a pair of members that must
// change together, because the text format stores the MS member and the binary format stores the
// other. Returns false when the value is unchanged or the lock was not obtained.
bool TQMX_StreamingMediaDataObject::SetPosition(int64_t& Pos, int64_t& MS, int64_t Value, bool Audio, bool Video) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || Pos == Value) return false;
    Pos = Value;
    // 10000 units make one millisecond, so positions count in steps of 100 ns. 15,000,000 becomes
    // 1500 ms; the division drops any part below a millisecond.
    MS = Value / 10000;
    UpdateLastChangedTAG();
    ForceUpdateOfActivePlayers(Audio, Video);
    return true;
}

void TQMX_StreamingMediaDataObject::SetStartPos(int64_t V) { SetPosition(FStartPos, FStartPosMS, V, true, true); }
void TQMX_StreamingMediaDataObject::SetEndPos(int64_t V) { SetPosition(FEndPos, FEndPosMS, V, true, true); }
// Load and unload times do not alter what is heard, so only the video side is asked to refresh.
void TQMX_StreamingMediaDataObject::SetLoadPos(int64_t V) { SetPosition(FLoadPos, FLoadPosMS, V, false, true); }
void TQMX_StreamingMediaDataObject::SetUnLoadPos(int64_t V) { SetPosition(FUnLoadPos, FUnLoadPosMS, V, false, true); }
// A negative offset is raised to 0 before the comparison, so setting -5 on an object that already
// has 0 changes nothing.
void TQMX_StreamingMediaDataObject::SetStartOffsetTime(int64_t V) {
    SetPosition(FStartOffsetTime, FStartOffsetTimeMS, std::max<int64_t>(V, 0), true, true);
}
// Not limited to positive values: 0 or less means that no end is set, and ReverseEnd and
// DurationPlaybackArea then use the stream's duration.
void TQMX_StreamingMediaDataObject::SetPlayToPos(int64_t V) { SetPosition(FPlayToPos, FPlayToPosMS, V, true, true); }
void TQMX_StreamingMediaDataObject::SetPlayFromPos(int64_t V) {
    SetPosition(FPlayFromPos, FPlayFromPosMS, std::max<int64_t>(V, 0), true, true);
}

// Negative rates play backwards. The magnitude is kept between 0.001 and 100, so 250 becomes 100,
// -0.0005 becomes -0.001 and 0 becomes 0.001. StreamPositionToObjectPosition divides by the rate
// and relies on it not being zero.
void TQMX_StreamingMediaDataObject::SetPlaybackRate(double V) {
    // NaN has to be caught first. It compares false with everything, so it would pass through the
    // clamp and then never equal the stored rate.
    if (std::isnan(V)) V = 1.0;
    V = V < 0 ? std::clamp(V, -100.0, -0.001) : std::clamp(V, 0.001, 100.0);
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || V == FPlaybackRate) return;
    FPlaybackRate = V;
    UpdateLastChangedTAG();
    ForceUpdateOfActivePlayers(true, true);
}

// Just stores the value. Unlike the setters above, it raises no change tag and notifies no player.
void TQMX_StreamingMediaDataObject::SetVideoAspectRatio(double V) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (W.OwnsLock()) FAspectRatio = V;
}

// Four wave players have a volume of their own, numbered 0 to 3. Another index reads as 0.0, and
// the setter ignores it.
double TQMX_StreamingMediaDataObject::GetAudioMasterVolumeForWavePlayerNr(int Index) const {
    return Index >= 0 && Index < 4 ? double(FAudioMasterVolumeForWavePlayerNr[Index].load()) : 0.0;
}

void TQMX_StreamingMediaDataObject::SetAudioMasterVolumeForWavePlayerNr(int Index, double Value) {
    if (Index >= 0 && Index < 4) FAudioMasterVolumeForWavePlayerNr[Index] = float(Value);
}

// In selects the row and Out the column: In = 2 and Out = 3 give element 2 * 11 + 3 = 25. The
// caller must keep both between 0 and cChannels - 1.
float TQMX_StreamingMediaDataObject::GetAudioChannelMixer_Factor(int In, int Out) const {
    return LoadMixerFactor(FAudioChannelMixer_Factors, In * TQMX_MixerFactorMatrix::cChannels + Out);
}

// Takes no object lock and raises no change tag; the atomic store alone makes the new factor
// visible to player threads.
void TQMX_StreamingMediaDataObject::SetAudioChannelMixer_Factor(int In, int Out, float Value) {
    StoreMixerFactor(FAudioChannelMixer_Factors, In * TQMX_MixerFactorMatrix::cChannels + Out, Value);
}

// Returns a copy, so the caller can keep working with it while the factors change.
TQMX_MixerFactorMatrix TQMX_StreamingMediaDataObject::AudioChannelMixer_Factors() const {
    return LoadMixerFactors(FAudioChannelMixer_Factors);
}

// Compares exact float values without a tolerance, so even a tiny volume change counts as a
// difference.
bool TQMX_StreamingMediaDataObject::SameWavePlayerVolumes(const TQMX_StreamingMediaDataObject& Other) const {
    for (int i = 0; i < 4; ++i)
        if (FAudioMasterVolumeForWavePlayerNr[i].load() != Other.FAudioMasterVolumeForWavePlayerNr[i].load())
            return false;
    return true;
}

bool TQMX_StreamingMediaDataObject::SameMixerFactors(const TQMX_StreamingMediaDataObject& Other) const {
    // Both sides are copied first because memcmp reads plain memory, not atomically. It compares
    // bit patterns, so 0.0 and -0.0 count as different factors.
    const TQMX_MixerFactorMatrix Mine = AudioChannelMixer_Factors();
    const TQMX_MixerFactorMatrix Theirs = Other.AudioChannelMixer_Factors();
    return std::memcmp(Mine.Factor, Theirs.Factor, sizeof(Mine.Factor)) == 0;
}

// Copies the four volumes one by one without raising the change tag or notifying players.
// TakeMixerFactors does the same for the mixing matrix.
void TQMX_StreamingMediaDataObject::TakeWavePlayerVolumes(const TQMX_StreamingMediaDataObject& Other) {
    for (int i = 0; i < 4; ++i)
        FAudioMasterVolumeForWavePlayerNr[i].store(Other.FAudioMasterVolumeForWavePlayerNr[i].load());
}

void TQMX_StreamingMediaDataObject::TakeMixerFactors(const TQMX_StreamingMediaDataObject& Other) {
    for (int in = 0; in < TQMX_MixerFactorMatrix::cChannels; ++in)
        for (int out = 0; out < TQMX_MixerFactorMatrix::cChannels; ++out)
            SetAudioChannelMixer_Factor(in, out, Other.GetAudioChannelMixer_Factor(in, out));
}

// The command pointer is what Force_CheckForUpdate_OwningsCommandsStreamingMediaData passes on.
// CopyDataFrom later takes over the currently assigned GUID from its source but not the owner, so
// the two GUIDs can come to differ.
void TQMX_StreamingMediaDataObject::SetOwningCommand(void* Command, int32_t GUID) {
    FOwningCommand = Command;
    FOwningCommand_CommandGUID = GUID;
    FCurrentlyAssigned_CommandGUID = GUID;
}

// The player pointer has its own mutex, so it can be set or read while another thread holds
// FAccessCS for a long time, as CheckForUpdate may do. The object does not own the player and
// never deletes it.
void TQMX_StreamingMediaDataObject::SetAssignedVideoPlayer(TQMX_streamingMEDIA_Player_BaseClass* Player) {
    std::lock_guard L(FAssignedVideoPlayerAccess_CS);
    FAssignedVideoPlayer = Player;
}

TQMX_streamingMEDIA_Player_BaseClass* TQMX_StreamingMediaDataObject::AssignedVideoPlayer() {
    std::lock_guard L(FAssignedVideoPlayerAccess_CS);
    return FAssignedVideoPlayer;
}

// ---------------------------------------------------------------------------
// Source
// ---------------------------------------------------------------------------

QString TQMX_StreamingMediaDataObject::SourceName() {
    // An empty string can mean that there is no source, but also that the lock or the informator
    // was not available.
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() && FMediaInformator ? FMediaInformator->SourceName() : QString();
}

TQMX_StreamingMediaSourceType TQMX_StreamingMediaDataObject::SourceType() const {
    return FMediaInformator ? FMediaInformator->SourceType() : smstFileNameURL;
}

int TQMX_StreamingMediaDataObject::SourceIndex() {
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() && FMediaInformator ? FMediaInformator->SourceIndex() : -1;
}

QString TQMX_StreamingMediaDataObject::SourceNameIdentStr() {
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() && FMediaInformator ? FMediaInformator->SourceNameIdentStr() : QString();
}

// -1 means that no audio stream is chosen; SetStreamAudio builds on this.
int TQMX_StreamingMediaDataObject::AudioSourceIndex() {
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() && FMediaInformator ? FMediaInformator->Preferred_AudioStreamIndex() : -1;
}

int TQMX_StreamingMediaDataObject::VideoSourceIndex() {
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() && FMediaInformator ? FMediaInformator->Preferred_VideoStreamIndex() : -1;
}

// Ignored only if the name is the same and the identification string calculated now equals the
// stored one. A file replaced under the same name therefore counts as a new source and is set
// again.
void TQMX_StreamingMediaDataObject::SetSourceName(const QString& Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator) return;
    // The name of a capture device is not a path, so it is kept as given. Other names are adjusted
    // first, and the comparison below works with the adjusted name.
    const QString N = SourceType() == smstCaptureDevice ? Value : AdjustSourceNameToLANClientPath(Value);
    // File names are case-sensitive: a name that differs only in letter case
    // names another file.
    if (FMediaInformator->SourceName() == N &&
        FMediaInformator->CalcSourceIDString(N) == FMediaInformator->SourceNameIdentStr())
        return;
    FMediaInformator->SetSourceName(N);
    // After clearing the name there is nothing to play, but the change tag is still raised below.
    if (!N.isEmpty()) ForceUpdateOfActivePlayers(true, true);
    UpdateLastChangedTAG();
}

// Switches between file and capture device and drops what does not fit the new kind. An unchanged
// type returns early and so keeps name, index and filters.
void TQMX_StreamingMediaDataObject::SetSourceType(TQMX_StreamingMediaSourceType Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator || Value == FMediaInformator->SourceType()) return;
    try {
        const QString Name = FMediaInformator->SourceName();
        if (Value == smstFileNameURL) {
            // Going to a file, the device index loses its meaning, and a name that is not an
            // existing file is probably that of a device, so it is cleared.
            FMediaInformator->SetSourceIndex(-1);
            if (!Name.isEmpty() && !GlobalFileExists(Name)) FMediaInformator->SetSourceName(QString());
        } else if (!Name.isEmpty() && GlobalFileExists(Name)) {
            // Going to a capture device, the name of an existing file cannot serve as a device
            // name. Any other name is kept.
            FMediaInformator->SetSourceName(QString());
        }
        FMediaInformator->SetSourceType(Value);
        UpdateLastChangedTAG();
        ForceUpdateOfActivePlayers(true, true);
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.SetSourceType exception: ") + E.what());
    }
    // The preferred filters belonged to the old kind of source, so they are reset even after a
    // caught exception. Loaders must therefore set the type before they read filter data.
    ResetData(false);
}

void TQMX_StreamingMediaDataObject::SetSourceIndex(int Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator || Value == FMediaInformator->SourceIndex()) return;
    FMediaInformator->SetSourceIndex(Value);
    UpdateLastChangedTAG();
    ForceUpdateOfActivePlayers(true, true);
}

// Changes only the audio choice, so the video side is not disturbed; SetVideoSourceIndex is its
// mirror image.
void TQMX_StreamingMediaDataObject::SetAudioSourceIndex(int Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator || Value == FMediaInformator->Preferred_AudioStreamIndex()) return;
    FMediaInformator->SetPreferred_AudioStreamIndex(Value);
    UpdateLastChangedTAG();
    ForceUpdateOfActivePlayers(true, false);
}

void TQMX_StreamingMediaDataObject::SetVideoSourceIndex(int Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator || Value == FMediaInformator->Preferred_VideoStreamIndex()) return;
    FMediaInformator->SetPreferred_VideoStreamIndex(Value);
    UpdateLastChangedTAG();
    ForceUpdateOfActivePlayers(false, true);
}

// Switching on keeps a stream that is already chosen. Switching off stores -1 and forgets the
// choice: from stream 2, off and on again ends at stream 0.
void TQMX_StreamingMediaDataObject::SetStreamAudio(bool Value) {
    if (!Value)
        SetAudioSourceIndex(-1);
    else if (AudioSourceIndex() < 0)
        SetAudioSourceIndex(0);
}

void TQMX_StreamingMediaDataObject::SetStreamVideo(bool Value) {
    if (!Value)
        SetVideoSourceIndex(-1);
    else if (VideoSourceIndex() < 0)
        SetVideoSourceIndex(0);
}

// Without lock or informator the shared empty infos object is returned instead of null, which lets
// DurationPlaybackArea read FDuration directly. The read lock covers the lookup, not the later use
// of the pointer.
TQMX_MediaStreamInfos* TQMX_StreamingMediaDataObject::AudioSourceStreamInfos() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FMediaInformator) return Global_EmptyMediaStreamInfos;
    return FMediaInformator->GetAudioStreamInfos(FMediaInformator->Preferred_AudioStreamIndex());
}

TQMX_MediaStreamInfos* TQMX_StreamingMediaDataObject::VideoSourceStreamInfos() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FMediaInformator) return Global_EmptyMediaStreamInfos;
    return FMediaInformator->GetVideoStreamInfos(FMediaInformator->Preferred_VideoStreamIndex());
}

TQMX_DShowFilterConfiguration* TQMX_StreamingMediaDataObject::CaptureDeviceConfig() {
    return FMediaInformator ? FMediaInformator->Preferred_Source() : nullptr;
}
// The crossbar is kept in the informator's splitter entry. LoadData reads the SMOD_Crossbar data
// of older projects into the same place.
TQMX_DShowFilterConfiguration* TQMX_StreamingMediaDataObject::CrossbarConfig() {
    return FMediaInformator ? FMediaInformator->Preferred_Splitter() : nullptr;
}
TQMX_DShowFilterConfiguration* TQMX_StreamingMediaDataObject::AdditionalVideoFilterConfig() {
    return FMediaInformator ? FMediaInformator->Preferred_Additional_VideoFilter() : nullptr;
}

// With ResetNames the source itself is cleared as well; otherwise just the filter choices are. It
// works directly on the informator, so no change tag is raised and no player notified. Positions
// and the FFilterConfiguration list stay as they are.
void TQMX_StreamingMediaDataObject::ResetData(bool ResetNames) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator) return;
    if (ResetNames) {
        FMediaInformator->SetSourceName(QString());
        FMediaInformator->SetSourceType(smstFileNameURL);
        FMediaInformator->SetSourceIndex(-1);
    }
    FMediaInformator->Reset_UsedFilters(true, true, true);
    FMediaInformator->Preferred_Source()->Reset();
    FMediaInformator->Preferred_Splitter()->Reset();
    FMediaInformator->Preferred_Codec_Video()->Reset();
    FMediaInformator->Preferred_Codec_Audio()->Reset();
}

// ---------------------------------------------------------------------------
// Filter configurations
// ---------------------------------------------------------------------------

int TQMX_StreamingMediaDataObject::FilterConfigurationCount() {
    TQMXReadAccessGuard R(FAccessCS);
    return R.OwnsLock() ? int(FFilterConfiguration.size()) : 0;
}

// Shrinking deletes entries from the end, and growing appends empty configurations. A negative
// value counts as 0. Pointers to deleted entries become invalid, while the entries that remain
// keep their address.
void TQMX_StreamingMediaDataObject::SetFilterConfigurationCount(int Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock()) return;
    const size_t N = size_t(std::max(Value, 0));
    if (N == FFilterConfiguration.size()) return;
    while (FFilterConfiguration.size() > N) {
        delete FFilterConfiguration.back();
        FFilterConfiguration.pop_back();
    }
    while (FFilterConfiguration.size() < N) FFilterConfiguration.push_back(new TQMX_DShowFilterConfiguration());
    UpdateLastChangedTAG();
}

// The configuration still belongs to this object. The pointer lasts until the entry is deleted by
// a smaller count, DeleteFilterConfiguration or the destructor. An index outside the list gives
// null.
TQMX_DShowFilterConfiguration* TQMX_StreamingMediaDataObject::GetFilterConfiguration(int Index) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || Index < 0 || Index >= int(FFilterConfiguration.size())) return nullptr;
    return FFilterConfiguration[size_t(Index)];
}

// Copies the contents of Reference, which may be null for an empty configuration. The returned
// pointer is for filling in the new entry; the object keeps ownership.
TQMX_DShowFilterConfiguration* TQMX_StreamingMediaDataObject::AddFilterConfiguration(
    const TQMX_DShowFilterConfiguration* Reference) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock()) return nullptr;
    auto* C = new TQMX_DShowFilterConfiguration();
    if (Reference) C->CopyDataFrom(Reference);
    FFilterConfiguration.push_back(C);
    UpdateLastChangedTAG();
    return C;
}

// Later entries move down by one: after deleting index 1 of three, the former index 2 is found at
// 1. A loop that deletes several entries should run from the end.
void TQMX_StreamingMediaDataObject::DeleteFilterConfiguration(int Index) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || Index < 0 || Index >= int(FFilterConfiguration.size())) return;
    delete FFilterConfiguration[size_t(Index)];
    FFilterConfiguration.erase(FFilterConfiguration.begin() + Index);
    UpdateLastChangedTAG();
}

// Order counts: the same configurations in another sequence are not equal. An entry that cannot be
// fetched also makes the result false.
bool TQMX_StreamingMediaDataObject::SameFilterConfiguration(TQMX_StreamingMediaDataObject* Other) {
    if (!Other) return false;
    if (Other == this) return true;
    const int N = FilterConfigurationCount();
    if (N != Other->FilterConfigurationCount()) return false;
    for (int i = 0; i < N; ++i) {
        auto* A = GetFilterConfiguration(i);
        auto* B = Other->GetFilterConfiguration(i);
        if (!A || !B || !A->SameDataAs(B)) return false;
    }
    return true;
}

// Copies contents into this object's own entries, so the two objects never share a configuration.
void TQMX_StreamingMediaDataObject::CopyFilterConfigurationFrom(TQMX_StreamingMediaDataObject* Other) {
    if (!Other || Other == this) return;
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock()) return;
    const int N = Other->FilterConfigurationCount();
    // Sizing the list first makes every index below N valid in the loop. The write lock is already
    // held here and is taken again inside the call.
    SetFilterConfigurationCount(N);
    for (int i = 0; i < N; ++i)
        if (auto* C = Other->GetFilterConfiguration(i)) FFilterConfiguration[size_t(i)]->CopyDataFrom(C);
}

// ---------------------------------------------------------------------------
// Copy and compare
// ---------------------------------------------------------------------------

bool TQMX_StreamingMediaDataObject::CopyDataFrom(TQMX_StreamingMediaDataObject* D, bool CopyAudio, bool CopyVideo,
                                                 bool GraphUpdate) {
    // Copies from D, or resets this object when D is null. Copying an object onto itself is
    // skipped and returns false.
    if (D == this) return false;
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock()) return false;
    if (!BeginUpdate()) return false;
    bool Result = false;
    try {
        if (D) {
            // D stays locked until its fields, filter list and informator have all been copied, so
            // the three parts belong together.
            if (const TQMX_StreamingMediaDataLock DLock(*D); DLock) {
                {
                    TQMXWriteAccessGuard W(FAccessCS);
                    if (W.OwnsLock()) {
                        // Fields are assigned directly instead of through the setters. That avoids
                        // a player refresh for each field, but each position must be copied
                        // together with its MS partner to keep the pairs equal.
                        FCurrentlyAssigned_CommandGUID = D->FCurrentlyAssigned_CommandGUID;
                        FLoadPos = D->FLoadPos, FLoadPosMS = D->FLoadPosMS;
                        FUnLoadPos = D->FUnLoadPos, FUnLoadPosMS = D->FUnLoadPosMS;
                        FStartPos = D->FStartPos, FStartPosMS = D->FStartPosMS;
                        FEndPos = D->FEndPos, FEndPosMS = D->FEndPosMS;
                        FStartOffsetTime = D->FStartOffsetTime, FStartOffsetTimeMS = D->FStartOffsetTimeMS;
                        FPlayToPos = D->FPlayToPos, FPlayToPosMS = D->FPlayToPosMS;
                        FPlayFromPos = D->FPlayFromPos, FPlayFromPosMS = D->FPlayFromPosMS;
                        FPlaybackRate = D->FPlaybackRate;
                        FVideoUseMediaFoundationEngine = D->FVideoUseMediaFoundationEngine;
                        FMediaFoundation_VideoCaptureSettings = D->FMediaFoundation_VideoCaptureSettings;
                        FVideoMultibufferEngine_UseProjectSettings = D->FVideoMultibufferEngine_UseProjectSettings;
                        FVideoMultibufferEnginge_ON = D->FVideoMultibufferEnginge_ON;
                        FVideoMultibufferEnginge_BufferLengthTotal = D->FVideoMultibufferEnginge_BufferLengthTotal;
                        FVideoMultibufferEnginge_BufferOffset = D->FVideoMultibufferEnginge_BufferOffset;
                        FVideo_FrameBlendingTechnique = D->FVideo_FrameBlendingTechnique;
                        FVideo_3DStereoTechnique = D->FVideo_3DStereoTechnique;
                        FUseLiveClock = D->FUseLiveClock;
                        FLoop_NumLoops = D->FLoop_NumLoops;
                        FLoop_DurationOffset = D->FLoop_DurationOffset;
                        FLoop_CrossfadeTime = D->FLoop_CrossfadeTime;
                        FStart_TriggeredByCommand = D->FStart_TriggeredByCommand;
                        FLiveStreamFadeInTime = D->FLiveStreamFadeInTime;
                        FLiveStreamFadeOutTime = D->FLiveStreamFadeOutTime;
                        FLiveStreamDelayTime = D->FLiveStreamDelayTime;
                        FLiveStreamShowInZELNET = D->FLiveStreamShowInZELNET;
                        // CopyAudio and CopyVideo limit just a few members here: aspect ratio for
                        // video, volumes and mixing factors for audio. Positions, loops, buffering
                        // and live stream times are copied in any case.
                        if (CopyVideo) FAspectRatio = D->FAspectRatio;
                        if (CopyAudio) {
                            FAudioMasterVolumeFactor.store(D->FAudioMasterVolumeFactor.load());
                            for (int i = 0; i < 4; ++i)
                                FAudioMasterVolumeForWavePlayerNr[i].store(
                                    D->FAudioMasterVolumeForWavePlayerNr[i].load());
                            StoreMixerFactors(FAudioChannelMixer_Factors, D->AudioChannelMixer_Factors());
                        }
                        FLastCopyDataFromFAILED = false;
                    } else {
                        // Records that the fields were not taken over because the write lock was
                        // not obtained. The return value does not show this.
                        FLastCopyDataFromFAILED = true;
                    }
                }
                // The filter list is copied whatever CopyAudio and CopyVideo say; the informator
                // gets both flags and GraphUpdate passed on.
                CopyFilterConfigurationFrom(D);
                if (FMediaInformator && D->FMediaInformator)
                    FMediaInformator->CopyDataFrom(D->FMediaInformator, CopyAudio, CopyVideo, GraphUpdate);
            }
        } else {
            TQMXWriteAccessGuard W(FAccessCS);
            if (W.OwnsLock()) {
                // Clearing the source first keeps the setters below quiet:
                // ForceUpdateOfActivePlayers returns at once when the source name is empty, so
                // players are not called for every value.
                ResetData(true);
                SetSourceType(smstFileNameURL);
                SetSourceName(QString());
                SetLoadPos(0);
                SetUnLoadPos(0);
                SetStartPos(0);
                SetEndPos(0);
                SetStartOffsetTime(0);
                SetPlayFromPos(0);
                SetPlayToPos(0);
                SetPlaybackRate(1.0);
                SetAudioSourceIndex(-1);
                SetVideoSourceIndex(-1);
                FVideoUseMediaFoundationEngine = false;
                FMediaFoundation_VideoCaptureSettings.uiDeviceIndex = -1;
                FMediaFoundation_VideoCaptureSettings.sSymbolicLink.clear();
                FVideoMultibufferEngine_UseProjectSettings = true;
                if (FMediaInformator) FMediaInformator->SetLastResult(0);
            }
        }
        UpdateLastChangedTAG();
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.CopyDataFrom exception: ") + E.what());
    }
    // Also reached after a caught exception, which keeps it paired with BeginUpdate. The result
    // tells whether a source check found a change, so with GraphUpdate false it is false even
    // after a full copy.
    Result = EndUpdate(GraphUpdate);
    return Result;
}

// Looks at the multibuffer settings alone, including BufferOffset and the blending technique.
bool TQMX_StreamingMediaDataObject::SameMultibufferDataAs(TQMX_StreamingMediaDataObject* O) {
    if (!O) return false;
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock()) return false;
    return FVideoMultibufferEngine_UseProjectSettings == O->FVideoMultibufferEngine_UseProjectSettings &&
           FVideoMultibufferEnginge_ON == O->FVideoMultibufferEnginge_ON &&
           FVideoMultibufferEnginge_BufferLengthTotal == O->FVideoMultibufferEnginge_BufferLengthTotal &&
           FVideoMultibufferEnginge_BufferOffset == O->FVideoMultibufferEnginge_BufferOffset &&
           FVideo_FrameBlendingTechnique == O->FVideo_FrameBlendingTechnique;
}

namespace {
// A capture device is described by the name of its filter, any other source by its source name.
QString SourceDescription(TQMX_StreamingMediaDataObject* D) {
    if (D->SourceType() == smstCaptureDevice && D->CaptureDeviceConfig())
        return D->CaptureDeviceConfig()->FFilterNameDescr;
    return D->SourceName();
}
}  // namespace

// ReloadOnly narrows the comparison by leaving out volumes, mixing, aspect ratio, blending,
// positions, rate and the filter list. CompareAudio and CompareVideo switch their own groups on or
// off. If either lock is not obtained, the objects count as different.
bool TQMX_StreamingMediaDataObject::SameDataAs(TQMX_StreamingMediaDataObject* O, bool ReloadOnly, bool CompareVideo,
                                               bool CompareAudio, bool CompareSourcIDs) {
    if (O == this) return true;
    if (!O) return false;
    const TQMX_StreamingMediaDataLock OLock(*O);
    if (!OLock) return false;
    bool Same = false;
    {
        TQMXReadAccessGuard R(FAccessCS);
        if (R.OwnsLock()) {
            // The lambda is called at once; each return false ends the comparison while both locks
            // are still held by the outer scopes.
            Same = [&] {
                if (!SameStreamingSourceName(SourceName(), O->SourceName())) return false;
                // The identification strings reveal a different file behind the same name. They
                // are compared on request only.
                if (CompareSourcIDs && SourceNameIdentStr().compare(O->SourceNameIdentStr(), Qt::CaseInsensitive) != 0)
                    return false;
                if (SourceDescription(this).compare(SourceDescription(O), Qt::CaseInsensitive) != 0 ||
                    SourceType() != O->SourceType() || FUseLiveClock != O->FUseLiveClock)
                    return false;
                if (CompareAudio) {
                    if (AudioSourceIndex() != O->AudioSourceIndex()) return false;
                    if (!ReloadOnly &&
                        (FAudioMasterVolumeFactor.load() != O->FAudioMasterVolumeFactor.load() ||
                         !SameWavePlayerVolumes(*O) ||
                         FAudioChannelMixer_NumInputs != O->FAudioChannelMixer_NumInputs ||
                         FAudioChannelMixer_Numoutputs != O->FAudioChannelMixer_Numoutputs || !SameMixerFactors(*O)))
                        return false;
                }
                if (CompareVideo) {
                    if (VideoSourceIndex() != O->VideoSourceIndex() ||
                        FVideoMultibufferEngine_UseProjectSettings != O->FVideoMultibufferEngine_UseProjectSettings ||
                        FVideoMultibufferEnginge_ON != O->FVideoMultibufferEnginge_ON ||
                        FVideoMultibufferEnginge_BufferLengthTotal != O->FVideoMultibufferEnginge_BufferLengthTotal ||
                        FVideo_3DStereoTechnique != O->FVideo_3DStereoTechnique ||
                        FVideoUseMediaFoundationEngine != O->FVideoUseMediaFoundationEngine ||
                        FMediaFoundation_VideoCaptureSettings.uiDeviceIndex !=
                            O->FMediaFoundation_VideoCaptureSettings.uiDeviceIndex ||
                        FMediaFoundation_VideoCaptureSettings.sSymbolicLink.compare(
                            O->FMediaFoundation_VideoCaptureSettings.sSymbolicLink, Qt::CaseInsensitive) != 0)
                        return false;
                    // Aspect ratios are calculated values, so a difference below 0.0001 is
                    // accepted: 1.77778 and 1.77780 count as equal, 1.33 and 1.78 do not.
                    if (!ReloadOnly && (std::fabs(FAspectRatio - O->FAspectRatio) >= 0.0001 ||
                                        FVideo_FrameBlendingTechnique != O->FVideo_FrameBlendingTechnique))
                        return false;
                }
                // Positions are compared in full 100 ns units, so a shift of less than a
                // millisecond already counts.
                if (!ReloadOnly && (FLoadPos != O->FLoadPos || FUnLoadPos != O->FUnLoadPos ||
                                    FStartPos != O->FStartPos || FEndPos != O->FEndPos ||
                                    FStartOffsetTime != O->FStartOffsetTime || FPlayFromPos != O->FPlayFromPos ||
                                    FPlayToPos != O->FPlayToPos || FPlaybackRate != O->FPlaybackRate))
                    return false;
                // Loop and live stream settings are compared even with ReloadOnly, unlike the
                // positions above.
                if (FLoop_NumLoops != O->FLoop_NumLoops || FLoop_DurationOffset != O->FLoop_DurationOffset ||
                    FLoop_CrossfadeTime != O->FLoop_CrossfadeTime ||
                    FStart_TriggeredByCommand != O->FStart_TriggeredByCommand ||
                    FLiveStreamFadeInTime != O->FLiveStreamFadeInTime ||
                    FLiveStreamFadeOutTime != O->FLiveStreamFadeOutTime ||
                    FLiveStreamDelayTime != O->FLiveStreamDelayTime ||
                    FLiveStreamShowInZELNET != O->FLiveStreamShowInZELNET)
                    return false;
                if (FMediaInformator && O->FMediaInformator &&
                    !FMediaInformator->SameDataAs(O->FMediaInformator, ReloadOnly, CompareVideo, CompareAudio))
                    return false;
                // The comparison of all filter configurations comes last, after every cheaper test
                // has passed.
                return ReloadOnly || SameFilterConfiguration(O);
            }();
        }
    }
    return Same;
}

// ---------------------------------------------------------------------------
// Source checks
// ---------------------------------------------------------------------------

bool TQMX_StreamingMediaDataObject::CheckForChangedSourceIDString() {
    // Calculates the identification string for the present source and compares it with the stored
    // one; a difference means that the source behind the name has changed. Letter case is ignored.
    // Without a name there is nothing to check, so the result is false.
    if (!FMediaInformator) return false;
    const QString N = FMediaInformator->SourceName();
    if (N.isEmpty()) return false;
    return FMediaInformator->CalcSourceIDString(N).compare(FMediaInformator->SourceNameIdentStr(),
                                                           Qt::CaseInsensitive) != 0;
}

// Compares exactly, including letter case. An object without a source name is reported as not up
// to date, the opposite of what the overload with NewIdent answers.
bool TQMX_StreamingMediaDataObject::SourceNameIdentStr_IsUpToDate() {
    if (!FMediaInformator || FMediaInformator->SourceName().isEmpty()) return false;
    return FMediaInformator->CalcSourceIDString(FMediaInformator->SourceName()) ==
           FMediaInformator->SourceNameIdentStr();
}

// Hands the calculated string back so that the caller need not calculate it again. Without a
// source name NewIdent is empty and the result is true, since nothing needs renewing.
bool TQMX_StreamingMediaDataObject::SourceNameIdentStr_IsUpToDate(QString& NewIdent) {
    NewIdent.clear();
    if (!FMediaInformator || FMediaInformator->SourceName().isEmpty()) return true;
    NewIdent = FMediaInformator->CalcSourceIDString(FMediaInformator->SourceName());
    return NewIdent == FMediaInformator->SourceNameIdentStr();
}

// Passes the owning command to the transport service. Without an owner, during shutdown, or when
// no service is installed the result is false.
bool TQMX_StreamingMediaDataObject::Force_CheckForUpdate_OwningsCommandsStreamingMediaData() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || ApplicationIsShuttingDown || !FOwningCommand) return false;
    return CallOr(TransportServices().ForceCheckOwningCommand, false, FOwningCommand);
}

// Brings the stream data up to date by one of two ways: a capture device that a player uses with
// its own data object is refreshed by that player, everything else by the informator. Returns true
// when the data changed.
bool TQMX_StreamingMediaDataObject::CheckForUpdate() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FMediaInformator) return false;
    // Nothing happens unless an update was requested or the source behind the name has changed, so
    // frequent calls do not read the streams each time.
    if (!FMediaInformator->NeedsUpdateData() && !CheckForChangedSourceIDString()) return false;
    bool Changed = false;
    std::unique_ptr<TQMX_MediaInformator> Temp;
    try {
        TQMXWriteAccessGuard W(FAccessCS);
        if (W.OwnsLock()) {
            TQMX_streamingMEDIA_Player_BaseClass* Player = nullptr;
            {
                // Only the pointer is fetched under the mutex. It is released before the player is
                // called, so the player can use AssignedVideoPlayer meanwhile without blocking.
                std::lock_guard L(FAssignedVideoPlayerAccess_CS);
                Player = FAssignedVideoPlayer;
            }
            // The test against the player's own object matters: if the player works directly on
            // this object, there is no second set of data to copy from.
            if (Player && SourceType() == smstCaptureDevice && Player->Own_StreamingMediaDataObject() != this) {
                Temp = std::make_unique<TQMX_MediaInformator>(nullptr, smstFileNameURL, QString(), -1);
                // Keeps the state before the player's update as a reference for the comparison
                // below.
                Temp->CopyDataFrom(FMediaInformator, true, true, false);
                Player->TriggerUpdateStreamingMediaDataObject();
                // The wait runs with this object's write lock held, so other threads that need the
                // object wait too. After a timeout nothing is copied and Changed stays false.
                if (Player->WaitForMediaDataUpdtodateEvent(30000)) {
                    const int A = FMediaInformator->Preferred_AudioStreamIndex();
                    const int V = FMediaInformator->Preferred_VideoStreamIndex();
                    // The informator is compared with its earlier state, only for the kinds of
                    // stream that are chosen. Mind the argument order: SameDataAs takes video
                    // before audio, CopyDataFrom audio before video.
                    if (!Temp->SameDataAs(FMediaInformator, true, V >= 0, A >= 0)) {
                        // GraphUpdate is false here; with true, the EndUpdate inside CopyDataFrom
                        // could call this method again.
                        CopyDataFrom(Player->Own_StreamingMediaDataObject(), A >= 0, V >= 0, false);
                        Changed = true;
                    }
                }
                Temp.reset();
            } else if (FMediaInformator->CheckUpdateData()) {
                Changed = true;
                const int Pref = FMediaInformator->Preferred_VideoStreamIndex();
                const int Count = FMediaInformator->VideoStreamCount();
                // Takes the aspect ratio from the chosen video stream, or from stream 0 if the
                // choice is -1 or beyond the count. A ratio of 0 or less is not used, so the
                // previous value stays.
                if (Pref >= 0 && Pref < Count) {
                    const double A = FMediaInformator->GetVideoStreamInfos(Pref)->FVideoAspectRatio;
                    if (A > 0) FAspectRatio = A;
                } else if (Count > 0) {
                    const double A = FMediaInformator->GetVideoStreamInfos(0)->FVideoAspectRatio;
                    if (A > 0) FAspectRatio = A;
                }
                // A player with its own data object does not see changes made here, so it is
                // handed this object to take them over.
                if (Player && Player->Own_StreamingMediaDataObject() != this) Player->ForcePlayerDataUpdate(this);
            }
        }
    } catch (...) {
        // Clearing the request before passing the exception on keeps a source that cannot be read
        // from being tried again at every check on account of that flag.
        FMediaInformator->ClearNeedsUpdateData();
        throw;
    }
    FMediaInformator->ClearNeedsUpdateData();
    // A reading that ran out of time is made again at the next look (the
    // loader's next load of the object, the status pass): on a busy machine
    // the source is there, only late.
    if (FMediaInformator->UpdateTimedOut()) FMediaInformator->SetNeedsUpdateData(true);
    // The owning command is told after the write lock from the block above has been released and
    // the request flag is settled, so it finds finished data.
    if (Changed) Force_CheckForUpdate_OwningsCommandsStreamingMediaData();
    return Changed;
}

// ---------------------------------------------------------------------------
// Positions and loops
// ---------------------------------------------------------------------------

int64_t TQMX_StreamingMediaDataObject::ReverseEnd() {
    // End of the range for backward playback: the set play-to position, or the video stream's
    // duration if none is set. The result can be 0 when the duration is unknown.
    return FPlayToPos > 0 ? FPlayToPos : VideoSourceStreamInfos()->FDuration;
}

// Converts a timeline position to a position in the source. With start 100, offset 10, play-from 5
// and rate 2, position 160 gives (160 - 100 - 10) * 2 + 5 = 105.
int64_t TQMX_StreamingMediaDataObject::ObjectPositionToStreamPosition(int64_t P) {
    const double R = std::fabs(FPlaybackRate);
    const int64_t A = int64_t(double(P - FStartPos - FStartOffsetTime) * R);
    if (FPlaybackRate >= 0) return A + FPlayFromPos;
    const int64_t E = ReverseEnd();
    // Backwards, the distance is measured from the end: with rate -2 and an end of 500, the same
    // position gives 500 - 105 = 395. Without a known end it is calculated as for forward
    // playback.
    return E > 0 ? E - (A + FPlayFromPos) : A + FPlayFromPos;
}

// Inverse of ObjectPositionToStreamPosition: 105 at rate 2 gives (105 - 5) / 2 + 100 + 10 = 160,
// and backwards 395 is first turned into 500 - 395 = 105. Both directions cut off fractions, so a
// round trip can be off slightly.
int64_t TQMX_StreamingMediaDataObject::StreamPositionToObjectPosition(int64_t S) {
    if (FPlaybackRate < 0) {
        const int64_t E = ReverseEnd();
        if (E > 0) S = E - S;
    }
    return int64_t(double(S - FPlayFromPos) / std::fabs(FPlaybackRate)) + FStartPos + FStartOffsetTime;
}

// Calculates the length of one loop pass and the crossfade that fits into it. Both outputs are set
// whatever the result is.
bool TQMX_StreamingMediaDataObject::CalcUsableLoopData(int64_t& Duration, int64_t& Crossfade) {
    int64_t D = 0;
    if (FMediaInformator) {
        if (FMediaInformator->VideoStreamCount() > 0) D = FMediaInformator->GetVideoStreamInfos(0)->FDuration;
        // The first audio stream supplies the duration only if there is no video stream or its
        // duration is below 1.
        if (D < 1 && FMediaInformator->AudioStreamCount() > 0) D = FMediaInformator->GetAudioStreamInfos(0)->FDuration;
    }
    if (D > 0) {
        // With a play range from 20 to 60 in a source of 100, the duration is 40; a range longer
        // than the source is cut to it. Without a usable end, a start of 20 leaves 80.
        if (FPlayFromPos < FPlayToPos) {
            D = std::min(D, FPlayToPos - FPlayFromPos);
        } else {
            // A start at or behind the end of the source is pulled back to D - 1, which leaves a
            // duration of 1 instead of 0 or a negative one.
            const int64_t F = FPlayFromPos >= D ? D - 1 : FPlayFromPos;
            D -= F;
        }
    }
    // The offset lengthens or shortens the pass and is applied even if no duration was found. A
    // large negative offset stops at 0.
    if (FLoop_DurationOffset != 0) D = std::max<int64_t>(0, D + FLoop_DurationOffset);
    Duration = D;
    if (FLoop_NumLoops == 0) {
        Crossfade = 0;
    } else {
        // The crossfade may take half the pass less 5,000,000 units, which is 500 ms. For a pass
        // of 10 s the limit is 4.5 s, so a wanted 6 s becomes 4.5 s. Passes of up to 1 s get no
        // crossfade.
        int64_t C = D / 2 - 5000000;
        C = std::min(C, FLoop_CrossfadeTime);
        Crossfade = std::max<int64_t>(C, 0);
    }
    // Tests against the configured crossfade time, not the shortened one. The comparison is
    // strict, so a duration of 0 is never usable together with a crossfade time of 0.
    return Duration > FLoop_CrossfadeTime;
}

int64_t TQMX_StreamingMediaDataObject::DurationPlaybackArea() {
    // The shorter of two lengths counts: the part chosen in the source and the object's length on
    // the timeline. A source part from 20 to 60 in an object 30 long gives 30.
    const int64_t P = FPlayToPos > 0 ? FPlayToPos : AudioSourceStreamInfos()->FDuration;
    return std::min(P - FPlayFromPos, FEndPos - FStartPos);
}

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

void TQMX_StreamingMediaDataObject::WriteData(TSectionItemDatei& F, const QString& S) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FMediaInformator) return;
    const QString Name = FMediaInformator->SourceName();
    // A file object without a name leaves no keys at all, and LoadData skips such a section in the
    // same way. A capture device is written even without a name.
    if (Name.isEmpty() && SourceType() == smstFileNameURL) return;
    F.WriteString(S, "SMOD_SourceFile", Name);
    F.WriteString(S, "SMOD_SourceIDString", FMediaInformator->SourceNameIdentStr());
    F.WriteInteger(S, "SMOD_SourceType", int(SourceType()));
    F.WriteInteger(S, "SMOD_SourceIndex", FMediaInformator->SourceIndex());
    // The text format stores positions in whole milliseconds, so a position of 15,009,999 is read
    // back as 15,000,000. Load, unload and end positions are not written here.
    F.WriteInteger(S, "SMOD_StartPosMS", FStartPosMS);
    F.WriteInteger(S, "SMOD_StartOffsetTimeMS", FStartOffsetTimeMS);
    F.WriteInteger(S, "SMOD_PlayToPosMS", FPlayToPosMS);
    F.WriteInteger(S, "SMOD_PlayFromPosMS", FPlayFromPosMS);
    F.WriteFloat(S, "SMOD_PlaybackRate", FPlaybackRate);
    F.WriteFloat(S, "SMOD_VideoAspectRatio", FAspectRatio);
    F.WriteFloat(S, "SMOD_AudioMasterVolumeFactor", FAudioMasterVolumeFactor);
    for (int i = 0; i < 4; ++i)
        F.WriteFloat(S, "SMOD_AudioMasterVolumeForWavePlayerNr_" + QString::number(i),
                     FAudioMasterVolumeForWavePlayerNr[i]);
    F.WriteString(S, "SMOD_AudioChannelMixer_Factors", AudioChannelMixer_Factors().AsString());
    // Some keys are named differently from their members, here and at SMOD_UseOwnClock. LoadData
    // uses the same keys, so one cannot be renamed without the other, or stored projects lose the
    // setting.
    F.WriteBoolean(S, "SMOD_VMBE_UseGlobalSettings", FVideoMultibufferEngine_UseProjectSettings);
    F.WriteBoolean(S, "SMOD_VMBE_ON", FVideoMultibufferEnginge_ON);
    F.WriteInteger(S, "SMOD_VMBE_BufferLengthTotal", FVideoMultibufferEnginge_BufferLengthTotal);
    F.WriteInteger(S, "SMOD_VMBE_FrameBlendingTechnique", int(FVideo_FrameBlendingTechnique));
    F.WriteInteger(S, "SMOD_Video_3DStereoTechnique", int(FVideo_3DStereoTechnique));
    F.WriteBoolean(S, "SMOD_UseOwnClock", FUseLiveClock);
    F.WriteInteger(S, "SMOD_Loop_DurationOffset", FLoop_DurationOffset);
    F.WriteInteger(S, "SMOD_Loop_CrossfadeTime", FLoop_CrossfadeTime);
    F.WriteBoolean(S, "Start_TriggeredByCommand", FStart_TriggeredByCommand);
    F.WriteInteger(S, "Loop_NumLoops", FLoop_NumLoops);
    F.WriteInteger(S, "LiveStreamFadeInTime", FLiveStreamFadeInTime);
    F.WriteInteger(S, "LiveStreamFadeOutTime", FLiveStreamFadeOutTime);
    F.WriteInteger(S, "LiveStreamDelayTime", FLiveStreamDelayTime);
    F.WriteBoolean(S, "LiveStreamShowInZELNET", FLiveStreamShowInZELNET);
    FMediaInformator->WriteData(F, S);
    // The count must match the numbered entries that follow, because LoadData sizes its list from
    // it before reading them.
    F.WriteInteger(S, "SMOD_NumFilterConfigs", int64_t(FFilterConfiguration.size()));
    for (size_t i = 0; i < FFilterConfiguration.size(); ++i)
        FFilterConfiguration[i]->WriteData(F, S, QString::number(i), false);
    const auto& C = FMediaFoundation_VideoCaptureSettings;
    F.WriteBoolean(S, "SMOD_VideoUseMediaFoundationEngine", FVideoUseMediaFoundationEngine);
    F.WriteInteger(S, "SMOD_MF_VideoCaptureDev_DeviceIndex", C.uiDeviceIndex);
    F.WriteString(S, "SMOD_MF_VideoCaptureDev_SymbolicLink", C.sSymbolicLink);
    F.WriteInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_ArrayIndex", C.StreamConfig.ArrayIndex);
    F.WriteInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_StreamIndex", C.StreamConfig.StreamIndex);
    F.WriteInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_MediaTypeIndex", C.StreamConfig.MediaTypeIndex);
    F.WriteString(S, "SMOD_MF_VideoCaptureDev_StreamConfig_Description", C.StreamConfig.Description);
}

// For many values the present one serves as the default, so a missing key leaves that setting
// alone. Setters are used where limits or side effects matter; the other members are assigned
// directly.
void TQMX_StreamingMediaDataObject::LoadData(TSectionItemDatei& F, const QString& S, bool AllowSearching) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator) return;
    if (!BeginUpdate()) return;
    try {
        const QString Name = F.ReadString(S, "SMOD_SourceFile", QString());
        SetSourceIndex(int(F.ReadInteger(S, "SMOD_SourceIndex", SourceIndex())));
        const int64_t T = F.ReadInteger(S, "SMOD_SourceType", int(SourceType()));
        // No name together with type 0 is what a section without a stored object looks like.
        // Everything after the source index then keeps its value.
        if (!(Name.isEmpty() && T == 0)) {
            FMediaInformator->FAllowSearchSourceNameNextTime = AllowSearching;
            // Stores name and identification string together as saved. Through SetSourceName the
            // string could not be handed over, and CheckForUpdate needs the saved one to notice
            // that the file has changed since.
            FMediaInformator->StoreSourceNameDirect(Name, F.ReadString(S, "SMOD_SourceIDString", QString()));
            // Only 1 selects a capture device; any other number is treated as a file.
            SetSourceType(T == 1 ? smstCaptureDevice : smstFileNameURL);
            // Set a second time because SetSourceType puts the index back to -1 when it switches
            // to a file.
            SetSourceIndex(int(F.ReadInteger(S, "SMOD_SourceIndex", SourceIndex())));
            SetStartPosMS(F.ReadInteger(S, "SMOD_StartPosMS", FStartPosMS));
            SetStartOffsetTimeMS(F.ReadInteger(S, "SMOD_StartOffsetTimeMS", FStartOffsetTimeMS));
            SetPlayToPosMS(F.ReadInteger(S, "SMOD_PlayToPosMS", FPlayToPosMS));
            SetPlayFromPosMS(F.ReadInteger(S, "SMOD_PlayFromPosMS", FPlayFromPosMS));
            SetPlaybackRate(F.ReadFloat(S, "SMOD_PlaybackRate", FPlaybackRate));
            SetVideoAspectRatio(F.ReadFloat(S, "SMOD_VideoAspectRatio", FAspectRatio));
            SetAudioMasterVolumeFactor(F.ReadFloat(S, "SMOD_AudioMasterVolumeFactor", FAudioMasterVolumeFactor));
            for (int i = 0; i < 4; ++i)
                FAudioMasterVolumeForWavePlayerNr[i] =
                    float(F.ReadFloat(S, "SMOD_AudioMasterVolumeForWavePlayerNr_" + QString::number(i),
                                      FAudioMasterVolumeForWavePlayerNr[i]));
            if (F.Version_Merker < 5.15) {
                // Older files: one key per factor. Counts beyond the matrix
                // (or missing counts) read nothing outside it.
                const int N = int(std::clamp<int64_t>(F.ReadInteger(S, "SMOD_AudioChannelMixer_InputCount", 0), 0, 11));
                const int M =
                    int(std::clamp<int64_t>(F.ReadInteger(S, "SMOD_AudioChannelMixer_OutputCount", 0), 0, 11));
                for (int i = 0; i < N; ++i)
                    for (int o = 0; o < M; ++o) {
                        // The input number comes first in the key, so input 0 to output 1 is read
                        // from SMOD_AudioChannelMixer_Factor_0_1. A missing key keeps the present
                        // factor.
                        const QString K = QString("SMOD_AudioChannelMixer_Factor_%1_%2").arg(i).arg(o);
                        SetAudioChannelMixer_Factor(i, o, float(F.ReadFloat(S, K, GetAudioChannelMixer_Factor(i, o))));
                    }
            }
            // Parsing works on a copy, since FromString writes without atomics while players may
            // be reading. If the key is missing, the matrix's own text is the default, so factors
            // read from the older keys above survive.
            TQMX_MixerFactorMatrix Factors = AudioChannelMixer_Factors();
            Factors.FromString(F.ReadString(S, "SMOD_AudioChannelMixer_Factors", Factors.AsString()));
            StoreMixerFactors(FAudioChannelMixer_Factors, Factors);
            FVideoMultibufferEngine_UseProjectSettings =
                F.ReadBoolean(S, "SMOD_VMBE_UseGlobalSettings", FVideoMultibufferEngine_UseProjectSettings);
            FVideoMultibufferEnginge_ON = F.ReadBoolean(S, "SMOD_VMBE_ON", FVideoMultibufferEnginge_ON);
            FVideoMultibufferEnginge_BufferLengthTotal =
                F.ReadInteger(S, "SMOD_VMBE_BufferLengthTotal", FVideoMultibufferEnginge_BufferLengthTotal);
            // Limits the stored number to the enum's range before the cast; a number above it
            // becomes fbtNoBlend. The stereo technique is treated likewise.
            FVideo_FrameBlendingTechnique = TQMX_FrameBlendingTechnique(std::clamp<int64_t>(
                F.ReadInteger(S, "SMOD_VMBE_FrameBlendingTechnique", FVideo_FrameBlendingTechnique), 0, fbtNoBlend));
            FVideo_3DStereoTechnique = TQMX_3DStereoTechnique(std::clamp<int64_t>(
                F.ReadInteger(S, "SMOD_Video_3DStereoTechnique", FVideo_3DStereoTechnique), 0, s3DTopBottom));
            FUseLiveClock = F.ReadBoolean(S, "SMOD_UseOwnClock", FUseLiveClock);
            FLoop_DurationOffset = F.ReadInteger(S, "SMOD_Loop_DurationOffset", FLoop_DurationOffset);
            FLoop_CrossfadeTime = F.ReadInteger(S, "SMOD_Loop_CrossfadeTime", FLoop_CrossfadeTime);
            FStart_TriggeredByCommand = F.ReadBoolean(S, "Start_TriggeredByCommand", FStart_TriggeredByCommand);
            FLoop_NumLoops = int32_t(F.ReadInteger(S, "Loop_NumLoops", FLoop_NumLoops));
            FLiveStreamFadeInTime = F.ReadInteger(S, "LiveStreamFadeInTime", FLiveStreamFadeInTime);
            FLiveStreamFadeOutTime = F.ReadInteger(S, "LiveStreamFadeOutTime", FLiveStreamFadeOutTime);
            FLiveStreamDelayTime = F.ReadInteger(S, "LiveStreamDelayTime", FLiveStreamDelayTime);
            FLiveStreamShowInZELNET = F.ReadBoolean(S, "LiveStreamShowInZELNET", FLiveStreamShowInZELNET);
            // Must come after SetSourceType, whose reset would otherwise wipe the filter choices
            // read here.
            FMediaInformator->LoadData(F, S);
            // Older projects keep the capture device and crossbar under prefixes of their own.
            // They are read after the informator's data and go into the same two filter entries.
            if (F.Version_Merker < 4.401) {
                FMediaInformator->Preferred_Source()->LoadData(F, S, "SMOD_CaptureDevice");
                FMediaInformator->Preferred_Splitter()->LoadData(F, S, "SMOD_Crossbar");
            }
            // A missing count gives 0 and empties the list, so configurations from before the load
            // do not remain.
            SetFilterConfigurationCount(int(F.ReadInteger(S, "SMOD_NumFilterConfigs", 0)));
            for (size_t i = 0; i < FFilterConfiguration.size(); ++i)
                FFilterConfiguration[i]->LoadData(F, S, QString::number(i), false);
            FVideoUseMediaFoundationEngine =
                F.ReadBoolean(S, "SMOD_VideoUseMediaFoundationEngine", FVideoUseMediaFoundationEngine);
            auto& C = FMediaFoundation_VideoCaptureSettings;
            // Here the defaults are -1 and empty instead of the present values, so a project
            // without these keys ends with no device chosen.
            C.uiDeviceIndex = int32_t(F.ReadInteger(S, "SMOD_MF_VideoCaptureDev_DeviceIndex", -1));
            C.sSymbolicLink = F.ReadString(S, "SMOD_MF_VideoCaptureDev_SymbolicLink", QString());
            C.StreamConfig.ArrayIndex =
                int32_t(F.ReadInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_ArrayIndex", -1));
            C.StreamConfig.StreamIndex =
                int32_t(F.ReadInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_StreamIndex", -1));
            C.StreamConfig.MediaTypeIndex =
                int32_t(F.ReadInteger(S, "SMOD_MF_VideoCaptureDev_StreamConfig_MediaTypeIndex", -1));
            C.StreamConfig.Description = F.ReadString(S, "SMOD_MF_VideoCaptureDev_StreamConfig_Description", QString());
            // Done last because SetSourceType may have cleared the name stored above. This call
            // also applies the path adjustment, and does nothing if name and identification string
            // already fit.
            SetSourceName(Name);
        }
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.LoadData exception: ") + E.what());
    }
    // AllowSearching applies to this load alone. The flag is set back even after an exception,
    // before the update ends.
    FMediaInformator->FAllowSearchSourceNameNextTime = true;
    // With true, the outermost EndUpdate checks the source straight away, so stream data is
    // current when loading returns.
    EndUpdate(true);
}

// The binary form has no keys: the order and width of the values are the format. Every change here
// needs the same change at the same place in BinaryReadData. Positions keep their full resolution,
// and FEndPos is not part of it.
void TQMX_StreamingMediaDataObject::BinaryWriteData(TQMXFileStream& F) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || !FMediaInformator) return;
    F.WriteInteger(int32_t(SourceType()));
    F.WriteInteger(FMediaInformator->SourceIndex());
    F.WriteInt64(FLoadPos);
    F.WriteInt64(FUnLoadPos);
    F.WriteInt64(FStartPos);
    F.WriteInt64(FStartOffsetTime);
    F.WriteInt64(FPlayToPos);
    F.WriteInt64(FPlayFromPos);
    F.WriteFloat(FPlaybackRate);
    F.WriteFloat(FAudioMasterVolumeFactor);
    for (float V : FAudioMasterVolumeForWavePlayerNr) F.WriteFloat(V);
    // Copied first so that the buffer is written from memory that no other thread changes. The 484
    // bytes are 11 * 11 factors of 4 bytes each.
    const TQMX_MixerFactorMatrix Factors = AudioChannelMixer_Factors();
    F.WriteBuffer(Factors.Factor, 484);
    F.WriteFloat(FAspectRatio);
    F.WriteBoolean(FVideoMultibufferEngine_UseProjectSettings);
    F.WriteBoolean(FVideoMultibufferEnginge_ON);
    // Length and offset of the buffer are stored in 32 bits here, while the text form writes the
    // length as a wider integer.
    F.WriteInteger(int32_t(FVideoMultibufferEnginge_BufferLengthTotal));
    F.WriteInteger(int32_t(FVideoMultibufferEnginge_BufferOffset));
    F.WriteInteger(int32_t(FVideo_FrameBlendingTechnique));
    F.WriteInteger(int32_t(FVideo_3DStereoTechnique));
    F.WriteBoolean(FUseLiveClock);
    F.WriteInteger(FLoop_NumLoops);
    F.WriteInt64(FLoop_DurationOffset);
    F.WriteInt64(FLoop_CrossfadeTime);
    F.WriteBoolean(FStart_TriggeredByCommand);
    F.WriteInt64(FLiveStreamFadeInTime);
    F.WriteInt64(FLiveStreamFadeOutTime);
    F.WriteInt64(FLiveStreamDelayTime);
    F.WriteBoolean(FLiveStreamShowInZELNET);
    // The reader creates this many configurations before it reads them, so the count must stand
    // directly in front of the entries.
    F.WriteInteger(int32_t(FFilterConfiguration.size()));
    for (auto* C : FFilterConfiguration) C->BinaryWriteData(F);
    const auto& C = FMediaFoundation_VideoCaptureSettings;
    F.WriteBoolean(FVideoUseMediaFoundationEngine);
    F.WriteInteger(C.uiDeviceIndex);
    F.WriteString(C.sSymbolicLink);
    F.WriteInteger(C.StreamConfig.ArrayIndex);
    F.WriteInteger(C.StreamConfig.StreamIndex);
    F.WriteInteger(C.StreamConfig.MediaTypeIndex);
    F.WriteString(C.StreamConfig.Description);
    FMediaInformator->BinaryWriteData(F);
}

// Reads the values in exactly the order BinaryWriteData writes them. A single value too many or
// too few would shift everything after it.
void TQMX_StreamingMediaDataObject::BinaryReadData(TQMXFileStream& F, bool AllowSearching) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (!W.OwnsLock() || !FMediaInformator) return;
    if (!BeginUpdate()) return;
    FMediaInformator->FAllowSearchSourceNameNextTime = AllowSearching;
    try {
        const int32_t T = F.ReadInteger();
        // The type comes before the index because a change of type can put the index back to -1
        // and resets the filter choices.
        SetSourceType(T == 1 ? smstCaptureDevice : smstFileNameURL);
        SetSourceIndex(F.ReadInteger());
        SetLoadPos(F.ReadInt64());
        SetUnLoadPos(F.ReadInt64());
        SetStartPos(F.ReadInt64());
        SetStartOffsetTime(F.ReadInt64());
        SetPlayToPos(F.ReadInt64());
        SetPlayFromPos(F.ReadInt64());
        SetPlaybackRate(F.ReadFloat());
        SetAudioMasterVolumeFactor(F.ReadFloat());
        for (std::atomic<float>& V : FAudioMasterVolumeForWavePlayerNr) V.store(float(F.ReadFloat()));
        TQMX_MixerFactorMatrix M;
        // The factors are taken over only if the whole block arrived. After a short read the
        // present matrix stays instead of being mixed with an incomplete one.
        if (F.ReadBuffer(M.Factor, 484) == 484) StoreMixerFactors(FAudioChannelMixer_Factors, M);
        // Read here because of its place in the stream, but applied further down through its
        // setter.
        const double Aspect = F.ReadFloat();
        FVideoMultibufferEngine_UseProjectSettings = F.ReadBoolean();
        FVideoMultibufferEnginge_ON = F.ReadBoolean();
        FVideoMultibufferEnginge_BufferLengthTotal = F.ReadInteger();
        FVideoMultibufferEnginge_BufferOffset = F.ReadInteger();
        // Numbers outside the enum are pulled to its nearest end, so -3 becomes 0; the next line
        // does the same for the stereo technique.
        FVideo_FrameBlendingTechnique =
            TQMX_FrameBlendingTechnique(std::clamp<int32_t>(F.ReadInteger(), 0, fbtNoBlend));
        FVideo_3DStereoTechnique = TQMX_3DStereoTechnique(std::clamp<int32_t>(F.ReadInteger(), 0, s3DTopBottom));
        FUseLiveClock = F.ReadBoolean();
        FLoop_NumLoops = F.ReadInteger();
        FLoop_DurationOffset = F.ReadInt64();
        FLoop_CrossfadeTime = F.ReadInt64();
        FStart_TriggeredByCommand = F.ReadBoolean();
        FLiveStreamFadeInTime = F.ReadInt64();
        FLiveStreamFadeOutTime = F.ReadInt64();
        FLiveStreamDelayTime = F.ReadInt64();
        FLiveStreamShowInZELNET = F.ReadBoolean();
        SetVideoAspectRatio(Aspect);
        const int32_t N = F.ReadInteger();
        // A broken count must not make thousands of configurations.
        if (N < 0 || N > 10000 || F.ReadError()) {
            StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.BinaryReadData: invalid filter "
                                           "configuration count %1")
                                       .arg(N));
        } else {
            // The list is brought to the stored size first, and the loop then reads into each
            // entry, so existing entries are overwritten instead of being added to.
            SetFilterConfigurationCount(N);
            for (auto* C : FFilterConfiguration) C->BinaryReadData(F);
        }
        auto& C = FMediaFoundation_VideoCaptureSettings;
        FVideoUseMediaFoundationEngine = F.ReadBoolean();
        C.uiDeviceIndex = F.ReadInteger();
        C.sSymbolicLink = F.ReadString();
        C.StreamConfig.ArrayIndex = F.ReadInteger();
        C.StreamConfig.StreamIndex = F.ReadInteger();
        C.StreamConfig.MediaTypeIndex = F.ReadInteger();
        C.StreamConfig.Description = F.ReadString();
        // The informator's data stands at the end of the record and is read after the source type
        // is settled, so the reset in SetSourceType cannot undo it.
        FMediaInformator->BinaryReadData(F);
    } catch (const std::exception& E) {
        StreamingMediaHintText(QString("TQMX_StreamingMediaDataObject.BinaryReadData exception: ") + E.what());
    }
    FMediaInformator->FAllowSearchSourceNameNextTime = true;
    // Unlike LoadData, this ends without checking the source; stream data is renewed by a later
    // CheckForUpdate.
    EndUpdate(false);
}
