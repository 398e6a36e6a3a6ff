// The roll-up tool panels, the tool area's width in its scroll box and the
// information combo that widens to the left while its list is open.

#include "mainwindow/MainWindow_ToolPanels.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

TEST(ToolPanels, RollingUpHidesTheChildrenAndRollingDownShowsThem) {
    QWidget host;
    auto* panel = new TRollUpPanel(QStringLiteral("Playback"), &host);
    auto* a = new QLabel(QStringLiteral("a"), panel);
    auto* b = new QLabel(QStringLiteral("b"), panel);
    panel->layout()->addWidget(a);
    panel->layout()->addWidget(b);
    host.show();
    QSignalSpy changed(panel, &TRollUpPanel::RollUpStateChanged);

    panel->CaptionButton()->click();
    EXPECT_TRUE(panel->RollUpState());
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(panel->CaptionButton()->isVisible());
    panel->SetRollUpState(false);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(panel->CaptionButton()->isVisible());
    EXPECT_FALSE(panel->CaptionButton()->isChecked());
    panel->SetRollUpState(false);
    EXPECT_EQ(changed.count(), 2);
}

TEST(ToolPanels, ToolAreaIsAsWideAsItsRightmostPanelPlusMargin) {
    QScrollArea box;
    box.resize(300, 80);
    auto* area = new QWidget;
    box.setWidget(area);
    box.setWidgetResizable(false);
    auto* p = new QWidget(area);
    p->setGeometry(0, 0, 200, 40);
    auto* q = new QWidget(area);
    q->setGeometry(210, 0, 400, 40);
    box.show();

    EXPECT_TRUE(ToolPanelsResize(area, &box, 250));
    EXPECT_EQ(area->width(), 610 + 100);
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 610 - box.viewport()->width());
    EXPECT_FALSE(ToolPanelsResize(area, &box, 250));
    // A form wider than every panel gives the form's width.
    q->setGeometry(210, 0, 50, 40);
    ToolPanelsResize(area, &box, 900);
    EXPECT_EQ(area->width(), 1000);
}

TEST(ToolPanels, InformationsComboWidensLeftWhileOpen) {
    QWidget form;
    form.resize(600, 100);
    auto* panel = new QWidget(&form);
    panel->setGeometry(200, 50, 300, 30);
    auto* combo = new TInformationsComboBox(&form, panel);
    combo->addItems({QStringLiteral("one"), QStringLiteral("Wavemixer: ")});
    combo->setGeometry(0, 0, 300, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(combo, &TInformationsComboBox::ClosedUp);

    combo->showPopup();
    EXPECT_TRUE(combo->Widened());
    EXPECT_EQ(combo->geometry(), QRect(-200, 0, 500, 24));
    combo->hidePopup();
    EXPECT_EQ(combo->geometry(), QRect(0, 0, 300, 24));
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
