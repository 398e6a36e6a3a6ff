#pragma once
// The object tracks' load-object command: what the object of its address
// shows while the command runs (three image levels, shader masks, Z-image,
// 3D model, text, streaming media, render targets, the technique), with the
// preload that loads the object before it becomes visible. Its files are bound
// to shared image documents (Mirevo_ImageFiles); the object device of its
// address hands it to the output each frame.

#include "foundation/Global_Helpers.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "scene/QMX_Bitmap_Preparation.h"
#include "scene/QMX_D3D_ImageValues.h"
#include "visual/Mirevo_Commands.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TImageDatei;
class TQMX_Bitmap;
class TQMX_AudioGraphicDataStreamReader;
class TQMX_VideoGraphicDataStreamReader;
class TQMX_StreamingMediaDataObject;

// TQMX_MultiheadVisibility and TMirevoObjectLayoutType are the scene
// objects' (scene/QMX_D3D_ImageValues.h).

// One image level (0: the image, 1 and 2: the masks).
struct TMirevoObjectLoadObject_ImageLevelData {
    // The shared document of the level (a counted reference of the command).
    TImageDatei* Image = nullptr;
    // A direct image's 256 x 256 thumbnail, made when the command binds its
    // files (none when the file was not found).
    QImage ImageDirect_CachedThumbnail;
    TQMX_BitmapProperties ImageInfos;
    QString Description;
    int32_t ImageTextureSizeX = 0;
    int32_t ImageTextureSizeY = 0;
    int32_t ImageTextureSize_Index = 0;
    int32_t ImageMipmapCount = 1;
    int32_t ImageAspectRatioType = 0;
    float ImageAspectRatio = 1.0f;
    bool ImageBordered = false;
    bool UseTextureCompression = false;
    bool ImageDirect = true;
    bool VideoPlayback = false;
    bool RenderTarget = false;
    int32_t RenderTarget_AntialiasingType = 0;
    int32_t RenderTarget_TextureFormat = 0;
    int32_t RenderTarget_MotionBlurTextureFormat = 0;
    int32_t RenderTarget_DepthBufferFormat = 0;
    bool RenderTarget_DefaultSize = true;
    bool RenderTarget_BackbufferSize = false;
    int32_t TextureFromAnotherObject_Address = 0;
    int32_t TextureFromAnotherObject_TextureLevel = 0;
};

// One shader mask (texture level 3 + n).
struct TMirevoObjectLoadObject_ShaderMask_ImageData {
    TImageDatei* Image = nullptr;
    QImage ImageDirect_CachedThumbnail;
    TQMX_BitmapProperties ImageInfos;
    QString Description;
    int32_t ImageTextureSizeX = 0;
    int32_t ImageTextureSizeY = 0;
    int32_t ImageTextureSize_Index = 0;
    int32_t ImageMipmapCount = 1;
    int32_t ImageAspectRatioType = 0;
    float ImageAspectRatio = 0.0f;
    bool UseTextureCompression = false;
    bool ImageDirect = true;
    bool RenderTarget = false;
    bool VideoPlayback = false;
    bool Cubemap = false;
};

// The size value of a texture size index (0: the source size, 1; i: 2^i).
int MirevoTextureSizeOfIndex(int Index);

// The bitmap properties a new level starts with.
TQMX_BitmapProperties EmptyLoadObjectBitmapProperties();

// The thumbnail of a file that the track shows: the picture fitted into
// Size x Size on a transparent ground (none for a file that is no readable
// image).
QImage MirevoFileThumbnail(const QString& File, int Size = 256);
// A picture fitted into Size x Size, centred on a transparent ground (none
// for a null picture).
QImage FittedThumbnail(QImage Picture, int Size);

// One item of what a load-object command's bar shows.
// The shader file and technique are the renderer's own default graphics
// effect (an empty name counts as the default; the file is compared by its
// name, wherever it lies).
bool MirevoIsDefaultShaderRendering(const QString& ShaderFile, const QString& Technique);

struct TMirevoInfoItem {
    QString Label;
    QString File;
    bool Counts = true;
    enum TKind { ikFile, ikStreamingMedia } Kind = ikFile;
    // The thumbnail the command keeps for the item (a direct image's).
    const QImage* Kept = nullptr;
};

// What a load-object command keeps of itself while a marked area is
// stretched (positions when the scaling began).
class TMirevoObjectLoadObjectCommandScalerData : public TCommandScalerData {
public:
    using TCommandScalerData::TCommandScalerData;
    static TCommandScalerData* Create(TCustomCommand* AOwner) {
        return new TMirevoObjectLoadObjectCommandScalerData(AOwner);
    }
    int64_t Init_FadeIn = 0;
    int64_t Init_FadeOut = 0;
    int64_t Init_MinPos = 0;
    int64_t Init_ASC_Position_MoveStartZeit = 0;
    int64_t Init_ASC_Position_MoveDauer = 0;
};

// The automatic selection of the commands that follow an edited load-object
// command, as the main window's "ASC" actions set it: Off (also while the
// single mode is on) edits the command alone; Single takes the edited
// load-object commands with their own commands; On (while Shift is not
// held) also the unselected load-object commands of other object tracks
// that overlap the edited one in time, with theirs.
struct TMirevoASCState {
    bool Off = true;
    bool On = false;
    bool Single = false;
};
TMirevoASCState MirevoReadASCState(bool ShiftHeld);

class TMirevoObjectLoadObjectCommand : public TMirevoCustomLoadObjectCommand {
public:
    explicit TMirevoObjectLoadObjectCommand(TCustomCommandListmanager* AOwner);
    ~TMirevoObjectLoadObjectCommand() override;
    static const TCustomCommandClass& Class();

    static constexpr int64_t cMS = 10000;
    static constexpr int64_t MinPreloadTime = 1000 * cMS;
    static constexpr int MaxShaderMasks = 8;
    // The sub-quad counts' upper limit.
    static constexpr int32_t cMaxSubQuadrats = 100000;

    // --- stored forms --------------------------------------------------------------
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;

    // --- positions -------------------------------------------------------------------
    bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) override;
    int64_t GetMinPosition() const override { return FMinPosition; }
    int64_t GetMinPositionMaxPossible() const override { return FMinPositionMaxPossible; }
    void DeleteCommand() override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;

    // --- image levels (0..2; texture levels 3 + n are the shader masks) ---------------
    const std::array<TMirevoObjectLoadObject_ImageLevelData, 3>& ImageData() const { return FImageData; }
    // The document bound to a level (null: none). The main thread rebinds
    // the levels, masks and Z-image (Reload) while the frame's threads read
    // them: those take the pointer only through these accessors, and use a
    // document only through ImageBitmap, ShaderMaskBitmap and
    // ReloadChangedImages; only the main thread uses GetImage's document.
    TImageDatei* GetImage(int Level) const;
    // The prepared bitmap of a level's or shader mask's document (null:
    // none), shared: it stays usable when the main thread lets the document
    // go meanwhile.
    std::shared_ptr<TQMX_Bitmap> ImageBitmap(int Level) const;
    std::shared_ptr<TQMX_Bitmap> ShaderMaskBitmap(int Index) const;
    // The levels' documents prepared again where their files changed; each
    // is held by a reference of its own meanwhile, so a rebinding on the
    // main thread cannot free it under the caller.
    void ReloadChangedImages();
    QString GetImageFile(int Level) const;
    void SetImageFile(int Level, const QString& Value);
    QString GetImageAlphaFile(int Level) const;
    void SetImageAlphaFile(int Level, const QString& Value);
    int32_t GetImageTextureSize_Index(int Level) const;
    void SetImageTextureSize_Index(int Level, int32_t Value);
    int32_t GetImageAlphaCalcMethod(int Level) const;
    void SetImageAlphaCalcMethod(int Level, int32_t Value);
    bool GetVideoPlayback(int Level) const;
    void SetVideoPlayback(int Level, bool Value);
    bool GetImageDirect(int TextureLevel) const;
    void SetImageDirect(int TextureLevel, bool Value);
    QString GetTex_Description(int TextureLevel) const;
    void SetTex_Description(int TextureLevel, const QString& Value);
    bool GetStereo3DSwappedEyes(int Index) const;
    void SetStereo3DSwappedEyes(int Index, bool Value);
    bool GetMaskRenderTargetHasImageTexSize(int Level) const;
    void SetMaskRenderTargetHasImageTexSize(int Level, bool Value);
    // Direct access to a level's record (null outside 0..2).
    TMirevoObjectLoadObject_ImageLevelData* Level(int Index);

    // --- shader masks ------------------------------------------------------------------
    int ShaderMaskCount() const { return int(FShaderMasks.size()); }
    void SetShaderMaskCount(int Value);
    TMirevoObjectLoadObject_ShaderMask_ImageData* GetShaderMasksPTR(int Index);
    const std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData>& ShaderMasks() const { return FShaderMasks; }
    // The list copied under the images' lock: what the frame's threads walk
    // (the editor resizes it under shared command access). Its document
    // pointers are not theirs to use (ShaderMaskBitmap is).
    std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData> ShaderMasksCopy() const;

    // --- simple values ------------------------------------------------------------------
    int64_t PreloadTime() const { return FPossiblePreloadTime; }
    int64_t WantedPreloadTime() const { return FPreloadTime; }
    void SetPreloadTime(int64_t Value);
    int64_t ASCTime_MoveStartZeit() const { return FPossibleASCTime_MoveStartZeit; }
    void SetASCTime_MoveStartZeit(int64_t Value);
    int64_t ASCTime_MoveDauer() const { return FPossibleASCTime_MoveDauer; }
    void SetASCTime_MoveDauer(int64_t Value);
    int64_t Audio_FadeInTime() const { return FAudio_FadeInTime; }
    void SetAudio_FadeInTime(int64_t Value);
    int64_t Audio_FadeOutTime() const { return FAudio_FadeOutTime; }
    void SetAudio_FadeOutTime(int64_t Value);
    uint32_t CommentColor() const { return FCommentColor; }
    void SetCommentColor(uint32_t Value);
    int32_t ImageForm() const { return FImageForm; }
    void SetImageForm(int32_t Value) { FImageForm = Value < 0 || Value > 23 ? 23 : Value; }
    int32_t NumSubQuadratsPerTextureX() const { return FNumSubQuadratsPerTextureX; }
    int32_t NumSubQuadratsPerTextureY() const { return FNumSubQuadratsPerTextureY; }
    void SetNumSubQuadratsPerTextureX(int32_t Value);
    void SetNumSubQuadratsPerTextureY(int32_t Value);
    float ImageWorldAspectRatio() const { return FImageWorldAspectRatio; }
    void SetImageWorldAspectRatio(float Value);
    QString ZImageFile() const { return FZImageFile; }
    // The shared document of the Z image (null: none bound).
    TImageDatei* ZImage() const { return FZImage; }  // main thread
    void SetZImageFile(const QString& Value);
    QString ThreeDeeModelFile() const { return FThreeDeeModelFile; }
    void SetThreeDeeModelFile(const QString& Value);
    int ThreeDeeModelFile_Blend_Count() const { return int(FThreeDeeModelFile_Blend.size()); }
    void SetThreeDeeModelFile_Blend_Count(int Value);
    QString GetThreeDeeModelFile_Blend(int Index) const;
    void SetThreeDeeModelFile_Blend(int Index, const QString& Value);
    QString ShaderFile() const { return FShaderFile; }
    void SetShaderFile(const QString& Value);
    QString LoadOnHeadsString() const;
    void SetLoadOnHeadsString(const QString& Value);
    const std::vector<int>& LoadOnHeadsList() const { return FLoadOnHeadsList; }
    // Adds (sorted) or removes one head; nothing for a head below 0.
    void SetLoadOnHead(int HeadNr, bool Value);
    // Whether the object loads on head HeadNr (an empty list: every head).
    bool GetLoadOnHead(int HeadNr) const;
    // The Index-th head of the list, -1 outside it.
    int GetLoadOnHeadsListNr(int Index) const;
    bool StreamVideo() const;
    void SetStreamVideo(bool Value);
    bool StreamAudio() const;
    void SetStreamAudio(bool Value);
    TQMX_StreamingMediaDataObject* StreamingMediaDataObject() const { return FStreamingMediaDataObject.get(); }
    int64_t StartZeitMinusPreload() const { return FStartZeitMinusPreload; }
    int64_t EndZeitPlusPreload() const { return FEndZeitPlusPreload; }

    // --- image documents (Mirevo_LoadObjectReload.cpp) -----------------------------------
    // Binds each level's files, the shader masks and the Z-image to shared
    // image documents (a bound document is prepared again when its file
    // changed; Rebuild: anew from its files), has missing files found again
    // (the search dialog for the media, model, text and shader files only
    // when AllowShowingFileNotFoundDialog; AllowNETSearch: the linked server
    // may be searched), takes a direct image's thumbnail and, for an
    // original aspect ratio, the file's ratio, re-checks the streaming
    // media and its graphic data, and marks the object device of the
    // address (ReloadObject: the scene object loads anew). While command
    // updates are off it is only remembered for when they resume.
    void Reload(bool Rebuild, bool ReloadObject, bool AllowShowingFileNotFoundDialog, bool AllowNETSearch = true);
    // Reloads once when a reload was asked for while command updates were
    // off; answers whether one was.
    bool CheckForReload_MissedInUpdateCommands_Mode_OFF();
    // Marks the object device of the address (or AddressToUse) for an update
    // when this command is in force there or the play position lies within
    // it (preload included); ForceReloadObject_InRenderer: the renderer loads
    // the object anew.
    void ForceUpdateToDevice(bool ForceReloadObject_InRenderer, int AddressToUse = -1);
    // A level document whose file changed on disk is prepared again; true
    // when one was.
    bool Update_Changed_ImageFiles();
    // The timeline graphic data of the streaming media: the waveform and
    // video-thumbnail readers exist while a file or URL source streams audio
    // or video (not on the live clock, not as instance-link client) and are
    // given back otherwise (the track is then repainted).
    void GraphicData_Update();
    void AudioGraphicData_ForceCreation(bool ForcedRefresh);
    void VideoGraphicData_ForceCreation(bool ForcedRefresh);
    // The streaming media re-checks its source, then the graphic data
    // follow; true when the source's data changed.
    bool StreamingMediaData_Force_CheckForUpdate() override;
    // Edits of the start or the end keep the fade-out area beginning at
    // least one unit after the fade-in area (not in single mode).
    void CheckDeltaX_MoveStartZeit(int64_t& DeltaX) override;
    void CheckDeltaX_MoveDauer(int64_t& DeltaX) override;
    // A start move that keeps the end; with the main window's play-from
    // adjustment on, the media's play-from position follows the actual
    // change of the start (times the playback rate), so the media stays
    // where it was on the timeline.
    void MoveStartZeitAndFitDauer(int64_t Delta) override;
    void CheckForAdjustments_After_StartZeitAndFitDauer(int64_t Delta) override;

    // --- the image grid (Mirevo_LoadObjectGrid.cpp) ------------------------------------
    // The image is drawn as square texture tiles of the level's texture size
    // (at most 100 in each direction), each cut into sub-quads. A caller
    // about to change the image remembers CalcNumVertexes, changes the
    // command, then calls CheckAndUpdateCommandParameters or
    // AdjustNumVertexes with the remembered count, so the grid keeps about
    // its density. Counts are 64-bit: large subdivisions never overflow.
    //
    // The size of level 0's image: the video's frame, a render target's
    // size, or the image file's size within the maximum image size.
    bool CalcImageSize(int32_t& RealWidth, int32_t& RealHeight) const;
    // The vertex count of the grid; 0 when no image size is known.
    int64_t CalcNumVertexes() const;
    // Raises a texture size index 1..13 until the image needs at most 100
    // tiles in each direction (1 becomes at least 2); true when changed.
    bool AdjustImageTexIndex(int32_t& TexSizeIndex) const;
    // Steps the sub-quads until the vertex count is as near NumVertexes as
    // the steps get it; true when a sub-quad count changed.
    bool AdjustNumVertexes(int64_t NumVertexes);
    // After a new image or video: the video playback of the levels follows
    // the source (AdjustVideoStreamingDependingOnSourceAvailable), a video
    // level's texture size fits the video's frame, level 0's index is
    // adjusted, and the sub-quads are stepped towards NumVertexes (when
    // above 0). True when a texture size index changed.
    bool CheckAndUpdateCommandParameters(bool AdjustVideoStreamingDependingOnSourceAvailable, int64_t NumVertexes);
    // The command's media and pictures are wanted here: unless the project
    // downloads only the files of its local heads and no head of the
    // load-on-heads list is shown.
    bool DownloadableFilesUsedInLocalMultiheadPreset();
    // Any level renders into an upscaled target.
    bool UsesUpscaledRenderTarget_AntialiasingType() const;
    // The Z-image, model, text source, curve, and the levels' image and alpha
    // files (letters A to Z without case).
    bool IsFileUsed(QString& FileName) override;
    // A used file changed on disk: the command reloads.
    void UsedFilesWereUpdated() override;
    // Whether the command shows anything while it runs: a model or a text,
    // or an image level with a file or a video.
    bool HasVisibleDataToDraw() const;

    // --- on the track (Mirevo_LoadObjectPaint.cpp) ------------------------------------
    // The bar over the subtrack: what the object shows (the image's
    // thumbnail and file name), the fade areas, the preload, and the grab
    // handles of the fade areas on the actual selected command.
    void PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene, QPainter& SpurGraph) override;
    // The items the bar shows of what the object shows, in drawing order:
    // its label, the image file whose thumbnail stands for it (empty: none)
    // and whether it takes a place in the row of thumbnails.
    std::vector<TMirevoInfoItem> InfoItems() const;
    // The thumbnail of the streaming media's source (file or URL sources
    // only; none for a capture device or a source that is no picture), kept
    // until the source name changes other than in the letter case of A to Z.
    // The command owns it.
    const QImage* GetStreamingMediaThumbnailBitmap();
    // "3D-Model: ", "2D-Text: " or "3D-Text: " with the model, the text or
    // its source; empty for an image.
    QString InfoTypeLabel() const;
    // The grab handles' rectangles of the last paint (empty when not drawn):
    // 0..3 fade-in start and end, fade-out start and end; 4 the media's
    // play-from position, 6 its playback rate (5, its play-to position, is
    // not drawn); 7 and 8 the audio fade-in and fade-out.
    std::array<QRect, 9> HandleRects;
    // The last load times of the object (handed over by the object device
    // after the scene object's loader measured them, read by the painting):
    // the bar under the preload.
    TLoadObjectStatistics Statistics() const;
    void SetStatistics(const TLoadObjectStatistics& Value);
    void PaintLoadingStatistics(TBaseCustomSubTracksSpurControl* Track, QPainter& G, int PreloadStart, int Top);
    // The audio fade lines and the media's extent marks (start offset, end,
    // play-to) of streaming media.
    void PaintStreamingMediaMarks(TBaseCustomSubTracksSpurControl* Track, QPainter& G, int Top, int Bottom,
                                  int YContent);
    // The media's length (stream 0 of the video, else of the audio; 0:
    // unknown).
    int64_t StreamingMediaLength() const;
    // The status line and hint of a mouse edit: the value command's texts
    // with the line of the load-object edit (level bit 1), all edit lines
    // and what the object shows (bit 2), the appendix (bit 4).
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    // The streaming media know their command and its id (its players find
    // the command through them).
    void CommandGUIDChanged() override;
    // The image and media files are worth fetching here: unless only files
    // of the local heads are fetched and none of the command's heads is
    // shown.
    bool DownloadableFilesUsedInLocalMultiheadPreset() const;
    // On an identified instance-link client the names read with the command
    // are looked up again through the media search paths (media and image
    // files only when DownloadableFilesUsedInLocalMultiheadPreset).
    void ResolveFileNamesOnLinkedClient();

    // --- the drop mark (Mirevo_LoadObjectEditing.cpp) ---------------------------------
    // On an object track the 12 x 12 mark at the command's top right that a
    // file is dropped onto to choose the level it replaces; empty when the
    // command is narrower than two marks.
    QRect Rect_DropTarget(TBaseCustomSpurControl* aSpurControl) override;
    // The choices of a file dropped on the mark (tag, caption): a video for
    // one of the three levels to play, an image for a level's image or
    // alpha image or the Z-image; none for a file of another kind.
    static std::vector<std::pair<int, QString>> FileDroppingItems(const TMirevoObjectLoadObjectCommand& C,
                                                                  const QString& File);
    // Carries out the choice Tag (0: nothing) for File.
    void ApplyFileDropping(int Tag, const QString& File);

    // --- mouse edits (Mirevo_LoadObjectEditing.cpp) ------------------------------------
    // A move or a start or end drag of the command takes the value commands
    // of its address along (commands in progress): what lies in the fade-in
    // area follows the start, what lies in the fade-out area follows the
    // end, a move takes everything from the preload to the next command's
    // preload. Nothing is taken along in single mode.
    TMehrSpurmodus CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode) override;
    void BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand, TMehrSpurmodus EditMode,
                                     bool UpdateModeState) override;
    TCommandsInProgressAction Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                       TMehrSpurmodus CheckEditMode) override;
    // The ASC state the last build read.
    TMirevoASCState LastASCState() const { return FLastASCState; }
    // Rebuilds the commands that follow this command's edit when it is the
    // owner of the set or the selected command and the edit's mode or the
    // ASC state changed since the last rebuild (always when Forced); Mode
    // msmIdle takes the multitrack control's. "ASC: Off" clears the set.
    // True when a set was built.
    bool UpdateCommandsInProgressList(TCustomCommand* BaseCommand, TMehrSpurmodus Mode, bool UndoMerken, bool Forced);
    // The idle pass of the actual command: a change of the ASC state during
    // an edit rebuilds what follows it.
    void IdleAction(int64_t IdleTime) override;
    // One mouse movement of the running edit: the preload and the fade-area
    // edits of the handles here, every other mode as a value command.
    bool CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) override;
    // The fade-area lengths, limited to 0 and to what the other area leaves
    // of the duration.
    void Setze_ASCTime_MoveStartZeit(int64_t Value);
    void Setze_ASCTime_MoveDauer(int64_t Value);
    // The end of the fade-in area and the start of the fade-out area.
    int64_t ASC_Position_MoveStartZeit() const { return PossibleStartZeit() + FPossibleASCTime_MoveStartZeit; }
    int64_t ASC_Position_MoveDauer() const { return EndZeit() - FPossibleASCTime_MoveDauer; }

    // --- snapping and scaling (Mirevo_LoadObjectEditing.cpp) ----------------------------
    // Besides start and end: the preload start, the fade-area bounds, the
    // audio fades and the media's play-to point, end and start offset;
    // nothing while this command is the one dragged.
    int64_t FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos, int64_t MaxPos, int64_t& BestDistance,
                             TCustomCommand* SourceCommand) override;
    // A stretched area moves the command with its preload, fade areas and
    // audio fades (an empty fade area scales as a small one).
    void CommandScalerData_Update() override;
    void CommandScaler_ScaleExecute() override;

    // The text fields, the 3D model and the mesh values (stored and handed on).
    int32_t FCurvilinearProjection = 0;
    int32_t FMultiheadVisibility = mvBothEyes;
    int32_t FLayoutType = mrvltImage;
    bool FImageTouchFromOutside = false;
    int32_t FMaxImageWidth = 8160;
    int32_t FMaxImageHeight = 8160;
    QString FShaderTechniqueToUse;
    TQMX_RendertargettextureData FShaderRendertargetData;
    bool FShaderLightShadowMap_Load2DMap = false;
    bool FShaderLightShadowMap_LoadCubeMap = false;
    TQMX_RendertargettextureData FShaderLightShadowMap_Data;
    bool FThreeDeeModelAutoScale = false;
    bool FThreeDeeModelLoadOwnTextures = true;
    std::array<int32_t, 3> FThreeDeeModelTexCalcOp{};
    std::array<bool, 3> FThreeDeeModelAutoCorrectTexCoords{};
    uint32_t FSurfaceFontStyle = 0;
    int32_t FSurfaceFontHeight = 12;
    int32_t FSurfaceFontPitch = 0;
    QString FSurfaceFontName = QStringLiteral("Arial");
    int32_t FSurfaceFontType = 1;
    int32_t FSurfaceFontScalingType = 10;
    int32_t FSurfaceFontTextAlignment_X = 1;
    int32_t FSurfaceFontTextAlignment_Y = 1;
    float FSurfaceFont3DDepth = 0.1f;
    bool FSurfaceFontCharactersOnly = true;
    QString FSurfaceFont_Text;
    float FSurfaceFontDeviation = 0.001f;
    QString FSurfaceFont_TextSourceFileNameURL;
    bool FSurfaceFont_ParserEnabled = false;
    bool FSurfaceFont_XMLParserEnabled = false;
    QString FSurfaceFont_XMLTagList;
    float FSurfaceFont_MaxLineWidth = 0.0f;
    float FSurfaceFont_LineSpacing = 1.0f;
    float FSurfaceFont_CharacterSpacing = 1.0f;
    float FSurfaceFont_BlankSpacing = 1.0f;
    uint32_t FMesh_PostProcessing_Compute = 0;
    float FMesh_PostProcessing_PartialEdgeThreshold = -1.01f;
    float FMesh_PostProcessing_SingularPointThreshold = -0.01f;
    float FMesh_PostProcessing_NormalEdgeThreshold = -1.01f;
    float FMesh_PostProcessing_LengthFactor = 1.0f;
    float FMesh_PostProcessing_AdjacencyEpsilon = 0.0f;
    uint32_t FMesh_PostProcessing_Optimize = 0;
    bool FMesh_PostProcessing_Enable_Tangents_BiTangents = true;
    TQMX_ShaderSetParametersStatus ShaderSetParametersStatus{};

protected:
    TMirevoObjectLoadObjectCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    // The waveform of the streamed audio in the bar, from the waveform cache
    // (the reader is taken on the first paint that needs it and let go with
    // the command or when the audio source goes).
    void PaintAudioWaveform(TBaseCustomSubTracksSpurControl* Track, QPainter& G, int Top, int Bottom);
    void ReleaseAudioGraphicData();
    void ReleaseVideoGraphicData();
    bool HasGraphicData();
    // Guards both graphic-data readers.
    TQMX_AudioGraphicDataStreamReader* FAudioGraphicDataStreamReader = nullptr;
    TQMX_VideoGraphicDataStreamReader* FVideoGraphicDataStreamReader = nullptr;
    // Guards the two graphic-data stream readers above.
    std::mutex FAudioGraphicDataStreamReader_CS;
    // Reload's steps: the streaming source found again and re-checked; the
    // image documents bound (true when a binding or a picture changed).
    void ReloadStreamingSource(bool AllowShowingFileNotFoundDialog, bool AllowNETSearch);
    // The model's and the shader file's information as the last reload saw
    // it: a file changed since makes the object load anew.
    TFileInformation FThreeDeeModelFile_FileInfos{};
    TFileInformation FShaderFile_FileInfos{};
    bool BindImageFiles(bool Rebuild, bool AllowShowingFileNotFoundDialog, bool AllowNETSearch);
    // The handles of the selected command (drawn by the last paint) and the
    // preload's top edge; msmIdle when none is under the mouse.
    TMehrSpurmodus CalcHandleMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode);
    void InitDefaults();
    // The bounds level 0's image is prepared within (the maximum image
    // size, a pixel more on each side for a borderless image).
    void Level0MaxImageSize(int64_t& Width, int64_t& Height) const;
    bool LimitPossiblePreloadTime(int64_t Wanted);
    void UsedFilesChanged();
    void ReleaseImages();
    // A binding set to Value under FImages_CS; the document bound before is
    // returned for the caller to release outside it.
    TImageDatei* ExchangeImage(TImageDatei*& Binding, TImageDatei* Value);
    // Guards the document pointers of FImageData, FShaderMasks and FZImage,
    // and the size of FShaderMasks, against the frame's readers (only the
    // main thread writes them, so its own reads need no lock). Held only to
    // take a pointer, a document's bitmap or a copy of the mask list:
    // nothing is prepared, released or waited for under it.
    mutable std::mutex FImages_CS;
    void ShaderFileEmptyCheck();

    std::unique_ptr<TQMX_StreamingMediaDataObject> FStreamingMediaDataObject;
    std::unique_ptr<QImage> FStreamingMediaThumbnailBitmap;
    QString FStreamingMediaThumbnailBitmap_CachedSourceName;
    bool FStreamingMediaThumbnailBitmap_Cached = false;
    // Direct levels and masks: their thumbnails (Reload).
    void UpdateDirectImageThumbnails();
    std::array<TMirevoObjectLoadObject_ImageLevelData, 3> FImageData{};
    std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData> FShaderMasks;
    float FImageWorldAspectRatio = 1.0f;
    std::array<bool, 3> FMaskRenderTargetHasImageTexSize{};
    std::vector<int> FLoadOnHeadsList;
    int32_t FImageForm = 3;
    TImageDatei* FZImage = nullptr;
    QString FZImageFile;
    int32_t FNumSubQuadratsPerTextureX = 1;
    int32_t FNumSubQuadratsPerTextureY = 1;
    int64_t FPreloadTime = 3000 * cMS;
    int64_t FPossiblePreloadTime = 3000 * cMS;
    int64_t FASCTime_MoveStartZeit = 3000 * cMS;
    int64_t FPossibleASCTime_MoveStartZeit = 3000 * cMS;
    int64_t FASCTime_MoveDauer = 3000 * cMS;
    int64_t FPossibleASCTime_MoveDauer = 3000 * cMS;
    int64_t FStartZeitMinusPreload = 0;
    int64_t FEndZeitPlusPreload = 0;
    int64_t FMinPositionMaxPossible = 0;
    int64_t FMinPosition = 0;
    int64_t FAudio_FadeOutTime = 0;
    TMirevoASCState FLastASCState;
    bool FASCStateRead = false;
    // Guards FStatistics.
    mutable std::mutex FStatistics_CS;
    TLoadObjectStatistics FStatistics;
    static void AddOwnCommandsInProgress(TMirevoObjectLoadObjectCommand* Owner, TMehrSpurmodus Mode);
    int64_t FAudio_FadeInTime = 0;
    QString FShaderFile;
    QString FThreeDeeModelFile;
    std::vector<QString> FThreeDeeModelFile_Blend;
    uint32_t FCommentColor = 0x1FFFFFFF;
    std::array<bool, 3> FStereo3DSwappedEyes{};
};
