// The load-object command on its object track: a bar over the subtrack with
// the thumbnail and file name of its image, the preload ahead of it, the
// two fade areas and, on the actual selected command, the grab handles of
// the fade areas. Painting only reads the command; thumbnails are kept in a
// small cache so a repaint does not decode the files again.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"

#include <QCache>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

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
        // What the object shows: the image's thumbnail and its name.
        int X = V.StartPixel + 2;
        const int RowHeight = Bottom - Top - 3;
        const int Size = std::min(RowHeight, V.LengthPixel - 4);
        const QString File = GetImageFile(0);
        if (Size > 4) {
            const QImage Thumb = mirevoThumbnail(File, Size - 1);
            if (!Thumb.isNull()) {
                G.drawImage(QPoint(X, Top + 2), Thumb);
                X += Thumb.width() + 2;
            }
        }
        if (V.LengthPixel > 5 && !File.isEmpty() && X < V.EndPixel - 4) {
            QFont F = G.font();
            F.setPointSize(8);
            G.setFont(F);
            G.setPen(Qt::white);
            G.setClipRect(QRect(QPoint(X, Top), QPoint(V.EndPixel - 2, Bottom)), Qt::IntersectClip);
            G.drawText(QRect(QPoint(X, Top + 1), QPoint(V.EndPixel - 2, Bottom)), Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("I: ") + QFileInfo(File).fileName());
            G.setClipping(false);
        }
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
