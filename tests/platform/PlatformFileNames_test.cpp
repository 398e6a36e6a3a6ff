#include "platform/PlatformFileNames.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

TEST(PlatformFileNames, EveryByteStringSurvivesTheRoundTrip) {
    const QByteArray cases[] = {
        "",
        "/shows/plain.txt",
        "/shows/\xc3\xa4rger \xe2\x82\xac \xf0\x9f\x8e\xac.txt",  // valid UTF-8 of 2, 3 and 4 bytes
        "/shows/latin1 \xe4rger.txt",                             // a lone lead byte
        "\xff\xfe\x80",                                           // never valid
        "\xc0\xaf",                                               // overlong '/'
        "\xed\xa0\x80",                                           // an encoded surrogate
        "\xf4\x90\x80\x80",                                       // beyond U+10FFFF
        "cut \xe2\x82",                                           // a sequence cut short at the end
    };
    for (const QByteArray& bytes : cases) {
        const QString name = PlatformDecodeFileName(bytes);
        EXPECT_EQ(PlatformEncodeFileName(name), bytes) << bytes.toHex().constData();
        // Stored as UTF-8 (the hand-over queue) and read back, it is the same name.
        EXPECT_EQ(PlatformEncodeFileName(QString::fromUtf8(name.toUtf8())), bytes) << bytes.toHex().constData();
    }
}

TEST(PlatformFileNames, ValidUtf8DecodesAsText) {
    const QString text = QStringLiteral("/shows/\u00e4rger \u20ac.txt");
    EXPECT_EQ(PlatformDecodeFileName(text.toUtf8()), text);
    EXPECT_EQ(PlatformEncodeFileName(text), text.toUtf8());
}

TEST(PlatformFileNames, ANonUtf8NameStillOpensItsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/show \xe4\xff.txt";
    const int created = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(created, 0);
    ::close(created);

    const QString name = PlatformDecodeFileName(path);
    const int opened = ::open(PlatformEncodeFileName(name).constData(), O_RDONLY);
    EXPECT_GE(opened, 0);
    if (opened >= 0) ::close(opened);
}
