// The set-parameters commands on their visual track. They have no duration:
// a block at the start, at most as wide as the row is high, with a small
// triangle at the top; a command that sets anything other than the
// defaults is shaded up to the next command, which shows how far its
// settings reach.

#include "visual/Mirevo_Commands.h"

#include "foundation/Global_Log.h"
#include "project/CommandList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <algorithm>
#include <exception>

namespace {

// The shade of a command that sets something: the button-shadow colour at
// half alpha.
QColor setParametersShade() {
    QColor shade = QGuiApplication::palette().color(QPalette::Dark);
    shade.setAlpha(128);
    return shade;
}

// The next command of the same list that is not deleted (null: none).
TCustomCommand* nextCommandInList(TCustomCommand* Command) {
    TCommandList* list = Command->GetParentCommandList();
    int index = -1;
    if (!list || !list->Find(Command, index)) return nullptr;
    for (int i = index + 1; i < list->CommandCount(); ++i) {
        TCustomCommand* next = list->GetCommand(i);
        if (next && !next->CommandDeleted() && next != Command) return next;
    }
    return nullptr;
}

}  // namespace

TMirevoCustomSetParametersCommand::TBlockPixels TMirevoCustomSetParametersCommand::BlockPixels(
    TBaseCustomSubTracksSpurControl* Track, int Top, int Bottom) {
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    TBlockPixels pixels;
    pixels.X = T->PositionToPixel(PossibleStartZeit(), false);
    TCustomCommand* next = nextCommandInList(this);
    pixels.NextStart = next ? T->PositionToPixel(next->PossibleStartZeit(), false) : Track->ClientWidth();
    const int right = next ? pixels.NextStart : 2 * Track->ClientWidth();
    pixels.Right = std::min(right, pixels.X + (Bottom - Top));
    return pixels;
}

void TMirevoCustomSetParametersCommand::Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& G) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    if (CommandDeleted() || !Track) return;
    const int Nr = SubTrackClass().SubTrackNr();
    if (Nr < 0 || !Track->SubTrackVisible(Nr)) {
        TMirevoCustomFadeValuesCommand::Paint(SpurControl, Ebene, G);
        return;
    }
    try {
        const int top = Track->SubTrackY(Nr) + 1;
        const int bottom = Track->SubTrackBottom(Nr);
        const TBlockPixels p = BlockPixels(Track, top, bottom);
        if (p.X > Track->ClientWidth()) return;
        TSubTrackDrawVars& V = Track->DrawVars;
        V.StartPixel = p.X;
        V.EndPixel = p.Right;
        V.LengthPixel = p.Right - p.X;
        if (Ebene != 0) return;
        G.save();
        if (!AllValuesAreDefault() && p.NextStart > p.X)
            G.fillRect(QRect(QPoint(p.X, top + 1), QPoint(p.NextStart - 1, bottom - 2)), setParametersShade());
        const QColor colour = Track->CommandColor(Selected() ? stcSelected_Normal : stcUnSelected);
        G.setPen(colour);
        G.setBrush(colour);
        G.drawLine(p.X, top, p.X, bottom - 1);
        if (p.Right - p.X >= 4) G.drawPolygon(QPolygon({QPoint(p.X, top), QPoint(p.X, top + 6), QPoint(p.X + 3, top)}));
        G.restore();
        PaintAfterPaint(SpurControl, QRect(QPoint(p.X, top), QPoint(p.Right, bottom)), G);
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoCustomSetParametersCommand.Paint(Address[") + QString::number(Address()) +
                      QStringLiteral("]) exception: ") + QString::fromUtf8(E.what()));
    }
}

bool TMirevoCustomSetParametersCommand::IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos,
                                                       QRect* ExtendsRect, bool CheckWithTolerance) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    if (!Track) return false;
    const int Nr = SubTrackClass().SubTrackNr();
    if (Nr < 0 || !Track->SubTrackVisible(Nr))
        return TMirevoCustomFadeValuesCommand::IsPosInCommand(SpurControl, APos, nullptr, CheckWithTolerance);
    const int top = Track->SubTrackY(Nr);
    const int bottom = Track->SubTrackBottom(Nr);
    if (APos.y() <= top || APos.y() >= bottom) return false;
    const TBlockPixels p = BlockPixels(Track, top, bottom);
    if (APos.x() < p.X - 2 || APos.x() > p.Right) return false;
    if (ExtendsRect) *ExtendsRect = QRect(QPoint(p.X, top), QPoint(p.Right, bottom));
    return true;
}
