#pragma once
// Message-driven TCP (and UDP) socket components. Each component watches its
// non-blocking sockets through the Qt event loop of the thread that created
// it and turns every network event into calls of its virtual operations and
// events. No worker threads; no blocking waits except the optional
// receive-completely mode.
//
// Error codes and texts are the Winsock ones (10035 would block, 10061
// connection refused, ...), so logs and peers read the same on every system.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

class TSimpleTCPClient;
class TSocketWatch;

// The one exception class of the components.
class ESimpleTCPClientException : public std::runtime_error {
public:
    explicit ESimpleTCPClientException(const QString& Msg);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

using TSocketHandle = intptr_t;
constexpr TSocketHandle INVALID_SOCKET_HANDLE = -1;
constexpr int SOCKET_ERROR_RESULT = -1;

// Network events, as the notification carries them.
enum : int {
    ZEL_FD_READ = 1,
    ZEL_FD_WRITE = 2,
    ZEL_FD_ACCEPT = 8,
    ZEL_FD_CONNECT = 16,
    ZEL_FD_CLOSE = 32,
};

// Winsock codes used by the components.
enum : int {
    WSAEFAULT_CODE = 10014,
    WSAEWOULDBLOCK_CODE = 10035,
    WSAECONNRESET_CODE = 10054,
    WSAECONNREFUSED_CODE = 10061,
    WSAHOST_NOT_FOUND_CODE = 11001,
};

// Most bytes one read event of a stream connection takes; what is left
// is read at the next pass of the event loop.
constexpr int cSimpleTCPMaxReadPerEvent = 64 * 1024;

// The Winsock code of a system error number (0 stays 0).
int SocketErrorFromErrno(int Errno);
// The Winsock text of a code; "Not a WinSock error ?" for others.
QString SocketErrorText(int Code);
// A 32-bit IPv4 address in network byte order as dotted text.
QString InAddrToStr(uint32_t NetworkOrderAddress);

class TCustomSimpleSocket;
class TSimpleTCPServer;

using TSimpleTCPAcceptEvent = std::function<void(TCustomSimpleSocket* Sender, TSimpleTCPClient* Client, bool& Accept)>;
using TSimpleTCPServerEvent = std::function<void(TCustomSimpleSocket* Sender, TSimpleTCPClient* Client)>;
using TSimpleTCPServerDataAvailEvent =
    std::function<void(TCustomSimpleSocket* Sender, TSimpleTCPClient* Client, int DataSize)>;
using TSimpleTCPClientDataAvailEvent = std::function<void(TCustomSimpleSocket* Sender, int DataSize)>;
// Stream: a rewound in-memory stream with the bytes of one read; handlers must
// not keep it.
using TSimpleTCPServerIOEvent =
    std::function<void(TCustomSimpleSocket* Sender, TSimpleTCPClient* Client, QIODevice& Stream)>;
using TSimpleTCPClientIOEvent = std::function<void(TCustomSimpleSocket* Sender, QIODevice& Stream)>;
using TSimpleTCPErrorEvent =
    std::function<void(TCustomSimpleSocket* Sender, TSocketHandle Socket, int ErrorCode, const QString& ErrorMsg)>;
using TSimpleNotifyEvent = std::function<void(TCustomSimpleSocket* Sender)>;

class TCustomSimpleSocket : public QObject {
public:
    explicit TCustomSimpleSocket(QObject* Owner = nullptr);
    ~TCustomSimpleSocket() override;

    bool UDPSocket() const { return FUDPSocket; }
    void SetUDPSocket(bool Value);
    QString UDPMulticastIP() const { return FUDPMulticastIP; }
    void SetUDPMulticastIP(const QString& Value) { FUDPMulticastIP = Value; }
    bool TCPNoDelay() const { return FTCPNoDelay; }
    void SetTCPNoDelay(bool Value) { FTCPNoDelay = Value; }
    // Most bytes one read event of a stream connection takes (at least 1).
    int MaxReadPerEvent() const { return FMaxReadPerEvent; }
    void SetMaxReadPerEvent(int Value) { FMaxReadPerEvent = std::max(1, Value); }
    int SendTimeout() const { return FSendTimeout; }
    void SetSendTimeout(int Value) { FSendTimeout = Value; }
    int RecvTimeout() const { return FRecvTimeout; }
    void SetRecvTimeout(int Value) { FRecvTimeout = Value; }
    int SendBufferSize() const { return FSendBufferSize; }
    void SetSendBufferSize(int Value);
    int RecvBufferSize() const { return FRecvBufferSize; }
    void SetRecvBufferSize(int Value);

    TSimpleNotifyEvent OnWrite;
    TSimpleTCPErrorEvent OnError;
    TSimpleTCPServerEvent OnDestroy;

    // True while the last "would block" is less than 100 ms old.
    bool SendingBLOCKED() const;
    int LastSocketErrorCode() const { return FLastSocketErrorCode; }
    QString LastErrorMsg() const { return FLastErrorMsg; }
    bool AllowChangeHostAndPortOnConnection() const { return FAllowChangeHostAndPortOnConnection; }
    void SetAllowChangeHostAndPortOnConnection(bool Value) { FAllowChangeHostAndPortOnConnection = Value; }
    QString Host() const { return FHost; }
    virtual void SetHost(const QString& Value) = 0;
    quint16 Port() const { return FPort; }
    virtual void SetPort(quint16 Value) = 0;
    TSocketHandle Socket() const { return FSocket; }
    void SetSocket(TSocketHandle Value) { FSocket = Value; }
    QString ConnectionIP_resolved() const { return FConnectionIP_resolved; }
    // True while a socket notification is being handled.
    bool WithinUMTPCPSelect() const { return FWithinUMTPCPSelect; }
    // Bytes taken by Send but not yet handed to the system (the socket could
    // not take them at once); they leave first when it can.
    qsizetype PendingSendBytes() const { return FPendingSend.size() - FPendingSendOffset; }
    // Forgets those bytes (a connection about to be dropped).
    void ClearPendingSendBytes() { ClearPendingSend(); }

    // One socket notification: the event (ZEL_FD_*) and its error code.
    void WMSocketNotify(TSocketHandle Socket, int Event, int ErrorCode);

protected:
    virtual void DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent);
    // Keeps the error's code and text; false for no error or "would block".
    bool NoteError(int ErrorCode);
    virtual void DoAccept() = 0;
    virtual void DoConnect(TSocketHandle Socket) = 0;
    virtual void DoWrite(TSocketHandle Socket);
    virtual void DoClose(TSocketHandle Socket) = 0;
    virtual void DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) = 0;
    virtual void DoRead(TSimpleTCPClient* Client, QIODevice& Stream) = 0;
    // The component that owns Socket (this one, or a listed connection).
    virtual TCustomSimpleSocket* SocketOwner(TSocketHandle Socket);
    // The listed connection of Socket; none in a client.
    virtual TSimpleTCPClient* ConnectionOfSocket(TSocketHandle Socket);
    // The component whose event-loop watch serves this component's socket
    // (the server for an accepted connection).
    virtual TCustomSimpleSocket* Selector() { return this; }

    int SendBuf(TSocketHandle Socket, const char* Buffer, qsizetype Length);
    int SendStreamData(TSocketHandle Socket, QIODevice* Stream);
    int ReceiveBuf(TSocketHandle Socket, char* Buffer, int Size, bool ReceiveCompletely);
    int ReceiveToStream(TSocketHandle Socket, QIODevice& Stream, int Size, bool ReceiveCompletely);

    // Watching sockets through the event loop.
    void Select(TSocketHandle Socket, int Events, bool Connecting);
    void Unselect(TSocketHandle Socket);
    void WantWriteNotification(TSocketHandle Socket);
    // Hands pending bytes of Socket's owner to the system; false when a send
    // error was reported.
    bool FlushPendingSend(TSocketHandle Socket);
    // Forgets pending bytes (the socket is closing).
    void ClearPendingSend();
    // Closes a socket handle of this component, reporting a failure.
    bool CloseSocketHandle(TSocketHandle Socket);
    bool SetSocketOptionInt(TSocketHandle Socket, int Level, int Option, int Value);

    bool FAllowChangeHostAndPortOnConnection = false;
    QString FHost;
    quint16 FPort = 0;
    TSocketHandle FSocket = INVALID_SOCKET_HANDLE;
    int64_t FSendingBlocked_Time = 0;
    int FLastSocketErrorCode = 0;
    QString FLastErrorMsg;
    bool FWithinUMTPCPSelect = false;
    bool FUDPSocket = false;
    QString FUDPMulticastIP;
    uint32_t FMulticastGroup = 0;  // network order; 0 = none joined
    uint32_t FSockAddr = 0;        // network order, for connect/sendto
    uint32_t FUDPRemoteAddr = 0;
    quint16 FUDPRemotePort = 0;
    int FSendBufferSize = 8192;
    int FSendTimeout = 45000;
    int FRecvBufferSize = 8192;
    int FRecvTimeout = 45000;
    bool FTCPNoDelay = true;
    QString FConnectionIP_resolved;
    bool FIsServer = false;
    int FMaxReadPerEvent = cSimpleTCPMaxReadPerEvent;

private:
    friend class TSocketWatch;
    friend class TSimpleTCPServer;
    friend class TSimpleTCPClient;
    void WatchReadable(TSocketHandle Socket);
    void WatchWritable(TSocketHandle Socket);

    QByteArray FPendingSend;
    qsizetype FPendingSendOffset = 0;
    std::map<TSocketHandle, TSocketWatch*> FWatches;
};

class TSimpleTCPClient : public TCustomSimpleSocket {
public:
    explicit TSimpleTCPClient(QObject* Owner = nullptr);
    ~TSimpleTCPClient() override;

    bool AutoTryReconnect() const { return FAutoTryReconnect; }
    void SetAutoTryReconnect(bool Value) { FAutoTryReconnect = Value; }
    bool Connected() const { return FConnected; }
    // Opens (True) or closes (False) the connection.
    virtual void SetConnected(bool Value);
    bool ConditionallyConnected() const { return FConditionallyConnected; }

    void SetHost(const QString& Value) override;
    void SetPort(quint16 Value) override;
    // Host as a number, first part in the highest byte.
    uint32_t IP() const;
    void SetIP(uint32_t Value);

    TSimpleNotifyEvent OnConnected;
    TSimpleNotifyEvent OnDisconnected;
    TSimpleTCPClientDataAvailEvent OnDataAvailable;
    TSimpleTCPClientIOEvent OnRead;

    // Results are byte counts. The whole buffer is taken or none of it: when
    // the system takes only part, the rest leaves as soon as the socket can
    // take it; while earlier bytes wait, a new send is refused with 10035.
    int Send(const char* Buffer, int BufLength);
    int Send(const QChar* Buffer, int BufLength);  // BufLength in characters
    int Send(const QString& Text) { return Send(Text.constData(), int(Text.size())); }
    int SendStream(QIODevice* Stream);
    int Receive(char* Buffer, int BufLength, bool ReceiveCompletely);
    int Receive(QChar* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveStream(QIODevice& Stream, int DataSize, bool ReceiveCompletely);
    // Reads nothing more from the connection for Ms: what the peer sends
    // meanwhile waits in the system's buffers, and the peer's sending slows
    // down to what is taken.
    void PauseReading(int Ms);

protected:
    void DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent) override;
    void DoAccept() override;
    void DoConnect(TSocketHandle Socket) override;
    void DoClose(TSocketHandle Socket) override;
    void DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) override;
    void DoRead(TSimpleTCPClient* Client, QIODevice& Stream) override;
    TCustomSimpleSocket* Selector() override;

private:
    friend class TSimpleTCPServer;
    friend class TCustomSimpleSocket;
    void Open();
    void Close();

    bool FAutoTryReconnect = false;
    bool FConditionallyConnected = false;
    bool FConnected = false;
    bool FClosing = false;
    // Accepted connection: the server that watches its socket.
    TSimpleTCPServer* FServer = nullptr;
};

class TSimpleTCPServer : public TCustomSimpleSocket {
public:
    explicit TSimpleTCPServer(QObject* Owner = nullptr);
    ~TSimpleTCPServer() override;

    bool Listen() const { return FListen; }
    virtual void SetListen(bool Value);
    void SetHost(const QString& Value) override;
    void SetPort(quint16 Value) override;
    // Closes one connection, reports it and frees it from the next pass of
    // the event loop (safe from inside that connection's own events).
    void DropConnectionLater(TSimpleTCPClient* Client);
    // The local IPv4 address to listen on (taken at the next listen); empty
    // or not an address: every address of this computer.
    void SetBindIP(const QString& Value);
    QString LocalHostName();
    QString LocalIP();
    const QList<TSimpleTCPClient*>& Connections() const { return FConnections; }

    TSimpleTCPAcceptEvent OnAccept;
    TSimpleTCPServerEvent OnClientConnected;
    TSimpleTCPServerEvent OnClientDisconnected;
    TSimpleTCPServerDataAvailEvent OnClientDataAvailable;
    TSimpleTCPServerIOEvent OnClientRead;

    int Send(TSimpleTCPClient* Client, const char* Buffer, int BufLength);
    int Send(TSimpleTCPClient* Client, const QChar* Buffer, int BufLength);
    int Send(TSimpleTCPClient* Client, const QString& Text) { return Send(Client, Text.constData(), int(Text.size())); }
    int SendStream(TSimpleTCPClient* Client, QIODevice* Stream);
    void Broadcast(const char* Buffer, int BufLength);
    void Broadcast(const QChar* Buffer, int BufLength);
    void BroadcastStream(QIODevice* Stream);
    int Receive(TSimpleTCPClient* Client, char* Buffer, int BufLength, bool ReceiveCompletely);
    int Receive(TSimpleTCPClient* Client, QChar* Buffer, int BufLength, bool ReceiveCompletely);
    int ReceiveStream(TSimpleTCPClient* Client, QIODevice& Stream, int DataSize, bool ReceiveCompletely);

protected:
    void DoError(TSocketHandle Socket, int ErrorCode, bool CallEvent) override;
    void DoAccept() override;
    void DoConnect(TSocketHandle Socket) override;
    void DoClose(TSocketHandle Socket) override;
    void DoDataAvailable(TSimpleTCPClient* Client, int DataSize, bool& Handled) override;
    void DoRead(TSimpleTCPClient* Client, QIODevice& Stream) override;
    TCustomSimpleSocket* SocketOwner(TSocketHandle Socket) override;
    TSimpleTCPClient* ConnectionOfSocket(TSocketHandle Socket) override;

private:
    friend class TSimpleTCPClient;
    void AcceptClient(TSocketHandle Socket, uint32_t PeerAddress, quint16 PeerPort);
    // Closes, reports and frees one listed connection.
    void DropConnection(TSimpleTCPClient* Client, bool ReportDisconnect);

    bool FListen = false;
    uint32_t FBindAddress = 0;  // network order; 0 = every address
    QList<TSimpleTCPClient*> FConnections;
};

// This computer's name; empty when the system does not tell it (reported
// through Server's error handling when one is given).
QString LocalHostNameOf(TCustomSimpleSocket* Server);
// This computer's first IPv4 address as dotted text; empty when none.
QString LocalIPAddress(TCustomSimpleSocket* Server);
// The first IPv4 address of a host name as dotted text; empty when the name
// does not resolve. Blocks while the system resolves.
QString ResolveHostIPv4(const QString& HostName);
