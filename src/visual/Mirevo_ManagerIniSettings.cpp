/*
 * Moves one settings record between memory and a single ini section, driven by a table that pairs
 * a key name with a read group and either a member pointer or an index into the colour array.
 * Reading goes by group: the create step takes group 1, then group 2 if the settings version is
 * high enough, limits some values and may lay a preset over the result, while a separate step
 * reads group 3. Writing walks a second list that fixes the key order and looks up its names in
 * the table. Get and set by key name share that table, so a new setting needs a table row and an
 * entry in the write order.
 */
#include "visual/Mirevo_ManagerIniSettings.h"

#include "foundation/Global_IniFile.h"

#include <algorithm>

namespace {

// Built during static initialisation, so the read and write helpers must not be called from
// another source file's static initialisers.
const QString cManagerIniSection = QStringLiteral("Mirevo_Manager");

using V = TMirevoManagerIniValues;

}  // namespace

// A name's position is also its index in Colormanagement, so reordering this list changes which
// element a stored key loads into. The defaults further down rely on the same positions.
const std::array<const char*, MirevoColormanagementFloatCount>& MirevoColormanagementFloatNames() {
    static const std::array<const char*, MirevoColormanagementFloatCount> names = {
        "Brightness_Master",
        "Brightness_R",
        "Brightness_G",
        "Brightness_B",
        "Contrast_Master",
        "Contrast_R",
        "Contrast_G",
        "Contrast_B",
        "ContrastKnee_Master",
        "ContrastKnee_R",
        "ContrastKnee_G",
        "ContrastKnee_B",
        "Invertion_Master",
        "Invertion_R",
        "Invertion_G",
        "Invertion_B",
        "GammaCorrectionFactor_Master",
        "GammaCorrectionFactor_R",
        "GammaCorrectionFactor_G",
        "GammaCorrectionFactor_B",
        "SoftedgeColorCorrection_GB_EffectFactor",
        "SoftedgeColorCorrection_GR_EffectFactor",
        "SoftedgeColorCorrection_RB_EffectFactor"};
    return names;
}

namespace {

// The default colour-management record: brightness, contrast and gamma 1.0,
// the master contrast knee 0.5, everything else 0.
std::array<double, MirevoColormanagementFloatCount> defaultColormanagement() {
    std::array<double, MirevoColormanagementFloatCount> c{};
    // Positions follow the name list: 0 to 3 are brightness, 4 to 7 contrast and 16 to 19 gamma.
    // The braces above have already zeroed the rest, including inversion at 12 to 15 and the
    // soft-edge factors at 20 to 22.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19}) c[size_t(i)] = 1.0;
    c[8] = 0.5;
    return c;
}

}  // namespace

// The colour array needs its defaults before any read, because reading passes the present value as
// the fallback for a key.
TMirevoManagerIniValues::TMirevoManagerIniValues() : Colormanagement(defaultColormanagement()) {}

// Built once on first use and then only read, so pointers to its rows stay valid. The number in a
// row is its read group, and the row order is the read order inside that group. Key names must be
// unique, since lookups by name stop at the first match.
const std::vector<TMirevoManagerIniKey>& MirevoManagerIniKeys() {
    static const std::vector<TMirevoManagerIniKey> keys = [] {
        std::vector<TMirevoManagerIniKey> k = {
            {"DXGI_AdapterIndex_Device", 1, &V::DXGI_AdapterIndex_Device},
            {"D3D12_TextureFormat_DepthBuffer", 1, &V::D3D12_TextureFormat_DepthBuffer},
            {"D3D12_TextureFormat_BackbufferTexture", 1, &V::D3D12_TextureFormat_BackbufferTexture},
            {"UseMultithreading", 1, &V::UseMultithreading},
            {"UseMultithreading_nCoresNOTtoUse", 1, &V::UseMultithreading_nCoresNOTtoUse},
            {"HideMouseInFullscreen", 1, &V::HideMouseInFullscreen},
            {"MouseHidingDelay", 1, &V::MouseHidingDelay},
            {"VSync", 1, &V::VSync},
            {"SyncToRasterStatus", 1, &V::SyncToRasterStatus},
            {"SyncToRasterStatusOffset", 1, &V::SyncToRasterStatusOffset},
            {"Display_PlayStatus", 1, &V::Display_PlayStatus},
            {"MaxImageWidth", 1, &V::MaxImageWidth},
            {"MaxImageHeight", 1, &V::MaxImageHeight},
            {"NewImageCOMPRESSED", 1, &V::NewImageCOMPRESSED},
            {"DEF_ImageTextureSize", 1, &V::DEF_ImageTextureSize},
            {"DEF_RendertargetSize_OfBackbuffer", 1, &V::DEF_RendertargetSize_OfBackbuffer},
            {"DEF_RendertargetSize_Width", 1, &V::DEF_RendertargetSize_Width},
            {"DEF_RendertargetSize_Height", 1, &V::DEF_RendertargetSize_Height},
            {"FullscreenBrightness", 1, &V::FullscreenBrightness},
            {"StayOnTop", 1, &V::StayOnTop},
            {"KeepAspectRatioInWindowMode", 1, &V::KeepAspectRatioInWindowMode},
            {"StretchOutputToScreen", 1, &V::StretchOutputToScreen},
            {"WindowedMultihead", 1, &V::WindowedMultihead},
            {"SoftedgeCorrectionOffsetEdges", 1, &V::SoftedgeCorrectionOffsetEdges},
            {"SoftedgeCorrectionOffsetCenterBrightness", 1, &V::SoftedgeCorrectionOffsetCenterBrightness},
            {"NoBordersIfMaximized", 1, &V::NoBordersIfMaximized},
            {"NoBordersIfWindowed", 1, &V::NoBordersIfWindowed},
            {"DoDrawBackBufferRect_UntilTime", 1, &V::DoDrawBackBufferRect_UntilTime},
            {"ShowMultiheadBordersInWindowedMode", 1, &V::ShowMultiheadBordersInWindowedMode},
            {"BlendOutDurationDefault", 1, &V::BlendOutDurationDefault},
            {"TripleBuffering", 1, &V::TripleBuffering},
            {"StoppedModeFPS", 1, &V::StoppedModeFPS},
            {"GlobalFreezeScreenEnabled", 1, &V::GlobalFreezeScreenEnabled},
            {"GlobalFreezeScreenEnabledForMouseMove", 1, &V::GlobalFreezeScreenEnabledForMouseMove},
            {"GlobalFreezeScreenMode", 1, &V::GlobalFreezeScreenMode},
            {"GlobalFreezeScreenTimeOutMS", 1, &V::GlobalFreezeScreenTimeOutMS},
            {"GlobalFreezeScreenFadeDurationMS", 1, &V::GlobalFreezeScreenFadeDurationMS},
            {"ColormanagementShaderStatus_CalculationMode", 1, &V::ColormanagementShaderStatus_CalculationMode}};
        // These rows hold a plain int instead of a member pointer, which is how the visitors below
        // tell an array element from a named field. For i = 8 the key is
        // ColormanagementShaderStatus_ContrastKnee_Master and it maps to Colormanagement[8]. They
        // belong to group 1.
        for (int i = 0; i < MirevoColormanagementFloatCount; ++i)
            k.push_back({QStringLiteral("ColormanagementShaderStatus_") +
                             QLatin1String(MirevoColormanagementFloatNames()[size_t(i)]),
                         1, i});
        // Holds the rows of group 2 and also of group 3, which is read by a call of its own.
        const std::vector<TMirevoManagerIniKey> second = {
            {"RenderPriority", 2, &V::RenderPriority},
            {"ObjectLoaderPriority", 2, &V::ObjectLoaderPriority},
            {"RenderSleepTime_MaxWFG", 2, &V::RenderSleepTime_MaxWFG},
            {"WFG_WaitForGPU", 2, &V::WFG_WaitForGPU},
            {"RenderSleepTime_Always_ON", 2, &V::RenderSleepTime_Always_ON},
            {"RenderSleepTime_Always", 2, &V::RenderSleepTime_Always},
            {"TransferTexture_BlockSize", 2, &V::TransferTexture_BlockSize},
            {"TransferTexture_EnterCriticalSection_Rendering", 2, &V::TransferTexture_EnterCriticalSection_Rendering},
            {"TransferTexture_WaitForIdleTime", 2, &V::TransferTexture_WaitForIdleTime},
            {"TransferTexture_SleepAfterTransferTime", 2, &V::TransferTexture_SleepAfterTransferTime},
            {"UseMultihead", 2, &V::UseMultihead},
            {"RenderFPS_LimitEnabled", 2, &V::RenderFPS_LimitEnabled},
            {"RenderFPS_Limit", 2, &V::RenderFPS_Limit},
            {"UseQueryEvent", 2, &V::UseQueryEvent},
            {"TEXFMT_RGB", 2, &V::TEXFMT_RGB},
            {"TEXFMT_ARGB", 2, &V::TEXFMT_ARGB},
            {"TEXFMT_RGB_Compressed", 2, &V::TEXFMT_RGB_Compressed},
            {"TEXFMT_ARGB_Compressed", 2, &V::TEXFMT_ARGB_Compressed},
            {"TEXFMT_RenderTargets", 2, &V::TEXFMT_RenderTargets},
            {"GlobalWarp_Enabled", 2, &V::GlobalWarp_Enabled},
            {"GlobalWarp_Name", 2, &V::GlobalWarp_Name},
            {"Enabled", 3, &V::Enabled},
            {"FullscreenMode_Index", 3, &V::FullscreenMode_Index},
            {"ZBuffer_Format", 3, &V::ZBuffer_Format},
            {"AntialiasingMode_Wanted", 3, &V::AntialiasingMode_Wanted},
            {"Fullscreen", 3, &V::Fullscreen}};
        k.insert(k.end(), second.begin(), second.end());
        return k;
    }();
    return keys;
}

// Kept apart from the key table because the file order cuts across the read groups: Enabled and
// Fullscreen come first here but are read in group 3. A key that is in the table but not in this
// list can be read and never gets written.
const std::vector<QString>& MirevoManagerIniWriteOrder() {
    static const std::vector<QString> order = [] {
        std::vector<QString> o;
        for (const char* key : {"Enabled",
                                "Fullscreen",
                                "TransferTexture_BlockSize",
                                "TransferTexture_EnterCriticalSection_Rendering",
                                "TransferTexture_WaitForIdleTime",
                                "TransferTexture_SleepAfterTransferTime",
                                "DXGI_AdapterIndex_Device",
                                "D3D12_TextureFormat_DepthBuffer",
                                "D3D12_TextureFormat_BackbufferTexture",
                                "UseMultithreading",
                                "UseMultithreading_nCoresNOTtoUse",
                                "UseMultihead",
                                "RenderFPS_LimitEnabled",
                                "RenderFPS_Limit",
                                "UseQueryEvent",
                                "MouseHidingDelay",
                                "HideMouseInFullscreen",
                                "VSync",
                                "SyncToRasterStatus",
                                "SyncToRasterStatusOffset",
                                "Display_PlayStatus",
                                "WFG_WaitForGPU",
                                "RenderSleepTime_MaxWFG",
                                "RenderSleepTime_Always_ON",
                                "RenderSleepTime_Always",
                                "MaxImageWidth",
                                "MaxImageHeight",
                                "NewImageCOMPRESSED",
                                "DEF_ImageTextureSize",
                                "DEF_RendertargetSize_OfBackbuffer",
                                "DEF_RendertargetSize_Width",
                                "DEF_RendertargetSize_Height",
                                "FullscreenBrightness",
                                "StayOnTop",
                                "KeepAspectRatioInWindowMode",
                                "StretchOutputToScreen",
                                "WindowedMultihead",
                                "SoftedgeCorrectionOffsetEdges",
                                "SoftedgeCorrectionOffsetCenterBrightness",
                                "NoBordersIfMaximized",
                                "NoBordersIfWindowed",
                                "DoDrawBackBufferRect_UntilTime",
                                "ShowMultiheadBordersInWindowedMode",
                                "BlendOutDurationDefault",
                                "TripleBuffering",
                                "StoppedModeFPS",
                                "GlobalFreezeScreenEnabled",
                                "GlobalFreezeScreenEnabledForMouseMove",
                                "GlobalFreezeScreenMode",
                                "GlobalFreezeScreenTimeOutMS",
                                "GlobalFreezeScreenFadeDurationMS",
                                "ColormanagementShaderStatus_CalculationMode"})
            o.push_back(QLatin1String(key));
        // Built with the same prefix and name list as the table rows, so the lookup during writing
        // finds them. Changing the prefix in one place alone would silently drop the colour keys
        // from the output.
        for (const char* name : MirevoColormanagementFloatNames())
            o.push_back(QStringLiteral("ColormanagementShaderStatus_") + QLatin1String(name));
        for (const char* key :
             {"RenderPriority", "ObjectLoaderPriority", "FullscreenMode_Index", "ZBuffer_Format",
              "AntialiasingMode_Wanted", "TEXFMT_RGB", "TEXFMT_ARGB", "TEXFMT_RGB_Compressed", "TEXFMT_ARGB_Compressed",
              "TEXFMT_RenderTargets", "GlobalWarp_Enabled", "GlobalWarp_Name"})
            o.push_back(QLatin1String(key));
        return o;
    }();
    return order;
}

// Overwrites a fixed subset of the record and leaves the other fields as they are, for example
// MaxImageWidth, UseMultihead and the TEXFMT fields. KeysFromFile is not touched, so it can still
// list a key whose loaded value was replaced here.
void SetZuzezuvoSettings(TMirevoManagerIniValues& v, int NumCores) {
    v.HideMouseInFullscreen = true;
    v.MouseHidingDelay = 2000;
    v.VSync = true;
    v.Display_PlayStatus = true;
    v.RenderPriority = 5;
    v.ObjectLoaderPriority = 4;
    v.SyncToRasterStatus = false;
    v.SyncToRasterStatusOffset = 0;
    v.WFG_WaitForGPU = true;
    v.RenderSleepTime_MaxWFG = -1;
    v.RenderSleepTime_Always_ON = true;
    v.RenderSleepTime_Always = -1;
    // One core, or a count of zero or less, turns multithreading off; two or more turn it on.
    v.UseMultithreading = NumCores > 1;
    v.UseMultithreading_nCoresNOTtoUse = 1;
    v.ColormanagementShaderStatus_CalculationMode = 3;
    v.Colormanagement = defaultColormanagement();
    v.TransferTexture_BlockSize = 1024;
    v.TransferTexture_EnterCriticalSection_Rendering = true;
    v.TransferTexture_WaitForIdleTime = 2;
    v.TransferTexture_SleepAfterTransferTime = 1;
    v.StoppedModeFPS = 1;
    v.TripleBuffering = true;
    v.NewImageCOMPRESSED = false;
    v.DEF_ImageTextureSize = 0;
    v.DEF_RendertargetSize_Width = 1920;
    v.DEF_RendertargetSize_Height = 1080;
    v.DEF_RendertargetSize_OfBackbuffer = true;
    v.StayOnTop = false;
    v.KeepAspectRatioInWindowMode = true;
    v.StretchOutputToScreen = false;
}

namespace {

// Loads one key into the field its row points to. The present field value serves as the fallback,
// so the record must hold sensible defaults beforehand.
void readManagerIniKey(TMirevoManagerIniValues& v, const TMirevoManagerIniKey& k) {
    const QString& s = cManagerIniSection;
    // A value no key holds tells an absent key.
    const QString absent = QStringLiteral("\x01absent");
    // Notes which keys the file really contained, which the loaded value alone can't show when it
    // equals the default. The contains test keeps a name from being listed twice when the same
    // record is read again; names are only added here, never removed.
    if (GlobalIni_ReadString(s, k.Key, absent) != absent && !v.KeysFromFile.contains(k.Key)) v.KeysFromFile << k.Key;
    std::visit(
        [&](auto field) {
            using F = decltype(field);
            // The branch is picked at compile time from the type held in the row. The last branch
            // takes the int index, and a new kind of member pointer would fail to compile there
            // until it gets its own branch.
            if constexpr (std::is_same_v<F, bool V::*>)
                v.*field = GlobalIni_ReadBool(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, int32_t V::*>)
                v.*field = GlobalIni_ReadInteger(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, double V::*>)
                v.*field = GlobalIni_ReadFloat(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, QString V::*>)
                v.*field = GlobalIni_ReadString(s, k.Key, v.*field);
            else
                v.Colormanagement[size_t(field)] = GlobalIni_ReadFloat(s, k.Key, v.Colormanagement[size_t(field)]);
        },
        k.Field);
}

// Mirror of the read helper: a type must use the matching Read and Write call in both, or a saved
// value may not load back the same.
void writeManagerIniKey(const TMirevoManagerIniValues& v, const TMirevoManagerIniKey& k) {
    const QString& s = cManagerIniSection;
    std::visit(
        [&](auto field) {
            using F = decltype(field);
            if constexpr (std::is_same_v<F, bool V::*>)
                GlobalIni_WriteBool(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, int32_t V::*>)
                GlobalIni_WriteInteger(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, double V::*>)
                GlobalIni_WriteFloat(s, k.Key, v.*field);
            else if constexpr (std::is_same_v<F, QString V::*>)
                GlobalIni_WriteString(s, k.Key, v.*field);
            else
                GlobalIni_WriteFloat(s, k.Key, v.Colormanagement[size_t(field)]);
        },
        k.Field);
}

// Scans the whole table and loads the matching rows. A group number without rows leaves the record
// unchanged.
void readManagerIniGroup(TMirevoManagerIniValues& v, int Group) {
    for (const TMirevoManagerIniKey& k : MirevoManagerIniKeys())
        if (k.Group == Group) readManagerIniKey(v, k);
}

}  // namespace

// The order of the steps matters: limits are applied to what was just read, and the preset comes
// last so that it wins over the file. With version 500, VSync ends up true whatever the file says,
// while MaxImageWidth keeps its loaded value.
void ReadMirevoManagerCreateGroups(TMirevoManagerIniValues& v, int SettingsFileVersion, int NumCores) {
    readManagerIniGroup(v, 1);
    // The inner max keeps the upper bound from falling below 0, because std::clamp is undefined
    // when its bounds are reversed. With 8 cores, 12 becomes 8 and -3 becomes 0.
    v.UseMultithreading_nCoresNOTtoUse = std::clamp(v.UseMultithreading_nCoresNOTtoUse, 0, std::max(NumCores, 0));
    v.MaxImageWidth = std::max(v.MaxImageWidth, 1);
    v.MaxImageHeight = std::max(v.MaxImageHeight, 1);
    // An out-of-range mode falls back to 0 instead of the nearest limit, so 3 gives 0 and not 2.
    if (v.GlobalFreezeScreenMode < 0 || v.GlobalFreezeScreenMode > 2) v.GlobalFreezeScreenMode = 0;
    // Below version 440 the group 2 fields keep the values they had on entry, apart from those the
    // preset sets afterwards.
    if (SettingsFileVersion >= 440) {
        readManagerIniGroup(v, 2);
        // Keeps the low eight bits, so a value wraps instead of being capped: 260 becomes 4 and -1
        // becomes 255.
        v.RenderPriority &= 0xFF;
        v.ObjectLoaderPriority &= 0xFF;
    }
    if (SettingsFileVersion < 513) SetZuzezuvoSettings(v, NumCores);
}

// Needs no version check: the preset sets none of the group 3 fields, so what is loaded here
// stands for old and new settings alike.
void ReadMirevoManagerFinishedGroup(TMirevoManagerIniValues& v) { readManagerIniGroup(v, 3); }

// Writes the keys of all three groups, whether or not they came from the file, with the record's
// values unchanged. The limits are applied on reading, not here.
void WriteMirevoManagerIniSettings(const TMirevoManagerIniValues& v) {
    const auto& keys = MirevoManagerIniKeys();
    for (const QString& name : MirevoManagerIniWriteOrder()) {
        const auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.Key == name; });
        // A name without a table row is skipped silently, so a misspelt entry in the write order
        // shows up only as a key missing from the file.
        if (it != keys.end()) writeManagerIniKey(v, *it);
    }
}

namespace {

// Matches the exact, case-sensitive name and returns null if there is none. The pointer refers to
// the static table, so the caller must not delete it.
const TMirevoManagerIniKey* findManagerIniKey(const QString& Key) {
    for (const TMirevoManagerIniKey& k : MirevoManagerIniKeys())
        if (k.Key == Key) return &k;
    return nullptr;
}

}  // namespace

// An unknown key gives an invalid QVariant, which callers can tell from a real false, 0 or empty
// string with isValid().
QVariant MirevoManagerIniValue(const TMirevoManagerIniValues& v, const QString& Key) {
    const TMirevoManagerIniKey* k = findManagerIniKey(Key);
    if (!k) return {};
    return std::visit(
        [&](auto field) -> QVariant {
            using F = decltype(field);
            // Here the int index is tested first, and the other branch serves every member
            // pointer, since fromValue keeps the field's own type.
            if constexpr (std::is_same_v<F, int>)
                return v.Colormanagement[size_t(field)];
            else
                return QVariant::fromValue(v.*field);
        },
        k->Field);
}

// Returns false and leaves the record as it was for an unknown key, an invalid value or a failed
// conversion. The limits used on reading are not applied: 300 for RenderPriority is stored as 300,
// though reading 300 from the file would give 44. KeysFromFile isn't updated either.
bool SetMirevoManagerIniValue(TMirevoManagerIniValues& v, const QString& Key, const QVariant& Value) {
    const TMirevoManagerIniKey* k = findManagerIniKey(Key);
    if (!k || !Value.isValid()) return false;
    bool ok = true;
    std::visit(
        [&](auto field) {
            using F = decltype(field);
            if constexpr (std::is_same_v<F, bool V::*>) {
                // canConvert looks at the type and not the content, so any string passes. toBool
                // then gives false for an empty string, "0" or "false" and true for other text,
                // even "no".
                ok = Value.canConvert<bool>();
                if (ok) v.*field = Value.toBool();
            } else if constexpr (std::is_same_v<F, int32_t V::*>) {
                // Converted into a local first, because toInt returns 0 on failure and text such
                // as "abc" would otherwise wipe the stored number. The double branches do the
                // same.
                const int32_t n = Value.toInt(&ok);
                if (ok) v.*field = n;
            } else if constexpr (std::is_same_v<F, double V::*>) {
                const double d = Value.toDouble(&ok);
                if (ok) v.*field = d;
            } else if constexpr (std::is_same_v<F, QString V::*>) {
                // Leaves ok at true, so setting a text field reports success for any valid
                // variant.
                v.*field = Value.toString();
            } else {
                const double d = Value.toDouble(&ok);
                if (ok) v.Colormanagement[size_t(field)] = d;
            }
        },
        k->Field);
    return ok;
}
