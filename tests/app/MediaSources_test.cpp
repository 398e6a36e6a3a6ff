// The started program brings the media sources up (the streaming-media
// manager with its filter scan, the multi-head preset manager), frees them at
// its ordered stop, and a later start takes the filter scan from its cache.
#include "app/ProgramProcessFixture.h"

#include <QFile>
#include <QSet>

namespace {

using MediaSourcesProgramTest = apptest::ProgramProcessTest;

// The media library's plug-in files a process has mapped.
int MappedPlugins(qint64 Pid) {
    QFile Maps(QStringLiteral("/proc/%1/maps").arg(Pid));
    if (!Maps.open(QIODevice::ReadOnly)) return -1;
    QSet<QString> Files;
    for (const QByteArray& Line : Maps.readAll().split('\n')) {
        const qsizetype Path = Line.indexOf('/');
        if (Path >= 0 && Line.contains("/gstreamer-1.0/")) Files.insert(QString::fromUtf8(Line.mid(Path)));
    }
    return int(Files.size());
}

TEST_F(MediaSourcesProgramTest, ManagersComeUpAndGoInOrder) {
    auto first = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Creating forms...OK"))) << log.toStdString();
    const qsizetype media =
        log.indexOf(QStringLiteral("[streamingMEDIA base]: Initializing streamingMEDIA manager OK"));
    const qsizetype transport = log.indexOf(QStringLiteral("Initializing GlobalMediaManager OK"));
    const qsizetype presets = log.indexOf(QStringLiteral("[Renderer]: Multi-head preset manager OK"));
    ASSERT_GE(media, 0) << log.toStdString();
    EXPECT_LT(media, transport);
    EXPECT_LT(transport, presets);
    EXPECT_TRUE(log.contains(QStringLiteral("Presets/Multihead/Current.ZEL_MultiHeadPreset")));
    // The first start scans the filters on the scan's own thread.
    ASSERT_TRUE(WaitForLine(*first, log, QStringLiteral("Scanning filters OK"))) << log.toStdString();
    // Its probe processes made the filters: the program maps only the few
    // plug-ins its own start needs, not every installed one.
    EXPECT_LT(MappedPlugins(first->processId()), 40);
    Terminate(*first);
    log += QString::fromUtf8(first->readAllStandardError());
    const qsizetype presetsFreed = log.indexOf(QStringLiteral("Multi-head preset manager freed"));
    const qsizetype mediaFreed = log.indexOf(QStringLiteral("streamingMEDIA manager freed"));
    ASSERT_GE(presetsFreed, 0) << log.toStdString();
    // The renderer that owns the preset manager goes before the transport.
    EXPECT_LT(presetsFreed, log.indexOf(QStringLiteral("releasing streamingMEDIA objects")));
    EXPECT_LT(presetsFreed, mediaFreed);

    // The next start of the same data root loads the scan's result.
    auto second = Start({});
    QString secondLog;
    ASSERT_TRUE(WaitForLine(*second, secondLog, QStringLiteral("Loading filters OK"))) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains(QStringLiteral("Scanning filters OK")));
    Terminate(*second);
}

}  // namespace
