/*
 * Copies, compares, saves and loads the global device settings of a project. Copying and comparing
 * start from the abstract settings type and work only when the other object is of this class too.
 * Saving and loading use one section and the same keys, so a key changed on one side must be
 * changed on the other. Loading replaces values one by one, with a default for each key, and
 * corrects the aspect ratios of old projects on the way.
 */
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/Datei_SectionItem.h"

#include <algorithm>
#include <exception>

// Section name in the project file, used by both SaveValues and LoadValues; with another name,
// existing projects would load as if their values were absent.
const QString TMirevo_GlobalDeviceSettings::ProjectSection = QStringLiteral("Mirevo_GlobalDevice_0");

namespace {

// Projects older than this mark stored no usable aspect ratios.
constexpr double cAspectRatioVersionMark = 4.4;
// About 1.333, used for both the screen and the project ratio. The float literals matter: 4 / 3 in
// integers would give 1.
constexpr float cOldProjectAspectRatio = 4.0f / 3.0f;

// A field by field list, so a new value has to be added here by hand or changes to it go
// unnoticed. Ratios are compared exactly, without tolerance. FScreenRect takes no part: settings
// that differ only there count as equal.
bool SameGlobalDeviceValues(const TMirevo_GlobalDeviceSettingsValues& A, const TMirevo_GlobalDeviceSettingsValues& B) {
    return A.FExpandView == B.FExpandView && A.FAutoCalcAspectRatio == B.FAutoCalcAspectRatio &&
           A.FUseShaders == B.FUseShaders && A.FCurvilinearProjection == B.FCurvilinearProjection &&
           A.FAntialiasingProjectControlled == B.FAntialiasingProjectControlled &&
           A.FAspectRatio_Screen == B.FAspectRatio_Screen && A.FAspectRatio_Project == B.FAspectRatio_Project &&
           A.FAspectRatio_ObjectsDefault == B.FAspectRatio_ObjectsDefault &&
           A.FDownloadOnlyFilesUsedInLocalHeads == B.FDownloadOnlyFilesUsedInLocalHeads &&
           A.FNewImageMAX_Width == B.FNewImageMAX_Width && A.FNewImageMAX_Height == B.FNewImageMAX_Height &&
           A.FNewImageCOMPRESSED == B.FNewImageCOMPRESSED &&
           A.FNewImageTouchFromOutside == B.FNewImageTouchFromOutside &&
           A.FDEF_ImageTextureSize_Index == B.FDEF_ImageTextureSize_Index &&
           A.FDEF_RendertargetSize_Height == B.FDEF_RendertargetSize_Height &&
           A.FDEF_RendertargetSize_OfBackbuffer == B.FDEF_RendertargetSize_OfBackbuffer &&
           A.FDEF_RendertargetSize_Width == B.FDEF_RendertargetSize_Width &&
           A.FVideo_SyncToDisplayHz == B.FVideo_SyncToDisplayHz &&
           A.FVideo_AutoSyncToVideo_RenderTime == B.FVideo_AutoSyncToVideo_RenderTime &&
           A.FVideo_AutoSyncToVideo_NumVideos == B.FVideo_AutoSyncToVideo_NumVideos &&
           A.FVideo_AutoSyncToVideo_CPUUsagePercent == B.FVideo_AutoSyncToVideo_CPUUsagePercent &&
           A.FVideo_FPSLimiter_Enabled == B.FVideo_FPSLimiter_Enabled &&
           A.FVideo_FPSLimiter_FPS == B.FVideo_FPSLimiter_FPS &&
           A.FVideo_Multibuffer_EnabledByDefault == B.FVideo_Multibuffer_EnabledByDefault &&
           A.FVideo_Multibuffer_TotalLength == B.FVideo_Multibuffer_TotalLength &&
           A.FVideo_Multibuffer_PositionOffset == B.FVideo_Multibuffer_PositionOffset &&
           A.FVideo_FrameBlendingTechnique == B.FVideo_FrameBlendingTechnique &&
           A.FVideo_Multibuffer_KeepRAMFreeMB == B.FVideo_Multibuffer_KeepRAMFreeMB;
}

}  // namespace

// Takes over the values of Source except FUseShaders and FAspectRatio_ObjectsDefault, which stay
// as they are in this object. Since SameDataAs compares those two as well, a fresh copy can still
// count as different from its source.
void TMirevo_GlobalDeviceSettings::CopyDataFrom(const TCustomMirevo_GlobalDeviceSettings& Source) {
    const auto* source = dynamic_cast<const TMirevo_GlobalDeviceSettings*>(&Source);
    // The cast gives null for another settings class; then, as with a copy onto itself, nothing
    // changes.
    if (!source || source == this) return;
    const bool useShaders = FUseShaders;
    const float objectsDefault = FAspectRatio_ObjectsDefault;
    // Assigns just the values part of the object in one go, so fields added to that struct are
    // copied without a change here. The two kept values must be saved before this and put back
    // after it.
    static_cast<TMirevo_GlobalDeviceSettingsValues&>(*this) = *source;
    FUseShaders = useShaders;
    FAspectRatio_ObjectsDefault = objectsDefault;
}

// An object of another settings class is never the same; otherwise the values decide.
bool TMirevo_GlobalDeviceSettings::SameDataAs(const TCustomMirevo_GlobalDeviceSettings& Source) const {
    const auto* source = dynamic_cast<const TMirevo_GlobalDeviceSettings*>(&Source);
    return source && SameGlobalDeviceValues(*this, *source);
}

// FUseShaders and FAspectRatio_ObjectsDefault are not written, and LoadValues does not read them,
// so a project neither carries nor changes them.
void TMirevo_GlobalDeviceSettings::SaveValues(TSectionItemDatei& F) const {
    const QString& s = ProjectSection;
    F.WriteBoolean(s, QStringLiteral("ExpandView"), FExpandView);
    F.WriteBoolean(s, QStringLiteral("AutoCalcAspectRatio"), FAutoCalcAspectRatio);
    F.WriteBoolean(s, QStringLiteral("AntialiasingProjectControlled"), FAntialiasingProjectControlled);
    F.WriteBoolean(s, QStringLiteral("CurvilinearProjection"), FCurvilinearProjection);
    F.WriteFloat(s, QStringLiteral("AspectRatio_Screen"), FAspectRatio_Screen);
    F.WriteFloat(s, QStringLiteral("AspectRatio_Project"), FAspectRatio_Project);
    // The one value here whose reading LoadValues guards against an exception.
    F.WriteTRect(s, QStringLiteral("ScreenRect"), FScreenRect);
    F.WriteInteger(s, QStringLiteral("NewImageMAX_Width"), FNewImageMAX_Width);
    F.WriteInteger(s, QStringLiteral("NewImageMAX_Height"), FNewImageMAX_Height);
    F.WriteInteger(s, QStringLiteral("DEF_ImageTextureSize_Index"), FDEF_ImageTextureSize_Index);
    F.WriteBoolean(s, QStringLiteral("NewImageCOMPRESSED"), FNewImageCOMPRESSED);
    F.WriteBoolean(s, QStringLiteral("NewImageTouchFromOutside"), FNewImageTouchFromOutside);
    F.WriteBoolean(s, QStringLiteral("DownloadOnlyFilesUsedInLocalHeads"), FDownloadOnlyFilesUsedInLocalHeads);
    F.WriteBoolean(s, QStringLiteral("DEF_RendertargetSize_OfBackbuffer"), FDEF_RendertargetSize_OfBackbuffer);
    F.WriteInteger(s, QStringLiteral("DEF_RendertargetSize_Width"), FDEF_RendertargetSize_Width);
    F.WriteInteger(s, QStringLiteral("DEF_RendertargetSize_Height"), FDEF_RendertargetSize_Height);
    F.WriteInteger(s, QStringLiteral("Video_AutoSyncToVideo_RenderTime"), FVideo_AutoSyncToVideo_RenderTime);
    F.WriteInteger(s, QStringLiteral("Video_AutoSyncToVideo_NumVideos"), FVideo_AutoSyncToVideo_NumVideos);
    F.WriteInteger(s, QStringLiteral("Video_AutoSyncToVideo_CPUUsagePercent"), FVideo_AutoSyncToVideo_CPUUsagePercent);
    F.WriteBoolean(s, QStringLiteral("Video_FPSLimiter_Enabled"), FVideo_FPSLimiter_Enabled);
    F.WriteInteger(s, QStringLiteral("Video_FPSLimiter_FPS"), FVideo_FPSLimiter_FPS);
    F.WriteBoolean(s, QStringLiteral("Video_SyncToDisplayHz"), FVideo_SyncToDisplayHz);
    F.WriteInteger(s, QStringLiteral("Video_FrameBlendingTechnique"), FVideo_FrameBlendingTechnique);
    // The file keeps these two as 32-bit numbers.
    F.WriteInteger(s, QStringLiteral("Video_Multibuffer_PositionOffset"), FVideo_Multibuffer_PositionOffset);
    F.WriteInteger(s, QStringLiteral("Video_Multibuffer_KeepRAMFreeMB"), FVideo_Multibuffer_KeepRAMFreeMB);
    F.WriteBoolean(s, QStringLiteral("Video_Multibuffer_EnabledByDefault"), FVideo_Multibuffer_EnabledByDefault);
    F.WriteInteger(s, QStringLiteral("Video_Multibuffer_TotalLength"), FVideo_Multibuffer_TotalLength);
}

// Most keys have a fixed default, so loading a file without them resets those values. The screen
// ratio, the screen rectangle and the texture size index pass their current value as default
// instead, so what this object held before can survive a load.
void TMirevo_GlobalDeviceSettings::LoadValues(TSectionItemDatei& F) {
    const QString& s = ProjectSection;
    // Narrows the 64-bit result to 32 bits without a range check; a value that needs limits must
    // be clamped at its own line, as the texture size index is.
    const auto readInt = [&](const char* Key, int64_t Default) {
        return static_cast<int32_t>(F.ReadInteger(s, QString::fromLatin1(Key), Default));
    };
    // False and not the current value is the default, so a switch left on by an earlier project
    // does not carry over.
    FExpandView = F.ReadBoolean(s, QStringLiteral("ExpandView"), false);
    FAutoCalcAspectRatio = F.ReadBoolean(s, QStringLiteral("AutoCalcAspectRatio"), false);
    FAntialiasingProjectControlled = F.ReadBoolean(s, QStringLiteral("AntialiasingProjectControlled"), false);
    FCurvilinearProjection = F.ReadBoolean(s, QStringLiteral("CurvilinearProjection"), false);
    FAspectRatio_Screen = float(F.ReadFloat(s, QStringLiteral("AspectRatio_Screen"), FAspectRatio_Screen));
    // Falls back on the screen ratio read one line earlier, so the order matters: a file that
    // holds only a screen ratio of 1.6 gets 1.6 for the project too.
    FAspectRatio_Project = float(F.ReadFloat(s, QStringLiteral("AspectRatio_Project"), FAspectRatio_Screen));
    // A rectangle that cannot be read must not stop the load. The exception comes before the
    // assignment, so FScreenRect keeps its former value, the problem is logged and the remaining
    // keys are still read.
    try {
        FScreenRect = F.ReadTRect(s, QStringLiteral("ScreenRect"), FScreenRect);
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("Global device: screen rectangle not read (") +
                                      QString::fromUtf8(e.what()) + QStringLiteral(")"),
                                  true, QStringLiteral("ZEL Global Media manager"), ApplicationIsShuttingDown.load());
    }
    // Has to follow the reads above, because it overrides what they found. A project marked 4.3
    // gets 4:3 for both ratios even if the file holds others; one marked 4.5 keeps its own.
    if (F.Version_Merker < cAspectRatioVersionMark) {
        FAspectRatio_Screen = cOldProjectAspectRatio;
        FAspectRatio_Project = cOldProjectAspectRatio;
    }
    // Width and height share the default 8160 and are taken from the file without a limit.
    FNewImageMAX_Width = readInt("NewImageMAX_Width", 8160);
    FNewImageMAX_Height = readInt("NewImageMAX_Height", 8160);
    // The default texture size index of new images is read back, kept in 0..14.
    FDEF_ImageTextureSize_Index =
        std::clamp(readInt("DEF_ImageTextureSize_Index", FDEF_ImageTextureSize_Index), int32_t(0), int32_t(14));
    FNewImageCOMPRESSED = F.ReadBoolean(s, QStringLiteral("NewImageCOMPRESSED"), false);
    FNewImageTouchFromOutside = F.ReadBoolean(s, QStringLiteral("NewImageTouchFromOutside"), false);
    FDownloadOnlyFilesUsedInLocalHeads = F.ReadBoolean(s, QStringLiteral("DownloadOnlyFilesUsedInLocalHeads"), false);
    // On when the key is absent, unlike the switches read before it.
    FDEF_RendertargetSize_OfBackbuffer = F.ReadBoolean(s, QStringLiteral("DEF_RendertargetSize_OfBackbuffer"), true);
    // The default size is 1920 by 1080, whatever this object held before.
    FDEF_RendertargetSize_Width = readInt("DEF_RendertargetSize_Width", 1920);
    FDEF_RendertargetSize_Height = readInt("DEF_RendertargetSize_Height", 1080);
    FVideo_AutoSyncToVideo_RenderTime = readInt("Video_AutoSyncToVideo_RenderTime", 10);
    FVideo_AutoSyncToVideo_NumVideos = readInt("Video_AutoSyncToVideo_NumVideos", 1);
    FVideo_AutoSyncToVideo_CPUUsagePercent = readInt("Video_AutoSyncToVideo_CPUUsagePercent", 66);
    // Without keys the limiter is off but its rate is still set to 30, so FVideo_FPSLimiter_FPS
    // does not keep a former project's number.
    FVideo_FPSLimiter_Enabled = F.ReadBoolean(s, QStringLiteral("Video_FPSLimiter_Enabled"), false);
    FVideo_FPSLimiter_FPS = readInt("Video_FPSLimiter_FPS", 30);
    FVideo_SyncToDisplayHz = F.ReadBoolean(s, QStringLiteral("Video_SyncToDisplayHz"), true);
    FVideo_FrameBlendingTechnique = readInt("Video_FrameBlendingTechnique", 1);
    // Multibuffer times are 64-bit positions: read whole.
    FVideo_Multibuffer_PositionOffset =
        F.ReadInteger(s, QStringLiteral("Video_Multibuffer_PositionOffset"), int64_t{300000});
    FVideo_Multibuffer_KeepRAMFreeMB = readInt("Video_Multibuffer_KeepRAMFreeMB", 500);
    // On by default. In 100-ns units the default offset above, 300000, is 30 ms, and the default
    // total length below, 1000000, is 100 ms.
    FVideo_Multibuffer_EnabledByDefault = F.ReadBoolean(s, QStringLiteral("Video_Multibuffer_EnabledByDefault"), true);
    FVideo_Multibuffer_TotalLength =
        F.ReadInteger(s, QStringLiteral("Video_Multibuffer_TotalLength"), int64_t{1000000});
}

// Null when the manager settings hold no device settings or those of another class, so callers
// must check. The result points to the object held by Settings, not to a copy: changes through it
// reach the manager's settings although Settings is passed as const.
TMirevo_GlobalDeviceSettings* GlobalDeviceSettingsOf(const TMirevoManagerSettings& Settings) {
    return dynamic_cast<TMirevo_GlobalDeviceSettings*>(Settings.GlobalDeviceSettings);
}
