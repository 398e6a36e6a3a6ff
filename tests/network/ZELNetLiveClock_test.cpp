/*
 * Checks the client side of the live clock synchronisation against a clock that stands still until
 * a test moves it. Request and reply share state in the manager (request number, send time,
 * whether one is outstanding), so within a test each call depends on those before it. Exchange
 * plays one round trip without the network, by writing the reply text itself; the loopback pair
 * supplies the connection that requests and ReplyTravelsOverTheLink need. What the evaluation does
 * to the streams and base times ends up in the fixture, through lambdas put into the transport and
 * video services.
 */
#include "foundation/Global_Log.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InstanceLinkTypes.h"
#include "services/VideoServices.h"

#include "NetTestSupport.h"
#include "services/TransportServices.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// One live clock stream, frozen in time: the test sets its position.
struct FakeStream {
    // In units of 100 ns: 10000 make one millisecond.
    int64_t Position = 0;
    double Rate = 1.0;
    double ServerRate = 0;
    // -1 is the untouched start value, 0 means no correction is running, and a value above that is
    // the clock time in ms at which the stream returns to the server's rate.
    int64_t TimeOut = -1;
};

class LiveClockSync : public ::testing::Test {
protected:
    void SetUp() override {
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return Now; }, 1000));
        // Starts from a copy of the current table, so entries not replaced here keep what they
        // had.
        TTransportServices S = TransportServices();
        S.LiveClockStreamCount = [this] { return int(Streams.size()); };
        S.LiveClockStreamPosition = [this](int A) { return Streams[A].Position; };
        S.SetLiveClockStreamPosition = [this](int A, int64_t P) { Streams[A].Position = P; };
        S.LiveClockStreamSpeedRate = [this](int A) { return Streams[A].Rate; };
        S.SetLiveClockStreamSpeedRate = [this](int A, double R) { Streams[A].Rate = R; };
        S.SetLiveClockStreamClientMode_ServerSpeedRate = [this](int A, double R) { Streams[A].ServerRate = R; };
        S.SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut = [this](int A, int64_t T) {
            Streams[A].TimeOut = T;
        };
        SetTransportServices(S);
        TVideoServices V = VideoServices();
        V.SetStreamBaseTimeForPlayerAtAddress = [this](const TLiveStreamPlayerBaseTimes& T) {
            BaseTimes.push_back(T);
            return true;
        };
        SetVideoServices(V);
        Port = StartServer(Server);
        Client.SetHost("127.0.0.1");
        Client.SetPort(Port);
        Client.SetConnected(true);
        // Connecting is asynchronous; without the wait, Connections()[0] could be read before the
        // server has accepted the client.
        ASSERT_TRUE(WaitFor([&] { return Server.Connections().size() == 1; }));
    }
    void TearDown() override {
        // The lambdas hold the fixture's address, so the tables are emptied before the fixture is
        // destroyed.
        SetTransportServices({});
        SetVideoServices({});
        SetGlobalHighPerformanceTimer(nullptr);
    }

    // A request, then after RoundTrip ms the reply for one stream at server
    // position S and rate R; the result of the evaluation.
    bool Exchange(int RoundTrip, int64_t S, double R, int Id = -1) {
        // Fixes the send time at the present Now. The result is empty if the last request is not
        // more than 1000 ms old, so callers move Now on first.
        const QString Req = Manager.LiveClockStreams_CheckRequestSync(true, &Client);
        EXPECT_FALSE(Req.isEmpty());
        Now += RoundTrip;
        // The fields are request number, stream count, position and rate. The number is read only
        // after the request, which has just changed it. QString::number keeps six significant
        // digits of a double, so a finer rate would arrive rounded.
        QString Reply = QString::number(Id < 0 ? Manager.LiveClocksSync_PingRequestID() : Id) + ";1;" +
                        QString::number(S) + ";" + QString::number(R) + ";";
        return Manager.LiveClockStreams_EvaluateSyncString(Reply);
    }

    int64_t Now = 0;  // the master clock reads the same
    // A single stream, matching the count of 1 that Exchange writes into its reply.
    std::vector<FakeStream> Streams{FakeStream{}};
    std::vector<TLiveStreamPlayerBaseTimes> BaseTimes;
    TSimpleTCPServer Server;
    TSimpleTCPClient Client;
    quint16 Port = 0;
    TZEL_LANConnectionManager Manager;
};

TEST_F(LiveClockSync, RateStepsFollowTheDifference) {
    // 5 s in units of 100 ns, far enough from zero that the row 120 ms behind still has a positive
    // position.
    const int64_t S = 50'000'000;
    struct Case {
        int64_t LocalAheadMS;
        int RoundTrip;
        double LocalRate;
        double ExpectedRate;  // 0: unchanged
        bool Jumps;
        bool Correcting;  // a time-out to go back to the server's rate
    } Cases[] = {
        {3000, 5, 1.0, 0, true, false},         // far off: jump to the server
        {-120, 10, 1.0, 1.2, false, true},      // behind: catch up
        {-3, 1, 1.0, 1.0025, false, true},      // a little behind
        {25, 15, 1.0, 0, false, false},         // within the round-trip uncertainty
        {15, 10, 1.3, 1.0, false, false},       // in sync: the server's rate
        {5, 1, 1.0, 1.0 / 1.005, false, true},  // a little ahead
        {1, 0, 0.0, 1.0 / 2, false, true},      // a stopped stream: 1 ms is 10000 ms real time
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.LocalAheadMS);
        // Clears the 1000 ms spacing between requests, which carries over from row to row because
        // the manager is the same.
        Now += 2000;
        // The first row starts at 50,000,000 + 3000 * 10000 = 80,000,000 and must land on
        // 50,000,000. The other rows keep their position and are corrected by rate alone.
        Streams[0] = FakeStream{S + C.LocalAheadMS * 10000, C.LocalRate, 0, -1};
        ASSERT_TRUE(Exchange(C.RoundTrip, S, 1.0));
        EXPECT_EQ(Streams[0].ServerRate, 1.0);
        EXPECT_EQ(Streams[0].Position, C.Jumps ? S : S + C.LocalAheadMS * 10000);
        EXPECT_DOUBLE_EQ(Streams[0].Rate, C.ExpectedRate == 0 ? C.LocalRate : C.ExpectedRate);
        if (C.Correcting) {
            // Counted from the arrival of the reply, not from the request. In the second row the
            // request leaves at 4005 and the reply comes at 4015, so the time-out is 6015.
            EXPECT_EQ(Streams[0].TimeOut, Now + 2000);
        }
        if (C.ExpectedRate == 1.0) {
            EXPECT_EQ(Streams[0].TimeOut, 0);
        }
    }
}

TEST_F(LiveClockSync, RequestsAreSpacedAndStaleRepliesIgnored) {
    EXPECT_TRUE(Manager.LiveClockStreams_CheckRequestSync(true, &Client).isEmpty());  // 1000 ms not passed yet
    // The spacing must be exceeded, not just reached. This request leaves at 1001; at 1501 and at
    // 2001 the next is held back, and at 2002 it goes out. The refused checks use up no number, so
    // it is number 2.
    Now += 1001;
    ASSERT_TRUE(Exchange(5, 0, 1.0));
    Now += 495;
    EXPECT_TRUE(Manager.LiveClockStreams_CheckRequestSync(true, &Client).isEmpty());
    Now += 500;  // 1000 ms after the request: not yet
    EXPECT_TRUE(Manager.LiveClockStreams_CheckRequestSync(true, &Client).isEmpty());
    Now += 1;
    EXPECT_EQ(Manager.LiveClockStreams_CheckRequestSync(true, &Client),
              "^Request_LiveClockStreamTimes=2\u00B0||\u00B0");

    // A reply without a request, for another number, or too late is ignored.
    QString Other = "7;1;0;1;";
    EXPECT_FALSE(Manager.LiveClockStreams_EvaluateSyncString(Other));
    // A reply with the wrong number still closes the request; otherwise the exchange below would
    // start with number 2 open.
    EXPECT_FALSE(Manager.LiveClocksSync_PingRequestOutstanding());  // the request ended anyway
    Now += 2000;
    Streams[0].Position = 10'000'000;
    // A round trip of exactly 1000 ms is already too late. The time is still recorded as the ping,
    // but the stream, 1000 ms ahead of the server, is not moved.
    EXPECT_FALSE(Exchange(1000, 0, 1.0));
    EXPECT_EQ(Manager.LiveClocksSync_Ping(), 1000);
    EXPECT_EQ(Streams[0].Position, 10'000'000);
    Now += 2000;
    // Built before the request goes out, hence the + 1: the number then fits, and it is the
    // unreadable stream count that gets the reply refused.
    QString Garbage = QString::number(Manager.LiveClocksSync_PingRequestID() + 1) + ";x;";
    Manager.LiveClockStreams_CheckRequestSync(true, &Client);
    EXPECT_FALSE(Manager.LiveClockStreams_EvaluateSyncString(Garbage));

    // A request without reply is given up after 10 s.
    Now += 2000;
    EXPECT_FALSE(Manager.LiveClockStreams_CheckRequestSync(true, &Client).isEmpty());
    Now += 10001;
    // The check itself gives up the old request and sends no new one in the same call; the ping
    // falls back to -1.
    EXPECT_TRUE(Manager.LiveClockStreams_CheckRequestSync(true, &Client).isEmpty());
    EXPECT_FALSE(Manager.LiveClocksSync_PingRequestOutstanding());
    EXPECT_EQ(Manager.LiveClocksSync_Ping(), -1);

    // A lost connection resets.
    EXPECT_TRUE(Manager.LiveClockStreams_CheckRequestSync(false, &Client).isEmpty());
}

TEST_F(LiveClockSync, ReplyTravelsOverTheLink) {
    Streams = {FakeStream{123456789, 1.0}, FakeStream{42, 0.5}};
    QByteArray Got;
    Client.OnRead = [&](TCustomSimpleSocket*, QIODevice& S) { Got += S.readAll(); };
    QString Param = "17";
    // Param goes in as the request number and comes back as the whole reply, with the stream count
    // and then a position and rate for each stream.
    Manager.LiveClockStreams_SendSyncString(Param, Server.Connections()[0]);
    const QString Expected = "^Deliver_LiveClockStreamTimes=17;2;123456789;1;42;0.5;\u00B0||\u00B0";
    EXPECT_EQ(Param, Expected);
    // Two bytes per UTF-16 character. TCP may deliver the reply in pieces, so the test waits for
    // the full length before comparing.
    ASSERT_TRUE(WaitFor([&] { return Got.size() == Expected.size() * 2; }));
    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(Got.constData()), Got.size() / 2), Expected);
}

TEST_F(LiveClockSync, StreamBaseTimes) {
    // No text, an empty address and a negative one: without a usable address nothing may reach the
    // player.
    for (QString Bad : {QString(), QStringLiteral(";1;2;"), QStringLiteral("-1;1;2;")})
        EXPECT_FALSE(Manager.LiveStreamPlayers_EvaluateStreamBaseTime(Bad));
    EXPECT_TRUE(BaseTimes.empty());
    // 19 fields for 20 values. The unreadable "x" costs only its own value, and the missing last
    // one, TriggerReadyToTrigger, becomes -1 as well.
    QString P = "3;10;20;30;40;50;60;0.25;x;1.5;2;1;0;1;1;100;200;300;400";
    EXPECT_TRUE(Manager.LiveStreamPlayers_EvaluateStreamBaseTime(P));
    ASSERT_EQ(BaseTimes.size(), 1u);
    const TLiveStreamPlayerBaseTimes& T = BaseTimes[0];
    EXPECT_EQ(T.Address, 3);
    EXPECT_EQ(T.VideoPlayPosition_true, 60);
    EXPECT_FLOAT_EQ(T.VideoBlendfactor_false, 0.25f);
    EXPECT_FLOAT_EQ(T.VideoBlendfactor_true, -1);  // not a number
    EXPECT_DOUBLE_EQ(T.Playbackrate, 1.5);
    EXPECT_EQ(T.Time_Stop, 400);  // the last field ends at the end of the text
    EXPECT_EQ(T.TriggerReadyToTrigger, -1);
}

}  // namespace
