// The fade-masks command's ten mask configurations (names, defaults, range,
// the access of the mask-coordinate device), its fixed interpolation, and
// the render-target commands' defaults.

#include "VisualTestSupport.h"

namespace {

using namespace visualtest;

class FadeMasksCommandTest : public VisualManagerTest {};

// The cast is to a reference, so a class without fade values throws std::bad_cast instead of
// yielding a null to be read.
const TCustomSubTrackFadeValuesCommandClass& valuesClassOf(const TCustomCommandClass& C) {
    return dynamic_cast<const TCustomSubTrackFadeValuesCommandClass&>(C);
}

TEST_F(FadeMasksCommandTest, TenConfigurationsOfTwelveNamedValuesWithTheirDefaults) {
    const auto& cls = valuesClassOf(TMirevoObjectFadeMasksCommand::Class());
    EXPECT_EQ(cls.Num_Values(), 120);
    struct Case {
        int Index;
        const char* Name;
        float Default;
    };
    // A value's index is 12 times its configuration plus its place within it, and the name ends in
    // the configuration: 26 is 2 * 12 + 2, the x scaling of configuration 2, and 119 is 9 * 12 +
    // 11, the last value of all.
    for (const Case& c :
         {Case{0, "Position.x.0", 0.0f}, Case{13, "Position.y.1", 0.0f}, Case{26, "Scaling.x.2", 1.0f},
          Case{39, "Scaling.y.3", 1.0f}, Case{52, "Rotation.4", 0.0f}, Case{119, "BorderColor.a.9", 0.0f}}) {
        EXPECT_EQ(cls.Value_Names(c.Index), QString::fromLatin1(c.Name)) << c.Index;
        EXPECT_EQ(cls.DefaultValue(c.Index), c.Default) << c.Index;
    }
    // Nearly the whole single-precision range is allowed, whose limits lie near 3.4e38 on either
    // side.
    EXPECT_LT(cls.MinValue(5), -3.0e38f);
    EXPECT_GT(cls.MaxValue(5), 3.0e38f);

    auto& c = *MakeCommand<TMirevoObjectFadeMasksCommand>(Commands, 1, 0, Sec);
    EXPECT_EQ(c.GetValue(26), 1.0f);  // a new command starts at the defaults
    // Setting another interpolation has no effect; it still reads 0.
    c.SetInterpolation(1);
    EXPECT_EQ(c.Interpolation(), 0);
    // Configurations run from 0 to 9: 3 starts at 3 * 12 = 36, while 10 gives -1 here and a null
    // pointer from GetMaskConfig.
    EXPECT_EQ(TMirevoObjectFadeMasksCommand::GetMaskConfigValueIndex(3), 36);
    EXPECT_EQ(TMirevoObjectFadeMasksCommand::GetMaskConfigValueIndex(10), -1);
    ASSERT_NE(c.GetMaskConfig(3), nullptr);
    // The pointer leads into the command's own values, so writing element 3 changes value 36 + 3 =
    // 39.
    c.GetMaskConfig(3)[3] = 2.0f;
    EXPECT_EQ(c.GetValue(39), 2.0f);
    EXPECT_EQ(c.GetMaskConfig(10), nullptr);

    for (const TCustomCommandClass* rt : {&TMirevoObjectRenderTargetClearColorRGBCommand::Class(),
                                          &TMirevoObjectRenderTargetClearColorACommand::Class(),
                                          &TMirevoObjectRenderTargetMotionBlurFactorCommand::Class()})
        for (int i = 0; i < valuesClassOf(*rt).Num_Values(); ++i)
            EXPECT_EQ(valuesClassOf(*rt).DefaultValue(i), 0.0f) << rt->ClassName().toStdString() << " " << i;
}

}  // namespace
