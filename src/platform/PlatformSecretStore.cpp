/*
 * Encrypts small secrets into marked text and decrypts them again, using libsodium's secretbox and
 * one random key kept in a file of the settings root. Sealing and opening both fetch the key from
 * disk for each call, creating it if there is none, and wipe their copy afterwards. A mutex
 * serialises this between threads, while creating the file by hard link settles races between
 * processes. Sealed text is the mark followed by Base64 of nonce, authentication tag and
 * ciphertext. Values sealed with a key can be opened only as long as that key file exists.
 */
#include "platform/PlatformSecretStore.h"

#include "platform/DataRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {
std::mutex& secretKeyLock() {
    static std::mutex lock;
    return lock;
}

// Reads errno, so it must be called before anything else can change it.
QString secretErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Reads exactly the key's bytes from an owner-only file.
bool readSecretKey(int Fd, unsigned char* Key, QString& Error) {
    struct stat st {};
    if (::fstat(Fd, &st) != 0) {
        Error = QStringLiteral("cannot inspect the key file (%1)").arg(secretErrnoText());
        return false;
    }
    // The mask covers all group and other bits: mode 0600 gives 0 and passes, 0640 leaves 040 and
    // is refused. The check uses the open descriptor, so it applies to the very file that is read.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        Error = QStringLiteral("the key file may be read by others; it is not used");
        return false;
    }
    if (st.st_size != crypto_secretbox_KEYBYTES) {
        Error = QStringLiteral("the key file has the wrong size");
        return false;
    }
    size_t done = 0;
    // read() may deliver fewer bytes than asked for, so the loop continues at the offset reached.
    // A return of 0 means the file ended early and counts as a failure.
    while (done < crypto_secretbox_KEYBYTES) {
        const ssize_t n = ::read(Fd, Key + done, crypto_secretbox_KEYBYTES - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Error = QStringLiteral("cannot read the key file (%1)")
                        .arg(n < 0 ? secretErrnoText() : QStringLiteral("short"));
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The key, made on first use. Holds secretKeyLock while called.
bool loadOrCreateSecretKey(unsigned char* Key, QString& Error) {
    if (sodium_init() < 0) {
        Error = QStringLiteral("the cryptography library cannot start");
        return false;
    }
    const QString fileName = PlatformSecretKeyFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QByteArray path = QFile::encodeName(fileName);
    // With O_NOFOLLOW a symbolic link in place of the key file makes open fail with an error other
    // than ENOENT, so it ends in the error below and not in a new key.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        const bool ok = readSecretKey(fd, Key, Error);
        ::close(fd);
        return ok;
    }
    // Only a missing file may lead to a new key. Making one after, say, a permission error would
    // leave everything sealed with the existing key unreadable.
    if (errno != ENOENT) {
        Error = QStringLiteral("cannot open the key file (%1)").arg(secretErrnoText());
        return false;
    }
    // A new key: written to a private temporary file, then linked into place
    // so that no reader ever sees half a key; a key another process made
    // meanwhile wins.
    randombytes_buf(Key, crypto_secretbox_KEYBYTES);
    // The temporary file lies in the same folder because a hard link cannot cross file systems.
    // mkostemp replaces the X letters in this buffer, so temp holds the real name afterwards.
    QByteArray temp = path + ".XXXXXX";
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Error = QStringLiteral("cannot create the key file (%1)").arg(secretErrnoText());
        return false;
    }
    ::fchmod(fd, 0600);
    bool written = true;
    size_t done = 0;
    while (written && done < crypto_secretbox_KEYBYTES) {
        const ssize_t n = ::write(fd, Key + done, crypto_secretbox_KEYBYTES - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            written = false;
        else
            done += size_t(n);
    }
    // The bytes are forced to disk before the name appears, so that a crash does not leave a key
    // file without its content.
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        Error = QStringLiteral("cannot write the key file (%1)").arg(secretErrnoText());
        ::unlink(temp.constData());
        return false;
    }
    // link() fails with EEXIST when the name is taken, whereas a rename would silently replace a
    // key that another process may already have used.
    const int linked = ::link(temp.constData(), path.constData());
    // Saved because the unlink that follows may change errno.
    const int linkErrno = errno;
    ::unlink(temp.constData());
    if (linked != 0) {
        if (linkErrno != EEXIST) {
            errno = linkErrno;
            Error = QStringLiteral("cannot create the key file (%1)").arg(secretErrnoText());
            return false;
        }
        // Another process was first: its key is read over the random one in Key, so both go on
        // with the same key.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            Error = QStringLiteral("cannot open the key file (%1)").arg(secretErrnoText());
            return false;
        }
        const bool ok = readSecretKey(fd, Key, Error);
        ::close(fd);
        return ok;
    }
    return true;
}
}  // namespace

QString PlatformSecretKeyFileName() { return PlatformSettingsRoot() + QStringLiteral("secret.key"); }

bool PlatformIsSealedSecret(const QString& Stored) { return Stored.startsWith(QLatin1String(cPlatformSecretMark)); }

bool PlatformSealSecret(const QByteArray& Secret, QString& Sealed, QString* Error) {
    Sealed.clear();
    // An empty secret is stored as empty text without the mark, and no key file is made for it.
    if (Secret.isEmpty()) return true;
    std::lock_guard<std::mutex> guard(secretKeyLock());
    unsigned char key[crypto_secretbox_KEYBYTES];
    QString why;
    if (!loadOrCreateSecretKey(key, why)) {
        sodium_memzero(key, sizeof key);
        if (Error) *Error = why;
        return false;
    }
    // Room for nonce (24 bytes), tag (16) and ciphertext, which is as long as the secret. A secret
    // of 5 bytes gives a box of 45 and 60 Base64 characters after the mark.
    QByteArray box(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + Secret.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not be used twice with the same key, so each call draws a new random one. It is
    // not secret and travels at the front of the box.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(Secret.constData()), size_t(Secret.size()), nonce,
                          key);
    sodium_memzero(key, sizeof key);
    Sealed = QLatin1String(cPlatformSecretMark) + QString::fromLatin1(box.toBase64());
    return true;
}

bool PlatformOpenSecret(const QString& Stored, QByteArray& Secret) {
    // Cleared first, so every failure leaves Secret empty.
    Secret.clear();
    if (!PlatformIsSealedSecret(Stored)) return false;
    const QByteArray box = QByteArray::fromBase64(Stored.mid(int(std::strlen(cPlatformSecretMark))).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // A box must hold at least nonce and tag, 40 bytes. This also keeps the unsigned subtractions
    // below from wrapping around.
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return false;
    std::lock_guard<std::mutex> guard(secretKeyLock());
    unsigned char key[crypto_secretbox_KEYBYTES];
    QString why;
    if (!loadOrCreateSecretKey(key, why)) {
        sodium_memzero(key, sizeof key);
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const size_t cipherSize = size_t(box.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(int(cipherSize - crypto_secretbox_MACBYTES), '\0');
    // Checks the tag before decrypting: a single changed byte or a different key makes it fail,
    // and plain is then not handed out.
    const bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                               nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce, key) == 0;
    sodium_memzero(key, sizeof key);
    if (ok) Secret = plain;
    return ok;
}
