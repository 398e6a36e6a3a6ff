#pragma once
// "Mask: Fade-parameters" of the object tracks: the ten mask configurations
// of an object's texture levels (the three image levels, then shader masks 0
// to 6), twelve values each: position, scaling, rotation, the mip settings
// and the border colour. It fades without interpolation choice.

#include "visual/Mirevo_Commands.h"

class TMirevoObjectFadeMasksCommand : public TMirevoCustomFadeScaleCommand {
public:
    explicit TMirevoObjectFadeMasksCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomFadeScaleCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();

    static constexpr int cMaskConfigCount = 10;
    static constexpr int cMaskConfigNumValues = 12;
    static int GetMaskConfigCount() { return cMaskConfigCount; }
    static int GetMaskConfigNumValues() { return cMaskConfigNumValues; }
    // The first value of configuration K (-1 outside 0..9).
    static int GetMaskConfigValueIndex(int K) { return K >= 0 && K < cMaskConfigCount ? K * cMaskConfigNumValues : -1; }
    // The twelve values of configuration K; null outside 0..9.
    float* GetMaskConfig(int K);
    // The value names of one configuration ("Position.x" ... "BorderColor.a")
    // and their defaults.
    static const QString& MaskConfigValueName(int Index);
    static float MaskConfigDefault(int Index);
    // Always interpolation 0.
    void SetInterpolation(int /*Value*/) override { TMirevoCustomFadeScaleCommand::SetInterpolation(0); }
};
