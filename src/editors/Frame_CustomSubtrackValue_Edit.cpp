/*
 * Edits one value of a fade command and draws its course over time. Simulate evaluates the parent
 * command list once per pixel column and returns points, colours and markers, which
 * PaintSimulation draws whenever the paint box repaints. Mouse and wheel change either the
 * vertical view, kept in this frame, or the time window, kept in the time bar. The command has to
 * be assigned before the value index, because the index setter reads the default from the command.
 * Without a command, a valid index or a parent list the drawing stays empty.
 */
#include "editors/Frame_CustomSubtrackValue_Edit.h"

#include "foundation/forms/ScrollZoomBar.h"
#include "project/CommandList.h"
#include "timeline/CustomSubTrack_FadeValues.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Teal marks the time before and after the command, red the command itself.
const QColor cSimulationTeal(0x00, 0x80, 0x80);
const QColor cSimulationRed(0xFF, 0x00, 0x00);

// The drawing surface of the frame: it paints what the frame simulates.
class TSimulationPaintBox : public QWidget {
public:
    explicit TSimulationPaintBox(TFrame_CustomSubtrackValueEdit* Frame, QWidget* Parent)
        : QWidget(Parent), FFrame(Frame) {
        // Moves are reported without a pressed button too, so the frame notices the end of a drag
        // even from a plain move.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FFrame->PaintSimulation(painter, width(), height());
    }

private:
    // Not owned; the frame is an ancestor of this widget.
    TFrame_CustomSubtrackValueEdit* FFrame;
};

// One function for all frames, created empty on first use. While it is empty, Simulate passes no
// starting values.
TFrame_CustomSubtrackValueEdit::TFadesFrom& simulationFadesFrom() {
    static TFrame_CustomSubtrackValueEdit::TFadesFrom fadesFrom;
    return fadesFrom;
}

// Up to 7 decimals, "." as separator, no trailing zeros.
QString simulationNumberText(double Value) {
    // 2 becomes "2.0000000", loses its zeros and then the point, and ends as "2". The loop needs a
    // point to go on, so 100 keeps its zeros. A tiny negative number rounds to "-0" and is
    // returned as "0".
    QString text = QString::number(Value, 'f', 7);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool simulationReadNumber(const QString& Text, double& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    // Text that is no number, or not a finite one, leaves Value as it was, so a half-typed entry
    // doesn't disturb the drawing. The result only tells whether the text could be read: "inf"
    // gives true without changing Value.
    if (ok && std::isfinite(read)) Value = read;
    return ok;
}

TMouseUpDownEdit* simulationEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new TMouseUpDownEdit(Parent);
    edit->setObjectName(Name);
    edit->SetStepsPixel(10);
    return edit;
}

}  // namespace

TFrame_CustomSubtrackValueEdit::TFrame_CustomSubtrackValueEdit(QWidget* AOwner) : QFrame(AOwner) {
    setObjectName(QStringLiteral("Frame_CustomSubtrackValueEdit"));
    Value_Def.fill(0.0f);
    hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    GroupBox_Values = new QGroupBox(QStringLiteral("Value"), this);
    GroupBox_Values->setObjectName(QStringLiteral("GroupBox_Values"));
    auto* values = new QVBoxLayout(GroupBox_Values);
    values->setContentsMargins(3, 3, 3, 3);
    values->setSpacing(2);
    MouseUpDownEdit_Value = simulationEdit(QStringLiteral("MouseUpDownEdit_Value"), GroupBox_Values);
    MouseUpDownEdit_ValueTangentPrev =
        simulationEdit(QStringLiteral("MouseUpDownEdit_ValueTangentPrev"), GroupBox_Values);
    MouseUpDownEdit_ValueTangentNext =
        simulationEdit(QStringLiteral("MouseUpDownEdit_ValueTangentNext"), GroupBox_Values);
    QMXSpeedButton_TangentAuto_Prev = new QPushButton(QStringLiteral("Tangent start"), GroupBox_Values);
    QMXSpeedButton_TangentAuto_Prev->setObjectName(QStringLiteral("QMXSpeedButton_TangentAuto_Prev"));
    QMXSpeedButton_TangentAuto_Next = new QPushButton(QStringLiteral("Tangent end"), GroupBox_Values);
    QMXSpeedButton_TangentAuto_Next->setObjectName(QStringLiteral("QMXSpeedButton_TangentAuto_Next"));
    for (QPushButton* b : {QMXSpeedButton_TangentAuto_Prev, QMXSpeedButton_TangentAuto_Next}) {
        b->setFlat(true);
        b->setCheckable(true);
    }
    auto* tangents = new QGridLayout;
    tangents->addWidget(QMXSpeedButton_TangentAuto_Prev, 0, 0);
    tangents->addWidget(MouseUpDownEdit_ValueTangentPrev, 0, 1);
    tangents->addWidget(QMXSpeedButton_TangentAuto_Next, 1, 0);
    tangents->addWidget(MouseUpDownEdit_ValueTangentNext, 1, 1);
    values->addWidget(MouseUpDownEdit_Value);
    values->addLayout(tangents);
    GroupBox_Values->setFixedWidth(190);
    CheckBox_Selected_Value = new QCheckBox(QStringLiteral(" "), GroupBox_Values);
    CheckBox_Selected_Value->setObjectName(QStringLiteral("CheckBox_Selected_Value"));
    CheckBox_Selected_Value->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    // The check box is in no layout, so it has to take its size itself; eventFilter places it
    // whenever the group box is resized.
    CheckBox_Selected_Value->adjustSize();
    GroupBox_Values->installEventFilter(this);
    row->addWidget(GroupBox_Values);

    GroupBox_DescriptionAndSimulation = new QGroupBox(QStringLiteral("Viewer"), this);
    GroupBox_DescriptionAndSimulation->setObjectName(QStringLiteral("GroupBox_DescriptionAndSimulation"));
    auto* viewer = new QHBoxLayout(GroupBox_DescriptionAndSimulation);
    viewer->setContentsMargins(3, 3, 3, 3);
    QMX_TransparentPanel_SimulationGraphic = new QWidget(GroupBox_DescriptionAndSimulation);
    QMX_TransparentPanel_SimulationGraphic->setObjectName(QStringLiteral("QMX_TransparentPanel_SimulationGraphic"));
    auto* graphic = new QVBoxLayout(QMX_TransparentPanel_SimulationGraphic);
    graphic->setContentsMargins(0, 0, 0, 0);
    PaintBox_Simulation = new TSimulationPaintBox(this, QMX_TransparentPanel_SimulationGraphic);
    PaintBox_Simulation->setObjectName(QStringLiteral("PaintBox_Simulation"));
    // The mouse events of the drawing are handled in eventFilter of the frame, not in the paint
    // box.
    PaintBox_Simulation->installEventFilter(this);
    graphic->addWidget(PaintBox_Simulation);
    viewer->addWidget(QMX_TransparentPanel_SimulationGraphic, 1);
    auto* right = new QWidget(GroupBox_DescriptionAndSimulation);
    right->setObjectName(QStringLiteral("Panel_Value_Right"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* yp = new QLabel(QStringLiteral("yP"), right);
    yp->setObjectName(QStringLiteral("Label1"));
    auto* ys = new QLabel(QStringLiteral("yS"), right);
    ys->setObjectName(QStringLiteral("Label2"));
    MouseUpDownEdit_Viewer_YPosition = simulationEdit(QStringLiteral("MouseUpDownEdit_Viewer_YPosition"), right);
    MouseUpDownEdit_Viewer_YScale = simulationEdit(QStringLiteral("MouseUpDownEdit_Viewer_YScale"), right);
    MouseUpDownEdit_Viewer_YPosition->setMaximumWidth(70);
    MouseUpDownEdit_Viewer_YScale->setMaximumWidth(70);
    rightLayout->addWidget(yp);
    rightLayout->addWidget(MouseUpDownEdit_Viewer_YPosition);
    rightLayout->addWidget(ys);
    rightLayout->addWidget(MouseUpDownEdit_Viewer_YScale);
    rightLayout->addStretch(1);
    viewer->addWidget(right);
    // The viewer takes all spare width, as the value group is fixed at 190.
    row->addWidget(GroupBox_DescriptionAndSimulation, 1);

    MouseUpDownEdit_Viewer_YPosition->OnChange = [this](QObject*) { MouseUpDownEdit_Viewer_YPositionChange(); };
    MouseUpDownEdit_Viewer_YScale->OnChange = [this](QObject*) { MouseUpDownEdit_Viewer_YScaleChange(); };
    // The filter catches the double clicks that reset these two fields.
    MouseUpDownEdit_Viewer_YPosition->installEventFilter(this);
    MouseUpDownEdit_Viewer_YScale->installEventFilter(this);
}

// The controls are child widgets, which Qt deletes with the frame.
TFrame_CustomSubtrackValueEdit::~TFrame_CustomSubtrackValueEdit() = default;

QSize TFrame_CustomSubtrackValueEdit::minimumSizeHint() const {
    // At least 345 x 70, more when the font's rows need it.
    return QFrame::minimumSizeHint().expandedTo(QSize(345, 70));
}

void TFrame_CustomSubtrackValueEdit::SetAssigned_ValueIndex(int Value) {
    // The index is kept even when it is out of range; Simulate checks it again. Only the default
    // of this one value is set, the other entries of Value_Def stay as they are.
    FAssigned_ValueIndex = Value;
    if (Value < 0 || Value >= cMaxValues - 1) return;
    if (FAssigned_Command && Value < FAssigned_Command->ValuesClass().Num_Values())
        Value_Def[size_t(Value)] = FAssigned_Command->ValuesClass().DefaultValue(Value);
    else
        Value_Def[size_t(Value)] = 0.0f;
}

// Takes effect for every frame at its next drawing; nothing is repainted here. What the function
// returns must be null or point to at least as many floats as the command has values.
void TFrame_CustomSubtrackValueEdit::SetSimulationFadesFrom(TFadesFrom Value) {
    simulationFadesFrom() = std::move(Value);
}

// Changes members as well as returning the result: the start and end values, the delta and
// Y_PixelScale persist between calls, so one drawing can depend on those before it.
TFrame_CustomSubtrackValueEdit::TSimulation TFrame_CustomSubtrackValueEdit::Simulate(int Width, int Height) {
    TSimulation result;
    TCustomSubTrackFadeValuesCommand* command = FAssigned_Command;
    const int index = FAssigned_ValueIndex;
    // An empty result tells PaintSimulation to draw nothing.
    if (!command || index < 0 || Height <= 2 || Width <= 0) return result;
    const int count = std::min(command->ValuesClass().Num_Values(), cMaxValues);
    TCommandList* list = command->ParentCommandList();
    if (index >= count || !list) return result;

    // Starts one time unit before the possible start, so Value_AtStart is what holds just before
    // the command. The end is never before this start, even for a command without length.
    const int64_t start = command->PossibleStartZeit() - 1;
    const int64_t end = std::max(start, command->GetMaxPosition());
    const int channel = command->ChannelNr();
    // Before the list's first command, and as the start of its fade, the
    // values the output shows then, as the devices evaluate the list.
    const TFadesFrom& fadesFrom = simulationFadesFrom();
    // Fills Into with all values at a time. If the list yields nothing for that time, the starting
    // values are copied in, when there are any.
    const auto evaluate = [&](int64_t Time, std::array<float, cMaxValues>& Into) {
        const float* from = fadesFrom ? fadesFrom(command, Time) : nullptr;
        if (!CalcFadeValueFor_CustomSubTrackSetValueCommandList(list, Time, Into.data(), Value_Def.data(), count, 0,
                                                                nullptr, nullptr, nullptr, channel, from) &&
            from)
            std::copy(from, from + count, Into.begin());
    };
    evaluate(start, Value_AtStart);
    evaluate(end, Value_AtEnd);

    const size_t i = size_t(index);
    Value_Delta = double(Value_AtEnd[i]) - double(Value_AtStart[i]);
    // The middle between start and end value, which is drawn at y0. It is taken before the delta
    // is widened, so a small change stays centred.
    Value_DeltaToCenter = double(Value_AtStart[i]) + Value_Delta / 2.0;
    const double y0 = Height / 2.0 + Y_User_Pos * Y_UserScale;
    // An unchanged value is drawn as if it changed by 1.
    if (std::abs(Value_Delta) < 1.0) Value_Delta = Value_Delta >= 0.0 ? 1.0 : -1.0;
    // Pixels per unit, negative because y grows downwards, so that the change fills 80 % of the
    // height. From 0 to 100 at height 200 gives -160 / 100 = -1.6; with an unmoved, unzoomed view
    // the start lies at 100 + 80 = 180 and the end at 20.
    const double candidate = -std::abs(Height * 0.8 / Value_Delta);
    // Only a scale closer to 0 is taken over. After -1.6, a change of 50 would give -3.2 and is
    // ignored, so the drawing doesn't jump while a value is edited. A double click on the drawing
    // or the scale field lets it be fitted anew.
    if (candidate > Y_PixelScale) Y_PixelScale = candidate;
    const auto yOf = [&](double V) { return y0 + (V - Value_DeltaToCenter) * Y_PixelScale * Y_UserScale; };
    result.StartValueY = yOf(Value_AtStart[i]);
    result.EndValueY = yOf(Value_AtEnd[i]);

    // The time window: the time bar's, else the command with half its length
    // on either side.
    int64_t windowStart = 0;
    int64_t windowLength = 1;
    if (TScrollZoomBar* bar = FTimeBar.data()) {
        windowStart = bar->Position();
        windowLength = bar->Bereich();
    } else {
        // A command from 1000 to 1100 gets the window from 950 to 1150.
        const int64_t length = std::max<int64_t>(1, end - start);
        windowStart = start - length / 2;
        windowLength = length * 2;
    }
    // Whole time units per pixel, at least 1 so that time advances from column to column. 1000
    // units on 300 pixels give a step of 3.
    const int64_t step = std::max<int64_t>(1, windowLength / Width);

    // Both flags fire once: entered at the first column inside the command, passed at the first
    // one at or after its end.
    bool entered = false;
    bool passed = false;
    result.Columns.reserve(size_t(Width) + 1);
    // Column -1 lies left of the visible area. If the window begins inside or behind the command,
    // this column uses up the entered or passed case, so column 0 already shows the value of its
    // own time and no marker appears at the edge.
    for (int x = -1; x < Width; ++x) {
        const int64_t t = windowStart + int64_t(x) * step;
        TSimulationColumn column;
        column.X = x;
        column.Time = t;
        if (t < start) {
            evaluate(t, Value_Now);
            column.Value = Value_Now[i];
            column.Color = cSimulationTeal;
        } else if (t < end) {
            column.Color = cSimulationRed;
            if (!entered) {
                entered = true;
                if (x > 0) result.MarkerX.push_back(x);
                // The first column inside stands for the start itself, so the curve meets the line
                // at StartValueY even if the step has jumped past the exact start.
                column.Value = Value_AtStart[i];
            } else {
                evaluate(t, Value_Now);
                column.Value = Value_Now[i];
            }
        } else if (!passed) {
            // A window step longer than the whole command still marks it.
            passed = true;
            if (x > 0) result.MarkerX.push_back(x);
            column.Color = cSimulationRed;
            // With a command from 100 to 103 and columns at 95 and 105, no column falls inside.
            // The one at 105 then gets the only marker and the start value; otherwise it closes
            // the red part with the end value.
            column.Value = entered ? Value_AtEnd[i] : Value_AtStart[i];
        } else {
            evaluate(t, Value_Now);
            column.Value = Value_Now[i];
            column.Color = cSimulationTeal;
        }
        // Uses the same mapping as the start and end lines, so the curve and the lines fit
        // together at any zoom.
        column.Point = QPointF(x, yOf(column.Value));
        result.Columns.push_back(column);
    }
    return result;
}

void TFrame_CustomSubtrackValueEdit::PaintSimulation(QPainter& Painter, int Width, int Height) {
    // A field with the focus keeps its text, or each repaint would overwrite what is being typed.
    if (!MouseUpDownEdit_Viewer_YScale->hasFocus())
        MouseUpDownEdit_Viewer_YScale->SetText(simulationNumberText(Y_UserScale));
    if (!MouseUpDownEdit_Viewer_YPosition->hasFocus())
        MouseUpDownEdit_Viewer_YPosition->SetText(simulationNumberText(Y_User_Pos));
    const TSimulation simulation = Simulate(Width, Height);
    if (simulation.Columns.empty()) return;
    Painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor face = palette().color(QPalette::Button);
    QPen pen(face, 0.9);
    Painter.setPen(pen);
    // The level lines and markers are drawn first, so the curve lies on top of them.
    Painter.drawLine(QPointF(0, simulation.StartValueY), QPointF(Width, simulation.StartValueY));
    Painter.drawLine(QPointF(0, simulation.EndValueY), QPointF(Width, simulation.EndValueY));
    for (int x : simulation.MarkerX) Painter.drawLine(QPointF(x, 0), QPointF(x, Height));
    QPointF previous(-1, Height / 2.0 + Y_User_Pos * Y_UserScale);
    pen.setColor(cSimulationTeal);
    Painter.setPen(pen);
    for (const TSimulationColumn& column : simulation.Columns) {
        // The painter holds its own copy of the pen, so a new colour has to be set again. A
        // segment takes the colour of its right end.
        if (pen.color() != column.Color) {
            pen.setColor(column.Color);
            Painter.setPen(pen);
        }
        // Columns -1 and 0 only set the previous point; the first segment runs from 0 to 1.
        if (column.X > 0) Painter.drawLine(previous, column.Point);
        previous = column.Point;
    }
}

// Only requests a paint event, so several calls in a row can end in one drawing.
void TFrame_CustomSubtrackValueEdit::Repaint() { PaintBox_Simulation->update(); }

// Returns whether the wheel was used. Ctrl scales the length of the time window, otherwise the
// vertical zoom changes. A delta of 120 gives the factor 1.12, one of -120 gives 0.88.
bool TFrame_CustomSubtrackValueEdit::FrameMouseWheel(int WheelDelta, bool Ctrl, bool OverDrawing) {
    if (!OverDrawing) return false;
    const double factor = 1.0 + WheelDelta * 0.001;
    if (Ctrl) {
        if (TScrollZoomBar* bar = FTimeBar.data()) bar->SetBereich(std::llround(double(bar->Bereich()) * factor));
    } else {
        Y_UserScale *= factor;
        // The vertical zoom never reaches 0.
        if (std::abs(Y_UserScale) < 0.00001) Y_UserScale = Y_UserScale < 0.0 ? -0.00001 : 0.00001;
    }
    Repaint();
    return true;
}

void TFrame_CustomSubtrackValueEdit::MouseUpDownEdit_Viewer_YPositionChange() {
    // Only input by the user counts. PaintSimulation writes rounded text into a field without the
    // focus; taking that back would change the value and request another paint from within
    // painting.
    if (!MouseUpDownEdit_Viewer_YPosition->hasFocus()) return;
    simulationReadNumber(MouseUpDownEdit_Viewer_YPosition->text(), Y_User_Pos);
    Repaint();
}

void TFrame_CustomSubtrackValueEdit::MouseUpDownEdit_Viewer_YScaleChange() {
    // Ignores text written by PaintSimulation, as for the position.
    if (!MouseUpDownEdit_Viewer_YScale->hasFocus()) return;
    simulationReadNumber(MouseUpDownEdit_Viewer_YScale->text(), Y_UserScale);
    Repaint();
}

void TFrame_CustomSubtrackValueEdit::MouseUpDownEdit_Viewer_YPositionDblClick() {
    Y_User_Pos = 0.0;
    Repaint();
}

void TFrame_CustomSubtrackValueEdit::MouseUpDownEdit_Viewer_YScaleDblClick() {
    Y_UserScale = 1.0;
    // The fitted scale has to be dropped too, since Simulate by itself never enlarges it again.
    Y_PixelScale = cPixelScaleNotSet;
    Repaint();
}

void TFrame_CustomSubtrackValueEdit::PaintBox_SimulationDblClick() {
    Y_User_Pos = 0.0;
    Y_UserScale = 1.0;
    Y_PixelScale = cPixelScaleNotSet;
    // The listener may change the time range, so it is called before the repaint is requested.
    if (OnTimeBarDblClick) OnTimeBarDblClick(this);
    Repaint();
}

void TFrame_CustomSubtrackValueEdit::PaintBox_SimulationMouseMove(const QPoint& Pos, bool LeftDown) {
    // Any event without the left button ends the drag, be it the release or a later move.
    if (!LeftDown) {
        FHasCapture = false;
        return;
    }
    // The first event with the button down only stores the position, so the view doesn't jump when
    // a drag begins.
    if (!FHasCapture) {
        FHasCapture = true;
        FHasCaptureMausPos = Pos.x();
        FHasCaptureMausPosY = Pos.y();
        return;
    }
    if (Pos.x() != FHasCaptureMausPos) {
        // The content follows the mouse: 10 pixels to the right, at a range of 1000 and a width of
        // 200, move the position by -10 * 1000 / 200 = -50.
        if (TScrollZoomBar* bar = FTimeBar.data(); bar && PaintBox_Simulation->width() > 0)
            bar->SetPosition(bar->Position() +
                             (FHasCaptureMausPos - Pos.x()) * bar->Bereich() / PaintBox_Simulation->width());
        FHasCaptureMausPos = Pos.x();
    }
    if (Pos.y() != FHasCaptureMausPosY) {
        // Simulate multiplies the position by the zoom, so the distance is divided by it here. At
        // zoom 2, 10 pixels add 5, which again shows as 10 pixels.
        Y_User_Pos += (Pos.y() - FHasCaptureMausPosY) / Y_UserScale;
        Repaint();
        FHasCaptureMausPosY = Pos.y();
    }
}

void TFrame_CustomSubtrackValueEdit::wheelEvent(QWheelEvent* Event) {
    // The event's own position refers to the frame, so the global one is mapped into the drawing
    // panel.
    const bool over = QMX_TransparentPanel_SimulationGraphic->rect().contains(
        QMX_TransparentPanel_SimulationGraphic->mapFromGlobal(Event->globalPosition().toPoint()));
    if (FrameMouseWheel(Event->angleDelta().y(), Event->modifiers() & Qt::ControlModifier, over))
        Event->accept();
    else
        QFrame::wheelEvent(Event);
}

bool TFrame_CustomSubtrackValueEdit::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PaintBox_Simulation) {
        if (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonPress ||
            Event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            // Asks for the buttons still held: on release the left one is already missing, which
            // ends the drag.
            PaintBox_SimulationMouseMove(mouse->position().toPoint(), mouse->buttons() & Qt::LeftButton);
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            PaintBox_SimulationDblClick();
            return true;
        }
    } else if (Event->type() == QEvent::MouseButtonDblClick) {
        // The event isn't consumed, so the field still receives its double click.
        if (Watched == MouseUpDownEdit_Viewer_YPosition) MouseUpDownEdit_Viewer_YPositionDblClick();
        if (Watched == MouseUpDownEdit_Viewer_YScale) MouseUpDownEdit_Viewer_YScaleDblClick();
    } else if (Watched == GroupBox_Values && Event->type() == QEvent::Resize) {
        // Keeps the check box 3 pixels from the right edge, on the title row: at width 190 a box
        // 20 wide goes to x = 167.
        CheckBox_Selected_Value->move(GroupBox_Values->width() - CheckBox_Selected_Value->width() - 3, 0);
    }
    return QFrame::eventFilter(Watched, Event);
}

#include "moc_Frame_CustomSubtrackValue_Edit.cpp"
