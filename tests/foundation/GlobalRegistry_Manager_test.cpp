/*
 * Checks TGlobalRegistryManager: the queue of files to open, the event that announces entries,
 * per-user values, and the linking of file types to the program. The fixture points the user's
 * data, configuration and tool folders at temporary ones, so results can be compared as files on
 * disk as well as through the manager. Locks are tested by holding the manager's lock file from
 * the test itself. ProgIDPrefix, FileTypeTable and the startup state are shared by the whole
 * process, so each test that changes them has to put them back. The remaining tests call the
 * helpers for default applications, icons and open commands directly.
 */
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformIpc.h"
#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The tests read this key directly to see the stored entries without going through the manager.
const QString kQueue = QStringLiteral("\\Software\\ZEL Team Drommel\\Tarvix2_FilesToOpen");

class RegistryManagerTest : public ::testing::Test {
protected:
    // The user's data and configuration folders and the tools found on the
    // path are the test's own: nothing of the real user is touched.
    void SetUp() override {
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        FOldPath = qgetenv("PATH");
        qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", FConfigHome.path().toUtf8());
        // The path holds one folder that starts out empty, so xdg-mime is not found unless a test
        // writes a script of that name there.
        qputenv("PATH", FBin.path().toUtf8());
        // The prefix becomes the first part of each program ID, as in "ZEL.mirevo
        // standard\.ZEL_Macro", and decides which associations count as the program's own.
        ProgIDPrefix = QStringLiteral("ZEL.mirevo standard");
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", FOldDataHome);
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
        qputenv("PATH", FOldPath);
        ProgIDPrefix.clear();
    }
    // A file that is missing or cannot be opened reads as empty, so an empty result does not tell
    // these apart.
    static QByteArray readAll(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Missing parent folders are created first. A failed ASSERT leaves only this helper, not the
    // test that called it.
    static void writeAll(const QString& Path, const QByteArray& Data) {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }

    // Gives the names in the order the store lists them, or an empty list when the key cannot be
    // opened.
    static QStringList queuedNames() {
        TPlatformRegistry reg;
        return reg.OpenKeyReadOnly(kQueue) ? reg.GetValueNames() : QStringList();
    }
    // Builds the name the manager gives an entry: process 1234 and number 0 make "1234_0".
    static QString pidName(int n) { return QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(n); }

    static TFileTypeDescr type(const QString& Ending, TFileTypeAttributes Attributes, bool Linked) {
        TFileTypeDescr t;
        t.Ending = Ending;
        t.Descr = QStringLiteral("Type ") + Ending;
        t.Icon_Name = QStringLiteral("ZEL_MACRO");
        t.Attributes = Attributes;
        t.LinkedToApplication = Linked;
        return t;
    }

    // Members are constructed in this order and before SetUp runs, so the manager already exists
    // when the environment and ProgIDPrefix change. It has to look these up at each call, not keep
    // them from its construction.
    zeltest::ScopedDataRoot FRoot;
    QTemporaryDir FDataHome;
    QTemporaryDir FConfigHome;
    QTemporaryDir FBin;
    QByteArray FOldDataHome;
    QByteArray FOldConfigHome;
    QByteArray FOldPath;
    TGlobalRegistryManager FManager;
};

TEST_F(RegistryManagerTest, QueueNamesEntriesByProcessAndReusesFreedNumbers) {
    ASSERT_TRUE(FManager.AddCommandToExecute(QStringLiteral("/home/a b.ZEL_Macro")));
    ASSERT_TRUE(FManager.AddCommandToExecute(QStringLiteral(".SCREEN_HIDE=1")));
    EXPECT_FALSE(FManager.AddCommandToExecute(QString()));
    EXPECT_EQ(queuedNames(), (QStringList{pidName(0), pidName(1)}));

    QString command;
    // With true as the second argument the command is returned but stays queued; without it the
    // entry is removed.
    ASSERT_TRUE(FManager.GetNextCommandToExecute(command, true));
    EXPECT_EQ(command, QStringLiteral("/home/a b.ZEL_Macro"));
    EXPECT_EQ(queuedNames().size(), 2) << "only looked";
    ASSERT_TRUE(FManager.GetNextCommandToExecute(command));
    EXPECT_EQ(command, QStringLiteral("/home/a b.ZEL_Macro"));

    ASSERT_TRUE(FManager.AddCommandToExecute(QStringLiteral("third.crv")));
    // The number only makes the name unique and says nothing about age: the newer entry has 0 and
    // still stands behind 1. Readers must follow the order of the store, not sort by name.
    EXPECT_EQ(queuedNames(), (QStringList{pidName(1), pidName(0)})) << "the freed \"_0\" is taken again";

    QStringList rest;
    ASSERT_TRUE(FManager.GetAllCommandsToExecute(rest));
    EXPECT_EQ(rest, (QStringList{QStringLiteral(".SCREEN_HIDE=1"), QStringLiteral("third.crv")})) << "queue order";
    // Both ways of taking report an empty queue as false.
    EXPECT_FALSE(FManager.GetNextCommandToExecute(command));
    EXPECT_FALSE(FManager.GetAllCommandsToExecute(rest));
}

TEST_F(RegistryManagerTest, AddingSignalsTheOpenFilesEvent) {
    // The event is asked for only after the startup call, and the shutdown call at the end pairs
    // with it.
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    const auto event = ApplicationOpenFilesEvent();
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->IsSet());
    EXPECT_TRUE(FManager.AddCommandToExecute(QStringLiteral("x.wav")));
    EXPECT_TRUE(event->IsSet());
    StartupManager_Shutdown(QStringLiteral("Application"));
    // The flag belongs to the whole process, so it is put back for the tests that run after this
    // one.
    ApplicationIsShuttingDown = false;
}

// Taking from the queue keeps the signal while an entry was taken and resets
// it once the queue reads empty; a queue that cannot be read, or whose mutex
// is held elsewhere, keeps it set.
TEST_F(RegistryManagerTest, TakingResetsTheSignalOnlyWhenTheQueueReadsEmpty) {
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    const auto event = ApplicationOpenFilesEvent();
    ASSERT_TRUE(event);
    ASSERT_TRUE(FManager.AddCommandToExecute(QStringLiteral("a.wav")));
    ASSERT_TRUE(FManager.AddCommandToExecute(QStringLiteral("b.wav")));
    QString command;
    ASSERT_TRUE(FManager.TakeNextCommandOrResetSignal(command, *event));
    EXPECT_EQ(command, QStringLiteral("a.wav"));
    ASSERT_TRUE(FManager.TakeNextCommandOrResetSignal(command, *event));
    EXPECT_EQ(command, QStringLiteral("b.wav"));
    EXPECT_TRUE(event->IsSet()) << "the last entry taken keeps the signal";
    // Two entries take three calls: the first two return a.wav and b.wav, and only the third,
    // which finds nothing, resets the event. A caller that stops after the last entry leaves the
    // signal set.
    EXPECT_FALSE(FManager.TakeNextCommandOrResetSignal(command, *event));
    // The call returns false both for an empty queue and for a failed read; this query tells the
    // two apart.
    EXPECT_FALSE(FManager.LastQueueReadFailed());
    EXPECT_FALSE(event->IsSet());

    // Mutex held by another process.
    const int fd = ::open(
        QFile::encodeName(TNamedMutex::LockFilePath(QStringLiteral("ZEL_GlobalRegistryManager_Mutex"))).constData(),
        O_RDWR | O_CREAT, 0600);
    // The lock belongs to this separate opening of the file, so it shuts the manager out just as
    // another process would, although both run here.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The empty read above reset the event. It is set again so that the check below shows whether
    // a failed attempt leaves it alone.
    event->SetEvent();
    TGlobalRegistryManager impatient(20);
    EXPECT_FALSE(impatient.TakeNextCommandOrResetSignal(command, *event));
    EXPECT_TRUE(impatient.LastQueueReadFailed());
    EXPECT_TRUE(event->IsSet());
    ::close(fd);

    // Store unreadable: a folder stands where its file was.
    const QString hive = PlatformRegistryHivePath(TRegistryRootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(QFile::rename(hive, hive + QStringLiteral(".held")));
    // With a folder at that path the file cannot be opened for reading, which must count as a
    // failure and not as an empty queue.
    ASSERT_TRUE(QDir().mkdir(hive));
    EXPECT_FALSE(FManager.TakeNextCommandOrResetSignal(command, *event));
    EXPECT_TRUE(FManager.LastQueueReadFailed());
    EXPECT_TRUE(event->IsSet());
    // Removing the folder works only while it is empty, so this also shows that the failed read
    // put nothing into it.
    ASSERT_TRUE(QDir().rmdir(hive));
    ASSERT_TRUE(QFile::rename(hive + QStringLiteral(".held"), hive));
    // The store is back and its queue was emptied earlier, so this read succeeds and may reset the
    // event.
    EXPECT_FALSE(FManager.TakeNextCommandOrResetSignal(command, *event));
    EXPECT_FALSE(event->IsSet());

    StartupManager_Shutdown(QStringLiteral("Application"));
    ApplicationIsShuttingDown = false;
}

TEST_F(RegistryManagerTest, EntryThatIsNoTextStaysButDoesNotBlockTheOthers) {
    QFile hive(PlatformRegistryHivePath(TRegistryRootKey::HKEY_CURRENT_USER));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    // The store is a JSON file, written here directly because AddCommandToExecute takes only text
    // and could not produce the binary entry. The fixed 7 in the names does not come from pidName:
    // entries are taken no matter which process the name refers to.
    hive.write(R"({"Root":{"Keys":[{"Name":"Software","Keys":[{"Name":"ZEL Team Drommel","Keys":[
        {"Name":"Tarvix2_FilesToOpen","Values":[
            {"Name":"7_0","Type":"Binary","Data":"AA=="},
            {"Name":"7_1","Type":"String","Data":"b.crv"},
            {"Name":"7_2","Type":"String","Data":"c.crv"}]}]}]}]}})");
    hive.close();

    QString command;
    ASSERT_TRUE(FManager.GetNextCommandToExecute(command));
    EXPECT_EQ(command, QStringLiteral("b.crv"));
    QStringList rest;
    ASSERT_TRUE(FManager.GetAllCommandsToExecute(rest));
    EXPECT_EQ(rest, QStringList{QStringLiteral("c.crv")});
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("7_0")});
    // The answer is false although 7_0 is still stored, so false means that no usable command is
    // left, not that the key has no values.
    EXPECT_FALSE(FManager.GetNextCommandToExecute(command));
}

TEST_F(RegistryManagerTest, OperationsFailWhenTheMutexIsHeldElsewhere) {
    const int fd = ::open(
        QFile::encodeName(TNamedMutex::LockFilePath(QStringLiteral("ZEL_GlobalRegistryManager_Mutex"))).constData(),
        O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // This manager gives up while the lock is still held. The same thread releases the lock
    // further down, so a manager that waited without limit would hang the test.
    TGlobalRegistryManager impatient(20);
    QString value;
    EXPECT_FALSE(impatient.AddCommandToExecute(QStringLiteral("a.wav")));
    EXPECT_FALSE(impatient.WriteValueToTarvix2Key(QStringLiteral("Cache"), QStringLiteral("Cache_Location"),
                                                  QStringLiteral("/x")));
    EXPECT_FALSE(impatient.LinkToApplication(type(QStringLiteral(".ZEL_Macro"), {ftaIsLinkable}, true)));
    ::close(fd);
    // Closing the descriptor released the lock. The failed attempt must have left no entry behind,
    // and the same manager must work again without being rebuilt.
    EXPECT_TRUE(queuedNames().isEmpty());
    EXPECT_TRUE(impatient.AddCommandToExecute(QStringLiteral("a.wav")));
}

TEST_F(RegistryManagerTest, PerUserValuesUnderTheMakersKey) {
    QString value = QStringLiteral("untouched");
    // No key has been written yet, so the read fails. Once the key exists, a missing value in it
    // is a success with an empty result, as the third read shows.
    EXPECT_FALSE(FManager.ReadValueFromTarvix2Key(QStringLiteral("Cache"), QStringLiteral("Cache_Location"), value));
    ASSERT_TRUE(FManager.WriteValueToTarvix2Key(QStringLiteral("Cache"), QStringLiteral("Cache_Location"),
                                                QStringLiteral("/data/c")));
    ASSERT_TRUE(FManager.ReadValueFromTarvix2Key(QStringLiteral("Cache"), QStringLiteral("Cache_Location"), value));
    EXPECT_EQ(value, QStringLiteral("/data/c"));
    ASSERT_TRUE(FManager.ReadValueFromTarvix2Key(QStringLiteral("Cache"), QStringLiteral("Missing"), value));
    EXPECT_EQ(value, QString()) << "a missing value reads as empty";

    // The full path reaches the same value, so the two writing and reading calls above work below
    // "\Software\ZEL Team Drommel" of the root that ReadKey uses by default. The machine-wide root
    // does not have it.
    ASSERT_TRUE(FManager.ReadKey(QStringLiteral("\\Software\\ZEL Team Drommel\\Cache"),
                                 QStringLiteral("Cache_Location"), value));
    EXPECT_EQ(value, QStringLiteral("/data/c"));
    EXPECT_FALSE(FManager.ReadKey(QStringLiteral("\\Software\\ZEL Team Drommel\\Cache"),
                                  QStringLiteral("Cache_Location"), value, TRegistryRootKey::HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryManagerTest, LinkingWritesTheTypeAndUnlinkingRemovesIt) {
    TFileTypeDescr project = type(QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"), {ftaIsLinkable, ftaIsProject}, true);
    // A program ID is the prefix, a backslash and the ending with its dot.
    const QString progID = QStringLiteral("ZEL.mirevo standard\\.ZEL_Project_mirevo_zuzezuvo");
    EXPECT_FALSE(FManager.IsLinkedToApplication(project));
    ASSERT_TRUE(FManager.LinkToApplication(project));

    const QString extension =
        FDataHome.filePath(QStringLiteral("mime/packages/zel-filetype.ZEL_Project_mirevo_zuzezuvo.xml"));
    // The two parts of the program ID turn into folder and file name: the space in the prefix
    // becomes an underscore and the dot of the ending is dropped.
    const QString desktop =
        FDataHome.filePath(QStringLiteral("applications/ZEL.mirevo_standard/ZEL_Project_mirevo_zuzezuvo.desktop"));
    EXPECT_EQ(AssociationExtensionFile(project.Ending), extension);
    EXPECT_EQ(AssociationProgIDFile(progID), desktop);
    ASSERT_TRUE(QFile::exists(extension));
    ASSERT_TRUE(QFile::exists(desktop));
    QFile xml(extension);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray xmlText = xml.readAll();
    EXPECT_TRUE(xmlText.contains("pattern=\"*.ZEL_Project_mirevo_zuzezuvo\""));
    // The MIME type is what joins the two files: the XML gives it to the file pattern, and the
    // type is derived from the program ID that also names the desktop file.
    EXPECT_TRUE(xmlText.contains(AssociationMimeType(progID).toUtf8()));

    ASSERT_TRUE(FManager.IsLinkedToApplication(project));
    // The check leaves what it found in two public fields: the program ID registered for the
    // ending and the command that opens it.
    EXPECT_EQ(FManager.IsLinkedToApplication_ReadStringValue, progID);
    EXPECT_EQ(FManager.IsLinkedToApplication_ReadStringValue_OutReaded,
              AssociationOpenCommand(QCoreApplication::applicationFilePath()));

    // The same call links or unlinks depending on this flag in the descriptor. When unlinking,
    // false is the normal result, so it cannot serve as a sign of failure.
    project.LinkedToApplication = false;
    EXPECT_FALSE(FManager.LinkToApplication(project)) << "true only when an association was written";
    EXPECT_FALSE(QFile::exists(extension));
    EXPECT_FALSE(QFile::exists(desktop));
    EXPECT_FALSE(FManager.IsLinkedToApplication(project));
    EXPECT_TRUE(FManager.IsLinkedToApplication_ReadStringValue.isEmpty());
    EXPECT_TRUE(FManager.IsLinkedToApplication_ReadStringValue_OutReaded.isEmpty());
}

TEST_F(RegistryManagerTest, AnAssociationOfAnotherProgramIsLeftAlone) {
    TFileTypeDescr macro = type(QStringLiteral(".ZEL_Macro"), {ftaIsLinkable, ftaIsMacro}, true);
    // The prefix is swapped for one call, so the manager itself writes an association that looks
    // like another program's.
    ProgIDPrefix = QStringLiteral("Other.Program");
    ASSERT_TRUE(FManager.LinkToApplication(macro));
    ProgIDPrefix = QStringLiteral("ZEL.mirevo standard");

    macro.LinkedToApplication = false;
    // The result is not checked, as unlinking returns false in any case. What counts is that both
    // files survive, because the registered program ID does not begin with the current prefix.
    FManager.LinkToApplication(macro);
    EXPECT_TRUE(QFile::exists(AssociationExtensionFile(macro.Ending)));
    EXPECT_TRUE(QFile::exists(AssociationProgIDFile(QStringLiteral("Other.Program\\.ZEL_Macro"))));
    EXPECT_FALSE(FManager.IsLinkedToApplication(macro));
    // The other program's ID is still reported, while the command stays empty. A filled first
    // field alone therefore does not mean that the type is linked to this program.
    EXPECT_EQ(FManager.IsLinkedToApplication_ReadStringValue, QStringLiteral("Other.Program\\.ZEL_Macro"));
    EXPECT_TRUE(FManager.IsLinkedToApplication_ReadStringValue_OutReaded.isEmpty());
}

TEST_F(RegistryManagerTest, OnlyLinkableTypesTakePart) {
    // Left over from an imagined earlier check: a type that is refused must clear the field too,
    // or a caller would see the result for another type.
    FManager.IsLinkedToApplication_ReadStringValue = QStringLiteral("stale");
    // The first type lacks the linkable attribute and the last has no ending. The second is
    // refused although it carries the attribute, so the attribute alone does not decide.
    const TFileTypeDescr notLinkable[] = {
        type(QStringLiteral(".wav"), {ftaIsSound}, true),
        type(QStringLiteral(".ZEL_Project_mirevo_zuzezuvo_Backup_Actual"), {ftaIsLinkable, ftaIsContainer}, true),
        type(QString(), {ftaIsLinkable}, true),
    };
    for (const TFileTypeDescr& t : notLinkable) {
        EXPECT_FALSE(TGlobalRegistryManager::IsLinkableFileType(t)) << t.Ending.toStdString();
        EXPECT_FALSE(FManager.IsLinkedToApplication(t));
        EXPECT_TRUE(FManager.IsLinkedToApplication_ReadStringValue.isEmpty());
        EXPECT_FALSE(FManager.LinkToApplication(t));
    }
    // Not even the folder may exist, which shows that the refusals came before anything was
    // written.
    EXPECT_FALSE(QDir(FDataHome.filePath(QStringLiteral("mime"))).exists());
}

TEST_F(RegistryManagerTest, CompatibleTypesAreLinkedOrUnlinkedAsWanted) {
    // The table is shared by the process, so a copy is kept and put back at the end.
    const TFileTypeDescrArray saved = FileTypeTable;
    FileTypeTable = {type(QStringLiteral(".ZEL_Macro"), {ftaIsLinkable}, true),
                     type(QStringLiteral(".crv"), {ftaIsLinkable}, true),
                     type(QStringLiteral(".avi"), {ftaIsLinkable}, false)};
    ASSERT_TRUE(FManager.LinkToApplication_Tarvix2_CompatibleFileTypes(false));
    EXPECT_TRUE(QFile::exists(AssociationExtensionFile(QStringLiteral(".ZEL_Macro"))));
    EXPECT_TRUE(QFile::exists(AssociationExtensionFile(QStringLiteral(".crv"))));
    EXPECT_FALSE(QFile::exists(AssociationExtensionFile(QStringLiteral(".avi"))));

    FileTypeTable[1].LinkedToApplication = false;
    // The .crv type was linked by the first call and is no longer wanted, so this call has to
    // remove its file while .ZEL_Macro keeps its own.
    ASSERT_TRUE(FManager.LinkToApplication_Tarvix2_CompatibleFileTypes(true));
    EXPECT_TRUE(QFile::exists(AssociationExtensionFile(QStringLiteral(".ZEL_Macro"))));
    EXPECT_FALSE(QFile::exists(AssociationExtensionFile(QStringLiteral(".crv"))));
    FileTypeTable = saved;
}

TEST_F(RegistryManagerTest, LinkingMakesTheProgramTheDefaultApplication) {
    TFileTypeDescr macro = type(QStringLiteral(".ZEL_Macro"), {ftaIsLinkable, ftaIsMacro}, true);
    const QString progID = QStringLiteral("ZEL.mirevo standard\\.ZEL_Macro");
    const QString mime = AssociationMimeType(progID);
    const QString id = AssociationDesktopFileID(progID);
    // The ID is the path below the applications folder with a dash for the slash:
    // ZEL.mirevo_standard/ZEL_Macro.desktop becomes ZEL.mirevo_standard-ZEL_Macro.desktop.
    EXPECT_EQ(id, "ZEL.mirevo_standard-ZEL_Macro.desktop");
    const QString list = FConfigHome.filePath("mimeapps.list");
    EXPECT_EQ(UserMimeAppsListPath(), list);

    // Without xdg-mime the user's list is written directly, keeping the rest.
    writeAll(list,
             "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
             "image/png=viewer.desktop;\n");
    // The new line goes to the end of the defaults group, and the rest of the list must stay the
    // same byte for byte.
    ASSERT_TRUE(FManager.LinkToApplication(macro));
    EXPECT_EQ(readAll(list),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "image/png=viewer.desktop;\n" +
                  (mime + "=" + id + ";\n").toUtf8());
    macro.LinkedToApplication = false;
    FManager.LinkToApplication(macro);
    EXPECT_EQ(readAll(list),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "image/png=viewer.desktop;\n");

    // With xdg-mime, the tool gets the names as separate arguments.
    const QString calls = FBin.filePath("calls.txt");
    writeAll(FBin.filePath("xdg-mime"),
             "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + calls.toUtf8() + "'; done\n");
    QFile::setPermissions(FBin.filePath("xdg-mime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    macro.LinkedToApplication = true;
    ASSERT_TRUE(FManager.LinkToApplication(macro));
    EXPECT_EQ(readAll(calls), ("default\n" + id + "\n" + mime + "\n").toUtf8());
    // When the tool is there, the manager leaves the list to it. This script only records its
    // call, so the list still has no entry.
    EXPECT_FALSE(readAll(list).contains(id.toUtf8()));
}

TEST(MimeAppsList, DefaultEntriesAreSetReplacedAndRemovedAlone) {
    QTemporaryDir dir;
    const QString list = dir.filePath("sub/mimeapps.list");
    auto text = [&] {
        QFile f(list);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Neither the file nor its folder "sub" exists yet; the call creates both and the group
    // heading.
    ASSERT_TRUE(SetMimeAppsDefault(list, "application/x-a", "ours.desktop"));
    EXPECT_EQ(text(), "[Default Applications]\napplication/x-a=ours.desktop;\n");
    ASSERT_TRUE(SetMimeAppsDefault(list, "application/x-b", "ours-b.desktop"));
    ASSERT_TRUE(SetMimeAppsDefault(list, "application/x-a", "other.desktop"));
    // A replaced entry keeps its place: x-a still stands before x-b.
    EXPECT_EQ(text(), "[Default Applications]\napplication/x-a=other.desktop;\napplication/x-b=ours-b.desktop;\n");
    // Removing leaves a default that another program set.
    ASSERT_TRUE(SetMimeAppsDefault(list, "application/x-a", QString(), "ours.desktop"));
    // An empty new value removes the entry, but only if it still holds the ID given last. Here x-b
    // matches and goes, while x-a above holds other.desktop, not ours.desktop, and stays; both
    // calls return true.
    ASSERT_TRUE(SetMimeAppsDefault(list, "application/x-b", QString(), "ours-b.desktop"));
    EXPECT_EQ(text(), "[Default Applications]\napplication/x-a=other.desktop;\n");
}

TEST_F(RegistryManagerTest, IconsGoIntoTheUsersIconTheme) {
    // The length is given because the data contains zero bytes, at which a plain string would end.
    // Bytes 16 to 19 hold the width and 20 to 23 the height, high byte first, both 0x30, which is
    // 48.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x30\0\0\0\x30\x08\x06\0\0\0", 29);
    writeAll(FBin.filePath("icon.png"), png);
    // The size in the header picks the folder 48x48, and the file name comes from the second
    // argument, not from the source file.
    EXPECT_EQ(InstallAssociationIcon(FBin.filePath("icon.png"), "zel-macro"),
              FDataHome.filePath("icons/hicolor/48x48/apps/zel-macro.png"));
    EXPECT_EQ(readAll(FDataHome.filePath("icons/hicolor/48x48/apps/zel-macro.png")), png);

    writeAll(FBin.filePath("icon.svg"), "<svg/>");
    // A vector image needs no size and goes into the scalable folder under the same name.
    EXPECT_EQ(InstallAssociationIcon(FBin.filePath("icon.svg"), "zel-macro"),
              FDataHome.filePath("icons/hicolor/scalable/apps/zel-macro.svg"));

    png[19] = '\x20';  // 32 wide, 48 high: no theme size
    writeAll(FBin.filePath("wide.png"), png);
    EXPECT_TRUE(InstallAssociationIcon(FBin.filePath("wide.png"), "zel-wide").isEmpty());
    // An image that cannot be read gives an empty path, the same as one with an unsuitable size.
    EXPECT_TRUE(InstallAssociationIcon(FBin.filePath("missing.png"), "zel-x").isEmpty());
}

TEST(AssociationOpenCommand, ProgramPathIsOneArgument) {
    // A plain path stays bare (tools that find the program read the first
    // word as it stands); any reserved character quotes it.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/mirevo_zuzezuvo", R"(/usr/bin/mirevo_zuzezuvo %f)"},
        {"/opt/a;b/p", R"("/opt/a;b/p" %f)"},
        {"/opt/my show/mirevo_zuzezuvo", R"("/opt/my show/mirevo_zuzezuvo" %f)"},
        {"/opt/a\"b$c`d\\e/p", R"("/opt/a\"b\$c\`d\\e/p" %f)"},
        {"/opt/100%/p", R"("/opt/100%%/p" %f)"},
    };
    // Within the quotes, the double quote, dollar sign, backtick and backslash each get a
    // backslash in front, and a percent sign is doubled so that it is not read as a field code.
    // The %f stays outside the quotes, where it stands for the file to open.
    for (const auto& [path, command] : cases)
        EXPECT_EQ(AssociationOpenCommand(QString::fromUtf8(path)), QString::fromUtf8(command));
}

}  // namespace
