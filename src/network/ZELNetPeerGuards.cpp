/*
 * Limits what a single peer can cost the server in log lines, reading time and password attempts.
 * Log text passes through the scope active on the current thread, which flattens and cuts it and
 * then asks its limit whether the peer still has lines left in this second. The read and guess
 * budgets work on times given by the caller and answer with a wait in milliseconds; they do not
 * pause or refuse anything themselves, so the caller has to act on the answer.
 */
#include "network/ZELNetPeerGuards.h"

#include "foundation/Global_Log.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Lines about a peer
// ---------------------------------------------------------------------------

QString TZELNetPeerLogLimit::Quoted(const QString& Text) {
    // One character more than the limit is enough here, so a huge text is not copied just to be
    // cut. A text of 70 characters comes out as its first 64 followed by "... (70 characters)".
    QString text = Text.left(cMaxQuotedLength + 1);
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (Text.size() <= cMaxQuotedLength) return text;
    text.truncate(cMaxQuotedLength);
    return text + QStringLiteral("... (%1 characters)").arg(Text.size());
}

QString TZELNetPeerLogLimit::Line(const QString& Peer, const QString& Text) {
    const int64_t now = GlobalGetTickCount();
    // Peers with untold left-out lines are kept, since erasing them would lose the count. This
    // runs before the reference below is taken, so that entry cannot be erased under it.
    if (FPeers.size() > 1024)
        std::erase_if(FPeers, [&](const auto& P) { return P.second.LeftOut == 0 && now - P.second.Start >= 1000; });
    TWindow& w = FPeers[Peer];
    if (now - w.Start >= 1000) {
        w.Start = now;
        w.Lines = 0;
    }
    if (w.Lines >= FLinesPerSecond) {
        // The count outlives the window. With 5 lines a second and 8 lines arriving at once, 5
        // pass and 3 are counted; the first line of a later window then carries "(3 more lines of
        // ... left out)" and the count returns to 0.
        ++w.LeftOut;
        return QString();
    }
    ++w.Lines;
    if (w.LeftOut == 0) return Text;
    const QString line = Text + QStringLiteral(" (%1 more lines of %2 left out)").arg(w.LeftOut).arg(Peer);
    w.LeftOut = 0;
    return line;
}

int TZELNetPeerLogLimit::LeftOut(const QString& Peer) const {
    const auto it = FPeers.find(Peer);
    return it == FPeers.end() ? 0 : it->second.LeftOut;
}

namespace {
thread_local TZELNetPeerLogScope* tPeerLogScope = nullptr;
}

// Only a reference to Limit is kept, so it must outlive the scope. Scopes must end in the reverse
// order of their creation, because the destructor puts back the outer one stored here.
TZELNetPeerLogScope::TZELNetPeerLogScope(TZELNetPeerLogLimit& Limit, const QString& Peer)
    : FLimit(Limit), FPeer(Peer.toUpper()), FOuter(tPeerLogScope) {
    tPeerLogScope = this;
}

TZELNetPeerLogScope::~TZELNetPeerLogScope() { tPeerLogScope = FOuter; }

QString TZELNetPeerLogScope::Filter(const QString& Text) {
    TZELNetPeerLogScope* scope = tPeerLogScope;
    if (!scope) return Text;
    QString line = Text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line.size() > TZELNetPeerLogLimit::cMaxLineLength)
        line = line.left(TZELNetPeerLogLimit::cMaxLineLength) + QStringLiteral("... (%1 characters)").arg(Text.size());
    return scope->FLimit.Line(scope->FPeer, line);
}

// ---------------------------------------------------------------------------
// Reading budget of a connection
// ---------------------------------------------------------------------------

bool TZELNetReadBudget::Spend(qsizetype Bytes, int64_t Now, int64_t& WaitMS) {
    if (Now - FWindowStart >= FWindowMS) {
        FWindowStart = Now;
        FWindowBytes = 0;
    }
    // The read that reaches the budget is counted too. With a budget of 1000 bytes and a 1000 ms
    // window begun at 5000, 600 bytes at 5100 pass; 500 more at 5300 make 1100, and the wait is
    // 5000 + 1000 - 5300 = 700 ms. WaitMS is left alone when the answer is false.
    FWindowBytes += Bytes;
    if (FWindowBytes < FBytesPerWindow) return false;
    WaitMS = std::max<int64_t>(1, FWindowStart + FWindowMS - Now);
    return true;
}

// ---------------------------------------------------------------------------
// Password guesses
// ---------------------------------------------------------------------------

int64_t TZELNetGuessBudget::WaitLeft(const QString& Peer, int64_t Now) const {
    const auto it = FPeers.find(Peer);
    return it == FPeers.end() ? 0 : std::max<int64_t>(0, it->second.Until - Now);
}

int64_t TZELNetGuessBudget::Failed(const QString& Peer, int64_t Now) {
    // Peers whose wait ended long ago are forgotten.
    if (FPeers.size() > 1024) std::erase_if(FPeers, [&](const auto& P) { return Now - P.second.Until >= cMaxWaitMS; });
    TPeer& p = FPeers[Peer];
    if (++p.Failures < cFailuresPerRound) return 0;
    // The count starts again for the next round but Wait is kept, so the fifth failure gives 1000
    // ms, the tenth 2000, then 4000 and so on; after 32000 the doubled 64000 is held at 60000.
    p.Failures = 0;
    p.Wait = p.Wait == 0 ? cFirstWaitMS : std::min(p.Wait * 2, cMaxWaitMS);
    p.Until = Now + p.Wait;
    return p.Wait;
}
