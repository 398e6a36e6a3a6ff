#pragma once
// The server side of one WebSocket connection (RFC 6455) on a TCP socket
// whose opening handshake was answered. Frames are read as they arrive, so
// a fault shows at the byte that makes it: a frame without a mask, with
// reserved bits or an unknown opcode fails the connection with 1002, text
// that is no UTF-8 with 1007 as soon as the bad byte is here (not when the
// frame or message ends), a message over the size bound with 1009. What one
// peer may cost is bounded: the bytes read each second (reading pauses for
// the rest of the second, and the peer's sending waits), the pings answered
// each second (a peer sending ten times as many is cut off with 1008), and
// the output that waits for the peer (a pong or ping that would go past it
// ends the connection).

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTcpSocket;
class QTimer;
class TZELNetReadBudget;

// UTF-8 checked byte by byte: overlong forms, surrogates and code points
// above U+10FFFF are refused at the first byte that shows them.
class TZELWebUtf8Check {
public:
    // False from the first byte that makes the text no UTF-8.
    bool Add(const char* Data, qsizetype Size);
    // No sequence is left open.
    bool Complete() const { return FNeed == 0; }

private:
    int FNeed = 0;
    uchar FLow = 0x80, FHigh = 0xBF;  // range of the next continuation byte
};

class TZELWebSocket : public QObject {
public:
    struct TBounds {
        qint64 MaxMessageSize = 64 * 1024;
        qint64 MaxOutput = 1024 * 1024;
        qsizetype ReadBytesPerSecond = 2 * 1024 * 1024;
        int PongsPerSecond = 10;
    };
    // Takes the socket; Pending: bytes after the handshake that were read with it.
    TZELWebSocket(QTcpSocket* Socket, const TBounds& Bounds);
    ~TZELWebSocket() override;

    std::function<void(const QString&)> OnText;
    std::function<void(const QByteArray&)> OnBinary;
    std::function<void()> OnPong;
    std::function<void()> OnBytesWritten;
    std::function<void()> OnDisconnected;
    // The connection failed or was ended for its peer's fault; called once.
    std::function<void(const QString& Why)> OnFault;

    // Reads what is already here (call once the callbacks are set).
    void Start();
    void sendTextMessage(const QString& Text);
    void ping();
    // Sends a close frame; the connection ends when the peer answers it.
    void close(int Code, const QString& Reason = QString());
    void abort();
    qint64 bytesToWrite() const;
    QHostAddress peerAddress() const { return FPeerAddress; }
    quint16 peerPort() const { return FPeerPort; }
    // The code of the close frame received or sent first; 1006 without one.
    int closeCode() const { return FCloseCode; }
    bool IsConnected() const;

private:
    void onReadyRead();
    void take(const char* Data, qsizetype Size);
    bool header();
    void payload(const char* Data, qsizetype Size);
    void frameDone();
    void control();
    void fail(int Code, const QString& Why);
    // Writes a frame; false (and the connection ends) when it would pass the output bound.
    bool writeFrame(uchar Opcode, const QByteArray& Payload, bool Bounded);

    QTcpSocket* FSocket;
    TBounds FBounds;
    std::unique_ptr<TZELNetReadBudget> FBudget;
    std::unique_ptr<QTimer> FResume;
    QHostAddress FPeerAddress;
    quint16 FPeerPort = 0;
    int FCloseCode = 1006;
    bool FCloseSent = false;
    bool FFailed = false;  // nothing more is read
    bool FDisconnectedTold = false;
    // The frame being read.
    QByteArray FHead;
    int FHeadNeed = 2;
    bool FFin = false;
    uchar FOpcode = 0;
    uchar FMask[4] = {};
    quint64 FLeft = 0;
    quint64 FAt = 0;  // payload bytes of the frame read so far
    QByteArray FControl;
    // The message being read (text or binary, over its fragments).
    bool FInMessage = false;
    bool FMessageText = false;
    QByteArray FMessage;
    TZELWebUtf8Check FUtf8;
    // Pings answered in the current second.
    int64_t FPongWindow = 0;
    int FPongs = 0;
};
