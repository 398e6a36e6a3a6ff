// The order the objects of a frame are drawn in and what a click on the
// output picks, with hand-made keys.
#include "visual/Mirevo_DrawSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A key at Address with draw order 0, z 0, alpha 1 and colour alpha 1.
TMirevoDrawSortKey drawKey(int Address) {
    TMirevoDrawSortKey k;
    k.Address = Address;
    k.Alpha = k.ColorAlpha = 1.0f;
    return k;
}

TMirevoDrawSortKey writerKey(int Address, int Target) {
    TMirevoDrawSortKey k = drawKey(Address);
    k.DrawsIntoTarget = true;
    k.RenderTargetAddress = Target;
    return k;
}

// The addresses in draw order.
std::vector<int> drawnAddresses(const std::vector<TMirevoDrawSortKey>& Keys) {
    std::vector<int> out;
    for (size_t i : MirevoDrawSortOrder(Keys)) out.push_back(Keys[i].Address);
    return out;
}

TEST(DrawSort, EachRuleDecidesWhenTheOnesBeforeItAreEqual) {
    const auto with = [](int Address, auto Set) {
        TMirevoDrawSortKey k = drawKey(Address);
        Set(k);
        return k;
    };
    // The next single-precision value above 0.5 lies 5.96e-8 above it:
    // closer than the tolerance.
    const float nearHalf = std::nextafter(0.5f, 1.0f);
    struct Case {
        const char* Name;
        std::vector<TMirevoDrawSortKey> Keys;
        std::vector<int> Order;
    };
    const Case cases[] = {
        {"a writer before its target despite a higher draw order",
         {with(2, [](auto& k) { k.DrawOrder = 1; }),
          [] {
              TMirevoDrawSortKey k = writerKey(1, 2);
              k.DrawOrder = 5;
              return k;
          }()},
         {1, 2}},
        {"every writer before every screen object",
         {with(3, [](auto& k) { k.DrawOrder = -10; }), writerKey(9, 200)},
         {9, 3}},
        {"a chain of writers: each before the one it draws into",
         {writerKey(1, 2), writerKey(2, 3), writerKey(3, 4), drawKey(4)},
         {1, 2, 3, 4}},
        {"chain listed backwards", {drawKey(4), writerKey(3, 4), writerKey(2, 3), writerKey(1, 2)}, {1, 2, 3, 4}},
        {"unrelated writers by draw order",
         {[] {
              TMirevoDrawSortKey k = writerKey(1, 50);
              k.DrawOrder = 7;
              return k;
          }(),
          writerKey(2, 60)},
         {2, 1}},
        {"ray-traced only after the others",
         {with(1, [](auto& k) { k.RayTracedExclusive = true; }), with(2, [](auto& k) { k.DrawOrder = 9; })},
         {2, 1}},
        {"of the ray-traced, the scene-connected first",
         {with(1, [](auto& k) { k.RayTracedExclusive = true; }),
          with(2, [](auto& k) { k.RayTracedExclusive = k.ConnectedToScene = true; })},
         {2, 1}},
        {"without ray tracing the scene connection does not count",
         {with(1, [](auto& k) { k.DrawOrder = 1; }), with(2, [](auto& k) { k.ConnectedToScene = true; })},
         {2, 1}},
        {"lower draw order first", {with(1, [](auto& k) { k.DrawOrder = 3; }), drawKey(2)}, {2, 1}},
        {"larger z first",
         {with(1, [](auto& k) { k.CenterZ = 0.25f; }), with(2, [](auto& k) { k.CenterZ = 0.75f; })},
         {2, 1}},
        {"z within the tolerance: the smaller alpha first",
         {with(1,
               [&](auto& k) {
                   k.CenterZ = nearHalf;
                   k.Alpha = 0.8f;
               }),
          with(2,
               [](auto& k) {
                   k.CenterZ = 0.5f;
                   k.Alpha = 0.2f;
               })},
         {2, 1}},
        {"z exactly the tolerance apart counts as equal",
         {with(1,
               [](auto& k) {
                   k.CenterZ = MirevoDrawSortTolerance;
                   k.Alpha = 0.5f;
               }),
          with(2, [](auto& k) { k.Alpha = 0.25f; })},
         {2, 1}},
        {"alpha equal: the smaller colour alpha first",
         {with(1, [](auto& k) { k.ColorAlpha = 0.9f; }), with(2, [](auto& k) { k.ColorAlpha = 0.1f; })},
         {2, 1}},
        {"all equal: by address", {drawKey(7), drawKey(3), drawKey(5)}, {3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(drawnAddresses(c.Keys), c.Order);
    }
}

TEST(DrawSort, ValuesChainedWithinTheToleranceFormOneGroupSoTheOrderStaysOneOrder) {
    // z 0, 1e-7 and 2e-7: each next to the other lies within the tolerance,
    // the two outer ones do not. Taken pair by pair the rules would go round
    // in a circle; as one group the alphas decide for all three, in
    // whatever order the keys are listed.
    std::vector<TMirevoDrawSortKey> keys;
    const float z[] = {0.0f, 1e-7f, 2e-7f};
    const float alpha[] = {0.3f, 0.9f, 0.1f};
    for (int i = 0; i < 3; ++i) {
        TMirevoDrawSortKey k = drawKey(i + 1);
        k.CenterZ = z[i];
        k.Alpha = alpha[i];
        keys.push_back(k);
    }
    const std::vector<int> expected = {3, 1, 2};
    std::vector<int> permutation = {0, 1, 2};
    do {
        std::vector<TMirevoDrawSortKey> listed;
        for (int i : permutation) listed.push_back(keys[size_t(i)]);
        EXPECT_EQ(drawnAddresses(listed), expected);
    } while (std::next_permutation(permutation.begin(), permutation.end()));
}

TEST(DrawSort, ARingOfRenderTargetsOpensAtTheObjectTheOtherRulesPutFirst) {
    // 1 -> 2 -> 3 -> 1 with 3 of the lowest draw order: it opens the ring,
    // then 1 (3 no longer waits for it) and 2; the screen object last.
    std::vector<TMirevoDrawSortKey> keys = {writerKey(1, 2), writerKey(2, 3), writerKey(3, 1), drawKey(4)};
    keys[2].DrawOrder = -1;
    EXPECT_EQ(drawnAddresses(keys), (std::vector<int>{3, 1, 2, 4}));
    // An object naming itself, and two writers into the same target.
    std::vector<TMirevoDrawSortKey> more = {writerKey(5, 5), drawKey(6), writerKey(8, 6), writerKey(7, 6)};
    EXPECT_EQ(drawnAddresses(more), (std::vector<int>{5, 7, 8, 6}));
    // Every index once, also for a large ring with a tail.
    std::vector<TMirevoDrawSortKey> large;
    for (int a = 0; a < 200; ++a) large.push_back(writerKey(a, (a + 1) % 200));
    for (int a = 200; a < 300; ++a) large.push_back(a % 2 ? writerKey(a, a - 1) : drawKey(a));
    std::vector<size_t> order = MirevoDrawSortOrder(large);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), large.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST(PickSearch, TheNearestFirstThenTheNextAroundThePointAndTheNearestAgain) {
    float x = 0, y = 0;
    // 800 x 600: the halves 400 and 300; (600, 150) is (0.5, 0.5).
    ASSERT_TRUE(MirevoPickPoint(600, 150, 800, 600, x, y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // Odd sizes take the integer halves: 401 x 301 -> 200 and 150.
    ASSERT_TRUE(MirevoPickPoint(0, 301, 401, 301, x, y));
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_FLOAT_EQ(y, -151.0f / 150.0f);
    EXPECT_FALSE(MirevoPickPoint(0, 0, 1, 600, x, y));

    // Distances from (0.5, 0.5): 7 at 0.1, 3 at 0.3, 9 at 0.5; 4 is
    // nearest but fully black and transparent.
    const std::vector<TMirevoPickCandidate> objects = {
        {3, 0.5f, 0.2f, false}, {9, 0.0f, 0.5f, false}, {7, 0.6f, 0.5f, false}, {4, 0.5f, 0.5f, true}};
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, -1), 7);
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 7), 3);
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 3), 9);
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 9), 7);
    // A picked object that is not drawn (or left out) starts at the nearest.
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 4), 7);
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 120), 7);
    EXPECT_EQ(MirevoPickSearch(objects, 0.5f, 0.5f, 300), 7);
    EXPECT_EQ(MirevoPickSearch({{4, 0, 0, true}}, 0, 0, -1), -1);
    EXPECT_EQ(MirevoPickSearch({}, 0, 0, 5), -1);
}

}  // namespace

namespace {

TEST(BackbufferAATechnique, TheWantedModesTypeAndTheFirstScreenObjectDecide) {
    const auto mode = [](TQMX_Renderer_AntialiasingSettingType Type, bool Available) {
        TQMX_Renderer_AntialiasingMode m;
        m._Type = Type;
        m.Available = Available;
        return m;
    };
    const TQMX_Renderer_AntialiasingMode msaa = mode(ast_MSAA, true), dlss = mode(ast_DLSS, true),
                                         mixed = mode(ast_MSAA_DLSS, true), none = mode(ast_None, true),
                                         unavailable = mode(ast_MSAA, false);
    struct Case {
        const char* Name;
        const TQMX_Renderer_AntialiasingMode* Wanted;
        bool Screen, RayTracing;
        TQMX_RenderingBackbufferAATecToUse Previous, Result;
    };
    const Case cases[] = {
        {"no wanted mode", nullptr, true, false, baattuMSAA, baattuNative},
        {"not available", &unavailable, true, false, baattuMSAA, baattuNative},
        {"MSAA", &msaa, true, false, baattuNative, baattuMSAA},
        {"DLSS", &dlss, true, false, baattuNative, baattuDLSS},
        {"mixed without ray tracing", &mixed, true, false, baattuNative, baattuMSAA},
        {"mixed with ray tracing", &mixed, true, true, baattuNative, baattuDLSS},
        {"none", &none, true, false, baattuMSAA, baattuNative},
        {"only render-target writers: the previous stays", &msaa, false, false, baattuDLSS, baattuDLSS},
        {"unavailable even without screen objects", &unavailable, false, false, baattuDLSS, baattuNative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MirevoBackbufferAATechnique(c.Wanted, c.Screen, c.RayTracing, c.Previous), c.Result);
    }
}

}  // namespace
