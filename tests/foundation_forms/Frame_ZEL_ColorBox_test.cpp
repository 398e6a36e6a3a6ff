/*
 * Drives the colour box frame with a real QColorDialog, which the frame obtains through the
 * ProgramColorDialog service. The service entry is a plain function pointer, so the dialog is kept
 * in a namespace-level pointer that SetUp fills and TearDown clears. The fixture's event handler
 * appends the frame's selected colour at each report, so the tests can compare the order and
 * number of reports as well as the final colour.
 */
#include "foundation/forms/Frame_ZEL_ColorBox.h"

#include "foundation/forms/Global_Styles.h"
#include "services/MainWindowServices.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QColorDialog* g_dialog = nullptr;
QColorDialog* programColorDialog() { return g_dialog; }

class ColorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<QColorDialog>();
        // Keeps the dialog a Qt widget, so the tests can drive it with setCurrentColor, accept and
        // reject.
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        g_dialog = dialog.get();
        TMainWindowServices services = MainWindowServices();
        services.ProgramColorDialog = &programColorDialog;
        SetMainWindowServices(services);
        frame.OnColorChangeWithinDialogEvent = [this](QObject* Sender) {
            EXPECT_EQ(Sender, &frame);
            reported.append(frame.SelectedColor());
        };
    }
    void TearDown() override { g_dialog = nullptr; }
    QColor panelColor() const { return frame.Panel_Color->palette().color(QPalette::Window); }

    std::unique_ptr<QColorDialog> dialog;
    TFrame_ZEL_ColorBox frame;
    QList<TColor> reported;
};

}  // namespace

TEST_F(ColorBoxTest, SettingTheColourSelectsAndShowsItWithoutAnEvent) {
    // TColor holds red in the low byte, so 0x0000FF is Red. 0x123456 matches no named entry and
    // selects "Custom...".
    const std::pair<TColor, const char*> cases[] = {
        {0x0000FF, "Red"}, {clNone, "None"}, {clBtnShadow, "BtnShadow"}, {0x123456, "Custom..."}, {0x0000FF, "Red"}};
    for (const auto& [color, entry] : cases) {
        SCOPED_TRACE(entry);
        frame.SetSelectedColor(color);
        // Setting the same colour again must change nothing and report nothing.
        frame.SetSelectedColor(color);
        EXPECT_EQ(frame.SelectedColor(), color);
        EXPECT_EQ(frame.ColorBox_Color->currentText(), QString::fromLatin1(entry));
    }
    EXPECT_EQ(panelColor(), QColor(255, 0, 0));
    EXPECT_TRUE(reported.isEmpty());

    // A choice in the combo box is shown and reported once.
    frame.ColorBox_Color->setCurrentIndex(frame.ColorBox_Color->findText(QStringLiteral("Blue")));
    EXPECT_EQ(panelColor(), QColor(0, 0, 255));
    EXPECT_EQ(reported, QList<TColor>{0xFF0000});
}

TEST_F(ColorBoxTest, LiveColoursAreReportedAndACancelRestoresTheFormerColour) {
    frame.SetSelectedColor(0x00FF00);
    // The timer is queued before the click because the dialog runs inside Panel_ColorClick; the
    // callback fires in its event loop.
    QTimer::singleShot(0, dialog.get(), [this] {
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog->setCurrentColor(QColor(0x40, 0x50, 0x60));
        dialog->reject();
    });
    frame.Panel_ColorClick();
    // QColor(0x10, 0x20, 0x30) becomes 0x302010. Restoring the former colour after the cancel adds
    // no third report.
    EXPECT_EQ(reported, (QList<TColor>{0x302010, 0x605040}));
    EXPECT_EQ(frame.SelectedColor(), 0x00FF00);
    EXPECT_EQ(frame.ColorBox_Color->currentText(), QStringLiteral("Lime"));

    reported.clear();
    QTimer::singleShot(0, dialog.get(), [this] {
        dialog->setCurrentColor(QColor(0xFF, 0xFF, 0xFF));
        dialog->accept();
    });
    QTest::mouseClick(frame.Panel_Color, Qt::LeftButton);
    EXPECT_EQ(frame.SelectedColor(), 0xFFFFFF);
    EXPECT_EQ(frame.ColorBox_Color->currentText(), QStringLiteral("White"));
    EXPECT_EQ(reported, QList<TColor>{0xFFFFFF});

    // Without the program's colour dialog a click changes nothing.
    TMainWindowServices services = MainWindowServices();
    services.ProgramColorDialog = nullptr;
    SetMainWindowServices(services);
    frame.Panel_ColorClick();
    EXPECT_EQ(frame.SelectedColor(), 0xFFFFFF);
}
