/*
 * Turns a text object's settings into letter meshes and draws them each frame. The text comes from
 * an XML source, a local file or the object's own value; it is stored in the image, passed to link
 * clients where needed, and read back when the letters are built. Preparation must succeed before
 * drawing, because the draw path gives up without a font or a loaded object. While drawing, a live
 * clock slave supplies the scroll position, and a link client may ask once for the server's text.
 */
#include "scene/QMX_D3D_Image_Text.h"

#include "foundation/Global_Helpers.h"
#include "foundation/ZEL_Services.h"
#include "platform/ZELPath.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "scene/QMX_SurfaceFont.h"
#include "scene/QMX_Text3D_Drawer.h"
#include "scene/QMX_XML_Parser.h"
#include "services/InstanceLinkServices.h"
#include "timeline/LiveClock_Streams.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

// Returns the file's text with each line ended by CR LF, whatever line breaks it used. An
// unreadable file is logged and gives an empty string, which QMX_SurfaceFontText answers with the
// object's own text.
QString QMX_ReadSurfaceFontTextFile(const QString& FileName) {
    QFile file(ZELPath::OnDiskSpelling(FileName));
    if (!file.open(QIODevice::ReadOnly)) {
        RendererLogOrHintText(
            QStringLiteral("Text file [") + FileName + QStringLiteral("] could not be read: ") + file.errorString(),
            true, false);
        return QString();
    }
    QByteArray bytes = file.read(cSurfaceFontTextFileBound);
    if (file.size() > bytes.size()) {
        RendererLogOrHintText(
            QStringLiteral("Text file [") + FileName +
                QStringLiteral("] holds %1 bytes: only the first %2 are shown").arg(file.size()).arg(bytes.size()),
            true, false);
        // A UTF-8 character the bound cut in two is left out.
        qsizetype end = bytes.size();
        // Steps back over at most four continuation bytes to find the last lead byte. With a tail
        // of E2 82, lead stops just after E2; that byte announces three bytes but only two are
        // present, so the cut falls before E2. Left in, the fragment would count as a decoding
        // error below and turn the whole text over to the ANSI reading.
        qsizetype lead = end;
        while (lead > 0 && end - lead < 4 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0 && uchar(bytes[lead - 1]) >= 0xC0) {
            const uchar first = uchar(bytes[lead - 1]);
            const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            if (end - (lead - 1) < length) bytes.truncate(lead - 1);
        }
    }
    QString text;
    // Without an expected first character, only a byte order mark is recognised here; unmarked
    // bytes go to the UTF-8 attempt.
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        text = decoder.decode(bytes);
    } else {
        // Stateless makes an incomplete sequence at the end count as an error instead of being
        // held for a next call. The conversion runs on assignment to text, so hasError() has to be
        // asked afterwards.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) text = AnsiToString(bytes);
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.isEmpty()) return text;
    // CR LF stands first in the pattern so that the pair counts as one break, not two.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A closing line break leaves an empty last part. Dropping it makes "a\nb" and "a\nb\n" both
    // give two lines, while blank lines inside the text stay.
    if (lines.last().isEmpty()) lines.removeLast();
    QString result;
    for (const QString& line : lines) result += line + QLatin1String("\r\n");
    return result;
}

// Chooses the text to show. A link client skips the source altogether, and every empty result, be
// it from a failed read, an empty file or a refused path, falls back to SurfaceFont_Text.
QString QMX_SurfaceFontText(const TQMX_D3D_ImageValues& Values, bool AsNETClient) {
    QString text;
    const QString& source = Values.SurfaceFont_TextSourceFileNameURL;
    if (!source.isEmpty() && !AsNETClient) {
        // The XML parser receives the source unchecked, so URLs can go that way; plain text is
        // read only from an existing file that is neither a URL nor a network path.
        if (Values.SurfaceFont_XMLParserEnabled)
            text = GetXMLTextByTagList(source, Values.SurfaceFont_XMLTagList);
        else if (!ZELPath::IsURL(source) && !IsNetworkPath(source) && GlobalFileExists(source))
            text = QMX_ReadSurfaceFontTextFile(source);
    }
    if (text.isEmpty()) text = Values.SurfaceFont_Text;
    return text;
}

namespace {

// The font flags of a text object's style set.
uint32_t textObjectFontFlags(TFontStyles Style) {
    uint32_t flags = 0;
    if (Style & fsBold) flags |= cSurfaceFont_Bold;
    if (Style & fsItalic) flags |= cSurfaceFont_Italic;
    if (Style & fsUnderline) flags |= cSurfaceFont_Underline;
    if (Style & fsStrikeOut) flags |= cSurfaceFont_StrikeOut;
    return flags;
}

}  // namespace

// Stores the text and sends it on before looking at the font, so both happen even when no font
// exists. The layout settings are applied anew on each call, since the font object may be reused.
void TQMX_D3D_Image::PrepareSurfaceFontText() {
    const bool asClient = CallOr(InstanceLinkServices().NETClientIsEnabled, false);
    const QString text = QMX_SurfaceFontText(FAssigned_Values, asClient);
    SetSurfaceFont_TextData(text);
    // A text read from its file or page reaches this instance's link
    // clients, which cannot read it themselves.
    const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
    // A text equal to the object's own value is not sent: the comparison stands for "came from the
    // source".
    if (!asClient && address >= 0 && !text.isEmpty() && text != FAssigned_Values.SurfaceFont_Text)
        CallIfSet(InstanceLinkServices().SendSurfaceFontTextDataToClients, int(address), text);
    TQMX_SurfaceFont* font = FQMXFont.get();
    if (!font) return;
    const TQMX_D3D_ImageValues& V = FAssigned_Values;
    font->SetScalingType(V.SurfaceFontScalingType);
    font->SetTextAlignment(V.SurfaceFontTextAlignment_X, V.SurfaceFontTextAlignment_Y);
    font->SetMaxLineWidth(V.SurfaceFont_MaxLineWidth);
    font->SetSpacing(V.SurfaceFont_LineSpacing, V.SurfaceFont_CharacterSpacing, V.SurfaceFont_BlankSpacing);
    font->SetAutoscroller_AssignedDeviceAddress(FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1);
    font->AssignTagList(V.SurfaceFont_ParserEnabled ? V.SurfaceFont_XMLTagList : QString());
    font->ForceUpdateExtents();
}

// Builds the font's letters and hands it the text. Every false return leaves FQMXFont empty, so
// the next call creates it again. An existing font is kept, and then name, height and style are
// not read from the values here.
bool TQMX_D3D_Image::PrepareSurfaceFont(QString& Report) {
    const TQMX_D3D_ImageValues& V = FAssigned_Values;
    try {
        // Text objects always draw letter meshes, whatever font type the values name.
        if (!FQMXFont)
            FQMXFont = std::make_unique<TQMX_SurfaceFont>(V.SurfaceFontName, V.SurfaceFontHeight,
                                                          textObjectFontFlags(V.SurfaceFontStyle), sft3DMesh);
        PrepareSurfaceFontText();
        Report += QStringLiteral("\n  Font [") + V.SurfaceFontName + u']';
    } catch (const std::exception& e) {
        RendererHintText(QStringLiteral("Init Surfacefont exception: ") + QString::fromUtf8(e.what()));
        FQMXFont.reset();
        return false;
    }
    const QString text = GetSurfaceFont_TextData();
    // The letter set and the shown text differ: unless only the text's characters are wanted, the
    // overlay's info letters are built as well.
    const QString letters = V.SurfaceFontCharactersOnly ? text : text + Overlay_InfoFontLetters();
    if (FQMXFont->BuildLetters3D(letters) < 0) {
        RendererLogOrHintText(FBasicObjectName + QStringLiteral(": the letters of font [") + V.SurfaceFontName +
                                  QStringLiteral("] could not be built"),
                              true, false);
        FQMXFont.reset();
        return false;
    }
    // A text without a drawable letter leaves the font without a text.
    FQMXFont->Render3DText_SetText(text);
    // Lets drawTextInHead log its next failure again.
    FText3DDrawFailureLogged.store(false);
    return true;
}

TQMX_Text3D_Autoscroller QMX_Text3D_AutoscrollerOf(const TMirevo_FadeParametersStatus& Fade, int32_t Address) {
    TQMX_Text3D_Autoscroller as;
    as.Offset = Fade.Autoscroller_Offset;
    as.Repeats = Fade.Autoscroller_Repeats;
    as.LimitLo = Fade.Autoscroller_Limit_Lo;
    as.LimitHi = Fade.Autoscroller_Limit_Hi;
    // The object device's slave of live clock stream 0 ("AS" + address)
    // drives the scrolling; without one the text stands.
    TLiveClockStreamManager* streams = GlobalLiveClockStreamManager;
    // A missing manager or a negative address leaves stream0 null, and HasSlaveClock is then not
    // set here.
    TLiveClockStream* stream0 = streams && Address >= 0 ? streams->LiveClockStream(0) : nullptr;
    TLiveClockStream_Slave* slave = nullptr;
    if (stream0 && stream0->SlaveClockStream_Get(QStringLiteral("AS") + QString::number(Address), slave) && slave) {
        // A playing slave runs from its base at its rate since the stream
        // stood at its offset; a stopped one stands at its base.
        const int64_t position =
            slave->Status() == msPlaying
                ? slave->BasePosition() +
                      int64_t(std::llround(double(stream0->Position() - slave->Offset()) * slave->SpeedRate()))
                : slave->BasePosition();
        as.HasSlaveClock = true;
        // Positions count 10,000,000 units to the second. With base 20,000,000, offset 50,000,000,
        // stream position 80,000,000 and rate 0.5, a playing slave stands at 35,000,000, which is
        // 3.5 seconds.
        as.SlavePositionSeconds = double(position) / 1.0e7;
        // Gives back the reference obtained above, so the slave must not be read after this.
        TLiveClockStream_Slave::ReleaseRef(slave);
    }
    return as;
}

// Called on every draw, yet sends at most one request until the flag is cleared.
void TQMX_D3D_Image::RequestSurfaceFontTextAsNETClient() {
    const int32_t address = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
    if (address < 0 || !CallOr(InstanceLinkServices().NETClientIsEnabled, false)) return;
    QString own;
    {
        // The own text is copied under its lock, which is released before the text data lock is
        // taken, so the two are never held together here.
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        own = FAssigned_Values.SurfaceFont_Text;
    }
    // Once after each load, and only while the object shows its own text
    // (the server's has not come yet).
    {
        std::lock_guard<std::mutex> guard(FSurfaceFont_TextData_CS);
        if (FSurfaceFont_TextData_RequestedAsNETClient) return;
        // Set before the comparison: a differing text uses up the one chance too. Testing and
        // setting under the same lock keeps two threads from both asking.
        FSurfaceFont_TextData_RequestedAsNETClient = true;
        if (FSurfaceFont_TextData.compare(own, Qt::CaseInsensitive) != 0) return;
    }
    CallIfSet(InstanceLinkServices().RequestSurfaceFontTextData, int(address));
}

// Returns true only when the drawer reports S_OK. Missing prerequisites, an empty layout and other
// success codes give false without a log entry.
bool TQMX_D3D_Image::drawTextInHead(TQMX_ImageObjectDrawKit& Kit, const TD3DXMATRIX& WorldViewProj, float Alpha,
                                    const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_D3D_Renderer* R = Kit.Renderer();
    TQMX_SurfaceFont* font = FQMXFont.get();
    if (!R || !font || !Kit.List() || !FObjectLoaded.load()) return false;
    RequestSurfaceFontTextAsNETClient();
    std::vector<TQMX_Text3D_Placement> placements;
    // The autoscroller runs with every frame's layout.
    const TQMX_Text3D_Autoscroller autoscroller = QMX_Text3D_AutoscrollerOf(
        Status.S.FadeParametersStatus, FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1);
    if (font->Render3DText_Layout(placements, &autoscroller) < 0 || placements.empty()) return false;
    // The row-vector matrix as Qt's column-vector one.
    QMatrix4x4 toClip;
    // Swapping the indices transposes the matrix: the translation in m[3][0] lands in toClip(0,
    // 3).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) toClip(c, r) = WorldViewProj.m[r][c];
    if (!FText3DDrawer) FText3DDrawer = std::make_unique<TQMX_Text3D_Drawer>();
    const TQMX_Renderer_TextTarget target{Kit.List(), Kit.TargetView(), Kit.TargetFormat(), Kit.Viewport(), 0};
    float color[4];
    QMX_ImageObjectDrawColor(Status, Alpha, color);
    // The letters take their own pipeline: the next image binds its own again.
    Kit.Unbind();
    const zelgpu::TGpuRenderTargetBlendDesc blend = QMX_ImageObjectBlendDesc(Status.S.SetParametersStatus);
    const HRESULT hr = FText3DDrawer->Draw(*R, target, *font, placements, toClip, color, &blend);
    if (hr < 0) {
        // exchange() returns the former value, so a failure repeated on every frame is logged once
        // until the font is prepared successfully again.
        if (!FText3DDrawFailureLogged.exchange(true))
            RendererLogOrHintText(
                FBasicObjectName + QStringLiteral(".Draw: the text was not drawn (") + DXResultToString(hr) + u')',
                true, false);
        return false;
    }
    return hr == S_OK;
}
