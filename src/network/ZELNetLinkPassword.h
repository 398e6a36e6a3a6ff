#pragma once
// The instance link's password. With a link password set on both sides,
// identification is a challenge answered with HMAC-SHA256 in both
// directions, so neither side accepts the other without proof that it knows
// the password, and the password itself never travels:
//
//   server -> client  "^RequestIdentification=" + server nonce
//   client -> server  "^Identification=" + protocol ; client nonce ; client proof
//   server -> client  "^Authentification:" + protocol ; server proof
//
// client proof = HMAC(password, "client;" + server nonce + ";" + client nonce)
// server proof = HMAC(password, "server;" + client nonce + ";" + server nonce)
//
// Without a password both proofs are empty and the link is open to anyone on
// the LAN. The password is kept sealed (PlatformSecretStore) in the INI key
// cZELNetLinkPasswordKey of each side's section.

#include <QByteArray>
#include <QString>

inline const QString cZELNetLinkPasswordKey = QStringLiteral("LinkPassword");

// A fresh random challenge (32 bytes as 64 hex digits).
QString ZELNetLinkNewNonce();
// The proof of Role ("client" or "server") over the two nonces, as hex; empty
// without a password.
QString ZELNetLinkProof(const QByteArray& Password, const QString& Role, const QString& NonceA, const QString& NonceB);
// Compares two proofs in constant time; false when either is empty.
bool ZELNetLinkProofMatches(const QString& Expected, const QString& Received);
// A nonce as the peer sent it is usable: 16 to 128 hex digits.
bool ZELNetLinkNonceIsValid(const QString& Nonce);

// Reads the password of Section (sealed; an unmarked value, typed into the
// INI by hand, is taken as plain text and written back sealed at once).
// Empty when none is set.
QByteArray ZELNetReadLinkPassword(const QString& Section);
// Writes it sealed; an empty password removes it. False (logged by the
// caller) when the key store cannot seal it; nothing is written then.
bool ZELNetWriteLinkPassword(const QString& Section, const QByteArray& Password, QString* Error = nullptr);
