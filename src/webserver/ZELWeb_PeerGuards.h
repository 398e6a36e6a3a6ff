#pragma once
// What the web server keeps about each peer (the address its connections
// come from) so that no peer can stall the server or flood its logs:
// password checks run on worker threads with a failure budget of each peer's
// own, lines about what unauthenticated peers send are short and bounded per
// peer, and passwords are taken out of every text before it is logged.

#include "network/ZELNetPeerGuards.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A log text with the value of every password-like key ("password", "pass",
// "pwd", "secret", in any case and however the key is escaped) replaced by
// "***", and the parameters of a message whose method is an authentication
// replaced as a whole.
QString ZELWebWithoutSecrets(const QString& Text);

class TZELWebPasswordChecks : public QObject {
public:
    // Failed checks a peer may have within one window; further tries of the
    // peer are refused without a check until the window ends.
    static constexpr int cMaxFailuresPerPeer = 5;
    static constexpr int64_t cFailureWindowMS = 1000;
    // Checks waiting or running at once: of one peer, and of all peers.
    static constexpr int cMaxChecksPerPeer = 4;
    static constexpr int cMaxChecks = 16;
    // The nice value of the threads that run the checks.
    static constexpr int cCheckThreadNice = 10;

    enum class TStart { Started, Busy, OverBudget };

    explicit TZELWebPasswordChecks(QObject* Parent = nullptr);
    // Waits for the checks that run; their answers are dropped.
    ~TZELWebPasswordChecks() override;

    // Checks Password against Hash on a worker thread. Done runs later on
    // this object's thread with the answer, unless Context is gone by then.
    // A peer over its budget (OverBudget) or with too many checks waiting
    // (Busy) gets no check and no call.
    TStart Check(const QHostAddress& Peer, const QString& Hash, const QString& Password, QObject* Context,
                 std::function<void(bool Accepted)> Done);

    // The comparison the workers run (VerifyPassword); tests may replace it.
    std::function<bool(const QString& Hash, const QString& Password)> Verify;

private:
    struct TPeer {
        int64_t WindowStart = 0;
        int Failures = 0;
        int Checks = 0;
    };
    // Threads that run the checks, made as checks wait for one.
    static constexpr size_t cWorkers = 2;
    struct TWaiting {
        QString Peer;
        QPointer<QObject> Context;
        std::function<void(bool Accepted)> Done;
    };
    struct TQueued {
        uint64_t Id = 0;
        QString Hash, Password;
        std::function<bool(const QString& Hash, const QString& Password)> Verify;
    };
    void work();
    void answered();
    void count(const QString& Peer, bool Accepted);
    std::map<QString, TPeer> FPeers;
    std::map<uint64_t, TWaiting> FWaiting;
    uint64_t FLastCheck = 0;
    // The workers' side: checks to run and answers to hand back.
    std::mutex FQueueLock;
    std::condition_variable FQueueChanged;
    std::deque<TQueued> FQueue;
    std::vector<std::pair<uint64_t, bool>> FAnswers;
    std::vector<std::thread> FWorkers;
    size_t FIdleWorkers = 0;
    bool FStopping = false;
    int FChecks = 0;
};

// Lines about what an unauthenticated peer sends: the network servers' own
// per-peer bound.
using TZELWebPeerLogLimit = TZELNetPeerLogLimit;
