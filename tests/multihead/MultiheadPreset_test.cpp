/*
 * Exercises multihead presets and the manager that owns the current and the rendered one. The
 * first tests build presets with a null owner and look at heads, layout, automatic offsets, naming
 * and the change counter. The later ones run on a fixture that points the presets path at a
 * temporary folder and replaces renderer and window services with lambdas, so that a manager works
 * without a real renderer or dialog. Data flow there from the current preset to the rendered one,
 * and through the save hook to files that lookup and deletion then find.
 */
#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "services/RendererServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

TEST(MultiheadPreset, NewPresetHasOneDefaultHead) {
    TPreset P(nullptr);
    EXPECT_EQ(P.NumHeads(), 1);
    EXPECT_EQ(P.GetAdaptersCount(), 1);
    const auto* H = P.GetAdapterConfig(0);
    ASSERT_NE(H, nullptr);
    EXPECT_TRUE(H->SoftedgeMaskName[vsaCenter].isEmpty());
    // Counts on vsaLeft to vsaBottom being consecutive values. The centre lies outside that run
    // and is checked on its own, because it starts with an empty mask name, not "Default".
    for (int a = vsaLeft; a <= vsaBottom; ++a) EXPECT_EQ(H->SoftedgeMaskName[size_t(a)], "Default");
    EXPECT_EQ(H->HeadColor, cNoHeadColor);
    EXPECT_EQ(H->Offset_ViewZoom.x, 1.0f);
    EXPECT_EQ(H->ColorManagement.CalculationMode, cmssMixed);
    // Outside the heads.
    EXPECT_EQ(P.GetHeadColor(-1), cNoHeadColor);
    EXPECT_EQ(P.GetHeadColor(1), cNoHeadColor);
    EXPECT_EQ(P.GetAdapterConfig(1), nullptr);
    // An index outside the heads is dropped silently; the check on head 0 shows that the text does
    // not land on another head.
    P.SetHeadDescription(5, "ignored");
    EXPECT_TRUE(P.GetHeadDescriptionInfoStringWithBrackets(0).isEmpty());
    P.SetHeadDescription(0, "Left wall");
    EXPECT_EQ(P.GetHeadDescriptionInfoStringWithBrackets(0), "[Left wall]");
}

TEST(MultiheadPreset, HeadCountLayoutAndModes) {
    TPreset P(nullptr);
    // Zero rows is raised to 1, which keeps the row count usable as a divisor.
    P.SetNumHeads_Y(0);
    EXPECT_EQ(P.NumHeads_Y(), 1);
    P.SetAdaptersCount(2);
    P.SetHeadDescription(0, "A");
    P.SetHeadDescription(1, "B");
    P.SetAdaptersCount(3);  // every head is set up again
    EXPECT_TRUE(P.GetHeadDescription(0).isEmpty());
    EXPECT_TRUE(P.GetHeadDescription(1).isEmpty());
    EXPECT_EQ(P.GetAdapterConfig(2)->HeadID, 2);
    P.SetHeadDescription(0, "A");
    P.SetAdaptersCount(3);  // same count: nothing changes
    EXPECT_EQ(P.GetHeadDescription(0), "A");
    // Five heads in two rows give 5 / 2 = 2 columns: the division drops the remainder, so the odd
    // fifth head adds no column.
    P.SetAdaptersCount(5);
    P.SetNumHeads_Y(2);
    EXPECT_EQ(P.GetNumHeads_X(), 2);

    // Both flags are cleared by hand first, so a later true can only come from SetMode. The direct
    // mode leaves the view-plane flag as it is, while an automatic arrangement switches both on.
    P.FAutomatic_ViewPlanePosition = false;
    P.FAutomatic_SoftedgeMaskCalculation = false;
    P.SetMode(pmDirect);
    EXPECT_FALSE(P.FAutomatic_ViewPlanePosition);
    P.SetMode(pmRightToLeft);
    EXPECT_TRUE(P.FAutomatic_ViewPlanePosition);
    EXPECT_TRUE(P.FAutomatic_SoftedgeMaskCalculation);
    EXPECT_EQ(PresetModeCaption(pmLeftToRight), "Automatic: Left -> Right (Top -> Down)");
}

// The automatic arrangements give each head its view-plane offset: one auto
// offset per column from the middle of the heads, the left head first (the
// right one from right to left), rows likewise with the top row above; the
// manual one keeps the heads' own offsets.
TEST(MultiheadPreset, AutomaticArrangementsOffsetEachHeadByItsColumnAndRow) {
    struct Case {
        int Index, Heads, Rows;
        bool RightToLeft;
        float X, Y;
    };
    // The two steps differ, so a mix-up of columns and rows would show in the results.
    const TPointF step{1.0f, 0.5f};
    // Head 3 of 4 in 2 rows stands in column 1, row 1. Both middles are 0.5, so x = (1 - 0.5) *
    // 1.0 = 0.5 and y = (0.5 - 1) * 0.5 = -0.25. Right to left turns both signs round, rows
    // included. With three heads in a row the middle is 1, which puts head 0 at -1 and head 1 at
    // 0.
    for (const Case& c :
         {Case{0, 2, 1, false, -0.5f, 0}, Case{1, 2, 1, false, 0.5f, 0}, Case{0, 2, 1, true, 0.5f, 0},
          Case{0, 3, 1, false, -1.0f, 0}, Case{1, 3, 1, false, 0, 0}, Case{0, 4, 2, false, -0.5f, 0.25f},
          Case{3, 4, 2, false, 0.5f, -0.25f}, Case{3, 4, 2, true, -0.5f, 0.25f}, Case{0, 1, 1, false, 0, 0}}) {
        const TPointF o = QMX_AutomaticHeadOffset(c.Index, c.Heads, c.Rows, c.RightToLeft, step, TPointF{});
        EXPECT_FLOAT_EQ(o.x, c.X) << c.Index << " of " << c.Heads << " in " << c.Rows << (c.RightToLeft ? " R->L" : "");
        EXPECT_FLOAT_EQ(o.y, c.Y) << c.Index << " of " << c.Heads << " in " << c.Rows << (c.RightToLeft ? " R->L" : "");
    }
    TPreset P(nullptr);
    P.SetAdaptersCount(2);
    // Set after the head count, since a changed count sets up the heads again and would lose the
    // offset.
    P.SetOffset_ViewPlanePosition(0, TPointF{0.25f, 0});
    P.SetMode(pmDirect);
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(0).x, 0.25f);
    P.SetMode(pmLeftToRight);
    // The stored 0.25 is replaced, not added to: two heads give -0.5 here, where a sum would give
    // -0.25.
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(0).x, -0.5f);
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(1).x, 0.5f);
    P.SetMode(pmRightToLeft);
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(0).x, 0.5f);
    // A head that does not exist gets a zero offset even in an automatic mode.
    EXPECT_FLOAT_EQ(P.GetOffset_ViewPlanePosition(5).x, 0.0f);
}

TEST(MultiheadPreset, ChangeCountingAndNames) {
    TPreset P(nullptr);
    // The counter is compared with its earlier value, never with a fixed number, so the test does
    // not depend on how many changes construction counts.
    const int Before = P.LastChangeTAG();
    P.SetUserWorldScaling(1.0f);  // the value it has: no change
    EXPECT_EQ(P.LastChangeTAG(), Before);
    P.SetUserWorldScaling(NAN);
    EXPECT_EQ(P.LastChangeTAG(), Before + 1);
    P.SetUserWorldScaling(NAN);  // NaN always differs
    EXPECT_EQ(P.LastChangeTAG(), Before + 2);
    P.SetAspectratio_Head(2.0f);  // stores, counts nothing
    EXPECT_EQ(P.LastChangeTAG(), Before + 2);

    // The prefix "ZEL " is cut off only when it matches in letter case and the preset is not
    // read-only.
    const struct {
        bool ReadOnly;
        const char* Name;
        const char* Stored;
    } Cases[] = {{false, "ZEL Hall", "Hall"}, {true, "ZEL Hall", "ZEL Hall"}, {false, "zel Hall", "zel Hall"}};
    for (const auto& C : Cases) {
        TPreset N(nullptr);
        // Has to come before SetName, which decides about the prefix at the moment the name is
        // stored.
        N.FReadOnly = C.ReadOnly;
        N.SetName(C.Name);
        EXPECT_EQ(N.GetName(), C.Stored) << C.Name;
    }
}

// Reaches the services as an untyped pointer. The fixture's lambda casts it back to exactly this
// type, so a manager in these tests must be given a TRenderer or null.
struct TRenderer {
    bool Multihead = true;
};

// Gives each test its own folder, a renderer whose multihead state can be switched, and a list of
// the questions asked. Managers are locals of the test bodies and therefore end before these
// members do.
class MultiheadManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing slash is needed because file names are appended to this path directly.
        Path_Presets_Multihead = Dir.path() + "/";
        // Starts from the services already set, so only the one function is replaced.
        TRendererServices S = RendererServices();
        S.ActuallyUsingMultiheadMode = [](void* R) { return static_cast<TRenderer*>(R)->Multihead; };
        SetRendererServices(S);
        TWindowLayerServices W;
        W.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Asked << Text;
            // The answer on which DeletePreset goes on to remove the file.
            return 6;
        };
        SetWindowLayerServices(W);
    }
    void TearDown() override {
        // The message box lambda holds this fixture's address, so it must be gone before the
        // fixture is destroyed.
        SetRendererServices({});
        SetWindowLayerServices({});
    }
    QTemporaryDir Dir;
    TRenderer Renderer;
    QStringList Asked;
};

TEST_F(MultiheadManager, CurrentFileAndChangeCounter) {
    TManager M(&Renderer, true, QString());
    EXPECT_EQ(M.CurrentFileName(), Dir.path() + "/Current.ZEL_MultiHeadPreset");
    EXPECT_GT(M.LastChangeTAG(), 1);
    EXPECT_FALSE(M.ExecuteHeadsToShowDialog());
}

// A copy into the rendered preset waits for the frame being drawn only when
// it changes something: each difference below is one that the settings
// comparison overlooks (letter case, a negative zero, a head's view flag,
// the modes) or a plain one, and each takes the rendering lock once; the
// same copy again takes none but is still counted as a change.
TEST_F(MultiheadManager, ACopyIntoTheRenderedPresetLocksOnlyWhenItChangesSomething) {
    // Static so that the lambda can count without capturing it. It keeps its value between copies,
    // which is why Copy sets it to zero first.
    static int Locks = 0;
    TRendererServices S = RendererServices();
    S.EnterRenderingLock = [](void*, uint32_t) {
        ++Locks;
        return true;
    };
    S.LeaveRenderingLock = [](void*) {};
    SetRendererServices(S);
    TManager M(&Renderer, true, QString());
    TPreset* Current = M.CurrentPreset();
    TPreset* Rendered = M.CurrentPreset_Rendered();
    Current->SetName("Stage");
    Current->SetAdaptersCount(2);
    Current->SetHeadDescription(1, "Right");
    const auto Copy = [&](bool UpdateName = false) {
        Locks = 0;
        Rendered->CopyDataFrom(Current, true, UpdateName);
        return Locks;
    };
    // Name, head count and description all differ here, yet the whole copy takes a single lock.
    EXPECT_EQ(Copy(), 1);
    const int Tag = M.LastChangeTAG();
    EXPECT_EQ(Copy(), 0);
    EXPECT_GT(M.LastChangeTAG(), Tag);

    // The changes pile up on the same preset and are not undone, so the checks after the loop see
    // them together. Fields are written directly where a setter might do more than store. The head
    // count grows through the variant that keeps the heads, since SetAdaptersCount would set them
    // all up again.
    const struct {
        const char* What;
        std::function<void()> Change;
    } Cases[] = {
        {"name case", [&] { Current->SetName("stage"); }},
        {"description", [&] { Current->Description() << "Hall"; }},
        {"negative zero", [&] { Current->FSoftedgeCorrectionOffset = -0.0f; }},
        {"preset value", [&] { Current->FUserWorldScaling = 2.0f; }},
        {"no-update mode", [&] { Current->FNoUpdateMode = true; }},
        {"head count", [&] { Current->ChangeAdaptersCountKeepingHeads(3); }},
        {"mask name case", [&] { Current->GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = "default"; }},
        {"head description shown", [&] { Current->GetAdapterConfig(1)->ShowHeadDescription = true; }},
        {"head colour management", [&] { Current->GetAdapterConfig(1)->ColorManagement.Brightness_R += 0.5f; }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        C.Change();
        EXPECT_EQ(Copy(), 1);
        // Zero locks on the repeat proves that the first copy really carried the difference over;
        // a missed field would still differ and lock again.
        EXPECT_EQ(Copy(), 0);
    }
    EXPECT_EQ(Rendered->GetName(), "stage");
    EXPECT_EQ(Rendered->GetAdaptersCount(), 3);
    // -0.0f == 0.0f is true, so only the sign bit can tell whether the copy took place.
    EXPECT_TRUE(std::signbit(Rendered->FSoftedgeCorrectionOffset));
    EXPECT_EQ(Rendered->GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft], "default");
    EXPECT_TRUE(Rendered->GetAdapterConfig(1)->ShowHeadDescription);

    // A copy that clears the name's changed mark changes something too.
    Rendered->FNameChangedSinceLastSaving = true;
    // The data are already equal at this point, so the mark alone causes the lock.
    EXPECT_EQ(Copy(true), 1);
    EXPECT_FALSE(Rendered->FNameChangedSinceLastSaving);
    EXPECT_EQ(Copy(true), 0);
}

TEST_F(MultiheadManager, LoadOnHeadsTests) {
    TManager M(&Renderer, true, QString());
    auto* R = M.CurrentPreset_Rendered();
    R->SetAdaptersCount(2);
    const std::vector<intptr_t> Empty, One{1}, Zero{0}, Seven{7}, Five{5};
    // An empty list, like a null one, sets no limit and even admits head 3 of a preset with two
    // heads.
    EXPECT_TRUE(M.IsHeadInList(3, &Empty));
    EXPECT_TRUE(M.IsHeadInList(1, nullptr));
    EXPECT_TRUE(M.IsHeadInList(1, &One));
    // Being listed is not enough: head 7 is in the list, but only heads 0 and 1 exist.
    EXPECT_FALSE(M.IsHeadInList(7, &Seven));
    EXPECT_FALSE(M.IsAVisibleHeadInList(&Five));
    EXPECT_TRUE(M.IsAVisibleHeadInList(&One));
    Renderer.Multihead = false;
    // With multihead off, the list is judged as if for head 0, whichever head is asked about: {1}
    // fails and {0} passes, both for head 1.
    EXPECT_FALSE(M.IsHeadInList(1, &One));
    EXPECT_TRUE(M.IsHeadInList(1, &Zero));
    // Without a renderer every head shows everything.
    TManager Free(nullptr, false, "Editor");
    EXPECT_TRUE(Free.IsHeadInList(7, &Seven));
}

TEST_F(MultiheadManager, HeadsToShowAndCurrentPreset) {
    TManager M(&Renderer, true, QString());
    M.SetCurrentHeadsToShowCount(-3);
    EXPECT_EQ(M.CurrentHeadsToShowCount(), 0);
    // -1 means that there is no such entry. Stored heads are raised to at least 0, so the two
    // cannot be confused.
    EXPECT_EQ(M.GetCurrentHeadToShow(0), -1);
    M.SetCurrentHeadsToShowCount(1);
    M.SetCurrentHeadToShow(0, -4);
    EXPECT_EQ(M.GetCurrentHeadToShow(0), 0);
    M.SetCurrentHeadToShow(0, 2);
    EXPECT_EQ(M.GetCurrentHeadToShow(0), 2);

    TPreset Other(&M);
    Other.SetName("Stage");
    Other.SetAdaptersCount(3);
    Other.SetHeadDescription(2, "Right");
    auto* Current = M.CurrentPreset();
    M.SetCurrentPreset(&Other);
    EXPECT_EQ(M.CurrentPreset(), Current);  // the object stays, its data are copied
    EXPECT_EQ(Current->GetName(), "Stage");
    EXPECT_EQ(Current->GetAdaptersCount(), 3);
    EXPECT_EQ(Current->GetHeadDescription(2), "Right");
    // The back reference must name the receiving preset. Taken over from Other, it would dangle
    // once that local is gone.
    EXPECT_EQ(Current->GetAdapterConfig(2)->AssignedConfiguration, Current);
}

TEST_F(MultiheadManager, SavingDeletingAndLookingUp) {
    int Saves = 0;
    // The hook is static and refers to the local counter, so it has to be cleared before the test
    // returns. It creates an empty file, which is enough for the later checks on existence.
    TPreset::SaveHook = [&](TPreset*, const QString& File, bool, bool) {
        ++Saves;
        QFile F(File);
        return F.open(QIODevice::WriteOnly);
    };
    {
        TManager M(&Renderer, true, QString());
        // Counting starts after construction, so a save made while the manager is built would not
        // disturb the numbers.
        Saves = 0;
        M.SaveCurrentPreset(false, true, true);  // unnamed: nothing written
        EXPECT_EQ(Saves, 0);
        M.CurrentPreset()->SetName("Hall");
        M.CurrentPreset()->FZELLANClientMode = true;
        M.SaveCurrentPreset(false, true, true);  // client preset: only when forced
        EXPECT_EQ(Saves, 0);
        M.SaveCurrentPreset(true, true, true);
        // One forced call runs the hook twice, but the list gains a single entry.
        EXPECT_EQ(Saves, 2);
        EXPECT_EQ(M.GetPresetsCount(), 1);

        // Starts at a value that neither lookup should give back, so an index left unwritten would
        // be noticed at the second one.
        int Index = 7;
        QString File;
        EXPECT_TRUE(M.ExistsPreset("ZEL Hall", &Index, &File));
        EXPECT_EQ(File, Dir.path() + "/Hall.ZEL_MultiHeadPreset");
        M.LoadPresets(false);
        EXPECT_TRUE(M.ExistsPreset("ZEL Hall", &Index, nullptr));
        EXPECT_EQ(Index, -1);  // found as a file, not in the list

        const int Tag = M.LastChangeTAG();
        // An unknown name raises no question, yet the counter still moves.
        M.DeletePreset("Nothing here");
        EXPECT_TRUE(Asked.isEmpty());
        EXPECT_GT(M.LastChangeTAG(), Tag);
        M.DeletePreset("Hall");
        EXPECT_EQ(Asked.value(0), "Really delete preset: Hall ?");
        EXPECT_FALSE(QFile::exists(File));
    }
    TPreset::SaveHook = nullptr;
}

}  // namespace
