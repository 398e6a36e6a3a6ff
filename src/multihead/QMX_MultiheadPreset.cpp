/*
 * Holds multi-head presets, each a list of heads with shared view, soft-edge, stereo and VR
 * settings, and the manager that owns the loaded, current and rendered ones. Preset setters change
 * a field under the preset's lock and, where needed, run Update_Preset after releasing it.
 * Choosing a preset copies its data into the manager's one current preset through CopyDataFrom, so
 * that object stays the same while its contents change. Both classes count changes in a tag, and
 * the manager also tells the renderer that camera and view need an update. Both lock types are
 * taken again by nested calls on the same thread, so they must stay re-entrant. Manager methods
 * that disturb drawing enter the rendering lock before the manager's own lock and leave it last.
 */
#include "multihead/QMX_MultiheadPreset.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>
#include <type_traits>

// Shared by all presets. The parameters have the shape of the Load and Save calls made below: the
// preset, a file name and the flags. A std::function starts out empty, and calling it in that
// state throws std::bad_function_call, so test or assign it first.
std::function<bool(TQMX_MultiAdapterPresentationConfiguration_Preset*, const QString&, bool)>
    TQMX_MultiAdapterPresentationConfiguration_Preset::LoadHook;
std::function<bool(TQMX_MultiAdapterPresentationConfiguration_Preset*, const QString&, bool, bool)>
    TQMX_MultiAdapterPresentationConfiguration_Preset::SaveHook;

namespace {
// Timeout for the rendering lock in CopyDataFrom; the manager's methods pass 10000 instead and
// give up when the lock is not obtained.
constexpr uint32_t cWait = 0xFFFFFFFFu;
// Part of each preset's file name on disk and of the current-preset file. A changed extension
// would leave files that are already saved unfound.
const QString cExtension = QStringLiteral(".ZEL_MultiHeadPreset");

// Removes one leading "ZEL ", case-sensitive and with its space: "ZEL Wall" becomes "Wall", while
// "zel Wall" and "ZELWall" stay as they are. Read-only presets are not passed through here by
// SetName and GetFilename, so they keep the prefix in name and file.
QString StripZEL(QString Name) {
    if (Name.startsWith("ZEL ")) Name.remove(0, 4);
    return Name;
}
}  // namespace

QString PresetModeCaption(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode Mode) {
    switch (Mode) {
        case pmDirect:
            return "Manual: Directly configurate heads";
        case pmLeftToRight:
            return "Automatic: Left -> Right (Top -> Down)";
        case pmRightToLeft:
            return "Automatic: Right -> Left (Bottom -> Up)";
    }
    // Reached for a value outside the three modes, for example one cast from a stored number; the
    // caller then gets an empty caption.
    return QString();
}

QString ViewportAdjustmentCaption(TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment V) {
    // The enum value is the index, so the captions must stay in the order of the enum, and a new
    // enum value needs both its text here and a new upper bound in the test below.
    static const char* cCaptions[] = {"Centered",      "Left / Top",        "Centered / Top",
                                      "Right / Top",   "Left / Centered",   "Right / Centered",
                                      "Left / Bottom", "Centered / Bottom", "Right / Bottom"};
    return V >= 0 && V <= vaRightBottom ? QString(cCaptions[V]) : QString();
}

QString HeadEyeTypeCaption(TQMX_Renderer_HeadEyeType V) {
    static const char* cCaptions[] = {"Mono", "Left eye", "Right eye"};
    // The range test comes before the array access, so a value outside the enum gives an empty
    // string instead of a read past the table.
    return V >= 0 && V <= etStereo3DRightEye ? QString(cCaptions[V]) : QString();
}

QString SoftedgeAreaName(TQMX_ViewportSoftedgeArea Area) {
    static const char* cNames[] = {"Center", "Left", "Right", "Top", "Bottom"};
    return Area >= 0 && Area <= vsaBottom ? QString(cNames[Area]) : QString();
}

// ---------------------------------------------------------------------------
// Preset
// ---------------------------------------------------------------------------

TQMX_MultiAdapterPresentationConfiguration_Preset::TQMX_MultiAdapterPresentationConfiguration_Preset(
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Assigned_Manager)
    : FAssigned_Manager(Assigned_Manager) {
    TQMXWriteAccessGuard W(FAccessCS);
    FWithinUpdate = 1;
    // -1 matches no real count, so SetAdaptersCount(1) below does not take its early exit for an
    // unchanged number and really creates the first head.
    FNumHeads = -1;
    // Takes the write lock a second time while this constructor holds it, which works because the
    // lock is re-entrant for its owner.
    SetAdaptersCount(1);
    FWithinUpdate = 0;
}

TQMX_MultiAdapterPresentationConfiguration_Preset::~TQMX_MultiAdapterPresentationConfiguration_Preset() {
    TQMXWriteAccessGuard W(FAccessCS);
    FWithinUpdate = 1;
    FAdapterConfigs.clear();
    FAssigned_Manager = nullptr;
}

// A counter, not a flag, so update sections can nest: two calls with true need two with false
// before it is back at zero. Each true must be paired with one false.
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetWithinUpdate(bool Value) {
    if (Value)
        ++FWithinUpdate;
    else
        --FWithinUpdate;
}

QString TQMX_MultiAdapterPresentationConfiguration_Preset::GetName() {
    TQMXReadAccessGuard R(FAccessCS);
    return FName;
}

// Stores the name, without the "ZEL " prefix unless the preset is read-only. Giving a name to a
// nameless preset does not count as a rename; replacing an existing name by another does, and the
// flag is kept for the next save.
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetName(const QString& Value) {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        if (!W.OwnsLock()) return;
        if (!FName.isEmpty() && FName != Value) FNameChangedSinceLastSaving = true;
        FName = FReadOnly ? Value : StripZEL(Value);
    }
    // Called after the write lock above is released, because the manager passes the change on to
    // the renderer. This counts in the manager's tag, not in the preset's own.
    if (FAssigned_Manager) FAssigned_Manager->IncLastChangeTAG();
}

QString TQMX_MultiAdapterPresentationConfiguration_Preset::GetFilename() {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock()) return QString();
    // A read-only preset keeps its prefix in the file name, so "ZEL Wall" as a read-only preset
    // and "Wall" as an ordinary one get two different files. For the others the result must match
    // TManager::PresetFileOf.
    const QString Name = FReadOnly ? FName : StripZEL(FName);
    return Path_Presets_Multihead + ReplaceInvalidFileNameChars(Name + cExtension, '_');
}

int TQMX_MultiAdapterPresentationConfiguration_Preset::GetAdaptersCount() {
    TQMXReadAccessGuard R(FAccessCS);
    // A guard can come back without the lock; the getters then answer with a neutral value, here 0
    // heads, instead of reading unprotected data.
    return R.OwnsLock() ? int(FAdapterConfigs.size()) : 0;
}

namespace {
// What a head count puts into a head: the head's number, no description or
// colour, zoom 1, the default masks and colour management.
void initPresetHeadDefaults(TQMX_SingleAdapterPresentationConfiguration& H,
                            TQMX_MultiAdapterPresentationConfiguration_Preset* Preset, int Index) {
    // The back reference has to point to the preset that owns the list, so it is set again
    // whenever heads are created or copied between presets.
    H.AssignedConfiguration = Preset;
    H.HeadID = Index;
    H.HeadDescription.clear();
    H.HeadColor = cNoHeadColor;
    H.ShowHeadDescription = false;
    H.Offset_ViewZoom = {1, 1};
    // Starts at vsaLeft: the centre of a head has no edge to blend and gets no default mask name.
    for (int a = vsaLeft; a <= vsaBottom; ++a) H.SoftedgeMaskName[size_t(a)] = "Default";
    H.ColorManagement = DefaultColormanagementShaderStatus;
    H.ColorManagement.CalculationMode = cmssMixed;
    // These pointers are caches looked up by mask and warp name. They are cleared together with
    // the names so that none keeps pointing to what an earlier name meant.
    H.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
    H.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
}
}  // namespace

// Sets the head count and puts the defaults into every head, also into those that existed before;
// use ChangeAdaptersCountKeepingHeads to keep them. Only the fields named in
// initPresetHeadDefaults are reset, so a surviving head keeps its camera offsets, for example. An
// unchanged count returns at once and resets nothing.
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetAdaptersCount(int Value) {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        if (!W.OwnsLock() || Value == FNumHeads) return;
        const int Count = std::max(0, Value);
        FAdapterConfigs.resize(size_t(Count));
        for (int i = 0; i < Count; ++i) initPresetHeadDefaults(FAdapterConfigs[size_t(i)], this, i);
        FNumHeads = Value;
    }
    // Runs outside the scope above, so this method's own write guard is already gone when the
    // update takes the lock itself.
    Update_Preset();
}

// Like SetAdaptersCount, but surviving heads keep their settings. Going from 2 to 4 heads leaves
// heads 0 and 1 as they are and gives 2 and 3 the defaults; going from 4 to 2 cuts off the last
// two.
void TQMX_MultiAdapterPresentationConfiguration_Preset::ChangeAdaptersCountKeepingHeads(int Value) {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        if (!W.OwnsLock() || Value == FNumHeads) return;
        const int Count = std::max(0, Value);
        const int Kept = std::min(Count, int(FAdapterConfigs.size()));
        FAdapterConfigs.resize(size_t(Count));
        // The kept heads are only tied to this preset again; their HeadID is left alone, so it can
        // differ from the position after KeepOnlyHeads.
        for (int i = 0; i < Kept; ++i) FAdapterConfigs[size_t(i)].AssignedConfiguration = this;
        for (int i = Kept; i < Count; ++i) initPresetHeadDefaults(FAdapterConfigs[size_t(i)], this, i);
        FNumHeads = Value;
    }
    Update_Preset();
}

// Reduces the preset to the given positions, in the given order; positions out of range are
// skipped and a repeated one yields the head twice. Each head keeps its HeadID and the place it
// had in the full arrangement. Returns false and changes nothing when no position is valid, the
// preset is read-only or the lock is not obtained.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::KeepOnlyHeads(const std::vector<int>& Heads) {
    // The offsets first: an automatic arrangement places a head by its
    // number among all heads.
    std::vector<std::pair<int, TPointF>> Kept;
    const int Count = GetAdaptersCount();
    for (int H : Heads)
        if (H >= 0 && H < Count) Kept.emplace_back(H, GetOffset_ViewPlanePosition(H));
    if (Kept.empty()) return false;
    {
        TQMXWriteAccessGuard W(FAccessCS);
        // The offsets were read before this lock was taken. If the number of heads changed in
        // between, positions and offsets no longer fit together, so the method gives up.
        if (!W.OwnsLock() || FReadOnly || int(FAdapterConfigs.size()) != Count) return false;
        std::vector<TQMX_SingleAdapterPresentationConfiguration> Configs;
        Configs.reserve(Kept.size());
        for (const auto& [H, Offset] : Kept) {
            // Copied rather than moved, since the same position may occur more than once in the
            // list.
            Configs.push_back(FAdapterConfigs[size_t(H)]);
            Configs.back().Offset_ViewPlanePosition = Offset;
        }
        FAdapterConfigs = std::move(Configs);
        FNumHeads = int(FAdapterConfigs.size());
        // From now on the stored offsets count. With four heads in a row, an auto offset of 1 and
        // base 0, head 2 sits at x = 0.5; left on automatic, it would be computed as the only head
        // and jump to 0.
        FAutomatic_ViewPlanePosition = false;
    }
    Update_Preset();
    return true;
}

// Columns by integer division, so a remainder is dropped: 5 heads in 2 rows give 2. A row count of
// 0 or less is taken as 1 to avoid dividing by zero.
int TQMX_MultiAdapterPresentationConfiguration_Preset::GetNumHeads_X() {
    TQMXReadAccessGuard R(FAccessCS);
    return FNumHeads / (FNumHeads_Y <= 0 ? 1 : FNumHeads_Y);
}

void TQMX_MultiAdapterPresentationConfiguration_Preset::SetNumHeads_Y(int Value) {
    Store(FNumHeads_Y, Value <= 0 ? 1 : Value, true, true);
}

// Asks the renderer whether the VR bridge is running. This is independent of the stored setting
// FVR_Enabled, so the two can differ.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::GetVR_IsCurrentlyEnabled() const {
    return CallOr(RendererServices().VRBridgeActive, false);
}

// Common path of the per-head getters: takes the read lock, checks the index and lets Read fetch
// the value from the head. Outside is the answer for a bad index or a lock not obtained, so
// callers cannot tell that case from a head that really holds this value.
template <class T, class F>
T TQMX_MultiAdapterPresentationConfiguration_Preset::HeadGet(int Index, T Outside, F Read) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size())) return Outside;
    return Read(FAdapterConfigs[size_t(Index)]);
}

// Common path of the per-head setters. A bad index is ignored without a word. It neither counts a
// change nor calls Update_Preset, so a caller that needs either has to see to it after the last
// change.
template <class F>
void TQMX_MultiAdapterPresentationConfiguration_Preset::HeadSet(int Index, F Write) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (W.OwnsLock() && Index >= 0 && Index < int(FAdapterConfigs.size())) Write(FAdapterConfigs[size_t(Index)]);
}

using THead = TQMX_SingleAdapterPresentationConfiguration;

// The pointer leads into FAdapterConfigs and outlives the read lock taken here. A new head count
// or KeepOnlyHeads can move or replace the heads and leave it dangling, so keep it briefly or hold
// the preset's lock around its use, as IsAVisibleHeadInList does.
TQMX_SingleAdapterPresentationConfiguration* TQMX_MultiAdapterPresentationConfiguration_Preset::GetAdapterConfig(
    int Index) {
    return HeadGet<THead*>(Index, nullptr, [](THead& H) { return &H; });
}
QString TQMX_MultiAdapterPresentationConfiguration_Preset::GetHeadDescription(int Index) {
    return HeadGet<QString>(Index, QString(), [](THead& H) { return H.HeadDescription; });
}
QString TQMX_MultiAdapterPresentationConfiguration_Preset::GetHeadDescriptionInfoStringWithBrackets(int Index) {
    return HeadGet<QString>(Index, QString(), [](THead& H) {
        return H.HeadDescription.isEmpty() ? QString() : "[" + H.HeadDescription + "]";
    });
}
// Returns cNoHeadColor both for a head without a colour and for an index outside the list.
int32_t TQMX_MultiAdapterPresentationConfiguration_Preset::GetHeadColor(int Index) {
    return HeadGet<int32_t>(Index, cNoHeadColor, [](THead& H) { return H.HeadColor; });
}
TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment
TQMX_MultiAdapterPresentationConfiguration_Preset::GetViewportAdjustment(int Index) {
    return HeadGet(Index, vaCentered, [](THead& H) { return H.ViewportAdjustment; });
}
TQMX_Renderer_HeadEyeType TQMX_MultiAdapterPresentationConfiguration_Preset::GetEyeType(int Index) {
    return HeadGet(Index, etMonoEye, [](THead& H) { return H.EyeType; });
}
bool TQMX_MultiAdapterPresentationConfiguration_Preset::GetBlackHead(int Index) {
    return HeadGet(Index, false, [](THead& H) { return H.BlackHead; });
}
// Does not use HeadGet because the answer may be computed from the whole preset instead of read
// from the head. In manual mode, or with automatic positions switched off, the head's stored
// offset counts.
TPointF TQMX_MultiAdapterPresentationConfiguration_Preset::GetOffset_ViewPlanePosition(int Index) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock() || Index < 0 || Index >= int(FAdapterConfigs.size())) return TPointF{};
    // The automatic arrangements place the heads themselves: one auto offset
    // per column (and per row) from the middle of the heads, in reading
    // order from the left (right) top (bottom) head on.
    if ((FMode == pmLeftToRight || FMode == pmRightToLeft) && FAutomatic_ViewPlanePosition)
        return QMX_AutomaticHeadOffset(Index, int(FAdapterConfigs.size()), FNumHeads_Y, FMode == pmRightToLeft,
                                       FAutoOffset_ViewPlanePosition, FAutoOffset_ViewPlanePositionBase);
    return FAdapterConfigs[size_t(Index)].Offset_ViewPlanePosition;
}

// Lays the heads out in a grid centred on Base, filled row by row. Four heads in 2 rows make 2
// columns; with an auto offset of 1 and base 0, head 0 lands at (-0.5, 0.5) and head 3 at (0.5,
// -0.5). For RightToLeft both are mirrored, so head 0 takes the place of head 3.
TPointF QMX_AutomaticHeadOffset(int Index, int NumHeads, int NumHeads_Y, bool RightToLeft, TPointF AutoOffset,
                                TPointF Base) {
    const int rows = std::max(NumHeads_Y, 1);
    // At least one column, even with more rows than heads; this also keeps the modulo and division
    // below from dividing by zero.
    const int columns = std::max(NumHeads / rows, 1);
    // A head beyond the full grid is held in the last row: with 5 heads in 2 rows there are 2
    // columns, and head 4 would be in row 2 but is put in row 1.
    int column = Index % columns, row = std::min(Index / columns, rows - 1);
    if (RightToLeft) {
        column = columns - 1 - column;
        row = rows - 1 - row;
    }
    // Left of the middle is negative, above it positive.
    return TPointF{float(Base.x + (column - (columns - 1) / 2.0) * AutoOffset.x),
                   float(Base.y + ((rows - 1) / 2.0 - row) * AutoOffset.y)};
}
TPointF TQMX_MultiAdapterPresentationConfiguration_Preset::GetOffset_ViewZoom(int Index) {
    return HeadGet(Index, TPointF{}, [](THead& H) { return H.Offset_ViewZoom; });
}
TD3DXVECTOR3 TQMX_MultiAdapterPresentationConfiguration_Preset::GetOffset_CamDirection(int Index) {
    return HeadGet(Index, TD3DXVECTOR3{}, [](THead& H) { return H.Offset_CamDirection; });
}
TD3DXVECTOR3 TQMX_MultiAdapterPresentationConfiguration_Preset::GetOffset_CamPosition(int Index) {
    return HeadGet(Index, TD3DXVECTOR3{}, [](THead& H) { return H.Offset_CamPosition; });
}
float TQMX_MultiAdapterPresentationConfiguration_Preset::GetOffset_CamViewingAngle(int Index) {
    return HeadGet(Index, 0.0f, [](THead& H) { return H.Offset_CamViewingAngle; });
}
// Only the head index is checked. The area is used as an array index as it comes, so the caller
// has to pass a valid one; the same holds for the other getters and setters that take an area.
bool TQMX_MultiAdapterPresentationConfiguration_Preset::GetResulting_SoftedgeArea(int Index,
                                                                                  TQMX_ViewportSoftedgeArea A) {
    return HeadGet(Index, false, [A](THead& H) { return H.Resulting_SoftedgeArea[size_t(A)]; });
}
bool TQMX_MultiAdapterPresentationConfiguration_Preset::GetActuallyUsingSoftedgeArea(int Index,
                                                                                     TQMX_ViewportSoftedgeArea A) {
    return HeadGet(Index, false, [A](THead& H) { return H.ActuallyUsingSoftedgeArea[size_t(A)]; });
}
float TQMX_MultiAdapterPresentationConfiguration_Preset::GetHeadSoftedgeCorrection(int Index,
                                                                                   TQMX_ViewportSoftedgeArea A) {
    return HeadGet(Index, 0.0f, [A](THead& H) { return H.SoftedgeCorrection[size_t(A)]; });
}

void TQMX_MultiAdapterPresentationConfiguration_Preset::SetHeadDescription(int I, const QString& V) {
    HeadSet(I, [&](THead& H) { H.HeadDescription = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetHeadColor(int I, int32_t V) {
    HeadSet(I, [&](THead& H) { H.HeadColor = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetViewportAdjustment(
    int I, TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment V) {
    HeadSet(I, [&](THead& H) { H.ViewportAdjustment = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetEyeType(int I, TQMX_Renderer_HeadEyeType V) {
    HeadSet(I, [&](THead& H) { H.EyeType = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetBlackHead(int I, bool V) {
    HeadSet(I, [&](THead& H) { H.BlackHead = V; });
}
// Sets the stored offset. While automatic positions are on in one of the automatic modes,
// GetOffset_ViewPlanePosition computes its answer and this value has no effect on it.
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetOffset_ViewPlanePosition(int I, TPointF V) {
    HeadSet(I, [&](THead& H) { H.Offset_ViewPlanePosition = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetOffset_ViewZoom(int I, TPointF V) {
    HeadSet(I, [&](THead& H) { H.Offset_ViewZoom = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetOffset_CamDirection(int I, TD3DXVECTOR3 V) {
    HeadSet(I, [&](THead& H) { H.Offset_CamDirection = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetOffset_CamPosition(int I, TD3DXVECTOR3 V) {
    HeadSet(I, [&](THead& H) { H.Offset_CamPosition = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetOffset_CamViewingAngle(int I, float V) {
    HeadSet(I, [&](THead& H) { H.Offset_CamViewingAngle = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetResulting_SoftedgeArea(int I, TQMX_ViewportSoftedgeArea A,
                                                                                  bool V) {
    HeadSet(I, [&](THead& H) { H.Resulting_SoftedgeArea[size_t(A)] = V; });
}
void TQMX_MultiAdapterPresentationConfiguration_Preset::SetHeadSoftedgeCorrection(int I, TQMX_ViewportSoftedgeArea A,
                                                                                  float V) {
    HeadSet(I, [&](THead& H) { H.SoftedgeCorrection[size_t(A)] = V; });
}

namespace {
// Decides in Store whether a value is new. Plain floats are compared by value, so -0 equals 0,
// while a NaN differs from itself and is stored again on each call.
template <class T>
bool Differs(const T& A, const T& B) {
    return A != B;
}
// Vectors are compared by their bytes: -0 against 0 counts as a change, while a NaN with the same
// bits does not.
template <>
bool Differs(const TD3DXVECTOR3& A, const TD3DXVECTOR3& B) {
    return std::memcmp(&A, &B, sizeof A) != 0;
}
bool BytesDiffer(const TPointF& A, const TPointF& B) { return std::memcmp(&A, &B, sizeof A) != 0; }
}  // namespace

// Common path of the preset-wide setters. An equal value returns early, with no count and no
// update, so setting the same value repeatedly costs little. CountChange raises the preset's own
// tag; Update recalculates after the lock is released.
template <class T>
void TQMX_MultiAdapterPresentationConfiguration_Preset::Store(T& Field, const T& Value, bool CountChange, bool Update) {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        if (!W.OwnsLock() || !Differs(Field, Value)) return;
        Field = Value;
        if (CountChange) ++FLastChangeTAG;
    }
    if (Update) Update_Preset();
}

using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;

// Store and update.
void TPreset::SetAspectratio_Head(float V) { Store(FAspectratio_Head, V, false, true); }
void TPreset::SetAspectratio_Preset(float V) { Store(FAspectratio_Preset, V, false, true); }
void TPreset::SetAspectratio_Head_From_Project(bool V) { Store(FAspectratio_Head_From_Project, V, false, true); }
void TPreset::SetAspectratio_Preset_From_Project(bool V) { Store(FAspectratio_Preset_From_Project, V, false, true); }
void TPreset::SetAutomatic_ViewPlanePosition(bool V) { Store(FAutomatic_ViewPlanePosition, V, false, true); }
void TPreset::SetAutomatic_Zoom(bool V) { Store(FAutomatic_Zoom, V, false, true); }
void TPreset::SetAutomatic_CamDirection(bool V) { Store(FAutomatic_CamDirection, V, false, true); }
void TPreset::SetAutomatic_CamPosition(bool V) { Store(FAutomatic_CamPosition, V, false, true); }
// The byte comparison comes on top of the one in Store, so a point is stored only if both see a
// difference; one with identical bits, NaN included, triggers no update.
void TPreset::SetAutoOffset_ViewPlanePosition(TPointF V) {
    if (BytesDiffer(FAutoOffset_ViewPlanePosition, V)) Store(FAutoOffset_ViewPlanePosition, V, false, true);
}
void TPreset::SetAutoOffset_Zoom(TPointF V) {
    if (BytesDiffer(FAutoOffset_Zoom, V)) Store(FAutoOffset_Zoom, V, false, true);
}
void TPreset::SetAutoOffset_CamDirection(TD3DXVECTOR3 V) { Store(FAutoOffset_CamDirection, V, false, true); }
void TPreset::SetAutoOffset_CamPosition(TD3DXVECTOR3 V) { Store(FAutoOffset_CamPosition, V, false, true); }
void TPreset::SetDrawSoftedgeMasks(bool V) { Store(FDrawSoftedgeMasks, V, false, true); }
void TPreset::SetFitAspectRatioCF(bool V) { Store(FFitAspectRatioCF, V, false, true); }
void TPreset::SetFit_ZoomToVPlanePositions(bool V) { Store(FFit_ZoomToVPlanePositions, V, false, true); }

// Switching to an automatic arrangement also turns on automatic positions and the soft-edge mask
// calculation. Both are set under the same lock as the mode, so no reader sees the new mode with
// the old flags. Going back to pmDirect leaves them as they are.
void TPreset::SetMode(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode V) {
    {
        TQMXWriteAccessGuard W(FAccessCS);
        if (!W.OwnsLock() || FMode == V) return;
        FMode = V;
        if (V == pmLeftToRight || V == pmRightToLeft)
            FAutomatic_ViewPlanePosition = FAutomatic_SoftedgeMaskCalculation = true;
    }
    Update_Preset();
}

// Store, count a change, update.
void TPreset::SetAutomatic_SoftedgeMaskCalculation(bool V) { Store(FAutomatic_SoftedgeMaskCalculation, V, true, true); }
void TPreset::SetStereo3D_Enable(bool V) { Store(FStereo3D_Enable, V, true, true); }
void TPreset::SetExpandView(bool V) { Store(FExpandView, V, true, true); }
void TPreset::SetExpandView_From_Project(bool V) { Store(FExpandView_From_Project, V, true, true); }
void TPreset::SetEnable_UserCameraViewingAngle(bool V) { Store(FEnable_UserCameraViewingAngle, V, true, true); }
void TPreset::SetEnable_UserPerHeadZoomFactor(bool V) { Store(FEnable_UserPerHeadZoomFactor, V, true, true); }
void TPreset::SetEnable_UserViewportPositionOffset(bool V) { Store(FEnable_UserViewportPositionOffset, V, true, true); }
void TPreset::SetUserViewportZoomFactor(TPointF V) { Store(FUserViewportZoomFactor, V, true, true); }
void TPreset::SetUserPerHeadZoomFactor(TPointF V) { Store(FUserPerHeadZoomFactor, V, true, true); }
void TPreset::SetUserViewportPositionOffset(TPointF V) { Store(FUserViewportPositionOffset, V, true, true); }
void TPreset::SetUserCameraViewingAngle(float V) { Store(FUserCameraViewingAngle, V, true, true); }
void TPreset::SetUserWorldScaling(float V) { Store(FUserWorldScaling, V, true, true); }
// Store, count a change; update only when switched on.
void TPreset::SetEnable_UserViewportZoomFactor(bool V) { Store(FEnable_UserViewportZoomFactor, V, true, V); }
void TPreset::SetEnable_UserWorldScaling(bool V) { Store(FEnable_UserWorldScaling, V, true, V); }
// Store, count a change.
void TPreset::SetSoftedgeCorrectionOffset(float V) { Store(FSoftedgeCorrectionOffset, V, true, false); }
void TPreset::SetSoftedgeCorrectionOffsetY(float V) { Store(FSoftedgeCorrectionOffsetY, V, true, false); }
void TPreset::SetSoftedgeCorrectionOffsetCenterBrightness(int V) {
    Store(FSoftedgeCorrectionOffsetCenterBrightness, V, true, false);
}
void TPreset::SetResulting_SoftedgeOverlapping(TPointF V) { Store(FResulting_SoftedgeOverlapping, V, true, false); }
void TPreset::SetViewportZoomCorrectionFactor(float V) { Store(FViewportZoomCorrectionFactor, V, true, false); }
void TPreset::SetVR_Enabled(bool V) { Store(FVR_Enabled, V, true, false); }
void TPreset::SetVR_Type(TZEL_VR_Type V) { Store(FVR_Type, V, true, false); }
void TPreset::SetVR_UseEyeProjectionFromHMD(bool V) { Store(FVR_UseEyeProjectionFromHMD, V, true, false); }
void TPreset::SetStereo3D_Mode_NVidia3DVisionDirectMode(bool V) {
    Store(FStereo3D_Mode_NVidia3DVisionDirectMode, V, true, false);
}
void TPreset::SetStereo3D_Use_NVidia3DVision_EyeSettings(bool V) {
    Store(FStereo3D_Use_NVidia3DVision_EyeSettings, V, true, false);
}
void TPreset::SetStereo3D_Convergence(float V) { Store(FStereo3D_Convergence, V, true, false); }
void TPreset::SetStereo3D_SeparationPercentage(float V) { Store(FStereo3D_SeparationPercentage, V, true, false); }
void TPreset::SetStereo3D_EyeSeparation(float V) { Store(FStereo3D_EyeSeparation, V, true, false); }
void TPreset::SetStereo3D_Convergence_NvAPI(float V) { Store(FStereo3D_Convergence_NvAPI, V, true, false); }
void TPreset::SetStereo3D_SeparationPercentage_NvAPI(float V) {
    Store(FStereo3D_SeparationPercentage_NvAPI, V, true, false);
}
void TPreset::SetStereo3D_EyeSeparation_NvAPI(float V) { Store(FStereo3D_EyeSeparation_NvAPI, V, true, false); }
// Store only.
void TPreset::SetAspectratio_CorrectionFactor(float V) { Store(FAspectratio_CorrectionFactor, V, false, false); }
// Bypasses Store: the value is written without a comparison, does not count as a change and starts
// no update.
void TPreset::SetViewPortScalingFactorMerker(float V) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (W.OwnsLock()) FViewPortScalingFactorMerker = V;
}

// Recalculates what depends on other settings, but only in no-update or LAN modes; otherwise the
// resulting aspect ratio stays untouched. The result is false on every path and says nothing about
// whether work was done.
bool TPreset::Update_Preset() {
    TQMXWriteAccessGuard W(FAccessCS);
    // The flag is read under the write lock, so it stops nested calls on the same thread: a setter
    // called during the recalculation would otherwise start it again.
    if (!W.OwnsLock() || Update_Preset_Rekursion) return false;
    Update_Preset_Rekursion = true;
    if ((FNoUpdateMode || FZELLANClientMode) && !FAdapterConfigs.empty()) {
        // The heads are taken as standing side by side: a head ratio of 1.5 with 3 heads gives
        // 4.5. A product below 0.001, such as from a head ratio that was never set, falls back to
        // the preset's own ratio.
        const double R = double(FAspectratio_Head) * double(FAdapterConfigs.size());
        FAspectratio_Resulting = R < 0.001 ? FAspectratio_Preset : float(R);
    } else if (FNoUpdateMode || FZELLANClientMode) {
        FAspectratio_Resulting = FAspectratio_Preset;
    }
    // The server mode recalculates the masks too, but leaves the resulting aspect ratio alone,
    // unlike the two modes above.
    if (FNoUpdateMode || FZELLANClientMode || FZELLANServerMode) ForceRecalAll_SoftedgeMasks_and_Warps();
    Update_Preset_Rekursion = false;
    return false;
}

namespace {

// Values equal as a copy leaves them: floating-point fields and their
// vectors bit for bit (a copy turns -0 into -0 and keeps a NaN's bits).
template <class T>
bool SameAsCopied(const T& A, const T& B) {
    if constexpr (std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>)
        return std::memcmp(&A, &B, sizeof(T)) == 0;
    else
        return A == B;
}

// A head as a copy leaves it, but for its back reference and the caches
// the copy clears (they are found again from the names).
bool SameHeadAsCopied(const TQMX_SingleAdapterPresentationConfiguration& A,
                      const TQMX_SingleAdapterPresentationConfiguration& B) {
    return SameAsCopied(A.HeadID, B.HeadID) && A.HeadDescription == B.HeadDescription &&
           SameAsCopied(A.HeadColor, B.HeadColor) && SameAsCopied(A.ViewportAdjustment, B.ViewportAdjustment) &&
           SameAsCopied(A.EyeType, B.EyeType) && A.BlackHead == B.BlackHead &&
           SameAsCopied(A.Offset_ViewPlanePosition, B.Offset_ViewPlanePosition) &&
           SameAsCopied(A.Offset_ViewZoom, B.Offset_ViewZoom) &&
           SameAsCopied(A.Offset_CamDirection, B.Offset_CamDirection) &&
           SameAsCopied(A.Offset_CamPosition, B.Offset_CamPosition) &&
           SameAsCopied(A.Offset_CamViewingAngle, B.Offset_CamViewingAngle) &&
           SameAsCopied(A.Resulting_SoftedgeArea, B.Resulting_SoftedgeArea) &&
           SameAsCopied(A.SoftedgeCorrection, B.SoftedgeCorrection) &&
           SameAsCopied(A.SoftedgeManualOffset, B.SoftedgeManualOffset) && A.SoftedgeMaskName == B.SoftedgeMaskName &&
           A.WarpEnabled == B.WarpEnabled && A.WarpName == B.WarpName &&
           SameAsCopied(A.SoftedgeMaskWarpEnabled, B.SoftedgeMaskWarpEnabled) &&
           A.SoftedgeMaskWarpName == B.SoftedgeMaskWarpName && SameAsCopied(A.ColorManagement, B.ColorManagement) &&
           SameAsCopied(A.ActuallyUsingSoftedgeArea, B.ActuallyUsingSoftedgeArea) &&
           A.ShowHeadDescription == B.ShowHeadDescription;
}
// A field added to the head needs its place in the comparison above.
static_assert(sizeof(TQMX_SingleAdapterPresentationConfiguration) == 616,
              "SameHeadAsCopied compares every field of a head");

}  // namespace

// The one list of settings that a copy carries over. HoldsCopyOf compares with it and CopyDataFrom
// assigns with it, so the two cannot drift apart; a new setting needs its line here to be copied
// at all. Names, LAN flags and heads are handled by those two methods themselves.
template <class TF>
void TPreset::ForEachCopiedSetting(TPreset& D, const TPreset& S, TF&& F) {
    F(D.FNumHeads_Y, S.FNumHeads_Y);
    F(D.FMode, S.FMode);
    F(D.FAutomatic_SoftedgeMaskCalculation, S.FAutomatic_SoftedgeMaskCalculation);
    F(D.FDrawSoftedgeMasks, S.FDrawSoftedgeMasks);
    F(D.FAspectratio_Resulting, S.FAspectratio_Resulting);
    F(D.FAspectratio_Preset_From_Project, S.FAspectratio_Preset_From_Project);
    F(D.FAspectratio_Head_From_Project, S.FAspectratio_Head_From_Project);
    F(D.FFitAspectRatioCF, S.FFitAspectRatioCF);
    F(D.FFit_ZoomToVPlanePositions, S.FFit_ZoomToVPlanePositions);
    F(D.FAutomatic_ViewPlanePosition, S.FAutomatic_ViewPlanePosition);
    F(D.FAutomatic_Zoom, S.FAutomatic_Zoom);
    F(D.FAutomatic_CamDirection, S.FAutomatic_CamDirection);
    F(D.FAutomatic_CamPosition, S.FAutomatic_CamPosition);
    F(D.FAutoOffset_ViewPlanePosition, S.FAutoOffset_ViewPlanePosition);
    F(D.FAutoOffset_Zoom, S.FAutoOffset_Zoom);
    F(D.FAutoOffset_CamDirection, S.FAutoOffset_CamDirection);
    F(D.FAutoOffset_CamPosition, S.FAutoOffset_CamPosition);
    F(D.FAspectratio_CorrectionFactor, S.FAspectratio_CorrectionFactor);
    F(D.FViewportZoomCorrectionFactor, S.FViewportZoomCorrectionFactor);
    F(D.FAspectratio_Preset, S.FAspectratio_Preset);
    F(D.FAspectratio_Head, S.FAspectratio_Head);
    F(D.FResulting_SoftedgeOverlapping, S.FResulting_SoftedgeOverlapping);
    F(D.FSoftedgeCorrectionOffset, S.FSoftedgeCorrectionOffset);
    F(D.FSoftedgeCorrectionOffsetY, S.FSoftedgeCorrectionOffsetY);
    F(D.FSoftedgeCorrectionOffsetCenterBrightness, S.FSoftedgeCorrectionOffsetCenterBrightness);
    F(D.FExpandView, S.FExpandView);
    F(D.FExpandView_From_Project, S.FExpandView_From_Project);
    F(D.FUserViewportZoomFactor, S.FUserViewportZoomFactor);
    F(D.FEnable_UserViewportZoomFactor, S.FEnable_UserViewportZoomFactor);
    F(D.FUserViewportPositionOffset, S.FUserViewportPositionOffset);
    F(D.FEnable_UserViewportPositionOffset, S.FEnable_UserViewportPositionOffset);
    F(D.FUserPerHeadZoomFactor, S.FUserPerHeadZoomFactor);
    F(D.FEnable_UserPerHeadZoomFactor, S.FEnable_UserPerHeadZoomFactor);
    F(D.FUserCameraViewingAngle, S.FUserCameraViewingAngle);
    F(D.FEnable_UserCameraViewingAngle, S.FEnable_UserCameraViewingAngle);
    F(D.FUserWorldScaling, S.FUserWorldScaling);
    F(D.FEnable_UserWorldScaling, S.FEnable_UserWorldScaling);
    F(D.FViewPortScalingFactorMerker, S.FViewPortScalingFactorMerker);
    F(D.FStereo3D_Enable, S.FStereo3D_Enable);
    F(D.FStereo3D_Mode_NVidia3DVisionDirectMode, S.FStereo3D_Mode_NVidia3DVisionDirectMode);
    F(D.FStereo3D_Use_NVidia3DVision_EyeSettings, S.FStereo3D_Use_NVidia3DVision_EyeSettings);
    F(D.FStereo3D_Convergence, S.FStereo3D_Convergence);
    F(D.FStereo3D_SeparationPercentage, S.FStereo3D_SeparationPercentage);
    F(D.FStereo3D_EyeSeparation, S.FStereo3D_EyeSeparation);
    F(D.FStereo3D_Convergence_NvAPI, S.FStereo3D_Convergence_NvAPI);
    F(D.FStereo3D_SeparationPercentage_NvAPI, S.FStereo3D_SeparationPercentage_NvAPI);
    F(D.FStereo3D_EyeSeparation_NvAPI, S.FStereo3D_EyeSeparation_NvAPI);
    F(D.FVR_Enabled, S.FVR_Enabled);
    F(D.FVR_UseEyeProjectionFromHMD, S.FVR_UseEyeProjectionFromHMD);
    F(D.FVR_Type, S.FVR_Type);
}

// Tells whether CopyDataFrom with the same arguments would leave this preset as it is. It must
// follow that method exactly: anything the copy writes but this does not compare would be lost,
// because the copy is then skipped.
bool TPreset::HoldsCopyOf(const TPreset& S, bool CopyHeads, bool UpdateNameFlag) {
    TQMXReadAccessGuard R(FAccessCS);
    if (!R.OwnsLock()) return false;
    // A read-only preset takes nothing from a copy.
    if (FReadOnly) return true;
    if (FZELLANClientMode != S.FZELLANClientMode || FZELLANServerMode != S.FZELLANServerMode ||
        FNoUpdateMode != S.FNoUpdateMode || FName != S.FName || FDescription != S.FDescription)
        return false;
    // The names are equal at this point, so a copy would clear the rename flag; while it is still
    // set, there is something to write.
    if (UpdateNameFlag && FNameChangedSinceLastSaving) return false;
    if (CopyHeads) {
        // A copy of another head count counts the heads anew first.
        if (FNumHeads != int(S.FAdapterConfigs.size()) || FAdapterConfigs.size() != S.FAdapterConfigs.size())
            return false;
        for (size_t i = 0; i < FAdapterConfigs.size(); ++i)
            if (!SameHeadAsCopied(FAdapterConfigs[i], S.FAdapterConfigs[i])) return false;
    }
    bool Same = true;
    // Runs over all settings even after the first difference; Same then stays false and the
    // remaining comparisons are skipped by the short circuit.
    ForEachCopiedSetting(*this, S,
                         [&Same](const auto& Mine, const auto& Theirs) { Same = Same && SameAsCopied(Mine, Theirs); });
    return Same;
}

// Takes over the data of S; a null source or the preset itself is ignored. FWithinUpdate, the
// manager and the change tag stay this preset's own. If this is the preset being rendered, the
// rendering lock is entered before the preset's lock and left at the very end, after the manager
// and renderer have been told.
void TPreset::CopyDataFrom(TPreset* S, bool CopyHeads, bool UpdateNameFlag) {
    if (!S || S == this) return;
    auto* M = FAssigned_Manager;
    const bool IsRendered = M && M->CurrentPreset_Rendered() == this && M->Assigned_Renderer();
    // A copy that would change nothing writes nothing: the rendered preset
    // then waits for no frame being drawn. What the copy tells the manager
    // and the renderer is told all the same.
    const bool Write = !HoldsCopyOf(*S, CopyHeads, UpdateNameFlag);
    // Entering here and leaving at the end hang on the same two constants, so the calls stay
    // paired. Do not add a return in between.
    if (IsRendered && Write) CallOr(RendererServices().EnterRenderingLock, true, M->Assigned_Renderer(), cWait);
    if (Write) {
        TQMXWriteAccessGuard W(FAccessCS);
        if (W.OwnsLock() && !FReadOnly) {
            ++FWithinUpdate;
            FZELLANClientMode = S->FZELLANClientMode;
            FZELLANServerMode = S->FZELLANServerMode;
            FNoUpdateMode = S->FNoUpdateMode;
            FReadOnly = false;
            // Must come before FName is overwritten, since it compares the old name with the new
            // one. Case does not matter: "Wall" to "wall" is no rename, "Wall" to "Dome" is one,
            // and a nameless preset taking a name is none.
            if (UpdateNameFlag) FNameChangedSinceLastSaving = !FName.isEmpty() && !SameTextNoCase(FName, S->FName);
            FName = S->FName;
            FDescription = S->FDescription;
            if (CopyHeads) {
                // Brings the list to the right length before the heads are assigned. It also runs
                // Update_Preset, which may write the resulting aspect ratio.
                SetAdaptersCount(int(S->FAdapterConfigs.size()));
                for (size_t i = 0; i < FAdapterConfigs.size() && i < S->FAdapterConfigs.size(); ++i) {
                    FAdapterConfigs[i] = S->FAdapterConfigs[i];
                    // The assignment has just copied the source's back reference and caches.
                    // Without these lines the head would refer to the source preset, which may be
                    // deleted earlier than this one.
                    FAdapterConfigs[i].AssignedConfiguration = this;
                    FAdapterConfigs[i].SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
                    FAdapterConfigs[i].SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
                }
            }
            // Comes after the heads so that the source's resulting aspect ratio replaces whatever
            // the update in SetAdaptersCount worked out from the old settings.
            ForEachCopiedSetting(*this, *S, [](auto& Mine, const auto& Theirs) { Mine = Theirs; });
            --FWithinUpdate;
        }
    }
    if (M) {
        auto* Current = M->CurrentPreset();
        // The change is not counted while the current preset is in LAN client or server mode. When
        // this is the current preset, the flags tested here are the ones just copied from S.
        if (!Current || !(Current->FZELLANClientMode || Current->FZELLANServerMode)) M->IncLastChangeTAG();
        if (IsRendered && CallOr(RendererServices().ActuallyUsingMultiheadMode, false, M->Assigned_Renderer()))
            CallIfSet(RendererServices().SetNeedsCameraAndViewUpdate, M->Assigned_Renderer());
    }
    if (IsRendered && Write) CallIfSet(RendererServices().LeaveRenderingLock, M->Assigned_Renderer());
}

// Copies this preset into the manager's current one. The read lock is held throughout, so the
// source cannot be changed halfway through the copy.
void TPreset::Activate() {
    TQMXReadAccessGuard R(FAccessCS);
    if (FAssigned_Manager) FAssigned_Manager->SetCurrentPreset(this);
}

bool TPreset::GetZELLANClientMode() {
    TQMXReadAccessGuard R(FAccessCS);
    return FZELLANClientMode;
}

void TPreset::SetZELLANClientMode(bool Value) {
    TQMXWriteAccessGuard W(FAccessCS);
    if (W.OwnsLock()) FZELLANClientMode = Value;
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

using TManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

TManager::TQMX_MultiAdapterPresentationConfiguration_Preset_Manager(void* Renderer, bool UpdateToRendererMode,
                                                                    const QString& Prefix) {
    FLastChangeTAG = 1;
    // Methods called from here, such as CurrentFileName and LoadPresets, lock FAccessCS again, so
    // it has to be a recursive mutex.
    std::lock_guard Lock(FAccessCS);
    FAssigned_Renderer = Renderer;
    FUpdateToRendererMode = UpdateToRendererMode;
    // Has to be set before CurrentFileName is called below, because the prefix forms the name of
    // the file to load.
    FCurrent_Prefix = Prefix.isEmpty() ? QStringLiteral("Current") : Prefix;
    FHeadsToShowCount = 0;
    // Both presets exist from here until the destructor resets them; LoadCurrentPreset and other
    // methods use FCurrentPreset without a null test.
    FCurrentPreset = std::make_unique<TPreset>(this);
    FCurrentPreset_Rendered = std::make_unique<TPreset>(this);
    LoadPresets(false);
    LoadCurrentPreset(CurrentFileName());
    FCurrentPreset_Rendered->Load(QString(), false);
}

TManager::~TQMX_MultiAdapterPresentationConfiguration_Preset_Manager() {
    // Both are saved while the presets, the prefix and the renderer are still in place; everything
    // after this takes them down.
    FCurrentPreset->Save(CurrentFileName(), false, true);
    FCurrentPreset_Rendered->Save(QString(), true, true);
    std::lock_guard Lock(FAccessCS);
    FPresets.clear();
    FCurrentPreset.reset();
    FCurrentPreset_Rendered.reset();
    FHeadsToShowList.clear();
    FAssigned_Renderer = nullptr;
}

// Succeeds at once without a renderer, as there is no drawing to wait for. A true result needs a
// matching LeaveRendering; after false it must not be called.
bool TManager::EnterRendering(uint32_t TimeOutMS) {
    return !FAssigned_Renderer || CallOr(RendererServices().EnterRenderingLock, true, FAssigned_Renderer, TimeOutMS);
}
void TManager::LeaveRendering() {
    if (FAssigned_Renderer) CallIfSet(RendererServices().LeaveRenderingLock, FAssigned_Renderer);
}

QString TManager::CurrentFileName() {
    std::lock_guard Lock(FAccessCS);
    return Path_Presets_Multihead + FCurrent_Prefix + cExtension;
}

QString TManager::CurrentPrefix() {
    std::lock_guard Lock(FAccessCS);
    return FCurrent_Prefix;
}

// Only empties the list; entries come in through AddAndLoadPreset. Pointers handed out by
// GetPresets are invalid afterwards.
void TManager::LoadPresets(bool LoadOnlyNoUpdate) {
    std::lock_guard Lock(FAccessCS);
    FPresets.clear();
    if (!LoadOnlyNoUpdate) IncLastChangeTAG();
}

// Loads a file into the list under its base name. A preset already listed under that name, in any
// case, is loaded again in place, so pointers to it stay valid; a new one goes to the end. False
// means that the file does not exist.
bool TManager::AddAndLoadPreset(const QString& aFileName, bool LoadOnlyNoUpdate) {
    std::lock_guard Lock(FAccessCS);
    if (!GlobalFileExists(aFileName)) return false;
    // Cuts off only the last extension, so a name with a dot survives:
    // "Wall.2.ZEL_MultiHeadPreset" gives "Wall.2".
    const QString Name = QFileInfo(aFileName).completeBaseName();
    for (auto& P : FPresets)
        if (SameTextNoCase(P->GetName(), Name)) {
            P->Load(aFileName, false);
            return true;
        }
    FPresets.push_back(std::make_unique<TPreset>(this));
    FPresets.back()->Load(aFileName, LoadOnlyNoUpdate);
    return true;
}

// Reads the current preset from its file. If the list holds a preset of the same name, its data is
// copied over what was just read, so the listed one wins. Returns false if the renderer does not
// release the lock in time or the file is missing.
bool TManager::LoadCurrentPreset(const QString& aFileName) {
    if (!EnterRendering(10000)) return false;
    bool Result = false;
    {
        std::lock_guard Lock(FAccessCS);
        Result = !aFileName.isEmpty() && GlobalFileExists(aFileName);
        if (Result) {
            FCurrentPreset->Load(aFileName, false);
            const QString Name = FCurrentPreset->GetName();
            for (auto& P : FPresets)
                if (SameTextNoCase(P->GetName(), Name)) {
                    SetCurrentPreset(P.get());
                    break;
                }
        } else if (FCurrentPreset->GetName().isEmpty() && FPresets.size() >= 2) {
            SetCurrentPreset(FPresets[1].get());
        }
    }
    LeaveRendering();
    return Result;
}

// Writes the current-preset file, the preset's own file or both, then loads the latter into the
// list so that the entry matches the disk. A nameless or no-update preset is never saved;
// ForceSave only overrides the LAN tests.
void TManager::SaveCurrentPreset(bool ForceSave, bool SaveCurrentFile, bool SavePresetFile) {
    std::lock_guard Lock(FAccessCS);
    auto* C = FCurrentPreset.get();
    if (C->GetName().isEmpty() || C->FNoUpdateMode) return;
    // A LAN client holds data received from elsewhere, so it is not written by default. A server
    // preset is saved only if the manager's prefix contains "Server".
    if (!ForceSave && (C->FZELLANClientMode || (C->FZELLANServerMode && !FCurrent_Prefix.contains("Server")))) return;
    // Declared outside the try block because the message in the handler shows it; it is still
    // empty if the exception came before GetFilename returned.
    QString File;
    try {
        // Setting the name to itself looks idle but strips a "ZEL " prefix the name may still
        // carry, so that name and file agree in what is saved.
        C->SetName(C->GetName());
        File = C->GetFilename();
        if (SaveCurrentFile) C->Save(CurrentFileName(), false, true);
        if (SavePresetFile) C->Save(File, false, true);
        if (!ApplicationIsShuttingDown) AddAndLoadPreset(File, false);
    } catch (const std::exception& E) {
        const QString Text = QString("SaveCurrentPreset exception: ") + E.what();
        if (RendererServices().RendererHintText)
            RendererServices().RendererHintText(Text);
        else
            GlobalApplicationHintText(Text, true, "Renderer", false);
        CallIfSet(WindowLayerServices().MessageBox, File, QString("Error saving preset"), 0, 20000);
    }
}

// Works out the file of a preset that need not be loaded: "ZEL Wall" and "Wall" both lead to
// "Wall" plus the extension in the preset folder. Keep it in step with GetFilename.
QString TManager::PresetFileOf(QString aName) const {
    return Path_Presets_Multihead + ReplaceInvalidFileNameChars(StripZEL(aName) + cExtension, '_');
}

// Looks in the list first, ignoring case, then on disk. True with an Index of -1 means that only
// the file exists. pFileName is left untouched when nothing is found, and for a listed preset it
// is set without checking that the file is there.
bool TManager::ExistsPreset(const QString& aName, int* Index, QString* pFileName) {
    std::lock_guard Lock(FAccessCS);
    if (Index) *Index = -1;
    for (size_t i = 0; i < FPresets.size(); ++i)
        if (SameTextNoCase(FPresets[i]->GetName(), aName)) {
            if (Index) *Index = int(i);
            if (pFileName) *pFileName = FPresets[i]->GetFilename();
            return true;
        }
    const QString File = PresetFileOf(aName);
    const bool Exists = GlobalFileExists(File);
    if (Exists && pFileName) *pFileName = File;
    return Exists;
}

void TManager::DeletePreset(const QString& aName) {
    std::lock_guard Lock(FAccessCS);
    // The argument may be a file path or a preset name; an existing file with exactly that path
    // takes precedence.
    const QString File = GlobalFileExists(aName) ? aName : PresetFileOf(aName);
    if (GlobalFileExists(File)) {
        // Only the answer 6 deletes; it is also the fallback handed to CallOr.
        const int Answer = CallOr(WindowLayerServices().MessageBox, 6, "Really delete preset: " + aName + " ?",
                                  QString("Confirm delete..."), 4, 20000);
        if (Answer == 6) QFile::remove(File);
    }
    // Counted whether or not a file was removed. The list itself is not changed here, so a loaded
    // preset of that name stays in it.
    IncLastChangeTAG();
}

void TManager::DeleteCurrentPreset() {
    std::lock_guard Lock(FAccessCS);
    const QString File = FCurrentPreset->GetFilename();
    if (GlobalFileExists(File)) {
        QFile::remove(File);
        IncLastChangeTAG();
    }
    for (auto& P : FPresets)
        if (!P->FReadOnly && SameTextNoCase(P->GetFilename(), File)) {
            LoadPresets(false);
            // LoadPresets has just cleared the vector this loop runs over, so the iterators are
            // invalid and the loop must end here.
            break;
        }
}

// The pointer stays the manager's property. It survives additions to the list, as each preset has
// its own allocation, but not LoadPresets.
TPreset* TManager::GetPresets(int Index) {
    std::lock_guard Lock(FAccessCS);
    return Index >= 0 && Index < int(FPresets.size()) ? FPresets[size_t(Index)].get() : nullptr;
}

int TManager::GetPresetsCount() {
    std::lock_guard Lock(FAccessCS);
    return int(FPresets.size());
}

// Copies Value, heads included, into the current preset instead of switching a pointer. Later
// changes to Value therefore do not show until it is set again. Null is ignored by CopyDataFrom,
// and the current preset as its own source is skipped.
void TManager::SetCurrentPreset(TPreset* Value) {
    std::lock_guard Lock(FAccessCS);
    if (Value != FCurrentPreset.get()) FCurrentPreset->CopyDataFrom(Value, true, true);
}

// Makes the received preset current and marks it as LAN client data. The flag is off during the
// copy because CopyDataFrom does not count changes in client mode, and it is set last because the
// copy brings along the flag of Received.
void TManager::InstallLANClientPreset(TPreset* Received) {
    if (!Received) return;
    std::lock_guard Lock(FAccessCS);
    FCurrentPreset->SetZELLANClientMode(false);
    SetCurrentPreset(Received);
    FCurrentPreset->SetZELLANClientMode(true);
}

// Goes back from the server's heads to the user's own current preset. False means that there was
// nothing to leave or that the renderer did not free its lock in time; the mode is then unchanged.
bool TManager::LeaveLANClientMode() {
    if (!FCurrentPreset->GetZELLANClientMode()) return false;
    if (!EnterRendering(10000)) return false;
    {
        std::lock_guard Lock(FAccessCS);
        const QString File = CurrentFileName();
        // A failed load is only reported. The client mode ends all the same and the method returns
        // true, with the received heads still in place.
        if (!FCurrentPreset->Load(File, false))
            GlobalApplicationHintText("Multi-head: the current preset could not be read again from " + File +
                                          "; it keeps the head configuration received from the server",
                                      true, "Renderer", false);
        FCurrentPreset->SetZELLANClientMode(false);
        FCurrentPreset->Activate();
        // Comes after the client flag is cleared, so whoever reacts to the change already sees the
        // preset out of client mode.
        IncLastChangeTAG();
    }
    LeaveRendering();
    GlobalApplicationHintText("Multi-head: left the ZEL-NET client preset", true, "Renderer", false);
    return true;
}

// Sets how many heads are chosen for display; 0 means no choice, so all are shown. A negative
// value and LAN client mode both give 0. Growing {2} to a count of 3 gives {2, 0, 0}; shrinking
// drops entries from the end.
void TManager::SetCurrentHeadsToShowCount(int Value) {
    if (!EnterRendering(10000)) return;
    {
        std::lock_guard Lock(FAccessCS);
        FHeadsToShowCount = Value < 0 || FCurrentPreset->FZELLANClientMode ? 0 : Value;
        if (int(FHeadsToShowList.size()) != FHeadsToShowCount) FHeadsToShowList.resize(size_t(FHeadsToShowCount), 0);
        FCurrentPreset->Activate();
    }
    LeaveRendering();
}

void TManager::SetCurrentHeadToShow(int Index, int Value) {
    if (!EnterRendering(10000)) return;
    {
        std::lock_guard Lock(FAccessCS);
        // Negative heads become 0 and an index outside the list is ignored; the list grows only
        // through the count.
        if (Index >= 0 && Index < int(FHeadsToShowList.size())) FHeadsToShowList[size_t(Index)] = std::max(0, Value);
        FCurrentPreset->Activate();
    }
    LeaveRendering();
}

// Takes the list as it is, without checking its values; KeepOnlyHeads skips positions that do not
// exist. Count and list are replaced under one lock so that they always agree.
void TManager::SetHeadsToShow(const std::vector<int>& Heads) {
    std::lock_guard Lock(FAccessCS);
    FHeadsToShowList = Heads;
    FHeadsToShowCount = int(Heads.size());
}

std::vector<int> TManager::HeadsToShow() {
    std::lock_guard Lock(FAccessCS);
    return FHeadsToShowList;
}

// Cuts Rendered down to the chosen heads; an empty choice or LAN client mode leaves it whole. The
// numbers are positions, so apply them once to a full preset: {1, 2} on four heads keeps heads 1
// and 2, but a second run on the result would keep only head 2.
void TManager::ApplyHeadsToShow(TPreset& Rendered) {
    const std::vector<int> Heads = HeadsToShow();
    if (Heads.empty() || (FCurrentPreset && FCurrentPreset->GetZELLANClientMode())) return;
    if (!EnterRendering(10000)) return;
    // Leaves the rendering lock on every way out, also if KeepOnlyHeads throws while copying
    // heads.
    const auto Leave = qScopeGuard([this] { LeaveRendering(); });
    Rendered.KeepOnlyHeads(Heads);
}

// -1 marks an index without an entry; it cannot be mistaken for a head set through
// SetCurrentHeadToShow, which stores nothing below 0.
int TManager::GetCurrentHeadToShow(int Index) const {
    return Index >= 0 && Index < int(FHeadsToShowList.size()) ? FHeadsToShowList[size_t(Index)] : -1;
}

// Counts a change for those who compare the tag, and asks the renderer for a new camera and view
// if it is really running in multi-head mode.
void TManager::IncLastChangeTAG() {
    ++FLastChangeTAG;
    if (FAssigned_Renderer && CallOr(RendererServices().ActuallyUsingMultiheadMode, false, FAssigned_Renderer))
        CallIfSet(RendererServices().SetNeedsCameraAndViewUpdate, FAssigned_Renderer);
}

namespace {
bool ListHolds(const std::vector<intptr_t>& L, intptr_t V) { return std::find(L.begin(), L.end(), V) != L.end(); }
}  // namespace

// Tells whether the head at position HeadNr is allowed by the list. A missing or empty list, or a
// manager without a renderer, allows every head. Outside multi-head mode there is just one
// picture, which counts as head 0.
bool TManager::IsHeadInList(int HeadNr, const std::vector<intptr_t>* L) {
    if (!L || L->empty() || !FAssigned_Renderer) return true;
    if (!CallOr(RendererServices().ActuallyUsingMultiheadMode, false, FAssigned_Renderer)) return ListHolds(*L, 0);
    auto* R = FCurrentPreset_Rendered.get();
    const int Count = R->GetAdaptersCount();
    if (HeadNr < 0 || HeadNr >= Count) return false;
    const auto* Head = R->GetAdapterConfig(HeadNr);
    // The list holds HeadIDs, not positions. After KeepOnlyHeads({2}) the head at position 0 still
    // has HeadID 2, so a list with 2 matches it and a list with 0 does not.
    return Head && ListHolds(*L, Head->HeadID);
}

// Same rules as IsHeadInList, asked for the rendered preset as a whole: true as soon as one of its
// heads is listed.
bool TManager::IsAVisibleHeadInList(const std::vector<intptr_t>* L) {
    if (!L || L->empty() || !FAssigned_Renderer) return true;
    if (!CallOr(RendererServices().ActuallyUsingMultiheadMode, false, FAssigned_Renderer)) return ListHolds(*L, 0);
    auto* R = FCurrentPreset_Rendered.get();
    // Held over the whole loop, so the number of heads cannot change between the count and the
    // access and the head pointers stay valid.
    const TQMX_MultiAdapterPresentationConfiguration_Preset::TObjectLock RLock(*R);
    for (int i = 0; i < R->GetAdaptersCount(); ++i)
        if (const auto* Head = R->GetAdapterConfig(i); Head && ListHolds(*L, Head->HeadID)) return true;
    return false;
}

// Null when there is no preset manager for the renderer, so callers have to test the result. The
// preset belongs to the manager and must not be deleted.
TQMX_MultiAdapterPresentationConfiguration_Preset* MultiheadRenderedPreset() {
    auto* Presets = CallOr(MultiheadServices().RendererPresetManager,
                           static_cast<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*>(nullptr));
    return Presets ? Presets->CurrentPreset_Rendered() : nullptr;
}
