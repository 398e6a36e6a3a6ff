/*
 * Splits the work between an editor class, which moves values between a command and the form, and
 * a form class, which holds the pages, the handlers and the pending values. UpdateFormFromCommand
 * is the way in and UpdateCommandFromForm the way out. What the two halves share is the
 * working-copy block near the end of the form, and both reach it through the typed Form() pointer.
 * The control pointers start as null and are usable only after the private Build functions have
 * created the widgets, so building has to come before filling, and filling before writing back.
 */
#pragma once
// The editor of object set-parameters commands: how an object is drawn
// (connections, draw order and fill mode, rotation order, depth, the sampler
// state of ten texture stages, blending, modifiers and lights). The form
// keeps a working copy of the edited command's record; its handlers change
// only that copy (and the used modifier and light lists), and the write-back
// compares it group by group with the edited command and, where a group's
// "selected" box is ticked, with every other selected set-parameters
// command. Connections are written either relative (the same offset) or
// absolute (the same addressed device). Only the texture stage shown is
// written in one transfer pass.

#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QStringList>

#include <array>

// Pointers are all this header needs of these classes, so forward declarations keep the widget
// headers out of its users. QCheckBox and QAction are also used below but are not declared here,
// so they have to keep coming in through the included editor header.
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class TMouseUpDownEdit;
class TForm_MirevoObjectSetParametersCommandEditor;

// The nesting count of filling the set-parameters form; while it is above 0
// the form's handlers change nothing.
bool IsSetParametersFormUpdating();

// The names of the draw methods, fill modes and rotation orders in the
// order of their values.
QStringList SetParametersDrawMethodNames();
QStringList SetParametersFillModeNames();
QStringList SetParametersRotationOrderNames();

class TMirevoObjectSetParametersCommand;
class TForm_MirevoObjectSetParametersCommandEditor;

// The template arguments tie together the base editor, the command class and the form class.
// Naming them needs no complete types, which is why the two forward declarations just above are
// enough here.
class TMirevoObjectSetParametersCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectSetParametersCommand,
                              TForm_MirevoObjectSetParametersCommandEditor> {
public:
    // Setting a control from code can raise the same signals as a user's edit. The count behind
    // IsSetParametersFormUpdating exists for this direction of the transfer: without it, showing a
    // command could change the working copy that is being shown.
    void UpdateFormFromCommand() override;
    // ACommand is not necessarily the command on show, because the same working copy is also
    // offered to the other selected commands. The implementation therefore has to tell the edited
    // command from the rest before it writes a group whose selected box is not ticked.
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;

    // The texture stage the Textures page shows at the next opening.
    int mMaskTextureStage = 0;

private:
    // Const although it hands out a form that can be changed, so const methods of the editor can
    // still reach the controls.
    TForm_MirevoObjectSetParametersCommandEditor* SetParametersForm() const { return Form(); }
};

// The control pointers below only observe their widgets. The helpers of this editor create each
// widget with a parent, and Qt deletes children together with their parent, so nobody should
// delete a control through these members.
class TForm_MirevoObjectSetParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoObjectSetParametersCommandEditor(QWidget* AOwner = nullptr);

    void Alles_Anzeigen(QObject* Sender) override;
    void ResetEditFlags() override;

    // The set-parameters command shown (null for another command).
    TMirevoObjectSetParametersCommand* SetParametersCommand() const;
    // The lists and labels that depend on the command (filled at opening).
    void FillFromCommand(int MaskTextureStage);

    // ---- handlers (public for tests) ----------------------------------------
    void CheckBox_ConnectToObject_UsedClick();
    // One handler serves several connection spin boxes; the argument tells which of them has
    // changed, so it must be one of this form's own boxes.
    void SpinEdit_ConnectionChange(QSpinBox* Spin);
    void SpinEdit_DrawOrderChange();
    // Switching the stage also switches what the next write-back covers, because a transfer pass
    // writes the shown stage alone.
    void ComboBox_TexLevelChange();
    void CheckBox_MaskCoordinateDeviceClick();
    void SpinEdit_Textures_CoordinateDeviceToUseChange();
    // Takes the sending control, so that the controls of a whole page can share one handler.
    void Update_Section_Textures(QObject* Sender);
    void Update_Section_Blending(QObject* Sender);
    void MouseUpDownEdit_ZBufferClearValueChange();
    // Stage counts from 0 like TexLevel, so with ten stages the valid values are 0 to 9.
    void Default_TextureStage(int Stage);
    void Button_Default_Textures_AllStagesClick();
    // Aimed at the selected commands, unlike Default_TextureStage, which is about one stage of the
    // form's own copy. The flag corresponds to the two menu actions, one for all stages and one
    // for the current stage.
    void DefaultTextureStagesForSelected(bool AllStages);
    // The list handlers take their lists as arguments so that the Modifiers and Lights pages can
    // share them. A call has to pass the two lists of the same page, otherwise a light would land
    // among the modifiers.
    void BitBtn_UseSelectedClick(QListWidget* Available, QListWidget* Used);
    void BitBtn_UnUseSelectedClick(QListWidget* Used);
    // Rows of a QListWidget count from the top, so moving up means a smaller row number. The first
    // row has no neighbour above it and the last none below, and with no selection the current row
    // is -1.
    void BitBtn_MoveSelected(QListWidget* Used, int Direction, bool SelectionFollows);
    // Toggles " CS" or " RS" on the selected used light.
    void BitBtn_CSRS_Click(const QString& Mark);
    void UpdateUsedListLabels();

    // ---- controls -------------------------------------------------------------
    // Connections
    QWidget* TabSheet_Connection = nullptr;
    QGroupBox* GroupBox_TrackConnection = nullptr;
    QCheckBox* CheckBox_ConnectToObject_Used = nullptr;
    QSpinBox* SpinEdit_ConnectToObject = nullptr;
    QLabel* Label_ConnectToObjectInfo = nullptr;
    QPushButton* Button_ConnectToTrackDefaultValues = nullptr;
    // Decides how other selected commands take over the connection. Suppose the edited command
    // sits at address 10 with the offset -5, so it is connected to device 5. Relative gives a
    // selected command at address 20 the same -5, which is device 15. Absolute gives it device 5
    // again, which from address 20 is the offset -15. Both cannot hold at once, so the two boxes
    // exclude each other.
    QCheckBox* CheckBox_Selected_ConnectedToTrack_Relative = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToTrack_Absolute = nullptr;
    QGroupBox* GroupBox_SceneConnection = nullptr;
    QSpinBox* SpinEdit_ConnectToScene = nullptr;
    QLabel* Label_ConnectToSceneInfo = nullptr;
    QPushButton* Button_Default_ConnectToScene = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToScene_Relative = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToScene_Absolute = nullptr;
    QGroupBox* GroupBox_Rendertarget_Object = nullptr;
    QSpinBox* SpinEdit_Rendertarget_Object = nullptr;
    QSpinBox* SpinEdit_Rendertarget_TexLevel = nullptr;
    QLabel* Label_ConnectToRendertargetInfo = nullptr;
    QPushButton* Button_Default_RendertargetObject = nullptr;
    QCheckBox* CheckBox_Selected_Rendertarget_Object_Relative = nullptr;
    QCheckBox* CheckBox_Selected_Rendertarget_Object_Absolute = nullptr;
    QCheckBox* CheckBox_Rendertarget_FitBaseAspectRatio = nullptr;
    QGroupBox* GroupBox_ConnectedShaderUsesScene = nullptr;
    QSpinBox* SpinEdit_ConnectedShaderUsesScene = nullptr;
    QLabel* Label_ConnectedShaderUsesSceneInfo = nullptr;
    QPushButton* Button_Default_ConnectedShaderUsesScene = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedShaderUsesScene_Relative = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedShaderUsesScene_Absolute = nullptr;
    // Drawing
    QWidget* TabSheet_DrawOrder = nullptr;
    QSpinBox* SpinEdit_DrawOrder = nullptr;
    QPushButton* Button_DrawOrderDefaultValue = nullptr;
    QCheckBox* CheckBox_Selected_DrawOrder_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_DrawOrder_Relative = nullptr;
    QGroupBox* RadioGroup_DrawingMethod = nullptr;
    // The group box only draws the frame; this object keeps the radio buttons exclusive and
    // reports the chosen one. QButtonGroup::checkedId() is -1 while no button is checked, which is
    // not a valid draw method.
    QButtonGroup* RadioGroup_DrawingMethod_Items = nullptr;
    QCheckBox* CheckBox_Selected_DrawMethod = nullptr;
    QGroupBox* RadioGroup_DrawingFillMode = nullptr;
    QButtonGroup* RadioGroup_DrawingFillMode_Items = nullptr;
    QCheckBox* CheckBox_Selected_DrawingFillMode = nullptr;
    QCheckBox* CheckBox_ClearRendertargetEnabled = nullptr;
    QCheckBox* CheckBox_Selected_ClearRendertargetEnabled = nullptr;
    QCheckBox* CheckBox_FrontCounterClockwise = nullptr;
    QCheckBox* CheckBox_Selected_Culling = nullptr;
    // Rotation order
    QWidget* TabSheet_RotationOrder = nullptr;
    // The names are listed in value order, so a row number can stand for the rotation order
    // itself. Reordering the names would change the meaning of stored values.
    QListWidget* ListBox_RotationOrder = nullptr;
    QPushButton* Button_RotationOrderDefaultValues = nullptr;
    QCheckBox* CheckBox_Selected_RotationOrder = nullptr;
    // Depth
    QWidget* TabSheet_DepthTesting = nullptr;
    QCheckBox* CheckBox_DepthTesting = nullptr;
    QPushButton* Button_DepthTestingDefaultValues = nullptr;
    QCheckBox* CheckBox_Selected_Depth = nullptr;
    QListWidget* ListBox_DepthFunction = nullptr;
    QCheckBox* CheckBox_ZBufferReadOnly = nullptr;
    QCheckBox* CheckBox_ZBufferClearBefore = nullptr;
    // A text field based on QLineEdit, not a spin box, so its content has to be parsed and may
    // turn out to be no number.
    TMouseUpDownEdit* MouseUpDownEdit_ZBufferClearValue = nullptr;
    // Textures
    QWidget* TabSheet_MaskTextureSettings = nullptr;
    QComboBox* ComboBox_TexLevel = nullptr;
    QPushButton* Button_Default_Textures_AllStages = nullptr;
    QPushButton* Button_Default_Textures_Stage = nullptr;
    QAction* MI_Default_TexStage_All = nullptr;
    QAction* MI_Default_TexStage_Current = nullptr;
    QCheckBox* CheckBox_MaskCoordinateDevice = nullptr;
    QSpinBox* SpinEdit_Textures_CoordinateDeviceToUse = nullptr;
    QLabel* Label_MaskCoordinateDeviceInfo = nullptr;
    QPushButton* Button_Default_Textures_Coordinates = nullptr;
    QCheckBox* CheckBox_Selected_Textures_CoordinateDeviceToUse_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Textures_CoordinateDeviceToUse_Relative = nullptr;
    QComboBox* ComboBox_Textures_Filter = nullptr;
    QComboBox* ComboBox_Textures_MaxAnisotropy = nullptr;
    QComboBox* ComboBox_Textures_ComarisonFunc = nullptr;
    QPushButton* Button_Default_Textures_Filter = nullptr;
    QCheckBox* CheckBox_Selected_Textures_Filter = nullptr;
    QComboBox* ComboBox_Textures_AutoTexCoordGen = nullptr;
    QPushButton* Button_Default_Textures_TexCoordsManipulation = nullptr;
    QCheckBox* CheckBox_Selected_Textures_CoordGen = nullptr;
    QComboBox* ComboBox_Textures_AddressingU = nullptr;
    QComboBox* ComboBox_Textures_AddressingV = nullptr;
    QPushButton* Button_Default_Textures_Addressing = nullptr;
    QCheckBox* CheckBox_Selected_Textures_Addressing = nullptr;
    QComboBox* ComboBox_Textures_ColorOp = nullptr;
    QPushButton* Button_Default_Textures_Operation = nullptr;
    QCheckBox* CheckBox_Selected_Textures_Operation = nullptr;
    // Blending
    QWidget* TabSheet_Blending = nullptr;
    // Colour and alpha blending are separate groups with a selected box each, so one can be passed
    // on to other commands without the other.
    QComboBox* ComboBox_Blending_SrcBlend = nullptr;
    QComboBox* ComboBox_Blending_DestBlend = nullptr;
    QComboBox* ComboBox_Blending_BlendOp = nullptr;
    QPushButton* Button_Default_Blending_RGB = nullptr;
    QCheckBox* CheckBox_Selected_Blending_RGB = nullptr;
    QComboBox* ComboBox_Blending_SrcBlend_Alpha = nullptr;
    QComboBox* ComboBox_Blending_DestBlend_Alpha = nullptr;
    QComboBox* ComboBox_Blending_BlendOp_Alpha = nullptr;
    QPushButton* Button_Default_Blending_Alpha = nullptr;
    QCheckBox* CheckBox_Selected_Blending_Alpha = nullptr;
    QCheckBox* CheckBox_Blending_AlphaToCoverage = nullptr;
    QCheckBox* CheckBox_Blending_IndependantBlend = nullptr;
    QPushButton* Button_Default_Blending_State = nullptr;
    QCheckBox* CheckBox_Selected_Blending_State = nullptr;
    QCheckBox* CheckBox_Blending_BlendingEnabled = nullptr;
    QCheckBox* CheckBox_Blending_LogicOp = nullptr;
    QComboBox* ComboBox_Blending_WriteMask = nullptr;
    QPushButton* Button_Default_Blending_Rendertarget = nullptr;
    QCheckBox* CheckBox_Selected_Blending_Rendertarget = nullptr;
    // Modifiers
    QWidget* TabSheet_Modifiers = nullptr;
    QListWidget* ListBox_AvailableModifiers = nullptr;
    QListWidget* ListBox_UsedModifiers = nullptr;
    QLabel* Label_UsedModifiersInfo = nullptr;
    QPushButton* BitBtn_Modifiers_UseSelected = nullptr;
    QPushButton* BitBtn_Modifiers_UnUseSelected = nullptr;
    QPushButton* BitBtn_Modifiers_SelectedUp = nullptr;
    QPushButton* BitBtn_Modifiers_SelectedDown = nullptr;
    QCheckBox* CheckBox_Selected_Modifiers_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Modifiers_Relative = nullptr;
    // Lights
    QWidget* TabSheet_Lights = nullptr;
    QListWidget* ListBox_AvailableLights = nullptr;
    // The item texts carry data, not just a caption: the device offset stands in front and the CS
    // and RS marks are toggled on the item. Changing the wording of an item therefore also affects
    // what is read back from it.
    QListWidget* ListBox_UsedLights = nullptr;
    QLabel* Label_UsedLightsInfo = nullptr;
    QPushButton* BitBtn_Lights_UseSelected = nullptr;
    QPushButton* BitBtn_Lights_UnUseSelected = nullptr;
    QPushButton* BitBtn_Lights_Selected_Up = nullptr;
    QPushButton* BitBtn_Lights_Selected_Down = nullptr;
    QPushButton* BitBtn_CS = nullptr;
    QPushButton* BitBtn_RS = nullptr;
    QCheckBox* CheckBox_Selected_Lights_Relative = nullptr;
    QCheckBox* CheckBox_Selected_Lights_Absolute = nullptr;
    QCheckBox* CheckBox_FlatLights = nullptr;
    QCheckBox* CheckBox_Selected_FlatLights = nullptr;
    QCheckBox* CheckBox_CalcNormalVectorType = nullptr;
    QCheckBox* CheckBox_Selected_CalcNormalVectorsType = nullptr;

    // ---- working copy -------------------------------------------------------
    int TexLevel = 0;
    // The braces give the record defined values before the first command is loaded, but these are
    // not the settings of any command. It has to be filled before a write-back, or the comparison
    // would find differences that the user never made.
    TQMX_SetParametersStatus NewSetParametersStatus{};
    // One flag for each light slot, held beside the record. The size is fixed at
    // QMX_MaxObjectLights, so a used light beyond that number has no entry here or in the array
    // below.
    std::array<bool, QMX_MaxObjectLights> NewLightCastsShadows{};
    std::array<bool, QMX_MaxObjectLights> NewLightReceivesShadows{};
    // The pending relative draw-order step (added to every written command).
    int DrawOrder_RelativeDelta = 0;

protected:
    // Receives only events of objects on which this form was installed as a filter. Returning true
    // swallows an event, so what is not handled has to go on to the base class.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The builders fill in the null pointers above. A handler or a fill that ran before them would
    // use a null control.
    void BuildConnectionsPage();
    void BuildDrawingPages();
    void BuildTexturesPage();
    void BuildBlendingPage();
    void BuildListPages();
};
