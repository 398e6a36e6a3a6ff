#pragma once
// The program's own use of the registry: the hand-over queue through which a
// second instance (or another thread) passes command strings to the main
// pass of the running instance, per-user values under the maker's key, and
// the association of the program's file types with the program.
//
// Every operation first takes the named mutex "ZEL_GlobalRegistryManager_Mutex"
// (which the owning thread may take again), so all instances and all threads
// serialise their registry work; an operation that does not get it in time
// does nothing and answers false.
//
// File associations follow the desktop conventions of the user's data folder
// ($XDG_DATA_HOME): the extension of a type is described by the MIME package
// "mime/packages/zel-filetype<Ending>.xml", which names the ProgID it belongs
// to; the ProgID (ProgIDPrefix + "\" + Ending) is the desktop entry
// "applications/<prefix>/<Ending without dot>.desktop" with the type's
// description, icon and open command. Linking also makes that entry the
// user's default application for the type ("xdg-mime default", or, without
// that tool, the [Default Applications] group of the user's mimeapps.list)
// and installs the type's icon (":/icons/<Icon_Name>.png" or ".svg") into the
// user's icon theme folder.

#include "foundation/Global_FileTypes.h"
#include "platform/PlatformIpc.h"
#include "platform/PlatformRegistry.h"

#include <QString>
#include <QStringList>

class TGlobalRegistryManager {
public:
    // MutexTimeoutMs: how long every operation waits for the mutex.
    explicit TGlobalRegistryManager(int MutexTimeoutMs = 100000);
    ~TGlobalRegistryManager();
    TGlobalRegistryManager(const TGlobalRegistryManager&) = delete;
    TGlobalRegistryManager& operator=(const TGlobalRegistryManager&) = delete;

    // Not empty, linkable and no container.
    static bool IsLinkableFileType(const TFileTypeDescr& AFileTypeDescr);

    // --- hand-over queue ("\Software\ZEL Team Drommel\Tarvix2_FilesToOpen") ---

    // Queues one command string under "<process id>_<n>" (the smallest free
    // n) and signals the open-files event; false for an empty string.
    bool AddCommandToExecute(const QString& ACommandString);
    // The first readable entry in queue order, deleted unless
    // OnlyCheckDontDelete. Entries that do not hold a string stay where they
    // are and do not block the ones behind them.
    bool GetNextCommandToExecute(QString& ACommandString, bool OnlyCheckDontDelete = false);
    // GetNextCommandToExecute that, finding the queue empty, resets the
    // hand-over signal before it lets go of the mutex: an entry is queued and
    // signalled under the same mutex, so none can come between the look and
    // the reset, and one read of the queue does (no look again after the
    // reset). A read that failed leaves the signal set.
    bool TakeNextCommandOrResetSignal(QString& ACommandString, TNamedEvent& Signal);
    // The last GetNextCommandToExecute could not look at the queue or take
    // its entry (mutex not obtained, store unreadable or not writable):
    // entries may still be waiting.
    bool LastQueueReadFailed() const { return FLastQueueReadFailed; }
    // Takes every readable entry in queue order; true when one was taken.
    bool GetAllCommandsToExecute(QStringList& ACommandStringList);

    // --- values ---

    bool ReadKey(const QString& aKey, const QString& aValueName, QString& ValueContent,
                 TRegistryRootKey aRootKey = TRegistryRootKey::HKEY_CURRENT_USER);
    // Under HKEY_CURRENT_USER "\Software\ZEL Team Drommel\" + SubKey. Reading
    // is true when the key exists (a missing value reads as empty).
    bool ReadValueFromTarvix2Key(const QString& SubKey, const QString& Entry, QString& Value);
    bool WriteValueToTarvix2Key(const QString& SubKey, const QString& Entry, const QString& Value);

    // --- file associations ---

    // True when the extension names this type's ProgID. Fills the two
    // fields below.
    bool IsLinkedToApplication(const TFileTypeDescr& AFileTypeDescr);
    // Writes (LinkedToApplication) or removes the type's association; true
    // only when an association was written. An association that names
    // another ProgID is never removed.
    bool LinkToApplication(const TFileTypeDescr& AFileTypeDescr);
    // LinkToApplication for every linkable type of FileTypeTable that is
    // wanted linked (OnlyUnlinkOthers false) or not wanted (true).
    bool LinkToApplication_Tarvix2_CompatibleFileTypes(bool OnlyUnlinkOthers);

    // The ProgID the extension names (empty when none), and, when it is
    // ours, its open command.
    QString IsLinkedToApplication_ReadStringValue;
    QString IsLinkedToApplication_ReadStringValue_OutReaded;

private:
    class TSyncScope;
    QString GetProgID(const TFileTypeDescr& AFileTypeDescr) const;
    bool UpdateLinkToApplicationKey(const QString& ProgID, const TFileTypeDescr& AFileTypeDescr);
    bool DeleteProgIDKeys(const QString& ProgID);

    TNamedMutex TheSyncMutex;
    const int FMutexTimeoutMs;
    bool FLastQueueReadFailed = false;
    TPlatformRegistry FRegistry;
};

// Prefix of every ProgID of the program; set by the start-up before any
// association is written, cleared at the unit's end.
extern QString ProgIDPrefix;

// The program-wide instance: created by the unit start of the first instance
// and on demand by any user that finds it missing.
extern TGlobalRegistryManager* GlobalRegistryManager;
void CreateGlobalRegistryManager();
void FreeGlobalRegistryManager();

// Unit start and end through the start-up gate (first instance only).
void GlobalRegistry_Manager_UnitInitialization();
void GlobalRegistry_Manager_UnitFinalization();

// Files of a type's association (below the user's data folder).
QString AssociationExtensionFile(const QString& Ending);
QString AssociationProgIDFile(const QString& ProgID);
// The open command of an association: the program path quoted as one
// argument, then the file placeholder.
QString AssociationOpenCommand(const QString& ProgramPath);
// The MIME type that stands for a ProgID.
QString AssociationMimeType(const QString& ProgID);
// The desktop-file ID of a ProgID's entry ("<prefix>-<name>.desktop").
QString AssociationDesktopFileID(const QString& ProgID);
// The user's mimeapps.list ($XDG_CONFIG_HOME).
QString UserMimeAppsListPath();
// Sets (DesktopFileID not empty) or, when it names Only, removes the default
// application of MimeType in the [Default Applications] group of a
// mimeapps.list, keeping every other line. False when it cannot be written.
bool SetMimeAppsDefault(const QString& ListPath, const QString& MimeType, const QString& DesktopFileID,
                        const QString& Only = QString());
// Copies an icon file (PNG of a square size, or SVG) into the user's icon
// theme as IconName; answers the theme path, empty when it cannot.
QString InstallAssociationIcon(const QString& SourceFile, const QString& IconName);
