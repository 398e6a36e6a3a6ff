/*
 * Implements the editor frame once as a template over the configuration type and instantiates it
 * for warp and soft-edge mask configurations. A derived frame builds its controls, binds value
 * fields to them, connects the handlers and then assigns a configuration. From there data runs two
 * ways: Fill copies the configuration into the controls under the rendering lock, and the handlers
 * write user input back, repaint the preview and, for value fields and loaded points, arm the
 * autosave. WithinAssignment keeps the two directions apart, so that filling a control is not
 * taken for an edit.
 */
#include "multihead/forms/MultiheadEditor_Frame.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "services/WindowLayerServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

template <class TConfig>
TMultiheadEditorFrame<TConfig>::TMultiheadEditorFrame(QWidget* Parent, const QString& Name) : QWidget(Parent) {
    setObjectName(Name);
}

// The timer is a child of the frame and goes with it. The configuration is borrowed: nothing here
// deletes it.
template <class TConfig>
TMultiheadEditorFrame<TConfig>::~TMultiheadEditorFrame() = default;

// Has to run before Assign, because Paint uses FPreview without a null check. Fill copes with a
// missing configuration itself, but ChangedTag dereferences its argument, hence the test in the
// callback.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::AttachPreview(TQMX_EditorPreviewWidget* Preview, QHBoxLayout* Layout) {
    FPreview = Preview;
    Preview->OnChanged = [this] {
        Fill();
        if (FConfiguration) ChangedTag(FConfiguration);
    };
    Layout->addWidget(Preview, 1);
}

// Null is accepted: Fill then returns at once and the controls keep what they showed, while the
// handlers ignore input until a configuration is set.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::Assign(TConfig* Value) {
    FConfiguration = Value;
    Fill();
    Paint();
}

// Sets FNameBox and the four file buttons. ConnectSharedHandlers connects two of these buttons,
// and AutosaveStep asks FNameBox for the focus while a save is pending, so this has to run before
// the handlers are connected.
template <class TConfig>
QComboBox* TMultiheadEditorFrame<TConfig>::NameGroup(TMultiheadEditorColumn& Col, const QString& Caption,
                                                     const QString& Name, const QString& Label, const QString& What,
                                                     TQMXOpenDialog*& OpenDialog, TQMXSaveDialog*& SaveDialog) {
    auto [Group, Form] = Col.Group(Caption);
    FNameBox = new QComboBox(Group);
    FNameBox->setObjectName(Name);
    Form->addRow(Label, FNameBox);
    Col.FileRow(Group, Form, What, Button_Save, Button_LoadFrom, Button_ResetPoints, Button_SaveAs, OpenDialog,
                SaveDialog);
    return FNameBox;
}

template <class TConfig>
QFormLayout* TMultiheadEditorFrame<TConfig>::PointGroups(TMultiheadEditorColumn& Col,
                                                         const std::function<void(QGroupBox*, QFormLayout*)>& Inner) {
    auto [LineGroup, LineForm] = Col.Group(QStringLiteral("Selected line-point"));
    GroupBox_SelectedLinePoint = LineGroup;
    Col.LinePointRows(LineGroup, LineForm, MouseUpDownEdit_SelectedPoint_PositionX,
                      MouseUpDownEdit_SelectedPoint_PositionY, MouseUpDownEdit_SelectedPoint_PositionZ,
                      MouseUpDownEdit_SelectedPoint_LineFactor);

    // Inner runs before InnerPointRows so that its rows stand above the shared ones. It may be
    // empty, and calling an empty std::function would throw.
    auto [InnerGroup, InnerForm] = Col.Group(QStringLiteral("Selected inner-point"));
    GroupBox_SelectedInnerPoint = InnerGroup;
    if (Inner) Inner(InnerGroup, InnerForm);
    // The addresses go in the order in which InnerPointRows lays out its rows: source X and Y,
    // destination X and Y, then left, upper, right and lower border. Swapping two entries would
    // put an edit under the wrong label.
    Col.InnerPointRows(
        InnerGroup, InnerForm,
        {&MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX,
         &MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY,
         &MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX, &MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY,
         &MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft, &MouseUpDownEdit_SelectedAdditionalPoint_BorderTop,
         &MouseUpDownEdit_SelectedAdditionalPoint_BorderRight, &MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom});
    return LineForm;
}

// Together with SelectedInnerPoint this splits the selection: for a selected point exactly one of
// the two answers it, and with no selection both answer null. The value fields use them to choose
// their target, so a line-point edit is never bound to an inner point.
template <class TConfig>
typename TMultiheadEditorFrame<TConfig>::TPoint* TMultiheadEditorFrame<TConfig>::SelectedLinePoint(TConfig* C) {
    TPoint* P = C->FSelectedPoint;
    return P && !QMX_EditorIsInner(P) ? P : nullptr;
}

template <class TConfig>
typename TMultiheadEditorFrame<TConfig>::TPoint* TMultiheadEditorFrame<TConfig>::SelectedInnerPoint(TConfig* C) {
    TPoint* P = C->FSelectedPoint;
    return P && QMX_EditorIsInner(P) ? P : nullptr;
}

// The edit pointer is taken by value, so the control must have been created before its field is
// added.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::AddPointField(TMouseUpDownEdit* Edit, TPoint* (*Select)(TConfig*),
                                                   float TPoint::*Field) {
    FValueFields.push_back(MultiheadPointValueField<TConfig>(Edit, Select, Field));
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::AddVectorField(TMouseUpDownEdit* Edit, TPoint* (*Select)(TConfig*),
                                                    TD3DXVECTOR3 TPoint::*Field, float TD3DXVECTOR3::*Axis) {
    FValueFields.push_back(MultiheadVectorValueField<TConfig>(Edit, Select, Field, Axis));
}

// Call it after the groups and view rows are built and before ConnectSharedHandlers, which
// connects just the fields listed by then. A field added later would still be filled from the
// configuration, but typing in it would change nothing.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::BindSharedValueFields() {
    MultiheadAddViewValueFields(FValueFields, MouseUpDownEdit_View_Zoom, MouseUpDownEdit_View_XPos,
                                MouseUpDownEdit_View_YPos);
    AddVectorField(MouseUpDownEdit_SelectedPoint_PositionY, SelectedLinePoint, &TPoint::DestPosition, &TD3DXVECTOR3::y);
    AddVectorField(MouseUpDownEdit_SelectedPoint_PositionZ, SelectedLinePoint, &TPoint::DestPosition, &TD3DXVECTOR3::z);
    AddVectorField(MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX, SelectedInnerPoint, &TPoint::SourcePosition,
                   &TD3DXVECTOR3::x);
    AddVectorField(MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY, SelectedInnerPoint, &TPoint::SourcePosition,
                   &TD3DXVECTOR3::y);
    AddVectorField(MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX, SelectedInnerPoint, &TPoint::DestPosition,
                   &TD3DXVECTOR3::x);
    AddVectorField(MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY, SelectedInnerPoint, &TPoint::DestPosition,
                   &TD3DXVECTOR3::y);
    AddPointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft, SelectedInnerPoint, &TPoint::LeftAncor);
    AddPointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderTop, SelectedInnerPoint, &TPoint::TopAncor);
    AddPointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderRight, SelectedInnerPoint, &TPoint::RightAncor);
    AddPointField(MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom, SelectedInnerPoint, &TPoint::BottomAncor);
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::ConnectSharedHandlers(const std::function<void(bool Next)>& Step) {
    // The lambda copies the edit pointer instead of keeping a reference to F, which would dangle
    // as soon as the vector reallocates.
    for (const TValueField& F : FValueFields)
        connect(F.Edit, &QLineEdit::textChanged, this, [this, Edit = F.Edit] { ValueFieldChanged(Edit); });
    // The signal is clicked rather than toggled, so the setChecked call in FillSharedControls does
    // not trigger it.
    connect(CheckBox_Preview_EditorView, &QCheckBox::clicked, this, [this](bool On) {
        if (WithinAssignment || !FConfiguration) return;
        FConfiguration->SetPreview_EditorView(On);
        Paint();
    });
    // valueChanged also fires when Fill moves the slider, so the WithinAssignment test is what
    // stops a fill from writing the rounded slider position back. A position of 50 stores 0.5 in
    // red, green and blue and 0 in the fourth component.
    const auto Brightness = [this](QSlider* Slider, TD3DCOLORVALUE TConfig::*Material) {
        connect(Slider, &QSlider::valueChanged, this, [this, Material](int Value) {
            if (WithinAssignment || !FConfiguration) return;
            const float V = float(Value) / 100;
            FConfiguration->*Material = {V, V, V, 0};
            Paint();
        });
    };
    Brightness(TrackBar_GridBrightness, &TConfig::Editor_GridMaterial);
    Brightness(TrackBar_ContentBrightness, &TConfig::Editor_ScreenMaterial);
    // The fields are refilled after the reset, since the setters change the configuration and not
    // the edits. An edit with the focus would keep its text, but a fill writes no edit back.
    connect(Button_EditorViewDefault, &QPushButton::clicked, this, [this] {
        if (WithinAssignment || !FConfiguration) return;
        FConfiguration->SetEditorView_Zoom(1);
        FConfiguration->SetEditorView_PanX(0);
        FConfiguration->SetEditorView_PanY(0);
        Paint();
        Fill();
    });
    connect(Button_Save, &QPushButton::clicked, this, [this] {
        if (TConfig* C = FConfiguration) C->Save(C->FileName(), true);
    });
    connect(Button_ResetPoints, &QPushButton::clicked, this, [this] { ResetPoints(); });
    // Step is copied into both lambdas, so the caller may pass a temporary.
    connect(Button_PrevPoint, &QPushButton::clicked, this, [Step] { Step(false); });
    connect(Button_NextPoint, &QPushButton::clicked, this, [Step] { Step(true); });
    connect(Button_DeleteSelectedPoint, &QPushButton::clicked, this, [this] { DeleteSelectedPoint(); });

    // The interval is how often AutosaveStep looks, not how long it waits: the 100 ms are measured
    // there. The same tick keeps the point buttons in line with the selection. It starts last,
    // when the controls the step touches must exist.
    Timer_Autosave = new QTimer(this);
    Timer_Autosave->setInterval(10);
    connect(Timer_Autosave, &QTimer::timeout, this, [this] { AutosaveStep(); });
    Timer_Autosave->start();
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::Paint() {
    FPreview->RequestPaint();
}

// A focused edit is left alone, otherwise a fill would turn a half-typed "1." into "1.000000"
// under the user's hands. Equal text is skipped so that the cursor and the change signal are not
// disturbed.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::SetText(QLineEdit* Edit, const QString& Text) {
    if (!Edit->hasFocus() && Edit->text() != Text) Edit->setText(Text);
}

// If the lock is refused, the controls keep their old contents. The scope guard resets
// WithinAssignment even when FillControls throws; a flag left set would make the handlers ignore
// input from then on. Being declared after the lock, it does so before the lock is released.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::Fill() {
    TConfig* C = FConfiguration;
    if (!C) return;
    TRenderingLock Lock(C, 10000);
    if (!Lock.Granted()) return;
    WithinAssignment = true;
    const auto Done = qScopeGuard([this] { WithinAssignment = false; });
    FillControls(C);
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::FillSharedControls(TConfig* C) {
    // A field whose Get answers false keeps its text, and its value is not used.
    for (const TValueField& F : FValueFields) {
        double V = 0;
        if (F.Get(C, V)) SetText(F.Edit, QString::number(V, 'f', 6));
    }
    CheckBox_Preview_EditorView->setChecked(C->Preview_EditorView());
    // Reading red is enough because the slider handler writes the same value to red, green and
    // blue. Rounding picks the nearest step: 0.296 shows as 30, where a plain cast would give 29.
    TrackBar_GridBrightness->setValue(int(std::lround(C->Editor_GridMaterial.r * 100)));
    TrackBar_ContentBrightness->setValue(int(std::lround(C->Editor_ScreenMaterial.r * 100)));
    TPoint* S = C->FSelectedPoint;
    GroupBox_SelectedLinePoint->setVisible(S && !QMX_EditorIsInner(S));
    GroupBox_SelectedInnerPoint->setVisible(S && QMX_EditorIsInner(S));
}

// A configuration may have no manager; then there is nothing to count.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::ChangedTag(TConfig* C) {
    if (C->Assigned_Manager()) C->Assigned_Manager()->IncLastChangeTAG();
}

// Finds the field bound to Edit and writes the parsed number through it. Text that is no number
// leaves the configuration at its last value.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::ValueFieldChanged(TMouseUpDownEdit* Edit) {
    TConfig* C = FConfiguration;
    // Only text the user changes writes.
    if (!C || WithinAssignment || !Edit->hasFocus()) return;
    double V = 0;
    if (!MultiheadEditorParse(Edit, V)) return;
    for (const TValueField& F : FValueFields) {
        if (F.Edit != Edit) continue;
        // Value, recalculation and dirty mark are set under one lock, so whoever holds the lock
        // next does not meet a new value with old derived data. A refused lock leaves the
        // configuration as it was and arms no autosave. The steps after it run with the lock
        // released.
        if (!Locked([&](TConfig* L) {
                F.Set(L, V);
                L->ForceRecalcAll(true);
                L->SetIsDirty(true);
            }))
            return;
        ChangedTag(C);
        Paint();
        AfterEdit();
        return;
    }
}

// Fill takes a rendering lock of its own, so it follows once Locked has given the first one back.
// It also shows or hides the point groups to suit the selection left after the deletion.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::DeleteSelectedPoint() {
    TConfig* C = FConfiguration;
    if (!C || WithinAssignment || !C->FSelectedPoint) return;
    if (!Locked(TKind::DeleteSelected)) return;
    Paint();
    Fill();
}

// Anything but an explicit yes counts as no, including the mrNo handed to CallOr as the fallback.
template <class TConfig>
bool TMultiheadEditorFrame<TConfig>::AskReset(const QString& Text) {
    return CallOr(WindowLayerServices().MessageBox, int(mrNo), Text, QStringLiteral("Confirm reset"),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, MessageBoxTimeOutMS) == mrYes;
}

// The caller must have checked that a configuration is set. The ending is expected to start with
// its dot: ".ext" gives the filter part "|*.ext" and the default extension "ext". On return from
// the dialog, FileName holds the user's choice in place of the name set here.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::PrepareFileDialog(TQMXFileDialog* Dialog) const {
    const TConfig* C = FConfiguration;
    const TFileTypeDescr& Type = TKind::FileType(C);
    Dialog->Filter = Type.Descr + QStringLiteral("|*") + Type.Ending;
    Dialog->DefaultExt = Type.Ending.mid(1);
    Dialog->InitialDir = QFileInfo(C->FileName()).absolutePath();
    Dialog->FileName = C->FileName();
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::LoadFrom(TQMXOpenDialog* Dialog) {
    TConfig* C = FConfiguration;
    if (!C) return;
    PrepareFileDialog(Dialog);
    if (Dialog->Execute(window())) {
        bool Loaded = false;
        // The recalculation runs whether or not Load succeeded. Loaded carries the answer out of
        // the lambda, because Locked itself reports just whether the lock was granted.
        if (!Locked([&](TConfig* L) {
                Loaded = L->Load(Dialog->FileName, true);
                L->ForceRecalcAll(true);
            }))
            return;
        // PointsLoaded comes first so that a derived frame can adjust its state before the preview
        // and the controls read it. AfterEdit then treats the loaded points like an edit, so the
        // autosave stores them under SaveName.
        if (Loaded) {
            PointsLoaded(C);
            Paint();
            Fill();
            AfterEdit();
        }
    }
    // Also reached when the user cancels the dialog or the file does not load; a refused lock has
    // already returned above.
    LoadFromDone();
    ChangedTag(C);
}

// Unsaved edits go to the configuration's own file before the dialog opens, so they are stored
// there even when the user then cancels.
template <class TConfig>
QString TMultiheadEditorFrame<TConfig>::SaveCopy(TQMXSaveDialog* Dialog) {
    TConfig* C = FConfiguration;
    if (!C) return QString();
    if (C->IsDirty()) C->Save(C->FileName(), true);
    PrepareFileDialog(Dialog);
    if (!Dialog->Execute(window())) return QString();
    const QString Chosen = Dialog->FileName;
    // A copy: the configuration keeps its own file.
    return C->Save(Chosen, true) ? Chosen : QString();
}

// Compares the folder directly around File, so a file in a subfolder does not count. With File
// "C:/Heads/a.x", the folder "c:/heads/" matches, since cleanPath drops the trailing slash and
// case is ignored. Folder must be absolute, because only File is made so.
template <class TConfig>
bool TMultiheadEditorFrame<TConfig>::InFolder(const QString& File, const QString& Folder) {
    return QDir::cleanPath(QFileInfo(File).absolutePath()).compare(QDir::cleanPath(Folder), Qt::CaseInsensitive) == 0;
}

// Zero means that no save is pending, so a tick count of 0 is stored as 1. Later edits keep the
// first edit's time, so steady typing cannot put the save off: with edits at ticks 5000 and 5100,
// the second call finds 100 ms passed and may save at once.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::AfterEdit() {
    if (NeedsSavingTimer == 0)
        NeedsSavingTimer = std::max<int64_t>(1, GlobalGetTickCount());
    else
        AutosaveStep();
}

template <class TConfig>
void TMultiheadEditorFrame<TConfig>::AutosaveStep() {
    // The timer rests during the step, so a timeout cannot enter it again while Save runs. Leaving
    // the function before the start call at its end would stop the autosave for good.
    Timer_Autosave->stop();
    TConfig* C = FConfiguration;
    // The cast takes the difference modulo 2^32, so it survives a 32-bit wrap of the tick count:
    // from 0xFFFFFFF0 to 0x40 gives 80. While the name list has the focus the pending mark stays
    // set, and the save follows at the first step after the focus leaves.
    if (C && NeedsSavingTimer != 0 && uint32_t(GlobalGetTickCount() - NeedsSavingTimer) >= 100 &&
        !FNameBox->hasFocus()) {
        // Cleared before Save, so that an edit arriving while it runs arms a new wait instead of
        // being wiped out.
        NeedsSavingTimer = 0;
        ++FAutosaveCount;
        C->Save(SaveName(C), true);
    }
    TPoint* S = C ? C->FSelectedPoint : nullptr;
    Button_NextPoint->setEnabled(S != nullptr);
    Button_PrevPoint->setEnabled(S != nullptr);
    // Stepping works from any selected point, but deleting is offered just for inner points and
    // line points of the InLine kind. Without a configuration S is null and the three buttons are
    // disabled.
    Button_DeleteSelectedPoint->setEnabled(
        S && (S->PointType == TQMX_EditorPointKinds<TPoint>::InLine || QMX_EditorIsInner(S)));
    Timer_Autosave->start();
}

// Does not wait for the autosave: an edit made less than 100 ms before closing is saved here, as
// long as it marked the configuration dirty.
template <class TConfig>
void TMultiheadEditorFrame<TConfig>::ExitClick() {
    TConfig* C = FConfiguration;
    if (C && C->IsDirty()) C->Save(SaveName(C), true);
}

// The member definitions live in this source file, and the header declares these instantiations
// extern. A further configuration type needs its line in both places and its own
// TMultiheadEditorKind specialization.
template class TMultiheadEditorFrame<TQMX_WarpConfiguration>;
template class TMultiheadEditorFrame<TQMX_SoftedgeMaskConfiguration>;

void MultiheadEditorFormLayout(TFormZELDialog* Form, QWidget* Frame, QPushButton* Exit,
                               const std::function<void()>& ExitClick) {
    auto* Layout = new QVBoxLayout(Form);
    Layout->setContentsMargins(4, 4, 4, 4);
    Frame->setMinimumSize(797, 572);
    Layout->addWidget(Frame);
    Form->resize(1040, 800);
    // ExitClick is copied because the connection outlives this call. It runs before the modal
    // result is set, so the saving is done before the dialog is told to close.
    QObject::connect(Exit, &QPushButton::clicked, Form, [Form, ExitClick] {
        ExitClick();
        Form->SetModalResult(mrOk);
    });
}
