#pragma once
// The image documents of the visual commands: a TImageDatei wraps one
// prepared bitmap (TQMX_Bitmap); commands whose preparation settings are the
// same share one document, counted by its references. The global list
// (GlobalImageDateiManager, made and freed by src/app) frees unused
// documents in slices of 5 ms of the manager's idle pass.

#include "foundation/DataFile.h"
#include "scene/QMX_Bitmap_Preparation.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TQMX_Bitmap;
class TGlobalImageDateiManager;

class TImageDatei final : public TDataFile {
public:
    TImageDatei(TGlobalImageDateiManager* AOwner, const TQMX_BitmapProperties& Infos);
    ~TImageDatei() override;

    QString GetDataFileName() override;
    TQMX_Bitmap* Image() const { return FImage.get(); }
    // The bitmap shared: a holder keeps it usable after the document is
    // freed (a scene object's record of what it was handed).
    std::shared_ptr<TQMX_Bitmap> SharedImage() const { return FImage; }
    const TQMX_BitmapProperties& Properties() const { return FProperties; }
    // The bitmap is prepared again when its source changed on disk; true
    // when it was. A preparation holds only the document's preparation
    // lock: its references are taken and given back meanwhile without
    // waiting, so a caller may hold the document by a reference of its own
    // taken under another lock. Callers hold a reference while they call.
    bool ReloadIfChanged();
    // The bitmap is prepared anew from its files, not from the prepared-bitmap
    // cache; true when it could be.
    bool Rebuild();
    // The prepared picture (border included) as B, G, R, A pixels; null when
    // the bitmap could not be prepared. Made once per preparation.
    QImage Pixels();
    // Raised with every preparation (new documents start at 1).
    uint32_t Generation() const { return FGeneration.load(); }

private:
    const std::shared_ptr<TQMX_Bitmap> FImage;
    TQMX_BitmapProperties FProperties;
    // One preparation at a time (ReloadIfChanged, Rebuild); recursive, as a
    // preparation's message box may run the event loop on the main thread.
    std::recursive_mutex FPrepare_CS;
    // Guards FPixels and FPixelsGeneration.
    std::mutex FPixels_CS;
    QImage FPixels;
    uint32_t FPixelsGeneration = 0;
    std::atomic<uint32_t> FGeneration{1};
};

// The texture format (B8G8R8A8_UNORM) documents that name none are
// prepared in.
constexpr uint32_t cMirevoImageTextureFormat = 87;

// What the missing-file dialog is asked: the name to resolve (changed in
// place when another file was chosen), whether to search, whether the
// instance link may search its server. Answers whether a file was found.
using TImageFileNotFoundHandler = std::function<bool(QString& FileName, bool SearchTheFile, bool AllowNETSearch)>;

class TGlobalImageDateiManager final : public TDataFileList {
public:
    TGlobalImageDateiManager();
    ~TGlobalImageDateiManager() override;

    // A shared document for these exact settings, or null when the files
    // cannot be found. The file names of Infos may be replaced by the ones
    // the missing-file dialog found. The caller adds its own reference.
    TImageDatei* Get_ImageDatei(TQMX_BitmapProperties& Infos, bool SearchTheFile, bool AllowNETSearch);
    TImageDatei* GetImageDatei(int Index);
    int ImageDateiCount();
    // One slice (at most 5 ms) of the unused-image scan.
    void IdleAction(void* Sender, int64_t IdleTime);
    // Starts the unused-image scan from the last document.
    void ForceFreeUnused_Images();
    bool ScanPending() const { return FIndexOfImageToReleaseIfPossible.load() >= 0; }
    // The missing-file dialog (unset: a missing file is not found).
    TImageFileNotFoundHandler OnFileNotFound;
    int Remove(TDataFile* Item) override;
    // The list outlives its owner while documents are still referenced; the
    // removal of the last one frees it.
    void FreeWhenEmpty();

private:
    // Guards the image files and the free flags. Kept recursive: freeing a file under it runs
    // its destructor, and a call back into the manager from there is not ruled out.
    std::recursive_mutex FAccess_CS;
    bool FFreeWhenEmpty = false;
    bool FFreeing = false;
    std::atomic<int> FIndexOfImageToReleaseIfPossible{-1};
};

// The one list while it exists (owned by src/app).
extern std::atomic<TGlobalImageDateiManager*> GlobalImageDateiManager;
// The text of a connection from address Address by Offset (-999999: none,
// 0: the own device), in Layout 0 "device[t] (relative: o)", 1 "[t]
// (relative: o)", 2 "o= device[t]", 3 "= device[t]" or 4 "[t]"; a target
// outside the device addresses is marked with " !".
QString DeviceConnectionToString(int Address, int32_t Offset, int Layout);

void CreateGlobalImageFileManager();
void FreeGlobalImageFileManager();
