#pragma once
// Reading the defaults new commands start with (auto fade down, image times,
// video length fitting) from one section of the global ini file. The global
// media settings and the project settings keep them under their own sections.

#include "foundation/Global_IniFile.h"

#include <QString>

#include <cstdint>

// Missing keys keep the values s holds.
template <typename TSettings>
void ReadNewCommandDefaults(const QString& Section, TSettings& s) {
    s.AFD_Volume = GlobalIni_ReadInteger(Section, QStringLiteral("AutoFadeDown_VolumeLevel"), s.AFD_Volume);
    s.AFD_FDStart = GlobalIni_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeDownStart"), s.AFD_FDStart);
    s.AFD_FDEnd = GlobalIni_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeDownEnd"), s.AFD_FDEnd);
    s.AFD_FUStart = GlobalIni_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeUpStart"), s.AFD_FUStart);
    s.AFD_FUEnd = GlobalIni_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeUpEnd"), s.AFD_FUEnd);
    s.ACC_ImageFadeTime = GlobalIni_ReadInteger(Section, QStringLiteral("ACC_ImageFadeTime"), s.ACC_ImageFadeTime);
    s.ACC_ImageShowTime = GlobalIni_ReadInteger(Section, QStringLiteral("ACC_ImageShowTime"), s.ACC_ImageShowTime);
    s.ACC_FitCommandLengthToVideo =
        GlobalIni_ReadBool(Section, QStringLiteral("ACC_FitCommandLengthToVideo"), s.ACC_FitCommandLengthToVideo);
    // The length is stored as the low 32 bits.
    s.ACC_FitCommandLengthToVideo_MaxLength =
        GlobalIni_ReadInteger(Section, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                              static_cast<int32_t>(static_cast<uint32_t>(s.ACC_FitCommandLengthToVideo_MaxLength)));
}
