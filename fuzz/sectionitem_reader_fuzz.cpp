// Fuzz target: the section/item reader on arbitrary files, then a round trip
// of the input as a value: what WriteText stores reads back unchanged and
// never disturbs the item behind it.

#include "FuzzInputFile.h"
#include "project/Datei_SectionItem.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace {

// Bracketed names and item names that occur in the data, read as UTF-16 and
// as 8-bit text, so the reads reach real sections and items.
void CollectNames(const QString& Text, QSet<QString>& Sections, QSet<QString>& Items) {
    for (const QString& line : Text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('[')) && Sections.size() < 16)
            Sections.insert(line.mid(1, line.size() - 2));
        else if (Items.size() < 16)
            Items.insert(line.section(QLatin1Char('='), 0, 0));
    }
}

void ReadEverything(TSectionItemDatei& D, const QString& Section, const QSet<QString>& Items) {
    for (const QString& item : Items) {
        D.ReadBoolean(Section, item, false);
        D.ReadInteger(Section, item, 0);
        D.ReadFloat(Section, item, 0);
        D.ReadText(Section, item, QString());
        D.ReadTFileTime(Section, item, 0);
        try {
            D.ReadTRect(Section, item, QRect());
        } catch (const EConvertError&) {
        }
        uint8_t buf[8];
        D.ReadBuffer(Section, item, buf, sizeof buf);
        QByteArray bytes;
        if (D.ReadByteArray(Section, item, bytes) && bytes.size() > 4000000) std::abort();
        std::vector<int32_t> ints;
        D.ReadIntegerArray(Section, item, ints);
    }
    TSectionItemFont font;
    D.ReadFont(Section, font);
}

void CheckRoundTrip(const QString& Value, const QString& Path) {
    {
        TSectionItemDatei w;
        w.SetDateiName(Path);
        if (!w.PrepareWriting()) return;
        w.WriteText(QStringLiteral("S"), QStringLiteral("t"), Value);
        w.WriteString(QStringLiteral("S"), QStringLiteral("s"), Value);
        w.WriteString(QStringLiteral("S"), QStringLiteral("end"), QStringLiteral("ok"));
        w.ResetMode();
    }
    TSectionItemDatei r;
    r.SetDateiName(Path);
    if (!r.PrepareReading()) std::abort();
    if (r.ReadText(QStringLiteral("S"), QStringLiteral("t"), QString()) != Value) std::abort();
    if (r.ReadString(QStringLiteral("S"), QStringLiteral("end"), QString()) != QLatin1String("ok")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString path = StoreFuzzInput(Data, Size, QStringLiteral("input.prj"));
    QSet<QString> sections{QStringLiteral("ZEL-FileSettings"), QStringLiteral("A")};
    QSet<QString> items{QStringLiteral("x")};
    const QString wide = QString::fromUtf16(reinterpret_cast<const char16_t*>(Data), qsizetype(Size / 2));
    CollectNames(wide, sections, items);
    CollectNames(QString::fromLatin1(reinterpret_cast<const char*>(Data), qsizetype(Size)), sections, items);

    TSectionItemDatei d;
    d.SetDateiName(path);
    if (d.PrepareReading()) {
        d.IsReadOnly();
        QStringList order = sections.values();
        for (const QString& section : order) ReadEverything(d, section, items);
        // Sections left behind and cached ones, in the other order.
        std::reverse(order.begin(), order.end());
        for (const QString& section : order) ReadEverything(d, section, items);
    }
    d.ResetMode();

    // A zero code unit ends a line when it is read back, so values keep none.
    QString value = wide;
    value.remove(QChar(0));
    CheckRoundTrip(value, StoreFuzzInput(nullptr, 0, QStringLiteral("roundtrip.prj")));
    return 0;
}
