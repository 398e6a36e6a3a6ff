// World matrices along connected objects, scenes reached through connected
// objects; the connections come from the set-parameters command in force
// (relative addresses resolved against the object's own).
#include "VisualTestSupport.h"

#include "visual/Mirevo_ParameterCommands.h"

#include <gtest/gtest.h>

#include <map>

using namespace visualtest;

namespace {

class WorldMatrixTest : public VisualManagerTest {
protected:
    void SetUp() override {
        VisualManagerTest::SetUp();
        // Address 1 at x 0.5, address 2 at y 0.25 and twice as large, 3 untouched.
        Add<TMirevoObjectFadePositionCommand>(1, 0, 10, {0.5f, 0.0f, 0.0f});
        Add<TMirevoObjectFadePositionCommand>(2, 0, 10, {0.0f, 0.25f, 0.0f});
        Add<TMirevoObjectFadeScaleCommand>(2, 0, 10, {2.0f, 2.0f, 1.0f});
        Add<TMirevoObjectFadePositionCommand>(3, 0, 10, {0.0f, 0.0f, 0.0f});
        MakeManager(0);
    }
    QVector3D Origin(int Address) { return Manager->ObjectDevice(Address)->WorldMatrix().map(QVector3D()); }
    // Address's set-parameters command connects it to the object and the
    // scene at the given absolute addresses (MirevoNoConnection: none).
    void Connect(int Address, int Object, int Scene) {
        TMirevoObjectSetParametersCommand*& c = Parameters[Address];
        if (!c) {
            c = MakeCommand<TMirevoObjectSetParametersCommand>(Commands, Address, 0, 0);
            Commands.ResolveLists();
        }
        c->SetParametersStatus.ConnectedToObject = Object == MirevoNoConnection ? Object : Object - Address;
        c->SetParametersStatus.ConnectedToScene = Scene - Address;
    }
    std::map<int, TMirevoObjectSetParametersCommand*> Parameters;
};

// The object turns about its fade parameters' centre point: a quarter turn
// about z around (1, 0, 0) takes its origin to (1, -1, 0) and leaves the
// centre where it is.
TEST_F(WorldMatrixTest, TheObjectTurnsAboutItsCentrePoint) {
    Add<TMirevoObjectFadeRotationCommand>(3, 0, 0, {0.0f, 0.0f, 90.0f});
    auto* fade = Add<TMirevoObjectFadeParametersCommand>(3, 0, 0, {});
    fade->SetValue(14, 1.0f);
    Commands.ResolveLists();
    for (TCustomCommand* C : Commands.Chain()) C->CheckRecalcCalulatedPositions(true, true);
    Frame(20);
    const QMatrix4x4 world = Manager->ObjectDevice(3)->WorldMatrix();
    const QVector3D origin = world.map(QVector3D());
    const QVector3D centre = world.map(QVector3D(1, 0, 0));
    EXPECT_NEAR(origin.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(origin.y(), -1.0f, 1e-5f);
    EXPECT_NEAR(centre.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(centre.y(), 0.0f, 1e-5f);
}

TEST_F(WorldMatrixTest, ConnectedObjectsInheritTheChainAndCyclesEnd) {
    Frame(20);
    EXPECT_EQ(Origin(1), QVector3D(0.5f, 0, 0));
    EXPECT_EQ(Origin(2), QVector3D(0, 0.25f, 0));
    // 2 on 1: the base of 1 below 2's own placement (not 1's scale).
    Connect(2, 1, 2);
    Frame(20);
    EXPECT_EQ(Origin(2), QVector3D(0.5f, 0.25f, 0));
    EXPECT_EQ(Manager->ObjectDevice(2)->WorldMatrix().map(QVector3D(1, 0, 0)), QVector3D(2.5f, 0.25f, 0));
    // Outside the bank and "none": the identity base.
    for (int none : {-999999, 300}) {
        Connect(2, none, 2);
        Frame(20);
        EXPECT_EQ(Origin(2), QVector3D(0, 0.25f, 0)) << none;
    }
    // A cycle ends at the device already inside the step: 1 (first in the
    // frame) reaches 2, which takes 1's base as it stood.
    Connect(1, 2, 1);
    Connect(2, 1, 2);
    Frame(20);
    EXPECT_EQ(Origin(2), QVector3D(0.5f, 0.25f, 0));
    EXPECT_EQ(Origin(1), QVector3D(1.0f, 0.25f, 0));
}

TEST_F(WorldMatrixTest, ConnectedScenesReferringToEachOtherEnd) {
    Add<TMirevoObjectLoadObjectCommand>(1, 0, 10, {});
    Add<TMirevoObjectLoadObjectCommand>(2, 0, 10, {});
    Connect(1, MirevoNoConnection, 2);
    Connect(2, MirevoNoConnection, 1);
    // Free cameras force their objects' scene step again when reached.
    Manager->SceneDevice(1)->SetFreeCameraMode(true);
    Manager->SceneDevice(2)->SetFreeCameraMode(true);
    Frame(5);
    EXPECT_EQ(Manager->ObjectDevice(1)->UsedSceneAddress(), 2);
    EXPECT_EQ(Manager->ObjectDevice(2)->UsedSceneAddress(), 1);
    EXPECT_LE(Manager->ObjectDevice(1)->SceneUpdateCount(), 3);
    EXPECT_LE(Manager->ObjectDevice(2)->SceneUpdateCount(), 3);
    // A scene address outside the bank: the object's own camera.
    Connect(1, MirevoNoConnection, 400);
    Frame(5);
    EXPECT_EQ(Manager->ObjectDevice(1)->UsedSceneAddress(), 1);
}

}  // namespace
