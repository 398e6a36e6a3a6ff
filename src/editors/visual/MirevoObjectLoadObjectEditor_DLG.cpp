/*
 * Moves the settings of a load-object command into a tabbed dialog and back again.
 * UpdateFormFromCommand fills the lists and controls, with CopyCommandToForm taking working copies
 * (the New_ members) that the handlers and the display pass work on; UpdateCommandFromForm writes
 * the edited values out through a TFormPass. Alles_Anzeigen is the display pass: it brings the
 * controls in line with the working copies, streaming first, then textures, shader masks and the
 * shader page. A nesting counter shared by these paths marks the time in which code, not the user,
 * is changing controls, and the handlers return early while it is above zero. The static lists
 * have to be filled before a command is shown, because stored values are used directly as list
 * rows.
 */
#include "editors/CommandEditorOf_Impl.h"
#include "editors/CommandEditor_Controls.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_Internal.h"
#include "media/forms/CommandEditor_StreamingMedia.h"

#include <atomic>
#include <tuple>

namespace {

// Counts how many display or load scopes are open at the moment. It is a counter and not a flag
// because such scopes can nest, and the inner one must not end the outer one's protection when it
// leaves.
std::atomic<int> LoadObjectFormUpdateNesting{0};

}  // namespace

// Change handlers and the display pass ask this first and return when it is true. Without that
// test, setting a control from code would come back as a user edit and start another display pass.
bool IsLoadObjectFormUpdating() { return LoadObjectFormUpdateNesting.load() > 0; }

// Returns the depth after the change: fetch_add and fetch_sub hand back the value before it, hence
// the + 1 and - 1. From 0, entering gives 1 and entering again gives 2; leaving then gives 1,
// which still counts as updating. Enter and leave have to be paired, since a lost leave would keep
// the handlers silent for good.
int LoadObjectFormUpdating_Change(bool aEnter) {
    return aEnter ? LoadObjectFormUpdateNesting.fetch_add(1) + 1 : LoadObjectFormUpdateNesting.fetch_sub(1) - 1;
}

// Row is the position in the depth format combo box, which InitStaticLists fills from the same
// table in the same order. A row outside the table gives 0, and that includes the -1 of a combo
// box with nothing selected.
int LoadObjectDepthFormatOfRow(int Row) {
    return Row >= 0 && Row < int(cLoadObjectDepthFormats.size()) ? cLoadObjectDepthFormats[size_t(Row)] : 0;
}

// The row number doubles as the stored ImageTextureSize_Index, so the order must stay as it is.
// Row 0 is the source size and row n is 2 to the power of n: row 1 reads 2 x 2, row 10 reads 1024
// x 1024 and row 14, the last, 16384 x 16384.
QStringList LoadObjectTextureSizeTexts() {
    QStringList texts = {QStringLiteral(" Source")};
    // Doubling from 2 to 16384 gives 14 rows, 15 with the source row. The leading space is part of
    // the text, so code that looks an entry up by its text has to include it.
    for (int size = 2; size <= 16384; size *= 2)
        texts << QStringLiteral(" ") + QString::number(size) + QStringLiteral(" x ") + QString::number(size);
    return texts;
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoObjectLoadObjectCommandEditor::UpdateFormFromCommand() {
    // The base class fills its own part first. It runs even when the check below finds no
    // load-object command and leaves the rest of the form untouched.
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    TMirevoObjectLoadObjectCommand* command = form ? form->LoadObjectCommand() : nullptr;
    if (!command) return;
    {
        // Marks the whole block as a form update, so the change signals of the controls set below
        // are not taken for user edits.
        TLoadObjectFormUpdating updating;
        // A scope guard, so the display is requested on every way out of the block, also when one
        // of the steps below throws.
        const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
        // Missing files are searched for before the dialog shows them; the
        // documents stay as they are.
        command->Reload(false, false, true);
        // The lists have to exist before the rows below are selected, as an index set on an empty
        // combo box selects nothing. CopyCommandToForm depends on them too, because new shader
        // mask pages copy their entries from these combo boxes.
        form->InitStaticLists();
        form->Label_ImageActualInfos->clear();

        // This refers to the command's own image level, not to the form's New_ImageData, which
        // still holds the previously shown values until CopyCommandToForm has run.
        const TMirevoObjectLoadObject_ImageLevelData& image = command->ImageData()[0];
        loadObjectSetIndex(form->ComboBox_ImageAlphaCalcMethod, int(image.ImageInfos.ImageAlphaCalcMethod));
        loadObjectSetChecked(form->CheckBox_ImageAlphafileModulateWithRGB, image.ImageInfos.ModulateAlphaImageWithRGB);
        loadObjectSetChecked(form->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero,
                             image.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        // The mask page shows one mask level at a time, so the compression box is read from the
        // level MaskStage points to and not from the image level.
        loadObjectSetChecked(form->CheckBox_MaskTexture_Compressed,
                             command->ImageData()[size_t(form->MaskStage)].UseTextureCompression);
        // The max-size edits show the video texture size while level 0 plays video.
        const bool video = image.VideoPlayback;
        CommandEditorSetText(form->MouseUpDownEdit_MaxImageWidth,
                             QString::number(video ? image.ImageTextureSizeX : command->FMaxImageWidth), false);
        CommandEditorSetText(form->MouseUpDownEdit_MaxImageHeight,
                             QString::number(video ? image.ImageTextureSizeY : command->FMaxImageHeight), false);
        loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldX, command->NumSubQuadratsPerTextureX());
        loadObjectSetSpin(form->SpinEdit_QuadersPerTexturefieldY, command->NumSubQuadratsPerTextureY());
        loadObjectSetChecked(form->CheckBox_ImageMirrorBorderRGB, image.ImageInfos.MirrorBordersRGB);
        loadObjectSetChecked(form->CheckBox_ImageMirrorBorderAlpha, image.ImageInfos.MirrorBordersAlpha);
        // A negative width is shown by its magnitude, so -512 appears as 512. The height is shown
        // as it is stored.
        CommandEditorSetText(form->MouseUpDownEdit_ImageRendertarget_ManualSize_X,
                             QString::number(std::abs(image.ImageTextureSizeX)), false);
        CommandEditorSetText(form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y,
                             QString::number(image.ImageTextureSizeY), false);
        form->Frame_ZEL_ColorBox_CommentColor->SetSelectedColor(TColor(command->CommentColor()));

        // From here on the New_ members hold this command's values. Lines further down that read
        // them, such as the one for the 3D model file, have to stay below this call.
        CopyCommandToForm();

        // The selection is left alone while the user is in the combo box, so a reload does not
        // change the choice under their hands. The lookup goes by the stored item data, not by the
        // row: form 5 is found in row 2, because the rows start at form 3.
        if (!form->ComboBox_BasicForm->hasFocus()) {
            // A form the list does not offer leaves no selection, so the
            // write-back keeps the command's own instead of the last one shown.
            loadObjectSetIndex(form->ComboBox_BasicForm, form->ComboBox_BasicForm->findData(command->ImageForm()));
        }
        loadObjectSetIndex(form->ComboBox_ImageTextureFieldSize, image.ImageTextureSize_Index);
        loadObjectSetChecked(form->CheckBox_ImageBordered, image.ImageBordered);
        loadObjectSetSpin(form->SpinEdit_ImageMipmapCount, image.ImageMipmapCount);
        // The button ids are the stored aspect ratio types, and button() gives null for an id the
        // group does not hold. Checking one button of an exclusive group unchecks the former one
        // by itself; the blocker silences the signals of the newly checked button.
        if (QAbstractButton* radio = form->RadioGroup_ImageAspectRatio_Items->button(image.ImageAspectRatioType)) {
            const QSignalBlocker block(radio);
            radio->setChecked(true);
        } else {
            // A type the group does not offer: nothing checked, nothing written back.
            QButtonGroup* group = form->RadioGroup_ImageAspectRatio_Items;
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for the loop and restored afterwards. Without this the previous command's
            // choice would stay checked.
            group->setExclusive(false);
            for (QAbstractButton* button : group->buttons()) {
                const QSignalBlocker block(button);
                button->setChecked(false);
            }
            group->setExclusive(true);
        }
        CommandEditorSetText(form->MouseUpDownEdit_UserImageAspectRatio,
                             loadObjectFloatText(image.ImageAspectRatio, false, 7), false);
        CommandEditorSetText(form->MouseUpDownEdit_ImageWorldAspectRatio,
                             loadObjectFloatText(command->ImageWorldAspectRatio(), false, 7), false);
        // One flag feeds two boxes that show opposite choices, so exactly one of them is checked
        // after a load.
        loadObjectSetChecked(form->CheckBox_mirevo_ScaleNewObjects_BIG, command->FImageTouchFromOutside);
        loadObjectSetChecked(form->CheckBox_mirevo_ScaleNewObjects_SMALL, !command->FImageTouchFromOutside);
        {
            QStringList presets;
            Multibuffer_PresetListToStrings(presets);
            CommandEditorFillCombo(form->ComboBox_VideoMultibufferEngine_Presets, presets);
        }
        loadObjectSetSpin(form->SpinEdit_3DModel_Blend_Count, command->ThreeDeeModelFile_Blend_Count());
        // Entry 0 is asked for only when the command has at least one blend file; with a count of
        // 0 the edit is emptied, so the name from the last command does not linger.
        CommandEditorSetText(
            form->Edit_3DModel_Blend_0,
            command->ThreeDeeModelFile_Blend_Count() > 0 ? command->GetThreeDeeModelFile_Blend(0) : QString(), false);
        if (!loadObjectSameText(form->Edit_3DModel_File->text(), form->New_ThreeDeeModelFile))
            CommandEditorSetText(form->Edit_3DModel_File, form->New_ThreeDeeModelFile);
        // The argument is the texture level: 0 is the image, 1 and 2 are the two masks, in the
        // same order as the boxes on the stereo page.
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

// Fills the working copies from the command without writing to the controls for most of them; the
// display pass does that later. The shader mask pages are the exception, as their number has to
// fit the records. It relies on the static lists being filled, since new pages copy their entries
// from them.
void TMirevoObjectLoadObjectCommandEditor::CopyCommandToForm() {
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    TMirevoObjectLoadObjectCommand* command = form ? form->LoadObjectCommand() : nullptr;
    if (!command) return;
    // The three levels are taken over as one: 0 is the image, 1 and 2 are the masks. Handlers and
    // ShowTextures change this copy, and the command keeps its own values until the write-back.
    form->New_ImageData = command->ImageData();
    // The loop covers the two mask levels only; entry 0 belongs to the image and is not set here.
    for (int s = 1; s <= 2; ++s)
        form->New_MaskRenderTargetHasImageTexSize[size_t(s)] = command->GetMaskRenderTargetHasImageTexSize(s);

    // An existing copy is refilled in place and not replaced, so pointers to it that the frames
    // and pages hold stay good. A new object is made only the first time.
    if (TQMX_StreamingMediaDataObject* data = command->StreamingMediaDataObject()) {
        // The copy probes its own source for the stream lists; probing the
        // command's would store stream data into a command the user did not
        // edit.
        if (form->New_StreamingMediaData)
            form->New_StreamingMediaData->CopyDataFrom(data, true, true, false);
        else {
            // Remembers whether the media manager existed when the copy was created. The
            // destructor needs exactly this moment's answer to decide who frees the object, so the
            // flag is set together with each creation and not when the copy is refilled.
            form->FStreamingMediaCopyListed = Global_streamingMEDIAObjectsManager != nullptr;
            form->New_StreamingMediaData = std::make_unique<TQMX_StreamingMediaDataObject>(data);
        }
        form->New_StreamingMediaData->CheckForUpdate();
    } else if (!form->New_StreamingMediaData) {
        // A command without media data still gets an empty data object, because the display pass
        // shows nothing beyond the base class part while this pointer is null.
        form->FStreamingMediaCopyListed = Global_streamingMEDIAObjectsManager != nullptr;
        form->New_StreamingMediaData = std::make_unique<TQMX_StreamingMediaDataObject>();
    }
    TQMX_StreamingMediaDataObject* copy = form->New_StreamingMediaData.get();
    // Negative fade times are folded into the single value -10000, so -1 and -500 end up the same
    // and show the same text. A negative delay has no such special value and becomes 0.
    if (copy->FLiveStreamFadeInTime < 0) copy->FLiveStreamFadeInTime = -10000;
    if (copy->FLiveStreamFadeOutTime < 0) copy->FLiveStreamFadeOutTime = -10000;
    if (copy->FLiveStreamDelayTime < 0) copy->FLiveStreamDelayTime = 0;

    // Every field the form holds a working copy of (the pages show the rest
    // straight from the command).
    for (const TLoadObjectCommandFieldIn& in : loadObjectCommandFields())
        for (const auto& value : in.Field.Values)
            if (value.Read) value.Read(*command, *form);
    form->New_ShaderCompilerFlags = 0;
    form->New_ShaderSetParametersStatus = command->ShaderSetParametersStatus;

    // This gives New_ShaderMasks its final length, which the loop below fills by index. It also
    // points the frames at the records; the loop assigns to existing elements and does not move
    // them, so those pointers stay valid.
    form->Adjust_ShaderMasks_PagesCount();
    for (size_t i = 0; i < form->New_ShaderMasks.size(); ++i) {
        // A mask the command cannot deliver is reported as a hint and the loop goes on. The
        // working copy then keeps the record it already had at that position.
        if (TMirevoObjectLoadObject_ShaderMask_ImageData* mask = command->GetShaderMasksPTR(int(i)))
            form->New_ShaderMasks[i] = *mask;
        else
            GlobalApplicationHintText(
                QStringLiteral("Command.ShaderMasks[") + QString::number(i) + QStringLiteral("].nil Error"), true,
                QStringLiteral("Global"));
    }
}

// Writes the form's values into the command that is passed in, which need not be the one shown in
// the form. The order is fixed: base class, common groups, then the media groups within one batch,
// and Finish as the last step.
void TMirevoObjectLoadObjectCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    // Read after the base class has run, so that the pass knows whether the base class part alone
    // already changed something.
    const bool baseChanged = FSomeParameterChanged;
    TForm_MirevoObjectLoadObjectCommandEditor* form = LoadObjectForm();
    auto* C = dynamic_cast<TMirevoObjectLoadObjectCommand*>(ACommand);
    // Nothing is written when the command is of another type, when updates are switched off or
    // when the form is hidden. A hidden form may hold values of an earlier command. The base class
    // part above has already run by then.
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    TFormPass pass(*this, ACommand, form, C, baseChanged);
    pass.CommonGroups();
    // The media groups run as one batch of the command's media data; the
    // batch is closed on every way out.
    if (pass.CM) pass.CM->BeginUpdate();
    // The flag tells the guard below whether the batch is still open. A step that closes the batch
    // itself has to clear it, or EndUpdate would be called twice for one BeginUpdate.
    pass.batchOpen = pass.CM != nullptr;
    // The guard captures by reference, so EndUpdate gets the value FSomeParameterChanged has at
    // the end, with the changes of all steps, and not the value from here. It is declared after
    // the pass and therefore runs before the pass is destroyed.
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

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoObjectLoadObjectCommandEditor::TForm_MirevoObjectLoadObjectCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    // The constructor creates the controls and connects them, but the combo box lists stay empty
    // until the first command is loaded and InitStaticLists runs.
    setObjectName(QStringLiteral("Form_MirevoObjectLoadObjectCommandEditor"));
    setWindowTitle(QStringLiteral("Edit load-object command"));
    setMinimumHeight(400);

    // Comment: the colour shown in the scrollbar while the command is loaded.
    GroupBox_CommentColor =
        CommandEditorGroup(QStringLiteral("GroupBox_CommentColor"), QStringLiteral("Color"), TabSheet_Basics,
                           &CheckBox_Selected_Comment_Color, QStringLiteral("CheckBox_Selected_Comment_Color"));
    GroupBox_CommentColor->setToolTip(
        QStringLiteral("Color shown in vertical scrollbar if this command is actually loaded"));
    Frame_ZEL_ColorBox_CommentColor = CommandEditorNamed(new TFrame_ZEL_ColorBox(GroupBox_CommentColor),
                                                         QStringLiteral("Frame_ZEL_ColorBox_CommentColor"));
    GroupBox_CommentColor->layout()->addWidget(Frame_ZEL_ColorBox_CommentColor);
    loadObjectCloseGroup(GroupBox_CommentColor, CheckBox_Selected_Comment_Color);
    TabSheet_Basics->layout()->addWidget(GroupBox_CommentColor);

    // These calls create the tab sheets and controls that the code further down inserts and
    // connects, so they have to come before it. A connect on a control that does not exist yet
    // would have no effect.
    BuildBasicsPages();
    BuildTexturesPage();
    BuildStreamingPage();
    BuildStreamingHandlers();
    BuildShaderPage();
    BuildHandlerControls();

    TabSheet_Stereo3D = CommandEditorPage(QStringLiteral("TabSheet_Stereo3D"));
    auto* eyes = CommandEditorGroup(QStringLiteral("GroupBox_Stereo3D_EyeSwapping"), QStringLiteral("Swap eyes"),
                                    TabSheet_Stereo3D, &CheckBox_Selected_3DStereo_EyeSwapping,
                                    QStringLiteral("CheckBox_Selected_3DStereo_EyeSwapping"));
    // Ties the member that receives the box to its object name and its caption, so that one loop
    // can create the boxes. The first entry of a row is the address of the member, because the
    // loop has to store the new pointer in it.
    const std::tuple<QCheckBox**, const char*, const char*> swaps[] = {
        {&CheckBox_Stereo3D_SwapEye_Image, "CheckBox_Stereo3D_SwapEye_Image", "Image (0)"},
        {&CheckBox_Stereo3D_SwapEye_Mask1, "CheckBox_Stereo3D_SwapEye_Mask1", "Mask[1]"},
        {&CheckBox_Stereo3D_SwapEye_Mask2, "CheckBox_Stereo3D_SwapEye_Mask2", "Mask[2]"}};
    for (const auto& [box, name, caption] : swaps) {
        *box = loadObjectCheck(QString::fromLatin1(name), QString::fromLatin1(caption), eyes);
        eyes->layout()->addWidget(*box);
    }
    loadObjectCloseGroup(eyes, CheckBox_Selected_3DStereo_EyeSwapping);
    TabSheet_Stereo3D->layout()->addWidget(eyes);
    static_cast<QVBoxLayout*>(TabSheet_Stereo3D->layout())->addStretch(1);

    // Comment, Basics, Type, Textures, Shader, streamingMEDIA, 3D-Stereo.
    PageControl_Editor->insertTab(1, TabSheet_Basic, QStringLiteral("Basics"));
    // The pages go in by rising index, so each lands right behind the one before it. A new page in
    // the middle means raising the indexes of those that follow.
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
    // Selects the Basics page before currentChanged is connected, so that opening the form does
    // not run the texture tab handler on a form without a command.
    PageControl_Editor->setCurrentIndex(1);
    // Any change of the main tab lets the mask panel be placed again, so it sits on the right mask
    // tab when the user comes to the textures. The handler returns at once when no mask tab is the
    // current one.
    connect(PageControl_Editor, &QTabWidget::currentChanged, this, [this] {
        if (!IsLoadObjectFormUpdating()) PageControl_Textures_TabChange();
    });

    // Values the write-back reads from their controls only ask for a
    // display pass.
    for (QSpinBox* spin :
         {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY, SpinEdit_ImageMipmapCount})
        connect(spin, &QSpinBox::valueChanged, this, [this] { Force_AllesAnzeigen(); });
    // idClicked is sent for clicks by the user and not when code checks a button, so the display
    // code can set this group without starting another pass.
    connect(RadioGroup_ImageAspectRatio_Items, &QButtonGroup::idClicked, this, [this] { Force_AllesAnzeigen(); });
    // The pages hold many groups: open large enough to show a page's rows
    // without scrolling sideways.
    resize(std::max(width(), 760), std::max(height(), 640));
    FitWindowToContent();
}

// The frames are child widgets, and the base class QWidget deletes children after the members of
// this class are gone. Without clearing their pointers here they would refer to destroyed
// New_ShaderMasks records during that time.
TForm_MirevoObjectLoadObjectCommandEditor::~TForm_MirevoObjectLoadObjectCommandEditor() {
    // The frames point into the working copy: they go first.
    for (TFrame_SingleShaderMaskEditor* frame : ShaderMaskEditorFrames)
        if (frame) frame->SetAssigned_ShaderMask_ImageData(nullptr);
    ShaderMaskEditorFrames.clear();
    // The media manager frees every data object it knows at its end: the
    // copy is freed here only while the manager still lists it.
    if (TQMX_StreamingMediaDataObject* data = New_StreamingMediaData.release()) {
        // release() has already taken the object out of the unique_ptr, so nothing deletes it
        // unless the line below does. A copy made while there was no manager belongs to the form
        // alone and is deleted here. A copy made with a manager is deleted only if the manager
        // still exists and has not freed it; otherwise the pointer is simply dropped.
        const bool listed = FStreamingMediaCopyListed;
        if (!listed || (Global_streamingMEDIAObjectsManager &&
                        !Global_streamingMEDIAObjectsManager->IsAlreadyFreedStreamingMediaObject(data)))
            delete data;
    }
}

// Gives null both when there is no command and when the command is of another type. Callers
// therefore have to test the result, and a single test covers both cases.
TMirevoObjectLoadObjectCommand* TForm_MirevoObjectLoadObjectCommandEditor::LoadObjectCommand() const {
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command());
}

// The two configuration requests are cleared together with the base class flags, so a request made
// for one edit is not carried into the next.
void TForm_MirevoObjectLoadObjectCommandEditor::ResetEditFlags() {
    TForm_CustomSubTrackCommandEditor::ResetEditFlags();
    StreamingMediaFile_ResetConfig = false;
    StreamingMediaFile_UpdateConfig = false;
}

// Runs its body once per form, because the flag is cleared right at the start. The row order is a
// contract: most of these rows are compared with or set from stored numbers, so a new entry
// belongs at the end of its list, and moving an entry would change what existing commands show.
void TForm_MirevoObjectLoadObjectCommandEditor::InitStaticLists() {
    if (!FNeedsCheckInitStaticLists) return;
    FNeedsCheckInitStaticLists = false;
    // The row equals the integer value of ImageAlphaCalcMethod, so a stored 3 shows the entry with
    // A = R. The image, the mask page and the shader mask pages share this list.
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
    CommandEditorFillCombo(ComboBox_ImageAlphaCalcMethod, alpha);
    CommandEditorFillCombo(ComboBox_MaskAlphaCalcMethod, alpha);
    // ShowSourceTypePages selects the row directly by the integer value of the source type.
    CommandEditorFillCombo(ComboBox_streaminMedia_SourceType,
                           {QStringLiteral("Media file"), QStringLiteral("Live capture")});
    CommandEditorFillCombo(ComboBox_MaskSize, LoadObjectTextureSizeTexts());
    CommandEditorFillCombo(ComboBox_MultiheadVisibility, loadObjectMultiheadNames());
    CommandEditorFillCombo(ComboBox_Text_Type, {QStringLiteral("2D Texture"), QStringLiteral("3D Mesh")});
    CommandEditorFillCombo(
        ComboBox_Text_SurfaceFontTextAlignment_X,
        {QStringLiteral("Left aligned"), QStringLiteral("Centered"), QStringLiteral("Right aligned")});
    CommandEditorFillCombo(ComboBox_Text_SurfaceFontTextAlignment_Y,
                           {QStringLiteral("Top aligned"), QStringLiteral("Centered (first line)"),
                            QStringLiteral("Bottom aligned (first line)"), QStringLiteral("Centered (complete text)"),
                            QStringLiteral("Bottom aligned (complete text)")});
    QStringList formats;
    // The row is turned into a format by LoadObjectRendertargetFormatOfRow, and the display pass
    // uses the reverse function to find the row. The 15 rows here have to stay in step with what
    // these two functions cover.
    for (int row = 0; row < 15; ++row) formats << loadObjectFormatName(LoadObjectRendertargetFormatOfRow(row));
    CommandEditorFillCombo(ComboBox_Image_Rendertarget_MotionBlur_Format, formats);
    QStringList depths;
    // Filled straight from the table that LoadObjectDepthFormatOfRow reads, so row and table index
    // are the same number.
    for (int format : cLoadObjectDepthFormats) depths << loadObjectFormatName(format);
    CommandEditorFillCombo(ComboBox_Image_Rendertarget_Depth_Buffer_Format, depths);
    // The texture format lists have the same rows as the motion blur list, apart from row 0, which
    // names format 87 as the default. The change is made on a copy, and the number of rows stays
    // equal, so the same conversion between row and format works for both lists.
    QStringList targets = formats;
    targets[0] = loadObjectFormatName(87) + QStringLiteral(" (default)");
    CommandEditorFillCombo(ComboBox_Image_Rendertarget_Format, targets);
    CommandEditorFillCombo(ComboBox_Mask_Rendertarget_Format, targets);
    {
        // Clearing and filling a combo box changes its current index, which would be signalled as
        // a selection; the blocker holds until the last entry is in.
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
        // The form number is kept as item data because it does not equal the row: it is the row
        // plus 3. Row 0 is form 3, XZ-Ball in row 3 is form 6, and the last of the 18 rows, row
        // 17, is form 20. Code that reads the choice has to take the data and not the index.
        for (int i = 0; i < forms.size(); ++i) ComboBox_BasicForm->addItem(forms[i], i + 3);
    }
    CommandEditorFillCombo(ComboBox_ImageTextureFieldSize, LoadObjectTextureSizeTexts());
    // The row is the integer value of the blending technique stored in the media data, so these
    // seven entries follow the order of that type.
    CommandEditorFillCombo(ComboBox_streamingMEDIA_Video_FrameBlending_Technique,
                           {QStringLiteral("Linear blending"), QStringLiteral("Linear, synced to Screen-FPS (Default)"),
                            QStringLiteral("Linear, full frame once"), QStringLiteral("Sinus blending"),
                            QStringLiteral("Sinus, synced to Screen-FPS"), QStringLiteral("Sinus, full frame once"),
                            QStringLiteral("No blending")});
    CommandEditorFillCombo(
        ComboBox_streamingMEDIA_Video_3DStereo,
        {QStringLiteral("Mono (none)"), QStringLiteral("Side by side"), QStringLiteral("Top bottom")});
    // Two rows for one boolean: the display pass selects row 1 when the Media Foundation engine is
    // switched on and row 0 otherwise.
    CommandEditorFillCombo(ComboBox_streamingMEDIA_Video_Engine,
                           {QStringLiteral("DirectShow"), QStringLiteral("Media Foundation (fallback to DirectShow)")});
    const QStringList antialiasing = {QStringLiteral("None"), QStringLiteral("MSAA"), QStringLiteral("DLSS")};
    CommandEditorFillCombo(ComboBox_Image_AntiAliasingType, antialiasing);
    for (TFrame_QMX_DSFilterConfiguration* frame :
         {Frame_QMX_DSFilterConfiguration_CaptureDevice, Frame_QMX_DSFilterConfiguration_Crossbar,
          Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter})
        frame->SetAssigned_Editor(Editor());
}

// Brings the mask records, the tabs and the editor frames to the same number, New_ShaderMaskCount.
// It can be called at any time with any count and does little when the numbers already agree. The
// records come first, since the frames are pointed at them at the end.
void TForm_MirevoObjectLoadObjectCommandEditor::Adjust_ShaderMasks_PagesCount() {
    SpinEdit_ShaderMasksCount->setMaximum(8);
    // The limit matches the maximum of the spin box, but the count can also come from a command,
    // so it is clamped here as well: 12 becomes 8 and -1 becomes 0.
    New_ShaderMaskCount = std::clamp(New_ShaderMaskCount, 0, 8);
    // The image and the two fixed masks take the first three tabs, so 2 shader masks need 5 tabs
    // and 0 shader masks leave 3.
    const int wanted = New_ShaderMaskCount + 3;

    const size_t oldLength = New_ShaderMasks.size();
    if (int(oldLength) != New_ShaderMaskCount) {
        // The starting values for masks that are added. resize copies this record into new places
        // only: going from 2 to 4 masks leaves records 0 and 1 as they were and fills 2 and 3, and
        // going back to 2 drops the last two with their contents.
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
        // The first tab is made current before the last one goes, so the page about to be deleted
        // is not the current one. Tab 0 is one of the three fixed tabs and stays in place.
        PageControl_Textures->setCurrentIndex(0);
        const int last = PageControl_Textures->count() - 1;
        QWidget* tab = PageControl_Textures->widget(last);
        // removeTab takes the page out of the control but does not delete it, so the page is
        // deleted by hand, and its frame goes with it as a child. ShaderMaskEditorFrames still
        // holds the old pointers at this point and must not be used before the resize below.
        PageControl_Textures->removeTab(last);
        delete tab;
    }
    // When tabs were removed, this cuts off the pointers to the deleted frames; when masks were
    // added, the new places start as null and are filled in the loop.
    ShaderMaskEditorFrames.resize(size_t(New_ShaderMaskCount), nullptr);
    bool added = false;
    while (PageControl_Textures->count() < wanted) {
        // The tab index is also the number shown to the user, so the first shader mask is tab 3
        // with the caption Mask[3], although its record is New_ShaderMasks[0].
        const int p = PageControl_Textures->count();
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabSheet_ShaderMask") + QString::number(p));
        auto* column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TFrame_SingleShaderMaskEditor(tab);
        frame->setObjectName(QStringLiteral("Frame_SingleShaderMaskEditor") + QString::number(p));
        CommandEditorFillCombo(frame->ComboBox_MaskSize, LoadObjectTextureSizeTexts());
        QStringList alpha;
        // The entries are copied from the mask page and not written out a second time, so both
        // offer the same rows. If InitStaticLists had not run yet, the new frame would get empty
        // lists and keep them.
        for (int i = 0; i < ComboBox_MaskAlphaCalcMethod->count(); ++i)
            alpha << ComboBox_MaskAlphaCalcMethod->itemText(i);
        CommandEditorFillCombo(frame->ComboBox_MaskAlphaCalcMethod, alpha);
        QStringList formats;
        for (int i = 0; i < ComboBox_Mask_Rendertarget_Format->count(); ++i)
            formats << ComboBox_Mask_Rendertarget_Format->itemText(i);
        CommandEditorFillCombo(frame->ComboBox_Mask_Rendertarget_Format, formats);
        RegisterFileDropEdit(frame->Edit_Maskfile);
        RegisterFileDropEdit(frame->Edit_MaskAlphafile);
        column->addWidget(frame);
        PageControl_Textures->insertTab(p, tab, QStringLiteral("Mask[") + QString::number(p) + QStringLiteral("]"));
        // Takes off the three fixed tabs again to get from the tab index to the record index: tab
        // 5 belongs to frame and record 2.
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
    // The numbering goes on behind the fixed levels, so record 0 is M3. With an image file and one
    // used shader mask the tab reads Textures (I M3).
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

// Address is an offset from this command's own track, not an absolute track number. With
// Command_Address 10, Address -2 and Level 1 the result is = track[8].Tex[1] Mask, and with Level
// 0 it is = track[8].Tex[0] Image.
QString TForm_MirevoObjectLoadObjectCommandEditor::TextureFromAnotherObjectText(int Address, int Level) const {
    // Offset 0 would be the object itself and stands for no foreign texture; the level is then
    // ignored.
    if (Address == 0) return QStringLiteral("= none");
    return QStringLiteral("= track[") + QString::number(Command_Address + Address) + QStringLiteral("]") +
           (Level != 0 ? QStringLiteral(".Tex[") + QString::number(Level) + QStringLiteral("] Mask")
                       : QStringLiteral(".Tex[0] Image"));
}

// Shows the working copies in the controls. The called parts rely on the guard set here and on the
// media copy tested here, so they are not meant to be called without this frame around them.
void TForm_MirevoObjectLoadObjectCommandEditor::Alles_Anzeigen(QObject* Sender) {
    // Stops a pass that is started from within another one or during a load. The request is
    // dropped, not queued.
    if (IsLoadObjectFormUpdating()) return;
    TLoadObjectFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    // The base class has shown its part by now. The parts below read the media copy without
    // testing it, so they have to stay behind this check.
    if (!LoadObjectCommand() || !New_StreamingMediaData) return;
    // Streaming comes first because it sets the box for playing video, and ShowTextures reads that
    // box to decide which file edits are open.
    ShowStreaming();

    // Tab captions and visibility.
    QString av;
    // A media source with both kinds gives the caption streamingMEDIA (AV), one with sound alone
    // gives (A), and one with neither shows no brackets.
    if (New_StreamingMediaData->StreamAudio()) av += QLatin1Char('A');
    if (New_StreamingMediaData->StreamVideo()) av += QLatin1Char('V');
    loadObjectTabText(PageControl_Editor, TabSheet_StreamingMediaSettings,
                      av.isEmpty() ? QStringLiteral("streamingMEDIA")
                                   : QStringLiteral("streamingMEDIA (") + av + QStringLiteral(")"));
    static const char* const cLayoutNames[] = {" (Image)", " (3D-Model)", " (Text)"};
    // The clamp keeps an unknown layout type from reading past the three names.
    loadObjectTabText(PageControl_Editor, TabSheet_ObjectParameters,
                      QStringLiteral("Type") + QString::fromLatin1(cLayoutNames[std::clamp(New_LayoutType, 0, 2)]));

    // Basics.
    if (ComboBox_MultiheadVisibility->currentIndex() != New_MultiheadVisibility) {
        loadObjectSetIndex(ComboBox_MultiheadVisibility, New_MultiheadVisibility, false);
        ComboBox_MultiheadVisibility->setToolTip(ComboBox_MultiheadVisibility->currentText());
    }
    CommandEditorSetText(Edit_HeadsToLoadList, New_HeadsToLoadList, false);
    // Compares the times and not the texts, so another spelling of the same time is left as the
    // user typed it. An unreadable text counts as -1, differs from a normal preload time and is
    // replaced.
    if (TextToPosition(MouseUpDownEdit_PreloadTime->text(), -1) != New_PreloadTime)
        CommandEditorSetText(MouseUpDownEdit_PreloadTime, PositionToText(New_PreloadTime));

    // Type.
    QWidget* layoutPage = New_LayoutType == mrvlt3DModel ? TabSheet_Form_3DModel
                          : New_LayoutType == mrvltText  ? TabSheet_Form_Text
                                                         : TabSheet_Form_Image;
    // Any type other than 3D model and text falls back to the image page. The blocker keeps the
    // page change from being reported as a choice of the user.
    if (PageControl_LayoutType->currentWidget() != layoutPage) {
        const QSignalBlocker block(PageControl_LayoutType);
        PageControl_LayoutType->setCurrentWidget(layoutPage);
    }
    if (!loadObjectSameText(Edit_ZImagefile->text(), New_ZImageFileName))
        CommandEditorSetText(Edit_ZImagefile, New_ZImageFileName);
    // setPlainText resets the cursor and the undo history, so the memo is left alone while the
    // user types in it and is written only when its text really differs.
    if (!Memo_Text_Content->hasFocus() && Memo_Text_Content->toPlainText() != New_SurfaceFont_Text) {
        const QSignalBlocker block(Memo_Text_Content);
        Memo_Text_Content->setPlainText(New_SurfaceFont_Text);
    }
    if (!loadObjectSameText(Edit_TextSource_FileNameURL->text(), New_SurfaceFont_TextSourceFileNameURL))
        CommandEditorSetText(Edit_TextSource_FileNameURL, New_SurfaceFont_TextSourceFileNameURL);
    CommandEditorSetText(Edit_Text_FontName, New_SurfaceFontName);
    loadObjectSetSpin(SpinEdit_Text_FontSize, New_SurfaceFontHeight);
    loadObjectSetIndex(ComboBox_Text_Type, std::clamp(New_SurfaceFontType, 0, 1));
    loadObjectSetSpin(SpinEdit_Text_ScalingType, New_SurfaceFontScalingType);
    loadObjectSetIndex(ComboBox_Text_SurfaceFontTextAlignment_X, New_SurfaceFontTextAlignment_X);
    loadObjectSetIndex(ComboBox_Text_SurfaceFontTextAlignment_Y, New_SurfaceFontTextAlignment_Y);
    // The box is worded the other way round from the stored flag, hence the negation; the
    // write-back has to turn it around again.
    loadObjectSetChecked(CheckBox_Text_NOT_CharactersOnly, !New_SurfaceFontCharactersOnly);
    loadObjectSetChecked(CheckBox_Font_XMLParser_Enabled, New_SurfaceFont_XMLParserEnabled);
    loadObjectSetChecked(CheckBox_Font_Parser_Enabled, New_SurfaceFont_ParserEnabled);
    // Depends on the value in the spin box itself and not on a working copy, so it follows the
    // control as it stands in this pass.
    GroupBox_3DModel_Blend_0->setVisible(SpinEdit_3DModel_Blend_Count->value() > 0);
    loadObjectSetChecked(CheckBox_ThreedeeModel_Options_Autoscale, New_ThreeDeeModelAutoScale);
    loadObjectSetChecked(CheckBox_ThreeDeeModel_Options_LoadTextures, New_ThreeDeeModelLoadOwnTextures);

    ShowTextures();
    ShowShaderMaskFrames();
    UpdateTexturesCaption();
    ShowShaderPage();
    ShowHandlerControls();
}

// Besides showing the levels, this also corrects them: the loop at the start changes
// New_ImageData, so later readers of the working copy see the corrected values as well.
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

    // The kinds have an order of precedence: video, then render target, then direct image, then
    // plain image. After the loop above V and R cannot both be set, so exactly one of the four
    // boxes below is checked. With V and D both set, for example, the level shows as video.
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
    // A file is of use only when the texture comes from neither the stream nor a render target.
    GroupBox_Imagefile->setVisible(!V && !R);
    if (!loadObjectSameText(Edit_Imagefile->text(), image.ImageInfos.RGBFileName))
        CommandEditorSetText(Edit_Imagefile, image.ImageInfos.RGBFileName);
    Edit_Imagefile->setEnabled(!streamsVideo || !V);
    Button_BrowseImagefile->setEnabled(Edit_Imagefile->isEnabled());

    // The size of the source.
    Image_OriginalWidth = Image_OriginalHeight = 0;
    Image_OriginalAspectRatio = 0.0f;
    if (!V && !image.ImageInfos.RGBFileName.isEmpty()) {
        // QImageReader gets the size from the file without decoding the whole picture where the
        // format allows it, which matters because this runs in every display pass. For a file it
        // cannot read, the size is invalid and the zeros stay.
        const QSize size = QImageReader(image.ImageInfos.RGBFileName).size();
        if (size.isValid()) {
            Image_OriginalWidth = size.width();
            Image_OriginalHeight = size.height();
            // A 1920 x 1080 image gives about 1.7778; a height of 0 gives 0 instead of a division
            // by zero.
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
    // Manual size is not stored as such: it is what remains when neither the default size nor the
    // back buffer size is chosen.
    loadObjectSetChecked(CheckBox_ImageRendertarget_ManualSize,
                         !image.RenderTarget_DefaultSize && !image.RenderTarget_BackbufferSize);
    // The caption repeats the texts now in the two edits, so with 1024 and 512 it reads Manual
    // size (1024x512).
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
    // The tag remembers which caption is showing, so title and hint are set only when the kind
    // changes. It is stored plus 1 because a property that was not set yet reads as 0; without the
    // offset, kind 0 would look as if it were already shown and get no caption in the first pass.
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
        // The hint is skipped when there is no such button on the form.
        if (SpeedButton_SetImageSize)
            SpeedButton_SetImageSize->setToolTip(QString::fromLatin1(cSetSizeHints[sizeKind]));
    }
    GroupBox_ImageTextureFieldSize->setVisible(!R && !D);
    loadObjectSetIndex(ComboBox_ImageTextureFieldSize, image.ImageTextureSize_Index);
    // The edit for the ratio is open only for choice 3 of the image's group. The mask groups use 4
    // for the same purpose, so the two numbers cannot be exchanged.
    MouseUpDownEdit_UserImageAspectRatio->setEnabled(RadioGroup_ImageAspectRatio_Items->checkedId() == 3);
    Panel_Settings_Image->setVisible(!R && !V && !D);
    loadObjectSetChecked(CheckBox_ImageTexture_Compressed, image.UseTextureCompression);
    if (!loadObjectSameText(Edit_ImageAlphafile->text(), image.ImageInfos.AlphaFileName))
        CommandEditorSetText(Edit_ImageAlphafile, image.ImageInfos.AlphaFileName);
    loadObjectSetSpin(SpinEdit_ImageTex_FromAnotherObject_Address, image.TextureFromAnotherObject_Address);
    loadObjectSetSpin(SpinEdit_ImageTex_FromAnotherObject_TextureLevel, image.TextureFromAnotherObject_TextureLevel);
    Label_ImageTex_FromAnotherObject->setText(TextureFromAnotherObjectText(
        image.TextureFromAnotherObject_Address, image.TextureFromAnotherObject_TextureLevel));
    if (!loadObjectSameText(Edit_Image_NameDescription->text(), image.Description))
        CommandEditorSetText(Edit_Image_NameDescription, image.Description);

    // The mask level shown.
    const auto& mask = New_ImageData[size_t(MaskStage)];
    // Same precedence as for the image level, applied to the one mask level that MaskStage
    // selects. The controls are shared by both masks, so everything below has to be written again
    // when the level changes.
    const bool Vs = mask.VideoPlayback;
    const bool Rs = mask.RenderTarget;
    const bool Ds = mask.ImageDirect;
    if (!loadObjectSameText(Edit_Maskfile->text(), mask.ImageInfos.RGBFileName))
        CommandEditorSetText(Edit_Maskfile, mask.ImageInfos.RGBFileName);
    Edit_Maskfile->setEnabled(!streamsVideo || !Vs);
    CheckBox_MaskfileIsVideo->setEnabled(New_StreamingMediaData->StreamVideo());
    loadObjectSetChecked(CheckBox_MaskfileIsVideo, Vs);
    loadObjectSetChecked(CheckBox_MaskfileIsImage, !Vs && !Rs && !Ds);
    loadObjectSetChecked(CheckBox_MaskfileIsImageDirect, !Vs && !Rs && Ds);
    loadObjectSetChecked(CheckBox_MaskIsRendertarget, Rs);
    loadObjectSetChecked(CheckBox_MaskTextureHasImageTexSize, New_MaskRenderTargetHasImageTexSize[size_t(MaskStage)]);
    CheckBox_MaskTextureHasImageTexSize->setEnabled(!Vs && Rs);
    // The parent widget is shown or hidden, not the combo box alone, so that its frame and labels
    // go with it.
    ComboBox_Mask_Rendertarget_Format->parentWidget()->setVisible(Vs || Rs);
    loadObjectSetIndex(ComboBox_Mask_Rendertarget_Format,
                       LoadObjectRendertargetRowOfFormat(mask.RenderTarget_TextureFormat));
    ComboBox_MaskAlphaCalcMethod->parentWidget()->setVisible(!Rs && !Vs && !Ds);
    Edit_MaskAlphafile->parentWidget()->setVisible(!Rs && !Vs && !Ds);
    loadObjectSetIndex(ComboBox_MaskAlphaCalcMethod, int(mask.ImageInfos.ImageAlphaCalcMethod));
    loadObjectSetChecked(CheckBox_MaskAlphaZeroIfNeighborPixelZero, mask.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    if (!loadObjectSameText(Edit_MaskAlphafile->text(), mask.ImageInfos.AlphaFileName))
        CommandEditorSetText(Edit_MaskAlphafile, mask.ImageInfos.AlphaFileName);
    loadObjectSetChecked(CheckBox_MaskAlphafileModulateWithRGB, mask.ImageInfos.ModulateAlphaImageWithRGB);
    ComboBox_MaskSize->parentWidget()->setVisible(!Ds);
    loadObjectSetIndex(ComboBox_MaskSize, mask.ImageTextureSize_Index);
    CommandEditorSetText(MouseUpDownEdit_MaskSize_X, QString::number(mask.ImageTextureSizeX));
    CommandEditorSetText(MouseUpDownEdit_MaskSize_Y, QString::number(mask.ImageTextureSizeY));
    loadObjectSetSpin(SpinEdit_MaskMipmapCount, mask.ImageMipmapCount);
    if (!loadObjectSameText(Edit_Mask_NameDescription->text(), mask.Description))
        CommandEditorSetText(Edit_Mask_NameDescription, mask.Description);
    // The choice is not changed while the keyboard focus is inside the group, as the user may be
    // moving through the buttons. A type without a button leaves the group as it is.
    if (QAbstractButton* radio = RadioGroup_MaskAspectRatio_Items->button(mask.ImageAspectRatioType);
        radio && !radio->isChecked() && !RadioGroup_MaskAspectRatio->isAncestorOf(focusWidget())) {
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    }
    CommandEditorSetText(MouseUpDownEdit_MaskAspectRatio, loadObjectFloatText(mask.ImageAspectRatio, false, 7));
    MouseUpDownEdit_MaskAspectRatio->setEnabled(mask.ImageAspectRatioType == 4);
    loadObjectSetSpin(SpinEdit_MaskTex_FromAnotherObject_Address, mask.TextureFromAnotherObject_Address);
    loadObjectSetSpin(SpinEdit_MaskTex_FromAnotherObject_TextureLevel, mask.TextureFromAnotherObject_TextureLevel);
    Label_MaskTex_FromAnotherObject->setText(TextureFromAnotherObjectText(mask.TextureFromAnotherObject_Address,
                                                                          mask.TextureFromAnotherObject_TextureLevel));
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowShaderMaskFrames() {
    loadObjectSetSpin(SpinEdit_ShaderMasksCount, New_ShaderMaskCount);
    // Takes the shorter of the two lists, so no frame is shown without a record and no record is
    // read without a frame, even if their lengths should differ for a moment.
    const size_t n = std::min(ShaderMaskEditorFrames.size(), New_ShaderMasks.size());
    for (size_t i = 0; i < n; ++i) {
        TFrame_SingleShaderMaskEditor* f = ShaderMaskEditorFrames[i];
        if (!f) continue;
        // This is the same record the frame edits in place, so the display reads the user's latest
        // changes directly.
        const auto& m = New_ShaderMasks[i];
        CommandEditorSetText(f->Edit_Mask_NameDescription, m.Description);
        CommandEditorSetText(f->Edit_Maskfile, m.ImageInfos.RGBFileName);
        CommandEditorSetText(f->Edit_MaskAlphafile, m.ImageInfos.AlphaFileName);
        loadObjectSetChecked(f->CheckBox_MaskfileIsVideo, m.VideoPlayback);
        loadObjectSetChecked(f->CheckBox_MaskIsRendertarget, m.RenderTarget);
        loadObjectSetChecked(f->CheckBox_MaskfileIsImageDirect, !m.VideoPlayback && !m.RenderTarget && m.ImageDirect);
        loadObjectSetChecked(f->CheckBox_MaskfileIsImage, !m.VideoPlayback && !m.RenderTarget && !m.ImageDirect);
        loadObjectSetChecked(f->CheckBox_ShadermaskIsCubemap, m.Cubemap);
        // A cube map keeps its file groups even when it is marked as video or render target. The
        // alpha groups additionally disappear for a direct image.
        const bool fileShown = (!m.VideoPlayback && !m.RenderTarget) || m.Cubemap;
        f->GroupBox_Mask_Filename->setVisible(fileShown);
        f->GroupBox_MaskAlphaFile->setVisible(fileShown && !m.ImageDirect);
        f->GroupBox_MaskAlphaChannel->setVisible(fileShown && !m.ImageDirect);
        QString type = QStringLiteral("Type");
        if (!m.VideoPlayback && !m.ImageInfos.RGBFileName.isEmpty()) {
            const QSize size = QImageReader(m.ImageInfos.RGBFileName).size();
            // The test for a positive height protects the division for the aspect ratio. A direct
            // image of 1024 x 512 gets a title ending in [Image(D), Size: 1024x512, Aspect ratio:
            // 2.0000]; without a readable file the title is just Type.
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
        CommandEditorSetText(f->MouseUpDownEdit_MaskSize_X, QString::number(m.ImageTextureSizeX));
        CommandEditorSetText(f->MouseUpDownEdit_MaskSize_Y, QString::number(m.ImageTextureSizeY));
        // A button that is already checked is skipped, and a type the group does not know leaves
        // the current choice in place.
        if (QAbstractButton* radio = f->RadioGroup_MaskAspectRatio_Items->button(m.ImageAspectRatioType);
            radio && !radio->isChecked()) {
            const QSignalBlocker block(radio);
            radio->setChecked(true);
        }
        CommandEditorSetText(f->MouseUpDownEdit_MaskAspectRatio, loadObjectFloatText(m.ImageAspectRatio, false, 7));
        f->MouseUpDownEdit_MaskAspectRatio->setEnabled(m.ImageAspectRatioType == 4);
        loadObjectSetIndex(f->ComboBox_MaskAlphaCalcMethod, int(m.ImageInfos.ImageAlphaCalcMethod));
        loadObjectSetChecked(f->CheckBox_MaskAlphafileModulateWithRGB, m.ImageInfos.ModulateAlphaImageWithRGB);
        loadObjectSetChecked(f->CheckBox_MaskAlphaZeroIfNeighborPixelZero,
                             m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        loadObjectSetChecked(f->CheckBox_MaskTexture_Compressed, m.UseTextureCompression);
        // Shader masks show their format from ImageInfos.Format, which starts at 87 for a new
        // mask. The image and the two fixed masks use RenderTarget_TextureFormat instead.
        loadObjectSetIndex(f->ComboBox_Mask_Rendertarget_Format,
                           LoadObjectRendertargetRowOfFormat(int(m.ImageInfos.Format)));
    }
}

void TForm_MirevoObjectLoadObjectCommandEditor::ShowStreaming() {
    // Not tested for null here, because Alles_Anzeigen has done so before the call.
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    loadObjectSetChecked(CheckBox_StreamingMedia_PlayVideo, W->StreamVideo());
    loadObjectSetChecked(CheckBox_StreamingMedia_PlayAudio, W->StreamAudio());
    // The textures that play video.
    QStringList list;
    // Two lists are built side by side: short names for the label and full names for its hint.
    // They have to get their entries in the same places to stay in step.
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
        // Shader masks count from 0 here, unlike in the texture tabs: the mask on tab Mask[3]
        // appears as SM0.
        list << QStringLiteral("SM") + QString::number(i);
        hints << QStringLiteral(" Shader-Mask[") + QString::number(i) + QStringLiteral("] texture");
    }
    const QString shortText = W->SourceName_Description(true, false);
    const QString longText = W->SourceName_Description(false, false);
    if (!list.isEmpty()) {
        // With the image and the first shader mask playing video, the source name is followed by
        // (Image, SM0), and the hint lists the same textures one per line.
        Label_VideoStreamSettings->setText(shortText + QStringLiteral(" (") + list.join(QStringLiteral(", ")) +
                                           QStringLiteral(")"));
        Label_VideoStreamSettings->setToolTip(longText + QStringLiteral("\nVideo@ \n") + hints.join(QLatin1Char('\n')));
    } else {
        Label_VideoStreamSettings->setText(shortText);
        Label_VideoStreamSettings->setToolTip(longText);
    }
    // Copies the hint from the label, so it has to come after both branches above have set it.
    CheckBox_StreamingMedia_PlayVideo->setToolTip(Label_VideoStreamSettings->toolTip());
    Label_VideoStreamSettings->setVisible(CheckBox_StreamingMedia_PlayVideo->isEnabled());
    const bool file = W->SourceType() == smstFileNameURL;
    PageControl_streamingMEDIA_Settings->setVisible(W->StreamAudio() || W->StreamVideo());
    // The audio page needs both sound and a file as its source, so it stays hidden for live
    // capture even when sound is streamed.
    loadObjectTabVisible(PageControl_streamingMEDIA_Settings, TabSheet_streamingMediaFile_Audio,
                         W->StreamAudio() && file);
    loadObjectTabVisible(PageControl_streamingMEDIA_Settings, TabSheet_streamingMEDIA_VideoSettings, W->StreamVideo());
    ShowSourceTypePages();

    // Values.
    auto msText = [](int64_t MS) { return EditorMSToTimeText(MS); };
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_StartOffsetTime, msText(W->StartOffsetTimeMS()));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayfromPosition, msText(W->PlayFromPosMS()));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlayToPosition, msText(W->PlayToPosMS()));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_PlaybackRate,
                         loadObjectFloatText(float(W->PlaybackRate()), false, 7));
    CommandEditorSetText(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
                         loadObjectFloatText(float(W->AudioMasterVolumeFactor()), false, 7));
    // Without an informator there is no value to show, and the box keeps its state.
    if (TQMX_MediaInformator* informator = W->MediaInformator())
        loadObjectSetChecked(CheckBox_UseReferenceClock, informator->UseRefClock());
    StreamingEditorShowStreamLists(W, ListBox_VideoStreamID, ListBox_AudioStreamID);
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
        // Overwrites the local values only. The command's own buffer settings remain in the media
        // data and reappear when the project settings are switched off.
        if (W->FVideoMultibufferEngine_UseProjectSettings) ProjectMultibufferValues(shown);
        loadObjectSetChecked(CheckBox_streamingMEDIA_Multibuffer_Enable, shown.On);
        // The spin boxes count in units of 10000 of the stored value, so 400000 appears as 40. The
        // division drops a remainder: 405000 appears as 40 too.
        loadObjectSetSpin(SpinEdit_VideoMultibufferEngine_BufferTotalLength, int(shown.LengthTotal / 10000));
        loadObjectSetSpin(SpinEdit_VideoMultibufferEngine_BufferStepOffset, int(shown.Offset / 10000));
    }
    // While the project settings apply, the values shown are not the command's, so editing them
    // here is blocked.
    const bool own = !W->FVideoMultibufferEngine_UseProjectSettings;
    CheckBox_streamingMEDIA_Multibuffer_Enable->setEnabled(own);
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setEnabled(own);
    ComboBox_VideoMultibufferEngine_Presets->setEnabled(own);
    loadObjectSetIndex(ComboBox_streamingMEDIA_Video_FrameBlending_Technique, int(W->FVideo_FrameBlendingTechnique));
    loadObjectSetIndex(ComboBox_streamingMEDIA_Video_3DStereo, int(W->FVideo_3DStereoTechnique));
    const bool live = W->FUseLiveClock;
    loadObjectSetChecked(CheckBox_streaminMEDIA_Synctype_Live, live);
    // The box shows the opposite of the stored flag, so it is checked when the start is not
    // triggered by the command.
    loadObjectSetChecked(CheckBox_streamingMEDIA_Start_TriggeredByCommand, !W->FStart_TriggeredByCommand);
    loadObjectSetChecked(CheckBox_streamingMEDIA_ZELNETEnabled, W->FLiveStreamShowInZELNET);
    loadObjectSetSpin(SpinEdit_streaminMEDIA_Loop_NumLoops, W->FLoop_NumLoops);
    CommandEditorSetText(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, PositionToText(W->FLoop_CrossfadeTime));
    CommandEditorSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset,
                         PositionToText(W->FLoop_DurationOffset));
    CommandEditorSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN, PositionToText(W->FLiveStreamFadeInTime));
    CommandEditorSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT, PositionToText(W->FLiveStreamFadeOutTime));
    CommandEditorSetText(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay, PositionToText(W->FLiveStreamDelayTime));
    // The casts give the entries of the list one common type, which a braced list in a loop needs,
    // since the controls are of different classes. These settings take effect for the live clock,
    // so they are open only when it is chosen.
    for (QWidget* w : {static_cast<QWidget*>(CheckBox_streamingMEDIA_Start_TriggeredByCommand),
                       static_cast<QWidget*>(CheckBox_streamingMEDIA_ZELNETEnabled),
                       static_cast<QWidget*>(SpinEdit_streaminMEDIA_Loop_NumLoops),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT),
                       static_cast<QWidget*>(MouseUpDownEdit_streamingMEDIA_LiveStream_Delay)})
        w->setEnabled(live);
    // As with the preload time, the times are compared and not their texts, so equal times in
    // another spelling stay as typed.
    if (TextToPosition(MouseUpDownEdit_Audio_FadeIN->text(), -1) != New_Audio_FadeInTime)
        CommandEditorSetText(MouseUpDownEdit_Audio_FadeIN, PositionToText(New_Audio_FadeInTime));
    if (TextToPosition(MouseUpDownEdit_Audio_FadeOut->text(), -1) != New_Audio_FadeOutTime)
        CommandEditorSetText(MouseUpDownEdit_Audio_FadeOut, PositionToText(New_Audio_FadeOutTime));
}

// Switches between the pages for media files and those for capture devices. There are three cases:
// a file shows the three file pages, live capture through DirectShow the four device pages, and
// live capture through Media Foundation none of these seven.
void TForm_MirevoObjectLoadObjectCommandEditor::ShowSourceTypePages() {
    TQMX_StreamingMediaDataObject* W = New_StreamingMediaData.get();
    const int type = int(W->SourceType());
    // The pages are rebuilt only when the source type changes, because this runs in every display
    // pass. Only the type is remembered, so after a change of the engine or of the media data
    // SourceTypeShown has to be set to -1 for the pages to follow; loading a command does so.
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
        // The path and its hint are renewed together and only when the path differs, so a path
        // that is already shown is not written again.
        if (Edit_StreamingMediaSource_File->text() != W->SourceName()) {
            CommandEditorSetText(Edit_StreamingMediaSource_File, W->SourceName(), false);
            Edit_StreamingMediaSource_File->parentWidget()->setToolTip(QStringLiteral("FileIdentification: ") +
                                                                       W->SourceNameIdentStr());
        }
        Frame_QMX_DSFilterConfiguration_FileSource->SetAssigned_StreamingMediaData(W);
    } else if (directShow) {
        // The three device frames each get their own configuration from the media copy. This is
        // left out for Media Foundation, where their pages are hidden.
        Frame_QMX_DSFilterConfiguration_CaptureDevice->Update_Assigned_Configuration(W->CaptureDeviceConfig());
        Frame_QMX_DSFilterConfiguration_Crossbar->Update_Assigned_Configuration(W->CrossbarConfig());
        Frame_QMX_DSFilterConfiguration_AdditionalVideoFilter->Update_Assigned_Configuration(
            W->AdditionalVideoFilterConfig());
    }
}

// ---- handlers ---------------------------------------------------------------

void TForm_MirevoObjectLoadObjectCommandEditor::SpinEdit_ShaderMasksCountChange() {
    // The load and the display pass set this spin box too; without the check they would resize the
    // masks while they are being shown.
    if (IsLoadObjectFormUpdating()) return;
    New_ShaderMaskCount = SpinEdit_ShaderMasksCount->value();
    // Has to come before the display pass, which expects records and frames for the new count.
    // Lowering the count deletes the records at the end at once, and raising it again brings back
    // fresh ones.
    Adjust_ShaderMasks_PagesCount();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::PageControl_Textures_TabChange() {
    // The mask panel sits on the active mask tab and shows its level.
    QWidget* current = PageControl_Textures->currentWidget();
    // For a tab other than the two masks this keeps MaskStage, and the next line then returns, so
    // a visit to the image or a shader mask tab does not change the mask level.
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
    // Set only after the comparison above, which needs the old level to notice the change. The
    // clamp keeps the value at 1 or 2, as it is used as an index into the image data.
    MaskStage = std::clamp(stage, 1, 2);
    if (Panel_LoadImage_MaskData->parentWidget() != current) {
        // There is one panel for both masks, moved to the tab that is current. In Qt a widget
        // becomes invisible when it gets a new parent, so the call to show() below is needed or
        // the tab would stay empty.
        Panel_LoadImage_MaskData->setParent(current);
        current->layout()->addWidget(Panel_LoadImage_MaskData);
        Panel_LoadImage_MaskData->show();
    }
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::ComboBox_MultiheadVisibilityChange() {
    // An index of -1 means that nothing is selected, as happens while the list is being refilled,
    // and must not replace the stored choice.
    if (IsLoadObjectFormUpdating() || ComboBox_MultiheadVisibility->currentIndex() < 0) return;
    New_MultiheadVisibility = ComboBox_MultiheadVisibility->currentIndex();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Edit_HeadsToLoadListChange() {
    // The focus test lets only typing by the user through. No display pass follows, so the text is
    // not rewritten while it is being typed.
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
    // A name that fails the check is not taken over, and the working copy keeps the last good one.
    if (IsLoadObjectFormUpdating() || !CheckImageFileName(Edit_Imagefile->text(), false)) return;
    New_ImageData[0].ImageInfos.RGBFileName = Edit_Imagefile->text();
    Force_AllesAnzeigen();
}

void TForm_MirevoObjectLoadObjectCommandEditor::Memo_Text_ContentChange() {
    // Works together with the display pass, which does not write the memo while it has the focus:
    // in that time the text flows from the memo to the working copy and not back.
    if (IsLoadObjectFormUpdating() || !Memo_Text_Content->hasFocus()) return;
    New_SurfaceFont_Text = Memo_Text_Content->toPlainText();
}

void TForm_MirevoObjectLoadObjectCommandEditor::PageControl_LayoutTypeChange() {
    if (IsLoadObjectFormUpdating()) return;
    QWidget* page = PageControl_LayoutType->currentWidget();
    // The counterpart of the page selection in the display pass: a page that is neither the 3D
    // model nor the text page counts as image.
    New_LayoutType = page == TabSheet_Form_3DModel ? mrvlt3DModel : page == TabSheet_Form_Text ? mrvltText : mrvltImage;
    Force_AllesAnzeigen();
}

#include "moc_MirevoObjectLoadObjectEditor_DLG.cpp"

// Explicit instantiation: the compiler generates the members of the template for this editor here,
// from the definitions in the Impl header, so that other source files can link to them without
// including that header.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoObjectLoadObjectCommand,
                                TForm_MirevoObjectLoadObjectCommandEditor>;
