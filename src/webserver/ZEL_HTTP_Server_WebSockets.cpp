/*
 * Streams live program state to WebSocket clients and takes commands from them. A handshake passes
 * through openWebSocket to addWebSocket, which registers the client and wires its socket's
 * callbacks; a text then goes through onTextMessage (rate, log, password wait), processTextMessage
 * (JSON method) and ProcessClientMessage (command). In the other direction, ChannelPass compares
 * the key of each channel with its record and gives what changed to Publish, which sends through
 * sendText, where the output bound applies. The client list, the subscriptions and their counts
 * are shared under SyncAccess_CS. buildChannels must have filled FChannels before ChannelPass has
 * anything to send.
 */
#include "webserver/ZEL_HTTP_Server.h"
#include "webserver/ZEL_HTTP_Server_Parts.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/LogFile.h"
#include "platform/PlatformSockets.h"
#include "project/MehrSpurProjekt.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace zelweb;

namespace {
// Compared as plain text, including the blank after "2.0", so a message with other spacing does
// not match; it is then parsed as JSON and reaches ProcessClientMessage through its method name
// instead.
const QString JsonRpcMessagePrefix =
    QStringLiteral(R"({"jsonrpc":"2.0", "method":"sgc@message", "params":{"message":")");
const QString cHelpText = QStringLiteral("ZEL-Web server commands:\r\n.Channels_Refresh  \r\n.Get_Log");

// Puts two zeros before the digits whatever their number, so the width is not fixed: 1 gives
// "001.0000", 12.5 gives "0012.5000". The sign is taken off first so that it stands before the
// zeros: -0.5 gives "-000.5000".
QString PaddedRate(double V) {
    const QString digits = QString::number(std::abs(V), 'f', 4);
    return (V < 0 ? QStringLiteral("-00") : QStringLiteral("00")) + digits;
}
}  // namespace

// ---------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::buildChannels() {
    // The closures below stay in FChannels long after this function returns, so they capture these
    // helpers by value, and the helpers read the global pointer on each call. A pointer read once
    // here could be null or out of date later.
    const auto media = [] { return GlobalMediaManager; };
    const auto project = [media]() -> TMehrSpurProjekt* { return media() ? media()->MehrSpurProjekt() : nullptr; };
    const auto position = [media] { return media() ? media()->PlayPosition() : int64_t{0}; };
    // Without a media manager the position is given as its plain number.
    const auto timeText = [media](int64_t P, bool Short) {
        return media() ? media()->PositionToTimeStr(P, Short) : QString::number(P);
    };
    // For values that cost as much to compare as to send: one function is both key and payload,
    // and it runs twice when a subscribed channel changed. Channels with costly texts give a
    // separate key.
    auto same = [](std::function<QString()> F) { return std::make_pair(F, F); };
    auto add = [this](const QString& Name, std::pair<std::function<QString()>, std::function<QString()>> KP) {
        FChannels.push_back({Name, KP.first, KP.second, QString()});
    };
    add(QStringLiteral("cpu"), same([media] { return QString::number(media() ? media()->CPU_Total_Current() : 0); }));
    // The float is widened to double and printed with 15 digits, so the text shows the float's own
    // rounding: 59.94 reads "59.939998626709". The smallest change of the rate is a new key.
    add(QStringLiteral("fps"),
        same([] { return QString::number(double(CallOr(RendererServices().RenderAverageFPS, 0.0f)), 'g', 15); }));
    add(QStringLiteral("idle"), same([] { return CallOr(MainWindowServices().IdleFreqText, QString()); }));
    add(QStringLiteral("Vol_Out"), same([media] { return QString::number(media() ? media()->Volume() : 0); }));
    // The optional keeps "no value" apart from a volume of 0: the first sends an empty text, the
    // second "0". Mute_App does the same with its three states.
    add(QStringLiteral("Vol_App"), same([] {
            const auto v = CallOr(MainWindowServices().AppVolumePercent, std::optional<int>{});
            return v ? QString::number(*v) : QString();
        }));
    add(QStringLiteral("Mute_App"), same([] {
            const auto m = CallOr(MainWindowServices().AppMuted, std::optional<bool>{});
            return m ? (*m ? QStringLiteral("Muted") : QStringLiteral("Unmuted")) : QString();
        }));
    add(QStringLiteral("PlaybackStatus"), same([media] {
            static const char* names[] = {"Closed", "Stopped", "Paused", "Playing", "Recording"};
            const int s = media() ? int(media()->Status()) : 0;
            // The status number is the index into the names, so their order must follow the status
            // values. A number outside 0 to 4 reads as "Closed" instead of reaching past the
            // array.
            return QString::fromLatin1(names[(s >= 0 && s <= 4) ? s : 0]);
        }));
    // The raw position is the key, so the time text is formatted only for a subscriber. Any move
    // of the position publishes again, even when the formatted text stays the same, which the
    // short form of the next channel makes more likely.
    add(QStringLiteral("Playposition_long"),
        {[position] { return QString::number(position()); }, [=] { return timeText(position(), false); }});
    add(QStringLiteral("Playposition"),
        {[position] { return QString::number(position()); }, [=] { return timeText(position(), true); }});
    add(QStringLiteral("PlaybackSpeed"), same([media] {
            if (!media()) return QString();
            return PaddedRate(media()->PlaybackRate()) + QLatin1Char(' ') + PaddedRate(media()->Playbackrate_Min()) +
                   QLatin1Char(' ') + PaddedRate(media()->Playbackrate_Max());
        }));
    add(QStringLiteral("PlaybackStartsIn"),
        same([media] { return media() ? media()->NextStartPlaybackTime_TimeUntilInfoStr() : QString(); }));
    add(QStringLiteral("PlaybackContinue"), same([] {
            return CallOr(ControlTrackServices().IgnoreActionNextRun, false) ? QStringLiteral("True")
                                                                             : QStringLiteral("False");
        }));
    add(QStringLiteral("ProjectLength"), same([=] {
            const TMehrSpurProjekt* p = project();
            return timeText(p ? p->ProjektLength() : 0, true);
        }));
    add(QStringLiteral("ProjectName"), same([=] {
            const TMehrSpurProjekt* p = project();
            return p ? p->ProjektDateiName() : QStringLiteral("no project loaded...");
        }));
    // The tag stands in for the list, which is built only when someone is subscribed. 17
    // significant digits tell any two doubles apart, so a changed tag always gives a changed key.
    add(QStringLiteral("ControlCommandsList"),
        {[] { return QString::number(CallOr(ControlTrackServices().ControlManagerLastChangedTag, 0.0), 'g', 17); },
         [] { return CallOr(ControlTrackServices().ControlCommandsList, QString()); }});
    // The key is a counter, not the text: a change of the commands goes out only after
    // ZELWebCommands_LastChangedTag_INC was called or when a complete update is forced.
    add(QStringLiteral("ZELWebCommands"), {[this] { return QString::number(FZELWebCommands_LastChangedTag.load()); },
                                           [this] {
                                               QString t = GlobalWebCommands + FZELWebCommands_Manager->WebCommands();
                                               t.replace(QLatin1Char('"'), QLatin1Char('\''));
                                               // Line feeds go before carriage returns are turned
                                               // into breaks, so "a\r\nb" becomes "a<br>b" with no
                                               // stray line feed. A line that ends in a line feed
                                               // alone runs into the next one.
                                               t.remove(QLatin1Char('\n'));
                                               t.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
                                               return t;
                                           }});
    add(QStringLiteral("ZELWebControlStates"),
        {[this] {
             // This key also does work: ChannelPass asks every key on every pass, so the manager's
             // IdleAction runs here even when nobody is subscribed. The lower-case key means that
             // a change of letter case alone is not published, while the payload keeps its case.
             FZELWebControlStates_Manager->IdleAction();
             return FZELWebControlStates_Manager->ZELWebControlStates().toLower();
         },
         [this] { return FZELWebControlStates_Manager->ZELWebControlStates(); }});
    add(QStringLiteral("LivePlayers"), same([] {
            QString text;
            CallIfSet(VideoServices().LivePlayers, text);
            return text;
        }));
}

// ---------------------------------------------------------------------------
// WebSocket clients: bounded output, dropping and the idle sweep
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::sendText(TClient* Client, const QString& Text) {
    // A dropped client gets nothing more, so a last word to it has to be sent before dropClient is
    // called.
    if (Client->DroppedAt) return;
    // Output that the client does not take is not added to without bound: the
    // text is left out, and the client gets every channel again once it has
    // taken what waits.
    const qint64 queued = Client->Socket->bytesToWrite();
    // The bound counts only while something already waits; with an empty queue a text of any size
    // passes this check, or one larger than the bound could never go out. With the default of
    // 1048576, a queue of 900000 and a text of 200000 exceed it and the text is left out.
    if (queued > 0 && queued + Text.size() > Limits.MaxWebSocketOutput) {
        Client->Skipped = true;
        return;
    }
    // The write clock starts when the queue goes from empty to filled. Otherwise a client that had
    // nothing to take for a minute would look stalled to sweepClients as soon as it got its next
    // text.
    if (queued == 0) Client->LastOutput = NowMS();
    TrafficLog(Client->Text, QStringLiteral("WS OUT"), Text);
    Client->Socket->sendTextMessage(Text);
}

// Begins the end of a connection without removing the client: it stays in FClients, ignored in
// both directions, until onDisconnected takes it out or sweepClients cuts it off. A second call
// does nothing.
void TZEL_HTTP_Server::dropClient(TClient* Client, const QString& Reason) {
    if (Client->DroppedAt) return;
    // Zero means "not dropped", so a clock reading of 0 is stored as 1. The mark is set before the
    // close because closing may end the connection at once and take Client with it.
    Client->DroppedAt = std::max<int64_t>(1, NowMS());
    Client->Socket->close(1008, Reason);
}

// Works in two steps: the loop only looks and collects, and the closing follows after it. Closing
// inside the loop could erase from FClients while it is being walked.
void TZEL_HTTP_Server::sweepClients() {
    QMutexLocker lock(&SyncAccess_CS);
    const int64_t now = NowMS();
    // With the default of 60000 ms, a silent client is pinged after 30 s, again at intervals of
    // more than 15 s, and dropped after 60 s. The floor of 10 keeps the halves and quarters below
    // above zero.
    const int idle = std::max(10, Limits.WebSocketIdleTimeoutMs);
    std::vector<TClient*> cut, idleOnes;
    for (const auto& c : FClients) {
        TClient* client = c.get();
        const qint64 queued = client->Socket->bytesToWrite();
        // Asked first, so that a client already closing is judged by the time since its drop alone
        // and is not put through the idle path again.
        if (client->DroppedAt) {
            // A dropped client that does not take the close is cut off.
            if (now - client->DroppedAt > std::min(1000, Limits.WriteTimeoutMs)) cut.push_back(client);
        } else if (now - client->LastHeard > idle) {
            idleOnes.push_back(client);
        } else if (queued > 0 && now - client->LastOutput > Limits.WriteTimeoutMs) {
            // Such a client is aborted rather than closed with a reason: a close message would
            // have to wait behind the output that the peer is not taking.
            WebServerLog(client->Text + QStringLiteral(" wsDisconnect: the client does not read"));
            cut.push_back(client);
        } else {
            // A browser answers pings by itself; a client that stays quiet is asked.
            if (now - client->LastHeard > idle / 2 && now - client->LastPing > idle / 4) {
                // Set when the ping is sent, whether or not an answer comes; only a pong or a
                // message moves LastHeard. Without it each sweep in the second half of the idle
                // time would send another ping.
                client->LastPing = now;
                client->Socket->ping();
            }
            // Waits for an empty queue, since a complete update on top of waiting output could be
            // left out again. The flag makes the next ChannelPass send every channel to all its
            // subscribers, not just to this client.
            if (client->Skipped && queued == 0) {
                client->Skipped = false;
                ChannelUpdateForceCompleteUpdate = true;
            }
        }
    }
    // Closing may end a connection at once, and with it its client.
    const auto present = [this](TClient* Client) {
        // Compares addresses only and never looks into the client, because the pointer may belong
        // to one that an earlier close in these loops has already freed.
        return std::any_of(FClients.begin(), FClients.end(),
                           [Client](const std::unique_ptr<TClient>& C) { return C.get() == Client; });
    };
    for (TClient* client : idleOnes) {
        if (!present(client)) continue;
        WebServerLog(client->Text + QStringLiteral(" wsDisconnect: nothing heard for %1 s").arg(idle / 1000.0));
        dropClient(client, QStringLiteral("Idle"));
    }
    for (TClient* client : cut)
        if (present(client)) client->Socket->abort();
}

// ---------------------------------------------------------------------------
// WebSockets
// ---------------------------------------------------------------------------

namespace {
// The version of a request line's protocol text: 0 for HTTP/1.1, 10 for
// HTTP/1.0, 505 for another HTTP version, 400 for no HTTP version.
int HttpVersion(QByteArrayView Version) {
    if (Version == "HTTP/1.1") return 0;
    if (Version == "HTTP/1.0") return 10;
    // The size is tested first because the positions 5 to 7 are read after it. "HTTP/2.0" has the
    // shape and gives 505; "HTTP/2" is too short and "HTTP/11.1" too long, so both give 400.
    const bool shaped = Version.size() == 8 && Version.startsWith("HTTP/") && Version.at(6) == '.' &&
                        std::isdigit(uchar(Version.at(5))) && std::isdigit(uchar(Version.at(7)));
    return shaped ? 505 : 400;
}

// Looks for a whole entry of a comma-separated header value: "keep-alive, Upgrade" holds
// "upgrade", while "x-upgrade" does not. Comparing the whole value would refuse browsers that send
// both words.
bool HasToken(const QByteArray& Value, const QByteArray& Token) {
    for (const QByteArray& part : Value.split(','))
        if (part.trimmed().compare(Token, Qt::CaseInsensitive) == 0) return true;
    return false;
}
}  // namespace

// Gives the other server sources the check that is local to this file, so that a version is judged
// by the same rule everywhere it is used.
int ZELWebHttpVersion(QByteArrayView Version) { return HttpVersion(Version); }

bool TZEL_HTTP_Server::OriginAllowed(const QString& Origin) const {
    if (Origin.isEmpty()) return true;
    const QUrl origin(Origin.trimmed());
    const QString host = origin.host().toLower();
    if (host.isEmpty()) return false;  // "null": a file or a sandboxed page
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList entries = AllowedOrigins.split(separators, Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (entry == QStringLiteral("*")) return true;
        if (!entry.contains(QStringLiteral("://"))) {
            // QUrl gives an IPv6 host without its brackets; the second comparison lets the user
            // write the entry either as "::1" or as "[::1]".
            if (entry.toLower() == host || QStringLiteral("[") + host + QLatin1Char(']') == entry.toLower())
                return true;
            continue;
        }
        const QUrl allowed(entry);
        if (allowed.scheme().toLower() == origin.scheme().toLower() && allowed.host().toLower() == host &&
            allowed.port(-1) == origin.port(-1))
            return true;
    }
    // A list with at least one entry replaces the default below: the server's own names then count
    // only when they are listed. A text of separators alone gives no entries and counts as empty.
    if (!entries.isEmpty()) return false;
    // The server's own names and addresses.
    const QString name = QHostInfo::localHostName().toLower();
    const QString domain = QHostInfo::localDomainName().toLower();
    if (host == QStringLiteral("localhost") || host == name ||
        (!domain.isEmpty() && host == name + QLatin1Char('.') + domain))
        return true;
    const QHostAddress address(host);
    // The constructor takes numeric addresses and looks up no names, so any other host name ends
    // here as not allowed.
    if (address.isNull()) return false;
    if (address.isLoopback()) return true;
    // Read on each call, so an address the machine gained since the start counts. isEqual also
    // matches an IPv4 address with its IPv6-mapped form.
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& A) { return A.isEqual(address); });
}

void TZEL_HTTP_Server::openWebSocket(QTcpSocket* Socket, const QByteArray& Head) {
    const QString text = Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort());
    const QList<QByteArray> lines = Head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    // Names are kept in lower case for the lookups below, and a repeated field is joined into one
    // list: "Connection: keep-alive" and "Connection: Upgrade" become "keep-alive, Upgrade", which
    // HasToken can split again.
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon and lines without a name before it, among them empty ones.
        if (colon <= 0) continue;
        QByteArray& value = fields[line.left(colon).trimmed().toLower()];
        value += (value.isEmpty() ? QByteArray() : QByteArray(", ")) + line.mid(colon + 1).trimmed();
    }
    const QByteArray key = fields.value("sec-websocket-key");
    const QString origin = QString::fromUtf8(fields.value("origin"));
    QByteArray refusal, why;
    // The request line must have exactly three parts, method, target and version. A version of 0
    // therefore implies three parts, which is why the next condition may read the first of them
    // only after testing the version.
    const int version = request.size() == 3 ? HttpVersion(request.at(2)) : 400;
    if (version == 505) {
        refusal = "505 HTTP Version Not Supported", why = "HTTP version";
    } else if (version != 0 || request.at(0) != "GET") {
        refusal = "400 Bad Request", why = "no GET of HTTP/1.1";
    } else if (fields.value("sec-websocket-version").trimmed() != "13") {
        // The second line is a header that travels inside the status text: it lands directly after
        // the status line of the answer and tells the peer which WebSocket version would be taken.
        refusal = "426 Upgrade Required\r\nSec-WebSocket-Version: 13", why = "WebSocket version";
    } else if (QByteArray::fromBase64(key.trimmed()).size() != 16 || !HasToken(fields.value("connection"), "upgrade")) {
        // The key must decode from Base64 to 16 bytes, which is 24 characters with padding.
        refusal = "400 Bad Request", why = "no WebSocket key or upgrade";
    } else if (!OriginAllowed(origin)) {
        // Browsers let any page try a WebSocket to any host and send the page's origin along, so
        // the choice of pages has to be made here, before the connection is switched over.
        refusal = "403 Forbidden", why = "origin not allowed";
    }
    if (!refusal.isEmpty()) {
        connectionLog(
            Socket->peerAddress().toString(), false,
            text + QStringLiteral(" Handshake refused (") + QString::fromLatin1(why) + QStringLiteral("): ") +
                TZELWebPeerLogLimit::Quoted(QString::fromLatin1(lines.value(0))) +
                (origin.isEmpty() ? QString() : QStringLiteral(" Origin: ") + TZELWebPeerLogLimit::Quoted(origin)));
        Socket->write("HTTP/1.1 " + refusal + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        Socket->flush();
        Socket->disconnectFromHost();
        // With nothing left to write, the disconnect is finished at once and its signal has
        // already passed, so a handler connected now would never run. The socket is then deleted
        // directly.
        if (Socket->state() == QAbstractSocket::UnconnectedState) return Socket->deleteLater();
        connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        // Ends the wait for a peer that never completes the disconnect; the abort raises the
        // signal connected above, which deletes the socket. As the socket is the timer's context,
        // nothing fires once it is gone.
        QTimer::singleShot(std::min(1000, Limits.WriteTimeoutMs), Socket, [Socket] { Socket->abort(); });
        return;
    }
    // The proof that RFC 6455 asks for: the key exactly as sent, followed by the standard's fixed
    // text, hashed and put into Base64. The client works out the same value and fails the
    // connection when they differ.
    const QByteArray accept =
        QCryptographicHash::hash(key.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
            .toBase64();
    // Written to the plain socket before TZELWebSocket takes it over, so that the answer stands
    // before the first WebSocket frame.
    Socket->write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept + "\r\n\r\n");
    // Lines of connections without a password are bounded per peer: one that
    // connects again and again must not fill the log.
    connectionLog(Socket->peerAddress().toString(), false,
                  text + QStringLiteral(" Handshake: ") + Socket->peerAddress().toString() +
                      (origin.isEmpty() ? QString() : QStringLiteral(" (Origin: ") + origin + QLatin1Char(')')));
    // Limits is read here for each new connection.
    TZELWebSocket::TBounds bounds;
    bounds.MaxMessageSize = cMaxMessageSize;
    bounds.MaxOutput = Limits.MaxWebSocketOutput;
    bounds.ReadBytesPerSecond = Limits.WebSocketReadPerSecond;
    bounds.PongsPerSecond = Limits.WebSocketPongsPerSecond;
    addWebSocket(std::make_unique<TZELWebSocket>(Socket, bounds));
}

void TZEL_HTTP_Server::addWebSocket(std::unique_ptr<TZELWebSocket> Socket) {
    const QString text = Socket->peerAddress().toString() + QLatin1Char(':') + QString::number(Socket->peerPort());
    const QString peer = Socket->peerAddress().toString();
    QMutexLocker lock(&SyncAccess_CS);
    // Clients that are closing but still in the list count too. With the default of 16 per
    // address, the seventeenth connection from one address is refused even if one of the others
    // was just dropped.
    const int fromPeer = int(std::count_if(FClients.begin(), FClients.end(),
                                           [&](const std::unique_ptr<TClient>& C) { return C->Peer == peer; }));
    if (int(FClients.size()) >= cMaxWebSocketConnections || fromPeer >= Limits.MaxWebSocketsPerPeer) {
        connectionLog(
            peer, false,
            text + (fromPeer >= Limits.MaxWebSocketsPerPeer
                        ? QStringLiteral(" Connect refused: too many connections from this address (%1)").arg(fromPeer)
                        : QStringLiteral(" Connect refused: too many connections (%1)").arg(FClients.size())));
        // The 101 answer is already out, so a refusal can no longer be an HTTP status and goes as
        // a WebSocket close. No client is made for it, so none of its messages reach
        // onTextMessage.
        Socket->close(1009, QStringLiteral("Too many connections"));
        // A peer that does not take the close is cut off. The socket goes
        // then even when it had lost its peer before (no disconnect
        // follows), and at the latest with the server.
        TZELWebSocket* refused = Socket.release();
        // After release() no smart pointer owns the socket; the parent, the disconnect and the
        // timer each see to its deletion. Qt deletes an object once however often deleteLater is
        // called, so the last two may both happen.
        refused->setParent(this);
        refused->OnDisconnected = [refused] { refused->deleteLater(); };
        refused->Start();
        QTimer::singleShot(1000, refused, [refused] { refused->deleteLater(); });
        return;
    }
    auto client = std::make_unique<TClient>();
    client->Socket = std::move(Socket);
    client->Text = text;
    client->Peer = peer;
    // All three clocks start now. Left at zero they would make the next sweep see a client that
    // has been silent since the clock began, and drop it.
    client->LastHeard = client->LastPing = client->LastOutput = NowMS();
    // The callbacks may keep this pointer because the list holds the clients through unique_ptr:
    // when the vector grows, the pointers move and the clients stay in place. It is valid until
    // onDisconnected erases the entry.
    TClient* c = client.get();
    TZELWebSocket* s = c->Socket.get();
    s->OnPong = [c] { c->LastHeard = NowMS(); };
    s->OnBytesWritten = [c] { c->LastOutput = NowMS(); };
    s->OnText = [this, c](const QString& Message) { onTextMessage(c, Message); };
    // Binary data counts as a sign of life and against the rate limit, but it is only logged by
    // its size; it is never taken as a command and gets no answer.
    s->OnBinary = [this, c](const QByteArray& Data) {
        if (c->DroppedAt) return;
        c->LastHeard = NowMS();
        if (!checkRate(c)) return;
        TrafficLog(c->Text, QStringLiteral("WS IN"), QStringLiteral("[binary, %1 bytes]").arg(Data.size()));
        peerLog(c, c->Text + QStringLiteral(" Binary: %1 bytes received").arg(Data.size()));
    };
    s->OnFault = [this, c](const QString& Why) {
        QMutexLocker lock(&SyncAccess_CS);
        // Once for the connection; it ends with it.
        c->Faulted = true;
        // Marks the client as closing without calling dropClient: its messages are ignored,
        // nothing more is sent to it, and sweepClients cuts it off if it is still listed a second
        // later.
        c->DroppedAt = std::max<int64_t>(1, NowMS());
        peerLog(c, c->Text + QStringLiteral(" Error: ") + Why);
    };
    s->OnDisconnected = [this, c] { onDisconnected(c); };
    FClients.push_back(std::move(client));
    connectionLog(peer, false, text + QStringLiteral(" wsConnect"));
    // Comes last, so that whatever the socket delivers from now on finds its callbacks set and its
    // client in the list. The local client was moved away above, hence the raw pointer.
    s->Start();
}

void TZEL_HTTP_Server::onDisconnected(TClient* Client) {
    QMutexLocker lock(&SyncAccess_CS);
    for (auto it = FClients.begin(); it != FClients.end(); ++it) {
        if (it->get() != Client) continue;
        connectionLog(Client->Peer, Client->Authenticated,
                      Client->Text + QStringLiteral(" wsDisconnect= %1").arg(Client->Socket->closeCode()));
        // This runs inside a callback of that very socket, so the socket must outlive the call: it
        // is taken from the client and deleted later by the event loop.
        TZELWebSocket* socket = Client->Socket.release();
        // The callbacks hold the client's address, and the client is freed below while the socket
        // still exists for a moment. Cleared, they cannot reach it any more.
        socket->OnText = {};
        socket->OnBinary = {};
        socket->OnPong = socket->OnBytesWritten = socket->OnDisconnected = {};
        socket->OnFault = {};
        socket->deleteLater();
        // The output of a peer that let it reach its bound is freed in many
        // small blocks, which the allocator keeps for the process unless it
        // is asked to give them back: once the socket is gone, at most once a
        // second.
        if (Client->Skipped && !FTrimQueued) {
            FTrimQueued = true;
            QTimer::singleShot(1000, this, [this] {
                FTrimQueued = false;
                malloc_trim(0);
            });
        }
        // The map is keyed by the client's address. An entry left behind could be found by a later
        // client that is given the same memory, which would then wait for an answer that never
        // comes for it.
        FAuthPending.erase(Client);
        // Frees the client, so Client must not be used after this. Its subscriptions go with it,
        // which is why the counts are built anew below.
        FClients.erase(it);
        break;
    }
    refreshChannelsInUse();
}

// Counts from scratch, so whoever changes subscriptions or clients just calls this and no count
// can drift. Two clients on "fps" and one on "cpu" give cpu 1 and fps 2; a channel without
// subscribers has no entry, which ChannelPass relies on when it tests for one.
void TZEL_HTTP_Server::refreshChannelsInUse() {
    ChannelsInUseList.clear();
    for (const auto& c : FClients)
        for (const QString& s : c->Subscriptions) ++ChannelsInUseList[s.toLower()];
}

QStringList TZEL_HTTP_Server::AvailableChannels() const {
    QStringList names;
    for (const auto& [key, name] : AvailableChannelsList) names << name;
    return names;
}

QStringList TZEL_HTTP_Server::ConnectionTexts() const {
    QStringList out;
    // New clients are added at the end of the list, so prepending shows the newest first.
    for (const auto& c : FClients) out.prepend(c->Text);
    return out;
}

// Joins two maps that share lower-case keys: first the subscribed channels with their counts, then
// the offered ones nobody uses with "[0]", such as "fps [2]" and "idle [0]". The two runs are each
// in order but not together, hence the sort at the end.
QStringList TZEL_HTTP_Server::ChannelListTexts() const {
    QStringList out;
    for (const auto& [key, count] : ChannelsInUseList) {
        const auto offered = AvailableChannelsList.find(key);
        out << (offered != AvailableChannelsList.end() ? offered->second : key) + QStringLiteral(" [%1]").arg(count) +
                   (offered == AvailableChannelsList.end() ? QStringLiteral(" (unknown channel)") : QString());
    }
    for (const auto& [key, name] : AvailableChannelsList)
        if (!ChannelsInUseList.count(key)) out << name + QStringLiteral(" [0]");
    out.sort(Qt::CaseInsensitive);
    return out;
}

// Builds the message through QJsonDocument, so quotes and control characters in a payload are
// escaped. The log and the help text use it with an empty channel name.
static QByteArray EventText(const QString& Channel, const QString& Text) {
    QJsonObject params{{QStringLiteral("channel"), Channel}, {QStringLiteral("message"), Text}};
    QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("method"), QStringLiteral("sgc@event")},
                  {QStringLiteral("params"), params}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void TZEL_HTTP_Server::sendEvent(TClient* Client, const QString& Channel, const QString& Text) {
    sendText(Client, QString::fromUtf8(EventText(Channel, Text)));
}

void TZEL_HTTP_Server::sendError(TClient* Client, const QString& Text) {
    QJsonObject o{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                  {QStringLiteral("method"), QStringLiteral("sgc@error")},
                  {QStringLiteral("params"), QJsonObject{{QStringLiteral("message"), Text}}}};
    sendText(Client, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// The JSON text is built once and shared by every subscriber. Access is not asked again here: with
// protected pages, processTextMessage has already refused the subscription. A client whose output
// is full is passed over by sendText and does not hold up the others.
void TZEL_HTTP_Server::Publish(const QString& Channel, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    const QString message = QString::fromUtf8(EventText(Channel, Text));
    const QString key = Channel.toLower();
    for (const auto& c : FClients)
        if (std::any_of(c->Subscriptions.begin(), c->Subscriptions.end(),
                        [&](const QString& S) { return S.toLower() == key; }))
            sendText(c.get(), message);
}

void TZEL_HTTP_Server::Broadcast(const QString& Channel, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    const QString message = QString::fromUtf8(EventText(Channel, Text));
    // Goes to clients without regard to their subscriptions, so the check that a subscription
    // would have made is made here.
    for (const auto& c : FClients)
        if (c->Authenticated || !ProtectPages) sendText(c.get(), message);
}

bool TZEL_HTTP_Server::checkRate(TClient* Client) {
    const int64_t now = NowMS();
    // The window starts with the first message after the last one ran out, not on full seconds. 20
    // messages in it pass and the 21st ends the connection, while 40 can still pass close together
    // across the border of two windows.
    if (now - Client->RateWindowStart >= 1000) {
        Client->RateWindowStart = now;
        Client->RateCount = 0;
        Client->RateLogged = false;
    }
    if (++Client->RateCount <= cMaxMessagesPerSecond) return true;
    // A client over the limit is told once and dropped.
    if (!Client->RateLogged) {
        Client->RateLogged = true;
        WebServerLog(Client->Text + QStringLiteral(" Message refused: more than %1 messages per second; "
                                                   "connection closed")
                                        .arg(cMaxMessagesPerSecond));
        // The order matters: sendText ignores a client once it is dropped, so the error has to go
        // first.
        sendError(Client, QStringLiteral("Too many messages"));
        dropClient(Client, QStringLiteral("Too many messages"));
    }
    return false;
}

void TZEL_HTTP_Server::onTextMessage(TClient* Client, const QString& Text) {
    QMutexLocker lock(&SyncAccess_CS);
    if (Client->DroppedAt) return;
    Client->LastHeard = NowMS();
    if (!checkRate(Client)) return;
    // Comes after the rate check, so messages over the limit do not fill the traffic log.
    TrafficLog(Client->Text, QStringLiteral("WS IN"), Text);
    // What follows a password being checked waits for its answer, in order.
    if (auto pending = FAuthPending.find(Client); pending != FAuthPending.end()) {
        // Without the wait, a command sent directly after the password would be refused as not
        // authenticated. At most 20 messages are held; further ones are dropped with a log line
        // and no answer to the client.
        if (pending->second.size() < cMaxMessagesPerSecond)
            pending->second << Text;
        else
            peerLog(Client, Client->Text + QStringLiteral(" Message dropped: waiting for the password check"));
        return;
    }
    processTextMessage(Client, Text);
}

void TZEL_HTTP_Server::processTextMessage(TClient* Client, const QString& Text) {
    const QString origin = Client->Text + QStringLiteral(" Message=");
    // A text that does not start with a brace is a bare command such as ".Help". One with the
    // known prefix skips the JSON parser, and ProcessClientMessage cuts the command out of it.
    if (Text.startsWith(JsonRpcMessagePrefix) || !Text.startsWith(QLatin1Char('{'))) {
        ProcessClientMessage(Text, Client, origin);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (!doc.isObject()) {
        peerLog(Client, Client->Text + QStringLiteral(" Error=malformed message: ") + error.errorString());
        sendError(Client, QStringLiteral("Malformed message"));
        return;
    }
    const QJsonObject o = doc.object();
    const QString method = o.value(QStringLiteral("method")).toString();
    const QJsonValue params = o.value(QStringLiteral("params"));
    // The name is echoed in the answer and in the log, so its length is cut before either.
    const QString channel = params.toObject().value(QStringLiteral("channel")).toString().left(256);
    if (method == QStringLiteral("sgc@subscribe")) {
        // A channel must already be in the list that ChannelPass fills on its first pass and that
        // the adapter channels join with their first data; until then a subscription to it is
        // denied.
        const bool accept =
            AvailableChannelsList.count(channel.toLower()) > 0 && (Client->Authenticated || !ProtectPages);
        peerLog(Client, Client->Text + QStringLiteral(" BeforeSubscription[") + TZELWebPeerLogLimit::Quoted(channel) +
                            (accept ? QStringLiteral("] ACCEPTED") : QStringLiteral("] DENIED")));
        if (!accept) {
            sendError(Client, QStringLiteral("Subscription denied: ") + channel);
            return;
        }
        // Subscribing twice stores the name once but still forces the update below, so a page can
        // use it to get the current values again.
        if (!Client->Subscriptions.contains(channel, Qt::CaseInsensitive)) Client->Subscriptions << channel;
        refreshChannelsInUse();
        // ChannelPass otherwise sends only what changed, and a new subscriber would wait for the
        // next change of a value that may stand still for a long time.
        ChannelUpdateForceCompleteUpdate = true;
        WebServerLog(Client->Text + QStringLiteral(" Subscription: ") + channel);
    } else if (method == QStringLiteral("sgc@unsubscribe")) {
        Client->Subscriptions.removeIf([&](const QString& S) { return S.compare(channel, Qt::CaseInsensitive) == 0; });
        refreshChannelsInUse();
        WebServerLog(Client->Text + QStringLiteral(" UnSubscription: ") + channel);
    } else if (method == QStringLiteral("sgc@authentication")) {
        authenticate(Client, params.toObject().value(QStringLiteral("password")).toString(),
                     o.value(QStringLiteral("id")));
    } else if (method == QStringLiteral("sgc@message")) {
        ProcessClientMessage(params.toObject().value(QStringLiteral("message")).toString(), Client, origin);
    } else if (!o.contains(QStringLiteral("id"))) {
        // A notification is only logged.
        peerLog(Client, Client->Text + QStringLiteral(" Notification: Method=") + TZELWebPeerLogLimit::Quoted(method) +
                            QStringLiteral(" Params=") +
                            (method.contains(QStringLiteral("auth"), Qt::CaseInsensitive)
                                 ? QStringLiteral("***")
                                 : TZELWebPeerLogLimit::Quoted(ZELWebWithoutSecrets(QString::fromUtf8(
                                       QJsonDocument(params.toObject()).toJson(QJsonDocument::Compact))))));
    } else if (method.contains(QStringLiteral("auth"), Qt::CaseInsensitive)) {
        // A mistyped authentication carries a password, never a command.
        peerLog(Client, Client->Text + QStringLiteral(" RPC refused: Method=") + TZELWebPeerLogLimit::Quoted(method));
        sendError(Client, QStringLiteral("Unknown method"));
    } else {
        // For any other method with an id, the params are the command and the method name appears
        // only in the log: method "run" with params ".Help" runs ".Help". Params that are no
        // string are passed on as JSON text.
        const QString p = params.isString()
                              ? params.toString()
                              : QString::fromUtf8(QJsonDocument(params.toObject()).toJson(QJsonDocument::Compact));
        ProcessClientMessage(p, Client,
                             Client->Text + QStringLiteral(" RPC: ID=") +
                                 o.value(QStringLiteral("id")).toVariant().toString() + QStringLiteral(" Method=") +
                                 method + QStringLiteral(" Params=") + p);
    }
}

void TZEL_HTTP_Server::authenticate(TClient* Client, const QString& Password, const QJsonValue& Id) {
    // Without a set password there is nothing to check against; the client gets the ordinary
    // refusal and no check is started.
    if (PasswordHash.isEmpty()) return authenticated(Client, false, Id);
    // The slow hash runs on a worker; the client's next messages wait for it.
    QPointer<TZELWebSocket> socket(Client->Socket.get());
    // The client may be gone when the answer comes, so the callback keeps the socket instead of
    // the client's address and looks for the client that still owns it. After a disconnect no
    // client owns that socket, and the answer is ignored.
    const auto started = FPasswordChecks->Check(
        Client->Socket->peerAddress(), PasswordHash, Password, socket, [this, socket, Id](bool Accepted) {
            QMutexLocker lock(&SyncAccess_CS);
            const auto client = std::find_if(FClients.begin(), FClients.end(),
                                             [&](const auto& C) { return C->Socket.get() == socket.data(); });
            if (client == FClients.end()) return;
            TClient* c = client->get();
            const QStringList held = FAuthPending.count(c) ? FAuthPending[c] : QStringList();
            // Removed before the held messages run, so that an entry found in the loop below can
            // only mean that one of them started a new check.
            FAuthPending.erase(c);
            // The result is set and answered first, so the held messages already run with it.
            authenticated(c, Accepted, Id);
            // The waiting messages in order; one of them may start a check again.
            for (qsizetype i = 0; i < held.size(); ++i) {
                // Held were a command, a second password and another command: the first runs, the
                // password starts a new check, and the last command goes back to waiting behind it
                // instead of running with the old result.
                if (auto again = FAuthPending.find(c); again != FAuthPending.end()) {
                    again->second << held.mid(i);
                    break;
                }
                processTextMessage(c, held.at(i));
                // A processed message may end the connection and free the client, so the list is
                // asked before the next one is handed to it.
                if (std::none_of(FClients.begin(), FClients.end(), [&](const auto& C) { return C.get() == c; })) break;
            }
        });
    if (started == TZELWebPasswordChecks::TStart::Started) {
        // The empty entry is the mark that a check is running; from now on onTextMessage holds
        // back what this client sends.
        FAuthPending[Client];
        return;
    }
    peerLog(Client, Client->Text + QStringLiteral(" RPCAuthentication: refused unchecked: ") +
                        (started == TZELWebPasswordChecks::TStart::Busy ? QStringLiteral("too many checks waiting")
                                                                        : QStringLiteral("too many failed tries")));
    // The client gets the same answer as for a wrong password; why nothing was checked stands only
    // in the log.
    authenticated(Client, false, Id);
}

void TZEL_HTTP_Server::authenticated(TClient* Client, bool Accepted, const QJsonValue& Id) {
    // Takes the latest result whatever it was before, so a refused try also ends an earlier
    // accepted one.
    Client->Authenticated = Accepted;
    const QString line = Client->Text + QStringLiteral(" RPCAuthentication: ") +
                         (Accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
    if (Accepted)
        WebServerLog(line);
    else
        peerLog(Client, line);
    QJsonObject reply{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), Id},
                      {QStringLiteral("result"), QJsonObject{{QStringLiteral("authenticated"), Accepted}}}};
    sendText(Client, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void TZEL_HTTP_Server::peerLog(const TClient* Client, const QString& Text) {
    if (Client && Client->Authenticated) return WebServerLog(Text);
    // The bound goes by address without the port, so a peer gains no new allowance by
    // reconnecting. An empty line back means that this one is to be left out.
    const QString line = FPeerLogLimit.Line(Client ? Client->Peer : QStringLiteral("unconnected"), Text);
    if (!line.isEmpty()) WebServerLog(line);
}

void TZEL_HTTP_Server::connectionLog(const QString& Peer, bool Authenticated, const QString& Text) {
    if (Authenticated) return WebServerLog(Text);
    const QString line = FConnectionLogLimit.Line(Peer, Text);
    if (!line.isEmpty()) WebServerLog(line);
}

// ---------------------------------------------------------------------------
// Client messages
// ---------------------------------------------------------------------------

bool TZEL_HTTP_Server::CommandAllowedFromWeb(const QString& Command, QString* Refused) {
    TQMX_RemoteCommands_Manager* interpreter = ZEL_RemoteCommands_Manager;
    // Without the interpreter a text cannot be taken apart, so nothing is allowed.
    if (!interpreter) return false;
    // The commands the user offers: every dot-command, with whatever parameter
    // it is written with, named in the global web commands text and in the
    // objects' web commands. Offering one offers its interpreter entry, so a
    // page may send it with any parameter.
    std::set<const TQMX_RemoteCommand_CustomCommand*> offered;
    // A dot, a letter, and then everything up to a blank, a quote or an angle bracket: "<a
    // cmd='.Play 1'>" yields ".Play". A number such as ".5" is no command. The set is built on
    // every check, so a changed offer counts from the next command on.
    static const QRegularExpression dotCommand(QStringLiteral(R"(\.[A-Za-z][^\s<>'"]*)"));
    // The line feed keeps the last command of one text from running into the first of the other.
    const QString texts = GlobalWebCommands + QLatin1Char('\n') + FZELWebCommands_Manager->AllCommandsText();
    for (auto it = dotCommand.globalMatch(texts); it.hasNext();)
        for (auto* entry : interpreter->EntriesTaking(it.next().captured(0))) offered.insert(entry);
    // Each command of the text as the interpreter will see it: every entry
    // that may run it must be offered.
    const QStringList commands = interpreter->CommandsOfString(Command, false);
    for (const QString& c : commands) {
        const auto entries = interpreter->EntriesTaking(c);
        // A command that no entry takes is refused as well. One refused command refuses the whole
        // text, so nothing of it runs, and the caller is told the first one that failed.
        if (entries.empty() ||
            std::any_of(entries.begin(), entries.end(), [&](auto* E) { return !offered.count(E); })) {
            if (Refused) *Refused = c.trimmed();
            return false;
        }
    }
    // A text in which no command was found passes the loop without an objection, so it has to be
    // refused here.
    if (commands.isEmpty() && Refused) *Refused = Command;
    return !commands.isEmpty();
}

bool TZEL_HTTP_Server::ProcessClientMessage(const QString& Text, TClient* Client, const QString& Origin) {
    QMutexLocker lock(&SyncAccess_CS);
    SystemMessageProcessingCounter_Change(true);
    // Lowers the counter on every way out of this function; a return that missed it would leave a
    // message counted as still being processed.
    struct TDone {
        ~TDone() { SystemMessageProcessingCounter_Change(false); }
    } done;
    // An empty text counts as handled although nothing runs; with no interpreter or a closing
    // application, other texts return false.
    bool handled = Text.isEmpty();
    const QString connection = Client ? Client->Text : QStringLiteral("unconnected");
    if (Text.isEmpty() || !ZEL_RemoteCommands_Manager || ApplicationFormClosed.load()) {
        if (LoggingCopy.load() == 1)
            peerLog(Client, QStringLiteral("Message unknown[") + TZELWebPeerLogLimit::Quoted(Text) +
                                QStringLiteral(" (Handled=") + (handled ? QStringLiteral("-1") : QStringLiteral("0")) +
                                QStringLiteral(")]: ") + TZELWebPeerLogLimit::Quoted(Origin) + QStringLiteral(" [") +
                                connection + QLatin1Char(']'));
        return handled;
    }
    QString command = Text;
    if (Text.startsWith(JsonRpcMessagePrefix)) {
        // Takes the command straight from the message, without resolving JSON escapes, up to the
        // first quote followed by a brace: the rest .Help"}} gives .Help. The length is cut before
        // the search, so the search is bounded too.
        command = Text.mid(JsonRpcMessagePrefix.size(), cMaxCommandLength);
        const int end = command.indexOf(QStringLiteral("\"}"));
        if (end >= 0) command.truncate(end);
    }
    const bool mayRead = !ProtectPages || (Client && Client->Authenticated);
    // The built-in commands are tested before the general password check further down, so a
    // refresh and the help text are answered without a password. With protected pages, such a
    // refresh is acknowledged but forces nothing.
    if (command.startsWith(QStringLiteral(".Channels_Refresh"))) {
        if (mayRead) ChannelUpdateForceCompleteUpdate = true;
        WebServerLog(QStringLiteral("Command processed[.Channels_Refresh]: Refreshing all channels..."));
        return true;
    }
    if (command.startsWith(QStringLiteral(".Get_Log"))) {
        // The log goes only to connections that gave the password.
        if (!Client || !Client->Authenticated) {
            peerLog(Client, QStringLiteral("Command refused[.Get_Log]: not authenticated: ") + connection);
            if (Client) sendError(Client, QStringLiteral("Not authenticated"));
            return false;
        }
        WebServerLog(QStringLiteral("Command processed[.Get_Log]: Delivering log..."));
        const QString message =
            QString::fromUtf8(EventText(QString(), CallOr(WindowLayerServices().GetLog, QString())));
        // Goes to every client that gave the password, not only to the one that asked.
        for (const auto& c : FClients)
            if (c->Authenticated) sendText(c.get(), message);
        return true;
    }
    if (command.startsWith(QStringLiteral(".Help")) || command.startsWith(QStringLiteral(".?")) ||
        command.startsWith(QLatin1Char('?'))) {
        WebServerLog(QStringLiteral("Command processed[.Help]: Delivering help info: ") + cHelpText);
        // Connections that gave the password get it, and the one that asked.
        const QString message = QString::fromUtf8(EventText(QString(), cHelpText));
        for (const auto& c : FClients)
            if (c->Authenticated || c.get() == Client) sendText(c.get(), message);
        return true;
    }
    QString origin = Origin + QStringLiteral("[") + connection + QLatin1Char(']');
    // Everything past this point needs the password. It also settles that Client is not null,
    // which the calls below rely on.
    if (!Client || !Client->Authenticated) {
        // Refusals are short and bounded per peer: a flood of them must not fill the log.
        peerLog(Client, QStringLiteral("Command refused[") + TZELWebPeerLogLimit::Quoted(command) +
                            QStringLiteral("]: not authenticated: ") + connection);
        if (Client) sendError(Client, QStringLiteral("Not authenticated"));
        return false;
    }
    QString refused;
    if (!CommandAllowedFromWeb(command, &refused)) {
        WebServerLog(QStringLiteral("Command refused[") + TZELWebPeerLogLimit::Quoted(command) +
                     QStringLiteral("]: \"") + TZELWebPeerLogLimit::Quoted(refused) +
                     QStringLiteral("\" is not offered to the web: ") + connection);
        sendError(Client, QStringLiteral("Command not allowed: ") + refused);
        return false;
    }
    // Runs with SyncAccess_CS held, so other threads wait for the command to finish. The lock is
    // recursive, so a command that leads back to Publish on this thread does not block itself.
    handled = ZEL_RemoteCommands_Manager->ExecuteCommand(command, nullptr, false, false, TRemoteCommandSource::Network);
    WebServerLog(QStringLiteral("Command execution[") + command + QStringLiteral(" (Handled=") +
                 (handled ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(")]: ") + origin);
    return handled;
}

// ---------------------------------------------------------------------------
// Channel pass
// ---------------------------------------------------------------------------

void TZEL_HTTP_Server::ChannelPass() {
    QMutexLocker lock(&SyncAccess_CS);
    const bool complete = ChannelUpdateForceCompleteUpdate || BuildAvailableChannelsList;
    // Cleared before the keys and payloads run, so that a request raised while they do stands for
    // the next pass.
    ChannelUpdateForceCompleteUpdate = false;
    std::vector<QString> keys(FChannels.size());
    for (size_t i = 0; i < FChannels.size(); ++i) {
        TChannel& ch = FChannels[i];
        // Each key is read once at the start and kept as the record, so a value that changes later
        // in the pass still differs next time. With a record of "25", a key of "25" is skipped;
        // "30" is published and becomes the record.
        keys[i] = ch.Key();
        if (!complete && keys[i] == ch.Record) continue;
        // A change without a subscriber builds no payload but is recorded all the same, which is
        // why a new subscription has to force a complete pass.
        if (ChannelsInUseList.count(ch.Name.toLower())) {
            const QString payload = ch.Payload();
            Publish(ch.Name, payload);
            if (ChannelLogCopy.load() == 1)
                WebServerLog(QStringLiteral("Channel[") + ch.Name + QStringLiteral("] send: ") + payload);
        }
        AvailableChannelsList.emplace(ch.Name.toLower(), ch.Name);
    }
    BuildAvailableChannelsList = false;
    // The web commands' record takes the tag at the end of the pass: building
    // the text updates the objects' records, which moves the tag again.
    for (size_t i = 0; i < FChannels.size(); ++i)
        FChannels[i].Record = FChannels[i].Name == QStringLiteral("ZELWebCommands") ? FChannels[i].Key() : keys[i];
}

void TZEL_HTTP_Server::AddDataToChannel_ZEL_NET_Adapter(int Address, const QString& Data) {
    // The address decides the size of the vector and the number of possible channels; data for
    // addresses outside 0 to 1023 is dropped silently.
    if (Address < 0 || Address > 1023) return;
    QMutexLocker lock(&SyncAccess_CS);
    if (int(ChannelDataToSend_ZEL_NET_Adapter.size()) < Address + 1)
        ChannelDataToSend_ZEL_NET_Adapter.resize(Address + 1);
    QString& slot = ChannelDataToSend_ZEL_NET_Adapter[Address];
    slot += Data;
    if (slot.isEmpty()) return;
    const QString name = QStringLiteral("ZELNETAdapter%1").arg(Address);
    // The channel comes into being with its first data, and pages can subscribe only from then on.
    // It is not part of FChannels, so a forced update does not repeat it: a new subscriber gets
    // the data that arrives next.
    AvailableChannelsList.emplace(name.toLower(), name);
    if (ChannelsInUseList.count(name.toLower())) {
        Publish(name, slot);
        if (ChannelLogCopy.load() == 1)
            WebServerLog(QStringLiteral("Channel[") + name + QStringLiteral("] send: ") + slot);
    }
    // Emptied whether or not anyone was subscribed. Data that nobody listens to is not kept, as it
    // would pile up and go out late.
    slot.clear();
}
