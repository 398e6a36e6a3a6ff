// Texts from XML files through a tag list: path tails, CDATA paths, the
// "[Default]" line, RFC 822 dates of "Date" elements, unreadable files.
#include "support/TestLog.h"

#include "scene/QMX_XML_Parser.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The XML declaration must be the very first text of a document, so it follows the opening bracket
// directly. The data holds the pairs the tests need: a title in the channel and in both items, a
// description with and one without a CDATA section, and a pubDate that is a date and one that is
// not.
const char* const cXMLFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0">
  <channel>
    <title>Feed</title>
    <item>
      <title>First</title>
      <pubDate>Tue, 15 Dec 2026 22:36:09 GMT</pubDate>
      <description><![CDATA[<b>bold</b> one]]></description>
    </item>
    <item>
      <title>Second</title>
      <pubDate>no date</pubDate>
      <description>plain two</description>
    </item>
  </channel>
</rss>
)";

class XMLTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed zone so the local date-time texts are known.
        const char* tz = std::getenv("TZ");
        // The old value is copied at once, because the pointer from getenv may no longer be valid
        // after the variable is set. FHadTZ is kept apart from it, since an unset variable and an
        // empty one both give an empty array.
        FOldTZ = tz ? QByteArray(tz) : QByteArray();
        FHadTZ = tz != nullptr;
        qputenv("TZ", "UTC");
        // The C library takes up a changed TZ variable for certain only when tzset is called, so
        // each change in these tests is followed by one.
        tzset();
    }
    void TearDown() override {
        if (FHadTZ)
            qputenv("TZ", FOldTZ);
        else
            qunsetenv("TZ");
        tzset();
    }
    QString Write(const QString& Name, const QByteArray& Content) {
        const QString path = FDir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return path;
    }
    QTemporaryDir FDir;
    QByteArray FOldTZ;
    bool FHadTZ = false;
};

// Builds the expected text from the system locale, because the date and time patterns differ
// between machines. The "t" that stands for the zone is removed and the space it leaves is
// trimmed: a pattern "HH:mm:ss t" becomes "HH:mm:ss" and gives 22:36:09.
QString localDateText(const QDateTime& T) {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(T.date(), QLocale::ShortFormat) + u' ' + T.time().toString(format.trimmed());
}

TEST_F(XMLTextTest, TagPathsPickTheirElementsInDocumentOrder) {
    const QString feed = Write(QStringLiteral("feed.xml"), cXMLFeed);
    // The fixture has set the zone to UTC, so the conversion to local time leaves 22:36:09 as it
    // is.
    const QString date = localDateText(QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC).toLocalTime());
    // The result repeats a path as it is written in the list, with its case and double dots but
    // without the options. In the case with two paths the first item gives just its title, because
    // its description begins with CDATA and the path does not ask for that; the second item gives
    // title and description.
    struct Case {
        const char* TagList;
        QString Expected;
    } cases[] = {
        // A path tail matches at any depth that holds it.
        {"item.title", "<item.title>First</item.title>\r\n<item.title>Second</item.title>\r\n"},
        {"channel.item.title",
         "<channel.item.title>First</channel.item.title>\r\n"
         "<channel.item.title>Second</channel.item.title>\r\n"},
        // The document element is not part of a path; names compare without case.
        {"rss.channel.title", ""},
        {"CHANNEL.Title", "<CHANNEL.Title>Feed</CHANNEL.Title>\r\n"},
        // Empty names are skipped; options after "@" are cut off.
        {"channel..title@1.5", "<channel..title>Feed</channel..title>\r\n"},
        // A "[Default]" first line is dropped; paths per node in list order.
        {"[Default]@2\nitem.title\nitem.description",
         "<item.title>First</item.title>\r\n<item.title>Second</item.title>\r\n"
         "<item.description>plain two</item.description>\r\n"},
        // CDATA paths take only elements that begin with a CDATA section.
        {"item.description@CDATA", "<item.description><b>bold</b> one</item.description>\r\n"},
        // "Date" elements: RFC 822 texts become local date-time; others stay.
        {"item.pubDate", "<item.pubDate>" + date + "</item.pubDate>\r\n<item.pubDate>no date</item.pubDate>\r\n"},
        // Matches nothing.
        {"nothing.here", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetXMLTextByTagList(feed, QString::fromUtf8(c.TagList)), c.Expected) << c.TagList;
}

TEST_F(XMLTextTest, EmptyOrDefaultOnlyTagListGivesTheWholeDocument) {
    const QString feed = Write(QStringLiteral("feed.xml"), cXMLFeed);
    // A list that holds nothing but the default line is empty once that line is dropped, so both
    // lists must give the same kind of result.
    for (const char* tags : {"", "[Default]@1.0"}) {
        const QString text = GetXMLTextByTagList(feed, QString::fromUtf8(tags));
        EXPECT_TRUE(text.contains(QLatin1String("<rss version=\"2.0\">"))) << tags;
        EXPECT_TRUE(text.contains(QLatin1String("<title>Second</title>"))) << tags;
        EXPECT_TRUE(text.endsWith(QLatin1String("</rss>\r\n"))) << tags;
        // The feed is written with bare line feeds, so this pattern, a line feed after anything
        // but a carriage return, would find one that was not converted.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n")))) << tags;
    }
}

TEST_F(XMLTextTest, UnreadableSourcesGiveAnEmptyTextAndALogLine) {
    zeltest::LogCapture log;
    EXPECT_EQ(GetXMLTextByTagList(FDir.filePath(QStringLiteral("missing.xml")), QStringLiteral("item.title")),
              QString());
    EXPECT_EQ(GetXMLTextByTagList(QStringLiteral("https://example.invalid/feed.xml"), QString()), QString());
    // The item is closed by the wrong tag, so the document is not well-formed and gives no partial
    // text.
    const QString broken = Write(QStringLiteral("broken.xml"), "<rss><channel><item></channel>");
    EXPECT_EQ(GetXMLTextByTagList(broken, QStringLiteral("item.title")), QString());
    // The message must begin with the function and the path of this file, so the failures of the
    // two earlier sources cannot satisfy the check. If several lines match, the last one decides.
    bool logged = false;
    for (const zeltest::LoggedLine& line : log.Lines())
        if (line.Text.startsWith(QStringLiteral("GetXMLTextByTagList(") + broken))
            logged = line.AddToLog && line.Source == QStringLiteral("ZEL XML-parser");
    EXPECT_TRUE(logged);
    // An external entity is never fetched: the document is refused.
    const QString secret = Write(QStringLiteral("secret.txt"), "SECRET");
    const QString external =
        Write(QStringLiteral("external.xml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                                  secret.toUtf8() + "\">]>\n<r><t>&x;</t></r>\n");
    EXPECT_FALSE(GetXMLTextByTagList(external, QStringLiteral("t")).contains(QLatin1String("SECRET")));
    // The second call covers the way that returns the whole document, which does not go through
    // the tag paths.
    EXPECT_FALSE(GetXMLTextByTagList(external, QString()).contains(QLatin1String("SECRET")));
}

TEST_F(XMLTextTest, RFC822Dates) {
    // An offset is subtracted to get UTC: 22:36:09 +0100 is 21:36:09, and -0130 gives 00:06:09 on
    // the next day. EST counts as five hours behind, CET is refused, and a missing zone is read as
    // UTC. Two-digit years split between 49, which is 2049, and 50, which is 1950. The weekday
    // must be there but is not compared with the date: 1 January 2049 is a Friday and is accepted
    // as "Sat".
    struct Case {
        const char* Text;
        bool Accepted;
        QDateTime Utc;
    } cases[] = {
        {"Tue, 15 Dec 2026 22:36:09 +0100", true, QDateTime(QDate(2026, 12, 15), QTime(21, 36, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09 GMT", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09 EST", true, QDateTime(QDate(2026, 12, 16), QTime(3, 36, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09 -0130", true, QDateTime(QDate(2026, 12, 16), QTime(0, 6, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09 UT", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09 Z", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36:09", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        // Two-digit years as RFC 2822 reads them.
        {"Tue, 15 Dec 26 22:36:09 GMT", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        {"Wed, 15 Dec 99 22:36:09 GMT", true, QDateTime(QDate(1999, 12, 15), QTime(22, 36, 9), Qt::UTC)},
        {"Sat, 01 Jan 49 00:00:00 GMT", true, QDateTime(QDate(2049, 1, 1), QTime(0, 0), Qt::UTC)},
        {"Sat, 01 Jan 50 00:00:00 GMT", true, QDateTime(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC)},
        // A time without seconds.
        {"Tue, 15 Dec 2026 22:36 GMT", true, QDateTime(QDate(2026, 12, 15), QTime(22, 36), Qt::UTC)},
        {"Tue, 15 Dec 2026 22:36 +0100", true, QDateTime(QDate(2026, 12, 15), QTime(21, 36), Qt::UTC)},
        // Not dates of this form.
        {"15 Dec 2026 22:36:09 GMT", false, {}},
        {"Tue, 5 Dec 2026 22:36:09 GMT", false, {}},
        {"Tue, 15 Dec 2026 22:36:09 CET", false, {}},
        {"Tue, 15 Foo 2026 22:36:09 GMT", false, {}},
        {"Tue, 31 Feb 2026 22:36:09 GMT", false, {}},
        {"Tue, 15 Dec 2026 25:36:09 GMT", false, {}},
        {"Tue, 15 Dec 2026 22:36:09 +01", false, {}},
        {"Tue,", false, {}},
    };
    for (const Case& c : cases) {
        QDateTime result;
        ASSERT_EQ(RFC822DateToDateTime(QString::fromUtf8(c.Text), result), c.Accepted) << c.Text;
        // A refused text has no expected date, so the result is looked at after a success only.
        if (c.Accepted) {
            // With the zone set to UTC, a local and a UTC value show the same clock time, so the
            // kind of the result is checked separately from the instant.
            EXPECT_EQ(result.timeSpec(), Qt::LocalTime) << c.Text;
            EXPECT_EQ(result.toUTC(), c.Utc) << c.Text;
        }
    }
}

TEST_F(XMLTextTest, LocalTimeFollowsTheZoneRules) {
    // The rule is one hour ahead of UTC, and two from the last Sunday in March to the last Sunday
    // in October. TearDown puts the old zone back, so this change stays within the test.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    QDateTime winter, summer;
    ASSERT_TRUE(RFC822DateToDateTime(QStringLiteral("Tue, 15 Dec 2026 22:36:09 GMT"), winter));
    ASSERT_TRUE(RFC822DateToDateTime(QStringLiteral("Wed, 15 Jul 2026 22:36:09 GMT"), summer));
    EXPECT_EQ(winter.time(), QTime(23, 36, 9));
    // Two hours are added in July, so 22:36:09 passes midnight and the date moves on to the 16th;
    // in December one hour is added and the day stays the same.
    EXPECT_EQ(summer.time(), QTime(0, 36, 9));
    EXPECT_EQ(summer.date(), QDate(2026, 7, 16));
}

TEST(TagList, LinesAndElements) {
    const TTagList list(QStringLiteral("[Default]@1\nchannel.item.title@CDATA\n\nitem..link@\nx@y@CDATA"));
    // The default line is dropped, but the empty line keeps its place, so four lines remain and
    // the indexes below follow them.
    ASSERT_EQ(list.Count(), 4);
    ASSERT_NE(list.GetElement(0), nullptr);
    EXPECT_EQ(list.GetElement(0)->FTagStr, QStringLiteral("channel.item.title"));
    EXPECT_TRUE(list.GetElement(0)->CData);
    // The element is itself the list of names, while FTagStr keeps the path as written.
    EXPECT_EQ(*list.GetElement(0), QStringList({"channel", "item", "title"}));
    // An empty line has no element, so a caller must test for null even when the index is within
    // Count.
    EXPECT_EQ(list.GetElement(1), nullptr);
    // A trailing "@" is no separator.
    EXPECT_EQ(list.GetElement(2)->FTagStr, QStringLiteral("item..link@"));
    // The empty name between the two dots is left out, and the "@" at the end stays part of the
    // last name.
    EXPECT_EQ(*list.GetElement(2), QStringList({"item", "link@"}));
    EXPECT_EQ(list.GetElement(3)->FTagStr, QStringLiteral("x"));
    // The path ends at the first "@", which leaves "y@CDATA" as the option, and that is not the
    // CDATA option.
    EXPECT_FALSE(list.GetElement(3)->CData);
    // An index equal to Count or below zero gives null, so callers may ask outside the range.
    EXPECT_EQ(list.GetElement(4), nullptr);
    EXPECT_EQ(list.GetElement(-1), nullptr);
}

}  // namespace
