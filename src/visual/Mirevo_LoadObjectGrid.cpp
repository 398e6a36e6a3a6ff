// The image grid of a load-object command: the image is cut into square
// texture tiles of the level's texture size, each tile into sub-quads. The
// command computes its image size and vertex count, raises a texture size that
// would cut the image into too many tiles, steps the sub-quads so that the
// vertex count stays near a wanted one, and corrects its parameters after a
// new image or video. Besides: the heads the object loads on, the files it
// uses and whether it has anything to draw.

#include "visual/Mirevo_LoadObjectCommand.h"

#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFileInfos_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// At most this many tiles in each direction.
constexpr int64_t cMaxTilesPerDirection = 100;
// Two triangles per sub-quad.
constexpr int64_t cVertexesPerSubQuad = 6;

// "TMirevoObjectLoadObjectCommand(Position[..]  Address[..]).<Operation> exception: ..."
void gridLogWithPosition(const TCustomCommand& C, const char* Operation, std::exception_ptr E) {
    // Without a media manager the raw start position is written as a number, so a failure can
    // still be logged while none exists.
    const TGlobalMediaManager* media = GlobalMediaManager;
    const QString position =
        media ? media->PositionToTimeStr(C.PossibleStartZeit(), false) : QString::number(C.PossibleStartZeit());
    TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Position[") + position +
                  QStringLiteral("]  Address[") + QString::number(C.Address()) + QStringLiteral("]).") +
                  QString::fromLatin1(Operation) + QStringLiteral(" exception: ") + ExceptionText(E));
}

// The short form, without a position, serves the two methods here that change the command:
// AdjustNumVertexes and CheckAndUpdateCommandParameters. The calculating methods log through
// gridLogWithPosition.
void gridLog(const TCustomCommand& C, const char* Operation, std::exception_ptr E) {
    TrackHintText(QStringLiteral("TMirevoObjectLoadObjectCommand(Address[") + QString::number(C.Address()) +
                  QStringLiteral("]).") + QString::fromLatin1(Operation) + QStringLiteral(" exception: ") +
                  ExceptionText(E));
}

int textureSizeOfIndex(int Index) { return MirevoTextureSizeOfIndex(Index); }

// The largest texture the renderer makes (its default without a renderer).
int64_t maxTextureSize() {
    // The global pointer is loaded once into a local, so the test and the use see the same
    // manager. The limit is raised to at least 1, which keeps it a usable bound for the
    // power-of-two sizes computed later.
    if (TMirevoManager* manager = GlobalMirevoManager.load())
        if (TQMX_D3D_Renderer* renderer = manager->D3DRenderer()) return std::max(1, renderer->MaxTextureSize());
    return 16384;
}

// The streaming-media object's read lock for the scope.
class TMediaReadLock {
public:
    // A null object is accepted. When the object is null or its Lock fails, FObject stays null, so
    // the destructor does not release a lock that was not taken.
    explicit TMediaReadLock(TQMX_StreamingMediaDataObject* Object) : FObject(Object) {
        if (FObject && !FObject->Lock()) FObject = nullptr;
    }
    ~TMediaReadLock() {
        if (FObject) FObject->UnLock();
    }
    // A copy would release the same lock a second time, so the guard can neither be copied nor
    // assigned.
    TMediaReadLock(const TMediaReadLock&) = delete;
    TMediaReadLock& operator=(const TMediaReadLock&) = delete;

private:
    TQMX_StreamingMediaDataObject* FObject;
};

// Video stream Index of the object with valid infos, or null.
TQMX_MediaStreamInfos* validVideoStream(TQMX_StreamingMediaDataObject* Media, int Index) {
    // A null Media is allowed and answers null, so callers may pass the command's media pointer
    // without testing it first.
    TQMX_MediaInformator* info = Media ? Media->MediaInformator() : nullptr;
    if (!info || Index < 0 || Index >= info->VideoStreamCount()) return nullptr;
    TQMX_MediaStreamInfos* stream = info->GetVideoStreamInfos(Index);
    // The shared empty infos object stands for "no stream" and is recognised by its address, not
    // by its contents.
    if (!stream || stream == Global_EmptyMediaStreamInfos) return nullptr;
    return stream->FIsVideo ? stream : nullptr;
}

}  // namespace

// An index outside the table is clamped, not refused: -3 reads row 0, and an index past the end
// reads the last row. Callers can therefore pass a stored index without a range check.
int MirevoTextureSizeOfIndex(int Index) {
    return TextureSizeTable()[size_t(std::clamp(Index, 0, cTextureSizeTableCount - 1))].Size;
}

// --- image size and vertex count ----------------------------------------------------------

void TMirevoObjectLoadObjectCommand::Level0MaxImageSize(int64_t& Width, int64_t& Height) const {
    // The bounds the image of level 0 is prepared within: a borderless image
    // gets a pixel of border on each side.
    Width = FMaxImageWidth;
    Height = FMaxImageHeight;
    // With maximum bounds of 1920 x 1080 a borderless image is measured against 1922 x 1082. A
    // bordered image, or another layout type, keeps 1920 x 1080.
    if (!FImageData[0].ImageBordered && FLayoutType == mrvltImage) {
        Width += 2;
        Height += 2;
    }
}

// The size comes from the first source that can give one: the streamed video of level 0, then its
// render target, then its image file scaled down to the maximum size. The outputs hold a size only
// when the answer is true, so callers must test it before reading them.
bool TMirevoObjectLoadObjectCommand::CalcImageSize(int32_t& RealWidth, int32_t& RealHeight) const {
    try {
        const auto& l0 = FImageData[0];
        TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
        if (StreamVideo() && l0.VideoPlayback && media) {
            TMediaReadLock lock(media);
            if (TQMX_MediaStreamInfos* stream = validVideoStream(media, media->VideoSourceIndex())) {
                // A stream whose size is not known yet does not end the search; control falls
                // through to the render target and the image file.
                if (stream->FVideoRight > 0 && stream->FVideoBottom > 0) {
                    RealWidth = stream->FVideoRight;
                    RealHeight = stream->FVideoBottom;
                    return true;
                }
            }
        }
        if (l0.RenderTarget) {
            // Both sides must be given for a rectangular target. If either is missing, the target
            // is a square of the size the texture index names.
            if (l0.ImageTextureSizeX > 0 && l0.ImageTextureSizeY > 0) {
                RealWidth = l0.ImageTextureSizeX;
                RealHeight = l0.ImageTextureSizeY;
            } else {
                RealWidth = RealHeight = textureSizeOfIndex(l0.ImageTextureSize_Index);
            }
            return true;
        }
        const QString& file = l0.ImageInfos.RGBFileName;
        TCachedFileInfosWithThumbsManager* cache = GlobalCachedFilesWithThumbs;
        // An unset or unusable file has no size. The answer is false and both outputs keep what
        // the caller put in.
        if (file.isEmpty() || !cache || !cache->IsUsableFile(file)) return false;
        const TCachedFileInfosWithThumbRef infos = cache->GetFileInfosWithThumb(file, false, true);
        if (!infos) return false;
        const int64_t W = infos->Width();
        const int64_t H = infos->Height();
        int64_t maxW = 0;
        int64_t maxH = 0;
        Level0MaxImageSize(maxW, maxH);
        const int64_t w = std::min(maxW, W);
        const int64_t h = std::min(maxH, H);
        // The smaller of the two ratios wins, so both sides fit and the aspect ratio stays. For
        // 4000 x 3000 within 1922 x 1082 the ratios are 0.4805 and about 0.3607, which gives 1443
        // x 1082. An image inside the bounds gets 1 and is not enlarged. A zero side is left out
        // of the division.
        float scale = W != 0 ? float(double(w) / double(W)) : 1.0f;
        if (H != 0 && scale > float(double(h) / double(H))) scale = float(double(h) / double(H));
        // Halves go to the even neighbour.
        RealWidth = int32_t(std::nearbyint(double(W) * double(scale)));
        RealHeight = int32_t(std::nearbyint(double(H) * double(scale)));
        return true;
    } catch (...) {
        gridLogWithPosition(*this, "CalcImageSize", std::current_exception());
    }
    return false;
}

// Counts tiles across times tiles down, times the sub-quads of a tile, times six. A 1000 x 600
// image on 256-pixel textures has tiles of 254, so 4 across and 3 down: 72 vertexes with one
// sub-quad per tile, 288 with 2 x 2. An unknown or empty image size gives 0.
int64_t TMirevoObjectLoadObjectCommand::CalcNumVertexes() const {
    // Sub-quads of up to 100000 x 100000 per texture: the count needs 64 bits.
    try {
        int32_t width = 0;
        int32_t height = 0;
        if (!CalcImageSize(width, height) || width <= 0 || height <= 0) return 0;
        const auto& l0 = FImageData[0];
        int64_t tileW = width;
        int64_t tileH = height;
        // In these cases one texture covers the whole image: the tile stays as large as the image,
        // and both tile counts below come out as 1.
        const bool wholeImage = l0.ImageTextureSizeX != 0 || l0.RenderTarget || l0.VideoPlayback ||
                                l0.TextureFromAnotherObject_Address != 0 || l0.ImageTextureSize_Index == 0;
        // A tile takes up two pixels less than its texture in each direction. AdjustImageTexIndex
        // subtracts the same two, and the two places must stay in step.
        if (!wholeImage) tileW = tileH = int64_t(textureSizeOfIndex(l0.ImageTextureSize_Index)) - 2;
        // The table may hold a size of 2 or less, which would make the tile zero or negative; at
        // least 1 keeps the divisions valid.
        tileW = std::max<int64_t>(tileW, 1);
        tileH = std::max<int64_t>(tileH, 1);
        // Subtracting one first rounds the division up without adding a tile for an exact fit:
        // with tiles of 254, a width of 254 gives 1 and a width of 255 gives 2.
        const int64_t across = std::min((int64_t(width) - 1) / tileW + 1, cMaxTilesPerDirection);
        const int64_t down = std::min((int64_t(height) - 1) / tileH + 1, cMaxTilesPerDirection);
        return across * down * cVertexesPerSubQuad * int64_t(FNumSubQuadratsPerTextureX) *
               int64_t(FNumSubQuadratsPerTextureY);
    } catch (...) {
        gridLogWithPosition(*this, "CalcNumVertexes", std::current_exception());
    }
    return 0;
}

// Raises the index, never lowers it, until the image fits into the allowed number of tiles, and
// answers whether it changed. Index 0, which means no cutting, and indexes above 13 are left
// alone, as is the index when the image size is unknown. The caller has to store the new value
// itself.
bool TMirevoObjectLoadObjectCommand::AdjustImageTexIndex(int32_t& TexSizeIndex) const {
    bool result = false;
    try {
        if (TexSizeIndex < 1 || TexSizeIndex > 13) return false;
        int32_t width = 0;
        int32_t height = 0;
        if (!CalcImageSize(width, height) || width <= 0 || height <= 0) return false;
        // Row 1 is skipped whatever the image size, so the loop starts at row 2 or later and its
        // tile size is taken from there.
        if (TexSizeIndex == 1) {
            TexSizeIndex = 2;
            result = true;
        }
        // The last row is taken without a test.
        while (TexSizeIndex < cTextureSizeTableCount - 1) {
            const int tile = textureSizeOfIndex(TexSizeIndex) - 2;
            // Both directions must fit. With a texture size of 256, an image 30000 wide gives
            // 30000 / 254 = 118, which is over 100, so the next row is tried.
            if (width / tile <= cMaxTilesPerDirection && height / tile <= cMaxTilesPerDirection) break;
            ++TexSizeIndex;
            result = true;
        }
    } catch (...) {
        gridLogWithPosition(*this, "AdjustImageTexIndex", std::current_exception());
    }
    return result;
}

// Walks towards the wanted count one sub-quad at a time and measures again after each step. For a
// single tile and a wanted 24 it goes from 1 x 1 (6) to 2 x 1 (12) to 2 x 2 (24) and stops. The
// distance must shrink in every round, which guarantees that the loop ends.
bool TMirevoObjectLoadObjectCommand::AdjustNumVertexes(int64_t NumVertexes) {
    if (NumVertexes <= 0) return false;
    bool result = false;
    try {
        // The largest value lets the first round pass the distance test, whatever the starting
        // count is.
        int64_t best = std::numeric_limits<int64_t>::max();
        for (;;) {
            const int64_t count = CalcNumVertexes();
            if (count == NumVertexes) break;
            const int64_t distance = count > NumVertexes ? count - NumVertexes : NumVertexes - count;
            if (distance >= best) break;
            best = distance;
            if (count < NumVertexes) {
                // A count at the setters' limit cannot grow any further.
                if (FNumSubQuadratsPerTextureY < FNumSubQuadratsPerTextureX) {
                    // The smaller direction grows, and X goes first when both are equal, so the
                    // sub-quads stay close to square. Shrinking below takes from the larger
                    // direction for the same reason.
                    if (FNumSubQuadratsPerTextureY >= cMaxSubQuadrats) break;
                    SetNumSubQuadratsPerTextureY(FNumSubQuadratsPerTextureY + 1);
                } else {
                    if (FNumSubQuadratsPerTextureX >= cMaxSubQuadrats) break;
                    SetNumSubQuadratsPerTextureX(FNumSubQuadratsPerTextureX + 1);
                }
                result = true;
            } else {
                // One sub-quad each way is the least: a count of 0 would
                // leave the object without vertexes.
                if (FNumSubQuadratsPerTextureX <= 1 && FNumSubQuadratsPerTextureY <= 1) break;
                if (FNumSubQuadratsPerTextureX > FNumSubQuadratsPerTextureY)
                    SetNumSubQuadratsPerTextureX(FNumSubQuadratsPerTextureX - 1);
                else
                    SetNumSubQuadratsPerTextureY(FNumSubQuadratsPerTextureY - 1);
                result = true;
                if (FNumSubQuadratsPerTextureX <= 1 && FNumSubQuadratsPerTextureY <= 1) break;
            }
        }
    } catch (...) {
        gridLog(*this, "AdjustNumVertexes", std::current_exception());
    }
    return result;
}

// Brings the command's parameters in line with its current image or video. The answer reports a
// changed texture size index; changes to playback or to the sub-quads are not part of it.
bool TMirevoObjectLoadObjectCommand::CheckAndUpdateCommandParameters(
    bool AdjustVideoStreamingDependingOnSourceAvailable, int64_t NumVertexes) {
    bool result = false;
    TQMX_StreamingMediaDataObject* media = FStreamingMediaDataObject.get();
    try {
        // The lock covers the whole pass. AdjustNumVertexes below reaches CalcImageSize, which
        // takes the same lock again on this thread when level 0 plays the video.
        TMediaReadLock lock(media);
        if (AdjustVideoStreamingDependingOnSourceAvailable) {
            if (validVideoStream(media, 0)) {
                // The first level without an image file plays the video (level
                // 0 when all have one), unless a level plays it already.
                if (!FImageData[0].VideoPlayback && !FImageData[1].VideoPlayback && !FImageData[2].VideoPlayback) {
                    int level = 0;
                    for (int i = 0; i < 3; ++i)
                        if (FImageData[size_t(i)].ImageInfos.RGBFileName.isEmpty()) {
                            level = i;
                            break;
                        }
                    SetVideoPlayback(level, true);
                }
                SetStreamVideo(true);
            } else {
                // Without a usable video stream, streaming is switched off along with the playback
                // of the three levels, so the loop below treats level 0 as an image.
                SetStreamVideo(false);
                for (int i = 0; i < 3; ++i) SetVideoPlayback(i, false);
            }
        }
        for (int i = 0; i < 3; ++i) {
            auto& level = FImageData[size_t(i)];
            if (StreamVideo() && level.VideoPlayback) {
                TQMX_MediaStreamInfos* stream = validVideoStream(media, 0);
                if (stream && stream->FVideoRight > 0 && stream->FVideoBottom > 0) {
                    const int64_t limit = maxTextureSize();
                    // Each side is rounded up to a power of two, starting at 4, and capped at the
                    // renderer's limit. For 1920 x 1080 both sides become 2048, and the base-two
                    // logarithm gives index 11.
                    int64_t w = 4;
                    while (w < stream->FVideoRight) w *= 2;
                    int64_t h = 4;
                    while (h < stream->FVideoBottom) h *= 2;
                    const int64_t s = std::max(std::min(w, limit), std::min(h, limit));
                    const int index = CeilLog2(s);
                    // Index 0 (the source size) stays.
                    if (level.ImageTextureSize_Index > 0 && level.ImageTextureSize_Index != index) {
                        SetImageTextureSize_Index(i, index);
                        result = true;
                    }
                }
            } else if (i == 0) {
                // The index is worked on as a copy because AdjustImageTexIndex writes into its
                // argument, while the command's own value must change through the setter.
                int32_t index = level.ImageTextureSize_Index;
                if (AdjustImageTexIndex(index)) {
                    SetImageTextureSize_Index(0, index);
                    result = true;
                }
            }
            // This has to follow the texture size step of level 0: the tile count, and with it the
            // vertex count, depends on the index chosen there.
            if (i == 0 && NumVertexes > 0) AdjustNumVertexes(NumVertexes);
        }
    } catch (...) {
        gridLog(*this, "CheckAndUpdateCommandParameters", std::current_exception());
    }
    return result;
}

// --- heads, files, visibility ------------------------------------------------------------

bool TMirevoObjectLoadObjectCommand::GetLoadOnHead(int HeadNr) const {
    // An empty list means that the object loads on every head, not on none.
    return FLoadOnHeadsList.empty() ||
           std::find(FLoadOnHeadsList.begin(), FLoadOnHeadsList.end(), HeadNr) != FLoadOnHeadsList.end();
}

// Answers -1 for an index outside the list. That cannot be mistaken for a head, since both setters
// keep negative numbers out.
int TMirevoObjectLoadObjectCommand::GetLoadOnHeadsListNr(int Index) const {
    return Index >= 0 && Index < int(FLoadOnHeadsList.size()) ? FLoadOnHeadsList[size_t(Index)] : -1;
}

QString TMirevoObjectLoadObjectCommand::LoadOnHeadsString() const {
    if (CommandDeleted()) return {};
    QStringList parts;
    for (int head : FLoadOnHeadsList) parts << QString::number(head);
    return parts.join(QLatin1Char(','));
}

// Replaces the whole list with the numbers found: "3, 1;3" becomes 1, 3 and "-2" becomes 2. A text
// without digits empties the list, which makes the object load on every head.
void TMirevoObjectLoadObjectCommand::SetLoadOnHeadsString(const QString& Value) {
    // Digits collect a head number; any other character ends it (so a minus
    // sign never makes a negative head).
    std::vector<int> heads;
    QString digits;
    const auto take = [&] {
        // Two separators in a row, or one at the very start, arrive here with nothing collected.
        if (digits.isEmpty()) return;
        bool ok = false;
        const int head = digits.toInt(&ok);
        // A number too large for an int fails to convert and is dropped, and a head named twice is
        // kept once.
        if (ok && std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
        digits.clear();
    };
    for (const QChar c : Value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else
            take();
    }
    // The last number has no character after it to end it, so it is taken here.
    take();
    std::sort(heads.begin(), heads.end());
    FLoadOnHeadsList = heads;
}

// Keeps the list sorted and free of duplicates. Because an empty list stands for every head,
// switching head 2 on in an empty list narrows loading to head 2 alone, and switching the last
// listed head off returns to loading everywhere.
void TMirevoObjectLoadObjectCommand::SetLoadOnHead(int HeadNr, bool Value) {
    if (HeadNr < 0) return;
    const auto it = std::find(FLoadOnHeadsList.begin(), FLoadOnHeadsList.end(), HeadNr);
    if (Value && it == FLoadOnHeadsList.end()) {
        FLoadOnHeadsList.push_back(HeadNr);
        std::sort(FLoadOnHeadsList.begin(), FLoadOnHeadsList.end());
    } else if (!Value && it != FLoadOnHeadsList.end()) {
        FLoadOnHeadsList.erase(it);
    }
}

bool TMirevoObjectLoadObjectCommand::UsesUpscaledRenderTarget_AntialiasingType() const {
    return std::any_of(FImageData.begin(), FImageData.end(),
                       [](const auto& l) { return l.RenderTarget_AntialiasingType == amt_DLSS; });
}

bool TMirevoObjectLoadObjectCommand::IsFileUsed(QString& FileName) {
    // Unset file fields are empty too and would match an empty name, so that case is answered
    // before any comparison.
    if (FileName.isEmpty()) return false;
    // Letters A to Z compare without case; every other character as it is.
    const auto same = [&FileName](const QString& Other) {
        if (Other.size() != FileName.size()) return false;
        for (qsizetype i = 0; i < Other.size(); ++i) {
            QChar a = Other[i];
            QChar b = FileName[i];
            // The upper-case letter lies 32 below the lower-case one: 'a' is 97 and 'A' is 65. An
            // accented letter must therefore match exactly.
            if (a >= QLatin1Char('a') && a <= QLatin1Char('z')) a = QChar(a.unicode() - 32);
            if (b >= QLatin1Char('a') && b <= QLatin1Char('z')) b = QChar(b.unicode() - 32);
            if (a != b) return false;
        }
        return true;
    };
    if (same(FZImageFile) || same(FThreeDeeModelFile) || same(FSurfaceFont_TextSourceFileNameURL) || same(CurveName()))
        return true;
    return std::any_of(FImageData.begin(), FImageData.end(), [&](const auto& l) {
        return same(l.ImageInfos.RGBFileName) || same(l.ImageInfos.AlphaFileName);
    });
}

void TMirevoObjectLoadObjectCommand::UsedFilesWereUpdated() {
    TMirevoCustomLoadObjectCommand::UsedFilesWereUpdated();
    // The bound documents whose files changed are prepared again.
    Reload(false, false, false);
}

// A model or text layout counts as visible whatever its contents. An image layout needs at least
// one level that plays a video or names an image file.
bool TMirevoObjectLoadObjectCommand::HasVisibleDataToDraw() const {
    if (FLayoutType == mrvlt3DModel || FLayoutType == mrvltText) return true;
    if (FLayoutType != mrvltImage) return false;
    return std::any_of(FImageData.begin(), FImageData.end(),
                       [](const auto& l) { return l.VideoPlayback || !l.ImageInfos.RGBFileName.isEmpty(); });
}
