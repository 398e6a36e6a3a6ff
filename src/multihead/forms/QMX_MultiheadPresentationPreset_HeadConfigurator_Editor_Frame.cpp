/*
 * Edits one head of a multihead preset: black-out, alignment, soft edges, warps, offsets and
 * colour management. The constructor builds the controls column by column, then binds the numeric
 * edits to record values and connects the other handlers. A user's change is written to the head
 * record and goes on to ApplyHeadChange, which updates the preset, refills the controls from the
 * record and reports to OnChanged. Since refilling can raise the same signals as the user does,
 * handlers are muted by g_HeadFrameFilling, and several also ask whether their control has the
 * focus. The head is looked up again through the preset for each operation.
 */
#include "multihead/forms/QMX_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"

#include "foundation/Global_Helpers.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

using THeadRecord = TQMX_SingleAdapterPresentationConfiguration;

constexpr int cHeadOffsetDecimals = 5;
constexpr int cHeadColorDecimals = 7;
const char* const cHeadSideNames[5] = {"Center", "Left", "Right", "Top", "Bottom"};
const QString cHeadDescriptionHint =
    QStringLiteral("Description for this head - click mouse here to show this text in center of this head(s)");

// The 23 values of the colour management in the record's order, with the
// name of each edit.
struct THeadColorField {
    const char* EditName;
    float TQMX_ColormanagementShaderStatus::*Field;
    int EffectIndex;  // >= 0: SoftEdgeColorCorrection_EffectFactor[EffectIndex]
};
using TCM = TQMX_ColormanagementShaderStatus;
// The index into this table is shared by the edits, the grid and TNumericEdit::ColorIndex, so
// entries cannot be reordered on their own. The first 20 come in five groups of four (global, red,
// green, blue), which the layout turns into columns and rows; the last three have no member
// pointer and use EffectIndex instead.
const THeadColorField cHeadColorFields[23] = {
    {"Brightness_Global", &TCM::Brightness_Master, -1},
    {"Brightness_R", &TCM::Brightness_R, -1},
    {"Brightness_G", &TCM::Brightness_G, -1},
    {"Brightness_B", &TCM::Brightness_B, -1},
    {"Contrast_Global", &TCM::Contrast_Master, -1},
    {"Contrast_R", &TCM::Contrast_R, -1},
    {"Contrast_G", &TCM::Contrast_G, -1},
    {"Contrast_B", &TCM::Contrast_B, -1},
    {"ContrastKnee_Global", &TCM::ContrastKnee_Master, -1},
    {"ContrastKnee_R", &TCM::ContrastKnee_R, -1},
    {"ContrastKnee_G", &TCM::ContrastKnee_G, -1},
    {"ContrastKnee_B", &TCM::ContrastKnee_B, -1},
    {"Invertion_Global", &TCM::Inversion_Master, -1},
    {"Invertion_R", &TCM::Inversion_R, -1},
    {"Invertion_G", &TCM::Inversion_G, -1},
    {"Invertion_B", &TCM::Inversion_B, -1},
    {"Gamma_Global", &TCM::GammaCorrectionFactor_Master, -1},
    {"Gamma_R", &TCM::GammaCorrectionFactor_R, -1},
    {"Gamma_G", &TCM::GammaCorrectionFactor_G, -1},
    {"Gamma_B", &TCM::GammaCorrectionFactor_B, -1},
    {"CorrectionFactor_GB", nullptr, 0},
    {"CorrectionFactor_GR", nullptr, 1},
    {"CorrectionFactor_RB", nullptr, 2},
};

// Returns a reference into Status, so one function serves for reading and writing, and the result
// is valid only as long as Status lives. Index must be 0 to 22. For example, 5 selects Contrast_R
// through the member pointer, while 21 has a null Field and selects
// SoftEdgeColorCorrection_EffectFactor[1].
float& headColorValue(TQMX_ColormanagementShaderStatus& Status, int Index) {
    const THeadColorField& F = cHeadColorFields[Index];
    return F.Field ? Status.*F.Field : Status.SoftEdgeColorCorrection_EffectFactor[F.EffectIndex];
}

TMouseUpDownEdit* headEdit(QWidget* Parent, const QString& Name, const QString& Hint = {}) {
    auto* Edit = new TMouseUpDownEdit(Parent);
    Edit->setObjectName(Name);
    Edit->SetStepsPixel(10);
    Edit->setFixedWidth(78);
    if (!Hint.isEmpty()) Edit->setToolTip(Hint);
    return Edit;
}

}  // namespace

// Ties one edit to one float of a head record. Field resolves the float from the record passed to
// it, so nothing here points into a record and the entries stay valid when the assigned head
// changes. ManualArea and ColorIndex pick the special cases: an area above 0 shows overlap plus
// offset instead of the bare float, and a colour index of 0 or more is filled by
// UpdateColorManagementControls rather than by the main loop of Fill. ResetToZero is what a
// double-click does for the remaining edits.
struct TFrame_Multihead_HeadPreset_Editor::TNumericEdit {
    TMouseUpDownEdit* Edit;
    // The head's value the edit shows (the manual positions: the offset).
    std::function<float&(THeadRecord&)> Field;
    int ManualArea = 0;   // > 0: a manual position of that area
    int ColorIndex = -1;  // >= 0: a colour-management value
    bool ResetToZero = false;
};

namespace {
// The fill of a head frame runs; its handlers do nothing meanwhile.
bool g_HeadFrameFilling = false;
}  // namespace

TFrame_Multihead_HeadPreset_Editor::TFrame_Multihead_HeadPreset_Editor(QWidget* Parent) : QWidget(Parent) {
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_Preset = new QGroupBox(this);
    GroupBox_Preset->setObjectName(QStringLiteral("GroupBox_Preset"));
    Outer->addWidget(GroupBox_Preset);
    QWidget* G = GroupBox_Preset;
    auto* Rows = new QVBoxLayout(G);
    Rows->setContentsMargins(4, 2, 4, 2);
    Rows->setSpacing(2);

    // Top row: colour and description.
    auto* Top = new QHBoxLayout;
    scColorButton_HeadDescritptionColor = new TMultiheadColorButton(G);
    scColorButton_HeadDescritptionColor->setObjectName(QStringLiteral("scColorButton_HeadDescritptionColor"));
    Edit_HeadNameDescription = new QLineEdit(G);
    Edit_HeadNameDescription->setObjectName(QStringLiteral("Edit_HeadNameDescription"));
    Edit_HeadNameDescription->setToolTip(cHeadDescriptionHint);
    Top->addWidget(scColorButton_HeadDescritptionColor);
    Top->addWidget(Edit_HeadNameDescription, 1);
    Rows->addLayout(Top);

    auto* Columns = new QHBoxLayout;
    Rows->addLayout(Columns);

    // These calls create the controls whose pointers BindNumericEdits and ConnectHandlers copy, so
    // each column has to be built before those two run.
    Columns->addLayout(BuildBlackoutColumn(G));
    Columns->addLayout(BuildSoftedgeColumn(G));
    Columns->addLayout(BuildWarpColumn(G));
    Columns->addLayout(BuildOffsetColumn(G));
    Columns->addLayout(BuildColorColumn(G));
    Columns->addStretch(1);

    BindNumericEdits();
    ConnectHandlers();
    // The frame stays hidden until Fill finds an assigned head and makes it visible.
    hide();
}

// Black-out, alignment and eye type.
QLayout* TFrame_Multihead_HeadPreset_Editor::BuildBlackoutColumn(QWidget* G) {
    auto* First = new QVBoxLayout;
    SpeedButton_BlackHead = new QToolButton(G);
    SpeedButton_BlackHead->setObjectName(QStringLiteral("SpeedButton_BlackHead"));
    SpeedButton_BlackHead->setText(QStringLiteral("BLACK (OFF)"));
    // Checkable so that setChecked can show the state. The event filter installed below takes the
    // mouse events, so a click does not toggle the button by itself; BlackHeadMouseUp sets the
    // tick from the record.
    SpeedButton_BlackHead->setCheckable(true);
    SpeedButton_BlackHead->setToolTip(
        QStringLiteral("Temporarily darken / disable this head (Right-click to toggle all other heads)"));
    SpeedButton_BlackHead->setStyleSheet(QStringLiteral("QToolButton:checked { background: black; color: white; }"));
    SpeedButton_BlackHead->setMinimumHeight(24);
    SpeedButton_BlackHead->installEventFilter(this);
    ComboBox_ViewportAdjustment = new QComboBox(G);
    ComboBox_ViewportAdjustment->setObjectName(QStringLiteral("ComboBox_ViewportAdjustment"));
    ComboBox_ViewportAdjustment->setMaxVisibleItems(16);
    ComboBox_ViewportAdjustment->setToolTip(QStringLiteral("Viewport-alignment for this head, if borders are drawn"));
    ComboBox_EyeType = new QComboBox(G);
    ComboBox_EyeType->setObjectName(QStringLiteral("ComboBox_EyeType"));
    ComboBox_EyeType->setToolTip(QStringLiteral("Head\u00B4s eye type"));
    First->addWidget(SpeedButton_BlackHead);
    First->addWidget(new QLabel(QStringLiteral("Alignment"), G));
    First->addWidget(ComboBox_ViewportAdjustment);
    First->addWidget(ComboBox_EyeType);
    First->addStretch(1);
    return First;
}

// Soft-edge per area.
QLayout* TFrame_Multihead_HeadPreset_Editor::BuildSoftedgeColumn(QWidget* G) {
    auto* Softedge = new QGridLayout;
    Softedge->setSpacing(2);
    CheckBox_Softedge_DrawMask[vsaCenter] = new QCheckBox(QStringLiteral("Center"), G);
    CheckBox_Softedge_DrawMask[vsaCenter]->setObjectName(QStringLiteral("CheckBox_Softedge_DrawMask_Center"));
    CheckBox_Softedge_DrawMask[vsaCenter]->setToolTip(
        QStringLiteral("Brighten up center-area, where no softedge-masks are (experimental!!)"));
    SpinEdit_Softedge_CorrectionCenter = new QSpinBox(G);
    SpinEdit_Softedge_CorrectionCenter->setObjectName(QStringLiteral("SpinEdit_Softedge_CorrectionCenter"));
    SpinEdit_Softedge_CorrectionCenter->setRange(-255, 255);
    SpinEdit_Softedge_CorrectionCenter->setToolTip(
        QStringLiteral("Adjust center-brightness for this head (relative to main center-brightness)"));
    Softedge->addWidget(CheckBox_Softedge_DrawMask[vsaCenter], 0, 0);
    Softedge->addWidget(SpinEdit_Softedge_CorrectionCenter, 0, 1);
    // The area number is also the grid row: Center has row 0, and Left to Bottom have rows 1 to 4.
    // The mask combo boxes, their buttons and the two numeric edits are created for the four sides
    // only, so loops over those arrays have to start at vsaLeft.
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        const QString Side = QString::fromLatin1(cHeadSideNames[A]);
        const QString Lower = Side.toLower();
        auto*& Draw = CheckBox_Softedge_DrawMask[size_t(A)];
        Draw = new QCheckBox(Side, G);
        Draw->setObjectName(QStringLiteral("CheckBox_Softedge_DrawMask_") + Side);
        Draw->setToolTip(QStringLiteral("Enable softedge mask drawing"));
        MouseUpDownEdit_Softedge_CorrectionMask[size_t(A)] =
            headEdit(G, QStringLiteral("MouseUpDownEdit_Softedge_CorrectionMask_") + Side,
                     QStringLiteral("Softedge mask correction offset"));
        MouseUpDownEdit_SoftedgeManualCorrection[size_t(A)] =
            headEdit(G, QStringLiteral("MouseUpDownEdit_SoftedgeManualCorrection_") + Side);
        auto*& Mask = ComboBox_SoftedgeMask[size_t(A)];
        Mask = new TMultiheadComboBox(G);
        Mask->setObjectName(QStringLiteral("ComboBox_SoftedgeMask_") + Side);
        Mask->setEditable(true);
        // An editable combo box normally completes typed text inline to a listed item; without the
        // completer a typed mask name stays as entered.
        Mask->setCompleter(nullptr);
        Mask->setMaxVisibleItems(24);
        Mask->setEditText(QStringLiteral("Default"));
        Mask->setToolTip(QStringLiteral("Softedge mask for ") + Lower);
        Mask->setMinimumWidth(110);
        auto*& MaskEdit = Button_SoftedgeMask_Edit[size_t(A)];
        MaskEdit = new QPushButton(QStringLiteral("Edit"), G);
        MaskEdit->setObjectName(QStringLiteral("Button_SoftedgeMask_") + Side + QStringLiteral("_Edit"));
        MaskEdit->setFixedWidth(40);
        Softedge->addWidget(Draw, A, 0);
        Softedge->addWidget(MouseUpDownEdit_Softedge_CorrectionMask[size_t(A)], A, 1);
        Softedge->addWidget(MouseUpDownEdit_SoftedgeManualCorrection[size_t(A)], A, 2);
        Softedge->addWidget(Mask, A, 3);
        Softedge->addWidget(MaskEdit, A, 4);
    }
    return Softedge;
}

// Warp and mask warps.
QLayout* TFrame_Multihead_HeadPreset_Editor::BuildWarpColumn(QWidget* G) {
    auto* Warp = new QGridLayout;
    Warp->setSpacing(2);
    CheckBox_Warp_Enable = new QCheckBox(QStringLiteral("Enable warp"), G);
    CheckBox_Warp_Enable->setObjectName(QStringLiteral("CheckBox_Warp_Enable"));
    CheckBox_Warp_Enable->setToolTip(QStringLiteral("Enable warp for this head"));
    ComboBox_Warp_Name = new TMultiheadComboBox(G);
    ComboBox_Warp_Name->setObjectName(QStringLiteral("ComboBox_Warp_Name"));
    ComboBox_Warp_Name->setEditable(true);
    ComboBox_Warp_Name->setMaxVisibleItems(24);
    ComboBox_Warp_Name->setToolTip(QStringLiteral("Select Warp for this head"));
    ComboBox_Warp_Name->setMinimumWidth(110);
    Button_Warp_Edit = new QPushButton(QStringLiteral("Edit"), G);
    Button_Warp_Edit->setObjectName(QStringLiteral("Button_Warp_Edit"));
    Button_Warp_Edit->setFixedWidth(40);
    Warp->addWidget(CheckBox_Warp_Enable, 0, 0);
    Warp->addWidget(ComboBox_Warp_Name, 0, 1);
    Warp->addWidget(Button_Warp_Edit, 0, 2);
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        const QString Side = QString::fromLatin1(cHeadSideNames[A]);
        auto*& Box = CheckBox_SoftedgeMaskWarp[size_t(A)];
        Box = new QCheckBox(G);
        Box->setObjectName(QStringLiteral("CheckBox_SoftedgeMaskWarp_") + Side);
        Box->setToolTip(QStringLiteral("Enable softedge mask warping (Warp and Softedge must be enabled)"));
        auto*& Name = ComboBox_SoftedgeMaskWarp[size_t(A)];
        Name = new TMultiheadComboBox(G);
        Name->setObjectName(QStringLiteral("ComboBox_SoftedgeMaskWarp_") + Side);
        Name->setEditable(true);
        Name->setMaxVisibleItems(24);
        Name->setEditText(QStringLiteral("Default"));
        Name->setToolTip(QStringLiteral("Softedge mask warping for ") + Side.toLower());
        Name->setMinimumWidth(110);
        auto*& Button = Button_SoftedgeMaskWarping_Edit[size_t(A)];
        Button = new QPushButton(QStringLiteral("Edit"), G);
        Button->setObjectName(QStringLiteral("Button_SoftedgeMaskWarping_") + Side + QStringLiteral("_Edit"));
        Button->setFixedWidth(40);
        Warp->addWidget(Box, A, 0, Qt::AlignRight);
        Warp->addWidget(Name, A, 1);
        Warp->addWidget(Button, A, 2);
    }
    return Warp;
}

// View plane position, zoom and viewing angle; camera position and
// direction.
QLayout* TFrame_Multihead_HeadPreset_Editor::BuildOffsetColumn(QWidget* G) {
    auto* Offsets = new QGridLayout;
    Offsets->setSpacing(2);
    Panel_Offset_ViewPlanePosition = new QWidget(G);
    Panel_Offset_ViewPlanePosition->setObjectName(QStringLiteral("Panel_Offset_ViewPlanePosition"));
    Panel_Offset_ViewPlanePosition->setToolTip(QStringLiteral("Viewplane position"));
    auto* Position = new QVBoxLayout(Panel_Offset_ViewPlanePosition);
    Position->setContentsMargins(0, 0, 0, 0);
    Position->addWidget(new QLabel(QStringLiteral(" Position "), Panel_Offset_ViewPlanePosition));
    MouseUpDownEdit_Offset_ViewPlanePosition_X =
        headEdit(Panel_Offset_ViewPlanePosition, QStringLiteral("MouseUpDownEdit_Offset_ViewPlanePosition_X"));
    MouseUpDownEdit_Offset_ViewPlanePosition_Y =
        headEdit(Panel_Offset_ViewPlanePosition, QStringLiteral("MouseUpDownEdit_Offset_ViewPlanePosition_Y"));
    Position->addWidget(MouseUpDownEdit_Offset_ViewPlanePosition_X);
    Position->addWidget(MouseUpDownEdit_Offset_ViewPlanePosition_Y);
    Panel_Offset_ViewPlaneZoom = new QWidget(G);
    Panel_Offset_ViewPlaneZoom->setObjectName(QStringLiteral("Panel_Offset_ViewPlaneZoom"));
    auto* Zoom = new QVBoxLayout(Panel_Offset_ViewPlaneZoom);
    Zoom->setContentsMargins(0, 0, 0, 0);
    Zoom->addWidget(new QLabel(QStringLiteral(" Zoom "), Panel_Offset_ViewPlaneZoom));
    const QString ZoomHint = QStringLiteral("Viewplane zoomfactor (X = width, Y = height)");
    MouseUpDownEdit_Offset_ViewZoom_X =
        headEdit(Panel_Offset_ViewPlaneZoom, QStringLiteral("MouseUpDownEdit_Offset_ViewZoom_X"), ZoomHint);
    MouseUpDownEdit_Offset_ViewZoom_Y =
        headEdit(Panel_Offset_ViewPlaneZoom, QStringLiteral("MouseUpDownEdit_Offset_ViewZoom_Y"), ZoomHint);
    Zoom->addWidget(MouseUpDownEdit_Offset_ViewZoom_X);
    Zoom->addWidget(MouseUpDownEdit_Offset_ViewZoom_Y);
    MouseUpDownEdit_ViewingAngleOffset = headEdit(G, QStringLiteral("MouseUpDownEdit_ViewingAngleOffset"),
                                                  QStringLiteral("Camera viewing angle offset"));
    Offsets->addWidget(Panel_Offset_ViewPlanePosition, 0, 0, 3, 1);
    Offsets->addWidget(Panel_Offset_ViewPlaneZoom, 0, 1, 3, 1);
    Offsets->addWidget(new QLabel(QStringLiteral(" Cam. pos. "), G), 0, 2);
    Offsets->addWidget(new QLabel(QStringLiteral(" Cam. dir. "), G), 0, 3);
    const char* const Axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        MouseUpDownEdit_Offset_CamPosition[size_t(i)] =
            headEdit(G, QStringLiteral("MouseUpDownEdit_Offset_CamPosition_") + QLatin1String(Axes[i]),
                     QStringLiteral("3D Camera position"));
        MouseUpDownEdit_Offset_CamDirection[size_t(i)] =
            headEdit(G, QStringLiteral("MouseUpDownEdit_Offset_CamDirection_") + QLatin1String(Axes[i]),
                     QStringLiteral("3D camera direction"));
        Offsets->addWidget(MouseUpDownEdit_Offset_CamPosition[size_t(i)], 1 + i, 2);
        Offsets->addWidget(MouseUpDownEdit_Offset_CamDirection[size_t(i)], 1 + i, 3);
    }
    Offsets->addWidget(MouseUpDownEdit_ViewingAngleOffset, 4, 1);
    return Offsets;
}

// Colour management.
QLayout* TFrame_Multihead_HeadPreset_Editor::BuildColorColumn(QWidget* G) {
    auto* Colors = new QGridLayout;
    Colors->setSpacing(2);
    ComboBox_ColorManagement_Mode = new QComboBox(G);
    ComboBox_ColorManagement_Mode->setObjectName(QStringLiteral("ComboBox_ColorManagement_Mode"));
    ComboBox_ColorManagement_Mode->setToolTip(QStringLiteral("Operation mode"));
    const char* const ColumnCaptions[6] = {"Brightness", "Contrast", "C.Knee",
                                           "Invertion",  "Gamma",    "Mode / Correction"};
    const char* const RowCaptions[4] = {"Global:", "Red:", "Green:", "Blue:"};
    for (int c = 0; c < 6; ++c) Colors->addWidget(new QLabel(QString::fromLatin1(ColumnCaptions[c]), G), 0, 1 + c);
    for (int r = 0; r < 4; ++r) Colors->addWidget(new QLabel(QString::fromLatin1(RowCaptions[r]), G), 1 + r, 0);
    for (int i = 0; i < 23; ++i) {
        auto* Edit = headEdit(
            G, QStringLiteral("MouseUpDownEdit_ColorManagement_") + QString::fromLatin1(cHeadColorFields[i].EditName),
            QStringLiteral("(Double-click to reset to default-value)"));
        MouseUpDownEdit_ColorManagement[size_t(i)] = Edit;
        if (i < 20) {
            // The first 20 edits fill the grid column by column, moved by one for the captions:
            // index 6, Contrast_G, lands in row 1 + 6 % 4 = 3 and column 1 + 6 / 4 = 2, under
            // Contrast and beside Green.
            Colors->addWidget(Edit, 1 + i % 4, 1 + i / 4);
        } else {
            auto* Row = new QHBoxLayout;
            const char* const Labels[3] = {"GB", "GR", "RB"};
            Row->addWidget(new QLabel(QString::fromLatin1(Labels[i - 20]), G));
            Row->addWidget(Edit);
            Colors->addLayout(Row, 2 + (i - 20), 6);
        }
    }
    Colors->addWidget(ComboBox_ColorManagement_Mode, 1, 6);
    return Colors;
}

// The numeric edits and their values.
void TFrame_Multihead_HeadPreset_Editor::BindNumericEdits() {
    const auto Add = [this](TMouseUpDownEdit* Edit, std::function<float&(THeadRecord&)> Field, bool ResetToZero,
                            int ManualArea = 0, int ColorIndex = -1) {
        // The braces fill TNumericEdit by position, and its member order differs from the
        // parameter order of this helper. A member inserted in the struct has to be inserted here
        // at the same place.
        FNumericEdits.push_back({Edit, std::move(Field), ManualArea, ColorIndex, ResetToZero});
    };
    Add(
        MouseUpDownEdit_Offset_ViewPlanePosition_X,
        [](THeadRecord& H) -> float& { return H.Offset_ViewPlanePosition.x; }, true);
    Add(
        MouseUpDownEdit_Offset_ViewPlanePosition_Y,
        [](THeadRecord& H) -> float& { return H.Offset_ViewPlanePosition.y; }, true);
    Add(
        MouseUpDownEdit_Offset_ViewZoom_X, [](THeadRecord& H) -> float& { return H.Offset_ViewZoom.x; }, true);
    Add(
        MouseUpDownEdit_Offset_ViewZoom_Y, [](THeadRecord& H) -> float& { return H.Offset_ViewZoom.y; }, true);
    Add(
        MouseUpDownEdit_Offset_CamDirection[0], [](THeadRecord& H) -> float& { return H.Offset_CamDirection.x; }, true);
    Add(
        MouseUpDownEdit_Offset_CamDirection[1], [](THeadRecord& H) -> float& { return H.Offset_CamDirection.y; }, true);
    Add(
        MouseUpDownEdit_Offset_CamDirection[2], [](THeadRecord& H) -> float& { return H.Offset_CamDirection.z; }, true);
    Add(
        MouseUpDownEdit_Offset_CamPosition[0], [](THeadRecord& H) -> float& { return H.Offset_CamPosition.x; }, true);
    Add(
        MouseUpDownEdit_Offset_CamPosition[1], [](THeadRecord& H) -> float& { return H.Offset_CamPosition.y; }, true);
    Add(
        MouseUpDownEdit_Offset_CamPosition[2], [](THeadRecord& H) -> float& { return H.Offset_CamPosition.z; }, true);
    Add(
        MouseUpDownEdit_ViewingAngleOffset, [](THeadRecord& H) -> float& { return H.Offset_CamViewingAngle; }, true);
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        Add(
            MouseUpDownEdit_Softedge_CorrectionMask[size_t(A)],
            [A](THeadRecord& H) -> float& { return H.SoftedgeCorrection[size_t(A)]; }, true);
        Add(
            MouseUpDownEdit_SoftedgeManualCorrection[size_t(A)],
            [A](THeadRecord& H) -> float& { return H.SoftedgeManualOffset[size_t(A)]; }, false, A);
    }
    // Each getter captures its index by value. Colour values leave ResetToZero false, because a
    // double-click restores them from DefaultColormanagementShaderStatus.
    for (int i = 0; i < 23; ++i)
        Add(
            MouseUpDownEdit_ColorManagement[size_t(i)],
            [i](THeadRecord& H) -> float& { return headColorValue(H.ColorManagement, i); }, false, 0, i);
    for (const TNumericEdit& N : FNumericEdits) {
        TMouseUpDownEdit* Edit = N.Edit;
        // OnChange can run for text set by code as well as for the user's typing;
        // NumericEditChange tells the two apart. The lambda keeps the control's pointer rather
        // than a reference to N, so it does not depend on where the vector stores its entries.
        Edit->OnChange = [this, Edit](QObject*) { NumericEditChange(Edit); };
        Edit->installEventFilter(this);
    }
}

// The other handlers.
void TFrame_Multihead_HeadPreset_Editor::ConnectHandlers() {
    Edit_HeadNameDescription->installEventFilter(this);
    scColorButton_HeadDescritptionColor->OnChangeColor = [this](QObject*) { HeadColorChange(); };
    // QComboBox::activated is emitted for a user's choice and not for setCurrentIndex, so Fill can
    // set the index without coming back here. The index is cast straight to the enum, which
    // requires the items to stand in enum order; Fill adds them that way. A negative index means
    // no item and is ignored.
    connect(ComboBox_ViewportAdjustment, &QComboBox::activated, this, [this](int Index) {
        THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
        if (g_HeadFrameFilling || !H || Index < 0) return;
        H->ViewportAdjustment = TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment(Index);
        Apply(ComboBox_ViewportAdjustment);
    });
    connect(ComboBox_EyeType, &QComboBox::activated, this, [this](int Index) {
        THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
        if (g_HeadFrameFilling || !H || Index < 0) return;
        H->EyeType = TQMX_Renderer_HeadEyeType(Index);
        Apply(ComboBox_EyeType);
    });
    connect(ComboBox_ColorManagement_Mode, &QComboBox::activated, this, [this](int Index) {
        THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
        if (g_HeadFrameFilling || !H || Index < 0) return;
        // The index is stored as the mode, so the order of the texts added in
        // UpdateColorManagementControls has to follow the enum.
        H->ColorManagement.CalculationMode = TQMX_ColormanagementCalculationMode(Index);
        Apply(ComboBox_ColorManagement_Mode);
    });
    connect(SpinEdit_Softedge_CorrectionCenter, &QSpinBox::valueChanged, this, [this](int Value) {
        THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
        // QSpinBox also emits valueChanged for setValue, so both the filling flag and the focus
        // are checked before the value counts as the user's. Otherwise the rounded number that
        // Fill displays would be written back over the stored float.
        if (g_HeadFrameFilling || !H || !SpinEdit_Softedge_CorrectionCenter->hasFocus()) return;
        H->SoftedgeCorrection[vsaCenter] = float(Value);
        Apply(SpinEdit_Softedge_CorrectionCenter);
    });
    for (int A = vsaCenter; A <= vsaBottom; ++A) {
        QCheckBox* Box = CheckBox_Softedge_DrawMask[size_t(A)];
        connect(Box, &QCheckBox::toggled, this, [this, Box, A](bool Tick) {
            THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
            if (g_HeadFrameFilling || !H) return;
            // Only a focused box counts as the user's click and is stored; the enabled states
            // follow the tick in either case. Their refresh comes after Apply, so it works on the
            // ticks that Apply has refilled from the record.
            if (Box->hasFocus()) {
                H->Resulting_SoftedgeArea[size_t(A)] = Tick;
                Apply(Box);
            }
            UpdateComponentsEnabledState();
        });
    }
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        QCheckBox* Box = CheckBox_SoftedgeMaskWarp[size_t(A)];
        connect(Box, &QCheckBox::toggled, this, [this, Box, A](bool Tick) {
            THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
            if (g_HeadFrameFilling || !H || !Box->hasFocus()) return;
            H->SoftedgeMaskWarpEnabled[size_t(A)] = Tick;
            UpdateComponentsEnabledState();
            Apply(Box);
        });
        TMultiheadComboBox* Mask = ComboBox_SoftedgeMask[size_t(A)];
        Mask->OnDropDown = [Mask] {
            auto* Masks = CallOr(MultiheadServices().RendererSoftedgeMaskManager,
                                 static_cast<TQMX_SoftedgeMaskConfiguration_Manager*>(nullptr));
            if (!Masks) return;
            // The list is rebuilt at each drop-down, so it offers the masks the manager knows at
            // that moment. clear and addItems replace the edit text, so the current name is saved
            // first and put back afterwards; otherwise opening the list would change the shown
            // name.
            QStringList Names;
            Masks->AddAvailableSoftedgeMasksToStrings(&Names, true, true);
            const QString Text = Mask->currentText();
            Mask->clear();
            Mask->addItems(Names);
            Mask->setEditText(Text);
        };
        // Runs both on leaving the box and on picking an item, and stores the name together with
        // the configuration found for it, so that the two agree in the record. Without a mask
        // manager the pointer becomes null and only the name is kept. There is no comparison with
        // the old name, so leaving the box applies even an unchanged one.
        const auto MaskChanged = [this, Mask, A] {
            THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
            if (g_HeadFrameFilling || !H) return;
            auto* Masks = CallOr(MultiheadServices().RendererSoftedgeMaskManager,
                                 static_cast<TQMX_SoftedgeMaskConfiguration_Manager*>(nullptr));
            H->SoftedgeMaskName[size_t(A)] = Mask->currentText();
            H->SoftedgeMaskActuallyAssignedConfiguration[size_t(A)] =
                Masks ? Masks->GetSoftedgeMaskByName(Mask->currentText()) : nullptr;
            Apply(Mask);
        };
        Mask->OnExit = MaskChanged;
        connect(Mask, &QComboBox::activated, this, MaskChanged);
    }
    // One loop serves the head warp and the four mask warps. HeadWarp is worked out while
    // connecting and decides later which list of names is offered and which record field is
    // written.
    for (TMultiheadComboBox* Box :
         {ComboBox_Warp_Name, ComboBox_SoftedgeMaskWarp[vsaLeft], ComboBox_SoftedgeMaskWarp[vsaRight],
          ComboBox_SoftedgeMaskWarp[vsaTop], ComboBox_SoftedgeMaskWarp[vsaBottom]}) {
        const bool HeadWarp = Box == ComboBox_Warp_Name;
        Box->OnDropDown = [Box, HeadWarp] {
            auto* Warps =
                CallOr(MultiheadServices().RendererWarpManager, static_cast<TQMX_WarpConfiguration_Manager*>(nullptr));
            if (!Warps) return;
            QStringList Names;
            if (HeadWarp)
                Warps->AddAvailableWarpsToStrings(&Names, true, true);
            else
                Warps->AddAvailableSoftedgeWarpsToStrings(&Names, true, true);
            const QString Text = Box->currentText();
            Box->clear();
            Box->addItems(Names);
            Box->setEditText(Text);
        };
        const auto NameChanged = [this, Box, HeadWarp] {
            THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
            if (g_HeadFrameFilling || !H) return;
            if (HeadWarp) {
                H->WarpName = Box->currentText();
            } else {
                for (int A = vsaLeft; A <= vsaBottom; ++A)
                    if (ComboBox_SoftedgeMaskWarp[size_t(A)] == Box)
                        H->SoftedgeMaskWarpName[size_t(A)] = Box->currentText();
            }
            Apply(Box);
        };
        Box->OnExit = NameChanged;
        connect(Box, &QComboBox::activated, this, NameChanged);
    }
    connect(CheckBox_Warp_Enable, &QCheckBox::toggled, this, [this](bool Tick) {
        THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
        if (g_HeadFrameFilling || !H || !CheckBox_Warp_Enable->hasFocus()) return;
        H->WarpEnabled = Tick;
        Apply(CheckBox_Warp_Enable);
        UpdateComponentsEnabledState();
    });
    for (QPushButton* Button : {Button_Warp_Edit, Button_SoftedgeMask_Edit[vsaLeft], Button_SoftedgeMask_Edit[vsaRight],
                                Button_SoftedgeMask_Edit[vsaTop], Button_SoftedgeMask_Edit[vsaBottom],
                                Button_SoftedgeMaskWarping_Edit[vsaLeft], Button_SoftedgeMaskWarping_Edit[vsaRight],
                                Button_SoftedgeMaskWarping_Edit[vsaTop], Button_SoftedgeMaskWarping_Edit[vsaBottom]})
        connect(Button, &QPushButton::clicked, this, [this, Button] { EditButtonClick(Button); });
}

// Defined here because TNumericEdit is complete only in this source, and destroying the entries of
// FNumericEdits needs the complete type.
TFrame_Multihead_HeadPreset_Editor::~TFrame_Multihead_HeadPreset_Editor() = default;

// FPresetVariable points to a variable that holds the preset pointer, not to a preset, and is read
// at each call. Its owner can swap the preset or set the pointer to null and the next call
// follows, but the variable itself has to outlive its assignment here.
TQMX_MultiAdapterPresentationConfiguration_Preset* TFrame_Multihead_HeadPreset_Editor::Preset() const {
    return FPresetVariable ? *FPresetVariable : nullptr;
}

// Gives null without a preset or with a negative index. Callers fetch the record for each
// operation instead of storing it, because the head array can change between two of them.
THeadRecord* TFrame_Multihead_HeadPreset_Editor::Assigned_SingleAdapterPresentationConfiguration() const {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    return P && FHeadIndex >= 0 ? P->GetAdapterConfig(FHeadIndex) : nullptr;
}

void TFrame_Multihead_HeadPreset_Editor::SetAssignedHead(
    PQMX_MultiAdapterPresentationConfiguration_Preset PresetVariable, int Index) {
    FPresetVariable = PresetVariable;
    FHeadIndex = Index;
    Fill();
}

// Left and right overlap along x, top and bottom along y, and without a preset the overlap counts
// as 0. The value belongs to the preset and not to a head, so the manual edits change only the
// head's own offset on top of it.
double TFrame_Multihead_HeadPreset_Editor::Overlap(int Area) const {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (!P) return 0;
    return Area == vsaLeft || Area == vsaRight ? P->FResulting_SoftedgeOverlapping.x
                                               : P->FResulting_SoftedgeOverlapping.y;
}

QString TFrame_Multihead_HeadPreset_Editor::ManualHint(int Area) const {
    const THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    return QStringLiteral("Softedge position (") + QString::fromLatin1(cHeadSideNames[Area]) +
           QStringLiteral(")\r\n  - Overlapping: ") + MultiheadEditorNumber(Overlap(Area), cHeadOffsetDecimals) +
           QStringLiteral("\r\n  - Manual offset: ") +
           MultiheadEditorNumber(H ? H->SoftedgeManualOffset[size_t(Area)] : 0, cHeadOffsetDecimals) +
           QStringLiteral("  (Double-click to reset)");
}

// Copies the record into the controls with the handlers muted. The previous flag is kept and
// restored instead of being set to false, since an inner fill would otherwise unmute an outer one
// halfway. The flag is one global for all frames of this class, so filling one frame also mutes
// the others.
void TFrame_Multihead_HeadPreset_Editor::Fill() {
    const bool WasFilling = g_HeadFrameFilling;
    g_HeadFrameFilling = true;
    // The guard runs on each return, including the one without a head, and also clears both change
    // flags. ApplyHeadChange calls Fill before OnChanged, so the flags are set during
    // Update_Preset but already false when OnChanged runs.
    const auto Done = qScopeGuard([this, WasFilling] {
        FChanged = false;
        FChangedDynamic = false;
        g_HeadFrameFilling = WasFilling;
    });
    // The lists are filled once and then recognised by their count. If the enum range grows, the 9
    // has to change too, or the list is rebuilt at each fill. Item positions must equal the enum
    // values, because index and enum are converted into each other by a cast.
    if (ComboBox_ViewportAdjustment->count() != 9) {
        ComboBox_ViewportAdjustment->clear();
        for (int i = vaCentered; i <= vaRightBottom; ++i)
            ComboBox_ViewportAdjustment->addItem(
                ViewportAdjustmentCaption(TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment(i)));
    }
    if (ComboBox_EyeType->count() != 3) {
        ComboBox_EyeType->clear();
        for (int i = etMonoEye; i <= etStereo3DRightEye; ++i)
            ComboBox_EyeType->addItem(HeadEyeTypeCaption(TQMX_Renderer_HeadEyeType(i)));
    }
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    setVisible(H != nullptr);
    if (!H) return;
    // Text in the focused edit is left alone, so a refill caused by another change does not
    // overwrite a description still being typed.
    if (!Edit_HeadNameDescription->hasFocus()) Edit_HeadNameDescription->setText(H->HeadDescription);
    scColorButton_HeadDescritptionColor->SetColorValue(H->HeadColor);
    QPalette Colors = Edit_HeadNameDescription->palette();
    // While the head shows its description, the edit takes the highlight colours. The reference
    // colours come from the frame's palette and not from the edit's own, which may still hold the
    // highlight of an earlier fill.
    Colors.setColor(QPalette::Base, palette().color(H->ShowHeadDescription ? QPalette::Highlight : QPalette::Base));
    Colors.setColor(QPalette::Text,
                    palette().color(H->ShowHeadDescription ? QPalette::HighlightedText : QPalette::Text));
    Edit_HeadNameDescription->setPalette(Colors);
    ComboBox_ViewportAdjustment->setCurrentIndex(int(H->ViewportAdjustment));
    ComboBox_EyeType->setCurrentIndex(int(H->EyeType));
    SpeedButton_BlackHead->setChecked(H->BlackHead);
    for (const TNumericEdit& N : FNumericEdits) {
        if (N.ColorIndex >= 0) continue;
        double Value = N.Field(*H);
        if (N.ManualArea > 0) {
            // The edit shows the resulting position: an overlap of 0.2 and an offset of -0.03 give
            // 0.17. The tooltip is rewritten with it because it lists both parts.
            Value = Overlap(N.ManualArea) + double(H->SoftedgeManualOffset[size_t(N.ManualArea)]);
            N.Edit->setToolTip(ManualHint(N.ManualArea));
        }
        N.Edit->SetText(MultiheadEditorNumber(Value, cHeadOffsetDecimals));
    }
    // The box holds whole numbers from -255 to 255, so the stored float is rounded for display
    // only: 12.6 shows as 13 while the record keeps 12.6.
    SpinEdit_Softedge_CorrectionCenter->setValue(int(std::nearbyint(H->SoftedgeCorrection[vsaCenter])));
    for (int A = vsaCenter; A <= vsaBottom; ++A)
        CheckBox_Softedge_DrawMask[size_t(A)]->setChecked(H->Resulting_SoftedgeArea[size_t(A)]);
    CheckBox_Warp_Enable->setChecked(H->WarpEnabled);
    // An empty name is replaced in the record itself, not just on screen: HeadID 2 gets Warp H2,
    // and its mask warps get Mask H2_Left and so on. EditButtonClick refuses an empty name, so
    // this gives it one to work with. The preset is not updated for it here and no change flag is
    // set.
    if (H->WarpName.isEmpty()) H->WarpName = QStringLiteral("Warp H") + QString::number(H->HeadID);
    ComboBox_Warp_Name->setEditText(H->WarpName);
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        ComboBox_SoftedgeMask[size_t(A)]->setEditText(H->SoftedgeMaskName[size_t(A)]);
        CheckBox_SoftedgeMaskWarp[size_t(A)]->setChecked(H->SoftedgeMaskWarpEnabled[size_t(A)]);
        if (H->SoftedgeMaskWarpName[size_t(A)].isEmpty())
            H->SoftedgeMaskWarpName[size_t(A)] = QStringLiteral("Mask H") + QString::number(H->HeadID) +
                                                 QLatin1Char('_') + QString::fromLatin1(cHeadSideNames[A]);
        ComboBox_SoftedgeMaskWarp[size_t(A)]->setEditText(H->SoftedgeMaskWarpName[size_t(A)]);
    }
    UpdateColorManagementControls();
}

void TFrame_Multihead_HeadPreset_Editor::UpdateColorManagementControls() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (!H) return;
    const bool WasFilling = g_HeadFrameFilling;
    // The edit that has the focus takes its new text as a user's change.
    if (ComboBox_ColorManagement_Mode->count() == 0)
        ComboBox_ColorManagement_Mode->addItems({QStringLiteral("OFF"), QStringLiteral("Global only"),
                                                 QStringLiteral("Local only"), QStringLiteral("Mixed (def.)")});
    ComboBox_ColorManagement_Mode->setCurrentIndex(int(H->ColorManagement.CalculationMode));
    for (int i = 0; i < 23; ++i) {
        TMouseUpDownEdit* Edit = MouseUpDownEdit_ColorManagement[size_t(i)];
        // Called from Fill, WasFilling is true and each edit stays muted. Called from a
        // double-click it is false, so just the focused edit is let through: its SetText leads to
        // NumericEditChange, which stores the text and calls Apply, while the others only show
        // their values. The flag is worked out anew for each edit because it depends on that
        // edit's focus.
        g_HeadFrameFilling = WasFilling || !Edit->hasFocus();
        Edit->SetText(MultiheadEditorNumber(headColorValue(H->ColorManagement, i), cHeadColorDecimals));
    }
    g_HeadFrameFilling = WasFilling;
}

// Derives which controls can be used from the preset's mode, the automatic mask setting and the
// ticks. The ticks are read from the check boxes and not from the record, so the boxes have to be
// current. Fill does not call this, and the toggled handlers return while it runs, so a refill
// alone leaves the enabled states as they were.
void TFrame_Multihead_HeadPreset_Editor::UpdateComponentsEnabledState() {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (!P) return;
    // In these two modes the view plane's position and zoom are locked. Disabling a panel disables
    // the edits inside it as well; the palette change gives the captions a matching colour.
    const bool Auto = P->FMode == pmLeftToRight || P->FMode == pmRightToLeft;
    for (QWidget* Panel : {Panel_Offset_ViewPlanePosition, Panel_Offset_ViewPlaneZoom}) {
        Panel->setEnabled(!Auto);
        QPalette Colors = Panel->palette();
        Colors.setColor(QPalette::WindowText, palette().color(Auto ? QPalette::PlaceholderText : QPalette::WindowText));
        Panel->setPalette(Colors);
    }
    for (QCheckBox* Box : CheckBox_Softedge_DrawMask) Box->setEnabled(!P->FAutomatic_SoftedgeMaskCalculation);
    SpinEdit_Softedge_CorrectionCenter->setEnabled(CheckBox_Softedge_DrawMask[vsaCenter]->isChecked() &&
                                                   !CheckBox_Warp_Enable->isChecked());
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        const bool D = CheckBox_Softedge_DrawMask[size_t(A)]->isChecked();
        for (QWidget* W : {static_cast<QWidget*>(MouseUpDownEdit_SoftedgeManualCorrection[size_t(A)]),
                           static_cast<QWidget*>(MouseUpDownEdit_Softedge_CorrectionMask[size_t(A)]),
                           static_cast<QWidget*>(ComboBox_SoftedgeMask[size_t(A)]),
                           static_cast<QWidget*>(Button_SoftedgeMask_Edit[size_t(A)]),
                           static_cast<QWidget*>(CheckBox_SoftedgeMaskWarp[size_t(A)])})
            W->setEnabled(D);
        // Read after the loop above has set it. The warp name can be chosen as soon as the side is
        // drawn, while the warp editor also needs the tick, matching the test in EditButtonClick.
        QCheckBox* MW = CheckBox_SoftedgeMaskWarp[size_t(A)];
        ComboBox_SoftedgeMaskWarp[size_t(A)]->setEnabled(MW->isEnabled());
        Button_SoftedgeMaskWarping_Edit[size_t(A)]->setEnabled(MW->isEnabled() && MW->isChecked());
    }
    Button_Warp_Edit->setEnabled(CheckBox_Warp_Enable->isEnabled() && CheckBox_Warp_Enable->isChecked());
}

// Pushes a changed record through the preset and back to the controls. A std::exception from
// Update_Preset is logged and does not stop the sequence, so the controls still show what the
// record holds and OnChanged is still called. Fill comes after the update, so that values altered
// by it are shown too. Sender is the control concerned, or null after a double-click reset and
// after a right-click on the black-out button.
void TFrame_Multihead_HeadPreset_Editor::ApplyHeadChange(QObject* Sender) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (!P) return;
    try {
        P->Update_Preset();
    } catch (const std::exception& E) {
        MultiheadEditorLog(QStringLiteral("TFrame_Multihead_HeadPreset_Editor exception: ") +
                           QString::fromUtf8(E.what()));
    }
    Fill();
    if (OnChanged) OnChanged(Sender);
}

// Marks a change of the head's stored values. Switching only the display of the description sets
// FChangedDynamic instead and calls ApplyHeadChange directly.
void TFrame_Multihead_HeadPreset_Editor::Apply(QObject* Sender) {
    FChanged = true;
    ApplyHeadChange(Sender);
}

void TFrame_Multihead_HeadPreset_Editor::NumericEditChange(TMouseUpDownEdit* Edit) {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    // Text that Fill or other code puts into an unfocused edit is not a user's entry. Without this
    // test a refill would parse the displayed text back into the record, and a value with more
    // digits than the five decimals shown would lose them.
    if (g_HeadFrameFilling || !H || !Edit->hasFocus()) return;
    for (const TNumericEdit& N : FNumericEdits) {
        if (N.Edit != Edit) continue;
        double Value = 0;
        // Text that is no number leaves the value.
        if (!MultiheadEditorParse(Edit, Value)) return;
        // The edit shows the position, the record holds the offset: typing 0.25 with an overlap of
        // 0.2 stores 0.05.
        if (N.ManualArea > 0)
            H->SoftedgeManualOffset[size_t(N.ManualArea)] = float(Value - Overlap(N.ManualArea));
        else
            N.Field(*H) = float(Value);
        Apply(Edit);
        return;
    }
}

// Resets the value of a focused, enabled edit in one of three ways: a colour value goes back to
// its default, a manual position loses its offset, and an edit marked ResetToZero gets 0. The
// event filter does not consume the event, so the edit still receives the double-click itself.
void TFrame_Multihead_HeadPreset_Editor::NumericEditDblClick(TMouseUpDownEdit* Edit) {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (g_HeadFrameFilling || !H || !Edit->isEnabled() || !Edit->hasFocus()) return;
    for (const TNumericEdit& N : FNumericEdits) {
        if (N.Edit != Edit) continue;
        if (N.ColorIndex >= 0) {
            // The copy keeps the shared defaults out of reach of the non-const reference that
            // headColorValue returns.
            TQMX_ColormanagementShaderStatus Defaults = DefaultColormanagementShaderStatus;
            headColorValue(H->ColorManagement, N.ColorIndex) = headColorValue(Defaults, N.ColorIndex);
            // The focused edit's new text is stored and applied by its
            // change handler.
            UpdateColorManagementControls();
        } else if (N.ManualArea > 0) {
            // Only the offset is cleared, so the edit then shows the overlap, for example 0.2,
            // rather than 0.
            H->SoftedgeManualOffset[size_t(N.ManualArea)] = 0;
            Apply(nullptr);
        } else if (N.ResetToZero) {
            // The record is not written here: the zero reaches it through the edit's change
            // handler, which accepts the text because the edit has the focus.
            Edit->SetText(MultiheadEditorNumber(0, cHeadOffsetDecimals));
            Apply(nullptr);
        }
        return;
    }
}

// Sees the events of the black-out button, the description edit and the numeric edits before they
// do. Only the button's mouse presses and releases are consumed; focus, key and double-click
// events of the edits are passed on, so the edits keep their normal behaviour.
bool TFrame_Multihead_HeadPreset_Editor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SpeedButton_BlackHead) {
        // Qt reports the second press of a quick double-click as MouseButtonDblClick. Treating it
        // like a press records the button again, so two quick clicks toggle twice. A press of
        // another button sets both flags to false, and its release then changes nothing.
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick) {
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            lButtonDown = Mouse->button() == Qt::LeftButton;
            rButtonDown = Mouse->button() == Qt::RightButton;
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            BlackHeadMouseUp();
            return true;
        }
    } else if (Watched == Edit_HeadNameDescription) {
        if (Event->type() == QEvent::FocusIn) DescriptionEnter();
        if (Event->type() == QEvent::FocusOut) DescriptionExit();
        if (Event->type() == QEvent::KeyPress) {
            const int Key = static_cast<QKeyEvent*>(Event)->key();
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) DescriptionKeyEnter();
        }
    } else if (Event->type() == QEvent::MouseButtonDblClick) {
        if (auto* Edit = qobject_cast<TMouseUpDownEdit*>(Watched)) NumericEditDblClick(Edit);
    }
    return QWidget::eventFilter(Watched, Event);
}

// Acts on the button remembered at the press. Both flags are copied and cleared before the head is
// checked, so a press does not linger when no head is assigned.
void TFrame_Multihead_HeadPreset_Editor::BlackHeadMouseUp() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    const bool Left = lButtonDown, Right = rButtonDown;
    lButtonDown = rButtonDown = false;
    if (!H || !P) return;
    if (Left) {
        H->BlackHead = !H->BlackHead;
        SpeedButton_BlackHead->setChecked(H->BlackHead);
        Apply(SpeedButton_BlackHead);
    } else if (Right) {
        H->BlackHead = !H->BlackHead;
        SpeedButton_BlackHead->setChecked(H->BlackHead);
        // A right-click flips this head and gives the others the opposite state. With all heads
        // lit, the first one blackens this head and leaves the others lit; the next one lights
        // this head and blackens the others. Heads are told apart by HeadID and not by index, so a
        // null record is skipped and one with the same HeadID keeps its state.
        const bool Others = !H->BlackHead;
        const int Own = H->HeadID;
        for (int i = 0; i < P->GetAdaptersCount(); ++i)
            if (THeadRecord* Other = P->GetAdapterConfig(i); Other && Other->HeadID != Own) Other->BlackHead = Others;
        Apply(nullptr);
    }
}

// Focus in the edit switches on the display of the text, and DescriptionExit switches it off. The
// early return when it is already on keeps a repeated focus-in from applying again. The text
// itself does not change, so FChangedDynamic is set and not FChanged.
void TFrame_Multihead_HeadPreset_Editor::DescriptionEnter() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (g_HeadFrameFilling || !H || H->ShowHeadDescription) return;
    H->ShowHeadDescription = true;
    FChangedDynamic = true;
    ApplyHeadChange(Edit_HeadNameDescription);
}

void TFrame_Multihead_HeadPreset_Editor::DescriptionExit() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (g_HeadFrameFilling || !H) return;
    if (H->ShowHeadDescription) {
        H->ShowHeadDescription = false;
        FChangedDynamic = true;
    }
    // The text is read and stored before ApplyHeadChange, because Fill writes the record's
    // description into the edit once the focus is gone. The end of the display and a new text
    // share one update, and if neither changed there is none.
    const QString Text = Edit_HeadNameDescription->text();
    if (!SameTextNoCase(Text, H->HeadDescription)) {
        H->HeadDescription = Text;
        Edit_HeadNameDescription->setToolTip(cHeadDescriptionHint + QStringLiteral("\r\n\r\n") + Text);
        FChanged = true;
    }
    if (FChanged || FChangedDynamic) ApplyHeadChange(Edit_HeadNameDescription);
}

void TFrame_Multihead_HeadPreset_Editor::DescriptionKeyEnter() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (g_HeadFrameFilling || !H) return;
    const QString Text = Edit_HeadNameDescription->text();
    if (SameTextNoCase(Text, H->HeadDescription)) return;
    H->HeadDescription = Text;
    Apply(Edit_HeadNameDescription);
}

void TFrame_Multihead_HeadPreset_Editor::HeadColorChange() {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (g_HeadFrameFilling || !H) return;
    const TColor Value = scColorButton_HeadDescritptionColor->ColorValue();
    // An unchanged colour ends here, so neither the preset nor the main window's editor is
    // refreshed for it.
    if (Value == H->HeadColor) return;
    H->HeadColor = Value;
    Apply(scColorButton_HeadDescritptionColor);
    CallIfSet(MainWindowServices().InvalidateEditor);
}

// Opens the editor that belongs to the button and stores the resulting name. For each kind the
// name must not be empty and the manager must exist; both warp kinds also need their tick. H is
// not used after Execute: the record is looked up again through HeadNow, and if the head is gone
// the result is dropped.
void TFrame_Multihead_HeadPreset_Editor::EditButtonClick(QPushButton* Button) {
    THeadRecord* H = Assigned_SingleAdapterPresentationConfiguration();
    if (!H || !Button->hasFocus()) return;
    auto* Warps =
        CallOr(MultiheadServices().RendererWarpManager, static_cast<TQMX_WarpConfiguration_Manager*>(nullptr));
    auto* Masks = CallOr(MultiheadServices().RendererSoftedgeMaskManager,
                         static_cast<TQMX_SoftedgeMaskConfiguration_Manager*>(nullptr));
    // Copied so that the result goes to the head the click was for, even if the frame is given
    // another head while the editor is open.
    const int HeadIndex = FHeadIndex;
    // The head again after an editor ran (the head array may have changed).
    const auto HeadNow = [this, HeadIndex] {
        TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
        return P ? P->GetAdapterConfig(HeadIndex) : nullptr;
    };
    if (Button == Button_Warp_Edit) {
        DestComboBox = ComboBox_Warp_Name;
        if (!H->WarpEnabled || H->WarpName.isEmpty() || !Warps) return;
        // The member holds the name across the editor run: what it contains when Execute returns
        // true is written to the record and the combo box. If Execute returns false, the record
        // keeps its name.
        DestWarpName = H->WarpName;
        // --- Edit: the warp editor ---
        if (TQMX_WarpConfiguration* Warp = Warps->GetWarpForEditing(DestWarpName);
            Warp && WarpEditorDialog().Execute(Warp, DestWarpName, H, HeadIndex, weemZuzezuvoWarp))
            if (THeadRecord* Now = HeadNow()) {
                Now->WarpName = DestWarpName;
                ComboBox_Warp_Name->setEditText(DestWarpName);
                Apply(Button);
            }
        return;
    }
    for (int A = vsaLeft; A <= vsaBottom; ++A) {
        if (Button == Button_SoftedgeMask_Edit[size_t(A)]) {
            DestComboBox = ComboBox_SoftedgeMask[size_t(A)];
            DestSoftedgeArea = A;
            if (H->SoftedgeMaskName[size_t(A)].isEmpty() || !Masks) return;
            DestSoftedgeMaskName = H->SoftedgeMaskName[size_t(A)];
            // --- Edit: the soft-edge mask editor ---
            if (TQMX_SoftedgeMaskConfiguration* Mask = Masks->GetSoftedgeMaskForEditing(DestSoftedgeMaskName);
                Mask && SoftedgeMaskEditorDialog().Execute(Mask, DestSoftedgeMaskName, H, HeadIndex,
                                                           TQMX_ViewportSoftedgeArea(A)))
                if (THeadRecord* Now = HeadNow()) {
                    Now->SoftedgeMaskName[size_t(A)] = DestSoftedgeMaskName;
                    DestComboBox->setEditText(DestSoftedgeMaskName);
                    Apply(Button);
                }
            return;
        }
        if (Button == Button_SoftedgeMaskWarping_Edit[size_t(A)]) {
            DestComboBox = ComboBox_SoftedgeMaskWarp[size_t(A)];
            DestSoftedgeArea = A;
            if (!H->SoftedgeMaskWarpEnabled[size_t(A)] || H->SoftedgeMaskWarpName[size_t(A)].isEmpty() || !Warps)
                return;
            // The editing mode below is counted from weemSoftedgeWarp_Left: for Top the offset is
            // 3 - 1 = 2. The four soft-edge modes therefore have to follow the order of the areas.
            DestSoftedgeMaskWarpName = H->SoftedgeMaskWarpName[size_t(A)];
            // The master warp is set before the mask warp is fetched: the head's own warp if it is
            // enabled, a fixed name otherwise. The guard that follows makes the second call on
            // each way out, also after a cancelled editor or an exception, so the setting does not
            // outlast this edit.
            Warps->SetTemporaryMasterWarpForCurrentlyEditedWarp(H->WarpEnabled ? H->WarpName
                                                                               : QStringLiteral("..BW.."));
            const auto Clear = qScopeGuard([Warps] { Warps->SetTemporaryMasterWarpForCurrentlyEditedWarp(QString()); });
            // --- Edit: the soft-edge warp editor ---
            if (TQMX_WarpConfiguration* Warp = Warps->GetSoftedgeWarpForEditing(DestSoftedgeMaskWarpName);
                Warp && WarpEditorDialog().Execute(Warp, DestSoftedgeMaskWarpName, H, HeadIndex,
                                                   TQMX_WarpEditorEditingMode(weemSoftedgeWarp_Left + A - vsaLeft)))
                if (THeadRecord* Now = HeadNow()) {
                    Now->SoftedgeMaskWarpName[size_t(A)] = DestSoftedgeMaskWarpName;
                    DestComboBox->setEditText(DestSoftedgeMaskWarpName);
                    Apply(Button);
                }
            return;
        }
    }
}

#include "moc_QMX_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.cpp"
