/*
 * Edits the presets of one assigned preset manager: a selector with save and delete buttons above
 * tabs for main settings, heads and stereo/VR. All tabs work on one editor preset, which is either
 * the renderer manager's own current preset or a private copy for any other manager. Edits go
 * straight into that preset and raise change flags; IdleAction, which has to be called repeatedly,
 * collects the flags, refills the child frames and hands the preset to the manager. In the other
 * direction, picking a preset or a changed LastChangeTAG leads to ApplyEditorPreset, which refills
 * the controls while FIsUpdatingControls mutes the stereo handlers.
 */
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "services/MultiheadServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

using TEditorPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TEditorPresetManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

constexpr int cStereoDecimals = 7;
// Includes the leading dot. The folder wildcard and the dialog filter use it as it stands, while
// DefaultExt needs it without the dot.
const QString cPresetFileEnding = QStringLiteral(".ZEL_MultiHeadPreset");

// The result can be null, so callers test it before use. In SetAssignedAdapterConfigurator a null
// result simply never equals the assigned manager, and the frame then works on a private copy.
TEditorPresetManager* rendererPresetManager() {
    return CallOr(MultiheadServices().RendererPresetManager, static_cast<TEditorPresetManager*>(nullptr));
}

// The tooltip's promise is kept elsewhere: the constructor installs the event filter on these
// edits, and eventFilter passes a double-click to StereoEditDblClick. An edit added here needs an
// entry in that filter loop and a branch in both stereo edit handlers.
TMouseUpDownEdit* stereoEdit(QWidget* Parent, const char* Name) {
    auto* Edit = new TMouseUpDownEdit(Parent);
    Edit->setObjectName(QString::fromLatin1(Name));
    Edit->SetStepsPixel(10);
    Edit->setToolTip(QStringLiteral("(Double-click to reset to default-value)"));
    Edit->setMinimumWidth(100);
    return Edit;
}

QCheckBox* stereoCheck(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint) {
    auto* Box = new QCheckBox(Caption, Parent);
    Box->setObjectName(QString::fromLatin1(Name));
    Box->setToolTip(Hint);
    return Box;
}

QPushButton* stereoButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint) {
    auto* Button = new QPushButton(Caption, Parent);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setToolTip(Hint);
    return Button;
}

// Three value edits under their labels.
void stereoEditRow(QGridLayout* Grid, int Row, TMouseUpDownEdit* Separation, TMouseUpDownEdit* Convergence,
                   TMouseUpDownEdit* Eye) {
    // The two arrays are matched by index, so the argument order has to follow the labels.
    const char* const Labels[3] = {"% separation", "convergence", "eye separation"};
    TMouseUpDownEdit* Edits[3] = {Separation, Convergence, Eye};
    for (int i = 0; i < 3; ++i) {
        // A call takes two grid rows, labels in Row and edits in Row + 1. Both groups pass 0,
        // which is why their buttons and check boxes start at row 2. The grid gives the labels
        // their parent.
        Grid->addWidget(new QLabel(QString::fromLatin1(Labels[i])), Row, i);
        Grid->addWidget(Edits[i], Row + 1, i);
    }
}

}  // namespace

// Builds all controls first and connects the handlers last, so nothing reacts during construction.
// The child frames get no preset here; that happens when SetAssignedAdapterConfigurator runs.
TFrame_MultiheadEditor::TFrame_MultiheadEditor(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("Frame_MultiheadEditor"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);

    GroupBox_MultiheadPresets = new QGroupBox(QStringLiteral("Preset"), this);
    GroupBox_MultiheadPresets->setObjectName(QStringLiteral("GroupBox_MultiheadPresets"));
    auto* Presets = new QHBoxLayout(GroupBox_MultiheadPresets);
    ComboBox_Multihead_PresetSelector = new TMultiheadComboBox(GroupBox_MultiheadPresets);
    ComboBox_Multihead_PresetSelector->setObjectName(QStringLiteral("ComboBox_Multihead_PresetSelector"));
    ComboBox_Multihead_PresetSelector->setMaxVisibleItems(40);
    Button_MultiheadPreset_Save =
        stereoButton(GroupBox_MultiheadPresets, "Button_MultiheadPreset_Save", QStringLiteral("Save"),
                     QStringLiteral("Updates and activates this preset, then saves it to disk"));
    Button_MultiheadPreset_Delete =
        stereoButton(GroupBox_MultiheadPresets, "Button_MultiheadPreset_Delete", QStringLiteral("Delete"), QString());
    Button_MultiheadPreset_SaveAs =
        stereoButton(GroupBox_MultiheadPresets, "Button_MultiheadPreset_SaveAs", QStringLiteral("Save as..."),
                     QStringLiteral("Save active preset to another file (creates new preset)..."));
    Presets->addWidget(ComboBox_Multihead_PresetSelector, 1);
    Presets->addWidget(Button_MultiheadPreset_Save);
    Presets->addWidget(Button_MultiheadPreset_Delete);
    Presets->addWidget(Button_MultiheadPreset_SaveAs);
    Layout->addWidget(GroupBox_MultiheadPresets);
    QMXSaveDialog_SavePresetAs = new TQMXSaveDialog(this);
    QMXSaveDialog_SavePresetAs->setObjectName(QStringLiteral("QMXSaveDialog_SavePresetAs"));
    QMXSaveDialog_SavePresetAs->Options =
        ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofEnableSizing;

    PageControl_PresetConfiguration = new QTabWidget(this);
    PageControl_PresetConfiguration->setObjectName(QStringLiteral("PageControl_PresetConfiguration"));
    Layout->addWidget(PageControl_PresetConfiguration, 1);
    // The tab pages are made without a parent; addTab hands them to the tab widget. The destructor
    // relies on this, as deleting the tab widget takes the pages and both editor frames with it.
    TabSheet_Multihead_PresetSettings = new QWidget;
    TabSheet_Multihead_PresetSettings->setObjectName(QStringLiteral("TabSheet_Multihead_PresetSettings"));
    auto* Settings = new QVBoxLayout(TabSheet_Multihead_PresetSettings);
    Settings->setContentsMargins(0, 0, 0, 0);
    Frame_Multihead_MainConfigurator_Editor1 =
        new TFrame_Multihead_MainConfigurator_Editor(TabSheet_Multihead_PresetSettings);
    Frame_Multihead_MainConfigurator_Editor1->setObjectName(QStringLiteral("Frame_Multihead_MainConfigurator_Editor1"));
    Settings->addWidget(Frame_Multihead_MainConfigurator_Editor1);
    PageControl_PresetConfiguration->addTab(TabSheet_Multihead_PresetSettings, QStringLiteral("Settings"));
    TabSheet_Multihead_HeadConfig = new QWidget;
    TabSheet_Multihead_HeadConfig->setObjectName(QStringLiteral("TabSheet_Multihead_HeadConfig"));
    auto* Heads = new QVBoxLayout(TabSheet_Multihead_HeadConfig);
    Heads->setContentsMargins(0, 0, 0, 0);
    Frame_Multihead_HeadList_Editor1 = new TFrame_Multihead_HeadList_Editor(TabSheet_Multihead_HeadConfig);
    Frame_Multihead_HeadList_Editor1->setObjectName(QStringLiteral("Frame_Multihead_HeadList_Editor1"));
    Heads->addWidget(Frame_Multihead_HeadList_Editor1);
    PageControl_PresetConfiguration->addTab(TabSheet_Multihead_HeadConfig, QStringLiteral("Heads"));

    // ---- "3D-Stereo / VR" ----
    TabSheet_3D_Stereo = new QWidget;
    TabSheet_3D_Stereo->setObjectName(QStringLiteral("TabSheet_3D_Stereo"));
    auto* Stereo = new QVBoxLayout(TabSheet_3D_Stereo);
    auto* StereoGroup = new QGroupBox(QStringLiteral("3D-Stereo settings"), TabSheet_3D_Stereo);
    StereoGroup->setObjectName(QStringLiteral("GroupBox_Stereo3D_Settings"));
    auto* StereoLayout = new QVBoxLayout(StereoGroup);
    CheckBox_Stereo3D_Enabled = stereoCheck(StereoGroup, "CheckBox_Stereo3D_Enabled", QStringLiteral("Enable"),
                                            QStringLiteral("Enable stereoscopic 3D rendering"));
    StereoLayout->addWidget(CheckBox_Stereo3D_Enabled);
    auto* Vision = new QGroupBox(QStringLiteral("nVidia 3D Vision"), StereoGroup);
    Vision->setObjectName(QStringLiteral("GroupBox25"));
    auto* VisionGrid = new QGridLayout(Vision);
    MouseUpDownEdit_Stereo3D_Separation_Percent_NV =
        stereoEdit(Vision, "MouseUpDownEdit_Stereo3D_Separation_Percent_NV");
    MouseUpDownEdit_Stereo3D_Convergence_NV = stereoEdit(Vision, "MouseUpDownEdit_Stereo3D_Convergence_NV");
    MouseUpDownEdit_Stereo3D_Eye_Separation_NV = stereoEdit(Vision, "MouseUpDownEdit_Stereo3D_Eye_Separation_NV");
    // Blocks typing only. The value still changes through the read-in button and through a
    // double-click, as neither of these handlers looks at the read-only state.
    MouseUpDownEdit_Stereo3D_Eye_Separation_NV->setReadOnly(true);
    stereoEditRow(VisionGrid, 0, MouseUpDownEdit_Stereo3D_Separation_Percent_NV,
                  MouseUpDownEdit_Stereo3D_Convergence_NV, MouseUpDownEdit_Stereo3D_Eye_Separation_NV);
    CheckBox_Stereo3D_Use3DVisionEyeSettings = stereoCheck(
        Vision, "CheckBox_Stereo3D_Use3DVisionEyeSettings", QStringLiteral("Use nVidia eye settings (if active)"),
        QStringLiteral("Use values from nVidia 3D Vision driver if 3D Vision is ON"));
    Button_Stereo3D_nV3DVision_Update =
        stereoButton(Vision, "Button_Stereo3D_nV3DVision_Update", QStringLiteral("Read in"),
                     QStringLiteral("Update currently used 3D Vision values"));
    Button_Stereo3D_nV3DVision_Default = stereoButton(Vision, "Button_Stereo3D_nV3DVision_Default",
                                                      QStringLiteral("Def."), QStringLiteral("Set to default"));
    CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled =
        stereoCheck(Vision, "CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled", QStringLiteral("Enable"),
                    QStringLiteral("Enable nVidia 3D Vision Direct mode"));
    VisionGrid->addWidget(CheckBox_Stereo3D_Use3DVisionEyeSettings, 2, 0, 1, 2);
    VisionGrid->addWidget(Button_Stereo3D_nV3DVision_Update, 2, 2);
    VisionGrid->addWidget(CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled, 3, 0, 1, 2);
    VisionGrid->addWidget(Button_Stereo3D_nV3DVision_Default, 3, 2);
    StereoLayout->addWidget(Vision);
    auto* Eyes = new QGroupBox(QStringLiteral("Eye settings"), StereoGroup);
    Eyes->setObjectName(QStringLiteral("GroupBox26"));
    auto* EyesGrid = new QGridLayout(Eyes);
    MouseUpDownEdit_Stereo3D_Separation_Percent = stereoEdit(Eyes, "MouseUpDownEdit_Stereo3D_Separation_Percent");
    MouseUpDownEdit_Stereo3D_Convergence = stereoEdit(Eyes, "MouseUpDownEdit_Stereo3D_Convergence");
    MouseUpDownEdit_Stereo3D_Eye_Separation = stereoEdit(Eyes, "MouseUpDownEdit_Stereo3D_Eye_Separation");
    stereoEditRow(EyesGrid, 0, MouseUpDownEdit_Stereo3D_Separation_Percent, MouseUpDownEdit_Stereo3D_Convergence,
                  MouseUpDownEdit_Stereo3D_Eye_Separation);
    Button_Stereo3D_mirevo_Default =
        stereoButton(Eyes, "Button_Stereo3D_mirevo_Default", QStringLiteral("Def."), QStringLiteral("Set to default"));
    EyesGrid->addWidget(Button_Stereo3D_mirevo_Default, 2, 2);
    StereoLayout->addWidget(Eyes);
    Stereo->addWidget(StereoGroup);
    auto* VR = new QGroupBox(QStringLiteral("VR"), TabSheet_3D_Stereo);
    VR->setObjectName(QStringLiteral("GroupBox_VR_MainSettings"));
    auto* VRGrid = new QGridLayout(VR);
    CheckBox_VR =
        stereoCheck(VR, "CheckBox_VR", QStringLiteral("Enable"), QStringLiteral("Enable VR mode (OpenVR / SteamVR)"));
    CheckBox_VR_Use_HMD_ProjectionMatrix = stereoCheck(
        VR, "CheckBox_VR_Use_HMD_ProjectionMatrix", QStringLiteral("Use HMD eye settings for active scene"),
        QStringLiteral("Use projection matrix from Headset (default), otherwise use 3D-Stereo eye settings"));
    Button_Default_VR_Main =
        stereoButton(VR, "Button_Default_VR_Main", QStringLiteral("Def."), QStringLiteral("Set to default"));
    ComboBox_VR_API = new QComboBox(VR);
    ComboBox_VR_API->setObjectName(QStringLiteral("ComboBox_VR_API"));
    // One fixed entry in a disabled box: it shows the API and offers no choice.
    ComboBox_VR_API->addItem(QStringLiteral("OpenVR"));
    ComboBox_VR_API->setCurrentIndex(0);
    ComboBox_VR_API->setEnabled(false);
    VRGrid->addWidget(CheckBox_VR, 0, 0);
    VRGrid->addWidget(ComboBox_VR_API, 0, 1);
    VRGrid->addWidget(CheckBox_VR_Use_HMD_ProjectionMatrix, 1, 0, 1, 2);
    VRGrid->addWidget(Button_Default_VR_Main, 1, 2);
    Stereo->addWidget(VR);
    // Takes up the spare height, so both groups stay at the top of the page.
    Stereo->addStretch(1);
    PageControl_PresetConfiguration->addTab(TabSheet_3D_Stereo, QStringLiteral("3D-Stereo / VR"));

    // ---- handlers ----
    Frame_Multihead_HeadList_Editor1->OnChanged = [this](QObject*) { FChanged = true; };
    // The list is rebuilt from the presets folder each time it drops down, so files added in the
    // meantime show up. The selection then goes back to the editor preset's name.
    ComboBox_Multihead_PresetSelector->OnDropDown = [this] { UpdateMultiAdapterList(true); };
    // Qt raises activated for a choice made by the user, not for setCurrentIndex. The combo box is
    // passed as Sender because the handler takes a non-null Sender as the order to load the chosen
    // preset.
    connect(ComboBox_Multihead_PresetSelector, &QComboBox::activated, this,
            [this] { ComboBox_Multihead_PresetSelectorSelect(ComboBox_Multihead_PresetSelector); });
    connect(Button_MultiheadPreset_Save, &QPushButton::clicked, this, [this] { Button_MultiheadPreset_SaveClick(); });
    connect(Button_MultiheadPreset_SaveAs, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreset_SaveAsClick(); });
    connect(Button_MultiheadPreset_Delete, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreset_DeleteClick(); });
    // Uses clicked and not toggled, so the setChecked calls in UpdateStereoControls don't come
    // back as edits. Each box listed here needs its branch in StereoCheckBoxClick.
    for (QCheckBox* Box : {CheckBox_Stereo3D_Enabled, CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled,
                           CheckBox_Stereo3D_Use3DVisionEyeSettings, CheckBox_VR, CheckBox_VR_Use_HMD_ProjectionMatrix})
        connect(Box, &QCheckBox::clicked, this, [this, Box] { StereoCheckBoxClick(Box); });
    for (TMouseUpDownEdit* Edit :
         {MouseUpDownEdit_Stereo3D_Separation_Percent_NV, MouseUpDownEdit_Stereo3D_Convergence_NV,
          MouseUpDownEdit_Stereo3D_Eye_Separation_NV, MouseUpDownEdit_Stereo3D_Separation_Percent,
          MouseUpDownEdit_Stereo3D_Convergence, MouseUpDownEdit_Stereo3D_Eye_Separation}) {
        Edit->OnChange = [this, Edit](QObject*) { StereoEditChange(Edit); };
        Edit->installEventFilter(this);
    }
    // Resets separation and convergence but leaves the eye separation of this group alone. Only
    // the NvAPI edits are refilled. The mark makes the next idle pass push the preset to the
    // manager.
    connect(Button_Stereo3D_nV3DVision_Default, &QPushButton::clicked, this, [this] {
        if (TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset) {
            P->SetStereo3D_SeparationPercentage_NvAPI(10.0f);
            P->SetStereo3D_Convergence_NvAPI(0.0f);
            UpdateStereoControls(false, true);
        }
        StereoChangedMark = 1;
    });
    connect(Button_Stereo3D_nV3DVision_Update, &QPushButton::clicked, this, [this] {
        TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset;
        TEditorPresetManager* Renderer = rendererPresetManager();
        // The values come from the preset the renderer has rendered, not from the driver directly.
        // If the editor preset, the renderer manager or its rendered preset is absent, the values
        // stay as they are.
        if (P && Renderer && Renderer->CurrentPreset_Rendered()) {
            TEditorPreset* Rendered = Renderer->CurrentPreset_Rendered();
            P->SetStereo3D_EyeSeparation_NvAPI(Rendered->FStereo3D_EyeSeparation_NvAPI);
            P->SetStereo3D_SeparationPercentage_NvAPI(Rendered->FStereo3D_SeparationPercentage_NvAPI);
            P->SetStereo3D_Convergence_NvAPI(Rendered->FStereo3D_Convergence_NvAPI);
            UpdateStereoControls(false, true);
        }
        StereoChangedMark = 1;
    });
    // The same three defaults stand in StereoEditDblClick, where each is applied alone; change
    // them in both places.
    connect(Button_Stereo3D_mirevo_Default, &QPushButton::clicked, this, [this] {
        if (TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset) {
            P->SetStereo3D_Convergence(0.0f);
            P->SetStereo3D_SeparationPercentage(10.0f);
            P->SetStereo3D_EyeSeparation(0.035f);
            UpdateStereoControls(true, false);
        }
        StereoChangedMark = 1;
    });
    // Only the projection choice has a default here; whether VR is enabled stays as it was. With
    // both arguments false the check boxes are refreshed and the text of all six edits is left
    // untouched.
    connect(Button_Default_VR_Main, &QPushButton::clicked, this, [this] {
        if (TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset) {
            P->SetVR_UseEyeProjectionFromHMD(true);
            UpdateStereoControls(false, false);
        }
        StereoChangedMark = 1;
    });
    connect(PageControl_PresetConfiguration, &QTabWidget::currentChanged, this, [this](int) {
        // FrameResize only raises a flag. The head panel is fitted to its viewport in the next
        // idle pass, after the page has been shown.
        if (PageControl_PresetConfiguration->currentWidget() == TabSheet_Multihead_HeadConfig)
            Frame_Multihead_HeadList_Editor1->FrameResize();
    });
    // Leaving the frame for another control of its window saves edits the
    // idle pass has not pushed yet.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        // Now is null when the whole application loses focus, so switching to another program
        // doesn't save. Moves between two controls of this frame are left out by the ancestor
        // tests, and a dialog with a window of its own by the window test.
        if (Old && Now && isAncestorOf(Old) && !isAncestorOf(Now) && Now->window() == window()) FrameExit();
    });
}

TFrame_MultiheadEditor::~TFrame_MultiheadEditor() {
    // Deleting a focused child can raise focusChanged. The connection goes first, so FrameExit is
    // not run on child frames that are being destroyed.
    disconnect(FFocusWatch);
    // The children keep a reference to the editor-preset variable; they go
    // first.
    delete PageControl_PresetConfiguration;
    PageControl_PresetConfiguration = nullptr;
    // Order matters: the children are gone, then the variable they pointed at is cleared, and only
    // then is the preset itself freed.
    FEditorMultiAdapterPresentationConfiguration_Preset = nullptr;
    FOwnPreset.reset();
}

// Switches the frame to another manager, or to none with null. Assigning the same manager again
// keeps the editor preset but still refills it from the manager's current preset, rebuilds the
// list and pushes and shows the result.
void TFrame_MultiheadEditor::SetAssignedAdapterConfigurator(TEditorPresetManager* Value) {
    if (Value != FAssignedAdapterConfigurator) {
        FAssignedAdapterConfigurator = Value;
        FEditorMultiAdapterPresentationConfiguration_Preset = nullptr;
        // The children drop their view of the old preset before it goes.
        UpdateEditorConfiguration(false);
        FOwnPreset.reset();
        FIsOwnPreset = false;
        if (Value) {
            // For the renderer's manager the editor works directly on the current preset, which
            // the manager owns. For any other manager FOwnPreset owns a private copy, and
            // FIsOwnPreset records that its content must be pushed to the manager to take effect.
            if (Value == rendererPresetManager()) {
                FEditorMultiAdapterPresentationConfiguration_Preset = Value->CurrentPreset();
            } else {
                FOwnPreset = std::make_unique<TEditorPreset>(Value);
                FEditorMultiAdapterPresentationConfiguration_Preset = FOwnPreset.get();
                FIsOwnPreset = true;
            }
        }
    }
    if (!FAssignedAdapterConfigurator) {
        // No item may keep a preset of the manager let go.
        ComboBox_Multihead_PresetSelector->clear();
        return;
    }
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    // In direct mode both pointers are the same object, and the test keeps a preset from being
    // copied onto itself.
    if (Editor && Editor != FAssignedAdapterConfigurator->CurrentPreset())
        Editor->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, true);
    UpdateMultiAdapterList(true);
    ApplyEditorPreset();
}

// Makes the editor preset the manager's current one and then shows it in all controls. The push is
// left out in direct mode, where the editor preset already came from the manager.
void TFrame_MultiheadEditor::ApplyEditorPreset() {
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (FAssignedAdapterConfigurator) {
        if (FIsOwnPreset && Editor) {
            Editor->Update_Preset();
            FAssignedAdapterConfigurator->SetCurrentPreset(Editor);
        }
        // Read after the push, so the frame doesn't take its own push for a new change. If the
        // push moved the tag from 7 to 8, 8 is stored and the idle pass finds no difference; a
        // later 9 makes it call this method once more, which stores the new tag.
        FLastChangeTAG_FromPreset = FAssignedAdapterConfigurator->CurrentPreset()->LastChangeTAG();
    }
    UpdateEditorConfiguration(false);
}

void TFrame_MultiheadEditor::UpdateEditorConfiguration(bool UpdateFromAssignedAdapterConfigurator) {
    // A counter and not a flag, because UpdateStereoControls raises it again inside this method:
    // it goes 1, 2, 1, 0. A flag would already be cleared by the inner call. The guard lowers it
    // on an exception as well.
    ++FIsUpdatingControls;
    const auto Lower = qScopeGuard([this] { --FIsUpdatingControls; });
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (UpdateFromAssignedAdapterConfigurator && FIsOwnPreset && FAssignedAdapterConfigurator && Editor)
        Editor->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, true);
    // The children get the address of the member, not the preset, so they see a later change of
    // the pointer, including null. The member therefore has to outlive them.
    Frame_Multihead_MainConfigurator_Editor1->SetAssigned_PresentationConfiguration(
        &FEditorMultiAdapterPresentationConfiguration_Preset);
    Frame_Multihead_HeadList_Editor1->SetAssigned_SingleAdapterPresentationConfiguration(
        &FEditorMultiAdapterPresentationConfiguration_Preset);
    UpdateStereoControls(true, true);
}

// Writes the preset's stereo and VR values into the controls. The check boxes are always
// refreshed; the two arguments choose which group of edits is rewritten, so a button for one group
// leaves the text of the other as typed. Without a preset the controls keep what they show.
void TFrame_MultiheadEditor::UpdateStereoControls(bool OwnEyeValues, bool NvAPIValues) {
    TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (!P) return;
    ++FIsUpdatingControls;
    const auto Lower = qScopeGuard([this] { --FIsUpdatingControls; });
    // Text is made by the same helper for all edits, with cStereoDecimals as the number of
    // decimals.
    const auto Show = [](TMouseUpDownEdit* Edit, float Value) {
        Edit->SetText(MultiheadEditorNumber(Value, cStereoDecimals));
    };
    CheckBox_Stereo3D_Enabled->setChecked(P->FStereo3D_Enable);
    if (OwnEyeValues) {
        Show(MouseUpDownEdit_Stereo3D_Convergence, P->FStereo3D_Convergence);
        Show(MouseUpDownEdit_Stereo3D_Separation_Percent, P->FStereo3D_SeparationPercentage);
        Show(MouseUpDownEdit_Stereo3D_Eye_Separation, P->FStereo3D_EyeSeparation);
    }
    CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled->setChecked(P->FStereo3D_Mode_NVidia3DVisionDirectMode);
    CheckBox_Stereo3D_Use3DVisionEyeSettings->setChecked(P->FStereo3D_Use_NVidia3DVision_EyeSettings);
    if (NvAPIValues) {
        Show(MouseUpDownEdit_Stereo3D_Convergence_NV, P->FStereo3D_Convergence_NvAPI);
        Show(MouseUpDownEdit_Stereo3D_Separation_Percent_NV, P->FStereo3D_SeparationPercentage_NvAPI);
        Show(MouseUpDownEdit_Stereo3D_Eye_Separation_NV, P->FStereo3D_EyeSeparation_NvAPI);
    }
    CheckBox_VR->setChecked(P->FVR_Enabled);
    CheckBox_VR_Use_HMD_ProjectionMatrix->setChecked(P->FVR_UseEyeProjectionFromHMD);
}

// Requires an assigned manager, which the caller has tested. Files are loaded in name order
// without regard to case, so "b" comes after "A", and the presets reach the manager in that order.
// A missing folder gives an empty list and loads nothing.
void TFrame_MultiheadEditor::ReadPresetsFolder() {
    const QDir Folder(Path_Presets_Multihead);
    const QStringList Files =
        Folder.entryList({QStringLiteral("*") + cPresetFileEnding}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& File : Files) FAssignedAdapterConfigurator->AddAndLoadPreset(Folder.filePath(File), true);
}

// Reloads the manager's presets and fills the selector with their names. With the argument true
// the selector then shows the editor preset; with false the item that ends up current is loaded as
// if the user had picked it.
void TFrame_MultiheadEditor::UpdateMultiAdapterList(bool AdjustItemIndexToCurrentPreset) {
    ComboBox_Multihead_PresetSelector->clear();
    if (TEditorPresetManager* M = FAssignedAdapterConfigurator) {
        M->LoadPresets(false);
        // The manager's list is empty after LoadPresets: the list offers the
        // preset files of the presets folder.
        ReadPresetsFolder();
        TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
        // The reload works on the manager, so a private copy is refilled from the manager's
        // current preset before its name is looked up in the new list.
        if (Editor && Editor != M->CurrentPreset()) Editor->CopyDataFrom(M->CurrentPreset(), true, true);
        // Null entries are skipped, so item and preset indexes can differ: presets A, null, B give
        // the items A at 0 and B at 1, while B is preset 2. The select handler therefore goes by
        // name.
        for (int i = 0; i < M->GetPresetsCount(); ++i)
            if (TEditorPreset* P = M->GetPresets(i)) ComboBox_Multihead_PresetSelector->addItem(P->GetName());
    }
    if (AdjustItemIndexToCurrentPreset) {
        // A combo box makes item 0 current when the first item is added to it. The index is set
        // back to -1, so the handler takes its branch for finding the editor preset's name.
        ComboBox_Multihead_PresetSelector->setCurrentIndex(-1);
        ComboBox_Multihead_PresetSelectorSelect(nullptr);
    } else {
        // The index is still the one the combo box set while filling, normally 0, so the first
        // preset is loaded into the editor.
        ComboBox_Multihead_PresetSelectorSelect(ComboBox_Multihead_PresetSelector);
    }
}

// Serves two purposes. With a Sender and a preset found for the current item, that preset is
// loaded into the editor. With no current item, the selector is moved to the editor preset's name
// instead. An item whose name the manager doesn't know loads nothing.
void TFrame_MultiheadEditor::ComboBox_Multihead_PresetSelectorSelect(QObject* Sender) {
    // Set while SelectPresetNameInList moves the index, so that move can't be handled as a choice.
    if (FSelectName_Rekursion) return;
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    const int Index = ComboBox_Multihead_PresetSelector->currentIndex();
    // The item's preset, looked up by name: the manager's list may have been
    // rebuilt since the list was filled.
    TEditorPreset* Selected = nullptr;
    if (Index >= 0 && FAssignedAdapterConfigurator) {
        const QString Name = ComboBox_Multihead_PresetSelector->itemText(Index);
        for (int i = 0; i < FAssignedAdapterConfigurator->GetPresetsCount() && !Selected; ++i)
            if (TEditorPreset* P = FAssignedAdapterConfigurator->GetPresets(i);
                P && P->GetName().compare(Name, Qt::CaseInsensitive) == 0)
                Selected = P;
    }
    if (Sender && Editor && Selected) {
        // Pushed edits are saved before CopyDataFrom overwrites the editor preset. FPresetEdited
        // is raised by the idle pass, and clearing it here keeps the newly loaded preset from
        // counting as edited.
        if (FPresetEdited) {
            Editor->Save(QString(), false, true);
            FPresetEdited = false;
        }
        Editor->CopyDataFrom(Selected, true, false);
        ApplyEditorPreset();
    } else if (Index < 0 && Editor && FAssignedAdapterConfigurator) {
        if (Editor != FAssignedAdapterConfigurator->CurrentPreset())
            Editor->CopyDataFrom(FAssignedAdapterConfigurator->CurrentPreset(), true, false);
        SelectPresetNameInList(Editor->GetName());
    }
    // Reached by both branches and also when neither applied, so each call that gets past the
    // guard announces the editor preset again.
    MakeRendererCurrentOrMarkChanged();
}

void TFrame_MultiheadEditor::MakeRendererCurrentOrMarkChanged() {
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (!Editor) return;
    // In this mode the renderer's manager receives the preset at once. Otherwise only FChanged is
    // raised, and the next idle pass hands the preset to the assigned manager.
    if (Editor->Assigned_Manager() && Editor->Assigned_Manager()->UpdateToRendererMode()) {
        if (TEditorPresetManager* Renderer = rendererPresetManager()) Renderer->SetCurrentPreset(Editor);
    } else {
        FChanged = true;
    }
}

// Moves the selector to the first item with this name, ignoring case. A name not in the list gives
// index -1, which shows no selection.
void TFrame_MultiheadEditor::SelectPresetNameInList(const QString& Name) {
    FSelectName_Rekursion = true;
    const auto Release = qScopeGuard([this] { FSelectName_Rekursion = false; });
    int Found = -1;
    for (int i = 0; i < ComboBox_Multihead_PresetSelector->count() && Found < 0; ++i)
        if (ComboBox_Multihead_PresetSelector->itemText(i).compare(Name, Qt::CaseInsensitive) == 0) Found = i;
    ComboBox_Multihead_PresetSelector->setCurrentIndex(Found);
}

void TFrame_MultiheadEditor::Button_MultiheadPreset_SaveClick() {
    if (!FAssignedAdapterConfigurator) return;
    // Saves the preset the manager holds, not the state of the controls. Edits get there through
    // the idle pass or ApplyEditorPreset.
    FAssignedAdapterConfigurator->SaveCurrentPreset(true, true, true);
    UpdateMultiAdapterList(true);
}

void TFrame_MultiheadEditor::Button_MultiheadPreset_SaveAsClick() {
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (!FAssignedAdapterConfigurator || !Editor) return;
    TQMXSaveDialog* Dialog = QMXSaveDialog_SavePresetAs;
    Dialog->Filter =
        QStringLiteral("ZEL Multihead configuration (") + cPresetFileEnding + QStringLiteral(")|*") + cPresetFileEnding;
    // Drops the dot: the extension is passed as "ZEL_MultiHeadPreset".
    Dialog->DefaultExt = cPresetFileEnding.mid(1);
    Dialog->FileName = Editor->GetFilename();
    Dialog->InitialDir = QFileInfo(Editor->GetFilename()).absolutePath();
    // Cancelling leaves here, before the preset's name has been touched.
    if (!Dialog->Execute(window())) return;
    // Kept because the preset has to carry the new name while it is being saved; the else branch
    // puts the old one back.
    const QString OldName = Editor->GetName();
    // Only the name is taken from the dialog: the preset is always written
    // into the presets folder.
    Editor->SetName(MultiheadPresetNameOfFile(Dialog->FileName));
    // An empty name is tested first, so no save is tried with it.
    if (!Editor->GetName().isEmpty() && Editor->Save(QString(), false, true)) {
        // The new name and data must reach the manager's current preset before the list is
        // rebuilt. UpdateMultiAdapterList copies that preset back into a private editor preset and
        // would otherwise bring the old name back.
        if (Editor != FAssignedAdapterConfigurator->CurrentPreset())
            FAssignedAdapterConfigurator->CurrentPreset()->CopyDataFrom(Editor, true, false);
        UpdateMultiAdapterList(true);
        ApplyEditorPreset();
        MakeRendererCurrentOrMarkChanged();
    } else {
        Editor->SetName(OldName);
    }
}

void TFrame_MultiheadEditor::Button_MultiheadPreset_DeleteClick() {
    TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
    // The file is taken from the editor preset, not from the text in the selector. The list is
    // rebuilt afterwards in any case, even if there was nothing to delete.
    if (FAssignedAdapterConfigurator && Editor) FAssignedAdapterConfigurator->DeletePreset(Editor->GetFilename());
    UpdateMultiAdapterList(true);
}

// Finds the setter that belongs to the clicked box and calls it only if the tick differs from the
// stored value. Does nothing without a preset or while the controls are being filled.
void TFrame_MultiheadEditor::StereoCheckBoxClick(QCheckBox* Box) {
    TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (IsUpdatingControls() || !P) return;
    const bool Tick = Box->isChecked();
    bool Set = false;
    // With true stored and the box ticked, neither the setter nor the mark is touched, so the idle
    // pass has nothing to push. Set is captured by reference, which is fine as Take is called only
    // within this method.
    const auto Take = [&Set, Tick](bool Stored, const std::function<void()>& Setter) {
        if (Tick == Stored) return;
        Setter();
        Set = true;
    };
    if (Box == CheckBox_Stereo3D_Enabled)
        Take(P->FStereo3D_Enable, [P, Tick] { P->SetStereo3D_Enable(Tick); });
    else if (Box == CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled)
        Take(P->FStereo3D_Mode_NVidia3DVisionDirectMode,
             [P, Tick] { P->SetStereo3D_Mode_NVidia3DVisionDirectMode(Tick); });
    else if (Box == CheckBox_Stereo3D_Use3DVisionEyeSettings)
        Take(P->FStereo3D_Use_NVidia3DVision_EyeSettings,
             [P, Tick] { P->SetStereo3D_Use_NVidia3DVision_EyeSettings(Tick); });
    else if (Box == CheckBox_VR)
        Take(P->FVR_Enabled, [P, Tick] { P->SetVR_Enabled(Tick); });
    else if (Box == CheckBox_VR_Use_HMD_ProjectionMatrix)
        Take(P->FVR_UseEyeProjectionFromHMD, [P, Tick] { P->SetVR_UseEyeProjectionFromHMD(Tick); });
    if (Set) StereoChangedMark = 1;
}

// Takes a typed or dragged value into the preset. Without a renderer manager the edit is ignored.
// The controls are not refilled here, so the text isn't reformatted under the user's cursor.
void TFrame_MultiheadEditor::StereoEditChange(TMouseUpDownEdit* Edit) {
    TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (IsUpdatingControls() || !P || !rendererPresetManager()) return;
    double Value = 0;
    // Text that is no number leaves the value.
    if (!MultiheadEditorParse(Edit, Value)) return;
    // The preset stores float. 0.035 becomes about 0.03500000015, a difference that disappears
    // again at the 7 decimals used for display.
    const float F = float(Value);
    if (Edit == MouseUpDownEdit_Stereo3D_Separation_Percent)
        P->SetStereo3D_SeparationPercentage(F);
    else if (Edit == MouseUpDownEdit_Stereo3D_Convergence)
        P->SetStereo3D_Convergence(F);
    else if (Edit == MouseUpDownEdit_Stereo3D_Eye_Separation)
        P->SetStereo3D_EyeSeparation(F);
    else if (Edit == MouseUpDownEdit_Stereo3D_Separation_Percent_NV)
        P->SetStereo3D_SeparationPercentage_NvAPI(F);
    else if (Edit == MouseUpDownEdit_Stereo3D_Convergence_NV)
        P->SetStereo3D_Convergence_NvAPI(F);
    else if (Edit == MouseUpDownEdit_Stereo3D_Eye_Separation_NV)
        P->SetStereo3D_EyeSeparation_NvAPI(F);
    // Raised for each number that was read, even one equal to the stored value; the check boxes
    // compare first.
    StereoChangedMark = 1;
}

// Resets only the value of the edit that was double-clicked: 0 for convergence, 10 for separation
// and 0.035 for eye separation, the same in both groups. The new value is written to the preset
// first, then shown by the refill.
void TFrame_MultiheadEditor::StereoEditDblClick(TMouseUpDownEdit* Edit) {
    TEditorPreset* P = FEditorMultiAdapterPresentationConfiguration_Preset;
    if (!P) return;
    if (Edit == MouseUpDownEdit_Stereo3D_Convergence)
        P->SetStereo3D_Convergence(0.0f);
    else if (Edit == MouseUpDownEdit_Stereo3D_Separation_Percent)
        P->SetStereo3D_SeparationPercentage(10.0f);
    else if (Edit == MouseUpDownEdit_Stereo3D_Eye_Separation)
        P->SetStereo3D_EyeSeparation(0.035f);
    else if (Edit == MouseUpDownEdit_Stereo3D_Convergence_NV)
        P->SetStereo3D_Convergence_NvAPI(0.0f);
    else if (Edit == MouseUpDownEdit_Stereo3D_Separation_Percent_NV)
        P->SetStereo3D_SeparationPercentage_NvAPI(10.0f);
    else if (Edit == MouseUpDownEdit_Stereo3D_Eye_Separation_NV)
        P->SetStereo3D_EyeSeparation_NvAPI(0.035f);
    // Rewrites all six edits from the preset, so text in another edit that was no number is
    // replaced by the stored value.
    UpdateStereoControls(true, true);
    StereoChangedMark = 1;
}

bool TFrame_MultiheadEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick)
        if (auto* Edit = qobject_cast<TMouseUpDownEdit*>(Watched)) StereoEditDblClick(Edit);
    // The event is not swallowed: the base class returns false, so the edit still handles the
    // double-click itself after the reset.
    return QWidget::eventFilter(Watched, Event);
}

// Carries edits from the controls to the manager and notices changes made elsewhere. One pass
// takes at most one of three ways, in this order: full changes, dynamic changes of the heads, a
// changed tag. An edit by the user thus goes before a change in the manager.
void TFrame_MultiheadEditor::IdleAction(int64_t IdleTime) {
    try {
        TFrame_Multihead_MainConfigurator_Editor* Main = Frame_Multihead_MainConfigurator_Editor1;
        TFrame_Multihead_HeadList_Editor* Heads = Frame_Multihead_HeadList_Editor1;
        // Both children get their idle call before the tests below, so the head panel is still
        // laid out when there is no manager or no preset.
        Main->IdleAction();
        Heads->IdleAction(IdleTime);
        if (!FUpdateToCurrentPresetOfAssignedConfigurator || !FAssignedAdapterConfigurator) return;
        TEditorPreset* Editor = FEditorMultiAdapterPresentationConfiguration_Preset;
        if (!Editor) return;
        if (FChanged || Main->Changed() || Heads->Changed() || StereoChangedMark != 0) {
            // Remembered beyond this pass: choosing another preset later saves this one first.
            FPresetEdited = true;
            // The preset is updated before the children are refilled, since they read it again.
            // After the head count goes from 2 to 3, the head list makes its third frame here.
            Editor->Update_Preset();
            {
                // Lowered at the end of the block even if a refill throws. The flags below are
                // cleared only after the refill has succeeded, so after an exception they are
                // still set and the next pass tries again.
                const auto ClearMain = qScopeGuard([Main] { Main->SetChanged(false); });
                // The head frames follow a changed head array here.
                Main->SetAssigned_PresentationConfiguration(&FEditorMultiAdapterPresentationConfiguration_Preset);
                Heads->SetAssigned_SingleAdapterPresentationConfiguration(
                    &FEditorMultiAdapterPresentationConfiguration_Preset);
            }
            // Comes after the refill, so it also reaches frames the refill has just made.
            Heads->SetChanged(false);
            StereoChangedMark = 0;
            FAssignedAdapterConfigurator->SetCurrentPreset(Editor);
            FChanged = false;
            FChangedDynamic = true;
        } else if (Heads->ChangedDynamic()) {
            // Dynamic changes are only pushed: the preset isn't updated, the controls aren't
            // refilled and FPresetEdited stays as it is. The flag is cleared even when the push
            // throws.
            const auto ClearDynamic = qScopeGuard([Heads] { Heads->SetChangedDynamic(false); });
            FAssignedAdapterConfigurator->SetCurrentPreset(Editor);
            FChangedDynamic = true;
        } else if (FAssignedAdapterConfigurator->CurrentPreset()->LastChangeTAG() != FLastChangeTAG_FromPreset) {
            // Stores the new tag along the way, which ends the difference; without that the
            // controls would be refilled on every pass.
            ApplyEditorPreset();
        }
    } catch (const std::exception& E) {
        // The exception ends here as a hint text, so one failed pass doesn't break the caller's
        // idle loop.
        GlobalApplicationHintText(
            QStringLiteral("TFrame_MultiheadEditor.IdleAction exception: ") + QString::fromUtf8(E.what()), true,
            QStringLiteral("Global"));
    }
}

// Asks the manager to save when the main or the head frame has changes waiting. The flags are not
// cleared, so the next idle pass still pushes those edits.
void TFrame_MultiheadEditor::FrameExit() {
    if (!FAssignedAdapterConfigurator) return;
    if (Frame_Multihead_HeadList_Editor1->Changed() || Frame_Multihead_MainConfigurator_Editor1->Changed())
        FAssignedAdapterConfigurator->SaveCurrentPreset(false, true, true);
}

#include "moc_QMX_Multihead_Editor_Frame.cpp"
