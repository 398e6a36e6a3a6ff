/*
 * Runs the modal editor for one soft-edge mask. Execute gives the frame the mask, the head, the
 * edited side and the caller's name variable, then shows the form until it is left. Preview and
 * frame point at the same configuration, so SetAssignedSoftedgeMaskConfiguration changes both
 * together. Handlers in the side panel change the mask, then call Paint, and mostly Fill, to bring
 * preview and controls back in line with it. SwitchTo moves a running session to another mask and
 * passes the new name to the caller and the head.
 */
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using TMaskEditorRenderingLock = TMultiheadEditorRenderingLock<TQMX_SoftedgeMaskConfiguration>;

}  // namespace

// ---- preview ----------------------------------------------------------------

TQMX_SoftedgeMaskEditor_Preview::TQMX_SoftedgeMaskEditor_Preview(QWidget* Parent)
    : TMultiheadConfigurationPreview(Parent, QStringLiteral("PaintBox_SoftedgeMask")) {
    const auto Info = [this](const QString& Caption, const QString& Name) {
        auto* L = new QLabel(Caption, this);
        L->setObjectName(Name);
        L->setAutoFillBackground(true);
        L->setFrameShape(QFrame::Box);
        L->setContentsMargins(4, 2, 4, 2);
        // The size is taken once frame and margins are set: no layout manages these labels, and
        // resizeEvent places them by their width and height.
        L->adjustSize();
        // The labels show where the sides are; the mouse goes to the preview.
        L->setAttribute(Qt::WA_TransparentForMouseEvents);
        return L;
    };
    Panel_Info_TransparentInnerSide =
        Info(QStringLiteral("Transparent / Inner side"), QStringLiteral("Panel_Info_TransparentInnerSide"));
    Panel_Info_OpaqueOuterSide =
        Info(QStringLiteral("Opaque / Outer side"), QStringLiteral("Panel_Info_OpaqueOuterSide"));
}

void TQMX_SoftedgeMaskEditor_Preview::RenderSurfaceShown() {
    // Native too, so that they stack above the renderer's native window;
    // the mouse on them still edits.
    for (QLabel* L : {Panel_Info_TransparentInnerSide, Panel_Info_OpaqueOuterSide}) {
        L->setAttribute(Qt::WA_NativeWindow);
        // Qt reports moves without a pressed button only for widgets that track the mouse.
        L->setMouseTracking(true);
        L->raise();
        ForwardMouseOf(L);
    }
}

void TQMX_SoftedgeMaskEditor_Preview::resizeEvent(QResizeEvent* Event) {
    TQMX_EditorPreviewWidget::resizeEvent(Event);
    // Keeps one pixel free at the border: in an 800 pixel wide preview a 150 pixel wide label
    // starts at 800 - 150 - 1 = 649. This label sits top right, the other one bottom left.
    Panel_Info_TransparentInnerSide->move(width() - Panel_Info_TransparentInnerSide->width() - 1, 1);
    Panel_Info_OpaqueOuterSide->move(1, height() - Panel_Info_OpaqueOuterSide->height() - 1);
}

void TQMX_SoftedgeMaskEditor_Preview::PaintOwnPreview(QPainter& P) {
    // Filled before the checks below, so that without a mask or without the lock the preview is
    // plain background.
    P.fillRect(rect(), QColor::fromRgb(cBackground));
    TQMX_SoftedgeMaskConfiguration* M = FConfiguration;
    if (!M) return;
    // The lock object stays in scope to the end of the function, because everything below walks
    // the mask's linked points.
    TMaskEditorRenderingLock Lock(M, 10000);
    if (!Lock.Granted()) return;
    // Has to come before the drawing, which reads the calculated points.
    M->CalculateSoftedgeMaskPoints();
    const TQMX_EditorViewMapping View = M->EditorViewMapping(width(), height());
    const TMultiheadPreviewPainter Draw(P, View);
    // The default screen rectangle.
    P.setPen(QPen(QColor(90, 90, 110), 1, Qt::DashLine));
    P.drawPolygon(Draw.UnitSquare());
    // The inner points' areas in the preview's pixels (factor space over
    // the whole preview), the selected one brighter.
    const float W = float(width()), H = float(height());
    // Walks the linked list of inner points; a mask without any has a null first point and draws
    // no areas.
    for (TQMX_SoftedgeMaskBezierPoint* A = M->FirstAdditionalPoint(); A; A = A->NextPoint) {
        // Maps factor 0 to pixel 1 and factor 1 to the width minus 1, so the outline stays visible
        // at the border. With a width of 802, the factors 0, 0.5 and 1 land on 1, 401 and 801.
        const qreal L = A->LeftAncor * (W - 2) + 1, R = A->RightAncor * (W - 2) + 1;
        const qreal T = A->TopAncor * (H - 2) + 1, B = A->BottomAncor * (H - 2) + 1;
        const QPointF S(A->SourcePosition.x * (W - 2) + 1, A->SourcePosition.y * (H - 2) + 1);
        P.setPen(QPen(TMultiheadPreviewPainter::Color(A == M->FSelectedPoint ? 0x808080FFu : 0x80404080u), 1));
        P.drawPolygon(QPolygonF{QPointF(L, T), QPointF(R, T), QPointF(R, B), QPointF(L, B)});
        // Eight spokes lead from the point's source position to the four corners of its area and
        // to the spots straight above, below, left and right of it on the edges.
        for (const QPointF& To : {QPointF(L, T), QPointF(R, T), QPointF(R, B), QPointF(L, B), QPointF(S.x(), T),
                                  QPointF(S.x(), B), QPointF(L, S.y()), QPointF(R, S.y())})
            P.drawLine(S, To);
    }
    // The curve in the line brightness.
    const float G = M->Editor_GridMaterial.r;
    // At line brightness 0 the curve is left out, while the handles below are still drawn.
    if (G > 0) {
        constexpr int cSteps = 256;
        // Samples the curve at 257 positions, both ends included: i = 0 gives 0, 128 gives 0.5 and
        // 256 gives exactly 1, so the line reaches the end point.
        QPolygonF Curve;
        Curve.reserve(cSteps + 1);
        for (int i = 0; i <= cSteps; ++i)
            Curve << Draw.Px(M->BezierLinePositionAt(float(i) / float(cSteps), M->StartPoint()));
        // Turns the brightness into a grey level: 0.5 gives 127.5, rounded to 128. The clamp keeps
        // values above 1 at 255, since QColor takes components from 0 to 255.
        const int V = std::clamp(int(std::lround(G * 255)), 0, 255);
        P.setPen(QPen(QColor(V, V, V), 1));
        P.drawPolyline(Curve);
    }
    // Bundles the mask's selected point and edited handle type, so that the ring and the inner
    // points are tinted by the same rule.
    const auto Tint = [M](const TQMX_SoftedgeMaskBezierPoint* Pt, TQMX_SoftedgeMaskPointSelectionType Type) {
        return TMultiheadPreviewPainter::Tint(Pt, Type, M->FSelectedPoint, M->FEditedPointType, cTintPlain);
    };
    const QColor VectorLine(128, 255, 128, 96);
    // Draws the points of the line beginning at the start point. The second callback picks the
    // handle picture: the start and end points have their own, the points between them use the
    // ring.
    Draw.Ring(M->StartPoint(), VectorLine, Tint, [](const TQMX_SoftedgeMaskBezierPoint* B) {
        return B->PointType == mptStart ? QStringLiteral("BM_ANFASSER_BOTTOMLEFT")
               : B->PointType == mptEnd ? QStringLiteral("BM_ANFASSER_TOPRIGHT")
                                        : TMultiheadPreviewPainter::cRing;
    });
    // Drawn last, so the inner points' handles lie on top of the curve and the line's handles.
    Draw.InnerPoints(M->FirstAdditionalPoint(), VectorLine, Tint, M->FSelectedPoint);
}

// ---- frame ------------------------------------------------------------------

TFrame_QMX_SoftedgeMaskEditor::TFrame_QMX_SoftedgeMaskEditor(QWidget* Parent)
    : TMultiheadEditorFrame(Parent, QStringLiteral("Frame_QMX_SoftedgeMaskEditor")) {
    auto* Layout = new QHBoxLayout(this);
    PaintBox_SoftedgeMask = new TQMX_SoftedgeMaskEditor_Preview(this);
    AttachPreview(PaintBox_SoftedgeMask, Layout);
    TMultiheadEditorColumn Col(this, Layout);

    // Both dialog members are still null here; this call has to set them, as LoadFrom and
    // SaveAsClick use them later.
    ComboBox_SoftedgeMaskName = NameGroup(Col, QStringLiteral("Mask"), QStringLiteral("ComboBox_SoftedgeMaskName"),
                                          QStringLiteral("Mask name:"), QStringLiteral("SoftedgeMask"),
                                          OpenDialog_SoftedgeMask, SaveDialog_SoftedgeMask);

    // Unpacked into ordinary variables because the Slider lambda below captures them, which C++17
    // does not permit for structured bindings. The main group further down needs the same for
    // ModeButton.
    const auto ViewGroupAndForm = Col.Group(QStringLiteral("Editor view"));
    QGroupBox* ViewGroup = ViewGroupAndForm.first;
    QFormLayout* ViewForm = ViewGroupAndForm.second;
    Col.ViewRows(ViewGroup, ViewForm, MouseUpDownEdit_View_Zoom, MouseUpDownEdit_View_XPos, MouseUpDownEdit_View_YPos,
                 CheckBox_Preview_EditorView);
    const auto Slider = [&](const QString& Name, const QString& Label) {
        QSlider* S = Col.Slider(ViewGroup, Name);
        ViewForm->addRow(Label, S);
        return S;
    };
    TrackBar_GridBrightness = Slider(QStringLiteral("TrackBar_GridBrightness"), QStringLiteral("Line brightness:"));
    TrackBar_ContentBrightness =
        Slider(QStringLiteral("TrackBar_ContentBrightness"), QStringLiteral("Content brightness:"));
    Button_EditorViewDefault =
        Col.Button(ViewGroup, QStringLiteral("Default"), QStringLiteral("Button_EditorViewDefault"),
                   QStringLiteral("Reset to default editor-view"));
    ViewForm->addRow(Button_EditorViewDefault);

    const auto MainGroupAndForm = Col.Group(QStringLiteral("Main settings"));
    QGroupBox* MainGroup = MainGroupAndForm.first;
    QFormLayout* MainForm = MainGroupAndForm.second;
    ComboBox_SoftedgeMaskType = new QComboBox(MainGroup);
    ComboBox_SoftedgeMaskType->setObjectName(QStringLiteral("ComboBox_SoftedgeMaskType"));
    MainForm->addRow(QStringLiteral("Mask type:"), ComboBox_SoftedgeMaskType);
    // Shown as in the other editors; the mask's resolution is its texture's.
    MouseUpDownEdit_ResolutionX =
        Col.FieldRow(MainGroup, MainForm, QStringLiteral("MouseUpDownEdit_ResolutionX"), QStringLiteral("Resolution:"));
    MouseUpDownEdit_ResolutionX->setText(QStringLiteral("40"));
    auto* ModeRow = new QHBoxLayout;
    const auto ModeButton = [&](const QString& Caption, const QString& Name, const QString& Hint) {
        QPushButton* B = Col.Button(MainGroup, Caption, Name, Hint);
        B->setCheckable(true);
        // Captions longer than one letter get the wide button: "GREY" 56 pixels, "R" 30.
        B->setFixedWidth(Caption.size() > 1 ? 56 : 30);
        ModeRow->addWidget(B);
        // Captures copies of this and B, because the connection outlives the constructor's local
        // variables. Qt emits clicked for user clicks but not for setChecked, so FillControls can
        // set the buttons without starting ModeClick.
        connect(B, &QPushButton::clicked, this, [this, B] { ModeClick(B); });
        return B;
    };
    const QString ChannelHint = QStringLiteral("Single channel control - select channel to view&edit");
    SpeedButton_Mode_RGBALinked =
        ModeButton(QStringLiteral("GREY"), QStringLiteral("SpeedButton_Mode_RGBALinked"),
                   QStringLiteral("If down, only greyscale is used (all color-channels have same values)"));
    SpeedButton_Mode_RGBALinked->setChecked(true);
    SpeedButton_Mode_A = ModeButton(QStringLiteral("A"), QStringLiteral("SpeedButton_Mode_A"), ChannelHint);
    // Hidden and disabled, so the user reaches mode smemA by releasing GREY instead, see
    // ModeClick. The button must still exist, because FillControls sets its checked state.
    SpeedButton_Mode_A->setVisible(false);
    SpeedButton_Mode_A->setEnabled(false);
    SpeedButton_Mode_R = ModeButton(QStringLiteral("R"), QStringLiteral("SpeedButton_Mode_R"), ChannelHint);
    SpeedButton_Mode_G = ModeButton(QStringLiteral("G"), QStringLiteral("SpeedButton_Mode_G"), ChannelHint);
    SpeedButton_Mode_B = ModeButton(QStringLiteral("B"), QStringLiteral("SpeedButton_Mode_B"), ChannelHint);
    ModeRow->addStretch(1);
    MainForm->addRow(QStringLiteral("Mode:"), ModeRow);

    auto [SelectGroup, SelectForm] = Col.Group(QStringLiteral("Selected Point"));
    auto* SelectRow = new QHBoxLayout;
    Button_Select_Start = Col.Button(SelectGroup, QStringLiteral("0"), QStringLiteral("Button_Select_Start"),
                                     QStringLiteral("Select point: Start"));
    Button_Select_End = Col.Button(SelectGroup, QStringLiteral("1"), QStringLiteral("Button_Select_End"),
                                   QStringLiteral("Select point: End"));
    for (QPushButton* B : {Button_Select_Start, Button_Select_End}) {
        // A click toggles a checkable button by itself, so clicking the button of the already
        // selected point would release it. The Fill at the end of SelectPoint sets it from the
        // real selection again.
        B->setCheckable(true);
        B->setFixedWidth(36);
        SelectRow->addWidget(B);
    }
    SelectRow->addStretch(1);
    SelectForm->addRow(SelectRow);
    Col.StepRow(SelectGroup, SelectForm, Button_PrevPoint, Button_NextPoint, Button_DeleteSelectedPoint);
    auto* InsertHint = new QLabel(QStringLiteral("DBLCK = insert pt."), SelectGroup);
    InsertHint->setToolTip(QStringLiteral("Left double-click inserts a new warp point"));
    SelectForm->addRow(InsertHint);
    connect(Button_Select_Start, &QPushButton::clicked, this, [this] { SelectPoint(0); });
    connect(Button_Select_End, &QPushButton::clicked, this, [this] { SelectPoint(1); });

    // The callback adds a row of this editor to the shared inner group. It has to run within this
    // call, because the checkbox it creates is connected further down.
    PointGroups(Col, [this](QGroupBox* InnerGroup, QFormLayout* InnerForm) {
        CheckBox_AdditionalPoint_RelativeMovement =
            new QCheckBox(QStringLiteral(" (Move point completely, SHIFT)"), InnerGroup);
        CheckBox_AdditionalPoint_RelativeMovement->setObjectName(
            QStringLiteral("CheckBox_AdditionalPoint_RelativeMovement"));
        InnerForm->addRow(CheckBox_AdditionalPoint_RelativeMovement);
    });

    Button_Exit = Col.Finish();

    // Needs the value edits to exist already, since the bindings take their pointers.
    BindValueFields();
    connect(CheckBox_AdditionalPoint_RelativeMovement, &QCheckBox::clicked, this, [this](bool On) {
        if (WithinAssignment || !FConfiguration) return;
        FConfiguration->Editor_AdditionalPoint_AdjustPositionMode = On;
    });
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so FillControls
    // can set the entry without changing the mask.
    connect(ComboBox_SoftedgeMaskType, &QComboBox::activated, this, [this](int Index) { MaskTypeSelect(Index); });
    // Hands over the entry's text rather than its index, because the name list is cleared and
    // rebuilt and a position in it does not identify a mask.
    connect(ComboBox_SoftedgeMaskName, &QComboBox::activated, this,
            [this](int Index) { NameSelect(ComboBox_SoftedgeMaskName->itemText(Index)); });
    connect(Button_LoadFrom, &QPushButton::clicked, this, [this] { LoadFrom(OpenDialog_SoftedgeMask); });
    connect(Button_SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    // Next arrives as true for the following point, which is code 3 of SelectPoint, and as false
    // for the previous one, code 2.
    ConnectSharedHandlers([this](bool Next) { SelectPoint(Next ? 3 : 2); });
}

// The value fields: each reads and writes one value.
void TFrame_QMX_SoftedgeMaskEditor::BindValueFields() {
    using C_t = TQMX_SoftedgeMaskConfiguration;
    using P_t = TQMX_SoftedgeMaskBezierPoint;
    BindSharedValueFields();
    // Yields null when there is no line point to edit; the readers below then return false and the
    // writers change nothing.
    const auto Line = SelectedLinePoint;
    // "Position X:": the start point stays at x -0.5, the end point at 0.5
    // (both z 0); an in-line point's line factor follows its x.
    FValueFields.push_back({MouseUpDownEdit_SelectedPoint_PositionX,
                            [Line](C_t* C, double& V) {
                                P_t* P = Line(C);
                                if (!P) return false;
                                V = P->DestPosition.x;
                                return true;
                            },
                            [Line](C_t* C, double V) {
                                P_t* P = Line(C);
                                if (!P) return;
                                // A value typed for an end of the line is replaced by its fixed x:
                                // entering 0.2 for the start point still stores -0.5.
                                if (P->PointType == mptStart || P->PointType == mptEnd) {
                                    P->DestPosition.x = P->PointType == mptStart ? -0.5f : 0.5f;
                                    P->DestPosition.z = 0;
                                    return;
                                }
                                P->DestPosition.x = float(V);
                                // Shifts x from the range -0.5 to 0.5 into the factor's range 0 to
                                // 1. An x of 0.2 gives 0.7; an x of 0.8 gives 1.3, which is
                                // clamped to 1, while DestPosition.x keeps 0.8.
                                P->SourceFactor = std::clamp(P->DestPosition.x + 0.5f, 0.0f, 1.0f);
                            }});
    FValueFields.push_back({MouseUpDownEdit_SelectedPoint_LineFactor,
                            [Line](C_t* C, double& V) {
                                P_t* P = Line(C);
                                if (!P) return false;
                                V = P->SourceFactor;
                                return true;
                            },
                            [Line](C_t* C, double V) {
                                // The link runs one way: typing a position changes the factor, but
                                // typing a factor leaves the position as it is.
                                if (P_t* P = Line(C)) P->SourceFactor = std::clamp(float(V), 0.0f, 1.0f);
                            }});
}

TFrame_QMX_SoftedgeMaskEditor::~TFrame_QMX_SoftedgeMaskEditor() = default;

void TFrame_QMX_SoftedgeMaskEditor::SetAssignedSoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration* Value) {
    // The preview gets the mask before Assign fills the controls, so a repaint during the
    // assignment already shows the new mask.
    PaintBox_SoftedgeMask->SetMask(Value);
    Assign(Value);
}

void TFrame_QMX_SoftedgeMaskEditor::FillControls(TQMX_SoftedgeMaskConfiguration* C) {
    // Qt does not support exceptions leaving an event handler, so a standard exception ends here
    // as a hint text.
    try {
        // Filled on the first call and kept afterwards. The order of the entries must follow the
        // values of TQMX_MeshCalcType, because the index is converted to and from that type
        // without a table.
        if (ComboBox_SoftedgeMaskType->count() < 2) {
            ComboBox_SoftedgeMaskType->clear();
            ComboBox_SoftedgeMaskType->addItems({QStringLiteral("Constant (DONT use this here!)"),
                                                 QStringLiteral("Constant soft (Default)"),
                                                 QStringLiteral("Progressive")});
        }
        // The names are collected once and kept until FNameListFilled is cleared, which happens
        // after a load, after "Save as..." and in SwitchTo.
        if (!FNameListFilled) {
            QStringList Names;
            if (TQMX_SoftedgeMaskConfiguration_Manager* Manager = C->Assigned_Manager())
                Manager->AddAvailableSoftedgeMasksToStrings(&Names, true, true);
            // Adds the edited mask's own name if the manager did not list it, so the search below
            // finds an entry. Both comparisons ignore case: "Left" and "left" count as one name.
            if (!Names.contains(C->GetName(), Qt::CaseInsensitive)) Names.append(C->GetName());
            ComboBox_SoftedgeMaskName->clear();
            ComboBox_SoftedgeMaskName->addItems(Names);
            FNameListFilled = true;
        }
        const int NameIndex = ComboBox_SoftedgeMaskName->findText(C->GetName(), Qt::MatchFixedString);
        if (NameIndex >= 0) ComboBox_SoftedgeMaskName->setCurrentIndex(NameIndex);
        // While the user is in the type list, a refill leaves its entry alone instead of moving it
        // under the cursor.
        if (!ComboBox_SoftedgeMaskType->hasFocus())
            ComboBox_SoftedgeMaskType->setCurrentIndex(int(C->SoftedgeMaskType()));
        FillSharedControls(C);
        CheckBox_AdditionalPoint_RelativeMovement->setChecked(C->Editor_AdditionalPoint_AdjustPositionMode);
        const TQMX_SoftedgeMaskEditorMode Mode = C->SoftedgeMaskEditorMode();
        // The buttons belong to no exclusive group; comparing each with the one current mode is
        // what leaves no more than one pressed.
        SpeedButton_Mode_RGBALinked->setChecked(Mode == smemRGBA);
        SpeedButton_Mode_A->setChecked(Mode == smemA);
        SpeedButton_Mode_R->setChecked(Mode == smemR);
        SpeedButton_Mode_G->setChecked(Mode == smemG);
        SpeedButton_Mode_B->setChecked(Mode == smemB);
        TQMX_SoftedgeMaskBezierPoint* S = C->FSelectedPoint;
        // The test for S matters: with nothing selected, a mask whose StartPoint is null would
        // otherwise compare equal and show the button pressed.
        Button_Select_Start->setChecked(S && S == C->StartPoint());
        Button_Select_End->setChecked(S && S == C->EndPoint());
    } catch (const std::exception& E) {
        GlobalApplicationHintText(QStringLiteral("Fill: ") + QString::fromUtf8(E.what()), true,
                                  QStringLiteral("ZEL Softedge mask editor"), false);
    }
}

void TFrame_QMX_SoftedgeMaskEditor::ModeClick(QPushButton* Button) {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    // Stays in force for the A button; a released GREY button leads to the same mode. The channel
    // buttons ignore their own checked state, so a second click on R keeps smemR and the Fill
    // below presses R again.
    TQMX_SoftedgeMaskEditorMode Mode = smemA;
    if (Button == SpeedButton_Mode_RGBALinked)
        Mode = Button->isChecked() ? smemRGBA : smemA;
    else if (Button == SpeedButton_Mode_R)
        Mode = smemR;
    else if (Button == SpeedButton_Mode_G)
        Mode = smemG;
    else if (Button == SpeedButton_Mode_B)
        Mode = smemB;
    // The mode setter takes the rendering lock itself.
    C->SetSoftedgeMaskEditorMode(Mode);
    // Drops the selection before recalculating in the new mode. If the lock is refused, the
    // recalculation, the repaint and the refill are skipped.
    if (!Locked([](TQMX_SoftedgeMaskConfiguration* L) {
            L->UnselectAll();
            L->ForceRecalcAll(true);
        }))
        return;
    Paint();
    Fill();
}

void TFrame_QMX_SoftedgeMaskEditor::MaskTypeSelect(int Index) {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    if (!Locked([Index](TQMX_SoftedgeMaskConfiguration* L) {
            // The list index is the enum value. The clamp keeps the cast within the three listed
            // types: -1, Qt's index for no entry, becomes 0.
            L->SetSoftedgeMaskType(TQMX_MeshCalcType(std::clamp(Index, 0, 2)));
            L->SetIsDirty(true);
            L->ForceRecalcAll(true);
        }))
        return;
    // No Fill is needed here, because the list already shows the entry the user picked.
    Paint();
}

// Which is 0 for the start point, 1 for the end point, 2 for the previous and 3 for the next one.
// The steps 2 and 3 go from the selected point and do nothing without one. Any other code leaves
// the selection alone but still repaints and refills.
void TFrame_QMX_SoftedgeMaskEditor::SelectPoint(int Which) {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    if (!C) return;
    TQMX_SoftedgeMaskBezierPoint* S = C->FSelectedPoint;
    switch (Which) {
        case 0:
            C->SetSelected_SoftedgeMaskPoint(C->StartPoint());
            break;
        case 1:
            C->SetSelected_SoftedgeMaskPoint(C->EndPoint());
            break;
        case 2:
            if (S) C->SetSelected_SoftedgeMaskPoint(S->PrevPoint);
            break;
        case 3:
            if (S) C->SetSelected_SoftedgeMaskPoint(S->NextPoint);
            break;
        default:
            break;
    }
    Paint();
    Fill();
}

void TFrame_QMX_SoftedgeMaskEditor::ResetPoints() {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    // The question comes before the lock, so rendering is not held up while the message box waits
    // for an answer.
    if (!C || !AskReset(QStringLiteral("Really reset warp?\r\nAll additional points will be deleted..."))) return;
    if (!Locked([](TQMX_SoftedgeMaskConfiguration* L) {
            // A reset also moves a mask of type mctConstantWeighted to mctHalfConstantWeighted;
            // the other types stay as they are.
            if (L->SoftedgeMaskType() == mctConstantWeighted) L->SetSoftedgeMaskType(mctHalfConstantWeighted);
            L->ClearPoints(true);
            L->SetIsDirty(true);
        }))
        return;
    Paint();
    Fill();
    AfterEdit();
}

void TFrame_QMX_SoftedgeMaskEditor::SaveAsClick() {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    const QString Chosen = SaveCopy(SaveDialog_SoftedgeMask);
    if (Chosen.isEmpty()) return;
    // The saved copy may be a new name, so the next Fill has to rebuild the list, whichever way
    // this method ends.
    FNameListFilled = false;
    // Masks are looked up in the mask folder: only a copy there can be
    // edited on (another folder keeps the editor on the current mask).
    if (!InFolder(Chosen, QFileInfo(Path_Presets_SoftedgeMask).absolutePath())) {
        Fill();
        return;
    }
    TQMX_SoftedgeMaskConfiguration_Manager* M = C->Assigned_Manager();
    TQMX_SoftedgeMaskConfiguration* Copy =
        M ? M->GetSoftedgeMaskForEditing(TQMX_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(Chosen))
          : nullptr;
    // Copy equals C when the file was saved under the current mask's own name; there is nothing to
    // switch to then, and the editor stays where it is.
    if (!Copy || Copy == C) {
        Fill();
        return;
    }
    SwitchTo(Copy);
}

void TFrame_QMX_SoftedgeMaskEditor::NameSelect(const QString& Name) {
    TQMX_SoftedgeMaskConfiguration* C = FConfiguration;
    // The comparison ignores case, so picking the current mask again neither saves nor reassigns
    // anything.
    if (!C || WithinAssignment || Name.isEmpty() || Name.compare(C->GetName(), Qt::CaseInsensitive) == 0) return;
    // Saved here because SwitchTo clears the pending autosave, and changes of the last moments
    // would otherwise not be written before the editor leaves this mask.
    if (C->IsDirty()) C->Save(C->FileName(), true);
    TQMX_SoftedgeMaskConfiguration_Manager* M = C->Assigned_Manager();
    TQMX_SoftedgeMaskConfiguration* Chosen = M ? M->GetSoftedgeMaskForEditing(Name) : nullptr;
    if (!Chosen) return;
    // The head's mask of the edited side names the chosen mask from now on.
    if (AssignedHeadID >= 0 && AssignedSoftedgeArea != vsaCenter && AssignedMultiheadHead)
        AssignedMultiheadHead->SoftedgeMaskActuallyAssignedConfiguration[size_t(AssignedSoftedgeArea)] = nullptr;
    // Comes after the head's cached configuration of this side is cleared, so a handler of the
    // name change event does not meet the old mask beside the new name.
    SwitchTo(Chosen);
}

void TFrame_QMX_SoftedgeMaskEditor::SwitchTo(TQMX_SoftedgeMaskConfiguration* Mask) {
    TQMX_SoftedgeMaskConfiguration* Old = FConfiguration;
    // Carries the editor's line and content materials over, so that the preview keeps its
    // brightness when the mask changes.
    if (Old) {
        Mask->Editor_GridMaterial = Old->Editor_GridMaterial;
        Mask->Editor_ScreenMaterial = Old->Editor_ScreenMaterial;
    }
    // A pending autosave was meant for the old mask and must not fire for the new one.
    NeedsSavingTimer = 0;
    // Cleared before the assignment, because the fill it starts rebuilds the name list.
    FNameListFilled = false;
    SetAssignedSoftedgeMaskConfiguration(Mask);
    if (Mask->Assigned_Manager()) Mask->Assigned_Manager()->IncLastChangeTAG();
    // Written at the switch and not first at "Exit", so the caller's variable already holds the
    // new name when the change event runs.
    if (SoftedgeMaskNameOUT) *SoftedgeMaskNameOUT = Mask->GetName();
    // The side's enum value is the index into the head's names. vsaCenter, the default of
    // AssignedSoftedgeArea, stands for no side and is left out.
    if (AssignedMultiheadHead && AssignedSoftedgeArea != vsaCenter)
        AssignedMultiheadHead->SoftedgeMaskName[size_t(AssignedSoftedgeArea)] = Mask->GetName();
    Paint();
    // Called last, so the handler finds the frame, the caller's variable and the head's name
    // already changed.
    if (SoftedgeMaskNameChangeEvent) SoftedgeMaskNameChangeEvent();
}

// ---- dialog -----------------------------------------------------------------

TForm_QMX_SoftedgeMask_Editor::TForm_QMX_SoftedgeMask_Editor(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_QMX_SoftedgeMask_Editor"));
    setWindowTitle(QStringLiteral("Softedge mask editor"));
    // The frame is a child of the form, so Qt deletes it together with the form. It must exist
    // before the layout call, which takes its Exit button.
    Frame = new TFrame_QMX_SoftedgeMaskEditor(this);
    MultiheadEditorFormLayout(this, Frame, Frame->Button_Exit, [this] { Frame->ExitClick(); });
}

void TForm_QMX_SoftedgeMask_Editor::showEvent(QShowEvent* Event) {
    TFormZELDialog::showEvent(Event);
    // The mask was assigned before the form was visible, so the preview is painted once more when
    // it appears.
    Frame->Paint();
}

bool TQMX_SoftedgeMaskEditorDialog::Execute(TQMX_SoftedgeMaskConfiguration* Mask, QString& SoftedgeMaskNameOUT,
                                            TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead,
                                            int HeadID, TQMX_ViewportSoftedgeArea SoftedgeArea,
                                            std::function<void()> OnNameChangeEvent) {
    // FForm is set while an editor is open, so a second call during the modal session returns
    // false instead of opening another form.
    if (!Mask || FForm) return false;
    return MultiheadExecuteEditor(
        FForm, QStringLiteral("Softedge mask editor"), [&](TForm_QMX_SoftedgeMask_Editor& Form) {
            Form.Frame->AssignedHeadID = HeadID;
            // The preview needs a valid head number, so -1 becomes 0 here. The frame keeps the -1,
            // because NameSelect uses it to tell that no head is assigned.
            Form.Frame->PaintBox_SoftedgeMask->HeadID = HeadID < 0 ? 0 : HeadID;
            Form.Frame->AssignedSoftedgeArea = SoftedgeArea;
            Form.Frame->AssignedMultiheadHead = AssignedMultiheadHead;
            // Points at the caller's own string. That holds because the form is modal and the
            // string outlives this call.
            Form.Frame->SoftedgeMaskNameOUT = &SoftedgeMaskNameOUT;
            Form.Frame->SoftedgeMaskNameChangeEvent = std::move(OnNameChangeEvent);
            // Comes after the other fields, so the frame knows its head, side and event before the
            // mask is filled in.
            Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
            // A false result does not mean an unchanged name: a mask switch during the session has
            // already written SoftedgeMaskNameOUT.
            if (Form.ShowModal() != mrOk) return false;
            // "Save as..." or the name list may have switched the editor.
            TQMX_SoftedgeMaskConfiguration* Edited = Form.Frame->AssignedSoftedgeMaskConfiguration();
            SoftedgeMaskNameOUT = (Edited ? Edited : Mask)->GetName();
            return true;
        });
}

TQMX_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog() {
    // Created on the first call and shared by all callers of this function, which lets the FForm
    // check in Execute hold across them.
    static TQMX_SoftedgeMaskEditorDialog Dialog;
    return Dialog;
}
