#pragma once
// One value of a value command in the fade-values editor: the value and its
// two tangents as editable numbers, whether the interpolation computes the
// tangents, and the simulation: how the value runs from the values in force
// before the command, through it, to the values after it, evaluated by the
// subtrack interpolation for every pixel column. The drawing scrolls and
// zooms vertically itself and horizontally through the form's time bar.

#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "foundation/forms/ScrollZoomBar.h"

#include <QColor>
#include <QFrame>
#include <QPointF>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QGroupBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QPainter;
class TCustomSubTrackFadeValuesCommand;

class TFrame_CustomSubtrackValueEdit : public QFrame {
    Q_OBJECT

public:
    // Values a frame keeps per command (the value arrays' size).
    static constexpr int cMaxValues = 301;
    // Y_PixelScale while no scale was fitted yet.
    static constexpr double cPixelScaleNotSet = -1.7976931348623157e308;

    explicit TFrame_CustomSubtrackValueEdit(QWidget* AOwner = nullptr);
    ~TFrame_CustomSubtrackValueEdit() override;
    QSize minimumSizeHint() const override;

    TCustomSubTrackFadeValuesCommand* Assigned_Command() const { return FAssigned_Command; }
    void SetAssigned_Command(TCustomSubTrackFadeValuesCommand* Value) { FAssigned_Command = Value; }
    int Assigned_ValueIndex() const { return FAssigned_ValueIndex; }
    void SetAssigned_ValueIndex(int Value);
    // The form's time bar: its position and visible range are the drawn
    // time window.
    TScrollZoomBar* TimeBar() const { return FTimeBar.data(); }
    void SetTimeBar(TScrollZoomBar* Value) { FTimeBar = Value; }
    // The form's double-click handler of its time bar (toggling between the
    // command's range and the whole project), called with this frame.
    std::function<void(QObject* Sender)> OnTimeBarDblClick;

    // What the output shows of Command's values at Time while none of its
    // list's commands is in force, and what the list's first command fades
    // from (null: the class's defaults). The subsystem whose devices show
    // something else sets it.
    using TFadesFrom = std::function<const float*(TCustomSubTrackFadeValuesCommand* Command, int64_t Time)>;
    static void SetSimulationFadesFrom(TFadesFrom Value);

    // One drawn column of the simulation.
    struct TSimulationColumn {
        int X = 0;
        int64_t Time = 0;
        float Value = 0.0f;
        QPointF Point;
        QColor Color;
    };
    // What a drawing of Width x Height shows: the columns from -1 to
    // Width - 1, the x of the vertical lines at the command's start and end,
    // and the y of the start and end values.
    struct TSimulation {
        std::vector<TSimulationColumn> Columns;
        std::vector<int> MarkerX;
        double StartValueY = 0.0;
        double EndValueY = 0.0;
    };
    // Computes the drawing (fits Y_PixelScale as the paint does); empty
    // without a command or value, or when the area is too small.
    TSimulation Simulate(int Width, int Height);
    // Draws the simulation of Width x Height into Painter.
    void PaintSimulation(QPainter& Painter, int Width, int Height);

    double Y_User_Pos = 0.0;
    double Y_UserScale = 1.0;
    double Y_PixelScale = cPixelScaleNotSet;
    double Value_Delta = 0.0;
    double Value_DeltaToCenter = 0.0;
    std::array<float, cMaxValues> Value_Def{};
    std::array<float, cMaxValues> Value_Now{};
    std::array<float, cMaxValues> Value_AtStart{};
    std::array<float, cMaxValues> Value_AtEnd{};
    bool Scale_ToPrevCommand = false;
    bool Scale_ToNextCommand = false;

    // ---- controls -------------------------------------------------------
    QGroupBox* GroupBox_Values = nullptr;
    QPushButton* QMXSpeedButton_TangentAuto_Next = nullptr;
    QPushButton* QMXSpeedButton_TangentAuto_Prev = nullptr;
    QCheckBox* CheckBox_Selected_Value = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Value = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ValueTangentNext = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ValueTangentPrev = nullptr;
    QGroupBox* GroupBox_DescriptionAndSimulation = nullptr;
    QWidget* QMX_TransparentPanel_SimulationGraphic = nullptr;
    QWidget* PaintBox_Simulation = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Viewer_YPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Viewer_YScale = nullptr;

    // ---- handlers (public for the form and for tests) ---------------------
    // Wheel over the drawing: Ctrl zooms the time bar, else the vertical
    // zoom; answers whether it was handled.
    bool FrameMouseWheel(int WheelDelta, bool Ctrl, bool OverDrawing);
    void MouseUpDownEdit_Viewer_YPositionDblClick();
    void MouseUpDownEdit_Viewer_YScaleDblClick();
    void PaintBox_SimulationDblClick();

protected:
    void wheelEvent(QWheelEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MouseUpDownEdit_Viewer_YPositionChange();
    void MouseUpDownEdit_Viewer_YScaleChange();
    void PaintBox_SimulationMouseMove(const QPoint& Pos, bool LeftDown);
    void Repaint();

    TCustomSubTrackFadeValuesCommand* FAssigned_Command = nullptr;
    int FAssigned_ValueIndex = -1;
    QPointer<TScrollZoomBar> FTimeBar;
    bool FHasCapture = false;
    int FHasCaptureMausPos = 0;
    int FHasCaptureMausPosY = 0;
};
