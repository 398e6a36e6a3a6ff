/*
 * Binds one image file to a command and keeps it in step with the modifier device that has the
 * same address. SetModifierImageFile takes a referenced document from the global image list, and
 * ReleaseModifierImage gives it back; both mark the device so that it fetches the new binding at
 * its next update. Reload refreshes the bitmap under the rendering lock with the device switched
 * off, or only notes the request while the owning list has command updates turned off. The load,
 * copy and file-update paths set the fields first and then end in Reload(false). FModifierImage_CS
 * guards the swap of the image pointer and the two image getters.
 */
#include "visual/Mirevo_ModifierLoadObjectCommand.h"

#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/SearchPath_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/InstanceLinkServices.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_Manager.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

// Takes the exception reports from Reload and from painting, as well as the message about a
// rendering lock that was not free.
void TrackHintText(const QString& Text);

namespace {

// The stored number of each source, by ordinal.
constexpr int cModifierSourceIDs[ModifierImageSourceCount] = {0,  1,  2, 18, 19, 20, 3,  4,  7,  8,  9,  10,
                                                              11, 12, 5, 6,  13, 14, 15, 16, 17, 21, 22, 23};

// Indexed by target ordinal, so the order here has to follow the enumeration; a target's stored
// number is that same ordinal.
const char* const cModifierTargetNames[ModifierImageTargetCount] = {
    "Position X",        "Position Y",       "Position Z",       "Position XY",
    "Position XZ",       "Position YZ",      "Position XYZ",     "Image texture X",
    "Image texture Y",   "Image texture XY", "Mask 1 texture X", "Mask 1 texture Y",
    "Mask 1 texture XY", "Mask 2 texture X", "Mask 2 texture Y", "Mask 2 texture XY"};

// Indexed by source ordinal, not by stored number: entry 3, "Transformation: XYZ-Image", is stored
// as 18, while stored number 3 belongs to entry 6, "Transformation: XZ-Ball". A new source needs
// an entry at the same position in this table and in the number table.
const char* const cModifierSourceNames[ModifierImageSourceCount] = {"Modification: Vertex-positions",
                                                                    "Modification: Triangle-center",
                                                                    "Modification: Quader-center",
                                                                    "Transformation: XYZ-Image",
                                                                    "Transformation: XYZ-Image (YZX)",
                                                                    "Transformation: XYZ-Image (ZXY)",
                                                                    "Transformation: XZ-Ball",
                                                                    "Transformation: XZ-Ball (ZX)",
                                                                    "Transformation: XYZ-Ball",
                                                                    "Transformation: XYZ-Ball (YZX)",
                                                                    "Transformation: XYZ-Ball (ZXY)",
                                                                    "Transformation: XYZ-Halfball",
                                                                    "Transformation: XYZ-Halfball (YZX)",
                                                                    "Transformation: XYZ-Halfball (ZXY)",
                                                                    "Transformation: XZ-Pipe",
                                                                    "Transformation: XZ-Pipe (ZX)",
                                                                    "Transformation: XYZ-Quader",
                                                                    "Transformation: XYZ-Quader (YZX)",
                                                                    "Transformation: XYZ-Quader (ZXY)",
                                                                    "Transformation: XZ-QuadPipe",
                                                                    "Transformation: XZ-QuadPipe (ZX)",
                                                                    "Manipulation: XYZ-Vertex-Explosion",
                                                                    "Manipulation: XYZ-Triangle-Explosion",
                                                                    "Manipulation: XYZ-Quader-Explosion"};

// The lock the reload waits for at most.
constexpr uint32_t cModifierReloadLockTimeOutMS = 10000;

void modifierCommandLog(const TCustomCommand& C, const QString& Where, const QString& Message) {
    TrackHintText(QStringLiteral("TMirevoModifierLoadObjectCommand.") + Where + QStringLiteral("(Address[") +
                  QString::number(C.Address()) + QStringLiteral("]) exception: ") + Message);
}

// The range test runs on the 64-bit value before the cast, so a huge number cannot be cut down
// into a valid one. Anything outside clamp to mirror gives Fallback, which the callers set to the
// current value.
TQMX_ImageAddressing modifierAddressingFrom(int64_t Value, TQMX_ImageAddressing Fallback) {
    return Value >= iaClamp && Value <= iaMirror ? TQMX_ImageAddressing(Value) : Fallback;
}

}  // namespace

// --- tables ------------------------------------------------------------------------------

int TMirevoModifierLoadObjectCommand::TargetID(TModifierImageTarget Target) {
    // Target numbers equal the ordinals, so this only checks the range; -1 stands for no valid
    // target.
    return Target >= 0 && Target < ModifierImageTargetCount ? int(Target) : -1;
}
int TMirevoModifierLoadObjectCommand::TargetFromID(int ID) {
    return ID >= 0 && ID < ModifierImageTargetCount ? ID : -1;
}
int TMirevoModifierLoadObjectCommand::SourceID(TModifierImageSource Source) {
    // Maps the ordinal through the number table, which lets sources be grouped in the enumeration
    // without changing the numbers in saved files: ordinal 3 gives 18 and ordinal 6 gives 3.
    return Source >= 0 && Source < ModifierImageSourceCount ? cModifierSourceIDs[Source] : -1;
}
int TMirevoModifierLoadObjectCommand::SourceFromID(int ID) {
    // Searches the table backwards from number to ordinal, so 18 gives 3. The numbers 0 to 23
    // occur once each, so the first hit is the only one; 24 or a negative number falls through to
    // -1.
    for (int i = 0; i < ModifierImageSourceCount; ++i)
        if (cModifierSourceIDs[i] == ID) return i;
    return -1;
}
QString TMirevoModifierLoadObjectCommand::TargetName(TModifierImageTarget Target) {
    return Target >= 0 && Target < ModifierImageTargetCount ? QLatin1String(cModifierTargetNames[Target]) : QString();
}
QString TMirevoModifierLoadObjectCommand::SourceDescription(TModifierImageSource Source) {
    return Source >= 0 && Source < ModifierImageSourceCount ? QLatin1String(cModifierSourceNames[Source]) : QString();
}
QString TMirevoModifierLoadObjectCommand::AddressingName(TQMX_ImageAddressing Addressing) {
    static const char* const names[] = {"CLAMP", "WRAP", "MIRROR"};
    // The array is indexed by the enumeration value itself, so its three texts must keep the order
    // clamp, wrap, mirror.
    return Addressing >= iaClamp && Addressing <= iaMirror ? QLatin1String(names[Addressing]) : QString();
}

// --- the command ---------------------------------------------------------------------------

namespace {
// The modifier device of Address hands its server the command's binding (or
// none) at its next update; the server keeps the bitmap it has until then.
void modifierDeviceNeedsUpdate(int Address) {
    // Without a manager, or without a modifier device at this address, the request is simply
    // dropped. Otherwise only an atomic flag is set here and the device does the work later, so
    // callers must have changed the binding before they call this.
    if (TMirevoManager* manager = GlobalMirevoManager.load())
        if (TMirevo_ModifierDevice* device = manager->ModifierDevice(Address)) device->NeedsUpdate_Object.store(true);
}
}  // namespace

TMirevoModifierLoadObjectCommand::TMirevoModifierLoadObjectCommand(TCustomCommandListmanager* AOwner)
    : TMirevoCustomLoadObjectCommand(AOwner, Class()) {}

// Gives back the reference taken in SetModifierImageFile, so the document does not go on listing a
// destroyed command as its user.
TMirevoModifierLoadObjectCommand::~TMirevoModifierLoadObjectCommand() { ReleaseModifierImage(); }

// The lock covers only the reading of the pointer. No reference is added for the caller, so the
// pointer is good only as long as this command keeps the image bound; ModifierBitmap is the
// variant that shares ownership.
TImageDatei* TMirevoModifierLoadObjectCommand::ModifierImage() const {
    std::lock_guard lock(FModifierImage_CS);
    return FModifierImage;
}

// The shared pointer is copied while the lock is held, so the caller keeps the bitmap alive even
// if the command drops its image right afterwards. Null means that no image is bound.
std::shared_ptr<TQMX_Bitmap> TMirevoModifierLoadObjectCommand::ModifierBitmap() const {
    std::lock_guard lock(FModifierImage_CS);
    return FModifierImage ? FModifierImage->SharedImage() : nullptr;
}

// Unbinds the image but leaves FModifierImageFile as it is. Calling it again is harmless, because
// the second call finds a null pointer and returns.
void TMirevoModifierLoadObjectCommand::ReleaseModifierImage() {
    TImageDatei* old = nullptr;
    {
        std::lock_guard lock(FModifierImage_CS);
        // The pointer is taken out under the lock, while marking the device and releasing the
        // document happen after it. A device update set off by the mark therefore already finds no
        // image, and no foreign code runs with the lock held.
        old = std::exchange(FModifierImage, nullptr);
    }
    if (!old) return;
    modifierDeviceNeedsUpdate(Address());
    old->Release(this);
}

TQMX_ImageAddressing TMirevoModifierLoadObjectCommand::GetImageAddressing(int Index) const {
    // An index outside 0 to 2 reads as wrap, and the setter ignores such an index.
    return Index >= 0 && Index < 3 ? FImageAddressing[Index] : iaWrap;
}

void TMirevoModifierLoadObjectCommand::SetImageAddressing(int Index, TQMX_ImageAddressing Value) {
    if (Index >= 0 && Index < 3) FImageAddressing[Index] = Value;
}

void TMirevoModifierLoadObjectCommand::SetModifierImageFile(const QString& Value) {
    // A name that differs only in case counts as unchanged: the binding stays and the image list
    // is not asked again. Renewing the content of the same file is the task of Reload.
    if (Value.compare(FModifierImageFile, Qt::CaseInsensitive) == 0) return;
    ReleaseModifierImage();
    TQMX_BitmapProperties infos;
    infos.RGBFileName = Value;
    infos.MaxWidth = 65535;
    infos.MaxHeight = 65535;
    infos.ImageAlphaCalcMethod = TAlphaCalcMethod::acmImage;
    infos.Format = 87;
    TImageDatei* found = nullptr;
    // An empty name binds nothing (the list has no document without a file).
    if (TGlobalImageDateiManager* list = GlobalImageDateiManager.load(); list && !Value.isEmpty())
        found = list->Get_ImageDatei(infos, true, true);
    if (found) {
        // The reference is taken before the pointer becomes visible to other threads, so a reader
        // of FModifierImage does not meet a document this command has not yet claimed.
        found->AddReference(this);
        {
            std::lock_guard lock(FModifierImage_CS);
            FModifierImage = found;
        }
        // The name comes from the document found, which may spell it differently from Value; later
        // comparisons and the stored forms use this spelling.
        FModifierImageFile = found->Properties().RGBFileName;
        modifierDeviceNeedsUpdate(Address());
    } else {
        // The name is kept even when no document was found, so it is still saved, listed among the
        // used files and shown in the description.
        FModifierImageFile = Value;
    }
    // Runs whether or not an image was found, because the name reported by
    // UsedFileNamesToStringList has changed in both cases. An owner of another class is skipped.
    if (auto* manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager()))
        manager->ForceRecalcCommandsWithUsedFilesList();
}

// Rebuild forces the bitmap to be made anew; without it only a bitmap that is no longer up to date
// is reloaded. A deleted command does nothing.
void TMirevoModifierLoadObjectCommand::Reload(bool Rebuild) {
    if (CommandDeleted()) return;
    TCustomCommandListmanager* owner = ParentCommandListManager();
    // While the list has command updates off, only the request is noted.
    // CheckForReload_MissedInUpdateCommands_Mode_OFF makes up for it later. A command without an
    // owner goes straight on.
    if (owner && !owner->UpdateCommands_Mode()) {
        FReload_CalledInUpdateCommands_Mode_OFF = true;
        return;
    }
    TQMX_Bitmap* bitmap = FModifierImage ? FModifierImage->Image() : nullptr;
    if (bitmap) {
        if (Rebuild) bitmap->SetNeedsToReBuild(true);
        // With Rebuild set, the up-to-date check is not made at all.
        if (Rebuild || !bitmap->IsUpToDate(false)) {
            TMirevoManager* manager = GlobalMirevoManager.load();
            TQMX_D3D_Renderer* renderer = manager ? manager->D3DRenderer() : nullptr;
            // Without a renderer nothing draws, so nothing needs the lock.
            const TQMX_RenderingLock rendering(renderer, cModifierReloadLockTimeOutMS);
            // There are three cases: lock held, reload; no renderer, reload without a lock;
            // renderer present but lock not obtained within 10000 ms, leave the image as it is and
            // report it.
            if (rendering || !renderer) {
                TMirevo_ModifierDevice* modifier = manager ? manager->ModifierDevice(Address()) : nullptr;
                // Remembers the state, so that a device that was already off stays off after the
                // reload. Without a device this is false and not used further.
                const bool wasEnabled = modifier && modifier->Enabled();
                try {
                    // The device is off while its bitmap is exchanged. It is switched back after
                    // the catch block, so a reload that throws a standard exception does not leave
                    // it disabled.
                    if (modifier) modifier->SetEnabled(false);
                    bitmap->Reload();
                    FModifierImageFile = bitmap->Properties().RGBFileName;
                    if (modifier) {
                        // Set only after the reload has succeeded; when it throws, the catch block
                        // is entered and neither flag is touched.
                        modifier->NeedsUpdate_Object.store(true);
                        modifier->NeedsUpdate_Device.store(true);
                    }
                    // The object device at the same address is updated completely as well, since
                    // the modifier image acts on that object.
                    if (TMirevo_ObjectDevice* object = manager ? manager->ObjectDevice(Address()) : nullptr)
                        object->SetNeedsUpdate_CompleteStatus(true);
                } catch (const std::exception& e) {
                    modifierCommandLog(*this, QStringLiteral("Reload"), QString::fromUtf8(e.what()));
                }
                // SetEnabled marks the device's status as changed.
                if (modifier) modifier->SetEnabled(wasEnabled);
            } else {
                TrackHintText(QStringLiteral("TMirevoModifierLoadObjectCommand.Reload(Address[") +
                              QString::number(Address()) +
                              QStringLiteral("]): the rendering lock was not free, the image was not reloaded"));
            }
        }
    }
    // Reached even when there was no bitmap, nothing to reload or no free lock, so changed
    // settings such as target or source are refreshed too. The mode is asked again because the
    // wait and the reload may have taken a while.
    if (owner && owner->UpdateCommands_Mode()) Refresh();
}

bool TMirevoModifierLoadObjectCommand::CheckForReload_MissedInUpdateCommands_Mode_OFF() {
    // The base class decides whether a reload was missed. Its answer is passed on unchanged, and
    // the repeated reload runs without a forced rebuild.
    const bool missed = TMirevoCustomLoadObjectCommand::CheckForReload_MissedInUpdateCommands_Mode_OFF();
    if (missed) Reload(false);
    return missed;
}

// --- stored forms ----------------------------------------------------------------------------

void TMirevoModifierLoadObjectCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomLoadObjectCommand::WriteData(F, S);
    F.WriteString(S, QStringLiteral("ModifierImage"), FModifierImageFile);
    F.WriteInteger(S, QStringLiteral("ModifierTarget"), TargetID(FModifierTarget));
    // Written as the stored number, not the ordinal. The key has a leading F, unlike its
    // neighbours, and LoadData reads it under the same name, so the two must change together.
    F.WriteInteger(S, QStringLiteral("FModifierSource"), SourceID(FModifierSource));
    for (int i = 0; i < 3; ++i)
        F.WriteInteger(S, QStringLiteral("ModifierImageAddressing") + QString::number(i), int(FImageAddressing[i]));
}

void TMirevoModifierLoadObjectCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomLoadObjectCommand::LoadData(F, S);
    // A section without this key gives an empty name, which releases an image bound before.
    SetModifierImageFile(F.ReadString(S, QStringLiteral("ModifierImage"), QString()));
    // Older files without a target take the renderer's default (position Z).
    const int target = TargetFromID(int(F.ReadInteger(S, QStringLiteral("ModifierTarget"), TargetID(mitPosZ))));
    // A number that is no target gives -1 and leaves the current target alone.
    if (target >= 0) SetModifierTarget(TModifierImageTarget(target));
    // The current source is turned into its number as the default and back again, so a missing key
    // changes nothing; an unknown number gives -1 and is ignored below.
    const int source =
        SourceFromID(int(F.ReadInteger(S, QStringLiteral("FModifierSource"), SourceID(FModifierSource))));
    if (source >= 0) FModifierSource = TModifierImageSource(source);
    // The current value serves twice, as the default for a missing key and as the fallback for a
    // number out of range.
    for (int i = 0; i < 3; ++i)
        SetImageAddressing(
            i, modifierAddressingFrom(F.ReadInteger(S, QStringLiteral("ModifierImageAddressing") + QString::number(i),
                                                    FImageAddressing[i]),
                                      FImageAddressing[i]));
    // Needed even if the name was the same: SetModifierImageFile then returned early, and this
    // call picks up a file that has changed since.
    Reload(false);
}

void TMirevoModifierLoadObjectCommand::BinaryWriteData(TQMXFileStream& D) {
    TMirevoCustomLoadObjectCommand::BinaryWriteData(D);
    // The stream has no keys, so the sequence of file, target, source and three addressing values
    // is the format, and BinaryReadData must follow it exactly.
    D.WriteString(FModifierImageFile);
    D.WriteInteger(int32_t(FModifierTarget));
    // Here the source goes out as its ordinal, unlike in WriteData: "Transformation: XYZ-Image" is
    // 3 in the stream but 18 in a section. Reordering the enumeration would therefore change the
    // meaning of streams.
    D.WriteInteger(int32_t(FModifierSource));
    for (TQMX_ImageAddressing a : FImageAddressing) D.WriteInteger(int32_t(a));
}

void TMirevoModifierLoadObjectCommand::BinaryReadData(TQMXFileStream& D) {
    TMirevoCustomLoadObjectCommand::BinaryReadData(D);
    // The whole record is read before anything is applied, so the stream stands behind it even if
    // some values are rejected.
    const QString file = D.ReadString();
    const int32_t target = D.ReadInteger();
    const int32_t source = D.ReadInteger();
    int32_t addressing[3];
    for (int32_t& a : addressing) a = D.ReadInteger();
    SetModifierImageFile(file);
    // A record out of range (a damaged stream) keeps the current values.
    if (target >= 0 && target < ModifierImageTargetCount) SetModifierTarget(TModifierImageTarget(target));
    // Checked as an ordinal; SourceFromID must not be used here, since the stream does not hold
    // stored numbers.
    if (source >= 0 && source < ModifierImageSourceCount) FModifierSource = TModifierImageSource(source);
    for (int i = 0; i < 3; ++i) SetImageAddressing(i, modifierAddressingFrom(addressing[i], FImageAddressing[i]));
    // A link client resolves the server's name through its own search paths.
    if (!FModifierImageFile.isEmpty() && GlobalSearchPathManager &&
        CallOr(InstanceLinkServices().NETClientIsIdentified, false))
        SetModifierImageFile(GlobalSearchPathManager->SearchFile2(FModifierImageFile, true, true, false, true));
    Reload(false);
}

void TMirevoModifierLoadObjectCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TMirevoCustomLoadObjectCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // A command of another class passes on only what the base class copies. The test against this
    // avoids copying a command onto itself.
    if (auto* o = dynamic_cast<TMirevoModifierLoadObjectCommand*>(ACommand); o && o != this) {
        // Goes through the setter rather than copying the pointer, so that this command holds its
        // own reference to the document.
        SetModifierImageFile(o->FModifierImageFile);
        SetModifierTarget(o->FModifierTarget);
        FModifierSource = o->FModifierSource;
        for (int i = 0; i < 3; ++i) SetImageAddressing(i, o->FImageAddressing[i]);
    }
    Reload(false);
}

// --- files ------------------------------------------------------------------------------------

bool TMirevoModifierLoadObjectCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    // The result is true if either the base class or this command added a name. Duplicates are not
    // filtered here.
    bool added = TMirevoCustomLoadObjectCommand::UsedFileNamesToStringList(AStringList);
    if (!FModifierImageFile.isEmpty()) {
        AStringList.append(FModifierImageFile);
        added = true;
    }
    return added;
}

void TMirevoModifierLoadObjectCommand::UsedFilesWereUpdated() {
    TMirevoCustomLoadObjectCommand::UsedFilesWereUpdated();
    Reload(false);
}

bool TMirevoModifierLoadObjectCommand::IsFileUsed(QString& FileName) {
    // Ignores case, as SetModifierImageFile does. The test for an empty name keeps an empty
    // FileName from matching a command without an image.
    return !FModifierImageFile.isEmpty() && FileName.compare(FModifierImageFile, Qt::CaseInsensitive) == 0;
}

// --- the track ----------------------------------------------------------------------------------

int TMirevoModifierLoadObjectCommand::SubtrackBottomEnhanced(TBaseCustomSubTracksSpurControl* Track) {
    // The bottom of the fade-rotation row serves as the lower edge for the thumbnail. With no
    // track, or if that class is not a subtrack class, the result is 0, which makes the size in
    // PaintInsideCommand too small to draw.
    const auto* last = dynamic_cast<const TCustomSubTrackCommandClass*>(&TMirevoModifierFadeRotationCommand::Class());
    return Track && last ? last->CommandSubtrack_Bottom(Track) : 0;
}

void TMirevoModifierLoadObjectCommand::PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene,
                                                          QPainter& SpurGraph) {
    // Draws on level 0 only, so the picture is not painted again for other levels.
    if (Ebene != 0 || CommandDeleted() || !Track) return;
    try {
        const TSubTrackDrawVars& V = Track->DrawVars;
        if (V.LengthPixel <= 5) return;
        const int x = V.StartPixel;
        const int top = V.YTopPixel + 1;
        TQMX_Bitmap* bitmap = FModifierImage ? FModifierImage->Image() : nullptr;
        if (bitmap) {
            // One square thumbnail at the left end, as high as the six modifier rows.
            const int s = std::min(SubtrackBottomEnhanced(Track) - top, V.LengthPixel);
            // The side is the smaller of the height and the command's length: bottom 140, top 21
            // and length 80 give min(119, 80) = 80. A side below 6 pixels, including a negative
            // one, draws nothing.
            if (s >= 6) bitmap->DrawThumbnailToCanvas(SpurGraph, QRect(x, top, s, s));
        } else {
            // Pen and brush are put back afterwards, because the painter is shared with the rest
            // of the track.
            SpurGraph.save();
            SpurGraph.setPen(QGuiApplication::palette().color(QPalette::ButtonText));
            SpurGraph.setBrush(Qt::NoBrush);
            SpurGraph.drawText(QRect(x + 1, top, V.EndPixel - x - 1, V.YBottomPixel - top),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("No image"));
            SpurGraph.restore();
        }
    } catch (const std::exception& e) {
        // A failed thumbnail is reported and ends only this command's painting; the exception does
        // not reach the caller.
        TrackHintText(QStringLiteral("TMirevoModifierLoadObjectCommand.Paint(Address[") + QString::number(Address()) +
                      QStringLiteral("]) exception: ") + QString::fromUtf8(e.what()));
    }
}

QString TMirevoModifierLoadObjectCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    using Parent = TMirevoCustomLoadObjectCommand;
    // Level is a set of bits. The parent is asked for one part at a time, so that the image lines
    // land after its middle part and before its last one; passing Level on whole would put them
    // behind the parent's entire text.
    QString result;
    if (Level & ModeDescriptionLevel(gmdlFirst))
        result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlFirst));
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlMiddle));
        TQMX_Bitmap* bitmap = FModifierImage ? FModifierImage->Image() : nullptr;
        // Without a bitmap the bare file name is shown, so an image that could not be found can
        // still be identified.
        result += bitmap ? QStringLiteral("\r\nImage: ") + bitmap->ImageDescr(true, QStringLiteral(" "))
                         : QStringLiteral("\r\nImage: ") + FModifierImageFile + QStringLiteral("  ");
        result += QStringLiteral("\r\n - Target: ") + TargetName(FModifierTarget);
        result += QStringLiteral("\r\n - Source: ") + SourceDescription(FModifierSource);
        result += QStringLiteral("\r\n - Addressing-X: ") + AddressingName(FImageAddressing[0]);
        result += QStringLiteral("\r\n - Addressing-Y: ") + AddressingName(FImageAddressing[1]);
    }
    if (Level & ModeDescriptionLevel(gmdlLast))
        result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlLast));
    return result;
}
