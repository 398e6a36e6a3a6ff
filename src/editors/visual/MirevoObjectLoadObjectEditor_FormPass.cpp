// The load-object editor's write-back: each group of the form pass takes
// what the form changed to the command it runs for.

#include "editors/visual/MirevoObjectLoadObjectEditor_Internal.h"
#include "media/forms/CommandEditor_StreamingMedia.h"

#include <span>

// Writes the table rows of one section, one row per call of the field-level write(). The form is
// passed twice, once as the place where the boxes are looked up and once as the source of the
// values, and the command is the target. Rows of other sections are skipped, so the order inside a
// section is the order of loadObjectCommandFields(), and the order between sections is set by the
// calls in the group methods.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::write(TLoadObjectSection Section) {
    for (const TLoadObjectCommandFieldIn& in : loadObjectCommandFields())
        if (in.Section == Section) write(*form, *C, *form, std::span(&in.Field, 1));
}

// Handles the comment colour by hand and leaves the remaining common rows to the table. The
// pattern here recurs through the whole pass: ask the box through applies(), compare with the
// command, report through changed(), then assign. The comparison comes first so that an equal
// value produces no report.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::CommonGroups() {
    // 1..6: comment colour, heads, fades, preload, visibility.
    if (applies(form->CheckBox_Selected_Comment_Color)) {
        // The selected colour is brought to uint32_t before the comparison, so that it is compared
        // and printed in the same unsigned form that the command is given.
        const uint32_t colour = uint32_t(form->Frame_ZEL_ColorBox_CommentColor->SelectedColor());
        if (colour != C->CommentColor()) {
            changed(QStringLiteral("CommentColor[") + QString::number(colour) + QStringLiteral("]"));
            C->SetCommentColor(colour);
        }
    }
    write(TLoadObjectSection::Common);
}

// Carries the streaming settings from the form's media object W to the command's own object CM,
// and does nothing unless both exist. Besides copying values it collects flags that Finish() acts
// on: mediaChanged, filtersChanged, loopChanged and restart. A new setting therefore needs both
// its copy and the right flag, otherwise the value arrives but the playing media is not treated
// accordingly.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::StreamingMedia() {
    if (W && CM) {
        if (applies(form->CheckBox_Selected_streamingType)) {
            if (C->StreamVideo() != W->StreamVideo()) {
                changed(QStringLiteral("StreamVideo[") + loadObjectOnOff(W->StreamVideo()) + QStringLiteral("]"));
                C->SetStreamVideo(W->StreamVideo());
                mediaChanged = true;
            }
            // Audio is stricter than video: switching it sets restart as well as mediaChanged,
            // while the video switch above sets mediaChanged alone. Finish() passes restart on to
            // Reload().
            if (C->StreamAudio() != W->StreamAudio()) {
                changed(QStringLiteral("StreamAudio[") + loadObjectOnOff(W->StreamAudio()) + QStringLiteral("]"));
                C->SetStreamAudio(W->StreamAudio());
                mediaChanged = restart = true;
            }
        }
        // The table rows run after the stream switches and before the hand-written groups. The
        // table supplies the rows, W the wanted values and the form the boxes.
        write(*form, *CM, *W, loadObjectEngineMediaFields());
        if (applies(form->CheckBox_Selected_streamingMEDIA_Video_Multibuffer)) {
            // Separates the two on/off choices from the buffer length, because the length has a
            // weaker effect on playback. The value is taken before the assignments below, which
            // would make both sides equal.
            const bool switched =
                CM->FVideoMultibufferEngine_UseProjectSettings != W->FVideoMultibufferEngine_UseProjectSettings ||
                CM->FVideoMultibufferEnginge_ON != W->FVideoMultibufferEnginge_ON;
            if (switched ||
                CM->FVideoMultibufferEnginge_BufferLengthTotal != W->FVideoMultibufferEnginge_BufferLengthTotal) {
                changed(QStringLiteral("Video Multibuffer"));
                CM->FVideoMultibufferEngine_UseProjectSettings = W->FVideoMultibufferEngine_UseProjectSettings;
                CM->FVideoMultibufferEnginge_ON = W->FVideoMultibufferEnginge_ON;
                CM->FVideoMultibufferEnginge_BufferLengthTotal = W->FVideoMultibufferEnginge_BufferLengthTotal;
                // A changed switch demands a restart. A changed length alone does so just when
                // loopChanged was already set on arrival here. For example, a length going from
                // 400 to 600 with equal switches and both flags false is copied, and restart stays
                // false. The clock group below sets loopChanged later, so it has no influence on
                // this line.
                if (restart || loopChanged || switched) restart = true;
            }
        }
        if (applies(form->CheckBox_Selected_streamingMEDIA_Clock)) {
            // The number of loops and the start trigger are the two clock settings that set
            // loopChanged. The others, such as fade times or the delay, are copied without it, so
            // a new fade-in time by itself does not ask for a restarted loop.
            const bool loops = CM->FLoop_NumLoops != W->FLoop_NumLoops ||
                               CM->FStart_TriggeredByCommand != W->FStart_TriggeredByCommand;
            if (loops || CM->FUseLiveClock != W->FUseLiveClock || CM->FLoop_DurationOffset != W->FLoop_DurationOffset ||
                CM->FLoop_CrossfadeTime != W->FLoop_CrossfadeTime ||
                CM->FLiveStreamFadeInTime != W->FLiveStreamFadeInTime ||
                CM->FLiveStreamFadeOutTime != W->FLiveStreamFadeOutTime ||
                CM->FLiveStreamDelayTime != W->FLiveStreamDelayTime ||
                CM->FLiveStreamShowInZELNET != W->FLiveStreamShowInZELNET) {
                changed(QStringLiteral("streamingMEDIA-Playback[..]"));
                // Once one clock value differs the whole group is copied, so a field added to the
                // comparison above also has to be added to this list. Otherwise it would differ
                // again on the next pass and be reported again.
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
        // The source type shares its box with the video and audio switches. When the box does not
        // apply, CM keeps its old type even though the branches below follow the type of W.
        if (applies(form->CheckBox_Selected_streamingType) && CM->SourceType() != W->SourceType()) {
            changed(W->SourceType() != smstFileNameURL ? QStringLiteral("streamingMEDIA-Sourcetype[Capture]")
                                                       : QStringLiteral("streamingMEDIA-Sourcetype[File/URL]"));
            CM->SetSourceType(W->SourceType());
            mediaChanged = true;
        }

        // The branch is chosen by the type wanted in W and not by the type CM has now. File
        // settings and capture settings exclude each other within one pass, and a type that is
        // neither of the two leaves the rest of the method without effect.
        if (W->SourceType() == smstFileNameURL) {
            // Linux file names are case-sensitive: a name that differs only
            // in letter case names another file.
            if (applies(form->CheckBox_Selected_StreamingMedia_Source_File) &&
                (CM->SourceName() != W->SourceName() || CM->SourceIndex() != W->SourceIndex())) {
                // The report is put together before W is reset, so it names the source as the form
                // had it at the time of the comparison.
                changed(QStringLiteral("SourceName, Index[") + GetFileNameOnly(W->SourceName()) + QStringLiteral(", ") +
                        QString::number(W->SourceIndex()) + QStringLiteral("]"));
                // The reset comes before the copy, so CM receives the name and index that W holds
                // afterwards. Name and index go over together, because a change of either one
                // counts as another source.
                W->ResetData(false);
                CM->SetSourceName(W->SourceName());
                CM->SetSourceIndex(W->SourceIndex());
                mediaChanged = true;
            }
            write(*form, *CM, *W, loadObjectFileMediaFields());
            TQMX_MediaInformator* wi = W->MediaInformator();
            TQMX_MediaInformator* ci = CM->MediaInformator();
            if (wi && ci && form->Frame_QMX_DSFilterConfiguration_FileSource &&
                applies(form->Frame_QMX_DSFilterConfiguration_FileSource
                            ->CheckBox_Selected_StreamingMediaFile_FiltersSource)) {
                // The differing preferred filters are just noted here. Finish() copies them with
                // StreamingEditorTakePreferredFilters(), after its own check of the reset/update
                // box, so setting filtersChanged is what keeps this change from being lost.
                if (StreamingEditorPreferredFiltersDiffer(ci, wi)) {
                    changed(QStringLiteral("PreferredCodec[..]"));
                    mediaChanged = filtersChanged = true;
                }
            }
        } else if (W->SourceType() == smstCaptureDevice) {
            // Capture has two separate sets of device data, and the engine switch in W decides
            // which one is compared. The Media Foundation branch treats name, device index and
            // symbolic link as one identity: a difference in one of them replaces the complete
            // stored settings. This comparison does not depend on a box.
            if (W->FVideoUseMediaFoundationEngine) {
                const TMediaFoundationDevicesPropertiesStored* ws = W->MediaFoundation_VideoCaptureSettings();
                TMediaFoundationDevicesPropertiesStored* cs = CM->MediaFoundation_VideoCaptureSettings();
                if (CM->SourceName() != W->SourceName() || cs->uiDeviceIndex != ws->uiDeviceIndex ||
                    cs->sSymbolicLink != ws->sSymbolicLink) {
                    changed(QStringLiteral("SourceName, Index[") + W->SourceName() + QStringLiteral(", ") +
                            QString::number(ws->uiDeviceIndex) + QStringLiteral("]"));
                    // After the reset the settings are fetched from W again instead of being read
                    // through ws, so the copy uses what W holds at that moment and does not rely
                    // on the pointer taken earlier.
                    W->ResetData(false);
                    CM->SetSourceName(W->SourceName());
                    *cs = *W->MediaFoundation_VideoCaptureSettings();
                    mediaChanged = true;
                }
            } else {
                TQMX_MediaInformator* wi = W->MediaInformator();
                TQMX_MediaInformator* ci = CM->MediaInformator();
                // The clock choice lives in the media informators, so both must exist before they
                // are compared. It sets mediaChanged without restart, unlike the filter rows
                // below.
                if (wi && ci && applies(form->CheckBox_Selected_UseRefClock) &&
                    ci->UseRefClock() != wi->UseRefClock()) {
                    changed(QStringLiteral("streamingMEDIA-UseRefColock[") + loadObjectOnOff(wi->UseRefClock()) +
                            QStringLiteral("]"));
                    ci->SetUseRefClock(wi->UseRefClock());
                    mediaChanged = true;
                }
                // One row ties a form frame to the getter of its filter configuration. Config is a
                // pointer to a member function, so the same row can be called on W for the wanted
                // data and on CM for the current data, and the two sides cannot get mixed up
                // between rows.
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
                    // A row is left out when its frame or one of the two configurations does not
                    // exist, or when its box does not apply. The pointer tests must stay in front,
                    // because applies() is given a member of the frame.
                    if (!row.Frame || !wc || !cc || !applies(row.Frame->CheckBox_Selected_Configuration)) continue;
                    if (cc->SameDataAs(wc)) continue;
                    changed(QString::fromLatin1(row.Description));
                    // The capture device row also defines the source itself, so its filter name
                    // and index become those of CM. The type is set here too, because the type box
                    // further up may not have applied: a command that still played a file would
                    // otherwise get a device name under the file type. The crossbar and additional
                    // filter rows leave the source identity alone.
                    if (row.Config == &TQMX_StreamingMediaDataObject::CaptureDeviceConfig) {
                        CM->SetSourceType(smstCaptureDevice);
                        CM->SetSourceName(wc->FFilterName);
                        CM->SetSourceIndex(wc->FFilterIndex);
                    }
                    cc->CopyDataFrom(wc);
                    // A changed filter configuration sets three flags at once. In Finish() the
                    // first two open the media block and restart reaches Reload() even when
                    // loopChanged is cleared there.
                    mediaChanged = filtersChanged = restart = true;
                }
            }
        }
    }
}

// Writes texture level 0, with L0 as the command's level and WL[0] as the form's working copy. The
// order of the groups matters: some of them write back into WL[0], and later groups compare
// against it. Groups that can affect the geometry store a vertex count for Finish().
void TMirevoObjectLoadObjectCommandEditor::TFormPass::ImageLevel() {
    // 30..48: the image level.
    if (L0) {
        // The number in the spin edit is seen from the edited command. Without one, the command
        // being written serves as its own reference.
        const int editedAddress = edited ? edited->Address() : C->Address();
        const int spinAddress = form->SpinEdit_ImageTex_FromAnotherObject_Address->value();
        const int level = WL[0].TextureFromAnotherObject_TextureLevel;
        // The box must apply and also be ticked, since its tick decides how the number is read.
        // With a tick, several selected commands are pointed at the same object; otherwise the
        // relative branch gives each the same distance. When the absolute branch is taken, the
        // relative one is not tried, even if nothing differed.
        if (applies(form->CheckBox_Selected_ImageTex_FromAnotherObject_Absolute) &&
            form->CheckBox_Selected_ImageTex_FromAnotherObject_Absolute->isChecked()) {
            // The command stores a distance, so the common target has to be converted. With the
            // edited command at address 10 and 5 in the spin edit, the target is 15, and a command
            // at address 12 stores 3. For the edited command itself the result is again the 5 from
            // the spin edit.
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
            // The variable starts with the command's present ratio, and the assignment depends on
            // the text being readable as well as on a real difference. Text that cannot be read
            // leaves the ratio as it is and raises no report.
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
            // Qt answers -1 when no button of the group is checked, and this test keeps that from
            // being stored as a type. Type and user ratio are compared separately, so one can
            // change without the other.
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
            // An empty selection gives index -1, and the upper bound keeps an index beyond the
            // known methods out of the command. The neighbour-pixel option below is still written
            // when the method is rejected.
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
        // The size rows are for render targets alone, as chosen in the working copy. A type that
        // was just switched in the form therefore counts here, although the command receives it
        // further down.
        if (WL[0].RenderTarget && applies(form->CheckBox_Selected_RendertargetSizeSettings)) {
            // A size text that is no integer keeps the size (and never ends
            // the pass).
            int sizeX = WL[0].ImageTextureSizeX;
            // The sizes start from the working copy and are replaced by the texts where these may
            // be read. An edit that has the focus is left out, so a half-typed number is not taken
            // over: with 19 typed on the way to 1920, the previous width stays in use. A negative
            // working width is also kept, without looking at its text.
            int sizeY = WL[0].ImageTextureSizeY;
            if (!form->MouseUpDownEdit_ImageRendertarget_ManualSize_X->hasFocus() && WL[0].ImageTextureSizeX >= 0)
                loadObjectReadInt(form->MouseUpDownEdit_ImageRendertarget_ManualSize_X->text(), sizeX);
            if (!form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->hasFocus())
                loadObjectReadInt(form->MouseUpDownEdit_ImageRendertarget_ManualSize_Y->text(), sizeY);
            if (WL[0].RenderTarget_DefaultSize != L0->RenderTarget_DefaultSize ||
                WL[0].RenderTarget_BackbufferSize != L0->RenderTarget_BackbufferSize ||
                sizeX != L0->ImageTextureSizeX || sizeY != L0->ImageTextureSizeY) {
                changed(QStringLiteral("Rendertarget[0].Size[..]"));
                // The count is taken before the size is touched, so it describes the command as it
                // was. Finish() hands it to the corrections, which run when the count is zero or
                // more.
                vertexCount = C->CalcNumVertexes();
                L0->RenderTarget_DefaultSize = WL[0].RenderTarget_DefaultSize;
                L0->RenderTarget_BackbufferSize = WL[0].RenderTarget_BackbufferSize;
                // The working copy has to follow, because the texture size group below compares it
                // with L0. If both held 512 and the text says 1024, L0 now has 1024; a working
                // copy left at 512 would differ there and, with that box applying, write 512 back.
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
            // The index goes through the command's setter, and width and height are assigned after
            // it, so the numbers of the working copy are the ones that remain.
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
        // A row pairs a box with a pointer to a data member. That lets one comparison serve three
        // formats and two levels, since the same member is picked from the command's level and
        // from the working copy.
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
        // Runs for the image and then for the mask level on display. If MaskStage is 0 as well,
        // the second round finds equal values and does nothing, so there is no double report.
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
                // For a mask level just the plain texture format gets this far; motion blur and
                // depth rows have been skipped above. The stage number selects the element of WL,
                // so it must be a valid index there, too.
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
            // The source file is handled before the type group. A file name stored here can thus
            // be removed again in the same pass, when the type changes to video or render target.
            changed(QStringLiteral("Image-Source[") + GetFileNameOnly(WL[0].ImageInfos.RGBFileName) +
                    QStringLiteral("]"));
            C->SetImageFile(0, WL[0].ImageInfos.RGBFileName);
            // The name is read back from the command, so the working copy holds exactly what was
            // stored. If the setter adjusted the name, the next pass still finds no difference.
            WL[0].ImageInfos.RGBFileName = C->GetImageFile(0);
        }
        if (applies(form->CheckBox_Selected_Image_TextureType) &&
            (L0->VideoPlayback != WL[0].VideoPlayback || L0->ImageDirect != WL[0].ImageDirect ||
             L0->RenderTarget != WL[0].RenderTarget ||
             L0->RenderTarget_AntialiasingType != WL[0].RenderTarget_AntialiasingType)) {
            changed(QStringLiteral("Image-Type[Image-(direct/enhanced), Video or Rendertarget]"));
            // A video or render target level has no image file. The image pointer and the name are
            // dropped in the working copy and the name is cleared in the command, so no old file
            // remains behind the new type.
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
            // Direct and video flags went through setters, so the resulting state is read back
            // instead of being assumed. Should a setter have changed another flag, the working
            // copy agrees with the command and the next pass does not see a new change.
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
            // The modulation option is compared independently of the file name, so it can be
            // changed while the alpha file stays the same.
            const bool modulate = form->CheckBox_ImageAlphafileModulateWithRGB->isChecked();
            if (modulate != L0->ImageInfos.ModulateAlphaImageWithRGB) {
                changed(QStringLiteral("Image-ModulateAlphaImageWithRGB[") + loadObjectOnOff(modulate) +
                        QStringLiteral("]"));
                L0->ImageInfos.ModulateAlphaImageWithRGB = modulate;
            }
        }
    }
}

// Writes the one mask level selected by MaskStage. Stages other than 1 and 2 give a null LS and
// the method ends without effect. A mask level that is not on display is left as it is, even if
// its working copy differs.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::MaskLevel() {
    // 49..57: the mask level shown (its file comparisons are exact).
    const int s = form->MaskStage;
    if (TMirevoObjectLoadObject_ImageLevelData* LS = (s == 1 || s == 2) ? C->Level(s) : nullptr) {
        // This is a reference to the working copy and not a copy of it. Changes made below through
        // WL[s] are visible in ws at once.
        const auto& ws = WL[size_t(s)];
        const QString mask = QStringLiteral("Mask[") + QString::number(s) + QStringLiteral("]");
        {
            // 49: as row 30, for the mask level.
            const int editedAddress = edited ? edited->Address() : C->Address();
            const int spinAddress = form->SpinEdit_MaskTex_FromAnotherObject_Address->value();
            const int level = ws.TextureFromAnotherObject_TextureLevel;
            if (applies(form->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute) &&
                form->CheckBox_Selected_MaskTex_FromAnotherObject_Absolute->isChecked()) {
                // The conversion also works downwards. With the edited command at address 20 and
                // -2 in the spin edit, the target is 18, and a command at address 24 stores -6.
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
        // The table covers the plain fields of the mask level, and the prefix puts the stage
        // number in front of their reports. The groups below need setters of the command or
        // compare several values at once, which a single row does not do.
        write(*form, *LS, WL[size_t(s)], loadObjectMaskLevelFields(), mask);
        if (applies(form->CheckBox_Selected_Mask_NameDescription) &&
            !loadObjectSameText(C->GetTex_Description(s), ws.Description)) {
            changed(QStringLiteral("Mask[") + QString::number(s) + QStringLiteral("-Description[") +
                    GetFileNameOnly(ws.Description) + QStringLiteral("]"));
            C->SetTex_Description(s, ws.Description);
        }
        // One box covers the file, the kind of source and the render target size option, and a
        // difference in one of them writes the whole set. No vertex count is taken here, so a new
        // mask source does not by itself start the corrections in Finish().
        if (applies(form->CheckBox_Selected_MaskFile) &&
            (C->GetImageFile(s) != ws.ImageInfos.RGBFileName || LS->ImageDirect != ws.ImageDirect ||
             LS->VideoPlayback != ws.VideoPlayback || LS->RenderTarget != ws.RenderTarget ||
             LS->RenderTarget_AntialiasingType != ws.RenderTarget_AntialiasingType ||
             C->GetMaskRenderTargetHasImageTexSize(s) != form->New_MaskRenderTargetHasImageTexSize[size_t(s)])) {
            changed(mask + QStringLiteral(".Source[") + GetFileNameOnly(ws.ImageInfos.RGBFileName) +
                    QStringLiteral("]"));
            // As for the image, a video or render target drops the file. The report above was made
            // before this, so it still carries the old name, while the setter below receives the
            // cleared one.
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
            // The option is read from the working copy here, whereas the image level reads its
            // check box directly. A change in the form thus has to be in WL before this pass runs.
            if (LS->ImageInfos.ModulateAlphaImageWithRGB != ws.ImageInfos.ModulateAlphaImageWithRGB) {
                changed(mask + QStringLiteral(".ModulateAlphaImageWithRGB[..]"));
                LS->ImageInfos.ModulateAlphaImageWithRGB = ws.ImageInfos.ModulateAlphaImageWithRGB;
            }
        }
    }
}

// Writes the size limits, the sub-quads, the borders, the basic form and the 3D model. The image
// rows need L0, while sub-quads, form and model belong to the command and are written without it.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::SizesAndModel() {
    // 58..80.
    if (L0 && applies(form->CheckBox_Selected_MaximageSize)) {
        // A text that is no integer keeps the value and never ends the pass.
        const bool video = WL[0].VideoPlayback;
        // The same two edits serve two purposes, so a row holds a pointer to the place its number
        // goes to. For a video level this is the texture size of L0, otherwise the maximum image
        // size of the command. The report name is chosen by the same condition and has to match
        // the target.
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
            // A number is stored if its edit is not being typed in, its text reads as an integer
            // and the result differs. With a maximum width of 2048 and the text 1024, the command
            // gets 1024; with the focus in the edit it keeps 2048 until a later pass. Width and
            // height are judged separately.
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
    // The index test keeps an empty selection away from the command: currentData() would then be
    // an invalid QVariant, and toInt() would turn it into form 0. The number stored is the data of
    // the item and not its position, so items can be sorted differently without changing what is
    // written.
    if (form->ComboBox_BasicForm->currentIndex() >= 0 && applies(form->CheckBox_Selected_Appearance)) {
        const int imageForm = form->ComboBox_BasicForm->currentData().toInt();
        if (imageForm != C->ImageForm()) {
            changed(QStringLiteral("Form[") + QString::number(imageForm) + QStringLiteral("]"));
            C->SetImageForm(imageForm);
        }
    }
    write(TLoadObjectSection::Model);
    // The blend count is written before the first blend file, because the test for the file asks
    // the command for its count. Raising the count from 0 to 1 and entering a name therefore works
    // in a single pass; with the count at 0 the name is not written.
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
    write(TLoadObjectSection::ModelFile);
}

// Text has no values that need special treatment here, so its table rows are the whole group.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::Text() { write(TLoadObjectSection::Text); }

// Writes the shader section, the shader masks, the subtrack assignments and the swapped eyes. The
// shader masks have an editor frame each, so their boxes are looked up in that frame and not in
// the form.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::ShadersAndStereo() {
    write(TLoadObjectSection::Shader);
    // The command, the working copy and the frames may differ in number, and the smallest count
    // keeps the index valid for all three. With 4 masks in the command but 2 frames, masks 0 and 1
    // are written.
    const int masks =
        std::min({C->ShaderMaskCount(), int(form->New_ShaderMasks.size()), int(form->ShaderMaskEditorFrames.size())});
    for (int i = 0; i < masks; ++i) {
        TFrame_SingleShaderMaskEditor* frame = form->ShaderMaskEditorFrames[size_t(i)];
        TMirevoObjectLoadObject_ShaderMask_ImageData* cm = C->GetShaderMasksPTR(i);
        const TMirevoObjectLoadObject_ShaderMask_ImageData& wm = form->New_ShaderMasks[size_t(i)];
        if (!frame || !cm) continue;
        // Stage 0 is the image and stages 1 and 2 are the masks of MaskLevel(), so shader masks
        // are numbered from 3. Index 0 appears as 3 in the reports, and the description setter
        // below needs the same offset.
        const QString mask = QStringLiteral("Mask[") + QString::number(i + 3);
        if (applies(frame->CheckBox_Selected_Mask_NameDescription) &&
            !loadObjectSameText(cm->Description, wm.Description)) {
            changed(mask + QStringLiteral(".Description[") + wm.Description + QStringLiteral("]"));
            C->SetTex_Description(i + 3, wm.Description);
        }
        const auto& maskFields = loadObjectShaderMaskFields();
        // The first table row is written before the type group and the remaining rows after it, to
        // keep that order. The table must hold at least one row, since first(1) on an empty span
        // is undefined.
        write(*frame, *cm, form->New_ShaderMasks[size_t(i)], std::span(maskFields).first(1), mask);
        if (applies(frame->CheckBox_Selected_Mask_Type) &&
            (cm->ImageDirect != wm.ImageDirect || cm->RenderTarget != wm.RenderTarget ||
             cm->VideoPlayback != wm.VideoPlayback || cm->Cubemap != wm.Cubemap)) {
            changed(mask + QStringLiteral("].Type config[..]"));
            // The comparison is stored before the flags are assigned, because afterwards both
            // sides are equal and the change of the video flag could not be seen.
            const bool videoChanged = cm->VideoPlayback != wm.VideoPlayback;
            cm->ImageDirect = wm.ImageDirect;
            cm->RenderTarget = wm.RenderTarget;
            cm->VideoPlayback = wm.VideoPlayback;
            cm->Cubemap = wm.Cubemap;
            if (videoChanged) {
                // The command streams video as long as one level or shader mask in the form uses
                // it, so the switch is worked out from all of them. Turning video off in mask 3
                // while the image still plays one leaves it on. W is set along with the command,
                // otherwise StreamingMedia() would find a difference on the next pass and write
                // the old state back.
                bool anyVideo = false;
                for (const auto& level : form->New_ImageData) anyVideo |= level.VideoPlayback;
                for (const auto& shaderMask : form->New_ShaderMasks) anyVideo |= shaderMask.VideoPlayback;
                if (W) W->SetStreamVideo(anyVideo);
                C->SetStreamVideo(anyVideo);
            }
        }
        write(*frame, *cm, form->New_ShaderMasks[size_t(i)], std::span(maskFields).subspan(1), mask);
    }
    // Each shader subtrack's assignment under the box of its row.
    for (size_t j = 0; j < form->FShaderSubtrackAssignmentSingleTrackSettings_Frames.size(); ++j) {
        const auto& frame = form->FShaderSubtrackAssignmentSingleTrackSettings_Frames[j];
        // The frames decide how many subtracks are visited, so both assignment arrays must be at
        // least as long as the frame list.
        TQMX_ShaderTrackToShaderVar_Assigner& target = C->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[j];
        const TQMX_ShaderTrackToShaderVar_Assigner& wanted =
            form->New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[j];
        if (!applies(frame.CheckBox_Selected_ShaderSubtrack) ||
            (target.DestVarID == wanted.DestVarID && target.DestVarCalcType == wanted.DestVarCalcType))
            continue;
        changed(QStringLiteral("Shader.Subtrack.Assignment[") + QString::number(j) + QStringLiteral("]"));
        // The variable and the calculation type decide whether there is a change, but the complete
        // assigner is copied. Other members it may have travel along and do not trigger a write by
        // themselves.
        target = wanted;
    }
    if (applies(form->CheckBox_Selected_3DStereo_EyeSwapping)) {
        // The position in this array is the index given to the command: 0 for the image, 1 and 2
        // for the masks. Boxes and names must keep the same order.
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

// Turns the flags collected by the groups into actions, and therefore has to run after them. The
// steps depend on each other: filters are settled before the media batch closes, the batch before
// the reload is decided, and the vertex corrections come after the reload.
void TMirevoObjectLoadObjectCommandEditor::TFormPass::Finish() {
    // The end of the pass: preferred filters, the media batch, then reload,
    // restart or device update.
    if (W && CM &&
        (mediaChanged || filtersChanged || form->StreamingMediaFile_ResetConfig ||
         form->StreamingMediaFile_UpdateConfig)) {
        TQMX_MediaInformator* ci = CM->MediaInformator();
        TQMX_MediaInformator* wi = W->MediaInformator();
        // The edited command takes filter updates and resets without a further question. Another
        // selected command does so just when the reset/update box of the file source frame is
        // ticked, and not at all if that frame does not exist.
        const bool frameBox =
            isEdited || (form->Frame_QMX_DSFilterConfiguration_FileSource &&
                         form->Frame_QMX_DSFilterConfiguration_FileSource->CheckBox_Selected_ResetUpdate->isChecked());
        if (ci && wi && filtersChanged && frameBox) {
            changed(QStringLiteral("streamingMEDIA.PreferredData.Update[..]"));
            StreamingEditorTakePreferredFilters(ci, wi);
        }
        // The reset follows the takeover of preferred filters. If both are requested in one pass,
        // the filters just taken are cleared again and the reset wins.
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
        // An update discards the used filters but leaves the preferred ones alone. It is skipped
        // when CM already matches W in the compared data, and it does not ask frameBox.
        if (ci && form->StreamingMediaFile_UpdateConfig && !CM->SameDataAs(W, false, true, true, true)) {
            changed(QStringLiteral("streamingMEDIA.UsedData.Reset[..]"));
            ci->Reset_UsedFilters(true, true, true);
            ci->SetNeedsUpdateData(true);
        }
        // An open need for new data, whether from the reset, the update or the takeover above,
        // becomes reProbe and with it loopChanged. That leads to a restarting reload unless the
        // closing batch below makes it unnecessary.
        if (ci && ci->NeedsUpdateData()) reProbe = true;
        loopChanged = loopChanged || reProbe;
    }
    // The form shows the edited command, so a media change in another selected command leaves its
    // remembered source type alone.
    if (mediaChanged && isEdited) form->SourceTypeShown = -1;
    if (batchOpen && CM) {
        // The flag is cleared before the call, so the batch is ended once and a later look at
        // batchOpen finds it closed.
        batchOpen = false;
        // Only a pass that changed the command probes its source again: an
        // untouched command stays as it was, byte for byte.
        const bool reProbed = CM->EndUpdate(Editor.FSomeParameterChanged);
        // When closing the batch has already probed the source, CM matches W and the base did not
        // change, the restart asked for through loopChanged is dropped. The flag restart is not
        // touched, so an audio switch or a new filter still restarts. reProbe stays set as well,
        // and the form is refreshed further down.
        if (Editor.FSomeParameterChanged && !baseChanged && reProbed && W && CM->SameDataAs(W, false, true, true, true))
            loopChanged = false;
    }

    // Keeps a record of what this pass decided for the command. Changed is read here, after the
    // filter steps and the batch, because those steps can still report changes.
    TLoadObjectWriteBackDecision decision;
    decision.Command = ACommand;
    decision.Changed = Editor.FSomeParameterChanged;
    // A pending restart is enough for a reload, even when no parameter was changed. In that case
    // the command is reloaded with restart, but the device update below does not take place.
    if (loopChanged || Editor.FSomeParameterChanged || restart) {
        {
            // The reload binds its files under a lock of their own and may ask
            // for a missing file: the frames go on meanwhile.
            const TCustomCommandEditor::TSharedAccessOnly reload(Editor);
            C->Reload(false, loopChanged || restart, true);
        }
        decision.Reloaded = true;
        decision.Restarted = loopChanged || restart;
        // The form is filled after the reload, so it shows the values the command has afterwards,
        // and it is redrawn once they are in place. Both run outside the block above, when the
        // shared access has ended.
        Editor.CopyCommandToForm();
        form->Force_Alles_Anzeigen();
        // A reload caused by loopChanged gets no separate device update. The flag restart does not
        // prevent it: with a changed parameter, restart true and loopChanged false, the record
        // shows Restarted and DeviceUpdated together.
        if (Editor.FSomeParameterChanged && !loopChanged) {
            C->ForceUpdateToDevice(false, -1);
            decision.DeviceUpdated = true;
        }
    }
    if (reProbe && CM) {
        // The part of the form to refresh follows the type CM has now, not the type wanted in W. A
        // file source updates the data in its filter frame, and a capture source resets the
        // remembered type.
        if (CM->SourceType() == smstFileNameURL && form->Frame_QMX_DSFilterConfiguration_FileSource)
            form->Frame_QMX_DSFilterConfiguration_FileSource->UpdateAssignedData();
        else if (CM->SourceType() == smstCaptureDevice)
            form->SourceTypeShown = -1;
    }
    // A count of zero or more means that a group in ImageLevel() took one before changing the size
    // or the type. Without it the geometry is left alone.
    if (vertexCount >= 0) {
        // Texture and vertex corrections; the form shows the edited command's
        // (another selected command's corrections stay its own).
        bool display = false;
        // The check stands in front of isEdited on purpose of its effect: it corrects the command
        // while it answers. With the operands swapped, selected commands other than the edited one
        // would no longer be corrected.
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
        // Both corrections share one redraw, made after the working copy and the spin edits have
        // been brought up to date.
        if (display) form->Force_Alles_Anzeigen();
    }
    if (decision.Changed || decision.Reloaded) {
        // The list is held to 64 records by dropping the oldest before a new one is added, so the
        // 65th pushes out the first. A pass that neither changed nor reloaded its command leaves
        // no record.
        if (Editor.WriteBackDecisions.size() >= 64) Editor.WriteBackDecisions.erase(Editor.WriteBackDecisions.begin());
        Editor.WriteBackDecisions.push_back(decision);
    }
}
