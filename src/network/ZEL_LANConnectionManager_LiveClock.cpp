// Live clock streams of a client kept in step with the server's.
#include "foundation/Global_Log.h"
#include "network/SimpleTCPSockets.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InstanceLinkTypes.h"
#include "services/TransportServices.h"
#include "services/VideoServices.h"

#include <cmath>
#include <cstdlib>

namespace {

// Strict conversions: false for a text that is not a number.
bool StrictInt64(const QString& S, int64_t& V) {
    // V is overwritten even on failure, because toLongLong returns 0 then; callers must look at
    // the result first.
    bool Ok = false;
    V = S.trimmed().toLongLong(&Ok);
    return Ok;
}

bool StrictDouble(const QString& S, double& V) {
    bool Ok = false;
    V = S.trimmed().toDouble(&Ok);
    return Ok;
}

// The next field only when a ";" ends it and it is not empty.
bool NextField(QString& ParamStr, QString& Field) {
    // A last field without its ";" counts as missing, so a number cut off at the end of the text
    // is not taken for a shorter one.
    if (!ParamStr.contains(cZELNetSpacer)) return false;
    Field = TZEL_LANConnectionManager::ExtractToNextSpacer(ParamStr);
    return !Field.isEmpty();
}

QString RateText(double Rate) { return QString::number(Rate, 'g', 15); }

}  // namespace

// Returns the request text when one is due and an empty string otherwise. The socket is only asked
// whether it is connected; sending the text is left to the caller.
QString TZEL_LANConnectionManager::LiveClockStreams_CheckRequestSync(bool SocketIsConnected, TSimpleTCPClient* Socket) {
    if (!SocketIsConnected || !Socket || !Socket->Connected()) {
        // Clearing the outstanding flag makes LiveClockStreams_EvaluateSyncString ignore a reply
        // that still arrives from the lost connection. The last ping value is kept.
        FLiveClocksSync_PingRequestTime = 0;
        FLiveClocksSync_PingRequestOutstanding = false;
        return {};
    }
    const int64_t Now = GlobalGetTickCount();
    const int32_t Since = int32_t(Now - FLiveClocksSync_PingRequestTime);
    // One request runs at a time, and the pause counts from the sending of the last one, not from
    // its reply: sent at 5000 and answered at 5040, the next may go out from 6001 on.
    if (!FLiveClocksSync_PingRequestOutstanding && Since > 1000) {
        FLiveClocksSync_PingRequestOutstanding = true;
        FLiveClocksSync_PingRequestTime = Now;
        // The number comes back as the first field of the reply, so values that belong to an
        // earlier request can be told apart.
        ++FLiveClocksSync_PingRequestID;
        return QStringLiteral("^Request_LiveClockStreamTimes=") + QString::number(FLiveClocksSync_PingRequestID) +
               cZELNetEndTag;
    }
    // After ten seconds without a reply the request is given up and the ping becomes -1, the value
    // it has before any reply. This call still returns an empty string; a later one sends the next
    // request.
    if (FLiveClocksSync_PingRequestOutstanding && Since > 10000) {
        FLiveClocksSync_PingRequestOutstanding = false;
        FLiveClocksSync_PingRequestTime = 0;
        FLiveClocksSync_Ping = -1;
    }
    return {};
}

// The request's field text goes back unchanged as the first field. For request 7 and two streams
// at positions 50000000 and 0, both at rate 1, the text is
// "^Deliver_LiveClockStreamTimes=7;2;50000000;1;0;1;" plus the end tag. The last value needs its
// ";" too, since NextField rejects a field without one.
QString TZEL_LANConnectionManager::LiveClockStreams_BuildSyncString(const QString& RequestParam) const {
    const int Count = CallOr(TransportServices().LiveClockStreamCount, 0);
    QString Text = QStringLiteral("^Deliver_LiveClockStreamTimes=") + RequestParam + cZELNetSpacer +
                   QString::number(Count) + cZELNetSpacer;
    for (int i = 0; i < Count; ++i)
        Text += QString::number(CallOr(TransportServices().LiveClockStreamPosition, int64_t{0}, i)) + cZELNetSpacer +
                RateText(CallOr(TransportServices().LiveClockStreamSpeedRate, 1.0, i)) + cZELNetSpacer;
    return Text + cZELNetEndTag;
}

// ParamStr goes in as the request's field text and comes out as the complete reply, also when
// there is no socket to send it to.
void TZEL_LANConnectionManager::LiveClockStreams_SendSyncString(QString& ParamStr, TSimpleTCPClient* Socket) {
    ParamStr = LiveClockStreams_BuildSyncString(ParamStr);
    if (Socket) Socket->Send(ParamStr);
}

// Steers each local clock towards the server's position: a jump for a large gap, a changed speed
// for a small one. True means that at least one stream was compared; a valid reply for zero
// streams gives false.
bool TZEL_LANConnectionManager::LiveClockStreams_EvaluateSyncString(QString& ParamStr) {
    if (!FLiveClocksSync_PingRequestOutstanding) return false;
    FLiveClocksSync_PingRequestOutstanding = false;
    const int64_t Now = GlobalGetTickCount();
    const int32_t RoundTrip = int32_t(Now - FLiveClocksSync_PingRequestTime);
    // The ping is stored before the limit is tested: a reply after 1500 ms shows up as ping 1500
    // but moves no clock, as its positions are too old.
    FLiveClocksSync_Ping = RoundTrip;
    if (RoundTrip < 0 || RoundTrip >= 1000) return false;

    QString Field;
    int64_t Number = 0;
    if (!NextField(ParamStr, Field)) return false;
    if (!StrictInt64(Field, Number)) {
        LogZELNetManager(QStringLiteral("Live-clock sync: unreadable request number [") + Field + QStringLiteral("]"));
        return false;
    }
    if (Number != FLiveClocksSync_PingRequestID) return false;
    if (!NextField(ParamStr, Field)) return false;
    if (!StrictInt64(Field, Number)) {
        LogZELNetManager(QStringLiteral("Live-clock sync: unreadable stream count [") + Field + QStringLiteral("]"));
        return false;
    }
    const int Count = CallOr(TransportServices().LiveClockStreamCount, 0);
    // Streams are paired by index alone, so with differing counts the values could land on the
    // wrong clock.
    if (Number != Count) return false;

    bool Result = false;
    for (int i = 0; i < Count; ++i) {
        QString PosField, RateField;
        if (!NextField(ParamStr, PosField) || !NextField(ParamStr, RateField)) continue;
        int64_t ServerPos = 0;
        double ServerRate = 0;
        if (!StrictInt64(PosField, ServerPos) || !StrictDouble(RateField, ServerRate)) {
            LogZELNetManager(QStringLiteral("Live-clock sync: unreadable values of stream ") + QString::number(i) +
                             QStringLiteral(" [") + PosField + QStringLiteral(";") + RateField + QStringLiteral("]"));
            // Streams handled before this one keep their correction, and Result tells whether
            // there were any; the rest stay untouched.
            return Result;
        }
        // The rate is rounded to single precision: 1.1 becomes about 1.10000002.
        const double R = float(ServerRate);
        CallIfSet(TransportServices().SetLiveClockStreamClientMode_ServerSpeedRate, i, R);
        // D is the gap in milliseconds, 10000 position units each, and positive when the local
        // position is higher. The reply's travel time is not subtracted; the tolerance of twice
        // the round trip below allows for it.
        const int64_t D = (CallOr(TransportServices().LiveClockStreamPosition, int64_t{0}, i) - ServerPos) / 10000;
        // A clock that stands still would make the division below run to infinity, so the rate is
        // held at least 0.0001 away from zero with its sign kept.
        float Q = float(CallOr(TransportServices().LiveClockStreamSpeedRate, 1.0, i));
        if (Q > -0.0001f && Q < 0)
            Q = -0.0001f;
        else if (Q >= 0 && Q < 0.0001f)
            Q = 0.0001f;
        // E is the time the clock needs for the gap at its present rate: 100 ms at rate 2 give 50.
        // A negative rate flips the sign, so E is positive when the clock is ahead in its own
        // direction of play.
        const int64_t E = int64_t(double(D) / double(Q));
        const int64_t TwoRT = 2 * int64_t(RoundTrip);
        // Beyond two seconds a changed speed would take too long to catch up, so the clock jumps;
        // its own speed rate is not set in this pass.
        if (std::llabs(D) > 2000) {
            CallIfSet(TransportServices().SetLiveClockStreamPosition, i, ServerPos);
        } else if (E < -TwoRT && E < -2) {
            // Behind the server: with round trip 20, rate 1 and D = -300, E is -300, which picks
            // 1.2. The factor applies to the server's rate R, not to the present local rate, so
            // repeated corrections do not add up.
            const double F = E < -1000  ? 2
                             : E < -500 ? 1.5
                             : E < -100 ? 1.2
                             : E < -50  ? 1.1
                             : E < -10  ? 1.01
                             : E < -4   ? 1.005
                                        : 1.0025;
            CallIfSet(TransportServices().SetLiveClockStreamSpeedRate, i, R * F);
            // The time given lies 2000 ms ahead, longer than the 1000 ms pause between requests,
            // so the next reply normally renews or clears it first.
            CallIfSet(TransportServices().SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut, i, Now + 2000);
        } else if (E > TwoRT && E > 2) {
            // The mirror case, ahead of the server: E = 30 with round trip 10 divides the rate by
            // 1.01.
            const double F = E > 1000  ? 2
                             : E > 500 ? 1.5
                             : E > 100 ? 1.2
                             : E > 50  ? 1.1
                             : E > 10  ? 1.01
                             : E > 4   ? 1.005
                                       : 1.0025;
            CallIfSet(TransportServices().SetLiveClockStreamSpeedRate, i, R / F);
            CallIfSet(TransportServices().SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut, i, Now + 2000);
        } else if (std::llabs(E) >= 20) {
            // Within the round-trip uncertainty: nothing changes.
        } else {
            // Close enough, so the server's rate applies again. With round trip 15, E = 12 ends a
            // correction here, while E = 25 falls into the branch above and lets a running one go
            // on, which avoids constant switching.
            CallIfSet(TransportServices().SetLiveClockStreamSpeedRate, i, R);
            CallIfSet(TransportServices().SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut, i, int64_t{0});
        }
        Result = true;
    }
    return Result;
}

bool TZEL_LANConnectionManager::LiveStreamPlayers_EvaluateStreamBaseTime(QString& ParamStr) {
    TLiveStreamPlayerBaseTimes T;
    if (!ParseLiveStreamBaseTime(ParamStr, T)) return false;
    return CallOr(VideoServices().SetStreamBaseTimeForPlayerAtAddress, false, T);
}

bool TZEL_LANConnectionManager::ParseLiveStreamBaseTime(QString& ParamStr, TLiveStreamPlayerBaseTimes& T) {
    if (ParamStr.isEmpty()) return false;
    try {
        auto Int64Of = [](const QString& F, int64_t Default) {
            bool Ok = false;
            const int64_t V = F.trimmed().toLongLong(&Ok);
            return Ok ? V : Default;
        };
        auto IntOf = [](const QString& F, int Default) {
            bool Ok = false;
            const int V = F.trimmed().toInt(&Ok);
            return Ok ? V : Default;
        };
        auto DoubleOf = [](const QString& F, double Default) {
            bool Ok = false;
            const double V = F.trimmed().toDouble(&Ok);
            return Ok ? V : Default;
        };
        // Each call cuts one field off the front of ParamStr, so the order of these lines is the
        // order on the wire and must not change. The address is the one required field.
        T.Address = IntOf(ExtractToNextSpacer(ParamStr), -1);
        if (T.Address < 0) return false;
        // Unlike in the clock sync, an unreadable number does not reject the message but takes the
        // default.
        T.LiveClockPosition = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        T.StreamBaseTime = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        T.MasterPlayfromPosition = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        T.MasterPlayPosition = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        T.VideoPlayPosition_false = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        T.VideoPlayPosition_true = Int64Of(ExtractToNextSpacer(ParamStr), 0);
        // From here on the default is -1 instead of 0, so that a missing value differs from a real
        // zero.
        T.VideoBlendfactor_false = float(DoubleOf(ExtractToNextSpacer_A(ParamStr, true), -1));
        T.VideoBlendfactor_true = float(DoubleOf(ExtractToNextSpacer_A(ParamStr, true), -1));
        T.Playbackrate = DoubleOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.Loop_NumLoopsDone = IntOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.ActivePlayerIndex = IntOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.TriggeredPauseMode = IntOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.PauseMode = IntOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.IsPlaying = IntOf(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.Time_Start = Int64Of(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.Time_Resume = Int64Of(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.Time_Pause = Int64Of(ExtractToNextSpacer_A(ParamStr, true), -1);
        T.Time_Stop = Int64Of(ExtractToNextSpacer_A(ParamStr, true), -1);
        // Not part of the message, therefore set to the same -1 as a missing field.
        T.TriggerReadyToTrigger = -1;
        return true;
    } catch (const std::exception& E) {
        LogZELNetManager(QStringLiteral("Evaluate Live-stream sync exception: ") + QString::fromLocal8Bit(E.what()));
        return false;
    }
}
