// The load-object command on its object track: a bar over the subtrack with
// the thumbnail and file name of its image, the preload ahead of it, the
// two fade areas and, on the actual selected command, the grab handles of
// the fade areas. Painting only reads the command; thumbnails are kept in a
// small cache so a repaint does not decode the files again.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "audio/AudioStream_Mix.h"
#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "audio/WaveformPaint.h"
#include "project/CommandList.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Mirevo_Commands.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/VideoServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectASC.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QCache>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPolygon>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Thumbnails of image files by path, size and modification time.
QImage mirevoThumbnail(const QString& File, int Size) {
    // The cache holds up to 400 thumbnails and is shared by the calls of this function. QCache
    // does no locking of its own, so the calls must not run on several threads at once.
    static QCache<QString, QImage> Cache(400);
    const QFileInfo Info(File);
    if (File.isEmpty() || Size < 1 || !Info.isFile()) return {};
    // The modification time is part of the key. A file that was written again misses its old entry
    // and is decoded afresh, while the old entry goes once the cache needs the room.
    const QString Key = File + QLatin1Char('|') + QString::number(Size) + QLatin1Char('|') +
                        QString::number(Info.lastModified().toMSecsSinceEpoch());
    // The image is returned by value. QImage shares its pixels by reference count, so the caller's
    // image stays valid when the entry is evicted later.
    if (QImage* Hit = Cache.object(Key)) return *Hit;
    QImageReader Reader(File);
    const QSize Source = Reader.size();
    // Scaling during the read spares decoding into a full-size image where the format supports it.
    // A 4000 x 3000 file asked for at 100 comes back as 100 x 75, and a smaller file is enlarged
    // to the same box.
    if (Source.isValid()) Reader.setScaledSize(Source.scaled(Size, Size, Qt::KeepAspectRatio));
    QImage Image = Reader.read();
    // A failed read is not cached, so the next repaint tries the file again.
    if (Image.isNull()) return {};
    // Covers files whose size the reader could not tell before decoding and which therefore
    // arrived unscaled.
    if (Image.width() > Size || Image.height() > Size)
        Image = Image.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cache takes ownership of the pointer and deletes the image itself.
    Cache.insert(Key, new QImage(Image));
    return Image;
}

const QColor cMirevoBarColor(70, 96, 140);
const QColor cMirevoBarSelectedColor(96, 130, 186);
const QColor cMirevoFadeAreaColor(0, 0, 0, 70);
const QColor cMirevoHandleColor(250, 210, 40);
const QColor cMirevoMediaHandleColor(60, 200, 230);
const QColor cMirevoAudioPen(90, 220, 120, 128);
const QColor cMirevoAudioPenSelected(255, 255, 255, 128);
const QColor cMirevoAudioChannelPen(240, 200, 60, 128);
const QColor cMirevoMediaDurationColor(240, 150, 40);
// The loading-time bar: in time (green), late (red), the part the disk took
// (translucent black).
const QColor cMirevoStatisticsInTime(0x00, 0xFF, 0x00, 0x80);
const QColor cMirevoStatisticsLate(0xFF, 0x00, 0x00, 0x80);
const QColor cMirevoStatisticsDisk(0x00, 0x00, 0x00, 0x50);
// The part of the track an edit in progress moves.
const QColor cMirevoInProgressArea(255, 255, 255, 56);
// The grab handles' size in pixels.
constexpr int cMirevoHandleSize = 6;
// The lead of a value command placed ahead of its load-object command; the
// track marks it below a long preload.
constexpr int64_t cMirevoPreloadLowerBound = 5000000;

// The video's frames along the command, from the video-thumbnail worker's
// cache; only the clipped part is asked for. Zoomed out, one thumbnail
// follows the other; zoomed in so far that a thumbnail covers less than one
// video frame, each frame is drawn where it begins. Answers whether a frame
// was drawn.
bool PaintVideoThumbnailStrip(TMirevoObjectLoadObjectCommand& L, TMouseEditSpurControl* T, QPainter& G,
                              const QRect& Target, int StartPixel, int EndPixel, int ClipLeft, int ClipRight) {
    // A missing thumbnail function, or a row of three pixels or less, means no strip. The caller
    // then shows the media as an ordinary item of the thumbnail row.
    const auto& Thumbnail = VideoServices().VideoThumbnail;
    if (!Thumbnail || Target.height() <= 3 || EndPixel <= StartPixel) return false;
    // Nothing of the command is visible: no frame is asked for.
    if (std::max(StartPixel, ClipLeft) >= std::min(EndPixel, ClipRight)) return false;
    const int64_t Start = L.PossibleStartZeit();
    // The end position belongs to what follows, so the last position asked for is one less. The
    // maximum with Start covers a command without duration, because std::clamp needs a lower bound
    // that is not above the upper one.
    const int64_t End = std::max(Start, L.EndZeit() - 1);
    const auto PositionAt = [&](int X) { return std::clamp(T->PixelToPosition(X, false), Start, End); };
    // The first frame gives the video's aspect.
    const QImage First = Thumbnail(&L, PositionAt(std::max(StartPixel, ClipLeft)));
    // While the first visible frame is not available nothing is drawn and the answer is false, so
    // the caller does not reserve the row for frames.
    if (First.isNull() || First.height() <= 0) return false;
    const int Height = Target.height();
    // The width follows from the row height in the frame's own aspect: a 160 x 90 frame in a row
    // 45 high becomes 80 wide. The product is formed in 64 bits.
    const int Width = int(int64_t(First.width()) * Height / First.height());
    if (Width <= 0) return false;
    // Two pixels of gap separate neighbouring thumbnails.
    const int Step = Width + 2;
    // The video's frame at a position (-1: its frame time is unknown).
    TQMX_StreamingMediaDataObject* Media = L.StreamingMediaDataObject();
    const TQMX_MediaStreamInfos* Stream = Media ? Media->VideoSourceStreamInfos() : nullptr;
    // Positions count 10000000 units to the second, so 25 frames per second give a frame time of
    // 400000. An unknown frame rate gives 0, which switches off frame numbers and the
    // frame-by-frame mode.
    const double FrameTime = Stream && Stream->FFrameRate > 0.0 ? 10000000.0 / Stream->FFrameRate : 0.0;
    const double Rate = Media ? std::abs(Media->PlaybackRate()) : 1.0;
    // The number counts from the command's start in media time. At 25 frames per second and rate
    // 1, a position 1000000 units in is frame 2; at rate 2 the same position is frame 5.
    const auto FrameOf = [&](int64_t Position) {
        return FrameTime > 0.0 ? int64_t(double(Position - Start) * Rate / FrameTime) : int64_t(-1);
    };
    // The media time that one thumbnail's width covers at the current zoom. When this is less than
    // a frame time, neighbouring thumbnails would repeat the same frame.
    const double ThumbnailMediaTime =
        double(T->PixelToPosition(StartPixel + Width, false) - T->PixelToPosition(StartPixel, false)) * Rate;
    // The last condition keeps a bar no wider than one thumbnail in the plain mode, where a single
    // picture fills it.
    const bool FrameMode = FrameTime > 0.0 && ThumbnailMediaTime < FrameTime && Width < EndPixel - StartPixel;
    const int Right = std::min(EndPixel, ClipRight);
    bool Drawn = false;
    G.save();
    G.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont F = G.font();
    F.setPointSize(8);
    G.setFont(F);
    const int TextHeight = QFontMetrics(F).height();
    // One frame at X, cut at the command's end (the source in proportion);
    // false when the strip ends there.
    const auto DrawAt = [&](int X, int64_t Position) {
        const QImage Frame = Thumbnail(&L, Position);
        if (Frame.isNull()) return false;
        // The last thumbnail is cut, not squeezed: with 30 of 80 pixels left, the left 30/80 of
        // the source frame is drawn at its normal scale.
        const int W = std::min(Width, EndPixel - X);
        if (W <= 0) return false;
        const QRectF Source(0, 0, double(Frame.width()) * W / Width, Frame.height());
        G.drawImage(QRectF(X, Target.top(), W, Height), Frame, Source);
        Drawn = true;
        // The label needs some height and width. From 81 pixels on it shows frame number and time,
        // above 40 the time alone, and below that the bare frame number if it is known.
        if (Height > 30 && W > 10) {
            const int64_t Number = FrameOf(Position);
            const QString Time = GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position - Start, false)
                                                    : QString::number(Position - Start);
            QString Text;
            if (W >= 81 && Number >= 0)
                Text = QStringLiteral("#%1 ").arg(Number) + Time;
            else if (W > 40)
                Text = Time;
            else if (Number >= 0)
                Text = QString::number(Number);
            const QPoint At(X + 2, Target.bottom() - TextHeight - 2);
            G.setPen(QColor(0, 0, 0));
            // The text is drawn in black one pixel to the lower right and then in white, so it
            // stays readable on bright and dark frames.
            G.drawText(QRect(At + QPoint(1, 1), QSize(W - 2, TextHeight)), Qt::AlignLeft | Qt::AlignTop, Text);
            G.setPen(QColor(255, 255, 255));
            G.drawText(QRect(At, QSize(W - 2, TextHeight)), Qt::AlignLeft | Qt::AlignTop, Text);
        }
        return true;
    };
    if (FrameMode) {
        // Each frame where it begins; a frame begun left of the clip still
        // shows its part.
        int X = std::max(ClipLeft - Step, StartPixel);
        // At the command's start the smallest value matches no frame, so the first one is drawn.
        // Further right the frame of the pixel before X is used, so that drawing waits for the
        // next pixel where a new frame begins.
        int64_t Previous = X > StartPixel ? FrameOf(PositionAt(X - 1)) : std::numeric_limits<int64_t>::min();
        for (; X < Right; ++X) {
            const int64_t Position = PositionAt(X);
            const int64_t Frame = FrameOf(Position);
            // The loop visits single pixels but fetches a thumbnail only where the frame number
            // changes, so one frame spread over many pixels is fetched once.
            if (Frame == Previous) continue;
            Previous = Frame;
            if (!DrawAt(X, Position)) break;
        }
    } else {
        // The row is anchored at the command's start and stepped forward to the clip. Starting at
        // the clip edge instead would make the thumbnails shift while the track scrolls.
        int X = StartPixel;
        while (X + Step < ClipLeft) X += Step;
        for (; X < Right; X += Step)
            if (!DrawAt(X, PositionAt(X))) break;
    }
    G.restore();
    return Drawn;
}

}  // namespace

namespace {

// The numbers of the heads a command is loaded on, from PreloadStart up to
// StartPixel above the bar, each on its head's colour in the current
// multi-head preset.
void MirevoPaintLoadOnHeads(const TMirevoObjectLoadObjectCommand& L, QPainter& G, int PreloadStart, int StartPixel,
                            int Top) {
    // Any link of this chain may be null, for instance without a renderer. The numbers are then
    // written without a colour behind them.
    TMirevoManager* Manager = GlobalMirevoManager.load();
    TQMX_D3D_Renderer* Renderer = Manager ? Manager->D3DRenderer() : nullptr;
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Presets =
        Renderer ? Renderer->AdapterConfigurator() : nullptr;
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset = Presets ? Presets->CurrentPreset() : nullptr;
    G.save();
    QFont F = G.font();
    F.setPointSize(8);
    G.setFont(F);
    const QFontMetrics Metrics(F);
    int X = PreloadStart;
    // Numbers that would begin at or beyond the bar's start are left out; the preload gives all
    // the room there is.
    for (int i = 0; i < int(L.LoadOnHeadsList().size()) && X < StartPixel; ++i) {
        const int Head = L.GetLoadOnHeadsListNr(i);
        const QString Text = QString::number(Head);
        const int W = Metrics.horizontalAdvance(Text) + 1;
        // A number that reaches over the bar's start is cut there. QRect built from two points
        // includes both corners, hence the -1 on the right and at the bottom.
        G.setClipRect(QRect(QPoint(X, 5), QPoint(std::min(X + W, StartPixel) - 1, Top - 1)));
        const int32_t Color = Preset ? Preset->GetHeadColor(Head) : cNoHeadColor;
        // The lowest byte is red, then green, then blue: 0x00FF8000 reads as red 0, green 128,
        // blue 255. A head without a colour keeps the background as it is.
        if (Color != cNoHeadColor)
            G.fillRect(QRect(X, 4, W, Metrics.height()),
                       QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)));
        G.setPen(QColor(0, 0, 0));
        G.drawText(QPoint(X, 4 + Metrics.ascent()), Text);
        X += W;
    }
    G.restore();
}

// What the shader manager knows of the command's effect: "Shader locked"
// while it or the file is busy (asked without waiting, so the paint never
// stands still for the compile thread), "Shader error!!!" for an effect that
// does not compile or a file that is missing. Without a shader manager (no
// renderer) nothing is known and nothing is written. True for "locked".
bool PaintShaderState(QPainter& G, const QString& ShaderFile, const QString& Technique, const QRect& R) {
    // Draws over the given rectangle only if there is something to report, and is otherwise
    // silent, including for a command that names no shader file.
    TQMX_D3D12_Shader_Manager* Shaders = GlobalShaderManager;
    if (!Shaders || ShaderFile.isEmpty() || R.width() <= 0 || R.height() <= 0) return false;
    const HRESULT State = Shaders->TryCheckForShaderFileHasCompileError(ShaderFile, Technique);
    // S_FALSE is a success code, so the failure test does not catch it and it has to be compared
    // on its own. Any other success means the effect compiles.
    if (State != S_FALSE && !Failed(State)) return false;
    G.save();
    QFont F = G.font();
    F.setPointSize(10);
    G.setFont(F);
    G.setPen(State == S_FALSE ? QColor(Qt::yellow) : QColor(Qt::red));
    // The clip is intersected with the one already set, so the text cannot spill outside the
    // region being repainted.
    G.setClipRect(R, Qt::IntersectClip);
    G.drawText(R, Qt::AlignLeft | Qt::AlignTop,
               State == S_FALSE ? QStringLiteral("Shader locked") : QStringLiteral("Shader error!!!"));
    G.restore();
    // The caller schedules another repaint for a locked shader, since that state passes. A compile
    // error is not asked about again by that route.
    return State == S_FALSE;
}

}  // namespace

// Draws from back to front: bar and fade areas, video frames, thumbnails, audio, texts, media
// marks, outline, preload, loading times and at last the grab handles. Later steps rely on values
// set earlier, mainly the running X of the thumbnail row and PreloadStart. The handle rectangles
// are computed here as well, so they match what was last painted.
void TMirevoObjectLoadObjectCommand::PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene,
                                                        QPainter& G) {
    // Cleared before any early return, so a paint that draws no handles does not leave the
    // rectangles of an earlier paint behind. An empty rectangle means that the handle does not
    // exist.
    HandleRects = {};
    if (Ebene != 0 || CommandDeleted() || !Track) return;
    try {
        TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
        const TSubTrackDrawVars& V = Track->DrawVars;
        // The bar keeps one pixel away from the subtrack's upper and lower edge; a bar under two
        // pixels in either direction is not drawn.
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
        // Without a fade-in the end lies on the bar's start and nothing is filled. The fade-out
        // below is tested the same way from the other side.
        if (FadeInEnd > V.StartPixel + 1)
            G.fillRect(QRect(QPoint(V.StartPixel + 1, Top), QPoint(FadeInEnd, Bottom - 1)), cMirevoFadeAreaColor);
        if (FadeOutStart < V.EndPixel - 2)
            G.fillRect(QRect(QPoint(FadeOutStart, Top), QPoint(V.EndPixel - 2, Bottom - 1)), cMirevoFadeAreaColor);
        // A streamed video shows its frames: in the video-offset subtrack
        // when that is shown, else in the command's own.
        bool StripInOwnSubtrack = false;
        if (StreamVideo()) {
            const int OffsetRow = TMirevostreamingMEDIAVideoOffsetCommand::Class().SubTrackNr();
            const QRect Clip =
                G.hasClipping() ? G.clipBoundingRect().toAlignedRect() : QRect(0, 0, Track->ClientWidth(), 1);
            // The clip limits which frames are asked for. If the painter has no usable clip, the
            // whole width of the track counts as visible.
            const int ClipLeft = Clip.isEmpty() ? 0 : Clip.left();
            const int ClipRight = Clip.isEmpty() ? Track->ClientWidth() : Clip.right() + 1;
            if (OffsetRow >= 0 && Track->SubTrackVisible(OffsetRow)) {
                // The strip goes into the other subtrack's row, with its own top and bottom. The
                // command's own row then keeps its media thumbnail, because StripInOwnSubtrack
                // stays false.
                const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(OffsetRow, -1);
                PaintVideoThumbnailStrip(*this, T, G,
                                         QRect(QPoint(V.StartPixel, Row.Top + 1), QPoint(V.EndPixel, Row.Bottom - 16)),
                                         V.StartPixel, V.EndPixel, ClipLeft, ClipRight);
            } else {
                // The flag is true only if a frame was really drawn. Until the first frame is
                // available, the media therefore still appears as an item with its own thumbnail.
                StripInOwnSubtrack = PaintVideoThumbnailStrip(
                    *this, T, G, QRect(QPoint(V.StartPixel, V.YTopPixel + 3), QPoint(V.EndPixel, Bottom)), V.StartPixel,
                    V.EndPixel, ClipLeft, ClipRight);
            }
        }
        // The sum is formed in 64 bits, so adding 1 cannot overflow for a preload far outside the
        // view. The minimum makes PreloadStart equal to the bar's start when there is no preload
        // to show, a case tested further down.
        const int64_t PreloadStartX64 = std::min<int64_t>(V.StartPixel, int64_t(px(StartZeitMinusPreload())) + 1);
        int PreloadStart = int(PreloadStartX64);
        const int PreloadEnd = std::max(V.EndPixel, px(EndZeitPlusPreload()) - 1);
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
            // The items that count share the row's width; text-only items such as the audio source
            // or the effect name take no place.
            for (const TMirevoInfoItem& I : Items) Count += I.Counts ? 1 : 0;
            // The frames already show the media, so its item gives up its place. The item loop
            // below skips it for the same reason.
            if (StripInOwnSubtrack) --Count;
            // A row of 300 pixels with three counting items allows 100 each, and the row height
            // limits this further. At least 1 avoids a division by zero when nothing counts.
            const int ItemSize = RowWidth / std::max(1, Count);
            // Over the frames the items stand on a panel of their own.
            if (StripInOwnSubtrack && Count > 0) {
                const int PanelWidth = std::min(std::min(ItemSize, RowHeight) * Count + 2, V.LengthPixel);
                if (PanelWidth > 1)
                    G.fillRect(QRect(V.StartPixel, Top, PanelWidth, std::min(ItemSize, RowHeight) + 3),
                               cMirevoBarColor.darker(150));
            }
            for (const TMirevoInfoItem& I : Items) {
                if (StripInOwnSubtrack && I.Kind == TMirevoInfoItem::ikStreamingMedia) continue;
                // The label is collected before the size is tested, so an item too small to show a
                // picture is still named in the text.
                InfoText << I.Label + (I.File.isEmpty() ? QString() : QFileInfo(I.File).fileName());
                const int Size = std::min({ItemSize, V.EndPixel - X, RowHeight});
                if (Size <= 4) continue;
                // A direct image shows its kept thumbnail, the streaming
                // media the thumbnail of its source.
                const QImage* Kept = I.Kind == TMirevoInfoItem::ikStreamingMedia ? GetStreamingMediaThumbnailBitmap()
                                     : I.Kept && !I.Kept->isNull()               ? I.Kept
                                                                                 : nullptr;
                // Items without a picture of their own, such as a render target, contribute their
                // label and nothing else.
                if (!Kept && I.File.isEmpty()) continue;
                const QImage Thumb =
                    Kept ? Kept->scaled(Size - 1, Size - 1, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : mirevoThumbnail(I.File, Size - 1);
                if (Thumb.isNull()) continue;
                G.drawImage(QPoint(X, RowTop), Thumb);
                // X moves by at least the item's size, so narrow pictures keep an even spacing.
                // After the loop it marks where the info text may begin.
                X += std::max(Thumb.width() + 2, Size);
            }
        }
        // The streamed audio: its waveform and its fades.
        if (V.LengthPixel > 5 && StreamAudio()) {
            PaintAudioWaveform(Track, G, Top, Bottom);
            QColor Pen = Selected() ? Track->CommandColor(stcSelected_Normal) : cMirevoAudioPen;
            Pen.setAlpha(128);
            G.save();
            G.setRenderHint(QPainter::Antialiasing, true);
            G.setPen(QPen(Pen, 1.0));
            // A fade is a slanted line from the bar's lower corner up to the point where the full
            // volume is reached. With a fade time of 0 that point is the bar's edge and no line is
            // drawn.
            const int In = px(PossibleStartZeit() + FAudio_FadeInTime);
            const int Out = px(EndZeit() - FAudio_FadeOutTime);
            if (In != V.StartPixel) G.drawLine(V.StartPixel, Bottom, In, Top);
            if (Out != V.EndPixel) G.drawLine(V.EndPixel, Bottom, Out, Top);
            G.restore();
        } else if (!StreamAudio()) {
            // Reached when audio streaming is off, not when the bar is merely too narrow. Zooming
            // out therefore keeps the waveform data, and zooming in again does not have to request
            // it anew.
            ReleaseAudioGraphicData();
        }
        // The text follows the last thumbnail and is dropped when fewer than about four pixels
        // remain.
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
        // A busy shader is asked again at the next idle pass's repaint.
        if (V.LengthPixel > 5 && PaintShaderState(G, FShaderFile, FShaderTechniqueToUse,
                                                  QRect(QPoint(V.StartPixel, Top), QPoint(V.EndPixel - 1, Bottom))))
            if (auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager()))
                if (TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl())
                    Tracks->ForceInvalidateInIdleAction_TracksOfClassAndAddress(TMirevoObjectSpurControl_ClassRef,
                                                                                Address());
        // The marks lie over thumbnails and text but under the outline drawn below.
        if (V.LengthPixel > 5) PaintStreamingMediaMarks(Track, G, Top, Bottom, Top);
        // The comment colour and the comment above the bar.
        if (V.StartPixel < V.EndPixel && Top > 6) {
            // Only a colour whose highest byte is zero is painted; any other value means that the
            // strip above the bar stays unfilled. The lowest byte is red, as with the head
            // colours.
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
            // Loaded on some heads only: their numbers in the preload, each
            // on its head's colour.
            if (!FLoadOnHeadsList.empty() && PreloadStart < V.StartPixel)
                MirevoPaintLoadOnHeads(*this, G, PreloadStart, V.StartPixel, Top);
        }
        // The outline: a selected command of no duration stands out.
        G.setPen(Track->CommandColor(!Selected()           ? stcUnSelected
                                     : PossibleDauer() < 1 ? stcSelected_DurationZero
                                                           : stcSelected_Normal));
        // The outline has three sides, left, top and right, and stays open at the bottom.
        G.drawPolyline(QPolygon({QPoint(V.StartPixel, Bottom - 1), QPoint(V.StartPixel, Top),
                                 QPoint(V.EndPixel - 1, Top), QPoint(V.EndPixel - 1, Bottom - 1)}));
        // The colour is kept because the hatched lines change the pen. Each solid polyline below
        // sets its pen from this value again.
        const QColor Outline = Track->CommandColor(!Selected()           ? stcUnSelected
                                                   : PossibleDauer() < 1 ? stcSelected_DurationZero
                                                                         : stcSelected_Normal);
        const int ClientHeight = T->ClientHeight();
        const QPen Hatched(Track->CommandColor(stcUnSelected), 1, Qt::DotLine);
        const auto HatchedLine = [&](int X, int Y1, int Y2) {
            // A span without height, or one turned upside down, draws nothing, so callers need not
            // compare the heights first.
            if (Y2 <= Y1) return;
            G.setPen(Hatched);
            G.drawLine(X, Y1, X, Y2);
        };
        // The preload before the start and the next command's after the end.
        const int LowBottom = V.YBottomPixel + 1;
        if (PreloadStart == V.StartPixel) {
            // There is no preload to show. PaintLoadingStatistics begins one pixel to the right of
            // this value, so the step back makes its bar start exactly at the command's start.
            --PreloadStart;
        } else {
            const int d = V.StartPixel - PreloadStart;
            if (d > 1) HatchedLine(PreloadStart, Top + 5, LowBottom - 5);
            // The mark lies 5000000 units, half a second, before the start. It is drawn when the
            // preload is more than 15 pixels wide, because in a narrower one the two hatched lines
            // would crowd each other.
            if (d > 15) HatchedLine(px(PossibleStartZeit() - cMirevoPreloadLowerBound), LowBottom, ClientHeight);
            G.setPen(Outline);
            G.drawPolyline(
                QPolygon({QPoint(PreloadStart, Top + 5), QPoint(PreloadStart, Top), QPoint(V.StartPixel, Top)}));
        }
        if (PreloadEnd != V.EndPixel) {
            if (PreloadEnd - V.EndPixel > 1) HatchedLine(PreloadEnd, Top + 5, LowBottom - 5);
            G.setPen(Outline);
            G.drawPolyline(QPolygon({QPoint(PreloadEnd, Top + 2), QPoint(PreloadEnd, Top), QPoint(V.EndPixel, Top)}));
        }
        // Drawn after the preload's outline, because its bar lies inside the bracket just drawn
        // and uses the PreloadStart settled above.
        PaintLoadingStatistics(Track, G, PreloadStart, Top);
        // The fade-area bounds and the command's ends reach down the track.
        if (V.LengthPixel > 15) {
            HatchedLine(FadeInEnd, Top + 2, ClientHeight);
            HatchedLine(FadeOutStart, Top + 2, ClientHeight);
            HatchedLine(V.StartPixel, LowBottom, ClientHeight);
            HatchedLine(V.EndPixel, LowBottom, ClientHeight);
        }
        // While the command is in progress, the part of the track its edit
        // moves is lit down to the track's bottom.
        if (const TCommandsInProgressObject* P = CommandInProgressObject(); P && V.LengthPixel > 1) {
            const auto [MoveStart, MoveEnd] = MirevoASCBoundariesOf(*this, true);
            int A = 0, B = 0;
            // Which stretch moves depends on the edit: the whole command with both preloads, the
            // front part up to MoveStart, the rear part from MoveEnd, or the bar itself for a drop
            // target. Other actions leave A and B equal and nothing is lit.
            switch (P->Action) {
                case cipaMoveCommand:
                    A = px(StartZeitMinusPreload()), B = px(EndZeitPlusPreload());
                    break;
                case cipaMoveStartZeit:
                    A = px(StartZeitMinusPreload()), B = px(MoveStart);
                    break;
                case cipaMoveDauer:
                    A = px(MoveEnd), B = px(EndZeitPlusPreload());
                    break;
                case cipaIsDropTarget:
                    A = V.StartPixel, B = V.EndPixel;
                    break;
                default:
                    break;
            }
            // The two ends are ordered before filling, since an edit can bring them into reverse
            // order on the track.
            if (A != B)
                G.fillRect(QRect(QPoint(std::min(A, B), Top), QPoint(std::max(A, B) - 1, ClientHeight - 1)),
                           cMirevoInProgressArea);
            // A drop target shows the mark that a file is dropped onto to
            // choose its level.
            if (P->Action == cipaIsDropTarget) {
                // As Rect_DropTarget places it.
                const int Right = px(GetMaxPosition());
                const int Size = 12;
                // The mark needs a command at least two mark widths, 24 pixels, wide. On a
                // narrower one the rectangle stays empty and no mark is drawn.
                const QRect Mark = Right < px(GetMinPosition()) + 2 * Size
                                       ? QRect()
                                       : QRect(QPoint(Right - Size, V.YTopPixel), QPoint(Right, V.YTopPixel + Size));
                // Left out when the preload's start, which may equal the bar's start, already
                // reaches into the place of the mark.
                if (!Mark.isEmpty() && PreloadStart < V.EndPixel - Mark.width()) {
                    G.fillRect(Mark, cMirevoHandleColor);
                    G.setPen(Qt::black);
                    G.drawRect(Mark.adjusted(0, 0, -1, -1));
                    G.drawLine(Mark.center().x(), Mark.top() + 2, Mark.center().x(), Mark.bottom() - 2);
                }
            }
        }
        // The grab handles on the actual selected command.
        auto* Manager = dynamic_cast<TCommandListmanager*>(ParentCommandListManager());
        // Handles appear on the one command that is both selected and the manager's actual one,
        // and from 40 pixels on, so that the four handles at the bottom have room side by side.
        if (Selected() && Manager && Manager->ActualCommand() == this && V.LengthPixel > 39) {
            const int W = cMirevoHandleSize;
            const int H = cMirevoHandleSize;
            const QSize Size(W, H);
            // The fade handles are kept two handle widths away from the ends. On a bar from 0 to
            // 100 without fades, InEnd is 12 and OutStart is 88, so the handles cover 0-6, 6-12,
            // 88-94 and 94-100 and do not overlap.
            const int InEnd = std::min(std::max(FadeInEnd, V.StartPixel + 2 * W), V.EndPixel - 2 * W);
            const int OutStart = std::max(std::min(FadeOutStart, V.EndPixel - 2 * W), V.StartPixel + 2 * W);
            HandleRects[0] = QRect(QPoint(V.StartPixel, Bottom - H), Size);
            HandleRects[1] = QRect(QPoint(InEnd - W, Bottom - H), Size);
            HandleRects[2] = QRect(QPoint(OutStart, Bottom - H), Size);
            HandleRects[3] = QRect(QPoint(V.EndPixel - W, Bottom - H), Size);
            const bool Audio = StreamAudio();
            const int RowHeight = Bottom - Top;
            // The media handles need a row of their own above the bottom handles, and with audio
            // another one for the audio fades at the top. That makes at least 18 pixels of height
            // with audio and 12 without.
            if ((Audio || StreamVideo()) && RowHeight >= (Audio ? 3 : 2) * H) {
                // With audio the top row belongs to the audio fade handles, so the media handles
                // move down by one handle height.
                const int YMedia = Audio ? Top + H : Top;
                HandleRects[4] = QRect(QPoint(V.StartPixel, YMedia), Size);
                HandleRects[6] = QRect(QPoint(V.StartPixel + W, YMedia), Size);
            }
            if (Audio) {
                // The audio handles sit at the ends of the fades but stay at least one handle
                // width inside the bar, so they can still be grabbed when a fade time is 0.
                const int In =
                    std::min(std::max(px(PossibleStartZeit() + FAudio_FadeInTime), V.StartPixel + W), V.EndPixel - W);
                const int Out =
                    std::max(std::min(px(EndZeit() - FAudio_FadeOutTime), V.EndPixel - W), V.StartPixel + W);
                HandleRects[7] = QRect(QPoint(In - W, Top), Size);
                HandleRects[8] = QRect(QPoint(Out, Top), Size);
            }
            // The position in the array decides the colour: from index 4 on it is a media handle.
            // Index 5 gets no rectangle here, and like any other unset one it is passed over.
            for (size_t i = 0; i < HandleRects.size(); ++i) {
                const QRect& R = HandleRects[i];
                if (R.isEmpty()) continue;
                G.fillRect(R, i >= 4 ? cMirevoMediaHandleColor : cMirevoHandleColor);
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

// True when both the file and the technique are the standard ones or are left empty. InfoItems
// uses this to mention an effect only when it differs from the standard.
bool MirevoIsDefaultShaderRendering(const QString& ShaderFile, const QString& Technique) {
    // The renderer's own graphics effect, wherever the command names it from.
    static const QString DefaultName = QFileInfo(QMX_BaseShaderFileNames(QString()).Graphics).fileName();
    // Only the file name is compared, without regard to case, so the folder does not matter. The
    // technique name must match exactly.
    return (ShaderFile.isEmpty() || QFileInfo(ShaderFile).fileName().compare(DefaultName, Qt::CaseInsensitive) == 0) &&
           (Technique.isEmpty() || Technique == QMX_BaseShaderTechnique_Graphics);
}

// Builds the list in display order: audio, the three image levels, Z image, effect, then shader
// masks. Some items carry a pointer to a thumbnail held in the command's own data, so the list
// must not be kept beyond the command or a change of its levels.
std::vector<TMirevoInfoItem> TMirevoObjectLoadObjectCommand::InfoItems() const {
    std::vector<TMirevoInfoItem> Items;
    TQMX_StreamingMediaDataObject* Media = FStreamingMediaDataObject.get();
    const QString MediaText =
        Media && (StreamAudio() || StreamVideo()) ? Media->SourceName_Description(true, false) : QString();
    // Sound without a picture gets a text entry that does not count, so it takes no width from the
    // thumbnails.
    if (StreamAudio() && !StreamVideo()) Items.push_back({QStringLiteral("A: ") + MediaText, {}, false});
    // Remembers whether the source has been named, so that its description appears once. With
    // sound and video on levels 0 and 1 the labels are "AV[0]: " with the description, then just
    // "V[1]".
    bool MediaDrawn = StreamAudio() && !StreamVideo();
    for (int i = 0; i < 3; ++i) {
        const TMirevoObjectLoadObject_ImageLevelData& D = FImageData[size_t(i)];
        const QString File = GetImageFile(i);
        // A level with no image, file, video or render target has nothing to show and is passed
        // over; the numbers of the others do not shift.
        if (!D.Image && File.isEmpty() && !D.VideoPlayback && !D.RenderTarget) continue;
        const QString N = QString::number(i);
        // A render target is tested first and wins over a video or a file set on the same level.
        if (D.RenderTarget) {
            Items.push_back({QStringLiteral("RT[") + N + QStringLiteral("]"), {}, true});
        } else if (D.VideoPlayback) {
            const QString Label = MediaDrawn      ? QStringLiteral("V[") + N + QStringLiteral("]")
                                  : StreamAudio() ? QStringLiteral("AV[") + N + QStringLiteral("]: ") + MediaText
                                                  : QStringLiteral("V[") + N + QStringLiteral("]: ") + MediaText;
            Items.push_back({Label, {}, true, TMirevoInfoItem::ikStreamingMedia});
            MediaDrawn = true;
        } else {
            // Level 0 is the image itself and the two others are masks, labelled "M[1]: " and
            // "M[2]: ". The kept thumbnail is passed along for a directly given image; otherwise
            // the thumbnail is made from the file.
            Items.push_back({i == 0 ? QStringLiteral("I: ") : QStringLiteral("M[") + N + QStringLiteral("]: "), File,
                             true, TMirevoInfoItem::ikFile, D.ImageDirect ? &D.ImageDirect_CachedThumbnail : nullptr});
        }
    }
    if (!FZImageFile.isEmpty()) Items.push_back({QStringLiteral("Z: "), FZImageFile, true});
    if (!MirevoIsDefaultShaderRendering(FShaderFile, FShaderTechniqueToUse))
        Items.push_back({QStringLiteral("FX: ") + FShaderTechniqueToUse, {}, false});
    for (size_t i = 0; i < FShaderMasks.size(); ++i) {
        const TMirevoObjectLoadObject_ShaderMask_ImageData& M = FShaderMasks[i];
        if (!M.Image && M.ImageInfos.RGBFileName.isEmpty() && !M.VideoPlayback && !M.RenderTarget) continue;
        // Shader masks are numbered on from the three image levels, so the first one in the list
        // appears as "M[3]: ".
        Items.push_back({QStringLiteral("M[") + QString::number(i + 3) + QStringLiteral("]: "),
                         M.ImageInfos.RGBFileName, true, TMirevoInfoItem::ikFile,
                         M.ImageDirect ? &M.ImageDirect_CachedThumbnail : nullptr});
    }
    return Items;
}

// Gives the words that lead the info text, chosen by the layout type. The result can be empty, and
// the painting code then adds no entry for it.
QString TMirevoObjectLoadObjectCommand::InfoTypeLabel() const {
    if (FLayoutType == mrvlt3DModel) return QStringLiteral("3D-Model: ") + FThreeDeeModelFile;
    if (FLayoutType == mrvltText) {
        // A text taken from a file or URL shows that source; otherwise up to the first 100
        // characters of the text itself are shown, which keeps a long text from filling the bar's
        // label.
        const QString Kind = FSurfaceFontType == sft3DMesh ? QStringLiteral("3D-Text: ") : QStringLiteral("2D-Text: ");
        return Kind + (FSurfaceFont_TextSourceFileNameURL.isEmpty()
                           ? FSurfaceFont_Text.left(100)
                           : QStringLiteral("URL=") + FSurfaceFont_TextSourceFileNameURL);
    }
    // An image in another form than the plain picture: the form without its
    // "Transformation: " prefix.
    if (FImageForm != misXYZImageXYZ)
        return QStringLiteral("BF: ") +
               TMirevoModifierLoadObjectCommand::SourceDescription(TModifierImageSource(FImageForm)).mid(16);
    // The plain picture form needs no explanation, so it gets no label.
    return {};
}

// Answers 0 when there is no media object or its stream infos are missing, which the marks treat
// as "length unknown". With both kinds streamed, the video's length counts.
int64_t TMirevoObjectLoadObjectCommand::StreamingMediaLength() const {
    TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
    if (!M) return 0;
    const TQMX_MediaStreamInfos* Info = StreamVideo() ? M->VideoSourceStreamInfos() : M->AudioSourceStreamInfos();
    return Info ? Info->FDuration : 0;
}

// Shows the last loading as a bar that starts with the preload: a thin line for the complete time,
// a thicker part at its end for the loading alone, and a dark part for the disk. Seen against the
// bar's start, it tells whether the preload was long enough.
void TMirevoObjectLoadObjectCommand::PaintLoadingStatistics(TBaseCustomSubTracksSpurControl* Track, QPainter& G,
                                                            int PreloadStart, int Top) {
    try {
        TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
        const TSubTrackDrawVars& V = Track->DrawVars;
        const auto px = [T](int64_t Position) { return T->PositionToPixel(Position, false); };
        // Statistics hands out a copy taken under its lock, so the times used below belong
        // together even if a new loading finishes during the paint.
        const TLoadObjectStatistics S = Statistics();
        const int64_t C = int64_t(S.Time_LastLoading_Complete) * cMS;
        // Nothing is drawn before a first measured loading, or for one of 60000 milliseconds or
        // more.
        if (C == 0 || S.Time_LastLoading_Complete >= 60000) return;
        const int64_t L = int64_t(S.Time_LastLoading_LoadingOnly) * cMS;
        const int64_t H = int64_t(S.Time_LastLoading_HD_to_RAM) * cMS;
        const int64_t Min = GetMinPosition();
        // Loading that ends after the start is late.
        const QColor Brush = PossibleStartZeit() < Min + C ? cMirevoStatisticsLate : cMirevoStatisticsInTime;
        // The right end is cut at the command's end, so a very late loading does not paint over
        // what follows on the track.
        const int X2 = std::min(px(Min + C) + 1, V.EndPixel);
        if (X2 - PreloadStart - 1 > 0) G.fillRect(QRect(PreloadStart + 1, Top + 1, X2 - PreloadStart - 1, 2), Brush);
        if (L == 0) return;
        // The loading alone is the last stretch of the complete time. With 500 ms complete and 300
        // ms loading, the thin line covers 0 to 500 ms and the thick part 200 to 500 ms, counted
        // from the minimum position.
        const int X = px(Min + C - L) + 1;
        if (X >= V.EndPixel) return;
        if (X2 > X) G.fillRect(QRect(X, Top + 1, X2 - X, 5), Brush);
        // The disk part begins where the thick part begins and lasts for its own time: 100 ms in
        // the same case covers 200 to 300 ms. A disk time that is not below the complete time is
        // not drawn.
        if (H != 0 && H < C) {
            const int X3 = px(Min + C + H - L + 1);
            if (X3 < V.EndPixel && X3 > X) G.fillRect(QRect(X, Top + 2, X3 - X, 5), cMirevoStatisticsDisk);
        }
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand.Paint(Address[") + QString::number(Address()) +
                      QStringLiteral("]).Statistics(LoadingTimes) exception: ") + QString::fromUtf8(E.what()));
    }
}

// Marks on the bar where the media begins, runs out and is told to stop. The positions are media
// times converted into track times, so start offset, play-from position and playback rate all
// enter into them.
void TMirevoObjectLoadObjectCommand::PaintStreamingMediaMarks(TBaseCustomSubTracksSpurControl* Track, QPainter& G,
                                                              int Top, int Bottom, int YContent) {
    TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
    if (!M || !(StreamAudio() || StreamVideo())) return;
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const TSubTrackDrawVars& V = Track->DrawVars;
    const auto px = [T](int64_t Position) { return T->PositionToPixel(Position, false); };
    const int64_t S = PossibleStartZeit();
    G.save();
    // The audio fades as lines up from the bar's bottom.
    if (StreamAudio()) {
        // Antialiasing is switched on for the slanted fade lines and off again afterwards, so that
        // the upright marks stay sharp.
        G.setRenderHint(QPainter::Antialiasing, true);
        G.setPen(QPen(Selected() ? cMirevoAudioPenSelected : cMirevoAudioPen, 1));
        const int In = px(S + FAudio_FadeInTime);
        const int Out = px(EndZeit() - FAudio_FadeOutTime);
        if (In != V.StartPixel) G.drawLine(V.StartPixel, Bottom, In, Top);
        if (Out != V.EndPixel) G.drawLine(V.EndPixel, Bottom, Out, Top);
        G.setRenderHint(QPainter::Antialiasing, false);
    }
    // Where the media starts, ends and stops playing.
    const int64_t Length = StreamingMediaLength();
    const double Rate = M->PlaybackRate();
    // The marks make sense for a file played on the command's own time, so a live clock or another
    // kind of source gets none. The lower limit on the rate also keeps the division below from
    // blowing up.
    if (V.LengthPixel > 5 && M->SourceType() == smstFileNameURL && !M->FUseLiveClock && !M->SourceName().isEmpty() &&
        Rate > 0.001) {
        // Turns media time into track time: at a playback rate of 2, ten seconds of media take
        // five seconds on the track.
        const double f = 1.0 / Rate;
        const int YMark = YContent + 2;
        const int64_t Offset = M->StartOffsetTime();
        G.setPen(cMirevoMediaDurationColor);
        // With a start offset the line runs along the bottom to the point where playing begins,
        // then up, ending in a short tick to the right.
        if (Offset > 0) {
            const int X = px(S + Offset);
            G.drawPolyline(
                QPolygon({QPoint(V.StartPixel, Bottom), QPoint(X, Bottom), QPoint(X, YMark), QPoint(X + 3, YMark)}));
        }
        // The point from which the play-to line starts: the bar's end, or the media's end if that
        // comes earlier.
        QPoint At(V.EndPixel, Bottom);
        if (Length > 0) {
            // With an offset of 1 s, a length of 20 s, a play-from position of 4 s and rate 2, the
            // media runs out 1 + 16 / 2 = 9 s after the start. Nothing is marked if that lies at
            // or beyond the bar's end.
            const int X = px(S + Offset + int64_t(f * double(Length - M->PlayFromPos())));
            if (X < V.EndPixel) {
                G.drawPolyline(QPolygon({QPoint(V.EndPixel, YMark), QPoint(X, YMark), QPoint(X, Bottom)}));
                At = QPoint(X, Bottom);
            }
        }
        const int64_t To = M->PlayToPos();
        // A play-to position of 0 sets no limit, and one at or past the media's length adds
        // nothing to the end mark, so neither is drawn.
        if (To > 0 && Length > 0 && To < Length) {
            // Held at the bar's end, so a stop position that lies after the command is still
            // marked at its edge.
            const int X = std::min(V.EndPixel, px(S + Offset + int64_t(f * double(To - M->PlayFromPos()))));
            G.drawPolyline(QPolygon({At, QPoint(X, Bottom), QPoint(X, YMark), QPoint(X - 3, YMark)}));
        }
    }
    G.restore();
}

// Level is a set of bits, and each one asked for adds its section: first the line of the edit in
// progress, middle the full state of the command, last what the base class adds. For the idle mode
// the answer is empty.
QString TMirevoObjectLoadObjectCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    QString Text;
    try {
        const auto Time = [](int64_t Position) {
            return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Position, false)
                                      : QString::number(Position);
        };
        const auto Number = [](double Value) { return FloatToStrTrim(float(Value), true, 7, true); };
        TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
        // The media lines read the media object, so the object must exist as well as being in use;
        // the flags guard the accesses below.
        const bool Media = M && (StreamAudio() || StreamVideo());
        const bool Audio = M && StreamAudio();
        // The edit lines in their order; the media lines only with media.
        std::vector<std::pair<TMehrSpurmodus, QString>> Lines = {
            {msmMirevoObjectLoadObjectMovePreloadTime, QStringLiteral("Preload-time: ") + Time(FPossiblePreloadTime)},
            {msmMirevoObjectLoadObject_Adjust_FadeInArea,
             QStringLiteral("Fade-in area: ") + Time(FPossibleASCTime_MoveStartZeit)},
            {msmMirevoObjectLoadObject_Adjust_FadeOutArea,
             QStringLiteral("Fade-out area: ") + Time(FPossibleASCTime_MoveDauer)}};
        if (Media) {
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_PlayfromPosition,
                             QStringLiteral("streamingMEDIA - Play from postion: ") + Time(M->PlayFromPos())});
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_PlaytoPosition,
                             QStringLiteral("streamingMEDIA - Play to postion: ") + Time(M->PlayToPos())});
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate,
                             QStringLiteral("streamingMEDIA - Playback rate: ") + Number(M->PlaybackRate())});
        }
        if (Audio) {
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_Volume,
                             QStringLiteral("streamingMEDIA - Volume: ") + Number(M->AudioMasterVolumeFactor())});
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeIn,
                             QStringLiteral("streamingMEDIA - Audio Fade-in: ") + Time(FAudio_FadeInTime)});
            Lines.push_back({msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeOut,
                             QStringLiteral("streamingMEDIA - Audio Fade-out: ") + Time(FAudio_FadeOutTime)});
        }
        const QString CRLF = QStringLiteral("\r\n");
        if (Level & ModeDescriptionLevel(gmdlFirst)) {
            // The base class is asked for one section at a time, so that its text stands directly
            // before this class's text of the same section.
            Text += TMirevoCustomLoadObjectCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlFirst));
            // Here only the line whose mode is being edited is written, for example the preload
            // time while the preload is dragged. The middle section writes the complete list
            // instead.
            for (const auto& [Mode, Line] : Lines)
                if (Mode == AMode) Text += Line + CRLF;
        }
        if (Level & ModeDescriptionLevel(gmdlMiddle)) {
            Text += TMirevoCustomLoadObjectCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlMiddle));
            for (const auto& Line : Lines) Text += CRLF + Line.second;
            // Values other than 1 and 2 do not force anything and therefore add no line.
            if (FCurvilinearProjection == 1) Text += CRLF + QStringLiteral("Force CurvilinearProjection ON");
            if (FCurvilinearProjection == 2) Text += CRLF + QStringLiteral("Force CurvilinearProjection OFF");
            if (FLayoutType == mrvlt3DModel) {
                Text += CRLF + QStringLiteral("Type: 3D-Model: ") + FThreeDeeModelFile;
            } else if (FLayoutType == mrvltText) {
                Text += CRLF + QStringLiteral("Type: Text: ") + FSurfaceFont_TextSourceFileNameURL;
            } else {
                Text += CRLF + QStringLiteral("Type: Image");
                if (FImageForm != 3)
                    Text += QStringLiteral("  Form: ") +
                            TMirevoModifierLoadObjectCommand::SourceDescription(TModifierImageSource(FImageForm));
            }
            const QString Source = Media ? M->SourceName() : QString();
            const auto Float = [](double V) { return FloatToStrTrim(float(V), true, 7, true); };
            // Clamps like MirevoTextureSizeOfIndex, so an index outside the table still names a
            // valid row.
            const auto SizeName = [](int Index) {
                return TextureSizeTable()[size_t(std::clamp(Index, 0, cTextureSizeTableCount - 1))].Text;
            };
            for (int i = 0; i < 3; ++i) {
                const TMirevoObjectLoadObject_ImageLevelData& D = FImageData[size_t(i)];
                // B stays null when the level has no image object or when that object holds no
                // bitmap. The lines below that read sizes or ratios from it test for this.
                const TQMX_Bitmap* B = D.Image ? D.Image->Image() : nullptr;
                const bool Data = D.Image != nullptr;
                const bool Mask = i > 0;
                Text +=
                    CRLF + (Mask ? QStringLiteral(" Tex[%1]/Mask[%1]: ").arg(i) : QStringLiteral(" Tex[0]/Image: "));
                if (!Mask) {
                    if (D.VideoPlayback) {
                        Text += CRLF + QStringLiteral("  Show video: ") + Source;
                    } else if (Data) {
                        // With image data the scaling mode follows the file name. Without data,
                        // level 0 still names its file, so the user sees what it is meant to show.
                        Text += QFileInfo(GetImageFile(i)).fileName();
                        Text += CRLF + (FImageTouchFromOutside ? QStringLiteral("  BIG scaling (Touch from outside)")
                                                               : QStringLiteral("  SMALL scaling (Touch from inside)"));
                        if (D.ImageMipmapCount > 0)
                            Text += CRLF + QStringLiteral("  Mipmaps: ") + QString::number(D.ImageMipmapCount);
                    } else {
                        Text += QFileInfo(GetImageFile(0)).fileName();
                    }
                } else {
                    if (Data) Text += QFileInfo(GetImageFile(i)).fileName();
                    if (D.VideoPlayback) Text += CRLF + QStringLiteral("  Show video: ") + Source;
                }
                // A level with neither video nor image data ends after its heading line, because
                // texture size, aspect ratio and borders would say nothing.
                if (!D.VideoPlayback && !Data) continue;
                if (!Mask) {
                    Text += CRLF + QStringLiteral("  Texture-field size: ") + SizeName(D.ImageTextureSize_Index);
                    // One sub-quad per texture is the normal case and is not mentioned.
                    if (FNumSubQuadratsPerTextureX > 1)
                        Text +=
                            CRLF + QStringLiteral("  X-sub-quaders: ") + QString::number(FNumSubQuadratsPerTextureX);
                    if (FNumSubQuadratsPerTextureY > 1)
                        Text +=
                            CRLF + QStringLiteral("  Y-sub-quaders: ") + QString::number(FNumSubQuadratsPerTextureY);
                    // The type numbers mean different things for the image and for the masks: 1, 2
                    // and 3 are world, quadratic and user-defined here, while for a mask 2, 3 and
                    // 4 stand for these and 1 for the image's ratio. The two switches must not be
                    // merged.
                    switch (D.ImageAspectRatioType) {
                        case 1:
                            Text += CRLF + QStringLiteral("  Aspect ratio: ") +
                                    QString::number(double(FImageWorldAspectRatio)) + QStringLiteral(" (world)");
                            break;
                        case 2:
                            Text += CRLF + QStringLiteral("  Aspect ratio: 1 (quadratic)");
                            break;
                        case 3:
                            Text += CRLF + QStringLiteral("  Aspect ratio: ") + Float(D.ImageAspectRatio) +
                                    QStringLiteral(" (used defined)");
                            break;
                        default:
                            // A video, or a level without a bitmap, has no ratio to read here, so
                            // 1 is shown.
                            if (D.VideoPlayback || !B)
                                Text += CRLF + QStringLiteral("  Aspect ratio: 1 (unchanged)");
                            else
                                Text += CRLF + QStringLiteral("  Aspect ratio: ") + Float(B->AspectRatio()) +
                                        QStringLiteral(" (unchanged)");
                            break;
                    }
                } else {
                    Text += CRLF + QStringLiteral("  MaskSize: ") + SizeName(D.ImageTextureSize_Index);
                    if (D.ImageMipmapCount > 0)
                        Text += CRLF + QStringLiteral("  Mipmaps: ") + QString::number(D.ImageMipmapCount);
                    // Both cases below that need the bitmap's ratio fall back to the text with 1
                    // when this is set, which also avoids using a null B.
                    const bool Unknown = D.VideoPlayback || !B;
                    switch (D.ImageAspectRatioType) {
                        // The unchanged ratio of a mask is the one its bitmap had originally; type
                        // 1 reports the ratio the bitmap has now.
                        case 0:
                            Text +=
                                CRLF + (Unknown ? QStringLiteral("  Aspect ratio: 1 (unchanged)")
                                                : QStringLiteral("  Aspect ratio: ") + Float(B->OriginalAspectRatio()) +
                                                      QStringLiteral(" (unchanged)"));
                            break;
                        case 1:
                            Text += CRLF + (Unknown ? QStringLiteral("  Aspect ratio: 1 (of image)")
                                                    : QStringLiteral("  Aspect ratio: ") + Float(B->AspectRatio()) +
                                                          QStringLiteral(" (of image)"));
                            break;
                        case 2:
                            Text += CRLF + QStringLiteral("  Aspect ratio: ") + Float(FImageWorldAspectRatio) +
                                    QStringLiteral(" (of project)");
                            break;
                        case 3:
                            Text += CRLF + QStringLiteral("  Aspect ratio: 1 (quadratic)");
                            break;
                        case 4:
                            Text += CRLF + QStringLiteral("  Aspect ratio: ") + Float(D.ImageAspectRatio) +
                                    QStringLiteral(" (used defined)");
                            break;
                        default:
                            break;
                    }
                }
                // Borders and the alpha preparation (a mask shows them only
                // when its image has data).
                const TQMX_BitmapProperties& P = D.ImageInfos;
                if (!Mask) {
                    // One border line at most is written: mirrored colour borders come before
                    // mirrored alpha borders, and both before the plain black ones.
                    if (P.MirrorBordersRGB)
                        Text += CRLF + QStringLiteral("  Mirror-borders-RGB: ON");
                    else if (P.MirrorBordersAlpha)
                        Text += CRLF + QStringLiteral("  Mirror-borders-Alpha: ON");
                    else if (D.ImageBordered)
                        Text += CRLF + QStringLiteral("  Borders: ON (Black)");
                }
                if (Mask && !Data) continue;
                if (!P.AlphaFileName.isEmpty()) {
                    Text += CRLF + QStringLiteral("  Alpha-image: ") + QFileInfo(P.AlphaFileName).fileName();
                    // The size is added only when the loaded bitmap itself was made with an alpha
                    // file. A name set in the parameters alone does not show that.
                    if (B && !B->Properties().AlphaFileName.isEmpty())
                        Text += QStringLiteral(" (Size: ") + QString::number(B->Width()) + QStringLiteral("x") +
                                QString::number(B->Height()) + QStringLiteral(")");
                    if (P.ModulateAlphaImageWithRGB)
                        Text += CRLF + (Mask ? QStringLiteral("  Mask is modulated with alpha-mask")
                                             : QStringLiteral("  Image is modulated with alpha-image"));
                }
                const int Method = int(P.ImageAlphaCalcMethod);
                // A method without an entry in the name list is passed over, so the list is not
                // read outside its bounds.
                if (Method >= 0 && Method < AlphaCalcMethodNames.size())
                    Text += CRLF + QStringLiteral("  ") + AlphaCalcMethodNames[Method];
                if (P.ImageAlphaZeroIfNeighborPixelZero)
                    Text += CRLF + (Mask ? QStringLiteral("  Mask alpha is zero if any neighboring pixel is zero")
                                         : QStringLiteral("  Image alpha is zero if any neighboring pixel is zero"));
            }
        }
        if (Level & ModeDescriptionLevel(gmdlLast))
            Text += TMirevoCustomLoadObjectCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlLast));
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).GetModeDescription exception: ") + QString::fromUtf8(E.what()));
    }
    // After an exception the sections completed before it are still returned, so the user sees a
    // partial description.
    return Text;
}

// Hands the shared waveform reader back to its manager and forgets it. Calling it without a reader
// does nothing, so the paint can call it on every pass without audio.
void TMirevoObjectLoadObjectCommand::ReleaseAudioGraphicData() {
    std::lock_guard Lock(FAudioGraphicDataStreamReader_CS);
    if (!FAudioGraphicDataStreamReader) return;
    // The manager may already be gone; the pointer is cleared in either case so that it is not
    // used again.
    if (auto* Cache = GlobalAudioGraphicDataStreamReaderManager.load())
        Cache->ReleaseAudioGraphicDataStream(FAudioGraphicDataStreamReader, this);
    FAudioGraphicDataStreamReader = nullptr;
}

// Draws the waveform when its data is ready and requests the data otherwise. The reader is kept in
// the command between paints and exchanged when the source file or its audio stream changes.
void TMirevoObjectLoadObjectCommand::PaintAudioWaveform(TBaseCustomSubTracksSpurControl* Track, QPainter& G, int Top,
                                                        int Bottom) {
    TQMX_StreamingMediaDataObject* M = FStreamingMediaDataObject.get();
    if (!M) return;
    // Only a file source has a cache; a source that changed takes its own.
    if (M->SourceType() != smstFileNameURL || M->FUseLiveClock || M->SourceName().isEmpty()) {
        // Called before this method takes the lock below, since ReleaseAudioGraphicData takes the
        // same one itself.
        ReleaseAudioGraphicData();
        return;
    }
    // Held until the waveform is painted, so that another thread cannot release the reader while
    // it is being read.
    std::lock_guard Lock(FAudioGraphicDataStreamReader_CS);
    auto* Cache = GlobalAudioGraphicDataStreamReaderManager.load();
    if (!Cache) return;
    // A reference to the member, so the reader obtained from the manager is stored in the command
    // and found again at the next paint.
    TQMX_AudioGraphicDataStreamReader*& Reader = FAudioGraphicDataStreamReader;
    if (!Reader || Reader->FileName() != M->SourceName() || Reader->StreamIndex() != M->AudioSourceIndex()) {
        const TQMX_MediaStreamInfos* I = M->AudioSourceStreamInfos();
        // The command passes itself as the user of the stream, matching the release call. An
        // unknown or negative duration is passed as 0.
        Cache->AddOrUpdateAudioGraphicDataStream(Reader, M->SourceName(), this, M->AudioSourceIndex(),
                                                 I ? std::max<int64_t>(0, I->FDuration) : 0);
    }
    // No waveform is drawn while the data is still being prepared; a later repaint shows it.
    if (!Reader || !Reader->DataReady()) return;
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const TSubTrackDrawVars& V = Track->DrawVars;
    TWaveformPaint P;
    // The sound begins after the media's start offset, so the waveform starts there, but not left
    // of the bar's start.
    P.Left = std::max(V.StartPixel, T->PositionToPixel(PossibleStartZeit() + M->StartOffsetTime(), false));
    P.Right = V.EndPixel;
    P.Top = Top;
    P.Bottom = Bottom;
    // The volume subtrack shows each output channel's level.
    const int VolumeRow = TMirevoObjectAudioVolumeCommand::Class().SubTrackNr();
    // When the volume subtrack is hidden, the lane values keep their defaults and just the
    // waveform in the bar is described.
    if (VolumeRow >= 0 && Track->SubTrackVisible(VolumeRow)) {
        const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(VolumeRow, -1);
        P.LanesTop = Row.Top;
        P.LanesHeight = Row.Height;
    }
    // Gives the drawing code the track's own conversion from pixel to position, so the waveform
    // follows the same zoom and scroll as the bar.
    P.PixelToPosition = [T](int Pixel) { return T->PixelToPosition(Pixel, false); };
    // The track's audio-volume commands weigh each column.
    if (TCustomCommandListmanager* CM = ParentCommandListManager())
        P.VolumePoints = VolumePointsOf(CM->GetCommandList(TMirevoObjectAudioVolumeCommand::Class(), Address(), false));
    P.FadeIn = FAudio_FadeInTime;
    P.FadeOut = FAudio_FadeOutTime;
    P.Wave = Selected() ? Track->CommandColor(stcSelected_Normal) : cMirevoAudioPen;
    // Half transparency lets thumbnails and frames show through the waveform, also in the selected
    // colour, which may come opaque from the track.
    P.Wave.setAlpha(128);
    P.Channel = cMirevoAudioChannelPen;
    PaintWaveform(G, *Reader, *M, P);
}

TLoadObjectStatistics TMirevoObjectLoadObjectCommand::Statistics() const {
    // The copy is made under the lock that SetStatistics takes too, so a reader cannot get times
    // from two different loadings. The lock is free again before the caller works with the result.
    std::lock_guard<std::mutex> Lock(FStatistics_CS);
    return FStatistics;
}

void TMirevoObjectLoadObjectCommand::SetStatistics(const TLoadObjectStatistics& Value) {
    std::lock_guard<std::mutex> Lock(FStatistics_CS);
    FStatistics = Value;
}
