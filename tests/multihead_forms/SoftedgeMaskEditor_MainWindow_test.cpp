// The soft-edge mask editor reached from the main window: "Global
// settings..." > "Screen" > "Multihead", page "Heads", head 0's left mask
// "Edit"; the end point dragged on the preview and "Exit" leave the moved
// point in the mask file.

#include "multihead_forms/MultiheadSettingsPageFixture.h"

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/forms/QMX_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "services/MultiheadServices.h"
#include "support/TestEvents.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// Drives a modal editor from outside with synthetic mouse events. The fixture prepares head 0 with
// a named left mask and lends its managers to the program through the services; the test then
// clicks "Edit", which does not return until the editor closes. A timer started beforehand does
// the dragging and the "Exit" from within that wait, and the checks afterwards compare the point
// it noted with a fresh read of the file.
void sendMainWindowMaskMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button,
                             Qt::MouseButtons Buttons) {
    // The event carries both the local and the global position, and sendEvent delivers it before
    // returning, so a stack object is enough and its effect can be read on the next line.
    QMouseEvent E(Type, At, W->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

class MaskEditorFromMainWindow : public multiheadformstest::MultiheadSettingsPageFixture {
protected:
    void SetUp() override {
        MultiheadSettingsPageFixture::SetUp();
        Masks = std::make_unique<TQMX_SoftedgeMaskConfiguration_Manager>(nullptr);
        TQMX_MultiAdapterPresentationConfiguration_Preset* P = Manager->CurrentPreset();
        // The test relies on the left "Edit" button being enabled with this state: automatic
        // calculation off, a left soft edge present and a mask named.
        P->SetAutomatic_SoftedgeMaskCalculation(false);
        P->GetAdapterConfig(0)->Resulting_SoftedgeArea[vsaLeft] = true;
        P->GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft] = QStringLiteral("Foyer blend");
        Manager->SaveCurrentPreset(true, true, true);
        TMultiheadServices S;
        // The lambdas look up the managers at call time and hand out plain pointers; ownership
        // stays with the fixture.
        S.RendererPresetManager = [this] { return Manager.get(); };
        S.RendererSoftedgeMaskManager = [this] { return Masks.get(); };
        SetMultiheadServices(S);
    }
    void TearDown() override {
        // The base goes first, so the mask manager lent out above still exists while the base
        // tears down.
        MultiheadSettingsPageFixture::TearDown();
        Masks.reset();
    }
    std::unique_ptr<TQMX_SoftedgeMaskConfiguration_Manager> Masks;
};

TEST_F(MaskEditorFromMainWindow, HeadMaskEditDragExitMovesTheEndPointInTheMaskFile) {
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    // A button on a hidden tab page cannot take focus, so the page is switched before setFocus.
    Frame->PageControl_PresetConfiguration->setCurrentWidget(Frame->TabSheet_Multihead_HeadConfig);
    ASSERT_GE(Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().size(), 1u);
    QPushButton* Edit = Frame->Frame_Multihead_HeadList_Editor1->HeadFrames()[0]->Button_SoftedgeMask_Edit[vsaLeft];
    ASSERT_TRUE(Edit->isEnabled());
    Edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(zeltest::WaitUntil([Edit] { return Edit->hasFocus(); }));

    TQMX_SoftedgeMaskConfiguration* Mask = nullptr;
    TD3DXVECTOR3 Moved;
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [&] {
        TForm_QMX_SoftedgeMask_Editor* Editor = SoftedgeMaskEditorDialog().Form();
        // Ticks before the editor is up and modal do nothing; the next one tries again 10 ms
        // later.
        if (!Editor || !Editor->isVisible() || !Editor->IsModal()) return;
        Poll->stop();
        // The timer is still emitting here, so its deletion has to wait for the event loop.
        Poll->deleteLater();
        Mask = Editor->Frame->AssignedSoftedgeMaskConfiguration();
        QWidget* Preview = Editor->Frame->PaintBox_SoftedgeMask;
        float X = 0, Y = 0;
        Mask->EditorViewMapping(Preview->width(), Preview->height()).ToPixel(Mask->EndPoint()->DestPosition, X, Y);
        // One pixel off the centre, so the press lands on the handle without matching the point
        // exactly.
        const QPointF Grab(X - 1, Y + 1);
        sendMainWindowMaskMouse(Preview, QEvent::MouseMove, Grab, Qt::NoButton, Qt::NoButton);
        sendMainWindowMaskMouse(Preview, QEvent::MouseButtonPress, Grab, Qt::LeftButton, Qt::LeftButton);
        // A move names no changed button; the held left button appears only in the button state.
        sendMainWindowMaskMouse(Preview, QEvent::MouseMove, Grab + QPointF(-20, 15), Qt::NoButton, Qt::LeftButton);
        sendMainWindowMaskMouse(Preview, QEvent::MouseButtonRelease, Grab + QPointF(-30, 25), Qt::LeftButton,
                                Qt::NoButton);
        Moved = Mask->EndPoint()->DestPosition;
        Editor->Frame->Button_Exit->click();
    });
    Poll->start();
    // Blocks until the timer's code has clicked "Exit"; Mask stays null if that code never ran.
    Edit->click();
    ASSERT_NE(Mask, nullptr);
    EXPECT_EQ(Mask->GetName(), QStringLiteral("Foyer blend"));
    // The pointer also went 30 pixels left, yet x must stay at 0.5: this drag moves the end point
    // only vertically.
    EXPECT_FLOAT_EQ(Moved.x, 0.5f);
    EXPECT_LT(Moved.y, 0.47f);
    // A second object built from the file name, so the values compared come from the file and not
    // from the edited mask.
    TQMX_SoftedgeMaskConfiguration Read(Masks.get(), Mask->FileName());
    EXPECT_NEAR(Read.EndPoint()->DestPosition.x, 0.5f, 1e-5f);
    EXPECT_NEAR(Read.EndPoint()->DestPosition.y, Moved.y, 1e-5f);
    EXPECT_EQ(Manager->CurrentPreset()->GetAdapterConfig(0)->SoftedgeMaskName[vsaLeft], QStringLiteral("Foyer blend"));
    Form->close();
}

}  // namespace
