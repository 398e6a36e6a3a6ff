// The choice of a technique pass's render targets and depth buffer from its
// source codes (the dry run that fills the per-pass table), with the logged
// error texts.
#include "scene/QMX_D3D_Image_Passes.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace {

// Surfaces stand for themselves by address; their formats come from a map.
struct Fixture {
    TQMX_Renderer_Texture srtTex[3];
    TQMX_Renderer_Surface srt[3], srtMsaa[3], level[3], finalRT, motion;
    TQMX_Renderer_DepthStencilSurface srtDB[2], levelDB[3], finalDB;
    std::map<const TQMX_Renderer_Surface*, DXGI_FORMAT> formats;
    QStringList log;
    TQMX_PassTargetSources S;

    Fixture() {
        for (int i = 0; i < 3; ++i) {
            // Ties each surface to its texture, because the choice is expected to yield both: the
            // table entries are checked for the surface and for the texture behind it.
            srt[i].SourceTexturePtr = &srtTex[i];
            S.SRT_Texture.push_back(&srtTex[i]);
            S.SRT_Surface.push_back(&srt[i]);
            // The null entry keeps this vector as long as the other two, so one array index fits
            // all three; tests that need a multisampled twin fill in the entry they use.
            S.SRT_SurfaceMultisampled.push_back(nullptr);
            formats[&srt[i]] = 28;  // R8G8B8A8_UNORM
        }
        S.SRT_Depthbuffer = {&srtDB[0], &srtDB[1]};
        formats[&srtDB[0].DepthSurface] = 40;  // D32_FLOAT
        formats[&srtDB[1].DepthSurface] = 40;
        formats[&finalDB.DepthSurface] = 45;  // D24_UNORM_S8_UINT
        formats[&finalRT] = 87;
        formats[&motion] = 34;
        // Slots 0, 1, 2 use arrays 2, 0, 1.
        S.SRT_Index[0] = 2;
        // With slot 0 on array 2, slot 1 on array 0 and slot 2 on array 1, no slot number equals
        // its array index. Code that used a slot number directly as an index would pick a wrong
        // surface in any of the three.
        S.SRT_Index[1] = 0;
        S.SRT_Index[2] = 1;
        // Depth slots are crossed as well: slot 0 names depth buffer 1 and slot 1 names depth
        // buffer 0.
        S.SRT_SourceIndexSlot_DB = {1, 0};
        S.FinalRendertarget = &finalRT;
        S.FinalDepthbuffer = &finalDB;
        S.ObjectName = QStringLiteral("Obj");
        // The lookup captures this, as does the log below, so a copied or moved fixture would
        // still refer to the original's map and list. A surface without an entry, such as the
        // multisampled twins and the level surfaces, has format 0.
        S.FormatOf = [this](const TQMX_Renderer_Surface* s) {
            const auto it = formats.find(s);
            return it == formats.end() ? DXGI_FORMAT(0) : it->second;
        };
        S.Log = [this](const QString& t) { log << t; };
    }
};

TQMX_D3D12_Shader_Technique_Pass_Settings pass3D(std::initializer_list<int32_t> RTs) {
    TQMX_D3D12_Shader_Technique_Pass_Settings p;
    p.Render3D = true;
    // Keeps the full length of the list, even when it is longer than the RT array; the loop below
    // then stores just the codes that fit.
    p.NumRTs = int32_t(RTs.size());
    int k = 0;
    for (int32_t v : RTs)
        if (k < QMX_Shader_MaxRTs) p.RT[k++] = v;
    return p;
}

TQMX_D3D12_Shader_Technique_Settings technique(std::vector<TQMX_D3D12_Shader_Technique_Pass_Settings> Passes) {
    TQMX_D3D12_Shader_Technique_Settings t;
    // Must be read before the vector is moved from in the next statement; afterwards its size
    // would no longer be reliable.
    t.NumPasses = int32_t(Passes.size());
    t.ShaderPassSettings = std::move(Passes);
    return t;
}

TEST(ImagePasses, ShaderRenderTargetsFollowTheSlotsSizeRuleAndSlotConfiguration) {
    struct Case {
        const char* Name;
        std::vector<int> Slots;  // used slots
        // The base size: 1920 x 1080 for the back buffer, 64 x 48 for the image, 100 x 50 for the
        // manual size.
        TQMX_RendertargettextureSizeType SizeType;
        // Multiplies a size taken from elsewhere, so 0.25 turns 1920 x 1080 into 480 x 270. The
        // manual size is final: 100 x 50 stays as it is with a scale of 0.5.
        float Scale;                              // of the values' size rule
        // Its third value is a scale, its last two an explicit width and height, where 0 means not
        // given. They act per axis: with scale 0.5 and width 640, the width is 640 instead of 960,
        // while the height is still 1080 * 0.5 = 540.
        TQMX_D3D12_Shader_SRT_SlotConfig Config;  // of the first used slot
        std::vector<std::array<int32_t, 2>> Sizes;
        // Targets are numbered without gaps in slot order, so used slots 2 and 5 get targets 0 and
        // 1. A slot that is not in use has -1.
        std::vector<std::pair<int, int>> SlotToTarget;
    } cases[] = {
        {"none", {}, rttstOfBackBuffer, 1.0f, {}, {}, {{0, -1}, {35, -1}}},
        {"back buffer", {0}, rttstOfBackBuffer, 1.0f, {}, {{1920, 1080}}, {{0, 0}, {1, -1}}},
        {"half scale", {0}, rttstOfBackBuffer, 1.0f, {true, 0, 0.5f, 0, 0}, {{960, 540}}, {{0, 0}}},
        {"explicit width wins", {0}, rttstOfBackBuffer, 1.0f, {true, 0, 0.5f, 640, 0}, {{640, 540}}, {{0, 0}}},
        {"values' scale", {0}, rttstOfBackBuffer, 0.25f, {}, {{480, 270}}, {{0, 0}}},
        {"image size", {0}, rttstOfImage, 1.0f, {}, {{64, 48}}, {{0, 0}}},
        {"manual ignores its scale", {0}, rttstManual, 0.5f, {}, {{100, 50}}, {{0, 0}}},
        {"gaps", {2, 5}, rttstOfBackBuffer, 1.0f, {}, {{1920, 1080}, {1920, 1080}}, {{2, 0}, {5, 1}, {3, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_D3D12_Shader_Technique_Settings T;
        T.SRTs_Format = 0;
        for (int slot : c.Slots) ++T.SRT_SlotsUsed[slot];
        T.NumRTsUAVs = int32_t(c.Slots.size());
        // The guard is needed for the case without slots, where reading the first element of the
        // empty vector would be undefined.
        if (!c.Slots.empty()) T.SRT_SlotsConfig[c.Slots[0]] = c.Config;
        TQMX_RendertargettextureData D;
        D.SizeType = c.SizeType;
        D.SizeX = 100;
        D.SizeY = 50;
        D.Scale = c.Scale;
        TQMX_ShaderRendertargetSizes sizes;
        sizes.BackbufferWidth = 1920;
        sizes.BackbufferHeight = 1080;
        sizes.ImageWidth = 64;
        sizes.ImageHeight = 48;
        const TQMX_ShaderRendertargetLayout L = QMX_ShaderRendertargetLayout(T, D, sizes);
        // Stops the case on a mismatch, since the loop below indexes the targets by the expected
        // count and would read past the end of a shorter list.
        ASSERT_EQ(L.Targets.size(), c.Sizes.size());
        for (size_t i = 0; i < c.Sizes.size(); ++i) {
            EXPECT_EQ(L.Targets[i].Width, c.Sizes[i][0]) << i;
            EXPECT_EQ(L.Targets[i].Height, c.Sizes[i][1]) << i;
            EXPECT_EQ(L.Targets[i].Format, 28) << i;  // neither technique nor values name one
        }
        for (const auto& [slot, target] : c.SlotToTarget) EXPECT_EQ(L.Index[size_t(slot)], target) << slot;
    }
}

}  // namespace

TEST(ImagePasses, TwoPassTechniqueWritesSlotsThenTheFinalTarget) {
    Fixture f;
    // Codes 0 and 2 are slot numbers; through SRT_Index they lead to arrays 2 and 1.
    auto p0 = pass3D({0, 2});
    p0.KeepDepthBufferTexAtSlot = 0;
    const auto t = technique({p0, pass3D({1})});
    TQMX_PassTargetState st;
    TQMX_D3D_ShaderPasses_RTs_DB_Array table;
    // Goes through both passes in order with one state, which is why the state can be checked
    // below for what pass 1 left in it and what it remembers of pass 0.
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t, f.S, st, table), 0);
    ASSERT_EQ(table.NumPasses, 2);
    const auto& e0 = table.Passes[0];
    EXPECT_EQ(e0.RendertargetSurface[0], &f.srt[2]);
    EXPECT_EQ(e0.RendertargetTexture[0], &f.srtTex[2]);
    EXPECT_EQ(e0.RendertargetSurface[1], &f.srt[1]);
    EXPECT_EQ(e0.RendertargetSurface[2], nullptr);
    EXPECT_EQ(e0.NumRTs, 2);
    // Depth slot 0 names depth buffer 1.
    EXPECT_EQ(e0.Depthbuffer, &f.srtDB[1]);
    EXPECT_EQ(e0.Formats.RendertargetFormat[0], 28u);
    EXPECT_EQ(e0.Formats.DepthbufferFormat, 40u);
    // The last 3D pass: its first target is the final one, with the final depth buffer.
    const auto& e1 = table.Passes[1];
    // Code 1 alone would name slot 1 and so array 0; as this is the last pass, the final target
    // takes the place of that surface.
    EXPECT_EQ(e1.RendertargetSurface[0], &f.finalRT);
    EXPECT_EQ(e1.Depthbuffer, &f.finalDB);
    EXPECT_EQ(e1.Formats.RendertargetFormat[0], 87u);
    EXPECT_EQ(e1.Formats.DepthbufferFormat, 45u);
    // Index tables carry from pass to pass.
    EXPECT_EQ(st.PrevRTIndex[0], 2);
    // The remembered values are array indexes and not slot codes: pass 0's codes 0 and 2 became 2
    // and 1.
    EXPECT_EQ(st.PrevRTIndex[1], 1);
    EXPECT_EQ(st.RTIndex[0], 1);
    EXPECT_EQ(st.PrevDepthIndex, 1);
    // The final depth buffer is not an element of SRT_Depthbuffer, so there is no index for it and
    // the state holds -1.
    EXPECT_EQ(st.DepthIndex, -1);
    EXPECT_TRUE(f.log.isEmpty()) << f.log.join('\n').toStdString();
}

TEST(ImagePasses, ChoiceByCode) {
    struct Case {
        const char* name;
        std::vector<int32_t> rts;
        // When set, the technique consists of the tested pass alone, which makes pass 0 the last
        // one too.
        bool last;
        bool multisamplingOff;
        bool levelPresent;
        int expectNumRTs;
        // Index into the expect array in the loop below, naming the surface that the pass's first
        // target must be.
        int whichFirst;  // 0 slot array 0, 1 msaa of array 0, 2 final, 3 level 1, 4 motion
    };
    const Case cases[] = {
        {"ten targets bind eight", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false, true, true, 8, 0},
        {"multisampled twin of a slot", {1}, false, false, true, 1, 1},
        {"multisampling off keeps the slot", {1}, false, true, true, 1, 0},
        {"-1 is the final target", {-1}, false, false, true, 1, 2},
        {"level code on the last pass", {-4}, true, false, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Only array 0 gets a multisampled twin. The cases reach it with code 1, because slot 1
        // maps to array 0.
        f.S.SRT_SurfaceMultisampled[0] = &f.srtMsaa[0];
        f.level[1].SourceTexturePtr = &f.srtTex[1];
        if (c.levelPresent) {
            f.S.LevelRTSurface[1] = &f.level[1];
            f.S.LevelRTDepthbuffer[1] = &f.levelDB[1];
        }
        auto p = pass3D({});
        // The pass may claim more targets than its RT array holds: in the first case the count is
        // 10 while the loop stores eight codes, and the choice has to cut the count to 8.
        p.NumRTs = int32_t(c.rts.size());
        for (size_t k = 0; k < c.rts.size() && k < 8; ++k) p.RT[k] = c.rts[k];
        p.MultisamplingOFF = c.multisamplingOff;
        // The added pass with code -1 keeps pass 0 from being the last, so that its codes are not
        // subject to the last pass's rule for the final target.
        auto t = c.last ? technique({p}) : technique({p, pass3D({-1})});
        TQMX_PassTargetState st;
        ASSERT_EQ(QMX_ChoosePassTargets(t, 0, f.S, st, nullptr), 0);
        EXPECT_EQ(st.NumRTs, c.expectNumRTs);
        TQMX_Renderer_Surface* const expect[] = {&f.srt[0], &f.srtMsaa[0], &f.finalRT, &f.level[1], &f.motion};
        EXPECT_EQ(st.RT_Surface[0], expect[c.whichFirst]);
        // The twin was given no source texture in the fixture, so the texture entry is null
        // although the surface entry is set.
        if (c.whichFirst == 1) EXPECT_EQ(st.RT_Texture[0], nullptr);
        if (c.whichFirst == 3)
            // The level's own depth buffer wins over the final one on the last pass.
            EXPECT_EQ(st.Depthbuffer, &f.levelDB[1]);
        // Code -1 brings the final depth buffer along even here, where the pass is not the last.
        if (c.whichFirst == 2) EXPECT_EQ(st.Depthbuffer, &f.finalDB);
    }
}

TEST(ImagePasses, ErrorsAreLoggedWithTheirTexts) {
    struct Case {
        std::vector<int32_t> rts;
        // Overwrites the array index of slot 1: 0 is the fixture's own value, -1 marks the slot as
        // having no array entry.
        int slot1Index;
        const char* text;
    };
    const Case cases[] = {
        {{40}, 0, "Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, RT#0) error: RT-Index  out of range (40)"},
        {{1, -7}, 0, "Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, RT#1) error: RT-Index  out of range (-7)"},
        {{2, 1},
         -1,
         "Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, RT#1) error: SourceIndex_ShaderRendertargetTexture[1] out of "
         "range (=-1)"},
        {{1, -5}, 0, "Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, RT#1) error: RT-Tex-Index out of range (-5)"},
    };
    // The number after RT# is the position in the pass, not the code. With codes {2, 1} and slot 1
    // set to -1, target 0 is found through slot 2 and the failure is reported for RT#1.
    for (const Case& c : cases) {
        Fixture f;
        // The codes -7 and -5 end in different texts: -7 is rejected as a code, while -5 passes
        // that check and fails because the fixture has no surface for it.
        f.S.SRT_Index[1] = c.slot1Index;
        auto p = pass3D({});
        p.NumRTs = int32_t(c.rts.size());
        for (size_t k = 0; k < c.rts.size(); ++k) p.RT[k] = c.rts[k];
        const auto t = technique({p, pass3D({-1})});
        TQMX_PassTargetState st;
        EXPECT_EQ(QMX_ChoosePassTargets(t, 0, f.S, st, nullptr), E_ABORT);
        // Compares the whole log, so a second message for the same failure would fail the test as
        // well.
        EXPECT_EQ(f.log, QStringList{QString::fromUtf8(c.text)});
    }
}

TEST(ImagePasses, MotionVectorBufferJoinsAndMotionPasses) {
    Fixture f;
    f.motion.SourceTexturePtr = &f.srtTex[0];
    f.S.MotionVectorBuffer = &f.motion;
    // Five targets and the draw's motion buffer: six, and the table says so.
    const auto t = technique({pass3D({1, 1, 1, 1, 1}), pass3D({-1})});
    TQMX_PassTargetState st;
    TQMX_D3D_ShaderPasses_RTs_DB_Array table;
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t, f.S, st, table), 0);
    EXPECT_EQ(table.Passes[0].NumRTs, 6);
    EXPECT_EQ(table.Passes[0].RendertargetSurface[5], &f.motion);
    EXPECT_EQ(table.Passes[0].Formats.RendertargetFormat[5], 34u);
    // A pipeline with fewer targets than the pass gets no extra one.
    f.S.PipelineNumRenderTargets = 4;
    // The pass's own five targets stay, though the pipeline has four; the limit decides whether
    // the motion buffer is appended.
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t, f.S, st, table), 0);
    EXPECT_EQ(table.Passes[0].NumRTs, 5);
    // State and table are reused from the fill above, where this entry held the motion buffer, so
    // the new fill has to clear it and not just lower the count.
    EXPECT_EQ(table.Passes[0].RendertargetSurface[5], nullptr);

    // A motion-vector pass: the buffer with the final depth buffer, or nothing to do.
    TQMX_D3D12_Shader_Technique_Pass_Settings mv;
    mv.IsMotionVectorsPass = true;
    const auto tm = technique({mv, pass3D({-1})});
    // The return value has three outcomes: 0 when targets were chosen, 1 when the pass has nothing
    // to do, and E_ABORT on an error.
    EXPECT_EQ(QMX_ChoosePassTargets(tm, 0, f.S, st, nullptr), 0);
    EXPECT_EQ(st.RT_Surface[0], &f.motion);
    EXPECT_EQ(st.Depthbuffer, &f.finalDB);
    f.S.MotionVectorBuffer = nullptr;
    EXPECT_EQ(QMX_ChoosePassTargets(tm, 0, f.S, st, nullptr), 1);
    // The second camera set after the eye's first draw has nothing to do.
    f.S.SecondCameraSetAfterFirstDraw = true;
    // This is an ordinary pass with a valid code, so the 1 comes from the camera flag and not from
    // the motion buffer that was removed above.
    EXPECT_EQ(QMX_ChoosePassTargets(technique({pass3D({1})}), 0, f.S, st, nullptr), 1);
}

TEST(ImagePasses, DepthIndexClampedAndFormatChangesLogged) {
    Fixture f;
    // Index 5 lies beyond the two depth buffers. It is clamped to the last one, 1, and the choice
    // still returns 0, so the log is the sole sign of the bad index.
    f.S.SRT_SourceIndexSlot_DB = {5, 0};
    const auto t = technique({pass3D({1}), pass3D({-1})});
    TQMX_PassTargetState st;
    ASSERT_EQ(QMX_ChoosePassTargets(t, 0, f.S, st, nullptr), 0);
    EXPECT_EQ(st.Depthbuffer, &f.srtDB[1]);
    EXPECT_EQ(f.log, QStringList{QStringLiteral("Obj.Draw.SetCurrentPassShaderRendertarget(P:0) error: "
                                                "SourceIndex_ShaderRendertargetDepthbuffer(=5) > "
                                                "High(Shader_Depthbuffers)(=1)")});

    // A depth format that differs in the next head's fill is logged once per change.
    Fixture g;
    TQMX_D3D_ShaderPasses_RTs_DB_Array table;
    const auto t1 = technique({pass3D({1}), pass3D({-1})});
    // The first fill has no earlier format to compare with and must stay silent.
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t1, g.S, st, table), 0);
    EXPECT_TRUE(g.log.isEmpty());
    // Changes the depth format of the last pass from 45 to 40. Pass 0 uses one of the shader depth
    // buffers, whose format stays 40, so exactly one message is due.
    g.formats[&g.finalDB.DepthSurface] = 40;
    g.S.CurrentViewportNr = 1;
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t1, g.S, st, table), 0);
    ASSERT_EQ(g.log.size(), 1);
    EXPECT_TRUE(
        g.log[0].startsWith(QStringLiteral("Obj.Draw.Calc_ShaderPassesRendertargets[Head:1].Depthbufferformat "
                                           "changed: ")))
        << g.log[0].toStdString();
    // The table now holds the new format from the fill before, so the same sources count as
    // unchanged and the log does not grow.
    ASSERT_EQ(QMX_CalcShaderPassesRendertargets(t1, g.S, st, table), 0);
    EXPECT_EQ(g.log.size(), 1);
}

TEST(ImagePasses, AFailedEarlierPassFailsTheTable) {
    Fixture f;
    // Pass 0 fails, the last pass succeeds: the table still reports the failure.
    const auto t = technique({pass3D({40}), pass3D({-1})});
    TQMX_PassTargetState st;
    TQMX_D3D_ShaderPasses_RTs_DB_Array table;
    EXPECT_EQ(QMX_CalcShaderPassesRendertargets(t, f.S, st, table), E_ABORT);
    // The table's count sums up its passes, here 1 + 0, so a good last pass does not hide the
    // failure of an earlier one.
    EXPECT_EQ(table.NumErrors, 1);
    EXPECT_EQ(table.Passes[0].NumErrors, 1);
    EXPECT_EQ(table.Passes[1].NumErrors, 0);
}

TEST(ImagePasses, PredecessorsTexturesForTheNextPass) {
    Fixture f;
    TQMX_Renderer_Texture level1;
    level1.SRVData.SRVTexIndexCB = 71;
    f.S.UsedLevelTexture[0] = &level1;
    // Gives each texture an index that tells which one it is: 10 to 12 for arrays 0 to 2, and
    // below 20 and 21 for the depth buffers. A returned 12 therefore means array 2.
    for (int i = 0; i < 3; ++i) f.srtTex[i].SRVData.SRVTexIndexCB = 10 + i;
    f.srtDB[0].SRVData.SRVTexIndexCB = 20;
    f.srtDB[1].SRVData.SRVTexIndexCB = 21;
    // Codes -3 and -4 stand for level 0 and level 1 in this test and need these surfaces, or
    // choosing pass 0 would fail for them.
    f.S.LevelRTSurface[0] = &f.level[0];
    f.S.LevelRTSurface[1] = &f.level[1];
    // (pass 0 codes, pass 1 codes) -> the render-target index pass 1 reads.
    struct Case {
        // The image's own texture index is passed in by the caller and comes back when pass 0 drew
        // with code -3. An expected -1 means there is nothing to read, also when pass 1 writes the
        // very target that pass 0 wrote.
        int32_t first, second, texImage, expect;
    };
    const Case cases[] = {
        {0, 1, 5, 12},   // slot 0 is array 2
        {0, 0, 5, -1},   // the same target again
        {-3, 1, 5, 5},   // the image's own texture index
        {-4, 1, 5, 71},  // level 1's used texture
        {40, 1, 5, -1},  // nothing valid before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TQMX_PassTargetState st;
        auto p0 = pass3D({c.first});
        p0.KeepDepthBufferTexAtSlot = 0;
        auto p1 = pass3D({c.second});
        p1.KeepDepthBufferTexAtSlot = 1;
        // The third pass keeps pass 1 from being the last, so its own code decides the target that
        // is compared with pass 0's.
        const auto t = technique({p0, p1, pass3D({-1})});
        // The result is not checked, because the case with code 40 is meant to fail here and the
        // lookup after it must cope with that.
        QMX_ChoosePassTargets(t, 0, f.S, st, nullptr);
        // The passes have to be chosen in order with the same state: this call turns pass 0's
        // choice into the previous one, which the lookup below reads.
        QMX_ChoosePassTargets(t, 1, f.S, st, nullptr);
        const TQMX_PassBeforeTexIndexes r = QMX_PassBeforeTexIndexes(t, 1, f.S, st, c.texImage);
        EXPECT_EQ(r.RenderTarget, c.expect);
    }
    // The depth buffers: pass 0 writes depth buffer 1 (slot 0), pass 1 depth buffer 0 (slot 1).
    TQMX_PassTargetState st;
    auto p0 = pass3D({0});
    p0.KeepDepthBufferTexAtSlot = 0;
    auto p1 = pass3D({1});
    p1.KeepDepthBufferTexAtSlot = 1;
    const auto t = technique({p0, p1, pass3D({-1})});
    ASSERT_EQ(QMX_ChoosePassTargets(t, 0, f.S, st, nullptr), 0);
    int32_t slot = -1, tex = -1;
    // Asked before pass 1 is chosen, while the state still holds pass 0's depth buffer as the
    // current one. Slot 0 names depth buffer 1, hence texture index 21.
    ASSERT_TRUE(QMX_PrecedingPassDepthSlot(t, 1, f.S, st, slot, tex));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(tex, 21);
    ASSERT_EQ(QMX_ChoosePassTargets(t, 1, f.S, st, nullptr), 0);
    // The same texture 21 as above, now found after pass 1 was chosen, when pass 0's depth buffer
    // has become the previous one.
    EXPECT_EQ(QMX_PassBeforeTexIndexes(t, 1, f.S, st, 5).RenderTargetDepth, 21);
    // The last pass draws with the final depth buffer; pass 1's depth buffer 0 is read.
    ASSERT_EQ(QMX_ChoosePassTargets(t, 2, f.S, st, nullptr), 0);
    EXPECT_EQ(QMX_PassBeforeTexIndexes(t, 2, f.S, st, 5).RenderTargetDepth, 20);
    // Pass 0 has no predecessor, so there is no slot to report.
    EXPECT_FALSE(QMX_PrecedingPassDepthSlot(t, 0, f.S, st, slot, tex));
}

TEST(ImagePasses, TheMultisampledTargetsOfThePrecedingPassResolveByTheirIndex) {
    Fixture f;
    // Slots 0 and 2 in use with a gap at slot 1 (no array entry); slot 0 is
    // array 2, slot 2 array 1: the slot number is not the array index.
    f.S.SRT_Index[1] = -1;
    // Every array entry has a twin, so a wrong index would yield a wrong pair instead of a missing
    // one.
    f.S.SRT_SurfaceMultisampled = {&f.srtMsaa[0], &f.srtMsaa[1], &f.srtMsaa[2]};
    auto p0 = pass3D({0, 2, 0});
    auto t = technique({p0, pass3D({-1})});
    t.AntiAliasingMode = amt_MSAA;
    // Takes no pass state: the pairs follow from the technique's codes and the sources alone, so
    // no pass needs to be chosen first.
    const auto list = QMX_PrecedingPassResolves(t, 1, f.S);
    ASSERT_EQ(list.size(), 2u);  // slot 0 once
    EXPECT_EQ(list[0].Multisampled, &f.srtMsaa[2]);
    EXPECT_EQ(list[0].Resolved, &f.srt[2]);
    // Slot 2 leads to array 1. Taking the slot number as the index would resolve the twin of array
    // 2 a second time.
    EXPECT_EQ(list[1].Multisampled, &f.srtMsaa[1]);
    EXPECT_EQ(list[1].Resolved, &f.srt[1]);
    // Nothing before pass 0, without MSAA, after a pass that draws without multisampling.
    EXPECT_TRUE(QMX_PrecedingPassResolves(t, 0, f.S).empty());
    t.ShaderPassSettings[0].MultisamplingOFF = true;
    EXPECT_TRUE(QMX_PrecedingPassResolves(t, 1, f.S).empty());
    // Restored so that the next check depends on the anti-aliasing mode alone.
    t.ShaderPassSettings[0].MultisamplingOFF = false;
    t.AntiAliasingMode = amt_None;
    EXPECT_TRUE(QMX_PrecedingPassResolves(t, 1, f.S).empty());
}

TEST(ImagePasses, UAVsFromTheirCodes) {
    Fixture f;
    TQMX_Renderer_Surface plain;
    // The partner gets a texture other than the one of srt[0], so that the check below can tell
    // whose texture was taken.
    plain.SourceTexturePtr = &f.srtTex[1];
    f.srt[0].DebugName = QStringLiteral("SRT0");
    TQMX_D3D12_Shader_Technique_Pass_Settings p;
    // 40 codes ask for more than the 34 entries: 34 are taken.
    p.NumUAVs = 40;
    for (int i = 0; i < SRT_SlotCount_User; ++i) p.UAV[i] = 2;
    auto t = technique({p, pass3D({-1})});
    TQMX_PassTargetState st;
    std::vector<TQMX_PassUAV> uavs;
    ASSERT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), 0);
    EXPECT_EQ(uavs.size(), 34u);
    EXPECT_EQ(uavs[0].Surface, &f.srt[1]);
    // A marker first: the codes follow it, and never past the 34th entry.
    t.ShaderPassSettings[0].UAV[0] = SRT_SlotIndex_None;
    t.ShaderPassSettings[0].UAV[1] = 1;
    ASSERT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), 0);
    // One entry goes to the marker, which leaves 33 of 34. The same vector is passed again, so
    // this also shows that the call replaces the old entries and does not append to them.
    EXPECT_EQ(uavs.size(), 33u);
    EXPECT_EQ(uavs[0].Surface, &f.srt[0]);  // slot 1 is array 0
    // Multisampled, it fails without a single-sample partner: logged, E_ABORT.
    f.S.IsMultisampled = [&](const TQMX_Renderer_Surface* s) { return s == &f.srt[0]; };
    // The message says UAV#0 although the code stands at entry 1, because the numbering starts
    // after the marker.
    ASSERT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), E_ABORT);
    EXPECT_TRUE(f.log.contains(QStringLiteral(
        "Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, UAV#0) error: UAV must not be multisampled (SRT0)")));
    // With a partner the partner and its texture are taken.
    f.srt[0].NoMSAASurfacePtr = &plain;
    ASSERT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), 0);
    EXPECT_EQ(uavs[0].Surface, &plain);
    EXPECT_EQ(uavs[0].Texture, &f.srtTex[1]);
    // A level without its own render target, and a slot not in use.
    t.ShaderPassSettings[0].NumUAVs = 1;
    // Entry 1 is still read with a count of 1, so the marker is not part of the count. The fixture
    // has no render target for this level, and the code appears in the text as -4.
    t.ShaderPassSettings[0].UAV[1] = SRT_SlotIndex_Mask1RT;
    EXPECT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), E_ABORT);
    EXPECT_TRUE(f.log.contains(
        QStringLiteral("Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, UAV#0) error: UAV-Tex-Index out of range (-4)")));
    // The fixture assigns slots 0 to 2; slot 5 keeps the index -1 that the message reports.
    t.ShaderPassSettings[0].UAV[1] = 5;
    EXPECT_EQ(QMX_ChoosePassUAVs(t, 0, f.S, st, uavs), E_ABORT);
    EXPECT_TRUE(f.log.contains(
        QStringLiteral("Obj.Draw.Check_SetCurrentPass_RTs_UAVs(P:0, UAV#0) error: SRT_Index[5] out of range (=-1)")));
    // The vector held entries after the successful call above; a failed call must not leave them
    // for a caller to bind.
    EXPECT_TRUE(uavs.empty());
}

namespace {

TQMX_D3D12_Shader_Technique_Pass_Settings depthPass(bool Render3D, bool DepthOff, int32_t Slot) {
    // The render-target code is the same throughout, since the cases differ just in what decides
    // about depth buffers: 3D or not, depth off, and the slot to keep.
    TQMX_D3D12_Shader_Technique_Pass_Settings p = pass3D({0});
    p.Render3D = Render3D;
    p.DepthBufferOFF = DepthOff;
    p.KeepDepthBufferTexAtSlot = Slot;
    return p;
}

}  // namespace

TEST(ImagePasses, DepthBuffersOfTheShaderRenderTargets) {
    struct TCase {
        const char* Name;
        std::vector<TQMX_D3D12_Shader_Technique_Pass_Settings> Passes;
        // NumBasic counts the 3D passes with depth before the last pass. Kept slots are numbered
        // after them in order of appearance: with two basic buffers, slot 1 kept first gets 2 and
        // slot 0 gets 3, which makes a Count of 4. Slot 7 and a slot named by the last pass add
        // nothing.
        int32_t NumBasic, Slot0, Slot1, Count;
    };
    const TCase cases[] = {
        {"no passes", {}, 0, -1, -1, 0},
        {"the last pass draws into the head's", {depthPass(true, false, 0)}, 0, -1, -1, 0},
        {"2D and depth-less passes have none",
         {depthPass(false, false, -1), depthPass(true, true, -1), depthPass(true, false, -1)},
         0,
         -1,
         -1,
         0},
        {"one per 3D pass",
         {depthPass(true, false, -1), depthPass(true, false, -1), depthPass(false, false, -1)},
         2,
         -1,
         -1,
         2},
        {"kept slots follow the passes' own, in the order they appear",
         {depthPass(true, false, 1), depthPass(true, false, 0), depthPass(false, false, -1)},
         2,
         3,
         2,
         4},
        {"a slot kept twice is one buffer",
         {depthPass(true, false, 0), depthPass(true, false, 0), depthPass(true, false, 7), depthPass(false, false, 1)},
         3,
         3,
         -1,
         4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TQMX_ShaderDepthbufferSlots d = QMX_ShaderDepthbufferSlots(technique(c.Passes));
        EXPECT_EQ(d.NumBasic, c.NumBasic);
        EXPECT_EQ(d.SourceIndexSlot[0], c.Slot0);
        EXPECT_EQ(d.SourceIndexSlot[1], c.Slot1);
        EXPECT_EQ(d.Count, c.Count);
        // Every slot's buffer exists.
        for (int32_t s : d.SourceIndexSlot) EXPECT_LT(s, d.Count);
    }
}

// The texture stages' aspect fitting and their texture-coordinate matrices.
#include "scene/QMX_D3D_Image_Constants.h"

#include <cmath>

TEST(ImageTextureMatrices, AspectFactorsFitTheirLimits) {
    struct TCase {
        // The expected factors equal (Aspect, 1), scaled down evenly if they exceed a limit and
        // never enlarged. Limits 1.5 x 1 with aspect 3 turn (3, 1) into (1.5, 0.5), while limits
        // 16 x 9 with aspect 1 leave (1, 1).
        float LimitX, LimitY, Aspect, X, Y;
    };
    const TCase cases[] = {
        {2, 1, 2, 2, 1},        // the image's own aspect: unchanged
        {1, 1, 2, 1, 0.5f},     // wide into square: x at its limit
        {1, 1, 0.5f, 0.5f, 1},  // high into square: y at its limit
        {4, 1, 2, 2, 1},        // within the limits
        {16, 9, 1, 1, 1},       // square
        {1, 1, 0, 1, 1},        // no aspect: square
        {1.5f, 1, 3, 1.5f, 0.5f},
    };
    for (const TCase& c : cases) {
        // No expected factor is -1, so an output that is never written shows up.
        float x = -1, y = -1;
        QMX_FitAspectFactors(x, y, c.LimitX, c.LimitY, c.Aspect);
        EXPECT_FLOAT_EQ(x, c.X) << c.LimitX << " " << c.LimitY << " " << c.Aspect;
        EXPECT_FLOAT_EQ(y, c.Y) << c.LimitX << " " << c.LimitY << " " << c.Aspect;
    }
}

TEST(ImageTextureMatrices, TheMatrixTurnsAndMovesAboutTheTexturesCentre) {
    // Multiplies the row vector (U, V, 0, 1) by the matrix, so the translation is read from
    // elements 12 and 13. With column vectors the turn would run the other way.
    const auto apply = [](const float(&M)[16], float U, float V) {
        return std::pair{U * M[0] + V * M[4] + M[12], U * M[1] + V * M[5] + M[13]};
    };
    const float quarter = float(M_PI / 2);
    struct TCase {
        const char* Name;
        float Rotation, OffsetX, OffsetY, InvX, InvY, ScaleX, ScaleY;
        // The steps work on the distance from the centre (0.5, 0.5). With inverse scale 2, U = 1
        // gives 0.5 + 0.5 / 2 = 0.75; with scale 2, U = 0.75 gives 0.5 + 0.25 * 2 = 1. An offset
        // of 0.1 in x lowers u from 0.5 to 0.4, one of 0.2 in y raises v to 0.7.
        float U, V, WantU, WantV;
    };
    const TCase cases[] = {
        {"identity", 0, 0, 0, 1, 1, 1, 1, 0.2f, 0.7f, 0.2f, 0.7f},
        {"centre stays under any turn", 1.0f, 0, 0, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f},
        // Row vectors through the standard z rotation: (x, y) -> (x cos - y sin, x sin + y cos).
        {"quarter turn", quarter, 0, 0, 1, 1, 1, 1, 1.0f, 0.5f, 0.5f, 1.0f},
        {"moved: x against, y along", 0, 0.1f, 0.2f, 1, 1, 1, 1, 0.5f, 0.5f, 0.4f, 0.7f},
        {"inverse scale 2 shows twice the texture", 0, 0, 0, 2, 2, 1, 1, 1.0f, 0.0f, 0.75f, 0.25f},
        {"scale before the turn", 0, 0, 0, 1, 1, 2, 1, 0.75f, 0.5f, 1.0f, 0.5f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        float m[16];
        ASSERT_TRUE(
            QMX_TextureTransformMatrix(m, c.Rotation, c.OffsetX, c.OffsetY, c.InvX, c.InvY, c.ScaleX, c.ScaleY));
        const auto [u, v] = apply(m, c.U, c.V);
        // A tolerance is needed because the cosine of a quarter turn in float is not exactly 0.
        EXPECT_NEAR(u, c.WantU, 1e-5);
        EXPECT_NEAR(v, c.WantV, 1e-5);
    }
    // An inverse scale of 0 has no matrix: the identity.
    float m[16];
    // A zero on one axis is enough for the refusal, and the rotation and offsets given here must
    // leave no trace in the result.
    EXPECT_FALSE(QMX_TextureTransformMatrix(m, 0.3f, 0.1f, 0.1f, 0, 1, 1, 1));
    // Indexes 0, 5, 10 and 15 are the diagonal. The array starts uninitialised, so the function
    // has to write all 16 elements even when it returns false.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
}
