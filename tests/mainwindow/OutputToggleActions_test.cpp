// Output toggle actions and the tool-button routine.

#include "mainwindow/OutputToggleActions.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

namespace {

// Triggers the actions of TOutputToggleActions against plain bool members in place of a real
// window, renderer and visual output. SetUp installs lambdas that read and write those members, so
// a trigger runs from the action through a service to a member, and the tests check the member and
// the check mark. The lambdas capture this, so TearDown puts empty services in their place before
// the fixture goes away. The ToolButtonSync test stands apart: it needs no services and works on a
// small widget tree of its own.
class OutputToggles : public ::testing::Test {
protected:
    void SetUp() override {
        TMainWindowServices window;
        window.ApplicationFormClosed = [this] { return Closed; };
        SetMainWindowServices(window);
        TRendererServices renderer;
        renderer.InfoMode = [this] { return Info; };
        renderer.SetInfoMode = [this](bool V) { Info = V; };
        renderer.VRBridgeActive = [this] { return VRActive; };
        renderer.VRResetEyes = [this] { ++VRResets; };
        SetRendererServices(renderer);
        TVisualOutputServices visual;
        visual.KeepAspectRatio = [this] { return Aspect; };
        visual.SetKeepAspectRatio = [this](bool V) { Aspect = V; };
        visual.StayOnTop = [this] { return OnTop; };
        visual.SetStayOnTop = [this](bool V) { OnTop = V; };
        visual.StretchToScreen = [this] { return Stretch; };
        visual.SetStretchToScreen = [this](bool V) { Stretch = V; };
        SetVisualOutputServices(visual);
    }
    void TearDown() override {
        SetMainWindowServices({});
        SetRendererServices({});
        SetVisualOutputServices({});
    }

    TOutputToggleActions Actions;
    bool Closed = false, Info = false, Aspect = false, OnTop = false, Stretch = true, VRActive = false;
    int VRResets = 0;
};

TEST_F(OutputToggles, ToggleActionsInvertTheirFlagAndTheCheckMarkFollows) {
    struct Case {
        QAction* Action;
        bool* Flag;
    };
    for (const Case& C :
         {Case{Actions.Action_Screen_StayOnTop, &OnTop}, Case{Actions.Action_Screen_KeepAspectRatio, &Aspect},
          Case{Actions.Action_Screen_StretchToScreen, &Stretch}}) {
        SCOPED_TRACE(C.Action->objectName().toStdString());
        // The start value is read, not assumed, because Stretch begins true and the other two
        // begin false. For Stretch the two triggers must give true, false, true.
        const bool First = *C.Flag;
        C.Action->trigger();
        EXPECT_EQ(*C.Flag, !First);
        EXPECT_EQ(C.Action->isChecked(), !First);
        C.Action->trigger();
        EXPECT_EQ(*C.Flag, First);
        EXPECT_EQ(C.Action->isChecked(), First);
    }
    EXPECT_EQ(Actions.Action_Screen_StayOnTop->text(), "Stay on top");
}

TEST_F(OutputToggles, InfoTextAndVRResetOnlyWhenPossible) {
    Actions.Action_mirevo_Informations->trigger();
    EXPECT_TRUE(Info);
    // With the form reported as closed the trigger must do nothing. A toggle that still ran would
    // turn Info from true back to false.
    Closed = true;
    Actions.Action_mirevo_Informations->trigger();
    EXPECT_TRUE(Info);

    Actions.Action_Screen_VR_Reset_Eyes->trigger();
    EXPECT_EQ(VRResets, 0);
    VRActive = true;
    Actions.Action_Screen_VR_Reset_Eyes->trigger();
    EXPECT_EQ(VRResets, 1);
}

TEST_F(OutputToggles, UnsetServicesLeaveTogglesOff) {
    // Replaces what SetUp installed by services without functions. The last trigger has no
    // expectation of its own; it passes by returning normally.
    SetMainWindowServices({});
    SetRendererServices({});
    SetVisualOutputServices({});
    Actions.Action_Screen_StayOnTop->trigger();
    EXPECT_FALSE(Actions.Action_Screen_StayOnTop->isChecked());
    Actions.Action_Screen_VR_Reset_Eyes->trigger();
}

TEST_F(OutputToggles, PlayfromPositionToggleShowsOnItsButton) {
    QToolButton Button;
    Actions.scButton_Modes_MoveStartZeitAndFitDauer_Adjust_smPlayfromPos = &Button;
    int Clicks = 0;
    // Counts toggled signals, not mouse clicks. The button's check state changes twice below and
    // the count must stay 0, so the action has to update its button without listeners hearing of
    // it.
    QObject::connect(&Button, &QToolButton::toggled, [&Clicks] { ++Clicks; });
    Actions.Action_Modes_smPlayfromPosition_StayStationary->trigger();
    EXPECT_TRUE(Actions.Action_Modes_smPlayfromPosition_StayStationary->isChecked());
    EXPECT_TRUE(Button.isChecked());
    Actions.Action_Modes_smPlayfromPosition_StayStationary->trigger();
    EXPECT_FALSE(Actions.Action_Modes_smPlayfromPosition_StayStationary->isChecked());
    EXPECT_FALSE(Button.isChecked());
    EXPECT_EQ(Clicks, 0);
}

TEST(ToolButtonSync, ButtonsFollowTheirActionsWithoutClicks) {
    QWidget Row;
    auto* Inner = new QWidget(&Row);
    auto* Matching = new QToolButton(Inner);
    auto* Stale = new QToolButton(&Row);
    auto* Plain = new QToolButton(&Row);
    QAction Checked("A");
    Checked.setCheckable(true);
    Checked.setChecked(true);
    QPixmap Image(8, 8);
    Image.fill(Qt::red);
    Checked.setIcon(QIcon(Image));
    QAction Disabled("B");
    Disabled.setEnabled(false);

    // Matching is brought to its action's state by hand, icon included, so the first sync has only
    // Stale to correct. It also sits one level deeper, inside Inner, which makes the second sync
    // prove that nested buttons are reached.
    SetToolButtonAction(Matching, &Checked);
    Matching->setIcon(Checked.icon());
    Matching->setCheckable(true);
    Matching->setChecked(true);
    SetToolButtonAction(Stale, &Disabled);
    int Clicks = 0;
    for (QToolButton* B : {Matching, Stale, Plain}) QObject::connect(B, &QToolButton::toggled, [&Clicks] { ++Clicks; });

    // The result is the number of buttons changed: here Stale, which was enabled while its action
    // was not. Plain has no action and keeps its state.
    EXPECT_EQ(SyncToolButtonsWithActions(&Row), 1);
    EXPECT_FALSE(Stale->isEnabled());
    EXPECT_TRUE(Plain->isEnabled());

    Checked.setChecked(false);
    EXPECT_EQ(SyncToolButtonsWithActions(&Row), 1);
    EXPECT_FALSE(Matching->isChecked());
    EXPECT_EQ(Clicks, 0);
    // Nothing changed since the last sync, so a repeated call finds no button to touch.
    EXPECT_EQ(SyncToolButtonsWithActions(&Row), 0);
}

}  // namespace
