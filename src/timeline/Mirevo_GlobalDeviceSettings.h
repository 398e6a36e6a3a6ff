#pragma once
// The global device's settings object: the project-wide visual settings
// (aspect ratios, screen rectangle, defaults of new images and render
// targets, video synchronisation and multibuffer). A transport settings
// object holds one, copies and compares it; the project settings dialog
// reads and writes its fields. The visual output applies it to the renderer.

#include "timeline/GlobalMedia_EngineSettings.h"

#include <QRect>
#include <QString>

#include <cstdint>

class TSectionItemDatei;

// The values, comparable as a whole (the screen rectangle excepted).
struct TMirevo_GlobalDeviceSettingsValues {
    bool FExpandView = true;
    bool FAutoCalcAspectRatio = false;
    bool FUseShaders = false;
    bool FCurvilinearProjection = false;
    bool FAntialiasingProjectControlled = true;
    float FAspectRatio_Screen = 4.0f / 3.0f;
    float FAspectRatio_Project = 4.0f / 3.0f;
    float FAspectRatio_ObjectsDefault = 16.0f / 9.0f;
    QRect FScreenRect;
    bool FDownloadOnlyFilesUsedInLocalHeads = false;
    int32_t FNewImageMAX_Width = 8160;
    int32_t FNewImageMAX_Height = 8160;
    bool FNewImageCOMPRESSED = false;
    bool FNewImageTouchFromOutside = false;
    int32_t FDEF_ImageTextureSize_Index = 0;
    int32_t FDEF_RendertargetSize_Height = 1080;
    bool FDEF_RendertargetSize_OfBackbuffer = true;
    int32_t FDEF_RendertargetSize_Width = 1920;
    bool FVideo_SyncToDisplayHz = false;
    int32_t FVideo_AutoSyncToVideo_RenderTime = 10;
    int32_t FVideo_AutoSyncToVideo_NumVideos = 1;
    int32_t FVideo_AutoSyncToVideo_CPUUsagePercent = 66;
    bool FVideo_FPSLimiter_Enabled = false;
    int32_t FVideo_FPSLimiter_FPS = 30;
    bool FVideo_Multibuffer_EnabledByDefault = true;
    int64_t FVideo_Multibuffer_TotalLength = 1000000;  // 100-ns units
    int64_t FVideo_Multibuffer_PositionOffset = 300000;
    // A frame blending technique of the video engine (0..6; 1: linear,
    // synced to the screen's frame rate).
    int32_t FVideo_FrameBlendingTechnique = 1;
    int32_t FVideo_Multibuffer_KeepRAMFreeMB = 500;
};

class TMirevo_GlobalDeviceSettings final : public TCustomMirevo_GlobalDeviceSettings,
                                           public TMirevo_GlobalDeviceSettingsValues {
public:
    // The fixed defaults (no renderer to take them from).
    TMirevo_GlobalDeviceSettings() = default;

    // Copies every field except FUseShaders and FAspectRatio_ObjectsDefault;
    // a source of another class changes nothing.
    void CopyDataFrom(const TCustomMirevo_GlobalDeviceSettings& Source) override;
    // Every field but the screen rectangle equal (floats exactly; a NaN is
    // never equal).
    bool SameDataAs(const TCustomMirevo_GlobalDeviceSettings& Source) const override;

    void SetDEF_RendertargetSize_OfBackbuffer(bool Value) { FDEF_RendertargetSize_OfBackbuffer = Value; }
    void SetDEF_RendertargetSize_Width(int32_t Value) { FDEF_RendertargetSize_Width = Value; }
    void SetDEF_RendertargetSize_Height(int32_t Value) { FDEF_RendertargetSize_Height = Value; }

    // The project keys of the global device (section "Mirevo_GlobalDevice_0").
    static const QString ProjectSection;
    void SaveValues(TSectionItemDatei& ProjektDatei) const;
    // Missing keys take the device's reading defaults; a broken screen
    // rectangle keeps the current one (logged).
    void LoadValues(TSectionItemDatei& ProjektDatei);
};

// The global device settings a manager settings record points at, when they
// are this class; none otherwise.
TMirevo_GlobalDeviceSettings* GlobalDeviceSettingsOf(const TMirevoManagerSettings& Settings);
