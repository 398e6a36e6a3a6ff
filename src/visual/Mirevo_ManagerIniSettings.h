#pragma once
// The visual output manager's machine-wide settings: section "Mirevo_Manager"
// of the global settings file, 87 keys. Two groups are read when the manager
// is made (the second only from files of program version 440 on; files older
// than 513 get the standard values again afterwards), the third when its
// start-up has finished; all are written back before the shutdown.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

// The colour-management record's 23 float members, in record order.
constexpr int MirevoColormanagementFloatCount = 23;
const std::array<const char*, MirevoColormanagementFloatCount>& MirevoColormanagementFloatNames();

struct TMirevoManagerIniValues {
    // First group.
    int32_t DXGI_AdapterIndex_Device = 0;
    int32_t D3D12_TextureFormat_DepthBuffer = 0;
    int32_t D3D12_TextureFormat_BackbufferTexture = 0;
    bool UseMultithreading = true;
    int32_t UseMultithreading_nCoresNOTtoUse = 1;
    bool HideMouseInFullscreen = true;
    int32_t MouseHidingDelay = 2000;
    bool VSync = true;
    bool SyncToRasterStatus = false;
    int32_t SyncToRasterStatusOffset = 0;
    bool Display_PlayStatus = true;
    int32_t MaxImageWidth = 8160;
    int32_t MaxImageHeight = 8160;
    bool NewImageCOMPRESSED = false;
    int32_t DEF_ImageTextureSize = 0;
    bool DEF_RendertargetSize_OfBackbuffer = true;
    int32_t DEF_RendertargetSize_Width = 1920;
    int32_t DEF_RendertargetSize_Height = 1080;
    int32_t FullscreenBrightness = 255;
    bool StayOnTop = false;
    bool KeepAspectRatioInWindowMode = true;
    bool StretchOutputToScreen = false;
    bool WindowedMultihead = true;
    double SoftedgeCorrectionOffsetEdges = 0.0;
    int32_t SoftedgeCorrectionOffsetCenterBrightness = 0;
    bool NoBordersIfMaximized = true;
    bool NoBordersIfWindowed = false;
    bool DoDrawBackBufferRect_UntilTime = true;
    bool ShowMultiheadBordersInWindowedMode = true;
    int32_t BlendOutDurationDefault = 1000;
    bool TripleBuffering = true;
    int32_t StoppedModeFPS = 1;
    bool GlobalFreezeScreenEnabled = true;
    bool GlobalFreezeScreenEnabledForMouseMove = false;
    int32_t GlobalFreezeScreenMode = 0;
    int32_t GlobalFreezeScreenTimeOutMS = 1000;
    int32_t GlobalFreezeScreenFadeDurationMS = 1000;
    int32_t ColormanagementShaderStatus_CalculationMode = 3;
    std::array<double, MirevoColormanagementFloatCount> Colormanagement{};
    // Second group.
    int32_t RenderPriority = 5;
    int32_t ObjectLoaderPriority = 4;
    int32_t RenderSleepTime_MaxWFG = -1;
    bool WFG_WaitForGPU = true;
    bool RenderSleepTime_Always_ON = true;
    int32_t RenderSleepTime_Always = -1;
    int32_t TransferTexture_BlockSize = 1024;
    bool TransferTexture_EnterCriticalSection_Rendering = true;
    int32_t TransferTexture_WaitForIdleTime = 2;
    int32_t TransferTexture_SleepAfterTransferTime = 1;
    bool UseMultihead = false;
    bool RenderFPS_LimitEnabled = false;
    int32_t RenderFPS_Limit = 30;
    bool UseQueryEvent = true;
    int32_t TEXFMT_RGB = 0;
    int32_t TEXFMT_ARGB = 0;
    int32_t TEXFMT_RGB_Compressed = 0;
    int32_t TEXFMT_ARGB_Compressed = 0;
    int32_t TEXFMT_RenderTargets = 0;
    bool GlobalWarp_Enabled = false;
    QString GlobalWarp_Name;
    // Third group.
    bool Enabled = true;
    int32_t FullscreenMode_Index = 0;
    int32_t ZBuffer_Format = 0;
    int32_t AntialiasingMode_Wanted = 0;
    bool Fullscreen = false;

    // The keys the settings file held when they were read: the renderer's
    // own settings (device, formats, presentation) are handed to it only
    // when the file has them, else the renderer keeps its start values.
    QStringList KeysFromFile;

    TMirevoManagerIniValues();
};

// One key of the section.
struct TMirevoManagerIniKey {
    QString Key;
    int Group = 1;
    std::variant<bool TMirevoManagerIniValues::*, int32_t TMirevoManagerIniValues::*, double TMirevoManagerIniValues::*,
                 QString TMirevoManagerIniValues::*, int>
        Field;  // int: the index of a colour-management float
};

// Every key in its group's reading order (first, second, third group).
const std::vector<TMirevoManagerIniKey>& MirevoManagerIniKeys();
// The 87 key names in the order they are written.
const std::vector<QString>& MirevoManagerIniWriteOrder();

// The standard values of the settings they cover (NumCores: the machine's).
void SetZuzezuvoSettings(TMirevoManagerIniValues& V, int NumCores);
// The two groups read when the manager is made, with their clamps; the
// defaults are V's values (call SetZuzezuvoSettings before).
void ReadMirevoManagerCreateGroups(TMirevoManagerIniValues& V, int SettingsFileVersion, int NumCores);
// The third group (read when the start-up has finished).
void ReadMirevoManagerFinishedGroup(TMirevoManagerIniValues& V);
// All 87 keys in their order.
void WriteMirevoManagerIniSettings(const TMirevoManagerIniValues& V);
// One key's value by its name (bool, int, double or string; a null value for
// a name that is no key of the section).
QVariant MirevoManagerIniValue(const TMirevoManagerIniValues& V, const QString& Key);
// Sets one key's value; false for a name that is no key or a value that does
// not convert to the key's type (the record is left as it was).
bool SetMirevoManagerIniValue(TMirevoManagerIniValues& V, const QString& Key, const QVariant& Value);
