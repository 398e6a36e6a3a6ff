// The user-marker and mouse-marker lines over the tracks of a multitrack
// control. Each is a one-pixel window of its own, moved only when its
// rectangle changes; a line whose pixel falls outside the track area is
// hidden, not clamped.

#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

namespace {

constexpr QRgb UserMarkerColor = 0xA07F7F7Fu;
constexpr QRgb MouseMarkerColor = 0x307F7F7Fu;

// The pointer's global position as the program's last mouse event had it.
// Asking the window system (QCursor::pos) is a round trip to the X server,
// and the lines are placed on every main pass (hundreds a second while a
// show plays); each move of the pointer over the program's windows arrives
// as an event, which the application's filters see whether a widget tracks
// the mouse or not. Until the first event the window system is asked once.
class TPointerWatch : public QObject {
public:
    static QPoint Pos() {
        static QPointer<TPointerWatch> Watch;
        if (!Watch) {
            Watch = new TPointerWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(Watch);
        }
        if (!Watch->FKnown) {
            Watch->FPos = QCursor::pos();
            Watch->FKnown = true;
        }
        return Watch->FPos;
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                FPos = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
                FKnown = true;
                break;
            case QEvent::Enter:
                FPos = static_cast<QEnterEvent*>(Event)->globalPosition().toPoint();
                FKnown = true;
                break;
            default:
                break;
        }
        return false;
    }

private:
    using QObject::QObject;
    QPoint FPos;
    bool FKnown = false;
};

}  // namespace

void TMehrSpurControl::UpdateMarkerLines() {
    // With the pointer away from the control (Qt tracks it coming and going)
    // the mouse line hides without asking the window system where it is.
    const QPoint Mouse = underMouse() ? mapFromGlobal(TPointerWatch::Pos()) : QPoint(-1, -1);
    UpdateMarkerLines(Mouse, QGuiApplication::mouseButtons());
}

void TMehrSpurControl::UpdateMarkerLines(const QPoint& MouseInControl, Qt::MouseButtons Buttons) {
    if (!UpdateNoInputsWindowEnabled() || !FMehrSpurPanel) return;
    // While playing the lines follow the current view, else the last paint.
    const bool UseLast = !(GlobalMediaManager && GlobalMediaManager->Status() == msPlaying);
    const int X0 = TrackAreaLeft();
    const int Bottom = std::max(std::min(height(), FMehrSpurPanel->y() + FMehrSpurPanel->height()), 1);

    struct TLine {
        TMouseIgnoringWindowDataset& D;
        int32_t ID;
        QRgb Color;
    };
    for (TLine L : {TLine{FUserMarkerWindow, -3, UserMarkerColor}, TLine{FMouseWindow, -2, MouseMarkerColor}}) {
        TMouseIgnoringWindowDataset& D = L.D;
        D.ID = L.ID;
        int Pixel = 0;
        bool Shown = false;
        if (L.ID == -3) {
            Pixel = PositionToPixel(D.ShowPosition, UseLast, true);
            Shown = D.Window_Visible;
        } else {
            Pixel = MouseInControl.x() - X0;
            Shown = !(Buttons & Qt::MiddleButton) && MouseInControl.y() >= 0 && MouseInControl.y() <= Bottom;
            D.Window_Visible = Shown;
            D.ShowPosition = PixelToPosition(Pixel, UseLast);
        }
        Shown = Shown && isVisible() && Pixel >= 0 && X0 + Pixel <= width();
        if (!Shown) {
            if (D.NoInputsWindow && D.Window_Visible_Actual) {
                D.Window_Visible_Actual = false;
                D.NoInputsWindow->hide();
            }
            continue;
        }
        const QRect R(X0 + Pixel, 0, 1, Bottom);
        if (!D.NoInputsWindow) {
            D.NoInputsWindow = new TMouseIgnoringWindow(this, 0);
            D.NoInputsWindow->setObjectName(
                QStringLiteral("ZEL_NoInputsWindow_") +
                QStringLiteral("%1").arg(uint32_t(L.ID), 8, 16, QLatin1Char('0')).toUpper());
            D.NoInputsWindow->FAssignedDataset = &D;
            D.NoInputsWindow->PenColor = L.Color;
            D.Window_Visible_Actual = false;
        }
        if (!D.Window_Visible_Actual || R != D.Window_BoundsRect) {
            D.Window_BoundsRect = R;
            D.NoInputsWindow->UpdateWindowImage();
            D.NoInputsWindow->raise();
            D.NoInputsWindow->show();
            D.Window_Visible_Actual = true;
        }
    }
}
