// How a load-object command turns its names into loaded things: Reload binds
// the image levels, shader masks and Z-image to shared image documents, has
// missing files found again, takes a direct image's aspect ratio and size
// from its file, refreshes the streaming media's probe and timeline graphic
// data (waveform and video thumbnails), and marks the object device of the
// address. While command updates are off a reload is only remembered.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "audio/WaveformCache.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFileInfos_Manager.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/EditModeServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/VideoServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_Manager.h"

#include <QFileInfo>

#include <exception>
#include <optional>
#include <utility>

namespace {

void reloadLog(int Address, const char* Operation, const QString& Text) {
    TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address) +
                  QStringLiteral("]).") + QString::fromLatin1(Operation) + QStringLiteral(" exception: ") + Text);
}

// A name with a scheme ("ndi://", "http://"...) names no local file, and a
// bare name (the renderer's default technique file) is found by its user:
// the missing-file dialog is asked about neither.
bool namesLocalFile(const QString& Name) {
    return !Name.isEmpty() && !Name.contains(QStringLiteral("://")) && QFileInfo(Name).isAbsolute();
}

// The missing-file dialog of the image documents' list for one of the
// command's other files; Name is replaced in place by the file found. True
// when the file exists (then or now).
bool locateFile(QString& Name, bool ShowSearchDialog, bool AllowNETSearch) {
    if (!namesLocalFile(Name)) return false;
    if (QFileInfo::exists(Name)) return true;
    TGlobalImageDateiManager* list = GlobalImageDateiManager.load();
    QString found = Name;
    if (!list || !list->OnFileNotFound || !list->OnFileNotFound(found, ShowSearchDialog, AllowNETSearch) ||
        !QFileInfo::exists(found))
        return false;
    Name = found;
    return true;
}

// Whether File changed since Infos were taken (Infos then follow it); a
// bare name is the renderer's to resolve and is not looked at.
bool fileChanged(const QString& File, TByHandleFileInformation& Infos) {
    TCachedFileAccessManager* files = GlobalCachedFiles;
    if (!files || File.isEmpty() || !QFileInfo(File).isAbsolute()) return false;
    return files->UpdateByHandleFileInfos(File, Infos);
}

}  // namespace

void TMirevoObjectLoadObjectCommand::Reload(bool Rebuild, bool ReloadObject, bool AllowShowingFileNotFoundDialog,
                                            bool AllowNETSearch) {
    TCustomCommandListmanager* owner = ParentCommandListManager();
    // Deferred only where the resume of command updates carries it out.
    if (!CommandDeleted() && owner && !owner->UpdateCommands_Mode() &&
        VisualTrackServices().CheckForReload_MissedInUpdateCommands_Mode_OFF) {
        FReload_CalledInUpdateCommands_Mode_OFF = true;
        return;
    }
    bool changed = false;
    // The files are bound under the command lists' shared access; the frame
    // preparation reads the bindings under it too, so each binding is set
    // under the images' lock. Without the access nothing is bound, but the
    // object device is still marked.
    std::optional<TCommandAccess> access;
    if (!CommandDeleted() && owner) access.emplace(owner, false);
    if (!CommandDeleted() && (!access || access->Granted())) {
        try {
            // The linked server is searched for media and pictures that a
            // local head shows.
            const bool netSearch = AllowNETSearch && DownloadableFilesUsedInLocalMultiheadPreset();
            ReloadStreamingSource(AllowShowingFileNotFoundDialog, netSearch);
            changed = BindImageFiles(Rebuild, AllowShowingFileNotFoundDialog, netSearch);
            // The model, its blend files, the text source and the shader file
            // are found again when they moved; the scene object loads them.
            if (FLayoutType == mrvlt3DModel) {
                QString model = FThreeDeeModelFile;
                if (locateFile(model, AllowShowingFileNotFoundDialog, true) && model != FThreeDeeModelFile) {
                    SetThreeDeeModelFile(model);
                    changed = true;
                }
                // A model that changed on disk is loaded anew.
                if (fileChanged(FThreeDeeModelFile, FThreeDeeModelFile_FileInfos)) changed = true;
                for (int i = 0; i < ThreeDeeModelFile_Blend_Count(); ++i) {
                    QString blend = GetThreeDeeModelFile_Blend(i);
                    if (locateFile(blend, AllowShowingFileNotFoundDialog, true) &&
                        blend != GetThreeDeeModelFile_Blend(i)) {
                        SetThreeDeeModelFile_Blend(i, blend);
                        changed = true;
                    }
                }
            } else if (FLayoutType == mrvltText) {
                QString text = FSurfaceFont_TextSourceFileNameURL;
                if (locateFile(text, AllowShowingFileNotFoundDialog, true) &&
                    text != FSurfaceFont_TextSourceFileNameURL) {
                    FSurfaceFont_TextSourceFileNameURL = text;
                    UsedFilesChanged();
                    changed = true;
                }
            }
            QString shader = FShaderFile;
            if (locateFile(shader, AllowShowingFileNotFoundDialog, true) && shader != FShaderFile) {
                SetShaderFile(shader);
                changed = true;
            }
            if (!FShaderFile.isEmpty()) {
                // The effect file or one of its includes changed: the shader
                // manager compiles it anew.
                TMirevoManager* manager = GlobalMirevoManager.load();
                TQMX_D3D_Renderer* renderer = manager ? manager->D3DRenderer() : nullptr;
                TQMX_D3D12_Shader_Manager* shaders = renderer ? renderer->ShaderManager() : nullptr;
                if (shaders && shaders->CheckForShaderFileChangedAndRecompile(FShaderFile)) changed = true;
                if (fileChanged(FShaderFile, FShaderFile_FileInfos)) changed = true;
            }
        } catch (const std::exception& e) {
            access.reset();
            reloadLog(Address(), "Reload", QString::fromUtf8(e.what()));
            return;
        }
    }
    access.reset();
    ForceUpdateToDevice(ReloadObject || changed, -1);
    TMirevoManager* manager = GlobalMirevoManager.load();
    TMirevo_ObjectDevice* device = manager ? manager->ObjectDevice(Address()) : nullptr;
    if (owner && owner->UpdateCommands_Mode())
        Refresh();
    else if (device)
        device->SetNeedsUpdate_Object(true);
    if (device) device->SetNeedsDisplayDevSettings(true);
}

bool TMirevoObjectLoadObjectCommand::BindImageFiles(bool Rebuild, bool AllowShowingFileNotFoundDialog,
                                                    bool AllowNETSearch) {
    TGlobalImageDateiManager* list = GlobalImageDateiManager.load();
    bool changed = false;
    // A document of the same settings stays bound; its bitmap is prepared
    // again when its file changed (or anew when rebuilding).
    const auto bind = [&](TImageDatei*& Image, TQMX_BitmapProperties& Infos, bool Wanted) {
        // The list prepares a level that names no format in the one the
        // scene objects make image textures in; compared so, an unchanged
        // level keeps its document.
        if (Infos.Format == 0) Infos.Format = cMirevoImageTextureFormat;
        if (Image && Wanted && SameBitmapProperties(Image->Properties(), Infos)) {
            if (Rebuild ? Image->Rebuild() : Image->ReloadIfChanged()) changed = true;
            return;
        }
        // The frame's threads read the bindings meanwhile: each is set under
        // the images' lock, and a document is released only once unbound.
        if (TImageDatei* old = ExchangeImage(Image, nullptr)) {
            old->Release(this);
            changed = true;
        }
        if (!list || !Wanted || Infos.RGBFileName.isEmpty()) return;
        TImageDatei* d = list->Get_ImageDatei(Infos, AllowShowingFileNotFoundDialog, AllowNETSearch);
        if (!d) return;
        d->AddReference(this);
        ExchangeImage(Image, d);
        changed = true;
        if (Rebuild)
            d->Rebuild();
        else
            d->ReloadIfChanged();
    };
    // The size a level is prepared at: the image within the maximum image
    // size (a borderless image a pixel more on each side), a mask stretched
    // to its own size or its texture size (the source size for index 0). The
    // stored settings keep theirs; only the document is prepared so.
    const auto maskSize = [](TQMX_BitmapProperties& Infos, int32_t X, int32_t Y, int32_t Index) {
        const bool own = X > 0 && Y > 0;
        const int32_t size = MirevoTextureSizeOfIndex(Index);
        Infos.MaxWidth = uint32_t(own ? X : size);
        Infos.MaxHeight = uint32_t(own ? Y : size);
        Infos.StretchToExtends = true;
    };
    for (size_t i = 0; i < FImageData.size(); ++i) {
        TMirevoObjectLoadObject_ImageLevelData& l = FImageData[i];
        TQMX_BitmapProperties infos = l.ImageInfos;
        if (i == 0) {
            int64_t w = 0;
            int64_t h = 0;
            Level0MaxImageSize(w, h);
            infos.MaxWidth = uint32_t(std::max<int64_t>(w, 0));
            infos.MaxHeight = uint32_t(std::max<int64_t>(h, 0));
            infos.StretchToExtends = l.RenderTarget;
        } else {
            maskSize(infos, l.ImageTextureSizeX, l.ImageTextureSizeY, l.ImageTextureSize_Index);
        }
        // A level in direct mode is bound too: the output draws its picture
        // from the shared document.
        bind(l.Image, infos, !l.VideoPlayback && !l.RenderTarget);
        l.ImageInfos.RGBFileName = infos.RGBFileName;
        l.ImageInfos.AlphaFileName = infos.AlphaFileName;
    }
    for (auto& m : FShaderMasks) {
        TQMX_BitmapProperties infos = m.ImageInfos;
        maskSize(infos, m.ImageTextureSizeX, m.ImageTextureSizeY, m.ImageTextureSize_Index);
        bind(m.Image, infos, !m.VideoPlayback && !m.RenderTarget);
        m.ImageInfos.RGBFileName = infos.RGBFileName;
        m.ImageInfos.AlphaFileName = infos.AlphaFileName;
    }
    TQMX_BitmapProperties z = EmptyLoadObjectBitmapProperties();
    z.RGBFileName = FZImageFile;
    z.MaxWidth = z.MaxHeight = 65535;
    z.ModulateAlphaImageWithRGB = false;
    bind(FZImage, z, true);
    // A Z-image the search found elsewhere is remembered.
    if (FZImage && FZImage->Image() && FZImage->Image()->Properties().RGBFileName != FZImageFile)
        SetZImageFile(FZImage->Image()->Properties().RGBFileName);
    // Direct images: their thumbnails, and an original aspect ratio from the
    // file.
    UpdateDirectImageThumbnails();
    return changed;
}

void TMirevoObjectLoadObjectCommand::ReloadStreamingSource(bool AllowShowingFileNotFoundDialog, bool AllowNETSearch) {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    if (!media) return;
    if ((StreamVideo() || StreamAudio()) && media->SourceType() == smstFileNameURL) {
        QString source = media->SourceName();
        if (namesLocalFile(source) && locateFile(source, AllowShowingFileNotFoundDialog, AllowNETSearch) &&
            source != media->SourceName())
            media->SetSourceName(source);
    }
    media->CheckForUpdate();
    GraphicData_Update();
}

bool TMirevoObjectLoadObjectCommand::DownloadableFilesUsedInLocalMultiheadPreset() {
    TMirevoManager* manager = GlobalMirevoManager.load();
    const TMirevo_GlobalDeviceSettings* settings = manager ? manager->GlobalDeviceSettings() : nullptr;
    if (!settings || !settings->FDownloadOnlyFilesUsedInLocalHeads) return true;
    TMirevo_ObjectDevice* device = manager->ObjectDevice(Address());
    return !device || device->LoadsOnAVisibleHead(this);
}

// --- timeline graphic data of the streaming media ------------------------------------------------

bool TMirevoObjectLoadObjectCommand::HasGraphicData() {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    return media && !ApplicationIsShuttingDown.load() && (StreamAudio() || StreamVideo()) &&
           media->SourceType() == smstFileNameURL && !media->FUseLiveClock && !media->SourceName().isEmpty() &&
           !CallOr(InstanceLinkServices().NETClientIsEnabled, false);
}

void TMirevoObjectLoadObjectCommand::GraphicData_Update() {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    if (!media) return;
    bool released = false;
    if (HasGraphicData()) {
        const QString source = media->SourceName();
        if (StreamAudio()) {
            std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
            if (auto* cache = GlobalAudioGraphicDataStreamReaderManager.load()) {
                const TQMX_MediaStreamInfos* infos = media->AudioSourceStreamInfos();
                cache->AddOrUpdateAudioGraphicDataStream(FAudioGraphicDataStreamReader, source, this,
                                                         media->AudioSourceIndex(),
                                                         infos ? std::max<int64_t>(0, infos->FDuration) : 0);
            }
        }
        if (StreamVideo()) {
            std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
            CallOr(VideoServices().UseVideoGraphicData, false, FVideoGraphicDataStreamReader, source,
                   static_cast<TCustomCommand*>(this), media->VideoSourceIndex());
        }
    } else {
        if (FAudioGraphicDataStreamReader) {
            ReleaseAudioGraphicData();
            released = true;
        }
        if (FVideoGraphicDataStreamReader) {
            ReleaseVideoGraphicData();
            released = true;
        }
    }
    if (released) RefreshFromThread();
}

void TMirevoObjectLoadObjectCommand::ReleaseVideoGraphicData() {
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    if (!FVideoGraphicDataStreamReader) return;
    if (const auto& release = VideoServices().ReleaseVideoGraphicData) release(FVideoGraphicDataStreamReader, this);
    FVideoGraphicDataStreamReader = nullptr;
}

void TMirevoObjectLoadObjectCommand::AudioGraphicData_ForceCreation(bool ForcedRefresh) {
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    if (FAudioGraphicDataStreamReader) FAudioGraphicDataStreamReader->ForceCreateAudioGraphicData(ForcedRefresh);
}

void TMirevoObjectLoadObjectCommand::VideoGraphicData_ForceCreation(bool ForcedRefresh) {
    std::lock_guard lock(FAudioGraphicDataStreamReader_CS);
    if (FVideoGraphicDataStreamReader)
        CallIfSet(VideoServices().ForceCreateVideoGraphicData, FVideoGraphicDataStreamReader, ForcedRefresh);
}

bool TMirevoObjectLoadObjectCommand::StreamingMediaData_Force_CheckForUpdate() {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    const bool result = media && media->CheckForUpdate();
    GraphicData_Update();
    return result;
}

// --- missed reloads and the object device --------------------------------------------------------

bool TMirevoObjectLoadObjectCommand::CheckForReload_MissedInUpdateCommands_Mode_OFF() {
    const bool missed = TMirevoCustomLoadObjectCommand::CheckForReload_MissedInUpdateCommands_Mode_OFF();
    if (missed) Reload(false, false, true);
    return missed;
}

bool TMirevoObjectLoadObjectCommand::Update_Changed_ImageFiles() {
    bool changed = false;
    for (auto& l : FImageData)
        if (l.Image && l.Image->ReloadIfChanged()) changed = true;
    for (auto& m : FShaderMasks)
        if (m.Image && m.Image->ReloadIfChanged()) changed = true;
    if (FZImage && FZImage->ReloadIfChanged()) changed = true;
    return changed;
}

void TMirevoObjectLoadObjectCommand::ForceUpdateToDevice(bool ForceReloadObject_InRenderer, int AddressToUse) {
    const int address = AddressToUse >= 0 ? AddressToUse : Address();
    try {
        TMirevoManager* manager = GlobalMirevoManager.load();
        TMirevo_ObjectDevice* device = manager ? manager->ObjectDevice(address) : nullptr;
        if (!device) return;
        // Only the command in force, or one the play position lies in
        // (preload included), concerns the device.
        const int64_t position = manager->PlayPosition();
        if (device->Actual_LoadObjectCommand() != this && (position < GetMinPosition() || position > GetMaxPosition()))
            return;
        if (ForceReloadObject_InRenderer) device->ForceReloadObject();
        device->SetNeedsUpdate_Object(true);
    } catch (const std::exception& e) {
        reloadLog(address, "ForceUpdateToDevice", QString::fromUtf8(e.what()));
    }
}

// --- edits of start and duration -----------------------------------------------------------------

// Unless the single mode is on, an edit keeps the fade-out area starting at
// least one unit after the fade-in area ends.
void TMirevoObjectLoadObjectCommand::CheckDeltaX_MoveStartZeit(int64_t& DeltaX) {
    TMirevoCustomLoadObjectCommand::CheckDeltaX_MoveStartZeit(DeltaX);
    if (CallOr(EditModeServices().SingleModeActive, false)) return;
    const int64_t fadeOutStart = FPossibleDauer - FPossibleASCTime_MoveDauer;
    if (FPossibleASCTime_MoveStartZeit + DeltaX >= fadeOutStart - 1)
        DeltaX = fadeOutStart - FPossibleASCTime_MoveStartZeit - 1;
}

void TMirevoObjectLoadObjectCommand::CheckDeltaX_MoveDauer(int64_t& DeltaX) {
    TMirevoCustomLoadObjectCommand::CheckDeltaX_MoveDauer(DeltaX);
    if (CallOr(EditModeServices().SingleModeActive, false)) return;
    if (FPossibleDauer + DeltaX - FPossibleASCTime_MoveDauer <= FPossibleASCTime_MoveStartZeit + 1)
        DeltaX = FPossibleASCTime_MoveStartZeit - (FPossibleDauer - FPossibleASCTime_MoveDauer) + 1;
}

void TMirevoObjectLoadObjectCommand::MoveStartZeitAndFitDauer(int64_t Delta) {
    const int64_t startBefore = FPossibleStartZeit;
    TMirevoCustomLoadObjectCommand::MoveStartZeitAndFitDauer(Delta);
    CheckForAdjustments_After_StartZeitAndFitDauer(FPossibleStartZeit - startBefore);
}

// Only a file or URL source with an audio or a video stream has a play-from
// position that means something on the timeline.
void TMirevoObjectLoadObjectCommand::CheckForAdjustments_After_StartZeitAndFitDauer(int64_t Delta) {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    if (Delta == 0 || !media || !CallOr(MainWindowServices().AdjustStreamingMediaPlayfromPosition, false)) return;
    if (media->SourceType() != smstFileNameURL || media->SourceName().isEmpty()) return;
    if (!media->StreamAudio() && !media->StreamVideo()) return;
    // Truncated toward zero, as the rate scales the moved time.
    media->SetPlayFromPos(media->PlayFromPos() + int64_t(double(Delta) * media->PlaybackRate()));
}
