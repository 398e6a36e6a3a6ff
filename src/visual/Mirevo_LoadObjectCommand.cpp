/*
 * Holds and persists the settings of one load-object command: three image levels, a list of shader
 * masks, model, font and shader settings, preload and fade times, and a media object for streamed
 * video and audio. Setters bring values into range, and those for file names tell the command list
 * manager when a name changes. RecalcCalulatedPositions fits the preload windows between the
 * neighbouring commands and hands the resulting times to the media object. The data travels as
 * keyed text, as a positional binary stream or by copy from another command, and each way in calls
 * Reload near its end. Image document pointers are exchanged under FImages_CS and the documents
 * are released outside that lock.
 */
#include "visual/Mirevo_LoadObjectCommand.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "scene/QMX_Bitmap_Class.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_Manager.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both defaults are set together, by InitDefaults and again by ShaderFileEmptyCheck. The file is a
// bare name without a folder, so UsedFileNamesToStringList does not count it among the project's
// files.
const QString cLoadObjectDefaultShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
const QString cLoadObjectDefaultTechnique = QStringLiteral("Default_Image");
constexpr int64_t cMaxAudioFade = 9007199254740;

// The valid range matches the three entries of FImageData. The level accessors test it before they
// index the array, so a wrong level reads as a neutral value and is ignored on writing.
bool loadObjectLevelOk(int Level) { return Level >= 0 && Level <= 2; }

// Builds one log line from the command's address, the name of the failing operation and the
// exception text. The word exception is part of the fixed text, so this suits catch blocks and not
// general notes.
void loadObjectLog(const TCustomCommand& C, const QString& Operation, const QString& Text) {
    TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(C.Address()) +
                  QStringLiteral("]).") + Operation + QStringLiteral(" exception: ") + Text);
}

// The image-file setters keep every name they are given: a picture of a
// type this machine's readers lack is still the show's file (it may be
// played elsewhere, or the reader installed later). Such a name is logged.
void loadObjectNoteImageName(const TCustomCommand& C, const QString& Name) {
    // An empty name means that no picture is set, which is a normal state, so it is passed over in
    // the same way as a readable type.
    if (Name.isEmpty() || IsImageFile(Name)) return;
    TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(C.Address()) +
                  QStringLiteral("]): ") + LogName(Name) +
                  QStringLiteral(" is of no picture type this machine reads; the name is kept"));
}

// Used for the shader's render target and again for its shadow map, so a change here alters two
// places of the binary stream. The order of the fields is the format, and readRenderTargetBlock
// must follow it exactly.
void writeRenderTargetBlock(TQMXFileStream& F, const TQMX_RendertargettextureData& D) {
    F.WriteInteger(int32_t(D.SizeType));
    F.WriteInteger(D.SizeX);
    F.WriteInteger(D.SizeY);
    // The scale goes out as the four raw bytes of a float, through a local copy whose address can
    // be passed on. The reader takes four raw bytes back, so this must not become WriteFloat on
    // one side alone.
    float scale = D.Scale;
    F.WriteBuffer(&scale, 4);
    F.WriteInteger(D.Format);
}

// Counterpart of writeRenderTargetBlock: it takes the values in the same order, as nothing in the
// stream names them.
void readRenderTargetBlock(TQMXFileStream& F, TQMX_RendertargettextureData& D) {
    D.SizeType = TQMX_RendertargettextureSizeType(F.ReadInteger());
    D.SizeX = F.ReadInteger();
    D.SizeY = F.ReadInteger();
    // Scale changes only when all four bytes arrive. After a short read the block keeps the scale
    // it had before.
    float scale = 0;
    if (F.ReadBuffer(&scale, 4) == 4) D.Scale = scale;
    D.Format = F.ReadInteger();
}

// Starts from the struct's own defaults and replaces just the scale and the format. That is why
// the shadow map and the render target start out differently although both use the same type.
TQMX_RendertargettextureData defaultShadowMapData() {
    TQMX_RendertargettextureData d;
    d.Scale = 0.0f;
    d.Format = 40;
    return d;
}

}  // namespace

// Starting values for the picture of an image level. They differ from those of a new shader mask
// in SetShaderMaskCount, which sets the same zero sizes and format but leaves
// ModulateAlphaImageWithRGB at the type's default.
TQMX_BitmapProperties EmptyLoadObjectBitmapProperties() {
    TQMX_BitmapProperties p;
    p.MaxWidth = 0;
    p.MaxHeight = 0;
    p.ModulateAlphaImageWithRGB = true;
    p.Format = 0;
    return p;
}

// Delegates to the constructor below with this class's own descriptor, so InitDefaults runs
// exactly once whichever of the two is used.
TMirevoObjectLoadObjectCommand::TMirevoObjectLoadObjectCommand(TCustomCommandListmanager* AOwner)
    : TMirevoObjectLoadObjectCommand(AOwner, TMirevoObjectLoadObjectCommand::Class()) {}

// Takes the class descriptor from the caller, which lets a derived class pass its own. The base
// part is complete before InitDefaults runs, and InitDefaults needs that, as it hands this command
// and its GUID to the media object.
TMirevoObjectLoadObjectCommand::TMirevoObjectLoadObjectCommand(TCustomCommandListmanager* AOwner,
                                                               const TCustomCommandClass& AClass)
    : TMirevoCustomLoadObjectCommand(AOwner, AClass) {
    InitDefaults();
}

// Fills a new command in two passes: fixed defaults first, then the user's defaults from the
// global device settings. Without a manager or without its settings the fixed values stay. The
// media object made here is used by SetStreamAudio, SetStreamVideo and the binary methods without
// a null test, so it has to exist once construction is over.
void TMirevoObjectLoadObjectCommand::InitDefaults() {
    FShaderFile = cLoadObjectDefaultShaderFile;
    FShaderTechniqueToUse = cLoadObjectDefaultTechnique;
    FShaderRendertargetData = TQMX_RendertargettextureData{};
    FShaderLightShadowMap_Data = defaultShadowMapData();
    FStreamingMediaDataObject = std::make_unique<TQMX_StreamingMediaDataObject>();
    FStreamingMediaDataObject->SetOwningCommand(static_cast<TCustomCommand*>(this), CommandGUID());
    TMirevoManager* manager = GlobalMirevoManager.load();
    const TMirevo_GlobalDeviceSettings* settings = manager ? manager->GlobalDeviceSettings() : nullptr;
    // Zero lies outside the accepted range on purpose: the setter then takes the project's aspect
    // ratio, or 1 when there is none.
    SetImageWorldAspectRatio(0.0f);
    for (int i = 0; i < 3; ++i) {
        FImageData[size_t(i)] = TMirevoObjectLoadObject_ImageLevelData{};
        FImageData[size_t(i)].ImageInfos = EmptyLoadObjectBitmapProperties();
    }
    // Must come after the loop above, which resets each level and would wipe the texture size
    // index again. The index is clamped to 0 to 14, the range SetImageTextureSize_Index keeps.
    if (settings) {
        FImageTouchFromOutside = settings->FNewImageTouchFromOutside;
        FImageData[0].ImageTextureSize_Index = std::clamp(settings->FDEF_ImageTextureSize_Index, 0, 14);
        FMaxImageWidth = settings->FNewImageMAX_Width;
        FMaxImageHeight = settings->FNewImageMAX_Height;
    }
    // Gives each track the shader variable of the same number, in adding mode. Track 3, for
    // example, drives variable 3 until the user or a loaded file assigns another one. LoadData
    // falls back to the same numbering.
    for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
        ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarID = TQMX_ShaderVarID(i);
        ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarCalcType = svctAdd;
    }
}

// The mask list is emptied last because ReleaseImages walks it to find the documents bound to the
// masks. Cleared earlier, the list would take those pointers with it and their references would
// never be given back.
TMirevoObjectLoadObjectCommand::~TMirevoObjectLoadObjectCommand() {
    ReleaseAudioGraphicData();
    ReleaseVideoGraphicData();
    ReleaseImages();
    FShaderMasks.clear();
}

// Swaps a bound document under the images' lock and returns the old one. The reference held on the
// old document passes to the caller, who has to release it. Doing that after this call returns
// keeps Release out of the lock.
TImageDatei* TMirevoObjectLoadObjectCommand::ExchangeImage(TImageDatei*& Binding, TImageDatei* Value) {
    std::lock_guard lock(FImages_CS);
    return std::exchange(Binding, Value);
}

// Gives back the documents of the levels, the masks and the Z image. Each pointer is set to null
// before its document is released, so another thread finds either the bound document or nothing,
// and a second call finds nothing left to release.
void TMirevoObjectLoadObjectCommand::ReleaseImages() {
    const auto release = [this](TImageDatei*& Image) {
        if (TImageDatei* d = ExchangeImage(Image, nullptr)) d->Release(this);
    };
    for (auto& level : FImageData) release(level.Image);
    for (auto& mask : FShaderMasks) release(mask.Image);
    release(FZImage);
}

// The images are dropped only while the command still belongs to a manager and is not yet marked
// as deleted. The test comes before the base class call so that it sees the state from before the
// deletion. Setting the mask count to zero already releases the mask documents, and ReleaseImages
// then handles the levels and the Z image.
void TMirevoObjectLoadObjectCommand::DeleteCommand() {
    if (ParentCommandListManager() && !CommandDeleted()) {
        SetShaderMaskCount(0);
        ReleaseImages();
    }
    TMirevoCustomLoadObjectCommand::DeleteCommand();
}

// --- accessors ------------------------------------------------------------------------------

TMirevoObjectLoadObject_ImageLevelData* TMirevoObjectLoadObjectCommand::Level(int Index) {
    // The pointer leads straight into FImageData: changes made through it skip the clamping, the
    // logging and the used-files notice of the setters. An index outside 0 to 2 gives null.
    return loadObjectLevelOk(Index) ? &FImageData[size_t(Index)] : nullptr;
}

// The lock covers only the reading of the pointer, and no reference is added for the caller. Code
// that needs the picture for longer can take ImageBitmap, whose shared pointer keeps the bitmap
// alive by itself.
TImageDatei* TMirevoObjectLoadObjectCommand::GetImage(int L) const {
    if (!loadObjectLevelOk(L)) return nullptr;
    std::lock_guard lock(FImages_CS);
    return FImageData[size_t(L)].Image;
}

// The document is looked up and asked for its bitmap under one lock, so ExchangeImage cannot swap
// the binding between the two steps. The shared pointer returned stays valid after a later swap.
// Null means a wrong level, no bound document or a document without a bitmap.
std::shared_ptr<TQMX_Bitmap> TMirevoObjectLoadObjectCommand::ImageBitmap(int L) const {
    if (!loadObjectLevelOk(L)) return nullptr;
    std::lock_guard lock(FImages_CS);
    const TImageDatei* d = FImageData[size_t(L)].Image;
    return d ? d->SharedImage() : nullptr;
}

// Unlike the level number, the mask index is tested inside the lock, because SetShaderMaskCount
// can resize the list from another thread.
std::shared_ptr<TQMX_Bitmap> TMirevoObjectLoadObjectCommand::ShaderMaskBitmap(int Index) const {
    std::lock_guard lock(FImages_CS);
    if (Index < 0 || size_t(Index) >= FShaderMasks.size()) return nullptr;
    const TImageDatei* d = FShaderMasks[size_t(Index)].Image;
    return d ? d->SharedImage() : nullptr;
}

// Reloads the documents of the three image levels in two steps: collect and reference them under
// the lock, then reload them without it. Threads that ask for a bitmap in the meantime do not wait
// for the file to be read.
void TMirevoObjectLoadObjectCommand::ReloadChangedImages() {
    // A reference of this call's own (the address of a local is unique
    // while the call runs) keeps each document alive outside the lock.
    const char holder = 0;
    // Value-initialised to null. The loop below assigns and tests in one expression, so levels
    // without a document stay null and are skipped afterwards.
    std::array<TImageDatei*, 3> held{};
    {
        std::lock_guard lock(FImages_CS);
        for (size_t l = 0; l < held.size(); ++l)
            if ((held[l] = FImageData[l].Image)) held[l]->AddReference(&holder);
    }
    // Each reference taken under the lock is given back here with the same holder address. If the
    // command let go of the document in the meantime, this may be the last reference to it.
    for (TImageDatei* d : held) {
        if (!d) continue;
        d->ReloadIfChanged();
        d->Release(&holder);
    }
}

// Returns the stored name, not the name of the document now bound. The two can differ, since
// SetImageFile changes the name and leaves the binding alone.
QString TMirevoObjectLoadObjectCommand::GetImageFile(int L) const {
    return loadObjectLevelOk(L) ? FImageData[size_t(L)].ImageInfos.RGBFileName : QString();
}

// Asks the manager to rebuild its list of commands with used files. Without a parent, or with one
// of another manager type, the cast gives null and nothing happens, so the name setters also work
// on a command that stands alone.
void TMirevoObjectLoadObjectCommand::UsedFilesChanged() {
    if (auto* manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager()))
        manager->ForceRecalcCommandsWithUsedFilesList();
}

// Stores the name without opening the file. The comparison ignores case, so a name that differs
// only in upper and lower case counts as unchanged, and the old spelling stays. An empty value
// clears the picture's name.
void TMirevoObjectLoadObjectCommand::SetImageFile(int L, const QString& Value) {
    if (!loadObjectLevelOk(L)) return;
    QString& name = FImageData[size_t(L)].ImageInfos.RGBFileName;
    if (name.compare(Value, Qt::CaseInsensitive) == 0) return;
    loadObjectNoteImageName(*this, Value);
    name = Value;
    // Called after the name is stored, so that a rebuild of the list sees the new file.
    UsedFilesChanged();
}

QString TMirevoObjectLoadObjectCommand::GetImageAlphaFile(int L) const {
    return loadObjectLevelOk(L) ? FImageData[size_t(L)].ImageInfos.AlphaFileName : QString();
}

// Works as SetImageFile does, for the separate alpha picture of the level. Switching on video
// playback clears the RGB name but not this one.
void TMirevoObjectLoadObjectCommand::SetImageAlphaFile(int L, const QString& Value) {
    if (!loadObjectLevelOk(L)) return;
    QString& name = FImageData[size_t(L)].ImageInfos.AlphaFileName;
    if (name.compare(Value, Qt::CaseInsensitive) == 0) return;
    loadObjectNoteImageName(*this, Value);
    name = Value;
    UsedFilesChanged();
}

int32_t TMirevoObjectLoadObjectCommand::GetImageTextureSize_Index(int L) const {
    return loadObjectLevelOk(L) ? FImageData[size_t(L)].ImageTextureSize_Index : 0;
}

// Keeps the index between 0 and 14: a value of 20 becomes 14 and a negative one 0. An index n
// stands for a texture edge of 2 to the power n, as the conversion of old files in LoadData shows,
// where 6 belongs to 64 pixels and 8 to 256.
void TMirevoObjectLoadObjectCommand::SetImageTextureSize_Index(int L, int32_t Value) {
    if (loadObjectLevelOk(L)) FImageData[size_t(L)].ImageTextureSize_Index = std::clamp(Value, 0, 14);
}

int32_t TMirevoObjectLoadObjectCommand::GetImageAlphaCalcMethod(int L) const {
    return loadObjectLevelOk(L) ? int32_t(FImageData[size_t(L)].ImageInfos.ImageAlphaCalcMethod) : 0;
}

// Any value outside 0 to 10 becomes 10, negative ones too, so -1 gives 10 and not 0. The masks are
// treated differently when they are loaded: there a negative value is clamped to 0.
void TMirevoObjectLoadObjectCommand::SetImageAlphaCalcMethod(int L, int32_t Value) {
    if (!loadObjectLevelOk(L)) return;
    FImageData[size_t(L)].ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(Value < 0 || Value > 10 ? 10 : Value);
}

bool TMirevoObjectLoadObjectCommand::GetVideoPlayback(int L) const {
    return loadObjectLevelOk(L) && FImageData[size_t(L)].VideoPlayback;
}

// Only the step from off to on clears the picture name, as the level then shows the video instead.
// Passing true again keeps a name set since. Because of this, code that restores a level sets the
// file name first and this flag after it.
void TMirevoObjectLoadObjectCommand::SetVideoPlayback(int L, bool Value) {
    if (!loadObjectLevelOk(L)) return;
    auto& level = FImageData[size_t(L)];
    if (Value && !level.VideoPlayback) level.ImageInfos.RGBFileName.clear();
    level.VideoPlayback = Value;
}

// One number addresses levels and masks alike: 0 to 2 are the image levels and 3 upwards the
// shader masks. T = 5, for example, is mask 2. A number past the last mask reads as false.
bool TMirevoObjectLoadObjectCommand::GetImageDirect(int T) const {
    if (loadObjectLevelOk(T)) return FImageData[size_t(T)].ImageDirect;
    const int n = T - 3;
    return n >= 0 && n < ShaderMaskCount() && FShaderMasks[size_t(n)].ImageDirect;
}

// Uses the same numbering as GetImageDirect. A number that belongs to neither a level nor an
// existing mask is ignored, and no mask is created for it.
void TMirevoObjectLoadObjectCommand::SetImageDirect(int T, bool Value) {
    if (loadObjectLevelOk(T))
        FImageData[size_t(T)].ImageDirect = Value;
    else if (T - 3 >= 0 && T - 3 < ShaderMaskCount())
        FShaderMasks[size_t(T - 3)].ImageDirect = Value;
}

// Numbers 0 to 2 give the description of a level, higher ones that of mask T - 3. A number without
// a mask gives an empty string, the same result as an empty description.
QString TMirevoObjectLoadObjectCommand::GetTex_Description(int T) const {
    if (loadObjectLevelOk(T)) return FImageData[size_t(T)].Description;
    const int n = T - 3;
    return n >= 0 && n < ShaderMaskCount() ? FShaderMasks[size_t(n)].Description : QString();
}

void TMirevoObjectLoadObjectCommand::SetTex_Description(int T, const QString& Value) {
    if (loadObjectLevelOk(T))
        FImageData[size_t(T)].Description = Value;
    else if (const int n = T - 3; n >= 0 && n <= 6 && n < ShaderMaskCount())
        FShaderMasks[size_t(n)].Description = Value;
}

bool TMirevoObjectLoadObjectCommand::GetStereo3DSwappedEyes(int Index) const {
    return Index >= 0 && Index <= 1 && FStereo3DSwappedEyes[size_t(Index)];
}

void TMirevoObjectLoadObjectCommand::SetStereo3DSwappedEyes(int Index, bool Value) {
    if (Index >= 0 && Index <= 2) FStereo3DSwappedEyes[size_t(Index)] = Value;
}

// The flag exists for levels 1 and 2, which the file keys call masks. Level 0 reads as false, and
// the setter ignores it.
bool TMirevoObjectLoadObjectCommand::GetMaskRenderTargetHasImageTexSize(int L) const {
    return (L == 1 || L == 2) && FMaskRenderTargetHasImageTexSize[size_t(L)];
}

void TMirevoObjectLoadObjectCommand::SetMaskRenderTargetHasImageTexSize(int L, bool Value) {
    if (L == 1 || L == 2) FMaskRenderTargetHasImageTexSize[size_t(L)] = Value;
}

// Brings the list to the wanted length: surplus masks go from the end, so the lower indexes keep
// their data, and new ones are added as empty entries. Counts are clamped to 0 to MaxShaderMasks,
// so callers that loop afterwards should use ShaderMaskCount and not the number they passed.
// Pointers from GetShaderMasksPTR may be invalid after a change.
void TMirevoObjectLoadObjectCommand::SetShaderMaskCount(int Value) {
    Value = std::clamp(Value, 0, MaxShaderMasks);
    // The editor changes the count under shared command access, as the
    // frame's threads read the list: it is resized under the images' lock,
    // and the documents of the masks dropped are released outside it.
    std::vector<TImageDatei*> dropped;
    {
        std::lock_guard lock(FImages_CS);
        while (int(FShaderMasks.size()) > Value) {
            // The document is taken out before the entry is removed, since pop_back would discard
            // the pointer and with it the only way to release this command's reference.
            if (TImageDatei* d = std::exchange(FShaderMasks.back().Image, nullptr)) dropped.push_back(d);
            FShaderMasks.pop_back();
        }
        while (int(FShaderMasks.size()) < Value) {
            TMirevoObjectLoadObject_ShaderMask_ImageData mask;
            mask.ImageInfos = TQMX_BitmapProperties{};
            mask.ImageInfos.MaxWidth = mask.ImageInfos.MaxHeight = 0;
            mask.ImageInfos.Format = 0;
            FShaderMasks.push_back(mask);
        }
    }
    for (TImageDatei* d : dropped) d->Release(this);
}

// Gives other threads a list they can walk while the editor changes the count. The image pointers
// in the copy carry no reference of their own; a bitmap to be used for longer is better taken
// through ShaderMaskBitmap.
std::vector<TMirevoObjectLoadObject_ShaderMask_ImageData> TMirevoObjectLoadObjectCommand::ShaderMasksCopy() const {
    std::lock_guard lock(FImages_CS);
    return FShaderMasks;
}

// Points into the vector, so the result holds only until the next change of the mask count, which
// may move or remove the entry. Null is returned for an index without a mask.
TMirevoObjectLoadObject_ShaderMask_ImageData* TMirevoObjectLoadObjectCommand::GetShaderMasksPTR(int Index) {
    return Index >= 0 && Index < ShaderMaskCount() ? &FShaderMasks[size_t(Index)] : nullptr;
}

// Sets the wanted and the effective preload to the same value, not below MinPreloadTime. The
// recalculation requested next may cut the effective one again when a neighbour is too close. The
// early return needs both to match: with 3 s wanted but cut to 1 s, setting 3 s again is not
// skipped.
void TMirevoObjectLoadObjectCommand::SetPreloadTime(int64_t Value) {
    Value = std::max(Value, MinPreloadTime);
    if (Value == FPreloadTime && Value == FPossiblePreloadTime) return;
    FPreloadTime = FPossiblePreloadTime = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

// Sets the stored time and its possible counterpart together, with negative values raised to 0. As
// with the preload, the call is skipped only if both already hold the value.
void TMirevoObjectLoadObjectCommand::SetASCTime_MoveStartZeit(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    if (Value == FASCTime_MoveStartZeit && Value == FPossibleASCTime_MoveStartZeit) return;
    FASCTime_MoveStartZeit = FPossibleASCTime_MoveStartZeit = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

// Counterpart of SetASCTime_MoveStartZeit for the end of the command, with the same lower limit of
// 0.
void TMirevoObjectLoadObjectCommand::SetASCTime_MoveDauer(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    if (Value == FASCTime_MoveDauer && Value == FPossibleASCTime_MoveDauer) return;
    FASCTime_MoveDauer = FPossibleASCTime_MoveDauer = Value;
    NeedsRecalcCalulatedPositions();
    TryUpdate_Command();
}

// The fade-in gets at most what the fade-out leaves of the duration. With a duration of 10 s and a
// fade-out of 4 s, a wanted 8 s becomes 6 s. The final maximum turns a negative rest into 0. The
// result depends on the current duration and fade-out, so a fade set before them is measured
// against the old values.
void TMirevoObjectLoadObjectCommand::SetAudio_FadeInTime(int64_t Value) {
    Value = std::min(Value, cMaxAudioFade);
    Value = std::max<int64_t>(std::min(Value, PossibleDauer() - FAudio_FadeOutTime), 0);
    FAudio_FadeInTime = Value;
}

// Mirror image of SetAudio_FadeInTime: here the fade-in already set limits the fade-out. When both
// are set one after the other, the second one gets what the first leaves.
void TMirevoObjectLoadObjectCommand::SetAudio_FadeOutTime(int64_t Value) {
    Value = std::min(Value, cMaxAudioFade);
    Value = std::max<int64_t>(std::min(Value, PossibleDauer() - FAudio_FadeInTime), 0);
    FAudio_FadeOutTime = Value;
}

void TMirevoObjectLoadObjectCommand::SetCommentColor(uint32_t Value) {
    if (Value == FCommentColor) return;
    FCommentColor = Value;
    TryUpdate_Command();
}

// Values are clamped to 0 to cMaxSubQuadrats. Files and the binary stream pass through here as
// well, so the limit holds for loaded data too.
void TMirevoObjectLoadObjectCommand::SetNumSubQuadratsPerTextureX(int32_t Value) {
    FNumSubQuadratsPerTextureX = std::clamp(Value, 0, cMaxSubQuadrats);
}

void TMirevoObjectLoadObjectCommand::SetNumSubQuadratsPerTextureY(int32_t Value) {
    FNumSubQuadratsPerTextureY = std::clamp(Value, 0, cMaxSubQuadrats);
}

// Accepts ratios from 0.001 to 1000. Anything else, such as 0, a negative number or NaN, for which
// both comparisons fail, is replaced by the project's ratio, or by 1 when there are no settings or
// their ratio is 0. The stored value is therefore usable as a divisor as long as the project's
// ratio is.
void TMirevoObjectLoadObjectCommand::SetImageWorldAspectRatio(float Value) {
    FImageWorldAspectRatio = Value;
    if (Value >= 0.001f && Value <= 1000.0f) return;
    TMirevoManager* manager = GlobalMirevoManager.load();
    const TMirevo_GlobalDeviceSettings* settings = manager ? manager->GlobalDeviceSettings() : nullptr;
    if (settings && settings->FAspectRatio_Project != 0.0f)
        FImageWorldAspectRatio = settings->FAspectRatio_Project;
    else
        FImageWorldAspectRatio = 1.0f;
}

// Follows the rules of SetImageFile: case is ignored in the comparison, an unreadable picture type
// is logged but kept, and the document bound to FZImage is left alone.
void TMirevoObjectLoadObjectCommand::SetZImageFile(const QString& Value) {
    if (FZImageFile.compare(Value, Qt::CaseInsensitive) == 0) return;
    loadObjectNoteImageName(*this, Value);
    FZImageFile = Value;
    UsedFilesChanged();
}

// A model is no picture, so the name is stored without the note about picture types that the image
// setters write.
void TMirevoObjectLoadObjectCommand::SetThreeDeeModelFile(const QString& Value) {
    if (FThreeDeeModelFile.compare(Value, Qt::CaseInsensitive) == 0) return;
    FThreeDeeModelFile = Value;
    UsedFilesChanged();
}

// Allows 0 to 3 blend models. Shrinking drops the names at the end, and growing adds empty ones.
// The names themselves can only be set once the count has made room for them.
void TMirevoObjectLoadObjectCommand::SetThreeDeeModelFile_Blend_Count(int Value) {
    FThreeDeeModelFile_Blend.resize(size_t(std::clamp(Value, 0, 3)));
}

QString TMirevoObjectLoadObjectCommand::GetThreeDeeModelFile_Blend(int Index) const {
    return Index >= 0 && Index < ThreeDeeModelFile_Blend_Count() ? FThreeDeeModelFile_Blend[size_t(Index)] : QString();
}

// An index outside the current count is ignored, so the count has to be set first. BinaryReadData
// relies on this when a stream holds more names than there is room for.
void TMirevoObjectLoadObjectCommand::SetThreeDeeModelFile_Blend(int Index, const QString& Value) {
    if (Index < 0 || Index >= ThreeDeeModelFile_Blend_Count()) return;
    if (FThreeDeeModelFile_Blend[size_t(Index)].compare(Value, Qt::CaseInsensitive) == 0) return;
    FThreeDeeModelFile_Blend[size_t(Index)] = Value;
    UsedFilesChanged();
}

void TMirevoObjectLoadObjectCommand::SetShaderFile(const QString& Value) {
    if (FShaderFile.compare(Value, Qt::CaseInsensitive) == 0) return;
    FShaderFile = Value;
    UsedFilesChanged();
}

// Replaces an empty shader file by the default and sets the technique along with it, since a
// technique name belongs to its file. The loaders call it once both values have been read; called
// between the two, the loaded technique would overwrite the default one.
void TMirevoObjectLoadObjectCommand::ShaderFileEmptyCheck() {
    if (!FShaderFile.isEmpty()) return;
    FShaderFile = cLoadObjectDefaultShaderFile;
    FShaderTechniqueToUse = cLoadObjectDefaultTechnique;
}

// The answer comes from the media object, but a deleted command reports false whatever its source
// index is. WriteData uses this to decide whether the media data is written at all.
bool TMirevoObjectLoadObjectCommand::StreamVideo() const {
    return !CommandDeleted() && FStreamingMediaDataObject && FStreamingMediaDataObject->StreamVideo();
}

bool TMirevoObjectLoadObjectCommand::StreamAudio() const {
    return !CommandDeleted() && FStreamingMediaDataObject && FStreamingMediaDataObject->StreamAudio();
}

// A source index of -1 means no audio. Switching on chooses index 0 only when nothing is selected,
// so a track chosen before, such as index 2, survives a repeated call with true.
void TMirevoObjectLoadObjectCommand::SetStreamAudio(bool Value) {
    if (!Value)
        FStreamingMediaDataObject->SetAudioSourceIndex(-1);
    else if (FStreamingMediaDataObject->AudioSourceIndex() < 0)
        FStreamingMediaDataObject->SetAudioSourceIndex(0);
    NeedsRecalcCalulatedPositions();
}

// Switches the video source and the places that show it together. The earlier flags are kept
// first, so that the end of the method can tell whether an image level changed and the positions
// have to be calculated again.
void TMirevoObjectLoadObjectCommand::SetStreamVideo(bool Value) {
    const std::array<bool, 3> before{FImageData[0].VideoPlayback, FImageData[1].VideoPlayback,
                                     FImageData[2].VideoPlayback};
    if (Value) {
        if (FStreamingMediaDataObject->VideoSourceIndex() < 0) FStreamingMediaDataObject->SetVideoSourceIndex(0);
        // Level 0 becomes the place for the video only if no level and no mask shows it yet. A
        // project that plays the video in a mask therefore keeps the picture of level 0, whose
        // name SetVideoPlayback would clear.
        const bool any = std::any_of(FImageData.begin(), FImageData.end(), [](auto& l) { return l.VideoPlayback; }) ||
                         std::any_of(FShaderMasks.begin(), FShaderMasks.end(), [](auto& m) { return m.VideoPlayback; });
        if (!any) SetVideoPlayback(0, true);
    } else {
        // Index -1 deselects the source, and the flags of the image levels are cleared directly.
        // The flags of the masks stay as they are.
        FStreamingMediaDataObject->SetVideoSourceIndex(-1);
        for (auto& l : FImageData) l.VideoPlayback = false;
    }
    for (size_t i = 0; i < 3; ++i)
        if (FImageData[i].VideoPlayback != before[i]) NeedsRecalcCalulatedPositions();
}

// --- positions ---------------------------------------------------------------------------------

bool TMirevoObjectLoadObjectCommand::LimitPossiblePreloadTime(int64_t Wanted) {
    // Works out the preload that fits into the gap given as Wanted, and returns whether the
    // effective value changed. With 3000 ms set, a gap of 1200 ms gives 1200 ms, and a gap of 200
    // ms gives the floor of 500 ms, which then reaches into the neighbour.
    int64_t candidate = Wanted < 500 * cMS ? 500 * cMS : std::min(Wanted, FPreloadTime);
    // The start position is the last limit and beats the floor of 500 ms, because preloading
    // cannot begin before time zero. A command that starts at 300 ms gets at most 300 ms.
    candidate = std::min(candidate, std::max<int64_t>(FPossibleStartZeit, 0));
    if (candidate == FPossiblePreloadTime) return false;
    FPossiblePreloadTime = candidate;
    // Reached only after a change. The wanted time in FPreloadTime is never touched here, so the
    // full preload can return when the neighbours move away.
    Refresh();
    return true;
}

// Shares the gaps before and after this command between the preload windows of the neighbours,
// then passes the four times of load, start, end and unload to the media object. The base class
// goes first, as its start and end are the input here. The result is true when the base class says
// so or when a neighbour was affected.
bool TMirevoObjectLoadObjectCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    bool result = TMirevoCustomLoadObjectCommand::RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    const int64_t start = FPossibleStartZeit, end = FEndZeit;
    // A neighbour of another command type fails the cast and counts as no neighbour at all, so the
    // side is then treated as free.
    auto* next = dynamic_cast<TMirevoObjectLoadObjectCommand*>(CommandAtRelativePos(1, true));
    auto* prev = dynamic_cast<TMirevoObjectLoadObjectCommand*>(CommandAtRelativePos(-1, true));
    if (next) {
        // The second condition covers a next command whose preload was cut earlier: it must be
        // examined even when nothing overlaps now, or it would never get its full preload back
        // after this command moved away or became shorter.
        if (next->FPossibleStartZeit - next->FPreloadTime < end || next->FPossiblePreloadTime != next->FPreloadTime) {
            // The 1 taken off keeps the next command from loading at the very moment this one
            // ends. With an end at 10 s and a next start at 12 s that wants 3 s, its preload
            // becomes 2 s less one unit, and loading starts one unit after 10 s.
            if (next->LimitPossiblePreloadTime(next->FPossibleStartZeit - end - 1)) {
                next->FStartZeitMinusPreload = next->FPossibleStartZeit - next->FPossiblePreloadTime;
                next->FMinPosition = next->FStartZeitMinusPreload;
            }
            result = true;
        }
        // After its end the command stays loaded for its wanted preload time, but no longer than
        // until the next one starts to load. With an end at 10 s, a preload of 3 s and the next
        // load at 17 s, unloading falls at 13 s; with the next load at 11 s it falls at 11 s.
        FEndZeitPlusPreload = end + std::max<int64_t>(0, std::min(FPreloadTime, next->FStartZeitMinusPreload - end));
    } else {
        FEndZeitPlusPreload = end + FPreloadTime;
    }
    // The same sharing seen from the other side: first this command's preload is cut to the gap
    // after the previous one, then the previous command's unload time is drawn back to the start
    // of this preload. This order matters, as the second step uses the result of the first.
    if (prev) {
        LimitPossiblePreloadTime(start - (prev->FPossibleStartZeit + prev->FPossibleDauer) - 1);
        FStartZeitMinusPreload = start - FPossiblePreloadTime;
        const int64_t prevEnd =
            std::min(prev->FPossibleStartZeit + prev->FPossibleDauer + prev->FPreloadTime, FStartZeitMinusPreload);
        // The previous command is refreshed only when its unload time really changes, which avoids
        // needless redrawing on each recalculation.
        if (prevEnd != prev->FEndZeitPlusPreload) {
            prev->FEndZeitPlusPreload = prevEnd;
            prev->Refresh();
            result = true;
        }
    } else {
        FStartZeitMinusPreload = start - FPossiblePreloadTime;
        // Without a previous command the wanted preload is tried again, since an earlier neighbour
        // may have cut it. The load time is calculated once more afterwards because this call can
        // change the effective preload it depends on.
        if (FPossiblePreloadTime != FPreloadTime) LimitPossiblePreloadTime(FPreloadTime);
        FStartZeitMinusPreload = start - FPossiblePreloadTime;
    }
    // The latest possible load position, with the preload at its minimum. FMinPosition beside it
    // uses the effective preload instead.
    FMinPositionMaxPossible = start - MinPreloadTime;
    FMinPosition = start - FPossiblePreloadTime;
    FMaxPosition = end;
    if (FStreamingMediaDataObject) {
        TQMX_StreamingMediaDataObject& m = *FStreamingMediaDataObject;
        // The lock is part of the condition: if it is not obtained, the media object keeps its old
        // times in this pass. With it, the four times are compared first and written as a group,
        // so that a reader holding the lock never sees a mix of old and new ones.
        if (TQMX_StreamingMediaDataExclusiveLock lock(m);
            lock && (m.LoadPos() != FStartZeitMinusPreload || m.StartPos() != start || m.EndPos() != end ||
                     m.UnLoadPos() != FEndZeitPlusPreload)) {
            m.SetLoadPos(FStartZeitMinusPreload);
            m.SetStartPos(start);
            m.SetEndPos(end);
            m.SetUnLoadPos(FEndZeitPlusPreload);
            // Released before the device is updated, so that ForceUpdateToDevice does not run
            // while this method still holds the media object.
            lock.Unlock();
            ForceUpdateToDevice(false);
        }
    }
    // The duration may have shrunk since the fades were set. Each is cut to the duration first,
    // and if both together are still too long, the fade-in gives way. With a duration of 5 s, a
    // fade-in of 3 s and a fade-out of 4 s, the fade-in becomes 1 s.
    FAudio_FadeInTime = std::min(FAudio_FadeInTime, FPossibleDauer);
    FAudio_FadeOutTime = std::min(FAudio_FadeOutTime, FPossibleDauer);
    if (FAudio_FadeInTime > 0 && FAudio_FadeInTime + FAudio_FadeOutTime > FPossibleDauer)
        FAudio_FadeInTime = std::max<int64_t>(0, FPossibleDauer - FAudio_FadeOutTime);
    return result;
}

// --- files ----------------------------------------------------------------------------------------

bool TMirevoObjectLoadObjectCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    // The base class adds its names first, and its result is kept, so true means that either part
    // added something. Empty names are skipped, but a file used twice is also listed twice.
    bool added = TMirevoCustomLoadObjectCommand::UsedFileNamesToStringList(AStringList);
    try {
        const auto add = [&](const QString& Name) {
            if (Name.isEmpty()) return;
            AStringList << Name;
            added = true;
        };
        // The media and pictures only where a local head shows the object
        // (or every file when the project downloads them all).
        if (DownloadableFilesUsedInLocalMultiheadPreset()) {
            // Only a source of type 0 is listed by its name; the names of other source types do
            // not enter the file list.
            if (FStreamingMediaDataObject && FStreamingMediaDataObject->SourceType() == 0)
                add(FStreamingMediaDataObject->SourceName());
            for (const auto& l : FImageData) {
                add(l.ImageInfos.RGBFileName);
                add(l.ImageInfos.AlphaFileName);
            }
            for (const auto& m : FShaderMasks) {
                add(m.ImageInfos.RGBFileName);
                add(m.ImageInfos.AlphaFileName);
            }
            add(FZImageFile);
        }
        add(FThreeDeeModelFile);
        add(FSurfaceFont_TextSourceFileNameURL);
        // A bare effect name (the renderer's own default) is found in the
        // program's shader folder: it is no file of the project's.
        if (QFileInfo(FShaderFile).isAbsolute()) add(FShaderFile);
    } catch (const std::exception& e) {
        // An exception is logged and goes no further. Names added before it remain in the list,
        // and the result still tells whether there were any.
        loadObjectLog(*this, QStringLiteral("UsedFileNamesToStringList"), QString::fromUtf8(e.what()));
    }
    return added;
}

// --- keyed form ---------------------------------------------------------------------------------

void TMirevoObjectLoadObjectCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    // Writes the keyed form, in which each value has a name in section S. LoadData finds values by
    // name, so the order here is free, but a renamed key would leave existing files with the
    // default instead of their value. The short lambdas only save repeating the file and the
    // section.
    TMirevoCustomLoadObjectCommand::WriteData(F, S);
    const auto wb = [&](const QString& K, bool V) { F.WriteBoolean(S, K, V); };
    const auto wi = [&](const QString& K, int64_t V) { F.WriteInteger(S, K, V); };
    const auto wf = [&](const QString& K, double V) { F.WriteFloat(S, K, V); };
    const auto ws = [&](const QString& K, const QString& V) { F.WriteString(S, K, V); };
    wb(QStringLiteral("StreamVideo"), StreamVideo());
    wb(QStringLiteral("StreamAudio"), StreamAudio());
    wi(QStringLiteral("PreloadTime"), FPossiblePreloadTime);
    // The wanted preload beside the effective one (a neighbour may have cut it).
    wi(QStringLiteral("PreloadTime_Wanted"), FPreloadTime);
    // The media data is written only for a command that streams something. LoadData tests the same
    // two flags before it reads the data, which is why they are stored as keys of their own.
    if (StreamVideo() || StreamAudio()) FStreamingMediaDataObject->WriteData(F, S);
    wi(QStringLiteral("CommentColor"), FCommentColor);
    wi(QStringLiteral("ASCTime_MoveStartZeit"), FPossibleASCTime_MoveStartZeit);
    wi(QStringLiteral("ASCTime_MoveDauer"), FPossibleASCTime_MoveDauer);
    wi(QStringLiteral("Audio_FadeInTime"), FAudio_FadeInTime);
    wi(QStringLiteral("Audio_FadeOutTime"), FAudio_FadeOutTime);
    ws(QStringLiteral("ShaderFile"), FShaderFile);
    ws(QStringLiteral("ShaderTechniqueToUse"), FShaderTechniqueToUse);
    wi(QStringLiteral("ShaderRenderTarget_Format"), FShaderRendertargetData.Format);
    wi(QStringLiteral("ShaderRenderTarget_SizeType"), FShaderRendertargetData.SizeType);
    wi(QStringLiteral("ShaderRenderTarget_SizeX"), FShaderRendertargetData.SizeX);
    wi(QStringLiteral("ShaderRenderTarget_SizeY"), FShaderRendertargetData.SizeY);
    wf(QStringLiteral("ShaderRenderTarget_Scale"), FShaderRendertargetData.Scale);
    wb(QStringLiteral("ShaderLightShadowMap_Load2DMap"), FShaderLightShadowMap_Load2DMap);
    wb(QStringLiteral("ShaderLightShadowMap_LoadCubeMap"), FShaderLightShadowMap_LoadCubeMap);
    wi(QStringLiteral("ShaderLightShadowMap_Format"), FShaderLightShadowMap_Data.Format);
    wi(QStringLiteral("ShaderLightShadowMap_SizeType"), FShaderLightShadowMap_Data.SizeType);
    wi(QStringLiteral("ShaderLightShadowMap_Width"), FShaderLightShadowMap_Data.SizeX);
    wi(QStringLiteral("ShaderLightShadowMap_Height"), FShaderLightShadowMap_Data.SizeY);
    // The shadow map's scale has no key of its own otherwise.
    wf(QStringLiteral("ShaderLightShadowMap_Scale"), FShaderLightShadowMap_Data.Scale);
    // The count has to be stored because the reader creates that many masks before it looks for
    // their keys. Each mask has its own prefix, so the file name of mask 2 is found under
    // SM[2]_RGBFileName.
    wi(QStringLiteral("ShaderMaskCount"), ShaderMaskCount());
    for (int n = 0; n < ShaderMaskCount(); ++n) {
        const auto& m = FShaderMasks[size_t(n)];
        const QString p = QStringLiteral("SM[%1]_").arg(n);
        ws(p + "Description", m.Description);
        ws(p + "RGBFileName", m.ImageInfos.RGBFileName);
        ws(p + "AlphaFileName", m.ImageInfos.AlphaFileName);
        wi(p + "MaxWidth", m.ImageInfos.MaxWidth);
        wi(p + "MaxHeight", m.ImageInfos.MaxHeight);
        wb(p + "MirrorBordersRGB", m.ImageInfos.MirrorBordersRGB);
        wb(p + "MirrorBordersAlpha", m.ImageInfos.MirrorBordersAlpha);
        wb(p + "ModulateAlphaImageWithRGB", m.ImageInfos.ModulateAlphaImageWithRGB);
        wb(p + "ImageAlphaZeroIfNeighborPixelZero", m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        wi(p + "ImageAlphaCalcMethod", int(m.ImageInfos.ImageAlphaCalcMethod));
        wi(p + "Format", m.ImageInfos.Format);
        wi(p + "ImageTextureSizeX", m.ImageTextureSizeX);
        wi(p + "ImageTextureSizeY", m.ImageTextureSizeY);
        wi(p + "ImageTextureSize_Index", m.ImageTextureSize_Index);
        wi(p + "ImageMipmapCount", m.ImageMipmapCount);
        wi(p + "ImageAspectRatioType", m.ImageAspectRatioType);
        wf(p + "ImageAspectRatio", m.ImageAspectRatio);
        wb(p + "UseTextureCompression", m.UseTextureCompression);
        wb(p + "ImageDirect", m.ImageDirect);
        wb(p + "RenderTarget", m.RenderTarget);
        wb(p + "VideoPlayback", m.VideoPlayback);
        wb(p + "Cubemap", m.Cubemap);
    }
    // The values of level 0 use plain key names without a number, while levels 1 and 2 follow
    // further down under names that start with Mask.
    const auto& l0 = FImageData[0];
    wi(QStringLiteral("CurvilinearProjection"), FCurvilinearProjection);
    wi(QStringLiteral("ImageForm"), FImageForm);
    wi(QStringLiteral("NumSubQuadratsPerTextureX"), FNumSubQuadratsPerTextureX);
    wi(QStringLiteral("NumSubQuadratsPerTextureY"), FNumSubQuadratsPerTextureY);
    wb(QStringLiteral("ImageBordered"), l0.ImageBordered);
    wb(QStringLiteral("MirrorBordersRGB"), l0.ImageInfos.MirrorBordersRGB);
    wb(QStringLiteral("MirrorBordersAlpha"), l0.ImageInfos.MirrorBordersAlpha);
    wi(QStringLiteral("MaxImageWidth"), FMaxImageWidth);
    wi(QStringLiteral("MaxImageHeight"), FMaxImageHeight);
    ws(QStringLiteral("ImageFile"), l0.ImageInfos.RGBFileName);
    wi(QStringLiteral("ImageTextureSize_Index"), l0.ImageTextureSize_Index);
    wi(QStringLiteral("ImageMipmapCount"), l0.ImageMipmapCount);
    ws(QStringLiteral("ImageAlphaFile"), l0.ImageInfos.AlphaFileName);
    wb(QStringLiteral("ModulateAlphaImageWithRGB"), l0.ImageInfos.ModulateAlphaImageWithRGB);
    wb(QStringLiteral("ImageAlphaZeroIfNeighborPixelZero"), l0.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    wi(QStringLiteral("ImageAlphaCalcMethod"), int(l0.ImageInfos.ImageAlphaCalcMethod));
    wi(QStringLiteral("ImageAspectRatioType"), l0.ImageAspectRatioType);
    wf(QStringLiteral("ImageAspectRatio"), l0.ImageAspectRatio);
    wf(QStringLiteral("ImageWorldAspectRatio"), FImageWorldAspectRatio);
    wb(QStringLiteral("ImageTouchFromOutside"), FImageTouchFromOutside);
    wb(QStringLiteral("MaskRenderTargetHasImageTexSize1"), FMaskRenderTargetHasImageTexSize[1]);
    wb(QStringLiteral("MaskRenderTargetHasImageTexSize2"), FMaskRenderTargetHasImageTexSize[2]);
    // Level 1 has no suffix here and level 2 has _2, so their files stand under MaskImageFile and
    // MaskImageFile_2. The loop after this one numbers all three levels from _0 to _2. The two
    // schemes must not be merged, as LoadData looks for exactly these names.
    for (int i = 1; i <= 2; ++i) {
        const auto& l = FImageData[size_t(i)];
        const QString x = i == 1 ? QString() : QStringLiteral("_2");
        ws("MaskImageFile" + x, l.ImageInfos.RGBFileName);
        ws("MaskAlphaFile" + x, l.ImageInfos.AlphaFileName);
        wb("MaskAlphaModulateWithRGB" + x, l.ImageInfos.ModulateAlphaImageWithRGB);
        wb("MaskAlphaZeroIfNeighborPixelZero" + x, l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        wi("MaskSize" + x, l.ImageTextureSize_Index);
        wi("MaskMipmapCount" + x, l.ImageMipmapCount);
        wi("MaskAspectRatioType" + x, l.ImageAspectRatioType);
        wf("MaskAspectRatio" + x, l.ImageAspectRatio);
        wi("MaskAlphaCalcMethod" + x, int(l.ImageInfos.ImageAlphaCalcMethod));
    }
    for (int i = 0; i < 3; ++i) {
        const auto& l = FImageData[size_t(i)];
        const QString x = QStringLiteral("_%1").arg(i);
        ws("MaskDescription" + x, l.Description);
        wb("ImageDirect" + x, l.ImageDirect);
        wb("Rendertarget" + x, l.RenderTarget);
        wb("VideoPlayback" + x, l.VideoPlayback);
        wb("UseTextureCompression" + x, l.UseTextureCompression);
        wi("ImageTextureSizeX" + x, l.ImageTextureSizeX);
        wi("ImageTextureSizeY" + x, l.ImageTextureSizeY);
        wi("AntialiasingType" + x, l.RenderTarget_AntialiasingType);
        wi("RenderTarget_TextureFormat" + x, l.RenderTarget_TextureFormat);
        wi("RenderTarget_MotionBlurTextureFormat" + x, l.RenderTarget_MotionBlurTextureFormat);
        wi("RenderTarget_DepthBufferFormat" + x, l.RenderTarget_DepthBufferFormat);
        wb("RenderTarget_DefaultSize" + x, l.RenderTarget_DefaultSize);
        wb("RenderTarget_BackbufferSize" + x, l.RenderTarget_BackbufferSize);
        wi("TextureFromAnotherObject_Address" + x, l.TextureFromAnotherObject_Address);
        wi("TextureFromAnotherObject_TextureLevel" + x, l.TextureFromAnotherObject_TextureLevel);
    }
    ws(QStringLiteral("ZImageFile"), FZImageFile);
    wi(QStringLiteral("LayoutType"), FLayoutType);
    ws(QStringLiteral("ThreeDeeModelFile"), FThreeDeeModelFile);
    wi(QStringLiteral("ThreeDeeModelFile_Blend_Count"), ThreeDeeModelFile_Blend_Count());
    for (int n = 0; n < ThreeDeeModelFile_Blend_Count(); ++n)
        ws(QStringLiteral("ThreeDeeModelFile_Blend_%1").arg(n), FThreeDeeModelFile_Blend[size_t(n)]);
    wb(QStringLiteral("ThreeDeeModelAutoScale"), FThreeDeeModelAutoScale);
    wb(QStringLiteral("ThreeDeeModelLoadOwnTextures"), FThreeDeeModelLoadOwnTextures);
    for (int i = 0; i < 3; ++i) {
        wi(QStringLiteral("ThreeDeeModelTexCalcOp_%1").arg(i), FThreeDeeModelTexCalcOp[size_t(i)]);
        wb(QStringLiteral("ThreeDeeModelAutoCorrectTexCoords_%1").arg(i),
           FThreeDeeModelAutoCorrectTexCoords[size_t(i)]);
    }
    wb(QStringLiteral("Mesh_PostProcessing_Enable_Tangents_BiTangents"),
       FMesh_PostProcessing_Enable_Tangents_BiTangents);
    wi(QStringLiteral("Mesh_PostProcessing_Optimize"), FMesh_PostProcessing_Optimize);
    wi(QStringLiteral("Mesh_PostProcessing_Compute"), FMesh_PostProcessing_Compute);
    wf(QStringLiteral("Mesh_PostProcessing_NormalEdgeThreshold"), FMesh_PostProcessing_NormalEdgeThreshold);
    wf(QStringLiteral("Mesh_PostProcessing_SingularPointThreshold"), FMesh_PostProcessing_SingularPointThreshold);
    wf(QStringLiteral("Mesh_PostProcessing_PartialEdgeThreshold"), FMesh_PostProcessing_PartialEdgeThreshold);
    wf(QStringLiteral("Mesh_PostProcessing_LengthFactor"), FMesh_PostProcessing_LengthFactor);
    wf(QStringLiteral("Mesh_PostProcessing_AdjacencyEpsilon"), FMesh_PostProcessing_AdjacencyEpsilon);
    // Only the lowest four bits of the style are stored, and both loaders apply the same mask when
    // they read it.
    wi(QStringLiteral("SurfaceFontStyle"), FSurfaceFontStyle & 15u);
    wi(QStringLiteral("SurfaceFontHeight"), FSurfaceFontHeight);
    wi(QStringLiteral("SurfaceFontPitch"), FSurfaceFontPitch);
    ws(QStringLiteral("SurfaceFontName"), FSurfaceFontName);
    wi(QStringLiteral("SurfaceFontType"), FSurfaceFontType);
    wi(QStringLiteral("SurfaceFontScalingType"), FSurfaceFontScalingType);
    wi(QStringLiteral("SurfaceFontTextAlignment_X"), FSurfaceFontTextAlignment_X);
    wi(QStringLiteral("SurfaceFontTextAlignment_Y"), FSurfaceFontTextAlignment_Y);
    wf(QStringLiteral("SurfaceFont3DDepth"), FSurfaceFont3DDepth);
    wf(QStringLiteral("SurfaceFontDeviation"), FSurfaceFontDeviation);
    wb(QStringLiteral("SurfaceFontCharactersOnly"), FSurfaceFontCharactersOnly);
    // The text can have several lines, so its line breaks are encoded for the keyed form, and
    // LoadData decodes them again. The tag list is handled in the same way, while the binary form
    // writes both texts as they are.
    ws(QStringLiteral("SurfaceFont_Text"), EncodeLineBreaks(FSurfaceFont_Text));
    ws(QStringLiteral("SurfaceFont_TextSourceFileNameURL"), FSurfaceFont_TextSourceFileNameURL);
    wb(QStringLiteral("SurfaceFont_ParserEnabled"), FSurfaceFont_ParserEnabled);
    wb(QStringLiteral("SurfaceFont_XMLParserEnabled"), FSurfaceFont_XMLParserEnabled);
    ws(QStringLiteral("SurfaceFont_XMLTagList"), EncodeLineBreaks(FSurfaceFont_XMLTagList));
    wf(QStringLiteral("SurfaceFont_MaxLineWidth"), FSurfaceFont_MaxLineWidth);
    wf(QStringLiteral("SurfaceFont_LineSpacing"), FSurfaceFont_LineSpacing);
    wf(QStringLiteral("SurfaceFont_CharacterSpacing"), FSurfaceFont_CharacterSpacing);
    wf(QStringLiteral("SurfaceFont_BlankSpacing"), FSurfaceFont_BlankSpacing);
    wi(QStringLiteral("MultiheadVisibility"), FMultiheadVisibility);
    ws(QStringLiteral("LoadOnHeadsString"), LoadOnHeadsString());
    // The variable is written as a number of one byte, matching the mask of 0xFF that the loaders
    // apply.
    for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
        const auto& e = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i];
        wi(QStringLiteral("ShaderSetParameter_DestVarID%1").arg(i), uint8_t(e.DestVarID));
        wi(QStringLiteral("ShaderSetParameter_DestVarCalcType%1").arg(i), int(e.DestVarCalcType));
    }
    // Index 2 is written with its value (older writers always wrote "0").
    for (int i = 0; i < 3; ++i) wb(QStringLiteral("Stereo3DSwappedEyes_%1").arg(i), FStereo3DSwappedEyes[size_t(i)]);
}

// Reads the keyed form. For many values the default is the current one, so a missing key leaves
// them unchanged; file names, masks and some texture settings fall back to empty or fixed values
// instead. The file's version decides which old key names, units and number codes have to be
// converted.
void TMirevoObjectLoadObjectCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomLoadObjectCommand::LoadData(F, S);
    const double version = F.Version_Merker;
    const auto rb = [&](const QString& K, bool D) { return F.ReadBoolean(S, K, D); };
    const auto ri = [&](const QString& K, int64_t D) { return F.ReadInteger(S, K, D); };
    const auto rf = [&](const QString& K, double D) { return F.ReadFloat(S, K, D); };
    const auto rs = [&](const QString& K, const QString& D) { return F.ReadString(S, K, D); };
    // Both flags come first because the block that reads the media data further down depends on
    // them. Switching the video on here may also mark level 0 as its target; the VideoPlayback
    // keys read later have the last word on that.
    SetStreamVideo(rb(QStringLiteral("StreamVideo"), StreamVideo()));
    SetStreamAudio(rb(QStringLiteral("StreamAudio"), StreamAudio()));
    SetCommentColor(uint32_t(ri(QStringLiteral("CommentColor"), FCommentColor)));
    // Times stored in samples before 4.54 are taken at 48 kHz (the wave
    // mixer's rate) without a mixer.
    const auto fromSamples = [&](int64_t Samples) { return version > 4.53 ? Samples : Samples * 10000000 / 48000; };
    // Files before 4.2 use other key names for the two ASC times. Their values are always sample
    // counts, so each passes through the conversion: 96000 samples become 20000000, which is 2 s
    // in units of 100 ns. Fade times are not looked for in these files.
    if (version < 4.2) {
        SetPreloadTime(fromSamples(ri(QStringLiteral("PreloadTime"), FPossiblePreloadTime)));
        SetASCTime_MoveStartZeit(
            fromSamples(ri(QStringLiteral("CommandsInProgressTime_MoveStartZeit"), FPossibleASCTime_MoveStartZeit)));
        SetASCTime_MoveDauer(
            fromSamples(ri(QStringLiteral("CommandsInProgressTime_MoveDauer"), FPossibleASCTime_MoveDauer)));
    } else {
        // The value is converted before it becomes the default for PreloadTime_Wanted. A wanted
        // value found in the file is taken as it stands, without conversion.
        int64_t preload = fromSamples(ri(QStringLiteral("PreloadTime"), FPossiblePreloadTime));
        // The wanted preload, where a file holds it, wins over the effective one.
        preload = ri(QStringLiteral("PreloadTime_Wanted"), preload);
        // Makes the wanted and the effective preload equal for the moment. The recalculation at
        // the end cuts the effective one again where a neighbour requires it.
        SetPreloadTime(preload);
        SetASCTime_MoveStartZeit(
            fromSamples(ri(QStringLiteral("ASCTime_MoveStartZeit"), FPossibleASCTime_MoveStartZeit)));
        SetASCTime_MoveDauer(fromSamples(ri(QStringLiteral("ASCTime_MoveDauer"), FPossibleASCTime_MoveDauer)));
        // Fade times are read only from files newer than 4.53, the same border at which times
        // stopped being stored in samples, so they need no conversion.
        if (version > 4.53) {
            SetAudio_FadeInTime(ri(QStringLiteral("Audio_FadeInTime"), FAudio_FadeInTime));
            SetAudio_FadeOutTime(ri(QStringLiteral("Audio_FadeOutTime"), FAudio_FadeOutTime));
        }
    }
    SetLoadOnHeadsString(rs(QStringLiteral("LoadOnHeadsString"), QString()));
    if (StreamVideo() || StreamAudio()) {
        FStreamingMediaDataObject->LoadData(F, S, true);
        // Gives the media object first positions in whole milliseconds, taken from the command's
        // own times. Integer division drops any remainder; RecalcCalulatedPositions later compares
        // with the exact times and replaces them.
        FStreamingMediaDataObject->SetLoadPosMS(GetMinPosition() / cMS);
        FStreamingMediaDataObject->SetStartPosMS(StartZeit() / cMS);
        FStreamingMediaDataObject->SetEndPosMS(EndZeit() / cMS);
        FStreamingMediaDataObject->SetUnLoadPosMS((EndZeit() + FPossiblePreloadTime) / cMS);
    }
    SetShaderFile(rs(QStringLiteral("ShaderFile"), FShaderFile));
    FShaderTechniqueToUse = rs(QStringLiteral("ShaderTechniqueToUse"), FShaderTechniqueToUse);
    // Follows the reading of both shader values, so that an empty file name in the project also
    // replaces the technique that was stored with it.
    ShaderFileEmptyCheck();
    auto& rt = FShaderRendertargetData;
    rt.Format = int32_t(ri(QStringLiteral("ShaderRenderTarget_Format"), rt.Format));
    rt.SizeType = TQMX_RendertargettextureSizeType(ri(QStringLiteral("ShaderRenderTarget_SizeType"), rt.SizeType));
    rt.SizeX = int32_t(ri(QStringLiteral("ShaderRenderTarget_SizeX"), rt.SizeX));
    rt.SizeY = int32_t(ri(QStringLiteral("ShaderRenderTarget_SizeY"), rt.SizeY));
    rt.Scale = float(rf(QStringLiteral("ShaderRenderTarget_Scale"), rt.Scale));
    FShaderLightShadowMap_Load2DMap =
        rb(QStringLiteral("ShaderLightShadowMap_Load2DMap"), FShaderLightShadowMap_Load2DMap);
    FShaderLightShadowMap_LoadCubeMap =
        rb(QStringLiteral("ShaderLightShadowMap_LoadCubeMap"), FShaderLightShadowMap_LoadCubeMap);
    auto& sm = FShaderLightShadowMap_Data;
    sm.Format = int32_t(ri(QStringLiteral("ShaderLightShadowMap_Format"), sm.Format));
    sm.SizeType = TQMX_RendertargettextureSizeType(ri(QStringLiteral("ShaderLightShadowMap_SizeType"), sm.SizeType));
    sm.SizeX = int32_t(ri(QStringLiteral("ShaderLightShadowMap_Width"), sm.SizeX));
    sm.SizeY = int32_t(ri(QStringLiteral("ShaderLightShadowMap_Height"), sm.SizeY));
    sm.Scale = float(rf(QStringLiteral("ShaderLightShadowMap_Scale"), sm.Scale));
    // A file without this key gives 0, which removes all masks the command had and releases their
    // documents. The loop then runs to the real count after clamping, not to the number in the
    // file.
    SetShaderMaskCount(int(ri(QStringLiteral("ShaderMaskCount"), 0)));
    for (int n = 0; n < ShaderMaskCount(); ++n) {
        auto& m = FShaderMasks[size_t(n)];
        const QString p = QStringLiteral("SM[%1]_").arg(n);
        // Masks get fixed defaults instead of their current values, because a mask just created
        // has nothing worth keeping. A mask that existed before is reset in the same way wherever
        // its key is missing.
        m.Description = rs(p + "Description", QString());
        m.ImageInfos.RGBFileName = rs(p + "RGBFileName", QString());
        m.ImageInfos.AlphaFileName = rs(p + "AlphaFileName", QString());
        m.ImageInfos.MaxWidth = uint32_t(ri(p + "MaxWidth", 0));
        m.ImageInfos.MaxHeight = uint32_t(ri(p + "MaxHeight", 0));
        m.ImageInfos.MirrorBordersRGB = rb(p + "MirrorBordersRGB", false);
        m.ImageInfos.MirrorBordersAlpha = rb(p + "MirrorBordersAlpha", false);
        m.ImageInfos.ModulateAlphaImageWithRGB = rb(p + "ModulateAlphaImageWithRGB", false);
        m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = rb(p + "ImageAlphaZeroIfNeighborPixelZero", false);
        m.ImageInfos.ImageAlphaCalcMethod =
            TAlphaCalcMethod(std::clamp<int64_t>(ri(p + "ImageAlphaCalcMethod", 0), 0, 10));
        m.ImageInfos.Format = uint32_t(ri(p + "Format", 0));
        // There is no key for this setting; it is switched on for each mask that is loaded from
        // the keyed form.
        m.ImageInfos.StretchToExtends = true;
        m.ImageTextureSizeX = int32_t(ri(p + "ImageTextureSizeX", 1920));
        m.ImageTextureSizeY = int32_t(ri(p + "ImageTextureSizeY", 1080));
        m.ImageTextureSize_Index = int32_t(ri(p + "ImageTextureSize_Index", 0));
        m.ImageMipmapCount = int32_t(ri(p + "ImageMipmapCount", 0));
        m.ImageAspectRatioType = int32_t(ri(p + "ImageAspectRatioType", 0));
        m.ImageAspectRatio = float(rf(p + "ImageAspectRatio", 0.0));
        m.UseTextureCompression = rb(p + "UseTextureCompression", false);
        m.ImageDirect = rb(p + "ImageDirect", false);
        m.RenderTarget = rb(p + "RenderTarget", false);
        m.VideoPlayback = rb(p + "VideoPlayback", false);
        m.Cubemap = rb(p + "Cubemap", false);
    }
    auto& l0 = FImageData[0];
    FCurvilinearProjection = uint8_t(ri(QStringLiteral("CurvilinearProjection"), FCurvilinearProjection));
    SetImageForm(int32_t(ri(QStringLiteral("ImageForm"), FImageForm)));
    SetNumSubQuadratsPerTextureX(int32_t(ri(QStringLiteral("NumSubQuadratsPerTextureX"), FNumSubQuadratsPerTextureX)));
    SetNumSubQuadratsPerTextureY(int32_t(ri(QStringLiteral("NumSubQuadratsPerTextureY"), FNumSubQuadratsPerTextureY)));
    l0.ImageBordered = rb(QStringLiteral("ImageBordered"), l0.ImageBordered);
    l0.ImageInfos.MirrorBordersRGB = rb(QStringLiteral("MirrorBordersRGB"), l0.ImageInfos.MirrorBordersRGB);
    l0.ImageInfos.MirrorBordersAlpha = rb(QStringLiteral("MirrorBordersAlpha"), l0.ImageInfos.MirrorBordersAlpha);
    FMaxImageWidth = int32_t(ri(QStringLiteral("MaxImageWidth"), FMaxImageWidth));
    FMaxImageHeight = int32_t(ri(QStringLiteral("MaxImageHeight"), FMaxImageHeight));
    l0.ImageAspectRatioType = int32_t(ri(QStringLiteral("ImageAspectRatioType"), l0.ImageAspectRatioType));
    l0.ImageAspectRatio = float(rf(QStringLiteral("ImageAspectRatio"), l0.ImageAspectRatio));
    // Goes through the setter, so a number outside 0 to 10 in the file ends up as 10. The texture
    // size index below is brought into its range by its setter as well.
    SetImageAlphaCalcMethod(0, int32_t(ri(QStringLiteral("ImageAlphaCalcMethod"), GetImageAlphaCalcMethod(0))));
    l0.ImageInfos.ModulateAlphaImageWithRGB =
        rb(QStringLiteral("ModulateAlphaImageWithRGB"), l0.ImageInfos.ModulateAlphaImageWithRGB);
    l0.ImageInfos.ImageAlphaZeroIfNeighborPixelZero =
        rb(QStringLiteral("ImageAlphaZeroIfNeighborPixelZero"), l0.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
    SetImageTextureSize_Index(0, int32_t(ri(QStringLiteral("ImageTextureSize_Index"), l0.ImageTextureSize_Index)));
    l0.ImageMipmapCount = int32_t(ri(QStringLiteral("ImageMipmapCount"), l0.ImageMipmapCount));
    SetImageFile(0, rs(QStringLiteral("ImageFile"), QString()));
    SetImageAlphaFile(0, rs(QStringLiteral("ImageAlphaFile"), QString()));
    // A stored ratio of 0 or another value out of range is replaced by the project's ratio at this
    // point, so the result can depend on the settings of the machine that loads the file.
    SetImageWorldAspectRatio(float(rf(QStringLiteral("ImageWorldAspectRatio"), FImageWorldAspectRatio)));
    FImageTouchFromOutside = rb(QStringLiteral("ImageTouchFromOutside"), FImageTouchFromOutside);
    SetMaskRenderTargetHasImageTexSize(1, rb(QStringLiteral("MaskRenderTargetHasImageTexSize1"), false));
    SetMaskRenderTargetHasImageTexSize(2, rb(QStringLiteral("MaskRenderTargetHasImageTexSize2"), false));
    for (int i = 1; i <= 2; ++i) {
        auto& l = FImageData[size_t(i)];
        const QString x = i == 1 ? QString() : QStringLiteral("_2");
        l.ImageAspectRatioType = int32_t(ri("MaskAspectRatioType" + x, l.ImageAspectRatioType));
        l.ImageAspectRatio = float(rf("MaskAspectRatio" + x, l.ImageAspectRatio));
        // Files before 2.06 hold the edge length in pixels for level 1, where later ones hold the
        // index.
        int64_t size = ri("MaskSize" + x, l.ImageTextureSize_Index);
        if (i == 1 && version < 2.06) {
            // A pixel size in old files: its power of two.
            int index = 0;
            // Counts the halvings down to 1: 256 takes eight steps and gives index 8. A size that
            // is no power of two is rounded down, so 300 also gives 8. Sizes of 1 or less skip the
            // loop and give 0.
            while (size > 1) {
                size /= 2;
                ++index;
            }
            size = index;
        }
        l.ImageTextureSize_Index = int32_t(size);
        l.ImageMipmapCount = int32_t(ri("MaskMipmapCount" + x, l.ImageMipmapCount));
        SetImageAlphaCalcMethod(i, int32_t(ri("MaskAlphaCalcMethod" + x, GetImageAlphaCalcMethod(i))));
        l.ImageInfos.ModulateAlphaImageWithRGB =
            rb("MaskAlphaModulateWithRGB" + x, l.ImageInfos.ModulateAlphaImageWithRGB);
        l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero =
            rb("MaskAlphaZeroIfNeighborPixelZero" + x, l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        SetImageFile(i, rs("MaskImageFile" + x, QString()));
        SetImageAlphaFile(i, rs("MaskAlphaFile" + x, QString()));
    }
    for (int i = 0; i < 3; ++i) {
        auto& l = FImageData[size_t(i)];
        const QString x = QStringLiteral("_%1").arg(i);
        l.Description = rs("MaskDescription" + x, QString());
        l.ImageDirect = rb("ImageDirect" + x, false);
        l.RenderTarget = rb("Rendertarget" + x, false);
        // Comes after the file names have been set in the loops above. If the flag goes from off
        // to on here, the RGB name just read for this level is cleared.
        SetVideoPlayback(i, rb("VideoPlayback" + x, false));
        l.UseTextureCompression = rb("UseTextureCompression" + x, false);
        l.ImageTextureSizeX = int32_t(ri("ImageTextureSizeX" + x, l.ImageTextureSizeX));
        l.ImageTextureSizeY = int32_t(ri("ImageTextureSizeY" + x, l.ImageTextureSizeY));
        l.RenderTarget_AntialiasingType = int32_t(ri("AntialiasingType" + x, 0));
        l.RenderTarget_TextureFormat = int32_t(ri("RenderTarget_TextureFormat" + x, 0));
        l.RenderTarget_MotionBlurTextureFormat = int32_t(ri("RenderTarget_MotionBlurTextureFormat" + x, 0));
        l.RenderTarget_DepthBufferFormat = int32_t(ri("RenderTarget_DepthBufferFormat" + x, 0));
        l.RenderTarget_DefaultSize = rb("RenderTarget_DefaultSize" + x, false);
        l.RenderTarget_BackbufferSize = rb("RenderTarget_BackbufferSize" + x, false);
        l.TextureFromAnotherObject_Address = int32_t(ri("TextureFromAnotherObject_Address" + x, 0));
        l.TextureFromAnotherObject_TextureLevel = int32_t(ri("TextureFromAnotherObject_TextureLevel" + x, 0));
    }
    // A negative width in files up to 5.2 is reset, together with the height and the index, when a
    // usable maximum size exists. This has to come before the next step, which looks for sizes of
    // 0.
    if (version <= 5.2 && l0.ImageTextureSizeX < 0 && FMaxImageWidth > 1 && FMaxImageHeight > 1)
        l0.ImageTextureSize_Index = l0.ImageTextureSizeX = l0.ImageTextureSizeY = 0;
    // Up to 5.0 a render target with size 0 by 0 takes the maximum image size. Together with the
    // step above, a file of version 5.0 with a width of -1 and a maximum of 1024 by 768 first gets
    // 0 by 0 and then 1024 by 768.
    if (version <= 5.0 && l0.RenderTarget && l0.ImageTextureSizeX == 0 && l0.ImageTextureSizeY == 0 &&
        FMaxImageWidth > 1 && FMaxImageHeight > 1) {
        l0.ImageTextureSizeX = FMaxImageWidth;
        l0.ImageTextureSizeY = FMaxImageHeight;
    }
    const int64_t visibility = ri(QStringLiteral("MultiheadVisibility"), FMultiheadVisibility);
    // The numbers for visibility changed twice, so each range of versions needs its own table. The
    // value 6 means mvDirectBothEyes in files up to 4.5 but mvBothEyes in those up to 4.94. A
    // number outside the table leaves the present visibility unchanged, and newer files are taken
    // as they are.
    if (version <= 4.5) {
        static const int map[] = {mvBothEyes, mvLeftEye,        mvRightEye,       mvBothEyes,      mvBothEyes,
                                  mvBothEyes, mvDirectBothEyes, mvDirectBothEyes, mvDirectBothEyes};
        if (visibility >= 0 && visibility <= 8) FMultiheadVisibility = map[visibility];
    } else if (version <= 4.94) {
        static const int map[] = {mvBothEyes,       mvLeftEye,       mvRightEye,       mvBothEyes,
                                  mvBothEyes,       mvBothEyes,      mvBothEyes,       mvDirectBothEyes,
                                  mvDirectLeftEye,  mvDirectLeftEye, mvDirectBothEyes, mvDirectBothEyes,
                                  mvDirectBothEyes, mvDirectBothEyes};
        if (visibility >= 0 && visibility <= 13) FMultiheadVisibility = map[visibility];
    } else {
        FMultiheadVisibility = int32_t(visibility);
    }
    SetZImageFile(rs(QStringLiteral("ZImageFile"), QString()));
    FLayoutType = int32_t(ri(QStringLiteral("LayoutType"), 0));
    // The count comes first because it makes the entries that the setter in the loop fills. A
    // missing count gives 0 and so removes the blend models.
    SetThreeDeeModelFile_Blend_Count(int(ri(QStringLiteral("ThreeDeeModelFile_Blend_Count"), 0)));
    for (int n = 0; n < ThreeDeeModelFile_Blend_Count(); ++n)
        SetThreeDeeModelFile_Blend(n, rs(QStringLiteral("ThreeDeeModelFile_Blend_%1").arg(n), QString()));
    SetThreeDeeModelFile(rs(QStringLiteral("ThreeDeeModelFile"), QString()));
    FThreeDeeModelAutoScale = rb(QStringLiteral("ThreeDeeModelAutoScale"), FThreeDeeModelAutoScale);
    FThreeDeeModelLoadOwnTextures = rb(QStringLiteral("ThreeDeeModelLoadOwnTextures"), FThreeDeeModelLoadOwnTextures);
    for (int i = 0; i < 3; ++i) {
        FThreeDeeModelTexCalcOp[size_t(i)] =
            int32_t(ri(QStringLiteral("ThreeDeeModelTexCalcOp_%1").arg(i), FThreeDeeModelTexCalcOp[size_t(i)]));
        FThreeDeeModelAutoCorrectTexCoords[size_t(i)] =
            rb(QStringLiteral("ThreeDeeModelAutoCorrectTexCoords_%1").arg(i),
               FThreeDeeModelAutoCorrectTexCoords[size_t(i)]);
    }
    FMesh_PostProcessing_Enable_Tangents_BiTangents =
        rb(QStringLiteral("Mesh_PostProcessing_Enable_Tangents_BiTangents"),
           FMesh_PostProcessing_Enable_Tangents_BiTangents);
    FMesh_PostProcessing_Optimize =
        uint32_t(ri(QStringLiteral("Mesh_PostProcessing_Optimize"), FMesh_PostProcessing_Optimize));
    FMesh_PostProcessing_Compute =
        uint32_t(ri(QStringLiteral("Mesh_PostProcessing_Compute"), FMesh_PostProcessing_Compute));
    FMesh_PostProcessing_PartialEdgeThreshold = float(
        rf(QStringLiteral("Mesh_PostProcessing_PartialEdgeThreshold"), FMesh_PostProcessing_PartialEdgeThreshold));
    FMesh_PostProcessing_SingularPointThreshold = float(
        rf(QStringLiteral("Mesh_PostProcessing_SingularPointThreshold"), FMesh_PostProcessing_SingularPointThreshold));
    FMesh_PostProcessing_NormalEdgeThreshold =
        float(rf(QStringLiteral("Mesh_PostProcessing_NormalEdgeThreshold"), FMesh_PostProcessing_NormalEdgeThreshold));
    FMesh_PostProcessing_LengthFactor =
        float(rf(QStringLiteral("Mesh_PostProcessing_LengthFactor"), FMesh_PostProcessing_LengthFactor));
    FMesh_PostProcessing_AdjacencyEpsilon =
        float(rf(QStringLiteral("Mesh_PostProcessing_AdjacencyEpsilon"), FMesh_PostProcessing_AdjacencyEpsilon));
    FSurfaceFontStyle = uint32_t(ri(QStringLiteral("SurfaceFontStyle"), 0)) & 15u;
    FSurfaceFontHeight = int32_t(ri(QStringLiteral("SurfaceFontHeight"), FSurfaceFontHeight));
    FSurfaceFontPitch = int32_t(ri(QStringLiteral("SurfaceFontPitch"), FSurfaceFontPitch));
    FSurfaceFontName = rs(QStringLiteral("SurfaceFontName"), FSurfaceFontName);
    FSurfaceFontType = int32_t(ri(QStringLiteral("SurfaceFontType"), FSurfaceFontType));
    FSurfaceFontScalingType = int32_t(ri(QStringLiteral("SurfaceFontScalingType"), FSurfaceFontScalingType));
    FSurfaceFontTextAlignment_X =
        int32_t(ri(QStringLiteral("SurfaceFontTextAlignment_X"), FSurfaceFontTextAlignment_X));
    FSurfaceFontTextAlignment_Y =
        int32_t(ri(QStringLiteral("SurfaceFontTextAlignment_Y"), FSurfaceFontTextAlignment_Y));
    FSurfaceFont3DDepth = float(rf(QStringLiteral("SurfaceFont3DDepth"), FSurfaceFont3DDepth));
    FSurfaceFontDeviation = float(rf(QStringLiteral("SurfaceFontDeviation"), FSurfaceFontDeviation));
    FSurfaceFontCharactersOnly = rb(QStringLiteral("SurfaceFontCharactersOnly"), FSurfaceFontCharactersOnly);
    FSurfaceFont_Text = DecodeLineBreaks(rs(QStringLiteral("SurfaceFont_Text"), QString()));
    FSurfaceFont_TextSourceFileNameURL =
        rs(QStringLiteral("SurfaceFont_TextSourceFileNameURL"), FSurfaceFont_TextSourceFileNameURL);
    FSurfaceFont_ParserEnabled = rb(QStringLiteral("SurfaceFont_ParserEnabled"), FSurfaceFont_ParserEnabled);
    FSurfaceFont_XMLParserEnabled = rb(QStringLiteral("SurfaceFont_XMLParserEnabled"), FSurfaceFont_XMLParserEnabled);
    FSurfaceFont_XMLTagList = DecodeLineBreaks(rs(QStringLiteral("SurfaceFont_XMLTagList"), FSurfaceFont_XMLTagList));
    // The four spacing values have fixed defaults: no limit value for the width, and 1.0 for the
    // three spacings. A missing key therefore resets them, unlike the other font numbers above,
    // which keep what they had.
    FSurfaceFont_MaxLineWidth = float(rf(QStringLiteral("SurfaceFont_MaxLineWidth"), 0.0));
    FSurfaceFont_LineSpacing = float(rf(QStringLiteral("SurfaceFont_LineSpacing"), 1.0));
    FSurfaceFont_CharacterSpacing = float(rf(QStringLiteral("SurfaceFont_CharacterSpacing"), 1.0));
    FSurfaceFont_BlankSpacing = float(rf(QStringLiteral("SurfaceFont_BlankSpacing"), 1.0));
    // Without a key a track returns to the variable of its own number in calculation type 0,
    // whatever was assigned before.
    for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
        auto& e = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i];
        e.DestVarID = TQMX_ShaderVarID(uint8_t(ri(QStringLiteral("ShaderSetParameter_DestVarID%1").arg(i), i) & 0xFF));
        e.DestVarCalcType =
            TQMX_ShaderVarCalcType(ri(QStringLiteral("ShaderSetParameter_DestVarCalcType%1").arg(i), 0));
    }
    for (int i = 0; i < 3; ++i)
        SetStereo3DSwappedEyes(i, rb(QStringLiteral("Stereo3DSwappedEyes_%1").arg(i), FStereo3DSwappedEyes[size_t(i)]));
    // Done once the fields are filled: the positions are marked for recalculation, and the file
    // names are resolved before Reload uses them. A reload placed earlier would work with names
    // and sizes from before.
    NeedsRecalcCalulatedPositions();
    ResolveFileNamesOnLinkedClient();
    Reload(false, false, true);
    // Files up to 4.4 keep the visibility under another key. If it exists, its number replaces the
    // one converted above without a table; if not, the converted value is the default and stays.
    if (version <= 4.4) {
        const int64_t stereo = ri(QStringLiteral("StereoVisibility"), FMultiheadVisibility);
        FMultiheadVisibility = int32_t(stereo);
        // Large images of these files were cut into 64-pixel tiles: they get
        // 256-pixel ones at about the grid density they had.
        // The image's size from the file information (a project being read
        // binds its documents only once command updates resume).
        auto& l0 = FImageData[0];
        int32_t width = 0;
        int32_t height = 0;
        // Index 6 stands for 64 pixels and 8 for 256. The cheap tests on the maximum size come
        // first, and CalcImageSize is asked only when they pass. Its answer decides, so a small
        // picture keeps its tiles even if its maximum size is large.
        if (l0.ImageTextureSize_Index == 6 && (FMaxImageWidth >= 254 || FMaxImageHeight >= 254) &&
            CalcImageSize(width, height) && (width >= 254 || height >= 254)) {
            // The number of vertexes has to be taken before the index changes, since it records
            // the grid density that AdjustNumVertexes is to restore with the larger tiles. The
            // second Reload happens only when that adjustment reports a change.
            const int64_t vertexes = CalcNumVertexes();
            SetImageTextureSize_Index(0, 8);
            if (vertexes > 0 && AdjustNumVertexes(vertexes)) Reload(false, false, true);
        }
    }
}

// --- binary form ----------------------------------------------------------------------------------

void TMirevoObjectLoadObjectCommand::BinaryWriteData(TQMXFileStream& D) {
    // In the binary form a value is known only by its place. Each call here needs its partner in
    // BinaryReadData at the same position and of the same type; a field added, dropped or moved on
    // one side shifts everything read after it.
    TMirevoCustomLoadObjectCommand::BinaryWriteData(D);
    D.WriteInt64(FPreloadTime);
    D.WriteInt64(FPossiblePreloadTime);
    D.WriteInteger(int32_t(FCommentColor));
    D.WriteInt64(FPossibleASCTime_MoveStartZeit);
    D.WriteInt64(FPossibleASCTime_MoveDauer);
    D.WriteInt64(FAudio_FadeInTime);
    D.WriteInt64(FAudio_FadeOutTime);
    D.WriteString(FShaderFile);
    D.WriteString(FShaderTechniqueToUse);
    writeRenderTargetBlock(D, FShaderRendertargetData);
    D.WriteBoolean(FShaderLightShadowMap_Load2DMap);
    D.WriteBoolean(FShaderLightShadowMap_LoadCubeMap);
    writeRenderTargetBlock(D, FShaderLightShadowMap_Data);
    // The reader needs the count before the entries, as they follow one another without a
    // separator. Video playback stands before the render target flag here, the other way round
    // than in the keyed form.
    D.WriteInteger(ShaderMaskCount());
    for (const auto& m : FShaderMasks) {
        D.WriteString(m.Description);
        D.WriteString(m.ImageInfos.RGBFileName);
        D.WriteString(m.ImageInfos.AlphaFileName);
        D.WriteInteger(int32_t(m.ImageInfos.MaxWidth));
        D.WriteInteger(int32_t(m.ImageInfos.MaxHeight));
        D.WriteBoolean(m.ImageInfos.MirrorBordersRGB);
        D.WriteBoolean(m.ImageInfos.MirrorBordersAlpha);
        D.WriteBoolean(m.ImageInfos.ModulateAlphaImageWithRGB);
        D.WriteBoolean(m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        D.WriteInteger(int32_t(m.ImageInfos.ImageAlphaCalcMethod));
        D.WriteInteger(int32_t(m.ImageInfos.Format));
        D.WriteInteger(m.ImageTextureSizeX);
        D.WriteInteger(m.ImageTextureSizeY);
        D.WriteInteger(m.ImageTextureSize_Index);
        D.WriteInteger(m.ImageMipmapCount);
        D.WriteInteger(m.ImageAspectRatioType);
        D.WriteFloat(m.ImageAspectRatio);
        D.WriteBoolean(m.UseTextureCompression);
        D.WriteBoolean(m.ImageDirect);
        D.WriteBoolean(m.VideoPlayback);
        D.WriteBoolean(m.RenderTarget);
        D.WriteBoolean(m.Cubemap);
    }
    D.WriteByte(uint8_t(FCurvilinearProjection));
    D.WriteInteger(FImageForm);
    D.WriteInteger(FNumSubQuadratsPerTextureX);
    D.WriteInteger(FNumSubQuadratsPerTextureY);
    D.WriteBoolean(FImageData[0].ImageBordered);
    D.WriteBoolean(FImageData[0].ImageInfos.MirrorBordersRGB);
    D.WriteBoolean(FImageData[0].ImageInfos.MirrorBordersAlpha);
    D.WriteInteger(FMaxImageWidth);
    D.WriteInteger(FMaxImageHeight);
    D.WriteFloat(FImageWorldAspectRatio);
    // All fields of one level are written together before the next level starts, and the reader
    // uses the same nesting. The values that exist for level 0 alone went out just before the
    // loop.
    for (const auto& l : FImageData) {
        D.WriteInteger(l.ImageAspectRatioType);
        D.WriteFloat(l.ImageAspectRatio);
        D.WriteInteger(int32_t(l.ImageInfos.ImageAlphaCalcMethod));
        D.WriteBoolean(l.ImageInfos.ModulateAlphaImageWithRGB);
        D.WriteBoolean(l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        D.WriteInteger(l.ImageTextureSize_Index);
        D.WriteInteger(l.ImageTextureSizeX);
        D.WriteInteger(l.ImageTextureSizeY);
        D.WriteInteger(l.ImageMipmapCount);
        D.WriteString(l.Description);
        D.WriteString(l.ImageInfos.RGBFileName);
        D.WriteString(l.ImageInfos.AlphaFileName);
        D.WriteBoolean(l.ImageDirect);
        D.WriteBoolean(l.RenderTarget);
        D.WriteBoolean(l.VideoPlayback);
        D.WriteBoolean(l.UseTextureCompression);
        D.WriteInteger(l.RenderTarget_AntialiasingType);
        D.WriteInteger(l.RenderTarget_TextureFormat);
        D.WriteInteger(l.RenderTarget_MotionBlurTextureFormat);
        D.WriteInteger(l.RenderTarget_DepthBufferFormat);
        D.WriteBoolean(l.RenderTarget_DefaultSize);
        D.WriteBoolean(l.RenderTarget_BackbufferSize);
        D.WriteInteger(l.TextureFromAnotherObject_Address);
        D.WriteInteger(l.TextureFromAnotherObject_TextureLevel);
    }
    D.WriteBoolean(FImageTouchFromOutside);
    D.WriteBoolean(FMaskRenderTargetHasImageTexSize[1]);
    D.WriteBoolean(FMaskRenderTargetHasImageTexSize[2]);
    D.WriteInteger(FMultiheadVisibility);
    D.WriteString(LoadOnHeadsString());
    D.WriteString(FZImageFile);
    D.WriteInteger(FLayoutType);
    // As with the masks, the number of names goes first, and the main model file follows after the
    // blend names.
    D.WriteInteger(ThreeDeeModelFile_Blend_Count());
    for (const QString& b : FThreeDeeModelFile_Blend) D.WriteString(b);
    D.WriteString(FThreeDeeModelFile);
    D.WriteBoolean(FThreeDeeModelAutoScale);
    D.WriteBoolean(FThreeDeeModelLoadOwnTextures);
    for (int i = 0; i < 3; ++i) {
        D.WriteInteger(FThreeDeeModelTexCalcOp[size_t(i)]);
        D.WriteBoolean(FThreeDeeModelAutoCorrectTexCoords[size_t(i)]);
    }
    D.WriteBoolean(FMesh_PostProcessing_Enable_Tangents_BiTangents);
    D.WriteInteger(int32_t(FMesh_PostProcessing_Optimize));
    D.WriteInteger(int32_t(FMesh_PostProcessing_Compute));
    D.WriteFloat(FMesh_PostProcessing_PartialEdgeThreshold);
    D.WriteFloat(FMesh_PostProcessing_SingularPointThreshold);
    D.WriteFloat(FMesh_PostProcessing_NormalEdgeThreshold);
    D.WriteFloat(FMesh_PostProcessing_LengthFactor);
    D.WriteFloat(FMesh_PostProcessing_AdjacencyEpsilon);
    D.WriteInteger(int32_t(FSurfaceFontStyle & 15u));
    D.WriteInteger(FSurfaceFontHeight);
    D.WriteInteger(FSurfaceFontPitch);
    D.WriteString(FSurfaceFontName);
    D.WriteInteger(FSurfaceFontType);
    D.WriteInteger(FSurfaceFontScalingType);
    D.WriteInteger(FSurfaceFontTextAlignment_X);
    D.WriteInteger(FSurfaceFontTextAlignment_Y);
    D.WriteFloat(FSurfaceFont3DDepth);
    D.WriteFloat(FSurfaceFontDeviation);
    D.WriteBoolean(FSurfaceFontCharactersOnly);
    // The text and, below, the tag list are written without the encoding of line breaks that the
    // keyed form needs.
    D.WriteString(FSurfaceFont_Text);
    D.WriteString(FSurfaceFont_TextSourceFileNameURL);
    D.WriteBoolean(FSurfaceFont_ParserEnabled);
    D.WriteBoolean(FSurfaceFont_XMLParserEnabled);
    D.WriteString(FSurfaceFont_XMLTagList);
    D.WriteFloat(FSurfaceFont_MaxLineWidth);
    D.WriteFloat(FSurfaceFont_LineSpacing);
    D.WriteFloat(FSurfaceFont_CharacterSpacing);
    D.WriteFloat(FSurfaceFont_BlankSpacing);
    for (bool eye : FStereo3DSwappedEyes) D.WriteBoolean(eye);
    for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
        D.WriteInteger(uint8_t(ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarID));
        D.WriteInteger(int32_t(ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarCalcType));
    }
    // The media object writes its part whether or not the command streams, so the stream has the
    // same layout in both cases. The two flags follow after it, because the reader can apply them
    // only when the source indexes are known.
    FStreamingMediaDataObject->BinaryWriteData(D);
    D.WriteBoolean(StreamVideo());
    D.WriteBoolean(StreamAudio());
}

void TMirevoObjectLoadObjectCommand::BinaryReadData(TQMXFileStream& D) {
    // Kept because reading the base part can give the command another address. The end of this
    // method compares the two.
    const int oldAddress = Address();
    TMirevoCustomLoadObjectCommand::BinaryReadData(D);
    // Both preload times are set directly. SetPreloadTime would make them equal and lose the
    // difference between the wanted time and the one cut by a neighbour, which the binary form
    // transmits.
    FPreloadTime = D.ReadInt64();
    FPossiblePreloadTime = D.ReadInt64();
    SetCommentColor(uint32_t(D.ReadInteger()));
    SetASCTime_MoveStartZeit(D.ReadInt64());
    SetASCTime_MoveDauer(D.ReadInt64());
    const int64_t fadeIn = D.ReadInt64();
    const int64_t fadeOut = D.ReadInt64();
    SetAudio_FadeInTime(fadeIn);
    SetAudio_FadeOutTime(fadeOut);
    SetShaderFile(D.ReadString());
    FShaderTechniqueToUse = D.ReadString();
    readRenderTargetBlock(D, FShaderRendertargetData);
    FShaderLightShadowMap_Load2DMap = D.ReadBoolean();
    FShaderLightShadowMap_LoadCubeMap = D.ReadBoolean();
    readRenderTargetBlock(D, FShaderLightShadowMap_Data);
    // The number from the stream is kept apart from the clamped count. The loop must read as many
    // masks as were written, or all later values would be taken from the wrong place.
    const int masks = D.ReadInteger();
    SetShaderMaskCount(masks);
    for (int n = 0; n < masks; ++n) {
        // Takes the data of masks beyond MaxShaderMasks. They are read and then discarded, which
        // keeps the stream at the right position.
        TMirevoObjectLoadObject_ShaderMask_ImageData read;
        auto& m = n < ShaderMaskCount() ? FShaderMasks[size_t(n)] : read;
        m.Description = D.ReadString();
        m.ImageInfos.RGBFileName = D.ReadString();
        m.ImageInfos.AlphaFileName = D.ReadString();
        m.ImageInfos.MaxWidth = uint32_t(D.ReadInteger());
        m.ImageInfos.MaxHeight = uint32_t(D.ReadInteger());
        m.ImageInfos.MirrorBordersRGB = D.ReadBoolean();
        m.ImageInfos.MirrorBordersAlpha = D.ReadBoolean();
        m.ImageInfos.ModulateAlphaImageWithRGB = D.ReadBoolean();
        m.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = D.ReadBoolean();
        // Clamps here, so a negative number becomes 0, while the levels below use the setter that
        // turns it into 10.
        m.ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(std::clamp(D.ReadInteger(), 0, 10));
        m.ImageInfos.Format = uint32_t(D.ReadInteger());
        m.ImageTextureSizeX = D.ReadInteger();
        m.ImageTextureSizeY = D.ReadInteger();
        m.ImageTextureSize_Index = D.ReadInteger();
        m.ImageMipmapCount = D.ReadInteger();
        m.ImageAspectRatioType = D.ReadInteger();
        m.ImageAspectRatio = float(D.ReadFloat());
        m.UseTextureCompression = D.ReadBoolean();
        m.ImageDirect = D.ReadBoolean();
        m.VideoPlayback = D.ReadBoolean();
        m.RenderTarget = D.ReadBoolean();
        m.Cubemap = D.ReadBoolean();
    }
    FCurvilinearProjection = D.ReadByte();
    SetImageForm(D.ReadInteger());
    SetNumSubQuadratsPerTextureX(D.ReadInteger());
    SetNumSubQuadratsPerTextureY(D.ReadInteger());
    FImageData[0].ImageBordered = D.ReadBoolean();
    FImageData[0].ImageInfos.MirrorBordersRGB = D.ReadBoolean();
    FImageData[0].ImageInfos.MirrorBordersAlpha = D.ReadBoolean();
    FMaxImageWidth = D.ReadInteger();
    FMaxImageHeight = D.ReadInteger();
    SetImageWorldAspectRatio(float(D.ReadFloat()));
    for (int i = 0; i < 3; ++i) {
        auto& l = FImageData[size_t(i)];
        l.ImageAspectRatioType = D.ReadInteger();
        l.ImageAspectRatio = float(D.ReadFloat());
        SetImageAlphaCalcMethod(i, D.ReadInteger());
        l.ImageInfos.ModulateAlphaImageWithRGB = D.ReadBoolean();
        l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = D.ReadBoolean();
        SetImageTextureSize_Index(i, D.ReadInteger());
        l.ImageTextureSizeX = D.ReadInteger();
        l.ImageTextureSizeY = D.ReadInteger();
        l.ImageMipmapCount = D.ReadInteger();
        SetTex_Description(i, D.ReadString());
        // The names are set before the video flag is read, in step with the stream and with the
        // rule in SetVideoPlayback: a level that switches to video at that point loses its RGB
        // name.
        SetImageFile(i, D.ReadString());
        SetImageAlphaFile(i, D.ReadString());
        l.ImageDirect = D.ReadBoolean();
        l.RenderTarget = D.ReadBoolean();
        SetVideoPlayback(i, D.ReadBoolean());
        l.UseTextureCompression = D.ReadBoolean();
        l.RenderTarget_AntialiasingType = D.ReadInteger();
        l.RenderTarget_TextureFormat = D.ReadInteger();
        l.RenderTarget_MotionBlurTextureFormat = D.ReadInteger();
        l.RenderTarget_DepthBufferFormat = D.ReadInteger();
        l.RenderTarget_DefaultSize = D.ReadBoolean();
        l.RenderTarget_BackbufferSize = D.ReadBoolean();
        l.TextureFromAnotherObject_Address = D.ReadInteger();
        l.TextureFromAnotherObject_TextureLevel = D.ReadInteger();
    }
    FImageTouchFromOutside = D.ReadBoolean();
    SetMaskRenderTargetHasImageTexSize(1, D.ReadBoolean());
    SetMaskRenderTargetHasImageTexSize(2, D.ReadBoolean());
    FMultiheadVisibility = D.ReadInteger();
    SetLoadOnHeadsString(D.ReadString());
    SetZImageFile(D.ReadString());
    FLayoutType = D.ReadInteger();
    const int blends = D.ReadInteger();
    SetThreeDeeModelFile_Blend_Count(blends);
    // Runs over the number written, not the number kept. Each name is taken from the stream, and
    // the setter ignores those past the limit of three.
    for (int n = 0; n < blends; ++n) {
        const QString name = D.ReadString();
        SetThreeDeeModelFile_Blend(n, name);
    }
    SetThreeDeeModelFile(D.ReadString());
    FThreeDeeModelAutoScale = D.ReadBoolean();
    FThreeDeeModelLoadOwnTextures = D.ReadBoolean();
    for (int i = 0; i < 3; ++i) {
        FThreeDeeModelTexCalcOp[size_t(i)] = D.ReadInteger();
        FThreeDeeModelAutoCorrectTexCoords[size_t(i)] = D.ReadBoolean();
    }
    FMesh_PostProcessing_Enable_Tangents_BiTangents = D.ReadBoolean();
    FMesh_PostProcessing_Optimize = uint32_t(D.ReadInteger());
    FMesh_PostProcessing_Compute = uint32_t(D.ReadInteger());
    FMesh_PostProcessing_PartialEdgeThreshold = float(D.ReadFloat());
    FMesh_PostProcessing_SingularPointThreshold = float(D.ReadFloat());
    FMesh_PostProcessing_NormalEdgeThreshold = float(D.ReadFloat());
    FMesh_PostProcessing_LengthFactor = float(D.ReadFloat());
    FMesh_PostProcessing_AdjacencyEpsilon = float(D.ReadFloat());
    FSurfaceFontStyle = uint32_t(D.ReadInteger()) & 15u;
    FSurfaceFontHeight = D.ReadInteger();
    FSurfaceFontPitch = D.ReadInteger();
    FSurfaceFontName = D.ReadString();
    FSurfaceFontType = D.ReadInteger();
    FSurfaceFontScalingType = D.ReadInteger();
    FSurfaceFontTextAlignment_X = D.ReadInteger();
    FSurfaceFontTextAlignment_Y = D.ReadInteger();
    FSurfaceFont3DDepth = float(D.ReadFloat());
    FSurfaceFontDeviation = float(D.ReadFloat());
    FSurfaceFontCharactersOnly = D.ReadBoolean();
    FSurfaceFont_Text = D.ReadString();
    FSurfaceFont_TextSourceFileNameURL = D.ReadString();
    FSurfaceFont_ParserEnabled = D.ReadBoolean();
    FSurfaceFont_XMLParserEnabled = D.ReadBoolean();
    FSurfaceFont_XMLTagList = D.ReadString();
    FSurfaceFont_MaxLineWidth = float(D.ReadFloat());
    FSurfaceFont_LineSpacing = float(D.ReadFloat());
    FSurfaceFont_CharacterSpacing = float(D.ReadFloat());
    FSurfaceFont_BlankSpacing = float(D.ReadFloat());
    for (int i = 0; i < 3; ++i) SetStereo3DSwappedEyes(i, D.ReadBoolean());
    for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
        auto& e = ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i];
        e.DestVarID = TQMX_ShaderVarID(uint8_t(D.ReadInteger() & 0xFF));
        e.DestVarCalcType = TQMX_ShaderVarCalcType(D.ReadInteger());
    }
    // The media object must be read before the flags are applied. SetStreamVideo and
    // SetStreamAudio choose source 0 only when no source is selected, so an index of 2 that was
    // just loaded stays 2, whereas applying the flags earlier would have them act on the old
    // indexes. The levels and masks are complete by now too, so level 0 is not marked for video
    // needlessly.
    FStreamingMediaDataObject->BinaryReadData(D, true);
    const bool video = D.ReadBoolean();
    const bool audio = D.ReadBoolean();
    SetStreamVideo(video);
    SetStreamAudio(audio);
    ShaderFileEmptyCheck();
    NeedsRecalcCalulatedPositions();
    ResolveFileNamesOnLinkedClient();
    Reload(false, false, false);
    // After a change of address the device is updated with the old address passed along. This
    // comes last, when the command already holds its new data.
    if (Address() != oldAddress) ForceUpdateToDevice(true, oldAddress);
}

// Copies the settings of another command into this one, mostly through the setters, so that limits
// and notices apply as they do for an edit.
void TMirevoObjectLoadObjectCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    // The base part is copied for any kind of command. What follows needs a load-object command as
    // its source; another type, null or this command itself ends the method after the base part.
    TMirevoCustomLoadObjectCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    auto* o = dynamic_cast<TMirevoObjectLoadObjectCommand*>(ACommand);
    if (!o || o == this) return;
    // The media object's content is copied and the object itself stays, so each command keeps its
    // own one with its own owner.
    FStreamingMediaDataObject->CopyDataFrom(o->FStreamingMediaDataObject.get(), true, true, true);
    FPreloadTime = o->FPreloadTime;
    SetPreloadTime(o->FPossiblePreloadTime);
    SetCommentColor(o->FCommentColor);
    SetASCTime_MoveStartZeit(o->FPossibleASCTime_MoveStartZeit);
    SetASCTime_MoveDauer(o->FPossibleASCTime_MoveDauer);
    SetAudio_FadeInTime(o->FAudio_FadeInTime);
    SetAudio_FadeOutTime(o->FAudio_FadeOutTime);
    SetShaderFile(o->FShaderFile);
    FShaderTechniqueToUse = o->FShaderTechniqueToUse;
    FCurvilinearProjection = o->FCurvilinearProjection;
    SetImageForm(o->FImageForm);
    SetNumSubQuadratsPerTextureX(o->FNumSubQuadratsPerTextureX);
    SetNumSubQuadratsPerTextureY(o->FNumSubQuadratsPerTextureY);
    FImageData[0].ImageBordered = o->FImageData[0].ImageBordered;
    FImageData[0].ImageInfos.MirrorBordersRGB = o->FImageData[0].ImageInfos.MirrorBordersRGB;
    FImageData[0].ImageInfos.MirrorBordersAlpha = o->FImageData[0].ImageInfos.MirrorBordersAlpha;
    FMaxImageWidth = o->FMaxImageWidth;
    FMaxImageHeight = o->FMaxImageHeight;
    for (int i = 0; i < 3; ++i) {
        auto& l = FImageData[size_t(i)];
        const auto& r = o->FImageData[size_t(i)];
        l.ImageAspectRatioType = r.ImageAspectRatioType;
        l.ImageAspectRatio = r.ImageAspectRatio;
        l.ImageInfos.ImageAlphaCalcMethod = r.ImageInfos.ImageAlphaCalcMethod;
        l.ImageInfos.ModulateAlphaImageWithRGB = r.ImageInfos.ModulateAlphaImageWithRGB;
        l.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = r.ImageInfos.ImageAlphaZeroIfNeighborPixelZero;
        SetImageTextureSize_Index(i, r.ImageTextureSize_Index);
        l.ImageTextureSizeX = r.ImageTextureSizeX;
        l.ImageTextureSizeY = r.ImageTextureSizeY;
        l.ImageMipmapCount = r.ImageMipmapCount;
        // File names come before the video flag in this loop, as in the loaders. Only names are
        // copied and not the bound documents, which this command obtains for itself.
        SetImageFile(i, r.ImageInfos.RGBFileName);
        SetImageAlphaFile(i, r.ImageInfos.AlphaFileName);
        l.ImageDirect = r.ImageDirect;
        l.RenderTarget = r.RenderTarget;
        SetVideoPlayback(i, r.VideoPlayback);
        l.RenderTarget_TextureFormat = r.RenderTarget_TextureFormat;
        l.RenderTarget_MotionBlurTextureFormat = r.RenderTarget_MotionBlurTextureFormat;
        l.RenderTarget_DepthBufferFormat = r.RenderTarget_DepthBufferFormat;
        l.RenderTarget_BackbufferSize = r.RenderTarget_BackbufferSize;
        l.RenderTarget_DefaultSize = r.RenderTarget_DefaultSize;
        l.TextureFromAnotherObject_Address = r.TextureFromAnotherObject_Address;
        l.TextureFromAnotherObject_TextureLevel = r.TextureFromAnotherObject_TextureLevel;
    }
    FMaskRenderTargetHasImageTexSize = o->FMaskRenderTargetHasImageTexSize;
    // The list gets the length of the source first, which releases the documents of surplus masks,
    // so that the loop can copy entry by entry with matching indexes.
    SetShaderMaskCount(o->ShaderMaskCount());
    for (int n = 0; n < ShaderMaskCount(); ++n) {
        // The assignment of the whole entry would also copy the document pointer. This command
        // holds no reference on the other's document and would lose track of its own, so its own
        // pointer is put aside and restored after the copy.
        TImageDatei* keep = FShaderMasks[size_t(n)].Image;
        FShaderMasks[size_t(n)] = o->FShaderMasks[size_t(n)];
        FShaderMasks[size_t(n)].Image = keep;
    }
    FMultiheadVisibility = o->FMultiheadVisibility;
    SetZImageFile(o->FZImageFile);
    FLayoutType = o->FLayoutType;
    SetThreeDeeModelFile(o->FThreeDeeModelFile);
    FThreeDeeModelAutoScale = o->FThreeDeeModelAutoScale;
    FThreeDeeModelLoadOwnTextures = o->FThreeDeeModelLoadOwnTextures;
    FThreeDeeModelTexCalcOp = o->FThreeDeeModelTexCalcOp;
    FThreeDeeModelAutoCorrectTexCoords = o->FThreeDeeModelAutoCorrectTexCoords;
    FMesh_PostProcessing_Enable_Tangents_BiTangents = o->FMesh_PostProcessing_Enable_Tangents_BiTangents;
    FMesh_PostProcessing_Optimize = o->FMesh_PostProcessing_Optimize;
    FMesh_PostProcessing_Compute = o->FMesh_PostProcessing_Compute;
    FMesh_PostProcessing_PartialEdgeThreshold = o->FMesh_PostProcessing_PartialEdgeThreshold;
    FMesh_PostProcessing_SingularPointThreshold = o->FMesh_PostProcessing_SingularPointThreshold;
    FMesh_PostProcessing_NormalEdgeThreshold = o->FMesh_PostProcessing_NormalEdgeThreshold;
    FMesh_PostProcessing_LengthFactor = o->FMesh_PostProcessing_LengthFactor;
    FMesh_PostProcessing_AdjacencyEpsilon = o->FMesh_PostProcessing_AdjacencyEpsilon;
    FSurfaceFontStyle = o->FSurfaceFontStyle;
    FSurfaceFontHeight = o->FSurfaceFontHeight;
    FSurfaceFontPitch = o->FSurfaceFontPitch;
    FSurfaceFontName = o->FSurfaceFontName;
    FSurfaceFontType = o->FSurfaceFontType;
    FSurfaceFontScalingType = o->FSurfaceFontScalingType;
    FSurfaceFontTextAlignment_X = o->FSurfaceFontTextAlignment_X;
    FSurfaceFontTextAlignment_Y = o->FSurfaceFontTextAlignment_Y;
    FSurfaceFont3DDepth = o->FSurfaceFont3DDepth;
    FSurfaceFontCharactersOnly = o->FSurfaceFontCharactersOnly;
    FSurfaceFont_Text = o->FSurfaceFont_Text;
    FSurfaceFontDeviation = o->FSurfaceFontDeviation;
    FSurfaceFont_TextSourceFileNameURL = o->FSurfaceFont_TextSourceFileNameURL;
    FSurfaceFont_ParserEnabled = o->FSurfaceFont_ParserEnabled;
    FSurfaceFont_XMLParserEnabled = o->FSurfaceFont_XMLParserEnabled;
    FSurfaceFont_XMLTagList = o->FSurfaceFont_XMLTagList;
    FSurfaceFont_MaxLineWidth = o->FSurfaceFont_MaxLineWidth;
    FSurfaceFont_LineSpacing = o->FSurfaceFont_LineSpacing;
    FSurfaceFont_CharacterSpacing = o->FSurfaceFont_CharacterSpacing;
    FSurfaceFont_BlankSpacing = o->FSurfaceFont_BlankSpacing;
    // The track assignments are copied as one struct, without the limits to one byte that the
    // loaders apply, since the source already holds valid entries of the same type.
    ShaderSetParametersStatus = o->ShaderSetParametersStatus;
    // Comes last, so that the reload works from the complete set of copied values.
    Reload(false, false, true);
}
