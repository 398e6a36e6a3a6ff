/*
 * Keeps the link password in the INI file and builds and checks the proofs that both ends
 * exchange. A side makes a nonce, checks the form of the one it receives, and computes a keyed
 * hash over the role and both nonces; the peer's answer is then compared with the locally computed
 * value. The password read from the INI section is the key of that hash, so an empty one yields an
 * empty proof, which the comparison refuses.
 */
#include "network/ZELNetLinkPassword.h"

#include "foundation/Global_IniFile.h"
#include "platform/PlatformSecretStore.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

QString ZELNetLinkNewNonce() {
    QByteArray Bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(Bytes.data()),
                                         reinterpret_cast<quint32*>(Bytes.data() + Bytes.size()));
    return QString::fromLatin1(Bytes.toHex());
}

QString ZELNetLinkProof(const QByteArray& Password, const QString& Role, const QString& NonceA, const QString& NonceB) {
    if (Password.isEmpty()) return {};
    const QByteArray Message = (Role + QLatin1Char(';') + NonceA + QLatin1Char(';') + NonceB).toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(Message, Password, QCryptographicHash::Sha256).toHex());
}

bool ZELNetLinkProofMatches(const QString& Expected, const QString& Received) {
    if (Expected.isEmpty() || Received.isEmpty()) return false;
    const QByteArray A = Expected.toLatin1();
    const QByteArray B = Received.trimmed().toLower().toLatin1();
    // The length difference goes in first: "ab" against "abc" gives 2 ^ 3 = 1, so the result is
    // already false although the loop finds no differing character. The loop has no early exit,
    // because its run time would otherwise tell how many leading characters were right.
    unsigned Diff = unsigned(A.size() ^ B.size());
    for (qsizetype i = 0; i < A.size(); ++i) Diff |= unsigned(uchar(A[i]) ^ uchar(i < B.size() ? B[i] : 0));
    return Diff == 0;
}

bool ZELNetLinkNonceIsValid(const QString& Nonce) {
    if (Nonce.size() < 16 || Nonce.size() > 128) return false;
    for (QChar C : Nonce)
        if (!C.isDigit() && !(C.toLower() >= QLatin1Char('a') && C.toLower() <= QLatin1Char('f'))) return false;
    return true;
}

QByteArray ZELNetReadLinkPassword(const QString& Section) {
    const QString Stored = GlobalIni_ReadString(Section, cZELNetLinkPasswordKey, QString());
    if (Stored.isEmpty()) return {};
    QByteArray Password;
    if (PlatformOpenSecret(Stored, Password)) return Password;
    // A marked value that does not open (another key) is no password we
    // know. An unmarked one was written by hand: taken, and sealed at once.
    if (PlatformIsSealedSecret(Stored)) return {};
    Password = Stored.toUtf8();
    // When sealing fails, the INI entry stays as it was typed, and the next read comes through
    // this branch again.
    ZELNetWriteLinkPassword(Section, Password);
    return Password;
}

bool ZELNetWriteLinkPassword(const QString& Section, const QByteArray& Password, QString* Error) {
    if (Password.isEmpty()) {
        // An empty entry is what the read function takes as "none set", so nothing has to be
        // sealed here.
        GlobalIni_WriteString(Section, cZELNetLinkPasswordKey, QString());
        return true;
    }
    QString Sealed;
    if (!PlatformSealSecret(Password, Sealed, Error)) return false;
    GlobalIni_WriteString(Section, cZELNetLinkPasswordKey, Sealed);
    return true;
}
