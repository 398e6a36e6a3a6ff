// The load-object command on its object track: a bar over the subtrack with
// the thumbnail and file name of its image, the preload ahead of it, the
// two fade areas and, on the actual selected command, the grab handles of
// the fade areas. Painting only reads the command; thumbnails are kept in a
// small cache so a repaint does not decode the files again.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandList_Manager.h"

#include <QCache>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPolygon>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

// Thumbnails of image files by path, size and modification time.
QImage mirevoThumbnail(const QString& File, int Size) {
    static QCache<QString, QImage> Cache(400);
    const QFileInfo Info(File);
    if (File.isEmpty() || Size < 1 || !Info.isFile()) return {};
    const QString Key = File + QLatin1Char('|') + QString::number(Size) + QLatin1Char('|') +
                        QString::number(Info.lastModified().toMSecsSinceEpoch());
    if (QImage* Hit = Cache.object(Key)) return *Hit;
    QImageReader Reader(File);
    const QSize Source = Reader.size();
    if (Source.isValid()) Reader.setScaledSize(Source.scaled(Size, Size, Qt::KeepAspectRatio));
    QImage Image = Reader.read();
    if (Image.isNull()) return {};
    if (Image.width() > Size || Image.height() > Size)
        Image = Image.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Cache.insert(Key, new QImage(Image));
    return Image;
}

const QColor cMirevoBarColor(70, 96, 140);
const QColor cMirevoBarSelectedColor(96, 130, 186);
const QColor cMirevoFadeAreaColor(0, 0, 0, 70);
const QColor cMirevoHandleColor(250, 210, 40);

}  // namespace

void TMirevoObjectLoadObjectCommand::PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene,
                                                        QPainter& G) {
    HandleRects = {};
    if (Ebene != 0 || CommandDeleted() || !Track) return;
    try {
        TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
        const TSubTrackDrawVars& V = Track->DrawVars;
        const int Top = V.YTopPixel + 1;
        const int Bottom = V.YBottomPixel - 1;
        if (V.LengthPixel < 2 || Bottom - Top < 2) return;
        const auto px = [T](int64_t Position) { return T->PositionToPixel(Position, false); };
        G.save();
        // The bar.
        G.fillRect(QRect(QPoint(V.StartPixel + 1, Top), QPoint(V.EndPixel - 2, Bottom - 1)),
                   Selected() ? cMirevoBarSelectedColor : cMirevoBarColor);
        // The fade areas darken the bar towards its ends.
        const int FadeInEnd = std::clamp(px(PossibleStartZeit() + ASCTime_MoveStartZeit()), V.StartPixel, V.EndPixel);
        const int FadeOutStart = std::clamp(px(GetMaxPosition() - ASCTime_MoveDauer()), V.StartPixel, V.EndPixel);
        if (FadeInEnd > V.StartPixel + 1)
            G.fillRect(QRect(QPoint(V.StartPixel + 1, Top), QPoint(FadeInEnd, Bottom - 1)), cMirevoFadeAreaColor);
        if (FadeOutStart < V.EndPixel - 2)
            G.fillRect(QRect(QPoint(FadeOutStart, Top), QPoint(V.EndPixel - 2, Bottom - 1)), cMirevoFadeAreaColor);
        // The preload ahead of the command.
        const int PreloadStart = std::min(V.StartPixel, px(StartZeitMinusPreload()) + 1);
        if (V.StartPixel - PreloadStart > 1) {
            G.setPen(QPen(Track->CommandColor(stcUnSelected), 1, Qt::DashLine));
            G.drawLine(PreloadStart, Top + 5, PreloadStart, Bottom - 5);
            G.setPen(Track->CommandColor(stcUnSelected));
            G.drawLine(PreloadStart, Top + 5, PreloadStart, Top);
            G.drawLine(PreloadStart, Top, V.StartPixel, Top);
        }
        // What the object shows: one item per image level, Z image and
        // shader mask (thumbnails of image files, side by side), with the
        // items' labels as the info text behind them.
        const std::vector<TMirevoInfoItem> Items = InfoItems();
        const int RowLeft = V.StartPixel + 2;
        const int RowTop = Top + 2;
        const int RowWidth = V.EndPixel - RowLeft;
        const int RowHeight = Bottom - RowTop - 1;
        int X = RowLeft;
        QStringList InfoText;
        if (!InfoTypeLabel().isEmpty()) InfoText << InfoTypeLabel();
        if (V.LengthPixel > 5 && RowWidth > 0 && RowHeight > 0) {
            int Count = 0;
            for (const TMirevoInfoItem& I : Items) Count += I.Counts ? 1 : 0;
            const int ItemSize = RowWidth / std::max(1, Count);
            for (const TMirevoInfoItem& I : Items) {
                InfoText << I.Label + (I.File.isEmpty() ? QString() : QFileInfo(I.File).fileName());
                const int Size = std::min({ItemSize, V.EndPixel - X, RowHeight});
                if (Size <= 4) continue;
                // A direct image shows its kept thumbnail, the streaming
                // media the thumbnail of its source.
                const QImage* Kept = I.Kind == TMirevoInfoItem::ikStreamingMedia ? GetStreamingMediaThumbnailBitmap()
                                     : I.Kept && !I.Kept->isNull()               ? I.Kept
                                                                                 : nullptr;
                if (!Kept && I.File.isEmpty()) continue;
                const QImage Thumb =
                    Kept ? Kept->scaled(Size - 1, Size - 1, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : mirevoThumbnail(I.File, Size - 1);
                if (Thumb.isNull()) continue;
                G.drawImage(QPoint(X, RowTop), Thumb);
                X += std::max(Thumb.width() + 2, Size);
            }
        }
        if (V.LengthPixel > 5 && !InfoText.isEmpty() && X < V.EndPixel - 4) {
            QFont F = G.font();
            F.setPointSize(8);
            G.setFont(F);
            G.setPen(Qt::white);
            G.setClipRect(QRect(QPoint(X, Top), QPoint(V.EndPixel - 2, Bottom)), Qt::IntersectClip);
            G.drawText(QRect(QPoint(X, Top + 1), QPoint(V.EndPixel - 2, Bottom)), Qt::AlignLeft | Qt::AlignTop,
                       InfoText.join(QStringLiteral("  ")).replace(QLatin1Char('\n'), QStringLiteral("  ")));
            G.setClipping(false);
        }
        // The comment colour and the comment above the bar.
        if (V.StartPixel < V.EndPixel && Top > 6) {
            if ((FCommentColor & 0xFF000000u) == 0) {
                const QColor Comment(int(FCommentColor & 0xFF), int((FCommentColor >> 8) & 0xFF),
                                     int((FCommentColor >> 16) & 0xFF));
                G.fillRect(QRect(QPoint(V.StartPixel + 1, 6), QPoint(V.EndPixel - 1, Top - 1)), Comment);
            }
            if (V.LengthPixel > 5 && !GetComment().isEmpty()) {
                QFont F = G.font();
                F.setPointSize(8);
                G.setFont(F);
                G.setPen(Track->CommandColor(stcUnSelected));
                G.setClipRect(QRect(QPoint(V.StartPixel, 0), QPoint(V.EndPixel - 1, Top - 1)), Qt::IntersectClip);
                G.drawText(QRect(QPoint(V.StartPixel + 2, 4), QPoint(V.EndPixel - 1, Top - 1)),
                           Qt::AlignLeft | Qt::AlignTop, GetComment().replace(QLatin1Char('\n'), QStringLiteral("  ")));
                G.setClipping(false);
            }
        }
        // The outline: a selected command of no duration stands out.
        G.setPen(Track->CommandColor(!Selected()           ? stcUnSelected
                                     : PossibleDauer() < 1 ? stcSelected_DurationZero
                                                           : stcSelected_Normal));
        G.drawPolyline(QPolygon({QPoint(V.StartPixel, Bottom - 1), QPoint(V.StartPixel, Top),
                                 QPoint(V.EndPixel - 1, Top), QPoint(V.EndPixel - 1, Bottom - 1)}));
        // The grab handles of the fade areas on the actual selected command.
        auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
        if (Selected() && Manager && Manager->ActualCommand() == this && V.LengthPixel > 39) {
            const QSize H(6, 6);
            const int W = H.width();
            const int InEnd = std::min(std::max(FadeInEnd, V.StartPixel + 2 * W), V.EndPixel - 2 * W);
            const int OutStart = std::max(std::min(FadeOutStart, V.EndPixel - 2 * W), V.StartPixel + 2 * W);
            HandleRects[0] = QRect(QPoint(V.StartPixel, Bottom - H.height()), H);
            HandleRects[1] = QRect(QPoint(InEnd - W, Bottom - H.height()), H);
            HandleRects[2] = QRect(QPoint(OutStart, Bottom - H.height()), H);
            HandleRects[3] = QRect(QPoint(V.EndPixel - W, Bottom - H.height()), H);
            for (const QRect& R : HandleRects) {
                G.fillRect(R, cMirevoHandleColor);
                G.setPen(Qt::black);
                G.drawRect(R.adjusted(0, 0, -1, -1));
            }
        }
        G.restore();
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand.Paint(Address[") + QString::number(Address()) +
                      QStringLiteral("]) exception: ") + QString::fromUtf8(E.what()));
    }
}

std::vector<TMirevoInfoItem> TMirevoObjectLoadObjectCommand::InfoItems() const {
    std::vector<TMirevoInfoItem> Items;
    TQMX_StreamingMediaDataObject* Media = FStreamingMediaDataObject.get();
    const QString MediaText =
        Media && (StreamAudio() || StreamVideo()) ? Media->SourceName_Description(true, false) : QString();
    if (StreamAudio() && !StreamVideo()) Items.push_back({QStringLiteral("A: ") + MediaText, {}, false});
    bool MediaDrawn = StreamAudio() && !StreamVideo();
    for (int i = 0; i < 3; ++i) {
        const TMirevoObjectLoadObject_ImageLevelData& D = FImageData[size_t(i)];
        const QString File = GetImageFile(i);
        if (!D.Image && File.isEmpty() && !D.VideoPlayback && !D.RenderTarget) continue;
        const QString N = QString::number(i);
        if (D.RenderTarget) {
            Items.push_back({QStringLiteral("RT[") + N + QStringLiteral("]"), {}, true});
        } else if (D.VideoPlayback) {
            const QString Label = MediaDrawn      ? QStringLiteral("V[") + N + QStringLiteral("]")
                                  : StreamAudio() ? QStringLiteral("AV[") + N + QStringLiteral("]: ") + MediaText
                                                  : QStringLiteral("V[") + N + QStringLiteral("]: ") + MediaText;
            Items.push_back({Label, {}, true, TMirevoInfoItem::ikStreamingMedia});
            MediaDrawn = true;
        } else {
            Items.push_back({i == 0 ? QStringLiteral("I: ") : QStringLiteral("M[") + N + QStringLiteral("]: "), File,
                             true, TMirevoInfoItem::ikFile, D.ImageDirect ? &D.ImageDirect_CachedThumbnail : nullptr});
        }
    }
    if (!FZImageFile.isEmpty()) Items.push_back({QStringLiteral("Z: "), FZImageFile, true});
    for (size_t i = 0; i < FShaderMasks.size(); ++i) {
        const TMirevoObjectLoadObject_ShaderMask_ImageData& M = FShaderMasks[i];
        if (!M.Image && M.ImageInfos.RGBFileName.isEmpty() && !M.VideoPlayback && !M.RenderTarget) continue;
        Items.push_back({QStringLiteral("M[") + QString::number(i + 3) + QStringLiteral("]: "),
                         M.ImageInfos.RGBFileName, true, TMirevoInfoItem::ikFile,
                         M.ImageDirect ? &M.ImageDirect_CachedThumbnail : nullptr});
    }
    return Items;
}

QString TMirevoObjectLoadObjectCommand::InfoTypeLabel() const {
    if (FLayoutType == mrvlt3DModel) return QStringLiteral("3D-Model: ") + FThreeDeeModelFile;
    if (FLayoutType == mrvltText) {
        const QString Kind = FSurfaceFontType == sft3DMesh ? QStringLiteral("3D-Text: ") : QStringLiteral("2D-Text: ");
        return Kind + (FSurfaceFont_TextSourceFileNameURL.isEmpty()
                           ? FSurfaceFont_Text.left(100)
                           : QStringLiteral("URL=") + FSurfaceFont_TextSourceFileNameURL);
    }
    return {};
}
