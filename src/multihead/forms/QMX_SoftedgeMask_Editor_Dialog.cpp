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

QString maskEditorNumber(double Value) { return QString::number(Value, 'f', 6); }

QColor maskEditorColor(uint32_t ARGB) {
    return QColor(int((ARGB >> 16) & 0xFF), int((ARGB >> 8) & 0xFF), int(ARGB & 0xFF), int(ARGB >> 24));
}

}  // namespace

// ---- preview ----------------------------------------------------------------

TQMX_SoftedgeMaskEditor_Preview::TQMX_SoftedgeMaskEditor_Preview(QWidget* Parent)
    : TQMX_EditorPreviewWidget(Parent, QStringLiteral("PaintBox_SoftedgeMask")) {
    const auto Info = [this](const QString& Caption, const QString& Name) {
        auto* L = new QLabel(Caption, this);
        L->setObjectName(Name);
        L->setAutoFillBackground(true);
        L->setFrameShape(QFrame::Box);
        L->setContentsMargins(4, 2, 4, 2);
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

HRESULT TQMX_SoftedgeMaskEditor_Preview::RenderConfiguration(TQMX_D3D12_Renderer_CommandManager* CmdManager) {
    return FMask ? FMask->Render(CmdManager, HeadID, true) : E_FAIL;
}

bool TQMX_SoftedgeMaskEditor_Preview::MouseEditing(const TQMX_EditorMouse& Mouse) {
    return FMask && FMask->ProccessMouseEditing(Mouse);
}

void TQMX_SoftedgeMaskEditor_Preview::RenderSurfaceShown() {
    // Native too, so that they stack above the renderer's native window;
    // the mouse on them still edits.
    for (QLabel* L : {Panel_Info_TransparentInnerSide, Panel_Info_OpaqueOuterSide}) {
        L->setAttribute(Qt::WA_NativeWindow);
        L->setMouseTracking(true);
        L->raise();
        ForwardMouseOf(L);
    }
}

void TQMX_SoftedgeMaskEditor_Preview::resizeEvent(QResizeEvent* Event) {
    TQMX_EditorPreviewWidget::resizeEvent(Event);
    Panel_Info_TransparentInnerSide->move(width() - Panel_Info_TransparentInnerSide->width() - 1, 1);
    Panel_Info_OpaqueOuterSide->move(1, height() - Panel_Info_OpaqueOuterSide->height() - 1);
}

void TQMX_SoftedgeMaskEditor_Preview::PaintOwnPreview(QPainter& P) {
    P.fillRect(rect(), QColor::fromRgb(cBackground));
    TQMX_SoftedgeMaskConfiguration* M = FMask;
    if (!M) return;
    TMaskEditorRenderingLock Lock(M, 10000);
    if (!Lock.Granted()) return;
    M->CalculateSoftedgeMaskPoints();
    const TQMX_EditorViewMapping View = M->EditorViewMapping(width(), height());
    const auto Px = [&View](const TD3DXVECTOR3& S) {
        float X = 0, Y = 0;
        View.ToPixel(S, X, Y);
        return QPointF(X, Y);
    };
    // The default screen rectangle.
    P.setPen(QPen(QColor(90, 90, 110), 1, Qt::DashLine));
    P.drawPolygon(QPolygonF{Px({-0.5f, 0.5f, 0}), Px({0.5f, 0.5f, 0}), Px({0.5f, -0.5f, 0}), Px({-0.5f, -0.5f, 0})});
    // The inner points' areas in the preview's pixels (factor space over
    // the whole preview), the selected one brighter.
    const float W = float(width()), H = float(height());
    for (TQMX_SoftedgeMaskBezierPoint* A = M->FirstAdditionalPoint(); A; A = A->NextPoint) {
        const qreal L = A->LeftAncor * (W - 2) + 1, R = A->RightAncor * (W - 2) + 1;
        const qreal T = A->TopAncor * (H - 2) + 1, B = A->BottomAncor * (H - 2) + 1;
        const QPointF S(A->SourcePosition.x * (W - 2) + 1, A->SourcePosition.y * (H - 2) + 1);
        P.setPen(QPen(maskEditorColor(A == M->FSelected_SoftedgeMaskPoint ? 0x808080FFu : 0x80404080u), 1));
        P.drawPolygon(QPolygonF{QPointF(L, T), QPointF(R, T), QPointF(R, B), QPointF(L, B)});
        for (const QPointF& To : {QPointF(L, T), QPointF(R, T), QPointF(R, B), QPointF(L, B), QPointF(S.x(), T),
                                  QPointF(S.x(), B), QPointF(L, S.y()), QPointF(R, S.y())})
            P.drawLine(S, To);
    }
    // The curve in the line brightness.
    const float G = M->Editor_GridMaterial.r;
    if (G > 0) {
        constexpr int cSteps = 256;
        QPolygonF Curve;
        Curve.reserve(cSteps + 1);
        for (int i = 0; i <= cSteps; ++i)
            Curve << Px(M->BezierLinePositionAt(float(i) / float(cSteps), M->StartPoint()));
        const int V = std::clamp(int(std::lround(G * 255)), 0, 255);
        P.setPen(QPen(QColor(V, V, V), 1));
        P.drawPolyline(Curve);
    }
    const auto Tint = [M](const TQMX_SoftedgeMaskBezierPoint* Pt, TQMX_SoftedgeMaskPointSelectionType Type) {
        if (Pt->MouseOver[size_t(Type)]) return cTintHover;
        if (Pt == M->FSelected_SoftedgeMaskPoint && M->FEdited_SoftedgeMaskPointType == Type) return cTintSelected;
        return cTintPlain;
    };
    // A handle: its bitmap, 16 x 16 pixels at scale 1, centred on the point.
    const auto Handle = [&](const TD3DXVECTOR3& At, uint32_t ARGB, float Scale, const QString& Bitmap) {
        const QImage Image = MultiheadEditorTintedHandle(Bitmap, ARGB);
        if (Image.isNull()) return;
        const QPointF C = Px(At);
        const double HalfSize = 8 * Scale;
        P.drawImage(QRectF(C.x() - HalfSize, C.y() - HalfSize, 2 * HalfSize, 2 * HalfSize), Image);
    };
    const QString Ring = QStringLiteral("BM_ANFASSER_RUND");
    const QColor VectorLine(128, 255, 128, 96);
    TQMX_SoftedgeMaskBezierPoint* First = M->StartPoint();
    for (TQMX_SoftedgeMaskBezierPoint* B = First; B;) {
        P.setPen(QPen(VectorLine, 1));
        P.drawLine(Px(B->MouseControlVectorPrev), Px(B->DestPosition));
        P.drawLine(Px(B->DestPosition), Px(B->MouseControlVectorNext));
        const QString Bitmap = B->PointType == mptStart ? QStringLiteral("BM_ANFASSER_BOTTOMLEFT")
                               : B->PointType == mptEnd ? QStringLiteral("BM_ANFASSER_TOPRIGHT")
                                                        : Ring;
        Handle(B->DestPosition, Tint(B, mptPosition), 1, Bitmap);
        Handle(B->MouseControlVectorPrev, Tint(B, mptCVPrev), 0.75f, Ring);
        Handle(B->MouseControlVectorNext, Tint(B, mptCVNext), 0.75f, Ring);
        B = B->NextPoint;
        if (B == First) break;
    }
    for (TQMX_SoftedgeMaskBezierPoint* A = M->FirstAdditionalPoint(); A; A = A->NextPoint) {
        P.setPen(QPen(VectorLine, 1));
        P.drawLine(Px(A->MouseControlVectorSource), Px(A->MouseControlVectorDest));
        Handle(A->MouseControlVectorSource, Tint(A, mptPosition), 1, QStringLiteral("BM_ANFASSER_KREUZ2"));
        Handle(A->MouseControlVectorDest, Tint(A, mptDestPosition), 1, QStringLiteral("BM_ANFASSER_KREUZ1"));
        if (A == M->FSelected_SoftedgeMaskPoint) {
            Handle(A->MouseControlVectorLeftAncor, Tint(A, mptLeftAncor), 1, QStringLiteral("BM_ANFASSER_ANCOR_LEFT"));
            Handle(A->MouseControlVectorRightAncor, Tint(A, mptRightAncor), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_RIGHT"));
            Handle(A->MouseControlVectorTopAncor, Tint(A, mptTopAncor), 1, QStringLiteral("BM_ANFASSER_ANCOR_TOP"));
            Handle(A->MouseControlVectorBottomAncor, Tint(A, mptBottomAncor), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_BOTTOM"));
        }
    }
}

// ---- frame ------------------------------------------------------------------

TFrame_QMX_SoftedgeMaskEditor::TFrame_QMX_SoftedgeMaskEditor(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_QMX_SoftedgeMaskEditor"));
    auto* Layout = new QHBoxLayout(this);
    PaintBox_SoftedgeMask = new TQMX_SoftedgeMaskEditor_Preview(this);
    PaintBox_SoftedgeMask->OnChanged = [this] {
        Fill();
        if (FAssignedSoftedgeMaskConfiguration && FAssignedSoftedgeMaskConfiguration->Assigned_Manager())
            FAssignedSoftedgeMaskConfiguration->Assigned_Manager()->IncLastChangeTAG();
    };
    Layout->addWidget(PaintBox_SoftedgeMask, 1);
    TMultiheadEditorColumn Col(this, Layout);

    auto [MaskGroup, MaskForm] = Col.Group(QStringLiteral("Mask"));
    ComboBox_SoftedgeMaskName = new QComboBox(MaskGroup);
    ComboBox_SoftedgeMaskName->setObjectName(QStringLiteral("ComboBox_SoftedgeMaskName"));
    MaskForm->addRow(QStringLiteral("Mask name:"), ComboBox_SoftedgeMaskName);
    Col.FileRow(MaskGroup, MaskForm, QStringLiteral("SoftedgeMask"), Button_Save, Button_LoadFrom, Button_ResetPoints,
                Button_SaveAs, OpenDialog_SoftedgeMask, SaveDialog_SoftedgeMask);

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
        B->setFixedWidth(Caption.size() > 1 ? 56 : 30);
        ModeRow->addWidget(B);
        connect(B, &QPushButton::clicked, this, [this, B] { ModeClick(B); });
        return B;
    };
    const QString ChannelHint = QStringLiteral("Single channel control - select channel to view&edit");
    SpeedButton_Mode_RGBALinked =
        ModeButton(QStringLiteral("GREY"), QStringLiteral("SpeedButton_Mode_RGBALinked"),
                   QStringLiteral("If down, only greyscale is used (all color-channels have same values)"));
    SpeedButton_Mode_RGBALinked->setChecked(true);
    SpeedButton_Mode_A = ModeButton(QStringLiteral("A"), QStringLiteral("SpeedButton_Mode_A"), ChannelHint);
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
    connect(Button_PrevPoint, &QPushButton::clicked, this, [this] { SelectPoint(2); });
    connect(Button_NextPoint, &QPushButton::clicked, this, [this] { SelectPoint(3); });
    connect(Button_DeleteSelectedPoint, &QPushButton::clicked, this, [this] { DeleteSelectedPoint(); });

    auto [LineGroup, LineForm] = Col.Group(QStringLiteral("Selected line-point"));
    GroupBox_SelectedLinePoint = LineGroup;
    Col.LinePointRows(LineGroup, LineForm, MouseUpDownEdit_SelectedPoint_PositionX,
                      MouseUpDownEdit_SelectedPoint_PositionY, MouseUpDownEdit_SelectedPoint_PositionZ,
                      MouseUpDownEdit_SelectedPoint_LineFactor);

    auto [InnerGroup, InnerForm] = Col.Group(QStringLiteral("Selected inner-point"));
    GroupBox_SelectedInnerPoint = InnerGroup;
    CheckBox_AdditionalPoint_RelativeMovement =
        new QCheckBox(QStringLiteral(" (Move point completely, SHIFT)"), InnerGroup);
    CheckBox_AdditionalPoint_RelativeMovement->setObjectName(
        QStringLiteral("CheckBox_AdditionalPoint_RelativeMovement"));
    InnerForm->addRow(CheckBox_AdditionalPoint_RelativeMovement);
    Col.InnerPointRows(
        InnerGroup, InnerForm,
        {&MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX,
         &MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY,
         &MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX, &MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY,
         &MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft, &MouseUpDownEdit_SelectedAdditionalPoint_BorderTop,
         &MouseUpDownEdit_SelectedAdditionalPoint_BorderRight, &MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom});

    Button_Exit = Col.Finish();

    // The value fields: each reads and writes one value.
    using C_t = TQMX_SoftedgeMaskConfiguration;
    using P_t = TQMX_SoftedgeMaskBezierPoint;
    const auto Line = [](C_t* C) {
        P_t* P = C->FSelected_SoftedgeMaskPoint;
        return P && P->PointType != mptAdditionalPoint ? P : nullptr;
    };
    const auto Inner = [](C_t* C) {
        P_t* P = C->FSelected_SoftedgeMaskPoint;
        return P && P->PointType == mptAdditionalPoint ? P : nullptr;
    };
    const auto PointField = [&](TMouseUpDownEdit* Edit, auto Select, float P_t::*Field) {
        FValueFields.push_back(MultiheadPointValueField<C_t>(Edit, Select, Field));
    };
    const auto VectorField = [&](TMouseUpDownEdit* Edit, auto Select, TD3DXVECTOR3 P_t::*Field,
                                 float TD3DXVECTOR3::*Axis) {
        FValueFields.push_back(MultiheadVectorValueField<C_t>(Edit, Select, Field, Axis));
    };
    MultiheadAddViewValueFields(FValueFields, MouseUpDownEdit_View_Zoom, MouseUpDownEdit_View_XPos,
                                MouseUpDownEdit_View_YPos);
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
                                if (P->PointType == mptStart || P->PointType == mptEnd) {
                                    P->DestPosition.x = P->PointType == mptStart ? -0.5f : 0.5f;
                                    P->DestPosition.z = 0;
                                    return;
                                }
                                P->DestPosition.x = float(V);
                                P->SourceFactor = std::clamp(P->DestPosition.x + 0.5f, 0.0f, 1.0f);
                            }});
    VectorField(MouseUpDownEdit_SelectedPoint_PositionY, Line, &P_t::DestPosition, &TD3DXVECTOR3::y);
    VectorField(MouseUpDownEdit_SelectedPoint_PositionZ, Line, &P_t::DestPosition, &TD3DXVECTOR3::z);
    FValueFields.push_back({MouseUpDownEdit_SelectedPoint_LineFactor,
                            [Line](C_t* C, double& V) {
                                P_t* P = Line(C);
                                if (!P) return false;
                                V = P->SourceFactor;
                                return true;
                            },
                            [Line](C_t* C, double V) {
                                if (P_t* P = Line(C)) P->SourceFactor = std::clamp(float(V), 0.0f, 1.0f);
                            }});
    VectorField(MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX, Inner, &P_t::SourcePosition, &TD3DXVECTOR3::x);
    VectorField(MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY, Inner, &P_t::SourcePosition, &TD3DXVECTOR3::y);
    VectorField(MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX, Inner, &P_t::DestPosition, &TD3DXVECTOR3::x);
    VectorField(MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY, Inner, &P_t::DestPosition, &TD3DXVECTOR3::y);
    PointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft, Inner, &P_t::LeftAncor);
    PointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderTop, Inner, &P_t::TopAncor);
    PointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderRight, Inner, &P_t::RightAncor);
    PointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom, Inner, &P_t::BottomAncor);
    for (const TValueField& F : FValueFields)
        connect(F.Edit, &QLineEdit::textChanged, this, [this, Edit = F.Edit] { ValueFieldChanged(Edit); });

    connect(CheckBox_Preview_EditorView, &QCheckBox::clicked, this, [this](bool On) {
        if (WithinAssignment || !FAssignedSoftedgeMaskConfiguration) return;
        FAssignedSoftedgeMaskConfiguration->SetPreview_EditorView(On);
        Paint();
    });
    connect(TrackBar_GridBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (WithinAssignment || !FAssignedSoftedgeMaskConfiguration) return;
        const float V = float(Value) / 100;
        FAssignedSoftedgeMaskConfiguration->Editor_GridMaterial = {V, V, V, 0};
        Paint();
    });
    connect(TrackBar_ContentBrightness, &QSlider::valueChanged, this, [this](int Value) {
        if (WithinAssignment || !FAssignedSoftedgeMaskConfiguration) return;
        const float V = float(Value) / 100;
        FAssignedSoftedgeMaskConfiguration->Editor_ScreenMaterial = {V, V, V, 0};
        Paint();
    });
    connect(Button_EditorViewDefault, &QPushButton::clicked, this, [this] {
        if (WithinAssignment || !FAssignedSoftedgeMaskConfiguration) return;
        FAssignedSoftedgeMaskConfiguration->SetEditorView_Zoom(1);
        FAssignedSoftedgeMaskConfiguration->SetEditorView_PanX(0);
        FAssignedSoftedgeMaskConfiguration->SetEditorView_PanY(0);
        Paint();
        Fill();
    });
    connect(CheckBox_AdditionalPoint_RelativeMovement, &QCheckBox::clicked, this, [this](bool On) {
        if (WithinAssignment || !FAssignedSoftedgeMaskConfiguration) return;
        FAssignedSoftedgeMaskConfiguration->Editor_AdditionalPoint_AdjustPositionMode = On;
    });
    connect(ComboBox_SoftedgeMaskType, &QComboBox::activated, this, [this](int Index) { MaskTypeSelect(Index); });
    connect(ComboBox_SoftedgeMaskName, &QComboBox::activated, this,
            [this](int Index) { NameSelect(ComboBox_SoftedgeMaskName->itemText(Index)); });
    connect(Button_Save, &QPushButton::clicked, this, [this] {
        if (TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration) C->Save(C->FileName(), true);
    });
    connect(Button_ResetPoints, &QPushButton::clicked, this, [this] { ResetPoints(); });
    connect(Button_LoadFrom, &QPushButton::clicked, this, [this] { LoadFromClick(); });
    connect(Button_SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });

    Timer_Autosave = new QTimer(this);
    Timer_Autosave->setInterval(10);
    connect(Timer_Autosave, &QTimer::timeout, this, [this] { AutosaveStep(); });
    Timer_Autosave->start();
}

TFrame_QMX_SoftedgeMaskEditor::~TFrame_QMX_SoftedgeMaskEditor() = default;

void TFrame_QMX_SoftedgeMaskEditor::SetAssignedSoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration* Value) {
    FAssignedSoftedgeMaskConfiguration = Value;
    PaintBox_SoftedgeMask->SetMask(Value);
    Fill();
    Paint();
}

void TFrame_QMX_SoftedgeMaskEditor::Paint() { PaintBox_SoftedgeMask->RequestPaint(); }

void TFrame_QMX_SoftedgeMaskEditor::Fill() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C) return;
    TMaskEditorRenderingLock Lock(C, 10000);
    if (!Lock.Granted()) return;
    WithinAssignment = true;
    const auto Done = qScopeGuard([this] { WithinAssignment = false; });
    try {
        const auto SetText = [](QLineEdit* Edit, const QString& Text) {
            if (!Edit->hasFocus() && Edit->text() != Text) Edit->setText(Text);
        };
        if (ComboBox_SoftedgeMaskType->count() < 2) {
            ComboBox_SoftedgeMaskType->clear();
            ComboBox_SoftedgeMaskType->addItems({QStringLiteral("Constant (DONT use this here!)"),
                                                 QStringLiteral("Constant soft (Default)"),
                                                 QStringLiteral("Progressive")});
        }
        if (!FNameListFilled) {
            QStringList Names;
            if (TQMX_SoftedgeMaskConfiguration_Manager* Manager = C->Assigned_Manager())
                Manager->AddAvailableSoftedgeMasksToStrings(&Names, true, true);
            if (!Names.contains(C->GetName(), Qt::CaseInsensitive)) Names.append(C->GetName());
            ComboBox_SoftedgeMaskName->clear();
            ComboBox_SoftedgeMaskName->addItems(Names);
            FNameListFilled = true;
        }
        const int NameIndex = ComboBox_SoftedgeMaskName->findText(C->GetName(), Qt::MatchFixedString);
        if (NameIndex >= 0) ComboBox_SoftedgeMaskName->setCurrentIndex(NameIndex);
        if (!ComboBox_SoftedgeMaskType->hasFocus())
            ComboBox_SoftedgeMaskType->setCurrentIndex(int(C->SoftedgeMaskType()));
        for (const TValueField& F : FValueFields) {
            double V = 0;
            if (F.Get(C, V)) SetText(F.Edit, maskEditorNumber(V));
        }
        CheckBox_Preview_EditorView->setChecked(C->Preview_EditorView());
        CheckBox_AdditionalPoint_RelativeMovement->setChecked(C->Editor_AdditionalPoint_AdjustPositionMode);
        TrackBar_GridBrightness->setValue(int(std::lround(C->Editor_GridMaterial.r * 100)));
        TrackBar_ContentBrightness->setValue(int(std::lround(C->Editor_ScreenMaterial.r * 100)));
        const TQMX_SoftedgeMaskEditorMode Mode = C->SoftedgeMaskEditorMode();
        SpeedButton_Mode_RGBALinked->setChecked(Mode == smemRGBA);
        SpeedButton_Mode_A->setChecked(Mode == smemA);
        SpeedButton_Mode_R->setChecked(Mode == smemR);
        SpeedButton_Mode_G->setChecked(Mode == smemG);
        SpeedButton_Mode_B->setChecked(Mode == smemB);
        TQMX_SoftedgeMaskBezierPoint* S = C->FSelected_SoftedgeMaskPoint;
        Button_Select_Start->setChecked(S && S == C->StartPoint());
        Button_Select_End->setChecked(S && S == C->EndPoint());
        GroupBox_SelectedLinePoint->setVisible(S && S->PointType != mptAdditionalPoint);
        GroupBox_SelectedInnerPoint->setVisible(S && S->PointType == mptAdditionalPoint);
    } catch (const std::exception& E) {
        GlobalApplicationHintText(QStringLiteral("Fill: ") + QString::fromUtf8(E.what()), true,
                                  QStringLiteral("ZEL Softedge mask editor"), false);
    }
}

void TFrame_QMX_SoftedgeMaskEditor::ValueFieldChanged(TMouseUpDownEdit* Edit) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    // Only text the user changes writes.
    if (!C || WithinAssignment || !Edit->hasFocus()) return;
    double V = 0;
    if (!MultiheadEditorParse(Edit, V)) return;
    for (const TValueField& F : FValueFields) {
        if (F.Edit != Edit) continue;
        {
            TMaskEditorRenderingLock Lock(C, 10000);
            if (!Lock.Granted()) return;
            F.Set(C, V);
            C->ForceRecalcAll(true);
            C->SetIsDirty(true);
        }
        if (C->Assigned_Manager()) C->Assigned_Manager()->IncLastChangeTAG();
        Paint();
        AfterEdit();
        return;
    }
}

void TFrame_QMX_SoftedgeMaskEditor::ModeClick(QPushButton* Button) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C || WithinAssignment) return;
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
    {
        TMaskEditorRenderingLock Lock(C, 10000);
        if (!Lock.Granted()) return;
        C->UnselectAll();
        C->ForceRecalcAll(true);
    }
    Paint();
    Fill();
}

void TFrame_QMX_SoftedgeMaskEditor::MaskTypeSelect(int Index) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C || WithinAssignment) return;
    {
        TMaskEditorRenderingLock Lock(C, 10000);
        if (!Lock.Granted()) return;
        C->SetSoftedgeMaskType(TQMX_MeshCalcType(std::clamp(Index, 0, 2)));
        C->SetIsDirty(true);
        C->ForceRecalcAll(true);
    }
    Paint();
}

void TFrame_QMX_SoftedgeMaskEditor::SelectPoint(int Which) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C) return;
    TQMX_SoftedgeMaskBezierPoint* S = C->FSelected_SoftedgeMaskPoint;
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

void TFrame_QMX_SoftedgeMaskEditor::DeleteSelectedPoint() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C || WithinAssignment || !C->FSelected_SoftedgeMaskPoint) return;
    {
        TMaskEditorRenderingLock Lock(C, 10000);
        if (!Lock.Granted()) return;
        C->DeleteSelectedSoftedgeMaskPoint();
    }
    Paint();
    Fill();
}

void TFrame_QMX_SoftedgeMaskEditor::ResetPoints() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C) return;
    // No is the default: a question nobody answers changes nothing.
    if (CallOr(WindowLayerServices().MessageBox, int(mrNo),
               QStringLiteral("Really reset warp?\r\nAll additional points will be deleted..."),
               QStringLiteral("Confirm reset"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
               MessageBoxTimeOutMS) != mrYes)
        return;
    {
        TMaskEditorRenderingLock Lock(C, 10000);
        if (!Lock.Granted()) return;
        if (C->SoftedgeMaskType() == mctConstantWeighted) C->SetSoftedgeMaskType(mctHalfConstantWeighted);
        C->ClearPoints(true);
        C->SetIsDirty(true);
    }
    Paint();
    Fill();
    AfterEdit();
}

void TFrame_QMX_SoftedgeMaskEditor::PrepareFileDialog(TQMXFileDialog* Dialog) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    Dialog->Filter = SoftedgeMaskFileType.Descr + QStringLiteral("|*") + SoftedgeMaskFileType.Ending;
    Dialog->DefaultExt = SoftedgeMaskFileType.Ending.mid(1);
    Dialog->InitialDir = QFileInfo(C->FileName()).absolutePath();
    Dialog->FileName = C->FileName();
}

void TFrame_QMX_SoftedgeMaskEditor::LoadFromClick() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C) return;
    PrepareFileDialog(OpenDialog_SoftedgeMask);
    if (OpenDialog_SoftedgeMask->Execute(window())) {
        bool Loaded = false;
        {
            TMaskEditorRenderingLock Lock(C, 10000);
            if (!Lock.Granted()) return;
            // The imported points; the mask keeps its own file.
            Loaded = C->Load(OpenDialog_SoftedgeMask->FileName, true);
            C->ForceRecalcAll(true);
        }
        if (Loaded) {
            C->SetIsDirty(true);
            Paint();
            Fill();
            AfterEdit();
        }
    }
    FNameListFilled = false;
    if (C->Assigned_Manager()) C->Assigned_Manager()->IncLastChangeTAG();
}

void TFrame_QMX_SoftedgeMaskEditor::SaveAsClick() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C) return;
    if (C->IsDirty()) C->Save(C->FileName(), true);
    PrepareFileDialog(SaveDialog_SoftedgeMask);
    if (!SaveDialog_SoftedgeMask->Execute(window())) return;
    const QString Chosen = SaveDialog_SoftedgeMask->FileName;
    // A copy: the mask keeps its own file.
    if (!C->Save(Chosen, true)) return;
    FNameListFilled = false;
    // Masks are looked up in the mask folder: only a copy there can be
    // edited on (another folder keeps the editor on the current mask).
    const QString Folder = QDir::cleanPath(QFileInfo(Path_Presets_SoftedgeMask).absolutePath());
    if (QDir::cleanPath(QFileInfo(Chosen).absolutePath()).compare(Folder, Qt::CaseInsensitive) != 0) {
        Fill();
        return;
    }
    TQMX_SoftedgeMaskConfiguration_Manager* M = C->Assigned_Manager();
    TQMX_SoftedgeMaskConfiguration* Copy =
        M ? M->GetSoftedgeMaskForEditing(TQMX_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(Chosen))
          : nullptr;
    if (!Copy || Copy == C) {
        Fill();
        return;
    }
    SwitchTo(Copy);
}

void TFrame_QMX_SoftedgeMaskEditor::NameSelect(const QString& Name) {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (!C || WithinAssignment || Name.isEmpty() || Name.compare(C->GetName(), Qt::CaseInsensitive) == 0) return;
    if (C->IsDirty()) C->Save(C->FileName(), true);
    TQMX_SoftedgeMaskConfiguration_Manager* M = C->Assigned_Manager();
    TQMX_SoftedgeMaskConfiguration* Chosen = M ? M->GetSoftedgeMaskForEditing(Name) : nullptr;
    if (!Chosen) return;
    // The head's mask of the edited side names the chosen mask from now on.
    if (AssignedHeadID >= 0 && AssignedSoftedgeArea != vsaCenter && AssignedMultiheadHead)
        AssignedMultiheadHead->SoftedgeMaskActuallyAssignedConfiguration[size_t(AssignedSoftedgeArea)] = nullptr;
    SwitchTo(Chosen);
}

void TFrame_QMX_SoftedgeMaskEditor::SwitchTo(TQMX_SoftedgeMaskConfiguration* Mask) {
    TQMX_SoftedgeMaskConfiguration* Old = FAssignedSoftedgeMaskConfiguration;
    if (Old) {
        Mask->Editor_GridMaterial = Old->Editor_GridMaterial;
        Mask->Editor_ScreenMaterial = Old->Editor_ScreenMaterial;
    }
    NeedsSavingTimer = 0;
    FNameListFilled = false;
    SetAssignedSoftedgeMaskConfiguration(Mask);
    if (Mask->Assigned_Manager()) Mask->Assigned_Manager()->IncLastChangeTAG();
    if (SoftedgeMaskNameOUT) *SoftedgeMaskNameOUT = Mask->GetName();
    if (AssignedMultiheadHead && AssignedSoftedgeArea != vsaCenter)
        AssignedMultiheadHead->SoftedgeMaskName[size_t(AssignedSoftedgeArea)] = Mask->GetName();
    Paint();
    if (SoftedgeMaskNameChangeEvent) SoftedgeMaskNameChangeEvent();
}

void TFrame_QMX_SoftedgeMaskEditor::AfterEdit() {
    if (NeedsSavingTimer == 0)
        NeedsSavingTimer = std::max<int64_t>(1, GlobalGetTickCount());
    else
        AutosaveStep();
}

void TFrame_QMX_SoftedgeMaskEditor::AutosaveStep() {
    Timer_Autosave->stop();
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (C && NeedsSavingTimer != 0 && uint32_t(GlobalGetTickCount() - NeedsSavingTimer) >= 100 &&
        !ComboBox_SoftedgeMaskName->hasFocus()) {
        NeedsSavingTimer = 0;
        ++FAutosaveCount;
        if (C->Save(C->GetName(), true)) C->SetIsDirty(false);
    }
    TQMX_SoftedgeMaskBezierPoint* S = C ? C->FSelected_SoftedgeMaskPoint : nullptr;
    Button_NextPoint->setEnabled(S != nullptr);
    Button_PrevPoint->setEnabled(S != nullptr);
    Button_DeleteSelectedPoint->setEnabled(S && (S->PointType == mptPointInLine || S->PointType == mptAdditionalPoint));
    Timer_Autosave->start();
}

void TFrame_QMX_SoftedgeMaskEditor::ExitClick() {
    TQMX_SoftedgeMaskConfiguration* C = FAssignedSoftedgeMaskConfiguration;
    if (C && C->IsDirty() && C->Save(C->GetName(), true)) C->SetIsDirty(false);
}

// ---- dialog -----------------------------------------------------------------

TForm_QMX_SoftedgeMask_Editor::TForm_QMX_SoftedgeMask_Editor(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_QMX_SoftedgeMask_Editor"));
    setWindowTitle(QStringLiteral("Softedge mask editor"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Frame = new TFrame_QMX_SoftedgeMaskEditor(this);
    Frame->setMinimumSize(797, 572);
    Layout->addWidget(Frame);
    resize(1040, 800);
    QObject::connect(Frame->Button_Exit, &QPushButton::clicked, this, [this] {
        Frame->ExitClick();
        SetModalResult(mrOk);
    });
}

void TForm_QMX_SoftedgeMask_Editor::showEvent(QShowEvent* Event) {
    TFormZELDialog::showEvent(Event);
    Frame->Paint();
}

bool TQMX_SoftedgeMaskEditorDialog::Execute(TQMX_SoftedgeMaskConfiguration* Mask, QString& SoftedgeMaskNameOUT,
                                            TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead,
                                            int HeadID, TQMX_ViewportSoftedgeArea SoftedgeArea,
                                            std::function<void()> OnNameChangeEvent) {
    if (!Mask || FForm) return false;
    try {
        TForm_QMX_SoftedgeMask_Editor Form;
        FForm = &Form;
        const auto Clear = qScopeGuard([this] { FForm = nullptr; });
        Form.Frame->AssignedHeadID = HeadID;
        Form.Frame->PaintBox_SoftedgeMask->HeadID = HeadID < 0 ? 0 : HeadID;
        Form.Frame->AssignedSoftedgeArea = SoftedgeArea;
        Form.Frame->AssignedMultiheadHead = AssignedMultiheadHead;
        Form.Frame->SoftedgeMaskNameOUT = &SoftedgeMaskNameOUT;
        Form.Frame->SoftedgeMaskNameChangeEvent = std::move(OnNameChangeEvent);
        Form.Frame->SetAssignedSoftedgeMaskConfiguration(Mask);
        if (Form.ShowModal() != mrOk) return false;
        // "Save as..." or the name list may have switched the editor.
        TQMX_SoftedgeMaskConfiguration* Edited = Form.Frame->AssignedSoftedgeMaskConfiguration();
        SoftedgeMaskNameOUT = (Edited ? Edited : Mask)->GetName();
        return true;
    } catch (const std::exception& E) {
        MultiheadEditorLog(QStringLiteral("Softedge mask editor: ") + QString::fromUtf8(E.what()));
        return false;
    }
}

TQMX_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog() {
    static TQMX_SoftedgeMaskEditorDialog Dialog;
    return Dialog;
}
