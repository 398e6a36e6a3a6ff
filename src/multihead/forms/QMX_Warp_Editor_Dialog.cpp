/*
 * Runs the modal editor for one warp and, through QPainter, draws its grid and handles. The frame
 * builds its control column once, then binds value fields and signals that work on whichever warp
 * is assigned at that moment. Handlers that alter the mesh or its points do so inside Locked, then
 * repaint, and most of them refill the controls so that the panel follows the warp's own state.
 * The dialog assigns the warp before showing the form and afterwards takes the resulting name from
 * the frame, because saving a copy can put another warp there.
 */
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

using TWarpEditorRenderingLock = TMultiheadEditorRenderingLock<TQMX_WarpConfiguration>;

// The position handle's bitmap of a border point: its corner's, or the ring.
const QString& warpEditorCornerBitmap(TQMX_WarpPointType Type) {
    // The names are static because the function hands out references to them. Their order has to
    // follow the enum from wptTopLeft to wptBottomLeft, since the type's value is used directly as
    // the index.
    static const QString Names[] = {QStringLiteral("BM_ANFASSER_TOPLEFT"), QStringLiteral("BM_ANFASSER_TOPRIGHT"),
                                    QStringLiteral("BM_ANFASSER_BOTTOMRIGHT"), QStringLiteral("BM_ANFASSER_BOTTOMLEFT"),
                                    QStringLiteral("BM_ANFASSER_RUND")};
    // A type outside the four corner values takes index 4, the round handle, so line points and
    // inner points never index past the table.
    return Names[Type >= wptTopLeft && Type <= wptBottomLeft ? size_t(Type) : 4];
}

}  // namespace

// ---- preview ----------------------------------------------------------------

TQMX_WarpEditor_Preview::TQMX_WarpEditor_Preview(QWidget* Parent)
    : TMultiheadConfigurationPreview(Parent, QStringLiteral("PaintBox_Warp")) {}

// Paints in layers, each over the one before: background, source outlines, inner areas, grid,
// texture rectangle and finally the handles, which therefore stay visible on top of a dense grid.
void TQMX_WarpEditor_Preview::PaintOwnPreview(QPainter& P) {
    P.fillRect(rect(), QColor(24, 24, 32));
    TQMX_WarpConfiguration* W = FConfiguration;
    if (!W) return;
    // Held until the function returns, because everything below reads points and matrices straight
    // from the configuration. If the lock is not granted, this paint leaves just the dark
    // background.
    TWarpEditorRenderingLock Lock(W, 10000);
    if (!Lock.Granted()) return;
    W->CalculateWarpPoints();
    // Built from the current widget size on every paint, so a resized preview needs no extra
    // bookkeeping.
    const TQMX_EditorViewMapping View = W->EditorViewMapping(width(), height());
    const TMultiheadPreviewPainter Draw(P, View);
    const auto Px = [&Draw](const TD3DXVECTOR3& S) { return Draw.Px(S); };
    // The source rectangle through the whole view, then through the editor
    // view alone.
    P.setPen(QPen(QColor(255, 255, 255), 1));
    P.drawPolygon(Draw.UnitSquare());
    // Copies the full mapping and replaces just its world and projection matrices. The rest stays
    // equal, so the grey outline can be compared directly with the white one drawn before it.
    TQMX_EditorViewMapping EditorOnly = View;
    const TQMX_MeshMatrices Matrices = W->MeshMatrices(true);
    EditorOnly.matWorld = D3D_MatrixIdentity();
    EditorOnly.matProj = Matrices.matProjEditorOnly;
    P.setPen(QPen(QColor(128, 128, 128), 1));
    P.drawPolygon(TMultiheadPreviewPainter(P, EditorOnly).UnitSquare());
    // The inner points' areas bent by the warp.
    if (W->FirstAdditionalPoint())
        W->InnerPointAreaLines([&](const TD3DXVECTOR3& From, const TD3DXVECTOR3& To, uint32_t ARGB) {
            // A line that is straight in source space is generally curved after the warp, so it is
            // sampled at 17 points and drawn as 16 short pieces. With From.x = 0.2 and To.x = 0.6,
            // step i = 4 gives t = 0.25 and samples x = 0.3.
            constexpr int cSteps = 16;
            QPolygonF Line;
            for (int i = 0; i <= cSteps; ++i) {
                const float t = float(i) / cSteps;
                TD3DXVECTOR3 Pos;
                W->CalcVertexFor(From.x + (To.x - From.x) * t, From.y + (To.y - From.y) * t, Pos, nullptr);
                Line << Px(Pos);
            }
            P.setPen(QPen(TMultiheadPreviewPainter::Color(ARGB), 1));
            P.drawPolyline(Line);
        });
    // The grid in the grid brightness.
    const float G = W->Editor_GridMaterial.r;
    // A brightness of zero skips the vertex calculation as well as the drawing, which matters at
    // high mesh resolutions.
    if (G > 0) {
        const int Nx = W->GridResolutionX(), Ny = W->GridResolutionY();
        // Nx cells need Nx + 1 vertices, and the vertices are stored row by row. With Nx = 4 and
        // Ny = 2 there are 15 points, and the vertex at i = 3, j = 1 sits at index 1 * 5 + 3 = 8.
        std::vector<QPointF> Grid(size_t(Nx + 1) * size_t(Ny + 1));
        for (int j = 0; j <= Ny; ++j)
            for (int i = 0; i <= Nx; ++i) {
                TD3DXVECTOR3 Pos;
                W->CalcVertexFor(float(i) / float(Nx), float(j) / float(Ny), Pos, nullptr);
                Grid[size_t(j) * size_t(Nx + 1) + size_t(i)] = Px(Pos);
            }
        // Turns the brightness factor into an 8-bit grey: 0.5 becomes 127.5 and rounds to 128. The
        // clamp keeps a factor above 1 from giving QColor an invalid component.
        const int V = std::clamp(int(std::lround(G * 255)), 0, 255);
        P.setPen(QPen(QColor(V, V, V), 1));
        // A row lies contiguously in Grid, so it can be drawn in place from a pointer to its first
        // vertex.
        for (int j = 0; j <= Ny; ++j) P.drawPolyline(&Grid[size_t(j) * size_t(Nx + 1)], Nx + 1);
        // The vertices of a column are Nx + 1 entries apart, so they are gathered into this buffer
        // before drawing. One buffer serves all columns because each pass overwrites all of its Ny
        // + 1 entries.
        std::vector<QPointF> Column(size_t(Ny + 1));
        for (int i = 0; i <= Nx; ++i) {
            for (int j = 0; j <= Ny; ++j) Column[size_t(j)] = Grid[size_t(j) * size_t(Nx + 1) + size_t(i)];
            P.drawPolyline(Column.data(), Ny + 1);
        }
    }
    // Handles: lines to the control-vector handles, then the handles.
    const auto Tint = [W](const TQMX_WarpBezierPoint* Pt, TQMX_WarpPointSelectionType Type) {
        // Reads the selection and the edited handle at the time of each call, so the tint follows
        // the warp's state without being stored with the handle.
        return TMultiheadPreviewPainter::Tint(Pt, Type, W->FSelectedPoint, W->FEditedPointType, cTintPlain);
    };
    const auto Handle = [&Draw](const TD3DXVECTOR3& At, uint32_t ARGB, float Scale, const QString& Bitmap) {
        Draw.Handle(At, ARGB, Scale, Bitmap);
    };
    const QString& Ring = TMultiheadPreviewPainter::cRing;
    TQMX_WarpBezierScreen& Screen = *W->WarpBezierScreen();
    // Listed in order around the rectangle. The polygon below joins them in this sequence, and
    // swapping two neighbours would make its outline cross itself.
    TQMX_WarpBezierTexPoint* TexCorners[] = {&Screen.TexTopLeft, &Screen.TexTopRight, &Screen.TexBottomRight,
                                             &Screen.TexBottomLeft};
    // The texture rectangle in orange once a texture corner left its reset.
    if (!Screen.TexCornersAtReset()) {
        P.setPen(QPen(QColor(255, 128, 0), 1));
        P.drawPolygon(QPolygonF{Px(TexCorners[0]->MouseControlVectorDest), Px(TexCorners[1]->MouseControlVectorDest),
                                Px(TexCorners[2]->MouseControlVectorDest), Px(TexCorners[3]->MouseControlVectorDest)});
    }
    if (W->Editor_InTexMode) {
        // Texture mode: only the corners' four handles each.
        const TQMX_WarpBezierTexPoint* SelectedTex = W->GetSelected_WarpTexPoint();
        for (TQMX_WarpBezierTexPoint* T : TexCorners) {
            const TQMX_WarpBezierPoint* Pt = T->AssignedWarpPoint;
            // The hover flags and the corner bitmap come from the assigned warp point, so a
            // texture corner without one cannot be drawn as a handle.
            if (!Pt) continue;
            // Hover is tested first and therefore wins over the selected tint. The hover flags
            // live on the warp point while the selection is compared by texture point, which is
            // why both T and Pt are needed here.
            const auto TexTint = [&](TQMX_WarpPointSelectionType Type) {
                if (Pt->MouseOver[size_t(Type)]) return TMultiheadPreviewPainter::cTintHover;
                if (T == SelectedTex && W->FEditedPointType == Type) return TMultiheadPreviewPainter::cTintSelected;
                return cTintPlain;
            };
            // The three connecting lines go down before the four handles, so the bitmaps cover the
            // line ends.
            P.setPen(QPen(QColor(128, 255, 128), 1));
            P.drawLine(Px(T->MouseControlVectorPrev), Px(T->PaintVectorSource));
            P.drawLine(Px(T->PaintVectorSource), Px(T->MouseControlVectorNext));
            P.drawLine(Px(T->MouseControlVectorDest), Px(T->PaintVectorSource));
            const QString& Corner = warpEditorCornerBitmap(Pt->PointType);
            // The source position is drawn at full size and the other three at three quarters,
            // which keeps the main handle recognisable when they lie close together. The two
            // position handles carry the corner's bitmap, the two control vectors the ring.
            Handle(T->PaintVectorSource, TexTint(wptPosition), 1, Corner);
            Handle(T->MouseControlVectorDest, TexTint(wptDestPosition), 0.75f, Corner);
            Handle(T->MouseControlVectorPrev, TexTint(wptCVPrev), 0.75f, Ring);
            Handle(T->MouseControlVectorNext, TexTint(wptCVNext), 0.75f, Ring);
        }
        // Leaves before the warp's own handles are drawn, so texture mode shows no handles besides
        // those of the texture corners.
        return;
    }
    const QColor VectorLine(128, 128, 255);
    Draw.Ring(W->GetTopLine(), VectorLine, Tint,
              [](const TQMX_WarpBezierPoint* B) -> const QString& { return warpEditorCornerBitmap(B->PointType); });
    Draw.InnerPoints(W->FirstAdditionalPoint(), VectorLine, Tint, W->FSelectedPoint);
}

// ---- frame ------------------------------------------------------------------

TFrame_QMX_WarpEditor::TFrame_QMX_WarpEditor(QWidget* Parent)
    : TMultiheadEditorFrame(Parent, QStringLiteral("Frame_QMX_WarpEditor")) {
    auto* Layout = new QHBoxLayout(this);
    PaintBox_Warp = new TQMX_WarpEditor_Preview(this);
    AttachPreview(PaintBox_Warp, Layout);
    TMultiheadEditorColumn Col(this, Layout);

    // These three calls fix the order of the groups in the column. They must also come before
    // BindValueFields and ConnectHandlers, which use the control pointers as they stand at that
    // time; until the builders have run, the members declared in this class are still null.
    BuildWarpViewAndMeshGroups(Col);
    BuildPointGroups(Col);
    BuildTextureWarpGroup(Col);

    Button_Exit = Col.Finish();
    // As the default button it reacts to Enter when no other push button of the dialog has taken
    // that role.
    Button_Exit->setDefault(true);

    BindValueFields();
    ConnectHandlers();
}

// The warp, editor-view and mesh groups of the column.
void TFrame_QMX_WarpEditor::BuildWarpViewAndMeshGroups(TMultiheadEditorColumn& Col) {
    ComboBox_WarpName =
        NameGroup(Col, QStringLiteral("Warp"), QStringLiteral("ComboBox_WarpName"), QStringLiteral("Warp name:"),
                  QStringLiteral("Warp"), OpenDialog_Warp, SaveDialog_Warp);

    auto [ViewGroup, ViewForm] = Col.Group(QStringLiteral("Editor view"));
    Col.ViewRows(ViewGroup, ViewForm, MouseUpDownEdit_View_Zoom, MouseUpDownEdit_View_XPos, MouseUpDownEdit_View_YPos,
                 CheckBox_Preview_EditorView);
    TrackBar_GridBrightness = Col.Slider(ViewGroup, QStringLiteral("TrackBar_GridBrightness"));
    ViewForm->addRow(QStringLiteral("Grid:"), TrackBar_GridBrightness);
    TrackBar_ContentBrightness = Col.Slider(ViewGroup, QStringLiteral("TrackBar_ContentBrightness"));
    Button_CaptureContent = Col.Button(ViewGroup, QStringLiteral("C"), QStringLiteral("Button_CaptureContent"),
                                       QStringLiteral("Capture actual frame from Screen/head"));
    Button_CaptureContent->setFixedWidth(28);
    auto* ContentRow = new QHBoxLayout;
    ContentRow->addWidget(TrackBar_ContentBrightness, 1);
    ContentRow->addWidget(Button_CaptureContent);
    ViewForm->addRow(QStringLiteral("Content:"), ContentRow);
    Button_EditorViewDefault =
        Col.Button(ViewGroup, QStringLiteral("D E F ."), QStringLiteral("Button_EditorViewDefault"),
                   QStringLiteral("Reset to default editor-view"));
    ViewForm->addRow(Button_EditorViewDefault);

    auto [MeshGroup, MeshForm] = Col.Group(QStringLiteral("Mesh settings"));
    ComboBox_WarpMeshType = new QComboBox(MeshGroup);
    ComboBox_WarpMeshType->setObjectName(QStringLiteral("ComboBox_WarpMeshType"));
    // The entry order is the numeric order of TQMX_MeshCalcType: the chosen index is cast to that
    // type when the user picks an entry, and the type is cast back to an index when the controls
    // are filled. A new entry also needs the upper clamp limit of 2 in the handler raised.
    ComboBox_WarpMeshType->addItems(
        {QStringLiteral("Constant (Default)"), QStringLiteral("Constant soft"), QStringLiteral("Progressive")});
    MeshForm->addRow(QStringLiteral("Mesh type:"), ComboBox_WarpMeshType);
    MouseUpDownEdit_ResolutionX = Col.FieldRow(MeshGroup, MeshForm, QStringLiteral("MouseUpDownEdit_ResolutionX"),
                                               QStringLiteral("Mesh resolution X:"));
    MouseUpDownEdit_ResolutionY =
        Col.FieldRow(MeshGroup, MeshForm, QStringLiteral("MouseUpDownEdit_ResolutionY"), QStringLiteral("Y:"));
}

// The groups of the selected point, line point and inner point.
void TFrame_QMX_WarpEditor::BuildPointGroups(TMultiheadEditorColumn& Col) {
    auto [SelectGroup, SelectForm] = Col.Group(QStringLiteral("Selected Point"));
    auto* SelectRow = new QHBoxLayout;
    const char* SelectCaptions[] = {"TL", "TR", "BR", "BL", "FI"};
    const char* SelectHints[] = {"Select point: Top-Left", "Select point: Top-Right", "Select point: Bottom-Right",
                                 "Select point: Bottom-Left", "Select point: First inner point"};
    const char* SelectNames[] = {"SpeedButton_Select_TopLeft", "SpeedButton_Select_TopRight",
                                 "SpeedButton_Select_BottomRight", "SpeedButton_Select_BottomLeft",
                                 "SpeedButton_Select_FirstInner"};
    // The loop index ties together the caption, hint, object name, array slot and the code given
    // to SelectPoint, so all of these lists must keep the same order. Index 2, for example, is
    // "BR", which SelectPoint maps to GetBottomLine.
    for (int i = 0; i < 5; ++i) {
        SpeedButton_Select[size_t(i)] =
            Col.Button(SelectGroup, QString::fromLatin1(SelectCaptions[i]), QString::fromLatin1(SelectNames[i]),
                       QString::fromLatin1(SelectHints[i]));
        SpeedButton_Select[size_t(i)]->setCheckable(true);
        SpeedButton_Select[size_t(i)]->setFixedWidth(36);
        SelectRow->addWidget(SpeedButton_Select[size_t(i)]);
        // The index is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(SpeedButton_Select[size_t(i)], &QPushButton::clicked, this, [this, i] { SelectPoint(i); });
    }
    SelectForm->addRow(SelectRow);
    Col.StepRow(SelectGroup, SelectForm, Button_PrevPoint, Button_NextPoint, Button_DeleteSelectedPoint);
    auto* Hint1 = new QLabel(QStringLiteral("Insert pt. = DBLCK"), SelectGroup);
    Hint1->setToolTip(QStringLiteral("Left double-click inserts a new warp point"));
    auto* Hint2 = new QLabel(QStringLiteral("+ CTRL = inner pt."), SelectGroup);
    Hint2->setToolTip(QStringLiteral("Hold down CONTROL while double-clicking to insert a new INNER-point"));
    auto* Hint3 = new QLabel(QStringLiteral("+ SHIFT = line pt."), SelectGroup);
    Hint3->setToolTip(QStringLiteral("Hold down SHIFT while double-clicking to insert a new LINE-point"));
    SelectForm->addRow(Hint1);
    SelectForm->addRow(Hint2, Hint3);

    QFormLayout* LineForm = PointGroups(Col);
    Button_EdgePoint_Reset =
        Col.Button(GroupBox_SelectedLinePoint, QStringLiteral("D E F A U L T"),
                   QStringLiteral("Button_EdgePoint_Reset"), QStringLiteral("Reset this point to its default values"));
    LineForm->addRow(Button_EdgePoint_Reset);
}

// The texture-warp group of the selected edge point.
void TFrame_QMX_WarpEditor::BuildTextureWarpGroup(TMultiheadEditorColumn& Col) {
    auto TexGroupAndForm = Col.Group(QStringLiteral("Texture-warp @ selected edge-point"));
    // The pair is unpacked into ordinary variables because the lambda below captures them, and
    // C++17 does not allow capturing structured bindings.
    QGroupBox* TexGroup = TexGroupAndForm.first;
    QFormLayout* TexForm = TexGroupAndForm.second;
    GroupBox_TextureWarp = TexGroup;
    SpeedButton_TextureWarpMode =
        Col.Button(TexGroup, QStringLiteral("TEX-warp"), QStringLiteral("SpeedButton_TextureWarpMode"),
                   QStringLiteral("Texture-warp mode (For edge points only)"));
    SpeedButton_TextureWarpMode->setCheckable(true);
    TexForm->addRow(SpeedButton_TextureWarpMode);
    MouseUpDownEdit_SelectedTexPoint_PositionX = Col.FieldRow(
        TexGroup, TexForm, QStringLiteral("MouseUpDownEdit_SelectedTexPoint_PositionX"), QStringLiteral("Position X:"));
    MouseUpDownEdit_SelectedTexPoint_PositionY = Col.FieldRow(
        TexGroup, TexForm, QStringLiteral("MouseUpDownEdit_SelectedTexPoint_PositionY"), QStringLiteral("Y:"));
    // Builds the same set of controls for either control vector. The pointers are taken by
    // reference so that the caller's members receive the new widgets, and Side completes the
    // object names: "Prev" gives MouseUpDownEdit_SelectedTexPoint_PrevX and
    // CheckBox_SelectedTexPoint_Prev_Linear.
    const auto TexVectorRows = [&](const QString& Side, const QString& Caption, TMouseUpDownEdit*& X,
                                   TMouseUpDownEdit*& Y, TMouseUpDownEdit*& Length, QCheckBox*& Linear,
                                   QCheckBox*& Fixed) {
        X = Col.FieldRow(TexGroup, TexForm, QStringLiteral("MouseUpDownEdit_SelectedTexPoint_%1X").arg(Side), Caption);
        Y = Col.FieldRow(TexGroup, TexForm, QStringLiteral("MouseUpDownEdit_SelectedTexPoint_%1Y").arg(Side),
                         QStringLiteral("Y:"));
        Length = Col.Field(TexGroup, QStringLiteral("MouseUpDownEdit_SelectedTexPoint_%1Length").arg(Side));
        Linear = new QCheckBox(QStringLiteral("Lin."), TexGroup);
        Linear->setObjectName(QStringLiteral("CheckBox_SelectedTexPoint_%1_Linear").arg(Side));
        Fixed = new QCheckBox(QStringLiteral("Fix."), TexGroup);
        Fixed->setObjectName(QStringLiteral("CheckBox_SelectedTexPoint_%1_Fixed").arg(Side));
        auto* Row = new QHBoxLayout;
        Row->addWidget(Length);
        Row->addWidget(Linear);
        Row->addWidget(Fixed);
        TexForm->addRow(QStringLiteral("Length:"), Row);
    };
    TexVectorRows(QStringLiteral("Prev"), QStringLiteral("PREV-Vector X:"), MouseUpDownEdit_SelectedTexPoint_PrevX,
                  MouseUpDownEdit_SelectedTexPoint_PrevY, MouseUpDownEdit_SelectedTexPoint_PrevLength,
                  CheckBox_SelectedTexPoint_Prev_Linear, CheckBox_SelectedTexPoint_Prev_Fixed);
    TexVectorRows(QStringLiteral("Next"), QStringLiteral("NEXT-Vector X:"), MouseUpDownEdit_SelectedTexPoint_NextX,
                  MouseUpDownEdit_SelectedTexPoint_NextY, MouseUpDownEdit_SelectedTexPoint_NextLength,
                  CheckBox_SelectedTexPoint_Next_Linear, CheckBox_SelectedTexPoint_Next_Fixed);
    Button_TexPoint_Reset =
        Col.Button(TexGroup, QStringLiteral("D E F A U L T"), QStringLiteral("Button_TexPoint_Reset"),
                   QStringLiteral("Reset this point to its default values"));
    TexForm->addRow(Button_TexPoint_Reset);
}

// The value fields: each reads and writes one value.
void TFrame_QMX_WarpEditor::BindValueFields() {
    using W = TQMX_WarpConfiguration;
    BindSharedValueFields();
    AddVectorField(MouseUpDownEdit_SelectedPoint_PositionX, SelectedLinePoint, &TQMX_WarpBezierPoint::DestPosition,
                   &TD3DXVECTOR3::x);
    AddPointField(MouseUpDownEdit_SelectedPoint_LineFactor, SelectedLinePoint, &TQMX_WarpBezierPoint::SourceFactor);
    // The fields are given this getter instead of a point, so the texture corner is looked up from
    // the configuration and the binding does not depend on which corner is selected when the frame
    // is built.
    const auto Tex = [](W* C) { return C->GetSelected_WarpTexPoint(); };
    // Names the value by two member pointers, first the vector within the texture point and then
    // its axis. ControlVectorPrev with x, for instance, binds the field to the x component of the
    // previous control vector.
    const auto TexVectorField = [&](TMouseUpDownEdit* Edit, TD3DXVECTOR3 TQMX_WarpBezierTexPoint::*Field,
                                    float TD3DXVECTOR3::*Axis) {
        FValueFields.push_back(MultiheadVectorValueField<W>(Edit, Tex, Field, Axis));
    };
    const auto TexLengthField = [&](TMouseUpDownEdit* Edit, float TQMX_WarpBezierTexPoint::*Field) {
        FValueFields.push_back(MultiheadPointValueField<W>(Edit, Tex, Field));
    };
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_PositionX, &TQMX_WarpBezierTexPoint::DestPosition,
                   &TD3DXVECTOR3::x);
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_PositionY, &TQMX_WarpBezierTexPoint::DestPosition,
                   &TD3DXVECTOR3::y);
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_PrevX, &TQMX_WarpBezierTexPoint::ControlVectorPrev,
                   &TD3DXVECTOR3::x);
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_PrevY, &TQMX_WarpBezierTexPoint::ControlVectorPrev,
                   &TD3DXVECTOR3::y);
    TexLengthField(MouseUpDownEdit_SelectedTexPoint_PrevLength, &TQMX_WarpBezierTexPoint::ControlVectorPrevLength);
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_NextX, &TQMX_WarpBezierTexPoint::ControlVectorNext,
                   &TD3DXVECTOR3::x);
    TexVectorField(MouseUpDownEdit_SelectedTexPoint_NextY, &TQMX_WarpBezierTexPoint::ControlVectorNext,
                   &TD3DXVECTOR3::y);
    TexLengthField(MouseUpDownEdit_SelectedTexPoint_NextLength, &TQMX_WarpBezierTexPoint::ControlVectorNextLength);
}

// The buttons, boxes, sliders and the autosave timer.
void TFrame_QMX_WarpEditor::ConnectHandlers() {
    // Qt emits clicked for user actions but not for setChecked, so FillControls can update these
    // boxes without triggering the handler. Switching to toggled would lose that separation.
    for (QCheckBox* Box : {CheckBox_SelectedTexPoint_Prev_Linear, CheckBox_SelectedTexPoint_Prev_Fixed,
                           CheckBox_SelectedTexPoint_Next_Linear, CheckBox_SelectedTexPoint_Next_Fixed})
        connect(Box, &QCheckBox::clicked, this, [this, Box] { TexCheckBoxClick(Box); });
    connect(SpeedButton_TextureWarpMode, &QPushButton::clicked, this, [this] {
        if (WithinAssignment || !FConfiguration) return;
        // The flag on the warp decides the mode, not the button. Fill then sets the button's
        // checked state from the flag, and the repaint shows the matching set of handles.
        FConfiguration->Editor_InTexMode = !FConfiguration->Editor_InTexMode;
        Paint();
        Fill();
    });
    connect(Button_TexPoint_Reset, &QPushButton::clicked, this, [this] { ResetTexPoint(); });
    connect(Button_LoadFrom, &QPushButton::clicked, this, [this] { LoadFrom(OpenDialog_Warp); });
    connect(Button_SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    // Both fields share one handler because it reads and applies X and Y together.
    connect(MouseUpDownEdit_ResolutionX, &QLineEdit::editingFinished, this, [this] { ResolutionExit(); });
    connect(MouseUpDownEdit_ResolutionY, &QLineEdit::editingFinished, this, [this] { ResolutionExit(); });
    // The head's current picture goes into the preview from now on.
    connect(Button_CaptureContent, &QPushButton::clicked, this, [this] {
        if (!FConfiguration) return;
        FConfiguration->Editor_ContentUpdateRequested = true;
        Paint();
    });
    // QComboBox emits activated only when the user chooses an entry, so the setCurrentIndex call
    // in FillControls does not come back here and mark the warp as changed.
    connect(ComboBox_WarpMeshType, &QComboBox::activated, this, [this](int Index) {
        if (!FConfiguration) return;
        // The new type, the dirty mark and the forced recalculation belong in one locked step, so
        // rendering that honours the lock does not meet the new type with the old mesh. Without
        // the lock nothing is changed and no repaint is made.
        if (!Locked([Index](TQMX_WarpConfiguration* C) {
                C->SetWarpCalcType(TQMX_MeshCalcType(std::clamp(Index, 0, 2)));
                C->SetIsDirty(true);
                C->ForceRecalcAll(true);
            }))
            return;
        Paint();
    });
    connect(Button_EdgePoint_Reset, &QPushButton::clicked, this, [this] { ResetEdgePoint(); });
    // Maps the direction to SelectPoint's step codes: true for the next point is 6, false for the
    // previous point is 5.
    ConnectSharedHandlers([this](bool Next) { SelectPoint(Next ? 6 : 5); });
}

TFrame_QMX_WarpEditor::~TFrame_QMX_WarpEditor() = default;

// The preview keeps a configuration pointer of its own, so a change of warp has to reach it as
// well as the frame. It is set first, which means the preview already refers to the new warp while
// Assign works.
void TFrame_QMX_WarpEditor::SetAssignedWarpConfiguration(TQMX_WarpConfiguration* Value) {
    PaintBox_Warp->SetWarp(Value);
    Assign(Value);
}

// Copies the warp's state into the controls. C is dereferenced straight away and must not be null.
// Widgets that could start an edit are either connected to signals that setters do not emit or
// written through SetText.
void TFrame_QMX_WarpEditor::FillControls(TQMX_WarpConfiguration* C) {
    // The box holds a single entry, the name of the edited warp. It is rebuilt when that name
    // differs, for example after a switch to a saved copy, and left alone on ordinary refills.
    if (ComboBox_WarpName->count() == 0 || ComboBox_WarpName->itemText(0) != C->GetName()) {
        ComboBox_WarpName->clear();
        ComboBox_WarpName->addItem(C->GetName());
    }
    FillSharedControls(C);
    SetText(MouseUpDownEdit_ResolutionX, QString::number(C->GridResolutionX()));
    SetText(MouseUpDownEdit_ResolutionY, QString::number(C->GridResolutionY()));
    // Skipped while the box has the focus, so a refill does not move the entry under a user who is
    // stepping through the list.
    if (!ComboBox_WarpMeshType->hasFocus()) ComboBox_WarpMeshType->setCurrentIndex(int(C->WarpCalcType()));
    TQMX_WarpBezierPoint* S = C->FSelectedPoint;
    // The four line getters return corner points here: top is top-left, right is top-right, bottom
    // is bottom-right and left is bottom-left. The order matches SpeedButton_Select and the codes
    // 0 to 4 of SelectPoint.
    const TQMX_WarpBezierPoint* Corners[] = {C->GetTopLine(), C->GetRightLine(), C->GetBottomLine(), C->GetLeftLine(),
                                             C->FirstAdditionalPoint()};
    // The test of S is needed because FirstAdditionalPoint can be null. With nothing selected and
    // no inner point, null would equal null and the "FI" button would appear checked.
    for (size_t i = 0; i < 5; ++i) SpeedButton_Select[i]->setChecked(S && S == Corners[i]);
    Button_EdgePoint_Reset->setEnabled(C->IsCorner(S));
    // The texture group while a corner (of a warp, not a soft-edge warp) is selected.
    TQMX_WarpBezierTexPoint* T = C->WarpType() == wtWarp ? C->GetSelected_WarpTexPoint() : nullptr;
    GroupBox_TextureWarp->setVisible(T != nullptr);
    SpeedButton_TextureWarpMode->setEnabled(T != nullptr);
    // Set even when the group is hidden, so the button agrees with the warp's flag as soon as a
    // corner is selected again.
    SpeedButton_TextureWarpMode->setChecked(C->Editor_InTexMode);
    if (T) {
        CheckBox_SelectedTexPoint_Prev_Linear->setChecked(T->ControlVectorPrevLengthLinear);
        CheckBox_SelectedTexPoint_Prev_Fixed->setChecked(T->ControlVectorPrevLengthFixed);
        CheckBox_SelectedTexPoint_Next_Linear->setChecked(T->ControlVectorNextLengthLinear);
        CheckBox_SelectedTexPoint_Next_Fixed->setChecked(T->ControlVectorNextLengthFixed);
        // A length can be typed only while its Fixed flag is set. This is why a click on a "Fix."
        // box has to be followed by a refill.
        MouseUpDownEdit_SelectedTexPoint_PrevLength->setEnabled(T->ControlVectorPrevLengthFixed);
        MouseUpDownEdit_SelectedTexPoint_NextLength->setEnabled(T->ControlVectorNextLengthFixed);
    }
}

// Transfers one check box to the matching flag of the selected texture corner. The sender is
// recognised by its pointer, so one handler serves all four boxes.
void TFrame_QMX_WarpEditor::TexCheckBoxClick(QCheckBox* Box) {
    TQMX_WarpConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    // Locked reports just whether the lambda ran. This flag adds whether a texture corner was
    // selected, and without one the warp is neither marked dirty nor repainted.
    bool Changed = false;
    const bool On = Box->isChecked();
    if (!Locked([&](TQMX_WarpConfiguration* L) {
            TQMX_WarpBezierTexPoint* T = L->GetSelected_WarpTexPoint();
            if (!T) return;
            if (Box == CheckBox_SelectedTexPoint_Prev_Linear)
                T->ControlVectorPrevLengthLinear = On;
            else if (Box == CheckBox_SelectedTexPoint_Prev_Fixed)
                T->ControlVectorPrevLengthFixed = On;
            else if (Box == CheckBox_SelectedTexPoint_Next_Linear)
                T->ControlVectorNextLengthLinear = On;
            else if (Box == CheckBox_SelectedTexPoint_Next_Fixed)
                T->ControlVectorNextLengthFixed = On;
            // Recalculates while the lock is still held, because the flag just written influences
            // the control vector lengths.
            L->ForceRecalcAll(true);
            L->SetIsDirty(true);
            Changed = true;
        }) ||
        !Changed)
        return;
    C->Assigned_Manager()->IncLastChangeTAG();
    Paint();
    // Also enables or disables the length field next to the box, which depends on the flag that
    // has just changed.
    Fill();
    AfterEdit();
}

// Finds the selected texture corner in a table, then leaves the question, the locking and the
// repaint to AskAndReset. Each row pairs a corner with the name shown to the user and the method
// that resets it.
void TFrame_QMX_WarpEditor::ResetTexPoint() {
    TQMX_WarpConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    TQMX_WarpBezierScreen& S = *C->WarpBezierScreen();
    struct TTexReset {
        TQMX_WarpBezierTexPoint* Corner;
        const char* Name;
        void (TQMX_WarpConfiguration::*Reset)();
    };
    const TTexReset Resets[] = {
        {&S.TexTopLeft, "top-left", &TQMX_WarpConfiguration::ResetTopLeftTex},
        {&S.TexTopRight, "top-right", &TQMX_WarpConfiguration::ResetTopRightTex},
        {&S.TexBottomRight, "bottom-right", &TQMX_WarpConfiguration::ResetBottomRightTex},
        {&S.TexBottomLeft, "bottom-left", &TQMX_WarpConfiguration::ResetBottomLeftTex},
    };
    for (const TTexReset& R : Resets) {
        // Compares addresses, not values, so two corners with equal coordinates are still told
        // apart. The rows hold addresses of members and are never null, hence a null selection
        // matches none of them and no question appears.
        if (C->GetSelected_WarpTexPoint() != R.Corner) continue;
        AskAndReset(QStringLiteral("Really reset %1 texture-warp point?\r\nAll values will be set to default...")
                        .arg(QString::fromLatin1(R.Name)),
                    R.Reset);
        return;
    }
}

// Saves a copy and, if that copy belongs to the same collection as the edited warp, continues
// editing the copy. In all other cases the frame stays on the current warp.
void TFrame_QMX_WarpEditor::SaveAsClick() {
    TQMX_WarpConfiguration* C = FConfiguration;
    const QString Chosen = SaveCopy(SaveDialog_Warp);
    if (Chosen.isEmpty()) return;
    // A copy among the warps of its kind becomes the edited warp.
    if (!InFolder(Chosen, QFileInfo(C->FileName()).absolutePath())) return;
    TQMX_WarpConfiguration_Manager* M = C->Assigned_Manager();
    const QString Name = TQMX_WarpConfiguration_Manager::FileNameToWarpName(Chosen);
    // Ordinary warps and soft-edge warps are fetched by separate manager calls, so the kind of the
    // current warp decides which one is asked for the copy.
    TQMX_WarpConfiguration* Copy =
        C->WarpType() == wtWarp ? M->GetWarpForEditing(Name) : M->GetSoftedgeWarpForEditing(Name);
    // Covers a copy that the manager does not supply, and saving under the warp's own name, where
    // the lookup returns the warp that is already being edited.
    if (!Copy || Copy == C) return;
    // The editing mode and the grid brightness are carried over before the assignment, since
    // assigning fills the controls from the copy. The user then sees no jump in the grid slider.
    Copy->Editor_Mode = C->Editor_Mode;
    Copy->Editor_GridMaterial = C->Editor_GridMaterial;
    SetAssignedWarpConfiguration(Copy);
    M->IncLastChangeTAG();
}

// Applies both resolution fields as one change, so the mesh is recalculated once even when X and Y
// differ together.
void TFrame_QMX_WarpEditor::ResolutionExit() {
    TQMX_WarpConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    bool OkX = false, OkY = false;
    const int X = MouseUpDownEdit_ResolutionX->text().trimmed().toInt(&OkX);
    const int Y = MouseUpDownEdit_ResolutionY->text().trimmed().toInt(&OkY);
    // Surrounding blanks are accepted, but the rest must be an integer: " 32 " gives 32, while
    // "3.5" or an empty field is logged and leaves the warp as it was, even if the other field is
    // valid.
    if (!OkX || !OkY) {
        MultiheadEditorLog(QStringLiteral("Warp editor: the mesh resolution is no whole number"));
        return;
    }
    // QLineEdit also reports finished editing when the focus leaves, so merely tabbing through the
    // fields arrives here. Returning early keeps that from marking the warp dirty and rebuilding
    // the mesh.
    if (X == C->GridResolutionX() && Y == C->GridResolutionY()) return;
    if (!Locked([X, Y](TQMX_WarpConfiguration* L) {
            L->SetGridResolutionX(X);
            L->SetGridResolutionY(Y);
            L->SetIsDirty(true);
            L->ForceRecalcAll(true);
        }))
        return;
    Paint();
}

// Takes the codes of the five selection buttons, 0 to 4, plus 5 for the previous and 6 for the
// next point in the linked list. Other codes change nothing but still refresh the view.
void TFrame_QMX_WarpEditor::SelectPoint(int Which) {
    TQMX_WarpConfiguration* C = FConfiguration;
    if (!C) return;
    TQMX_WarpBezierPoint* S = C->FSelectedPoint;
    switch (Which) {
        case 0:
            C->SetSelected_WarpPoint(C->GetTopLine());
            break;
        case 1:
            C->SetSelected_WarpPoint(C->GetRightLine());
            break;
        case 2:
            C->SetSelected_WarpPoint(C->GetBottomLine());
            break;
        case 3:
            C->SetSelected_WarpPoint(C->GetLeftLine());
            break;
        case 4:
            C->SetSelected_WarpPoint(C->FirstAdditionalPoint());
            break;
        case 5:
            // Stepping needs a starting point, so without a selection this and the next case keep
            // things as they are.
            if (S) C->SetSelected_WarpPoint(S->PrevPoint);
            break;
        case 6:
            if (S) C->SetSelected_WarpPoint(S->NextPoint);
            break;
        default:
            break;
    }
    Paint();
    // Needed even if the selection stays the same: a checkable button flips itself when clicked,
    // so a second click on "TL" would show it released although the top-left corner is still
    // selected. Refilling sets the buttons from the actual selection.
    Fill();
}

bool TFrame_QMX_WarpEditor::AskAndReset(const QString& Question, void (TQMX_WarpConfiguration::*Reset)()) {
    // The question is asked before the lock is taken, so rendering is not held up while the
    // message box waits for an answer.
    if (!FConfiguration || !AskReset(Question)) return false;
    // Calls the chosen reset method through its member pointer, which lets corner, texture and
    // whole-warp resets share this one path.
    if (!Locked([Reset](TQMX_WarpConfiguration* L) { (L->*Reset)(); })) return false;
    Paint();
    Fill();
    return true;
}

void TFrame_QMX_WarpEditor::ResetPoints() {
    // The follow-up depends on the result, so answering No or failing to get the lock does not
    // count as an edit.
    if (AskAndReset(QStringLiteral("Really reset warp?\r\nAll additional points will be deleted..."),
                    &TQMX_WarpConfiguration::ClearPoints))
        AfterEdit();
}

// The counterpart of ResetTexPoint for the warp's own corners. A selected line point or inner
// point is none of the four corners, so it ends the loop without a question.
void TFrame_QMX_WarpEditor::ResetEdgePoint() {
    TQMX_WarpConfiguration* C = FConfiguration;
    if (!C || WithinAssignment) return;
    struct TCornerReset {
        TQMX_WarpBezierPoint* Corner;
        const char* Name;
        void (TQMX_WarpConfiguration::*Reset)();
    };
    // Built anew on each call because the corner pointers belong to the warp currently assigned.
    // If the selection equals GetBottomLine(), for example, the user is asked about the
    // "bottom-right" point and ResetBottomRightPoint is run.
    const TCornerReset Resets[] = {
        {C->GetTopLine(), "top-left", &TQMX_WarpConfiguration::ResetTopLeftPoint},
        {C->GetRightLine(), "top-right", &TQMX_WarpConfiguration::ResetTopRightPoint},
        {C->GetBottomLine(), "bottom-right", &TQMX_WarpConfiguration::ResetBottomRightPoint},
        {C->GetLeftLine(), "bottom-left", &TQMX_WarpConfiguration::ResetBottomLeftPoint},
    };
    for (const TCornerReset& R : Resets) {
        if (C->FSelectedPoint != R.Corner) continue;
        AskAndReset(QStringLiteral("Really reset %1 warp point?\r\nAll values will be set to default...")
                        .arg(QString::fromLatin1(R.Name)),
                    R.Reset);
        // At most one question is asked per click, whether or not the user confirms it.
        return;
    }
}

// ---- dialog -----------------------------------------------------------------

TForm_QMX_Warp_Editor::TForm_QMX_Warp_Editor(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_QMX_Warp_Editor"));
    // The form is the frame's Qt parent and deletes it, so Frame is valid exactly as long as the
    // form and must not be deleted separately.
    Frame = new TFrame_QMX_WarpEditor(this);
    MultiheadEditorFormLayout(this, Frame, Frame->Button_Exit, [this] { Frame->ExitClick(); });
}

QString WarpEditorCaption(TQMX_WarpEditorEditingMode Mode) {
    switch (Mode) {
        case weemSoftedgeWarp_Left:
            return QStringLiteral("Softedge-warp editor (LEFT side)");
        case weemSoftedgeWarp_Right:
            return QStringLiteral("Softedge-warp editor (RIGHT side)");
        case weemSoftedgeWarp_Top:
            return QStringLiteral("Softedge-warp editor (TOP side)");
        case weemSoftedgeWarp_Bottom:
            return QStringLiteral("Softedge-warp editor (BOTTOM side)");
        // Any mode that is not one of the four soft-edge sides gets the general caption.
        default:
            return QStringLiteral("Warp editor");
    }
}

bool TQMX_WarpEditorDialog::Execute(TQMX_WarpConfiguration* Warp, QString& WarpNameOUT,
                                    TQMX_SingleAdapterPresentationConfiguration*, int HeadID,
                                    TQMX_WarpEditorEditingMode Editor_Mode) {
    // A modal form runs its own event loop, so a second request can arrive while one is open.
    // Checking FForm refuses it, which keeps the single form pointer and the remembered bounds
    // unambiguous.
    if (!Warp || FForm) return false;
    return MultiheadExecuteEditor(FForm, QStringLiteral("Warp editor"), [&](TForm_QMX_Warp_Editor& Form) {
        // On the first run the rectangle is a default QRect, whose left is 0 and right is -1, so
        // the test fails and the form keeps its own initial geometry. Later runs reopen where the
        // last one was closed.
        if (mBoundsRect.right() > mBoundsRect.left()) Form.setGeometry(mBoundsRect);
        Form.setWindowTitle(WarpEditorCaption(Editor_Mode));
        // The mode is stored on the warp itself and set before the assignment, so it is in place
        // when the frame fills its controls. SaveAsClick later copies it from there.
        Warp->Editor_Mode = Editor_Mode;
        Form.Frame->AssignedHeadID = HeadID;
        // The preview needs a real head number while the frame keeps the value as given: with
        // HeadID = -1 the frame holds -1 and the preview uses head 0.
        Form.Frame->PaintBox_Warp->HeadID = HeadID < 0 ? 0 : HeadID;
        Form.Frame->SetAssignedWarpConfiguration(Warp);
        const int Result = Form.ShowModal();
        // Read before the result is checked, so a cancelled dialog also has its position and size
        // remembered for the next run.
        mBoundsRect = Form.geometry();
        // Leaves WarpNameOUT untouched, so the caller keeps its previous name when the dialog is
        // not confirmed.
        if (Result != mrOk) return false;
        // "Save as..." may have switched the editor to the copy.
        TQMX_WarpConfiguration* Edited = Form.Frame->AssignedWarpConfiguration();
        WarpNameOUT = (Edited ? Edited : Warp)->GetName();
        return true;
    });
}

TQMX_WarpEditorDialog& WarpEditorDialog() {
    // Created on the first call and kept until the program ends. Because all callers share this
    // object, the window bounds survive between runs and the check for an already open form covers
    // every caller of this function.
    static TQMX_WarpEditorDialog Dialog;
    return Dialog;
}
