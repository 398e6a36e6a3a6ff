// The link server's local screen draws some heads of the preset: the preset
// the output renders keeps those heads, each showing the part of the picture
// it shows among all heads, while the current preset (what the clients are
// sent) keeps every head.
#include "multihead/QMX_MultiheadPreset.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

// Three heads left to right, arranged automatically one unit apart, each
// named by its number.
void threeAutomaticHeads(TPreset& P) {
    P.SetAdaptersCount(3);
    P.FMode = pmLeftToRight;
    P.FAutomatic_ViewPlanePosition = true;
    P.FAutoOffset_ViewPlanePosition = TPointF{1, 0};
    for (int i = 0; i < 3; ++i) P.SetHeadDescription(i, QString::number(i));
}

TEST(NETServerLocalHeads, KeptHeadsKeepTheirOrderAndTheirPartOfThePicture) {
    TPreset P(nullptr);
    threeAutomaticHeads(P);
    ASSERT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(2).x, 1.0f);
    ASSERT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(0).x, -1.0f);
    // Numbers outside the heads are passed over.
    ASSERT_TRUE(P.KeepOnlyHeads({2, 7, -1, 0}));
    ASSERT_EQ(P.GetAdaptersCount(), 2);
    EXPECT_EQ(P.NumHeads(), 2);
    EXPECT_EQ(P.GetHeadDescription(0), QStringLiteral("2"));
    EXPECT_EQ(P.GetHeadDescription(1), QStringLiteral("0"));
    // Arranged among two heads they would move to +-0.5: they keep +-1.
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(0).x, 1.0f);
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(1).x, -1.0f);
}

TEST(NETServerLocalHeads, NoHeadThatExistsChangesNothing) {
    TPreset P(nullptr);
    threeAutomaticHeads(P);
    EXPECT_FALSE(P.KeepOnlyHeads({}));
    EXPECT_FALSE(P.KeepOnlyHeads({3, -1}));
    EXPECT_EQ(P.GetAdaptersCount(), 3);
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(1).x, 0.0f);
}

TEST(NETServerLocalHeads, TheManagersHeadsReachTheRenderedPresetOnly) {
    zeltest::ScopedDataRoot Root;
    TManager M(nullptr, false, QString());
    threeAutomaticHeads(*M.CurrentPreset());
    TPreset* Rendered = M.CurrentPreset_Rendered();
    // All heads while none are chosen.
    Rendered->CopyDataFrom(M.CurrentPreset(), true, false);
    M.ApplyHeadsToShow(*Rendered);
    EXPECT_EQ(Rendered->GetAdaptersCount(), 3);
    M.SetHeadsToShow({1});
    EXPECT_EQ(M.HeadsToShow(), std::vector<int>{1});
    Rendered->CopyDataFrom(M.CurrentPreset(), true, false);
    M.ApplyHeadsToShow(*Rendered);
    ASSERT_EQ(Rendered->GetAdaptersCount(), 1);
    EXPECT_EQ(Rendered->GetHeadDescription(0), QStringLiteral("1"));
    EXPECT_EQ(M.CurrentPreset()->GetAdaptersCount(), 3);
    // A preset received as a link client draws all of its heads.
    M.CurrentPreset()->SetZELLANClientMode(true);
    Rendered->CopyDataFrom(M.CurrentPreset(), true, false);
    M.ApplyHeadsToShow(*Rendered);
    EXPECT_EQ(Rendered->GetAdaptersCount(), 3);
    M.CurrentPreset()->SetZELLANClientMode(false);
}

}  // namespace
