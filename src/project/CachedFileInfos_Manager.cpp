/*
 * Keeps a cached record and a thumbnail for files and shows the thumbnails from three image lists
 * of different sizes. Update is the usual way in: when the source file changed, the picture is
 * made anew, and otherwise it can come back from the JPEG saved for it. Both ways paint the shared
 * canvas ThumbnailToAdd_Large, from which AddThumbnailToImageLists derives the smaller pictures
 * and the masks. Canvas, lists and the table of names belong to the manager, so the work on them
 * runs under its cache lock. An entry refers to its images by one index that holds for all three
 * lists.
 */
#include "project/CachedFileInfos_Manager.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/ShellItems.h"
#include "platform/ZELPath.h"
#include "project/ThumbnailJpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

// One flag for the whole program, not one per manager: while an entry is being updated, Update of
// any other entry returns false at once.
std::atomic<bool> ThumbnailUpdateInProgress{false};
TCachedFileInfosWithThumbsManager* GlobalCachedFilesWithThumbs = nullptr;

namespace {

const QString kThumbCacheSource = QStringLiteral("ZEL Cache-file-manager");
constexpr int kThumbnailJpegQuality = 80;
constexpr int kShellIconSize = 32;
// Ends with the slash because GetExternalThumbedFile puts it straight between the directory and
// the file name.
const QString kExternalThumbnailFolder = QStringLiteral("ZEL thumbnails/");

void logThumbCache(const QString& Text) { GlobalApplicationHintText(Text, true, kThumbCacheSource); }

// The cache lock of a manager for one scope.
class TThumbCacheLock {
public:
    // The same thread takes this lock again while holding it: TCachedFileInfosWithThumb::Update
    // holds it and calls MakeFileInfosAndThumbnail, which locks once more. Enter_Access_CS
    // therefore has to allow re-entry, and each entry needs its own leave.
    explicit TThumbCacheLock(TCachedFileAccessManager& Manager) : FManager(Manager) { FManager.Enter_Access_CS(); }
    ~TThumbCacheLock() { FManager.Leave_Access_CS(); }
    TThumbCacheLock(const TThumbCacheLock&) = delete;
    TThumbCacheLock& operator=(const TThumbCacheLock&) = delete;

private:
    TCachedFileAccessManager& FManager;
};

// --- images ---------------------------------------------------------------------

// Bits per pixel of colour as the file stores them (a 32-bit format without
// alpha counts 24).
int thumbBitDepthOf(QImage::Format Format) {
    // Formats with unused bits are listed by hand, since their pixel format would count the
    // padding. RGBX64 occupies 64 bits but carries three channels of 16, so it counts 48.
    switch (Format) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            return 1;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Alpha8:
            return 8;
        case QImage::Format_Grayscale16:
        case QImage::Format_RGB16:
        case QImage::Format_RGB555:
        case QImage::Format_RGB444:
            return 16;
        case QImage::Format_RGB32:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
        case QImage::Format_RGBX8888:
            return 24;
        case QImage::Format_RGBX64:
            return 48;
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            return 64;
        case QImage::Format_Invalid:
            return 0;
        // Formats not listed count their full pixel size, alpha included: ARGB32 gives 32.
        default:
            return QImage::toPixelFormat(Format).bitsPerPixel();
    }
}

// Whether Qt reads files of this extension (".png").
bool thumbReaderTakesExtension(const QString& Extension) {
    // Built once on the first call and kept. The entries carry the leading dot, so the argument
    // must have it too: ".PNG" matches, "PNG" does not.
    static const QStringList formats = [] {
        QStringList list;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            list << u'.' + QString::fromLatin1(format).toLower();
        return list;
    }();
    return !Extension.isEmpty() && formats.contains(Extension.toLower());
}

// The icon of a file's type at the shell's large icon size: the desktop
// theme's icon on the main thread of a GUI program, else a plain page.
QImage thumbFileTypeIcon(const QMimeType& Mime) {
    QImage icon;
    // QIcon::pixmap makes a QPixmap, which needs a QGuiApplication and belongs to its main thread.
    // On a worker thread or in a console program the theme is left alone and the page below is
    // drawn.
    const bool themeUsable = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    if (themeUsable) {
        QIcon themed = QIcon::fromTheme(Mime.iconName());
        if (themed.isNull()) themed = QIcon::fromTheme(Mime.genericIconName());
        if (!themed.isNull())
            icon = themed.pixmap(kShellIconSize, kShellIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // A theme may deliver a smaller pixmap than asked for. Only an exact 32 x 32 icon is used, so
    // the result has the same size in every case.
    if (!icon.isNull() && icon.width() == kShellIconSize && icon.height() == kShellIconSize) return icon;
    icon = QImage(kShellIconSize, kShellIconSize, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(Qt::white);
    const QPolygon page({QPoint(6, 1), QPoint(20, 1), QPoint(26, 7), QPoint(26, 30), QPoint(6, 30)});
    painter.drawPolygon(page);
    painter.drawPolyline(QPolygon({QPoint(20, 1), QPoint(20, 7), QPoint(26, 7)}));
    return icon;
}

// Key of ThumbnailNamesAndIndexList. Each access to that table by name must go through here, or an
// entry registered under one spelling is not found under another.
QString thumbNameKey(const QString& Name) { return Name.toLower(); }

struct TExtensionColorRow {
    std::initializer_list<const char*> Extensions;
    int Red, Green, Blue;
};

// Lower case and with the dot, because FillExtensionsList_ImageFiles compares them exactly with
// the normalised items of the extension list. A new row must keep that form, otherwise its colour
// never takes effect.
const TExtensionColorRow kExtensionColors[] = {
    {{".jpg", ".jpeg", ".jif", ".jfif", ".jpe"}, 221, 221, 186},
    {{".bmp", ".rle", ".dib"}, 211, 211, 239},
    {{".emf", ".wmf"}, 176, 199, 125},
    {{".gif"}, 204, 219, 204},
    {{".png"}, 218, 182, 218},
    {{".tif", ".tiff", ".fax", ".eps"}, 176, 181, 219},
    {{".pcx", ".dcx", ".pcc", ".scr"}, 219, 214, 214},
    {{".tga", ".vst", ".vda", ".win", ".icb", ".afi"}, 214, 239, 239},
    {{".psd", ".pdd"}, 239, 239, 211},
    {{".psp"}, 221, 192, 147},
    {{".sgi", ".rgba", ".rgb", ".bw"}, 227, 187, 194},
    {{".rla", ".rpf"}, 239, 239, 211},
    {{".ppm", ".pgm", ".pbm"}, 221, 212, 149},
    {{".cel", ".pic", ".cut", ".pcd"}, 238, 239, 175},
};

}  // namespace

// ---------------------------------------------------------------------------
// Fitting and extensions
// ---------------------------------------------------------------------------

TThumbRect FitThumbRect(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, int Border) {
    // Places a source inside the target, with Right and Bottom exclusive. A source smaller in both
    // directions keeps its size and is centred; any other is fitted to the target. The fitting
    // keeps the proportions for a square target, which is what the callers here pass.
    TThumbRect rect;
    // With a target of 100 x 100, a source of 40 x 20 gives Left 30, Top 40, Right 70, Bottom 60.
    if (SourceWidth < TargetWidth && SourceHeight < TargetHeight) {
        rect.Left = (TargetWidth - SourceWidth) / 2;
        rect.Top = (TargetHeight - SourceHeight) / 2;
        rect.Right = rect.Left + SourceWidth;
        rect.Bottom = rect.Top + SourceHeight;
        // The border goes around the picture only if it fits on the left and at the top. With
        // Border 2 the 40 x 20 example grows to 28, 38, 72, 62.
        if (Border > 0 && rect.Left >= Border && rect.Top >= Border) {
            rect.Left -= Border;
            rect.Top -= Border;
            rect.Right += Border;
            rect.Bottom += Border;
        }
        return rect;
    }
    rect = {0, 0, TargetWidth, TargetHeight};
    // A square source fills the whole target. The test for the height also keeps the division
    // below from dividing by zero.
    if (SourceWidth == SourceHeight || SourceHeight <= 0) return rect;
    const float aspect = float(double(SourceWidth) / double(SourceHeight));
    if (aspect > 1.0f) {
        // A 200 x 100 source in a 100 x 100 target has aspect 2, so d is (100 - 50) / 2 = 25 and
        // the rectangle becomes 0, 25, 100, 75. Taking the same d off both edges keeps it centred.
        const int d = int((TargetHeight - TargetHeight / double(aspect)) / 2.0);
        rect.Top += d;
        rect.Bottom -= d;
    } else {
        const int d = int((TargetWidth - TargetWidth * double(aspect)) / 2.0);
        rect.Left += d;
        rect.Right -= d;
    }
    return rect;
}

// Brings each text to the form the list stores and sorts by: "PNG" and ".Png" both become ".png".
// Empty text stays empty and gets no dot.
QString TQMX_FileInfosWithThumbsExtensionsList::Normalised(const QString& Text) {
    const QString lower = Text.toLower();
    return lower.isEmpty() || lower.startsWith(u'.') ? lower : u'.' + lower;
}

int TQMX_FileInfosWithThumbsExtensionsList::IndexOf(const QString& Text) const {
    const QString key = Normalised(Text);
    // The binary search relies on FItems being sorted by the normalised text, which Add keeps up
    // by inserting at the lower bound.
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                                     [](const auto& Item, const QString& K) { return Item.first < K; });
    return it != FItems.end() && it->first == key ? int(it - FItems.begin()) : -1;
}

// An extension already present is not added twice; its index comes back and its colour stays. A
// new one is inserted in sorted order with an invalid colour, which shifts the items behind it, so
// indexes obtained earlier may no longer fit.
int TQMX_FileInfosWithThumbsExtensionsList::Add(const QString& Text) {
    const QString key = Normalised(Text);
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                                     [](const auto& Item, const QString& K) { return Item.first < K; });
    if (it != FItems.end() && it->first == key) return int(it - FItems.begin());
    return int(FItems.insert(it, {key, QColor()}) - FItems.begin());
}

// For an extension already listed this replaces the colour and leaves the rest as it is.
int TQMX_FileInfosWithThumbsExtensionsList::AddColor(const QString& Text, const QColor& Color) {
    const int index = Add(Text);
    if (index >= 0) SetColors(index, Color);
    return index;
}

void TQMX_FileInfosWithThumbsExtensionsList::SetCommaText(const QString& Text) {
    FItems.clear();
    QString item;
    // The comma appended to the text closes the last item, so no extra step is needed after the
    // loop. Spaces separate as well as commas, and empty items between separators are skipped:
    // ".png, .jpg" gives two items.
    for (const QChar c : Text + u',') {
        if (c == u',' || c.isSpace()) {
            if (!item.isEmpty()) Add(item);
            item.clear();
        } else {
            item += c;
        }
    }
}

QString TQMX_FileInfosWithThumbsExtensionsList::Item(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].first : QString();
}

// An index out of range, such as the -1 of a failed IndexOf, gives an invalid colour, the same
// answer as for an extension without one.
QColor TQMX_FileInfosWithThumbsExtensionsList::GetColors(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].second : QColor();
}

void TQMX_FileInfosWithThumbsExtensionsList::SetColors(int Index, const QColor& Color) {
    if (Index >= 0 && Index < Count()) FItems[size_t(Index)].second = Color;
}

// Joins the decoders' patterns with semicolons, then drops the asterisks and turns the semicolons
// into commas: "*.PNG" and "*.JPG" become ".PNG, .JPG". Case does not matter here, as SetCommaText
// lowers it through Add.
QString ImageDecoderExtensionsCommaText(const std::vector<TImageDecoderInfo>& Decoders) {
    QString patterns;
    bool first = true;
    for (const TImageDecoderInfo& decoder : Decoders) {
        // Icon files are left out of the extension list, so IndexOf does not find ".ico". When ICO
        // comes first, the text starts with a separator, which SetCommaText skips as an empty
        // item.
        if (decoder.FormatDescription.compare(QLatin1String("ICO"), Qt::CaseInsensitive) != 0) {
            if (!first) patterns += u';';
            patterns += decoder.FilenameExtension;
        }
        first = false;
    }
    QString text;
    for (const QChar c : patterns) {
        if (c == u';')
            text += QStringLiteral(", ");
        else if (c != u'*')
            text += c;
    }
    return text;
}

std::vector<TImageDecoderInfo> QtImageReaderDecoders() {
    std::vector<TImageDecoderInfo> decoders;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        // The upper-case format name serves as description and as pattern: "png" becomes "PNG"
        // with "*.PNG".
        const QString name = QString::fromLatin1(format).toUpper();
        decoders.push_back({name, QStringLiteral("*.") + name});
    }
    return decoders;
}

// ---------------------------------------------------------------------------
// TCachedFileInfosWithThumb
// ---------------------------------------------------------------------------

TCachedFileInfosWithThumb::TCachedFileInfosWithThumb(const QString& aFileName, TCachedFileAccessManager* aParentManager)
    : TCachedFileInfos(aFileName, aParentManager) {
    FDescription = QStringLiteral("Unknown filetype");
}

// Null when the entry has no parent or a manager of another class. Update and DrawThumb test for
// that before they touch thumbnails.
TCachedFileInfosWithThumbsManager* TCachedFileInfosWithThumb::GetParentManager() const {
    return dynamic_cast<TCachedFileInfosWithThumbsManager*>(FParentManager);
}

// The name under which a thumbnail is shared. A picture of the file itself goes by the full file
// name, a picture of a file type by the extension, so all entries of that type meet on one image.
QString TCachedFileInfosWithThumb::GetThumbnailName() const {
    return FThumbnailType == cfitFileNameThumbnail ? FFileName : GetFileExtension(FFileName);
}

void TCachedFileInfosWithThumb::WriteEntry(TSectionItemDatei& File, const QString& Section) {
    TCachedFileInfos::WriteEntry(File, Section);
    File.WriteBoolean(Section, QStringLiteral("KnownFileType"), FKnownFileType);
    File.WriteInteger(Section, QStringLiteral("Width"), FWidth);
    File.WriteInteger(Section, QStringLiteral("Height"), FHeight);
    File.WriteInteger(Section, QStringLiteral("BitDepth"), FBitDepth);
    File.WriteInteger(Section, QStringLiteral("Type"), int(FThumbnailType));
    // FThumbRect is stored along with the sizes because the mask is rebuilt from it when the
    // thumbnail is loaded from its file. FThumbnailIndex is not written here: it refers to lists
    // that exist only in memory.
    File.WriteTRect(Section, QStringLiteral("ThumbRect"), FThumbRect.ToQRect());
}

// Each value missing in the file keeps what the entry already holds, since the current field is
// passed as the default.
void TCachedFileInfosWithThumb::ReadEntry(TSectionItemDatei& File, const QString& Section) {
    TCachedFileInfos::ReadEntry(File, Section);
    FKnownFileType = File.ReadBoolean(Section, QStringLiteral("KnownFileType"), FKnownFileType);
    const int64_t type = File.ReadInteger(Section, QStringLiteral("Type"), int(FThumbnailType));
    // Any number other than that of cfitFileNameThumbnail is read as the file-type kind, so the
    // field never holds a value outside these two.
    FThumbnailType = type == cfitFileNameThumbnail ? cfitFileNameThumbnail : cfitFileEndingThumbnail;
    // Limited while still 64 bits wide, because narrowing first could wrap a large number around:
    // 5000000000 becomes 2147483647.
    FWidth = int(std::clamp<int64_t>(File.ReadInteger(Section, QStringLiteral("Width"), FWidth), INT32_MIN, INT32_MAX));
    FHeight =
        int(std::clamp<int64_t>(File.ReadInteger(Section, QStringLiteral("Height"), FHeight), INT32_MIN, INT32_MAX));
    FBitDepth = int(
        std::clamp<int64_t>(File.ReadInteger(Section, QStringLiteral("BitDepth"), FBitDepth), INT32_MIN, INT32_MAX));
    // A rectangle that cannot be read costs only itself: the exception is logged, FThumbRect keeps
    // its former value and the entry stays usable.
    try {
        const QRect rect = File.ReadTRect(Section, QStringLiteral("ThumbRect"), FThumbRect.ToQRect());
        const int size = TCachedFileInfosWithThumbsManager::cLargeThumbnailSize;
        // Right and bottom are computed as left + width and top + height, because QRect::right()
        // lies one less: left 10 and width 20 give 29 there, while the exclusive edge is 30.
        // Clamping keeps the mask rectangle within the large canvas.
        FThumbRect = {std::clamp(rect.left(), 0, size), std::clamp(rect.top(), 0, size),
                      std::clamp(rect.left() + rect.width(), 0, size), std::clamp(rect.top() + rect.height(), 0, size)};
    } catch (const std::exception& e) {
        logThumbCache(QStringLiteral("Cache entry ") + FFileName + QStringLiteral(": ThumbRect ignored (") +
                      QString::fromLocal8Bit(e.what()) + u')');
    }
}

// Returns true only when MakeFileInfosAndThumbnail succeeded. Reloading a saved thumbnail gives
// false, and so does an update turned away because another is running. Without a thumbnail manager
// the base class's answer is passed on.
bool TCachedFileInfosWithThumb::Update(bool Refresh) {
    if (ThumbnailUpdateInProgress.load()) return false;
    const bool changed = TCachedFileInfos::Update(Refresh);
    TCachedFileInfosWithThumbsManager* manager = GetParentManager();
    if (!manager) return changed;
    const TThumbCacheLock lock(*manager);
    bool expected = false;
    // The test at the top took no lock, so another thread may have begun since. The exchange
    // settles it: of several callers one turns the flag from false to true and the others leave.
    // Holding the lock is not enough, as the flag is shared by managers with separate locks.
    if (!ThumbnailUpdateInProgress.compare_exchange_strong(expected, true)) return false;
    // Clears the flag on every way out, exceptions included; a flag left set would block all later
    // updates. Being declared after the lock, it is destroyed first, so the flag is down before
    // the next thread gets in.
    struct TClearFlag {
        ~TClearFlag() { ThumbnailUpdateInProgress.store(false); }
    } clearFlag;

    bool result = false;
    const bool need = changed || Refresh || !Infos_UpToDate();
    if (FSourceFileAvailable) {
        if (need) {
            // The new picture is saved as well, so that a later run or a cleared image list can
            // take it from its file.
            result = manager->MakeFileInfosAndThumbnail(*this);
            // A negative index means the entry has no image in the lists, as after
            // WindowsColorsChanged, although its data may still be current.
            manager->AddThumbnailToImageLists(*this, true);
        } else if (FThumbnailIndex < 0) {
            // The information is current: the thumbnail comes back from its file.
            const QString stored = manager->OwnThumbnailPath(FSourceFileName);
            QImage picture;
            if (!stored.isEmpty() && QFileInfo(stored).isFile()) picture = QImageReader(stored).read();
            // A saved thumbnail that is missing or unreadable is no error; the picture is simply
            // made again from the source file.
            if (picture.isNull()) {
                result = manager->MakeFileInfosAndThumbnail(*this);
                manager->AddThumbnailToImageLists(*this, true);
            } else {
                // The saved file holds the whole canvas, margins included, so it is drawn at the
                // origin without fitting. The entry's FThumbRect still tells where the picture
                // lies in it.
                manager->ThumbnailToAdd_Large.fill(Qt::black);
                QPainter painter(&manager->ThumbnailToAdd_Large);
                painter.drawImage(0, 0, picture);
                painter.end();
                // False, because the picture has just been read from the saved file and need not
                // be written again.
                manager->AddThumbnailToImageLists(*this, false);
            }
        }
        RegisterFileAccess();
    }
    return result;
}

bool TCachedFileInfosWithThumb::DrawThumb(QPainter& Painter, const QRect& DestRect, const QColor& ClearColor,
                                          const QColor& BlendColor, int DrawStyle) {
    TCachedFileInfosWithThumbsManager* manager = GetParentManager();
    if (!manager) return false;
    const int size = TCachedFileInfosWithThumbsManager::cLargeThumbnailSize;
    // At the exact large size the image list draws straight to the target, and ClearColor plays no
    // part. Any other size is composed in a buffer of the large size first and then scaled as a
    // whole.
    const TQMXImageListRGB8& large = manager->ImageListLargeThumbnails();
    if (DestRect.width() == size && DestRect.height() == size)
        return large.Draw(Painter, FThumbnailIndex, DestRect.topLeft(), BlendColor, DrawStyle);
    QImage buffer(size, size, QImage::Format_ARGB32);
    if (!ClearColor.isValid()) {
        // What is already there shows around the picture.
        QImage under(DestRect.size(), QImage::Format_ARGB32);
        under.fill(Qt::transparent);
        // The background can be read back only when the painter works on a QImage; for other
        // devices it stays transparent.
        if (auto* device = dynamic_cast<QImage*>(Painter.device()))
            under = device->copy(DestRect).convertToFormat(QImage::Format_ARGB32);
        buffer = under.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        buffer.fill(ClearColor);
    }
    bool drawn = false;
    {
        QPainter bufferPainter(&buffer);
        // The overlay bits are taken out of the style because the link mark is drawn separately on
        // the next line. Any overlay bit leads to that same mark, which is then scaled together
        // with the picture.
        drawn = large.Draw(bufferPainter, FThumbnailIndex, QPoint(0, 0), BlendColor, DrawStyle & ~ILD_OVERLAYMASK);
        if (DrawStyle & ILD_OVERLAYMASK) bufferPainter.drawImage(0, 0, LinkOverlayBitmap());
    }
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(DestRect, buffer);
    Painter.restore();
    return drawn;
}

// ---------------------------------------------------------------------------
// TCachedFileInfosWithThumbsManager
// ---------------------------------------------------------------------------

TCachedFileInfosWithThumbsManager::TCachedFileInfosWithThumbsManager(const QString& aName,
                                                                     const QString& aCacheFilePrefix)
    : TCachedFileAccessManager(aName, aCacheFilePrefix),
      FImageListLargeThumbnails(cLargeThumbnailSize, 32, true),
      FImageListMediumThumbnails(cMediumThumbnailSize, 32, true),
      FImageListSmallThumbnails(cSmallThumbnailSize, 32, true),
      ThumbnailToAdd_Large(cLargeThumbnailSize, cLargeThumbnailSize, QImage::Format_RGB888),
      ThumbnailToAdd_Medium(cMediumThumbnailSize, cMediumThumbnailSize, QImage::Format_RGB888),
      ThumbnailToAdd_Small(cSmallThumbnailSize, cSmallThumbnailSize, QImage::Format_RGB888),
      ThumbMaskToAdd_Large(cLargeThumbnailSize, cLargeThumbnailSize, QImage::Format_RGB888),
      ThumbMaskToAdd_Medium(cMediumThumbnailSize, cMediumThumbnailSize, QImage::Format_RGB888),
      ThumbMaskToAdd_Small(cSmallThumbnailSize, cSmallThumbnailSize, QImage::Format_RGB888) {
    FillExtensionsList_ImageFiles(true);
    // The canvases are allocated once and reused for each thumbnail, so their contents are valid
    // only until the next one is made under the lock.
    for (QImage* image : {&ThumbnailToAdd_Large, &ThumbnailToAdd_Medium, &ThumbnailToAdd_Small}) image->fill(Qt::black);
    for (QImage* mask : {&ThumbMaskToAdd_Large, &ThumbMaskToAdd_Medium, &ThumbMaskToAdd_Small}) mask->fill(Qt::white);
}

TCachedFileInfosWithThumbsManager::~TCachedFileInfosWithThumbsManager() {
    // The base destructor no longer knows this cache's version and entries'
    // files: the list is written here.
    if (!ApplicationShutdownFinished.load()) Save();
    // Cleared whether or not Save ran above, so that the base destructor does not write the list
    // afterwards.
    FSaveWhenDestroyed = false;
}

TCachedFileInfosRef TCachedFileInfosWithThumbsManager::CreateElement(const QString& aFileName) {
    // Entries must be made as shared pointers of this class: AddThumbnailToImageLists registers
    // them through weak_from_this, and the lookups here cast to this type.
    return std::make_shared<TCachedFileInfosWithThumb>(aFileName, this);
}

// Turns a stored name into a path in the cache folder, or gives an empty string when it is not a
// plain file name or not one of this cache. "../a.jpg" gives an empty string. Callers read, write
// or delete only after testing for that.
QString TCachedFileInfosWithThumbsManager::OwnThumbnailPath(const QString& SourceFileName) {
    if (SourceFileName.isEmpty() || SourceFileName.contains(u'/') || SourceFileName.contains(u'\\') ||
        SourceFileName == QLatin1String(".") || SourceFileName == QLatin1String(".."))
        return QString();
    const QString path = CacheLocation() + SourceFileName;
    return IsOwnCacheFile(path) ? path : QString();
}

void TCachedFileInfosWithThumbsManager::FileInfosRemoved(TCachedFileInfos& Entry) {
    auto* entry = dynamic_cast<TCachedFileInfosWithThumb*>(&Entry);
    if (!entry) return;
    const auto name = ThumbnailNamesAndIndexList.find(thumbNameKey(entry->GetThumbnailName()));
    if (name != ThumbnailNamesAndIndexList.end()) {
        // The name may by now belong to another living entry that shows the same image; then the
        // registration stays.
        const TCachedFileInfosWithThumbRef owner = name->second.lock();
        if (!owner || owner.get() == entry) ThumbnailNamesAndIndexList.erase(name);
    }
    // Its thumbnail file goes with it unless another entry shows the same one.
    const QString thumbnail = OwnThumbnailPath(entry->SourceFileName());
    if (thumbnail.isEmpty() || entry->File_IsCachedFile()) return;
    const int count = FileInfosCount();
    // Entries sharing a thumbnail have the same source file name, so the file may go only after no
    // other entry was found using it. The removed entry is skipped, as it may still be in the
    // list.
    for (int i = 0; i < count; ++i) {
        const TCachedFileInfosRef other = GetFileInfos_ByIndex(i);
        if (other && other.get() != entry &&
            other->SourceFileName().compare(entry->SourceFileName(), Qt::CaseInsensitive) == 0)
            return;
    }
    if (QFileInfo(thumbnail).isFile() && !QFile::remove(thumbnail))
        logThumbCache(QStringLiteral("Cache-entry thumbnail ") + thumbnail + QStringLiteral(" could not be deleted"));
}

void TCachedFileInfosWithThumbsManager::ClearCache() {
    // Held over both steps, so no other thread can find a registered name whose entry has just
    // been dropped.
    const TThumbCacheLock lock(*this);
    TCachedFileAccessManager::ClearCache();
    // The forgotten entries' images stay in the lists (with the link mark).
    ThumbnailNamesAndIndexList.clear();
}

void TCachedFileInfosWithThumbsManager::Update(bool Refresh) { TCachedFileAccessManager::Update(Refresh); }

// The extension is looked up first because it costs no disk access. Only other files are checked
// for an external thumbnail.
bool TCachedFileInfosWithThumbsManager::IsUsableFile(const QString& FileName) {
    if (FileName.isEmpty()) return false;
    if (FExtensionsList_Images.IndexOf(GetFileExtension(FileName)) >= 0) return true;
    return IsExternalThumbedFile(FileName);
}

bool TCachedFileInfosWithThumbsManager::IsExternalThumbedFile(const QString& FileName) {
    QString ignored;
    return GetExternalThumbedFile(FileName, ignored);
}

bool TCachedFileInfosWithThumbsManager::IsExternalThumbedFile(const TNamespace& NS) {
    if (NS.OffLine() || !NS.Filesystem()) return false;
    // For a link the thumbnail is looked up beside its target, not beside the link.
    return IsExternalThumbedFile(NS.Link() ? NS.LinkInfo().FullPathAndNameOfFileToExecute : NS.NameForParsing());
}

// Looks for a picture in a subfolder next to the file: "/a/clip.avi" leads to "/a/ZEL
// thumbnails/clip.avi.jpg", then to the same name with ".bmp". The file's own extension is kept,
// so clip.avi and clip.mov can have different pictures. On false the output is empty.
bool TCachedFileInfosWithThumbsManager::GetExternalThumbedFile(const QString& FileName,
                                                               QString& ExternalThumbnailFileName) {
    ExternalThumbnailFileName.clear();
    // Network names are refused before any file is tested, since such a test could wait a long
    // time for a server.
    if (FileName.isEmpty() || FileName.startsWith(u'\\') || FileName.startsWith(QLatin1String("//")) ||
        IsNetworkPath(FileName))
        return false;
    const QString native = ZELPath::ToNative(FileName);
    const qsizetype slash = native.lastIndexOf(u'/');
    if (slash < 0) return false;
    const QString base = native.left(slash + 1) + kExternalThumbnailFolder + native.mid(slash + 1);
    for (const char* extension : {".jpg", ".bmp"}) {
        const QString candidate = base + QLatin1String(extension);
        if (QFileInfo(candidate).isFile()) {
            ExternalThumbnailFileName = candidate;
            return true;
        }
    }
    return false;
}

void TCachedFileInfosWithThumbsManager::FillExtensionsList_ImageFiles(bool FillColors) {
    // Rebuilds the list from nothing, so colours set earlier are lost, also when FillColors is
    // false.
    FExtensionsList_Images.SetCommaText(ImageDecoderExtensionsCommaText(QtImageReaderDecoders()));
    if (!FillColors) return;
    for (int i = 0; i < FExtensionsList_Images.Count(); ++i) {
        const QString extension = FExtensionsList_Images.Item(i);
        for (const TExtensionColorRow& row : kExtensionColors) {
            const bool holds = std::any_of(row.Extensions.begin(), row.Extensions.end(),
                                           [&](const char* e) { return extension == QLatin1String(e); });
            if (holds) {
                FExtensionsList_Images.SetColors(i, QColor(row.Red, row.Green, row.Blue));
                break;
            }
        }
    }
}

TCachedFileInfosWithThumbRef TCachedFileInfosWithThumbsManager::GetFileInfosWithThumb(const QString& aFileName,
                                                                                      bool ForceUseable,
                                                                                      bool DoUpdate) {
    // Held from the lookup to the end of the update, so the entry cannot change in between. The
    // result of Update is not passed on: a non-null entry may still lack a current thumbnail.
    const TThumbCacheLock lock(*this);
    auto entry = std::dynamic_pointer_cast<TCachedFileInfosWithThumb>(GetFileInfos(aFileName, ForceUseable));
    if (entry && DoUpdate) entry->Update(false);
    return entry;
}

TCachedFileInfosWithThumbRef TCachedFileInfosWithThumbsManager::GetFileInfosWithThumb_ByIndex(int Index) {
    return std::dynamic_pointer_cast<TCachedFileInfosWithThumb>(GetFileInfos_ByIndex(Index));
}

void TCachedFileInfosWithThumbsManager::WindowsColorsChanged() {
    const TThumbCacheLock lock(*this);
    ThumbnailNamesAndIndexList.clear();
    const int count = FileInfosCount();
    // Every entry loses its index before the lists are emptied, as the old numbers would point to
    // other images once the lists fill again. The next Update finds the negative index and reloads
    // the saved thumbnail.
    for (int i = 0; i < count; ++i)
        if (const TCachedFileInfosWithThumbRef entry = GetFileInfosWithThumb_ByIndex(i)) entry->FThumbnailIndex = -1;
    FImageListLargeThumbnails.Clear();
    FImageListMediumThumbnails.Clear();
    FImageListSmallThumbnails.Clear();
}

void TCachedFileInfosWithThumbsManager::AssignToThumbnail(TCachedFileInfosWithThumb& Entry, const QImage& Picture,
                                                          QSize SourceSize) {
    QImage& large = ThumbnailToAdd_Large;
    large.fill(Qt::red);
    // The caller passes the original size when Picture was read reduced; otherwise a small decoded
    // picture would be fitted as if the file itself were that small.
    if (!SourceSize.isValid()) SourceSize = Picture.size();
    Entry.FThumbRect =
        FitThumbRect(SourceSize.width(), SourceSize.height(), large.width(), large.height(), FBorderWidth);
    large.fill(QColor(238, 130, 238));
    QRect target = Entry.FThumbRect.ToQRect();
    // FThumbRect includes the border, so the picture is drawn inside it and the border shows the
    // fill colour. With a border of 2, a rectangle from 0 to 100 holds the picture from 2 to 98.
    if (FBorderWidth != 0) target.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    QPainter painter(&large);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, Picture);
}

// Fills the entry's data and paints ThumbnailToAdd_Large; the caller must then hand both to
// AddThumbnailToImageLists before the canvas is used again. It fails when the file's attributes
// cannot be read or the hook at the end says so. An image that cannot be decoded is only logged
// and leaves a black canvas.
bool TCachedFileInfosWithThumbsManager::MakeFileInfosAndThumbnail(TCachedFileInfosWithThumb& Entry) {
    const TThumbCacheLock lock(*this);
    Entry.FKnownFileType = false;
    ThumbnailToAdd_Large.fill(Qt::black);
    TFileInformation info;
    bool result = GetFileAttributesInfo(Entry.FFileName, info);
    if (result) {
        Entry.FFileInfos = info;
        const QString extension = GetFileExtension(Entry.FFileName);
        if (thumbReaderTakesExtension(extension)) {
            Entry.FKnownFileType = true;
            QImageReader reader(Entry.FFileName);
            const QSize stored = reader.size();
            if (stored.isValid()) {
                // A large picture is read at the size it takes in the thumbnail.
                const TThumbRect fit = FitThumbRect(stored.width(), stored.height(), cLargeThumbnailSize,
                                                    cLargeThumbnailSize, FBorderWidth);
                // Must be set before read(), which then delivers the picture already reduced and
                // spares the memory of the full size. On a canvas of 100, a 4000 x 3000 photo is
                // read at 100 x 75. Smaller pictures are read as they are.
                if (stored.width() > fit.Right - fit.Left || stored.height() > fit.Bottom - fit.Top)
                    reader.setScaledSize(QSize(std::max(fit.Right - fit.Left, 1), std::max(fit.Bottom - fit.Top, 1)));
            }
            const QImage::Format format = reader.imageFormat();
            const QImage picture = reader.read();
            if (!picture.isNull()) {
                // Width, height and description report the file's own size, not the reduced one.
                // Only when the reader cannot tell it in advance does the size of the decoded
                // picture count.
                const QSize size = stored.isValid() ? stored : picture.size();
                Entry.FWidth = size.width();
                Entry.FHeight = size.height();
                // The depth comes from the format the reader reports for the file, since the
                // decoded picture may have been converted. Its format serves only when the reader
                // reports none.
                Entry.FBitDepth = thumbBitDepthOf(format != QImage::Format_Invalid ? format : picture.format());
                Entry.FDescription = QString::number(size.width()) + u'x' + QString::number(size.height());
                Entry.FThumbnailType = cfitFileNameThumbnail;
                // Fitted by the stored size, drawn from what was read.
                AssignToThumbnail(Entry, picture, size);
            } else {
                logThumbCache(QStringLiteral("Thumbnail: ") + Entry.FFileName + QStringLiteral(" cannot be read (") +
                              reader.errorString() + u')');
            }
        } else {
            Entry.FKnownFileType = IsKnownFileType(Entry.FFileName, true);
            const std::unique_ptr<TNamespace> item = TNamespace::CreateFromFileName(Entry.FFileName);
            if (item) {
                const QMimeType mime = QMimeDatabase().mimeTypeForFile(Entry.FFileName);
                const QImage icon = thumbFileTypeIcon(mime);
                Entry.FWidth = icon.width();
                Entry.FHeight = icon.height();
                // For files that are not images the depth also tells where the picture came from:
                // 0 for the type's icon, cExternalThumbnailBitDepth for an external thumbnail.
                Entry.FBitDepth = 0;
                Entry.FDescription = mime.comment().isEmpty() ? mime.name() : mime.comment();
                Entry.FThumbnailType = cfitFileNameThumbnail;
                bool externalDrawn = false;
                // An exception here must not cost the entry its thumbnail: it is logged,
                // externalDrawn stays false and the icon is drawn instead.
                try {
                    QString external;
                    if (GetExternalThumbedFile(Entry.FFileName, external)) {
                        const QImage picture = QImageReader(external).read();
                        if (!picture.isNull()) {
                            Entry.FWidth = picture.width();
                            Entry.FHeight = picture.height();
                            Entry.FBitDepth = TCachedFileInfosWithThumb::cExternalThumbnailBitDepth;
                            AssignToThumbnail(Entry, picture);
                            externalDrawn = true;
                        }
                    }
                } catch (const std::exception& e) {
                    logThumbCache(QStringLiteral("External thumbnail of ") + Entry.FFileName + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(e.what()));
                }
                if (!externalDrawn) AssignToThumbnail(Entry, icon);
            }
        }
    }
    // The hook runs under the cache lock, after the standard fields are filled and before the
    // picture reaches the image lists. Its answer replaces the result.
    if (result && EvFillEnhancedFileInfos) result = EvFillEnhancedFileInfos(Entry);
    MarkToSave();
    return result;
}

// Needs the finished large canvas and the FThumbRect that belongs to it. In the masks black marks
// the picture and white the margin around it.
void TCachedFileInfosWithThumbsManager::ScaleThumbnailAndBuildMasks(TCachedFileInfosWithThumb& Entry) {
    ThumbnailToAdd_Medium = ThumbnailToAdd_Large.scaled(cMediumThumbnailSize, cMediumThumbnailSize,
                                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ThumbnailToAdd_Small = ThumbnailToAdd_Large.scaled(cSmallThumbnailSize, cSmallThumbnailSize, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    ThumbMaskToAdd_Large.fill(Qt::white);
    {
        QPainter painter(&ThumbMaskToAdd_Large);
        painter.fillRect(Entry.FThumbRect.ToQRect(), Qt::black);
    }
    // Scaled without smoothing, which is the default of QImage::scaled. Smoothing would put grey
    // values on the edges, where the mask should know only black and white.
    ThumbMaskToAdd_Medium = ThumbMaskToAdd_Large.scaled(cMediumThumbnailSize, cMediumThumbnailSize);
    ThumbMaskToAdd_Small = ThumbMaskToAdd_Large.scaled(cSmallThumbnailSize, cSmallThumbnailSize);
}

// The table holds weak references, so a name whose entry is gone gives null just like an unknown
// one. The result can also be Entry itself, when it was registered earlier.
TCachedFileInfosWithThumbRef TCachedFileInfosWithThumbsManager::FindSharedThumbnail(
    const TCachedFileInfosWithThumb& Entry) {
    const auto name = ThumbnailNamesAndIndexList.find(thumbNameKey(Entry.GetThumbnailName()));
    return name == ThumbnailNamesAndIndexList.end() ? nullptr : name->second.lock();
}

// Writes the large canvas to the entry's file in the cache folder. A failure is only logged: the
// picture still reaches the image lists, and Update makes it again when it later finds no file.
void TCachedFileInfosWithThumbsManager::SaveThumbnailFile(TCachedFileInfosWithThumb& Entry) {
    const QString path = OwnThumbnailPath(Entry.FSourceFileName);
    if (path.isEmpty()) {
        logThumbCache(QStringLiteral("Thumbnail of ") + Entry.FFileName + QStringLiteral(" not saved: [") +
                      Entry.FSourceFileName + QStringLiteral("] is no file of this cache"));
        return;
    }
    const QByteArray jpeg = EncodeJpegRGB(ThumbnailToAdd_Large, kThumbnailJpegQuality);
    if (jpeg.isEmpty()) {
        logThumbCache(QStringLiteral("Thumbnail of ") + Entry.FFileName + QStringLiteral(" could not be encoded"));
        return;
    }
    // A link of that name is replaced, never written through.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted write
    // leaves no half-written thumbnail under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        logThumbCache(QStringLiteral("Thumbnail ") + path + QStringLiteral(" could not be written: ") +
                      file.errorString());
}

int TCachedFileInfosWithThumbsManager::ResetAllThumbnails() {
    const TThumbCacheLock lock(*this);
    FImageListLargeThumbnails.Clear();
    FImageListMediumThumbnails.Clear();
    FImageListSmallThumbnails.Clear();
    // The names stay registered, but with index -1 AddThumbnailToImageLists no longer treats their
    // entries as owners of an image to share.
    for (auto& name : ThumbnailNamesAndIndexList)
        if (const TCachedFileInfosWithThumbRef entry = name.second.lock()) entry->FThumbnailIndex = -1;
    return -1;
}

// Expects the picture in ThumbnailToAdd_Large and its place in Entry.FThumbRect. It gives the
// entry its file name and index, and with SaveFile writes the JPEG too.
void TCachedFileInfosWithThumbsManager::AddThumbnailToImageLists(TCachedFileInfosWithThumb& Entry, bool SaveFile) {
    if (!Entry.FParentManager) return;
    const TThumbCacheLock lock(*this);
    const TCachedFileInfosWithThumbRef shared = FindSharedThumbnail(Entry);
    // An image already listed under this name is replaced in place, so the index stays valid for
    // the entries showing it and the lists do not grow. This is also the path of an entry being
    // refreshed: added first with index 5, it finds itself here and replaces image 5.
    if (shared && shared->FThumbnailIndex >= 0) {
        Entry.SetSourceFileName(shared->FSourceFileName);
        Entry.FThumbnailIndex = shared->FThumbnailIndex;
        if (SaveFile) SaveThumbnailFile(Entry);
        ScaleThumbnailAndBuildMasks(Entry);
        FImageListLargeThumbnails.ReplaceBitmap_pf24(Entry.FThumbnailIndex, &ThumbnailToAdd_Large,
                                                     &ThumbMaskToAdd_Large);
        FImageListMediumThumbnails.ReplaceBitmap_pf24(Entry.FThumbnailIndex, &ThumbnailToAdd_Medium,
                                                      &ThumbMaskToAdd_Medium);
        FImageListSmallThumbnails.ReplaceBitmap_pf24(Entry.FThumbnailIndex, &ThumbnailToAdd_Small,
                                                     &ThumbMaskToAdd_Small);
        return;
    }
    const QString source =
        Entry.FThumbnailType == cfitFileNameThumbnail ? Entry.FFileName : GetFileExtension(Entry.FFileName);
    // Set before SaveThumbnailFile, which builds its path from this name.
    Entry.SetSourceFileName(CacheFilePrefix() + CreateUniqueCachedFileID(source) + QStringLiteral(".jpg"));
    if (SaveFile) SaveThumbnailFile(Entry);
    ScaleThumbnailAndBuildMasks(Entry);
    int index = FImageListLargeThumbnails.AddBitmap_pf24(&ThumbnailToAdd_Large, &ThumbMaskToAdd_Large);
    // A negative index means the list took no more images. All three lists are then emptied and
    // the add is tried once more.
    if (index < 0) {
        ResetAllThumbnails();
        index = FImageListLargeThumbnails.AddBitmap_pf24(&ThumbnailToAdd_Large, &ThumbMaskToAdd_Large);
    }
    // The smaller lists get an image only when the large one did. All three must grow in step,
    // because the one index is used for each of them.
    if (index >= 0) {
        FImageListMediumThumbnails.AddBitmap_pf24(&ThumbnailToAdd_Medium, &ThumbMaskToAdd_Medium);
        FImageListSmallThumbnails.AddBitmap_pf24(&ThumbnailToAdd_Small, &ThumbMaskToAdd_Small);
    }
    // Still negative if the second try failed too; the next Update then sees an entry without an
    // image and tries again.
    Entry.FThumbnailIndex = index;
    auto& registered = ThumbnailNamesAndIndexList[thumbNameKey(Entry.GetThumbnailName())];
    // A new name starts with an empty reference, which counts as expired, so the entry is
    // registered. A living entry already holding the name keeps it.
    if (registered.expired()) registered = Entry.weak_from_this();
}
