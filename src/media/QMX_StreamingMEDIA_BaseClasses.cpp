/*
 * Holds the filter configurations, stream descriptions and the filter manager behind media
 * playback, plus helpers that list formats and connect pins. A configuration stores the chosen
 * filter, pins and format; its setters change values under its own lock, then pass them to the
 * data object and ask the assigned player for an update. The manager enumerates installed filters,
 * keeps sorted name and class lists, and sorts filters into sources and splitters by a cached or
 * fresh scan. Two manager locks apply, FScanListsCS first and FDSAccessCS second, and both are
 * taken again by the thread that already holds them. Configurations find filters through the
 * global manager pointer, which may be null.
 */
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"

#include "media/QMX_StreamingMediaDataObject.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "platform/PlatformLeakCheck.h"
#include "platform/media/PlatformMedia_FilterProbe.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace DShow;

// Null until a manager is assigned: GetBaseFilterFromFilterName and SetNDISourceFilter test it and
// return false without one.
TGlobal_streamingMEDIAObjectsManager* Global_streamingMEDIAObjectsManager = nullptr;

namespace {
TQMX_MediaStreamInfos EmptyStreamInfos;
}
// The pointer can't be moved to another object, but the object behind it is writable and shared,
// so a change made through it would show up for every user of the empty infos.
TQMX_MediaStreamInfos* const Global_EmptyMediaStreamInfos = &EmptyStreamInfos;

// The messages of this code pass through here, so that they carry the same source text and flags.
void StreamingMediaHintText(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("streamingMEDIA base"), false);
}

// Formats a result code for messages: the code is printed as unsigned hex in capitals, so E_FAIL
// reads "ERROR (80004005 ...)" and S_FALSE, which is a success code, reads "OK (1)". An error
// without a description still gets a text, so the brackets never hold the number alone.
QString HResultToText(HRESULT hr) {
    const QString Hex = QString::number(static_cast<uint32_t>(hr), 16).toUpper();
    if (Succeeded(hr)) return "OK (" + Hex + ")";
    const QString Text = ErrorText(hr);
    return "ERROR (" + Hex + " " + (Text.isEmpty() ? QStringLiteral("unknown/no description") : Text) + ")";
}

// ---------------------------------------------------------------------------
// Filter configuration
// ---------------------------------------------------------------------------

TQMX_DShowFilterConfiguration::~TQMX_DShowFilterConfiguration() { std::lock_guard Lock(FCS); }

// Puts the indexes back to -1, the names to empty and the format values to 0. The lock ends with
// the inner block, because the step after it goes through setters that lock again and call the
// player.
void TQMX_DShowFilterConfiguration::Reset() {
    {
        std::lock_guard Lock(FCS);
        FCategoryIndex = -1;
        FFilterIndex = -1;
        FPinIndex_PreferredVideoIn = FPinIndex_PreferredVideoOut = FMediaFormatIndex_PreferredVideoOut = -1;
        FCategoryName.clear();
        FFilterName.clear();
        FFilterNameDescr.clear();
        FFilterCLSID = QUuid();
        FMediaFormatPreferredVideoOut_SourceX = FMediaFormatPreferredVideoOut_SourceY = 0;
        FMediaFormatPreferredVideoOut_DestX = FMediaFormatPreferredVideoOut_DestY = 0;
        FMediaFormatPreferredVideoOut_Frametime = 0;
    }
    if (FIsPreferredSource && (!FAssigned || FAssigned->SourceType() == smstFileNameURL))
        SetNDISourceFilter(this, FSourceNameForNDI);
}

// Only in this case do SetFilterIndex and SetFilterName pass their value on to the data object as
// its capture source.
bool TQMX_DShowFilterConfiguration::IsCaptureSourceConfig() const {
    return FAssigned && FIsPreferredSource && FAssigned->SourceType() == smstCaptureDevice;
}

// Only the step from 1 to 0 asks the player for an update: with two updates open, the first
// EndUpdate leaves 1 and stays quiet, the second triggers. A call with no update open does
// nothing, so the counter can't go below zero.
void TQMX_DShowFilterConfiguration::EndUpdate() {
    if (FUpdateCounter > 0 && --FUpdateCounter == 0) TriggerAssignedPlayerUpdate();
}

// Does nothing while an update is open, without a data object, or once that object is released.
// The setters call it after giving up their lock, so the player is never called with FCS held by
// them.
void TQMX_DShowFilterConfiguration::TriggerAssignedPlayerUpdate() {
    if (FUpdateCounter > 0 || !FAssigned || FAssigned->Released()) return;
    if (auto* P = FAssigned->AssignedVideoPlayer()) P->TriggerUpdateStreamingMediaDataObject();
}

void TQMX_DShowFilterConfiguration::SetCategoryCLSID(const QUuid& V) {
    std::lock_guard Lock(FCS);
    FCategoryCLSID = V;
}
void TQMX_DShowFilterConfiguration::SetCategoryName(const QString& V) {
    std::lock_guard Lock(FCS);
    FCategoryName = V;
}
void TQMX_DShowFilterConfiguration::SetFilterCLSID(const QUuid& V) {
    std::lock_guard Lock(FCS);
    FFilterCLSID = V;
}
void TQMX_DShowFilterConfiguration::SetFilterNameDescr(const QString& V) {
    std::lock_guard Lock(FCS);
    FFilterNameDescr = V;
}

// Values below -1 count as -1, so -5 is stored as -1. Changing to -1 also clears the filter's
// names and index, which mean nothing without a category. An unchanged value returns early, so a
// configuration already at -1 keeps whatever names it holds. The player is not told.
void TQMX_DShowFilterConfiguration::SetCategoryIndex(int V) {
    std::lock_guard Lock(FCS);
    V = std::max(V, -1);
    if (V == FCategoryIndex) return;
    FCategoryIndex = V;
    if (V < 0) {
        FCategoryName.clear();
        FFilterName.clear();
        FFilterNameDescr.clear();
        FFilterIndex = -1;
    }
}

// The data object is called outside the configuration's lock, so that its
// write lock and this lock are never waited for in opposite orders.
void TQMX_DShowFilterConfiguration::SetFilterIndex(int V) {
    {
        std::lock_guard Lock(FCS);
        // An unchanged index ends here, before the data object and the player are called; this
        // also stops a repeated set from causing repeated player updates.
        if (V == FFilterIndex) return;
        FFilterIndex = V;
    }
    if (IsCaptureSourceConfig()) FAssigned->SetSourceIndex(V);
    TriggerAssignedPlayerUpdate();
}

void TQMX_DShowFilterConfiguration::SetFilterName(const QString& V) {
    {
        std::lock_guard Lock(FCS);
        if (V == FFilterName) return;
        FFilterName = V;
    }
    // For a capture source the data object has the last word on the name: it is handed over, read
    // back and stored as the object reports it. The calls run without the lock, which is taken
    // again just for the final assignment.
    if (IsCaptureSourceConfig()) {
        FAssigned->SetSourceName(V);
        const QString Stored = FAssigned->SourceName();
        std::lock_guard Lock(FCS);
        FFilterName = Stored;
    }
    TriggerAssignedPlayerUpdate();
}

void TQMX_DShowFilterConfiguration::SetPinIndex_PreferredVideoIn(int V) {
    {
        std::lock_guard Lock(FCS);
        if (V == FPinIndex_PreferredVideoIn) return;
        FPinIndex_PreferredVideoIn = V;
    }
    TriggerAssignedPlayerUpdate();
}

void TQMX_DShowFilterConfiguration::SetPinIndex_PreferredVideoOut(int V) {
    // Limits the pin to -1..100, with -1 for no preference: -7 becomes -1 and 250 becomes 100. The
    // comparison below uses the limited value, so setting 250 twice triggers one update.
    V = std::clamp(V, -1, 100);
    {
        std::lock_guard Lock(FCS);
        if (V == FPinIndex_PreferredVideoOut) return;
        FPinIndex_PreferredVideoOut = V;
    }
    TriggerAssignedPlayerUpdate();
}

void TQMX_DShowFilterConfiguration::SetMediaFormatIndex_PreferredVideoOut(int V) {
    {
        std::lock_guard Lock(FCS);
        if (V == FMediaFormatIndex_PreferredVideoOut) return;
        FMediaFormatIndex_PreferredVideoOut = V;
    }
    TriggerAssignedPlayerUpdate();
}

// The five values change together under one lock and cause one player update, so no one holding
// the lock sees a new width with an old height. The frame time counts units of 100 ns: 400000 is
// 25 frames per second (see ApplyConfigurationToVideoMediaType).
void TQMX_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut(int SX, int SY, int DX, int DY, int FT) {
    {
        std::lock_guard Lock(FCS);
        if (SX == FMediaFormatPreferredVideoOut_SourceX && SY == FMediaFormatPreferredVideoOut_SourceY &&
            DX == FMediaFormatPreferredVideoOut_DestX && DY == FMediaFormatPreferredVideoOut_DestY &&
            FT == FMediaFormatPreferredVideoOut_Frametime)
            return;
        FMediaFormatPreferredVideoOut_SourceX = SX;
        FMediaFormatPreferredVideoOut_SourceY = SY;
        FMediaFormatPreferredVideoOut_DestX = DX;
        FMediaFormatPreferredVideoOut_DestY = DY;
        FMediaFormatPreferredVideoOut_Frametime = FT;
    }
    TriggerAssignedPlayerUpdate();
}

// Returns true only when something was copied; a null source, the object itself or equal data give
// false and trigger nothing. Equality is that of SameDataAs, which leaves out the category and
// filter indexes, so a difference in those alone is not copied.
bool TQMX_DShowFilterConfiguration::CopyDataFrom(const TQMX_DShowFilterConfiguration* S) {
    if (!S || S == this || SameDataAs(S)) return false;
    // The source is first copied into a local object, so its lock is released before the setters
    // below lock this object and call the data object and the player. Holding both locks here
    // could block against a copy running the other way.
    TQMX_DShowFilterConfiguration C;
    {
        std::lock_guard Lock(S->FCS);
        C.FCategoryCLSID = S->FCategoryCLSID;
        C.FCategoryIndex = S->FCategoryIndex;
        C.FCategoryName = S->FCategoryName;
        C.FFilterCLSID = S->FFilterCLSID;
        C.FFilterIndex = S->FFilterIndex;
        C.FFilterName = S->FFilterName;
        C.FFilterNameDescr = S->FFilterNameDescr;
        C.FPinIndex_PreferredVideoIn = S->FPinIndex_PreferredVideoIn;
        C.FPinIndex_PreferredVideoOut = S->FPinIndex_PreferredVideoOut;
        C.FMediaFormatIndex_PreferredVideoOut = S->FMediaFormatIndex_PreferredVideoOut;
        C.FMediaFormatPreferredVideoOut_SourceX = S->FMediaFormatPreferredVideoOut_SourceX;
        C.FMediaFormatPreferredVideoOut_SourceY = S->FMediaFormatPreferredVideoOut_SourceY;
        C.FMediaFormatPreferredVideoOut_DestX = S->FMediaFormatPreferredVideoOut_DestX;
        C.FMediaFormatPreferredVideoOut_DestY = S->FMediaFormatPreferredVideoOut_DestY;
        C.FMediaFormatPreferredVideoOut_Frametime = S->FMediaFormatPreferredVideoOut_Frametime;
    }
    // The setters below would each ask for a player update; with the update open they are merged
    // into the single one that EndUpdate sends.
    BeginUpdate();
    SetCategoryCLSID(C.FCategoryCLSID);
    {
        // The index is taken as it stands: a copy keeps the names even of a
        // configuration without category.
        std::lock_guard Lock(FCS);
        FCategoryIndex = C.FCategoryIndex;
    }
    SetCategoryName(C.FCategoryName);
    SetFilterCLSID(C.FFilterCLSID);
    // Index before name, as in the load methods: for a capture source both go to the data object,
    // and the name set last is the one that is read back from it.
    SetFilterIndex(C.FFilterIndex);
    SetFilterName(C.FFilterName);
    SetFilterNameDescr(C.FFilterNameDescr);
    SetPinIndex_PreferredVideoIn(C.FPinIndex_PreferredVideoIn);
    SetPinIndex_PreferredVideoOut(C.FPinIndex_PreferredVideoOut);
    SetMediaFormatIndex_PreferredVideoOut(C.FMediaFormatIndex_PreferredVideoOut);
    SetMediaFormatPreferredVideoOut(C.FMediaFormatPreferredVideoOut_SourceX, C.FMediaFormatPreferredVideoOut_SourceY,
                                    C.FMediaFormatPreferredVideoOut_DestX, C.FMediaFormatPreferredVideoOut_DestY,
                                    C.FMediaFormatPreferredVideoOut_Frametime);
    EndUpdate();
    // The used filters noted for the media belong to the former configuration, so they are dropped
    // and the data is marked for renewal.
    if (FAssigned && FAssigned->MediaInformator()) {
        FAssigned->MediaInformator()->Reset_UsedFilters(true, true, true);
        FAssigned->MediaInformator()->SetNeedsUpdateData(true);
    }
    return true;
}

// Compares what identifies the choice: classes, names without regard to case, pins and format. The
// category and filter indexes are left out, since they are positions in an enumeration and can
// differ for the same filter.
bool TQMX_DShowFilterConfiguration::SameDataAs(const TQMX_DShowFilterConfiguration* S) const {
    if (!S) return false;
    if (S == this) return true;
    // scoped_lock takes both mutexes with deadlock avoidance, so A.SameDataAs(B) and
    // B.SameDataAs(A) can run at once in two threads. The test for the same object above is
    // needed, because it would otherwise lock one mutex twice.
    std::scoped_lock Lock(FCS, S->FCS);
    return FCategoryCLSID == S->FCategoryCLSID && FFilterCLSID == S->FFilterCLSID &&
           SameTextNoCase(FCategoryName, S->FCategoryName) && SameTextNoCase(FFilterName, S->FFilterName) &&
           SameTextNoCase(FFilterNameDescr, S->FFilterNameDescr) &&
           FPinIndex_PreferredVideoIn == S->FPinIndex_PreferredVideoIn &&
           FPinIndex_PreferredVideoOut == S->FPinIndex_PreferredVideoOut &&
           FMediaFormatIndex_PreferredVideoOut == S->FMediaFormatIndex_PreferredVideoOut &&
           FMediaFormatPreferredVideoOut_SourceX == S->FMediaFormatPreferredVideoOut_SourceX &&
           FMediaFormatPreferredVideoOut_SourceY == S->FMediaFormatPreferredVideoOut_SourceY &&
           FMediaFormatPreferredVideoOut_DestX == S->FMediaFormatPreferredVideoOut_DestX &&
           FMediaFormatPreferredVideoOut_DestY == S->FMediaFormatPreferredVideoOut_DestY &&
           FMediaFormatPreferredVideoOut_Frametime == S->FMediaFormatPreferredVideoOut_Frametime;
}

namespace {
// Builds the key for one value of one configuration in a section. For key FilterName and index
// text "3" it gives "3DSFC_FilterName_" with Prefix and "DSFC_FilterName_3" without. Reader and
// writer must use the same form, or the values are not found.
QString DSFCKey(const char* Key, const QString& IndexStr, bool Prefix) {
    const QString K = QString("DSFC_") + Key + "_";
    return Prefix ? IndexStr + K : K + IndexStr;
}
QUuid GuidFromText(const QString& Text) { return Text.isEmpty() ? QUuid() : ExtractGUIDFromString(Text); }
}  // namespace

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, written in one go:
// the filter lists turn every filter's class into it.
QString StoredGuidText(const QUuid& G) {
    static constexpr char cHex[] = "0123456789ABCDEF";
    // 38 characters: 32 hex digits, 4 hyphens and 2 braces. The buffer starts uninitialized, so
    // the steps below have to fill exactly that many.
    QString text(38, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto put = [&out](uint64_t Value, int Digits) {
        // Writes the digits from the highest down and keeps leading zeros: with 4 digits the
        // shifts are 12, 8, 4 and 0, so 0x1F becomes "001F".
        for (int shift = (Digits - 1) * 4; shift >= 0; shift -= 4) *out++ = char16_t(cHex[(Value >> shift) & 0xF]);
    };
    *out++ = u'{';
    put(G.data1, 8);
    *out++ = u'-';
    put(G.data2, 4);
    *out++ = u'-';
    put(G.data3, 4);
    *out++ = u'-';
    // The eight single bytes are split as the usual GUID text has them: two form the fourth group,
    // the other six the last one of 12 digits.
    put(G.data4[0], 2);
    put(G.data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) put(G.data4[i], 2);
    *out++ = u'}';
    return text;
}

// Reads what WriteData stored. A missing key keeps the present value, except for the two classes,
// which become null. The values go through the setters, so limits and links to the data object
// apply, and each changed value that the player depends on asks for its own update unless the
// caller has one open.
void TQMX_DShowFilterConfiguration::LoadData(TSectionItemDatei& F, const QString& S, const QString& I, bool P) {
    auto K = [&](const char* Key) { return DSFCKey(Key, I, P); };
    // The configuration's lock is not held across the setters: a capture
    // source configuration calls into its data object.
    SetCategoryIndex(int(F.ReadInteger(S, K("CategoryIndex"), FCategoryIndex)));
    // WriteData stores nothing more for a configuration without category, so there is nothing more
    // to read.
    if (FCategoryIndex < 0) return;
    SetCategoryCLSID(GuidFromText(F.ReadString(S, K("CategoryCLSID"), QString())));
    SetCategoryName(F.ReadString(S, K("CategoryName"), FCategoryName));
    SetFilterCLSID(GuidFromText(F.ReadString(S, K("FilterCLSID"), QString())));
    SetFilterIndex(int(F.ReadInteger(S, K("FilterIndex"), FFilterIndex)));
    SetFilterName(F.ReadString(S, K("FilterName"), FFilterName));
    SetFilterNameDescr(F.ReadString(S, K("FilterNameDescr"), FFilterNameDescr));
    SetPinIndex_PreferredVideoOut(int(F.ReadInteger(S, K("PinIndex_PreferredVideoOut"), FPinIndex_PreferredVideoOut)));
    SetPinIndex_PreferredVideoIn(int(F.ReadInteger(S, K("PinIndex_PreferredVideoIn"), FPinIndex_PreferredVideoIn)));
    SetMediaFormatIndex_PreferredVideoOut(
        int(F.ReadInteger(S, K("MediaFormatIndex_PreferredVideoOut"), FMediaFormatIndex_PreferredVideoOut)));
    // The sizes and the frame time are stored only with a chosen format; without one the present
    // values stay as they are.
    if (FMediaFormatIndex_PreferredVideoOut < 0) return;
    const int SX =
        int(F.ReadInteger(S, K("MediaFormatPreferredVideoOut_SourceX"), FMediaFormatPreferredVideoOut_SourceX));
    const int SY =
        int(F.ReadInteger(S, K("MediaFormatPreferredVideoOut_SourceY"), FMediaFormatPreferredVideoOut_SourceY));
    const int DX = int(F.ReadInteger(S, K("MediaFormatPreferredVideoOut_DestX"), FMediaFormatPreferredVideoOut_DestX));
    const int DY = int(F.ReadInteger(S, K("MediaFormatPreferredVideoOut_DestY"), FMediaFormatPreferredVideoOut_DestY));
    const int FT =
        int(F.ReadInteger(S, K("MediaFormatPreferredVideoOut_Frametime"), FMediaFormatPreferredVideoOut_Frametime));
    // The five values were read into locals first, so they arrive as one change and the player
    // sees no half-loaded format.
    SetMediaFormatPreferredVideoOut(SX, SY, DX, DY, FT);
}

// Holds the lock for the whole write, so the stored values belong together. That is possible here
// because, unlike in LoadData, no data object or player is called.
void TQMX_DShowFilterConfiguration::WriteData(TSectionItemDatei& F, const QString& S, const QString& I, bool P) const {
    std::lock_guard Lock(FCS);
    auto K = [&](const char* Key) { return DSFCKey(Key, I, P); };
    F.WriteInteger(S, K("CategoryIndex"), FCategoryIndex);
    if (FCategoryIndex < 0) return;
    F.WriteString(S, K("CategoryCLSID"), StoredGuidText(FCategoryCLSID));
    F.WriteString(S, K("CategoryName"), FCategoryName);
    F.WriteString(S, K("FilterCLSID"), StoredGuidText(FFilterCLSID));
    F.WriteInteger(S, K("FilterIndex"), FFilterIndex);
    F.WriteString(S, K("FilterName"), FFilterName);
    F.WriteString(S, K("FilterNameDescr"), FFilterNameDescr);
    F.WriteInteger(S, K("PinIndex_PreferredVideoOut"), FPinIndex_PreferredVideoOut);
    F.WriteInteger(S, K("PinIndex_PreferredVideoIn"), FPinIndex_PreferredVideoIn);
    F.WriteInteger(S, K("MediaFormatIndex_PreferredVideoOut"), FMediaFormatIndex_PreferredVideoOut);
    if (FMediaFormatIndex_PreferredVideoOut < 0) return;
    F.WriteInteger(S, K("MediaFormatPreferredVideoOut_SourceX"), FMediaFormatPreferredVideoOut_SourceX);
    F.WriteInteger(S, K("MediaFormatPreferredVideoOut_SourceY"), FMediaFormatPreferredVideoOut_SourceY);
    F.WriteInteger(S, K("MediaFormatPreferredVideoOut_DestX"), FMediaFormatPreferredVideoOut_DestX);
    F.WriteInteger(S, K("MediaFormatPreferredVideoOut_DestY"), FMediaFormatPreferredVideoOut_DestY);
    F.WriteInteger(S, K("MediaFormatPreferredVideoOut_Frametime"), FMediaFormatPreferredVideoOut_Frametime);
}

// The stream has no keys, so the order of the reads must be that of BinaryWriteData, value for
// value. Note that the input pin comes before the output pin here, unlike in the text form. Any
// new field has to be added at the same place in both methods.
void TQMX_DShowFilterConfiguration::BinaryReadData(TQMXFileStream& F) {
    SetCategoryIndex(F.ReadInteger());
    // The writer stops at the same point; reading on would take the bytes of whatever follows in
    // the stream.
    if (FCategoryIndex < 0) return;
    SetCategoryCLSID(GuidFromText(F.ReadString()));
    SetCategoryName(F.ReadString());
    SetFilterCLSID(GuidFromText(F.ReadString()));
    SetFilterIndex(F.ReadInteger());
    SetFilterName(F.ReadString());
    SetFilterNameDescr(F.ReadString());
    SetPinIndex_PreferredVideoIn(F.ReadInteger());
    SetPinIndex_PreferredVideoOut(F.ReadInteger());
    SetMediaFormatIndex_PreferredVideoOut(F.ReadInteger());
    if (FMediaFormatIndex_PreferredVideoOut < 0) return;
    // Declarations in one statement are evaluated from left to right, so the four values come in
    // stream order. As direct arguments of the call below, several reads would run in an
    // unspecified order; the one left there is alone and comes last.
    const int SX = F.ReadInteger(), SY = F.ReadInteger(), DX = F.ReadInteger(), DY = F.ReadInteger();
    SetMediaFormatPreferredVideoOut(SX, SY, DX, DY, F.ReadInteger());
}

// Counterpart of BinaryReadData: the two early returns depend on values written just before them,
// so the reader can stop at the same place.
void TQMX_DShowFilterConfiguration::BinaryWriteData(TQMXFileStream& F) const {
    std::lock_guard Lock(FCS);
    F.WriteInteger(FCategoryIndex);
    if (FCategoryIndex < 0) return;
    F.WriteString(StoredGuidText(FCategoryCLSID));
    F.WriteString(FCategoryName);
    F.WriteString(StoredGuidText(FFilterCLSID));
    F.WriteInteger(FFilterIndex);
    F.WriteString(FFilterName);
    F.WriteString(FFilterNameDescr);
    F.WriteInteger(FPinIndex_PreferredVideoIn);
    F.WriteInteger(FPinIndex_PreferredVideoOut);
    F.WriteInteger(FMediaFormatIndex_PreferredVideoOut);
    if (FMediaFormatIndex_PreferredVideoOut < 0) return;
    F.WriteInteger(FMediaFormatPreferredVideoOut_SourceX);
    F.WriteInteger(FMediaFormatPreferredVideoOut_SourceY);
    F.WriteInteger(FMediaFormatPreferredVideoOut_DestX);
    F.WriteInteger(FMediaFormatPreferredVideoOut_DestY);
    F.WriteInteger(FMediaFormatPreferredVideoOut_Frametime);
}

// Creates the configured filter by its name and brings the stored index and class up to date with
// the present enumeration, since a saved index may be out of date after filters were added or
// removed. These fields are set directly, so neither the data object nor the player is told.
bool TQMX_DShowFilterConfiguration::GetBaseFilterFromFilterName(TDSFilterRef& BaseFilter) {
    std::lock_guard Lock(FCS);
    BaseFilter.reset();
    // "[None]" is a valid choice and not a failure: the result is true while BaseFilter stays
    // null, so a caller has to test the pointer before using it.
    if (FFilterName == "[None]") return true;
    if (FFilterName.isEmpty() || !Global_streamingMEDIAObjectsManager) return false;
    const int Index = Global_streamingMEDIAObjectsManager->FindFilterIndexByName(FFilterName);
    if (Index < 0) return false;
    FFilterIndex = Index;
    FFilterCLSID = Global_streamingMEDIAObjectsManager->FDevEnum_DirectShowFilters.FilterCLSID(Index);
    // Name, class and index have just been matched, so the lookup in the manager can normally use
    // the index at once.
    TQMX_DSFilterID ID{FFilterName, FFilterCLSID, Index, {}, {}};
    BaseFilter = Global_streamingMEDIAObjectsManager->GetFilterFromQMX_DSFilterID(&ID);
    return BaseFilter != nullptr;
}

// ---------------------------------------------------------------------------
// Stream infos
// ---------------------------------------------------------------------------

TQMX_MediaStreamInfos::TQMX_MediaStreamInfos(int StreamID, const TQMX_MediaStreamInfos* Source) {
    // The copy comes first, because it also brings the source's stream number, which the next line
    // replaces with the requested one.
    if (Source) *this = *Source;
    FStreamID = StreamID;
}

// Derives the plain fields from the media type. Without one they stay as they are, so values
// loaded from a file survive when no type was stored.
void TQMX_MediaStreamInfos::CheckStreamInfos() {
    const auto& T = FMediaType;
    if (T.IsNull()) return;
    // A wave format marks audio whatever the major type says, and it is tested first, so a stream
    // is never both audio and video.
    FIsAudio = T.formattype == FORMAT_WaveFormatEx;
    FIsVideo = !FIsAudio && T.majortype == MEDIATYPE_Video;
    if (FIsVideo) {
        FVideoRight = T.Width;
        FVideoBottom = T.Height;
        // Includes the shape of the pixels: 720x576 with a pixel aspect of 16/15 gives 768/576 =
        // 1.333. A height of zero gives 0 instead of a division by zero.
        FVideoAspectRatio = T.Height > 0 ? T.Width * T.PixelAspect / T.Height : 0.0;
        FFrameRate = T.FrameRate;
    }
    if (FIsAudio) FAudioChannels = T.Channels;
}

// Missing keys reset the fields to zero or empty; only the stream number keeps its present value.
// The media type is stored as its caps text and rebuilt from it, and an empty text leaves
// FMediaType unchanged.
void TQMX_MediaStreamInfos::LoadData(TSectionItemDatei& F, const QString& S, const QString& B) {
    FStreamID = int(F.ReadInteger(S, B + "_StreamID", FStreamID));
    FIsVideo = F.ReadBoolean(S, B + "_IsVideo", false);
    FIsAudio = F.ReadBoolean(S, B + "_IsAudio", false);
    FVideoRight = int(F.ReadInteger(S, B + "_VideoRight", 0));
    FVideoBottom = int(F.ReadInteger(S, B + "_VideoBottom", 0));
    FVideoAspectRatio = F.ReadFloat(S, B + "_AspectRatio", 0.0);
    FDurationS = F.ReadFloat(S, B + "_DurationS", 0.0);
    FFrameRate = F.ReadFloat(S, B + "_FrameRate", 0.0);
    FAudioChannels = int(F.ReadInteger(S, B + "_AudioChannels", 0));
    FStreamDescription = F.ReadString(S, B + "_Description", QString());
    const QString Caps = F.ReadString(S, B + "_MediaType", QString());
    if (!Caps.isEmpty()) FMediaType = MediaTypeFromCaps(Caps, false);
    // Only the seconds are stored, the other two durations are computed from them: 2.5 s gives
    // 25000000 units of 100 ns, and divided by 10000 that is 2500 ms.
    FDuration = int64_t(FDurationS * 10000000.0);
    FDurationMS = uint32_t(FDuration / 10000);
    // Runs last, so that what the media type says replaces the single values read above.
    CheckStreamInfos();
}

void TQMX_MediaStreamInfos::WriteData(TSectionItemDatei& F, const QString& S, const QString& B) const {
    F.WriteInteger(S, B + "_StreamID", FStreamID);
    F.WriteBoolean(S, B + "_IsVideo", FIsVideo);
    F.WriteBoolean(S, B + "_IsAudio", FIsAudio);
    F.WriteInteger(S, B + "_VideoRight", FVideoRight);
    F.WriteInteger(S, B + "_VideoBottom", FVideoBottom);
    F.WriteFloat(S, B + "_AspectRatio", FVideoAspectRatio);
    F.WriteFloat(S, B + "_DurationS", FDurationS);
    F.WriteFloat(S, B + "_FrameRate", FFrameRate);
    F.WriteInteger(S, B + "_AudioChannels", FAudioChannels);
    F.WriteString(S, B + "_Description", FStreamDescription);
    F.WriteString(S, B + "_MediaType", FMediaType.Caps);
}

// The order of the reads must match BinaryWriteData exactly, since the stream carries no keys.
// Durations and type-dependent fields are then derived just as in LoadData.
void TQMX_MediaStreamInfos::BinaryReadData(TQMXFileStream& F) {
    FStreamID = F.ReadInteger();
    FIsVideo = F.ReadBoolean();
    FIsAudio = F.ReadBoolean();
    FVideoRight = F.ReadInteger();
    FVideoBottom = F.ReadInteger();
    FVideoAspectRatio = F.ReadFloat();
    FDurationS = F.ReadFloat();
    FFrameRate = F.ReadFloat();
    FAudioChannels = F.ReadInteger();
    FStreamDescription = F.ReadString();
    const QString Caps = F.ReadString();
    if (!Caps.isEmpty()) FMediaType = MediaTypeFromCaps(Caps, false);
    FDuration = int64_t(FDurationS * 10000000.0);
    FDurationMS = uint32_t(FDuration / 10000);
    CheckStreamInfos();
}

void TQMX_MediaStreamInfos::BinaryWriteData(TQMXFileStream& F) const {
    F.WriteInteger(FStreamID);
    F.WriteBoolean(FIsVideo);
    F.WriteBoolean(FIsAudio);
    F.WriteInteger(FVideoRight);
    F.WriteInteger(FVideoBottom);
    F.WriteFloat(FVideoAspectRatio);
    F.WriteFloat(FDurationS);
    F.WriteFloat(FFrameRate);
    F.WriteInteger(FAudioChannels);
    F.WriteString(FStreamDescription);
    // Of the media type only the caps text is written; the readers build the rest from it.
    F.WriteString(FMediaType.Caps);
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

TGlobal_streamingMEDIAObjectsManager::TGlobal_streamingMEDIAObjectsManager()
    : AviSplitterSystemCLSID(StoredGuidText(GuidFromName("filter:avidemux"))),
      AviSplitterAlternativeCLSID(StoredGuidText(GuidFromName("filter:avdemux_avi"))) {
    // A list left in the program's folder by an older installation moves to
    // the configuration folder; one already there is kept.
    const QString Unused = Path_Configuration + "Unused_Codecs.txt";
    // The file is moved only when the program's folder is known, the old list exists and the
    // configuration folder has none yet.
    if (!ExePath.isEmpty() && QFile::exists(ExePath + "Unused_Codecs.txt") && !QFile::exists(Unused))
        QFile::rename(ExePath + "Unused_Codecs.txt", Unused);
    QFile F(Unused);
    if (F.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream In(&F);
        while (!In.atEnd()) {
            const QString L = In.readLine();
            // Blank lines and names differing only in case are dropped, because the list is
            // searched without regard to case everywhere.
            if (!L.isEmpty() && !FUnusedFilters.contains(L, Qt::CaseInsensitive)) FUnusedFilters << L;
        }
        // Keeps the same order that AddToUnusedFilters restores after an insertion, so the saved
        // file stays sorted.
        std::sort(FUnusedFilters.begin(), FUnusedFilters.end(),
                  [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    }
    // The media-file open dialog: every streaming-media type, then each one.
    QStringList All;
    QString Each;
    // Builds a dialog filter of label and pattern pairs separated by "|". A type with ending
    // ".avi" and description "AVI" adds "*.avi" to the common first entry and, if marked as
    // streaming media, an entry "|AVI|*.avi" of its own.
    for (const auto& T : StreamingMediaFileTypes) {
        // A type without ending would become the pattern "*" and match all files.
        if (T.Ending.isEmpty()) continue;
        All << "*" + T.Ending;
        if (T.Attributes.Contains(ftaIsStreamingMedia)) Each += "|" + T.Descr + "|*" + T.Ending;
    }
    FOpenDialog_MediaFile.Filter = "streamingMEDIA files (*.avi, *.wmv ...)|" + All.join(';') + Each;
    RebuildFilterNames();
}

// Second step of the start: refreshes the filter lists, with the scan in this thread or in the
// background, and then restores the default codecs and the kept-open filter from the same ini keys
// that BeforeShutDown writes.
void TGlobal_streamingMEDIAObjectsManager::FinishCreate(bool ScanInBackground) {
    UpdateFromDirectShow(false, ScanInBackground);
    // The stored file name is used only when no such filter is open yet, so a filter opened
    // earlier is not replaced.
    if (OpenedDivXFileName().isEmpty())
        KeepOpenDivX6Filter(nullptr, GlobalIni_ReadString("Global Settings", "KeepOpenedDivX6FileName", QString()));
    SetDefault_SourceCodec(GlobalIni_ReadString("Global Settings", "Default_SourceCodec", QString()));
    SetDefault_AudioCodec(GlobalIni_ReadString("Global Settings", "Default_AudioCodec", QString()));
    SetDefault_VideoCodec(GlobalIni_ReadString("Global Settings", "Default_VideoCodec", QString()));
    FLiveCaptureDevices.clear();
    // The device list is emptied and marked, so that it is filled again on demand rather than
    // during the start.
    FLiveCaptureDevices_NeedsUpdate = true;
}

void TGlobal_streamingMEDIAObjectsManager::BeforeShutDown() {
    // A scan still running ends before its next filter; its cache files are
    // not written, so the next start scans again.
    FStopScan.store(true);
    // Has to come before the saving below: the scan puts the filter it is testing on the unused
    // list for the time of the test, and it takes that entry off again when it is stopped. Once it
    // has ended, SaveUnused also uses its normal way of writing.
    WaitForFilterScan();
    GlobalIni_WriteString("Global Settings", "KeepOpenedDivX6FileName", OpenedDivXFileName());
    {
        // SaveUnused reads the list without locking, so its callers must hold FDSAccessCS.
        std::lock_guard Lock(FDSAccessCS);
        SaveUnused();
    }
    GlobalIni_WriteString("Global Settings", "Default_SourceCodec", GetDefault_SourceCodecName());
    GlobalIni_WriteString("Global Settings", "Default_AudioCodec", GetDefault_AudioCodecName());
    GlobalIni_WriteString("Global Settings", "Default_VideoCodec", GetDefault_VideoCodecName());
}

// The scan's thread works on this object's members, so it is stopped and joined before anything is
// released.
TGlobal_streamingMEDIAObjectsManager::~TGlobal_streamingMEDIAObjectsManager() {
    FStopScan.store(true);
    WaitForFilterScan();
    MediaFoundation_ClearLiveCaptureDevices();
    FDefault_SourceCodec.Reset();
    FDefault_AudioCodec.Reset();
    FDefault_VideoCodec.Reset();
    FreeReleasedStreamingMediaObjects(true);
    {
        std::lock_guard Lock(FOpenedFilters_CS);
        // The graph is stopped and the filter taken out of it before either reference is dropped.
        if (FOpenedDivXGraph) {
            FOpenedDivXGraph->Stop();
            if (FOpenedDivXFilter) FOpenedDivXGraph->RemoveFilter(FOpenedDivXFilter);
        }
        FOpenedDivXFilter.reset();
        FOpenedDivXGraph.reset();
    }
    // The alternative AVI demultiplexer gets its first-read merit back.
    if (Merit_AviSplitterQUARTZ != 0 && Merit_AviSplitterVornel != 0 &&
        Merit_AviSplitterQUARTZ < Merit_AviSplitterVornel)
        WriteFilterMerit(AviSplitterAlternativeCLSID, Merit_AviSplitterVornel);
}

// Returns at once without a scan, and also when the scan's own thread calls it: a thread that
// joined itself would wait for ever.
void TGlobal_streamingMEDIAObjectsManager::WaitForFilterScan() {
    if (FScanJob.Joinable() && FScanThreadID.load() != std::this_thread::get_id()) FScanJob.Join();
}

// Enumerates the filter categories again if needed, rebuilds the sorted lists, adjusts the merits
// and starts the scan. With ScanInBackground it returns while the source and splitter lists are
// still being filled.
void TGlobal_streamingMEDIAObjectsManager::UpdateFromDirectShow(bool Refresh, bool ScanInBackground) {
    // Must happen before the locks are taken: a running scan needs both of them to finish, so
    // waiting with them held would block for ever.
    WaitForFilterScan();
    // Cleared only now that the former scan has ended; earlier, that scan could miss its request
    // to stop.
    FStopScan.store(false);
    // The order of the two locks is the same in ScanDirectShowFilters. Taking them the other way
    // round in one place could block both threads.
    std::unique_lock Lists(FScanListsCS);
    std::unique_lock Lock(FDSAccessCS);
    // The constructor has just enumerated them, and sorted their names, for
    // the first update.
    const bool Fresh = FEnumeratorsFresh;
    if (!Fresh) {
        FDevEnum_DirectShowFilters.SelectGUIDCategory(CLSID_LegacyAmFilterCategory);
        FDevEnum_VideoCodecs.SelectGUIDCategory(CLSID_VideoCompressorCategory);
        FDevEnum_AudioCodecs.SelectGUIDCategory(CLSID_AudioCompressorCategory);
        FDevEnum_CaptureDevices.SelectGUIDCategory(CLSID_VideoInputDeviceCategory);
        FDevEnum_Crossbars.SelectGUIDCategory(AM_KSCATEGORY_CROSSBAR);
        FDevEnum_BDANetworkProvider.SelectGUIDCategory(KSCATEGORY_BDA_NETWORK_PROVIDER);
        FDevEnum_BDASourceFilters.SelectGUIDCategory(KSCATEGORY_BDA_NETWORK_TUNER);
        FDevEnum_BDAReceiverComponents.SelectGUIDCategory(KSCATEGORY_BDA_RECEIVER_COMPONENT);
        FDevEnum_BDATransportInformationRenderers.SelectGUIDCategory(KSCATEGORY_BDA_TRANSPORT_INFORMATION);
    }
    // The saving applies to the first update only; each later one enumerates again, so that newly
    // installed filters are found.
    FEnumeratorsFresh = false;
    // The positions of the categories are looked up by class instead of being fixed; a category
    // that isn't listed leaves its index unchanged.
    for (int i = 0; i < TDSFilterEnumerator::CountCategories(); ++i) {
        const QUuid C = TDSFilterEnumerator::CategoryCLSID(i);
        if (C == CLSID_LegacyAmFilterCategory) FCategoryIndex_DevEnum_DirectShowFilters = i;
        if (C == CLSID_VideoInputDeviceCategory) FCategoryIndex_DevEnum_CaptureDevices = i;
        if (C == AM_KSCATEGORY_CROSSBAR) FCategoryIndex_DevEnum_Crossbars = i;
        if (C == CLSID_VideoCompressorCategory) FCategoryIndex_DevEnum_VideoCodecs = i;
        if (C == CLSID_AudioCompressorCategory) FCategoryIndex_DevEnum_AudioCodecs = i;
    }
    // The scan and the cache reader append to these lists, so they have to be empty before either
    // runs. Names and indexes are parallel lists and are cleared together.
    SourceFilters_DSFilters.clear();
    SourceFilters_Index.clear();
    SplitterFilters_DSFilters.clear();
    SplitterFilters_Index.clear();
    // Fresh: the names are sorted already; merits still unknown are read as
    // the rebuild reads them.
    if (!Fresh)
        RebuildFilterNames();
    else
        ReadAviSplitterMerits();
    // The system AVI demultiplexer wins automatic connections.
    if (Merit_AviSplitterQUARTZ != 0 && Merit_AviSplitterVornel != 0 &&
        Merit_AviSplitterVornel > Merit_AviSplitterQUARTZ)
        WriteFilterMerit(AviSplitterAlternativeCLSID, Merit_AviSplitterQUARTZ - 1);
    if (!ScanInBackground) {
        // This thread still holds both locks, and the scan takes them again, which works only
        // because the mutexes are recursive.
        ScanDirectShowFilters(Refresh);
        return;
    }
    // Nobody reads the lists before they are filled: until the scan's thread
    // holds the lists' lock, their readers wait for it to take it (this
    // returns without waiting for that thread to run).
    Lock.unlock();
    Lists.unlock();
    // Set before the thread starts. Set afterwards, it could overwrite the thread's own clearing,
    // and the readers would wait for a signal that has already passed.
    FScanListsPending.store(true);
    const auto ScanHoldsLists = [this] {
        FScanListsPending.store(false);
        FScanListsPending.notify_all();
    };
    // If the thread can't be started, nobody else would clear the flag, so it is cleared here
    // before the exception goes on.
    try {
        FScanJob = ReusableThreads().Start([this, Refresh, ScanHoldsLists] {
            // Lets WaitForFilterScan recognize a call from the scan itself. The guard resets it at
            // the end, because a reused thread keeps its number and could be taken for the scan in
            // later work.
            FScanThreadID.store(std::this_thread::get_id());
            const auto Ended = qScopeGuard([this] { FScanThreadID.store(std::thread::id()); });
            // The lock is taken before the waiting readers are released, so they find it held and
            // wait for the complete lists instead of seeing empty ones.
            std::lock_guard ScanLock(FScanListsCS);
            ScanHoldsLists();
            ScanDirectShowFilters(Refresh);
        });
    } catch (...) {
        ScanHoldsLists();
        throw;
    }
}

// Blocks only while a background scan has been started but hasn't taken FScanListsCS yet. It does
// not wait for the scan's end; that comes from taking the lock afterwards.
void TGlobal_streamingMEDIAObjectsManager::WaitForScanToHoldLists() const { FScanListsPending.wait(true); }

namespace {
// Sorted (text, index) pairs of an enumerator: case-sensitive, duplicates kept.
void FillSortedList(const TDSFilterEnumerator& E, bool ClassTexts, QStringList& Texts, std::vector<int>& Index) {
    // Null means that the enumerator has no ready order by class; then, and for names, the sorting
    // is done here.
    if (const std::vector<int>* Order = ClassTexts ? E.ClassOrder() : nullptr) {
        // Sorted with the enumerator's listing already.
        Texts.clear();
        Texts.reserve(qsizetype(Order->size()));
        for (int i : *Order) Texts << StoredGuidText(E.FilterCLSID(i));
        Index = *Order;
        return;
    }
    std::vector<std::pair<QString, int>> Entries;
    for (int i = 0; i < E.CountFilters(); ++i)
        Entries.push_back({ClassTexts ? StoredGuidText(E.FilterCLSID(i)) : E.FilterName(i), i});
    // Stable, so equal texts stay in the enumerator's order: the same name at 1 and 4 is listed as
    // 1, then 4. Texts and Index are then filled in step, so position k of both belongs to one
    // filter.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const auto& A, const auto& B) { return A.first.compare(B.first, Qt::CaseSensitive) < 0; });
    Texts.clear();
    Index.clear();
    for (const auto& En : Entries) {
        Texts << En.first;
        Index.push_back(En.second);
    }
}
}  // namespace

// The two AVI demultiplexers' merits, read until known.
void TGlobal_streamingMEDIAObjectsManager::ReadAviSplitterMerits() {
    // Zero stands for not yet read. A merit once read is kept, so with 600 for the system
    // demultiplexer and 700 for the alternative the update writes 599, while the 700 stays here
    // for the destructor to write back.
    if (Merit_AviSplitterQUARTZ == 0) ReadFilterMerit(AviSplitterSystemCLSID, Merit_AviSplitterQUARTZ);
    if (Merit_AviSplitterVornel == 0) ReadFilterMerit(AviSplitterAlternativeCLSID, Merit_AviSplitterVornel);
}

// Fills the parallel name, class and index lists from the current enumeration. It takes
// FDSAccessCS itself although UpdateFromDirectShow already holds it.
void TGlobal_streamingMEDIAObjectsManager::RebuildFilterNames() {
    std::lock_guard Lock(FDSAccessCS);
    FSortedFilterNAMEs.clear();
    FSortedFilterIndex.clear();
    // Null means no prepared order, and the names are then sorted here.
    if (const std::vector<int>* Order = FDevEnum_DirectShowFilters.NameOrder()) {
        // Sorted with the enumerator's listing already.
        FSortedFilterNAMEs.reserve(qsizetype(Order->size()));
        for (int i : *Order) FSortedFilterNAMEs << FDevEnum_DirectShowFilters.FilterName(i);
        FSortedFilterIndex = *Order;
    } else {
        std::vector<std::pair<QString, int>> Names;
        for (int i = 0; i < FDevEnum_DirectShowFilters.CountFilters(); ++i)
            Names.push_back({FDevEnum_DirectShowFilters.FilterName(i), i});
        // Filter names are sorted without regard to case, unlike the class and capture lists from
        // FillSortedList; a binary search would have to use the matching comparison.
        std::stable_sort(Names.begin(), Names.end(), [](const auto& A, const auto& B) {
            return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
        });
        for (const auto& N : Names) {
            FSortedFilterNAMEs << N.first;
            FSortedFilterIndex.push_back(N.second);
        }
    }
    FillSortedList(FDevEnum_DirectShowFilters, true, FSortedFilterGUIDs_DSFilters, FSortedFilterGUIDs_Index);
    ReadAviSplitterMerits();
    FillSortedList(FDevEnum_CaptureDevices, false, FSortedFilterNAMEs_CaptureFilters, FSortedFilterNAMEs_CaptureIndex);
    FillSortedList(FDevEnum_CaptureDevices, true, FSortedFilterGUIDs_CaptureFilters, FSortedFilterGUIDs_CaptureIndex);
}

// Returns a copy made under the lock, so the caller can go through it while an update rebuilds the
// list.
QStringList TGlobal_streamingMEDIAObjectsManager::SortedFilterNames() const {
    std::lock_guard Lock(FDSAccessCS);
    return FSortedFilterNAMEs;
}

QStringList TGlobal_streamingMEDIAObjectsManager::UnusedFilters() const {
    std::lock_guard Lock(FDSAccessCS);
    return FUnusedFilters;
}

// Writes the unused filters, one name to a line. The caller must hold FDSAccessCS. A failed write
// is reported but not returned, and the list in memory stays valid.
void TGlobal_streamingMEDIAObjectsManager::SaveUnused() const {
    const QString FileName = Path_Configuration + "Unused_Codecs.txt";
    if (FScanning) {
        // During the filter scan the list is written before and after every
        // filter: the file only has to outlive a crash of this process, so it
        // is replaced in one step without waiting for the disk.
        QFile F(FileName + ".new");
        bool Ok = F.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        if (Ok) {
            QTextStream Out(&F);
            for (const auto& N : FUnusedFilters) Out << N << "\n";
            Out.flush();
            F.close();
            // The error is read after closing, because buffered data may fail only then.
            // std::rename is used since QFile::rename refuses an existing target, whereas here the
            // old list is to be replaced.
            Ok = F.error() == QFileDevice::NoError &&
                 std::rename(QFile::encodeName(F.fileName()).constData(), QFile::encodeName(FileName).constData()) == 0;
        }
        // The unfinished new file is removed and the former list stays in place.
        if (!Ok) {
            QFile::remove(FileName + ".new");
            StreamingMediaHintText("Unused_Codecs.txt could not be written");
        }
        return;
    }
    // QSaveFile writes to a temporary file and replaces the list only on commit, so a failure
    // leaves the former file whole.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream Out(&F);
    for (const auto& N : FUnusedFilters) Out << N << "\n";
    Out.flush();
    if (!F.commit()) StreamingMediaHintText("Unused_Codecs.txt could not be written");
}

// Adds a name once, whatever its case, and keeps the list sorted. With Save the file is written
// even if the name was already there. Empty names are refused; the constructor would skip them on
// reading anyway.
void TGlobal_streamingMEDIAObjectsManager::AddToUnusedFilters(const QString& Name, bool Save) {
    if (Name.isEmpty()) return;
    std::lock_guard Lock(FDSAccessCS);
    if (!FUnusedFilters.contains(Name, Qt::CaseInsensitive)) {
        FUnusedFilters << Name;
        std::sort(FUnusedFilters.begin(), FUnusedFilters.end(),
                  [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    }
    if (Save) SaveUnused();
}

void TGlobal_streamingMEDIAObjectsManager::RemoveFromUnusedFilters(const QString& Name, bool Save) {
    std::lock_guard Lock(FDSAccessCS);
    // Goes backwards, so that a removal doesn't shift entries still to be looked at; all spellings
    // that differ only in case are removed.
    for (int i = FUnusedFilters.size() - 1; i >= 0; --i)
        if (SameTextNoCase(FUnusedFilters[i], Name)) FUnusedFilters.removeAt(i);
    if (Save) SaveUnused();
}

// Decides whether a filter may be created or offered: it fails on a known fragment anywhere in the
// name, on certain beginnings, on an entry in the unused list and, on request, on the names
// unusable for export. The tests on fixed texts need no lock.
bool TGlobal_streamingMEDIAObjectsManager::IsNotForbiddenFilter(const QString& FilterName,
                                                                bool CheckForNonUsableExportFilters) const {
    // Compared with the lower-case name, so new entries must be in lower case or they never match.
    // They match anywhere: "buffer" rejects each filter with that word in its name.
    static const QStringList cFragments = {"zel team drommel",
                                           "mobjects",
                                           "orbnsvsource",
                                           "photo story source filter",
                                           "screen capture filter",
                                           "avi_renderer",
                                           "vbi surface",
                                           "audio source",
                                           "i-media",
                                           "sigma realmagic",
                                           "nvidia cd audio reader",
                                           "pp ces",
                                           "editing",
                                           "slideshow",
                                           "declicker",
                                           "buffer",
                                           "creative ac3 source"};
    // Also matched as parts of the name, but lowered at the comparison, so their case doesn't
    // matter. A longer name that contains an entry is rejected too.
    static const QStringList cExport = {"CyberLink AudAna Filter",
                                        "CyberLink Audio Commercial Cut Analyzer",
                                        "CyberLink Audio Decoder",
                                        "CyberLink Audio Effect",
                                        "CyberLink Audio Effect (PCM45)",
                                        "CyberLink Audio Effect (PLAYMV)",
                                        "CyberLink Audio Noise Reduction",
                                        "CyberLink Audio Null Renderer Filter",
                                        "CyberLink Audio Resampler",
                                        "CyberLink Audio Spectrum Analyzer (PLAYMV)",
                                        "CyberLink Audio Spectrum Analyzer(HomeNetwork)",
                                        "CyberLink Audio Wizard (PMV)",
                                        "CyberLink AudioCD Filter",
                                        "CyberLink AVI Audio Time Regulator",
                                        "Cyberlink Byte Counter Filter",
                                        "CyberLink DDR",
                                        "CyberLink Demultiplexer",
                                        "CyberLink Double Pin Tee",
                                        "Cyberlink Dump Dispatch Filter",
                                        "Cyberlink Dump Filter",
                                        "CyberLink DV Buffer",
                                        "CyberLink DV Dump Filter",
                                        "CyberLink DV Filter",
                                        "CyberLink DV Reader Filter",
                                        "CyberLink DVD Navigator (PCM45)",
                                        "CyberLink DVD Navigator (PLAYMV)",
                                        "CyberLink DVSD Modifier",
                                        "CyberLink Editing Service 3.0 (Source)",
                                        "CyberLink Frame Parser",
                                        "Cyberlink Gate Filter",
                                        "CyberLink Line21 Decoder (PLAYMV)",
                                        "CyberLink Line21 Decoder Filter (PCM45)",
                                        "CyberLink Load Image Filter",
                                        "CyberLink MP3 Wrapper-PCM",
                                        "CyberLink MPEG Decoder",
                                        "CyberLink MPEG Muxer",
                                        "CyberLink MPEG Splitter",
                                        "CyberLink Push-Mode CLStream",
                                        "Cyberlink Scene Detect Filter",
                                        "CyberLink SnapShot Filter",
                                        "CyberLink SnapShotTIP Filter",
                                        "CyberLink Stamp Effect",
                                        "Cyberlink Streamming Filter",
                                        "Cyberlink Sub-Picture Filter",
                                        "Cyberlink SubTitle (PMV)",
                                        "Cyberlink SubTitle Importor (PCM45)",
                                        "CyberLink TimeStretch Filter",
                                        "CyberLink TL MPEG Splitter",
                                        "CyberLink TL MPEG-1 Splitter",
                                        "CyberLink TL MPEG-2 Splitter",
                                        "Cyberlink TS Information",
                                        "CyberLink VAudAna Filter",
                                        "CyberLink VidAna Filter",
                                        "CyberLink Video Effect",
                                        "Cyberlink Video Regulator",
                                        "CyberLink Video Stabilizer",
                                        "CyberLink Video/SP Decoder",
                                        "CyberLink WMV/WMA Demultiplexer",
                                        "CyberLink YUY2 DeInterlace",
                                        "CyberLink YUY2 Sub-Sampling",
                                        "Hauppauge Now/Next",
                                        "Hauppauge PSI Parser",
                                        "Hauppauge Simulated Stereo",
                                        "Hauppauge Subtitles",
                                        "Hauppauge WinTV File Reader",
                                        "Hauppauge WinTV File Writer",
                                        "Hauppauge WinTV MPEG Splitter",
                                        "Hauppauge WinTV MPEG2 Muxer",
                                        "Hauppauge WinTV SnapShot"};
    const QString L = FilterName.toLower();
    for (const auto& Fr : cFragments)
        if (L.contains(Fr)) return false;
    // These count only at the start of the name, and with their separator: "BDA Tuner" is
    // rejected, "My BDA Tuner" is not.
    if (L.startsWith("bda ") || L.startsWith("bda-") || L.startsWith("wmt ")) return false;
    {
        // Held for this look-up alone. The scan calls this method without the lock, while other
        // threads may change the list.
        std::lock_guard Lock(FDSAccessCS);
        if (FUnusedFilters.contains(FilterName, Qt::CaseInsensitive)) return false;
    }
    if (CheckForNonUsableExportFilters)
        for (const auto& N : cExport)
            if (L.contains(N.toLower())) return false;
    return true;
}

namespace {
// False means that the file couldn't be opened, and Lines is then unchanged; an empty file gives
// true and an empty list.
bool LoadLines(const QString& FileName, QStringList& Lines) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream In(&F);
    Lines.clear();
    while (!In.atEnd()) Lines << In.readLine();
    return true;
}
void SaveLines(const QString& FileName, const QStringList& Lines) {
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QTextStream Out(&F);
    for (const auto& L : Lines) Out << L << "\n";
    Out.flush();
    if (!F.commit()) StreamingMediaHintText(FileName + " could not be written");
}
// Reads a source or splitter list: each line the filter's index as 8
// digits, then its name, which must be the enumerator's name at that index.
// The number of the first line that is not so (1-based), 0 when all are.
int ParseCacheLines(const QStringList& Lines, const DShow::TDSFilterEnumerator& DevEnum, QStringList& Names,
                    std::vector<int>& Indexes) {
    // "00000012Some Source" is read as index 12 and name "Some Source". It is accepted only if the
    // enumerator has that name at 12, so a list from another set of filters is noticed. Entries
    // before a bad line have already been added, which is why the caller passes temporary lists.
    for (int i = 0; i < Lines.size(); ++i) {
        const QString& L = Lines[i];
        bool Digits = L.size() >= 8;
        // isDigit also accepts digits of other scripts, so the character must be ASCII as well.
        // Eight digits give at most 99999999, which fits an int.
        for (int c = 0; Digits && c < 8; ++c) Digits = L[c].isDigit() && L[c].unicode() < 128;
        const int Index = Digits ? L.left(8).toInt() : -1;
        const QString Name = L.mid(8);
        if (Index < 0 || Index >= DevEnum.CountFilters() || Name.isEmpty() ||
            !SameTextNoCase(DevEnum.FilterName(Index), Name))
            return i + 1;
        Names << Name;
        Indexes.push_back(Index);
    }
    return 0;
}
}  // namespace

// A hook, when set, replaces the enumerator for each filter created through the manager; the scan
// then does without the separate process, so that the hook is really used.
TDSFilterRef TGlobal_streamingMEDIAObjectsManager::CreateFilter(int Index) {
    if (CreateFilterHook) return CreateFilterHook(Index);
    return FDevEnum_DirectShowFilters.GetBaseFilter(Index);
}

// Creates one filter for the scan and reports how it went, in the separate process where there is
// one, otherwise in this one. Probe is passed by reference, because it is dropped for the rest of
// the scan when the process turns out to be unavailable.
TGlobal_streamingMEDIAObjectsManager::TScannedFilter TGlobal_streamingMEDIAObjectsManager::CreateScannedFilter(
    int Index, std::unique_ptr<DShow::TFilterProbeProcess>& Probe) {
    TScannedFilter R;
    // The program's own filters load no plug-in: they are made here.
    if (Probe && FDevEnum_DirectShowFilters.IsFromPluginFile(Index)) {
        using TKind = DShow::TFilterProbeResult::TKind;
        // A creation past three times the limit counts as failed.
        const DShow::TFilterProbeResult P =
            Probe->Probe(FDevEnum_DirectShowFilters.FactoryName(Index),
                         std::chrono::milliseconds(3 * uint64_t(FilterCreateLimitMS)), FStopScan);
        if (P.Kind == TKind::Unavailable) {
            // No probe process to be had: the filters are made here.
            StreamingMediaHintText("Filter scan: " + P.Message + ": the filters are created by the program itself");
            // With the pointer empty, this filter goes on to the creation below, and the following
            // ones go there directly.
            Probe.reset();
        } else {
            // Stopped, Exception and Lost are kept apart, since the scan treats them differently:
            // a stop says nothing about the filter, while the other two leave it on the unused
            // list.
            R.Created = P.Kind == TKind::Created;
            R.IsFileSource = P.IsFileSource;
            R.Stopped = P.Kind == TKind::Stopped;
            if (P.Kind == TKind::Exception) R.Exception = P.Message;
            if (P.Kind == TKind::Lost) R.Lost = P.Message;
            return R;
        }
    }
    try {
        // Every installed plug-in's set-up runs here once; what some of
        // them keep of it is theirs (see TLeakCheckPause).
        const TLeakCheckPause ForeignSetUp;
        // Declared after the pause object and so destroyed before it: the filter is also released
        // while the leak check is paused.
        const TDSFilterRef F = CreateFilter(Index);
        R.Created = F != nullptr;
        R.IsFileSource = F && F->IsFileSource();
    } catch (const std::exception& E) {
        // The text is all that is kept of the exception. Created stays false, so the scan goes on
        // with the next filter and leaves this one marked as unused.
        R.Exception = QString::fromUtf8(E.what());
    }
    return R;
}

// Fills the source and splitter lists, from the three cache files if they still fit the
// enumeration, otherwise by creating each allowed filter once. The lists are appended to and must
// be empty at the start. A stopped scan leaves them partly filled and writes no cache files.
void TGlobal_streamingMEDIAObjectsManager::ScanDirectShowFilters(bool Refresh) {
    std::lock_guard Lists(FScanListsCS);
    std::unique_lock Lock(FDSAccessCS);
    auto& DevEnum = FDevEnum_DirectShowFilters;
    const QString FFilters = Path_Configuration + "CurrentFilters.txt";
    const QString FSources = Path_Configuration + "CurrentSources.txt";
    const QString FSplitters = Path_Configuration + "CurrentSplitters.txt";
    // All three files are needed; if one is missing, or a refresh is asked for, the filters are
    // scanned.
    if (!Refresh && QFile::exists(FFilters) && QFile::exists(FSources) && QFile::exists(FSplitters)) {
        StreamingMediaHintText("Loading filters...");
        LoadLines(FFilters, FSavedFilterNames);
        // The cache holds for exactly this enumeration: the same number of filters with the same
        // names in the same order. One filter added or removed leads to a new scan.
        bool Same = FSavedFilterNames.size() == DevEnum.CountFilters();
        for (int i = 0; Same && i < DevEnum.CountFilters(); ++i)
            Same = SameTextNoCase(DevEnum.FilterName(i), FSavedFilterNames[i]);
        // The source and splitter lists are used only when every line names
        // an installed filter by its index; a damaged one is built again.
        const auto ReadList = [&](const QString& List, QStringList& Names, std::vector<int>& Indexes) {
            QStringList Lines;
            if (!LoadLines(List, Lines)) {
                StreamingMediaHintText(List + " could not be read: scanning the filters again");
                return false;
            }
            if (const int Bad = ParseCacheLines(Lines, DevEnum, Names, Indexes); Bad > 0) {
                StreamingMediaHintText(List + QString(" is damaged (line %1): scanning the filters again").arg(Bad));
                return false;
            }
            return true;
        };
        // Both lists are read into locals and taken over together, so a damaged splitter list
        // doesn't leave the sources half loaded.
        QStringList SourceNames, SplitterNames;
        std::vector<int> SourceIndexes, SplitterIndexes;
        if (Same && ReadList(FSources, SourceNames, SourceIndexes) &&
            ReadList(FSplitters, SplitterNames, SplitterIndexes)) {
            SourceFilters_DSFilters << SourceNames;
            SourceFilters_Index.insert(SourceFilters_Index.end(), SourceIndexes.begin(), SourceIndexes.end());
            SplitterFilters_DSFilters << SplitterNames;
            SplitterFilters_Index.insert(SplitterFilters_Index.end(), SplitterIndexes.begin(), SplitterIndexes.end());
            StreamingMediaHintText("Loading filters OK");
            return;
        }
    }
    FSavedFilterNames.clear();
    FScanning = true;
    // Set back on each way out, including a stop or an exception; otherwise SaveUnused would go on
    // using its quick way of writing after the scan.
    const auto EndScanning = qScopeGuard([this] { FScanning = false; });
    // The enumeration is only changed by an update, which waits for the scan:
    // it is read here without the lock, which is held only while the lists
    // and the unused filters change.
    const int Count = DevEnum.CountFilters();
    Lock.unlock();
    // The filters are made in a process of their own when the program
    // names one (see DShow::TFilterProbeProcess), ended with the scan.
    std::unique_ptr<DShow::TFilterProbeProcess> Probe;
    // No separate process with a hook set, since the hook exists only in this process, nor without
    // a program to run.
    if (!CreateFilterHook && !DShow::FilterProbeProgram().isEmpty())
        Probe = std::make_unique<DShow::TFilterProbeProcess>(DShow::FilterProbeProgram(), QStringList());
    for (int i = 0; i < Count; ++i) {
        if (FStopScan.load()) {
            StreamingMediaHintText("Scanning filters stopped");
            return;
        }
        const QString N = DevEnum.FilterName(i);
        // Noted before the test for forbidden names, because the check at the next start compares
        // the complete enumeration and not only the filters tried.
        FSavedFilterNames << N;  // the scan's own, under the lists' lock
        // The unused list counts as forbidden here, so a filter that failed or crashed in an
        // earlier scan is not created again until it is taken off that list.
        if (N.isEmpty() || !IsNotForbiddenFilter(N, false)) continue;
        StreamingMediaHintText("Scanning filters [" + N + "]...");
        // The filter is written to the list before it is created. If its code brings the program
        // down, the entry remains in the file and the next start leaves this filter out.
        AddToUnusedFilters(N, true);
        // Taken after the list has been written, so the time for the file isn't counted against
        // the filter.
        auto T = std::chrono::steady_clock::now();
        const TScannedFilter F = CreateScannedFilter(i, Probe);
        if (F.Stopped) {
            // Not judged: it is used as before.
            RemoveFromUnusedFilters(N, true);
            StreamingMediaHintText("Scanning filters stopped");
            return;
        }
        // The name and the exception text go in with one call of arg, so a percent mark followed
        // by a digit in the name isn't filled with the second text.
        if (!F.Exception.isEmpty())
            StreamingMediaHintText(QString("GetBaseFilter(%1, [%2]) Exception[%3]: Added to \"Unused filters\"...")
                                       .arg(i)
                                       .arg(N, F.Exception));
        if (!F.Lost.isEmpty()) StreamingMediaHintText(QString("GetBaseFilter(%1, [%2]): %3").arg(i).arg(N, F.Lost));
        if (F.Created) {
            const QString L = N.toLower();
            // The name decides: "MPEG-2 Demultiplexer" counts because of "demulti". Sources are
            // found by what the filter itself can do, and one filter can go into both lists.
            const bool IsSplitter = L.contains("splitter") || L.contains("parser") || L.contains("demulti");
            const bool IsSource = F.IsFileSource;
            const auto Took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - T);
            // Taken for each filter found and not for the whole loop, so other threads can use the
            // lists' neighbours, such as the unused filters, during a long scan.
            std::lock_guard Step(FDSAccessCS);
            if (IsSplitter) {
                StreamingMediaHintText("Adding splitter-filter: " + N);
                SplitterFilters_DSFilters << N;
                SplitterFilters_Index.push_back(i);
            }
            if (IsSource) {
                StreamingMediaHintText("Adding source-filter: " + N);
                SourceFilters_DSFilters << N;
                SourceFilters_Index.push_back(i);
            }
            // Only a filter created below the limit leaves the unused list. With a limit of 5000
            // ms, one that took 7000 ms is still entered as source or splitter but stays marked as
            // unused, as does one that failed.
            if (uint32_t(Took.count()) < FilterCreateLimitMS) RemoveFromUnusedFilters(N, true);
        } else {
            StreamingMediaHintText(
                QString("GetBaseFilter(%1, [%2]) FAILED: Added to \"Unused filters\"...").arg(i).arg(N));
        }
    }
    // Needed again for the writing below. This point is reached only when the loop has gone
    // through all filters, so the cache never describes part of a scan.
    Lock.lock();
    SaveLines(FFilters, FSavedFilterNames);
    auto Lines = [](const QStringList& Names, const std::vector<int>& Index) {
        QStringList R;
        // Pads the index to the eight digits that ParseCacheLines expects: 12 becomes "00000012",
        // with the name directly after it. The name is appended rather than passed through arg, so
        // percent marks in it stay as they are.
        for (int i = 0; i < Names.size(); ++i) R << QString("%1").arg(Index[size_t(i)], 8, 10, QChar('0')) + Names[i];
        return R;
    };
    SaveLines(FSplitters, Lines(SplitterFilters_DSFilters, SplitterFilters_Index));
    SaveLines(FSources, Lines(SourceFilters_DSFilters, SourceFilters_Index));
    StreamingMediaHintText("Scanning filters OK");
}

// Searches the display names first, without regard to case, and then the factory names, which must
// match exactly. The result is a position in the enumerator, not in the sorted list; -1 means not
// found.
int TGlobal_streamingMEDIAObjectsManager::FindFilterIndexByName(const QString& Name) const {
    std::lock_guard Lock(FDSAccessCS);
    for (int i = 0; i < FSortedFilterNAMEs.size(); ++i)
        if (SameTextNoCase(FSortedFilterNAMEs[i], Name)) return FSortedFilterIndex[size_t(i)];
    // Factory names are accepted as well.
    for (int i = 0; i < FDevEnum_DirectShowFilters.CountFilters(); ++i)
        if (FDevEnum_DirectShowFilters.FactoryName(i) == Name) return i;
    return -1;
}

// Creates the filter an ID describes. A null ID, an empty name, an unknown filter or an exception
// during creation all give null, so callers need only one test.
TDSFilterRef TGlobal_streamingMEDIAObjectsManager::GetFilterFromQMX_DSFilterID(PQMX_DSFilterID ID) {
    std::lock_guard Lock(FDSAccessCS);
    if (!ID || ID->Name.isEmpty()) return nullptr;
    try {
        const auto& E = FDevEnum_DirectShowFilters;
        // The index is trusted only if class and name at that position still agree with the ID.
        // After filters were added or removed it may point to another one, and then the name
        // decides.
        if (ID->DevEnumIndex >= 0 && ID->DevEnumIndex < E.CountFilters() &&
            E.FilterCLSID(ID->DevEnumIndex) == ID->CLSID && SameTextNoCase(E.FilterName(ID->DevEnumIndex), ID->Name))
            return CreateFilter(ID->DevEnumIndex);
        const int Index = FindFilterIndexByName(ID->Name);
        return Index >= 0 ? CreateFilter(Index) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Finds the enumerated filter with the class of the given one. The outputs are reset first; if the
// class isn't enumerated the result is false, with CLSID already filled and the index still -1.
bool TGlobal_streamingMEDIAObjectsManager::FindFilterNameGUIDAndIndexByFilter_DSFilters(const TDSFilterRef& Filter,
                                                                                        QString& Name, QUuid& CLSID,
                                                                                        int& DevEnumIndex) const {
    Name.clear();
    CLSID = QUuid();
    DevEnumIndex = -1;
    if (!Filter) return false;
    CLSID = Filter->ClassID();
    const int Index = FDevEnum_DirectShowFilters.IndexOfCLSID(CLSID);
    if (Index < 0) return false;
    Name = FDevEnum_DirectShowFilters.FilterName(Index);
    DevEnumIndex = Index;
    return true;
}

bool TGlobal_streamingMEDIAObjectsManager::EnterSerialBuildRenderGraph_CS() {
    std::unique_lock Lock(FSerialMutex);
    // Waits at most one second for the signal from LeaveSerialBuildRenderGraph_CS. The result
    // tells whether it came; after false the caller goes on without having had its turn. The test
    // of the flag guards against wake-ups without a signal.
    const bool Had = FSerialCond.wait_for(Lock, std::chrono::milliseconds(1000), [this] { return FSerialSignalled; });
    // Uses up the signal, so one Leave lets one waiting thread through. The flag doesn't count:
    // two Leaves with no Enter between them let only one pass.
    FSerialSignalled = false;
    return Had;
}

void TGlobal_streamingMEDIAObjectsManager::LeaveSerialBuildRenderGraph_CS() {
    // The pause keeps some distance between two graph builds. It is left out while a project loads
    // and when no service gives a time (-1), and it runs before the mutex is taken, so waiting
    // threads can still time out.
    const int Sleep = CallOr(VideoServices().SleepTime_VideoLoaderSerializer, -1);
    if (Sleep >= 0 && !CallOr(TransportServices().IsProjectLoading, false))
        std::this_thread::sleep_for(std::chrono::milliseconds(Sleep));
    {
        std::lock_guard Lock(FSerialMutex);
        FSerialSignalled = true;
    }
    // The flag was set first, so a thread that comes later still finds the signal even if nobody
    // is waiting now.
    FSerialCond.notify_one();
}

// Looks for one media type on the pins of the given direction that meets all conditions. A null
// type or subtype and a tag of 0 stand for any value.
bool TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(const TDSFilterRef& Filter, const QUuid& MediaType,
                                                                const QUuid& MediaSubType, uint32_t FormatTag,
                                                                TPinDirection PinDir) const {
    if (!Filter) return false;
    try {
        for (const auto& Pin : Filter->PinsOf(PinDir)) {
            for (const auto& T : Pin->MediaTypes()) {
                if (!MediaType.isNull() && T.majortype != MediaType) continue;
                if (!MediaSubType.isNull() && T.subtype != MediaSubType) continue;
                // A format tag asks for a readable format block: audio needs
                // its wave format, other types any format.
                if (FormatTag != 0 &&
                    (T.majortype == MEDIATYPE_Audio ? T.formattype != FORMAT_WaveFormatEx : T.formattype.isNull()))
                    continue;
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

// Lists the filters with an input that accepts the format. Each allowed filter is created for the
// question, so this can take long. Strings and Objects grow together, with the enumerator's index
// as object.
void TGlobal_streamingMEDIAObjectsManager::AddMediaFormatCompatibleFiltersToStrings(const TDSMediaType* MediaType,
                                                                                    QStringList& Strings,
                                                                                    std::vector<int>& Objects) {
    if (!MediaType) return;
    for (int i = 0; i < FDevEnum_DirectShowFilters.CountFilters(); ++i) {
        const QString N = FDevEnum_DirectShowFilters.FilterName(i);
        if (!IsNotForbiddenFilter(N, false)) continue;
        try {
            const auto F = CreateFilter(i);
            if (!F) continue;
            // Only S_OK is a yes: S_FALSE is a success code too but means refusal. The first
            // accepting pin ends the search, so a filter with several fitting inputs is listed
            // once.
            for (const auto& Pin : F->PinsOf(TPinDirection::Input))
                if (Pin->QueryAccept(*MediaType) == S_OK) {
                    Strings << QString("%1.  ").arg(i) + N;
                    Objects.push_back(i);
                    break;
                }
        } catch (const std::exception& E) {
            // A filter that throws is listed as well, with the message before its number and name,
            // so the user sees which one failed.
            Strings << QString::fromUtf8(E.what()) + QString(" at %1.  ").arg(i) + N;
            Objects.push_back(i);
        }
    }
}

// ---------------------------------------------------------------------------
// Selection helpers
// ---------------------------------------------------------------------------

bool SetNDISourceFilter(TQMX_DShowFilterConfiguration* Configuration, const QString& SourceName) {
    if (!Global_streamingMEDIAObjectsManager || !Configuration || !StringStartsWith("ndi://", SourceName, false))
        return false;
    // The category goes first, because a change to a negative index clears the filter name, which
    // would undo the next line in reverse order.
    Configuration->SetCategoryIndex(Global_streamingMEDIAObjectsManager->FDevEnum_DirectShowFilters.GetCategoryINDEX());
    Configuration->SetFilterName("NDI Source");
    return true;
}

// Gives each entry its index and marks repeated names: three filters "Cam" become "0.  Cam", "1.
// Cam (Dup 1)" and "2.  Cam (Dup 2)". Names that differ only in case count as repeated.
void AddDevEnumFiltersToStrings(const TDSFilterEnumerator* DevEnum, QStringList& Strings, std::vector<int>& Objects) {
    if (!DevEnum) return;
    std::map<QString, int> Seen;
    for (int i = 0; i < DevEnum->CountFilters(); ++i) {
        QString N = DevEnum->FilterName(i);
        const int n = Seen[N.toLower()]++;
        if (n > 0) N += QString(" (Dup %1)").arg(n);
        Strings << QString("%1.  ").arg(i) + N;
        Objects.push_back(i);
    }
}

// Returns the position of the configured filter and corrects it if the stored one is out of date.
// The stored index is used only if class and name agree there; otherwise the first filter with the
// name is taken. Without a match the result is -1 and the configuration stays unchanged.
int GetFilterIndexOfConfiguration(const TDSFilterEnumerator* DevEnum, TQMX_DShowFilterConfiguration* C) {
    if (!DevEnum || !C || C->FFilterName.isEmpty()) return -1;
    if (C->FFilterIndex >= 0 && C->FFilterIndex < DevEnum->CountFilters() &&
        DevEnum->FilterCLSID(C->FFilterIndex) == C->FFilterCLSID &&
        SameTextNoCase(DevEnum->FilterName(C->FFilterIndex), C->FFilterName))
        return C->FFilterIndex;
    for (int i = 0; i < DevEnum->CountFilters(); ++i)
        if (CompareTextNoCase(DevEnum->FilterName(i), C->FFilterName) == 0) {
            // Goes through the setter, so a corrected index also reaches a capture data object and
            // may cause a player update.
            C->SetFilterIndex(i);
            return i;
        }
    return -1;
}

int IndexOfStringsObject(int Value, const std::vector<int>* Objects) {
    if (!Objects) return -1;
    for (size_t i = 0; i < Objects->size(); ++i) {
        const int O = (*Objects)[i];
        // Any negative value stands for no choice and finds the entry marked -1 or -2: with
        // objects -1, 0, 1 the value -5 gives position 0. The result is the position in the list,
        // not the object.
        if (O == Value || (Value < 0 && (O == -1 || O == -2))) return int(i);
    }
    return -1;
}

// Brings the configuration's sizes and frame time into the range of the capabilities. It changes
// the fields directly, so no player update follows from it.
void AdjustConfigurationToVideoCaps(TQMX_DShowFilterConfiguration* C, const TVideoStreamConfigCaps& Caps) {
    if (!C) return;
    auto Fit = [](int& V, int Gran, int Min, int Max) {
        // Rounds down to the step first and applies the limits after it. With step 16, minimum 160
        // and maximum 1920, 1000 becomes 992, 2500 becomes 1920 and 100 becomes 160; an unset 0
        // takes the maximum. A step of 0 skips the rounding, which would divide by zero.
        if (Gran > 0) V = (V / Gran) * Gran;
        if (V <= 0 || V > Max) V = Max;
        if (V < Min) V = Min;
    };
    Fit(C->FMediaFormatPreferredVideoOut_SourceX, Caps.CropGranularityX, Caps.MinCroppingSizeX, Caps.MaxCroppingSizeX);
    Fit(C->FMediaFormatPreferredVideoOut_SourceY, Caps.CropGranularityY, Caps.MinCroppingSizeY, Caps.MaxCroppingSizeY);
    Fit(C->FMediaFormatPreferredVideoOut_DestX, Caps.OutputGranularityX, Caps.MinOutputSizeX, Caps.MaxOutputSizeX);
    Fit(C->FMediaFormatPreferredVideoOut_DestY, Caps.OutputGranularityY, Caps.MinOutputSizeY, Caps.MaxOutputSizeY);
    // Compared in 64 bits, as the limits may be wider than the field. With a minimum of 333333 a
    // frame time of 200000 becomes 333333, about 30 frames per second.
    int64_t T = C->FMediaFormatPreferredVideoOut_Frametime;
    if (T < Caps.MinFrameInterval) T = Caps.MinFrameInterval;
    if (T > Caps.MaxFrameInterval) T = Caps.MaxFrameInterval;
    C->FMediaFormatPreferredVideoOut_Frametime = int(T);
}

// Offers the format to the pins in turn until one takes it. If none does, the result is the error
// of the last pin, or E_INVALIDARG when there is no pin in that direction.
HRESULT SetPinStreamConfigFormat(const TDSFilterRef& Filter, TPinDirection PinDir, const TDSMediaType* MediaType) {
    if (!Filter || !MediaType) return E_INVALIDARG;
    HRESULT Result = E_INVALIDARG;
    for (const auto& P : Filter->PinsOf(PinDir)) {
        Result = P->SetFormat(*MediaType);
        if (Succeeded(Result)) break;
    }
    return Result;
}

namespace {
TDSPinRef FirstStreamConfigPin(const TDSFilterRef& Filter, TPinDirection PinDir) {
    for (const auto& P : Filter->PinsOf(PinDir))
        if (P->HasStreamConfig()) return P;
    return nullptr;
}

void AddNoneLine(QStringList& Strings, std::vector<int>& Objects, const QString& Text) {
    // Only an empty list gets the line, so a caller that has put in a first entry of its own keeps
    // it. The object -1 is what IndexOfStringsObject finds for negative values.
    if (!Strings.isEmpty()) return;
    Strings << Text;
    Objects.push_back(-1);
}

TVideoStreamConfigCaps VideoCapsOfStreamCaps(const TDSStreamCaps& C) {
    TVideoStreamConfigCaps V;
    // A size with a range can be set in steps of 1; a fixed size gets step 0, which makes
    // AdjustConfigurationToVideoCaps skip the rounding and use the limits alone. The stream
    // describes one range, which serves for cropping and output alike.
    V.CropGranularityX = V.OutputGranularityX = C.MinWidth < C.MaxWidth ? 1 : 0;
    V.CropGranularityY = V.OutputGranularityY = C.MinHeight < C.MaxHeight ? 1 : 0;
    V.MinCroppingSizeX = V.MinOutputSizeX = C.MinWidth;
    V.MaxCroppingSizeX = V.MaxOutputSizeX = C.MaxWidth;
    V.MinCroppingSizeY = V.MinOutputSizeY = C.MinHeight;
    V.MaxCroppingSizeY = V.MaxOutputSizeY = C.MaxHeight;
    V.MinFrameInterval = C.MinFrameInterval;
    V.MaxFrameInterval = C.MaxFrameInterval;
    return V;
}

QString FrameIntervalRangeText(const TDSStreamCaps& C) {
    // 10000 units of 100 ns are a millisecond, and the division drops the rest: 333333 to 400000
    // reads "33..40ms".
    return QString(", I: %1..%2ms").arg(C.MinFrameInterval / 10000).arg(C.MaxFrameInterval / 10000);
}

// The configuration's preferred video output pin of a new instance of its filter.
TDSPinRef PreferredVideoOutPin(const TDSFilterEnumerator* DevEnum, const TQMX_DShowFilterConfiguration* C,
                               TDSFilterRef& Filter) {
    // The pin index counts the filter's pins of both directions. Any value unset or out of range
    // gives null, as does a pin without stream configuration.
    if (!DevEnum || !C || C->FFilterIndex < 0 || C->FPinIndex_PreferredVideoOut < 0 || C->FFilterName.isEmpty())
        return nullptr;
    if (C->FFilterIndex >= DevEnum->CountFilters()) return nullptr;
    // Handed out through the parameter, so the caller holds the new filter for as long as it works
    // with the pin.
    Filter = DevEnum->GetBaseFilter(C->FFilterIndex);
    if (!Filter) return nullptr;
    const auto Pins = Filter->Pins();
    if (C->FPinIndex_PreferredVideoOut >= int(Pins.size())) return nullptr;
    const auto& P = Pins[size_t(C->FPinIndex_PreferredVideoOut)];
    return P->HasStreamConfig() ? P : nullptr;
}
}  // namespace

// Gets the capability with the given number from the first configurable pin. Both outputs are
// emptied first and stay empty on an error: E_NOINTERFACE when no pin can be configured,
// E_INVALIDARG for a missing filter or a wrong index.
HRESULT GetPinStreamConfigCaps(const TDSFilterRef& Filter, TPinDirection PinDir, int Index,
                               std::unique_ptr<TDSMediaType>& MediaType, std::unique_ptr<TDSStreamCaps>& Caps) {
    MediaType.reset();
    Caps.reset();
    if (!Filter || Index < 0) return E_INVALIDARG;
    const auto P = FirstStreamConfigPin(Filter, PinDir);
    if (!P) return E_NOINTERFACE;
    const auto All = P->StreamCaps();
    if (Index >= int(All.size())) return E_INVALIDARG;
    // Both results are copies, so they stay valid when the pin and the list read here are gone.
    Caps = std::make_unique<TDSStreamCaps>(All[size_t(Index)]);
    MediaType = std::make_unique<TDSMediaType>(Caps->MediaType);
    return S_OK;
}

// Lists the wave formats of the matching pins with their rate. The object is the format's number
// within its own pin, so numbers repeat if several pins have formats.
bool AddPinStreamCapsWithBitrateToStrings(const TDSFilterRef& Filter, QStringList& Strings, std::vector<int>& Objects,
                                          TPinDirection PinDir) {
    if (!Filter) return false;
    AddNoneLine(Strings, Objects, "[None]");
    bool Result = false;
    const auto Pins = Filter->Pins();
    for (size_t i = 0; i < Pins.size(); ++i) {
        const auto& P = Pins[i];
        if (P->Direction() != PinDir || !P->HasStreamConfig()) continue;
        // Declared outside the try block, so the message can name the capability at which the pin
        // failed.
        int j = 0;
        try {
            const auto All = P->StreamCaps();
            for (; j < int(All.size()); ++j) {
                // Set for any capability found, also for one that isn't a wave format and is
                // passed over by the next test.
                Result = true;
                const auto& C = All[size_t(j)];
                if (C.MediaType.formattype != FORMAT_WaveFormatEx) continue;
                Strings << MediaTypeToString(C.MediaType) + " @" + IntToStrDots(C.AvgBytesPerSec) + "bps";
                Objects.push_back(j);
            }
        } catch (const std::exception& E) {
            // An exception ends this pin only; lines already added stay, and the next pin is still
            // read.
            StreamingMediaHintText(QString("Exception: Pin(%1).StreamConfig.GetStreamCaps(%2): %3")
                                       .arg(i)
                                       .arg(j)
                                       .arg(QString::fromUtf8(E.what())));
        }
    }
    return Result;
}

bool AddPinStreamCapsToStrings(const TDSFilterRef& Filter, QStringList& Strings, std::vector<int>& Objects,
                               TPinDirection PinDir, bool IsAudio) {
    if (!Filter) return false;
    AddNoneLine(Strings, Objects, "[None]");
    // Unlike the list with bit rates, this one uses a single pin, so each object is a clear index
    // for GetPinStreamConfigCaps with the same direction.
    const auto P = FirstStreamConfigPin(Filter, PinDir);
    if (!P) return false;
    bool Result = false;
    const auto All = P->StreamCaps();
    for (size_t j = 0; j < All.size(); ++j) {
        const auto& C = All[j];
        QString Text = MediaTypeToString(C.MediaType);
        // A range is shown only where there is one: audio with different lowest and highest sample
        // rates, video with different frame intervals.
        if (IsAudio && C.MinSampleRate != C.MaxSampleRate)
            Text += QString(", I: %1..%2Hz").arg(C.MinSampleRate).arg(C.MaxSampleRate);
        else if (!IsAudio && C.MinFrameInterval != C.MaxFrameInterval)
            Text += FrameIntervalRangeText(C);
        Strings << Text;
        Objects.push_back(int(j));
        Result = true;
    }
    return Result;
}

void AddPreferredVideoOutCapsToStrings(const TDSFilterEnumerator* DevEnum, const TQMX_DShowFilterConfiguration* C,
                                       QStringList& Strings, std::vector<int>& Objects) {
    if (!DevEnum || !C || C->FFilterIndex < 0 || C->FPinIndex_PreferredVideoOut < 0 || C->FFilterName.isEmpty()) return;
    // Added before the filter is created, so the list offers at least this choice when the filter
    // or its pin can't be had.
    AddNoneLine(Strings, Objects, "None (-1)");
    TDSFilterRef Filter;
    const auto P = PreferredVideoOutPin(DevEnum, C, Filter);
    if (!P) return;
    const auto All = P->StreamCaps();
    for (size_t j = 0; j < All.size(); ++j) {
        Strings << MediaTypeToString(All[j].MediaType) + FrameIntervalRangeText(All[j]);
        Objects.push_back(int(j));
    }
}

// Reads range and media type of the configured format from a new instance of the filter. On false,
// Caps and MediaType are left as they were.
bool GetPreferredVideoOutCaps(const TDSFilterEnumerator* DevEnum, const TQMX_DShowFilterConfiguration* C,
                              TVideoStreamConfigCaps& Caps, TDSMediaType& MediaType) {
    TDSFilterRef Filter;
    const auto P = PreferredVideoOutPin(DevEnum, C, Filter);
    if (!P || C->FMediaFormatIndex_PreferredVideoOut < 0) return false;
    const auto All = P->StreamCaps();
    // The stored format number may come from another device or driver, so it is checked against
    // the present list.
    if (C->FMediaFormatIndex_PreferredVideoOut >= int(All.size())) return false;
    const auto& S = All[size_t(C->FMediaFormatIndex_PreferredVideoOut)];
    Caps = VideoCapsOfStreamCaps(S);
    MediaType = S.MediaType;
    return true;
}

// Puts the wanted size and frame time into a video type and returns whether anything was set.
// Values of 0 mean no wish and leave the type's own.
bool ApplyConfigurationToVideoMediaType(const TQMX_DShowFilterConfiguration* C, TDSMediaType* MediaType) {
    if (!C || !MediaType || MediaType->majortype != MEDIATYPE_Video) return false;
    bool Any = false;
    // Width and height apply only together; one alone would distort the picture's shape.
    if (C->FMediaFormatPreferredVideoOut_DestX > 0 && C->FMediaFormatPreferredVideoOut_DestY > 0) {
        MediaType->Width = C->FMediaFormatPreferredVideoOut_DestX;
        MediaType->Height = C->FMediaFormatPreferredVideoOut_DestY;
        Any = true;
    }
    if (C->FMediaFormatPreferredVideoOut_Frametime > 0) {
        MediaType->AvgTimePerFrame = C->FMediaFormatPreferredVideoOut_Frametime;
        // The rate follows from the interval in units of 100 ns: 10000000 / 400000 = 25. Both
        // fields are set, so they can't contradict each other.
        MediaType->FrameRate = 10000000.0 / C->FMediaFormatPreferredVideoOut_Frametime;
        Any = true;
    }
    return Any;
}

// Connects OutPin to Filter. If the pin is already connected, either the filter behind it is
// removed or Filter is added at the end of the existing chain. S_FALSE means that nothing was
// tried, for a missing argument or because no input was free.
HRESULT ConnectPinToFilter(TDSGraph* Graph, const TDSPinRef& OutPin, const TDSFilterRef& Filter, bool UseConnectDirect,
                           bool ReplaceDownstream, bool RemoveFilterOnFailure) {
    HRESULT Result = S_FALSE;
    if (!Graph || !OutPin || !Filter) return Result;
    TDSPinRef Current = OutPin;
    if (const auto Peer = OutPin->ConnectedTo()) {
        Result = S_OK;
        TDSFilterRef D = Peer->Filter();
        if (ReplaceDownstream) {
            // Already connected as wanted, so the connection is left alone and S_OK returned.
            if (D == Filter) return Result;
            Graph->Disconnect(OutPin);
            if (D) Result = Graph->RemoveFilter(D);
        } else {
            // Follows the chain to its end or to Filter. For OutPin to A to B and a new filter C,
            // D goes from A to B, and Current ends as B's output, to which C is then connected.
            // Where a filter has several connected outputs, the last one is followed.
            while (D && D != Filter) {
                const auto Outs = D->PinsOf(TPinDirection::Output);
                TDSFilterRef Next;
                for (const auto& P : Outs) {
                    Current = P;
                    if (const auto PP = P->ConnectedTo()) Next = PP->Filter();
                }
                if (!Next) break;
                D = Next;
            }
            if (D == Filter) return Result;
        }
    }
    // Has to be reset, since the steps above leave S_OK for a connected pin, and the loop below
    // would take that as done and stop before connecting.
    Result = S_FALSE;
    for (const auto& I : Filter->PinsOf(TPinDirection::Input)) {
        if (Result == S_OK) break;
        // An input fed by another pin is passed over; one already fed by Current is disconnected
        // first, so that the connection can be made anew.
        if (const auto Peer = I->ConnectedTo()) {
            if (Peer != Current || Failed(Graph->Disconnect(I))) continue;
        }
        try {
            HRESULT hr = E_FAIL;
            // The direct connection adds no filters. If it isn't wanted or fails, Connect is used,
            // which may put converters in between. A partial rendering is reported as plain
            // success.
            if (UseConnectDirect) hr = Graph->ConnectDirect(Current, I);
            if (!UseConnectDirect || Failed(hr)) hr = Graph->Connect(Current, I);
            Result = hr == VFW_S_PARTIAL_RENDER ? S_OK : hr;
        } catch (...) {
            if (Result == S_OK) Result = E_FAIL;
        }
    }
    // S_FALSE isn't a failure, so a filter for which no input was tried stays in the graph.
    if (Failed(Result) && RemoveFilterOnFailure) Graph->RemoveFilter(Filter);
    return Result;
}

// Connects the first output of Up that fits an input of Down. Only the first fitting pair is tried
// and its result returned; E_FAIL means that no pair was found or that a pin was still in use.
HRESULT ConnectFilterToFilter(TDSGraph* Graph, const TDSFilterRef& Up, const TDSFilterRef& Down, bool UseConnectDirect,
                              bool ReplaceConnected, bool RemoveFilterOnFailure) {
    if (!Graph || !Up || !Down) return S_FALSE;
    HRESULT Result = E_FAIL;
    for (const auto& I : Down->PinsOf(TPinDirection::Input)) {
        auto Types = I->MediaTypes();
        // An input that names no types gets one empty type, which skips the question to the output
        // pin below, so the first available output is taken.
        if (Types.empty()) Types.push_back(TDSMediaType());
        for (const auto& T : Types) {
            TDSPinRef O;
            for (const auto& P : Up->PinsOf(TPinDirection::Output)) {
                if (P->IsConnected() && !ReplaceConnected) continue;
                if (!T.IsNull() && P->QueryAccept(T) != S_OK) continue;
                O = P;
                break;
            }
            if (!O) continue;
            // The filter that was on the output leaves the graph, unless it is one of the two to
            // be connected, which happens when they are already joined by another pin.
            if (ReplaceConnected && O->IsConnected()) {
                const auto Peer = O->ConnectedTo();
                const auto PF = Peer ? Peer->Filter() : nullptr;
                Graph->Disconnect(O);
                if (PF && PF != Up && PF != Down) Graph->RemoveFilter(PF);
            }
            // A pin still in use can't be connected again; the result is the E_FAIL set at the
            // start.
            if (O->IsConnected() || I->IsConnected()) return Result;
            Result = S_FALSE;
            if (UseConnectDirect) Result = Graph->ConnectDirect(O, I);
            if (!UseConnectDirect || Failed(Result)) Result = Graph->Connect(O, I);
            if (Result == VFW_S_PARTIAL_RENDER) Result = S_OK;
            if (Failed(Result) && RemoveFilterOnFailure) Graph->RemoveFilter(Down);
            return Result;
        }
    }
    return Result;
}

bool SameStreamingSourceName(const QString& A, const QString& B) {
    if (CallOr(InstanceLinkServices().LANClientIsEnabled, false)) {
        // A LAN client knows a shared file under a mapped path, so both names are mapped before
        // they are compared and the two forms of one source count as equal. Without a mapping
        // function the names are compared as they are.
        const auto& Map = InstanceLinkServices().AdjustFileNameToZELNETPath;
        return SameTextNoCase(CallOr(Map, A, A), CallOr(Map, B, B));
    }
    return SameTextNoCase(A, B);
}

// Maps the name only for a project opened as LAN client. An empty name, a shutdown in progress or
// a missing service gives the name back unchanged.
QString AdjustSourceNameToLANClientPath(const QString& SourceName) {
    if (!SourceName.isEmpty() && !ApplicationIsShuttingDown && CallOr(TransportServices().ProjectIsLANClient, false))
        return CallOr(InstanceLinkServices().AdjustFileNameToZELNETPath, SourceName, SourceName);
    return SourceName;
}
