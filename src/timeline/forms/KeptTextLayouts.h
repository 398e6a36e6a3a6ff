#pragma once
// Texts of a track's items drawn as the painter's text call draws them into
// a rectangle (left, top, clipped to it), with each item's layout kept: a
// repaint (the view scrolled, the locator moved) draws the text again
// without shaping it anew. The most recently drawn texts are kept, a bounded
// number of them.

#include <QCache>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRect;

class TKeptTextLayouts {
public:
    explicit TKeptTextLayouts(int MaxKept = 4096) : FKept(MaxKept) {}

    // Draws Text into Rect as QPainter::drawText(Rect, Qt::AlignLeft |
    // Qt::AlignTop, Text) does, with the painter's font and pen; the layout
    // is kept under Key (an item's address) for the next draw of that text.
    void Draw(QPainter& Graphics, const void* Key, const QRect& Rect, const QString& Text);

    // How many texts were laid out (not taken from a kept layout).
    int LaidOut() const { return FLaidOut; }

private:
    struct TKept {
        QString Text;
        QFont Font;
        std::unique_ptr<QTextLayout> Layout;
    };
    QCache<const void*, TKept> FKept;
    int FLaidOut = 0;
};
