// The rubber band of a rectangle selection over the tracks of a
// multitrack control, and selecting the commands inside it.

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QCursor>
#include <QGuiApplication>

#include <utility>

// Draws a translucent band over the tracks while a rectangle is dragged, then selects the commands
// under it. The sides are held as timeline positions and turned into pixels at each paint, so the
// band follows the tracks when they scroll; top and bottom stay in SelectRect, in container
// coordinates. Action 2 first moves the right side to the mouse, action 0 removes the band.
// SelectCommandsInSelectRect reads the same fields and clears SelectRect at the end.
void TMehrSpurControl::PaintSelectRect(int _PaintAction) {
    if (_PaintAction == 0) {
        delete FSelectRectWindow;
        FSelectRectWindow = nullptr;
        return;
    }
    if (_PaintAction == 2) {
        if (!FSelectRectWindow) return;
        const int X = FScrollBar->mapFromGlobal(QCursor::pos()).x();
        SelectRect.setRight(X);
        SelectPositionRight = PixelToPosition(X, true);
    }

    const int TrackEdge = FHeaderPanelWidth + 2;
    int Left = TrackEdge + PositionToPixel(SelectPositionLeft, true, true);
    int Right = TrackEdge + PositionToPixel(SelectPositionRight, true, true);
    if (Right < Left) std::swap(Left, Right);
    int Top = SelectRect.top();
    int Bottom = SelectRect.bottom();
    if (Bottom < Top) std::swap(Top, Bottom);
    if (Right == Left) ++Right;
    if (Bottom == Top) ++Bottom;

    // Recorded before the clamp, which hides the fact. With an edge at 102 and a left side at 80,
    // the flag is set and the band starts at 102.
    SelectPositionLeft_BelowHeaderPanel = Left < TrackEdge;
    Left = std::max(Left, TrackEdge);
    Right = std::max(Right, TrackEdge);

    // Container to control coordinates, kept inside the control.
    const QPoint Offset = FMehrSpurPanel->mapTo(this, QPoint(0, 0));
    QRect R(QPoint(Left + Offset.x(), std::max(Top + Offset.y(), -1)),
            QPoint(std::min(Right + Offset.x(), width()), std::min(Bottom + Offset.y(), height())));

    if (!FSelectRectWindow) {
        FSelectRectWindow = new TSelectedRectWindow(this);
        FSelectRectWindow->setObjectName(QStringLiteral("ZEL_SelectedRectWindow"));
        FSelectRectWindow->setWindowOpacity(64.0 / 255.0);
        FSelectRectWindow->setGeometry(R);
        FSelectRectWindow->HideLeftEdge = SelectPositionLeft_BelowHeaderPanel;
        FSelectRectWindow->DrawRect = R;
        FSelectRectWindow->show();
        FSelectRectWindow->raise();
        return;
    }
    FSelectRectWindow->HideLeftEdge = SelectPositionLeft_BelowHeaderPanel;
    if (FSelectRectWindow->DrawRect == R) return;
    FSelectRectWindow->DrawRect = R;
    FSelectRectWindow->setGeometry(R);
    FSelectRectWindow->show();
}

void TMehrSpurControl::SelectCommandsInSelectRect() {
    SelectCommandsInSelectRect(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

void TMehrSpurControl::SelectCommandsInSelectRect(bool AddToSelection) {
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    if (M) {
        if (!AddToSelection) M->UnSelectAll(nullptr);
        // The tests below expect ordered corners, but a drag up or to the left leaves them
        // reversed.
        SelectRect = SelectRect.normalized();
        if (SelectPositionRight < SelectPositionLeft) std::swap(SelectPositionLeft, SelectPositionRight);

        std::vector<TCustomCommand*> Inside;
        {
            // Commands are gathered under access and selected once this scope has released it.
            // Without a grant the list stays empty.
            TCommandAccess Access(M, false);
            if (Access.Granted()) {
                for (int I = 0; I < TrackCount(); ++I) {
                    TCustomSpurControl* Track = GetTrackCtrl(I);
                    if (!Track) continue;
                    const int Top = Track->mapFrom(FMehrSpurPanel, SelectRect.topLeft()).y();
                    const int Bottom = Track->mapFrom(FMehrSpurPanel, SelectRect.bottomRight()).y();
                    if (!(Top < Track->height() && Bottom > 0)) continue;
                    for (int L = 0; L < Track->UsedCommandListCount(); ++L) {
                        TCommandList* List = Track->UsedCommandList(L, Track->Address());
                        if (!List) continue;
                        for (int C = 0; C < List->CommandCount(); ++C) {
                            TCustomCommand* Cmd = List->GetCommand(C);
                            // Touching ends don't count: a command from 100 lasting 50 is outside
                            // a selection that starts at 150.
                            if (Cmd && !Cmd->CommandDeleted() && Cmd->StartZeit() < SelectPositionRight &&
                                Cmd->StartZeit() + Cmd->Dauer() > SelectPositionLeft)
                                Inside.push_back(Cmd);
                        }
                    }
                }
            }
        }
        // MultiSelect is on for this loop alone and then gets its old value back.
        const bool OldMulti = M->MultiSelect;
        M->MultiSelect = true;
        for (TCustomCommand* Cmd : Inside) M->Select(Cmd);
        M->MultiSelect = OldMulti;
    }
    // Runs without a manager too, so the band goes away in either case.
    PaintSelectRect(0);
    SelectRect = QRect();
}
