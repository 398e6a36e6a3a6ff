// The headers of the visual tracks. The global track shows its symbol and
// the selected background; an object track shows what its object holds at
// the play position: status lines, a row of type icons, the thumbnails of
// its images (a film strip for a video) and, in the data information mode,
// a line per item. The hint lists the same items; over a subtrack it shows
// the current values of the device the subtrack's commands drive. The
// object track's header also hosts the track-controls and player-controls
// frames and opens the subtrack selector.
//
// Painting reads the devices' current values without a lock (one frame old
// or new at worst) and opens no files: thumbnails come from the loaded
// image documents and the file-information cache.

#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include "audio/WaveMixer.h"
#include "audio/WavePeakData.h"
#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFileInfos_Manager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/MainWindowServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/Mirevo_ShaderCommands.h"

#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>
#include <exception>

namespace {

// --- header icons -------------------------------------------------------------------

// Indexes of the header icons in the main window's icon set (-1: not
// drawn); the first visual track sets each one still at -1.
struct TMirevoHeaderIcons {
    // Serves as a base: image level k draws this index plus k, so with the default 385 the three
    // levels take 385, 386 and 387. Another icon given one of those numbers would show the tile of
    // an image level.
    int ImageLevel = -1;
    int RenderTarget = -1;
    int ZImage = -1;
    int Model3D = -1;
    int ImageForm = -1;
    int Shader = -1;
    // Also a base: shader mask j draws this index plus j, so the indexes above it belong to the
    // further masks.
    int ShaderMask = -1;
    int Text = -1;
    int AudioOnly = -1;
    int Video = -1;
    int VideoWithAudio = -1;
    int CaptureDevice = -1;
    int LiveClock = -1;
};
// One set shared by the headers of the tracks. While a field is still -1,
// TMirevoHeaderPainter::Icon skips it and leaves no gap in the icon row.
TMirevoHeaderIcons g_mirevoHeaderIcons;

// Runs for every track that makes its symbol. A field that already holds an index keeps it, so a
// second call changes nothing and an index set before the first track survives.
void setDefaultMirevoHeaderIcons() {
    TMirevoHeaderIcons& I = g_mirevoHeaderIcons;
    const auto Def = [](int& V, int D) {
        if (V == -1) V = D;
    };
    Def(I.ImageLevel, 385);
    Def(I.RenderTarget, 390);
    Def(I.ZImage, 400);
    Def(I.Model3D, 399);
    // Shares index 400 with the Z image, so both show the same tile, and a header with an image
    // form and a Z image shows that tile twice.
    Def(I.ImageForm, 400);
    Def(I.Shader, 391);
    Def(I.ShaderMask, 404);
    Def(I.Text, 401);
    Def(I.AudioOnly, 395);
    Def(I.Video, 396);
    Def(I.VideoWithAudio, 397);
    Def(I.CaptureDevice, 402);
    Def(I.LiveClock, 403);
}

constexpr int cMirevoHeaderIconSize = 16;
// The height of the object header's level meters.
constexpr int cMirevoLevelMeterHeight = 20;

// The picture of a header icon: a coloured tile with the item's letter.
QImage mirevoHeaderIcon(int Index) {
    // Keeps a finished picture per index, as the header asks for the same few icons on every
    // paint. The static hash has no lock, which holds because painting stays on the main thread.
    // Returning a QImage from it copies no pixels, since Qt shares them until one side is written.
    static QHash<int, QImage> Cache;
    if (auto It = Cache.constFind(Index); It != Cache.constEnd()) return *It;
    QColor Tile(90, 90, 90);
    QString Letter = QStringLiteral("?");
    if (Index >= 385 && Index <= 389) {
        Tile = QColor(40, 120, 210);
        // Of this range 385 alone gets the letter I; the mask levels, drawn as 386 and 387, get M.
        Letter = Index == 385 ? QStringLiteral("I") : QStringLiteral("M");
    } else if (Index == 390) {
        Tile = QColor(150, 60, 180), Letter = QStringLiteral("R");
    } else if (Index == 391) {
        Tile = QColor(200, 60, 60), Letter = QStringLiteral("S");
    } else if (Index == 395) {
        Tile = QColor(40, 160, 70), Letter = QStringLiteral("A");
    } else if (Index == 396 || Index == 397) {
        Tile = QColor(220, 130, 20), Letter = QStringLiteral("V");
    } else if (Index == 399) {
        Tile = QColor(110, 110, 40), Letter = QStringLiteral("3");
    } else if (Index == 400) {
        Tile = QColor(30, 140, 140), Letter = QStringLiteral("F");
    } else if (Index == 401) {
        Tile = QColor(90, 90, 160), Letter = QStringLiteral("T");
    } else if (Index == 402) {
        Tile = QColor(160, 40, 100), Letter = QStringLiteral("C");
    } else if (Index == 403) {
        Tile = QColor(40, 100, 160), Letter = QStringLiteral("L");
    } else if (Index >= 404) {
        // The range is open at the top because shader mask j asks for 404 + j, so the masks share
        // one tile however many there are. An index that fits no branch keeps the grey tile with
        // the question mark.
        Tile = QColor(120, 70, 30), Letter = QStringLiteral("m");
    }
    QImage I(cMirevoHeaderIconSize, cMirevoHeaderIconSize, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QColor(20, 20, 20));
    P.setBrush(Tile);
    // The half-pixel offset puts the one-pixel outline on pixel centres. From 0.5 with a size of
    // 15 it ends at 15.5, so the antialiased line stays inside the 16 pixel picture.
    P.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont F(QStringLiteral("Sans Serif"));
    F.setPixelSize(11);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    P.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Letter);
    // The painter has to finish before the image goes into the cache: copying a QImage that is
    // still being painted on makes a full copy of its pixels instead of sharing them.
    P.end();
    Cache.insert(Index, I);
    return I;
}

QString mirevoHeaderNumber(float Value) { return FloatToStrShort(Value, 7); }

// The thumbnail the file-information cache holds for a file, else the one
// the command made of it when it bound the file (Own; none when neither
// has one: the header never makes one itself). Drawn into Box keeping its
// aspect ratio; Box is left as drawn.
bool drawCachedMirevoThumbnail(QPainter& G, const QString& File, QRect& Box, const QImage* Own = nullptr) {
    // Shrinks one side of Box and keeps the other. The callers pass a square: with 96x96 a 200x100
    // picture gives 96x48 and a 100x200 one gives 48x96. Sizes below 1 count as 1, which avoids a
    // division by zero and a box without any height or width.
    const auto Fit = [&Box](int W, int H) {
        W = std::max(1, W);
        H = std::max(1, H);
        if (W >= H)
            Box.setHeight(std::max(1, Box.width() * H / W));
        else
            Box.setWidth(std::max(1, Box.height() * W / H));
    };
    if (GlobalCachedFilesWithThumbs && !File.isEmpty()) {
        TCachedFileInfosWithThumbRef E = GlobalCachedFilesWithThumbs->GetFileInfosWithThumb(File, false, false);
        if (E && E->ThumbnailIndex() >= 0) {
            // Fit changes Box before it is known whether DrawThumb succeeds. Without the saved
            // rectangle, Own would be fitted into a box already cut to the proportions of the
            // cached file, and a caller that gets false would see a changed Box.
            const QRect Original = Box;
            Fit(E->Width(), E->Height());
            if (E->DrawThumb(G, Box, QColor(), QColor(), 0)) return true;
            Box = Original;
        }
    }
    // At this point Box is as the caller passed it, so a false result means that nothing was drawn
    // and nothing moved. ThumbCached relies on this and leaves its thumbnail position alone.
    if (!Own || Own->isNull()) return false;
    Fit(Own->width(), Own->height());
    G.drawImage(Box, *Own);
    return true;
}

// Reads the global pointer anew on each call. It can be null, so callers test the result before
// they ask for a device, and they load it once per operation and pass it on.
TMirevoManager* mirevoHeaderManager() { return GlobalMirevoManager.load(); }

// The shader variable descriptions of the technique L draws with: as the
// object device of Address keeps them while L is its command in force,
// otherwise read from L's effect file.
TQMX_ShaderVarDescriptionsOfTechnique mirevoHeaderShaderVarDescriptions(int Address,
                                                                        TMirevoObjectLoadObjectCommand* L) {
    // Without a command the result stays empty. Captions built from it still carry their channel
    // numbers and merely lack the variable's description.
    TQMX_ShaderVarDescriptionsOfTechnique D;
    if (!L) return D;
    TMirevoManager* M = mirevoHeaderManager();
    TMirevo_ObjectDevice* Dev = M ? M->ObjectDevice(Address) : nullptr;
    // The device's descriptions belong to the command it has in force. Comparing the pointers
    // keeps a command that is at the play position, but not yet or no longer loaded by the device,
    // from being described with another command's effect.
    if (Dev && Dev->Actual_LoadObjectCommand() == L) {
        // Has to run before the descriptions are read, as it brings the device's copy up to date.
        Dev->Info_ShaderVarDescriptions_Update();
        const TQMX_ShaderVarDescriptions& Info = Dev->Info_ShaderVarDescriptions();
        D.ShaderFile = Info.ShaderFile;
        D.ShaderFileName = Info.ShaderFileName;
        D.ShaderTechnique = Info.ShaderTechnique;
        // The table is offset by one: variable v stands at v + 1, so SV[0] is read from entry 1.
        // Entries without a name are left out, which is why later lookups go by name and not by
        // position in Items.
        for (int v = 0; v < QMX_ShaderVarCount; ++v)
            if (!Info.SVDescr[v + 1].Name.isEmpty()) D.Items.push_back(Info.SVDescr[v + 1]);
        return D;
    }
    GetShaderVarDescriptionsOfTechnique(L->ShaderFile(), L->FShaderTechniqueToUse, D, true);
    return D;
}

// " + " or " * ": how a shader channel acts on its variable.
QString mirevoChannelModeText(int Mode) { return Mode == svctMultiplicate ? QStringLiteral("*") : QStringLiteral("+"); }

// The description of a shader variable as a channel caption shows it.
QString mirevoShaderVarText(const TQMX_ShaderVarDescriptionsOfTechnique& Descriptions, int Var) {
    // Variables are found by their name, so number 3 looks for SV[3]. A variable the technique
    // does not describe gives an empty text, not an error.
    TQMX_ShaderVarDescr D;
    if (!ShaderVarDescriptions_FindByName(QStringLiteral("SV[%1]").arg(Var), Descriptions, D)) return {};
    return D.Description(true, true, false, true, QStringLiteral("  "), QStringLiteral(",  "), QStringLiteral("  "));
}

// The thumbnail of an image document: the prepared bitmap's own, else a
// small picture sampled from the prepared pixels (kept per document, its
// file and preparation), so a large image is never copied whole.
QImage mirevoDocumentThumbnail(TImageDatei* Document) {
    // A document may exist before its bitmap does. The null image returned then makes ThumbImage
    // answer false, which lets the caller turn to the cached thumbnail or leave the picture out.
    TQMX_Bitmap* Bitmap = Document ? Document->Image() : nullptr;
    if (!Bitmap) return {};
    QImage Own = Bitmap->ThumbnailBitmap();
    if (!Own.isNull()) return Own;
    struct TSampled {
        QString File;
        uint32_t Generation = 0;
        QImage Picture;
    };
    // The key is the bare address of a document and is never followed from here. A new document
    // can get the address of a deleted one, so the file name and the generation are compared too
    // before a stored picture is used.
    static QHash<const TImageDatei*, TSampled> Cache;
    const QString File = Document->Properties().RGBFileName;
    // A newly prepared picture is told from the old one by this number. When it differs, the
    // pixels are sampled again and the insert below replaces the old entry.
    const uint32_t Generation = Document->Generation();
    if (auto It = Cache.constFind(Document);
        It != Cache.constEnd() && It->File == File && It->Generation == Generation && !It->Picture.isNull())
        return It->Picture;
    // Held until the function returns, because the loop below reads the pixels through the bitmap.
    // If access is not granted nothing is cached, so a later paint tries again.
    const TQMX_BitmapAccess Access(*Bitmap, false);
    if (!Access) return {};
    const int W = Bitmap->TotalWidth(), H = Bitmap->TotalHeight();
    if (W <= 0 || H <= 0) return {};
    // The scale is capped at 1, so a small picture keeps its size. If the thumbnail size were 100,
    // a 400x200 picture would get the scale 0.25 and a 100x50 thumbnail. A very narrow picture
    // still gets at least one pixel per side.
    const double Scale = std::min(1.0, double(GlobalThumbnailSize) / std::max(W, H));
    const int TW = std::max(1, int(W * Scale)), TH = std::max(1, int(H * Scale));
    QImage Picture(TW, TH, QImage::Format_ARGB32);
    // Takes one source pixel per target pixel, without averaging. At the scale 0.25 column 10
    // reads source column 40 and the last column, 99, reads 396, so the index stays inside a
    // picture 400 wide.
    for (int y = 0; y < TH; ++y) {
        auto* Line = reinterpret_cast<uint32_t*>(Picture.scanLine(y));
        for (int x = 0; x < TW; ++x) Line[x] = Bitmap->ImagePixelColorAt(int(x / Scale), int(y / Scale));
    }
    // Bounds the memory of the cache. Entries of deleted documents are not removed one by one, so
    // once more than 200 have gathered all are dropped, and the pictures still in use are sampled
    // again when next painted.
    if (Cache.size() > 200) Cache.clear();
    Cache.insert(Document, {File, Generation, Picture});
    return Picture;
}

// The description of an image document's picture: short (file name and
// size) or long (full name, size and size before scaling), its parts joined
// by Breaker. Empty while the document holds no prepared picture.
QString mirevoImageDescr(const TImageDatei* Document, bool Short, const QString& Breaker = QString()) {
    const TQMX_Bitmap* Bitmap = Document ? Document->Image() : nullptr;
    return Bitmap ? Bitmap->ImageDescr(Short, Breaker) : QString();
}

// The name of a render target's anti-aliasing type.
QString mirevoAntialiasingTypeName(int32_t Type) {
    switch (Type) {
        case amt_None:
            return QStringLiteral("None");
        case amt_MSAA:
            return QStringLiteral("MSAA");
        case amt_DLSS:
            return QStringLiteral("DLSS");
    }
    return QString::number(Type);
}

// "WxH" of an explicit texture size; where either side is unset, the size
// of the texture size step on both sides.
QString mirevoTextureSizeText(int32_t X, int32_t Y, int32_t SizeIndex) {
    // Both sides are replaced together, so a half-set size such as 1024 by 0 does not mix with the
    // step: it becomes the square of the step's size. The parameters are copies, so the command's
    // own data stays as it is.
    if (X < 1 || Y < 1) X = Y = MirevoTextureSizeOfIndex(SizeIndex);
    return QStringLiteral("%1x%2").arg(X).arg(Y);
}

// The line of an image level that is a render target: its anti-aliasing
// type, its size (the screen's, the default or its own) and its formats.
QString mirevoRenderTargetText(const TMirevoObjectLoadObjectCommand& L, int Level, TMirevoManager* M) {
    // Level has to be 0 to 2, the levels the header paints. Level 1 with an explicit size of 512
    // by 256 and nothing else set gives "M[1]: RT 512x256".
    const TMirevoObjectLoadObject_ImageLevelData& D = L.ImageData()[size_t(Level)];
    QString Text = Level == 0 ? QStringLiteral("I: RT ") : QStringLiteral("M[%1]: RT").arg(Level);
    if (D.RenderTarget_AntialiasingType != 0)
        Text += QStringLiteral("[") + mirevoAntialiasingTypeName(D.RenderTarget_AntialiasingType) + QStringLiteral("]");
    // Without a manager or a renderer the size reads 0x0, so the line can still be written while
    // the output is not running.
    const auto Viewport = [M] {
        TQMX_D3D_Renderer* R = M ? M->D3DRenderer() : nullptr;
        const QSize V = R ? R->Current_ViewportSize() : QSize(0, 0);
        return QStringLiteral("%1x%2").arg(std::max(0, V.width())).arg(std::max(0, V.height()));
    };
    const QString Own =
        QStringLiteral(" ") + mirevoTextureSizeText(D.ImageTextureSizeX, D.ImageTextureSizeY, D.ImageTextureSize_Index);
    // Masks know two sizes, that of the image or their own. For level 0 the order of the tests is
    // the rule: the back buffer's size wins over the default size, and the level's own size counts
    // when neither flag is set.
    if (Level > 0) {
        Text += L.GetMaskRenderTargetHasImageTexSize(Level) ? QStringLiteral(" Imagesize") : Own;
    } else if (D.RenderTarget_BackbufferSize) {
        Text += QStringLiteral(" Screensize[") + Viewport() + QStringLiteral("]");
    } else if (D.RenderTarget_DefaultSize) {
        // Static, so that the pointer taken in the next line stays valid when there is no manager
        // or it has no settings. The text then shows the defaults a newly constructed settings
        // object holds.
        static const TMirevo_GlobalDeviceSettings Fallback;
        const TMirevo_GlobalDeviceSettings* G = M && M->GlobalDeviceSettings() ? M->GlobalDeviceSettings() : &Fallback;
        if (G->FDEF_RendertargetSize_OfBackbuffer)
            Text += QStringLiteral(" Def.BBSize[") + Viewport() + QStringLiteral("]");
        else
            Text += QStringLiteral(" Def.GSSize[%1x%2]")
                        .arg(G->FDEF_RendertargetSize_Width)
                        .arg(G->FDEF_RendertargetSize_Height);
    } else {
        Text += Own;
    }
    // Zero is DXGI's unknown format, here meaning that none was chosen, so nothing is appended.
    // The motion blur and depth buffer formats below follow the same rule.
    if (D.RenderTarget_TextureFormat != 0)
        Text += QStringLiteral(" @") + DXGI_FormatName(DXGI_FORMAT(D.RenderTarget_TextureFormat));
    if (D.RenderTarget_MotionBlurTextureFormat != 0)
        Text += QStringLiteral(" +MB@") + DXGI_FormatName(DXGI_FORMAT(D.RenderTarget_MotionBlurTextureFormat));
    if (D.RenderTarget_DepthBufferFormat != 0)
        Text += QStringLiteral(" +DB@") + DXGI_FormatName(DXGI_FORMAT(D.RenderTarget_DepthBufferFormat));
    return Text;
}

}  // namespace

QString MirevoMultiheadVisibilityName(int32_t Visibility) {
    static const char* const Names[] = {"Both eyes (All heads)", "Left eye",         "Right eye",
                                        "Direct: Both eyes",     "Direct: Left eye", "Direct: Right eye"};
    // The value is the position in the table, so the order of the names must follow the values and
    // a new name belongs at the end, with the limit raised along with it. A value outside 0 to 5
    // shows as its number.
    return Visibility >= 0 && Visibility < 6 ? QLatin1String(Names[Visibility]) : QString::number(Visibility);
}

// --- film strip --------------------------------------------------------------------------

void PaintFilmStripPlaceholder(QPainter& Canvas, const QImage* Bitmap, QRect& R, int AvailableWidth) {
    // The height test protects the aspect ratio below, which divides by it. A missing, null or
    // empty bitmap takes the black picture instead.
    const bool HasBitmap = Bitmap && !Bitmap->isNull() && Bitmap->height() > 0;
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::black);
    if (AvailableWidth < 1) {
        // Limits the width to the height and then takes 4 pixels off each side for the margins. A
        // box of 98x98 leaves a picture 90 wide; a 180x90 bitmap makes it 45 high, and the strip
        // handed back is 98x45.
        R.setWidth(std::min(R.width(), R.height()));
        R.adjust(4, 0, -4, 0);
        if (HasBitmap) {
            R.setHeight(int(R.width() / (double(Bitmap->width()) / Bitmap->height())));
            Canvas.drawImage(R, *Bitmap);
        } else {
            // There is no aspect ratio to follow without a bitmap, so the black picture takes half
            // the height of the box.
            R.setHeight(R.height() / 2);
            Canvas.fillRect(R, Qt::black);
        }
        // Gives the margins back, so that R spans the whole strip for the holes below and for the
        // caller, which places the next thumbnail by its height.
        R.adjust(-4, 0, 4, 0);
    } else {
        // Each margin takes half of the spare width, at most 4 pixels and none when R already
        // fills the space. With R 90 wide and 96 available, M is 3: the picture moves right by 3
        // and R grows by 6. The margin squares stay 4 pixels wide, so below 4 they lie partly over
        // the picture.
        const int M = std::clamp((AvailableWidth - R.width()) / 2, 0, 4);
        const QRect Picture = R.translated(M, 0);
        if (HasBitmap)
            Canvas.drawImage(Picture, *Bitmap);
        else
            Canvas.fillRect(Picture, Qt::black);
        R.setRight(R.right() + 2 * M);
    }
    // Sprocket holes down both margins (right and bottom exclusive).
    const int Left = R.left();
    // QRect::right() and bottom() name the last pixel inside the rectangle, one less than left
    // plus width. Adding 1 gives the exclusive edges that the loop and the polylines count from.
    const int Right = R.right() + 1;
    const int Bottom = R.bottom() + 1;
    const QColor Grey(128, 128, 128);
    Canvas.setPen(Grey);
    int Y = R.top();
    // Goes on while a whole 4 pixel square still fits. For a strip 50 high the squares start at 0
    // to 44, which makes 12, and Y ends at 48 with two rows left.
    for (; Y + 3 < Bottom; Y += 4) {
        Canvas.fillRect(QRect(Left, Y, 4, 4), Grey);
        Canvas.fillRect(QRect(Right - 4, Y, 4, 4), Grey);
    }
    // The remaining one to three rows are too low for a square, so both margins get an outline
    // that is open at the bottom. A height divisible by 4 leaves nothing to draw here.
    if (Y < Bottom) {
        Canvas.drawPolyline(
            QPolygon({QPoint(Left, Bottom - 1), QPoint(Left, Y), QPoint(Left + 3, Y), QPoint(Left + 3, Bottom - 1)}));
        Canvas.drawPolyline(QPolygon({QPoint(Right - 4, Bottom - 1), QPoint(Right - 4, Y), QPoint(Right - 1, Y),
                                      QPoint(Right - 1, Bottom - 1)}));
    }
    // Takes back the black brush set at the start, so that later shapes of the caller are not
    // filled. The pen is not restored and stays grey.
    Canvas.setBrush(Qt::NoBrush);
}

// --- shared -------------------------------------------------------------------------------

void TMirevoCustomSpurControl::CreateTrackSymbol(const QString& Name) {
    setDefaultMirevoHeaderIcons();
    // The header panel is the parent and deletes the label, so the track must not delete it
    // itself.
    TrackSymbol = new QLabel(HeaderPanel);
    TrackSymbol->setObjectName(QStringLiteral("TrackSymbol"));
    TrackSymbol->setPixmap(QPixmap(QStringLiteral(":/mirevo/") + Name + QStringLiteral(".png")));
    TrackSymbol->setGeometry(2, 0, 18, 16);
    TrackSymbol->setAlignment(Qt::AlignCenter);
    // Clicks and hover pass through the symbol to the header panel, so that the panel behaves the
    // same under the symbol as beside it.
    TrackSymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needed when the header panel is already visible: Qt leaves a child added to a shown parent
    // hidden until it is shown explicitly.
    TrackSymbol->show();
}

// --- global track --------------------------------------------------------------------------

void TMirevoGlobalSpurControl::PaintHeaderPanelBackground(QPainter& G) {
    try {
        // Must come first, since the images used below are taken from the set this call makes.
        EnsureTrackImages();
        TCustom_Device* D = TrackDevice();
        // Either selection is enough, that of the global device in the render output or that of
        // the track in the timeline, so the highlight appears wherever the user selected it.
        const TBackgroundType T = (D && D->Selected()) || FTrackSelected ? bktSelected : bktNormal;
        PaintTrackBackground(G, SubTrackInfoSectionXPos, HeaderPanel->width(), T, T);
        const QImage* Body = TrackBackgroundImages[size_t(T)].get();
        DrawGPImageIntoRect(G, Body, 0, 0, SubTrackInfoSectionXPos, HeaderPanel->height());
        PaintTrackBackgroundImages(G, 0, HeaderPanel->width(), 0, 0, TrackBackgroundImages[0].get(),
                                   TrackTopStripImage.get(), TrackBottomStripImage.get(), 2, 2);
    } catch (const std::exception& E) {
        // An exception ends here as a hint text, because Qt does not support exceptions that pass
        // through its event handling. What was painted before it stays.
        TrackHintText(QStringLiteral("TMirevoGlobalSpurControl.PaintHeaderPanelBackground exception: ") +
                      QString::fromUtf8(E.what()));
    }
}

void TMirevoGlobalSpurControl::PaintHeaderPanel(QPainter& Graphics) {
    try {
        // The base paints first and the hint is set after it, so the text below is the one that
        // remains, whatever the base wrote.
        TMirevoCustomSpurControl::PaintHeaderPanel(Graphics);
        HeaderPanelHintText = QStringLiteral("mirevo Global-track");
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoGlobalSpurControl(Address[") + QString::number(Address()) +
                      QStringLiteral("]).PaintHeaderPanel exception: ") + QString::fromUtf8(E.what()));
    }
}

// Appends to Hint, so the text the caller has built stays in front. A disabled output or device
// adds one line saying so instead of values, as the values would have no visible effect. The
// address argument is ignored because there is one global device, number 0.
void TMirevoGlobalSpurControl::HeaderPanel_SubtrackArea_GetHint(QString& Hint, const TCustomCommandClass* C, int, int,
                                                                int, int, Qt::KeyboardModifiers) {
    try {
        TMirevoManager* M = mirevoHeaderManager();
        if (!M || !C) return;
        if (!M->GetSettings().Enabled) {
            Hint += QStringLiteral("\r\nScreen is disabled");
            return;
        }
        TMirevo_GlobalDevice* D = M->GetMirevo_GlobalDevice(0);
        if (!D || !D->Enabled()) {
            Hint += QStringLiteral("\r\nGlobal-device is disabled");
            return;
        }
        const std::vector<float> V = D->Values(*C);
        const QString Name = C->ClassName();
        // An index beyond the values the device returned adds no line. A shorter list therefore
        // shortens the hint rather than reading past the end.
        const auto Item = [&](const QString& Label, size_t I) {
            if (I < V.size()) Hint += QStringLiteral("\r\n") + Label + mirevoHeaderNumber(V[I]);
        };
        // The classes are told apart by their name as text. If a class name changes, the branch
        // must follow, or its values silently vanish from the hint; a class not listed here adds
        // nothing.
        if (Name == QLatin1String("TMirevoGlobalFadeBackgroundColorCommand")) {
            Item(QStringLiteral(" - R: "), 0);
            Item(QStringLiteral(" - G: "), 1);
            Item(QStringLiteral(" - B: "), 2);
        } else if (Name == QLatin1String("TMirevoGlobalFadeBackgroundAlphaCommand")) {
            Item(QStringLiteral(" - A: "), 0);
        } else if (Name == QLatin1String("TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand")) {
            Item(QStringLiteral(" - Motion-blur factor: "), 0);
        }
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoGlobalSpurControl(Address[") + QString::number(Address()) +
                      QStringLiteral("]).HeaderPanel_SubtrackArea_GetHint exception: ") + QString::fromUtf8(E.what()));
    }
}

// --- object track: frames and layout ----------------------------------------------------------

void TMirevoObjectSpurControl::CreateHeaderFrames() {
    FTrack_Controls = new TFrame_mirevo_TrackControls(HeaderPanel);
    // The pointers are read now, so the track symbol, the address field and the enable button must
    // have been made before this method runs.
    FTrack_Controls->SetLeadingWidgets({TrackSymbol, AddressField, EnabledButton});
    FTrack_Controls->show();
    QObject::connect(FTrack_Controls->scGPThemedGlyphButton_Subtracks, &QToolButton::clicked, this,
                     [this] { SubtracksButtonClick(); });
    FAVPlayerControls = new TFrame_AVPlayerControls(HeaderPanel);
    // Starts hidden, as does the level meter below. UpdateMirevoTrackHeaderFrames shows them once
    // the object has a player or audio peak data.
    FAVPlayerControls->hide();
    FMultiAudioSamplePeakDataViewer = new TFrame_MultiAudioSamplePeakDataViewer(HeaderPanel);
    FMultiAudioSamplePeakDataViewer->setObjectName(QStringLiteral("MultiAudioSamplePeakDataViewer"));
    FMultiAudioSamplePeakDataViewer->setAutoFillBackground(true);
    FMultiAudioSamplePeakDataViewer->hide();
    QObject::connect(FAVPlayerControls->scGPThemedGlyphButton_Play, &QToolButton::clicked, this,
                     [this] { PlayButtonClick(); });
    TMouseUpDownEdit* Pos = FAVPlayerControls->MouseUpDownEdit_PlayPosition;
    TMouseUpDownEdit* Rate = FAVPlayerControls->MouseUpDownEdit_Playbackrate;
    // textEdited comes from the user's typing and not from setText, so the regular refresh of the
    // field in UpdateMirevoTrackHeaderFrames does not seek the player. editingFinished adds the
    // Return key.
    QObject::connect(Pos, &QLineEdit::textEdited, this, [this] { PlayPositionChanged(); });
    QObject::connect(Pos, &QLineEdit::editingFinished, this, [this] { PlayPositionChanged(); });
    QObject::connect(Rate, &QLineEdit::textEdited, this, [this] { PlaybackRateChanged(); });
    QObject::connect(Rate, &QLineEdit::editingFinished, this, [this] { PlaybackRateChanged(); });
    // A mouse step pauses the player first, then steps the edit.
    Pos->OnMouseUpDown = [this, Pos](QObject* Sender, bool MovedUp) {
        CallIfSet(VideoServices().SetAVPlayerWantedPlaying, Address(), false);
        Pos->MouseUpDownEdit_MouseUpDown(Sender, MovedUp);
    };
    // Lets eventFilter see the focus, key and double-click events of both fields before the fields
    // handle them.
    Pos->installEventFilter(this);
    Rate->installEventFilter(this);
    // The callback holds a bare pointer to the track, as the next one does, so neither may be
    // called after the track is gone.
    HeaderPanel->OnPaintHeaderPanelBackground = [this](THeaderPanel*, QPainter& G) { PaintHeaderPanelBackground(G); };
    OnHeaderPanel_SubtrackArea_GetHint = [this](QString& Hint, const TCustomCommandClass* C, int A, int Nr, int X,
                                                int Y, Qt::KeyboardModifiers S) {
        HeaderPanel_SubtrackArea_GetHint(Hint, C, A, Nr, X, Y, S);
    };
    // Earlier resize calls ended before the layout because the frames did not exist, so the first
    // real layout is done here.
    HeaderPanelResized();
}

void TMirevoObjectSpurControl::HeaderPanelResized() {
    TMirevoCustomSpurControl::HeaderPanelResized();
    // The base may ask for a layout before CreateHeaderFrames has run. The other frames are
    // created right after this one, yet they are tested on their own below.
    if (!FTrack_Controls) return;
    const int W = std::max(1, HeaderPanel->width());
    // The frames cover the information section at the left and not the subtracks. With a panel 300
    // wide and a section ending at 120 the width is 120; while the section's position is 0 the
    // whole panel is used.
    FTrack_Controls->setGeometry(0, 0, std::min(W, SubTrackInfoSectionXPos > 0 ? SubTrackInfoSectionXPos : W),
                                 TFrame_mirevo_TrackControls::FrameHeight);
    int Y = FTrack_Controls->geometry().bottom() + 1;
    // isVisibleTo asks whether the frame would show if the panel did, so the layout is right even
    // while the window is hidden or minimised. A hidden frame takes no height and the next one
    // moves up.
    if (FAVPlayerControls && FAVPlayerControls->isVisibleTo(HeaderPanel)) {
        FAVPlayerControls->setGeometry(0, Y, FTrack_Controls->width(), TFrame_AVPlayerControls::FrameHeight);
        Y = FAVPlayerControls->geometry().bottom() + 1;
    }
    if (FMultiAudioSamplePeakDataViewer && FMultiAudioSamplePeakDataViewer->isVisibleTo(HeaderPanel))
        FMultiAudioSamplePeakDataViewer->setGeometry(0, Y, FTrack_Controls->width(), cMirevoLevelMeterHeight);
}

TBackgroundType TMirevoObjectSpurControl::CalcHeaderPanelBackgroundType() {
    TMirevoManager* M = mirevoHeaderManager();
    TCustom_Device* D = TrackDevice();
    if (M && D) {
        // The renderer can be missing while the manager exists, so the pick is tested on its own.
        // Being the actual track wins over being selected; a track that is both gets the
        // background of the actual track.
        TQMX_D3D_Renderer* R = M->D3DRenderer();
        if (M->Actually_Selected_ObjectDevice() == D || (R && R->PickActualAddress() == Address()))
            return bktActualTrack;
    }
    return FTrackSelected ? bktSelected : bktNormal;
}

void TMirevoObjectSpurControl::PaintHeaderPanelBackground(QPainter& G) {
    try {
        EnsureTrackImages();
        TMirevoManager* M = mirevoHeaderManager();
        TCustom_Device* D = TrackDevice();
        TQMX_D3D_Renderer* R = M ? M->D3DRenderer() : nullptr;
        // The same condition as in CalcHeaderPanelBackgroundType, but here a picked object is
        // painted with the selected background. A change to what counts as picked has to be made
        // in both methods.
        const bool Picked =
            M && D && (M->Actually_Selected_ObjectDevice() == D || (R && R->PickActualAddress() == Address()));
        const TBackgroundType T = Picked || FTrackSelected ? bktSelected : bktNormal;
        PaintTrackBackground(G, SubTrackInfoSectionXPos, HeaderPanel->width(), T, T);
        DrawGPImageIntoRect(G, TrackBackgroundImages[size_t(T)].get(), 0, 0, SubTrackInfoSectionXPos,
                            HeaderPanel->height());
        PaintTrackBackgroundImages(G, 0, HeaderPanel->width(), 0, SubTrackBottom(0) + 2, TrackBackgroundImages[0].get(),
                                   TrackTopStripImage.get(), TrackBottomStripImage.get(), 2, 2);
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectSpurControl.PaintHeaderPanelBackground exception: ") +
                      QString::fromUtf8(E.what()));
    }
}

// The end counts as inside: a command from 100 to 200 is returned at 200 and no longer at 201.
// Without a media manager position 0 is used, and a missing list, a deleted command or one of
// another class gives null.
TMirevoObjectLoadObjectCommand* TMirevoObjectSpurControl::LoadObjectCommandAtLocator() {
    TCommandList* L = GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Address(), false);
    const int64_t Pos = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    auto* C = dynamic_cast<TMirevoObjectLoadObjectCommand*>(L ? L->LastCommandInPosition(Pos) : nullptr);
    // A command that ended before the play position shows nothing any more.
    return C && !C->CommandDeleted() && Pos <= C->EndZeit() ? C : nullptr;
}

// Unlike the load-object command this one is not dropped after its end: the last parameters before
// the play position stay in force until another command replaces them.
TMirevoObjectSetParametersCommand* TMirevoObjectSpurControl::SetParametersCommandAtLocator() {
    TCommandList* L = GetCommandList(TMirevoObjectSetParametersCommand::Class(), Address(), false);
    const int64_t Pos = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    auto* C = dynamic_cast<TMirevoObjectSetParametersCommand*>(L ? L->LastCommandInPosition(Pos) : nullptr);
    return C && !C->CommandDeleted() ? C : nullptr;
}

// Rewrites the captions of the shader value subtrack when something they show has changed. True
// means that the subtrack was given a second channel, so the layout is out of date and the caller
// has to give up this paint and start another.
bool TMirevoObjectSpurControl::UpdateShaderChannelCaptions(TMirevoObjectLoadObjectCommand* L) {
    TSubTrackSettings* S = SubTrackSettings();
    int Sub = -1;
    // Without settings the loop does not run and Sub stays -1, which ends the method before S is
    // used.
    for (int i = 0; S && i < S->SubTracks_Total(); ++i)
        if (S->SubTrackCommandClass(i) == &TMirevoShaderFadeValueCommand::Class()) Sub = i;
    if (Sub < 0) return false;
    // What the captions depend on: the command, its effect and technique,
    // and its channel assignment.
    QByteArray Key;
    if (L) {
        // The bytes of the pointer itself go into the key, not those of the command. Two commands
        // with the same effect thus give different keys.
        const auto* Id = reinterpret_cast<const char*>(&L);
        Key.append(Id, sizeof(L));
        // The separators keep the neighbouring texts apart: without them the file "ab" with the
        // technique "c" would give the same key as "a" with "bc".
        Key.append(L->ShaderFile().toUtf8()).append('|').append(L->FShaderTechniqueToUse.toUtf8()).append('|');
        const auto& A = L->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar;
        for (const TQMX_ShaderTrackToShaderVar_Assigner& E : A)
            Key.append(char(E.DestVarID)).append(char(E.DestVarCalcType));
    }
    // The channel count decides how many captions are written, so it belongs to the key. Without a
    // command the key consists of this byte alone.
    Key.append(char(S->SubTrackChannelCount(Sub)));
    // A null key means that no captions have been written yet or that they were dropped below, and
    // forces a rewrite. In the usual paint the keys match and the effect file is not consulted.
    if (!FShaderCaptionsKey.isNull() && Key == FShaderCaptionsKey) return false;
    FShaderCaptionsKey = Key;
    const TQMX_ShaderVarDescriptionsOfTechnique Descriptions = mirevoHeaderShaderVarDescriptions(Address(), L);
    // Captions are written for every shader track value even if the subtrack has fewer channels at
    // the moment, so they are in place when channels are added. A subtrack with more channels gets
    // captions for these too.
    const int Last = std::max(QMX_ShaderTrackValues - 1, S->SubTrackChannelCount(Sub) - 1);
    for (int i = 0; i <= Last; ++i) {
        int Var = i;
        int Mode = svctAdd;
        // The assignment table has entries for the first QMX_ShaderTrackValues channels. Beyond
        // them, and without a command, channel i stands for variable i and adds to it.
        if (L && i < QMX_ShaderTrackValues) {
            Var = L->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarID;
            Mode = L->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i].DestVarCalcType;
        }
        // Channel 2 that multiplies variable 5 reads " * [2 > 5]: " followed by the description;
        // channel 2 on its own variable reads " + [2]: ".
        S->SetSubTrackChannelCaption(Sub, i,
                                     QStringLiteral(" ") + mirevoChannelModeText(Mode) + QStringLiteral(" [") +
                                         QString::number(i) +
                                         (i != Var ? QStringLiteral(" > ") + QString::number(Var) : QString()) +
                                         QStringLiteral("]: ") + mirevoShaderVarText(Descriptions, Var));
    }
    // This is the usual way out. The split below runs while the subtrack has fewer than two
    // channels, so the next paint finds two and does not ask for yet another repaint.
    if (S->SubTrackChannelCount(Sub) >= 2) return false;
    S->BeginUpdate();
    S->SetSubTrackChannelCount(Sub, 2);
    S->EndUpdate(false);
    // The stored key was made with the old channel count. Clearing it makes the repaint write the
    // captions again for the split subtrack.
    FShaderCaptionsKey.clear();
    return true;
}

// --- object track: painting -------------------------------------------------------------------

namespace {

// One paint of an object track's header: the painter, what it drew (the
// lines are written out at the end), the hint it builds, the information
// mode and where the next icon and thumbnail go.
struct TMirevoHeaderPainter {
    // PaintHeaderPanel fills these three members by position, so they have to stay first and in
    // this order. They refer to objects of the caller, which is why a painter must not outlive the
    // paint that made it.
    QPainter& G;
    TMirevoObjectSpurControl::THeaderPaintStats& Stats;
    QString& HintText;
    // In mode 1 every line and caption is written into the header. Mode 2 adds the comment of the
    // command, and in the other modes the lines marked Always appear alone.
    int Mode = 0;
    // The side of the square a thumbnail may take, including its border. It shrinks when many
    // thumbnails have to share the height, so it must be final before the first one is drawn.
    int W = 0;
    int Y0 = 0;
    QRect Content{};
    int IconX = 3;
    int ThumbY = 0;
    // Limits the header to one film strip. It also tells later levels that a strip came before
    // them, which decides their icons.
    bool FilmStripDrawn = false;

    // The header line and the hint are chosen separately: a detail hidden from the header in the
    // current mode can still be read in the hint.
    void AddLine(const QString& Text, bool Always, bool InHint) {
        if (Always || Mode == 1) Stats.Lines << Text;
        if (InHint) HintText += QStringLiteral("\n") + Text;
    }
    void AddHint(const QString& Text) { HintText += QStringLiteral("\n") + Text; }
    void Icon(int Index) {
        if (Index < 0) return;
        // The icons sit in one row, 3 pixels above Y0, and start at x = 3, 19, 35 and so on. A
        // skipped index returns before the step, so the row stays closed.
        G.drawImage(IconX, Y0 - 3, mirevoHeaderIcon(Index));
        Stats.Icons.push_back(Index);
        IconX += cMirevoHeaderIconSize;
    }
    void Caption(const QString& Text) {
        // A description may hold several lines, as that of image level 0 does. Each part becomes a
        // line of its own because the lines are written out one by one.
        if (!Text.isEmpty() && Mode == 1) Stats.Lines << Text.split(QLatin1Char('\n'));
    }
    // Fills the whole square whatever the proportions of the picture. False means that nothing was
    // drawn, no caption was written and the position did not move, so the caller can try another
    // source.
    bool ThumbImage(const QImage& Image, const QString& Text) {
        // The icon row takes 16 pixels of the content, so below a height of 17 there is no pixel
        // row left for a thumbnail.
        if (Content.height() < 17 || Image.isNull()) return false;
        G.drawImage(QRect(3, ThumbY - 1, W - 2, W - 2), Image);
        ThumbY += W;
        ++Stats.Thumbnails;
        Caption(Text);
        return true;
    }
    bool ThumbCached(const QString& File, const QString& Text, const QImage* Own = nullptr) {
        if (Content.height() < 17) return false;
        QRect Box(3, ThumbY - 1, W - 2, W - 2);
        if (!drawCachedMirevoThumbnail(G, File, Box, Own)) return false;
        // Moves on by the height actually drawn, not by W. With W at 100 the box is 98 wide; a
        // 200x100 picture is drawn 49 high and the next thumbnail starts 50 lower.
        ThumbY += Box.height() + 1;
        ++Stats.Thumbnails;
        Caption(Text);
        return true;
    }
    void FilmStrip(const QImage* Bitmap, const QString& Text) {
        // A second video in the same header returns here and adds neither a strip nor a caption;
        // its hint and icons come from the caller.
        if (Content.height() < 17 || FilmStripDrawn) return;
        QRect Box(3, ThumbY - 1, W - 2, W - 2);
        // The width 0 selects the mode that follows the bitmap's proportions and changes Box to
        // the strip as drawn, whose height then sets the next position.
        PaintFilmStripPlaceholder(G, Bitmap, Box, 0);
        ThumbY += Box.height();
        FilmStripDrawn = true;
        ++Stats.FilmStrips;
        Caption(Text);
    }
};

// The streamed media of a load-object command, as the header names it.
struct TMirevoHeaderMedia {
    bool Audio = false;
    bool Video = false;
    // Borrowed from the load-object command and used during one paint. When it is null, both texts
    // below are empty.
    TQMX_StreamingMediaDataObject* Media = nullptr;
    QString SourceDescription;
    QString SourceName;
};

// The modifier load command of the Index-th modifier the object at Address
// uses (null: none there).
TMirevoModifierLoadObjectCommand* mirevoHeaderModifierCommand(TMirevoManager* M, const TQMX_ModifiersArray& Used,
                                                              int Index, int Address, int& At) {
    // Modifiers are stored as offsets from the object: address 10 with the offset -3 means device
    // 7. At is set even if no modifier is found there. Results outside 0 to 299, such as address 2
    // with the offset -5, are not looked up.
    At = Address + Used.Modifiers[Index].Device;
    TMirevo_ModifierDevice* Modifier = At >= 0 && At < 300 ? M->ModifierDevice(At) : nullptr;
    return dynamic_cast<TMirevoModifierLoadObjectCommand*>(Modifier ? Modifier->ActualLoadCommand() : nullptr);
}

// The track and camera state lines.
void paintMirevoHeaderStatus(TMirevoHeaderPainter& H, TMirevoManager* M, TMirevo_ObjectDevice* Dev, int Address) {
    if (M && Dev && M->Actually_Selected_ObjectDevice() == Dev) H.AddLine(QStringLiteral("[Actual track]"), true, true);
    if (M) {
        TMirevo_SceneDevice* Scene = M->SceneDevice(Address);
        const bool Active = Scene && M->Mirevo_ActiveSceneDevice() == Scene;
        const bool Free = Scene && Scene->FreeCameraMode();
        // The user-controlled state needs all three conditions and replaces the two single marks.
        // Otherwise the marks are independent, so an active scene with a free camera shows both.
        if (M->UserCameraControlActive() && Free && Active) {
            H.AddLine(QStringLiteral("[User-Controlled-Camera]"), true, true);
        } else {
            if (Active) H.AddLine(QStringLiteral("[Actual camera]"), true, true);
            if (Free) H.AddLine(QStringLiteral("[Free camera]"), true, true);
        }
    }
}

// How many thumbnails the header shows of L (its image levels, Z image,
// shader masks and the images of the modifiers it uses).
int mirevoHeaderThumbnailCount(TMirevoObjectLoadObjectCommand* L, TMirevoObjectSetParametersCommand* P,
                               TMirevoManager* M, int Address) {
    // This count sets the size of the thumbnails before any is drawn, so it has to follow what the
    // paint functions below draw. A new kind of thumbnail must be added here as well.
    int N = 0;
    if (!L) return N;
    for (int k = 0; k < 3; ++k)
        if (L->GetImage(k)) ++N;
    if (!L->ZImageFile().isEmpty()) ++N;
    for (int j = 0; j < L->ShaderMaskCount(); ++j)
        if (auto* Mask = L->GetShaderMasksPTR(j); Mask && Mask->Image) ++N;
    if (P && M) {
        const TQMX_ModifiersArray& Used = P->SetParametersStatus.UsedModifiers;
        // The stored count is limited to the size of the array, so a value out of range cannot
        // make the loop read past its end.
        for (int i = 0; i < std::clamp(Used.ModifiersCount, 0, QMX_MaxModifiers); ++i) {
            int At = 0;
            auto* C = mirevoHeaderModifierCommand(M, Used, i, Address, At);
            if (C && C->ModifierImage()) ++N;
        }
    }
    return N;
}

// The comment, drawing number, heads, visibility and the text or model.
void paintMirevoHeaderObject(TMirevoHeaderPainter& H, TMirevoObjectLoadObjectCommand* L,
                             TMirevoObjectSetParametersCommand* P, TMirevo_ObjectDevice* Dev) {
    const QString Comment = L->GetComment();
    if (H.Mode == 2 && !Comment.isEmpty()) H.AddLine(Comment, true, true);
    if (Dev) {
        // Without a parameters command the order counts as 0 and is left out. An object at index 5
        // with the order 2 shows "Nr: 5 (Order: 2)".
        const int Order = P ? P->SetParametersStatus.DrawOrder : 0;
        H.AddLine(QStringLiteral("Nr: ") + QString::number(Dev->Actual_DrawingIndex()) +
                      (Order != 0 ? QStringLiteral(" (Order: %1)").arg(Order) : QString()),
                  false, true);
    }
    const QString Heads = L->LoadOnHeadsString();
    if (!Heads.isEmpty()) H.AddLine(QStringLiteral("Load-on-Heads: ") + Heads, false, true);
    if (L->FMultiheadVisibility != mvBothEyes)
        H.AddLine(QStringLiteral("Visibility: ") + MirevoMultiheadVisibilityName(L->FMultiheadVisibility), false, true);
    if (L->FLayoutType == mrvlt3DModel) {
        H.AddLine(QStringLiteral("3D-Model: ") + QFileInfo(L->ThreeDeeModelFile()).fileName(), false, true);
        H.Icon(g_mirevoHeaderIcons.Model3D);
    } else if (L->FLayoutType == mrvltText) {
        QString Text = L->FSurfaceFontType == 0 ? QStringLiteral("2D-Text: ") : QStringLiteral("3D-Text: ");
        // A text that comes from a URL is named by that URL. Otherwise its first ten characters
        // are shown; the two dots follow even a shorter text, so "Hello" reads "Hello..".
        if (!L->FSurfaceFont_TextSourceFileNameURL.isEmpty())
            Text += QStringLiteral("URL=") + L->FSurfaceFont_TextSourceFileNameURL;
        else
            Text += L->FSurfaceFont_Text.left(10) + QStringLiteral("..");
        H.AddLine(Text, false, true);
        H.Icon(g_mirevoHeaderIcons.Text);
    }
}

// The audio-only strip and the three image levels: a document's
// thumbnail, a cached one, a video's film strip or a render target.
void paintMirevoHeaderImageLevels(TMirevoHeaderPainter& H, TMirevoObjectLoadObjectCommand* L, TMirevoManager* M,
                                  const TMirevoHeaderMedia& Media) {
    const bool Audio = Media.Audio;
    // Sound without a picture has no image level to appear in, so it is handled ahead of the
    // levels, with a black strip in place of a frame.
    if (Audio && !Media.Video) {
        H.FilmStrip(nullptr, QStringLiteral("A: ") + Media.SourceDescription);
        H.AddHint(QStringLiteral("Audio: ") + Media.SourceName);
        H.Icon(g_mirevoHeaderIcons.AudioOnly);
        // FilmStrip sets this flag when it draws, but returns early in a header that is too low.
        // Setting it here makes the levels below see the audio entry as the first strip in both
        // cases.
        H.FilmStripDrawn = true;
    }
    for (int k = 0; k < 3; ++k) {
        const QString Prefix = k == 0 ? QStringLiteral("I: ") : QStringLiteral("M[%1]: ").arg(k);
        const QString HintPrefix = k == 0 ? QStringLiteral("Image: ") : QStringLiteral("Mask[%1]: ").arg(k);
        const TMirevoObjectLoadObject_ImageLevelData& D = L->ImageData()[size_t(k)];
        const QString File = L->GetImageFile(k);
        const QString Name = QFileInfo(File).fileName();
        const auto CachedSize = [&File] {
            TCachedFileInfosWithThumbRef E =
                GlobalCachedFilesWithThumbs ? GlobalCachedFilesWithThumbs->GetFileInfosWithThumb(File, false, false)
                                            : TCachedFileInfosWithThumbRef();
            return E ? QStringLiteral(" (%1x%2)").arg(E->Width()).arg(E->Height()) : QString();
        };
        // Runs as the last part of a condition below. When no thumbnail can be drawn it returns
        // false before adding a hint or an icon, so the chain goes on and level 0 ends with the
        // line that says there is no image.
        const auto Cached = [&] {
            const QString Size = CachedSize();
            if (!H.ThumbCached(File, Prefix + Name + (k == 0 ? QStringLiteral("\n") : QString()) + Size,
                               &D.ImageDirect_CachedThumbnail))
                return false;
            H.AddHint(HintPrefix + File + Size);
            H.Icon(g_mirevoHeaderIcons.ImageLevel + k);
            return true;
        };
        if (TImageDatei* Image = L->GetImage(k); Image && Image->Image()) {
            // Level 0's long description is split over lines.
            const QString Long = mirevoImageDescr(Image, false, k == 0 ? QStringLiteral("\n") : QString());
            // A document not prepared yet: the cached thumbnail.
            if (!H.ThumbImage(mirevoDocumentThumbnail(Image), Prefix + Long) &&
                !H.ThumbCached(File, Prefix + Long, &D.ImageDirect_CachedThumbnail))
                H.Caption(Prefix + Long);
            // By now the caption has been written once, by whichever thumbnail call succeeded or
            // by the plain caption. The hint and the icon follow even if no picture could be
            // drawn, since the level does hold an image.
            H.AddHint(HintPrefix + mirevoImageDescr(Image, true));
            H.Icon(g_mirevoHeaderIcons.ImageLevel + k);
        } else if (!D.VideoPlayback && !D.RenderTarget && !File.isEmpty() && Cached()) {
            // Drawn from the cached thumbnail, with caption, hint and icon.
        } else if (D.VideoPlayback) {
            TQMX_StreamingMediaDataObject* Streamed = Media.Media;
            QString Kind;
            if (Streamed && Streamed->SourceType() == smstCaptureDevice)
                Kind = QStringLiteral("C.");
            else if (Streamed && Streamed->FUseLiveClock)
                Kind = QStringLiteral("L.");
            // A capture device is marked ahead of a live clock, and the stream's kind comes last:
            // a capture device with sound reads "C.AV", a plain video file without sound "V".
            Kind += Audio ? QStringLiteral("AV") : QStringLiteral("V");
            // Has to be read before FilmStrip, which sets the flag. The icons below depend on
            // whether an earlier entry had already taken the strip.
            const bool StripBefore = H.FilmStripDrawn;
            // The media manager is used without a test because PaintHeaderPanel returns early when
            // there is none. If the video service is not set or has no frame, the image is null
            // and the strip shows a black picture.
            const QImage Frame = CallOr(VideoServices().VideoThumbnail, QImage(), static_cast<TCustomCommand*>(L),
                                        GlobalMediaManager->PlayPosition());
            H.FilmStrip(Frame.isNull() ? nullptr : &Frame,
                        Prefix + Kind + QStringLiteral(" ") + Media.SourceDescription);
            H.AddHint(HintPrefix + Kind + QStringLiteral(" ") + Media.SourceName);
            H.Icon(g_mirevoHeaderIcons.ImageLevel + k);
            if (Streamed && Streamed->SourceType() == smstCaptureDevice && StripBefore)
                H.Icon(g_mirevoHeaderIcons.CaptureDevice);
            else if (Streamed && Streamed->FUseLiveClock && !StripBefore)
                H.Icon(g_mirevoHeaderIcons.LiveClock);
            if (Audio)
                H.Icon(StripBefore ? g_mirevoHeaderIcons.Video : g_mirevoHeaderIcons.VideoWithAudio);
            else
                H.Icon(g_mirevoHeaderIcons.Video);
        } else if (D.RenderTarget) {
            // A render target has no stored picture, so it appears as text and as two icons, that
            // of its level and the one for render targets.
            H.AddLine(mirevoRenderTargetText(*L, k, M), false, true);
            H.Icon(g_mirevoHeaderIcons.ImageLevel + k);
            H.Icon(g_mirevoHeaderIcons.RenderTarget);
        } else if (k == 0) {
            // Only level 0 reports that it is empty. An unused mask level is normal and leaves no
            // trace in the header.
            H.AddLine(QStringLiteral("I: No image "), false, true);
        }
    }
}

// The image form, the Z image and a technique other than the default one.
void paintMirevoHeaderFormAndShader(TMirevoHeaderPainter& H, TMirevoObjectLoadObjectCommand* L) {
    // The plain form is the usual case and is left out, so the line and the icon point to an
    // object that deviates from it.
    if (L->ImageForm() != misXYZImageXYZ) {
        H.AddLine(TMirevoModifierLoadObjectCommand::SourceDescription(TModifierImageSource(L->ImageForm())), false,
                  true);
        H.Icon(g_mirevoHeaderIcons.ImageForm);
    }
    if (TImageDatei* Z = L->ZImage(); Z && Z->Image()) {
        const QString Text = mirevoImageDescr(Z, true);
        // The result matters because the document may not be prepared yet; then the cached
        // thumbnail of the file is tried. Hint and icon follow in either case.
        if (!H.ThumbImage(mirevoDocumentThumbnail(Z), QStringLiteral("Z: ") + Text))
            H.ThumbCached(L->ZImageFile(), QStringLiteral("Z: ") + Text);
        H.AddHint(QStringLiteral("Z-image: ") + Text);
        H.Icon(g_mirevoHeaderIcons.ZImage);
    } else if (!L->ZImageFile().isEmpty()) {
        const QString Name = QFileInfo(L->ZImageFile()).fileName();
        // With nothing but a file name to go by, the Z image shows up if the cache has its
        // thumbnail. Otherwise it gets no hint and no icon either.
        if (H.ThumbCached(L->ZImageFile(), QStringLiteral("Z: ") + Name)) {
            H.AddHint(QStringLiteral("Z-image: ") + Name);
            H.Icon(g_mirevoHeaderIcons.ZImage);
        }
    }
    if (!MirevoIsDefaultShaderRendering(L->ShaderFile(), L->FShaderTechniqueToUse)) {
        H.AddLine(QStringLiteral("S: ") + L->FShaderTechniqueToUse, false, true);
        // The line above already put the technique into the hint. This entry adds the effect file,
        // which would be too long for the narrow header.
        H.AddHint(QStringLiteral("Shader technique: ") + L->FShaderTechniqueToUse + QStringLiteral("  (") +
                  L->ShaderFile() + QStringLiteral(")"));
        H.Icon(g_mirevoHeaderIcons.Shader);
    }
}

// The shader masks: image, cached thumbnail, video or render target.
void paintMirevoHeaderShaderMasks(TMirevoHeaderPainter& H, TMirevoObjectLoadObjectCommand* L,
                                  const TMirevoHeaderMedia& Media) {
    for (int j = 0; j < L->ShaderMaskCount(); ++j) {
        TMirevoObjectLoadObject_ShaderMask_ImageData* Mask = L->GetShaderMasksPTR(j);
        if (!Mask) continue;
        const QString Name = QFileInfo(Mask->ImageInfos.RGBFileName).fileName();
        // Shader masks continue the numbering of the image levels, where 1 and 2 are masks
        // already: the first shader mask reads M[3].
        const QString Label = QStringLiteral("M[%1]: ").arg(j + 3);
        const QString HintLabel = QStringLiteral("Mask[%1]: ").arg(j + 3);
        // The first source that applies wins, from the loaded document through the cached
        // thumbnail to video and render target. With a loaded document the hint is added even when
        // no thumbnail could be drawn.
        if (Mask->Image && Mask->Image->Image()) {
            const QString Text = mirevoImageDescr(Mask->Image, true);
            H.ThumbImage(mirevoDocumentThumbnail(Mask->Image), Label + Text);
            H.AddHint(HintLabel + Text);
        } else if (H.ThumbCached(Mask->ImageInfos.RGBFileName, Label + Name, &Mask->ImageDirect_CachedThumbnail)) {
            H.AddHint(HintLabel + Mask->ImageInfos.RGBFileName);
        } else if (Mask->VideoPlayback) {
            const QString Kind = Media.Audio ? QStringLiteral("AV") : QStringLiteral("V");
            // Written to the lines directly, because AddLine would put the same short text into
            // the hint, while the hint is to name the source in full.
            if (H.Mode == 1) H.Stats.Lines << Label + Kind + QStringLiteral(" ") + Media.SourceDescription;
            H.AddHint(HintLabel + Kind + QStringLiteral(" ") + Media.SourceName);
        } else if (Mask->RenderTarget) {
            // Masks have no format of their own: the one of the image
            // level of the same number, where there is one.
            QString Text =
                QStringLiteral("RT ") +
                mirevoTextureSizeText(Mask->ImageTextureSizeX, Mask->ImageTextureSizeY, Mask->ImageTextureSize_Index);
            // The limit of 3 keeps j inside the image levels; further shader masks show no format.
            if (j < 3 && L->ImageData()[size_t(j)].RenderTarget_TextureFormat != 0)
                Text += QStringLiteral(" @") +
                        DXGI_FormatName(DXGI_FORMAT(L->ImageData()[size_t(j)].RenderTarget_TextureFormat));
            H.AddLine(Label + Text, false, true);
            H.AddHint(HintLabel + Text);
        }
        // Outside the branches, so each existing mask gets its icon even if none of them had
        // anything to show.
        H.Icon(g_mirevoHeaderIcons.ShaderMask + j);
    }
}

// The modifiers the object uses, with their images.
void paintMirevoHeaderModifiers(TMirevoHeaderPainter& H, TMirevoObjectSetParametersCommand* P, TMirevoManager* M,
                                int Address) {
    // Expects both P and M to be set, which the caller checks. Modifiers without an image are
    // passed over, so the numbers in the labels can have gaps.
    const TQMX_ModifiersArray& Used = P->SetParametersStatus.UsedModifiers;
    for (int i = 0; i < std::clamp(Used.ModifiersCount, 0, QMX_MaxModifiers); ++i) {
        int At = 0;
        auto* C = mirevoHeaderModifierCommand(M, Used, i, Address, At);
        TImageDatei* Image = C ? C->ModifierImage() : nullptr;
        if (!Image) continue;
        // Names the modifier by its place in the list and by its absolute address: the first one,
        // used by object 10 with the offset -3, reads "Modifier[0] @Object[7]: ".
        const QString Label = QStringLiteral("Modifier[%1] @Object[%2]: ").arg(i).arg(At);
        const QString Fallback = QFileInfo(C->ModifierImageFile()).fileName();
        // A document that is not prepared has no description, so the file name takes its place.
        // Its thumbnail is a null image then, and ThumbImage draws nothing.
        const QString Long = Image->Image() ? mirevoImageDescr(Image, false) : Fallback;
        const QString Short = Image->Image() ? mirevoImageDescr(Image, true) : Fallback;
        H.ThumbImage(mirevoDocumentThumbnail(Image), Label + Long);
        H.AddHint(Label + Short);
    }
}

// The object, scene, render-target and camera connections of P.
void paintMirevoHeaderConnections(TMirevoHeaderPainter& H, TMirevoObjectSetParametersCommand* P, int Address) {
    // The connections are offsets from the object's own address. The object connection has its own
    // value for none, so an offset of 0 is printed there, whereas the other three treat 0 as not
    // set.
    const TQMX_SetParametersStatus& S = P->SetParametersStatus;
    const auto Connection = [Address](int32_t Offset) { return DeviceConnectionToString(Address, Offset, 4); };
    if (S.ConnectedToObject != MirevoNoConnection)
        H.AddLine(QStringLiteral("Connected ") + Connection(S.ConnectedToObject), false, true);
    if (S.ConnectedToScene != 0) H.AddLine(QStringLiteral("Scene ") + Connection(S.ConnectedToScene), false, true);
    if (S.Rendertarget_RelativeDevice != 0)
        H.AddLine(QStringLiteral("Draw to RT@Object") + Connection(S.Rendertarget_RelativeDevice) +
                      QStringLiteral(" TL[%1]").arg(S.Rendertarget_TextureLevel),
                  false, true);
    if (S.ConnectedShaderUsesScene != 0)
        H.AddLine(QStringLiteral("Shader uses camera of address ") + Connection(S.ConnectedShaderUsesScene), false,
                  true);
}

}  // namespace

void TMirevoObjectSpurControl::PaintHeaderPanel(QPainter& G) {
    // The helpers below use the media manager without further tests. Returning here also leaves
    // the record of the last paint untouched.
    if (!GlobalMediaManager || !CommandListManager() || Services_GetIsLoading()) return;
    // Collected locally and stored at the end, so FLastHeaderPaint describes a paint as a whole.
    // After an exception it holds what had been drawn up to then.
    THeaderPaintStats Stats;
    try {
        TMirevoObjectLoadObjectCommand* L = LoadObjectCommandAtLocator();
        if (UpdateShaderChannelCaptions(L)) {
            // The shader subtrack was split into its channels: paint anew.
            HeaderPanel->update();
            FLastHeaderPaint = Stats;
            return;
        }
        TMirevoCustomSpurControl::PaintHeaderPanel(G);
        TMirevoManager* M = mirevoHeaderManager();
        TMirevo_ObjectDevice* Dev = M ? M->ObjectDevice(Address()) : nullptr;
        // The hint starts anew with each paint. The painter below refers to this very string and
        // appends to it, so this assignment has to come before any of its calls.
        HeaderPanelHintText = QStringLiteral("mirevo Object-track ") + QString::number(Address());
        TMirevoHeaderPainter H{G, Stats, HeaderPanelHintText};
        H.Mode = CallOr(MainWindowServices().InformationsMode_Headerpanel, 0);

        // Layout.
        H.W = SubTrackInfoSectionXPos - 4;
        // The level meters lie below the player controls, so they are tested first: the lowest
        // visible frame decides where the content starts. Without either it starts at 22.
        H.Y0 = 22;
        if (FMultiAudioSamplePeakDataViewer && FMultiAudioSamplePeakDataViewer->isVisibleTo(HeaderPanel))
            H.Y0 = FMultiAudioSamplePeakDataViewer->geometry().bottom() + 6;
        else if (FAVPlayerControls && FAVPlayerControls->isVisibleTo(HeaderPanel))
            H.Y0 = FAVPlayerControls->geometry().bottom() + 6;
        H.Content = QRect(3, H.Y0, H.W - 6, HeaderPanel->height() - H.Y0);
        // Text lines and thumbnails both begin directly under the icon row, at 38 when the content
        // starts at 22.
        HeaderPanel_TextY = H.Y0 + cMirevoHeaderIconSize;
        H.ThumbY = H.Y0 + cMirevoHeaderIconSize;

        paintMirevoHeaderStatus(H, M, Dev, Address());
        // The parameters command is looked up only when an object is loaded. Without one, the
        // header shows the status lines and nothing of parameters that act on no object.
        TMirevoObjectSetParametersCommand* P = L ? SetParametersCommandAtLocator() : nullptr;
        // Thumbnail count: the box shrinks so that all of them fit.
        const int N = mirevoHeaderThumbnailCount(L, P, M, Address());
        // With a content height of 300, five thumbnails and W at 116, the 580 pixels needed exceed
        // the space, so W becomes 60. This has to happen before the first thumbnail is painted, as
        // they all take their size from W.
        if (N > 0 && H.Content.height() < H.W * N) H.W = H.Content.height() / N;

        if (L) {
            paintMirevoHeaderObject(H, L, P, Dev);
            TMirevoHeaderMedia Media;
            // The stream's data is read once here and passed on, so the image levels and the
            // shader masks of one paint name the same source.
            Media.Audio = L->StreamAudio();
            Media.Video = L->StreamVideo();
            Media.Media = L->StreamingMediaDataObject();
            Media.SourceDescription = Media.Media ? Media.Media->SourceName_Description(true, false) : QString();
            Media.SourceName = Media.Media ? Media.Media->SourceName() : QString();
            paintMirevoHeaderImageLevels(H, L, M, Media);
            paintMirevoHeaderFormAndShader(H, L);
            paintMirevoHeaderShaderMasks(H, L, Media);
            if (P && M) paintMirevoHeaderModifiers(H, P, M, Address());
            if (P) paintMirevoHeaderConnections(H, P, Address());
        }
        // The functions above merely collected the lines. Writing them last puts the text on top
        // of the thumbnails, which start at the same height.
        HeaderPanel_TextOutLines(G, Stats.Lines, true);
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectSpurControl.PaintHeaderPanel exception: ") +
                      QString::fromUtf8(E.what()));
    }
    FLastHeaderPaint = Stats;
}

// --- object track: hints --------------------------------------------------------------------

void TMirevoObjectSpurControl::HeaderPanel_SubtrackArea_GetHint(QString& Hint, const TCustomCommandClass* C,
                                                                int AAddress, int, int, int, Qt::KeyboardModifiers) {
    try {
        TMirevoManager* M = mirevoHeaderManager();
        if (!M || !C) return;
        TCommandListmanager* Lists = CommandListManager();
        if (!Lists) return;
        // The commands are read below, so access to the lists is held until the end of the try
        // block, including the call of AppendSetParametersHint. If it is not granted, the hint
        // stays as it was.
        const TCommandAccess Access(Lists, false, 50);
        if (!Access.Granted()) return;
        const QString Name = C->ClassName();
        // The prefix of the class name selects the kind of device. Object and shader classes share
        // the last branch, because shader values belong to the object device. A new family of
        // commands needs its own prefix here, or it would ask the object device.
        TMirevo_ValueDevice* Dev = nullptr;
        if (Name.startsWith(QLatin1String("TMirevoScene")))
            Dev = M->SceneDevice(AAddress);
        else if (Name.startsWith(QLatin1String("TMirevoLight")))
            Dev = M->LightDevice(AAddress);
        else if (Name.startsWith(QLatin1String("TMirevoMaskCoords")))
            Dev = M->MaskCoordsDevice(AAddress);
        else if (Name.startsWith(QLatin1String("TMirevoModifier")))
            Dev = M->ModifierDevice(AAddress);
        else
            Dev = M->ObjectDevice(AAddress);
        const std::vector<float> V = Dev ? Dev->Values(*C) : std::vector<float>();
        // A value the device does not have becomes an empty text. Unlike in the global track, the
        // label is still written, so a hint without a device shows the slashes with nothing
        // between them.
        const auto N = [&](size_t I) { return I < V.size() ? mirevoHeaderNumber(V[I]) : QString(); };
        const auto Add = [&](const QString& Text) { Hint += QStringLiteral("\r\n") + Text; };
        const auto XYZ = [&](const QString& Label, size_t I) {
            Add(QStringLiteral(" - ") + Label + QStringLiteral("(X/Y/Z): ") + N(I) + QStringLiteral(" / ") + N(I + 1) +
                QStringLiteral(" / ") + N(I + 2));
        };
        const auto XY = [&](const QString& Label, size_t I) {
            Add(QStringLiteral(" - ") + Label + QStringLiteral("(X/Y): ") + N(I) + QStringLiteral(" / ") + N(I + 1));
        };
        const auto RGB = [&](const QString& Label, size_t I, bool Alpha) {
            Add(QStringLiteral(" - ") + Label + QStringLiteral("(R/G/B/A): ") + N(I) + QStringLiteral(" / ") +
                N(I + 1) + QStringLiteral(" / ") + N(I + 2) + (Alpha ? QStringLiteral(" / ") + N(I + 3) : QString()));
        };
        const auto One = [&](const QString& Label, size_t I) { Add(Label + N(I)); };
        if (Name == QLatin1String("TMirevoSceneCameraFadePositionCommand")) {
            XYZ(QStringLiteral("Position "), 0);
        } else if (Name == QLatin1String("TMirevoSceneCameraFadeRotationCommand")) {
            XYZ(QStringLiteral("Rotation "), 0);
        } else if (Name == QLatin1String("TMirevoSceneFadeParametersCommand")) {
            One(QStringLiteral(" - ViewingAngle: "), 0);
            One(QStringLiteral(" - NearPlane: "), 1);
            One(QStringLiteral(" - FarPlane: "), 2);
        } else if (Name == QLatin1String("TMirevoLightFadeColorCommand")) {
            RGB(QStringLiteral("Diffuse-color "), 0, false);
        } else if (Name == QLatin1String("TMirevoLightFadePositionCommand")) {
            XYZ(QStringLiteral("Position "), 0);
        } else if (Name == QLatin1String("TMirevoLightFadeRotationCommand")) {
            XYZ(QStringLiteral("Direction "), 0);
        } else if (Name == QLatin1String("TMirevoMaskCoordsFadePositionCommand")) {
            XY(QStringLiteral("Position "), 0);
        } else if (Name == QLatin1String("TMirevoMaskCoordsFadeRotationCommand")) {
            One(QStringLiteral(" - Rotation: "), 0);
        } else if (Name == QLatin1String("TMirevoMaskCoordsFadeScaleCommand")) {
            XY(QStringLiteral("Scaling: "), 0);
        } else if (Name == QLatin1String("TMirevoModifierFadeEffectFactorCommand")) {
            One(QStringLiteral(" - Factor: "), 0);
        } else if (Name == QLatin1String("TMirevoModifierFadeEffectOffsetCommand")) {
            One(QStringLiteral(" - Offset: "), 0);
        } else if (Name == QLatin1String("TMirevoModifierFadePositionCommand") ||
                   Name == QLatin1String("TMirevoModifierFadeScaleCommand")) {
            XY(QString(), 0);
        } else if (Name == QLatin1String("TMirevoModifierFadeRotationCommand")) {
            One(QStringLiteral(" - Rotation: "), 0);
        } else if (Name == QLatin1String("TMirevoObjectFadeColorACommand")) {
            One(QStringLiteral(" - Alpha: "), 0);
        } else if (Name == QLatin1String("TMirevoObjectFadeColorRGBCommand")) {
            // The alpha is the colour's fourth value, kept by its own class.
            const std::vector<float> A =
                Dev ? Dev->Values(TMirevoObjectFadeColorACommand::Class()) : std::vector<float>();
            Add(QStringLiteral(" - (R/G/B/A): ") + N(0) + QStringLiteral(" / ") + N(1) + QStringLiteral(" / ") + N(2) +
                QStringLiteral(" / ") + (A.empty() ? QString() : mirevoHeaderNumber(A[0])));
        } else if (Name == QLatin1String("TMirevoObjectFadePositionCommand") ||
                   Name == QLatin1String("TMirevoObjectFadeRotationCommand") ||
                   Name == QLatin1String("TMirevoObjectFadeScaleCommand")) {
            XYZ(QString(), 0);
        } else if (Name == QLatin1String("TMirevoObjectLoadObjectCommand")) {
            auto* Object = dynamic_cast<TMirevo_ObjectDevice*>(Dev);
            auto* L =
                dynamic_cast<TMirevoObjectLoadObjectCommand*>(Object ? Object->Actual_LoadObjectCommand() : nullptr);
            if (!L) {
                Add(QStringLiteral("No active ") + C->CommandName() + QStringLiteral(" command at locator-position"));
            } else {
                // File names come first and the pictures actually loaded after them, so a level
                // whose file has been assigned but not loaded can be recognised.
                for (int k = 0; k < 3; ++k)
                    if (!L->GetImageFile(k).isEmpty())
                        Add(QStringLiteral(" - Stage[%1] Image: ").arg(k) + L->GetImageFile(k));
                for (int j = 0; j < L->ShaderMaskCount(); ++j)
                    if (auto* Mask = L->GetShaderMasksPTR(j); Mask && !Mask->ImageInfos.RGBFileName.isEmpty())
                        Add(QStringLiteral(" - Shader mask Stage[%1] Image: ").arg(j) + Mask->ImageInfos.RGBFileName);
                // The images the levels hold, where they hold one.
                const auto Img = [&](const QString& Label, const TImageDatei* Image) {
                    if (Image) Add(Label + QStringLiteral(": ") + mirevoImageDescr(Image, true));
                };
                Img(QStringLiteral(" - Image"), L->GetImage(0));
                for (int k = 1; k < 3; ++k) Img(QStringLiteral(" - Mask %1").arg(k), L->GetImage(k));
                Img(QStringLiteral(" - Z-image:"), L->ZImage());
            }
        } else if (Name == QLatin1String("TMirevoLightFadeParametersCommand")) {
            auto* Light = M->LightDevice(AAddress);
            if (Light) {
                // The two colours are not read from the command's value list but from the status
                // of the light. The list supplies the lines from range to phi.
                const TMirevo_LightDeviceStatus& S = Light->Status.S;
                const auto Color = [&](const QString& Label, const TD3DCOLORVALUE& C) {
                    Add(QStringLiteral(" - ") + Label + QStringLiteral("(R/G/B/A): ") + mirevoHeaderNumber(C.r) +
                        QStringLiteral(" / ") + mirevoHeaderNumber(C.g) + QStringLiteral(" / ") +
                        mirevoHeaderNumber(C.b));
                };
                Color(QStringLiteral("Specular-color "), S.SpecularColor);
                Color(QStringLiteral("Ambient-color "), S.AmbientColor);
            }
            // The indexes must match the order in which the device returns the values of this
            // command class, as nothing here checks what a number stands for.
            One(QStringLiteral(" - Range: "), 0);
            One(QStringLiteral(" - Falloff: "), 1);
            One(QStringLiteral(" - Attenuation0: "), 2);
            One(QStringLiteral(" - Attenuation1: "), 3);
            One(QStringLiteral(" - Attenuation2: "), 4);
            One(QStringLiteral(" - Theta: "), 5);
            One(QStringLiteral(" - Phi: "), 6);
        } else if (Name == QLatin1String("TMirevoLightSetParametersCommand")) {
            if (auto* Light = M->LightDevice(AAddress)) {
                const TMirevo_LightDeviceStatus& S = Light->Status.S;
                Add(QStringLiteral(" - Light-type: ") +
                    MirevoParameterName(TMirevoParameterNames::LightType, S.LightType));
                Add(QStringLiteral(" - Connected to: ") + QString::number(S.ConnectedToObject_Nr));
            }
        } else if (Name == QLatin1String("TMirevoModifierLoadObjectCommand")) {
            auto* Modifier = M->ModifierDevice(AAddress);
            if (auto* C = dynamic_cast<TMirevoModifierLoadObjectCommand*>(Modifier ? Modifier->ActualLoadCommand()
                                                                                   : nullptr)) {
                Add(QStringLiteral(" - Source: ") +
                    TMirevoModifierLoadObjectCommand::SourceDescription(C->ModifierSource()));
                Add(QStringLiteral(" - Target: ") + TMirevoModifierLoadObjectCommand::TargetName(C->ModifierTarget()));
                Add(QStringLiteral(" - Image-addressing (X/Y): ") +
                    TMirevoModifierLoadObjectCommand::AddressingName(C->GetImageAddressing(0)) + QStringLiteral(" / ") +
                    TMirevoModifierLoadObjectCommand::AddressingName(C->GetImageAddressing(1)));
            }
        } else if (Name == QLatin1String("TMirevoObjectFadeParametersCommand")) {
            // The seventeen values lie one after another: diffuse at 0 to 3, emissive at 4 to 7,
            // specular at 8 to 11, then two single values at 12 and 13 and the centre point at 14
            // to 16.
            RGB(QStringLiteral("Diffuse-color "), 0, true);
            RGB(QStringLiteral("Emissive-color "), 4, true);
            RGB(QStringLiteral("Specular-color "), 8, true);
            One(QStringLiteral(" - Specular-power: "), 12);
            One(QStringLiteral(" - Alpha-reference-value: "), 13);
            XYZ(QStringLiteral("Centerpoint "), 14);
        } else if (Name == QLatin1String("TMirevoObjectSetParametersCommand")) {
            AppendSetParametersHint(Hint, AAddress);
        } else if (Name == QLatin1String("TMirevoShaderFadeAllValuesCommand")) {
            // The command at the play position is looked up for the track's own address. For
            // another address there is no command and hence no description, and the values are
            // shown without one.
            TMirevoObjectLoadObjectCommand* L = AAddress == Address() ? LoadObjectCommandAtLocator() : nullptr;
            const TQMX_ShaderVarDescriptionsOfTechnique Descriptions = mirevoHeaderShaderVarDescriptions(AAddress, L);
            for (int v = 0; v < QMX_ShaderVarCount; ++v) {
                // Each variable takes four consecutive values, so variable 3 reads 12 to 15. The
                // loop ends at the first variable that is not complete.
                const size_t I = size_t(v) * 4;
                if (I + 3 >= V.size()) break;
                const TQMX_Value4 Values{V[I], V[I + 1], V[I + 2], V[I + 3]};
                // A variable with four zeros is left out, as otherwise every unused one would fill
                // a line of the hint.
                if (Values.x == 0 && Values.y == 0 && Values.z == 0 && Values.w == 0) continue;
                TQMX_ShaderVarDescr D;
                ShaderVarDescriptions_FindByName(QStringLiteral("SV[%1]").arg(v), Descriptions, D);
                Add(QStringLiteral(" - ") + ShaderVarName(v) + QStringLiteral(": ") +
                    ShaderVarValuesToString(Values, D, false, false, true, false, svctAdd));
            }
        } else if (Name == QLatin1String("TMirevoShaderFadeValueCommand")) {
            TMirevoObjectLoadObjectCommand* L = AAddress == Address() ? LoadObjectCommandAtLocator() : nullptr;
            const TQMX_ShaderVarDescriptionsOfTechnique Descriptions = mirevoHeaderShaderVarDescriptions(AAddress, L);
            for (int i = 0; i < QMX_ShaderTrackValues; ++i) {
                // Without a command channel i adds to variable i, the same assumption
                // UpdateShaderChannelCaptions makes, so the hint and the captions agree.
                const TQMX_ShaderTrackToShaderVar_Assigner A =
                    L ? L->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i]
                      : TQMX_ShaderTrackToShaderVar_Assigner{TQMX_ShaderVarID(i), svctAdd};
                Add(QStringLiteral(" ") + mirevoChannelModeText(A.DestVarCalcType) + QStringLiteral(" ") +
                    QString::number(i) +
                    (A.DestVarID != i ? QStringLiteral(" > ") + ShaderVarName(A.DestVarID) : QString()) +
                    QStringLiteral("  ") + mirevoShaderVarText(Descriptions, A.DestVarID));
            }
        } else {
            // Makes a command class without a branch visible in the hint instead of leaving it
            // blank.
            Add(QStringLiteral("???"));
        }
    } catch (const std::exception& E) {
        TrackHintText(QStringLiteral("TMirevoObjectSpurControl(Address[") + QString::number(Address()) +
                      QStringLiteral("]).HeaderPanel_SubtrackArea_GetHint exception: ") + QString::fromUtf8(E.what()));
    }
}

void TMirevoObjectSpurControl::AppendSetParametersHint(QString& Hint, int AAddress) {
    // Looks the command up by the address of the subtrack. SetParametersCommandAtLocator would use
    // the address of the track, which can be another one.
    TCommandList* List = GetCommandList(TMirevoObjectSetParametersCommand::Class(), AAddress, false);
    const int64_t Pos = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    auto* C = dynamic_cast<TMirevoObjectSetParametersCommand*>(List ? List->LastCommandInPosition(Pos) : nullptr);
    const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    // Refers into the command and copies nothing, so the command must stay alive while the hint is
    // built; the access held by the caller covers this. Without a usable command P is the default
    // status itself, no comparison finds a difference, and the texture headings remain.
    const TQMX_SetParametersStatus& P = C && !C->CommandDeleted() ? C->SetParametersStatus : D;
    using T = TMirevoParameterTable;
    const auto Add = [&Hint](const QString& Text) { Hint += QStringLiteral("\r\n") + Text; };
    const auto Bool = [](bool V) { return V ? QStringLiteral("True") : QStringLiteral("False"); };
    const auto OnOff = [](bool V) { return V ? QStringLiteral("Enabled") : QStringLiteral("Disabled"); };
    const auto Row = [](T Table, int32_t V) { return MirevoParameterRowText(Table, V); };
    // From here on a setting is listed if it differs from the default, so the hint shows what the
    // command changes. A new parameter needs the same comparison, or it would appear for every
    // object.
    if (P.DrawOrder != D.DrawOrder) Add(QStringLiteral(" - Draw order: ") + QString::number(P.DrawOrder));
    if (P.DrawMethod != D.DrawMethod)
        Add(QStringLiteral(" - Draw method: ") + MirevoParameterName(TMirevoParameterNames::DrawMethod, P.DrawMethod));
    if (P.DrawFillMode != D.DrawFillMode)
        Add(QStringLiteral(" - Draw fillmethod: ") +
            MirevoParameterName(TMirevoParameterNames::FillMode, P.DrawFillMode));
    if (P.ConnectedToObject != D.ConnectedToObject)
        Add(QStringLiteral(" - Connected to object: ") + MirevoConnectionText(AAddress, P.ConnectedToObject));
    if (P.ConnectedToScene != D.ConnectedToScene)
        Add(QStringLiteral(" - Belongs to scene: ") + MirevoConnectionText(AAddress, P.ConnectedToScene));
    if (P.ConnectedShaderUsesScene != D.ConnectedShaderUsesScene)
        Add(QStringLiteral(" - Shader uses camera of address: ") +
            QString::number(AAddress + P.ConnectedShaderUsesScene));
    if (P.RotationOrder != D.RotationOrder)
        Add(QStringLiteral(" - Rotation order: ") +
            MirevoParameterName(TMirevoParameterNames::RotationOrder, P.RotationOrder));
    if (P.BS_AlphaToCoverage != D.BS_AlphaToCoverage)
        Add(QStringLiteral(" - AlphaToCoverage: ") + OnOff(P.BS_AlphaToCoverage));
    if (P.BS_IndependantBlend != D.BS_IndependantBlend)
        Add(QStringLiteral(" - IndependantBlend: ") + OnOff(P.BS_IndependantBlend));
    if (P.BS_RT_BlendEnable != D.BS_RT_BlendEnable) Add(QStringLiteral(" - Blending: ") + OnOff(P.BS_RT_BlendEnable));
    if (P.BS_RT_LogicOpEnable != D.BS_RT_LogicOpEnable)
        Add(QStringLiteral(" - LogicOp: ") + OnOff(P.BS_RT_LogicOpEnable));
    if (P.BS_RT_BlendSourceFunc_RGB != D.BS_RT_BlendSourceFunc_RGB)
        Add(QStringLiteral(" - BlendSourceFunc: ") + Row(T::BlendFactorRGB, P.BS_RT_BlendSourceFunc_RGB));
    if (P.BS_RT_BlendDestFunc_RGB != D.BS_RT_BlendDestFunc_RGB)
        Add(QStringLiteral(" - BlendDestFunc: ") + Row(T::BlendFactorRGB, P.BS_RT_BlendDestFunc_RGB));
    if (P.BS_RT_BlendOp_RGB != D.BS_RT_BlendOp_RGB)
        Add(QStringLiteral(" - BlendOp: ") + Row(T::BlendOp, P.BS_RT_BlendOp_RGB));
    if (P.BS_RT_BlendSourceFunc_Alpha != D.BS_RT_BlendSourceFunc_Alpha)
        Add(QStringLiteral(" - BlendSourceFunc_Alpha: ") + Row(T::BlendFactorAlpha, P.BS_RT_BlendSourceFunc_Alpha));
    if (P.BS_RT_BlendDestFunc_Alpha != D.BS_RT_BlendDestFunc_Alpha)
        Add(QStringLiteral(" - BlendDestFunc_Alpha: ") + Row(T::BlendFactorAlpha, P.BS_RT_BlendDestFunc_Alpha));
    if (P.BS_RT_BlendOp_Alpha != D.BS_RT_BlendOp_Alpha)
        Add(QStringLiteral(" - BlendOp_Alpha: ") + Row(T::BlendOp, P.BS_RT_BlendOp_Alpha));
    if (P.FrontCounterClockwise != D.FrontCounterClockwise)
        Add(QStringLiteral(" - Triangle culling, FrontCounterClockwise: ") + Bool(P.FrontCounterClockwise));
    if (P.DepthTestEnabled != D.DepthTestEnabled) Add(QStringLiteral(" - Depth-test: ") + Bool(P.DepthTestEnabled));
    if (P.ClearRendertargetEnabled != D.ClearRendertargetEnabled)
        Add(QStringLiteral(" - NO Rendertarget-clearing: ") + Bool(!P.ClearRendertargetEnabled));
    if (P.DepthFunc != D.DepthFunc) Add(QStringLiteral(" - Depth-func: ") + Row(T::ComparisonFunc, P.DepthFunc));
    if (P.ZBufferReadOnly != D.ZBufferReadOnly)
        Add(QStringLiteral(" - Z-buffer read only: ") + Bool(P.ZBufferReadOnly));
    if (P.ZBufferClearbefore != D.ZBufferClearbefore || P.ZBufferClearValue != D.ZBufferClearValue)
        Add(QStringLiteral(" - Z-buffer is cleared before drawing with: ") + mirevoHeaderNumber(P.ZBufferClearValue));
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        // The heading is written for each texture slot, changed or not, so the indented lines
        // after it can be matched to their slot. Slot 2 reads "Mask 2".
        Add(i == 0   ? QStringLiteral(" - Object-texture status:")
            : i == 1 ? QStringLiteral(" - Mask-texture status:")
                     : QStringLiteral(" - Mask %1 texture status:").arg(i));
        // There is a limit of its own for the mask coordinates, since their array is indexed by
        // mask slot. The stored offset is shown as an absolute address.
        if (i < QMX_MaskSlots && P.UsedMaskCoords[i] != D.UsedMaskCoords[i])
            Add(QStringLiteral("   - Used mask-coordinates-device: ") +
                QString::number(AAddress + P.UsedMaskCoords[i]));
        if (P.TexFilter[i] != D.TexFilter[i]) Add(QStringLiteral("   - Filter: ") + Row(T::Filter, P.TexFilter[i]));
        if (P.TexComparisonFunc[i] != D.TexComparisonFunc[i])
            Add(QStringLiteral("   - Comparison function: ") + Row(T::ComparisonFunc, P.TexComparisonFunc[i]));
        if (P.MaxAnisotropy[i] != D.MaxAnisotropy[i])
            Add(QStringLiteral("   - Max Anisotropy: ") + QString::number(P.MaxAnisotropy[i]));
        if (P.TexAddressU[i] != D.TexAddressU[i])
            Add(QStringLiteral("   - Addressing U: ") + Row(T::Addressing, P.TexAddressU[i]));
        if (P.TexAddressV[i] != D.TexAddressV[i])
            Add(QStringLiteral("   - Addressing V: ") + Row(T::Addressing, P.TexAddressV[i]));
        if (P.TexColorOp[i] != D.TexColorOp[i])
            Add(QStringLiteral("   - Color-operation: ") + Row(T::ColorOp, P.TexColorOp[i]));
    }
    // Turns stored offsets into addresses: for address 10 the offsets -1 and 2 give "Dev[9],
    // Dev[12]".
    const auto DeviceList = [AAddress](const auto& Offsets) {
        QStringList Items;
        for (int32_t Offset : Offsets) Items << QStringLiteral("Dev[%1]").arg(AAddress + Offset);
        return Items.join(QStringLiteral(", "));
    };
    // The modifiers are records, so their offsets are gathered into a plain list first. The lights
    // are stored as numbers and are copied as a range. Both counts are limited to the size of
    // their arrays.
    std::vector<int32_t> Modifiers;
    for (int i = 0; i < std::clamp(P.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers); ++i)
        Modifiers.push_back(P.UsedModifiers.Modifiers[i].Device);
    if (!Modifiers.empty()) Add(QStringLiteral(" - Modifiers: ") + DeviceList(Modifiers));
    std::vector<int32_t> Lights(P.UsedLights.Lights,
                                P.UsedLights.Lights + std::clamp(P.UsedLights.LightsCount, 0, QMX_MaxObjectLights));
    if (!Lights.empty()) Add(QStringLiteral(" - Lights: ") + DeviceList(Lights));
}

// --- object track: subtrack selector -------------------------------------------------------------

void TMirevoObjectSpurControl::SubtracksButtonClick() {
    if (!FTrack_Controls) return;
    QToolButton* B = FTrack_Controls->scGPThemedGlyphButton_Subtracks;
    // The lower left corner of the button in screen coordinates: the list opens right below it,
    // and the same point is used to find the track.
    const QPoint At = B->mapToGlobal(QPoint(0, B->height()));
    // The track at that point fills the list and takes the clicks.
    TMirevoObjectSpurControl* Target = this;
    TCustomSpurControl* Found = nullptr;
    if (MSControl() && MSControl()->FindTrackAtPoint(Found, At))
        if (auto* Object = dynamic_cast<TMirevoObjectSpurControl*>(Found)) Target = Object;
    // Both callbacks keep a bare pointer to the track, so it has to exist for as long as the
    // selector can call them.
    ShowSubtrackSelector(
        At, [Target](QObject* Sender) { Target->FillSubtrackSelector(Sender); },
        [Target](QObject* Sender) { Target->ApplySubtrackSelectorClick(Sender); });
}

void TMirevoObjectSpurControl::FillSubtrackSelector(QObject*) {
    TFormSubtrackSelector* F = SubtrackSelector();
    if (!F) return;
    // The list is rebuilt from the current groups each time, so ticks left over from another track
    // do not remain.
    F->scCheckListBox_Subtracks->clear();
    TSubTrackSettings* S = SubTrackSettings();
    for (int i = 0; i < S->SubTrackGroupCount(); ++i) {
        const TSubtrackGroupData* Group = S->SubtrackGroup(i);
        if (!Group) continue;
        auto* It = new QListWidgetItem(Group->GroupName, F->scCheckListBox_Subtracks);
        // Groups that are missing are skipped, so the row number may differ from the group number.
        // The group's own index is stored with the row, and ApplySubtrackSelectorClick reads it
        // back.
        It->setData(Qt::UserRole, i);
        It->setFlags(It->flags() | Qt::ItemIsUserCheckable);
        It->setCheckState(GetSubTrackGroupVisible(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void TMirevoObjectSpurControl::ApplySubtrackSelectorClick(QObject* Sender) {
    auto* List = qobject_cast<QListWidget*>(Sender);
    if (!List) return;
    TSubTrackSettings* S = SubTrackSettings();
    // The begin and end calls bracket the loop, so that several groups can change within one
    // update. They must stay paired.
    S->BeginUpdate();
    // Applies the tick of the selected rows and leaves the others alone.
    for (QListWidgetItem* It : List->selectedItems()) {
        const int Index = It->data(Qt::UserRole).toInt();
        // The index was stored when the list was filled. The test covers the case that the track
        // has fewer groups by now.
        if (Index >= 0 && Index < S->SubTrackGroupCount())
            SetSubTrackGroupVisible(Index, It->checkState() == Qt::Checked);
    }
    S->EndUpdate(false);
}

// --- object track: player controls ------------------------------------------------------------

void TMirevoObjectSpurControl::PlayButtonClick() {
    QToolButton* B = FAVPlayerControls->scGPThemedGlyphButton_Play;
    // Ignores a click signal that did not come from the mouse, such as one sent by the keyboard.
    // Either test is enough: the pointer lies inside the button, or Qt regards the button as under
    // the mouse.
    if (!B->rect().contains(B->mapFromGlobal(QCursor::pos())) && !B->underMouse()) return;
    // Playing while the button is down, else paused; only a change is sent.
    const std::optional<TAVPlayerStatus> S =
        CallOr(VideoServices().AVPlayerStatus, std::optional<TAVPlayerStatus>(), Address());
    if (S && S->WantedPlaying != B->isChecked())
        CallIfSet(VideoServices().SetAVPlayerWantedPlaying, Address(), B->isChecked());
}

void TMirevoObjectSpurControl::PlayPositionEnter() {
    // Entering the field pauses a running player, because PlayPositionChanged ignores input while
    // it plays. A player that is already paused is left alone.
    const std::optional<TAVPlayerStatus> S =
        CallOr(VideoServices().AVPlayerStatus, std::optional<TAVPlayerStatus>(), Address());
    if (S && S->WantedPlaying && GlobalMediaManager)
        CallIfSet(VideoServices().TriggerPauseForPlayerAtAddress, Address(), GlobalMediaManager->PlayPosition(), 0,
                  false);
}

void TMirevoObjectSpurControl::PlayPositionChanged() {
    TMouseUpDownEdit* E = FAVPlayerControls->MouseUpDownEdit_PlayPosition;
    // Without the focus the text is not the user's input but a value the regular refresh wrote,
    // which must not be sent back to the player.
    if (!E->hasFocus() || !GlobalMediaManager) return;
    const std::optional<TAVPlayerStatus> S =
        CallOr(VideoServices().AVPlayerStatus, std::optional<TAVPlayerStatus>(), Address());
    // While the player wants to play, its position moves on by itself, so a typed one is not sent.
    if (!S || S->WantedPlaying) return;
    CallIfSet(VideoServices().SetAVPlayerPosition, Address(), GlobalMediaManager->TimeStrToPosition(E->text()));
}

void TMirevoObjectSpurControl::PlaybackRateChanged() {
    TMouseUpDownEdit* E = FAVPlayerControls->MouseUpDownEdit_Playbackrate;
    if (!E->hasFocus()) return;
    bool Ok = false;
    const double Rate = E->text().toDouble(&Ok);
    if (Ok) CallIfSet(VideoServices().SetAVPlayerRate, Address(), Rate);
}

void TMirevoObjectSpurControl::PlaybackRateDoubleClick() {
    TMouseUpDownEdit* E = FAVPlayerControls->MouseUpDownEdit_Playbackrate;
    // The rate has to be sent here, because the setText below does not emit textEdited and
    // PlaybackRateChanged would not run.
    CallIfSet(VideoServices().SetAVPlayerRate, Address(), 1.0);
    E->setText(FloatToStrShort(1.0f, 5));
    E->setCursorPosition(0);
    E->deselect();
}

bool TMirevoObjectSpurControl::eventFilter(QObject* Watched, QEvent* Event) {
    if (FAVPlayerControls) {
        if (Watched == FAVPlayerControls->MouseUpDownEdit_PlayPosition) {
            // Not consumed: the event goes on to the base and then to the field, which needs it to
            // take the focus.
            if (Event->type() == QEvent::FocusIn) PlayPositionEnter();
            // Space starts or pauses the player instead of being typed. It is consumed even if
            // there is no player, so a blank never gets into the position text.
            if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space) {
                const std::optional<TAVPlayerStatus> S =
                    CallOr(VideoServices().AVPlayerStatus, std::optional<TAVPlayerStatus>(), Address());
                if (S) CallIfSet(VideoServices().SetAVPlayerWantedPlaying, Address(), !S->WantedPlaying);
                return true;
            }
        } else if (Watched == FAVPlayerControls->MouseUpDownEdit_Playbackrate &&
                   Event->type() == QEvent::MouseButtonDblClick) {
            PlaybackRateDoubleClick();
            // Consumed so that the field does not go on to select the word under the pointer, as a
            // double click normally would.
            return true;
        }
    }
    return TMirevoCustomSpurControl::eventFilter(Watched, Event);
}

// --- main pass: the frames' values ------------------------------------------------------------

void UpdateMirevoTrackHeaderFrames(TMehrSpurControl* Control, int64_t ActualPlayPosition) {
    if (!Control || !GlobalMediaManager) return;
    TMirevoManager* M = mirevoHeaderManager();
    for (int i = 0; i < Control->TrackCount(); ++i) {
        auto* T = dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(i));
        // Skips tracks of other kinds, those whose frames do not exist yet and those not visible.
        // CreateHeaderFrames makes the three frames together, so the player frame is used below
        // without a test of its own.
        if (!T || !T->FTrack_Controls || !T->IsTrackVisible()) continue;
        TMirevo_ObjectDevice* Dev = M ? M->ObjectDevice(T->Address()) : nullptr;
        // Draw order and the position inside the loaded command.
        const QString Order = Dev && Dev->Actual_DrawingIndex() >= 0
                                  ? QStringLiteral("%1").arg(Dev->Actual_DrawingIndex(), 3, 10, QLatin1Char('0'))
                                  : QStringLiteral("000");
        // This runs for every pass, so the text is set when it differs and the button is not
        // repainted for nothing. Index 7 reads "007"; without a device, or with a negative index,
        // the text is "000".
        if (T->FTrack_Controls->scButton_DrawOrder->text() != Order)
            T->FTrack_Controls->scButton_DrawOrder->setText(Order);
        TTrackControlsColor Color;
        if (Dev) {
            const std::vector<float> RGB = Dev->Values(TMirevoObjectFadeColorRGBCommand::Class());
            const std::vector<float> A = Dev->Values(TMirevoObjectFadeColorACommand::Class());
            // The colour is taken when all three parts are there. The alpha comes from a command
            // class of its own and counts as 1, fully opaque, when that class returns no values.
            if (RGB.size() >= 3) Color = {RGB[0], RGB[1], RGB[2], A.empty() ? 1.0f : A[0]};
        }
        TMirevoObjectLoadObjectCommand* L = T->LoadObjectCommandAtLocator();
        if (L)
            T->FTrack_Controls->UpdatePositions(L->StartZeit(), L->EndZeit(), ActualPlayPosition, Color);
        else
            T->FTrack_Controls->UpdatePositions(0, 0, ActualPlayPosition, Color);
        T->FTrack_Controls->CheckSize();
        // The player controls while the scene object has a loop player.
        TFrame_AVPlayerControls* P = T->FAVPlayerControls;
        const std::optional<TAVPlayerStatus> S =
            CallOr(VideoServices().AVPlayerStatus, std::optional<TAVPlayerStatus>(), T->Address());
        const bool Show = S.has_value();
        if (Show) {
            P->UpdateIsPlaying(S->IsPlaying);
            // setChecked does not emit clicked, so following the player's state does not send a
            // command back through PlayButtonClick.
            P->scGPThemedGlyphButton_Play->setChecked(S->WantedPlaying);
            P->UpdatePositions(S->Duration, S->Position0, S->Position1, S->BlendFactor0, S->BlendFactor1);
            // While the user is in the field its text is left alone, as a refresh would overwrite
            // what is being typed. The rate field below is treated in the same way.
            if (!P->MouseUpDownEdit_PlayPosition->hasFocus())
                P->MouseUpDownEdit_PlayPosition->setText(GlobalMediaManager->PositionToTimeStr(S->PlayPosition, false));
            if (!P->MouseUpDownEdit_Playbackrate->hasFocus())
                P->MouseUpDownEdit_Playbackrate->setText(FloatToStrShort(float(S->PlaybackRate), 5));
            P->scLabel_LoopInfos->setText(QStringLiteral("%1/%2").arg(S->LoopsDone).arg(S->LoopsTotal));
            P->CheckSize();
        }
        // Collects whether a frame has appeared or gone. Moving the frames and repainting the
        // header in every pass would be needless work.
        bool Relayout = false;
        if (P->isVisibleTo(T->HeaderPanel) != Show) {
            P->setVisible(Show);
            Relayout = true;
        }
        // The level meters while the object's audio has peak data.
        if (TFrame_MultiAudioSamplePeakDataViewer* Meters = T->FMultiAudioSamplePeakDataViewer) {
            TWaveMixer* Mixer = TWaveMixer::GlobalWaveMixer.load();
            for (int p = 0; p < TFrame_MultiAudioSamplePeakDataViewer::ViewerCount; ++p) {
                TWavePeakDataSet* Set = CallOr(VisualOutputServices().ObjectPeakDataSet,
                                               static_cast<TWavePeakDataSet*>(nullptr), T->Address(), p);
                const bool InUse = Set && Set->IsInUse();
                if (InUse && Mixer) {
                    // The peak values are fetched when the set is in use and a mixer exists. In
                    // all other cases a viewer that has already been made is set back to zero, so
                    // that it does not stay at its last level.
                    TSample64 Peak{};
                    Mixer->GetPeakValues(Peak, p, Set);
                    Meters->GetViewer(p)->Ausschlag(Peak, Set->Settings()->WaveFormat.Format.nChannels,
                                                    ActualPlayPosition);
                } else if (TFrame_AudioSamplePeakDataViewer* Viewer = Meters->MadeViewer(p)) {
                    Viewer->Ausschlag_Null();
                }
                // Called for each viewer in each pass, used or not, because UpdateVisibility below
                // decides about the whole frame from the state of its viewers.
                Meters->UpdateViewerVisibility(p, InUse);
            }
            // Read before UpdateVisibility so that the change can be seen afterwards. The result
            // is joined with what the player controls reported, so neither change is lost.
            const bool WasShown = Meters->isVisibleTo(T->HeaderPanel);
            Meters->UpdateVisibility();
            Relayout = Relayout || WasShown != Meters->isVisibleTo(T->HeaderPanel);
        }
        if (Relayout) {
            // The layout must come before the repaint, since PaintHeaderPanel takes the start of
            // its content from the positions of these frames.
            T->HeaderPanelResized();
            T->HeaderPanel->update();
        }
    }
}
