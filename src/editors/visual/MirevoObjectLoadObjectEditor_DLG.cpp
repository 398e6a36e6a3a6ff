#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"

#include "editors/visual/Frame_SingleShaderMask_Editor.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration.h"
#include "media/forms/Frame_QMX_DSFilterConfiguration_FileSource.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "renderer/core/QMX_D3D_Renderer_Settings.h"
#include "renderer/foundation/QMX_Renderer_Formats.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<int> LoadObjectFormUpdateNesting{0};

// One step of the load-object form's nesting count for a scope.
class TLoadObjectFormUpdating {
public:
    TLoadObjectFormUpdating() { LoadObjectFormUpdating_Change(true); }
    ~TLoadObjectFormUpdating() { LoadObjectFormUpdating_Change(false); }
    TLoadObjectFormUpdating(const TLoadObjectFormUpdating&) = delete;
    TLoadObjectFormUpdating& operator=(const TLoadObjectFormUpdating&) = delete;
};

const QString cLoadObjectSelectedHint = QStringLiteral("Change this parameter for all selected commands");

const QStringList& loadObjectMultiheadNames() {
    static const QStringList names = {QStringLiteral("Both eyes (All heads)"),
                                      QStringLiteral("Left eye"),
                                      QStringLiteral("Right eye"),
                                      QStringLiteral("Direct: Both eyes"),
                                      QStringLiteral("Direct: Left eye"),
                                      QStringLiteral("Direct: Right eye")};
    return names;
}

constexpr std::array<int, 5> cLoadObjectDepthFormats = {0, 40, 20, 45, 55};

int loadObjectDepthRow(int Format) {
    for (size_t i = 0; i < cLoadObjectDepthFormats.size(); ++i)
        if (cLoadObjectDepthFormats[i] == Format) return int(i);
    return 0;
}

// The format's name without its "DXGI_FORMAT_" prefix ("UNKNOWN" for 0).
QString loadObjectFormatName(int Format) {
    if (Format == 0) return QStringLiteral("UNKNOWN");
    QString name = DXGI_FormatToString(DXGI_FORMAT(Format), false);
    if (name.startsWith(QLatin1String("DXGI_FORMAT_"))) name.remove(0, 12);
    return name;
}

// '.' as decimal separator; false for anything else.
bool loadObjectReadFloat(const QString& Text, float& Value) {
    bool ok = false;
    const double read = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read)) return false;
    Value = float(read);
    return true;
}

bool loadObjectReadInt(const QString& Text, int& Value) {
    bool ok = false;
    const int read = Text.trimmed().toInt(&ok);
    if (ok) Value = read;
    return ok;
}

QString loadObjectFloatText(float Value, bool Trim, int Decimals) {
    return FloatToStrTrim(Value, Trim, Decimals, false);
}

QString loadObjectTime(int64_t Position) { return Services_PositionToTimeStr(Position, true); }

QString loadObjectOnOff(bool Value) { return Value ? QStringLiteral("ON") : QStringLiteral("OFF"); }

bool loadObjectSameText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

bool loadObjectSameFloat(float A, float B) { return std::fabs(A - B) <= 1e-6f * std::max(1.0f, std::fabs(A)); }

// A combo box's index without firing its handlers.
void loadObjectSetIndex(QComboBox* Box, int Index, bool Unfocused = true) {
    if (!Box || (Unfocused && Box->hasFocus()) || Box->currentIndex() == Index) return;
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

void loadObjectSetChecked(QCheckBox* Box, bool Value) {
    if (!Box || Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

void loadObjectSetText(QLineEdit* Edit, const QString& Text, bool Unfocused = true) {
    if (!Edit || (Unfocused && Edit->hasFocus()) || Edit->text() == Text) return;
    const QSignalBlocker block(Edit);
    Edit->setText(Text);
}

void loadObjectSetSpin(QSpinBox* Spin, int Value) {
    if (!Spin || Spin->value() == Value) return;
    const QSignalBlocker block(Spin);
    Spin->setValue(Value);
}

void loadObjectFillCombo(QComboBox* Box, const QStringList& Items) {
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(Items);
}

QGroupBox* loadObjectGroup(const QString& Name, const QString& Caption, QWidget* Parent, QCheckBox** Selected = nullptr,
                           const QString& SelectedName = QString()) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 14, 4, 4);
    row->setSpacing(3);
    if (Selected) {
        *Selected = new QCheckBox(QStringLiteral(" "), box);
        (*Selected)->setObjectName(SelectedName);
        (*Selected)->setToolTip(cLoadObjectSelectedHint);
    }
    return box;
}

// Puts the group's "selected" box last in its row.
void loadObjectCloseGroup(QGroupBox* Box, QCheckBox* Selected) {
    if (Selected) Box->layout()->addWidget(Selected);
}

QCheckBox* loadObjectCheck(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

template <class T>
T* loadObjectNamed(T* Widget, const QString& Name) {
    Widget->setObjectName(Name);
    return Widget;
}

QWidget* loadObjectPage(const QString& Name) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return page;
}

void loadObjectTabVisible(QTabWidget* Tabs, QWidget* Page, bool Visible) {
    const int index = Tabs->indexOf(Page);
    if (index >= 0 && Tabs->isTabVisible(index) != Visible) Tabs->setTabVisible(index, Visible);
}

void loadObjectTabText(QTabWidget* Tabs, QWidget* Page, const QString& Text) {
    const int index = Tabs->indexOf(Page);
    if (index >= 0 && Tabs->tabText(index) != Text) Tabs->setTabText(index, Text);
}

QString loadObjectLevelSuffix(const TMirevoObjectLoadObject_ImageLevelData& Level) {
    if (Level.RenderTarget) return QStringLiteral(" (R)");
    if (Level.VideoPlayback) return QStringLiteral(" (V)");
    if (!Level.ImageInfos.RGBFileName.isEmpty()) return QStringLiteral(" (I)");
    return QString();
}

QString loadObjectSizeInfo(int Width, int Height, float Ratio) {
    return QStringLiteral("Size: (") + QString::number(Width) + QStringLiteral("x") + QString::number(Height) +
           QStringLiteral(")  Aspect ratio: ") + QString::number(double(Ratio), 'f', 4);
}

}  // namespace

bool IsLoadObjectFormUpdating() { return LoadObjectFormUpdateNesting.load() > 0; }

int LoadObjectFormUpdating_Change(bool aEnter) {
    return aEnter ? LoadObjectFormUpdateNesting.fetch_add(1) + 1 : LoadObjectFormUpdateNesting.fetch_sub(1) - 1;
}

int LoadObjectDepthFormatOfRow(int Row) {
    return Row >= 0 && Row < int(cLoadObjectDepthFormats.size()) ? cLoadObjectDepthFormats[size_t(Row)] : 0;
}

QStringList LoadObjectTextureSizeTexts() {
    QStringList texts = {QStringLiteral(" Source")};
    for (int size = 2; size <= 16384; size *= 2)
        texts << QStringLiteral(" ") + QString::number(size) + QStringLiteral(" x ") + QString::number(size);
    return texts;
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TForm_CustomCommandEditor* TMirevoObjectLoadObjectCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_MirevoObjectLoadObjectCommandEditor(Owner);
}

TForm_MirevoObjectLoadObjectCommandEditor* TMirevoObjectLoadObjectCommandEditor::LoadObjectForm() const {
    return qobject_cast<TForm_MirevoObjectLoadObjectCommandEditor*>(EditorForm());
}

void TMirevoObjectLoadObjectCommandEditor::Execute(TCustomCommand* ACommand) {
    if (!dynamic_cast<TMirevoObjectLoadObjectCommand*>(ACommand)) return;
    TCustomSubTrackCommandEditor::Execute(ACommand);
}

void TMirevoObjectLoadObjectCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    TMirevoObjectLoadObjectCommand* command = form ? form->LoadObjectCommand() : nullptr;
    if (!command) return;
    {
        TLoadObjectFormUpdating updating;
        const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
        // Missing files are searched for before the dialog shows them; the
        // documents stay as they are.
        command->Reload(false, false, true);
        form->InitStaticLists();
        form->Label_ImageActualInfos->clear();

        const TMirevoObjectLoadObject_ImageLevelData& image = command->ImageData()[0];
        loadObjectSetIndex(form->ComboBox_ImageAlphaCalcMethod, int(image.ImageInfos.ImageAlphaCalcMethod));
        loadObjectSetChecked(form->CheckBox_ImageAlphafileModulateWithRGB, image.ImageInfos.ModulateAlphaImageWithRGB);
        loadObjectSetChecked(form->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero,
                             image.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        loadObjectSetChecked(form->CheckBox_MaskTexture_Compressed,
                             command->ImageData()[size_t(form->MaskStage)].UseTextureCompression);
        // The max-size edits show the video texture size while level 0 plays video.
        const bool video = image.VideoPlayback;
        loadObjectSetText(form->MouseUpDownEdit_MaxImageWidth,
                          QString::number(video ? image.ImageTextureSizeX : command->FMaxImageWidth), false);
        loadObjectSetText(form->MouseUpDownEdit_MaxImageHeight,
                          QString::number(video ? image.ImageTextureSizeY : command->FMaxImageHeight), false);
        loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldX, command->NumSubQuadratsPerTextureX());
        loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldY, command->NumSubQuadratsPerTextureY());
        loadObjectSetChecked(form->CheckBox_ImageMirrorBorderRGB, image.ImageInfos.MirrorBordersRGB);
        loadObjectSetChecked(form->CheckBox_ImageMirrorBorderAlpha, image.ImageInfos.MirrorBordersAlpha);
        loadObjectSetText(form->MouseUpDownEdit_ImageRendertarget_ManualSize_X,
                          QString::number(std::abs(image.ImageTextureSizeX)), false);
        loadObjectSetText(form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y,
                          QString::number(image.ImageTextureSizeY), false);
        form->Frame_ZEL_ColorBox_CommentColor->SetSelectedColor(TColor(command->CommentColor()));

        CopyCommandToForm();

        if (!form->ComboBox_BasicForm->hasFocus()) {
            // A form the list does not offer leaves no selection, so the
            // write-back keeps the command's own instead of the last one shown.
            loadObjectSetIndex(form->ComboBox_BasicForm, form->ComboBox_BasicForm->findData(command->ImageForm()));
        }
        loadObjectSetIndex(form->ComboBox_ImageTextureFieldSize, image.ImageTextureSize_Index);
        loadObjectSetChecked(form->CheckBox_ImageBordered, image.ImageBordered);
        loadObjectSetSpin(form->SpinEdit_ImageMipmapCount, image.ImageMipmapCount);
        if (QAbstractButton* radio = form->RadioGroup_ImageAspectRatio_Items->button(image.ImageAspectRatioType)) {
            const QSignalBlocker block(radio);
            radio->setChecked(true);
        } else {
            // A type the group does not offer: nothing checked, nothing written back.
            QButtonGroup* group = form->RadioGroup_ImageAspectRatio_Items;
            group->setExclusive(false);
            for (QAbstractButton* button : group->buttons()) {
                const QSignalBlocker block(button);
                button->setChecked(false);
            }
            group->setExclusive(true);
        }
        loadObjectSetText(form->MouseUpDownEdit_UserImageAspectRatio,
                          loadObjectFloatText(image.ImageAspectRatio, false, 7), false);
        loadObjectSetText(form->MouseUpDownEdit_ImageWorldAspectRatio,
                          loadObjectFloatText(command->ImageWorldAspectRatio(), false, 7), false);
        loadObjectSetChecked(form->CheckBox_mirevo_ScaleNewObjects_BIG, command->FImageTouchFromOutside);
        loadObjectSetChecked(form->CheckBox_mirevo_ScaleNewObjects_SMALL, !command->FImageTouchFromOutside);
        {
            QStringList presets;
            Multibuffer_PresetListToStrings(presets);
            loadObjectFillCombo(form->ComboBox_VideoMultibufferEngine_Presets, presets);
        }
        loadObjectSetSpin(form->SpinEdit_3DModel_Blend_Count, command->ThreeDeeModelFile_Blend_Count());
        loadObjectSetText(
            form->Edit_3DModel_Blend_0,
            command->ThreeDeeModelFile_Blend_Count() > 0 ? command->GetThreeDeeModelFile_Blend(0) : QString(), false);
        if (!loadObjectSameText(form->Edit_3DModel_File->text(), form->New_ThreeDeeModelFile))
            loadObjectSetText(form->Edit_3DModel_File, form->New_ThreeDeeModelFile);
        loadObjectSetChecked(form->CheckBox_Stereo3D_SwapEye_Image, command->GetStereo3DSwappedEyes(0));
        loadObjectSetChecked(form->CheckBox_Stereo3D_SwapEye_Mask1, command->GetStereo3DSwappedEyes(1));
        loadObjectSetChecked(form->CheckBox_Stereo3D_SwapEye_Mask2, command->GetStereo3DSwappedEyes(2));
        // The source-type pages are rebuilt by the next display pass.
        form->SourceTypeShown = -1;
        // The shader page reads the shader data once more and shows the
        // command's subtrack assignment and compile flags.
        form->FmShaderChangedTAG = -1;
        form->ComboBox_Shaderfile_Tag = -1;
        form->CheckListBox_Shader_CompilerFlags_Tag = 0;
        form->UpdateShaderSubtrackAssignmentLists(false);
    }
}

void TMirevoObjectLoadObjectCommandEditor::CopyCommandToForm() {
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    TMirevoObjectLoadObjectCommand* command = form ? form->LoadObjectCommand() : nullptr;
    if (!command) return;
    form->New_ImageData = command->ImageData();
    for (int s = 1; s <= 2; ++s)
        form->New_MaskRenderTargetHasImageTexSize[size_t(s)] = command->GetMaskRenderTargetHasImageTexSize(s);

    if (TQMX_StreamingMediaDataObject* data = command->StreamingMediaDataObject()) {
        // The copy probes its own source for the stream lists; probing the
        // command's would store stream data into a command the user did not
        // edit.
        if (form->New_StreamingMediaData)
            form->New_StreamingMediaData->CopyDataFrom(data, true, true, false);
        else {
            form->FStreamingMediaCopyListed = Global_streamingMEDIAObjectsManager != nullptr;
            form->New_StreamingMediaData = std::make_unique<TQMX_StreamingMediaDataObject>(data);
        }
        form->New_StreamingMediaData->CheckForUpdate();
    } else if (!form->New_StreamingMediaData) {
        form->FStreamingMediaCopyListed = Global_streamingMEDIAObjectsManager != nullptr;
        form->New_StreamingMediaData = std::make_unique<TQMX_StreamingMediaDataObject>();
    }
    TQMX_StreamingMediaDataObject* copy = form->New_StreamingMediaData.get();
    if (copy->FLiveStreamFadeInTime < 0) copy->FLiveStreamFadeInTime = -10000;
    if (copy->FLiveStreamFadeOutTime < 0) copy->FLiveStreamFadeOutTime = -10000;
    if (copy->FLiveStreamDelayTime < 0) copy->FLiveStreamDelayTime = 0;

    form->New_Audio_FadeInTime = command->Audio_FadeInTime();
    form->New_Audio_FadeOutTime = command->Audio_FadeOutTime();
    // The wanted preload, all 64 bits of it: the possible one is limited by
    // the neighbours, and comparing with it would write again on every pass.
    form->New_PreloadTime = command->WantedPreloadTime();
    form->New_MultiheadVisibility = command->FMultiheadVisibility;
    form->New_HeadsToLoadList = command->LoadOnHeadsString();
    form->New_ZImageFileName = command->ZImageFile();
    form->New_LayoutType = command->FLayoutType;
    form->New_ThreeDeeModelFile = command->ThreeDeeModelFile();
    form->New_ThreeDeeModelLoadOwnTextures = command->FThreeDeeModelLoadOwnTextures;
    form->New_ThreeDeeModelAutoScale = command->FThreeDeeModelAutoScale;
    form->New_ThreeDeeModelTexCalcOp = command->FThreeDeeModelTexCalcOp;
    form->New_ThreeDeeModelAutoCorrectTexCoords = command->FThreeDeeModelAutoCorrectTexCoords;
    form->New_Mesh_PostProcessing_Enable_Tangents_BiTangents = command->FMesh_PostProcessing_Enable_Tangents_BiTangents;
    form->New_Mesh_PostProcessing_Compute = command->FMesh_PostProcessing_Compute;
    form->New_Mesh_PostProcessing_Optimize = command->FMesh_PostProcessing_Optimize;
    form->New_Mesh_PostProcessing_PartialEdgeThreshold = command->FMesh_PostProcessing_PartialEdgeThreshold;
    form->New_Mesh_PostProcessing_SingularPointThreshold = command->FMesh_PostProcessing_SingularPointThreshold;
    form->New_Mesh_PostProcessing_NormalEdgeThreshold = command->FMesh_PostProcessing_NormalEdgeThreshold;
    form->New_Mesh_PostProcessing_LengthFactor = command->FMesh_PostProcessing_LengthFactor;
    form->New_Mesh_PostProcessing_AdjacencyEpsilon = command->FMesh_PostProcessing_AdjacencyEpsilon;

    // The font type is the command's own: forcing it would rewrite every
    // command the dialog merely showed.
    form->New_SurfaceFontType = command->FSurfaceFontType;
    form->New_SurfaceFontScalingType = command->FSurfaceFontScalingType;
    form->New_SurfaceFontTextAlignment_X = command->FSurfaceFontTextAlignment_X;
    form->New_SurfaceFontTextAlignment_Y = command->FSurfaceFontTextAlignment_Y;
    form->New_SurfaceFont3DDepth = command->FSurfaceFont3DDepth;
    form->New_SurfaceFontDeviation = command->FSurfaceFontDeviation;
    form->New_SurfaceFontCharactersOnly = command->FSurfaceFontCharactersOnly;
    form->New_SurfaceFontName = command->FSurfaceFontName;
    form->New_SurfaceFontHeight = command->FSurfaceFontHeight;
    form->New_SurfaceFontPitch = command->FSurfaceFontPitch;
    form->New_SurfaceFontStyle = command->FSurfaceFontStyle;
    form->New_SurfaceFont_Text = command->FSurfaceFont_Text;
    form->New_SurfaceFont_TextSourceFileNameURL = command->FSurfaceFont_TextSourceFileNameURL;
    form->New_SurfaceFont_ParserEnabled = command->FSurfaceFont_ParserEnabled;
    form->New_SurfaceFont_XMLParserEnabled = command->FSurfaceFont_XMLParserEnabled;
    form->New_SurfaceFont_XMLTagList = command->FSurfaceFont_XMLTagList;
    form->New_SurfaceFont_MaxLineWidth = command->FSurfaceFont_MaxLineWidth;
    form->New_SurfaceFont_LineSpacing = command->FSurfaceFont_LineSpacing;
    form->New_SurfaceFont_CharacterSpacing = command->FSurfaceFont_CharacterSpacing;
    form->New_SurfaceFont_BlankSpacing = command->FSurfaceFont_BlankSpacing;

    // The shader file stays as the command holds it (an empty name means the
    // default technique file), so an untouched command is never rewritten.
    form->New_ShaderFile = command->ShaderFile();
    form->New_ShaderTechnique = command->FShaderTechniqueToUse;
    form->New_ShaderCompilerFlags = 0;
    form->New_ShaderSetParametersStatus = command->ShaderSetParametersStatus;
    form->New_ShaderRendertargetData = command->FShaderRendertargetData;

    form->New_ShaderMaskCount = command->ShaderMaskCount();
    form->Adjust_ShaderMasks_PagesCount();
    for (size_t i = 0; i < form->New_ShaderMasks.size(); ++i) {
        if (TMirevoObjectLoadObject_ShaderMask_ImageData* mask = command->GetShaderMasksPTR(int(i)))
            form->New_ShaderMasks[i] = *mask;
        else
            GlobalApplicationHintText(
                QStringLiteral("Command.ShaderMasks[") + QString::number(i) + QStringLiteral("].nil Error"), true,
                QStringLiteral("Global"));
    }
    form->New_ShaderLightShadowMap_Load2DMap = command->FShaderLightShadowMap_Load2DMap;
    form->New_ShaderLightShadowMap_LoadCubeMap = command->FShaderLightShadowMap_LoadCubeMap;
    form->New_ShaderLightShadowMap_Data = command->FShaderLightShadowMap_Data;
}

// One pass of UpdateCommandFromForm: the command written to, the form and
// its working copies, and what the groups found changed on the way.
struct TMirevoObjectLoadObjectCommandEditor::TFormPass {
    TFormPass(TMirevoObjectLoadObjectCommandEditor& AEditor, TCustomCommand* ACommand,
              TForm_MirevoObjectLoadObjectCommandEditor* AForm, TMirevoObjectLoadObjectCommand* ACommandCast,
              bool ABaseChanged)
        : Editor(AEditor),
          ACommand(ACommand),
          form(AForm),
          C(ACommandCast),
          edited(AForm->LoadObjectCommand()),
          isEdited(ACommandCast == edited),
          baseChanged(ABaseChanged),
          cls(TMirevoObjectLoadObjectCommand::Class()),
          W(AForm->New_StreamingMediaData.get()),
          CM(ACommandCast->StreamingMediaDataObject()),
          WL(AForm->New_ImageData),
          L0(ACommandCast->Level(0)) {}

    bool applies(QCheckBox* Box) const { return Editor.IsCommandToUpdate(ACommand, Box && Box->isChecked(), cls); }
    void changed(const QString& Description) { Editor.SomeParameterChanged_Check(ACommand, Description, false, true); }

    // The comment colour, heads, audio fades, preload time and visibility.
    void CommonGroups();
    // The streaming media: type, engine, playback, source and the filters.
    void StreamingMedia();
    // The image level.
    void ImageLevel();
    // The mask level shown.
    void MaskLevel();
    // The image sizes, sub-quads, borders, appearance, layout and 3D model.
    void SizesAndModel();
    // The surface-font text.
    void Text();
    // The shader, its masks and subtrack assignments, and the eye swapping.
    void ShadersAndStereo();
    // The end of the pass: preferred filters, the media batch, then reload, restart or device update.
    void Finish();

    TMirevoObjectLoadObjectCommandEditor& Editor;
    TCustomCommand* const ACommand;
    TForm_MirevoObjectLoadObjectCommandEditor* const form;
    TMirevoObjectLoadObjectCommand* const C;
    TMirevoObjectLoadObjectCommand* const edited;
    const bool isEdited;
    // The base editor's groups had changed the command before this pass.
    const bool baseChanged;
    const TCustomCommandClass& cls;
    TQMX_StreamingMediaDataObject* const W;
    TQMX_StreamingMediaDataObject* const CM;
    decltype(TForm_MirevoObjectLoadObjectCommandEditor::New_ImageData)& WL;
    TMirevoObjectLoadObject_ImageLevelData* const L0;

    bool mediaChanged = false;
    bool filtersChanged = false;
    bool reProbe = false;
    bool restart = false;
    bool loopChanged = false;
    int64_t vertexCount = -1;
    // The media data's batch is open (closed by Finish or on the way out).
    bool batchOpen = false;
};

void TMirevoObjectLoadObjectCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    const bool baseChanged = FSomeParameterChanged;
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    auto* C = dynamic_cast<TMirevoObjectLoadObjectCommand*>(ACommand);
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    TFormPass pass(*this, ACommand, form, C, baseChanged);
    pass.CommonGroups();
    // The media groups run as one batch of the command's media data; the
    // batch is closed on every way out.
    if (pass.CM) pass.CM->BeginUpdate();
    pass.batchOpen = pass.CM != nullptr;
    const auto closeBatch = qScopeGuard([&] {
        if (pass.batchOpen && pass.CM) pass.CM->EndUpdate(FSomeParameterChanged);
    });
    pass.StreamingMedia();
    pass.ImageLevel();
    pass.MaskLevel();
    pass.SizesAndModel();
    pass.Text();
    pass.ShadersAndStereo();
    pass.Finish();
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::CommonGroups() {
    // 1..6: comment colour, heads, fades, preload, visibility.
    if (applies(form->CheckBox_Selected_Comment_Color)) {
        const uint32_t colour = uint32_t(form->Frame_ZEL_ColorBox_CommentColor->SelectedColor());
        if (colour != C->CommentColor()) {
            changed(QStringLiteral("CommentColor[") + QString::number(colour) + QStringLiteral("]"));
            C->SetCommentColor(colour);
        }
    }
    if (applies(form->CheckBox_Selected_HeadsToLoadList) && C->LoadOnHeadsString() != form->New_HeadsToLoadList) {
        changed(QStringLiteral("LoadOnHeads[") + form->New_HeadsToLoadList + QStringLiteral("]"));
        C->SetLoadOnHeadsString(form->New_HeadsToLoadList);
        form->New_HeadsToLoadList = C->LoadOnHeadsString();
    }
    if (applies(form->CheckBox_Selected_Audio_FadeIn) && C->Audio_FadeInTime() != form->New_Audio_FadeInTime) {
        changed(QStringLiteral("Audio Fade-in[") + loadObjectTime(form->New_Audio_FadeInTime) + QStringLiteral("]"));
        C->SetAudio_FadeInTime(form->New_Audio_FadeInTime);
    }
    if (applies(form->CheckBox_Selected_Audio_FadeOut) && C->Audio_FadeOutTime() != form->New_Audio_FadeOutTime) {
        changed(QStringLiteral("Audio Fade-out[") + loadObjectTime(form->New_Audio_FadeOutTime) + QStringLiteral("]"));
        C->SetAudio_FadeOutTime(form->New_Audio_FadeOutTime);
    }
    if (applies(form->CheckBox_Selected_PreloadTime) && C->WantedPreloadTime() != form->New_PreloadTime) {
        changed(QStringLiteral("Preload[") + loadObjectTime(form->New_PreloadTime) + QStringLiteral("]"));
        C->SetPreloadTime(form->New_PreloadTime);
    }
    if (applies(form->CheckBox_Selected_MultiheadVisibility) &&
        C->FMultiheadVisibility != form->New_MultiheadVisibility) {
        changed(QStringLiteral("MultiheadVisibility[") +
                loadObjectMultiheadNames().value(form->New_MultiheadVisibility) + QStringLiteral("]"));
        C->FMultiheadVisibility = form->New_MultiheadVisibility;
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::StreamingMedia() {
    if (W && CM) {
        if (applies(form->CheckBox_Selected_streamingType)) {
            if (C->StreamVideo() != W->StreamVideo()) {
                changed(QStringLiteral("StreamVideo[") + loadObjectOnOff(W->StreamVideo()) + QStringLiteral("]"));
                C->SetStreamVideo(W->StreamVideo());
                mediaChanged = true;
            }
            if (C->StreamAudio() != W->StreamAudio()) {
                changed(QStringLiteral("StreamAudio[") + loadObjectOnOff(W->StreamAudio()) + QStringLiteral("]"));
                C->SetStreamAudio(W->StreamAudio());
                mediaChanged = restart = true;
            }
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Video_Engine) &&
            CM->FVideoUseMediaFoundationEngine != W->FVideoUseMediaFoundationEngine) {
            changed(QStringLiteral("Video Engine"));
            CM->FVideoUseMediaFoundationEngine = W->FVideoUseMediaFoundationEngine;
            restart = true;
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Video_3DStereo) &&
            CM->FVideo_3DStereoTechnique != W->FVideo_3DStereoTechnique) {
            changed(QStringLiteral("Video 3D-Stereo Technique"));
            CM->FVideo_3DStereoTechnique = W->FVideo_3DStereoTechnique;
            mediaChanged = true;
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Video_FrameBlending) &&
            CM->FVideo_FrameBlendingTechnique != W->FVideo_FrameBlendingTechnique) {
            changed(QStringLiteral("Video Frameblending"));
            CM->FVideo_FrameBlendingTechnique = W->FVideo_FrameBlendingTechnique;
            mediaChanged = true;
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Video_Multibuffer)) {
            const bool switched =
                CM->FVideoMultibufferEngine_UseProjectSettings != W->FVideoMultibufferEngine_UseProjectSettings ||
                CM->FVideoMultibufferEnginge_ON != W->FVideoMultibufferEnginge_ON;
            if (switched ||
                CM->FVideoMultibufferEnginge_BufferLengthTotal != W->FVideoMultibufferEnginge_BufferLengthTotal) {
                changed(QStringLiteral("Video Multibuffer"));
                CM->FVideoMultibufferEngine_UseProjectSettings = W->FVideoMultibufferEngine_UseProjectSettings;
                CM->FVideoMultibufferEnginge_ON = W->FVideoMultibufferEnginge_ON;
                CM->FVideoMultibufferEnginge_BufferLengthTotal = W->FVideoMultibufferEnginge_BufferLengthTotal;
                if (restart || loopChanged || switched) restart = true;
            }
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Clock)) {
            const bool loops = CM->FLoop_NumLoops != W->FLoop_NumLoops ||
                               CM->FStart_TriggeredByCommand != W->FStart_TriggeredByCommand;
            if (loops || CM->FUseLiveClock != W->FUseLiveClock || CM->FLoop_DurationOffset != W->FLoop_DurationOffset ||
                CM->FLoop_CrossfadeTime != W->FLoop_CrossfadeTime ||
                CM->FLiveStreamFadeInTime != W->FLiveStreamFadeInTime ||
                CM->FLiveStreamFadeOutTime != W->FLiveStreamFadeOutTime ||
                CM->FLiveStreamDelayTime != W->FLiveStreamDelayTime ||
                CM->FLiveStreamShowInZELNET != W->FLiveStreamShowInZELNET) {
                changed(QStringLiteral("streamingMEDIA-Playback[..]"));
                CM->FUseLiveClock = W->FUseLiveClock;
                CM->FLoop_NumLoops = W->FLoop_NumLoops;
                CM->FLoop_DurationOffset = W->FLoop_DurationOffset;
                CM->FLoop_CrossfadeTime = W->FLoop_CrossfadeTime;
                CM->FStart_TriggeredByCommand = W->FStart_TriggeredByCommand;
                CM->FLiveStreamFadeInTime = W->FLiveStreamFadeInTime;
                CM->FLiveStreamFadeOutTime = W->FLiveStreamFadeOutTime;
                CM->FLiveStreamDelayTime = W->FLiveStreamDelayTime;
                CM->FLiveStreamShowInZELNET = W->FLiveStreamShowInZELNET;
                if (loops) loopChanged = true;
            }
        }
        if (applies(form->CheckBox_Selected_streamingType) && CM->SourceType() != W->SourceType()) {
            changed(W->SourceType() != smstFileNameURL ? QStringLiteral("streamingMEDIA-Sourcetype[Capture]")
                                                       : QStringLiteral("streamingMEDIA-Sourcetype[File/URL]"));
            CM->SetSourceType(W->SourceType());
            mediaChanged = true;
        }

        if (W->SourceType() == smstFileNameURL) {
            // Linux file names are case-sensitive: a name that differs only
            // in letter case names another file.
            if (applies(form->CheckBox_Selected_StreamingMedia_Source_File) &&
                (CM->SourceName() != W->SourceName() || CM->SourceIndex() != W->SourceIndex())) {
                changed(QStringLiteral("SourceName, Index[") + GetFileNameOnly(W->SourceName()) + QStringLiteral(", ") +
                        QString::number(W->SourceIndex()) + QStringLiteral("]"));
                W->ResetData(false);
                CM->SetSourceName(W->SourceName());
                CM->SetSourceIndex(W->SourceIndex());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_StreamingMedia_StartOffsetTime) &&
                CM->StartOffsetTimeMS() != W->StartOffsetTimeMS()) {
                changed(QStringLiteral("StartOffsetTime[") + loadObjectTime(W->StartOffsetTime()) +
                        QStringLiteral("]"));
                CM->SetStartOffsetTimeMS(W->StartOffsetTimeMS());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_StreamingMedia_PlayfromPosition) &&
                CM->PlayFromPosMS() != W->PlayFromPosMS()) {
                changed(QStringLiteral("PlayFromPos[") + loadObjectTime(W->PlayFromPos()) + QStringLiteral("]"));
                CM->SetPlayFromPosMS(W->PlayFromPosMS());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_StreamingMedia_PlayToPosition) &&
                CM->PlayToPosMS() != W->PlayToPosMS()) {
                changed(QStringLiteral("PlayToPos[") + loadObjectTime(W->PlayToPos()) + QStringLiteral("]"));
                CM->SetPlayToPosMS(W->PlayToPosMS());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_StreamingMedia_PlaybackRate) &&
                CM->PlaybackRate() != W->PlaybackRate()) {
                changed(QStringLiteral("PlaybackRate[") + loadObjectFloatText(float(W->PlaybackRate()), true, 7) +
                        QStringLiteral("]"));
                CM->SetPlaybackRate(W->PlaybackRate());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_StreamingMedia_AudioMasterVolume) &&
                CM->AudioMasterVolumeFactor() != W->AudioMasterVolumeFactor()) {
                changed(QStringLiteral("AudioMasterVolumeFactor[") +
                        loadObjectFloatText(float(W->AudioMasterVolumeFactor()), true, 7) + QStringLiteral("]"));
                CM->SetAudioMasterVolumeFactor(W->AudioMasterVolumeFactor());
                mediaChanged = true;
            }
            if (applies(form->CheckBox_Selected_WaveplayerAssignment)) {
                bool differs = false;
                for (int i = 0; i < 4; ++i)
                    differs |= CM->GetAudioMasterVolumeForWavePlayerNr(i) != W->GetAudioMasterVolumeForWavePlayerNr(i);
                if (differs) {
                    changed(QStringLiteral("AudioMasterVolumeForWavePlayerNr[ABCD]"));
                    for (int i = 0; i < 4; ++i)
                        CM->SetAudioMasterVolumeForWavePlayerNr(i, W->GetAudioMasterVolumeForWavePlayerNr(i));
                }
            }
            if (applies(form->CheckBox_Selected_AudioChannelMixer)) {
                const TQMX_MixerFactorMatrix wm = W->AudioChannelMixer_Factors();
                const TQMX_MixerFactorMatrix cm = CM->AudioChannelMixer_Factors();
                if (std::memcmp(wm.Factor, cm.Factor, sizeof(wm.Factor)) != 0) {
                    changed(QStringLiteral("AudioChannelMixer_Factors[..]"));
                    for (int in = 0; in < TQMX_MixerFactorMatrix::cChannels; ++in)
                        for (int out = 0; out < TQMX_MixerFactorMatrix::cChannels; ++out)
                            CM->SetAudioChannelMixer_Factor(in, out, W->GetAudioChannelMixer_Factor(in, out));
                    mediaChanged = true;
                }
            }
            if (applies(form->CheckBox_Selected_VideoStreamID) && CM->VideoSourceIndex() != W->VideoSourceIndex()) {
                changed(QStringLiteral("VideoSourceIndex[") + QString::number(W->VideoSourceIndex()) +
                        QStringLiteral("]"));
                CM->SetVideoSourceIndex(W->VideoSourceIndex());
                mediaChanged = reProbe = true;
            }
            if (applies(form->CheckBox_Selected_AudioStreamID) && CM->AudioSourceIndex() != W->AudioSourceIndex()) {
                changed(QStringLiteral("AudioSourceIndex[") + QString::number(W->AudioSourceIndex()) +
                        QStringLiteral("]"));
                CM->SetAudioSourceIndex(W->AudioSourceIndex());
            }
            TQMX_MediaInformator* wi = W->MediaInformator();
            TQMX_MediaInformator* ci = CM->MediaInformator();
            if (wi && ci && form->Frame_QMX_DSFilterConfiguration_FileSource &&
                applies(form->Frame_QMX_DSFilterConfiguration_FileSource
                            ->CheckBox_Selected_StreamingMediaFile_FiltersSource)) {
                const bool differs =
                    wi->NeedsUpdateData() || !ci->Preferred_Source()->SameDataAs(wi->Preferred_Source()) ||
                    !ci->Preferred_Splitter()->SameDataAs(wi->Preferred_Splitter()) ||
                    !ci->Preferred_Codec_Video()->SameDataAs(wi->Preferred_Codec_Video()) ||
                    !ci->Preferred_Codec_Audio()->SameDataAs(wi->Preferred_Codec_Audio()) ||
                    !ci->Preferred_Additional_VideoFilter()->SameDataAs(wi->Preferred_Additional_VideoFilter());
                if (differs) {
                    changed(QStringLiteral("PreferredCodec[..]"));
                    mediaChanged = filtersChanged = true;
                }
            }
        } else if (W->SourceType() == smstCaptureDevice) {
            if (W->FVideoUseMediaFoundationEngine) {
                const TMediaFoundationDevicesPropertiesStored* ws = W->MediaFoundation_VideoCaptureSettings();
                TMediaFoundationDevicesPropertiesStored* cs = CM->MediaFoundation_VideoCaptureSettings();
                if (CM->SourceName() != W->SourceName() || cs->uiDeviceIndex != ws->uiDeviceIndex ||
                    cs->sSymbolicLink != ws->sSymbolicLink) {
                    changed(QStringLiteral("SourceName, Index[") + W->SourceName() + QStringLiteral(", ") +
                            QString::number(ws->uiDeviceIndex) + QStringLiteral("]"));
                    W->ResetData(false);
                    CM->SetSourceName(W->SourceName());
                    *cs = *W->MediaFoundation_VideoCaptureSettings();
                    mediaChanged = true;
                }
            } else {
                TQMX_MediaInformator* wi = W->MediaInformator();
                TQMX_MediaInformator* ci = CM->MediaInformator();
                if (wi && ci && applies(form->CheckBox_Selected_UseRefClock) &&
                    ci->UseRefClock() != wi->UseRefClock()) {
                    changed(QStringLiteral("streamingMEDIA-UseRefColock[") + loadObjectOnOff(wi->UseRefClock()) +
                            QStringLiteral("]"));
                    ci->SetUseRefClock(wi->UseRefClock());
                    mediaChanged = true;
                }
                struct TCaptureRow {
                    TFrame_QMX_DSFilterConfiguration* Frame;
                    TQMX_DShowFilterConfiguration* (TQMX_StreamingMediaDataObject::*Config)();
                    const char* Description;
                };
                const TCaptureRow rows[] = {
                    {form->Frame_QMX_DSFilterConfiguration_CaptureDevice,
                     &TQMX_StreamingMediaDataObject::CaptureDeviceConfig, "CaptureDeviceConfig[..]"},
                    {form->Frame_QMX_DSFilterConfiguration_Crossbar, &TQMX_StreamingMediaDataObject::CrossbarConfig,
                     "CrossbarConfig[..]"},
                    {form->Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter,
                     &TQMX_StreamingMediaDataObject::AdditionalVideoFilterConfig, "AdditionalVideoCodec[..]"},
                };
                for (const TCaptureRow& row : rows) {
                    TQMX_DShowFilterConfiguration* wc = (W->*row.Config)();
                    TQMX_DShowFilterConfiguration* cc = (CM->*row.Config)();
                    if (!row.Frame || !wc || !cc || !applies(row.Frame->CheckBox_Selected_Configuration)) continue;
                    if (cc->SameDataAs(wc)) continue;
                    changed(QString::fromLatin1(row.Description));
                    if (row.Config == &TQMX_StreamingMediaDataObject::CaptureDeviceConfig) {
                        CM->SetSourceType(smstCaptureDevice);
                        CM->SetSourceName(wc->FFilterName);
                        CM->SetSourceIndex(wc->FFilterIndex);
                    }
                    cc->CopyDataFrom(wc);
                    mediaChanged = filtersChanged = restart = true;
                }
            }
        }
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::ImageLevel() {
    // 30..48: the image level.
    if (L0) {
        const int editedAddress = edited ? edited->Address() : C->Address();
        const int spinAddress = form->SpinEdit_ImageTex_FromAnotherObject_Address->value();
        const int level = WL[0].TextureFromAnotherObject_TextureLevel;
        if (applies(form->CheckBox_Selected_ImageTex_FromAnotherObject_Absolute) &&
            form->CheckBox_Selected_ImageTex_FromAnotherObject_Absolute->isChecked()) {
            const int target = editedAddress + spinAddress;
            if (L0->TextureFromAnotherObject_Address + C->Address() != target ||
                L0->TextureFromAnotherObject_TextureLevel != level) {
                const int relative = target - C->Address();
                changed(QStringLiteral("Image.Texture from another Object: Address-Abs[") + QString::number(relative) +
                        QStringLiteral("][") + QString::number(level) + QStringLiteral("]"));
                L0->TextureFromAnotherObject_Address = relative;
                L0->TextureFromAnotherObject_TextureLevel = level;
            }
        } else if (applies(form->CheckBox_Selected_ImageTex_FromAnotherObject_Relative) &&
                   (L0->TextureFromAnotherObject_Address != spinAddress ||
                    L0->TextureFromAnotherObject_TextureLevel != level)) {
            changed(QStringLiteral("Image.Texture from another Object: Address-Rel[") + QString::number(spinAddress) +
                    QStringLiteral("][") + QString::number(level) + QStringLiteral("]"));
            L0->TextureFromAnotherObject_Address = spinAddress;
            L0->TextureFromAnotherObject_TextureLevel = level;
        }
        if (applies(form->CheckBox_Selected_ImageScaling) &&
            C->FImageTouchFromOutside != form->CheckBox_mirevo_ScaleNewObjects_BIG->isChecked()) {
            const bool outside = form->CheckBox_mirevo_ScaleNewObjects_BIG->isChecked();
            changed(QStringLiteral("TouchFromOutside[") + loadObjectOnOff(outside) + QStringLiteral("]"));
            C->FImageTouchFromOutside = outside;
        }
        if (applies(form->CheckBox_Selected_ImageWorldAspectRatio)) {
            float ratio = C->ImageWorldAspectRatio();
            if (loadObjectReadFloat(form->MouseUpDownEdit_ImageWorldAspectRatio->text(), ratio) &&
                !loadObjectSameFloat(ratio, C->ImageWorldAspectRatio())) {
                changed(QStringLiteral("ImageWorldAspectRatio[") + loadObjectFloatText(ratio, true, 7) +
                        QStringLiteral("]"));
                C->SetImageWorldAspectRatio(ratio);
            }
        }
        if (applies(form->CheckBox_Selected_ImageAspectRatio)) {
            const int type = form->RadioGroup_ImageAspectRatio_Items->checkedId();
            if (type >= 0 && type != L0->ImageAspectRatioType) {
                changed(QStringLiteral("ImageAspectRatioType[") + QString::number(type) + QStringLiteral("]"));
                L0->ImageAspectRatioType = type;
            }
            float ratio = L0->ImageAspectRatio;
            if (loadObjectReadFloat(form->MouseUpDownEdit_UserImageAspectRatio->text(), ratio) &&
                !loadObjectSameFloat(ratio, L0->ImageAspectRatio)) {
                changed(QStringLiteral("ImageAspectRatio[") + loadObjectFloatText(ratio, true, 7) +
                        QStringLiteral("]"));
                L0->ImageAspectRatio = ratio;
            }
        }
        if (applies(form->CheckBox_Selected_ImageAlphaChannel)) {
            const int method = form->ComboBox_ImageAlphaCalcMethod->currentIndex();
            if (method >= 0 && method < AlphaCalcMethodCount && method != C->GetImageAlphaCalcMethod(0)) {
                changed(QStringLiteral("ImageAlphaCalcMethod[") + QString::number(method) + QStringLiteral("]"));
                C->SetImageAlphaCalcMethod(0, method);
            }
            const bool zero = form->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero->isChecked();
            if (zero != L0->ImageInfos.ImageAlphaZeroIfNeighborPixelZero) {
                changed(QStringLiteral("ImageAlphaZeroIfNeighborPixelZero[") + loadObjectOnOff(zero) +
                        QStringLiteral("]"));
                L0->ImageInfos.ImageAlphaZeroIfNeighborPixelZero = zero;
            }
        }
        if (applies(form->CheckBox_Selected_ImageCompressed) &&
            L0->UseTextureCompression != WL[0].UseTextureCompression) {
            changed(QStringLiteral("ImageUseCompression[") + loadObjectOnOff(WL[0].UseTextureCompression) +
                    QStringLiteral("]"));
            L0->UseTextureCompression = WL[0].UseTextureCompression;
        }
        if (WL[0].RenderTarget && applies(form->CheckBox_Selected_RendertargetSizeSettings)) {
            // A size text that is no integer keeps the size (and never ends
            // the pass).
            int sizeX = WL[0].ImageTextureSizeX;
            int sizeY = WL[0].ImageTextureSizeY;
            if (!form->MouseUpDownEdit_ImageRendertarget_ManualSize_X->hasFocus() && WL[0].ImageTextureSizeX >= 0)
                loadObjectReadInt(form->MouseUpDownEdit_ImageRendertarget_ManualSize_X->text(), sizeX);
            if (!form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->hasFocus())
                loadObjectReadInt(form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->text(), sizeY);
            if (WL[0].RenderTarget_DefaultSize != L0->RenderTarget_DefaultSize ||
                WL[0].RenderTarget_BackbufferSize != L0->RenderTarget_BackbufferSize ||
                sizeX != L0->ImageTextureSizeX || sizeY != L0->ImageTextureSizeY) {
                changed(QStringLiteral("Rendertarget[0].Size[..]"));
                vertexCount = C->CalcNumVertexes();
                L0->RenderTarget_DefaultSize = WL[0].RenderTarget_DefaultSize;
                L0->RenderTarget_BackbufferSize = WL[0].RenderTarget_BackbufferSize;
                WL[0].ImageTextureSizeX = sizeX;
                WL[0].ImageTextureSizeY = sizeY;
                L0->ImageTextureSizeX = sizeX;
                L0->ImageTextureSizeY = sizeY;
            }
        }
        if (applies(form->CheckBox_Selected_ImageTextures) &&
            (WL[0].ImageTextureSize_Index != L0->ImageTextureSize_Index ||
             WL[0].ImageTextureSizeX != L0->ImageTextureSizeX || WL[0].ImageTextureSizeY != L0->ImageTextureSizeY)) {
            changed(QStringLiteral("ImageTextureSize[") + QString::number(WL[0].ImageTextureSize_Index) +
                    QStringLiteral("]"));
            vertexCount = C->CalcNumVertexes();
            C->SetImageTextureSize_Index(0, WL[0].ImageTextureSize_Index);
            L0->ImageTextureSizeX = WL[0].ImageTextureSizeX;
            L0->ImageTextureSizeY = WL[0].ImageTextureSizeY;
        }
        if (applies(form->CheckBox_Selected_ImageMipmapCount) &&
            L0->ImageMipmapCount != form->SpinEdit_ImageMipmapCount->value()) {
            changed(QStringLiteral("ImageMipmapCount[") + QString::number(form->SpinEdit_ImageMipmapCount->value()) +
                    QStringLiteral("]"));
            L0->ImageMipmapCount = form->SpinEdit_ImageMipmapCount->value();
        }
        struct TFormatRow {
            QCheckBox* Box;
            int TMirevoObjectLoadObject_ImageLevelData::*Field;
            const char* Name;
        };
        const TFormatRow formatRows[] = {
            {form->CheckBox_Selected_Image_Rendertarget,
             &TMirevoObjectLoadObject_ImageLevelData::RenderTarget_TextureFormat, "Format"},
            {form->CheckBox_Selected_Image_Rendertarget_MotionBlur,
             &TMirevoObjectLoadObject_ImageLevelData::RenderTarget_MotionBlurTextureFormat, "MotionBlurFormat"},
            {form->CheckBox_Selected_Image_Rendertarget_Depth_Buffer,
             &TMirevoObjectLoadObject_ImageLevelData::RenderTarget_DepthBufferFormat, "DepthbufferFormat"},
        };
        for (int stage : {0, form->MaskStage}) {
            TMirevoObjectLoadObject_ImageLevelData* target = C->Level(stage);
            if (!target) continue;
            for (const TFormatRow& row : formatRows) {
                QCheckBox* box = row.Box;
                if (stage != 0) {
                    // The mask rows have boxes of their own.
                    if (row.Box == form->CheckBox_Selected_Image_Rendertarget)
                        box = form->CheckBox_Selected_Mask_Rendertarget;
                    else
                        continue;
                }
                if (!applies(box) || target->*row.Field == WL[size_t(stage)].*row.Field) continue;
                changed(QStringLiteral("Rendertarget[") + QString::number(stage) + QStringLiteral("].") +
                        QString::fromLatin1(row.Name) + QStringLiteral("[") +
                        QString::number(WL[size_t(stage)].*row.Field) + QStringLiteral("]"));
                target->*row.Field = WL[size_t(stage)].*row.Field;
            }
        }
        if (applies(form->CheckBox_Selected_Image_NameDescription) &&
            !loadObjectSameText(C->GetTex_Description(0), WL[0].Description)) {
            changed(QStringLiteral("Image-Description[") + GetFileNameOnly(WL[0].Description) + QStringLiteral("]"));
            C->SetTex_Description(0, WL[0].Description);
        }
        if (applies(form->CheckBox_Selected_ImageFile) &&
            !loadObjectSameText(C->GetImageFile(0), WL[0].ImageInfos.RGBFileName)) {
            changed(QStringLiteral("Image-Source[") + GetFileNameOnly(WL[0].ImageInfos.RGBFileName) +
                    QStringLiteral("]"));
            C->SetImageFile(0, WL[0].ImageInfos.RGBFileName);
            WL[0].ImageInfos.RGBFileName = C->GetImageFile(0);
        }
        if (applies(form->CheckBox_Selected_Image_TextureType) &&
            (L0->VideoPlayback != WL[0].VideoPlayback || L0->ImageDirect != WL[0].ImageDirect ||
             L0->RenderTarget != WL[0].RenderTarget ||
             L0->RenderTarget_AntialiasingType != WL[0].RenderTarget_AntialiasingType)) {
            changed(QStringLiteral("Image-Type[Image-(direct/enhanced), Video or Rendertarget]"));
            if (WL[0].VideoPlayback || WL[0].RenderTarget) {
                WL[0].Image = nullptr;
                WL[0].ImageInfos.RGBFileName.clear();
                C->SetImageFile(0, QString());
            }
            vertexCount = C->CalcNumVertexes();
            C->SetImageDirect(0, WL[0].ImageDirect);
            C->SetVideoPlayback(0, WL[0].VideoPlayback);
            L0->RenderTarget = WL[0].RenderTarget;
            L0->RenderTarget_AntialiasingType = WL[0].RenderTarget_AntialiasingType;
            WL[0].ImageDirect = L0->ImageDirect;
            WL[0].VideoPlayback = L0->VideoPlayback;
            WL[0].RenderTarget = L0->RenderTarget;
            WL[0].RenderTarget_AntialiasingType = L0->RenderTarget_AntialiasingType;
            WL[0].ImageInfos.RGBFileName = C->GetImageFile(0);
        }
        if (applies(form->CheckBox_Selected_ImageAlphaSourcefile)) {
            if (!loadObjectSameText(C->GetImageAlphaFile(0), WL[0].ImageInfos.AlphaFileName)) {
                changed(QStringLiteral("Image-Alpha[") + GetFileNameOnly(WL[0].ImageInfos.AlphaFileName) +
                        QStringLiteral("]"));
                C->SetImageAlphaFile(0, WL[0].ImageInfos.AlphaFileName);
            }
            const bool modulate = form->CheckBox_ImageAlphafileModulateWithRGB->isChecked();
            if (modulate != L0->ImageInfos.ModulateAlphaImageWithRGB) {
                changed(QStringLiteral("Image-ModulateAlphaImageWithRGB[") + loadObjectOnOff(modulate) +
                        QStringLiteral("]"));
                L0->ImageInfos.ModulateAlphaImageWithRGB = modulate;
            }
        }
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::MaskLevel() {
    // 49..57: the mask level shown (its file comparisons are exact).
    const int s = form->MaskStage;
    if (TMirevoObjectLoadObject_ImageLevelData* LS = (s == 1 || s == 2) ? C->Level(s) : nullptr) {
        const auto& ws = WL[size_t(s)];
        const QString mask = QStringLiteral("Mask[") + QString::number(s) + QStringLiteral("]");
        {
            // 49: as row 30, for the mask level.
            const int editedAddress = edited ? edited->Address() : C->Address();
            const int spinAddress = form->SpinEdit_MaskTex_FromAnotherObject_Address->value();
            const int level = ws.TextureFromAnotherObject_TextureLevel;
            if (applies(form->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute) &&
                form->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->isChecked()) {
                const int target = editedAddress + spinAddress;
                if (LS->TextureFromAnotherObject_Address + C->Address() != target ||
                    LS->TextureFromAnotherObject_TextureLevel != level) {
                    const int relative = target - C->Address();
                    changed(mask + QStringLiteral(".Texture from another Object: Address-Abs[") +
                            QString::number(relative) + QStringLiteral("][") + QString::number(level) +
                            QStringLiteral("]"));
                    LS->TextureFromAnotherObject_Address = relative;
                    LS->TextureFromAnotherObject_TextureLevel = level;
                }
            } else if (applies(form->CheckBox_Selected_MaskTex_FromAnotherObject_Relative) &&
                       (LS->TextureFromAnotherObject_Address != spinAddress ||
                        LS->TextureFromAnotherObject_TextureLevel != level)) {
                changed(mask + QStringLiteral(".Texture from another Object: Address-Rel[") +
                        QString::number(spinAddress) + QStringLiteral("][") + QString::number(level) +
                        QStringLiteral("]"));
                LS->TextureFromAnotherObject_Address = spinAddress;
                LS->TextureFromAnotherObject_TextureLevel = level;
            }
        }
        if (applies(form->CheckBox_Selected_MaskTexture) &&
            (LS->ImageTextureSize_Index != ws.ImageTextureSize_Index || LS->ImageTextureSizeX != ws.ImageTextureSizeX ||
             LS->ImageTextureSizeY != ws.ImageTextureSizeY)) {
            changed(mask + QStringLiteral(".Size[..]"));
            LS->ImageTextureSize_Index = ws.ImageTextureSize_Index;
            LS->ImageTextureSizeX = ws.ImageTextureSizeX;
            LS->ImageTextureSizeY = ws.ImageTextureSizeY;
        }
        if (applies(form->CheckBox_Selected_MaskMipmapCount) && LS->ImageMipmapCount != ws.ImageMipmapCount) {
            changed(mask + QStringLiteral(".Mipmaps[") + QString::number(ws.ImageMipmapCount) + QStringLiteral("]"));
            LS->ImageMipmapCount = ws.ImageMipmapCount;
        }
        if (applies(form->CheckBox_Selected_MaskAspectRatio)) {
            if (LS->ImageAspectRatioType != ws.ImageAspectRatioType) {
                changed(mask + QStringLiteral(".AspectratioType[..]"));
                LS->ImageAspectRatioType = ws.ImageAspectRatioType;
            }
            if (LS->ImageAspectRatio != ws.ImageAspectRatio) {
                changed(mask + QStringLiteral(".Aspectratio[..]"));
                LS->ImageAspectRatio = ws.ImageAspectRatio;
            }
        }
        if (applies(form->CheckBox_Selected_MaskAlphaChannel)) {
            if (LS->ImageInfos.ImageAlphaCalcMethod != ws.ImageInfos.ImageAlphaCalcMethod) {
                changed(mask + QStringLiteral(".AlphaCalcMethod[..]"));
                LS->ImageInfos.ImageAlphaCalcMethod = ws.ImageInfos.ImageAlphaCalcMethod;
            }
            if (LS->ImageInfos.ImageAlphaZeroIfNeighborPixelZero != ws.ImageInfos.ImageAlphaZeroIfNeighborPixelZero) {
                changed(mask + QStringLiteral(".AlphaZeroIfNeighborPixelZero[..]"));
                LS->ImageInfos.ImageAlphaZeroIfNeighborPixelZero = ws.ImageInfos.ImageAlphaZeroIfNeighborPixelZero;
            }
        }
        if (applies(form->CheckBox_Selected_MaskCompressed) && LS->UseTextureCompression != ws.UseTextureCompression) {
            changed(mask + QStringLiteral(".UseCompression[") + loadObjectOnOff(ws.UseTextureCompression) +
                    QStringLiteral("]"));
            LS->UseTextureCompression = ws.UseTextureCompression;
        }
        if (applies(form->CheckBox_Selected_Mask_NameDescription) &&
            !loadObjectSameText(C->GetTex_Description(s), ws.Description)) {
            changed(QStringLiteral("Mask[") + QString::number(s) + QStringLiteral("-Description[") +
                    GetFileNameOnly(ws.Description) + QStringLiteral("]"));
            C->SetTex_Description(s, ws.Description);
        }
        if (applies(form->CheckBox_Selected_MaskFile) &&
            (C->GetImageFile(s) != ws.ImageInfos.RGBFileName || LS->ImageDirect != ws.ImageDirect ||
             LS->VideoPlayback != ws.VideoPlayback || LS->RenderTarget != ws.RenderTarget ||
             LS->RenderTarget_AntialiasingType != ws.RenderTarget_AntialiasingType ||
             C->GetMaskRenderTargetHasImageTexSize(s) != form->New_MaskRenderTargetHasImageTexSize[size_t(s)])) {
            changed(mask + QStringLiteral(".Source[") + GetFileNameOnly(ws.ImageInfos.RGBFileName) +
                    QStringLiteral("]"));
            if (ws.VideoPlayback || ws.RenderTarget) {
                WL[size_t(s)].Image = nullptr;
                WL[size_t(s)].ImageInfos.RGBFileName.clear();
            }
            C->SetImageFile(s, WL[size_t(s)].ImageInfos.RGBFileName);
            C->SetImageDirect(s, ws.ImageDirect);
            C->SetVideoPlayback(s, ws.VideoPlayback);
            LS->RenderTarget = ws.RenderTarget;
            LS->RenderTarget_AntialiasingType = ws.RenderTarget_AntialiasingType;
            C->SetMaskRenderTargetHasImageTexSize(s, form->New_MaskRenderTargetHasImageTexSize[size_t(s)]);
        }
        if (applies(form->CheckBox_Selected_MaskAlphaSourcefile)) {
            if (C->GetImageAlphaFile(s) != ws.ImageInfos.AlphaFileName) {
                changed(mask + QStringLiteral(".Alphafile[") + GetFileNameOnly(ws.ImageInfos.AlphaFileName) +
                        QStringLiteral("]"));
                C->SetImageAlphaFile(s, ws.ImageInfos.AlphaFileName);
            }
            if (LS->ImageInfos.ModulateAlphaImageWithRGB != ws.ImageInfos.ModulateAlphaImageWithRGB) {
                changed(mask + QStringLiteral(".ModulateAlphaImageWithRGB[..]"));
                LS->ImageInfos.ModulateAlphaImageWithRGB = ws.ImageInfos.ModulateAlphaImageWithRGB;
            }
        }
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::SizesAndModel() {
    // 58..80.
    if (L0 && applies(form->CheckBox_Selected_MaximageSize)) {
        // A text that is no integer keeps the value and never ends the pass.
        const bool video = WL[0].VideoPlayback;
        struct TSizeRow {
            TMouseUpDownEdit* Edit;
            int32_t* Target;
            const char* Name;
        };
        const TSizeRow rows[] = {
            {form->MouseUpDownEdit_MaxImageWidth, video ? &L0->ImageTextureSizeX : &C->FMaxImageWidth,
             video ? "VideoTexture.Width[" : "MaxImageWidth["},
            {form->MouseUpDownEdit_MaxImageHeight, video ? &L0->ImageTextureSizeY : &C->FMaxImageHeight,
             video ? "VideoTexture.Height[" : "MaxImageHeight["},
        };
        for (const TSizeRow& row : rows) {
            int value = *row.Target;
            if (row.Edit->hasFocus() || !loadObjectReadInt(row.Edit->text(), value) || value == *row.Target) continue;
            changed(QString::fromLatin1(row.Name) + row.Edit->text() + QStringLiteral("]"));
            *row.Target = value;
        }
    }
    if (applies(form->CheckBox_Selected_ImageNumberOfSubQuaders)) {
        if (C->NumSubQuadratsPerTextureX() != form->SpinEdit_QuadersPerTexturefieldX->value()) {
            changed(QStringLiteral("SubQuadersPerTextureX[") +
                    QString::number(form->SpinEdit_QuadersPerTexturefieldX->value()) + QStringLiteral("]"));
            C->SetNumSubQuadratsPerTextureX(form->SpinEdit_QuadersPerTexturefieldX->value());
        }
        if (C->NumSubQuadratsPerTextureY() != form->SpinEdit_QuadersPerTexturefieldY->value()) {
            changed(QStringLiteral("SubQuadersPerTextureY[") +
                    QString::number(form->SpinEdit_QuadersPerTexturefieldY->value()) + QStringLiteral("]"));
            C->SetNumSubQuadratsPerTextureY(form->SpinEdit_QuadersPerTexturefieldY->value());
        }
    }
    if (L0 && applies(form->CheckBox_Selected_ImageBorders)) {
        if (L0->ImageBordered != form->CheckBox_ImageBordered->isChecked()) {
            changed(QStringLiteral("ImageBordered"));
            L0->ImageBordered = form->CheckBox_ImageBordered->isChecked();
        }
        if (L0->ImageInfos.MirrorBordersRGB != form->CheckBox_ImageMirrorBorderRGB->isChecked()) {
            changed(QStringLiteral("ImageMirrorBordersRGB"));
            L0->ImageInfos.MirrorBordersRGB = form->CheckBox_ImageMirrorBorderRGB->isChecked();
        }
        if (L0->ImageInfos.MirrorBordersAlpha != form->CheckBox_ImageMirrorBorderAlpha->isChecked()) {
            changed(QStringLiteral("ImageMirrorBordersAlpha"));
            L0->ImageInfos.MirrorBordersAlpha = form->CheckBox_ImageMirrorBorderAlpha->isChecked();
        }
    }
    if (form->ComboBox_BasicForm->currentIndex() >= 0 && applies(form->CheckBox_Selected_Appearance)) {
        const int imageForm = form->ComboBox_BasicForm->currentData().toInt();
        if (imageForm != C->ImageForm()) {
            changed(QStringLiteral("Form[") + QString::number(imageForm) + QStringLiteral("]"));
            C->SetImageForm(imageForm);
        }
    }
    if (applies(form->CheckBox_Selected_ZImage) && C->ZImageFile() != form->New_ZImageFileName) {
        changed(QStringLiteral("Z-Image[") + GetFileNameOnly(form->New_ZImageFileName) + QStringLiteral("]"));
        C->SetZImageFile(form->New_ZImageFileName);
    }
    if (applies(form->CheckBox_Selected_LayoutType) && C->FLayoutType != form->New_LayoutType) {
        changed(QStringLiteral("Type[") + QString::number(form->New_LayoutType) + QStringLiteral("]"));
        C->FLayoutType = form->New_LayoutType;
    }
    if (applies(form->CheckBox_Selected_3DModel_Blend_Count) &&
        C->ThreeDeeModelFile_Blend_Count() != form->SpinEdit_3DModel_Blend_Count->value()) {
        changed(QStringLiteral("3D-Model.BlendCount[") + QString::number(form->SpinEdit_3DModel_Blend_Count->value()) +
                QStringLiteral("]"));
        C->SetThreeDeeModelFile_Blend_Count(form->SpinEdit_3DModel_Blend_Count->value());
    }
    if (C->ThreeDeeModelFile_Blend_Count() > 0 && applies(form->CheckBox_Selected_3DModel_Blend_0) &&
        C->GetThreeDeeModelFile_Blend(0) != form->Edit_3DModel_Blend_0->text()) {
        changed(QStringLiteral("3D-Model.Blend[0].Source[") + GetFileNameOnly(form->Edit_3DModel_Blend_0->text()) +
                QStringLiteral("]"));
        C->SetThreeDeeModelFile_Blend(0, form->Edit_3DModel_Blend_0->text());
    }
    if (applies(form->CheckBox_Selected_3DModel_File) && C->ThreeDeeModelFile() != form->New_ThreeDeeModelFile) {
        changed(QStringLiteral("3D-Model.Source[") + GetFileNameOnly(form->New_ThreeDeeModelFile) +
                QStringLiteral("]"));
        C->SetThreeDeeModelFile(form->New_ThreeDeeModelFile);
    }
    if (applies(form->CheckBox_Selected_ThreedeeModel_Normals) &&
        (C->FMesh_PostProcessing_Enable_Tangents_BiTangents !=
             form->New_Mesh_PostProcessing_Enable_Tangents_BiTangents ||
         C->FMesh_PostProcessing_Compute != form->New_Mesh_PostProcessing_Compute ||
         C->FMesh_PostProcessing_Optimize != form->New_Mesh_PostProcessing_Optimize ||
         C->FMesh_PostProcessing_PartialEdgeThreshold != form->New_Mesh_PostProcessing_PartialEdgeThreshold ||
         C->FMesh_PostProcessing_SingularPointThreshold != form->New_Mesh_PostProcessing_SingularPointThreshold ||
         C->FMesh_PostProcessing_NormalEdgeThreshold != form->New_Mesh_PostProcessing_NormalEdgeThreshold ||
         C->FMesh_PostProcessing_LengthFactor != form->New_Mesh_PostProcessing_LengthFactor ||
         C->FMesh_PostProcessing_AdjacencyEpsilon != form->New_Mesh_PostProcessing_AdjacencyEpsilon)) {
        changed(QStringLiteral("3D-Mesh.Processing[..]"));
        C->FMesh_PostProcessing_Enable_Tangents_BiTangents = form->New_Mesh_PostProcessing_Enable_Tangents_BiTangents;
        C->FMesh_PostProcessing_Compute = form->New_Mesh_PostProcessing_Compute;
        C->FMesh_PostProcessing_Optimize = form->New_Mesh_PostProcessing_Optimize;
        C->FMesh_PostProcessing_PartialEdgeThreshold = form->New_Mesh_PostProcessing_PartialEdgeThreshold;
        C->FMesh_PostProcessing_SingularPointThreshold = form->New_Mesh_PostProcessing_SingularPointThreshold;
        C->FMesh_PostProcessing_NormalEdgeThreshold = form->New_Mesh_PostProcessing_NormalEdgeThreshold;
        C->FMesh_PostProcessing_LengthFactor = form->New_Mesh_PostProcessing_LengthFactor;
        C->FMesh_PostProcessing_AdjacencyEpsilon = form->New_Mesh_PostProcessing_AdjacencyEpsilon;
    }
    if (applies(form->CheckBox_Selected_ThreedeeModel_Options) &&
        (C->FThreeDeeModelLoadOwnTextures != form->New_ThreeDeeModelLoadOwnTextures ||
         C->FThreeDeeModelAutoScale != form->New_ThreeDeeModelAutoScale ||
         C->FThreeDeeModelTexCalcOp != form->New_ThreeDeeModelTexCalcOp ||
         C->FThreeDeeModelAutoCorrectTexCoords != form->New_ThreeDeeModelAutoCorrectTexCoords)) {
        changed(QStringLiteral("3D-Model.Scale/TexCalc[..]"));
        C->FThreeDeeModelLoadOwnTextures = form->New_ThreeDeeModelLoadOwnTextures;
        C->FThreeDeeModelAutoScale = form->New_ThreeDeeModelAutoScale;
        C->FThreeDeeModelTexCalcOp = form->New_ThreeDeeModelTexCalcOp;
        C->FThreeDeeModelAutoCorrectTexCoords = form->New_ThreeDeeModelAutoCorrectTexCoords;
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::Text() {
    if (applies(form->CheckBox_Selected_Text_Font) &&
        (C->FSurfaceFontType != form->New_SurfaceFontType || C->FSurfaceFontName != form->New_SurfaceFontName ||
         C->FSurfaceFontHeight != form->New_SurfaceFontHeight || C->FSurfaceFontPitch != form->New_SurfaceFontPitch ||
         C->FSurfaceFontStyle != form->New_SurfaceFontStyle)) {
        changed(QStringLiteral("Font.Name/Type/Size/Style[..]"));
        C->FSurfaceFontType = form->New_SurfaceFontType;
        C->FSurfaceFontName = form->New_SurfaceFontName;
        C->FSurfaceFontHeight = form->New_SurfaceFontHeight;
        C->FSurfaceFontPitch = form->New_SurfaceFontPitch;
        C->FSurfaceFontStyle = form->New_SurfaceFontStyle;
    }
    if (applies(form->CheckBox_Selected_Text_Type) &&
        (C->FSurfaceFontScalingType != form->New_SurfaceFontScalingType ||
         C->FSurfaceFontTextAlignment_X != form->New_SurfaceFontTextAlignment_X ||
         C->FSurfaceFontTextAlignment_Y != form->New_SurfaceFontTextAlignment_Y ||
         C->FSurfaceFont_MaxLineWidth != form->New_SurfaceFont_MaxLineWidth ||
         C->FSurfaceFont_LineSpacing != form->New_SurfaceFont_LineSpacing ||
         C->FSurfaceFont_CharacterSpacing != form->New_SurfaceFont_CharacterSpacing ||
         C->FSurfaceFont_BlankSpacing != form->New_SurfaceFont_BlankSpacing ||
         C->FSurfaceFont3DDepth != form->New_SurfaceFont3DDepth ||
         C->FSurfaceFontDeviation != form->New_SurfaceFontDeviation ||
         C->FSurfaceFontCharactersOnly != form->New_SurfaceFontCharactersOnly)) {
        changed(QStringLiteral("Font.Settings[..]"));
        C->FSurfaceFontScalingType = form->New_SurfaceFontScalingType;
        C->FSurfaceFontTextAlignment_X = form->New_SurfaceFontTextAlignment_X;
        C->FSurfaceFontTextAlignment_Y = form->New_SurfaceFontTextAlignment_Y;
        C->FSurfaceFont_MaxLineWidth = form->New_SurfaceFont_MaxLineWidth;
        C->FSurfaceFont_LineSpacing = form->New_SurfaceFont_LineSpacing;
        C->FSurfaceFont_CharacterSpacing = form->New_SurfaceFont_CharacterSpacing;
        C->FSurfaceFont_BlankSpacing = form->New_SurfaceFont_BlankSpacing;
        C->FSurfaceFont3DDepth = form->New_SurfaceFont3DDepth;
        C->FSurfaceFontDeviation = form->New_SurfaceFontDeviation;
        C->FSurfaceFontCharactersOnly = form->New_SurfaceFontCharactersOnly;
    }
    if (applies(form->CheckBox_Selected_Text_Content) && C->FSurfaceFont_Text != form->New_SurfaceFont_Text) {
        changed(QStringLiteral("Font.Content[..]"));
        C->FSurfaceFont_Text = form->New_SurfaceFont_Text;
    }
    if (applies(form->CheckBox_Selected_Text_FilenameURLXML) &&
        !loadObjectSameText(C->FSurfaceFont_TextSourceFileNameURL, form->New_SurfaceFont_TextSourceFileNameURL)) {
        const QString& url = form->New_SurfaceFont_TextSourceFileNameURL;
        changed(QStringLiteral("Font.File/URL[") + (url.size() < 11 ? url : url.left(7) + QStringLiteral("...")) +
                QStringLiteral("]"));
        C->FSurfaceFont_TextSourceFileNameURL = url;
    }
    if (applies(form->CheckBox_Selected_Text_Parsing) &&
        (!loadObjectSameText(C->FSurfaceFont_XMLTagList, form->New_SurfaceFont_XMLTagList) ||
         C->FSurfaceFont_ParserEnabled != form->New_SurfaceFont_ParserEnabled ||
         C->FSurfaceFont_XMLParserEnabled != form->New_SurfaceFont_XMLParserEnabled)) {
        changed(QStringLiteral("Font.Parsing[..]"));
        C->FSurfaceFont_XMLTagList = form->New_SurfaceFont_XMLTagList;
        C->FSurfaceFont_ParserEnabled = form->New_SurfaceFont_ParserEnabled;
        C->FSurfaceFont_XMLParserEnabled = form->New_SurfaceFont_XMLParserEnabled;
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::ShadersAndStereo() {
    if (applies(form->CheckBox_Selected_ShaderRendering)) {
        if (!loadObjectSameText(C->ShaderFile(), form->New_ShaderFile)) {
            changed(QStringLiteral("Shader.Source[") + GetFileNameOnly(form->New_ShaderFile) + QStringLiteral("]"));
            C->SetShaderFile(form->New_ShaderFile);
            form->New_ShaderFile = C->ShaderFile();
        }
        if (C->FShaderTechniqueToUse != form->New_ShaderTechnique) {
            changed(QStringLiteral("Shader.Technique[") + form->New_ShaderTechnique + QStringLiteral("]"));
            C->FShaderTechniqueToUse = form->New_ShaderTechnique;
        }
    }
    if (applies(form->CheckBox_Selected_SRT) &&
        !TQMX_RendertargettextureData::Compare(C->FShaderRendertargetData, form->New_ShaderRendertargetData)) {
        changed(QStringLiteral("Shader.Rendertargetdata[..]"));
        C->FShaderRendertargetData = form->New_ShaderRendertargetData;
    }
    if (applies(form->CheckBox_Selected_ShaderlightShadowmap) &&
        (C->FShaderLightShadowMap_Load2DMap != form->New_ShaderLightShadowMap_Load2DMap ||
         C->FShaderLightShadowMap_LoadCubeMap != form->New_ShaderLightShadowMap_LoadCubeMap ||
         !TQMX_RendertargettextureData::Compare(C->FShaderLightShadowMap_Data, form->New_ShaderLightShadowMap_Data))) {
        changed(QStringLiteral("Shaderlight.Data[..]"));
        C->FShaderLightShadowMap_Load2DMap = form->New_ShaderLightShadowMap_Load2DMap;
        C->FShaderLightShadowMap_LoadCubeMap = form->New_ShaderLightShadowMap_LoadCubeMap;
        C->FShaderLightShadowMap_Data = form->New_ShaderLightShadowMap_Data;
    }
    if (applies(form->CheckBox_Selected_ShaderMasksCount) && C->ShaderMaskCount() != form->New_ShaderMaskCount) {
        changed(QStringLiteral("Shader.MaskCount[") + QString::number(form->New_ShaderMaskCount) + QStringLiteral("]"));
        C->SetShaderMaskCount(form->New_ShaderMaskCount);
    }
    const int masks =
        std::min({C->ShaderMaskCount(), int(form->New_ShaderMasks.size()), int(form->ShaderMaskEditorFrames.size())});
    for (int i = 0; i < masks; ++i) {
        TFrame_SingleShaderMaskEditor* frame = form->ShaderMaskEditorFrames[size_t(i)];
        TMirevoObjectLoadObject_ShaderMask_ImageData* cm = C->GetShaderMasksPTR(i);
        const TMirevoObjectLoadObject_ShaderMask_ImageData& wm = form->New_ShaderMasks[size_t(i)];
        if (!frame || !cm) continue;
        const QString mask = QStringLiteral("Mask[") + QString::number(i + 3);
        if (applies(frame->CheckBox_Selected_Mask_NameDescription) &&
            !loadObjectSameText(cm->Description, wm.Description)) {
            changed(mask + QStringLiteral(".Description[") + wm.Description + QStringLiteral("]"));
            C->SetTex_Description(i + 3, wm.Description);
        }
        if (applies(frame->CheckBox_Selected_Mask_Filename) &&
            !loadObjectSameText(cm->ImageInfos.RGBFileName, wm.ImageInfos.RGBFileName)) {
            changed(mask + QStringLiteral("].Filename[") + GetFileNameOnly(wm.ImageInfos.RGBFileName) +
                    QStringLiteral("]"));
            cm->ImageInfos.RGBFileName = wm.ImageInfos.RGBFileName;
        }
        if (applies(frame->CheckBox_Selected_Mask_Type) &&
            (cm->ImageDirect != wm.ImageDirect || cm->RenderTarget != wm.RenderTarget ||
             cm->VideoPlayback != wm.VideoPlayback || cm->Cubemap != wm.Cubemap)) {
            changed(mask + QStringLiteral("].Type config[..]"));
            const bool videoChanged = cm->VideoPlayback != wm.VideoPlayback;
            cm->ImageDirect = wm.ImageDirect;
            cm->RenderTarget = wm.RenderTarget;
            cm->VideoPlayback = wm.VideoPlayback;
            cm->Cubemap = wm.Cubemap;
            if (videoChanged) {
                bool anyVideo = false;
                for (const auto& level : form->New_ImageData) anyVideo |= level.VideoPlayback;
                for (const auto& shaderMask : form->New_ShaderMasks) anyVideo |= shaderMask.VideoPlayback;
                if (W) W->SetStreamVideo(anyVideo);
                C->SetStreamVideo(anyVideo);
            }
        }
        if (applies(frame->CheckBox_Selected_MaskAlphaSourcefile) &&
            (cm->ImageInfos.ModulateAlphaImageWithRGB != wm.ImageInfos.ModulateAlphaImageWithRGB ||
             !loadObjectSameText(cm->ImageInfos.AlphaFileName, wm.ImageInfos.AlphaFileName))) {
            changed(mask + QStringLiteral("].Alpha config[..]"));
            cm->ImageInfos.ModulateAlphaImageWithRGB = wm.ImageInfos.ModulateAlphaImageWithRGB;
            cm->ImageInfos.AlphaFileName = wm.ImageInfos.AlphaFileName;
        }
        if (applies(frame->CheckBox_Selected_MaskAspectRatio) &&
            (cm->ImageAspectRatioType != wm.ImageAspectRatioType || cm->ImageAspectRatio != wm.ImageAspectRatio)) {
            changed(mask + QStringLiteral("].Aspectratio[..]"));
            cm->ImageAspectRatioType = wm.ImageAspectRatioType;
            cm->ImageAspectRatio = wm.ImageAspectRatio;
        }
        if (applies(frame->CheckBox_Selected_MaskTexture) &&
            (cm->ImageTextureSize_Index != wm.ImageTextureSize_Index || cm->ImageTextureSizeX != wm.ImageTextureSizeX ||
             cm->ImageTextureSizeY != wm.ImageTextureSizeY)) {
            changed(mask + QStringLiteral("].Size[..]"));
            cm->ImageTextureSize_Index = wm.ImageTextureSize_Index;
            cm->ImageTextureSizeX = wm.ImageTextureSizeX;
            cm->ImageTextureSizeY = wm.ImageTextureSizeY;
        }
        if (applies(frame->CheckBox_Selected_MaskMipmapCount) && cm->ImageMipmapCount != wm.ImageMipmapCount) {
            changed(mask + QStringLiteral("].Mipmaps[..]"));
            cm->ImageMipmapCount = wm.ImageMipmapCount;
        }
        if (applies(frame->CheckBox_Selected_MaskAlphaChannel) &&
            (cm->ImageInfos.ImageAlphaCalcMethod != wm.ImageInfos.ImageAlphaCalcMethod ||
             cm->ImageInfos.ImageAlphaZeroIfNeighborPixelZero != wm.ImageInfos.ImageAlphaZeroIfNeighborPixelZero)) {
            changed(mask + QStringLiteral("].AlphaCalc[..]"));
            cm->ImageInfos.ImageAlphaCalcMethod = wm.ImageInfos.ImageAlphaCalcMethod;
            cm->ImageInfos.ImageAlphaZeroIfNeighborPixelZero = wm.ImageInfos.ImageAlphaZeroIfNeighborPixelZero;
        }
        if (applies(frame->CheckBox_Selected_MaskCompressed) && cm->UseTextureCompression != wm.UseTextureCompression) {
            changed(mask + QStringLiteral("].UseTextureCompression[..]"));
            cm->UseTextureCompression = wm.UseTextureCompression;
        }
        if (applies(frame->CheckBox_Selected_Mask_Rendertarget) && cm->ImageInfos.Format != wm.ImageInfos.Format) {
            changed(mask + QStringLiteral("].Format[..]"));
            cm->ImageInfos.Format = wm.ImageInfos.Format;
        }
    }
    // Each shader subtrack's assignment under the box of its row.
    for (size_t j = 0; j < form->FShaderSubtrackAssignmentSingleTrackSettings_Frames.size(); ++j) {
        const auto& frame = form->FShaderSubtrackAssignmentSingleTrackSettings_Frames[j];
        TQMX_ShaderTrackToShaderVar_Assigner& target = C->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[j];
        const TQMX_ShaderTrackToShaderVar_Assigner& wanted =
            form->New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[j];
        if (!applies(frame.CheckBox_Selected_ShaderSubtrack) ||
            (target.DestVarID == wanted.DestVarID && target.DestVarCalcType == wanted.DestVarCalcType))
            continue;
        changed(QStringLiteral("Shader.Subtrack.Assignment[") + QString::number(j) + QStringLiteral("]"));
        target = wanted;
    }
    if (applies(form->CheckBox_Selected_3DStereo_EyeSwapping)) {
        const std::array<QCheckBox*, 3> boxes = {form->CheckBox_Stereo3D_SwapEye_Image,
                                                 form->CheckBox_Stereo3D_SwapEye_Mask1,
                                                 form->CheckBox_Stereo3D_SwapEye_Mask2};
        const std::array<const char*, 3> names = {"image", "mask[1]", "mask[2]"};
        for (int i = 0; i < 3; ++i) {
            if (C->GetStereo3DSwappedEyes(i) == boxes[size_t(i)]->isChecked()) continue;
            changed(QStringLiteral("3D-Stereo swap eye[") + QString::fromLatin1(names[size_t(i)]) +
                    QStringLiteral("]"));
            C->SetStereo3DSwappedEyes(i, boxes[size_t(i)]->isChecked());
        }
    }
}

void TMirevoObjectLoadObjectCommandEditor::TFormPass::Finish() {
    // The end of the pass: preferred filters, the media batch, then reload,
    // restart or device update.
    if (W && CM &&
        (mediaChanged || filtersChanged || form->StreamingMediaFile_ResetConfig ||
         form->StreamingMediaFile_UpdateConfig)) {
        TQMX_MediaInformator* ci = CM->MediaInformator();
        TQMX_MediaInformator* wi = W->MediaInformator();
        const bool frameBox =
            isEdited || (form->Frame_QMX_DSFilterConfiguration_FileSource &&
                         form->Frame_QMX_DSFilterConfiguration_FileSource->CheckBox_Selected_ResetUpdate->isChecked());
        if (ci && wi && filtersChanged && frameBox) {
            changed(QStringLiteral("streamingMEDIA.PreferredData.Update[..]"));
            ci->Preferred_Source()->CopyDataFrom(wi->Preferred_Source());
            ci->Preferred_Splitter()->CopyDataFrom(wi->Preferred_Splitter());
            ci->Preferred_Codec_Video()->CopyDataFrom(wi->Preferred_Codec_Video());
            ci->Preferred_Codec_Audio()->CopyDataFrom(wi->Preferred_Codec_Audio());
            ci->Preferred_Additional_VideoFilter()->CopyDataFrom(wi->Preferred_Additional_VideoFilter());
            ci->Reset_UsedFilters(true, true, true);
            ci->SetNeedsUpdateData(true);
        }
        if (ci && form->StreamingMediaFile_ResetConfig && frameBox) {
            changed(QStringLiteral("streamingMEDIA.PreferredData.Reset[..]"));
            ci->Preferred_Source()->Reset();
            ci->Preferred_Splitter()->Reset();
            ci->Preferred_Codec_Video()->Reset();
            ci->Preferred_Codec_Audio()->Reset();
            ci->Preferred_Additional_VideoFilter()->Reset();
            ci->Reset_UsedFilters(true, true, true);
            ci->SetNeedsUpdateData(true);
        }
        if (ci && form->StreamingMediaFile_UpdateConfig && !CM->SameDataAs(W, false, true, true, true)) {
            changed(QStringLiteral("streamingMEDIA.UsedData.Reset[..]"));
            ci->Reset_UsedFilters(true, true, true);
            ci->SetNeedsUpdateData(true);
        }
        if (ci && ci->NeedsUpdateData()) reProbe = true;
        loopChanged = loopChanged || reProbe;
    }
    if (mediaChanged && isEdited) form->SourceTypeShown = -1;
    if (batchOpen && CM) {
        batchOpen = false;
        // Only a pass that changed the command probes its source again: an
        // untouched command stays as it was, byte for byte.
        const bool reProbed = CM->EndUpdate(Editor.FSomeParameterChanged);
        if (Editor.FSomeParameterChanged && !baseChanged && reProbed && W && CM->SameDataAs(W, false, true, true, true))
            loopChanged = false;
    }

    TLoadObjectWriteBackDecision decision;
    decision.Command = ACommand;
    decision.Changed = Editor.FSomeParameterChanged;
    if (loopChanged || Editor.FSomeParameterChanged || restart) {
        C->Reload(false, loopChanged || restart, true);
        decision.Reloaded = true;
        decision.Restarted = loopChanged || restart;
        Editor.CopyCommandToForm();
        form->Force_Alles_Anzeigen();
        if (Editor.FSomeParameterChanged && !loopChanged) {
            C->ForceUpdateToDevice(false, -1);
            decision.DeviceUpdated = true;
        }
    }
    if (reProbe && CM) {
        if (CM->SourceType() == smstFileNameURL && form->Frame_QMX_DSFilterConfiguration_FileSource)
            form->Frame_QMX_DSFilterConfiguration_FileSource->UpdateAssignedData();
        else if (CM->SourceType() == smstCaptureDevice)
            form->SourceTypeShown = -1;
    }
    if (vertexCount >= 0) {
        // Texture and vertex corrections; the form shows the edited command's
        // (another selected command's corrections stay its own).
        bool display = false;
        if (C->CheckAndUpdateCommandParameters(false, vertexCount) && isEdited) {
            WL[0].ImageTextureSize_Index = L0->ImageTextureSize_Index;
            display = true;
        }
        // The parameter check steps the sub-quads already, so the second
        // step mostly answers "no change": the spin edits follow the command
        // whenever they differ, or the next pass would write the old counts back.
        C->AdjustNumVertexes(vertexCount);
        if (isEdited && (form->SpinEdit_QuadersPerTexturefieldX->value() != C->NumSubQuadratsPerTextureX() ||
                         form->SpinEdit_QuadersPerTexturefieldY->value() != C->NumSubQuadratsPerTextureY())) {
            loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldX, C->NumSubQuadratsPerTextureX());
            loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldY, C->NumSubQuadratsPerTextureY());
            display = true;
        }
        if (display) form->Force_Alles_Anzeigen();
    }
    if (decision.Changed || decision.Reloaded) {
        if (Editor.WriteBackDecisions.size() >= 64) Editor.WriteBackDecisions.erase(Editor.WriteBackDecisions.begin());
        Editor.WriteBackDecisions.push_back(decision);
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoObjectLoadObjectCommandEditor::TForm_MirevoObjectLoadObjectCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoObjectLoadObjectCommandEditor"));
    setWindowTitle(QStringLiteral("Edit load-object command"));
    setMinimumHeight(400);

    // Comment: the colour shown in the scrollbar while the command is loaded.
    GroupBox_CommentColor =
        loadObjectGroup(QStringLiteral("GroupBox_CommentColor"), QStringLiteral("Color"), TabSheet_Basics,
                        &CheckBox_Selected_Comment_Color, QStringLiteral("CheckBox_Selected_Comment_Color"));
    GroupBox_CommentColor->setToolTip(
        QStringLiteral("Color shown in vertical scrollbar if this command is actually loaded"));
    Frame_ZEL_ColorBox_CommentColor = loadObjectNamed(new TFrame_ZEL_ColorBox(GroupBox_CommentColor),
                                                      QStringLiteral("Frame_ZEL_ColorBox_CommentColor"));
    GroupBox_CommentColor->layout()->addWidget(Frame_ZEL_ColorBox_CommentColor);
    loadObjectCloseGroup(GroupBox_CommentColor, CheckBox_Selected_Comment_Color);
    TabSheet_Basics->layout()->addWidget(GroupBox_CommentColor);

    BuildBasicsPages();
    BuildTexturesPage();
    BuildStreamingPage();
    BuildStreamingHandlers();
    BuildShaderPage();
    BuildHandlerControls();

    TabSheet_Stereo3D = loadObjectPage(QStringLiteral("TabSheet_Stereo3D"));
    auto* eyes = loadObjectGroup(QStringLiteral("GroupBox_Stereo3D_EyeSwapping"), QStringLiteral("Swap eyes"),
                                 TabSheet_Stereo3D, &CheckBox_Selected_3DStereo_EyeSwapping,
                                 QStringLiteral("CheckBox_Selected_3DStereo_EyeSwapping"));
    CheckBox_Stereo3D_SwapEye_Image =
        loadObjectCheck(QStringLiteral("CheckBox_Stereo3D_SwapEye_Image"), QStringLiteral("Image (0)"), eyes);
    CheckBox_Stereo3D_SwapEye_Mask1 =
        loadObjectCheck(QStringLiteral("CheckBox_Stereo3D_SwapEye_Mask1"), QStringLiteral("Mask[1]"), eyes);
    CheckBox_Stereo3D_SwapEye_Mask2 =
        loadObjectCheck(QStringLiteral("CheckBox_Stereo3D_SwapEye_Mask2"), QStringLiteral("Mask[2]"), eyes);
    for (QCheckBox* box :
         {CheckBox_Stereo3D_SwapEye_Image, CheckBox_Stereo3D_SwapEye_Mask1, CheckBox_Stereo3D_SwapEye_Mask2})
        eyes->layout()->addWidget(box);
    loadObjectCloseGroup(eyes, CheckBox_Selected_3DStereo_EyeSwapping);
    TabSheet_Stereo3D->layout()->addWidget(eyes);
    static_cast<QVBoxLayout*>(TabSheet_Stereo3D->layout())->addStretch(1);

    // Comment, Basics, Type, Textures, Shader, streamingMEDIA, 3D-Stereo.
    PageControl_Editor->insertTab(1, TabSheet_Basic, QStringLiteral("Basics"));
    PageControl_Editor->insertTab(2, TabSheet_ObjectParameters, QStringLiteral("Type"));
    PageControl_Editor->insertTab(3, TabSheet_Textures, QStringLiteral("Textures"));
    PageControl_Editor->insertTab(4, TabSheet_ShaderRendering, QStringLiteral("Shader"));
    PageControl_Editor->insertTab(5, TabSheet_StreamingMediaSettings, QStringLiteral("streamingMEDIA"));
    PageControl_Editor->insertTab(6, TabSheet_Stereo3D, QStringLiteral("3D-Stereo"));
    // The swap-eyes boxes only ask for a content-size check; the write-back
    // reads them.
    for (QCheckBox* box :
         {CheckBox_Stereo3D_SwapEye_Image, CheckBox_Stereo3D_SwapEye_Mask1, CheckBox_Stereo3D_SwapEye_Mask2})
        connect(box, &QCheckBox::clicked, this, [this] { Check_ContentSize(); });
    PageControl_Editor->setCurrentIndex(1);
    connect(PageControl_Editor, &QTabWidget::currentChanged, this, [this] {
        if (!IsLoadObjectFormUpdating()) PageControl_Textures_TabChange();
    });

    // Values the write-back reads from their controls only ask for a
    // display pass.
    for (QSpinBox* spin :
         {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY, SpinEdit_ImageMipmapCount})
        connect(spin, &QSpinBox::valueChanged, this, [this] { Force_AllesAnzeigen(); });
    connect(RadioGroup_ImageAspectRatio_Items, &QButtonGroup::idClicked, this, [this] { Force_AllesAnzeigen(); });
    // The pages hold many groups: open large enough to show a page's rows
    // without scrolling sideways.
    resize(std::max(width(), 760), std::max(height(), 640));
}

TForm_MirevoObjectLoadObjectCommandEditor::~TForm_MirevoObjectLoadObjectCommandEditor() {
    // The frames point into the working copy: they go first.
    for (TFrame_SingleShaderMaskEditor* frame : ShaderMaskEditorFrames)
        if (frame) frame->SetAssigned_ShaderMask_ImageData(nullptr);
    ShaderMaskEditorFrames.clear();
    // The media manager frees every data object it knows at its end: the
    // copy is freed here only while the manager still lists it.
    if (TQMX_StreamingMediaDataObject* data = New_StreamingMediaData.release()) {
        const bool listed = FStreamingMediaCopyListed;
        if (!listed || (Global_streamingMEDIAObjectsManager &&
                        !Global_streamingMEDIAObjectsManager->IsAlreadyFreedStreamingMediaObject(data)))
            delete data;
    }
}

TMirevoObjectLoadObjectCommand* TForm_MirevoObjectLoadObjectCommandEditor::LoadObjectCommand() const {
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command());
}

void TForm_MirevoObjectLoadObjectCommandEditor::ResetEditFlags() {
    TForm_CustomSubTrackCommandEditor::ResetEditFlags();
    StreamingMediaFile_ResetConfig = false;
    StreamingMediaFile_UpdateConfig = false;
}

void TForm_MirevoObjectLoadObjectCommandEditor::BuildBasicsPages() {
    // ---- Basics
    TabSheet_Basic = loadObjectPage(QStringLiteral("TabSheet_Basic"));
    auto* basics = static_cast<QVBoxLayout*>(TabSheet_Basic->layout());
    auto* visibility = loadObjectGroup(QStringLiteral("GroupBox_MultiheadVisibility"), QStringLiteral("Visibility"),
                                       TabSheet_Basic, &CheckBox_Selected_MultiheadVisibility,
                                       QStringLiteral("CheckBox_Selected_MultiheadVisibility"));
    ComboBox_MultiheadVisibility =
        loadObjectNamed(new QComboBox(visibility), QStringLiteral("ComboBox_MultiheadVisibility"));
    visibility->layout()->addWidget(ComboBox_MultiheadVisibility);
    loadObjectCloseGroup(visibility, CheckBox_Selected_MultiheadVisibility);
    auto* heads = loadObjectGroup(QStringLiteral("GroupBox_HeadsToLoadList"), QStringLiteral("Load-on-Heads list"),
                                  TabSheet_Basic, &CheckBox_Selected_HeadsToLoadList,
                                  QStringLiteral("CheckBox_Selected_HeadsToLoadList"));
    Edit_HeadsToLoadList = loadObjectNamed(new QLineEdit(heads), QStringLiteral("Edit_HeadsToLoadList"));
    heads->layout()->addWidget(Edit_HeadsToLoadList);
    loadObjectCloseGroup(heads, CheckBox_Selected_HeadsToLoadList);
    auto* preload =
        loadObjectGroup(QStringLiteral("GroupBox_PreloadTime"), QStringLiteral("Preload-time"), TabSheet_Basic,
                        &CheckBox_Selected_PreloadTime, QStringLiteral("CheckBox_Selected_PreloadTime"));
    MouseUpDownEdit_PreloadTime =
        loadObjectNamed(new TMouseUpDownEdit(preload), QStringLiteral("MouseUpDownEdit_PreloadTime"));
    preload->layout()->addWidget(MouseUpDownEdit_PreloadTime);
    loadObjectCloseGroup(preload, CheckBox_Selected_PreloadTime);
    auto* scaling = loadObjectGroup(QStringLiteral("GroupBox_ImageScaling"), QStringLiteral("Scaling"), TabSheet_Basic,
                                    &CheckBox_Selected_ImageScaling, QStringLiteral("CheckBox_Selected_ImageScaling"));
    CheckBox_mirevo_ScaleNewObjects_BIG = loadObjectCheck(QStringLiteral("CheckBox_mirevo_ScaleNewObjects_BIG"),
                                                          QStringLiteral("Touch from outside"), scaling);
    CheckBox_mirevo_ScaleNewObjects_SMALL = loadObjectCheck(QStringLiteral("CheckBox_mirevo_ScaleNewObjects_SMALL"),
                                                            QStringLiteral("Touch from inside"), scaling);
    scaling->layout()->addWidget(CheckBox_mirevo_ScaleNewObjects_BIG);
    scaling->layout()->addWidget(CheckBox_mirevo_ScaleNewObjects_SMALL);
    loadObjectCloseGroup(scaling, CheckBox_Selected_ImageScaling);
    GroupBox_ImageWorldAspectRatio = loadObjectGroup(
        QStringLiteral("GroupBox_ImageWorldAspectRatio"), QStringLiteral("Base aspect ratio"), TabSheet_Basic,
        &CheckBox_Selected_ImageWorldAspectRatio, QStringLiteral("CheckBox_Selected_ImageWorldAspectRatio"));
    MouseUpDownEdit_ImageWorldAspectRatio = loadObjectNamed(new TMouseUpDownEdit(GroupBox_ImageWorldAspectRatio),
                                                            QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio"));
    GroupBox_ImageWorldAspectRatio->layout()->addWidget(MouseUpDownEdit_ImageWorldAspectRatio);
    loadObjectCloseGroup(GroupBox_ImageWorldAspectRatio, CheckBox_Selected_ImageWorldAspectRatio);
    for (QWidget* group :
         {static_cast<QWidget*>(visibility), static_cast<QWidget*>(heads), static_cast<QWidget*>(preload),
          static_cast<QWidget*>(scaling), static_cast<QWidget*>(GroupBox_ImageWorldAspectRatio)})
        basics->addWidget(group);
    basics->addStretch(1);
    connect(ComboBox_MultiheadVisibility, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox_MultiheadVisibilityChange(); });
    connect(Edit_HeadsToLoadList, &QLineEdit::textChanged, this, [this] { Edit_HeadsToLoadListChange(); });
    connect(MouseUpDownEdit_PreloadTime, &QLineEdit::editingFinished, this,
            [this] { MouseUpDownEdit_PreloadTimeExit(); });
    // The two scaling boxes exclude each other.
    connect(CheckBox_mirevo_ScaleNewObjects_BIG, &QCheckBox::clicked, this,
            [this](bool On) { loadObjectSetChecked(CheckBox_mirevo_ScaleNewObjects_SMALL, !On); });
    connect(CheckBox_mirevo_ScaleNewObjects_SMALL, &QCheckBox::clicked, this,
            [this](bool On) { loadObjectSetChecked(CheckBox_mirevo_ScaleNewObjects_BIG, !On); });

    // ---- Type
    TabSheet_ObjectParameters = loadObjectPage(QStringLiteral("TabSheet_ObjectParameters"));
    auto* typeRow = new QHBoxLayout;
    PageControl_LayoutType =
        loadObjectNamed(new QTabWidget(TabSheet_ObjectParameters), QStringLiteral("PageControl_LayoutType"));
    CheckBox_Selected_LayoutType = loadObjectNamed(new QCheckBox(QStringLiteral(" "), TabSheet_ObjectParameters),
                                                   QStringLiteral("CheckBox_Selected_LayoutType"));
    CheckBox_Selected_LayoutType->setToolTip(cLoadObjectSelectedHint);
    typeRow->addWidget(PageControl_LayoutType, 1);
    typeRow->addWidget(CheckBox_Selected_LayoutType, 0, Qt::AlignTop);
    static_cast<QVBoxLayout*>(TabSheet_ObjectParameters->layout())->addLayout(typeRow);

    TabSheet_Form_Image = loadObjectPage(QStringLiteral("TabSheet_Form_Image"));
    GroupBox_ZImage = loadObjectGroup(QStringLiteral("GroupBox_ZImage"), QStringLiteral("Z-image"), TabSheet_Form_Image,
                                      &CheckBox_Selected_ZImage, QStringLiteral("CheckBox_Selected_ZImage"));
    GroupBox_ZImage->setToolTip(QStringLiteral("The Z-image modifies the Z-coordinates of the basic-form."));
    Edit_ZImagefile = loadObjectNamed(new QLineEdit(GroupBox_ZImage), QStringLiteral("Edit_ZImagefile"));
    GroupBox_ZImage->layout()->addWidget(Edit_ZImagefile);
    loadObjectCloseGroup(GroupBox_ZImage, CheckBox_Selected_ZImage);
    GroupBox_BasicForm =
        loadObjectGroup(QStringLiteral("GroupBox_BasicForm"), QStringLiteral("Basic Form"), TabSheet_Form_Image,
                        &CheckBox_Selected_Appearance, QStringLiteral("CheckBox_Selected_Appearance"));
    ComboBox_BasicForm = loadObjectNamed(new QComboBox(GroupBox_BasicForm), QStringLiteral("ComboBox_BasicForm"));
    GroupBox_BasicForm->layout()->addWidget(ComboBox_BasicForm);
    loadObjectCloseGroup(GroupBox_BasicForm, CheckBox_Selected_Appearance);
    TabSheet_Form_Image->layout()->addWidget(GroupBox_ZImage);
    TabSheet_Form_Image->layout()->addWidget(GroupBox_BasicForm);
    static_cast<QVBoxLayout*>(TabSheet_Form_Image->layout())->addStretch(1);
    RegisterFileDropEdit(Edit_ZImagefile);

    TabSheet_Form_Text = loadObjectPage(QStringLiteral("TabSheet_Form_Text"));
    auto* content = loadObjectGroup(QStringLiteral("GroupBox_Text_Content"), QStringLiteral("Text"), TabSheet_Form_Text,
                                    &CheckBox_Selected_Text_Content, QStringLiteral("CheckBox_Selected_Text_Content"));
    Memo_Text_Content = loadObjectNamed(new QPlainTextEdit(content), QStringLiteral("Memo_Text_Content"));
    Memo_Text_Content->setMaximumHeight(70);
    content->layout()->addWidget(Memo_Text_Content);
    loadObjectCloseGroup(content, CheckBox_Selected_Text_Content);
    auto* source = loadObjectGroup(QStringLiteral("GroupBox_TextSource_FileNameURL"), QStringLiteral("Filename/URL"),
                                   TabSheet_Form_Text, &CheckBox_Selected_Text_FilenameURLXML,
                                   QStringLiteral("CheckBox_Selected_Text_FilenameURLXML"));
    Edit_TextSource_FileNameURL = loadObjectNamed(new QLineEdit(source), QStringLiteral("Edit_TextSource_FileNameURL"));
    source->layout()->addWidget(Edit_TextSource_FileNameURL);
    loadObjectCloseGroup(source, CheckBox_Selected_Text_FilenameURLXML);
    auto* font = loadObjectGroup(QStringLiteral("GroupBox_Text_Font"), QStringLiteral("Font"), TabSheet_Form_Text,
                                 &CheckBox_Selected_Text_Font, QStringLiteral("CheckBox_Selected_Text_Font"));
    Edit_Text_FontName = loadObjectNamed(new QLineEdit(font), QStringLiteral("scFontComboBox_Font"));
    SpinEdit_Text_FontSize = loadObjectNamed(new QSpinBox(font), QStringLiteral("scFontSizeComboBox_Font"));
    SpinEdit_Text_FontSize->setRange(1, 1000);
    ComboBox_Text_Type = loadObjectNamed(new QComboBox(font), QStringLiteral("ComboBox_Text_Type"));
    ComboBox_Text_Type->hide();
    font->layout()->addWidget(Edit_Text_FontName);
    font->layout()->addWidget(SpinEdit_Text_FontSize);
    font->layout()->addWidget(ComboBox_Text_Type);
    loadObjectCloseGroup(font, CheckBox_Selected_Text_Font);
    auto* textType = loadObjectGroup(QStringLiteral("GroupBox_Text_Type"), QStringLiteral("Layout"), TabSheet_Form_Text,
                                     &CheckBox_Selected_Text_Type, QStringLiteral("CheckBox_Selected_Text_Type"));
    SpinEdit_Text_ScalingType = loadObjectNamed(new QSpinBox(textType), QStringLiteral("SpinEdit_Text_ScalingType"));
    SpinEdit_Text_ScalingType->setRange(0, 10000);
    SpinEdit_Text_ScalingType->setToolTip(QStringLiteral("Text scaling (0 = Auto, 1 = 1line, 2=lines...)"));
    ComboBox_Text_SurfaceFontTextAlignment_X =
        loadObjectNamed(new QComboBox(textType), QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_X"));
    ComboBox_Text_SurfaceFontTextAlignment_Y =
        loadObjectNamed(new QComboBox(textType), QStringLiteral("ComboBox_Text_SurfaceFontTextAlignment_Y"));
    CheckBox_Text_NOT_CharactersOnly =
        loadObjectCheck(QStringLiteral("CheckBox_Text_NOT_CharactersOnly"), QStringLiteral("Full alphabet"), textType);
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_Text_ScalingType),
                       static_cast<QWidget*>(ComboBox_Text_SurfaceFontTextAlignment_X),
                       static_cast<QWidget*>(ComboBox_Text_SurfaceFontTextAlignment_Y),
                       static_cast<QWidget*>(CheckBox_Text_NOT_CharactersOnly)})
        textType->layout()->addWidget(w);
    loadObjectCloseGroup(textType, CheckBox_Selected_Text_Type);
    auto* parsing =
        loadObjectGroup(QStringLiteral("GroupBox_Text_Parsing"), QStringLiteral("Parser"), TabSheet_Form_Text,
                        &CheckBox_Selected_Text_Parsing, QStringLiteral("CheckBox_Selected_Text_Parsing"));
    CheckBox_Font_XMLParser_Enabled =
        loadObjectCheck(QStringLiteral("CheckBox_Font_XMLParser_Enabled"), QStringLiteral("XML parsing"), parsing);
    CheckBox_Font_Parser_Enabled =
        loadObjectCheck(QStringLiteral("CheckBox_Font_Parser_Enabled"), QStringLiteral("Render parsing"), parsing);
    parsing->layout()->addWidget(CheckBox_Font_XMLParser_Enabled);
    parsing->layout()->addWidget(CheckBox_Font_Parser_Enabled);
    loadObjectCloseGroup(parsing, CheckBox_Selected_Text_Parsing);
    for (QWidget* w : {static_cast<QWidget*>(content), static_cast<QWidget*>(source), static_cast<QWidget*>(font),
                       static_cast<QWidget*>(textType), static_cast<QWidget*>(parsing)})
        TabSheet_Form_Text->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_Form_Text->layout())->addStretch(1);
    connect(Memo_Text_Content, &QPlainTextEdit::textChanged, this, [this] { Memo_Text_ContentChange(); });

    TabSheet_Form_3DModel = loadObjectPage(QStringLiteral("TabSheet_Form_3DModel"));
    auto* model =
        loadObjectGroup(QStringLiteral("GroupBox_3DModel_File"), QStringLiteral("File"), TabSheet_Form_3DModel,
                        &CheckBox_Selected_3DModel_File, QStringLiteral("CheckBox_Selected_3DModel_File"));
    Edit_3DModel_File = loadObjectNamed(new QLineEdit(model), QStringLiteral("Edit_3DModel_File"));
    model->layout()->addWidget(Edit_3DModel_File);
    loadObjectCloseGroup(model, CheckBox_Selected_3DModel_File);
    auto* blends = loadObjectGroup(QStringLiteral("GroupBox_BlendModels"), QStringLiteral("Blend models"),
                                   TabSheet_Form_3DModel, &CheckBox_Selected_3DModel_Blend_Count,
                                   QStringLiteral("CheckBox_Selected_3DModel_Blend_Count"));
    SpinEdit_3DModel_Blend_Count =
        loadObjectNamed(new QSpinBox(blends), QStringLiteral("SpinEdit_3DModel_Blend_Count"));
    SpinEdit_3DModel_Blend_Count->setRange(0, 3);
    blends->layout()->addWidget(SpinEdit_3DModel_Blend_Count);
    loadObjectCloseGroup(blends, CheckBox_Selected_3DModel_Blend_Count);
    blends->hide();
    GroupBox_3DModel_Blend_0 = loadObjectGroup(
        QStringLiteral("GroupBox_3DModel_Blend_0"), QStringLiteral("Blend model[0]"), TabSheet_Form_3DModel,
        &CheckBox_Selected_3DModel_Blend_0, QStringLiteral("CheckBox_Selected_3DModel_Blend_0"));
    Edit_3DModel_Blend_0 =
        loadObjectNamed(new QLineEdit(GroupBox_3DModel_Blend_0), QStringLiteral("Edit_3DModel_Blend_0"));
    GroupBox_3DModel_Blend_0->layout()->addWidget(Edit_3DModel_Blend_0);
    loadObjectCloseGroup(GroupBox_3DModel_Blend_0, CheckBox_Selected_3DModel_Blend_0);
    auto* options = loadObjectGroup(QStringLiteral("GroupBox_ThreedeeModel_Options"), QStringLiteral("Options"),
                                    TabSheet_Form_3DModel, &CheckBox_Selected_ThreedeeModel_Options,
                                    QStringLiteral("CheckBox_Selected_ThreedeeModel_Options"));
    CheckBox_ThreedeeModel_Options_Autoscale =
        loadObjectCheck(QStringLiteral("CheckBox_ThreedeeModel_Options_Autoscale"),
                        QStringLiteral("Auto scale (to standard size 1)"), options);
    CheckBox_ThreeDeeModel_Options_LoadTextures =
        loadObjectCheck(QStringLiteral("CheckBox_ThreeDeeModel_Options_LoadTextures"),
                        QStringLiteral("Load textures (of model)"), options);
    options->layout()->addWidget(CheckBox_ThreedeeModel_Options_Autoscale);
    options->layout()->addWidget(CheckBox_ThreeDeeModel_Options_LoadTextures);
    loadObjectCloseGroup(options, CheckBox_Selected_ThreedeeModel_Options);
    CheckBox_Selected_ThreedeeModel_Normals =
        loadObjectNamed(new QCheckBox(QStringLiteral(" "), TabSheet_Form_3DModel),
                        QStringLiteral("CheckBox_Selected_ThreedeeModel_Normals"));
    CheckBox_Selected_ThreedeeModel_Normals->hide();
    for (QWidget* w : {static_cast<QWidget*>(model), static_cast<QWidget*>(blends),
                       static_cast<QWidget*>(GroupBox_3DModel_Blend_0), static_cast<QWidget*>(options)})
        TabSheet_Form_3DModel->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_Form_3DModel->layout())->addStretch(1);
    RegisterFileDropEdit(Edit_3DModel_File);
    RegisterFileDropEdit(Edit_3DModel_Blend_0);

    PageControl_LayoutType->addTab(TabSheet_Form_Image, QStringLiteral("Image"));
    PageControl_LayoutType->addTab(TabSheet_Form_Text, QStringLiteral("Text"));
    PageControl_LayoutType->addTab(TabSheet_Form_3DModel, QStringLiteral("3D-Model"));
    // Only the user's click picks the layout: restoring the remembered page
    // or the display pass switching it must not.
    connect(PageControl_LayoutType, &QTabWidget::tabBarClicked, this, [this](int Index) {
        if (Index < 0) return;
        {
            const QSignalBlocker block(PageControl_LayoutType);
            PageControl_LayoutType->setCurrentIndex(Index);
        }
        PageControl_LayoutTypeChange();
    });
}

void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesPage() {
    TabSheet_Textures = loadObjectPage(QStringLiteral("TabSheet_Textures"));
    auto* page = static_cast<QVBoxLayout*>(TabSheet_Textures->layout());
    PageControl_Textures = loadObjectNamed(new QTabWidget(TabSheet_Textures), QStringLiteral("PageControl_Textures"));
    page->addWidget(PageControl_Textures, 1);
    auto* count = loadObjectGroup(QStringLiteral("GroupBox_ShaderMasksCount"), QStringLiteral("Additional masks"),
                                  TabSheet_Textures, &CheckBox_Selected_ShaderMasksCount,
                                  QStringLiteral("CheckBox_Selected_ShaderMasksCount"));
    SpinEdit_ShaderMasksCount = loadObjectNamed(new QSpinBox(count), QStringLiteral("SpinEdit_ShaderMasksCount"));
    SpinEdit_ShaderMasksCount->setRange(0, 8);
    count->layout()->addWidget(SpinEdit_ShaderMasksCount);
    count->layout()->addWidget(new QLabel(QStringLiteral("number of additional masks (Mask[3++])"), count));
    loadObjectCloseGroup(count, CheckBox_Selected_ShaderMasksCount);
    page->addWidget(count);
    connect(SpinEdit_ShaderMasksCount, &QSpinBox::valueChanged, this, [this] { SpinEdit_ShaderMasksCountChange(); });
    BuildTexturesImageTab();
    BuildTexturesMaskPanel();

    PageControl_Textures->addTab(TabSheet_LoadImage_Image, QStringLiteral("Image[0]"));
    PageControl_Textures->addTab(TabSheet_LoadImage_Mask_1, QStringLiteral("Mask[1]"));
    PageControl_Textures->addTab(TabSheet_LoadImage_Mask_2, QStringLiteral("Mask[2]"));
    connect(PageControl_Textures, &QTabWidget::currentChanged, this, [this] { PageControl_Textures_TabChange(); });
}

// The Image[0] tab: type, file, render target, sizes, formats, alpha, aspect,
// texture of another object and the name.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesImageTab() {
    TabSheet_LoadImage_Image = new QWidget;
    TabSheet_LoadImage_Image->setObjectName(QStringLiteral("TabSheet_LoadImage_Image"));
    auto* grid = new QGridLayout(TabSheet_LoadImage_Image);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    GroupBox_ImageType =
        loadObjectGroup(QStringLiteral("GroupBox_ImageType"), QStringLiteral("Type"), TabSheet_LoadImage_Image,
                        &CheckBox_Selected_Image_TextureType, QStringLiteral("CheckBox_Selected_Image_TextureType"));
    CheckBox_ImageIsImage = loadObjectCheck(QStringLiteral("CheckBox_ImageIsImage"), QStringLiteral("Image - enhanced"),
                                            GroupBox_ImageType);
    CheckBox_ImageIsDirectImage = loadObjectCheck(QStringLiteral("CheckBox_ImageIsDirectImage"),
                                                  QStringLiteral("Image - direct"), GroupBox_ImageType);
    CheckBox_ImageIsVideo =
        loadObjectCheck(QStringLiteral("CheckBox_ImageIsVideo"), QStringLiteral("Video"), GroupBox_ImageType);
    CheckBox_ImageIsRendertarget = loadObjectCheck(QStringLiteral("CheckBox_ImageIsRendertarget"),
                                                   QStringLiteral("Rendertarget"), GroupBox_ImageType);
    ComboBox_Image_AntiAliasingType =
        loadObjectNamed(new QComboBox(GroupBox_ImageType), QStringLiteral("ComboBox_Image_AntiAliasingType"));
    ComboBox_Image_AntiAliasingType->setToolTip(
        QStringLiteral("Type of Anti Aliasing to be used (if globally enabled)"));
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_ImageIsImage), static_cast<QWidget*>(CheckBox_ImageIsDirectImage),
          static_cast<QWidget*>(CheckBox_ImageIsVideo), static_cast<QWidget*>(CheckBox_ImageIsRendertarget),
          static_cast<QWidget*>(ComboBox_Image_AntiAliasingType)})
        GroupBox_ImageType->layout()->addWidget(w);
    loadObjectCloseGroup(GroupBox_ImageType, CheckBox_Selected_Image_TextureType);
    grid->addWidget(GroupBox_ImageType, 0, 0, 1, 2);

    GroupBox_Imagefile =
        loadObjectGroup(QStringLiteral("GroupBox_Imagefile"), QStringLiteral("Imagefile"), TabSheet_LoadImage_Image,
                        &CheckBox_Selected_ImageFile, QStringLiteral("CheckBox_Selected_ImageFile"));
    Edit_Imagefile = loadObjectNamed(new QLineEdit(GroupBox_Imagefile), QStringLiteral("Edit_Imagefile"));
    Edit_Imagefile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    Button_BrowseImagefile = loadObjectNamed(new QPushButton(QStringLiteral("..."), GroupBox_Imagefile),
                                             QStringLiteral("Button_BrowseImagefile"));
    Button_BrowseImagefile->setFixedWidth(28);
    GroupBox_Imagefile->layout()->addWidget(Edit_Imagefile);
    GroupBox_Imagefile->layout()->addWidget(Button_BrowseImagefile);
    loadObjectCloseGroup(GroupBox_Imagefile, CheckBox_Selected_ImageFile);
    grid->addWidget(GroupBox_Imagefile, 1, 0, 1, 2);
    RegisterFileDropEdit(Edit_Imagefile);
    connect(Edit_Imagefile, &QLineEdit::editingFinished, this, [this] { Edit_ImagefileExit(); });
    Label_ImageOriginal_Infos =
        loadObjectNamed(new QLabel(TabSheet_LoadImage_Image), QStringLiteral("Label_ImageOriginal_Infos"));
    Label_ImageActualInfos =
        loadObjectNamed(new QLabel(TabSheet_LoadImage_Image), QStringLiteral("Label_ImageActualInfos"));
    grid->addWidget(Label_ImageOriginal_Infos, 2, 0);
    grid->addWidget(Label_ImageActualInfos, 2, 1);

    GroupBox_Image_Rendertarget = loadObjectGroup(
        QStringLiteral("GroupBox_Image_Rendertarget"), QStringLiteral("Videostream"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_Image_Rendertarget, QStringLiteral("CheckBox_Selected_Image_Rendertarget"));
    ComboBox_Image_Rendertarget_Format = loadObjectNamed(new QComboBox(GroupBox_Image_Rendertarget),
                                                         QStringLiteral("ComboBox_Image_Rendertarget_Format"));
    GroupBox_Image_Rendertarget->layout()->addWidget(ComboBox_Image_Rendertarget_Format);
    loadObjectCloseGroup(GroupBox_Image_Rendertarget, CheckBox_Selected_Image_Rendertarget);
    grid->addWidget(GroupBox_Image_Rendertarget, 3, 0);

    GroupBox_ImageRendertargetSizeSettings = loadObjectGroup(
        QStringLiteral("GroupBox_ImageRendertargetSizeSettings"), QStringLiteral("Rendertarget size settings"),
        TabSheet_LoadImage_Image, &CheckBox_Selected_RendertargetSizeSettings,
        QStringLiteral("CheckBox_Selected_RendertargetSizeSettings"));
    CheckBox_ImageRendertarget_DefaultSize =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_DefaultSize"), QStringLiteral("Default size"),
                        GroupBox_ImageRendertargetSizeSettings);
    CheckBox_ImageRendertarget_SizeOfBackbuffer =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_SizeOfBackbuffer"), QStringLiteral("Screen size"),
                        GroupBox_ImageRendertargetSizeSettings);
    CheckBox_ImageRendertarget_ManualSize =
        loadObjectCheck(QStringLiteral("CheckBox_ImageRendertarget_ManualSize"), QStringLiteral("Manual size"),
                        GroupBox_ImageRendertargetSizeSettings);
    MouseUpDownEdit_ImageRendertarget_ManualSize_X =
        loadObjectNamed(new TMouseUpDownEdit(GroupBox_ImageRendertargetSizeSettings),
                        QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_X"));
    MouseUpDownEdit_ImageRendertarget_ManualSize_Y =
        loadObjectNamed(new TMouseUpDownEdit(GroupBox_ImageRendertargetSizeSettings),
                        QStringLiteral("MouseUpDownEdit_ImageRendertarget_ManualSize_Y"));
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_ImageRendertarget_DefaultSize),
                       static_cast<QWidget*>(CheckBox_ImageRendertarget_SizeOfBackbuffer),
                       static_cast<QWidget*>(CheckBox_ImageRendertarget_ManualSize),
                       static_cast<QWidget*>(MouseUpDownEdit_ImageRendertarget_ManualSize_X),
                       static_cast<QWidget*>(MouseUpDownEdit_ImageRendertarget_ManualSize_Y)})
        GroupBox_ImageRendertargetSizeSettings->layout()->addWidget(w);
    loadObjectCloseGroup(GroupBox_ImageRendertargetSizeSettings, CheckBox_Selected_RendertargetSizeSettings);
    grid->addWidget(GroupBox_ImageRendertargetSizeSettings, 4, 0, 1, 2);

    Panel_Settings_Rendertarget =
        loadObjectNamed(new QWidget(TabSheet_LoadImage_Image), QStringLiteral("Panel_Settings_Rendertarget"));
    auto* rtRow = new QHBoxLayout(Panel_Settings_Rendertarget);
    rtRow->setContentsMargins(0, 0, 0, 0);
    auto* depth =
        loadObjectGroup(QStringLiteral("GroupBox_Image_Rendertarget_Depth_Buffer"), QStringLiteral("Depth buffer"),
                        Panel_Settings_Rendertarget, &CheckBox_Selected_Image_Rendertarget_Depth_Buffer,
                        QStringLiteral("CheckBox_Selected_Image_Rendertarget_Depth_Buffer"));
    ComboBox_Image_Rendertarget_Depth_Buffer_Format =
        loadObjectNamed(new QComboBox(depth), QStringLiteral("ComboBox_Image_Rendertarget_Depth_Buffer_Format"));
    depth->layout()->addWidget(ComboBox_Image_Rendertarget_Depth_Buffer_Format);
    loadObjectCloseGroup(depth, CheckBox_Selected_Image_Rendertarget_Depth_Buffer);
    auto* blur =
        loadObjectGroup(QStringLiteral("GroupBox_Image_Rendertarget_MotionBlur"), QStringLiteral("Motion blur"),
                        Panel_Settings_Rendertarget, &CheckBox_Selected_Image_Rendertarget_MotionBlur,
                        QStringLiteral("CheckBox_Selected_Image_Rendertarget_MotionBlur"));
    ComboBox_Image_Rendertarget_MotionBlur_Format =
        loadObjectNamed(new QComboBox(blur), QStringLiteral("ComboBox_Image_Rendertarget_MotionBlur_Format"));
    blur->layout()->addWidget(ComboBox_Image_Rendertarget_MotionBlur_Format);
    loadObjectCloseGroup(blur, CheckBox_Selected_Image_Rendertarget_MotionBlur);
    rtRow->addWidget(depth);
    rtRow->addWidget(blur);
    grid->addWidget(Panel_Settings_Rendertarget, 3, 1);

    GroupBox_ImageSize = loadObjectGroup(QStringLiteral("GroupBox_ImageSize"), QStringLiteral("Max. image-size"),
                                         TabSheet_LoadImage_Image, &CheckBox_Selected_MaximageSize,
                                         QStringLiteral("CheckBox_Selected_MaximageSize"));
    MouseUpDownEdit_MaxImageWidth =
        loadObjectNamed(new TMouseUpDownEdit(GroupBox_ImageSize), QStringLiteral("MouseUpDownEdit_MaxImageWidth"));
    MouseUpDownEdit_MaxImageHeight =
        loadObjectNamed(new TMouseUpDownEdit(GroupBox_ImageSize), QStringLiteral("MouseUpDownEdit_MaxImageHeight"));
    GroupBox_ImageSize->layout()->addWidget(MouseUpDownEdit_MaxImageWidth);
    GroupBox_ImageSize->layout()->addWidget(MouseUpDownEdit_MaxImageHeight);
    loadObjectCloseGroup(GroupBox_ImageSize, CheckBox_Selected_MaximageSize);
    grid->addWidget(GroupBox_ImageSize, 5, 0);

    GroupBox_ImageTextureFieldSize = loadObjectGroup(
        QStringLiteral("GroupBox_ImageTextureFieldSize"), QStringLiteral("Texture size"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageTextures, QStringLiteral("CheckBox_Selected_ImageTextures"));
    ComboBox_ImageTextureFieldSize = loadObjectNamed(new QComboBox(GroupBox_ImageTextureFieldSize),
                                                     QStringLiteral("ComboBox_ImageTextureFieldSize"));
    GroupBox_ImageTextureFieldSize->layout()->addWidget(ComboBox_ImageTextureFieldSize);
    loadObjectCloseGroup(GroupBox_ImageTextureFieldSize, CheckBox_Selected_ImageTextures);
    grid->addWidget(GroupBox_ImageTextureFieldSize, 5, 1);
    connect(ComboBox_ImageTextureFieldSize, &QComboBox::activated, this,
            [this](int Index) { ComboBox_ImageTextureFieldSizeChange(Index); });

    GroupBox_ImageNumberOfSubQuaders =
        loadObjectGroup(QStringLiteral("GroupBox_ImageNumberOfSubQuaders"), QStringLiteral("Vertexes per texture"),
                        TabSheet_LoadImage_Image, &CheckBox_Selected_ImageNumberOfSubQuaders,
                        QStringLiteral("CheckBox_Selected_ImageNumberOfSubQuaders"));
    GroupBox_ImageNumberOfSubQuaders->setToolTip(
        QStringLiteral("Number of sub-quaders per texture-field (Default = 1):\r\nIncrease this values to get smoother "
                       "lights and morphings,\r\nbut for the cost of performance."));
    SpinEdit_QuadersPerTexturefieldX = loadObjectNamed(new QSpinBox(GroupBox_ImageNumberOfSubQuaders),
                                                       QStringLiteral("SpinEdit_QuadersPerTexturefieldX"));
    SpinEdit_QuadersPerTexturefieldY = loadObjectNamed(new QSpinBox(GroupBox_ImageNumberOfSubQuaders),
                                                       QStringLiteral("SpinEdit_QuadersPerTexturefieldY"));
    for (QSpinBox* spin : {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY}) {
        // The command's own range: a narrower one would rewrite a larger
        // stored count that nobody edited.
        spin->setRange(0, 100000);
        GroupBox_ImageNumberOfSubQuaders->layout()->addWidget(spin);
    }
    loadObjectCloseGroup(GroupBox_ImageNumberOfSubQuaders, CheckBox_Selected_ImageNumberOfSubQuaders);
    grid->addWidget(GroupBox_ImageNumberOfSubQuaders, 6, 0);

    GroupBox_MipmapLevels_Image = loadObjectGroup(
        QStringLiteral("GroupBox_MipmapLevels_Image"), QStringLiteral("Mipmap levels"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageMipmapCount, QStringLiteral("CheckBox_Selected_ImageMipmapCount"));
    SpinEdit_ImageMipmapCount =
        loadObjectNamed(new QSpinBox(GroupBox_MipmapLevels_Image), QStringLiteral("SpinEdit_ImageMipmapCount"));
    SpinEdit_ImageMipmapCount->setRange(0, 16);
    GroupBox_MipmapLevels_Image->layout()->addWidget(SpinEdit_ImageMipmapCount);
    loadObjectCloseGroup(GroupBox_MipmapLevels_Image, CheckBox_Selected_ImageMipmapCount);
    grid->addWidget(GroupBox_MipmapLevels_Image, 6, 1);

    RadioGroup_ImageAspectRatio = loadObjectGroup(
        QStringLiteral("RadioGroup_ImageAspectRatio"), QStringLiteral("Aspect ratio"), TabSheet_LoadImage_Image,
        &CheckBox_Selected_ImageAspectRatio, QStringLiteral("CheckBox_Selected_ImageAspectRatio"));
    RadioGroup_ImageAspectRatio_Items = new QButtonGroup(RadioGroup_ImageAspectRatio);
    const QStringList aspects = {QStringLiteral("unchanged (original)"), QStringLiteral("fit to base aspect ratio"),
                                 QStringLiteral("quadratic"), QStringLiteral("user defined:")};
    for (int i = 0; i < aspects.size(); ++i) {
        auto* radio = new QRadioButton(aspects[i], RadioGroup_ImageAspectRatio);
        radio->setObjectName(QStringLiteral("RadioGroup_ImageAspectRatio_Item%1").arg(i));
        RadioGroup_ImageAspectRatio_Items->addButton(radio, i);
        RadioGroup_ImageAspectRatio->layout()->addWidget(radio);
    }
    RadioGroup_ImageAspectRatio_Items->button(0)->setChecked(true);
    MouseUpDownEdit_UserImageAspectRatio = loadObjectNamed(new TMouseUpDownEdit(RadioGroup_ImageAspectRatio),
                                                           QStringLiteral("MouseUpDownEdit_UserImageAspectRatio"));
    RadioGroup_ImageAspectRatio->layout()->addWidget(MouseUpDownEdit_UserImageAspectRatio);
    loadObjectCloseGroup(RadioGroup_ImageAspectRatio, CheckBox_Selected_ImageAspectRatio);
    grid->addWidget(RadioGroup_ImageAspectRatio, 7, 0, 1, 2);

    Panel_Settings_Image =
        loadObjectNamed(new QWidget(TabSheet_LoadImage_Image), QStringLiteral("Panel_Settings_Image"));
    auto* imageSettings = new QGridLayout(Panel_Settings_Image);
    imageSettings->setContentsMargins(0, 0, 0, 0);
    auto* alpha = loadObjectGroup(QStringLiteral("GroupBox_ImageAlphaChannel"), QStringLiteral("Alpha- / texture-type"),
                                  Panel_Settings_Image, &CheckBox_Selected_ImageAlphaChannel,
                                  QStringLiteral("CheckBox_Selected_ImageAlphaChannel"));
    ComboBox_ImageAlphaCalcMethod =
        loadObjectNamed(new QComboBox(alpha), QStringLiteral("ComboBox_ImageAlphaCalcMethod"));
    CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero"),
                        QStringLiteral("A = 0 if neighbor-color 0"), alpha);
    alpha->layout()->addWidget(ComboBox_ImageAlphaCalcMethod);
    alpha->layout()->addWidget(CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero);
    loadObjectCloseGroup(alpha, CheckBox_Selected_ImageAlphaChannel);
    auto* alphaFile = loadObjectGroup(QStringLiteral("GroupBox_ImageAlphaSourcefile"), QStringLiteral("Alpha-file"),
                                      Panel_Settings_Image, &CheckBox_Selected_ImageAlphaSourcefile,
                                      QStringLiteral("CheckBox_Selected_ImageAlphaSourcefile"));
    Edit_ImageAlphafile = loadObjectNamed(new QLineEdit(alphaFile), QStringLiteral("Edit_ImageAlphafile"));
    CheckBox_ImageAlphafileModulateWithRGB = loadObjectCheck(QStringLiteral("CheckBox_ImageAlphafileModulateWithRGB"),
                                                             QStringLiteral("Modulate with image-RGB"), alphaFile);
    alphaFile->layout()->addWidget(Edit_ImageAlphafile);
    alphaFile->layout()->addWidget(CheckBox_ImageAlphafileModulateWithRGB);
    loadObjectCloseGroup(alphaFile, CheckBox_Selected_ImageAlphaSourcefile);
    RegisterFileDropEdit(Edit_ImageAlphafile);
    auto* borders = loadObjectGroup(QStringLiteral("GroupBox_ImageBorders"), QStringLiteral("Border-color-mirroring"),
                                    Panel_Settings_Image, &CheckBox_Selected_ImageBorders,
                                    QStringLiteral("CheckBox_Selected_ImageBorders"));
    CheckBox_ImageMirrorBorderRGB =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMirrorBorderRGB"), QStringLiteral("RGB"), borders);
    CheckBox_ImageMirrorBorderAlpha =
        loadObjectCheck(QStringLiteral("CheckBox_ImageMirrorBorderAlpha"), QStringLiteral("Alpha"), borders);
    CheckBox_ImageBordered =
        loadObjectCheck(QStringLiteral("CheckBox_ImageBordered"), QStringLiteral("Enabled"), borders);
    CheckBox_ImageBordered->setToolTip(QStringLiteral("Border this image (1 pixel black)"));
    for (QCheckBox* box : {CheckBox_ImageMirrorBorderRGB, CheckBox_ImageMirrorBorderAlpha, CheckBox_ImageBordered})
        borders->layout()->addWidget(box);
    loadObjectCloseGroup(borders, CheckBox_Selected_ImageBorders);
    auto* compression = loadObjectGroup(
        QStringLiteral("GroupBox_ImageTextureCompression"), QStringLiteral("Texture compression"), Panel_Settings_Image,
        &CheckBox_Selected_ImageCompressed, QStringLiteral("CheckBox_Selected_ImageCompressed"));
    CheckBox_ImageTexture_Compressed = loadObjectCheck(QStringLiteral("CheckBox_ImageTexture_Compressed"),
                                                       QStringLiteral("Use compressed format"), compression);
    compression->layout()->addWidget(CheckBox_ImageTexture_Compressed);
    loadObjectCloseGroup(compression, CheckBox_Selected_ImageCompressed);
    compression->hide();
    imageSettings->addWidget(alpha, 0, 0);
    imageSettings->addWidget(alphaFile, 0, 1);
    imageSettings->addWidget(borders, 1, 0);
    imageSettings->addWidget(compression, 1, 1);
    grid->addWidget(Panel_Settings_Image, 8, 0, 1, 2);

    auto* another = loadObjectGroup(QStringLiteral("GroupBox_ImageTex_FromAnotherObject"),
                                    QStringLiteral("Use texture from another object"), TabSheet_LoadImage_Image,
                                    &CheckBox_Selected_ImageTex_FromAnotherObject_Relative,
                                    QStringLiteral("CheckBox_Selected_ImageTex_FromAnotherObject_Relative"));
    CheckBox_Selected_ImageTex_FromAnotherObject_Relative->setToolTip(
        QStringLiteral("Set relative address for all selected commands"));
    CheckBox_Selected_ImageTex_FromAnotherObject_Absolute =
        loadObjectNamed(new QCheckBox(QStringLiteral(" "), another),
                        QStringLiteral("CheckBox_Selected_ImageTex_FromAnotherObject_Absolute"));
    CheckBox_Selected_ImageTex_FromAnotherObject_Absolute->setToolTip(
        QStringLiteral("Set absolute destination address for all selected commands"));
    SpinEdit_ImageTex_FromAnotherObject_Address =
        loadObjectNamed(new QSpinBox(another), QStringLiteral("SpinEdit_ImageTex_FromAnotherObject_Address"));
    SpinEdit_ImageTex_FromAnotherObject_Address->setRange(-300, 300);
    SpinEdit_ImageTex_FromAnotherObject_TextureLevel =
        loadObjectNamed(new QSpinBox(another), QStringLiteral("SpinEdit_ImageTex_FromAnotherObject_TextureLevel"));
    SpinEdit_ImageTex_FromAnotherObject_TextureLevel->setRange(0, 2);
    Label_ImageTex_FromAnotherObject =
        loadObjectNamed(new QLabel(another), QStringLiteral("Label_ImageTex_FromAnotherObject"));
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_ImageTex_FromAnotherObject_Address),
                       static_cast<QWidget*>(SpinEdit_ImageTex_FromAnotherObject_TextureLevel),
                       static_cast<QWidget*>(Label_ImageTex_FromAnotherObject)})
        another->layout()->addWidget(w);
    another->layout()->addWidget(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute);
    loadObjectCloseGroup(another, CheckBox_Selected_ImageTex_FromAnotherObject_Relative);
    // The absolute and the relative box exclude each other.
    connect(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_ImageTex_FromAnotherObject_Relative, false);
    });
    connect(CheckBox_Selected_ImageTex_FromAnotherObject_Relative, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_ImageTex_FromAnotherObject_Absolute, false);
    });
    grid->addWidget(another, 9, 0, 1, 2);

    auto* description =
        loadObjectGroup(QStringLiteral("GroupBox_Image_NameDescription"), QStringLiteral("Name / Description"),
                        TabSheet_LoadImage_Image, &CheckBox_Selected_Image_NameDescription,
                        QStringLiteral("CheckBox_Selected_Image_NameDescription"));
    Edit_Image_NameDescription =
        loadObjectNamed(new QLineEdit(description), QStringLiteral("Edit_Image_NameDescription"));
    description->layout()->addWidget(Edit_Image_NameDescription);
    loadObjectCloseGroup(description, CheckBox_Selected_Image_NameDescription);
    grid->addWidget(description, 10, 0, 1, 2);
    grid->setRowStretch(11, 1);
}

// The Mask[1] / Mask[2] panel: one panel that moves to the active mask tab.
void TForm_MirevoObjectLoadObjectCommandEditor::BuildTexturesMaskPanel() {
    TabSheet_LoadImage_Mask_1 = loadObjectPage(QStringLiteral("TabSheet_LoadImage_Mask_1"));
    TabSheet_LoadImage_Mask_2 = loadObjectPage(QStringLiteral("TabSheet_LoadImage_Mask_2"));
    Panel_LoadImage_MaskData =
        loadObjectNamed(new QWidget(TabSheet_LoadImage_Mask_1), QStringLiteral("Panel_LoadImage_MaskData"));
    auto* maskGrid = new QGridLayout(Panel_LoadImage_MaskData);
    maskGrid->setContentsMargins(0, 0, 0, 0);
    maskGrid->setSpacing(2);
    auto* maskFile =
        loadObjectGroup(QStringLiteral("GroupBox_Maskfile"), QStringLiteral("Filename"), Panel_LoadImage_MaskData,
                        &CheckBox_Selected_MaskFile, QStringLiteral("CheckBox_Selected_MaskFile"));
    Edit_Maskfile = loadObjectNamed(new QLineEdit(maskFile), QStringLiteral("Edit_Maskfile"));
    Label_MaskOriginal_Infos = loadObjectNamed(new QLabel(maskFile), QStringLiteral("Label_MaskOriginal_Infos"));
    maskFile->layout()->addWidget(Edit_Maskfile);
    maskFile->layout()->addWidget(Label_MaskOriginal_Infos);
    loadObjectCloseGroup(maskFile, CheckBox_Selected_MaskFile);
    RegisterFileDropEdit(Edit_Maskfile);
    auto* maskType =
        loadObjectGroup(QStringLiteral("GroupBox_MaskType"), QStringLiteral("Type"), Panel_LoadImage_MaskData);
    CheckBox_MaskfileIsImage =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsImage"), QStringLiteral("Image - enhanced"), maskType);
    CheckBox_MaskfileIsImageDirect =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsImageDirect"), QStringLiteral("Image - direct"), maskType);
    CheckBox_MaskfileIsVideo =
        loadObjectCheck(QStringLiteral("CheckBox_MaskfileIsVideo"), QStringLiteral("Video"), maskType);
    CheckBox_MaskIsRendertarget =
        loadObjectCheck(QStringLiteral("CheckBox_MaskIsRendertarget"), QStringLiteral("Rendertarget"), maskType);
    CheckBox_MaskTextureHasImageTexSize =
        loadObjectCheck(QStringLiteral("CheckBox_MaskTextureHasImageTexSize"), QStringLiteral("Image-size"), maskType);
    for (QCheckBox* box : {CheckBox_MaskfileIsImage, CheckBox_MaskfileIsImageDirect, CheckBox_MaskfileIsVideo,
                           CheckBox_MaskIsRendertarget, CheckBox_MaskTextureHasImageTexSize})
        maskType->layout()->addWidget(box);
    auto* maskFormat = loadObjectGroup(QStringLiteral("GroupBox_Mask_Rendertarget"), QStringLiteral("Videostream"),
                                       Panel_LoadImage_MaskData, &CheckBox_Selected_Mask_Rendertarget,
                                       QStringLiteral("CheckBox_Selected_Mask_Rendertarget"));
    ComboBox_Mask_Rendertarget_Format =
        loadObjectNamed(new QComboBox(maskFormat), QStringLiteral("ComboBox_Mask_Rendertarget_Format"));
    maskFormat->layout()->addWidget(ComboBox_Mask_Rendertarget_Format);
    loadObjectCloseGroup(maskFormat, CheckBox_Selected_Mask_Rendertarget);
    auto* maskSize =
        loadObjectGroup(QStringLiteral("GroupBox_MaskSize"), QStringLiteral("Mask-size"), Panel_LoadImage_MaskData,
                        &CheckBox_Selected_MaskTexture, QStringLiteral("CheckBox_Selected_MaskTexture"));
    ComboBox_MaskSize = loadObjectNamed(new QComboBox(maskSize), QStringLiteral("ComboBox_MaskSize"));
    MouseUpDownEdit_MaskSize_X =
        loadObjectNamed(new TMouseUpDownEdit(maskSize), QStringLiteral("MouseUpDownEdit_MaskSize_X"));
    MouseUpDownEdit_MaskSize_Y =
        loadObjectNamed(new TMouseUpDownEdit(maskSize), QStringLiteral("MouseUpDownEdit_MaskSize_Y"));
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_MaskSize), static_cast<QWidget*>(MouseUpDownEdit_MaskSize_X),
                       static_cast<QWidget*>(MouseUpDownEdit_MaskSize_Y)})
        maskSize->layout()->addWidget(w);
    loadObjectCloseGroup(maskSize, CheckBox_Selected_MaskTexture);
    auto* maskMips = loadObjectGroup(QStringLiteral("GroupBox_MipmapLevels_Mask"), QStringLiteral("Mipmap levels"),
                                     Panel_LoadImage_MaskData, &CheckBox_Selected_MaskMipmapCount,
                                     QStringLiteral("CheckBox_Selected_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount = loadObjectNamed(new QSpinBox(maskMips), QStringLiteral("SpinEdit_MaskMipmapCount"));
    SpinEdit_MaskMipmapCount->setRange(0, 16);
    maskMips->layout()->addWidget(SpinEdit_MaskMipmapCount);
    loadObjectCloseGroup(maskMips, CheckBox_Selected_MaskMipmapCount);
    auto* maskAlpha = loadObjectGroup(
        QStringLiteral("GroupBox_MaskAlphaChannel"), QStringLiteral("Alpha- / texture-type"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_MaskAlphaChannel, QStringLiteral("CheckBox_Selected_MaskAlphaChannel"));
    ComboBox_MaskAlphaCalcMethod =
        loadObjectNamed(new QComboBox(maskAlpha), QStringLiteral("ComboBox_MaskAlphaCalcMethod"));
    CheckBox_MaskAlphaZeroIfNeighborPixelZero =
        loadObjectCheck(QStringLiteral("CheckBox_MaskAlphaZeroIfNeighborPixelZero"),
                        QStringLiteral("A = 0 if neighbor-color 0"), maskAlpha);
    maskAlpha->layout()->addWidget(ComboBox_MaskAlphaCalcMethod);
    maskAlpha->layout()->addWidget(CheckBox_MaskAlphaZeroIfNeighborPixelZero);
    loadObjectCloseGroup(maskAlpha, CheckBox_Selected_MaskAlphaChannel);
    auto* maskAlphaFile = loadObjectGroup(QStringLiteral("GroupBox_MaskAlphaFile"), QStringLiteral("Alpha-file"),
                                          Panel_LoadImage_MaskData, &CheckBox_Selected_MaskAlphaSourcefile,
                                          QStringLiteral("CheckBox_Selected_MaskAlphaSourcefile"));
    Edit_MaskAlphafile = loadObjectNamed(new QLineEdit(maskAlphaFile), QStringLiteral("Edit_MaskAlphafile"));
    CheckBox_MaskAlphafileModulateWithRGB = loadObjectCheck(QStringLiteral("CheckBox_MaskAlphafileModulateWithRGB"),
                                                            QStringLiteral("Modulate with mask-RGB"), maskAlphaFile);
    maskAlphaFile->layout()->addWidget(Edit_MaskAlphafile);
    maskAlphaFile->layout()->addWidget(CheckBox_MaskAlphafileModulateWithRGB);
    loadObjectCloseGroup(maskAlphaFile, CheckBox_Selected_MaskAlphaSourcefile);
    RegisterFileDropEdit(Edit_MaskAlphafile);
    auto* maskCompression =
        loadObjectGroup(QStringLiteral("GroupBox_MaskTextureCompression"), QStringLiteral("Texture compression"),
                        Panel_LoadImage_MaskData, &CheckBox_Selected_MaskCompressed,
                        QStringLiteral("CheckBox_Selected_MaskCompressed"));
    CheckBox_MaskTexture_Compressed = loadObjectCheck(QStringLiteral("CheckBox_MaskTexture_Compressed"),
                                                      QStringLiteral("Use compressed format"), maskCompression);
    maskCompression->layout()->addWidget(CheckBox_MaskTexture_Compressed);
    loadObjectCloseGroup(maskCompression, CheckBox_Selected_MaskCompressed);
    maskCompression->hide();
    auto* maskDescription = loadObjectGroup(
        QStringLiteral("GroupBox_Mask_NameDescription"), QStringLiteral("Name / Description"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_Mask_NameDescription, QStringLiteral("CheckBox_Selected_Mask_NameDescription"));
    Edit_Mask_NameDescription =
        loadObjectNamed(new QLineEdit(maskDescription), QStringLiteral("Edit_Mask_NameDescription"));
    maskDescription->layout()->addWidget(Edit_Mask_NameDescription);
    loadObjectCloseGroup(maskDescription, CheckBox_Selected_Mask_NameDescription);
    RadioGroup_MaskAspectRatio = loadObjectGroup(
        QStringLiteral("RadioGroup_MaskAspectRatio"), QStringLiteral("Aspect ratio"), Panel_LoadImage_MaskData,
        &CheckBox_Selected_MaskAspectRatio, QStringLiteral("CheckBox_Selected_MaskAspectRatio"));
    RadioGroup_MaskAspectRatio_Items = new QButtonGroup(RadioGroup_MaskAspectRatio);
    const QStringList maskAspects = {QStringLiteral("unchanged (original)"), QStringLiteral("fit to image"),
                                     QStringLiteral("fit to base aspect ratio"), QStringLiteral("quadratic"),
                                     QStringLiteral("user defined:")};
    for (int i = 0; i < maskAspects.size(); ++i) {
        auto* radio = new QRadioButton(maskAspects[i], RadioGroup_MaskAspectRatio);
        radio->setObjectName(QStringLiteral("RadioGroup_MaskAspectRatio_Item%1").arg(i));
        RadioGroup_MaskAspectRatio_Items->addButton(radio, i);
        RadioGroup_MaskAspectRatio->layout()->addWidget(radio);
    }
    RadioGroup_MaskAspectRatio_Items->button(0)->setChecked(true);
    MouseUpDownEdit_MaskAspectRatio = loadObjectNamed(new TMouseUpDownEdit(RadioGroup_MaskAspectRatio),
                                                      QStringLiteral("MouseUpDownEdit_MaskAspectRatio"));
    RadioGroup_MaskAspectRatio->layout()->addWidget(MouseUpDownEdit_MaskAspectRatio);
    loadObjectCloseGroup(RadioGroup_MaskAspectRatio, CheckBox_Selected_MaskAspectRatio);
    auto* maskAnother = loadObjectGroup(QStringLiteral("GroupBox_MaskTex_FromAnotherObject"),
                                        QStringLiteral("Use texture from another object"), Panel_LoadImage_MaskData,
                                        &CheckBox_Selected_MaskTex_FromAnotherObject_Relative,
                                        QStringLiteral("CheckBox_Selected_MaskTex_FromAnotherObject_Relative"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Relative->setToolTip(
        QStringLiteral("Set relative address for all selected commands"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Absolute =
        loadObjectNamed(new QCheckBox(QStringLiteral(" "), maskAnother),
                        QStringLiteral("CheckBox_Selected_MaskTex_FromAnotherObject_Absolute"));
    CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->setToolTip(
        QStringLiteral("Set absolute destination address for all selected commands"));
    SpinEdit_MaskTex_FromAnotherObject_Address =
        loadObjectNamed(new QSpinBox(maskAnother), QStringLiteral("SpinEdit_MaskTex_FromAnotherObject_Address"));
    SpinEdit_MaskTex_FromAnotherObject_Address->setRange(-300, 300);
    SpinEdit_MaskTex_FromAnotherObject_TextureLevel =
        loadObjectNamed(new QSpinBox(maskAnother), QStringLiteral("SpinEdit_MaskTex_FromAnotherObject_TextureLevel"));
    SpinEdit_MaskTex_FromAnotherObject_TextureLevel->setRange(0, 2);
    Label_MaskTex_FromAnotherObject =
        loadObjectNamed(new QLabel(maskAnother), QStringLiteral("Label_MaskTex_FromAnotherObject"));
    for (QWidget* w : {static_cast<QWidget*>(SpinEdit_MaskTex_FromAnotherObject_Address),
                       static_cast<QWidget*>(SpinEdit_MaskTex_FromAnotherObject_TextureLevel),
                       static_cast<QWidget*>(Label_MaskTex_FromAnotherObject)})
        maskAnother->layout()->addWidget(w);
    maskAnother->layout()->addWidget(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute);
    loadObjectCloseGroup(maskAnother, CheckBox_Selected_MaskTex_FromAnotherObject_Relative);
    connect(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_MaskTex_FromAnotherObject_Relative, false);
    });
    connect(CheckBox_Selected_MaskTex_FromAnotherObject_Relative, &QCheckBox::clicked, this, [this](bool On) {
        if (On) loadObjectSetChecked(CheckBox_Selected_MaskTex_FromAnotherObject_Absolute, false);
    });
    maskGrid->addWidget(maskFile, 0, 0, 1, 2);
    maskGrid->addWidget(maskType, 1, 0, 1, 2);
    maskGrid->addWidget(maskFormat, 2, 0);
    maskGrid->addWidget(maskSize, 2, 1);
    maskGrid->addWidget(maskMips, 3, 0);
    maskGrid->addWidget(maskAlpha, 3, 1);
    maskGrid->addWidget(maskAlphaFile, 4, 0, 1, 2);
    maskGrid->addWidget(RadioGroup_MaskAspectRatio, 5, 0, 1, 2);
    maskGrid->addWidget(maskAnother, 6, 0, 1, 2);
    maskGrid->addWidget(maskCompression, 7, 0, 1, 2);
    maskGrid->addWidget(maskDescription, 8, 0, 1, 2);
    maskGrid->setRowStretch(9, 1);
    TabSheet_LoadImage_Mask_1->layout()->addWidget(Panel_LoadImage_MaskData);
}

void TForm_MirevoObjectLoadObjectCommandEditor::BuildStreamingPage() {
    TabSheet_StreamingMediaSettings = loadObjectPage(QStringLiteral("TabSheet_StreamingMediaSettings"));
    auto* page = static_cast<QVBoxLayout*>(TabSheet_StreamingMediaSettings->layout());
    auto* head = loadObjectGroup(QStringLiteral("GroupBox_ObjectType"), QStringLiteral("streaming"),
                                 TabSheet_StreamingMediaSettings, &CheckBox_Selected_streamingType,
                                 QStringLiteral("CheckBox_Selected_streamingType"));
    CheckBox_StreamingMedia_PlayVideo =
        loadObjectCheck(QStringLiteral("CheckBox_StreamingMedia_PlayVideo"), QStringLiteral("Video"), head);
    CheckBox_StreamingMedia_PlayAudio =
        loadObjectCheck(QStringLiteral("CheckBox_StreamingMedia_PlayAudio"), QStringLiteral("Audio"), head);
    CheckBox_StreamingMedia_PlayAudio->setToolTip(QStringLiteral("stream Audio"));
    ComboBox_streaminMedia_SourceType =
        loadObjectNamed(new QComboBox(head), QStringLiteral("ComboBox_streaminMedia_SourceType"));
    Label_VideoStreamSettings = loadObjectNamed(new QLabel(head), QStringLiteral("Label_VideoStreamSettings"));
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_StreamingMedia_PlayVideo),
          static_cast<QWidget*>(CheckBox_StreamingMedia_PlayAudio),
          static_cast<QWidget*>(ComboBox_streaminMedia_SourceType), static_cast<QWidget*>(Label_VideoStreamSettings)})
        head->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(head->layout())->addStretch(1);
    loadObjectCloseGroup(head, CheckBox_Selected_streamingType);
    page->addWidget(head);
    PageControl_streamingMEDIA_Settings = loadObjectNamed(new QTabWidget(TabSheet_StreamingMediaSettings),
                                                          QStringLiteral("PageControl_streamingMEDIA_Settings"));
    page->addWidget(PageControl_streamingMEDIA_Settings, 100);
    // Keeps the head at the top while nothing is streamed.
    page->addStretch(1);

    auto timeGroup = [](const QString& Name, const QString& Caption, QWidget* Parent, TMouseUpDownEdit** Edit,
                        const QString& EditName, QCheckBox** Selected, const QString& SelectedName) {
        auto* box = loadObjectGroup(Name, Caption, Parent, Selected, SelectedName);
        *Edit = loadObjectNamed(new TMouseUpDownEdit(box), EditName);
        box->layout()->addWidget(*Edit);
        loadObjectCloseGroup(box, Selected ? *Selected : nullptr);
        return box;
    };

    // File
    TabSheet_streamingMEDIA_MediaFile_File = loadObjectPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_File"));
    auto* audioStreams = loadObjectGroup(QStringLiteral("GroupBox_AudioStreams"), QStringLiteral("Audio streams"),
                                         TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_AudioStreamID,
                                         QStringLiteral("CheckBox_Selected_AudioStreamID"));
    ListBox_AudioStreamID = loadObjectNamed(new QListWidget(audioStreams), QStringLiteral("ListBox_AudioStreamID"));
    ListBox_AudioStreamID->setMaximumHeight(50);
    audioStreams->layout()->addWidget(ListBox_AudioStreamID);
    loadObjectCloseGroup(audioStreams, CheckBox_Selected_AudioStreamID);
    auto* videoStreams = loadObjectGroup(QStringLiteral("GroupBox_VideoStreams"), QStringLiteral("Video streams"),
                                         TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_VideoStreamID,
                                         QStringLiteral("CheckBox_Selected_VideoStreamID"));
    ListBox_VideoStreamID = loadObjectNamed(new QListWidget(videoStreams), QStringLiteral("ListBox_VideoStreamID"));
    ListBox_VideoStreamID->setMaximumHeight(50);
    videoStreams->layout()->addWidget(ListBox_VideoStreamID);
    loadObjectCloseGroup(videoStreams, CheckBox_Selected_VideoStreamID);
    auto* fileName =
        loadObjectGroup(QStringLiteral("GroupBox_StreaminMediaSource_FileName"), QStringLiteral("Filename"),
                        TabSheet_streamingMEDIA_MediaFile_File, &CheckBox_Selected_StreamingMedia_Source_File,
                        QStringLiteral("CheckBox_Selected_StreamingMedia_Source_File"));
    Edit_StreamingMediaSource_File =
        loadObjectNamed(new QLineEdit(fileName), QStringLiteral("Edit_StreamingMediaSource_File"));
    fileName->layout()->addWidget(Edit_StreamingMediaSource_File);
    loadObjectCloseGroup(fileName, CheckBox_Selected_StreamingMedia_Source_File);
    RegisterFileDropEdit(Edit_StreamingMediaSource_File);
    for (QWidget* w :
         {static_cast<QWidget*>(audioStreams), static_cast<QWidget*>(videoStreams), static_cast<QWidget*>(fileName)})
        TabSheet_streamingMEDIA_MediaFile_File->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_MediaFile_File->layout())->addStretch(1);

    // Audio
    TabSheet_streamingMediaFile_Audio = loadObjectPage(QStringLiteral("TabSheet_streamingMediaFile_Audio"));
    auto* mixer = loadObjectGroup(QStringLiteral("GroupBox_AudioChannelMixer"), QStringLiteral("Channel mixer"),
                                  TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_AudioChannelMixer,
                                  QStringLiteral("CheckBox_Selected_AudioChannelMixer"));
    StringGrid_AudioChannelMixer =
        loadObjectNamed(new QTableWidget(mixer), QStringLiteral("StringGrid_AudioChannelMixer"));
    StringGrid_AudioChannelMixer->setMaximumHeight(110);
    mixer->layout()->addWidget(StringGrid_AudioChannelMixer);
    loadObjectCloseGroup(mixer, CheckBox_Selected_AudioChannelMixer);
    auto* volume = timeGroup(QStringLiteral("GroupBox_StreamingMedia_AudioMasterVolume"), QStringLiteral("Volume"),
                             TabSheet_streamingMediaFile_Audio, &MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                             QStringLiteral("MouseUpDownEdit_StreamingMedia_AudioMasterVolume"),
                             &CheckBox_Selected_StreamingMedia_AudioMasterVolume,
                             QStringLiteral("CheckBox_Selected_StreamingMedia_AudioMasterVolume"));
    MouseUpDownEdit_StreamingMedia_AudioMasterVolume->setToolTip(
        QStringLiteral("Master volume (for all used waveplayers)"));
    auto* players =
        loadObjectGroup(QStringLiteral("GroupBox_WaveplayerAssignment"), QStringLiteral("Waveplayer assignment"),
                        TabSheet_streamingMediaFile_Audio, &CheckBox_Selected_WaveplayerAssignment,
                        QStringLiteral("CheckBox_Selected_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment =
        loadObjectNamed(new QTableWidget(2, 4, players), QStringLiteral("StringGrid_WaveplayerAssignment"));
    StringGrid_WaveplayerAssignment->setToolTip(QStringLiteral("Assignment by volume-factor (0 = unused)"));
    StringGrid_WaveplayerAssignment->setMaximumHeight(70);
    players->layout()->addWidget(StringGrid_WaveplayerAssignment);
    loadObjectCloseGroup(players, CheckBox_Selected_WaveplayerAssignment);
    auto* fades = new QWidget(TabSheet_streamingMediaFile_Audio);
    auto* fadesRow = new QHBoxLayout(fades);
    fadesRow->setContentsMargins(0, 0, 0, 0);
    fadesRow->addWidget(timeGroup(QStringLiteral("GroupBox_Audio_FadeIN"), QStringLiteral("Fade-IN"), fades,
                                  &MouseUpDownEdit_Audio_FadeIN, QStringLiteral("MouseUpDownEdit_Audio_FadeIN"),
                                  &CheckBox_Selected_Audio_FadeIn, QStringLiteral("CheckBox_Selected_Audio_FadeIn")));
    fadesRow->addWidget(timeGroup(QStringLiteral("GroupBox_Audio_FadeOut"), QStringLiteral("Fade-OUT"), fades,
                                  &MouseUpDownEdit_Audio_FadeOut, QStringLiteral("MouseUpDownEdit_Audio_FadeOut"),
                                  &CheckBox_Selected_Audio_FadeOut, QStringLiteral("CheckBox_Selected_Audio_FadeOut")));
    for (QWidget* w : {static_cast<QWidget*>(mixer), static_cast<QWidget*>(volume), static_cast<QWidget*>(players),
                       static_cast<QWidget*>(fades)})
        TabSheet_streamingMediaFile_Audio->layout()->addWidget(w);

    // Video
    TabSheet_streamingMEDIA_VideoSettings = loadObjectPage(QStringLiteral("TabSheet_streamingMEDIA_VideoSettings"));
    auto* multibuffer =
        loadObjectGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_Multibuffer"), QStringLiteral("Multibuffer"),
                        TabSheet_streamingMEDIA_VideoSettings, &CheckBox_Selected_streamingMEDIA_Video_Multibuffer,
                        QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_Multibuffer"));
    CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings =
        loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings"),
                        QStringLiteral("Use project settings"), multibuffer);
    CheckBox_streamingMEDIA_Multibuffer_Enable =
        loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_Multibuffer_Enable"),
                        QStringLiteral("Use multibuffer engine"), multibuffer);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength =
        loadObjectNamed(new QSpinBox(multibuffer), QStringLiteral("SpinEdit_VideoMultibufferEngine_BufferTotalLength"));
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setRange(100, 300000);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setSingleStep(100);
    ComboBox_VideoMultibufferEngine_Presets =
        loadObjectNamed(new QComboBox(multibuffer), QStringLiteral("ComboBox_VideoMultibufferEngine_Presets"));
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings),
                       static_cast<QWidget*>(CheckBox_streamingMEDIA_Multibuffer_Enable),
                       static_cast<QWidget*>(SpinEdit_VideoMultibufferEngine_BufferTotalLength),
                       static_cast<QWidget*>(ComboBox_VideoMultibufferEngine_Presets)})
        multibuffer->layout()->addWidget(w);
    loadObjectCloseGroup(multibuffer, CheckBox_Selected_streamingMEDIA_Video_Multibuffer);
    auto comboGroup = [](const QString& Name, const QString& Caption, QWidget* Parent, QComboBox** Combo,
                         const QString& ComboName, QCheckBox** Selected, const QString& SelectedName) {
        auto* box = loadObjectGroup(Name, Caption, Parent, Selected, SelectedName);
        *Combo = loadObjectNamed(new QComboBox(box), ComboName);
        box->layout()->addWidget(*Combo);
        loadObjectCloseGroup(box, *Selected);
        return box;
    };
    auto* videoRow = new QWidget(TabSheet_streamingMEDIA_VideoSettings);
    auto* videoRowLayout = new QHBoxLayout(videoRow);
    videoRowLayout->setContentsMargins(0, 0, 0, 0);
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_FrameBlending"),
                                         QStringLiteral("Frame blending"), videoRow,
                                         &ComboBox_streamingMEDIA_Video_FrameBlending_Technique,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_FrameBlending_Technique"),
                                         &CheckBox_Selected_streamingMEDIA_Video_FrameBlending,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_FrameBlending")));
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_Engine"),
                                         QStringLiteral("Engine"), videoRow, &ComboBox_streamingMEDIA_Video_Engine,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_Engine"),
                                         &CheckBox_Selected_streamingMEDIA_Video_Engine,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_Engine")));
    videoRowLayout->addWidget(comboGroup(QStringLiteral("GroupBox_streamingMEDIA_Video_3DStereo"),
                                         QStringLiteral("3D-Stereo"), videoRow, &ComboBox_streamingMEDIA_Video_3DStereo,
                                         QStringLiteral("ComboBox_streamingMEDIA_Video_3DStereo"),
                                         &CheckBox_Selected_streamingMEDIA_Video_3DStereo,
                                         QStringLiteral("CheckBox_Selected_streamingMEDIA_Video_3DStereo")));
    TabSheet_streamingMEDIA_VideoSettings->layout()->addWidget(multibuffer);
    TabSheet_streamingMEDIA_VideoSettings->layout()->addWidget(videoRow);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_VideoSettings->layout())->addStretch(1);

    // Playback
    TabSheet_streamingMEDIA_MediaFile_Playback =
        loadObjectPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Playback"));
    auto* clock =
        loadObjectGroup(QStringLiteral("GroupBox_streamingMEDIA_Clock"), QStringLiteral("Synchronization / Loop"),
                        TabSheet_streamingMEDIA_MediaFile_Playback, &CheckBox_Selected_streamingMEDIA_Clock,
                        QStringLiteral("CheckBox_Selected_streamingMEDIA_Clock"));
    CheckBox_streaminMEDIA_Synctype_Live = loadObjectCheck(QStringLiteral("CheckBox_streaminMEDIA_Synctype_Live"),
                                                           QStringLiteral("Live (Sync. to own clock)"), clock);
    CheckBox_streamingMEDIA_Start_TriggeredByCommand = loadObjectCheck(
        QStringLiteral("CheckBox_streamingMEDIA_Start_TriggeredByCommand"), QStringLiteral("Autostart"), clock);
    CheckBox_streamingMEDIA_ZELNETEnabled = loadObjectCheck(QStringLiteral("CheckBox_streamingMEDIA_ZELNETEnabled"),
                                                            QStringLiteral("ZEL-NET enabled"), clock);
    CheckBox_streamingMEDIA_ZELNETEnabled->setToolTip(QStringLiteral("Allows to control this live-video by ZEL-NET"));
    SpinEdit_streaminMEDIA_Loop_NumLoops =
        loadObjectNamed(new QSpinBox(clock), QStringLiteral("SpinEdit_streaminMEDIA_Loop_NumLoops"));
    SpinEdit_streaminMEDIA_Loop_NumLoops->setRange(-1, 1000000);
    SpinEdit_streaminMEDIA_Loop_NumLoops->setToolTip(
        QStringLiteral("-1=loop forever, 0=don´t loop (play once), 1=one loop (play twice), ..."));
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = loadObjectNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset = loadObjectNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN = loadObjectNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN->setToolTip(
        QStringLiteral("-1=always visible, 0=unvisible until start"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT = loadObjectNamed(
        new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT->setToolTip(QStringLiteral("-1=stay visible"));
    MouseUpDownEdit_streamingMEDIA_LiveStream_Delay =
        loadObjectNamed(new TMouseUpDownEdit(clock), QStringLiteral("MouseUpDownEdit_streamingMEDIA_LiveStream_Delay"));
    auto* clockGrid = new QGridLayout;
    clockGrid->addWidget(CheckBox_streaminMEDIA_Synctype_Live, 0, 0);
    clockGrid->addWidget(CheckBox_streamingMEDIA_Start_TriggeredByCommand, 0, 1);
    clockGrid->addWidget(CheckBox_streamingMEDIA_ZELNETEnabled, 0, 2);
    clockGrid->addWidget(new QLabel(QStringLiteral("Loop"), clock), 1, 0);
    clockGrid->addWidget(SpinEdit_streaminMEDIA_Loop_NumLoops, 1, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("time(s)"), clock), 1, 2);
    clockGrid->addWidget(new QLabel(QStringLiteral("Crossfade:"), clock), 2, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, 2, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("Duration offset:"), clock), 3, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset, 3, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("in"), clock), 4, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, 4, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("out:"), clock), 5, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, 5, 1);
    clockGrid->addWidget(new QLabel(QStringLiteral("Delay:"), clock), 6, 0);
    clockGrid->addWidget(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, 6, 1);
    static_cast<QHBoxLayout*>(clock->layout())->addLayout(clockGrid);
    loadObjectCloseGroup(clock, CheckBox_Selected_streamingMEDIA_Clock);
    auto* positions = new QWidget(TabSheet_streamingMEDIA_MediaFile_Playback);
    auto* positionsGrid = new QGridLayout(positions);
    positionsGrid->setContentsMargins(0, 0, 0, 0);
    positionsGrid->addWidget(timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlayfromPosition"),
                                       QStringLiteral("START at (Play file from)"), positions,
                                       &MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                                       QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayfromPosition"),
                                       &CheckBox_Selected_StreamingMedia_PlayfromPosition,
                                       QStringLiteral("CheckBox_Selected_StreamingMedia_PlayfromPosition")),
                             0, 0);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlayToPosition"), QStringLiteral("STOP playback at"),
                  positions, &MouseUpDownEdit_StreamingMedia_PlayToPosition,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_PlayToPosition"),
                  &CheckBox_Selected_StreamingMedia_PlayToPosition,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_PlayToPosition")),
        0, 1);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_PlaybackRate"), QStringLiteral("Playback rate"), positions,
                  &MouseUpDownEdit_StreamingMedia_PlaybackRate,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_PlaybackRate"),
                  &CheckBox_Selected_StreamingMedia_PlaybackRate,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_PlaybackRate")),
        1, 0);
    positionsGrid->addWidget(
        timeGroup(QStringLiteral("GroupBox_StreamingMedia_StartOffsetTime"), QStringLiteral("START offset/delay"),
                  positions, &MouseUpDownEdit_StreamingMedia_StartOffsetTime,
                  QStringLiteral("MouseUpDownEdit_StreamingMedia_StartOffsetTime"),
                  &CheckBox_Selected_StreamingMedia_StartOffsetTime,
                  QStringLiteral("CheckBox_Selected_StreamingMedia_StartOffsetTime")),
        1, 1);
    TabSheet_streamingMEDIA_MediaFile_Playback->layout()->addWidget(clock);
    TabSheet_streamingMEDIA_MediaFile_Playback->layout()->addWidget(positions);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_MediaFile_Playback->layout())->addStretch(1);

    // Codecs and capture: the media layer's filter frames.
    TabSheet_streamingMEDIA_MediaFile_Codecs =
        loadObjectPage(QStringLiteral("TabSheet_streamingMEDIA_MediaFile_Codecs"));
    Frame_QMX_DSFilterConfiguration_FileSource =
        loadObjectNamed(new TFrame_QMX_DSFilterConfiguration_FileSource(TabSheet_streamingMEDIA_MediaFile_Codecs),
                        QStringLiteral("Frame_QMX_DSFilterConfiguration_FileSource"));
    TabSheet_streamingMEDIA_MediaFile_Codecs->layout()->addWidget(Frame_QMX_DSFilterConfiguration_FileSource);
    auto framePage = [](const QString& PageName, TFrame_QMX_DSFilterConfiguration** Frame, const QString& FrameName) {
        QWidget* page = loadObjectPage(PageName);
        *Frame = loadObjectNamed(new TFrame_QMX_DSFilterConfiguration(page), FrameName);
        page->layout()->addWidget(*Frame);
        static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
        return page;
    };
    TabSheet_streamingMEDIA_LiveCaptureDevice_Device =
        framePage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Device"),
                  &Frame_QMX_DSFilterConfiguration_CaptureDevice,
                  QStringLiteral("Frame_QMX_DSFilterConfiguration_CaptureDevice"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar = framePage(
        QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar"), &Frame_QMX_DSFilterConfiguration_Crossbar,
        QStringLiteral("Frame_QMX_DSFilterConfiguration_Crossbar"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter =
        framePage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter"),
                  &Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter,
                  QStringLiteral("Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter"));
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings =
        loadObjectPage(QStringLiteral("TabSheet_streamingMEDIA_LiveCaptureDevice_Settings"));
    auto* graph = loadObjectGroup(QStringLiteral("GroupBox_Graph"), QStringLiteral("Graph"),
                                  TabSheet_streamingMEDIA_LiveCaptureDevice_Settings, &CheckBox_Selected_UseRefClock,
                                  QStringLiteral("CheckBox_Selected_UseRefClock"));
    CheckBox_UseReferenceClock =
        loadObjectCheck(QStringLiteral("CheckBox_UseReferenceClock"), QStringLiteral("Use Reference-Clock"), graph);
    graph->layout()->addWidget(CheckBox_UseReferenceClock);
    loadObjectCloseGroup(graph, CheckBox_Selected_UseRefClock);
    TabSheet_streamingMEDIA_LiveCaptureDevice_Settings->layout()->addWidget(graph);
    static_cast<QVBoxLayout*>(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings->layout())->addStretch(1);

    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_File, QStringLiteral("File"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMediaFile_Audio, QStringLiteral("Audio"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_VideoSettings, QStringLiteral("Video"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_Playback, QStringLiteral("Playback"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_MediaFile_Codecs, QStringLiteral("Codecs"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Device,
                                                QStringLiteral("Capture device"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
                                                QStringLiteral("Crossbar (optional)"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
                                                QStringLiteral("Additional filter (optional)"));
    PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_LiveCaptureDevice_Settings,
                                                QStringLiteral("Settings"));
}

void TForm_MirevoObjectLoadObjectCommandEditor::InitStaticLists() {
    if (!FNeedsCheckInitStaticLists) return;
    FNeedsCheckInitStaticLists = false;
    const QStringList alpha = {QStringLiteral("Color-map: Image-Alpha"),
                               QStringLiteral("Color-map: A = 1, if (color <> 0)"),
                               QStringLiteral("Color-map: A = 1"),
                               QStringLiteral("Color-map: A = R"),
                               QStringLiteral("Color-map: A = G"),
                               QStringLiteral("Color-map: A = B"),
                               QStringLiteral("Color-map: A = mean average(RGB)"),
                               QStringLiteral("Color-map: A = min(RGB)"),
                               QStringLiteral("Color-map: A = max(RGB)"),
                               QStringLiteral("Color-map: A = sum(RGB)"),
                               QStringLiteral("Color-map: RGB without Alpha")};
    loadObjectFillCombo(ComboBox_ImageAlphaCalcMethod, alpha);
    loadObjectFillCombo(ComboBox_MaskAlphaCalcMethod, alpha);
    loadObjectFillCombo(ComboBox_streaminMedia_SourceType,
                        {QStringLiteral("Media file"), QStringLiteral("Live capture")});
    loadObjectFillCombo(ComboBox_MaskSize, LoadObjectTextureSizeTexts());
    loadObjectFillCombo(ComboBox_MultiheadVisibility, loadObjectMultiheadNames());
    loadObjectFillCombo(ComboBox_Text_Type, {QStringLiteral("2D Texture"), QStringLiteral("3D Mesh")});
    loadObjectFillCombo(ComboBox_Text_SurfaceFontTextAlignment_X,
                        {QStringLiteral("Left aligned"), QStringLiteral("Centered"), QStringLiteral("Right aligned")});
    loadObjectFillCombo(ComboBox_Text_SurfaceFontTextAlignment_Y,
                        {QStringLiteral("Top aligned"), QStringLiteral("Centered (first line)"),
                         QStringLiteral("Bottom aligned (first line)"), QStringLiteral("Centered (complete text)"),
                         QStringLiteral("Bottom aligned (complete text)")});
    QStringList formats;
    for (int row = 0; row < 15; ++row) formats << loadObjectFormatName(LoadObjectRendertargetFormatOfRow(row));
    loadObjectFillCombo(ComboBox_Image_Rendertarget_MotionBlur_Format, formats);
    QStringList depths;
    for (int format : cLoadObjectDepthFormats) depths << loadObjectFormatName(format);
    loadObjectFillCombo(ComboBox_Image_Rendertarget_Depth_Buffer_Format, depths);
    QStringList targets = formats;
    targets[0] = loadObjectFormatName(87) + QStringLiteral(" (default)");
    loadObjectFillCombo(ComboBox_Image_Rendertarget_Format, targets);
    loadObjectFillCombo(ComboBox_Mask_Rendertarget_Format, targets);
    {
        const QSignalBlocker block(ComboBox_BasicForm);
        ComboBox_BasicForm->clear();
        const QStringList forms = {
            QStringLiteral("Transformation: XYZ-Image"),          QStringLiteral("Transformation: XYZ-Image (YZX)"),
            QStringLiteral("Transformation: XYZ-Image (ZXY)"),    QStringLiteral("Transformation: XZ-Ball"),
            QStringLiteral("Transformation: XZ-Ball (ZX)"),       QStringLiteral("Transformation: XYZ-Ball"),
            QStringLiteral("Transformation: XYZ-Ball (YZX)"),     QStringLiteral("Transformation: XYZ-Ball (ZXY)"),
            QStringLiteral("Transformation: XYZ-Halfball"),       QStringLiteral("Transformation: XYZ-Halfball (YZX)"),
            QStringLiteral("Transformation: XYZ-Halfball (ZXY)"), QStringLiteral("Transformation: XZ-Pipe"),
            QStringLiteral("Transformation: XZ-Pipe (ZX)"),       QStringLiteral("Transformation: XYZ-Quader"),
            QStringLiteral("Transformation: XYZ-Quader (YZX)"),   QStringLiteral("Transformation: XYZ-Quader (ZXY)"),
            QStringLiteral("Transformation: XZ-QuadPipe"),        QStringLiteral("Transformation: XZ-QuadPipe (ZX)")};
        for (int i = 0; i < forms.size(); ++i) ComboBox_BasicForm->addItem(forms[i], i + 3);
    }
    loadObjectFillCombo(ComboBox_ImageTextureFieldSize, LoadObjectTextureSizeTexts());
    loadObjectFillCombo(ComboBox_streamingMEDIA_Video_FrameBlending_Technique,
                        {QStringLiteral("Linear blending"), QStringLiteral("Linear, synced to Screen-FPS (Default)"),
                         QStringLiteral("Linear, full frame once"), QStringLiteral("Sinus blending"),
                         QStringLiteral("Sinus, synced to Screen-FPS"), QStringLiteral("Sinus, full frame once"),
                         QStringLiteral("No blending")});
    loadObjectFillCombo(ComboBox_streamingMEDIA_Video_3DStereo,
                        {QStringLiteral("Mono (none)"), QStringLiteral("Side by side"), QStringLiteral("Top bottom")});
    loadObjectFillCombo(ComboBox_streamingMEDIA_Video_Engine,
                        {QStringLiteral("DirectShow"), QStringLiteral("Media Foundation (fallback to DirectShow)")});
    const QStringList antialiasing = {QStringLiteral("None"), QStringLiteral("MSAA"), QStringLiteral("DLSS")};
    loadObjectFillCombo(ComboBox_Image_AntiAliasingType, antialiasing);
    for (TFrame_QMX_DSFilterConfiguration* frame :
         {Frame_QMX_DSFilterConfiguration_CaptureDevice, Frame_QMX_DSFilterConfiguration_Crossbar,
          Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter})
        frame->SetAssigned_Editor(Editor());
}

void TForm_MirevoObjectLoadObjectCommandEditor::Adjust_ShaderMasks_PagesCount() {
    SpinEdit_ShaderMasksCount->setMaximum(8);
    New_ShaderMaskCount = std::clamp(New_ShaderMaskCount, 0, 8);
    const int wanted = New_ShaderMaskCount + 3;

    const size_t oldLength = New_ShaderMasks.size();
    if (int(oldLength) != New_ShaderMaskCount) {
        TMirevoObjectLoadObject_ShaderMask_ImageData fresh;
        fresh.ImageTextureSizeX = fresh.ImageTextureSizeY = 0;
        fresh.ImageTextureSize_Index = 0;
        fresh.ImageAspectRatioType = 0;
        fresh.ImageAspectRatio = 1.0f;
        fresh.UseTextureCompression = false;
        fresh.RenderTarget = false;
        fresh.VideoPlayback = false;
        fresh.ImageMipmapCount = 1;
        fresh.ImageInfos.Format = 87;
        New_ShaderMasks.resize(size_t(New_ShaderMaskCount), fresh);
    }
    UpdateTexturesCaption();

    while (PageControl_Textures->count() > wanted) {
        PageControl_Textures->setCurrentIndex(0);
        const int last = PageControl_Textures->count() - 1;
        QWidget* tab = PageControl_Textures->widget(last);
        PageControl_Textures->removeTab(last);
        delete tab;
    }
    ShaderMaskEditorFrames.resize(size_t(New_ShaderMaskCount), nullptr);
    bool added = false;
    while (PageControl_Textures->count() < wanted) {
        const int p = PageControl_Textures->count();
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabSheet_ShaderMask") + QString::number(p));
        auto* column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TFrame_SingleShaderMaskEditor(tab);
        frame->setObjectName(QStringLiteral("Frame_SingleShaderMaskEditor") + QString::number(p));
        loadObjectFillCombo(frame->ComboBox_MaskSize, LoadObjectTextureSizeTexts());
        QStringList alpha;
        for (int i = 0; i < ComboBox_MaskAlphaCalcMethod->count(); ++i)
            alpha << ComboBox_MaskAlphaCalcMethod->itemText(i);
        loadObjectFillCombo(frame->ComboBox_MaskAlphaCalcMethod, alpha);
        QStringList formats;
        for (int i = 0; i < ComboBox_Mask_Rendertarget_Format->count(); ++i)
            formats << ComboBox_Mask_Rendertarget_Format->itemText(i);
        loadObjectFillCombo(frame->ComboBox_Mask_Rendertarget_Format, formats);
        RegisterFileDropEdit(frame->Edit_Maskfile);
        RegisterFileDropEdit(frame->Edit_MaskAlphafile);
        column->addWidget(frame);
        PageControl_Textures->insertTab(p, tab, QStringLiteral("Mask[") + QString::number(p) + QStringLiteral("]"));
        ShaderMaskEditorFrames[size_t(p - 3)] = frame;
        PageControl_Textures->setCurrentIndex(p);
        added = true;
    }
    (void)added;
    // The frames edit the working copy's records in place; a resize moves them.
    for (size_t i = 0; i < ShaderMaskEditorFrames.size(); ++i)
        if (ShaderMaskEditorFrames[i]) ShaderMaskEditorFrames[i]->SetAssigned_ShaderMask_ImageData(&New_ShaderMasks[i]);
}

void TForm_MirevoObjectLoadObjectCommandEditor::UpdateTexturesCaption() {
    // The caption names every texture with content.
    QStringList used;
    for (int level = 0; level < 3; ++level) {
        const auto& l = New_ImageData[size_t(level)];
        if (l.VideoPlayback || l.RenderTarget || !l.ImageInfos.RGBFileName.isEmpty())
            used << (level == 0 ? QStringLiteral("I") : QStringLiteral("M") + QString::number(level));
    }
    for (size_t i = 0; i < New_ShaderMasks.size(); ++i) {
        const auto& m = New_ShaderMasks[i];
        if (m.VideoPlayback || m.RenderTarget || !m.ImageInfos.RGBFileName.isEmpty())
            used << QStringLiteral("M") + QString::number(i + 3);
    }
    loadObjectTabText(PageControl_Editor, TabSheet_Textures,
                      used.isEmpty()
                          ? QStringLiteral("Textures")
                          : QStringLiteral("Textures (") + used.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

QString TForm_MirevoObjectLoadObjectCommandEditor::TextureFromAnotherObjectText(int Address, int Level) const {
    if (Address == 0) return QStringLiteral("= none");
    return QStringLiteral("= track[") + QString::number(Command_Address + Address) + QStringLiteral("]") +
           (Level != 0 ? QStringLiteral(".Tex[") + QString::number(Level) + QStringLiteral("] Mask")
                       : QStringLiteral(".Tex[0] Image"));
}

void TForm_MirevoObjectLoadObjectCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsLoadObjectFormUpdating()) return;
    TLoadObjectFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    if (!LoadObjectCommand() || !New_StreamingMediaData) return;
    ShowStreaming();

    // Tab captions and visibility.
    QString av;
    if (New_StreamingMediaData->StreamAudio()) av += QLatin1Char('A');
    if (New_StreamingMediaData->StreamVideo()) av += QLatin1Char('V');
    loadObjectTabText(PageControl_Editor, TabSheet_StreamingMediaSettings,
                      av.isEmpty() ? QStringLiteral("streamingMEDIA")
                                   : QStringLiteral("streamingMEDIA (") + av + QStringLiteral(")"));
    static const char* const cLayoutNames[] = {" (Image)", " (3D-Model)", " (Text)"};
    loadObjectTabText(PageControl_Editor, TabSheet_ObjectParameters,
                      QStringLiteral("Type") + QString::fromLatin1(cLayoutNames[std::clamp(New_LayoutType, 0, 2)]));

    // Basics.
    if (ComboBox_MultiheadVisibility->currentIndex() != New_MultiheadVisibility) {
        loadObjectSetIndex(ComboBox_MultiheadVisibility, New_MultiheadVisibility, false);
        ComboBox_MultiheadVisibility->setToolTip(ComboBox_MultiheadVisibility->currentText());
    }
    loadObjectSetText(Edit_HeadsToLoadList, New_HeadsToLoadList, false);
    if (TextToPosition(MouseUpDownEdit_PreloadTime->text(), -1) != New_PreloadTime)
        loadObjectSetText(MouseUpDownEdit_PreloadTime, PositionToText(New_PreloadTime));

    // Type.
    QWidget* layoutPage = New_LayoutType == mrvlt3DModel ? TabSheet_Form_3DModel
                          : New_LayoutType == mrvltText  ? TabSheet_Form_Text
                                                         : TabSheet_Form_Image;
    if (PageControl_LayoutType->currentWidget() != layoutPage) {
        const QSignalBlocker block(PageControl_LayoutType);
        PageControl_LayoutType->setCurrentWidget(layoutPage);
    }
    if (!loadObjectSameText(Edit_ZImagefile->text(), New_ZImageFileName))
        loadObjectSetText(Edit_ZImagefile, New_ZImageFileName);
    if (!Memo_Text_Content->hasFocus() && Memo_Text_Content->toPlainText() != New_SurfaceFont_Text) {
        const QSignalBlocker block(Memo_Text_Content);
        Memo_Text_Content->setPlainText(New_SurfaceFont_Text);
    }
    if (!loadObjectSameText(Edit_TextSource_FileNameURL->text(), New_SurfaceFont_TextSourceFileNameURL))
        loadObjectSetText(Edit_TextSource_FileNameURL, New_SurfaceFont_TextSourceFileNameURL);
    loadObjectSetText(Edit_Text_FontName, New_SurfaceFontName);
    loadObjectSetSpin(SpinEdit_Text_FontSize, New_SurfaceFontHeight);
    loadObjectSetIndex(ComboBox_Text_Type, std::clamp(New_SurfaceFontType, 0, 1));
    loadObjectSetSpin(SpinEdit_Text_ScalingType, New_SurfaceFontScalingType);
    loadObjectSetIndex(ComboBox_Text_SurfaceFontTextAlignment_X, New_SurfaceFontTextAlignment_X);
    loadObjectSetIndex(ComboBox_Text_SurfaceFontTextAlignment_Y, New_SurfaceFontTextAlignment_Y);
    loadObjectSetChecked(CheckBox_Text_NOT_CharactersOnly, !New_SurfaceFontCharactersOnly);
    loadObjectSetChecked(CheckBox_Font_XMLParser_Enabled, New_SurfaceFont_XMLParserEnabled);
    loadObjectSetChecked(CheckBox_Font_Parser_Enabled, New_SurfaceFont_ParserEnabled);
    GroupBox_3DModel_Blend_0->setVisible(SpinEdit_3DModel_Blend_Count->value() > 0);
    loadObjectSetChecked(CheckBox_ThreedeeModel_Options_Autoscale, New_ThreeDeeModelAutoScale);
    loadObjectSetChecked(CheckBox_ThreeDeeModel_Options_LoadTextures, New_ThreeDeeModelLoadOwnTextures);

    ShowTextures();
    ShowShaderMaskFrames();
    UpdateTexturesCaption();
    ShowShaderPage();
    ShowHandlerControls();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowTextures() {
    // A level that plays video or is a render target is never compressed; a
    // level that is both is a video.
    for (auto& level : New_ImageData) {
        if (level.VideoPlayback || level.RenderTarget) level.UseTextureCompression = false;
        if (level.VideoPlayback && level.RenderTarget) level.RenderTarget = false;
    }
    const auto& image = New_ImageData[0];
    loadObjectTabText(PageControl_Textures, TabSheet_LoadImage_Image,
                      QStringLiteral("Image[0]") + loadObjectLevelSuffix(image));
    loadObjectTabText(PageControl_Textures, TabSheet_LoadImage_Mask_1,
                      QStringLiteral("Mask[1]") + loadObjectLevelSuffix(New_ImageData[1]));
    loadObjectTabText(PageControl_Textures, TabSheet_LoadImage_Mask_2,
                      QStringLiteral("Mask[2]") + loadObjectLevelSuffix(New_ImageData[2]));

    const bool V = image.VideoPlayback;
    const bool R = image.RenderTarget;
    const bool D = image.ImageDirect;
    const bool streamsVideo = CheckBox_StreamingMedia_PlayVideo->isChecked();
    CheckBox_ImageIsVideo->setEnabled(New_StreamingMediaData->StreamVideo());
    loadObjectSetChecked(CheckBox_ImageIsVideo, V);
    loadObjectSetChecked(CheckBox_ImageIsImage, !V && !R && !D);
    loadObjectSetChecked(CheckBox_ImageIsDirectImage, !V && !R && D);
    loadObjectSetChecked(CheckBox_ImageIsRendertarget, R);
    loadObjectSetIndex(ComboBox_Image_AntiAliasingType, image.RenderTarget_AntialiasingType);
    ComboBox_Image_AntiAliasingType->setEnabled(R);
    GroupBox_Imagefile->setVisible(!V && !R);
    if (!loadObjectSameText(Edit_Imagefile->text(), image.ImageInfos.RGBFileName))
        loadObjectSetText(Edit_Imagefile, image.ImageInfos.RGBFileName);
    Edit_Imagefile->setEnabled(!streamsVideo || !V);
    Button_BrowseImagefile->setEnabled(Edit_Imagefile->isEnabled());

    // The size of the source.
    Image_OriginalWidth = Image_OriginalHeight = 0;
    Image_OriginalAspectRatio = 0.0f;
    if (!V && !image.ImageInfos.RGBFileName.isEmpty()) {
        const QSize size = QImageReader(image.ImageInfos.RGBFileName).size();
        if (size.isValid()) {
            Image_OriginalWidth = size.width();
            Image_OriginalHeight = size.height();
            Image_OriginalAspectRatio = size.height() ? float(size.width()) / float(size.height()) : 0.0f;
        }
    }
    Label_ImageOriginal_Infos->setText(
        loadObjectSizeInfo(Image_OriginalWidth, Image_OriginalHeight, Image_OriginalAspectRatio));

    GroupBox_Image_Rendertarget->setVisible(V || R);
    GroupBox_Image_Rendertarget->setTitle(R ? QStringLiteral("Rendertarget") : QStringLiteral("Videostream"));
    loadObjectSetIndex(ComboBox_Image_Rendertarget_Format,
                       LoadObjectRendertargetRowOfFormat(image.RenderTarget_TextureFormat));
    GroupBox_ImageRendertargetSizeSettings->setVisible(R);
    loadObjectSetChecked(CheckBox_ImageRendertarget_DefaultSize, image.RenderTarget_DefaultSize);
    loadObjectSetChecked(CheckBox_ImageRendertarget_SizeOfBackbuffer, image.RenderTarget_BackbufferSize);
    loadObjectSetChecked(CheckBox_ImageRendertarget_ManualSize,
                         !image.RenderTarget_DefaultSize && !image.RenderTarget_BackbufferSize);
    CheckBox_ImageRendertarget_ManualSize->setText(
        QStringLiteral("Manual size (") + MouseUpDownEdit_ImageRendertarget_ManualSize_X->text() + QStringLiteral("x") +
        MouseUpDownEdit_ImageRendertarget_ManualSize_Y->text() + QStringLiteral(")"));
    Panel_Settings_Rendertarget->setVisible(R);
    loadObjectSetIndex(ComboBox_Image_Rendertarget_Depth_Buffer_Format,
                       loadObjectDepthRow(image.RenderTarget_DepthBufferFormat));
    loadObjectSetIndex(ComboBox_Image_Rendertarget_MotionBlur_Format,
                       LoadObjectRendertargetRowOfFormat(image.RenderTarget_MotionBlurTextureFormat));
    GroupBox_ImageSize->setVisible(!R && !D);
    const int sizeKind = V ? 2 : R ? 1 : 0;
    if (GroupBox_ImageSize->property("Tag").toInt() != sizeKind + 1) {
        GroupBox_ImageSize->setProperty("Tag", sizeKind + 1);
        static const char* const cSizeCaptions[] = {"Max. image-size", "Rendertarget manual size", "Videotexture size"};
        GroupBox_ImageSize->setTitle(QString::fromLatin1(cSizeCaptions[sizeKind]));
        static const char* const cSetSizeHints[] = {
            "Assign new imagesize (If \"Update\" enabled - you also can press the TAB-key to remove focus from "
            "edit-field)",
            "Assign rendertarget imagesize (If \"Update\" enabled - you also can press the TAB-key to remove focus "
            "from edit-field)",
            "Set non-square video texture size to fit original videosize..."};
        if (SpeedButton_SetImageSize)
            SpeedButton_SetImageSize->setToolTip(QString::fromLatin1(cSetSizeHints[sizeKind]));
    }
    GroupBox_ImageTextureFieldSize->setVisible(!R && !D);
    loadObjectSetIndex(ComboBox_ImageTextureFieldSize, image.ImageTextureSize_Index);
    MouseUpDownEdit_UserImageAspectRatio->setEnabled(RadioGroup_ImageAspectRatio_Items->checkedId() == 3);
    Panel_Settings_Image->setVisible(!R && !V && !D);
    loadObjectSetChecked(CheckBox_ImageTexture_Compressed, image.UseTextureCompression);
    if (!loadObjectSameText(Edit_ImageAlphafile->text(), image.ImageInfos.AlphaFileName))
        loadObjectSetText(Edit_ImageAlphafile, image.ImageInfos.AlphaFileName);
    loadObjectSetSpin(SpinEdit_ImageTex_FromAnotherObject_Address, image.TextureFromAnotherObject_Address);
    loadObjectSetSpin(SpinEdit_ImageTex_FromAnotherObject_TextureLevel, image.TextureFromAnotherObject_TextureLevel);
    Label_ImageTex_FromAnotherObject->setText(TextureFromAnotherObjectText(
        image.TextureFromAnotherObject_Address, image.TextureFromAnotherObject_TextureLevel));
    if (!loadObjectSameText(Edit_Image_NameDescription->text(), image.Description))
        loadObjectSetText(Edit_Image_NameDescription, image.Description);

    // The mask level shown.
    const auto& mask = New_ImageData[size_t(MaskStage)];
    const bool Vs = mask.VideoPlayback;
    const bool Rs = mask.RenderTarget;
    const bool Ds = mask.ImageDirect;
    if (!loadObjectSameText(Edit_Maskfile->text(), mask.ImageInfos.RGBFileName))
        loadObjectSetText(Edit_Maskfile, mask.ImageInfos.RGBFileName);
    Edit_Maskfile->setEnabled(!streamsVideo || !Vs);
    CheckBox_MaskfileIsVideo->setEnabled(New_StreamingMediaData->StreamVideo());
    loadObjectSetChecked(CheckBox_MaskfileIsVideo, Vs);
    loadObjectSetChecked(CheckBox_MaskfileIsImage, !Vs && !Rs && !Ds);
    loadObjectSetChecked(CheckBox_MaskfileIsImageDirect, !Vs && !Rs && Ds);
    loadObjectSetChecked(CheckBox_MaskIsRendertarget, Rs);
    loadObjectSetChecked(CheckBox_MaskTextureHasImageTexSize, New_MaskRenderTargetHasImageTexSize[size_t(MaskStage)]);
    CheckBox_MaskTextureHasImageTexSize->setEnabled(!Vs && Rs);
    ComboBox_Mask_Rendertarget_Format->parentWidget()->setVisible(Vs || Rs);
    loadObjectSetIndex(ComboBox_Mask_Rendertarget_Format,
                       LoadObjectRendertargetRowOfFormat(mask.RenderTarget_TextureFormat));
    ComboBox_MaskAlphaCalcMethod->parentWidget()->setVisible(!Rs && !Vs && !Ds);
    Edit_MaskAlphafile->parentWidget()->setVisible(!Rs && !Vs && !Ds);
    loadObjectSetIndex(ComboBox_MaskAlphaCalcMethod, int(mask.ImageInfos.ImageAlphaCalcMethod));
    loadObjectSetChecked(CheckBox_MaskAlphaZeroIfNeighborPixelZero, mask.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    if (!loadObjectSameText(Edit_MaskAlphafile->text(), mask.ImageInfos.AlphaFileName))
        loadObjectSetText(Edit_MaskAlphafile, mask.ImageInfos.AlphaFileName);
    loadObjectSetChecked(CheckBox_MaskAlphafileModulateWithRGB, mask.ImageInfos.ModulateAlphaImageWithRGB);
    ComboBox_MaskSize->parentWidget()->setVisible(!Ds);
    loadObjectSetIndex(ComboBox_MaskSize, mask.ImageTextureSize_Index);
    loadObjectSetText(MouseUpDownEdit_MaskSize_X, QString::number(mask.ImageTextureSizeX));
    loadObjectSetText(MouseUpDownEdit_MaskSize_Y, QString::number(mask.ImageTextureSizeY));
    loadObjectSetSpin(SpinEdit_MaskMipmapCount, mask.ImageMipmapCount);
    if (!loadObjectSameText(Edit_Mask_NameDescription->text(), mask.Description))
        loadObjectSetText(Edit_Mask_NameDescription, mask.Description);
    if (QAbstractButton* radio = RadioGroup_MaskAspectRatio_Items->button(mask.ImageAspectRatioType);
        radio && !radio->isChecked() && !RadioGroup_MaskAspectRatio->isAncestorOf(focusWidget())) {
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    }
    loadObjectSetText(MouseUpDownEdit_MaskAspectRatio, loadObjectFloatText(mask.ImageAspectRatio, false, 7));
    MouseUpDownEdit_MaskAspectRatio->setEnabled(mask.ImageAspectRatioType == 4);
    loadObjectSetSpin(SpinEdit_MaskTex_FromAnotherObject_Address, mask.TextureFromAnotherObject_Address);
    loadObjectSetSpin(SpinEdit_MaskTex_FromAnotherObject_TextureLevel, mask.TextureFromAnotherObject_TextureLevel);
    Label_MaskTex_FromAnotherObject->setText(TextureFromAnotherObjectText(mask.TextureFromAnotherObject_Address,
                                                                          mask.TextureFromAnotherObject_TextureLevel));
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowShaderMaskFrames() {
    loadObjectSetSpin(SpinEdit_ShaderMasksCount, New_ShaderMaskCount);
    const size_t n = std::min(ShaderMaskEditorFrames.size(), New_ShaderMasks.size());
    for (size_t i = 0; i < n; ++i) {
        TFrame_SingleShaderMaskEditor* f = ShaderMaskEditorFrames[i];
        if (!f) continue;
        const auto& m = New_ShaderMasks[i];
        loadObjectSetText(f->Edit_Mask_NameDescription, m.Description);
        loadObjectSetText(f->Edit_Maskfile, m.ImageInfos.RGBFileName);
        loadObjectSetText(f->Edit_MaskAlphafile, m.ImageInfos.AlphaFileName);
        loadObjectSetChecked(f->CheckBox_MaskfileIsVideo, m.VideoPlayback);
        loadObjectSetChecked(f->CheckBox_MaskIsRendertarget, m.RenderTarget);
        loadObjectSetChecked(f->CheckBox_MaskfileIsImageDirect, !m.VideoPlayback && !m.RenderTarget && m.ImageDirect);
        loadObjectSetChecked(f->CheckBox_MaskfileIsImage, !m.VideoPlayback && !m.RenderTarget && !m.ImageDirect);
        loadObjectSetChecked(f->CheckBox_ShadermaskIsCubemap, m.Cubemap);
        const bool fileShown = (!m.VideoPlayback && !m.RenderTarget) || m.Cubemap;
        f->GroupBox_Mask_Filename->setVisible(fileShown);
        f->GroupBox_MaskAlphaFile->setVisible(fileShown && !m.ImageDirect);
        f->GroupBox_MaskAlphaChannel->setVisible(fileShown && !m.ImageDirect);
        QString type = QStringLiteral("Type");
        if (!m.VideoPlayback && !m.ImageInfos.RGBFileName.isEmpty()) {
            const QSize size = QImageReader(m.ImageInfos.RGBFileName).size();
            if (size.isValid() && size.height() > 0)
                type = QStringLiteral("Type ") +
                       (m.ImageDirect ? QStringLiteral(" [Image(D), ") : QStringLiteral(" [Image(E), ")) +
                       QStringLiteral("Size: ") + QString::number(size.width()) + QStringLiteral("x") +
                       QString::number(size.height()) + QStringLiteral(", Aspect ratio: ") +
                       QString::number(double(size.width()) / size.height(), 'f', 4) + QStringLiteral("]");
        }
        f->GroupBox_Mask_Type->setTitle(type);
        loadObjectSetIndex(f->ComboBox_MaskSize, m.ImageTextureSize_Index);
        loadObjectSetSpin(f->SpinEdit_MaskMipmapCount, m.ImageMipmapCount);
        loadObjectSetText(f->MouseUpDownEdit_MaskSize_X, QString::number(m.ImageTextureSizeX));
        loadObjectSetText(f->MouseUpDownEdit_MaskSize_Y, QString::number(m.ImageTextureSizeY));
        if (QAbstractButton* radio = f->RadioGroup_MaskAspectRatio_Items->button(m.ImageAspectRatioType);
            radio && !radio->isChecked()) {
            const QSignalBlocker block(radio);
            radio->setChecked(true);
        }
        loadObjectSetText(f->MouseUpDownEdit_MaskAspectRatio, loadObjectFloatText(m.ImageAspectRatio, false, 7));
        f->MouseUpDownEdit_MaskAspectRatio->setEnabled(m.ImageAspectRatioType == 4);
        loadObjectSetIndex(f->ComboBox_MaskAlphaCalcMethod, int(m.ImageInfos.ImageAlphaCalcMethod));
        loadObjectSetChecked(f->CheckBox_MaskAlphafileModulateWithRGB, m.ImageInfos.ModulateAlphaImageWithRGB);
        loadObjectSetChecked(f->CheckBox_MaskAlphaZeroIfNeighborPixelZero,
                             m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        loadObjectSetChecked(f->CheckBox_MaskTexture_Compressed, m.UseTextureCompression);
        loadObjectSetIndex(f->ComboBox_Mask_Rendertarget_Format,
                           LoadObjectRendertargetRowOfFormat(int(m.ImageInfos.Format)));
    }
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowStreaming() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    loadObjectSetChecked(CheckBox_StreamingMedia_PlayVideo, W->StreamVideo());
    loadObjectSetChecked(CheckBox_StreamingMedia_PlayAudio, W->StreamAudio());
    // The textures that play video.
    QStringList list;
    QStringList hints;
    for (int level = 0; level < 3; ++level) {
        if (!New_ImageData[size_t(level)].VideoPlayback) continue;
        list << (level == 0 ? QStringLiteral("Image")
                            : QStringLiteral("M[") + QString::number(level) + QStringLiteral("]"));
        hints << (level == 0 ? QStringLiteral(" Image texture")
                             : QStringLiteral(" Mask[") + QString::number(level) + QStringLiteral("] texture"));
    }
    for (size_t i = 0; i < New_ShaderMasks.size(); ++i) {
        if (!New_ShaderMasks[i].VideoPlayback) continue;
        list << QStringLiteral("SM") + QString::number(i);
        hints << QStringLiteral(" Shader-Mask[") + QString::number(i) + QStringLiteral("] texture");
    }
    const QString shortText = W->SourceName_Description(true, false);
    const QString longText = W->SourceName_Description(false, false);
    if (!list.isEmpty()) {
        Label_VideoStreamSettings->setText(shortText + QStringLiteral(" (") + list.join(QStringLiteral(", ")) +
                                           QStringLiteral(")"));
        Label_VideoStreamSettings->setToolTip(longText + QStringLiteral("\nVideo@ \n") + hints.join(QLatin1Char('\n')));
    } else {
        Label_VideoStreamSettings->setText(shortText);
        Label_VideoStreamSettings->setToolTip(longText);
    }
    CheckBox_StreamingMedia_PlayVideo->setToolTip(Label_VideoStreamSettings->toolTip());
    Label_VideoStreamSettings->setVisible(CheckBox_StreamingMedia_PlayVideo->isEnabled());
    const bool file = W->SourceType() == smstFileNameURL;
    PageControl_streamingMEDIA_Settings->setVisible(W->StreamAudio() || W->StreamVideo());
    loadObjectTabVisible(PageControl_streamingMEDIA_Settings, TabSheet_streamingMediaFile_Audio,
                         W->StreamAudio() && file);
    loadObjectTabVisible(PageControl_streamingMEDIA_Settings, TabSheet_streamingMEDIA_VideoSettings, W->StreamVideo());
    ShowSourceTypePages();

    // Values.
    auto msText = [](int64_t MS) { return EditorMSToTimeText(MS); };
    loadObjectSetText(MouseUpDownEdit_StreamingMedia_StartOffsetTime, msText(W->StartOffsetTimeMS()));
    loadObjectSetText(MouseUpDownEdit_StreamingMedia_PlayfromPosition, msText(W->PlayFromPosMS()));
    loadObjectSetText(MouseUpDownEdit_StreamingMedia_PlayToPosition, msText(W->PlayToPosMS()));
    loadObjectSetText(MouseUpDownEdit_StreamingMedia_PlaybackRate,
                      loadObjectFloatText(float(W->PlaybackRate()), false, 7));
    loadObjectSetText(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                      loadObjectFloatText(float(W->AudioMasterVolumeFactor()), false, 7));
    if (TQMX_MediaInformator* informator = W->MediaInformator())
        loadObjectSetChecked(CheckBox_UseReferenceClock, informator->UseRefClock());
    {
        QStringList video;
        W->PopulateStringsWithVideoStreamInfos(video);
        const QSignalBlocker block(ListBox_VideoStreamID);
        ListBox_VideoStreamID->clear();
        ListBox_VideoStreamID->addItems(video);
        ListBox_VideoStreamID->setCurrentRow(W->VideoSourceIndex());
        QStringList audio;
        W->PopulateStringsWithAudioStreamInfos(audio);
        const QSignalBlocker blockAudio(ListBox_AudioStreamID);
        ListBox_AudioStreamID->clear();
        ListBox_AudioStreamID->addItems(audio);
        ListBox_AudioStreamID->setCurrentRow(W->AudioSourceIndex());
    }
    // The grids, the durations and the capture device (MF) tab.
    ShowStreamingHandlerControls();
    loadObjectSetIndex(ComboBox_streamingMEDIA_Video_Engine, W->FVideoUseMediaFoundationEngine ? 1 : 0);
    loadObjectSetChecked(CheckBox_streamingMEDIA_Multibuffer_UseProjectSettings,
                         W->FVideoMultibufferEngine_UseProjectSettings);
    {
        // With "Use project settings" the project's values are shown.
        TLoadObjectMultibufferValues shown{W->FVideoMultibufferEnginge_ON,
                                           W->FVideoMultibufferEnginge_BufferLengthTotal,
                                           W->FVideoMultibufferEnginge_BufferOffset};
        if (W->FVideoMultibufferEngine_UseProjectSettings) ProjectMultibufferValues(shown);
        loadObjectSetChecked(CheckBox_streamingMEDIA_Multibuffer_Enable, shown.On);
        loadObjectSetSpin(SpinEdit_VideoMultibufferEngine_BufferTotalLength, int(shown.LengthTotal / 10000));
        loadObjectSetSpin(SpinEdit_VideoMultibufferEngine_BufferStepOffset, int(shown.Offset / 10000));
    }
    const bool own = !W->FVideoMultibufferEngine_UseProjectSettings;
    CheckBox_streamingMEDIA_Multibuffer_Enable->setEnabled(own);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setEnabled(own);
    ComboBox_VideoMultibufferEngine_Presets->setEnabled(own);
    loadObjectSetIndex(ComboBox_streamingMEDIA_Video_FrameBlending_Technique, int(W->FVideo_FrameBlendingTechnique));
    loadObjectSetIndex(ComboBox_streamingMEDIA_Video_3DStereo, int(W->FVideo_3DStereoTechnique));
    const bool live = W->FUseLiveClock;
    loadObjectSetChecked(CheckBox_streaminMEDIA_Synctype_Live, live);
    loadObjectSetChecked(CheckBox_streamingMEDIA_Start_TriggeredByCommand, !W->FStart_TriggeredByCommand);
    loadObjectSetChecked(CheckBox_streamingMEDIA_ZELNETEnabled, W->FLiveStreamShowInZELNET);
    loadObjectSetSpin(SpinEdit_streaminMEDIA_Loop_NumLoops, W->FLoop_NumLoops);
    loadObjectSetText(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, PositionToText(W->FLoop_CrossfadeTime));
    loadObjectSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset,
                      PositionToText(W->FLoop_DurationOffset));
    loadObjectSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, PositionToText(W->FLiveStreamFadeInTime));
    loadObjectSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, PositionToText(W->FLiveStreamFadeOutTime));
    loadObjectSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, PositionToText(W->FLiveStreamDelayTime));
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_streamingMEDIA_Start_TriggeredByCommand),
                       static_cast<QWidget*>(CheckBox_streamingMEDIA_ZELNETEnabled),
                       static_cast<QWidget*>(SpinEdit_streaminMEDIA_Loop_NumLoops),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay)})
        w->setEnabled(live);
    if (TextToPosition(MouseUpDownEdit_Audio_FadeIN->text(), -1) != New_Audio_FadeInTime)
        loadObjectSetText(MouseUpDownEdit_Audio_FadeIN, PositionToText(New_Audio_FadeInTime));
    if (TextToPosition(MouseUpDownEdit_Audio_FadeOut->text(), -1) != New_Audio_FadeOutTime)
        loadObjectSetText(MouseUpDownEdit_Audio_FadeOut, PositionToText(New_Audio_FadeOutTime));
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowSourceTypePages() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    const int type = int(W->SourceType());
    if (SourceTypeShown == type) return;
    SourceTypeShown = type;
    loadObjectSetIndex(ComboBox_streaminMedia_SourceType, type, false);
    const bool file = type == smstFileNameURL;
    const bool directShow = !file && !W->FVideoUseMediaFoundationEngine;
    QTabWidget* tabs = PageControl_streamingMEDIA_Settings;
    for (QWidget* page : {TabSheet_streamingMEDIA_MediaFile_File, TabSheet_streamingMEDIA_MediaFile_Codecs,
                          TabSheet_streamingMEDIA_MediaFile_Playback})
        loadObjectTabVisible(tabs, page, file);
    for (QWidget* page :
         {TabSheet_streamingMEDIA_LiveCaptureDevice_Device, TabSheet_streamingMEDIA_LiveCaptureDevice_Crossbar,
          TabSheet_streamingMEDIA_LiveCaptureDevice_AdditionalFilter,
          TabSheet_streamingMEDIA_LiveCaptureDevice_Settings})
        loadObjectTabVisible(tabs, page, directShow);
    if (file) {
        if (Edit_StreamingMediaSource_File->text() != W->SourceName()) {
            loadObjectSetText(Edit_StreamingMediaSource_File, W->SourceName(), false);
            Edit_StreamingMediaSource_File->parentWidget()->setToolTip(QStringLiteral("FileIdentification: ") +
                                                                       W->SourceNameIdentStr());
        }
        Frame_QMX_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(W);
    } else if (directShow) {
        Frame_QMX_DSFilterConfiguration_CaptureDevice->Update_Assigned_Configuration(W->CaptureDeviceConfig());
        Frame_QMX_DSFilterConfiguration_Crossbar->Update_Assigned_Configuration(W->CrossbarConfig());
        Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter->Update_Assigned_Configuration(
            W->AdditionalVideoFilterConfig());
    }
}

// ---- handlers ---------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_ShaderMasksCountChange() {
    if (IsLoadObjectFormUpdating()) return;
    New_ShaderMaskCount = SpinEdit_ShaderMasksCount->value();
    Adjust_ShaderMasks_PagesCount();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::PageControl_Textures_TabChange() {
    // The mask panel sits on the active mask tab and shows its level.
    QWidget* current = PageControl_Textures->currentWidget();
    const int stage = current == TabSheet_LoadImage_Mask_2 ? 2 : current == TabSheet_LoadImage_Mask_1 ? 1 : MaskStage;
    if (current != TabSheet_LoadImage_Mask_1 && current != TabSheet_LoadImage_Mask_2) return;
    // A mask setting meant for all selected commands is chosen again for
    // the other mask level.
    if (std::clamp(stage, 1, 2) != MaskStage)
        for (QCheckBox* box :
             {CheckBox_Selected_MaskFile, CheckBox_Selected_MaskAspectRatio, CheckBox_Selected_MaskCompressed,
              CheckBox_Selected_MaskAlphaSourcefile, CheckBox_Selected_MaskAlphaChannel, CheckBox_Selected_MaskTexture,
              CheckBox_Selected_MaskMipmapCount})
            box->setChecked(false);
    MaskStage = std::clamp(stage, 1, 2);
    if (Panel_LoadImage_MaskData->parentWidget() != current) {
        Panel_LoadImage_MaskData->setParent(current);
        current->layout()->addWidget(Panel_LoadImage_MaskData);
        Panel_LoadImage_MaskData->show();
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_MultiheadVisibilityChange() {
    if (IsLoadObjectFormUpdating() || ComboBox_MultiheadVisibility->currentIndex() < 0) return;
    New_MultiheadVisibility = ComboBox_MultiheadVisibility->currentIndex();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_HeadsToLoadListChange() {
    if (IsLoadObjectFormUpdating() || !Edit_HeadsToLoadList->hasFocus()) return;
    New_HeadsToLoadList = Edit_HeadsToLoadList->text();
}

void TForm_MirevoObjectLoadObjectCommandEditor::MouseUpDownEdit_PreloadTimeExit() {
    if (IsLoadObjectFormUpdating()) return;
    // An unreadable text keeps the preload time.
    New_PreloadTime = TextToPosition(MouseUpDownEdit_PreloadTime->text(), New_PreloadTime);
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_ImagefileExit() {
    if (IsLoadObjectFormUpdating() || !CheckImageFileName(Edit_Imagefile->text(), false)) return;
    New_ImageData[0].ImageInfos.RGBFileName = Edit_Imagefile->text();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Memo_Text_ContentChange() {
    if (IsLoadObjectFormUpdating() || !Memo_Text_Content->hasFocus()) return;
    New_SurfaceFont_Text = Memo_Text_Content->toPlainText();
}

void TForm_MirevoObjectLoadObjectCommandEditor::PageControl_LayoutTypeChange() {
    if (IsLoadObjectFormUpdating()) return;
    QWidget* page = PageControl_LayoutType->currentWidget();
    New_LayoutType = page == TabSheet_Form_3DModel ? mrvlt3DModel : page == TabSheet_Form_Text ? mrvltText : mrvltImage;
    Force_AllesAnzeigen();
}

#include "moc_MirevoObjectLoadObjectEditor_DLG.cpp"
