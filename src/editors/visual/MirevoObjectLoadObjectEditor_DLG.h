/*
 * Connects a load-object command to a tabbed Qt form in both directions. The editor class moves
 * values between the command and the form's New_ fields, while the form's display pass carries
 * those fields into the controls and its handlers carry user input back. Filling a control makes
 * Qt emit the same signals as typing does, so display code and handlers share a nesting count that
 * tells the two apart. Display passes can be asked for and then run at idle time, so a handler can
 * store a value and leave the refresh to a later pass. Several controls stand for more than one
 * value, above all the mask panel, and depend on the current level or source type being set first.
 */
#pragma once
// The editor of load-object commands: what one scene object shows (image
// with two masks and further shader masks, text, 3D model, render targets,
// streaming media). The form keeps a working copy of the edited command's
// values (the New_ fields); its handlers change only that copy, and the
// write-back compares it group by group with the edited command and, where
// a group's "selected" box is ticked, with every other selected load-object
// command, writing only what differs, under one undo step per edit pass.
// The write-back then decides whether the object reloads, restarts its
// media or only marks its device for an update.

#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Forward declarations are enough because the form holds its controls by pointer only. QCheckBox
// is used below without being declared here, so its declaration has to come in through one of the
// includes; trimming those can break this header.
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QScrollArea;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class TFrame_QMX_DSFilterConfiguration;
class TFrame_QMX_DSFilterConfiguration_FileSource;
class TFrame_SingleShaderMaskEditor;
class TFrame_ZEL_ColorBox;
class TForm_MirevoObjectLoadObjectCommandEditor;
class TMouseUpDownEdit;
class TQMX_StreamingMediaDataObject;

// The nesting count of filling the load-object form; while it is above 0
// the form's change handlers store nothing.
bool IsLoadObjectFormUpdating();
// True enters a filling section, false leaves it, and the calls must pair up: enter, enter, leave
// still counts 1 and keeps the handlers muted. A leave skipped by an early return would mute them
// for good, so it has to run on each way out.
int LoadObjectFormUpdating_Change(bool aEnter);

// The texts of the texture-size list (" Source", " 2 x 2" .. " 16384 x 16384").
QStringList LoadObjectTextureSizeTexts();
// The DXGI format of a row of the depth-buffer format list.
int LoadObjectDepthFormatOfRow(int Row);

// What the end of one write-back call decided for its command.
struct TLoadObjectWriteBackDecision {
    // A plain pointer without ownership. Decisions are kept after the write-back call, so an old
    // entry does not prove that its command still exists; compare the pointer rather than follow
    // it.
    TCustomCommand* Command = nullptr;
    bool Changed = false;
    // The outcomes run from the heaviest to the lightest: reloading the object, restarting its
    // media, marking its device for an update. A value that only needs the lightest one should not
    // set the flags above it.
    bool Reloaded = false;
    bool Restarted = false;
    bool DeviceUpdated = false;
};

// The multibuffer values of a media source (lengths in 100 ns).
struct TLoadObjectMultibufferValues {
    bool On = false;
    // One second is 10,000,000 units, so a buffer of 2.5 s is stored as 25,000,000.
    int64_t LengthTotal = 0;
    int64_t Offset = 0;
};

// Names are enough for the template arguments below. The form is only defined after the editor, so
// inline code in the editor may hand a form pointer on but cannot reach into the form.
class TMirevoObjectLoadObjectCommand;
class TForm_MirevoObjectLoadObjectCommandEditor;

// Carries values across but owns none of them: what is being edited lives in the form's working
// copy. The editor itself keeps only the record of its write-backs and a scroll position.
class TMirevoObjectLoadObjectCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectLoadObjectCommand,
                              TForm_MirevoObjectLoadObjectCommandEditor> {
public:
    // This and UpdateCommandFromForm are the two halves of one round trip. A value added to the
    // working copy needs a place in both, otherwise its edits are never stored or the form goes on
    // showing the value of the command edited before.
    void UpdateFormFromCommand() override;
    // The target is a parameter because it need not be the command the form was filled from. For
    // such other targets the ticked groups alone count, so code here must compare with ACommand's
    // own values and not with those of the edited command.
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
    // The edited command -> the form's working copy.
    void CopyCommandToForm();

    // The last write-back calls that changed, reloaded or restarted
    // something (newest last; kept for the log and for tests).
    std::vector<TLoadObjectWriteBackDecision> WriteBackDecisions;

    // Vertical scroll offset of the 20 shader-subtrack rows, 0 being the top. It is view state and
    // no command value, so it must not make a write-back count as a change.
    int mScrollBox_ShaderSubtrackAssignmentVertScrollBarPosition = 0;

private:
    // Adds no check to Form(), so a caller has to treat the result just as it would treat that of
    // Form().
    TForm_MirevoObjectLoadObjectCommandEditor* LoadObjectForm() const { return Form(); }
    // One pass of UpdateCommandFromForm, group by group.
    struct TFormPass;
};

// Holds the working copy and the controls that show it side by side. The write-back takes the
// values from the New_ fields and the choice of groups from the "selected" boxes, so an input that
// no handler has stored yet does not reach the command.
class TForm_MirevoObjectLoadObjectCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    // With an owner given, Qt's parent-child rule deletes the form together with that owner. The
    // default null leaves deleting the form to whoever created it.
    explicit TForm_MirevoObjectLoadObjectCommandEditor(QWidget* AOwner = nullptr);
    // Defined outside the header because New_StreamingMediaData points to a type that is only
    // forward-declared here, and a unique_ptr needs the complete type where it deletes. Moving the
    // destructor inline would force that type's header on every includer.
    ~TForm_MirevoObjectLoadObjectCommandEditor() override;

    // The display pass: it takes the working copy as given and brings the controls in line with
    // it. It has to keep the updating count raised throughout, or the signals of the controls it
    // fills would write half-shown values back into the working copy.
    void Alles_Anzeigen(QObject* Sender) override;
    void ResetEditFlags() override;
    // The count takes no form as argument, so it is shared: this is also true while a different
    // load-object form is being filled.
    bool Within_Alles_Anzeigen() const { return IsLoadObjectFormUpdating(); }

    // The load-object command shown (null for another command).
    TMirevoObjectLoadObjectCommand* LoadObjectCommand() const;
    // One tab and one mask frame per shader mask of the working copy.
    void Adjust_ShaderMasks_PagesCount();
    // The fixed item lists, once per form.
    void InitStaticLists();
    // The display pass runs on the next idle pass.
    void Force_AllesAnzeigen() { Force_Alles_Anzeigen(); }

    // ---- a few handlers of the pages (public for tests) -----------------------
    void SpinEdit_ShaderMasksCountChange();
    // The two mask tabs share one panel, so a tab change is more than a change of view: the
    // panel's controls then stand for another texture level and have to be filled anew.
    void PageControl_Textures_TabChange();
    void ComboBox_MultiheadVisibilityChange();
    void Edit_HeadsToLoadListChange();
    // Exit handlers store when the user leaves the edit, Change handlers while the input is still
    // going on. Times and file names use Exit, so a half-typed "12" on the way to "1200" is not
    // taken for a value.
    void MouseUpDownEdit_PreloadTimeExit();
    void Edit_ImagefileExit();
    void Memo_Text_ContentChange();
    // The layout tab itself is the value here, so a page switched by code looks like a choice by
    // the user unless the updating count is raised.
    void PageControl_LayoutTypeChange();

    // ---- working copy -------------------------------------------------------
    int64_t New_Audio_FadeInTime = 0;
    // Both audio fades are separate fields beside the media data. Replacing or copying
    // New_StreamingMediaData does not bring them along; they need their own copy step.
    int64_t New_Audio_FadeOutTime = 0;
    // 64 bits like the command's: a long preload survives the dialog.
    int64_t New_PreloadTime = 0;
    // The form's own copy of the media settings, so that handlers never touch the command's
    // object. It is null until a copy is made. Who frees it depends on FStreamingMediaCopyListed:
    // once the media manager has listed the copy and frees it itself, this pointer must not delete
    // it as well.
    std::unique_ptr<TQMX_StreamingMediaDataObject> New_StreamingMediaData;
    // Indexed by texture level: 0 is the image, 1 and 2 are its masks. Other members with three
    // entries, such as New_MaskRenderTargetHasImageTexSize, use the same index.
    std::array<TMirevoObjectLoadObject_ImageLevelData, 3> New_ImageData{};
    int32_t New_MultiheadVisibility = mvBothEyes;
    QString New_HeadsToLoadList;
    QString New_ZImageFileName;
    QString New_ShaderFile;
    QString New_ShaderTechnique;
    // The compiler flags combined in one mask; 0 means that none is set. Changing one flag must
    // leave the other bits as they are.
    uint32_t New_ShaderCompilerFlags = 0;
    TQMX_ShaderSetParametersStatus New_ShaderSetParametersStatus{};
    TQMX_RendertargettextureData New_ShaderRendertargetData;
    // Kept apart from New_ShaderMasks, so a new count does nothing to the list by itself. Entries,
    // tabs and frames have to follow it: going from 2 to 4 masks needs two more of each before the
    // frames can be shown.
    int New_ShaderMaskCount = 0;
    // Growing the vector may move its elements, so a reference or pointer to one mask's data must
    // not be kept across a change of the count.
    std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData> New_ShaderMasks;
    bool New_ShaderLightShadowMap_Load2DMap = false;
    bool New_ShaderLightShadowMap_LoadCubeMap = false;
    TQMX_RendertargettextureData New_ShaderLightShadowMap_Data;
    // Entry 0 belongs to the image level; the mask panel's single box can only mean entry 1 or 2,
    // depending on the mask shown.
    std::array<bool, 3> New_MaskRenderTargetHasImageTexSize{};
    // Image, text and model values have fields of their own in this copy, so switching the type
    // overwrites none of them and the user can switch back without loss.
    int32_t New_LayoutType = mrvltImage;
    QString New_ThreeDeeModelFile;
    bool New_ThreeDeeModelLoadOwnTextures = true;
    bool New_ThreeDeeModelAutoScale = false;
    // Three entries to match the three boxes in ComboBox_ThreeDeeModel_Options_TexCalctype; the
    // auto-correct flags below pair with their check boxes in the same way. The sizes of both
    // pairs have to change together.
    std::array<int32_t, 3> New_ThreeDeeModelTexCalcOp{};
    std::array<bool, 3> New_ThreeDeeModelAutoCorrectTexCoords{};
    bool New_Mesh_PostProcessing_Enable_Tangents_BiTangents = true;
    // The mesh flag boxes are spread over two masks: this one for the tangent-frame flags, the
    // next one for the optimisation flags. A box number therefore cannot serve as a position in a
    // single mask.
    uint32_t New_Mesh_PostProcessing_Compute = 0;
    uint32_t New_Mesh_PostProcessing_Optimize = 0;
    float New_Mesh_PostProcessing_PartialEdgeThreshold = 0.0f;
    float New_Mesh_PostProcessing_SingularPointThreshold = 0.0f;
    float New_Mesh_PostProcessing_NormalEdgeThreshold = 0.0f;
    float New_Mesh_PostProcessing_LengthFactor = 0.0f;
    float New_Mesh_PostProcessing_AdjacencyEpsilon = 0.0f;
    int32_t New_SurfaceFontType = 1;
    int32_t New_SurfaceFontScalingType = 0;
    int32_t New_SurfaceFontTextAlignment_X = 0;
    int32_t New_SurfaceFontTextAlignment_Y = 0;
    float New_SurfaceFontDeviation = 0.0f;
    float New_SurfaceFont3DDepth = 0.0f;
    bool New_SurfaceFontCharactersOnly = true;
    QString New_SurfaceFontName;
    int32_t New_SurfaceFontHeight = 0;
    int32_t New_SurfaceFontPitch = 0;
    uint32_t New_SurfaceFontStyle = 0;
    QString New_SurfaceFont_Text;
    QString New_SurfaceFont_TextSourceFileNameURL;
    QString New_SurfaceFont_XMLTagList;
    float New_SurfaceFont_MaxLineWidth = 0.0f;
    float New_SurfaceFont_LineSpacing = 1.0f;
    float New_SurfaceFont_CharacterSpacing = 1.0f;
    float New_SurfaceFont_BlankSpacing = 1.0f;
    bool New_SurfaceFont_ParserEnabled = false;
    bool New_SurfaceFont_XMLParserEnabled = false;

    // The mask level the shared mask panel stands for, 1 or 2. It starts at 1 because level 0 is
    // the image, which has controls of its own.
    int MaskStage = 1;
    // The ratio, width and height of the image file start at 0, which means no size is known yet.
    // Code that divides by one of them has to test for 0 first.
    float Image_OriginalAspectRatio = 0.0f;
    int Image_OriginalWidth = 0;
    int Image_OriginalHeight = 0;
    bool StreamingMediaFile_ResetConfig = false;
    bool StreamingMediaFile_UpdateConfig = false;
    // One frame per shader mask. QTabWidget does not delete a page when its tab is removed, so
    // when the count shrinks the surplus page has to be deleted and its pointer dropped from this
    // list.
    std::vector<TFrame_SingleShaderMaskEditor*> ShaderMaskEditorFrames;
    // The source type the streaming pages were last laid out for. -1 stands for no layout yet, so
    // the first comparison with a real type differs and the pages are set up.
    int SourceTypeShown = -1;

    // ---- controls: Comment --------------------------------------------------
    QGroupBox* GroupBox_CommentColor = nullptr;
    // The control pointers are null until a Build method has created them. After that they belong
    // to their Qt parents, which delete them, so the form must not delete them itself.
    TFrame_ZEL_ColorBox* Frame_ZEL_ColorBox_CommentColor = nullptr;
    // Boxes of this kind stand for the group of controls listed just before them. Ticking one
    // changes no value; it adds the other selected commands as targets for that group.
    QCheckBox* CheckBox_Selected_Comment_Color = nullptr;

    // ---- controls: Basics ---------------------------------------------------
    QWidget* TabSheet_Basic = nullptr;
    QComboBox* ComboBox_MultiheadVisibility = nullptr;
    QCheckBox* CheckBox_Selected_MultiheadVisibility = nullptr;
    QLineEdit* Edit_HeadsToLoadList = nullptr;
    QCheckBox* CheckBox_Selected_HeadsToLoadList = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_PreloadTime = nullptr;
    QCheckBox* CheckBox_Selected_PreloadTime = nullptr;
    QCheckBox* CheckBox_mirevo_ScaleNewObjects_BIG = nullptr;
    QCheckBox* CheckBox_mirevo_ScaleNewObjects_SMALL = nullptr;
    QCheckBox* CheckBox_Selected_ImageScaling = nullptr;
    QGroupBox* GroupBox_ImageWorldAspectRatio = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageWorldAspectRatio = nullptr;
    QCheckBox* CheckBox_Selected_ImageWorldAspectRatio = nullptr;

    // ---- controls: Type -------------------------------------------------------
    QWidget* TabSheet_ObjectParameters = nullptr;
    // Unlike the other tab widgets, whose tabs are only views, the current page here is a value of
    // its own with its own "selected" box.
    QTabWidget* PageControl_LayoutType = nullptr;
    QWidget* TabSheet_Form_Image = nullptr;
    QWidget* TabSheet_Form_Text = nullptr;
    QWidget* TabSheet_Form_3DModel = nullptr;
    QCheckBox* CheckBox_Selected_LayoutType = nullptr;
    QGroupBox* GroupBox_ZImage = nullptr;
    QLineEdit* Edit_ZImagefile = nullptr;
    QCheckBox* CheckBox_Selected_ZImage = nullptr;
    QGroupBox* GroupBox_BasicForm = nullptr;
    QComboBox* ComboBox_BasicForm = nullptr;
    QCheckBox* CheckBox_Selected_Appearance = nullptr;
    QPlainTextEdit* Memo_Text_Content = nullptr;
    QCheckBox* CheckBox_Selected_Text_Content = nullptr;
    QLineEdit* Edit_TextSource_FileNameURL = nullptr;
    QCheckBox* CheckBox_Selected_Text_FilenameURLXML = nullptr;
    QLineEdit* Edit_Text_FontName = nullptr;
    QSpinBox* SpinEdit_Text_FontSize = nullptr;
    QCheckBox* CheckBox_Selected_Text_Font = nullptr;
    QSpinBox* SpinEdit_Text_ScalingType = nullptr;
    QComboBox* ComboBox_Text_SurfaceFontTextAlignment_X = nullptr;
    QComboBox* ComboBox_Text_SurfaceFontTextAlignment_Y = nullptr;
    QComboBox* ComboBox_Text_Type = nullptr;
    // Shows the reverse of New_SurfaceFontCharactersOnly: the default true leaves this box clear.
    // Reading and writing the box both need the negation; leaving it out in one place would flip
    // the setting with each round trip.
    QCheckBox* CheckBox_Text_NOT_CharactersOnly = nullptr;
    QCheckBox* CheckBox_Selected_Text_Type = nullptr;
    QCheckBox* CheckBox_Font_XMLParser_Enabled = nullptr;
    QCheckBox* CheckBox_Font_Parser_Enabled = nullptr;
    QCheckBox* CheckBox_Selected_Text_Parsing = nullptr;
    QLineEdit* Edit_3DModel_File = nullptr;
    QCheckBox* CheckBox_Selected_3DModel_File = nullptr;
    QSpinBox* SpinEdit_3DModel_Blend_Count = nullptr;
    QCheckBox* CheckBox_Selected_3DModel_Blend_Count = nullptr;
    QGroupBox* GroupBox_3DModel_Blend_0 = nullptr;
    QLineEdit* Edit_3DModel_Blend_0 = nullptr;
    QCheckBox* CheckBox_Selected_3DModel_Blend_0 = nullptr;
    QCheckBox* CheckBox_ThreedeeModel_Options_Autoscale = nullptr;
    QCheckBox* CheckBox_ThreeDeeModel_Options_LoadTextures = nullptr;
    QCheckBox* CheckBox_Selected_ThreedeeModel_Options = nullptr;
    QCheckBox* CheckBox_Selected_ThreedeeModel_Normals = nullptr;

    // ---- controls: Textures ---------------------------------------------------
    QWidget* TabSheet_Textures = nullptr;
    // Carries the three fixed tabs of the texture levels and one more per shader mask. A tab index
    // is therefore not always a texture level and must be checked before it is used as one.
    QTabWidget* PageControl_Textures = nullptr;
    QWidget* TabSheet_LoadImage_Image = nullptr;
    QWidget* TabSheet_LoadImage_Mask_1 = nullptr;
    QWidget* TabSheet_LoadImage_Mask_2 = nullptr;
    QSpinBox* SpinEdit_ShaderMasksCount = nullptr;
    QCheckBox* CheckBox_Selected_ShaderMasksCount = nullptr;
    QGroupBox* GroupBox_ImageType = nullptr;
    // The four type boxes share CheckBox_ImageTypeClick, which learns from its Sender which one
    // was clicked.
    QCheckBox* CheckBox_ImageIsVideo = nullptr;
    QCheckBox* CheckBox_ImageIsImage = nullptr;
    QCheckBox* CheckBox_ImageIsDirectImage = nullptr;
    QCheckBox* CheckBox_ImageIsRendertarget = nullptr;
    QComboBox* ComboBox_Image_AntiAliasingType = nullptr;
    QCheckBox* CheckBox_Selected_Image_TextureType = nullptr;
    QGroupBox* GroupBox_Imagefile = nullptr;
    QLineEdit* Edit_Imagefile = nullptr;
    QPushButton* Button_BrowseImagefile = nullptr;
    QLabel* Label_ImageOriginal_Infos = nullptr;
    QLabel* Label_ImageActualInfos = nullptr;
    QCheckBox* CheckBox_Selected_ImageFile = nullptr;
    QGroupBox* GroupBox_Image_Rendertarget = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_Format = nullptr;
    QCheckBox* CheckBox_Selected_Image_Rendertarget = nullptr;
    QGroupBox* GroupBox_ImageRendertargetSizeSettings = nullptr;
    // Three boxes show two stored flags. Default size and backbuffer size exclude each other; when
    // neither is set, the manual size below applies.
    QCheckBox* CheckBox_ImageRendertarget_DefaultSize = nullptr;
    QCheckBox* CheckBox_ImageRendertarget_SizeOfBackbuffer = nullptr;
    QCheckBox* CheckBox_ImageRendertarget_ManualSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageRendertarget_ManualSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageRendertarget_ManualSize_Y = nullptr;
    QCheckBox* CheckBox_Selected_RendertargetSizeSettings = nullptr;
    QWidget* Panel_Settings_Rendertarget = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_Depth_Buffer_Format = nullptr;
    QCheckBox* CheckBox_Selected_Image_Rendertarget_Depth_Buffer = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_MotionBlur_Format = nullptr;
    QCheckBox* CheckBox_Selected_Image_Rendertarget_MotionBlur = nullptr;
    QGroupBox* GroupBox_ImageSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxImageWidth = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxImageHeight = nullptr;
    QCheckBox* CheckBox_Selected_MaximageSize = nullptr;
    QGroupBox* GroupBox_ImageTextureFieldSize = nullptr;
    QComboBox* ComboBox_ImageTextureFieldSize = nullptr;
    QCheckBox* CheckBox_Selected_ImageTextures = nullptr;
    QGroupBox* GroupBox_ImageNumberOfSubQuaders = nullptr;
    QSpinBox* SpinEdit_QuadersPerTexturefieldX = nullptr;
    QSpinBox* SpinEdit_QuadersPerTexturefieldY = nullptr;
    QCheckBox* CheckBox_Selected_ImageNumberOfSubQuaders = nullptr;
    QGroupBox* GroupBox_MipmapLevels_Image = nullptr;
    QSpinBox* SpinEdit_ImageMipmapCount = nullptr;
    QCheckBox* CheckBox_Selected_ImageMipmapCount = nullptr;
    QGroupBox* RadioGroup_ImageAspectRatio = nullptr;
    // The group box only draws the frame. The button group, which is no widget, keeps its radio
    // buttons exclusive and gives each an id; that id and not the button's position on screen
    // identifies the choice.
    QButtonGroup* RadioGroup_ImageAspectRatio_Items = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserImageAspectRatio = nullptr;
    QCheckBox* CheckBox_Selected_ImageAspectRatio = nullptr;
    QWidget* Panel_Settings_Image = nullptr;
    QComboBox* ComboBox_ImageAlphaCalcMethod = nullptr;
    QCheckBox* CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero = nullptr;
    QCheckBox* CheckBox_Selected_ImageAlphaChannel = nullptr;
    QLineEdit* Edit_ImageAlphafile = nullptr;
    QCheckBox* CheckBox_ImageAlphafileModulateWithRGB = nullptr;
    QCheckBox* CheckBox_Selected_ImageAlphaSourcefile = nullptr;
    QCheckBox* CheckBox_ImageMirrorBorderRGB = nullptr;
    QCheckBox* CheckBox_ImageMirrorBorderAlpha = nullptr;
    QCheckBox* CheckBox_ImageBordered = nullptr;
    QCheckBox* CheckBox_Selected_ImageBorders = nullptr;
    QCheckBox* CheckBox_ImageTexture_Compressed = nullptr;
    QCheckBox* CheckBox_Selected_ImageCompressed = nullptr;
    QSpinBox* SpinEdit_ImageTex_FromAnotherObject_Address = nullptr;
    QSpinBox* SpinEdit_ImageTex_FromAnotherObject_TextureLevel = nullptr;
    QLabel* Label_ImageTex_FromAnotherObject = nullptr;
    QCheckBox* CheckBox_Selected_ImageTex_FromAnotherObject_Relative = nullptr;
    // A second box for the same reference: the address and level above can go to the other
    // selected commands either as relative or as absolute values.
    QCheckBox* CheckBox_Selected_ImageTex_FromAnotherObject_Absolute = nullptr;
    QLineEdit* Edit_Image_NameDescription = nullptr;
    QCheckBox* CheckBox_Selected_Image_NameDescription = nullptr;
    // The mask panel, shared by Mask[1] and Mask[2].
    QWidget* Panel_LoadImage_MaskData = nullptr;
    // The controls of this panel exist once for two masks. With MaskStage 2, an edit here belongs
    // to New_ImageData[2], and after a change of MaskStage the panel shows the wrong mask until it
    // is filled again. Its "selected" boxes are shared in the same way.
    QLineEdit* Edit_Maskfile = nullptr;
    QLabel* Label_MaskOriginal_Infos = nullptr;
    QCheckBox* CheckBox_Selected_MaskFile = nullptr;
    QCheckBox* CheckBox_MaskfileIsVideo = nullptr;
    QCheckBox* CheckBox_MaskfileIsImage = nullptr;
    QCheckBox* CheckBox_MaskfileIsImageDirect = nullptr;
    QCheckBox* CheckBox_MaskIsRendertarget = nullptr;
    QCheckBox* CheckBox_MaskTextureHasImageTexSize = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_Format = nullptr;
    QCheckBox* CheckBox_Selected_Mask_Rendertarget = nullptr;
    QComboBox* ComboBox_MaskAlphaCalcMethod = nullptr;
    QCheckBox* CheckBox_MaskAlphaZeroIfNeighborPixelZero = nullptr;
    QCheckBox* CheckBox_Selected_MaskAlphaChannel = nullptr;
    QLineEdit* Edit_MaskAlphafile = nullptr;
    QCheckBox* CheckBox_MaskAlphafileModulateWithRGB = nullptr;
    QCheckBox* CheckBox_Selected_MaskAlphaSourcefile = nullptr;
    QCheckBox* CheckBox_MaskTexture_Compressed = nullptr;
    QCheckBox* CheckBox_Selected_MaskCompressed = nullptr;
    QComboBox* ComboBox_MaskSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_Y = nullptr;
    QCheckBox* CheckBox_Selected_MaskTexture = nullptr;
    QSpinBox* SpinEdit_MaskMipmapCount = nullptr;
    QCheckBox* CheckBox_Selected_MaskMipmapCount = nullptr;
    QLineEdit* Edit_Mask_NameDescription = nullptr;
    QCheckBox* CheckBox_Selected_Mask_NameDescription = nullptr;
    QGroupBox* RadioGroup_MaskAspectRatio = nullptr;
    QButtonGroup* RadioGroup_MaskAspectRatio_Items = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskAspectRatio = nullptr;
    QCheckBox* CheckBox_Selected_MaskAspectRatio = nullptr;
    QSpinBox* SpinEdit_MaskTex_FromAnotherObject_Address = nullptr;
    QSpinBox* SpinEdit_MaskTex_FromAnotherObject_TextureLevel = nullptr;
    QLabel* Label_MaskTex_FromAnotherObject = nullptr;
    QCheckBox* CheckBox_Selected_MaskTex_FromAnotherObject_Relative = nullptr;
    QCheckBox* CheckBox_Selected_MaskTex_FromAnotherObject_Absolute = nullptr;

    // ---- controls: streamingMEDIA --------------------------------------------
    QWidget* TabSheet_StreamingMediaSettings = nullptr;
    QCheckBox* CheckBox_StreamingMedia_PlayVideo = nullptr;
    QCheckBox* CheckBox_StreamingMedia_PlayAudio = nullptr;
    QComboBox* ComboBox_streaminMedia_SourceType = nullptr;
    QLabel* Label_VideoStreamSettings = nullptr;
    QCheckBox* CheckBox_Selected_streamingType = nullptr;
    // Which pages are shown depends on the source type, so tab indexes can shift. Identify a page
    // by its widget pointer and not by its index.
    QTabWidget* PageControl_streamingMEDIA_Settings = nullptr;
    QWidget* TabSheet_streamingMEDIA_MediaFile_File = nullptr;
    QWidget* TabSheet_streamingMediaFile_Audio = nullptr;
    QWidget* TabSheet_streamingMEDIA_VideoSettings = nullptr;
    QWidget* TabSheet_streamingMEDIA_MediaFile_Playback = nullptr;
    QWidget* TabSheet_streamingMEDIA_MediaFile_Codecs = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Device = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_Settings = nullptr;
    QListWidget* ListBox_AudioStreamID = nullptr;
    QPushButton* Button_AudioGraphicData_CreateOrRefresh = nullptr;
    QCheckBox* CheckBox_Selected_AudioStreamID = nullptr;
    QListWidget* ListBox_VideoStreamID = nullptr;
    QCheckBox* CheckBox_Selected_VideoStreamID = nullptr;
    QLineEdit* Edit_StreamingMediaSource_File = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_Source_File = nullptr;
    // The number of columns comes from AudioChannelMixer_OutputColumns and changes with the
    // source. A column index read before a change of source type may not exist afterwards.
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;
    QCheckBox* CheckBox_Selected_AudioChannelMixer = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_AudioMasterVolume = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_AudioMasterVolume = nullptr;
    QTableWidget* StringGrid_WaveplayerAssignment = nullptr;
    QCheckBox* CheckBox_Selected_WaveplayerAssignment = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Audio_FadeIN = nullptr;
    QCheckBox* CheckBox_Selected_Audio_FadeIn = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Audio_FadeOut = nullptr;
    QCheckBox* CheckBox_Selected_Audio_FadeOut = nullptr;
    // When ticked, the length and offset come from ProjectMultibufferValues and not from the edits
    // below. That call can fail, so its result has to be checked before the values are used.
    QCheckBox* CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_Multibuffer_Enable = nullptr;
    // A QSpinBox holds an int while the stored length has 64 bits in units of 100 ns. Scaling up
    // has to be done in 64 bits: 300 s are 3,000,000,000 units, more than the 2,147,483,647 a
    // 32-bit int can hold.
    QSpinBox* SpinEdit_VideoMultibufferEngine_BufferTotalLength = nullptr;
    QComboBox* ComboBox_VideoMultibufferEngine_Presets = nullptr;
    QCheckBox* CheckBox_Selected_streamingMEDIA_Video_Multibuffer = nullptr;
    QComboBox* ComboBox_streamingMEDIA_Video_FrameBlending_Technique = nullptr;
    QCheckBox* CheckBox_Selected_streamingMEDIA_Video_FrameBlending = nullptr;
    QComboBox* ComboBox_streamingMEDIA_Video_Engine = nullptr;
    QCheckBox* CheckBox_Selected_streamingMEDIA_Video_Engine = nullptr;
    QComboBox* ComboBox_streamingMEDIA_Video_3DStereo = nullptr;
    QCheckBox* CheckBox_Selected_streamingMEDIA_Video_3DStereo = nullptr;
    QCheckBox* CheckBox_streaminMEDIA_Synctype_Live = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_Start_TriggeredByCommand = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_ZELNETEnabled = nullptr;
    QSpinBox* SpinEdit_streaminMEDIA_Loop_NumLoops = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = nullptr;
    // This offset may be negative. The buttons set it to zero or to one frame on either side; at
    // 25 frames per second that is 40 ms less or more than 0.
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Delay = nullptr;
    QCheckBox* CheckBox_Selected_streamingMEDIA_Clock = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayfromPosition = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayfromPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlayToPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlaybackRate = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_PlaybackRate = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_StartOffsetTime = nullptr;
    QCheckBox* CheckBox_Selected_StreamingMedia_StartOffsetTime = nullptr;
    TFrame_QMX_DSFilterConfiguration_FileSource* Frame_QMX_DSFilterConfiguration_FileSource = nullptr;
    TFrame_QMX_DSFilterConfiguration* Frame_QMX_DSFilterConfiguration_CaptureDevice = nullptr;
    TFrame_QMX_DSFilterConfiguration* Frame_QMX_DSFilterConfiguration_Crossbar = nullptr;
    TFrame_QMX_DSFilterConfiguration* Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter = nullptr;
    QCheckBox* CheckBox_UseReferenceClock = nullptr;
    QCheckBox* CheckBox_Selected_UseRefClock = nullptr;

    // ---- streamingMEDIA: streaming, source-type and capture handlers --------
    // (MirevoObjectLoadObjectEditor_Streaming.cpp) They change only the
    // working copy's media data (New_StreamingMediaData) and the two audio
    // fades; the display pass shows the result.
    QPushButton* Button_StreamingMediaSource_File_Browse = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_OneToOne = nullptr;
    QPushButton* SpeedButton_AudioChannelMixer_DownMix_Stereo_Default = nullptr;
    QSpinBox* SpinEdit_VideoMultibufferEngine_BufferStepOffset = nullptr;
    QPushButton* SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZero = nullptr;
    QPushButton* SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrame = nullptr;
    QPushButton* SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZero = nullptr;
    QPushButton* SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToMinusOneFrame = nullptr;
    QPushButton* SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToPlusOneFrame = nullptr;
    // Shows the duration of the source and is no setting of its own. A double click takes that
    // duration over into the matching position edit.
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition_MAX = nullptr;
    QWidget* TabSheet_streamingMEDIA_LiveCaptureDevice_MediaFoundation = nullptr;
    QComboBox* ComboBox_MediaFoundation_CaptureDevice = nullptr;
    // Depends on the device list above: these are the configurations of the chosen device, so a
    // newly chosen device makes the whole list and its current row invalid.
    QComboBox* ComboBox_MediaFoundation_CaptureDevice_Configuration = nullptr;
    QPushButton* Button_Capture_MediaFoundation_ClearFilter = nullptr;
    QPushButton* Button_Capture_MediaFoundation_Settings = nullptr;
    QPushButton* Button_ConfigDialog_AdditionalVideoFilter = nullptr;
    // The media manager's device-list tag the device list shows (-1: none
    // yet), and the device whose configurations are listed (-2: refill).
    int MediaFoundation_CaptureDevice_Tag = -1;
    // -2 is used because -1 is already Qt's index for a combo box without a choice. With -1 as the
    // refill mark, "no device chosen" and "list out of date" could not be told apart.
    int MediaFoundation_CaptureDevice_Configuration_Tag = -2;

    // Must run once per form: connecting the same signal twice would make Qt call the handler
    // twice for each event.
    void BuildStreamingHandlers();
    // The display counterpart of BuildStreamingHandlers. It may run on each display pass and,
    // since it fills controls, belongs inside the updating section.
    void ShowStreamingHandlerControls();
    void CheckBox_StreamingMedia_PlayVideoClick();
    void CheckBox_StreamingMedia_PlayAudioClick();
    void Edit_StreamingMediaSource_FileExit();
    void Button_StreamingMediaSource_File_BrowseClick();
    void ListBox_VideoStreamIDClick();
    void ListBox_AudioStreamIDClick();
    void MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
    void MouseUpDownEdit_Audio_FadeINChange();
    void MouseUpDownEdit_Audio_FadeOutChange();
    void CheckBox_streamingMEDIA_Multibuffer_EnableClick();
    void CheckBox_streamingMEDIA_Multibuffer_UseProjectSettingsClick();
    void SpinEdit_VideoMultibufferEngine_BufferTotalLengthChange();
    void SpinEdit_VideoMultibufferEngine_BufferStepOffsetChange();
    void ComboBox_VideoMultibufferEngine_PresetsSelect();
    void ComboBox_streamingMEDIA_Video_FrameBlending_TechniqueSelect();
    void ComboBox_streamingMEDIA_Video_EngineSelect();
    void ComboBox_streamingMEDIA_Video_3DStereoSelect();
    void CheckBox_streaminMEDIA_Synctype_Click();
    void SpinEdit_streaminMEDIA_Loop_NumLoopsChange();
    void MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit();
    void SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToZeroClick();
    // Zero is the same for each source, but one frame is not: its length follows from the frame
    // rate, so the result is only as good as the rate known for the current source.
    void SpeedButton_streamingMEDIA_Loop_CrossfadeTime_ToMinusOneFrameClick();
    void MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffsetExit();
    void SpeedButton_streamingMEDIA_LiveStream_DurationOffset_ToZeroClick();
    // Direction -1 or +1: the offset becomes one frame less or more than 0.
    void SpeedButton_streamingMEDIA_LiveStream_DurationOffset_OneFrameClick(int Direction);
    void CheckBox_streamingMEDIA_Start_TriggeredByCommandClick();
    void MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_INExit();
    void MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUTExit();
    void MouseUpDownEdit_streamingMEDIA_LiveStream_DelayExit();
    void CheckBox_streamingMEDIA_ZELNETEnabledClick();
    // ByCode: called by the duration's double click, not by the edit itself.
    void MouseUpDownEdit_StreamingMedia_PlayfromPositionExit(bool ByCode = false);
    // ByCode has a default for the edit's own exit. A pointer to a member function loses default
    // arguments, so a connection to a signal without parameters needs a lambda that makes the
    // call.
    void MouseUpDownEdit_StreamingMedia_PlayToPositionExit(bool ByCode = false);
    void MouseUpDownEdit_StreamingMedia_PlayFromPosition_MAXDblClick();
    void MouseUpDownEdit_StreamingMedia_PlayToPosition_MAXDblClick();
    void MouseUpDownEdit_StreamingMedia_PlaybackRateExit();
    void MouseUpDownEdit_StreamingMedia_StartOffsetTimeExit();
    // Affects more than its own value: the visible pages and the columns of the channel mixer
    // follow from the source type, so a display pass has to come after it.
    void ComboBox_streaminMedia_SourceTypeClick();
    // Choosing a device makes the listed configurations those of another device; the configuration
    // tag has to show this so that the second list is refilled.
    void ComboBox_MediaFoundation_CaptureDeviceSelect();
    void ComboBox_MediaFoundation_CaptureDevice_ConfigurationSelect();
    void Button_Capture_MediaFoundation_ClearFilterClick();
    void Button_CodecConfigDialog_CaptureClick();
    void Button_ConfigDialog_AdditionalVideoFilterClick();
    void CheckBox_UseReferenceClockClick();
    void Button_AudioGraphicData_CreateOrRefreshClick();
    // The columns of the channel mixer grid: the outputs of waveplayer A's
    // device for a live-clock source, else the wave mixer's outputs.
    int AudioChannelMixer_OutputColumns() const;
    // The project's multibuffer values ("Use project settings"); false
    // without a visual output manager.
    bool ProjectMultibufferValues(TLoadObjectMultibufferValues& Values) const;

    // ---- controls: 3D-Stereo ------------------------------------------------
    QWidget* TabSheet_Stereo3D = nullptr;
    QCheckBox* CheckBox_Stereo3D_SwapEye_Image = nullptr;
    QCheckBox* CheckBox_Stereo3D_SwapEye_Mask1 = nullptr;
    QCheckBox* CheckBox_Stereo3D_SwapEye_Mask2 = nullptr;
    // One box for the three levels: ticking it hands on the swap settings of the image, mask 1 and
    // mask 2 together.
    QCheckBox* CheckBox_Selected_3DStereo_EyeSwapping = nullptr;

    // ---- Shader page (MirevoObjectLoadObjectEditor_Shader.cpp) ----------------
    // One of the 20 shader-subtrack rows of "Subtrack assignment".
    struct TShaderSubtrackAssignmentFrame {
        QGroupBox* Frame = nullptr;
        // Each row has its own box, so single subtrack assignments can go to the other selected
        // commands without the remaining 19.
        QCheckBox* CheckBox_Selected_ShaderSubtrack = nullptr;
        QComboBox* ComboBox_ShaderSubtrack_Type = nullptr;
        QComboBox* ComboBox_ShaderSubtrack_CalcType = nullptr;
    };
    QWidget* TabSheet_ShaderRendering = nullptr;
    QComboBox* ComboBox_Shaderfile = nullptr;
    QPushButton* Button_ShaderFile = nullptr;
    // The techniques listed belong to the chosen shader file. After a change of file, this list
    // has to be renewed before its current text can be taken as a technique of that file.
    QComboBox* ComboBox_ShaderTechniqueToUse = nullptr;
    QLabel* Label_EffectAction = nullptr;
    QCheckBox* CheckBox_Selected_ShaderRendering = nullptr;
    QTabWidget* PageControl_ShaderSettings = nullptr;
    QWidget* TabSheet_Status = nullptr;
    QPlainTextEdit* Memo_EffectErrorMessage = nullptr;
    QWidget* TabSheet_Shader_SubtrackAssignment = nullptr;
    QPushButton* SpeedButton_ShaderSubtrackAssignment_Auto = nullptr;
    QScrollArea* ScrollBox_ShaderSubtrackAssignment = nullptr;
    // The index 0 to 19 is the Frame argument of the two subtrack handlers. The braces set all
    // pointers to null until the rows are built.
    std::array<TShaderSubtrackAssignmentFrame, 20> FShaderSubtrackAssignmentSingleTrackSettings_Frames{};
    QWidget* TabSheet_Shader_ParameterComments = nullptr;
    QPlainTextEdit* Memo_ShaderTechniqueVariables = nullptr;
    QWidget* TabSheet_AdditionalRendertarget = nullptr;
    QGroupBox* GroupBox_SRT = nullptr;
    QCheckBox* CheckBox_SRT_Enable = nullptr;
    QComboBox* ComboBox_SRT_SizeType = nullptr;
    QWidget* scPanel_SRT_Size_Manual = nullptr;
    // This list and the two edits below are two ways to set the same size, so after a change in
    // one the other has to be shown anew.
    QComboBox* ComboBox_SRT_Size = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SRT_SizeX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SRT_SizeY = nullptr;
    QPushButton* Button_SRT_FitSize = nullptr;
    QWidget* scPanel_SRT_Size_Scale = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SRT_Scale = nullptr;
    QComboBox* ComboBox_SRT_Format = nullptr;
    QCheckBox* CheckBox_Selected_SRT = nullptr;
    QWidget* TabSheet_Shader_CompilerFlags = nullptr;
    QListWidget* CheckListBox_Shader_CompilerFlags = nullptr;
    QCheckBox* CheckBox_Selected_CompilerFlags = nullptr;
    QWidget* TabSheet_ShaderLight = nullptr;
    QGroupBox* GroupBox_Shadowmapping = nullptr;
    QComboBox* ComboBox_ShaderlightShadowmap_SizeType = nullptr;
    QComboBox* ComboBox_ShaderlightShadowmap_Size = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ShaderlightShadowmap_Width = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ShaderlightShadowmap_Height = nullptr;
    QComboBox* ComboBox_ShaderlightShadowmap_Format = nullptr;
    QCheckBox* CheckBox_ShaderlightShadowmap_2D = nullptr;
    // Independent of the 2D box: both maps can be asked for at once. They share one size and one
    // format, since New_ShaderLightShadowMap_Data exists only once.
    QCheckBox* CheckBox_ShaderlightShadowmap_Cube = nullptr;
    QCheckBox* CheckBox_Selected_ShaderlightShadowmap = nullptr;
    // The pass information of the chosen technique (its pass count drives
    // the "Rendertargets" tab).
    TQMX_D3D12_Shader_Technique_Settings New_ShaderTechniquePassInfos;
    // The shader manager's change tag the page was last refreshed for.
    int FmShaderChangedTAG = 0;
    // The request flag of the shader head: -1 after a file or technique
    // change, 2 when an automatic assignment is asked for, 1 when done.
    int ComboBox_Shaderfile_Tag = -1;
    int CheckListBox_Shader_CompilerFlags_Tag = 0;

    void UpdateShaderData();
    // Ticks the list from New_ShaderCompilerFlags. Qt reports check states set by code through
    // itemChanged, just as it does for a click, so this has to run while the updating count is
    // raised.
    void UpdateCompilerFlagChecks();
    // True goes with the Auto button's request and may replace the assignments of the rows. With
    // false, what the user has assigned has to stay and only the lists are brought up to date.
    void UpdateShaderSubtrackAssignmentLists(bool AutoAssign);
    // Needs current pass information, because the technique's pass count decides about the
    // "Rendertargets" tab. The shader data therefore has to be updated before the page is shown.
    void ShowShaderPage();
    void ComboBox_ShaderfileExit();
    void Button_ShaderFileClick();
    void ComboBox_ShaderTechniqueToUseExit();
    void SpeedButton_ShaderSubtrackAssignment_AutoClick();
    // Frame is the row, 0 to 19, and Index the line chosen in its list. Qt uses -1 for no choice,
    // which must not be stored as a type.
    void ComboBox_ShaderSubtrack_TypeSelect(int Frame, int Index);
    void ComboBox_ShaderSubtrack_CalcTypeSelect(int Frame, int Index);
    void ComboBox_SRT_SizeTypeSelect(int Index);
    void ComboBox_SRT_SizeSelect(int Index);
    // Serves both the width and the height edit; Sender tells which of the two was left.
    void MouseUpDownEdit_SRT_SizeXYExit(QObject* Sender);
    void MouseUpDownEdit_SRT_ScaleExit();
    void ComboBox_SRT_FormatSelect(int Index);
    void Button_SRT_FitSizeClick();
    void CheckListBox_Shader_CompilerFlagsClickCheck(QListWidgetItem* Item);
    void ComboBox_ShaderlightShadowmap_SizeTypeSelect(int Index);
    void ComboBox_ShaderlightShadowmap_SizeSelect(int Index);
    void ComboBox_ShaderlightShadowmap_FormatSelect(int Index);
    void MouseUpDownEdit_ShaderlightShadowmap_SizeExit(QObject* Sender);
    // The file dialogs of the pages; a set hook answers in their place.
    bool BrowseFile(const QString& Title, const QString& Filter, QString& FileName);
    // When empty, the real file dialog is used. Calling an empty std::function throws, so it has
    // to be tested first. The hook's bool result is the answer of the dialog: false means no file
    // was chosen, and the working copy then keeps its old name.
    std::function<bool(const QString& Title, QString& FileName)> BrowseFileHook;
    // Carries out what was only noted before: a shader box entered with the mouse gets its list
    // opened here, in a later idle pass and not in the enter event itself.
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Entering the shader file or technique box with the mouse on its text
    // part opens its list about 200 ms later.
    void ComboBox_ShaderfileOrTecEnter(QComboBox* Box);
    // The box whose list is still to be opened, null for none. It has to be cleared once the list
    // is open, or each further idle pass would open it again.
    QComboBox* FNeedsToDropDownComboBox = nullptr;
    int64_t FLastIdleTime = 0;

    // ---- handlers of the Basics, Type and Textures pages ---------------------
    // (MirevoObjectLoadObjectEditor_Handlers.cpp)
    QPushButton* Button_ImageWorldAspectRatio_To_ScreenAR = nullptr;
    QPushButton* Button_ImageWorldAspectRatio_To_ProjectAR = nullptr;
    QPushButton* Button_ImageWorldAspectRatio_To_Rendertarget = nullptr;
    QPushButton* Button_Browse_ZImage = nullptr;
    // A second control for the font name beside Edit_Text_FontName. Both show New_SurfaceFontName,
    // so a change in one has to show up in the other.
    QComboBox* scFontComboBox_Font = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Font_MaxLineWidth = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Text_3DDepth = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Text_Deviation = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Font_LineSpacing = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Font_CharacterSpacing = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Font_BlankSpacing = nullptr;
    QPushButton* Button_Browse_3DModel_File = nullptr;
    QPushButton* Button_Browse_3DModel_Blend_0 = nullptr;
    std::array<QComboBox*, 3> ComboBox_ThreeDeeModel_Options_TexCalctype{};
    std::array<QCheckBox*, 3> CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords{};
    // A group box in spite of its name, so it cannot be used as a page of a tab widget.
    QGroupBox* TabSheet_MeshProcessing = nullptr;
    QCheckBox* CheckBox_MeshPostProcessing_Enable = nullptr;
    // The flag boxes in the order of their bits (ten tangent-frame flags,
    // then seven optimisation flags).
    std::array<QCheckBox*, 17> CheckBox_MeshPostProcessing_Flags{};
    // The five mesh number edits share one exit and one double-click handler, which tell them
    // apart by Sender. A further edit has to be added to the cases of both.
    TMouseUpDownEdit* MouseUpDownEdit_PartialEdgeThreshold = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SingularPointThreshold = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_NormalEdgeThreshold = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MeshPostProcessing_CalcNormals_LengthFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MeshPostProcessing_GenerateAdjacency_Epsilon = nullptr;
    QPushButton* SpinButton_MaxImageWidthDown = nullptr;
    QPushButton* SpinButton_MaxImageWidthUp = nullptr;
    QPushButton* SpinButton_MaxImageHeightDown = nullptr;
    QPushButton* SpinButton_MaxImageHeightUp = nullptr;
    QLabel* Label_NumTextureFields = nullptr;
    // A derived figure for display only. It goes out of date when the image size, the texture
    // field size or the number of sub-quads changes, and no write-back reads it.
    QLabel* Label_ImageVertexes = nullptr;
    QLabel* Label_ImageMipmapCount = nullptr;
    QLabel* Label_MaskMipmapCount = nullptr;
    QPushButton* Button_BrowseMaskFile = nullptr;
    QPushButton* Button_ImageAlphaFileBrowse = nullptr;
    QPushButton* Button_TextSource_FileNameURL_Select = nullptr;
    QPushButton* SpeedButton_SetImageSize = nullptr;
    QPushButton* Button_Font_Content_Size_Minus = nullptr;
    QPushButton* Button_Font_Content_Size_Plus = nullptr;
    QGroupBox* GroupBox_Text_Characters = nullptr;
    QPlainTextEdit* Memo_TextCharacters = nullptr;
    QPushButton* Button_Font_Characters_Size_Minus = nullptr;
    QPushButton* Button_Font_Characters_Size_Plus = nullptr;
    // The font whose characters the characters memo lists.
    QString FCharactersFontName;
    // The size of the mask level's file (0 while unknown).
    int Mask_OriginalWidth = 0;
    // Width, height and ratio exist once for both masks. After switching from mask 1 to mask 2
    // they still describe the first file until ReadMaskSize has run for the second.
    int Mask_OriginalHeight = 0;
    float Mask_OriginalAspectRatio = 0.0f;
    // How many display passes the mesh flag boxes asked for (for tests).
    int MeshFlagDisplayRequests = 0;

    // Creates and connects the additional controls once per form. ShowHandlerControls is the part
    // that belongs to each display pass; mixing the two would add controls or connections again
    // and again.
    void BuildHandlerControls();
    void BuildBasicsHandlers();
    void BuildTypeHandlers();
    void BuildMeshProcessingHandlers();
    void BuildImageLevelHandlers();
    void BuildTextDisplayHandlers();
    void BuildMaskLevelHandlers();
    void ShowHandlerControls();
    // Texture levels 0..2 of the working copy; Refresh asks for a display pass.
    void SetLevel_VideoPlayback(int Level, bool Value, bool Refresh);
    // Level is 0 for the image and 1 or 2 for the masks; std::array does not check an index given
    // in brackets, so the caller must keep to this range. Refresh false lets a caller change
    // several levels and ask for a single display pass at the end.
    void SetLevel_RenderTarget(int Level, bool Value, bool Refresh);
    void SetLevel_Image(int Level, bool Value, bool Refresh);
    // This and the backbuffer variant are mirror images: they can use the same helper with the two
    // flags swapped.
    void SetLevel_RenderTarget_DefaultSize(int Level, bool Value, bool Refresh);
    void SetLevel_RenderTarget_BackbufferSize(int Level, bool Value, bool Refresh);
    // One of a render target level's two size choices; setting it clears
    // the other.
    using TLevel = TMirevoObjectLoadObject_ImageLevelData;
    // Choice and Other name flags inside a level, not addresses, so one routine fits all levels
    // and is applied as level.*Choice. Setting the default size to true clears the backbuffer
    // flag; setting it to false leaves the other flag alone, so both can end up false, but never
    // both true through this path.
    void SetLevel_RenderTargetSize(int Level, bool TLevel::*Choice, bool TLevel::*Other, bool Value, bool Refresh);
    void Button_ImageWorldAspectRatio_To_RendertargetClick();
    void Edit_ZImagefileExit();
    void CheckBox_ImageTypeClick(QObject* Sender);
    // Index is a row of the list named by Sender and not a format value. Rows have to be
    // translated before they are stored, as LoadObjectDepthFormatOfRow does for the depth-buffer
    // list.
    void ComboBox_Image_Rendertarget_FormatSelect(QObject* Sender, int Index);
    // One routine for the four buttons: Edit selects width or height and Up the direction. The
    // matching side of the source image comes in as SourceSize, so width and height must not be
    // mixed up by the caller.
    void StepMaxImageSize(TMouseUpDownEdit* Edit, bool Up, int SourceSize);
    void Edit_MaxImageSizeChange(TMouseUpDownEdit* Edit);
    // Writing a corrected text makes the edit report a change again. A value already in range must
    // therefore be left as it is, or the change handler and the clamping would go on calling each
    // other.
    void ClampMaxImageSizeEdit(TMouseUpDownEdit* Edit);
    void ComboBox_ImageTextureFieldSizeChange(int Index);
    void UpdateImageInfos();
    // Works on the level in MaskStage, since the same boxes serve both masks; Sender tells which
    // type box was clicked.
    void CheckBox_MaskTypeClick(QObject* Sender);
    void MouseUpDownEdit_MaskSizeExit(QObject* Sender);
    void Button_BrowseMaskFileClick();
    // 0 stands for an unknown size. For a file whose size cannot be read, the numbers of the
    // previous mask must not be left standing, or ratios would be worked out from the wrong file.
    void ReadMaskSize(const QString& FileName);
    void Text_NumberEditExit(QObject* Sender);
    void Text_NumberEditDblClick(QObject* Sender);
    void Edit_3DModel_FileExit();
    void Button_Browse_3DModel_FileClick(QObject* Sender);
    // Flag is the position in CheckBox_MeshPostProcessing_Flags, 0 to 16. Positions 0 to 9 are
    // tangent-frame flags, 10 to 16 optimisation flags, so Flag 12 is the third of the second
    // group (12 - 10 = 2, counted from 0).
    void CheckBox_MeshPostProcessing_Click(int Flag);
    void Mesh_NumberEditExit(QObject* Sender);
    void Mesh_NumberEditDblClick(QObject* Sender);
    void SpeedButton_SetImageSizeClick();
    // A memo's display font one point smaller or larger (never the command).
    void StepMemoFontSize(QPlainTextEdit* Memo, int Step);
    // The characters of the text font, one line per range of code points.
    void ShowFontCharacters();
    // Shared by the address and level spin boxes of the image and of the mask; Spin tells which
    // value changed. For the two mask boxes the level also depends on MaskStage.
    void SpinEdit_TexFromAnotherObjectChange(QSpinBox* Spin);
    void RadioGroup_MaskAspectRatioClick();
    void MouseUpDownEdit_MaskAspectRatioChange();

private:
    // Lets the editor reach the private state below, such as the flag that tells who frees the
    // media copy.
    friend class TMirevoObjectLoadObjectCommandEditor;
    void BuildBasicsPages();
    void BuildTexturesPage();
    // The image tab and the mask panel sit inside the textures page, so the page has to be built
    // first for them to have a parent.
    void BuildTexturesImageTab();
    void BuildTexturesMaskPanel();
    void BuildStreamingPage();
    void BuildShaderPage();
    void ShowTextures();
    // Expects one frame per shader mask. Adjust_ShaderMasks_PagesCount has to have matched frames
    // and tabs to the count before, or an index would run past the list of frames.
    void ShowShaderMaskFrames();
    void ShowStreaming();
    // SourceTypeShown remembers the type the pages were laid out for, so the pages need
    // rearranging only when the type differs and the user's current tab can stay as it is
    // otherwise.
    void ShowSourceTypePages();
    void UpdateTexturesCaption();
    QString TextureFromAnotherObjectText(int Address, int Level) const;

    // True until the fixed lists have been filled. Filling them again would append the same items
    // a second time, and row numbers would no longer stand for one value each.
    bool FNeedsCheckInitStaticLists = true;
    // The media manager listed the copy when it was made (and frees it at
    // its own end).
    bool FStreamingMediaCopyListed = false;
};
