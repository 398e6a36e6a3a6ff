// Live clock streams: free-running positions, slave references and the
// slave status received over the instance link.

#include "timeline/LiveClock_Streams.h"
#include "TransportTestDoubles.h"

using namespace transporttest;

namespace {

// Drives the live clock streams that the transport fixture creates, moving time by hand through
// the fixture's clock so that positions can be checked exactly. Slaves are obtained from a stream
// by ID, and each reference is given back through a release call. Status messages go in as text to
// the stream manager, which finds the slave by stream index and ID, updates it and cuts the
// message from the text.
class LiveClockStreams : public TransportFixture {
protected:
    // The streams the transport created.
    TLiveClockStreamManager& Streams() { return *GlobalLiveClockStreamManager; }
};

TEST_F(LiveClockStreams, PositionRunsOnAndChangesRateWithoutAJump) {
    EXPECT_EQ(Streams().LiveClockStreamCount(), 2);
    // Valid indexes are 0 and 1; one past the end and a negative index both give null.
    EXPECT_EQ(Streams().LiveClockStream(2), nullptr);
    EXPECT_EQ(Streams().LiveClockStream(-1), nullptr);
    EXPECT_EQ(Manager->LiveClockStreamManager(), static_cast<ILiveClockStreamManager*>(&Streams()));
    TLiveClockStream* master = Streams().LiveClockStream(0);
    ASSERT_NE(master, nullptr);

    master->SetPosition(5000000);
    Clock->Advance(100);
    EXPECT_EQ(master->Position(), 5000000 + 100 * 10000);
    master->SetSpeedRate(2.0);
    // The clock has not moved since the last reading, so a new rate must leave the position alone.
    // Applying 2.0 to the whole elapsed time would give 5000000 + 200 * 10000 here.
    EXPECT_EQ(master->Position(), 5000000 + 100 * 10000);
    Clock->Advance(100);
    // 100 steps at rate 1 plus 100 steps at rate 2 make 300.
    EXPECT_EQ(master->Position(), 5000000 + 300 * 10000);
}

TEST_F(LiveClockStreams, SlavesAreCountedReferences) {
    TLiveClockStream* stream = Streams().LiveClockStream(1);
    TLiveClockStream_Slave* a = nullptr;
    TLiveClockStream_Slave* b = nullptr;
    TLiveClockStream_Slave* missing = nullptr;
    EXPECT_FALSE(stream->SlaveClockStream_Get(QStringLiteral("obj"), missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(stream->SlaveClockStream_Add(QStringLiteral("obj"), a));
    // Get also takes a reference, so the slave now needs two releases.
    EXPECT_TRUE(stream->SlaveClockStream_Get(QStringLiteral("obj"), b));
    EXPECT_EQ(a, b);
    // False because b still holds the slave; the caller's pointer is cleared all the same.
    EXPECT_FALSE(stream->SlaveClockStream_Release(a));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(stream->SlaveCount(), 1);
    TLiveClockStream_Slave::ReleaseRef(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(stream->SlaveCount(), 0);
}

TEST_F(LiveClockStreams, ReceivedSlaveStatus) {
    TLiveClockStream* stream = Streams().LiveClockStream(1);
    TLiveClockStream_Slave* slave = nullptr;
    stream->SlaveClockStream_Add(QStringLiteral("obj"), slave);
    const QString command = QStringLiteral("^SendLiveClockSlaveStatus\u00B0");
    const QString end = QStringLiteral("\u00B0||\u00B0");

    // Fields are stream index, slave ID, status, rate, base position and offset. The trailing
    // ^Next must survive, as only the handled message is removed.
    QString text = command + QStringLiteral("1;obj;3;1.5;1000;-20") + end + QStringLiteral("^Next");
    EXPECT_TRUE(Streams().ZELNET_SyncLiveClockSlaves_Process(text));
    EXPECT_EQ(text, QStringLiteral("^Next"));
    EXPECT_EQ(slave->Status(), msPlaying);
    EXPECT_DOUBLE_EQ(slave->SpeedRate(), 1.5);
    EXPECT_EQ(slave->BasePosition(), 1000);
    EXPECT_EQ(slave->Offset(), -20);
    EXPECT_EQ(slave->ZELNET_Sync_SendStr(), QStringLiteral("3;1.5;1000;-20"));

    // fields that are no numbers and a status number out of range keep their values
    zeltest::LogCapture::Clear();
    // Fields are judged one by one: 77, x and y are rejected, yet the offset 5 is still taken.
    text = command + QStringLiteral("1;obj;77;x;y;5") + end;
    EXPECT_TRUE(Streams().ZELNET_SyncLiveClockSlaves_Process(text));
    EXPECT_EQ(slave->Status(), msPlaying);
    EXPECT_DOUBLE_EQ(slave->SpeedRate(), 1.5);
    EXPECT_EQ(slave->BasePosition(), 1000);
    EXPECT_EQ(slave->Offset(), 5);
    EXPECT_TRUE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("out of range")));
    text = command + QStringLiteral("1;obj;-1;1;1;1") + end;
    Streams().ZELNET_SyncLiveClockSlaves_Process(text);
    EXPECT_EQ(slave->Status(), msPlaying);

    // unknown addresses and IDs are recognised and ignored
    for (const QString& params :
         {QStringLiteral("5;obj;1;1;1;1"), QStringLiteral("1;other;1;1;1;1"), QStringLiteral("x;obj;1;1;1;1")}) {
        // Rebuilt on each pass because processing empties the text.
        text = command + params + end;
        EXPECT_TRUE(Streams().ZELNET_SyncLiveClockSlaves_Process(text)) << params.toStdString();
        EXPECT_TRUE(text.isEmpty());
    }
    // The ignored messages carried status 1, so an unchanged msPlaying shows that none reached
    // this slave.
    EXPECT_EQ(slave->Status(), msPlaying);
    // other commands and a missing end tag are not taken
    text = QStringLiteral("^SendStatus=3") + end;
    EXPECT_FALSE(Streams().ZELNET_SyncLiveClockSlaves_Process(text));
    text = command + QStringLiteral("1;obj;1;1;1;1");
    EXPECT_FALSE(Streams().ZELNET_SyncLiveClockSlaves_Process(text));
    EXPECT_EQ(slave->Status(), msPlaying);
    TLiveClockStream_Slave::ReleaseRef(slave);
}

TEST_F(LiveClockStreams, SlaveRateAndStartRebaseOnTheStream) {
    TLiveClockStream* stream = Streams().LiveClockStream(0);
    // Starting from zero makes each expected offset equal to the elapsed time.
    stream->SetPosition(0);
    TLiveClockStream_Slave* slave = nullptr;
    stream->SlaveClockStream_Add(QStringLiteral("obj"), slave);
    Clock->Advance(10);
    slave->SetStatus(msPlaying);
    // Starting playback sets the offset to the stream's current position, 100000.
    EXPECT_EQ(slave->Offset(), 10 * 10000);
    Clock->Advance(10);
    slave->SetSpeedRate(0.5);
    EXPECT_EQ(slave->Offset(), 20 * 10000);
    EXPECT_FALSE(slave->ZELNET_Sync_SendStatus());
    TLiveClockStream_Slave::ReleaseRef(slave);
}

}  // namespace
