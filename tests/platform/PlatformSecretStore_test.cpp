// Sealed secrets: round trip, a fresh nonce per seal, damaged or foreign
// values refused, and a key file others may read is not used.
#include "platform/PlatformSecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TEST(PlatformSecretStore, SealedValuesOpenOnlyUnchangedAndWithTheirKey) {
    zeltest::ScopedDataRoot root;
    QString a, b;
    ASSERT_TRUE(PlatformSealSecret("pass word", a));
    ASSERT_TRUE(PlatformSealSecret("pass word", b));
    EXPECT_TRUE(PlatformIsSealedSecret(a));
    EXPECT_NE(a, b);  // a fresh nonce each time
    EXPECT_FALSE(a.contains(QStringLiteral("pass")));
    QByteArray opened;
    ASSERT_TRUE(PlatformOpenSecret(a, opened));
    EXPECT_EQ(opened, QByteArray("pass word"));

    QString empty;
    EXPECT_TRUE(PlatformSealSecret(QByteArray(), empty));
    EXPECT_TRUE(empty.isEmpty());

    // Damaged, unmarked and short values do not open.
    // A character inside the Base64 text (the last ones before the padding
    // may carry unused bits).
    QString damaged = a;
    const qsizetype inside = damaged.indexOf(QLatin1Char(':')) + 12;
    damaged[inside] = damaged[inside] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    for (const QString& value :
         {damaged, QStringLiteral("pass word"), QStringLiteral("ZELSB1:"), QStringLiteral("ZELSB1:!!!!")}) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_FALSE(PlatformOpenSecret(value, opened));
        EXPECT_TRUE(opened.isEmpty());
    }

    // Another user's key (a new key file) does not open the value.
    ASSERT_TRUE(QFile::remove(PlatformSecretKeyFileName()));
    EXPECT_FALSE(PlatformOpenSecret(a, opened));
}

TEST(PlatformSecretStore, AKeyFileOthersMayReadIsNotUsed) {
    zeltest::ScopedDataRoot root;
    QString sealed;
    ASSERT_TRUE(PlatformSealSecret("x", sealed));
    const QString key = PlatformSecretKeyFileName();
    EXPECT_EQ(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(QFile::setPermissions(key, QFile::permissions(key) | QFile::ReadOther));
    QString error;
    EXPECT_FALSE(PlatformSealSecret("x", sealed, &error));
    EXPECT_TRUE(sealed.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    QByteArray opened;
    EXPECT_FALSE(PlatformOpenSecret(sealed, opened));
}

}  // namespace
