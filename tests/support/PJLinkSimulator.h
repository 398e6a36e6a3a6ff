#pragma once
// A PJLink class 1 projector on loopback for the tests: greets every
// connection ("PJLINK 0", or "PJLINK 1 <random>" with a password; the
// "NTCONTROL" variant likewise), checks the MD5 digest of an authenticating
// client and refuses a wrong one with "PJLINK ERRA", and answers the power,
// mute, input and status commands (chosen ones with a bare "ERR1"). Lines are read up to their CR; what the
// client sent is kept, without the digest, in Received. Main thread only.

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace zeltest {

class PJLinkSimulator {
public:
    // Word: "PJLINK" or "NTCONTROL"; an empty Password greets without
    // authentication.
    explicit PJLinkSimulator(QByteArray Word = "PJLINK", QByteArray Password = {})
        : FWord(std::move(Word)), FPassword(std::move(Password)) {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { accept(); });
    }
    quint16 Port() const { return FServer.serverPort(); }

    // Lines the client sent (without CR; the digest cut off an
    // authentication line), in order.
    QStringList Received;
    // Raw bytes the client sent.
    QByteArray RawReceived;
    int Connections = 0;
    int Refusals = 0;
    // Lines that are received but not answered.
    bool Silent = false;
    // Commands (their four letters) answered with a bare "ERR1", as some
    // projectors answer a query they do not know.
    QList<QByteArray> BareErrorFor;
    // Projector state.
    int Power = 0;
    QByteArray Mute = "30";
    QByteArray Input = "31";
    QByteArray Name = "Hall left";
    QByteArray Random = "498e4a67";

    // Sends raw bytes to the connected client.
    void Send(const QByteArray& Bytes) {
        if (FClient) {
            FClient->write(Bytes);
            FClient->flush();
        }
    }
    void CloseClient() {
        if (FClient) FClient->disconnectFromHost();
    }

private:
    void accept() {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            if (FClient) FClient->deleteLater();
            FClient = s;
            ++Connections;
            FBuffer.clear();
            FAuthenticated = FPassword.isEmpty();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            s->write(FWord + (FPassword.isEmpty() ? QByteArray(" 0") : QByteArray(" 1 ") + Random) + '\r');
            s->flush();
        }
    }
    void read(QTcpSocket* S) {
        if (S != FClient) return;
        const QByteArray bytes = S->readAll();
        RawReceived += bytes;
        FBuffer += bytes;
        qsizetype end;
        while ((end = FBuffer.indexOf('\r')) >= 0) {
            QByteArray line = FBuffer.left(end);
            FBuffer.remove(0, end + 1);
            if (line.startsWith('\n')) line.remove(0, 1);
            handle(line);
        }
    }
    void handle(QByteArray Line) {
        if (!FAuthenticated) {
            const QByteArray digest = Line.left(32);
            const QByteArray wanted = QCryptographicHash::hash(Random + FPassword, QCryptographicHash::Md5).toHex();
            Line = Line.mid(32);
            Received << QString::fromLatin1(Line);
            if (digest != wanted) {
                ++Refusals;
                Send(FWord + " ERRA\r");
                return;
            }
            FAuthenticated = true;
        } else {
            Received << QString::fromLatin1(Line);
        }
        if (Silent || Line.size() < 6) return;
        const QByteArray prefix = Line.left(2);
        const QByteArray command = Line.mid(2, 4);
        const QByteArray parameter = Line.mid(7);
        if (BareErrorFor.contains(command)) {
            Send("ERR1\r");
            return;
        }
        QByteArray value = "ERR2";
        const bool query = parameter == "?";
        if (command == "POWR") {
            if (query)
                value = QByteArray::number(Power);
            else if (parameter == "0" || parameter == "1") {
                Power = parameter.toInt();
                value = "OK";
            }
        } else if (command == "AVMT") {
            if (query)
                value = Mute;
            else {
                Mute = parameter;
                value = "OK";
            }
        } else if (command == "INPT") {
            if (query)
                value = Input;
            else {
                Input = parameter;
                value = "OK";
            }
        } else if (command == "ERST") {
            value = "000120";
        } else if (command == "LAMP") {
            value = "1200 1";
        } else if (command == "INST") {
            value = "11 21 31";
        } else if (command == "NAME") {
            value = Name;
        } else if (command == "INF1") {
            value = "Maker";
        } else if (command == "INF2") {
            value = "Model 9";
        } else if (command == "INFO") {
            value = "none";
        } else if (command == "CLSS") {
            value = "1";
        } else {
            value = "ERR1";
        }
        Send(prefix + command + '=' + value + '\r');
    }

    QByteArray FWord;
    QByteArray FPassword;
    QTcpServer FServer;
    QPointer<QTcpSocket> FClient;
    QByteArray FBuffer;
    bool FAuthenticated = true;
};

}  // namespace zeltest
