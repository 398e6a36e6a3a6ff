// The media informator: source, ID string, streams, preferred and used
// filters, and its keyed and binary stored forms.

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFile_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"

#include <QFileInfo>

using namespace DShow;

// Keeps the description of one media source in step with the file or device behind it. Changing
// the name, type or index drops stream infos and used filter lists that no longer fit and raises
// FNeedsUpdateData; CheckUpdateData later builds the render graph and passes the aspect ratio on
// to the data object. FAccessCS guards this state, and methods holding it call others that take it
// again, so nested locking by one thread has to keep working. Two stored forms carry the same
// lists: a keyed one, and a binary one whose fields are found by position alone.
TQMX_MediaInformator::TQMX_MediaInformator(TQMX_StreamingMediaDataObject* Assigned, TQMX_StreamingMediaSourceType Type,
                                           const QString& Name, int Index)
    : FPreferred_Source(Assigned, true),
      FPreferred_Splitter(Assigned),
      FPreferred_Codec_Video(Assigned),
      FPreferred_Codec_Audio(Assigned),
      FPreferred_Additional_VideoFilter(Assigned) {
    {
        TQMXReadAccessGuard G(FAccessCS);
        FAssignedStreamingMediaDataObject = Assigned;
        FSourceType = Type;
        FSourceIndex = Index;
    }
    // Has to follow the block above: SetSourceName takes the lock itself, and it needs FSourceType
    // and the data object to decide on the path adjustment and the ID string. An empty name leaves
    // the new object without a source.
    if (!Name.isEmpty()) SetSourceName(Name);
}

// The stream infos are held by raw pointers, so they must be deleted here; the vectors' own
// destructors would free just the pointer arrays.
TQMX_MediaInformator::~TQMX_MediaInformator() {
    TQMXReadAccessGuard G(FAccessCS);
    ClearStreamInfosAndUsedFilters();
    Reset_UsedFilters(true, true, true);
}

// For a file or URL the ID is extended by size and age, so a file overwritten under the same name
// gets another ID. Other source types use the bare name, and if the lookup fails nothing is
// appended.
QString TQMX_MediaInformator::CalcSourceIDString(const QString& FileName) const {
    QString ID = FileName;
    if (FSourceType != smstFileNameURL) return ID;
    QString SizeAndAge;
    if (TCachedFileAccessManager::GetFileIdentificationString(FileName, ID, SizeAndAge, false, false)) ID += SizeAndAge;
    return ID;
}

// Makes two separate checks. A new ID under an unchanged name means new content, so streams and
// used filters go but the preferred filters stay; a new name also resets preferred filters. If the
// lock isn't obtained, the call returns without changing anything.
void TQMX_MediaInformator::SetSourceName(const QString& Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    try {
        QString Name = Value;
        // Without a data object the name is taken as given, which holds for the temporary copy
        // LoadData makes. Names of capture devices are not paths and are left alone too.
        if (FAssignedStreamingMediaDataObject && FSourceType == smstFileNameURL)
            Name = AdjustSourceNameToLANClientPath(Value);
        const QString NewID = CalcSourceIDString(Name);
        // File names are case-sensitive (another letter case is another file).
        if (NewID != FSourceNameIdentStr) {
            // With the LAN client enabled, a different ID by itself neither drops the streams nor
            // asks for an update; the new ID is just stored. A changed name still does both,
            // further down.
            if (!CallOr(InstanceLinkServices().LANClientIsEnabled, false)) {
                if (!FSourceName.isEmpty() && !Name.isEmpty()) ClearStreamInfosAndUsedFilters();
                FNeedsUpdateData = true;
            }
            FSourceNameIdentStr = NewID;
        }
        if (Name != FSourceName) {
            FNeedsUpdateData = true;
            ClearStreamInfosAndUsedFilters();
            // For a capture device the preferred source and splitter survive a change of name;
            // just the codecs and the additional video filter are reset for it.
            if (FSourceType == smstFileNameURL) {
                FPreferred_Source.SetSourceNameForNDIRule(Name);
                FPreferred_Source.Reset();
                FPreferred_Splitter.Reset();
                // Comes after both Reset calls, since they would undo a source filter entered
                // before them.
                SetNDISourceFilter(&FPreferred_Source, Name);
            }
            FPreferred_Codec_Video.Reset();
            FPreferred_Codec_Audio.Reset();
            FPreferred_Additional_VideoFilter.Reset();
            // Set before the search below, which starts from this name and keeps it if no
            // replacement is found.
            FSourceName = Name;
            // The user is asked solely for a local media file that is missing, when
            // FAllowSearchSourceNameNextTime permits it and the call runs on the main thread. On a
            // worker thread the missing name is simply stored.
            if (!Name.isEmpty() && FSourceType == smstFileNameURL && IsStreamingMediaFile(Name) &&
                FAllowSearchSourceNameNextTime && !IsNetworkPath(Name) && !GlobalFileExists(Name) && IsMainThread()) {
                bool Canceled = false;
                QString Asked = FSourceName;
                // Asks again until the file in Asked exists, the handler returns true or the user
                // cancels. With no handler installed the loop ends at once, as it could never make
                // progress.
                while (!GlobalFileExists(Asked)) {
                    Canceled = false;
                    if (!MainWindowServices().FileNotFoundExecute) break;
                    if (MainWindowServices().FileNotFoundExecute(Asked, Canceled)) break;
                    if (Canceled) break;
                }
                // The handler can end the loop with a name that doesn't exist, so the file is
                // tested once more. In that case, or after a cancel, the original name stays.
                if (!Canceled && GlobalFileExists(Asked)) FSourceName = Asked;
                // FSourceName may have been replaced by the search, so the ID computed at the top
                // could belong to another file.
                FSourceNameIdentStr = CalcSourceIDString(FSourceName);
            }
        }
    } catch (const std::exception& E) {
        // An exception may leave the name, ID and lists half changed; the raised flag makes the
        // next CheckUpdateData rebuild them.
        FNeedsUpdateData = true;
        StreamingMediaHintText(QString("QMX_MediaInformator.SetSourceName exception: ") + E.what());
    }
}

// The source name and its ID string are kept. Setting the type already in use returns early and so
// leaves streams and preferred filters untouched.
void TQMX_MediaInformator::SetSourceType(TQMX_StreamingMediaSourceType Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock() || Value == FSourceType) return;
    ClearStreamInfosAndUsedFilters();
    // The used lists are already empty at this point, but this call also switches
    // FFlipVideoVertically off, which the one before it doesn't.
    Reset_UsedFilters(true, true, true);
    FPreferred_Source.Reset();
    FPreferred_Splitter.Reset();
    FPreferred_Codec_Video.Reset();
    FPreferred_Codec_Audio.Reset();
    FPreferred_Additional_VideoFilter.Reset();
    FSourceType = Value;
    FNeedsUpdateData = true;
}

void TQMX_MediaInformator::SetSourceIndex(int Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock() || Value == FSourceIndex) return;
    ClearStreamInfosAndUsedFilters();
    FSourceIndex = Value;
    // A negative index clears the old streams without asking for new ones; an index of 0 or more
    // lets the next CheckUpdateData build the graph for it.
    if (Value >= 0) FNeedsUpdateData.store(true);
}

// Anything below -1 is stored as -1, so -5 becomes -1. The upper end isn't checked, because the
// number of streams may not be known yet; an index can therefore lie beyond the list.
void TQMX_MediaInformator::SetPreferred_AudioStreamIndex(int Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (G.OwnsLock()) FPreferred_AudioStreamIndex = std::max(-1, Value);
}
void TQMX_MediaInformator::SetPreferred_VideoStreamIndex(int Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (G.OwnsLock()) FPreferred_VideoStreamIndex = std::max(-1, Value);
}

// Which is a pointer to member, so one locked copy routine serves each preferred filter
// configuration of the class.
void TQMX_MediaInformator::SetPreferred(TQMX_DShowFilterConfiguration TQMX_MediaInformator::*Which,
                                        const TQMX_DShowFilterConfiguration* Value) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (G.OwnsLock()) (this->*Which).CopyDataFrom(Value);
}

// --- streams ---------------------------------------------------------------

TQMX_MediaStreamInfos* TQMX_MediaInformator::GetMediaStreamInfos(int Index) {
    // A negative index, an empty list or a lock not obtained gives the shared
    // Global_EmptyMediaStreamInfos. It belongs to no informator, so a caller must neither delete
    // nor change it. Other results belong to this object and are deleted by FreeStreams, so don't
    // keep them across a change of source.
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock() || Index < 0 || FMediaStreamInfos.empty()) return Global_EmptyMediaStreamInfos;
    // An index past the end falls back to the first stream: with 3 streams, index 7 gives stream
    // 0.
    if (Index >= int(FMediaStreamInfos.size())) Index = 0;
    // The infos are derived from the media type where it is set (the graph's
    // build, the stored forms' reading): under the read lock this only reads.
    return FMediaStreamInfos[size_t(Index)];
}

TQMX_MediaStreamInfos* TQMX_MediaInformator::GetAudioStreamInfos(int Index) {
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock() || Index < 0 || FAudioStreamInfos.empty()) return Global_EmptyMediaStreamInfos;
    // Unlike the other two getters, an index past the end gives the last audio stream here: with 3
    // streams, index 7 gives stream 2.
    return FAudioStreamInfos[size_t(std::min(Index, int(FAudioStreamInfos.size()) - 1))];
}

TQMX_MediaStreamInfos* TQMX_MediaInformator::GetVideoStreamInfos(int Index) {
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock() || Index < 0 || FVideoStreamInfos.empty()) return Global_EmptyMediaStreamInfos;
    if (Index >= int(FVideoStreamInfos.size())) Index = 0;
    return FVideoStreamInfos[size_t(Index)];
}

// A result of 0 can also mean that the lock was not obtained, so it doesn't prove that the list is
// empty. The other count methods share this.
int TQMX_MediaInformator::MediaStreamCount() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FMediaStreamInfos.size()) : 0;
}
int TQMX_MediaInformator::AudioStreamCount() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FAudioStreamInfos.size()) : 0;
}
int TQMX_MediaInformator::VideoStreamCount() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FVideoStreamInfos.size()) : 0;
}

namespace {
// Returns the address of the element inside the vector, so the pointer is good until the list is
// next changed, by adding a filter as much as by clearing. An index outside the list gives
// nullptr.
PQMX_DSFilterID EntryOf(const std::vector<TQMX_DSFilterID>& L, int Index) {
    return Index >= 0 && Index < int(L.size()) ? &L[size_t(Index)] : nullptr;
}
}  // namespace

PQMX_DSFilterID TQMX_MediaInformator::GetUsedFilters_Source(int Index) {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? EntryOf(FUsedFilters_Source, Index) : nullptr;
}
PQMX_DSFilterID TQMX_MediaInformator::GetUsedFilters_Video(int Index) {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? EntryOf(FUsedFilters_Video, Index) : nullptr;
}
PQMX_DSFilterID TQMX_MediaInformator::GetUsedFilters_Audio(int Index) {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? EntryOf(FUsedFilters_Audio, Index) : nullptr;
}
int TQMX_MediaInformator::UsedFiltersCount_Source() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FUsedFilters_Source.size()) : 0;
}
int TQMX_MediaInformator::UsedFiltersCount_Video() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FUsedFilters_Video.size()) : 0;
}
int TQMX_MediaInformator::UsedFiltersCount_Audio() {
    TQMXReadAccessGuard G(FAccessCS);
    return G.OwnsLock() ? int(FUsedFilters_Audio.size()) : 0;
}

// An Index within the list overwrites that entry; any other value, such as -1, appends a new one.
// An overwritten entry gets its name and media types cleared first, so nothing of the former
// filter shows through.
void TQMX_MediaInformator::AddUsedFilter_Source(const TDSFilterRef& BaseFilter, int Index) {
    if (!BaseFilter) return;
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    if (Index < 0 || Index >= int(FUsedFilters_Source.size())) {
        FUsedFilters_Source.push_back({});
        Index = int(FUsedFilters_Source.size()) - 1;
    }
    auto& E = FUsedFilters_Source[size_t(Index)];
    E.Name.clear();
    if (Global_streamingMEDIAObjectsManager)
        Global_streamingMEDIAObjectsManager->FindFilterNameGUIDAndIndexByFilter_DSFilters(BaseFilter, E.Name, E.CLSID,
                                                                                          E.DevEnumIndex);
    else
        E.CLSID = BaseFilter->ClassID();
    E.Majortype = E.Subtype = QUuid();
    // Reads the type of each input pin in turn, so with several of them the last one decides.
    for (const auto& P : BaseFilter->PinsOf(TPinDirection::Input)) {
        E.Majortype = P->ConnectionMediaType().majortype;
        E.Subtype = P->ConnectionMediaType().subtype;
    }
    // A pure source has no input pins and still has a null major type here, so the type is taken
    // from its output pins instead.
    if (E.Majortype.isNull())
        for (const auto& P : BaseFilter->PinsOf(TPinDirection::Output)) {
            E.Majortype = P->ConnectionMediaType().majortype;
            E.Subtype = P->ConnectionMediaType().subtype;
        }
}

// Walks downstream from StartPin, one filter per round, and lists those that pass on data of type
// Major. With splitter, decoder and renderer in a row and the splitter's video pin as start, the
// decoder is listed and the renderer is not, having no connected output. Returns true once a
// filter follows StartPin, even if none gets listed. The caller must hold the write lock.
bool TQMX_MediaInformator::AddUsedFiltersPath(const TDSPinRef& StartPin, const QUuid& Major, bool SkipVobSub,
                                              std::vector<TQMX_DSFilterID>& List) {
    bool Result = false;
    TDSPinRef Next = StartPin ? StartPin->ConnectedTo() : nullptr;
    while (Next) {
        const TDSFilterRef F = Next->Filter();
        // Next is emptied before the outputs are searched, so the loop ends by itself if no
        // matching connection is found.
        Next.reset();
        if (!F) break;
        Result = true;
        TQMX_DSFilterID E;
        if (!Global_streamingMEDIAObjectsManager ||
            !Global_streamingMEDIAObjectsManager->FindFilterNameGUIDAndIndexByFilter_DSFilters(F, E.Name, E.CLSID,
                                                                                               E.DevEnumIndex))
            E.CLSID = F->ClassID();
        // The null renderer is taken as the end of the path, and its outputs are not looked at.
        if (F->ClassID() != CLSID_NullRenderer) {
            for (const auto& P : F->PinsOf(TPinDirection::Output)) {
                const auto Peer = P->ConnectedTo();
                const QUuid M = P->ConnectionMediaType().majortype;
                // Stream and interleaved connections are followed as well, since the wanted data
                // may still be packed inside them. The filter feeding such a connection isn't
                // listed, because the test below asks for Major itself.
                if (Peer && (M == Major || M == MEDIATYPE_Stream || M == MEDIATYPE_Interleaved)) {
                    Next = Peer;
                    break;
                }
            }
        }
        // A converter the graph inserted by itself is no filter of the source.
        if (Next && Next->ConnectionMediaType().majortype == Major && !(SkipVobSub && E.Name.contains("VobSub")) &&
            !F->IsInsertedConverter()) {
            // The output type is just the fallback. If an input pin has a type, that one is
            // stored, so a decoder is listed with the compressed format it receives rather than
            // the picture format it delivers.
            E.Majortype = Next->ConnectionMediaType().majortype;
            E.Subtype = Next->ConnectionMediaType().subtype;
            for (const auto& P : F->PinsOf(TPinDirection::Input))
                if (!P->ConnectionMediaType().majortype.isNull()) {
                    E.Majortype = P->ConnectionMediaType().majortype;
                    E.Subtype = P->ConnectionMediaType().subtype;
                }
            List.push_back(E);
        }
    }
    // A path without listed filters leaves one placeholder entry, so the count is then 1, not 0.
    // Code going through the list has to expect an entry with a null CLSID.
    if (List.empty()) List.push_back({"[None]", QUuid(), 0, Major, QUuid()});
    return Result;
}

bool TQMX_MediaInformator::AddUsedFilters_Video(const TDSPinRef& StartPin) {
    if (!StartPin) return false;
    TQMXWriteAccessGuard G(FAccessCS);
    return G.OwnsLock() && AddUsedFiltersPath(StartPin, MEDIATYPE_Video, true, FUsedFilters_Video);
}

bool TQMX_MediaInformator::AddUsedFilters_Audio(const TDSPinRef& StartPin) {
    if (!StartPin) return false;
    TQMXWriteAccessGuard G(FAccessCS);
    return G.OwnsLock() && AddUsedFiltersPath(StartPin, MEDIATYPE_Audio, false, FUsedFilters_Audio);
}

// FMediaStreamInfos owns the object; the video and audio lists hold further pointers to the same
// one. The flags must be set before this call, as they decide on the lists, which is why both
// readers load the info first. Takes no lock itself.
void TQMX_MediaInformator::AppendStream(TQMX_MediaStreamInfos* Info) {
    FMediaStreamInfos.push_back(Info);
    if (Info->FIsVideo) FVideoStreamInfos.push_back(Info);
    if (Info->FIsAudio) FAudioStreamInfos.push_back(Info);
}

// Deletes through the owning list alone; deleting through the audio or video list too would free
// the same object twice. All three lists must be emptied together, or dangling pointers would
// remain.
void TQMX_MediaInformator::FreeStreams() {
    for (auto* S : FMediaStreamInfos) delete S;
    FMediaStreamInfos.clear();
    FAudioStreamInfos.clear();
    FVideoStreamInfos.clear();
}

void TQMX_MediaInformator::ClearStreamInfos() {
    TQMXWriteAccessGuard G(FAccessCS);
    if (G.OwnsLock()) FreeStreams();
}

void TQMX_MediaInformator::ClearStreamInfosAndUsedFilters() {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    FreeStreams();
    FUsedFilters_Source.clear();
    FUsedFilters_Video.clear();
    FUsedFilters_Audio.clear();
}

// Works in groups: source with splitter, video codec with additional video filter, and the audio
// codec by itself. One named filter is enough to reset its whole group. The result tells whether
// anything was reset, with an empty FFilterName counting as not set. Mind the order of the flags:
// audio comes before video.
bool TQMX_MediaInformator::Reset_PreferredFilters(bool S, bool A, bool V) {
    bool Result = false;
    if (S && (!FPreferred_Source.FFilterName.isEmpty() || !FPreferred_Splitter.FFilterName.isEmpty())) {
        FPreferred_Source.Reset();
        FPreferred_Splitter.Reset();
        Result = true;
    }
    if (V &&
        (!FPreferred_Codec_Video.FFilterName.isEmpty() || !FPreferred_Additional_VideoFilter.FFilterName.isEmpty())) {
        FPreferred_Codec_Video.Reset();
        FPreferred_Additional_VideoFilter.Reset();
        Result = true;
    }
    if (A && !FPreferred_Codec_Audio.FFilterName.isEmpty()) {
        FPreferred_Codec_Audio.Reset();
        Result = true;
    }
    return Result;
}

bool TQMX_MediaInformator::Reset_UsedFilters(bool S, bool A, bool V) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return false;
    // Cleared whatever the three flags say, so even a call for the audio list alone ends the
    // vertical flip.
    FFlipVideoVertically = false;
    if (S) FUsedFilters_Source.clear();
    if (A) FUsedFilters_Audio.clear();
    if (V) FUsedFilters_Video.clear();
    return true;
}

// --- update check ----------------------------------------------------------

bool TQMX_MediaInformator::CheckUpdateData() {
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return false;
    bool Result = false;
    if (!FSourceName.isEmpty() && FAssignedStreamingMediaDataObject) {
        // Finds changes that no setter reported, such as a file overwritten on disk, whose size
        // and age alter the ID. Having no streams at all also counts as outdated.
        if (MediaStreamCount() == 0 || CompareTextNoCase(CalcSourceIDString(FSourceName), FSourceNameIdentStr) != 0)
            FNeedsUpdateData = true;
    }
    // FNeedsUpdateData stays raised when one of the other conditions blocks the update, so a later
    // call catches up on it.
    if (!FNeedsUpdateData || FNeedsUpdateData_Rekursion || FBlockUpdateData || FSourceName.isEmpty() ||
        (FAssignedStreamingMediaDataObject && FAssignedStreamingMediaDataObject->WithinUpdate()))
        return false;
    // Keeps a nested call, reached while the graph is being built, from starting a second build.
    FNeedsUpdateData_Rekursion = true;
    // Lowered before the build, not after it, so that a request raised during the build survives
    // for the next call.
    FNeedsUpdateData = false;
    try {
        ClearStreamInfosAndUsedFilters();
        const HRESULT hr = BuildRenderGraph(nullptr, true, true, false, true);
        // Assigned on success too, so a timeout noted by an earlier build doesn't linger.
        FUpdateTimedOut = hr == VFW_E_TIMEOUT;
        if (Failed(hr)) {
            StreamingMediaHintText("QMX_MediaInformator.CheckUpdateData(" + FSourceName +
                                   ") failed: " + HResultToText(hr));
        } else {
            Result = true;
            if (FAssignedStreamingMediaDataObject) {
                TQMXWriteAccessGuard W(FAccessCS);
                // Stores the ID the streams now belong to; otherwise the next call would find a
                // difference again and rebuild.
                FSourceNameIdentStr = CalcSourceIDString(FSourceName);
                if (!FVideoStreamInfos.empty()) {
                    // A preferred index of -1, or one past the end, falls back to stream 0. With 2
                    // video streams, 1 is used as it is, while 2 gives 0.
                    const int i =
                        FPreferred_VideoStreamIndex >= 0 && FPreferred_VideoStreamIndex < int(FVideoStreamInfos.size())
                            ? FPreferred_VideoStreamIndex
                            : 0;
                    FAssignedStreamingMediaDataObject->FAspectRatio = FVideoStreamInfos[size_t(i)]->FVideoAspectRatio;
                }
            }
        }
    } catch (const std::exception& E) {
        StreamingMediaHintText("QMX_MediaInformator.CheckUpdateData(" + FSourceName + ") exception: " + E.what());
        Result = false;
    }
    FNeedsUpdateData_Rekursion = false;
    return Result;
}

// --- copy and compare ------------------------------------------------------

bool TQMX_MediaInformator::CopyDataFrom(TQMX_MediaInformator* S, bool CopyAudio, bool CopyVideo, bool GraphUpdate) {
    if (!S || S == this) return false;
    // Either the source is brought up to date first, or updates are blocked on both sides so that
    // no graph gets built during the copy.
    if (GraphUpdate)
        S->CheckUpdateData();
    else
        FBlockUpdateData = S->FBlockUpdateData = true;
    {
        TQMXWriteAccessGuard G(FAccessCS);
        if (!G.OwnsLock()) {
            // Without the lock nothing is copied, and the flag requests a rebuild of this object's
            // own data.
            FNeedsUpdateData = true;
        } else {
            FSourceType = S->FSourceType;
            FSourceName = S->FSourceName;
            FSourceNameIdentStr = S->FSourceNameIdentStr;
            FSourceIndex = S->FSourceIndex;
            FFlipVideoVertically = S->FFlipVideoVertically;
            FASFReaderUsed = S->FASFReaderUsed;
            FUseRefClock = S->FUseRefClock;
            FPreferred_Source.CopyDataFrom(&S->FPreferred_Source);
            FPreferred_Splitter.CopyDataFrom(&S->FPreferred_Splitter);
            if (CopyVideo) {
                FPreferred_Codec_Video.CopyDataFrom(&S->FPreferred_Codec_Video);
                FPreferred_VideoStreamIndex = S->FPreferred_VideoStreamIndex;
            }
            if (CopyAudio) {
                FPreferred_Codec_Audio.CopyDataFrom(&S->FPreferred_Codec_Audio);
                FPreferred_AudioStreamIndex = S->FPreferred_AudioStreamIndex;
            }
            FPreferred_Additional_VideoFilter.CopyDataFrom(&S->FPreferred_Additional_VideoFilter);
            FreeStreams();
            for (auto* Src : S->FMediaStreamInfos) {
                auto* Copy = new TQMX_MediaStreamInfos(Src->FStreamID, Src);
                FMediaStreamInfos.push_back(Copy);
                // The size test caps this list at the length of the source's list, so one that is
                // shorter there than the flags suggest doesn't grow here.
                if (Src->FIsVideo && FVideoStreamInfos.size() < S->FVideoStreamInfos.size())
                    FVideoStreamInfos.push_back(Copy);
                if (Src->FIsAudio && FAudioStreamInfos.size() < S->FAudioStreamInfos.size())
                    FAudioStreamInfos.push_back(Copy);
            }
            FUsedFilters_Source = S->FUsedFilters_Source;
            if (CopyVideo) FUsedFilters_Video = S->FUsedFilters_Video;
            if (CopyAudio) FUsedFilters_Audio = S->FUsedFilters_Audio;
            FLastResult = S->FLastResult;
            FNeedsUpdateData.store(S->FNeedsUpdateData.load());
            // Name and ID are already equal to those of the source, so this acts just if the file
            // has changed since or the path is adjusted for this instance. It must follow the
            // copying of FNeedsUpdateData, which would otherwise overwrite a flag raised here.
            SetSourceName(S->FSourceName);
        }
    }
    if (!GraphUpdate) FBlockUpdateData = S->FBlockUpdateData = false;
    return false;
}

// Compares the user's choices alone, not streams or used filters. The additional video filter
// counts even when CompareVideo is false.
bool TQMX_MediaInformator::SamePreferredDataAs(TQMX_MediaInformator* S, bool CompareVideo, bool CompareAudio) {
    if (!S) return false;
    return FPreferred_Source.SameDataAs(&S->FPreferred_Source) &&
           FPreferred_Splitter.SameDataAs(&S->FPreferred_Splitter) &&
           FPreferred_Additional_VideoFilter.SameDataAs(&S->FPreferred_Additional_VideoFilter) &&
           (!CompareVideo || FPreferred_Codec_Video.SameDataAs(&S->FPreferred_Codec_Video)) &&
           (!CompareAudio || FPreferred_Codec_Audio.SameDataAs(&S->FPreferred_Codec_Audio));
}

// Type, name and index must match first. OnlyReload leaves the used filter lists out of the
// comparison, while streams and preferred filters still count for a file source.
bool TQMX_MediaInformator::SameDataAs(TQMX_MediaInformator* S, bool OnlyReload, bool CompareVideo, bool CompareAudio) {
    if (!S) return false;
    TQMXReadAccessGuard GS(S->FAccessCS);
    TQMXReadAccessGuard G(FAccessCS);
    if (FSourceType != S->FSourceType || !SameStreamingSourceName(FSourceName, S->FSourceName) ||
        FSourceIndex != S->FSourceIndex)
        return false;
    bool Result = false;
    if (FSourceType == smstFileNameURL) {
        bool Same = FMediaStreamInfos.size() == S->FMediaStreamInfos.size();
        for (size_t i = 0; Same && i < FMediaStreamInfos.size(); ++i) {
            const auto* A = FMediaStreamInfos[i];
            const auto* B = S->FMediaStreamInfos[i];
            Same = A->FStreamID == B->FStreamID && A->FIsVideo == B->FIsVideo && A->FIsAudio == B->FIsAudio &&
                   A->FMediaType.majortype == B->FMediaType.majortype && A->FMediaType.subtype == B->FMediaType.subtype;
            // These details are compared just when both video and audio are asked for. Durations
            // may differ by less than 2 seconds: 100.0 and 101.5 count as equal, 100.0 and 102.0
            // do not.
            if (Same && CompareVideo && CompareAudio)
                Same = A->FVideoRight == B->FVideoRight && A->FVideoBottom == B->FVideoBottom &&
                       A->FAudioChannels == B->FAudioChannels &&
                       std::abs(A->FVideoAspectRatio - B->FVideoAspectRatio) < 0.001 &&
                       std::abs(A->FDurationS - B->FDurationS) < 2.0 && std::abs(A->FFrameRate - B->FFrameRate) < 0.001;
        }
        Same = Same && FPreferred_Source.SameDataAs(&S->FPreferred_Source) &&
               FPreferred_Splitter.SameDataAs(&S->FPreferred_Splitter) &&
               FPreferred_Additional_VideoFilter.SameDataAs(&S->FPreferred_Additional_VideoFilter);
        // Compares list lengths first; the entries themselves are compared at the end, once
        // everything else matches.
        if (Same && !OnlyReload && (CompareVideo || CompareAudio))
            Same = FUsedFilters_Source.size() == S->FUsedFilters_Source.size();
        if (Same && CompareVideo)
            Same = FPreferred_Codec_Video.SameDataAs(&S->FPreferred_Codec_Video) &&
                   (OnlyReload || FUsedFilters_Video.size() == S->FUsedFilters_Video.size()) &&
                   FFlipVideoVertically == S->FFlipVideoVertically;
        if (Same && CompareAudio)
            Same = FPreferred_Codec_Audio.SameDataAs(&S->FPreferred_Codec_Audio) &&
                   (OnlyReload || FUsedFilters_Audio.size() == S->FUsedFilters_Audio.size()) &&
                   FASFReaderUsed == S->FASFReaderUsed;
        Result = Same;
    }
    // For a capture device the preferred source, splitter and additional video filter decide;
    // streams, codecs and used filters are ignored.
    if (!Result && FSourceType == smstCaptureDevice)
        Result = FPreferred_Source.SameDataAs(&S->FPreferred_Source) &&
                 FPreferred_Splitter.SameDataAs(&S->FPreferred_Splitter) &&
                 FPreferred_Additional_VideoFilter.SameDataAs(&S->FPreferred_Additional_VideoFilter);
    if (Result && FSourceType != smstCaptureDevice && !OnlyReload) {
        // Entries match by position, device index and name regardless of letter case. CLSID and
        // media types don't take part.
        auto SameList = [](const std::vector<TQMX_DSFilterID>& A, const std::vector<TQMX_DSFilterID>& B) {
            if (A.size() != B.size()) return false;
            for (size_t i = 0; i < A.size(); ++i)
                if (A[i].DevEnumIndex != B[i].DevEnumIndex || !SameTextNoCase(A[i].Name, B[i].Name)) return false;
            return true;
        };
        Result = SameList(FUsedFilters_Source, S->FUsedFilters_Source) &&
                 (!CompareVideo || SameList(FUsedFilters_Video, S->FUsedFilters_Video)) &&
                 (!CompareAudio || SameList(FUsedFilters_Audio, S->FUsedFilters_Audio));
    }
    return Result;
}

// --- stored forms ----------------------------------------------------------

namespace {

// Base itself holds the count and each entry adds its number to it: two video filters give
// Used_Videofilter = 2, then Used_Videofilter0_Name, Used_Videofilter1_Name and so on. ReadList
// builds the same keys, so both must change together.
void WriteList(TSectionItemDatei& F, const QString& S, const QString& Base, const std::vector<TQMX_DSFilterID>& L) {
    F.WriteInteger(S, Base, int64_t(L.size()));
    for (size_t i = 0; i < L.size(); ++i) {
        const QString K = Base + QString::number(i);
        F.WriteString(S, K + "_Name", L[i].Name);
        F.WriteInteger(S, K + "_DevEnumIndex", L[i].DevEnumIndex);
        F.WriteString(S, K + "_CLSID", StoredGuidText(L[i].CLSID));
        F.WriteString(S, K + "_Majortype", StoredGuidText(L[i].Majortype));
        F.WriteString(S, K + "_Subtype", StoredGuidText(L[i].Subtype));
    }
}

void ReadList(TSectionItemDatei& F, const QString& S, const QString& Base, std::vector<TQMX_DSFilterID>& L) {
    // A missing key gives an empty list, as does a negative count. The upper limit keeps a damaged
    // count from causing a huge allocation.
    const int64_t N = std::clamp<int64_t>(F.ReadInteger(S, Base, 0), 0, 10000);
    L.resize(size_t(N));
    for (size_t i = 0; i < L.size(); ++i) {
        const QString K = Base + QString::number(i);
        L[i].Name = F.ReadString(S, K + "_Name", QString());
        L[i].DevEnumIndex = int32_t(F.ReadInteger(S, K + "_DevEnumIndex", -1));
        auto Guid = [&](const QString& Item, QUuid& G) {
            const QString T = F.ReadString(S, K + Item, QString());
            if (!T.isEmpty()) G = ExtractGUIDFromString(T);
        };
        Guid("_CLSID", L[i].CLSID);
        Guid("_Majortype", L[i].Majortype);
        Guid("_Subtype", L[i].Subtype);
    }
}

void WriteGuidBin(TQMXFileStream& F, const QUuid& G) {
    // Data1, Data2, Data3 little-endian, then Data4.
    F.WriteInteger(int32_t(G.data1));
    F.WriteWord(G.data2);
    F.WriteWord(G.data3);
    F.WriteBuffer(G.data4, 8);
}
QUuid ReadGuidBin(TQMXFileStream& F) {
    QUuid G;
    // The value was written as a signed number; the cast back restores the same 32 bits, so a
    // Data1 of 0x89ABCDEF survives although it is stored as negative.
    G.data1 = uint32_t(F.ReadInteger());
    G.data2 = F.ReadWord();
    G.data3 = F.ReadWord();
    // A short read would leave Data4 partly filled, so all 8 bytes are set to zero instead.
    if (F.ReadBuffer(G.data4, 8) != 8) std::fill(std::begin(G.data4), std::end(G.data4), 0);
    return G;
}
// Nothing in the stream names the fields, so ReadListBin must read them in exactly this order.
// Note that DevEnumIndex stands between the CLSID and the media types.
void WriteListBin(TQMXFileStream& F, const std::vector<TQMX_DSFilterID>& L) {
    F.WriteInteger(int32_t(L.size()));
    for (const auto& E : L) {
        F.WriteString(E.Name);
        WriteGuidBin(F, E.CLSID);
        F.WriteInteger(E.DevEnumIndex);
        WriteGuidBin(F, E.Majortype);
        WriteGuidBin(F, E.Subtype);
    }
}
void ReadListBin(TQMXFileStream& F, std::vector<TQMX_DSFilterID>& L) {
    const int32_t N = F.ReadInteger();
    L.resize(size_t(std::clamp(N, 0, 10000)));
    for (auto& E : L) {
        E.Name = F.ReadString();
        E.CLSID = ReadGuidBin(F);
        E.DevEnumIndex = F.ReadInteger();
        E.Majortype = ReadGuidBin(F);
        E.Subtype = ReadGuidBin(F);
    }
}
}  // namespace

// Source name, ID, type and index are not part of the keyed form, so they have to reach the object
// by another way.
void TQMX_MediaInformator::WriteData(TSectionItemDatei& F, const QString& S) {
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    F.WriteInteger(S, "Preferred_AudioStreamIndex", FPreferred_AudioStreamIndex);
    F.WriteInteger(S, "Preferred_VideoStreamIndex", FPreferred_VideoStreamIndex);
    FPreferred_Source.WriteData(F, S, "Preferred_Source_");
    FPreferred_Splitter.WriteData(F, S, "Preferred_Splitter_");
    FPreferred_Codec_Video.WriteData(F, S, "Preferred_VideoCodec_");
    FPreferred_Codec_Audio.WriteData(F, S, "Preferred_AudioCodec_");
    FPreferred_Additional_VideoFilter.WriteData(F, S, "Preferred_Additional_VideoFilter_");
    F.WriteBoolean(S, "FlipVideoVertically", FFlipVideoVertically);
    F.WriteBoolean(S, "ASFReaderUsed", FASFReaderUsed);
    F.WriteBoolean(S, "UseReferenceClock", FUseRefClock);
    WriteList(F, S, "Used_Sourcefilter", FUsedFilters_Source);
    WriteList(F, S, "Used_Videofilter", FUsedFilters_Video);
    WriteList(F, S, "Used_Audiofilter", FUsedFilters_Audio);
    F.WriteInteger(S, "StreamInfosCount", int64_t(FMediaStreamInfos.size()));
    for (size_t i = 0; i < FMediaStreamInfos.size(); ++i)
        FMediaStreamInfos[i]->WriteData(F, S, "StreamInfos" + QString::number(i));
}

void TQMX_MediaInformator::LoadData(TSectionItemDatei& F, const QString& S) {
    {
        TQMXWriteAccessGuard G(FAccessCS);
        if (!G.OwnsLock()) return;
        // The current value serves as default, so a section without this key leaves the preference
        // as it is.
        FPreferred_AudioStreamIndex =
            std::max<int32_t>(-1, int32_t(F.ReadInteger(S, "Preferred_AudioStreamIndex", FPreferred_AudioStreamIndex)));
        FPreferred_VideoStreamIndex =
            std::max<int32_t>(-1, int32_t(F.ReadInteger(S, "Preferred_VideoStreamIndex", FPreferred_VideoStreamIndex)));
        FPreferred_Source.LoadData(F, S, "Preferred_Source_");
        FPreferred_Splitter.LoadData(F, S, "Preferred_Splitter_");
        FPreferred_Codec_Video.LoadData(F, S, "Preferred_VideoCodec_");
        FPreferred_Codec_Audio.LoadData(F, S, "Preferred_AudioCodec_");
        FPreferred_Additional_VideoFilter.LoadData(F, S, "Preferred_Additional_VideoFilter_");
        FFlipVideoVertically = F.ReadBoolean(S, "FlipVideoVertically", false);
        FASFReaderUsed = F.ReadBoolean(S, "ASFReaderUsed", false);
        FUseRefClock = F.ReadBoolean(S, "UseReferenceClock", FUseRefClock);
        ReadList(F, S, "Used_Sourcefilter", FUsedFilters_Source);
        ReadList(F, S, "Used_Videofilter", FUsedFilters_Video);
        ReadList(F, S, "Used_Audiofilter", FUsedFilters_Audio);
        // Frees the old infos before the stored ones are appended; otherwise a second load would
        // add to the first.
        FreeStreams();
        const int64_t N = std::clamp<int64_t>(F.ReadInteger(S, "StreamInfosCount", 0), 0, 10000);
        for (int64_t i = 0; i < N; ++i) {
            auto* Info = new TQMX_MediaStreamInfos(int(i));
            Info->LoadData(F, S, "StreamInfos" + QString::number(i));
            AppendStream(Info);
        }
    }
    // This method's write lock is released by now, so the graph below is not built under it. A
    // version of 4.6 takes the first branch alone, while 4.5 can take both.
    const double Version = F.Version_Merker;
    // Data of this age with a preferred stream but no stored stream infos needs a graph now, as
    // the index has no list to refer to.
    if (Version < 4.8 && (FPreferred_AudioStreamIndex >= 0 || FPreferred_VideoStreamIndex >= 0) &&
        !FSourceName.isEmpty() && FMediaStreamInfos.empty()) {
        std::unique_ptr<TQMX_MediaInformator> Temp;
        if (CallOr(TransportServices().IsProjectLoading, false)) {
            // Keeps the state from before the build. If the build alters it while a project is
            // loading, the project is reported as modified. The last argument of the copy call is
            // false so that copying builds no graph of its own.
            Temp = std::make_unique<TQMX_MediaInformator>(nullptr, smstFileNameURL, QString(), -1);
            Temp->CopyDataFrom(this, true, true, false);
        }
        BuildRenderGraph(nullptr, true, true, true, false);
        if (Temp && !Temp->SameDataAs(this, false, true, true))
            CallIfSet(TransportServices().SetIsModifiedWhileLoading, true);
    }
    if (Version < 4.53) {
        FNeedsUpdateData = true;
        // An aspect ratio from data this old is dropped; CheckUpdateData sets it again after a
        // successful build that finds a video stream.
        if (FAssignedStreamingMediaDataObject) FAssignedStreamingMediaDataObject->FAspectRatio = 0.0;
    }
}

// The order of the writes is the format, so each change here needs the same change in
// BinaryReadData. The ID string and name come last because the reader ends by setting the name,
// which depends on the source type read earlier.
void TQMX_MediaInformator::BinaryWriteData(TQMXFileStream& F) {
    TQMXReadAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    F.WriteInteger(int32_t(FSourceType));
    F.WriteInteger(FSourceIndex);
    F.WriteBoolean(FFlipVideoVertically);
    F.WriteBoolean(FASFReaderUsed);
    F.WriteBoolean(FUseRefClock);
    F.WriteInteger(FPreferred_AudioStreamIndex);
    F.WriteInteger(FPreferred_VideoStreamIndex);
    FPreferred_Source.BinaryWriteData(F);
    FPreferred_Splitter.BinaryWriteData(F);
    FPreferred_Codec_Video.BinaryWriteData(F);
    FPreferred_Codec_Audio.BinaryWriteData(F);
    FPreferred_Additional_VideoFilter.BinaryWriteData(F);
    F.WriteInteger(int32_t(FMediaStreamInfos.size()));
    for (const auto* S : FMediaStreamInfos) S->BinaryWriteData(F);
    WriteListBin(F, FUsedFilters_Source);
    WriteListBin(F, FUsedFilters_Video);
    WriteListBin(F, FUsedFilters_Audio);
    F.WriteString(FSourceNameIdentStr);
    F.WriteString(FSourceName);
}

void TQMX_MediaInformator::BinaryReadData(TQMXFileStream& F) {
    QString Name;
    {
        TQMXWriteAccessGuard G(FAccessCS);
        if (!G.OwnsLock()) return;
        ClearStreamInfosAndUsedFilters();
        // Lowered at the start, since SetSourceName at the end may raise it again and that request
        // must not be lost.
        FNeedsUpdateData = false;
        const int32_t Type = F.ReadInteger();
        // Any stored value other than 1, even an unknown one, is read as a file source.
        FSourceType = Type == 1 ? smstCaptureDevice : smstFileNameURL;
        FSourceIndex = F.ReadInteger();
        FFlipVideoVertically = F.ReadBoolean();
        FASFReaderUsed = F.ReadBoolean();
        FUseRefClock = F.ReadBoolean();
        FPreferred_AudioStreamIndex = std::max<int32_t>(-1, F.ReadInteger());
        FPreferred_VideoStreamIndex = std::max<int32_t>(-1, F.ReadInteger());
        FPreferred_Source.BinaryReadData(F);
        FPreferred_Splitter.BinaryReadData(F);
        FPreferred_Codec_Video.BinaryReadData(F);
        FPreferred_Codec_Audio.BinaryReadData(F);
        FPreferred_Additional_VideoFilter.BinaryReadData(F);
        const int32_t N = std::clamp(F.ReadInteger(), 0, 10000);
        for (int32_t i = 0; i < N; ++i) {
            auto* Info = new TQMX_MediaStreamInfos(i);
            Info->BinaryReadData(F);
            AppendStream(Info);
        }
        ReadListBin(F, FUsedFilters_Source);
        ReadListBin(F, FUsedFilters_Video);
        ReadListBin(F, FUsedFilters_Audio);
        const QString ID = F.ReadString();
        // Must be stored before SetSourceName runs, which compares it with the file's present ID
        // and requests an update if they differ. With the LAN client enabled the stored ID is
        // passed over.
        if (!CallOr(InstanceLinkServices().LANClientIsEnabled, false)) FSourceNameIdentStr = ID;
        Name = F.ReadString();
        SetSourceName(Name);
    }
}

// Bypasses what SetSourceName does: no path adjustment, no search for a missing file, no clearing
// and no update flag. The caller must pass an ID that belongs to Name, because CheckUpdateData
// compares it later and rebuilds on a mismatch.
void TQMX_MediaInformator::StoreSourceNameDirect(const QString& Name, const QString& IdentStr) {
    TQMXWriteAccessGuard G(FAccessCS);
    if (!G.OwnsLock()) return;
    FSourceName = Name;
    FSourceNameIdentStr = IdentStr;
}
