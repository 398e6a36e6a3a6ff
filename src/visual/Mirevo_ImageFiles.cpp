/*
 * Hands out image documents by their preparation settings, so that equal requests share one
 * document, and drops those nobody holds. A request resolves its file names, fills in a missing
 * format and searches the list before a new document is made. A successful reload raises the
 * document's generation, which tells the pixel copy that it is out of date. ForceFreeUnused_Images
 * only sets a start index; the idle pass then walks down from it in slices. At shutdown a list
 * with referenced documents is left to delete itself when the last one is removed.
 */
#include "visual/Mirevo_ImageFiles.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "visual/Mirevo_Manager.h"

#include <QFileInfo>

#include <cstring>

std::atomic<TGlobalImageDateiManager*> GlobalImageDateiManager{nullptr};

namespace {
std::unique_ptr<TGlobalImageDateiManager>& imageFileManagerOwner() {
    static std::unique_ptr<TGlobalImageDateiManager> owner;
    return owner;
}
}  // namespace

void CreateGlobalImageFileManager() {
    if (GlobalImageDateiManager.load()) return;
    // The owner is filled before the pointer is published, so a reader of the atomic sees either
    // null or a finished list.
    imageFileManagerOwner() = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager.store(imageFileManagerOwner().get());
}

void FreeGlobalImageFileManager() {
    // Cleared before the references are counted, so that new lookups through the global pointer
    // already get null.
    GlobalImageDateiManager.store(nullptr);
    TGlobalImageDateiManager* list = imageFileManagerOwner().get();
    if (!list) return;
    // A document still referenced (a command not freed yet) keeps the list:
    // its last release removes it from there.
    int held = 0;
    for (int i = 0, n = list->ImageDateiCount(); i < n; ++i)
        if (TImageDatei* d = list->GetImageDatei(i); d && d->ReferenceCount() > 0) ++held;
    if (held > 0) {
        ManagerLog(QStringLiteral("Image documents still in use at the end: ") + QString::number(held));
        // release() gives up ownership without deleting. The list then deletes itself: at once if
        // it has become empty meanwhile, otherwise in the Remove of its last document.
        imageFileManagerOwner().release()->FreeWhenEmpty();
        return;
    }
    imageFileManagerOwner().reset();
}

// After FreeWhenEmpty this call may delete the list itself, so a caller must not touch the list
// after removing what may be the last document.
int TGlobalImageDateiManager::Remove(TDataFile* Item) {
    int index = -1;
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Access_CS);
        index = TDataFileList::Remove(Item);
        // The count is read and FFreeing set under one lock, so Remove and FreeWhenEmpty cannot
        // both decide to delete.
        last = FFreeWhenEmpty && !FFreeing && GetDataFileCount() == 0;
        if (last) FFreeing = true;
    }
    // No document is left to call in again.
    if (last) delete this;
    return index;
}

void TGlobalImageDateiManager::FreeWhenEmpty() {
    bool empty = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Access_CS);
        FFreeWhenEmpty = true;
        empty = !FFreeing && GetDataFileCount() == 0;
        if (empty) FFreeing = true;
    }
    if (empty) delete this;
}

// --- TImageDatei ---------------------------------------------------------------------------

TImageDatei::TImageDatei(TGlobalImageDateiManager* AOwner, const TQMX_BitmapProperties& Infos)
    : TDataFile(AOwner), FImage(std::make_shared<TQMX_Bitmap>()), FProperties(Infos) {
    FImage->AssignImage(Infos);
}

TImageDatei::~TImageDatei() = default;

QString TImageDatei::GetDataFileName() { return FProperties.RGBFileName; }

// Check and reload share one lock, so a second caller checks again only after the first has
// finished. A failed reload leaves the generation as it was, and the cached pixels stay in use.
bool TImageDatei::ReloadIfChanged() {
    std::lock_guard lock(FPrepare_CS);
    if (FImage->IsUpToDate(true)) return false;
    if (!FImage->Reload()) return false;
    FGeneration.fetch_add(1);
    return true;
}

// Does not ask whether the source changed: the flag set here calls for a new build in any case.
bool TImageDatei::Rebuild() {
    std::lock_guard lock(FPrepare_CS);
    FImage->SetNeedsToReBuild(true);
    if (!FImage->Reload()) return false;
    FGeneration.fetch_add(1);
    return true;
}

QImage TImageDatei::Pixels() {
    std::lock_guard lock(FPixels_CS);
    // Read before the pixels are copied: if a preparation raises the generation during the copy,
    // the stored number is behind and the next call copies again.
    const uint32_t generation = FGeneration.load();
    // A new document has generation 1 against a stored 0, so the first call copies. A null picture
    // never counts as cached, so a failed copy is tried again on the next call.
    if (FPixelsGeneration == generation && !FPixels.isNull()) return FPixels;
    FPixels = QImage();
    FPixelsGeneration = generation;
    const TQMX_BitmapAccess access(*FImage, false);
    if (!access) return FPixels;
    const int w = FImage->TotalWidth(), h = FImage->TotalHeight();
    if (w > 0 && h > 0) {
        QImage pixels(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(pixels.scanLine(y));
            for (int x = 0; x < w; ++x) line[x] = FImage->ImagePixelColorAt(x, y);
        }
        FPixels = pixels;
    }
    return FPixels;
}

// --- TGlobalImageDateiManager ---------------------------------------------------------------

TGlobalImageDateiManager::TGlobalImageDateiManager() = default;
TGlobalImageDateiManager::~TGlobalImageDateiManager() = default;

// Names found by the handler are written back to Infos at once, so the RGB name may have changed
// even when a missing alpha file makes the result null.
TImageDatei* TGlobalImageDateiManager::Get_ImageDatei(TQMX_BitmapProperties& Infos, bool SearchTheFile,
                                                      bool AllowNETSearch) {
    std::lock_guard lock(FAccess_CS);
    if (Infos.RGBFileName.isEmpty()) return nullptr;
    const auto resolve = [&](QString& Name) {
        if (QFileInfo::exists(Name)) return true;
        // The caller's network-search flag goes on to the dialog as it is.
        return OnFileNotFound && OnFileNotFound(Name, SearchTheFile, AllowNETSearch) && QFileInfo::exists(Name);
    };
    if (!resolve(Infos.RGBFileName)) return nullptr;
    if (!Infos.AlphaFileName.isEmpty() && !resolve(Infos.AlphaFileName)) return nullptr;
    // A command that names no format (0) gets the format the scene objects
    // make image textures in (B8G8R8A8_UNORM): the prepared bitmap's upload
    // blocks need one.
    TQMX_BitmapProperties infos = Infos;
    // Set in the copy, so the caller's Infos keeps its 0. The search compares the filled-in value:
    // a request with format 0 and one with 87 share a document if all else is equal.
    if (infos.Format == 0) infos.Format = cMirevoImageTextureFormat;
    for (int i = 0, n = GetDataFileCount(); i < n; ++i)
        if (auto* d = static_cast<TImageDatei*>(GetDataFile(i)); d && SameBitmapProperties(d->Properties(), infos))
            return d;
    return new TImageDatei(this, infos);
}

TImageDatei* TGlobalImageDateiManager::GetImageDatei(int Index) {
    return static_cast<TImageDatei*>(GetDataFile(Index));
}

int TGlobalImageDateiManager::ImageDateiCount() { return GetDataFileCount(); }

void TGlobalImageDateiManager::ForceFreeUnused_Images() {
    if (ApplicationFormClosed.load()) return;
    std::lock_guard lock(FAccess_CS);
    // With 8 documents the scan starts at index 7; an empty list gives -1, which means that no
    // scan is pending.
    FIndexOfImageToReleaseIfPossible.store(GetDataFileCount() - 1);
}

void TGlobalImageDateiManager::IdleAction(void* /*Sender*/, int64_t /*IdleTime*/) {
    if (ApplicationFormClosed.load() || FIndexOfImageToReleaseIfPossible.load() < 0) return;
    try {
        std::lock_guard lock(FAccess_CS);
        // Documents may have been removed since the last slice, so the stored index is cut to the
        // present end of the list.
        int index = std::min(FIndexOfImageToReleaseIfPossible.load(), GetDataFileCount() - 1);
        ManagerLog(QStringLiteral("Scanning for unused images (") + QString::number(index) + QStringLiteral(")..."));
        const int64_t deadline = GlobalGetTickCount() + 5;
        // Walking downwards keeps the indexes still to be visited valid when a release takes the
        // current document out of the list.
        while (index >= 0) {
            if (TDataFile* d = GetDataFile(index); d && d->ParentFileList()) {
                try {
                    // Frees the document when nobody holds a reference.
                    d->Release(nullptr);
                } catch (...) {
                }
            }
            --index;
            // Tested after the step, so each slice handles at least one document and the scan
            // advances even when one release takes longer than the 5 ms.
            if (GlobalGetTickCount() >= deadline) break;
        }
        FIndexOfImageToReleaseIfPossible.store(index);
        if (index < 0) ManagerLog(QStringLiteral("Scanning for unused images finished"));
    } catch (const std::exception& e) {
        ManagerLog(QStringLiteral("TGlobalImageDateiManager.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// Address 5 with Offset 3 gives "device[8] (relative: 3)" in Layout 0 and "3= device[8]" in Layout
// 2. Address 298 with Offset 5 gives "[303] !" in Layout 4.
QString DeviceConnectionToString(int Address, int32_t Offset, int Layout) {
    constexpr int32_t cNoConnection = -999999;
    if (Offset == cNoConnection) return QStringLiteral("No connection");
    // Stays 0 for "Self", so the own device is not marked whatever its Address.
    int64_t target = 0;
    QString text;
    if (Offset == 0) {
        text = QStringLiteral("Self");
    } else {
        target = int64_t(Address) + Offset;
        const QString t = QString::number(target), o = QString::number(Offset);
        switch (Layout) {
            case 0:
                text = QStringLiteral("device[") + t + QStringLiteral("] (relative: ") + o + u')';
                break;
            case 1:
                text = u'[' + t + QStringLiteral("] (relative: ") + o + u')';
                break;
            case 2:
                text = o + QStringLiteral("= device[") + t + u']';
                break;
            case 3:
                text = QStringLiteral("= device[") + t + u']';
                break;
            case 4:
                text = u'[' + t + u']';
                break;
            default:
                break;
        }
    }
    // The devices' addresses are 0 to 299.
    if (target < 0 || target > 299) text += QStringLiteral(" !");
    return text;
}
