#include "VisualTestSupport.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace visualtest;

namespace {

// What a frame hands the drawers of the used address 1, bit for bit.
struct TFrameInputs {
    std::vector<int> Drawn;
    bool DrawFlag = false;
    std::vector<float> Alpha, Position;
    // The drawer's record: colour, alpha, place, world matrix, centre.
    std::vector<unsigned char> Record;

    template <class T>
    void Take(const T& Field) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&Field);
        Record.insert(Record.end(), bytes, bytes + sizeof Field);
    }
    bool operator==(const TFrameInputs& O) const = default;
};

class EvaluationHoldTest : public VisualManagerTest {
protected:
    TMirevo_ObjectDevice* Object = nullptr;
    TMirevoObjectFadeColorACommand* AlphaFade = nullptr;

    // A playing show with nothing loading: a picture at address 1 from 0 s
    // to 20 s, faded to half its alpha from 6 s to 8 s, moved at 12 s.
    void SetUp() override {
        VisualManagerTest::SetUp();
        MakeManagerWithRenderer();
        Manager->SetStatus(msPlaying);
        Object = Manager->ObjectDevice(1);
        Object->SetEnabled(true);
        Add<TMirevoObjectLoadObjectCommand>(1, 0, 20, {});
        AlphaFade = Add<TMirevoObjectFadeColorACommand>(1, 6, 2, {0.5f});
        Add<TMirevoObjectFadePositionCommand>(1, 12, 0, {1.0f, 2.0f, 3.0f});
        Settle();
    }
    void Settle() {
        Commands.ResolveLists();
        for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    }
    // One frame at Sec; Evaluated: whether the object was updated in it.
    TFrameInputs FrameAt(double PositionSec, bool* Evaluated = nullptr) {
        const int before = Object->ObjectUpdateCount();
        Manager->PrepareFrame(int64_t(PositionSec * Sec));
        TFrameInputs in;
        for (const TMirevo_ObjectDevice* d : Manager->DrawList()) in.Drawn.push_back(d->Address());
        in.DrawFlag = Object->DrawFlag();
        in.Alpha = Object->Values(TMirevoObjectFadeColorACommand::Class());
        in.Position = Object->Values(TMirevoObjectFadePositionCommand::Class());
        in.Take(Object->DrawAlpha());
        if (const TMirevo_CompleteObjectDeviceStatus* status = Object->DrawStatus()) {
            const TMirevo_ObjectDeviceStatus& S = status->S;
            for (const TD3DXVECTOR3* v : {&S.Pos, &S.Scale, &S.Rotation, &S.Center}) in.Take(*v);
            in.Take(S.ObjectColor);
            in.Take(S.Alpha);
            in.Take(status->Actual_WorldMatrix);
        }
        Manager->FinishFrame();
        if (Evaluated) *Evaluated = Object->ObjectUpdateCount() != before;
        return in;
    }
};

// A frame at a position where no command begins, ends or fades takes the
// last evaluation as it stood, and hands the drawers exactly what a full
// evaluation gives; the fade's frames, its first frame after, the move (and
// the first frame after its end) and a jump back are evaluated.
TEST_F(EvaluationHoldTest, AFrameBetweenChangesTakesTheLastEvaluationAndShowsTheSame) {
    struct Step {
        double Sec;
        bool Evaluated;
    };
    const std::vector<Step> steps = {
        {1.0, true},  {1.5, false},  {5.9, false}, {6.0, true},  {6.5, true},   {8.0, true}, {8.1, true},
        {9.0, false}, {11.9, false}, {12.0, true}, {13.0, true}, {13.5, false}, {1.0, true},  // a jump back
    };
    // Every frame evaluated, as before.
    std::vector<TFrameInputs> full;
    for (const Step& s : steps) {
        Manager->InvalidateEvaluationHold();
        full.push_back(FrameAt(s.Sec));
    }
    ASSERT_NEAR(full[4].Alpha.at(0), 0.875f, 1e-6);  // a quarter into the fade from opaque
    ASSERT_EQ(full[7].Alpha.at(0), 0.5f);
    ASSERT_EQ(full[10].Position, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    Manager->InvalidateEvaluationHold();
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].Sec);
        bool evaluated = false;
        EXPECT_TRUE(FrameAt(steps[i].Sec, &evaluated) == full[i]);
        EXPECT_EQ(evaluated, steps[i].Evaluated);
    }
    EXPECT_EQ(Manager->DrawList().size(), 1u);
}

// Whatever may change the output while the last evaluation holds is
// evaluated at the next frame: an edit of the values in force, a command
// added, a device's update request, another active scene, a stop, a
// project loading. A render thread that waits on the held picture looks
// between frames whether the hold still stands: all but the loading (its
// status change wakes the thread) end it there.
TEST_F(EvaluationHoldTest, AnEditARequestOrAStopIsEvaluatedAtTheNextFrame) {
    struct Case {
        const char* Name;
        std::function<void()> Change;
        std::function<void(const TFrameInputs&)> Check;
        bool EndsTheHoldBetweenFrames = true;
    };
    const std::vector<Case> cases = {
        {"values of the command in force", [&] { AlphaFade->SetValue(0, 0.25f); },
         [](const TFrameInputs& In) { EXPECT_EQ(In.Alpha.at(0), 0.25f); }},
        {"a command added where the frames hold",
         [&] {
             Add<TMirevoObjectFadeScaleCommand>(1, 9, 0, {2.0f, 2.0f, 2.0f});
             Settle();
         },
         [&](const TFrameInputs&) { EXPECT_EQ(Object->DrawStatus()->S.Scale.x, 2.0f); }},
        {"a device's update request", [&] { Object->SetNeedsUpdate_Object(true); }, {}},
        {"another active scene", [&] { Manager->SetMirevo_ActiveSceneDevice(Manager->SceneDevice(1)); }, {}},
        {"the transport stopped", [&] { Manager->SetStatus(msStopped); }, {}},
        {"a project loading",
         [&] {
             TTransportServices transport = TransportServices();
             transport.ProjectIsLoading = [] { return true; };
             SetTransportServices(transport);
         },
         {},
         false},
    };
    double at = 9.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool evaluated = false;
        // The values in place, then a frame that takes them again.
        FrameAt(at);
        FrameAt(at + 0.05);
        FrameAt(at + 0.1, &evaluated);
        ASSERT_FALSE(evaluated);
        EXPECT_TRUE(Manager->SceneHoldStands());
        c.Change();
        if (c.EndsTheHoldBetweenFrames) EXPECT_FALSE(Manager->SceneHoldStands());
        const TFrameInputs in = FrameAt(at + 0.2, &evaluated);
        EXPECT_TRUE(evaluated);
        if (c.Check) c.Check(in);
        Manager->SetStatus(msPlaying);
        TTransportServices transport = TransportServices();
        transport.ProjectIsLoading = {};
        SetTransportServices(transport);
        at += 0.5;
    }
}

}  // namespace
