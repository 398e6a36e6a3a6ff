// The program makes the file-information and thumbnail cache at start-up,
// loading the stored list, and writes the list with its version and entry
// items when a second instance's ".SHUTDOWN_PROGRAM" ends it.
#include "app/ProgramProcessFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

using apptest::kProgramTimeoutMs;

class ThumbnailCacheProgramTest : public apptest::ProgramProcessTest {
protected:
    // An empty result stands for a file that cannot be opened as well as for one without content,
    // so the caller's single isEmpty check covers both.
    static QString ReadUtf16(const QString& Path) {
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly)) return QString();
        // The decoder call gives a lazy result that still refers to the decoder; returning it as a
        // QString converts it while the decoder is alive. Keep that conversion inside this
        // function.
        QStringDecoder fromUtf16(QStringDecoder::Utf16LE);
        return fromUtf16(file.readAll());
    }
};

TEST_F(ThumbnailCacheProgramTest, ListIsLoadedAtStartAndWrittenAtAHandedOverClose) {
    // The picture is a real file of 64 by 48 pixels, the size that the Descr, Width and Height
    // items of the seeded entry repeat.
    const QString picture = FHome.filePath(QStringLiteral("picture.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const QString folder = FHome.filePath(QStringLiteral("root/Cache/CachedFilesWithThumbs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString list = folder + QStringLiteral("/CachedFilesWithThumbs.ini");
    {
        // One [F0] section goes with NumberOfEntrys=1 and with the "(1 items)" expected in the
        // log, so another entry means changing all three. ThumbRect spans the picture's size: 96 -
        // 32 = 64 and 88 - 40 = 48.
        const QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                                   QStringLiteral("Is-WideStringFile=1"),
                                   QStringLiteral("[Global]"),
                                   QStringLiteral("Version=137"),
                                   QStringLiteral("NumberOfEntrys=1"),
                                   QStringLiteral("[F0]"),
                                   QStringLiteral("File=") + picture,
                                   QStringLiteral("NumAccess=4"),
                                   QStringLiteral("Descr=64x48"),
                                   QStringLiteral("CachedFilename=ZEL_CT_picture.jpg"),
                                   QStringLiteral("KnownFileType=1"),
                                   QStringLiteral("Width=64"),
                                   QStringLiteral("Height=48"),
                                   QStringLiteral("BitDepth=24"),
                                   QStringLiteral("Type=1"),
                                   QStringLiteral("ThumbRect=32;40;96;88;")};
        // Without a flag the encoder writes no byte order mark, so the file begins directly with
        // the first section's bracket. The block closes the file, and so flushes it, before the
        // program starts.
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toUtf16(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    // This looks only at the output gathered so far, so the loading line has to come before
    // "Creating forms...OK".
    EXPECT_TRUE(log.contains(QStringLiteral("ZEL CachedFilesWithThumbs: loading cache-list complete (1 items)")))
        << log.toStdString();
    // Nothing changed while running: only the close writes the list again.
    ASSERT_TRUE(QFile::remove(list));

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    EXPECT_EQ(second->exitCode(), 0);
    // The second instance's exit does not show that the first has acted on the command; the first
    // one's own log line does.
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM")))
        << log.toStdString();
    // Waiting on a process that has already ended would report failure, hence the look at its
    // state first.
    if (first->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(first->waitForFinished(kProgramTimeoutMs)) << log.toStdString();
    }
    log += QString::fromUtf8(first->readAllStandardError());
    EXPECT_EQ(first->exitCode(), 0) << log.toStdString();

    // The seeded list was deleted while the program ran, so any text read here was written after
    // that.
    const QString written = ReadUtf16(list);
    ASSERT_FALSE(written.isEmpty()) << "the list was not written at the close";
    // The line end in the search keeps a longer value from passing: "NumAccess=40" does not match
    // "NumAccess=4". That count must also come back as it was loaded.
    for (const QString& line :
         {QStringLiteral("Version=137"), QStringLiteral("NumberOfEntrys=1"), QStringLiteral("File=") + picture,
          QStringLiteral("NumAccess=4"), QStringLiteral("CachedFilename=ZEL_CT_picture.jpg"),
          QStringLiteral("KnownFileType=1"), QStringLiteral("Width=64"), QStringLiteral("Height=48"),
          QStringLiteral("BitDepth=24"), QStringLiteral("Type=1"), QStringLiteral("ThumbRect=32;40;96;88;")})
        EXPECT_TRUE(written.contains(line + QStringLiteral("\r\n"))) << line.toStdString() << "\n"
                                                                     << written.toStdString();
}

}  // namespace
