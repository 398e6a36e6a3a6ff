/*
 * Loads an XML file into a DOM and collects the text of the elements that a list of dotted tag
 * paths names. GetXMLTextByTagList parses the file and the list, lets TXMLTagListScanner walk down
 * from the document element, and ends each line with CR LF. A path is compared from its last name
 * upwards through the parents. Outside CDATA paths, text of elements with "Date" in their name
 * becomes local date-time text when RFC822DateToDateTime can read it. An error while loading or
 * scanning is logged and gives an empty result.
 */
#include "scene/QMX_XML_Parser.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "platform/ZELPath.h"

#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace {

const QString cXMLParserLogSource = QStringLiteral("ZEL XML-parser");

const char* const cRFC822DayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const cRFC822MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
struct TRFC822Zone {
    const char* Name;
    int Hours;  // added to reach UTC
};
// Names are matched exactly, capitals included. 22:36 EST plus 5 hours is 03:36 UTC on the next
// day.
const TRFC822Zone cRFC822Zones[] = {{"UT", 0},  {"GMT", 0}, {"EST", 5}, {"EDT", 4}, {"CST", 6},
                                    {"CDT", 5}, {"MST", 7}, {"MDT", 6}, {"PST", 8}, {"PDT", 7},
                                    {"Z", 0},   {"A", 1},   {"M", 12},  {"N", -1},  {"Y", -12}};

// Characters From (1-based) .. From + Count - 1 as a number of digits only.
bool rfc822Number(const QString& S, int From, int Count, int& Value) {
    if (From < 1 || From - 1 + Count > S.size()) return false;
    // Value is overwritten even when a later character fails, so a caller that goes on after false
    // must set it again.
    Value = 0;
    for (int i = 0; i < Count; ++i) {
        const QChar c = S[From - 1 + i];
        // isDigit also accepts digits of other scripts, for which the subtraction of '0' would
        // give wrong numbers.
        if (!c.isDigit() || c.unicode() > '9') return false;
        Value = Value * 10 + (c.unicode() - '0');
    }
    return true;
}

// Found is separate because 0 is a valid result, as for GMT.
int rfc822ZoneHours(const QString& Name, bool& Found) {
    for (const TRFC822Zone& z : cRFC822Zones)
        if (Name == QLatin1String(z.Name)) {
            Found = true;
            return z.Hours;
        }
    Found = false;
    return 0;
}

// True for an empty element or one whose single child is plain text. Child elements, a CDATA
// section or a comment beside the text rule it out.
bool isXMLTextElement(const QDomNode& Node) {
    if (!Node.isElement()) return false;
    const QDomNodeList children = Node.childNodes();
    if (children.isEmpty()) return true;
    return children.size() == 1 && children.at(0).nodeType() == QDomNode::TextNode;
}

QString xmlLocalDateTimeText(const QDateTime& DateTime) {
    const QLocale locale = QLocale::system();
    QString result = locale.toString(DateTime.date(), QLocale::ShortFormat);
    // A time of exactly midnight is left out and the date stands alone.
    if (DateTime.time() != QTime(0, 0)) {
        // The long time without the zone name (the value is already local).
        QString format = locale.timeFormat(QLocale::LongFormat);
        // Removing the zone letter turns "HH:mm:ss t" into "HH:mm:ss " and the trim below takes
        // the blank.
        format.remove(QLatin1Char('t'));
        result += QLatin1Char(' ') + DateTime.time().toString(format.trimmed());
    }
    return result;
}

QString nodeTextWithDate(const QDomNode& Node) {
    QString text = Node.toElement().text();
    // The test is case-sensitive: "pubDate" qualifies, "date" does not. Text that cannot be read
    // as a date stays as it is.
    if (!text.isEmpty() && Node.nodeName().contains(QLatin1String("Date"))) {
        QDateTime dateTime;
        if (RFC822DateToDateTime(text, dateTime)) text = xmlLocalDateTimeText(dateTime);
    }
    return text;
}

// Keeps a reference to the tag list, which must outlive the scanner.
class TXMLTagListScanner {
public:
    explicit TXMLTagListScanner(const TTagList& Tags) : FTags(Tags) {}
    QString Result;

    // Handles all paths for this node's children, in list order, before going deeper. The output
    // is thus grouped by parent: with "item.title" and "item.link", each item gives its title and
    // then its link. Level is the depth of the children, 0 for those of the document element.
    void ScanNode(const QDomNode& Node, int Level) {
        for (int i = 0; i < FTags.Count(); ++i)
            if (const TTagListElement* element = FTags.GetElement(i)) AddFirstMatchingChild(Node, *element, Level);
        for (QDomNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling())
            ScanNode(child, Level + 1);
    }

private:
    // Takes one child per parent and path; later siblings that match too are passed over.
    void AddFirstMatchingChild(const QDomNode& Node, const TTagListElement& Element, int Level) {
        for (QDomNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            QString text;
            if (!Element.CData) {
                if (!isXMLTextElement(child) || !Element.TagsMatchToNode(child, Level)) continue;
                text = nodeTextWithDate(child);
            } else {
                if (!child.hasChildNodes() || !child.firstChild().isCDATASection() ||
                    !Element.TagsMatchToNode(child, Level))
                    continue;
                text = child.toElement().text();
            }
            // The tags carry the whole path, so "item.title" gives <item.title>text</item.title>.
            Result += QLatin1Char('<') + Element.FTagStr + QLatin1Char('>') + text + QLatin1String("</") +
                      Element.FTagStr + QLatin1String(">\r\n");
            return;
        }
    }

    const TTagList& FTags;
};

// Every line, the last one included, ends with CR LF.
QString xmlNormalisedLines(const QString& Text) {
    if (Text.isEmpty()) return QString();
    // CR LF stands first in the pattern, otherwise it would count as two breaks and add an empty
    // line.
    QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // Text ending in a break leaves an empty last piece, which would come out as an extra line.
    if (lines.last().isEmpty()) lines.removeLast();
    QString result;
    for (const QString& line : lines) result += line + QLatin1String("\r\n");
    return result;
}

}  // namespace

bool TTagListElement::TagsMatchToNode(const QDomNode& InputXMLNode, int Level) const {
    const int n = int(size());
    // The document element cannot be part of a path. With rss as the document element,
    // "channel.item.title" has three names and needs level 2, where title stands. A path without
    // names matches nothing.
    if (n == 0 || Level < n - 1) return false;
    bool result = false;
    QDomNode node = InputXMLNode;
    // Ancestors above the first name are not looked at, so "title" alone matches at any depth.
    for (int i = n - 1; i >= 0 && !node.isNull(); --i) {
        if (at(i).compare(node.nodeName(), Qt::CaseInsensitive) != 0) return false;
        result = true;
        node = node.parentNode();
    }
    return result;
}

// FLines and FElements keep the same length, so one index serves both.
TTagList::TTagList(const QString& Text) {
    if (!Text.isEmpty()) {
        QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (lines.last().isEmpty()) lines.removeLast();
        for (const QString& line : lines) FLines.push_back(line);
    }
    if (!FLines.empty() && FLines.front().contains(QLatin1String("[Default]"))) FLines.erase(FLines.begin());
    for (QString& line : FLines) {
        if (line.isEmpty()) {
            // The null entry holds the place of the empty line.
            FElements.push_back(nullptr);
            continue;
        }
        auto element = std::make_unique<TTagListElement>();
        const int at = line.indexOf(QLatin1Char('@'));
        // "item.title@CDATA;1" gives the path "item.title" with CData set. An "@" in last place
        // starts no options and the line stays whole. The line in FLines is shortened as well, so
        // Line gives the path alone.
        if (at >= 0 && at < line.size() - 1) {
            element->CData = line.mid(at + 1).startsWith(QLatin1String("CDATA"));
            line = line.left(at);
        }
        element->FTagStr = line;
        for (const QString& name : line.split(QLatin1Char('.'), Qt::SkipEmptyParts)) element->append(name);
        FElements.push_back(std::move(element));
    }
}

const TTagListElement* TTagList::GetElement(int Index) const {
    if (Index < 0 || Index >= int(FElements.size())) return nullptr;
    return FElements[size_t(Index)].get();
}

QString GetXMLTextByTagList(const QString& FileName, const QString& TagListText) {
    QString result;
    if (FileName.isEmpty() || ZELPath::IsURL(FileName) || !GlobalFileExists(FileName)) return result;
    try {
        QFile file(ZELPath::OnDiskSpelling(FileName));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot open the file: " + file.errorString()).toStdString());
        // The stream reader reads no DTD and no external entity; it expands
        // internal entities only up to its limit.
        QXmlStreamReader reader(&file);
        QDomDocument document;
        QString message;
        int line = 0, column = 0;
        if (!document.setContent(&reader, false, &message, &line, &column))
            throw std::runtime_error(
                QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column).toStdString());
        const TTagList tags(TagListText);
        // Count includes empty lines but not a leading "[Default]" line, so a list of just that
        // line also gives the whole document.
        if (tags.Count() == 0) {
            result = document.toString();
        } else {
            TXMLTagListScanner scanner(tags);
            scanner.ScanNode(document.documentElement(), 0);
            result = scanner.Result;
        }
    } catch (...) {
        // Discards what was collected before the error, so a caller gets no partial text.
        result.clear();
        GlobalApplicationHintText(QStringLiteral("GetXMLTextByTagList(") + FileName + QStringLiteral(") error: ") +
                                      ExceptionText(std::current_exception()),
                                  true, cXMLParserLogSource);
    }
    return xmlNormalisedLines(result);
}

// Reads fixed columns, counted from 1 after the day name, comma and blank. In "15 Dec 2026
// 22:36:09 +0100" the day is at 1, the month at 4, the year at 8, the hours at 13 and the zone at
// 22. DateTime is written only on success.
bool RFC822DateToDateTime(const QString& Text, QDateTime& DateTime) {
    if (!Text.contains(QLatin1Char(','))) return false;
    bool dayName = false;
    for (const char* day : cRFC822DayNames) dayName = dayName || Text.left(3) == QLatin1String(day);
    if (!dayName) return false;
    const QString s = Text.mid(5);

    int day = 0, year = 0, yearLength = 4, month = 0;
    if (!rfc822Number(s, 1, 2, day)) return false;
    const QString monthName = s.mid(3, 3);
    for (int m = 0; m < 12; ++m)
        if (monthName == QLatin1String(cRFC822MonthNames[m])) month = m + 1;
    if (month == 0) return false;
    // Four digits are tried first, because the first two of 2026 would also pass as a two-digit
    // year.
    if (!rfc822Number(s, 8, 4, year)) {
        yearLength = 2;
        if (!rfc822Number(s, 8, 2, year)) return false;
        // Two-digit years as RFC 2822 reads them.
        year += year < 50 ? 2000 : 1900;
    }

    int hours = 0, minutes = 0, seconds = 0;
    // The year starts at 8 and a blank follows it: 13 after four digits, 11 after two.
    const int hoursAt = 9 + yearLength;
    if (!rfc822Number(s, hoursAt, 2, hours) || !rfc822Number(s, hoursAt + 3, 2, minutes)) return false;
    // A time without seconds ("22:36 GMT") has its zone right after the minutes.
    int zoneAt = hoursAt + 6;
    // mid counts from 0, so this is the column right after the minutes.
    if (s.mid(hoursAt + 4, 1) == QLatin1String(":")) {
        if (!rfc822Number(s, hoursAt + 6, 2, seconds)) seconds = 0;
        zoneAt = hoursAt + 9;
    }

    int zoneHours = 0;
    int pos = zoneAt;  // 1-based
    const QString zone = s.mid(zoneAt - 1, 3);
    // No zone at all leaves both offsets at 0, and the time is taken as UTC.
    if (!zone.isEmpty() && !zone.startsWith(QLatin1Char('+')) && !zone.startsWith(QLatin1Char('-'))) {
        bool found = false;
        int matched = 0;
        // Longest name first, otherwise the "M" of "MST" would be taken as a zone of its own.
        for (int length = zone.size(); length >= 1 && !found; --length) {
            zoneHours = rfc822ZoneHours(zone.left(length), found);
            matched = length;
        }
        if (!found) return false;
        pos += matched;
    }

    int offsetMinutes = 0;
    // An offset may also follow a name, as in "GMT+0200". Fewer than three remaining characters
    // are ignored; with more, four digits must follow the one at pos or the date is refused.
    if (pos <= s.size() && s.size() - pos >= 2) {
        const bool plus = s[pos - 1] == QLatin1Char('+');
        int offsetHours = 0, offsetMins = 0;
        if (!rfc822Number(s, pos + 1, 2, offsetHours) || !rfc822Number(s, pos + 3, 2, offsetMins)) return false;
        // An offset ahead of UTC is subtracted: 22:36:09 +0100 is 21:36:09 UTC.
        offsetMinutes = (offsetHours * 60 + offsetMins) * (plus ? -1 : 1);
    }

    const QDate date(year, month, day);
    const QTime time(hours, minutes, seconds);
    // Refuses what passed as digits but does not exist, such as 31 Feb or hour 24.
    if (!date.isValid() || !time.isValid()) return false;
    // The shift is applied to the full date-time, so crossing midnight also moves the date.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(qint64(zoneHours) * 3600 + qint64(offsetMinutes) * 60);
    // The C library's zone rules for that moment.
    DateTime = utc.toLocalTime();
    return true;
}
