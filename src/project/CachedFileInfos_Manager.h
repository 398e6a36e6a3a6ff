#pragma once
// The cache of file information and thumbnails of media files.
//
// Each entry describes one media file: the pixel size and bit depth of an
// image as stored in its file, a description, whether the file type is
// known, and a thumbnail of 128 x 128 pixels with a mask for the part the
// picture covers. The thumbnail is stored as a JPEG file ("<prefix><ID>.jpg",
// quality 80) in the cache folder and held in memory in three image lists of
// 128, 32 and 16 pixels at one index. Files that are no images get their
// type's icon, or the external thumbnail "ZEL thumbnails/<name>.jpg" (or
// ".bmp") in the media file's folder when one exists.
//
// After a restart an entry's thumbnail comes back from its JPEG file while
// the media file's size and times are unchanged; a changed media file is
// read again. The list file, folder, size bounds and lock are those of the
// base manager; deleting an entry removes its JPEG file when no other entry
// shares it, and never the media file.

#include "project/CachedFile_Manager.h"
#include "project/QMX_ImageList.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

struct TImageDecoderInfo;
class TNamespace;
class QPainter;

enum TCachedFileInfosThumbnailType : int {
    cfitFileEndingThumbnail = 0,  // one thumbnail per extension
    cfitFileNameThumbnail = 1,    // one thumbnail per file
};

// A rectangle by its edges (right and bottom exclusive).
struct TThumbRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TThumbRect&) const = default;
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
};

// The rectangle of a SourceWidth x SourceHeight picture inside a
// TargetWidth x TargetHeight thumbnail: a smaller picture keeps its size,
// centred (grown by Border on every side when it has room), a larger one is
// fitted by its aspect ratio.
TThumbRect FitThumbRect(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, int Border);

// The image extensions: sorted, lower case with a leading ".", each with an
// optional colour.
class TQMX_FileInfosWithThumbsExtensionsList {
public:
    // Lower case, with a leading "." unless empty.
    static QString Normalised(const QString& Text);
    int Add(const QString& Text);
    // Adds Text and gives it Color; the index.
    int AddColor(const QString& Text, const QColor& Color);
    int IndexOf(const QString& Text) const;
    // Replaces the items by those of a comma text (split at commas and blanks).
    void SetCommaText(const QString& Text);
    int Count() const { return int(FItems.size()); }
    QString Item(int Index) const;
    // Invalid when the item has no colour.
    QColor GetColors(int Index) const;
    void SetColors(int Index, const QColor& Color);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::pair<QString, QColor>> FItems;
};

// The extension patterns of the decoders other than "ICO" as comma text:
// "*.BMP;*.DIB;*.RLE" gives ".BMP, .DIB, .RLE".
QString ImageDecoderExtensionsCommaText(const std::vector<TImageDecoderInfo>& Decoders);
// The decoders of the image formats Qt reads.
std::vector<TImageDecoderInfo> QtImageReaderDecoders();

class TCachedFileInfosWithThumbsManager;

class TCachedFileInfosWithThumb : public TCachedFileInfos,
                                  public std::enable_shared_from_this<TCachedFileInfosWithThumb> {
public:
    TCachedFileInfosWithThumb(const QString& aFileName, TCachedFileAccessManager* aParentManager);

    void ReadEntry(TSectionItemDatei& File, const QString& Section) override;
    void WriteEntry(TSectionItemDatei& File, const QString& Section) override;
    // Refreshes the information and thumbnail; true only when they were made
    // anew from the media file.
    bool Update(bool Refresh) override;

    // The full file name (one thumbnail per file) or the extension.
    QString GetThumbnailName() const;
    // Draws the thumbnail into DestRect: a 128 x 128 rectangle directly
    // from the large list (overlay bits included), any other size scaled
    // from a 128-pixel buffer filled with ClearColor (invalid: what is
    // under DestRect), with the link mark when DrawStyle has overlay bits.
    bool DrawThumb(QPainter& Painter, const QRect& DestRect, const QColor& ClearColor, const QColor& BlendColor,
                   int DrawStyle);
    TCachedFileInfosWithThumbsManager* GetParentManager() const;

    bool KnownFileType() const { return FKnownFileType; }
    TCachedFileInfosThumbnailType ThumbnailType() const { return FThumbnailType; }
    int ThumbnailIndex() const { return FThumbnailIndex; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Bits per pixel; 0 for a file shown by its icon, cExternalThumbnailBitDepth
    // when the size came from an external thumbnail.
    int BitDepth() const { return FBitDepth; }
    const TThumbRect& ThumbRect() const { return FThumbRect; }

    static constexpr int cExternalThumbnailBitDepth = -12345;

private:
    friend class TCachedFileInfosWithThumbsManager;

    bool FKnownFileType = false;
    TCachedFileInfosThumbnailType FThumbnailType = cfitFileEndingThumbnail;
    int FThumbnailIndex = -1;
    int FWidth = 0;
    int FHeight = 0;
    int FBitDepth = 0;
    TThumbRect FThumbRect;
};

using TCachedFileInfosWithThumbRef = std::shared_ptr<TCachedFileInfosWithThumb>;

class TCachedFileInfosWithThumbsManager : public TCachedFileAccessManager {
public:
    TCachedFileInfosWithThumbsManager(const QString& aName, const QString& aCacheFilePrefix);
    // Saves the list (with this cache's version and entry items) unless the
    // main window already saved the caches.
    ~TCachedFileInfosWithThumbsManager() override;

    void ClearCache() override;
    int Version() const override { return 137; }
    void Update(bool Refresh) override;
    // An image file by its extension, or a file with an external thumbnail.
    bool IsUsableFile(const QString& FileName) override;

    // The entry of a file (found or created; without ForceUseable only for a
    // usable file), refreshed with DoUpdate; null when there is none.
    TCachedFileInfosWithThumbRef GetFileInfosWithThumb(const QString& aFileName, bool ForceUseable, bool DoUpdate);
    TCachedFileInfosWithThumbRef GetFileInfosWithThumb_ByIndex(int Index);

    bool IsExternalThumbedFile(const QString& FileName);
    // A link is tested by its target; an offline item or one outside the
    // file system has none.
    bool IsExternalThumbedFile(const TNamespace& NS);
    // The external thumbnail of a media file: "<folder>ZEL thumbnails/<name>.jpg",
    // else ".bmp"; false for a name without folder or on a network path.
    bool GetExternalThumbedFile(const QString& FileName, QString& ExternalThumbnailFileName);

    // The image extensions from Qt's readers, with their colours.
    void FillExtensionsList_ImageFiles(bool FillColors);
    const TQMX_FileInfosWithThumbsExtensionsList& ExtensionsList_Images() const { return FExtensionsList_Images; }

    // Takes every thumbnail out of the image lists; each comes back from its
    // JPEG file with the entry's next Update.
    void WindowsColorsChanged();

    const TQMXImageListRGB8& ImageListLargeThumbnails() const { return FImageListLargeThumbnails; }
    const TQMXImageListRGB8& ImageListMediumThumbnails() const { return FImageListMediumThumbnails; }
    const TQMXImageListRGB8& ImageListSmallThumbnails() const { return FImageListSmallThumbnails; }

    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value) { FBorderWidth = Value; }
    // Called after an entry's information and thumbnail were made; its answer
    // becomes the result of that step.
    std::function<bool(TCachedFileInfosWithThumb& Entry)> EvFillEnhancedFileInfos;

    static constexpr int cLargeThumbnailSize = 128;
    static constexpr int cMediumThumbnailSize = 32;
    static constexpr int cSmallThumbnailSize = 16;

protected:
    TCachedFileInfosRef CreateElement(const QString& aFileName) override;
    void FileInfosRemoved(TCachedFileInfos& Entry) override;

private:
    friend class TCachedFileInfosWithThumb;

    bool MakeFileInfosAndThumbnail(TCachedFileInfosWithThumb& Entry);
    void ScaleThumbnailAndBuildMasks(TCachedFileInfosWithThumb& Entry);
    void AddThumbnailToImageLists(TCachedFileInfosWithThumb& Entry, bool SaveFile);
    void SaveThumbnailFile(TCachedFileInfosWithThumb& Entry);
    int ResetAllThumbnails();
    TCachedFileInfosWithThumbRef FindSharedThumbnail(const TCachedFileInfosWithThumb& Entry);
    // Draws Picture into the large work bitmap and sets the entry's
    // rectangle, fitted by SourceSize (invalid: the picture's own size).
    void AssignToThumbnail(TCachedFileInfosWithThumb& Entry, const QImage& Picture, QSize SourceSize = QSize());
    // The cache-folder path of a stored thumbnail name, empty unless the
    // name is a bare name of this cache's own files.
    QString OwnThumbnailPath(const QString& SourceFileName);

    // Thumbnail names (lower case) and the entry that registered each first.
    std::map<QString, std::weak_ptr<TCachedFileInfosWithThumb>> ThumbnailNamesAndIndexList;
    TQMX_FileInfosWithThumbsExtensionsList FExtensionsList_Images;
    TQMXImageListRGB8 FImageListLargeThumbnails;
    TQMXImageListRGB8 FImageListMediumThumbnails;
    TQMXImageListRGB8 FImageListSmallThumbnails;
    // Work bitmaps (24 bits) and masks (white = transparent) of the three sizes.
    QImage ThumbnailToAdd_Large, ThumbnailToAdd_Medium, ThumbnailToAdd_Small;
    QImage ThumbMaskToAdd_Large, ThumbMaskToAdd_Medium, ThumbMaskToAdd_Small;
    int FBorderWidth = 0;
};

// Set while an entry's Update holds the cache lock: an Update started
// meanwhile (on any thread, or from inside) returns false at once.
extern std::atomic<bool> ThumbnailUpdateInProgress;

// "CachedFilesWithThumbs" with the prefix "ZEL_CT_"; owned by the program.
extern TCachedFileInfosWithThumbsManager* GlobalCachedFilesWithThumbs;
