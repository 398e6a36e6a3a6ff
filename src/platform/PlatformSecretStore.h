#pragma once
// Secrets the program keeps in its settings (device passwords): sealed with
// a per-user random key before they are written, opened when read.
//
// The key is 32 random bytes in the file "secret.key" below the settings
// root, made on first use with the mode 0600 (owner only) and refused when
// anyone else may read it. A sealed value is the text "ZELSB1:" followed by
// the Base64 of a fresh nonce and the authenticated cipher text (libsodium
// secretbox). Thread-safe.

#include <QByteArray>
#include <QString>

// The mark that begins every sealed value.
inline constexpr const char* cPlatformSecretMark = "ZELSB1:";

// Seals Secret; an empty secret gives an empty text. False (and Sealed
// empty) when the key cannot be had, with the reason in Error.
bool PlatformSealSecret(const QByteArray& Secret, QString& Sealed, QString* Error = nullptr);

// Whether Stored carries the mark of a sealed value.
bool PlatformIsSealedSecret(const QString& Stored);

// Opens a sealed value. False when Stored is not marked, or its key or its
// authentication fails (a value sealed with another key, a damaged text);
// Secret is then empty. A caller that finds an unmarked value takes it as
// a plain secret of older settings and seals it at its next save.
bool PlatformOpenSecret(const QString& Stored, QByteArray& Secret);

// The key file (for tests and the log).
QString PlatformSecretKeyFileName();
