#pragma once
// The web server: one HTTP server with WebSocket support on one port. A
// browser loads the start page and the files below its folder, opens a
// WebSocket, subscribes to live-state channels and sends commands.
//
// Commands from the web run only when the connection gave the server's
// password and only when every command of the text is one the user offers
// to the web (the "GlobalWebCommands" text of the server and the objects'
// web commands); the interpreter itself refuses system commands from the
// network unless the user allows them. Every input is bounded: message size,
// request bodies, HTTP and WebSocket connections (in all and per peer
// address), messages per second of a connection, the output waiting for a
// peer, and the time a connection may stay idle, slow or unread.

#include "webserver/ZELWeb_Managers.h"
#include "webserver/ZELWeb_PeerGuards.h"
#include "webserver/ZELWeb_WebSocket.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QJsonValue;
class QTcpSocket;
class QTimer;
class TZELWebFrontServer;
class TZELWebHttpServer;
class TZELWebFileCache;
class QTcpServer;

class TZEL_HTTP_Server : public QObject {
public:
    static constexpr qint64 cMaxMessageSize = 64 * 1024;
    static constexpr int cMaxWebSocketConnections = 256;
    static constexpr int cMaxMessagesPerSecond = 20;
    static constexpr int cMaxCommandLength = 49152;

    // The bounds on connections and traffic; tests shorten the times.
    struct TLimits {
        int HeadTimeoutMs = 10000;   // a request head complete within
        int BodyTimeoutMs = 30000;   // a request body complete within
        int IdleTimeoutMs = 15000;   // a kept connection without a new request
        int WriteTimeoutMs = 30000;  // output that the peer does not take
        int MaxHttpConnections = 128;
        int MaxHttpConnectionsPerPeer = 24;
        qint64 MaxRequestBody = 64 * 1024;
        qint64 MaxHttpOutput = 4 * 1024 * 1024;  // queued answers of a peer that does not read
        qint64 FileChunk = 64 * 1024;            // files above 4 chunks are sent piece by piece
        int MaxWebSocketsPerPeer = 16;
        int WebSocketIdleTimeoutMs = 60000;  // nothing, not even a pong, heard for so long
        qint64 MaxWebSocketOutput = 1024 * 1024;
        qsizetype WebSocketReadPerSecond = 2 * 1024 * 1024;  // more waits for the next second
        int WebSocketPongsPerSecond = 10;                    // more pings go unanswered
    };
    TLimits Limits;

    explicit TZEL_HTTP_Server(QObject* Parent = nullptr);
    ~TZEL_HTTP_Server() override;

    // ---- Settings (section "HTTP Server") ----------------------------------
    QString Port = QStringLiteral("80");
    QString Interface;  // address to listen on; empty: every interface
    QString Page;
    QString GlobalWebCommands;
    bool Logging = false;
    bool Channels_LogOutput = false;
    bool Enabled = false;
    // Pages and live state only for clients that gave the password.
    bool ProtectPages = false;
    // The origins whose pages may open a WebSocket: host names or addresses
    // (or whole origins such as "http://stage:8080"), separated by commas or
    // blanks; "*" allows every origin. Empty: the server's own host names and
    // addresses. A request without an origin (no browser page) is let in.
    QString AllowedOrigins;
    bool OriginAllowed(const QString& Origin) const;
    QString PasswordHash;  // salted slow hash; empty: no password, no commands
    void LoadSettings();
    void SaveSettings();
    void SetPassword(const QString& Password);
    // Checks a port text; false with a message for a text that is no port.
    bool SetPortText(const QString& Text);

    // ---- Running -------------------------------------------------------------
    // Main-pass work: settings on the first call, the enable check every 5 s,
    // the channel pass every 50 ms.
    void IdleAction(QObject* Sender, int64_t IdleTime);
    // Starts or stops the server; false when it could not start.
    bool SetEnabled(bool aEnabled);
    bool IsRunning() const;
    // The settings were read (first idle pass).
    bool SettingsLoaded() const { return FormIsInitialized; }
    quint16 ServerPort() const { return FServerPort; }
    // The last start failure (empty after a good start).
    QString LastStartError;
    void FormWillBeClosed();

    // The log of the web server; any thread.
    static void WebServerLog(const QString& Text);
    QStringList TakeLogLines();
    // The traffic log file (Logs folder, program name + "_ZEL-WebServerLog.txt"):
    // requests and WebSocket messages in and out, line by line, while on.
    // The idle pass makes it follow the "Logging" switch.
    void SetTrafficLogging(bool On);
    bool TrafficLogEnabled() const { return FTrafficLogEnabled.load(); }
    // The size the traffic log file may reach; the file then becomes the
    // newest of cTrafficLogBackups numbered backups and a new one begins.
    static constexpr qint64 cTrafficLogMaxSize = 16 * 1024 * 1024;
    static constexpr int cTrafficLogBackups = 3;
    std::atomic<qint64> TrafficLogMaxSize{cTrafficLogMaxSize};
    QString TrafficLogFileName() const { return FTrafficLogFileName; }
    void TrafficLog(const QString& Connection, const QString& Kind, const QString& Text);

    // ---- Channels ------------------------------------------------------------
    void ChannelPass();
    void ForceUpdate() { ChannelUpdateForceCompleteUpdate = true; }
    void AddDataToChannel_ZEL_NET_Adapter(int Address, const QString& Data);
    void ZELWebCommands_LastChangedTag_INC() { FZELWebCommands_LastChangedTag.fetch_add(1); }
    QStringList AvailableChannels() const;
    // For the window: the clients (IP:port) and the channels as
    // name + " [" + subscriptions + "]".
    QStringList ConnectionTexts() const;
    QStringList ChannelListTexts() const;
    int ConnectionCount() const { return int(FClients.size()); }
    // Open HTTP connections (before and after their request head).
    int HttpConnectionCount() const;
    // Bytes queued for the peers of every HTTP and WebSocket connection.
    qint64 QueuedOutputBytes() const;

    // ---- Tools ---------------------------------------------------------------
    void Publish(const QString& Channel, const QString& Text);
    void Broadcast(const QString& Channel, const QString& Text);

    TZELWebCommands_Manager& WebCommandsManager() { return *FZELWebCommands_Manager; }
    TZELWebControlStates_Manager& ControlStatesManager() { return *FZELWebControlStates_Manager; }
    TZELWebPasswordChecks& PasswordChecks() { return *FPasswordChecks; }

    // One WebSocket client.
    struct TClient {
        std::unique_ptr<TZELWebSocket> Socket;
        QString Text;  // IP:port
        bool Authenticated = false;
        QStringList Subscriptions;
        int64_t RateWindowStart = 0;
        int RateCount = 0;
        bool RateLogged = false;
        QString Peer;           // the address alone
        int64_t LastHeard = 0;  // last message or pong
        int64_t LastPing = 0;
        int64_t LastOutput = 0;  // last progress of the output
        int64_t DroppedAt = 0;   // closing; everything it sends is ignored
        bool Skipped = false;    // an update was left out while its output was full
        bool Faulted = false;    // the connection failed for what its peer did
    };
    // A client text; true when it was handled.
    bool ProcessClientMessage(const QString& Text, TClient* Client, const QString& Origin);
    // Whether every command of the text is offered to the web.
    bool CommandAllowedFromWeb(const QString& Command, QString* Refused = nullptr);

private:
    friend class TZELWebHttpServer;
    friend class TZELWebFrontServer;
    struct TChannel;
    void buildChannels();
    // Peer: the address the request comes from; its lines are bounded per peer.
    bool handleHttp(const QString& Peer, const QByteArray& Method, const QString& Document,
                    const QByteArray& Authorization, QByteArray& Body, QByteArray& ContentType, int& Status,
                    QString* StreamFile = nullptr);
    bool httpAuthorized(const QByteArray& Authorization);
    // Answers the opening handshake whose head (without its empty line) was
    // taken from Socket, and takes the connection as a client.
    void openWebSocket(QTcpSocket* Socket, const QByteArray& Head);
    void addWebSocket(std::unique_ptr<TZELWebSocket> Socket);
    void onTextMessage(TClient* Client, const QString& Text);
    void processTextMessage(TClient* Client, const QString& Text);
    void authenticate(TClient* Client, const QString& Password, const QJsonValue& Id);
    void authenticated(TClient* Client, bool Accepted, const QJsonValue& Id);
    // A line about what Client sent: bounded per peer while it is not authenticated.
    void peerLog(const TClient* Client, const QString& Text);
    // A line about a WebSocket connection of Peer: bounded per peer (its
    // own bound) unless the connection gave the password.
    void connectionLog(const QString& Peer, bool Authenticated, const QString& Text);
    // A log text as it is logged (without passwords and line breaks at its
    // end), and the entry of such a text.
    static QString LogText(const QString& Text);
    static void logText(const QString& Text);
    struct TServedLine {
        QString Document;
        QByteArray Type;
        QString Path;
        QString Text;
    };
    TServedLine FServedLine;  // under SyncAccess_CS
    // Holds a first request with a password that is not known to be good
    // until its check has answered; false when it goes on at once.
    bool holdForPasswordCheck(QTcpSocket* Socket, const QByteArray& Head, std::function<void()> Dispatch);
    void onDisconnected(TClient* Client);
    void sendEvent(TClient* Client, const QString& Channel, const QString& Text);
    void sendError(TClient* Client, const QString& Text);
    void sendText(TClient* Client, const QString& Text);
    bool checkRate(TClient* Client);
    void refreshChannelsInUse();
    void sweepClients();
    void dropClient(TClient* Client, const QString& Reason);
    QString suggestFreePort() const;

    // Serialises the connection threads with the window: the server, the clients and their state.
    // Recursive: AddDataToChannel_ZEL_NET_Adapter and ChannelPass call Publish, and
    // addWebSocket calls onTextMessage and onDisconnected, under it.
    QRecursiveMutex SyncAccess_CS;
    std::unique_ptr<TZELWebHttpServer> FServer;
    TZELWebFrontServer* FFront = nullptr;  // owned by FServer
    std::unique_ptr<QTimer> FSweep;
    quint16 FServerPort = 0;
    std::vector<std::unique_ptr<TClient>> FClients;
    std::map<QString, int> ChannelsInUseList;          // lower-case name -> subscriptions
    std::map<QString, QString> AvailableChannelsList;  // lower-case name -> name
    bool BuildAvailableChannelsList = true;
    bool ChannelUpdateForceCompleteUpdate = false;
    std::vector<QString> ChannelDataToSend_ZEL_NET_Adapter{QString()};
    std::vector<TChannel> FChannels;
    std::atomic<int32_t> FZELWebCommands_LastChangedTag{0};
    std::unique_ptr<TZELWebControlStates_Manager> FZELWebControlStates_Manager;
    std::unique_ptr<TZELWebCommands_Manager> FZELWebCommands_Manager;
    bool FormIsInitialized = false;
    int64_t FNextSetEnabled_IdleTime = 0;
    int64_t FLastChannelPass = 0;
    bool FStartRequested = false;
    bool FTrimQueued = false;  // freed memory is given back to the system soon
    // Authorization headers whose password was checked good (a few, newest last).
    QList<QByteArray> FGoodAuthorizations;
    std::unique_ptr<TZELWebPasswordChecks> FPasswordChecks;
    // The small files served last (under SyncAccess_CS).
    std::unique_ptr<TZELWebFileCache> FFileCache;
    // Clients whose password is being checked, with the messages they sent since.
    std::map<const TClient*, QStringList> FAuthPending;
    TZELWebPeerLogLimit FPeerLogLimit;
    // The lines of the requests a peer sends and of its WebSocket
    // connections, each bounded in the same way.
    TZELWebPeerLogLimit FRequestLogLimit;
    TZELWebPeerLogLimit FConnectionLogLimit;
    // Guards the traffic log file.
    std::mutex FTrafficLog_CS;
    QFile FTrafficLog;
    QString FTrafficLogFileName;
    std::atomic<bool> FTrafficLogEnabled{false};
};

// The one web server: an observer of the object src/app owns (null while
// the server is not created).
extern TZEL_HTTP_Server* FormZEL_HTTP_Server;
