/*
 * Builds and runs the form for the settings a multi-head preset holds as a whole: head count,
 * aspect ratios, overlap, soft edge, overrides and description. Data runs in a loop: Fill copies
 * the assigned preset into the controls, and the control handlers parse what the user entered,
 * compare it with the stored value and call the preset's setters on a difference. Most setters run
 * through Accept, which ends in SetChanged and so in the host's OnChanged callback. Fill sets a
 * shared filling flag so that its own writes to the controls are not taken for user input. It also
 * clears the changed flags, so a handler that refills must do so before it calls SetChanged.
 */
#include "multihead/forms/QMX_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"

#include "foundation/Global_Helpers.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "services/RendererServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace {

// One flag for every instance: a fill of one frame mutes the others too.
bool g_MultiheadMainConfiguratorFilling = false;

// Used both for stored values in showUnfocused and for a ratio picked from the lists, so the same
// number gets the same text either way.
constexpr int cMainConfiguratorDecimals = 7;

// Makes a numeric edit without a value or a handler. The text comes later from Fill and the
// OnChange or OnExit callback from the end of the constructor, so creating an edit cannot write to
// a preset.
TMouseUpDownEdit* mainConfiguratorEdit(QWidget* Parent, const char* Name, const QString& Hint = {}) {
    auto* Edit = new TMouseUpDownEdit(Parent);
    Edit->setObjectName(QString::fromLatin1(Name));
    Edit->SetStepsPixel(10);
    Edit->setMinimumWidth(90);
    if (!Hint.isEmpty()) Edit->setToolTip(Hint);
    return Edit;
}

// The box is returned unconnected. The constructor decides whether a click goes to CheckBoxClicked
// or, for the two linear boxes, to LinearRule.
QCheckBox* mainConfiguratorCheck(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {}) {
    auto* Box = new QCheckBox(Caption, Parent);
    Box->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty()) Box->setToolTip(Hint);
    return Box;
}

// Appends a titled box to the panel and returns the grid to fill, so the groups appear from top to
// bottom in the order of the calls. The panel must already have a QVBoxLayout, because the cast is
// unchecked. Box receives the group itself when the caller needs it later, as for the soft-edge
// group.
QGridLayout* mainConfiguratorGroup(QWidget* Panel, const QString& Caption, QGroupBox** Box = nullptr) {
    auto* Group = new QGroupBox(Caption, Panel);
    auto* Grid = new QGridLayout(Group);
    Grid->setContentsMargins(6, 4, 6, 4);
    static_cast<QVBoxLayout*>(Panel->layout())->addWidget(Group);
    if (Box) *Box = Group;
    return Grid;
}

// Shows a value unless the edit has the focus (the user types there).
void showUnfocused(TMouseUpDownEdit* Edit, double Value) {
    // The focus test lets Fill run after each keystroke without replacing half-typed text. An edit
    // that is skipped here keeps its text until a later Fill finds it without the focus.
    if (!Edit->hasFocus()) Edit->SetText(MultiheadEditorNumber(Value, cMainConfiguratorDecimals));
}

}  // namespace

// The position of a row is also its index in both ratio lists: Fill adds the rows in this order
// and AspectRatioPresetClick uses the list index to look the value up again. Index 5, for
// instance, gives 16.0 / 9.0. The table is a function-local static, so the returned reference
// stays valid after the call.
const std::array<TMultiheadAspectRatioPreset, 9>& MultiheadAspectRatioPresets() {
    static const std::array<TMultiheadAspectRatioPreset, 9> Presets{{
        {1.0, "1     (1:1 Quadratic)"},
        {1.25, "1.25  (5:4)"},
        {4.0 / 3.0, "1.333 (4:3)"},
        {1.5, "1.5   (3:2)"},
        {1.6, "1.6   (16:10)"},
        {16.0 / 9.0, "1.777 (16:9)"},
        {2.0, "2     (2:1)"},
        {7.0 / 3.0, "2.333 (21:9)"},
        {3.0, "3     (3:1)"},
    }};
    return Presets;
}

// Handlers ask this before they write. Spin boxes and the memo signal a change for programmatic
// writes as well, so without the test a fill would come back as user input and mark the preset as
// changed.
bool TFrame_Multihead_MainConfigurator_Editor::Filling() { return g_MultiheadMainConfiguratorFilling; }

// Creates the controls group by group, connects the handlers last and then calls Fill. Initial
// values set while building therefore reach no handler.
TFrame_Multihead_MainConfigurator_Editor::TFrame_Multihead_MainConfigurator_Editor(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_Multihead_MainConfigurator_Editor"));
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox_Contents = new QScrollArea(this);
    ScrollBox_Contents->setObjectName(QStringLiteral("ScrollBox_Contents"));
    // The panel grows with the scroll area but does not shrink below its minimum size, which
    // IdleAction sets. Below that size the scroll area shows scroll bars instead of squeezing the
    // controls.
    ScrollBox_Contents->setWidgetResizable(true);
    ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
    Outer->addWidget(ScrollBox_Contents);
    // Created without a parent because setWidget below hands ownership to the scroll area. The
    // layout is installed before that call, as QScrollArea expects, and before the first
    // mainConfiguratorGroup call, which reads it.
    Panel_Elements = new QWidget;
    Panel_Elements->setObjectName(QStringLiteral("Panel_Elements"));
    auto* Panel = new QVBoxLayout(Panel_Elements);
    Panel->setContentsMargins(2, 2, 2, 2);
    ScrollBox_Contents->setWidget(Panel_Elements);
    QWidget* P = Panel_Elements;

    // ---- "Main settings" ----
    QGridLayout* Main = mainConfiguratorGroup(P, QStringLiteral("Main settings"));
    // The starting values 2 and 1 stand until a preset is assigned; Fill then replaces them with
    // the preset's own counts. A spin box clamps what it is given, so a count outside the range
    // shows as the nearest limit, and the filling flag keeps that clamped number from being
    // written back.
    SpinEdit_NumberOfHeads = new QSpinBox(P);
    SpinEdit_NumberOfHeads->setObjectName(QStringLiteral("SpinEdit_NumberOfHeads"));
    SpinEdit_NumberOfHeads->setRange(1, cMaxPresetHeads);
    SpinEdit_NumberOfHeads->setValue(2);
    SpinEdit_NumberOfLines = new QSpinBox(P);
    SpinEdit_NumberOfLines->setObjectName(QStringLiteral("SpinEdit_NumberOfLines"));
    SpinEdit_NumberOfLines->setRange(1, 10);
    SpinEdit_NumberOfLines->setValue(1);
    ComboBox_PresetMode = new QComboBox(P);
    ComboBox_PresetMode->setObjectName(QStringLiteral("ComboBox_PresetMode"));
    // Adding a widget to an installed layout makes it a child of that layout's widget. This is why
    // labels can be created without a parent, and why controls created with P end up owned by
    // their group box.
    Main->addWidget(new QLabel(QStringLiteral("Heads:")), 0, 0);
    Main->addWidget(SpinEdit_NumberOfHeads, 0, 1);
    Main->addWidget(new QLabel(QStringLiteral("Lines:")), 0, 2);
    Main->addWidget(SpinEdit_NumberOfLines, 0, 3);
    Main->addWidget(new QLabel(QStringLiteral("Arrange:")), 1, 0);
    Main->addWidget(ComboBox_PresetMode, 1, 1, 1, 3);

    // ---- "Aspectratio" ----
    QGridLayout* Ratio = mainConfiguratorGroup(P, QStringLiteral("Aspectratio"));
    // Kept as a member, unlike the plain labels beside it, because Fill sets its enabled state.
    Label_Screen = new QLabel(QStringLiteral("Screen:"));
    Label_Screen->setObjectName(QStringLiteral("Label_Screen"));
    MouseUpDownEdit_AR_Screen = mainConfiguratorEdit(P, "MouseUpDownEdit_AR_Screen");
    ComboBox_AR_Screen_Presets = new QComboBox(P);
    ComboBox_AR_Screen_Presets->setObjectName(QStringLiteral("ComboBox_AR_Screen_Presets"));
    CheckBox_AR_Screen_From_Project =
        mainConfiguratorCheck(P, "CheckBox_AR_Screen_From_Project", QStringLiteral("= current project"),
                              QStringLiteral("Always use AR of the current project"));
    MouseUpDownEdit_AR_Head = mainConfiguratorEdit(P, "MouseUpDownEdit_AR_Head");
    ComboBox_AR_Head_Presets = new QComboBox(P);
    ComboBox_AR_Head_Presets->setObjectName(QStringLiteral("ComboBox_AR_Head_Presets"));
    CheckBox_AR_Head_From_Project =
        mainConfiguratorCheck(P, "CheckBox_AR_Head_From_Project", QStringLiteral("= current project"),
                              QStringLiteral("Always use AR of the current project"));
    Label_ExpandView = new QLabel(QStringLiteral("Expand:"));
    Label_ExpandView->setObjectName(QStringLiteral("Label_ExpandView"));
    CheckBox_ExpandView = mainConfiguratorCheck(
        P, "CheckBox_ExpandView", QStringLiteral("view"),
        QStringLiteral("If checked, zoom view to touch screen borders from outside, parts outside the projects "
                       "default-view will become visible"));
    CheckBox_ExpandViewFromProject =
        mainConfiguratorCheck(P, "CheckBox_ExpandViewFromProject", QStringLiteral("= current project"),
                              QStringLiteral("Use expand view of current project"));
    Ratio->addWidget(Label_Screen, 0, 0);
    Ratio->addWidget(MouseUpDownEdit_AR_Screen, 0, 1);
    Ratio->addWidget(ComboBox_AR_Screen_Presets, 0, 2);
    Ratio->addWidget(CheckBox_AR_Screen_From_Project, 0, 3);
    Ratio->addWidget(new QLabel(QStringLiteral("Head:")), 1, 0);
    Ratio->addWidget(MouseUpDownEdit_AR_Head, 1, 1);
    Ratio->addWidget(ComboBox_AR_Head_Presets, 1, 2);
    Ratio->addWidget(CheckBox_AR_Head_From_Project, 1, 3);
    Ratio->addWidget(Label_ExpandView, 2, 0);
    Ratio->addWidget(CheckBox_ExpandView, 2, 1);
    Ratio->addWidget(CheckBox_ExpandViewFromProject, 2, 3);

    // ---- "Head positioning" ----
    QGridLayout* Positioning = mainConfiguratorGroup(P, QStringLiteral("Head positioning"));
    CheckBox_Autocalc_Overlapping = mainConfiguratorCheck(
        P, "CheckBox_Autocalc_Overlapping", QStringLiteral("Auto"),
        QStringLiteral("Calculate the overlapping based on the screen AR in relation to head AR"));
    MouseUpDownEdit_OverlappingFactorX = mainConfiguratorEdit(P, "MouseUpDownEdit_OverlappingFactorX");
    MouseUpDownEdit_OverlappingFactorY = mainConfiguratorEdit(P, "MouseUpDownEdit_OverlappingFactorY");
    CheckBox_FitAspectratio = mainConfiguratorCheck(P, "CheckBox_FitAspectratio", QStringLiteral("Limit 1"),
                                                    QStringLiteral("Auto adjust zoom If positioning gets > 1"));
    Positioning->addWidget(CheckBox_Autocalc_Overlapping, 0, 0);
    Positioning->addWidget(MouseUpDownEdit_OverlappingFactorX, 0, 1);
    Positioning->addWidget(MouseUpDownEdit_OverlappingFactorY, 0, 2);
    Positioning->addWidget(CheckBox_FitAspectratio, 0, 3);

    // ---- "Softedge" ----
    QGridLayout* Softedge = mainConfiguratorGroup(P, QStringLiteral("Softedge    "), &GroupBox_Softedge);
    CheckBox_PresetSoftedged = mainConfiguratorCheck(P, "CheckBox_PresetSoftedged", QStringLiteral("Softedge"),
                                                     QStringLiteral("Draw softedge-masks in overlapping areas"));
    Softedge->addWidget(CheckBox_PresetSoftedged, 0, 0, 1, 4);
    // Holds the detailed soft-edge settings in one widget, so that Fill can grey them out together
    // with a single setEnabled. The box that switches the soft edge on lies outside it and
    // therefore stays usable when the panel is disabled.
    Panel_Softedge = new QWidget(P);
    Panel_Softedge->setObjectName(QStringLiteral("Panel_Softedge"));
    auto* SoftedgeGrid = new QGridLayout(Panel_Softedge);
    SoftedgeGrid->setContentsMargins(0, 0, 0, 0);
    Softedge->addWidget(Panel_Softedge, 1, 0, 1, 4);
    CheckBox_Autocalc_Softedge_Overlapping =
        mainConfiguratorCheck(Panel_Softedge, "CheckBox_Autocalc_Softedge_Overlapping", QStringLiteral("Auto"));
    MouseUpDownEdit_SoftedgeOverlappingFactorX =
        mainConfiguratorEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeOverlappingFactorX");
    MouseUpDownEdit_SoftedgeOverlappingFactorY =
        mainConfiguratorEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeOverlappingFactorY");
    MouseUpDownEdit_SoftedgeCorrectionFactor =
        mainConfiguratorEdit(Panel_Softedge, "MouseUpDownEdit_SoftedgeCorrectionFactor",
                             QStringLiteral("Softedge mask-overlapping correction-factor"));
    MouseUpDownEdit_SoftedgeCorrectionFactorY = mainConfiguratorEdit(
        Panel_Softedge, "MouseUpDownEdit_SoftedgeCorrectionFactorY",
        QStringLiteral("Softedge mask-overlapping correction-factor for MULTILINE in Y-direction"));
    SpinEdit_Softedge_CenterBrightness = new QSpinBox(Panel_Softedge);
    SpinEdit_Softedge_CenterBrightness->setObjectName(QStringLiteral("SpinEdit_Softedge_CenterBrightness"));
    SpinEdit_Softedge_CenterBrightness->setRange(0, 255);
    SpinEdit_Softedge_CenterBrightness->setToolTip(
        QStringLiteral("Increases the base-brightness for all NON-overlapping areas"));
    SoftedgeGrid->addWidget(CheckBox_Autocalc_Softedge_Overlapping, 0, 0);
    SoftedgeGrid->addWidget(new QLabel(QStringLiteral("Factor X:")), 0, 1);
    SoftedgeGrid->addWidget(MouseUpDownEdit_SoftedgeOverlappingFactorX, 0, 2);
    SoftedgeGrid->addWidget(new QLabel(QStringLiteral("Y:")), 0, 3);
    SoftedgeGrid->addWidget(MouseUpDownEdit_SoftedgeOverlappingFactorY, 0, 4);
    SoftedgeGrid->addWidget(new QLabel(QStringLiteral("Correction:")), 1, 1);
    SoftedgeGrid->addWidget(MouseUpDownEdit_SoftedgeCorrectionFactor, 1, 2);
    SoftedgeGrid->addWidget(MouseUpDownEdit_SoftedgeCorrectionFactorY, 1, 4);
    SoftedgeGrid->addWidget(new QLabel(QStringLiteral("Center:")), 2, 1);
    SoftedgeGrid->addWidget(SpinEdit_Softedge_CenterBrightness, 2, 2);

    // ---- "Extra overrides" ----
    QGridLayout* Extra = mainConfiguratorGroup(P, QStringLiteral("Extra overrides"));
    // Each override pairs a box that switches it on with the edits for its values. The flag and
    // the values are stored separately in the preset, so switching an override off does not by
    // itself change the numbers.
    CheckBox_Enable_UserViewportZoomCorrectionFactor =
        mainConfiguratorCheck(P, "CheckBox_Enable_UserViewportZoomCorrectionFactor", QStringLiteral("Zoom (T):"),
                              QStringLiteral("Enable TOTAL zoom-factor override"));
    MouseUpDownEdit_UserZoomFactorX = mainConfiguratorEdit(P, "MouseUpDownEdit_UserZoomFactorX");
    MouseUpDownEdit_UserZoomFactorY = mainConfiguratorEdit(P, "MouseUpDownEdit_UserZoomFactorY");
    CheckBox_UserZoomYsameAsX = mainConfiguratorCheck(P, "CheckBox_UserZoomYsameAsX", QStringLiteral("Linear (X = Y)"),
                                                      QStringLiteral("Same value for X and Y (Don\u00B4t stretch)"));
    CheckBox_Enable_UserPerHeadZoomCorrectionFactor =
        mainConfiguratorCheck(P, "CheckBox_Enable_UserPerHeadZoomCorrectionFactor", QStringLiteral("Zoom (H):"),
                              QStringLiteral("Enable per-HEAD zoom-factor override (for display borders...)"));
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX =
        mainConfiguratorEdit(P, "MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX");
    MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY =
        mainConfiguratorEdit(P, "MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY");
    CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX =
        mainConfiguratorCheck(P, "CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX", QStringLiteral("Linear (X = Y)"));
    CheckBox_Enable_UserViewportPositionOffset =
        mainConfiguratorCheck(P, "CheckBox_Enable_UserViewportPositionOffset", QStringLiteral("Position:"),
                              QStringLiteral("Enable position-override"));
    MouseUpDownEdit_UserViewportPositionOffsetX =
        mainConfiguratorEdit(P, "MouseUpDownEdit_UserViewportPositionOffsetX");
    MouseUpDownEdit_UserViewportPositionOffsetY =
        mainConfiguratorEdit(P, "MouseUpDownEdit_UserViewportPositionOffsetY");
    CheckBox_Enable_UserCameraViewingAngle =
        mainConfiguratorCheck(P, "CheckBox_Enable_UserCameraViewingAngle", QStringLiteral("Camera:"));
    MouseUpDownEdit_UserCameraViewingAngle = mainConfiguratorEdit(P, "MouseUpDownEdit_UserCameraViewingAngle",
                                                                  QStringLiteral("Camera viewing angle multiplicator"));
    CheckBox_Enable_UserWorldScaling = mainConfiguratorCheck(
        P, "CheckBox_Enable_UserWorldScaling", QStringLiteral("World:"), QStringLiteral("Enable world scaling"));
    MouseUpDownEdit_UserWorldScaling =
        mainConfiguratorEdit(P, "MouseUpDownEdit_UserWorldScaling", QStringLiteral("User world scaling factor"));
    Extra->addWidget(CheckBox_Enable_UserViewportZoomCorrectionFactor, 0, 0);
    Extra->addWidget(MouseUpDownEdit_UserZoomFactorX, 0, 1);
    Extra->addWidget(MouseUpDownEdit_UserZoomFactorY, 0, 2);
    Extra->addWidget(CheckBox_UserZoomYsameAsX, 0, 3);
    Extra->addWidget(CheckBox_Enable_UserPerHeadZoomCorrectionFactor, 1, 0);
    Extra->addWidget(MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX, 1, 1);
    Extra->addWidget(MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, 1, 2);
    Extra->addWidget(CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, 1, 3);
    Extra->addWidget(CheckBox_Enable_UserViewportPositionOffset, 2, 0);
    Extra->addWidget(MouseUpDownEdit_UserViewportPositionOffsetX, 2, 1);
    Extra->addWidget(MouseUpDownEdit_UserViewportPositionOffsetY, 2, 2);
    Extra->addWidget(CheckBox_Enable_UserCameraViewingAngle, 3, 0);
    Extra->addWidget(MouseUpDownEdit_UserCameraViewingAngle, 3, 1);
    Extra->addWidget(CheckBox_Enable_UserWorldScaling, 4, 0);
    Extra->addWidget(MouseUpDownEdit_UserWorldScaling, 4, 1);

    // ---- "Description" ----
    auto* DescriptionGroup = new QGroupBox(QStringLiteral("Description"), P);
    auto* DescriptionLayout = new QVBoxLayout(DescriptionGroup);
    Memo_PresetDescription = new QPlainTextEdit(DescriptionGroup);
    Memo_PresetDescription->setObjectName(QStringLiteral("Memo_PresetDescription"));
    DescriptionLayout->addWidget(Memo_PresetDescription);
    // The stretch of 1 gives the description the height that the groups above leave over.
    Panel->addWidget(DescriptionGroup, 1);

    // ---- handlers ----
    connect(SpinEdit_NumberOfHeads, &QSpinBox::valueChanged, this, [this] { SpinEdit_NumberOfHeadsChange(); });
    // Fill also triggers this signal through setValue. The comparison stops the usual case where
    // the box merely shows the stored count, and the filling test in Accept stops the rest.
    connect(SpinEdit_NumberOfLines, &QSpinBox::valueChanged, this, [this](int Value) {
        if (Preset() && Value != Preset()->NumHeads_Y())
            Accept([Value](TQMX_MultiAdapterPresentationConfiguration_Preset* P) { P->SetNumHeads_Y(Value); });
    });
    // Works like the line count: the comparison drops a value that the preset already holds, so
    // showing the stored brightness raises no change.
    connect(SpinEdit_Softedge_CenterBrightness, &QSpinBox::valueChanged, this, [this](int Value) {
        if (Preset() && Value != Preset()->FSoftedgeCorrectionOffsetCenterBrightness)
            Accept([Value](TQMX_MultiAdapterPresentationConfiguration_Preset* P) {
                P->SetSoftedgeCorrectionOffsetCenterBrightness(Value);
            });
    });
    // The list index is cast straight to the mode and Fill casts the mode back to an index, so the
    // items must stand in enum order with the first at value 0. The activated signal comes from a
    // user's choice and not from setCurrentIndex, so filling does not get here.
    connect(ComboBox_PresetMode, &QComboBox::activated, this, [this](int Index) {
        if (Index >= 0)
            Accept([Index](TQMX_MultiAdapterPresentationConfiguration_Preset* P) {
                P->SetMode(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode(Index));
            });
    });
    // The preset keeps the description as a list of lines, so the text is joined with newlines to
    // compare it and split at newlines to store it. Two lines "a" and "b" compare as "a\nb". The
    // list is assigned directly through the reference that Description returns, so SetChanged has
    // to be called here instead of by Accept.
    connect(Memo_PresetDescription, &QPlainTextEdit::textChanged, this, [this] {
        TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
        if (Filling() || !P) return;
        const QString Text = Memo_PresetDescription->toPlainText();
        if (SameTextNoCase(Text, P->Description().join(QLatin1Char('\n')))) return;
        P->Description() = Text.split(QLatin1Char('\n'));
        SetChanged(true);
    });
    // These edits report each change of their text to the one handler EditChanged, which tells
    // them apart by pointer. An edit added to the form needs an entry here and a branch in
    // EditChanged or a row in PairRule.
    for (TMouseUpDownEdit* Edit :
         {MouseUpDownEdit_AR_Head, MouseUpDownEdit_OverlappingFactorX, MouseUpDownEdit_OverlappingFactorY,
          MouseUpDownEdit_SoftedgeOverlappingFactorX, MouseUpDownEdit_SoftedgeOverlappingFactorY,
          MouseUpDownEdit_SoftedgeCorrectionFactor, MouseUpDownEdit_SoftedgeCorrectionFactorY,
          MouseUpDownEdit_UserCameraViewingAngle, MouseUpDownEdit_UserWorldScaling, MouseUpDownEdit_UserZoomFactorX,
          MouseUpDownEdit_UserZoomFactorY, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX,
          MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, MouseUpDownEdit_UserViewportPositionOffsetX,
          MouseUpDownEdit_UserViewportPositionOffsetY})
        Edit->OnChange = [this, Edit](QObject*) { EditChanged(Edit); };
    // The screen ratio is taken when the edit loses the focus or a drag on it
    // ends (both fire OnExit), or when a preset is picked.
    MouseUpDownEdit_AR_Screen->OnExit = [this](QObject* Sender) {
        // The edit's own exit handling runs first, so that AR_ScreenExit reads the text as that
        // step leaves it.
        MouseUpDownEdit_AR_Screen->MouseUpDownEdit_OnExit(Sender);
        AR_ScreenExit();
    };
    // Connected to clicked and not to toggled: clicked does not fire on setChecked, so the ticks
    // that Fill sets do not come back as user actions.
    for (QCheckBox* Box :
         {CheckBox_PresetSoftedged, CheckBox_FitAspectratio, CheckBox_ExpandView, CheckBox_ExpandViewFromProject,
          CheckBox_Autocalc_Overlapping, CheckBox_Enable_UserViewportZoomCorrectionFactor,
          CheckBox_Enable_UserPerHeadZoomCorrectionFactor, CheckBox_Enable_UserViewportPositionOffset,
          CheckBox_Enable_UserCameraViewingAngle, CheckBox_Enable_UserWorldScaling,
          CheckBox_Autocalc_Softedge_Overlapping, CheckBox_AR_Screen_From_Project, CheckBox_AR_Head_From_Project})
        connect(Box, &QCheckBox::clicked, this, [this, Box] { CheckBoxClicked(Box); });
    // The linear boxes have no stored flag of their own. Fill derives their tick from X being
    // equal to Y, so they need LinearRule instead of a row in the CheckBoxClicked table.
    connect(CheckBox_UserZoomYsameAsX, &QCheckBox::clicked, this, [this] { LinearRule(false); });
    connect(CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, &QCheckBox::clicked, this, [this] { LinearRule(true); });
    connect(ComboBox_AR_Screen_Presets, &QComboBox::activated, this, [this] { AspectRatioPresetClick(true); });
    connect(ComboBox_AR_Head_Presets, &QComboBox::activated, this, [this] { AspectRatioPresetClick(false); });
    // Must come after the controls exist, as it writes to nearly all of them. Without a preset it
    // still fills the ratio lists and puts the placeholder text into the memo.
    Fill();
}

TFrame_Multihead_MainConfigurator_Editor::~TFrame_Multihead_MainConfigurator_Editor() = default;

// Reads the host's variable anew at each call, so a preset that the host has exchanged is picked
// up without a new assignment. The result is null when no variable is assigned or when the
// variable holds null, and callers have to handle both.
TQMX_MultiAdapterPresentationConfiguration_Preset* TFrame_Multihead_MainConfigurator_Editor::Preset() const {
    return FAssigned ? *FAssigned : nullptr;
}

// Setting true raises OnChanged on every call, even if the flag was already set; setting false
// just clears it. The flag is stored first, so the callback sees the new state.
void TFrame_Multihead_MainConfigurator_Editor::SetChanged(bool Value) {
    FChanged = Value;
    if (Value && OnChanged) OnChanged(this);
}

// Raises the same callback with the same sender as SetChanged, so a listener has to read the two
// flags to tell the kinds of change apart.
void TFrame_Multihead_MainConfigurator_Editor::SetChangedDynamic(bool Value) {
    FChangedDynamic = Value;
    if (Value && OnChanged) OnChanged(this);
}

// While a fill is running the call returns before the new variable is stored. Otherwise the
// variable is kept as a pointer and must outlive its use here, since Preset reads through it on
// each access.
void TFrame_Multihead_MainConfigurator_Editor::SetAssigned_PresentationConfiguration(
    PQMX_MultiAdapterPresentationConfiguration_Preset Value) {
    if (Filling()) return;
    FAssigned = Value;
    Fill();
}

// Copies the preset into the controls and works out which of them are enabled. Several states are
// read back from boxes set a few lines earlier, so the setChecked calls must stay ahead of the
// setEnabled calls that depend on them. A nested call, even from another frame, returns at once.
void TFrame_Multihead_MainConfigurator_Editor::Fill() {
    if (g_MultiheadMainConfiguratorFilling) return;
    g_MultiheadMainConfiguratorFilling = true;
    // Runs on every way out, including the early return without a preset and an exception, so the
    // shared flag cannot stay set and mute the forms for good. The changed flags are cleared
    // directly, without raising OnChanged. The filling flag is dropped last.
    const auto Done = qScopeGuard([this] {
        update();
        FChanged = false;
        FChangedDynamic = false;
        g_MultiheadMainConfiguratorFilling = false;
    });
    // Fills both ratio lists once. The 9 has to match the number of rows in the table: with ten
    // rows, the test would hold on each fill, and the lists would be rebuilt and their selection
    // lost every time.
    if (ComboBox_AR_Head_Presets->count() != 9) {
        ComboBox_AR_Screen_Presets->clear();
        ComboBox_AR_Head_Presets->clear();
        for (const TMultiheadAspectRatioPreset& Row : MultiheadAspectRatioPresets()) {
            ComboBox_AR_Screen_Presets->addItem(QString::fromLatin1(Row.Name));
            ComboBox_AR_Head_Presets->addItem(QString::fromLatin1(Row.Name));
        }
        // Adding the first item to an empty combo box selects it. Resetting the index to -1 avoids
        // showing 1:1 as if it had been picked.
        ComboBox_AR_Screen_Presets->setCurrentIndex(-1);
        ComboBox_AR_Head_Presets->setCurrentIndex(-1);
    }
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    // The other controls keep what they showed before. The placeholder does not reach a
    // description, because the memo's handler returns while filling, and the next fill with a
    // preset replaces it.
    if (!P) {
        Memo_PresetDescription->setPlainText(QStringLiteral("no assigned Configuration"));
        return;
    }
    const QString Description = P->Description().join(QLatin1Char('\n'));
    // Written only on a difference, because setPlainText resets the cursor and the undo history. A
    // refill while the user types would otherwise throw the cursor back to the start.
    if (Memo_PresetDescription->toPlainText() != Description) Memo_PresetDescription->setPlainText(Description);
    SpinEdit_NumberOfHeads->setValue(P->GetAdaptersCount());
    // The mode list is filled at the first fill that has a preset and kept from then on. The loop
    // relies on the modes from pmDirect to pmRightToLeft having consecutive values.
    if (ComboBox_PresetMode->count() == 0)
        for (int Mode = pmDirect; Mode <= pmRightToLeft; ++Mode)
            ComboBox_PresetMode->addItem(
                PresetModeCaption(TQMX_MultiAdapterPresentationConfiguration_Preset_Mode(Mode)));
    ComboBox_PresetMode->setCurrentIndex(int(P->FMode));
    showUnfocused(MouseUpDownEdit_AR_Screen, P->FAspectratio_Preset);
    showUnfocused(MouseUpDownEdit_AR_Head, P->FAspectratio_Head);
    // 5-7: the aspect-ratio group.
    CheckBox_AR_Screen_From_Project->setChecked(P->FAspectratio_Preset_From_Project);
    CheckBox_AR_Head_From_Project->setChecked(P->FAspectratio_Head_From_Project);
    // The renderer's ratio of the current project's view; none without one.
    const QString World = RendererServices().AspectRatio_World
                              ? MultiheadEditorNumber(RendererServices().AspectRatio_World(), cMainConfiguratorDecimals)
                              : QString();
    // If the renderer service has no ratio function set, World is empty and the caption reads "=
    // current project ()".
    const QString ProjectCaption = QStringLiteral("= current project (") + World + QLatin1Char(')');
    CheckBox_AR_Screen_From_Project->setText(ProjectCaption);
    CheckBox_AR_Head_From_Project->setText(ProjectCaption);
    CheckBox_FitAspectratio->setChecked(P->FFitAspectRatioCF);
    CheckBox_ExpandView->setChecked(P->FExpandView);
    CheckBox_ExpandViewFromProject->setChecked(P->FExpandView_From_Project);
    // A setting taken from the project locks its manual counterpart. The ratio edits and their
    // preset lists below follow the same rule with their own boxes.
    CheckBox_ExpandView->setEnabled(!CheckBox_ExpandViewFromProject->isChecked());
    Label_ExpandView->setEnabled(CheckBox_ExpandView->isEnabled());
    CheckBox_ExpandViewFromProject->setEnabled(true);
    Label_Screen->setEnabled(true);
    CheckBox_AR_Screen_From_Project->setEnabled(true);
    CheckBox_AR_Head_From_Project->setEnabled(true);
    // The limit can be changed only while the view-plane position is automatic, whatever the
    // preset mode.
    CheckBox_FitAspectratio->setEnabled(P->FAutomatic_ViewPlanePosition);
    MouseUpDownEdit_AR_Screen->setEnabled(!CheckBox_AR_Screen_From_Project->isChecked());
    ComboBox_AR_Screen_Presets->setEnabled(!CheckBox_AR_Screen_From_Project->isChecked());
    MouseUpDownEdit_AR_Head->setEnabled(!CheckBox_AR_Head_From_Project->isChecked());
    ComboBox_AR_Head_Presets->setEnabled(!CheckBox_AR_Head_From_Project->isChecked());
    SpinEdit_NumberOfLines->setEnabled(true);
    // 8: head positioning.
    CheckBox_Autocalc_Overlapping->setEnabled(P->FMode != pmDirect);
    CheckBox_Autocalc_Overlapping->setChecked(P->FAutomatic_ViewPlanePosition);
    showUnfocused(MouseUpDownEdit_OverlappingFactorX, P->FAutoOffset_ViewPlanePosition.x);
    showUnfocused(MouseUpDownEdit_OverlappingFactorY, P->FAutoOffset_ViewPlanePosition.y);
    // 9: camera and world.
    CheckBox_Enable_UserCameraViewingAngle->setChecked(P->FEnable_UserCameraViewingAngle);
    CheckBox_Enable_UserWorldScaling->setChecked(P->FEnable_UserWorldScaling);
    showUnfocused(MouseUpDownEdit_UserCameraViewingAngle, P->FUserCameraViewingAngle);
    showUnfocused(MouseUpDownEdit_UserWorldScaling, P->FUserWorldScaling);
    // 10-11: the two zoom overrides.
    const auto Zoom = [](TPointF Pair, bool Enabled, TMouseUpDownEdit* X, TMouseUpDownEdit* Y, QCheckBox* Linear,
                         QCheckBox* Enable) {
        showUnfocused(X, Pair.x);
        showUnfocused(Y, Pair.y);
        // The tick is derived from the pair, so (1.2, 1.2) ticks it and (1.2, 1) clears it. With
        // the focus on one of the three controls it is left alone: a user who has just cleared the
        // box still has two equal values, and deriving the tick would set it again at once.
        if (!Linear->hasFocus() && !X->hasFocus() && !Y->hasFocus()) Linear->setChecked(Pair.x == Pair.y);
        Enable->setChecked(Enabled);
        Enable->setEnabled(true);
        X->setEnabled(Enabled);
        // Y is locked while the box is ticked, because a change of X then sets both values in
        // PairRule.
        Y->setEnabled(Enabled && !Linear->isChecked());
        Linear->setEnabled(Enabled);
    };
    Zoom(P->FUserViewportZoomFactor, P->FEnable_UserViewportZoomFactor, MouseUpDownEdit_UserZoomFactorX,
         MouseUpDownEdit_UserZoomFactorY, CheckBox_UserZoomYsameAsX, CheckBox_Enable_UserViewportZoomCorrectionFactor);
    Zoom(P->FUserPerHeadZoomFactor, P->FEnable_UserPerHeadZoomFactor, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX,
         MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY, CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX,
         CheckBox_Enable_UserPerHeadZoomCorrectionFactor);
    // 12: position offset.
    showUnfocused(MouseUpDownEdit_UserViewportPositionOffsetX, P->FUserViewportPositionOffset.x);
    showUnfocused(MouseUpDownEdit_UserViewportPositionOffsetY, P->FUserViewportPositionOffset.y);
    CheckBox_Enable_UserViewportPositionOffset->setChecked(P->FEnable_UserViewportPositionOffset);
    CheckBox_Enable_UserViewportPositionOffset->setEnabled(true);
    MouseUpDownEdit_UserViewportPositionOffsetX->setEnabled(P->FEnable_UserViewportPositionOffset);
    MouseUpDownEdit_UserViewportPositionOffsetY->setEnabled(P->FEnable_UserViewportPositionOffset);
    // 13-14: soft-edge.
    CheckBox_PresetSoftedged->setChecked(P->FDrawSoftedgeMasks);
    CheckBox_Autocalc_Softedge_Overlapping->setChecked(P->FAutomatic_SoftedgeMaskCalculation);
    // Shows the resulting overlap that the preset holds, whether it was entered or calculated. The
    // edits accept input only when the soft edge is on and its automatic calculation is off.
    showUnfocused(MouseUpDownEdit_SoftedgeOverlappingFactorX, P->FResulting_SoftedgeOverlapping.x);
    showUnfocused(MouseUpDownEdit_SoftedgeOverlappingFactorY, P->FResulting_SoftedgeOverlapping.y);
    showUnfocused(MouseUpDownEdit_SoftedgeCorrectionFactor, P->FSoftedgeCorrectionOffset);
    showUnfocused(MouseUpDownEdit_SoftedgeCorrectionFactorY, P->FSoftedgeCorrectionOffsetY);
    SpinEdit_Softedge_CenterBrightness->setValue(P->FSoftedgeCorrectionOffsetCenterBrightness);
    SpinEdit_NumberOfLines->setValue(P->NumHeads_Y());
    // S is the soft edge as a whole and A its automatic calculation. With S true and A true, for
    // example, the correction values can be edited while the two overlap factors are locked.
    const bool S = CheckBox_PresetSoftedged->isChecked();
    const bool A = CheckBox_Autocalc_Softedge_Overlapping->isChecked();
    Panel_Softedge->setEnabled(S);
    MouseUpDownEdit_SoftedgeOverlappingFactorX->setEnabled(S && !A);
    MouseUpDownEdit_SoftedgeOverlappingFactorY->setEnabled(S && !A);
    CheckBox_Autocalc_Softedge_Overlapping->setEnabled(S && P->FMode != pmDirect);
    MouseUpDownEdit_SoftedgeCorrectionFactor->setEnabled(S);
    MouseUpDownEdit_SoftedgeCorrectionFactorY->setEnabled(S);
    SpinEdit_Softedge_CenterBrightness->setEnabled(S);
    // 15: head positioning's enabled states.
    const int N = P->NumHeads_Y();
    // Eps absorbs rounding, so that two ratios that are nominally equal count as equal and fall on
    // the X side of the comparison below.
    const double Ap = P->FAspectratio_Preset, Ah = P->FAspectratio_Head, Eps = 0.000001;
    if (P->FMode == pmDirect) {
        MouseUpDownEdit_OverlappingFactorX->setEnabled(false);
        MouseUpDownEdit_OverlappingFactorY->setEnabled(false);
    } else if (!CheckBox_Autocalc_Overlapping->isChecked()) {
        MouseUpDownEdit_OverlappingFactorX->setEnabled(true);
        MouseUpDownEdit_OverlappingFactorY->setEnabled(true);
    } else {
        // With automatic positioning and more than one line, one axis stays open to the user. For
        // two lines, a screen ratio of 1.7778 and a head ratio of 1.3333 open X; a screen ratio of
        // 1.25 with the same head opens Y. With a single line both are locked.
        MouseUpDownEdit_OverlappingFactorX->setEnabled(N > 1 && Ap >= Ah - Eps);
        MouseUpDownEdit_OverlappingFactorY->setEnabled(N > 1 && Ah - Eps > Ap);
    }
}

// Common way for a handler to change the preset: runs the setter on the current preset and reports
// the change. Nothing happens while filling or without a preset. It does not refill the frame
// itself, so values and enabled states that follow from the change appear with the next Fill.
void TFrame_Multihead_MainConfigurator_Editor::Accept(
    const std::function<void(TQMX_MultiAdapterPresentationConfiguration_Preset*)>& Setter) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    // A standard exception from a setter is logged and goes no further, so it does not escape into
    // the Qt event loop. SetChanged still runs afterwards, since the setter may have altered part
    // of the preset before it threw.
    try {
        Setter(P);
    } catch (const std::exception& E) {
        MultiheadEditorLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor exception: ") +
                           QString::fromUtf8(E.what()));
    }
    SetChanged(true);
}

void TFrame_Multihead_MainConfigurator_Editor::SpinEdit_NumberOfHeadsChange() {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    const int Value = SpinEdit_NumberOfHeads->value();
    // Drops the signal when the box already shows the preset's count, so the list of heads is not
    // rebuilt for nothing.
    if (Value == P->GetAdaptersCount()) return;
    // The heads that remain keep their settings.
    Accept(
        [Value](TQMX_MultiAdapterPresentationConfiguration_Preset* Q) { Q->ChangeAdaptersCountKeepingHeads(Value); });
}

// Takes a change of any edit bound in the constructor. It parses the text, narrows it to float and
// calls the matching setter if the value differs. Entering 1.50 over a stored 1.5 gives the same
// float, so no change is raised.
void TFrame_Multihead_MainConfigurator_Editor::EditChanged(TMouseUpDownEdit* Edit) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    double V = 0;
    // Text that is no number leaves the value.
    if (!MultiheadEditorParse(Edit, V)) return;
    const float F = float(V);
    using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
    if (Edit == MouseUpDownEdit_AR_Head) {
        if (F != P->FAspectratio_Head) Accept([F](TPreset* Q) { Q->SetAspectratio_Head(F); });
    } else if (Edit == MouseUpDownEdit_OverlappingFactorX || Edit == MouseUpDownEdit_OverlappingFactorY) {
        // Pair is a copy and C refers to one half of it, so the comparison still sees the old
        // value and the other half passes through unchanged. With (0.1, 0.2) stored and 0.3
        // entered for X, the setter receives (0.3, 0.2). The soft-edge overlap below works the
        // same way.
        TPointF Pair = P->FAutoOffset_ViewPlanePosition;
        float& C = Edit == MouseUpDownEdit_OverlappingFactorX ? Pair.x : Pair.y;
        if (F == C) return;
        C = F;
        Accept([Pair](TPreset* Q) { Q->SetAutoOffset_ViewPlanePosition(Pair); });
    } else if (Edit == MouseUpDownEdit_SoftedgeOverlappingFactorX ||
               Edit == MouseUpDownEdit_SoftedgeOverlappingFactorY) {
        TPointF Pair = P->FResulting_SoftedgeOverlapping;
        float& C = Edit == MouseUpDownEdit_SoftedgeOverlappingFactorX ? Pair.x : Pair.y;
        if (F == C) return;
        C = F;
        Accept([Pair](TPreset* Q) { Q->SetResulting_SoftedgeOverlapping(Pair); });
    } else if (Edit == MouseUpDownEdit_SoftedgeCorrectionFactor) {
        if (F != P->FSoftedgeCorrectionOffset) Accept([F](TPreset* Q) { Q->SetSoftedgeCorrectionOffset(F); });
    } else if (Edit == MouseUpDownEdit_SoftedgeCorrectionFactorY) {
        if (F != P->FSoftedgeCorrectionOffsetY) Accept([F](TPreset* Q) { Q->SetSoftedgeCorrectionOffsetY(F); });
    } else if (Edit == MouseUpDownEdit_UserCameraViewingAngle) {
        if (F != P->FUserCameraViewingAngle) Accept([F](TPreset* Q) { Q->SetUserCameraViewingAngle(F); });
    } else if (Edit == MouseUpDownEdit_UserWorldScaling) {
        if (F != P->FUserWorldScaling) Accept([F](TPreset* Q) { Q->SetUserWorldScaling(F); });
    } else {
        // What remains are the zoom and position edits. PairRule does its own parsing because it
        // looks at both edits of a pair.
        PairRule(Edit);
    }
}

// Stores a change of one half of a zoom or position pair. The preset must not be null: the table
// below reads from it at once, and EditChanged has already made the check.
void TFrame_Multihead_MainConfigurator_Editor::PairRule(TMouseUpDownEdit* Sender) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
    // One row for each pair: its two edits, the optional linear box, the value stored at the time
    // of the call and the setter. A new pair needs a row here and its edits in the constructor's
    // OnChange list.
    struct TPairRow {
        TMouseUpDownEdit* X;
        TMouseUpDownEdit* Y;
        QCheckBox* Linear;  // none for the position
        TPointF Stored;
        void (TPreset::*Set)(TPointF);
    };
    const TPairRow Rows[] = {
        {MouseUpDownEdit_UserZoomFactorX, MouseUpDownEdit_UserZoomFactorY, CheckBox_UserZoomYsameAsX,
         P->FUserViewportZoomFactor, &TPreset::SetUserViewportZoomFactor},
        {MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX, MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY,
         CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, P->FUserPerHeadZoomFactor,
         &TPreset::SetUserPerHeadZoomFactor},
        {MouseUpDownEdit_UserViewportPositionOffsetX, MouseUpDownEdit_UserViewportPositionOffsetY, nullptr,
         P->FUserViewportPositionOffset, &TPreset::SetUserViewportPositionOffset},
    };
    for (const TPairRow& Row : Rows) {
        if (Sender != Row.X && Sender != Row.Y) continue;
        // Both numbers start from the stored values. The text of the edit that raised the change
        // has to parse; unreadable text in the other edit does not block the entry.
        double X = Row.Stored.x, Y = Row.Stored.y;
        const bool XOk = MultiheadEditorParse(Row.X, X);
        const bool YOk = MultiheadEditorParse(Row.Y, Y);
        if ((Sender == Row.X && !XOk) || (Sender == Row.Y && !YOk)) return;
        // Compared as float, the type the pair is stored in. A comparison as double would report
        // 0.1 as changed each time, because the stored float differs from the parsed double.
        if (float(X) == Row.Stored.x && float(Y) == Row.Stored.y) return;
        TPointF Pair = Row.Stored;
        if (Sender == Row.X) {
            Pair.x = float(X);
            // With the linear box ticked, X drives both halves: (1, 1) and an entry of 1.2 give
            // (1.2, 1.2). Unticked, the same entry gives (1.2, 1).
            if (Row.Linear && Row.Linear->isChecked()) Pair.y = Pair.x;
        } else {
            Pair.y = float(Y);
        }
        const auto Set = Row.Set;
        Accept([Pair, Set](TPreset* Q) { (Q->*Set)(Pair); });
        return;
    }
}

// Handles a user's click on a box that stands for a stored flag. Qt has already switched the tick
// when clicked arrives, so isChecked gives the wanted new state.
void TFrame_Multihead_MainConfigurator_Editor::CheckBoxClicked(QCheckBox* Box) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    using TPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
    const bool Tick = Box->isChecked();
    // The two project boxes change where a ratio comes from, so the preset is recalculated and the
    // frame refilled here, which shows the resulting ratio and locks or frees its edit.
    if (Box == CheckBox_AR_Screen_From_Project || Box == CheckBox_AR_Head_From_Project) {
        const bool Screen = Box == CheckBox_AR_Screen_From_Project;
        if (Tick == (Screen ? P->FAspectratio_Preset_From_Project : P->FAspectratio_Head_From_Project)) return;
        if (Screen)
            P->SetAspectratio_Preset_From_Project(Tick);
        else
            P->SetAspectratio_Head_From_Project(Tick);
        P->Update_Preset();
        Fill();
        // Has to follow Fill, which resets the changed flag when it ends.
        SetChanged(true);
        return;
    }
    // Links a box to the flag it stands for and to the setter. Stored is a snapshot taken when the
    // table is built, before the setter runs.
    struct TBoxRow {
        QCheckBox* Box;
        bool Stored;
        void (TPreset::*Set)(bool);
    };
    const TBoxRow Rows[] = {
        {CheckBox_PresetSoftedged, P->FDrawSoftedgeMasks, &TPreset::SetDrawSoftedgeMasks},
        {CheckBox_FitAspectratio, P->FFitAspectRatioCF, &TPreset::SetFitAspectRatioCF},
        {CheckBox_ExpandView, P->FExpandView, &TPreset::SetExpandView},
        {CheckBox_ExpandViewFromProject, P->FExpandView_From_Project, &TPreset::SetExpandView_From_Project},
        {CheckBox_Autocalc_Overlapping, P->FAutomatic_ViewPlanePosition, &TPreset::SetAutomatic_ViewPlanePosition},
        {CheckBox_Enable_UserViewportZoomCorrectionFactor, P->FEnable_UserViewportZoomFactor,
         &TPreset::SetEnable_UserViewportZoomFactor},
        {CheckBox_Enable_UserPerHeadZoomCorrectionFactor, P->FEnable_UserPerHeadZoomFactor,
         &TPreset::SetEnable_UserPerHeadZoomFactor},
        {CheckBox_Enable_UserViewportPositionOffset, P->FEnable_UserViewportPositionOffset,
         &TPreset::SetEnable_UserViewportPositionOffset},
        {CheckBox_Enable_UserCameraViewingAngle, P->FEnable_UserCameraViewingAngle,
         &TPreset::SetEnable_UserCameraViewingAngle},
        {CheckBox_Enable_UserWorldScaling, P->FEnable_UserWorldScaling, &TPreset::SetEnable_UserWorldScaling},
        {CheckBox_Autocalc_Softedge_Overlapping, P->FAutomatic_SoftedgeMaskCalculation,
         &TPreset::SetAutomatic_SoftedgeMaskCalculation},
    };
    for (const TBoxRow& Row : Rows) {
        if (Row.Box != Box) continue;
        if (Tick != Row.Stored) {
            const auto Set = Row.Set;
            Accept([Set, Tick](TPreset* Q) { (Q->*Set)(Tick); });
        }
        break;
    }
    // Locks or frees the two factor edits at once, since Accept does not refill the frame. Fill
    // applies the same rule but also takes the soft-edge box into account.
    if (Box == CheckBox_Autocalc_Softedge_Overlapping) {
        MouseUpDownEdit_SoftedgeOverlappingFactorX->setEnabled(!Tick);
        MouseUpDownEdit_SoftedgeOverlappingFactorY->setEnabled(!Tick);
    }
}

// Takes the screen ratio from its edit, after the edit is left or a preset is picked. Leaving an
// edit says nothing about whether its text changed, so the comparison keeps a mere visit from
// raising OnChanged.
void TFrame_Multihead_MainConfigurator_Editor::AR_ScreenExit() {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    double V = 0;
    if (!MultiheadEditorParse(MouseUpDownEdit_AR_Screen, V)) return;
    const float F = float(V);
    if (F != P->FAspectratio_Preset)
        Accept([F](TQMX_MultiAdapterPresentationConfiguration_Preset* Q) { Q->SetAspectratio_Preset(F); });
}

// Puts a picked ratio into the matching edit and lets the usual path for that edit store it, so a
// pick and a typed number are checked alike.
void TFrame_Multihead_MainConfigurator_Editor::AspectRatioPresetClick(bool Screen) {
    QComboBox* Box = Screen ? ComboBox_AR_Screen_Presets : ComboBox_AR_Head_Presets;
    const int Index = Box->currentIndex();
    // An index of -1 means that nothing is selected. The upper test keeps the lookup inside the
    // table.
    if (Index < 0 || Index >= int(MultiheadAspectRatioPresets().size())) return;
    const TMultiheadAspectRatioPreset& Row = MultiheadAspectRatioPresets()[size_t(Index)];
    Box->setToolTip(QString::fromLatin1(Row.Name));
    TMouseUpDownEdit* Edit = Screen ? MouseUpDownEdit_AR_Screen : MouseUpDownEdit_AR_Head;
    // The head edit's own change handler takes the value.
    Edit->SetText(MultiheadEditorNumber(float(Row.Value), cMainConfiguratorDecimals));
    // The screen edit has no OnChange handler, so setting its text stores nothing and the exit
    // step is called by hand.
    if (Screen) AR_ScreenExit();
}

// Applies a click on one of the linear boxes; PerHead picks the per-head zoom, otherwise the total
// zoom is meant. Ticking copies X over Y, so (1.2, 0.9) becomes (1.2, 1.2) and the old Y is lost.
// Clearing leaves the values as they are and frees Y for input.
void TFrame_Multihead_MainConfigurator_Editor::LinearRule(bool PerHead) {
    TQMX_MultiAdapterPresentationConfiguration_Preset* P = Preset();
    if (Filling() || !P) return;
    const bool Enabled = PerHead ? P->FEnable_UserPerHeadZoomFactor : P->FEnable_UserViewportZoomFactor;
    if (!Enabled) return;
    QCheckBox* Linear = PerHead ? CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX : CheckBox_UserZoomYsameAsX;
    if (Linear->isChecked()) {
        const TPointF Pair = PerHead ? P->FUserPerHeadZoomFactor : P->FUserViewportZoomFactor;
        if (PerHead)
            P->SetUserPerHeadZoomFactor({Pair.x, Pair.x});
        else
            P->SetUserViewportZoomFactor({Pair.x, Pair.x});
    } else {
        (PerHead ? MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY : MouseUpDownEdit_UserZoomFactorY)
            ->setEnabled(true);
    }
    // Refills first and reports second, because Fill clears the flag that SetChanged sets.
    Fill();
    SetChanged(true);
}

// Sets the smallest size of the scrolled panel. Calling it again is harmless, because setting the
// same minimum size changes nothing.
void TFrame_Multihead_MainConfigurator_Editor::IdleAction() {
    try {
        Panel_Elements->setMinimumSize(371, 450);
    } catch (const std::exception& E) {
        MultiheadEditorLog(QStringLiteral("TFrame_Multihead_MainConfigurator_Editor.IdleAction exception: ") +
                           QString::fromUtf8(E.what()));
    }
}

#include "moc_QMX_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.cpp"
