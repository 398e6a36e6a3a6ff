#include "foundation/forms/QMX_ControlUtils.h"

#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/SendInputHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace {

// The widgets of Order's set in the sequence that Tab visits them, from First on.
QList<QWidget*> TabSequence(QWidget* First, const QList<QWidget*>& Order) {
    QList<QWidget*> sequence{First};
    for (QWidget* w = First->nextInFocusChain(); w != First; w = w->nextInFocusChain())
        if (Order.contains(w)) sequence << w;
    return sequence;
}

TEST(ControlUtils, TabOrderByPosition) {
    QWidget form;
    const auto edit = [](QWidget* Parent, int X, int Y, const char* Name) {
        auto* e = new QLineEdit(Parent);
        e->setObjectName(Name);
        e->move(X, Y);
        return static_cast<QWidget*>(e);
    };
    // created out of order; the label takes no focus, the group box holds two edits
    QWidget* e3 = edit(&form, 10, 100, "e3");
    auto* spin = new QSpinBox(&form);
    spin->move(200, 100);
    auto* group = new QGroupBox(&form);
    group->setGeometry(10, 50, 300, 40);
    QWidget* g2 = edit(group, 150, 10, "g2");
    QWidget* g1 = edit(group, 10, 10, "g1");
    QWidget* e2 = edit(&form, 200, 10, "e2");
    new QLabel("label", &form);
    QWidget* e1 = edit(&form, 10, 10, "e1");

    const QList<QWidget*> expected{e1, e2, g1, g2, e3, spin};
    ASSERT_NE(TabSequence(e1, expected), expected);
    SetTabOrderByPosition(&form);
    EXPECT_EQ(TabSequence(e1, expected), expected);
    SetTabOrderByPosition(nullptr);
}

TEST(ControlUtils, KeyStateOnlyWhileActive) {
    QWidget window;
    window.resize(100, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyPress(&window, Qt::Key_Down);
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_LT(ComponentGetAsyncKeyState(VK_DOWN), 0);
    EXPECT_LT(ComponentGetAsyncKeyState(VKMouseLeft), 0);
    EXPECT_EQ(ComponentGetAsyncKeyState(VK_UP), 0);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyRelease(&window, Qt::Key_Down);
    EXPECT_EQ(ComponentGetAsyncKeyState(VK_DOWN), 0);
    EXPECT_EQ(ComponentGetAsyncKeyState(VKMouseLeft), 0);

    // held while the program is not in front: not seen
    QTest::keyPress(&window, Qt::Key_Down);
    window.hide();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(ComponentGetAsyncKeyState(VK_DOWN), 0);
}

}  // namespace
