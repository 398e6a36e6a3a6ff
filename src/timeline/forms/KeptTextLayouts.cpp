#include "timeline/forms/KeptTextLayouts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QTextOption>

namespace {

// Whether a text draws the same from a kept layout as through the painter's
// text call: left to right, no tabs (the two place their stops apart), a
// plain font.
bool KeepsItsLayout(const QString& Text, const QFont& Font) {
    if (Font.underline() || Font.overline() || Font.strikeOut()) return false;
    for (const QChar Ch : Text)
        if (Ch == QLatin1Char('\t') || Ch.unicode() >= 0x0590) return false;
    return true;
}

}  // namespace

void TKeptTextLayouts::Draw(QPainter& Graphics, const void* Key, const QRect& Rect, const QString& Text) {
    const QFont& Font = Graphics.font();
    if (!KeepsItsLayout(Text, Font)) {
        ++FLaidOut;
        Graphics.drawText(Rect, Qt::AlignLeft | Qt::AlignTop, Text);
        return;
    }
    TKept* Kept = FKept.object(Key);
    if (!Kept || Kept->Text != Text || Kept->Font != Font) {
        ++FLaidOut;
        auto Made = std::make_unique<TKept>();
        Made->Text = Text;
        Made->Font = Font;
        // Laid out as the painter's text call does it: one line per line of
        // the text, unwrapped, the font's leading between them.
        QString Shaped = Text;
        Shaped.replace(QLatin1Char('\n'), QChar::LineSeparator);
        Made->Layout = std::make_unique<QTextLayout>(Shaped, Font, Graphics.device());
        QTextOption Option;
        Option.setWrapMode(QTextOption::ManualWrap);
        Option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Option.setTextDirection(Graphics.layoutDirection());
        Made->Layout->setTextOption(Option);
        Made->Layout->setCacheEnabled(true);
        const qreal Leading = QFontMetricsF(Font, Graphics.device()).leading();
        qreal Height = -Leading;
        Made->Layout->beginLayout();
        for (QTextLine Line = Made->Layout->createLine(); Line.isValid(); Line = Made->Layout->createLine()) {
            Line.setLineWidth(0x01000000);
            Height += Leading;
            Line.setPosition(QPointF(0, Height));
            Height += Line.height();
        }
        Made->Layout->endLayout();
        Kept = Made.get();
        FKept.insert(Key, Made.release());
    }
    Graphics.save();
    Graphics.setClipRect(Rect, Qt::IntersectClip);
    Kept->Layout->draw(&Graphics, Rect.topLeft());
    Graphics.restore();
}
