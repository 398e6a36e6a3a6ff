// The warp editor reached from the main window: "Global settings..." >
// "Screen" > "Multihead", page "Heads", head 0's warp "Edit"; a corner
// dragged on the preview and "Exit" leave the moved corner in the warp file.

#include "multihead_forms/MultiheadSettingsPageFixture.h"

#include "app/App_FileNotFound.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "support/TestEvents.h"

#include <QAction>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace mainwindowtest;

namespace {

// Plays a user's drag inside a modal editor that the test itself opens. The fixture enables a
// named warp on head 0 and lends the preset and warp managers to the program. The timer must be
// running before "Edit" is clicked, because that click returns only once the editor has closed;
// its callback grabs the corner, drags it, notes the result and exits. What it noted is then
// compared with the file, and the preset's warp name must be unchanged.
void sendMainWindowWarpMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button,
                             Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, At, W->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

class WarpEditorFromMainWindow : public multiheadformstest::MultiheadSettingsPageFixture {
protected:
    void SetUp() override {
        // The base setup comes first, since the preset manager is used right below.
        MultiheadSettingsPageFixture::SetUp();
        Warps = std::make_unique<TQMX_WarpConfiguration_Manager>(nullptr);
        Manager->CurrentPreset()->GetAdapterConfig(0)->WarpEnabled = true;
        Manager->CurrentPreset()->GetAdapterConfig(0)->WarpName = QStringLiteral("Foyer left");
        Manager->SaveCurrentPreset(true, true, true);
        TMultiheadServices S;
        // Both lambdas capture the fixture and return borrowed pointers, so the managers must
        // outlive the program's use of these services.
        S.RendererPresetManager = [this] { return Manager.get(); };
        S.RendererWarpManager = [this] { return Warps.get(); };
        SetMultiheadServices(S);
    }
};

TEST_F(WarpEditorFromMainWindow, HeadWarpEditDragExitMovesTheCornerInTheWarpFile) {
    TFrame_MultiheadEditor* Frame = OpenPage();
    ASSERT_NE(Frame, nullptr);
    Frame->PageControl_PresetConfiguration->setCurrentWidget(Frame->TabSheet_Multihead_HeadConfig);
    // Guards the index 0 on the next line; without a head the test stops here instead of reading
    // past the list.
    ASSERT_GE(Frame->Frame_Multihead_HeadList_Editor1->HeadFrames().size(), 1u);
    QPushButton* Edit = Frame->Frame_Multihead_HeadList_Editor1->HeadFrames()[0]->Button_Warp_Edit;
    Edit->setFocus(Qt::MouseFocusReason);
    // Focus may arrive only with later window events, so it is awaited, not assumed. The click()
    // further down would not set it as a real mouse press does.
    ASSERT_TRUE(zeltest::WaitUntil([Edit] { return Edit->hasFocus(); }));

    TQMX_WarpConfiguration* Warp = nullptr;
    TD3DXVECTOR3 Moved;
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [&] {
        TForm_QMX_Warp_Editor* Editor = WarpEditorDialog().Form();
        if (!Editor || !Editor->isVisible() || !Editor->IsModal()) return;
        // Stopped before anything else, so no later tick can start a second drag.
        Poll->stop();
        Poll->deleteLater();
        Warp = Editor->Frame->AssignedWarpConfiguration();
        QWidget* Preview = Editor->Frame->PaintBox_Warp;
        float X = 0, Y = 0;
        // The mapping turns the corner's warp coordinates into pixels for the preview's present
        // size, so the grab does not depend on how large the dialog opened.
        Warp->EditorViewMapping(Preview->width(), Preview->height()).ToPixel(Warp->GetRightLine()->DestPosition, X, Y);
        const QPointF Grab(X - 1, Y + 1);
        // A hover without buttons precedes the press, as with a real pointer; the editor marks the
        // handle under the pointer on such a move.
        sendMainWindowWarpMouse(Preview, QEvent::MouseMove, Grab, Qt::NoButton, Qt::NoButton);
        sendMainWindowWarpMouse(Preview, QEvent::MouseButtonPress, Grab, Qt::LeftButton, Qt::LeftButton);
        sendMainWindowWarpMouse(Preview, QEvent::MouseMove, Grab + QPointF(-20, 15), Qt::NoButton, Qt::LeftButton);
        sendMainWindowWarpMouse(Preview, QEvent::MouseButtonRelease, Grab + QPointF(-30, 25), Qt::LeftButton,
                                Qt::NoButton);
        // Copied by value after the release and before "Exit", so it holds what the drag itself
        // produced.
        Moved = Warp->GetRightLine()->DestPosition;
        Editor->Frame->Button_Exit->click();
    });
    Poll->start();
    Edit->click();
    // Null here means the editor never showed modally and the callback did nothing.
    ASSERT_NE(Warp, nullptr);
    // The top-right corner starts at x 0.5. Dragging left lowers x and dragging down lowers y, so
    // both must fall clearly below the start, not just differ by rounding.
    EXPECT_LT(Moved.x, 0.47f);
    EXPECT_LT(Moved.y, 0.47f);
    // Loaded into a separate object, so the check covers the file; a failed load stops the test
    // with the path. The small tolerance allows for rounding on the way through the file.
    TQMX_WarpConfiguration Read(Warps.get(), QString(), wtWarp);
    ASSERT_TRUE(Read.Load(Warp->FileName(), false)) << Warp->FileName().toStdString();
    EXPECT_NEAR(Read.GetRightLine()->DestPosition.x, Moved.x, 1e-5f);
    EXPECT_NEAR(Read.GetRightLine()->DestPosition.y, Moved.y, 1e-5f);
    EXPECT_EQ(Manager->CurrentPreset()->GetAdapterConfig(0)->WarpName, QStringLiteral("Foyer left"));
    Form->close();
}

}  // namespace
