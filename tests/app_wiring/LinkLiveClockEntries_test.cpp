// The program's live-clock entries of the instance link on the transport's
// real live clock streams: a client against a test server on loopback jumps
// its streams to the server's positions, steps their rates to catch up and,
// once a step has run out without a new reply, goes back to the server's rate.
#include "app/App_NetworkServices.h"
#include "network/ZELNetClientFixture.h"
#include "services/InstanceLinkTypes.h"
#include "services/TransportServices.h"
#include "timeline/LiveClock_Streams.h"

#include <QRegularExpression>

namespace {

using namespace nettest;

class LinkLiveClockEntries : public NetClient {
protected:
    void SetUp() override {
        NetClient::SetUp();
        TTransportServices streams = TransportServices();
        FillLiveClockStreamEntries(streams, [] { return GlobalLiveClockStreamManager; });
        SetTransportServices(streams);
    }

    static TLiveClockStream& Stream(int Address) { return *GlobalLiveClockStreamManager->LiveClockStream(Address); }

    // Waits for the client's next live-clock request and answers it with the
    // fields Reply builds when the request is there.
    bool AnswerNextRequest(const std::function<QString()>& Reply) {
        static const QRegularExpression request(QStringLiteral("\\^Request_LiveClockStreamTimes=(\\d+)"));
        QString id;
        const bool asked = Run(
            [&] {
                auto all = request.globalMatch(Server.Received);
                QString last;
                while (all.hasNext()) last = all.next().captured(1);
                if (last.isEmpty() || last.toInt() <= FAnswered) return false;
                id = last;
                return true;
            },
            15000);
        if (!asked) return false;
        FAnswered = id.toInt();
        Server.Send(QStringLiteral("^Deliver_LiveClockStreamTimes=") + id + QStringLiteral(";") + Reply() + cEnd);
        return true;
    }

    int FAnswered = 0;
};

TEST_F(LinkLiveClockEntries, StreamsJumpCatchUpAndReturnToTheServersRate) {
    ASSERT_NE(GlobalLiveClockStreamManager, nullptr);
    ASSERT_EQ(GlobalLiveClockStreamManager->LiveClockStreamCount(), 2);
    IdentifyOnTheCommandConnection();

    // Far off: both streams jump to the server's positions and learn its
    // rates; the rates they run at stay as they were.
    const int64_t far0 = 1000 * cSecond, far1 = 2000 * cSecond;
    ASSERT_TRUE(AnswerNextRequest([&] { return QStringLiteral("2;%1;1;%2;0.5;").arg(far0).arg(far1); }))
        << Server.Received.toStdString();
    ASSERT_TRUE(Run([&] { return Stream(1).ClientMode_ServerSpeedRate == 0.5; }));
    EXPECT_GE(Stream(0).Position(), far0);
    EXPECT_LT(Stream(0).Position(), far0 + 5 * cSecond);
    EXPECT_GE(Stream(1).Position(), far1);
    EXPECT_LT(Stream(1).Position(), far1 + 5 * cSecond);
    EXPECT_EQ(Stream(0).SpeedRate(), 1.0);
    EXPECT_EQ(Stream(1).SpeedRate(), 1.0);

    // Stream 0 300 ms behind the server: it runs at 1.2 times the server's
    // rate for the step; stream 1 in step with a server rate of 1 follows it.
    ASSERT_TRUE(AnswerNextRequest([&] {
        return QStringLiteral("2;%1;1;%2;1;")
            .arg(Stream(0).Position() + 300 * cSecond / 1000)
            .arg(Stream(1).Position());
    }));
    ASSERT_TRUE(Run([&] { return Stream(0).SpeedRate() != 1.0; }, 3000));
    EXPECT_DOUBLE_EQ(Stream(0).SpeedRate(), 1.2);
    EXPECT_NE(Stream(0).ClientMode_ResynctoNormalSpeedTimeOut, 0);
    EXPECT_EQ(Stream(1).SpeedRate(), 1.0);
    EXPECT_EQ(Stream(1).ClientMode_ResynctoNormalSpeedTimeOut, 0);

    // No further reply: once the step has run out the stream is back at the
    // server's rate.
    EXPECT_TRUE(Run([&] { return Stream(0).SpeedRate() == 1.0; }, 5000));
    EXPECT_EQ(Stream(0).ClientMode_ResynctoNormalSpeedTimeOut, 0);
}

}  // namespace
