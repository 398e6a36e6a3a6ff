#pragma once
// What a server keeps about each peer (the address its connections come
// from) so that no peer floods its log or guesses a password at will: lines
// about what peers without a proof send are short and bounded per peer, and
// failed proofs spend a budget of the peer's own, after which the peer waits
// for a growing time. Used by the instance-link server, the web server and the
// device clients; main thread only.

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>

// Lines about what a peer sends that is refused or unreadable: at most
// cLinesPerPeer a second for each peer, each cut short; the lines left out
// are counted in the next line that is written.
class TZELNetPeerLogLimit {
public:
    static constexpr int cLinesPerPeer = 5;
    static constexpr int cMaxQuotedLength = 64;
    // Longest line written about what a peer sent.
    static constexpr int cMaxLineLength = 400;
    explicit TZELNetPeerLogLimit(int LinesPerSecond = cLinesPerPeer) : FLinesPerSecond(LinesPerSecond) {}
    // The line to log for Peer, or an empty text when it is left out.
    QString Line(const QString& Peer, const QString& Text);
    // Text on one line, cut to cMaxQuotedLength characters.
    static QString Quoted(const QString& Text);
    // Lines left out so far and not yet told (for tests).
    int LeftOut(const QString& Peer) const;

private:
    struct TWindow {
        int64_t Start = 0;
        int Lines = 0;
        int LeftOut = 0;
    };
    int FLinesPerSecond;
    std::map<QString, TWindow> FPeers;
};

// While one exists, what the link's logging routines write on this thread
// is about what Peer sent (a server's messages being read): each line is cut
// to cMaxLineLength and bounded by Limit. Scopes nest; the innermost counts.
class TZELNetPeerLogScope {
public:
    TZELNetPeerLogScope(TZELNetPeerLogLimit& Limit, const QString& Peer);
    ~TZELNetPeerLogScope();
    TZELNetPeerLogScope(const TZELNetPeerLogScope&) = delete;
    TZELNetPeerLogScope& operator=(const TZELNetPeerLogScope&) = delete;
    // The line to write for Text: Text itself outside a scope; inside one,
    // Text cut short, or empty when it is left out.
    static QString Filter(const QString& Text);

private:
    TZELNetPeerLogLimit& FLimit;
    QString FPeer;
    TZELNetPeerLogScope* FOuter;
};

// Bytes read from one connection in the current window (a second unless
// told), against a budget per window: a peer that sends more than its budget
// has its reading paused for the rest of the window
// (TSimpleTCPClient::PauseReading), so however fast it sends, it takes no
// more of the main thread than the budget's worth.
class TZELNetReadBudget {
public:
    explicit TZELNetReadBudget(qsizetype BytesPerWindow, int64_t WindowMS = 1000)
        : FBytesPerWindow(BytesPerWindow), FWindowMS(WindowMS) {}
    // Counts Bytes read at Now; true (with the pause in WaitMS) when this
    // window's budget is spent.
    bool Spend(qsizetype Bytes, int64_t Now, int64_t& WaitMS);

private:
    qsizetype FBytesPerWindow;
    int64_t FWindowMS;
    int64_t FWindowStart = 0;
    qsizetype FWindowBytes = 0;
};

// Failed proofs (a wrong password) of each peer: cFailuresPerRound are
// allowed, then the peer waits cFirstWaitMS before it may try again, and
// each further round that fails doubles the wait (at most cMaxWaitMS). A
// success forgets the peer.
class TZELNetGuessBudget {
public:
    static constexpr int cFailuresPerRound = 5;
    static constexpr int64_t cFirstWaitMS = 1000;
    static constexpr int64_t cMaxWaitMS = 60000;
    // The time left (ms) until Peer may try again; 0 when it may now.
    int64_t WaitLeft(const QString& Peer, int64_t Now) const;
    // Counts a failure; answers the wait it starts (0 while the round lasts).
    int64_t Failed(const QString& Peer, int64_t Now);
    void Succeeded(const QString& Peer) { FPeers.erase(Peer); }

private:
    struct TPeer {
        int Failures = 0;
        int64_t Wait = 0;
        int64_t Until = 0;
    };
    std::map<QString, TPeer> FPeers;
};
