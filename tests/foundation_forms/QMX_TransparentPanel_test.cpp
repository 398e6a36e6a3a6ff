/*
 * Grabs the handle between two labels with the border off and on, checking that OnPaint runs both
 * times while the shadow colour appears only with it.
 */
#include "foundation/forms/QMX_TransparentPanel.h"

#include "foundation/forms/Global_Styles.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

TEST(TransparentContainers, TheSplitterFramesItsHandlesOnlyWithABorder) {
    TQMX_TransparentSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QLabel(QStringLiteral("left")));
    splitter.addWidget(new QLabel(QStringLiteral("right")));
    splitter.setHandleWidth(6);
    splitter.resize(200, 60);
    int paints = 0;
    splitter.OnPaint = [&](QWidget* Sender, QPainter&) {
        EXPECT_EQ(Sender, &splitter);
        ++paints;
    };
    // Red sits in the low byte and blue in the third, so 0x0000FF would unpack to pure red.
    const uint32_t rgb = uint32_t(ColorToRGBValue(clBtnShadow));
    const QColor shadow(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));

    for (const bool border : {false, true}) {
        SCOPED_TRACE(border);
        splitter.SetBorder(border);
        // Reset after SetBorder, so only paints from the grab below count.
        paints = 0;
        const QImage handle = splitter.handle(1)->grab().toImage();
        EXPECT_GT(paints, 0);
        EXPECT_EQ(handle.pixelColor(0, handle.height() / 2) == shadow, border);
    }
}
