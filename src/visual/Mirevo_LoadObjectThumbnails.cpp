// The thumbnails of a load-object command: a direct image level's (or
// mask's) thumbnail, made when the command binds its files, and the
// thumbnail of its streaming media's source, kept per source name.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFileInfos_Manager.h"
#include "services/VideoServices.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <exception>

namespace {

// Source names compare without the letter case of A to Z only.
QString asciiLower(const QString& Text) {
    QString out = Text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

}  // namespace

QImage MirevoFileThumbnail(const QString& File, int Size) {
    if (File.isEmpty() || Size < 1 || !QFileInfo(File).isFile()) return {};
    QImageReader reader(File);
    const QSize source = reader.size();
    if (source.isValid()) reader.setScaledSize(source.scaled(Size, Size, Qt::KeepAspectRatio));
    return FittedThumbnail(reader.read(), Size);
}

QImage FittedThumbnail(QImage picture, int Size) {
    if (picture.isNull() || Size < 1) return {};
    if (picture.width() > Size || picture.height() > Size)
        picture = picture.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centred on a transparent square: no background colour.
    QImage thumb(Size, Size, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    QPainter p(&thumb);
    p.drawImage(QPoint((Size - picture.width()) / 2, (Size - picture.height()) / 2), picture);
    p.end();
    return thumb;
}

void TMirevoObjectLoadObjectCommand::UpdateDirectImageThumbnails() {
    // A direct image whose file is there: its thumbnail and, with the
    // original aspect ratio (type 0), the file's width / height (1 while the
    // file information cache does not know the file's size).
    const auto take = [](const QString& File, bool Direct, bool Skip, QImage& Thumbnail, int32_t AspectType,
                         float& AspectRatio) {
        Thumbnail = QImage();
        if (!Direct || Skip || File.isEmpty() || !QFileInfo(File).isFile()) return;
        Thumbnail = MirevoFileThumbnail(File, 256);
        if (AspectType != 0) return;
        AspectRatio = 1.0f;
        TCachedFileInfosWithThumbsManager* cache = GlobalCachedFilesWithThumbs;
        const TCachedFileInfosWithThumbRef infos = cache ? cache->GetFileInfosWithThumb(File, false, true) : nullptr;
        if (infos && infos->Height() != 0) AspectRatio = float(double(infos->Width()) / double(infos->Height()));
    };
    for (auto& l : FImageData)
        take(l.ImageInfos.RGBFileName, l.ImageDirect, l.VideoPlayback || l.RenderTarget, l.ImageDirect_CachedThumbnail,
             l.ImageAspectRatioType, l.ImageAspectRatio);
    for (auto& m : FShaderMasks)
        take(m.ImageInfos.RGBFileName, m.ImageDirect, m.VideoPlayback || m.RenderTarget, m.ImageDirect_CachedThumbnail,
             m.ImageAspectRatioType, m.ImageAspectRatio);
}

const QImage* TMirevoObjectLoadObjectCommand::GetStreamingMediaThumbnailBitmap() {
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    try {
        const QString source = media ? media->SourceName() : QString();
        if (FStreamingMediaThumbnailBitmap_Cached &&
            asciiLower(source) == asciiLower(FStreamingMediaThumbnailBitmap_CachedSourceName))
            return FStreamingMediaThumbnailBitmap.get();
        FStreamingMediaThumbnailBitmap_Cached = true;
        FStreamingMediaThumbnailBitmap_CachedSourceName = source;
        FStreamingMediaThumbnailBitmap.reset();
        if (media && media->SourceType() == smstFileNameURL) {
            QImage thumb = MirevoFileThumbnail(source, 256);
            // A video file: its first frame from the thumbnail worker's cache.
            // Until the worker has built it the source is asked again (the
            // worker repaints the track when done). A stream behind a URL has
            // no cache and so no thumbnail.
            if (thumb.isNull() && media->StreamVideo() && QFileInfo(source).isFile()) {
                thumb = FittedThumbnail(
                    CallOr(VideoServices().VideoThumbnail, QImage(), static_cast<TCustomCommand*>(this), StartZeit()),
                    256);
                if (thumb.isNull()) FStreamingMediaThumbnailBitmap_Cached = false;
            }
            if (!thumb.isNull()) FStreamingMediaThumbnailBitmap = std::make_unique<QImage>(std::move(thumb));
        }
    } catch (const std::exception& e) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand.GetStreamingMediaThumbnailBitmap(") +
                      FStreamingMediaThumbnailBitmap_CachedSourceName + QStringLiteral(") exception: ") +
                      QString::fromUtf8(e.what()));
    }
    return FStreamingMediaThumbnailBitmap.get();
}
