#pragma once
// Connected sockets by their descriptor, for a server that answers a
// connection it will not keep without building a socket object for it.

#include <QByteArray>
#include <QtGlobal>

// The address of the peer of a connected socket in network byte order: 4
// bytes for IPv4, 16 for IPv6 (an IPv4 peer of a dual-stack socket as its
// mapped IPv6 address); empty when the descriptor has no peer.
QByteArray PlatformSocketPeerAddress(qintptr Descriptor);

// Sends as much of Bytes as the system takes at once, without waiting, and
// closes the descriptor; the system sends what it took after the close.
void PlatformSendAndCloseSocket(qintptr Descriptor, const QByteArray& Bytes);

// Hands Head and then Body to a connected socket in one call, as much as the
// system takes without waiting, and answers how many bytes it took (0 when
// it took none now) or -1 when the connection has failed.
qint64 PlatformSendNow(qintptr Descriptor, const QByteArray& Head, const QByteArray& Body);

// Takes what waits in a connected socket, at most Size bytes, without
// waiting: the number of bytes taken, 0 when nothing waits, -1 at the end
// of the connection (nothing more will come) or when it has failed.
qint64 PlatformReceiveNow(qintptr Descriptor, char* Data, qint64 Size);
