#pragma once
// Multi-head presentation presets: how the renderer's output window is split
// into heads, each head's settings, and the manager that holds the current,
// the rendered and the listed presets.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "services/WindowLayerServices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMX_MultiAdapterPresentationConfiguration_Preset;
class TQMX_SoftedgeMaskConfiguration;
class TQMX_WarpConfiguration;
class TQMX_D3D12_Renderer_CommandManager;
class TQMX_Renderer_D3D12_DescriptorHeapSlave;

enum TQMX_MultiAdapterPresentationConfiguration_Preset_Mode { pmDirect, pmLeftToRight, pmRightToLeft };
enum TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment {
    vaCentered,
    vaLeftTop,
    vaCenteredTop,
    vaRightTop,
    vaLeftCentered,
    vaRightCentered,
    vaLeftBottom,
    vaCenteredBottom,
    vaRightBottom
};
enum TQMX_Renderer_HeadEyeType { etMonoEye, etStereo3DLeftEye, etStereo3DRightEye };
enum TQMX_ViewportSoftedgeArea { vsaCenter, vsaLeft, vsaRight, vsaTop, vsaBottom };
enum TZEL_VR_Type { vrtOpenVR };

// Captions the editors show for the values.
QString PresetModeCaption(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode Mode);
QString ViewportAdjustmentCaption(TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment Value);
QString HeadEyeTypeCaption(TQMX_Renderer_HeadEyeType Value);
QString SoftedgeAreaName(TQMX_ViewportSoftedgeArea Area);

struct TPointF {
    float x = 0, y = 0;
    bool operator!=(const TPointF& O) const { return x != O.x || y != O.y; }
};

// The view-plane offset of head Index of an automatic arrangement of
// NumHeads heads in NumHeads_Y rows: AutoOffset per column (row) from the
// middle of the heads, plus Base; heads in reading order from the top left
// (from the bottom right when RightToLeft).
TPointF QMX_AutomaticHeadOffset(int Index, int NumHeads, int NumHeads_Y, bool RightToLeft, TPointF AutoOffset,
                                TPointF Base);
// Vectors (TD3DXVECTOR3) and the colour-management record with the
// program-wide default that new heads copy (DefaultColormanagementShaderStatus)
// are the renderer foundation's.

using TQMX_SoftedgeAreaBoolArray = std::array<bool, 5>;
constexpr int32_t cNoHeadColor = 0x1FFFFFFF;
// The most heads (and head lines) a preset has; a preset file asking for
// more is read with this many.
constexpr int cMaxPresetHeads = 100;

struct TQMX_SingleAdapterPresentationConfiguration {
    TQMX_MultiAdapterPresentationConfiguration_Preset* AssignedConfiguration = nullptr;
    int32_t HeadID = 0;
    QString HeadDescription;
    int32_t HeadColor = 0;
    TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment ViewportAdjustment = vaCentered;
    TQMX_Renderer_HeadEyeType EyeType = etMonoEye;
    bool BlackHead = false;
    TPointF Offset_ViewPlanePosition;
    TPointF Offset_ViewZoom;
    TD3DXVECTOR3 Offset_CamDirection;
    TD3DXVECTOR3 Offset_CamPosition;
    float Offset_CamViewingAngle = 0;
    TQMX_SoftedgeAreaBoolArray Resulting_SoftedgeArea{};
    std::array<float, 5> SoftedgeCorrection{};
    std::array<float, 5> SoftedgeManualOffset{};
    std::array<QString, 5> SoftedgeMaskName;
    std::array<void*, 5> SoftedgeMaskActuallyAssignedConfiguration{};  // not owned
    bool WarpEnabled = false;
    QString WarpName;
    std::array<bool, 5> SoftedgeMaskWarpEnabled{};
    std::array<QString, 5> SoftedgeMaskWarpName;
    std::array<void*, 5> SoftedgeMaskWarpActuallyAssignedConfiguration{};  // not owned
    TQMX_ColormanagementShaderStatus ColorManagement;
    TQMX_SoftedgeAreaBoolArray ActuallyUsingSoftedgeArea{};
    bool ShowHeadDescription = false;

    bool ActuallyUsingSoftedge() const {
        return ActuallyUsingSoftedgeArea[vsaLeft] || ActuallyUsingSoftedgeArea[vsaRight] ||
               ActuallyUsingSoftedgeArea[vsaTop] || ActuallyUsingSoftedgeArea[vsaBottom];
    }
};

class TQMX_MultiAdapterPresentationConfiguration_Preset {
public:
    explicit TQMX_MultiAdapterPresentationConfiguration_Preset(
        TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Assigned_Manager);
    ~TQMX_MultiAdapterPresentationConfiguration_Preset();
    TQMX_MultiAdapterPresentationConfiguration_Preset(const TQMX_MultiAdapterPresentationConfiguration_Preset&) =
        delete;
    TQMX_MultiAdapterPresentationConfiguration_Preset& operator=(
        const TQMX_MultiAdapterPresentationConfiguration_Preset&) = delete;

    void ObjectCS_Enter() { FAccessCS.Enter(0xFFFFFFFFu); }
    void ObjectCS_Leave() { FAccessCS.Leave(); }
    // Read access to the preset (ObjectCS_Enter/Leave) for the guard's lifetime.
    using TObjectLock = TQMXAccessGuard<TQMX_MultiAdapterPresentationConfiguration_Preset,
                                        &TQMX_MultiAdapterPresentationConfiguration_Preset::ObjectCS_Enter,
                                        &TQMX_MultiAdapterPresentationConfiguration_Preset::ObjectCS_Leave>;
    bool GetWithinUpdate() const { return FWithinUpdate.load() > 0; }
    void SetWithinUpdate(bool Value);
    int LastChangeTAG() const { return FLastChangeTAG.load(); }
    bool ReadOnly() const { return FReadOnly; }
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Assigned_Manager() const { return FAssigned_Manager; }

    QString GetName();
    void SetName(const QString& Value);
    QStringList& Description() { return FDescription; }
    QString GetFilename();
    int NumHeads() const { return FNumHeads; }
    int GetAdaptersCount();
    // Re-initialises every head (the head count a preset file gives).
    void SetAdaptersCount(int Value);
    // The editor's head count: the heads that remain keep their settings,
    // new heads get what SetAdaptersCount gives every head.
    void ChangeAdaptersCountKeepingHeads(int Value);
    // Keeps only the heads numbered in Heads, in that order (numbers outside
    // the heads are passed over); each kept head keeps the part of the
    // picture it showed among all heads (an automatic arrangement's offset
    // is fixed into the head). False when no head would remain (nothing
    // changes then).
    bool KeepOnlyHeads(const std::vector<int>& Heads);
    int GetNumHeads_X();
    int NumHeads_Y() const { return FNumHeads_Y; }
    void SetNumHeads_Y(int Value);
    bool GetVR_IsCurrentlyEnabled() const;

    // Head getters (outside values for an index outside the heads).
    TQMX_SingleAdapterPresentationConfiguration* GetAdapterConfig(int Index);
    QString GetHeadDescription(int Index);
    QString GetHeadDescriptionInfoStringWithBrackets(int Index);
    int32_t GetHeadColor(int Index);
    TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment GetViewportAdjustment(int Index);
    TQMX_Renderer_HeadEyeType GetEyeType(int Index);
    bool GetBlackHead(int Index);
    TPointF GetOffset_ViewPlanePosition(int Index);
    TPointF GetOffset_ViewZoom(int Index);
    TD3DXVECTOR3 GetOffset_CamDirection(int Index);
    TD3DXVECTOR3 GetOffset_CamPosition(int Index);
    float GetOffset_CamViewingAngle(int Index);
    bool GetResulting_SoftedgeArea(int Index, TQMX_ViewportSoftedgeArea Area);
    bool GetActuallyUsingSoftedgeArea(int Index, TQMX_ViewportSoftedgeArea Area);
    float GetHeadSoftedgeCorrection(int Index, TQMX_ViewportSoftedgeArea Area);

    // Head setters (nothing for an index outside the heads; no change counted).
    void SetHeadDescription(int Index, const QString& Value);
    void SetHeadColor(int Index, int32_t Value);
    void SetViewportAdjustment(int Index, TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment Value);
    void SetEyeType(int Index, TQMX_Renderer_HeadEyeType Value);
    void SetBlackHead(int Index, bool Value);
    void SetOffset_ViewPlanePosition(int Index, TPointF Value);
    void SetOffset_ViewZoom(int Index, TPointF Value);
    void SetOffset_CamDirection(int Index, TD3DXVECTOR3 Value);
    void SetOffset_CamPosition(int Index, TD3DXVECTOR3 Value);
    void SetOffset_CamViewingAngle(int Index, float Value);
    void SetResulting_SoftedgeArea(int Index, TQMX_ViewportSoftedgeArea Area, bool Value);
    void SetHeadSoftedgeCorrection(int Index, TQMX_ViewportSoftedgeArea Area, float Value);

    // Preset-wide setters: a value is stored only when it differs.
    void SetMode(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode Value);
    void SetAspectratio_Head(float Value);
    void SetAspectratio_Preset(float Value);
    void SetAspectratio_Head_From_Project(bool Value);
    void SetAspectratio_Preset_From_Project(bool Value);
    void SetAutomatic_ViewPlanePosition(bool Value);
    void SetAutomatic_Zoom(bool Value);
    void SetAutomatic_CamDirection(bool Value);
    void SetAutomatic_CamPosition(bool Value);
    void SetAutoOffset_ViewPlanePosition(TPointF Value);
    void SetAutoOffset_Zoom(TPointF Value);
    void SetAutoOffset_CamDirection(TD3DXVECTOR3 Value);
    void SetAutoOffset_CamPosition(TD3DXVECTOR3 Value);
    void SetDrawSoftedgeMasks(bool Value);
    void SetFitAspectRatioCF(bool Value);
    void SetFit_ZoomToVPlanePositions(bool Value);
    void SetAutomatic_SoftedgeMaskCalculation(bool Value);
    void SetStereo3D_Enable(bool Value);
    void SetExpandView(bool Value);
    void SetExpandView_From_Project(bool Value);
    void SetEnable_UserCameraViewingAngle(bool Value);
    void SetEnable_UserPerHeadZoomFactor(bool Value);
    void SetEnable_UserViewportPositionOffset(bool Value);
    void SetUserViewportZoomFactor(TPointF Value);
    void SetUserPerHeadZoomFactor(TPointF Value);
    void SetUserViewportPositionOffset(TPointF Value);
    void SetUserCameraViewingAngle(float Value);
    void SetUserWorldScaling(float Value);
    void SetEnable_UserViewportZoomFactor(bool Value);
    void SetEnable_UserWorldScaling(bool Value);
    void SetSoftedgeCorrectionOffset(float Value);
    void SetSoftedgeCorrectionOffsetY(float Value);
    void SetSoftedgeCorrectionOffsetCenterBrightness(int Value);
    void SetResulting_SoftedgeOverlapping(TPointF Value);
    void SetViewportZoomCorrectionFactor(float Value);
    void SetVR_Enabled(bool Value);
    void SetVR_Type(TZEL_VR_Type Value);
    void SetVR_UseEyeProjectionFromHMD(bool Value);
    void SetStereo3D_Mode_NVidia3DVisionDirectMode(bool Value);
    void SetStereo3D_Use_NVidia3DVision_EyeSettings(bool Value);
    void SetStereo3D_Convergence(float Value);
    void SetStereo3D_SeparationPercentage(float Value);
    void SetStereo3D_EyeSeparation(float Value);
    void SetStereo3D_Convergence_NvAPI(float Value);
    void SetStereo3D_SeparationPercentage_NvAPI(float Value);
    void SetStereo3D_EyeSeparation_NvAPI(float Value);
    void SetAspectratio_CorrectionFactor(float Value);
    void SetViewPortScalingFactorMerker(float Value);

    // Bringing derived data up to date after a change; no derivation is done
    // here, so the values read from files or copies stay. Always false.
    bool Update_Preset();
    // Copies another preset's data (heads too when asked).
    void CopyDataFrom(TQMX_MultiAdapterPresentationConfiguration_Preset* Source, bool CopyHeads,
                      bool UpdateNameChangedSinceLastSavingFLAG);
    // Makes this preset the manager's current preset.
    void Activate();
    // Copies every field of a head of Source but its back reference; the
    // destination resolves its masks and mask warps again. False when a
    // head number is outside its preset.
    bool CopyHeadFrom(TQMX_MultiAdapterPresentationConfiguration_Preset* Source, int SourceNr, int DestNr);
    // Equal settings (names ignoring case, Singles exactly); the modes,
    // derived values and caches are not compared.
    bool SameDataAs(TQMX_MultiAdapterPresentationConfiguration_Preset* Preset);
    // Marks every warp and soft-edge mask the heads use for recalculation.
    void ForceRecalAll_SoftedgeMasks_and_Warps();
    // A head's mask of an area, resolved from its name on first use (an
    // empty name becomes "Default"); an index beyond the last head answers
    // for the last head. Nil when none.
    TQMX_SoftedgeMaskConfiguration* GetSoftedgeMaskConfiguration(int Index, TQMX_ViewportSoftedgeArea Area);
    // The warp bending a head's mask of an area while enabled (an empty name
    // becomes "Mask H<head>_<area>"); nil when none.
    TQMX_WarpConfiguration* GetSoftedgeMaskWarpConfiguration(int Index, TQMX_ViewportSoftedgeArea Area);
    // Binds the head's mask textures (left, right, top, bottom) into the
    // shader-visible range from BaseTexIndex on; each area's slot, or -1,
    // goes to iTexLevels_SE. The next free index.
    int SetSoftedgeTextures(TQMX_D3D12_Renderer_CommandManager* CmdManager,
                            TQMX_Renderer_D3D12_DescriptorHeapSlave* DescriptorHeap_GPU_SRV, int32_t* iTexLevels_SE,
                            int BaseTexIndex, int HeadID);
    // The renderer's idle check for its rendered preset: true when it asked
    // the renderer to initialise again.
    bool CheckFor_RendererReInit_BecauseMultiheadSettingsChanged();
    // A received file: the head's mask (mask warp, warp) name of an area
    // that names the same file takes FileName and is resolved again. True
    // when it did.
    bool ReplaceSoftedgeMaskNameIfSameFile(int Index, TQMX_ViewportSoftedgeArea Area, const QString& FileName);
    bool ReplaceSoftedgeMaskWarpNameIfSameFile(int Index, TQMX_ViewportSoftedgeArea Area, const QString& FileName);
    bool ReplaceWarpNameIfSameFile(int Index, const QString& FileName);
    // The LAN client mark: set while the preset is one the instance link
    // received from a server (taken under the write lock).
    bool GetZELLANClientMode();
    void SetZELLANClientMode(bool Value);
    // The preset file (".ZEL_MultiHeadPreset", an INI file): Load reads
    // FileName (empty: the preset's own Filename) under write access; a
    // read-only preset is not loaded. Counts and ordinals are clamped to
    // their ranges. False when nothing was read (read-only, the file could
    // not be opened); a missing file reads as empty.
    // Save writes FileName (empty: Filename); true only when the file was
    // written. Saving after a name change over an existing file asks first
    // (unless ForceSaving or the manager's current file); no answer is No.
    // With AllowUpdateForeignManager a preset of another manager (an
    // editor's) brings the renderer's preset manager up to date.
    // A set hook replaces the operation (tests).
    static std::function<bool(TQMX_MultiAdapterPresentationConfiguration_Preset*, const QString&, bool)> LoadHook;
    static std::function<bool(TQMX_MultiAdapterPresentationConfiguration_Preset*, const QString&, bool, bool)> SaveHook;
    bool Load(const QString& FileName, bool LoadOnlyNoUpdate);
    bool Save(const QString& FileName, bool ForceSaving, bool AllowUpdateForeignManager);

    // The text forms the instance link sends: the main form (preset-wide
    // settings without name, description and head count) and the form of
    // one head. A reader takes its form from the front of Text (whatever
    // stands before the form's header is dropped) and leaves what follows
    // in Text; on failure (no header, a field that does not convert, a head
    // index outside the heads) it returns false and Text stays as it was.
    // The writer of a head clamps the index; a preset without heads gives "".
    QString PresetMainConfigToString();
    bool StringToPresetMainConfig(QString& Text);
    QString AdapterConfigToString(int Index);
    bool StringToAdapterConfig(int Index, QString& Text);

    // Fields (read directly by the renderer and the editors).
    bool FNameChangedSinceLastSaving = false;
    bool FReadOnly = false;
    bool FNoUpdateMode = false;
    bool FZELLANClientMode = false;
    bool FZELLANServerMode = false;
    TQMX_MultiAdapterPresentationConfiguration_Preset_Mode FMode = pmDirect;
    bool FFitAspectRatioCF = true;
    bool FDrawSoftedgeMasks = false;
    bool FAspectratio_Preset_From_Project = false;
    bool FAspectratio_Head_From_Project = false;
    bool FExpandView = false;
    bool FExpandView_From_Project = true;
    bool FAutomatic_ViewPlanePosition = true;
    bool FAutomatic_Zoom = false;
    bool FAutomatic_CamDirection = false;
    bool FAutomatic_CamPosition = false;
    bool FFit_ZoomToVPlanePositions = false;
    TPointF FAutoOffset_ViewPlanePositionBase{0, 0};
    TPointF FAutoOffset_ViewPlanePosition{1, 0};
    TPointF FAutoOffset_Zoom{1, 0};
    TD3DXVECTOR3 FAutoOffset_CamDirection{28, 0, 0};
    TD3DXVECTOR3 FAutoOffset_CamPosition{1, 0, 0};
    float FAspectratio_Resulting = 0;
    float FAspectratio_Head = 4.0f / 3.0f;
    float FAspectratio_Preset = 4.0f / 3.0f;
    float FAspectratio_CorrectionFactor = 1.0f;
    float FViewportZoomCorrectionFactor = 1.0f;
    float FViewPortScalingFactorMerker = 0;
    TPointF FUserViewportZoomFactor{1, 1};
    TPointF FUserViewportPositionOffset{0, 0};
    TPointF FUserPerHeadZoomFactor{1, 1};
    int FNumHeads = -1;
    int FNumHeads_Y = 0;
    bool FStereo3D_Enable = false;
    bool FStereo3D_Mode_NVidia3DVisionDirectMode = false;
    float FStereo3D_Convergence_NvAPI = 0;
    float FStereo3D_SeparationPercentage_NvAPI = 10.0f;
    float FStereo3D_EyeSeparation_NvAPI = 0.035f;
    bool FStereo3D_Use_NVidia3DVision_EyeSettings = true;
    float FStereo3D_Convergence = 0;
    float FStereo3D_SeparationPercentage = 10.0f;
    float FStereo3D_EyeSeparation = 0.035f;
    bool FVR_Enabled = false;
    bool FVR_UseEyeProjectionFromHMD = true;
    TZEL_VR_Type FVR_Type = vrtOpenVR;
    TPointF FResulting_SoftedgeOverlapping{0, 0};
    float FSoftedgeCorrectionOffset = 0;
    float FSoftedgeCorrectionOffsetY = 0;
    int FSoftedgeCorrectionOffsetCenterBrightness = 0;
    bool FAutomatic_SoftedgeMaskCalculation = true;
    bool FEnable_UserViewportZoomFactor = false;
    bool FEnable_UserPerHeadZoomFactor = false;
    bool FEnable_UserViewportPositionOffset = false;
    float FUserCameraViewingAngle = 1.0f;
    bool FEnable_UserCameraViewingAngle = false;
    float FUserWorldScaling = 1.0f;
    bool FEnable_UserWorldScaling = false;

private:
    template <class T>
    void Store(T& Field, const T& Value, bool CountChange, bool Update);
    // Calls F(D's field, S's field) for each preset-wide value CopyDataFrom
    // takes over as it stands (not the modes, name, description and heads).
    template <class TF>
    static void ForEachCopiedSetting(TQMX_MultiAdapterPresentationConfiguration_Preset& D,
                                     const TQMX_MultiAdapterPresentationConfiguration_Preset& S, TF&& F);
    // CopyDataFrom(S, CopyHeads, UpdateNameFlag) would change nothing here.
    bool HoldsCopyOf(const TQMX_MultiAdapterPresentationConfiguration_Preset& S, bool CopyHeads, bool UpdateNameFlag);
    template <class T, class F>
    T HeadGet(int Index, T Outside, F Read);
    template <class F>
    void HeadSet(int Index, F Write);

    TQMXMultiReadSingleWriteAccessSection FAccessCS;
    std::atomic<int> FWithinUpdate{0};
    std::atomic<int> FLastChangeTAG{0};
    bool Update_Preset_Rekursion = false;
    // Guards the lazy fill of the heads' mask and mask-warp caches, which
    // readers of several threads may run at once.
    std::mutex FHeadCacheCS;
    QString FName;
    QStringList FDescription;
    std::vector<TQMX_SingleAdapterPresentationConfiguration> FAdapterConfigs;
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* FAssigned_Manager = nullptr;
};

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager {
public:
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager(void* Assigned_Renderer, bool UpdateToRendererMode,
                                                              const QString& CurrentPrefix);
    ~TQMX_MultiAdapterPresentationConfiguration_Preset_Manager();

    void Lock() { FAccessCS.lock(); }
    void UnLock() { FAccessCS.unlock(); }
    bool UpdateToRendererMode() const { return FUpdateToRendererMode; }
    QString CurrentHeadsToShowDescription() const { return FCurrentHeadsToShowDescription; }
    void* Assigned_Renderer() const { return FAssigned_Renderer; }
    int LastChangeTAG() const { return FLastChangeTAG.load(); }

    QString CurrentFileName();
    QString CurrentPrefix();
    void LoadPresets(bool LoadOnlyNoUpdate);
    bool AddAndLoadPreset(const QString& aFileName, bool LoadOnlyNoUpdate);
    bool LoadCurrentPreset(const QString& aFileName);
    void SaveCurrentPreset(bool ForceSave, bool SaveCurrentFile, bool SavePresetFile);
    bool ExistsPreset(const QString& aName, int* Index, QString* pFileName);
    void DeletePreset(const QString& aName);
    void DeleteCurrentPreset();
    TQMX_MultiAdapterPresentationConfiguration_Preset* GetPresets(int Index);
    int GetPresetsCount();
    TQMX_MultiAdapterPresentationConfiguration_Preset* CurrentPreset() const { return FCurrentPreset.get(); }
    TQMX_MultiAdapterPresentationConfiguration_Preset* CurrentPreset_Rendered() const {
        return FCurrentPreset_Rendered.get();
    }
    TQMX_MultiAdapterPresentationConfiguration_Preset* GetCurrentPreset_UsedGlobally() const {
        return FCurrentPreset.get();
    }
    void SetCurrentPreset(TQMX_MultiAdapterPresentationConfiguration_Preset* Value);
    int CurrentHeadsToShowCount() const { return FHeadsToShowCount; }
    void SetCurrentHeadsToShowCount(int Value);
    void SetCurrentHeadToShow(int Index, int Value);
    int GetCurrentHeadToShow(int Index) const;
    // The heads of the current preset this machine's output draws (empty:
    // all of them); the rendered preset takes them with ApplyHeadsToShow.
    // A preset received as a LAN client draws all of its heads.
    void SetHeadsToShow(const std::vector<int>& Heads);
    std::vector<int> HeadsToShow();
    void ApplyHeadsToShow(TQMX_MultiAdapterPresentationConfiguration_Preset& Rendered);
    bool ExecuteHeadsToShowDialog() { return false; }
    // The instance link: a preset received from a server becomes the current
    // preset, marked as a LAN client preset (its own files stay untouched).
    void InstallLANClientPreset(TQMX_MultiAdapterPresentationConfiguration_Preset* Received);
    // The instance link switched off: a current preset marked as a LAN
    // client preset is read again from the current file, loses the mark and
    // is activated. False when it was not marked or the renderer's lock was
    // not had (the caller tries again on its next pass).
    bool LeaveLANClientMode();
    void IncLastChangeTAG();
    // Load-on-heads tests; the list holds head numbers, empty = all heads.
    bool IsHeadInList(int HeadNr, const std::vector<intptr_t>* LoadOnHeadsList);
    bool IsAVisibleHeadInList(const std::vector<intptr_t>* LoadOnHeadsList);

private:
    bool EnterRendering(uint32_t TimeOutMS);
    void LeaveRendering();
    QString PresetFileOf(QString aName) const;

    // Guards the preset's heads and adapter configurations.
    // Kept recursive: its holders call the soft-edge and warp configurations, and their reading
    // the preset again is not ruled out.
    std::recursive_mutex FAccessCS;
    bool FUpdateToRendererMode = false;
    QString FCurrent_Prefix;
    QString FCurrentHeadsToShowDescription;
    void* FAssigned_Renderer = nullptr;
    std::vector<std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset>> FPresets;
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset> FCurrentPreset;
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset> FCurrentPreset_Rendered;
    std::atomic<int> FLastChangeTAG{0};
    int FHeadsToShowCount = 0;
    std::vector<int> FHeadsToShowList;
};

// The preset the renderer shows: nil without a preset manager or preset.
TQMX_MultiAdapterPresentationConfiguration_Preset* MultiheadRenderedPreset();
