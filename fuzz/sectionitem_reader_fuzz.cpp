// Fuzz target: the section/item reader on arbitrary files, buffered and
// unbuffered (both must read the same), then a round trip of the input as a
// value: what WriteText stores reads back unchanged and never disturbs the
// item behind it.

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

// Reads every item of Section in every form and notes what came back.
void ReadEverything(TSectionItemDatei& D, const QString& Section, const QSet<QString>& Items, QStringList& Trace) {
    for (const QString& item : Items) {
        Trace << QString::number(D.ReadBoolean(Section, item, false))
              << QString::number(D.ReadInteger(Section, item, 0)) << QString::number(D.ReadFloat(Section, item, 0))
              << D.ReadText(Section, item, QString()) << QString::number(D.ReadTFileTime(Section, item, 0));
        try {
            const QRect r = D.ReadTRect(Section, item, QRect());
            Trace << QString::number(r.left()) << QString::number(r.bottom());
        } catch (const EConvertError&) {
            Trace << QStringLiteral("no rectangle");
        }
        uint8_t buf[8] = {};
        D.ReadBuffer(Section, item, buf, sizeof buf);
        Trace << QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
        QByteArray bytes;
        if (D.ReadByteArray(Section, item, bytes) && bytes.size() > 4000000) std::abort();
        Trace << QString::fromLatin1(bytes.toHex());
        std::vector<int32_t> ints;
        D.ReadIntegerArray(Section, item, ints);
        Trace << QString::number(qsizetype(ints.size()));
    }
    TSectionItemFont font;
    D.ReadFont(Section, font);
    Trace << font.Name;
}

// Every section read in the order found, then again backwards (sections left
// behind and cached ones).
QStringList ReadFile(const QString& Path, bool Buffered, QStringList Order, const QSet<QString>& Items) {
    QStringList trace;
    TSectionItemDatei d;
    d.SetBuffered(Buffered);
    d.SetDateiName(Path);
    if (d.PrepareReading()) {
        d.IsReadOnly();
        for (const QString& section : Order) ReadEverything(d, section, Items, trace);
        std::reverse(Order.begin(), Order.end());
        for (const QString& section : Order) ReadEverything(d, section, Items, trace);
    }
    d.ResetMode();
    return trace;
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

    // A buffered and an unbuffered reader find the same.
    const QStringList order = sections.values();
    if (ReadFile(path, true, order, items) != ReadFile(path, false, order, items)) std::abort();

    // A zero code unit ends a line when it is read back, so values keep none.
    QString value = wide;
    value.remove(QChar(0));
    CheckRoundTrip(value, StoreFuzzInput(nullptr, 0, QStringLiteral("roundtrip.prj")));
    return 0;
}
