// The started program brings the media sources up (the streaming-media
// manager with its filter scan, the multi-head preset manager), frees them at
// its ordered stop, and a later start takes the filter scan from its cache.
#include "app/ProgramProcessFixture.h"

namespace {

using MediaSourcesProgramTest = apptest::ProgramProcessTest;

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
