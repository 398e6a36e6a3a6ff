#include "webserver/ZELWeb_PeerGuards.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "platform/PlatformThreads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

// ---------------------------------------------------------------------------
// Passwords out of log texts
// ---------------------------------------------------------------------------

namespace {

const QString cHiddenSecret = QStringLiteral("***");

bool IsSecretKey(const QString& Key) {
    const QString key = Key.toLower();
    return key.contains(QStringLiteral("pass")) || key.contains(QStringLiteral("pwd")) ||
           key.contains(QStringLiteral("secret"));
}

bool IsAuthenticationMethod(const QString& Method) {
    return Method.contains(QStringLiteral("auth"), Qt::CaseInsensitive);
}

// The key of a quoted JSON text as the parser reads it ("pass\u0077ord" is
// "password"); the text itself when it is no JSON text.
QString DecodedKey(const QString& Quoted) {
    if (!Quoted.startsWith(QLatin1Char('"'))) return Quoted.mid(Quoted.startsWith(QLatin1Char('\'')) ? 1 : 0);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + Quoted.toUtf8() + QByteArray("]"));
    return doc.isArray() ? doc.array().at(0).toString() : Quoted;
}

// Redacts Value in place; true when anything was hidden.
bool HideSecretsInJson(QJsonValue& Value) {
    bool hidden = false;
    if (Value.isObject()) {
        QJsonObject o = Value.toObject();
        const bool authentication = IsAuthenticationMethod(o.value(QStringLiteral("method")).toString());
        for (auto it = o.begin(); it != o.end(); ++it) {
            // An authentication's parameters show the user name only.
            if (authentication && it.key() == QStringLiteral("params") && it->isObject()) {
                QJsonObject params = it->toObject();
                for (auto p = params.begin(); p != params.end(); ++p)
                    if (p.key() != QStringLiteral("user")) *p = cHiddenSecret;
                *it = params;
                hidden = true;
                continue;
            }
            if (IsSecretKey(it.key()) || (authentication && it.key() == QStringLiteral("params"))) {
                *it = cHiddenSecret;
                hidden = true;
                continue;
            }
            QJsonValue inner = *it;
            if (HideSecretsInJson(inner)) {
                *it = inner;
                hidden = true;
            }
        }
        if (hidden) Value = o;
    } else if (Value.isArray()) {
        QJsonArray a = Value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            QJsonValue inner = a.at(i);
            if (HideSecretsInJson(inner)) {
                a[i] = inner;
                hidden = true;
            }
        }
        if (hidden) Value = a;
    }
    return hidden;
}

// Whether the text holds any of "pass", "pwd", "secret" or "auth" in any
// case, a backslash (an escaped key may spell one) or anything beyond ASCII
// (looked at the slow way). A text without is left as it is: most lines are
// such, the server's own on every request.
bool MayHoldSecrets(const QString& Text) {
    static constexpr const char* cSigns[] = {"pass", "pwd", "secret", "auth"};
    const qsizetype n = Text.size();
    const QChar* text = Text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80 || c == u'\\') return true;
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        for (const char* sign : cSigns) {
            if (lower != char16_t(sign[0])) continue;
            qsizetype k = 1;
            for (; sign[k] && i + k < n; ++k) {
                const char16_t d = text[i + k].unicode();
                if ((d >= u'A' && d <= u'Z' ? char16_t(d + 32) : d) != char16_t(sign[k])) break;
            }
            if (!sign[k]) return true;
        }
    }
    return false;
}

}  // namespace

QString ZELWebWithoutSecrets(const QString& Text) {
    if (!MayHoldSecrets(Text)) return Text;
    // A whole JSON message is read as the server reads it, so that no way of
    // writing a key hides it.
    const QString trimmed = Text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
        if (!doc.isNull()) {
            QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
            if (!HideSecretsInJson(value)) return Text;
            return QString::fromUtf8(
                (value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray()))
                    .toJson(QJsonDocument::Compact));
        }
    }
    // Anything else: every key and value pair that looks like one, quoted or
    // not, with ":" or "="; an unended quoted value is hidden to the end.
    static const QRegularExpression pair(QStringLiteral(
        R"re(("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[A-Za-z_][A-Za-z0-9_]*)(\s*[:=]\s*)("(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?|[^\s,;&}\]]*))re"));
    QString out;
    qsizetype done = 0;
    for (qsizetype from = 0; from < Text.size();) {
        const QRegularExpressionMatch m = pair.match(Text, from);
        if (!m.hasMatch()) break;
        QString key = m.captured(1);
        if (key.startsWith(QLatin1Char('\'')) && key.size() >= 2) key.chop(1);
        if (!IsSecretKey(DecodedKey(key))) {
            // The value of another key may hold a pair of its own.
            from = m.capturedEnd(2);
            continue;
        }
        out += Text.mid(done, m.capturedStart(3) - done);
        const bool quoted = m.captured(3).startsWith(QLatin1Char('"'));
        out += quoted ? QLatin1Char('"') + cHiddenSecret + QLatin1Char('"') : cHiddenSecret;
        done = from = m.capturedEnd(3);
    }
    if (done == 0) return Text;
    return out + Text.mid(done);
}

// ---------------------------------------------------------------------------
// Password checks
// ---------------------------------------------------------------------------

TZELWebPasswordChecks::TZELWebPasswordChecks(QObject* Parent) : QObject(Parent), Verify(&VerifyPassword) {}

TZELWebPasswordChecks::~TZELWebPasswordChecks() {
    {
        std::lock_guard guard(FQueueLock);
        FStopping = true;
    }
    FQueueChanged.notify_all();
    for (std::thread& worker : FWorkers) worker.join();
}

TZELWebPasswordChecks::TStart TZELWebPasswordChecks::Check(const QHostAddress& Peer, const QString& Hash,
                                                           const QString& Password, QObject* Context,
                                                           std::function<void(bool Accepted)> Done) {
    const QString peer = Peer.toString();
    const int64_t now = GlobalGetTickCount();
    // Peers with nothing waiting and an ended window are forgotten.
    if (FPeers.size() > 1024)
        std::erase_if(FPeers, [&](const auto& P) {
            return P.second.Checks == 0 && now - P.second.WindowStart >= cFailureWindowMS;
        });
    TPeer& p = FPeers[peer];
    if (now - p.WindowStart >= cFailureWindowMS) {
        p.WindowStart = now;
        p.Failures = 0;
    }
    if (p.Failures >= cMaxFailuresPerPeer) return TStart::OverBudget;
    if (p.Checks >= cMaxChecksPerPeer || FChecks >= cMaxChecks) return TStart::Busy;
    ++p.Checks;
    ++FChecks;
    // What the answer is for stays on this thread; the workers take the
    // check from the queue and hand back its number and answer.
    {
        std::lock_guard guard(FQueueLock);
        if (FIdleWorkers < FQueue.size() + 1 && FWorkers.size() < cWorkers) try {
                FWorkers.emplace_back([this] { work(); });
            } catch (const std::system_error& E) {
                // Without any thread the check could never end: refused.
                if (FWorkers.empty()) {
                    GlobalApplicationHintText(
                        QStringLiteral("HTTP password check refused: no thread to run it (") + E.what() + ')', true);
                    --p.Checks;
                    --FChecks;
                    return TStart::Busy;
                }
            }
        const uint64_t id = ++FLastCheck;
        FWaiting[id] = TWaiting{peer, QPointer<QObject>(Context), std::move(Done)};
        FQueue.push_back(TQueued{id, Hash, Password, Verify});
    }
    FQueueChanged.notify_one();
    return TStart::Started;
}

void TZELWebPasswordChecks::work() {
    // The slow hash gives way to the main thread: under a flood of guesses
    // the checks wait, not the requests of everyone else.
    PlatformLowerCurrentThreadPriority(cCheckThreadNice);
    std::unique_lock lock(FQueueLock);
    while (true) {
        ++FIdleWorkers;
        FQueueChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        --FIdleWorkers;
        if (FStopping) return;
        TQueued check = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        const bool accepted = check.Verify && check.Verify(check.Hash, check.Password);
        lock.lock();
        FAnswers.emplace_back(check.Id, accepted);
        if (FAnswers.size() == 1)
            QMetaObject::invokeMethod(
                this, [this] { answered(); }, Qt::QueuedConnection);
    }
}

void TZELWebPasswordChecks::answered() {
    std::vector<std::pair<uint64_t, bool>> answers;
    {
        std::lock_guard guard(FQueueLock);
        answers.swap(FAnswers);
    }
    for (const auto& [check, accepted] : answers) {
        const auto waiting = FWaiting.find(check);
        if (waiting == FWaiting.end()) continue;
        const TWaiting w = std::move(waiting->second);
        FWaiting.erase(waiting);
        count(w.Peer, accepted);
        if (w.Context && w.Done) w.Done(accepted);
    }
}

void TZELWebPasswordChecks::count(const QString& Peer, bool Accepted) {
    --FChecks;
    TPeer& p = FPeers[Peer];
    --p.Checks;
    if (Accepted) return;
    const int64_t now = GlobalGetTickCount();
    if (now - p.WindowStart >= cFailureWindowMS) {
        p.WindowStart = now;
        p.Failures = 0;
    }
    ++p.Failures;
}
