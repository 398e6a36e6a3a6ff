/*
 * Checks a registry that keeps its keys and string values in files: what is written can be read
 * back, listed in order, deleted by subtree and recovered after damage. The fixture builds a
 * ScopedDataRoot for each test, so no test sees another's keys. Tests reach the storage by two
 * routes, through TPlatformRegistry and by reading or writing the hive file itself at
 * PlatformRegistryHivePath. No test calls a save step: a value written through one object must be
 * there for the next object that opens the key.
 */
#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kQueue = QStringLiteral("\\Software\\ZEL Team Drommel\\Tarvix2_FilesToOpen");

class PlatformRegistryTest : public ::testing::Test {
protected:
    // A file that does not open reads as empty, so a comparison with expected content fails
    // instead of crashing.
    static QByteArray readFile(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // ASSERT_TRUE leaves only this helper, not the calling test. The QFile closes on return, so
    // the whole text is on disk before a registry reads it.
    static void writeFile(const QString& Path, const QByteArray& Data) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Data);
    }

    // As a fixture member it exists before the test body creates a registry and outlives those
    // local objects.
    zeltest::ScopedDataRoot FRoot;
};

TEST_F(PlatformRegistryTest, ValuesPersistAndNamesIgnoreCase) {
    {
        // The inner scope ends this object before the second one opens, so the reads below cannot
        // come from its memory.
        TPlatformRegistry reg;
        EXPECT_FALSE(reg.OpenKey(kQueue, false));
        ASSERT_TRUE(reg.OpenKey(kQueue, true));
        EXPECT_EQ(reg.CurrentPath(), kQueue);
        ASSERT_TRUE(reg.WriteString(QStringLiteral("Entry"), QStringLiteral("a b.ZEL_Macro")));
        ASSERT_TRUE(reg.WriteString(QString(), QStringLiteral("default")));
    }
    TPlatformRegistry reg;
    // The path differs from kQueue in letter case and lacks the leading backslash, yet must reach
    // the same key.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("software\\zel team drommel\\TARVIX2_FILESTOOPEN")));
    QString value;
    ASSERT_TRUE(reg.ReadString(QStringLiteral("ENTRY"), value));
    EXPECT_EQ(value, QStringLiteral("a b.ZEL_Macro"));
    ASSERT_TRUE(reg.ReadString(QString(), value));
    EXPECT_EQ(value, QStringLiteral("default"));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("missing"), value));
    EXPECT_FALSE(reg.WriteString(QStringLiteral("x"), QStringLiteral("y"))) << "read-only key";

    // Overwriting through another spelling keeps the first spelling.
    ASSERT_TRUE(reg.OpenKey(kQueue, false));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("entry"), QStringLiteral("new")));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Entry"), QString()}));

    // Each root key is a hive of its own.
    TPlatformRegistry classes(TRegistryRootKey::HKEY_CLASSES_ROOT);
    EXPECT_FALSE(classes.KeyExists(kQueue));
}

TEST_F(PlatformRegistryTest, EnumerationFollowsCreationOrder) {
    TPlatformRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kQueue, true));
    // These names tell creation order from sorting. After 9_1 is deleted and written again the
    // list is 9_0, 10_0, 9_1, while sorting by text would give 10_0 first and sorting by number
    // would put 10_0 last.
    for (const char* name : {"9_1", "9_0", "10_0"})
        ASSERT_TRUE(reg.WriteString(QString::fromLatin1(name), QStringLiteral("v")));
    ASSERT_TRUE(reg.DeleteValue(QStringLiteral("9_1")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("9_1"), QStringLiteral("again")));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("9_0"), QStringLiteral("10_0"), QStringLiteral("9_1")}));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\B"), true));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A"), true));
    // A lone backslash opens the root. Software comes first in it because opening kQueue created
    // the parents along its path.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\"), false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{QStringLiteral("Software"), QStringLiteral("B"), QStringLiteral("A")}));
}

TEST_F(PlatformRegistryTest, DeleteKeyRemovesTheWholeSubtree) {
    TPlatformRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\P\\shell\\open\\command"), true));
    ASSERT_TRUE(reg.WriteString(QString(), QStringLiteral("cmd")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Keep"), true));

    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\P")));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("\\Keep")) << "a key outside the subtree stays open";
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\P\\shell")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Keep")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\P")));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Keep\\Inner"), true));
    // Deletion ignores case as lookup does: \keep removes \Keep together with the open
    // \Keep\Inner.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\keep")));
    EXPECT_FALSE(reg.HasCurrentKey()) << "the open key was inside the deleted subtree";
    EXPECT_FALSE(reg.WriteString(QStringLiteral("x"), QStringLiteral("y")));
}

TEST_F(PlatformRegistryTest, ValuesOfOtherKindsAreUnreadableButSurviveRewrites) {
    const QString hive = PlatformRegistryHivePath(TRegistryRootKey::HKEY_CURRENT_USER);
    // Both values exist but hold no readable string: bin has another type, and num claims to be a
    // String while its data is the number 5.
    writeFile(hive, R"({"Root":{"Values":[],"Keys":[{"Name":"K","Values":[
        {"Name":"bin","Type":"Binary","Data":"AAEC"},
        {"Name":"num","Type":"String","Data":5}],"Keys":[]}]}})");
    TPlatformRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), false));
    QString value;
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("bin")));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("bin"), value));
    EXPECT_FALSE(reg.ReadString(QStringLiteral("num"), value));
    // Writing s makes the registry store the hive again, and the binary data it cannot interpret
    // has to come through unchanged.
    ASSERT_TRUE(reg.WriteString(QStringLiteral("s"), QStringLiteral("t")));
    EXPECT_TRUE(readFile(hive).contains("AAEC"));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("bin"), QStringLiteral("num"), QStringLiteral("s")}));
}

TEST_F(PlatformRegistryTest, DamagedHiveReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    const QString hive = PlatformRegistryHivePath(TRegistryRootKey::HKEY_CURRENT_USER);
    // The text stops inside a string, so it cannot be parsed as JSON.
    const QByteArray garbage = "{\"Root\":{\"Values\":[{\"Name\":\"half";
    writeFile(hive, garbage);

    TPlatformRegistry reg;
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software")));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software"), false));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("v"), QStringLiteral("w")));

    // Creating the key and writing the value must together leave one set-aside copy, holding the
    // damaged bytes unchanged.
    const QStringList aside = QDir(PlatformRegistryFolder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(PlatformRegistryFolder() + aside.first()), garbage);
    TPlatformRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly(QStringLiteral("\\Software")));
    QString value;
    EXPECT_TRUE(again.ReadString(QStringLiteral("v"), value));
}

TEST_F(PlatformRegistryTest, HiveFolderIsPrivateAndHoldsNoTemporaryFiles) {
    TPlatformRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kQueue, true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("a"), QStringLiteral("b")));
    const QFileInfo folder(PlatformRegistryFolder());
    EXPECT_TRUE(folder.filePath().startsWith(FRoot.path()));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // The comparison is exact, so a temporary file left behind by a write would show up as an
    // extra entry.
    EXPECT_EQ(QDir(PlatformRegistryFolder()).entryList(QDir::Files),
              (QStringList{QStringLiteral("HKEY_CURRENT_USER.hive"), QStringLiteral("HKEY_CURRENT_USER.hive.lock")}));
}

}  // namespace
