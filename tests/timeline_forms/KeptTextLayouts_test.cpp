// Texts drawn from kept layouts look as the painter's own text call draws
// them into the same rectangles, and a kept layout is used again only for
// the text and font it was made for.
#include "timeline/forms/KeptTextLayouts.h"

#include "support/TestSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage Canvas() {
    QImage image(220, 70, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 130, 200));
    return image;
}

TEST(KeptTextLayouts, DrawAsThePaintersTextCallAndAreMadeOncePerText) {
    const QStringList texts{QStringLiteral("ID[C120] "), QStringLiteral("ID[C1] Comment\n> Start\n< Stop"),
                            QStringLiteral("W go"), QStringLiteral("Tab\there"),
                            QStringLiteral("\u05e9\u05dc\u05d5\u05dd")};
    const QList<QRect> rects{QRect(3, 4, 1, 40), QRect(10, 2, 6, 3), QRect(10, 2, 40, 14), QRect(4, 6, 200, 60),
                             QRect(20, 30, 150, 2)};
    for (const QFont& font : {QGuiApplication::font(), QFont(QStringLiteral("Sans"), 13)}) {
        TKeptTextLayouts kept;
        int key = 0;
        for (const QString& text : texts)
            for (const QRect& rect : rects) {
                QImage expected = Canvas();
                {
                    QPainter p(&expected);
                    p.setFont(font);
                    p.setPen(Qt::black);
                    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
                }
                ++key;
                for (int draw = 0; draw < 2; ++draw) {
                    QImage drawn = Canvas();
                    QPainter p(&drawn);
                    p.setFont(font);
                    p.setPen(Qt::black);
                    kept.Draw(p, &rects + key, rect, text);
                    p.end();
                    EXPECT_EQ(drawn, expected) << text.toStdString() << " in " << rect.width() << "x" << rect.height()
                                               << (draw ? " (kept)" : "");
                    if (key == 9 && draw == 1) drawn.save(zeltest::screenshotPath(QStringLiteral("KeptTextLayouts")));
                }
            }
        // Each text of the plain left-to-right kind is laid out once; a text
        // with a tab or of a right-to-left script goes to the painter's call
        // each time.
        EXPECT_EQ(kept.LaidOut(), 3 * int(rects.size()) + 2 * 2 * int(rects.size()));
    }

    // A new text or font under the same key is laid out anew.
    TKeptTextLayouts kept;
    QImage image = Canvas();
    QPainter p(&image);
    int item = 0;
    kept.Draw(p, &item, QRect(0, 0, 100, 20), QStringLiteral("one"));
    kept.Draw(p, &item, QRect(0, 0, 100, 20), QStringLiteral("one"));
    EXPECT_EQ(kept.LaidOut(), 1);
    kept.Draw(p, &item, QRect(0, 0, 100, 20), QStringLiteral("two"));
    EXPECT_EQ(kept.LaidOut(), 2);
    p.setFont(QFont(QStringLiteral("Sans"), 20));
    kept.Draw(p, &item, QRect(0, 0, 100, 20), QStringLiteral("two"));
    EXPECT_EQ(kept.LaidOut(), 3);
}

}  // namespace
