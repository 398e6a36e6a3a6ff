#include "scene/QMX_D3D_Image_Text.h"

#include "foundation/Global_Helpers.h"
#include "foundation/ZEL_Services.h"
#include "platform/ZELPath.h"
#include "renderer/core/QMX_D3D_Renderer_Log.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_XML_Parser.h"
#include "services/InstanceLinkServices.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

QString QMX_ReadSurfaceFontTextFile(const QString& FileName) {
    QFile file(ZELPath::OnDiskSpelling(FileName));
    if (!file.open(QIODevice::ReadOnly)) {
        RendererLogOrHintText(
            QStringLiteral("Text file [") + FileName + QStringLiteral("] could not be read: ") + file.errorString(),
            true, false);
        return QString();
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        text = decoder.decode(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) text = AnsiToString(bytes);
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.isEmpty()) return text;
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.last().isEmpty()) lines.removeLast();
    QString result;
    for (const QString& line : lines) result += line + QLatin1String("\r\n");
    return result;
}

QString QMX_SurfaceFontText(const TQMX_D3D_ImageValues& Values, bool AsNETClient) {
    QString text;
    const QString& source = Values.SurfaceFont_TextSourceFileNameURL;
    if (!source.isEmpty() && !AsNETClient) {
        if (Values.SurfaceFont_XMLParserEnabled)
            text = GetXMLTextByTagList(source, Values.SurfaceFont_XMLTagList);
        else if (!ZELPath::IsURL(source) && !IsNetworkPath(source) && GlobalFileExists(source))
            text = QMX_ReadSurfaceFontTextFile(source);
    }
    if (text.isEmpty()) text = Values.SurfaceFont_Text;
    return text;
}

void TQMX_D3D_Image::PrepareSurfaceFontText() {
    const bool asClient = CallOr(InstanceLinkServices().NETClientIsEnabled, false);
    SetSurfaceFont_TextData(QMX_SurfaceFontText(FAssigned_Values, asClient));
}
